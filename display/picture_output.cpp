// Picture output of the 3D view. See picture_output.h.
#include "display/picture_output.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/overlays.h"
#include "display/surface_png.h"
#include "display/tool_shape.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "platform/backend.h"
#include "platform/message_box.h"

// Composes a picture of the 3D view and passes it to the printer, a PNG file, the clipboard or the
// desktop's viewer. The outputs share RefineAndTake: RefineViewForOutput may first repaint the
// window in detail, then TakeViewPicture copies the back buffer and draws tool and icon over the
// copy. Detail repaints change shared settings and view state for the length of one paint, and
// RepaintAtStep puts them back. SaveViewImage depends on the ask_image_path hook, which the shell
// has to set.
PictureOutputHooks picture_output_hooks;

namespace {

int NoDisplay() { return command_line.batch_no_display != 0; }

const TextPair kDetailQuestion{"Detail Display?", "精度を上げても良いですか？"};
const TextPair kDetailCaption{"Skip Displaying", "現在表示が間引かれています"};

// One repaint of the drawing area with the grid projected at the step just
// computed; the mesh setting, the normal step and the visible part come back
// afterwards, so the next ordinary render is decimated again.
void RepaintAtStep(WindowId window, int32_t kept_mesh_mode) {
  // The caller must already have set the mesh mode and computed the step for this paint, and
  // passes the mesh mode to return to.
  ViewState& v = view_state;
  // Kept so that the visible part is the same afterwards, whatever the ComputeDisplayStep call
  // below does to it.
  const int32_t columns[2] = {v.visible_columns[0], v.visible_columns[1]};
  const int32_t rows[2] = {v.visible_rows[0], v.visible_rows[1]};
  ProjectGridToScreen();
  view_only_repaint = 1;
  // Has to be set before the update: the paint renders in full only when a render is pending, and
  // otherwise just copies the back buffer.
  rerender_pending = 1;
  InvalidateWindow(window);
  // The paint happens inside this call. Putting the mesh mode back any earlier would make the
  // detailed paint use the user's setting.
  UpdateWindowNow(window);
  settings.mesh_mode = kept_mesh_mode;
  ComputeDisplayStep(1);
  v.visible_columns[0] = columns[0];
  v.visible_columns[1] = columns[1];
  v.visible_rows[0] = rows[0];
  v.visible_rows[1] = rows[1];
  // Comes last so that the draw range is worked out from the restored step and visible part, not
  // from those of the detailed paint.
  ComputeDrawRange();
}

// The path arrives in CP932. The message box text stays in that encoding, so the system's error
// text is converted to match, while stderr gets the path as UTF-8.
void ReportWriteError(const std::string& cp932_path, const std::string& os_error) {
  if (NoDisplay()) {
    std::fprintf(stderr, "KIRUTA: Write Error: %s: %s\n", Cp932ToUtf8(cp932_path).c_str(), os_error.c_str());
    return;
  }
  ShowMessageText(cp932_path + "\n" + FromOsPath(os_error), "Write Error", BOX_OK | BOX_ICON_ERROR | BOX_TOPMOST);
}

// The picture after the refinement, or 0.
int RefineAndTake(WindowId window, Surface* picture) {
  // The result is ignored on purpose: when the user declines or no refinement is needed, the
  // picture is taken from the view as it stands. The repaint must come first because it renews the
  // back buffer that is copied next.
  RefineViewForOutput(window);
  return TakeViewPicture(picture);
}

}  // namespace

int AskDetailDisplay(WindowId) {
  switch (settings.detail_display_mode) {
    case 2: return 1;
    case 1: return ShowMessage(kDetailQuestion, kDetailCaption, BOX_YES_NO | BOX_ICON_QUESTION | BOX_TOPMOST) == ANSWER_YES;
    default: return 0;
  }
}

int RefineViewForOutput(WindowId window) {
  // These values describe the last full render, not the current settings. Testing them before
  // AskDetailDisplay means no question appears when the view is already at step 1 or was not
  // rendered in mesh mode 0.
  if (rendered_display_step <= 1 || rendered_mesh_mode != 0) return 0;
  if (!AskDetailDisplay(window)) return 0;
  SetCursorWrap(gdi_objects.wait_cursor);
  // Read after the early returns, so each path that changes the mesh mode goes on to
  // RepaintAtStep, which restores it.
  const int32_t mesh = settings.mesh_mode;
  settings.mesh_mode = 0;
  ComputeDisplayStep(0);
  RepaintAtStep(window, mesh);
  return 1;
}

int TakeViewPicture(Surface* picture) {
  if (!picture) return 0;
  const ViewState& v = view_state;
  const ScreenRect& a = v.draw_area_rect;
  const int32_t width = v.draw_area_width, height = v.draw_area_height;
  if (width <= 0 || height <= 0 || a.left < 0 || a.top < 0) return 0;
  // The overlays draw in window coordinates, so the copy keeps them.
  Surface work;
  // The working copy reaches from the window's origin to the area's far corner. An area from (200,
  // 0) to (1000, 700) needs a 1000 x 700 copy, and the picture cut from it is 800 x 700.
  if (!AllocateSurface(work, a.right, a.bottom, 0)) return 0;
  CopyRect(work, a.left, a.top, width, height, back_buffer, a.left, a.top);
  // The window's frame record describes what the window shows; drawing the
  // copy must not make the next tool move take the wrong pixels back.
  const ToolFrame kept_frame = tool_frame;
  const PendingBlitRect kept_box = pending_blit_rect;
  if (settings.tool_display && work_state != WORK_NONE) {
    // The shape must be projected for the control point first; DrawToolShape is given only the
    // surface.
    ProjectToolShape(control_point);
    DrawToolShape(work);
  }
  DrawViewIcon(work);
  // Restored before the second allocation, so that a failure there also leaves the window's
  // records as they were.
  tool_frame = kept_frame;
  pending_blit_rect = kept_box;
  if (!AllocateSurface(*picture, width, height, 0)) return 0;
  CopyRect(*picture, 0, 0, width, height, work, a.left, a.top);
  return 1;
}

int SaveWindowAreaAsPng(const std::string& cp932_path, const Surface& dc, int32_t x, int32_t y, int32_t width,
                        int32_t height) {
  Surface part;
  // This text stands for an empty rectangle as well as a failed allocation; later failures are
  // described by WriteSurfacePng.
  std::string error = "no memory for the picture";
  int ok = width > 0 && height > 0 && AllocateSurface(part, width, height, 0);
  if (ok) {
    // CopyRect cuts to the source, so parts of the rectangle outside dc stay 0 in the file.
    CopyRect(part, 0, 0, width, height, dc, x, y);
    ok = WriteSurfacePng(part, ToOsPath(cp932_path), &error);
  }
  if (!ok) ReportWriteError(cp932_path, error);
  return ok;
}

int32_t PrintView(WindowId window) {
  Surface picture;
  if (!RefineAndTake(window, &picture)) return PRINT_NO_PRINTER;
  SetCursorWrap(gdi_objects.wait_cursor);
  const int32_t result =
      PrintPicture(window, PRINT_DOCUMENT_NAME, picture.pixels, picture.stride, picture.width, picture.height);
  // Only this result gets a message here; the others are left to the caller through the return
  // value.
  if (result == PRINT_CANNOT_START) ShowMessageText("Cannot Print Raster Images", "Error", BOX_OK | BOX_TOPMOST);
  SetModeCursor();
  return result;
}

int SaveViewImage(WindowId window) {
  // Drops a render that was waiting. If the view is refined, RepaintAtStep sets the flag again for
  // its own paint.
  rerender_pending = 0;
  Surface picture;
  if (!RefineAndTake(window, &picture)) return 0;
  std::string path;
  // The path is asked for after the picture is taken, so the dialog cannot change what is saved. A
  // missing hook, a cancelled dialog and an empty path all end without an error message.
  if (!picture_output_hooks.ask_image_path || !picture_output_hooks.ask_image_path(window, &path) || path.empty()) {
    SetModeCursor();
    return 0;
  }
  SetCursorWrap(gdi_objects.wait_cursor);
  const int ok = SaveWindowAreaAsPng(path, picture, 0, 0, picture.width, picture.height);
  SetModeCursor();
  return ok;
}

int CopyViewToClipboard(WindowId window) {
  rerender_pending = 0;
  Surface picture;
  int ok = RefineAndTake(window, &picture);
  if (ok) {
    SetCursorWrap(gdi_objects.wait_cursor);
    ok = SetClipboardImage(picture.pixels, picture.stride, picture.width, picture.height);
  }
  SetModeCursor();
  return ok;
}

int OpenViewInViewer(WindowId window) {
  rerender_pending = 0;
  Surface picture;
  int ok = RefineAndTake(window, &picture);
  if (ok) {
    SetCursorWrap(gdi_objects.wait_cursor);
    ok = SaveWindowAreaAsPng(VIEWER_SCRATCH_FILE, picture, 0, 0, picture.width, picture.height);
  }
  SetModeCursor();
  if (!ok) return 0;
  // The viewer runs in its own directory: it is given the absolute path.
  std::vector<char> cwd(4096);
  std::string path = VIEWER_SCRATCH_FILE;
  // If the current directory cannot be read, the relative name set above is used.
  if (::getcwd(cwd.data(), cwd.size())) path = FromOsPath(cwd.data()) + "/" + VIEWER_SCRATCH_FILE;
  OpenWithDesktop(path);  // a viewer that does not start is not reported
  return 1;
}

void RenderViewInDetail(WindowId window, int shift) {
  if (work_state == WORK_NONE) {
    // Without a workpiece no render is requested and no setting is touched.
    view_only_repaint = 1;
    InvalidateWindow(window);
    UpdateWindowNow(window);
    return;
  }
  const int32_t mesh = settings.mesh_mode;
  settings.mesh_mode = 0;
  if (shift) {
    ComputeDisplayStep(0);
  } else {
    ViewState& v = view_state;
    const float dots = v.optimize_dots;
    // Set to 1.0 only for this one call, so the user's value is back before the window paints.
    v.optimize_dots = 1.0f;
    ComputeDisplayStep(1);
    v.optimize_dots = dots;
  }
  RepaintAtStep(window, mesh);
  SetModeCursor();
}
