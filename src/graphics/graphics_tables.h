// Process-wide tables of the graphics code.
#pragma once

namespace quillo {

struct Engine;

// Picks the row routines for this processor's features.
void selectPixelRoutines(Engine& engine);
// Blend and multiplication tables, the font list.
void initialiseGraphicsTables(Engine& engine);
// Every layer applies its pending changes for the frame.
void updateLayers(Engine& engine);
// Forgets the dirty areas once the windows are presented.
void resetDirtyAreas(Engine& engine);

}  // namespace quillo
