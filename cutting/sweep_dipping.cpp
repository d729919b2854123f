// One-pass sweep of a tool whose outline falls somewhere outward (a concave
// corner whose arc ends below the bottom, a side line that starts below the
// top of the corner): as the tool passes, a node meets the outline at every
// distance from the shortest to the longest, and the lowest outline height
// over that range cuts it, not the height at the shortest distance.
// Straight moves without Z change and XY arcs.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/types_nc.h"
#include "cutting/arc_extents.h"
#include "cutting/sweep_internal.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMinSweepLength = 0.0001;

// Squared distances at which the envelope changes its formula. Between two
// of them every piece is monotone, so its lowest value lies at one of its
// ends.
constexpr int32_t kMaxBounds = 8 + ARBOR_MAX_SECTIONS + 2;
struct EnvelopeBounds {
  double s[kMaxBounds];
  int32_t n = 0;
};

EnvelopeBounds CollectBounds(const KernelProfile& k) {
  EnvelopeBounds b;
  auto add = [&](double v) {
    if (v > 0.0 && std::isfinite(v) && b.n < kMaxBounds) b.s[b.n++] = v;
  };
  add(k.Rb2), add(k.Xc2), add(k.R2), add(k.Xs2), add(k.Rt2), add(k.Rn2), add(k.Rh2);
  add(k.mhr2);
  for (int32_t i = 0; i < ARBOR_MAX_SECTIONS + 2; ++i) add(k.srsq[i]);
  std::sort(b.s, b.s + b.n);
  // Zones that end together (a flat bottom out to the top radius) give one
  // bound.
  b.n = static_cast<int32_t>(std::unique(b.s, b.s + b.n) - b.s);
  return b;
}

// Lowest envelope over the distances [a, b] (a <= b); *s_at is the squared
// distance it is met at (the holder-zone test).
double LowestEnvelope(const KernelProfile& k, const EnvelopeBounds& bd, double z, double zc,
                      double a2, double b2, double* s_at) {
  double best = SweepEnvelope(k, z, zc, std::sqrt(a2), a2);
  *s_at = a2;
  auto probe = [&](double s) {
    const double v = SweepEnvelope(k, z, zc, std::sqrt(s), s);
    if (v < best) best = v, *s_at = s;
  };
  if (b2 > a2) probe(b2);
  for (int32_t q = 0; q < bd.n; ++q) {
    const double s = bd.s[q];
    if (s > b2) break;
    if (s < a2) continue;
    probe(s);
    // Just beyond the bound: where the next piece starts.
    const double after = std::nextafter(s, 1e300);
    if (after <= b2) probe(after);
  }
  return best;
}

// The common end of a node's scan: a node behind the start is cut only
// where the passing tool reaches lower than it did at the start (that part
// of the tool was left there by the previous move).
inline void CutToLowest(SweepContext& c, const EnvelopeBounds& bd, double z, int32_t i, int32_t j,
                        float h, double dmin2, double dmax2, bool behind_start, double ds2) {
  dmax2 = std::min(dmax2, c.Rs2);
  double s_at;
  const double v = LowestEnvelope(c.k, bd, z, c.zc, dmin2, std::max(dmin2, dmax2), &s_at);
  const float vf = static_cast<float>(v);
  if (!(h > vf)) return;
  if (behind_start &&
      !(vf < static_cast<float>(SweepEnvelope(c.k, z, c.zc, std::sqrt(ds2), ds2))))
    return;
  SweepCutNode(c, i, j, static_cast<int32_t>(i + static_cast<int64_t>(j) * c.stride), h, vf,
               s_at);
}

}  // namespace

int32_t SweepProfileFalls(const KernelProfile& k, double Rs2) {
  if (k.floor_start < 0.0) return 1;
  const EnvelopeBounds bd = CollectBounds(k);
  // Rounding in the zone formulas is no fall.
  constexpr double kFall = 1e-9;
  double last = SweepEnvelope(k, 0.0, k.Zc, 0.0, 0.0);
  for (int32_t q = 0; q < bd.n && bd.s[q] <= Rs2; ++q) {
    const double at = SweepEnvelope(k, 0.0, k.Zc, std::sqrt(bd.s[q]), bd.s[q]);
    if (at < last - kFall) return 1;
    last = at;
    const double after2 = std::nextafter(bd.s[q], 1e300);
    if (after2 > Rs2) break;
    const double after = SweepEnvelope(k, 0.0, k.Zc, std::sqrt(after2), after2);
    if (after < at - kFall) return 1;
    last = after;
  }
  return 0;
}

void SweepDippingLine(SweepContext& c) {
  const double dx = c.E[0] - c.S[0], dy = c.E[1] - c.S[1];
  const double L2 = dx * dx + dy * dy;
  if (!(L2 > 0.0)) return;
  const double L = std::sqrt(L2);
  const bool oblique = dx != 0.0 && dy != 0.0;
  if (oblique && L < kMinSweepLength) return;
  const double Rs = c.Rs, Rs2 = c.Rs2, p = c.p;
  int32_t i0, i1, j0, j1;
  if (!SweepIndexRange(std::min(c.S[0], c.E[0]) - Rs, std::max(c.S[0], c.E[0]) + Rs, p, c.nx,
                       &i0, &i1))
    return;
  if (!SweepIndexRange(std::min(c.S[1], c.E[1]) - Rs, std::max(c.S[1], c.E[1]) + Rs, p, c.ny,
                       &j0, &j1))
    return;
  const EnvelopeBounds bd = CollectBounds(c.k);
  const double z = c.S[2];
  const float skip = static_cast<float>(z + c.k.floor_start);
  const double Sx = c.S[0], Sy = c.S[1], Ex = c.E[0], Ey = c.E[1];
  SweepRows(c, j0, j1, 0, i1 - i0 + 1, [&](SweepContext& c, int32_t line0, int32_t line1) {
  for (int32_t j = line0; j <= line1; ++j) {
    const double Y = j * p;
    int32_t ia = i0, ib = i1;
    // The capsule around the path, behind the start included.
    if (oblique && !SweepStripColumns(c, Sx, Sy, dx, dy, Rs, -Rs / L, (L + Rs) / L, Y, i0, i1,
                                      &ia, &ib))
      continue;
    const float* hrow = c.heights + static_cast<int64_t>(j) * c.stride;
    for (int32_t i = ia; i <= ib; ++i) {
      const float h = hrow[i];
      if (!(h > skip)) continue;
      const double X = i * p;
      const double t = ((X - Sx) * dx + (Y - Sy) * dy) / L2;
      const double ds2 = (X - Sx) * (X - Sx) + (Y - Sy) * (Y - Sy);
      const double de2 = (X - Ex) * (X - Ex) + (Y - Ey) * (Y - Ey);
      double dmin2;
      if (t <= 0.0) {
        dmin2 = ds2;
      } else if (t >= 1.0) {
        dmin2 = de2;
      } else {
        const double q = (Sx - X) * dy - (Sy - Y) * dx;
        dmin2 = q * q / L2;
      }
      if (dmin2 > Rs2) continue;
      CutToLowest(c, bd, z, i, j, h, dmin2, std::max(ds2, de2), t <= 0.0, ds2);
    }
    c.evaluated += ib - ia + 1;
  }
  });
}

void SweepDippingXYArc(SweepContext& c, double Cx, double Cy, int32_t i0, int32_t i1, int32_t j0,
                       int32_t j1) {
  const CurrentMotion& m = current_motion;
  const int32_t* gai = nc_modal.grid_axis_index;
  const double u = m.arc_start_dir[gai[0]], vdir = m.arc_start_dir[gai[1]];
  const double r = m.arc_radius, sweep = m.arc_sweep, Rs = c.Rs, p = c.p;
  const bool full = std::fabs(kTwoPi - sweep) < ARC_FULL_CIRCLE_TOLERANCE;
  const bool cw = m.motion_mode == MOTION_ARC_CW;
  const EnvelopeBounds bd = CollectBounds(c.k);
  const double z = c.E[2];
  const float skip = static_cast<float>(z + c.k.floor_start);
  const double lo = std::max(r - Rs, 0.0), hi = r + Rs;
  SweepRows(c, j0, j1, 0, i1 - i0 + 1, [&](SweepContext& c, int32_t line0, int32_t line1) {
  for (int32_t j = line0; j <= line1; ++j) {
    const double Y = j * p, dyc = Y - Cy;
    if (std::fabs(dyc) > hi) continue;
    const float* hrow = c.heights + static_cast<int64_t>(j) * c.stride;
    for (int32_t i = i0; i <= i1; ++i) {
      const float h = hrow[i];
      if (!(h > skip)) continue;
      const double dx = i * p - Cx;
      const double rho2 = dx * dx + dyc * dyc;
      if (rho2 > hi * hi || rho2 < lo * lo) continue;
      const double rho = std::sqrt(rho2);
      const double sx = i * p - c.S[0], sy = Y - c.S[1];
      const double ex = i * p - c.E[0], ey = Y - c.E[1];
      const double ds2 = sx * sx + sy * sy, de2 = ex * ex + ey * ey;
      // Angle of the node and of its antipode along the direction of travel.
      bool on_path = true, far_on_path = true, behind = false;
      if (!full && rho > 0.0) {
        const double ct = std::clamp((dx * u + dyc * vdir) / rho, -1.0, 1.0);
        double theta = std::acos(ct);
        const double cross = (dyc * u - dx * vdir) / rho;
        if ((cw && cross > 0.0) || (!cw && cross < 0.0)) theta = kTwoPi - theta;
        on_path = theta <= sweep;
        behind = !on_path && !(theta - sweep <= kTwoPi - theta);
        double anti = theta + std::numbers::pi;
        if (anti >= kTwoPi) anti -= kTwoPi;
        far_on_path = anti <= sweep;
      }
      const double near = rho - r;
      const double dmin2 = on_path ? near * near : std::min(ds2, de2);
      if (dmin2 > c.Rs2) continue;
      const double dmax2 = far_on_path ? (rho + r) * (rho + r) : std::max(ds2, de2);
      CutToLowest(c, bd, z, i, j, h, dmin2, dmax2, behind, ds2);
    }
    c.evaluated += i1 - i0 + 1;
  }
  });
}
