// The cell fill of the shaded display: a height-map cell's two triangles
// found as pixel masks must give, pixel for pixel, what FillPolygon gives for
// each triangle and for the quad, and what the centre rule says, for random
// small cells with degenerate, clipped and sliver corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "display/raster.h"

namespace {

constexpr int32_t kSize = 96;

// The pixel rule said plainly (as in raster_spans_test): the centre
// (x + 1/2, y + 1/2) is covered when an odd number of edges crossing its row
// cross it at or left of the centre.
bool CentreInside(const std::vector<RasterPoint>& poly, int32_t x, int32_t y) {
  int crossings = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    RasterPoint a = poly[i], b = poly[(i + 1) % poly.size()];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    if (!(a.y <= y && y < b.y)) continue;
    const int64_t dy = b.y - a.y, dx = static_cast<int64_t>(b.x) - a.x;
    if (2 * static_cast<int64_t>(a.x) * dy + (2 * (static_cast<int64_t>(y) - a.y) + 1) * dx <=
        (2 * static_cast<int64_t>(x) + 1) * dy)
      ++crossings;
  }
  return crossings % 2 == 1;
}

// The polygon of triangle 1, triangle 2 or the quad of corners A, B, C, D.
std::vector<RasterPoint> Polygon(const RasterPoint* p, int which) {
  if (which == 0) return {p[0], p[1], p[2]};
  if (which == 1) return {p[3], p[2], p[1]};
  return {p[0], p[1], p[3], p[2]};
}

struct CellShape {
  const char* name;
  int w, h;  // corners within [0, w] x [0, h] of a random origin
  int kind;  // 0 free, 1 one x, 2 one y, 3 sliver (three corners on a line), 4 A = D, 5 bow tie
};

// Pixels that differ from each other and from the fill colour, so that a
// fill writing back what it read (the 8-column blend) is checked too.
void PrintTo(const CellShape& c, std::ostream* os) { *os << c.name; }

void FillPattern(Surface& s, uint32_t seed) {
  for (size_t i = 0; i < s.storage.size(); ++i) s.storage[i] = 0x01000000u | ((i * 2654435761u + seed) & 0xFFFFFFu);
}

class CellMaskTest : public ::testing::TestWithParam<CellShape> {};

TEST_P(CellMaskTest, MasksFillWhatFillPolygonAndTheCentreRuleFill) {
  const CellShape& shape = GetParam();
  std::mt19937 rng(1234u + static_cast<uint32_t>(shape.w * 97 + shape.h * 13 + shape.kind));
  Surface fast, generic;
  ASSERT_EQ(1, AllocateSurface(fast, kSize, kSize));
  ASSERT_EQ(1, AllocateSurface(generic, kSize, kSize));
  int masked = 0;
  for (int k = 0; k < 3000; ++k) {
    std::uniform_int_distribution<int> ox(-shape.w - 4, kSize + 3), oy(-shape.h - 4, kSize + 3);
    std::uniform_int_distribution<int> ux(0, shape.w), uy(0, shape.h);
    const int bx = ox(rng), by = oy(rng);
    RasterPoint p[4];
    for (RasterPoint& q : p) q = {bx + ux(rng), by + uy(rng)};
    switch (shape.kind) {
      case 1: for (RasterPoint& q : p) q.x = bx; break;
      case 2: for (RasterPoint& q : p) q.y = by; break;
      case 3: {  // C on the line A-B, or D on B-C, at a lattice point
        const int t = 1 + static_cast<int>(rng() % 3);
        const int s = k % 2;
        const RasterPoint a = p[s], b = p[s + 1];
        p[s + 2] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        break;
      }
      case 4: p[3] = p[0]; break;
      case 5: std::swap(p[2], p[3]); break;
      default: break;
    }
    // Clips: the whole surface, a window the cell may straddle, a single
    // column or row, and nothing.
    RasterRect clip{0, 0, kSize, kSize};
    switch (k % 5) {
      case 1: clip = RasterRect{5 + k % 11, 3 + k % 7, 60 - k % 13, 70 - k % 5}; break;
      case 2: clip = RasterRect{bx + 1, 0, bx + 2, kSize}; break;
      case 3: clip = RasterRect{0, by + 1, kSize, by + 2}; break;
      case 4:
        if (k % 20 == 4) clip = RasterRect{30, 30, 30, 40};
        break;
      default: break;
    }
    SetSurfaceClip(fast, clip);
    SetSurfaceClip(generic, clip);
    CellMasks m;
    const int fits = CellCoverage(fast, p, &m);
    int32_t x_lo = p[0].x, x_hi = p[0].x, y_lo = p[0].y, y_hi = p[0].y;
    for (const RasterPoint& q : p) {
      x_lo = std::min(x_lo, q.x);
      x_hi = std::max(x_hi, q.x);
      y_lo = std::min(y_lo, q.y);
      y_hi = std::max(y_hi, q.y);
    }
    ASSERT_EQ(x_hi - x_lo < 64 && y_hi - y_lo <= kCellMaskRows ? 1 : 0, fits) << shape.name << " case " << k;
    if (!fits) continue;
    ++masked;
    for (int which = 0; which < 3; ++which) {
      FillPattern(fast, static_cast<uint32_t>(k));
      FillPattern(generic, static_cast<uint32_t>(k));
      const std::vector<RasterPoint> poly = Polygon(p, which);
      const uint32_t colour = 0x00ABCDEFu;
      FillCellMask(fast, m, which, colour);
      FillPolygon(generic, poly, colour);
      ASSERT_TRUE(fast.storage == generic.storage)
          << shape.name << " case " << k << " polygon " << which << " corners (" << p[0].x << "," << p[0].y << ") ("
          << p[1].x << "," << p[1].y << ") (" << p[2].x << "," << p[2].y << ") (" << p[3].x << "," << p[3].y << ")";
      // Only the cell's box and a pixel around it can change.
      int drawn = 0;
      for (int32_t y = std::max(0, y_lo - 1); y <= std::min(kSize - 1, y_hi + 1); ++y)
        for (int32_t x = std::max(0, x_lo - 1); x <= std::min(kSize - 1, x_hi + 1); ++x) {
          const bool in_clip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
          const bool inside = in_clip && CentreInside(poly, x, y);
          ASSERT_EQ(inside, GetSurfacePixel(fast, x, y) == colour)
              << shape.name << " case " << k << " polygon " << which << " pixel " << x << "," << y;
          drawn += inside;
        }
      if (which < 2) {
        EXPECT_EQ(m.covers[which], drawn > 0 ? 1 : 0) << shape.name << " case " << k << " " << which;
      }
    }
  }
  if (shape.w < 64 && shape.h <= kCellMaskRows && shape.kind != 3) {
    EXPECT_EQ(masked, 3000);
  }
}

// Cells of one row (the one-row path), a few pixels (the usual cell), up to
// the masks' limits (63 columns, 32 rows, the run fill), and beyond them.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellMaskTest,
    ::testing::Values(CellShape{"OneRow", 3, 1, 0}, CellShape{"OneRowWide", 63, 1, 0}, CellShape{"Pixel", 1, 1, 0},
                      CellShape{"TwoRows", 2, 2, 0}, CellShape{"Small", 4, 4, 0}, CellShape{"Tall", 5, 8, 0}, CellShape{"Wall", 4, 18, 0},
                      CellShape{"Widest", 63, 32, 0}, CellShape{"TooWide", 64, 3, 0}, CellShape{"TooTall", 3, 33, 0},
                      CellShape{"OneColumn", 6, 6, 1}, CellShape{"Level", 6, 6, 2}, CellShape{"Sliver", 3, 3, 3},
                      CellShape{"LongSliver", 20, 2, 3}, CellShape{"ACornerOnD", 5, 5, 4},
                      CellShape{"BowTie", 6, 6, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellMask, TrianglesDrawnInTurnEqualThePolygonsInTurn) {
  // Triangle 2, then triangle 1 over it in another colour: the shared edge's
  // pixels go to the triangle the rule gives them, whichever is drawn last.
  std::mt19937 rng(77);
  Surface fast, generic;
  ASSERT_EQ(1, AllocateSurface(fast, kSize, kSize, 0));
  ASSERT_EQ(1, AllocateSurface(generic, kSize, kSize, 0));
  for (int k = 0; k < 2000; ++k) {
    std::uniform_int_distribution<int> o(0, kSize - 8), u(0, 5);
    const int bx = o(rng), by = o(rng);
    RasterPoint p[4];
    for (RasterPoint& q : p) q = {bx + u(rng), by + u(rng)};
    CellMasks m;
    ASSERT_EQ(1, CellCoverage(fast, p, &m));
    FillCellMask(fast, m, 1, 2u);
    FillCellMask(fast, m, 0, 3u);
    FillPolygon(generic, Polygon(p, 1), 2u);
    FillPolygon(generic, Polygon(p, 0), 3u);
  }
  EXPECT_TRUE(fast.storage == generic.storage);
}

}  // namespace
