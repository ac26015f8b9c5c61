// What script commands ask of the windows: the screen-saver block and the game
// size. The window records and the full-screen states answer these.
#pragma once

#include <cstdint>

namespace quillo {

struct Engine;

// Non-zero: the system screen saver may not start while the game runs. Kept
// in blockScreenSaver and applied at once.
void setScreenSaverBlock(Engine& engine, uint8_t block);
// Hands blockScreenSaver to the platform; a screen-saver build never blocks.
void applyScreenSaverBlock(Engine& engine);
// The game size remembered at start-up and window 0's width and height.
void setGameSize(Engine& engine, int32_t width, int32_t height);
// True while the game runs in one of the two full-screen states.
bool fullScreenOn(const Engine& engine);
// Fits a picture of the game size into the full screen again and redraws window 0.
void refitFullScreenPicture(Engine& engine, int32_t width, int32_t height);
// Outside full screen: the screen and client sizes of window 0 become the game size.
void setScreenSize(Engine& engine, int32_t width, int32_t height);

}  // namespace quillo
