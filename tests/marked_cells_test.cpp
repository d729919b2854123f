// The drawn nodes that cutting steps mark for the display: region redraws
// that grow from the marked cells leave the back buffer as a fresh full
// render gives it after every redraw and every frame (random cuts, view
// sectors and angles, display steps 1 and more with a narrow last column and
// row, 1 to 8 bands, whose threads draw large regions in strips), and the
// marks of a step are the same for any number of bands or sweep threads. Run
// under ThreadSanitizer too (the bands mark shared flags and draw strips).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/raster.h"
#include "display/row_boxes.h"
#include "display/workpiece_render.h"
#include "pocket_fixture.h"
#include "stamp_test_fixture.h"
#include "sweep_test_fixture.h"

namespace {

constexpr int32_t kClientRight = VIEW_AREA_LEFT + 360;
constexpr int32_t kClientBottom = VIEW_AREA_TOP + 280;

struct MarkCase {
  float a, b;
  int perspective;
  int32_t step;   // display step
  int32_t bands;  // "threadnc"
  int frames;     // 1: steps join a pending region drawn every few steps
};

std::string MarkName(const MarkCase& c) {
  return "a" + std::to_string(static_cast<int>(c.a)) + "_b" + std::to_string(static_cast<int>(c.b)) +
         (c.perspective ? "_persp" : "_par") + "_step" + std::to_string(c.step) + "_bands" +
         std::to_string(c.bands) + (c.frames ? "_frames" : "_steps");
}
void PrintTo(const MarkCase& c, std::ostream* os) { *os << MarkName(c); }

class MarkedCellBandTest : public ::testing::TestWithParam<MarkCase> {
 protected:
  void SetUp() override {
    ResetKernelInputs();
    kernel_band_pacing = 0;  // every step on the bands
    settings.mesh_mode = 0;
    settings.colour_mode = 0;
    settings.discolouration_mode = 0;
    cut_sound_state = 0;
    surface_state = 0;
    SetPocketTestColours();
  }
  void TearDown() override {
    StopCutThreads();
    SetCutBandCount(0);
    kernel_band_pacing = 1;
    display_marks_ignored = 0;
    region_strip_min_pixels = 8192;
    region_strip_min_rows = 24;
    DiscardPendingRegion();
    DiscardDisplayNodeMarks();
    FreeWorkGrid();
    FreeSurface(target_);
    command_line.batch_no_display = 1;
  }

  // A 62 x 47 block at pitch 0.5 (last column 61, last row 46: at steps 2
  // and 4 the last drawn column and row are narrower than the others), the
  // view and a first render.
  void MakeWorld(const MarkCase& c) {
    MakeBlock(62, 47, 0.5, 10.0);
    work_state = WORK_SURFACE;
    surface_state = 2;
    command_line.batch_no_display = 0;
    CreateGdiResources();
    view_state.view_angle_a = c.a;
    view_state.view_angle_b = c.b;
    view_state.perspective = c.perspective;
    view_state.optimize_drawing = 1;
    view_state.optimize_dots = 3.0f;
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(kClientRight, kClientBottom);
    ZoomToFit();
    if (c.step > 1) {
      view_state.optimize_dots = static_cast<float>(c.step * view_state.zoom * grid_pitch * 1.1111111111111112);
      ComputeDisplayStep(1);
    } else {
      ComputeDisplayStep(0);
    }
    ProjectGridToScreen();
    ASSERT_EQ(view_state.display_step, c.step);
    ASSERT_EQ(AllocateSurface(target_, kClientRight + 20, kClientBottom + 20, 0), 1);
    RenderWorkpiece(&target_);
    EnsureRowScreenBoxes();  // lays the marks out
    SetCutBandCount(c.bands);
    ASSERT_EQ(StartCutThreads(), c.bands > 1 ? c.bands - 1 : 0);
    // Regions of more than one band are drawn in strips on the threads.
    region_strip_min_pixels = 0;
    region_strip_min_rows = 4;
  }

  // Pixels of the drawing area that differ from a render of the grid now.
  int64_t DiffersFromFreshRender() {
    Surface fresh;
    if (AllocateSurface(fresh, target_.width, target_.height, 0) != 1) return -1;
    RenderWorkpiece(&fresh);
    const ScreenRect& a = view_state.draw_area_rect;
    int64_t differing = 0;
    for (int32_t y = a.top; y < a.bottom; ++y)
      for (int32_t x = a.left; x < a.right; ++x)
        differing += target_.pixels[static_cast<size_t>(y) * target_.stride + x] !=
                     fresh.pixels[static_cast<size_t>(y) * fresh.stride + x];
    FreeSurface(fresh);
    return differing;
  }

  void CutAndCompare(const MarkCase& c);

  Surface target_;
};

// One random plunge of the current tool as a single feed step.
void RandomStamp(std::mt19937& random) {
  std::uniform_real_distribution<double> x(-1.0, 31.5), y(-1.0, 24.0), z(6.0, 9.8);
  const double from[3] = {x(random), y(random), 10.0};
  StampAt(x(random), y(random), z(random), from, RUN_CUT);
}

// Random plunges of three tools; after each redraw (or frame) the back
// buffer equals a render of the grid as it is.
void MarkedCellBandTest::CutAndCompare(const MarkCase& c) {
  MakeWorld(c);
  std::mt19937 random(4242u + static_cast<uint32_t>(c.step));
  const int64_t takes = marked_cell_takes;
  int32_t redraws = 0, marked = 0;
  const int64_t strip_redraws = region_strip_redraws;
  for (int tool = 0; tool < 3; ++tool) {
    const float d = 1.5f + 2.0f * static_cast<float>(tool);
    MakeTool(tool == 1 ? Shape(TOOL_FLAT, d, 0.0f) : Shape(TOOL_BALL, d, d / 2));
    for (int n = 0; n < 18; ++n) {
      RandomStamp(random);
      if (c.frames) {
        JoinPendingRegion();
        if (n % 4 != 3) continue;
        marked += display_node_marks.any;
        RedrawPendingRegion(&target_, 0);
      } else {
        marked += display_node_marks.any;
        RedrawWorkpieceRegion(&target_, 0);
      }
      ++redraws;
      ASSERT_EQ(DiffersFromFreshRender(), 0) << "after redraw " << redraws;
    }
  }
  if (c.frames) {
    marked += display_node_marks.any;
    RedrawPendingRegion(&target_, 0);
  }
  EXPECT_EQ(DiffersFromFreshRender(), 0);
  // Every redraw after marks took them, the first too (the boxes were laid
  // out before the cuts); at step 4 a small tool may lower no drawn node.
  EXPECT_GT(marked, redraws / 2);
  if (c.bands > 1) {
    EXPECT_GT(region_strip_redraws - strip_redraws, redraws / 2);
  } else {
    EXPECT_EQ(region_strip_redraws, strip_redraws);
  }
  EXPECT_EQ(marked_cell_takes - takes, display_marks_ignored ? 0 : marked);
  // The re-projected cache is the camera's projection of the cut grid.
  const std::vector<int32_t> kept(grid_screen_points, grid_screen_points + 2 * static_cast<size_t>(grid_cells));
  ProjectGridToScreen();
  for (int32_t r = 0; r < view_state.drawn_rows; ++r)
    for (int32_t col = 0; col < view_state.drawn_columns; ++col) {
      const size_t k = static_cast<size_t>(DrawnColumnNodeIndex(col)) +
                       static_cast<size_t>(DrawnRowNodeIndex(r)) * static_cast<size_t>(grid_nx);
      ASSERT_EQ(kept[k], grid_screen_points[k]);
      ASSERT_EQ(kept[k + grid_cells], grid_screen_points[k + grid_cells]);
    }
}

TEST_P(MarkedCellBandTest, RedrawsFromTheMarksEqualAFreshRender) { CutAndCompare(GetParam()); }

// The same cuts with the regions grown from the touched rectangles (a
// redraw without marks): the wall's edge down to the floor moves with the
// near corner, beyond every cell of the region.
TEST_P(MarkedCellBandTest, RedrawsFromTheTouchedRectanglesEqualAFreshRender) {
  display_marks_ignored = 1;
  CutAndCompare(GetParam());
  display_marks_ignored = 0;
}

std::vector<MarkCase> MarkCases() {
  std::vector<MarkCase> cases;
  // Sectors that draw rows outer and columns outer, axis directions, plan
  // and steep views.
  const float angles[][2] = {{315, 45}, {60, 30}, {135, 60}, {200, 35}, {0, 45}, {90, 20}, {250, 0}};
  int k = 0;
  for (const auto& a : angles) {
    for (int32_t step : {1, 2, 4}) {
      const int32_t bands = (k % 4 == 0) ? 1 : (k % 4 == 1) ? 2 : (k % 4 == 2) ? 3 : 8;
      cases.push_back(MarkCase{a[0], a[1], (k % 3) != 0, step, bands, k % 2});
      ++k;
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Views, MarkedCellBandTest, ::testing::ValuesIn(MarkCases()),
                         [](const ::testing::TestParamInfo<MarkCase>& info) { return MarkName(info.param); });

// The marks after each step, for one band count.
std::vector<std::vector<uint8_t>> MarksOfRun(int32_t bands, int32_t step) {
  std::vector<std::vector<uint8_t>> out;
  MakeBlock(62, 47, 0.5, 10.0);
  work_state = WORK_SURFACE;
  surface_state = 2;
  command_line.batch_no_display = 0;
  view_state.view_angle_a = 315.0f;
  view_state.view_angle_b = 45.0f;
  UpdateViewRotation();
  ResetViewForNewWorkpiece();
  SetViewDrawArea(kClientRight, kClientBottom);
  ZoomToFit();
  view_state.optimize_dots = static_cast<float>(step * view_state.zoom * grid_pitch * 1.1111111111111112);
  ComputeDisplayStep(step > 1 ? 1 : 0);
  ProjectGridToScreen();
  EnsureRowScreenBoxes();
  DiscardDisplayNodeMarks();
  SetCutBandCount(bands);
  StartCutThreads();
  std::mt19937 random(77u);
  MakeTool(Shape(TOOL_BALL, 4.0f, 2.0f));
  for (int n = 0; n < 40; ++n) {
    RandomStamp(random);
    const DisplayNodeMarks& m = display_node_marks;
    std::vector<uint8_t> v(m.nodes);
    v.insert(v.end(), m.block_flags.begin(), m.block_flags.end());
    v.insert(v.end(), m.row_flags.begin(), m.row_flags.end());
    v.push_back(m.any);
    v.push_back(m.incomplete);
    out.push_back(v);
    DiscardDisplayNodeMarks();
  }
  StopCutThreads();
  SetCutBandCount(0);
  return out;
}

TEST(MarkedCellsBandTest, AnyBandCountMarksTheSameNodes) {
  ResetKernelInputs();
  kernel_band_pacing = 0;
  for (int32_t step : {1, 3}) {
    SCOPED_TRACE("display step " + std::to_string(step));
    const std::vector<std::vector<uint8_t>> reference = MarksOfRun(1, step);
    ASSERT_EQ(view_state.display_step, step);
    int marked_steps = 0;
    for (const auto& v : reference) marked_steps += v[v.size() - 2];
    EXPECT_GT(marked_steps, 20);
    for (int32_t bands : {2, 3, 8}) {
      SCOPED_TRACE("bands " + std::to_string(bands));
      EXPECT_TRUE(MarksOfRun(bands, step) == reference);
    }
  }
  kernel_band_pacing = 1;
  command_line.batch_no_display = 1;
  FreeWorkGrid();
}

// The sweeps of run mode 2 re-project and mark too, on threads that share
// rows (moves along Y cut blocks of columns): the same marks for any count.
std::vector<std::vector<uint8_t>> SweepMarksOfRun(int32_t threads) {
  std::vector<std::vector<uint8_t>> out;
  MakeBlock(301, 241, 0.1, 5.0);
  command_line.batch_no_display = 0;
  fast_run = 1;
  view_state.view_angle_a = 315.0f;
  view_state.view_angle_b = 45.0f;
  UpdateViewRotation();
  ResetViewForNewWorkpiece();
  SetViewDrawArea(kClientRight, kClientBottom);
  ZoomToFit();
  view_state.optimize_dots = static_cast<float>(2 * view_state.zoom * grid_pitch * 1.1111111111111112);
  ComputeDisplayStep(1);
  ProjectGridToScreen();
  EnsureRowScreenBoxes();
  DiscardDisplayNodeMarks();
  SetCutBandCount(threads);
  StartCutThreads();
  MakeTool(Shape(TOOL_BALL, 4.0f, 2.0f));
  // Every sweep of more than one thread is split, however small.
  const int64_t min_nodes = sweep_band_min_nodes;
  sweep_band_min_nodes = 0;
  sweep_band_pacing = 0;
  const int64_t banded = sweep_banded_sweeps;
  const double lines[][6] = {{2.0, 3.0, 4.2, 28.0, 3.0, 4.2},   {15.0, 1.0, 4.0, 15.0, 23.0, 4.0},
                             {9.0, 22.0, 3.8, 9.0, 1.5, 3.8},   {2.0, 1.0, 3.5, 28.0, 21.0, 3.5},
                             {4.0, 20.0, 4.5, 25.0, 20.0, 3.0}, {24.0, 21.0, 3.0, 24.0, 3.0, 4.1}};
  for (const auto& l : lines) {
    SetLine(MOTION_LINE, l, l + 3);
    EXPECT_GE(Sweep(RUN_SKIP_CUT), 0);  // swept, not refused
    const DisplayNodeMarks& m = display_node_marks;
    std::vector<uint8_t> v(m.nodes);
    v.insert(v.end(), m.block_flags.begin(), m.block_flags.end());
    v.insert(v.end(), m.row_flags.begin(), m.row_flags.end());
    v.push_back(m.any);
    v.push_back(m.incomplete);
    out.push_back(v);
    DiscardDisplayNodeMarks();
  }
  if (threads > 1) {
    EXPECT_GE(sweep_banded_sweeps - banded, 4);  // the moves along X and Y at least
  }
  sweep_band_min_nodes = min_nodes;
  sweep_band_pacing = 1;
  StopCutThreads();
  SetCutBandCount(0);
  return out;
}

TEST(MarkedCellsBandTest, AnyThreadCountMarksTheSameNodesInASweep) {
  ResetKernelInputs();
  kernel_band_pacing = 0;
  const std::vector<std::vector<uint8_t>> reference = SweepMarksOfRun(1);
  ASSERT_EQ(view_state.display_step, 2);
  for (const auto& v : reference) {
    EXPECT_EQ(v[v.size() - 2], 1);  // marked
    EXPECT_EQ(v[v.size() - 1], 0);  // complete
  }
  for (int32_t threads : {2, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    EXPECT_TRUE(SweepMarksOfRun(threads) == reference);
  }
  kernel_band_pacing = 1;
  fast_run = 0;
  command_line.batch_no_display = 1;
  FreeWorkGrid();
}

}  // namespace
