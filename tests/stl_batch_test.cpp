// STL and VRML through whole command-line jobs: an STL part converted to
// DMF, a DMF workpiece exported as binary STL and as a VRML elevation grid,
// and the failures (a damaged part, an output that cannot be written).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_program.h"
#include "app/command_line.h"
#include "app/file_commands.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "platform/message_box.h"
#include "stl_test_support.h"
#include "test_support.h"
#include "workpiece/stl_import.h"
#include "workpiece/work_grid.h"

namespace {

// Runs complete command-line jobs in a temporary directory and checks the files they leave and the
// grid loaded from them. Run builds the argument list, calls the headless program and resets the
// global state, so one job hands its result to the next through files alone. Job arguments give
// names relative to that directory, and Path names the same files for the checks. Reload sends a
// result through the load command, after which its size and heights can be read from the grid
// globals.
class StlBatchTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Reset();
  }
  void TearDown() override {
    Reset();
    TempDirTest::TearDown();
  }
  void Reset() {
    ShutDownHeadlessProgram();
    ResetCommandLine();
    ResetFileCommandState();
    ResetMessageAnswers();
    settings = Settings();
  }
  int Run(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"kiruta"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int status = RunHeadlessProgram(static_cast<int>(argv.size()), argv.data());
    Reset();
    return status;
  }
  void Reload(const std::string& path) {
    ResetCommandLine();
    command_line.batch_no_display = 1;
    file_commands.work_file_path = path;
    file_commands.file_preset = 1;
    ASSERT_EQ(LoadWorkpieceCommand(NO_WINDOW, CMD_WORK_LOAD), WORK_LOAD_DONE) << last_work_load_error;
  }
};

// A ramp 20 x 10 mm rising from 1 to 3 along X.
std::string RampPart() {
  return MakeBinaryStl(MakeHeightField(21, 0, 0, 1.0, [](double x, double) { return 1 + 0.1 * x; }), false);
}

TEST_F(StlBatchTest, StlPartToDmf) {
  WriteFileBytes(Path("part.stl"), RampPart());
  ASSERT_EQ(Run({"-D", "part.stl", "-O", "part.dmf"}), 0);
  ASSERT_TRUE(std::filesystem::exists(Path("part.dmf")));
  Reload(Path("part.dmf"));
  // The ramp's lowest point, 1.0 at x = 0, becomes the origin height; the last node along X lies
  // at x = 20, so its height is 1 + 0.1 * 20 = 3.
  EXPECT_DOUBLE_EQ(grid_origin[2], 1.0);
  EXPECT_NEAR(grid_heights[GridIndex(grid_last_i, 0)], 3.0, 1e-4);
  EXPECT_NEAR(grid_heights[GridIndex(0, grid_last_j)], 1.0, 1e-4);
}

TEST_F(StlBatchTest, DmfToBinaryStlAndElevationGrid) {
  ASSERT_EQ(Run({"-D(20,10,5,0,0,-5)", "-O", "w.dmf"}), 0);
  ASSERT_EQ(Run({"-D", "w.dmf", "-O", "w.stl,b"}), 0);
  EXPECT_EQ(DetectStlFormat(Path("w.stl")), STL_BINARY);
  // An 80-byte header, a 4-byte count and 12 facets of 50 bytes: 84 + 600 = 684.
  EXPECT_EQ(ReadFileBytes(Path("w.stl")).size(), 684u) << "an uncut block is 12 triangles";
  // The three STL exports share one name, so each format check also shows that the new file
  // replaced the one before it.
  ASSERT_EQ(Run({"-D", "w.dmf", "-O", "w.stl,b2"}), 0);
  EXPECT_EQ(DetectStlFormat(Path("w.stl")), STL_BINARY_SWAPPED);
  ASSERT_EQ(Run({"-D", "w.dmf", "-O", "w.stl"}), 0);
  EXPECT_EQ(DetectStlFormat(Path("w.stl")), STL_ASCII);
  ASSERT_EQ(Run({"-D", "w.dmf", "-O", "w.wrl,z"}), 0);
  EXPECT_NE(ReadFileBytes(Path("w.wrl")).find(" geometry ElevationGrid {\n  xDimension 21\n"), std::string::npos);
  ASSERT_EQ(Run({"-D", "w.dmf", "-O", "f.wrl"}), 0);
  EXPECT_NE(ReadFileBytes(Path("f.wrl")).find("  geometry IndexedFaceSet {\n"), std::string::npos);
  // And back: the exported STL loads as the same block.
  ASSERT_EQ(Run({"-D", "w.dmf", "-O", "w.stl,b"}), 0);
  Reload(Path("w.stl"));
  EXPECT_EQ(grid_nx, 21);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(10, 5)], 5.0f);
}

TEST_F(StlBatchTest, DamagedPartAndUnwritableOutputFail) {
  WriteFileBytes(Path("bad.stl"), "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\n");
  EXPECT_NE(Run({"-D", "bad.stl", "-O", "out.dmf"}), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("out.dmf")));
  // This job must succeed first: with a good w.dmf as input, the next failure can only come from
  // the missing output directory.
  ASSERT_EQ(Run({"-D(20,10,5,0,0,-5)", "-O", "w.dmf"}), 0);
  EXPECT_NE(Run({"-D", "w.dmf", "-O", "no/such/dir/out.stl,b"}), 0);
}

}  // namespace
