// The offset kernel, the band workers (any thread count gives the same
// bytes), the Esc stop and the whole-surface offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "grid_edit_fixture.h"
#include "platform/keys.h"
#include "workpiece/offset.h"

namespace {

// Runs the offset functions on small grids whose results can be worked out by hand or by a plain
// search, and compares the heights node by node. MakeGrid fills the global work grid, the offset
// call changes it or a separate buffer, and the checks read it back through Heights() or
// grid_heights. Settings, direction and key table are globals, so they are reset before each test.
// Tests that undo must call SaveUndoSnapshot after MakeGrid and before the offset.
class OffsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.offset_threads_count = 0;
    offset_direction = OFFSET_NORMAL;
    ResetKeyState();
  }
  void TearDown() override {
    ResetKeyState();
    settings.offset_threads_count = 0;
    FreeWorkGrid();
  }
};

TEST_F(OffsetTest, KernelHalfWidthsAndCap) {
  OffsetKernel k;
  // The radius is 1.0 / 0.5 = 2 cells. Row 0 reaches sqrt(4) = 2 cells, row 1 trunc(sqrt(4 - 1)) =
  // 1 and row 2 none. The cap height one cell out is sqrt(1 - 0.25) = 0.866.
  ASSERT_EQ(BuildOffsetKernel(&k, 1.0, 0.5, OFFSET_NORMAL), 1);
  EXPECT_EQ(k.n, 2);
  EXPECT_EQ(k.w[0], 2);
  EXPECT_EQ(k.w[1], 1);
  EXPECT_EQ(k.w[2], 0);
  EXPECT_FLOAT_EQ(OffsetProfileAt(k, 0, 0), 1.0f);
  EXPECT_NEAR(OffsetProfileAt(k, 0, 1), 0.8660254, 1e-6);
  EXPECT_NEAR(OffsetProfileAt(k, 1, 1), 0.7071068, 1e-6);
  EXPECT_FLOAT_EQ(OffsetProfileAt(k, 0, 2), 0.0f);
  FreeOffsetKernel(&k);
  // Negative distances give the cap signed like d.
  ASSERT_EQ(BuildOffsetKernel(&k, -1.0, 0.5, OFFSET_NORMAL), 1);
  EXPECT_NEAR(OffsetProfileAt(k, 0, 1), -0.8660254, 1e-6);
  FreeOffsetKernel(&k);
}

TEST_F(OffsetTest, KernelRowBeyondTruncatedRadiusHasWidthZero) {
  // trunc(0.25 / 0.000625) is 399 in floating point, below 20^2.
  OffsetKernel k;
  // The radius is 20 cells, so row 20 would take the root of 399 - 400 = -1. Its half width must
  // come out as 0 and not as a converted NaN.
  ASSERT_EQ(BuildOffsetKernel(&k, 0.5, 0.025, OFFSET_NORMAL), 1);
  EXPECT_EQ(k.n, 20);
  EXPECT_EQ(k.w[20], 0);
  EXPECT_GE(k.w[19], 0);
  FreeOffsetKernel(&k);
}

// A plateau of height 2 over columns 4..6 of a 11 x 5 grid at floor 0.
std::vector<float> Step() {
  std::vector<float> h(55, 0.0f);
  for (int j = 0; j < 5; ++j)
    for (int i = 4; i <= 6; ++i) h[i + j * 11] = 2.0f;
  return h;
}

TEST_F(OffsetTest, NormalOffsetOfFlatBlockRaisesByExactlyD) {
  MakeGrid(6, 4, 0.5, std::vector<float>(24, 3.0f));
  SaveUndoSnapshot();
  ASSERT_EQ(OffsetWorkpiece(1.0), 1);
  // Exact comparison is fine here: each node's own height plus d, 3 + 1, is the highest candidate,
  // and the values have exact float forms.
  for (float h : Heights()) EXPECT_EQ(h, 4.0f);
  EXPECT_EQ(stock_top_corner[2], 4.0);
  UndoLastOperation();
  for (float h : Heights()) EXPECT_EQ(h, 3.0f);
}

TEST_F(OffsetTest, HorizontalOffsetWidensStepByTruncDOverPitch) {
  // The reach is trunc(1.0 / 0.5) = 2 columns, so the plateau grows from 4..6 to 2..8 and keeps
  // its height of 2. With -0.5 it loses one column on each side, which leaves column 5.
  MakeGrid(11, 5, 0.5, Step());
  offset_direction = OFFSET_HORIZONTAL;
  SaveUndoSnapshot();
  ASSERT_EQ(OffsetWorkpiece(1.0), 1);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 11; ++i) EXPECT_EQ(grid_heights[i + j * 11], (i >= 2 && i <= 8) ? 2.0f : 0.0f) << i;
  // Negative narrows it to the middle column.
  MakeGrid(11, 5, 0.5, Step());
  SaveUndoSnapshot();
  ASSERT_EQ(OffsetWorkpiece(-0.5), 1);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(grid_heights[i + 2 * 11], i == 5 ? 2.0f : 0.0f) << i;
}

TEST_F(OffsetTest, HolesKeepTheirHeightAndAreNoNeighbours) {
  std::vector<float> h(25, 1.0f);
  // Node 12 is the centre of the 5 x 5 grid. A negative offset takes the lowest candidate, so
  // counting this node would pull its surroundings far below the expected 1 - 1 = 0.
  h[12] = -100000.0f;
  MakeGrid(5, 5, 0.5, h);
  std::vector<float> model = Heights();
  ASSERT_EQ(OffsetHeightCopy(model.data(), -1.0), 1);
  EXPECT_EQ(model[12], -100000.0f);
  // The hole does not drag its neighbours down.
  for (int i = 0; i < 25; ++i)
    if (i != 12) {
      EXPECT_EQ(model[i], 0.0f) << i;
    }
}

// A hemisphere with terraces on a 61 x 47 grid.
std::vector<float> Terraces(int nx, int ny) {
  std::vector<float> h(size_t(nx) * ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // A sphere of radius 2 centred on the middle node. Heights are cut down to steps of 0.25,
      // and the 0.01 * (i % 3) ripple makes neighbouring columns differ, so a shifted or skipped
      // column shows.
      double x = (i - nx / 2) * 0.1, y = (j - ny / 2) * 0.1, r2 = 4.0 - x * x - y * y;
      double z = r2 > 0 ? std::sqrt(r2) : 0.0;
      h[i + size_t(j) * nx] = float(std::floor(z * 4.0) / 4.0 + 0.01 * (i % 3));
    }
  return h;
}

TEST_F(OffsetTest, AnyThreadCountGivesTheSameBytes) {
  for (int32_t dir : {OFFSET_NORMAL, OFFSET_HORIZONTAL}) {
    for (double d : {0.45, -0.45}) {
      MakeGrid(61, 47, 0.1, Terraces(61, 47));
      std::vector<float> source = Heights();
      // The fill value 7 lies above any possible result, about 2.02 + 0.45 at most, so a node no
      // band wrote stands out.
      std::vector<float> reference(source.size(), 7.0f);
      settings.offset_threads_count = 0;
      ASSERT_EQ(OffsetHeightMap(reference.data(), source.data(), d, dir), 1);
      EXPECT_NE(reference, source);
      // 64 is more than the 47 rows of the grid, which covers asking for more threads than there
      // are rows.
      for (int32_t t : {1, 2, 3, 7, 8, 64}) {
        settings.offset_threads_count = t;
        std::vector<float> out(source.size(), 7.0f);
        ASSERT_EQ(OffsetHeightMap(out.data(), source.data(), d, dir), 1);
        EXPECT_EQ(0, std::memcmp(out.data(), reference.data(), sizeof(float) * out.size())) << t << " " << dir;
      }
    }
  }
}

TEST_F(OffsetTest, NormalOffsetMatchesBruteForceMaximum) {
  MakeGrid(31, 29, 0.1, Terraces(31, 29));
  std::vector<float> source = Heights();
  std::vector<float> out(source.size());
  const double d = 0.35;
  ASSERT_EQ(OffsetHeightMap(out.data(), source.data(), d, OFFSET_NORMAL), 1);
  OffsetKernel k;
  ASSERT_EQ(BuildOffsetKernel(&k, d, 0.1, OFFSET_NORMAL), 1);
  for (int j = 0; j < 29; ++j)
    for (int i = 0; i < 31; ++i) {
      // Starts from the node itself, where the cap is d high, then tries each kernel node inside
      // the grid. The comparison is exact, so the sums must be formed in float as here.
      float best = source[i + j * 31] + float(d);
      for (int jj = std::max(0, j - k.n); jj <= std::min(28, j + k.n); ++jj) {
        int w = k.w[std::abs(jj - j)];
        for (int ii = std::max(0, i - w); ii <= std::min(30, i + w); ++ii)
          best = std::max(best, source[ii + jj * 31] + OffsetProfileAt(k, jj - j, ii - i));
      }
      EXPECT_EQ(out[i + j * 31], best) << i << "," << j;
    }
  FreeOffsetKernel(&k);
}

TEST_F(OffsetTest, EscStopsEveryBandAndLeavesTheRestUnchanged) {
  command_line.batch_no_display = 0;
  const int nx = 301, ny = 301;
  MakeGrid(nx, ny, 0.1, Terraces(nx, ny));
  command_line.batch_no_display = 0;
  std::vector<float> source = Heights();
  // -5 marks nodes that were not written: the source is never below 0 and the offset is positive,
  // so no result can equal it.
  std::vector<float> full(source.size(), -5.0f);
  settings.offset_threads_count = 4;
  ASSERT_EQ(OffsetHeightMap(full.data(), source.data(), 1.5, OFFSET_NORMAL), 1);
  for (int32_t t : {0, 4}) {
    settings.offset_threads_count = t;
    std::vector<float> out(source.size(), -5.0f);
    // Esc is already down when the call starts, so the bands stop early. Nodes written before the
    // stop must hold their final values, and more than half must be untouched.
    SetKeyState(KEY_ESCAPE, 1);
    EXPECT_EQ(OffsetHeightMap(out.data(), source.data(), 1.5, OFFSET_NORMAL), 0);
    SetKeyState(KEY_ESCAPE, 0);
    EXPECT_EQ(offset_was_cancelled, 1);
    EXPECT_EQ(offset_kernel, nullptr);
    size_t untouched = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == -5.0f) ++untouched;
      else ASSERT_EQ(out[i], full[i]) << i;
    }
    EXPECT_GT(untouched, out.size() / 2) << t;
  }
  command_line.batch_no_display = 1;
}

TEST_F(OffsetTest, EscIsIgnoredWithoutDisplay) {
  MakeGrid(21, 21, 0.1, Terraces(21, 21));
  std::vector<float> source = Heights(), out(source.size());
  SetKeyState(KEY_ESCAPE, 1);
  EXPECT_EQ(OffsetHeightMap(out.data(), source.data(), 0.3, OFFSET_NORMAL), 1);
}

TEST_F(OffsetTest, ZOffsetsOfAllAndOfPaintedNodes) {
  MakeGrid(3, 2, 1.0, {1, 2, 3, 4, 5, 6});
  // Two different nonzero attributes, and both nodes count as painted. They rise by 0.5, and the
  // paint is cleared afterwards.
  grid_attributes[1] = 0x03;
  grid_attributes[4] = 0x01;
  SaveUndoSnapshot();
  settings.offset_value = 0.5f;
  ASSERT_EQ(OffsetPaintedZ(), 1);
  EXPECT_EQ(Heights(), (std::vector<float>{1, 2.5f, 3, 4, 5.5f, 6}));
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
  UndoLastOperation();
  EXPECT_EQ(Heights(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  SaveUndoSnapshot();
  settings.offset_value = -2.0f;
  ASSERT_EQ(OffsetWorkpieceZ(), 1);
  EXPECT_EQ(Heights(), (std::vector<float>{-1, 0, 1, 2, 3, 4}));
  // The block follows the surface: the top goes from 6 to 4, and the bottom and the grid origin
  // sit at the lowest node, 1 - 2 = -1.
  EXPECT_EQ(stock_top_corner[2], 4.0);
  EXPECT_EQ(stock_bottom_z, -1.0);
  EXPECT_EQ(grid_origin[2], -1.0);
}

TEST_F(OffsetTest, PaintedOffsetStaysInsideOrSpreads) {
  for (int32_t spread : {0, 1}) {
    MakeGrid(5, 1, 0.5, {1, 1, 1, 1, 1});
    grid_attributes[2] = 0x01;
    grid_attributes[3] = 0x01;
    SaveUndoSnapshot();
    settings.offset_value = 1.0f;
    offset_direction = OFFSET_NORMAL;
    ASSERT_EQ(spread ? OffsetPaintedSpread() : OffsetPainted(), 1);
    // Nodes 1 and 4 are compared with themselves here and checked with a tolerance below. They are
    // one cell from the paint and get 1 + sqrt(1 - 0.25) = 1.866; node 0 is two cells away, where
    // the cap is 0.
    if (spread) EXPECT_EQ(Heights(), (std::vector<float>{1, grid_heights[1], 2, 2, grid_heights[4]}));
    else EXPECT_EQ(Heights(), (std::vector<float>{1, 1, 2, 2, 1}));
    if (spread) {
      EXPECT_NEAR(grid_heights[1], 1.8660254, 1e-6);
      EXPECT_NEAR(grid_heights[4], 1.8660254, 1e-6);
      EXPECT_EQ(grid_attributes[1], 0);
    }
    EXPECT_EQ(stock_top_corner[2], 2.0);
    UndoLastOperation();
    EXPECT_EQ(Heights(), (std::vector<float>{1, 1, 1, 1, 1}));
  }
}

TEST_F(OffsetTest, WithoutUndoLayerWorksFromACopy) {
  MakeGrid(11, 5, 0.5, Step(), 0.0, 3);
  // Confirms that this grid has no undo buffer to read the old heights from. The result must still
  // match the widening test, so the offset may not read nodes it has already changed.
  ASSERT_EQ(UndoHeightBuffer(), nullptr);
  offset_direction = OFFSET_HORIZONTAL;
  ASSERT_EQ(OffsetWorkpiece(1.0), 1);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(grid_heights[i], (i >= 2 && i <= 8) ? 2.0f : 0.0f) << i;
}

}  // namespace
