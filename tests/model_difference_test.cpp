// Difference lines between the work and the basic model: the recorded lines
// (pen per side, drawn rows and columns only, nothing without model
// surface), a golden picture over a shaded pocket, and the paint's hook.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "app/file_commands.h"
#include "app/model_difference_paint.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/model_difference.h"
#include "display/raster.h"
#include "display/workpiece_render.h"
#include "golden_png.h"
#include "stamp_test_fixture.h"
#include "workpiece/models.h"

namespace {

constexpr float NS = BASIC_MODEL_NO_SURFACE;
constexpr int32_t kClientRight = VIEW_AREA_LEFT + 400;
constexpr int32_t kClientBottom = VIEW_AREA_TOP + 300;
constexpr uint32_t kPlusRef = 0x0000C0FF;   // orange
constexpr uint32_t kMinusRef = 0x00FF4000;  // blue

using Line = std::tuple<int32_t, int32_t, int32_t>;  // i, j, pen

class ModelDifferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelInputs();
    command_line.batch_no_display = 0;
    settings.mesh_mode = 0;
    settings.colour_mode = 0;
    settings.discolouration_mode = 0;
    surface_state = 0;
    DisplayColours c;
    c.pen_colours[0] = 0x00C8B4A0;
    c.pen_colours[2] = 0x0000C000;
    c.penki_colour = 0x0000FFFF;
    c.background_colour = 0x00402020;
    c.plus_colour = kPlusRef;
    c.minus_colour = kMinusRef;
    display_colours = c;
    CreateGdiResources();
  }
  void TearDown() override {
    FreeBasicModelHeights();
    FreeWorkGrid();
    FreeSurface(target_);
    settings.difference_always = 0;
    file_commands.difference_display = 0;
    command_line.batch_no_display = 1;
  }

  // The view of the golden renders; `step` > 1 decimates until the display
  // step reaches it.
  void SetView(float a, float b, int32_t step) {
    view_state.view_angle_a = a;
    view_state.view_angle_b = b;
    view_state.perspective = 0;
    view_state.optimize_drawing = 1;
    view_state.optimize_dots = 1.0f;
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(kClientRight, kClientBottom);
    ZoomToFit();
    ComputeDisplayStep(step > 1 ? 1 : 0);
    for (int guard = 0; step > 1 && view_state.display_step < step && guard < 400; ++guard) {
      view_state.optimize_dots *= 1.02f;
      ComputeDisplayStep(1);
    }
    ASSERT_EQ(view_state.display_step, step);
    ProjectGridToScreen();
  }

  void SetModel(const std::vector<float>& model) {
    ASSERT_EQ(AllocBasicModelHeights(), 1);
    ASSERT_EQ(model.size(), size_t(grid_cells));
    std::copy(model.begin(), model.end(), basic_model_heights);
  }

  static std::vector<Line> Record(int32_t side, std::vector<DifferenceSegment>* segments = nullptr) {
    std::vector<DifferenceSegment> all;
    WalkModelDifferenceSegments(
        side, [](void* c, const DifferenceSegment& s) { static_cast<std::vector<DifferenceSegment>*>(c)->push_back(s); },
        &all);
    std::vector<Line> lines;
    for (const DifferenceSegment& s : all) lines.emplace_back(s.i, s.j, s.pen);
    if (segments) *segments = all;
    return lines;
  }

  int64_t CountPixels(uint32_t colour_ref) const {
    int64_t n = 0;
    const uint32_t want = ColourRefToPixel(colour_ref);
    for (int32_t y = 0; y < target_.height; ++y)
      for (int32_t x = 0; x < target_.width; ++x) n += GetSurfacePixel(target_, x, y) == want;
    return n;
  }

  void Allocate() {
    if (!target_.pixels) {
      ASSERT_EQ(AllocateSurface(target_, kClientRight + 20, kClientBottom + 20, 0), 1);
    }
  }

  RasterRect Area() const {
    const ScreenRect& a = view_state.draw_area_rect;
    return RasterRect{a.left, a.top, a.right, a.bottom};
  }

  // 9 x 6 nodes at pitch 1, work 5 everywhere. The model: row 0 above the
  // work, rows 1 to 3 below, row 4 level with it, row 5 below; column 4 and
  // node (8, 5) have no model surface.
  void MakeStepCase() {
    MakeBlock(9, 6, 1.0, 5.0);
    work_state = WORK_SURFACE;
    surface_state = 2;
    std::vector<float> model(54);
    const float row_model[6] = {6, 4, 4, 4, 5, 4};
    for (int32_t j = 0; j < 6; ++j)
      for (int32_t i = 0; i < 9; ++i) model[i + j * 9] = i == 4 ? NS : row_model[j];
    model[8 + 5 * 9] = NS;
    SetModel(model);
    SetView(30, 45, 2);
  }

  Surface target_;
};

TEST_F(ModelDifferenceTest, LinesOnDrawnRowsAndColumnsWithThePenOfTheirSide) {
  MakeStepCase();
  // Step 2: columns 0, 2, 4, 6, 8 and rows 0, 2, 4 and the last row 5.
  const int32_t M = DIFFERENCE_PEN_MINUS, P = DIFFERENCE_PEN_PLUS;
  const std::vector<Line> over = {{0, 0, M}, {2, 0, M}, {6, 0, M}, {8, 0, M}};
  const std::vector<Line> stock = {{0, 2, P}, {2, 2, P}, {6, 2, P}, {8, 2, P}, {0, 5, P}, {2, 5, P}, {6, 5, P}};
  std::vector<Line> both = over;
  both.insert(both.end(), stock.begin(), stock.end());
  std::vector<DifferenceSegment> segments;
  EXPECT_EQ(Record(DIFFERENCE_BOTH, &segments), both);
  EXPECT_EQ(Record(DIFFERENCE_OVER_CUT), over);
  EXPECT_EQ(Record(DIFFERENCE_STOCK_LEFT), stock);
  // Each line runs from the model height to the work height at its node.
  for (const DifferenceSegment& s : segments) {
    int32_t mx, my, wx, wy;
    ProjectPointInt(s.i * 1.0, s.j * 1.0, basic_model_heights[s.i + s.j * 9], &mx, &my);
    ProjectPointInt(s.i * 1.0, s.j * 1.0, 5.0, &wx, &wy);
    EXPECT_EQ(std::make_tuple(s.from.x, s.from.y, s.to.x, s.to.y), std::make_tuple(mx, my, wx, wy));
    EXPECT_NE(s.from.y, s.to.y);
  }
}

TEST_F(ModelDifferenceTest, OnlyTheVisibleRangesAndNothingWithoutAModel) {
  MakeStepCase();
  view_state.visible_columns[0] = 2;
  view_state.visible_columns[1] = 6;
  view_state.visible_rows[0] = 1;
  const int32_t P = DIFFERENCE_PEN_PLUS;
  EXPECT_EQ(Record(DIFFERENCE_BOTH), (std::vector<Line>{{2, 2, P}, {6, 2, P}, {2, 5, P}, {6, 5, P}}));
  // No model at all: no line, and the drawing reports it.
  FreeBasicModelHeights();
  Allocate();
  EXPECT_EQ(Record(DIFFERENCE_BOTH).size(), 0u);
  EXPECT_EQ(DrawModelDifferenceLines(&target_, DIFFERENCE_BOTH), 0);
  // A model everywhere without surface draws nothing either.
  SetModel(std::vector<float>(54, NS));
  EXPECT_EQ(Record(DIFFERENCE_BOTH).size(), 0u);
  EXPECT_EQ(DrawModelDifferenceLines(&target_, DIFFERENCE_BOTH), 1);
  EXPECT_EQ(CountPixels(kPlusRef) + CountPixels(kMinusRef), 0);
}

// A 21 x 16 block 10 high with a pocket 4 deep; the model lies 2 above the
// pocket floor (over-cut there) and 0.8 under the top elsewhere (stock
// left), with no surface over a strip along x = 0.
TEST_F(ModelDifferenceTest, GoldenLinesOverAShadedPocket) {
  MakeBlock(21, 16, 1.0, 10.0);
  std::vector<float> model(static_cast<size_t>(grid_cells));
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      const size_t k = size_t(i + j * grid_nx);
      const bool pocket = i >= 6 && i <= 15 && j >= 4 && j <= 11;
      if (pocket) grid_heights[k] = 6.0f;
      model[k] = i <= 2 ? NS : pocket ? 8.0f : 9.2f;
    }
  work_state = WORK_SURFACE;
  surface_state = 2;
  SetModel(model);
  SetView(35, 55, 1);
  Allocate();
  RenderWorkpiece(&target_);
  ASSERT_EQ(DrawModelDifferenceLines(&target_, DIFFERENCE_BOTH), 1);
  EXPECT_GT(CountPixels(kPlusRef), 0);
  EXPECT_GT(CountPixels(kMinusRef), 0);
  golden::ExpectGoldenPng(target_, Area(), "render/model_difference_pocket.png");
  // Nothing is drawn outside the drawing area.
  for (int32_t y = 0; y < target_.height; ++y)
    for (int32_t x = 0; x < target_.width; ++x)
      if (x < Area().left || x >= Area().right || y < Area().top || y >= Area().bottom) {
        const uint32_t p = GetSurfacePixel(target_, x, y);
        ASSERT_NE(p, ColourRefToPixel(kPlusRef)) << x << " " << y;
        ASSERT_NE(p, ColourRefToPixel(kMinusRef)) << x << " " << y;
      }
}

TEST_F(ModelDifferenceTest, PaintHookDrawsTheDisplayStateOnlyWhenShownAlways) {
  MakeStepCase();
  Allocate();
  display_hooks.draw_model_difference_lines = nullptr;
  InstallModelDifferenceHooks();
  ASSERT_EQ(display_hooks.draw_model_difference_lines, &PaintModelDifference);
  struct Case { int32_t always, state; bool plus, minus; };
  for (const Case c : {Case{0, 1, false, false}, Case{1, 0, false, false}, Case{1, 1, true, true},
                       Case{1, 2, true, false}, Case{1, 3, false, true}, Case{1, 4, false, false}}) {
    FillRect(target_, RasterRect{0, 0, target_.width, target_.height}, 0);
    settings.difference_always = c.always;
    file_commands.difference_display = c.state;
    display_hooks.draw_model_difference_lines(&target_);
    EXPECT_EQ(CountPixels(kPlusRef) > 0, c.plus) << c.always << " " << c.state;
    EXPECT_EQ(CountPixels(kMinusRef) > 0, c.minus) << c.always << " " << c.state;
  }
  display_hooks.draw_model_difference_lines = nullptr;
}

}  // namespace
