// The main window's paint and size handling on the virtual clock: a resize
// re-renders once the size has been stable for 350 ms, a minimise and a
// restore to the same size repaint only the panel, and the run's display
// entries (region redraw, full redraw, repaint) reach the window.
#include <gtest/gtest.h>

#include <vector>

#include "app/hook_wiring.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/main_paint.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_core.h"
#include "workpiece/work_grid.h"

namespace {

// Raised by CountPanel, which stands in for the real panel drawing, so a test can tell a panel
// repaint from a workpiece render. SetUp zeroes it, and tests zero it again after their first
// sizing.
int panel_draws = 0;
void CountPanel(WindowId) { ++panel_draws; }

// Routes the window's messages to the handlers under test, so sizes, paints and timers arrive
// through the message core as they would in the program. Other messages, and timers with another
// id, are swallowed with 0.
int64_t MainProc(WindowId w, uint32_t kind, uint64_t wparam, int64_t lparam) {
  switch (kind) {
    case MSG_SIZE:
      // The width sits in the low 16 bits of lparam and the height in the next 16, the packing
      // that Size() produces.
      HandleMainWindowSize(w, static_cast<uint32_t>(wparam), static_cast<int32_t>(lparam & 0xFFFF),
                           static_cast<int32_t>((lparam >> 16) & 0xFFFF));
      return 0;
    case MSG_PAINT:
      HandleMainWindowPaint(w, 0);
      return 0;
    case MSG_TIMER:
      if (wparam == RESIZE_SETTLE_TIMER) HandleResizeSettleTimer(w);
      return 0;
    default:
      return 0;
  }
}

class MainPaintTest : public ::testing::Test {
 protected:
  // The state lives in globals shared by the tests, so everything a handler reads is put back
  // here. The grid dimensions are set before AllocWorkGrid, and the view is set up after the grid
  // is filled.
  void SetUp() override {
    ResetMessageCore();
    ResetHeadlessRecord();
    UseVirtualClock(0);
    command_line.batch_no_display = 0;
    display_hooks = DisplayHooks{};
    display_hooks.draw_control_panel = CountPanel;
    panel_draws = 0;
    resize_timer_pending = 0;
    previous_area_size[0] = previous_area_size[1] = 0;
    rerender_pending = 0;
    view_only_repaint = 0;
    panel_redraw_pending = 0;
    run_mode = RUN_IDLE;
    run_in_progress = 0;
    view_state = ViewState{};
    SetDataLevel(4);
    // 21 points at a pitch of 1.0 span 0 to 20, which matches the stock corner at 20.0 on both
    // axes.
    grid_nx = 21;
    grid_ny = 21;
    grid_pitch = 1.0;
    grid_origin[0] = grid_origin[1] = grid_origin[2] = 0.0;
    stock_top_corner[0] = stock_top_corner[1] = 20.0;
    stock_top_corner[2] = 5.0;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    grid_allocated = 1;
    work_state = WORK_NONE;
    ResetBlockHeights();
    FillCellAttributes();
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    // Set after the view reset, so the reset cannot leave a different value behind.
    view_state.fit_on_resize = 1;
    CreateGdiResources();
    window_ = CreatePlatformWindow(WINDOW_MAIN, MainProc, NO_WINDOW);
    ASSERT_NE(window_, NO_WINDOW);
    ASSERT_EQ(CreateBackBuffer(), 1);
  }
  // The window goes first, while the back buffer and grid its handlers draw from still exist.
  void TearDown() override {
    DestroyPlatformWindow(window_);
    FreeBackBuffer();
    FreeWorkGrid();
    display_hooks = DisplayHooks{};
    UseSteadyClock();
    command_line.batch_no_display = 1;
  }

  // The client rectangle is updated before the message is sent, so a handler that queries the
  // window sees the new size. For 800 x 600 lparam is 600 * 65536 + 800 = 39322400.
  void Size(uint32_t kind, int32_t w, int32_t h) {
    SetClientRect(window_, WindowRect{0, 0, w, h});
    SendWindowMessage(window_, MSG_SIZE, kind, static_cast<int64_t>(w) | static_cast<int64_t>(h) << 16);
  }

  // Runs the queue until the virtual clock reaches `until_ms`.
  void RunUntil(int64_t until_ms) {
    PlatformMessage m;
    for (;;) {
      while (PeekNextMessage(&m)) DispatchWindowMessage(m);
      int64_t due = 0;
      // Stepping from one due time to the next, instead of jumping to the end, lets each timer
      // handler run with the clock at its own due time. A timer due exactly at `until_ms` still
      // runs in this loop.
      if (!NextTimerDue(&due) || due > until_ms) break;
      SetVirtualClock(due);
    }
    SetVirtualClock(until_ms);
    while (PeekNextMessage(&m)) DispatchWindowMessage(m);
  }

  WindowId window_ = NO_WINDOW;
};

TEST_F(MainPaintTest, ResizesSettleIntoOneRender) {
  // The render counter is not reset in SetUp, so the tests compare differences from a starting
  // value.
  const int64_t before = full_render_count;
  std::vector<int64_t> render_times;
  Size(SIZE_RESTORED, 800, 600);
  RunUntil(100);
  Size(SIZE_RESTORED, 820, 610);
  RunUntil(200);
  Size(SIZE_RESTORED, 840, 620);
  for (int64_t t = 210; t <= 1000; t += 10) {
    RunUntil(t);
    if (full_render_count != before && render_times.empty()) render_times.push_back(GetClockMs());
  }
  EXPECT_EQ(full_render_count - before, 1);
  ASSERT_EQ(render_times.size(), 1u);
  // The last resize comes at 200 ms, so 350 ms of stability ends at 550. Sampling every 10 ms, the
  // first render may be seen at 560 at the earliest; one counted from an earlier resize would show
  // up sooner and fail.
  EXPECT_GT(render_times[0], 550);
  EXPECT_EQ(resize_timer_pending, 0);
  EXPECT_FALSE(IsTimerArmed(window_, RESIZE_SETTLE_TIMER));
  EXPECT_EQ(view_state.draw_area_rect.right, 840);
  EXPECT_EQ(view_state.draw_area_rect.bottom, 620);
  // The drawing area starts at VIEW_AREA_LEFT, not at 0, so its centre is midway between that edge
  // and the right one.
  EXPECT_EQ(view_state.view_centre_px[0], (VIEW_AREA_LEFT + 840) / 2);
  EXPECT_GE(panel_draws, 1);
}

TEST_F(MainPaintTest, MinimiseAndRestoreRepaintOnlyThePanel) {
  Size(SIZE_RESTORED, 800, 600);
  RunUntil(1000);
  const int64_t renders = full_render_count;
  const double centre[2] = {view_state.view_centre[0], view_state.view_centre[1]};
  panel_draws = 0;
  Size(SIZE_MINIMIZED, 0, 0);
  Size(SIZE_RESTORED, 800, 600);
  EXPECT_EQ(panel_redraw_pending, 1);
  EXPECT_EQ(resize_timer_pending, 0);
  InvalidateWindow(window_);
  // Taken after the invalidation but before the queue runs, so the increase checked below comes
  // from the queued paint.
  const int64_t presents = headless_record.presents;
  RunUntil(2000);
  EXPECT_EQ(full_render_count, renders);
  EXPECT_EQ(panel_draws, 1);
  EXPECT_GT(headless_record.presents, presents);  // the back buffer copied again
  // Exact comparison of doubles is intended: the centre must be left untouched, not recomputed to
  // a nearby value.
  EXPECT_EQ(view_state.view_centre[0], centre[0]);
  EXPECT_EQ(view_state.view_centre[1], centre[1]);
  EXPECT_EQ(view_state.draw_area_rect.right, 800);
}

TEST_F(MainPaintTest, BackBufferGrowsWithTheDrawingArea) {
  // Created at the screen's size; a window larger than the screen grows it,
  // keeping what it held.
  EXPECT_EQ(back_buffer.width, headless_record.screen_width);
  EXPECT_EQ(back_buffer.height, headless_record.screen_height);
  back_buffer.pixels[5 * back_buffer.stride + 7] = 0x00ABCDEF;
  Size(SIZE_RESTORED, headless_record.screen_width + 300, headless_record.screen_height + 100);
  EXPECT_GE(back_buffer.width, headless_record.screen_width + 300);
  EXPECT_GE(back_buffer.height, headless_record.screen_height + 100);
  // Read before the clock moves, so the settle render has not yet drawn over the marker. It goes
  // through GetSurfacePixel with x = 7, y = 5 because growing may change the stride.
  EXPECT_EQ(GetSurfacePixel(back_buffer, 7, 5), 0x00ABCDEFu);
  RunUntil(1000);
  EXPECT_EQ(view_state.draw_area_rect.right, headless_record.screen_width + 300);
}

TEST_F(MainPaintTest, ViewOnlyRepaintLeavesThePanelAlone) {
  Size(SIZE_RESTORED, 800, 600);
  RunUntil(1000);
  panel_draws = 0;
  view_only_repaint = 1;
  rerender_pending = 1;
  const int64_t renders = full_render_count;
  // Called directly, without the queue, so one call must both render and clear the two request
  // flags.
  PaintMainWindow(window_);
  EXPECT_EQ(panel_draws, 0);
  EXPECT_EQ(full_render_count, renders + 1);
  EXPECT_EQ(view_only_repaint, 0);
  EXPECT_EQ(rerender_pending, 0);
}

TEST_F(MainPaintTest, NoDisplayModeTouchesNothing) {
  command_line.batch_no_display = 1;
  Size(SIZE_RESTORED, 800, 600);
  EXPECT_EQ(resize_timer_pending, 0);
  // Called directly because MainProc discards the paint handler's result.
  EXPECT_EQ(HandleMainWindowPaint(window_, 0), 0);
  EXPECT_EQ(panel_draws, 0);
}

TEST_F(MainPaintTest, RunHooksRedrawTheWindow) {
  WireApplicationHooks();
  display_hooks.draw_control_panel = CountPanel;  // the wiring put the real panel in
  ASSERT_NE(run_hooks.redraw_workpiece_region, nullptr);
  ASSERT_NE(run_hooks.full_redraw, nullptr);
  ASSERT_NE(run_hooks.repaint_window, nullptr);
  Size(SIZE_RESTORED, 800, 600);
  RunUntil(1000);
  // The full redraw pauses 100 ms after each stage on the platform clock.
  const int64_t t0 = GetClockMs();
  const int64_t renders = full_render_count;
  panel_draws = 0;
  run_hooks.full_redraw(1);
  EXPECT_EQ(full_render_count, renders + 1);
  EXPECT_EQ(panel_draws, 1);
  // Four pauses of 100 ms. The virtual clock does not follow real time, so the sum can be checked
  // exactly.
  EXPECT_EQ(GetClockMs() - t0, 400);
  run_hooks.full_redraw(0);
  // With 0 the panel is left out, but the workpiece is still rendered: the count of three below is
  // made up of both full redraws and the repaint.
  EXPECT_EQ(panel_draws, 1);
  // A repaint renders again.
  run_hooks.repaint_window();
  EXPECT_EQ(full_render_count, renders + 3);
  // A region redraw without a tool image ("TOOL DISPLAY" off) is copied at once.
  settings.tool_display = 0;
  // Screen x values come first in the array and the y values follow from grid_cells on. Index 10 +
  // 10 * 21 = 220 is the middle point of the 21 x 21 grid.
  const int32_t cx = grid_screen_points[10 + 10 * 21], cy = grid_screen_points[grid_cells + 10 + 10 * 21];
  dirty_rect[DIRTY_MIN_X] = cx - 2;
  dirty_rect[DIRTY_MAX_X] = cx + 2;
  dirty_rect[DIRTY_MIN_Y] = cy - 2;
  dirty_rect[DIRTY_MAX_Y] = cy + 2;
  const int64_t presents = headless_record.presents;
  run_hooks.redraw_workpiece_region();
  EXPECT_EQ(headless_record.presents, presents + 1);
  const ScreenRect r = last_redrawn_region;
  // A region without width would let the loops below pass without comparing a single pixel.
  ASSERT_GT(r.right, r.left);
  // The window surface shows what the back buffer holds there.
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      ASSERT_EQ(GetSurfacePixel(window_dc.surface, x, y), GetSurfacePixel(back_buffer, x, y)) << x << "," << y;
}

}  // namespace
