#include "core/object_roots.h"

#include "core/engine.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "vm/script_task.h"

namespace quillo {

namespace {

// Keys of the first nodes that start-up creates.
constexpr int64_t firstSetKey = 1;
constexpr int64_t taskRootKey = 100;

}  // namespace

int createRootObjects(Engine& engine) {
  ObjectTrees& trees = engine.objects;
  trees = ObjectTrees{};

  auto plantRoot = [](ObjectTree& tree, std::string_view firstSet, std::string currentPath) {
    tree.root = &newNode(tree, "", true, 0);
    if (!firstSet.empty()) insertChild(*tree.root, newNode(tree, firstSet, true, 0), firstSetKey);
    tree.currentPath = std::move(currentPath);
  };
  plantRoot(trees.layers, "", "W0");
  plantRoot(trees.sounds, "S0", "S0");
  plantRoot(trees.menus, "M0", "M0");

  // Task names resolve against an empty path, so tasks a script starts by a
  // plain name are siblings of "SYSTEM" and of the unnamed group. "SYSTEM" goes
  // after the group with the same key; the dispatcher walks children from the
  // last, so it runs first.
  ObjectTree& tasks = trees.tasks;
  plantRoot(tasks, "", "");
  tasks.root->task = std::make_unique<ScriptTask>();
  ObjectNode& taskGroup = newNode(tasks, "", true, taskRootKey);
  taskGroup.task = std::make_unique<ScriptTask>();
  insertChild(*tasks.root, taskGroup, taskRootKey);
  ObjectNode& system = newNode(tasks, "SYSTEM", false, taskRootKey);
  system.task = std::make_unique<ScriptTask>();
  system.task->messageOwner = 1;
  insertChild(*tasks.root, system, taskRootKey);

  // The main window's root layer set, the size of its drawing area.
  WindowRecord& main = engine.display.windows[0];
  ObjectNode* screen = createLayerSet(engine, "W0", main.width, main.height, firstSetKey);
  if (!screen) return -1;
  screen->layer->isWindowRoot = 1;
  main.rootLayerSet = screen;
  return 0;
}

}  // namespace quillo
