// The shaded-display workload the display benchmarks share: a 200 x 200 mm
// block at pitch 0.1 (2001 x 2001 nodes), 10 high, finished with the kernel
// benchmark's raster (a 10 mm ball, 100 passes along X at 2 mm stepover,
// 3 mm deep), shown in a 1600 x 1000 drawing area, fitted, view 315/45,
// "OPTIMIZE DOTS" 3; and the sample ball tool with its holder and the
// sample machine's attachment.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/hook_wiring.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/stamp_kernel.h"
#include "cutting/tool_profile.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/view_camera.h"
#include "platform/message_core.h"
#include "workpiece/work_grid.h"

namespace render_workload {

constexpr int32_t kNodes = 2001;
constexpr double kPitch = 0.1;
constexpr double kTop = 10.0;
constexpr int32_t kClientRight = VIEW_AREA_LEFT + 1600;
constexpr int32_t kClientBottom = VIEW_AREA_TOP + 1000;

inline std::vector<float> raster_heights;

inline void SetRasterHeights() {
  const double R = 5.0, T = kTop - 3.0;
  for (int32_t j = 0; j < kNodes; ++j) {
    const double y = j * kPitch;
    double h = kTop;
    for (int k = 0; k < 100; ++k) {
      const double dy = y - (1.0 + k * 2.0);
      if (std::fabs(dy) <= R) h = std::min(h, T + R - std::sqrt(R * R - dy * dy));
    }
    for (int32_t i = 0; i < kNodes; ++i) grid_heights[static_cast<size_t>(i) + static_cast<size_t>(j) * kNodes] =
        static_cast<float>(h);
  }
}

// The grid, the hooks, the colours, a main window with `procedure` (null:
// none; its client rectangle is the caller's), the fitted view and the back
// buffer.
// Returns the window, NO_WINDOW when something cannot be made.
inline WindowId PrepareRenderWorld(WindowHandler procedure) {
  SetDataLevel(1);
  grid_nx = grid_ny = kNodes;
  grid_pitch = kPitch;
  grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
  stock_top_corner[0] = stock_top_corner[1] = (kNodes - 1) * kPitch;
  stock_top_corner[2] = kTop;
  if (!AllocWorkGrid(1)) return NO_WINDOW;
  RefreshGridDerivedValues();
  grid_allocated = 1;
  AllocToolArrays();
  command_line.batch_no_display = 0;
  WireApplicationHooks();
  work_state = WORK_NONE;
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  SetRasterHeights();
  raster_heights.assign(grid_heights, grid_heights + grid_cells);
  work_state = WORK_SURFACE;
  surface_state = 2;
  BindKernelGridToWorkGrid();
  controller_definition.min_move_length = 0.0005;
  move_pitch = 0.5;
  interference_mode = 0;
  arbor_check_mode = 0;
  display_colours.pen_colours[0] = 0x00C8B4A0;
  display_colours.background_colour = 0x00402020;
  CreateGdiResources();
  const WindowId window = CreatePlatformWindow(WINDOW_MAIN, procedure, NO_WINDOW);
  view_state.view_angle_a = 315.0f;
  view_state.view_angle_b = 45.0f;
  view_state.perspective = 1;
  view_state.optimize_drawing = 1;
  view_state.optimize_dots = 3.0f;
  UpdateViewRotation();
  ResetViewForNewWorkpiece();
  SetViewDrawArea(kClientRight, kClientBottom);
  ZoomToFit();
  if (!CreateBackBuffer()) return NO_WINDOW;
  return window;
}

// BALL 10, 40 with LENGTH 60, the sample holder's steps and the sample
// machine's attachment (two squares, 160 x 80 and 260 x 150).
inline void UseSampleBallWithHolder() {
  ToolShape& s = tool_shapes[1];
  s = ToolShape{};
  s.defined = 1;
  s.type = TOOL_BALL;
  s.diameter = 10.0f;
  s.corner_radius = s.radial_corner_radius = 5.0f;
  s.effective_length = 40.0f;
  tool_length_records[1] = ToolLength{};
  tool_length_records[1].kind = LENGTH_1;
  tool_length_records[1].values[0] = 60.0f;
  ArborShape& a = arbor_shape_records[1];
  a = ArborShape{};
  a.defined = 1;
  a.kind = ARBOR_STEPS;
  a.count = 4;
  const float arbor[4][2] = {{20, 30}, {32, 25}, {45, 20}, {63, 10}};
  for (int32_t i = 0; i < 4; ++i) {
    a.diameters[i] = arbor[i][0];
    a.lengths[i] = arbor[i][1];
  }
  MachineDefinition& m = machine_definition;
  m.attachment_records[1] = AttachmentShape{};
  m.attachment_records[1].defined = 1;
  m.attachment_records[1].section_count = 2;
  m.attachment_records[1].widths[0] = 160.0f;
  m.attachment_records[1].lengths[0] = 80.0f;
  m.attachment_records[1].widths[1] = 260.0f;
  m.attachment_records[1].lengths[1] = 150.0f;
  m.attachment_ids[1] = 1;
  m.attachment_count = 1;
  m.attachment_initial = 1;
  SelectTool(1, 1, 0);
  SelectTool(1, 0, grid_pitch);
}

}  // namespace render_workload
