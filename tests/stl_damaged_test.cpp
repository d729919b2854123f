// Damaged STL files through every pass: each truncation of valid files in
// the three forms, garbage behind a valid head, and the inputs kept from
// fuzzing. Nothing may crash; a failed pass leaves no grid.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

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

// Inputs kept from fuzzing runs (seeds, and anything that once failed).
TEST_F(StlDamagedTest, FuzzerFindingsStayFixed) {
  const std::string dir = TestDataPath("stl/fuzz");
  DIR* d = opendir(dir.c_str());
  if (!d) GTEST_SKIP() << "no fuzz inputs kept";
  int files = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    SCOPED_TRACE(name);
    Run(ReadFileBytes(dir + "/" + name));
    ++files;
  }
  closedir(d);
  EXPECT_GT(files, 0);
}

}  // namespace
