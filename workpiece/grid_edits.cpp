// The Z cut, crop, quarter turns and mirrors, move and turn-over of the
// workpiece, and the edit source they share with the offsets.
#include "workpiece/grid_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/types_grid.h"
#include "workpiece/edit_source.h"
#include "workpiece/work_grid.h"

// Edits the whole height map at once. The layers are flat arrays, node (i, j) at i + j * grid_nx,
// held in globals with the origin, the stock corners and the node counts. Crop, turns and mirrors
// read the old state through an EditSource while they overwrite the live layers; then come the new
// counts, and after them the far corner derived from them. The Z cut works in place, and a crop
// ends by running it when the top or the floor calls for it.
float cut_z_value = 0.0f;
float cut_z_min = 0.0f;
int32_t cut_to_bottom = 0;
int32_t bottom_to_minimum = 0;
double crop_window[4] = {0, 0, 0, 0};
int32_t rotate_mirror_mode = 1;
int32_t move_mode = 1;
double move_shift[3] = {0, 0, 0};
double move_position[3] = {0, 0, 0};
int32_t flip_direction = 1;
int32_t flip_keep_paint = 0;
int32_t flip_keep_pen = 0;
int32_t flip_keep_cut_class = 0;

// With borrowed undo buffers own_heights and own_attributes stay null, so CloseEditSource frees
// nothing that belongs to the grid. A successful open needs a matching close.
int32_t OpenEditSource(EditSource* s) {
  *s = EditSource{};
  if (UndoHeightBuffer() && UndoAttributeBuffer()) {
    s->heights = UndoHeightBuffer();
    s->attributes = UndoAttributeBuffer();
    return 1;
  }
  s->own_heights = new (std::nothrow) float[grid_cells];
  s->own_attributes = new (std::nothrow) uint8_t[grid_cells];
  if (!s->own_heights || !s->own_attributes) {
    delete[] s->own_heights;
    delete[] s->own_attributes;
    *s = EditSource{};
    return 0;
  }
  std::memcpy(s->own_heights, grid_heights, sizeof(float) * size_t(grid_cells));
  std::memcpy(s->own_attributes, grid_attributes, size_t(grid_cells));
  s->heights = s->own_heights;
  s->attributes = s->own_attributes;
  return 1;
}

void CloseEditSource(EditSource* s) {
  delete[] s->own_heights;
  delete[] s->own_attributes;
  *s = EditSource{};
}

void ClearNodeMarks(int64_t at) {
  grid_attributes[at] = ATTR_INITIAL;
  if (grid_line_numbers) grid_line_numbers[at] = 0;
}

double HighestHeight(double start) {
  double top = start;
  for (int64_t i = 0; i < grid_cells; ++i) top = std::max(top, double(grid_heights[i]));
  return top;
}

void LowerFloorToHeights() {
  for (int64_t i = 0; i < grid_cells; ++i) {
    // A node without surface is no floor: following it would drop the stock
    // to -100000.
    if (grid_heights[i] <= BASIC_MODEL_NO_SURFACE) continue;
    if (grid_heights[i] < stock_bottom_z) {
      stock_bottom_z = grid_heights[i];
      grid_origin[2] = grid_heights[i];
    }
  }
}

namespace {

int32_t HasGrid() { return grid_cells > 0 && grid_heights && grid_attributes; }

// The far corner follows the origin and the node counts.
void PlaceFarCorner() {
  stock_top_corner[0] = grid_origin[0] + grid_last_i * grid_pitch;
  stock_top_corner[1] = grid_origin[1] + grid_last_j * grid_pitch;
}

// Changes only the counts, not the layers: the data must already lie in rows of nx nodes, or be
// rearranged by the caller.
void SetGridSize(int32_t nx, int32_t ny) {
  grid_nx = nx;
  grid_ny = ny;
  grid_last_i = nx - 1;
  grid_last_j = ny - 1;
  grid_cells = nx * ny;
  ClearWatchedNode();
}

// The per-column and per-row tables (side walls, column scratch) for an
// nx x ny grid of the same cell count, keeping the layers, their contents
// and the undo snapshot. 0 when memory is exhausted (the grid is then gone,
// as after any failed allocation).
int32_t FitLineTables(int32_t nx, int32_t ny) {
  const GridAllocState& s = grid_alloc_state;
  if (nx <= s.column_capacity && ny <= s.row_capacity) return 1;
  float* heights = grid_heights;
  uint8_t* attributes = grid_attributes;
  const int32_t taken = undo_snapshot_taken;
  const int32_t old_nx = grid_nx, old_ny = grid_ny;
  grid_nx = nx;
  grid_ny = ny;
  if (!AllocWorkGrid(1)) return 0;
  grid_heights = heights;
  grid_attributes = attributes;
  undo_snapshot_taken = taken;
  // The old counts come back because the layers still lie in the old order; RotateMirrorWorkpiece
  // exchanges the counts after its copy loop.
  SetGridSize(old_nx, old_ny);
  return 1;
}

}  // namespace

// A node is cut from above, left alone or set to cut_z_min. With cut_z_value 10, cut_z_min 2 and
// Z0 0, height 12 becomes 10, 5 stays and 1 becomes 2; with cut_to_bottom set, 12 and also exactly
// 10 drop to 2.
int32_t CutWorkpieceZ() {
  if (!HasGrid()) return 0;
  const float zc = cut_z_value, zm = cut_z_min;
  // Rounded to float like the stored heights, so that the equality test against h can match.
  const float z0 = static_cast<float>(grid_origin[2]);
  // A node dropped to the old floor may not stay below a higher new floor.
  const float dropped = zm > z0 ? zm : z0;
  int32_t any_stayed = 0;
  for (int64_t at = 0; at < grid_cells; ++at) {
    const float h = grid_heights[at];
    float v = h;
    if (!cut_to_bottom && h > zc) {
      v = zc;
    } else if (cut_to_bottom && h >= zc) {
      v = dropped;
    } else if (h >= zm && !(bottom_to_minimum && h == z0)) {
      // Untouched nodes keep their attribute and line number. With bottom_to_minimum a node
      // exactly at the old floor does not get here: floor 0 and cut_z_min -5 take it to -5.
      any_stayed = 1;
      continue;
    } else {
      v = zm;
    }
    grid_heights[at] = v;
    ClearNodeMarks(at);
    if (surface_state == 1) surface_state = 2;
  }
  if (!any_stayed) surface_state = 0;
  stock_top_corner[2] = zc;
  stock_bottom_z = zm;
  grid_origin[2] = zm;
  work_state = WORK_SURFACE;
  return 1;
}

int32_t CropWorkpiece(double x0, double y0, double x1, double y1) {
  if (!HasGrid()) return 0;
  const double p = grid_pitch;
  // The added 0.1 keeps a coordinate lying on a node from truncating to the node before it through
  // rounding. With pitch 0.5 and origin 0, 2.0 gives 4.1 and 2.3 gives 4.7, both node 4.
  auto node = [p](double v, double origin) { return static_cast<int64_t>(std::trunc((v - origin) / p + 0.1)); };
  // The dialog snaps and clamps; the command line does not: clamp here.
  const int64_t u0 = std::max<int64_t>(0, node(x0, grid_origin[0]));
  const int64_t u1 = std::min<int64_t>(grid_last_i, node(x1, grid_origin[0]));
  const int64_t v0 = std::max<int64_t>(0, node(y0, grid_origin[1]));
  const int64_t v1 = std::min<int64_t>(grid_last_j, node(y1, grid_origin[1]));
  if (u1 < u0 || v1 < v0) return 0;
  EditSource src;
  if (!OpenEditSource(&src)) return 0;
  const int64_t old_nx = grid_nx;
  const int32_t nx = static_cast<int32_t>(u1 - u0 + 1), ny = static_cast<int32_t>(v1 - v0 + 1);
  for (int64_t j = 0; j < ny; ++j) {
    // The source index uses the old row length, the target the new one. Keeping columns 2..5 of 10
    // from row 1 on, new row 1 is read at 2 + 2 * 10 = 22 and written at 4.
    const int64_t from = u0 + (v0 + j) * old_nx, to = j * nx;
    std::memcpy(grid_heights + to, src.heights + from, sizeof(float) * size_t(nx));
    std::memcpy(grid_attributes + to, src.attributes + from, size_t(nx));
    // The window's rows move towards the start: memmove in row order keeps
    // every row still to be read.
    if (grid_line_numbers) std::memmove(grid_line_numbers + to, grid_line_numbers + from, sizeof(int32_t) * size_t(nx));
  }
  CloseEditSource(&src);
  // Taken from the clamped node rather than from x0 and y0, so the new origin lies exactly on the
  // first kept node.
  const double shift_x = u0 * p, shift_y = v0 * p;
  grid_origin[0] += shift_x;
  grid_origin[1] += shift_y;
  work_box_min[0] = grid_origin[0];
  work_box_min[1] = grid_origin[1];
  SetGridSize(nx, ny);
  PlaceFarCorner();
  // The view keeps looking at the same part of the work.
  if (grid_hooks.undo_resized) grid_hooks.undo_resized(shift_x, shift_y);
  const double top = HighestHeight(-9999999.0);
  stock_top_corner[2] = top;
  // Matches the tests in CutWorkpieceZ: a top exactly at cut_z_value is left alone by the plain
  // cut but dropped with cut_to_bottom, hence <= and <. A cut_z_min other than Z0 needs the cut
  // too, because it moves the floor.
  const int32_t below_cut = cut_to_bottom ? top < cut_z_value : top <= cut_z_value;
  if (!(below_cut && cut_z_min == static_cast<float>(grid_origin[2]))) CutWorkpieceZ();
  work_state = WORK_SURFACE;
  return 1;
}

int32_t RotateMirrorWorkpiece() {
  const int32_t mode = rotate_mirror_mode;
  if (!HasGrid() || mode < 1 || mode > 5) return 0;
  if ((mode == 1 || mode == 3) && !FitLineTables(grid_ny, grid_nx)) return 0;
  EditSource src;
  if (!OpenEditSource(&src)) return 0;
  const int64_t nx = grid_nx, ny = grid_ny;
  for (int64_t j = 0; j < ny; ++j) {
    for (int64_t i = 0; i < nx; ++i) {
      int64_t to = 0;
      switch (mode) {
        // With 4 x 3 nodes, node (1, 0) goes to column 2 of row 1, index 2 + 1 * 3 = 5, since the
        // new rows are ny long.
        case 1: to = (ny - 1 - j) + i * ny; break;
        case 2: to = (nx - 1 - i) + (ny - 1 - j) * nx; break;
        case 3: to = j + (nx - 1 - i) * ny; break;
        case 4: to = (nx - 1 - i) + j * nx; break;
        default: to = i + (ny - 1 - j) * nx; break;
      }
      grid_heights[to] = src.heights[i + j * nx];
      grid_attributes[to] = src.attributes[i + j * nx];
    }
  }
  CloseEditSource(&src);
  // Both old corners are read before the origin is overwritten. The turn is about X0 Y0: under
  // mode 1 a box from (0, 0) to (30, 20) comes to span (-20, 0) to (0, 30).
  const double x0 = grid_origin[0], y0 = grid_origin[1], x1 = stock_top_corner[0], y1 = stock_top_corner[1];
  const double origins[5][2] = {{-y1, x0}, {-x1, -y1}, {y0, -x1}, {-x1, y0}, {x0, -y1}};
  grid_origin[0] = origins[mode - 1][0];
  grid_origin[1] = origins[mode - 1][1];
  if (mode == 1 || mode == 3) SetGridSize(grid_ny, grid_nx);
  PlaceFarCorner();
  FillCutLineNumbers();
  work_state = WORK_SURFACE;
  return 1;
}

// With an undo layer the heights are recomputed from the snapshot, while origin and stock limits
// shift from their current values, so each move needs a snapshot taken just before it.
int32_t MoveWorkpiece() {
  if (!HasGrid()) return 0;
  const float* before = UndoHeightBuffer() ? UndoHeightBuffer() : grid_heights;  // in place without an undo layer
  double dz;
  if (move_mode == 1) {
    for (int k = 0; k < 3; ++k) grid_origin[k] += move_shift[k];
    dz = move_shift[2];
    stock_top_corner[2] += dz;
    stock_bottom_z += dz;
  } else {
    // Must be computed before the loop overwrites grid_origin[2]. From Z0 5 to 0 it is -5, and a
    // height of 12 becomes 7.
    dz = move_position[2] - grid_origin[2];
    for (int k = 0; k < 3; ++k) grid_origin[k] = move_position[k];
    stock_top_corner[2] += dz;
    stock_bottom_z = move_position[2];
  }
  const float fdz = static_cast<float>(dz);
  for (int64_t at = 0; at < grid_cells; ++at) grid_heights[at] = before[at] + fdz;
  work_box_min[0] = grid_origin[0];
  work_box_min[1] = grid_origin[1];
  work_box_min[2] = grid_origin[2];
  PlaceFarCorner();
  work_state = WORK_SURFACE;
  return 1;
}

int32_t FlipWorkpiece(int32_t direction) {
  if (!HasGrid() || (direction != 1 && direction != 2)) return 0;
  float* out_h = UndoHeightBuffer();
  uint8_t* out_a = UndoAttributeBuffer();
  float* own_h = nullptr;
  uint8_t* own_a = nullptr;
  // The mirrored result needs a second buffer, because writing in place would destroy nodes still
  // to be read.
  if (!out_h || !out_a) {
    own_h = new (std::nothrow) float[grid_cells];
    own_a = new (std::nothrow) uint8_t[grid_cells];
    if (!own_h || !own_a) {
      delete[] own_h;
      delete[] own_a;
      return 0;
    }
    out_h = own_h;
    out_a = own_a;
  }
  const uint8_t keep = static_cast<uint8_t>((flip_keep_paint ? 0x01 : 0) | (flip_keep_pen ? 0x0E : 0) |
                                            (flip_keep_cut_class ? 0xF0 : 0));
  // With Z0 0 and a highest node of 20 this is 30: height 20 becomes 10 and height 0 becomes 30.
  const float top = static_cast<float>(grid_origin[2] + HighestHeight(-999999.0) + 10.0);
  const int64_t nx = grid_nx, ny = grid_ny;
  for (int64_t j = 0; j < ny; ++j) {
    for (int64_t i = 0; i < nx; ++i) {
      const int64_t at = i + j * nx;
      const int64_t to = direction == 1 ? (nx - 1 - i) + j * nx : i + (ny - 1 - j) * nx;
      out_h[to] = top - grid_heights[at];
      out_a[to] = grid_attributes[at] & keep;
      if (out_h[to] > stock_top_corner[2]) stock_top_corner[2] = out_h[to];
    }
  }
  std::memcpy(grid_heights, out_h, sizeof(float) * size_t(grid_cells));
  std::memcpy(grid_attributes, out_a, size_t(grid_cells));
  if (grid_line_numbers) std::memset(grid_line_numbers, 0, sizeof(int32_t) * size_t(grid_cells));
  delete[] own_h;
  delete[] own_a;
  // The snapshot no longer holds the state before any edit.
  undo_snapshot_taken = 0;
  work_state = WORK_SURFACE;
  return 1;
}
