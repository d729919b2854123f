// The program check: the time model against hand-computed times, corners,
// arcs, dwells, zero acceleration, tool changes under WAIT2, the tool-use
// limit, arc extents, the tool shift, and the golden results of the samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/program_check.h"
#include "nc/tool_file.h"
#include "nc/work_transforms.h"
#include "test_support.h"

namespace {

// Each case feeds a short NC program, or direct arguments, to the checker and compares the result
// with numbers worked out by hand. SetUp puts the global settings, controller, machine and tool
// tables into a known state, and Check writes the program text to a file, runs CheckProgram and
// leaves the outcome in the global check_results for the test to read. All of this state is
// global, so a test must change machine or controller values before it calls Check. The golden
// cases further down use a separate fixture that loads the sample definition files instead.
class ProgramCheckTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    settings = Settings();
    settings.show_progress = 0;
    controller_definition = ControllerDefinition();
    controller_definition.decimal_point_mode = 0;
    machine_definition = MachineDefinition();
    // X, Y and Z cutting acceleration are consecutive entries, in g. The value is a float, so
    // expected times must start from 0.3f too.
    for (int k = 0; k < 3; ++k) machine_definition.machine_params[MP_CUT_ACCEL_X + k] = 0.3f;
    program_check_hooks = ProgramCheckHooks();
    FreeToolArrays();
    // The order matters: the old arrays are freed, the capacity is set, and the new arrays must
    // exist before DefineTool writes into tool_shapes.
    tool_table_capacity = 210;
    ASSERT_EQ(AllocToolArrays(), 1);
    for (int n : {1, 2, 5, 7}) DefineTool(n);
    current_tool_no = 1;
    initial_tool_no = 1;
    SelectTool(1, 0, 1.0);
    DeriveAxisMapping();
  }
  void TearDown() override {
    FreeToolArrays();
    TempDirTest::TearDown();
  }
  static void DefineTool(int n) {
    ToolShape& s = tool_shapes[static_cast<size_t>(n)];
    s.defined = 1;
    s.type = TOOL_FLAT;
    s.diameter = 10.0f;
    s.effective_length = 40.0f;
  }
  // Runs the check over `text` (one block a line).
  void Check(const std::string& text) {
    // A failed ASSERT in here ends only this helper; the calling test carries on.
    WriteFileBytes(Path("p.nc"), text);
    nc_program.nc_file_path = Path("p.nc");
    // A pass leaves the control point at the program's end; every case here
    // starts at the origin.
    for (double& c : control_point) c = 0;
    nc_modal.code_usage_on = 1;
    ASSERT_EQ(CheckProgram(NO_WINDOW), 1);
    nc_modal.code_usage_on = 0;
    ASSERT_EQ(nc_program.nc_error_code, 0);
  }
  // Time of a single run that starts and ends at a stop. The feed is in mm/min, so the default
  // 6000 becomes a peak of 100 mm/s. Widening 0.3f instead of writing 0.3 matches the stored
  // machine value closely enough for tolerances of 1e-9.
  static double Feed(double length, double accel_g = static_cast<double>(0.3f), double f = 6000) {
    return MoveTimeTrapezoid(length, 0, f / 60.0, 0, accel_g);
  }
};

// Start and end speeds of 0 count as 10 mm/s, hence 90 and not 100 in the ramp times. In the 1 mm
// move the peak is sqrt(10^2 + 2940 * 1) = 55.136 mm/s, and the two ramps take 2 * 45.136 / 2940 =
// 0.030705 s.
TEST_F(ProgramCheckTest, TrapezoidTimesComputedByHand) {
  // g = 2940 mm/s^2; t_a = t_d = 90/2940 s; d_a = d_d = 1.6837 mm; cruise 96.633 mm at 100 mm/s.
  EXPECT_NEAR(MoveTimeTrapezoid(100, 0, 100, 0, 0.3), 1.02755, 5e-6);
  // The phases meet: v = sqrt(3040).
  EXPECT_NEAR(MoveTimeTrapezoid(1, 0, 100, 0, 0.3), 0.030705, 5e-7);
  EXPECT_NEAR(MoveTimeTrapezoid(100, 0, 600, 0, 0.5), 0.28507, 5e-6);
}

TEST_F(ProgramCheckTest, ZeroOrNonFiniteInputNeverGivesInfOrNan) {
  const double inf = INFINITY, nan = NAN;
  EXPECT_DOUBLE_EQ(MoveTimeTrapezoid(100, 0, 100, 0, 0), 1.0);   // at the peak speed
  EXPECT_DOUBLE_EQ(MoveTimeTrapezoid(100, 0, 100, 0, -1), 1.0);
  EXPECT_DOUBLE_EQ(MoveTimeTrapezoid(100, 0, 100, 0, nan), 1.0);
  // A peak or start speed that is not finite is replaced by 10 mm/s, while a length that is not
  // finite gives 0 s.
  EXPECT_DOUBLE_EQ(MoveTimeTrapezoid(100, 0, nan, 0, 0.3), MoveTimeTrapezoid(100, 0, 10, 0, 0.3));
  EXPECT_DOUBLE_EQ(MoveTimeTrapezoid(100, inf, 100, 0, 0.3), MoveTimeTrapezoid(100, 10, 100, 0, 0.3));
  EXPECT_EQ(MoveTimeTrapezoid(inf, 0, 100, 0, 0.3), 0.0);
  EXPECT_EQ(MoveTimeTrapezoid(nan, 0, 100, 0, 0.3), 0.0);
  // A machine file that says 0: the program still gets a finite time.
  machine_definition.machine_params[MP_CUT_ACCEL_X] = 0.0f;
  machine_definition.machine_params[MP_RAPID_ACCEL_X] = 0.0f;
  Check("G01 X100. F6000.\nG00 X0.\n");
  EXPECT_DOUBLE_EQ(check_results.time_feed_moves, 1.0);
  EXPECT_TRUE(std::isfinite(check_results.time_rapid_moves));
  // Without acceleration the 100 mm back to X0 run at full rapid speed: 10000 mm/min is 166.67
  // mm/s, so 0.6 s.
  EXPECT_NEAR(check_results.time_rapid_moves, 100.0 / (10000.0 / 60.0), 1e-9);
}

struct FeedCase {
  const char* name;
  const char* program;
  double seconds;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }

class FeedTimeTest : public ProgramCheckTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(FeedTimeTest, MatchesHandComputation) {
  Check(GetParam().program);
  EXPECT_NEAR(check_results.time_feed_moves, GetParam().seconds, 2e-5) << GetParam().name;
  EXPECT_NEAR(check_results.time_cutting, GetParam().seconds, 2e-5);
  EXPECT_EQ(move_accumulator.acc_length, 0.0);  // flushed at the end of the pass
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FeedTimeTest,
    ::testing::Values(FeedCase{"alone", "G01 X100. F6000.\n", 1.02755},
                      FeedCase{"short", "G01 X1. F6000.\n", 0.030705},
                      FeedCase{"collinear", "G01 X50. F6000.\nX100.\n", 1.02755},
                      FeedCase{"feed change", "G01 X50. F6000.\nX100. F3000.\n", 0.51803 + 1.00544},
                      // A single line is timed along its dominant axis, its
                      // speeds scaled by axis travel / path length (g 2940):
                      // Y 80 of 100 mm, peak 80 mm/s; t_a = t_d = 70/2940,
                      // d_a = d_d = 45 x 70/2940 = 1.0714 mm;
                      // t = 140/2940 + (80 - 2.1429)/80 (whole length: 1.02755).
                      FeedCase{"oblique", "G01 X60. Y80. F6000.\n", 1.020833},
                      // L = sqrt(2100) = 45.826, Y 40 mm, peak 50 x 40/45.826
                      // = 43.644; t_a = 33.644/2940 = 0.011443, d_a = 53.644 x
                      // 0.011443/2 = 0.30693; t = 0.022887 + (40 - 0.61386)/43.644.
                      FeedCase{"three axes", "G01 X20. Y-40. Z10. F3000.\n", 0.925337},
                      // L = sqrt(2600) = 50.990, Z 50 mm, peak 20 x 50/50.990 =
                      // 19.612; t_a = 9.612/2940, d_a = 29.612 x t_a/2 = 0.048406;
                      // t = 0.0065388 + (50 - 0.096812)/19.612.
                      FeedCase{"Z dominant", "G01 X10. Z-50. F1200.\n", 2.551112}),
    [](const ::testing::TestParamInfo<FeedCase>& i) {
      std::string n = i.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// The dominant axis brings its own cutting acceleration: X 0.3 G, Y 0.1 G,
// Z 0.5 G. Hand-computed as above with that axis' g.
TEST_F(ProgramCheckTest, SingleFeedLineUsesItsDominantAxisAcceleration) {
  const float accel[3] = {0.3f, 0.1f, 0.5f};
  for (int k = 0; k < 3; ++k) machine_definition.machine_params[MP_CUT_ACCEL_X + k] = accel[k];
  struct Case {
    const char* program;
    double seconds;
  } cases[] = {
      // Y 40 of 50 mm, peak 80 mm/s, g 980: t_a = t_d = 70/980, d_a = d_d =
      // 45 x 70/980 = 3.2143; t = 140/980 + (40 - 6.4286)/80 = 0.5625
      // (with the X acceleration 0.520833).
      {"G01 X30. Y-40. F6000.\n", 0.5625},
      // A tie goes to X: 30 of 42.426 mm, peak 70.711 mm/s, g 2940:
      // t_a = 60.711/2940 = 0.020650, d_a = 80.711 x t_a/2 = 0.83333;
      // t = 0.041300 + (30 - 1.66667)/70.711 = 0.441994 (Y's 0.1 G: 0.47745).
      {"G01 X30. Y30. F6000.\n", 0.441994},
      // Z 50 of 50.990 mm, peak 19.612 mm/s, g 4900: t_a = 9.612/4900 =
      // 0.0019616, d_a = 29.612 x t_a/2 = 0.029044; t = 0.0039233 +
      // (50 - 0.058088)/19.612 = 2.550471 (with X's 0.3 G 2.551112).
      {"G01 X10. Z-50. F1200.\n", 2.550471},
  };
  for (const Case& c : cases) {
    Check(c.program);
    EXPECT_NEAR(check_results.time_feed_moves, c.seconds, 2e-5) << c.program;
  }
}

// The time comes from the 100 mm along X at 600 mm/s and 0.5 g, while the length is that of the
// diagonal, 141.42 mm.
TEST_F(ProgramCheckTest, RapidTimedAlongX) {
  for (int k = 0; k < 3; ++k) {
    machine_definition.machine_params[MP_RAPID_X + k] = 36000.0f;
    machine_definition.machine_params[MP_RAPID_ACCEL_X + k] = 0.5f;
  }
  machine_definition.machine_params[MP_RAPID_ACCEL_X + 1] = 0.1f;  // Y is not used
  Check("G00 X100. Y100.\n");
  EXPECT_NEAR(check_results.time_rapid_moves, 0.28507, 5e-6);
  EXPECT_NEAR(check_results.length_rapid_moves, 100.0 * std::sqrt(2.0), 1e-9);
  EXPECT_DOUBLE_EQ(check_results.time_noncutting, check_results.time_rapid_moves);
}

TEST_F(ProgramCheckTest, SharpCornerStopsSmoothCornerDoesNot) {
  // Turns below this many degrees do not break a run. The 90 degree corner gives two 10 mm runs;
  // the 1 degree bend below gives one.
  controller_definition.smooth_angle = 2.0f;
  Check("G01 X10. F6000.\nY10.\n");
  EXPECT_NEAR(check_results.time_feed_moves, 2 * Feed(10), 1e-9);
  const double dy = 10.0 * std::tan(1.0 / 57.29577951308232);
  Check("G01 X10. F6000.\nX20. Y" + std::to_string(dy) + "\n");
  // std::to_string keeps six decimals, so the expected length uses the rounded Y that the program
  // really contains.
  const double second = std::hypot(10.0, std::stod(std::to_string(dy)));
  EXPECT_NEAR(check_results.time_feed_moves, Feed(10 + second), 1e-6);
  EXPECT_NEAR(check_results.length_feed_moves, 10 + second, 1e-9);
}

TEST_F(ProgramCheckTest, ArcIsItsOwnRun) {
  Check("G17 G01 X10. F6000.\nG03 X20. R5.\nG01 X30.\n");
  // R5 over a 10 mm chord is a half circle, 15.708 mm long.
  const double arc = 5.0 * M_PI;
  EXPECT_NEAR(check_results.time_feed_moves, 2 * Feed(10) + Feed(arc), 1e-6);
  EXPECT_NEAR(check_results.length_cutting, 20 + arc, 1e-6);
  // Counter-clockwise from X10 to X20 about X15 the half circle passes Y = -5.
  EXPECT_NEAR(check_results.check_min_all[1], -5.0, 1e-9);
  EXPECT_NEAR(check_results.check_max_all[1], 0.0, 1e-9);
}

TEST_F(ProgramCheckTest, ArcExtentsAcrossQuadrants) {
  // The first arc runs from 0 to 180 degrees about the origin and the second on to 270. Y = 10 is
  // reached only in mid-arc, so a box built from end points alone would miss it.
  Check("G17 G00 X10. Y0.\nG03 X-10. Y0. I-10. J0. F100.\nG03 X0. Y-10. I10. J0.\n");
  const CheckResults& r = check_results;
  EXPECT_NEAR(r.check_max_cut[0], 10.0, 1e-9);
  EXPECT_NEAR(r.check_max_cut[1], 10.0, 1e-9);
  EXPECT_NEAR(r.check_min_cut[0], -10.0, 1e-9);
  EXPECT_NEAR(r.check_min_cut[1], -10.0, 1e-9);
}

TEST_F(ProgramCheckTest, DwellByMotionMode) {
  Check("G00 X10.\nG04 P2000\n");
  EXPECT_NEAR(check_results.time_noncutting - check_results.time_rapid_moves, 0.0, 1e-12);
  // P2000 is 2 s. After G00 a dwell counts as rapid time, so the same program without it must be 2
  // s shorter; after G01 it counts as feed, cutting and tool-use time.
  const double rapid = check_results.time_rapid_moves;
  Check("G00 X10.\n");
  EXPECT_NEAR(rapid - check_results.time_rapid_moves, 2.0, 1e-9);
  Check("G01 X10. F6000.\nG04 P2000\n");
  EXPECT_NEAR(check_results.time_feed_moves, Feed(10) + 2.0, 1e-9);
  EXPECT_NEAR(check_results.time_cutting, Feed(10) + 2.0, 1e-9);
  EXPECT_NEAR(check_results.tool_use_time[1], Feed(10) + 2.0, 1e-9);
}

TEST_F(ProgramCheckTest, Wait2PreparesThenChanges) {
  machine_definition.atc_type = ATC_WAIT2;
  machine_definition.machine_params[MP_TOOL_CHANGE_TIME] = 3.0f;
  // T alone only prepares a tool. X1 is still cut with tool 1, "M06 T7" brings in the waiting 5
  // and prepares 7, and the last M06 brings in 7. There is no G00, so the rapid time is just 2 * 3
  // s.
  Check("T5\nG01 X1. F600.\nM06 T7\nG01 X2.\nM06\nG01 X3.\n");
  const CheckResults& r = check_results;
  ASSERT_EQ(r.tool_use_count, 3);
  EXPECT_EQ(r.tool_use_sequence[0], 1);
  EXPECT_EQ(r.tool_use_sequence[1], 5);
  EXPECT_EQ(r.tool_use_sequence[2], 7);
  EXPECT_NEAR(r.time_rapid_moves, 6.0, 1e-9);  // two changes
  EXPECT_EQ(tool_used_flags[5], 1);
  EXPECT_EQ(tool_used_flags[7], 1);
  // The pass gives back the tool and the tool at the changer.
  EXPECT_EQ(current_tool_no, 1);
  EXPECT_EQ(initial_tool_no, 1);
}

TEST_F(ProgramCheckTest, ToolUsesStopAt200) {
  std::string p;
  // Tools 1 and 2 alternate for 260 rounds, more than the list holds. Recording stops at the
  // limit, so the last entry, at odd index 199, is tool 2.
  for (int i = 0; i < 260; ++i) p += "T" + std::to_string(i % 2 ? 2 : 1) + " M06\nG01 X" + std::to_string(i % 2) + ". F600.\n";
  Check(p);
  EXPECT_EQ(check_results.tool_use_count, MAX_TOOL_USES);
  EXPECT_EQ(check_results.tool_use_sequence[MAX_TOOL_USES - 1], 2);
}

TEST_F(ProgramCheckTest, ToolShiftOnTheLengthAxis) {
  tool_shift_table[1] = 50.0f;
  // SetUp selected the tool before the shift was entered, so it is selected again. The shift is
  // subtracted on Z: 10 - 50 = -40.
  SelectTool(1, 0, 1.0);
  Check("G00 X5. Z10.\n");
  EXPECT_NEAR(check_results.check_max_all[2], -40.0, 1e-6);
  EXPECT_NEAR(check_results.check_max_all[0], 5.0, 1e-9);
}

TEST_F(ProgramCheckTest, NoCountedMoveLeavesTheBoxesOpen) {
  Check("");
  EXPECT_EQ(CheckCountedAnyMove(), 0);
  // Maxima start at the negative extreme so that any counted move raises them; an untouched box is
  // recognised by this.
  EXPECT_EQ(check_results.check_max_cut[2], -CHECK_EXTREME);
  Check("G00 X1.\n");
  EXPECT_EQ(CheckCountedAnyMove(), 1);
}

TEST(CodeList, FormsAndBounds) {
  uint8_t f[20] = {};
  EXPECT_EQ(FormatCodeList(1, 19, f, sizeof f), "None");
  f[3] = f[12] = 1;
  // Code 0 is flagged but lies below the first code asked for, so it appears only once the range
  // starts at 0.
  f[0] = 1;
  EXPECT_EQ(FormatCodeList(1, 19, f, sizeof f), "03,12");
  EXPECT_EQ(FormatCodeList(0, 100, f, sizeof f), "00,03,12");  // never reads beyond the flags
}

// check_program's output for every sample program (sample controller,
// machine and tool files; the memory program with RUN TYPE MEMORY).
class CheckGoldenTest : public TempDirTest, public ::testing::WithParamInterface<const char*> {};

// The definition paths must be set before the three Read calls, which fill the globals that
// CheckProgram uses.
TEST_P(CheckGoldenTest, SampleResults) {
  const std::string name = GetParam();
  settings = Settings();
  settings.show_progress = 0;
  controller_definition = ControllerDefinition();
  machine_definition = MachineDefinition();
  definition_files.controller_file_path =
      name == "memory_subprograms" ? TestDataPath("check/memory.CTL") : SamplePath("FANUC_1000.CTL");
  definition_files.machine_file_path = SamplePath("VMC_3AXIS.MTL");
  definition_files.tool_file_path = SamplePath("SAMPLE.TTL");
  ReadControllerDefinition();
  ReadMachineDefinition();
  ReadToolTable();
  nc_program.nc_file_path = SamplePath(name + ".nc");
  for (double& c : control_point) c = 0;
  nc_modal.code_usage_on = 1;
  ASSERT_EQ(CheckProgram(NO_WINDOW), 1);
  nc_modal.code_usage_on = 0;
  // An error code becomes part of the compared text instead of failing the test outright, so a
  // golden file can also record a program that ends in an error.
  std::string out = nc_program.nc_error_code ? "ERROR " + std::to_string(nc_program.nc_error_code) + "\n" : "";
  out += FormatCheckResults();
  ExpectMatchesGolden(out, TestDataPath("check/" + name + ".txt"), old_cwd_);
  // The controller definition is global; resetting it keeps the loaded values out of later tests.
  controller_definition = ControllerDefinition();
  FreeToolArrays();
}

// Each name selects both the sample program and its golden text, so a new entry needs both files.
INSTANTIATE_TEST_SUITE_P(Samples, CheckGoldenTest,
                         ::testing::Values("pocket", "drilling", "facing", "subprogram", "memory_subprograms"));

}  // namespace
