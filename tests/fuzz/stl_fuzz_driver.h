// Runs the STL detection, bounds and rasterisation passes over one input held
// in memory, the way the load commands call them, with the grid capped.
// Shared by the libFuzzer target and the replay test of kept findings.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>
#include <string>

#include "common/types_grid.h"
#include "workpiece/stl_import.h"
#include "workpiece/work_grid.h"

struct StlReaderResults {
  int32_t kind = 0;
  int32_t bounds = 0;   // ComputeStlBoundsSource
  int32_t heights = 0;  // ComputeStlHeightMapSource (0: not reached)
  int32_t model = 0;    // basic-model pass onto a work of another pitch
  int32_t merge = 0;    // merge-model pass (the floor as the initial height)
};

namespace stl_fuzz {
// Largest grid a fuzz input may rasterise onto (keeps every input fast).
constexpr int32_t kMaxCells = 16384;
}  // namespace stl_fuzz

inline StlReaderResults ExerciseStlReaders(const uint8_t* data, size_t size) {
  const uint64_t saved_limit = grid_memory_limit_bytes;
  grid_memory_limit_bytes = uint64_t{64} << 20;
  auto_work_pitch = 1;
  auto_pitch_nodes = 2000;
  std::string image(reinterpret_cast<const char*>(data), size);
  StlSource source;
  source.path = "fuzz.stl";
  source.image = &image;
  StlReaderResults r;
  r.kind = DetectStlFormatSource(source);
  // Every reader runs, whatever the detection said: a ".DME" file skips it.
  const int32_t kinds[] = {STL_ASCII, STL_BINARY, STL_BINARY_SWAPPED};
  for (int32_t kind : kinds) {
    swing_load = (size & 1) != 0;
    swing_axis = static_cast<int32_t>(size % 3);
    swing_sin = 0.6;
    swing_cos = 0.8;
    const int32_t b = ComputeStlBoundsSource(0, kind, source);
    if (kind == r.kind || (r.kind == STL_NONE && kind == STL_BINARY)) r.bounds = b;
    if (b != 1 || grid_cells > stl_fuzz::kMaxCells) continue;
    if (!AllocWorkGrid(1)) continue;
    const int32_t h = ComputeStlHeightMapSource(0, kind, source);
    if (kind == r.kind) r.heights = h;
    if (h) FillHeightMapHoles();
    FreeWorkGrid();
  }
  swing_load = 0;
  // The model loads raster onto the current work: here a fixed grid of
  // another pitch and origin than the workpiece pass chose.
  grid_nx = 29;
  grid_ny = 19;
  grid_pitch = 0.73;
  grid_origin[0] = -3.1;
  grid_origin[1] = 2.2;
  grid_origin[2] = -10;
  if (r.kind != STL_NONE && AllocWorkGrid(1)) {
    std::vector<float> model(static_cast<size_t>(grid_cells));
    r.model = RasterizeStlSource(0, r.kind, source, model.data(), BASIC_MODEL_NO_SURFACE);
    for (float h : model)
      if (!std::isfinite(h)) __builtin_trap();  // a height the model layer cannot hold
    r.merge = RasterizeStlSource(0, r.kind, source, model.data(), static_cast<float>(grid_origin[2]));
    for (float h : model)
      if (!std::isfinite(h)) __builtin_trap();
    FreeWorkGrid();
  }
  grid_memory_limit_bytes = saved_limit;
  return r;
}
