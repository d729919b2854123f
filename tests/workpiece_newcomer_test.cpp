// A newcomer's first workpiece through the main window's own commands on
// the headless back end, as the keys of the Xvfb test give them: the NC
// program selected (no suitable work: No, then OK), the block by two
// corners with the settings' "INITIAL SIZE", the real cut, the save. The
// saved file equals, byte for byte, the save of a batch job of the same
// block and program, and the pocket's floor lies at its depth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/file_commands.h"
#include "app/workpiece_commands.h"
#include "common/types_ncsource.h"
#include "dialog_test_fixture.h"
#include "main_window_fixture.h"
#include "platform/dialog_host.h"

int64_t HandleMainCommand(WindowId window, int32_t id, int64_t argument);

namespace {

class NewcomerTest : public MainWindowFixture {};

TEST_F(NewcomerTest, FirstBlockCutAndSavedAsABatchJobSavesIt) {
  StartWindow();
  ResetDialogAnswers();
  UseScriptedDialogAnswers(FailOnUnscriptedDialog);
  settings.sound_on = 0;
  settings.show_progress = 0;
  // Alt+N S with the program's name.
  nc_program.nc_file_path = Path("pocket.nc");
  file_commands.file_preset = 1;
  ScriptMessageAnswer(ANSWER_NO, "pocket.nc");
  ScriptMessageAnswer(ANSWER_OK, "pocket.nc");
  HandleMainCommand(main_window, CMD_SELECT_NC, 0);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  EXPECT_EQ(work_state, WORK_NONE);
  // Alt+W D, Return.
  ScriptDialog(148, {DialogClick(1)});
  EXPECT_EQ(HandleMainCommand(main_window, CMD_DEFINE_BY_TWO_POINTS, 0), 1);
  ASSERT_EQ(grid_nx, 201);
  ASSERT_EQ(grid_ny, 121);
  // Alt+R R.
  UseBatchMessageAnswers([](const MessageBoxRecord&) {});
  HandleMainCommand(main_window, 32774, 0);
  EXPECT_EQ(run_in_progress, 0);
  // The pocket: 3 deep around X50 Y30, the block's top elsewhere.
  EXPECT_NEAR(grid_heights[GridIndex(100, 60)], -3.0, 1e-5);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(10, 10)], 0.0f);
  // Alt+W S, new.DMF, Return.
  file_commands.save_path = Path("new.DMF");
  ASSERT_EQ(SaveWorkpieceCommand(main_window, 1), 1);
  EXPECT_EQ(CountUnusedDialogScripts(), 0);
  ResetDialogAnswers();

  namespace fs = std::filesystem;
  const std::string batch = Path("batch");
  fs::create_directories(batch);
  for (const char* f : {"kiruta.ini", "SAMPLE.TTL", "SAMPLE_HOLDER.ATL", "FANUC_1000.CTL", "VMC_3AXIS.MTL", "pocket.nc"})
    fs::copy_file(SamplePath(f), batch + "/" + f);
  const std::string command = "cd '" + batch + "' && '" + std::string(KIRUTA_BIN_DIR) +
                              "/kiruta' '-D(100,60,0,0,0,-20)' -X2 pocket.nc -O ref.DMF > batch.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(batch + "/batch.log");
  const std::string saved = ReadFileBytes(Path("new.DMF"));
  EXPECT_GT(saved.size(), 201u * 121u * 4u);
  EXPECT_TRUE(saved == ReadFileBytes(batch + "/ref.DMF")) << "new.DMF differs from the batch job's ref.DMF";
}

}  // namespace
