/*
 * Anti-aliased drawing into a picture of 32-bit pixels. Each routine clips to the picture, samples
 * 4 × 4 points per pixel where an edge can cross it, and blends the colour over the pixel by the
 * covered fraction through mix. Rounded rectangles take coverage from their geometry, while the
 * icons are point tests in a unit square that paintShape scales onto the box, face first and then
 * the sign over it.
 */
#include "ui/dialog_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillo::ui {
namespace {

// Blends each channel with a weight out of 256: for amount 0.5 the weight is 128, and a channel
// going from 0 to 255 becomes 0 + (255 × 128 >> 8) = 127. Zero coverage returns the pixel
// untouched, alpha included; any other result has its alpha forced to 0xFF.
uint32_t mix(uint32_t under, uint32_t over, double amount) {
  if (amount <= 0) return under;
  if (amount >= 1) return over | 0xFF000000;
  const auto weight = static_cast<int32_t>(std::lround(amount * 256));
  uint32_t out = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t a = static_cast<int32_t>(under >> shift & 0xFF);
    const int32_t b = static_cast<int32_t>(over >> shift & 0xFF);
    out |= static_cast<uint32_t>(a + (((b - a) * weight) >> 8)) << shift;
  }
  return out;
}

// There is no bounds check here; every caller clamps x and y to the picture first.
uint32_t* pixelAt(PixelBuffer& picture, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(picture.row(y)) + x;
}

// How much of the pixel (x, y) the rounded rectangle covers: 4 × 4 samples in
// the corners, whole elsewhere.
double roundRectCoverage(const PixelRect& rect, double radius, int32_t x, int32_t y) {
  const double left = rect.left;
  const double top = rect.top;
  // The bounds are inclusive pixel indices, so one is added to right and bottom to get the outer
  // edge in continuous coordinates.
  const double right = rect.right + 1.0;
  const double bottom = rect.bottom + 1.0;
  const bool nearX = x < left + radius || x + 1 > right - radius;
  const bool nearY = y < top + radius || y + 1 > bottom - radius;
  // Only a pixel within the radius of both a vertical and a horizontal edge, in a corner square,
  // needs sampling; any other pixel of the rectangle is fully covered.
  if (!nearX || !nearY || radius <= 0) return 1;
  int32_t inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const double px = x + (sx + 0.5) / 4;
      const double py = y + (sy + 0.5) / 4;
      // Clamping a sample to the rectangle shrunk by the radius finds the centre of the nearest
      // corner arc. With rect 0..9 and radius 3, sample (0.875, 0.875) of pixel (0, 0) lies about
      // 3.005 from (3, 3), so that pixel gets no coverage.
      const double cx = std::clamp(px, left + radius, right - radius);
      const double cy = std::clamp(py, top + radius, bottom - radius);
      if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) ++inside;
    }
  }
  return inside / 16.0;
}

struct Point {
  double x;
  double y;
};

double distanceToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = dx * dx + dy * dy;
  // t is p projected onto the segment and clamped to its ends; a zero-length segment measures the
  // distance to a.
  const double t =
      length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

constexpr Point middle{0.5, 0.5};

// The icon's shapes in a unit square (y down), each a test of one point.
bool inCircle(Point p, Point centre, double radius) {
  return std::hypot(p.x - centre.x, p.y - centre.y) <= radius;
}

bool inStroke(Point p, Point a, Point b, double halfWidth) {
  return distanceToSegment(p, a, b) <= halfWidth;
}

// The triangle with its corners rounded: every point within `radius` of a
// smaller triangle.
bool inRoundedTriangle(Point p, const Point (&corners)[3], double radius) {
  const auto side = [](Point a, Point b, Point q) {
    return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
  };
  const double d0 = side(corners[0], corners[1], p);
  const double d1 = side(corners[1], corners[2], p);
  const double d2 = side(corners[2], corners[0], p);
  // The three signed areas tell which side of each edge p lies on; all of one sign, in either
  // winding, means inside. Points within radius of any edge also count, so the shape is the
  // triangle grown by radius, with arcs at its corners.
  if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
  for (int i = 0; i < 3; ++i) {
    if (distanceToSegment(p, corners[i], corners[(i + 1) % 3]) <= radius) return true;
  }
  return false;
}

// The question mark's hook: an arc round (0.5, 0.36) from the left over the
// top to the lower right, then the stem down to the middle.
bool inQuestionMark(Point p) {
  constexpr Point centre{0.5, 0.37};
  constexpr double radius = 0.135;
  constexpr double halfWidth = 0.062;
  constexpr double endAngle = -0.28 * std::numbers::pi;  // below the right
  // The y difference is reversed so angles run counter-clockwise with y up: 0 is right of the
  // centre, π/2 above it and π left of it. The arc spans endAngle to π, with a round cap at its
  // left end.
  const double angle = std::atan2(centre.y - p.y, p.x - centre.x);
  const double ring = std::abs(std::hypot(p.x - centre.x, p.y - centre.y) - radius);
  if (ring <= halfWidth && angle >= endAngle && angle <= std::numbers::pi) return true;
  const Point left{centre.x - radius, centre.y};
  // This is the arc's lower-right end, with y flipped again, at about (0.586, 0.474). The stem
  // runs from here to (0.5, 0.6), and the dot below is a separate circle.
  const Point end{centre.x + radius * std::cos(endAngle), centre.y - radius * std::sin(endAngle)};
  return inCircle(p, left, halfWidth) || inStroke(p, end, {0.5, 0.6}, halfWidth) ||
         inCircle(p, {0.5, 0.755}, 0.07);
}

// Paints the points of `box` where `inside` holds, 4 × 4 samples a pixel.
template <typename Shape>
void paintShape(PixelBuffer& picture, const PixelRect& box, uint32_t colour, const Shape& inside) {
  // Both axes are divided by the box's width, so the unit square maps onto a square box. Pixels
  // that no sample hits are left as they were.
  const double side = box.width();
  for (int32_t y = std::max(box.top, 0); y <= std::min(box.bottom, picture.height - 1); ++y) {
    for (int32_t x = std::max(box.left, 0); x <= std::min(box.right, picture.width - 1); ++x) {
      int32_t hits = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const Point p{(x - box.left + (sx + 0.5) / 4) / side,
                        (y - box.top + (sy + 0.5) / 4) / side};
          if (inside(p)) ++hits;
        }
      }
      if (hits > 0) *pixelAt(picture, x, y) = mix(*pixelAt(picture, x, y), colour, hits / 16.0);
    }
  }
}

}  // namespace

void fillRect(PixelBuffer& picture, const PixelRect& rect, uint32_t colour) {
  for (int32_t y = std::max(rect.top, 0); y <= std::min(rect.bottom, picture.height - 1); ++y) {
    const int32_t left = std::max(rect.left, 0);
    const int32_t right = std::min(rect.right, picture.width - 1);
    // The colour is written as given, with no blending. A rectangle wholly left or right of the
    // picture makes right < left and skips each row.
    if (right >= left) std::fill(pixelAt(picture, left, y), pixelAt(picture, right, y) + 1, colour);
  }
}

void fillRoundRect(PixelBuffer& picture, const PixelRect& rect, double radius, uint32_t colour) {
  // The radius is capped at half the shorter side so opposite corner arcs cannot overlap.
  radius = std::min({radius, rect.width() / 2.0, rect.height() / 2.0});
  for (int32_t y = std::max(rect.top, 0); y <= std::min(rect.bottom, picture.height - 1); ++y) {
    for (int32_t x = std::max(rect.left, 0); x <= std::min(rect.right, picture.width - 1); ++x) {
      uint32_t& pixel = *pixelAt(picture, x, y);
      pixel = mix(pixel, colour, roundRectCoverage(rect, radius, x, y));
    }
  }
}

void strokeRoundRect(PixelBuffer& picture, const PixelRect& rect, double radius, double thickness,
                     uint32_t colour) {
  radius = std::min({radius, rect.width() / 2.0, rect.height() / 2.0});
  // The inner rectangle is inset by the thickness rounded to whole pixels, while its radius
  // shrinks by the exact thickness, floored at 0, so the inner edge follows the outer curve.
  const auto inset = static_cast<int32_t>(std::lround(thickness));
  const PixelRect inner{rect.left + inset, rect.top + inset, rect.right - inset,
                        rect.bottom - inset};
  const double innerRadius = std::max(0.0, radius - thickness);
  for (int32_t y = std::max(rect.top, 0); y <= std::min(rect.bottom, picture.height - 1); ++y) {
    for (int32_t x = std::max(rect.left, 0); x <= std::min(rect.right, picture.width - 1); ++x) {
      double covered = roundRectCoverage(rect, radius, x, y);
      // Inside the inner shape both coverages are 1 and the difference is 0, which mix leaves
      // untouched; across the inner edge the difference gives the frame's partial coverage. With
      // an empty inner rectangle the whole shape is filled.
      if (!inner.empty() && x >= inner.left && x <= inner.right && y >= inner.top &&
          y <= inner.bottom) {
        covered -= roundRectCoverage(inner, innerRadius, x, y);
      }
      uint32_t& pixel = *pixelAt(picture, x, y);
      pixel = mix(pixel, colour, covered);
    }
  }
}

void drawIcon(PixelBuffer& picture, const PixelRect& box, DialogIcon icon,
              const DialogTheme& theme) {
  switch (icon) {
    case DialogIcon::none:
      return;
    case DialogIcon::information:
      paintShape(picture, box, theme.information,
                 [](Point p) { return inCircle(p, middle, 0.48); });
      paintShape(picture, box, theme.iconMark, [](Point p) {
        return inCircle(p, {0.5, 0.285}, 0.07) || inStroke(p, {0.5, 0.45}, {0.5, 0.73}, 0.06);
      });
      return;
    case DialogIcon::question:
      paintShape(picture, box, theme.question, [](Point p) { return inCircle(p, middle, 0.48); });
      paintShape(picture, box, theme.iconMark, inQuestionMark);
      return;
    case DialogIcon::warning: {
      // The array is static so that the lambda, which captures nothing, can refer to it.
      static constexpr Point corners[3] = {{0.5, 0.1}, {0.93, 0.85}, {0.07, 0.85}};
      paintShape(picture, box, theme.warning,
                 [](Point p) { return inRoundedTriangle(p, corners, 0.06); });
      paintShape(picture, box, theme.warningMark, [](Point p) {
        return inStroke(p, {0.5, 0.37}, {0.5, 0.61}, 0.058) || inCircle(p, {0.5, 0.76}, 0.065);
      });
      return;
    }
    case DialogIcon::error:
      paintShape(picture, box, theme.error, [](Point p) { return inCircle(p, middle, 0.48); });
      paintShape(picture, box, theme.iconMark, [](Point p) {
        return inStroke(p, {0.335, 0.335}, {0.665, 0.665}, 0.06) ||
               inStroke(p, {0.665, 0.335}, {0.335, 0.665}, 0.06);
      });
      return;
  }
}

}  // namespace quillo::ui
