// The program's entry: picks the Qt back end when a display is there and
// Qt is built in, else the headless one, wires the hook tables and runs the
// main window's start-up chain.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "common/text.h"
#include "platform/backend.h"
#include "platform/message_box.h"

#ifdef KIRUTA_HAVE_QT
#include "qt/qt_backend.h"
#endif

int main(int argc, char** argv) {
  std::string text = JoinCommandLineArguments(argc, argv);
  int qt = 0;
#ifdef KIRUTA_HAVE_QT
  const char* headless = std::getenv("KIRUTA_HEADLESS");
  if (DisplayAvailable() && !(headless && std::strcmp(headless, "1") == 0)) qt = StartQtBackend(&argc, argv);
#endif
  std::setlocale(LC_NUMERIC, "C");
  if (!qt) UseBatchMessageAnswers();  // nobody can answer a box without a display
  WireApplicationHooks();
  int code = WinMain(text, SHOW_NORMAL);
#ifdef KIRUTA_HAVE_QT
  if (qt) StopQtBackend();
#endif
  return code;
}
