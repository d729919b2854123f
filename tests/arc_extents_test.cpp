// Arc extents: per-axis reach of arcs in every plane and direction, the tool
// box of XY arcs, and direction quadrants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cutting/arc_extents.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kCw = 2;
constexpr int kCcw = 3;

// The true per-axis extents of an arc in the XY plane by dense sampling: an
// oracle independent of the crossing logic.
void SampledExtents(int direction, double cx, double cy, double r, double start_angle, double sweep,
                    double lo[2], double hi[2]) {
  lo[0] = lo[1] = 1e300;
  hi[0] = hi[1] = -1e300;
  const int n = 20000;
  const double sign = direction == kCw ? -1.0 : 1.0;
  for (int k = 0; k <= n; ++k) {
    double t = start_angle + sign * sweep * k / n;
    double x = cx + r * std::cos(t), y = cy + r * std::sin(t);
    lo[0] = std::min(lo[0], x);
    hi[0] = std::max(hi[0], x);
    lo[1] = std::min(lo[1], y);
    hi[1] = std::max(hi[1], y);
  }
}

TEST(ArcAxisExtents, FromEachQuadrantBothDirections) {
  const double cx = 5, cy = -3, r = 10;
  const double starts[] = {0.3, 1.2, 2.0, 3.0, 3.5, 4.4, 5.0, 6.0};  // two per quadrant
  const double sweeps[] = {0.5, 1.6, 3.0, 4.5, 6.0};
  for (int direction : {kCw, kCcw}) {
    for (double ts : starts) {
      for (double sweep : sweeps) {
        const double start[3] = {cx + r * std::cos(ts), cy + r * std::sin(ts), 7.0};
        const double te = ts + (direction == kCw ? -sweep : sweep);
        const double end[3] = {cx + r * std::cos(te), cy + r * std::sin(te), -2.0};
        const double centre[3] = {cx, cy, 0.0};
        double mn[3], mx[3];
        ComputeArcAxisExtents(0, 1, 2, direction, start, end, centre, r, sweep, mn, mx);
        double lo[2], hi[2];
        SampledExtents(direction, cx, cy, r, ts, sweep, lo, hi);
        SCOPED_TRACE(testing::Message() << "dir " << direction << " start " << ts << " sweep " << sweep);
        EXPECT_NEAR(mn[0], lo[0], 1e-6);
        EXPECT_NEAR(mx[0], hi[0], 1e-6);
        EXPECT_NEAR(mn[1], lo[1], 1e-6);
        EXPECT_NEAR(mx[1], hi[1], 1e-6);
        EXPECT_EQ(mn[2], -2.0);
        EXPECT_EQ(mx[2], 7.0);
      }
    }
  }
}

TEST(ArcAxisExtents, NamedCases) {
  struct Case {
    const char* name;
    int direction;
    double start[2], end[2];
    double sweep;
    double min[2], max[2];
  } cases[] = {
      {"ccw quarter, end on an axis", kCcw, {10, 0}, {0, 10}, kPi / 2, {0, 0}, {10, 10}},
      {"cw quarter, end on an axis", kCw, {0, 10}, {10, 0}, kPi / 2, {0, 0}, {10, 10}},
      {"ccw ending at 2 pi wraps", kCcw, {0, -10}, {10, 0}, kPi / 2, {0, -10}, {10, 0}},
      {"ccw across 0 wraps", kCcw, {7.0710678118654755, -7.0710678118654755},
       {7.0710678118654755, 7.0710678118654755}, kPi / 2, {7.0710678118654755, -7.0710678118654755},
       {10, 7.0710678118654755}},
      {"cw across 0", kCw, {7.0710678118654755, 7.0710678118654755},
       {7.0710678118654755, -7.0710678118654755}, kPi / 2, {7.0710678118654755, -7.0710678118654755},
       {10, 7.0710678118654755}},
      {"cw half through the top", kCw, {-10, 0}, {10, 0}, kPi, {-10, 0}, {10, 10}},
      {"ccw three quarters", kCcw, {0, 10}, {10, 0}, 1.5 * kPi, {-10, -10}, {10, 10}},
      {"full circle whatever the start", kCcw, {6, 8}, {6, 8}, 2 * kPi - 0.005, {-10, -10}, {10, 10}},
  };
  const double centre[3] = {0, 0, 0};
  for (const Case& c : cases) {
    const double s[3] = {c.start[0], c.start[1], 1}, e[3] = {c.end[0], c.end[1], 1};
    double mn[3], mx[3];
    ComputeArcAxisExtents(0, 1, 2, c.direction, s, e, centre, 10, c.sweep, mn, mx);
    EXPECT_NEAR(mn[0], c.min[0], 1e-9) << c.name;
    EXPECT_NEAR(mn[1], c.min[1], 1e-9) << c.name;
    EXPECT_NEAR(mx[0], c.max[0], 1e-9) << c.name;
    EXPECT_NEAR(mx[1], c.max[1], 1e-9) << c.name;
  }
}

TEST(ArcAxisExtents, CrossingToleranceAndPlanes) {
  // Clockwise from angle 0.1 with sweep 0.2 covers [-0.1, 0.1] and passes 0.
  const double centre[3] = {1, 2, 3};
  const double s[3] = {1 + 10 * std::cos(0.1), 2 + 10 * std::sin(0.1), 3};
  const double e[3] = {1 + 10 * std::cos(-0.1), 2 + 10 * std::sin(-0.1), 3};
  double mn[3], mx[3];
  ComputeArcAxisExtents(0, 1, 2, kCw, s, e, centre, 10, 0.2, mn, mx);
  EXPECT_DOUBLE_EQ(mx[0], 11.0);

  // An end just short of an axis direction (within the tolerance) counts as
  // reaching it; one clearly short does not.
  const double s2[3] = {11, 2, 3};
  const double near_end[3] = {1 + 10 * std::cos(kPi / 2 - 5e-6), 2 + 10 * std::sin(kPi / 2 - 5e-6), 3};
  ComputeArcAxisExtents(0, 1, 2, kCcw, s2, near_end, centre, 10, kPi / 2 - 5e-6, mn, mx);
  EXPECT_DOUBLE_EQ(mx[1], 12.0);
  const double short_end[3] = {1 + 10 * std::cos(kPi / 2 - 1e-3), 2 + 10 * std::sin(kPi / 2 - 1e-3), 3};
  ComputeArcAxisExtents(0, 1, 2, kCcw, s2, short_end, centre, 10, kPi / 2 - 1e-3, mn, mx);
  EXPECT_DOUBLE_EQ(mx[1], short_end[1]);

  // G18-style plane: first axis Z, second X, third Y. A quarter from +Z to +X.
  const double c3[3] = {0, 0, 0};
  const double zs[3] = {0, 4, 10}, ze[3] = {10, -6, 0};
  ComputeArcAxisExtents(2, 0, 1, kCcw, zs, ze, c3, 10, kPi / 2, mn, mx);
  EXPECT_DOUBLE_EQ(mn[1], -6);  // third axis: the end points
  EXPECT_DOUBLE_EQ(mx[1], 4);
  EXPECT_DOUBLE_EQ(mx[2], 10);
  EXPECT_DOUBLE_EQ(mx[0], 10);
  EXPECT_DOUBLE_EQ(mn[2], 0);
  EXPECT_DOUBLE_EQ(mn[0], 0);
}

TEST(ArcAxisExtents, StartAtCentreGivesEndPointBox) {
  const double centre[3] = {0, 0, 0}, s[3] = {0.0004, 0, 0}, e[3] = {3, -4, 1};
  double mn[3], mx[3];
  ComputeArcAxisExtents(0, 1, 2, kCcw, s, e, centre, 0.0004, 2.0, mn, mx);
  EXPECT_DOUBLE_EQ(mn[0], 0.0004);
  EXPECT_DOUBLE_EQ(mx[0], 3.0);
  EXPECT_DOUBLE_EQ(mn[1], -4.0);
  EXPECT_DOUBLE_EQ(mx[1], 0.0);
  EXPECT_DOUBLE_EQ(mx[2], 1.0);
}

TEST(ArcToolBox, Cases) {
  struct Case {
    const char* name;
    int direction;
    double start[2], end[2];
    double sweep, w;
    double min[2], max[2];
  } cases[] = {
      // Start widened radially gives X 8..12 at Y 0; the end at exactly pi/2
      // is quadrant 2 and widens towards -X; passing 0 and pi/2 set the rest.
      {"ccw quarter", kCcw, {10, 0}, {0, 10}, kPi / 2, 2, {-2, 0}, {12, 12}},
      // Start box X 0..0, Y 8..12; end at angle 0 is quadrant 1: max X, min Y.
      {"cw quarter", kCw, {0, 10}, {10, 0}, kPi / 2, 2, {0, -2}, {12, 12}},
      // CCW from pi through the bottom: start X -12..-8; end quadrant 1 widens
      // +Y to 2; passing 0, -pi/2 and -pi set max X, min Y and min X.
      {"ccw half through the bottom", kCcw, {-10, 0}, {10, 0}, kPi, 2, {-12, -12}, {12, 2}},
      // CW from pi/2 down through 0 and -pi/2 to pi: every crossing but the
      // end quadrant's own widening sets the box.
      {"cw three quarters to pi", kCw, {0, 10}, {-10, 0}, 1.5 * kPi, 1, {-11, -11}, {11, 11}},
      // End in quadrant 3 (angle 200 deg), ccw from 100 deg: min X by
      // passing pi; the end widens +X (inside the start box) and -Y.
      {"ccw into quadrant 3", kCcw, {10 * std::cos(100 * kPi / 180), 10 * std::sin(100 * kPi / 180)},
       {10 * std::cos(200 * kPi / 180), 10 * std::sin(200 * kPi / 180)}, 100 * kPi / 180, 1,
       {-11, 10 * std::sin(200 * kPi / 180) - 1},
       {9 * std::cos(100 * kPi / 180), 11 * std::sin(100 * kPi / 180)}},
      // End in quadrant 4 (300 deg), cw from 330 deg: end widens -X, -Y.
      {"cw into quadrant 4", kCw, {10 * std::cos(330 * kPi / 180), 10 * std::sin(330 * kPi / 180)},
       {10 * std::cos(300 * kPi / 180), 10 * std::sin(300 * kPi / 180)}, 30 * kPi / 180, 1,
       {10 * std::cos(300 * kPi / 180) - 1, 10 * std::sin(300 * kPi / 180) - 1},
       {11 * std::cos(330 * kPi / 180), 9 * std::sin(330 * kPi / 180)}},
      {"full circle", kCw, {3, 4}, {3, 4}, 2 * kPi, 2, {-12, -12}, {12, 12}},
  };
  const double centre[2] = {0, 0};
  for (const Case& c : cases) {
    double mn[2] = {99, 99}, mx[2] = {-99, -99};
    EXPECT_EQ(ComputeArcXYBoundsWithTool(c.direction, c.start, c.end, centre, 10, c.sweep, c.w, mn, mx), 1)
        << c.name;
    EXPECT_NEAR(mn[0], c.min[0], 1e-9) << c.name;
    EXPECT_NEAR(mn[1], c.min[1], 1e-9) << c.name;
    EXPECT_NEAR(mx[0], c.max[0], 1e-9) << c.name;
    EXPECT_NEAR(mx[1], c.max[1], 1e-9) << c.name;
  }
}

TEST(ArcToolBox, StartAtCentreLeavesBoxUnchanged) {
  const double centre[2] = {5, 5}, s[2] = {5.0005, 5}, e[2] = {8, 9};
  double mn[2] = {-1, -2}, mx[2] = {3, 4};
  EXPECT_EQ(ComputeArcXYBoundsWithTool(kCcw, s, e, centre, 0.0005, 1.0, 2, mn, mx), 0);
  EXPECT_EQ(mn[0], -1);
  EXPECT_EQ(mn[1], -2);
  EXPECT_EQ(mx[0], 3);
  EXPECT_EQ(mx[1], 4);
}

TEST(DirectionQuadrant, Table) {
  struct Case {
    double x, y;
    int32_t q;
  } cases[] = {{1, 0, 1},  {1, 1, 1},  {0, 1, 2},   {-1, 1, 2},     {-1, 0, 3}, {-1, -1, 3},
               {0, -1, 4}, {1, -1, 4}, {1, -1e-9, 4}, {0.0005, 0, 0}, {0, 0, 0}};
  const double b[2] = {2, 3};
  for (const Case& c : cases) {
    const double a[2] = {b[0] + c.x, b[1] + c.y};
    EXPECT_EQ(GetDirectionQuadrant(kCw, a, b), c.q) << c.x << "," << c.y;
    EXPECT_EQ(GetDirectionQuadrant(kCcw, a, b), c.q);  // direction is ignored
  }
}

}  // namespace
