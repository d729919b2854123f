// Arc extents: per-axis reach of an arc, the XY box a tool sweeps along it,
// and the quadrant of a direction.
#include "cutting/arc_extents.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Bounds a circular move by taking a box around its ends and pushing it out to the full radius in
// each axis direction the arc crosses. Both bounding functions turn the start point into an angle,
// build the swept interval from it and test the multiples of 90 degrees against that interval.
// Full circles skip these steps. The tool version also widens the box by the tool radius and looks
// at the quadrant of the end point.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kHalfPi = 0.5 * std::numbers::pi;
constexpr double kPi = std::numbers::pi;

// Angle of p around c in the plane (a1, a2), in [0, 2*pi), running from a1
// towards a2. `dist` is the in-plane distance, already checked non-zero.
double PlaneAngle(const double* p, const double* c, int a1, int a2, double dist) {
  // Rounding can push the ratio just past 1, where acos would return NaN and every crossing test
  // would then fail.
  double ratio = std::clamp((p[a1] - c[a1]) / dist, -1.0, 1.0);
  double theta = std::acos(ratio);
  // acos covers only 0 to pi, so the lower half is mirrored: a point straight below the centre
  // gives pi/2 first, then 3*pi/2.
  if (p[a2] - c[a2] < 0.0) theta = kTwoPi - theta;
  return theta;
}

double PlaneDistance(const double* p, const double* c, int a1, int a2) {
  double d1 = p[a1] - c[a1];
  double d2 = p[a2] - c[a2];
  return std::sqrt(d1 * d1 + d2 * d2);
}

// The swept interval [lo, hi] of an arc starting at angle ts: hi < 2*pi, lo
// may be negative.
void SweptInterval(int direction, double ts, double sweep, double* lo, double* hi) {
  // The sweep is a positive amount in both directions. Clockwise from 10 degrees by 30 gives [-20,
  // 10]; counter-clockwise from 350 by 30 passes 360 and becomes [-10, 20].
  if (direction == 2) {
    *lo = ts - sweep;
    *hi = ts;
  } else if (ts + sweep < kTwoPi) {
    *lo = ts;
    *hi = ts + sweep;
  } else {
    *lo = ts - kTwoPi;
    *hi = ts + sweep - kTwoPi;
  }
}

// The tolerance counts an arc that ends on an axis as reaching it despite rounding.
int Passes(double phi, double lo, double hi) {
  return (phi - ARC_CROSSING_TOLERANCE <= hi && lo <= phi + ARC_CROSSING_TOLERANCE) ? 1 : 0;
}

int IsFullCircle(double sweep) { return std::fabs(kTwoPi - sweep) < ARC_FULL_CIRCLE_TOLERANCE; }

}  // namespace

void ComputeArcAxisExtents(int a1, int a2, int a3, int direction, const double start[3],
                           const double end[3], const double centre[3], double radius, double sweep,
                           double min_out[3], double max_out[3]) {
  min_out[a3] = std::min(start[a3], end[a3]);
  max_out[a3] = std::max(start[a3], end[a3]);
  // A closed circle starts and ends at the same point, so a box around its ends would be empty.
  if (IsFullCircle(sweep)) {
    min_out[a1] = centre[a1] - radius;
    max_out[a1] = centre[a1] + radius;
    min_out[a2] = centre[a2] - radius;
    max_out[a2] = centre[a2] + radius;
    return;
  }
  min_out[a1] = std::min(start[a1], end[a1]);
  max_out[a1] = std::max(start[a1], end[a1]);
  min_out[a2] = std::min(start[a2], end[a2]);
  max_out[a2] = std::max(start[a2], end[a2]);
  double dist = PlaneDistance(start, centre, a1, a2);
  // Without a start angle no crossing can be tested, and the box of the two ends stands.
  if (dist < ARC_CENTRE_TOLERANCE) return;
  double lo = 0.0, hi = 0.0;
  SweptInterval(direction, PlaneAngle(start, centre, a1, a2, dist), sweep, &lo, &hi);
  // Crossing 0 is tested at 0 only: the interval never reaches 2*pi.
  if (Passes(0.0, lo, hi)) max_out[a1] = std::max(max_out[a1], centre[a1] + radius);
  // The second test, one turn lower, catches the negative part of the interval. An arc of radius
  // 10 from 45 to 135 degrees has both ends at 7.07 above the centre, and this crossing raises the
  // maximum to 10.
  if (Passes(kHalfPi, lo, hi) || Passes(kHalfPi - kTwoPi, lo, hi))
    max_out[a2] = std::max(max_out[a2], centre[a2] + radius);
  if (Passes(kPi, lo, hi) || Passes(kPi - kTwoPi, lo, hi))
    min_out[a1] = std::min(min_out[a1], centre[a1] - radius);
  if (Passes(3.0 * kHalfPi, lo, hi) || Passes(3.0 * kHalfPi - kTwoPi, lo, hi))
    min_out[a2] = std::min(min_out[a2], centre[a2] - radius);
}

int ComputeArcXYBoundsWithTool(int direction, const double start[2], const double end[2],
                               const double centre[2], double arc_radius, double sweep,
                               double tool_radius, double min_out[2], double max_out[2]) {
  const double w = tool_radius;
  const double big_r = arc_radius + w;
  if (IsFullCircle(sweep)) {
    min_out[0] = centre[0] - big_r;
    max_out[0] = centre[0] + big_r;
    min_out[1] = centre[1] - big_r;
    max_out[1] = centre[1] + big_r;
    return 1;
  }
  double dist = PlaneDistance(start, centre, 0, 1);
  if (dist < ARC_CENTRE_TOLERANCE) return 0;
  double ux = (start[0] - centre[0]) / dist;
  double uy = (start[1] - centre[1]) / dist;
  // The start point widened radially by the tool radius.
  double x0 = start[0] - w * ux, x1 = start[0] + w * ux;
  double y0 = start[1] - w * uy, y1 = start[1] + w * uy;
  // The inner point is not always the smaller one: with the centre at 0, a start at x = -10 and w
  // = 2, x0 is -8 and x1 is -12.
  min_out[0] = std::min(x0, x1);
  max_out[0] = std::max(x0, x1);
  min_out[1] = std::min(y0, y1);
  max_out[1] = std::max(y0, y1);

  // At the end point the tool reaches out in the two axis directions it
  // travels in there.
  const int cw = (direction == 2);
  auto grow_max_x = [&] { max_out[0] = std::max(max_out[0], end[0] + w); };
  auto grow_min_x = [&] { min_out[0] = std::min(min_out[0], end[0] - w); };
  auto grow_max_y = [&] { max_out[1] = std::max(max_out[1], end[1] + w); };
  auto grow_min_y = [&] { min_out[1] = std::min(min_out[1], end[1] - w); };
  // The travel direction is at right angles to the radius. Counter-clockwise in quadrant 1 it
  // points to -X and +Y, clockwise to +X and -Y. An end at the centre gives 0 and adds nothing.
  switch (GetDirectionQuadrant(direction, end, centre)) {
    case 1:
      if (cw) { grow_max_x(); grow_min_y(); } else { grow_min_x(); grow_max_y(); }
      break;
    case 2:
      if (cw) { grow_max_x(); grow_max_y(); } else { grow_min_x(); grow_min_y(); }
      break;
    case 3:
      if (cw) { grow_min_x(); grow_max_y(); } else { grow_max_x(); grow_min_y(); }
      break;
    case 4:
      if (cw) { grow_min_x(); grow_min_y(); } else { grow_max_x(); grow_max_y(); }
      break;
    default:
      break;
  }

  double lo = 0.0, hi = 0.0;
  SweptInterval(direction, PlaneAngle(start, centre, 0, 1, dist), sweep, &lo, &hi);
  // Plain assignment is enough here: with both ends on the arc, no other point of the sweep lies
  // beyond the centre plus the arc and tool radii.
  if (Passes(0.0, lo, hi) || Passes(kTwoPi, lo, hi)) max_out[0] = centre[0] + big_r;
  if (Passes(kHalfPi, lo, hi) || Passes(kHalfPi - kTwoPi, lo, hi)) max_out[1] = centre[1] + big_r;
  if (Passes(kPi, lo, hi) || Passes(kPi - kTwoPi, lo, hi)) min_out[0] = centre[0] - big_r;
  if (Passes(3.0 * kHalfPi, lo, hi) || Passes(3.0 * kHalfPi - kTwoPi, lo, hi))
    min_out[1] = centre[1] - big_r;
  return 1;
}

int32_t GetDirectionQuadrant(int /*direction*/, const double a[2], const double b[2]) {
  double dist = PlaneDistance(a, b, 0, 1);
  if (dist < ARC_CENTRE_TOLERANCE) return 0;
  double theta = PlaneAngle(a, b, 0, 1, dist);
  // The comparisons are strict, so an axis direction goes to the quadrant it opens: straight up
  // gives 2 and straight left gives 3.
  if (theta < kHalfPi) return 1;
  if (theta < kPi) return 2;
  if (theta < 3.0 * kHalfPi) return 3;
  return 4;
}
