// The motion executor driven end to end from program text: canned cycles,
// rapid models, reference returns, the tape-start rule and the queue limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "nc/controller_file.h"
#include "nc/motion_executor.h"
#include "nc/motion_printer.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"
#include "test_support.h"

namespace {

struct Motion {
  int type;
  double end[3];
  int line = 0;
};

class ExecutorTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    controller_definition = ControllerDefinition();
    machine_definition = MachineDefinition();
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    run_mode = RUN_CUT;
    move_pitch = 0.5;
    DeriveAxisMapping();
  }
  void TearDown() override {
    CloseNcProgramFile();
    ResetProgramLevels();
    run_mode = RUN_IDLE;
    TempDirTest::TearDown();
  }
  // Runs the program from `start` and returns every motion handed out.
  std::vector<Motion> RunProgram(const std::string& text, const double start[3] = nullptr, size_t limit = 200000) {
    WriteFileBytes(Path("prog.nc"), text);
    nc_program.nc_file_path = Path("prog.nc");
    EXPECT_EQ(OpenNcProgramFile(), 1);
    for (int k = 0; k < 3; ++k) nc_modal.control_point[k] = start ? start[k] : 0.0;
    ResetInterpreter();
    std::vector<Motion> out;
    while (nc_program.nc_end_state != 2 && out.size() < limit) {
      ExecuteNextMotion();
      if (nc_program.nc_end_state == 2 && !current_motion.axis_moved) break;
      if (current_motion.no_motion_this_call || !current_motion.axis_moved) continue;
      MapMotionToWork();
      Motion m{current_motion.motion_mode, {}, current_motion.motion_line_no};
      for (int k = 0; k < 3; ++k) m.end[k] = current_motion.current_position[k];
      out.push_back(m);
    }
    CloseNcProgramFile();
    return out;
  }
};

void ExpectMotions(const std::vector<Motion>& got, const std::vector<Motion>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].type, want[i].type) << what << " motion " << i;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i].end[k], want[i].end[k], 1e-9) << what << " motion " << i << " axis " << k;
  }
}

constexpr int R = MOTION_RAPID;
constexpr int F = MOTION_LINE;

TEST_F(ExecutorTest, DrillingUnderG98AndG99) {
  const double start[3] = {0, 0, 50};
  auto g98 = RunProgram("G90 G98 G81 X10. Y10. Z-5. R2. F100.\nG80\n", start);
  ExpectMotions(g98, {{R, {10, 10, 50}}, {R, {10, 10, 2}}, {F, {10, 10, -5}}, {R, {10, 10, 50}}}, "G98");
  auto g99 = RunProgram("G90 G99 G81 X10. Y10. Z-5. R2. F100.\nG80\n", start);
  ExpectMotions(g99, {{R, {10, 10, 50}}, {R, {10, 10, 2}}, {F, {10, 10, -5}}, {R, {10, 10, 2}}}, "G99");
}

TEST_F(ExecutorTest, IncrementalRepeatsMakeHolesOneDisplacementApart) {
  const double start[3] = {0, 0, 50};
  auto m = RunProgram("G91 G98 G81 X10. Z-5. R-48. K3 F100.\nG80\n", start);
  std::vector<Motion> want;
  for (double x : {10.0, 20.0, 30.0}) {
    want.push_back({R, {x, 0, 50}});
    want.push_back({R, {x, 0, 2}});
    want.push_back({F, {x, 0, -3}});
    want.push_back({R, {x, 0, 50}});
  }
  ExpectMotions(m, want, "G91 K3");
}

TEST_F(ExecutorTest, LargeRepeatCountNeverOverrunsTheQueue) {
  const double start[3] = {0, 0, 10};
  auto m = RunProgram("G91 G98 G81 X1. Z-1. R-9. K5000 F100.\nG80\n", start);
  ASSERT_EQ(m.size(), 5000u * 4u);
  EXPECT_NEAR(m.back().end[0], 5000.0, 1e-6);
  EXPECT_NEAR(m.back().end[2], 10.0, 1e-9);
}

TEST_F(ExecutorTest, DeepHolePecks) {
  controller_definition.g83_clearance = 0.5f;
  const double start[3] = {0, 0, 10};
  auto m = RunProgram("G90 G99 G83 X0 Y0 Z-5. R2. Q2. F100.\nG80\n", start);
  ExpectMotions(m,
                {{R, {0, 0, 2}},
                 {F, {0, 0, 0}},
                 {R, {0, 0, 2}},
                 {R, {0, 0, 0.5}},
                 {F, {0, 0, -2}},
                 {R, {0, 0, 2}},
                 {R, {0, 0, -1.5}},
                 {F, {0, 0, -4}},
                 {R, {0, 0, 2}},
                 {R, {0, 0, -3.5}},
                 {F, {0, 0, -5}},
                 {R, {0, 0, 2}}},
                "G83");
}

TEST_F(ExecutorTest, HighSpeedPeckWithZeroQStopsAtTheQueueLimit) {
  controller_definition.g73_retract = 0.2f;
  const double start[3] = {0, 0, 10};
  auto m = RunProgram("G90 G98 G73 X0 Y0 Z-5. R2. Q0 F100.\nG80\n", start);
  ASSERT_GT(m.size(), 900u);
  ASSERT_LE(m.size(), 1000u);
  // The last feed reaches the bottom, then the tool returns.
  EXPECT_EQ(m[m.size() - 2].type, F);
  EXPECT_NEAR(m[m.size() - 2].end[2], -5.0, 1e-12);
  EXPECT_NEAR(m.back().end[2], 10.0, 1e-12);
}

TEST_F(ExecutorTest, FeedOutCycles) {
  const double start[3] = {0, 0, 10};
  for (const char* code : {"G74", "G84", "G85"}) {
    std::string prog = std::string("G90 G98 ") + code + " X0 Y0 Z-5. R2. F100.\nG80\n";
    auto m = RunProgram(prog, start);
    ExpectMotions(m, {{R, {0, 0, 2}}, {F, {0, 0, -5}}, {F, {0, 0, 2}}, {R, {0, 0, 10}}}, code);
  }
  // Under G99 the feed out to R is the last step.
  auto m = RunProgram("G90 G99 G85 X0 Y0 Z-5. R2. F100.\nG80\n", start);
  ExpectMotions(m, {{R, {0, 0, 2}}, {F, {0, 0, -5}}, {F, {0, 0, 2}}}, "G85 G99");
}

TEST_F(ExecutorTest, HeidenhainCycleLevels) {
  controller_definition.controller_dialect = DIALECT_HEIDENHAIN;
  controller_definition.dialect_heidenhain = 1;
  controller_definition.decimal_point_mode = DECIMAL_POINT_NORMAL;
  const double start[3] = {0, 0, 10};
  // G81 stored with set-up clearance 2 and depth -5, called by M99.
  auto m = RunProgram("G81 P01 2 P02 -5 P03 0 P04 100\nX0 Y0 M99\n", start);
  // r = initial level 10, bottom = 10 - 2 + (-5) = 3.
  ExpectMotions(m, {{F, {0, 0, 3}}, {R, {0, 0, 10}}}, "HEIDENHAIN G81");
}

TEST_F(ExecutorTest, Async1RapidAdvancesAxesTogether) {
  controller_definition.rapid_mode = 1;
  auto m = RunProgram("G00 X10. Y5.\n");
  ExpectMotions(m, {{R, {5, 5, 0}}, {R, {10, 5, 0}}}, "ASYNC1");
  auto straight = RunProgram("G00 X10. Y10.\n");
  ExpectMotions(straight, {{R, {10, 10, 0}}}, "equal distances");
}

TEST_F(ExecutorTest, Async2RapidIsMonotonicAndEndsExactly) {
  controller_definition.rapid_mode = 2;
  machine_definition.machine_params[MP_RAPID_X] = 20000.f;
  machine_definition.machine_params[MP_RAPID_X + 1] = 10000.f;
  machine_definition.machine_params[MP_RAPID_ACCEL_X] = 0.2f;
  machine_definition.machine_params[MP_RAPID_ACCEL_X + 1] = 0.1f;
  auto m = RunProgram("G00 X100. Y30.\n");
  ASSERT_GT(m.size(), 2u);
  for (size_t i = 1; i < m.size(); ++i) {
    EXPECT_GE(m[i].end[0], m[i - 1].end[0] - 1e-12) << i;
    EXPECT_GE(m[i].end[1], m[i - 1].end[1] - 1e-12) << i;
  }
  EXPECT_EQ(m.back().end[0], 100.0);
  EXPECT_EQ(m.back().end[1], 30.0);
  // Equal distances and equal dynamics: a straight move.
  machine_definition.machine_params[MP_RAPID_X + 1] = 20000.f;
  machine_definition.machine_params[MP_RAPID_ACCEL_X + 1] = 0.2f;
  auto straight = RunProgram("G00 X50. Y50.\n");
  ExpectMotions(straight, {{R, {50, 50, 0}}}, "equal dynamics");
  // No rapid speed: no division by zero, the rapid is a straight line.
  machine_definition.machine_params[MP_RAPID_X] = 0.f;
  auto zero = RunProgram("G00 X10. Y3.\n");
  ExpectMotions(zero, {{R, {10, 3, 0}}}, "zero speed");
}

TEST_F(ExecutorTest, ReferenceReturnWithAndWithoutRefPoint) {
  controller_definition.reference_point_given[0] = 1;
  controller_definition.reference_points[0][0] = 300.0f;
  controller_definition.reference_points[0][1] = 200.0f;
  controller_definition.reference_points[0][2] = 100.0f;
  auto with = RunProgram("G01 X5. Y5. F100.\nG28 X10. Y10.\n");
  ExpectMotions(with, {{F, {5, 5, 0}}, {R, {10, 10, 0}}, {R, {300, 200, 0}}}, "REF-PT1");
  controller_definition.reference_point_given[0] = 0;
  const double start[3] = {1, 2, 3};
  auto without = RunProgram("G01 X5. Y5. F100.\nG28 X10. Y10.\n", start);
  ExpectMotions(without, {{F, {5, 5, 3}}, {R, {10, 10, 3}}, {R, {1, 2, 3}}}, "program start point");
  // G30 P9 names no reference point: it is "not defined".
  auto g30 = RunProgram("G30 P9 X10.\n", start);
  ExpectMotions(g30, {{R, {10, 2, 3}}, {R, {1, 2, 3}}}, "G30 P9");
}

TEST_F(ExecutorTest, TapeStartRule) {
  controller_definition.eor_char = '%';
  auto m = RunProgram("G01 X99. F100.\n%\nG01 X1. F100.\nX2.\n%\nX3.\n");
  ExpectMotions(m, {{F, {1, 0, 0}}, {F, {2, 0, 0}}}, "main program");
  EXPECT_EQ(nc_program.nc_end_state, 2);
  // Without the tape-start line nothing is executed.
  auto none = RunProgram("G01 X1. F100.\nX2.\n");
  EXPECT_TRUE(none.empty());
}

TEST_F(ExecutorTest, ModalMotionSurvivesACycle) {
  const double start[3] = {0, 0, 10};
  auto m = RunProgram("G01 X1. F100.\nG98 G81 X5. Z-1. R1.\nG80\nX7.\n", start);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back().type, F) << "G01 stays modal through the cycle";
  EXPECT_NEAR(m.back().end[0], 7.0, 1e-12);
}

// The sample programs interpret without NC errors, and the motions of the
// drilling sample are fixed by a golden file.
class SampleProgramTest : public ExecutorTest {
 protected:
  std::string Print(const std::string& program, const std::string& ctl) {
    definition_files.controller_file_path = ctl;
    ReadControllerDefinition();
    nc_program.nc_file_path = program;
    char* buf = nullptr;
    size_t size = 0;
    std::FILE* mem = open_memstream(&buf, &size);
    long n = PrintProgramMotions(mem);
    std::fclose(mem);
    std::string text(buf, size);
    std::free(buf);
    EXPECT_GT(n, 0) << program;
    return text;
  }
};

TEST_F(SampleProgramTest, SamplesInterpretWithoutErrors) {
  for (const char* name : {"facing.nc", "pocket.nc", "drilling.nc", "subprogram.nc"}) {
    std::string text = Print(SamplePath(name), SamplePath("FANUC_1000.CTL"));
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << name << "\n" << text;
  }
}

TEST_F(SampleProgramTest, DrillingMotionsMatchGolden) {
  std::string text = Print(SamplePath("drilling.nc"), TestDataPath("nc/golden.CTL"));
  EXPECT_EQ(text, ReadFileBytes(TestDataPath("nc/drilling_motions.golden")));
}

}  // namespace
