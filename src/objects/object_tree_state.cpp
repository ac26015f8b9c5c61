#include "objects/object_tree_state.h"

#include "core/engine.h"
#include "objects/object_tree.h"

namespace quillo {

namespace {

// The engine keeps a current path in a 256-byte buffer.
constexpr size_t maxCurrentPathBytes = 255;

void setCurrentPath(ObjectTree& tree, std::string_view path) {
  tree.currentPath.assign(path.substr(0, maxCurrentPathBytes));
}

}  // namespace

std::string_view currentLayerPath(const Engine& engine) {
  return engine.objects.layers.currentPath;
}
std::string_view currentMenuPath(const Engine& engine) { return engine.objects.menus.currentPath; }
void setCurrentLayerPath(Engine& engine, std::string_view path) {
  setCurrentPath(engine.objects.layers, path);
}
void setCurrentMenuPath(Engine& engine, std::string_view path) {
  setCurrentPath(engine.objects.menus, path);
}
int64_t taskRootEntryCount(const Engine& engine) {
  // An ended task is unlinked at once, so the root's children are the live entries.
  const ObjectNode* root = engine.objects.tasks.root;
  return root ? static_cast<int64_t>(root->children.size()) : 0;
}

}  // namespace quillo
