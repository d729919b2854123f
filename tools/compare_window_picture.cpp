// compare_window_picture SCREENSHOT.PNG REFERENCE.PNG LEFT TOP RIGHT BOTTOM [DIFF.PNG]
// Compares a rectangle of a screenshot of the main window, pixel for pixel,
// with the same rectangle of a reference picture (render_window_picture's
// back buffer of the same view). Prints the number of differing pixels and
// their bounding box; writes the differing pixels in red over a grey copy of
// the screenshot to DIFF.PNG when given. Exits 0 when no pixel differs by
// more than 2 in any channel, 1 when some do, 2 on bad input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/png_rgb.h"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: %s SCREENSHOT.PNG REFERENCE.PNG LEFT TOP RIGHT BOTTOM [DIFF.PNG]\n", argv[0]);
    return 2;
  }
  RgbImage shot, ref;
  if (!ReadRgbPng(argv[1], &shot) || !ReadRgbPng(argv[2], &ref)) {
    std::fprintf(stderr, "%s: cannot read %s or %s\n", argv[0], argv[1], argv[2]);
    return 2;
  }
  const int left = std::max(0, std::atoi(argv[3])), top = std::max(0, std::atoi(argv[4]));
  const int right = std::min({std::atoi(argv[5]), shot.width, ref.width});
  const int bottom = std::min({std::atoi(argv[6]), shot.height, ref.height});
  if (right <= left || bottom <= top) {
    std::fprintf(stderr, "%s: empty area (screenshot %dx%d, reference %dx%d)\n", argv[0], shot.width, shot.height,
                 ref.width, ref.height);
    return 2;
  }
  RgbImage diff = shot;
  for (size_t k = 0; k < diff.rgb.size(); k += 3) {
    const uint8_t g = static_cast<uint8_t>((diff.rgb[k] + diff.rgb[k + 1] + diff.rgb[k + 2]) / 6 + 100);
    diff.rgb[k] = diff.rgb[k + 1] = diff.rgb[k + 2] = g;
  }
  long differing = 0;
  int bx0 = right, by0 = bottom, bx1 = left - 1, by1 = top - 1;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint8_t* a = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
      const uint8_t* b = &ref.rgb[(static_cast<size_t>(y) * ref.width + x) * 3];
      bool same = true;
      for (int k = 0; k < 3; ++k) same = same && std::abs(a[k] - b[k]) <= 2;
      if (same) continue;
      ++differing;
      bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
      uint8_t* d = &diff.rgb[(static_cast<size_t>(y) * diff.width + x) * 3];
      d[0] = 255, d[1] = 0, d[2] = 0;
    }
  const long total = static_cast<long>(right - left) * (bottom - top);
  if (differing)
    std::printf("%ld of %ld pixels differ, within x %d..%d, y %d..%d\n", differing, total, bx0, bx1, by0, by1);
  else
    std::printf("all %ld pixels agree\n", total);
  if (argc == 8 && !WriteRgbPng(argv[7], diff)) std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[7]);
  return differing ? 1 : 0;
}
