// The normal machining run, headless on the virtual clock: a whole run cuts
// the expected pocket; pause, single block, stop modes, wait files, abort,
// the end alarm and the no-nesting guard; the fast run against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/nurbs_run_hooks.h"
#include "app/result_file_hooks.h"
#include "app/run_control.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "app/command_line.h"
#include "cutting/cut_threads.h"
#include "cutting/interference_decision.h"
#include "cutting/sweep_kernel.h"
#include "cutting/tool_profile.h"
#include "nc/controller_file.h"
#include "nc/cutter_comp.h"
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/machine_file.h"
#include "nc/nc_parser.h"
#include "nc/nc_source.h"
#include "nc/nurbs.h"
#include "nc/tool_file.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "platform/progress.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void FailOnUnscripted(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unexpected message box: " << box.text << " / " << box.caption;
}

class RunControlTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    UseVirtualClock(0);
    ResetKeyState();
    UseScriptedMessageAnswers(FailOnUnscripted);
    settings = Settings();
    settings.sound_on = 0;
    settings.show_progress = 0;
    controller_definition = ControllerDefinition();
    machine_definition = MachineDefinition();
    command_line = CommandLineState();
    command_line.batch_no_display = 1;
    stop_mode = STOP_NONE;
    interference_mode = 1;
    arbor_check_mode = 0;
    height_check_mode = 0;
    chip_check_mode = 0;
    spindle_check_mode = 0;
    run_hooks = RunHooks();
    nc_parser_hooks.read_nurbs_block = nullptr;
    fast_run = 0;
    run_mode = 0;
    run_in_progress = 0;
    pause_requested = 0;
    run_aborted = 0;
    wait_file_mode = 0;
    pause_key = KEY_CONTROL;
    abort_key = KEY_ESCAPE;
    worker_bands = 0;
    DeriveAxisMapping();
    window_ = CreatePlatformWindow(WINDOW_MAIN, MainWindowProcedure, NO_WINDOW);
    DefineBlock(100.0, 60.0, 0.0, 0.5);
    DefineFlatTool(2, 10.0);
  }
  void TearDown() override {
    run_hooks = RunHooks();
    nc_parser_hooks.read_nurbs_block = nullptr;
    FreeWorkGrid();
    FreeToolArrays();
    UseBatchMessageAnswers();
    ResetMessageCore();
    UseSteadyClock();
    TempDirTest::TearDown();
  }
  void DefineBlock(double sx, double sy, double top, double pitch) {
    FreeWorkGrid();
    grid_pitch = pitch;
    grid_nx = static_cast<int32_t>(std::lround(sx / pitch)) + 1;
    grid_ny = static_cast<int32_t>(std::lround(sy / pitch)) + 1;
    grid_origin[0] = grid_origin[1] = 0.0;
    grid_origin[2] = top - 20.0;
    stock_top_corner[0] = sx;
    stock_top_corner[1] = sy;
    stock_top_corner[2] = top;
    work_state = WORK_NONE;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    grid_allocated = 1;
    move_pitch = 0.25;
  }
  void DefineFlatTool(int n, double diameter) {
    FreeToolArrays();
    tool_table_capacity = 20;
    ASSERT_EQ(AllocToolArrays(), 1);
    ToolShape& s = tool_shapes[static_cast<size_t>(n)];
    s.defined = 1;
    s.type = TOOL_FLAT;
    s.diameter = static_cast<float>(diameter);
    s.effective_length = 40.0f;
    tool_length_records[static_cast<size_t>(n)].kind = LENGTH_NONE;
    tool_length_records[static_cast<size_t>(n)].values[0] = 60.0f;
    current_tool_no = n;
    ASSERT_EQ(SelectTool(n, 1, 0), 1);
    SelectTool(n, 0, grid_pitch);
  }
  // Another flat tool in the table made by DefineFlatTool.
  void AddFlatTool(int n, double diameter) {
    ToolShape& s = tool_shapes[static_cast<size_t>(n)];
    s.defined = 1;
    s.type = TOOL_FLAT;
    s.diameter = static_cast<float>(diameter);
    s.effective_length = 40.0f;
    tool_length_records[static_cast<size_t>(n)].kind = LENGTH_NONE;
    tool_length_records[static_cast<size_t>(n)].values[0] = 60.0f;
  }
  // Runs to the end, resuming by G at every pause; returns the pauses.
  int RunResumingEachPause(int32_t command, int limit = 20) {
    int pauses = 0;
    Run(command);
    while (run_in_progress && pauses < limit) {
      ++pauses;
      ResumeRunByUser(window_);
      Pump();
    }
    return pauses;
  }
  void WriteProgram(const std::string& text) {
    WriteFileBytes(Path("run.nc"), text);
    nc_program.nc_file_path = Path("run.nc");
  }
  // Dispatches queued messages, advancing the virtual clock to due timers,
  // until nothing is queued and no timer is armed (or `limit` messages).
  void Pump(int limit = 100000) {
    PlatformMessage msg;
    for (int n = 0; n < limit; ++n) {
      if (!PeekNextMessage(&msg, 1)) {
        int64_t due = 0;
        if (!NextTimerDue(&due)) return;
        if (due > GetClockMs()) SetVirtualClock(due);
        continue;
      }
      DispatchWindowMessage(msg);
    }
  }
  void Run(int32_t command) { SendWindowMessage(window_, MSG_COMMAND, static_cast<uint64_t>(command), 0); }
  // Cuts `text` into a fresh block with D1 = 5 and returns the heights.
  std::vector<float> CutHeights(const std::string& text, int pre_read) {
    controller_definition.tool_radius_offsets[1] = 5.0f;
    controller_definition.pre_read_depth = pre_read;
    // A fresh block for each cut: ResetBlockHeights refills only a grid
    // that holds no workpiece yet, so the cuts would pile up.
    std::fill(grid_heights, grid_heights + static_cast<size_t>(grid_nx) * grid_ny,
              static_cast<float>(stock_top_corner[2]));
    WriteProgram(text);
    Run(CMD_RUN_CUT);
    EXPECT_EQ(run_alarm_code, 0) << text;
    EXPECT_EQ(run_in_progress, 0);
    return std::vector<float>(grid_heights, grid_heights + static_cast<size_t>(grid_nx) * grid_ny);
  }
  float HeightAt(double x, double y) const {
    int32_t i = static_cast<int32_t>(std::lround((x - grid_origin[0]) / grid_pitch));
    int32_t j = static_cast<int32_t>(std::lround((y - grid_origin[1]) / grid_pitch));
    return grid_heights[GridIndex(i, j)];
  }
  double RemovedVolume() {
    ComputeVolumeDifference();
    return -volume_difference;
  }
  WindowId window_ = NO_WINDOW;
};

const char* kSlotProgram =
    "G90 G00 X30. Y30. Z5.\n"
    "G01 Z-3. F300.\n"
    "X50.\n"
    "G00 Z5.\n"
    "M30\n";

TEST_F(RunControlTest, FullRunCutsTheSlot) {
  WriteProgram(kSlotProgram);
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(run_mode, 0);
  EXPECT_EQ(run_alarm_code, 0);
  // Inside the slot, at its round ends, and outside.
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f);
  EXPECT_FLOAT_EQ(HeightAt(30, 30), -3.0f);
  EXPECT_FLOAT_EQ(HeightAt(40, 34.5), -3.0f);
  EXPECT_FLOAT_EQ(HeightAt(40, 36), 0.0f);
  EXPECT_FLOAT_EQ(HeightAt(24, 30), 0.0f);
  EXPECT_FLOAT_EQ(HeightAt(56, 30), 0.0f);
  // 20 mm straight plus the two half discs of a 10 mm tool, 3 mm deep; the
  // grid resolves it to within a few percent.
  const double expected = (20.0 * 10.0 + kPi * 25.0) * 3.0;
  EXPECT_NEAR(RemovedVolume(), expected, expected * 0.05);
}

TEST_F(RunControlTest, RapidIntoStockEndsWithAlarmOne) {
  WriteProgram("G00 X30. Y30. Z5.\nG00 Z-2.\nX40.\nM30\n");
  interference_mode = 1;  // abort
  ScriptMessageAnswer(ANSWER_OK);
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_alarm_code, 1);
  EXPECT_EQ(run_in_progress, 0);
}

TEST_F(RunControlTest, PauseKeyStopsAndGoResumesWithTheHeldBlock) {
  WriteProgram(kSlotProgram);
  command_line.batch_no_display = 0;  // the pause key works only with a display
  SetForegroundWindow(window_);
  // The pause key is pressed before the run: it stops before the first block.
  SetKeyState(KEY_CONTROL, 1);
  SetKeyState(KEY_CONTROL, 0);
  Run(CMD_RUN_CUT);
  ASSERT_EQ(run_in_progress, 1) << "the run is paused";
  EXPECT_EQ(run_mode, RUN_CUT);
  EXPECT_TRUE(IsTimerArmed(window_, TIMER_PAUSE));
  EXPECT_EQ(std::string(nc_program.nc_line_buffer), "G90 G00 X30. Y30. Z5.\n") << "the next block is held";
  EXPECT_FLOAT_EQ(HeightAt(40, 30), 0.0f);
  ResumeRunByUser(window_);
  Pump();
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f);
}

// A window closed while its run is paused: the run is abandoned first, so
// that no cutting thread is left parked when the program exits (the exit
// then hung on the threads' condition variable).
TEST_F(RunControlTest, PausedRunEndsWithItsThreadsWhenTheWindowGoes) {
  WriteProgram(kSlotProgram);
  worker_bands = 3;
  worker_threads_count = 2;
  stop_mode = STOP_SINGLE_BLOCK;
  Run(CMD_RUN_CUT);
  ResumeRunByUser(window_);
  Pump();
  ASSERT_EQ(run_in_progress, 1) << "paused after a block";
  ASSERT_GT(CountRunningCutThreads(), 0);
  EndPausedRunAtShutdown(window_);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(CountRunningCutThreads(), 0);
  worker_bands = 0;
  worker_threads_count = 0;
}

// Nobody can resume a pause of a command-line job without a window system:
// the run goes on to the end and logs the interference.
TEST_F(RunControlTest, HeadlessJobRunsOnThroughAPauseModeInterference) {
  ASSERT_TRUE(UsingHeadlessBackend());
  interference_mode = 2;
  WriteProgram("G00 X30. Y30. Z5.\nG00 Z-2.\nX40.\nG00 Z5.\nM30\n");
  batch_job_running = 1;
  Run(CMD_RUN_CUT);
  batch_job_running = 0;
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(36, 30), -2.0f);
  EXPECT_NE(ReadFileBytes(Path("interference.txt")).find("RAPID(G00)"), std::string::npos);
}

TEST_F(RunControlTest, SingleBlockStopsOnlyWhenABlockIsRead) {
  WriteProgram("G00 X10. Y10. Z5.\nG98 G81 X20. Y20. Z-2. R1. F100.\nG80\nM30\n");
  stop_mode = STOP_SINGLE_BLOCK;
  int pauses = 0;
  Run(CMD_RUN_CUT);
  while (run_in_progress && pauses < 20) {
    ++pauses;
    // The cycle's motions must all run within one resume.
    ResumeRunByUser(window_);
    Pump();
  }
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(pauses, 4) << "one stop per block read";
  EXPECT_FLOAT_EQ(HeightAt(20, 20), -2.0f);
}

TEST_F(RunControlTest, M00AndM01StopModes) {
  WriteProgram("G00 X10. Y10. Z5.\nM01\nM00\nX20.\nM30\n");
  struct Case {
    int32_t mode;
    int stops;
  } cases[] = {{STOP_NONE, 0}, {STOP_M00, 1}, {STOP_M00_M01, 2}};
  for (const auto& c : cases) {
    stop_mode = c.mode;
    int stops = 0;
    Run(CMD_RUN_CUT);
    while (run_in_progress && stops < 10) {
      ++stops;
      ResumeRunByUser(window_);
      Pump();
    }
    EXPECT_EQ(stops, c.stops) << "stop mode " << c.mode;
    EXPECT_EQ(run_in_progress, 0);
  }
}

TEST_F(RunControlTest, WaitFileCreatedIgnoresGoAndResumesWhenDeleted) {
  controller_definition.wait_m_code_count = 1;
  controller_definition.wait_m_codes[0] = 100;
  controller_definition.wait_file_names[0] = "waitfile";
  WriteProgram("G00 X30. Y30. Z5.\nG01 Z-1. F300.\nM100\nX50.\nG00 Z5.\nM30\n");
  Run(CMD_RUN_CUT);
  ASSERT_EQ(run_in_progress, 1);
  EXPECT_EQ(wait_file_mode, 1);
  EXPECT_TRUE(std::filesystem::exists(Path("waitfile")));
  EXPECT_FLOAT_EQ(HeightAt(30, 30), -1.0f) << "the blocks before M100 were cut";
  EXPECT_FLOAT_EQ(HeightAt(45, 30), 0.0f);
  ResumeRunByUser(window_);  // G is ignored while the file exists
  for (int k = 0; k < 5; ++k) {
    AdvanceVirtualClock(100);
    PlatformMessage msg;
    while (PeekNextMessage(&msg, 1)) DispatchWindowMessage(msg);
  }
  EXPECT_EQ(run_in_progress, 1);
  std::filesystem::remove(Path("waitfile"));
  Pump();
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(45, 30), -1.0f);
}

TEST_F(RunControlTest, AbortKeyEndsTheRun) {
  WriteProgram(kSlotProgram);
  SetForegroundWindow(window_);
  SetKeyState(KEY_ESCAPE, 1);
  SetKeyState(KEY_ESCAPE, 0);
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(run_alarm_code, 0) << "an abort by the user chooses no alarm";
  EXPECT_LT(RemovedVolume(), 200.0) << "the run stopped early";
}

TEST_F(RunControlTest, OptimisationRunNeverPauses) {
  WriteProgram(kSlotProgram);
  stop_mode = STOP_SINGLE_BLOCK;
  pause_requested = 1;
  Run(CMD_RUN_OPTIMISE);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f);
}

TEST_F(RunControlTest, RunCommandDuringARunDoesNotNest) {
  static int nested_calls = 0;
  static WindowId w = NO_WINDOW;
  nested_calls = 0;
  w = window_;
  run_hooks.draw_axis_values = [](int32_t) {
    if (nested_calls++ == 0) {
      int64_t r = DispatchCommand(w, CMD_RUN_CUT);
      EXPECT_EQ(r, 1);
      EXPECT_EQ(run_handler_active, 1);
    }
  };
  command_line.batch_no_display = 0;
  WriteProgram(kSlotProgram);
  Run(CMD_RUN_CUT);
  run_hooks.draw_axis_values = nullptr;
  EXPECT_GT(nested_calls, 0);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f) << "the outer run went on to the end";
}

TEST_F(RunControlTest, NoWorkpieceMeansNoRun) {
  FreeWorkGrid();
  WriteProgram(kSlotProgram);
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_mode, 0);
  EXPECT_EQ(run_in_progress, 0);
}

TEST_F(RunControlTest, ProgramWithoutStartCodeEndsWithAlarm103) {
  controller_definition.eor_char = '%';
  WriteProgram("G00 X10. Y10.\nM30\n");
  ScriptMessageAnswer(ANSWER_OK);
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_alarm_code, 103);
}

// ---------------------------------------------------------------------------
// The alarm of the end of a run, as a table of facts.

struct AlarmCase {
  const char* what;
  EndAlarmFacts facts;
  int32_t alarm;
};

EndAlarmFacts Facts(std::initializer_list<int32_t EndAlarmFacts::*> set) {
  EndAlarmFacts f;
  for (auto field : set) f.*field = 1;
  return f;
}

TEST(EndAlarmChoice, PrecedenceTable) {
  using F = EndAlarmFacts;
  EndAlarmFacts nc_error;
  nc_error.nc_error_code = 2;
  EndAlarmFacts nc_error_rapid = nc_error;
  nc_error_rapid.rapid_motion = 1;
  nc_error_rapid.overload = 1;
  EndAlarmFacts spindle_and_error = Facts({&F::interfered, &F::spindle_range});
  spindle_and_error.nc_error_code = 5;
  EndAlarmFacts aborted_error = Facts({&F::aborted});
  aborted_error.nc_error_code = 3;
  const AlarmCase cases[] = {
      {"clean end", F(), 0},
      {"abort without interference", Facts({&F::aborted}), 0},
      {"abort with stale hit flags only", Facts({&F::aborted, &F::hit_arbor, &F::rapid_motion}), 0},
      {"hit flags without an interference state", Facts({&F::hit_taper, &F::overload}), 0},
      {"abort with interference", Facts({&F::aborted, &F::interfered}), 6},
      {"taper before all", Facts({&F::interfered, &F::hit_taper, &F::hit_attachment, &F::hit_arbor,
                                  &F::hit_over_length, &F::hit_over_chip, &F::spindle_stopped,
                                  &F::rapid_motion, &F::overload}), 5},
      {"attachment before arbor", Facts({&F::interfered, &F::hit_attachment, &F::hit_arbor}), 8},
      {"arbor before over length", Facts({&F::interfered, &F::hit_arbor, &F::hit_over_length}), 2},
      {"over length before over chip", Facts({&F::interfered, &F::hit_over_length, &F::hit_over_chip}), 3},
      {"over chip before spindle", Facts({&F::interfered, &F::hit_over_chip, &F::spindle_stopped}), 4},
      {"spindle stopped before range", Facts({&F::interfered, &F::spindle_stopped, &F::spindle_range}), 9},
      {"speed range before NC error", spindle_and_error, 10},
      {"NC error", nc_error, 102},
      {"NC error before rapid and overload", nc_error_rapid, 102},
      {"abort by NC error", aborted_error, 103},
      {"rapid before overload", Facts({&F::interfered, &F::rapid_motion, &F::overload}), 1},
      {"overload", Facts({&F::interfered, &F::overload}), 7},
      {"too fast otherwise", Facts({&F::interfered}), 6},
  };
  for (const AlarmCase& c : cases) EXPECT_EQ(ChooseEndAlarm(c.facts), c.alarm) << c.what;
}

// ---------------------------------------------------------------------------

TEST_F(RunControlTest, StalePauseRequestIsClearedAtTheStart) {
  WriteProgram(kSlotProgram);
  pause_requested = 1;  // left over from an earlier run
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_in_progress, 0) << "the run did not pause";
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f);
}

TEST_F(RunControlTest, FullCircleWithoutAxisWordsIsCut) {
  WriteProgram("G00 X30. Y30. Z5.\nG01 Z-1. F300.\nG02 I-10.\nG00 Z5.\nM30\n");
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_alarm_code, 0);
  EXPECT_FLOAT_EQ(HeightAt(10, 30), -1.0f) << "the far side of the circle";
  EXPECT_FLOAT_EQ(HeightAt(20, 40), -1.0f);
  EXPECT_FLOAT_EQ(HeightAt(20, 30), 0.0f) << "the centre stays";
}

TEST_F(RunControlTest, InterferenceInPauseModePausesAndGoResumes) {
  interference_mode = 2;  // pause
  WriteProgram("G00 X30. Y30. Z5.\nG00 Z-2.\nX40.\nG00 Z5.\nM30\n");
  int pauses = 0;
  Run(CMD_RUN_CUT);
  ASSERT_EQ(run_in_progress, 1) << "the rapid into stock paused the run";
  EXPECT_EQ(std::string(nc_program.nc_line_buffer), "X40.\n") << "the next block is held";
  EXPECT_FLOAT_EQ(HeightAt(30, 30), -2.0f);
  EXPECT_FLOAT_EQ(HeightAt(36, 30), 0.0f);
  EXPECT_TRUE(IsTimerArmed(window_, TIMER_PAUSE));
  while (run_in_progress && pauses < 10) {
    ++pauses;
    ResumeRunByUser(window_);
    Pump();
  }
  EXPECT_EQ(pauses, 2) << "the rapid along X in stock pauses once more";
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(run_alarm_code, 0) << "logged pauses end cleanly";
  EXPECT_FLOAT_EQ(HeightAt(36, 30), -2.0f) << "G went on with the held block";
  // The interference log is put in place at the end even without the
  // result-file module.
  const std::string log = ReadFileBytes(Path("interference.txt"));
  size_t n = 0;
  for (size_t at = log.find("RAPID(G00)"); at != std::string::npos; at = log.find("RAPID(G00)", at + 1)) ++n;
  EXPECT_EQ(n, 2u) << log;
}

TEST_F(RunControlTest, InterferenceInAbortModeEndsAtOnce) {
  interference_mode = 1;
  WriteProgram("G00 X30. Y30. Z5.\nG00 Z-2.\nX40.\nG00 Z5.\nM30\n");
  ScriptMessageAnswer(ANSWER_OK);
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(run_alarm_code, ALARM_G00);
  EXPECT_FLOAT_EQ(HeightAt(36, 30), 0.0f) << "nothing after the interfering move";
  EXPECT_EQ(control_point[0], nc_modal.program_start_point[0]) << "back at the program start";
}

struct ToolChangeCase {
  const char* what;
  int32_t atc;
  const char* changes;  // blocks before the plunge
  int32_t current;      // tool in the spindle at the end
  int32_t changer;      // tool at the changer at the end
};

TEST_F(RunControlTest, ToolChangesUnderEachAtcType) {
  // Tool 2 (D10) in the spindle and at the changer; 3 is D20, 4 is D6; 9 is not defined.
  const ToolChangeCase cases[] = {
      {"DIRECT changes at the T word", ATC_DIRECT, "T3\n", 3, 3},
      {"DIRECT with an undefined tool changes nothing", ATC_DIRECT, "T9\n", 2, 2},
      {"WAIT: T only readies the tool", ATC_WAIT, "T3\n", 2, 3},
      {"WAIT: a later M06 changes to it", ATC_WAIT, "T3\nG00 X5.\nM06\n", 3, 3},
      {"WAIT: T with M06", ATC_WAIT, "T3 M06\n", 3, 3},
      {"WAIT: M06 with an undefined tool", ATC_WAIT, "T9\nM06\n", 2, 2},
      {"WAIT2: T only readies the tool", ATC_WAIT2, "T3\n", 2, 3},
      {"WAIT2: M06 without T changes to the readied tool", ATC_WAIT2, "T3\nM06\n", 3, 3},
      {"WAIT2: M06 with T exchanges", ATC_WAIT2, "T3\nM06 T4\n", 3, 4},
      {"WAIT2: exchange then M06 takes the T word's tool", ATC_WAIT2, "T3\nM06 T4\nM06\n", 4, 4},
      {"WAIT2: M06 with an undefined T word", ATC_WAIT2, "T3\nM06 T9\n", 2, 3},
  };
  const double radius[10] = {0, 0, 5, 10, 3, 0, 0, 0, 0, 0};
  for (const ToolChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    DefineBlock(100.0, 60.0, 0.0, 0.5);
    DefineFlatTool(2, 10.0);
    AddFlatTool(3, 20.0);
    AddFlatTool(4, 6.0);
    initial_tool_no = 2;
    machine_definition.atc_type = c.atc;
    WriteProgram(std::string("G00 X30. Y30. Z5.\n") + c.changes + "G00 X30. Y30. Z5.\nG01 Z-1. F300.\nG00 Z5.\nM30\n");
    Run(CMD_RUN_CUT);
    EXPECT_EQ(run_in_progress, 0);
    EXPECT_EQ(current_tool_no, c.current);
    EXPECT_EQ(initial_tool_no, c.changer);
    // The plunge was cut with the tool in the spindle.
    const double r = radius[c.current];
    EXPECT_EQ(HeightAt(30 + r - 1, 30), -1.0f);
    EXPECT_EQ(HeightAt(30 + r + 1, 30), 0.0f);
  }
}

// (mode, tool at the changer) of each repaint.
std::vector<std::pair<int32_t, int32_t>> magazine_repaints;

TEST_F(RunControlTest, ToolChangesRepaintTheMagazineByMode) {
  // 1: the tool in the spindle changed; 2: a tool only reached the changer.
  struct Case {
    const char* what;
    int32_t atc;
    const char* changes;
    std::vector<std::pair<int32_t, int32_t>> repaints;
  };
  const Case cases[] = {
      {"DIRECT", ATC_DIRECT, "T3\n", {{1, 3}}},
      {"WAIT: T readies", ATC_WAIT, "T3\n", {{2, 3}}},
      {"WAIT: T, then M06", ATC_WAIT, "T3\nG00 X5.\nM06\n", {{2, 3}, {1, 3}}},
      {"WAIT2: the exchange", ATC_WAIT2, "T3\nM06 T4\n", {{2, 3}, {1, 3}, {2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefineBlock(100.0, 60.0, 0.0, 0.5);
    DefineFlatTool(2, 10.0);
    AddFlatTool(3, 20.0);
    AddFlatTool(4, 6.0);
    initial_tool_no = 2;
    machine_definition.atc_type = c.atc;
    magazine_repaints.clear();
    run_hooks.repaint_magazine = [](int32_t mode) { magazine_repaints.emplace_back(mode, initial_tool_no); };
    WriteProgram(std::string("G00 X30. Y30. Z5.\n") + c.changes + "G00 X30. Y30. Z5.\nM30\n");
    Run(CMD_RUN_CUT);
    EXPECT_EQ(run_in_progress, 0);
    EXPECT_EQ(magazine_repaints, c.repaints);
  }
}

TEST_F(RunControlTest, PathRunCutsNothingAndLeavesTheToolAtTheStart) {
  control_point[0] = 5.0;
  control_point[1] = 6.0;
  control_point[2] = 50.0;
  WriteProgram(kSlotProgram);
  int paths = 0;
  static int* path_count = nullptr;
  path_count = &paths;
  run_hooks.draw_move_path = [](int32_t pen) {
    EXPECT_EQ(pen, RUN_PATH_TIP);
    ++*path_count;
  };
  SaveUndoSnapshot();  // a path run takes none of its own
  settings.show_progress = 1;
  english_texts = 0;
  Run(CMD_RUN_PATH_TIP);
  EXPECT_EQ(progress_title, "工具先端パス表示");
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(run_mode, 0);
  EXPECT_EQ(run_alarm_code, 0);
  EXPECT_EQ(paths, 4) << "every move is drawn";
  EXPECT_NEAR(RemovedVolume(), 0.0, 1e-9);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), 0.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(control_point[k], nc_modal.program_start_point[k]);
  EXPECT_EQ(control_point[2], 50.0);
}

struct SpindleCase {
  const char* what;
  const char* spindle;  // the block before the plunge
  int32_t alarm;
};

TEST_F(RunControlTest, SpindleCheckAlarms) {
  const SpindleCase cases[] = {
      {"spindle never started", "G00 X30.\n", ALARM_SPINDLE_STOP},
      {"spindle stopped by M05", "S3000 M03\nM05\n", ALARM_SPINDLE_STOP},
      {"speed below the range", "S100 M03\n", ALARM_SPINDLE_RANGE},
      {"speed in the range", "S3000 M03\n", ALARM_NONE},
  };
  for (const SpindleCase& c : cases) {
    SCOPED_TRACE(c.what);
    DefineBlock(100.0, 60.0, 0.0, 0.5);
    spindle_check_mode = 1;  // abort
    settings.spindle_range_given = 1;
    settings.spindle_min = 1000;
    settings.spindle_max = 20000;
    WriteProgram(std::string("G00 X30. Y30. Z5.\n") + c.spindle + "G01 Z-1. F300.\nX50.\nG00 Z5.\nM30\n");
    if (c.alarm != ALARM_NONE) ScriptMessageAnswer(ANSWER_OK);
    Run(CMD_RUN_CUT);
    EXPECT_EQ(run_in_progress, 0);
    EXPECT_EQ(run_alarm_code, c.alarm);
    if (c.alarm != ALARM_NONE) {
      EXPECT_FLOAT_EQ(HeightAt(40, 30), 0.0f) << "the run ended at the first cutting step";
    }
  }
}

TEST_F(RunControlTest, WaitFileThatCannotBeCreatedIsReportedAndPauses) {
  controller_definition.wait_m_code_count = 1;
  controller_definition.wait_m_codes[0] = 100;
  controller_definition.wait_file_names[0] = "waitdir";
  std::filesystem::create_directory(Path("waitdir"));  // a file of that name cannot be made
  WriteProgram("G00 X30. Y30. Z5.\nM100\nG01 Z-1. F300.\nG00 Z5.\nM30\n");
  std::string seen;
  static std::string* box_text = nullptr;
  box_text = &seen;
  UseScriptedMessageAnswers([](const MessageBoxRecord& box) { *box_text = box.text; });
  Run(CMD_RUN_CUT);
  EXPECT_NE(seen.find("waitdir"), std::string::npos) << "the failure was reported";
  ASSERT_EQ(run_in_progress, 1) << "the run paused";
  EXPECT_EQ(wait_file_mode, 0) << "no file is waited for";
  for (int k = 0; k < 5; ++k) {
    AdvanceVirtualClock(500);
    PlatformMessage msg;
    while (PeekNextMessage(&msg, 1)) DispatchWindowMessage(msg);
  }
  EXPECT_EQ(run_in_progress, 1) << "the timer does not resume it";
  ResumeRunByUser(window_);
  Pump();
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(30, 30), -1.0f);
}

TEST_F(RunControlTest, AnyResumeCommandResumesAPausedNormalRunInTheNormalHandler) {
  WriteProgram(kSlotProgram);
  command_line.batch_no_display = 0;
  SetForegroundWindow(window_);
  SetKeyState(KEY_CONTROL, 1);
  SetKeyState(KEY_CONTROL, 0);
  Run(CMD_RUN_CUT);
  ASSERT_EQ(run_in_progress, 1);
  // 32880, 32883 and 32884 are menu commands (the arbor radio, the tool
  // display, the work coordinates), not resumes: the run stays paused.
  for (int32_t id : {32880, 32883, 32884}) {
    DispatchCommand(window_, id);
    EXPECT_EQ(run_in_progress, 1) << id;
    EXPECT_EQ(run_mode, RUN_CUT) << id;
  }
  // The fast run's resume command reaches the normal handler.
  EXPECT_EQ(DispatchCommand(window_, static_cast<int32_t>(CMD_FAST_RESUME_BASE) + RUN_CUT_SHOW), 1);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f);
}

TEST_F(RunControlTest, FastAndPluginRunCommandsDuringARunDoNotNest) {
  static WindowId w = NO_WINDOW;
  static int calls = 0;
  w = window_;
  calls = 0;
  run_hooks.draw_axis_values = [](int32_t) {
    if (calls++ == 0) {
      EXPECT_EQ(DispatchCommand(w, CMD_FAST_RUN_FIRST), 1);
      EXPECT_EQ(DispatchCommand(w, CMD_PLUGIN_RUN_FIRST), 1);
      EXPECT_EQ(DispatchCommand(w, static_cast<int32_t>(CMD_RESUME_BASE) + RUN_CUT), 1);
    }
  };
  WriteProgram(kSlotProgram);
  Run(CMD_RUN_CUT);
  EXPECT_GT(calls, 1);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f);
}

TEST_F(RunControlTest, APausedFastRunIsLeftToTheFastHandler) {
  WriteProgram(kSlotProgram);
  run_in_progress = 1;
  fast_run = 1;
  run_mode = RUN_SKIP_CUT;
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_mode, RUN_SKIP_CUT) << "the normal handler did not take it";
  EXPECT_FLOAT_EQ(HeightAt(40, 30), 0.0f);
  PlatformMessage msg;
  ASSERT_EQ(PeekNextMessage(&msg, 1), 1);
  EXPECT_EQ(msg.kind, MSG_COMMAND);
  EXPECT_EQ(LowWord(msg.wparam), static_cast<uint32_t>(CMD_FAST_RESUME_BASE) + RUN_SKIP_CUT);
  run_in_progress = 0;
  fast_run = 0;
  run_mode = 0;
}

// The fast run sweeps on the cutting threads: the workpiece does not depend
// on their number, and no thread outlives the run.
TEST_F(RunControlTest, FastRunSweepsGiveTheSameWorkpieceOnAnyThreadCount) {
  DefineBlock(100.0, 60.0, 0.0, 0.1);
  DefineFlatTool(2, 10.0);
  const char* program =
      "G90 G00 X5. Y10. Z5.\n"
      "G01 Z-3. F300.\n"
      "X90.\n"
      "Y20.\n"
      "X5.\n"
      "G02 X45. Y30. R25.\n"
      "G01 X80. Y50. Z-2.\n"
      "G03 X60. Y40. I-10. J-5.\n"
      "G00 Z5.\n"
      "M30\n";
  sweep_band_pacing = 0;
  std::vector<float> reference;
  for (int32_t bands : {0, 1, 3, 8}) {
    SCOPED_TRACE("bands " + std::to_string(bands));
    SetCutBandCount(bands);
    std::fill(grid_heights, grid_heights + static_cast<size_t>(grid_nx) * grid_ny,
              static_cast<float>(stock_top_corner[2]));
    WriteProgram(program);
    const int64_t banded = sweep_banded_sweeps;
    Run(CMD_FAST_RUN_LAST);
    EXPECT_EQ(run_alarm_code, 0);
    EXPECT_EQ(run_in_progress, 0);
    EXPECT_EQ(CountRunningCutThreads(), 0);
    if (bands >= 2) {
      EXPECT_GT(sweep_banded_sweeps, banded) << "the sweeps took the threads";
    }
    std::vector<float> heights(grid_heights, grid_heights + static_cast<size_t>(grid_nx) * grid_ny);
    if (reference.empty()) {
      reference = heights;
      EXPECT_FLOAT_EQ(HeightAt(50, 10), -3.0f);
    } else {
      EXPECT_EQ(std::memcmp(heights.data(), reference.data(), heights.size() * sizeof(float)), 0);
    }
  }
  SetCutBandCount(0);
  sweep_band_pacing = 1;
}

TEST_F(RunControlTest, CancelledOptimisationDialogEndsTheCommand) {
  static int opened = 0;
  opened = 0;
  command_line.batch_no_display = 0;
  run_hooks.nc_optimisation_dialog = []() { return int32_t{0}; };
  run_hooks.open_nc_output_files = []() { ++opened; };
  WriteProgram(kSlotProgram);
  Run(CMD_RUN_OPTIMISE);
  EXPECT_EQ(run_mode, 0);
  EXPECT_EQ(optimize_output_active, 0);
  EXPECT_EQ(opened, 0);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), 0.0f);
}

TEST_F(RunControlTest, OptimisationRunWritesTheWordsOfBlocksWithoutMotion) {
  static std::string words;
  static int steps = 0;
  static bool finite = true;
  words.clear();
  steps = 0;
  finite = true;
  run_hooks.write_opt_nc_text = [](const char* text) { words += text; };
  run_hooks.record_output_step = [](int32_t, int32_t, double volume_rate, double torque_rate) {
    ++steps;
    finite = finite && std::isfinite(volume_rate) && std::isfinite(torque_rate);
  };
  WriteProgram("G00 X30. Y30. Z5.\nS3000 M03\nT2\nG01 Z-1. F300.\nX40.\nG00 Z5.\nM30\n");
  Run(CMD_RUN_OPTIMISE);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(words, "M03S3000\nT02\nM30\n");
  EXPECT_GT(steps, 10);
  EXPECT_TRUE(finite);
}

// ---------------------------------------------------------------------------
// NURBS motions through the curve hooks: a straight "curve" from A to B, one
// span over [0, 1].

struct TestCurve {
  double a[3] = {0, 0, 0};
  double b[3] = {0, 0, 0};
};
TestCurve test_curve;

void InstallTestCurve() {
  nc_parser_hooks.read_nurbs_block = [](int32_t*, const char*, char) {
    current_motion.axis_moved = 1;
    for (int k = 0; k < 3; ++k) current_motion.block_end_point[k] = test_curve.b[k];
    return 1;
  };
  run_hooks.nurbs_spans = [](int32_t* first, int32_t* last) {
    *first = 3;
    *last = 3;
    return int32_t{1};
  };
  run_hooks.nurbs_span_knots = [](int32_t, double* t0, double* t1) {
    *t0 = 0.0;
    *t1 = 1.0;
  };
  run_hooks.nurbs_span_length = [](int32_t) {
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (test_curve.b[k] - test_curve.a[k]) * (test_curve.b[k] - test_curve.a[k]);
    return std::sqrt(d2);
  };
  run_hooks.nurbs_point = [](int32_t, double t, double p[3]) {
    for (int k = 0; k < 3; ++k) p[k] = test_curve.a[k] + t * (test_curve.b[k] - test_curve.a[k]);
  };
}

TEST_F(RunControlTest, NurbsMotionIsSteppedAlongTheCurve) {
  test_curve = TestCurve{{30, 30, -1}, {50, 30, -1}};
  InstallTestCurve();
  WriteProgram("G00 X30. Y30. Z5.\nG01 Z-1. F300.\nG6.2 P4 K0. X50. Y30. Z-1.\nG00 Z5.\nM30\n");
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_alarm_code, 0);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -1.0f);
  EXPECT_FLOAT_EQ(HeightAt(50, 30), -1.0f);
  EXPECT_FLOAT_EQ(HeightAt(40, 36), 0.0f);
}

TEST_F(RunControlTest, NurbsStepsWithoutTravelHaveNoInfiniteLoad) {
  // A larger tool is changed in over a hole and the curve stays at the hole:
  // every step has zero travel, the first one still removes stock.
  AddFlatTool(3, 20.0);
  machine_definition.atc_type = ATC_DIRECT;
  for (int32_t kind : {CUT_LIMIT_AREA, CUT_LIMIT_RATE}) {
    SCOPED_TRACE(kind);
    DefineBlock(100.0, 60.0, 0.0, 0.5);
    DefineFlatTool(2, 10.0);
    AddFlatTool(3, 20.0);
    CutLimit& lim = cut_limit_records[3];
    lim.kind = kind;
    for (float& v : lim.limits) v = 1.0e6f;
    test_curve = TestCurve{{40, 30, -1}, {40, 30, -1}};
    InstallTestCurve();
    WriteProgram(
        "G00 X40. Y30. Z5.\nG01 Z-1. F300.\nT3\nG6.2 P4 K0. X40. Y30. Z-1.\nG01 X50.\nG00 Z5.\nM30\n");
    Run(CMD_RUN_CUT);
    EXPECT_EQ(overload_flag, 0);
    EXPECT_EQ(run_alarm_code, 0);
    EXPECT_FLOAT_EQ(HeightAt(48, 30), -1.0f) << "the larger tool cut at the hole";
  }
}

// ---------------------------------------------------------------------------
// The sample program with the sample definition files over a defined block.

class SampleRunTest : public RunControlTest {
 protected:
  void SetUp() override {
    RunControlTest::SetUp();
    for (const char* name : {"FANUC_1000.CTL", "SAMPLE.TTL", "SAMPLE_HOLDER.ATL", "VMC_3AXIS.MTL", "pocket.nc"})
      WriteFileBytes(Path(name), ReadFileBytes(SamplePath(name)));
    definition_files.controller_file_path = Path("FANUC_1000.CTL");
    definition_files.tool_file_path = Path("SAMPLE.TTL");
    definition_files.machine_file_path = Path("VMC_3AXIS.MTL");
    ReadControllerDefinition();
    ReadMachineDefinition();
    ReadToolTable();
    DeriveAxisMapping();
    nc_program.nc_file_path = Path("pocket.nc");
  }
};

TEST_F(SampleRunTest, PocketProgramCutsThePocket) {
  ASSERT_EQ(machine_definition.atc_type, ATC_WAIT);
  ASSERT_TRUE(tool_shapes[2].defined);
  const double r = tool_shapes[2].diameter / 2.0;  // the program's T2
  // The sample tool's SHIFT equals H02 (offset plus wear), so G43 H2 puts
  // the tool tip at the programmed Z over G54 (all zero): a block with its
  // top at Z0 is cut 3 mm deep by the program's Z-3.
  ASSERT_EQ(controller_definition.work_offsets[1][2], 0.0f);
  ASSERT_NEAR(tool_shift_table[2],
              static_cast<double>(controller_definition.tool_length_offsets[2]) +
                  static_cast<double>(controller_definition.tool_length_wear[2]),
              1e-4);
  const double top = 0.0;
  DefineBlock(100.0, 60.0, top, 0.25);
  // The tool starts well above the block.
  control_point[0] = control_point[1] = 0.0;
  control_point[2] = 200.0;
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(run_alarm_code, 0);
  EXPECT_EQ(nc_program.nc_error_code, 0);
  EXPECT_EQ(current_tool_no, 2);
  // The tool centre runs around a 20 x 20 square with corners of R5 about
  // (50, 30), and the plunge and the final half circle clear its middle: the
  // pocket is a (20 + 2r) square with corners of R(5 + r), 3 mm deep.
  const double side = 20.0 + 2.0 * r;
  const double corner = 5.0 + r;
  const double area = side * side - (4.0 - kPi) * corner * corner;
  const double expected = area * 3.0;
  EXPECT_NEAR(RemovedVolume(), expected, expected * 0.02);
  const double bottom = top - 3.0;
  struct Node {
    double x, y, z;
  } nodes[] = {
      {50, 30, bottom},                                                     // centre
      {50 - side / 2 + 0.5, 30, bottom}, {50 - side / 2 - 0.5, 30, top},   // left wall
      {50, 30 + side / 2 - 0.5, bottom}, {50, 30 + side / 2 + 0.5, top},   // top wall
      {55 + 0.6 * corner, 35 + 0.6 * corner, bottom},                       // in the corner round
      {55 + 0.75 * corner, 35 + 0.75 * corner, top},                        // outside it
      {10, 10, top},
  };
  for (const Node& n : nodes) EXPECT_NEAR(HeightAt(n.x, n.y), n.z, 1e-4) << n.x << ", " << n.y;
}

// ---------------------------------------------------------------------------
// NURBS blocks read by the reader and cut by the run, against the same path
// programmed as lines and arcs.

class NurbsRunTest : public RunControlTest {
 protected:
  void SetUp() override {
    RunControlTest::SetUp();
    InstallNurbsRunHooks();
    DefineBlock(100.0, 100.0, 0.0, 0.5);
    DefineBallTool(2, 10.0);
    move_pitch = 0.1;
  }
  void TearDown() override {
    for_each_nurbs_point = nullptr;
    RunControlTest::TearDown();
  }
  void DefineBallTool(int n, double diameter) {
    FreeToolArrays();
    tool_table_capacity = 20;
    ASSERT_EQ(AllocToolArrays(), 1);
    ToolShape& s = tool_shapes[static_cast<size_t>(n)];
    s.defined = 1;
    s.type = TOOL_BALL;
    s.diameter = static_cast<float>(diameter);
    s.corner_radius = static_cast<float>(diameter / 2);
    s.effective_length = 40.0f;
    tool_length_records[static_cast<size_t>(n)].kind = LENGTH_NONE;
    tool_length_records[static_cast<size_t>(n)].values[0] = 60.0f;
    current_tool_no = n;
    ASSERT_EQ(SelectTool(n, 1, 0), 1);
    SelectTool(n, 0, grid_pitch);
    ASSERT_EQ(current_tool_profile.current_tool.type, TOOL_BALL);
  }
  std::vector<float> Cut(const std::string& program) {
    DefineBlock(100.0, 100.0, 0.0, 0.5);
    move_pitch = 0.1;
    WriteProgram(program);
    Run(CMD_RUN_CUT);
    EXPECT_EQ(run_alarm_code, 0);
    EXPECT_EQ(nurbs_curve.buffers_allocated, 0) << "freed at the end of the run";
    return std::vector<float>(grid_heights, grid_heights + grid_cells);
  }
  static float MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0;
    size_t at = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::fabs(a[i] - b[i]) > d) {
        d = std::fabs(a[i] - b[i]);
        at = i;
      }
    if (d > 1e-3f)
      ADD_FAILURE() << "largest difference at node (" << at % grid_nx << ", " << at / grid_nx << "): " << a[at]
                    << " vs " << b[at];
    return d;
  }
};

const char kQuarterNurbs[] =
    "G90 G00 X70. Y20. Z5.\nG01 Z-2. F300.\n"
    "G6.2 P3 K0. X70. Y20. Z-2. R1.\nK0. X70. Y70. R0.7071067811865476\nK0. X20. Y70. R1.\n"
    "K1.\nK1.\nK1.\nG00 Z5.\nM30\n";
const char kQuarterArc[] = "G90 G00 X70. Y20. Z5.\nG01 Z-2. F300.\nG03 X20. Y70. R50.\nG00 Z5.\nM30\n";

TEST_F(NurbsRunTest, QuarterCircleCutsAsTheArc) {
  auto nurbs = Cut(kQuarterNurbs);
  auto arc = Cut(kQuarterArc);
  // Both step at 0.1 mm with a 5 mm ball: they differ by the step scallop only.
  EXPECT_LT(MaxDifference(nurbs, arc), 2e-3f);
  EXPECT_NEAR(HeightAt(20 + 50 * std::cos(kPi / 4), 20 + 50 * std::sin(kPi / 4)), -2.0, 0.01);
}

TEST_F(NurbsRunTest, StraightCurveCutsAsTheLine) {
  auto nurbs = Cut(
      "G90 G00 X30. Y30. Z5.\nG01 Z-1. F300.\n"
      "G6.2 P2 K0. X30. Y30. Z-1.\nK0. X40.\nK0.5 X60. Y30.\nK1.\nK1.\nG00 Z5.\nM30\n");
  auto line = Cut("G90 G00 X30. Y30. Z5.\nG01 Z-1. F300.\nX60.\nG00 Z5.\nM30\n");
  EXPECT_LT(MaxDifference(nurbs, line), 2e-3f);
}

TEST_F(NurbsRunTest, RotatedCurveIsTheUnrotatedCutTurned) {
  auto plain = Cut(kQuarterNurbs);
  std::string rotated = kQuarterNurbs;
  rotated.insert(0, "G68 X50. Y50. R90.\n");
  auto turned = Cut(rotated);
  // +90 degrees about (50, 50): node (x, y) holds what (50 + (y - 50), 50 - (x - 50)) held.
  float worst = 0;
  for (int32_t j = 0; j < grid_ny; ++j) {
    for (int32_t i = 0; i < grid_nx; ++i) {
      const int32_t si = j, sj = grid_nx - 1 - i;
      worst = std::max(worst, std::fabs(turned[GridIndex(i, j)] - plain[GridIndex(si, sj)]));
    }
  }
  EXPECT_LT(worst, 1e-4f);
}

TEST_F(NurbsRunTest, AbandonedRunFreesTheCurve) {
  WriteProgram(kQuarterNurbs);
  stop_mode = STOP_SINGLE_BLOCK;
  Run(CMD_RUN_CUT);
  for (int i = 0; i < 4 && run_in_progress && !nurbs_curve.buffers_allocated; ++i) {
    ResumeRunByUser(window_);
    Pump();
  }
  ASSERT_EQ(run_in_progress, 1);
  ASSERT_EQ(nurbs_curve.buffers_allocated, 1);
  AbandonRun(window_);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(nurbs_curve.buffers_allocated, 0);
}

TEST_F(NurbsRunTest, BlockBeyondTheLimitsStopsTheRunNamingTheFile) {
  WriteProgram("G90 G00 Z5.\nX30. Y30.\nG6.2 P17 K0. X40.\nK0. X50.\nK1.\nG00 Z10.\nM30\n");
  ScriptMessageAnswer(ANSWER_OK);
  const int saved_language = english_texts;
  english_texts = 1;
  Run(CMD_RUN_CUT);
  english_texts = saved_language;
  EXPECT_EQ(run_alarm_code, 100 + NC_ERROR_NURBS_LIMIT);
  const auto& boxes = message_box_log;
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, nc_program.nc_file_path);
  EXPECT_NE(boxes.back().caption.find("NURBS"), std::string::npos) << boxes.back().caption;
  EXPECT_NE(boxes.back().caption.find("Line)"), std::string::npos) << boxes.back().caption;
}


// A measuring run writes the needed-length file through the result-file
// hooks: the program's path, then one line for the tool that cut.
TEST_F(RunControlTest, MeasuringRunWritesTheNeededLengthFile) {
  InstallResultFileHooks();
  english_texts = 1;
  height_check_mode = 1;
  ResetHeadlessRecord();
  WriteProgram(kSlotProgram);
  Run(CMD_RUN_CUT);
  EXPECT_EQ(run_alarm_code, 0);
  EXPECT_EQ(ReadFileBytes(Path("height.txt")), Path("run.nc") + "\nT02:Flat End mill:Height=   4.000\n");
  EXPECT_TRUE(headless_record.opened_files.empty());  // no-display mode opens nothing
  english_texts = 0;
}


// A G41 outside profile cut in a whole run: the wall stands on the contour.
// Nodes 0.03 mm inside the boss keep the stock; nodes just outside it, away
// from its corners, are at the cutting depth.
TEST_F(RunControlTest, OutsideProfileUnderG41PutsTheWallOnTheContour) {
  for (int pre_read : {0, 1}) {
    InstallCutterCompHooks();
    InstallLookAheadHooks();
    controller_definition.tool_radius_offsets[1] = 5.0f;
    controller_definition.pre_read_depth = pre_read;
    ResetBlockHeights();
    nc_program.nc_file_path = SamplePath("profile_g41.nc");
    Run(CMD_RUN_CUT);
    EXPECT_EQ(run_alarm_code, 0) << "PRE READ " << pre_read;
    for (double y = 20; y <= 40; y += 5) {
      EXPECT_FLOAT_EQ(HeightAt(30.0, y), 0.0f) << "left wall inside, y " << y << " PRE READ " << pre_read;
      EXPECT_FLOAT_EQ(HeightAt(29.5, y), -3.0f) << "left wall outside, y " << y << " PRE READ " << pre_read;
      EXPECT_FLOAT_EQ(HeightAt(70.0, y), 0.0f) << "right wall inside, y " << y << " PRE READ " << pre_read;
      EXPECT_FLOAT_EQ(HeightAt(70.5, y), -3.0f) << "right wall outside, y " << y << " PRE READ " << pre_read;
    }
    for (double x = 35; x <= 65; x += 5) {
      EXPECT_FLOAT_EQ(HeightAt(x, 45.0), 0.0f) << "top inside, x " << x << " PRE READ " << pre_read;
      EXPECT_FLOAT_EQ(HeightAt(x, 45.5), -3.0f) << "top outside, x " << x << " PRE READ " << pre_read;
      EXPECT_FLOAT_EQ(HeightAt(x, 15.0), 0.0f) << "bottom inside, x " << x << " PRE READ " << pre_read;
      EXPECT_FLOAT_EQ(HeightAt(x, 14.5), -3.0f) << "bottom outside, x " << x << " PRE READ " << pre_read;
    }
    // The boss itself is untouched.
    EXPECT_FLOAT_EQ(HeightAt(50, 30), 0.0f);
  }
  executor_hooks = ExecutorHooks();
  nc_parser_hooks.compensation_holds_motion = nullptr;
  controller_definition.pre_read_depth = 0;
}

// CHECK RADIUS OFFSET with the stop flag: the run pauses at each block whose
// offset elements do not meet (both corners of a U-turn narrower than the tool).
TEST_F(RunControlTest, RadiusOffsetAlarmPausesTheRun) {
  InstallCutterCompHooks();
  InstallLookAheadHooks();
  controller_definition.tool_radius_offsets[1] = 5.0f;
  controller_definition.radius_offset_check.stop = 1;
  controller_definition.radius_offset_check.any_set = 1;
  WriteProgram("G90 G00 X20. Y20. Z5.\nG01 Z-1. F300.\nG41 D1 G01 Y30.\nX60.\nY32.\nX20.\nG40 Y20.\nG00 Z5.\nM30\n");
  EXPECT_EQ(RunResumingEachPause(CMD_RUN_CUT), 2);
  EXPECT_EQ(run_in_progress, 0);
  executor_hooks = ExecutorHooks();
  nc_parser_hooks.compensation_holds_motion = nullptr;
}

// CHECK REVERSE ARC NO: the offset of an arc smaller than the tool runs the
// other way round its centre (radius -2 here) and the run cuts it so. The
// same path written out without compensation cuts the same nodes.
TEST_F(RunControlTest, ReversedOffsetArcIsCutOnTheFarSideOfItsCentre) {
  controller_definition.check_reverse_arc = 0;
  auto cut = [&](const std::string& text, int pre_read) { return CutHeights(text, pre_read); };
  InstallCutterCompHooks();
  InstallLookAheadHooks();
  const std::string compensated =
      "G90 G00 X20. Y10. Z5.\nG01 Z-1. F300.\nG41 D1 G01 Y20.\nX30.\nG03 X36. Y20. R3.\n"
      "G01 X60.\nG40 Y10.\nG00 Z5.\nM30\n";
  // The offset path: corner moves round the arc's ends, and the arc of
  // radius 2 about (33,20) through (33,22), not (33,18).
  const std::string written_out =
      "G90 G00 X20. Y10. Z5.\nG01 Z-1. F300.\nY25.\nX30.\nX35.\nY20.\nG03 X31. Y20. I-2. J0\n"
      "G01 Y25.\nX36.\nX60.\nY10.\nG00 Z5.\nM30\n";
  const std::vector<float> want = cut(written_out, 0);
  for (int pre_read : {0, 1}) {
    const std::vector<float> got = cut(compensated, pre_read);
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    for (size_t n = 0; n < got.size(); ++n)
      if (got[n] != want[n]) ++differing;
    EXPECT_EQ(differing, 0) << "PRE READ " << pre_read;
    // Beyond the tool's reach from the arc's top side, within it from the
    // bottom side a mirrored arc would take.
    EXPECT_FLOAT_EQ(HeightAt(33.0, 13.5), 0.0f) << "PRE READ " << pre_read;
    EXPECT_FLOAT_EQ(HeightAt(33.0, 26.5), -1.0f) << "PRE READ " << pre_read;
  }
  executor_hooks = ExecutorHooks();
  nc_parser_hooks.compensation_holds_motion = nullptr;
  controller_definition.pre_read_depth = 0;
}

// ---------------------------------------------------------------------------
// The fast run (32881 skip cutting, 32882 cut and show): one sweep per move
// where the sweep takes it, stepping elsewhere, on this thread alone.

// draw_axis_values calls per source line: a swept move draws once, a move
// stepped n times draws once more per step with the step number.
struct AxisCall {
  int32_t line;
  int32_t step;
};
std::vector<AxisCall> axis_calls;

void RecordAxisValues(int32_t step) { axis_calls.push_back({nc_program.read_line_no, step}); }

int CallsOnLine(int32_t line) {
  int n = 0;
  for (const AxisCall& c : axis_calls) n += c.line == line;
  return n;
}

int LastStepOnLine(int32_t line) {
  int s = 0;
  for (const AxisCall& c : axis_calls)
    if (c.line == line) s = std::max(s, static_cast<int>(c.step));
  return s;
}

class FastRunTest : public RunControlTest {
 protected:
  void SetUp() override {
    RunControlTest::SetUp();
    axis_calls.clear();
    run_hooks.draw_axis_values = RecordAxisValues;
  }
  std::vector<float> Heights() const { return std::vector<float>(grid_heights, grid_heights + grid_cells); }
  std::vector<float> CutWith(int32_t command, const std::string& program) {
    const double pitch = move_pitch;
    DefineBlock(100.0, 60.0, 0.0, grid_pitch);
    move_pitch = pitch;
    // The tool starts high above the block.
    control_point[0] = control_point[1] = 0.0;
    control_point[2] = 200.0;
    axis_calls.clear();
    WriteProgram(program);
    Run(command);
    EXPECT_EQ(run_in_progress, 0);
    EXPECT_EQ(run_alarm_code, 0);
    EXPECT_EQ(fast_run, 0) << "cleared at the end";
    return Heights();
  }
  static float MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
  }
};

TEST_F(FastRunTest, EdgeCasesSweepOrStepAsTheMoveAsks) {
  move_pitch = 1.0;
  // Lines: 1 rapid, 2 plunge, 3 level cut, 4 ramp of 2.00998, 5 XY arc,
  // 6 helix, 7 rapid up, 8 rapid over, 9 plunge, 10 G18 arc of a flat tool.
  const char* program =
      "G90 G17 G00 X30. Y30. Z5.\n"
      "G01 Z-1. F300.\n"
      "X50.\n"
      "X52. Z-1.2\n"
      "G03 X62. Y30. R5.\n"
      "G02 X52. Y30. Z-1.5 R5.\n"
      "G00 Z5.\n"
      "G18 G00 X70. Y50.\nG01 Z-1.\nG02 X80. Z-1. R5.\n"
      "G00 Z5.\nM30\n";
  const std::vector<float> fast = CutWith(CMD_FAST_RUN_FIRST, program);
  EXPECT_EQ(CallsOnLine(2), 2) << "a Z plunge is stamped once";
  EXPECT_EQ(CallsOnLine(3), 1) << "a level cut is one sweep";
  EXPECT_EQ(LastStepOnLine(4), 2) << "trunc(2.00998 / 1 + 0.99) steps";
  EXPECT_EQ(CallsOnLine(5), 1) << "an XY arc is swept";
  EXPECT_GT(LastStepOnLine(6), 10) << "a helix is stepped";
  EXPECT_GT(LastStepOnLine(10), 10) << "a G18 arc of a flat tool is stepped";
  if (HasFailure())
    for (int32_t line = 1; line <= 12; ++line)
      std::printf("line %d: %d calls, last step %d\n", line, CallsOnLine(line), LastStepOnLine(line));
  EXPECT_FLOAT_EQ(HeightAt(30, 30), -1.0f) << "the plunge cut at its end";
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -1.0f);
  const std::vector<float> normal = CutWith(CMD_RUN_SKIP_CUT, program);
  EXPECT_EQ(LastStepOnLine(4), 3) << "the normal run steps the ramp 3 times";
  // The swept level cut and XY arc agree with the steps of the normal run.
  const double points[][2] = {{40, 30}, {57, 35}, {62, 30}};
  for (const auto& xy : points) {
    const size_t at = static_cast<size_t>(GridIndex(static_cast<int32_t>(std::lround(xy[0] / grid_pitch)),
                                                    static_cast<int32_t>(std::lround(xy[1] / grid_pitch))));
    EXPECT_NEAR(fast[at], normal[at], 1e-5) << xy[0] << ", " << xy[1];
  }
}

TEST_F(FastRunTest, EveryCutNodeHoldsOnlyTheColourCode) {
  CutWith(CMD_FAST_RUN_LAST, kSlotProgram);
  const uint8_t colour = current_tool_profile.current_tool_colour_code;
  int cut = 0;
  for (int32_t i = 0; i < grid_cells; ++i) {
    if (grid_heights[i] < 0.0f) {
      ++cut;
      ASSERT_EQ(grid_attributes[i], colour) << "node " << i;
    }
  }
  EXPECT_GT(cut, 100);
}

TEST_F(FastRunTest, PauseKeyThenGoResumesInFastMode) {
  WriteProgram(kSlotProgram);
  command_line.batch_no_display = 0;
  SetForegroundWindow(window_);
  worker_bands = 4;
  static int nested = 0;
  static WindowId w = NO_WINDOW;
  nested = 0;
  w = window_;
  run_hooks.draw_axis_values = [](int32_t) {
    EXPECT_EQ(CountRunningCutThreads(), 0) << "no worker thread in a fast run";
    if (nested++ == 0) {
      EXPECT_EQ(DispatchCommand(w, CMD_FAST_RUN_LAST), 1);
      EXPECT_EQ(DispatchCommand(w, CMD_RUN_CUT), 1);
    }
  };
  SetKeyState(KEY_CONTROL, 1);
  SetKeyState(KEY_CONTROL, 0);
  Run(CMD_FAST_RUN_FIRST);
  ASSERT_EQ(run_in_progress, 1);
  EXPECT_EQ(run_mode, RUN_SKIP_CUT);
  EXPECT_EQ(fast_run, 1);
  ResumeRunByUser(window_);
  PlatformMessage msg;
  ASSERT_EQ(PeekNextMessage(&msg, 0), 1);
  EXPECT_EQ(LowWord(msg.wparam), static_cast<uint32_t>(CMD_FAST_RESUME_BASE) + RUN_SKIP_CUT);
  Pump();
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(run_mode, 0);
  EXPECT_EQ(fast_run, 0);
  EXPECT_GT(nested, 1);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f);
}

TEST_F(FastRunTest, InterferenceInPauseModePausesAndLogs) {
  interference_mode = 2;
  WriteProgram("G00 X30. Y30. Z5.\nG00 Z-2.\nX40.\nG00 Z5.\nM30\n");
  EXPECT_EQ(RunResumingEachPause(CMD_FAST_RUN_LAST), 2);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_FLOAT_EQ(HeightAt(36, 30), -2.0f);
  EXPECT_NE(ReadFileBytes(Path("interference.txt")).find("RAPID(G00)"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Path("interference2.txt")));
}

TEST_F(FastRunTest, AbandonRestoresTheClearances) {
  settings.tool_clearance_mode = 2;
  settings.clearance_values[0] = 0.3f;
  ComputeClearanceRadii();
  const double before = current_tool_profile.tool_clearance;
  ASSERT_GT(before, 0.0);
  WriteProgram(kSlotProgram);
  command_line.batch_no_display = 0;
  SetForegroundWindow(window_);
  SetKeyState(KEY_CONTROL, 1);
  SetKeyState(KEY_CONTROL, 0);
  Run(CMD_FAST_RUN_LAST);
  ASSERT_EQ(run_in_progress, 1);
  EXPECT_EQ(current_tool_profile.tool_clearance, 0.0) << "no clearance in a fast run";
  AbandonRun(window_);
  EXPECT_EQ(fast_run, 0);
  EXPECT_EQ(run_mode, 0);
  EXPECT_DOUBLE_EQ(current_tool_profile.tool_clearance, before);
}

TEST_F(FastRunTest, FirstRunUnderRunTypeMemoryLoadsTheProgram) {
  controller_definition.run_from_memory = 1;
  UnloadNcProgram();
  CutWith(CMD_FAST_RUN_LAST, kSlotProgram);
  EXPECT_FLOAT_EQ(HeightAt(40, 30), -3.0f);
  controller_definition.run_from_memory = 0;
  UnloadNcProgram();
}

TEST_F(FastRunTest, ScriberScribesAsInTheNormalRun) {
  ToolShape& s = tool_shapes[2];
  s.type = TOOL_KEGAKI;
  s.diameter = 1.0f;
  ASSERT_EQ(SelectTool(2, 1, 0), 1);
  SelectTool(2, 0, grid_pitch);
  const char* program = "G00 X30. Y30. Z5.\nG01 Z-0.2 F300.\nX50. Y40.\nG03 X50. Y20. R10.\nG00 Z5.\nM30\n";
  const std::vector<float> normal = CutWith(CMD_RUN_CUT_SHOW, program);
  const std::vector<float> fast = CutWith(CMD_FAST_RUN_LAST, program);
  EXPECT_LT(HeightAt(40, 35), 0.0f) << "the line is scribed";
  EXPECT_EQ(MaxDifference(fast, normal), 0.0f);
}

TEST_F(FastRunTest, NurbsBlockCutsAsInTheNormalRun) {
  test_curve = TestCurve{{30, 30, -1}, {50, 40, -1}};
  InstallTestCurve();
  const char* program = "G00 X30. Y30. Z5.\nG01 Z-1. F300.\nG6.2 P4 K0. X50. Y40. Z-1.\nG00 Z5.\nM30\n";
  const std::vector<float> normal = CutWith(CMD_RUN_CUT_SHOW, program);
  const std::vector<float> fast = CutWith(CMD_FAST_RUN_FIRST, program);
  EXPECT_EQ(MaxDifference(fast, normal), 0.0f);
  EXPECT_FLOAT_EQ(HeightAt(40, 35), -1.0f);
}

class FastSampleRunTest : public SampleRunTest {};

TEST_F(FastSampleRunTest, PocketAgreesWithTheNormalRun) {
  move_pitch = 0.1;
  auto cut = [this](int32_t command) {
    DefineBlock(100.0, 60.0, 0.0, 0.25);
    move_pitch = 0.1;
    control_point[0] = control_point[1] = 0.0;
    control_point[2] = 200.0;
    Run(command);
    EXPECT_EQ(run_alarm_code, 0);
    return std::vector<float>(grid_heights, grid_heights + grid_cells);
  };
  const double reach = 5.0 + tool_shapes[2].diameter / 2.0;
  const double centres[][2] = {{55, 35}, {45, 35}, {45, 25}, {55, 25}, {55, 30}};
  for (int32_t bands : {1, 4}) {
    SCOPED_TRACE(bands);
    worker_bands = bands;
    const std::vector<float> normal = cut(CMD_RUN_CUT_SHOW);
    worker_bands = bands;
    const std::vector<float> fast = cut(CMD_FAST_RUN_LAST);
    int compared = 0;
    for (int32_t j = 0; j < grid_ny; ++j) {
      for (int32_t i = 0; i < grid_nx; ++i) {
        const double x = grid_origin[0] + i * grid_pitch, y = grid_origin[1] + j * grid_pitch;
        bool near_reach = false;
        for (const auto& c : centres) near_reach |= std::fabs(std::hypot(x - c[0], y - c[1]) - reach) < 0.01;
        if (near_reach) continue;
        const size_t at = static_cast<size_t>(GridIndex(i, j));
        ASSERT_NEAR(fast[at], normal[at], 1e-5) << x << ", " << y;
        ++compared;
      }
    }
    EXPECT_GT(compared, grid_nx * grid_ny / 2);
  }
  worker_bands = 0;
}

// A ball program with ramps and G18/G19 arcs: the fast run's sweeps against
// the normal run's steps every 0.1 mm differ by no more than the stepping
// scallops (p^2 / 8r over the ball's section r at the node, twice for the
// arcs' sagitta). No node lies exactly at the ball's radius from a path,
// where the two kernels' boundary rules differ.
TEST_F(NurbsRunTest, FastBallRunAgreesWithinTheStepScallops) {
  const char* program =
      "G90 G17 G00 X20.2 Y20.2 Z5.\nG01 Z-1. F300.\n"
      "X40.2 Z-2.\nY40.2 Z-1.5\nX20.2 Y50.2 Z-2.5\n"
      "G00 Z5.\nG18 G00 X30.2 Y70.2\nG01 Z-1.\nG02 X40.2 Z-1. R5.\n"
      "G00 Z5.\nG19 G00 X60.2 Y60.2\nG01 Z-1.\nG03 Y72.2 Z-1. R6.\n"
      "G00 Z5.\nM30\n";
  auto start_high = [] {
    control_point[0] = control_point[1] = 0.0;
    control_point[2] = 200.0;
  };
  start_high();
  const std::vector<float> normal = Cut(program);
  DefineBlock(100.0, 100.0, 0.0, 0.5);
  move_pitch = 0.1;
  WriteProgram(program);
  start_high();
  Run(CMD_FAST_RUN_LAST);
  EXPECT_EQ(run_alarm_code, 0);
  EXPECT_EQ(fast_run, 0);
  const std::vector<float> fast(grid_heights, grid_heights + grid_cells);
  EXPECT_LT(HeightAt(30, 20), -1.2f) << "the ramp was cut";
  EXPECT_LT(HeightAt(35, 70), -1.0f) << "the G18 arc was cut";
  // The outermost nodes lie 4.8 mm from a path, where the ball's section is
  // sqrt(5^2 - 4.8^2) = 1.4 mm in radius: the scallop of the steps there.
  const double section = std::sqrt(5.0 * 5.0 - 4.8 * 4.8);
  const float bound = static_cast<float>(2 * 0.1 * 0.1 / (8 * section) + 1e-5);
  float largest = 0;
  for (size_t k = 0; k < fast.size(); ++k) largest = std::max(largest, std::fabs(fast[k] - normal[k]));
  EXPECT_LE(largest, bound);
}

}  // namespace

// A G52 in the middle of a compensated profile interrupts the offset: the
// element before it keeps the old work offset and ends at its own offset end
// (no 10 mm jump: the wall before it is where the contour is), and the G52
// element, X10. back in the new coordinates, is offset to the far side of its
// direction: its end, machine (30,40), lies on the boss's edge, so the tool
// gouges the boss there, as the controller does. PRE READ on and off cut the
// same nodes.
TEST_F(RunControlTest, G52InsideACompensatedProfileGougesWhereTheOffsetIsInterrupted) {
  auto cut = [&](const std::string& text, int pre_read) { return CutHeights(text, pre_read); };
  InstallCutterCompHooks();
  InstallLookAheadHooks();
  const std::string text =
      "G90 G00 X10. Y5. Z5.\nG01 Z-1. F300.\nG41 D1 G01 X30. Y10.\nY45.\nG52 X10.\nX60.\nY15.\nX10.\n"
      "G40 G01 X0 Y5.\nG00 Z5.\nG52 X0\nM30\n";
  const std::vector<float> off = cut(text, 0);
  // The wall before the G52 at x 25 + 5: half a node pitch inside the boss keeps the stock.
  EXPECT_FLOAT_EQ(HeightAt(30.5, 30.0), 0.0f);
  EXPECT_FLOAT_EQ(HeightAt(29.5, 30.0), -1.0f);
  // The gouge: 3 mm from the G52 element's end, well inside the boss.
  EXPECT_FLOAT_EQ(HeightAt(33.0, 40.0), -1.0f);
  EXPECT_FLOAT_EQ(HeightAt(40.0, 30.0), 0.0f);
  // The rest of the wall, in the new coordinates: top y 45 + 5, right x 70.
  EXPECT_FLOAT_EQ(HeightAt(50.0, 44.5), 0.0f);
  EXPECT_FLOAT_EQ(HeightAt(50.0, 45.5), -1.0f);
  EXPECT_FLOAT_EQ(HeightAt(69.5, 30.0), 0.0f);
  EXPECT_FLOAT_EQ(HeightAt(70.5, 30.0), -1.0f);
  // The same profile without the G52 (and with a block without motion
  // between two elements): under PRE READ the calls that only read ahead
  // or replay move no tool.
  const std::string plain =
      "G90 G00 X10. Y5. Z5.\nG01 Z-1. F300.\nG41 D1 G01 X30. Y10.\nY45.\nM08\nX70.\nY15.\nX20.\n"
      "G40 G01 X10. Y5.\nG00 Z5.\nM30\n";
  const std::vector<float> plain_off = cut(plain, 0);
  EXPECT_FLOAT_EQ(HeightAt(33.0, 40.0), 0.0f);
  struct Pass {
    const std::string* text;
    const std::vector<float>* want;
  };
  for (const Pass& p : {Pass{&text, &off}, Pass{&plain, &plain_off}}) {
    const std::vector<float> on = cut(*p.text, 1);
    ASSERT_EQ(on.size(), p.want->size());
    int differing = 0;
    for (size_t n = 0; n < on.size(); ++n)
      if (on[n] != (*p.want)[n]) ++differing;
    EXPECT_EQ(differing, 0) << *p.text;
  }
  executor_hooks = ExecutorHooks();
  nc_parser_hooks.compensation_holds_motion = nullptr;
  controller_definition.pre_read_depth = 0;
}
