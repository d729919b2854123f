// Golden images of the rasteriser: each scene is drawn, encoded as PNG and
// compared with tests/data/raster/<name>.png. A mismatch saves the actual
// image as <name>.actual.png in the test's working directory (the build
// tree). KIRUTA_UPDATE_GOLDEN=1 writes missing goldens instead of failing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "display/raster.h"
#include "display/surface_png.h"
#include "platform/backend.h"
#include "test_support.h"

namespace {

constexpr uint32_t kBack = 0x202830, kWhite = 0xFFFFFF, kYellow = 0xF0D020, kCyan = 0x30C0E0, kRed = 0xE03020,
                   kGreen = 0x40C040;

void CheckGolden(const std::string& name, const Surface& s) {
  std::vector<uint8_t> png;
  ASSERT_EQ(1, EncodeSurfacePng(s, &png));
  const std::string golden_path = TestDataPath("raster/" + name + ".png");
  const std::string golden = ReadFileBytes(golden_path);
  if (golden.empty() && std::getenv("KIRUTA_UPDATE_GOLDEN")) {
    WriteFileBytes(golden_path, std::string(png.begin(), png.end()));
    GTEST_SKIP() << "wrote " << golden_path;
  }
  if (std::string(png.begin(), png.end()) == golden) return;
  // Another zlib may pack the same pixels differently: then the pixels count.
  Surface want;
  const std::vector<uint8_t> golden_bytes(golden.begin(), golden.end());
  bool same_pixels = DecodeSurfacePng(golden_bytes, &want) && want.width == s.width && want.height == s.height;
  for (int32_t y = 0; same_pixels && y < s.height; ++y)
    for (int32_t x = 0; same_pixels && x < s.width; ++x) same_pixels = GetSurfacePixel(want, x, y) == GetSurfacePixel(s, x, y);
  if (same_pixels) return;
  WriteSurfacePng(s, name + ".actual.png");
  ADD_FAILURE() << name << " differs from " << golden_path << "; actual image saved as " << name << ".actual.png";
}

TEST(RasterGolden, FivePointStar) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 64, 64, kBack));
  // The pentagram through every second vertex: even-odd leaves the middle open.
  std::vector<RasterPoint> star;
  for (int k = 0; k < 5; ++k) {
    const double a = -M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back({static_cast<int32_t>(std::lround(32 + 29 * std::cos(a))),
                    static_cast<int32_t>(std::lround(33 + 29 * std::sin(a)))});
  }
  FillPolygon(s, star, kYellow);
  CheckGolden("star", s);
}

TEST(RasterGolden, WallPolygon) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 96, 48, kBack));
  // A side wall: the near row's nodes along a cut profile, then the two floor corners.
  std::vector<RasterPoint> wall;
  for (int i = 0; i <= 40; ++i) {
    const double x = 4 + i * 2.2;
    const double y = 14 + 0.12 * i + (i > 12 && i < 24 ? 9 - std::abs(i - 18) : 0) + (i % 3 == 0 ? 1 : 0);
    wall.push_back({static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))});
  }
  wall.push_back({92, 43});
  wall.push_back({4, 38});
  FillPolygon(s, wall, 0x8C6E50);
  CheckGolden("wall", s);
}

TEST(RasterGolden, StyledPolylines) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 96, 80, kBack));
  const int32_t styles[] = {PEN_SOLID, PEN_DASH, PEN_DOT, PEN_DASHDOT};
  for (int k = 0; k < 4; ++k) {
    const int32_t y = 6 + k * 9;
    const std::vector<RasterPoint> zigzag = {{4, y}, {20, y + 5}, {36, y}, {52, y + 5}, {68, y}, {92, y + 3}};
    // Upper half: gaps left alone; lower half: gaps in the background colour.
    DrawPolyline(s, {kWhite, styles[k], 1}, zigzag);
    std::vector<RasterPoint> lower = zigzag;
    for (auto& p : lower) p.y += 38;
    DrawPolyline(s, {kCyan, styles[k], 1}, lower, {1, kRed});
  }
  // Width 2, steep and shallow, dotted over the others.
  DrawLine(s, {kGreen, PEN_SOLID, 2}, {80, 2}, {88, 40});
  DrawLine(s, {kYellow, PEN_DOT, 2}, {2, 76}, {94, 70});
  CheckGolden("polylines", s);
}

TEST(RasterGolden, CirclesAndArcs) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 96, 64, kBack));
  DrawCircle(s, {kWhite, PEN_SOLID, 1}, 20, 20, 16);
  DrawCircle(s, {kCyan, PEN_DOT, 1}, 20, 20, 9);
  DrawCircle(s, {kYellow, PEN_SOLID, 2}, 60, 22, 3);
  // Quarter arcs counter-clockwise: from the top point to the left point
  // (upper left quarter) and from the left to the bottom (lower left).
  DrawArc(s, {kGreen, PEN_SOLID, 1}, {50, 30, 90, 62}, {70, 30}, {50, 46});
  DrawArc(s, {kRed, PEN_SOLID, 1}, {54, 34, 86, 58}, {54, 46}, {70, 58});
  // An ellipse in a wide box and a nearly full arc with the dash-dot pen.
  DrawArc(s, {kWhite, PEN_DASHDOT, 1}, {4, 42, 44, 62}, {44, 52}, {44, 53});
  CheckGolden("circles", s);
}

TEST(RasterGolden, StatusCells) {
  ui_font_height = 13;
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 140, 66, 0x808080));
  DrawStatusCell(s, {2, 2, 46, 20}, "\t+", STATUS_CELL_RAISED);
  DrawStatusCell(s, {48, 2, 138, 20}, "X\t\t-123.4", STATUS_CELL_SUNKEN);
  DrawStatusCell(s, {2, 24, 138, 42}, "計測\tデータ", STATUS_CELL_NO_BORDER);
  DrawStatusCell(s, {2, 46, 138, 64}, "L\tCC\tRRR", STATUS_CELL_RAISED);
  ui_font_height = 0;
  CheckGolden("status_cells", s);
}

TEST(RasterGolden, FarVerticesClipped) {
  // A wrapped surface inside guard words, with a clip rectangle inside it.
  constexpr int W = 64, H = 48, kPad = 5, kGuard = 32;
  std::vector<uint32_t> memory(static_cast<size_t>(W + kPad) * H + 2 * kGuard, 0xA5A5A5A5u);
  Surface s;
  ASSERT_EQ(1, WrapSurface(s, memory.data() + kGuard, W, H, W + kPad));
  FillRect(s, {0, 0, W, H}, kBack);
  SetSurfaceClip(s, {4, 4, W - 4, H - 4});
  constexpr int32_t F = 1 << 24;
  const std::vector<RasterPoint> wedge = {{-F, -F}, {30, 20}, {-F, F}};
  const std::vector<RasterPoint> band = {{-F, 30}, {F, 26}, {F, 34}, {-F, 38}};
  const std::vector<RasterPoint> spike = {{40, -F}, {44, -F}, {50, F}, {46, F}};
  FillPolygon(s, wedge, kYellow);
  FillPolygon(s, band, kCyan);
  FillPolygon(s, spike, kRed);
  DrawLine(s, {kWhite, PEN_SOLID, 1}, {-F, -F + 10}, {F, F + 10});
  DrawLine(s, {kGreen, PEN_DOT, 2}, {F + 56, -F}, {-F + 56, F});
  DrawCircle(s, {kWhite, PEN_SOLID, 1}, 32, 24, F);         // all of it outside
  DrawCircle(s, {kRed, PEN_DASH, 1}, 32, 10 + F, F);        // its top crosses the picture
  for (int k = 0; k < kGuard; ++k) {
    ASSERT_EQ(0xA5A5A5A5u, memory[k]);
    ASSERT_EQ(0xA5A5A5A5u, memory[memory.size() - 1 - k]);
  }
  for (int y = 0; y < H; ++y)
    for (int x = W; x < W + kPad; ++x) ASSERT_EQ(0xA5A5A5A5u, memory[kGuard + static_cast<size_t>(y) * (W + kPad) + x]);
  CheckGolden("far_vertices", s);
}

}  // namespace
