// The settings dialogs and the work dialogs in their Qt views on a real display: each opened by its command (or its
// opener) in both languages, its texts checked against their widgets and
// the font, a picture kept; and dialog 227 answered once by a script's click
// and once by a real click (xdotool, from the calling script) on the same
// radio, both leaving their radio and check states in a file to compare.
//
// Usage: dialog_view_gallery OUT_DIR gallery
//        dialog_view_gallery OUT_DIR scripted-click   (writes scripted.txt)
//        dialog_view_gallery OUT_DIR user-click       (writes radio.txt, waits for a click, writes clicked.txt)
//        dialog_view_gallery OUT_DIR user-typing      (writes field.txt, waits for "10+2.5" and Tab there)
//        dialog_view_gallery OUT_DIR user-snap        (writes snap_field.txt and snap_move.txt, waits for
//                                                      "37.4" typed as the XYZ cut's X maximum and a mouse move)
// Exit: 0 all well, 1 a problem (listed on stderr), 77 no display.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "app/work_dialogs.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/colour_dialogs.h"
#include "platform/dialog_host.h"
#include "platform/message_core.h"
#include "qt/dialog_view.h"
#include "qt/qt_backend.h"
#include "workpiece/grid_edits.h"

namespace {

std::string out_dir;
int problems = 0;

void Seed() {
  ResetSettings();
  settings.opt_nc_suffix = "ONC";
  settings.cut_data_suffix_txt = "TXT";
  settings.cut_data_suffix_bin = "BIN";
  settings.cut_data_mode = 1;
  settings.opt_nc_mode = 2;
  controller_definition = ControllerDefinition();
  controller_definition.offset_memory_type = 3;
  controller_definition.tool_length_offsets[1] = 125.5f;
  controller_definition.tool_length_wear[1] = -0.02f;
  controller_definition.work_offsets[1][0] = -350.0;
  controller_definition.work_offsets[1][1] = -200.0;
  controller_definition.work_offsets[1][2] = -480.125;
  work_pitch_input = 0.5;
  move_pitch = 0.5;
  auto_work_pitch = 1;
  auto_move_pitch = 1;
  auto_move_pitch_factor = 1.0;
  // A block for the work dialogs: 101 x 51 nodes at pitch 1, Z 0..10.
  grid_nx = 101;
  grid_ny = 51;
  grid_pitch = 1.0;
  stock_top_corner[0] = 100.0;
  stock_top_corner[1] = 50.0;
  stock_top_corner[2] = 10.0;
  work_state = WORK_BLOCK;
  thin_count = 3;
  settings.specified_point[2] = 125.5;
  volume_difference = -15234.5;
  for (int k = 0; k < 3; ++k) {
    work_box_min[k] = settings.work_box_min[k];
    work_box_max[k] = settings.work_box_max[k];
  }
  // Colours as a machinist's set would have them (0x00BBGGRR).
  const uint32_t colours[24] = {0xC0C0C0, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x808080,
                                0x4080FF, 0xFF8040, 0x40C040, 0x0080FF, 0x808000, 0x00C0FF, 0x404040, 0x606060,
                                0x008080, 0x0000C0, 0x00C000, 0xC00000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0x402000};
  for (int i = 0; i < 24; ++i) DisplayColourAt(display_colours, i) = colours[i];
}

// The radios and checks of 227 as the dialog holds them.
std::string States227(WindowId d) {
  std::string s;
  for (int32_t id : {1060, 1061, 1062, 1055, 1054, 1057, 1056, 1067, 1068, 1069, 1073, 1074, 1070, 1071, 1072, 1259, 1260,
                     1257, 1258, 1261})
    s += std::to_string(id) + " value " + std::to_string(GetDialogItemValue(d, id)) + " enabled " +
         std::to_string(IsDialogItemEnabled(d, id)) + "\n";
  return s;
}

void WriteFile(const std::string& name, const std::string& text) {
  // Whole or not at all: the calling script may read it at any moment.
  const std::string path = out_dir + "/" + name;
  { std::ofstream(path + ".tmp") << text; }
  std::rename((path + ".tmp").c_str(), path.c_str());
}

// Where a real click on an item lands, once its dialog is shown, active and
// placed by the window manager; rewritten when the dialog moves.
void PublishTarget(WindowId d, int32_t item, const char* file, int x_inset) {
  static std::string last;
  QWidget* w = QtDialogItemWidget(d, item);
  if (!w || !w->isVisible() || !w->window()->isActiveWindow()) return;
  const QPoint p = w->mapToGlobal(QPoint(x_inset >= 0 ? x_inset : w->width() / 2, w->height() / 2));
  const std::string text = std::to_string(p.x()) + " " + std::to_string(p.y()) + "\n";
  if (text != last) WriteFile(file, text);
  last = text;
}

// The fit check itself: a label squeezed below its text must be reported.
int FitCheckSeesASqueezedLabel(WindowId main) {
  int seen = 0;
  ScriptDialog(155, {DialogWait(200), DialogCall([&seen](WindowId d) {
                       QWidget* label = QtDialogItemWidget(d, 1189);
                       if (!label) return;
                       label->setFixedWidth(4);
                       QApplication::processEvents();
                       seen = !CheckQtDialogTexts(d).empty();
                     }),
                     DialogClick(2)});
  int64_t result = 0;
  HandleSettingsDialogCommand(main, 154, 0, &result);
  if (!seen) std::fprintf(stderr, "the fit check did not see a squeezed label\n");
  return seen;
}

int Gallery(WindowId main) {
  if (!FitCheckSeesASqueezedLabel(main)) return 1;
  struct Shown {
    int32_t command;  // 0: the optimisation run's dialog
    int32_t dialog;
  };
  const Shown shown[] = {{138, 139},   {154, 155},   {32779, 218}, {0, 227},   {32842, 234}, {32884, 263},
                         {122, 127},   {128, 137},   {32812, 162}, {208, 207}, {32852, 236}, {32819, 217}};
  // The work dialogs, opened as their commands will open them.
  struct ShownWork {
    int32_t dialog;
    int (*open)(WindowId owner);
  };
  const ShownWork work[] = {{148, RunWorkByTwoPointsDialog},
                            {216, RunXyzCutDialog},
                            {271, RunDifferencePaintDialog},
                            {274, RunThinningDialog},
                            {275, RunWorkByOriginDialog},
                            {159, [](WindowId w) { return RunReverseDialog(w, 1); }},
                            {201, RunOffsetWorkDialog},
                            {219, RunClearPenColourDialog},
                            {220, RunRemovedVolumeDialog},
                            {223, RunRotateMirrorDialog},
                            {224, RunMoveWorkDialog},
                            {235, [](WindowId w) { return RunSwingDialog(w, 2); }},
                            {272, RunEmphasisDialog},
                            {273, RunMergeDialog}};
  for (int english : {0, 1}) {
    english_texts = english;
    std::vector<std::pair<int32_t, std::function<int64_t()>>> openers;
    for (const Shown& s : shown)
      openers.push_back({s.dialog, [main, s] {
                           int64_t result = 0;
                           if (s.command)
                             HandleSettingsDialogCommand(main, s.command, 0, &result);
                           else
                             result = RunNcOptimisationDialog();
                           return result;
                         }});
    for (const ShownWork& w : work) openers.push_back({w.dialog, [main, w] { return int64_t{w.open(main)}; }});
    for (const auto& [dialog, open] : openers) {
      const std::string name = "dialog_" + std::to_string(dialog) + (english ? "_en" : "_ja");
      std::vector<DialogStep> steps;
      // 216 with two limits enabled, so the arrows and fields are live.
      if (dialog == 216) steps = {DialogClick(1255), DialogClick(1257)};
      steps.push_back(DialogWait(400));
      steps.push_back(DialogCall([name](WindowId d) {
        for (const std::string& p : CheckQtDialogTexts(d)) {
          std::fprintf(stderr, "%s: %s\n", name.c_str(), p.c_str());
          ++problems;
        }
      }));
      steps.push_back(DialogGrab(out_dir + "/" + name + ".png"));
      steps.push_back(DialogClick(2));
      ScriptDialog(dialog, steps);
      const int64_t result = open();
      const DialogRecord& r = dialog_log.back();
      for (const std::string& note : r.notes) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), note.c_str());
        ++problems;
      }
      if (r.unanswered || result != 0) {
        std::fprintf(stderr, "%s: not cancelled as scripted\n", name.c_str());
        ++problems;
      }
    }
  }
  return problems ? 1 : 0;
}

int ScriptedClick() {
  ScriptDialog(227, {DialogWait(300), DialogClick(1068), DialogWait(100),
                     DialogCall([](WindowId d) { WriteFile("scripted.txt", States227(d)); }), DialogClick(2)});
  RunNcOptimisationDialog();
  return dialog_log.back().unanswered ? 1 : 0;
}

int UserClick() {
  // Cut data "No" at the start, so the click on "Output" changes the enabling.
  settings.cut_data_mode = 0;
  int seconds = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&seconds] {
    const WindowId d = CurrentModalDialog();
    if (d == NO_WINDOW) return;
    PublishTarget(d, 1068, "radio.txt", 8);
    if (GetDialogItemValue(d, 1068) == 1 && CountQueuedMessages() == 0 && !std::ifstream(out_dir + "/clicked.txt")) {
      WriteFile("clicked.txt", States227(d));
      PostInputMessage(d, DLG_INPUT_CLICK, 2);
    }
    if (++seconds > 20 * 20) PostInputMessage(d, DLG_INPUT_CLICK, 2);  // nobody clicked
  });
  poll.start(50);
  RunNcOptimisationDialog();
  return std::ifstream(out_dir + "/clicked.txt") ? 0 : 1;
}

// A real click into a work-coordinate field, "10+2.5" typed and Tab: the
// field loses the focus and shows the result.
int UserTyping() {
  int ticks = 0, done = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&ticks, &done] {
    const WindowId d = CurrentModalDialog();
    if (d == NO_WINDOW) return;
    PublishTarget(d, 1293, "field.txt", -1);
    if (!done && GetDialogItemText(d, 1293) == "    12.500" && CountQueuedMessages() == 0) {
      WriteFile("typed.txt", GetDialogItemText(d, 1293) + "\n");
      done = 1;
      PostInputMessage(d, DLG_INPUT_CLICK, 1);
    }
    if (++ticks > 20 * 20) PostInputMessage(d, DLG_INPUT_CLICK, 2);
  });
  poll.start(50);
  modify_ctl_file = 0;
  int64_t result = 0;
  HandleSettingsDialogCommand(GetMainWindow(), 32884, 0, &result);
  if (!done || result != 1 || controller_definition.work_offsets[2][0] != 12.5) {
    std::fprintf(stderr, "typing: done %d, result %lld, entry 2 x %g\n", done, static_cast<long long>(result),
                 controller_definition.work_offsets[2][0]);
    return 1;
  }
  return 0;
}

// The XYZ cut: "37.4" typed by a real keyboard into the enabled X maximum,
// then a real mouse move over the dialog snaps it to 37.000, and OK keeps it.
int UserSnap(WindowId main) {
  int ticks = 0, done = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&ticks, &done] {
    const WindowId d = CurrentModalDialog();
    if (d == NO_WINDOW) return;
    if (GetDialogItemValue(d, 1255) == 0) {
      if (CountQueuedMessages() == 0) PostInputMessage(d, DLG_INPUT_CLICK, 1255);
      return;
    }
    PublishTarget(d, 1016, "snap_field.txt", -1);
    // The dialog's own margin, outside every control.
    if (QWidget* view = QtDialogWidget(d); view && view->isActiveWindow() && !std::ifstream(out_dir + "/snap_move.txt")) {
      const QPoint p = view->mapToGlobal(QPoint(4, view->height() / 2));
      WriteFile("snap_move.txt", std::to_string(p.x()) + " " + std::to_string(p.y()) + "\n");
    }
    if (!done && GetDialogItemText(d, 1016) == "   37.000" && CountQueuedMessages() == 0) {
      WriteFile("snapped.txt", GetDialogItemText(d, 1016) + "\n");
      done = 1;
      PostInputMessage(d, DLG_INPUT_CLICK, 1);
    }
    if (++ticks > 20 * 20) PostInputMessage(d, DLG_INPUT_CLICK, 2);
  });
  poll.start(50);
  const int result = RunXyzCutDialog(main);
  if (!done || result != 1 || crop_window[1] != 37.0) {
    std::fprintf(stderr, "snap: done %d, result %d, X max %g\n", done, result, crop_window[1]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dialog_view_gallery OUT_DIR gallery|scripted-click|user-click\n");
    return 2;
  }
  out_dir = argv[1];
  const std::string mode = argv[2];
  int qt_argc = 1;
  if (!StartQtBackend(&qt_argc, argv)) return 77;
  ResetMessageCore();
  WireApplicationHooks();
  Seed();
  if (mode != "gallery") settings.cut_data_mode = 0;
  const WindowId main = CreatePlatformWindow(WINDOW_MAIN, nullptr, NO_WINDOW);
  UseScriptedDialogAnswers(nullptr);
  int status = 1;
  if (mode == "gallery") status = Gallery(main);
  if (mode == "scripted-click") status = ScriptedClick();
  if (mode == "user-snap") {
    UseBatchDialogAnswers();
    status = UserSnap(main);
  }
  if (mode == "user-typing") {
    UseBatchDialogAnswers();
    status = UserTyping();
  }
  if (mode == "user-click") {
    UseBatchDialogAnswers();
    status = UserClick();
  }
  DestroyPlatformWindow(main);
  StopQtBackend();
  return status;
}
