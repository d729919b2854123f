// The work grid's memory: allocation that regrows only what is too small,
// the shared-memory form of buffer 0, the pitch choice, the one-level undo by
// buffer exchange, thinning, fills, the bottom filter and the removed-volume
// measure.
#include "workpiece/work_grid.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/types_nc.h"
#include "workpiece/grid_share.h"
#include "workpiece/offset.h"

// Owns the buffers behind the work grid and the geometry that gives them meaning, both held in
// globals shared with the rest of the program. AllocWorkGrid refuses an oversized grid, lets
// FreeWorkGridForRegrow drop what no longer fits, then allocates whatever pointer is null, so a
// null pointer is the sign that a table is needed. Heights and attributes exist as two buffers;
// the current pointers select one and the undo functions treat the other as the snapshot.
// SaveUndoSnapshot must run before a change that UndoLastOperation is to reverse or
// ComputeVolumeDifference is to measure. After a change to the node counts or the pitch,
// RefreshGridDerivedValues brings the dependent values back in step.
int32_t grid_alloc_fail_countdown = 0;
uint64_t grid_memory_limit_bytes = 0;

namespace {

// The values index both kMappingSuffix and grid_alloc_state.mappings, so the three orders must
// stay aligned.
enum MappingSlot { MAP_HEIGHTS = 0, MAP_ATTRIBUTES = 1, MAP_LINE_NUMBERS = 2 };
const char* const kMappingSuffix[3] = {"_TOP", "_TOPC", "_TOPN"};

int InjectedFailure() {
  // With a countdown of 3 the calls leave 2, 1 and 0, and the third one fails. At 0 the first test
  // stops the decrement, so later allocations run normally.
  return grid_alloc_fail_countdown > 0 && --grid_alloc_fail_countdown == 0;
}

// Zeroed: a layer nobody filled yet must read as unmarked and uncut, not as
// whatever a freed block left there (heap links show up as pen marks).
void* AllocTable(uint64_t count, size_t element) {
  if (InjectedFailure()) return nullptr;
  // The division tests for overflow without multiplying. A count of 0 also gives null, which
  // callers treat as a failed allocation.
  if (count == 0 || count > SIZE_MAX / element) return nullptr;
  return std::calloc(static_cast<size_t>(count), element);
}

// Takes the pointer by reference so that it ends up null, which the allocation code reads as "must
// be allocated".
template <typename T>
void FreeTable(T*& p) {
  std::free(p);
  p = nullptr;
}

void* CreateMapping(MappingSlot slot, uint64_t bytes) {
  if (InjectedFailure()) return nullptr;
  GridMapping* m = &grid_alloc_state.mappings[slot];
  if (!CreateGridMapping(m, kMappingSuffix[slot], static_cast<size_t>(bytes))) return nullptr;
  return m->base;
}

// A layer of buffer 0 (or the line numbers) lives in a mapping or on the heap.
void FreeSharedOrHeap(MappingSlot slot, void* p) {
  GridMapping* m = &grid_alloc_state.mappings[slot];
  if (m->base && m->base == p) {
    ReleaseGridMapping(m);
  } else {
    std::free(p);
  }
}

uint64_t MachineMemoryBytes() {
  if (grid_memory_limit_bytes > 0) return grid_memory_limit_bytes;
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  // When the system can't report its memory, the limit becomes the largest value, so no grid is
  // refused on this ground.
  if (pages <= 0 || page_size <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

// Both buffers, the line numbers and the screen points go together because one node_capacity
// describes them all. The current pointers are cleared too, since they only alias one of the
// buffers freed here.
void FreeNodeLayers() {
  FreeSharedOrHeap(MAP_HEIGHTS, grid_height_buffers[0]);
  FreeSharedOrHeap(MAP_ATTRIBUTES, grid_attribute_buffers[0]);
  FreeSharedOrHeap(MAP_LINE_NUMBERS, grid_line_numbers);
  grid_height_buffers[0] = nullptr;
  grid_attribute_buffers[0] = nullptr;
  grid_line_numbers = nullptr;
  FreeTable(grid_height_buffers[1]);
  FreeTable(grid_attribute_buffers[1]);
  FreeTable(grid_screen_points);
  for (GridMapping& m : grid_alloc_state.mappings) ReleaseGridMapping(&m);
  grid_heights = nullptr;
  grid_attributes = nullptr;
  grid_alloc_state.node_capacity = 0;
  grid_alloc_state.shared = 0;
}

int NodeLayersExist() {
  return grid_height_buffers[0] || grid_attribute_buffers[0] || grid_height_buffers[1] ||
         grid_attribute_buffers[1] || grid_line_numbers || grid_screen_points;
}

// The node layers were made for another share mode or share name.
int ShareFormChanged() {
  if (!NodeLayersExist()) return 0;
  if (grid_alloc_state.shared != (share_mode ? 1 : 0)) return 1;
  if (grid_alloc_state.shared &&
      grid_alloc_state.mappings[MAP_HEIGHTS].name != "/" + grid_share_name + kMappingSuffix[MAP_HEIGHTS])
    return 1;
  return 0;
}

void PointCurrentLayersAtBufferZero() {
  grid_heights = grid_height_buffers[0];
  grid_attributes = grid_attribute_buffers[0];
}

// Coordinates are distances from the grid's first node, not absolute positions: at pitch 0.25,
// index 4 holds 1.0. Multiplying each index avoids the rounding that repeated addition would build
// up. The count is cut to the table's capacity.
void FillCoords(int64_t count) {
  if (!grid_coords) return;
  int64_t n = std::min(count, grid_alloc_state.coords_capacity);
  for (int64_t i = 0; i < n; ++i) grid_coords[i] = static_cast<double>(i) * grid_pitch;
}

}  // namespace

// Must follow the sizes used in AllocWorkGrid, since its result decides whether a grid is refused.
// For 1000 x 500 with undo and line numbers but no basic model, the layers take 13 + 5 + 4 = 22
// bytes per cell, or 11,000,000, and the tables add 32,056.
uint64_t EstimateGridBytes(int64_t nx, int64_t ny, int32_t with_basic_model) {
  if (nx <= 0 || ny <= 0) return 0;
  uint64_t c = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
  uint64_t m = static_cast<uint64_t>(std::max(nx, ny));
  // heights 4, attributes 1, screen points 2 x int32
  uint64_t bytes = 13 * c;
  if (keep_undo_layer) bytes += 5 * c;
  if (keep_line_numbers) bytes += 4 * c;
  if (with_basic_model) bytes += 4 * c;
  bytes += 4 * static_cast<uint64_t>(nx);            // column scratch
  bytes += 8 * (static_cast<uint64_t>(nx) + 2);      // side wall X
  bytes += 8 * (static_cast<uint64_t>(ny) + 2);      // side wall Y
  bytes += 8 * m;                                    // grid_coords
  bytes += 8 * (std::max<uint64_t>(m, 300) + 3);     // polygon points
  return bytes;
}

uint64_t EstimateWorkMemory() {
  if (work_state == WORK_NONE) return 0;
  return EstimateGridBytes(grid_nx, grid_ny, basic_model_heights != nullptr);
}

// Compares capacities with the new counts, not the old counts, so a smaller grid keeps its larger
// tables. Node layers go by total cells: a capacity of 1,000,000 serves 1000 x 1000 as well as
// 2000 x 500.
void FreeWorkGridForRegrow() {
  int64_t nx = grid_nx, ny = grid_ny;
  int64_t cells = nx * ny;
  int64_t m = std::max(nx, ny);
  GridAllocState& s = grid_alloc_state;
  if (cells > s.node_capacity || ShareFormChanged()) FreeNodeLayers();
  // The data level decides which optional layers exist.
  if (!keep_undo_layer) {
    // The current layers may lie in buffer 1 after an undo. They have to be moved off it before it
    // is freed, or they would point at released memory.
    if (grid_heights == grid_height_buffers[1] || grid_attributes == grid_attribute_buffers[1])
      PointCurrentLayersAtBufferZero();
    FreeTable(grid_height_buffers[1]);
    FreeTable(grid_attribute_buffers[1]);
  }
  if (!keep_line_numbers && grid_line_numbers) {
    FreeSharedOrHeap(MAP_LINE_NUMBERS, grid_line_numbers);
    grid_line_numbers = nullptr;
  }
  // The column scratch and the X side wall share column_capacity, so they are freed as a pair;
  // AllocWorkGrid creates the wall only while creating the scratch.
  if (nx > s.column_capacity) {
    FreeTable(grid_column_buffer);
    FreeTable(side_wall_buffers[0]);
    s.column_capacity = 0;
  }
  if (ny > s.row_capacity) {
    FreeTable(side_wall_buffers[1]);
    s.row_capacity = 0;
  }
  if (m > s.coords_capacity) {
    FreeTable(grid_coords);
    s.coords_capacity = 0;
  }
  // This count includes the 3 spare entries, so the same sum is compared here as is allocated
  // later.
  if (std::max<int64_t>(m, 300) + 3 > grid_polygon_point_count) {
    FreeTable(grid_polygon_points);
    grid_polygon_point_count = 0;
  }
}

// Leaves grid_nx, grid_ny and the basic model alone. The capacities must return to 0 with the
// tables, or a later allocation would take missing tables for large enough ones.
void FreeWorkGrid() {
  FreeNodeLayers();
  FreeTable(grid_polygon_points);
  grid_polygon_point_count = 0;
  FreeTable(grid_coords);
  FreeTable(grid_column_buffer);
  FreeTable(side_wall_buffers[0]);
  FreeTable(side_wall_buffers[1]);
  GridAllocState& s = grid_alloc_state;
  s.capacity_nx = 0;
  s.capacity_ny = 0;
  s.coords_capacity = 0;
  s.column_capacity = 0;
  s.row_capacity = 0;
  work_state = WORK_NONE;
  grid_allocated = 0;
  undo_snapshot_taken = 0;
}

// Newly made tables are zeroed, but tables that are kept still hold their earlier contents, so a
// caller wanting a fresh block must fill the layers itself. Success sets neither work_state nor
// grid_allocated.
int32_t AllocWorkGrid(int32_t fill_coords) {
  int64_t nx = grid_nx, ny = grid_ny;
  // The counts are widened to 64 bits before multiplying, and the cell limit is tested before the
  // estimate. A refusal also discards the grid that existed before the call.
  if (nx < 1 || ny < 1 || nx * ny > GRID_MAX_CELLS ||
      EstimateGridBytes(nx, ny, basic_model_heights != nullptr) > MachineMemoryBytes()) {
    FreeWorkGrid();
    return 0;
  }
  int64_t cells = nx * ny;
  int64_t m = std::max(nx, ny);
  FreeWorkGridForRegrow();
  GridAllocState& s = grid_alloc_state;

  // Once ok turns 0, the remaining steps are skipped and the single exit below frees everything,
  // so no half-built grid survives.
  bool ok = true;
  if (!grid_polygon_points) {
    int64_t count = std::max<int64_t>(m, 300) + 3;
    grid_polygon_points = static_cast<GridPolygonPoint*>(AllocTable(count, sizeof(GridPolygonPoint)));
    ok = grid_polygon_points != nullptr;
    if (ok) grid_polygon_point_count = static_cast<int32_t>(count);
  }
  if (ok && !grid_coords) {
    grid_coords = static_cast<double*>(AllocTable(m, sizeof(double)));
    ok = grid_coords != nullptr;
    if (ok) s.coords_capacity = m;
  }
  // Node layers: every one of them holds node_capacity cells, so a layer that
  // the level newly asks for matches the ones kept.
  if (ok && s.node_capacity < cells) s.node_capacity = cells;
  int64_t node_cells = s.node_capacity;
  const int shared = share_mode ? 1 : 0;
  if (ok && !grid_screen_points) {
    // Two integers per cell, hence twice the cell count.
    grid_screen_points = static_cast<int32_t*>(AllocTable(2 * node_cells, sizeof(int32_t)));
    ok = grid_screen_points != nullptr;
  }
  if (ok && !grid_height_buffers[0]) {
    grid_height_buffers[0] = static_cast<float*>(
        shared ? CreateMapping(MAP_HEIGHTS, 4 * node_cells) : AllocTable(node_cells, sizeof(float)));
    ok = grid_height_buffers[0] != nullptr;
  }
  if (ok && !grid_attribute_buffers[0]) {
    grid_attribute_buffers[0] = static_cast<uint8_t*>(
        shared ? CreateMapping(MAP_ATTRIBUTES, node_cells) : AllocTable(node_cells, 1));
    ok = grid_attribute_buffers[0] != nullptr;
  }
  if (ok && keep_undo_layer && !grid_height_buffers[1]) {
    grid_height_buffers[1] = static_cast<float*>(AllocTable(node_cells, sizeof(float)));
    ok = grid_height_buffers[1] != nullptr;
  }
  if (ok && keep_undo_layer && !grid_attribute_buffers[1]) {
    grid_attribute_buffers[1] = static_cast<uint8_t*>(AllocTable(node_cells, 1));
    ok = grid_attribute_buffers[1] != nullptr;
  }
  if (ok && keep_line_numbers && !grid_line_numbers) {
    grid_line_numbers = static_cast<int32_t*>(
        shared ? CreateMapping(MAP_LINE_NUMBERS, 4 * node_cells) : AllocTable(node_cells, sizeof(int32_t)));
    ok = grid_line_numbers != nullptr;
  }
  // Recorded once the layers exist in this form; ShareFormChanged later compares it with
  // share_mode.
  if (ok) s.shared = shared;
  if (ok && !grid_column_buffer) {
    grid_column_buffer = static_cast<int32_t*>(AllocTable(nx, sizeof(int32_t)));
    ok = grid_column_buffer != nullptr;
    if (ok) {
      side_wall_buffers[0] = static_cast<double*>(AllocTable(nx + 2, sizeof(double)));
      ok = side_wall_buffers[0] != nullptr;
    }
    // Set only after both tables of the pair exist, since the one figure vouches for both.
    if (ok) s.column_capacity = nx;
  }
  if (ok && !side_wall_buffers[1]) {
    side_wall_buffers[1] = static_cast<double*>(AllocTable(ny + 2, sizeof(double)));
    ok = side_wall_buffers[1] != nullptr;
    if (ok) s.row_capacity = ny;
  }
  if (!ok) {
    FreeWorkGrid();
    return 0;
  }
  s.capacity_nx = static_cast<int32_t>(nx);
  s.capacity_ny = static_cast<int32_t>(ny);
  // Undo may have left buffer 1 current. A reused grid starts from buffer 0 again, which is also
  // the one that can live in shared memory.
  PointCurrentLayersAtBufferZero();
  grid_last_i = grid_nx - 1;
  grid_last_j = grid_ny - 1;
  grid_cells = static_cast<int32_t>(cells);
  // Depends on grid_cells, since the "no node" value is grid_cells + 1, so it follows the new
  // count.
  ClearWatchedNode();
  undo_snapshot_taken = 0;
  if (fill_coords) FillCoords(m);
  return 1;
}

// Needs grid_cells to be set already. A model of exactly that size is kept with its heights; any
// other size is freed first, so a failed allocation leaves no model at all.
int32_t AllocBasicModelHeights() {
  if (grid_cells <= 0) return 0;
  if (basic_model_heights && grid_alloc_state.basic_model_capacity == grid_cells) return 1;
  FreeBasicModelHeights();
  float* p = static_cast<float*>(AllocTable(static_cast<uint64_t>(grid_cells), sizeof(float)));
  if (!p) return 0;
  // A fresh model has no surface anywhere until the loader fills it.
  std::fill(p, p + grid_cells, BASIC_MODEL_NO_SURFACE);
  basic_model_heights = p;
  grid_alloc_state.basic_model_capacity = grid_cells;
  return 1;
}

void FreeBasicModelHeights() {
  FreeTable(basic_model_heights);
  grid_alloc_state.basic_model_capacity = 0;
}

// With the automatic choice on, the first listed pitch that fits the node limit wins, so the
// list's order matters. If none fits, work_pitch_input keeps its previous value.
void ChooseGridPitch() {
  if (auto_work_pitch == 1) {
    double w = work_box_max[0] - work_box_min[0];
    double d = work_box_max[1] - work_box_min[1];
    uint32_t limit = auto_pitch_nodes ? auto_pitch_nodes : 20000;
    for (double p : grid_pitch_list) {
      // Adding 1.5 and truncating gives the rounded number of steps plus one node. A width of 100
      // at pitch 0.5 gives 201 columns and a depth of 50 gives 101 rows: 20,301 nodes, over the
      // default limit of 20,000. Pitch 1 gives 101 x 51 = 5,151, which fits.
      double cols = std::max(2.0, std::trunc(w / p + 1.5));
      double rows = std::max(2.0, std::trunc(d / p + 1.5));
      if (cols * rows <= static_cast<double>(limit)) {
        work_pitch_input = p;
        break;
      }
    }
    // Applied after the search, so the minimum can only coarsen the chosen pitch.
    if (minimum_work_pitch > 0 && work_pitch_input <= minimum_work_pitch) work_pitch_input = minimum_work_pitch;
  }
  grid_pitch = work_pitch_input;
  if (auto_move_pitch == 1) {
    // A factor of 0 counts as 1, which keeps the move pitch from becoming zero.
    double factor = auto_move_pitch_factor == 0 ? 1.0 : auto_move_pitch_factor;
    move_pitch = factor * work_pitch_input;
  }
}

void RefreshGridDerivedValues() {
  grid_last_i = grid_nx - 1;
  grid_last_j = grid_ny - 1;
  int64_t cells = static_cast<int64_t>(grid_nx) * grid_ny;
  // A product above the limit becomes 0 cells, which the fills and the snapshot take as nothing to
  // do.
  grid_cells = cells > GRID_MAX_CELLS ? 0 : static_cast<int32_t>(cells);
  FillCoords(std::max(grid_nx, grid_ny));
  grid_node_area = grid_pitch * grid_pitch;
  if (auto_move_pitch == 1) {
    double factor = auto_move_pitch_factor == 0 ? 1.0 : auto_move_pitch_factor;
    move_pitch = factor * grid_pitch;
  }
}

// Whichever buffer is not current is the snapshot, so the roles change over with each undo without
// any copying.
float* UndoHeightBuffer() {
  if (!keep_undo_layer || !grid_height_buffers[1] || !grid_heights) return nullptr;
  return grid_heights == grid_height_buffers[0] ? grid_height_buffers[1] : grid_height_buffers[0];
}

uint8_t* UndoAttributeBuffer() {
  if (!keep_undo_layer || !grid_attribute_buffers[1] || !grid_attributes) return nullptr;
  return grid_attributes == grid_attribute_buffers[0] ? grid_attribute_buffers[1] : grid_attribute_buffers[0];
}

void SaveUndoSnapshot() {
  float* saved_heights = UndoHeightBuffer();
  uint8_t* saved_attributes = UndoAttributeBuffer();
  // The copies below cover grid_cells cells, so the count must fit the allocated layers. Returning
  // here leaves an earlier snapshot and its flag as they were.
  if (!saved_heights || !saved_attributes || grid_cells <= 0 ||
      grid_cells > grid_alloc_state.node_capacity)
    return;
  UndoGeometry& u = undo_geometry;
  std::memcpy(u.control_point, control_point, sizeof u.control_point);
  std::memcpy(u.work_offset, work_offset, sizeof u.work_offset);
  std::memcpy(u.grid_origin, grid_origin, sizeof u.grid_origin);
  std::memcpy(u.stock_top_corner, stock_top_corner, sizeof u.stock_top_corner);
  u.grid_pitch = grid_pitch;
  u.surface_state = surface_state;
  u.grid_nx = grid_nx;
  u.grid_ny = grid_ny;
  u.work_state = work_state;
  std::memcpy(saved_attributes, grid_attributes, static_cast<size_t>(grid_cells));
  std::memcpy(saved_heights, grid_heights, static_cast<size_t>(grid_cells) * sizeof(float));
  // Set last, once geometry and layers are both stored.
  undo_snapshot_taken = 1;
}

// Exchanges the current state with the snapshot instead of overwriting it. Since
// undo_snapshot_taken stays set, a second call brings the undone state back.
void UndoLastOperation() {
  // A long operation (an offset, a plug-in run) holds the buffers: the swap
  // waits until it has ended.
  if (grid_busy) return;
  if (!UndoHeightBuffer() || !UndoAttributeBuffer() || !undo_snapshot_taken) return;
  UndoGeometry& u = undo_geometry;
  // A snapshot that does not fit the layers cannot be restored.
  if (u.grid_nx < 1 || u.grid_ny < 1 ||
      static_cast<int64_t>(u.grid_nx) * u.grid_ny > grid_alloc_state.node_capacity)
    return;
  // Kept from before the exchange, because the hook needs the shift of the origin and the resize
  // test needs the former counts.
  const int32_t old_nx = grid_nx, old_ny = grid_ny;
  const double old_x0 = grid_origin[0], old_y0 = grid_origin[1];
  for (int k = 0; k < 3; ++k) {
    std::swap(u.control_point[k], control_point[k]);
    std::swap(u.work_offset[k], work_offset[k]);
    std::swap(u.grid_origin[k], grid_origin[k]);
    std::swap(u.stock_top_corner[k], stock_top_corner[k]);
  }
  std::swap(u.grid_pitch, grid_pitch);
  std::swap(u.surface_state, surface_state);
  std::swap(u.grid_nx, grid_nx);
  std::swap(u.grid_ny, grid_ny);
  // Exchanged by hand because the snapshot holds the state as a plain integer, which needs a cast
  // back to WorkState.
  int32_t ws = work_state;
  work_state = static_cast<WorkState>(u.work_state);
  u.work_state = ws;
  stock_bottom_z = grid_origin[2];
  // Counts, coordinates and node area at the restored pitch (a thinning
  // changed it).
  RefreshGridDerivedValues();
  if (grid_nx != old_nx || grid_ny != old_ny) {
    ClearWatchedNode();
    if (grid_hooks.undo_resized) grid_hooks.undo_resized(grid_origin[0] - old_x0, grid_origin[1] - old_y0);
  }
  // The height pointer moves to the other buffer first, then the attribute pointer does the same
  // by its own comparison, so the pair stays matched.
  grid_heights = UndoHeightBuffer();
  grid_attributes = grid_attributes == grid_attribute_buffers[0] ? grid_attribute_buffers[1] : grid_attribute_buffers[0];
  // The snapshot has no line numbers, so the present ones would not belong to the restored
  // surface. This must follow the refresh, because the restored grid_cells sets how much is
  // cleared.
  FillCutLineNumbers();
}

// Keeps every n-th node, and with thin_add_edge also the last one if the step misses it. With a
// last index of 10 and n = 4, nodes 0, 4 and 8 are kept; the edge option adds a fourth column read
// from node 10. A thin_count below 1 acts as 1.
void ThinGrid() {
  if (!grid_heights || !grid_attributes || grid_nx < 1 || grid_ny < 1) return;
  const int32_t n = std::max<int32_t>(thin_count, 1);
  int32_t new_nx = grid_last_i / n + 1;
  if (thin_add_edge[0] && (new_nx - 1) * n < grid_last_i) ++new_nx;
  int32_t new_ny = grid_last_j / n + 1;
  if (thin_add_edge[1] && (new_ny - 1) * n < grid_last_j) ++new_ny;
  grid_pitch = n * grid_pitch;
  const int64_t old_nx = grid_nx;
  // In place: every target index is at most its source index and both grow,
  // so no target overtakes a source still to be read.
  for (int32_t r = 0; r < new_ny; ++r) {
    // The limit to the last row matters for the added edge row, whose index times n lies beyond
    // the grid.
    int64_t src_row = std::min<int64_t>(static_cast<int64_t>(r) * n, grid_last_j);
    for (int32_t c = 0; c < new_nx; ++c) {
      int64_t src = std::min<int64_t>(static_cast<int64_t>(c) * n, grid_last_i) + src_row * old_nx;
      int64_t dst = c + static_cast<int64_t>(r) * new_nx;
      grid_heights[dst] = grid_heights[src];
      grid_attributes[dst] = grid_attributes[src];
      if (grid_line_numbers) grid_line_numbers[dst] = grid_line_numbers[src];
    }
  }
  // The counts change only after the copy, which still reads rows by the old width.
  grid_nx = new_nx;
  grid_ny = new_ny;
  stock_top_corner[0] = grid_origin[0] + (new_nx - 1) * grid_pitch;
  stock_top_corner[1] = grid_origin[1] + (new_ny - 1) * grid_pitch;
  RefreshGridDerivedValues();
  ClearWatchedNode();
}

void FillCutLineNumbers() {
  if (grid_line_numbers && grid_cells > 0)
    std::memset(grid_line_numbers, 0, static_cast<size_t>(grid_cells) * sizeof(int32_t));
}

// Fills both buffers, so the snapshot's attributes are reset along with the current ones.
void FillCellAttributes() {
  if (grid_cells <= 0) return;
  for (uint8_t* p : grid_attribute_buffers)
    if (p) std::memset(p, ATTR_INITIAL, static_cast<size_t>(grid_cells));
}

// Heights are filled only when no workpiece exists; otherwise the surface stays and just the
// watched node and the view are reset.
void ResetBlockHeights() {
  if (work_state == WORK_NONE && grid_heights && grid_cells > 0) {
    std::fill(grid_heights, grid_heights + grid_cells, static_cast<float>(stock_top_corner[2]));
    stock_bottom_z = grid_origin[2];
    // Outside readers of the mappings always see a full grid.
    work_state = share_mode ? WORK_SURFACE : WORK_BLOCK;
  }
  ClearWatchedNode();
  if (grid_hooks.reset_view) grid_hooks.reset_view();
  if (grid_hooks.reset_discolour_levels) {
    double z0 = grid_origin[2];
    // The upper level lies two thirds of the way up the stock: from -30 to 0 the levels are -30
    // and -10.
    grid_hooks.reset_discolour_levels(z0, z0 + (stock_top_corner[2] - z0) * 2.0 / 3.0);
  }
}

void ApplyBottomFilter() {
  if (!grid_heights) return;
  const double z0 = grid_origin[2];
  const float fz0 = static_cast<float>(z0);
  // The comparison is made in double but a float is stored. A cell already at the rounded bottom
  // may still test as lower, and writing the same value again changes nothing.
  for (int32_t k = 0; k < grid_cells; ++k)
    if (grid_heights[k] < z0) grid_heights[k] = fz0;
}

// Weights each node by the area it stands for: full inside, half on an edge, a quarter at a
// corner. Lowering a 3 x 3 grid at pitch 1 by 1 everywhere gives -1, -2 and -1 for the rows, so
// -4, which is the 2 x 2 area times the depth. Removed material counts as negative. Both layers
// are read with the current grid_nx, so the snapshot must have the same layout.
void ComputeVolumeDifference() {
  const float* saved = UndoHeightBuffer();
  if (!saved || grid_cells <= 0) {
    volume_difference = 0;
    return;
  }
  double sum = 0;
  for (int32_t j = 0; j < grid_ny; ++j) {
    double row_weight = grid_node_area;
    if (j == 0 || j == grid_last_j) row_weight *= 0.5;
    const float* cur = grid_heights + static_cast<int64_t>(j) * grid_nx;
    const float* old = saved + static_cast<int64_t>(j) * grid_nx;
    double row_sum = 0;
    for (int32_t i = 1; i < grid_last_i; ++i) row_sum += static_cast<double>(cur[i]) - old[i];
    double edge = static_cast<double>(cur[0]) - old[0];
    // With a single column, the first and last node are the same and must be counted once.
    if (grid_last_i > 0) edge += static_cast<double>(cur[grid_last_i]) - old[grid_last_i];
    sum += row_weight * (row_sum + 0.5 * edge);
  }
  volume_difference = sum;
}

// Level 1 keeps both optional layers, 2 only undo, 3 only line numbers, 4 neither. Only the flags
// change here; the layers follow at the next AllocWorkGrid.
void SetDataLevel(int32_t level) {
  keep_undo_layer = (level == 3 || level == 4) ? 0 : 1;
  keep_line_numbers = (level == 2 || level == 4) ? 0 : 1;
}

int32_t GetDataLevel() {
  if (keep_undo_layer) return keep_line_numbers ? 1 : 2;
  return keep_line_numbers ? 3 : 4;
}

void ResetStepFlags() {
  stock_lowered = 0;
  removed_volume = 0;
  removed_volume_weighted = 0;
}

// The limits start inverted, so the first point passed to GrowDirtyRect sets all four, and a
// maximum below its minimum means nothing was touched.
void ResetDirtyRect() {
  dirty_rect[DIRTY_MAX_X] = -999999;
  dirty_rect[DIRTY_MAX_Y] = -999999;
  dirty_rect[DIRTY_MIN_X] = 999999;
  dirty_rect[DIRTY_MIN_Y] = 999999;
}
