// The main window headless, from start-up on: the sample definition files
// and program in a temporary current directory, the headless back end with
// a virtual clock, scripted message boxes (an unscripted one fails the
// test), the application's hooks wired; the window, the menus and the
// state they change released again at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "app/command_line.h"
#include "app/file_commands.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/nc_selection.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

inline void FailOnUnscripted(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unexpected message box: " << Cp932ToUtf8(box.text) << " / " << Cp932ToUtf8(box.caption);
}

class MainWindowFixture : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* f : {"kiruta.ini", "SAMPLE.TTL", "SAMPLE_HOLDER.ATL", "FANUC_1000.CTL", "VMC_3AXIS.MTL",
                          "pocket.nc"})
      std::filesystem::copy_file(SamplePath(f), Path(f));
    ResetMessageCore();
    ResetHeadlessRecord();
    UseVirtualClock(0);
    ResetKeyState();
    UseScriptedMessageAnswers(FailOnUnscripted);
    message_box_log.clear();
    ResetSettings();
    ResetCommandLine();
    ResetFileCommandState();
    main_window_hooks = MainWindowHooks();
    ClearCommandHandlers();
    run_hooks = RunHooks();
    nc_selection_hooks = NcSelectionHooks();
    file_command_hooks = FileCommandHooks();
    WireApplicationHooks();
    english_texts = 0;
    InstallBackend(nullptr);
  }
  void TearDown() override {
    if (main_window != NO_WINDOW && IsWindowAlive(main_window)) DestroyPlatformWindow(main_window);
    ReleaseStartupResources();
    main_window_hooks = MainWindowHooks();
    run_hooks = RunHooks();
    InstallBackend(nullptr);
    UseBatchMessageAnswers();
    ResetMessageCore();
    UseSteadyClock();
    english_texts = 0;
    ResetMenuTexts();
    stop_mode = STOP_NONE;
    TempDirTest::TearDown();
  }
  // The sample block of kiruta.ini, uncut, with the pocket as the program;
  // checks, sound and progress off.
  void DefineSampleBlock() {
    grid_pitch = 0.5;
    grid_nx = 201, grid_ny = 121;
    grid_origin[0] = grid_origin[1] = 0, grid_origin[2] = -20;
    stock_top_corner[0] = 100, stock_top_corner[1] = 60, stock_top_corner[2] = 0;
    work_state = WORK_NONE;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    FillCutLineNumbers();
    FillCellAttributes();
    grid_allocated = 1;
    nc_program.nc_file_path = Path("pocket.nc");
    control_point[0] = control_point[1] = 0, control_point[2] = 200;
    interference_mode = arbor_check_mode = height_check_mode = chip_check_mode = spindle_check_mode = 0;
    settings.sound_on = 0;
    settings.show_progress = 0;
  }
  // Start-up up to a shown window.
  void StartWindow() {
    ASSERT_EQ(RunStartupSteps(""), 1);
    class_name = "KIRUTA";
    ASSERT_EQ(CreateMainWindow(SHOW_NORMAL), 1);
  }
};
