#include "commands/menus/menu_commands.h"

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "vm/command_helpers.h"

namespace quillo {

namespace {

// A key of -1 stands for a missing one.
constexpr int64_t noKey = -1;

// Menu paths resolve against the menu tree's current path ("M0" at start); an
// item is found whether it is a plain node or a group.
PathLookup lookUpMenuItem(Engine& engine, std::string_view name) {
  return lookUpPath(engine, engine.objects.menus, name, true);
}

// Nodes that start-up made carry no item of their own until a command sets one.
MenuItem& itemOf(ObjectNode& node) {
  if (!node.menuItem) node.menuItem = std::make_unique<MenuItem>();
  return *node.menuItem;
}

// Depth first: a group's descendants go before the group itself. The tree keeps
// the nodes (it owns every node it made); their items are released.
void deleteSubtree(ObjectNode& node) {
  while (!node.children.empty()) deleteSubtree(*node.children.front());
  unlinkNode(node);
  node.menuItem.reset();
}

}  // namespace

void setMenuText(std::string& caption, std::string_view text) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t width = isLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
    if (end + width > maxMenuTextBytes) break;
    end += width;
  }
  caption.assign(text.substr(0, std::min(end, text.size())));
}

// menuItem path, [text], [order], [visible], [enabled], [checked], [commandId]:
// creates the item (a group when the path ends in "/") or changes it.
int menuItemCommand(Engine& engine) {
  if (fetchArguments(engine, slot::menuItem) != 0) return -1;
  const Arguments& args = engine.vm.args;
  PathLookup lookup = lookUpMenuItem(engine, args.text(arg::menuItem::path));
  if (lookup.kind < 0 || (!lookup.node && engine.loop.quitFlag)) return -1;
  ObjectNode* node = lookup.node;

  int64_t key = noKey;
  if (const FetchedArgument* order = args.find(arg::menuItem::order)) {
    key = applyKeyOperator(node ? node->key : 1, order->value, order->extra);
    if (node) moveNode(*node, key);
  }
  const FetchedArgument* text = args.find(arg::menuItem::text);
  if (!node) {
    if (!text) {
      reportError(engine, error::menuItemWithoutText, 1,
                  {commandName(engine, slot::menuItem), lookup.path});
      return -1;
    }
    if (key == noKey) {
      reportError(engine, error::menuItemWithoutKey, 1, {commandName(engine, slot::menuItem)});
      return -1;
    }
    node = createNode(engine, engine.objects.menus, lookup.path, lookup.kind == 1, key);
    if (!node) return -1;
  }
  MenuItem& item = itemOf(*node);
  if (text) setMenuText(item.text, text->text);
  if (const FetchedArgument* visible = args.find(arg::menuItem::visible)) {
    item.visible = static_cast<uint8_t>(visible->value);
  }
  if (const FetchedArgument* enabled = args.find(arg::menuItem::enabled)) {
    item.enabled = static_cast<int16_t>(enabled->value);
  }
  if (const FetchedArgument* checked = args.find(arg::menuItem::checked)) {
    item.checked = static_cast<uint8_t>(checked->value);
  }
  if (const FetchedArgument* commandId = args.find(arg::menuItem::commandId)) {
    item.commandId = commandId->value;
  }
  return 0;
}

// deleteMenuItem path: deletes the item with everything below it; a missing
// item is no error.
int deleteMenuItemCommand(Engine& engine) {
  if (fetchArguments(engine, slot::deleteMenuItem) != 0) return -1;
  const PathLookup lookup = lookUpMenuItem(engine, engine.vm.args.text(arg::deleteMenuItem::path));
  if (lookup.node) deleteSubtree(*lookup.node);
  return engine.loop.quitFlag ? -1 : 0;
}

// menuItemInformation result, path, one selector: a property of the item.
int menuItemInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::menuItemInformation) != 0) return -1;
  namespace selector = arg::menuItemInformation;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(selector::result);
  if (!result) return 0;
  const PathLookup lookup = lookUpMenuItem(engine, args.text(selector::path));
  if (lookup.kind < 0) return -1;
  if (!lookup.node) {
    writeEmptyAnswer(engine, *result);
    return engine.loop.quitFlag ? -1 : 0;
  }

  const MenuItem& item = itemOf(*lookup.node);
  const auto variable = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  auto number = [&](int64_t value) { writeNumber(engine, variable, element, value); };
  if (args.given(selector::exists)) {
    number(1);
  } else if (args.given(selector::visible)) {
    number(item.visible);
  } else if (args.given(selector::enabled)) {
    number(item.enabled);
  } else if (args.given(selector::order)) {
    number(lookup.node->key);
  } else if (args.given(selector::checked)) {
    number(item.checked);
  } else if (args.given(selector::commandId)) {
    number(item.commandId);
  } else if (args.given(selector::text)) {
    if (referencedType(engine, *result) == stringValue) {
      writeString(engine, variable, element, item.text);
    }
  }
  return engine.loop.quitFlag ? -1 : 0;
}

}  // namespace quillo
