// The one-pass sweep against an independent reference on seeded random
// moves: straight moves along the grid axes and oblique, XY arcs (full
// circles and parts off the grid), ball ramps up and down, and G18/G19 hills
// and valleys, for the swept tool types and arbor-check modes 0, 2 and 3.
// Before each sweep the tool cuts at the start point, as the previous move
// left it; after the sweep every node must equal the reference within 1e-5.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "sweep_test_fixture.h"

namespace {

constexpr double kTol = 1e-5;
constexpr int32_t kArcSamples = 10000;

// Case counts; KIRUTA_SWEEP_ORACLE_SCALE multiplies them for a long run.
int32_t Scaled(int32_t n) {
  const char* v = std::getenv("KIRUTA_SWEEP_ORACLE_SCALE");
  const int32_t f = v ? std::atoi(v) : 1;
  return n * std::max(f, 1);
}
// Unoptimised (sanitiser) builds run fewer of the arcs, whose reference
// scans 10 000 centre positions per node; still above 2000 cases in all.
#ifdef NDEBUG
constexpr int32_t kArcShare = 1;
#else
constexpr int32_t kArcShare = 2;
#endif
const int32_t kLineCases = Scaled(1400);
const int32_t kArcCases = Scaled(200 / kArcShare);
const int32_t kRampCases = Scaled(500);
const int32_t kVerticalArcCases = Scaled(200 / kArcShare);

class SweepOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelInputs();
    machine_definition = MachineDefinition{};
    fast_run = 1;
    rng_.seed(20261219);
  }
  void TearDown() override {
    fast_run = 0;
    FreeWorkGrid();
    for (int k = 0; k < 3; ++k) work_offset[k] = 0.0;
  }
  double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
  int32_t I(int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(rng_); }

  std::mt19937 rng_;
};

struct ToolCase {
  const char* name;
  ToolShape shape;
};

std::vector<ToolCase> SweptTools() {
  std::vector<ToolCase> t;
  t.push_back({"ball", Shape(TOOL_BALL, 6.0f, 3.0f)});
  t.push_back({"flat", Shape(TOOL_FLAT, 5.0f, 0.0f)});
  t.push_back({"bull", Shape(TOOL_BULL, 6.0f, 1.0f)});
  ToolShape general = Shape(TOOL_GENERAL, 6.0f, 0.5f);
  general.bottom_angle = 10.0f;
  t.push_back({"general", general});
  ToolShape taper = Shape(TOOL_TAPER_BALL, 4.0f, 2.0f, 20.0f);
  taper.side_taper_angle = 5.0f;
  t.push_back({"taper ball", taper});
  ToolShape vertical = Shape(TOOL_VERTICAL, 6.0f, 0.0f);
  vertical.vertical_value = 1.5f;
  t.push_back({"vertical", vertical});
  ToolShape oval = Shape(TOOL_OVAL, 6.0f, 1.0f);
  oval.radial_corner_radius = 1.5f;
  oval.corner_centre_offset = 3.0f;
  t.push_back({"oval", oval});
  // A concave corner whose radial value 0 is below |R|: the arc hangs 0.8
  // below the tip, so the tool cuts lower beside its axis than on it.
  t.push_back({"dipping general", Shape(TOOL_GENERAL, 5.0f, -0.8f)});
  return t;
}
constexpr int32_t kTaperBallTool = 4;
constexpr int32_t kDippingTool = 7;
constexpr int32_t kArborTool = 8;

// Outlines sampled from the tools' dimensions alone (Shape's D and R above),
// so that the ball, flat, bull and dipping tools are judged independently of
// the tool helper's profile; none for the others.
std::vector<Outline> SampledOutlines() {
  std::vector<Outline> o(SweptTools().size());
  o[0] = ConvexCornerOutline(6.0, 3.0);
  o[1] = ConvexCornerOutline(5.0, 0.0);
  o[2] = ConvexCornerOutline(6.0, 1.0);
  o[kDippingTool] = DippingOutline(5.0, 0.8, 0.0);
  return o;
}
const Outline* SampledOutline(const std::vector<Outline>& o, int32_t tool) {
  return tool < static_cast<int32_t>(o.size()) && !o[tool].r.empty() ? &o[tool] : nullptr;
}

// The lowest height above the tip at which a tool passing the node at
// every distance in [dmin, dmax] cuts it; 0 when it does not reach. A tool
// with a sampled outline takes it; every other tool its reference profile at
// dmin, at dmax and at and just beyond the radii where its record changes
// the formula (the taper ball's side starts below the top of its ball).
int32_t ReferenceSwept(const Outline* dip, double dmin, double dmax, double rs, double* h) {
  if (dmin > rs) return 0;
  dmax = std::min(std::max(dmax, dmin), rs);
  if (dip && dmin <= dip->r.back()) {
    *h = OutlineLowest(*dip, dmin, std::min(dmax, dip->r.back()));
    return 1;
  }
  if (!ReferenceProfile(dmin, h)) return 0;
  const CurrentTool& t = current_tool_profile;
  const double radii[] = {std::sqrt(t.bottom_inner_radius_sq), std::sqrt(t.corner_centre_radius_sq),
                          t.tool_corner_radius, std::sqrt(t.side_start_radius_sq),
                          t.tool_top_radius, dmax};
  for (double r : radii) {
    for (double d : {r, std::nextafter(r, 1e300)}) {
      double v;
      if (d > dmin && d <= dmax && ReferenceProfile(d, &v)) *h = std::min(*h, v);
    }
  }
  return 1;
}

// A flat tool of diameter 4 with a LENGTH2 holder (neck 1.5 above the tip
// rising 0.5 to diameter 8) and one arbor section of diameter 12 at 3.
void MakeArborTool() { MakeHolderTool(4.0f, 3.0f, 1.5f, 0.5f, 8.0f, 12.0f); }

// Search radius of the reference (the tools above only).
double ReferenceSearchRadius() {
  const CurrentTool& t = current_tool_profile;
  if (arbor_check_mode < 2) return t.tool_top_radius;
  if (t.current_arbor.defined) return std::max(t.current_arbor.diameters[0] / 2.0, 4.0);
  return t.tool_top_radius;
}

// Compares every node with `expected`; returns the number of nodes cut.
int32_t ExpectGrid(const std::vector<float>& expected, const std::string& label) {
  int32_t bad = 0, cut = 0;
  for (int32_t k = 0; k < grid_cells; ++k) {
    if (grid_heights[k] < static_cast<float>(stock_top_corner[2])) ++cut;
    if (!(std::fabs(grid_heights[k] - expected[k]) <= kTol)) {
      if (bad++ < 3)
        ADD_FAILURE() << label << ": node " << k % grid_nx << "," << k / grid_nx << " is "
                      << grid_heights[k] << ", expected " << expected[k];
    }
  }
  EXPECT_EQ(bad, 0) << label;
  return cut;
}

std::vector<float> Snapshot() { return std::vector<float>(grid_heights, grid_heights + grid_cells); }

// ---------------------------------------------------------------------------
// Straight moves without Z change.

TEST_F(SweepOracleTest, StraightMovesOfEveryToolAndArborMode) {
  const std::vector<ToolCase> tools = SweptTools();
  const std::vector<Outline> outlines = SampledOutlines();
  int32_t cases = 0, with_cuts = 0;
  for (int32_t n = 0; n < kLineCases; ++n) {
    const int32_t kind = n % 5;  // 0 +X/-X, 1 +Y/-Y, 2..4 oblique
    const int32_t tool = n % 9;  // kArborTool: the arbor tool
    arbor_check_mode = tool == kArborTool ? (n % 3 == 0 ? 0 : (n % 3 == 1 ? 2 : 3)) : (n % 3 == 2 ? 3 : 0);
    MakeBlock(41, 41, 0.25, 5.0);
    if (tool == kArborTool)
      MakeArborTool();
    else
      MakeTool(tools[tool].shape);
    work_offset[0] = (n % 4 == 0) ? 0.75 : 0.0;
    work_offset[1] = (n % 4 == 1) ? -0.5 : 0.0;
    double a[3], b[3];
    a[2] = b[2] = U(0.0, tool == kArborTool ? 1.4 : 4.5);
    a[0] = U(-3.0, 13.0) - work_offset[0];
    a[1] = U(-3.0, 13.0) - work_offset[1];
    const double len = U(0.05, 12.0), ang = U(0.0, 2.0 * kPi);
    if (kind == 0) {
      b[0] = a[0] + (n % 2 ? len : -len);
      b[1] = a[1];
    } else if (kind == 1) {
      b[0] = a[0];
      b[1] = a[1] + (n % 2 ? len : -len);
    } else {
      b[0] = a[0] + len * std::cos(ang);
      b[1] = a[1] + len * std::sin(ang);
    }
    SetLine(n % 6 == 0 ? MOTION_RAPID : MOTION_LINE, a, b);
    double ga[3], gb[3];
    GridPoint(a, ga);
    GridPoint(b, gb);
    const double rs = ReferenceSearchRadius();
    PreCutProfile(ga, rs);
    std::vector<float> expected = Snapshot();
    const Outline* dip = SampledOutline(outlines, tool);
    for (int32_t j = 0; j < grid_ny; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) {
        const double X = i * grid_pitch, Y = j * grid_pitch;
        const double d = SegmentDistance(X, Y, ga, gb);
        const double far =
            std::max(std::hypot(X - ga[0], Y - ga[1]), std::hypot(X - gb[0], Y - gb[1]));
        double h;
        if (!ReferenceSwept(dip, d, far, rs, &h)) continue;
        float& e = expected[i + j * grid_nx];
        e = std::min(e, static_cast<float>(ga[2] + h));
      }
    // Every seventh case takes the per-node paths: display, run mode 2,
    // paint of a compensation alarm, rapid-contact paint.
    const bool extras = n % 7 == 3;
    command_line.batch_no_display = extras ? 0 : 1;
    controller_definition.radius_offset_check.penki = extras;
    nc_modal.radius_offset_alarm = extras;
    interference_mode = extras ? 1 : 0;
    ASSERT_EQ(Sweep(extras ? RUN_SKIP_CUT : RUN_CUT_SHOW), 0);
    const std::string label = std::string("line ") + std::to_string(n) + " " +
                              (tool == kArborTool ? "arbor tool" : tools[tool].name) + " mode " +
                              std::to_string(arbor_check_mode);
    with_cuts += ExpectGrid(expected, label) > 0;
    EXPECT_EQ(removed_volume, 0.0);
    ++cases;
    if (HasFailure()) return;
  }
  EXPECT_EQ(cases, kLineCases);
  EXPECT_GT(with_cuts, kLineCases * 5 / 6);
}

// ---------------------------------------------------------------------------
// XY arcs.

TEST_F(SweepOracleTest, XYArcsOfEveryTool) {
  const std::vector<ToolCase> tools = SweptTools();
  const std::vector<Outline> outlines = SampledOutlines();
  int32_t with_cuts = 0;
  for (int32_t n = 0; n < kArcCases; ++n) {
    const int32_t tool = n % 9;
    arbor_check_mode = tool == kArborTool ? (n % 3 == 0 ? 0 : (n % 3 == 1 ? 2 : 3)) : 0;
    MakeBlock(31, 31, 0.5, 5.0);
    if (tool == kArborTool)
      MakeArborTool();
    else
      MakeTool(tools[tool].shape);
    const double r = U(0.5, 7.0);
    const double cx = U(2.0, 13.0), cy = U(2.0, 13.0);
    const double z = U(0.0, tool == kArborTool ? 1.4 : 4.5);
    const double a0 = U(0.0, 2.0 * kPi);
    const double sweep = (n % 7 == 0) ? 2.0 * kPi : U(0.05, 2.0 * kPi - 0.05);
    const int32_t mode = n % 2 ? MOTION_ARC_CW : MOTION_ARC_CCW;
    SetXYArc(mode, cx, cy, r, a0, sweep, z);
    const CurrentMotion& m = current_motion;
    double gs[3], ge[3];
    GridPoint(m.move_start_point, gs);
    GridPoint(m.current_position, ge);
    const double rs = ReferenceSearchRadius();
    PreCutProfile(gs, rs);
    std::vector<float> expected = Snapshot();
    // The path at kArcSamples + 1 centre positions, refined near the best.
    const double sgn = mode == MOTION_ARC_CW ? -1.0 : 1.0;
    std::vector<double> px(kArcSamples + 1), py(kArcSamples + 1);
    for (int32_t k = 0; k <= kArcSamples; ++k) {
      const double ang = a0 + sgn * sweep * k / kArcSamples;
      px[k] = cx + r * std::cos(ang);
      py[k] = cy + r * std::sin(ang);
    }
    for (int32_t j = 0; j < grid_ny; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) {
        const double X = i * grid_pitch, Y = j * grid_pitch;
        const double rho = std::hypot(X - cx, Y - cy);
        if (std::fabs(rho - r) > rs + 1e-9) continue;
        auto dist2 = [&](double u) {
          const double ang = a0 + sgn * sweep * u;
          const double px = cx + r * std::cos(ang) - X, py = cy + r * std::sin(ang) - Y;
          return px * px + py * py;
        };
        const int32_t best = NearestSample(px, py, X, Y);
        const double d = std::sqrt(RefineSample(kArcSamples, best, dist2));
        double far = d;
        if (tool == kDippingTool || tool == kTaperBallTool) {
          // The tools whose outline falls outward: the farthest point of
          // the path too, refined the same way.
          int32_t worst = 0;
          double wv = -1.0;
          for (int32_t k = 0; k <= kArcSamples; ++k) {
            const double v = (px[k] - X) * (px[k] - X) + (py[k] - Y) * (py[k] - Y);
            if (v > wv) wv = v, worst = k;
          }
          far = std::sqrt(-RefineSample(kArcSamples, worst, [&](double u) { return -dist2(u); }));
        }
        double h;
        if (!ReferenceSwept(SampledOutline(outlines, tool), d, far, rs, &h)) continue;
        float& e = expected[i + j * grid_nx];
        e = std::min(e, static_cast<float>(gs[2] + h));
      }
    const bool extras = n % 7 == 3;
    command_line.batch_no_display = extras ? 0 : 1;
    controller_definition.radius_offset_check.penki = extras;
    nc_modal.radius_offset_alarm = extras;
    ASSERT_EQ(Sweep(extras ? RUN_SKIP_CUT : RUN_CUT_SHOW), 0);
    with_cuts += ExpectGrid(expected, "arc " + std::to_string(n) + " r " + std::to_string(r) +
                                          " c " + std::to_string(cx) + "," + std::to_string(cy) +
                                          " a0 " + std::to_string(a0) + " sweep " +
                                          std::to_string(sweep) + " mode " + std::to_string(mode) +
                                          " tool " + std::to_string(tool)) > 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(with_cuts, kArcCases * 5 / 6);
}

// ---------------------------------------------------------------------------
// Ball ramps: the lowest point of start sphere, tube and end sphere on each
// node's vertical, in closed form.

// Lowest point on the vertical through (X, Y) of the capsule of radius R
// around the segment of ball centres c0-c1 (infinity when it misses).
double CapsuleBottom(double X, double Y, const double c0[3], const double c1[3], double R) {
  double best = 1e300;
  for (const double* c : {c0, c1}) {
    const double q = R * R - (X - c[0]) * (X - c[0]) - (Y - c[1]) * (Y - c[1]);
    if (q >= 0.0) best = std::min(best, c[2] - std::sqrt(q));
  }
  const double u[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
  const double L = std::hypot(u[0], u[1]);
  const double L3 = std::sqrt(L * L + u[2] * u[2]);
  if (L <= 0.0) return best;
  // Horizontal foot and distance of the node from the axis line.
  const double t = ((X - c0[0]) * u[0] + (Y - c0[1]) * u[1]) / (L * L);
  const double dp = std::fabs((X - c0[0]) * u[1] - (Y - c0[1]) * u[0]) / L;
  if (dp > R) return best;
  // Lowest point of the infinite cylinder, then its foot on the axis.
  const double z = c0[2] + t * u[2] - (L3 / L) * std::sqrt(R * R - dp * dp);
  const double w[3] = {X - c0[0], Y - c0[1], z - c0[2]};
  const double tau = (w[0] * u[0] + w[1] * u[1] + w[2] * u[2]) / (L3 * L3);
  if (tau >= 0.0 && tau <= 1.0) best = std::min(best, z);
  return best;
}

TEST_F(SweepOracleTest, BallRampsUpAndDown) {
  int32_t with_cuts = 0;
  for (int32_t n = 0; n < kRampCases; ++n) {
    MakeBlock(41, 41, 0.25, 5.0);
    const float R = static_cast<float>(0.25 * I(2, 20));
    MakeTool(Shape(TOOL_BALL, 2.0f * R, R));
    // Some cases with a tool shift and a work offset along Z.
    current_tool_profile.current_tool_shift = n % 5 == 1 ? 0.35f : 0.0f;
    work_offset[2] = n % 5 == 2 ? -0.45 : 0.0;
    double a[3], b[3];
    a[0] = U(-2.0, 12.0), a[1] = U(-2.0, 12.0);
    const int32_t kind = n % 4;  // 0 along X, 1 along Y, 2, 3 oblique
    const double len = U(0.01, 10.0), ang = U(0.0, 2.0 * kPi);
    const double sgn = n % 2 ? 1.0 : -1.0;
    b[0] = kind == 1 ? a[0] : a[0] + (kind == 0 ? sgn * len : len * std::cos(ang));
    b[1] = kind == 0 ? a[1] : a[1] + (kind == 1 ? sgn * len : len * std::sin(ang));
    a[2] = U(-2.0, 6.0);
    b[2] = a[2] + (n % 3 ? -1.0 : 1.0) * U(0.01, 8.0);
    SetLine(MOTION_LINE, a, b);
    double ga[3], gb[3];
    GridPoint(a, ga);
    GridPoint(b, gb);
    const double zc = current_tool_profile.corner_centre_height;
    const double c0[3] = {ga[0], ga[1], ga[2] + zc}, c1[3] = {gb[0], gb[1], gb[2] + zc};
    PreCutSphere(c0[0], c0[1], c0[2], R);
    std::vector<float> expected = Snapshot();
    for (int32_t j = 0; j < grid_ny; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) {
        const double v = CapsuleBottom(i * grid_pitch, j * grid_pitch, c0, c1, R);
        float& e = expected[i + j * grid_nx];
        if (v < 1e299) e = std::min(e, static_cast<float>(v));
      }
    ASSERT_EQ(Sweep(), 0) << "ramp " << n;
    with_cuts += ExpectGrid(expected, "ramp " + std::to_string(n)) > 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(with_cuts, kRampCases * 4 / 5);
}

// ---------------------------------------------------------------------------
// G18/G19 hills and valleys: the lowest point of the ball over at least
// kArcSamples centre positions and both ends, refined near the best.

TEST_F(SweepOracleTest, VerticalPlaneHillsAndValleys) {
  int32_t with_cuts = 0;
  for (int32_t n = 0; n < kVerticalArcCases; ++n) {
    MakeBlock(31, 31, 0.5, 5.0);
    const float R = static_cast<float>(0.25 * I(2, 10));
    MakeTool(Shape(TOOL_BALL, 2.0f * R, R));
    // Some cases with a tool shift and a work offset along Z.
    current_tool_profile.current_tool_shift = n % 5 == 1 ? 0.35f : 0.0f;
    work_offset[2] = n % 5 == 2 ? -0.45 : 0.0;
    const int g18 = n % 2;
    const bool hill = (n / 2) % 2 == 0;
    const double r = U(R + 0.01, 9.0);
    // Angles inside (0, pi) for a hill, (pi, 2 pi) for a valley.
    double phi0 = U(0.02, kPi - 0.02), phi1 = U(0.02, kPi - 0.02);
    if (std::fabs(phi1 - phi0) < 0.05) phi1 = phi0 > kPi / 2 ? phi0 - 0.5 : phi0 + 0.5;
    if (!hill) phi0 += kPi, phi1 += kPi;
    const double ch = U(0.0, 15.0), cz = hill ? U(-6.0, 2.0) : U(2.0, 9.0);
    const double fixed = U(-1.0, 16.0);
    SetVerticalArc(g18, ch, cz, fixed, r, phi0, phi1);
    const CurrentMotion& m = current_motion;
    double gs[3], ge[3];
    GridPoint(m.move_start_point, gs);
    GridPoint(m.current_position, ge);
    const double zc = current_tool_profile.corner_centre_height;
    PreCutSphere(gs[0], gs[1], gs[2] + zc, R);
    std::vector<float> expected = Snapshot();
    const int h = g18 ? 0 : 1;
    const double gch = ch + work_offset[h] - grid_origin[h];
    const double gfix = fixed + work_offset[1 - h] - grid_origin[1 - h];
    const double gcz = cz + work_offset[2] - current_tool_profile.current_tool_shift + zc;
    std::vector<double> ph(kArcSamples + 1), pz(kArcSamples + 1);
    for (int32_t k = 0; k <= kArcSamples; ++k) {
      const double phi = phi0 + (phi1 - phi0) * k / kArcSamples;
      ph[k] = gch + r * std::cos(phi);
      pz[k] = gcz + r * std::sin(phi);
    }
    for (int32_t j = 0; j < grid_ny; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) {
        const double X = i * grid_pitch, Y = j * grid_pitch;
        const double nh = h == 0 ? X : Y, nf = h == 0 ? Y : X;
        const double df2 = (nf - gfix) * (nf - gfix);
        if (df2 > R * R) continue;
        auto bottom = [&](double u) {
          const double phi = phi0 + (phi1 - phi0) * u;
          const double dh = gch + r * std::cos(phi) - nh;
          const double q = R * R - df2 - dh * dh;
          // Outside the ball: a height that rises with the miss, so the
          // search still walks towards the reach.
          return q >= 0.0 ? gcz + r * std::sin(phi) - std::sqrt(q) : 1e6 - q;
        };
        const double rho2 = R * R - df2;
        int32_t best = 0;
        double bv = 1e300;
        for (int32_t k = 0; k <= kArcSamples; ++k) {
          const double dh = ph[k] - nh;
          const double q = rho2 - dh * dh;
          const double val = q >= 0.0 ? pz[k] - std::sqrt(q) : 1e6 - q;
          if (val < bv) bv = val, best = k;
        }
        const double v = RefineSample(kArcSamples, best, bottom);
        if (v >= 1e6) continue;
        float& e = expected[i + j * grid_nx];
        e = std::min(e, static_cast<float>(v));
      }
    ASSERT_EQ(Sweep(), 0) << "arc " << n;
    with_cuts += ExpectGrid(expected, std::string(hill ? "hill " : "valley ") + std::to_string(n) +
                                          (g18 ? " G18" : " G19")) > 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(with_cuts, kVerticalArcCases * 2 / 3);
}

}  // namespace
