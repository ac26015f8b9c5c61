// The shapes a dialog is drawn with, anti-aliased, into an opaque picture:
// rectangles with rounded corners and the four message icons.
#pragma once

#include <cstdint>

#include "pixels/pixel_buffer.h"
#include "ui/dialog_theme.h"

namespace quillo::ui {

enum class DialogIcon : uint8_t { none, information, question, warning, error };

// The rectangle's pixels, clipped to the picture.
void fillRect(PixelBuffer& picture, const PixelRect& rect, uint32_t colour);

// The rectangle with corners rounded by `radius` pixels, their edge pixels
// mixed with what lies under them by how much of each the shape covers.
void fillRoundRect(PixelBuffer& picture, const PixelRect& rect, double radius, uint32_t colour);

// A rounded frame `thickness` pixels wide, the inside left as it was.
void strokeRoundRect(PixelBuffer& picture, const PixelRect& rect, double radius, double thickness,
                     uint32_t colour);

// The icon filling the square `box`: a circle with "i", a circle with "?", a
// triangle with "!", a circle with "×".
void drawIcon(PixelBuffer& picture, const PixelRect& box, DialogIcon icon,
              const DialogTheme& theme);

}  // namespace quillo::ui
