// The tool magazine window's procedure. See tool_magazine_window.h.
#include "app/tool_magazine_window.h"

#include <algorithm>
#include <cstdlib>

#include "app/editor.h"
#include "app/file_dialogs.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/overlay_hooks.h"
#include "app/plugins.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/interference_log.h"
#include "cutting/tool_profile.h"
#include "display/display_hooks.h"
#include "display/raster.h"
#include "display/tool_magazine.h"
#include "nc/definition_watcher.h"
#include "nc/tool_file.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"

// Runs the tool magazine window, where clicks, the wheel, a timer and three buttons turn a
// carousel of tool numbers, change the spindle tool or load another tool file.
// HandleToolMagazineMessage routes the messages, and every turn goes through TurnCarousel, which
// moves initial_tool_no and nc_modal.next_tool_no together and paints at once. Other repaints
// leave their wish in magazine_paint_mode and send a paint message, which Paint then interprets.
// The hooks installed at the end let the main window, the runs and the definition-file reader
// reach this window.
int32_t magazine_paint_mode = 0;
MagazineArrowState magazine_arrows;
ToolMagazineWindowHooks tool_magazine_window_hooks;

namespace {

bool NoDisplay() { return command_line.batch_no_display != 0; }
bool PluginTool() { return current_tool_profile.plugin_tool_active != 0; }
// A stored handle may belong to a window that is already gone, so both tests are needed before
// painting.
bool Shown() { return tool_magazine_window != NO_WINDOW && IsWindowAlive(tool_magazine_window); }
// The slot test comes first because it guards the index into tool_shapes.
bool Defined(int32_t n) { return IsToolSlot(n) && tool_shapes[static_cast<size_t>(n)].defined; }
// The main window's view drag or wheel zoom is under way.
bool ViewGestureActive() { return drag_reprojection_pending != 0 || wheel_reprojection_pending != 0; }

// Left and top edges are inside, right and bottom edges outside, so two rectangles sharing an edge
// never both claim a click.
bool In(const RasterRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
bool InBox(const int32_t (&b)[4], int32_t x, int32_t y) { return x >= b[0] && x < b[2] && y >= b[1] && y < b[3]; }
RasterRect BoxRect(const int32_t (&b)[4]) { return RasterRect{b[0], b[1], b[2], b[3]}; }

// Only the sign of the direction counts: positive is the right box, negative the left, and 0 draws
// nothing.
void DrawArrowBox(int32_t direction, int32_t sunken) {
  if (!magazine_surface.pixels) return;
  ResetSurfaceClip(magazine_surface);
  const int32_t style = sunken ? STATUS_CELL_SUNKEN : STATUS_CELL_RAISED;
  if (direction > 0) DrawStatusCell(magazine_surface, BoxRect(magazine_arrows.right_box), "\t>>\t", style);
  if (direction < 0) DrawStatusCell(magazine_surface, BoxRect(magazine_arrows.left_box), "\t<<\t", style);
}

void Layout(WindowId w) {
  const WindowRect c = GetClientRect(w);
  // Must come before the arrow boxes are worked out, as they are cut from the gap between the two
  // pocket rows. With pocket 4 ending at y 100 and pocket 6 starting at 140, both boxes span 103
  // to 138.
  LayoutToolMagazine(c.Width(), c.Height());
  const RasterRect& p3 = magazine_pocket_rects[3];
  const RasterRect& p4 = magazine_pocket_rects[4];
  const RasterRect& p6 = magazine_pocket_rects[6];
  const int32_t top = p4.bottom + 3, bottom = p6.top - 2;
  const int32_t l[4] = {p4.left + 4, top, p4.right - 4, bottom};
  const int32_t r[4] = {p3.left + 4, top, p3.right - 4, bottom};
  std::copy(std::begin(l), std::end(l), magazine_arrows.left_box);
  std::copy(std::begin(r), std::end(r), magazine_arrows.right_box);
}

// Reached from a button release and from the cursor leaving the box; with no arrow held it does
// nothing, so a second call is harmless.
void ReleaseArrow(WindowId w) {
  if (!magazine_arrows.held) return;
  KillWindowTimer(w, MAGAZINE_ARROW_TIMER);
  magazine_arrows.repeat_count = 0;
  // Saved before held is cleared, since the raised box still has to be drawn on the right side.
  const int32_t dir = magazine_arrows.held;
  magazine_arrows.held = 0;
  DrawArrowBox(dir, 0);
  PresentToolMagazine();
}

void RedrawToolInMainWindow() {
  if (work_state != WORK_NONE && settings.tool_display) {
    MoveToolImageInWindow(control_point);
    DrawViewIconInWindow();
  }
}

// The tool at the changer into the spindle (a click on pocket 5).
void ChangeToChangerTool() {
  const int32_t n = initial_tool_no;
  // Nothing happens during a run, when the tool is already in the spindle, or when the slot has no
  // defined shape.
  if (run_in_progress == 1 || n == current_tool_no || !Defined(n)) return;
  current_tool_no = n;
  SelectTool(n, 1, 0);
  SelectTool(n, 0, grid_pitch);
  if (settings.sound_on) PlaySoundFile("toolchg.wav", 0);
  RepaintToolMagazine(1);
  RedrawToolInMainWindow();
}

void Steps(int32_t count, int32_t direction, int64_t pause_ms) {
  for (int32_t i = 0; i < count; ++i) {
    // Pauses fall between turns, not after the last: five turns at 100 ms sleep 400 ms in all, and
    // this handler does not return until they are done.
    if (i > 0) SleepMs(pause_ms);
    TurnCarousel(direction);
  }
}

// The areas are tried in a fixed order: profile, top row, bottom row, arrows, changer pocket. A
// click in a row's height but outside its columns falls through to the later tests.
void ButtonDown(WindowId w, int32_t x, int32_t y) {
  if (In(tool_profile_rect, x, y)) {
    // Cycles 0, 1, 2 and back to 0.
    profile_zoom_mode = (profile_zoom_mode + 1) % 3;
    RepaintToolMagazine(1);
    return;
  }
  // A click in a column of the top row brings that pocket's tool to the
  // changer backwards, one of the bottom row forwards.
  if (y < magazine_pocket_rects[0].bottom) {
    for (int32_t j = 0; j <= 4; ++j) {
      const RasterRect& p = magazine_pocket_rects[static_cast<size_t>(j)];
      if (x >= p.left && x < p.right) {
        // Pocket 5 is the changer, so pocket 4 needs one backward turn and pocket 0 needs five.
        Steps(5 - j, -1, 100);
        return;
      }
    }
  }
  if (y >= magazine_pocket_rects[6].top) {
    for (int32_t k = 6; k <= 10; ++k) {
      const RasterRect& p = magazine_pocket_rects[static_cast<size_t>(k)];
      if (x >= p.left && x < p.right) {
        // The mirror case: pocket 6 needs one forward turn, pocket 10 five.
        Steps(k - 5, +1, 100);
        return;
      }
    }
  }
  for (const int32_t dir : {+1, -1}) {
    const int32_t(&box)[4] = dir > 0 ? magazine_arrows.right_box : magazine_arrows.left_box;
    if (!InBox(box, x, y) || PluginTool()) continue;
    // Set before the first turn, so Paint already ignores paint messages that would draw the box
    // raised again.
    magazine_arrows.held = dir;
    magazine_arrows.repeat_count = 0;
    DrawArrowBox(dir, 1);
    TurnCarousel(dir);
    PresentToolMagazine();
    SetWindowTimer(w, MAGAZINE_ARROW_TIMER, 10);
    return;
  }
  if (In(magazine_pocket_rects[MAGAZINE_CHANGER_POCKET], x, y)) ChangeToChangerTool();
}

void ArrowTick(WindowId w) {
  // A tick arriving with no arrow held stops the timer itself.
  if (!magazine_arrows.held) {
    KillWindowTimer(w, MAGAZINE_ARROW_TIMER);
    return;
  }
  const int32_t count = ++magazine_arrows.repeat_count;
  // Ticks 1 to 5 only wait. The fifth slows the timer from 10 to 50 ms and the sixth makes the
  // first repeat turn, nominally 100 ms after the press, so a short click turns just once.
  if (count == 5) SetWindowTimer(w, MAGAZINE_ARROW_TIMER, 50);
  if (count >= 6) {
    TurnCarousel(magazine_arrows.held);
    PresentToolMagazine();
  }
  // Falling back to 200 keeps the counter bounded yet above 5, so the repeat goes on and the
  // initial delay is not run through again.
  if (magazine_arrows.repeat_count > 1000) magazine_arrows.repeat_count = 200;
}

void Wheel(int32_t delta) {
  if (PluginTool() || ViewGestureActive()) return;
  // A movement longer than one WHEEL_DELTA gives one turn per whole notch, dropping the remainder;
  // a shorter one still gives a single turn by its sign.
  const int32_t n = std::abs(delta) > WHEEL_DELTA ? delta / WHEEL_DELTA : (delta > 0 ? 1 : -1);
  for (int32_t i = 0; i < std::abs(n); ++i) TurnCarousel(n > 0 ? 1 : -1);
}

void FirstTool() {
  if (PluginTool()) return;
  const int32_t n = initial_tool_no;
  if (n == 1) return;
  const int32_t wrap = CarouselWrapTool();
  // Picks the shorter way round. With 20 tools, tool 15 goes forward (5 < 15) and reaches 1 in six
  // turns, while tool 5 goes back in four.
  const int32_t direction = wrap - n < n ? +1 : -1;
  // The guard ends the loop after wrap + 1 turns even if tool 1 is never met.
  for (int32_t guard = 0; initial_tool_no != 1 && guard <= wrap; ++guard) {
    if (guard > 0) SleepMs(50);
    TurnCarousel(direction);
  }
  nc_modal.next_tool_no = 1;
}

void OpenInEditor(WindowId w) {
  if (PluginTool()) return;
  // The arbor file is opened too, but only while it has a path and is being watched.
  const bool arbor_in_use = !definition_files.default_atl_path.empty() &&
                            definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] == DEF_WATCHED;
  if (arbor_in_use) OpenDefinitionFileInEditor(w, EDITOR_TTL, definition_files.default_atl_path);
  OpenDefinitionFileInEditor(w, EDITOR_TTL, definition_files.tool_file_path);
}

void ChangeToolFile(WindowId w) {
  if (!tool_magazine_window_hooks.choose_tool_file) return;
  std::string path;
  // Any result but 1 leaves the current tool file untouched, as the choice is still in a local
  // string.
  if (tool_magazine_window_hooks.choose_tool_file(w, &path) != 1) return;
  // Stored before ReadToolTable, which is given no path of its own.
  definition_files.tool_file_path = path;
  ReadToolTable();
  if (main_window != NO_WINDOW) UpdateWindowTitle(main_window);
  if (settings.sound_on) PlaySoundFile("toolchg.wav", SOUND_ASYNC);
  RepaintToolMagazine(0);
  RedrawToolInMainWindow();
}

void Paint() {
  // While an arrow is held the message is dropped without using up magazine_paint_mode, so the
  // wish waits for the next paint.
  if (magazine_arrows.held) return;
  const int32_t mode = magazine_paint_mode;
  if (mode == 1 || mode == 2) {
    PaintToolMagazineWindow(mode);
    // Modes 1 and 2 last for one paint; the next one is full again and is the only kind that
    // redraws the arrow boxes.
    magazine_paint_mode = 0;
    return;
  }
  PaintToolMagazineWindow(3);
  DrawArrowBox(-1, 0);
  DrawArrowBox(+1, 0);
  PresentToolMagazine();
}

WindowId MagazineWindowForDrawing() { return tool_magazine_window; }

std::string ParamLabel(int32_t index) {
  if (index < 0 || index >= TOOL_PARAM_LABEL_COUNT) return std::string();
  return tool_param_labels[static_cast<size_t>(index)];
}

// The runs: 2 when a tool only reached the changer, 1 otherwise.
void RunRepaint(int32_t mode) {
  if (!NoDisplay() && settings.show_tool_magazine) RepaintToolMagazine(mode);
}

// An interference alarm: painted at once, then once more with the tool.
void InterferenceRepaint(int32_t paint_now) {
  if (!Shown()) return;
  if (paint_now) SendWindowMessage(tool_magazine_window, MSG_PAINT);
  // Stays set until the next paint message, which takes it as mode 1 and clears it.
  magazine_paint_mode = 1;
}

void RepaintAfterRead() {
  if (Shown()) RepaintToolMagazine(0);
}

int32_t RepaintToolWindows() {
  // A window that exists but is hidden also counts as nothing to repaint, and the caller gets 0.
  if (!Shown() || !IsWindowShown(tool_magazine_window)) return 0;
  SendWindowMessage(tool_magazine_window, MSG_PAINT);
  return 1;
}

int HandleMagazineCommand(WindowId window, int32_t id, int64_t argument, int64_t* result) {
  (void)argument;
  if (id != CMD_TOOL_MAGAZINE) return 0;
  *result = 0;
  // Without a display the command still counts as handled, but neither the setting nor the window
  // changes.
  if (NoDisplay()) return 1;
  if (settings.show_tool_magazine) {
    DestroyToolMagazineWindow();
    settings.show_tool_magazine = 0;
  } else {
    settings.show_tool_magazine = 1;
    CreateToolMagazineWindow(window);
  }
  UpdateMenuChecks(main_menu);
  return 1;
}

int OwnsMagazineCommand(int32_t id) { return id == CMD_TOOL_MAGAZINE; }

}  // namespace

// The smaller of highest tool and table capacity, but at least 1: highest 30 with capacity 20
// gives 20, and an empty table gives 1, so the carousel always has a tool to wrap to.
int32_t CarouselWrapTool() { return std::max(1, std::min(highest_tool_no, tool_table_capacity)); }

void TurnCarousel(int32_t direction) {
  if (PluginTool()) return;
  const int32_t wrap = CarouselWrapTool();
  // One step past either end wraps: with 20 tools, 20 forward becomes 1 and 1 backward becomes 20.
  // The numbers move even when no window is shown to paint them.
  int32_t n = initial_tool_no + (direction > 0 ? 1 : -1);
  if (n > wrap) n = 1;
  if (n < 1) n = wrap;
  initial_tool_no = n;
  nc_modal.next_tool_no = n;
  // Painted at once, not through the window's paint: a held arrow keeps
  // the paint message out, yet the pockets must be seen turning.
  if (!Shown() || NoDisplay()) return;
  magazine_paint_mode = 2;
  PaintToolMagazineWindow(2);
  magazine_paint_mode = 0;
}

// Modes 1 and 2 ask for their own partial paint; 0 ends in the full one.
void RepaintToolMagazine(int32_t mode) {
  if (!Shown() || NoDisplay()) return;
  magazine_paint_mode = mode;
  SendWindowMessage(tool_magazine_window, MSG_PAINT);
}

int64_t HandleToolMagazineMessage(WindowId w, uint32_t kind, uint64_t wparam, int64_t lparam) {
  switch (kind) {
    case MSG_INIT_DIALOG: {
      profile_zoom_mode = 0;
      magazine_arrows = MagazineArrowState();
      // Stored here already, so code that runs before the creating call returns can find the
      // window.
      tool_magazine_window = w;
      SetClientRect(w, WindowRect{0, 0, MAGAZINE_CLIENT_WIDTH, MAGAZINE_CLIENT_HEIGHT});
      WindowRect outer = GetWindowRect(w);
      // An outer width below the client width means the size request did not take hold, so the
      // outer rectangle is set by hand.
      if (outer.Width() < MAGAZINE_CLIENT_WIDTH) {
        // Frame and the button row, as the view shows them.
        outer.right = outer.left + MAGAZINE_CLIENT_WIDTH + 2 * window_border;
        outer.bottom = outer.top + MAGAZINE_CLIENT_HEIGHT + 60;
        SetWindowRect(w, outer);
      }
      // Comes after all resizing, because the layout is computed from the client size.
      Layout(w);
      return 1;
    }
    case MSG_PAINT: Paint(); return 1;
    case MSG_LBUTTON_DOWN: ButtonDown(w, SignedLowWord(static_cast<uint64_t>(lparam)), SignedHighWord(static_cast<uint64_t>(lparam))); return 1;
    case MSG_LBUTTON_UP: ReleaseArrow(w); return 1;
    case MSG_MOUSE_MOVE: {
      const int32_t x = SignedLowWord(static_cast<uint64_t>(lparam)), y = SignedHighWord(static_cast<uint64_t>(lparam));
      if (magazine_arrows.held) {
        const int32_t(&box)[4] = magazine_arrows.held > 0 ? magazine_arrows.right_box : magazine_arrows.left_box;
        // Leaving the box ends the hold for good; moving back in does not resume it without a new
        // press.
        if (!InBox(box, x, y)) ReleaseArrow(w);
      } else if (GetForegroundWindow() != w && !ViewGestureActive()) {
        SetForegroundWindow(w);
      }
      return 1;
    }
    case MSG_MOUSE_WHEEL: Wheel(WheelDelta(wparam)); return 1;
    case MSG_TIMER:
      if (wparam == MAGAZINE_ARROW_TIMER) ArrowTick(w);
      return 1;
    case MSG_COMMAND:
      switch (LowWord(wparam)) {
        case MAGAZINE_BUTTON_FIRST: FirstTool(); return 1;
        case MAGAZINE_BUTTON_EDITOR: OpenInEditor(w); return 1;
        case MAGAZINE_BUTTON_CHANGE: ChangeToolFile(w); return 1;
        default: return 0;
      }
    case MSG_CLOSE:
      // Cleared along with the window, so the next CMD_TOOL_MAGAZINE creates it again instead of
      // trying to destroy it.
      settings.show_tool_magazine = 0;
      UpdateMenuChecks(main_menu);
      DestroyToolMagazineWindow();
      return 1;
    case MSG_DESTROY:
      // DestroyToolMagazineWindow has usually cleared the handle by now; the comparison keeps the
      // handle of a different window from being wiped.
      if (tool_magazine_window == w) tool_magazine_window = NO_WINDOW;
      magazine_arrows = MagazineArrowState();
      return 1;
    default: return 0;
  }
}

void CreateToolMagazineWindow(WindowId owner) {
  // A second call while the window is alive does nothing, so there is one magazine window at a
  // time.
  if (NoDisplay() || Shown()) return;
  const WindowId w = CreateModelessDialog(MAGAZINE_DIALOG_ID, HandleToolMagazineMessage, owner);
  if (w == NO_WINDOW) return;
  tool_magazine_window = w;
  const WindowRect r = GetWindowRect(w);
  magazine_size[0] = r.Width();
  magazine_size[1] = r.Height();
  if (owner != NO_WINDOW && IsWindowAlive(owner)) PlaceToolWindows(owner);
  RepaintToolMagazine(0);
}

void DestroyToolMagazineWindow() {
  if (tool_magazine_window == NO_WINDOW) return;
  const WindowId w = tool_magazine_window;
  // Forgotten before the destruction starts, so Shown() is false for any repaint request made
  // meanwhile.
  tool_magazine_window = NO_WINDOW;
  if (IsWindowAlive(w)) DestroyPlatformWindow(w);
}

void InstallToolMagazineHooks() {
  tool_magazine_hooks.window = MagazineWindowForDrawing;
  tool_magazine_hooks.param_label = ParamLabel;
  tool_magazine_hooks.nccom_plugin_loaded = [] { return plugin_table.nccom_module != nullptr ? int32_t{1} : int32_t{0}; };
  main_window_hooks.create_magazine_window = CreateToolMagazineWindow;
  run_hooks.repaint_magazine = RunRepaint;
  interference_magazine_repaint_hook = InterferenceRepaint;
  definition_file_hooks.repaint_tool_magazine = RepaintAfterRead;
  // A freshly read tool table returns the profile to its first zoom mode.
  definition_file_hooks.tool_table_read = [] { profile_zoom_mode = 0; };
  display_hooks.move_tool_windows = PlaceToolWindows;
  display_hooks.repaint_tool_windows = RepaintToolWindows;
  AddCommandHandler(HandleMagazineCommand, OwnsMagazineCommand);
  // "Change" asks for the tool file as the tool-file command does.
  tool_magazine_window_hooks.choose_tool_file = [](WindowId owner, std::string* path) {
    *path = settings.tool_file_path;
    // The dialog's result is passed straight back, and ChangeToolFile acts on 1 alone.
    return ShowOpenFileDialog(owner, OPEN_TOOL_FILE, &settings.ttl_dir, path);
  };
}
