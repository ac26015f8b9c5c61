// Points and pixels of one window. SDL places windows and reports the mouse in
// points, the desktop's own units; on a high-density screen one point covers
// several of the window's pixels (2 × 2, or 1.5 × 1.5 at a fractional scale).
// The engine counts client areas and client coordinates in pixels, so every
// value crossing between the two goes through this arithmetic.
#pragma once

#include <cstdint>

namespace quillo {

class PixelDensity {
 public:
  // The same client area measured both ways; a size of 0 (a window not yet
  // laid out) counts as one pixel per point.
  PixelDensity(int pointWidth, int pointHeight, int pixelWidth, int pixelHeight)
      : pointWidth_(pointWidth > 0 && pixelWidth > 0 ? pointWidth : 1),
        pointHeight_(pointHeight > 0 && pixelHeight > 0 ? pointHeight : 1),
        pixelWidth_(pointWidth > 0 && pixelWidth > 0 ? pixelWidth : 1),
        pixelHeight_(pointHeight > 0 && pixelHeight > 0 ? pixelHeight : 1) {}

  // A client point to the pixel under its top-left corner.
  int xToPixels(int x) const { return floorScale(x, pixelWidth_, pointWidth_); }
  int yToPixels(int y) const { return floorScale(y, pixelHeight_, pointHeight_); }

  // A client pixel to the nearest point (halves round up), so that a point
  // turned into pixels and back is the same point.
  int xToPoints(int x) const { return nearestScale(x, pointWidth_, pixelWidth_); }
  int yToPoints(int y) const { return nearestScale(y, pointHeight_, pixelHeight_); }

  // A size in pixels to whole points, rounded up: a window asked for an odd
  // number of pixels at 2× is a pixel larger, never a pixel too small for the
  // picture drawn into it. At least 1.
  int widthToPoints(int width) const { return ceilSize(width, pointWidth_, pixelWidth_); }
  int heightToPoints(int height) const { return ceilSize(height, pointHeight_, pixelHeight_); }

  bool isOneToOne() const { return pointWidth_ == pixelWidth_ && pointHeight_ == pixelHeight_; }

 private:
  // value × numerator / denominator rounded toward minus infinity, so that
  // points left of or above the window (negative) map consistently too.
  static int floorScale(int value, int numerator, int denominator) {
    const int64_t product = static_cast<int64_t>(value) * numerator;
    int64_t quotient = product / denominator;
    if (product % denominator != 0 && product < 0) --quotient;
    return static_cast<int>(quotient);
  }
  static int nearestScale(int value, int numerator, int denominator) {
    // floor((2 × value × numerator + denominator) / (2 × denominator))
    const int64_t doubled = 2 * static_cast<int64_t>(value) * numerator + denominator;
    const int64_t twice = 2 * static_cast<int64_t>(denominator);
    int64_t quotient = doubled / twice;
    if (doubled % twice != 0 && doubled < 0) --quotient;
    return static_cast<int>(quotient);
  }
  static int ceilSize(int size, int numerator, int denominator) {
    if (size <= 0) return 1;
    const int64_t product = static_cast<int64_t>(size) * numerator;
    const int64_t rounded = (product + denominator - 1) / denominator;
    return rounded < 1 ? 1 : static_cast<int>(rounded);
  }

  int pointWidth_;
  int pointHeight_;
  int pixelWidth_;
  int pixelHeight_;
};

}  // namespace quillo
