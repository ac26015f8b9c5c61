// The PNG and JPEG decoders against libpng and libjpeg-turbo themselves, and
// the refusal of Photoshop files.
//
// What a PNG should decode to is what libpng gives with the decoder's
// settings, so the reference for the PNG suites is libpng read the plain way:
// from a FILE, the settings listed here again by hand (not shared with the
// decoder), the whole picture at once with png_read_image. That checks the
// decoder's plumbing (byte source, passes, rows, buffer, alpha flag) but takes
// the settings and libpng's transformations on trust. Three checks do not:
// libpng's simplified reader, which picks its own transformations for the
// output format, must agree wherever it converts alike (8 bits or fewer, no
// gamma: it turns gamma and 16-bit samples into sRGB values where the decoder
// corrects for a 2.2 screen or cuts); gamma is checked against the formula on
// the same file with its gamma chunk taken out; and each interlaced file must
// give the pixels of its non-interlaced twin.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
// jpeglib.h uses size_t and FILE without declaring them.
#include <jpeglib.h>

#include "image/image_decode.h"
#include "untouched_picture.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

const fs::path pngFolder = fs::path(QUILLO_SHARED_DIR) / "testdata" / "png";

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string shortName(const fs::path& path) { return fs::relative(path, pngFolder).string(); }

using test::expectUntouched;
using test::sentinelPicture;

// The picture's pixels without the buffer's spare row.
std::vector<uint8_t> pixelsOf(const PixelBuffer& picture) {
  return {picture.bytes.begin(), picture.bytes.begin() + picture.stride() * picture.height};
}

// --- PNG files and chunks ------------------------------------------------------

uint32_t bigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void appendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
  const auto length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    file.push_back(static_cast<uint8_t>(length >> shift));
  const size_t typeAt = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  const uLong crc = crc32(0, file.data() + typeAt, static_cast<uInt>(4 + data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(crc >> shift));
}

// The signature and a header chunk for an 8-bit RGB picture, nothing more.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<uint8_t>(value >> shift));
  }
  header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  appendChunk(file, "IHDR", header);
  return file;
}

// The file with every chunk of that type left out (the others keep their CRCs).
std::vector<uint8_t> withoutChunk(const std::vector<uint8_t>& file, const char* type) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 8);
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t end = std::min(at + 12 + bigEndian32(&file[at]), file.size());
    if (std::memcmp(&file[at + 4], type, 4) != 0) out.insert(out.end(), &file[at], &file[end]);
    at = end;
  }
  return out;
}

// The value of the file's gamma chunk, if it has a well-formed one.
std::optional<double> gammaChunk(const std::vector<uint8_t>& file) {
  for (size_t at = 8; at + 12 <= file.size(); at += 12 + bigEndian32(&file[at])) {
    if (std::memcmp(&file[at + 4], "gAMA", 4) == 0 && bigEndian32(&file[at]) == 4 &&
        at + 16 <= file.size() && bigEndian32(&file[at + 8]) != 0) {
      return bigEndian32(&file[at + 8]) / 100000.0;
    }
  }
  return std::nullopt;
}

// A small PNG written by libpng: samples are packed rows of the bit depth.
struct PngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::vector<uint8_t> samples;
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;  // the transparency chunk of a paletted picture
};

void appendWritten(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

std::vector<uint8_t> encodePng(const PngPicture& picture) {
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, appendWritten, nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty()) {
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  }
  if (!picture.paletteAlpha.empty()) {
    png_set_tRNS(png, info, picture.paletteAlpha.data(),
                 static_cast<int>(picture.paletteAlpha.size()), nullptr);
  }
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (uint32_t y = 0; y < picture.height; ++y) {
    png_write_row(png, picture.samples.data() + y * rowBytes);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

PngPicture rgbGradient(uint32_t width, uint32_t height) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      picture.samples.insert(picture.samples.end(),
                             {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                              static_cast<uint8_t>(x ^ y)});
    }
  }
  return picture;
}

// --- libpng read the plain way ------------------------------------------------

struct ReferencePng {
  int32_t width = 0;
  int32_t height = 0;
  int colourType = 0;
  int bitDepth = 0;
  bool hasGamma = false;  // as libpng sees it: a gamma chunk, or the one an sRGB chunk implies
  std::vector<uint8_t> pixels;  // B, G, R, A rows without gaps
};

[[noreturn]] void referenceError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void referenceWarning(png_structp, png_const_charp) {}

struct ReferenceRead {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReferencePng picture;
  std::vector<png_bytep> rows;
  ~ReferenceRead() {
    png_destroy_read_struct(&png, &info, nullptr);
    if (file) std::fclose(file);
  }
};

// libpng jumps back into these two on an error; they own nothing.
bool readReferenceHeader(ReferenceRead& read) {
  png_structp png = read.png;
  png_infop info = read.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, read.file);
  png_read_info(png, info);
  ReferencePng& picture = read.picture;
  picture.width = static_cast<int32_t>(png_get_image_width(png, info));
  picture.height = static_cast<int32_t>(png_get_image_height(png, info));
  picture.colourType = png_get_color_type(png, info);
  picture.bitDepth = png_get_bit_depth(png, info);
  const int type = picture.colourType;
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && picture.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (picture.bitDepth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (type != PNG_COLOR_TYPE_GRAY_ALPHA && type != PNG_COLOR_TYPE_RGB_ALPHA) {
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  }
  double fileGamma = 0;
  picture.hasGamma = png_get_gAMA(png, info, &fileGamma) != 0;
  if (picture.hasGamma) png_set_gamma(png, 2.2, fileGamma);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == static_cast<size_t>(picture.width) * 4;
}

bool readReferenceRows(ReferenceRead& read) {
  if (setjmp(png_jmpbuf(read.png))) return false;
  png_read_image(read.png, read.rows.data());
  return true;
}

std::optional<ReferencePng> referencePng(const fs::path& path) {
  ReferenceRead read;
  read.file = std::fopen(path.c_str(), "rb");
  if (!read.file) return std::nullopt;
  read.png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, referenceError, referenceWarning);
  read.info = png_create_info_struct(read.png);
  if (!readReferenceHeader(read)) return std::nullopt;
  ReferencePng& picture = read.picture;
  picture.pixels.resize(static_cast<size_t>(picture.width) * 4 * picture.height);
  for (int32_t y = 0; y < picture.height; ++y) {
    read.rows.push_back(picture.pixels.data() + static_cast<size_t>(y) * picture.width * 4);
  }
  if (!readReferenceRows(read)) return std::nullopt;
  return std::move(read.picture);
}

// libpng's simplified reader asked for B, G, R, A.
std::vector<uint8_t> simplifiedPng(const std::vector<uint8_t>& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

// --- the PNG suites -------------------------------------------------------------

// The files of the suites that libpng itself refuses (broken chunks, checksums
// and streams; chunks announcing a gigabyte in a file of 57 bytes), and what
// the decoder says of them. bad_iCCP.png also declares a width of 8363.
struct BrokenPng {
  const char* name;
  ImageStatus status;
};
const BrokenPng brokenPngFiles[] = {
    {"testpngs/crashers/bad_iCCP.png", ImageStatus::tooLarge},
    {"testpngs/crashers/badadler.png", ImageStatus::pngFailed},
    {"testpngs/crashers/badcrc.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_IDAT.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_bKGD_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_cHRM_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_eXIf_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_gAMA_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_hIST_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_iCCP_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_iTXt_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_juNK_unsafe_to_copy.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_juNk_safe_to_copy.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_pCAL_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_pHYs_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_sCAL_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_sPLT_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_sRGB_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_sTER_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_tEXt_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_tIME_chunk.png", ImageStatus::pngFailed},
    {"testpngs/crashers/huge_zTXt_chunk.png", ImageStatus::pngFailed},
};

bool isBroken(const fs::path& path) {
  return std::any_of(std::begin(brokenPngFiles), std::end(brokenPngFiles),
                     [&](const BrokenPng& broken) { return shortName(path) == broken.name; });
}

std::vector<fs::path> goodPngFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(pngFolder)) {
    if (entry.path().extension() == ".png" && !isBroken(entry.path())) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PngDecoder, EveryGoodFileOfTheSuitesDecodesAsLibpngReadsIt) {
  const std::vector<fs::path> files = goodPngFiles();
  ASSERT_GT(files.size(), 150u);
  for (const fs::path& path : files) {
    SCOPED_TRACE(shortName(path));
    const std::optional<ReferencePng> reference = referencePng(path);
    ASSERT_TRUE(reference);
    PixelBuffer picture = sentinelPicture();
    const ImageResult result = decodePng(readFile(path), picture);
    ASSERT_EQ(result.status, ImageStatus::ok);
    EXPECT_EQ(picture.width, reference->width);
    EXPECT_EQ(picture.height, reference->height);
    EXPECT_EQ(pixelsOf(picture), reference->pixels);
    EXPECT_EQ(result.hasAlpha, reference->colourType == PNG_COLOR_TYPE_GRAY_ALPHA ||
                                   reference->colourType == PNG_COLOR_TYPE_RGB_ALPHA);
  }
}

TEST(PngDecoder, AgreesWithLibpngsSimplifiedReaderWhereItConvertsAlike) {
  int compared = 0;
  for (const fs::path& path : goodPngFiles()) {
    SCOPED_TRACE(shortName(path));
    const std::optional<ReferencePng> reference = referencePng(path);
    ASSERT_TRUE(reference);
    if (reference->bitDepth > 8 || reference->hasGamma) continue;
    const std::vector<uint8_t> file = readFile(path);
    PixelBuffer picture;
    ASSERT_EQ(decodePng(file, picture).status, ImageStatus::ok);
    EXPECT_EQ(pixelsOf(picture), simplifiedPng(file));
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

// Colour bytes become 255 * (v / 255)^(1 / (file gamma * 2.2)), v being what
// the same file gives without its gamma chunk; alpha is left alone.
TEST(PngDecoder, CorrectsPicturesWithAGammaChunkForA22Screen) {
  int compared = 0;
  for (const fs::path& path : goodPngFiles()) {
    SCOPED_TRACE(shortName(path));
    const std::vector<uint8_t> file = readFile(path);
    const std::optional<double> fileGamma = gammaChunk(file);
    const int bitDepth = file[24];  // in the header chunk, right after the signature
    if (!fileGamma || bitDepth > 8) continue;
    PixelBuffer corrected;
    PixelBuffer plain;
    ASSERT_EQ(decodePng(file, corrected).status, ImageStatus::ok);
    ASSERT_EQ(decodePng(withoutChunk(file, "gAMA"), plain).status, ImageStatus::ok);
    ASSERT_EQ(corrected.bytes.size(), plain.bytes.size());
    const double exponent = 1 / (*fileGamma * 2.2);
    for (size_t i = 0; i < corrected.stride() * corrected.height; ++i) {
      const double expected =
          i % 4 == 3 ? plain.bytes[i] : 255 * std::pow(plain.bytes[i] / 255.0, exponent);
      ASSERT_NEAR(corrected.bytes[i], expected, 1.0) << "byte " << i;
    }
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

// pngsuite/ibasn0g08.png is basn0g08.png interlaced (pngsuite/interlaced/
// holds more such twins of pngsuite/ files); the twins carry no gamma chunk.
TEST(PngDecoder, InterlacedFilesGiveTheirTwinsPixels) {
  const fs::path suite = pngFolder / "pngsuite";
  int compared = 0;
  for (const fs::path& path : goodPngFiles()) {
    const std::string name = path.filename().string();
    if (shortName(path).rfind("pngsuite/", 0) != 0 || name[0] != 'i') continue;
    SCOPED_TRACE(shortName(path));
    PixelBuffer interlaced;
    PixelBuffer plain;
    ASSERT_EQ(decodePng(readFile(path), interlaced).status, ImageStatus::ok);
    ASSERT_EQ(decodePng(withoutChunk(readFile(suite / name.substr(1)), "gAMA"), plain).status,
              ImageStatus::ok);
    EXPECT_EQ(interlaced.width, plain.width);
    EXPECT_EQ(interlaced.height, plain.height);
    EXPECT_EQ(interlaced.bytes, plain.bytes);
    ++compared;
  }
  EXPECT_EQ(compared, 30);
}

TEST(PngDecoder, BrokenFilesFailAndLeaveThePictureAlone) {
  for (const BrokenPng& broken : brokenPngFiles) {
    SCOPED_TRACE(broken.name);
    PixelBuffer picture = sentinelPicture();
    EXPECT_EQ(decodePng(readFile(pngFolder / broken.name), picture).status, broken.status);
    expectUntouched(picture);
  }
}

TEST(PngDecoder, CutFilesFailAndLeaveThePictureAlone) {
  const std::vector<uint8_t> file = encodePng(rgbGradient(16, 16));
  const size_t idatEnd = file.size() - 12;  // before the end chunk
  for (size_t length : {size_t{0}, size_t{7}, size_t{8 + 25}, idatEnd / 2, idatEnd - 5}) {
    SCOPED_TRACE(length);
    PixelBuffer picture = sentinelPicture();
    const std::vector<uint8_t> cut(file.begin(), file.begin() + length);
    EXPECT_EQ(decodePng(cut, picture).status, ImageStatus::pngFailed);
    expectUntouched(picture);
  }
}

// The header alone: a decoder that went on to the pixels would find none and
// fail as broken, not as too large.
TEST(PngDecoder, RefusesPicturesOver8192PixelsASideBeforeReadingPixels) {
  struct Case {
    uint32_t width, height;
    ImageStatus status;
  };
  for (const Case& c :
       {Case{8193, 10, ImageStatus::tooLarge}, Case{10, 8193, ImageStatus::tooLarge},
        Case{0x7fffffff, 1, ImageStatus::tooLarge}, Case{8192, 8192, ImageStatus::pngFailed}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    PixelBuffer picture = sentinelPicture();
    EXPECT_EQ(decodePng(pngHeaderOnly(c.width, c.height), picture).status, c.status);
    expectUntouched(picture);
  }
}

TEST(PngDecoder, PalettedTransparencyGivesAlphaButNoAlphaFlag) {
  PngPicture source;
  source.width = 4;
  source.height = 1;
  source.colourType = PNG_COLOR_TYPE_PALETTE;
  source.samples = {0, 1, 2, 3};
  source.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  source.paletteAlpha = {0, 128};  // entries past the chunk stay opaque
  PixelBuffer picture;
  const ImageResult result = decodePng(encodePng(source), picture);
  ASSERT_EQ(result.status, ImageStatus::ok);
  EXPECT_FALSE(result.hasAlpha);
  EXPECT_EQ(picture.pixel(0, 0), 0x00ff0000u);
  EXPECT_EQ(picture.pixel(1, 0), 0x8000ff00u);
  EXPECT_EQ(picture.pixel(2, 0), 0xff0000ffu);
  EXPECT_EQ(picture.pixel(3, 0), 0xff0a141eu);
}

// --- JPEG ----------------------------------------------------------------------

std::vector<uint8_t> encodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                const std::vector<uint8_t>& samples, bool progressive = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  info.comp_info[0].h_samp_factor = 1;  // full-size colour, so only quantisation moves it
  info.comp_info[0].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(samples.data() + info.next_scanline * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// Smooth samples, which JPEG keeps close at high quality.
std::vector<uint8_t> smoothSamples(int width, int height, int components) {
  std::vector<uint8_t> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto across = static_cast<uint8_t>(x * 255 / (width - 1));
      const auto down = static_cast<uint8_t>(y * 255 / (height - 1));
      if (components == 1) {
        samples.push_back(static_cast<uint8_t>((across + down) / 2));
      } else {
        samples.insert(samples.end(), {across, down, 128});
      }
    }
  }
  return samples;
}

TEST(JpegDecoder, DecodesColourAndGreyToOpaqueBgr) {
  struct Case {
    const char* name;
    int width, height, components;
    bool progressive;
  };
  for (const Case& c : {Case{"colour", 37, 21, 3, false}, Case{"progressive", 16, 16, 3, true},
                        Case{"grey", 13, 7, 1, false}}) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> samples = smoothSamples(c.width, c.height, c.components);
    const std::vector<uint8_t> file =
        encodeJpeg(c.width, c.height, c.components, c.components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                   samples, c.progressive);
    PixelBuffer picture = sentinelPicture();
    const ImageResult result = decodeJpeg(file, picture);
    ASSERT_EQ(result.status, ImageStatus::ok);
    EXPECT_FALSE(result.hasAlpha);
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint8_t* pixel = picture.row(y) + x * 4;
        const uint8_t* sample = &samples[(y * c.width + x) * c.components];
        const uint8_t red = sample[0];
        const uint8_t green = c.components == 3 ? sample[1] : sample[0];
        const uint8_t blue = c.components == 3 ? sample[2] : sample[0];
        ASSERT_NEAR(pixel[0], blue, 4) << x << ", " << y;
        ASSERT_NEAR(pixel[1], green, 4) << x << ", " << y;
        ASSERT_NEAR(pixel[2], red, 4) << x << ", " << y;
        ASSERT_EQ(pixel[3], 255) << x << ", " << y;
        if (c.components == 1) {
          ASSERT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]);
        }
      }
    }
  }
}

TEST(JpegDecoder, RefusesPicturesOver8192PixelsASide) {
  for (const auto& [width, height] : {std::pair{8193, 1}, std::pair{1, 8193}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const std::vector<uint8_t> file =
        encodeJpeg(width, height, 1, JCS_GRAYSCALE, std::vector<uint8_t>(8193, 90));
    PixelBuffer picture = sentinelPicture();
    EXPECT_EQ(decodeJpeg(file, picture).status, ImageStatus::tooLarge);
    expectUntouched(picture);
  }
}

TEST(JpegDecoder, FailsOnWhatIsNoUsableJpegAndLeavesThePictureAlone) {
  const std::vector<uint8_t> good = encodeJpeg(16, 16, 3, JCS_RGB, smoothSamples(16, 16, 3));
  const uint8_t startOfScan[] = {0xff, 0xda};
  const auto scan =
      std::search(good.begin(), good.end(), std::begin(startOfScan), std::end(startOfScan));
  ASSERT_NE(scan, good.end());
  std::vector<uint8_t> garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"garbage", garbage},
      {"a PNG", encodePng(rgbGradient(4, 4))},
      {"cut before the scan", {good.begin(), scan}},
      {"CMYK", encodeJpeg(8, 8, 4, JCS_CMYK, std::vector<uint8_t>(8 * 8 * 4, 50))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer picture = sentinelPicture();
    EXPECT_EQ(decodeJpeg(c.file, picture).status, ImageStatus::jpegFailed);
    expectUntouched(picture);
  }
}

// libjpeg only warns when the data ends inside the scan and fills the rest; a
// warning does not fail the decode.
TEST(JpegDecoder, AScanCutShortStillGivesTheWholePicture) {
  const std::vector<uint8_t> file = encodeJpeg(32, 32, 3, JCS_RGB, smoothSamples(32, 32, 3));
  PixelBuffer picture;
  const ImageResult result =
      decodeJpeg(std::span(file).first(file.size() - file.size() / 4), picture);
  EXPECT_EQ(result.status, ImageStatus::ok);
  EXPECT_EQ(picture.width, 32);
  EXPECT_EQ(picture.height, 32);
}

// --- Photoshop -----------------------------------------------------------------

TEST(Photoshop, HeaderIsReadAndEveryFileIsRefused) {
  const std::vector<uint8_t> header = {'8', 'B', 'P', 'S', 0, 1, 0,  0, 0, 0, 0,
                                       0,   0,   3,   0,   0, 1, 44, 0, 0, 1, 144};
  const std::optional<PhotoshopHeader> read = readPhotoshopHeader(header);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, 1);
  EXPECT_EQ(read->channels, 3);
  EXPECT_EQ(read->height, 300u);
  EXPECT_EQ(read->width, 400u);

  std::vector<uint8_t> wrongSignature = header;
  wrongSignature[0] = '9';
  const std::vector<uint8_t> cut(header.begin(), header.end() - 1);
  EXPECT_FALSE(readPhotoshopHeader(wrongSignature));
  EXPECT_FALSE(readPhotoshopHeader(cut));

  for (const std::vector<uint8_t>& file : {header, wrongSignature, cut}) {
    PixelBuffer picture = sentinelPicture();
    EXPECT_EQ(decodePhotoshop(file, picture).status, ImageStatus::photoshop);
    expectUntouched(picture);
  }
}

}  // namespace
}  // namespace quillo
