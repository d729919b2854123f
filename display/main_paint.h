// The main window's painting and sizing: the WM_PAINT body (status panel,
// full render or copy of the back buffer, tool and view icon), the WM_SIZE
// layout of the drawing area and the resize settle timer (timer 6), which
// re-renders only after the size has been stable for 350 ms.
//
// For the main window's procedure:
//   MSG_PAINT  -> HandleMainWindowPaint(window, minimised); when it returns 1
//                 update the window title.
//   MSG_SIZE   -> HandleMainWindowSize(window, wparam, client right, client bottom)
//                 (the frame width and the job timer of no-display mode stay
//                 with the window procedure).
//   MSG_TIMER 6 -> HandleResizeSettleTimer(window).
// All of them do nothing in no-display mode.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

// The main window's timer 6 (app/commands.h names it TIMER_RESIZE_SETTLE).
constexpr uint32_t RESIZE_SETTLE_TIMER = 6;
constexpr int64_t RESIZE_TIMER_PERIOD_MS = 50;
constexpr int64_t RESIZE_SETTLE_MS = 350;

// Size bookkeeping of WM_SIZE.
extern int32_t previous_area_size[2];  // drawing area at a minimise; 0 when none is stored
extern int64_t last_resize_time;       // platform clock, ms
extern int32_t resize_timer_pending;
// 1 until the first paint has played the start-up sound.
extern int32_t start_up_sound_pending;

// The WM_PAINT body: panel, full render when one is pending (or while a run
// mode is selected and no run is in progress), else the back buffer copied;
// then the tool and the view icon.
void PaintMainWindow(WindowId window);

// WM_PAINT. Returns 1 when the caller should update the window title
// (not minimised, no resize pending).
int HandleMainWindowPaint(WindowId window, int minimised);

// WM_SIZE with the SIZE_* kind and the new client rectangle's right and
// bottom (client width and height).
void HandleMainWindowSize(WindowId window, uint32_t size_kind, int32_t client_right, int32_t client_bottom);

// Timer 6, every 50 ms while a resize settles.
void HandleResizeSettleTimer(WindowId window);

// The camera-change tail every caller uses: re-project, render on the next
// paint, invalidate and update the window now.
void RepaintMainWindow(WindowId window);
