// Shared set-up of the stamping-kernel suites: a block of stock, one tool in
// slot 1 made current, a straight or circular motion, and the step loop of
// the normal run (ClassifyMove, CountMoveSteps, ComputeStepPoint,
// StampToolAtPosition).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/cut_threads.h"
#include "cutting/move_steps.h"
#include "cutting/stamp_kernel.h"
#include "cutting/tool_profile.h"
#include "display/view_camera.h"
#include "workpiece/work_grid.h"

namespace {

// Everything the kernel reads, put back to a plain state.
inline void ResetKernelInputs() {
  StopCutThreads();
  SetCutBandCount(0);
  interference_mode = 0;
  arbor_check_mode = 0;
  height_check_mode = 0;
  chip_check_mode = 0;
  spindle_check_mode = 0;
  tool_clearance_mode = 0;
  arbor_clearance_mode = 0;
  clearance_values[0] = clearance_values[1] = 0.0;
  length_type = 1;
  tool_display = 0;
  fast_run = 0;
  optimize_output_active = 0;
  command_line.batch_no_display = 1;
  settings.rapid_feedrate = 999999999.0;
  settings.peak_filter = 1;
  settings.v_value_torque = 0;
  controller_definition.min_move_length = 0.0005;
  controller_definition.radius_offset_check = RadiusOffsetCheck{};
  current_motion = CurrentMotion{};
  current_motion.motion_mode = MOTION_LINE;
  current_motion.feed_rate = 1000.0;
  current_motion.motion_line_no = 7;
  nc_modal = NcModalState{};
  nc_program.program_depth = 0;
  nc_program.read_line_no = 0;
  ref_return_stage = 0;
  for (int k = 0; k < 3; ++k) work_offset[k] = control_point[k] = 0.0;
  ResetNeededLengths();
  ClearCutRadiusRange();
  peak_filter_correction = PeakFilterCorrection{};
  view_state = ViewState{};
  watched_node_hit = 0;
}

// A block nx x ny at `pitch` from (0,0,0) to height `top`.
inline void MakeBlock(int32_t nx, int32_t ny, double pitch, double top, int32_t data_level = 1) {
  FreeWorkGrid();
  SetDataLevel(data_level);
  grid_nx = nx;
  grid_ny = ny;
  grid_pitch = pitch;
  grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
  stock_top_corner[0] = (nx - 1) * pitch;
  stock_top_corner[1] = (ny - 1) * pitch;
  stock_top_corner[2] = top;
  ASSERT_EQ(AllocWorkGrid(1), 1);
  RefreshGridDerivedValues();
  grid_allocated = 1;
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  SaveUndoSnapshot();
  if (grid_screen_points) std::memset(grid_screen_points, 0, sizeof(int32_t) * 2 * grid_cells);
  BindKernelGridToWorkGrid();
}

inline ToolShape Shape(int32_t type, float diameter, float corner, float length = 30.0f) {
  ToolShape s;
  s.defined = 1;
  s.type = type;
  s.diameter = diameter;
  s.corner_radius = corner;
  s.effective_length = length;
  return s;
}

inline ToolLength Length1(float protrusion = 60.0f) {
  ToolLength l;
  l.kind = LENGTH_1;
  l.values[0] = protrusion;
  return l;
}

// Puts the tool into slot 1 and makes it current as the runs do.
inline void MakeTool(const ToolShape& shape, const ToolLength& length = Length1(),
                     const ArborShape& arbor = ArborShape{}, int32_t pen = 1) {
  if (tool_shapes.empty()) {
    ASSERT_EQ(AllocToolArrays(), 1);
  }
  tool_shapes[1] = shape;
  tool_length_records[1] = length;
  arbor_shape_records[1] = arbor;
  cut_limit_records[1] = CutLimit{};
  tool_shift_table[1] = 0.0f;
  tool_pen_table[1] = pen;
  current_tool_no = 1;
  ASSERT_EQ(SelectTool(1, 0, 0.0), 1);
  ASSERT_EQ(SelectTool(1, 0, grid_pitch), 1);
}

inline void Stamp(int32_t run_type, int32_t step_index, const double step[3]) {
  StampToolAtPosition(grid_heights, grid_attributes, keep_line_numbers ? grid_line_numbers : nullptr,
                      grid_nx, grid_ny, grid_last_i, grid_last_j, grid_pitch, grid_node_area,
                      run_type, step_index, step[0], step[1], step[2]);
}

// One stamp of the tool tip at (x, y, z) as a single-step feed move from
// `from` (its XY decides the cut-direction class).
inline void StampAt(double x, double y, double z, const double* from = nullptr,
                    int32_t run_type = RUN_CUT_SHOW) {
  double p[3] = {x, y, z};
  double prev[3] = {x, y, z};
  if (from)
    for (int k = 0; k < 3; ++k) prev[k] = from[k];
  StoreStepPoint(p, prev);
  const double none[3] = {0.0, 0.0, 0.0};
  Stamp(run_type, run_type == RUN_CUT_SHOW ? 0 : 1, none);
}

// What one step left behind.
struct StepRecord {
  int32_t stock_lowered, surface_state, cut_class, contact;
  int32_t hits[5];
  int32_t dirty[4];
  double volume, weighted;
  CutRadiusRange range;
  NeededLengths needed;
  int32_t watched;
  bool operator==(const StepRecord& o) const {
    const CutRadiusRange& a = range;
    const CutRadiusRange& b = o.range;
    return stock_lowered == o.stock_lowered && surface_state == o.surface_state &&
           cut_class == o.cut_class && contact == o.contact &&
           std::memcmp(hits, o.hits, sizeof(hits)) == 0 &&
           std::memcmp(dirty, o.dirty, sizeof(dirty)) == 0 && volume == o.volume &&
           weighted == o.weighted && a.recorded == b.recorded && a.tool_no == b.tool_no &&
           a.cut_class == b.cut_class && a.min_distance == b.min_distance &&
           a.min_depth == b.min_depth && a.max_distance == b.max_distance &&
           a.max_depth == b.max_depth &&
           std::memcmp(a.control_point, b.control_point, sizeof(a.control_point)) == 0 &&
           std::memcmp(&needed, &o.needed, sizeof(NeededLengths)) == 0 && watched == o.watched;
  }
};

inline StepRecord RecordStep() {
  StepRecord r{};
  r.stock_lowered = stock_lowered;
  r.surface_state = surface_state;
  r.cut_class = step_cut_class;
  r.contact = clearance_contact;
  r.hits[0] = hit_taper;
  r.hits[1] = hit_arbor;
  r.hits[2] = hit_attachment;
  r.hits[3] = hit_over_length;
  r.hits[4] = hit_over_chip;
  for (int k = 0; k < 4; ++k) r.dirty[k] = dirty_rect[k];
  r.volume = removed_volume;
  r.weighted = removed_volume_weighted;
  r.range = cut_radius_range;
  std::memcpy(&r.needed, &needed_lengths, sizeof(NeededLengths));
  r.watched = watched_node_hit;
  return r;
}

// Runs the current motion through the step loop of the normal run; returns
// the number of stamps and, when asked, each step's results.
inline int32_t RunCurrentMotion(int32_t run_type = RUN_CUT_SHOW,
                                std::vector<StepRecord>* records = nullptr) {
  if (ClassifyMove() != MOVE_STEPPED) return 0;
  const int32_t n = CountMoveSteps();
  if (n == 0) return 0;
  double step[3];
  ComputeStepVector(n, step);
  for (int32_t i = 1; i <= n; ++i) {
    double p[3], prev[3];
    ComputeStepPoint(i, p, prev);
    for (int k = 0; k < 3; ++k) control_point[k] = p[k];
    Stamp(run_type, run_type == RUN_CUT_SHOW ? 0 : i, step);
    if (records) records->push_back(RecordStep());
  }
  return n;
}

inline int32_t RunLine(int32_t mode, double x0, double y0, double z0, double x1, double y1,
                       double z1, int32_t run_type = RUN_CUT_SHOW,
                       std::vector<StepRecord>* records = nullptr) {
  current_motion.motion_mode = mode;
  const double a[3] = {x0, y0, z0}, b[3] = {x1, y1, z1};
  for (int k = 0; k < 3; ++k) {
    current_motion.move_start_point[k] = a[k];
    current_motion.current_position[k] = b[k];
  }
  return RunCurrentMotion(run_type, records);
}

// An XY arc about (cx, cy) of radius r from angle a0 through `sweep`
// (radians, positive), CCW or CW, at constant z, as the current motion.
inline void SetXYArc(int32_t mode, double cx, double cy, double r, double a0, double sweep,
                     double z) {
  CurrentMotion& m = current_motion;
  m.motion_mode = mode;
  const double a1 = mode == MOTION_ARC_CW ? a0 - sweep : a0 + sweep;
  m.move_start_point[0] = cx + r * std::cos(a0);
  m.move_start_point[1] = cy + r * std::sin(a0);
  m.move_start_point[2] = z;
  m.current_position[0] = cx + r * std::cos(a1);
  m.current_position[1] = cy + r * std::sin(a1);
  m.current_position[2] = z;
  m.arc_centre_work[0] = cx;
  m.arc_centre_work[1] = cy;
  m.arc_centre_work[2] = z;
  m.arc_start_dir[0] = std::cos(a0);
  m.arc_start_dir[1] = std::sin(a0);
  m.arc_start_dir[2] = 0.0;
  m.arc_end_dir[0] = std::cos(a1);
  m.arc_end_dir[1] = std::sin(a1);
  m.arc_end_dir[2] = 0.0;
  m.arc_radius = m.arc_end_radius = r;
  m.arc_sweep = sweep;
  m.arc_length = r * sweep;
  nc_modal.active_plane = 17;
  nc_modal.plane_axis0 = 0, nc_modal.plane_axes[0] = 1, nc_modal.plane_axes[1] = 2;
}

// The same arc through the step loop of the normal run.
inline int32_t RunArc(int32_t mode, double cx, double cy, double r, double a0, double sweep,
                      double z, int32_t run_type = RUN_CUT_SHOW,
                      std::vector<StepRecord>* records = nullptr) {
  SetXYArc(mode, cx, cy, r, a0, sweep, z);
  return RunCurrentMotion(run_type, records);
}

// Outlines of tools sampled from their dimensions alone, independent of the
// tool helper's profile. The outline of a concave-corner tool that dips
// below its tip (diameter D,
// corner radius R > 0 of a negative corner value, radial value e), built
// from D, R and e alone: the flat
// bottom out to Rd - R, the wall down to the arc's foot at e - R, then the
// quarter arc about (Rd, e - R) up to (Rd, e) in 20 000 chords. The
// vertices go outward (the wall's two share their distance); `low` is a
// table of range minima over them.
struct Outline {
  std::vector<double> r, h;
  std::vector<std::vector<double>> low;  // low[k][i]: min of h[i .. i + 2^k - 1]
};
inline void FillOutlineMinima(Outline& o) {
  o.low.push_back(o.h);
  for (size_t w = 1; 2 * w <= o.h.size(); w *= 2) {
    const std::vector<double>& prev = o.low.back();
    std::vector<double> next(o.h.size() - 2 * w + 1);
    for (size_t i = 0; i < next.size(); ++i) next[i] = std::min(prev[i], prev[i + w]);
    o.low.push_back(std::move(next));
  }
}
inline Outline DippingOutline(double D, double R, double e) {
  Outline o;
  const double Rd = D / 2.0;
  o.r = {0.0, Rd - R, Rd - R};
  o.h = {0.0, 0.0, e - R};
  constexpr int32_t kChords = 20000;
  for (int32_t k = 1; k <= kChords; ++k) {
    const double phi = std::numbers::pi - 0.5 * std::numbers::pi * k / kChords;
    o.r.push_back(Rd + R * std::cos(phi));
    o.h.push_back(e - R + R * std::sin(phi));
  }
  FillOutlineMinima(o);
  return o;
}
// The outline of a ball, bull or flat tool (diameter D, corner radius R >= 0)
// from D and R alone, as a machinist draws it: the flat bottom out to
// Rd - R, then the quarter arc about (Rd - R, R) up to (Rd, R) in 20 000
// chords (their sag is below 1e-8 mm).
inline Outline ConvexCornerOutline(double D, double R) {
  Outline o;
  const double Rd = D / 2.0;
  o.r = {0.0};
  o.h = {0.0};
  if (Rd - R > 0.0) {
    o.r.push_back(Rd - R);
    o.h.push_back(0.0);
  }
  constexpr int32_t kChords = 20000;
  for (int32_t k = 1; R > 0.0 && k <= kChords; ++k) {
    const double phi = -0.5 * std::numbers::pi + 0.5 * std::numbers::pi * k / kChords;
    o.r.push_back(Rd - R + R * std::cos(phi));
    o.h.push_back(R + R * std::sin(phi));
  }
  FillOutlineMinima(o);
  return o;
}
// Lowest vertex height among vertices first .. last (inclusive).
inline double VertexLowest(const Outline& o, size_t first, size_t last) {
  size_t k = 0;
  while ((size_t{2} << k) <= last - first + 1) ++k;
  return std::min(o.low[k][first], o.low[k][last + 1 - (size_t{1} << k)]);
}
// Lowest outline height at distance d (the outline as a polyline).
inline double OutlineAt(const Outline& o, double d) {
  const size_t lo = std::lower_bound(o.r.begin(), o.r.end(), d) - o.r.begin();
  const size_t hi = std::upper_bound(o.r.begin(), o.r.end(), d) - o.r.begin();
  if (lo < hi) return VertexLowest(o, lo, hi - 1);  // d is a vertex distance
  if (lo == 0 || lo == o.r.size()) return 1e300;
  const double a = o.r[lo - 1], b = o.r[lo];
  return o.h[lo - 1] + (o.h[lo] - o.h[lo - 1]) * (d - a) / (b - a);
}
// Lowest outline height over the distances [a, b] (b at most Rd): the ends
// and every vertex between them.
inline double OutlineLowest(const Outline& o, double a, double b) {
  double best = std::min(OutlineAt(o, a), OutlineAt(o, b));
  const size_t first = std::lower_bound(o.r.begin(), o.r.end(), a) - o.r.begin();
  const size_t end = std::upper_bound(o.r.begin(), o.r.end(), b) - o.r.begin();
  if (first < end) best = std::min(best, VertexLowest(o, first, end - 1));
  return best;
}
inline float HeightAt(int32_t i, int32_t j) { return grid_heights[i + j * grid_nx]; }
inline uint8_t AttrAt(int32_t i, int32_t j) { return grid_attributes[i + j * grid_nx]; }

}  // namespace
