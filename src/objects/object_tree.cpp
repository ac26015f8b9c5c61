#include "objects/object_tree.h"

#include <algorithm>
#include <new>

#include "common/murmur_hash.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"

namespace quillo {

namespace {

// Index of the next byte of `text` at or after `from` that is `wanted`, never the
// second byte of a double-byte character; text.size() when there is none.
size_t findAscii(std::string_view text, size_t from, char wanted) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == wanted) return i;
    if (isLeadByte(static_cast<unsigned char>(text[i]))) ++i;
  }
  return text.size();
}

bool holdsAnyOf(std::string_view text, std::string_view wanted) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (wanted.find(text[i]) != std::string_view::npos) return true;
    if (isLeadByte(static_cast<unsigned char>(text[i]))) ++i;
  }
  return false;
}

bool endsWithSeparator(std::string_view text) {
  bool separator = false;
  for (size_t i = 0; i < text.size(); ++i) {
    separator = text[i] == '/';
    if (isLeadByte(static_cast<unsigned char>(text[i]))) ++i;
  }
  return separator;
}

ObjectNode* findChild(const ObjectNode& parent, std::string_view name, int mode) {
  const uint32_t plain = nameHash(name, false);
  for (ObjectNode* child : parent.children) {
    const bool hashMatches = mode == findPlain   ? child->hash == plain
                             : mode == findGroup ? child->hash == (plain | groupHashBit)
                                                 : (child->hash & ~groupHashBit) == plain;
    if (hashMatches && child->name == name) return child;
  }
  return nullptr;
}

// Walks the groups named by every component but the last; `lastName` receives
// the last component. Reports 100230 with the first missing group.
// The group that holds the path's last name; a missing group on the way is
// reported when `engine` is given.
ObjectNode* reachParent(Engine* engine, ObjectNode& root, std::string_view path,
                        std::string_view& lastName) {
  ObjectNode* node = &root;
  size_t start = 0;
  for (size_t end = findAscii(path, start, '/'); end < path.size();
       end = findAscii(path, start, '/')) {
    const std::string_view component = path.substr(start, end - start);
    node = findChild(*node, component, findGroup);
    if (!node) {
      if (engine) reportError(*engine, error::missingGroup, 1, {component});
      return nullptr;
    }
    start = end + 1;
  }
  lastName = path.substr(start);
  return node;
}

bool isDetached(const ObjectTree& tree, const ObjectNode& node) {
  return !node.parent && &node != tree.root;
}

// Takes every node under `node` out of its parent, so that each of them counts
// as detached by itself. The emptied child lists reach each node only once.
void detachDescendants(ObjectNode& node) {
  for (ObjectNode* child : node.children) {
    child->parent = nullptr;
    detachDescendants(*child);
  }
  node.children.clear();
}

}  // namespace

uint32_t nameHash(std::string_view name, bool group) {
  return (murmurHash2(name) & ~groupHashBit) | (group ? groupHashBit : 0);
}

int resolvePath(Engine& engine, std::string& out, std::string_view path,
                std::string_view currentSet, bool allowSpaces) {
  out.clear();
  if (!holdsAnyOf(path, ".:/")) {
    if (!currentSet.empty()) out.append(currentSet).push_back('/');
    out.append(path);
    return 0;
  }

  std::string working;
  if (path.starts_with(':')) {
    path.remove_prefix(path.starts_with(":/") ? 2 : 1);
  } else {
    if (path.starts_with('/')) path.remove_prefix(1);
    // With no current set (file names) the path stays relative instead of
    // gaining a leading "/".
    if (!currentSet.empty()) working.append(currentSet).push_back('/');
  }
  working.append(path);

  // Where each named component copied so far starts in `out`, for "../".
  std::vector<size_t> componentStarts;
  for (size_t start = 0; start < working.size();) {
    const size_t nameEnd = findAscii(working, start, '/');
    size_t runEnd = nameEnd;
    while (runEnd < working.size() && working[runEnd] == '/') ++runEnd;
    const std::string_view name = std::string_view(working).substr(start, nameEnd - start);
    if (!allowSpaces && holdsAnyOf(name, " ")) {
      reportError(engine, error::spaceInPath, 1, {working});
      out.clear();
      return -1;
    }
    const bool separated = runEnd > nameEnd;
    if (separated && name == ".") {
      // dropped
    } else if (separated && name == "..") {
      if (!componentStarts.empty()) {
        out.resize(componentStarts.back());
        componentStarts.pop_back();
      }
    } else {
      if (!name.empty()) componentStarts.push_back(out.size());
      out.append(working, start, runEnd - start);
    }
    start = runEnd;
  }

  if (endsWithSeparator(out)) {
    out.pop_back();
    return 1;
  }
  return 0;
}

ObjectNode* findNode(Engine& engine, const ObjectTree& tree, std::string_view absolutePath,
                     int mode, bool* missingGroup) {
  if (!tree.root) return nullptr;
  std::string_view lastName;
  const ObjectNode* parent = reachParent(&engine, *tree.root, absolutePath, lastName);
  if (missingGroup) *missingGroup = parent == nullptr;
  return parent ? findChild(*parent, lastName, mode) : nullptr;
}

ObjectNode* findNodeQuietly(const ObjectTree& tree, std::string_view absolutePath, int mode) {
  if (!tree.root) return nullptr;
  std::string_view lastName;
  const ObjectNode* parent = reachParent(nullptr, *tree.root, absolutePath, lastName);
  return parent ? findChild(*parent, lastName, mode) : nullptr;
}

PathLookup lookUpPath(Engine& engine, const ObjectTree& tree, std::string_view name,
                      bool eitherKind) {
  PathLookup lookup;
  lookup.kind = resolvePath(engine, lookup.path, name, tree.currentPath, true);
  if (lookup.kind >= 0) {
    const int mode = eitherKind ? findEither : lookup.kind == 1 ? findGroup : findPlain;
    lookup.node = findNode(engine, tree, lookup.path, mode);
  }
  return lookup;
}

ObjectNode* createNode(Engine& engine, ObjectTree& tree, std::string_view absolutePath,
                       bool isGroup, int64_t key) {
  if (!tree.root) return nullptr;
  if (absolutePath.empty()) {
    reportError(engine, error::missingName, 1);
    return nullptr;
  }
  std::string_view lastName;
  ObjectNode* parent = reachParent(&engine, *tree.root, absolutePath, lastName);
  if (!parent) return nullptr;
  if (lastName.empty()) {
    reportError(engine, error::missingName, 1, {absolutePath});
    return nullptr;
  }
  try {
    ObjectNode& node = newNode(tree, lastName, isGroup, key);
    insertChild(*parent, node, key);
    return &node;
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return nullptr;
  }
}

ObjectNode& newNode(ObjectTree& tree, std::string_view name, bool isGroup, int64_t key) {
  auto node = std::make_unique<ObjectNode>();
  node->name = name;
  node->hash = nameHash(name, isGroup);
  node->group = isGroup;
  node->key = key;
  tree.nodes.push_back(std::move(node));
  return *tree.nodes.back();
}

bool isInTree(const ObjectTree& tree, const ObjectNode& node) {
  const ObjectNode* top = &node;
  while (top->parent) top = top->parent;
  return top == tree.root;
}

size_t freeDetachedNodes(ObjectTree& tree) {
  // Everything under a detached node is detached first and all of them go
  // after, so that no node is freed while one still to be looked at points at it.
  for (const auto& owned : tree.nodes) {
    if (isDetached(tree, *owned)) detachDescendants(*owned);
  }
  return std::erase_if(tree.nodes, [&](const auto& owned) { return isDetached(tree, *owned); });
}

void insertChild(ObjectNode& parent, ObjectNode& node, int64_t key) {
  if (node.parent) unlinkNode(node);
  node.key = key;
  node.parent = &parent;
  const auto place =
      std::upper_bound(parent.children.begin(), parent.children.end(), key,
                       [](int64_t wanted, const ObjectNode* child) { return wanted < child->key; });
  parent.children.insert(place, &node);
}

void unlinkNode(ObjectNode& node) {
  if (!node.parent) return;
  std::erase(node.parent->children, &node);
  node.parent = nullptr;
}

void destroyNode(ObjectTree& tree, ObjectNode& node) {
  const auto owner = std::find_if(tree.nodes.begin(), tree.nodes.end(),
                                  [&](const auto& owned) { return owned.get() == &node; });
  if (owner == tree.nodes.end()) return;
  // The order of the owned nodes means nothing; the last one fills the gap.
  std::swap(*owner, tree.nodes.back());
  tree.nodes.pop_back();
}

void moveNode(ObjectNode& node, int64_t key) {
  ObjectNode* parent = node.parent;
  if (!parent) {
    node.key = key;
    return;
  }
  unlinkNode(node);
  insertChild(*parent, node, key);
}

ObjectNode* findChildByIndex(const ObjectNode& node, int64_t n) {
  if (node.children.empty()) return nullptr;
  if (n <= 1) return node.children.front();
  if (n > static_cast<int64_t>(node.children.size())) return nullptr;
  return node.children[static_cast<size_t>(n - 1)];
}

}  // namespace quillo
