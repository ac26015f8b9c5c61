// The rectangles a picture shapes a window with: runs of non-black pixels, row
// by row, up to the limit the platforms take.
#include "display/window_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo {
namespace {

PixelBuffer picture(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  PixelBuffer buffer;
  EXPECT_EQ(allocatePixels(buffer, width, height), PixelStatus::ok);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) buffer.setPixel(x, y, pixels[y * width + x]);
  }
  return buffer;
}

TEST(WindowShape, ADiscOnBlackGivesOneRunPerRow) {
  // A disc of radius 3 around (4, 4) in a 9 x 9 picture, grey on black.
  std::vector<uint32_t> pixels(81, 0xFF000000);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 9) pixels[y * 9 + x] = 0xFF808080;
    }
  }
  std::vector<WindowRect> rectangles;
  ASSERT_TRUE(shapeRectangles(picture(9, 9, pixels), rectangles));
  EXPECT_EQ(rectangles, (std::vector<WindowRect>{{4, 1, 5, 2},
                                                 {2, 2, 7, 3},
                                                 {2, 3, 7, 4},
                                                 {1, 4, 8, 5},
                                                 {2, 5, 7, 6},
                                                 {2, 6, 7, 7},
                                                 {4, 7, 5, 8}}));
}

TEST(WindowShape, EveryMaximalRunOfColourInARowIsARectangle) {
  constexpr uint32_t black = 0x00000000;
  constexpr uint32_t opaqueBlack = 0xFF000000;  // alpha does not count
  struct Case {
    std::string name;
    std::vector<uint32_t> row;
    std::vector<WindowRect> expected;
  };
  const std::vector<Case> cases = {
      {"all black", {black, opaqueBlack, black}, {}},
      {"the faintest colour counts", {black, 0x00000001, 0x00010000}, {{1, 0, 3, 1}}},
      {"two runs", {0xFFFFFFFF, black, black, 0x00FF0000}, {{0, 0, 1, 1}, {3, 0, 4, 1}}},
      {"a run to the right edge", {black, 0x0000FF00, 0x0000FF00}, {{1, 0, 3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WindowRect> rectangles{{9, 9, 9, 9}};  // replaced, not added to
    ASSERT_TRUE(shapeRectangles(picture(static_cast<int32_t>(c.row.size()), 1, c.row), rectangles));
    EXPECT_EQ(rectangles, c.expected);
  }
}

TEST(WindowShape, MoreThan1999RectanglesCannotShapeAWindow) {
  // Every other pixel of a row is coloured: one rectangle per two pixels.
  auto stripes = [](int32_t runs) {
    std::vector<uint32_t> row(static_cast<size_t>(runs) * 2, 0);
    for (int32_t k = 0; k < runs; ++k) row[static_cast<size_t>(k) * 2] = 0xFFFFFF;
    return picture(runs * 2, 1, row);
  };
  std::vector<WindowRect> rectangles;
  EXPECT_TRUE(shapeRectangles(stripes(1999), rectangles));
  EXPECT_EQ(rectangles.size(), 1999u);
  EXPECT_FALSE(shapeRectangles(stripes(2000), rectangles));
  EXPECT_TRUE(rectangles.empty());
  EXPECT_TRUE(shapeRectangles(PixelBuffer{}, rectangles)) << "a layer without pixels";
  EXPECT_TRUE(rectangles.empty());
}

}  // namespace
}  // namespace quillo
