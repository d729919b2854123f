/*
 * Handles the mouse for the zoom rectangle, the three hand tools and the measure against the basic
 * model, and runs the command palette and the work-offset popup. The main window's dispatcher
 * calls HandleToolModeMouse before the view handlers; a result of 1 ends the message there and 0
 * passes it on. Progress between press, move and release is kept in the shared mouse_input flags,
 * so the three branches must agree on who sets and clears them. A model measure goes on to look up
 * the NC line that belongs to the picked node and reports it in the status line and the editor.
 * The popup, menu and palette functions are reached through hooks that InstallMouseToolHooks must
 * fill first.
 */
#include "app/mouse_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/editor.h"
#include "app/key_input.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/mouse_input.h"
#include "app/settings.h"
#include "display/status_line.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/hand_tools.h"
#include "display/overlays.h"
#include "display/view_camera.h"
#include "display/view_mouse.h"
#include "platform/backend.h"
#include "platform/dialog_host.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/shell_helpers.h"
#include "workpiece/hand_tools.h"
#include "workpiece/model_measure.h"
#include "workpiece/models.h"

// Holds the handle of the work-offset popup. Whether it counts as open is kept apart in
// mouse_input.basis_popup_shown, and the functions below change both.
ToolMouseState tool_mouse;
// Result of the latest comparison with the basic model, filled by a hook during the pick and reset
// when the pick reports nothing.
ModelMeasureResult model_measure_result;

namespace {

// Smallest side of a zoom rectangle in pixels. It filters out plain clicks and also keeps the
// divisions by width and height away from zero.
constexpr int32_t ZOOM_RECT_MIN = 5;

bool Workpiece() { return work_state != WORK_NONE; }
bool Sound() { return settings.sound_on != 0; }

ScreenPoint PointOf(int64_t lparam) {
  return ScreenPoint{SignedLowWord(static_cast<uint64_t>(lparam)), SignedHighWord(static_cast<uint64_t>(lparam))};
}

bool InDrawingArea(ScreenPoint p) { return p.x >= VIEW_AREA_LEFT && p.y >= VIEW_AREA_TOP; }

// Falls back to the system arrow until the cursors have been created.
int32_t RectCursor() { return gdi_objects.created ? gdi_objects.mode_cursor : static_cast<int32_t>(CURSOR_ARROW); }

// The corner follows the mouse only inside the drawing area (the mouse is
// confined there while the rectangle is armed).
ScreenPoint ClampToArea(ScreenPoint p) {
  // The upper limits are right - 1 and bottom - 1, the last pixels inside. The std::max keeps them
  // from dropping below the lower limits on an empty area, which std::clamp does not allow.
  const ScreenRect& a = view_state.draw_area_rect;
  p.x = std::clamp(p.x, a.left, std::max(a.left, a.right - 1));
  p.y = std::clamp(p.y, a.top, std::max(a.top, a.bottom - 1));
  return p;
}

// Hiding skips windows that are already hidden; showing follows the user's settings. The settings
// are not changed by hiding, so arming the rectangle and finishing it brings back just the windows
// that were wanted.
void ShowToolWindows(int32_t shown) {
  if (!shown) {
    if (palette_window != NO_WINDOW && IsWindowShown(palette_window)) ShowPlatformWindow(palette_window, 0);
    if (tool_magazine_window != NO_WINDOW && IsWindowShown(tool_magazine_window))
      ShowPlatformWindow(tool_magazine_window, 0);
    return;
  }
  if (palette_window != NO_WINDOW && settings.show_palette) ShowPlatformWindow(palette_window, 1);
  if (tool_magazine_window != NO_WINDOW && settings.show_tool_magazine) ShowPlatformWindow(tool_magazine_window, 1);
}

// The release of a zoom rectangle: 1 when it zoomed.
int FinishZoomRectangle(WindowId window, ScreenPoint at) {
  MouseInteraction& t = mouse_input;
  if (gdi_objects.created) SetCursorShape(gdi_objects.wait_cursor);
  at = ClampToArea(at);
  t.zoom_rect[2] = at.x, t.zoom_rect[3] = at.y;
  const int32_t w = std::abs(t.zoom_rect[2] - t.zoom_rect[0]);
  const int32_t h = std::abs(t.zoom_rect[3] - t.zoom_rect[1]);
  // Too small a rectangle zooms nothing and leaves both mode flags set, so the first corner stays
  // and the second goes on following the mouse until a later release.
  if (w < ZOOM_RECT_MIN || h < ZOOM_RECT_MIN) {
    SetCursorShape(RectCursor());
    return 0;
  }
  ViewState& v = view_state;
  const ScreenPoint centre{(t.zoom_rect[0] + t.zoom_rect[2]) / 2, (t.zoom_rect[1] + t.zoom_rect[3]) / 2};
  v.cursor_point = centre;
  int i = -1, j = 0;
  // The cell under the centre is picked before the zoom changes, while the screen point still
  // matches the picture being shown.
  const int found = PickGridCellAtCursor(centre, &i, &j);
  const int32_t width = v.draw_area_width, height = v.draw_area_height;
  // The smaller of the two ratios is used so that the other side fits too. For an area of 1000 by
  // 600 and a rectangle of 100 by 100 the ratios are 10 and 6, and the zoom grows sixfold.
  if (width / w < height / h)
    v.zoom = v.zoom * width / w;
  else
    v.zoom = v.zoom * height / h;
  // The limit is applied before the display step is computed, so the step fits the zoom that is
  // really used.
  ClampViewZoom();
  ComputeDisplayStep(1);
  // The mode ends before the repaint and before the tool windows return, so messages caused by
  // these already find normal mouse handling.
  t.zoom_rect_mode = t.zoom_rect_dragging = 0;
  view_only_repaint = rerender_pending = 1;
  if (found)
    SetRotationCentreAtCell(i, j);
  else
    SetRotationCentreToViewPoint();
  partial_projection = 1;
  ProjectGridToScreen();
  InvalidateWindow(window);
  UpdateWindowNow(window);
  ShowToolWindows(1);
  SetForegroundWindow(window);
  SetModeCursor();
  return 1;
}

// The previous rectangle's area (grown by a pixel a side plus 2) back from
// the back buffer, then the new one as a closed polyline.
void DrawZoomRectangle(WindowId window, const int32_t previous[4]) {
  const MouseInteraction& t = mouse_input;
  // The corners may lie in either order, as the user can drag up or left, hence min and max.
  // Corners at x 50 and 20 restore from 17 to 54.
  CopyBackBufferToWindow(ScreenRect{std::min(previous[0], previous[2]) - 3, std::min(previous[1], previous[3]) - 3,
                                    std::max(previous[0], previous[2]) + 4, std::max(previous[1], previous[3]) + 4});
  Surface* dc = AcquireMainDc(window);
  if (!dc) return;
  // The first corner is repeated as the fifth point, which closes the outline.
  const RasterPoint pts[5] = {{t.zoom_rect[0], t.zoom_rect[1]},
                              {t.zoom_rect[2], t.zoom_rect[1]},
                              {t.zoom_rect[2], t.zoom_rect[3]},
                              {t.zoom_rect[0], t.zoom_rect[3]},
                              {t.zoom_rect[0], t.zoom_rect[1]}};
  DrawPolyline(*dc, gdi_objects.red_pen.pen, pts);
  ReleaseMainDc(window);
  // Tool and view icon are drawn last, so they lie above the restored area and the rectangle.
  if (display_hooks.draw_tool_at_control_point && settings.tool_display)
    display_hooks.draw_tool_at_control_point(window);
  if (display_hooks.draw_view_icon) display_hooks.draw_view_icon(window);
}

// One hand-tool step at the cursor.
void HandToolStep(WindowId window, int32_t tool, ScreenPoint at) {
  if (tool == HAND_WELDING)
    ApplyHandToolAlongPath(window, HAND_WELDING, settings.welding_height, settings.welding_width, at);
  else if (tool == HAND_GRINDER)
    ApplyHandToolAlongPath(window, HAND_GRINDER, -settings.grinder_depth, settings.grinder_width, at);
  else
    ApplyHandToolAlongPath(window, HAND_PAPER, -settings.paper_depth, settings.paper_width, at);
}

// Expects one of the three drag flags to be set, since paper is what remains when the first two
// are not. The flags are cleared after the sound has been chosen from them.
void EndHandStroke() {
  MouseInteraction& t = mouse_input;
  if (picked_points.flags && picked_points.count > 0) picked_points.flags[picked_points.count - 1] = 0;
  if (Sound()) {
    StopSounds();
    const char* release = t.welding_drag ? "weldoku.wav" : t.grinder_drag ? "grindoff.wav" : "paperoku.wav";
    PlaySoundFile(release, SOUND_ASYNC);
  }
  t.welding_drag = t.grinder_drag = t.paper_drag = 0;
  grinder_level = GRINDER_LEVEL_UNSET;
  SetModeCursor();
}

// Mode 5 at the press: the basic model read when named and not held, the
// pick (which measures against the model through the hook below), then the
// NC search.
void ModelMeasureAt(WindowId window, ScreenPoint at) {
  // The model is loaded at the first measure that needs it; once held, it is not read again.
  if (!settings.basic_model_path.empty() && !BasicModelHeld()) LoadModelFile(window, settings.basic_model_path);
  // The same node again keeps its measure (the pick does not repeat it).
  if (!PickMeasurePoint(window, MOUSE_BASIC_MODEL, at)) model_measure_result = ModelMeasureResult();
  SearchNcLineOfPick(window);
}

// The pick's comparison with the basic model at the node just picked.
void MeasureBasicModel(WindowId, int32_t, int32_t) {
  // Runs inside the pick, so the result is complete before the NC search starts.
  ModelMeasureResult& r = model_measure_result;
  r.code = MeasureToModel(&r.difference, &r.distance, r.model_point, r.nearest_point);
}

// The kind must be stored first, because drawing the line depends on it.
void ShowStatus(int32_t kind) {
  status_kind = kind;
  DrawStatusLine(main_window);
}

// With sound off a 100 ms pause takes the place of the tone, so the blanked status line stays
// visible long enough to be seen as a blink.
void Beep() {
  if (Sound())
    PlaySoundFile("pi.wav", 0);
  else
    SleepMs(100);
}

}  // namespace

// Clearing the dragging flag makes the next press set a fresh first corner. The tool windows are
// hidden because they could cover the part to be framed.
void ArmZoomRectangle(WindowId) {
  mouse_input.zoom_rect_mode = 1;
  mouse_input.zoom_rect_dragging = 0;
  ShowToolWindows(0);
  SetCursorShape(RectCursor());
}

int ReadNcLine(const std::string& path, int32_t n, std::string* line, uint64_t* offset) {
  line->clear();
  *offset = 0;
  if (n < 1) return 0;
  std::FILE* f = OpenFileStream(path, "rb");
  if (!f) return 0;
  int32_t current = 1;
  uint64_t position = 0;
  bool ended = false;  // line n ended with its '\n'
  // An int, not a char, so that EOF stays distinct from the byte 0xFF, which can occur in the
  // text.
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    ++position;
    if (current == n) {
      if (c == '\n') {
        ended = true;
        break;
      }
      *line += static_cast<char>(c);
    } else if (c == '\n' && ++current == n) {
      *offset = position;
    }
  }
  std::fclose(f);
  if (current != n || (!ended && line->empty())) {
    line->clear();
    return 0;
  }
  // Removes the CR of a CRLF ending; a CR elsewhere in the line stays.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return 1;
}

// Turns status_found_line into a message or a found line. Zero and the no-node marker are sorted
// out first, because the absolute value taken afterwards would make the marker look like a line
// number.
void SearchNcLineOfPick(WindowId) {
  if (nc_program.nc_file_path.empty()) return;
  if (!grid_allocated || status_found_line == 0) {
    ShowStatus(STATUS_PROGRAM);
    return;
  }
  if (status_found_line == PICK_NO_NODE_LINE) {
    status_message = english_texts ? "No node there." : "そこに節点はありません";
    ShowStatus(STATUS_MESSAGE);
    return;
  }
  // The sign does not belong to the line number; it selects the blink pattern at the end.
  const int32_t n = std::abs(status_found_line);
  std::string text;
  uint64_t offset = 0;
  // A stream of its own: a paused run keeps reading its file where it was.
  if (!ReadNcLine(nc_program.nc_file_path, n, &text, &offset)) {
    // ReadNcLine returns 0 both for a file that will not open and for one that is too short.
    // Opening it again tells which message applies.
    std::FILE* probe = OpenFileStream(nc_program.nc_file_path, "rb");
    if (probe) std::fclose(probe);
    const std::string name = nc_program.nc_file_path;
    const std::string number = std::to_string(n);
    status_message = probe ? (english_texts ? name + " has no line " + number : name + " に " + number + " 行目がありません")
                           : (english_texts ? name + " cannot be opened" : name + " を開けません");
    ShowStatus(STATUS_MESSAGE);
    return;
  }
  status_block_text = text;
  if (Sound()) PlaySoundFile("pi.wav", 0);
  // The editor gets the byte offset beside the line number, so it can be placed by either.
  if (editor_found) JumpEditorToLine(settings.editor_kind, n, offset);
  ShowStatus(STATUS_FOUND);
  SleepMs(100);
  // A negative number holds the text twice as long and blinks once; a positive one blinks twice.
  // The pauses run in this thread, so the window handles no other message until the blinking ends.
  if (status_found_line < 0) SleepMs(100);
  ShowStatus(STATUS_BLANK);
  Beep();
  ShowStatus(STATUS_FOUND);
  if (status_found_line > 0) {
    SleepMs(100);
    ShowStatus(STATUS_BLANK);
    Beep();
    ShowStatus(STATUS_FOUND);
  }
}

int HandleToolModeMouse(WindowId window, uint32_t kind, uint64_t, int64_t lparam) {
  MouseInteraction& t = mouse_input;
  const ScreenPoint at = PointOf(lparam);
  switch (kind) {
    case MSG_LBUTTON_DOWN:
      // The popup and ignored-click tests repeat those of the view's LeftDown, because this
      // function sees the press first and would otherwise start a tool with it.
      if (t.basis_popup_shown) {
        DestroyBasisPointPopup();
        return 1;
      }
      if (ignore_next_click) {
        ignore_next_click = 0;
        return 1;
      }
      if (t.zoom_rect_mode) {
        if (!t.zoom_rect_dragging) {
          const ScreenPoint c = ClampToArea(at);
          // Both corners start at the same point, so a release without a move yields a rectangle
          // of size zero, which the minimum size rejects.
          t.zoom_rect[0] = t.zoom_rect[2] = c.x;
          t.zoom_rect[1] = t.zoom_rect[3] = c.y;
          t.zoom_rect_dragging = 1;
        }
        // While the rectangle is armed the press is taken even if a first corner exists already,
        // so no other mode can react to it.
        return 1;
      }
      // Modes 2 to 5 are welding, grinder, paper and model measure. Other modes, and presses
      // outside the drawing area, go on to the view handlers.
      if (mouse_mode < 2 || mouse_mode > 5 || !InDrawingArea(at)) return 0;
      EndTimerMode(window, 2);
      // Without a workpiece the press is still taken, but no drag flag is set, so the moves that
      // follow do nothing here.
      if (!Workpiece()) return 1;
      if (mouse_mode == 2) {
        HandToolStep(window, HAND_WELDING, at);
        t.welding_drag = 1;
      } else if (mouse_mode == 3) {
        if (Sound()) PlaySoundFile("grinder1.wav", SOUND_ASYNC | SOUND_LOOP);
        HandToolStep(window, HAND_GRINDER, at);
        if (Sound()) PlaySoundFile("grinder1.wav", SOUND_ASYNC | SOUND_LOOP);
        t.grinder_drag = 1;
      } else if (mouse_mode == 4) {
        // Unlike the other two tools, paper does no step at the press; its first one comes with
        // the first move.
        t.paper_drag = 1;
      } else {
        ModelMeasureAt(window, at);
      }
      return 1;
    case MSG_MOUSE_MOVE:
      if (t.zoom_rect_mode) {
        if (!t.zoom_rect_dragging) {
          SetCursorShape(RectCursor());
          return 1;
        }
        // The old corners are copied before the second one is overwritten, because drawing must
        // first restore the area they covered.
        const int32_t previous[4] = {t.zoom_rect[0], t.zoom_rect[1], t.zoom_rect[2], t.zoom_rect[3]};
        const ScreenPoint c = ClampToArea(at);
        t.zoom_rect[2] = c.x, t.zoom_rect[3] = c.y;
        DrawZoomRectangle(window, previous);
        SetCursorShape(RectCursor());
        return 1;
      }
      // The drag flags decide, not mouse_mode, so a stroke keeps its tool until the release even
      // if the mode changes meanwhile.
      if (t.welding_drag) {
        HandToolStep(window, HAND_WELDING, at);
      } else if (t.grinder_drag) {
        HandToolStep(window, HAND_GRINDER, at);
        if (Sound()) PlaySoundFile("grinder1.wav", SOUND_ASYNC | SOUND_LOOP);
      } else if (t.paper_drag) {
        HandToolStep(window, HAND_PAPER, at);
      } else {
        return 0;
      }
      return 1;
    case MSG_LBUTTON_UP:
      if (t.zoom_rect_mode) {
        // A release without a first corner, such as that of the click which armed the mode, is
        // swallowed without zooming.
        if (t.zoom_rect_dragging) FinishZoomRectangle(window, at);
        return 1;
      }
      if (t.welding_drag || t.grinder_drag || t.paper_drag) {
        EndHandStroke();
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}


namespace {

constexpr int32_t BASIS_DIALOG = 225, PALETTE_DIALOG = 226;
// The three offset values use consecutive control ids from 2256 to 2258, addressed as the first id
// plus the axis index.
constexpr int32_t BASIS_LINE_2 = 2252, BASIS_VALUE_FIRST = 2256;

// Palette buttons in the order of their labels, with the key each presses.
struct PaletteButton {
  int32_t id;
  // A virtual-key code. For letters and digits it equals the upper-case character, which is why
  // plain character literals work.
  int32_t key;
};
// Labels are matched by index, so the order here must follow palette_labels. Moving an entry
// without its label would put the wrong text on a button.
constexpr PaletteButton PALETTE_BUTTONS[PALETTE_BUTTON_COUNT] = {
    {165, 'R'}, {184, 'F'}, {223, 'Z'}, {218, 'W'}, {222, 'S'}, {175, '1'}, {176, '2'},
    {177, '3'}, {178, '4'}, {217, '5'}, {214, '6'}, {215, '7'}, {216, '8'}, {219, '9'},
    {224, '0'}, {182, 'U'}, {183, 'D'}, {185, 'P'}, {221, 'C'}, {220, 'B'},
};

ScreenPoint ClientToScreen(WindowId window, ScreenPoint p) {
  // Takes the corner of the client rectangle as its position on the screen, so adding the point
  // gives screen coordinates for menus and popups.
  const WindowRect r = GetClientRect(window);
  return ScreenPoint{r.left + p.x, r.top + p.y};
}

void FocusMainWindow() {
  if (main_window != NO_WINDOW) SetForegroundWindow(main_window);
}

}  // namespace

// Each button acts by sending its key to the main window, so palette and keyboard share one
// implementation of the commands.
int64_t HandleCommandPaletteDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  switch (kind) {
    case MSG_INIT_DIALOG:
      SetWindowTitle(dialog, palette_title);
      for (int k = 0; k < PALETTE_BUTTON_COUNT; ++k)
        SetDialogItemText(dialog, PALETTE_BUTTONS[k].id, palette_labels[static_cast<size_t>(k)]);
      return 1;
    case MSG_COMMAND: {
      const int32_t item = static_cast<int32_t>(LowWord(wparam));
      // Item 1 is the standard OK command, which Enter produces in a dialog. It gives the focus
      // back instead of pressing a button.
      if (item == 1) {
        FocusMainWindow();
        return 1;
      }
      for (const PaletteButton& b : PALETTE_BUTTONS) {
        if (b.id != item) continue;
        // The palette is not the view: W, S and M act about the view point.
        if (b.key != 'B' && b.key != 'C') view_state.pick_reset_pending = 1;
        // Sent rather than posted, so the command has been carried out when this returns.
        if (main_window != NO_WINDOW) SendWindowMessage(main_window, MSG_KEY_DOWN, static_cast<uint64_t>(b.key), 1);
        return 1;
      }
      return 0;
    }
    case MSG_MOVE:
      // After the palette is moved the keyboard focus goes back to the main window, where the keys
      // are handled.
      FocusMainWindow();
      return 0;
    default:
      return 0;
  }
}

int64_t HandleControlBasisPointDialog(WindowId dialog, uint32_t kind, uint64_t, int64_t) {
  switch (kind) {
    case MSG_INIT_DIALOG: {
      SetWindowTopmost(dialog, 1);
      bool differs = false;
      for (int k = 0; k < 3; ++k) {
        char text[64];
        std::snprintf(text, sizeof text, "%9.3f", work_offset[k]);
        SetDialogItemText(dialog, BASIS_VALUE_FIRST + k, text);
        // Compared exactly, not as printed: an offset of 0.0004 shows as 0.000 but still counts as
        // a difference.
        differs = differs || work_offset[k] != 0.0;
      }
      if (differs)
        SetDialogItemText(dialog, BASIS_LINE_2, english_texts ? "different from Machine One." : "下記のようにズレがあります");
      return 1;
    }
    // A command or mouse button on the popup closes it, the release of the right button that
    // opened it included.
    case MSG_COMMAND:
    case MSG_LBUTTON_DOWN:
    case MSG_LBUTTON_UP:
    case MSG_RBUTTON_DOWN:
    case MSG_RBUTTON_UP:
      DestroyBasisPointPopup();
      return 1;
    default:
      return 0;
  }
}

void CreatePaletteWindow(WindowId owner, int32_t shown) {
  // A palette from an earlier call is destroyed first, so a repeated call does not leave two.
  if (palette_window != NO_WINDOW && IsWindowAlive(palette_window)) DestroyPlatformWindow(palette_window);
  palette_window = CreateModelessDialog(PALETTE_DIALOG, HandleCommandPaletteDialog, owner);
  if (palette_window == NO_WINDOW) return;
  // It lies over the main window's corner: kept above it, as an owned
  // window stays above its owner.
  SetWindowTopmost(palette_window, 1);
  const WindowRect r = GetWindowRect(palette_window);
  palette_size[0] = r.Width();
  palette_size[1] = r.Height();
  // The size is taken before hiding, so palette_size is known even when the palette starts hidden.
  if (!shown) ShowPlatformWindow(palette_window, 0);
}

void ShowBasisPointPopup(WindowId window, ScreenPoint at) {
  DestroyBasisPointPopup();
  // A reference, so the new handle is stored in tool_mouse directly, where DestroyBasisPointPopup
  // looks for it. The flag is set after creation has succeeded.
  WindowId& popup = tool_mouse.basis_popup_window;
  popup = CreateModelessDialog(BASIS_DIALOG, HandleControlBasisPointDialog, window);
  if (popup == NO_WINDOW) return;
  const ScreenPoint s = ClientToScreen(window, at);
  MoveWindowTo(popup, s.x, s.y);
  ShowPlatformWindow(popup, 1);
  mouse_input.basis_popup_shown = 1;
}

void DestroyBasisPointPopup(WindowId) {
  WindowId& popup = tool_mouse.basis_popup_window;
  // May be called with no popup open: the handle is checked first, and handle and flag are reset
  // in either case.
  if (popup != NO_WINDOW && IsWindowAlive(popup)) DestroyPlatformWindow(popup);
  popup = NO_WINDOW;
  mouse_input.basis_popup_shown = 0;
}

void TrackModePopupMenu(WindowId window, ScreenPoint at) {
  if (mode_popup_menu == NO_MENU) return;
  // Set before the menu opens, because the press that closes the menu may arrive while it is being
  // tracked.
  ignore_next_click = 1;
  const ScreenPoint s = ClientToScreen(window, at);
  // A positive result is the chosen command, which is posted so that it runs after this function
  // has returned. Zero means closed without a choice; a negative result leaves the flag set.
  const int32_t chosen = TrackPopupMenu(window, mode_popup_menu, s.x, s.y);
  if (chosen > 0)
    PostWindowMessage(window, MSG_COMMAND, static_cast<uint64_t>(chosen), 0);  // its mode command clears the flag
  else if (chosen == 0)
    ignore_next_click = 0;  // the closing press was swallowed: no press to spare
}

// Fills just the entries served here; the panel's mouse and timer entries come from
// InstallMouseInputHooks. Without the popup hooks a right press opens nothing.
void InstallMouseToolHooks() {
  main_window_hooks.create_palette_window = CreatePaletteWindow;
  mouse_panel_hooks.track_mode_popup = TrackModePopupMenu;
  mouse_panel_hooks.show_basis_popup = ShowBasisPointPopup;
  mouse_panel_hooks.destroy_basis_popup = DestroyBasisPointPopup;
  view_mouse_hooks.measure_basic_model = MeasureBasicModel;
}
