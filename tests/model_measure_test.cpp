// Measuring the picked node against the basic model: the rules in memory,
// the form that reads the model file (plain, scaled-integer, compressed and
// uniform files) agreeing with it node for node, and every result code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/types_view.h"
#include "grid_edit_fixture.h"
#include "test_support.h"
#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/model_measure.h"
#include "workpiece/models.h"

namespace {

// Checks the distance from a picked work node to the basic model, once with the model held in
// memory and once read from its file. The in-memory rules are pinned first with hand-made heights.
// The file tests then write a model through the global grid, put the work in its place, pick a
// node and measure. File results have to be gathered before a model is loaded, because a held
// model switches the file form to memory. Grid, pick, model path and held model are shared
// globals, so the fixture clears the last three around each test.
constexpr float NS = BASIC_MODEL_NO_SURFACE;

TEST(ModelMeasure, CodesTinyDifferenceWindowSearchAndSign) {
  // Both start at 1 so that the zero expected for a failed measurement must really be written.
  float diff = 1, dist = 1;
  double mp[3], np[3];
  MakeGrid(5, 1, 1.0, {0, 0, 3, 0, 0});
  ASSERT_EQ(AllocBasicModelHeights(), 1);
  const std::vector<float> model{0, 0, 0, 3, NS};
  std::copy(model.begin(), model.end(), basic_model_heights);
  view_state.picked_cell[0] = -1;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 1);
  EXPECT_EQ(diff, 0);
  view_state.picked_cell[0] = 4;
  view_state.picked_cell[1] = 0;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 2);
  view_state.picked_cell[0] = 2;
  // The height difference is 3 - 0 = 3, straight down to the model under node 2, while the
  // distance comes from the search around it.
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 0);
  EXPECT_FLOAT_EQ(diff, 3.0f);
  EXPECT_FLOAT_EQ(dist, 1.0f);  // node 3's model reaches the work height one pitch away
  EXPECT_DOUBLE_EQ(np[0], 3.0);
  EXPECT_DOUBLE_EQ(np[2], 3.0);
  // A difference of 5e-07 counts as none, so the distance is zero too and no search result may
  // replace it.
  grid_heights[2] = 0.0000005f;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 0);
  EXPECT_EQ(diff, 0);
  EXPECT_EQ(dist, 0);
  grid_heights[2] = -2.5f;
  EXPECT_EQ(MeasureToModelInMemory(&diff, &dist, mp, np), 0);
  EXPECT_FLOAT_EQ(diff, -2.5f);
  // The distance carries the sign of the height difference, and the search can only shorten it, so
  // it lies between -2.5 and 0.
  EXPECT_LT(dist, 0.0f);
  EXPECT_GE(dist, -2.5f);
  FreeBasicModelHeights();
  view_state.picked_cell[0] = -1;
}

// The points start at zero, so two measurements that leave them unwritten still compare equal.
struct Measured {
  int32_t code = -1;
  float difference = 0, distance = 0;
  double model_point[3] = {0, 0, 0}, nearest_point[3] = {0, 0, 0};
};

Measured MeasureFile() {
  Measured m;
  m.code = MeasureToModel(&m.difference, &m.distance, m.model_point, m.nearest_point);
  return m;
}

Measured MeasureMemory() {
  Measured m;
  m.code = MeasureToModelInMemory(&m.difference, &m.distance, m.model_point, m.nearest_point);
  return m;
}

class ModelFileMeasure : public TempDirTest {
 protected:
  static constexpr int32_t kNx = 7, kNy = 5;
  static constexpr double kPitch = 0.5, kX0 = 10, kY0 = 20;

  // The base class goes first here and last in TearDown, so the temporary directory outlives
  // everything the test does with it.
  void SetUp() override {
    TempDirTest::SetUp();
    FreeBasicModelHeights();
    dmf_int_heights = 0;
    settings.basic_model_path.clear();
    view_state.picked_cell[0] = -1;
  }
  void TearDown() override {
    FreeBasicModelHeights();
    dmf_int_heights = 0;
    settings.basic_model_path.clear();
    view_state.picked_cell[0] = -1;
    TempDirTest::TearDown();
  }

  // A tilted plane with a 1.5 bump at node (3, 2), where the height is 2 + 0.9 - 0.4 + 1.5 = 4. It
  // depends on node indices, not on coordinates, so a changed pitch or origin leaves the heights
  // as they are.
  static float Model(int32_t i, int32_t j) { return float(2 + 0.3 * i - 0.2 * j + (i == 3 && j == 2 ? 1.5 : 0)); }

  // Writes the model over its own grid. `uniform` writes one height for
  // every node; `hole` leaves node (5, 1) without surface.
  void WriteModel(const std::string& name, int32_t nx, int32_t ny, double pitch, double x0, bool uniform = false,
                  bool compressed = false, bool hole = false) {
    std::vector<float> h(size_t(nx) * ny);
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) h[size_t(i + j * nx)] = uniform ? 2.25f : Model(i, j);
    if (hole) h[5 + 1 * size_t(nx)] = NS;
    // The file writers take their data from the global grid, so this replaces any work there; call
    // MakeWork after the last WriteModel.
    MakeGrid(nx, ny, pitch, h, -5.0, 1, x0, kY0);
    if (uniform) work_state = WORK_BLOCK;
    ASSERT_EQ(compressed ? WriteDmfzFile(Path(name)) : WriteDmfFile(Path(name)), 1);
  }

  // The work over the same grid: the model plus differences from below the
  // tiny limit to several pitches, both signs.
  void MakeWork() {
    static const float offsets[8] = {0, 5e-07f, 0.3f, -0.4f, 1.7f, -2.2f, 0.9f, 3.1f};
    std::vector<float> h(size_t(kNx) * kNy);
    // The offset index runs on by 3 per row, so neighbouring rows differ: node (1, 0) gets entry
    // 1, 5e-07, and node (0, 1) gets entry 3, -0.4.
    for (int32_t j = 0; j < kNy; ++j)
      for (int32_t i = 0; i < kNx; ++i) h[size_t(i + j * kNx)] = Model(i, j) + offsets[(i + 3 * j) % 8];
    MakeGrid(kNx, kNy, kPitch, h, -5.0, 1, kX0, kY0);
  }

  // Takes any indices, also ones off the grid, which the result code test relies on.
  void Pick(int32_t i, int32_t j) {
    view_state.picked_cell[0] = i;
    view_state.picked_cell[1] = j;
  }
};

TEST_F(ModelFileMeasure, FileAndMemoryFormsAgreeAtEveryNode) {
  struct Case { const char* name; bool uniform, compressed, int_heights, hole; };
  for (const Case c : {Case{"plain.dmf", false, false, false, false}, Case{"scaled.dmf", false, false, true, false},
                       Case{"packed.dmfz", false, true, false, false}, Case{"block.dmf", true, false, false, false},
                       Case{"hole.dmf", false, false, false, true}}) {
    dmf_int_heights = c.int_heights;
    WriteModel(c.name, kNx, kNy, kPitch, kX0, c.uniform, c.compressed, c.hole);
    // The switch matters only for writing here; it is reset so that the reading has to recognise
    // scaled heights from the file itself.
    dmf_int_heights = 0;
    MakeWork();
    settings.basic_model_path = Path(c.name);
    std::vector<Measured> from_file;
    for (int32_t j = 0; j < kNy; ++j)
      for (int32_t i = 0; i < kNx; ++i) {
        Pick(i, j);
        // Rows are the outer loop, so node (i, j) lands at index i + j * kNx, as it is looked up
        // below.
        from_file.push_back(MeasureFile());
      }
    ASSERT_EQ(basic_model_heights, nullptr) << "the file form loads no model";
    ASSERT_EQ(LoadModelFile(NO_WINDOW, Path(c.name)), 1) << c.name;
    int32_t searched = 0, codes[3] = {0, 0, 0};
    for (int32_t j = 0; j < kNy; ++j)
      for (int32_t i = 0; i < kNx; ++i) {
        Pick(i, j);
        const Measured f = from_file[size_t(i + j * kNx)];
        const Measured m = MeasureMemory();
        // With a model held, the file form measures in memory.
        const Measured held = MeasureFile();
        SCOPED_TRACE(std::string(c.name) + " node " + std::to_string(i) + "," + std::to_string(j));
        for (const Measured* o : {&m, &held}) {
          // Compared exactly, not within a tolerance: both forms must do the same arithmetic on
          // the same heights.
          EXPECT_EQ(f.code, o->code);
          EXPECT_EQ(f.difference, o->difference);
          EXPECT_EQ(f.distance, o->distance);
          for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(f.model_point[k], o->model_point[k]);
            EXPECT_EQ(f.nearest_point[k], o->nearest_point[k]);
          }
        }
        // Fatal, because the code is the index into the three counters on the next line.
        ASSERT_LE(f.code, 2);
        ++codes[f.code];
        if (f.code == 0 && f.distance != f.difference) ++searched;
      }
    if (c.hole) {
      EXPECT_EQ(codes[2], 1);
    } else {
      EXPECT_EQ(codes[0], kNx * kNy);
    }
    // The window search found a nearer model point somewhere (never for a
    // flat model, where the height difference is the distance).
    if (c.uniform) {
      EXPECT_EQ(searched, 0) << c.name;
    } else {
      EXPECT_GT(searched, 0) << c.name;
    }
    // Without this the next case would measure its file against the model still held from this
    // one.
    FreeBasicModelHeights();
  }
}

TEST_F(ModelFileMeasure, TinyDifferenceFromTheFileGivesZeroAndZero) {
  WriteModel("m.dmf", kNx, kNy, kPitch, kX0);
  MakeWork();
  settings.basic_model_path = Path("m.dmf");
  Pick(1, 0);  // offset 5e-07
  const Measured f = MeasureFile();
  EXPECT_EQ(f.code, 0);
  EXPECT_EQ(f.difference, 0.0f);
  EXPECT_EQ(f.distance, 0.0f);
}

TEST_F(ModelFileMeasure, ResultCodes) {
  WriteModel("same.dmf", kNx, kNy, kPitch, kX0);
  // Shifted by half a pitch, with the same node count and pitch; it shares code 2 with a node that
  // has no surface.
  WriteModel("moved.dmf", kNx, kNy, kPitch, kX0 + 0.25);
  WriteModel("wider.dmf", kNx + 1, kNy, kPitch, kX0);
  WriteModel("coarse.dmf", kNx, kNy, 0.6, kX0);
  WriteModel("hole.dmf", kNx, kNy, kPitch, kX0, false, false, true);
  const std::string good = ReadFileBytes(Path("same.dmf"));
  WriteFileBytes(Path("short.dmf"), good.substr(0, good.size() - 40));
  WriteFileBytes(Path("junk.dmfz"), std::string("\x0A") + "not a container");
  MakeWork();
  struct Case { const char* name; int32_t i, j; int32_t code; };
  // Column kNx is one past the last node, so it fails like a negative index.
  for (const Case c : {Case{"same.dmf", 2, 2, 0}, Case{"same.dmf", -1, 0, 1}, Case{"same.dmf", kNx, 0, 1},
                       Case{"", 2, 2, 1}, Case{"missing.dmf", 2, 2, 1}, Case{"short.dmf", 2, 2, 1},
                       Case{"junk.dmfz", 2, 2, 1}, Case{"hole.dmf", 5, 1, 2}, Case{"moved.dmf", 2, 2, 2},
                       Case{"wider.dmf", 2, 2, 3}, Case{"coarse.dmf", 2, 2, 4}}) {
    // An empty name must give an empty path, not the path of the temporary directory.
    settings.basic_model_path = *c.name ? Path(c.name) : std::string();
    Pick(c.i, c.j);
    const Measured f = MeasureFile();
    EXPECT_EQ(f.code, c.code) << c.name << " " << c.i;
    if (c.code != 0) {
      EXPECT_EQ(f.difference, 0.0f) << c.name;
      EXPECT_EQ(f.distance, 0.0f) << c.name;
    }
  }
  EXPECT_EQ(basic_model_heights, nullptr);
}

}  // namespace
