// Golden images for the display suites: a surface written as an 8-bit RGB
// PNG (no interlace, fixed compression, no time stamp, so the bytes depend on
// the pixels alone) and compared byte for byte with a file in tests/data.
// A mismatch saves the actual image beside the test's working directory.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/raster.h"
#include "test_support.h"

namespace golden {

inline void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

inline void FlushPng(png_structp) {}

// The rectangle [left, right) x [top, bottom) of a surface as PNG bytes.
inline std::string EncodeSurfacePng(const Surface& s, const RasterRect& r) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, AppendPngBytes, FlushPng);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(w) * 3);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t p = s.pixels[static_cast<size_t>(y) * s.stride + x];
      png_byte* q = &row[static_cast<size_t>(x - r.left) * 3];
      q[0] = static_cast<png_byte>(p >> 16);
      q[1] = static_cast<png_byte>(p >> 8);
      q[2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Compares with tests/data/<relative>; on a mismatch the actual bytes go to
// "<basename>.actual.png" in the current directory. With the environment
// variable KIRUTA_UPDATE_GOLDEN set, the golden file is written instead.
inline void ExpectGoldenPng(const Surface& s, const RasterRect& r, const std::string& relative) {
  const std::string actual = EncodeSurfacePng(s, r);
  ASSERT_FALSE(actual.empty());
  const std::string path = TestDataPath(relative);
  if (std::getenv("KIRUTA_UPDATE_GOLDEN")) {
    WriteFileBytes(path, actual);
    return;
  }
  const std::string expected = ReadFileBytes(path);
  if (expected != actual) {
    const size_t slash = relative.find_last_of('/');
    std::string base = relative.substr(slash == std::string::npos ? 0 : slash + 1);
    if (base.size() > 4) base.resize(base.size() - 4);
    WriteFileBytes(base + ".actual.png", actual);
    ADD_FAILURE() << "golden image " << relative << " differs; actual saved as " << base << ".actual.png";
  }
}

}  // namespace golden
