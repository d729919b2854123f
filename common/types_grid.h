// OWNER: work grid (workpiece/). The workpiece height map and its per-node
// layers, the one-level undo geometry, the pitch choice, the watched node,
// the step flags of one tool step and the load rotation. The grid's own
// writer functions (allocate, free, reset, undo, thin) live in
// workpiece/work_grid.h; everything else only reads or fills the layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum WorkState : int32_t {
  WORK_NONE = 0,     // no workpiece
  WORK_BLOCK = 1,    // uniform block of one height
  WORK_SURFACE = 2,  // cut, loaded or modelled surface
};

// Attribute byte of a node.
constexpr uint8_t ATTR_COLOUR_MASK = 0x0F;  // pen n of 0..7 gives 2n, paint gives 1
constexpr uint8_t ATTR_CLASS_MASK = 0x30;   // cut-direction class of the last cut
constexpr uint8_t ATTR_CLASS_UPCUT = 0x10;
constexpr uint8_t ATTR_CLASS_DOWNCUT = 0x20;
constexpr uint8_t ATTR_CLASS_VERTICAL = 0x30;
constexpr uint8_t ATTR_BIT6 = 0x40;  // cleared by cutting
constexpr uint8_t ATTR_BIT7 = 0x80;  // kept by cutting
// A cleared attribute byte and a cleared line number are both 0.
constexpr uint8_t ATTR_INITIAL = 0x00;

// A basic-model height of exactly this marks a node without model surface;
// offsets skip source heights of this and below.
constexpr float BASIC_MODEL_NO_SURFACE = -100000.0f;

// ---------------------------------------------------------------------------
// WorkGrid scalars. Node (i, j) lies at (X0 + i*pitch, Y0 + j*pitch); every
// per-node layer is row-major with index i + j*grid_nx.
extern int32_t grid_nx;       // nodes per row; also the row stride of every layer
extern int32_t grid_ny;       // rows
extern int32_t grid_last_i;   // grid_nx - 1
extern int32_t grid_last_j;   // grid_ny - 1
extern int32_t grid_cells;    // grid_nx * grid_ny
extern double grid_pitch;     // node spacing, mm
extern double grid_node_area; // grid_pitch^2
extern double grid_origin[3];       // X0, Y0 of node (0,0) and Z0, the stock floor
extern double stock_top_corner[3];  // far corner X, Y and the highest Z of the stock
extern double stock_bottom_z;       // stock floor used by drawing and files
extern WorkState work_state;
extern double* grid_coords;         // max(nx, ny) entries, entry i = i * grid_pitch
extern int32_t grid_allocated;      // 1 once the layers exist (set by define/load), 0 after FreeWorkGrid

// Largest cell count the grid accepts: every node index, and the "no watched
// node" sentinel grid_cells + 1, must fit an int32.
constexpr int64_t GRID_MAX_CELLS = int64_t{INT32_MAX} - 2;

// One named shared-memory mapping of a layer (share mode).
struct GridMapping {
  int fd = -1;
  void* base = nullptr;
  size_t bytes = 0;
  std::string name;  // "/" + share name + suffix, unlinked when freed
};

// What the last allocation holds, so that a smaller or equal grid reuses it.
struct GridAllocState {
  GridMapping mappings[3];  // heights ("_TOP"), attributes ("_TOPC"), line numbers ("_TOPN")
  int32_t capacity_nx = 0;  // nx and ny of the last successful allocation
  int32_t capacity_ny = 0;
  int64_t basic_model_capacity = 0;  // cells held by basic_model_heights
  int32_t shared = 0;       // buffer 0 of heights/attributes and the line numbers are mappings
  // Entries each table holds (a table may be larger than the current grid).
  int64_t node_capacity = 0;    // cells of every node layer
  int64_t coords_capacity = 0;  // entries of grid_coords
  int64_t column_capacity = 0;  // entries of grid_column_buffer (side_wall_buffers[0] holds + 2)
  int64_t row_capacity = 0;     // side_wall_buffers[1] holds row_capacity + 2
};
extern GridAllocState grid_alloc_state;

// ---------------------------------------------------------------------------
// Per-node layers. grid_heights / grid_attributes are the current layers and
// always point into the same member (0 or 1) of their pairs.
extern float* grid_height_buffers[2];      // [1] only with keep_undo_layer
extern uint8_t* grid_attribute_buffers[2]; // [1] only with keep_undo_layer
extern float* grid_heights;
extern uint8_t* grid_attributes;
extern int32_t* grid_line_numbers;         // NC line that last cut the node; only with keep_line_numbers
// Cached screen positions: x of every node, then y of every node (2 *
// grid_cells entries). Held as int32 so that zoomed-in views of large grids
// do not wrap around.
extern int32_t* grid_screen_points;
// Basic (reference) model: a second height layer of grid_cells floats, only
// while a model is loaded (AllocBasicModelHeights / FreeBasicModelHeights).
extern float* basic_model_heights;

// Auxiliary tables that live and die with the layers.
struct GridPolygonPoint {
  int32_t x;
  int32_t y;
};
extern GridPolygonPoint* grid_polygon_points;  // max(nx, ny, 300) + 3 points, side-wall drawing
extern int32_t grid_polygon_point_count;       // entries in grid_polygon_points
extern int32_t* grid_column_buffer;            // nx int32 of scratch (DMF load, merging)
extern double* side_wall_buffers[2];           // nx + 2 and ny + 2 doubles, stock side walls

// ---------------------------------------------------------------------------
// Data-holding level ("DATA_LEVEL" in [DMFdata]): 1 undo + line numbers,
// 2 undo only, 3 line numbers only, 4 neither. Takes effect at the next
// allocation.
extern int32_t keep_undo_layer;
extern int32_t keep_line_numbers;

// Share mode ([DMFdata] "SHARE MODE" YES, "SHARE NAME"): buffer 0 of the
// heights and attributes and the line numbers live in POSIX shared memory
// named "/" + grid_share_name + "_TOP", "_TOPC", "_TOPN" (mode 0600).
extern int32_t share_mode;
extern std::string grid_share_name;  // default "VUZIZAZID"

// Thinning ([Define] "THIN COUNT", "THIN X-EDGE", "THIN Y-EDGE").
extern int32_t thin_count;        // default 5
extern int32_t thin_add_edge[2];  // X, Y: 1 for "ADD"

// ---------------------------------------------------------------------------
// Geometry saved with an undo snapshot.
struct UndoGeometry {
  double control_point[3] = {0, 0, 0};
  double work_offset[3] = {0, 0, 0};
  double grid_origin[3] = {0, 0, 0};
  double stock_top_corner[3] = {0, 0, 0};
  double grid_pitch = 0;
  int32_t surface_state = 0;
  int32_t grid_nx = 0;
  int32_t grid_ny = 0;
  int32_t work_state = 0;
};
extern UndoGeometry undo_geometry;  // the saved record
extern int32_t undo_snapshot_taken; // 1 once SaveUndoSnapshot ran for the current layers

// ---------------------------------------------------------------------------
// Pitch selection ("PITCH(WORK)", "MINIMUM PITCH(WORK)", "PITCH(MOVE)").
extern int32_t auto_work_pitch;        // 1 when "PITCH(WORK)" is AUTO + number
extern uint32_t auto_pitch_nodes;      // that number; 20000 when missing or 0
extern double minimum_work_pitch;
extern double work_pitch_input;        // the pitch of the work dialogs
extern int32_t auto_move_pitch;        // 1 when "PITCH(MOVE)" is AUTO + factor
extern double auto_move_pitch_factor;  // 0 counts as 1.0
extern double move_pitch;              // step length of the stepped moves, mm
constexpr int GRID_PITCH_LIST_SIZE = 23;
extern const double grid_pitch_list[GRID_PITCH_LIST_SIZE];  // ascending
// The work box being defined or loaded (min and max corners).
extern double work_box_min[3];
extern double work_box_max[3];

// ---------------------------------------------------------------------------
// Watched node: a node picked in mouse mode 8 or 9 so that a run pauses when
// it is cut.
extern int32_t watched_node;          // node index; grid_cells + 1 means none
extern float watched_node_height;     // its height when picked
extern int32_t watch_final_height_only;  // 1 (mode 8): only a cut from exactly that height counts
extern int32_t watched_node_hit;      // set by a kernel, reset and tested by the run loops

// ---------------------------------------------------------------------------
// Step flags: the results of one tool step.
extern int32_t stock_lowered;          // the step lowered at least one node
extern int32_t surface_state;          // 2 once a kernel lowered a node; saved with the undo geometry
// Screen rectangle touched since it was last reset.
enum DirtyRectIndex : int32_t {
  DIRTY_MAX_X = 0,
  DIRTY_MAX_Y = 1,
  DIRTY_MIN_X = 2,
  DIRTY_MIN_Y = 3,
};
extern int32_t dirty_rect[4];          // max x, max y, min x, min y
extern double removed_volume;          // mm^3 removed by the step
extern double removed_volume_weighted; // the same weighted by the radial distance (TORQUE)

// Sum over all nodes of the height change since the last snapshot (mm^3;
// negative = removed). Written by ComputeVolumeDifference.
extern double volume_difference;

// ---------------------------------------------------------------------------
// Load rotation (command line -DX/-DY/-DZ or the swing load).
extern int32_t swing_load;       // rotation active
extern int32_t swing_axis;       // 0 X, 1 Y, 2 Z
extern double swing_centre[3];
extern double swing_angle;      // degrees, as the swing dialog stores it
extern double swing_sin;
extern double swing_cos;

// ---------------------------------------------------------------------------
// Calls the grid makes into the view and the tool profile, which live in
// libraries above it. The application sets them at start-up; each may stay
// null (tests, batch conversions).
struct GridHooks {
  // ResetBlockHeights (a workpiece was defined or loaded): put the rotation
  // centre in the middle of the stock, set the perspective eye distance and
  // recompute the display step.
  void (*reset_view)() = nullptr;
  // ResetBlockHeights: the discolouration levels for a fresh block; the hook
  // applies them only when the discolouration mode is off.
  void (*reset_discolour_levels)(double lower, double upper) = nullptr;
  // UndoLastOperation changed nx or ny: recompute the display step and move
  // the rotation centre by (-shift_x, -shift_y), the change of the origin.
  void (*undo_resized)(double shift_x, double shift_y) = nullptr;
  // A workpiece load changed grid_pitch: select the current tool again with
  // pen flag 0 and the new pitch.
  void (*pitch_changed)(double pitch) = nullptr;
};
extern GridHooks grid_hooks;
