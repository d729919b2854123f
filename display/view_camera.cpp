// View camera and projection: view terms, point projection, grid decimation,
// painter's order, the grid projection into the screen-point cache, fitting,
// the rotation centre, picking and the light direction.
#include "display/view_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "common/types_app.h"
#include "common/types_grid.h"

namespace {

// Keeps the camera state in view_state and uses it to map the height grid to the screen and back.
// Angles become sines and cosines, the zoom decides how many grid nodes are drawn, and the two
// together set the far-to-near drawing order. ProjectGridToScreen then fills the screen-point
// cache, the visible node ranges and the wall outlines. Picking searches that cache, so it answers
// for the view projected last, not for angles changed since. After a zoom or grid change
// ComputeDisplayStep has to run before the next projection.
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// 10/9: a drawn cell is about 0.9 * "OPTIMIZE DOTS" pixels wide.
constexpr double kDisplayStepFactor = 1.1111111111111112;
// Visible-range sentinel before any node is seen.
constexpr int32_t kRangeUnset = std::numeric_limits<int32_t>::max();

int NoDisplay() { return command_line.batch_no_display != 0; }

int GridReady() {
  return work_state != WORK_NONE && grid_nx > 0 && grid_ny > 0 && grid_heights != nullptr &&
         grid_coords != nullptr;
}

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. NaN gives 0.
int16_t SaturateToInt16(double v) {
  if (!(v == v)) return 0;
  if (v <= SCREEN_COORD16_MIN) return static_cast<int16_t>(SCREEN_COORD16_MIN);
  if (v >= SCREEN_COORD16_MAX) return static_cast<int16_t>(SCREEN_COORD16_MAX);
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Node index of drawn column (or row) index c: every step-th node, the last
// drawn index standing for the grid's last node.
int32_t DrawnColumnNode(int32_t c) {
  if (c >= view_state.last_column_index) return grid_last_i;
  // With last node 100 and step 30 the indices 0 to 4 stand for nodes 0, 30, 60, 90 and 100. The
  // product is taken in 64 bits as the step can be large.
  return static_cast<int32_t>(std::min<int64_t>(int64_t{c} * view_state.display_step, grid_last_i));
}

int32_t DrawnRowNode(int32_t r) {
  if (r >= view_state.last_row_index) return grid_last_j;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{r} * view_state.display_step, grid_last_j));
}

float NodeHeight(int32_t i, int32_t j) {
  // Heights are stored row by row, with i running fastest.
  return grid_heights[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(grid_nx)];
}

// Drawn nodes per side and the width of the last cell for one side.
void SplitSide(int32_t last, int32_t step, int32_t* drawn, int32_t* last_width) {
  int32_t q = last / step;
  int32_t r = last - q * step;
  if (r == 0) {
    *drawn = q + 1;
    *last_width = step;
  } else {
    *drawn = q + 2;
    *last_width = r;
  }
}

void SetDerivedCounts() {
  ViewState& v = view_state;
  v.last_column_index = v.drawn_columns - 1;
  v.last_row_index = v.drawn_rows - 1;
  // N nodes bound N - 1 cells, so the last cell index is N - 2. A side with a single node yields
  // -1, which users of these fields must clamp or reject.
  v.last_cell_column = v.drawn_columns - 2;
  v.last_cell_row = v.drawn_rows - 2;
  v.side_wall_columns = v.drawn_columns + 2;
  v.side_wall_rows = v.drawn_rows + 2;
}

// The stock box (or the target area) in the grid frame: min and max corners.
void FittingBox(double lo[3], double hi[3]) {
  const ViewState& v = view_state;
  if (v.target_area_set) {
    lo[0] = v.target_area[0] - grid_origin[0];
    lo[1] = v.target_area[1] - grid_origin[1];
    lo[2] = v.target_area[2];
    hi[0] = v.target_area[3] - grid_origin[0];
    hi[1] = v.target_area[4] - grid_origin[1];
    hi[2] = v.target_area[5];
  } else {
    lo[0] = 0.0;
    lo[1] = 0.0;
    lo[2] = grid_origin[2];
    hi[0] = stock_top_corner[0] - grid_origin[0];
    hi[1] = stock_top_corner[1] - grid_origin[1];
    hi[2] = stock_top_corner[2];
  }
}

// The bits of k pick the high side per axis: k = 5 is high x, low y, high z. Counting k from 0 to
// 7 visits every corner.
void BoxCorner(const double lo[3], const double hi[3], int k, double out[3]) {
  out[0] = (k & 1) ? hi[0] : lo[0];
  out[1] = (k & 2) ? hi[1] : lo[1];
  out[2] = (k & 4) ? hi[2] : lo[2];
}

// Reverse walk from `end` back to `start` inclusive, whichever way they lie.
int32_t WalkStep(int32_t start, int32_t end) { return start <= end ? -1 : 1; }

}  // namespace

// The exact right angles get sectors 0, 3, 6 and 9, and the 45 degree ranges between them the
// others. Expects an angle from 0 up to but not including 360; 360 itself gives 11, not 0.
int32_t ComputeViewSector(double a) {
  if (a == 0.0) return 0;
  if (a < 45.0) return 1;
  if (a < 90.0) return 2;
  if (a == 90.0) return 3;
  if (a < 135.0) return 4;
  if (a < 180.0) return 5;
  if (a == 180.0) return 6;
  if (a < 225.0) return 7;
  if (a < 270.0) return 8;
  if (a == 270.0) return 9;
  if (a < 315.0) return 10;
  return 11;
}

void UpdateViewRotation() {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  v.view_angles[0] = v.view_angle_a;
  v.view_angles[1] = v.view_angle_b;
  const double a = v.view_angles[0] * kDegToRad;
  const double b = v.view_angles[1] * kDegToRad;
  const double ca = std::cos(a), sa = std::sin(a);
  // The tilt enters negated, so sb is -sin b. UnprojectScreenPoint and the eye vector rely on this
  // sign.
  const double cb = std::cos(-b), sb = std::sin(-b);
  v.view_trig[0] = ca;
  v.view_trig[1] = sa;
  v.view_trig[2] = cb;
  v.view_trig[3] = sb;
  // Unit vector towards the eye. With b = 0 it is (0, 0, 1), looking straight down; with a = 0 and
  // b = 90 it is (0, -1, 0).
  v.eye_vector[0] = sb * sa;
  v.eye_vector[1] = sb * ca;
  v.eye_vector[2] = cb;
  // The view icon shows the three axes, 30 pixels long, as the view turns them.
  v.view_icon_axes[0][0] = static_cast<int32_t>(30.0 * ca);
  // Screen y grows downwards, hence the minus signs: at a = b = 0 the y axis ends at (0, -30),
  // pointing up.
  v.view_icon_axes[0][1] = static_cast<int32_t>(-30.0 * sa * cb);
  v.view_icon_axes[1][0] = static_cast<int32_t>(-30.0 * sa);
  v.view_icon_axes[1][1] = static_cast<int32_t>(-30.0 * ca * cb);
  v.view_icon_axes[2][0] = 0;
  v.view_icon_axes[2][1] = static_cast<int32_t>(30.0 * sb);  // -30 sin b
  if (work_state != WORK_NONE) {
    // The drawing order depends on the angle, so it is renewed with every rotation of a loaded
    // workpiece.
    SetTileDrawOrder();
    v.view_sector = ComputeViewSector(v.view_angles[0]);
  }
}


int16_t ProjectPoint(double x, double y, double z, int16_t* sx, int16_t* sy) {
  double fx = 0.0, fy = 0.0;
  ProjectPointExact(x, y, z, &fx, &fy);
  *sx = SaturateToInt16(fx);
  *sy = SaturateToInt16(fy);
  return *sy;
}


// Chooses how many grid nodes one drawn cell spans, then renews the counts and the drawing order
// that depend on it. A decimate of 0 draws every node.
void ComputeDisplayStep(int decimate) {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  const int32_t last_i = std::max(grid_last_i, 0);
  const int32_t last_j = std::max(grid_last_j, 0);
  if (decimate != 0) {
    const double f = v.optimize_drawing ? std::max(1.0f, v.optimize_dots) : 1.0;
    const double zoom = std::max(v.zoom, VIEW_ZOOM_MIN);
    const double pitch = grid_pitch > 0.0 ? grid_pitch : 1.0;
    // Rounds to the nearest whole step. For f = 4, zoom 1 and pitch 0.5 the quotient is 7.2, so
    // the step is 7 and a cell is 3.5 pixels wide.
    double raw = std::trunc(f / (zoom * pitch * kDisplayStepFactor) + 0.5);
    int32_t step = 1;
    // The test against the int32_t maximum comes before the cast, since a tiny zoom or pitch can
    // push raw beyond it.
    if (raw > 1.0) step = raw >= 2147483647.0 ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(raw);
    // Limited by the shorter side so that both sides keep at least one full cell; an empty grid
    // falls back to step 1.
    step = std::min(step, std::min(last_i, last_j));
    if (step < 1) step = 1;
    v.display_step = step;
    SplitSide(last_i, step, &v.drawn_columns, &v.last_column_width);
    SplitSide(last_j, step, &v.drawn_rows, &v.last_row_width);
  } else {
    v.display_step = 1;
    v.drawn_columns = std::max(grid_nx, 1);
    v.drawn_rows = std::max(grid_ny, 1);
    v.last_column_width = 1;
    v.last_row_width = 1;
  }
  // The counts come first: the drawing order reads the last cell indices they set.
  SetDerivedCounts();
  SetTileDrawOrder();
}

// Cells are painted far to near. The eye's x is -sin b * sin a, so for a tilted view with a
// between 0 and 180 the eye is on the low x side and columns run from the last one down to 0. Rows
// follow -sin b * cos a in the same way. The node each walk ends on is the near edge, where
// ProjectGridToScreen puts the side walls.
void SetTileDrawOrder() {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  const double a = v.view_angles[0];
  const int32_t last_i = std::max(grid_last_i, 0);
  const int32_t last_j = std::max(grid_last_j, 0);
  const int32_t last_cell_col = std::max(v.last_cell_column, 0);
  const int32_t last_cell_row = std::max(v.last_cell_row, 0);
  TileOrder& c = v.column_order;
  if (a <= 180.0) {
    c = TileOrder{last_i, 0, last_cell_col, 0, -1, -v.display_step};
  } else {
    c = TileOrder{0, last_i, 0, last_cell_col, 1, v.display_step};
  }
  TileOrder& r = v.row_order;
  if (a >= 90.0 && a <= 270.0) {
    r = TileOrder{0, last_j, 0, last_cell_row, 1, v.display_step};
  } else {
    r = TileOrder{last_j, 0, last_cell_row, 0, -1, -v.display_step};
  }
}

void ProjectGridToScreen() {
  if (NoDisplay()) return;
  if (!GridReady() || grid_screen_points == nullptr) return;
  ViewState& v = view_state;
  // Before the surface state there is no partial pass: the whole grid is projected.
  if (work_state < WORK_SURFACE) partial_projection = 0;
  const int partial = partial_projection;
  // The previous window is read before the ranges are reset, because a partial pass projects only
  // the nodes inside it. Nodes outside keep their cached points.
  const int32_t win_col_min = v.visible_columns[0], win_col_max = v.visible_columns[1];
  const int32_t win_row_min = v.visible_rows[0], win_row_max = v.visible_rows[1];
  v.visible_columns[0] = kRangeUnset;
  v.visible_columns[1] = 0;
  v.visible_rows[0] = kRangeUnset;
  v.visible_rows[1] = 0;
  const ScreenRect area = v.draw_area_rect;
  const int plan_view = (v.view_angles[1] == 0.0);
  const size_t cells = static_cast<size_t>(grid_nx) * static_cast<size_t>(grid_ny);
  int32_t* xs = grid_screen_points;
  // The cache holds all x values first and all y values after them, so it needs two integers per
  // node. FindGridCellAtScreenPoint splits it the same way.
  int32_t* ys = grid_screen_points + cells;

  for (int32_t r = 0; r <= v.last_row_index; ++r) {
    const int32_t j = DrawnRowNode(r);
    if (partial && (j < win_row_min || j > win_row_max)) continue;
    // One coordinate table serves both axes, as the pitch is the same in x and y.
    const double y = grid_coords[j];
    int row_visible = 0;
    for (int32_t c = 0; c <= v.last_column_index; ++c) {
      const int32_t i = DrawnColumnNode(c);
      if (partial && (i < win_col_min || i > win_col_max)) continue;
      const double x = grid_coords[i];
      int32_t sx = 0, sy = 0;
      ProjectPointInt(x, y, NodeHeight(i, j), &sx, &sy);
      const size_t idx = static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(grid_nx);
      xs[idx] = sx;
      ys[idx] = sy;
      // A node counts as visible when the vertical line from its surface point to the stock bottom
      // reaches into the area. A top above the upper edge still counts if its floor point is below
      // that edge, since the wall under it can be seen. In plan view the surface point stands for
      // both.
      if (area.left < sx && sx < area.right && sy < area.bottom) {
        int32_t floor_y = sy;
        if (!plan_view) {
          int32_t fx = 0;
          ProjectPointInt(x, y, stock_bottom_z, &fx, &floor_y);
        }
        if (floor_y > area.top) {
          v.visible_columns[0] = std::min(v.visible_columns[0], i);
          v.visible_columns[1] = std::max(v.visible_columns[1], i);
          row_visible = 1;
        }
      }
    }
    if (row_visible) {
      v.visible_rows[0] = std::min(v.visible_rows[0], j);
      v.visible_rows[1] = std::max(v.visible_rows[1], j);
    }
  }
  // With nothing visible both ends become 0, which ComputeDrawRange turns into a valid range.
  if (v.visible_columns[0] == kRangeUnset) v.visible_columns[0] = 0;
  if (v.visible_rows[0] == kRangeUnset) v.visible_rows[0] = 0;
  ComputeDrawRange();

  // Side walls along the near row and the near column, closed at the floor.
  const double x_max = grid_coords[grid_last_i];
  const double y_max = grid_coords[grid_last_j];
  {
    // last_node is the row painted last, the one nearest the eye.
    const int32_t jn = std::clamp(v.row_order.last_node, 0, grid_last_j);
    const double yn = grid_coords[jn];
    std::vector<ScreenPoint>& list = side_wall_points[0];
    // Sized by what the loop writes: the drawn nodes and the two floor corners.
    list.assign(static_cast<size_t>(std::max(v.last_column_index + 3, 2)), ScreenPoint{});
    size_t k = 0;
    for (int32_t c = 0; c <= v.last_column_index; ++c, ++k) {
      const int32_t i = DrawnColumnNode(c);
      ProjectPointInt(grid_coords[i], yn, NodeHeight(i, jn), &list[k].x, &list[k].y);
    }
    // The outline follows the surface from low to high x, then returns along the floor from high
    // to low x, so the points form a closed polygon without crossing.
    ProjectPointInt(x_max, yn, stock_bottom_z, &list[k].x, &list[k].y);
    ++k;
    ProjectPointInt(grid_coords[0], yn, stock_bottom_z, &list[k].x, &list[k].y);
  }
  {
    const int32_t in = std::clamp(v.column_order.last_node, 0, grid_last_i);
    const double xn = grid_coords[in];
    std::vector<ScreenPoint>& list = side_wall_points[1];
    list.assign(static_cast<size_t>(std::max(v.last_row_index + 3, 2)), ScreenPoint{});
    size_t k = 0;
    for (int32_t r = 0; r <= v.last_row_index; ++r, ++k) {
      const int32_t j = DrawnRowNode(r);
      ProjectPointInt(xn, grid_coords[j], NodeHeight(in, j), &list[k].x, &list[k].y);
    }
    ProjectPointInt(xn, y_max, stock_bottom_z, &list[k].x, &list[k].y);
    ++k;
    ProjectPointInt(xn, 0.0, stock_bottom_z, &list[k].x, &list[k].y);
  }

  const double corners[4][2] = {{0.0, 0.0}, {0.0, y_max}, {x_max, 0.0}, {x_max, y_max}};
  for (int k = 0; k < 4; ++k) {
    // The four x values fill entries 0 to 3, the matching y values entries 4 to 7.
    ProjectPointInt(corners[k][0], corners[k][1], stock_bottom_z, &v.box_floor_corners[k],
                    &v.box_floor_corners[4 + k]);
  }
  // A partial pass is good for one call; the raised serial marks the cache as changed.
  partial_projection = 0;
  ++grid_projection_serial;
}

// Turns the visible node ranges into ranges of drawn cells, ordered the way the tiles are painted.
void ComputeDrawRange() {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  const int32_t step = std::max(v.display_step, 1);
  auto side = [step](int32_t min, int32_t max, int32_t last_node, int32_t last_cell, int32_t* first,
                     int32_t* last) {
    *first = min > 0 ? (min - step) / step : 0;
    *last = (max == last_node) ? last_cell : max / step;
    // A stale visible part (grid resized since) must not point past the cells.
    const int32_t top = std::max(last_cell, 0);
    *first = std::clamp(*first, 0, top);
    *last = std::clamp(*last, 0, top);
  };
  int32_t c_first = 0, c_last = 0, r_first = 0, r_last = 0;
  side(v.visible_columns[0], v.visible_columns[1], grid_last_i, v.last_cell_column, &c_first, &c_last);
  side(v.visible_rows[0], v.visible_rows[1], grid_last_j, v.last_cell_row, &r_first, &r_last);
  if (v.column_order.direction > 0) {
    v.draw_range.column_start = c_first;
    v.draw_range.column_end = c_last;
  } else {
    v.draw_range.column_start = c_last;
    v.draw_range.column_end = c_first;
  }
  if (v.row_order.direction > 0) {
    v.draw_range.row_start = r_first;
    v.draw_range.row_end = r_last;
  } else {
    v.draw_range.row_start = r_last;
    v.draw_range.row_end = r_first;
  }
}

// Largest zoom at which the part's projected points stay within VIEW_ZOOM_RANGE_PX of the screen
// origin, however the view is turned.
double ViewZoomLimit() {
  const ViewState& v = view_state;
  double lo[3], hi[3];
  FittingBox(lo, hi);
  double span = 0.0;
  // The rotation centre may lie anywhere on the part: the box diagonal bounds
  // its distance to every corner, whatever the view angles.
  for (int k = 0; k < 3; ++k) {
    double e = std::fabs(hi[k] - lo[k]);
    if (v.target_area_set) {
      // The stock may reach beyond the target area.
      double s = 0.0;
      if (k == 0) s = std::fabs(stock_top_corner[0] - grid_origin[0]);
      if (k == 1) s = std::fabs(stock_top_corner[1] - grid_origin[1]);
      if (k == 2) s = std::fabs(stock_top_corner[2] - grid_origin[2]);
      e = std::max(e, s);
    }
    span += e * e;
  }
  span = std::max(std::sqrt(span), 1.0);
  double factor = 1.0;
  if (v.perspective && v.eye_distance > 0.0) {
    const double room = v.eye_distance - span;
    // Perspective enlarges what is near the eye: at eye distance 300 and span 100 the factor is
    // 300 / 200 = 1.5. Once the remaining room is a tenth of the distance or less, the factor is
    // held at 10.
    factor = room > 0.1 * v.eye_distance ? v.eye_distance / room : 10.0;
  }
  const double centre = std::max(std::fabs(v.view_centre[0]), std::fabs(v.view_centre[1]));
  const double range = std::max(VIEW_ZOOM_RANGE_PX - centre, 1.0);
  return std::max(range / (span * factor), VIEW_ZOOM_MIN);
}

void ClampViewZoom() {
  double& zoom = view_state.zoom;
  if (!(zoom == zoom) || zoom < VIEW_ZOOM_MIN) zoom = VIEW_ZOOM_MIN;
  // The limit itself is at least VIEW_ZOOM_MIN, so applying it last cannot undo the lower bound.
  const double limit = ViewZoomLimit();
  if (zoom > limit) zoom = limit;
}

void ZoomToFit() {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  // With zoom 1 the projected box measures pixels per unit of zoom, which the division below
  // relies on.
  v.zoom = 1.0;
  double lo[3], hi[3];
  FittingBox(lo, hi);
  int32_t min_x = std::numeric_limits<int32_t>::max(), max_x = std::numeric_limits<int32_t>::min();
  int32_t min_y = min_x, max_y = max_x;
  for (int k = 0; k < 8; ++k) {
    double p[3];
    BoxCorner(lo, hi, k, p);
    int32_t sx = 0, sy = 0;
    ProjectPointInt(p[0], p[1], p[2], &sx, &sy);
    min_x = std::min(min_x, sx);
    max_x = std::max(max_x, sx);
    min_y = std::min(min_y, sy);
    max_y = std::max(max_y, sy);
  }
  const double w = std::max(1.0, static_cast<double>(max_x) - static_cast<double>(min_x));
  const double h = std::max(1.0, static_cast<double>(max_y) - static_cast<double>(min_y));
  // The tighter direction wins and a tenth of the area stays free. A box of 200 by 100 in an area
  // of 800 by 600 gives min(3.6, 5.4) = 3.6. The extents are at least 1, so a flat box does not
  // divide by zero.
  v.zoom = std::min(0.9 * v.draw_area_width / w, 0.9 * v.draw_area_height / h);
  ClampViewZoom();
  // The step depends on the final zoom, so it follows the clamp.
  ComputeDisplayStep(1);
}

void SetViewDrawArea(int32_t client_right, int32_t client_bottom) {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  v.draw_area_rect = ScreenRect{VIEW_AREA_LEFT, VIEW_AREA_TOP, client_right, client_bottom};
  v.draw_area_width = client_right - VIEW_AREA_LEFT;
  v.draw_area_height = client_bottom - VIEW_AREA_TOP;
  v.view_centre_px[0] = (VIEW_AREA_LEFT + client_right) / 2;
  v.view_centre_px[1] = (VIEW_AREA_TOP + client_bottom) / 2;
  v.view_centre[0] = v.view_centre_px[0] + 0.5;
  v.view_centre[1] = v.view_centre_px[1] + 0.5;
  v.clip_region = v.draw_area_rect;
  // Fitting reads the area's size and centre and therefore runs after all of them are set.
  if (v.fit_on_resize && work_state != WORK_NONE) ZoomToFit();
}

void ResetViewForNewWorkpiece() {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  // The eye distance below is derived from this centre. For a part of 100 by 50 by 20 without a
  // target area the centre is (50, 25), and 20 * 50 = 1000 beats both 300 and 200.
  SetRotationCentreToWorkpiece();
  // Far enough that the perspective never puts the eye inside the part.
  double d = std::max(20.0 * v.rotation_centre[0], 20.0 * v.rotation_centre[1]);
  d = std::max(d, 300.0);
  d = std::max(d, 10.0 * (stock_top_corner[2] - stock_bottom_z));
  v.eye_distance = d;
  ComputeDisplayStep(1);
}

void AdjustViewAfterUndoResize(double shift_x, double shift_y) {
  if (NoDisplay()) return;
  ComputeDisplayStep(1);
  // The centre is held in grid coordinates and has to shift with the grid. Its z is absolute and
  // stays.
  view_state.rotation_centre[0] -= shift_x;
  view_state.rotation_centre[1] -= shift_y;
}

void InstallViewGridHooks() {
  grid_hooks.reset_view = ResetViewForNewWorkpiece;
  grid_hooks.undo_resized = AdjustViewAfterUndoResize;
}

void SetRotationCentreAtCell(int i, int j) {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  v.rotation_centre[0] = i * grid_pitch;
  v.rotation_centre[1] = j * grid_pitch;
  if (GridReady()) {
    // Only the height lookup is clamped to the grid; x and y follow the indices as given. Without
    // a grid the old z is kept.
    v.rotation_centre[2] = NodeHeight(std::clamp(i, 0, grid_last_i), std::clamp(j, 0, grid_last_j));
  }
}

void SetRotationCentreToWorkpiece() {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  if (v.target_area_set) {
    v.rotation_centre[0] = (v.target_area[0] + v.target_area[3]) / 2.0 - grid_origin[0];
    v.rotation_centre[1] = (v.target_area[1] + v.target_area[4]) / 2.0 - grid_origin[1];
    v.rotation_centre[2] = (v.target_area[2] + v.target_area[5]) / 2.0;
  } else {
    v.rotation_centre[0] = grid_nx * grid_pitch / 2.0;
    v.rotation_centre[1] = grid_ny * grid_pitch / 2.0;
    v.rotation_centre[2] = (stock_bottom_z + stock_top_corner[2]) / 2.0;
  }
}

void SetRotationCentreToViewPoint() {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  // view_plane_point is the cursor's position as PickGridCellAtCursor last computed it.
  for (int k = 0; k < 3; ++k) v.rotation_centre[k] = v.view_plane_point[k];
}

void ApplyViewAngles(int ctrl_down, ScreenPoint cursor) {
  if (NoDisplay()) return;
  if (work_state == WORK_NONE) {
    UpdateViewRotation();
    return;
  }
  view_only_repaint = 1;
  if (ctrl_down) {
    // Rotation, centre and fit must run in this order, since the fit projects the box with the new
    // angles about the new centre.
    UpdateViewRotation();
    SetRotationCentreToWorkpiece();
    ZoomToFit();
    return;
  }
  int i = -1, j = 0;
  // The node under the cursor is found in the old view, so that the view
  // turns about the point the user is looking at.
  const int found = PickGridCellAtCursor(cursor, &i, &j);
  UpdateViewRotation();
  // When the cursor is on no cell, the view turns about the previous centre.
  if (found) SetRotationCentreAtCell(i, j);
}

// Inverse of the projection for points in the plane through the rotation centre at right angles to
// the eye vector. u is the offset to the right and h the offset upwards, both divided by the zoom:
// 40 pixels right at zoom 2 is 20 units. At a = b = 0 the result is simply the centre plus (u, h,
// 0).
void UnprojectScreenPoint(int x, int y, double out[3]) {
  const ViewState& v = view_state;
  const double zoom = v.zoom > 0.0 ? v.zoom : VIEW_ZOOM_MIN;
  const ScreenRect& r = v.draw_area_rect;
  const int32_t w = r.right - r.left, hgt = r.bottom - r.top;
  const double ca = v.view_trig[0], sa = v.view_trig[1];
  const double cb = v.view_trig[2], sb = v.view_trig[3];
  const double h = -(static_cast<double>(y) - hgt / 2 - r.top) / zoom;
  const double u = (static_cast<double>(x) - w / 2 - r.left) / zoom;
  const double vv = h * cb;
  out[0] = sa * vv + u * ca + v.rotation_centre[0];
  out[1] = vv * ca - u * sa + v.rotation_centre[1];
  out[2] = v.rotation_centre[2] - h * sb;
}

// Despite its name it returns a node: the corner nearest the point in the first cell that matches.
int FindGridCellAtScreenPoint(int x, int y, int* out_i, int* out_j) {
  *out_i = -1;
  *out_j = 0;
  const ViewState& v = view_state;
  const ScreenRect& area = v.draw_area_rect;
  if (!(area.left < x && x < area.right && area.top < y && y < area.bottom)) return 0;
  if (!GridReady() || grid_screen_points == nullptr) return 0;
  if (v.last_cell_column < 0 || v.last_cell_row < 0) return 0;
  const size_t cells = static_cast<size_t>(grid_nx) * static_cast<size_t>(grid_ny);
  const int32_t* xs = grid_screen_points;
  const int32_t* ys = grid_screen_points + cells;
  auto clamp_col = [&](int32_t c) { return std::clamp(c, 0, v.last_cell_column); };
  auto clamp_row = [&](int32_t r) { return std::clamp(r, 0, v.last_cell_row); };
  // Clamping to the last cell keeps r + 1 and c + 1 within the drawn nodes.
  const int32_t row_start = clamp_row(v.draw_range.row_start), row_end = clamp_row(v.draw_range.row_end);
  const int32_t col_start = clamp_col(v.draw_range.column_start);
  const int32_t col_end = clamp_col(v.draw_range.column_end);
  const int32_t row_dir = WalkStep(row_start, row_end);
  const int32_t col_dir = WalkStep(col_start, col_end);
  // Reverse painter's order: the nearest cell is met first.
  for (int32_t r = row_end;; r += row_dir) {
    const int32_t j = DrawnRowNode(r);
    const int32_t j2 = DrawnRowNode(r + 1);
    for (int32_t c = col_end;; c += col_dir) {
      const int32_t i = DrawnColumnNode(c);
      const int32_t i2 = DrawnColumnNode(c + 1);
      const int32_t ni[4] = {i, i2, i, i2};
      const int32_t nj[4] = {j, j, j2, j2};
      int32_t px[4], py[4];
      for (int k = 0; k < 4; ++k) {
        const size_t idx = static_cast<size_t>(ni[k]) + static_cast<size_t>(nj[k]) * static_cast<size_t>(grid_nx);
        px[k] = xs[idx];
        py[k] = ys[idx];
      }
      const int32_t min_x = std::min({px[0], px[1], px[2], px[3]});
      const int32_t max_x = std::max({px[0], px[1], px[2], px[3]});
      const int32_t min_y = std::min({py[0], py[1], py[2], py[3]});
      const int32_t max_y = std::max({py[0], py[1], py[2], py[3]});
      // The test uses the cell's bounding box on screen, not its exact outline, and the cell's
      // right edge must lie within the area.
      if (min_x <= x && x <= max_x && min_y <= y && y <= max_y && area.left <= max_x &&
          max_x <= area.right && max_y >= area.top && min_y <= area.bottom) {
        int best = 0;
        int64_t best_d = std::numeric_limits<int64_t>::max();
        for (int k = 0; k < 4; ++k) {
          // Distance is the sum of the x and y differences, and on a tie the earlier corner stays.
          // 64 bits keep far-off points from overflowing.
          const int64_t d = std::llabs(int64_t{px[k]} - x) + std::llabs(int64_t{py[k]} - y);
          if (d < best_d) {
            best_d = d;
            best = k;
          }
        }
        *out_i = ni[best];
        *out_j = nj[best];
        return 1;
      }
      if (c == col_start) break;
    }
    if (r == row_start) break;
  }
  return 0;
}

int PickGridCellAtCursor(ScreenPoint cursor, int* i, int* j) {
  *i = -1;
  *j = 0;
  if (NoDisplay()) return 0;
  ViewState& v = view_state;
  // A pending reset uses up this one call: the pick is cleared, and the cursor points and
  // view_plane_point stay as they were.
  if (v.pick_reset_pending == 1) {
    v.picked_cell[0] = -1;
    v.picked_cell[1] = 0;
    v.pick_reset_pending = 0;
    return 0;
  }
  v.previous_cursor_point = v.cursor_point;
  v.cursor_point = cursor;
  UnprojectScreenPoint(cursor.x, cursor.y, v.view_plane_point);
  const int found = FindGridCellAtScreenPoint(cursor.x, cursor.y, i, j);
  v.picked_cell[0] = *i;
  v.picked_cell[1] = *j;
  return found;
}

// Mode 1 derives the light vector from azimuth and polar angle. Any other mode goes from the tilt
// frame to the vector and then brings the two angles in line with it.
void UpdateLightDirection(int mode) {
  if (NoDisplay()) return;
  ViewState& v = view_state;
  if (mode == 1) {
    const double az = v.light_azimuth * kDegToRad;
    const double p = v.light_polar * kDegToRad;
    v.light_vector[0] = std::sin(p) * std::cos(az);
    v.light_vector[1] = std::sin(p) * std::sin(az);
    v.light_vector[2] = std::cos(p);
    return;
  }
  const double m = v.light_tilt_frame[0] * kDegToRad;
  const double tau = v.light_tilt_frame[1] * kDegToRad;
  const double radius = v.light_tilt_frame[2];
  const double c = v.light_tilt_frame[3];
  double z = radius * std::cos(tau);
  const double s = radius * std::sin(tau);
  // Turns the horizontal pair (c, s) by the angle m about the vertical axis.
  double x = c * std::cos(m) - s * std::sin(m);
  double y = c * std::sin(m) + s * std::cos(m);
  const double len = std::sqrt(x * x + y * y + z * z);
  // A zero vector has no direction, so the previous light vector is kept and the angles below are
  // computed from it.
  if (len > 0.0) {
    x /= len;
    y /= len;
    z /= len;
    v.light_vector[0] = x;
    v.light_vector[1] = y;
    v.light_vector[2] = z;
  }
  const double r = std::sqrt(v.light_vector[0] * v.light_vector[0] + v.light_vector[1] * v.light_vector[1]);
  // A vertical light has no azimuth; 0 is used, which also avoids dividing by r.
  if (r == 0.0) {
    v.light_azimuth = 0.0;
    v.light_polar = 0.0;
    return;
  }
  double az = std::acos(std::clamp(v.light_vector[0] / r, -1.0, 1.0)) * kRadToDeg;
  // acos covers 0 to 180 degrees, so a negative y is mirrored to the other half: (0, -1) gives 90,
  // then 270.
  if (v.light_vector[1] < 0.0) az = 360.0 - az;
  v.light_azimuth = az;
  v.light_polar = std::asin(std::clamp(r, -1.0, 1.0)) * kRadToDeg;
}

// Moves base by the length a along the direction b * u + c * v, and by d times w. With u and v at
// right angles and of unit length, b = 3 and c = 4 give the direction 0.6 u + 0.8 v whatever a is.
void OffsetPointAlongDirection(const double base[3], const double u[3], const double v[3],
                               const double w[3], double a, double b, double c, double d,
                               double out[3]) {
  double s[3];
  for (int k = 0; k < 3; ++k) s[k] = b * u[k] + c * v[k];
  const double len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  // Without a direction out is left unwritten, so the caller must give it a value beforehand.
  if (!(len > 0.0)) return;
  for (int k = 0; k < 3; ++k) out[k] = base[k] + a * s[k] / len + d * w[k];
}
