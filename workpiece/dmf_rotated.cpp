// Rotated (swung) load of a DMF file: the first pass rotates every node to
// find the new grid, the second rasterises each file row (rotation about Y)
// or file column (about X or Z) as a closed profile into the new grid,
// keeping the higher height where profiles overlap.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "common/types_grid.h"
#include "workpiece/dmf_file.h"
#include "workpiece/dmf_internal.h"
#include "workpiece/load_rotation.h"
#include "workpiece/work_grid.h"

namespace {

// Kept from the first pass to the second.
struct RotatedLoadState {
  int32_t valid = 0;
  int32_t nx = 0, ny = 0, kind = 0;
  double x0 = 0, y0 = 0, pitch = 0;
  float floor_z = 0;
  std::vector<float> values;  // the file's heights (one value for a uniform file)
  double lower[3] = {0, 0, 0};
  double upper[3] = {0, 0, 0};
};
RotatedLoadState rotated;

void Extend(const double* p) {
  for (int k = 0; k < 3; ++k) {
    if (p[k] >= rotated.upper[k]) rotated.upper[k] = p[k];
    if (p[k] <= rotated.lower[k]) rotated.lower[k] = p[k];
  }
}

void ExtendRotated(double x, double y, double z) {
  double p[3] = {x, y, z};
  RotateModelPoint(p);
  Extend(p);
}

void ExtendCorners(double z) {
  const double x1 = rotated.x0 + (rotated.nx - 1) * rotated.pitch;
  const double y1 = rotated.y0 + (rotated.ny - 1) * rotated.pitch;
  ExtendRotated(rotated.x0, rotated.y0, z);
  ExtendRotated(x1, rotated.y0, z);
  ExtendRotated(rotated.x0, y1, z);
  ExtendRotated(x1, y1, z);
}

float FileValue(int32_t i, int32_t j) {
  if (rotated.kind == 1) return rotated.values[0];
  return rotated.values[static_cast<size_t>(i) + static_cast<size_t>(j) * rotated.nx];
}

// The next node of a file profile: every node, or for a uniform file only
// the first and the last.
int32_t NextProfileNode(int32_t k, int32_t n) {
  if (rotated.kind != 1) return k + 1;
  return k < n - 1 ? n - 1 : n;
}

// New grid count along one axis from the rotated extent, at least 2.
int32_t CountAlong(double extent, double pitch, int32_t* out) {
  double n = std::trunc(extent / pitch + 1.5);
  // Heights that are not numbers leave the bounds empty (negative extent).
  if (!std::isfinite(n) || n > static_cast<double>(INT32_MAX)) return 0;
  *out = n < 2 ? 2 : static_cast<int32_t>(n);
  return 1;
}

// Rasterises one closed profile (u along the new grid axis, z) into the
// nodes `index(c)` for c in [0, count): every segment whose u increases
// writes its interpolated height into the nodes it spans, keeping the higher.
template <typename IndexFn>
void RasteriseProfile(const std::vector<double>& u, const std::vector<double>& z, int32_t count, IndexFn index) {
  const double p = rotated.pitch;
  for (size_t k = 0; k + 1 < u.size(); ++k) {
    double ua = u[k], ub = u[k + 1];
    if (!(ub > ua)) continue;
    double c_first = std::max(0.0, std::trunc(ua / p));
    double c_last = std::min(static_cast<double>(count - 1), std::trunc(ub / p));
    for (double cd = c_first; cd <= c_last; cd += 1.0) {
      double at = cd * p;
      if (at < ua || at > ub) continue;
      float h = static_cast<float>(z[k] + (z[k + 1] - z[k]) * (at - ua) / (ub - ua));
      float* node = &grid_heights[index(static_cast<int32_t>(cd))];
      if (h > *node) *node = h;
    }
  }
}

}  // namespace

int32_t ReadDmfRotatedBounds() {
  // The work grid is changed only once the whole first pass succeeded, so a
  // damaged file leaves the current workpiece as it was.
  rotated.valid = 0;
  rotated.values.clear();
  int32_t nx = 0, ny = 0;
  if (!DmfReadHeaderFields(&nx, &ny)) return 0;
  DmfLayout layout;
  if (!DmfCheckLayout(nx, ny, &layout)) return 0;
  double origin[3];
  ApplyDmfPlacementRule(dmf_header_placement, origin);
  double pitch, quantum;
  int32_t level, kind;
  if (!DmfReadFixedFields(&pitch, &quantum, &level, &kind)) return 0;
  const float q = static_cast<float>(quantum);
  const int32_t int_values = quantum != 0 ? 1 : 0;

  rotated.nx = nx;
  rotated.ny = ny;
  rotated.kind = kind;
  rotated.x0 = origin[0];
  rotated.y0 = origin[1];
  rotated.pitch = pitch;
  for (int k = 0; k < 3; ++k) {
    rotated.lower[k] = 9999999.0;
    rotated.upper[k] = -9999999.0;
  }
  const int64_t cells = static_cast<int64_t>(nx) * ny;
  int64_t extra = DmfExtraBytesPerNode(level);
  try {
    rotated.values.resize(kind == 1 ? 1 : static_cast<size_t>(cells));
  } catch (const std::bad_alloc&) {
    rotated.values.clear();
    return DmfFail("not enough memory for the rotated load");
  }
  if (kind == 1) {
    if (!DmfReadHeights(rotated.values.data(), 1, int_values, q, "height")) return 0;
    ExtendCorners(rotated.values[0]);
  } else {
    if (!DmfReadHeights(rotated.values.data(), cells, int_values, q, "heights")) return 0;
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i)
        ExtendRotated(rotated.x0 + i * pitch, rotated.y0 + j * pitch, FileValue(i, j));
    extra *= cells;
  }
  if (!DmfSkip(extra + 8, "attribute and line-number layers") ||
      !DmfReadHeights(&rotated.floor_z, 1, int_values, q, "trailer"))
    return 0;
  ExtendCorners(rotated.floor_z);
  for (int k = 0; k < 3; ++k)
    if (!(rotated.upper[k] >= rotated.lower[k])) return DmfFail("the file holds no usable heights");

  int32_t new_nx, new_ny;
  if (!CountAlong(rotated.upper[0] - rotated.lower[0], pitch, &new_nx) ||
      !CountAlong(rotated.upper[1] - rotated.lower[1], pitch, &new_ny) ||
      static_cast<int64_t>(new_nx) * new_ny > GRID_MAX_CELLS)
    return DmfFail("the rotated grid is beyond the grid limit");
  rotated.upper[0] = (new_nx - 1) * pitch + rotated.lower[0];
  rotated.upper[1] = (new_ny - 1) * pitch + rotated.lower[1];

  for (int k = 0; k < 3; ++k) grid_origin[k] = origin[k];
  grid_pitch = pitch;
  grid_node_area = pitch * pitch;
  if (grid_hooks.pitch_changed) grid_hooks.pitch_changed(pitch);
  dmf_file_int_values = int_values;
  if (quantum != 0) dmf_height_quantum = q;
  work_state = WORK_SURFACE;
  stock_bottom_z = rotated.lower[2];
  grid_nx = new_nx;
  grid_ny = new_ny;
  grid_last_i = new_nx - 1;
  grid_last_j = new_ny - 1;
  grid_cells = new_nx * new_ny;
  std::memcpy(dmf_placement, dmf_header_placement, sizeof dmf_placement);
  rotated.valid = 1;
  return 1;
}

int32_t ReadDmfRotatedBody() {
  if (!rotated.valid) return DmfFail("rotated load not prepared");
  if (!grid_height_buffers[0] || static_cast<int64_t>(grid_nx) * grid_ny > grid_alloc_state.node_capacity ||
      grid_cells != grid_nx * grid_ny)
    return DmfFail("the work grid is not allocated for the rotated load");
  rotated.valid = 0;
  grid_heights = grid_height_buffers[0];
  grid_attributes = grid_attribute_buffers[0];
  std::fill(grid_heights, grid_heights + grid_cells, static_cast<float>(stock_bottom_z));
  RefreshGridDerivedValues();
  work_state = WORK_SURFACE;

  const double p = rotated.pitch;
  const double floor_z = rotated.floor_z;
  std::vector<double> u, z;
  auto add_vertex = [&](double x, double y, double h, int along) {
    double v[3] = {x, y, h};
    RotateModelPoint(v);
    u.push_back(v[along] - rotated.lower[along]);
    z.push_back(v[2]);
  };
  if (swing_axis == 1) {
    const int32_t rows = std::min(rotated.ny, grid_ny);
    // Every row of a uniform file has the same profile: rasterise it once.
    const int32_t profiles = rotated.kind == 1 ? std::min(rows, 1) : rows;
    for (int32_t j = 0; j < profiles; ++j) {
      u.clear();
      z.clear();
      add_vertex(rotated.x0, 0, floor_z, 0);
      // The nodes of a uniform row lie on one line: its ends describe it.
      for (int32_t i = 0; i < rotated.nx; i = NextProfileNode(i, rotated.nx))
        add_vertex(rotated.x0 + i * p, 0, FileValue(i, j), 0);
      add_vertex((rotated.nx - 1) * p + rotated.x0, 0, floor_z, 0);
      add_vertex(rotated.x0, 0, floor_z, 0);
      const int64_t row = static_cast<int64_t>(j) * grid_nx;
      RasteriseProfile(u, z, grid_nx, [row](int32_t c) { return row + c; });
    }
    for (int32_t j = profiles; j < rows; ++j)
      std::copy(grid_heights, grid_heights + grid_nx, grid_heights + static_cast<int64_t>(j) * grid_nx);
  } else {
    const int32_t columns = std::min(rotated.nx, grid_nx);
    const int32_t profiles = rotated.kind == 1 ? std::min(columns, 1) : columns;
    for (int32_t i = 0; i < profiles; ++i) {
      u.clear();
      z.clear();
      add_vertex(0, rotated.y0, floor_z, 1);
      for (int32_t j = 0; j < rotated.ny; j = NextProfileNode(j, rotated.ny))
        add_vertex(0, rotated.y0 + j * p, FileValue(i, j), 1);
      add_vertex(0, rotated.y0 + (rotated.ny - 1) * p, floor_z, 1);
      add_vertex(0, rotated.y0, floor_z, 1);
      const int64_t nx = grid_nx;
      RasteriseProfile(u, z, grid_ny, [i, nx](int32_t r) { return i + static_cast<int64_t>(r) * nx; });
    }
    if (profiles < columns)
      for (int32_t r = 0; r < grid_ny; ++r) {
        float* row = grid_heights + static_cast<int64_t>(r) * grid_nx;
        std::fill(row + 1, row + columns, row[0]);
      }
  }
  std::vector<float>().swap(rotated.values);
  for (int k = 0; k < 3; ++k) {
    stock_top_corner[k] = rotated.upper[k];
    grid_origin[k] = rotated.lower[k];
    work_box_min[k] = rotated.lower[k];
    work_box_max[k] = rotated.upper[k];
  }
  ClearWatchedNode();
  return 1;
}
