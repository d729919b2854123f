// Basic and merge models: resampling, loading from every file kind and its
// faults, and the merge into the work.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/binary_io.h"
#include "grid_edit_fixture.h"
#include "platform/message_box.h"
#include "stl_test_support.h"
#include "test_support.h"
#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/models.h"

namespace {

// The marker must come through loading and resampling unchanged, so the tests compare it exactly
// with EXPECT_EQ, not with a tolerance.
constexpr float NS = BASIC_MODEL_NO_SURFACE;

// The corner heights 0, 1, 2, 4 do not lie in one plane, so the result shows how the cell is
// split. At (0.25, 0.25) the triangle at the origin gives 0 + 0.25 * 1 + 0.25 * 2 = 0.75, where
// bilinear blending would give 0.8125. At (0.75, 0.75) the opposite triangle gives 4 - 0.25 * 2 -
// 0.25 * 3 = 2.75.
TEST(ResampleGrid, TwoByTwoCellSplitsAlongItsDiagonal) {
  const float src[4] = {0, 1, 2, 4};
  const double so[2] = {0, 0};
  float v = 0;
  const double a[2] = {0.25, 0.25}, b[2] = {0.75, 0.75};
  ResampleGrid(2, 2, so, 1.0, src, 1, 1, a, 1.0, &v);
  EXPECT_FLOAT_EQ(v, 0.75f);
  ResampleGrid(2, 2, so, 1.0, src, 1, 1, b, 1.0, &v);
  EXPECT_FLOAT_EQ(v, 2.75f);
}

// A plane is linear, so interpolation within a triangle has to return the formula's value wherever
// the target nodes fall. An error in the index, origin or pitch arithmetic shows up as a height
// offset, and the different slopes in x and y expose swapped axes.
TEST(ResampleGrid, SlopedPlaneIsReproducedAtAnyShiftAndPitch) {
  const int nx = 21, ny = 17;
  const double so[2] = {-3, 2}, p = 0.5;
  std::vector<float> src(nx * ny);
  auto plane = [](double x, double y) { return 1.5 + 0.3 * x - 0.7 * y; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) src[i + j * nx] = float(plane(so[0] + i * p, so[1] + j * p));
  struct Case { double x0, y0, pitch; int nx, ny; };
  // The source spans x -3 to 7 and y 2 to 10. The 0.1 case ends right on that far edge (-3 + 100 *
  // 0.1 = 7, 2 + 80 * 0.1 = 10), so nodes on the last source column and row must still get a
  // height.
  for (const Case c : {Case{-3, 2, 0.5, 21, 17}, Case{-2.9, 2.13, 0.37, 20, 15}, Case{-3, 2, 0.1, 101, 81},
                       Case{-1.234, 3.3, 1.7, 5, 3}}) {
    const double o[2] = {c.x0, c.y0};
    std::vector<float> dst(c.nx * c.ny);
    ResampleGrid(nx, ny, so, p, src.data(), c.nx, c.ny, o, c.pitch, dst.data());
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) {
        const double x = c.x0 + i * c.pitch, y = c.y0 + j * c.pitch;
        const float v = dst[i + j * c.nx];
        if (x > so[0] + (nx - 1) * p + 1e-9 || y > so[1] + (ny - 1) * p + 1e-9) {
          EXPECT_EQ(v, NS);
        } else {
          EXPECT_NEAR(v, plane(x, y), 1e-5) << c.pitch << " " << i << " " << j;
        }
      }
  }
}

TEST(ResampleGrid, OutsideAndBesideAHoleHoldNoSurfaceAndOneNodeWideSourceIsSampledAlongIt) {
  // 3 x 3 source with a hole at the centre.
  const float src[9] = {1, 1, 1, 1, NS, 1, 1, 1, 1};
  const double so[2] = {0, 0};
  // Five targets at x = -1, 0, 1, 2, 3 and y = 0.25, so the row starts and ends one pitch outside
  // the source.
  const double o[2] = {-1, 0.25};
  std::vector<float> dst(5 * 1);
  ResampleGrid(3, 3, so, 1.0, src, 5, 1, o, 1.0, dst.data());
  EXPECT_EQ(dst[0], NS);     // outside
  EXPECT_EQ(dst[1], 1.0f);   // (0, 0.25): triangle of (0,0),(1,0),(0,1)
  // The point lies on the edge from (1, 0) to (1, 1), a quarter of the way to the hole. One corner
  // without surface is enough to void the result; blending the marker in as a height would produce
  // a false surface.
  EXPECT_EQ(dst[2], NS);     // (1, 0.25): leans on the hole
  EXPECT_EQ(dst[4], NS);     // outside
  // With one row there is no cell to split, so heights are interpolated in x alone: targets at x =
  // 0.5, 1 and 1.5 between 0, 2, 4 give 1, 2, 3. The target's y equals the row's own y of 5.
  const float row[3] = {0, 2, 4};
  const double ro[2] = {0, 5}, to[2] = {0.5, 5};
  float line[3];
  ResampleGrid(3, 1, ro, 1.0, row, 3, 1, to, 0.5, line);
  EXPECT_FLOAT_EQ(line[0], 1.0f);
  EXPECT_FLOAT_EQ(line[1], 2.0f);
  EXPECT_FLOAT_EQ(line[2], 3.0f);
}

// The model arrays, merge_load and the message log are globals shared between tests. They are
// therefore reset before each test, and the models are freed again afterwards, so that one test's
// model cannot pass for the result of the next one's load.
class ModelLoad : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    message_box_log.clear();
    merge_load = 0;
    FreeBasicModelHeights();
    FreeMergeModelHeights();
  }
  void TearDown() override {
    merge_load = 0;
    FreeBasicModelHeights();
    FreeMergeModelHeights();
    TempDirTest::TearDown();
  }
  // Work of 5 x 4 nodes, pitch 1 at (10, 20), floor 0, heights 9.
  void MakeWork() { MakeGrid(5, 4, 1.0, std::vector<float>(20, 9.0f), 0.0, 1, 10, 20); }
  // A model DMF: a plane z = x - 10 over its own grid.
  void WriteModelDmf(const std::string& path, int nx, int ny, double pitch, double x0, double y0, bool compressed) {
    // The file writers take only a path and save the current work grid, so this helper replaces
    // the work. Call MakeWork after it and before loading. Heights come out as x - 9, which at the
    // work's origin x = 10 and pitch 1 means i + 1 in work column i.
    std::vector<float> h(nx * ny);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) h[i + j * nx] = float(x0 + i * pitch - 10 + 1);
    MakeGrid(nx, ny, pitch, h, 0.0, 1, x0, y0);
    ASSERT_EQ(compressed ? WriteDmfzFile(path) : WriteDmfFile(path), 1);
  }
};

TEST_F(ModelLoad, DmfSameAndOtherGridCompressedAndDmfz) {
  struct Case { const char* name; int nx, ny; double pitch, x0; bool compressed; };
  // The 9 x 7 grids at pitch 0.5 cover the same 4 by 3 extent as the work, so they need resampling
  // but leave no node without surface. "packed.DMF" holds what WriteDmfzFile writes under the
  // plain ending, so compressed content has to load under that name too.
  for (const Case c : {Case{"same.dmf", 5, 4, 1.0, 10, false}, Case{"fine.dmf", 9, 7, 0.5, 10, false},
                       Case{"packed.DMF", 5, 4, 1.0, 10, true}, Case{"other.dmfz", 9, 7, 0.5, 10, true}}) {
    WriteModelDmf(Path(c.name), c.nx, c.ny, c.pitch, c.x0, 20, c.compressed);
    MakeWork();
    message_box_log.clear();
    ASSERT_EQ(LoadModelFile(NO_WINDOW, Path(c.name)), 1) << c.name;
    EXPECT_TRUE(message_box_log.empty()) << c.name;
    EXPECT_EQ(basis_load_format, 1);
    ASSERT_NE(basic_model_heights, nullptr);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 5; ++i) {
        // On the fine grids work column i falls on source column 2 * i, whose height is 10 + 2 * i
        // * 0.5 - 9 = i + 1, the same as on the equal grid.
        const float want = i <= (c.nx - 1) * c.pitch ? float(i + 1) : NS;
        EXPECT_NEAR(basic_model_heights[i + j * 5], want, 1e-5) << c.name << " " << i << " " << j;
      }
  }
}

TEST_F(ModelLoad, SameGridIsReadAsItIsAndNamesFollowThePathPolicy) {
  // A hole at node (3, 1): resampling would spread it to its neighbours,
  // a straight read keeps them.
  ASSERT_EQ(::mkdir(Path("Sub").c_str(), 0755), 0);
  std::vector<float> h(20);
  for (int k = 0; k < 20; ++k) h[k] = float(k % 5 + 1);
  h[3 + 1 * 5] = NS;
  MakeGrid(5, 4, 1.0, h, 0.0, 1, 10, 20);
  ASSERT_EQ(WriteDmfFile(Path("Sub/Model.DMF")), 1);
  // Puts back a work with the file's node counts, pitch and origin but height 9 everywhere, so the
  // heights checked below can only come from the file.
  MakeWork();
  // Another separator and another case than on the disk.
  ASSERT_EQ(LoadModelFile(NO_WINDOW, Path("sub\\model.dmf")), 1);
  EXPECT_TRUE(message_box_log.empty());
  for (int k = 0; k < 20; ++k) EXPECT_EQ(basic_model_heights[k], h[k]) << k;
}

TEST_F(ModelLoad, ModelSmallerThanTheWorkLeavesNoSurfaceOutside) {
  WriteModelDmf(Path("small.dmf"), 3, 2, 1.0, 10, 20, false);
  MakeWork();
  ASSERT_EQ(LoadModelFile(NO_WINDOW, Path("small.dmf")), 1);
  // The model covers x 10 to 12 and y 20 to 21. Node (2, 1) is its far corner and still has
  // surface; node (3, 0) at x = 13 and node (2, 2) at y = 22 lie just beyond it.
  EXPECT_FLOAT_EQ(basic_model_heights[2 + 1 * 5], 3.0f);
  EXPECT_EQ(basic_model_heights[3], NS);
  EXPECT_EQ(basic_model_heights[2 + 2 * 5], NS);
}

TEST_F(ModelLoad, StlFormsAsBasicAndMergeModels) {
  // A square at z 5 over x 10..12, y 20..22.
  const std::vector<TestFacet> facets = {{{0, 0, 1}, {{10, 20, 5}, {12, 20, 5}, {12, 22, 5}}},
                                         {{0, 0, 1}, {{10, 20, 5}, {12, 22, 5}, {10, 22, 5}}}};
  struct Case { const char* name; std::string bytes; int32_t kind; };
  for (const Case& c : {Case{"a.stl", MakeAsciiStl(facets), 2}, Case{"b.STL", MakeBinaryStl(facets, false), 3},
                        Case{"s.stl", MakeBinaryStl(facets, true), 4}}) {
    WriteFileBytes(Path(c.name), c.bytes);
    // merge_load selects which of the two model arrays the load fills. Each file goes through
    // both, since they differ in what stands for "nothing here".
    for (int32_t merge : {0, 1}) {
      MakeWork();
      merge_load = merge;
      ASSERT_EQ(LoadModelFile(NO_WINDOW, Path(c.name)), 1) << c.name;
      EXPECT_EQ(basis_load_format, c.kind);
      const float* m = merge ? merge_model_heights : basic_model_heights;
      ASSERT_NE(m, nullptr);
      // Node (1, 1) is the point (11, 21), on the diagonal shared by both facets, so the seam must
      // not leave a gap.
      EXPECT_FLOAT_EQ(m[1 + 1 * 5], 5.0f) << c.name;
      // Node (4, 3) at (14, 23) is outside the square. A basic model marks it as having no
      // surface, while a merge model holds height 0 there.
      EXPECT_EQ(m[4 + 3 * 5], merge ? 0.0f : NS) << c.name;
      merge_load = 0;
    }
  }
}

TEST_F(ModelLoad, FailuresNameTheFileAndKeepThePreviousModel) {
  WriteModelDmf(Path("good.dmf"), 5, 4, 1.0, 10, 20, false);
  std::string bytes = ReadFileBytes(Path("good.dmf"));
  WriteFileBytes(Path("short.dmf"), bytes.substr(0, bytes.size() - 30));
  WriteFileBytes(Path("junk.dmf"), "not a dmf at all");
  WriteFileBytes(Path("odd.stl"), "xx");
  WriteFileBytes(Path("model.txt"), "1 2 3");
  ASSERT_EQ(::mkdir(Path("dir.dmf").c_str(), 0755), 0);  // there, but no file to read
  // Placement and pitch values that are not numbers, on another grid than
  // the work so that they would reach the resampler.
  WriteModelDmf(Path("fine.dmf"), 9, 7, 0.5, 10, 20, false);
  const std::string fine = ReadFileBytes(Path("fine.dmf"));
  // Overwrites eight bytes of a valid file with one little-endian double. Length and all other
  // fields stay intact, so a refusal can only be due to that value.
  auto with_double = [&](size_t offset, double v) {
    std::string b = fine;
    std::string d;
    AppendF64LE(&d, v);
    return b.replace(offset, 8, d);
  };
  WriteFileBytes(Path("nan_origin.dmf"), with_double(88, std::nan("")));   // origin X
  WriteFileBytes(Path("inf_origin.dmf"), with_double(96, INFINITY));       // origin Y
  WriteFileBytes(Path("nan_matrix.dmf"), with_double(16, std::nan("")));   // first matrix value
  WriteFileBytes(Path("nan_pitch.dmf"), with_double(124, std::nan("")));   // the unused pitch copy
  // A vertex a double holds but a height does not.
  std::string huge = MakeAsciiStl({{{0, 0, 1}, {{10, 20, 5}, {12, 20, 7}, {12, 22, 5}}}});
  // The search text must match the facet writer's number format; if it is not found, replace
  // throws and the test stops here.
  huge.replace(huge.find("vertex 12 20 7"), 14, "vertex 12 20 1e94");
  WriteFileBytes(Path("huge.stl"), huge);
  MakeWork();
  // This model is the reference: every failing load below, basic or merge, must leave it exactly
  // as it is.
  ASSERT_EQ(LoadModelFile(NO_WINDOW, Path("good.dmf")), 1);
  const std::vector<float> before(basic_model_heights, basic_model_heights + 20);
  struct Case { const char* name; const char* text; const char* caption; bool names_file; };
  for (const Case c : {Case{"short.dmf", "Broken Data?", "Warning", true},
                       Case{"junk.dmf", "Broken Data?", "Warning", true},
                       Case{"dir.dmf", "Broken Data?", "Warning", true},
                       Case{"nan_origin.dmf", "Broken Data?", "Warning", true},
                       Case{"inf_origin.dmf", "Broken Data?", "Warning", true},
                       Case{"nan_matrix.dmf", "Broken Data?", "Warning", true},
                       Case{"nan_pitch.dmf", "Broken Data?", "Warning", true},
                       Case{"huge.stl", "Broken Data?", "Warning", true},
                       Case{"missing.dmf", "File not found!", "Basic Model", true},
                       Case{"model.txt", "Unknown model format!", "Basic Model", true},
                       Case{"odd.stl", "Data Destroyed!", "Data error", false}}) {
    for (int32_t merge : {0, 1}) {
      message_box_log.clear();
      merge_load = merge;
      EXPECT_EQ(LoadModelFile(NO_WINDOW, Path(c.name)), 0) << c.name;
      merge_load = 0;
      ASSERT_EQ(message_box_log.size(), 1u) << c.name;
      EXPECT_NE(message_box_log[0].text.find(c.text), std::string::npos) << c.name;
      if (c.names_file) {
        EXPECT_NE(message_box_log[0].text.find(c.name), std::string::npos) << c.name;
      }
      // Only the "Basic Model" caption depends on the kind of load; "Warning" and "Data error" are
      // the same for both.
      const std::string caption = merge && std::string(c.caption) == "Basic Model" ? "Merge Model" : c.caption;
      EXPECT_EQ(message_box_log[0].caption, caption) << c.name;
      // A failed merge load must not leave a partly filled array behind, as a later merge would
      // carry it into the work.
      EXPECT_EQ(merge_model_heights, nullptr);
      ASSERT_NE(basic_model_heights, nullptr);
      EXPECT_EQ(std::vector<float>(basic_model_heights, basic_model_heights + 20), before) << c.name;
    }
  }
}

// A loader plug-in in slot 2 (kind 7) that claims ".xyz" and serves a
// plane z = x - 9 over the grid the test sets.
struct FakeLoader {
  double upper[2] = {14, 23}, origin[2] = {10, 20}, pitch = 0;
  int32_t size_ok = 1, load_ok = 1, loads = 0;
};
FakeLoader fake_loader;

int32_t FakeClaims(const char* path) {
  const std::string p(path);
  // The length test comes first because compare would throw on a path shorter than the ending.
  return p.size() > 4 && p.compare(p.size() - 4, 4, ".xyz") == 0;
}
int32_t FakeSize(const char*, double* upper, double* origin, double* pitch) {
  upper[0] = fake_loader.upper[0];
  upper[1] = fake_loader.upper[1];
  origin[0] = fake_loader.origin[0];
  origin[1] = fake_loader.origin[1];
  *pitch = fake_loader.pitch;
  // The outputs are filled even when failure is reported, so the caller has to go by the return
  // value and not by plausible sizes.
  return fake_loader.size_ok;
}
int32_t FakeLoad(const char*, double pitch, int32_t nx, int32_t ny, float* heights, uint8_t* attributes,
                 int32_t* line_numbers) {
  ++fake_loader.loads;
  // A model load supplies no line number array, so a loader must accept null here. The attributes
  // are written for every node and need a buffer of nx * ny.
  EXPECT_EQ(line_numbers, nullptr);
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i) {
      heights[i + j * nx] = float(fake_loader.origin[0] + i * pitch - 9);
      attributes[i + j * nx] = 0x55;
    }
  return fake_loader.load_ok;
}

TEST_F(ModelLoad, LoaderPluginSlotSameGridOtherGridAndCheckedSizes) {
  model_loader_hooks[1] = ModelLoaderHooks{FakeClaims, FakeSize, FakeLoad};
  struct Case { double pitch, upper_x, upper_y; int32_t size_ok, load_ok; int32_t result; };
  // Pitch 0 must still lead to a load on a usable pitch: FakeLoad computes 10 + i * pitch - 9,
  // which would be 1 in every column if it were handed the 0. Pitch 0.5 gives another grid that is
  // resampled. Pitch 1e-12 would mean about 4e12 columns, more than an int32_t count holds, and a
  // negative pitch or an extent of 1e300 is refused as well. The last two cases fail through the
  // loader's own return values.
  for (const Case c : {Case{0, 14, 23, 1, 1, 1}, Case{0.5, 14, 23, 1, 1, 1}, Case{1e-12, 14, 23, 1, 1, 0},
                       Case{-1, 14, 23, 1, 1, 0}, Case{0, 1e300, 23, 1, 1, 0}, Case{0, 14, 23, 0, 1, 0},
                       Case{0, 14, 23, 1, 0, 0}}) {
    MakeWork();
    fake_loader = FakeLoader{};
    fake_loader.pitch = c.pitch;
    fake_loader.upper[0] = c.upper_x;
    fake_loader.upper[1] = c.upper_y;
    fake_loader.size_ok = c.size_ok;
    fake_loader.load_ok = c.load_ok;
    message_box_log.clear();
    SCOPED_TRACE(c.pitch);
    ASSERT_EQ(LoadModelFile(NO_WINDOW, Path("model.xyz")), c.result);
    if (c.result == 0) {
      ASSERT_EQ(message_box_log.size(), 1u);
      EXPECT_NE(message_box_log[0].text.find("Broken Data?"), std::string::npos);
      EXPECT_NE(message_box_log[0].text.find("model.xyz"), std::string::npos);
      // This holds because each successful case frees its model at the end of the loop.
      EXPECT_EQ(basic_model_heights, nullptr);
      continue;
    }
    EXPECT_TRUE(message_box_log.empty());
    EXPECT_EQ(basis_load_format, 7);
    ASSERT_NE(basic_model_heights, nullptr);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 5; ++i) EXPECT_NEAR(basic_model_heights[i + j * 5], float(i + 1), 1e-5) << i << " " << j;
    FreeBasicModelHeights();
  }
  // Nothing claims another ending.
  message_box_log.clear();
  // The plug-in is still installed here, so this also covers a loader that declines the path.
  EXPECT_EQ(LoadModelFile(NO_WINDOW, Path("model.abc")), 0);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_NE(message_box_log[0].text.find("Unknown model format!"), std::string::npos);
  // The hook table outlives the test, so the slot is emptied for the tests that follow.
  model_loader_hooks[1] = ModelLoaderHooks{};
}

TEST(MergeModel, LowerNeverBelowTheFloorHigherRaisesTheTopAndOnlyChangedNodesAreCleared) {
  MakeGrid(3, 1, 1.0, {5, 5, 5}, 1.0);
  for (int k = 0; k < 3; ++k) {
    grid_attributes[k] = 0x06;
    grid_line_numbers[k] = 7;
  }
  merge_model_heights = static_cast<float*>(std::malloc(3 * sizeof(float)));
  // With the work at 5 and the floor at 1, one node for each outcome: 3 is lower and is taken, 0.5
  // is under the floor and leaves the node at 5, and 6 is higher and is ignored when lowering.
  const float lower[3] = {3, 0.5f, 6};
  std::memcpy(merge_model_heights, lower, sizeof lower);
  MergeModelIntoWork(-1);
  EXPECT_EQ(Heights(), (std::vector<float>{3, 5, 5}));
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0, 6, 6}));
  EXPECT_EQ(grid_line_numbers[0], 0);
  EXPECT_EQ(grid_line_numbers[1], 7);
  // Nodes at 5 remain, so the top does not move.
  EXPECT_DOUBLE_EQ(stock_top_corner[2], 5.0);
  EXPECT_DOUBLE_EQ(work_box_max[2], 5.0);
  const float higher[3] = {4, 8, 2};
  // The same array is refilled, so the first merge must leave it allocated. The second merge
  // starts from 3, 5, 5: 4 and 8 raise their nodes, 2 is ignored, and the top follows the new
  // maximum of 8.
  std::memcpy(merge_model_heights, higher, sizeof higher);
  MergeModelIntoWork(1);
  EXPECT_EQ(Heights(), (std::vector<float>{4, 8, 5}));
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{0, 0, 6}));
  EXPECT_DOUBLE_EQ(stock_top_corner[2], 8.0);
  EXPECT_DOUBLE_EQ(work_box_max[2], 8.0);
  FreeMergeModelHeights();
}

}  // namespace
