#include "platform/sdl/sdl_cursors.h"

#include <SDL.h>

#include <algorithm>
#include <climits>

namespace quillo {

int sdlSystemCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::textBeam:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::wait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::cross:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::resizeNwse:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorShape::resizeNesw:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorShape::resizeWe:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::resizeNs:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::move:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::notAllowed:
      return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::hand:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::working:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::arrow:
    case CursorShape::upArrow:
    case CursorShape::help:
      break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

SdlCursors::~SdlCursors() {
  // SDL puts its default cursor back when the one shown is freed.
  for (SDL_Cursor* cursor : systemCursors_) {
    if (cursor) SDL_FreeCursor(cursor);
  }
  if (imageCursor_) SDL_FreeCursor(imageCursor_);
}

void SdlCursors::showSystem(CursorShape shape) {
  static_assert(sdlSystemCursorCount == SDL_NUM_SYSTEM_CURSORS);
  SDL_Cursor*& cursor = systemCursors_[static_cast<size_t>(sdlSystemCursor(shape))];
  if (!cursor)
    cursor = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(sdlSystemCursor(shape)));
  if (!cursor) return;
  SDL_SetCursor(cursor);
  if (imageCursor_) {
    SDL_FreeCursor(imageCursor_);
    imageCursor_ = nullptr;
  }
}

bool SdlCursors::showImage(const uint32_t* pixels, int width, int height, int hotX, int hotY) {
  if (!pixels || width <= 0 || height <= 0 || width > INT_MAX / 4) return false;
  // ARGB8888 is stored as B, G, R, A bytes: the picture's own layout. SDL only
  // reads the pixels while it copies them into the cursor.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return false;
  // Windows takes a hot spot anywhere; SDL only one inside the picture.
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, std::clamp(hotX, 0, width - 1),
                                             std::clamp(hotY, 0, height - 1));
  SDL_FreeSurface(surface);
  if (!cursor) return false;
  SDL_SetCursor(cursor);
  if (imageCursor_) SDL_FreeCursor(imageCursor_);
  imageCursor_ = cursor;
  return true;
}

}  // namespace quillo
