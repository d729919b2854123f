// An optimisation run of a sample program through the run and the wired NC
// output, and the optimised program run again: it must cut the same work.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/hook_wiring.h"
#include "app/run_control.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/nc_output.h"
#include "nc/tool_file.h"
#include "nc/work_transforms.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

namespace {

class OptimisedRunTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    UseVirtualClock(0);
    UseBatchMessageAnswers([](const MessageBoxRecord&) {});
    ResetHeadlessRecord();
    WireApplicationHooks();
    settings = Settings();
    settings.sound_on = 0;
    settings.show_progress = 0;
    settings.opt_nc_mode = 1;
    settings.opt_nc_auto_name = 0;
    settings.opt_nc_dir = dir_;
    settings.nc_dir = dir_;
    settings.cut_data_mode = 1;
    settings.cut_data_dir = dir_;
    settings.opt_cut_mode = 1;     // OPTIMIZE
    settings.opt_aircut_mode = 1;  // ESCAPE
    settings.escape_height = 3.0f;
    command_line = CommandLineState();
    command_line.batch_no_display = 1;
    // Every run starts from the same machine position, whatever ran before.
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    nc_modal.control_point[2] = 150.0;  // high above the block, as after a reference return
    interference_mode = 1;
    stop_mode = STOP_NONE;
    worker_bands = 0;
    definition_files.controller_file_path = SamplePath("FANUC_1000.CTL");
    ReadControllerDefinition();
    definition_files.machine_file_path = SamplePath("VMC_3AXIS.MTL");
    ReadMachineDefinition();
    definition_files.tool_file_path = SamplePath("SAMPLE.TTL");
    ReadToolTable();
    DeriveAxisMapping();
    window_ = CreatePlatformWindow(WINDOW_MAIN, MainWindowProcedure, NO_WINDOW);
  }
  void TearDown() override {
    run_hooks = RunHooks();
    FreeWorkGrid();
    ResetMessageCore();
    UseSteadyClock();
    TempDirTest::TearDown();
  }
  // The sample block: 100 x 60, top Z0.
  void DefineBlock() {
    FreeWorkGrid();
    grid_pitch = 0.5;
    grid_nx = 201;
    grid_ny = 121;
    grid_origin[0] = grid_origin[1] = 0.0;
    grid_origin[2] = -20.0;
    stock_top_corner[0] = 100;
    stock_top_corner[1] = 60;
    stock_top_corner[2] = 0;
    work_state = WORK_NONE;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    grid_allocated = 1;
    move_pitch = 0.5;
  }
  std::vector<float> Cut(const std::string& program, int32_t command) {
    DefineBlock();
    nc_program.nc_file_path = program;
    SendWindowMessage(window_, MSG_COMMAND, static_cast<uint64_t>(command), 0);
    return std::vector<float>(grid_heights, grid_heights + grid_cells);
  }
  WindowId window_ = NO_WINDOW;
};

TEST_F(OptimisedRunTest, OptimisedFacingCutsTheSameWork) {
  const auto original = Cut(SamplePath("facing.nc"), CMD_RUN_OPTIMISE);
  EXPECT_EQ(run_alarm_code, 0);
  const std::string optimised = ReadFileBytes(Path("OPTNC.NC"));
  ASSERT_FALSE(optimised.empty());
  EXPECT_FALSE(ReadFileBytes(Path("CUTDATA.TXT")).empty());
  // The optimised program, run on a fresh block, cuts the same heights.
  settings.opt_nc_mode = 0;
  settings.cut_data_mode = 0;
  const auto again = Cut(Path("OPTNC.NC"), CMD_RUN_CUT);
  EXPECT_EQ(run_alarm_code, 0) << optimised;
  float worst = 0;
  for (size_t i = 0; i < original.size(); ++i) worst = std::max(worst, std::fabs(original[i] - again[i]));
  EXPECT_LT(worst, 0.01f) << optimised;
  // Facing cuts 0.5 mm off the top.
  EXPECT_NEAR(original[static_cast<size_t>(60 * grid_nx + 100)], -0.5f, 1e-4f);
}

// Golden outputs of optimisation runs of the samples with the fixture tools:
// the optimised NC, and the cutting data as text and binary.
struct GoldenCase {
  const char* program;
  int cut_data_mode;
  const char* opt_golden;
  const char* cut_golden;
  const char* cut_file;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.program << (c.cut_data_mode == 3 ? " binary" : " text"); }

class OptimisedGoldenTest : public OptimisedRunTest, public ::testing::WithParamInterface<GoldenCase> {};

void ExpectGolden(const std::string& actual, const std::string& golden_name, const std::string& keep_dir) {
  const std::string golden = TestDataPath("nc_output/" + golden_name);
  const std::string want = ReadFileBytes(golden);
  if (actual != want) {
    // Kept beside the build for a look and, when judged right, a copy over the golden.
    WriteFileBytes(keep_dir + "/" + golden_name + ".actual", actual);
    ADD_FAILURE() << golden_name << " differs; the actual output is in " << keep_dir;
  }
}

TEST_P(OptimisedGoldenTest, OutputsMatchTheGoldenFiles) {
  const GoldenCase& c = GetParam();
  definition_files.tool_file_path = TestDataPath("nc_output/OPT.TTL");
  ReadToolTable();
  settings.cut_data_mode = c.cut_data_mode;
  Cut(SamplePath(c.program), CMD_RUN_OPTIMISE);
  EXPECT_EQ(run_alarm_code, 0);
  ExpectGolden(ReadFileBytes(Path("OPTNC.NC")), c.opt_golden, old_cwd_);
  ExpectGolden(ReadFileBytes(Path(c.cut_file)), c.cut_golden, old_cwd_);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, OptimisedGoldenTest,
    ::testing::Values(GoldenCase{"facing.nc", 1, "facing_OPTNC.NC", "facing_CUTDATA.TXT", "CUTDATA.TXT"},
                      GoldenCase{"facing.nc", 3, "facing_OPTNC.NC", "facing_CUTDATA.BIN", "CUTDATA.BIN"},
                      GoldenCase{"pocket.nc", 1, "pocket_OPTNC.NC", "pocket_CUTDATA.TXT", "CUTDATA.TXT"},
                      GoldenCase{"pocket.nc", 3, "pocket_OPTNC.NC", "pocket_CUTDATA.BIN", "CUTDATA.BIN"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
      return TestCaseName(std::string(info.param.program) + (info.param.cut_data_mode == 3 ? " binary" : " text"));
    });

}  // namespace
