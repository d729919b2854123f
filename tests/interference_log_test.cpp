// Interference logs: "interference.txt" per motion, "interference2.txt" per
// step when the user created it (present, empty, absent), golden files, and
// the signal of an interference.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "cutting/interference_decision.h"
#include "cutting/interference_log.h"
#include "platform/backend.h"
#include "test_support.h"

namespace {

// Stands at namespace scope because the hook lambda captures nothing and so can reach only such a
// variable. Reset empties it.
std::vector<int> magazine_calls;

class InterferenceLogTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Reset();
  }
  // The stream is dropped before the temporary directory is torn down, because a test that stops
  // at a failed ASSERT may leave its log open.
  void TearDown() override {
    DiscardInterferenceStream();
    Reset();
    TempDirTest::TearDown();
  }
  // The spindle turns at 5000 within a given range of 1000 to 20000, so spindle kinds appear only
  // in tests that change it. interference2_mode needs clearing here because closing the log leaves
  // it set.
  static void Reset() {
    interference_mode = arbor_check_mode = height_check_mode = chip_check_mode = spindle_check_mode = 0;
    stop_on_interference = 0;
    hit_taper = hit_arbor = hit_attachment = hit_over_length = hit_over_chip = 0;
    stock_lowered = 0;
    for (uint8_t& k : interference_report.interference_kinds) k = 0;
    interference_report.interference2_mode = 0;
    nc_modal.interference_found = 0;
    nc_program.program_depth = 0;
    nc_program.read_line_no = 0;
    nc_program.subprogram_line_base = 0;
    nc_program.nc_line_buffer[0] = 0;
    current_motion.motion_mode = MOTION_RAPID;
    current_motion.feed_rate = 0;
    nc_modal.spindle_direction = 1;
    nc_modal.spindle_speed = 5000;
    settings.rapid_feedrate = 10000;
    settings.spindle_min = 1000;
    settings.spindle_max = 20000;
    settings.spindle_range_given = 1;
    settings.sound_on = 0;
    settings.show_tool_magazine = 0;
    command_line.batch_no_display = 0;
    cut_sound_state = 0;
    interference_magazine_repaint_hook = nullptr;
    magazine_calls.clear();
  }
  // Arguments follow the order of the mode globals. Setting the globals without the update at the
  // end would leave stop_on_interference out of date.
  static void SetModes(int interference, int arbor, int height, int chip, int spindle) {
    interference_mode = interference;
    arbor_check_mode = arbor;
    height_check_mode = height;
    chip_check_mode = chip;
    spindle_check_mode = spindle;
    UpdateStopOnInterference();
  }
  // At depth 0 the log takes the line number from read_line_no: MainBlock(5, "G00Z0.") appears as
  // "5:G00Z0.". The buffer gets a newline at its end, like a line read from a file.
  static void MainBlock(int line, const char* text) {
    nc_program.program_depth = 0;
    nc_program.read_line_no = line;
    std::snprintf(nc_program.nc_line_buffer, sizeof nc_program.nc_line_buffer, "%s\n", text);
  }
  // At depth 1 the program name and line number come from level 0 of program_levels instead of
  // read_line_no.
  static void SubBlock(const char* name, int line, const char* text) {
    nc_program.program_depth = 1;
    std::snprintf(nc_program.program_levels[0].name, sizeof nc_program.program_levels[0].name, "%s", name);
    nc_program.program_levels[0].line_counter = line;
    std::snprintf(nc_program.nc_line_buffer, sizeof nc_program.nc_line_buffer, "%s\n", text);
  }
  // What the normal run does after a step whose sound state is 4.
  static void NormalRunStep(int step, int steps, double x, double y, double z) {
    // Tried again at each step while no log is open. It opens one only if interference2.txt exists
    // and a pause condition holds in this step, so the condition has to be set up before the call.
    if (!interference_report.interference_log) OpenInterference2Log();
    if (interference_report.interference2_mode == 1 && interference_report.interference_log) {
      // The kind words come first and the position completes the same line, as in
      // "RAPID(G00):1/1:X0.000000Y0.000000Z0.000000". Swapping the two calls would break the
      // format.
      LogInterference2();
      const double p[3] = {x, y, z};
      LogInterference2Position(step, steps, p);
    }
    // Records the kinds that LogInterference writes at the end of the motion. Its return value is
    // not needed, as these tests use pause conditions.
    EvaluateInterferenceStop();
  }
  // Takes a name relative to the current directory, which is where the logs are created.
  static int Exists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
  }
};

// Covers three motions in one log: the steps only collect kinds, and LogInterference writes them
// once per motion.
TEST_F(InterferenceLogTest, PerMotionLogGolden) {
  // interference2.txt absent: the log is "interference.txt", created at the
  // end of the first interfering motion.
  SetModes(2, 4, 3, 0, 0);
  stock_lowered = 1;
  MainBlock(120, "G00Z-5.");
  NormalRunStep(1, 1, 0, 0, -5);
  EXPECT_EQ(interference_report.interference2_mode, 0);
  EXPECT_EQ(interference_report.interference_log, nullptr);
  EXPECT_FALSE(Exists("interference2.txt"));  // the test creates nothing
  // Opens the log on first use and raises interference_found from 1, set by the step's decision,
  // to 2.
  LogInterference();
  EXPECT_NE(interference_report.interference_log, nullptr);
  EXPECT_EQ(nc_modal.interference_found, 2);

  // Second motion in a subprogram: arbor and over length.
  current_motion.motion_mode = MOTION_LINE;
  current_motion.feed_rate = 500;
  SubBlock("O0010", 7, "G01X100.F500");
  hit_arbor = 1;
  hit_over_length = 1;
  NormalRunStep(1, 1, 100, 0, -3);
  LogInterference();

  // Third: taper first, arbor later; the entry names the kinds in kind order.
  hit_arbor = hit_over_length = 0;
  MainBlock(130, "G01X5.Y5.F300");
  // Both holder flags are set, but a step records only the first holder kind, here TAPER. ARBOR is
  // added by the second step, after the taper flag is cleared, so the entry carries both.
  hit_taper = 1;
  hit_arbor = 1;
  NormalRunStep(1, 2, 5, 5, -1);
  hit_taper = 0;
  NormalRunStep(2, 2, 5, 5, -1);
  LogInterference();

  EXPECT_EQ(CloseInterferenceStream(), 1);
  EXPECT_EQ(interference_report.interference_log, nullptr);
  EXPECT_EQ(ReadFileBytes(Path("interference.txt")), ReadFileBytes(TestDataPath("alarm/interference_golden.txt")));
}

// The mere presence of interference2.txt selects the log per step. Modes are all at pause, so each
// condition below is logged instead of ending the run.
TEST_F(InterferenceLogTest, PerStepLogGolden) {
  WriteFileBytes(Path("interference2.txt"), "");  // present, empty
  SetModes(2, 4, 3, 3, 2);
  stock_lowered = 1;

  MainBlock(120, "G00Z-5.");
  current_motion.motion_mode = MOTION_RAPID;
  NormalRunStep(1, 4, 10, 20, -1.25);
  EXPECT_EQ(interference_report.interference2_mode, 1);
  NormalRunStep(2, 4, 10, 20, -2.5);  // the same line: no second header
  // Ends the motion in this mode too: interference_found still becomes 2, but interference.txt is
  // not created, as the last check confirms.
  LogInterference();
  EXPECT_EQ(nc_modal.interference_found, 2);

  current_motion.motion_mode = MOTION_LINE;
  current_motion.feed_rate = 500;
  SubBlock("O0010", 7, "G01X100.F500");
  hit_over_length = 1;
  hit_taper = 1;
  hit_arbor = 1;  // only the first holder kind is named
  NormalRunStep(1, 2, 100, 0, -3);
  // Falls below the minimum of 1000 while the length and holder flags stay set, so the second step
  // has one more kind than the first.
  nc_modal.spindle_speed = 500;
  NormalRunStep(2, 2, 100.5, 0, -3);
  LogInterference();

  hit_over_length = hit_taper = hit_arbor = 0;
  MainBlock(121, "G01Z-1.F200");
  // A feed equal to the rapid feed already counts as too fast. Together with the chip hit and the
  // stopped spindle in lowered stock, this step holds several kinds at once.
  current_motion.feed_rate = settings.rapid_feedrate;
  hit_over_chip = 1;
  nc_modal.spindle_direction = 0;
  NormalRunStep(1, 1, 0, 0, -1);
  LogInterference();

  EXPECT_EQ(CloseInterferenceStream(), 1);
  EXPECT_EQ(ReadFileBytes(Path("interference2.txt")),
            ReadFileBytes(TestDataPath("alarm/interference2_golden.txt")));
  EXPECT_FALSE(Exists("interference.txt"));
}

// The old content has to survive until CloseInterferenceStream, which then replaces the whole file
// instead of appending to it.
TEST_F(InterferenceLogTest, PresentFileIsReplacedOnlyWhenTheLogCloses) {
  WriteFileBytes(Path("interference2.txt"), "old content\n");
  SetModes(2, 0, 0, 0, 0);
  MainBlock(5, "G00Z0.");
  NormalRunStep(1, 1, 0, 0, 0);
  ASSERT_EQ(interference_report.interference2_mode, 1);
  // Until the log is closed the old file stays as it was.
  EXPECT_EQ(ReadFileBytes(Path("interference2.txt")), "old content\n");
  EXPECT_EQ(CloseInterferenceStream(), 1);
  EXPECT_EQ(ReadFileBytes(Path("interference2.txt")),
            "<<< INTERFERENCE2 INFORMATION >>>\n--------------\n5:G00Z0.\nRAPID(G00):1/1:X0.000000Y0.000000Z0.000000\n");
}

// The file exists in both halves of the test, so only the lack of a pause condition can keep the
// log closed. In the second half arbor is at its pause value but hit_arbor is 0.
TEST_F(InterferenceLogTest, OpenInterference2LogNeedsAPauseCondition) {
  WriteFileBytes(Path("interference2.txt"), "keep\n");
  SetModes(1, 3, 0, 0, 0);  // abort modes only
  MainBlock(5, "G00Z0.");
  OpenInterference2Log();
  EXPECT_EQ(interference_report.interference2_mode, 0);
  EXPECT_EQ(interference_report.interference_log, nullptr);
  // A pause condition that does not hold in this step decides nothing either.
  SetModes(0, 4, 0, 0, 0);
  OpenInterference2Log();
  EXPECT_EQ(interference_report.interference_log, nullptr);
  EXPECT_EQ(ReadFileBytes(Path("interference2.txt")), "keep\n");
}

// The log is written back under the spelling found in the directory, so no second file in lower
// case may appear.
TEST_F(InterferenceLogTest, NameMatchesWithoutRegardToCase) {
  WriteFileBytes(Path("Interference2.TXT"), "");
  SetModes(2, 0, 0, 0, 0);
  MainBlock(9, "G00X1.");
  NormalRunStep(1, 1, 1, 0, 0);
  EXPECT_EQ(interference_report.interference2_mode, 1);
  EXPECT_EQ(CloseInterferenceStream(), 1);
  EXPECT_NE(ReadFileBytes(Path("Interference2.TXT")).find("9:G00X1."), std::string::npos);
  EXPECT_FALSE(Exists("interference2.txt"));
}

TEST_F(InterferenceLogTest, StaleInterference2ModeIsResetAtRunStart) {
  // A normal run used interference2.txt ...
  WriteFileBytes(Path("interference2.txt"), "");
  SetModes(2, 0, 0, 0, 0);
  MainBlock(3, "G00Z1.");
  NormalRunStep(1, 1, 0, 0, 1);
  LogInterference();
  CloseInterferenceStream();
  ASSERT_EQ(interference_report.interference2_mode, 1);
  // ... then a fast run (which never opens interference2.txt) still logs.
  BeginInterferenceRun();
  EXPECT_EQ(interference_report.interference2_mode, 0);
  // Called directly, without NormalRunStep, so interference2.txt is not tried although it is still
  // there. The block and the rapid motion are those set up above.
  EvaluateInterferenceStop();
  LogInterference();
  EXPECT_EQ(CloseInterferenceStream(), 1);
  EXPECT_EQ(ReadFileBytes(Path("interference.txt")),
            "<<< INTERFERENCE INFORMATION >>>\n--------------\nRAPID(G00)\n3:G00Z1.\n");
}

// Even when the log cannot be opened, the end of the motion must be complete: kinds cleared, sound
// state back to 0, interference_found at 2 and the sound played.
TEST_F(InterferenceLogTest, UnwritableDirectoryLeavesLogNullAndStillSignals) {
  ASSERT_EQ(::mkdir(Path("gone").c_str(), 0700), 0);
  ASSERT_EQ(::chdir(Path("gone").c_str()), 0);
  ASSERT_EQ(::rmdir(Path("gone").c_str()), 0);  // the current directory no longer exists
  SetModes(2, 0, 0, 0, 0);
  settings.sound_on = 1;
  ResetHeadlessRecord();
  MainBlock(3, "G00Z1.");
  EvaluateInterferenceStop();
  cut_sound_state = 4;
  LogInterference();
  EXPECT_EQ(interference_report.interference_log, nullptr);
  EXPECT_EQ(interference_report.interference_kinds[INTERFERENCE_RAPID], 0);
  EXPECT_EQ(cut_sound_state, 0);
  EXPECT_EQ(nc_modal.interference_found, 2);
  EXPECT_EQ(headless_record.sounds, std::vector<std::string>{"alias:SystemHand"});
  // Back to the temporary directory, so that the cleanup after the test starts from a directory
  // that exists. Closing returns 0 because no log was ever opened, unlike the 1 in the tests
  // above.
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  EXPECT_EQ(CloseInterferenceStream(), 0);
}

// No kind is recorded here, which shows that the signal depends only on the settings. The hook
// gets 1 with a display and 0 in batch mode, while the sound is played in both cases.
TEST_F(InterferenceLogTest, SignalsSoundAndMagazine) {
  interference_magazine_repaint_hook = [](int32_t paint_now) { magazine_calls.push_back(paint_now); };
  ResetHeadlessRecord();
  LogInterference();  // magazine hidden, sound off
  EXPECT_TRUE(magazine_calls.empty());
  EXPECT_TRUE(headless_record.sounds.empty());
  settings.show_tool_magazine = 1;
  settings.sound_on = 1;
  LogInterference();
  command_line.batch_no_display = 1;
  LogInterference();
  EXPECT_EQ(magazine_calls, (std::vector<int>{1, 0}));
  EXPECT_EQ(headless_record.sounds, (std::vector<std::string>{"alias:SystemHand", "alias:SystemHand"}));
}

// The index in each array is the kind number, so reordering InterferenceKind breaks this test. The
// two logs differ only in the length and chip words, and a number past the last kind gives an
// empty string.
TEST_F(InterferenceLogTest, WordsOfBothLogs) {
  const char* first[] = {"RAPID(G00)", "ARBOR",       "OVER LENGTH", "OVER CHIP",   "TAPER",
                         "TOO FAST",   "ATTATCHMENT", "SPINDLE",     "LOW SPINDLE", "OVER SPINDLE"};
  const char* second[] = {"RAPID(G00)", "ARBOR",       "LENGTH",  "CHIP",        "TAPER",
                          "TOO FAST",   "ATTATCHMENT", "SPINDLE", "LOW SPINDLE", "OVER SPINDLE"};
  for (int k = 0; k < INTERFERENCE_KIND_COUNT; ++k) {
    EXPECT_STREQ(InterferenceWord(k), first[k]);
    EXPECT_STREQ(Interference2Word(k), second[k]);
  }
  EXPECT_STREQ(InterferenceWord(10), "");
}

}  // namespace
