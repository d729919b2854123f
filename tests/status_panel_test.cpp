// The status panel headless: number formats and the NC-unit conversion, the
// cells a click reaches (centre and edges) and what each does on a recording
// main window, the stop-mode boxes, GO and ESC by the run's state, labels
// and frames, radius cells, the jog on the virtual clock and its release,
// cells that are not drawn again, and the golden images with glyph boxes.
// A paused run of the sample pocket takes GO and ESC through the real main
// window.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/nc_selection.h"
#include "app/plugins.h"
#include "app/settings.h"
#include "common/types_settings.h"
#include "display/back_buffer.h"
#include "display/overlays.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "main_window_fixture.h"
#include "status_panel_scenes.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

namespace {

using panel_world::Drain;

// Cell texts are held in code page 932. Converting them to UTF-8 here lets the expectations and
// the failure messages be read as plain text.
std::string Shown(int32_t cell) { return Cp932ToUtf8(ShownPanelCell(cell).text); }
int32_t ShownStyle(int32_t cell) { return ShownPanelCell(cell).style; }

class StatusPanelTest : public ::testing::Test {
 protected:
  // Start puts the virtual clock at 0 and empties the message core, so each test counts its timer
  // ticks from 0 and finds no commands left from the test before.
  void SetUp() override { window_ = panel_world::Start(); }
  // Stop resets the panel's own state but does not touch the display hooks, the settings, the
  // control point or the work offset. They are put back here, or a value such as control_point[0]
  // = 12.5 would show up in the next test's axis cells.
  void TearDown() override {
    display_hooks = DisplayHooks();
    settings = Settings();
    control_point[0] = control_point[1] = control_point[2] = 0;
    work_offset[0] = work_offset[1] = work_offset[2] = 0;
    panel_world::Stop();
  }
  // The cursor point is set before the press because a held jog is checked against the cursor on
  // later ticks. With the cursor left elsewhere, the first tick would find another box and stop
  // the jog.
  void Press(int32_t x, int32_t y) {
    view_state.cursor_point = {x, y};
    HandleStatusPanelPress(window_, x, y);
  }
  WindowId window_ = NO_WINDOW;
};

// ---- numbers ---------------------------------------------------------------------

TEST_F(StatusPanelTest, NumbersFollowTheControllerUnit) {
  // The scale decides the decimals: 100 gives two, 1000 three, 10000 four, and a scale of 1 gives
  // four as well. Five columns stand before the point, sign included, so 12.5 at scale 1000 is
  // three blanks and 12.500. The last decimal is rounded: 1234.567 at scale 100 shows 1234.57.
  struct Case {
    int32_t scale;
    double value;
    const char* text;
  } cases[] = {
      {1000, 12.5, "\t\t   12.500"}, {100, 12.5, "\t\t   12.50"},    {10000, 12.5, "\t\t   12.5000"},
      {1000, -0.0005, "\t\t   -0.001"}, {100, 1234.567, "\t\t 1234.57"}, {1, 3.0, "\t\t    3.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    controller_definition.unit_scale = c.scale;
    EXPECT_EQ(FormatPanelNumber(c.value), c.text);
  }
}

TEST_F(StatusPanelTest, ConvertToNcUnitsRoundsHalfAwayFromZeroAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  // The rows cover three rules. A half goes away from zero: 1.00005 mm at scale 10000 is 10000.5
  // units and gives 10001, and -0.0005 at 1000 gives -1. A NaN gives 0. Values beyond the 64-bit
  // range, infinities included, give the nearest limit, which has to be settled before any cast
  // because casting such a double to an integer is undefined in C++.
  struct Case {
    int32_t scale;
    double mm;
    int64_t units;
  } cases[] = {
      {1000, -1.23456, -1235},
      {1000, 1.2345, 1235},
      {1000, 0.0005, 1},
      {1000, -0.0005, -1},
      {1000, 0.0, 0},
      {100, 2.345, 235},
      {10000, 1.00005, 10001},
      {1000, std::nan(""), 0},
      {1000, 1e300, std::numeric_limits<int64_t>::max()},
      {1000, -1e300, std::numeric_limits<int64_t>::min()},
      {1000, inf, std::numeric_limits<int64_t>::max()},
      {1000, -inf, std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mm << " at " << c.scale);
    controller_definition.unit_scale = c.scale;
    EXPECT_EQ(ConvertToNcUnits(c.mm), c.units);
  }
}

// ---- clicks ----------------------------------------------------------------------

int editor_calls = 0, get_calls = 0, put_calls = 0;

// What one press did, in words.
std::string Action(WindowId w, int32_t x, int32_t y) {
  // The starting state is chosen so that an effect shows as a difference. Both frames are 1, so a
  // flip is seen, and the stop mode is M00, which none of the four boxes stands for, so a click on
  // one of them changes it. The run counts as paused, which GO and ESC need before they act.
  control_point_frame = 1;
  measure_frame = 1;
  stop_mode = STOP_M00;
  run_in_progress = 1;
  run_mode = RUN_CUT;
  wait_file_mode = 0;
  control_point[0] = control_point[1] = control_point[2] = 0;
  // A jog timer armed by the previous call would otherwise still be found below and reported as a
  // jog of this press.
  KillWindowTimer(w, TIMER_JOG);
  editor_calls = get_calls = put_calls = 0;
  view_state.cursor_point = {x, y};
  const int taken = HandleStatusPanelPress(w, x, y);
  // Commands reach the recording window only when the queue is dispatched. The virtual clock
  // stands still meanwhile, so a jog started by this press has no tick yet and its timer is still
  // armed when it is looked at below.
  const std::vector<int32_t> posted = Drain();
  // The words are added in a fixed order, each with a trailing blank, and the last blank is
  // dropped at the end. A press on M01 changes the mode to 2 and posts one command, which reads
  // "stop2 post32855". The expected strings in the tables depend on this order.
  std::string a;
  if (!taken) a += "outside ";
  if (editor_calls) a += "editor ";
  if (get_calls) a += "get ";
  if (put_calls) a += "put ";
  if (control_point_frame != 1) a += "frame ";
  if (measure_frame != 1) a += "measure ";
  if (stop_mode != STOP_M00) a += "stop" + std::to_string(stop_mode) + " ";
  if (!run_in_progress) a += "abandon ";
  if (IsTimerArmed(w, TIMER_JOG)) a += "jog" + std::to_string(held_jog_box) + " ";
  for (int32_t id : posted) a += "post" + std::to_string(id) + " ";
  if (!a.empty()) a.pop_back();
  run_in_progress = 0;
  return a.empty() ? "none" : a;
}

TEST_F(StatusPanelTest, EveryCellCentreAndEdgesActInTheOrderOfTheList) {
  status_panel_input_hooks.open_controller_in_editor = [](WindowId) { ++editor_calls; };
  status_panel_input_hooks.sync_get = [] {
    ++get_calls;
    return int32_t{0};
  };
  status_panel_input_hooks.sync_put = [] {
    ++put_calls;
    return int32_t{1};
  };
  // Without a nonzero answer here the GET and PUT cells are not hit, and their two rows would read
  // "none".
  status_panel_hooks.sync_boxes_shown = [] { return int32_t{1}; };
  // Jog boxes are numbered by axis k from 0: minus is 2k + 1 and plus is 2k + 2, so plus Y is 4
  // and minus Z is 5. A stop box posts 32853 plus the new mode, so SINGLE with mode 3 posts 32856.
  // ESC abandons the run directly and posts nothing, while GO only posts the resume command.
  struct Case {
    int32_t cell;
    const char* action;
  } cases[] = {
      {PANEL_CONTROLLER_NAME, "editor"},
      {PANEL_CONTROL_POINT_TITLE, "post154"},
      {PANEL_JOG_PLUS + 0, "jog2"},
      {PANEL_JOG_PLUS + 1, "jog4"},
      {PANEL_JOG_PLUS + 2, "jog6"},
      {PANEL_JOG_MINUS + 0, "jog1"},
      {PANEL_JOG_MINUS + 1, "jog3"},
      {PANEL_JOG_MINUS + 2, "jog5"},
      {PANEL_AXIS_LABEL + 0, "frame"},
      {PANEL_AXIS_LABEL + 2, "frame"},
      {PANEL_AXIS_VALUE + 1, "frame"},
      {PANEL_D_BUTTON, "post32841"},
      {PANEL_H_BUTTON, "post32842"},
      {PANEL_WORK_COORD_BUTTON, "post32884"},
      {PANEL_GET, "get"},
      {PANEL_PUT, "put"},
      {PANEL_M01, "stop2 post32855"},
      {PANEL_SINGLE, "stop3 post32856"},
      {PANEL_DEFINE, "stop4 post32857"},
      {PANEL_NONE, "stop0 post32853"},
      {PANEL_GO, "post32774"},  // the resume of run mode 1
      {PANEL_ESC, "abandon"},
      {PANEL_MEASURE_TITLE, "none"},
      {PANEL_COUNT_LABEL, "none"},
      {PANEL_COUNT_VALUE, "none"},
      {PANEL_POINT_LABEL + 0, "measure"},
      {PANEL_POINT_VALUE + 2, "measure"},
      {PANEL_DELTA_VALUE + 0, "none"},
      {PANEL_RADIUS_LABEL + 2, "none"},
      {PANEL_WORK_TITLE, "none"},
      {PANEL_PITCH_BUTTON, "post138"},
      {PANEL_EXTENT_LABEL + 5, "none"},
      {PANEL_EXTENT_VALUE + 0, "none"},
  };
  for (const Case& c : cases) {
    const RasterRect r = panel_layout[c.cell].rect;
    // The centre and the four corners are pressed. The right and bottom edges of a rectangle are
    // exclusive, so the last pixels inside are right - 1 and bottom - 1; pressing at right itself
    // could reach the neighbouring cell.
    const RasterPoint points[] = {{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                                  {r.left, r.top},
                                  {r.right - 1, r.bottom - 1},
                                  {r.left, r.bottom - 1},
                                  {r.right - 1, r.top}};
    for (const RasterPoint& p : points) {
      SCOPED_TRACE(testing::Message() << "cell " << c.cell << " at " << p.x << ", " << p.y);
      EXPECT_EQ(Action(window_, p.x, p.y), c.action);
    }
  }
  // The status line from its left edge to the client's right.
  for (const RasterPoint p : {RasterPoint{140, 0}, RasterPoint{140, 14}, RasterPoint{419, 7}, RasterPoint{300, 14}}) {
    SCOPED_TRACE(testing::Message() << "status line at " << p.x << ", " << p.y);
    EXPECT_EQ(Action(window_, p.x, p.y), "post32813");
  }
  // The panel's own face, and the drawing area, which is not the panel's.
  EXPECT_EQ(Action(window_, 2, 60), "none");
  EXPECT_EQ(Action(window_, 137, 300), "none");
  // From x = 140 on, only rows 0 to 14 are the panel's, so (140, 15) is the first pixel below the
  // status line and the press is not taken. A point such as (137, 300) is taken although no cell
  // answers there, hence "none" and not "outside".
  EXPECT_EQ(Action(window_, 140, 15), "outside");
  EXPECT_EQ(Action(window_, 300, 200), "outside");
}

TEST_F(StatusPanelTest, GetAndPutAreNeitherHitNorDrawnWithoutTheSyncPlugin) {
  const RasterRect get = panel_layout[PANEL_GET].rect, put = panel_layout[PANEL_PUT].rect;
  // The result is "none" and not "outside": the press still lands on the panel and is taken, but
  // no cell answers at that place.
  EXPECT_EQ(Action(window_, (get.left + get.right) / 2, (get.top + get.bottom) / 2), "none");
  EXPECT_EQ(Action(window_, (put.left + put.right) / 2, (put.top + put.bottom) / 2), "none");
  DrawControlPanel(window_);
  EXPECT_EQ(ShownPanelCell(PANEL_GET).valid, 0);
  EXPECT_EQ(ShownPanelCell(PANEL_PUT).valid, 0);
  // Provided but switched off by the plug-in's name answer: still hidden.
  status_panel_input_hooks.sync_get = [] { return int32_t{0}; };
  // Having the sync_get hook is not enough: the shown answer must be nonzero too, and here it is
  // 0.
  status_panel_hooks.sync_boxes_shown = [] { return int32_t{0}; };
  EXPECT_EQ(Action(window_, get.left + 1, get.top + 1), "none");
}

TEST_F(StatusPanelTest, StopModeBoxesToggleAndPostTheirMenuCommand) {
  // Clicking the active box falls back to M00 (1), and clicking another box selects its own mode.
  // So SINGLE from 3 gives 1, DEFINE from 2 gives 4, and None, whose mode is 0, gives 1 when it
  // was already active.
  struct Case {
    int32_t cell;
    int32_t before, after;
  } cases[] = {
      {PANEL_SINGLE, 3, 1}, {PANEL_SINGLE, 1, 3}, {PANEL_SINGLE, 0, 3}, {PANEL_NONE, 0, 1}, {PANEL_NONE, 1, 0},
      {PANEL_NONE, 3, 0},   {PANEL_M01, 2, 1},    {PANEL_M01, 4, 2},    {PANEL_DEFINE, 4, 1}, {PANEL_DEFINE, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << " from " << c.before);
    stop_mode = c.before;
    const RasterRect r = panel_layout[c.cell].rect;
    Press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(stop_mode, c.after);
    // The command follows the mode after the click: SINGLE clicked while active goes from 3 to 1
    // and posts 32854. The braces make a list of one element; parentheses would make a vector of
    // that many zeros.
    EXPECT_EQ(Drain(), std::vector<int32_t>{32853 + c.after});
    // The boxes answer at once: the active one sunken, the others raised.
    const struct {
      // No box stands for mode 1, so after a fall back to M00 all four must be raised.
      int32_t cell, mode;
    } boxes[] = {{PANEL_M01, 2}, {PANEL_SINGLE, 3}, {PANEL_DEFINE, 4}, {PANEL_NONE, 0}};
    for (const auto& b : boxes)
      EXPECT_EQ(ShownStyle(b.cell), b.mode == c.after ? STATUS_CELL_SUNKEN : STATUS_CELL_RAISED) << b.cell;
  }
  // Clicking None twice toggles between non-stop and M00.
  stop_mode = STOP_NONE;
  const RasterRect none = panel_layout[PANEL_NONE].rect;
  Press(none.left + 3, none.top + 3);
  Press(none.left + 3, none.top + 3);
  EXPECT_EQ(stop_mode, STOP_NONE);
  EXPECT_EQ(Drain(), (std::vector<int32_t>{32854, 32853}));
}

TEST_F(StatusPanelTest, ButtonsAreDrawnSunkenBeforeTheirCommandIsPosted) {
  DrawControlPanel(window_);
  // The panel was drawn with the pitch of 0.5 from the reset state. Changing it only now shows
  // that the press itself builds the caption again from the current pitch, which gives 0.125
  // below.
  grid_pitch = 0.125;
  for (int32_t cell : {PANEL_CONTROL_POINT_TITLE, PANEL_D_BUTTON, PANEL_H_BUTTON, PANEL_WORK_COORD_BUTTON,
                       PANEL_PITCH_BUTTON}) {
    EXPECT_EQ(ShownStyle(cell), STATUS_CELL_RAISED) << cell;
    const RasterRect r = panel_layout[cell].rect;
    Press(r.left + 2, r.top + 2);
    // The queue is not dispatched until the end of the test, so the sunken look seen here comes
    // from the press alone and does not wait for the command to be handled.
    EXPECT_EQ(ShownStyle(cell), STATUS_CELL_SUNKEN) << cell;
  }
  EXPECT_EQ(Shown(PANEL_PITCH_BUTTON), "\tPitch:0.125\t");
  EXPECT_EQ(Drain(), (std::vector<int32_t>{154, 32841, 32842, 32884, 138}));
}

TEST_F(StatusPanelTest, APressEndsTheInertialRotationAndResetsTheJog) {
  SetWindowTimer(window_, TIMER_INERTIAL_ROTATION, 10);
  // A jog under way is imitated by setting its two variables directly. The press at (2, 2) is on
  // no jog box, so both must go back to their idle values, 1.0 and -1; a step left at 40 would
  // make the next jog start fast.
  jog_step = 40;
  held_jog_box = 3;
  Press(2, 2);
  EXPECT_FALSE(IsTimerArmed(window_, TIMER_INERTIAL_ROTATION));
  EXPECT_EQ(jog_step, 1.0);
  EXPECT_EQ(held_jog_box, -1);
  // A press in the drawing area is not the panel's.
  SetWindowTimer(window_, TIMER_INERTIAL_ROTATION, 10);
  // The press lies outside the panel's strips, so the panel must leave the rotation timer of the
  // drawing area running.
  Press(200, 200);
  EXPECT_TRUE(IsTimerArmed(window_, TIMER_INERTIAL_ROTATION));
}

TEST_F(StatusPanelTest, ThePressReachesThePanelThroughTheMouseHookOnlyOnItsStrips) {
  // Left presses (a quick second one too) at x < 140 or y < 15 only.
  stop_mode = STOP_NONE;
  const RasterRect s = panel_layout[PANEL_SINGLE].rect;
  HandleMainWindowMouse(window_, MSG_LBUTTON_DOWN, 0, PackPoint(s.left + 1, s.top + 1));
  EXPECT_EQ(stop_mode, STOP_SINGLE_BLOCK);
  // The second press of a quick pair arrives as a double click. It must count as a press of its
  // own, or two fast clicks would toggle the box once: here the mode goes 0, 3, 1.
  HandleMainWindowMouse(window_, MSG_LBUTTON_DBLCLK, 0, PackPoint(s.left + 1, s.top + 1));
  EXPECT_EQ(stop_mode, STOP_M00);
  HandleMainWindowMouse(window_, MSG_RBUTTON_DOWN, 0, PackPoint(s.left + 1, s.top + 1));
  EXPECT_EQ(stop_mode, STOP_M00);
  // Both coordinates are just past their limits or beyond, x not below 140 and y not below 15, so
  // nothing may be added to the two commands of the box.
  HandleMainWindowMouse(window_, MSG_LBUTTON_DOWN, 0, PackPoint(600, 15));
  EXPECT_EQ(Drain(), (std::vector<int32_t>{32856, 32854}));
  HandleMainWindowMouse(window_, MSG_LBUTTON_DOWN, 0, PackPoint(300, 3));
  EXPECT_EQ(Drain(), std::vector<int32_t>{32813});
  // The press that closes the mode menu is swallowed.
  ignore_next_click = 1;
  HandleMainWindowMouse(window_, MSG_LBUTTON_DOWN, 0, PackPoint(300, 3));
  // The flag is good for one press: the swallowed press clears it, so the next click works again.
  // The same point posted 32813 just above, so the empty queue below is due to the flag.
  EXPECT_EQ(ignore_next_click, 0);
  EXPECT_TRUE(Drain().empty());
}

// ---- GO and ESC ------------------------------------------------------------------

TEST_F(StatusPanelTest, GoAndEscFollowTheRunTheBlinkAndTheWait) {
  // The order of the rows matters. A wait leaves the boxes alone, so the two waiting rows expect
  // the texts drawn by the lit row before them. Idle boxes hold a tab and a blank and are sunken,
  // while dark boxes of a paused run hold just the tab and are raised, so that they still look
  // clickable.
  struct Case {
    const char* name;
    int32_t run, blink, wait;
    const char *go, *esc;
    int32_t style;
  } cases[] = {
      {"idle", 0, 0, 0, "\t ", "\t ", STATUS_CELL_SUNKEN},
      {"idle with a stale blink", 0, 1, 0, "\t ", "\t ", STATUS_CELL_SUNKEN},
      {"paused, dark", 1, 0, 0, "\t", "\t", STATUS_CELL_RAISED},
      {"paused, lit", 1, 1, 0, "\tGO", "\tESC", STATUS_CELL_RAISED},
      // A wait leaves the boxes as they were (lit, from the row before).
      {"waiting", 1, 0, 1, "\tGO", "\tESC", STATUS_CELL_RAISED},
      {"waiting, blink on", 1, 1, 1, "\tGO", "\tESC", STATUS_CELL_RAISED},
  };
  // The boxes are drawn lit once before the loop, so the idle rows have to take the GO and ESC
  // texts away and cannot pass on cells that were empty from the start.
  run_in_progress = 1, pause_blink = 1;
  DrawStopModeBoxes(window_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_in_progress = c.run;
    pause_blink = c.blink;
    wait_file_mode = c.wait;
    DrawStopModeBoxes(window_);
    EXPECT_EQ(Shown(PANEL_GO), c.go);
    EXPECT_EQ(Shown(PANEL_ESC), c.esc);
    EXPECT_EQ(ShownStyle(PANEL_GO), c.style);
    EXPECT_EQ(ShownStyle(PANEL_ESC), c.style);
  }
  // The run's box text draws its box sunken.
  ShowPanelBoxText(window_, "\tGO");
  EXPECT_EQ(Shown(PANEL_GO), "\tGO");
  EXPECT_EQ(ShownStyle(PANEL_GO), STATUS_CELL_SUNKEN);
  ShowPanelBoxText(window_, "\tESC");
  EXPECT_EQ(ShownStyle(PANEL_ESC), STATUS_CELL_SUNKEN);
  // A whole panel while waiting keeps boxes there to click.
  DrawControlPanel(window_);
  // The last row left the wait and the blink on. Drawing the whole panel cannot keep the old
  // texts, so the boxes come out empty and raised even though the blink is on.
  EXPECT_EQ(Shown(PANEL_ESC), "\t");
  EXPECT_EQ(ShownStyle(PANEL_ESC), STATUS_CELL_RAISED);
  run_in_progress = wait_file_mode = pause_blink = 0;
}

TEST_F(StatusPanelTest, GoOutsideAPauseDoesNothing) {
  const RasterRect go = panel_layout[PANEL_GO].rect, esc = panel_layout[PANEL_ESC].rect;
  run_in_progress = 0;
  // The run mode already names a run, so it is the cleared run_in_progress flag alone that makes
  // both boxes do nothing.
  run_mode = RUN_CUT;
  Press(go.left + 5, go.top + 5);
  Press(esc.left + 5, esc.top + 5);
  EXPECT_TRUE(Drain().empty());
  // Running (the handler on the stack): neither resumes nor abandons.
  run_in_progress = 1;
  run_handler_active = 1;
  Press(go.left + 5, go.top + 5);
  Press(esc.left + 5, esc.top + 5);
  EXPECT_TRUE(Drain().empty());
  // The empty queue shows only that GO posted nothing. ESC acts without a command, so the flag has
  // to be checked as well.
  EXPECT_EQ(run_in_progress, 1);
  run_handler_active = 0;
  run_in_progress = 0;
}

// ---- labels, values and the measured data -------------------------------------------

TEST_F(StatusPanelTest, LabelsAndValuesFollowTheirFrames) {
  control_point[0] = 12.5, control_point[1] = -3.25, control_point[2] = 100;
  work_offset[0] = 10, work_offset[1] = 20, work_offset[2] = -5;
  picked_points.count = 2;
  measure_results.last_picked_point[0] = 1, measure_results.last_picked_point[1] = 2,
  measure_results.last_picked_point[2] = 3;
  // Frame 0 adds the work offset: X is 12.5 + 10 = 22.5, and the point's Z is 3 - 5 = -2. The
  // measured value follows measure_frame alone. An offset index of 0 changes only its label, to
  // the machine one, even while the frame is 1.
  struct Case {
    int32_t cp_frame, m_frame, offset_index;
    const char *axis_label, *x_value, *point_label, *point_z;
  } cases[] = {
      {1, 1, 1, "\tX", "\t\t   12.500", "\tXw", "\t\t    3.000"},
      {0, 1, 1, "\tXm", "\t\t   22.500", "\tXw", "\t\t    3.000"},
      {1, 1, 0, "\tX", "\t\t   12.500", "\tXm", "\t\t    3.000"},  // no G54...: the stored point is machine
      {1, 0, 1, "\tX", "\t\t   12.500", "\tXm", "\t\t   -2.000"},  // machine = stored + work_offset
      {0, 0, 0, "\tXm", "\t\t   22.500", "\tXm", "\t\t   -2.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cp_frame << c.m_frame << c.offset_index);
    control_point_frame = c.cp_frame;
    measure_frame = c.m_frame;
    nc_modal.work_offset_index = c.offset_index;
    DrawControlPanel(window_);
    EXPECT_EQ(Shown(PANEL_AXIS_LABEL), c.axis_label);
    EXPECT_EQ(Shown(PANEL_AXIS_VALUE), c.x_value);
    EXPECT_EQ(Shown(PANEL_POINT_LABEL), c.point_label);
    // Position 0 of the label is the tab, so the axis letter at position 1 is replaced: the X
    // label for work coordinates turns into the Z one with its frame letter kept.
    EXPECT_EQ(Shown(PANEL_POINT_LABEL + 2), std::string(c.point_label).replace(1, 1, "Z"));
    EXPECT_EQ(Shown(PANEL_POINT_VALUE + 2), c.point_z);
  }
  // A click on a control-point row or a measured-point row flips its frame.
  control_point_frame = 1, measure_frame = 1, nc_modal.work_offset_index = 1;
  DrawControlPanel(window_);
  // The press flips the frame of all three rows but the Y row is read here: -3.25 + 20 = 16.75.
  // The press on a measured point below does the same with 2 + 20 = 22.
  Press(100, 60);
  EXPECT_EQ(Shown(PANEL_AXIS_LABEL + 1), "\tYm");
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 1), "\t\t   16.750");
  Press(20, 200);
  EXPECT_EQ(Shown(PANEL_POINT_LABEL + 1), "\tYm");
  EXPECT_EQ(Shown(PANEL_POINT_VALUE + 1), "\t\t   22.000");
  // The axis letters are the controller's.
  controller_definition.axis_tab_labels[0][1] = 'U';
  DrawAxisLabels(window_);
  EXPECT_EQ(Shown(PANEL_AXIS_LABEL), "\tUm");
}

TEST_F(StatusPanelTest, AxisValuesAreDrawnForTheAxesThatMovedUnlessForced) {
  DrawControlPanel(window_);
  control_point[0] = 1.25, control_point[1] = 2.5, control_point[2] = 3.75;
  current_motion.move_start_point[0] = 0, current_motion.current_position[0] = 1.25;  // X moved
  // Y starts and ends the move at the same place, so it counts as not moved although its control
  // point has just changed to 2.5. Its cell therefore keeps 0.000 under mode 2 and catches up only
  // when mode 1 forces all axes.
  current_motion.move_start_point[1] = 2.5, current_motion.current_position[1] = 2.5;
  current_motion.move_start_point[2] = 0, current_motion.current_position[2] = 0;
  DrawAxisValuesStatus(window_, 2);
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE), "\t\t    1.250");
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 1), "\t\t    0.000");
  DrawAxisValuesStatus(window_, 1);
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 1), "\t\t    2.500");
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 2), "\t\t    3.750");
}

TEST_F(StatusPanelTest, RadiusCellsSayPlaneAndLineFromTenThousand) {
  picked_points.count = 3;
  // The limit is on the absolute value and includes 10000 itself. Zero is told apart: the X and Y
  // radii show it as a number, while the three-point radius shows a dash.
  struct Case {
    double r;
    const char *rx, *r3;
  } cases[] = {
      {9999.9, "\t\t 9999.900", "\t\t 9999.900"},
      {10000, "\t*PLANE*", "\t*LINE*"},
      {-10000, "\t*PLANE*", "\t*LINE*"},
      {-9999.9, "\t\t-9999.900", "\t\t-9999.900"},
      {0, "\t\t    0.000", "\t-"},
      {100000, "\t*PLANE*", "\t*LINE*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    measure_results.radius_x = measure_results.radius_y = measure_results.radius_3pt = c.r;
    DrawMeasureStatus(window_);
    EXPECT_EQ(Shown(PANEL_RADIUS_VALUE), c.rx);
    EXPECT_EQ(Shown(PANEL_RADIUS_VALUE + 1), c.rx);
    EXPECT_EQ(Shown(PANEL_RADIUS_VALUE + 2), c.r3);
  }
  // No points: every measured cell is a dash.
  picked_points.count = 0;
  // The radii still hold 100000 from the last row, so the dashes come from the point count and not
  // from the values.
  DrawMeasureStatus(window_);
  const int32_t dashed[] = {PANEL_DELTA_VALUE,  PANEL_DELTA_VALUE + 1,  PANEL_DELTA_VALUE + 2, PANEL_DISTANCE_VALUE,
                            PANEL_RADIUS_VALUE, PANEL_RADIUS_VALUE + 1, PANEL_RADIUS_VALUE + 2};
  for (int32_t cell : dashed)
    EXPECT_EQ(Shown(cell), "\t-") << cell;
}

TEST_F(StatusPanelTest, PickedPointsCountAndModeFive) {
  measure_results.last_picked_point[0] = 7.5;
  DrawPickedPointStatus(window_);
  EXPECT_EQ(Shown(PANEL_COUNT_VALUE), "\t\t    0");
  EXPECT_EQ(Shown(PANEL_POINT_VALUE), "\t-");
  // Measuring against the basic model stores no point but shows it.
  gdi_hooks.mouse_mode = [] { return int32_t{5}; };
  DrawPickedPointStatus(window_);
  EXPECT_EQ(Shown(PANEL_POINT_VALUE), "\t\t    7.500");
  // The hook is taken out by hand because neither TearDown nor the panel's reset touches
  // gdi_hooks. Left in place, mode 5 would also reach later tests.
  gdi_hooks.mouse_mode = nullptr;
  picked_points.count = 12345;
  DrawPickedPointStatus(window_);
  EXPECT_EQ(Shown(PANEL_COUNT_VALUE), "\t\t12345");
}

TEST_F(StatusPanelTest, TwoValueStatusWritesDeltaZAndDistance) {
  // The second argument chooses what is written: 0 the two numbers, 1 dashes, 2 the word none.
  // Numbers have five decimals, so 4e-6 rounds to 0.00000 and -6e-6 further down to -0.00001.
  DrawTwoValueStatus(window_, 0, 1.5f, 4e-6f);
  EXPECT_EQ(Shown(PANEL_DELTA_VALUE + 2), "\t\t   1.50000");
  EXPECT_EQ(Shown(PANEL_DISTANCE_VALUE), "\t\t   0.00000");
  DrawTwoValueStatus(window_, 0, -6e-6f, -0.25f);
  EXPECT_EQ(Shown(PANEL_DELTA_VALUE + 2), "\t\t  -0.00001");
  EXPECT_EQ(Shown(PANEL_DISTANCE_VALUE), "\t\t  -0.25000");
  DrawTwoValueStatus(window_, 1, 0, 0);
  EXPECT_EQ(Shown(PANEL_DELTA_VALUE + 2), "\t-");
  DrawTwoValueStatus(window_, 2, 0, 0);
  EXPECT_EQ(Shown(PANEL_DISTANCE_VALUE), "\tnone");
}

TEST_F(StatusPanelTest, ExtentsAreUndefinedWithoutAWorkpiece) {
  DrawControlPanel(window_);
  for (int32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(Shown(PANEL_EXTENT_LABEL + k), "\tundefined");
    EXPECT_EQ(Shown(PANEL_EXTENT_VALUE + k), "\tundefined");
  }
  work_state = WORK_BLOCK;
  grid_origin[0] = -1, grid_origin[1] = -2, grid_origin[2] = -3;
  stock_top_corner[0] = 4, stock_top_corner[1] = 5, stock_top_corner[2] = 6;
  DrawWorkExtentStatus(window_);
  EXPECT_EQ(Shown(PANEL_EXTENT_LABEL), "\tMax-X");
  // The six cells run maximum X, Y, Z and then minimum X, Y, Z. Index 2 is therefore the top
  // corner's Z of 6, and index 3 is the origin's X of -1.
  EXPECT_EQ(Shown(PANEL_EXTENT_VALUE + 2), "\t\t    6.000");
  EXPECT_EQ(Shown(PANEL_EXTENT_VALUE + 3), "\t\t   -1.000");
  english_texts = 0;
  DrawWorkExtentStatus(window_);
  // This reads the stored text directly and not through Shown, so it is compared in the program's
  // own encoding with no conversion to UTF-8.
  EXPECT_EQ(ShownPanelCell(PANEL_EXTENT_LABEL + 5).text, "\t最小Ｚ値");
}

TEST_F(StatusPanelTest, TheWholePanelSetsTheViewIconOriginFromTheClientBottom) {
  view_icon_origin = ScreenPoint{0, 0};
  DrawControlPanel(window_);
  EXPECT_EQ(panel_client_bottom, panel_world::kClientHeight);
  EXPECT_EQ(view_icon_origin.x, VIEW_AREA_LEFT + 40);
  EXPECT_EQ(view_icon_origin.y, panel_world::kClientHeight - 40);
  SetClientRect(window_, WindowRect{0, 0, 500, 300});
  DrawControlPanel(window_);
  // The icon sits 40 pixels above the client's bottom edge, so the smaller window gives 300 - 40 =
  // 260. The origin must follow each whole draw and not stay at the first window's 410.
  EXPECT_EQ(view_icon_origin.y, 260);
}

// ---- drawing only what changed --------------------------------------------------

TEST_F(StatusPanelTest, UnchangedCellsAreNotDrawnOrShownAgain) {
  DrawControlPanel(window_);
  // Two counters are watched: presents counts what is shown on the window, and a cell's drawn
  // value counts how often that cell was painted. Both must stand still for unchanged cells, since
  // a run refreshes these values often.
  const int64_t presents = headless_record.presents;
  const int64_t drawn_x = ShownPanelCell(PANEL_AXIS_VALUE).drawn, drawn_y = ShownPanelCell(PANEL_AXIS_VALUE + 1).drawn;
  DrawAxisValuesStatus(window_, 1);
  DrawStopModeBoxes(window_);
  DrawStatusLine(window_);
  EXPECT_EQ(headless_record.presents, presents);
  control_point[0] = 0.5;
  DrawAxisValuesStatus(window_, 1);
  EXPECT_EQ(headless_record.presents, presents + 1);
  EXPECT_EQ(ShownPanelCell(PANEL_AXIS_VALUE).drawn, drawn_x + 1);
  EXPECT_EQ(ShownPanelCell(PANEL_AXIS_VALUE + 1).drawn, drawn_y);
  // The whole panel draws everything again.
  DrawControlPanel(window_);
  EXPECT_EQ(ShownPanelCell(PANEL_AXIS_VALUE + 1).drawn, drawn_y + 1);
  // Another window's surface holds nothing of this one.
  WindowId other = CreatePlatformWindow(WINDOW_MAIN, panel_world::RecordingMainWindow, NO_WINDOW);
  SetClientRect(other, WindowRect{0, 0, 300, 300});
  // Rectangle, text and style are the same as those already shown, so the window is the only
  // difference. The answer must be 0, or the new window would be left without the cell.
  EXPECT_EQ(PanelCellUnchanged(other, PANEL_AXIS_VALUE, panel_layout[PANEL_AXIS_VALUE].rect,
                               ShownPanelCell(PANEL_AXIS_VALUE).text, STATUS_CELL_SUNKEN),
            0);
}

TEST_F(StatusPanelTest, NothingIsDrawnInNoDisplayMode) {
  command_line.batch_no_display = 1;
  DrawControlPanel(window_);
  DrawAxisValuesStatus(window_, 1);
  DrawStopModeBoxes(window_);
  DrawStatusLine(window_);
  ShowPanelBoxText(window_, "\tGO");
  EXPECT_EQ(headless_record.presents, 0);
  // No surface may even be created in this mode; pixels still being null shows that the draws
  // stopped before asking for one.
  EXPECT_EQ(window_dc.surface.pixels, nullptr);
  EXPECT_EQ(ShownPanelCell(PANEL_GO).valid, 0);
}

// ---- the jog ---------------------------------------------------------------------

TEST_F(StatusPanelTest, AHeldJogBoxRepeatsFasterUpToAThousandUnits) {
  const RasterRect plus_x = panel_layout[PANEL_JOG_PLUS].rect;
  const int32_t x = plus_x.left + 7, y = plus_x.top + 7;
  // 0.0004 mm is 0.4 of a unit and rounds to 0 units. The first step adds 1, which gives exactly
  // 0.001 and not 0.0014.
  control_point[0] = 0.0004;  // snapped to whole units by the first step
  Press(x, y);
  EXPECT_EQ(ConvertToNcUnits(control_point[0]), 1);
  EXPECT_DOUBLE_EQ(control_point[0], 0.001);
  EXPECT_EQ(held_jog_box, 2);
  EXPECT_EQ(ShownStyle(PANEL_JOG_PLUS), STATUS_CELL_SUNKEN);
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE), "\t\t    0.001");
  SetVirtualClock(499);
  Drain();
  EXPECT_EQ(ConvertToNcUnits(control_point[0]), 1);  // nothing before half a second
  // Then one step per 10 ms tick: 1, 2, 2, 3, 3, ... up to 1000 units.
  int64_t expected = 1;
  // The first tick, k = 1, falls at 500 ms. The step grows by half a unit a tick and is cut to a
  // whole number, so ticks 1 to 5 add 1, 2, 2, 3 and 3. The limit of 1000 is reached at k = 1998,
  // so the loop to 2100 also covers the constant speed after it.
  for (int32_t k = 1; k <= 2100; ++k) {
    SetVirtualClock(490 + 10 * k);
    Drain();
    const int64_t step = static_cast<int64_t>(std::min(1.0 + 0.5 * k, 1000.0));
    expected += step;
    ASSERT_EQ(ConvertToNcUnits(control_point[0]), expected) << "tick " << k;
    // The position must equal the whole unit count divided by 1000. Adding 0.001 over and over
    // would let rounding errors build up across these two thousand steps.
    ASSERT_DOUBLE_EQ(control_point[0], static_cast<double>(expected) / 1000) << "tick " << k;
  }
  EXPECT_EQ(jog_step, 1000.0);
  EXPECT_EQ(control_point[1], 0.0);
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE), FormatPanelNumber(static_cast<double>(expected) / 1000));
}

TEST_F(StatusPanelTest, AMinusBoxJogsDownInTheControllerUnit) {
  controller_definition.unit_scale = 100;
  const RasterRect minus_z = panel_layout[PANEL_JOG_MINUS + 2].rect;
  control_point[2] = 5;
  Press(minus_z.left + 2, minus_z.top + 2);
  EXPECT_DOUBLE_EQ(control_point[2], 4.99);
  EXPECT_EQ(held_jog_box, 5);
  SetVirtualClock(500);
  Drain();
  SetVirtualClock(510);
  Drain();
  // With a scale of 100 a unit is 0.01 mm. The press gives 4.99, the tick at 500 ms 4.98 with step
  // 1.5 cut to 1, and the tick at 510 ms 4.96 with step 2.
  EXPECT_DOUBLE_EQ(control_point[2], 4.96);  // 1, then 1, then 2 units of 0.01
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 2), "\t\t    4.96");
}

TEST_F(StatusPanelTest, LeavingTheBoxStopsTheJogAndRaisesTheBoxes) {
  const RasterRect plus_y = panel_layout[PANEL_JOG_PLUS + 1].rect;
  Press(plus_y.left + 1, plus_y.top + 1);
  const double after_press = control_point[1];
  SetVirtualClock(500);
  Drain();
  EXPECT_GT(control_point[1], after_press);
  const double held = control_point[1];
  // Onto the minus box of the same row: another box, so the jog stops.
  view_state.cursor_point = {plus_y.right, plus_y.top + 1};
  SetVirtualClock(510);
  Drain();
  EXPECT_EQ(held_jog_box, -1);
  EXPECT_EQ(control_point[1], held);
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(ShownStyle(PANEL_JOG_PLUS + k), STATUS_CELL_RAISED);
    EXPECT_EQ(ShownStyle(PANEL_JOG_MINUS + k), STATUS_CELL_RAISED);
  }
  // Back on the box it does not start again; the timer runs until the release.
  view_state.cursor_point = {plus_y.left + 1, plus_y.top + 1};
  SetVirtualClock(520);
  Drain();
  // The held box was forgotten when the cursor left, so the tick finds nothing to jog even though
  // the cursor is back. Only a new press can start a jog again.
  EXPECT_EQ(control_point[1], held);
  EXPECT_TRUE(IsTimerArmed(window_, TIMER_JOG));
}

int tool_draws = 0, icon_draws = 0;

TEST_F(StatusPanelTest, ReleasingAJogKillsTheTimerAndDrawsTheToolAndTheViewIconAgain) {
  // The tool is drawn again only when its display is on and there is a workpiece, so both are set
  // before the release.
  settings.tool_display = 1;
  work_state = WORK_BLOCK;
  tool_draws = icon_draws = 0;
  display_hooks.draw_tool_at_control_point = [](WindowId) { ++tool_draws; };
  display_hooks.draw_view_icon = [](WindowId) { ++icon_draws; };
  // A release without a jog is not the panel's.
  EXPECT_EQ(HandleStatusPanelRelease(window_), 0);
  EXPECT_EQ(tool_draws + icon_draws, 0);
  const RasterRect plus_x = panel_layout[PANEL_JOG_PLUS].rect;
  Press(plus_x.left + 1, plus_x.top + 1);
  // Released far from the panel: the jog still ends.
  view_state.cursor_point = {400, 300};
  // The release goes through the mouse hook at a point in the drawing area. It must be taken there
  // by the running jog and not by position, or a drag off the panel would leave the timer armed.
  HandleMainWindowMouse(window_, MSG_LBUTTON_UP, 0, PackPoint(400, 300));
  EXPECT_FALSE(IsTimerArmed(window_, TIMER_JOG));
  EXPECT_EQ(held_jog_box, -1);
  EXPECT_EQ(ShownStyle(PANEL_JOG_PLUS), STATUS_CELL_RAISED);
  // The drawing area came back from the back buffer: the tool at the new
  // control point and the view icon are drawn on it again.
  EXPECT_EQ(tool_draws, 1);
  EXPECT_EQ(icon_draws, 1);
  // Without a workpiece only the view icon.
  work_state = WORK_NONE;
  Press(plus_x.left + 1, plus_x.top + 1);
  HandleStatusPanelRelease(window_);
  EXPECT_EQ(tool_draws, 1);
  EXPECT_EQ(icon_draws, 2);
}

// ---- the wiring ------------------------------------------------------------------

TEST_F(StatusPanelTest, TheWiringReachesThePanel) {
  // The wiring overwrites hook tables that the fixture does not restore, so they are copied first
  // and written back at the end of the test.
  const RunHooks saved_run = run_hooks;
  const MainWindowHooks saved_main = main_window_hooks;
  WireApplicationHooks();
  ASSERT_NE(run_hooks.draw_axis_values, nullptr);
  ASSERT_NE(run_hooks.draw_stop_mode_boxes, nullptr);
  ASSERT_NE(run_hooks.show_panel_box_text, nullptr);
  ASSERT_NE(nc_selection_hooks.reset_status_lines, nullptr);
  EXPECT_EQ(display_hooks.draw_control_panel, &DrawControlPanel);
  EXPECT_EQ(display_hooks.draw_work_extent_status, &DrawWorkExtentStatus);
  EXPECT_EQ(display_hooks.draw_picked_point_status, &DrawPickedPointStatus);
  // GET and PUT are the sync plug-in's; without it they are not shown.
  EXPECT_EQ(status_panel_hooks.sync_boxes_shown, &SyncPluginBoxesShown);
  EXPECT_EQ(status_panel_input_hooks.sync_get, &CallSyncGet);
  EXPECT_EQ(status_panel_input_hooks.sync_put, &CallSyncPut);
  EXPECT_EQ(PanelCellAt(80, 100), -1);
  control_point[2] = -7.25;
  run_hooks.draw_axis_values(1);
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 2), "\t\t   -7.250");
  // Inside a run the values and the running block wait for its next frame.
  run_handler_active = 1;
  control_point[2] = -7.5;
  // With the handler active neither mode 2 nor the forcing mode 1 may draw. The cell keeps -7.250
  // until show_panel_frame writes the newest value.
  run_hooks.draw_axis_values(2);
  run_hooks.draw_axis_values(1);
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 2), "\t\t   -7.250");
  ASSERT_NE(run_hooks.draw_status_line, nullptr);
  run_hooks.draw_status_line(STATUS_RUNNING, 77, "G01 X1.");
  // The new line is stored and only marked as pending. show_panel_frame draws it and clears the
  // mark, so several lines passed within one frame cost a single draw.
  EXPECT_EQ(status_line_pending, 1);
  EXPECT_NE(Shown(PANEL_STATUS_LABEL), "\t\t77:");
  ASSERT_NE(run_hooks.show_panel_frame, nullptr);
  run_hooks.show_panel_frame();
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 2), "\t\t   -7.500");
  EXPECT_EQ(Shown(PANEL_STATUS_LABEL), "\t\t77:");
  EXPECT_EQ(Shown(PANEL_STATUS_TEXT), "G01 X1.");
  EXPECT_EQ(status_line_pending, 0);
  run_handler_active = 0;
  control_point[2] = -7.75;
  run_hooks.draw_axis_values(1);  // outside a run at once
  EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 2), "\t\t   -7.750");
  stop_mode = STOP_DEFINED;
  run_hooks.draw_stop_mode_boxes();
  EXPECT_EQ(ShownStyle(PANEL_DEFINE), STATUS_CELL_SUNKEN);
  run_hooks.show_panel_box_text("\tESC");
  EXPECT_EQ(ShownStyle(PANEL_ESC), STATUS_CELL_SUNKEN);
  status_line_number = 9, status_found_line = 4;
  nc_selection_hooks.reset_status_lines();
  EXPECT_EQ(status_line_number, 0);
  EXPECT_EQ(status_found_line, 0);
  // Timer 1 through the main window's timer hook.
  const RasterRect plus_x = panel_layout[PANEL_JOG_PLUS].rect;
  Press(plus_x.left + 1, plus_x.top + 1);
  const double x = control_point[0];
  // The hook is called directly, so the clock need not move. Press left the cursor on the plus X
  // box, which is why this tick still counts as held and moves the point.
  main_window_hooks.handle_timer(window_, TIMER_JOG);
  EXPECT_GT(control_point[0], x);
  run_hooks = saved_run;
  main_window_hooks = saved_main;
  nc_selection_hooks = NcSelectionHooks();
}

// ---- golden images (glyph boxes) --------------------------------------------------

TEST_F(StatusPanelTest, GoldenImagesWithGlyphBoxes) {
  for (const panel_world::Scene& scene : panel_world::Scenes())
    for (int english : {1, 0}) {
      SCOPED_TRACE(testing::Message() << scene.name << (english ? " en" : " ja"));
      // The prefix goes into the file name, as in panel/headless_paused_en.png, and keeps these
      // images apart from the ones with real glyphs, which use the same scenes.
      panel_world::CheckSceneGolden(window_, scene, english, "headless");
    }
}

// ---- a paused run of the sample pocket ------------------------------------------------

class PausedRunPanelTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    window_dc = WindowDc();
    // The remembered cells must go together with the old surface. Otherwise a cell with the same
    // text would count as unchanged and be missing on the new one.
    ForgetShownPanelCells();
    StartWindow();
    english_texts = 1;
    DefineSampleBlock();
    // Single block has to be on before the run command: the command is sent and not posted, so the
    // run has already gone to its first stop when the call returns, and the check below can rely
    // on the pause.
    stop_mode = STOP_SINGLE_BLOCK;
    SendWindowMessage(main_window, MSG_COMMAND, CMD_RUN_CUT, 0);
    ASSERT_TRUE(IsRunPaused());
  }
  void TearDown() override {
    wait_file_mode = 0;
    // A run left paused keeps its cutting threads: it is abandoned first.
    if (run_in_progress) AbandonRun(main_window);
    MainWindowFixture::TearDown();
  }
  // A left click through the main window's own procedure.
  void Click(int32_t cell) {
    const RasterRect r = panel_layout[cell].rect;
    // The press and the release both go through the window procedure at the cell's centre, so a
    // click also passes through the mouse hook and its strip test.
    const int64_t at = PackPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendWindowMessage(main_window, MSG_LBUTTON_DOWN, 0, at);
    SendWindowMessage(main_window, MSG_LBUTTON_UP, 0, at);
  }
  std::vector<int32_t> Queued() {
    std::vector<int32_t> ids;
    PlatformMessage m;
    // The first call only looks at the message and the second one takes it out. Commands are
    // collected without being dispatched, so a posted resume is seen but does not run. The loop
    // stops at the first message of another kind and leaves it in the queue.
    while (PeekNextMessage(&m, 0) && m.kind == MSG_COMMAND) {
      ids.push_back(static_cast<int32_t>(LowWord(m.wparam)));
      PeekNextMessage(&m);
    }
    return ids;
  }
};

TEST_F(PausedRunPanelTest, GoResumesThePausedRun) {
  const int32_t line = status_line_number;
  Click(PANEL_GO);
  EXPECT_EQ(ShownStyle(PANEL_GO), STATUS_CELL_SUNKEN);
  EXPECT_EQ(Shown(PANEL_GO), "\tGO");
  EXPECT_FALSE(IsTimerArmed(main_window, TIMER_PAUSE));
  EXPECT_EQ(Queued(), std::vector<int32_t>{int32_t{CMD_RESUME_BASE} + int32_t{RUN_CUT}});
  // Resumed, the run stops at its next block with the panel showing where.
  for (int32_t block = 0; block < 12 && IsRunPaused(); ++block) {
    // The resume posted by the click was removed by Queued, so it is sent here by hand. Each pass
    // runs one block up to the next pause. ResumeRunByUser then prepares the following pass, and
    // the command it leaves in the queue is thrown away again.
    SendWindowMessage(main_window, MSG_COMMAND, int32_t{CMD_RESUME_BASE} + int32_t{RUN_CUT}, 0);
    EXPECT_EQ(Shown(PANEL_AXIS_VALUE), Cp932ToUtf8(FormatPanelNumber(control_point[0])));
    EXPECT_EQ(Shown(PANEL_AXIS_VALUE + 2), Cp932ToUtf8(FormatPanelNumber(control_point[2])));
    ResumeRunByUser(main_window);
    Queued();
  }
  EXPECT_GT(status_line_number, line);
  EXPECT_NE(control_point[2], 200.0);  // it moved
}

TEST_F(PausedRunPanelTest, WhileAWaitFileIsAwaitedGoDoesNothingAndEscAbandons) {
  // The wait is switched on by hand over a run that is already paused, so only this flag separates
  // the GO click here from the one that resumes in the test above.
  wait_file_mode = 1;
  Click(PANEL_GO);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(run_in_progress, 1);
  // The pause timer is still armed, so the ignored GO has left the pause as it was. A GO that is
  // accepted stops this timer.
  EXPECT_TRUE(IsTimerArmed(main_window, TIMER_PAUSE));
  Click(PANEL_ESC);
  // ESC works even during the wait and takes effect within the click: the run and wait flags, the
  // files and the timer are all settled when it returns, and no command is left in the queue.
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(wait_file_mode, 0);
  EXPECT_EQ(run_mode, RUN_IDLE);
  EXPECT_EQ(status_kind, STATUS_PROGRAM);
  EXPECT_EQ(nc_program.nc_file, nullptr);  // the program file is closed
  EXPECT_EQ(interference_report.interference_log, nullptr);
  EXPECT_FALSE(IsTimerArmed(main_window, TIMER_PAUSE));
  EXPECT_EQ(Shown(PANEL_GO), "\t ");  // idle again
  EXPECT_EQ(ShownStyle(PANEL_ESC), STATUS_CELL_SUNKEN);
  EXPECT_TRUE(Queued().empty());
}

}  // namespace
