// NURBS blocks: the reader's rules, the basis and the curve against closed
// forms, span lengths and steps, the path display's points, and the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "cutting/alarm_text.h"
#include "cutting/move_steps.h"
#include "display/nurbs_path.h"
#include "nc/block_reader.h"
#include "nc/interpreter_loop.h"
#include "nc/motion_executor.h"
#include "nc/nc_parser.h"
#include "nc/nc_source.h"
#include "nc/nurbs.h"
#include "nc/work_transforms.h"
#include "test_support.h"

namespace {

// Checks curve blocks from program text to step points. One group of tests writes small programs
// and runs them through the interpreter, then looks at the motions handed out and the arrays the
// reader filled. Another loads a curve straight into those arrays and compares points and lengths
// with closed forms. Both work on the one global curve, so a new read or load replaces the last,
// and a test that needs the earlier curve copies it first. Refused, unfinished and stopped blocks
// are covered too, with the rule that a failed block leaves the earlier curve in place.
constexpr double kPi = 3.14159265358979323846;

// A copy of what the tests need from current_motion, which the next motion overwrites.
struct Motion {
  int type;
  double end[3];
  double start[3] = {0, 0, 0};
  double feed = 0;
};

// Run drives a whole program and collects its motions; the evaluation tests skip it and use only
// the clean state from SetUp. The reader reaches the parser through a hook, so SetUp has to
// install it and TearDown takes it out again.
class NurbsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    controller_definition = ControllerDefinition();
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    run_mode = RUN_CUT;
    // Step length along a curve in mm. Tests that need finer or known step counts set their own.
    move_pitch = 1.0;
    DeriveAxisMapping();
    ResetWorkOffset();
    InstallNurbsHooks();
  }
  void TearDown() override {
    CloseNcProgramFile();
    UnloadNcProgram();
    ResetProgramLevels();
    // Frees the global curve, so no test starts with the arrays of another.
    FreeNurbsBuffers();
    nc_parser_hooks.read_nurbs_block = nullptr;
    for_each_nurbs_point = nullptr;
    run_mode = RUN_IDLE;
    TempDirTest::TearDown();
  }
  // The motions of a program through the shared interpreter loop; stops at
  // the first NC error, which is kept in error_.
  std::vector<Motion> Run(const std::string& text) {
    WriteFileBytes(Path("n.nc"), text);
    nc_program.nc_file_path = Path("n.nc");
    BeginInterpreterRun();
    EXPECT_EQ(OpenNcProgramFile(), 1);
    std::vector<Motion> out;
    error_ = 0;
    // The limit on motions ends the loop if a program never reaches its end state.
    while (nc_program.nc_end_state != 2 && out.size() < 1000) {
      ExecuteNextMotion();
      // Looked at before the motion is mapped, so a refused block adds nothing to the list.
      if (nc_program.nc_error_code) {
        error_ = nc_program.nc_error_code;
        error_line_ = nc_program.read_line_no;
        break;
      }
      // The mapped motion is followed only if the mapping gave one. Motions skipped at either
      // stage are left out, so the size of the list is not the number of blocks.
      if (!MapMotionForRun() || FollowMappedMotion() == MOVE_SKIP) continue;
      Motion m{current_motion.motion_mode, {}};
      for (int k = 0; k < 3; ++k) {
        m.end[k] = current_motion.current_position[k];
        m.start[k] = current_motion.move_start_point[k];
      }
      m.feed = current_motion.feed_rate;
      out.push_back(m);
    }
    CloseNcProgramFile();
    return out;
  }
  int error_ = 0;
  // Line reached when the error came up. Run resets error_ but not this, so it means something
  // only while error_ is not 0.
  int error_line_ = 0;
};

// Read-only access to the global curve. It is a reference, so it shows the newest read; tests that
// compare with an earlier curve take a copy.
const NurbsCurve& C() { return nurbs_curve; }

// Loads a curve straight into the arrays.
void SetCurve(int order, const std::vector<std::array<double, 3>>& points, const std::vector<double>& weights,
              const std::vector<double>& knots) {
  FreeNurbsBuffers();
  AllocNurbsBuffers();
  NurbsCurve& n = nurbs_curve;
  n.order = order;
  n.point_count = static_cast<int32_t>(points.size());
  // A curve needs points plus order knots: 4 points of order 4 need 8. The check at the end stops
  // a test whose table does not add up.
  n.knot_count = n.point_count + order;
  // Emptied so that the points start at index 0 whatever size the allocation gave the arrays.
  n.point_x.clear();
  n.point_y.clear();
  n.point_z.clear();
  for (const auto& p : points) {
    n.point_x.push_back(p[0]);
    n.point_y.push_back(p[1]);
    n.point_z.push_back(p[2]);
  }
  n.weights = weights;
  n.knots = knots;
  ASSERT_EQ(static_cast<int32_t>(knots.size()), n.knot_count);
}

// The step points of every non-empty span, as the run takes them.
std::vector<std::array<double, 3>> StepPoints() {
  std::vector<std::array<double, 3>> out;
  // Starts as an empty range, last below first, until the call fills it in.
  int32_t first = 0, last = -1;
  if (!NurbsSpanRange(&first, &last)) return out;
  for (int32_t span = first; span <= last; ++span) {
    const double t0 = C().knots[span], t1 = C().knots[span + 1];
    // Repeated knots make spans of no length, which hold no curve and would give no parameter
    // step. Written this way round, the test also drops a span with a NaN knot.
    if (!(t1 > t0)) continue;
    const int32_t n = CountNurbsSpanSteps(ComputeNurbsSpanLength(span));
    // Both ends of each span are taken, so the point where two spans meet appears twice.
    for (int32_t s = 0; s <= n; ++s) {
      double p[3] = {0, 0, 0};
      EXPECT_EQ(EvalNurbsPoint(span, ComputeNurbsStepParameter(t0, t1, s, n), p), 1);
      out.push_back({p[0], p[1], p[2]});
    }
  }
  return out;
}

// The four point lines carry the first four knots, and the four lines with K alone the rest, 8 in
// all for order 4. The F word stands on the first line of the block, so its reach beyond the block
// can be checked.
const char kPartExample[] =
    "G90 G01 X0 Y0 Z0 F500\n"
    "G6.2 P4 K0. X0. Y0. R1. F1000\n"
    "K0. X10. Y20.\n"
    "K0. X30. Y20.\n"
    "K0. X40. Y0.\n"
    "K1.\nK1.\nK1.\nK1.\n"
    "G01 X50.\n";

// ---------------------------------------------------------------- reader

TEST_F(NurbsTest, ReadsTheBlockOfFourPointsAsOneMotion) {
  auto m = Run(kPartExample);
  // Two motions from three moves: the first G01 goes to where the tool already stands and hands
  // out nothing.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].type, MOTION_POINT_LIST);
  EXPECT_EQ(C().order, 4);
  EXPECT_EQ(C().point_count, 4);
  EXPECT_EQ(C().knot_count, 8);
  EXPECT_EQ(C().knot_letter, 'K');
  EXPECT_EQ(C().knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  int32_t first = 0, last = 0;
  ASSERT_EQ(NurbsSpanRange(&first, &last), 1);
  // The range runs from order - 1 to point count - 1, here 3 to 3, so the curve has a single span.
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 3);
  // block_end_point is the last control point; the next G01 starts there.
  EXPECT_NEAR(m[0].end[0], 40.0, 1e-12);
  EXPECT_NEAR(m[0].end[1], 0.0, 1e-12);
  EXPECT_NEAR(m[1].start[0], 40.0, 1e-12);
  EXPECT_NEAR(m[0].feed, 1000.0, 1e-12);
  EXPECT_NEAR(m[1].feed, 500.0, 1e-12) << "F on the NURBS block leaves the modal feed";
}

struct ReaderCase {
  const char* what;
  const char* program;
  int decimal_point_mode;
  // With 1 the number after F picks an entry of the feed table instead of being the feed itself.
  int feed_word_mode;
  // control points expected (x, y, z, w)
  std::vector<std::array<double, 4>> points;
  // The expected value is compared with the feed at the moment the curve is handed out.
  double feed;  // feed of the NURBS motion
};
// Listings and failures name the case, not its bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.what; }

class NurbsReaderTest : public NurbsTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(NurbsReaderTest, ControlPointsAndWeights) {
  const ReaderCase& c = GetParam();
  controller_definition.decimal_point_mode = c.decimal_point_mode;
  controller_definition.feed_word_mode = c.feed_word_mode;
  // Filled in for every case but used only with feed_word_mode 1, where F3 must give 777.
  controller_definition.feed_table[3] = 777.0f;
  // Stays negative if the program ends without a curve, so the last check fails instead of passing
  // by chance.
  double feed = -1;
  nc_parser_hooks.read_nurbs_block = [](int32_t* cursor, const char* line, char letter) {
    int r = ReadNurbsBlock(cursor, line, letter);
    return r;
  };
  WriteFileBytes(Path("n.nc"), c.program);
  nc_program.nc_file_path = Path("n.nc");
  BeginInterpreterRun();
  ASSERT_EQ(OpenNcProgramFile(), 1);
  while (nc_program.nc_end_state != 2) {
    ExecuteNextMotion();
    ASSERT_EQ(nc_program.nc_error_code, 0);
    // Stops at the curve itself, before any mapping for the run, so the points are seen as the
    // reader left them.
    if (current_motion.motion_mode == MOTION_POINT_LIST && current_motion.axis_moved) {
      feed = current_motion.feed_rate;
      break;
    }
  }
  CloseNcProgramFile();
  // Has to stop the test on a mismatch, because the loop below indexes the arrays by the expected
  // count.
  ASSERT_EQ(C().point_count, static_cast<int32_t>(c.points.size())) << c.what;
  for (size_t i = 0; i < c.points.size(); ++i) {
    EXPECT_NEAR(C().point_x[i], c.points[i][0], 1e-12) << c.what << " point " << i;
    EXPECT_NEAR(C().point_y[i], c.points[i][1], 1e-12) << c.what << " point " << i;
    EXPECT_NEAR(C().point_z[i], c.points[i][2], 1e-12) << c.what << " point " << i;
    EXPECT_NEAR(C().weights[i], c.points[i][3], 1e-12) << c.what << " point " << i;
  }
  EXPECT_NEAR(feed, c.feed, 1e-9) << c.what;
}

// In the G51 case P2000 doubles the values, so X5 Y1 becomes 10, 2. The next line gives only X6
// and must yield 12, 2: the kept Y is the programmed 1 scaled once, not the 2 scaled again to 4.
// In the G91 case each point builds on the one before, 10 + 5 = 15 and 15 + 5 = 20.
INSTANTIATE_TEST_SUITE_P(
    Rules, NurbsReaderTest,
    ::testing::Values(
        ReaderCase{"a Y-only line keeps X and Z; no R is 1.0",
                   "G90 G01 X1. Y2. Z3. F100\nG6.2 P2 K0. X5. R2.\nK0. Y7.\nK1.\nK1.\n", DECIMAL_POINT_NORMAL, 0,
                   {{5, 2, 3, 2}, {5, 7, 3, 1}}, 100},
        ReaderCase{"R1 is one increment, R1. is 1.0",
                   "G90 G01 X0 Y0 Z0 F100\nG6.2 P2 K0. X5. R1\nK0. X6. R1.\nK1.\nK1.\n", DECIMAL_POINT_NO, 0,
                   {{5, 0, 0, 0.001}, {6, 0, 0, 1}}, 100},
        ReaderCase{"G91 points add up", "G90 G01 X10. Y0 Z0 F100\nG91\nG6.2 P2 K0. X5.\nK0. X5. Y1.\nK1.\nK1.\n",
                   DECIMAL_POINT_NORMAL, 0, {{15, 0, 0, 1}, {20, 1, 0, 1}}, 100},
        ReaderCase{"G51 scales about its centre",
                   "G90 G01 X0 Y0 Z0 F100\nG51 X0 Y0 Z0 P2000\nG6.2 P2 K0. X5. Y1.\nK0. X6.\nK1.\nK1.\n",
                   DECIMAL_POINT_NORMAL, 0, {{10, 2, 0, 1}, {12, 2, 0, 1}}, 100},
        ReaderCase{"N word and every word to the line end",
                   "G90 G01 X0 Y0 Z0 F100\nN100 G6.2 P2 K0. X5. Y1. Z-1. R0.5 F1000\nK0. X6.\nK1.\nK1.\n",
                   DECIMAL_POINT_NORMAL, 0, {{5, 1, -1, 0.5}, {6, 1, -1, 1}}, 1000},
        ReaderCase{"F through the feed table", "G90 G01 X0 Y0 Z0 F100\nG6.2 P2 K0. X5. F3\nK0. X6.\nK1.\nK1.\n",
                   DECIMAL_POINT_NORMAL, 1, {{5, 0, 0, 1}, {6, 0, 0, 1}}, 777},
        ReaderCase{"G132 takes its knots from Q", "G90 G01 X0 Y0 Z0 F100\nG132 P2 Q0. X5.\nQ0. X6.\nQ1.\nQ1.\n",
                   DECIMAL_POINT_NORMAL, 0, {{5, 0, 0, 1}, {6, 0, 0, 1}}, 100},
        ReaderCase{"a comment's letters are no words",
                   "G90 G01 X0 Y0 Z0 F100\nG6.2 P2 K0. X5. (X99 R7)\nK0. X6.\nK1.\nK1.\n", DECIMAL_POINT_NORMAL, 0,
                   {{5, 0, 0, 1}, {6, 0, 0, 1}}, 100}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return TestCaseName(info.param.what); });

TEST_F(NurbsTest, G132KnotLetterIsKept) {
  Run("G90 G01 X0 Y0 Z0 F100\nG132 P2 Q0. X5.\nQ0. X6.\nQ1.\nQ1.\n");
  EXPECT_EQ(C().knot_letter, 'Q');
}

// ---------------------------------------------------------------- limits

struct LimitCase {
  const char* what;
  // A string and not a literal, because the long programs are put together at run time.
  std::string program;
  // Expected nurbs_refusal: 1 for an order outside 1 to 16, 2 for too many control points.
  int refusal;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

// The header line carries the first point and the loop adds n - 1 more. The two closing K lines
// bring the knots to n + 2, so the block is complete and only its size can be refused.
std::string ManyPoints(int n) {
  std::string s = "G90 G01 X0 Y0 Z0 F100\nG6.2 P2 K0. X1.\n";
  for (int i = 1; i < n; ++i) s += "K0. X" + std::to_string(i + 1) + ".\n";
  s += "K1.\nK1.\nG01 X-5.\nM30\n";
  return s;
}

class NurbsLimitTest : public NurbsTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(NurbsLimitTest, RefusedBeforeAnyArrayIsWritten) {
  const LimitCase& c = GetParam();
  // A curve read before stays as it was.
  Run("G90 G01 X0 Y0 Z0 F100\nG6.2 P2 K0. X5.\nK0. X6.\nK1.\nK1.\n");
  // Copied by value, since C() refers to the global curve that the next run could change.
  const NurbsCurve before = C();
  auto m = Run(c.program);
  EXPECT_EQ(error_, NC_ERROR_NURBS_LIMIT) << c.what;
  EXPECT_EQ(nurbs_refusal, c.refusal) << c.what;
  for (const Motion& x : m) EXPECT_NE(x.type, MOTION_POINT_LIST) << c.what;
  EXPECT_EQ(C().point_count, before.point_count) << c.what;
  EXPECT_EQ(C().knots, before.knots) << c.what;
  EXPECT_EQ(C().point_x, before.point_x) << c.what;
  // The alarm names the limit and the line; the run's box names the file.
  std::string english, japanese;
  nc_program.nc_error_code = error_;
  // NC errors appear as alarms numbered from 100, so the error code is added to that base.
  ASSERT_EQ(ComposeAlarmTexts(100 + error_, 0, &english, &japanese), 1);
  EXPECT_NE(english.find("1000"), std::string::npos);
  EXPECT_NE(english.find(std::to_string(error_line_) + "Line"), std::string::npos) << english;
  // The error code is global and would otherwise still be set for the next test.
  nc_program.nc_error_code = 0;
}

// The P17 program adds 17 closing knots through a lambda called on the spot. Its two points then
// have the 19 knots that order needs, which leaves the order as the one thing wrong.
INSTANTIATE_TEST_SUITE_P(
    Blocks, NurbsLimitTest,
    ::testing::Values(LimitCase{"P0", "G90 G01 X0 Y0 Z0 F100\nG6.2 P0 K0. X5.\nK0. X6.\nK1.\nG01 X1.\n", 1},
                      LimitCase{"P17",
                                "G90 G01 X0 Y0 Z0 F100\nG6.2 P17 K0. X5.\nK0. X6.\n" + [] {
                                  std::string k;
                                  for (int i = 0; i < 17; ++i) k += "K1.\n";
                                  return k;
                                }() + "G01 X1.\n",
                                1},
                      LimitCase{"1001 points", ManyPoints(1001), 2}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return TestCaseName(info.param.what); });

// The largest curve that must still be accepted, next to the refused 1001 points and order 17:
// 1000 points plus order 16 make 1016 knots.
TEST_F(NurbsTest, ThousandPointsOfOrderSixteenFit) {
  std::string s = "G90 G01 X0 Y0 Z0 F100\nG6.2 P16 K0. X1.\n";
  for (int i = 1; i < 1000; ++i) s += "K0. X" + std::to_string(i + 1) + ".\n";
  for (int i = 0; i < 16; ++i) s += "K1.\n";
  Run(s);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(C().point_count, 1000);
  EXPECT_EQ(C().knot_count, 1016);
  EXPECT_EQ(C().knots.size(), 1016u);
}

// The block's reader takes each following line from the program itself.
// Under PRE READ the block reader hands the same block back while the
// look-ahead replays or cancels (states 3 to 5); read through it, the
// reader saw its first line for ever. Stopped after 1000 lines here by the
// run's stop hook, which such a loop also polls.
TEST_F(NurbsTest, BlockLinesAreReadFromTheProgramUnderEveryLookAheadState) {
  // Static because the hooks take functions without captures. The counter starts again for each
  // state, so every state has its own limit.
  static int polls = 0;
  nc_source_hooks.abort_requested = [] { return ++polls > 1000 ? 1 : 0; };
  for (int state : {3, 4, 5}) {
    polls = 0;
    WriteFileBytes(Path("n.nc"), "G6.2 P2 K0. X1. Z1. R1.\nK0. X2. Y3.\nK1.\nK1.\nX9.\n");
    nc_program.nc_file_path = Path("n.nc");
    BeginInterpreterRun();
    ASSERT_EQ(OpenNcProgramFile(), 1);
    // The first line is read before the look-ahead state is set up, so it comes from the program
    // in the usual way.
    ASSERT_EQ(ReadNextBlock(), 1);
    // The look-ahead as it stands in that state: replaying a ring of two.
    controller_definition.pre_read_depth = 1;
    nc_modal.comp_state = state;
    nc_source_hooks.ring_count = [] { return 2; };
    nc_source_hooks.ring_read_position = [] { return 0; };
    nc_source_hooks.ring_replaying = [] { return 1; };
    int32_t cursor = 5;  // after "G6.2"
    EXPECT_EQ(ReadNurbsBlock(&cursor, nc_program.nc_line_buffer, 'K'), 1) << "state " << state;
    EXPECT_EQ(C().point_count, 2) << "state " << state;
    EXPECT_EQ(C().knot_count, 4) << "state " << state;
    // Two point lines and two knot lines. The X9. line after them must stay unread for the next
    // block.
    EXPECT_EQ(nc_program.read_line_no, 4) << "state " << state;
    // Below the limit the reader ended by itself and was not cut off by the stop hook.
    EXPECT_LT(polls, 1000) << "state " << state;
    nc_modal.comp_state = 0;
    controller_definition.pre_read_depth = 0;
    CloseNcProgramFile();
  }
  // Puts back the default hooks; the lambdas above would otherwise tell later tests that a replay
  // is going on.
  nc_source_hooks = NcSourceHooks();
}

// The run's stop (Esc) reaches the reader inside a long block: the block is
// dropped and the program ends there, with no error of its own.
TEST_F(NurbsTest, StopInsideALongBlockEndsTheProgram) {
  static int polls = 0;
  // The initialiser of a static runs only once, so the counter is set again here for a repeated
  // run of the test.
  polls = 0;
  // Asks for a stop from the fourth poll on. The block is 53 lines long, its first line, 50 points
  // and 2 knots, so the stop falls well inside it.
  nc_source_hooks.abort_requested = [] { return ++polls > 3 ? 1 : 0; };
  std::string text = "G01 X1. F100\nG6.2 P2 K0. X0 Y0 R1.\n";
  for (int i = 0; i < 50; ++i) text += FormatC("K0. X%d. Y1.\n", i);
  text += "K1.\nK1.\nX5.\n";
  const auto m = Run(text);
  nc_source_hooks.abort_requested = nullptr;
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(nc_program.nc_end_state, 2);
  // Only the G01 in front of the block is left: neither a partly read curve nor the X5. after it
  // may come out.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].type, MOTION_LINE);
}

TEST_F(NurbsTest, ProgramEndingInsideTheBlockHandsOutNoMotion) {
  Run("G90 G01 X0 Y0 Z0 F100\nG6.2 P2 K0. X5.\nK0. X6.\nK1.\nK1.\n");
  const NurbsCurve before = C();
  // Order 4 with two points needs six knots, but the program ends after three.
  auto m = Run("G90 G01 X1. Y0 Z0 F100\nG6.2 P4 K0. X50.\nK0. X60.\nK1.\n");
  // The reader stops at the end of the program with an NC error naming the
  // line it reached (line 4 here), not silently.
  EXPECT_EQ(error_, NC_ERROR_NURBS_OPEN);
  EXPECT_EQ(error_line_, 4);
  std::string english, japanese;
  ASSERT_EQ(ComposeAlarmTexts(100 + NC_ERROR_NURBS_OPEN, 0, &english, &japanese), 1);
  EXPECT_EQ(english, "NURBS Block - program ended inside the block(4Line)");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].type, MOTION_LINE);
  // The unfinished block must not have touched the curve of the first run.
  EXPECT_EQ(C().point_count, before.point_count);
  EXPECT_EQ(C().point_x, before.point_x);
}

// ---------------------------------------------------------------- evaluation

TEST_F(NurbsTest, QuarterCircleLiesOnTheCircleAndEndsExactly) {
  // The cosine of 45 degrees. This weight on the corner point turns the quadratic into an exact
  // circular arc; with weight 1 it would be a parabola.
  const double w = 0.7071067811865476;
  SetCurve(3, {{50, 0, 0}, {50, 50, 0}, {0, 50, 0}}, {1, w, 1}, {0, 0, 0, 1, 1, 1});
  // At 0.1 mm an arc of about 78.5 mm takes several hundred steps, enough to show a bulge between
  // the ends.
  move_pitch = 0.1;
  auto pts = StepPoints();
  ASSERT_GT(pts.size(), 100u);
  for (const auto& p : pts) EXPECT_NEAR(std::hypot(p[0], p[1]), 50.0, 1e-9);
  // Compared without tolerance: the ends must be the control points themselves, or each following
  // move would start with a rounding error.
  EXPECT_EQ(pts.back()[0], 0.0);
  EXPECT_EQ(pts.back()[1], 50.0);
  EXPECT_EQ(pts.front()[0], 50.0);
  // The span length is the 10 chords of closed-form points, a little under 25 pi.
  double chords = 0;
  for (int s = 0; s < 10; ++s) {
    // Rational quadratic of a quarter circle: the angle at t is not linear,
    // so the closed-form points come from the same rational form.
    auto at = [&](double t) {
      const double b0 = (1 - t) * (1 - t), b1 = 2 * t * (1 - t) * w, b2 = t * t;
      const double d = b0 + b1 + b2;
      return std::array<double, 2>{(b0 * 50 + b1 * 50) / d, (b1 * 50 + b2 * 50) / d};
    };
    auto a = at(s * 0.1), b = at((s + 1) * 0.1);
    chords += std::hypot(b[0] - a[0], b[1] - a[1]);
  }
  const double length = ComputeNurbsSpanLength(2);
  EXPECT_NEAR(length, chords, 1e-9);
  EXPECT_LT(length, 25 * kPi);
  // Ten chords of roughly 9 degrees each fall about 0.1 percent short of the arc, so 0.2 percent
  // leaves some room.
  EXPECT_GT(length, 25 * kPi * (1 - 0.002));
  // Only span 2 has any length here, so the whole curve is as long as that span.
  EXPECT_NEAR(NurbsCurveLength(), length, 1e-12);
}

TEST_F(NurbsTest, FullCircleOfNinePointsHasFourSpansOnTheCircle) {
  const double w = std::sqrt(2.0) / 2;
  SetCurve(3,
           {{20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {-20, 20, 0}, {-20, 0, 0}, {-20, -20, 0}, {0, -20, 0}, {20, -20, 0},
            {20, 0, 0}},
           {1, w, 1, w, 1, w, 1, w, 1}, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1});
  int32_t first = 0, last = 0;
  ASSERT_EQ(NurbsSpanRange(&first, &last), 1);
  // Nine points of order 3 give spans 2 to 8. The doubled inner knots make spans 3, 5 and 7 empty,
  // which leaves one span per quarter circle.
  int non_empty = 0;
  for (int32_t s = first; s <= last; ++s)
    if (C().knots[s + 1] > C().knots[s]) ++non_empty;
  EXPECT_EQ(non_empty, 4);
  move_pitch = 0.5;
  for (const auto& p : StepPoints()) EXPECT_NEAR(std::hypot(p[0], p[1]), 20.0, 1e-9);
  // Empty spans add nothing to the length.
  double sum = 0;
  for (int32_t s = first; s <= last; ++s) sum += ComputeNurbsSpanLength(s);
  EXPECT_NEAR(NurbsCurveLength(), sum, 1e-12);
  EXPECT_NEAR(NurbsCurveLength(), 2 * kPi * 20, 2 * kPi * 20 * 0.002);
}

TEST_F(NurbsTest, CubicBezierEqualsTheBernsteinForm) {
  const std::array<double, 3> p[4] = {{0, 0, 0}, {10, 30, 5}, {40, -10, 2}, {50, 20, -3}};
  // With equal weights and no inner knots the curve is a plain Bezier curve, so the Bernstein
  // polynomials give every point independently of the code under test.
  SetCurve(4, {p[0], p[1], p[2], p[3]}, {1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1});
  // Includes t = 1, the closing end of the span, where a basis defined on half-open intervals
  // needs care.
  for (int i = 0; i <= 100; ++i) {
    const double t = i / 100.0, u = 1 - t;
    const double b[4] = {u * u * u, 3 * t * u * u, 3 * t * t * u, t * t * t};
    double q[3];
    ASSERT_EQ(EvalNurbsPoint(3, t, q), 1);
    for (int k = 0; k < 3; ++k) {
      double e = 0;
      for (int j = 0; j < 4; ++j) e += b[j] * p[j][k];
      EXPECT_NEAR(q[k], e, 1e-12) << t;
    }
  }
}

TEST_F(NurbsTest, BasisSumsToOneOverRandomClampedKnotVectors) {
  // A fixed seed, so a failing trial comes up again on the next run.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 1000; ++trial) {
    // Goes through the orders 1 to 16, the whole range the reader accepts.
    const int order = 1 + trial % 16;
    const int points = order + static_cast<int>(rng() % 20);
    std::vector<double> knots(static_cast<size_t>(points + order));
    // As many zeros at the start and ones at the end as the order, which makes the curve begin and
    // end at its outer control points.
    for (int i = 0; i < order; ++i) knots[i] = 0.0;
    for (int i = points; i < points + order; ++i) knots[i] = 1.0;
    std::vector<double> inner;
    for (int i = order; i < points; ++i) inner.push_back(u(rng));
    // Knots must not decrease, and the random inner ones come unordered.
    std::sort(inner.begin(), inner.end());
    for (size_t i = 0; i < inner.size(); ++i) knots[order + i] = inner[i];
    for (int span = order - 1; span <= points - 1; ++span) {
      if (!(knots[span + 1] > knots[span])) continue;
      const double t = knots[span] + u(rng) * (knots[span + 1] - knots[span]);
      double out[16];
      EvalBSplineBasis(order, knots.data(), span, t, out);
      // The basis values have to add up to 1, or a curve with equal weights would drift away from
      // its control points.
      double sum = 0;
      for (int j = 0; j < order; ++j) {
        // Allows for rounding just below zero; a basis value is otherwise never negative.
        EXPECT_GE(out[j], -1e-15);
        sum += out[j];
      }
      ASSERT_NEAR(sum, 1.0, 1e-12) << "order " << order << " span " << span;
    }
  }
}

TEST_F(NurbsTest, ZeroWeightSumGivesNoPoint) {
  // Both weights are zero, so the divisor of the rational form is zero. The evaluation must report
  // this and leave the output alone, and the lengths must come out as finite numbers, not NaN.
  SetCurve(2, {{0, 0, 0}, {10, 0, 0}}, {0, 0}, {0, 0, 1, 1});
  double p[3] = {7, 8, 9};
  EXPECT_EQ(EvalNurbsPoint(1, 0.5, p), 0);
  EXPECT_EQ(p[0], 7.0);
  EXPECT_EQ(ComputeNurbsSpanLength(1), 0.0);
  EXPECT_TRUE(std::isfinite(NurbsCurveLength()));
}

TEST_F(NurbsTest, SpanOfFourAndAHalfMillimetresTakesFiveSteps) {
  SetCurve(2, {{0, 0, 0}, {4.5, 0, 0}}, {1, 1}, {0, 0, 1, 1});
  move_pitch = 1.0;
  EXPECT_NEAR(ComputeNurbsSpanLength(1), 4.5, 1e-12);
  // 4.5 mm at a pitch of 1 mm is rounded up, so the five steps are 0.9 mm each and none is longer
  // than the pitch.
  EXPECT_EQ(CountNurbsSpanSteps(ComputeNurbsSpanLength(1)), 5);
  // The path display steps it the same way: the first point and five steps.
  std::vector<PathPoint> points;
  EXPECT_EQ(ComputeNurbsPathPoints(&points), 6);
}

TEST_F(NurbsTest, ControlPointsReachTheRotationOfTheTransforms) {
  SetCurve(2, {{10, 0, 0}, {20, 0, 0}}, {1, 1}, {0, 0, 1, 1});
  // A 90 degree plane rotation about the origin.
  nc_modal.rotation_state = 2;
  nc_modal.rotation_depth = 1;
  RotationEntry& e = nc_modal.rotation_stack[0];
  e.axis_kind = 0;
  e.rotation_axes[0] = 0;
  e.rotation_axes[1] = 1;
  e.rotation_axes[2] = 2;
  e.angle = 90;
  // Cosine and sine are entered as exact values, since the library cosine of 90 degrees is not
  // quite zero. The points (10, 0) and (20, 0) then turn to (0, 10) and (0, 20).
  e.cos = 0;
  e.sin = 1;
  for (double& c : e.rotation_centre) c = 0;
  RotatePointLists();
  EXPECT_NEAR(C().point_x[0], 0.0, 1e-12);
  EXPECT_NEAR(C().point_y[0], 10.0, 1e-12);
  EXPECT_NEAR(C().point_y[1], 20.0, 1e-12);
}

TEST_F(NurbsTest, SampleProgramReadsTwoCurves) {
  auto m = Run(ReadFileBytes(SamplePath("nurbs.nc")));
  EXPECT_EQ(error_, 0);
  int curves = 0;
  // The comparison counts as 1 or 0, so this adds up the curve motions.
  for (const Motion& x : m) curves += x.type == MOTION_POINT_LIST;
  EXPECT_EQ(curves, 2);
  EXPECT_EQ(C().order, 4);
  // The arrays hold the curve read last, so this checks the end of the second one.
  EXPECT_NEAR(C().point_x.back(), 80.0, 1e-12);
}

}  // namespace
