// Layers in the layer tree: creating, sharing and freeing their records,
// layer sets, dirty marks, swaps and the changes that wait for the next frame.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo {

class BudgetShare;
struct Engine;
struct Layer;
struct ObjectNode;
struct PixelBuffer;

// A fresh record with its defaults as the node's payload (refCount 1); an
// earlier payload is released. nullptr after reporting 100010.
Layer* newLayerRecord(Engine& engine, ObjectNode& node);

// The node shows `layer` too; changes through either name are seen by both.
void shareLayer(ObjectNode& node, Layer& layer);

// A group node at the absolute `path` with a record, a cleared width × height
// buffer and everything marked for drawing. nullptr when the node cannot be
// made; a set too wide for a buffer stays, without pixels.
ObjectNode* createLayerSet(Engine& engine, std::string_view path, int32_t width, int32_t height,
                           int64_t key);

// Gives a layer's buffer a new size, `share` holding its bytes of the media
// budget, taken before they are allocated (the bytes the share held count as
// free). What is refused is reported: a width over the limit shows the size
// message and reports 100010; bytes past the budget, or an allocation that
// fails, report 100010 when the buffer is a named file's, 104030 when not.
// On failure buffer and share stay as they were.
bool allocateLayerPixels(Engine& engine, PixelBuffer& buffer, BudgetShare& share, int32_t width,
                         int32_t height, std::string_view fileName = {});

// Makes `picture` the layer's pixels with `share` holding its bytes; the old
// pixels go, and their share with them. Size and drawing fields stay.
void replaceLayerPixels(Layer& layer, PixelBuffer&& picture, BudgetShare&& share);

// Marks the node and each ancestor with a record as changed and needing a
// compose, growing each one's dirty area by its own rectangle.
void markLayerDirty(ObjectNode& node);

// Tells the layer sets above the node that its area must be drawn again.
void invalidateInParents(Engine& engine, ObjectNode& node);

// Takes the node out of the tree and drops its reference to the record; the
// last reference frees the pixels. A window or the message text that used the
// record as its root or target lets go of it.
void freeLayerNode(Engine& engine, ObjectNode& node);
// Frees every child of a layer set, groups' children first, in key order; the
// set itself stays.
void freeLayerSubtree(Engine& engine, ObjectNode& set);

// The two names change places: keys, then names and hashes are exchanged;
// mode 2 also exchanges visibility, opacity, transition progress and softness
// and the blend mode of the two records.
void swapNodes(Engine& engine, ObjectNode& a, ObjectNode& b, int mode);

// Applies every pending visibility and opacity below `parent`, depth first;
// a real change asks for a redraw and invalidates the layer in its parents.
void applyPendingChanges(Engine& engine, ObjectNode& parent);

// The layer tree's current set, against which relative layer names resolve.
std::string_view currentLayerSet(const Engine& engine);

}  // namespace quillo
