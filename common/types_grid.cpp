// OWNER: work grid. Definitions of the grid globals.
#include "common/types_grid.h"

// Storage for the work grid's shared state, which starts as an empty grid with null layers until a
// define or load fills it.
int32_t grid_nx = 0;
int32_t grid_ny = 0;
// Count minus one, so an inclusive loop from 0 makes no pass on an empty grid.
int32_t grid_last_i = -1;
int32_t grid_last_j = -1;
int32_t grid_cells = 0;
double grid_pitch = 1.0;
// Must change with the pitch: 0.5 gives 0.25.
double grid_node_area = 1.0;
double grid_origin[3] = {0, 0, 0};
double stock_top_corner[3] = {0, 0, 0};
double stock_bottom_z = 0;
WorkState work_state = WORK_NONE;
double* grid_coords = nullptr;
int32_t grid_allocated = 0;
GridAllocState grid_alloc_state;

float* grid_height_buffers[2] = {nullptr, nullptr};
uint8_t* grid_attribute_buffers[2] = {nullptr, nullptr};
// Aliases a buffer of the pair above; freeing both would release it twice.
float* grid_heights = nullptr;
uint8_t* grid_attributes = nullptr;
int32_t* grid_line_numbers = nullptr;
int32_t* grid_screen_points = nullptr;
float* basic_model_heights = nullptr;

GridPolygonPoint* grid_polygon_points = nullptr;
int32_t grid_polygon_point_count = 0;
int32_t* grid_column_buffer = nullptr;
double* side_wall_buffers[2] = {nullptr, nullptr};

int32_t keep_undo_layer = 1;
int32_t keep_line_numbers = 1;
int32_t share_mode = 0;
std::string grid_share_name = "VUZIZAZID";
int32_t thin_count = 5;
int32_t thin_add_edge[2] = {1, 1};

UndoGeometry undo_geometry;
int32_t undo_snapshot_taken = 0;

int32_t auto_work_pitch = 0;
uint32_t auto_pitch_nodes = 20000;
double minimum_work_pitch = 0.001;
double work_pitch_input = 1.0;
int32_t auto_move_pitch = 0;
double auto_move_pitch_factor = 1.0;
double move_pitch = 1.0;
// Needs the header's extern declaration, since a namespace-scope const is otherwise local to its
// file.
const double grid_pitch_list[GRID_PITCH_LIST_SIZE] = {
    0.001, 0.002, 0.005, 0.01, 0.02, 0.025, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0,
    1.5,   2.0,   2.5,   3.0,  4.0,  5.0,   6.0,  7.0, 8.0, 9.0,  10.0};
double work_box_min[3] = {0, 0, 0};
double work_box_max[3] = {0, 0, 0};

// Equals grid_cells + 1 for zero cells, so no node is watched.
int32_t watched_node = 1;
float watched_node_height = 0;
int32_t watch_final_height_only = 0;
int32_t watched_node_hit = 0;

int32_t stock_lowered = 0;
int32_t surface_state = 0;
// Inverted limits let the first point, say (40, 25), replace both maxima and minima.
int32_t dirty_rect[4] = {-999999, -999999, 999999, 999999};
double removed_volume = 0;
double removed_volume_weighted = 0;
double volume_difference = 0;

int32_t swing_load = 0;
int32_t swing_axis = 0;
double swing_centre[3] = {0, 0, 0};
double swing_angle = 0;
// Sine 0 with cosine 1 is a zero-degree turn.
double swing_sin = 0;
double swing_cos = 1;

GridHooks grid_hooks;
