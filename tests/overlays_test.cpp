// Overlays over the shaded pocket: the arc chord count, the pen of each move
// kind, the view icon and the triads drawn by hand-derived pixels, the tool
// image never left behind by a run (window = back buffer + one frame), and
// golden images of the sample tools, the path-display runs, triads, view
// icons, light arrows and the stock outline.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/hook_wiring.h"
#include "app/overlay_hooks.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/cut_threads.h"
#include "cutting/move_steps.h"
#include "cutting/tool_profile.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/main_paint.h"
#include "display/overlays.h"
#include "display/raster.h"
#include "display/tool_shape.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "golden_png.h"
#include "pocket_fixture.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/tool_file.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;  // pixels


class OverlayTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    UseVirtualClock(0);
    UseBatchMessageAnswers();
    command_line = CommandLineState{};
    command_line.batch_no_display = 0;
    settings.tool_display = 1;
    settings.tool_top_colour_mode = 1;
    settings.show_basic_axis = 1;
    settings.show_construction_points = 0;
    settings.mesh_mode = 0;
    settings.colour_mode = 0;
    settings.sound_on = 0;
    settings.show_progress = 0;
    settings.rapid_feedrate = 999999999.0;
    cut_sound_state = 0;
    surface_state = 0;
    nc_modal = NcModalState{};
    current_motion = CurrentMotion{};
    stop_mode = STOP_NONE;
    interference_mode = 0;
    arbor_check_mode = 0;
    SetCutBandCount(0);
    pending_blit_rect = PendingBlitRect{};
    view_state = ViewState{};
    SetPocketTestColours();
    for (const char* f : {"FANUC_1000.CTL", "SAMPLE.TTL", "SAMPLE_HOLDER.ATL", "VMC_3AXIS.MTL", "pocket.nc"})
      WriteFileBytes(Path(f), ReadFileBytes(SamplePath(f)));
    definition_files.controller_file_path = Path("FANUC_1000.CTL");
    definition_files.machine_file_path = Path("VMC_3AXIS.MTL");
    definition_files.tool_file_path = Path("SAMPLE.TTL");
    ReadControllerDefinition();
    ReadMachineDefinition();
    WireApplicationHooks();
    window_ = CreatePlatformWindow(WINDOW_MAIN, MainWindowProcedure, NO_WINDOW);
    SetClientRect(window_, WindowRect{0, 0, kRight, kBottom});
    SetViewDrawArea(kRight, kBottom);
    SetViewIconOrigin(kBottom);
  }
  void TearDown() override {
    run_hooks = RunHooks();
    FreeToolShapeBuffers();
    build_tool_shape_hook = nullptr;
    FreeWorkGrid();
    FreeSurface(target_);
    FreeBackBuffer();
    DeleteGdiResources();
    ResetMessageCore();
    UseSteadyClock();
    command_line.batch_no_display = 1;
    work_offset[0] = work_offset[1] = work_offset[2] = 0;
    TempDirTest::TearDown();
  }

  // The pocketed block of the render goldens (pocket_fixture.h), placed so
  // that the sample programs' X50 Y30 lies over its middle.
  void MakePocket(double origin_x = 0.0, double origin_y = 0.0) {
    MakePocketBlock();
    grid_origin[0] = origin_x;
    grid_origin[1] = origin_y;
    stock_top_corner[0] = origin_x + 40;
    stock_top_corner[1] = origin_y + 30;
  }

  void SetView(float a, float b) {
    view_state.view_angle_a = a;
    view_state.view_angle_b = b;
    view_state.perspective = 1;
    view_state.optimize_drawing = 1;
    view_state.optimize_dots = 3.0f;
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(kRight, kBottom);
    ZoomToFit();
    ComputeDisplayStep(0);
    ProjectGridToScreen();
  }

  // The view rendered into the back buffer and shown in the window, as a paint leaves it.
  void RenderAndShow() {
    FitBackBufferToDrawArea();
    RenderWorkpiece(&back_buffer);
    CopyBackBufferToWindow(view_state.draw_area_rect);
  }

  Surface& Window() { return window_dc.surface; }
  RasterRect Area() const {
    const ScreenRect& a = view_state.draw_area_rect;
    return RasterRect{a.left, a.top, a.right, a.bottom};
  }

  void ReadSampleTools() {
    definition_files.tool_file_path = Path("SAMPLE.TTL");
    ReadToolTable();
  }

  static constexpr int32_t kRight = VIEW_AREA_LEFT + 400, kBottom = VIEW_AREA_TOP + 300;
  WindowId window_ = NO_WINDOW;
  Surface target_;
};

// ---- move paths ---------------------------------------------------------------------

TEST(ArcChords, AboutOnePerMovePitchAndAtLeastThree) {
  struct Case {
    double length, pitch;
    int64_t chords;
  };
  const Case cases[] = {
      {1.0, 1.0, 3},    {10.0, 1.0, 10}, {10.5, 1.0, 11}, {2.0, 0.5, 4},
      {10.0, 0.0, 3},   {10.0, -1.0, 3}, {0.0, 1.0, 3},   {1e12, 1e-9, MAX_MOVE_STEPS},
  };
  for (const Case& c : cases) EXPECT_EQ(CountArcPathChords(c.length, c.pitch), c.chords) << c.length << " / " << c.pitch;
}

TEST_F(OverlayTest, AQuarterArcOfOneMillimetreIsThreeChords) {
  MakePocket();
  SetView(315, 45);
  move_pitch = 1.0;
  CurrentMotion& m = current_motion;
  const double r = 2.0 / std::numbers::pi;  // a quarter of it is 1 mm long
  m.motion_mode = MOTION_ARC_CCW;
  m.move_start_point[0] = 20 + r;
  m.move_start_point[1] = 15;
  m.move_start_point[2] = 10;
  m.current_position[0] = 20;
  m.current_position[1] = 15 + r;
  m.current_position[2] = 10;
  m.arc_centre_work[0] = 20;
  m.arc_centre_work[1] = 15;
  m.arc_centre_work[2] = 10;
  m.arc_start_dir[0] = 1;
  m.arc_radius = m.arc_end_radius = r;
  m.arc_sweep = std::numbers::pi / 2;
  m.arc_length = 1.0;
  std::vector<RasterPoint> pts;
  EXPECT_EQ(ComputeMovePath(0, &pts), 0);
  EXPECT_EQ(pts.size(), 4u);
  // A longer arc: about one chord per pitch.
  m.arc_length = 7.2;
  EXPECT_EQ(ComputeMovePath(0, &pts), 0);
  EXPECT_EQ(pts.size(), 9u);
}

TEST_F(OverlayTest, PenOfEachMoveKind) {
  MakePocket();
  SetView(315, 45);
  settings.rapid_feedrate = 10000.0;
  struct Case {
    int32_t mode;
    double feed;
    int32_t hide;
    int32_t pen;  // 0 solid, 1 dotted, 2 dash-dot, -1 not drawn
  };
  const Case cases[] = {
      {MOTION_RAPID, 0, 0, 1},      {MOTION_RAPID, 0, 1, -1},     {MOTION_LINE, 9999.9, 0, 0},
      {MOTION_LINE, 9999.9, 1, 0},  {MOTION_LINE, 10000.0, 0, 2}, {MOTION_LINE, 10000.0, 1, -1},
      {MOTION_LINE, 20000.0, 0, 2},
  };
  for (const Case& c : cases) {
    current_motion = CurrentMotion{};
    current_motion.motion_mode = c.mode;
    current_motion.feed_rate = c.feed;
    current_motion.move_start_point[0] = 5;
    current_motion.current_position[0] = 30;
    current_motion.current_position[1] = 20;
    std::vector<RasterPoint> pts;
    EXPECT_EQ(ComputeMovePath(c.hide, &pts), c.pen) << c.mode << " F" << c.feed << " hide " << c.hide;
  }
}

// ---- view icon and triads ------------------------------------------------------------------

int32_t CountColour(const Surface& s, const RasterRect& r, uint32_t colour) {
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) n += GetSurfacePixel(s, x, y) == colour ? 1 : 0;
  return n;
}

TEST_F(OverlayTest, PlanViewIconHasNoZLetter) {
  view_state.view_angle_a = 0;
  view_state.view_angle_b = 0;
  UpdateViewRotation();
  SetViewDrawArea(kRight, kBottom);
  SetViewIconOrigin(kBottom);
  settings.show_basic_axis = 0;
  ASSERT_EQ(AllocateSurface(target_, kRight, kBottom, 0), 1);
  DrawViewIcon(target_);
  const ScreenPoint o = view_icon_origin;
  EXPECT_EQ(o.x, VIEW_AREA_LEFT + 40);
  EXPECT_EQ(o.y, kBottom - 40);
  // The X axis ends at o + (30, 0), the Y axis at o + (0, -30) (last pixels left out).
  for (int32_t k = 0; k < 30; ++k) {
    EXPECT_EQ(GetSurfacePixel(target_, o.x + k, o.y), kRed) << k;
    EXPECT_EQ(GetSurfacePixel(target_, o.x, o.y - k), kRed) << k;
  }
  EXPECT_EQ(GetSurfacePixel(target_, o.x + 30, o.y), 0u);
  EXPECT_EQ(GetSurfacePixel(target_, o.x, o.y - 30), 0u);
  // X letter around o + (36, 0): two diagonals of 7 pixels crossing at its
  // middle (13); Y letter around o + (0, -36): 3 + 4 + 3 pixels. Both axes:
  // 59. No Z letter: nothing else is red.
  const RasterRect all{0, 0, kRight, kBottom};
  EXPECT_EQ(CountColour(target_, RasterRect{o.x + 32, o.y - 4, o.x + 41, o.y + 5}, kRed), 13);
  EXPECT_EQ(CountColour(target_, RasterRect{o.x - 4, o.y - 40, o.x + 5, o.y - 32}, kRed), 10);
  EXPECT_EQ(CountColour(target_, all, kRed), 59 + 13 + 10);
}

TEST_F(OverlayTest, WithoutWorkOffsetTheWorkTriadIsDottedOverTheMachineTriad) {
  MakePocket();
  SetView(315, 45);
  ASSERT_EQ(AllocateSurface(target_, kRight, kBottom, 0), 1);
  const RasterRect all{0, 0, kRight, kBottom};
  // The machine triad alone (solid green) covers `axes` pixels.
  const double a = 30.0 / view_state.zoom;
  const RasterPoint o = [] {
    RasterPoint p;
    ProjectPointInt(0, 0, 0, &p.x, &p.y);
    return p;
  }();
  const std::array<std::array<double, 3>, 3> ends = {{{a, 0, 0}, {0, a, 0}, {0, 0, a}}};
  for (const auto& e : ends) {
    RasterPoint q;
    ProjectPointInt(e[0], e[1], e[2], &q.x, &q.y);
    DrawLine(target_, gdi_objects.green_pen.pen, o, q);
  }
  const int32_t axes = CountColour(target_, all, kGreen);
  ASSERT_GT(axes, 40);
  FillRect(target_, all, 0);
  // The start cross far from both: 9 red pixels.
  control_point[0] = control_point[1] = 30;
  control_point[2] = 30;
  DrawAxisTriad(target_);
  EXPECT_EQ(work_origin_screen_point.x, o.x);
  EXPECT_EQ(work_origin_screen_point.y, o.y);
  const int32_t red = CountColour(target_, all, kRed) - 9, green = CountColour(target_, all, kGreen);
  // One triad: red dots on the green lines, green showing between them.
  EXPECT_EQ(red + green, axes);
  EXPECT_GT(red, axes / 4);
  EXPECT_GT(green, axes / 4);
  // With an offset the machine triad is all green and the work triad solid
  // red at the work origin.
  FillRect(target_, all, 0);
  work_offset[0] = 15;
  work_offset[1] = 10;
  work_offset[2] = 10;
  DrawAxisTriad(target_);
  EXPECT_EQ(CountColour(target_, all, kGreen), axes);
  EXPECT_GT(CountColour(target_, all, kRed) - 9, axes * 3 / 4);
  RasterPoint w;
  ProjectPointInt(15, 10, 10, &w.x, &w.y);
  EXPECT_EQ(work_origin_screen_point.x, w.x);
  EXPECT_EQ(work_origin_screen_point.y, w.y);
  EXPECT_EQ(GetSurfacePixel(target_, w.x, w.y), kRed);
}

// ---- no ghost of the tool ---------------------------------------------------------------------

struct GhostCase {
  int32_t display_step;
  float a, b;
  const char* name;
};

void PrintTo(const GhostCase& c, std::ostream* os) { *os << c.name; }

class NoGhostTest : public OverlayTest, public ::testing::WithParamInterface<GhostCase> {};

TEST_P(NoGhostTest, TheWindowIsTheBackBufferAndOneFrame) {
  // The sample pocket without its last retract, so that the last frame
  // stands in the pocket; over a 100 x 60 block at pitch 0.5.
  std::string program = ReadFileBytes(Path("pocket.nc"));
  const size_t retract = program.find("N180 G00 Z150.");
  ASSERT_NE(retract, std::string::npos);
  program.erase(retract, program.find('\n', retract) - retract + 1);
  WriteFileBytes(Path("pocket_in.nc"), program);
  for (int32_t tool_display : {1, 0}) {
    SCOPED_TRACE(tool_display ? "tool display on" : "tool display off");
    settings.tool_display = tool_display;
    ReadSampleTools();
    FreeWorkGrid();
    SetDataLevel(1);
    grid_pitch = 0.5;
    grid_nx = 201;
    grid_ny = 121;
    grid_origin[0] = grid_origin[1] = 0.0;
    grid_origin[2] = -20.0;
    stock_top_corner[0] = 100;
    stock_top_corner[1] = 60;
    stock_top_corner[2] = 0;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    grid_allocated = 1;
    // Shown as a surface from the start, so that region redraws and a full
    // render draw the same cells.
    work_state = WORK_SURFACE;
    surface_state = 2;
    move_pitch = 0.25;
    SelectTool(current_tool_no, 0, grid_pitch);
    view_state.view_angle_a = GetParam().a;
    view_state.view_angle_b = GetParam().b;
    view_state.perspective = 1;
    view_state.optimize_drawing = 1;
    view_state.optimize_dots = 1.0f;
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(kRight, kBottom);
    ZoomToFit();
    // Dots per drawn cell that give the wanted display step at this zoom.
    view_state.optimize_dots =
        std::max(1.0f, static_cast<float>(GetParam().display_step * view_state.zoom * grid_pitch * 10.0 / 9.0));
    ComputeDisplayStep(1);
    ASSERT_EQ(view_state.display_step, GetParam().display_step);
    ProjectGridToScreen();
    RenderAndShow();
    control_point[0] = control_point[1] = 0;
    control_point[2] = 200;
    nc_program.nc_file_path = Path("pocket_in.nc");
    static int32_t moves = 0;
    moves = 0;
    run_hooks.move_tool_image = [](const double p[3]) {
      ++moves;
      MoveToolImageInWindow(p);
    };
    // A frame at every redrawn step, so that the tool moves at every step
    // (the virtual clock stands still: frames would fall due only at the
    // pauses and the end).
    run_frame_interval_ms = 0;
    SendWindowMessage(window_, MSG_COMMAND, CMD_RUN_CUT, 0);
    run_frame_interval_ms = 16;
    ASSERT_EQ(run_in_progress, 0);
    ASSERT_EQ(run_alarm_code, 0);
    ASSERT_EQ(current_tool_no, 2);
    EXPECT_GE(moves, 200);
    // The back buffer holds only the workpiece: a fresh render gives it.
    Surface fresh;
    ASSERT_EQ(AllocateSurface(fresh, back_buffer.width, back_buffer.height, 0), 1);
    RenderWorkpiece(&fresh);
    const RasterRect a = Area();
    for (int32_t y = a.top; y < a.bottom; ++y)
      for (int32_t x = a.left; x < a.right; ++x)
        ASSERT_EQ(GetSurfacePixel(back_buffer, x, y), GetSurfacePixel(fresh, x, y)) << x << "," << y;
    // The window: the back buffer, the frame at the last point, the view icon.
    Surface want;
    ASSERT_EQ(AllocateSurface(want, Window().width, Window().height, 0), 1);
    CopyRect(want, 0, 0, want.width, want.height, back_buffer, 0, 0);
    if (tool_display) {
      ProjectToolShape(control_point);
      DrawToolShape(want);
    }
    DrawViewIcon(want);
    int32_t frame = 0;
    for (int32_t y = a.top; y < a.bottom; ++y) {
      for (int32_t x = a.left; x < a.right; ++x) {
        ASSERT_EQ(GetSurfacePixel(Window(), x, y), GetSurfacePixel(want, x, y)) << x << "," << y;
        frame += GetSurfacePixel(want, x, y) != GetSurfacePixel(back_buffer, x, y);
      }
    }
    if (tool_display) {
      EXPECT_GT(frame, 500);
    }
    FreeSurface(fresh);
    FreeSurface(want);
  }
}

INSTANTIATE_TEST_SUITE_P(DisplaySteps, NoGhostTest,
                         ::testing::Values(GhostCase{1, 315, 45, "step1"}, GhostCase{3, 315, 45, "step3"},
                                           GhostCase{1, 0, 0, "plan_step1"}),
                         [](const ::testing::TestParamInfo<GhostCase>& i) { return std::string(i.param.name); });

// ---- golden images ---------------------------------------------------------------------------

// Each sample tool with its holder and the machine's attachment standing in
// the pocket: close at 315/45 (the tool's own rings), then far enough out
// for the holder and the attachment at 315/45 and in plan view.
TEST_F(OverlayTest, SampleToolGoldenImages) {
  ReadSampleTools();
  struct Panel {
    float a, b;
    double zoom;  // 0: fitted to the block
    double centre_z;
  };
  const Panel panels[3] = {{315, 45, 0, 10}, {315, 45, 0.55, 190}, {0, 0, 0.55, 0}};
  for (int32_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE("tool " + std::to_string(n));
    Surface sheet;
    ASSERT_EQ(AllocateSurface(sheet, 1200, 300, 0), 1);
    for (int32_t v = 0; v < 3; ++v) {
      MakePocket();
      ASSERT_EQ(SelectTool(n, 1, 0.0), 1);
      SelectTool(n, 0, grid_pitch);
      SetView(panels[v].a, panels[v].b);
      if (panels[v].zoom > 0) view_state.zoom = panels[v].zoom;
      view_state.rotation_centre[2] = panels[v].centre_z;
      ComputeDisplayStep(0);
      ProjectGridToScreen();
      RenderAndShow();
      const double at[3] = {20, 15, 6 + current_tool_profile.current_tool_shift};
      run_hooks.draw_tool_at(at);
      run_hooks.draw_view_icon();
      CopyRect(sheet, 400 * v, 0, 400, 300, Window(), VIEW_AREA_LEFT, VIEW_AREA_TOP);
    }
    golden::ExpectGoldenPng(sheet, RasterRect{0, 0, 1200, 300}, "overlays/tool_" + std::to_string(n) + ".png");
    FreeSurface(sheet);
  }
}

// The path-display runs over the pocket: a program written to the temporary
// directory, run in mode 4 or 5, its paths drawn into the window.
class PathGoldenTest : public OverlayTest {
 protected:
  void RunPaths(const std::string& program, int32_t command, const char* golden, float a = 315, float b = 45,
                double zoom_factor = 1.0, double centre_z = 5.0) {
    WriteFileBytes(Path("paths.nc"), program);
    ReadSampleTools();
    MakePocket(30.0, 15.0);  // X50 Y30 over the middle of the block
    SelectTool(current_tool_no, 0, grid_pitch);
    SetView(a, b);
    view_state.zoom *= zoom_factor;
    view_state.rotation_centre[2] = centre_z;
    ComputeDisplayStep(0);
    ProjectGridToScreen();
    control_point[0] = 50;
    control_point[1] = 30;
    control_point[2] = 100;
    // The paint before the run: the workpiece, the tool at the control point
    // and the view icon.
    rerender_pending = 1;
    PaintMainWindow(window_);
    move_pitch = 0.5;
    nc_program.nc_file_path = Path("paths.nc");
    static int32_t paths = 0;
    paths = 0;
    run_hooks.draw_move_path = [](int32_t kind) {
      ++paths;
      DrawMovePathInWindow(kind);
    };
    SendWindowMessage(window_, MSG_COMMAND, static_cast<uint64_t>(command), 0);
    EXPECT_GT(paths, 5);
    ASSERT_EQ(run_in_progress, 0);
    EXPECT_EQ(nc_program.nc_error_code, 0);
    golden::ExpectGoldenPng(Window(), Area(), std::string("overlays/") + golden);
  }
};

TEST_F(PathGoldenTest, PocketTipPathWithConstructionPoints) {
  settings.show_construction_points = 1;
  RunPaths(ReadFileBytes(Path("pocket.nc")), CMD_RUN_PATH_TIP, "pocket_tip_path.png");
}

TEST_F(PathGoldenTest, PocketCommandPointPathWithConstructionPoints) {
  // The command point is the gauge line, H2 (about 95 mm) above the tip:
  // far enough out to see both the block and the path.
  settings.show_construction_points = 1;
  settings.tool_display = 0;
  RunPaths(ReadFileBytes(Path("pocket.nc")), CMD_RUN_PATH_COMMAND, "pocket_command_path.png", 315, 45, 0.4, 60);
}

TEST_F(PathGoldenTest, ArcsInG18AndG19AndAHelix) {
  const std::string program =
      "%\nO0100\nG90 G17 G40 G49 G80\nG00 Z200.\nT1 M06\nG54 G00 X35. Y22. S3000 M03\nG43 H1 Z12.\n"
      // G18: a half circle over the block in the XZ plane.
      "G18 G01 Z12. F500.\nG02 X55. Z12. I10. K0\n"
      // G19: a half circle in the YZ plane.
      "G19 G00 Y22.\nG03 Y38. Z12. J8. K0\n"
      // A helix in G17: two turns down 6 mm.
      "G17 G00 X45. Y30. Z14.\nG01 X53. F500.\nG03 X53. Y30. Z11. I-3. J0\nG03 X53. Y30. Z8. I-3. J0\n"
      "G00 Z100.\nM30\n%\n";
  settings.tool_display = 0;  // the paths alone
  RunPaths(program, CMD_RUN_PATH_TIP, "arcs_helix_path.png", 60, 30);
}

TEST_F(PathGoldenTest, NurbsCurve) {
  const std::string program =
      "%\nO0101\nG90 G17 G40 G49 G80\nG00 Z200.\nT1 M06\nG54 G00 X35. Y20. S3000 M03\nG43 H1 Z12.\n"
      "G01 Z8. F300.\n"
      "G6.2 P4 K0. X35. Y20. Z8. R1. F800.\nK0. X42. Y45. R1.\nK0. X52. Y5. R1.\nK0. X65. Y38. Z10. R1.\n"
      "K1.\nK1.\nK1.\nK1.\nG00 Z100.\nM30\n%\n";
  settings.tool_display = 0;
  settings.show_construction_points = 1;
  RunPaths(program, CMD_RUN_PATH_TIP, "nurbs_path.png");
}

TEST_F(OverlayTest, TriadsWithAWorkOffsetAndTheStartCross) {
  MakePocket();
  SetView(315, 45);
  RenderAndShow();
  work_offset[0] = 12;
  work_offset[1] = 9;
  work_offset[2] = 10;
  control_point[0] = 15;
  control_point[1] = 12;
  control_point[2] = -4;
  Surface* w = AcquireMainDc(window_);
  ASSERT_NE(w, nullptr);
  DrawAxisTriad(*w);
  ReleaseMainDc(window_);
  golden::ExpectGoldenPng(Window(), Area(), "overlays/triads_g54.png");
}

TEST_F(OverlayTest, ViewIconGoldenImages) {
  const float views[3][2] = {{315, 45}, {60, 30}, {0, 0}};
  const char* names[3] = {"view_icon_315_45.png", "view_icon_60_30.png", "view_icon_plan.png"};
  for (int32_t v = 0; v < 3; ++v) {
    SCOPED_TRACE(names[v]);
    MakePocket();
    SetView(views[v][0], views[v][1]);
    RenderAndShow();
    display_hooks.draw_view_icon(window_);
    golden::ExpectGoldenPng(Window(), Area(), std::string("overlays/") + names[v]);
  }
}

TEST_F(OverlayTest, LightArrowsAndTheStockOutline) {
  MakePocket();
  SetView(315, 45);
  const double l[3] = {-0.6, -0.3, 0.74};  // across the view, not towards the viewer
  const double len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  for (int k = 0; k < 3; ++k) view_state.light_vector[k] = l[k] / len;
  for (int32_t wide = 0; wide < 2; ++wide) {
    RenderAndShow();
    Surface* w = AcquireMainDc(window_);
    ASSERT_NE(w, nullptr);
    DrawLightArrow(*w, wide);
    ReleaseMainDc(window_);
    golden::ExpectGoldenPng(Window(), Area(), wide ? "overlays/light_wide.png" : "overlays/light_thin.png");
  }
  RenderAndShow();
  Surface* w = AcquireMainDc(window_);
  ASSERT_NE(w, nullptr);
  DrawWorkOutline(*w);
  ReleaseMainDc(window_);
  golden::ExpectGoldenPng(Window(), Area(), "overlays/outline.png");
}

TEST_F(OverlayTest, NothingInNoDisplayMode) {
  MakePocket();
  SetView(315, 45);
  ASSERT_EQ(AllocateSurface(target_, kRight, kBottom, 0), 1);
  command_line.batch_no_display = 1;
  current_motion.motion_mode = MOTION_LINE;
  current_motion.current_position[0] = 30;
  DrawMovePath(target_, gdi_objects.cut_path_pens[0].pen, gdi_objects.cut_path_pens[1].pen,
               gdi_objects.cut_path_pens[2].pen, 0);
  DrawViewIcon(target_);
  DrawWorkOutline(target_);
  DrawLightArrow(target_, 1);
  EXPECT_EQ(CountColour(target_, RasterRect{0, 0, kRight, kBottom}, 0), kRight * kBottom);
}

}  // namespace
