// The status panel's test world, shared by the headless suite and the one
// with the Qt text back end: a recording main window (posted commands are
// kept, timer 1 goes to the jog), the panel's state reset, and the scenes
// of the golden images.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "app/status_panel_input.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_view.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/status_line.h"
#include "display/status_panel.h"
#include "golden_png.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_core.h"

namespace panel_world {

constexpr int32_t kClientWidth = 420;
constexpr int32_t kClientHeight = 450;

inline std::vector<int32_t>& Posted() {
  static std::vector<int32_t> posted;
  return posted;
}

inline int64_t RecordingMainWindow(WindowId window, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_COMMAND) Posted().push_back(static_cast<int32_t>(LowWord(wparam)));
  if (kind == MSG_TIMER) HandleMainWindowTimer(window, static_cast<uint32_t>(wparam));
  return 0;
}

// Dispatches what is queued (and due) now; returns the commands posted.
inline std::vector<int32_t> Drain() {
  PlatformMessage m;
  while (PeekNextMessage(&m)) DispatchWindowMessage(m);
  std::vector<int32_t> out = Posted();
  Posted().clear();
  return out;
}

inline void ResetPanelState() {
  control_point_frame = 1;
  measure_frame = 1;
  held_jog_box = -1;
  jog_step = 1.0;
  ForgetShownPanelCells();
  status_panel_hooks = StatusPanelHooks();
  status_panel_input_hooks = StatusPanelInputHooks();
  controller_definition = ControllerDefinition();
  controller_definition.controller_name = "FANUC 1000";
  nc_modal = NcModalState();
  current_motion = CurrentMotion();
  measure_results = MeasureResults();
  picked_points.count = 0;
  work_state = WORK_NONE;
  grid_pitch = 0.5;
  run_in_progress = run_mode = wait_file_mode = pause_blink = 0;
  run_handler_active = 0;
  stop_mode = STOP_NONE;
  status_kind = STATUS_NO_PROGRAM;
  status_line_number = status_found_line = 0;
  status_block_text.clear();
  status_nc_file_name.clear();
  nc_program.program_depth = 0;
  for (ProgramLevel& l : nc_program.program_levels) l.name[0] = 0;
  view_state = ViewState();
  english_texts = 1;
}

// Starts the world: the headless core on the virtual clock, drawing on, a
// recording main window of the test size. Returns the window.
inline WindowId Start() {
  ResetMessageCore();
  ResetHeadlessRecord();
  UseVirtualClock(0);
  command_line = CommandLineState();
  window_dc = WindowDc();
  ResetPanelState();
  Posted().clear();
  WindowId w = CreatePlatformWindow(WINDOW_MAIN, RecordingMainWindow, NO_WINDOW);
  SetClientRect(w, WindowRect{0, 0, kClientWidth, kClientHeight});
  return w;
}

inline void Stop() {
  ResetPanelState();
  english_texts = 0;
  window_dc = WindowDc();
  ResetMessageCore();
  UseSteadyClock();
}

// ---- scenes of the golden images --------------------------------------------------

// No workpiece, nothing picked, no program.
inline void SceneEmpty() {}

// A block with three picked points measured in G54 shifted by (10, 20, -5);
// the control point shown in machine coordinates.
inline void SceneMeasure() {
  work_state = WORK_BLOCK;
  grid_origin[0] = -50, grid_origin[1] = -30, grid_origin[2] = -20;
  stock_top_corner[0] = 50, stock_top_corner[1] = 30, stock_top_corner[2] = 0;
  grid_pitch = 0.25;
  nc_modal.work_offset_index = 1;
  work_offset[0] = 10, work_offset[1] = 20, work_offset[2] = -5;
  control_point[0] = 12.5, control_point[1] = -3.25, control_point[2] = 100;
  control_point_frame = 0;
  picked_points.count = 3;
  MeasureResults& m = measure_results;
  m.last_picked_point[0] = 40.125, m.last_picked_point[1] = -12.5, m.last_picked_point[2] = -1.75;
  m.measure_delta[0] = 5, m.measure_delta[1] = -2.5, m.measure_delta[2] = -0.25;
  m.measure_distance = 5.5959;
  m.radius_x = 10000, m.radius_y = 12.3, m.radius_3pt = 100000;
  status_kind = STATUS_PROGRAM;
  status_nc_file_name = "pocket.nc";
}

// A run paused in a subprogram with single block on, GO and ESC lit.
inline void ScenePaused() {
  work_state = WORK_SURFACE;
  grid_origin[0] = grid_origin[1] = 0, grid_origin[2] = -20;
  stock_top_corner[0] = 100, stock_top_corner[1] = 60, stock_top_corner[2] = 0;
  control_point[0] = 25.125, control_point[1] = 30, control_point[2] = -2.5;
  run_in_progress = 1;
  run_mode = RUN_CUT;
  pause_blink = 1;
  stop_mode = STOP_SINGLE_BLOCK;
  status_kind = STATUS_RUNNING;
  status_line_number = 12;
  nc_program.program_depth = 1;
  std::strcpy(nc_program.program_levels[0].name, "O1234-FINISHING-PASS");
  status_block_text = "G01 X25.125 F800";
}

// A search whose node was cut by no line of the program: the negated number in yellow.
inline void SceneFound() {
  work_state = WORK_SURFACE;
  grid_origin[0] = grid_origin[1] = 0, grid_origin[2] = -20;
  stock_top_corner[0] = 100, stock_top_corner[1] = 60, stock_top_corner[2] = 0;
  status_kind = STATUS_FOUND;
  status_found_line = -37;
  status_block_text = "G02 X10. Y5. R5.";
}

struct Scene {
  const char* name;
  void (*set_up)();
};
inline const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> scenes = {
      {"empty", SceneEmpty}, {"measure", SceneMeasure}, {"paused", ScenePaused}, {"found", SceneFound}};
  return scenes;
}

// Draws a scene in one language and compares the window with
// tests/data/panel/<prefix>_<scene>_<en|ja>.png.
inline void CheckSceneGolden(WindowId w, const Scene& scene, int english, const std::string& prefix) {
  ResetPanelState();
  english_texts = english;
  scene.set_up();
  DrawControlPanel(w);
  ASSERT_NE(window_dc.surface.pixels, nullptr);
  golden::ExpectGoldenPng(window_dc.surface, RasterRect{0, 0, kClientWidth, kClientHeight},
                          "panel/" + prefix + "_" + scene.name + (english ? "_en" : "_ja") + ".png");
}

}  // namespace panel_world
