// The STL check drawing: facet outlines land where the view projects the
// vertices, clipped to the surface; a damaged file reports 0.
#include <gtest/gtest.h>

#include <vector>

#include "common/types_grid.h"
#include "common/types_view.h"
#include "display/stl_wireframe.h"
#include "display/view_camera.h"
#include "stl_test_support.h"
#include "test_support.h"
#include "workpiece/stl_import.h"

namespace {

// Draws STL files into a small pixel buffer and checks which pixels are set. The fixture saves the
// global view state, sets a plain view from above and puts the old one back afterwards. With zoom
// 2, model point (10, 20) lands on pixel (50, 40), and Y grows upwards in the model but downwards
// on the surface.
class StlWireframeTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    saved_ = view_state;
    grid_origin[0] = grid_origin[1] = grid_origin[2] = 0;
    swing_load = 0;
    view_state.zoom = 2.0;
    view_state.rotation_centre[0] = 10;
    view_state.rotation_centre[1] = 20;
    view_state.rotation_centre[2] = 5;
    view_state.view_centre[0] = 50.5;
    view_state.view_centre[1] = 40.5;
    view_state.perspective = 0;
    view_state.view_angle_a = 0;
    view_state.view_angle_b = 0;
    // Has to follow the angle assignments, from which the rotation is derived.
    UpdateViewRotation();
    pixels_.assign(100 * 80, 0);
    // The surface only borrows this buffer, so pixels_ must not be resized while it is in use.
    surface_.pixels = pixels_.data();
    surface_.stride = 100;
    surface_.width = 100;
    surface_.height = 80;
  }
  void TearDown() override {
    view_state = saved_;
    TempDirTest::TearDown();
  }
  uint32_t At(int x, int y) const { return pixels_[y * 100 + x]; }
  ViewState saved_;
  std::vector<uint32_t> pixels_;
  WireframeSurface surface_;
};

TEST_F(StlWireframeTest, OutlinesAtTheProjectedVertices) {
  // One facet on screen, one far outside it (clipped away without harm).
  std::vector<TestFacet> f(2);
  f[0] = {{0, 0, 1}, {{10, 20, 0}, {20, 20, 0}, {10, 30, 0}}};
  // These vertices project up to two million pixels away, so the lines have to be clipped before
  // they are plotted.
  f[1] = {{0, 0, 1}, {{-1e6f, 20, 0}, {1e6f, 21, 0}, {10, 1e6f, 0}}};
  for (bool ascii : {false, true}) {
    // Cleared so that the second pass cannot succeed on pixels left by the first.
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    WriteFileBytes(Path("w.stl"), ascii ? MakeAsciiStl(f) : MakeBinaryStl(f, true));
    ASSERT_EQ(DrawStlWireframe(ascii ? STL_ASCII : STL_BINARY_SWAPPED, Path("w.stl"), &surface_), 1);
    EXPECT_EQ(At(50, 40), STL_WIREFRAME_COLOUR);
    EXPECT_EQ(At(70, 40), STL_WIREFRAME_COLOUR);
    EXPECT_EQ(At(50, 20), STL_WIREFRAME_COLOUR);
    EXPECT_EQ(At(60, 40), STL_WIREFRAME_COLOUR);  // on the edge Va-Vb
    // The edge runs from pixel (70, 40) to (50, 20), with its middle at (60, 30).
    EXPECT_EQ(At(60, 30), STL_WIREFRAME_COLOUR);  // on the edge Vb-Vc
    EXPECT_EQ(At(55, 36), 0u);                    // inside: outlines only
  }
}

TEST_F(StlWireframeTest, DamagedFileReportsZero) {
  WriteFileBytes(Path("bad.stl"), "solid\nfacet normal 0 0 1\nouter loop\nvertex 10 20 0\nvertex nan 0 0\n");
  EXPECT_EQ(DrawStlWireframe(STL_ASCII, Path("bad.stl"), &surface_), 0);
  EXPECT_EQ(DrawStlWireframe(STL_ASCII, Path("missing.stl"), &surface_), 0);
}

}  // namespace
