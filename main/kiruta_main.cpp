// The program's entry: picks the Qt back end when a display is there and
// Qt is built in, else the headless one, wires the hook tables and runs the
// main window's start-up chain.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "common/text.h"
#include "platform/backend.h"
#include "platform/message_box.h"

#ifdef KIRUTA_HAVE_QT
#include "qt/qt_backend.h"
#endif

namespace {

// The command line as one text, as the original entry received it: the
// arguments after the program name, each quoted when it holds a blank.
std::string JoinArguments(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    std::string arg = Utf8ToCp932(argv[i]);
    if (!text.empty()) text += ' ';
    if (arg.find_first_of(" \t") != std::string::npos) text += '"' + arg + '"';
    else text += arg;
  }
  return text;
}

[[maybe_unused]] bool DisplayNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  const char* p = std::getenv("QT_QPA_PLATFORM");
  return (x && *x) || (w && *w) || (p && *p);
}

}  // namespace

int main(int argc, char** argv) {
  std::string text = JoinArguments(argc, argv);
  int qt = 0;
#ifdef KIRUTA_HAVE_QT
  const char* headless = std::getenv("KIRUTA_HEADLESS");
  if (DisplayNamed() && !(headless && std::strcmp(headless, "1") == 0)) qt = StartQtBackend(&argc, argv);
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
