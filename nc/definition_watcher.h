// The definition-file watcher, and the hooks through which the definition
// readers reach the window, the display and the plug-ins. Every hook may be
// null (headless tests, batch jobs); a null hook is skipped.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

struct DefinitionFileHooks {
  // Window title of the main window.
  void (*update_window_title)() = nullptr;
  // Plays a sound file image ("toolchg.wav", "workset.wav") asynchronously;
  // called only when sound is on.
  void (*play_sound)(const char* name) = nullptr;
  // Repaints the tool magazine window when it exists.
  void (*repaint_tool_magazine)() = nullptr;
  // Redraws the tool image at the control point; called only when a
  // workpiece exists and "TOOL DISPLAY" is on.
  void (*redraw_tool_image)() = nullptr;
  // Redraws the status panel when the sync plug-in is loaded.
  void (*redraw_status_panel)() = nullptr;
  // Invalidates and updates the whole main window.
  void (*invalidate_main_window)(WindowId window) = nullptr;
  // Allocates the tool drawing buffers after a tool read (not in no-display mode).
  void (*allocate_tool_drawing_buffers)() = nullptr;
  // Every read of the tool table (the magazine window resets its zoom).
  void (*tool_table_read)() = nullptr;
  // The run control forgets the tool it remembered as over its cut limit.
  void (*forget_over_limit_tool)() = nullptr;
  // The sync plug-in's KRSYNCGETNAME: the machine name and the flag that
  // enables the GET and PUT boxes. Null when the plug-in is not loaded.
  void (*sync_get_name)(const char* machine_name, int32_t* enabled) = nullptr;
  int32_t sync_boxes_enabled = 1;
};
extern DefinitionFileHooks definition_file_hooks;

// Re-reads each watched definition file whose last-write time changed since
// it was read, announcing it in a message box, and announces once each file
// found missing. Does nothing when the current directory is not the start-up
// directory. During a run (also while it is paused) nothing is re-read: the
// change is recorded in definition_files.reload_pending and taken when the
// run has ended.
void ReloadChangedDefinitionFiles(WindowId window);
