// The named object tree that holds everything a script can name: layers,
// tasks, sound channels and menu items, one tree per family. Names and paths
// are Shift-JIS; "/" separates the names of nested nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/menu_item.h"

namespace quillo {

struct Engine;
struct Layer;
struct ScriptTask;
struct SoundChannel;

// Frees a task-tree node's task (defined by the machine, which owns tasks).
// It takes over a plain unique_ptr, so a new task may be handed over as
// std::make_unique<ScriptTask>().
struct ScriptTaskDelete {
  ScriptTaskDelete() = default;
  ScriptTaskDelete(std::default_delete<ScriptTask>) {}  // NOLINT: implicit on purpose
  void operator()(ScriptTask* task) const;
};

// Frees a sound-tree node's channel (its buffer leaves the mixer).
struct SoundChannelDelete {
  void operator()(SoundChannel* channel) const;
};

// Drops one node's reference to a layer record; the last reference frees it.
void releaseLayer(Layer* layer);

struct ObjectNode {
  ObjectNode() = default;
  ObjectNode(const ObjectNode&) = delete;
  ObjectNode& operator=(const ObjectNode&) = delete;
  ~ObjectNode() { releaseLayer(layer); }

  std::string name;   // Shift-JIS; a root has none
  uint32_t hash = 0;  // nameHash(name, group)
  int64_t key = 0;    // order among siblings
  bool group = false;
  ObjectNode* parent = nullptr;
  std::vector<ObjectNode*> children;  // ascending key; equal keys in insertion order
  std::unique_ptr<ScriptTask, ScriptTaskDelete>
      task;  // payload of task-tree nodes, groups included
  // Payload of menu-tree nodes.
  std::unique_ptr<MenuItem> menuItem;
  // Payload of layer-tree nodes; several nodes may share one (Layer::refCount).
  Layer* layer = nullptr;
  // Payload of sound-tree nodes, groups included.
  std::unique_ptr<SoundChannel, SoundChannelDelete> soundChannel;
};

struct ObjectTree {
  // Owns every node it made, linked or not: a node unlinked while its task is
  // running stays valid until freeDetachedNodes, when no handler holds it.
  std::vector<std::unique_ptr<ObjectNode>> nodes;
  ObjectNode* root = nullptr;
  std::string currentPath;  // Shift-JIS, against which relative paths resolve
};

struct ObjectTrees {
  ObjectTree layers, tasks, sounds, menus;
};

constexpr uint32_t groupHashBit = 0x80000000u;

// MurmurHash2 of the name in bits 0-30; bit 31 set exactly for a group, so a
// plain node and a group of the same name differ in their hash.
uint32_t nameHash(std::string_view name, bool group);

// Turns a script's path into an absolute one in `out`:
//  - a path without ".", ":" or "/" is a plain name under `currentSet`;
//  - a leading ":" (or ":/") starts from the root, anything else from `currentSet`
//    (a leading "/" is ignored, so "/a" means "a");
//  - a component "./" is dropped, "../" removes the previous component;
//  - a trailing "/" names a group.
// Returns 0 for a plain node, 1 for a group, -1 (error 100242 reported) when
// `allowSpaces` is false and a component holds a space.
int resolvePath(Engine& engine, std::string& out, std::string_view path,
                std::string_view currentSet, bool allowSpaces);

// Modes of findNode; any other value finds either kind too.
constexpr int findPlain = 0;
constexpr int findGroup = 1;
constexpr int findEither = 2;

// The node at an absolute path: every component before the last must name a
// group (otherwise error 100230 names the missing one), the last one a node of
// the kind `mode` asks for. The first match in key order wins; none = nullptr.
// `missingGroup`, when given, tells a missing group on the way from a missing
// last name.
ObjectNode* findNode(Engine& engine, const ObjectTree& tree, std::string_view absolutePath,
                     int mode, bool* missingGroup = nullptr);
// The same without reporting a missing group, for lookups the user's input
// makes (a click) rather than the script.
ObjectNode* findNodeQuietly(const ObjectTree& tree, std::string_view absolutePath, int mode);

// A name resolved against the tree's current path (spaces allowed), and the node
// it names: of the kind the path says, or of either kind when `eitherKind`.
struct PathLookup {
  std::string path;  // absolute
  int kind = 0;      // of resolvePath: 0 plain, 1 group, -1 malformed (reported)
  ObjectNode* node = nullptr;
};
PathLookup lookUpPath(Engine& engine, const ObjectTree& tree, std::string_view name,
                      bool eitherKind);

// A new node at an absolute path whose parent groups exist (else 100230); an
// empty name reports 900020. The node has no payload yet. nullptr on failure.
ObjectNode* createNode(Engine& engine, ObjectTree& tree, std::string_view absolutePath,
                       bool isGroup, int64_t key);

// Destroys a node that is already unlinked; the tree no longer owns it. For
// families whose nodes nothing refers to once they are out of the tree.
void destroyNode(ObjectTree& tree, ObjectNode& node);

// A node owned by the tree but not linked anywhere.
ObjectNode& newNode(ObjectTree& tree, std::string_view name, bool isGroup, int64_t key);

// Whether the node hangs under the tree's root; false once it, or a group above
// it, was unlinked.
bool isInTree(const ObjectTree& tree, const ObjectNode& node);
// Frees every owned node that is not in the tree, payloads and the subtree of
// a group included, and returns how many went. Nothing links such a node in
// again, but a handler may still be running one: call this only where no
// handler and no walk over the tree holds a node.
size_t freeDetachedNodes(ObjectTree& tree);

// Links `node` under `parent` after every child whose key is <= `key`.
void insertChild(ObjectNode& parent, ObjectNode& node, int64_t key);
// Takes the node out of its parent's children; the node itself stays alive.
void unlinkNode(ObjectNode& node);
// Gives the node a new key and its place for it under the same parent.
void moveNode(ObjectNode& node, int64_t key);

// The n-th child counting from 1 in key order (n <= 1: the first), or nullptr.
ObjectNode* findChildByIndex(const ObjectNode& node, int64_t n);

// Depth first over the children of `parent` in key order: each child, then the
// children of a group. A negative result of `handle` ends the visit and is
// returned; otherwise 0. The handler must not unlink or insert siblings of the
// node it is given.
template <typename Handler>
int visitChildren(ObjectNode& parent, Handler&& handle) {
  for (size_t i = 0; i < parent.children.size(); ++i) {
    ObjectNode& child = *parent.children[i];
    if (const int result = handle(child); result < 0) return result;
    if (child.group) {
      if (const int result = visitChildren(child, handle); result < 0) return result;
    }
  }
  return 0;
}

}  // namespace quillo
