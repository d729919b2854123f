// compare_window_picture [--offset DY] SCREENSHOT.PNG REFERENCE.PNG LEFT TOP RIGHT BOTTOM [DIFF.PNG]
// compare_window_picture --top SCREENSHOT.PNG
// Compares a rectangle of a screenshot of the main window, pixel for pixel,
// with the same rectangle of a reference picture (render_window_picture's
// back buffer of the same view). The rectangle is in the coordinates of the
// drawing widget, which starts DY rows down in the screenshot (below the
// menu bar). Prints the number of differing pixels and their bounding box;
// writes the differing pixels in red over a grey copy of the screenshot to
// DIFF.PNG when given. Exits 0 when no pixel differs by more than 2 in any
// channel, 1 when some do, 2 on bad input.
// With --top: prints the first row of the drawing widget: the status
// panel's light top edge, above the run of its face colour down the left
// column to the row above its bottom edge.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/png_rgb.h"

int main(int argc, char** argv) {
  const char* self = argv[0];
  if (argc == 3 && std::string(argv[1]) == "--top") {
    RgbImage shot;
    if (!ReadRgbPng(argv[2], &shot) || shot.width < 3 || shot.height < 1) {
      std::fprintf(stderr, "%s: cannot read %s\n", self, argv[2]);
      return 2;
    }
    auto at = [&](int y) { return &shot.rgb[(static_cast<size_t>(y) * shot.width + 2) * 3]; };
    // The panel is one raised cell down the left: its face runs up from the
    // row above its bottom edge to the row below its light top edge.
    if (shot.height < 3) {
      std::fprintf(stderr, "%s: %s is too small\n", self, argv[2]);
      return 2;
    }
    const uint8_t* panel = at(shot.height - 2);
    int top = shot.height - 2;
    while (top > 0 && std::equal(panel, panel + 3, at(top - 1))) --top;
    const uint8_t* edge = top > 0 ? at(top - 1) : nullptr;
    if (edge && edge[0] == 255 && edge[1] == 255 && edge[2] == 255) --top;
    std::printf("%d\n", top);
    return 0;
  }
  int dy = 0;
  if (argc > 2 && std::string(argv[1]) == "--offset") {
    dy = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: %s [--offset DY] SCREENSHOT.PNG REFERENCE.PNG LEFT TOP RIGHT BOTTOM [DIFF.PNG]\n", self);
    return 2;
  }
  RgbImage shot, ref;
  if (!ReadRgbPng(argv[1], &shot) || !ReadRgbPng(argv[2], &ref)) {
    std::fprintf(stderr, "%s: cannot read %s or %s\n", self, argv[1], argv[2]);
    return 2;
  }
  const int left = std::max(0, std::atoi(argv[3])), top = std::max(0, std::atoi(argv[4]));
  const int right = std::min({std::atoi(argv[5]), shot.width, ref.width});
  const int bottom = std::min({std::atoi(argv[6]), shot.height - dy, ref.height});
  if (dy < 0 || right <= left || bottom <= top) {
    std::fprintf(stderr, "%s: empty area (screenshot %dx%d from row %d, reference %dx%d)\n", self, shot.width,
                 shot.height, dy, ref.width, ref.height);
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
      const uint8_t* a = &shot.rgb[(static_cast<size_t>(y + dy) * shot.width + x) * 3];
      const uint8_t* b = &ref.rgb[(static_cast<size_t>(y) * ref.width + x) * 3];
      bool same = true;
      for (int k = 0; k < 3; ++k) same = same && std::abs(a[k] - b[k]) <= 2;
      if (same) continue;
      ++differing;
      bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
      uint8_t* d = &diff.rgb[(static_cast<size_t>(y + dy) * diff.width + x) * 3];
      d[0] = 255, d[1] = 0, d[2] = 0;
    }
  const long total = static_cast<long>(right - left) * (bottom - top);
  if (differing)
    std::printf("%ld of %ld pixels differ, within x %d..%d, y %d..%d of the drawing widget\n", differing, total, bx0,
                bx1, by0, by1);
  else
    std::printf("all %ld pixels agree\n", total);
  if (argc == 8 && !WriteRgbPng(argv[7], diff)) std::fprintf(stderr, "%s: cannot write %s\n", self, argv[7]);
  return differing ? 1 : 0;
}
