// The plug-in simulation run, headless, with a recording simulation plug-in
// loaded from a folder of copies: which motions reach CUTWORK whole and
// which in straight steps, the statuses of every entry, the tool changes of
// each ATC type, PRE READ, what pumped commands may do meanwhile, the work
// state, and the sample plug-in through the real program against the
// built-in run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/command_line.h"
#include "app/file_commands.h"
#include "app/nurbs_run_hooks.h"
#include "app/plugin_run.h"
#include "app/plugins.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/alarm_text.h"
#include "cutting/tool_profile.h"
#include "nc/cutter_comp.h"
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/nc_parser.h"
#include "nc/tool_file.h"
#include "nc/work_transforms.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "test_support.h"
#include "workpiece/offset.h"
#include "workpiece/work_grid.h"

namespace fs = std::filesystem;

namespace {

std::string TestPlugin(const std::string& variant) { return std::string(KIRUTA_TEST_PLUGIN_DIR) + "/" + variant + ".so"; }

// Holds one parsed CUTWORK line of the log. The members stand in the order the plug-in writes
// them: block line, motion kind, start, end, centre, plane. Cuts() reads them in that order, so
// the two must change together.
struct Cut {
  int line = 0, kind = 0;
  double s[3] = {0, 0, 0}, e[3] = {0, 0, 0}, c[3] = {0, 0, 0};
  int plane = 0;
};

// A message box that no ScriptMessageAnswer call has prepared for ends up here and fails the test.
// A test that expects a box must script its answer before the run.
void FailOnUnscripted(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unexpected message box: " << box.text << " / " << box.caption;
}

// It stands outside the fixture because the hook that fills it is a lambda without captures.
std::vector<int32_t> repaints;  // the magazine's paint modes

// The run works on global state, so the fixture builds a known machine, block and tool table for
// each test and gives them back afterwards. Tests then change single globals before calling Run()
// and read the plug-in's log through Calls(), Entries(), Cuts() and Count().
class PluginRunTest : public TempDirTest {
 protected:
  // The order matters in places: the base class comes first because Path() needs its folder, the
  // hooks are reset before the repaint recorder is put in, and the block precedes the tools
  // because DefineTools passes grid_pitch on.
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    UseVirtualClock(0);
    ResetKeyState();
    UseScriptedMessageAnswers(FailOnUnscripted);
    message_box_log.clear();
    settings = Settings();
    settings.sound_on = 0;
    settings.show_progress = 0;
    controller_definition = ControllerDefinition();
    machine_definition = MachineDefinition();
    command_line = CommandLineState();
    command_line.batch_no_display = 1;
    run_hooks = RunHooks();
    InstallNurbsRunHooks();
    repaints.clear();
    run_hooks.repaint_magazine = [](int32_t mode) { repaints.push_back(mode); };
    run_mode = 0;
    run_in_progress = 0;
    run_aborted = 0;
    worker_bands = 0;
    pump_each_step = 0;
    grid_busy = 0;
    DeriveAxisMapping();
    // Every run starts where the tool was left: here at the origin.
    current_motion = CurrentMotion();
    for (double& c : control_point) c = 0;
    window_ = CreatePlatformWindow(WINDOW_MAIN, MainWindowProcedure, NO_WINDOW);
    DefineBlock();
    DefineTools();
    setenv("KIRUTA_PLUGIN_LOG", Path("calls.log").c_str(), 1);
    // The environment belongs to the process and outlives a test, so a status or path type set by
    // an earlier test would otherwise still steer the plug-in here.
    for (const char* v : {"KIRUTA_SIM_PARAMETER", "KIRUTA_SIM_GETWORK", "KIRUTA_SIM_START", "KIRUTA_SIM_PATHTYPE",
                          "KIRUTA_SIM_CUT", "KIRUTA_SIM_STAMP"})
      unsetenv(v);
    UsePlugin("sim_record");
  }
  // Undoes what a test body may have changed as well as what SetUp made, such as the compensation
  // hook and the PRE READ depth. A global that a new test alters and that is not reset here or in
  // SetUp must be restored by that test.
  void TearDown() override {
    UnloadPlugins();
    unsetenv("KIRUTA_PLUGIN_LOG");
    run_hooks = RunHooks();
    executor_hooks = ExecutorHooks();
    nc_parser_hooks.compensation_holds_motion = nullptr;
    controller_definition.pre_read_depth = 0;
    FreeWorkGrid();
    FreeToolArrays();
    UseBatchMessageAnswers();
    ResetMessageCore();
    UseSteadyClock();
    TempDirTest::TearDown();
  }
  // Unloads whatever is loaded first, so a test body can call it again to swap the variant SetUp
  // chose. Each variant gets its own folder, where the copy has the name krsim.so. The ASSERT
  // leaves only this helper, not the test that called it.
  void UsePlugin(const std::string& variant) {
    UnloadPlugins();
    const std::string folder = Path("prog" + variant);
    fs::create_directories(folder);
    fs::copy_file(TestPlugin(variant), folder + "/krsim.so", fs::copy_options::overwrite_existing);
    LoadPluginsFrom(folder);
    ASSERT_EQ(PluginSlotUsable(PLUGIN_SIM, 0), 1);
  }
  // Lays out a block of 100 by 60 with its top at Z 0: 201 nodes at pitch 0.5 span 200 * 0.5 = 100
  // in X, and 121 nodes span 60 in Y. GridIndex(40, 20) is therefore the node at X20 Y10, which
  // the height checks below rely on.
  void DefineBlock() {
    FreeWorkGrid();
    grid_pitch = 0.5;
    grid_nx = 201;
    grid_ny = 121;
    grid_origin[0] = grid_origin[1] = 0.0;
    grid_origin[2] = -20.0;
    stock_top_corner[0] = 100;
    stock_top_corner[1] = 60;
    stock_top_corner[2] = 0;
    work_state = WORK_NONE;
    // The sizes above must be set before the allocation, and the heights can be filled only after
    // it.
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    grid_allocated = 1;
    // The step counts worked out in the tests assume this pitch of 1 unless a test sets its own.
    move_pitch = 1.0;
  }
  void DefineTool(int n, double diameter) {
    ToolShape& s = tool_shapes[static_cast<size_t>(n)];
    s.defined = 1;
    s.type = TOOL_FLAT;
    s.diameter = static_cast<float>(diameter);
    s.effective_length = 40.0f;
    tool_length_records[static_cast<size_t>(n)].kind = LENGTH_NONE;
    tool_length_records[static_cast<size_t>(n)].values[0] = 60.0f;
  }
  // The capacity must be set before the arrays are allocated. Tools 2, 3 and 4 get the different
  // diameters 10, 6 and 4, so a logged diameter tells which tool the plug-in was given. Tool 2
  // starts in the spindle.
  void DefineTools() {
    FreeToolArrays();
    tool_table_capacity = 20;
    ASSERT_EQ(AllocToolArrays(), 1);
    DefineTool(2, 10.0);
    DefineTool(3, 6.0);
    DefineTool(4, 4.0);
    current_tool_no = 2;
    initial_tool_no = 2;
    ASSERT_EQ(SelectTool(2, 1, 0), 1);
    SelectTool(2, 0, grid_pitch);
  }
  void WriteProgram(const std::string& text) {
    WriteFileBytes(Path("run.nc"), text);
    nc_program.nc_file_path = Path("run.nc");
  }
  // Deletes the old log first, so that Calls() shows this run alone. The checks after the command
  // hold for every kind of ending, whether cancelled, stopped by an alarm or complete: the run
  // mode, the handler flag and the grid lock must all be back at 0.
  void Run(const std::string& text) {
    WriteProgram(text);
    fs::remove(Path("calls.log"));
    EXPECT_EQ(DispatchCommand(window_, CMD_PLUGIN_RUN_FIRST), 0);
    EXPECT_EQ(run_mode, 0);
    EXPECT_EQ(run_handler_active, 0);
    EXPECT_EQ(grid_busy, 0);
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    // A run that never reached the plug-in leaves no log, and this gives an empty list instead of
    // a read error.
    if (!fs::exists(Path("calls.log"))) return out;
    std::istringstream in(ReadFileBytes(Path("calls.log")));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The first word of every call.
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    // For a line without a space find gives npos, and substr then keeps the whole line as the
    // entry's name.
    for (const std::string& c : Calls()) out.push_back(c.substr(0, c.find(' ')));
    return out;
  }
  std::vector<Cut> Cuts() {
    std::vector<Cut> out;
    for (const std::string& c : Calls()) {
      if (c.rfind("CUTWORK ", 0) != 0) continue;
      // Skips the eight characters of "CUTWORK ", so the stream starts at the block line number.
      std::istringstream in(c.substr(8));
      Cut k;
      in >> k.line >> k.kind >> k.s[0] >> k.s[1] >> k.s[2] >> k.e[0] >> k.e[1] >> k.e[2] >> k.c[0] >> k.c[1] >>
          k.c[2] >> k.plane;
      out.push_back(k);
    }
    return out;
  }
  // Compares whole first words, so counting GETTOOL does not take in GETTOOLLEN.
  int Count(const std::string& entry) {
    int n = 0;
    for (const std::string& e : Entries()) n += e == entry;
    return n;
  }
  WindowId window_ = NO_WINDOW;
};

void ExpectPoint(const double* p, double x, double y, double z, const std::string& what) {
  EXPECT_NEAR(p[0], x, 1e-6) << what;
  EXPECT_NEAR(p[1], y, 1e-6) << what;
  EXPECT_NEAR(p[2], z, 1e-6) << what;
}

// ---- whole or in steps ---------------------------------------------------------------

TEST_F(PluginRunTest, StraightMovesGoWholeOnlyWhenTheyMoveInXOrY) {
  controller_definition.min_move_length = 0.01;
  Run("G90 G00 X0.2 Y0. Z0.\n"      // X change 0.2: whole, kind 0
      "X0.25 Y0.05 Z10.\n"          // 0.05 in X and Y, 10 in Z: trunc(10.00025 + 0.99) = 10 steps
      "Z20.\n"                      // pure Z: one step
      "G01 X0.255 F100.\n"          // shorter than the minimum move: never
      "X10.255 F200.\n"             // whole, kind 1
      "M30\n");
  // The block to X0.255 moves 0.005, below the minimum of 0.01, and has no entry here. The list is
  // one whole rapid, ten steps, one pure Z step and one whole line, 13 in all.
  const std::vector<Cut> cuts = Cuts();
  ASSERT_EQ(cuts.size(), 1u + 10u + 1u + 1u);
  EXPECT_EQ(cuts[0].kind, MOTION_RAPID);
  ExpectPoint(cuts[0].s, 0, 0, 0, "rapid start");
  ExpectPoint(cuts[0].e, 0.2, 0, 0, "rapid end");
  for (int j = 1; j <= 10; ++j) {
    const Cut& c = cuts[static_cast<size_t>(j)];
    // These blocks are still under G00, yet a motion cut into steps reaches the plug-in as
    // straight lines. Only a rapid passed on whole keeps its own kind.
    EXPECT_EQ(c.kind, MOTION_LINE) << j;
    ExpectPoint(c.e, 0.2 + 0.005 * j, 0.005 * j, j, "step " + std::to_string(j));
    ExpectPoint(c.s, 0.2 + 0.005 * (j - 1), 0.005 * (j - 1), j - 1, "step start " + std::to_string(j));
  }
  EXPECT_EQ(cuts[11].kind, MOTION_LINE);
  ExpectPoint(cuts[11].s, 0.25, 0.05, 10, "pure Z start");
  ExpectPoint(cuts[11].e, 0.25, 0.05, 20, "pure Z end");
  EXPECT_EQ(cuts[12].kind, MOTION_LINE);
  // The start is X0.255, not X0.25: the block too short to be sent still moved the control point.
  ExpectPoint(cuts[12].s, 0.255, 0.05, 20, "line start");
  ExpectPoint(cuts[12].e, 10.255, 0.05, 20, "line end");
  EXPECT_EQ(Count("END"), 1);
}

TEST_F(PluginRunTest, TheLastStepEndsExactlyAtTheMotionsEnd) {
  move_pitch = 0.3;
  Run("G90 G00 X0. Y0. Z0.\nX0.07 Y0.01 Z1.\nM30\n");
  // The first block goes from the origin to the origin and makes no call, so all four entries
  // belong to the second block.
  const std::vector<Cut> cuts = Cuts();
  ASSERT_EQ(cuts.size(), 4u);  // trunc(1.0027 / 0.3 + 0.99) = 4
  // Compared exactly, not within a tolerance: the last step must take the programmed end itself,
  // because a sum of equal increments could miss it by rounding.
  EXPECT_EQ(cuts.back().e[0], 0.07);
  EXPECT_EQ(cuts.back().e[1], 0.01);
  EXPECT_EQ(cuts.back().e[2], 1.0);
}

TEST_F(PluginRunTest, WithoutPathTypeArcsAndHelicesGoWhole) {
  UsePlugin("sim_record_nopath");
  Run("G90 G17 G00 X10. Y10. Z0.\nG02 X30. Y10. I10. J0. F100.\nG03 X10. Y10. Z-2. I-10. J0.\n"
      "G18 G02 X30. Z-2. I10. K0.\nM30\n");
  // The first entry is the rapid to X10 Y10 and the other three are the arc, the helix down to Z-2
  // and the XZ arc, each one call.
  const std::vector<Cut> cuts = Cuts();
  ASSERT_EQ(cuts.size(), 4u);
  EXPECT_EQ(cuts[1].kind, MOTION_ARC_CW);
  ExpectPoint(cuts[1].c, 20, 10, 0, "centre");
  EXPECT_EQ(cuts[1].plane, 17);
  EXPECT_EQ(cuts[2].kind, MOTION_ARC_CCW);
  ExpectPoint(cuts[2].e, 10, 10, -2, "helix end");
  EXPECT_EQ(cuts[3].kind, MOTION_ARC_CW);
  EXPECT_EQ(cuts[3].plane, 18);
}

TEST_F(PluginRunTest, ArcsOfOtherPlanesGoInChordsWhenThePluginSaysSo) {
  setenv("KIRUTA_SIM_PATHTYPE", "1 0 1", 1);
  Run("G90 G17 G00 X10. Y10. Z0.\nG02 X30. Y10. I10. J0. F100.\nG18 G02 X50. Z0. I10. K0.\nM30\n");
  const std::vector<Cut> cuts = Cuts();
  // The XY arc whole, the half circle of radius 10 in XZ (length 31.4) in
  // trunc(31.42 + 0.99) = 32 chords.
  ASSERT_EQ(cuts.size(), 1u + 1u + 32u);
  EXPECT_EQ(cuts[1].kind, MOTION_ARC_CW);
  for (size_t k = 2; k < cuts.size(); ++k) {
    EXPECT_EQ(cuts[k].kind, MOTION_LINE) << k;
    // The XZ arc starts at X30 Z0 with I10 K0, which puts its centre at X40 Z0. Each chord's end
    // must lie on the radius of 10 around it.
    const double r = std::hypot(cuts[k].e[0] - 40.0, cuts[k].e[2]);
    EXPECT_NEAR(r, 10.0, 2e-6) << k;
    EXPECT_EQ(cuts[k].e[1], 10.0) << k;
  }
  ExpectPoint(cuts.back().e, 50, 10, 0, "last chord");
  // Entry 2 is the first chord, so entry 17 is the sixteenth of 32 and ends halfway round, where
  // the distance from Z 0 is the full radius of 10.
  EXPECT_GT(std::fabs(cuts[17].e[2]), 9.9) << "the chords follow the half circle";
}

TEST_F(PluginRunTest, NurbsSpansGoInStepsAndRepeatedKnotsMakeNoCall) {
  Run("G90 G00 X30. Y30. Z-1.\n"
      "G6.2 P2 K0. X30. Y30. Z-1.\nK0. X32.5\nK1. X32.5\nK1. X35.\nK2.\nK2.\n"
      "G00 Z5.\nM30\n");
  const std::vector<Cut> cuts = Cuts();
  // Two spans of 2.5 mm (trunc(2.5) + 1 = 3 steps each); the span between
  // the repeated knots makes none.
  ASSERT_EQ(cuts.size(), 1u + 6u + 1u);
  // With P2 the curve is straight between its points, so each span of 2.5 is divided in equal
  // thirds: 30.83, 31.67 and 32.5, then the same again up to 35.
  const double xs[] = {30 + 2.5 / 3, 30 + 5.0 / 3, 32.5, 32.5 + 2.5 / 3, 32.5 + 5.0 / 3, 35};
  // Carries the previous end along, so the loop also proves that the steps join without a gap,
  // across the repeated knot too.
  double x = 30;
  for (int j = 0; j < 6; ++j) {
    const Cut& c = cuts[static_cast<size_t>(1 + j)];
    EXPECT_EQ(c.kind, MOTION_LINE);
    ExpectPoint(c.s, x, 30, -1, "step start " + std::to_string(j));
    ExpectPoint(c.e, xs[j], 30, -1, "step " + std::to_string(j));
    x = xs[j];
  }
  // X35 Y30 shows that the curve left the control point at its own end for the next block to start
  // from.
  ExpectPoint(cuts[7].e, 35, 30, 5, "the block after the curve");
}

TEST_F(PluginRunTest, APitchThatIsNoNumberGivesOneStep) {
  for (double pitch : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY)}) {
    move_pitch = pitch;
    // The last round left the tool at X0.05 Y0.05 Z20. Without this reset the first block would be
    // a real move and add a call.
    current_motion = CurrentMotion();
    for (double& c : control_point) c = 0;
    Run("G90 G00 X0. Y0. Z0.\nZ10.\nX0.05 Y0.05 Z20.\nM30\n");
    // One call for each of the two moves. At a pitch of 1 the second move would take ten steps, so
    // a count of 2 shows that the unusable pitch was replaced by a single step.
    EXPECT_EQ(Cuts().size(), 2u) << pitch;
  }
}

// ---- statuses ------------------------------------------------------------------------------

TEST_F(PluginRunTest, ANegativeStatusIsItsAlarmAndEndsTheRun) {
  // The second CUTWORK call answers -5. The rapid and the move to X20 are the two calls made, and
  // the blocks to X30 and X40 never reach the plug-in.
  setenv("KIRUTA_SIM_CUT", "2 -5", 1);
  ScriptMessageAnswer(ANSWER_OK);
  Run("G90 G00 X10. Y10. Z0.\nG01 X20. F100.\nX30.\nX40.\nM30\n");
  EXPECT_EQ(Cuts().size(), 2u);
  EXPECT_EQ(Count("END"), 1);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_EQ(message_box_log[0].text, Path("run.nc"));
  std::string english, japanese;
  // The alarm number is the status without its sign, so -5 gives alarm 5. Both languages are
  // composed and either is accepted as the caption, which keeps the test independent of the
  // language in use.
  ComposeAlarmTexts(5, 0, &english, &japanese);
  EXPECT_TRUE(message_box_log[0].caption == english || message_box_log[0].caption == japanese);
  // A run ended by an alarm still records the cut radius range, here for tool 2.
  EXPECT_EQ(cut_radius_range.recorded, 1);
  EXPECT_EQ(cut_radius_range.tool_no, 2);
  EXPECT_EQ(control_point[0], nc_modal.program_start_point[0]) << "the tool goes back to the start";
}

TEST_F(PluginRunTest, InALogRunTheAlarmGoesToTheLog) {
  // Static because the hooks below capture nothing and can reach only such a variable. It is
  // cleared by hand since it keeps its text when the test is repeated in one process.
  static std::string log;
  log.clear();
  alarm_log_writer_hook = [](std::string_view text) -> int {
    log.append(text);
    return 1;
  };
  // Assigns instead of appending, so the log can begin with the path and a bar only if it was
  // opened before the alarm text was written.
  run_hooks.open_run_log = [](const char* path) { log = std::string(path) + "|"; };
  setenv("KIRUTA_SIM_CUT", "1 -5", 1);
  command_line.batch_mode = 6;
  Run("G90 G00 X10. Y10. Z0.\nM30\n");
  // The fixture's TearDown does not clear this hook, so the test takes it out itself.
  alarm_log_writer_hook = nullptr;
  EXPECT_EQ(log.rfind(Path("run.nc") + "|(", 0), 0u) << log;
  EXPECT_NE(log.find(") - "), std::string::npos) << log;
  EXPECT_EQ(command_line.batch_mode, -1);
  EXPECT_EQ(Count("END"), 1);
}

TEST_F(PluginRunTest, AStatusOfZeroEndsQuietlyAndKeepsTheCut) {
  // The third CUTWORK call, the one to X20, answers 0. The block to X30 is then never sent.
  setenv("KIRUTA_SIM_CUT", "3 0", 1);
  setenv("KIRUTA_SIM_STAMP", "1", 1);
  work_state = WORK_BLOCK;
  Run("G90 G00 X10. Y10. Z5.\nG01 Z-1. F100.\nX20.\nX30.\nM30\n");
  EXPECT_EQ(Cuts().size(), 3u);
  EXPECT_TRUE(message_box_log.empty());
  EXPECT_EQ(Count("END"), 1);
  // X20 Y10 is the end of the third motion, so the cut made by the very call that answered 0 is
  // kept as well.
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(40, 20)], -1.0f);
  EXPECT_EQ(work_state, WORK_SURFACE);
}

// One set-up entry that answers 0, the calls expected up to that point, and whether the undo
// snapshot was already taken. The snapshot comes after PARAMETER and before GETWORK ends, and END
// follows only once START has been called.
struct SetUpCase {
  const char* variable;
  std::vector<std::string> entries;
  int snapshot;
};

// The test framework finds this by the type's namespace and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.variable; }

class SetUpStatusTest : public PluginRunTest, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(SetUpStatusTest, ACancelEndsTheSetUpThere) {
  const SetUpCase& c = GetParam();
  setenv(c.variable, "0", 1);
  // Cleared here so that the value checked afterwards can come only from this run.
  undo_snapshot_taken = 0;
  Run("G90 G00 X10. Y10. Z0.\nM30\n");
  EXPECT_EQ(Entries(), c.entries);
  EXPECT_EQ(undo_snapshot_taken, c.snapshot);
  EXPECT_TRUE(message_box_log.empty());
}

// Adding 10 skips "KIRUTA_SIM" and leaves names such as _PARAMETER. The names must differ from
// each other and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Entries, SetUpStatusTest,
    ::testing::Values(SetUpCase{"KIRUTA_SIM_PARAMETER", {"PARAMETER"}, 0},
                      SetUpCase{"KIRUTA_SIM_GETWORK", {"PARAMETER", "PATHTYPE", "GETWORK"}, 1},
                      SetUpCase{"KIRUTA_SIM_START", {"PARAMETER", "PATHTYPE", "GETWORK", "START", "END"}, 1}),
    [](const ::testing::TestParamInfo<SetUpCase>& i) { return std::string(i.param.variable + 10); });

TEST_F(PluginRunTest, AWholeRunCallsEveryEntryInOrder) {
  Run("G90 G00 X10. Y10. Z0.\nM30\n");
  // The tool entries come after START and before the first CUTWORK, because the plug-in must know
  // the tool before it cuts.
  const std::vector<std::string> want = {"PARAMETER", "PATHTYPE", "GETWORK", "START", "GETTOOL",
                                         "GETTOOLLEN", "GETARBOR",  "CUTWORK", "END"};
  EXPECT_EQ(Entries(), want);
}

TEST_F(PluginRunTest, AProgramWithoutItsStartCodeEndsWithAlarm103) {
  // The program below holds no '%', so none of its blocks counts as lying after the start code and
  // no motion is sent.
  controller_definition.eor_char = '%';
  ScriptMessageAnswer(ANSWER_OK);
  Run("G90 G00 X10. Y10. Z0.\nM30\n");
  EXPECT_EQ(Cuts().size(), 0u);
  EXPECT_EQ(run_alarm_code, 103);
  EXPECT_EQ(message_box_log.size(), 1u);
  EXPECT_EQ(Count("END"), 1);
}

TEST_F(PluginRunTest, AnNcErrorEndsTheRunAndALaterNormalRunCutsWhole) {
  // The arc's centre is X13 Y10. Its start is 3 away and its end 7, a difference far above this
  // tolerance.
  controller_definition.r_tolerance = 0.01f;
  ScriptMessageAnswer(ANSWER_OK);
  Run("G90 G00 X10. Y10. Z5.\nG02 X20. Y10. I3. J0. F100.\nX30.\nM30\n");  // radii 3 and 7: NC error 1
  EXPECT_EQ(Cuts().size(), 1u);
  // An NC error is reported as 100 plus its number, so error 1 becomes 101.
  EXPECT_EQ(run_alarm_code, 101);
  EXPECT_EQ(Count("END"), 1);
  EXPECT_EQ(message_box_log.size(), 1u);
  // The normal run that follows is not ended by this run's abort.
  move_pitch = 0.25;
  WriteProgram("G90 G00 X10. Y10. Z5.\nG01 Z-1. F300.\nX20.\nX30.\nG00 Z5.\nM30\n");
  SendWindowMessage(window_, MSG_COMMAND, CMD_RUN_CUT, 0);
  EXPECT_EQ(run_alarm_code, 0);
  // This node is X30 Y10, the end of the last cutting block, so the normal run went through the
  // whole program.
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(60, 20)], -1.0f);
}

TEST_F(PluginRunTest, WithoutAWorkpieceOrAPluginNothingHappens) {
  work_state = WORK_NONE;
  Run("G90 G00 X10. Y10. Z0.\nM30\n");
  EXPECT_TRUE(Calls().empty());
  work_state = WORK_BLOCK;
  // Each plug-in slot has its own command, counted from CMD_PLUGIN_RUN_FIRST. A command whose slot
  // is empty counts as not handled, and dispatching it still returns 0 without a call.
  EXPECT_EQ(IsCommandHandled(CMD_PLUGIN_RUN_FIRST + 1), 0) << "slot 1 holds no plug-in";
  EXPECT_EQ(IsCommandHandled(CMD_PLUGIN_RUN_FIRST), 1);
  EXPECT_EQ(DispatchCommand(window_, CMD_PLUGIN_RUN_FIRST + 1), 0);
  EXPECT_TRUE(Calls().empty());
}

// ---- heights and work state ------------------------------------------------------------------

TEST_F(PluginRunTest, HeightsAllEqualKeepTheWorkState) {
  work_state = WORK_BLOCK;
  Run("G90 G00 X10. Y10. Z0.\nM30\n");
  EXPECT_EQ(work_state, WORK_BLOCK);
  // The rule compares the nodes with each other, not with the block's top: a surface lowered
  // evenly to -3 is still a block, while a single node at -4 makes it a surface. Stamping is off
  // here, so the heights are those the test writes.
  std::fill(grid_heights, grid_heights + grid_cells, -3.0f);  // lowered, all equal
  Run("G90 G00 X10. Y10. Z0.\nM30\n");
  EXPECT_EQ(work_state, WORK_BLOCK);
  grid_heights[grid_cells - 1] = -4.0f;
  Run("G90 G00 X10. Y10. Z0.\nM30\n");
  EXPECT_EQ(work_state, WORK_SURFACE);
}

// ---- tool changes ----------------------------------------------------------------------------

struct AtcCase {
  const char* name;
  int32_t atc;
  const char* program;
  std::vector<float> diameters;  // GETTOOL's diameters in order
  // The expected initial_tool_no after the run. In the Wait2 case it is 4, the tool waiting at the
  // changer, although tool 3 with diameter 6 was the last to enter the spindle.
  int32_t initial_after;
  std::vector<int32_t> repaints;
};

void PrintTo(const AtcCase& c, std::ostream* os) { *os << c.name; }

class PluginToolChangeTest : public PluginRunTest, public ::testing::WithParamInterface<AtcCase> {};

TEST_P(PluginToolChangeTest, ThePluginLearnsEachToolThatGoesIntoTheSpindle) {
  const AtcCase& c = GetParam();
  machine_definition.atc_type = c.atc;
  Run(c.program);
  std::vector<float> seen;
  for (const std::string& call : Calls()) {
    // The space in the prefix keeps GETTOOLLEN lines out. The first diameter found is 10, tool 2
    // in the spindle at the start, before any T word.
    if (call.rfind("GETTOOL ", 0) != 0) continue;
    std::istringstream in(call.substr(8));
    int type = 0;
    float d = 0;
    in >> type >> d;
    EXPECT_EQ(type, TOOL_FLAT);
    seen.push_back(d);
  }
  EXPECT_EQ(seen, c.diameters);
  EXPECT_EQ(initial_tool_no, c.initial_after);
  EXPECT_EQ(repaints, c.repaints);
  EXPECT_EQ(Count("GETTOOLLEN"), static_cast<int>(c.diameters.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Atc, PluginToolChangeTest,
    ::testing::Values(
        // DIRECT: the T word changes at once.
        AtcCase{"Direct", ATC_DIRECT, "G90 G00 X10. Y10. Z0.\nT3\nX20.\nT4\nX30.\nM30\n", {10, 6, 4}, 4, {1, 1}},
        // WAIT: T only brings the tool to the changer (repaint), M06 changes.
        AtcCase{"Wait", ATC_WAIT, "G90 G00 X10. Y10. Z0.\nT3\nX20.\nX25.\nM06\nX30.\nM30\n", {10, 6}, 3, {2, 1}},
        // WAIT2: T4 M06 puts the waiting T3 into the spindle, T4 waits.
        AtcCase{"Wait2", ATC_WAIT2, "G90 G00 X10. Y10. Z0.\nT3\nX20.\nT4 M06\nX30.\nM30\n", {10, 6}, 4, {2, 1}}),
    [](const ::testing::TestParamInfo<AtcCase>& i) { return std::string(i.param.name); });

// ---- PRE READ and pumped commands ---------------------------------------------------------------

TEST_F(PluginRunTest, PreReadOnAndOffGiveTheSameCalls) {
  InstallCutterCompHooks();
  InstallLookAheadHooks();
  controller_definition.tool_radius_offsets[1] = 5.0f;
  // The tool stays where a run leaves it: a first run puts it where every
  // later run starts from.
  std::vector<std::string> runs[2];
  // The first pass fills runs[0] from the fixture's start point, and the second clears it and
  // fills it again from where a run ends. The third, with PRE READ on, then starts from the same
  // place as the second.
  for (int pre_read : {0, 0, 1}) {
    runs[pre_read].clear();
    controller_definition.pre_read_depth = pre_read;
    WriteProgram("");
    nc_program.nc_file_path = SamplePath("profile_g41.nc");
    fs::remove(Path("calls.log"));
    DispatchCommand(window_, CMD_PLUGIN_RUN_FIRST);
    EXPECT_EQ(nc_program.nc_error_code, 0);
    // The search for a space begins at character 8, after "CUTWORK ", and so finds the one behind
    // the line number. What is kept runs from the motion kind to the end.
    for (const std::string& c : Calls())
      // The corner moves of the offset path are the same either way; the
      // look-ahead numbers them with the block before, so the line is left out.
      if (c.rfind("CUTWORK", 0) == 0) runs[pre_read].push_back(c.substr(c.find(' ', 8)));
  }
  // Two empty lists would also be equal, so this makes sure that there was something to compare.
  EXPECT_GT(runs[0].size(), 5u);
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(PluginRunTest, APumpedLoadOrUndoDuringTheRunIsRefused) {
  static float* heights_at_start = nullptr;
  static int tried = 0;
  static WindowId w = NO_WINDOW;
  w = window_;
  tried = 0;
  heights_at_start = grid_heights;
  setenv("KIRUTA_SIM_STAMP", "1", 1);
  // Gives the undo something to restore, so a refused undo can be told from one that had nothing
  // to do.
  SaveUndoSnapshot();
  command_line.batch_no_display = 0;
  settings.show_result_path = 1;
  run_hooks.draw_move_path = [](int32_t) {
    // The counter is raised at every drawn motion, but only the second one goes on to try the undo
    // and the load, in the middle of the run.
    if (tried++ != 1) return;
    UndoLastOperation();
    EXPECT_EQ(DispatchCommand(w, CMD_WORK_LOAD), 0);
    EXPECT_EQ(grid_heights, heights_at_start) << "the buffers the plug-in writes stay";
  };
  // A load posted before the run reaches the pump at the first motion.
  pump_each_step = 1;
  settings.ime_version_new = 1;
  SetVirtualClock(100000);
  PostWindowMessage(window_, MSG_COMMAND, CMD_WORK_LOAD, 0);
  Run("G90 G00 X10. Y10. Z5.\nG01 Z-1. F100.\nX20.\nM30\n");
  // Without a second drawn motion the attempts inside the hook would never have been made and the
  // test would prove nothing.
  EXPECT_GE(tried, 2);
  EXPECT_EQ(grid_heights, heights_at_start);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(40, 20)], -1.0f) << "the cut is there, not undone";
  PlatformMessage msg;
  EXPECT_EQ(PeekNextMessage(&msg, 0), 0) << "the pump took the load and it was refused";
  // After the run the undo works again.
  UndoLastOperation();
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(40, 20)], 0.0f);
  pump_each_step = 0;
}

// ---- the real program ---------------------------------------------------------------------------

std::vector<float> LoadHeights(const std::string& path) {
  // Freed first, so a failed load leaves no heights of the previous file behind and gives an empty
  // list. The heights are returned as a copy because the next call frees the grid again.
  FreeWorkGrid();
  file_commands.work_file_path = path;
  file_commands.file_preset = 1;
  EXPECT_EQ(LoadWorkpieceCommand(NO_WINDOW, 32784), WORK_LOAD_DONE) << path;
  return grid_heights ? std::vector<float>(grid_heights, grid_heights + grid_cells) : std::vector<float>();
}

TEST_F(PluginRunTest, TheSamplePluginBesideTheProgramCutsAsTheBuiltInRun) {
  const std::string folder = Path("copy");
  fs::create_directories(folder);
  fs::copy_file(std::string(KIRUTA_BIN_DIR) + "/kiruta", folder + "/kiruta");
  fs::copy_file(std::string(KIRUTA_PLUGIN_DIR) + "/krsim.so", folder + "/krsim.so");
  const std::vector<std::string> common = {"-C", SamplePath("FANUC_1000.CTL"), "-M", SamplePath("VMC_3AXIS.MTL"),
                                           "-T", SamplePath("SAMPLE.TTL"), "-D(100,60,0,0,0,-20)",
                                           SamplePath("facing.nc")};
  std::vector<std::string> sim = common, built_in = common;
  // The two command lines differ only in the added s1, which selects the plug-in, and in the
  // output file, so any difference in the heights comes from the simulation.
  sim.insert(sim.end(), {"-X6s1", "-O", "out.DMF"});
  built_in.insert(built_in.end(), {"-X6", "-O", "ref.DMF"});
  std::string err;
  ASSERT_EQ(RunProgramWithoutDisplay(folder + "/kiruta", sim, dir_, {}, &err), 0) << err;
  // Read before the second run starts, so the one line expected belongs to the plug-in run.
  const std::string log_after_sim = ReadFileBytes(Path("kiruta.log"));
  EXPECT_EQ(std::count(log_after_sim.begin(), log_after_sim.end(), '\n'), 1) << log_after_sim;
  EXPECT_NE(log_after_sim.find("facing.nc"), std::string::npos);
  ASSERT_EQ(RunProgramWithoutDisplay(folder + "/kiruta", built_in, dir_, {}, &err), 0) << err;
  ResetFileCommandState();
  command_line = CommandLineState();
  command_line.batch_no_display = 1;
  const std::vector<float> ref = LoadHeights(Path("ref.DMF"));
  // Taken now because the next load replaces the grid globals.
  const int32_t nx = grid_nx;
  const double y0 = grid_origin[1], pitch = grid_pitch;
  const std::vector<float> out = LoadHeights(Path("out.DMF"));
  ASSERT_EQ(out.size(), ref.size());
  ASSERT_FALSE(out.empty());
  int cut = 0, differ = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    // The heights lie row by row along X, so k / nx is the row and k % nx the column.
    const double y = y0 + static_cast<double>(k / static_cast<size_t>(nx)) * pitch;
    if (std::fabs(y - 59.0) < 0.75) continue;  // the cutter's edge at Y 59
    // Counts nodes the built-in run really lowered. Without the check on this count, two uncut
    // blocks would pass as equal.
    if (ref[k] < -0.25f) ++cut;
    // Every difference beyond 0.001 raises the counter, but only the first nine are printed, which
    // keeps a bad run's output readable.
    if (std::fabs(out[k] - ref[k]) > 1e-3f && ++differ < 10)
      ADD_FAILURE() << "node " << k % static_cast<size_t>(nx) << ", " << k / static_cast<size_t>(nx) << ": " << out[k]
                    << " against " << ref[k];
  }
  EXPECT_GT(cut, 1000);
  EXPECT_EQ(differ, 0);
}

}  // namespace
