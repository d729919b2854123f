// OWNER: view camera (display/). The view state (camera, drawing area, grid
// decimation, drawing order, visible part, picking, light), the repaint flags
// and the display colours.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// A client-area rectangle in pixels (x right, y down); right and bottom are
// exclusive as in the window system.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct ScreenPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Painter's order of node columns (or rows): far to near.
struct TileOrder {
  int32_t first_node = 0;  // first node index drawn
  int32_t last_node = 0;   // last node index drawn (the one nearest the viewer)
  int32_t first_cell = 0;  // first cell index drawn
  int32_t last_cell = 0;   // last cell index drawn
  int32_t direction = 1;   // +1 or -1
  int32_t node_step = 1;   // +display_step or -display_step
};

// Cells to draw, ordered in the drawing direction (start is drawn first).
struct DrawRange {
  int32_t column_start = 0;
  int32_t column_end = 0;
  int32_t row_start = 0;
  int32_t row_end = 0;
};

// Fixed by the status panel layout: the view starts right of and below it.
constexpr int32_t VIEW_AREA_LEFT = 140;
constexpr int32_t VIEW_AREA_TOP = 15;

// View sectors: the four axis directions of the azimuth and the eight ranges
// between them.
constexpr int32_t VIEW_SECTOR_COUNT = 12;

struct ViewState {
  // Camera
  double zoom = 1.0;                            // pixels per mm at the rotation centre
  double rotation_centre[3] = {100.0, 100.0, 100.0};  // grid frame x, y; absolute z
  double view_centre[2] = {50.0, 50.0};         // client point of the rotation centre
  float view_angle_a = 315.0f;                  // azimuth, degrees in [0, 360)
  float view_angle_b = 45.0f;                   // tilt from the vertical, 0..90
  float home_view_angles[2] = {315.0f, 45.0f};  // "ANGLE-A", "ANGLE-B" as read
  double view_angles[2] = {315.0, 45.0};        // copies taken by UpdateViewRotation
  // cos a, sin a, cos(-b), sin(-b)
  double view_trig[4] = {0.7071067811865474, -0.7071067811865477, 0.7071067811865476,
                         -0.7071067811865475};
  double eye_vector[3] = {0.5, -0.5, 0.7071067811865476};  // towards the viewer
  double eye_distance = 300.0;                  // mm, for perspective
  int32_t perspective = 1;
  int32_t view_sector = 11;
  // End points of the view icon's X, Y and Z axes relative to its origin
  // (pixels, truncated); the Z axis has no length in plan view.
  int32_t view_icon_axes[3][2] = {{21, 15}, {21, -14}, {0, -21}};

  // Drawing area
  ScreenRect draw_area_rect{VIEW_AREA_LEFT, VIEW_AREA_TOP, VIEW_AREA_LEFT, VIEW_AREA_TOP};
  int32_t draw_area_width = 0;
  int32_t draw_area_height = 0;
  int32_t view_centre_px[2] = {50, 50};
  ScreenRect clip_region{VIEW_AREA_LEFT, VIEW_AREA_TOP, VIEW_AREA_LEFT, VIEW_AREA_TOP};

  // Grid decimation. The counts are 32-bit so that grids of more than 65535
  // nodes a side do not wrap.
  int32_t display_step = 1;
  int32_t optimize_drawing = 1;  // "OPTIMIZE DRAWING"
  float optimize_dots = 1.0f;    // "OPTIMIZE DOTS", at least 1
  int32_t drawn_columns = 0;
  int32_t drawn_rows = 0;
  int32_t last_column_index = 0;  // drawn_columns - 1
  int32_t last_row_index = 0;     // drawn_rows - 1
  int32_t last_cell_column = 0;   // drawn_columns - 2
  int32_t last_cell_row = 0;      // drawn_rows - 2
  int32_t side_wall_columns = 0;  // drawn_columns + 2: length of side-wall list 0
  int32_t side_wall_rows = 0;     // drawn_rows + 2: length of side-wall list 1
  int32_t last_column_width = 1;  // nodes spanned by the last cell column
  int32_t last_row_width = 1;

  // Drawing order
  TileOrder column_order;
  TileOrder row_order;

  // Visible part
  int32_t visible_columns[2] = {0, 0};  // min, max node index
  int32_t visible_rows[2] = {0, 0};
  DrawRange draw_range;
  // Screen points of the stock floor corners (0, 0), (0, y_max), (x_max, 0),
  // (x_max, y_max): x[4] then y[4]. 32-bit like the grid's screen points.
  int32_t box_floor_corners[8] = {};

  // Picking
  ScreenPoint cursor_point;
  ScreenPoint previous_cursor_point;
  double view_plane_point[3] = {0.0, 0.0, 0.0};
  int32_t picked_cell[2] = {-1, 0};
  int32_t pick_reset_pending = 0;

  // Light
  double light_vector[3] = {0.0, 0.0, 1.0};  // "LIGHT VECTOR", unit
  double light_azimuth = 0.0;
  double light_polar = 0.0;
  int32_t drag_axis = 0;  // 1 azimuth, 2 tilt
  // reference azimuth, tilt angle, radius, horizontal component, relative azimuth
  double light_tilt_frame[5] = {0.0, 0.0, 0.0, 0.0, 0.0};

  // Fitting box and resize behaviour, from the settings.
  int32_t target_area_set = 0;  // "TARGET AREA" given
  double target_area[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // x1, y1, z1, x2, y2, z2 (work x, y)
  int32_t fit_on_resize = 0;
};
extern ViewState view_state;

// Stock side walls filled by ProjectGridToScreen: list 0 along the near row
// (side_wall_columns points: the drawn nodes, then the two floor corners),
// list 1 along the near column (side_wall_rows points). Kept as point lists
// here because the walls are polygons of screen points.
extern std::vector<ScreenPoint> side_wall_points[2];

// Repaint control (0 or 1). Every camera change sets the first two.
extern int32_t view_only_repaint;          // the next paint leaves the status panel alone
extern int32_t rerender_pending;           // the next paint renders the workpiece again
extern int32_t panel_redraw_pending;       // the next paint draws the status panel anyway
extern int32_t partial_projection;         // re-project only the previously visible part
extern int32_t wheel_reprojection_pending; // a wheel zoom left the cache partly projected
extern int32_t drag_reprojection_pending;  // a drag left the cache partly projected
// Counts the runs of ProjectGridToScreen, so that what is kept from the
// screen-point cache (the renderer's row boxes) knows when it is stale.
extern int64_t grid_projection_serial;

// Drawn nodes whose cached screen point a cutting step re-projected since the
// display last redrew them, one byte per drawn node (display-step lattice),
// so that a redraw knows its changed cells without searching the screen.
// The renderer lays the marks out (SetDisplayNodeMarksLayout) and takes them
// (display/row_boxes.*); the kernels mark through MarkDisplayNode. A node
// is written only by the band that cuts it (bands own rows or columns), so
// the node bytes need no lock; the row and block flags and the summary
// bytes are shared by bands and stored with relaxed atomics (each only ever
// set to 1 during a step and read after the step's bands finished).
constexpr int32_t DISPLAY_MARK_BLOCK = 64;  // drawn columns per block flag
struct DisplayNodeMarks {
  int32_t step = 0;  // display step of the layout; 0 none (nothing is marked)
  int32_t nx = 0, ny = 0;
  int32_t last_i = 0, last_j = 0;
  int32_t columns = 0, rows = 0;  // drawn columns and rows
  int32_t blocks = 0;             // block flags per drawn row
  std::vector<uint8_t> nodes;       // columns x rows
  std::vector<uint8_t> block_flags; // blocks x rows
  std::vector<uint8_t> row_flags;   // rows
  // Drawn column (row) of each node column (row), -1 between the drawn ones.
  std::vector<int32_t> column_of_node, row_of_node;
  uint8_t any = 0;         // some node is marked
  uint8_t incomplete = 0;  // a node moved that could not be marked
};
extern DisplayNodeMarks display_node_marks;

inline void SetMarkFlag(uint8_t& flag) {
  std::atomic_ref<uint8_t> f(flag);
  if (!f.load(std::memory_order_relaxed)) f.store(1, std::memory_order_relaxed);
}

// Drawn node (c, r) of the laid-out marks changed.
inline void MarkDrawnNode(int32_t c, int32_t r) {
  DisplayNodeMarks& m = display_node_marks;
  uint8_t& node = m.nodes[static_cast<size_t>(r) * static_cast<size_t>(m.columns) + static_cast<size_t>(c)];
  if (node) return;
  node = 1;
  SetMarkFlag(m.block_flags[static_cast<size_t>(r) * static_cast<size_t>(m.blocks) +
                            static_cast<size_t>(c / DISPLAY_MARK_BLOCK)]);
  SetMarkFlag(m.row_flags[static_cast<size_t>(r)]);
  SetMarkFlag(m.any);
}

// Node (i, j) of the drawn lattice (the caller checked it is one) changed
// its height or its cached screen point.
inline void MarkDisplayNode(int32_t i, int32_t j, int32_t step) {
  DisplayNodeMarks& m = display_node_marks;
  if (m.step != step || i < 0 || j < 0 || i > m.last_i || j > m.last_j) {
    SetMarkFlag(m.incomplete);
    return;
  }
  const int32_t c = m.column_of_node[static_cast<size_t>(i)], r = m.row_of_node[static_cast<size_t>(j)];
  if (c < 0 || r < 0) {
    SetMarkFlag(m.incomplete);
    return;
  }
  MarkDrawnNode(c, r);
}

// 24 colours, 0x00BBGGRR, in this order.
constexpr int32_t DISPLAY_COLOUR_COUNT = 24;
struct DisplayColours {
  uint32_t pen_colours[8] = {};  // [0] work, [1..7] pens 1 to 7
  uint32_t up_cut_colour = 0;
  uint32_t down_cut_colour = 0;
  uint32_t vertical_cut_colour = 0;
  uint32_t penki_colour = 0;
  uint32_t work_colour2 = 0;
  uint32_t tool_top_colour = 0;
  uint32_t tool_side_colour = 0;
  uint32_t arbor_colour = 0;
  uint32_t attachment_colour = 0;
  uint32_t top_path_colour = 0;
  uint32_t control_path_colour = 0;
  uint32_t cut_path_colour = 0;
  uint32_t construction_colour = 0;
  uint32_t plus_colour = 0;
  uint32_t minus_colour = 0;
  uint32_t background_colour = 0;
  bool operator==(const DisplayColours&) const = default;
};
static_assert(sizeof(DisplayColours) == DISPLAY_COLOUR_COUNT * sizeof(uint32_t));
extern DisplayColours display_colours;  // the live set
extern DisplayColours colour_edit_set;  // the set the colour dialog edits
