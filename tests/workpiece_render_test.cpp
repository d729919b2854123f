// The shaded workpiece: shade levels and cell brushes, golden renders of a
// pocketed block, an uncut block, the mesh and a part outside the view, and
// region redraws during a cut that must leave the back buffer as a fresh
// full render would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/back_buffer.h"
#include "display/gdi_objects.h"
#include "display/raster.h"
#include "display/row_boxes.h"
#include "display/shade_cells.h"
#include "display/workpiece_render.h"
#include "golden_png.h"
#include "pocket_fixture.h"
#include "stamp_test_fixture.h"

namespace {

// Drawing area of the golden pictures: 400 x 300 pixels right of the panel.
constexpr int32_t kClientRight = VIEW_AREA_LEFT + 400;
constexpr int32_t kClientBottom = VIEW_AREA_TOP + 300;


class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelInputs();
    command_line.batch_no_display = 0;
    settings.mesh_mode = 0;
    settings.colour_mode = 0;
    settings.discolouration_mode = 0;
    cut_sound_state = 0;
    surface_state = 0;
    SetPocketTestColours();
  }
  void TearDown() override {
    FreeWorkGrid();
    FreeSurface(target_);
    command_line.batch_no_display = 1;
    cut_sound_state = 0;
  }

  // The pocketed block (pocket_fixture.h).
  void MakePocket() { MakePocketBlock(); }

  void SetView(float a, float b, int perspective, int decimate) {
    view_state.view_angle_a = a;
    view_state.view_angle_b = b;
    view_state.perspective = perspective;
    view_state.optimize_drawing = 1;
    view_state.optimize_dots = 3.0f;
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(kClientRight, kClientBottom);
    ZoomToFit();
    ComputeDisplayStep(decimate);
    ProjectGridToScreen();
  }

  void Render() {
    if (!target_.pixels) {
      ASSERT_EQ(AllocateSurface(target_, kClientRight + 20, kClientBottom + 20, 0), 1);
    }
    RenderWorkpiece(&target_);
  }

  RasterRect Area() const {
    const ScreenRect& a = view_state.draw_area_rect;
    return RasterRect{a.left, a.top, a.right, a.bottom};
  }

  Surface target_;
};

// ---- shade levels and brushes ---------------------------------------------------------

TEST_F(RenderTest, ShadeLevelOfAnUpwardNormal) {
  struct Case {
    float a, b;
    int32_t level;
  } cases[] = {{315.0f, 45.0f, 25}, {315.0f, 0.0f, 49}, {60.0f, 30.0f, 31}};
  view_state.light_vector[0] = view_state.light_vector[1] = 0.0;
  view_state.light_vector[2] = 1.0;
  for (const Case& c : cases) {
    view_state.view_angle_a = c.a;
    view_state.view_angle_b = c.b;
    UpdateViewRotation();
    int32_t level = -1;
    ComputeShadeLevel(0.0f, 0.0f, 1.0f, &level);
    // 24 + 25 * cos(b)^8.
    const double t = std::cos(c.b * 3.14159265358979323846 / 180.0);
    EXPECT_EQ(level, static_cast<int32_t>(24 + 25 * std::pow(t, 8))) << c.a << "/" << c.b;
    EXPECT_EQ(level, c.level);
  }
  // A wall facing the viewer takes only the diffuse part (its z is 0).
  int32_t wall = -1;
  ComputeShadeLevel(0.0f, -1.0f, 0.0f, &wall);
  EXPECT_GE(wall, 0);
  EXPECT_LE(wall, 49);
}

// Shade levels worked out by hand from the eye and light vectors, not from
// the code's formula: eye = (-sin b sin a, -sin b cos a, cos b), light from
// straight above; base = trunc(24.5 n.z), r = 2n - L, t = r.eye / |r|, level
// = trunc(base + (49 - base) t^8) when r.eye > 0, else base.
TEST_F(RenderTest, ShadeLevelsComputedByHand) {
  struct Case {
    float a, b;
    float n[3];
    int32_t level;
  } cases[] = {
      // 315/45: eye (0.5, -0.5, 0.70711). n = eye: base 17, r = (1, -1, 0.41421),
      // t = 1.29289 / 1.47363 = 0.87736, t^8 = 0.35108: 17 + 32 x 0.35108 = 28.23.
      {315.0f, 45.0f, {0.5f, -0.5f, 0.70710678f}, 28},
      // A slope facing -Y: base 19, r = (0, -1.2, 0.6), t = 1.02426 / 1.34164 =
      // 0.76344, t^8 = 0.11540: 19 + 30 x 0.11540 = 22.46.
      {315.0f, 45.0f, {0.0f, -0.6f, 0.8f}, 22},
      // 90/60: eye (-0.86603, 0, 0.5); r = (1.2, 0, 0.6) points away from the
      // eye (r.eye = -0.73923): the diffuse base alone, trunc(19.6).
      {90.0f, 60.0f, {0.6f, 0.0f, 0.8f}, 19},
      // The front wall at 315/45: base 0, r = (0, -2, -1), t = 0.29289 / 2.23607
      // = 0.13099, t^8 = 8.7e-8: level 0.
      {315.0f, 45.0f, {0.0f, -1.0f, 0.0f}, 0},
  };
  view_state.light_vector[0] = view_state.light_vector[1] = 0.0;
  view_state.light_vector[2] = 1.0;
  for (const Case& c : cases) {
    view_state.view_angle_a = c.a;
    view_state.view_angle_b = c.b;
    UpdateViewRotation();
    int32_t level = -1;
    ComputeShadeLevel(c.n[0], c.n[1], c.n[2], &level);
    EXPECT_EQ(level, c.level) << c.a << "/" << c.b << " (" << c.n[0] << ", " << c.n[1] << ", " << c.n[2] << ")";
  }
}

TEST_F(RenderTest, MajorityRuleOfCornerCodes) {
  struct Case {
    int32_t a, b, c, code;
  } cases[] = {{2, 2, 3, 2}, {2, 3, 0, 0}, {0, 0, 5, 5}, {0, 0, 0, 0}, {3, 3, 3, 3}, {1, 2, 3, 0}, {0, 4, 4, 4}};
  for (const Case& c : cases) EXPECT_EQ(MajorityColourCode(c.a, c.b, c.c), c.code) << c.a << c.b << c.c;
}

// One sloped 2 x 2 cell (nodes 0..1) with attribute bytes on A, B, C, D.
class CellTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    MakeBlock(3, 3, 1.0, 10.0);
    work_state = WORK_SURFACE;
    surface_state = 2;
    view_state.view_angle_a = 315.0f;
    view_state.view_angle_b = 45.0f;
    UpdateViewRotation();
    // A plane rising along +x, so both triangles face the viewer.
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t i = 0; i < 3; ++i) grid_heights[i + j * 3] = 10.0f - 0.5f * i;
  }
  void SetCorners(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    grid_attributes[0] = a;
    grid_attributes[1] = b;
    grid_attributes[3] = c;
    grid_attributes[4] = d;
  }
  CellShade Shade() {
    CellShade s;
    ShadeCellQuad(0, 1, 1, 0, 1, 1, &s);
    return s;
  }
};

TEST_F(CellTest, PenSlotsFollowTheMajority) {
  // Pen n is 2n in the attribute byte; slot (n + 1) * 50.
  struct Case {
    uint8_t a, b, c;
    int32_t slot;
  } cases[] = {{4, 4, 6, 150}, {4, 6, 0, 0}, {0, 0, 10, 300}};
  for (const Case& c : cases) {
    SetCorners(c.a, c.b, c.c, 0);
    const CellShade s = Shade();
    ASSERT_GT(s.facing[0], 0.0f);
    EXPECT_EQ(s.brush[0] / 50 * 50, c.slot) << int(c.a) << " " << int(c.b) << " " << int(c.c);
  }
}

TEST_F(CellTest, PaintNeedsAllThreeCorners) {
  SetCorners(1, 1, 0, 1);  // triangle 1 lacks C, triangle 2 (D, B, C) lacks C too
  CellShade s = Shade();
  EXPECT_LT(s.brush[0], SLOT_PENKI);
  EXPECT_LT(s.brush[1], SLOT_PENKI);
  SetCorners(1, 1, 1, 0);  // triangle 1 painted, triangle 2 not
  s = Shade();
  EXPECT_EQ(s.brush[0] / 50 * 50, SLOT_PENKI);
  EXPECT_LT(s.brush[1], SLOT_PENKI);
}

TEST_F(CellTest, InterferenceOverEveryMark) {
  cut_sound_state = CUT_SOUND_INTERFERENCE;
  for (uint8_t a : {uint8_t{0}, uint8_t{1}, uint8_t{4}, uint8_t{0x21}}) {
    SetCorners(a, a, a, a);
    const CellShade s = Shade();
    EXPECT_EQ(s.brush[0] / 50 * 50, SLOT_INTERFERENCE);
    EXPECT_EQ(s.brush[1] / 50 * 50, SLOT_INTERFERENCE);
  }
  // Flat cells too, on the fast path and on the marked path.
  for (int32_t k = 0; k < 9; ++k) grid_heights[k] = 10.0f;
  surface_state = 0;
  SetCorners(0, 0, 0, 0);
  EXPECT_EQ(Shade().brush[0] / 50 * 50, SLOT_INTERFERENCE);
  SetCorners(1, 1, 1, 1);
  EXPECT_EQ(Shade().brush[1] / 50 * 50, SLOT_INTERFERENCE);
}

TEST_F(CellTest, CutDirectionColoursInColourMode1) {
  settings.colour_mode = 1;
  SetCorners(0x20, 0x20, 0x10, 0x30);  // down-cut twice: class 2, slot 150
  EXPECT_EQ(Shade().brush[0] / 50 * 50, 150);
  settings.colour_mode = 0;
  EXPECT_EQ(Shade().brush[0] / 50 * 50, 0);  // no pen bits
}

TEST_F(CellTest, NarrowLastColumnShadesWithTheSpanRatio) {
  // A cell 1 node wide and 2 rows deep: the x difference is scaled by 1/2.
  MakeBlock(3, 3, 1.0, 10.0);
  work_state = WORK_SURFACE;
  surface_state = 2;
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 3; ++i) grid_heights[i + j * 3] = 10.0f - 1.0f * i;
  CellShade narrow;
  ShadeCellQuad(1, 2, 1, 0, 2, 2, &narrow);
  const double d = 1.0 * 1.0 / 2.0, e = 0.0, span = 1.0;
  const double len = std::sqrt(d * d + e * e + span * span);
  const double* eye = view_state.eye_vector;
  const float facing = static_cast<float>(static_cast<float>(d / len) * eye[0] + static_cast<float>(span / len) * eye[2]);
  EXPECT_FLOAT_EQ(narrow.facing[0], facing);
  int32_t level = 0;
  ComputeShadeLevel(static_cast<float>(d / len), 0.0f, static_cast<float>(span / len), &level);
  EXPECT_EQ(narrow.brush[0], level);
  // The same slope in a square cell has no factor.
  CellShade square;
  ShadeCellQuad(1, 2, 1, 0, 1, 1, &square);
  EXPECT_NE(square.facing[0], narrow.facing[0]);
}

TEST_F(CellTest, BackFacingTrianglesHaveNoBrush) {
  // A slope so steep away from the viewer that it faces backwards.
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 3; ++i) grid_heights[i + j * 3] = 10.0f + 20.0f * j;
  view_state.view_angle_a = 180.0f;  // viewer on +y, looking at the far side
  UpdateViewRotation();
  const CellShade s = Shade();
  EXPECT_LE(s.facing[0], 0.0f);
  EXPECT_EQ(s.brush[0], SHADE_BRUSH_UNSET);
}

// ---- golden renders -------------------------------------------------------------------

struct GoldenCase {
  const char* name;
  float a, b;
  int mesh;
};

TEST_F(RenderTest, PocketGoldenImages) {
  const GoldenCase cases[] = {
      {"pocket_315_45.png", 315.0f, 45.0f, 0},
      {"pocket_60_30.png", 60.0f, 30.0f, 0},
      {"pocket_mesh_315_45.png", 315.0f, 45.0f, 1},
      {"pocket_mesh_60_30.png", 60.0f, 30.0f, 1},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakePocket();
    settings.mesh_mode = c.mesh;
    SetView(c.a, c.b, 1, 0);
    Render();
    golden::ExpectGoldenPng(target_, Area(), std::string("render/") + c.name);
  }
}

TEST_F(RenderTest, UncutBlockGoldenImage) {
  MakeBlock(41, 31, 1.0, 10.0);
  work_state = WORK_BLOCK;
  surface_state = 0;
  grid_attributes[0] = 1;  // the painted top of a block
  SetView(315.0f, 45.0f, 1, 1);
  Render();
  golden::ExpectGoldenPng(target_, Area(), "render/block_315_45.png");
}

TEST_F(RenderTest, PartOutsideTheAreaShowsOnlyBackgroundAndWalls) {
  MakePocket();
  SetView(315.0f, 45.0f, 0, 1);
  // Move the part up until its top face lies above the area and only its
  // near walls reach into it.
  const int32_t near_y = grid_screen_points[grid_cells + grid_last_i];  // node (last, 0), the lowest top point
  view_state.view_centre[1] -= near_y - view_state.draw_area_rect.top + 2;
  ProjectGridToScreen();
  for (int32_t k = 0; k < grid_cells; ++k) ASSERT_LT(grid_screen_points[grid_cells + k], view_state.draw_area_rect.top);
  Render();
  golden::ExpectGoldenPng(target_, Area(), "render/outside_315_45.png");
  // Outside the drawing area nothing is drawn at all.
  for (int32_t y = 0; y < target_.height; ++y)
    for (int32_t x = 0; x < VIEW_AREA_LEFT; ++x)
      ASSERT_EQ(target_.pixels[static_cast<size_t>(y) * target_.stride + x], gdi_objects.background_brush);
}

TEST_F(RenderTest, GridCellLeavesOutATriangleFacingAway) {
  // One cell whose triangle 2 faces away from the viewer; drawn alone it
  // must leave that triangle's pixels alone (it has no brush).
  MakeBlock(3, 3, 1.0, 10.0);
  work_state = WORK_SURFACE;
  surface_state = 2;
  SetView(45.0f, 45.0f, 0, 0);  // the viewer on the -x, -y side
  grid_heights[4] = 0.0f;       // D = (1, 1) sunk far below A, B, C: triangle 2 leans away
  ProjectGridToScreen();
  CellShade s;
  ShadeCellQuad(0, 1, 1, 0, 1, 1, &s);
  ASSERT_GT(s.facing[0], 0.0f);
  ASSERT_LE(s.facing[1], 0.0f);
  ASSERT_EQ(AllocateSurface(target_, kClientRight, kClientBottom, 0x123456), 1);
  DrawGridCell(&target_, view_state.draw_area_rect, 0, 1, 1, 0, 1, 1);
  int64_t painted = 0, other = 0;
  for (uint32_t p : target_.storage) {
    if (p == 0x123456) continue;
    if (p == gdi_objects.shade_brushes[static_cast<size_t>(s.brush[0])]) ++painted;
    else ++other;
  }
  EXPECT_GT(painted, 0);
  EXPECT_EQ(other, 0);
}

TEST_F(RenderTest, OneCutNodeRedrawsEveryCellAroundItWhole) {
  // At display step 3 a drawn cell spans three node pitches: lowering one
  // drawn node changes the shade of the four cells around it, far beyond one
  // pitch of the touched rectangle.
  MakePocket();
  SetView(315.0f, 45.0f, 0, 0);
  view_state.optimize_dots = static_cast<float>(3.0 * view_state.zoom * grid_pitch * 1.1111111111111112);
  ComputeDisplayStep(1);
  ProjectGridToScreen();
  ASSERT_EQ(view_state.display_step, 3);
  Render();
  const int32_t i = 36, j = 27;  // a drawn node on the top face
  const size_t k = static_cast<size_t>(i + j * grid_nx);
  ResetDirtyRect();
  const int32_t old_x = grid_screen_points[k], old_y = grid_screen_points[grid_cells + k];
  grid_heights[k] = 9.0f;
  ProjectPointInt(i * grid_pitch, j * grid_pitch, grid_heights[k], &grid_screen_points[k],
                  &grid_screen_points[grid_cells + k]);
  dirty_rect[DIRTY_MIN_X] = std::min(old_x, grid_screen_points[k]);
  dirty_rect[DIRTY_MAX_X] = std::max(old_x, grid_screen_points[k]);
  dirty_rect[DIRTY_MIN_Y] = std::min(old_y, grid_screen_points[grid_cells + k]);
  dirty_rect[DIRTY_MAX_Y] = std::max(old_y, grid_screen_points[grid_cells + k]);
  RedrawWorkpieceRegion(&target_, 0);
  // The region holds the screen boxes of all four cells with that corner.
  const ScreenRect r = last_redrawn_region;
  for (int32_t dj : {-3, 3}) {
    for (int32_t di : {-3, 3}) {
      const size_t q = static_cast<size_t>(i + di + (j + dj) * grid_nx);
      EXPECT_LE(r.left, grid_screen_points[q]);
      EXPECT_GE(r.right, grid_screen_points[q]);
      EXPECT_LE(r.top, grid_screen_points[grid_cells + q]);
      EXPECT_GE(r.bottom, grid_screen_points[grid_cells + q]);
    }
  }
  Surface fresh;
  ASSERT_EQ(AllocateSurface(fresh, target_.width, target_.height, 0), 1);
  RenderWorkpiece(&fresh);
  EXPECT_TRUE(target_.storage == fresh.storage);
}

// ---- region redraws during a cut --------------------------------------------------------

struct RedrawCase {
  int32_t decimate;  // 0: display step 1; 1: "OPTIMIZE DOTS" 3 gives a larger step
  int perspective;
  float a, b;
};
std::string RedrawName(const RedrawCase& c) {
  std::string n = std::string(c.decimate ? "decimated" : "step1") + (c.perspective ? "_perspective" : "_parallel");
  if (c.a != 315.0f || c.b != 45.0f) n += "_" + std::to_string(static_cast<int>(c.a)) + "_" + std::to_string(static_cast<int>(c.b));
  return n;
}
// Listings and failures name the case, not its bytes.
void PrintTo(const RedrawCase& c, std::ostream* os) { *os << RedrawName(c); }

class RegionRedrawTest : public RenderTest, public ::testing::WithParamInterface<RedrawCase> {};

TEST_P(RegionRedrawTest, BackBufferEqualsAFreshFullRender) {
  const RedrawCase c = GetParam();
  MakePocket();
  SetView(c.a, c.b, c.perspective, 0);
  if (c.decimate) {
    // "OPTIMIZE DOTS" chosen so that every third node is drawn.
    view_state.optimize_dots = static_cast<float>(3.0 * view_state.zoom * grid_pitch * 1.1111111111111112);
    ComputeDisplayStep(1);
    ProjectGridToScreen();
    ASSERT_EQ(view_state.display_step, 3);
  }
  Render();
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  move_pitch = 0.5;
  // A slot at z 7 across the pocket wall, the pocket and the ramp, and a
  // diagonal pass back.
  const double path[][3] = {{2.0, 15.0, 7.0}, {38.0, 15.0, 7.0}, {20.0, 28.0, 7.5}};
  int64_t redraws = 0;
  for (int seg = 0; seg + 1 < 3; ++seg) {
    current_motion.motion_mode = MOTION_LINE;
    for (int k = 0; k < 3; ++k) {
      current_motion.move_start_point[k] = path[seg][k];
      current_motion.current_position[k] = path[seg + 1][k];
    }
    ASSERT_EQ(ClassifyMove(), MOVE_STEPPED);
    const int32_t n = CountMoveSteps();
    double step[3];
    ComputeStepVector(n, step);
    for (int32_t i = 1; i <= n; ++i) {
      double p[3], prev[3];
      ComputeStepPoint(i, p, prev);
      for (int k = 0; k < 3; ++k) control_point[k] = p[k];
      Stamp(RUN_CUT, i, step);
      RedrawWorkpieceRegion(&target_, 0);
      if (last_redrawn_region.right > last_redrawn_region.left) ++redraws;
    }
  }
  // At display step 3 a step whose cuts all fall between drawn nodes
  // changes no picture and redraws nothing.
  ASSERT_GT(redraws, c.decimate ? 12 : 20);
  Surface fresh;
  ASSERT_EQ(AllocateSurface(fresh, target_.width, target_.height, 0), 1);
  ProjectGridToScreen();
  RenderWorkpiece(&fresh);
  const RasterRect a = Area();
  int64_t differing = 0;
  for (int32_t y = a.top; y < a.bottom; ++y)
    for (int32_t x = a.left; x < a.right; ++x)
      differing += target_.pixels[static_cast<size_t>(y) * target_.stride + x] !=
                   fresh.pixels[static_cast<size_t>(y) * fresh.stride + x];
  EXPECT_EQ(differing, 0);
  if (differing) {
    // Both pictures beside the test binary for a look (never into the tree).
    Surface part;
    ASSERT_EQ(AllocateSurface(part, a.right - a.left, a.bottom - a.top, 0), 1);
    CopyRect(part, 0, 0, part.width, part.height, target_, a.left, a.top);
    WriteSurfacePng(part, "region_redraw.actual.png");
    CopyRect(part, 0, 0, part.width, part.height, fresh, a.left, a.top);
    WriteSurfacePng(part, "region_redraw.fresh.png");
    FreeSurface(part);
    ADD_FAILURE() << "the redrawn back buffer differs from a fresh render: region_redraw.actual.png and "
                     "region_redraw.fresh.png in the test's folder";
  }
  FreeSurface(fresh);
}

INSTANTIATE_TEST_SUITE_P(Steps, RegionRedrawTest,
                         ::testing::Values(RedrawCase{0, 0, 315.0f, 45.0f}, RedrawCase{0, 1, 315.0f, 45.0f},
                                           RedrawCase{1, 0, 315.0f, 45.0f}, RedrawCase{1, 1, 315.0f, 45.0f},
                                           RedrawCase{0, 1, 60.0f, 30.0f}, RedrawCase{1, 1, 60.0f, 30.0f}),
                         [](const ::testing::TestParamInfo<RedrawCase>& info) { return RedrawName(info.param); });

TEST_F(RenderTest, InterferenceStepRedrawsInRed) {
  MakePocket();
  SetView(315.0f, 45.0f, 0, 0);
  Render();
  MakeTool(Shape(TOOL_FLAT, 4.0f, 0.0f));
  cut_sound_state = CUT_SOUND_INTERFERENCE;
  ResetDirtyRect();
  // One redraw over a rectangle of the top face.
  const RasterPoint p = {grid_screen_points[35 + 25 * 41], grid_screen_points[grid_cells + 35 + 25 * 41]};
  dirty_rect[DIRTY_MIN_X] = p.x - 3;
  dirty_rect[DIRTY_MAX_X] = p.x + 3;
  dirty_rect[DIRTY_MIN_Y] = p.y - 3;
  dirty_rect[DIRTY_MAX_Y] = p.y + 3;
  RedrawWorkpieceRegion(&target_, 0);
  const ScreenRect r = last_redrawn_region;
  ASSERT_GT(r.right, r.left);
  for (int32_t y = p.y - 3; y <= p.y + 3; ++y) {
    for (int32_t x = p.x - 3; x <= p.x + 3; ++x) {
      const uint32_t px = target_.pixels[static_cast<size_t>(y) * target_.stride + x];
      bool red = false;
      for (int32_t l = 0; l < SHADE_LEVELS; ++l) red |= px == gdi_objects.shade_brushes[static_cast<size_t>(SLOT_INTERFERENCE + l)];
      EXPECT_TRUE(red) << x << "," << y;
    }
  }
}

}  // namespace
