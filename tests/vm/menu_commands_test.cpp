// Menu tree commands written as games: items are created, changed, queried and
// deleted in the menu tree rooted at "M0".
#include "commands/menus/menu_commands.h"

#include <gtest/gtest.h>

#include "common/sjis.h"
#include "objects/object_tree.h"
#include "support/script_run.h"

namespace quillo {
namespace {

using test::ScriptRun;

// The item is created with text, order and a commandId wider than 32 bits, then hidden, then
// changed again with checked, enabled and order+=5.
TEST(MenuItem, IsCreatedWithDefaultsAndChangedPropertyByProperty) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int facts[8]
var float exists
var string caption
var string missingText = "x"
var int missingEnabled = -1
*SYSTEM_START
menuItem path="file", text="File", order=10, commandId=0x100000001
menuItem path="file", visible=0
menuItemInformation result=facts[0], path="file", visible=1
menuItemInformation result=facts[1], path="file", enabled=1
menuItemInformation result=facts[2], path="file", order=1
menuItemInformation result=facts[3], path="file", checked=1
menuItemInformation result=facts[4], path="file", commandId=1
menuItemInformation result=facts[5], path=":M0/file", exists=1, visible=1
menuItemInformation result=exists, path="file", exists=1
menuItemInformation result=caption, path="file", text=1
menuItem path="file", checked=1, enabled=0, order+=5
menuItemInformation result=facts[6], path="file", checked=1
menuItemInformation result=facts[7], path="file", order=1
menuItemInformation result=missingText, path="nothing", text=1
menuItemInformation result=missingEnabled, path="nothing", enabled=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Hiding the item gives visible 0, and the commandId keeps all 64 bits. facts[5] is 1 even
  // though the item is hidden, and ":M0/file" names the same item as "file". Order goes from 10,
  // with +=5, to 15.
  const int64_t expected[] = {0, 256, 10, 0, 0x100000001, 1, 1, 15};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(run.integer("facts", i), expected[i]) << "fact " << i;
  EXPECT_EQ(run.floating("exists"), 1.0);
  EXPECT_EQ(run.text("caption"), "File");  // hiding it kept the text
  // For a missing item, the text and enabled queries overwrite the preset "x" and -1 with "" and
  // 0.
  EXPECT_EQ(run.text("missingText"), "");
  EXPECT_EQ(run.integer("missingEnabled"), 0);
}

TEST(MenuItem, KeyOperatorsKeepKeysPositive) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int keys[3]
*SYSTEM_START
menuItem path="a", text="A", order=3
menuItem path="a", order-=5
menuItemInformation result=keys[0], path="a", order=1
menuItem path="a", order*=7
menuItem path="a", order+=2
menuItemInformation result=keys[1], path="a", order=1
menuItem path="a", order/=2
menuItemInformation result=keys[2], path="a", order=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // 3 - 5 = -2 is raised to 1; 1 * 7 = 7, then + 2 = 9; 9 / 2 = 4 by integer division.
  const int64_t expected[] = {1, 9, 4};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run.integer("keys", i), expected[i]) << "step " << i;
}

TEST(MenuItem, ANewItemNeedsATextAndAKey) {
  const struct {
    const char* line;
    int error;
  } cases[] = {
      {"menuItem path=\"x\", order=1", 100260},
      {"menuItem path=\"x\", text=\"X\"", 100240},
      {"menuItem path=\"x\", text=\"X\", order=-1", 100240},  // -1 stands for no key
      {"menuItem path=\"none/x\", text=\"X\", order=1", 100230},
      {"menuItem path=\"x\", text=\"X\", order=1\nmenuItemInformation result=s, path=\"x\", "
       "exists=1",
       101140},
  };
  // Each case runs alone, so every line must raise exactly its own single error.
  for (const auto& c : cases) {
    ScriptRun run;
    ASSERT_RUNS(run, std::string("var string s\n*SYSTEM_START\n") + c.line + "\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.line;
  }
}

// Deleting "g/" removes "a", "sub/" and "b" with it. Deleting the missing "nothing" is not an
// error, and "g" can then be made again as a plain item.
TEST(MenuItem, DeletingAGroupDeletesItsWholeSubtree) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int left[3] = -1
*SYSTEM_START
menuItem path="g/", text="Group", order=1
menuItem path="g/a", text="a", order=1
menuItem path="g/sub/", text="Sub", order=2
menuItem path="g/sub/b", text="b", order=1
menuItem path="keep", text="Keep", order=5
deleteMenuItem path="g/"
deleteMenuItem path="nothing"
menuItemInformation result=left[0], path="g", exists=1
menuItemInformation result=left[1], path="keep", exists=1
menuItem path="g", text="again", order=1
menuItemInformation result=left[2], path="g", exists=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("left", 0), 0);
  EXPECT_EQ(run.integer("left", 1), 1);
  EXPECT_EQ(run.integer("left", 2), 1);
  // Nothing of the old group is left in the tree, and its items are released.
  const ObjectNode* m0 = findNode(run.engine, run.engine.objects.menus, "M0", findGroup);
  ASSERT_NE(m0, nullptr);
  // The new "g" with key 1 comes before "keep" with key 5, even though it was created after it.
  ASSERT_EQ(m0->children.size(), 2u);
  EXPECT_EQ(m0->children[0]->name, "g");
  EXPECT_FALSE(m0->children[0]->group);
  // Any node detached from the tree, other than the root, must hold no children and no menu item.
  for (const auto& node : run.engine.objects.menus.nodes) {
    if (!node->parent && node.get() != run.engine.objects.menus.root) {
      EXPECT_TRUE(node->children.empty()) << node->name;
      EXPECT_EQ(node->menuItem, nullptr) << node->name;
    }
  }
}

TEST(MenuItem, LongTextsAreCutAtACharacterBoundary) {
  // "あ" takes two bytes in Shift-JIS.
  const std::string a = sjisFromUtf8("あ");
  const struct {
    std::string text;
    size_t kept;
  } cases[] = {
      {std::string(258, 'x') + a, 260},
      {std::string(259, 'x') + a, 259},  // the last character would not fit whole
      {std::string(300, 'x'), 260},
      {"ok", 2},
  };
  for (const auto& c : cases) {
    // caption starts as "old" to show that setMenuText replaces the text rather than appending to
    // it.
    std::string caption = "old";
    setMenuText(caption, c.text);
    EXPECT_EQ(caption, c.text.substr(0, c.kept)) << c.text.size();
  }

  // The same through the command: 259 "x" and "あ" keep the x's only.
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var string long
var string caption
*SYSTEM_START
loop 259
  long += "x"
end
menuItem path="long", text=long + "あ", order=1
menuItemInformation result=caption, path="long", text=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The command applies the same cut: the two-byte "あ" after 259 x's would need 261 bytes, so only
  // the x's remain.
  EXPECT_EQ(run.text("caption"), std::string(259, 'x'));
}

}  // namespace
}  // namespace quillo
