// The back buffer surface and its copies to the main window.
#include "display/back_buffer.h"

#include <algorithm>

#include "common/types_app.h"
#include "display/render_colour_access.h"
#include "platform/backend.h"
#include "platform/message_core.h"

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
  w = std::max({w, a.right, 1});
  h = std::max({h, a.bottom, 1});
  if (!AllocateSurface(back_buffer, w, h, 0)) return 0;
  FillRect(back_buffer, DrawArea(), BackgroundBrushPixel());
  return 1;
}

int FitBackBufferToDrawArea() {
  const ScreenRect& a = view_state.draw_area_rect;
  if (back_buffer.pixels && a.right <= back_buffer.width && a.bottom <= back_buffer.height) return 1;
  if (!back_buffer.pixels) return CreateBackBuffer();
  Surface grown;
  if (!AllocateSurface(grown, std::max(a.right, back_buffer.width), std::max(a.bottom, back_buffer.height),
                       BackgroundBrushPixel()))
    return 0;
  CopyRect(grown, 0, 0, back_buffer.width, back_buffer.height, back_buffer, 0, 0);
  FreeSurface(back_buffer);
  back_buffer = std::move(grown);
  return 1;
}

void FreeBackBuffer() { FreeSurface(back_buffer); }

void CopyBackBufferToWindow(const ScreenRect& rect) {
  const WindowId window = GetMainWindow();
  if (window == NO_WINDOW || !back_buffer.pixels) return;
  const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
  const int32_t r = std::min(rect.right, back_buffer.width), b = std::min(rect.bottom, back_buffer.height);
  if (r <= l || b <= t) return;
  PresentSurface(window, back_buffer.pixels, back_buffer.stride, back_buffer.width, back_buffer.height,
                 WindowRect{l, t, r, b});
}

void FillWindowBackground(const ScreenRect& rect) {
  const WindowId window = GetMainWindow();
  if (window == NO_WINDOW) return;
  // The window shows what is presented: the background is presented from a
  // surface of that colour.
  static Surface fill;
  const int32_t w = std::max(rect.right, 1), h = std::max(rect.bottom, 1);
  if (fill.width < w || fill.height < h) AllocateSurface(fill, w, h, 0);
  FillRect(fill, RasterRect{rect.left, rect.top, rect.right, rect.bottom}, BackgroundBrushPixel());
  if (rect.right > rect.left && rect.bottom > rect.top)
    PresentSurface(window, fill.pixels, fill.stride, fill.width, fill.height,
                   WindowRect{rect.left, rect.top, rect.right, rect.bottom});
}
