// Shared set-up of the grid-edit suites: a small grid of given heights at a
// given pitch and data level, with its attributes and line numbers cleared.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "workpiece/work_grid.h"

namespace {

// nx x ny nodes at `pitch` from (x0, y0, floor); heights row-major.
inline void MakeGrid(int32_t nx, int32_t ny, double pitch, const std::vector<float>& heights, double floor = 0.0,
                     int32_t data_level = 1, double x0 = 0.0, double y0 = 0.0) {
  FreeWorkGrid();
  SetDataLevel(data_level);
  command_line.batch_no_display = 1;
  settings.show_progress = 0;
  grid_nx = nx;
  grid_ny = ny;
  grid_pitch = pitch;
  grid_origin[0] = x0;
  grid_origin[1] = y0;
  grid_origin[2] = floor;
  stock_bottom_z = floor;
  stock_top_corner[0] = x0 + (nx - 1) * pitch;
  stock_top_corner[1] = y0 + (ny - 1) * pitch;
  float top = -1e30f;
  for (float h : heights) top = std::max(top, h);
  stock_top_corner[2] = top;
  ASSERT_EQ(AllocWorkGrid(1), 1);
  RefreshGridDerivedValues();
  grid_allocated = 1;
  work_state = WORK_SURFACE;
  ASSERT_EQ(heights.size(), size_t(grid_cells));
  std::memcpy(grid_heights, heights.data(), sizeof(float) * heights.size());
  std::memset(grid_attributes, 0, size_t(grid_cells));
  if (grid_line_numbers) std::memset(grid_line_numbers, 0, sizeof(int32_t) * size_t(grid_cells));
}

inline std::vector<float> Heights() { return std::vector<float>(grid_heights, grid_heights + grid_cells); }
inline std::vector<uint8_t> Attributes() { return std::vector<uint8_t>(grid_attributes, grid_attributes + grid_cells); }

}  // namespace
