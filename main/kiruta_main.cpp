// The program's entry: the Qt main window when a display is there and Qt is
// built in, else the command-line job on the headless back end.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/batch_program.h"
#include "app/command_line.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "platform/backend.h"

#ifdef KIRUTA_HAVE_QT
#include "qt/qt_backend.h"
#endif

int main(int argc, char** argv) {
#ifdef KIRUTA_HAVE_QT
  // KIRUTA_HEADLESS=1 keeps a job off the display even where one exists.
  const char* headless = std::getenv("KIRUTA_HEADLESS");
  if (DisplayAvailable() && !(headless && std::strcmp(headless, "1") == 0) && StartQtBackend(&argc, argv)) {
    std::string text = JoinCommandLineArguments(argc, argv);
    WireApplicationHooks();
    int code = WinMain(text, SHOW_NORMAL);
    StopQtBackend();
    return code;
  }
#endif
  std::setlocale(LC_NUMERIC, "C");
  return RunHeadlessProgram(argc, argv);
}
