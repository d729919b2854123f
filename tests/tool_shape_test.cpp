// The tool image: the profile of every sample tool with every length kind
// and arbor kind, the faults of odd tool records (no NaN point), 32-bit ring
// points, the recorded box that holds every drawn pixel, the plan-view box,
// and a changed tool colour that shows at once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/hook_wiring.h"
#include "app/overlay_hooks.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/tool_profile.h"
#include "display/gdi_objects.h"
#include "display/tool_shape.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"
#include "nc/machine_file.h"
#include "nc/tool_file.h"
#include "test_support.h"

namespace {

class ToolShapeTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    command_line = CommandLineState{};
    command_line.batch_no_display = 0;
    settings.tool_display = 1;
    settings.tool_top_colour_mode = 0;
    grid_pitch = 0.5;
    for (const char* f : {"SAMPLE.TTL", "SAMPLE_HOLDER.ATL", "VMC_3AXIS.MTL"})
      WriteFileBytes(Path(f), ReadFileBytes(SamplePath(f)));
    definition_files.machine_file_path = Path("VMC_3AXIS.MTL");
    ReadMachineDefinition();
    InstallOverlayHooks();
    definition_files.tool_file_path = Path("SAMPLE.TTL");
    ReadToolTable();
    CreateGdiResources();
  }
  void TearDown() override {
    FreeToolShapeBuffers();
    build_tool_shape_hook = nullptr;
    command_line.batch_no_display = 1;
    TempDirTest::TearDown();
  }
  static double R(int32_t k) { return tool_shape.profile_radii[static_cast<size_t>(k)]; }
  static double Z(int32_t k) { return tool_shape.profile_heights[static_cast<size_t>(k)]; }
};

ArborShape TenSections(int32_t kind) {
  ArborShape a;
  a.defined = 1;
  a.kind = kind;
  a.count = ARBOR_MAX_SECTIONS;
  for (int32_t i = 0; i <= ARBOR_MAX_SECTIONS; ++i) a.diameters[i] = 30.0f + 2.0f * static_cast<float>(i);
  for (int32_t i = 0; i < ARBOR_MAX_SECTIONS; ++i) {
    a.lengths[i] = 5.0f;
    a.section_codes[i] = i % 2;
  }
  return a;
}

ToolLength LengthOfKind(int32_t kind) {
  ToolLength l;
  l.kind = kind;
  if (kind == LENGTH_2 || kind == LENGTH_2A) {
    const float v[6] = {60, 30, 10, 0, 0, 24};
    for (int i = 0; i < 6; ++i) l.values[i] = v[i];
  } else if (kind == LENGTH_3 || kind == LENGTH_3A) {
    const float v[6] = {130, 40, 10, 3, 10, 20};
    for (int i = 0; i < 6; ++i) l.values[i] = v[i];
  } else {
    l.values[0] = 60;
  }
  return l;
}

// Points the Part adds after the shank count for a tool whose last shank
// point lies at height `last_z`.
int32_t ExpectedClosingPoints(const ToolLength& len, const ArborShape& arbor, double last_r, double last_z) {
  if (!arbor.defined) {
    const double top = len.kind == LENGTH_NONE ? 6.0 * last_r : len.values[0];
    return top > last_z ? 1 : 0;
  }
  int32_t n = 1;
  if (arbor.kind == ARBOR_TRIPLES) {
    n += 1 + arbor.count;
    for (int32_t i = 0; i < arbor.count; ++i) n += arbor.section_codes[i] == 0 ? 1 : 0;
  } else {
    n += (arbor.kind == ARBOR_PAIRS ? 2 : 1) * arbor.count;
  }
  return n;
}

int32_t ExpectedShankPoints(int32_t kind, double rt, double holder_radius) {
  int32_t n = (rt < holder_radius || kind > LENGTH_1) ? 1 : 0;
  if (kind == LENGTH_3 || kind == LENGTH_3A) n += 2;
  if (kind == LENGTH_2 || kind == LENGTH_2A) n += 1;
  return n;
}

TEST_F(ToolShapeTest, EverySampleToolWithEveryLengthAndArborKind) {
  const int32_t kinds[] = {LENGTH_NONE, LENGTH_2, LENGTH_3, LENGTH_2A, LENGTH_3A};
  const int32_t arbors[] = {-1, ARBOR_PAIRS, ARBOR_STEPS, ARBOR_TRIPLES};
  int32_t tools = 0;
  for (int32_t n = 1; n <= highest_tool_no; ++n) {
    if (!tool_shapes[static_cast<size_t>(n)].defined) continue;
    ++tools;
    const ToolShape sample = tool_shapes[static_cast<size_t>(n)];
    for (int32_t kind : kinds) {
      for (int32_t arbor_kind : arbors) {
        SCOPED_TRACE("tool " + std::to_string(n) + " length kind " + std::to_string(kind) + " arbor " +
                     std::to_string(arbor_kind));
        tool_shapes[static_cast<size_t>(n)] = sample;
        tool_length_records[static_cast<size_t>(n)] = LengthOfKind(kind);
        const ArborShape arbor = arbor_kind < 0 ? ArborShape{} : TenSections(arbor_kind);
        arbor_shape_records[static_cast<size_t>(n)] = arbor;
        ASSERT_EQ(SelectTool(n, 1, 0.0), 1);
        const CurrentTool& t = current_tool_profile;
        const ToolShapeBuffers& b = tool_shape;
        ASSERT_GT(b.profile_count, 1);
        ASSERT_LE(b.profile_count, TOOL_PROFILE_MAX_POINTS);
        EXPECT_EQ(b.has_arbor, arbor.defined);
        for (int32_t k = 0; k < b.profile_count; ++k) {
          ASSERT_TRUE(std::isfinite(R(k)) && std::isfinite(Z(k))) << k;
          // The radius mill's edge is a half round below its flat: its
          // samples go down and up again. An oval narrower than the tool has
          // its corner arc centred on the rim, so its profile dips there, as
          // the cutting profile does.
          const bool dips = t.current_tool.type == TOOL_RADIUS_MILL ||
                            (t.current_tool.type == TOOL_OVAL && t.corner_start_radius == t.current_tool.diameter / 2.0);
          if (k > 0 && !dips) {
            EXPECT_GE(Z(k), Z(k - 1)) << "point " << k;
          }
        }
        // Pen counts: the shank after the cutting part (the A kinds count
        // the shank as cutting), then the closing point and the arbor.
        const int32_t shank_points = ExpectedShankPoints(kind, t.tool_top_radius, t.holder_radius);
        if (kind == LENGTH_2A || kind == LENGTH_3A) {
          EXPECT_EQ(b.cutting_count, b.shank_count);
        } else {
          EXPECT_EQ(b.shank_count - b.cutting_count, shank_points);
        }
        EXPECT_EQ(b.profile_count - b.shank_count, ExpectedClosingPoints(t.current_tool_length, arbor, R(b.shank_count - 1), Z(b.shank_count - 1)));
        // Ball and bull corners lie on the corner arc.
        if (t.current_tool.type == TOOL_BALL || t.current_tool.type == TOOL_BULL) {
          const double xc = t.corner_centre_radius, xs = t.side_start_radius, xl = t.corner_start_radius;
          const double rr = t.tool_corner_radius, zc = t.corner_centre_height;
          int32_t on_arc = 0;
          for (int32_t k = 1; k < b.cutting_count; ++k) {
            if (!(R(k) > xc && R(k) <= xs) || Z(k) > zc) continue;
            const double d = R(k) - xl, h = zc - Z(k);
            EXPECT_NEAR(d * d + h * h, rr * rr, 1e-9) << "point " << k;
            ++on_arc;
          }
          EXPECT_GE(on_arc, 5);
        }
        // Arbor points sit at the section radii (diameters / 2) and heights.
        if (arbor.defined) {
          EXPECT_DOUBLE_EQ(Z(b.shank_count), t.section_heights[0]);
          const int32_t last = b.profile_count - 1;
          const float top_d = arbor.kind == ARBOR_TRIPLES ? arbor.diameters[arbor.count] : arbor.diameters[arbor.count - 1];
          EXPECT_DOUBLE_EQ(R(last), top_d / 2.0);
          EXPECT_DOUBLE_EQ(Z(last), t.section_heights[arbor.count]);
          for (int32_t k = b.shank_count + 1; k < b.profile_count; ++k) {
            bool height_ok = false, radius_ok = false;
            for (int32_t s = 0; s <= arbor.count; ++s) height_ok |= Z(k) == t.section_heights[s];
            for (int32_t s = 0; s <= ARBOR_MAX_SECTIONS; ++s) radius_ok |= R(k) == arbor.diameters[s] / 2.0;
            EXPECT_TRUE(height_ok && radius_ok) << "arbor point " << k << " (" << R(k) << ", " << Z(k) << ")";
          }
        }
        // Every ring point is the profile radius turned by 10 degrees.
        const size_t top = static_cast<size_t>((b.profile_count - 1) * TOOL_RING_POINTS + 9);
        EXPECT_NEAR(b.ring_x[top], 0.0, 1e-12);
        EXPECT_NEAR(b.ring_y[top], R(b.profile_count - 1), 1e-12);
      }
    }
  }
  EXPECT_EQ(tools, 10);
}

TEST_F(ToolShapeTest, SampleBallWithItsHolderAndTheMachineAttachment) {
  // Tool 1: BALL 10, 40 with LENGTH 60 and the file's ARBOR2 holder.
  ASSERT_EQ(SelectTool(1, 1, 0.0), 1);
  const ToolShapeBuffers& b = tool_shape;
  // Tip, ten corner samples (5 mm at pitch 0.5), the flute top at 40, the
  // closing point at the protrusion 60, four stepped arbor sections.
  ASSERT_EQ(b.cutting_count, 12);
  EXPECT_EQ(b.shank_count, 12);
  ASSERT_EQ(b.profile_count, 17);
  EXPECT_DOUBLE_EQ(R(10), 5.0);
  EXPECT_DOUBLE_EQ(Z(10), 5.0);
  EXPECT_DOUBLE_EQ(R(11), 5.0);
  EXPECT_DOUBLE_EQ(Z(11), 40.0);
  EXPECT_DOUBLE_EQ(Z(12), 60.0);
  const double want[4][2] = {{10, 90}, {16, 115}, {22.5, 135}, {31.5, 145}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(R(13 + i), want[i][0]);
    EXPECT_DOUBLE_EQ(Z(13 + i), want[i][1]);
  }
  EXPECT_EQ(b.has_arbor, 1);
  // The attachment sits on the arbor: two squares 160 and 260 wide.
  view_state.view_angle_a = 315.0f;
  view_state.view_angle_b = 45.0f;
  UpdateViewRotation();
  const double at[3] = {0, 0, 0};
  ProjectToolShape(at);
  ASSERT_EQ(b.attachment_sections, 2);
  int32_t x = 0, y = 0;
  ProjectPointInt(-80.0 - grid_origin[0], -80.0 - grid_origin[1], 145.0 - current_tool_profile.current_tool_shift, &x, &y);
  EXPECT_EQ(b.attachment_corners[0][0].x, x);
  EXPECT_EQ(b.attachment_corners[0][0].y, y);
  ProjectPointInt(-130.0 - grid_origin[0], 130.0 - grid_origin[1], 145.0 + 80.0 + 150.0 - current_tool_profile.current_tool_shift,
                  &x, &y);
  EXPECT_EQ(b.attachment_corners[1][7].x, x);
  EXPECT_EQ(b.attachment_corners[1][7].y, y);
}

TEST_F(ToolShapeTest, OddToolRecordsGiveNoNanPoint) {
  struct Case {
    const char* name;
    int32_t type;
    float d, corner, centre, radial;
  };
  const Case cases[] = {
      // A radius mill without radius: the inner samples would divide 0 by 0.
      {"radius mill R0", TOOL_RADIUS_MILL, 20, 0, 4, 3},
      // An oval whose corner arc cannot reach the ellipse (the sample's OVALR).
      {"oval, arc off the ellipse", TOOL_OVAL, 16, 1, 6, 3},
      {"oval without corner", TOOL_OVAL, 16, 0, 8, 3},
      // A concave corner (BULL with a negative radius).
      {"concave corner", TOOL_GENERAL, 10, -2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolShape s;
    s.defined = 1;
    s.type = c.type;
    s.diameter = c.d;
    s.corner_radius = c.corner;
    s.corner_centre_offset = c.centre;
    s.radial_corner_radius = c.radial;
    s.effective_length = 20;
    tool_shapes[3] = s;
    tool_length_records[3] = LengthOfKind(LENGTH_1);
    arbor_shape_records[3] = ArborShape{};
    ASSERT_EQ(SelectTool(3, 1, 0.0), 1);
    const ToolShapeBuffers& b = tool_shape;
    for (int32_t k = 0; k < b.profile_count; ++k) {
      EXPECT_TRUE(std::isfinite(R(k))) << k;
      EXPECT_TRUE(std::isfinite(Z(k))) << k;
    }
    const double at[3] = {10, 10, 0};
    ProjectToolShape(at);
    for (int32_t i = 0; i < b.profile_count * TOOL_RING_POINTS; ++i) {
      ASSERT_GT(b.ring_screen_x[static_cast<size_t>(i)], -100000) << i;
      ASSERT_LT(b.ring_screen_x[static_cast<size_t>(i)], 100000) << i;
    }
    if (c.type == TOOL_RADIUS_MILL) {
      // The flat at f = 3 out to e = 4, down to the (zero) radius, then the
      // two ends of the arc at D/2: no inner samples.
      ASSERT_GE(b.cutting_count, 5);
      EXPECT_DOUBLE_EQ(Z(0), 3.0);
      EXPECT_DOUBLE_EQ(R(1), 4.0);
      EXPECT_DOUBLE_EQ(Z(2), 0.0);
      EXPECT_DOUBLE_EQ(R(3), 10.0);
      EXPECT_DOUBLE_EQ(R(4), 10.0);
      EXPECT_EQ(b.cutting_count, 5);
    }
  }
}

TEST_F(ToolShapeTest, RingPointsFarOffScreenKeepTheirPlace) {
  // Zoomed in on the tip, the arbor's ring points lie far beyond the 16-bit
  // range; they keep their 32-bit positions, so the generator lines through
  // the view stay straight.
  ASSERT_EQ(SelectTool(1, 1, 0.0), 1);
  view_state.view_angle_a = 315.0f;
  view_state.view_angle_b = 45.0f;
  view_state.perspective = 0;
  UpdateViewRotation();
  SetViewDrawArea(VIEW_AREA_LEFT + 400, VIEW_AREA_TOP + 300);
  view_state.zoom = 400.0;
  const double at[3] = {view_state.rotation_centre[0], view_state.rotation_centre[1], 0};
  view_state.rotation_centre[2] = at[2] - current_tool_profile.current_tool_shift;
  ProjectToolShape(at);
  const ToolShapeBuffers& b = tool_shape;
  int32_t beyond = 0;
  for (int32_t k = 0; k < b.profile_count; ++k) {
    for (int32_t m = 0; m < TOOL_RING_POINTS; ++m) {
      const size_t i = static_cast<size_t>(k * TOOL_RING_POINTS + m);
      double x = 0, y = 0;
      ProjectPointExact(at[0] + work_offset[0] - grid_origin[0] + b.ring_x[i], at[1] + work_offset[1] - grid_origin[1] + b.ring_y[i],
                        at[2] + work_offset[2] - current_tool_profile.current_tool_shift + Z(k), &x, &y);
      EXPECT_EQ(b.ring_screen_x[i], static_cast<int32_t>(std::trunc(x)));
      EXPECT_EQ(b.ring_screen_y[i], static_cast<int32_t>(std::trunc(y)));
      if (std::fabs(y) > 32767.0) ++beyond;
    }
  }
  EXPECT_GT(beyond, 36);
}

class ToolBoxTest : public ToolShapeTest {
 protected:
  void SetUp() override {
    ToolShapeTest::SetUp();
    grid_origin[0] = grid_origin[1] = 0;
    work_offset[0] = work_offset[1] = work_offset[2] = 0;
    SetViewDrawArea(VIEW_AREA_LEFT + 600, VIEW_AREA_TOP + 500);
    ASSERT_EQ(AllocateSurface(dc_, VIEW_AREA_LEFT + 600, VIEW_AREA_TOP + 500, kBack), 1);
  }
  void TearDown() override {
    FreeSurface(dc_);
    ToolShapeTest::TearDown();
  }
  void Look(float a, float b, double zoom) {
    view_state.view_angle_a = a;
    view_state.view_angle_b = b;
    view_state.perspective = 1;
    view_state.eye_distance = 2000;
    UpdateViewRotation();
    view_state.zoom = zoom;
  }
  static constexpr uint32_t kBack = 0x00102030;
  Surface dc_;
};

TEST_F(ToolBoxTest, TheBoxHoldsEveryPixelOfTheFrame) {
  struct View {
    float a, b;
  };
  const View views[] = {{315, 45}, {60, 30}, {0, 0}, {135, 90}};
  for (int32_t n = 1; n <= 10; ++n) {
    for (const View& v : views) {
      SCOPED_TRACE("tool " + std::to_string(n) + " view " + std::to_string(v.a) + "/" + std::to_string(v.b));
      ASSERT_EQ(SelectTool(n, 1, 0.0), 1);
      Look(v.a, v.b, 1.3);
      view_state.rotation_centre[0] = 20;
      view_state.rotation_centre[1] = 20;
      view_state.rotation_centre[2] = 0;
      FillRect(dc_, RasterRect{0, 0, dc_.width, dc_.height}, kBack);
      const double at[3] = {20.3, 19.6, current_tool_profile.current_tool_shift - 40.0};
      ProjectToolShape(at);
      DrawToolShape(dc_);
      const PendingBlitRect box = pending_blit_rect;
      const RasterRect copy = ToolBoxCopyRect(box.min_x, box.min_y, box.max_x, box.max_y);
      int32_t drawn = 0;
      for (int32_t y = 0; y < dc_.height; ++y) {
        for (int32_t x = 0; x < dc_.width; ++x) {
          if (GetSurfacePixel(dc_, x, y) == kBack) continue;
          ++drawn;
          ASSERT_TRUE(x >= copy.left && x < copy.right && y >= copy.top && y < copy.bottom) << x << "," << y;
        }
      }
      EXPECT_GT(drawn, 0);
    }
  }
}

TEST_F(ToolBoxTest, PlanViewBoxIsASquareOfTheTopRadius) {
  // A flat end mill without holder or arbor: the top of its cutting part is
  // its widest ring. zoom * r = 12 * 0.85 = 10.2 px, the axis point exactly
  // between two pixels, so no ring point strays past the square.
  ToolShape s;
  s.defined = 1;
  s.type = TOOL_FLAT;
  s.diameter = 1.7f;
  s.effective_length = 5;
  tool_shapes[3] = s;
  tool_length_records[3] = LengthOfKind(LENGTH_1);
  arbor_shape_records[3] = ArborShape{};
  machine_definition.attachment_count = 0;
  ASSERT_EQ(SelectTool(3, 1, 0.0), 1);
  Look(0, 0, 12.0);
  view_state.view_centre[0] = 300.5;
  view_state.view_centre[1] = 200.5;
  view_state.rotation_centre[0] = 30;
  view_state.rotation_centre[1] = 40;
  const double at[3] = {30, 40, 0};
  ProjectToolShape(at);
  DrawToolShape(dc_);
  const int32_t h = static_cast<int32_t>(std::trunc(12.0 * s.diameter / 2.0));
  ASSERT_EQ(h, 10);
  EXPECT_EQ(pending_blit_rect.min_x, 300 - h);
  EXPECT_EQ(pending_blit_rect.max_x, 300 + h);
  EXPECT_EQ(pending_blit_rect.min_y, 200 - h);
  EXPECT_EQ(pending_blit_rect.max_y, 200 + h);
}

TEST_F(ToolShapeTest, ANewToolColourShowsAtOnce) {
  // Tool 1 draws in pen 0's colour, tool 2 in pen 2's (PEN 2 in the file).
  display_colours.pen_colours[0] = 0x00112233;
  display_colours.pen_colours[2] = 0x0000C000;
  CreateGdiResources();
  ASSERT_EQ(SelectTool(1, 1, 0.0), 1);
  EXPECT_EQ(gdi_objects.tool_top_pen.pen.colour, ColourRefToPixel(0x00112233));
  ASSERT_EQ(SelectTool(2, 1, 0.0), 1);
  EXPECT_EQ(gdi_objects.tool_top_pen.pen.colour, ColourRefToPixel(0x0000C000));
  EXPECT_EQ(current_tool_profile.tool_top_pen_changed, 0);
}

TEST_F(ToolShapeTest, NothingInNoDisplayMode) {
  FreeToolShapeBuffers();
  command_line.batch_no_display = 1;
  ASSERT_EQ(SelectTool(1, 1, 0.0), 1);
  EXPECT_EQ(tool_shape.allocated, 0);
  EXPECT_EQ(tool_shape.profile_count, 0);
}

}  // namespace
