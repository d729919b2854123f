// check_window_picture PNG LEFT TOP RIGHT BOTTOM
// Judges a screenshot of the main window: within the given rectangle of the
// drawing area, the share of pixels that are shades of the work colour or
// of pen 2 (the colours of the settings file in the current directory), and
// how many different levels of them there are. Prints both; exits 0 when at
// least 20 % of the area are such shades in 5 or more levels, else 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "app/settings.h"
#include "common/types_settings.h"
#include "tools/png_rgb.h"

namespace {

// A shade of `colour` (Windows value r + 256 g + 65536 b): the pixel is the
// colour scaled by one factor, within a small tolerance for rounding.
bool IsShadeOf(const uint8_t* p, uint32_t colour) {
  const double c[3] = {static_cast<double>(colour & 0xFF), static_cast<double>((colour >> 8) & 0xFF),
                       static_cast<double>((colour >> 16) & 0xFF)};
  double num = 0, den = 0;
  for (int k = 0; k < 3; ++k) {
    num += p[k] * c[k];
    den += c[k] * c[k];
  }
  if (den <= 0) return false;
  const double s = num / den;
  if (s < 0.05 || s > 1.5) return false;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(p[k] - std::min(255.0, s * c[k])) > 12.0) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s PNG LEFT TOP RIGHT BOTTOM\n", argv[0]);
    return 2;
  }
  RgbImage image;
  if (!ReadRgbPng(argv[1], &image)) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 2;
  }
  int left = std::atoi(argv[2]), top = std::atoi(argv[3]), right = std::atoi(argv[4]), bottom = std::atoi(argv[5]);
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > image.width) right = image.width;
  if (bottom > image.height) bottom = image.height;
  if (right <= left || bottom <= top) {
    std::fprintf(stderr, "%s: empty area\n", argv[0]);
    return 2;
  }
  ReadSettings();
  const uint32_t work = settings.colours.pen_colours[0];
  const uint32_t pen2 = settings.colours.pen_colours[2];
  long total = 0, shaded = 0;
  std::set<uint32_t> levels;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      ++total;
      if (IsShadeOf(p, work) || IsShadeOf(p, pen2)) {
        ++shaded;
        levels.insert(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
      }
    }
  const double share = static_cast<double>(shaded) / static_cast<double>(total);
  std::printf("shaded %.1f %% of %ld pixels, %zu levels\n", 100.0 * share, total, levels.size());
  return share >= 0.20 && levels.size() >= 5 ? 0 : 1;
}
