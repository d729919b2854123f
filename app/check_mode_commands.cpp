// The check-mode commands of the main menu: toggles, radio groups and the
// modes that re-render the view, each followed by the check marks.
#include "app/check_mode_commands.h"

#include "app/command_line.h"
#include "common/types_app.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/run_control.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/main_paint.h"
#include "display/view_camera.h"
#include "platform/backend.h"
#include "platform/progress.h"
#include "workpiece/dmf_file.h"

namespace {

// Ids of the check-mode table that have no dialog of their own.
constexpr int32_t CHECK_MODE_IDS[] = {
    32794, 32796, 32798, 32800, 32840, 32879, 32872,             // toggles
    32853, 32854, 32855, 32856, 32857,                           // stop modes
    32837, 32833, 32897,                                         // rapid check
    32838, 32874, 32880, 32839, 32898,                           // arbor check
    32845, 32847, 32846, 32899,                                  // effective length
    32875, 32876, 32877, 32900,                                  // chip check
    32843, 32844, 32891, 32892,                                  // colour, difference display
    32864, 32865, 32866, 32867, 32868, 32869, 32870,             // save and data levels
    32828, 32829,                                                // axes, progress
    213, 32883,                                                  // palette, tool display
};

bool HasWorkpiece() { return work_state != WORK_NONE; }

void Toggle(int32_t& field) { field = field ? 0 : 1; }

// The view rendered again from the grid: the mode's cursor comes back after
// the wait cursor.
void Rerender(WindowId window) {
  if (!HasWorkpiece() || window == NO_WINDOW || command_line.batch_no_display) return;
  SetCursorWrap(gdi_objects.wait_cursor);
  view_only_repaint = 1;
  rerender_pending = 1;
  InvalidateWindow(window);
  UpdateWindowNow(window);
  SetModeCursor();
}

void CheckModeChanged(WindowId window) {
  UpdateWindowTitle(window);
}

// The pen or the cut-direction colours: only when that mode is not on yet.
void ChangeColourMode(WindowId window, int32_t mode) {
  if (settings.colour_mode == mode) return;
  SwitchColourMode(mode, window);
  if (HasWorkpiece() && settings.sound_on) PlaySoundFile("workset.wav", SOUND_ASYNC);
  // The menus the colour mode decides (pen peeling) exist only with a
  // workpiece; without one nothing may be enabled.
  if (HasWorkpiece()) EnableWorkpieceMenus(main_menu);
  UpdateWindowTitle(window);
}

// The data level fixes which layers a grid is allocated with, so it may
// change only while no grid exists (the menu is greyed then; other senders
// are refused too, since a grid without its undo layer would be read as
// having one).
void SetDataLevel(int32_t undo, int32_t line_numbers) {
  if (HasWorkpiece() || grid_allocated) return;
  keep_undo_layer = settings.keep_undo_layer = undo;
  keep_line_numbers = settings.keep_line_numbers = line_numbers;
  if (!line_numbers) mouse_mode = 11;
  GreyMenuItemById(main_menu, 32822, undo ? 0 : 1);
}

void ToggleBasicAxis(WindowId window) {
  Toggle(settings.show_basic_axis);
  if (command_line.batch_no_display || window == NO_WINDOW) return;
  if (!settings.show_basic_axis) {
    // The back buffer holds no overlays: copying it erases the axes.
    CopyBackBufferToWindow(view_state.draw_area_rect);
  } else {
    InvalidateWindow(window);
    UpdateWindowNow(window);
  }
}

// The palette is shown or hidden at the main window's lower right corner.
void TogglePalette(WindowId window) {
  Toggle(settings.show_palette);
  if (command_line.batch_no_display || window == NO_WINDOW) return;
  const int32_t shown = settings.show_palette ? 1 : 0;
  if (shown && (palette_window == NO_WINDOW || !IsWindowAlive(palette_window)) &&
      main_window_hooks.create_palette_window)
    main_window_hooks.create_palette_window(window, 1);
  if (palette_window == NO_WINDOW || !IsWindowAlive(palette_window)) return;
  ShowPlatformWindow(palette_window, shown);
  if (shown) PlaceToolWindows(window);
  SetForegroundWindow(window);
}

}  // namespace

int IsCheckModeCommand(int32_t id) {
  for (int32_t c : CHECK_MODE_IDS)
    if (c == id) return 1;
  return 0;
}

int64_t HandleCheckModeCommand(WindowId window, int32_t id) {
  if (!IsCheckModeCommand(id)) return 0;
  switch (id) {
    case 32794:
      Toggle(settings.sound_on);
      if (settings.sound_on) LoadSoundFiles();
      else StopSounds();
      break;
    case 32796: Toggle(settings.show_start_path); break;
    case 32798: Toggle(settings.show_result_path); break;
    case 32800: Toggle(settings.show_construction_points); break;
    case 32840: Toggle(settings.boundary_box_mode); break;
    case 32879:
      Toggle(view_state.optimize_drawing);
      settings.optimize_drawing = view_state.optimize_drawing;
      if (HasWorkpiece() && grid_allocated) {
        ComputeDisplayStep(1);
        ComputeDrawRange();
        ProjectGridToScreen();
        Rerender(window);
        UpdateWindowTitle(window);  // the title shows the display step
      }
      break;
    case 32872:
      Toggle(settings.mesh_mode);
      Rerender(window);
      break;
    case 32853: case 32854: case 32855: case 32856: case 32857:
      stop_mode = id - 32853;
      if (run_hooks.draw_stop_mode_boxes) run_hooks.draw_stop_mode_boxes();
      break;
    case 32837: interference_mode = 0; CheckModeChanged(window); break;
    case 32833: interference_mode = 1; CheckModeChanged(window); break;
    case 32897: interference_mode = 2; CheckModeChanged(window); break;
    case 32838: arbor_check_mode = 0; CheckModeChanged(window); break;
    case 32874: arbor_check_mode = 1; CheckModeChanged(window); break;
    case 32880: arbor_check_mode = 2; CheckModeChanged(window); break;
    case 32839: arbor_check_mode = 3; CheckModeChanged(window); break;
    case 32898: arbor_check_mode = 4; CheckModeChanged(window); break;
    case 32845: height_check_mode = 0; CheckModeChanged(window); break;
    case 32847: height_check_mode = 1; CheckModeChanged(window); break;
    case 32846: height_check_mode = 2; CheckModeChanged(window); break;
    case 32899: height_check_mode = 3; CheckModeChanged(window); break;
    case 32875: chip_check_mode = 0; CheckModeChanged(window); break;
    case 32876: chip_check_mode = 1; CheckModeChanged(window); break;
    case 32877: chip_check_mode = 2; CheckModeChanged(window); break;
    case 32900: chip_check_mode = 3; CheckModeChanged(window); break;
    case 32843: ChangeColourMode(window, 0); break;
    case 32844: ChangeColourMode(window, 1); break;
    case 32891:
      if (settings.difference_always == 1) settings.difference_always = 0;
      break;
    case 32892:
      if (settings.difference_always == 0) {
        settings.difference_always = 1;
        if (file_commands.difference_display >= 1) Rerender(window);
      }
      break;
    case 32864: case 32865: case 32866:
      dmf_save_level = settings.dmf_save_level = id - 32863;
      break;
    case 32867: SetDataLevel(1, 1); break;
    case 32868: SetDataLevel(1, 0); break;
    case 32869: SetDataLevel(0, 1); break;
    case 32870: SetDataLevel(0, 0); break;
    case 32828: ToggleBasicAxis(window); break;
    case 213: TogglePalette(window); break;
    case 32883:
      // The key handler toggles the tool display and sets the check itself.
      if (window != NO_WINDOW) PostWindowMessage(window, MSG_KEY_DOWN, 'T', 0);
      return 0;
    case 32829:
      Toggle(settings.show_progress);
      if (!settings.show_progress && IsProgressWindowOpen()) EndProgress();
      break;
    default: break;
  }
  UpdateMenuChecks(main_menu);
  return 0;
}
