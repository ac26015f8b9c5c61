// The mouse cursor over the engine's windows: SDL's system shapes, made once
// and kept, and a cursor made from a picture.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

struct SDL_Cursor;

namespace quillo {

// SDL's system cursor (an SDL_SystemCursor value) for a shape. SDL has no up
// arrow and no help cursor: both show the arrow.
int sdlSystemCursor(CursorShape shape);

class SdlCursors {
 public:
  SdlCursors() = default;
  ~SdlCursors();
  SdlCursors(const SdlCursors&) = delete;
  SdlCursors& operator=(const SdlCursors&) = delete;

  // Shows a system shape; where the video driver has none, the cursor stays.
  void showSystem(CursorShape shape);
  // Shows a picture (top-down BGRA rows with alpha) with its hot spot, which is
  // kept inside the picture. False when SDL cannot make it a cursor; the
  // previous cursor then stays.
  bool showImage(const uint32_t* pixels, int width, int height, int hotX, int hotY);

 private:
  // Indexed by SDL_SystemCursor (SDL has 12), so shapes showing the same
  // cursor share it.
  static constexpr int sdlSystemCursorCount = 12;
  std::array<SDL_Cursor*, sdlSystemCursorCount> systemCursors_{};
  SDL_Cursor* imageCursor_ = nullptr;  // the last picture made a cursor
};

}  // namespace quillo
