// Scriber kernel (tool type 99): scribes the tool's effective length below
// the surface of the last undo snapshot, so that repeated passes over one
// line do not dig deeper. Runs on the calling thread.
#include <algorithm>
#include <cmath>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/stamp_kernel.h"
#include "display/view_camera.h"
#include "workpiece/work_grid.h"

// Lowers the grid nodes around the tool axis to a target taken from the reference surface, and
// colours and numbers them as cut. Grid size and edges come from kernel_grid and the position from
// kernel_step_point, so both must be set first; StampToolAtPosition binds the grid just before the
// call. Volumes and flags go to the shared step globals, which early returns leave cleared. No
// node is ever raised.
void ScribeKegaki(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t run_type,
                  int32_t step_index) {
  // The flags are reset too: a scriber raises none, and a step must not
  // report what an earlier tool's step found.
  ResetStepResults();
  // Done before the early returns, so that a step that scribes nothing still starts from an empty
  // rectangle.
  if (run_type == RUN_CUT || (run_type == RUN_SKIP_CUT && step_index == 1))
    ResetDirtyRect();
  // A feed at or above the rapid feed rate counts as rapid; the negated test also returns on NaN.
  if (current_motion.motion_mode == MOTION_RAPID ||
      !(current_motion.feed_rate < settings.rapid_feedrate))
    return;
  const KernelGrid& g = kernel_grid;
  const double pitch = grid_pitch;
  if (!heights || !attributes || g.nx <= 0 || g.ny <= 0 || !(pitch > 0.0)) return;

  // Reference surface: the other member of the height pair; without the
  // undo layer the current surface stands in for it.
  const float* reference = heights;
  if (heights == grid_heights) {
    if (const float* undo = UndoHeightBuffer()) reference = undo;
  }

  const CurrentTool& t = current_tool_profile;
  double pos[3];
  for (int k = 0; k < 3; ++k) pos[k] = kernel_step_point[k] + work_offset[k];
  const int32_t axis = nc_modal.grid_axis_index[2];
  if (axis >= 0 && axis < 3) pos[axis] -= t.current_tool_shift;

  int32_t i0, i1, j0, j1;
  if (!GetNodeBoxOfCircle(pos, t.tool_top_radius, pitch, g.nx, g.ny, SWEEP_NONE, 0.0, 0.0, &i0,
                          &i1, &j0, &j1))
    return;
  // The box may reach one node past the grid (-1 or nx), so it is clamped before it is used as an
  // index.
  i0 = std::max(i0, 0);
  j0 = std::max(j0, 0);
  i1 = std::min(i1, g.last_i);
  j1 = std::min(j1, g.last_j);

  const float depth = t.current_tool.effective_length;
  const bool paint_only = t.current_tool_pen == 0 && depth == 0.0f;
  const uint8_t colour = t.current_tool_colour_code;
  const bool screen_on = run_type != RUN_CUT_SHOW && !command_line.batch_no_display;
  const bool watch_on = !command_line.batch_no_display;
  const int32_t display_step = std::max(view_state.display_step, 1);
  const int32_t cells = g.nx * g.ny;
  const int32_t line_value = CurrentCutLineNumber();
  const bool keep_lines = keep_line_numbers && line_numbers != nullptr;
  const double reach2 = t.max_holder_radius_sq;
  float volume = 0.0f;
  double weighted = 0.0;

  for (int32_t j = j0; j <= j1; ++j) {
    const double ddy = pos[1] - j * pitch;
    // An edge node stands for half a cell; with the column factor below, a corner node gets 0.5 *
    // 0.5 = 0.25.
    const double w_row = g.node_area * ((j == 0 || j == g.last_j) ? 0.5 : 1.0);
    const bool row_on_lattice = j % display_step == 0 || j == 0 || j == g.last_j;
    bool inside_seen = false;
    for (int32_t i = i0; i <= i1; ++i) {
      const double ddx = pos[0] - i * pitch;
      const double d2 = ddx * ddx + ddy * ddy;
      // The nodes within reach are contiguous in a row, so the first one outside after them ends
      // it.
      if (!(d2 <= reach2)) {
        if (inside_seen) break;
        continue;
      }
      inside_seen = true;
      const int32_t idx = i + j * g.nx;
      const float h = heights[idx];
      const float target = reference[idx] - depth;
      // With reference 10.0 and depth 0.5 the target is 9.5. A second pass finds h = 9.5 and
      // passes as equal: the node is marked again, but removes no volume.
      if (!(target <= h)) continue;
      uint8_t& a = attributes[idx];
      // Paint-only sets bit 0 and keeps the rest; the last case keeps bits 7, 5 and 4 under the
      // new colour.
      if (paint_only)
        a = static_cast<uint8_t>(a | 0x01);
      else if (fast_run)
        a = colour;
      else
        a = static_cast<uint8_t>((a & 0xB0) | colour);
      if (keep_lines) line_numbers[idx] = line_value;
      work_state = WORK_SURFACE;
      double dv = (static_cast<double>(h) - target) * w_row;
      if (i == 0 || i == g.last_i) dv *= 0.5;
      volume += static_cast<float>(dv);
      if (settings.v_value_torque) weighted += std::sqrt(d2) * dv;
      if (target < h) stock_lowered = 1;
      if (watch_on && idx == watched_node && (!watch_final_height_only || h == watched_node_height))
        watched_node_hit = 1;
      heights[idx] = target;
      if (screen_on && grid_screen_points) {
        int32_t* sx = grid_screen_points + idx;
        int32_t* sy = grid_screen_points + cells + idx;
        // Read before the projection overwrites them, since a drawn node's old place must be
        // repainted too.
        const int32_t old_x = *sx, old_y = *sy;
        ProjectPointInt(i * pitch, j * pitch, target, sx, sy);
        GrowDirtyRect(*sx, *sy);
        if (row_on_lattice && (i % display_step == 0 || i == g.last_i)) {
          GrowDirtyRect(old_x, old_y);
          MarkDisplayNode(i, j, display_step);
        }
      }
    }
  }
  removed_volume = volume;
  removed_volume_weighted = weighted;
}
