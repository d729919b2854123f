// The back buffer surface and its copies to the main window.
#include "display/back_buffer.h"

#include <algorithm>

#include "common/types_app.h"
#include "display/gdi_objects.h"
#include "platform/backend.h"
#include "platform/message_core.h"

// Holds one shared off-screen surface, sizes it to cover both screen and drawing area, and copies
// its rectangles to the main window. Creation comes first; the fit step then enlarges the surface
// on demand, or creates it if there is none yet. Window output follows one pattern: check the
// window and rectangle, acquire the device context, draw, mark the touched area, release.
Surface back_buffer;

namespace {

RasterRect DrawArea() {
  const ScreenRect& a = view_state.draw_area_rect;
  return RasterRect{a.left, a.top, a.right, a.bottom};
}

}  // namespace

int CreateBackBuffer() {
  int32_t w = 0, h = 0;
  GetScreenSize(&w, &h);
  const ScreenRect& a = view_state.draw_area_rect;
  // The floor of 1 keeps the size positive if both sources give zero. A 1920 wide screen with a
  // drawing area reaching 2000 gives a width of 2000.
  w = std::max({w, a.right, 1});
  h = std::max({h, a.bottom, 1});
  if (!AllocateSurface(back_buffer, w, h, 0)) return 0;
  FillRect(back_buffer, DrawArea(), gdi_objects.background_brush);
  return 1;
}

int FitBackBufferToDrawArea() {
  const ScreenRect& a = view_state.draw_area_rect;
  if (back_buffer.pixels && a.right <= back_buffer.width && a.bottom <= back_buffer.height) return 1;
  if (!back_buffer.pixels) return CreateBackBuffer();
  // Allocating into a separate surface leaves the old buffer and its pixels intact when this
  // fails.
  Surface grown;
  if (!AllocateSurface(grown, std::max(a.right, back_buffer.width), std::max(a.bottom, back_buffer.height),
                       gdi_objects.background_brush))
    return 0;
  // The old pixels must be copied before the old surface is freed. The added margin keeps the
  // background brush given at allocation.
  CopyRect(grown, 0, 0, back_buffer.width, back_buffer.height, back_buffer, 0, 0);
  FreeSurface(back_buffer);
  back_buffer = std::move(grown);
  return 1;
}

void FreeBackBuffer() { FreeSurface(back_buffer); }

void CopyBackBufferToWindow(const ScreenRect& rect) {
  const WindowId window = GetMainWindow();
  if (window == NO_WINDOW || !back_buffer.pixels) return;
  const RasterRect r{rect.left, rect.top, rect.right, rect.bottom};
  if (r.right <= r.left || r.bottom <= r.top) return;
  Surface* w = AcquireMainDc(window);
  if (!w) return;
  CopyRect(*w, r.left, r.top, r.right - r.left, r.bottom - r.top, back_buffer, r.left, r.top);
  MarkMainDcTouched(r);
  ReleaseMainDc(window);
}

void FillWindowBackground(const ScreenRect& rect) {
  const WindowId window = GetMainWindow();
  if (window == NO_WINDOW) return;
  const RasterRect r{rect.left, rect.top, rect.right, rect.bottom};
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Once this succeeds, the code must reach ReleaseMainDc, so the early returns all come before
  // it.
  Surface* w = AcquireMainDc(window);
  if (!w) return;
  FillRect(*w, r, gdi_objects.background_brush);
  MarkMainDcTouched(r);
  ReleaseMainDc(window);
}
