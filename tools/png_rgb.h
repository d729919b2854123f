// Whole PNG files as 8-bit RGB pixels, for the picture-checking tools.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

// Reading and writing both go through libpng's simplified API and return nonzero on success, 0 on
// failure.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top down
};

inline int ReadRgbPng(const char* path, RgbImage* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return 0;
  png.format = PNG_FORMAT_RGB;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  // Needs the format set above, since the size follows from it: 4 x 2 pixels give 4 * 3 * 2 = 24
  // bytes.
  image->rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return 0;
  }
  return 1;
}

inline int WriteRgbPng(const char* path, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // Row stride 0 means rows without padding, so rgb must hold width * height * 3 bytes.
  return png_image_write_to_file(&png, path, 0, image.rgb.data(), 0, nullptr);
}
