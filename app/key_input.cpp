/*
 * Turns key messages of the main window into view changes, posted commands, editor calls and
 * answers to a waiting run. HandleMainWindowKey tracks Ctrl and passes key presses to KeyDown,
 * which tries FirstTable and then SecondTable; a key taken by the first skips the shared repaint
 * that follows the second. The tables and the drawing code share state through globals: view_state
 * holds the angles and zoom, view_only_repaint and rerender_pending steer the next paint. The L, +
 * and - keys have their own path, which loads the basic model when needed and shows its difference
 * from the workpiece. InstallKeyInputHooks must run before keys reach this code through the main
 * window.
 */
#include "app/key_input.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "app/commands.h"
#include "app/editor.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/mouse_input.h"
#include "app/mouse_tools.h"
#include "app/nc_selection.h"
#include "app/overlay_hooks.h"
#include "app/picture_commands.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/tool_profile.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/model_difference.h"
#include "display/view_camera.h"
#include "display/view_mouse.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/shell_helpers.h"
#include "workpiece/models.h"
#include "workpiece/offset.h"
#include "workpiece/work_grid.h"

// A second name for the field in mouse_input, not a copy, so key and mouse handling see the same
// Ctrl state.
int32_t& ctrl_key_down = mouse_input.ctrl_key_down;
// 0 means the last difference display worked; 1 to 4 select a message in DifferenceStatusText.
int32_t difference_status = 0;
KeyInputHooks key_input_hooks;

namespace {

constexpr int32_t CMD_HELP = 801;
constexpr int32_t CMD_EDITOR = 32813;
constexpr int32_t CMD_RUN_RESULT = 32776, CMD_RUN_TOOL_PATH = 32777, CMD_FAST_RUN_RESULT = 32882;
constexpr int32_t CMD_PLUGIN_RUN_0 = 32941;
constexpr int32_t CMD_COLOUR_TOOL = 32843, CMD_COLOUR_DIRECTION = 32844;
constexpr int32_t CMD_MESH = 32872, CMD_OPTIMISE_DISPLAY = 32879;
constexpr int32_t COLOUR_MODE_DIRECTION = 1;

bool Workpiece() { return work_state != WORK_NONE; }
bool NcSelected() { return !nc_program.nc_file_path.empty(); }
bool NoDisplayJob() { return command_line.batch_no_display != 0; }
// Asks for the key's state at this moment instead of using ctrl_key_down, and only counts it while
// this window is in front. In a batch job without display it is false, so the plain meaning of the
// key applies.
bool ForegroundWithCtrl(WindowId window) {
  return GetForegroundWindow() == window && IsKeyDown(KEY_CONTROL) && !NoDisplayJob();
}
bool DragInProgress() { return key_input_hooks.drag_in_progress && key_input_hooks.drag_in_progress(); }
// The G and abort keys act only on a run that is on and is not waiting for a file.
bool RunAnswerable() { return run_in_progress && awaited_wait_file.empty(); }
bool UndoLayer() { return keep_undo_layer && UndoHeightBuffer() != nullptr; }

void EndTimer(WindowId window) { EndTimerMode(window, TIMER_INERTIAL_ROTATION); }


// fmod keeps the sign of its argument, hence the correction: a step of -15 from 5 gives -10 and
// then 350, while 365 gives 5.
double Wrap360(double a) {
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360.0;
  return a;
}

// A preset or a step: applied only when it changes an angle or Ctrl is held.
void SetAngles(double azimuth, double elevation) {
  ViewState& v = view_state;
  // Compared as float, the type the view stores; a double that float cannot hold exactly would
  // otherwise look changed on every press.
  const bool changed = static_cast<float>(azimuth) != v.view_angle_a || static_cast<float>(elevation) != v.view_angle_b;
  if (!changed && !ctrl_key_down) return;
  v.view_angle_a = static_cast<float>(azimuth);
  v.view_angle_b = static_cast<float>(elevation);
  ApplyViewAngles(ctrl_key_down, v.cursor_point);
}

void Fit(WindowId window) {
  view_only_repaint = 1;
  const WindowRect r = GetClientRect(window);
  SetViewDrawArea(r.Width(), r.Height());
  SetRotationCentreToWorkpiece();
  ZoomToFit();
}

void ZoomIn() {
  ViewState& v = view_state;
  int i = -1, j = 0;
  // The cell under the cursor is looked up before the zoom changes, while the cursor still matches
  // the picture on screen. After the zoom it becomes the rotation centre.
  const int found = PickGridCellAtCursor(v.cursor_point, &i, &j);
  view_only_repaint = 1;
  v.zoom *= settings.expand_rate;
  ClampViewZoom();
  ComputeDisplayStep(1);
  if (found)
    SetRotationCentreAtCell(i, j);
  else
    SetRotationCentreToViewPoint();
  if (CursorInsideZoomMargins(v.cursor_point)) partial_projection = 1;
}

void ZoomOut() {
  ViewState& v = view_state;
  int i = -1, j = 0;
  const int found = PickGridCellAtCursor(v.cursor_point, &i, &j);
  // The rate comes from the settings; zero or a negative value would give an endless or reversed
  // zoom, so the step is then left out.
  if (settings.expand_rate > 0) v.zoom /= settings.expand_rate;
  ClampViewZoom();
  ComputeDisplayStep(1);
  // Unlike zooming in, a cursor off the workpiece leaves the rotation centre where it was.
  if (found) SetRotationCentreAtCell(i, j);
}

void Centre() {
  view_only_repaint = 1;
  int i = -1, j = 0;
  if (PickGridCellAtCursor(view_state.cursor_point, &i, &j))
    SetRotationCentreAtCell(i, j);
  else
    SetRotationCentreToViewPoint();
}

void RedrawToolPlace(WindowId window) {
  if (display_hooks.draw_control_panel) display_hooks.draw_control_panel(window);
  MoveToolImageInWindow(control_point);
  if (display_hooks.draw_view_icon) display_hooks.draw_view_icon(window);
}

void SwapControlPoint(WindowId window, double other[3]) {
  // The two points are exchanged, not copied, so pressing the same key again brings the first
  // position back.
  for (int k = 0; k < 3; ++k) std::swap(control_point[k], other[k]);
  RedrawToolPlace(window);
}

void ToggleToolDisplay() {
  settings.tool_display = settings.tool_display ? 0 : 1;
  // The tool is selected again only when the display is switched on, first with a pitch of 0 and
  // then with the grid's own.
  if (settings.tool_display) {
    SelectTool(current_tool_no, 1, 0.0);
    SelectTool(current_tool_no, 0, grid_pitch);
  }
  if (main_window_hooks.update_menu_checks) main_window_hooks.update_menu_checks();
  view_only_repaint = 1;
}

// The undo key: the layers swapped back and every table that follows the
// grid size rebuilt. Never while a run is on (its kernels hold the layers)
// or while an offset pumps messages.
void Undo(WindowId window) {
  if (run_in_progress || grid_busy) return;
  UndoLastOperation();
  // The swapped layer may have another grid size, so the derived values come first and the tool,
  // display step, draw range and projection are rebuilt from them. Projecting earlier would use
  // the old sizes.
  RefreshGridDerivedValues();
  SelectTool(current_tool_no, 1, grid_pitch);
  ComputeDisplayStep(1);
  ComputeDrawRange();
  ProjectGridToScreen();
  InvalidateWindow(window);
  UpdateWindowNow(window);
  if (display_hooks.draw_work_extent_status) display_hooks.draw_work_extent_status(window);
}


void StartSecondCopy() {
  StartProgram(SecondCopyArguments(), settings.current_dir);
}

// The first table; 1 when the key was one of its.
int FirstTable(WindowId window, int32_t vk, uint32_t ch) {
  if (ch == 'Z' && Workpiece()) {
    ArmZoomRectangle(window);
    return 1;
  }
  if (vk == KEY_F1) {
    if (ForegroundWithCtrl(window)) {
      EndTimer(window);
      ShowMessageText(english_texts ? "Please reboot KIRUTA for reflection of setting after edit"
                                    : "編集後、設定を反映するにはKIRUTAを再起動して下さい。",
                      english_texts ? "Editing INI-FILE" : "初期設定ファイルの編集", BOX_OK | BOX_ICON_INFORMATION);
      OpenDefinitionFileInEditor(window, EDITOR_INI, settings.file_name_buffer);
    } else {
      HandleMainCommand(window, CMD_HELP, 0);
    }
    return 1;
  }
  if (vk == KEY_F1 + 1) {
    EndTimer(window);
    if (ForegroundWithCtrl(window)) {
      std::string path = settings.current_dir + "verify_form.def";
      // Opened only to learn whether it can be read: the copy in the current directory wins, and
      // the one in the program directory is used otherwise.
      if (std::FILE* f = OpenFileStream(path, "rb"))
        std::fclose(f);
      else
        path = settings.program_dir + "verify_form.def";
      OpenDefinitionFileInEditor(window, EDITOR_DEF, path);
    } else {
      // The arbor file the tool file names, when one is in use, first.
      if (definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] == DEF_WATCHED &&
          !definition_files.default_atl_path.empty())
        OpenDefinitionFileInEditor(window, EDITOR_TTL, definition_files.default_atl_path);
      OpenDefinitionFileInEditor(window, EDITOR_TTL, settings.tool_file_path);
    }
    return 1;
  }
  if (vk == KEY_F1 + 2) {
    EndTimer(window);
    OpenDefinitionFileInEditor(window, EDITOR_CTL, settings.controller_file_path);
    return 1;
  }
  if (vk == KEY_F1 + 3) {
    EndTimer(window);
    OpenDefinitionFileInEditor(window, EDITOR_MTL, settings.machine_file_path);
    return 1;
  }
  // F5, F6 and F7 map to indexes 0, 1 and 2 of RUNS. They count as handled even with no NC program
  // selected, so they do not reach the later tests.
  if (vk >= KEY_F1 + 4 && vk <= KEY_F1 + 6) {
    if (NcSelected()) {
      static constexpr int32_t RUNS[3] = {CMD_RUN_RESULT, CMD_RUN_TOOL_PATH, CMD_FAST_RUN_RESULT};
      PostWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(RUNS[vk - KEY_F1 - 4]), 0);
    }
    return 1;
  }
  if (vk == KEY_F1 + 7 || vk == KEY_F1 + 8) {
    const int32_t slot = vk - KEY_F1 - 7;
    const int32_t loaded = nc_selection_hooks.simulation_plugin_count ? nc_selection_hooks.simulation_plugin_count() : 0;
    // F8 is slot 0 and needs at least one loaded plug-in, F9 is slot 1 and needs two.
    if (loaded > slot && NcSelected()) {
      PostWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(CMD_PLUGIN_RUN_0 + slot), 0);
      return 1;
    }
    // An empty slot falls through to the letter tests.
  }
  if (ch == 'G' && RunAnswerable()) {
    ResumeRunByUser(window);
    return 1;
  }
  // Tested before the letters below, so if the abort key is set to one of them, it abandons an
  // answerable run instead of doing its usual work.
  if (vk == settings.abort_key && RunAnswerable()) {
    AbandonRun(window);
    return 1;
  }
  if (ch == 'L' || ch == '+' || ch == '-') {
    HandleDifferenceKey(window, ch);
    return 1;
  }
  if (ch == 'E') {
    PostWindowMessage(window, MSG_COMMAND, CMD_EDITOR, 0);
    return 1;
  }
  // In mesh mode Y is not taken here; it drops to the default of the second table, which asks for
  // no repaint.
  if (ch == 'Y' && !settings.mesh_mode) {
    PostWindowMessage(window, MSG_COMMAND,
                      settings.colour_mode == COLOUR_MODE_DIRECTION ? CMD_COLOUR_TOOL : CMD_COLOUR_DIRECTION, 0);
    return 1;
  }
  if (ch == 'N' && settings.optimize_dots > 1.0f) {
    PostWindowMessage(window, MSG_COMMAND, CMD_OPTIMISE_DISPLAY, 0);
    return 1;
  }
  if (ch == 'H') {
    PostWindowMessage(window, MSG_COMMAND, CMD_MESH, 0);
    return 1;
  }
  if (ch == 'X') {
    StartSecondCopy();
    return 1;
  }
  return 0;
}

// The second table: 1 when the view changed and is to be repainted.
int SecondTable(WindowId window, uint32_t ch) {
  ViewState& v = view_state;
  const double a = v.view_angle_a, b = v.view_angle_b;
  switch (ch) {
    case 'B':
      if (UndoLayer() && Workpiece()) SaveUndoSnapshot();
      return 1;
    case 'C':
      if (!Workpiece()) return 1;
      if (ForegroundWithCtrl(window))
        CopyViewToClipboardCommand(window);
      else if (UndoLayer())
        Undo(window);
      return 1;
    case 'F':
      if (Workpiece()) Fit(window);
      return 1;
    // Needs no workpiece for the angles themselves, only for the fit. It sets them without
    // SetAngles, so a held Ctrl makes no difference.
    case 'R':
      v.view_angle_a = settings.home_view_angles[0];
      v.view_angle_b = settings.home_view_angles[1];
      UpdateViewRotation();
      if (Workpiece()) Fit(window);
      return 1;
    case '1': SetAngles(225, b); return 1;
    case '2': SetAngles(135, b); return 1;
    case '3': SetAngles(45, b); return 1;
    case '4': SetAngles(315, b); return 1;
    case '5': SetAngles(Wrap360(v.view_angles[0] - 15), b); return 1;
    case '6': SetAngles(Wrap360(v.view_angles[0] + 15), b); return 1;
    case '7': SetAngles(Wrap360(v.view_angles[0] + 180), b); return 1;
    case '8': SetAngles(0, 90); return 1;
    case '9': SetAngles(270, 90); return 1;
    case '0': SetAngles(0, 0); return 1;
    case 'U':
      if (b > 0) {
        double e = std::max(0.0, b - 10);
        // Steps are 10 degrees except next to the ends: from 90 the result 80 is replaced by 85,
        // then come 75, 65 and so on to 5, and max stops the last step at 0. D walks the same
        // stops upwards, with 10 replaced by 5.
        if (e == 80) e = 85;
        SetAngles(a, e);
      }
      return 1;
    case 'D':
      if (b < 90) {
        double e = std::min(90.0, b + 10);
        if (e == 10) e = 5;
        SetAngles(a, e);
      }
      return 1;
    case 'W':
      if (Workpiece()) ZoomIn();
      return 1;
    case 'S':
      if (Workpiece()) ZoomOut();
      return 1;
    case 'M':
      if (Workpiece()) Centre();
      return 1;
    case '@':
      if (Workpiece()) {
        view_only_repaint = 1;
        v.perspective = v.perspective ? 0 : 1;
      }
      return 1;
    case 'I':
      if (settings.tool_display && Workpiece()) SwapControlPoint(window, stop_position);
      return 1;
    case 'J':
      if (settings.tool_display && cut_radius_range.recorded && cut_radius_range.tool_no > 0)
        SwapControlPoint(window, cut_radius_range.control_point);
      return 1;
    case 'T':
      ToggleToolDisplay();
      return 1;
    case 'P':
      // Clearing the flag and returning 0 both keep KeyDown from repainting after the command has
      // dealt with the view itself.
      rerender_pending = 0;
      if (!Workpiece()) return 0;
      if (ForegroundWithCtrl(window))
        OpenViewInViewerCommand(window);
      else
        RefreshViewInDetailCommand(window, IsKeyDown(KEY_SHIFT));
      return 0;
    default:
      rerender_pending = 0;
      return 0;
  }
}

void KeyDown(WindowId window, int32_t vk) {
  // While a zoom rectangle is being drawn all key presses are dropped, Ctrl included. Releasing
  // Ctrl is handled outside this function and still counts.
  if (mouse_input.zoom_rect_mode) return;
  if (vk == KEY_CONTROL || vk == KEY_LCONTROL || vk == KEY_RCONTROL) {
    if (mouse_mode == 14) return;
    ctrl_key_down = 1;
    if (key_input_hooks.control_key) key_input_hooks.control_key(window, 1);
    return;
  }
  // Comes after the Ctrl branch on purpose of order: Ctrl still works during a drag, other keys do
  // not.
  if (DragInProgress()) return;
  view_only_repaint = 0;
  SetForegroundWindow(window);
  const uint32_t ch = KeyCharacter(vk);
  if (FirstTable(window, vk, ch)) return;
  if (gdi_objects.created) SetCursorShape(gdi_objects.wait_cursor);
  // Set before the table runs, because P and unknown keys clear it there; setting it afterwards
  // would undo that.
  rerender_pending = 1;
  const int repaint = SecondTable(window, ch);
  if (repaint && rerender_pending) {
    if (Workpiece()) ProjectGridToScreen();
    InvalidateWindow(window);
    UpdateWindowNow(window);
  }
  SetModeCursor();
}

}  // namespace

int CursorInsideZoomMargins(ScreenPoint c) {
  const ViewState& v = view_state;
  if (settings.expand_rate <= 0) return 0;
  const ScreenRect& a = v.draw_area_rect;
  // Half the width that will fill the window after one zoom step. With an area 800 wide and a rate
  // of 2 this is 200, so the cursor must lie more than 200 from both sides. A rate of 1 gives 400,
  // which no cursor position can satisfy.
  const int32_t mx = static_cast<int32_t>(v.draw_area_width / settings.expand_rate * 0.5);
  const int32_t my = static_cast<int32_t>(v.draw_area_height / settings.expand_rate * 0.5);
  return c.x - a.left > mx && a.right - c.x > mx && c.y - a.top > my && a.bottom - c.y > my ? 1 : 0;
}

// Works from the key alone, without Shift, so letters are always capitals and the number pad gives
// the same characters as the digit row. 0 means no character and matches no letter test.
uint32_t KeyCharacter(int32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<uint32_t>(vk);
  if (vk >= KEY_0 && vk <= KEY_0 + 9) return static_cast<uint32_t>(vk);
  if (vk >= KEY_NUMPAD0 && vk <= KEY_NUMPAD0 + 9) return static_cast<uint32_t>('0' + vk - KEY_NUMPAD0);
  switch (vk) {
    case KEY_ADD:
    case KEY_OEM_PLUS: return '+';
    case KEY_SUBTRACT:
    case KEY_OEM_MINUS: return '-';
    case KEY_OEM_3: return '@';
    default: return 0;
  }
}

void HandleMainWindowKey(WindowId window, uint32_t kind, uint64_t wparam, int64_t) {
  const int32_t vk = static_cast<int32_t>(wparam);
  if (kind == MSG_KEY_DOWN) {
    KeyDown(window, vk);
  } else if (kind == MSG_KEY_UP && (vk == KEY_CONTROL || vk == KEY_LCONTROL || vk == KEY_RCONTROL)) {
    ctrl_key_down = 0;
    if (key_input_hooks.control_key)
      key_input_hooks.control_key(window, 0);
    else if (mouse_mode == 12 || mouse_mode == 13)
      mouse_mode = 11;  // no drag can be going on without the view modes' handling
  }
}

std::string DifferenceStatusText(int32_t status) {
  static const TextPair TEXTS[4] = {
      {"File is not found.", "ファイルが存在しません"},
      {"Positions differ.", "位置が異なります"},
      {"Sizes differ.", "サイズが異なります"},
      {"Work Pitches differ.", "精度が異なります"},
  };
  if (status < 1 || status > 4) return "";
  return PickText(TEXTS[status - 1]);
}

void HandleDifferenceKey(WindowId window, uint32_t ch) {
  if (settings.basic_model_path.empty() || !Workpiece()) return;
  // The model is loaded on first use and kept for later presses; a failed load ends the key with
  // the display state unchanged.
  if (!BasicModelHeld() && !LoadModelFile(window, settings.basic_model_path)) return;
  int32_t& d = file_commands.difference_display;
  const int key = ch == 'L' ? 0 : ch == '+' ? 1 : 2;
  if (settings.difference_always) {
    // Rows: the state now; columns: L, +, -.
    static constexpr int32_t NEXT[4][3] = {{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {1, 2, 0}};
    // A state outside 0 to 3 is treated as 0. Pressing the key of the side already shown switches
    // it off: from state 2, + gives 0, - gives 3 and L gives 1.
    d = NEXT[d >= 0 && d <= 3 ? d : 0][key];
    difference_status = BasicModelHeld() ? 0 : 1;
    if (difference_status == 0) {
      view_only_repaint = 0;
      rerender_pending = 1;
      ProjectGridToScreen();
      InvalidateWindow(window);
      UpdateWindowNow(window);
    }
  } else {
    // In this mode the lines are drawn once, straight onto the window, and are not part of the
    // next full paint. Both sides, plus and minus are passed as 0, 1 and -1.
    static constexpr int32_t SIDE[3] = {0, 1, -1};
    int32_t drawn = 0;
    if (Surface* dc = AcquireMainDc(window)) {
      drawn = DrawModelDifferenceLines(dc, SIDE[key]);
      ReleaseMainDc(window);
    }
    d = key == 0 ? 1 : key == 1 ? 2 : 3;
    difference_status = drawn || NoDisplayJob() ? 0 : 1;
  }
  if (difference_status > 0) {
    const int32_t status = difference_status;
    // After a failure the display is switched off, so the next press starts from row 0 of NEXT and
    // not from a state that was never shown.
    d = 0;
    ShowMessageText(DifferenceStatusText(status), settings.basic_model_path, BOX_OK | BOX_TOPMOST);
    if (settings.difference_always) {
      rerender_pending = 1;
      InvalidateWindow(window);
    }
  }
}

std::vector<std::string> SecondCopyArguments() {
  // The first word is the program to start; with no known path /proc/self/exe stands for the
  // running program itself. The option words follow it as separate arguments.
  std::vector<std::string> argv{settings_program_path.empty() ? std::string("/proc/self/exe") : settings_program_path};
  for (std::string& w : SplitOptionWords(settings.exec_self_option)) argv.push_back(std::move(w));
  return argv;
}

namespace {
int ViewOrLightDrag() { return view_drag.view_drag_active || view_drag.light_drag_active ? 1 : 0; }
}  // namespace

// Once control_key is set, releasing Ctrl goes to that hook, and the fallback in
// HandleMainWindowKey that resets mouse_mode to 11 no longer runs.
void InstallKeyInputHooks() {
  main_window_hooks.handle_key = HandleMainWindowKey;
  key_input_hooks.drag_in_progress = ViewOrLightDrag;
  key_input_hooks.control_key = HandleControlKey;
}
