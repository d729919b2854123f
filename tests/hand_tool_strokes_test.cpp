// Hand-tool strokes through the window side with a stand-in cursor: the
// welding disc and the stock top, the grinder's path and level, paper, the
// region redraw against a fresh render, the sounds, the cursor, the menu
// item and the wrap of the point log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "display/back_buffer.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/hand_tools.h"
#include "display/raster.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "grid_edit_fixture.h"
#include "platform/backend.h"
#include "platform/message_core.h"
#include "workpiece/hand_tools.h"

namespace {

constexpr int32_t kClientRight = VIEW_AREA_LEFT + 400;
constexpr int32_t kClientBottom = VIEW_AREA_TOP + 300;

struct PlayedSound {
  std::string name;
  uint32_t flags;
  int32_t cut_sound_state;
};
std::vector<PlayedSound> played;
std::vector<int32_t> enabled_items;
int extent_draws = 0, picked_draws = 0;

void RecordSound(const char* name, uint32_t flags) { played.push_back({name, flags, cut_sound_state}); }
void RecordMenuItem(int32_t id) { enabled_items.push_back(id); }
void CountExtent(WindowId) { ++extent_draws; }
void CountPicked(WindowId) { ++picked_draws; }
int64_t QuietProc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }

class HandToolStrokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageCore();
    ResetHeadlessRecord();
    display_hooks = DisplayHooks{};
    display_hooks.play_sound_file = RecordSound;
    display_hooks.enable_menu_item = RecordMenuItem;
    display_hooks.draw_work_extent_status = CountExtent;
    display_hooks.draw_picked_point_status = CountPicked;
    played.clear();
    enabled_items.clear();
    extent_draws = picked_draws = 0;
    settings.sound_on = 1;
    settings.mesh_mode = 0;
    cut_sound_state = 0;
    grinder_level = GRINDER_LEVEL_UNSET;
    last_picked_cell = -1;
    for (int k = 0; k < 3; ++k) work_offset[k] = 0;
    points_.assign(3 * MAX_PICKED_POINTS, 0.0f);
    flags_.assign(MAX_PICKED_POINTS, 0);
    picked_points.points = reinterpret_cast<float (*)[3]>(points_.data());
    picked_points.flags = flags_.data();
    picked_points.count = 0;
  }
  void TearDown() override {
    if (window_ != NO_WINDOW) DestroyPlatformWindow(window_);
    FreeBackBuffer();
    FreeWorkGrid();
    display_hooks = DisplayHooks{};
    picked_points = PickedPoints{};
    settings = Settings();
    command_line.batch_no_display = 1;
    cut_sound_state = 0;
  }

  // An nx x ny work at pitch 1 shown in a window at azimuth `a`, elevation
  // `b`, every node drawn, rendered into the back buffer.
  void Show(int32_t nx, int32_t ny, const std::vector<float>& heights, float a = 315.0f, float b = 45.0f) {
    MakeGrid(nx, ny, 1.0, heights);
    command_line.batch_no_display = 0;
    surface_state = 2;
    view_state = ViewState{};
    view_state.view_angle_a = a;
    view_state.view_angle_b = b;
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(kClientRight, kClientBottom);
    ZoomToFit();
    ComputeDisplayStep(0);
    ProjectGridToScreen();
    CreateGdiResources();
    window_ = CreatePlatformWindow(WINDOW_MAIN, QuietProc, NO_WINDOW);
    ASSERT_NE(window_, NO_WINDOW);
    SetClientRect(window_, WindowRect{0, 0, kClientRight, kClientBottom});
    ASSERT_EQ(CreateBackBuffer(), 1);
    RenderWorkpiece(&back_buffer);
  }

  // The client point where node (i, j) is shown now.
  ScreenPoint At(int32_t i, int32_t j) const {
    const int32_t k = GridIndex(i, j);
    return ScreenPoint{grid_screen_points[k], grid_screen_points[grid_cells + k]};
  }
  int32_t Stroke(int32_t tool, float a, float width, int32_t i, int32_t j) {
    return ApplyHandToolAlongPath(window_, tool, a, width, At(i, j));
  }
  float H(int32_t i, int32_t j) const { return grid_heights[GridIndex(i, j)]; }

  // Pixels of the drawing area where the back buffer differs from a fresh
  // full render of the grid as it is now.
  int64_t DifferencesFromFreshRender() {
    Surface fresh;
    EXPECT_EQ(AllocateSurface(fresh, back_buffer.width, back_buffer.height, 0), 1);
    RenderWorkpiece(&fresh);
    const ScreenRect& r = view_state.draw_area_rect;
    int64_t differing = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) differing += GetSurfacePixel(back_buffer, x, y) != GetSurfacePixel(fresh, x, y);
    FreeSurface(fresh);
    return differing;
  }

  std::vector<float> points_;
  std::vector<uint8_t> flags_;
  WindowId window_ = NO_WINDOW;
};

std::vector<float> Slope(int32_t nx, int32_t ny) {
  std::vector<float> h;
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i) h.push_back(5.0f - 0.1f * static_cast<float>(i + j));
  return h;
}

TEST_F(HandToolStrokeTest, WeldingBuildsADiscAndRaisesTheTopToItsHighestNode) {
  Show(21, 21, Slope(21, 21));
  settings.welding_pen = 3;
  stock_top_corner[2] = 3.0;  // cut down earlier: the weld rises above it
  const std::vector<float> before = Heights();
  const int64_t presents = headless_record.presents;
  ASSERT_EQ(Stroke(HAND_WELDING, 0.5f, 4.0f, 10, 10), 1);
  // Width 4 at pitch 1: the 13 nodes within distance 2 of the cursor node.
  int32_t raised = 0;
  for (int32_t j = 0; j < 21; ++j) {
    for (int32_t i = 0; i < 21; ++i) {
      const int32_t k = GridIndex(i, j);
      const int inside = (i - 10) * (i - 10) + (j - 10) * (j - 10) <= 4;
      EXPECT_EQ(grid_heights[k], inside ? before[size_t(k)] + 0.5f : before[size_t(k)]) << i << "," << j;
      EXPECT_EQ(grid_attributes[k], inside ? PenColourCode(3) : 0);
      raised += inside;
    }
  }
  EXPECT_EQ(raised, 13);
  // The highest welded node is (10, 8), not the last one worked (10, 12).
  EXPECT_EQ(stock_top_corner[2], double(before[size_t(GridIndex(10, 8))] + 0.5f));
  EXPECT_EQ(extent_draws, 1);
  // The point logged for the stroke: the node in work coordinates at the
  // new height.
  EXPECT_EQ(picked_points.count, 1);
  EXPECT_EQ(picked_points.flags[0], 1);
  EXPECT_EQ(picked_points.points[0][0], 10.0f);
  EXPECT_EQ(picked_points.points[0][1], 10.0f);
  EXPECT_EQ(picked_points.points[0][2], H(10, 10));
  EXPECT_EQ(last_picked_cell, GridIndex(10, 10));
  EXPECT_EQ(picked_draws, 1);
  EXPECT_EQ(enabled_items, std::vector<int32_t>{HAND_TOOL_MENU_ITEM});
  // The sound plays with the glowing state, which ends with the call.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].name, "welding.wav");
  EXPECT_EQ(played[0].flags, uint32_t{SOUND_ASYNC});
  EXPECT_EQ(played[0].cut_sound_state, CUT_SOUND_INTERFERENCE);
  EXPECT_EQ(cut_sound_state, 0);
  // The weld was redrawn red into the back buffer and reached the window in
  // one present.
  const ScreenPoint p = At(10, 10);
  const uint32_t px = GetSurfacePixel(back_buffer, p.x, p.y);
  bool red = false;
  for (int32_t l = 0; l < SHADE_LEVELS; ++l) red |= px == gdi_objects.shade_brushes[size_t(SLOT_INTERFERENCE + l)];
  EXPECT_TRUE(red);
  EXPECT_EQ(headless_record.presents, presents + 1);
  EXPECT_EQ(GetSurfacePixel(window_dc.surface, p.x, p.y), px);
}

TEST_F(HandToolStrokeTest, TheSameNodeDoesNothingAndLeavingTheWorkEndsTheStroke) {
  Show(11, 11, std::vector<float>(121, 2.0f));
  ASSERT_EQ(Stroke(HAND_PAPER, -0.25f, 1.0f, 5, 5), 1);
  const std::vector<float> once = Heights();
  EXPECT_EQ(Stroke(HAND_PAPER, -0.25f, 1.0f, 5, 5), 0);
  EXPECT_EQ(Heights(), once);
  EXPECT_EQ(picked_points.count, 1);
  EXPECT_EQ(picked_points.flags[0], 1);
  EXPECT_EQ(ApplyHandToolAlongPath(window_, HAND_PAPER, -0.25f, 1.0f, ScreenPoint{kClientRight - 2, VIEW_AREA_TOP + 2}),
            0);
  EXPECT_EQ(picked_points.flags[0], 0);
  EXPECT_EQ(Heights(), once);
  // No amount, or no work: nothing.
  EXPECT_EQ(Stroke(HAND_PAPER, 0.0f, 1.0f, 2, 2), 0);
  work_state = WORK_NONE;
  EXPECT_EQ(Stroke(HAND_PAPER, -0.25f, 1.0f, 2, 2), 0);
  work_state = WORK_SURFACE;
  EXPECT_EQ(Heights(), once);
  // Without "SOUND" the tools are silent.
  settings.sound_on = 0;
  played.clear();
  EXPECT_EQ(Stroke(HAND_WELDING, 0.25f, 1.0f, 2, 2), 1);
  EXPECT_TRUE(played.empty());
}

TEST_F(HandToolStrokeTest, GrinderWalksThePathAndNeverGoesBelowItsLevel) {
  std::vector<float> h(21 * 21, 5.0f);
  h[size_t(13 + 10 * 21)] = 4.0f;  // a dip below the level
  h[size_t(15 + 10 * 21)] = 6.0f;  // a peak more than the depth above it
  Show(21, 21, h, 315.0f, 60.0f);
  settings.grinder_pen = 2;
  ASSERT_EQ(Stroke(HAND_GRINDER, -0.5f, 1.0f, 10, 10), 1);
  EXPECT_EQ(grinder_level, 4.5f);
  EXPECT_EQ(headless_record.cursor, CursorShapeForResource(GRINDER_CURSOR_RESOURCE));
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].name, "grinder2.wav");
  EXPECT_EQ(played[0].flags, uint32_t{SOUND_ASYNC | SOUND_LOOP});
  // A fast move: the seven nodes from (11, 10) to (17, 10) are walked; the
  // dip and the peak are skipped.
  played.clear();
  EXPECT_EQ(Stroke(HAND_GRINDER, -0.5f, 1.0f, 17, 10), 5);
  for (int32_t i = 10; i <= 17; ++i) {
    const float expected = i == 13 ? 4.0f : i == 15 ? 6.0f : 4.5f;
    EXPECT_EQ(H(i, 10), expected) << i;
    EXPECT_EQ(grid_attributes[GridIndex(i, 10)], i == 13 || i == 15 ? 0 : PenColourCode(2)) << i;
  }
  EXPECT_EQ(H(18, 10), 5.0f);
  EXPECT_EQ(played.size(), 1u);  // once per call, at the first step worked
  // The logged point stands at the level.
  EXPECT_EQ(picked_points.count, 2);
  EXPECT_EQ(picked_points.points[1][0], 17.0f);
  EXPECT_EQ(picked_points.points[1][2], 4.5f);
  EXPECT_EQ(last_picked_cell, GridIndex(17, 10));
  // Off the work the stroke ends; the next press does not walk back.
  ApplyHandToolAlongPath(window_, HAND_GRINDER, -0.5f, 1.0f, ScreenPoint{kClientRight - 2, VIEW_AREA_TOP + 2});
  EXPECT_EQ(Stroke(HAND_GRINDER, -0.5f, 1.0f, 10, 14), 1);
  for (int32_t j = 11; j <= 13; ++j) EXPECT_EQ(H(10, j), 5.0f) << j;
  EXPECT_EQ(H(10, 14), 4.5f);
  for (float v : Heights()) EXPECT_GE(v, 4.0f);
  for (int32_t i = 0; i < grid_cells; ++i) {
    if (grid_heights[i] != 4.0f && grid_heights[i] != 6.0f) {
      EXPECT_GE(grid_heights[i], grinder_level);
    }
  }
}

TEST_F(HandToolStrokeTest, PaperLowersTheSquareAndTheRegionRedrawMatchesAFreshRender) {
  Show(21, 21, Slope(21, 21));
  settings.paper_pen = 5;
  const std::vector<float> before = Heights();
  ASSERT_EQ(Stroke(HAND_PAPER, -0.25f, 3.0f, 8, 12), 1);
  ASSERT_EQ(Stroke(HAND_PAPER, -0.25f, 3.0f, 9, 12), 1);
  for (int32_t j = 0; j < 21; ++j) {
    for (int32_t i = 0; i < 21; ++i) {
      const int32_t times = (j >= 11 && j <= 13) ? (i >= 7 && i <= 9) + (i >= 8 && i <= 10) : 0;
      EXPECT_EQ(H(i, j), before[size_t(GridIndex(i, j))] - 0.25f * float(times)) << i << "," << j;
    }
  }
  EXPECT_EQ(stock_top_corner[2], 5.0);
  EXPECT_EQ(extent_draws, 0);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[1].name, "paper.wav");
  EXPECT_EQ(played[1].flags, uint32_t{SOUND_ASYNC});
  // Every moved node was re-projected: the cache equals a fresh projection,
  // and the redrawn regions leave the back buffer as a full render.
  const std::vector<int32_t> cached(grid_screen_points, grid_screen_points + 2 * grid_cells);
  EXPECT_EQ(DifferencesFromFreshRender(), 0);
  ProjectGridToScreen();
  EXPECT_EQ(std::vector<int32_t>(grid_screen_points, grid_screen_points + 2 * grid_cells), cached);
}

TEST_F(HandToolStrokeTest, TheTenThousandAndFirstPointRestartsTheLogAtZero) {
  Show(11, 11, std::vector<float>(121, 2.0f));
  picked_points.count = MAX_PICKED_POINTS - 1;
  ASSERT_EQ(Stroke(HAND_PAPER, -0.25f, 1.0f, 3, 4), 1);
  EXPECT_EQ(picked_points.count, MAX_PICKED_POINTS);
  EXPECT_EQ(picked_points.points[MAX_PICKED_POINTS - 1][0], 3.0f);
  // The 10001st point: entry 0, and the count starts again.
  ASSERT_EQ(Stroke(HAND_PAPER, -0.25f, 1.0f, 6, 7), 1);
  EXPECT_EQ(picked_points.count, 1);
  EXPECT_EQ(picked_points.points[0][0], 6.0f);
  EXPECT_EQ(picked_points.points[0][1], 7.0f);
  EXPECT_EQ(picked_points.points[0][2], 1.75f);
  EXPECT_EQ(picked_points.flags[0], 1);
  EXPECT_EQ(picked_points.points[MAX_PICKED_POINTS - 1][0], 3.0f);
  EXPECT_EQ(last_picked_cell, GridIndex(6, 7));
}

}  // namespace
