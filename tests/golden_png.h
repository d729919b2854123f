// Golden images of the display suites: a rectangle of a surface encoded as
// PNG (display/surface_png.h) and compared byte for byte with a file in
// tests/data. A mismatch saves the actual image in the test's working
// directory (the build tree); KIRUTA_UPDATE_GOLDEN set writes the golden.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/raster.h"
#include "display/surface_png.h"
#include "test_support.h"

namespace golden {

inline void ExpectGoldenPng(const Surface& s, const RasterRect& r, const std::string& relative) {
  Surface part;
  ASSERT_EQ(AllocateSurface(part, r.right - r.left, r.bottom - r.top, 0), 1);
  CopyRect(part, 0, 0, part.width, part.height, s, r.left, r.top);
  std::vector<uint8_t> png;
  ASSERT_EQ(EncodeSurfacePng(part, &png), 1);
  const std::string actual(png.begin(), png.end());
  const std::string path = TestDataPath(relative);
  if (std::getenv("KIRUTA_UPDATE_GOLDEN")) {
    WriteFileBytes(path, actual);
    return;
  }
  if (ReadFileBytes(path) == actual) return;
  const size_t slash = relative.find_last_of('/');
  std::string base = relative.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.size() > 4) base.resize(base.size() - 4);
  WriteFileBytes(base + ".actual.png", actual);
  ADD_FAILURE() << "golden image " << relative << " differs; actual saved as " << base << ".actual.png";
}

}  // namespace golden
