// Coverage rules of the polygon fill (tiling without gaps or double cover,
// clipping, degenerate polygons) and the exact pixels of lines and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "display/raster.h"
#include "platform/backend.h"

namespace {

// A projected, jittered lattice: node (i, j) near (ox + i·cell, oy + j·cell).
std::vector<RasterPoint> Lattice(int nx, int ny, double cell, double ox, double oy, double jitter, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-jitter, jitter);
  std::vector<RasterPoint> p(static_cast<size_t>(nx) * ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double x = ox + i * cell + d(rng), y = oy + j * cell * 0.8 + i * cell * 0.2 + d(rng);
      p[static_cast<size_t>(j) * nx + i] = {static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))};
    }
  return p;
}

// Counts how often each pixel is covered by drawing every triangle of the
// lattice (split along one diagonal) with an additive trick: each polygon is
// filled with a marker into a scratch surface and accumulated.
std::vector<int> CoverCounts(Surface& s, const std::vector<RasterPoint>& p, int nx, int ny, int diagonal) {
  std::vector<int> counts(static_cast<size_t>(s.width) * s.height, 0);
  auto add = [&](std::initializer_list<RasterPoint> tri) {
    std::fill(s.storage.begin(), s.storage.end(), 0u);
    FillPolygon(s, std::span<const RasterPoint>(tri.begin(), tri.size()), 1u);
    for (size_t k = 0; k < counts.size(); ++k) counts[k] += static_cast<int>(s.storage[k]);
  };
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const RasterPoint a = p[j * nx + i], b = p[j * nx + i + 1], c = p[(j + 1) * nx + i], d = p[(j + 1) * nx + i + 1];
      if (diagonal == 0) {
        add({a, b, c});
        add({b, d, c});
      } else {
        add({a, b, d});
        add({a, d, c});
      }
    }
  return counts;
}

// Pixels whose centre is inside the hull of the lattice: fill the outline.
std::vector<int> HullCover(Surface& s, const std::vector<RasterPoint>& p, int nx, int ny) {
  std::vector<RasterPoint> outline;
  for (int i = 0; i < nx; ++i) outline.push_back(p[i]);
  for (int j = 1; j < ny; ++j) outline.push_back(p[j * nx + nx - 1]);
  for (int i = nx - 2; i >= 0; --i) outline.push_back(p[(ny - 1) * nx + i]);
  for (int j = ny - 2; j >= 1; --j) outline.push_back(p[j * nx]);
  std::fill(s.storage.begin(), s.storage.end(), 0u);
  FillPolygon(s, outline, 1u);
  return std::vector<int>(s.storage.begin(), s.storage.end());
}

struct LatticeCase {
  const char* name;
  int diagonal;
  RasterRect clip;  // empty: no clip
};
// Listings and failures name the case, not its bytes.
void PrintTo(const LatticeCase& c, std::ostream* os) { *os << c.name; }

class LatticeTiling : public ::testing::TestWithParam<LatticeCase> {};

TEST_P(LatticeTiling, CoversEachPixelOfTheHullOnce) {
  const LatticeCase& c = GetParam();
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 64, 56));
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const int nx = 16, ny = 14;
    const auto p = Lattice(nx, ny, 2.7 + seed * 0.4, 3.3, 1.7, 0.45, seed);
    if (c.clip.right > c.clip.left) SetSurfaceClip(s, c.clip);
    const auto counts = CoverCounts(s, p, nx, ny, c.diagonal);
    ResetSurfaceClip(s);
    const auto hull = HullCover(s, p, nx, ny);
    int covered = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const size_t k = static_cast<size_t>(y) * s.width + x;
        const bool inside_clip = c.clip.right <= c.clip.left || (x >= c.clip.left && x < c.clip.right &&
                                                                 y >= c.clip.top && y < c.clip.bottom);
        const int want = inside_clip ? hull[k] : 0;
        ASSERT_EQ(want, counts[k]) << c.name << " seed " << seed << " at " << x << "," << y;
        covered += counts[k];
      }
    EXPECT_GT(covered, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Raster, LatticeTiling,
                         ::testing::Values(LatticeCase{"DiagonalAD", 0, {}}, LatticeCase{"DiagonalBC", 1, {}},
                                           LatticeCase{"ClippedAD", 0, {9, 7, 41, 33}},
                                           LatticeCase{"ClippedBC", 1, {13, 4, 50, 29}}),
                         [](const auto& info) { return std::string(info.param.name); });

int CountColour(const Surface& s, uint32_t colour) {
  int n = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) n += GetSurfacePixel(s, x, y) == colour;
  return n;
}

// The coverage rule pixel by pixel, as plainly as it can be said: the centre
// (x + 1/2, y + 1/2) is inside when an odd number of edges crossing its row
// do so at or left of it (at: the edge is a left edge for that pixel).
bool CentreInside(const std::vector<RasterPoint>& poly, int32_t x, int32_t y) {
  int crossings = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    RasterPoint a = poly[i], b = poly[(i + 1) % poly.size()];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    if (!(a.y <= y && y < b.y)) continue;
    // crossing X = a.x + (y + 1/2 - a.y)·dx/dy; X <= x + 1/2, times 2dy > 0:
    const int64_t dy = b.y - a.y, dx = static_cast<int64_t>(b.x) - a.x;
    if (2 * static_cast<int64_t>(a.x) * dy + (2 * (static_cast<int64_t>(y) - a.y) + 1) * dx <=
        (2 * static_cast<int64_t>(x) + 1) * dy)
      ++crossings;
  }
  return crossings % 2 == 1;
}

TEST(RasterFill, RandomPolygonsMatchThePixelRule) {
  // Sizes that reach every path of the fill: tiny cells (8-column blend and
  // run masks), short wide ones, and tall ones (active edge list).
  struct Shape {
    int w, h, n;
  };
  const Shape shapes[] = {{5, 5, 4}, {7, 4, 3}, {12, 6, 5}, {60, 8, 6}, {40, 30, 9}, {70, 70, 12}, {6, 60, 4}};
  std::mt19937 rng(5);
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 64, 64));
  for (const Shape& sh : shapes)
    for (int k = 0; k < 150; ++k) {
      std::uniform_int_distribution<int> ox(-8, 60), oy(-8, 60), ux(0, sh.w), uy(0, sh.h);
      const int bx = ox(rng), by = oy(rng);
      std::vector<RasterPoint> poly;
      for (int v = 0; v < sh.n; ++v) poly.push_back({bx + ux(rng), by + uy(rng)});
      std::fill(s.storage.begin(), s.storage.end(), 0u);
      const RasterRect clip = k % 3 == 0 ? RasterRect{0, 0, 64, 64} : RasterRect{3 + k % 7, 2 + k % 5, 61 - k % 4, 62};
      SetSurfaceClip(s, clip);
      FillPolygon(s, poly, 1u);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const bool in_clip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
          ASSERT_EQ(in_clip && CentreInside(poly, x, y) ? 1u : 0u, GetSurfacePixel(s, x, y))
              << "shape " << sh.w << "x" << sh.h << " case " << k << " pixel " << x << "," << y;
        }
    }
}

TEST(RasterFill, ZeroAreaPolygonsDrawNothing) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 32, 32));
  const std::vector<std::vector<RasterPoint>> cases = {
      {{3, 3}, {20, 20}, {10, 10}},          // collinear
      {{5, 5}, {25, 5}, {15, 5}},            // horizontal
      {{7, 2}, {7, 30}, {7, 12}},            // vertical
      {{4, 4}, {4, 4}, {4, 4}, {4, 4}},      // one point
      {{2, 2}, {20, 2}, {20, 20}, {20, 2}},  // out and back along the same edges
  };
  for (const auto& poly : cases) FillPolygon(s, poly, 0xFFFFFF);
  EXPECT_EQ(0, CountColour(s, 0xFFFFFF));
}

TEST(RasterFill, CentreRuleOnAxisAlignedRectangle) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 16, 16));
  const std::vector<RasterPoint> quad = {{2, 3}, {7, 3}, {7, 9}, {2, 9}};
  FillPolygon(s, quad, 5);
  // Exactly [2, 7) x [3, 9), the same as FillRect.
  Surface r;
  ASSERT_EQ(1, AllocateSurface(r, 16, 16));
  FillRect(r, {2, 3, 7, 9}, 5);
  EXPECT_EQ(s.storage, r.storage);
  EXPECT_EQ(30, CountColour(s, 5));
}

TEST(RasterFill, PolyPolygonEqualsPolygonsInOrder) {
  // Two overlapping squares: a joint even-odd fill would leave the overlap
  // empty; drawn one by one it is covered.
  const std::vector<RasterPoint> pts = {{1, 1}, {10, 1}, {10, 10}, {1, 10}, {5, 5}, {14, 5}, {14, 14}, {5, 14}};
  const std::vector<int32_t> counts = {4, 4};
  Surface a, b;
  ASSERT_EQ(1, AllocateSurface(a, 16, 16));
  ASSERT_EQ(1, AllocateSurface(b, 16, 16));
  FillPolyPolygon(a, pts, counts, 9);
  FillPolygon(b, std::span(pts).subspan(0, 4), 9);
  FillPolygon(b, std::span(pts).subspan(4, 4), 9);
  EXPECT_EQ(a.storage, b.storage);
  EXPECT_EQ(9u, GetSurfacePixel(a, 7, 7));
  // Counts longer than the points stop the batch instead of reading past it.
  const std::vector<int32_t> too_long = {4, 40};
  Surface c;
  ASSERT_EQ(1, AllocateSurface(c, 16, 16));
  FillPolyPolygon(c, pts, too_long, 9);
  EXPECT_EQ(81, CountColour(c, 9));
}

TEST(RasterFill, EvenOddHolesSelfOverlap) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 24, 24));
  // An outer square and an inner one in the same polygon, joined by a seam.
  const std::vector<RasterPoint> ring = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0},
                                         {5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};
  FillPolygon(s, ring, 1);
  EXPECT_EQ(1u, GetSurfacePixel(s, 2, 2));
  EXPECT_EQ(0u, GetSurfacePixel(s, 10, 10));
  EXPECT_EQ(400 - 100, CountColour(s, 1));
}

// Guard words around a wrapped surface show any write outside it.
struct GuardedSurface {
  static constexpr int kGuard = 64;
  int w, h, stride;
  std::vector<uint32_t> memory;
  Surface s;
  GuardedSurface(int width, int height, int pad) : w(width), h(height), stride(width + pad) {
    memory.assign(static_cast<size_t>(stride) * h + 2 * kGuard, 0xDEADBEEF);
    for (int y = 0; y < h; ++y)
      std::fill_n(memory.begin() + kGuard + static_cast<size_t>(y) * stride, w, 0u);
    WrapSurface(s, memory.data() + kGuard, w, h, stride);
  }
  bool GuardsIntact() const {
    for (int k = 0; k < kGuard; ++k)
      if (memory[k] != 0xDEADBEEF || memory[memory.size() - 1 - k] != 0xDEADBEEF) return false;
    for (int y = 0; y < h; ++y)
      for (int x = w; x < stride; ++x)
        if (memory[kGuard + static_cast<size_t>(y) * stride + x] != 0xDEADBEEF) return false;
    return true;
  }
};

TEST(RasterClip, FarVerticesAreClippedNotWrapped) {
  GuardedSurface g(40, 30, 7);
  constexpr int32_t F = 1 << 24;
  const std::vector<std::vector<RasterPoint>> polys = {
      {{-F, -F}, {F, -F}, {F, F}, {-F, F}},     // covers everything
      {{-F, 10}, {F, 12}, {F, 20}, {-F, 18}},   // thin band through the surface
      {{20, -F}, {22, -F}, {F, F}, {-F, F}},    // sharp spike
      {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}},
  };
  uint32_t colour = 1;
  for (const auto& p : polys) {
    FillPolygon(g.s, p, colour++);
    EXPECT_TRUE(g.GuardsIntact());
  }
  // The last one covers every pixel.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(4u, GetSurfacePixel(g.s, x, y));
  const RasterPen pens[] = {{7, PEN_SOLID, 1}, {8, PEN_DOT, 2}};
  for (const auto& pen : pens) {
    DrawLine(g.s, pen, {-F, -F}, {F, F});
    DrawLine(g.s, pen, {INT32_MIN, 3}, {INT32_MAX, 29});
    DrawLine(g.s, pen, {39, INT32_MIN}, {39, INT32_MAX}, {1, 3});
    DrawCircle(g.s, pen, 20, 15, F);
    DrawCircle(g.s, pen, 20, 15, 18);
    EXPECT_TRUE(g.GuardsIntact());
  }
  FillRect(g.s, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 5);
  SetPixel(g.s, 40, 0, 6);
  SetPixel(g.s, -1, 0, 6);
  CopyRect(g.s, -F, -F, INT32_MAX, INT32_MAX, g.s, 3, 2);
  CopyRect(g.s, 35, 25, 100, 100, g.s, 0, 0);
  EXPECT_TRUE(g.GuardsIntact());
}

TEST(RasterClip, FarLineMatchesNearLine) {
  // The visible pixels of a far line are the pixels the same line would set
  // near: clipping starts the error term exactly.
  Surface a, b;
  ASSERT_EQ(1, AllocateSurface(a, 64, 64));
  ASSERT_EQ(1, AllocateSurface(b, 64, 64));
  // Same line (slope 3/7) once from far outside and once from inside.
  DrawLine(a, {1, PEN_SOLID, 1}, {-7000000, -3000000}, {70, 30});
  Surface full;
  ASSERT_EQ(1, AllocateSurface(full, 64, 64));
  for (int i = 0; i < 64; ++i) {
    // pixel i steps from (0, 0) along the same rounding
    const int64_t step = 7000000 + i;
    const int64_t y = -3000000 + (2 * step * 3 + 7) / 14;
    if (y >= 0 && y < 64) SetPixel(b, i, static_cast<int32_t>(y), 1);
  }
  EXPECT_EQ(a.storage, b.storage);
}

TEST(RasterLines, LastPixelLeftOutAndPatternRunsOn) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 32, 8));
  DrawLine(s, {1, PEN_SOLID, 1}, {2, 1}, {10, 1});
  EXPECT_EQ(1u, GetSurfacePixel(s, 2, 1));
  EXPECT_EQ(1u, GetSurfacePixel(s, 9, 1));
  EXPECT_EQ(0u, GetSurfacePixel(s, 10, 1));
  // Dots across a joint continue the pattern: a polyline of two segments draws
  // what one straight line draws.
  Surface p, q;
  ASSERT_EQ(1, AllocateSurface(p, 32, 8));
  ASSERT_EQ(1, AllocateSurface(q, 32, 8));
  const std::vector<RasterPoint> two = {{1, 3}, {6, 3}, {29, 3}};
  DrawPolyline(p, {2, PEN_DASHDOT, 1}, two);
  DrawLine(q, {2, PEN_DASHDOT, 1}, {1, 3}, {29, 3});
  EXPECT_EQ(p.storage, q.storage);
  // Opaque gaps fill every step the pattern leaves out.
  Surface o;
  ASSERT_EQ(1, AllocateSurface(o, 32, 8));
  DrawLine(o, {2, PEN_DOT, 1}, {0, 0}, {32, 0}, {1, 7});
  EXPECT_EQ(16, CountColour(o, 2));
  EXPECT_EQ(16, CountColour(o, 7));
  // A null pen draws nothing.
  DrawLine(o, {3, PEN_NULL, 1}, {0, 5}, {30, 5});
  EXPECT_EQ(0, CountColour(o, 3));
}

TEST(RasterSurface, RefusesAbsurdSizes) {
  Surface s;
  EXPECT_EQ(0, AllocateSurface(s, -1, 10));
  EXPECT_EQ(0, AllocateSurface(s, 70000, 10));
  EXPECT_EQ(0, AllocateSurface(s, 65536, 65536));
  uint32_t px[4] = {};
  EXPECT_EQ(0, WrapSurface(s, px, 4, 1, 3));  // stride below the width
  EXPECT_EQ(1, AllocateSurface(s, 0, 0));
  FillRect(s, {0, 0, 10, 10}, 1);  // an empty surface draws nothing
  FillPolygon(s, std::vector<RasterPoint>{{0, 0}, {5, 0}, {0, 5}}, 1);
  SetSurfaceClip(s, {-5, -5, 5, 5});
  EXPECT_EQ(0, s.clip.right - s.clip.left);
}

TEST(RasterCopy, OverlappingCopyWithinOneSurface) {
  Surface s;
  ASSERT_EQ(1, AllocateSurface(s, 8, 8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPixel(s, x, y, static_cast<uint32_t>(y * 8 + x));
  CopyRect(s, 1, 1, 6, 6, s, 0, 0);
  EXPECT_EQ(0u, GetSurfacePixel(s, 1, 1));
  EXPECT_EQ(static_cast<uint32_t>(5 * 8 + 5), GetSurfacePixel(s, 6, 6));
  CopyRect(s, 0, 0, 6, 6, s, 2, 2);
  EXPECT_EQ(static_cast<uint32_t>(1 * 8 + 1), GetSurfacePixel(s, 0, 0));
}

TEST(RasterText, HeadlessMetricsAndClipping) {
  ui_font_height = 0;
  int32_t w = 0, h = 0;
  MeasureSurfaceText("AB\x82\xA0", &w, &h);  // two single-byte, one double-byte
  EXPECT_EQ(13, h);
  EXPECT_EQ(4 * 6, w);
  GuardedSurface g(20, 10, 3);
  const int32_t advance = DrawSurfaceText(g.s, 12, 2, "ABCDEFG", 0xFF, 1, 0x10);
  EXPECT_EQ(42, advance);
  EXPECT_TRUE(g.GuardsIntact());
  EXPECT_EQ(0x10u, GetSurfacePixel(g.s, 12, 2));  // opaque box
  EXPECT_EQ(0xFFu, GetSurfacePixel(g.s, 13, 4));  // first glyph box corner
  DrawSurfaceText(g.s, INT32_MIN + 3, INT32_MAX - 2, "far", 0xFF, 1, 0x10);
  DrawSurfaceText(g.s, INT32_MAX - 2, -5, "far", 0xFF, 1, 0x10);
  DrawSurfaceText(g.s, -30, 3, "\x82", 0xEE, 0, 0);  // a lone lead byte counts as one character
  EXPECT_TRUE(g.GuardsIntact());
}

}  // namespace
