// The overlay entries of the hook tables. See overlay_hooks.h.
#include "app/overlay_hooks.h"

#include "app/main_window.h"
#include "app/nc_selection.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "cutting/tool_profile.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/overlays.h"
#include "display/tool_shape.h"
#include "display/workpiece_render.h"
#include "nc/definition_watcher.h"

namespace {

int NoDisplay() { return command_line.batch_no_display != 0; }

RasterRect AreaRect() {
  const ScreenRect& a = view_state.draw_area_rect;
  return RasterRect{a.left, a.top, a.right, a.bottom};
}

void DrawToolAt(WindowId window, const double position[3]) {
  Surface* w = AcquireMainDc(window);
  if (!w) return;
  ProjectToolShape(position);
  DrawToolShape(*w);
  const PendingBlitRect& b = pending_blit_rect;
  MarkMainDcTouched(ToolBoxCopyRect(b.min_x, b.min_y, b.max_x, b.max_y));
  ReleaseMainDc(window);
}

void DrawViewIconOn(WindowId window) {
  Surface* w = AcquireMainDc(window);
  if (!w) return;
  DrawViewIcon(*w);
  MarkMainDcTouched(AreaRect());
  ReleaseMainDc(window);
}

void PaintToolAtControlPoint(WindowId window) {
  if (NoDisplay()) return;
  DrawToolAt(window, control_point);
}

void PaintViewIcon(WindowId window) {
  if (NoDisplay()) return;
  // Until the status panel sets the origin when it draws, the paint does.
  SetViewIconOrigin(view_state.draw_area_rect.bottom);
  DrawViewIconOn(window);
}

}  // namespace

void MoveToolImageInWindow(const double position[3]) {
  // The run calls this after every redrawn step, whatever "TOOL DISPLAY" says.
  if (NoDisplay() || !settings.tool_display) return;
  const WindowId window = GetMainWindow();
  if (window == NO_WINDOW) return;
  Surface* w = AcquireMainDc(window);
  if (!w) return;
  MoveToolImage(*w, back_buffer, position);
  ReleaseMainDc(window);
}

void DrawToolInWindow(const double position[3]) {
  if (NoDisplay()) return;
  const WindowId window = GetMainWindow();
  if (window != NO_WINDOW) DrawToolAt(window, position);
}

void DrawViewIconInWindow() {
  if (NoDisplay()) return;
  const WindowId window = GetMainWindow();
  if (window != NO_WINDOW) DrawViewIconOn(window);
}

void DrawMovePathInWindow(int32_t pen_kind) {
  if (NoDisplay()) return;
  const WindowId window = GetMainWindow();
  if (window == NO_WINDOW) return;
  const GdiObjects& g = gdi_objects;
  const GdiPen* pens = pen_kind == 5 ? g.control_path_pens : pen_kind == 4 ? g.top_path_pens : g.cut_path_pens;
  Surface* w = AcquireMainDc(window);
  if (!w) return;
  if (pen_kind >= 4) {
    // The paths of a path-display run live only in the window. The tool
    // image shown before the run is taken away before the first one, so
    // that moving the tool at the end does not copy anything over them.
    EraseToolImage(*w, back_buffer);
  }
  const RasterRect r = DrawMovePath(*w, pens[0].pen, pens[1].pen, pens[2].pen, hide_rapid_paths);
  if (r.right > r.left) MarkMainDcTouched(r);
  ReleaseMainDc(window);
}

void InstallOverlayHooks() {
  build_tool_shape_hook = BuildToolShapeAfterSelect;
  definition_file_hooks.allocate_tool_drawing_buffers = AllocToolShapeBuffers;
  main_window_hooks.free_tool_shape_buffers = FreeToolShapeBuffers;
  run_hooks.move_tool_image = MoveToolImageInWindow;
  run_hooks.draw_tool_at = DrawToolInWindow;
  run_hooks.draw_view_icon = DrawViewIconInWindow;
  run_hooks.draw_move_path = DrawMovePathInWindow;
  display_hooks.draw_tool_at_control_point = PaintToolAtControlPoint;
  display_hooks.draw_view_icon = PaintViewIcon;
  nc_selection_hooks.draw_view_icon = DrawViewIconInWindow;
}
