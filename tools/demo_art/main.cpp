// Draws the demo game's pictures by formula, so the repository carries no art:
//   demo_art PICTURE_FOLDER FRAME_FOLDER
// writes into PICTURE_FOLDER day.png and night.png (640 × 480 backgrounds),
// girl.png (a character with a soft alpha edge), glow.png (a light for the
// screen blend mode), wipe.png (the grey ramp a masked transition reveals the
// night through) and star.png (a small sparkle with alpha, the mouse cursor);
// and into FRAME_FOLDER twinkle0.png … twinkle5.png, the frames of a twinkling
// star with a soft alpha glow, which the build packs into one image container
// (qpack container) rather than ship as pictures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "common/png_encode.h"

namespace {

struct Colour {
  double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double smooth(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A small deterministic hash for stars and grain.
double noise(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

struct Canvas {
  int width, height;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
  void set(int x, int y, Colour c, double alpha = 1.0) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    pixels[static_cast<size_t>(y) * width + x] =
        byte(alpha) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
  }
};

// Rolling hills under a sky: `night` picks the palette.
Canvas landscape(bool night) {
  Canvas canvas(640, 480);
  const Colour skyTop = night ? Colour{0.02, 0.03, 0.12} : Colour{0.25, 0.55, 0.95};
  const Colour skyLow = night ? Colour{0.12, 0.10, 0.30} : Colour{0.95, 0.80, 0.65};
  const Colour farHill = night ? Colour{0.08, 0.10, 0.20} : Colour{0.35, 0.55, 0.45};
  const Colour nearHill = night ? Colour{0.04, 0.07, 0.10} : Colour{0.20, 0.45, 0.20};
  const double lightX = night ? 500 : 150;
  const double lightY = night ? 90 : 120;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      Colour c = mix(skyTop, skyLow, y / 330.0);
      const double d = std::hypot(x - lightX, y - lightY);
      if (night) {
        if (noise(x, y, 7) > 0.9985) c = mix(c, {1, 1, 0.9}, noise(x, y, 9));
        c = mix(c, {0.95, 0.95, 0.85}, smooth(36, 33, d));                  // moon
        c = mix(c, {0.3, 0.3, 0.5}, 0.25 * smooth(120, 36, d) * (d > 34));  // halo
      } else {
        c = mix(c, {1, 0.95, 0.7}, smooth(48, 44, d));
        c = mix(c, {1, 0.9, 0.6}, 0.35 * smooth(160, 48, d) * (d > 46));
      }
      const double far = 300 + 25 * std::sin(x / 70.0) + 12 * std::sin(x / 23.0 + 1);
      const double near = 360 + 35 * std::sin(x / 110.0 + 2) + 8 * std::sin(x / 17.0);
      if (y > far) c = mix(farHill, c, 0.15 * smooth(far + 40, far, y));
      if (y > near) c = mix(nearHill, {0.1, 0.25, 0.1}, (y - near) / 200.0 * (night ? 0.2 : 1));
      const double grain = (noise(x, y, 3) - 0.5) * 0.02;
      canvas.set(x, y, {c.r + grain, c.g + grain, c.b + grain});
    }
  }
  return canvas;
}

// A simple figure: hair, face, dress, with an anti-aliased outline of alpha.
Canvas character() {
  Canvas canvas(200, 360);
  for (int y = 0; y < 360; ++y) {
    for (int x = 0; x < 200; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      const double head = 1 - smooth(-1, 1, std::hypot(px - 100, py - 80) - 46);
      const double hair = 1 - smooth(-1, 1, std::hypot((px - 100) / 1.1, py - 70) - 54);
      const double halfWidth = 30 + (py - 130) * 0.32;
      const double dress =
          (py > 125 && py < 355) ? 1 - smooth(-1, 1, std::fabs(px - 100) - halfWidth) : 0.0;
      double alpha = std::max({head, dress, hair * (py < 120 ? 1.0 : 0.0)});
      if (hair > 0 && py > 110 && py < 200) alpha = std::max(alpha, hair * smooth(200, 150, py));
      Colour c{0.35, 0.20, 0.12};  // hair
      if (head > 0.5 && py > 62) c = mix({0.98, 0.85, 0.75}, {0.9, 0.7, 0.6}, (py - 62) / 60);
      if (dress > 0.5 && py > 125)
        c = mix({0.85, 0.25, 0.40}, {0.55, 0.10, 0.30}, (py - 125) / 230);
      const double eye = std::min(std::hypot(px - 84, py - 86), std::hypot(px - 116, py - 86));
      if (head > 0.5) c = mix(c, {0.15, 0.1, 0.2}, smooth(5, 3.5, eye));
      canvas.set(x, y, c, alpha);
    }
  }
  return canvas;
}

Canvas glow() {
  Canvas canvas(160, 160);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 160; ++x) {
      const double d = std::hypot(x + 0.5 - 80, y + 0.5 - 80) / 80;
      const double light = std::pow(std::clamp(1 - d, 0.0, 1.0), 2);
      canvas.set(x, y, {light, light * 0.85, light * 0.5});
    }
  }
  return canvas;
}

// A four-pointed sparkle: two thin crossed rays and a round core, pale gold,
// transparent around them.
Canvas star() {
  constexpr int size = 24;
  constexpr double centre = size / 2.0;
  Canvas canvas(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = std::abs(x + 0.5 - centre) / centre;
      const double dy = std::abs(y + 0.5 - centre) / centre;
      const double rays = std::max(smooth(0.16, 0.0, dx * 6 * dy + dy * dy * 0.2 + dx * 0.05),
                                   smooth(0.16, 0.0, dy * 6 * dx + dx * dx * 0.2 + dy * 0.05));
      const double core = smooth(0.45, 0.1, std::hypot(dx, dy));
      const double alpha =
          std::clamp(std::max(rays, core) * smooth(1.0, 0.8, std::max(dx, dy)), 0.0, 1.0);
      canvas.set(x, y, mix({1.0, 0.85, 0.45}, {1.0, 1.0, 0.95}, core), alpha);
    }
  }
  return canvas;
}

constexpr int twinkleFrames = 6;

// Frame `frame` of a star's twinkle: it is brightest at frame 0 and dimmest
// halfway through, its four long rays and its halo growing and shrinking with
// it, and thin diagonal rays showing only near the brightest frames. Pale
// blue-white, its alpha falling off softly into the sky.
Canvas twinkle(int frame) {
  constexpr int size = 40;
  constexpr double centre = size / 2.0;
  const double bright = 0.5 + 0.5 * std::cos(2 * std::numbers::pi * frame / twinkleFrames);
  const double rayLength = 0.4 + 0.6 * bright;
  const double coreRadius = 0.05 + 0.05 * bright;
  // A ray along an axis: thin across it, fading along it.
  auto ray = [](double along, double across, double length, double width) {
    const double fade = std::clamp(1 - std::abs(along) / length, 0.0, 1.0);
    return std::exp(-across * across / (width * width)) * fade;
  };
  Canvas canvas(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = (x + 0.5 - centre) / centre;
      const double dy = (y + 0.5 - centre) / centre;
      const double r = std::hypot(dx, dy);
      const double straight = std::max(ray(dx, dy, rayLength, 0.06), ray(dy, dx, rayLength, 0.06));
      const double u = (dx + dy) / std::numbers::sqrt2;
      const double v = (dx - dy) / std::numbers::sqrt2;
      const double diagonal =
          smooth(0.5, 1.0, bright) * 0.8 *
          std::max(ray(u, v, 0.5 * rayLength, 0.05), ray(v, u, 0.5 * rayLength, 0.05));
      const double core = smooth(coreRadius + 0.08, coreRadius, r);
      const double halo = (0.15 + 0.25 * bright) * std::exp(-r * r / 0.04);
      const double alpha = std::clamp(std::max({straight, diagonal, core, halo}), 0.0, 1.0);
      canvas.set(x, y, mix({0.70, 0.82, 1.0}, {1.0, 1.0, 1.0}, std::max(core, 0.6 * straight)),
                 alpha);
    }
  }
  return canvas;
}

// The wipe's mask: the blue byte rises from the top right to the bottom left,
// with a wavy edge, so the night spreads in from one corner.
Canvas wipe() {
  Canvas canvas(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const double t = ((640 - x) + y * 1.2 + 18 * std::sin(y / 19.0)) / (640 + 480 * 1.2 + 20);
      const double v = std::clamp(t, 0.0, 1.0);
      canvas.set(x, y, {v, v, v});
    }
  }
  return canvas;
}

bool write(const std::filesystem::path& file, const Canvas& canvas, bool alpha) {
  const std::vector<uint8_t> png =
      quillo::encodePng(canvas.pixels.data(), canvas.width, canvas.height, canvas.width, alpha);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return !png.empty() && out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: demo_art PICTURE_FOLDER FRAME_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::filesystem::path frameFolder = argv[2];
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(frameFolder);
  bool ok = write(folder / "day.png", landscape(false), false) &&
            write(folder / "night.png", landscape(true), false) &&
            write(folder / "girl.png", character(), true) &&
            write(folder / "glow.png", glow(), false) &&
            write(folder / "wipe.png", wipe(), false) && write(folder / "star.png", star(), true);
  for (int frame = 0; ok && frame < twinkleFrames; ++frame) {
    ok = write(frameFolder / ("twinkle" + std::to_string(frame) + ".png"), twinkle(frame), true);
  }
  if (!ok) {
    std::fprintf(stderr, "demo_art: cannot write the pictures to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
