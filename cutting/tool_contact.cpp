// Read-only queries of the height map against the current tool: contact tip
// height at a point, first node above a level in a move's box, highest
// contact height along a move.
#include "cutting/tool_contact.h"

#include <algorithm>
#include <cmath>

#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"

namespace {

constexpr double kNoHeight = -9999999.0;
// Upper bound of the samples along one move; keeps the count representable.
constexpr double kMaxMoveSamples = 100000000.0;

bool GridUsable() {
  return grid_heights != nullptr && grid_nx > 0 && grid_ny > 0 && grid_pitch > 0.0 &&
         static_cast<int64_t>(grid_nx) * grid_ny <= static_cast<int64_t>(grid_cells);
}

// Column (or row) range ceil(lo / p) .. trunc(hi / p) clamped to 0..last.
// Returns false when the range is empty or lies wholly outside.
bool ClampRange(double lo, double hi, double p, int32_t last, int32_t* first_out,
                int32_t* last_out) {
  const double a = std::ceil(lo / p);
  const double b = std::trunc(hi / p);
  if (!(b >= 0.0) || !(a <= static_cast<double>(last)) || a > b) return false;
  *first_out = static_cast<int32_t>(std::max(a, 0.0));
  *last_out = static_cast<int32_t>(std::min(b, static_cast<double>(last)));
  return *first_out <= *last_out;
}

// The grid axes of the program axes drawn as grid X, grid Y and height.
void GridAxes(int32_t ax[3]) {
  for (int k = 0; k < 3; ++k) {
    const int32_t v = nc_modal.grid_axis_index[k];
    ax[k] = (v >= 0 && v < 3) ? v : k;
  }
}

// How the query's profile behaves out to the squared reach: its lowest
// height, and whether it never falls outward. Only a rising profile lets a
// run skip a node not above the previous node's contact height; one that
// dips (a concave corner hanging below the tip) or steps down has to
// compare every node with the tip plus the lowest height. Each piece between
// the zone bounds is monotone, so probing at and just beyond every bound
// decides.
struct ProfileFall {
  double lowest = 0.0;
  bool rising = true;
};

ProfileFall ProbeProfileFall(double reach_sq, bool bounded) {
  const CurrentTool& t = current_tool_profile;
  constexpr int32_t kMax = 16 + ARBOR_MAX_SECTIONS + ATTACHMENT_MAX_SECTIONS;
  double bounds[kMax];
  int32_t n = 0;
  auto add = [&](double v) {
    if (v > 0.0 && std::isfinite(v) && (!bounded || v <= reach_sq) && n < kMax) bounds[n++] = v;
  };
  add(t.bottom_inner_radius_sq), add(t.corner_centre_radius_sq), add(t.tool_corner_radius_sq);
  add(t.side_start_radius_sq), add(t.tool_top_radius_sq);
  if (arbor_check_mode != 0) {
    add(t.tool_search_radius_sq), add(t.neck_radius_sq), add(t.neck_search_radius_sq);
    add(t.holder_radius_sq), add(t.max_holder_radius_sq);
    for (double v : t.section_radii_sq) add(v);
    for (double v : t.attachment_radii) add(v * v);
  }
  if (bounded) add(reach_sq);
  std::sort(bounds, bounds + n);
  n = static_cast<int32_t>(std::unique(bounds, bounds + n) - bounds);
  ProfileFall f;
  double last = 0.0;  // every bottom is 0 on the axis
  auto probe = [&](double s) {
    double h;
    if (!ComputeToolProfileHeight(s, std::sqrt(s), 0.0, &h)) return;
    if (h < last) f.rising = false;
    f.lowest = std::min(f.lowest, h);
    last = h;
  };
  for (int32_t q = 0; q < n; ++q) {
    probe(bounds[q]);
    const double after = std::nextafter(bounds[q], 1e300);
    if (!bounded || after <= reach_sq) probe(after);
  }
  return f;
}

}  // namespace

double GetToolContactMargin() {
  const CurrentTool& t = current_tool_profile;
  const double plain = std::max(t.tool_clearance_radius, t.holder_radius);
  if (arbor_check_mode == 0) return plain;
  if (t.attachment_check_active) return t.attachment_outer_half_width;
  const ArborShape& arbor = t.current_arbor;
  if (arbor.defined) {
    const int32_t c = std::clamp(arbor.count, 0, ARBOR_MAX_SECTIONS);
    if (arbor.kind == ARBOR_TRIPLES && c > 0 && arbor.section_codes[c - 1] != 0) {
      return t.section_radii[c + 1];
    }
    return t.section_radii[c];
  }
  return plain;
}

double GetToolContactHeightAt(double x, double y, double z0) {
  if (!GridUsable()) return z0;
  const CurrentTool& t = current_tool_profile;
  const double p = grid_pitch;
  const double m = GetToolContactMargin();
  int32_t i0, i1, j0, j1;
  if (!ClampRange(x - m, x + m, p, grid_last_i, &i0, &i1)) return z0;
  if (!ClampRange(y - m, y + m, p, grid_last_j, &j0, &j1)) return z0;

  const bool arbor_on = arbor_check_mode != 0;
  const double reach_sq = arbor_on ? t.max_holder_radius_sq : t.tool_top_radius_sq;
  const bool reach_ends_run = !arbor_on || !t.attachment_check_active;

  // Centre column; the two runs go outward from it so that the radial
  // distance grows along each run.
  const double cd = std::trunc(x / p);
  const bool has_left = cd >= 0.0;
  const int32_t left_start =
      has_left ? static_cast<int32_t>(std::min(cd, static_cast<double>(grid_last_i))) : -1;
  const double rs = std::max(cd + 1.0, 0.0);
  const bool has_right = rs <= static_cast<double>(grid_last_i);
  const int32_t right_start = has_right ? static_cast<int32_t>(rs) : 0;

  const ProfileFall fall = ProbeProfileFall(reach_sq, reach_ends_run);
  double tip = z0;
  // Examines one node; returns false when the run has to end.
  auto examine = [&](const float* row, int32_t i, double dy, double* comparand) {
    const double height = row[i];
    if (!(height > (fall.rising ? *comparand : tip + fall.lowest))) return true;
    const double dx = i * p - x;
    const double d = std::sqrt(dx * dx + dy * dy) - t.tool_clearance;
    const double s = d > 0.0 ? d * d : 0.0;
    if (reach_ends_run && s > reach_sq) return false;
    double h;
    if (ComputeToolProfileHeight(s, dx, dy, &h)) {
      const double contact = tip + h;
      *comparand = contact;
      if (contact < height) tip += height - contact;
    }
    return true;
  };

  for (int32_t j = j0; j <= j1; ++j) {
    const double dy = j * p - y;
    const float* row = grid_heights + static_cast<size_t>(j) * grid_nx;
    if (has_left) {
      double comparand = tip;
      for (int32_t i = std::min(left_start, i1); i >= i0; --i) {
        if (!examine(row, i, dy, &comparand)) break;
      }
    }
    if (has_right) {
      double comparand = tip;
      for (int32_t i = std::max(right_start, i0); i <= i1; ++i) {
        if (!examine(row, i, dy, &comparand)) break;
      }
    }
  }
  return tip;
}

int32_t FindCellAboveLevel(const double p0[3], const double p1[3], double z, double out[2]) {
  // The path display runs (tool-tip path 4, command-point path 5) cut nothing.
  if (work_state == WORK_NONE || run_mode == 4 || run_mode == 5) {
    return 0;
  }
  if (!GridUsable()) return 0;
  int32_t ax[3];
  GridAxes(ax);
  const double level =
      z + work_offset[ax[2]] - current_tool_profile.current_tool_shift;
  const double x0 = p0[ax[0]] + work_offset[ax[0]] - grid_origin[0];
  const double x1 = p1[ax[0]] + work_offset[ax[0]] - grid_origin[0];
  const double y0 = p0[ax[1]] + work_offset[ax[1]] - grid_origin[1];
  const double y1 = p1[ax[1]] + work_offset[ax[1]] - grid_origin[1];
  const double p = grid_pitch;
  int32_t i0, i1, j0, j1;
  if (!ClampRange(std::min(x0, x1), std::max(x0, x1), p, grid_last_i, &i0, &i1)) return 0;
  if (!ClampRange(std::min(y0, y1), std::max(y0, y1), p, grid_last_j, &j0, &j1)) return 0;
  for (int32_t j = j0; j <= j1; ++j) {
    const float* row = grid_heights + static_cast<size_t>(j) * grid_nx;
    for (int32_t i = i0; i <= i1; ++i) {
      if (static_cast<double>(row[i]) > level) {
        out[0] = grid_origin[0] + i * p - work_offset[ax[0]];
        out[1] = grid_origin[1] + j * p - work_offset[ax[1]];
        return 1;
      }
    }
  }
  return 0;
}

float GetMaxStockHeightAlongMove(const double p0[3], const double p1[3]) {
  int32_t ax[3];
  GridAxes(ax);
  const double end_height = std::max(p0[ax[2]], p1[ax[2]]);
  if (!GridUsable()) return static_cast<float>(end_height);
  const double x0 = p0[ax[0]] + work_offset[ax[0]] - grid_origin[0];
  const double x1 = p1[ax[0]] + work_offset[ax[0]] - grid_origin[0];
  const double y0 = p0[ax[1]] + work_offset[ax[1]] - grid_origin[1];
  const double y1 = p1[ax[1]] + work_offset[ax[1]] - grid_origin[1];
  double best = kNoHeight;

  if (p0[ax[0]] == p1[ax[0]] || p0[ax[1]] == p1[ax[1]]) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    const double step = move_pitch > 0.0 ? move_pitch : grid_pitch;
    double nd = std::ceil(len / step);
    if (!(nd >= 1.0)) nd = 1.0;
    if (nd > kMaxMoveSamples) nd = kMaxMoveSamples;
    const int32_t n = static_cast<int32_t>(nd);
    for (int32_t i = 0; i <= n; ++i) {
      double sx, sy;
      if (i == 0) {
        sx = x0;
        sy = y0;
      } else if (i == n) {
        sx = x1;
        sy = y1;
      } else {
        sx = x0 + i * (x1 - x0) / n;
        sy = y0 + i * (y1 - y0) / n;
      }
      best = GetToolContactHeightAt(sx, sy, best);
    }
  } else {
    const double m = GetToolContactMargin();
    const double p = grid_pitch;
    int32_t i0, i1, j0, j1;
    if (ClampRange(std::min(x0, x1) - m, std::max(x0, x1) + m, p, grid_last_i, &i0, &i1) &&
        ClampRange(std::min(y0, y1) - m, std::max(y0, y1) + m, p, grid_last_j, &j0, &j1)) {
      for (int32_t j = j0; j <= j1; ++j) {
        const float* row = grid_heights + static_cast<size_t>(j) * grid_nx;
        for (int32_t i = i0; i <= i1; ++i) best = std::max(best, static_cast<double>(row[i]));
      }
    }
  }
  // A move that met no node reports its own higher end, never the sentinel.
  if (best == kNoHeight) return static_cast<float>(end_height);
  return static_cast<float>(best);
}
