// Current tool profile: the values SelectTool derives per tool type, the
// holder, neck, arbor and attachment sections, the clearance radii, the pen
// and outline hook, continuity of the profile height at every zone boundary,
// and selections that must change nothing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/tool_profile.h"

namespace {

// A float on purpose. The bottom and side angles are expected with the rounding of a float
// product, and a double constant would miss the 1e-12 tolerances used for the slopes.
constexpr float kDegF = 0.017453292f;

// Builds a table entry directly, without the tool-file reader. Nothing is derived or checked here,
// so the caller has to pass values that fit together. The defined flag is set because SelectTool
// refuses a slot without it.
ToolShape Shape(int32_t type, float d, float r, float c, float e, float beta, float beta2,
                float tau, float w, float l) {
  ToolShape s;
  s.defined = 1;
  s.type = type;
  s.diameter = d;
  s.corner_radius = r;
  s.corner_centre_offset = c;
  s.radial_corner_radius = e;
  s.bottom_angle = beta;
  s.bottom_second_value = beta2;
  s.side_taper_angle = tau;
  s.taper_diameter = w;
  s.effective_length = l;
  return s;
}

ToolShape Ball(float d, float l = 20) { return Shape(TOOL_BALL, d, d / 2, 0, d / 2, 0, 0, 0, 0, l); }
ToolShape Flat(float d, float l = 20) { return Shape(TOOL_FLAT, d, 0, 0, 0, 0, 0, 0, 0, l); }
// The corner centre offset is what remains of the radius: diameter 10 with corner 2 gives 3.
ToolShape Bull(float d, float r, float l = 20) {
  return Shape(TOOL_BULL, d, r, d / 2 - r, r, 0, 0, 0, 0, l);
}
// The diameter follows from the tangent cone, continued down to the height of the tip: radius 3
// and 10 degrees give about 5.03. The width stays 0, so the top radius has to come from the angle
// and the length.
ToolShape TaperBall(float r, float tau, float l = 30) {
  const double t = tau * 0.017453292519943295;
  const float d = static_cast<float>(2.0 * r * (1.0 - std::sin(t)) / std::cos(t));
  return Shape(TOOL_TAPER_BALL, d, r, 0, 0, 0, 0, tau, 0, l);
}
// The ellipse borrows fields of other shapes: its height a is stored in radial_corner_radius and
// its half width b in corner_centre_offset. Note that the argument order differs from that of
// Shape.
ToolShape Oval(float d, float a, float b, float r, float l = 20) {
  return Shape(TOOL_OVAL, d, r, b, a, 0, 0, 0, 0, l);
}

// The hook is a plain function pointer without a context argument, so its calls are recorded in
// globals. The -1 below means that no call has happened yet.
int hook_calls = 0;
ArborShape hook_arbor;
int32_t hook_has_arbor = -1;
// Keeps a copy of the arbor, so that a test can compare it after SelectTool has returned.
void RecordHook(int32_t has_arbor, const ArborShape& arbor) {
  ++hook_calls;
  hook_has_arbor = has_arbor;
  hook_arbor = arbor;
}

// Tests fill table slots with Put, select one with SelectTool and read the result through T(). The
// profile, tables and settings are globals, so SetUp fixes the inputs of the derivation and
// TearDown puts the larger structures back.
class ToolProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_settings_ = settings;
    saved_machine_ = machine_definition;
    saved_colours_ = display_colours;
    tool_table_capacity = 20;
    ASSERT_EQ(AllocToolArrays(), 1);
    current_tool_profile = CurrentTool{};
    // With clearances off and a pitch of 1, the expected radii can be worked out by hand: a flat
    // tool of diameter 10 has the search radius sqrt(6 * 6 + 0.25).
    settings.tool_clearance_mode = 0;
    settings.arbor_clearance_mode = 0;
    settings.clearance_values[0] = settings.clearance_values[1] = 0;
    settings.length_type = 1;
    settings.tool_display = 1;
    settings.tool_top_colour_mode = 1;
    machine_definition = MachineDefinition{};
    arbor_check_mode = 0;
    fast_run = 0;
    optimize_output_active = 0;
    // The two grid values belong together, the area being the square of the pitch. Tests that
    // choose a pitch of 0.5 also set the area to 0.25.
    grid_pitch = 1.0;
    grid_node_area = 1.0;
    build_tool_shape_hook = nullptr;
    hook_calls = 0;
    hook_has_arbor = -1;
  }
  void TearDown() override {
    FreeToolArrays();
    tool_table_capacity = DEFAULT_TOOL_TABLE_CAPACITY;
    current_tool_profile = CurrentTool{};
    settings = saved_settings_;
    machine_definition = saved_machine_;
    display_colours = saved_colours_;
    arbor_check_mode = 0;
    build_tool_shape_hook = nullptr;
  }
  // The default arguments clear the length and arbor records, so a slot can be used again without
  // inheriting them. Pen, shift and feed tables are left alone. The profile does not change until
  // SelectTool is called.
  void Put(int32_t n, const ToolShape& s, const ToolLength& len = ToolLength{},
           const ArborShape& arbor = ArborShape{}) {
    tool_shapes[n] = s;
    tool_length_records[n] = len;
    arbor_shape_records[n] = arbor;
  }
  const CurrentTool& T() const { return current_tool_profile; }

  Settings saved_settings_;
  MachineDefinition saved_machine_;
  DisplayColours saved_colours_;
};

// Values not given keep the default of ToolLength. The holder diameter is at index 5, which is why
// the LENGTH_2 lists carry two zeros before it.
ToolLength Length(int32_t kind, std::initializer_list<float> values) {
  ToolLength l;
  l.kind = kind;
  int i = 0;
  for (float v : values) l.values[i++] = v;
  return l;
}

// The count is taken from the lengths, not from the diameters, because triples have one diameter
// more: 20, 30, 44 with lengths 10, 20 are two sections.
ArborShape Arbor(int32_t kind, std::initializer_list<float> diameters,
                 std::initializer_list<float> lengths, std::initializer_list<int32_t> codes = {}) {
  ArborShape a;
  a.defined = 1;
  a.kind = kind;
  int i = 0;
  for (float d : diameters) a.diameters[i++] = d;
  i = 0;
  for (float l : lengths) a.lengths[i++] = l;
  a.count = i;
  i = 0;
  for (int32_t c : codes) a.section_codes[i++] = c;
  return a;
}

// Every derived double of the profile is finite.
void ExpectAllFinite(const CurrentTool& t) {
  // The list is written by hand, so a new derived field is covered once it is added here. A
  // failure prints the position in this list. DBL_MAX passes as finite, which the vertical neck
  // wall relies on.
  const double values[] = {
      t.tool_corner_radius, t.tool_corner_radius_sq, t.bottom_inner_radius,
      t.bottom_inner_radius_sq, t.bottom_slope, t.bottom_offset, t.corner_centre_radius,
      t.corner_centre_radius_sq, t.corner_start_radius, t.corner_centre_height,
      t.side_start_radius, t.side_start_radius_sq, t.side_slope, t.side_offset,
      t.tool_top_radius, t.tool_top_radius_sq, t.holder_radius, t.holder_radius_sq,
      t.neck_slope, t.neck_inner_slope, t.neck_radius, t.neck_radius_sq, t.neck_top_height,
      t.max_holder_radius, t.max_holder_radius_sq, t.tool_clearance, t.holder_clearance,
      t.tool_clearance_radius, t.tool_search_radius, t.tool_search_radius_sq,
      t.neck_search_radius, t.neck_search_radius_sq, t.holder_search_radius,
      t.holder_search_radius_sq, t.oval_junction_height, t.arbor_top_height};
  for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i) {
    EXPECT_TRUE(std::isfinite(values[i])) << "value " << i << " = " << values[i];
  }
  EXPECT_TRUE(std::isfinite(t.current_tool.effective_length));
}

// ---------------------------------------------------------------------------
// Derived values per tool type.

struct DerivedCase {
  const char* name;
  ToolShape shape;
  // In the order of the checks below: corner radius, corner_centre_radius, corner_start_radius,
  // corner_centre_height, side_start_radius and top radius, followed by the slopes and the side
  // offset.
  double r, xc, xl, zc, xs, rt, bottom_slope, side_slope, side_offset;
};

TEST_F(ToolProfileTest, DerivedValuesPerToolType) {
  const double tan10 = std::tan(static_cast<double>(10.0f * kDegF));
  // A general tool with a 10 degree bottom, inner flat of diameter 2 and a
  // corner radius 2: the corner arc leaves the bottom at Rd - R + R sin(b).
  const double sin10 = std::sin(static_cast<double>(10.0f * kDegF));
  const double cos10 = std::cos(static_cast<double>(10.0f * kDegF));
  // The arc's centre lies at radius 3 and the arc begins 2 * sin 10 further out, at about 3.347.
  // In the profile corner_centre_radius holds this beginning, and corner_start_radius holds the
  // 3.0 of the centre.
  const double gen_xc = 5.0 - 2.0 + 2.0 * sin10;
  // The concave corner is derived with the magnitude of its radius, 2 for -2. An oval has
  // bottom_slope -1 although its bottom is an ellipse. For the general tool the second value 2 is
  // a diameter, so its bottom rises from radius 1.
  const DerivedCase cases[] = {
      {"ball", Ball(10), 5, 0, 0, 5, 5, 5, 0, 0, 5},
      {"flat", Flat(10), 0, 5, 5, 0, 5, 5, 0, 0, 0},
      {"bull", Bull(10, 2), 2, 3, 3, 2, 5, 5, 0, 0, 2},
      {"vertical", Shape(TOOL_VERTICAL, 10, 0, 0, 0, 0, 0, 0, 0, 20), 0, 5, 5, 0, 5, 5, 0, 0, 0},
      {"scriber", Shape(TOOL_KEGAKI, 1, 0, 0, 0, 0, 0, 0, 0, 5), 0, 0.5, 0.5, 0, 0.5, 0.5, 0, 0,
       0},
      {"radius mill", Shape(TOOL_RADIUS, 10, 3, 1.5f, 4, 0, 0, 0, 0, 3), 3, 2, 2, 3, 5, 5, 0, 0, 3},
      {"concave corner", Shape(TOOL_GENERAL, 10, -2, 0, 2, 0, 0, 0, 0, 20), 2, 3, 3, 2, 5, 5, 0, 0,
       2},
      {"oval B = Rd (R forced to 0)", Oval(10, 3, 5, 1), 0, 5, 5, 3, 5, 5, -1, 0, 3},
      {"general with bottom angle",
       Shape(TOOL_GENERAL, 10, 2, 0, 2, 10, 2, 0, 0, 20), 2, gen_xc, 3.0,
       (gen_xc - 1.0) * tan10 + 2.0 * cos10, 5, 5, tan10, 0, (gen_xc - 1.0) * tan10 + 2.0 * cos10},
  };
  for (const DerivedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Put(1, c.shape);
    // The cases share slot 1 and the one global profile, so a value left over from the previous
    // tool shows up as a mismatch.
    ASSERT_EQ(SelectTool(1, 0, 0), 1);
    EXPECT_NEAR(T().tool_corner_radius, c.r, 1e-9);
    // Table values are floats, so derived lengths get a wider tolerance than the slopes, and their
    // squares a wider one again.
    EXPECT_NEAR(T().corner_centre_radius, c.xc, 1e-6);
    EXPECT_NEAR(T().corner_start_radius, c.xl, 1e-6);
    EXPECT_NEAR(T().corner_centre_height, c.zc, 1e-6);
    EXPECT_NEAR(T().side_start_radius, c.xs, 1e-6);
    EXPECT_NEAR(T().tool_top_radius, c.rt, 1e-6);
    EXPECT_NEAR(T().bottom_slope, c.bottom_slope, 1e-12);
    EXPECT_NEAR(T().side_slope, c.side_slope, 1e-12);
    EXPECT_NEAR(T().side_offset, c.side_offset, 1e-6);
    EXPECT_NEAR(T().tool_corner_radius_sq, c.r * c.r, 1e-9);
    EXPECT_NEAR(T().corner_centre_radius_sq, c.xc * c.xc, 1e-5);
    EXPECT_NEAR(T().tool_top_radius_sq, c.rt * c.rt, 1e-5);
    ExpectAllFinite(T());
  }
}

double H(double r);  // the profile height at radius r (below)

// Radii and heights worked out by hand (sin 10 = 0.173648, cos 10 =
// 0.984808, tan 10 = 0.176327), not from the code's expressions.
TEST_F(ToolProfileTest, HandComputedRadiiAndHeights) {
  // A general tool, D 10, corner R 2, bottom 10 degrees from an inner flat of
  // diameter 2. The corner arc's centre lies 2 inside the side: x 3. The
  // bottom line, tangent to the arc, touches it where the arc's radius is
  // normal to the line: x 3 + 2 sin 10 = 3.347296, at z (3.347296 - 1) tan 10
  // = 0.413892; the centre is 2 cos 10 = 1.969616 above that: 2.383507.
  Put(1, Shape(TOOL_GENERAL, 10, 2, 0, 2, 10, 2, 0, 0, 20));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_NEAR(T().corner_centre_radius, 3.347296, 2e-6);
  EXPECT_NEAR(T().corner_start_radius, 3.0, 1e-6);
  EXPECT_NEAR(T().corner_centre_height, 2.383507, 2e-6);
  EXPECT_NEAR(T().side_start_radius, 5.0, 1e-9);
  const struct {
    double r, h;
  } general[] = {
      {0.5, 0.0},                  // the inner flat
      {2.0, 0.176327},             // the cone: (2 - 1) tan 10
      {3.2, 0.387919},             // (3.2 - 1) tan 10, still before the tangent point
      {4.0, 0.651456},             // the arc: 2.383507 - sqrt(4 - 1)
      {4.9, 1.759007},             // 2.383507 - sqrt(4 - 1.9^2), near the side
  };
  for (const auto& p : general) EXPECT_NEAR(H(p.r), p.h, 2e-6) << "general, r = " << p.r;

  // A taper ball, ball R 3, side 10 degrees from the axis. The cone touches
  // the ball where the ball's radius is normal to it: x 3 cos 10 = 2.954423,
  // z 3 - 3 sin 10 = 2.479055; it rises 1 / tan 10 = 5.671282 per mm.
  Put(2, TaperBall(3, 10, 30));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  EXPECT_NEAR(T().side_start_radius, 2.954423, 2e-6);
  EXPECT_NEAR(T().side_slope, 5.671282, 2e-6);
  const struct {
    double r, h;
  } taper[] = {
      {1.0, 0.171573},  // 3 - sqrt(9 - 1)
      {2.9, 2.231885},  // 3 - sqrt(9 - 8.41), still on the ball
      {4.0, 8.408731},  // 2.479055 + (4 - 2.954423) x 5.671282
  };
  // The cone is set up in single precision: within 0.1 um of the exact line.
  for (const auto& p : taper) EXPECT_NEAR(H(p.r), p.h, 1e-4) << "taper ball, r = " << p.r;
}

TEST_F(ToolProfileTest, TypeSpecificThresholds) {
  Put(1, Shape(TOOL_VERTICAL, 10, 0, 0, 0, 0, 0, 0, 0, 20));
  tool_shapes[1].vertical_value = 3;
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  // The tool radius 5 less the vertical value 3, squared.
  EXPECT_DOUBLE_EQ(T().vertical_gap_sq, 4.0);
  EXPECT_DOUBLE_EQ(T().radius_mill_value_sq, 0.0);

  Put(2, Shape(TOOL_RADIUS, 10, 3, 1.5f, 4, 0, 0, 0, 0, 3));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  // Here the value squared is the stored corner centre offset, 1.5.
  EXPECT_DOUBLE_EQ(T().radius_mill_value_sq, 2.25);
  // The selection before this one left 4.0 here, so a radius mill has to reset it.
  EXPECT_DOUBLE_EQ(T().vertical_gap_sq, 0.0);

  Put(3, Shape(TOOL_GENERAL, 10, 2, 0, 2, 10, 2, 0, 0, 20));
  ASSERT_EQ(SelectTool(3, 0, 0), 1);
  EXPECT_DOUBLE_EQ(T().bottom_inner_radius, 1.0);
  EXPECT_DOUBLE_EQ(T().bottom_inner_radius_sq, 1.0);
  // The offset makes the bottom line pass through height 0 at the edge of the inner flat, radius
  // 1.
  EXPECT_NEAR(T().bottom_offset, -T().bottom_slope * 1.0, 1e-15);
  // the inner flat exists only for general tools
  Put(4, Shape(TOOL_BULL, 10, 2, 3, 2, 10, 2, 0, 0, 20));
  ASSERT_EQ(SelectTool(4, 0, 0), 1);
  EXPECT_DOUBLE_EQ(T().bottom_inner_radius, 0.0);
}

TEST_F(ToolProfileTest, TaperBallMatchesItsGeometry) {
  Put(1, TaperBall(3, 10, 30));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  const double phi = 10.0f * kDegF;
  const double rd = tool_shapes[1].diameter / 2.0;
  EXPECT_DOUBLE_EQ(T().corner_centre_radius, 0.0);
  EXPECT_DOUBLE_EQ(T().corner_start_radius, 0.0);
  EXPECT_NEAR(T().corner_centre_height, 3.0, 1e-12);
  // the cone touches the ball where the ball's normal is perpendicular to it
  EXPECT_NEAR(T().side_start_radius, 3.0 * std::cos(phi), 1e-5);
  // Slopes are height over radius, so a steep wall has a large slope: the cotangent of 10 degrees
  // is about 5.67.
  EXPECT_NEAR(T().side_slope, 1.0 / std::tan(phi), 1e-9);
  EXPECT_NEAR(T().tool_top_radius, rd + 30.0 * std::tan(phi), 1e-9);
  // the cone line meets the sphere at the side start
  const double xs = T().side_start_radius;
  // At the touching point the cone line and the sphere must give one height, about 2.48 here. This
  // ties side_offset to the slope and the side start.
  EXPECT_NEAR(xs * T().side_slope + T().side_offset, 3.0 - std::sqrt(9.0 - xs * xs), 1e-4);
}

TEST_F(ToolProfileTest, TaperWidthGivesTheTopRadius) {
  Put(1, Shape(TOOL_GENERAL, 10, 1, 0, 1, 0, 0, 5, 14, 30));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  // A given width of 14 wins over the 5 degree taper; the top radius is simply half of it.
  EXPECT_DOUBLE_EQ(T().tool_top_radius, 7.0);
}

TEST_F(ToolProfileTest, FortyFiveDegreesUseSlopeOneExactly) {
  Put(1, Shape(TOOL_GENERAL, 10, 1, 0, 1, 45, 0, 45, 0, 20));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  // Compared without tolerance, because the tangent of a rounded pi / 4 need not be exactly 1.
  EXPECT_EQ(T().bottom_slope, 1.0);
  EXPECT_EQ(T().side_slope, 1.0);
  // the top radius uses tan 45 = 1 as well: Rd + (L - Rd)
  EXPECT_DOUBLE_EQ(T().tool_top_radius, 5.0 + (20.0 - 5.0));
}

TEST_F(ToolProfileTest, OvalWiderThanTheToolMeetsItsCornerArcTangentially) {
  const double d = 10, a = 3, b = 8, r = 1;
  Put(1, Oval(d, a, b, r));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  const double xc = T().corner_centre_radius;
  const double xl = T().corner_start_radius;
  const double zc = T().corner_centre_height;
  // The junction lies between the arc's centre at radius 4 and the tool's edge at 5. A result
  // outside this range would not be a rounded corner.
  EXPECT_GT(xc, d / 2 - r);
  EXPECT_LT(xc, d / 2);
  EXPECT_DOUBLE_EQ(xl, d / 2 - r);
  EXPECT_DOUBLE_EQ(T().oval_height, a);
  EXPECT_DOUBLE_EQ(T().oval_half_width, b);
  EXPECT_DOUBLE_EQ(T().oval_half_width_sq, b * b);
  EXPECT_DOUBLE_EQ(T().bottom_slope, -1.0);
  // the junction point lies on the ellipse and on the arc
  const double ze = a - a * std::sqrt(1.0 - xc * xc / (b * b));
  EXPECT_NEAR(T().oval_junction_height, ze, 1e-12);
  EXPECT_NEAR(std::hypot(xc - xl, ze - zc), r, 1e-9);
  // and the ellipse's normal there points at the arc centre
  const double nx = xc / (b * b), nz = (ze - a) / (a * a);
  const double cx = xl - xc, cz = zc - ze;
  EXPECT_NEAR(nx * cz - nz * cx, 0.0, 1e-7);
  EXPECT_DOUBLE_EQ(T().side_start_radius, d / 2);
  EXPECT_DOUBLE_EQ(T().side_offset, zc);
}

TEST_F(ToolProfileTest, OvalCircleCaseUsesTheQuadratic) {
  // B = A: a circle of radius 6 under a tool of diameter 10 with corner 1.
  const double x = SolveOvalProfile(6, 6, 1, 10);
  ASSERT_GT(x, 4.0);
  ASSERT_LT(x, 5.0);
  // tangency: the arc centre (4, zc) lies on the circle's normal through the
  // junction, at distance R from it
  const double zj = 6 - std::sqrt(36 - x * x);
  const double nx = x / 6, nz = (zj - 6) / 6;  // unit normal (outward)
  const double cx = x - 1.0 * nx, cz = zj - 1.0 * nz;
  EXPECT_NEAR(cx, 4.0, 1e-9);
  EXPECT_GT(cz, zj);
  // no root in range
  EXPECT_EQ(SolveOvalProfile(0, 3, 1, 10), 0.0);
}

// ---------------------------------------------------------------------------
// Selections that must change nothing.

TEST_F(ToolProfileTest, UndefinedOrOutOfRangeSlotChangesNothing) {
  Put(1, Bull(10, 2), Length(LENGTH_2, {50, 30, 10, 0, 0, 20}), Arbor(ARBOR_PAIRS, {30}, {40}));
  tool_pen_table[1] = 3;
  tool_shift_table[1] = 1.5f;
  current_tool_profile.tool_top_pen_exists = 1;
  build_tool_shape_hook = RecordHook;
  ASSERT_EQ(SelectTool(1, 1, 1.0), 1);
  ASSERT_EQ(hook_calls, 1);
  // A full copy, taken after a selection that filled holder, arbor, shift and pen, so that a
  // refused selection which changes any compared field is caught.
  const CurrentTool before = current_tool_profile;

  tool_shapes[2] = Ball(6);
  tool_shapes[2].defined = 0;  // left over from an earlier read, not a tool
  tool_pen_table[2] = 5;
  // Slot 2 has a shape but no defined flag, slot 0 is undefined here, and the others lie outside
  // the 20 slots. Slot 0 is not refused as such: once defined it can be selected.
  for (int32_t n : {2, 0, -1, 21, 1000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(SelectTool(n, 1, 1.0), 0);
    EXPECT_TRUE(current_tool_profile == before);
    EXPECT_EQ(current_tool_profile.current_tool_pen, 3);
  }
  // The outline must not be rebuilt for a refused tool; the one call is that of the first
  // selection.
  EXPECT_EQ(hook_calls, 1);
}

TEST_F(ToolProfileTest, NothingSelectableWithoutATable) {
  // TearDown frees the arrays once more, so FreeToolArrays has to accept a table that is already
  // gone.
  FreeToolArrays();
  const CurrentTool before = current_tool_profile;
  EXPECT_EQ(SelectTool(1, 1, 1.0), 0);
  EXPECT_TRUE(current_tool_profile == before);
}

// ---------------------------------------------------------------------------
// Shift, pen and the plug-in slot.

TEST_F(ToolProfileTest, PenNumbersAreClampedBeforeIndexing) {
  struct PenCase {
    int32_t pen;
    int32_t want_pen;
    uint8_t want_code;
  };
  // The code is twice the clamped pen number. For 1 << 30 the order matters: doubling before
  // clamping would overflow an int32_t.
  const PenCase cases[] = {{0, 0, 0}, {3, 3, 6}, {7, 7, 14}, {9, 7, 14}, {-2, 0, 0},
                           {1 << 30, 7, 14}};
  for (const PenCase& c : cases) {
    SCOPED_TRACE(c.pen);
    Put(1, Flat(10));
    tool_pen_table[1] = c.pen;
    ASSERT_EQ(SelectTool(1, 1, 0), 1);
    EXPECT_EQ(T().current_tool_pen, c.want_pen);
    EXPECT_EQ(T().current_tool_colour_code, c.want_code);
  }
  EXPECT_EQ(PenColourCode(-5), 0);
  EXPECT_EQ(PenColourCode(4), 8);
  EXPECT_EQ(PenColourCode(99), 14);
}

TEST_F(ToolProfileTest, SlotZeroShiftMarkerAndPen) {
  Put(1, Flat(10));
  tool_pen_table[1] = 4;
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  // Slot 0 is selected like other defined slots but follows its own rules for the shift marker, a
  // negative pen and the plug-in state.
  Put(0, Ball(6));
  tool_shift_table[0] = TOOL_SHIFT_NONE_MARKER;
  tool_pen_table[0] = -1;
  current_tool_profile.plugin_tool_active = 1;
  ASSERT_EQ(SelectTool(0, 0, 0), 1);
  EXPECT_EQ(T().current_tool_shift, 0.0f);
  EXPECT_EQ(T().current_tool_pen, 4);  // a negative slot-0 pen keeps the previous pen
  EXPECT_EQ(T().current_tool_colour_code, 8);
  EXPECT_EQ(T().plugin_tool_active, 1);  // slot 0 keeps the plug-in state

  tool_shift_table[0] = 2.5f;
  tool_pen_table[0] = 2;
  ASSERT_EQ(SelectTool(0, 0, 0), 1);
  EXPECT_EQ(T().current_tool_shift, 2.5f);
  EXPECT_EQ(T().current_tool_pen, 2);

  // the marker means nothing in other slots
  tool_shift_table[1] = TOOL_SHIFT_NONE_MARKER;
  // Selecting an ordinary slot ends the plug-in state that slot 0 had kept.
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_EQ(T().current_tool_shift, TOOL_SHIFT_NONE_MARKER);
  EXPECT_EQ(T().plugin_tool_active, 0);
}

TEST_F(ToolProfileTest, PenColourAndOutlineHook) {
  Put(1, Flat(10), Length(LENGTH_1, {40}), Arbor(ARBOR_PAIRS, {20}, {30}));
  tool_pen_table[1] = 3;
  display_colours.pen_colours[3] = 0x123456;
  display_colours.tool_top_colour = 0x00FF80;
  build_tool_shape_hook = RecordHook;
  // With this mode and a non-zero pitch the profile's arbor copy is widened. That makes it
  // possible to tell which of the two arbors the hook received.
  settings.arbor_clearance_mode = 1;

  // no pen yet: nothing to replace, but the outline is rebuilt
  settings.tool_top_colour_mode = 0;
  ASSERT_EQ(SelectTool(1, 1, 0.5), 1);
  EXPECT_EQ(T().tool_top_pen_changed, 0);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(hook_has_arbor, 1);
  // the outline gets the table's arbor, not the widened copy
  EXPECT_EQ(hook_arbor.diameters[0], 20.0f);
  EXPECT_NE(T().current_arbor.diameters[0], 20.0f);

  // The colour is replaced once a pen exists and the colour differs. In mode 0 it comes from the
  // tool's own pen number, here pen 3, and in mode 1 from the common tool top colour.
  current_tool_profile.tool_top_pen_exists = 1;
  current_tool_profile.tool_top_pen_colour = 0;
  ASSERT_EQ(SelectTool(1, 1, 0), 1);
  EXPECT_EQ(T().tool_top_pen_colour, 0x123456u);
  EXPECT_EQ(T().tool_top_pen_changed, 1);

  // The test clears the flag itself before each further selection, so a 1 afterwards must come
  // from that selection.
  current_tool_profile.tool_top_pen_changed = 0;
  settings.tool_top_colour_mode = 1;
  ASSERT_EQ(SelectTool(1, 1, 0), 1);
  EXPECT_EQ(T().tool_top_pen_colour, 0x00FF80u);
  EXPECT_EQ(T().tool_top_pen_changed, 1);

  // the same colour again: the pen stays
  current_tool_profile.tool_top_pen_changed = 0;
  ASSERT_EQ(SelectTool(1, 1, 0), 1);
  EXPECT_EQ(T().tool_top_pen_changed, 0);

  // without the pen flag or with the tool display off nothing is rebuilt
  const int calls = hook_calls;
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  settings.tool_display = 0;
  ASSERT_EQ(SelectTool(1, 1, 0), 1);
  EXPECT_EQ(hook_calls, calls);
}

// ---------------------------------------------------------------------------
// Holder and neck.

TEST_F(ToolProfileTest, LengthTwoHolderCone) {
  // The values are the total length 50, the height 30 at which the neck begins, the cone height 10
  // and, at index 5, the holder diameter 20.
  Put(1, Flat(10, 25), Length(LENGTH_2, {50, 30, 10, 0, 0, 20}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_DOUBLE_EQ(T().holder_radius, 10.0);
  EXPECT_DOUBLE_EQ(T().holder_radius_sq, 100.0);
  // The cone rises 10 while the radius grows from 5 to 10, so its slope is 2.
  EXPECT_DOUBLE_EQ(T().neck_slope, 10.0 / (10.0 - 5.0));
  EXPECT_DOUBLE_EQ(T().max_holder_radius, 10.0);
  EXPECT_DOUBLE_EQ(T().section_heights[0], 50.0);
  EXPECT_DOUBLE_EQ(T().arbor_top_height, 50.0);
  EXPECT_EQ(T().current_tool.effective_length, 25.0f);  // LENGTH2 does not raise it

  // a holder no wider than the tool has no cone
  Put(2, Flat(10), Length(LENGTH_2, {50, 30, 10, 0, 0, 8}));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  EXPECT_DOUBLE_EQ(T().holder_radius, 5.0);
  EXPECT_DOUBLE_EQ(T().neck_slope, 0.0);
}

TEST_F(ToolProfileTest, LengthKindsARaiseTheEffectiveLengthOnlyUpward) {
  Put(1, Flat(10, 20), Length(LENGTH_2A, {50, 30, 10, 0, 0, 20}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  // The neck begins at 30 and its cone is 10 high, so the length is raised from 20 to 40. A tool
  // that is already longer, such as the one with 55, keeps its value.
  EXPECT_EQ(T().current_tool.effective_length, 40.0f);
  EXPECT_EQ(tool_shapes[1].effective_length, 20.0f);  // the table keeps its value

  Put(2, Flat(10, 55), Length(LENGTH_2A, {50, 30, 10, 0, 0, 20}));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  EXPECT_EQ(T().current_tool.effective_length, 55.0f);

  Put(3, Flat(10, 20), Length(LENGTH_3A, {60, 30, 5, 10, 20, 16}));
  ASSERT_EQ(SelectTool(3, 0, 0), 1);
  // For a double cone the top of the neck replaces the plain cone height: about 10.82 above 30, so
  // the length becomes about 40.82.
  EXPECT_NEAR(T().current_tool.effective_length, 30.0 + T().neck_top_height, 1e-4);

  Put(4, Flat(10, 200), Length(LENGTH_3A, {60, 30, 5, 10, 20, 16}));
  ASSERT_EQ(SelectTool(4, 0, 0), 1);
  EXPECT_EQ(T().current_tool.effective_length, 200.0f);
}

TEST_F(ToolProfileTest, LengthThreeNeckCones) {
  Put(1, Flat(10), Length(LENGTH_3, {60, 30, 5, 10, 20, 16}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  const double d2r = 0.017453292519943295;
  // Neck angles are converted with the double constant, unlike the tool's bottom and side angles,
  // and the cotangent gives height over radius.
  const double inner = 1.0 / std::tan(10 * d2r);
  const double outer = 1.0 / std::tan(20 * d2r);
  // The neck radius passes through a float, about 5.88 here. The expected value copies that
  // rounding, because the checks below allow practically no difference.
  const double rn = static_cast<float>(5.0 / inner + 5.0);
  EXPECT_DOUBLE_EQ(T().holder_radius, 8.0);
  EXPECT_NEAR(T().neck_inner_slope, inner, 1e-12);
  EXPECT_NEAR(T().neck_slope, outer, 1e-12);
  EXPECT_DOUBLE_EQ(T().neck_radius, rn);
  EXPECT_DOUBLE_EQ(T().neck_radius_sq, rn * rn);
  // The inner cone ends at height 5; from there the outer cone runs from the neck radius to the
  // holder radius 8, about 5.82 higher.
  EXPECT_NEAR(T().neck_top_height, (8.0 - rn) * outer + 5.0, 1e-12);

  // an inner angle of 0: vertical inner wall, Rn = Rt
  Put(2, Flat(10), Length(LENGTH_3, {60, 30, 5, 0, 20, 16}));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  // The cotangent of 0 would be infinite. The largest double takes its place, so later arithmetic
  // does not start from an infinity.
  EXPECT_EQ(T().neck_inner_slope, DBL_MAX);
  EXPECT_DOUBLE_EQ(T().neck_radius, 5.0);
  ExpectAllFinite(T());

  // holder not wider than the tool
  Put(3, Flat(10), Length(LENGTH_3, {60, 30, 5, 10, 20, 9}));
  ASSERT_EQ(SelectTool(3, 0, 0), 1);
  EXPECT_DOUBLE_EQ(T().holder_radius, 5.0);
  EXPECT_DOUBLE_EQ(T().neck_radius, 5.0);
  EXPECT_DOUBLE_EQ(T().neck_slope, 0.0);
  EXPECT_DOUBLE_EQ(T().neck_top_height, 5.0);
}

TEST_F(ToolProfileTest, InfiniteSlopesAreNeverPropagated) {
  struct AngleCase {
    const char* name;
    ToolShape shape;
    ToolLength length;
  };
  // Angles whose tangent or cotangent has no usable value, as well as NAN. These tools are still
  // selected; the rule is that the profile stays finite.
  const AngleCase cases[] = {
      {"outer neck angle 0", Flat(10), Length(LENGTH_3, {60, 30, 5, 10, 0, 16})},
      {"outer neck angle 90", Flat(10), Length(LENGTH_3, {60, 30, 5, 10, 90, 16})},
      {"inner neck angle 90", Flat(10), Length(LENGTH_3A, {60, 30, 5, 90, 20, 16})},
      {"neck angles not numbers", Flat(10), Length(LENGTH_3, {60, 30, 5, NAN, NAN, 16})},
      {"bottom angle 90", Shape(TOOL_GENERAL, 10, 1, 0, 1, 90, 2, 0, 0, 20),
       Length(LENGTH_1, {40})},
      {"side taper 90", Shape(TOOL_GENERAL, 10, 1, 0, 1, 0, 0, 90, 0, 20), Length(LENGTH_1, {40})},
      {"side taper 120", Shape(TOOL_GENERAL, 10, 1, 0, 1, 0, 0, 120, 0, 20),
       Length(LENGTH_1, {40})},
      {"both 90", Shape(TOOL_GENERAL, 10, 1, 0, 1, 90, 0, 90, 0, 20), Length(LENGTH_1, {40})},
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Put(1, c.shape, c.length);
    ASSERT_EQ(SelectTool(1, 0, 1.0), 1);
    ExpectAllFinite(T());
    // Without this flag the height function answers 0 beyond the tool, and the loop would not
    // reach neck and holder.
    arbor_check_mode = 1;
    for (double r = 0; r < 20; r += 0.25) {
      double h = 0;
      // A return of 0 means there is no profile at this radius, and h is then not looked at.
      if (ComputeToolProfileHeight(r * r, r, 0, &h)) {
        EXPECT_TRUE(std::isfinite(h)) << r;
      }
    }
    arbor_check_mode = 0;
  }
  // a vertical outer cone would put the holder at an infinite height; it is
  // taken as a shoulder at the top of the inner cone
  Put(2, Flat(10), Length(LENGTH_3, {60, 30, 5, 10, 0, 16}));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  EXPECT_EQ(T().neck_slope, 0.0);
  EXPECT_DOUBLE_EQ(T().neck_top_height, 5.0);
}

// ---------------------------------------------------------------------------
// Arbor and attachment.

TEST_F(ToolProfileTest, ArborSections) {
  // Section tops add up from the length 50: 80, 90 and 115. The second section is narrower than
  // the first, yet its radius is expected as 10 and not 8, so the radii do not fall on the way up.
  Put(1, Flat(10), Length(LENGTH_1, {50}), Arbor(ARBOR_PAIRS, {20, 16, 40}, {30, 10, 25}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  const double heights[] = {50, 80, 90, 115};
  const double radii[] = {5, 10, 10, 20};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(T().section_heights[i], heights[i]) << i;
    EXPECT_DOUBLE_EQ(T().section_radii[i], radii[i]) << i;
    EXPECT_DOUBLE_EQ(T().section_radii_sq[i], radii[i] * radii[i]) << i;
  }
  EXPECT_DOUBLE_EQ(T().arbor_top_height, 115.0);
  EXPECT_DOUBLE_EQ(T().max_holder_radius, 20.0);
  EXPECT_DOUBLE_EQ(T().max_holder_radius_sq, 400.0);

  // triples: start diameter, then (length, code, diameter)
  Put(2, Flat(10), Length(LENGTH_1, {50}), Arbor(ARBOR_TRIPLES, {20, 30, 44}, {10, 20}, {1, 0}));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  EXPECT_DOUBLE_EQ(T().section_radii[1], 10.0);
  EXPECT_DOUBLE_EQ(T().section_radii[2], 15.0);
  EXPECT_DOUBLE_EQ(T().section_radii[3], 22.0);
  // The last diameter of the triples, one past the section count, also takes part in the maximum.
  EXPECT_DOUBLE_EQ(T().max_holder_radius, 22.0);
  EXPECT_DOUBLE_EQ(T().arbor_top_height, 80.0);

  // steps start at the holder search radius
  Put(3, Flat(10), Length(LENGTH_1, {50}), Arbor(ARBOR_STEPS, {20, 30}, {10, 20}));
  ASSERT_EQ(SelectTool(3, 0, 0), 1);
  // One pitch is added to the radius 5, and a quarter of the node area goes under the root:
  // sqrt(36.25), about 6.02.
  const double hsr = std::sqrt(36.0 + 0.25);
  EXPECT_DOUBLE_EQ(T().holder_search_radius, hsr);
  EXPECT_DOUBLE_EQ(T().section_radii[0], hsr);
  EXPECT_DOUBLE_EQ(T().section_radii_sq[0], hsr * hsr);
}

TEST_F(ToolProfileTest, ArborWideningForClearance) {
  settings.arbor_clearance_mode = 1;
  grid_pitch = 0.5;
  grid_node_area = 0.25;
  Put(1, Flat(10), Length(LENGTH_1, {50}), Arbor(ARBOR_TRIPLES, {20, 30, 44}, {10, 20}, {1, 1}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_EQ(T().current_arbor.diameters[2], 44.0f);  // pitch 0: no widening
  ASSERT_EQ(SelectTool(1, 0, 0.5), 1);
  // The loop includes index 2 because triples have one diameter more than sections; the last one
  // has to be widened as well.
  for (int i = 0; i <= 2; ++i) {
    EXPECT_EQ(T().current_arbor.diameters[i],
              static_cast<float>(EffectiveDiameter(arbor_shape_records[1].diameters[i])))
        << i;
  }
  // The table entry must keep its 20. If the widening were written back, each new selection would
  // widen the arbor again.
  EXPECT_EQ(arbor_shape_records[1].diameters[0], 20.0f);

  // pairs widen entries 0 .. count-1 only
  Put(2, Flat(10), Length(LENGTH_1, {50}), Arbor(ARBOR_PAIRS, {20, 30}, {10, 20}));
  // A guard value behind the two pairs: it shows that the widening loop stops at the count for
  // this kind.
  arbor_shape_records[2].diameters[2] = 7;  // beyond the pairs
  ASSERT_EQ(SelectTool(2, 0, 0.5), 1);
  EXPECT_EQ(T().current_arbor.diameters[1], static_cast<float>(EffectiveDiameter(30)));
  EXPECT_EQ(T().current_arbor.diameters[2], 7.0f);

  // fixed arbor clearance: diameter + 2 * value
  settings.arbor_clearance_mode = 2;
  settings.clearance_values[1] = 1.5;
  EXPECT_DOUBLE_EQ(EffectiveDiameter(20), 23.0);
  settings.arbor_clearance_mode = 1;
  // With pitch 0.5 the radius 10 grows to sqrt(10.5 * 10.5 + 0.0625), so the diameter 20 becomes
  // about 21.006.
  EXPECT_DOUBLE_EQ(EffectiveDiameter(20), 2.0 * std::sqrt(0.0625 + 10.5 * 10.5));
}

TEST_F(ToolProfileTest, AttachmentSections) {
  MachineDefinition& m = machine_definition;
  m.attachment_count = 1;
  // The lookup has two steps: the initial position 1 names attachment number 3, and that number is
  // the index of the record. Positions count from 1.
  m.attachment_ids[1] = 3;
  m.attachment_initial = 1;
  AttachmentShape& at = m.attachment_records[3];
  at.defined = 1;
  at.section_count = 2;
  at.widths[0] = 40;
  at.widths[1] = 60;
  at.lengths[0] = 30;
  at.lengths[1] = 50;
  arbor_check_mode = 1;
  Put(1, Flat(10), Length(LENGTH_1, {50}), Arbor(ARBOR_PAIRS, {20}, {40}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_EQ(T().attachment_check_active, 1);
  EXPECT_DOUBLE_EQ(T().attachment_half_widths[0], 20.0);
  EXPECT_DOUBLE_EQ(T().attachment_half_widths[1], 30.0);
  // Entry 0 is the top of the arbor, radius 10 at height 50 + 40 = 90. The sections follow with
  // half widths 20 and 30, adding lengths 30 and 50.
  const double radii[] = {10, 20, 30};
  const double heights[] = {90, 120, 170};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(T().attachment_radii[i], radii[i]) << i;
    EXPECT_DOUBLE_EQ(T().attachment_heights[i], heights[i]) << i;
  }
  EXPECT_DOUBLE_EQ(T().attachment_outer_half_width, 30.0);

  // widened by the pitch on each side; the half widths stay unwidened
  settings.arbor_clearance_mode = 1;
  ASSERT_EQ(SelectTool(1, 0, 0.5), 1);
  EXPECT_DOUBLE_EQ(T().attachment_radii[1], 20.5);
  EXPECT_DOUBLE_EQ(T().attachment_outer_half_width, 30.5);
  EXPECT_DOUBLE_EQ(T().attachment_half_widths[1], 30.0);
  // The widening works on the profile's copy, and the machine definition keeps the real width.
  EXPECT_EQ(m.attachment_records[3].widths[1], 60.0f);

  // checking off, or a tool without length record: no attachment check
  arbor_check_mode = 0;
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_EQ(T().attachment_check_active, 0);
  arbor_check_mode = 1;
  // Tool 2 has no length record, so there is no height at which an attachment could begin.
  Put(2, Flat(10));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  EXPECT_EQ(T().current_attachment.defined, 0);
  EXPECT_EQ(T().attachment_check_active, 0);

  // a position that names no attachment
  m.attachment_initial = 99;
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_EQ(T().current_attachment.defined, 0);
  EXPECT_EQ(T().attachment_check_active, 0);
}

TEST_F(ToolProfileTest, FeedDefaults) {
  // Without an enabled feed table the maximum is the largest of the three axis feeds, here 12000,
  // and the first feed is 50.
  machine_definition.machine_params[MP_MAX_FEED_X] = 8000;
  machine_definition.machine_params[MP_MAX_FEED_X + 1] = 12000;
  machine_definition.machine_params[MP_MAX_FEED_X + 2] = 5000;
  Put(1, Flat(10));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_EQ(T().opt_first_feed, 50.0f);
  EXPECT_EQ(T().opt_max_feed, 12000.0f);

  FeedTable& g = feed_optimization_records[1].tables[CUT_COND_GENERAL];
  g.enabled = 1;
  g.count = 2;
  g.feeds[0] = 100;
  g.feeds[1] = 200;
  g.feeds[2] = 300;
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_EQ(T().opt_first_feed, 100.0f);
  // The closing feed at index count, one past the two counted pairs, takes part and gives the 300.
  EXPECT_EQ(T().opt_max_feed, 300.0f);
  EXPECT_TRUE(T().current_feed_optimization == feed_optimization_records[1]);
}

// ---------------------------------------------------------------------------
// Clearance and search radii.

TEST_F(ToolProfileTest, ToolClearanceModes) {
  Put(1, Flat(10), Length(LENGTH_2A, {50, 30, 10, 0, 0, 20}));
  struct ClearanceCase {
    const char* name;
    int32_t mode;
    int32_t fast;
    int32_t optimise;
    double tool_clearance;
    double holder_clearance;
  };
  // Clearance is the search radius less the real radius, about 1.02 for the tool and 1.01 for the
  // holder at pitch 1.
  const double yes_tool = std::sqrt(36.25) - 5.0;
  const double yes_holder = std::sqrt(11.0 * 11.0 + 0.25) - 10.0;
  // An optimisation run uses the computed clearance although the setting says NO, and a fast run
  // sets it to 0 whatever the other two say. The fixed number applies to tool and holder alike.
  const ClearanceCase cases[] = {
      {"NO", 0, 0, 0, 0, 0},
      {"YES", 1, 0, 0, yes_tool, yes_holder},
      {"a number", 2, 0, 0, 0.3, 0.3},
      {"optimisation run", 0, 0, 1, yes_tool, yes_holder},
      {"fast run", 1, 1, 1, 0, 0},
  };
  for (const ClearanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings.tool_clearance_mode = c.mode;
    settings.clearance_values[0] = 0.3;
    fast_run = c.fast;
    optimize_output_active = c.optimise;
    // A value that no case expects, so a selection that forgets to write the holder clearance is
    // noticed.
    current_tool_profile.holder_clearance = -1;
    ASSERT_EQ(SelectTool(1, 0, 0), 1);
    EXPECT_NEAR(T().tool_clearance, c.tool_clearance, 1e-12);
    EXPECT_NEAR(T().holder_clearance, c.holder_clearance, 1e-12);
    EXPECT_NEAR(T().tool_clearance_radius, c.tool_clearance + 5.0, 1e-12);
  }
  fast_run = 0;
  optimize_output_active = 0;
}

TEST_F(ToolProfileTest, SearchRadiiByLengthKindAndType) {
  grid_pitch = 0.5;
  grid_node_area = 0.25;
  const double p = 0.5;
  const double tsr = std::sqrt((p + 5) * (p + 5) + p * p / 4);
  Put(1, Flat(10), Length(LENGTH_1, {50}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  EXPECT_DOUBLE_EQ(T().tool_search_radius, tsr);
  EXPECT_DOUBLE_EQ(T().tool_search_radius_sq, tsr * tsr);
  EXPECT_DOUBLE_EQ(T().tool_search_margin, tsr - 5.0);
  // LENGTH_1 describes no neck or holder, so their search radii take the tool's value.
  EXPECT_DOUBLE_EQ(T().neck_search_radius, tsr);
  EXPECT_DOUBLE_EQ(T().holder_search_radius, tsr);

  Put(2, Flat(10), Length(LENGTH_3, {60, 30, 5, 10, 20, 16}));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  const double rn = T().neck_radius;
  // The rule is the same for each part, one pitch added and a quarter of the node area under the
  // root, applied to that part's own radius.
  EXPECT_DOUBLE_EQ(T().neck_search_radius, std::sqrt((rn + p) * (rn + p) + p * p / 4));
  EXPECT_DOUBLE_EQ(T().neck_search_margin, T().neck_search_radius - rn);
  EXPECT_DOUBLE_EQ(T().holder_search_radius, std::sqrt(8.5 * 8.5 + p * p / 4));

  // TYPE3 and TYPE4 search with the radii themselves
  settings.length_type = 3;
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  EXPECT_DOUBLE_EQ(T().tool_search_radius, 5.0);
  EXPECT_DOUBLE_EQ(T().tool_search_margin, 0.0);
  EXPECT_DOUBLE_EQ(T().neck_search_radius, rn);
  EXPECT_DOUBLE_EQ(T().holder_search_radius, 8.0);
}

// The runs select twice after a tool change: (n, 1, 0) then (n, 0, pitch).
// The holder search radius then equals the widened holder radius; a single
// selection and a lone ComputeClearanceRadii give the same values.
TEST_F(ToolProfileTest, PairAndSingleSelectionsAgree) {
  settings.arbor_clearance_mode = 1;
  grid_pitch = 0.5;
  grid_node_area = 0.25;
  Put(1, Flat(10), Length(LENGTH_2, {50, 30, 10, 0, 0, 20}));
  Put(2, Flat(6), Length(LENGTH_2, {40, 20, 5, 0, 0, 12}));
  // The first call of the pair passes pitch 0, so the holder keeps its real radius 10 until the
  // second call widens it.
  ASSERT_EQ(SelectTool(1, 1, 0), 1);
  EXPECT_DOUBLE_EQ(T().holder_radius, 10.0);
  ASSERT_EQ(SelectTool(1, 0, 0.5), 1);
  // Widening and search radius use the same formula, so both come to sqrt(10.5 * 10.5 + 0.0625),
  // about 10.503.
  const double widened = EffectiveDiameter(20) / 2.0;
  EXPECT_DOUBLE_EQ(T().holder_radius, widened);
  EXPECT_NEAR(T().holder_search_radius, widened, 1e-12);
  const CurrentTool after_pair = current_tool_profile;

  // a lone recomputation (as at the start of a run) keeps them
  ComputeClearanceRadii();
  EXPECT_TRUE(current_tool_profile == after_pair);

  // a single selection of another tool uses that tool's own holder
  ASSERT_EQ(SelectTool(2, 0, 0.5), 1);
  // Must come from the holder diameter 12 of tool 2; the value of tool 1, still in the profile
  // before this call, would give about 10.5.
  EXPECT_NEAR(T().holder_search_radius, std::sqrt(6.5 * 6.5 + 0.0625), 1e-12);
  EXPECT_NEAR(T().holder_radius, EffectiveDiameter(12) / 2.0, 1e-12);

  // and back: the same values as after the pair
  ASSERT_EQ(SelectTool(1, 0, 0.5), 1);
  EXPECT_TRUE(current_tool_profile == after_pair);
}

TEST_F(ToolProfileTest, FastRunClearsAndRestoresClearances) {
  settings.tool_clearance_mode = 1;
  Put(1, Ball(10), Length(LENGTH_1, {50}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  const CurrentTool normal = current_tool_profile;
  ASSERT_GT(T().tool_clearance, 0.0);
  fast_run = 1;
  // The flag changes without a new selection, so this function alone has to clear the clearances
  // and, further down, bring back exactly the former profile.
  ComputeClearanceRadii();
  EXPECT_EQ(T().tool_clearance, 0.0);
  EXPECT_EQ(T().tool_clearance_radius, 5.0);
  fast_run = 0;
  ComputeClearanceRadii();
  EXPECT_TRUE(current_tool_profile == normal);
}

// ---------------------------------------------------------------------------
// Profile heights.

double H(double r) {
  // The query point lies on the x axis, so the squared distance and the two offsets agree. The
  // start value -1 is not a possible height and shows up if nothing is written.
  double h = -1;
  EXPECT_EQ(ComputeToolProfileHeight(r * r, r, 0, &h), 1) << "r = " << r;
  return h;
}

TEST_F(ToolProfileTest, ProfileHeightsOfSimpleTools) {
  Put(1, Ball(10));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  for (double r : {0.0, 1.0, 3.0, 4.9, 5.0}) EXPECT_NEAR(H(r), 5 - std::sqrt(25 - r * r), 1e-12);

  Put(2, Bull(10, 2));
  ASSERT_EQ(SelectTool(2, 0, 0), 1);
  EXPECT_DOUBLE_EQ(H(0), 0.0);
  EXPECT_DOUBLE_EQ(H(3), 0.0);
  // Radius 4 is 1 outside the arc's centre at 3, so the height is 2 - sqrt(4 - 1), about 0.268.
  EXPECT_NEAR(H(4), 2 - std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(H(5), 2.0, 1e-12);

  Put(3, Flat(10));
  ASSERT_EQ(SelectTool(3, 0, 0), 1);
  for (double r : {0.0, 2.5, 5.0}) EXPECT_DOUBLE_EQ(H(r), 0.0);

  Put(4, Oval(10, 3, 5, 0));
  ASSERT_EQ(SelectTool(4, 0, 0), 1);
  // An ellipse of height 3 and half width 5 gives 3 * (1 - 0.6) = 1.2 at radius 4.
  EXPECT_NEAR(H(4), 3.0 * (1 - std::sqrt(1 - 16.0 / 25)), 1e-12);

  // beyond the tool: nothing without arbor checking
  double h;
  EXPECT_EQ(ComputeToolProfileHeight(36, 6, 0, &h), 0);
}

TEST_F(ToolProfileTest, ProfileHeightsOfHolderArborAndAttachment) {
  arbor_check_mode = 1;
  MachineDefinition& m = machine_definition;
  m.attachment_count = 1;
  // Position 1 names record 0, so 0 is a valid attachment number and not a sign for "none".
  m.attachment_ids[1] = 0;
  m.attachment_initial = 1;
  m.attachment_records[0].defined = 1;
  m.attachment_records[0].section_count = 1;
  m.attachment_records[0].widths[0] = 80;
  m.attachment_records[0].lengths[0] = 20;
  Put(1, Flat(10), Length(LENGTH_2, {50, 30, 10, 0, 0, 20}),
      Arbor(ARBOR_STEPS, {30, 50}, {10, 20}));
  ASSERT_EQ(SelectTool(1, 0, 0), 1);
  const double tsr = T().tool_search_radius;
  double h;
  // neck: the second value, then the holder cone from the search radius on
  ASSERT_EQ(ComputeToolProfileHeight(5.2 * 5.2, 5.2, 0, &h), 1);
  EXPECT_DOUBLE_EQ(h, 30.0);
  ASSERT_EQ(ComputeToolProfileHeight(8.0 * 8.0, 8.0, 0, &h), 1);
  // The cone is measured from the search radius with slope 2: 30 + (8 - 6.02) * 2 is about 33.96.
  EXPECT_NEAR(h, 30.0 + (8.0 - tsr) * 2.0, 1e-12);
  // stepped arbor: flat inside its first radius, then rising between radii
  const double r0 = T().section_radii[0];
  ASSERT_EQ(ComputeToolProfileHeight(10.05 * 10.05, 10.05, 0, &h), 1);
  EXPECT_DOUBLE_EQ(h, 50.0);
  ASSERT_EQ(ComputeToolProfileHeight(14.0 * 14.0, 14.0, 0, &h), 1);
  // The height is interpolated between the holder search radius, about 11.01, and the first arbor
  // radius 15, over the step's length 10. Radius 14 gives about 57.49.
  EXPECT_NEAR(h, 50.0 + (14.0 - r0) / (15.0 - r0) * 10.0, 1e-9);
  // the attachment beyond the arbor, square
  ASSERT_EQ(ComputeToolProfileHeight(30.0 * 30.0, 30.0, 0, &h), 1);
  EXPECT_DOUBLE_EQ(h, 80.0);
  // The point (35, 35) is about 49.5 from the axis, more than the half width 40, and still counts
  // as inside. This is why the function needs both offsets besides the squared distance.
  ASSERT_EQ(ComputeToolProfileHeight(2 * 35.0 * 35.0, 35.0, 35.0, &h), 1);
  EXPECT_DOUBLE_EQ(h, 80.0);
  EXPECT_EQ(ComputeToolProfileHeight(41.0 * 41.0, 41.0, 0, &h), 0);
}

// Random tool of one of the shapes whose profile must be continuous.
ToolShape RandomTool(std::mt19937& rng, int kind) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const float d = 2.0f + 18.0f * u(rng);
  const float rd = d / 2;
  // The length is at least the diameter, so the rounded bottom of a ball fits within it.
  const float l = d * (1.0f + 3.0f * u(rng));
  switch (kind) {
    case 0:
      return Ball(d, l);
    case 1:
      return Flat(d, l);
    case 2:
      return Bull(d, rd * (0.05f + 0.9f * u(rng)), l);
    case 3:
      return TaperBall(rd * (0.5f + 2.0f * u(rng)), 1.0f + 30.0f * u(rng), l);
    case 4: {  // general with bottom angle, inner flat and side taper
      // The ranges keep the zones in order: the arc begins no nearer than 0.55 of the radius,
      // while the inner flat ends below 0.2 of it.
      const float r = rd * (0.05f + 0.4f * u(rng));
      const float beta = 1.0f + 40.0f * u(rng);
      const float beta2 = rd * 0.4f * u(rng);
      // About three in ten of these tools have a straight side, so both forms of the side wall are
      // tried.
      const float tau = u(rng) < 0.3f ? 0.0f : 1.0f + 30.0f * u(rng);
      return Shape(TOOL_GENERAL, d, r, 0, r, beta, beta2, tau, 0, l);
    }
    case 5: {  // concave corner
      const float r = rd * (0.05f + 0.8f * u(rng));
      return Shape(TOOL_GENERAL, d, -r, 0, r, 0, 0, 0, 0, l);
    }
    case 6:  // oval, ellipse as wide as the tool
      return Oval(d, rd * (0.2f + 1.5f * u(rng)), rd, 0, l);
    case 7:  // oval wider than the tool, with a corner arc
      // The half width is at least 1.05 times the radius, so a corner arc is needed; an ellipse
      // exactly as wide as the tool would get none. Several random calls stand in one argument
      // list, whose order of evaluation C++ leaves open, so another compiler may build other tools
      // from the same seed.
      return Oval(d, rd * (0.2f + 1.5f * u(rng)), rd * (1.05f + 1.5f * u(rng)),
                  rd * (0.05f + 0.8f * u(rng)), l);
    case 8:  // oval wider than the tool, without corner arc
      return Oval(d, rd * (0.2f + 1.5f * u(rng)), rd * (1.05f + 1.5f * u(rng)), 0, l);
    default:  // 45 degree bottom and taper
      return Shape(TOOL_GENERAL, d, rd * 0.3f, 0, rd * 0.3f, 45, 0, 45, 0, l);
  }
}

TEST_F(ToolProfileTest, ProfileIsContinuousAtEveryZoneBoundary) {
  std::mt19937 rng(20261218);
  int checked = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int kind = trial % 10;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " kind " << kind);
    Put(1, RandomTool(rng, kind));
    ASSERT_EQ(SelectTool(1, 0, 0), 1);
    const CurrentTool& t = T();
    // A junction of 0 would be skipped as a boundary further down, and the oval would pass without
    // its corner having been tested.
    if (kind == 7) {
      ASSERT_GT(t.corner_centre_radius, 0.0) << "no oval junction found";
    }
    // Radii at which the height formula changes: from the bottom to the corner arc, and from the
    // arc to the side. The inner flat's edge is added where there is one.
    std::vector<double> bounds = {t.corner_centre_radius, t.side_start_radius};
    if (t.bottom_inner_radius > 0) bounds.push_back(t.bottom_inner_radius);
    // The allowed step grows with the tool's size, because errors from the float table values do
    // too.
    const double scale = t.tool_top_radius + t.corner_centre_height + 1.0;
    double h0;
    ASSERT_EQ(ComputeToolProfileHeight(0, 0, 0, &h0), 1);
    EXPECT_NEAR(h0, 0.0, 1e-9);  // the tip is the profile's origin
    for (double b : bounds) {
      // the outer end of the tool is no boundary between two zones
      if (!(b > 1e-6) || b >= t.tool_top_radius * (1 - 1e-12)) continue;
      // The distance from the boundary is relative, so both samples lie on their own side and the
      // profile's slope hardly adds to the difference.
      const double e = 1e-9 * b;
      double lo, hi;
      ASSERT_EQ(ComputeToolProfileHeight((b - e) * (b - e), b - e, 0, &lo), 1);
      ASSERT_EQ(ComputeToolProfileHeight((b + e) * (b + e), b + e, 0, &hi), 1);
      EXPECT_NEAR(lo, hi, 2e-5 * scale) << "boundary " << b;
      ++checked;
    }
  }
  // Boundaries at the axis or the tool's edge are skipped, so this count makes sure that enough
  // comparisons took place.
  EXPECT_GT(checked, 2000) << checked;
}

TEST_F(ToolProfileTest, NeckIsContinuousAtTheInnerConeTop) {
  settings.length_type = 3;  // search radii equal the radii themselves
  arbor_check_mode = 1;
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int trial = 0; trial < 200; ++trial) {
    const float d = 4 + 10 * u(rng);
    const float hd = d * (1.5f + u(rng));
    // The holder is 1.5 to 2.5 times as wide as the tool, and both cone angles stay well away from
    // 0 and 90 degrees.
    Put(1, Flat(d), Length(LENGTH_3, {80, 30, 2 + 5 * u(rng), 3 + 20 * u(rng), 5 + 40 * u(rng), hd}));
    ASSERT_EQ(SelectTool(1, 0, 0), 1);
    const double rn = T().neck_radius;
    // A wide inner cone can reach the holder radius before its top; there is then no outer cone to
    // meet, and the trial is passed over.
    if (!(rn < T().holder_radius)) continue;
    const double e = 1e-9 * rn;
    double lo, hi;
    ASSERT_EQ(ComputeToolProfileHeight((rn - e) * (rn - e), rn - e, 0, &lo), 1);
    ASSERT_EQ(ComputeToolProfileHeight((rn + e) * (rn + e), rn + e, 0, &hi), 1);
    // Just inside the neck radius the inner cone gives the height, just outside the outer one.
    // Both have to meet at the inner cone's top.
    EXPECT_NEAR(lo, hi, 1e-4) << "trial " << trial;
  }
}

}  // namespace
