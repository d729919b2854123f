// Mouse work on the view through the headless main window on the virtual
// clock: drag steps, drag zoom, wheel notches, pan, the inertial spin and
// its stop, the tilt bounce, the light drags, the wheel settle, picking with
// a work offset, local and three-point radii, the watched node, brush and
// hera strokes, the tilt-90 pick, and one table of every mouse action of
// these modes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/mouse_input.h"
#include "display/status_line.h"
#include "display/gdi_objects.h"
#include "common/types_app.h"
#include "common/types_nc.h"
#include "common/types_view.h"
#include "display/main_paint.h"
#include "display/view_camera.h"
#include "display/view_mouse.h"
#include "display/workpiece_render.h"
#include "main_window_fixture.h"
#include "nc/nc_output.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Drives the view the way a user would, by sending messages to the main window, and then reads the
// global view state. The helpers set the grid, window size, angles and clock, so that pixel
// distances turn into exact numbers.
class ViewMouseTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    english_texts = 1;
    // The window starts before the fields below are reset, so anything its start-up handling
    // changed is overwritten.
    StartWindow();
    view_drag = ViewDragState();
    mouse_input = MouseInteraction();
    mouse_action_log.clear();
    mouse_action_log_on = 0;
    settings.boundary_box_mode = 0;
    settings.move_on_rbutton_down = 0;
    settings.wheel_zoom_reverse = 0;
    settings.sound_on = 0;
    settings.tool_display = 0;
    work_offset[0] = work_offset[1] = work_offset[2] = 0.0;
    picked_points.count = 0;
    // -1 stands for no cell. Index 0 would be a real node, and a pick is compared with this value
    // to spot a repeated click.
    picked_points.last_cell = -1;
    picked_points.last_point_set = 0;
    mouse_mode = MOUSE_ROTATE;
    ignore_next_click = 0;
  }
  // The fixture's own globals are cleared first, while the window still exists. The base class
  // takes its part down last.
  void TearDown() override {
    mouse_action_log_on = 0;
    view_drag = ViewDragState();
    mouse_input = MouseInteraction();
    work_offset[0] = work_offset[1] = work_offset[2] = 0.0;
    MainWindowFixture::TearDown();
  }

  // A grid of nx x ny nodes with the given pitch and origin; heights from `h`.
  template <typename H>
  void MakeGrid(int nx, int ny, double pitch, double ox, double oy, H h) {
    // Builds the grid in the order its parts depend on each other: pitch, counts and origin first,
    // then the allocation, the derived values and the per-cell arrays, and the heights at the end.
    grid_pitch = pitch;
    grid_nx = nx, grid_ny = ny;
    grid_origin[0] = ox, grid_origin[1] = oy, grid_origin[2] = -20;
    // nx nodes span nx - 1 pitches. With 21 nodes at 0.5 from X 10 the corner is at 20, not 20.5.
    stock_top_corner[0] = ox + (nx - 1) * pitch, stock_top_corner[1] = oy + (ny - 1) * pitch;
    stock_top_corner[2] = 0;
    work_state = WORK_NONE;
    // An ASSERT in a helper leaves only the helper. After a failed allocation the test itself
    // would go on, though already marked as failed.
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    FillCutLineNumbers();
    FillCellAttributes();
    grid_allocated = 1;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) grid_heights[GridIndex(i, j)] = h(i, j);
    // The state changes to a finished surface only when all the heights are in place.
    work_state = WORK_SURFACE;
  }
  // The default stock measures 10 by 5, with its top at Z 0.
  void MakeFlatGrid(int nx = 21, int ny = 11, double pitch = 0.5) {
    MakeGrid(nx, ny, pitch, 0.0, 0.0, [](int, int) { return 0.0f; });
  }
  // Client 1140 x 585: view_centre_px (640, 300).
  void SizeWindow(int right = 1140, int bottom = 585) {
    SetClientRect(main_window, WindowRect{0, 0, right, bottom});
    HandleMainWindowSize(main_window, SIZE_RESTORED, right, bottom);
    // The size message may leave a settle timer behind. It is dropped here so that it cannot fire
    // during RunUntil and add a render to the counts some tests take.
    KillWindowTimer(main_window, TIMER_RESIZE_SETTLE);
    resize_timer_pending = 0;
  }
  // Angles and zoom are set ahead of the calls that derive from them, and the grid is projected
  // last. Perspective is off, so a pixel is worth the same distance all over the view, which the
  // zoom and pan numbers rely on.
  void SetView(float a, float b, double zoom) {
    view_state.view_angle_a = a;
    view_state.view_angle_b = b;
    view_state.perspective = 0;
    UpdateViewRotation();
    SetRotationCentreToWorkpiece();
    view_state.zoom = zoom;
    ComputeDisplayStep(1);
    ProjectGridToScreen();
  }
  // Makes a flat grid only when there is none, so a test that needs its own grid calls MakeGrid
  // first. The forced paint at the end means that render counters read afterwards start from a
  // view already drawn.
  void Ready(float a = 315.0f, float b = 45.0f, double zoom = 20.0) {
    SizeWindow();
    if (work_state == WORK_NONE) MakeFlatGrid();
    SetView(a, b, zoom);
    InvalidateWindow(main_window);
    UpdateWindowNow(main_window);
  }
  // SendWindowMessage runs the handler before it returns, so the effects can be checked on the
  // next line.
  void Send(uint32_t kind, uint64_t wparam, int x, int y) {
    SendWindowMessage(main_window, kind, wparam, PackPoint(x, y));
  }
  void Wheel(int delta) { SendWindowMessage(main_window, MSG_MOUSE_WHEEL, PackWheel(delta, 0), 0); }
  // Dispatches every message due up to virtual time t, in 10 ms steps.
  void RunUntil(int64_t t) {
    // The loop starts at the current time, so messages already waiting are handled first. Each
    // step empties the queue before the clock moves on, which gives a 10 ms timer one tick per
    // step.
    for (int64_t now = GetClockMs(); now <= t; now += 10) {
      SetVirtualClock(now);
      PlatformMessage m;
      while (PeekNextMessage(&m)) DispatchWindowMessage(m);
    }
    // When the span is no multiple of 10 the loop stops short of t, so the clock is set to the
    // exact time here.
    SetVirtualClock(t);
  }
  // Screen point of node (i, j).
  ScreenPoint NodePoint(int i, int j) {
    // The coordinates passed are measured from the grid corner and leave out grid_origin. Node (7,
    // 3) at pitch 0.5 is (3.5, 1.5) whatever the origin is.
    int32_t x = 0, y = 0;
    ProjectPointInt(i * grid_pitch, j * grid_pitch, grid_heights[GridIndex(i, j)], &x, &y);
    return ScreenPoint{x, y};
  }
  // Press and release at one point with no move between them, so it picks a node or stops a spin
  // but never turns the view.
  void Click(ScreenPoint p) {
    Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, p.x, p.y);
    Send(MSG_LBUTTON_UP, 0, p.x, p.y);
  }
};

// ---- drag steps ------------------------------------------------------------------

struct DragCase {
  // Start angles, one pointer move, and the angles expected after it.
  const char* name;
  float a, b;
  int dx, dy;
  double want_a, want_b;
  int cursor_moves;  // 1 when cursor_point follows the move
};

class DragStepTest : public ViewMouseTest, public ::testing::WithParamInterface<DragCase> {};

// Presses at (600, 300) and moves once. For Right20, 2.25 + 0.5 is cut to 2 steps, so 315 becomes
// 320. Left20Wraps goes from 2.5 down 5 degrees to -2.5, which is stored as 357.5. Tilt does not
// wrap but stops at 0 and 90.
TEST_P(DragStepTest, RotateDragStepsByTheHalfExtents) {
  const DragCase& c = GetParam();
  Ready(c.a, c.b);
  // The window size makes the half extents 640 and 300, and the step numbers in the table hold
  // only for these.
  ASSERT_EQ(view_state.view_centre_px[0], 640);
  ASSERT_EQ(view_state.view_centre_px[1], 300);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 600 + c.dx, 300 + c.dy);
  EXPECT_DOUBLE_EQ(view_state.view_angles[0], c.want_a);
  EXPECT_DOUBLE_EQ(view_state.view_angles[1], c.want_b);
  // When a move is too short for a step, the reference point stays where it was, so a slow drag
  // adds up until a step is reached. A step swallowed by a tilt limit still moves the point.
  EXPECT_EQ(view_state.cursor_point.x, c.cursor_moves ? 600 + c.dx : 600);
  EXPECT_EQ(view_state.cursor_point.y, c.cursor_moves ? 300 + c.dy : 300);
}

// Steps: trunc(|dx|*72/640 + 0.5), trunc(|dy|*36/300 + 0.5), 2.5 degrees each.
INSTANTIATE_TEST_SUITE_P(
    Table, DragStepTest,
    ::testing::Values(DragCase{"Right20", 315, 45, 20, 0, 320, 45, 1},       // 2.25 -> 2 steps
                      DragCase{"Left20Wraps", 2.5f, 45, -20, 0, 357.5, 45, 1},
                      DragCase{"Right4Nothing", 315, 45, 4, 0, 315, 45, 0},  // 0.45 -> 0
                      DragCase{"Under3Pixels", 315, 45, 2, 0, 315, 45, 0},
                      DragCase{"UpTilts", 315, 45, 0, -20, 315, 50, 1},       // 2.4 -> 2
                      DragCase{"DownAtTilt0Nothing", 315, 0, 0, 20, 315, 0, 1},
                      DragCase{"UpAtTilt90Nothing", 315, 90, 0, -20, 315, 90, 1},
                      DragCase{"DownClampsAt0", 315, 2.5f, 0, 30, 315, 0, 1}),  // 3.6 -> 4 steps
    [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

TEST_F(ViewMouseTest, CtrlDragZoomsByRealExponent) {
  Ready();
  // The press looks at this key state, not at the control flag in the message. The later moves
  // follow the flag.
  mouse_input.ctrl_key_down = 1;
  const double z0 = view_state.zoom;
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT | BUTTON_CONTROL, 600, 300);
  EXPECT_EQ(mouse_mode, MOUSE_ZOOM);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT | BUTTON_CONTROL, 620, 300);
  // The exponent is 20 * dx / 640 to the base 1.1. It is a real number, so 20 pixels give 0.625 of
  // a notch instead of none.
  EXPECT_NEAR(view_state.zoom / z0, std::pow(1.1, 0.625), 1e-12);  // 20*20/640
  EXPECT_EQ(partial_projection + 0, 0);  // projected since
  // A slow drag of 3 pixels still zooms (integer division would give 0).
  const double z1 = view_state.zoom;
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT | BUTTON_CONTROL, 623, 300);
  EXPECT_NEAR(view_state.zoom / z1, std::pow(1.1, 60.0 / 640.0), 1e-12);
  // Up divides: 1.1^(20*10/300).
  const double z2 = view_state.zoom;
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT | BUTTON_CONTROL, 623, 290);
  EXPECT_NEAR(z2 / view_state.zoom, std::pow(1.1, 200.0 / 300.0), 1e-12);
  EXPECT_EQ(view_drag.last_drag_time, 0);
}

// A notch is 120 units and multiplies the zoom by 1.1. A smaller turn still counts as one notch,
// so 60 gives 1 and -60 gives -1, and a delta of 0 falls on the negative side. The reverse setting
// changes the sign: -360 then zooms in by 1.1 to the third power.
TEST_F(ViewMouseTest, WheelNotchesAndReversal) {
  Ready();
  struct {
    int delta, reverse, notches;
  } cases[] = {{240, 0, 2}, {60, 0, 1}, {0, 0, -1}, {-360, 0, -3}, {-60, 0, -1}, {240, 1, -2}, {-360, 1, 3}};
  for (auto& c : cases) {
    settings.wheel_zoom_reverse = c.reverse;
    const double z0 = view_state.zoom;
    Wheel(c.delta);
    EXPECT_NEAR(view_state.zoom / z0, std::pow(1.1, c.notches), 1e-12) << c.delta << " reverse " << c.reverse;
    // Waits out the settle time, so each case starts with no wheel zoom in progress.
    RunUntil(GetClockMs() + 400);  // settles
  }
}

// Any fixed point of the workpiece has to shift by exactly the pointer's travel, here 37 right and
// 19 up. Tilts 0, 30 and 90 are tried, as a pan worked out in the stock's XY plane would fail when
// that plane is seen edge-on.
TEST_F(ViewMouseTest, PanKeepsTheViewPlanePointUnderTheCursor) {
  for (float b : {0.0f, 30.0f, 90.0f}) {
    Ready(200.0f, b, 12.5);
    const double p[3] = {3.0, 2.0, -1.0};
    double x0, y0, x1, y1;
    // The unrounded projection is used because whole pixels would hide errors below half a pixel.
    ProjectPointExact(p[0], p[1], p[2], &x0, &y0);
    Send(MSG_RBUTTON_DOWN, BUTTON_RIGHT, 500, 300);  // opens nothing without a menu
    Send(MSG_RBUTTON_UP, 0, 500, 300);
    // Set by hand after the right click. With move_on_rbutton_down at 0 a left press keeps the pan
    // mode, and the release below returns to rotation.
    mouse_mode = MOUSE_PAN;
    Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 500, 300);
    ASSERT_EQ(mouse_mode, MOUSE_PAN);
    Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 537, 281);
    ProjectPointExact(p[0], p[1], p[2], &x1, &y1);
    EXPECT_NEAR(x1 - x0, 37.0, 1e-9) << b;
    EXPECT_NEAR(y1 - y0, -19.0, 1e-9) << b;
    Send(MSG_LBUTTON_UP, 0, 537, 281);
    EXPECT_EQ(mouse_mode, MOUSE_ROTATE);
  }
}

// ---- inertia -----------------------------------------------------------------------

TEST_F(ViewMouseTest, AQuickReleaseSpinsUntilAClick) {
  // The drag turns the view two steps, and releasing 50 ms later starts a spin that repeats those
  // two steps on each timer tick.
  Ready(100.0f, 45.0f);
  SetVirtualClock(1000);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
  SetVirtualClock(1100);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 620, 300);  // +2 steps
  ASSERT_DOUBLE_EQ(view_state.view_angles[0], 105.0);
  SetVirtualClock(1150);  // 50 ms after the move
  Send(MSG_LBUTTON_UP, 0, 620, 300);
  ASSERT_EQ(IsTimerArmed(main_window, TIMER_INERTIAL_ROTATION), 1);
  EXPECT_EQ(animation_cursor_set, 1);
  const int64_t renders = full_render_count;
  // One tick after the release at 1150: 105 + 5 = 110. Three more ticks by 1190 give 125.
  RunUntil(1160);
  EXPECT_DOUBLE_EQ(view_state.view_angles[0], 110.0);
  RunUntil(1190);
  EXPECT_DOUBLE_EQ(view_state.view_angles[0], 125.0);  // 2.5 * 2 per 10 ms tick
  // Four ticks and four renders: each tick draws the view once.
  EXPECT_EQ(full_render_count - renders, 4);
  // The press ends the spin and the angle then holds, even though the clock runs on for more than
  // 100 ms.
  Click(ScreenPoint{600, 300});
  EXPECT_EQ(IsTimerArmed(main_window, TIMER_INERTIAL_ROTATION), 0);
  EXPECT_EQ(animation_cursor_set, 0);
  RunUntil(1300);
  EXPECT_DOUBLE_EQ(view_state.view_angles[0], 125.0);
}

// The same drag as in the test above, but 75 ms pass between the last move and the release, which
// counts as having stopped.
TEST_F(ViewMouseTest, AReleaseAt75MsDoesNotSpin) {
  Ready(100.0f, 45.0f);
  SetVirtualClock(1000);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
  SetVirtualClock(1100);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 620, 300);
  SetVirtualClock(1175);
  Send(MSG_LBUTTON_UP, 0, 620, 300);
  EXPECT_EQ(IsTimerArmed(main_window, TIMER_INERTIAL_ROTATION), 0);
  // A later click with a jitter of a pixel does not pick the old step up.
  SetVirtualClock(2000);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 601, 300);
  Send(MSG_LBUTTON_UP, 0, 601, 300);
  EXPECT_EQ(IsTimerArmed(main_window, TIMER_INERTIAL_ROTATION), 0);
}

// The release comes at the same clock time as the move, so the spin starts with +5 degrees a tick.
// From 85 it reaches 90, then turns round and goes 85, 80, 75 rather than passing the limit.
TEST_F(ViewMouseTest, TiltSpinBouncesAt90) {
  Ready(100.0f, 80.0f);
  SetVirtualClock(1000);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 600, 280);  // +2 steps: 85
  Send(MSG_LBUTTON_UP, 0, 600, 280);
  ASSERT_DOUBLE_EQ(view_state.view_angles[1], 85.0);
  std::vector<double> seen;
  for (int k = 1; k <= 4; ++k) {
    RunUntil(1000 + 10 * k);
    seen.push_back(view_state.view_angles[1]);
  }
  EXPECT_EQ(seen, (std::vector<double>{90.0, 85.0, 80.0, 75.0}));
}

// The light turns by the same step rule as the view, with a drag flag and a timer of its own. Two
// steps left take the azimuth from 30 to 25, and two ticks of -5 take it to 15.
TEST_F(ViewMouseTest, LightAzimuthDragAndSpin) {
  Ready(315.0f, 45.0f);
  view_state.light_azimuth = 30.0;
  view_state.light_polar = 40.0;
  UpdateLightDirection(1);
  mouse_mode = MOUSE_LIGHT;
  SetVirtualClock(1000);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
  EXPECT_EQ(view_drag.light_drag_active, 1);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 580, 300);  // -2 steps
  EXPECT_DOUBLE_EQ(view_state.light_azimuth, 25.0);
  SetVirtualClock(1040);
  Send(MSG_LBUTTON_UP, 0, 580, 300);
  // Unlike zoom and pan, the light mode survives the release.
  EXPECT_EQ(mouse_mode, MOUSE_LIGHT);
  ASSERT_EQ(IsTimerArmed(main_window, TIMER_INERTIAL_LIGHT), 1);
  RunUntil(1060);
  EXPECT_DOUBLE_EQ(view_state.light_azimuth, 15.0);
  // The vector must have followed the spin: polar angle from the vertical, azimuth in the XY
  // plane. The polar angle keeps its 40 degrees, as only the azimuth was dragged.
  const double az = 15.0 * kPi / 180, p = 40.0 * kPi / 180;
  EXPECT_NEAR(view_state.light_vector[0], std::sin(p) * std::cos(az), 1e-12);
  EXPECT_NEAR(view_state.light_vector[2], std::cos(p), 1e-12);
  Click(ScreenPoint{600, 300});
  EXPECT_EQ(IsTimerArmed(main_window, TIMER_INERTIAL_LIGHT), 0);
}

// For a vertical light the azimuth says nothing about the direction in which to tilt, so the axis
// has to come from the view. Each pass starts again from the vertical and drags up by 1, 2 or 3
// steps.
TEST_F(ViewMouseTest, LightTiltFromVerticalTurnsAboutTheScreenHorizontal) {
  for (int k = 1; k <= 3; ++k) {
    Ready(315.0f, 45.0f);
    view_state.light_vector[0] = view_state.light_vector[1] = 0.0;
    view_state.light_vector[2] = 1.0;
    view_state.light_azimuth = view_state.light_polar = 0.0;
    mouse_mode = MOUSE_LIGHT;
    // Entry 0 is only a filler, so that k indexes the drag that gives k steps. For k = 2, 17 * 36
    // / 300 = 2.04 gives 2 steps.
    const int dy[4] = {0, -9, -17, -25};  // 1.08, 2.04, 3.0 -> k steps
    Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
    Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 600, 300 + dy[k]);
    Send(MSG_LBUTTON_UP, 0, 600, 300 + dy[k]);
    const double* l = view_state.light_vector;
    // The turned vector must keep unit length, otherwise the arc cosine below would not be the
    // angle from the vertical.
    EXPECT_NEAR(l[0] * l[0] + l[1] * l[1] + l[2] * l[2], 1.0, 1e-12);
    EXPECT_NEAR(std::acos(l[2]) * 180 / kPi, 2.5 * k, 1e-9) << k;
    // The screen's horizontal at azimuth 315 is (cos 315, -sin 315).
    const double a = 315.0 * kPi / 180;
    // A zero dot product means that the light moved in the plane square to the axis, with no
    // sideways part.
    EXPECT_NEAR(l[0] * std::cos(a) - l[1] * std::sin(a), 0.0, 1e-12) << k;
  }
}

// Drags twice by the same 50 pixels, 50 * 36 / 300 = 6 steps or 15 degrees each. The first
// release, 75 ms after its move, leaves the light at 15. The second follows after 50 ms and spins
// on from 30.
TEST_F(ViewMouseTest, LightTiltSpinBouncesAt90AndASlowReleaseDoesNotSpin) {
  Ready(315.0f, 45.0f);
  view_state.light_vector[0] = view_state.light_vector[1] = 0.0;
  view_state.light_vector[2] = 1.0;
  view_state.light_azimuth = view_state.light_polar = 0.0;
  mouse_mode = MOUSE_LIGHT;
  SetVirtualClock(1000);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 600, 250);  // 6 steps: 15 degrees from vertical
  SetVirtualClock(1075);
  Send(MSG_LBUTTON_UP, 0, 600, 250);
  EXPECT_EQ(IsTimerArmed(main_window, TIMER_INERTIAL_LIGHT), 0);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 600, 300);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 600, 250);  // 30 degrees
  SetVirtualClock(1125);
  Send(MSG_LBUTTON_UP, 0, 600, 250);
  ASSERT_EQ(IsTimerArmed(main_window, TIMER_INERTIAL_LIGHT), 1);
  std::vector<double> seen;
  for (int k = 1; k <= 5; ++k) {
    RunUntil(1125 + 10 * k);
    // The angle comes back through an arc cosine with tiny errors, so it is rounded to a millionth
    // of a degree before the exact comparison of the vectors.
    seen.push_back(std::round(std::acos(view_state.light_vector[2]) * 180 / kPi * 1e6) / 1e6);
  }
  // 15 degrees a tick from 30: 45, 60, 75, 90, then back.
  EXPECT_EQ(seen, (std::vector<double>{45.0, 60.0, 75.0, 90.0, 75.0}));
}

// ---- wheel settle ---------------------------------------------------------------------

TEST_F(ViewMouseTest, WheelSettlesOnceAfterTheLastNotch) {
  // Each notch restarts the wait. With notches at 0 and 150, settling at 300 means 150 ms after
  // the last one, and 700 means 550 ms with the boundary box on.
  struct {
    int box;
    int64_t settle;
  } cases[] = {{0, 300}, {1, 700}};
  for (auto& c : cases) {
    Ready();
    settings.boundary_box_mode = c.box;
    SetVirtualClock(0);
    // The counters run on through the whole test, so the values before the first notch are kept
    // and only differences are compared. Two notches must cost a single render and a single
    // projection.
    const int64_t renders = full_render_count, projections = grid_projection_serial;
    Wheel(120);
    RunUntil(150);
    Wheel(120);
    int64_t settled = -1;
    // Moves on in steps of 10 ms and stops at the first time the wheel zoom is over, so the settle
    // time is known to within one step.
    for (int64_t t = 150; t <= 1000 && settled < 0; t += 10) {
      RunUntil(t);
      if (!view_drag.wheel_zoom_active) settled = t;
    }
    EXPECT_EQ(settled, c.settle) << "box " << c.box;
    EXPECT_EQ(full_render_count - renders, 1) << "box " << c.box;
    EXPECT_EQ(grid_projection_serial - projections, 1) << "box " << c.box;
    EXPECT_EQ(IsTimerArmed(main_window, TIMER_WHEEL_SETTLE), 0);
    // Checks both flags at once: no reprojection is owed after settling.
    EXPECT_EQ(wheel_reprojection_pending + partial_projection, 0);
  }
}

// ---- picking ---------------------------------------------------------------------------

float PickHeight(int i, int j) { return static_cast<float>(-0.25 * i - 0.125 * j); }

// A stored point is the node's position plus the grid origin minus the work offset. For node (7,
// 3): X 3.5 + 10 - 1.5 = 12, Y 1.5 + 20 + 2 = 23.5, Z -2.125 - 3 = -5.125.
TEST_F(ViewMouseTest, PicksStoreWorkCoordinatesOfTheNode) {
  MakeGrid(21, 11, 0.5, 10.0, 20.0, PickHeight);
  Ready(0.0f, 0.0f, 40.0);  // plan view, 20 px between nodes
  work_offset[0] = 1.5, work_offset[1] = -2.0, work_offset[2] = 3.0;
  mouse_mode = MOUSE_MEASURE;
  struct {
    // The repeated (7, 3) is deliberate input: picking the last node again must add no point.
    int i, j;
  } nodes[] = {{0, 0}, {20, 10}, {7, 3}, {7, 3}, {12, 9}};
  int count = 0;
  for (auto& n : nodes) {
    Click(NodePoint(n.i, n.j));
    ASSERT_EQ(picked_points.last_cell, GridIndex(n.i, n.j));
    count += count == 0 || !(n.i == 7 && n.j == 3 && count == 3);
    // The last entry is the clicked node in the repeated case too, since the point stored before
    // is the same one.
    const float* p = picked_points.points[picked_points.count - 1];
    EXPECT_FLOAT_EQ(p[0], float(n.i * 0.5 + 10.0 - 1.5));
    EXPECT_FLOAT_EQ(p[1], float(n.j * 0.5 + 20.0 + 2.0));
    EXPECT_FLOAT_EQ(p[2], float(PickHeight(n.i, n.j) - 3.0));
  }
  EXPECT_EQ(picked_points.count, 4);  // the same node twice is stored once
  // Delta and distance from (7, 3) to (12, 9).
  EXPECT_NEAR(measure_results.measure_delta[0], 2.5, 1e-6);
  EXPECT_NEAR(measure_results.measure_delta[1], 3.0, 1e-6);
  EXPECT_NEAR(measure_results.measure_delta[2], -0.25 * 5 - 0.125 * 6, 1e-6);
  // The differences are 2.5, 3 and -2, so the distance is the root of 6.25 + 9 + 4. The work
  // offset cancels out in them.
  EXPECT_NEAR(measure_results.measure_distance, std::sqrt(2.5 * 2.5 + 9.0 + 2.0 * 2.0), 1e-6);
  double z = 0;
  // The return value says whether there is a measured point at all. The Z is in work coordinates:
  // -4.125 - 3 = -7.125.
  ASSERT_EQ(LastMeasuredZ(&z), 1);
  EXPECT_NEAR(z, PickHeight(12, 9) - 3.0, 1e-6);
  // A click beside the stock finds nothing and reports no node.
  Click(ScreenPoint{200, 500});
  EXPECT_EQ(status_found_line, PICK_NO_NODE_LINE);
  EXPECT_EQ(picked_points.count, 4);
}

// Sets the count close to the end instead of clicking thousands of times. Entry 9999 is still
// filled. The next pick finds the count at 10000 and sets it back to 0 instead of writing beyond
// that entry, but it still records the cell.
TEST_F(ViewMouseTest, TheCountRestartsPastTheLastEntry) {
  MakeFlatGrid();
  Ready(0.0f, 0.0f, 40.0);
  mouse_mode = MOUSE_MEASURE;
  picked_points.count = 9999;
  Click(NodePoint(3, 3));
  EXPECT_EQ(picked_points.count, 10000);
  EXPECT_FLOAT_EQ(picked_points.points[9999][0], 1.5f);
  Click(NodePoint(4, 3));
  EXPECT_EQ(picked_points.count, 0);
  EXPECT_EQ(picked_points.last_cell, GridIndex(4, 3));
}

// Heights of up to three nodes in a row at pitch 1, and the radius expected at the middle one. The
// sign tells the shape: positive for a hollow, negative for a hill.
struct RadiusCase {
  const char* name;
  int nx;
  float h[3];
  double want;
};
class LocalRadiusTest : public ViewMouseTest, public ::testing::WithParamInterface<RadiusCase> {};

// Hollow has the points (0, 1), (1, 0) and (2, 1), which lie on a circle of radius 1 about (1, 1).
// The heights do not change with j, so the same node is flat when measured along Y. With two nodes
// along X the range 1..nx-2 is empty, and the answer must be flat too.
TEST_P(LocalRadiusTest, ThreeNodesAlongX) {
  const RadiusCase& c = GetParam();
  MakeGrid(c.nx, 3, 1.0, 0.0, 0.0, [&](int i, int) { return c.h[i]; });
  EXPECT_DOUBLE_EQ(LocalRadiusAt(1, 1, 0), c.want);
  EXPECT_DOUBLE_EQ(LocalRadiusAt(0, 1, 0), c.want);  // clamped into 1..nx-2
  EXPECT_DOUBLE_EQ(LocalRadiusAt(1, 1, 1), PICKED_RADIUS_FLAT);  // flat along Y
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocalRadiusTest,
    ::testing::Values(RadiusCase{"Hollow", 3, {1, 0, 1}, 1.0}, RadiusCase{"Hill", 3, {-1, 0, -1}, -1.0},
                      RadiusCase{"Slope", 3, {2, 1, 0}, PICKED_RADIUS_FLAT},
                      // Two nodes along X: nothing outside the grid is read.
                      RadiusCase{"TwoNodes", 2, {1, 0, 0}, PICKED_RADIUS_FLAT}),
    [](const ::testing::TestParamInfo<RadiusCase>& i) { return std::string(i.param.name); });

// The function works on plain points and needs no window. Circles in all three main planes are
// tried, because a formula that dropped one coordinate would pass in one plane and fail in
// another. Points on a straight line have no circle and give the special value PICKED_RADIUS_LINE.
TEST(CircleRadiusTest, ThroughThreePoints) {
  struct {
    float p[3][3];
    double want;
  } cases[] = {
      {{{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}}, 2.0},         // XY
      {{{7.5, 5, 1}, {5, 7.5, 1}, {2.5, 5, 1}}, 2.5},    // XY off centre
      {{{0, 3, 0}, {0, 0, 3}, {0, -3, 0}}, 3.0},         // YZ
      {{{1, 4, 0}, {0, 4, 1}, {-1, 4, 0}}, 1.0},         // XZ
      {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, PICKED_RADIUS_LINE},
  };
  for (auto& c : cases) EXPECT_NEAR(CircleRadiusThroughPoints(c.p[0], c.p[1], c.p[2]), c.want, 1e-9);
}

// The radius is always taken from the latest three picks and stays 0 until there are three. The
// fourth click pushes out node (0, 0), which turns the straight line into a real circle.
TEST_F(ViewMouseTest, ThreePointRadiusOfTheLastPicks) {
  MakeFlatGrid();
  Ready(0.0f, 0.0f, 40.0);
  mouse_mode = MOUSE_MEASURE;
  Click(NodePoint(0, 0));
  Click(NodePoint(4, 0));
  EXPECT_EQ(measure_results.radius_3pt, 0.0);  // two points
  Click(NodePoint(8, 0));
  EXPECT_EQ(measure_results.radius_3pt, PICKED_RADIUS_LINE);
  Click(NodePoint(4, 4));  // (2,0), (4,0), (2,2): circle about (3, 1)
  EXPECT_NEAR(measure_results.radius_3pt, std::sqrt(2.0), 1e-6);
}

// While the left button holds a watched node, each right press switches between the two watch
// rules. It must not start a pan or store a point.
TEST_F(ViewMouseTest, WatchModesPickTheNodeAndTheRightButtonFlipsTheRule) {
  MakeGrid(21, 11, 0.5, 0.0, 0.0, PickHeight);
  Ready(0.0f, 0.0f, 40.0);
  SendWindowMessage(main_window, MSG_COMMAND, 248, 0);
  ASSERT_EQ(mouse_mode, MOUSE_WATCH_FINAL);
  const ScreenPoint p = NodePoint(5, 6);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, p.x, p.y);
  EXPECT_EQ(watched_node, GridIndex(5, 6));
  EXPECT_FLOAT_EQ(watched_node_height, PickHeight(5, 6));
  EXPECT_EQ(picked_points.count, 0);  // nothing stored
  Send(MSG_RBUTTON_DOWN, BUTTON_LEFT | BUTTON_RIGHT, p.x, p.y);
  EXPECT_EQ(watch_final_height_only, 0);
  EXPECT_EQ(mouse_input.watch_pick_mode, 2);
  Send(MSG_RBUTTON_DOWN, BUTTON_LEFT | BUTTON_RIGHT, p.x, p.y);
  EXPECT_EQ(watch_final_height_only, 1);
  Send(MSG_LBUTTON_UP, 0, p.x, p.y);
  // The release ends the watch pick, so a later right press does not flip the rule.
  EXPECT_EQ(mouse_input.watch_pick_mode, 0);
  SendWindowMessage(main_window, MSG_COMMAND, 249, 0);
  Click(ScreenPoint{200, 550});
  // Valid node indices end at grid_cells - 1, so this value cannot be mistaken for a node.
  EXPECT_EQ(watched_node, grid_cells + 1);  // none
}

// ---- strokes -------------------------------------------------------------------------------

int Painted(int i, int j) { return grid_attributes[GridIndex(i, j)] & 0x01; }

// The brush covers a square about every node on the way. From (5, 5) to (9, 5) with one node
// either side that is i 4 to 10 and j 4 to 6, although the pointer jumped there in a single move.
TEST_F(ViewMouseTest, BrushStrokePaintsSquaresAlongThePathAndBreaks) {
  MakeFlatGrid();
  Ready(0.0f, 0.0f, 40.0);
  settings.brush_width = 1.0f;  // one node either side at pitch 0.5
  mouse_mode = MOUSE_BRUSH;
  const ScreenPoint a = NodePoint(5, 5), b = NodePoint(9, 5);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, a.x, a.y);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, b.x, b.y);
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 21; ++i)
      EXPECT_EQ(Painted(i, j), i >= 4 && i <= 10 && j >= 4 && j <= 6) << i << "," << j;
  EXPECT_EQ(picked_points.count, 2);
  // Off the stock the stroke breaks; back on it starts at the node itself.
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, 200, 550);
  // The flag of the last stored point, index 1, is cleared to mark that no line leads on from it.
  EXPECT_EQ(picked_points.flags[1], 0);
  const ScreenPoint c = NodePoint(15, 9);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, c.x, c.y);
  // Node (12, 7) is the midpoint between the two ends, so it would be painted if the strokes had
  // been joined.
  EXPECT_EQ(Painted(12, 7), 0);  // nothing between (9, 5) and (15, 9)
  EXPECT_EQ(Painted(15, 9), 1);
  Send(MSG_LBUTTON_UP, 0, c.x, c.y);
  EXPECT_EQ(view_drag.brush_drag, 0);
  ASSERT_EQ(picked_points.count, 3);
  ASSERT_EQ(WritePointPathNc(Path("points.nc")), 1);
  std::ifstream in(Path("points.nc"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  int strokes = 0;
  // Each stroke writes one G01, so counting them counts the strokes. Two are expected: (5, 5) to
  // (9, 5), and the single point at (15, 9).
  for (size_t at = s.find("G01"); at != std::string::npos; at = s.find("G01", at + 1)) ++strokes;
  EXPECT_EQ(strokes, 2) << s;
}

// Leaves a flag and a last cell from earlier work while the count is 0. With no point stored there
// is none to mark as the end of a stroke, so the old flag has to stay as it is.
TEST_F(ViewMouseTest, WithNoPointABreakChangesNothingAndAStrokeStartsAtTheNode) {
  MakeFlatGrid();
  Ready(0.0f, 0.0f, 40.0);
  // Half the width is 0.2, less than the pitch of 0.5, so no neighbour is reached.
  settings.brush_width = 0.4f;  // the node alone
  picked_points.flags[0] = 1;
  picked_points.last_cell = GridIndex(0, 0);
  mouse_mode = MOUSE_BRUSH;
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 200, 550);  // off the stock
  Send(MSG_LBUTTON_UP, 0, 200, 550);
  EXPECT_EQ(picked_points.flags[0], 1);
  const ScreenPoint p = NodePoint(6, 6);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, p.x, p.y);
  EXPECT_EQ(Painted(6, 6), 1);
  // Node (3, 3) lies halfway on the diagonal from the old cell, so paint there would show a line
  // drawn from it.
  EXPECT_EQ(Painted(3, 3), 0);  // not from the stale cell (0, 0)
  EXPECT_EQ(Painted(0, 0), 0);
}

// The tool works by the direction of the move on the screen. From (5, 3) up to (5, 6) it erases,
// sideways to (8, 6) it erases the nodes on the way as well, and down to (8, 2) it leaves the
// paint alone.
TEST_F(ViewMouseTest, HeraErasesOnlyUpOrSidewaysAndNotAtItsFirstPress) {
  MakeFlatGrid();
  Ready(0.0f, 0.0f, 40.0);  // plan view: j grows upwards on the screen
  // Every node starts painted, so an erased one can be told apart.
  for (int k = 0; k < grid_cells; ++k) grid_attributes[k] |= 0x01;
  settings.hera_width = 0.4f;
  mouse_mode = MOUSE_HERA;
  const ScreenPoint a = NodePoint(5, 3), up = NodePoint(5, 6), side = NodePoint(8, 6), down = NodePoint(8, 2);
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, a.x, a.y);
  // The first press has no earlier point and so no direction, hence nothing is erased.
  EXPECT_EQ(Painted(5, 3), 1);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, up.x, up.y);
  EXPECT_EQ(Painted(5, 6), 0);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, side.x, side.y);
  EXPECT_EQ(Painted(7, 6), 0);
  EXPECT_EQ(Painted(8, 6), 0);
  Send(MSG_MOUSE_MOVE, BUTTON_LEFT, down.x, down.y);
  EXPECT_EQ(Painted(8, 2), 1);
  EXPECT_EQ(Painted(8, 4), 1);
  Send(MSG_LBUTTON_UP, 0, down.x, down.y);
}

// Looking along the rows, the nodes (i, 0) to (i, 10) of a flat stock share one screen point. The
// click aims at row 5, yet row 0 must be picked, as it is drawn over the others.
TEST_F(ViewMouseTest, AtTilt90ThePickTakesTheNodeDrawnOnTop) {
  MakeFlatGrid();
  Ready(0.0f, 90.0f, 20.0);  // every row on one screen line; row 0 is nearest
  mouse_mode = MOUSE_MEASURE;
  for (int i : {2, 10, 17}) {
    const ScreenPoint p = NodePoint(i, 5);
    // Confirms that rows 5 and 0 really fall on the same line. Without that the test would prove
    // nothing.
    ASSERT_EQ(p.y, NodePoint(i, 0).y);
    // A point above the draw area would be refused as a press on the status line and not reach the
    // pick.
    ASSERT_GT(p.y, view_state.draw_area_rect.top);
    Click(p);
    EXPECT_EQ(picked_points.last_cell, GridIndex(i, 0)) << i;
  }
}

// ---- every action in one table ------------------------------------------------------

struct ActionCase {
  // Each row gives the state before, one message, and the state and log after it. RDown and RClick
  // in the names stand for the two settings of move_on_rbutton_down, 1 and 0. Many rows come in
  // such pairs, because the setting decides whether pan lasts only while the right button is held
  // or stays until it is switched.
  const char* name;
  // state before
  int32_t mode, move_switch, box, ctrl_key_down, right_down, view_drag, light_drag, watch;
  // the message
  uint32_t kind;
  uint64_t wparam;
  int x, y;
  // afterwards
  int32_t want_mode, want_view_drag, want_light_drag;
  // The logged actions in order, joined by commas. An empty string means that the message must
  // cause no logged action at all.
  const char* want_log;
};

class MouseActionTest : public ViewMouseTest, public ::testing::WithParamInterface<ActionCase> {};

constexpr uint64_t L = BUTTON_LEFT, R = BUTTON_RIGHT, C = BUTTON_CONTROL;

// The state is written straight into the globals instead of being built up by earlier messages, so
// a failing row points at the handling of one message.
TEST_P(MouseActionTest, Table) {
  const ActionCase& c = GetParam();
  Ready(315.0f, 45.0f, 20.0);
  mouse_mode = c.mode;
  settings.move_on_rbutton_down = c.move_switch;
  settings.boundary_box_mode = c.box;
  mouse_input.ctrl_key_down = c.ctrl_key_down;
  mouse_input.right_button_down = c.right_down;
  view_drag.view_drag_active = c.view_drag;
  view_drag.light_drag_active = c.light_drag;
  mouse_input.watch_pick_mode = c.watch;
  // Start point of the moves. Going to x 660 is 20 pixels and gives two steps, while 641 is a
  // single pixel and must cause no projection.
  view_state.cursor_point = ScreenPoint{640, 300};
  // The log is switched on only after the set-up, so the painting done by Ready does not appear in
  // it.
  mouse_action_log_on = 1;
  mouse_action_log.clear();
  Send(c.kind, c.wparam, c.x, c.y);
  std::string log;
  for (const std::string& a : mouse_action_log) log += (log.empty() ? "" : ",") + a;
  EXPECT_EQ(mouse_mode, c.want_mode);
  EXPECT_EQ(view_drag.view_drag_active, c.want_view_drag);
  EXPECT_EQ(view_drag.light_drag_active, c.want_light_drag);
  EXPECT_EQ(log, c.want_log);
}

// mode, switch, box, ctrl, right, view drag, light drag, watch | message | mode, drags, log
INSTANTIATE_TEST_SUITE_P(
    Actions, MouseActionTest,
    ::testing::Values(
        ActionCase{"DownRotate", 11, 0, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 300, 11, 1, 0, "end-timer"},
        ActionCase{"DownRotateBox", 11, 0, 1, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 300, 11, 1, 0,
                   "end-timer,outline"},
        ActionCase{"DownCtrlZooms", 11, 0, 0, 1, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L | C, 640, 300, 12, 1, 0, "end-timer"},
        ActionCase{"DownCtrlFlagOnlyRotates", 11, 0, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L | C, 640, 300, 11, 1, 0,
                   "end-timer"},
        ActionCase{"DownRightPansRDown", 11, 1, 0, 0, 1, 0, 0, 0, MSG_LBUTTON_DOWN, L | R, 640, 300, 13, 1, 0,
                   "end-timer"},
        ActionCase{"DownRightKeepsRClick", 11, 0, 0, 0, 1, 0, 0, 0, MSG_LBUTTON_DOWN, L | R, 640, 300, 11, 1, 0,
                   "end-timer"},
        ActionCase{"DownPanBackToRotateRDown", 13, 1, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 300, 11, 1, 0,
                   "end-timer"},
        ActionCase{"DownPanStaysRClick", 13, 0, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 300, 13, 1, 0, "end-timer"},
        ActionCase{"DownLight", 14, 0, 0, 1, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L | C, 640, 300, 14, 0, 1,
                   "end-timer,light:wide"},
        ActionCase{"DownMeasure", 1, 0, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 300, 1, 0, 0, "end-timer,pick"},
        ActionCase{"DownWatchFinal", 8, 0, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 300, 8, 0, 0, "end-timer,pick"},
        ActionCase{"DownBrush", 6, 0, 1, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 300, 6, 0, 0, "end-timer,stroke"},
        ActionCase{"DownHera", 7, 0, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 300, 7, 0, 0, "end-timer,stroke"},
        ActionCase{"DownInPanel", 11, 0, 1, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 60, 300, 11, 0, 0, ""},
        ActionCase{"DownOnStatusLine", 11, 0, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_DOWN, L, 640, 10, 11, 0, 0, ""},
        ActionCase{"MoveWithoutButtonEndsDrag", 12, 0, 0, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, 0, 660, 300, 11, 1, 0, ""},
        ActionCase{"MoveRotates", 11, 0, 0, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, L, 660, 300, 11, 1, 0, "project"},
        ActionCase{"MoveUnder3PxNoProjection", 11, 0, 0, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, L, 641, 300, 11, 1, 0, ""},
        ActionCase{"MoveRotatesBox", 11, 0, 1, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, L, 660, 300, 11, 1, 0, "frame:outline"},
        ActionCase{"MoveCtrlZooms", 11, 0, 0, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, L | C, 660, 300, 12, 1, 0, "project"},
        ActionCase{"MoveCtrlKeepsPanRClick", 13, 0, 0, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, L | C, 660, 300, 13, 1, 0,
                   "project"},
        ActionCase{"MoveCtrlZoomsPanRDown", 13, 1, 0, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, L | C, 660, 300, 12, 1, 0,
                   "project"},
        ActionCase{"MoveNoCtrlRotates", 12, 0, 0, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, L, 660, 300, 11, 1, 0, "project"},
        ActionCase{"MoveNoCtrlKeepsPanRClick", 13, 0, 0, 0, 0, 1, 0, 0, MSG_MOUSE_MOVE, L, 660, 300, 13, 1, 0,
                   "project"},
        ActionCase{"MoveRightPansRDown", 11, 1, 0, 0, 1, 1, 0, 0, MSG_MOUSE_MOVE, L | R, 660, 300, 13, 1, 0,
                   "project"},
        ActionCase{"MoveLight", 14, 0, 0, 0, 0, 0, 1, 0, MSG_MOUSE_MOVE, L, 660, 300, 14, 0, 1, "frame:light"},
        ActionCase{"RightDownDragRDown", 11, 1, 0, 0, 0, 1, 0, 0, MSG_RBUTTON_DOWN, L | R, 660, 300, 13, 1, 0, ""},
        ActionCase{"RightDownDragRClickToPan", 11, 0, 0, 0, 0, 1, 0, 0, MSG_RBUTTON_DOWN, L | R, 660, 300, 13, 1, 0,
                   ""},
        ActionCase{"RightDownDragRClickBack", 13, 0, 0, 0, 0, 1, 0, 0, MSG_RBUTTON_DOWN, L | R, 660, 300, 11, 1, 0,
                   ""},
        ActionCase{"RightDownLightDrag", 14, 1, 0, 0, 0, 0, 1, 0, MSG_RBUTTON_DOWN, L | R, 660, 300, 14, 0, 1, ""},
        ActionCase{"RightDownWatchFlips", 8, 0, 0, 0, 0, 0, 0, 1, MSG_RBUTTON_DOWN, L | R, 660, 300, 9, 0, 0,
                   "watch-flip"},
        ActionCase{"RightUpDragCtrl", 13, 0, 0, 1, 1, 1, 0, 0, MSG_RBUTTON_UP, L, 660, 300, 12, 1, 0, ""},
        ActionCase{"RightUpDragRDown", 13, 1, 0, 0, 1, 1, 0, 0, MSG_RBUTTON_UP, L, 660, 300, 11, 1, 0, ""},
        ActionCase{"RightUpDragRClick", 13, 0, 0, 0, 1, 1, 0, 0, MSG_RBUTTON_UP, L, 660, 300, 13, 1, 0, ""},
        ActionCase{"RightUpNoDragRDown", 13, 1, 0, 0, 1, 0, 0, 0, MSG_RBUTTON_UP, 0, 660, 300, 11, 0, 0, ""},
        ActionCase{"RightUpNoDragRClick", 13, 0, 0, 0, 1, 0, 0, 0, MSG_RBUTTON_UP, 0, 660, 300, 13, 0, 0, ""},
        ActionCase{"UpView", 12, 0, 0, 0, 0, 1, 0, 0, MSG_LBUTTON_UP, 0, 660, 300, 11, 0, 0, "release"},
        ActionCase{"UpViewBox", 13, 0, 1, 0, 0, 1, 0, 0, MSG_LBUTTON_UP, 0, 660, 300, 11, 0, 0, "release"},
        ActionCase{"UpLight", 14, 0, 0, 0, 0, 0, 1, 0, MSG_LBUTTON_UP, 0, 660, 300, 14, 0, 0, "release"},
        ActionCase{"UpStroke", 6, 0, 0, 0, 0, 0, 0, 0, MSG_LBUTTON_UP, 0, 660, 300, 6, 0, 0, "release"},
        ActionCase{"WheelBox", 11, 0, 1, 0, 0, 0, 0, 0, MSG_MOUSE_WHEEL, PackWheel(120, 0), 0, 0, 11, 0, 0,
                   "wheel:frame"},
        ActionCase{"Wheel", 11, 0, 0, 0, 0, 0, 0, 0, MSG_MOUSE_WHEEL, PackWheel(-120, 0), 0, 0, 11, 0, 0, "wheel"}),
    [](const ::testing::TestParamInfo<ActionCase>& i) { return std::string(i.param.name); });

// A press in the panel belongs to the panel until its release, and a drag begun in the view
// belongs to the view wherever it ends.
TEST_F(ViewMouseTest, ThePanelTakesItsPressesAndTimerOne) {
  Ready();
  const MousePanelHooks saved = mouse_panel_hooks;
  // The hook functions capture nothing, so they can reach only static counters. Statics keep their
  // values when the test is repeated in one process, hence the separate reset.
  static int panel_calls = 0, timer_calls = 0;
  panel_calls = timer_calls = 0;
  mouse_panel_hooks.panel_mouse = [](WindowId, uint32_t kind, uint64_t, int64_t) {
    ++panel_calls;
    return kind == MSG_LBUTTON_UP ? 1 : 0;
  };
  mouse_panel_hooks.panel_timer = [](WindowId, uint32_t timer) { timer_calls += timer == TIMER_JOG; };
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 50, 300);
  EXPECT_EQ(panel_calls, 1);
  // The hook returned 0 for the press, yet no view drag may start from within the panel.
  EXPECT_EQ(view_drag.view_drag_active, 0);
  Send(MSG_LBUTTON_UP, 0, 50, 300);
  EXPECT_EQ(panel_calls, 2);
  // A view drag released over the panel ends the drag, not a jog.
  Send(MSG_LBUTTON_DOWN, BUTTON_LEFT, 640, 300);
  EXPECT_EQ(view_drag.view_drag_active, 1);
  Send(MSG_LBUTTON_UP, 0, 50, 300);
  EXPECT_EQ(view_drag.view_drag_active, 0);
  // Still two calls: the release at x 50 lies over the panel but was not passed to it.
  EXPECT_EQ(panel_calls, 2);
  SendWindowMessage(main_window, MSG_TIMER, TIMER_JOG, 0);
  EXPECT_EQ(timer_calls, 1);
  // The hooks are global, so the saved ones go back for the tests that follow. The checks above
  // are not fatal, so this line is reached even when one fails.
  mouse_panel_hooks = saved;
}

}  // namespace
