#include "graphics/graphics_tables.h"

#include "core/engine.h"
#include "graphics/composition.h"
#include "graphics/font_slots.h"
#include "graphics/layers.h"
#include "pixels/blend_kernels.h"

namespace quillo {

// Every kernel gives exactly the scalar result, so the choice changes speed
// only. The player's settings switch processor features off: with either
// switched off, the plain scalar routines run (the kernels need at least the
// second generation of vector instructions).
void selectPixelRoutines(Engine& engine) {
  GraphicsState& graphics = engine.graphics;
  const bool accelerate = graphics.sseAllowed && graphics.sse2Allowed;
  graphics.blendRows = &blendRows(accelerate);
  graphics.scalingRoutines = &scalingRoutines(accelerate);
}

// The blend tables are built once per process, before any layer is drawn.
void initialiseGraphicsTables(Engine& engine) {
  blendTables();
  buildFontList(engine);
}

void updateLayers(Engine& engine) {
  if (ObjectNode* root = engine.objects.layers.root) applyPendingChanges(engine, *root);
}

void resetDirtyAreas(Engine& engine) {
  if (ObjectNode* root = engine.objects.layers.root) clearDirtyState(*root);
}

}  // namespace quillo
