// Ball sweeps of the one-pass kernel in closed form: straight moves whose tip
// height changes (a tube of radius R around the centre segment with the
// sphere at the end; the region only the start sphere covers is left, the
// previous move cut it) and arcs in the XZ or YZ plane that keep their third
// coordinate (hills and valleys; both end circles are cut).
#include <algorithm>
#include <cmath>

#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_tool.h"
#include "cutting/arc_extents.h"
#include "cutting/sweep_internal.h"

namespace {

// A sloped move shorter than this in XY has no horizontal direction (a Z
// move of a G53 block reaches here with pure_z_move 0).
constexpr double kMinRampLength = 0.0001;

inline int32_t NodeIndex(const SweepContext& c, int32_t i, int32_t j) {
  return static_cast<int32_t>(i + static_cast<int64_t>(j) * c.stride);
}

// Oblique sloped move (both X and Y change).
void SweepRampOblique(SweepContext& c, double R, double Rc2, double zcS, double zcE) {
  const double p = c.p;
  const double Sx = c.S[0], Sy = c.S[1], Ex = c.E[0], Ey = c.E[1];
  const double dX = Ex - Sx, dY = Ey - Sy, dZ = c.E[2] - c.S[2];
  const double L2 = dX * dX + dY * dY, L = std::sqrt(L2);
  const double L3 = std::sqrt(L2 + dZ * dZ);
  int32_t i0, i1, j0, j1;
  if (!SweepIndexRange(std::min(Sx, Ex) - R, std::max(Sx, Ex) + R, p, c.nx, &i0, &i1)) return;
  if (!SweepIndexRange(std::min(Sy, Ey) - R, std::max(Sy, Ey) + R, p, c.ny, &j0, &j1)) return;
  const double d0 = std::fabs(dZ) * R / (L3 * L);
  const double e = (L + R) / L;
  const double tube_k = L3 * R / L;
  const double R2 = R * R;
  const bool descending = dZ < 0.0;
  SweepRows(c, j0, j1, 0, i1 - i0 + 1, [&](SweepContext& c, int32_t line0, int32_t line1) {
  for (int32_t j = line0; j <= line1; ++j) {
    const double Y = j * p;
    // Columns within the strip |d_perp| <= R and -d0 <= t <= e; every node
    // outside it is skipped or out of reach.
    int32_t ia, ib;
    if (!SweepStripColumns(c, Sx, Sy, dX, dY, R, -d0, e, Y, i0, i1, &ia, &ib)) continue;
    float* hrow = c.heights + static_cast<int64_t>(j) * c.stride;
    bool seen = false;
    for (int32_t i = ia; i <= ib; ++i) {
      const double X = i * p;
      const double t = ((X - Sx) * dX + (Y - Sy) * dY) / L2;
      const double dp = std::fabs((Sx - X) * dY - (Sy - Y) * dX) / L;
      const double dp2 = dp * dp;
      // 0 skipped, 1 tube, 2 end-sphere test, 3 out of reach.
      int32_t rule;
      if (descending) {
        if (t < -d0) {
          rule = 0;
        } else if (t < 1.0 - d0) {
          const double q0 = (1.0 - (t / d0) * (t / d0)) * R2;
          rule = dp > R ? 3 : ((t >= 0.0 || dp2 < q0) ? 1 : 0);
        } else if (t < 1.0) {
          const double q0 = (1.0 - (t / d0) * (t / d0)) * R2;
          const double q1 = (1.0 - ((t - 1.0) / d0) * ((t - 1.0) / d0)) * R2;
          rule = dp > R ? 3 : (dp2 <= q1 ? 2 : ((t >= 0.0 || dp2 < q0) ? 1 : 0));
        } else if (t <= e) {
          rule = 2;
        } else {
          rule = 3;
        }
      } else {
        if (t <= 0.0) {
          rule = 0;
        } else if (t <= d0) {
          const double q0 = (1.0 - (t / d0) * (t / d0)) * R2;
          const double q1 = (1.0 - ((t - 1.0) / d0) * ((t - 1.0) / d0)) * R2;
          rule = dp > R ? 3 : (dp2 <= q0 ? 0 : ((t <= 1.0 || dp2 < q1) ? 1 : 2));
        } else if (t < 1.0 + d0) {
          const double q1 = (1.0 - ((t - 1.0) / d0) * ((t - 1.0) / d0)) * R2;
          rule = dp > R ? 3 : ((t >= 1.0 && dp2 >= q1) ? 2 : 1);
        } else if (t < e) {
          rule = 2;
        } else {
          rule = 3;
        }
      }
      double v = 0.0;
      if (rule == 1) {
        v = zcS + dZ * t - tube_k * SweepSafeSqrt(1.0 - dp2 / R2);
      } else if (rule == 2) {
        const double ex = X - Ex, ey = Y - Ey;
        const double dist2 = ex * ex + ey * ey;
        if (dist2 > R2)
          rule = 3;
        else
          v = zcE - SweepSafeSqrt(Rc2 - dist2);
      }
      if (rule == 0) continue;
      if (rule == 3) {
        if (seen) break;
        continue;
      }
      seen = true;
      const float h = hrow[i];
      const float vf = static_cast<float>(v);
      if (h > vf) SweepCutNode(c, i, j, NodeIndex(c, i, j), h, vf, 0.0);
    }
  }
  });
}

// Sloped move along a grid axis (`along` 0 for X, 1 for Y): the same solid
// in the vertical section through each row (or column).
void SweepRampAxis(SweepContext& c, int along, double R, double Rc2, double zcS, double zcE) {
  const int lat = 1 - along;
  const int32_t n_lat = lat == 0 ? c.nx : c.ny;
  const int32_t n_al = along == 0 ? c.nx : c.ny;
  const double p = c.p;
  int32_t l0, l1, a0, a1;
  if (!SweepIndexRange(c.S[lat] - R, c.S[lat] + R, p, n_lat, &l0, &l1)) return;
  const double Sa = c.S[along], Ea = c.E[along];
  if (!SweepIndexRange(std::min(Sa, Ea) - R, std::max(Sa, Ea) + R, p, n_al, &a0, &a1)) return;
  const double dA = Ea - Sa, dZ = c.E[2] - c.S[2];
  const double adA = std::fabs(dA);
  const double L3 = std::sqrt(dA * dA + dZ * dZ);
  const double sg = dA > 0.0 ? 1.0 : -1.0;
  const double tg = dZ > 0.0 ? 1.0 : -1.0;
  const bool descending = dZ < 0.0;
  SweepRows(c, l0, l1, along == 1, a1 - a0 + 1, [&](SweepContext& c, int32_t line0, int32_t line1) {
  for (int32_t l = line0; l <= line1; ++l) {
    const double dl = c.S[lat] - l * p;
    const double dl2 = dl * dl;
    // Rows the ball's section does not reach (rounding at the box edge).
    if (dl2 > R * R) continue;
    const double rho = std::sqrt(R * R - dl2);
    const double delta = rho * std::fabs(dZ) / L3;
    const double ts = Sa + sg * tg * delta;
    const double te = Ea + sg * tg * delta;
    const double far = Ea + sg * rho;
    int32_t first, last;
    if (sg > 0.0) {
      if (!SweepIndexRange(ts, far, p, n_al, &first, &last)) continue;
    } else {
      if (!SweepIndexRange(far, ts, p, n_al, &first, &last)) continue;
    }
    const double line_drop = rho * L3 / adA;
    const float bound = static_cast<float>(descending ? zcE - rho : zcS - rho * adA / L3);
    const double end_r2 = Rc2 - dl2;
    for (int32_t a = first; a <= last; ++a) {
      const int32_t i = along == 0 ? a : l;
      const int32_t j = along == 0 ? l : a;
      const int32_t idx = NodeIndex(c, i, j);
      const float h = c.heights[idx];
      if (!(h > bound)) continue;
      const double X = a * p;
      double v;
      if (sg * (X - te) < 0.0) {
        v = zcS + (X - Sa) * dZ / dA - line_drop;
      } else {
        const double de = X - Ea;
        v = zcE - SweepSafeSqrt(end_r2 - de * de);
      }
      const float vf = static_cast<float>(v);
      if (h > vf) SweepCutNode(c, i, j, idx, h, vf, 0.0);
    }
  }
  });
}

}  // namespace

int32_t SweepBallRamp(SweepContext& c) {
  const CurrentTool& t = current_tool_profile;
  const double dX = c.E[0] - c.S[0], dY = c.E[1] - c.S[1];
  if (std::sqrt(dX * dX + dY * dY) < kMinRampLength) return -1;
  const double R = t.tool_top_radius;
  const double Rc2 = t.tool_corner_radius_sq;
  if (!(R > 0.0)) return -1;
  const double zcS = t.corner_centre_height + c.S[2];
  const double zcE = t.corner_centre_height + c.E[2];
  if (c.S[1] == c.E[1])
    SweepRampAxis(c, 0, R, Rc2, zcS, zcE);
  else if (c.S[0] == c.E[0])
    SweepRampAxis(c, 1, R, Rc2, zcS, zcE);
  else
    SweepRampOblique(c, R, Rc2, zcS, zcE);
  return 0;
}

int32_t SweepBallVerticalArc(SweepContext& c) {
  const CurrentMotion& m = current_motion;
  const CurrentTool& t = current_tool_profile;
  const int32_t* gai = nc_modal.grid_axis_index;
  const int32_t tool_axis = nc_modal.plane_axes[1];
  // Grid axis of the fixed coordinate: Y for G18, X for G19.
  int32_t gf;
  if (tool_axis == gai[1])
    gf = 1;
  else if (tool_axis == gai[0])
    gf = 0;
  else
    return -1;
  const int32_t gh = 1 - gf;
  const int32_t hw = gai[gh], fw = gai[gf], zw = gai[2];
  const double R = t.tool_top_radius;
  if (!(R > 0.0)) return -1;
  const double r = m.arc_radius;

  double mn[3], mx[3];
  ComputeArcAxisExtents(nc_modal.plane_axis0, nc_modal.plane_axes[0], nc_modal.plane_axes[1],
                        m.motion_mode, m.move_start_point, m.current_position, m.arc_centre_work, r,
                        m.arc_sweep, mn, mx);
  // Shape, from the horizontal extents compared exactly with the ends.
  const double sh = m.move_start_point[hw], eh = m.current_position[hw];
  const bool g02 = m.motion_mode == MOTION_ARC_CW;
  const bool up = mn[hw] == sh && mx[hw] == eh;    // from low h to high h
  const bool down = mn[hw] == eh && mx[hw] == sh;  // from high h to low h
  // G18 (f = Y) goes over the top with G03 from low to high X; G19 (f = X)
  // with G02 from low to high Y.
  const bool over = gf == 1 ? !g02 : g02;
  const bool hill = (up && over) || (down && !over);
  const bool valley = !hill && ((up && !over) || (down && over));
  // A hill tighter than the ball has no inner offset circle: the closed form
  // would leave stock.
  const bool refused = !(hill || valley) || (hill && r < R);

  // Box in grid coordinates.
  const double p = c.p;
  const double shift_h = work_offset[hw] - grid_origin[gh];
  const double shift_f = work_offset[fw] - grid_origin[gf];
  const float zoff = static_cast<float>(work_offset[zw]) - t.current_tool_shift;
  const double zlo = static_cast<double>(zoff + static_cast<float>(mn[zw]));
  const double zhi = static_cast<double>(zoff + static_cast<float>(mx[zw]));
  const double top = stock_top_corner[2];
  if (zlo > top && zhi > top) return 0;
  const double hmin = mn[hw] + shift_h, hmax = mx[hw] + shift_h;
  const double fmin = mn[fw] + shift_f, fmax = mx[fw] + shift_f;
  const int32_t n_h = gh == 0 ? c.nx : c.ny;
  const int32_t n_f = gf == 0 ? c.nx : c.ny;
  int32_t h0, h1, f0, f1;
  if (!SweepIndexRange(hmin - R, hmax + R, p, n_h, &h0, &h1)) return 0;
  if (!SweepIndexRange(fmin - R, fmax + R, p, n_f, &f0, &f1)) return 0;

  const double Sf = c.S[gf];
  const double Ch = m.arc_centre_work[hw] + shift_h;
  const double Cz = m.arc_centre_work[zw] + work_offset[zw] - t.current_tool_shift +
                    t.corner_centre_height;
  // Ends in grid coordinates with their ball-centre heights.
  const double zcS = c.S[2] + t.corner_centre_height, zcE = c.E[2] + t.corner_centre_height;
  const bool end_low = c.E[gh] <= c.S[gh];
  const double zA = end_low ? zcE : zcS, zB = end_low ? zcS : zcE;
  // Offsets of the ends from the centre (work coordinates).
  const double* endA = end_low ? m.current_position : m.move_start_point;
  const double* endB = end_low ? m.move_start_point : m.current_position;
  const double dhA = endA[hw] - m.arc_centre_work[hw], dzA = endA[zw] - m.arc_centre_work[zw];
  const double dhB = endB[hw] - m.arc_centre_work[hw], dzB = endB[zw] - m.arc_centre_work[zw];
  const double rA = std::sqrt(dhA * dhA + dzA * dzA), rB = std::sqrt(dhB * dhB + dzB * dzB);
  const double toward = hill ? -1.0 : 1.0;  // hill: towards the centre, valley: away
  const double R2 = R * R;

  // A refused move is refused when any section is in reach, before anything
  // is cut.
  if (refused) {
    for (int32_t f = f0; f <= f1; ++f)
      if (!(std::fabs(f * p - Sf) > R)) return -1;
    return 0;
  }
  SweepRows(c, f0, f1, gf == 0, h1 - h0 + 1, [&](SweepContext& c, int32_t line0, int32_t line1) {
  for (int32_t f = line0; f <= line1; ++f) {
    const double df = std::fabs(f * p - Sf);
    if (df > R) continue;
    const double rho2 = R2 - df * df;
    const double rho = std::sqrt(rho2);
    const auto tangent = [&](double h_end, double dh, double rr) {
      if (dh == 0.0 || !(rr > 0.0)) return h_end;
      const double shift = rho * std::fabs(dh) / rr;
      return h_end + toward * (dh > 0.0 ? shift : -shift);
    };
    const double t1 = tangent(hmin, dhA, rA);
    const double t2 = tangent(hmax, dhB, rB);
    const double ri = hill ? r - rho : r + rho;
    const double ri2 = ri * ri;
    bool seen = false;
    for (int32_t a = h0; a <= h1; ++a) {
      const double H = a * p;
      if (H < hmin - rho || H >= hmax + rho) {
        if (seen) break;
        continue;
      }
      seen = true;
      double v;
      if (H < t1) {
        const double d = H - hmin;
        v = zA - SweepSafeSqrt(rho2 - d * d);
      } else if (H < t2) {
        const double d = H - Ch;
        v = hill ? Cz + SweepSafeSqrt(ri2 - d * d) : Cz - SweepSafeSqrt(ri2 - d * d);
      } else {
        const double d = H - hmax;
        v = zB - SweepSafeSqrt(rho2 - d * d);
      }
      const int32_t i = gh == 0 ? a : f;
      const int32_t j = gh == 0 ? f : a;
      const int32_t idx = NodeIndex(c, i, j);
      const float h = c.heights[idx];
      const float vf = static_cast<float>(v);
      if (h > vf) SweepCutNode(c, i, j, idx, h, vf, 0.0);
    }
  }
  });
  return 0;
}
