// make_sample_workpiece PROGRAM OUTPUT.DMF
// Cuts an NC program into the initial block of the settings file in the
// current directory ("kiruta.ini" with its tool, controller and machine
// files) by a headless real-cutting run, and saves the result as a DMF
// workpiece. run.sh makes the sample workpiece with it.
#include <cmath>
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/hook_wiring.h"
#include "app/settings.h"
#include "common/paths.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/tool_file.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "workpiece/dmf_file.h"
#include "workpiece/work_grid.h"

namespace {

// The block of "INITIAL SIZE" at the settings' pitch.
int DefineInitialBlock() {
  FreeWorkGrid();
  double size[3];
  for (int k = 0; k < 3; ++k) size[k] = work_box_max[k] - work_box_min[k];
  if (grid_pitch <= 0 || size[0] <= 0 || size[1] <= 0 || size[2] <= 0) return 0;
  grid_nx = static_cast<int32_t>(std::lround(size[0] / grid_pitch)) + 1;
  grid_ny = static_cast<int32_t>(std::lround(size[1] / grid_pitch)) + 1;
  for (int k = 0; k < 3; ++k) grid_origin[k] = work_box_min[k];
  for (int k = 0; k < 3; ++k) stock_top_corner[k] = work_box_max[k];
  work_state = WORK_NONE;
  if (!AllocWorkGrid(1)) return 0;
  RefreshGridDerivedValues();
  grid_allocated = 1;
  // The order of every define: the saved file carries the pen and line
  // layers, so they must start empty.
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  SaveUndoSnapshot();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM OUTPUT.DMF\n", argv[0]);
    return 2;
  }
  UseBatchMessageAnswers();
  WireApplicationHooks();
  command_line.batch_no_display = 1;
  ReadSettings();
  ReadToolTable();
  ReadControllerDefinition();
  ReadMachineDefinition();
  // The sample is cut whole: no check may pause or stop it.
  interference_mode = 1;  // a rapid into the stock is reported, not cut
  arbor_check_mode = height_check_mode = chip_check_mode = spindle_check_mode = 0;
  stop_on_interference = 0;
  stop_mode = STOP_NONE;
  settings.sound_on = 0;
  settings.show_progress = 0;
  if (!DefineInitialBlock()) {
    std::fprintf(stderr, "%s: the initial block of the settings cannot be made\n", argv[0]);
    return 1;
  }
  // The control point starts well above the block (the sample tools are
  // about 100 mm long), so the first rapid move cuts nothing.
  control_point[0] = work_box_min[0];
  control_point[1] = work_box_min[1];
  control_point[2] = work_box_max[2] + 200.0;
  nc_program.nc_file_path = FromOsPath(argv[1]);
  WindowId window = CreatePlatformWindow(WINDOW_MAIN, MainWindowProcedure, NO_WINDOW);
  DispatchCommand(window, CMD_RUN_CUT, 0);
  // A pause (a stop code of the program) is resumed until the run ends.
  for (int guard = 0; run_in_progress && guard < 10000; ++guard) {
    PlatformMessage msg;
    if (!PeekNextMessage(&msg, 1)) {
      PostWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(CMD_RESUME_BASE) + RUN_CUT, 0);
      continue;
    }
    DispatchWindowMessage(msg);
  }
  if (run_alarm_code != 0) {
    std::fprintf(stderr, "%s: the run of %s ended with alarm %d\n", argv[0], argv[1], run_alarm_code);
    return 1;
  }
  if (run_in_progress || work_state == WORK_NONE) {
    std::fprintf(stderr, "%s: the run of %s did not end\n", argv[0], argv[1]);
    return 1;
  }
  // With the pens and cut directions, so the picture shows which tool cut where.
  dmf_save_level = 3;
  if (WriteDmfFile(FromOsPath(argv[2])) != 1) {
    std::fprintf(stderr, "%s: %s cannot be written\n", argv[0], argv[2]);
    return 1;
  }
  DestroyPlatformWindow(window);
  FreeWorkGrid();
  FreeToolArrays();
  return 0;
}
