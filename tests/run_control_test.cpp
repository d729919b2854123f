// The normal machining run, headless on the virtual clock: a whole run cuts
// the expected pocket; pause, single block, stop modes, wait files, abort,
// the end alarm and the no-nesting guard.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/commands.h"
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
#include "cutting/tool_profile.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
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
    command_line.no_display = 1;
    stop_mode = STOP_NONE;
    interference_mode = 1;
    arbor_check_mode = 0;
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
  command_line.no_display = 0;  // the pause key works only with a display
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
  command_line.no_display = 0;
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

}  // namespace
