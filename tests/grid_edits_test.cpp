// Exact grids after the Z cut, crop, turns and mirrors, moves and the
// turn-over, and their undo.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "grid_edit_fixture.h"
#include "workpiece/grid_edits.h"
#include "workpiece/offset.h"

namespace {

// Checks workpiece edits against exact expected grids by running one shared test body over a table
// of cases. Each case builds a small grid, paints its attributes, saves an undo snapshot, sets
// global parameters and runs the edit. Heights, size, origin and top corner are then compared, and
// for data levels up to 2 the edit is undone and compared with copies taken beforehand. Grid and
// parameters are globals, so the fixtures reset the parameters before a test and free the grid
// after it. Separate tests cover round trips, turning over and refused crops.
struct EditCase {
  std::string name;
  std::function<void()> set;  // parameters
  std::function<int32_t()> edit;
  // Size of the grid before the edit; input must hold nx * ny heights, with i running fastest.
  int32_t nx, ny;
  std::vector<float> input;   // 3 x 2 unless nx/ny given by in_nx/in_ny
  std::vector<float> expected;
  // State expected after the edit: top is compared with stock_top_corner[2], floor with
  // grid_origin[2].
  double origin_x, origin_y, top, floor;
  int32_t out_nx, out_ny;
  // Above 2, the test stops before the undo half.
  int32_t data_level = 1;
  double pitch = 1.0;
};

// Edits read these globals, so a value left by one case would change the next. rotate_mirror_mode
// is not reset here: a test that turns the grid must set it itself.
void ResetParameters() {
  offset_direction = OFFSET_NORMAL;
  settings.offset_value = 0;
  cut_z_value = 0;
  cut_z_min = 0;
  cut_to_bottom = 0;
  bottom_to_minimum = 0;
  move_mode = 1;
  for (int k = 0; k < 3; ++k) move_shift[k] = move_position[k] = 0;
  flip_keep_paint = flip_keep_pen = flip_keep_cut_class = 0;
}

const std::vector<float> k32 = {0, 1, 2, 3, 4, 5};  // node (i, j) at i + 3j

// The table paints every node with attribute index + 1: bit 0 is set on
// the even indices.
std::function<void()> Offset(int32_t direction, float d) {
  // Captured by value because the setter runs long after Offset has returned.
  return [direction, d] {
    offset_direction = direction;
    settings.offset_value = d;
  };
}
// Height marking a hole. Offsets must pass it through unchanged and must not let it pull the floor
// down.
const float kHole = -100000.0f;
// Height of a unit sphere centred on the old surface at 2, half a unit off its axis: 2 + sqrt(1 -
// 0.25), about 2.866.
const float kCap = 2.0f + static_cast<float>(std::sqrt(0.75));  // a painted neighbour half a unit away

// Expected values are worked by hand. In cut_to_bottom_above_old_floor_takes_min, nodes at or
// above the cut of 3 drop to the higher of old floor 0 and minimum 0.5, so 3, 4 and 5 become 0.5,
// and node 0 is lifted to 0.5 too. In crop_window_clamped, x 1..7 and y -5..0 shrink to x 1..2 and
// y 0, leaving two nodes.
std::vector<EditCase> Cases() {
  // Modes 1, 2 and 3 turn by 90, 180 and -90 degrees; 4 reverses i and 5 reverses j.
  auto rot = [](int32_t m) { return [m] { rotate_mirror_mode = m; }; };
  return {
      {"offset_normal_plus_one_on_a_block", Offset(OFFSET_NORMAL, 1), [] { return OffsetWorkpiece(1.0); }, 3, 2,
       std::vector<float>(6, 2.0f), std::vector<float>(6, 3.0f), 0, 0, 3, 0, 3, 2},
      {"offset_horizontal_widens_a_step", Offset(OFFSET_HORIZONTAL, 1), [] { return OffsetWorkpiece(1.0); }, 5, 2,
       {0, 0, 2, 0, 0, 0, 0, 2, 0, 0}, {0, 2, 2, 2, 0, 0, 2, 2, 2, 0}, 0, 0, 2, 0, 5, 2},
      {"offset_keeps_holes", Offset(OFFSET_NORMAL, 1), [] { return OffsetWorkpiece(1.0); }, 3, 2,
       {2, 2, kHole, 2, 2, 2}, {3, 3, kHole, 3, 3, 3}, 0, 0, 3, 0, 3, 2},
      {"offset_minus_beside_a_hole_keeps_floor", Offset(OFFSET_NORMAL, -1), [] { return OffsetWorkpiece(-1.0); }, 3,
       2, {2, 2, kHole, 2, 2, 2}, {1, 1, kHole, 1, 1, 1}, 0, 0, 1, 0, 3, 2},
      {"offset_minus_below_the_floor_lowers_it", Offset(OFFSET_NORMAL, -1), [] { return OffsetWorkpiece(-1.0); }, 3,
       2, std::vector<float>(6, 0.5f), std::vector<float>(6, -0.5f), 0, 0, -0.5, -0.5, 3, 2},
      {"offset_painted_stays_inside", Offset(OFFSET_NORMAL, 1), OffsetPainted, 5, 2, std::vector<float>(10, 2.0f),
       {3, 2, 3, 2, 3, 2, 3, 2, 3, 2}, 0, 0, 3, 0, 5, 2, 1, 0.5},
      {"offset_painted_spreads", Offset(OFFSET_NORMAL, 1), OffsetPaintedSpread, 5, 2, std::vector<float>(10, 2.0f),
       {3, kCap, 3, kCap, 3, kCap, 3, kCap, 3, kCap}, 0, 0, 3, 0, 5, 2, 1, 0.5},
      {"offset_z", Offset(OFFSET_Z, 0.5f), OffsetWorkpieceZ, 3, 2, k32, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}, 0, 0,
       5.5, 0, 3, 2},
      {"offset_painted_z", Offset(OFFSET_Z, 0.5f), OffsetPaintedZ, 3, 2, k32, {0.5f, 1, 2.5f, 3, 4.5f, 5}, 0, 0, 5, 0,
       3, 2},
      {"cut_clips_above", [] { cut_z_value = 3.5f; cut_z_min = 1.0f; }, CutWorkpieceZ, 3, 2, k32,
       {1, 1, 2, 3, 3.5f, 3.5f}, 0, 0, 3.5, 1, 3, 2},
      {"cut_to_bottom_drops_to_old_floor", [] { cut_z_value = 3; cut_z_min = -1; cut_to_bottom = 1; }, CutWorkpieceZ, 3,
       2, k32, {0, 1, 2, 0, 0, 0}, 0, 0, 3, -1, 3, 2},
      {"cut_to_bottom_above_old_floor_takes_min", [] { cut_z_value = 3; cut_z_min = 0.5f; cut_to_bottom = 1; },
       CutWorkpieceZ, 3, 2, k32, {0.5f, 1, 2, 0.5f, 0.5f, 0.5f}, 0, 0, 3, 0.5, 3, 2},
      {"bottom_to_minimum_lifts_floor_nodes", [] { cut_z_value = 9; cut_z_min = 0; bottom_to_minimum = 1; },
       CutWorkpieceZ, 3, 2, k32, {0, 1, 2, 3, 4, 5}, 0, 0, 9, 0, 3, 2},
      {"crop_equal_to_grid_keeps_the_grid", [] { cut_z_value = 5; }, [] { return CropWorkpiece(0.02, 0.01, 2.0, 1.0); }, 3, 2, k32,
       k32, 0, 0, 5, 0, 3, 2},
      {"crop_window_clamped", [] { cut_z_value = 9; }, [] { return CropWorkpiece(1.0, -5.0, 7.0, 0.0); }, 3, 2, k32,
       {1, 2}, 1, 0, 2, 0, 2, 1},
      {"rotate_90", rot(1), RotateMirrorWorkpiece, 3, 2, k32, {3, 0, 4, 1, 5, 2}, -1, 0, 5, 0, 2, 3},
      {"rotate_180", rot(2), RotateMirrorWorkpiece, 3, 2, k32, {5, 4, 3, 2, 1, 0}, -2, -1, 5, 0, 3, 2},
      {"rotate_minus_90", rot(3), RotateMirrorWorkpiece, 3, 2, k32, {2, 5, 1, 4, 0, 3}, 0, -2, 5, 0, 2, 3},
      {"mirror_x", rot(4), RotateMirrorWorkpiece, 3, 2, k32, {2, 1, 0, 5, 4, 3}, -2, 0, 5, 0, 3, 2},
      {"mirror_y", rot(5), RotateMirrorWorkpiece, 3, 2, k32, {3, 4, 5, 0, 1, 2}, 0, -1, 5, 0, 3, 2},
      {"rotate_90_without_undo_layer", rot(1), RotateMirrorWorkpiece, 3, 2, k32, {3, 0, 4, 1, 5, 2}, -1, 0, 5, 0, 2, 3,
       4},
      {"move_shift", [] { move_mode = 1; move_shift[0] = 1; move_shift[1] = 2; move_shift[2] = 3; }, MoveWorkpiece, 3,
       2, k32, {3, 4, 5, 6, 7, 8}, 1, 2, 8, 3, 3, 2},
      {"move_to_position", [] { move_mode = 2; move_position[0] = -1; move_position[1] = 4; move_position[2] = -2; },
       MoveWorkpiece, 3, 2, k32, {-2, -1, 0, 1, 2, 3}, -1, 4, 3, -2, 3, 2},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class GridEditsTest : public ::testing::TestWithParam<EditCase> {
 protected:
  void SetUp() override { ResetParameters(); }
  // Runs even when an ASSERT leaves the test early, so the grid is still freed.
  void TearDown() override { FreeWorkGrid(); }
};

TEST_P(GridEditsTest, GivesTheExactGridAndUndoesByteForByte) {
  const EditCase& c = GetParam();
  MakeGrid(c.nx, c.ny, c.pitch, c.input, 0.0, c.data_level);
  // Distinct values let the undo check notice attributes restored to the wrong node.
  for (int64_t i = 0; i < grid_cells; ++i) grid_attributes[i] = uint8_t(i + 1);
  const std::vector<float> before_h = Heights();
  const std::vector<uint8_t> before_a = Attributes();
  const double before_origin[3] = {grid_origin[0], grid_origin[1], grid_origin[2]};
  // Must come before the edit, since UndoLastOperation returns to this state.
  SaveUndoSnapshot();
  c.set();
  ASSERT_EQ(c.edit(), 1);
  EXPECT_EQ(grid_nx, c.out_nx);
  EXPECT_EQ(grid_ny, c.out_ny);
  EXPECT_EQ(Heights(), c.expected);
  EXPECT_DOUBLE_EQ(grid_origin[0], c.origin_x);
  EXPECT_DOUBLE_EQ(grid_origin[1], c.origin_y);
  EXPECT_DOUBLE_EQ(stock_top_corner[2], c.top);
  EXPECT_DOUBLE_EQ(grid_origin[2], c.floor);
  // The far corner must follow the new origin and size: after rotate_90, x is -1 + 1 * 1 = 0.
  EXPECT_DOUBLE_EQ(stock_top_corner[0], grid_origin[0] + grid_last_i * c.pitch);
  EXPECT_DOUBLE_EQ(stock_top_corner[1], grid_origin[1] + grid_last_j * c.pitch);
  if (c.data_level > 2) return;
  UndoLastOperation();
  EXPECT_EQ(Heights(), before_h);
  EXPECT_EQ(Attributes(), before_a);
  // Compared exactly, unlike the origin after the edit: undo has to restore the saved value, not
  // recompute it.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(grid_origin[k], before_origin[k]);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Edits, GridEditsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

class GridEditsPlainTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetParameters(); }
  void TearDown() override { FreeWorkGrid(); }
};

// Node (i, j) goes to (ny - 1 - j, i). Here (2, 0) lands on (1, 2), index 1 + 2 * 2 = 5, and old y
// 0..1 becomes x -1..0.
TEST_F(GridEditsPlainTest, RotateMode1SendsNode20ToIndex5) {
  MakeGrid(3, 2, 1.0, {0, 0, 7, 0, 0, 0});
  SaveUndoSnapshot();
  rotate_mirror_mode = 1;
  ASSERT_EQ(RotateMirrorWorkpiece(), 1);
  EXPECT_EQ(grid_heights[5], 7.0f);
  EXPECT_EQ(grid_origin[0], -1.0);
  EXPECT_EQ(grid_origin[1], 0.0);
}

TEST_F(GridEditsPlainTest, QuarterTurnAndBackRestores) {
  std::vector<float> h(35);
  // Multiples of 0.5 are exact in float, so the heights can be compared with ==.
  for (int i = 0; i < 35; ++i) h[i] = float(i * 0.5);
  MakeGrid(7, 5, 0.5, h);
  SaveUndoSnapshot();
  rotate_mirror_mode = 1;
  // 7 x 5 becomes 5 x 7, so there are now more rows than the grid was made with.
  ASSERT_EQ(RotateMirrorWorkpiece(), 1);
  // The side-wall tables fit the turned grid.
  EXPECT_GE(grid_alloc_state.row_capacity, grid_ny);
  EXPECT_GE(grid_alloc_state.column_capacity, grid_nx);
  UndoLastOperation();
  EXPECT_EQ(Heights(), h);
  SaveUndoSnapshot();
  // The mode is still 1, as undo is not expected to touch it.
  ASSERT_EQ(RotateMirrorWorkpiece(), 1);
  SaveUndoSnapshot();
  // The opposite turn also brings the origin back, from x = -2 to 0.
  rotate_mirror_mode = 3;
  ASSERT_EQ(RotateMirrorWorkpiece(), 1);
  EXPECT_EQ(Heights(), h);
  EXPECT_EQ(grid_nx, 7);
  EXPECT_DOUBLE_EQ(grid_origin[0], 0.0);
  EXPECT_DOUBLE_EQ(grid_origin[1], 0.0);
}

TEST_F(GridEditsPlainTest, FlipTurnsOverWithTheKeptBits) {
  MakeGrid(2, 1, 1.0, {0, 5});
  grid_attributes[0] = 0xFF;
  grid_attributes[1] = 0x31;
  flip_keep_paint = 1;
  flip_keep_cut_class = 1;
  SaveUndoSnapshot();
  ASSERT_EQ(FlipWorkpiece(1), 1);
  // Each height becomes 15 - h and the order along i reverses: 5 gives 10 at node 0, 0 gives 15 at
  // node 1.
  EXPECT_EQ(Heights(), (std::vector<float>{10, 15}));
  // Attributes travel with their nodes. 0xFF becomes 0xF1: bits 1 to 3 are cleared while
  // flip_keep_pen is 0.
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0x31, 0xF1}));
  EXPECT_EQ(stock_top_corner[2], 15.0);
  MakeGrid(1, 2, 1.0, {0, 5}, 0.0, 4);
  // Mode 2 reverses along j instead, giving the same heights on a 1 x 2 grid.
  ASSERT_EQ(FlipWorkpiece(2), 1);
  EXPECT_EQ(Heights(), (std::vector<float>{10, 15}));
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0, 0}));
}

TEST_F(GridEditsPlainTest, EmptyCropIsRefused) {
  MakeGrid(3, 2, 1.0, k32);
  SaveUndoSnapshot();
  // The window starts at x = 5, past the last node at x = 2.
  EXPECT_EQ(CropWorkpiece(5.0, 0.0, 9.0, 1.0), 0);
  // The window ends at x = 0, before its start at 1; the refusal must leave heights and size
  // alone.
  EXPECT_EQ(CropWorkpiece(1.0, 0.0, 0.0, 1.0), 0);
  EXPECT_EQ(Heights(), k32);
  EXPECT_EQ(grid_nx, 3);
}

}  // namespace
