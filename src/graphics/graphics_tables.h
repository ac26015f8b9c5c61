// Process-wide tables of the graphics code and the roots of the object trees.
#pragma once

namespace quillo {

struct Engine;

// Picks the row routines for this processor's features.
void selectPixelRoutines(Engine& engine);
// Blend and multiplication tables, the font list.
void initialiseGraphicsTables(Engine& engine);
// The roots of the four object trees: layers "W0", tasks with "SYSTEM", sounds "S0", menus "M0".
int createRootObjects(Engine& engine);
// Every layer applies its pending changes for the frame.
void updateLayers(Engine& engine);
// Forgets the dirty areas once the windows are presented.
void resetDirtyAreas(Engine& engine);

}  // namespace quillo
