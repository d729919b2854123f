// The main window headless: start-up and release order, a window that cannot
// be made, placements, the job timer, the title table, VersionMetrics,
// PointInRect, the command rules (not available, exit, mouse modes), closing
// a paused run, the sounds and the exit code of an aborted job.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "display/status_line.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "app/workpiece_display_hooks.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/workpiece_render.h"
#include "display/raster.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "main_window_fixture.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

namespace {

// Messages in English unless a test says otherwise.
class MainWindowTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    english_texts = 1;
  }
};

// The exact order expected in lifecycle_trace. CreateMainWindow is the fourteenth entry, and the
// failing-window test cuts the list there by number, so a step added before it means changing that
// number too.
const std::vector<std::string> kStartup = {
    "DescribeOs", "LoadPlugins", "ParseCommandLine", "ReadSettings", "ReadToolTable", "ReadControllerDefinition",
    "ReadMachineDefinition", "LoadSoundFiles", "CreateGdiResources", "QueryDwmComposition", "AllocThreadWork",
    "AllocPickedPoints", "RegisterMainWindowClass", "CreateMainWindow", "LoadMessageFile", "InitPluginsAndMenus",
    "CreateBackBuffer", "WindowCreated"};
// Expected at the end of a normal exit and of a failed start alike, with the plugins unloaded
// last.
const std::vector<std::string> kRelease = {
    "FreeSyncMapping", "FreeThreadWork", "FreeReplaceTable", "DeleteGdiResources", "FreeToolArrays",
    "FreeWorkGrid", "FreePickedPoints", "FreeThemeApi", "FreeSoundFiles", "UnloadNcProgram",
    "FreeAllowedCharacters", "UnloadPlugins"};

// `a` is taken by value, so the shared lists are not changed when they are joined.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(MainWindowTest, StartUpAndShutdownKeepTheirOrder) {
  // The headless loop ends when nothing can arrive; a close comes first here.
  main_window_hooks.create_back_buffer = [](int32_t, int32_t) { PostWindowMessage(GetMainWindow(), MSG_CLOSE); };
  // The close is posted and not sent, so it waits until start-up has finished and the message loop
  // runs. That is why WindowCreated still appears in the trace before Destroy.
  EXPECT_EQ(WinMain("", SHOW_NORMAL), 0);
  // Closing puts four steps between start-up and release: the window is destroyed, the settings
  // are saved, then the tool shape buffers and the plugins are freed.
  std::vector<std::string> expected =
      Concat(Concat(kStartup, {"Destroy", "SaveSettings", "FreeToolShapeBuffers", "FreePlugins"}), kRelease);
  EXPECT_EQ(lifecycle_trace, expected);
  // What start-up read, and what the exit saved.
  EXPECT_EQ(machine_definition.machine_name.empty(), false);
  EXPECT_NE(ReadFileBytes(Path("kiruta.ini")).find("[Save]"), std::string::npos);
  EXPECT_EQ(picked_points.points, nullptr);
  EXPECT_TRUE(tool_shapes.empty());
}

TEST_F(MainWindowTest, AWindowThatCannotBeMadeExitsOneAndReleasesEverything) {
  // A copy of the headless back end in which only the native window creation fails. It is static
  // because it is installed by address and stays in use until TearDown takes it out.
  static PlatformBackend failing = headless_backend;
  failing.create_native_window = [](const WindowRect*) { return 0; };
  InstallBackend(&failing);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain("", SHOW_NORMAL), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot be created"), std::string::npos);
  // Start-up stops at the failed creation, so none of the four later steps is traced, and the full
  // release list follows directly without Destroy or SaveSettings.
  std::vector<std::string> expected(kStartup.begin(), kStartup.begin() + 14);  // up to CreateMainWindow
  EXPECT_EQ(lifecycle_trace, Concat(expected, kRelease));
  EXPECT_EQ(picked_points.points, nullptr);
  EXPECT_TRUE(tool_shapes.empty());
  EXPECT_EQ(GetMainWindow(), NO_WINDOW);
}

TEST_F(MainWindowTest, PlacementsUnderOnePixelOpenAtTheDefault) {
  RunStartupSteps("");
  class_name = "KIRUTA";
  settings.restore_window_placement = 1;
  // With -1 in all four values the width and height are below one pixel, so the placement is
  // ignored and the window opens 1024 by 720.
  for (int k = 0; k < 4; ++k) settings.window_placement[k] = -1;
  ASSERT_EQ(CreateMainWindow(SHOW_NORMAL), 1);
  WindowRect r = GetWindowRect(main_window);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.Width(), 1024);
  EXPECT_EQ(r.Height(), 720);
  DestroyPlatformWindow(main_window);
  // A real placement is kept.
  int32_t p[4] = {30, 40, 800, 600};
  // The four values are left, top, width and height, not right and bottom: 30, 40, 800, 600 gives
  // a width of 800, where a right edge of 800 would give 770.
  for (int k = 0; k < 4; ++k) settings.window_placement[k] = p[k];
  ASSERT_EQ(CreateMainWindow(SHOW_NORMAL), 1);
  r = GetWindowRect(main_window);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.Width(), 800);
  EXPECT_EQ(r.Height(), 600);
}

TEST_F(MainWindowTest, JobTimerStartsTenMsAfterTheFirstPaintOnce) {
  // A back end that draws (the headless one never paints a job's window).
  static PlatformBackend drawing = headless_backend;
  InstallBackend(&drawing);
  RunStartupSteps("");
  class_name = "KIRUTA";
  command_line.job_pending = 1;
  // A start time other than 0 shows that the delay is counted from the paint: 1000 + 10 = 1010.
  SetVirtualClock(1000);
  ASSERT_EQ(CreateMainWindow(SHOW_NORMAL), 1);
  int64_t due = 0;
  ASSERT_TRUE(IsTimerArmed(main_window, TIMER_COMMAND_LINE_JOB));
  ASSERT_TRUE(NextTimerDue(&due));
  EXPECT_EQ(due, 1010);
  // The request is cleared as soon as the timer is armed, before the job runs, so a later paint
  // finds nothing left to start.
  EXPECT_EQ(command_line.job_pending, 0);
  // The tick runs the job once and the timer is gone.
  SetVirtualClock(1010);
  PlatformMessage m;
  // The due timer turns up as an ordinary message once the clock has reached 1010; nothing runs
  // until it is dispatched.
  ASSERT_TRUE(PeekNextMessage(&m));
  DispatchWindowMessage(m);
  EXPECT_FALSE(IsTimerArmed(main_window, TIMER_COMMAND_LINE_JOB));
  // A second paint does not start it again.
  InvalidateWindow(main_window);
  UpdateWindowNow(main_window);
  EXPECT_FALSE(IsTimerArmed(main_window, TIMER_COMMAND_LINE_JOB));
  int runs = 0;
  // The comparison gives 0 or 1, so the sum is the number of times the job was traced.
  for (const std::string& s : lifecycle_trace) runs += s == "RunBatchJob";
  EXPECT_EQ(runs, 1);
}

TEST_F(MainWindowTest, JobTimerStartsAHundredMsAfterTheFirstSizeWithoutDisplay) {
  RunStartupSteps("");
  class_name = "KIRUTA";
  command_line.job_pending = 1;
  command_line.batch_no_display = 1;
  SetVirtualClock(500);
  ASSERT_EQ(CreateMainWindow(SHOW_NORMAL), 1);
  int64_t due = 0;
  ASSERT_TRUE(NextTimerDue(&due));
  // Without a display the delay is 100 ms from the size message sent during creation: 500 + 100 =
  // 600.
  EXPECT_EQ(due, 600);
  EXPECT_EQ(main_window_minimised, 1);
  // No display: no popup, no palette; the window is minimised.
  EXPECT_EQ(mode_popup_menu, NO_MENU);
  SendWindowMessage(main_window, MSG_SIZE, SIZE_RESTORED, PackPoint(10, 10));
  ASSERT_TRUE(NextTimerDue(&due));
  EXPECT_EQ(due, 600);
}

// One row sets every global the title is composed from, so no row depends on the one before it.
struct TitleCase {
  const char* name;
  int english;
  const char* nc;
  const char* work;
  int work_exists;
  int colour_mode;
  // A step of 1 adds nothing to the title. Larger steps show the number skipped, one less than the
  // step: 3 gives Skip:2.
  int display_step;
  int run;       // run_in_progress
  // Has an effect only during a run. When it is 0 the stop text disappears, and for a file wait
  // the M code disappears as well.
  int blink;     // pause_blink
  int wait;      // wait_file_mode
  int offset_alarm;
  int interference;
  // Each value becomes one letter at the end of the title, and each check has its own letters: 2
  // is S for interference, C for arbor and Y for height and chip. So {1, 2, 0, 3} ends in YCNS.
  int checks[4];  // interference, arbor, height, chip
  const char* expected;
};

TEST_F(MainWindowTest, TitleTable) {
  // The rows also fix which text wins: a file wait replaces all but the machine name and the check
  // letters, and an offset alarm comes before interference, which comes before the plain stop. The
  // colour appears only when a workpiece exists and no stop or wait text takes its place.
  const TitleCase cases[] = {
      {"plain", 1, "C:\\nc\\prog.nc", "", 0, 0, 1, 0, 0, 0, 0, 0, {1, 2, 0, 3}, "MC - prog.nc(t,c,m)Check-YCNS"},
      {"no program, Japanese", 0, "", "", 0, 0, 1, 0, 0, 0, 0, 0, {0, 0, 0, 0},
       "MC - NCデータ未選択(t,c,m) 干渉チェック-NNNN"},
      {"work file, cut colour, skip", 1, "prog.nc", "/w/POCKET.DMF", 1, 1, 3, 0, 0, 0, 0, 0, {2, 1, 1, 2},
       "MC - prog.nc/POCKET.DMF(t,c,m) Cut Color/Skip:2Check-SOOY"},
      {"pen colour, Japanese, rough", 0, "prog.nc", "", 1, 0, 2, 0, 0, 0, 0, 0, {1, 3, 2, 1},
       "MC - prog.nc(t,c,m) ペン色/粗さ:1 干渉チェック-YYYO"},
      {"paused, blink on", 1, "prog.nc", "", 1, 0, 1, 1, 1, 0, 0, 0, {1, 4, 3, 0},
       "MC - prog.nc(t,c,m) Pen Color --- STOP! (G or ESC)Check-YSSN"},
      {"paused, blink off", 1, "prog.nc", "", 0, 0, 1, 1, 0, 0, 0, 0, {1, 0, 0, 0}, "MC - prog.nc(t,c,m)Check-YNNN"},
      {"interference", 0, "prog.nc", "", 0, 0, 1, 1, 1, 0, 0, 1, {1, 0, 0, 0},
       "MC - prog.nc(t,c,m) --- 干渉! (G or ESC) 干渉チェック-YNNN"},
      {"offset alarm first", 1, "prog.nc", "", 0, 0, 1, 1, 1, 0, 1, 1, {1, 0, 0, 0},
       "MC - prog.nc(t,c,m) --- OFFSET ALARM! (G or ESC)Check-YNNN"},
      {"wait file, blink on", 1, "prog.nc", "", 1, 0, 1, 1, 1, 1, 0, 0, {1, 0, 0, 0}, "MC - M101Check-YNNN"},
      {"wait file, blink off", 1, "prog.nc", "", 1, 0, 1, 1, 0, 1, 0, 0, {1, 0, 0, 0}, "MCCheck-YNNN"},
  };
  machine_definition.machine_name = "MC";
  // The three paths cover a slash, no directory and a backslash. The title keeps only the base
  // name without its extension, which gives (t,c,m).
  definition_files.tool_file_path = "/defs/t.TTL";
  definition_files.controller_file_path = "c.CTL";
  definition_files.machine_file_path = "sub\\m.MTL";
  // Together with wait_file_index 0 this supplies the M101 of the wait rows.
  controller_definition.wait_m_codes[0] = 101;
  wait_file_index = 0;
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    english_texts = c.english;
    nc_program.nc_file_path = c.nc;
    file_commands.work_file_path = c.work;
    work_state = c.work_exists ? WORK_SURFACE : WORK_NONE;
    settings.colour_mode = c.colour_mode;
    view_state.display_step = c.display_step;
    run_in_progress = c.run;
    pause_blink = c.blink;
    wait_file_mode = c.wait;
    nc_modal.radius_offset_alarm = c.offset_alarm;
    nc_modal.interference_found = c.interference;
    interference_mode = c.checks[0];
    arbor_check_mode = c.checks[1];
    height_check_mode = c.checks[2];
    chip_check_mode = c.checks[3];
    EXPECT_EQ(Cp932ToUtf8(ComposeWindowTitle()), Cp932ToUtf8(c.expected));
  }
  // A synchronised wait leaves the title as it was.
  WindowId w = CreatePlatformWindow(WINDOW_MAIN, MainWindowProcedure, NO_WINDOW);
  SetWindowTitle(w, "before");
  // The wait alone would change the title; combined with sync_mode it must not. Once sync_mode is
  // cleared, the same call does change it.
  settings.sync_mode = 1;
  wait_file_mode = 1;
  UpdateWindowTitle(w);
  EXPECT_EQ(GetWindowTitle(w), "before");
  settings.sync_mode = 0;
  UpdateWindowTitle(w);
  EXPECT_NE(GetWindowTitle(w), "before");
  // SetUp does not assign these globals directly, so they are put back here for the tests that
  // follow.
  run_in_progress = wait_file_mode = pause_blink = 0;
  nc_modal = NcModalState();
  work_state = WORK_NONE;
  view_state.display_step = 1;
}

TEST_F(MainWindowTest, VersionMetricsAndPointInRect) {
  // Both inputs matter: 65 gives -2, -6 with border 5 but 0, 0 with border 4. Yet 75 with border 1
  // and 175 with border 9 give the same pair.
  struct {
    int32_t os, border, x, y;
  } cases[] = {{65, 5, -2, -6}, {50, 3, 1, 3}, {75, 1, 2, 7}, {175, 9, 2, 7}, {65, 4, 0, 0}, {265, 6, -3, -9},
               {0, 0, 4, 12}};
  for (auto& c : cases) {
    // No row expects 99, so an output that is never written shows up as a mismatch.
    int32_t x = 99, y = 99;
    VersionMetrics(c.os, c.border, &x, &y);
    EXPECT_EQ(x, c.x) << c.os << "," << c.border;
    EXPECT_EQ(y, c.y) << c.os << "," << c.border;
  }
  view_state.cursor_point.x = 10;
  view_state.cursor_point.y = 20;
  // The point tested is view_state.cursor_point, not an argument. Left and top belong to the
  // rectangle while right and bottom do not, so a rectangle of one pixel at (10, 20) still
  // contains it.
  EXPECT_EQ(PointInRect(10, 20, 11, 21), 1);
  EXPECT_EQ(PointInRect(0, 0, 10, 30), 0);  // right edge is outside
  EXPECT_EQ(PointInRect(0, 0, 30, 20), 0);  // bottom edge is outside
}

TEST_F(MainWindowTest, CommandsOfUnbuiltModulesSayNotAvailable) {
  StartWindow();
  std::string label;
  EXPECT_EQ(CommandAvailability(105, &label), 1);
  EXPECT_EQ(CommandAvailability(32774, &label), 1);
  EXPECT_EQ(CommandAvailability(32784, &label), 1);  // the load, by its dialog
  file_commands.file_preset = 1;
  EXPECT_EQ(CommandAvailability(32784, &label), 1);  // or a preset path
  file_commands.file_preset = 0;
  EXPECT_EQ(CommandAvailability(104, &label), 1);    // the version dialog
  EXPECT_EQ(CommandAvailability(32815, &label), 1);  // printing
  EXPECT_EQ(CommandAvailability(213, &label), 1);    // the palette toggle
  EXPECT_EQ(CommandAvailability(32883, &label), 1);  // the tool display toggle
  EXPECT_EQ(CommandAvailability(1, &label), -1);
  // Without the modules that own them, commands say so, quoting the menu's
  // own text (here the Japanese menu) in the language of the messages.
  ClearCommandHandlers();
  main_window_hooks.command = nullptr;
  EXPECT_EQ(CommandAvailability(32815, &label), 0);
  ScriptMessageAnswer(ANSWER_OK, "Not available yet: 印刷(P) (command 32815)", "KIRUTA2000");
  EXPECT_EQ(HandleMainCommand(main_window, 32815, 0), 0);
  english_texts = 0;
  ScriptMessageAnswer(ANSWER_OK, "まだ使えません: 画像保存(I)（コマンド 32889）", "KIRUTA2000");
  SendWindowMessage(main_window, MSG_COMMAND, 32889, 0);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  // An English menu is quoted in English.
  english_texts = 1;
  ASSERT_EQ(SetMenuItemTextById(main_menu, 32815, "&Print\tCtrl+P"), 1);
  ScriptMessageAnswer(ANSWER_OK, "Not available yet: Print (command 32815)", "KIRUTA2000");
  EXPECT_EQ(HandleMainCommand(main_window, 32815, 0), 0);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  // Unknown ids do nothing and return 0.
  size_t boxes = message_box_log.size();
  EXPECT_EQ(HandleMainCommand(main_window, 12345, 0), 0);
  EXPECT_EQ(message_box_log.size(), boxes);
}

TEST_F(MainWindowTest, MouseModeCommandsSetModeAndClearPicks) {
  StartWindow();
  // The popup holds the eleven modes in two columns.
  ASSERT_NE(mode_popup_menu, NO_MENU);
  int items = 0, breaks = 0;
  for (int i = 0; i < GetMenuItemCount(mode_popup_menu); ++i) {
    const MenuItem* it = GetMenuItemAt(mode_popup_menu, i);
    // Entries with id 0 are not modes and are left out of the count. One column break makes the
    // two columns.
    items += it->id != 0;
    breaks += it->column_break;
  }
  EXPECT_EQ(items, 11);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(GetMenuItemAt(mode_popup_menu, 0)->bitmap, 228);
  picked_points.count = 5;
  SendWindowMessage(main_window, MSG_COMMAND, 248, 0);
  // The mode number cannot be computed from the command id by a fixed offset: 248 gives 8 and 249
  // gives 9, but 261 gives 14.
  EXPECT_EQ(mouse_mode, 8);
  EXPECT_EQ(watch_final_height_only, 1);
  EXPECT_EQ(picked_points.count, 0);
  EXPECT_EQ(GetCursorShape(), gdi_objects.mode_cursor);
  picked_points.count = 5;
  // Holding Control while choosing a mode keeps the picked points, which the same kind of command
  // cleared a moment ago.
  SetKeyState(KEY_CONTROL, 1);
  SendWindowMessage(main_window, MSG_COMMAND, 249, 0);
  EXPECT_EQ(mouse_mode, 9);
  // Choosing mode 9 also switches off the flag that mode 8 had set, so it does not carry over from
  // one mode to the next.
  EXPECT_EQ(watch_final_height_only, 0);
  EXPECT_EQ(picked_points.count, 5);
  SetKeyState(KEY_CONTROL, 0);
  SendWindowMessage(main_window, MSG_COMMAND, 261, 0);
  EXPECT_EQ(mouse_mode, 14);
  EXPECT_EQ(picked_points.count, 5);  // modes above 9 keep the points
}

TEST_F(MainWindowTest, ExitCommandAndHelpAndProjectPage) {
  StartWindow();
  settings.help_file_path = "HELP/index.htm";
  SendWindowMessage(main_window, MSG_COMMAND, 801, 0);
  SendWindowMessage(main_window, MSG_COMMAND, 32821, 0);
  // The headless back end only records the files it is asked to open, in order, so nothing is
  // launched.
  ASSERT_EQ(headless_record.opened_files.size(), 2u);
  EXPECT_EQ(headless_record.opened_files[0], "HELP/index.htm");
  EXPECT_NE(headless_record.opened_files[1].find("README.md"), std::string::npos);
  // The id is copied first, because the global may no longer hold it once the window has been
  // closed.
  WindowId w = main_window;
  SendWindowMessage(w, MSG_COMMAND, 105, 0);
  EXPECT_FALSE(IsWindowAlive(w));
  PlatformMessage m;
  EXPECT_EQ(GetNextMessage(&m), 0);  // the quit
}

TEST_F(MainWindowTest, ClosingMidRunEndsTheRunFirst) {
  StartWindow();
  // A run on the stack (a close dispatched by its message pump): the run is
  // told to end and the close comes back afterwards.
  run_handler_active = 1;
  run_in_progress = 1;
  // With a run handler active the close must not destroy the window under it. It only marks the
  // run as aborted and puts a new close into the queue.
  SendWindowMessage(main_window, MSG_CLOSE);
  EXPECT_TRUE(IsWindowAlive(main_window));
  EXPECT_EQ(run_aborted, 1);
  PlatformMessage m;
  ASSERT_TRUE(PeekNextMessage(&m, 0));
  EXPECT_EQ(m.kind, static_cast<uint32_t>(MSG_CLOSE));
  run_handler_active = 0;
  run_in_progress = 0;
  run_aborted = 0;
  // The queue still belongs to the unfinished close, so it is dropped. main_window is then cleared
  // by hand, which keeps TearDown from destroying a window the reset message core may no longer
  // know.
  ResetMessageCore();
  main_window = NO_WINDOW;
}

TEST_F(MainWindowTest, ClosingAPausedRunAbandonsItBeforeTheWindowGoes) {
  StartWindow();
  // A single-block run of the sample pocket pauses after its first block.
  DefineSampleBlock();
  stop_mode = STOP_SINGLE_BLOCK;
  // The send returns once the run has paused, so no run handler is on the stack. That is the
  // difference from the previous test: here the close can abandon the run and destroy the window
  // in one go.
  SendWindowMessage(main_window, MSG_COMMAND, CMD_RUN_CUT, 0);
  ASSERT_EQ(run_in_progress, 1);
  ASSERT_TRUE(IsRunPaused());
  WindowId w = main_window;
  SendWindowMessage(w, MSG_CLOSE);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(nc_program.nc_file, nullptr);  // the program file is closed
  EXPECT_FALSE(IsWindowAlive(w));
  stop_mode = STOP_NONE;
}

TEST_F(MainWindowTest, PocketRunSetsTitleAndStatusLine) {
  StartWindow();
  DefineSampleBlock();
  // The run sets the title when it resumes: block by block here.
  stop_mode = STOP_SINGLE_BLOCK;
  size_t titles = headless_record.titles.size();
  SendWindowMessage(main_window, MSG_COMMAND, CMD_RUN_CUT, 0);
  EXPECT_EQ(status_kind, STATUS_RUNNING);
  EXPECT_GT(status_line_number, 0);
  // Each pass resumes one block and then empties the queue. The limit of 100 turns a run that
  // never ends into a failed check below instead of a hang.
  for (int guard = 0; run_in_progress && guard < 100; ++guard) {
    ResumeRunByUser(main_window);
    PlatformMessage m;
    while (PeekNextMessage(&m)) DispatchWindowMessage(m);
  }
  stop_mode = STOP_NONE;
  EXPECT_EQ(run_in_progress, 0);
  ASSERT_GT(headless_record.titles.size(), titles);
  // rfind with position 0 tests for a prefix, so the check letters and any other text after the
  // closing bracket are left open.
  EXPECT_EQ(headless_record.titles.back().rfind("VMC-3AX SAMPLE - pocket.nc(SAMPLE,FANUC_1000,VMC_3AXIS)", 0), 0u)
      << Cp932ToUtf8(headless_record.titles.back());
  // The run ends on the selected program's name.
  EXPECT_EQ(status_kind, STATUS_PROGRAM);
  EXPECT_EQ(status_nc_file_name, "pocket.nc");
}

TEST_F(MainWindowTest, AnAbortedJobRunExitsWithMinusOne) {
  main_window_hooks.create_back_buffer = [](int32_t, int32_t) {
    // Sets the abort result by hand and then closes, so the exit code is tested without running a
    // job.
    batch_run_aborted = -1;
    PostWindowMessage(GetMainWindow(), MSG_CLOSE);
  };
  int code = WinMain("", SHOW_NORMAL);
  EXPECT_EQ(code, -1);
  // A process status keeps 8 bits, so -1 is seen outside as 255.
  EXPECT_EQ(static_cast<uint8_t>(code), 255);  // the process status
}

TEST_F(MainWindowTest, SoundsLoadFromTheCurrentDirectoryWhenOn) {
  WriteFileBytes(Path("pokin.wav"), "RIFFxxxx");
  settings.sound_on = 0;
  LoadSoundFiles();
  EXPECT_EQ(sounds_loaded, 0);
  settings.sound_on = 1;
  LoadSoundFiles();
  EXPECT_EQ(sounds_loaded, 1);
  // The file is kept byte for byte, 8 bytes here, and the run's own copy of the sound holds the
  // same bytes. The other sounds have no file, yet sounds_loaded is still 1 and their images stay
  // empty.
  EXPECT_EQ(sound_images[SOUND_POKIN].size(), 8u);
  EXPECT_EQ(run_sounds.pokin, "RIFFxxxx");
  EXPECT_TRUE(sound_images[SOUND_AIRCUT].empty());  // missing: silent
  FreeSoundFiles();
  EXPECT_EQ(sounds_loaded, 0);
  EXPECT_TRUE(sound_images[SOUND_POKIN].empty());
  EXPECT_TRUE(run_sounds.pokin.empty());
}

// There is no fixture here, so the language, the program depth and the status kind are put back by
// hand at the end.
TEST(StatusLineTest, EveryKind) {
  english_texts = 1;
  nc_program.program_depth = 0;
  struct {
    int32_t kind;
    int english;
    const char* label;
    const char* text;
  } cases[] = {
      {STATUS_NO_PROGRAM, 1, "\tNcdata\t", "- Not Selected -"},
      {STATUS_NO_PROGRAM, 0, "\tNCﾃﾞｰﾀ\t", "- 未選択 -"},
      {STATUS_PROGRAM, 1, "\tNcdata\t", "prog.nc"},
      {STATUS_RUNNING, 1, "\t\t42:", "G01 X10."},
      {STATUS_NOT_CUT, 1, "", "Not Cut"},
      {STATUS_NOT_CUT, 0, "", "そこは選択中のNCデータで切削されていません"},
      {STATUS_MESSAGE, 1, "", "a message"},
      {STATUS_BLANK, 1, "", ""},
  };
  for (auto& c : cases) {
    english_texts = c.english;
    status_kind = c.kind;
    // Every source field is filled for every kind, so a kind that reads the wrong field shows a
    // wrong text and not an empty one.
    status_line_number = 42;
    status_block_text = "G01 X10.";
    status_message = "a message";
    status_nc_file_name = "prog.nc";
    StatusLineCells cells = ComposeStatusLine();
    EXPECT_EQ(Cp932ToUtf8(cells.label), Cp932ToUtf8(c.label)) << c.kind;
    EXPECT_EQ(Cp932ToUtf8(cells.text), Cp932ToUtf8(c.text)) << c.kind;
    EXPECT_EQ(cells.label_right, STATUS_LABEL_RIGHT_DEFAULT);
  }
  // A subprogram names itself; a wide name widens the label.
  nc_program.program_depth = 1;
  // Depth 1 uses level 0 of the table. snprintf cuts the name to the size of the field and always
  // terminates it.
  std::snprintf(nc_program.program_levels[0].name, PROGRAM_NAME_SIZE, "%s", "O1234567890");
  status_kind = STATUS_RUNNING;
  // The measuring function counts 8 pixels per byte, which makes the width predictable: 11
  // characters give 88, added to 150 for a right edge of 238.
  StatusLineCells sub = ComposeStatusLine([](const std::string& s) { return static_cast<int32_t>(s.size()) * 8; });
  EXPECT_EQ(sub.label, "\t\tO1234567890");
  // The name takes the label cell, so the line number moves into the text, padded to eight
  // characters: six spaces and 42.
  EXPECT_EQ(sub.text, "      42:G01 X10.");
  EXPECT_EQ(sub.label_right, 150 + 88);
  nc_program.program_depth = 0;
  // Search results: the negated number in yellow below 1, red above.
  status_kind = STATUS_FOUND;
  // The sign only selects the colour and is dropped from the label: -7 shows as 7 in yellow, 12 as
  // 12 in red.
  status_found_line = -7;
  StatusLineCells found = ComposeStatusLine();
  EXPECT_EQ(found.found, 1);
  EXPECT_EQ(found.found_label, "7: ");
  EXPECT_EQ(found.found_colour, 0xFFFF00u);
  status_found_line = 12;
  found = ComposeStatusLine();
  EXPECT_EQ(found.found_label, "12: ");
  EXPECT_EQ(found.found_colour, 0xFF0000u);
  english_texts = 0;
  status_kind = STATUS_NO_PROGRAM;
}

}  // namespace

namespace {

TEST(StatusLineTest, CellsAreDrawnInsideTheStatusLineOnly) {
  english_texts = 1;
  Surface surface;
  // The fill is a colour that serves as a marker: any pixel that no longer has it counts as drawn.
  ASSERT_EQ(AllocateSurface(surface, 400, 40, 0x123456), 1);
  status_kind = STATUS_RUNNING;
  status_line_number = 7;
  status_block_text = "G01 X1.";
  nc_program.program_depth = 0;
  DrawStatusLineOn(surface, 400);
  int changed_outside = 0, changed_inside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 400; ++x) {
      bool inside = x >= STATUS_LABEL_LEFT && y < STATUS_LINE_BOTTOM;
      bool changed = GetSurfacePixel(surface, x, y) != 0x123456u;
      (inside ? changed_inside : changed_outside) += changed;
    }
  EXPECT_EQ(changed_outside, 0);
  // More than half of the status area must have changed, so a border or a few letters alone would
  // not pass.
  EXPECT_GT(changed_inside, (400 - STATUS_LABEL_LEFT) * STATUS_LINE_BOTTOM / 2);
  // The cell border: sunken, shadow at the top-left of the label cell.
  EXPECT_EQ(GetSurfacePixel(surface, STATUS_LABEL_LEFT, 0), status_cell_colours.shadow);
  status_kind = STATUS_NO_PROGRAM;
  english_texts = 0;
}

}  // namespace

namespace {

// Kept at namespace scope because the recording hook is a plain function and has nowhere else to
// put its results.
std::vector<ScreenRect> touched_rects;

void RecordingRegionRedraw() {
  RunRedrawWorkpieceRegion();
  // Read straight after the real redraw, since the next one replaces the region. Empty regions are
  // skipped.
  if (last_redrawn_region.right > last_redrawn_region.left) touched_rects.push_back(last_redrawn_region);
}

void RecordingPendingRedraw() {
  RunRedrawPendingRegion();
  touched_rects.insert(touched_rects.end(), last_redrawn_regions.begin(), last_redrawn_regions.end());
}

TEST_F(MainWindowTest, PocketRunChangesTheBackBufferOnlyInsideTouchedRectangles) {
  StartWindow();
  DefineSampleBlock();
  // Shown as a surface: the first cut into a block drawn as one box renders
  // the surface whole (RunFrameTest checks that picture).
  work_state = WORK_SURFACE;
  ShowLoadedWorkpiece(main_window);
  ASSERT_NE(back_buffer.pixels, nullptr);
  const std::vector<uint32_t> before(back_buffer.pixels,
                                     back_buffer.pixels + static_cast<size_t>(back_buffer.stride) * back_buffer.height);
  touched_rects.clear();
  run_hooks.redraw_workpiece_region = RecordingRegionRedraw;
  run_hooks.redraw_pending_region = RecordingPendingRedraw;
  size_t titles = headless_record.titles.size();
  SendWindowMessage(main_window, MSG_COMMAND, CMD_RUN_CUT, 0);
  EXPECT_EQ(run_in_progress, 0);
  ASSERT_FALSE(touched_rects.empty());
  long changed = 0, outside = 0;
  for (int32_t y = 0; y < back_buffer.height; ++y)
    for (int32_t x = 0; x < back_buffer.width; ++x) {
      size_t i = static_cast<size_t>(y) * back_buffer.stride + x;
      if (before[i] == back_buffer.pixels[i]) continue;
      ++changed;
      bool inside = false;
      for (const ScreenRect& r : touched_rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) inside = true;
      outside += !inside;
    }
  EXPECT_GT(changed, 1000);  // the pocket is there
  EXPECT_EQ(outside, 0);
  // The status line is back on the program's name; the next paint titles it.
  EXPECT_EQ(status_kind, STATUS_PROGRAM);
  InvalidateWindow(main_window);
  UpdateWindowNow(main_window);
  ASSERT_GT(headless_record.titles.size(), titles);
  EXPECT_EQ(headless_record.titles.back().rfind("VMC-3AX SAMPLE - pocket.nc(SAMPLE,FANUC_1000,VMC_3AXIS)", 0), 0u);
}

}  // namespace

namespace {

class MagazineStartUpTest : public MainWindowFixture {};

TEST_F(MagazineStartUpTest, ViewTOpensTheToolWindowBesideTheMainWindowAndCommandTogglesIt) {
  std::string ini = ReadFileBytes(Path("kiruta.ini"));
  const size_t at = ini.find("[Save]\n");
  ASSERT_NE(at, std::string::npos);
  ini.insert(at + 7, "VIEW_T=1\n");
  WriteFileBytes(Path("kiruta.ini"), ini);
  english_texts = 1;
  StartWindow();
  ASSERT_NE(tool_magazine_window, NO_WINDOW);
  EXPECT_TRUE(IsWindowAlive(tool_magazine_window));
  EXPECT_EQ(settings.show_tool_magazine, 1);
  const std::string title = GetWindowTitle(tool_magazine_window);
  EXPECT_NE(title.find("(Arbor Exists) in "), std::string::npos) << title;
  EXPECT_NE(title.find("SAMPLE.TTL Move Pitch="), std::string::npos) << title;
  // At the main window's lower right corner (no palette shown).
  const WindowRect m = GetWindowRect(main_window), t = GetWindowRect(tool_magazine_window);
  EXPECT_EQ(t.right, m.right - window_border + frame_offset[1]);
  EXPECT_EQ(t.bottom, m.bottom - window_border + frame_offset[0]);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32816), 1);
  // 32816 closes it and opens it again.
  SendWindowMessage(main_window, MSG_COMMAND, 32816, 0);
  EXPECT_EQ(tool_magazine_window, NO_WINDOW);
  EXPECT_EQ(settings.show_tool_magazine, 0);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32816), 0);
  SendWindowMessage(main_window, MSG_COMMAND, 32816, 0);
  EXPECT_NE(tool_magazine_window, NO_WINDOW);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32816), 1);
}

}  // namespace

namespace {

// Pixels of the drawing area where the back buffer and a fresh full render
// of the same grid and cache differ.
int64_t DifferenceFromAFreshRender() {
  Surface fresh;
  if (!AllocateSurface(fresh, back_buffer.width, back_buffer.height, 0)) return -1;
  RenderWorkpiece(&fresh);
  const ScreenRect& a = view_state.draw_area_rect;
  int64_t differing = 0;
  for (int32_t y = a.top; y < a.bottom; ++y)
    for (int32_t x = a.left; x < a.right; ++x)
      differing += back_buffer.pixels[static_cast<size_t>(y) * back_buffer.stride + x] !=
                   fresh.pixels[static_cast<size_t>(y) * fresh.stride + x];
  FreeSurface(fresh);
  return differing;
}

std::vector<int64_t> frame_differences;
int64_t frame_steps = 0;

// Every stamp moves the virtual clock on, so frames fall due during the run.
void StepFiveMilliseconds(int32_t) {
  ++frame_steps;
  AdvanceVirtualClock(5);
}

// The tool moves once per frame, after the frame's region was redrawn.
void CheckFrameAtToolMove(const double*) { frame_differences.push_back(DifferenceFromAFreshRender()); }

class RunFrameTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StartWindow();
    DefineSampleBlock();
    // The uncut block is drawn as one box; its first cut turns the picture
    // into the surface's cells, whose edges differ from the box's in places.
    ShowLoadedWorkpiece(main_window);
    frame_differences.clear();
    frame_steps = 0;
    run_hooks.draw_axis_values = StepFiveMilliseconds;
    run_hooks.move_tool_image = CheckFrameAtToolMove;
    settings.tool_display = 1;
  }
  void TearDown() override {
    run_frame_interval_ms = 16;
    stop_mode = STOP_NONE;
    MainWindowTest::TearDown();
  }
  std::vector<uint32_t> BackBufferPixels() const {
    return std::vector<uint32_t>(back_buffer.pixels,
                                 back_buffer.pixels + static_cast<size_t>(back_buffer.stride) * back_buffer.height);
  }
};

TEST_F(RunFrameTest, BackBufferEqualsAFreshRenderAtEveryFrameAndAtTheEnd) {
  const int64_t frames = run_frames_shown;
  SendWindowMessage(main_window, MSG_COMMAND, CMD_RUN_CUT, 0);
  ASSERT_EQ(run_in_progress, 0);
  // About one frame per 16 ms of the run's 5 ms steps, not one per step.
  const int64_t shown = run_frames_shown - frames;
  EXPECT_GT(shown, 3);
  EXPECT_LT(shown, frame_steps / 2);
  ASSERT_GT(frame_differences.size(), 3u);
  for (size_t k = 0; k < frame_differences.size(); ++k) EXPECT_EQ(frame_differences[k], 0) << "frame " << k;
  EXPECT_EQ(DifferenceFromAFreshRender(), 0);
}

TEST_F(RunFrameTest, EverySingleBlockPauseShowsTheCutsSoFar) {
  // The clock stands still: no frame falls due, so each pause must flush.
  run_hooks.draw_axis_values = nullptr;
  stop_mode = STOP_SINGLE_BLOCK;
  SendWindowMessage(main_window, MSG_COMMAND, CMD_RUN_CUT, 0);
  int pauses = 0;
  std::vector<uint32_t> last = BackBufferPixels();
  int changed_pauses = 0;
  for (int guard = 0; run_in_progress && guard < 100; ++guard) {
    ASSERT_TRUE(IsRunPaused());
    ++pauses;
    EXPECT_EQ(DifferenceFromAFreshRender(), 0) << "pause " << pauses;
    const std::vector<uint32_t> now = BackBufferPixels();
    changed_pauses += now != last;
    last = now;
    ResumeRunByUser(main_window);
    PlatformMessage m;
    while (PeekNextMessage(&m)) DispatchWindowMessage(m);
  }
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_GT(pauses, 8);
  EXPECT_GT(changed_pauses, 4);  // the cut blocks showed at their own pause
  EXPECT_EQ(DifferenceFromAFreshRender(), 0);
}

TEST_F(RunFrameTest, AnAlarmStopShowsWhatRedrawsAtEveryStepShow) {
  // Feeds at or above the rapid feed rate are interferences; the first one
  // ends the run with an alarm, its step drawn red.
  UseBatchMessageAnswers();
  interference_mode = 1;
  settings.rapid_feedrate = 150.0;
  auto run = [this](int32_t interval) {
    DefineSampleBlock();
    interference_mode = 1;
    ShowLoadedWorkpiece(main_window);
    run_frame_interval_ms = interval;
    SendWindowMessage(main_window, MSG_COMMAND, CMD_RUN_CUT, 0);
    EXPECT_EQ(run_in_progress, 0);
    return BackBufferPixels();
  };
  const std::vector<uint32_t> per_frame = run(16);
  EXPECT_NE(run_alarm_code, 0);
  // The reference: the steps' own rectangles redrawn after every step.
  run_hooks.join_workpiece_region = nullptr;
  run_hooks.redraw_pending_region = nullptr;
  const std::vector<uint32_t> per_step = run(0);
  int64_t differing = 0;
  for (size_t k = 0; k < per_frame.size(); ++k) differing += per_frame[k] != per_step[k];
  EXPECT_EQ(differing, 0);
  // Some of the stop's own cut is red, over the interference slot.
  int64_t red = 0;
  for (uint32_t p : per_frame)
    for (int32_t level = 0; level < 50; ++level) red += p == gdi_objects.shade_brushes[SLOT_INTERFERENCE + level];
  EXPECT_GT(red, 0);
}

}  // namespace

