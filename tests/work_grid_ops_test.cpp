// Work grid operations: the pitch choice, the one-level undo (also across a
// thinning), the thinning edge rules and the removed-volume measure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/types_nc.h"
#include "workpiece/work_grid.h"

namespace {

// Besides the grid itself, the fixture presets the global inputs of thinning, pitch choice and
// undo, since a test that changes them does not put them all back.
class WorkGridOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeWorkGrid();
    SetDataLevel(1);
    share_mode = 0;
    grid_hooks = GridHooks{};
    thin_count = 5;
    thin_add_edge[0] = thin_add_edge[1] = 1;
    auto_work_pitch = 0;
    auto_move_pitch = 0;
    surface_state = 0;
    for (int k = 0; k < 3; ++k) control_point[k] = work_offset[k] = 0;
  }
  void TearDown() override {
    FreeWorkGrid();
    SetDataLevel(1);
    grid_hooks = GridHooks{};
  }
  int DefineBlock(int32_t nx, int32_t ny, double pitch, double top) {
    grid_nx = nx;
    grid_ny = ny;
    grid_pitch = pitch;
    grid_origin[0] = 10;
    // The bottom is at z = 0 in these tests, so the top height is also the thickness of the block.
    grid_origin[1] = 20;
    grid_origin[2] = 0;
    stock_top_corner[0] = 10 + (nx - 1) * pitch;
    stock_top_corner[1] = 20 + (ny - 1) * pitch;
    stock_top_corner[2] = top;
    work_state = WORK_NONE;
    if (!AllocWorkGrid(1)) return 0;
    grid_allocated = 1;
    RefreshGridDerivedValues();
    ResetBlockHeights();
    FillCutLineNumbers();
    FillCellAttributes();
    // This snapshot is the baseline for both undo and the removed volume, so it must follow the
    // fills.
    SaveUndoSnapshot();
    return 1;
  }
};

// The previous pitch matters in two cases: when the pitch is fixed, and when the automatic choice
// finds none coarse enough for the node limit.
struct PitchCase {
  const char* what;
  double width, depth;
  uint32_t nodes;
  double minimum;
  int32_t automatic;
  double previous;
  double want_pitch;
};

TEST_F(WorkGridOpsTest, ChooseGridPitchTable) {
  // A 100 x 100 box at pitch 1 has 101 x 101 = 10201 nodes. At 0.5 it has 201 x 201 = 40401, too
  // many for 20000 but exactly allowed at 40401. The flat box counts as 101 x 2 = 202 nodes, not
  // 101 x 1.
  const PitchCase cases[] = {
      {"100 x 100 at 20000 nodes", 100, 100, 20000, 0, 1, 0.7, 1.0},
      {"201 x 201 just fits", 100, 100, 40401, 0, 1, 0.7, 0.5},
      {"tiny box without a minimum", 0.1, 0.1, 20000, 0, 1, 0.7, 0.001},
      {"tiny box with minimum 0.05", 0.1, 0.1, 20000, 0.05, 1, 0.7, 0.05},
      {"minimum equal to the choice", 100, 100, 20000, 1.0, 1, 0.7, 1.0},
      {"minimum below the choice", 100, 100, 20000, 0.5, 1, 0.7, 1.0},
      {"no pitch qualifies: previous kept", 100000, 100000, 20000, 0, 1, 0.7, 0.7},
      {"no pitch qualifies, minimum above previous", 100000, 100000, 20000, 0.9, 1, 0.7, 0.9},
      {"fixed pitch", 100, 100, 20000, 0.05, 0, 0.3, 0.3},
      {"flat box counts two nodes at least", 100, 0, 202, 0, 1, 0.7, 1.0},
  };
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The box starts away from zero, so a choice made from the maximum corner alone would come out
    // differently.
    work_box_min[0] = 5;
    work_box_min[1] = -3;
    work_box_max[0] = 5 + c.width;
    work_box_max[1] = -3 + c.depth;
    auto_pitch_nodes = c.nodes;
    minimum_work_pitch = c.minimum;
    auto_work_pitch = c.automatic;
    work_pitch_input = c.previous;
    auto_move_pitch = 0;
    move_pitch = 4.0;
    ChooseGridPitch();
    EXPECT_DOUBLE_EQ(grid_pitch, c.want_pitch);
    // The chosen pitch is also written back to the input, where it becomes the previous value for
    // the next choice.
    EXPECT_DOUBLE_EQ(work_pitch_input, c.want_pitch);
    EXPECT_EQ(move_pitch, 4.0);  // not automatic
  }
}

TEST_F(WorkGridOpsTest, AutomaticMovePitchFollowsTheWorkPitch) {
  struct Case {
    double factor, pitch, want;
  };
  // The move pitch is factor times work pitch, and a factor of 0 counts as 1: 0.5 stays 0.5.
  const Case cases[] = {{0, 0.5, 0.5}, {2, 0.5, 1.0}, {0.5, 2.0, 1.0}};
  for (const Case& c : cases) {
    auto_work_pitch = 0;
    work_pitch_input = c.pitch;
    auto_move_pitch = 1;
    auto_move_pitch_factor = c.factor;
    ChooseGridPitch();
    EXPECT_DOUBLE_EQ(move_pitch, c.want);
    grid_pitch = c.pitch;
    // An impossible value, so the check below passes just when RefreshGridDerivedValues computes
    // the pitch again itself.
    move_pitch = -1;
    RefreshGridDerivedValues();
    EXPECT_DOUBLE_EQ(move_pitch, c.want);
  }
  auto_move_pitch = 0;
}

// Fills heights, attributes and line numbers with a pattern of the node.
void Paint(float base) {
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      int32_t k = GridIndex(i, j);
      grid_heights[k] = base + i * 0.01f + j;
      grid_attributes[k] = static_cast<uint8_t>((i + 3 * j) & 0xFF);
      // Starts at 1 so that a painted node differs from a cleared one. Levels without line numbers
      // have a null pointer here.
      if (grid_line_numbers) grid_line_numbers[k] = 1 + k;
    }
}

// Follows one undo there and back across a change of grid size. The snapshot holds the geometry,
// the control point, the work offset and the states as well as the layers, and an undo exchanges
// all of them with the current ones.
TEST_F(WorkGridOpsTest, UndoTwiceAcrossAThinningRestoresSizeAndGeometry) {
  ASSERT_EQ(DefineBlock(101, 51, 0.5, 10.0), 1);
  Paint(1.0f);
  std::vector<float> before(grid_heights, grid_heights + grid_cells);
  std::vector<uint8_t> before_attr(grid_attributes, grid_attributes + grid_cells);
  control_point[0] = 1;
  work_offset[2] = 2;
  surface_state = 2;
  work_state = WORK_SURFACE;
  static double shift[2];
  static int resized = 0;
  resized = 0;
  grid_hooks.undo_resized = [](double dx, double dy) {
    shift[0] = dx;
    shift[1] = dy;
    ++resized;
  };
  // Must come before the geometry is edited: the undo has to bring back the origin 10 and not the
  // moved 11.
  SaveUndoSnapshot();
  // The thinning command: new geometry, then thin.
  thin_count = 3;
  thin_add_edge[0] = 0;
  thin_add_edge[1] = 0;
  control_point[0] = 9;
  work_offset[2] = 8;
  surface_state = 5;
  grid_origin[0] = 11;  // moved edit
  ThinGrid();
  // Every third node of 0 to 100 ends at 99, which makes 34 columns; every third of 0 to 50 ends
  // at 48, which makes 17 rows.
  ASSERT_EQ(grid_nx, 34);
  ASSERT_EQ(grid_ny, 17);
  EXPECT_DOUBLE_EQ(grid_pitch, 1.5);
  std::vector<float> thinned(grid_heights, grid_heights + grid_cells);
  // An index from the thinned grid, which would mean a different node in the restored one.
  watched_node = 5;

  UndoLastOperation();
  EXPECT_EQ(grid_nx, 101);
  EXPECT_EQ(grid_ny, 51);
  EXPECT_EQ(grid_cells, 5151);
  EXPECT_EQ(grid_last_i, 100);
  EXPECT_EQ(grid_last_j, 50);
  EXPECT_DOUBLE_EQ(grid_pitch, 0.5);
  EXPECT_EQ(grid_origin[0], 10);
  // 10 + 100 steps of 0.5 is 60, and in y 20 + 50 steps of 0.5 is 45.
  EXPECT_EQ(stock_top_corner[0], 60);
  EXPECT_EQ(stock_top_corner[1], 45);
  EXPECT_EQ(stock_bottom_z, 0);
  EXPECT_EQ(control_point[0], 1);
  EXPECT_EQ(work_offset[2], 2);
  EXPECT_EQ(surface_state, 2);
  EXPECT_EQ(work_state, WORK_SURFACE);
  EXPECT_EQ(watched_node, 5152);  // the sentinel of the restored size
  EXPECT_EQ(resized, 1);
  // The shift is the origin after the undo minus the one before: 10 - 11 = -1. The second undo
  // reports the opposite.
  EXPECT_DOUBLE_EQ(shift[0], -1.0);
  EXPECT_DOUBLE_EQ(shift[1], 0.0);
  EXPECT_EQ(grid_heights, grid_height_buffers[1]);
  EXPECT_EQ(grid_attributes, grid_attribute_buffers[1]);
  for (int32_t k = 0; k < grid_cells; ++k) {
    ASSERT_EQ(grid_heights[k], before[k]) << k;
    ASSERT_EQ(grid_attributes[k], before_attr[k]) << k;
    // There is no undo copy of the line numbers, so they are cleared when the size changes; the
    // old ones were laid out for rows of 34 nodes.
    ASSERT_EQ(grid_line_numbers[k], 0) << k;
  }
  // The coordinate table is recomputed here for the restored pitch: 100 x 0.5 = 50.
  RefreshGridDerivedValues();
  EXPECT_EQ(grid_coords[100], 50.0);

  UndoLastOperation();  // back to the thinned state
  EXPECT_EQ(grid_nx, 34);
  EXPECT_EQ(grid_ny, 17);
  EXPECT_DOUBLE_EQ(grid_pitch, 1.5);
  EXPECT_EQ(grid_origin[0], 11);
  EXPECT_EQ(control_point[0], 9);
  EXPECT_EQ(surface_state, 5);
  EXPECT_EQ(watched_node, 34 * 17 + 1);
  EXPECT_EQ(resized, 2);
  EXPECT_DOUBLE_EQ(shift[0], 1.0);
  EXPECT_EQ(grid_heights, grid_height_buffers[0]);
  for (int32_t k = 0; k < grid_cells; ++k) {
    ASSERT_EQ(grid_heights[k], thinned[k]) << k;
    ASSERT_EQ(grid_line_numbers[k], 0) << k;
  }
}

TEST_F(WorkGridOpsTest, UndoIsANoOpWithoutTheUndoLayer) {
  for (int32_t level : {3, 4}) {
    SetDataLevel(level);
    ASSERT_EQ(DefineBlock(10, 10, 1.0, 5.0), 1);
    grid_heights[0] = 1.0f;
    SaveUndoSnapshot();
    grid_heights[0] = 2.0f;
    // The geometry is changed as well, because an undo with a snapshot would restore it along with
    // the heights.
    grid_pitch = 3.0;
    UndoLastOperation();
    EXPECT_EQ(grid_heights[0], 2.0f);
    EXPECT_EQ(grid_pitch, 3.0);
    EXPECT_EQ(UndoHeightBuffer(), nullptr);
  }
}

TEST_F(WorkGridOpsTest, UndoWithoutASnapshotChangesNothing) {
  ASSERT_EQ(DefineBlock(10, 10, 1.0, 5.0), 1);
  // A new, larger allocation invalidates the old snapshot.
  grid_nx = 30;
  grid_ny = 30;
  // Allocates directly, because the helper would take a new snapshot. 900 nodes do not fit the old
  // 100, so the buffers with the old snapshot are replaced.
  ASSERT_EQ(AllocWorkGrid(1), 1);
  float* current = grid_heights;
  UndoLastOperation();
  EXPECT_EQ(grid_heights, current);
  EXPECT_EQ(grid_nx, 30);
}

struct ThinCase {
  int32_t nx, ny, n, x_edge, y_edge;
  int32_t want_nx, want_ny;
};

// Along each axis the kept nodes number (count - 1) / factor + 1, rounded down, plus one if the
// edge is asked for and the division leaves a remainder. For 101 by 3 that is 34, or 35 with the
// edge.
TEST_F(WorkGridOpsTest, ThinningEdgeRules) {
  const ThinCase cases[] = {
      {101, 51, 3, 0, 0, 34, 17},  // last indices 99 and 48
      {101, 51, 3, 1, 0, 35, 17},  // the last column copies node 100
      {101, 51, 3, 0, 1, 34, 18},
      {101, 51, 3, 1, 1, 35, 18},
      {101, 51, 5, 1, 1, 21, 11},  // 100 and 50 divide: no extra column
      {10, 10, 1, 1, 1, 10, 10},   // factor 1 copies the grid
      {10, 10, 0, 0, 0, 10, 10},   // a factor below 1 counts as 1
      {2, 2, 4, 0, 0, 1, 1},
      {2, 2, 4, 1, 1, 2, 2},
  };
  for (const ThinCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << " by " << c.n << " edges " << c.x_edge << c.y_edge);
    ASSERT_EQ(DefineBlock(c.nx, c.ny, 0.5, 10.0), 1);
    Paint(0.0f);
    // The expected values are copied out first, since thinning replaces the contents of the grid.
    std::vector<float> src(grid_heights, grid_heights + grid_cells);
    std::vector<uint8_t> src_attr(grid_attributes, grid_attributes + grid_cells);
    std::vector<int32_t> src_line(grid_line_numbers, grid_line_numbers + grid_cells);
    thin_count = c.n;
    thin_add_edge[0] = c.x_edge;
    thin_add_edge[1] = c.y_edge;
    const int32_t n = c.n < 1 ? 1 : c.n;
    ThinGrid();
    ASSERT_EQ(grid_nx, c.want_nx);
    ASSERT_EQ(grid_ny, c.want_ny);
    EXPECT_EQ(grid_cells, c.want_nx * c.want_ny);
    EXPECT_DOUBLE_EQ(grid_pitch, 0.5 * n);
    // The corner follows from the uniform new pitch, also with an added edge column: 35 columns at
    // 1.5 end at 10 + 34 x 1.5 = 61, while the source ended at 60.
    EXPECT_DOUBLE_EQ(stock_top_corner[0], 10 + (c.want_nx - 1) * 0.5 * n);
    EXPECT_DOUBLE_EQ(stock_top_corner[1], 20 + (c.want_ny - 1) * 0.5 * n);
    EXPECT_DOUBLE_EQ(grid_node_area, 0.25 * n * n);
    EXPECT_EQ(watched_node, grid_cells + 1);
    for (int32_t r = 0; r < c.want_ny; ++r)
      for (int32_t col = 0; col < c.want_nx; ++col) {
        // The clamp finds the source of an added edge column: column 34 by 3 would be node 102 and
        // takes node 100 instead.
        int32_t si = std::min(col * n, c.nx - 1), sj = std::min(r * n, c.ny - 1);
        int32_t s = si + sj * c.nx, d = col + r * c.want_nx;
        ASSERT_EQ(grid_heights[d], src[s]) << col << "," << r;
        ASSERT_EQ(grid_attributes[d], src_attr[s]);
        ASSERT_EQ(grid_line_numbers[d], src_line[s]);
      }
  }
}

TEST_F(WorkGridOpsTest, RemovedVolumeOfAKnownPocket) {
  ASSERT_EQ(DefineBlock(101, 101, 1.0, 10.0), 1);
  ComputeVolumeDifference();
  EXPECT_EQ(volume_difference, 0.0);  // right after a snapshot
  // Interior pocket 21 x 31 nodes, 5 deep: every node weighs a full cell.
  for (int32_t j = 30; j <= 60; ++j)
    for (int32_t i = 20; i <= 40; ++i) grid_heights[GridIndex(i, j)] = 5.0f;
  ComputeVolumeDifference();
  // Removed material counts negative. The pocket takes 21 x 31 = 651 nodes of area 1, each 5 deep,
  // so the result is -3255.
  EXPECT_NEAR(volume_difference, -5.0 * 21 * 31, 1e-9);
  // A pocket along the first row and into the corner: border nodes weigh a
  // half, the corner a quarter.
  SaveUndoSnapshot();
  for (int32_t i = 0; i <= 9; ++i) grid_heights[GridIndex(i, 0)] -= 2.0f;
  ComputeVolumeDifference();
  // One corner node at a quarter and nine border nodes at a half weigh 4.75 cells; at 2 deep that
  // is -9.5.
  EXPECT_NEAR(volume_difference, -2.0 * (0.25 + 9 * 0.5), 1e-9);
  // Material added counts positive; the pitch scales the node area.
  SaveUndoSnapshot();
  grid_heights[GridIndex(50, 50)] += 1.0f;
  // The area of a node at pitch 0.5, set directly; one node raised by 1 then adds 0.25.
  grid_node_area = 0.25;
  ComputeVolumeDifference();
  EXPECT_NEAR(volume_difference, 0.25, 1e-9);
}

TEST_F(WorkGridOpsTest, RemovedVolumeIsZeroWithoutTheSecondBuffer) {
  for (int32_t level : {3, 4}) {
    SetDataLevel(level);
    ASSERT_EQ(DefineBlock(20, 20, 1.0, 10.0), 1);
    grid_heights[45] = 0.0f;
    // A stale value, to show that the result is written as zero and not just left alone, although
    // a node was cut.
    volume_difference = 123;
    ComputeVolumeDifference();
    EXPECT_EQ(volume_difference, 0.0);
  }
}

TEST_F(WorkGridOpsTest, DataLevelMapping) {
  struct Case {
    int32_t level, undo, lines, back;
  };
  // The last two rows are out of range, and both 0 and 7 count as level 1.
  const Case cases[] = {{1, 1, 1, 1}, {2, 1, 0, 2}, {3, 0, 1, 3}, {4, 0, 0, 4}, {0, 1, 1, 1}, {7, 1, 1, 1}};
  for (const Case& c : cases) {
    SetDataLevel(c.level);
    EXPECT_EQ(keep_undo_layer, c.undo);
    EXPECT_EQ(keep_line_numbers, c.lines);
    EXPECT_EQ(GetDataLevel(), c.back);
  }
}

}  // namespace
