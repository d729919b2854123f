// render_window_picture OUT.PNG SCREEN_W SCREEN_H CLIENT_W CLIENT_H [ARGUMENTS...]
// Starts the program as the desktop does (the start-up steps, the main
// window, the message loop), with the arguments in the current directory,
// but on the headless back end: a screen and a main-window client area of
// the sizes given, no display. Saves the window surface as it stands after
// the last paint (the back buffer with the tool and the other overlays drawn
// over it), cut to the client area: the picture the main window must show
// there. The window test compares its screenshot with it.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/batch_program.h"
#include "app/command_line.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "common/types_settings.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/raster.h"
#include "display/surface_png.h"
#include "platform/backend.h"
#include "platform/message_core.h"

namespace {

std::string out_path;
int32_t client_width = 0, client_height = 0;
int saved = 0;

void SaveWindowPicture(WindowId window) {
  const Surface& shown = window_dc.window == window && window_dc.surface.pixels ? window_dc.surface : back_buffer;
  if (!shown.pixels) return;
  Surface part;
  const int32_t w = std::min(client_width, shown.width), h = std::min(client_height, shown.height);
  if (AllocateSurface(part, w, h, 0) != 1) return;
  CopyRect(part, 0, 0, w, h, shown, 0, 0);
  saved = WriteSurfacePng(part, out_path);
  FreeSurface(part);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s OUT.PNG SCREEN_W SCREEN_H CLIENT_W CLIENT_H [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  std::setlocale(LC_NUMERIC, "C");
  out_path = argv[1];
  const int32_t screen_width = std::atoi(argv[2]), screen_height = std::atoi(argv[3]);
  client_width = std::atoi(argv[4]);
  client_height = std::atoi(argv[5]);
  if (screen_width < 1 || screen_height < 1 || client_width < 1 || client_height < 1) {
    std::fprintf(stderr, "%s: sizes must be positive\n", argv[0]);
    return 2;
  }
  InstallBackend(nullptr);
  headless_record.screen_width = screen_width;
  headless_record.screen_height = screen_height;
  WireApplicationHooks();
  main_window_hooks.paint_main_window = SaveWindowPicture;
  // The arguments after the sizes, joined as the desktop entry joins its own.
  if (!RunStartupSteps(JoinCommandLineArguments(argc - 5, argv + 5))) {
    ReleaseStartupResources();
    return 2;
  }
  // The window where the desktop put it: at the origin, of the client size.
  settings.restore_window_placement = 1;
  settings.window_placement[0] = settings.window_placement[1] = 0;
  settings.window_placement[2] = client_width;
  settings.window_placement[3] = client_height;
  settings.window_show_cmd = SHOW_NORMAL;
  class_name = "KIRUTA";
  int code = 1;
  if (RegisterMainWindowClass() && CreateMainWindow(SHOW_NORMAL)) {
    code = RunMainMessageLoop();
    if (main_window != NO_WINDOW && IsWindowAlive(main_window)) DestroyPlatformWindow(main_window);
  }
  ReleaseStartupResources();
  if (!saved) {
    std::fprintf(stderr, "%s: the main window was never painted\n", argv[0]);
    return 1;
  }
  return code;
}
