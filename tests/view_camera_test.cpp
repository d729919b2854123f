// View camera: sectors, projection, decimation, painter's order, grid
// projection, fitting, picking, unprojection and the light direction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_view.h"
#include "display/view_camera.h"

namespace {

// Owns a small grid held in the grid globals for the duration of a test, and
// restores the view state afterwards.
class ViewCameraTest : public ::testing::Test {
 protected:
  // Snapshots the whole view state, because the tests write straight into that global. The batch
  // flag is cleared because the view functions do nothing visible while it is set, as the last
  // test of this suite shows.
  void SetUp() override {
    saved_view_ = view_state;
    command_line.batch_no_display = 0;
  }
  // The grid globals point into vectors owned by this fixture, so they are set back to null before
  // the vectors are destroyed; a later test would otherwise read freed memory.
  void TearDown() override {
    view_state = saved_view_;
    work_state = WORK_NONE;
    grid_nx = grid_ny = grid_cells = 0;
    grid_last_i = grid_last_j = -1;
    grid_heights = nullptr;
    grid_coords = nullptr;
    grid_screen_points = nullptr;
    partial_projection = 0;
    command_line.batch_no_display = 0;
  }

  // Builds a flat grid of nx by ny nodes at one height and publishes it through the globals.
  // Extents count intervals, not nodes: 101 nodes at pitch 1 give a stock corner at 100. It may be
  // called repeatedly in one test, since the vectors are refilled and the pointers taken anew each
  // time. It leaves the work state as a block, so a test that needs another kind sets it
  // afterwards.
  void MakeGrid(int nx, int ny, double pitch, float height = 0.0f) {
    grid_nx = nx;
    grid_ny = ny;
    grid_last_i = nx - 1;
    grid_last_j = ny - 1;
    grid_cells = nx * ny;
    grid_pitch = pitch;
    grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
    stock_top_corner[0] = (nx - 1) * pitch;
    stock_top_corner[1] = (ny - 1) * pitch;
    stock_top_corner[2] = height;
    stock_bottom_z = 0.0;
    // Heights are stored row by row: node (i, j) sits at index i + j * nx.
    heights_.assign(static_cast<size_t>(nx) * ny, height);
    // One coordinate table serves both axes, so it must be as long as the larger node count.
    coords_.resize(static_cast<size_t>(std::max(nx, ny)));
    for (size_t k = 0; k < coords_.size(); ++k) coords_[k] = k * pitch;
    // The buffer holds the x values of all nodes first and then their y values, hence the factor
    // 2. The filler -777 marks nodes that were not projected, which the partial projection and
    // batch tests rely on.
    screen_.assign(2 * static_cast<size_t>(nx) * ny, -777);
    // The pointers are taken only after the vectors have their final size, because assign and
    // resize may move the storage.
    grid_heights = heights_.data();
    grid_coords = coords_.data();
    grid_screen_points = screen_.data();
    work_state = WORK_BLOCK;
  }

  // Writing the angles alone changes nothing that is derived from them; UpdateViewRotation has to
  // follow before any projection.
  void SetAngles(float a, float b) {
    view_state.view_angle_a = a;
    view_state.view_angle_b = b;
    UpdateViewRotation();
  }

  // Both accessors read the fixture's own buffer with the current grid width, so they are valid
  // only for the grid of the latest MakeGrid call.
  int32_t ScreenX(int i, int j) const { return screen_[i + j * grid_nx]; }
  int32_t ScreenY(int i, int j) const { return screen_[grid_cells + i + j * grid_nx]; }

  ViewState saved_view_;
  std::vector<float> heights_;
  std::vector<double> coords_;
  std::vector<int32_t> screen_;
};

// ---------------------------------------------------------------------------
TEST_F(ViewCameraTest, SectorPerAzimuth) {
  // The four axis azimuths 0, 90, 180 and 270 have sectors of their own (0, 3, 6, 9). Each
  // quadrant between them is split in the middle, and the split angle belongs to the upper half:
  // 44.999 gives 1, but 45 gives 2.
  struct Case {
    double a;
    int32_t sector;
  } cases[] = {{0, 0},   {10, 1},   {44.999, 1}, {45, 2},  {60, 2},   {90, 3},   {100, 4},
               {135, 5}, {150, 5},  {180, 6},    {200, 7}, {225, 8},  {250, 8},  {270, 9},
               {300, 10}, {315, 11}, {359.9, 11}};
  for (const Case& c : cases) EXPECT_EQ(ComputeViewSector(c.a), c.sector) << "azimuth " << c.a;

  // UpdateViewRotation sets the sector only with a workpiece.
  MakeGrid(3, 3, 1.0);
  SetAngles(135.0f, 45.0f);
  EXPECT_EQ(view_state.view_sector, 5);
  work_state = WORK_NONE;
  // Azimuth 225 would be sector 8, so the 5 still found below shows that the sector was left alone
  // without a workpiece.
  SetAngles(225.0f, 45.0f);
  EXPECT_EQ(view_state.view_sector, 5);
}

TEST_F(ViewCameraTest, EyeVectorAndIconAxes) {
  // The expected values follow (-sin a sin b, -cos a sin b, cos b), where a is the azimuth and b
  // the tilt from the vertical. For 0 and 45 this gives (0, -0.707, 0.707).
  SetAngles(0.0f, 45.0f);  // viewer on the -Y side
  EXPECT_NEAR(view_state.eye_vector[0], 0.0, 1e-12);
  EXPECT_NEAR(view_state.eye_vector[1], -std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(view_state.eye_vector[2], std::sqrt(0.5), 1e-12);
  SetAngles(90.0f, 90.0f);  // viewer on the -X side, horizontal
  EXPECT_NEAR(view_state.eye_vector[0], -1.0, 1e-12);
  EXPECT_NEAR(view_state.eye_vector[1], 0.0, 1e-12);
  EXPECT_NEAR(view_state.eye_vector[2], 0.0, 1e-12);
  SetAngles(0.0f, 0.0f);  // plan view: the Z axis of the icon has no length
  EXPECT_EQ(view_state.view_icon_axes[0][0], 30);
  EXPECT_EQ(view_state.view_icon_axes[0][1], 0);
  EXPECT_EQ(view_state.view_icon_axes[1][0], 0);
  // Screen y grows downwards, so an axis pointing up on the screen has a negative y.
  EXPECT_EQ(view_state.view_icon_axes[1][1], -30);
  EXPECT_EQ(view_state.view_icon_axes[2][1], 0);
  // The axes are 30 pixels long before foreshortening. X gives 30 cos 45 = 21.2 across and 30 sin
  // 45 cos 45 = 15 down; Z gives 30 sin 45 = 21.2 up. The whole-number results are 21, 15 and -21.
  SetAngles(315.0f, 45.0f);
  EXPECT_EQ(view_state.view_icon_axes[0][0], 21);
  EXPECT_EQ(view_state.view_icon_axes[0][1], 15);
  EXPECT_EQ(view_state.view_icon_axes[2][1], -21);
}

TEST_F(ViewCameraTest, ProjectionAtAxisAnglesAndPerspective) {
  struct Case {
    float a, b;
    int perspective;
    double x, y, z;
    double sx, sy;  // exact screen point
  } cases[] = {
      // Plan view ignores heights.
      {0, 0, 1, 13, 24, 100, 506.5, 392.5},
      {90, 0, 1, 13, 24, 100, 492.5, 394.5},
      {180, 0, 1, 13, 24, 100, 494.5, 408.5},
      {270, 0, 1, 13, 24, 100, 508.5, 406.5},
      // Side view: only the height moves y.
      {0, 90, 1, 13, 24, 8, 506.5, 394.5},
      {90, 90, 1, 13, 24, 8, 492.5, 394.5},
      // Axis azimuths switch perspective off.
      {0, 45, 1, 13, 24, 8, 506.5, 390.6005050633883},
      {180, 45, 1, 13, 24, 8, 494.5, 401.9142135623731},
      // General angles, orthographic and perspective.
      {30, 60, 0, 13, 24, 8, 501.69615242270663, 390.33974596215563},
      {30, 60, 1, 13, 24, 8, 501.6850953327228, 390.4336661357242},
  };
  // With offsets dx = 3, dy = 4 and dz = 3 from the rotation centre, the point lies dx cos a - dy
  // sin a to the right and (dx sin a + dy cos a) cos b + dz sin b upwards, times zoom 2. At 30/60
  // this is 1.196 right and 10.160 up of (500.5, 400.5). Perspective then scales both by eye
  // distance / (eye distance - depth): the depth is -2.799, so the factor is 300 / 302.799 =
  // 0.99076 and the offsets become 1.185 and 10.066.
  for (const Case& c : cases) {
    view_state.zoom = 2.0;
    view_state.rotation_centre[0] = 10;
    view_state.rotation_centre[1] = 20;
    view_state.rotation_centre[2] = 5;
    view_state.view_centre[0] = 500.5;
    view_state.view_centre[1] = 400.5;
    view_state.eye_distance = 300.0;
    view_state.perspective = c.perspective;
    // The view fields are set before the angles so that the rotation update sees the complete
    // state of this case, not leftovers of the one before.
    SetAngles(c.a, c.b);
    double fx = 0, fy = 0;
    ProjectPointExact(c.x, c.y, c.z, &fx, &fy);
    EXPECT_NEAR(fx, c.sx, 1e-9) << c.a << "/" << c.b;
    EXPECT_NEAR(fy, c.sy, 1e-9) << c.a << "/" << c.b;
    int16_t sx16 = 0, sy16 = 0;
    // The 16-bit variant returns the screen y as well as storing it. Both integer variants must
    // cut off the fraction of the exact result: 390.6005 becomes 390.
    int16_t ret = ProjectPoint(c.x, c.y, c.z, &sx16, &sy16);
    EXPECT_EQ(ret, sy16);
    EXPECT_EQ(sx16, static_cast<int16_t>(std::trunc(c.sx)));
    EXPECT_EQ(sy16, static_cast<int16_t>(std::trunc(c.sy)));
    int32_t sx32 = 0, sy32 = 0;
    ProjectPointInt(c.x, c.y, c.z, &sx32, &sy32);
    EXPECT_EQ(sx32, sx16);
    EXPECT_EQ(sy32, sy16);
  }
}

TEST_F(ViewCameraTest, TruncatesTowardsZeroAndSaturates) {
  SetAngles(0.0f, 0.0f);
  view_state.zoom = 1.0;
  view_state.rotation_centre[0] = view_state.rotation_centre[1] = view_state.rotation_centre[2] = 0;
  // A view centre of 0.5 keeps the results close to zero, where truncating and rounding down
  // differ.
  view_state.view_centre[0] = 0.5;
  view_state.view_centre[1] = 0.5;
  struct Case {
    double x, y;
    int32_t sx, sy;
  } cases[] = {
      {-4.2, 4.2, -3, -3},  // -3.7 -> -3 (not -4), 0.5 - 4.2 = -3.7 -> -3
      {-0.9, 0.9, 0, 0},    // -0.4 -> 0
      {1.2, -1.2, 1, 1},    // 1.7 -> 1
  };
  for (const Case& c : cases) {
    int16_t sx = 0, sy = 0;
    ProjectPoint(c.x, c.y, 0, &sx, &sy);
    EXPECT_EQ(sx, c.sx);
    EXPECT_EQ(sy, c.sy);
    int32_t ix = 0, iy = 0;
    ProjectPointInt(c.x, c.y, 0, &ix, &iy);
    EXPECT_EQ(ix, c.sx);
    EXPECT_EQ(iy, c.sy);
  }
  // Far points saturate in 16 bits instead of wrapping; 32 bits keep them.
  int16_t sx = 0, sy = 0;
  // The exact point is (40000.5, -39999.5). Both values exceed 16 bits, and wrapping would put the
  // point on the opposite side of the screen.
  ProjectPoint(40000.0, 40000.0, 0, &sx, &sy);
  EXPECT_EQ(sx, 32767);
  EXPECT_EQ(sy, -32768);
  int32_t ix = 0, iy = 0;
  ProjectPointInt(40000.0, 40000.0, 0, &ix, &iy);
  EXPECT_EQ(ix, 40000);
  EXPECT_EQ(iy, -39999);
  // The y axis is flipped, so -1e300 becomes a huge positive screen y and both results end at the
  // upper limit.
  ProjectPointInt(1e300, -1e300, 0, &ix, &iy);
  EXPECT_EQ(ix, INT32_MAX);
  EXPECT_EQ(iy, INT32_MAX);
}

TEST_F(ViewCameraTest, DisplayStepWithAndWithoutRemainder) {
  struct Case {
    int nx, ny;
    double zoom;
    int optimize;
    float dots;
    int decimate;
    int32_t step, columns, rows, column_width, row_width;
  } cases[] = {
      {101, 51, 0.18, 1, 1.0f, 1, 5, 21, 11, 5, 5},     // divides evenly: no extra column
      {103, 51, 0.18, 1, 1.0f, 1, 5, 22, 11, 2, 5},     // remainder column of 2 nodes
      {101, 54, 0.18, 1, 1.0f, 1, 5, 21, 12, 5, 3},     // remainder row
      {101, 51, 0.18, 1, 3.0f, 1, 15, 8, 5, 10, 5},     // "OPTIMIZE DOTS" 3
      {101, 51, 0.18, 0, 3.0f, 1, 5, 21, 11, 5, 5},     // optimising off: dots ignored
      {11, 6, 0.001, 1, 1.0f, 1, 5, 3, 2, 5, 5},        // capped at the smaller last index
      {101, 51, 50.0, 1, 1.0f, 1, 1, 101, 51, 1, 1},    // close up: every node
      {101, 51, 0.18, 1, 1.0f, 0, 1, 101, 51, 1, 1},    // decimate 0 forces every node
  };
  // At zoom 0.18 a step of 5 nodes is used, since 1 / 0.18 = 5.6, and 3 dots make it 15. For 101
  // columns and step 15 there are 6 full intervals up to node 90 and a last one of 10, so 8
  // columns are drawn. When the step divides evenly, as 100 / 5 does, the last width is the step
  // itself.
  for (const Case& c : cases) {
    MakeGrid(c.nx, c.ny, 1.0);
    view_state.zoom = c.zoom;
    view_state.optimize_drawing = c.optimize;
    view_state.optimize_dots = c.dots;
    // The step depends on the grid size, zoom and optimising settings, so these have to be in
    // place before the call.
    ComputeDisplayStep(c.decimate);
    SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << " zoom " << c.zoom);
    EXPECT_EQ(view_state.display_step, c.step);
    EXPECT_EQ(view_state.drawn_columns, c.columns);
    EXPECT_EQ(view_state.drawn_rows, c.rows);
    EXPECT_EQ(view_state.last_column_width, c.column_width);
    EXPECT_EQ(view_state.last_row_width, c.row_width);
    // Columns count nodes, and n nodes bound n - 1 cells, so the last zero-based cell index is n -
    // 2. The side walls need two points more than the drawn nodes for their floor corners.
    EXPECT_EQ(view_state.last_cell_column, c.columns - 2);
    EXPECT_EQ(view_state.side_wall_rows, c.rows + 2);
  }
}

TEST_F(ViewCameraTest, DrawnCountsDoNotWrapForWideGrids) {
  // 70001 does not fit in 16 bits; a narrow counter would wrap to 4465. Both the decimated and the
  // full path are checked, since either one sets the counts.
  MakeGrid(70001, 2, 0.01);
  view_state.zoom = 1000.0;
  ComputeDisplayStep(1);
  EXPECT_EQ(view_state.display_step, 1);
  EXPECT_EQ(view_state.drawn_columns, 70001);
  EXPECT_EQ(view_state.side_wall_columns, 70003);
  ComputeDisplayStep(0);
  EXPECT_EQ(view_state.drawn_columns, 70001);
  EXPECT_EQ(view_state.last_cell_column, 69999);
}

TEST_F(ViewCameraTest, PainterOrderPerQuadrant) {
  MakeGrid(11, 7, 1.0);
  view_state.zoom = 0.45;  // step 2: columns 0,2,..,10 (6), rows 0,2,4,6 (4)
  ComputeDisplayStep(1);
  ASSERT_EQ(view_state.display_step, 2);
  struct Case {
    // Tiles are drawn from far to near. The columns run down from the last up to azimuth 180 and
    // upwards beyond it, while the rows run upwards from 90 to 270 and down elsewhere. The values
    // at and next to each switch, such as 89 and 90 or 180 and 181, fix which side the boundary
    // belongs to.
    float a;
    int32_t col_first, col_dir;
    int32_t row_first, row_dir;
  } cases[] = {
      {0, 10, -1, 6, -1},  {45, 10, -1, 6, -1},  {89, 10, -1, 6, -1}, {90, 10, -1, 0, 1},
      {135, 10, -1, 0, 1}, {180, 10, -1, 0, 1},  {181, 0, 1, 0, 1},   {270, 0, 1, 0, 1},
      {271, 0, 1, 6, -1},  {315, 0, 1, 6, -1},
  };
  for (const Case& c : cases) {
    // The step computed before the loop stays in force; changing the angles alone has to renew the
    // order.
    SetAngles(c.a, 45.0f);
    SCOPED_TRACE(testing::Message() << "azimuth " << c.a);
    const TileOrder& col = view_state.column_order;
    const TileOrder& row = view_state.row_order;
    EXPECT_EQ(col.first_node, c.col_first);
    EXPECT_EQ(col.direction, c.col_dir);
    // The node step carries the sign of the direction, so a drawing loop can add it either way.
    EXPECT_EQ(col.node_step, 2 * c.col_dir);
    EXPECT_EQ(col.last_node, c.col_dir > 0 ? 10 : 0);
    // Six drawn columns bound cells 0 to 4 and four drawn rows bound cells 0 to 2, so the cell
    // range ends one short of the node count.
    EXPECT_EQ(col.first_cell, c.col_dir > 0 ? 0 : 4);
    EXPECT_EQ(col.last_cell, c.col_dir > 0 ? 4 : 0);
    EXPECT_EQ(row.first_node, c.row_first);
    EXPECT_EQ(row.direction, c.row_dir);
    EXPECT_EQ(row.first_cell, c.row_dir > 0 ? 0 : 2);
    EXPECT_EQ(row.last_node, c.row_dir > 0 ? 6 : 0);
  }
}

// Plan view, 10 px per mm, node (i, j) at (200 + 10 i, 200 - 10 j).
class PickTest : public ViewCameraTest {
 protected:
  // Repeats the base SetUp first, because that saves the view state which TearDown restores.
  void SetUp() override {
    ViewCameraTest::SetUp();
    MakeGrid(5, 5, 1.0);
    view_state.zoom = 10.0;
    view_state.rotation_centre[0] = view_state.rotation_centre[1] = view_state.rotation_centre[2] = 0;
    view_state.view_centre[0] = 200.5;
    view_state.view_centre[1] = 200.5;
    view_state.draw_area_rect = ScreenRect{150, 100, 235, 195};
    view_state.draw_area_width = 85;
    view_state.draw_area_height = 95;
    // The order matters: the angles give the rotation, the step selects the nodes, and only then
    // can the grid be projected. Picking searches these stored screen points, so a later view
    // change without a new projection would leave it on old positions.
    SetAngles(0.0f, 0.0f);
    ComputeDisplayStep(0);
    ProjectGridToScreen();
  }
};

TEST_F(PickTest, ProjectsGridAndVisiblePart) {
  EXPECT_EQ(ScreenX(0, 0), 200);
  EXPECT_EQ(ScreenY(0, 0), 200);
  EXPECT_EQ(ScreenX(4, 3), 240);
  EXPECT_EQ(ScreenY(4, 3), 170);
  // Row 0 lies below the bottom edge and column 4 beyond the right edge.
  EXPECT_EQ(view_state.visible_columns[0], 0);
  EXPECT_EQ(view_state.visible_columns[1], 3);
  EXPECT_EQ(view_state.visible_rows[0], 1);
  EXPECT_EQ(view_state.visible_rows[1], 4);
  // Azimuth 0: columns drawn from the last down, rows from the last down.
  EXPECT_EQ(view_state.draw_range.column_start, 3);
  // These indices are cells, not nodes. Rows 1 to 4 are visible, yet cell 0 between rows 0 and 1
  // is still drawn because one of its edges shows; in the same way column cell 3 reaches out to
  // the invisible column 4.
  EXPECT_EQ(view_state.draw_range.column_end, 0);
  EXPECT_EQ(view_state.draw_range.row_start, 3);
  EXPECT_EQ(view_state.draw_range.row_end, 0);
  // Side walls: drawn nodes plus two floor points.
  ASSERT_EQ(side_wall_points[0].size(), 7u);
  // The sizes are asserted rather than expected because the lines below index into the vectors.
  ASSERT_EQ(side_wall_points[1].size(), 7u);
  // The wall points are stored by rising node number although drawing runs downwards: index 4 is
  // node (4, 0) at (240, 200).
  EXPECT_EQ(side_wall_points[0][4].x, 240);  // near row j = 0 (last of the row order)
  EXPECT_EQ(side_wall_points[0][4].y, 200);
  EXPECT_EQ(side_wall_points[1][4].x, 200);  // near column i = 0
  EXPECT_EQ(side_wall_points[1][4].y, 160);
  // The floor corners hold four x values followed by four y values, so entries 3 and 7 belong to
  // one corner, node (4, 4) at (240, 160).
  EXPECT_EQ(view_state.box_floor_corners[3], 240);
  EXPECT_EQ(view_state.box_floor_corners[7], 160);
}

TEST_F(PickTest, CellUnderPoint) {
  struct Case {
    int x, y;
    int i, j;
  } cases[] = {
      {205, 192, 0, 1},  // cell reaching below the bottom edge is hit; C before D on a tie
      {205, 185, 0, 1},  // all four corners of cell (0, 1) equally far: A
      {202, 188, 0, 1},  // nearest corner A of cell (0, 1)
      {218, 187, 2, 1},  // nearest corner B of cell (1, 1)
      {222, 172, 2, 3},  // nearest corner C of cell (2, 2)
      {232, 180, -1, 0}, // the cell reaching beyond the right edge is not hit
      {150, 150, -1, 0}, // on the left edge: outside
      {300, 150, -1, 0}, // outside the drawing area
      {160, 150, -1, 0}, // inside the area but over no cell
  };
  for (const Case& c : cases) {
    // Starting from 7 shows that a miss really writes its result, -1 in i and 0 in j. Only i tells
    // a miss from a hit.
    int i = 7, j = 7;
    int found = FindGridCellAtScreenPoint(c.x, c.y, &i, &j);
    EXPECT_EQ(i, c.i) << c.x << "," << c.y;
    EXPECT_EQ(j, c.j) << c.x << "," << c.y;
    EXPECT_EQ(found, c.i >= 0 ? 1 : 0);
  }
}

TEST_F(PickTest, CornerTiesGoToFirstCorner) {
  // Cell (1,1)-(2,2): A (210,190), B (220,190), C (210,180), D (220,180).
  int i = 0, j = 0;
  ASSERT_EQ(FindGridCellAtScreenPoint(215, 185, &i, &j), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 1);  // A
  // B and D are both 3 across and 5 up or down away, so their distances are equal and the corner
  // tested first wins. The search order is therefore part of the behaviour.
  ASSERT_EQ(FindGridCellAtScreenPoint(217, 185, &i, &j), 1);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 1);  // B before D
  ASSERT_EQ(FindGridCellAtScreenPoint(215, 183, &i, &j), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 2);  // C before D
}

TEST_F(PickTest, PickRecordsCursorAndHonoursReset) {
  int i = 0, j = 0;
  EXPECT_EQ(PickGridCellAtCursor(ScreenPoint{202, 188}, &i, &j), 1);
  EXPECT_EQ(view_state.picked_cell[0], 0);
  EXPECT_EQ(view_state.picked_cell[1], 1);
  EXPECT_EQ(view_state.cursor_point.x, 202);
  EXPECT_EQ(PickGridCellAtCursor(ScreenPoint{222, 172}, &i, &j), 1);
  EXPECT_EQ(view_state.previous_cursor_point.x, 202);
  // The pending reset is used up by one call. The cursor lies over a cell here, yet the call
  // reports a miss, clears the picked cell and the flag, and skips the recording.
  view_state.pick_reset_pending = 1;
  EXPECT_EQ(PickGridCellAtCursor(ScreenPoint{202, 188}, &i, &j), 0);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(view_state.picked_cell[0], -1);
  EXPECT_EQ(view_state.pick_reset_pending, 0);
  EXPECT_EQ(view_state.cursor_point.x, 222);  // nothing else recorded
}

TEST_F(ViewCameraTest, NothingVisibleGivesZeroRanges) {
  MakeGrid(4, 4, 1.0);
  view_state.zoom = 10.0;
  view_state.rotation_centre[0] = 1000;  // the grid lies far off to the left
  SetViewDrawArea(600, 400);
  SetAngles(30.0f, 45.0f);
  ComputeDisplayStep(0);
  ProjectGridToScreen();
  // An empty result reads 0 to 0, the same as a range holding only index 0, so the ranges alone do
  // not tell a caller that nothing is visible.
  EXPECT_EQ(view_state.visible_columns[0], 0);
  EXPECT_EQ(view_state.visible_columns[1], 0);
  EXPECT_EQ(view_state.visible_rows[0], 0);
  EXPECT_EQ(view_state.visible_rows[1], 0);
}

TEST_F(ViewCameraTest, PartialProjectionKeepsNodesOutsideTheWindow) {
  MakeGrid(6, 6, 1.0);
  work_state = WORK_SURFACE;
  view_state.zoom = 10.0;
  SetViewDrawArea(800, 600);
  SetAngles(30.0f, 45.0f);
  ComputeDisplayStep(0);
  // The window is written by hand after ComputeDisplayStep and before the projection, so that it
  // differs from what a full projection would find: columns 1 to 2 and rows 2 to 3.
  view_state.visible_columns[0] = 1;
  view_state.visible_columns[1] = 2;
  view_state.visible_rows[0] = 2;
  view_state.visible_rows[1] = 3;
  partial_projection = 1;
  ProjectGridToScreen();
  EXPECT_EQ(ScreenX(0, 0), -777);
  EXPECT_EQ(ScreenX(5, 5), -777);
  EXPECT_NE(ScreenX(1, 2), -777);
  EXPECT_NE(ScreenX(2, 3), -777);
  // The request counts for one projection only; the flag is cleared by the call.
  EXPECT_EQ(partial_projection, 0);
  // A block is always projected whole.
  work_state = WORK_BLOCK;
  // Node (0, 0) still holds the filler from the partial pass above, so a changed value proves that
  // the request was ignored.
  partial_projection = 1;
  ProjectGridToScreen();
  EXPECT_NE(ScreenX(0, 0), -777);
}

TEST_F(ViewCameraTest, UnprojectInvertsTheOrthographicProjection) {
  SetViewDrawArea(1001, 615);
  // The drawing area begins at x 140 and y 15. The centre is 140 + (1001 - 140) / 2 = 570 across
  // and 15 + (615 - 15) / 2 = 315 down.
  ASSERT_EQ(view_state.view_centre_px[0], 570);
  ASSERT_EQ(view_state.view_centre_px[1], 315);
  view_state.perspective = 0;
  view_state.zoom = 3.5;
  view_state.rotation_centre[0] = 12;
  view_state.rotation_centre[1] = -7;
  view_state.rotation_centre[2] = 30;
  struct Case {
    float a, b;
    int x, y;
  } cases[] = {{315, 45, 700, 100}, {30, 60, 200, 500}, {0, 0, 571, 316}, {200, 89, 900, 20},
               {90, 10, 140, 615}};
  for (const Case& c : cases) {
    SetAngles(c.a, c.b);
    double p[3];
    // For 0/0 and pixel (571, 316), one pixel right and down of the centre, the offset is 1 / 3.5
    // = 0.286, so the point is (12.286, -7.286, 30).
    UnprojectScreenPoint(c.x, c.y, p);
    // On the plane through the rotation centre facing the viewer...
    double depth = 0;
    // The sum is the dot product with the eye vector, which is the distance from that plane
    // towards the viewer.
    for (int k = 0; k < 3; ++k) depth += (p[k] - view_state.rotation_centre[k]) * view_state.eye_vector[k];
    EXPECT_NEAR(depth, 0.0, 1e-9);
    // ...and projecting back onto the pixel (the view centre carries +0.5).
    double sx = 0, sy = 0;
    ProjectPointExact(p[0], p[1], p[2], &sx, &sy);
    EXPECT_NEAR(sx, c.x + 0.5, 1e-9) << c.a << "/" << c.b;
    EXPECT_NEAR(sy, c.y + 0.5, 1e-9) << c.a << "/" << c.b;
  }
}

TEST_F(ViewCameraTest, ZoomToFitFillsNineTenths) {
  MakeGrid(101, 51, 1.0, 20.0f);
  SetViewDrawArea(1140, 615);  // 1000 x 600
  view_state.perspective = 0;
  SetAngles(315.0f, 45.0f);
  SetRotationCentreToWorkpiece();
  // The view direction and the rotation centre must be set first, since the fit measures the
  // projected corners. Here the height limits it: the stock covers about 89 pixels vertically at
  // zoom 1, so 540 / 89 gives a zoom near 6.1, while the width would allow 8.5.
  ZoomToFit();
  int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
  for (int k = 0; k < 8; ++k) {
    int32_t sx, sy;
    // The bits of k choose the corner: bit 0 for x, bit 1 for y and bit 2 for z, so k = 5 is (100,
    // 0, 20).
    ProjectPointInt((k & 1) ? 100 : 0, (k & 2) ? 50 : 0, (k & 4) ? 20 : 0, &sx, &sy);
    min_x = std::min(min_x, sx);
    max_x = std::max(max_x, sx);
    min_y = std::min(min_y, sy);
    max_y = std::max(max_y, sy);
  }
  // The corners are measured in whole pixels at zoom 1, so the fit is good to
  // about one pixel in a hundred.
  const double fill = std::max((max_x - min_x) / 900.0, (max_y - min_y) / 540.0);
  EXPECT_GT(fill, 0.97);
  EXPECT_LT(fill, 1.03);
  EXPECT_GE(view_state.display_step, 1);
}

TEST_F(ViewCameraTest, ZoomStaysInRange) {
  MakeGrid(1001, 1001, 1.0, 50.0f);
  SetViewDrawArea(1140, 615);
  SetAngles(315.0f, 45.0f);
  SetRotationCentreToWorkpiece();
  view_state.eye_distance = 20 * view_state.rotation_centre[0];  // as a fresh workpiece sets it
  // A fit into an empty drawing area must not leave a zero zoom behind.
  view_state.draw_area_width = 0;
  ZoomToFit();
  EXPECT_GE(view_state.zoom, VIEW_ZOOM_MIN);
  // A huge zoom is clamped so that every stock corner stays in range,
  // wherever the rotation centre sits on the part.
  view_state.zoom = 1e12;
  ClampViewZoom();
  EXPECT_LT(view_state.zoom, 1e12);
  // The zoom is not clamped again after this move. With the centre at a corner the opposite one is
  // about 1415 away instead of about 708, so the limit has to allow for the full diagonal
  // beforehand.
  SetRotationCentreAtCell(0, 0);
  for (float a : {0.0f, 30.0f, 315.0f}) {
    SetAngles(a, 60.0f);
    for (int k = 0; k < 8; ++k) {
      double sx, sy;
      ProjectPointExact((k & 1) ? 1000 : 0, (k & 2) ? 1000 : 0, (k & 4) ? 50 : 0, &sx, &sy);
      EXPECT_LE(std::fabs(sx), VIEW_ZOOM_RANGE_PX);
      EXPECT_LE(std::fabs(sy), VIEW_ZOOM_RANGE_PX);
    }
  }
}

TEST_F(ViewCameraTest, RotationCentreSetters) {
  MakeGrid(11, 21, 0.5, 8.0f);
  // The index is i + j * 11, so these are the nodes (3, 4) and (10, 20), the latter being the last
  // one.
  heights_[3 + 4 * 11] = 2.5f;
  heights_[10 + 20 * 11] = 6.0f;
  SetRotationCentreAtCell(3, 4);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[0], 1.5);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[1], 2.0);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[2], 2.5);
  // Indices beyond the grid keep x and y but take the clamped node's height.
  SetRotationCentreAtCell(15, 30);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[0], 7.5);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[2], 6.0);
  SetRotationCentreToWorkpiece();
  // The centre is half of node count times pitch, here 2.75, and not half of the stock length of
  // 5.0. It lies half a pitch beyond the middle node.
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[0], 11 * 0.5 / 2);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[1], 21 * 0.5 / 2);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[2], 4.0);
  view_state.target_area_set = 1;
  grid_origin[0] = 100;
  grid_origin[1] = 200;
  const double area[6] = {110, 210, -5, 120, 230, 15};
  // The area holds the lower corner and then the upper one in absolute coordinates. Its middle
  // less the grid origin is the new centre: (110 + 120) / 2 - 100 = 15 for x.
  for (int k = 0; k < 6; ++k) view_state.target_area[k] = area[k];
  SetRotationCentreToWorkpiece();
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[0], 15);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[1], 20);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[2], 5);
  view_state.view_plane_point[0] = 1;
  view_state.view_plane_point[1] = 2;
  view_state.view_plane_point[2] = 3;
  SetRotationCentreToViewPoint();
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[2], 3);
}

TEST_F(ViewCameraTest, NewWorkpieceAndUndoResize) {
  struct Case {
    int nx, ny;
    double pitch;
    float top;
    double eye;
  } cases[] = {{101, 51, 1.0, 20.0f, 1010.0},   // 20 x centre x
               {11, 41, 1.0, 5.0f, 410.0},      // 20 x centre y
               {5, 5, 1.0, 2.0f, 300.0},        // at least 300
               {5, 5, 1.0, 80.0f, 800.0}};      // 10 x stock height
  for (const Case& c : cases) {
    MakeGrid(c.nx, c.ny, c.pitch, c.top);
    view_state.zoom = 1.0;
    // The eye distance is the largest of 20 times either centre coordinate, 10 times the stock
    // height and 300. For 101 x 51 these are 1010, 510, 200 and 300, so 1010 wins.
    ResetViewForNewWorkpiece();
    EXPECT_DOUBLE_EQ(view_state.rotation_centre[0], c.nx * c.pitch / 2);
    EXPECT_DOUBLE_EQ(view_state.rotation_centre[2], c.top / 2.0);
    EXPECT_DOUBLE_EQ(view_state.eye_distance, c.eye) << c.nx << "x" << c.ny;
  }
  InstallViewGridHooks();
  EXPECT_EQ(grid_hooks.reset_view, &ResetViewForNewWorkpiece);
  EXPECT_EQ(grid_hooks.undo_resized, &AdjustViewAfterUndoResize);
  // The hooks are global, so they are emptied again before other tests use the grid code.
  grid_hooks = GridHooks{};
  // The last case left the centre at (2.5, 2.5). The shift is subtracted from it, so a negative
  // shift moves the centre up.
  AdjustViewAfterUndoResize(1.5, -2.0);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[0], 2.5 - 1.5);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[1], 2.5 + 2.0);
}

TEST_F(ViewCameraTest, ApplyViewAnglesTurnsAboutTheNodeUnderTheCursor) {
  MakeGrid(5, 5, 1.0);
  heights_[2 + 3 * 5] = 4.0f;
  view_state.zoom = 10.0;
  view_state.rotation_centre[0] = view_state.rotation_centre[1] = view_state.rotation_centre[2] = 0;
  view_state.draw_area_rect = ScreenRect{150, 100, 400, 300};
  view_state.view_centre[0] = 200.5;
  view_state.view_centre[1] = 200.5;
  SetAngles(0.0f, 0.0f);
  ComputeDisplayStep(0);
  ProjectGridToScreen();
  view_only_repaint = 0;
  // The angle is changed after the projection on purpose: the node is looked up in the screen
  // points of the old plan view, where (2, 3) lies at (220, 170), next to the cursor. The new
  // centre also takes that node's height of 4.
  view_state.view_angle_a = 90.0f;
  ApplyViewAngles(0, ScreenPoint{219, 171});  // nearest node (2, 3)
  EXPECT_EQ(view_only_repaint, 1);
  EXPECT_DOUBLE_EQ(view_state.view_angles[0], 90.0);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[0], 2.0);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[1], 3.0);
  EXPECT_DOUBLE_EQ(view_state.rotation_centre[2], 4.0);
}

TEST_F(ViewCameraTest, LightDirection) {
  view_state.light_azimuth = 90.0;
  view_state.light_polar = 30.0;
  // Mode 1 turns the angles into the vector (sin p cos a, sin p sin a, cos p), with p measured
  // from the vertical. Mode 2, used below, goes from the tilt frame to the vector and then derives
  // the angles from it.
  UpdateLightDirection(1);
  EXPECT_NEAR(view_state.light_vector[0], 0.0, 1e-12);
  EXPECT_NEAR(view_state.light_vector[1], 0.5, 1e-12);
  EXPECT_NEAR(view_state.light_vector[2], std::sqrt(0.75), 1e-12);

  // Tilt frame: reference azimuth 0, tilt 30, radius 1, horizontal part 0.
  const double frame[5] = {0.0, 30.0, 1.0, 0.0, 0.0};
  for (int k = 0; k < 5; ++k) view_state.light_tilt_frame[k] = frame[k];
  UpdateLightDirection(2);
  EXPECT_NEAR(view_state.light_vector[0], 0.0, 1e-12);
  EXPECT_NEAR(view_state.light_vector[1], 0.5, 1e-12);
  EXPECT_NEAR(view_state.light_azimuth, 90.0, 1e-9);
  EXPECT_NEAR(view_state.light_polar, 30.0, 1e-9);
  // Negative y: the azimuth is 360 minus the angle.
  view_state.light_tilt_frame[1] = -30.0;
  UpdateLightDirection(2);
  EXPECT_NEAR(view_state.light_azimuth, 270.0, 1e-9);
  // Straight up: both angles 0, the vector kept.
  view_state.light_tilt_frame[1] = 0.0;
  // A vertical vector has no horizontal part and thus no defined azimuth, so this case needs a
  // result of its own.
  UpdateLightDirection(2);
  EXPECT_EQ(view_state.light_azimuth, 0.0);
  EXPECT_EQ(view_state.light_polar, 0.0);
  EXPECT_NEAR(view_state.light_vector[2], 1.0, 1e-12);
}

TEST_F(ViewCameraTest, OffsetPointAlongDirection) {
  const double base[3] = {1, 2, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, w[3] = {0, 0, 1};
  double out[3] = {9, 9, 9};
  // The weights 3 and 4 of u and v only give a direction, which is normalised to 0.6 and 0.8 and
  // then scaled by the length 2. The final 0.5 is added along w.
  OffsetPointAlongDirection(base, u, v, w, 2.0, 3.0, 4.0, 0.5, out);
  EXPECT_NEAR(out[0], 1 + 2 * 0.6, 1e-12);
  EXPECT_NEAR(out[1], 2 + 2 * 0.8, 1e-12);
  EXPECT_NEAR(out[2], 3.5, 1e-12);
  double untouched[3] = {9, 9, 9};
  // Zero weights give no direction to normalise. The output is then not written at all, not even
  // with the offset along w, so the caller has to initialise it.
  OffsetPointAlongDirection(base, u, v, w, 2.0, 0.0, 0.0, 0.5, untouched);
  EXPECT_EQ(untouched[0], 9);
  EXPECT_EQ(untouched[2], 9);
}

TEST_F(ViewCameraTest, NoDisplayLeavesStateAlone) {
  MakeGrid(5, 5, 1.0);
  command_line.batch_no_display = 1;
  view_state.zoom = 3.0;
  view_state.view_angle_a = 100.0f;
  UpdateViewRotation();
  ZoomToFit();
  ComputeDisplayStep(0);
  ProjectGridToScreen();
  EXPECT_EQ(view_state.zoom, 3.0);
  // The angle 100 was only requested; the applied angles must still be those from before the test.
  EXPECT_EQ(view_state.view_angles[0], saved_view_.view_angles[0]);
  EXPECT_EQ(ScreenX(0, 0), -777);
  // The pure mappings still compute.
  int16_t sx = 0, sy = 0;
  // The rotation centre always lands on the view centre whatever the rotation and zoom, so this
  // holds although the rotation was never updated.
  ProjectPoint(view_state.rotation_centre[0], view_state.rotation_centre[1],
               view_state.rotation_centre[2], &sx, &sy);
  EXPECT_EQ(sx, static_cast<int16_t>(view_state.view_centre[0]));
}

}  // namespace
