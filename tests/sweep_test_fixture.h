// Shared set-up of the one-pass sweep suites: motions built by hand in work
// coordinates, the sweep call, and an independent reference: the tool
// profile at the node's distance to the path (lines and XY arcs), the lowest
// point of the swept ball (ramps, vertical-plane arcs), each after the tool
// first cut at the start point as the previous move left it.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "cutting/sweep_kernel.h"
#include "stamp_test_fixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

inline int32_t Sweep(int32_t run_mode = RUN_CUT_SHOW) {
  return SweepToolAlongPath(grid_heights, grid_attributes,
                            keep_line_numbers ? grid_line_numbers : nullptr, grid_nx, grid_ny,
                            grid_last_i, grid_last_j, grid_pitch, run_mode);
}

// A straight move from a to b (work coordinates).
inline void SetLine(int32_t mode, const double a[3], const double b[3]) {
  CurrentMotion& m = current_motion;
  m.motion_mode = mode;
  for (int k = 0; k < 3; ++k) {
    m.move_start_point[k] = a[k];
    m.current_position[k] = b[k];
  }
  nc_modal.active_plane = 17;
  nc_modal.plane_axis0 = 0, nc_modal.plane_axes[0] = 1, nc_modal.plane_axes[1] = 2;
}

// An arc in a vertical plane: g18 1 for the XZ plane (the fixed coordinate
// is Y), 0 for YZ (fixed X). The arc is given in the (h, z) plane by the
// standard angle phi (from +h towards +z) of its centre (ch, cz), radius r,
// from phi0 to phi1 without passing 0 or pi in between; `fixed` is the
// coordinate it keeps.
inline void SetVerticalArc(int g18, double ch, double cz, double fixed, double r, double phi0,
                           double phi1) {
  CurrentMotion& m = current_motion;
  const int h = g18 ? 0 : 1, f = g18 ? 1 : 0;
  // G18 measures its angle from Z towards X (phi falling is G03); G19 from
  // Y towards Z (phi rising is G03).
  const bool ccw = g18 ? phi1 < phi0 : phi1 > phi0;
  m.motion_mode = ccw ? MOTION_ARC_CCW : MOTION_ARC_CW;
  auto put = [&](double* pt, double phi) {
    pt[h] = ch + r * std::cos(phi);
    pt[2] = cz + r * std::sin(phi);
    pt[f] = fixed;
  };
  put(m.move_start_point, phi0);
  put(m.current_position, phi1);
  m.arc_centre_work[h] = ch;
  m.arc_centre_work[2] = cz;
  m.arc_centre_work[f] = fixed;
  m.arc_radius = m.arc_end_radius = r;
  m.arc_sweep = std::fabs(phi1 - phi0);
  m.arc_length = r * m.arc_sweep;
  if (g18) {
    nc_modal.active_plane = 18;
    nc_modal.plane_axis0 = 2, nc_modal.plane_axes[0] = 0, nc_modal.plane_axes[1] = 1;
  } else {
    nc_modal.active_plane = 19;
    nc_modal.plane_axis0 = 1, nc_modal.plane_axes[0] = 2, nc_modal.plane_axes[1] = 0;
  }
}

// A flat tool of diameter d with a LENGTH2 holder (the neck l2 above the
// tip, rising by `rise` to diameter hd) and one arbor section of diameter
// ad at the protrusion, made current.
inline void MakeHolderTool(float d, float protrusion, float l2, float rise, float hd, float ad) {
  ToolLength len;
  len.kind = LENGTH_2;
  len.values[0] = protrusion;
  len.values[1] = l2;
  len.values[2] = rise;
  len.values[5] = hd;
  ArborShape arbor;
  arbor.defined = 1;
  arbor.kind = ARBOR_PAIRS;
  arbor.count = 1;
  arbor.diameters[0] = ad;
  arbor.lengths[0] = 10.0f;
  MakeTool(Shape(TOOL_FLAT, d, 0.0f), len, arbor);
}

// ---------------------------------------------------------------------------
// The reference.

// A point of the motion in grid coordinates: x, y from node (0,0) and the
// tip height as the kernel forms it (single precision).
inline void GridPoint(const double w[3], double g[3]) {
  g[0] = w[0] + work_offset[0] - grid_origin[0];
  g[1] = w[1] + work_offset[1] - grid_origin[1];
  const float zoff =
      static_cast<float>(work_offset[2]) - current_tool_profile.current_tool_shift;
  g[2] = static_cast<double>(zoff + static_cast<float>(w[2]));
}

// Profile height above the tip at radial distance d, from the tool records
// for the neck and arbor (a LENGTH2 holder and ARBOR pairs) and from the
// tool helper for the cutter. 0 when the tool reaches no node there.
inline int32_t ReferenceProfile(double d, double* h) {
  const CurrentTool& t = current_tool_profile;
  const double s = d * d;
  if (s <= t.tool_top_radius_sq) return ComputeToolProfileHeight(s, d, 0.0, h);
  if (arbor_check_mode < 2) return 0;
  const ToolLength& len = t.current_tool_length;
  const double Rt = t.tool_top_radius;
  if (len.kind == LENGTH_2) {
    const double Rh = len.values[5] / 2.0;
    if (d <= Rh) {
      *h = len.values[1] + (d - Rt) * (len.values[2] / (Rh - Rt));
      return 1;
    }
  }
  const ArborShape& a = t.current_arbor;
  if (a.defined && a.kind == ARBOR_PAIRS) {
    double height = len.values[0];
    double radius = 0.0;
    for (int32_t k = 0; k < a.count; ++k) {
      radius = std::max(radius, a.diameters[k] / 2.0);
      if (d <= radius) {
        *h = height;
        return 1;
      }
      height += a.lengths[k];
    }
  }
  return 0;
}

// Distance from (x, y) to the segment a-b.
inline double SegmentDistance(double x, double y, const double a[2], const double b[2]) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0.0 ? ((x - a[0]) * dx + (y - a[1]) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy));
}

// Index of the sample nearest to (x, y) among n + 1 points.
inline int32_t NearestSample(const std::vector<double>& px, const std::vector<double>& py,
                             double x, double y) {
  int32_t best = 0;
  double bv = 1e300;
  const size_t n = px.size();
  for (size_t k = 0; k < n; ++k) {
    const double ex = px[k] - x, ey = py[k] - y;
    const double v = ex * ex + ey * ey;
    if (v < bv) bv = v, best = static_cast<int32_t>(k);
  }
  return best;
}

// The minimum of f over the parameter [0, 1] sampled at k/n (k = 0..n),
// sample `best` being the least: refined between its neighbours by golden
// section.
template <typename F>
double RefineSample(int32_t n, int32_t best, F f) {
  const double bv = f(static_cast<double>(best) / n);
  double lo = std::max(0, best - 1) / static_cast<double>(n);
  double hi = std::min(n, best + 1) / static_cast<double>(n);
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double fa = f(a), fb = f(b);
  for (int it = 0; it < 60; ++it) {
    if (fa < fb) {
      hi = b, b = a, fb = fa;
      a = hi - g * (hi - lo), fa = f(a);
    } else {
      lo = a, a = b, fa = fb;
      b = lo + g * (hi - lo), fb = f(b);
    }
  }
  return std::min({bv, fa, fb});
}

// The tool stamped at grid point g as the previous move left it: every node
// within the search radius rs lowered to the reference profile.
inline void PreCutProfile(const double g[3], double rs) {
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      const double d = std::hypot(i * grid_pitch - g[0], j * grid_pitch - g[1]);
      double h;
      if (d > rs || !ReferenceProfile(d, &h)) continue;
      float& node = grid_heights[i + j * grid_nx];
      node = std::min(node, static_cast<float>(g[2] + h));
    }
}

// The ball centred at height zc above grid XY (x, y), radius R: lowest point
// on the vertical through each node.
inline void PreCutSphere(double x, double y, double zc, double R) {
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      const double dx = i * grid_pitch - x, dy = j * grid_pitch - y;
      const double q = R * R - dx * dx - dy * dy;
      if (q < 0.0) continue;
      float& node = grid_heights[i + j * grid_nx];
      node = std::min(node, static_cast<float>(zc - std::sqrt(q)));
    }
}

}  // namespace
