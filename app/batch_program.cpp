// The program without a window system: command line, settings, definition
// files, a main window on the headless back end whose first size message
// starts the job, the message loop and the exit status. The desktop start-up
// replaces it where a display exists.
#include "app/batch_program.h"

#include <cstdio>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_tool.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/nc_source.h"
#include "nc/tool_file.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "workpiece/work_grid.h"

int64_t HeadlessMainWindowProcedure(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  switch (kind) {
    case MSG_SIZE:
      ArmBatchJobTimer(window, 0);
      return 0;
    case MSG_PAINT:
      ArmBatchJobTimer(window, 1);
      return 0;
    case MSG_TIMER:
      if (wparam == TIMER_COMMAND_LINE_JOB) {
        HandleBatchJobTimer(window);
        return 0;
      }
      return MainWindowProcedure(window, kind, wparam, lparam);
    case MSG_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return MainWindowProcedure(window, kind, wparam, lparam);
  }
}

int StartHeadlessProgram(int argc, const char* const* argv) {
  WireApplicationHooks();
  UseBatchMessageAnswers();
  // The plug-ins first: the command line needs the loaders' and savers'
  // suffixes and the modifiers' names.
  if (main_window_hooks.load_plugins) main_window_hooks.load_plugins();
  if (!ParseCommandLine(argc, argv)) {
    if (main_window_hooks.unload_plugins) main_window_hooks.unload_plugins();
    std::fprintf(stderr, "kiruta: %s\n", Cp932ToUtf8(command_line_error).c_str());
    return 0;
  }
  // Nobody can see a headless window: it never draws.
  command_line.batch_no_display = 1;
  ReadSettings();
  ReadToolTable();
  ReadControllerDefinition();
  ReadMachineDefinition();
  // What window creation does for them: INIT, descriptions (no menu here).
  if (main_window_hooks.init_plugins_and_menus)
    main_window_hooks.init_plugins_and_menus(NO_WINDOW, main_menu, static_cast<int32_t>(english_texts));
  // Copies in step meet in shared memory, with or without a display.
  if ((settings.sync_mode == 1 || settings.sync_mode == 2) && main_window_hooks.create_sync_mapping)
    main_window_hooks.create_sync_mapping();
  return 1;
}

int32_t RunHeadlessMainLoop(WindowId window) {
  int32_t quit_code = 0;
  // A minimised window's first size message.
  SendWindowMessage(window, MSG_SIZE, SIZE_MINIMIZED, 0);
  PlatformMessage msg;
  while (true) {
    const int got = GetNextMessage(&msg);
    if (got == 0) {
      quit_code = static_cast<int32_t>(msg.wparam);
      break;
    }
    if (got < 0) break;
    DispatchWindowMessage(msg);
  }
  if (IsWindowAlive(window)) DestroyPlatformWindow(window);
  return quit_code;
}

void ShutDownHeadlessProgram() {
  if (main_window_hooks.free_plugins) main_window_hooks.free_plugins();
  if (main_window_hooks.free_sync_mapping) main_window_hooks.free_sync_mapping();
  FreeReplaceTable();
  FreeToolArrays();
  FreeWorkGrid();
  FreeBasicModelHeights();
  UnloadNcProgram();
  // Last: nothing may call into a plug-in after this.
  if (main_window_hooks.unload_plugins) main_window_hooks.unload_plugins();
  ResetMessageCore();
}

int RunHeadlessProgram(int argc, const char* const* argv) {
  if (!StartHeadlessProgram(argc, argv)) return EXIT_BAD_ARGUMENTS;
  int32_t quit_code = EXIT_JOB_FAILED;
  WindowId window = CreatePlatformWindow(WINDOW_MAIN, HeadlessMainWindowProcedure, NO_WINDOW);
  if (window == NO_WINDOW)
    std::fprintf(stderr, "kiruta: the main window cannot be created\n");
  else
    quit_code = RunHeadlessMainLoop(window);
  ShutDownHeadlessProgram();
  return BatchExitStatus(quit_code);
}
