// Calls the workpiece display makes into Parts of the display and the shell
// that live elsewhere (status panel, overlays, model difference, tool
// windows, sounds). Every entry is empty until its module fills it; an empty
// entry does nothing.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

struct Surface;

struct DisplayHooks {
  // The status panel (DrawControlPanel) into the window.
  void (*draw_control_panel)(WindowId window) = nullptr;
  // The basic-model difference drawn into the back buffer after a full
  // render, when it is to be shown on every paint (the module decides).
  void (*draw_model_difference_lines)(Surface* target) = nullptr;
  // The tool at control_point into the window (ProjectToolShape and
  // DrawToolShape), called when "TOOL DISPLAY" is on and a workpiece exists.
  void (*draw_tool_at_control_point)(WindowId window) = nullptr;
  // The view icon into the window.
  void (*draw_view_icon)(WindowId window) = nullptr;
  // The start-up sound, once after the first paint (only called with sounds on).
  void (*play_start_up_sound)() = nullptr;
  // One of the sound files loaded at start-up ("welding.wav", ...) played
  // from memory with the SOUND_* flags (only called with sounds on); an
  // unknown name or a file that was not found stays silent.
  void (*play_sound_file)(const char* file_name, uint32_t flags) = nullptr;
  // A main-menu item enabled (ungreyed) by its command id.
  void (*enable_menu_item)(int32_t id) = nullptr;
  // The status panel's workpiece-extent cells and picked-point cells.
  void (*draw_work_extent_status)(WindowId window) = nullptr;
  void (*draw_picked_point_status)(WindowId window) = nullptr;
  // The command palette and tool magazine windows, when shown: moved along
  // with the main window and repainted after a size change.
  void (*move_tool_windows)(WindowId window) = nullptr;
  // The same windows repainted after a full redraw of a run, when shown;
  // returns how many were.
  int32_t (*repaint_tool_windows)() = nullptr;
};
extern DisplayHooks display_hooks;
