// Damaged STL files through every pass: each truncation of valid files in
// the three forms, garbage behind a valid head, and the inputs kept from
// fuzzing with what each must load as. Nothing may crash; a failed pass
// leaves no grid.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "fuzz/stl_fuzz_driver.h"
#include "stl_test_support.h"
#include "test_support.h"

namespace {

class StlDamagedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeWorkGrid();
    settings.show_progress = 0;
  }
  void TearDown() override { FreeWorkGrid(); }
  static StlReaderResults Run(const std::string& s) {
    return ExerciseStlReaders(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
};

std::vector<TestFacet> Facets() {
  auto z = [](double x, double y) { return 1 + 0.1 * x * y; };
  return MakeHeightField(4, 0, 0, 1, z);
}

TEST_F(StlDamagedTest, EveryTruncationOfTheThreeForms) {
  const auto f = Facets();
  const std::string forms[] = {MakeBinaryStl(f, false), MakeBinaryStl(f, true), MakeAsciiStl(f)};
  for (int k = 0; k < 3; ++k) {
    const std::string& whole = forms[k];
    EXPECT_EQ(Run(whole).heights, 1) << k;
    for (size_t n = 0; n < whole.size(); ++n) {
      const StlReaderResults r = Run(whole.substr(0, n));
      // A cut binary file is never read as a whole one.
      if (k < 2) {
        EXPECT_NE(r.heights, 1) << k << " at " << n;
      }
      ASSERT_EQ(grid_heights, nullptr);
    }
  }
}

TEST_F(StlDamagedTest, GarbageBehindAValidHead) {
  std::mt19937 rng(3);
  const std::string head = MakeBinaryStl(Facets(), false).substr(0, 84);
  const std::string ascii_head = "solid g\nfacet normal 0 0 1\nouter loop\n";
  for (int n = 0; n < 300; ++n) {
    std::string tail(rng() % 400, '\0');
    for (auto& c : tail) c = static_cast<char>(rng());
    Run(head + tail);
    Run(ascii_head + tail);
    ASSERT_EQ(grid_heights, nullptr);
  }
}

// A coordinate that a double holds but a float does not (1e94) would be an
// infinite height: the workpiece passes and the model pass refuse it as
// damage and name the file and the facet.
TEST_F(StlDamagedTest, VertexBeyondTheFloatRangeIsDamage) {
  struct Case {
    const char* what;
    const char* vertex;
  };
  const Case cases[] = {{"x", "1e94 0 0"}, {"z", "0 0 1e94"}, {"negative y", "0 -3.5e38 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = std::string("solid t\n") +
                             "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
                             "facet normal 0 0 1\nouter loop\nvertex 0 0 1\nvertex " + c.vertex +
                             "\nvertex 0 1 1\nendloop\nendfacet\nendsolid t\n";
    StlSource source;
    source.path = "bad.stl";
    source.image = &text;
    stl_error.clear();
    EXPECT_NE(ComputeStlBoundsSource(0, STL_ASCII, source), 1);
    EXPECT_NE(stl_error.find("bad.stl"), std::string::npos) << stl_error;
    EXPECT_NE(stl_error.find("facet 2"), std::string::npos) << stl_error;
    EXPECT_EQ(grid_heights, nullptr);
    // The model pass on a work grid of its own.
    grid_nx = 4;
    grid_ny = 4;
    grid_pitch = 0.5;
    grid_origin[0] = grid_origin[1] = grid_origin[2] = 0;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    std::vector<float> model(static_cast<size_t>(grid_cells));
    stl_error.clear();
    EXPECT_EQ(RasterizeStlSource(0, STL_ASCII, source, model.data(), BASIC_MODEL_NO_SURFACE), 0);
    EXPECT_NE(stl_error.find("facet 2"), std::string::npos) << stl_error;
    for (float h : model) EXPECT_TRUE(std::isfinite(h));
    FreeWorkGrid();
  }
}

// Inputs kept from fuzzing runs (seeds, and anything that once failed),
// each replayed under a time bound through every pass and through the load
// command on a copy. The seeds are one part in five forms (ASCII, ASCII with
// tabs and CR LF, binary, byte-swapped binary, binary with bytes behind the
// last facet): a ramp z = y/2 over 10 x 10 mm and a spike facet (0,0,0),
// (5,5,9), (0,5,2), on whose plane z = 1.4x + 0.4y. At pitch 1 every form
// loads as the same 11 x 11 grid. A kept input without an entry must still
// end in time, load or be refused with a reason, and leave its file as it was.
struct StlFinding {
  const char* name;
  int32_t kind;  // DetectStlFormat
};
const StlFinding kStlFindings[] = {{"seed-ascii.stl", STL_ASCII},
                                   {"seed-ascii_tabs.stl", STL_ASCII},
                                   {"seed-bin.stl", STL_BINARY},
                                   {"seed-swap.stl", STL_BINARY_SWAPPED},
                                   {"seed-trail.stl", STL_BINARY}};

class StlFindingTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FreeWorkGrid();
    settings.show_progress = 0;
  }
  void TearDown() override {
    FreeWorkGrid();
    ResetFileCommandState();
    TempDirTest::TearDown();
  }
};

TEST_F(StlFindingTest, FuzzerFindingsStayFixed) {
  const std::string dir = TestDataPath("stl/fuzz");
  const std::vector<std::string> names = ListFolder(dir);
  for (const StlFinding& f : kStlFindings)
    EXPECT_NE(std::find(names.begin(), names.end(), f.name), names.end()) << f.name << " is no longer kept";
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const std::string bytes = ReadFileBytes(dir + "/" + n);
    const StlFinding* want = nullptr;
    for (const StlFinding& f : kStlFindings)
      if (n == f.name) want = &f;
    StlReaderResults r;
    RunWithinSeconds(60, "replaying " + n + " through the passes", [&] {
      r = ExerciseStlReaders(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    });
    ASSERT_EQ(grid_heights, nullptr);
    if (want) {
      EXPECT_EQ(r.kind, want->kind);
      EXPECT_EQ(r.bounds, 1);
      EXPECT_EQ(r.heights, 1);
    }
    const std::string copy = Path(n);
    WriteFileBytes(copy, bytes);
    const auto written = std::filesystem::last_write_time(copy);
    ResetCommandLine();
    command_line.batch_no_display = 1;
    auto_work_pitch = 0;
    work_pitch_input = 1.0;
    file_commands.work_file_path = copy;
    file_commands.file_preset = 1;
    int32_t load = -1;
    RunWithinSeconds(60, "loading " + n, [&] {
      grid_memory_limit_bytes = uint64_t{64} << 20;
      load = LoadWorkpieceCommand(NO_WINDOW, CMD_WORK_LOAD);
      grid_memory_limit_bytes = 0;
    });
    if (want) {
      ASSERT_EQ(load, WORK_LOAD_DONE) << last_work_load_error;
      EXPECT_EQ(grid_nx, 11);
      EXPECT_EQ(grid_ny, 11);
      EXPECT_DOUBLE_EQ(grid_origin[0], 0.0);
      EXPECT_DOUBLE_EQ(grid_origin[1], 0.0);
      EXPECT_DOUBLE_EQ(grid_origin[2], 0.0);
      EXPECT_DOUBLE_EQ(stock_top_corner[2], 9.0);
      struct Node {
        int32_t i, j;
        float z;
      } nodes[] = {{0, 0, 0.0f},  {10, 0, 0.0f}, {10, 10, 5.0f}, {7, 6, 3.0f},  // the ramp
                   {5, 5, 9.0f},  {2, 4, 4.4f},                               // the spike above it
                   {0, 5, 2.5f}};                                              // the ramp above the spike
      for (const Node& v : nodes) EXPECT_NEAR(grid_heights[GridIndex(v.i, v.j)], v.z, 1e-4) << v.i << "," << v.j;
    } else {
      EXPECT_TRUE(load == WORK_LOAD_DONE || !last_work_load_error.empty()) << "refused without a reason";
      if (load != WORK_LOAD_DONE) {
        EXPECT_EQ(grid_heights, nullptr) << "a refused file leaves no grid";
      }
    }
    EXPECT_EQ(ReadFileBytes(copy), bytes) << "the load changed its file";
    EXPECT_EQ(std::filesystem::last_write_time(copy), written);
    FreeWorkGrid();
    ResetFileCommandState();
  }
}

}  // namespace
