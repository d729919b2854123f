// Golden images of the display suites: a rectangle of a surface encoded as
// PNG (display/surface_png.h) and compared byte for byte with a file in
// tests/data. A mismatch saves the actual image in the test's working
// directory (the build tree). A missing golden fails; with
// KIRUTA_UPDATE_GOLDEN set it is written instead and the test reports itself
// skipped (so that CI, which fails on skips, never passes on a fresh golden).
// An existing golden is never rewritten: delete it to make a new one.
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
  const std::string golden = ReadFileBytes(path);
  if (golden == actual) return;
  const size_t slash = relative.find_last_of('/');
  std::string base = relative.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.size() > 4) base.resize(base.size() - 4);
  WriteFileBytes(base + ".actual.png", actual);
  if (golden.empty()) {
    if (std::getenv("KIRUTA_UPDATE_GOLDEN")) {
      WriteFileBytes(path, actual);
      GTEST_SKIP() << "golden image " << relative << " was missing and has been written; look at it before committing";
    }
    ADD_FAILURE() << "golden image " << relative << " is missing; the actual image is saved as " << base
                  << ".actual.png (KIRUTA_UPDATE_GOLDEN=1 writes missing goldens)";
    return;
  }
  ADD_FAILURE() << "golden image " << relative << " differs; actual saved as " << base << ".actual.png";
}

}  // namespace golden
