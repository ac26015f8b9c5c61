// Decode speed, in megapixels per second, of one 1280 × 720 picture stored as
// PNG, JPEG (quality 90), a 24-bit bitmap and the engine's own format (raw, and
// zlib with one and with two workers), beside libpng's simplified reader (to
// B, G, R, A) on the same PNG bytes and plain libjpeg-turbo (to R, G, B) on the
// same JPEG bytes. A summary table with the ratio ours / peer follows the run.
//
// Our decoders build each picture in a new buffer (a failed decode must leave
// the old one alone), so their figures include allocating and clearing it;
// the peers write into a buffer made once.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
// jpeglib.h uses size_t and FILE without declaring them.
#include <jpeglib.h>

#include "image/image_decode.h"
#include "image/qcg_format.h"
#include "jobs/worker_pool.h"
#include "support/rate_reporter.h"

namespace {

using quillo::ImageStatus;
using quillo::PixelBuffer;

constexpr int width = 1280;
constexpr int height = 720;
constexpr double megapixels = width * height / 1e6;

// Something like a painted background: soft gradients, a few flat and shaded
// shapes, and a little grain, so that no encoder has it too easy.
PixelBuffer naturalPicture() {
  PixelBuffer picture;
  if (quillo::allocatePixels(picture, width, height) != quillo::PixelStatus::ok) std::abort();
  uint32_t random = 2463534242u;
  auto grain = [&random] {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return static_cast<int>(random % 13) - 6;
  };
  auto clamp = [](int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int red = 40 + 150 * x / width;
      int green = 70 + 120 * y / height;
      int blue = 200 - 110 * (x + y) / (width + height);
      const double sunX = x - 900.0, sunY = y - 200.0;
      const double sun = std::sqrt(sunX * sunX + sunY * sunY);
      if (sun < 120) {  // a shaded disc
        red = 255 - static_cast<int>(sun / 3);
        green = 210 - static_cast<int>(sun / 2);
        blue = 90;
      }
      if (y > 520 + 40 * std::sin(x / 90.0)) {  // rolling ground
        red = 60 + (x * 7 + y * 3) % 40;
        green = 110 + y / 12;
        blue = 50;
      }
      if (x > 200 && x < 420 && y > 300 && y < 600) {  // a flat house front
        red = 180, green = 160, blue = 140;
        if ((x - 230) % 60 < 30 && (y - 340) % 80 < 40) red = 40, green = 50, blue = 70;
      }
      uint8_t* pixel = picture.row(y) + x * 4;
      pixel[0] = clamp(blue + grain());
      pixel[1] = clamp(green + grain());
      pixel[2] = clamp(red + grain());
      pixel[3] = 255;
    }
  }
  return picture;
}

std::vector<uint8_t> encodePng(const PixelBuffer& picture) {
  std::vector<uint8_t> bgr;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      bgr.insert(bgr.end(), picture.row(y) + x * 4, picture.row(y) + x * 4 + 3);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, bgr.data(), 0, nullptr);
  std::vector<uint8_t> file(size);
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, bgr.data(), 0, nullptr))
    std::abort();
  file.resize(size);
  return file;
}

std::vector<uint8_t> encodeJpeg(const PixelBuffer& picture) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(picture.row(static_cast<int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// A 24-bit bitmap: two headers, then rows bottom up, each padded to 4 bytes.
std::vector<uint8_t> encodeBmp(const PixelBuffer& picture) {
  const uint32_t rowBytes = (width * 3 + 3) & ~3u;
  const uint32_t dataOffset = 54;
  std::vector<uint8_t> file;
  auto put = [&file](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  file.push_back('B');
  file.push_back('M');
  put(dataOffset + rowBytes * height, 4);
  put(0, 4);
  put(dataOffset, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(24, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);  // no compression, sizes and palette counts
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x)
      file.insert(file.end(), picture.row(y) + x * 4, picture.row(y) + x * 4 + 3);
    file.resize(file.size() + rowBytes - width * 3);
  }
  return file;
}

struct Files {
  PixelBuffer source = naturalPicture();
  std::vector<uint8_t> png = encodePng(source);
  std::vector<uint8_t> jpeg = encodeJpeg(source);
  std::vector<uint8_t> bmp = encodeBmp(source);
  std::vector<uint8_t> qcgRaw = quillo::encodeQcg(source, false);
  std::vector<uint8_t> qcgZlib = quillo::encodeQcg(source, true);
};

const Files& files() {
  static const Files instance;
  return instance;
}

quillo::WorkerPool& pool(int workers) {
  static quillo::WorkerPool pools[2];
  quillo::WorkerPool& chosen = pools[workers - 1];
  if (!chosen.running()) chosen.start(workers);
  return chosen;
}

template <typename Decode>
void measure(benchmark::State& state, Decode decode) {
  for (auto _ : state) {
    if (!decode()) {
      state.SkipWithError("the decode failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel"] = benchmark::Counter(
      megapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Ours: the engine's decoders, each into a picture.
void ours(benchmark::State& state, ImageStatus (*decode)(PixelBuffer&)) {
  PixelBuffer picture;
  measure(state, [&] { return decode(picture) == ImageStatus::ok; });
}

void libpngSimplified(benchmark::State& state) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  measure(state, [&] {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, files().png.data(), files().png.size())) {
      return false;
    }
    image.format = PNG_FORMAT_BGRA;
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  });
}

void libjpegPlain(benchmark::State& state) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  measure(state, [&] {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, files().jpeg.data(), files().jpeg.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + static_cast<size_t>(info.output_scanline) * width * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
  });
}

struct Row {
  const char* format;
  const char* ours;
  const char* peer;  // empty: nothing to set beside it
};
const Row summaryRows[] = {
    {"PNG", "png/quillo", "png/libpng_simplified"},
    {"JPEG q90", "jpeg/quillo", "jpeg/libjpeg_turbo"},
    {"BMP 24-bit", "bmp/quillo", ""},
    {"qcg raw", "qcg_raw/quillo", ""},
    {"qcg zlib, 1 worker", "qcg_zlib_1_worker/quillo", ""},
    {"qcg zlib, 2 workers", "qcg_zlib_2_workers/quillo", ""},
};

void printSummary(const quillo::bench::RateReporter& reporter) {
  auto rateOf = [&reporter](const std::string& name) { return reporter.rate(name); };
  std::printf("\nDecode of one %d x %d picture, Mpixel/s\n", width, height);
  std::printf("%-22s %10s %10s %11s  %s\n", "format", "ours", "peer", "ours/peer", "peer");
  for (const Row& row : summaryRows) {
    const double ours = rateOf(row.ours);
    if (*row.peer == '\0') {
      std::printf("%-22s %10.1f %10s %11s\n", row.format, ours, "-", "-");
      continue;
    }
    const double peer = rateOf(row.peer);
    std::printf("%-22s %10.1f %10.1f %11.2f  %s\n", row.format, ours, peer,
                peer > 0 ? ours / peer : 0.0, row.peer);
  }
  const Files& encoded = files();
  std::printf("\nFile sizes: PNG %zu, JPEG %zu, BMP %zu, qcg raw %zu, qcg zlib %zu bytes\n",
              encoded.png.size(), encoded.jpeg.size(), encoded.bmp.size(), encoded.qcgRaw.size(),
              encoded.qcgZlib.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Wall time: the two-worker case spends its time on other threads.
  for (benchmark::internal::Benchmark* registered : {
           benchmark::RegisterBenchmark(
               "png/quillo", ours,
               [](PixelBuffer& picture) { return quillo::decodePng(files().png, picture).status; }),
           benchmark::RegisterBenchmark("png/libpng_simplified", libpngSimplified),
           benchmark::RegisterBenchmark("jpeg/quillo", ours,
                                        [](PixelBuffer& picture) {
                                          return quillo::decodeJpeg(files().jpeg, picture).status;
                                        }),
           benchmark::RegisterBenchmark("jpeg/libjpeg_turbo", libjpegPlain),
           benchmark::RegisterBenchmark(
               "bmp/quillo", ours,
               [](PixelBuffer& picture) { return quillo::decodeBmp(files().bmp, picture).status; }),
           benchmark::RegisterBenchmark(
               "qcg_raw/quillo", ours,
               [](PixelBuffer& picture) {
                 return quillo::decodeQcg(files().qcgRaw, picture, nullptr).status;
               }),
           benchmark::RegisterBenchmark(
               "qcg_zlib_1_worker/quillo", ours,
               [](PixelBuffer& picture) {
                 return quillo::decodeQcg(files().qcgZlib, picture, &pool(1)).status;
               }),
           benchmark::RegisterBenchmark(
               "qcg_zlib_2_workers/quillo", ours,
               [](PixelBuffer& picture) {
                 return quillo::decodeQcg(files().qcgZlib, picture, &pool(2)).status;
               }),
       }) {
    registered->UseRealTime();
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Encoding (zlib at its best level above all) takes a while: not in the first timing.
  files();
  pool(1);
  pool(2);
  quillo::bench::RateReporter reporter("Mpixel");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
