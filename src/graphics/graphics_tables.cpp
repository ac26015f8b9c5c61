#include "graphics/graphics_tables.h"

namespace quillo {

// The layer tree, the blend routines and the fonts fill these in.
void selectPixelRoutines(Engine&) {}
void initialiseGraphicsTables(Engine&) {}
void updateLayers(Engine&) {}
void resetDirtyAreas(Engine&) {}

}  // namespace quillo
