/*
 * Tests the named object tree: resolving script paths against a current set, name hashing,
 * key-ordered children, lookup, unlinking, freeing and the start-up roots. Each test gets an
 * engine on a recording platform and a tree whose root is an unnamed group with key 0. A two-entry
 * error text table lets path errors show their argument. resolvePath returns 1 for a trailing "/",
 * 0 otherwise and -1 on a refused path, and findNode accepts that value as its find kind. Errors
 * are observed through errors.lastNumber, errors.lastReport and loop.quitFlag.
 */
#include "objects/object_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/murmur_hash.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/object_roots.h"
#include "support/test_game.h"
#include "vm/task_commands.h"

namespace quillo {
namespace {

struct ObjectTreeTest : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
  ObjectTree tree;

  void SetUp() override {
    // The root is one of tree.nodes; the freeing test's counts include it.
    tree.root = &newNode(tree, "", true, 0);
    // Game texts that show the argument of the two path errors.
    ErrorTextTable& texts = engine.errors.table;
    texts.numbers[0] = error::missingGroup;
    texts.texts[0] = "missing group [%s]";
    texts.numbers[1] = error::spaceInPath;
    texts.texts[1] = "space in [%s]";
    // Only these two numbers have texts, so missingName is checked by number alone.
    texts.count = 2;
  }

  void forgetReports() {
    engine.errors.lastNumber = 0;
    // A report also sets quitFlag to 1, so both are cleared before the next check.
    engine.loop.quitFlag = 0;
  }

  std::vector<int64_t> childKeys(const ObjectNode& parent) {
    std::vector<int64_t> keys;
    for (const ObjectNode* child : parent.children) keys.push_back(child->key);
    return keys;
  }
};

struct PathCase {
  std::string path;
  std::string currentSet;
  std::string out;
  int result;
};

TEST_F(ObjectTreeTest, ResolvesPathsAgainstTheCurrentSet) {
  // A leading ":" resolves from the root and ignores the current set, ".." climbs one component
  // but never above the root, "." components are dropped, and a trailing "/" is stripped and turns
  // the result into 1. For example, "../../x" from "W0/menu" climbs to the root and gives "x".
  const std::vector<PathCase> cases = {
      {"bg", "W0", "W0/bg", 0},
      {"bg/", "W0", "W0/bg", 1},
      {":/ui/btn", "W0", "ui/btn", 0},
      {":ui/btn/", "W0", "ui/btn", 1},
      {"../x", "W0/menu", "W0/x", 0},
      {"../../x", "W0/menu", "x", 0},
      {"../../../x", "W0/menu", "x", 0},  // nothing above the root
      {"/a", "W0", "W0/a", 0},
      {"./a/./b", "W0", "W0/a/b", 0},
      {"a/../b", "W0", "W0/b", 0},
      {".hidden/..x", "W0", "W0/.hidden/..x", 0},  // a dot only starts the name
      {"bg.3", "W0", "W0/bg.3", 0},
      {"a//b", "W0", "W0/a//b", 0},  // runs of "/" are copied
      {"bg", "", "bg", 0},
      {"a/b/", "", "a/b", 1},  // file names: no current set, no leading "/"
      {"../a", "", "a", 0},
      {":", "W0", "", 0},
      {":/", "W0", "", 0},
      {"has space", "W0", "W0/has space", 0},  // a plain name is taken as it stands
      // The trail byte 0x2F of a double-byte character is not a separator, nor a
      // trailing "/".
      {"\x81/", "W0", "W0/\x81/", 0},
      {"\x81/.x", "W0", "W0/\x81/.x", 0},
      {"a/\x81/", "W0", "W0/a/\x81/", 0},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\" against \"" + c.currentSet + "\"");
    // out starts non-empty to show that resolvePath replaces it rather than appending.
    std::string out = "stale";
    EXPECT_EQ(resolvePath(engine, out, c.path, c.currentSet, false), c.result);
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(engine.errors.lastNumber, 0);
}

TEST_F(ObjectTreeTest, SpacesInAComponentAreRefusedUnlessAllowed) {
  std::string out;
  // A space in a component followed by "/" fails with -1, and the report quotes the resolved path
  // rather than the path as written.
  EXPECT_EQ(resolvePath(engine, out, "a b/c", "W0", false), -1);
  EXPECT_EQ(engine.errors.lastNumber, error::spaceInPath);
  EXPECT_EQ(engine.loop.quitFlag, 1);
  EXPECT_NE(engine.errors.lastReport.find("[W0/a b/c]"), std::string::npos);

  forgetReports();
  EXPECT_EQ(resolvePath(engine, out, "a b/c", "W0", true), 0);
  EXPECT_EQ(out, "W0/a b/c");
  EXPECT_EQ(engine.errors.lastNumber, 0);
}

TEST_F(ObjectTreeTest, HashCarriesTheGroupBit) {
  // Plain hashes keep bit 31 clear and group hashes set it, so a plain node and a group of one
  // name never share a hash.
  const uint32_t plain = nameHash("W0", false);
  EXPECT_EQ(plain, murmurHash2("W0") & 0x7fffffffu);
  EXPECT_EQ(nameHash("W0", true), plain | 0x80000000u);
  // A name whose hash has bit 31 set still leaves it clear for a plain node.
  std::string name = "a";
  while (!(murmurHash2(name) & 0x80000000u)) name += 'a';
  EXPECT_EQ(nameHash(name, false) & 0x80000000u, 0u);

  const ObjectNode& node = newNode(tree, "bg", true, 7);
  EXPECT_EQ(node.hash, nameHash("bg", true));
  EXPECT_TRUE(node.group);
  EXPECT_EQ(node.key, 7);
}

TEST_F(ObjectTreeTest, InsertsAfterEveryEqualKey) {
  std::vector<ObjectNode*> inserted;
  // The keys arrive unsorted, with a duplicate 5 and INT64_MIN. Children must end up in ascending
  // key order, with equal keys in arrival order.
  for (int64_t key : std::vector<int64_t>{5, 1, 5, 3, INT64_MIN, -1}) {
    inserted.push_back(createNode(engine, tree, "n" + std::to_string(inserted.size()), false, key));
  }
  EXPECT_EQ(childKeys(*tree.root), (std::vector<int64_t>{INT64_MIN, -1, 1, 3, 5, 5}));
  EXPECT_EQ(tree.root->children[4], inserted[0]);  // the first 5 stays before the second
  EXPECT_EQ(tree.root->children[5], inserted[2]);
  EXPECT_EQ(inserted[0]->parent, tree.root);
}

TEST_F(ObjectTreeTest, FindsTheKthChildFromTheFirst) {
  // Indexing is 1-based over key order 10, 20, 30. Index 0 or below gives the first child, and an
  // index past the count gives null.
  for (int64_t key : {30, 10, 20}) createNode(engine, tree, "n" + std::to_string(key), false, key);
  const std::vector<std::pair<int64_t, const char*>> cases = {
      {-5, "n10"}, {0, "n10"}, {1, "n10"}, {2, "n20"}, {3, "n30"}, {4, nullptr}};
  for (const auto& [index, name] : cases) {
    SCOPED_TRACE(index);
    const ObjectNode* child = findChildByIndex(*tree.root, index);
    if (!name) {
      EXPECT_EQ(child, nullptr);
    } else {
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(child->name, name);
    }
  }
  EXPECT_EQ(findChildByIndex(*tree.root->children[0], 1), nullptr);
}

TEST_F(ObjectTreeTest, PlainAndGroupOfOneNameAreFoundSeparately) {
  ObjectNode* plain = createNode(engine, tree, "a", false, 2);
  // The group's key 1 is below the plain node's 2, so the group comes first among the root's
  // children.
  ObjectNode* group = createNode(engine, tree, "a", true, 1);
  // "a/b" descends through the group named "a", not through the plain node of that name.
  ObjectNode* inside = createNode(engine, tree, "a/b", false, 0);
  ASSERT_TRUE(plain && group && inside);
  EXPECT_EQ(inside->parent, group);

  EXPECT_EQ(findNode(engine, tree, "a", findPlain), plain);
  EXPECT_EQ(findNode(engine, tree, "a", findGroup), group);
  EXPECT_EQ(findNode(engine, tree, "a", findEither), group);  // first in key order
  // Here a kind of -7 gives the same answer as findEither.
  EXPECT_EQ(findNode(engine, tree, "a", -7), group);
  EXPECT_EQ(findNode(engine, tree, "a/b", findPlain), inside);
  EXPECT_EQ(findNode(engine, tree, "a/b", findGroup), nullptr);
  EXPECT_EQ(findNode(engine, tree, "ab", findEither), nullptr);
  EXPECT_EQ(engine.errors.lastNumber, 0);  // a missing last component is not an error
}

TEST_F(ObjectTreeTest, MissingGroupOnTheWayIsReported) {
  createNode(engine, tree, "plain", false, 0);
  struct Case {
    std::string path;
    std::string missing;
  };
  // An absent component, a plain node used as a group, and an empty component all stop the walk.
  // The report names the failing component in brackets, which is empty for "//y".
  for (const Case& c : std::vector<Case>{{"x/y", "[x]"}, {"plain/y", "[plain]"}, {"//y", "[]"}}) {
    SCOPED_TRACE(c.path);
    forgetReports();
    EXPECT_EQ(findNode(engine, tree, c.path, findEither), nullptr);
    EXPECT_EQ(engine.errors.lastNumber, error::missingGroup);
    EXPECT_EQ(engine.loop.quitFlag, 1);
    EXPECT_NE(engine.errors.lastReport.find(c.missing), std::string::npos);

    forgetReports();
    const size_t nodeCount = tree.nodes.size();
    // createNode fails the same way and adds nothing to tree.nodes.
    EXPECT_EQ(createNode(engine, tree, c.path, false, 0), nullptr);
    EXPECT_EQ(engine.errors.lastNumber, error::missingGroup);
    EXPECT_EQ(tree.nodes.size(), nodeCount);
  }
}

TEST_F(ObjectTreeTest, CreatingWithoutANameIsReported) {
  createNode(engine, tree, "g", true, 0);
  // An empty path and a path ending in "/" both leave no final name to create.
  for (std::string_view path : {"", "g/"}) {
    SCOPED_TRACE(path);
    forgetReports();
    EXPECT_EQ(createNode(engine, tree, path, false, 0), nullptr);
    EXPECT_EQ(engine.errors.lastNumber, error::missingName);
  }
  EXPECT_TRUE(tree.root->children[0]->children.empty());
}

TEST_F(ObjectTreeTest, DoubleByteNamesDoNotSplitAtTheirTrailByte) {
  const std::string group = "\x83\x2f";  // a lead byte followed by the byte of "/"
  ASSERT_NE(createNode(engine, tree, group, true, 0), nullptr);
  // The two bytes must be read as one character, so the walk reaches x inside that group instead
  // of splitting at 0x2f.
  ObjectNode* inside = createNode(engine, tree, group + "/x", false, 0);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->parent->name, group);
  EXPECT_EQ(findNode(engine, tree, group + "/x", findPlain), inside);
  EXPECT_EQ(tree.root->children.size(), 1u);
}

TEST_F(ObjectTreeTest, UnlinkAndMoveKeepNodesAlive) {
  ObjectNode* group = createNode(engine, tree, "g", true, 0);
  ObjectNode* a = createNode(engine, tree, "g/a", false, 1);
  ObjectNode* b = createNode(engine, tree, "g/b", false, 2);
  ObjectNode* c = createNode(engine, tree, "g/c", false, 3);
  a->task = std::make_unique<ScriptTask>();

  // Moving a to key 2 places it after b, which already has key 2.
  moveNode(*a, 2);  // after b, whose key it now equals
  EXPECT_EQ(group->children, (std::vector<ObjectNode*>{b, a, c}));
  moveNode(*c, 0);
  EXPECT_EQ(group->children, (std::vector<ObjectNode*>{c, b, a}));

  // Unlinking removes a from g's children and clears its parent, so path lookups no longer reach
  // it.
  unlinkNode(*a);
  EXPECT_EQ(a->parent, nullptr);
  EXPECT_EQ(group->children, (std::vector<ObjectNode*>{c, b}));
  EXPECT_EQ(findNode(engine, tree, "g/a", findPlain), nullptr);
  // Still owned by the tree, payload and all: a handler may be running its task.
  a->task->position = 42;
  EXPECT_EQ(a->name, "a");
  unlinkNode(*a);  // a second unlink changes nothing

  // insertChild links a under the root again, with key 5, which puts it after g at key 0.
  insertChild(*tree.root, *a, 5);
  EXPECT_EQ(a->parent, tree.root);
  EXPECT_EQ(findNode(engine, tree, "a", findPlain), a);
  unlinkNode(*b);
  unlinkNode(*c);
  EXPECT_TRUE(group->children.empty());
}

TEST_F(ObjectTreeTest, FreesWhatIsOutOfTheTreeWithEverythingUnderIt) {
  ObjectNode* group = createNode(engine, tree, "g", true, 1);
  ObjectNode* inner = createNode(engine, tree, "g/inner", true, 1);
  createNode(engine, tree, "g/inner/deep", false, 1);
  createNode(engine, tree, "g/leaf", false, 2);
  ObjectNode* kept = createNode(engine, tree, "kept", false, 2);
  ObjectNode* ended = createNode(engine, tree, "ended", false, 3);
  ObjectNode* back = createNode(engine, tree, "back", false, 4);
  // The order of the owned nodes means nothing: groups after what is under them.
  std::reverse(tree.nodes.begin(), tree.nodes.end());

  // Unlinking g detaches inner, deep and leaf along with it. ended stays detached and back is
  // relinked, so five of the eight owned nodes, root included, are unreachable.
  unlinkNode(*group);
  unlinkNode(*ended);
  unlinkNode(*back);
  insertChild(*tree.root, *back, 6);  // linked again: it stays
  // isInTree goes by reachability from the root; inner's parent g is itself detached.
  EXPECT_FALSE(isInTree(tree, *inner));
  EXPECT_TRUE(isInTree(tree, *back));

  // Frees g, inner, deep, leaf and ended, which leaves root, kept and back.
  EXPECT_EQ(freeDetachedNodes(tree), 5u);
  ASSERT_EQ(tree.nodes.size(), 3u);
  for (const auto& node : tree.nodes) EXPECT_TRUE(isInTree(tree, *node)) << node->name;
  EXPECT_EQ(tree.root->children, (std::vector<ObjectNode*>{kept, back}));
  EXPECT_EQ(findNode(engine, tree, "kept", findPlain), kept);
  EXPECT_EQ(freeDetachedNodes(tree), 0u);
}

TEST_F(ObjectTreeTest, VisitsDepthFirstInKeyOrderAndStopsOnNegative) {
  createNode(engine, tree, "b", true, 2);
  createNode(engine, tree, "a", false, 1);
  createNode(engine, tree, "b/y", false, 2);
  createNode(engine, tree, "b/x", true, 1);
  createNode(engine, tree, "b/x/deep", false, 0);
  createNode(engine, tree, "c", false, 3);

  std::vector<std::string> seen;
  // Pre-order walk, each parent before its children and siblings in key order. a (1) comes first,
  // then b (2) with x (1), deep and y (2), then c (3).
  EXPECT_EQ(visitChildren(*tree.root,
                          [&](ObjectNode& node) {
                            seen.push_back(node.name);
                            return 1;
                          }),
            0);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "x", "deep", "y", "c"}));

  seen.clear();
  EXPECT_EQ(visitChildren(*tree.root,
                          [&](ObjectNode& node) {
                            seen.push_back(node.name);
                            // A negative return stops the walk at once and becomes the result, so
                            // y and c are never visited.
                            return node.name == "deep" ? -3 : 0;
                          }),
            -3);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "x", "deep"}));
}

TEST_F(ObjectTreeTest, ResolvedPathsFindTheirNodes) {
  ObjectNode* set = createNode(engine, tree, "W0", true, 1);
  ObjectNode* menu = createNode(engine, tree, "W0/menu", true, 0);
  ObjectNode* bg = createNode(engine, tree, "W0/bg", false, 0);
  std::string path;
  // The resolve result serves as the find kind. The 0 here finds the plain bg, and the 1 from a
  // trailing "/" finds a group.
  const int kind = resolvePath(engine, path, "../bg", "W0/menu", false);
  EXPECT_EQ(findNode(engine, tree, path, kind), bg);
  EXPECT_EQ(findNode(engine, tree, path, resolvePath(engine, path, "menu/", "W0", false)), menu);
  // The ":" prefix ignores the current set "x", so "W0/" names the top-level group.
  EXPECT_EQ(findNode(engine, tree, path, resolvePath(engine, path, ":W0/", "x", false)), set);
}

TEST_F(ObjectTreeTest, StartupCreatesTheFourRoots) {
  ASSERT_EQ(createRootObjects(engine), 0);
  const ObjectTrees& trees = engine.objects;

  struct Root {
    const ObjectTree* tree;
    const char* firstSet;
  };
  // Layers, sounds and menus each start with an unnamed root holding one group, key 1, named after
  // the first set, and currentPath points at that group.
  for (const Root& r :
       {Root{&trees.layers, "W0"}, Root{&trees.sounds, "S0"}, Root{&trees.menus, "M0"}}) {
    SCOPED_TRACE(r.firstSet);
    ASSERT_NE(r.tree->root, nullptr);
    EXPECT_TRUE(r.tree->root->name.empty());
    EXPECT_EQ(r.tree->currentPath, r.firstSet);
    ASSERT_EQ(r.tree->root->children.size(), 1u);
    const ObjectNode* set = findNode(engine, *r.tree, r.firstSet, findGroup);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->parent, r.tree->root);
    EXPECT_EQ(set->key, 1);
  }

  const ObjectTree& tasks = trees.tasks;
  ASSERT_NE(tasks.root, nullptr);
  EXPECT_TRUE(tasks.currentPath.empty());
  // Both children share key 100, with the unnamed group first and SYSTEM second.
  ASSERT_EQ(tasks.root->children.size(), 2u);
  const ObjectNode* group = tasks.root->children[0];
  const ObjectNode* system = tasks.root->children[1];
  EXPECT_TRUE(group->group);
  EXPECT_TRUE(group->name.empty());
  EXPECT_EQ(group->key, 100);
  EXPECT_FALSE(system->group);
  EXPECT_EQ(system->name, "SYSTEM");
  EXPECT_EQ(system->key, 100);
  EXPECT_EQ(findChildByIndex(*tasks.root, 2), system);  // the dispatcher's first pick
  EXPECT_EQ(findNode(engine, tasks, "SYSTEM", findPlain), system);

  for (const ObjectNode* node : {static_cast<const ObjectNode*>(tasks.root), group, system}) {
    ASSERT_NE(node->task, nullptr);
    EXPECT_EQ(node->task->enabledA & node->task->enabledB, 1);
  }
  EXPECT_EQ(system->task->messageOwner, 1);
  EXPECT_EQ(group->task->messageOwner, 0);

  // A task started by a plain name becomes a sibling of "SYSTEM".
  std::string path;
  // With an empty current path, "voice" resolves to itself at the top of the task tree.
  ASSERT_EQ(resolvePath(engine, path, "voice", tasks.currentPath, false), 0);
  // Key 50 is below SYSTEM's 100, so voice becomes the first child.
  const ObjectNode* voice = createTaskNode(engine, path, false, 50);
  ASSERT_NE(voice, nullptr);
  EXPECT_NE(voice->task, nullptr);
  EXPECT_EQ(voice->parent, tasks.root);
  EXPECT_EQ(tasks.root->children.front(), voice);

  // Start-up after a restart begins from fresh trees.
  ASSERT_EQ(createRootObjects(engine), 0);
  // Two children again, so the voice node from before the restart is gone.
  EXPECT_EQ(engine.objects.tasks.root->children.size(), 2u);
  EXPECT_EQ(engine.errors.lastNumber, 0);
}

}  // namespace
}  // namespace quillo
