// Command-line jobs that edit a loaded workpiece (offset, quarter turn,
// move) and save it, run in process with the real commands; and the refusal
// of grid-changing commands while an offset pumps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/batch_program.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/workpiece_commands.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "display/display_hooks.h"
#include "display/view_camera.h"
#include "grid_edit_fixture.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/menu_model.h"
#include "platform/progress.h"
#include "platform/message_box.h"
#include "stl_test_support.h"
#include "test_support.h"
#include "workpiece/dmf_file.h"
#include "workpiece/models.h"
#include "workpiece/offset.h"
#include "workpiece/work_grid.h"

namespace {

// Fixture for jobs that run in this process. The commands work on globals, so a check on a saved
// file goes through Reload, which clears that state and reads the file back; what is compared is
// then what was written and not what the job left in memory.
class WorkpieceCommandsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Reset();
    // With the clock virtual, a wait inside a command can be measured to the exact millisecond, as
    // the sound test does; TearDown puts the steady clock back for other tests.
    UseVirtualClock(0);
  }
  void TearDown() override {
    Reset();
    UseSteadyClock();
    TempDirTest::TearDown();
  }
  // Options, settings and key state outlive a job, and RunJob does not clear them at its start. A
  // test that runs a second job therefore calls this in between, or the first job's options would
  // still be set.
  void Reset() {
    ShutDownHeadlessProgram();
    ResetCommandLine();
    ResetFileCommandState();
    ResetKeyState();
    ResetMessageAnswers();
    command_line_hooks = CommandLineHooks();
    settings = Settings();
    grid_busy = 0;
  }
  // Starts the program from the given arguments, runs the main loop until it ends and turns its
  // result into the exit status. A refused command line returns EXIT_BAD_ARGUMENTS before a window
  // exists. The argv pointers borrow the strings in args, which outlive the call.
  int RunJob(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"kiruta"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    if (!StartHeadlessProgram(static_cast<int>(argv.size()), argv.data())) return EXIT_BAD_ARGUMENTS;
    WindowId window = CreatePlatformWindow(WINDOW_MAIN, HeadlessMainWindowProcedure, NO_WINDOW);
    const int status = BatchExitStatus(RunHeadlessMainLoop(window));
    ShutDownHeadlessProgram();
    return status;
  }
  // The preset path makes the load command take work_file_path without a dialog. Settings go back
  // to their defaults here, so a test must set its own after this call. The assertion leaves just
  // this helper when it fails; the test itself goes on.
  void Reload(const std::string& path) {
    Reset();
    command_line.batch_no_display = 1;
    file_commands.work_file_path = path;
    file_commands.file_preset = 1;
    ASSERT_EQ(LoadWorkpieceCommand(NO_WINDOW, CMD_WORK_LOAD), WORK_LOAD_DONE) << last_work_load_error;
  }
  // A 5 x 3 block at pitch 1, top 4, floor -6.
  void MakeBlockFile() { ASSERT_EQ(RunJob({"-D(4,2,4,0,0,-6)", "-O", "w.DMF"}), 0); }
};

TEST_F(WorkpieceCommandsTest, QuarterTurnJobSavesTheTurnedGrid) {
  MakeBlockFile();
  Reset();
  ASSERT_EQ(RunJob({"-XR1", "-D", "w.DMF", "-O", "r.DMF"}), 0);
  Reload(Path("r.DMF"));
  EXPECT_EQ(grid_nx, 3);
  EXPECT_EQ(grid_ny, 5);
  // The turn takes (x, y) to (-y, x): the corner (4, 2) lands on (-2, 4), so x now runs from -2 to
  // 0 and y from 0 to 4.
  EXPECT_DOUBLE_EQ(grid_origin[0], -2.0);
  EXPECT_DOUBLE_EQ(grid_origin[1], 0.0);
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_FLOAT_EQ(grid_heights[i], 4.0f);
}

TEST_F(WorkpieceCommandsTest, ShiftJobMovesOriginFloorAndHeights) {
  MakeBlockFile();
  Reset();
  ASSERT_EQ(RunJob({"-XMS(1,2,3)", "-D", "w.DMF", "-O", "m.DMF"}), 0);
  Reload(Path("m.DMF"));
  EXPECT_EQ(grid_nx, 5);
  EXPECT_DOUBLE_EQ(grid_origin[0], 1.0);
  EXPECT_DOUBLE_EQ(grid_origin[1], 2.0);
  // Heights are absolute z values, so the shift must move the floor and the heights alike: -6 + 3
  // = -3 here and 4 + 3 = 7 below. Moving just one of them would change the thickness of the
  // block.
  EXPECT_DOUBLE_EQ(grid_origin[2], -3.0);
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_FLOAT_EQ(grid_heights[i], 7.0f);
}

TEST_F(WorkpieceCommandsTest, MergeJobKeepsTheLowerSurface) {
  MakeBlockFile();
  // A square at z 1 over x 0..2, y 0..2; the rest of the merge model lies on the floor.
  const std::vector<TestFacet> facets = {{{0, 0, 1}, {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}}},
                                         {{0, 0, 1}, {{0, 0, 1}, {2, 2, 1}, {0, 2, 1}}}};
  WriteFileBytes(Path("model.stl"), MakeAsciiStl(facets));
  Reset();
  ASSERT_EQ(RunJob({"-D", "w.DMF", "-XAL", "model.stl", "-O", "merged.DMF"}), 0);
  Reload(Path("merged.DMF"));
  ASSERT_EQ(grid_nx, 5);
  // Node (1, 1) lies under the square, so the lower of 4 and 1 stays. Node (4, 2) lies outside it,
  // where the model is at the floor, so -6 wins over 4. The highest point left is then 1, which
  // the stock corner must follow.
  EXPECT_FLOAT_EQ(grid_heights[1 + 1 * 5], 1.0f);
  EXPECT_FLOAT_EQ(grid_heights[4 + 2 * 5], -6.0f);
  EXPECT_DOUBLE_EQ(stock_top_corner[2], 1.0);
}

TEST_F(WorkpieceCommandsTest, DifferenceJobPaintsWhereTheModelLiesBelow) {
  // The model lies 0.1 under the work's top; it is found in the settings'
  // workpiece folder, and the settings keep the attribute bytes in saves.
  ASSERT_EQ(::mkdir(Path("models").c_str(), 0755), 0);
  ASSERT_EQ(RunJob({"-D(4,2,3.9,0,0,-6)", "-O", Path("models/model.DMF")}), 0);
  Reset();
  MakeBlockFile();
  WriteFileBytes(Path("job.ini"), "[DMFdata]\nTarget_DMFdir=models\\\nSAVE_LEVEL=2\n");
  // The work is at 4 and the model at 3.9. The gap of 0.1 exceeds the margin 0.05, so all 15 nodes
  // get the mark, but it stays within 0.5, so the second run marks none. The heights must be 4 in
  // both runs, as the job changes attributes alone.
  for (const char* margin : {"0.05", "0.5"}) {
    Reset();
    const std::string option = std::string("-XD+") + margin + "HP";
    ASSERT_EQ(RunJob({"-I", "job.ini", "-D", "w.DMF", "-K", "model.DMF", option, "-O", Path("marked.DMF")}), 0);
    Reload(Path("marked.DMF"));
    ASSERT_EQ(grid_cells, 15);
    const int want = std::string(margin) == "0.05" ? 1 : 0;
    for (int64_t i = 0; i < grid_cells; ++i) EXPECT_EQ(grid_attributes[i] & 1, want) << margin << " " << i;
    for (int64_t i = 0; i < grid_cells; ++i) EXPECT_FLOAT_EQ(grid_heights[i], 4.0f);
  }
  // The same command in process, with a pen instead of the paint mark.
  Reload(Path("w.DMF"));
  // Drops model heights left by an earlier run, so that the marks checked below come from the
  // model named in the next line.
  FreeBasicModelHeights();
  settings.basic_model_path = Path("models/model.DMF");
  settings.difference_margin = 0.05;
  settings.difference_use_pen = 1;
  settings.difference_pen = 3;
  // The return value says whether the command was handled; its outcome comes back through this
  // variable. Starting at -1 shows up a handler that leaves it unset.
  int64_t result = -1;
  ASSERT_EQ(HandleWorkpieceCommand(NO_WINDOW, CMD_WORK_DIFFERENCE, 0, &result), 1);
  EXPECT_EQ(result, 1);
  // The pen number sits in bits 1 to 3 of the attribute byte, above the paint mark in bit 0, so
  // pen 3 reads as 6 under the mask 0x0E.
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_EQ(grid_attributes[i] & 0x0E, 3 * 2) << i;
  // Along the normal, with progress over the offset of the model.
  Reload(Path("w.DMF"));
  FreeBasicModelHeights();
  settings.basic_model_path = Path("models/model.DMF");
  settings.difference_margin = 0.05;
  // Reload has reset the settings, so the pen chosen above no longer applies and the plain paint
  // mark in bit 0 is expected again.
  settings.difference_normal = 1;
  settings.show_progress = 1;
  ASSERT_EQ(HandleWorkpieceCommand(NO_WINDOW, CMD_WORK_DIFFERENCE, 0, &result), 1);
  EXPECT_EQ(result, 1);
  EXPECT_GT(GetProgress(), 0u);
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_EQ(grid_attributes[i] & 1, 1) << i;
  FreeBasicModelHeights();
}

TEST_F(WorkpieceCommandsTest, BasicModelCommandTakesThePresetPath) {
  ASSERT_EQ(RunJob({"-D(4,2,3.5,0,0,-6)", "-O", "model.DMF"}), 0);
  Reset();
  MakeBlockFile();
  Reload(Path("w.DMF"));
  FreeBasicModelHeights();
  main_menu = CreateMenuModel();
  AppendMenuItem(main_menu, CMD_WORK_DIFFERENCE, "diff");
  GreyMenuItemById(main_menu, CMD_WORK_DIFFERENCE, 1);
  // Without a preset path the command is the dialog's, which is not built.
  settings.basic_model_path = Path("model.DMF");
  EXPECT_EQ(IsCommandHandled(CMD_BASIC_MODEL, 0), 0);
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_BASIC_MODEL, 0), 0);
  EXPECT_EQ(basic_model_heights, nullptr);
  // A missing file: the loader's message, the preset used up, no model.
  settings.basic_model_path = Path("missing.DMF");
  settings.basic_model_requested = 1;
  file_commands.file_preset = 1;
  EXPECT_EQ(IsCommandHandled(CMD_BASIC_MODEL, 0), 1);
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_BASIC_MODEL, 0), 0);
  EXPECT_EQ(file_commands.file_preset, 0);
  EXPECT_EQ(settings.basic_model_requested, 0);
  EXPECT_EQ(basic_model_heights, nullptr);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_NE(message_box_log[0].text.find("missing.DMF"), std::string::npos);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, CMD_WORK_DIFFERENCE), 1);
  // The preset path loads; the difference paint becomes available, and a
  // difference shown always is painted again.
  message_box_log.clear();
  settings.basic_model_path = Path("model.DMF");
  file_commands.file_preset = 1;
  settings.difference_always = 1;
  file_commands.difference_display = 1;
  command_line.batch_no_display = 0;
  rerender_pending = view_only_repaint = 0;
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_BASIC_MODEL, 0), 1);
  command_line.batch_no_display = 1;
  EXPECT_EQ(rerender_pending, 1);
  EXPECT_EQ(view_only_repaint, 1);
  EXPECT_EQ(file_commands.file_preset, 0);
  EXPECT_TRUE(message_box_log.empty());
  ASSERT_NE(basic_model_heights, nullptr);
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_FLOAT_EQ(basic_model_heights[i], 3.5f);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, CMD_WORK_DIFFERENCE), 0);
  EXPECT_EQ(basis_load_format, 1);
  // Without a workpiece nothing is loaded, and the preset is still used up.
  FreeBasicModelHeights();
  FreeWorkGrid();
  file_commands.file_preset = 1;
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_BASIC_MODEL, 0), 0);
  EXPECT_EQ(file_commands.file_preset, 0);
  EXPECT_EQ(basic_model_heights, nullptr);
  DestroyMenuModel(main_menu);
  main_menu = NO_MENU;
}

TEST_F(WorkpieceCommandsTest, OffsetJobs) {
  MakeBlockFile();
  Reset();
  // Normal offset of a block: every node rises by the amount.
  ASSERT_EQ(RunJob({"-XON", "1", "-D", "w.DMF", "-O", "n.DMF"}), 0);
  Reload(Path("n.DMF"));
  // The edge nodes rise like the inner ones: 4 + 1 = 5 across the whole grid.
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_FLOAT_EQ(grid_heights[i], 5.0f);
  // A horizontal offset of a plain block changes nothing, and the job still saves.
  Reset();
  ASSERT_EQ(RunJob({"-XOH2", "0.5", "-D", "w.DMF", "-O", "o.DMF"}), 0);
  Reload(Path("o.DMF"));
  EXPECT_EQ(grid_nx, 5);
  for (int64_t i = 0; i < grid_cells; ++i) EXPECT_FLOAT_EQ(grid_heights[i], 4.0f);
}

TEST_F(WorkpieceCommandsTest, PaintedHorizontalOffsetJobWidensThePaintedStep) {
  // A painted step at pitch 0.25: columns 0-3 at 1, 4-8 at 2.
  std::vector<float> h;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 9; ++i) h.push_back(i < 4 ? 1.0f : 2.0f);
  MakeGrid(9, 3, 0.25, h);
  for (int64_t i = 0; i < grid_cells; ++i) grid_attributes[i] = 0x01;
  file_commands.save_path = Path("p.DMF");
  dmf_save_level = 2;  // the paint goes into the file
  // The result is kept and asserted after the save level is back at 1. An assertion at this point
  // would leave the test on failure with level 2 still set for the tests that follow.
  const int32_t saved = SaveWorkpieceCommand(NO_WINDOW, 1);
  dmf_save_level = 1;
  ASSERT_EQ(saved, 1);
  Reset();
  ASSERT_EQ(RunJob({"-XOH2", "0.5", "-D", "p.DMF", "-O", "o.DMF"}), 0);
  Reload(Path("o.DMF"));
  ASSERT_EQ(grid_nx, 9);
  ASSERT_EQ(grid_ny, 3);
  // The higher side reaches trunc(0.5 / 0.25) = 2 nodes further.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(grid_heights[GridIndex(i, j)], i < 2 ? 1.0f : 2.0f) << i << "," << j;
}

TEST_F(WorkpieceCommandsTest, AvailabilityOfTheDialogFreeBranches) {
  command_line.batch_no_display = 1;  // no dialog can stand in for the lParam
  for (int64_t mode : {1, 2, 3, 11, 12, 21, 22, 23}) EXPECT_EQ(IsCommandHandled(CMD_OFFSET_WORK, mode), 1) << mode;
  // Other positive values offset with the options set before.
  for (int64_t mode : {4, 13, 24}) EXPECT_EQ(IsCommandHandled(CMD_OFFSET_WORK, mode), 1) << mode;
  for (int64_t mode : {0, -1}) EXPECT_EQ(IsCommandHandled(CMD_OFFSET_WORK, mode), 0) << mode;
  for (int64_t mode = 1; mode <= 5; ++mode) EXPECT_EQ(IsCommandHandled(CMD_ROTATE_MIRROR_WORK, mode), 1);
  EXPECT_EQ(IsCommandHandled(CMD_ROTATE_MIRROR_WORK, 6), 0);
  EXPECT_EQ(IsCommandHandled(CMD_MOVE_WORK, 2), 1);
  EXPECT_EQ(IsCommandHandled(CMD_MOVE_WORK, 0), 0);
  // No-display forms: the pen to peel (8 all) and the pen to emphasise (99 the paint).
  for (int64_t pen : {1, 7, 8}) EXPECT_EQ(IsCommandHandled(CMD_PEEL_PEN, pen), 1) << pen;
  for (int64_t pen : {0, 9}) EXPECT_EQ(IsCommandHandled(CMD_PEEL_PEN, pen), 0) << pen;
  for (int64_t pen : {1, 7, 99}) EXPECT_EQ(IsCommandHandled(CMD_EMPHASIS, pen), 1) << pen;
  for (int64_t pen : {0, 8}) EXPECT_EQ(IsCommandHandled(CMD_EMPHASIS, pen), 0) << pen;
  EXPECT_EQ(IsCommandHandled(CMD_PAINT_ALL, 0), 1);
  EXPECT_EQ(IsCommandHandled(CMD_PEEL_PAINT, 0), 1);
  EXPECT_EQ(IsCommandHandled(CMD_DEFINE_BY_TWO_POINTS, 0), 0);
  // With a display lParam 0 is the dialog's form.
  command_line.batch_no_display = 0;
  for (int32_t id : std::vector<int32_t>{CMD_OFFSET_WORK, CMD_ROTATE_MIRROR_WORK, CMD_MOVE_WORK, CMD_DEFINE_BY_TWO_POINTS,
                     CMD_DEFINE_BY_ORIGIN, CMD_XYZ_CUT, CMD_THIN_OUT, CMD_PEEL_PEN, CMD_EMPHASIS, CMD_WORK_DIFFERENCE})
    EXPECT_EQ(IsCommandHandled(id, 0), 1) << id;
  // The model commands' open dialog.
  EXPECT_EQ(IsCommandHandled(CMD_BASIC_MODEL, 0), 1);
  EXPECT_EQ(IsCommandHandled(CMD_WORK_MERGE, 0), 1);
  // Without a display only a preset basic model and the merge sides.
  command_line.batch_no_display = 1;
  EXPECT_EQ(IsCommandHandled(CMD_BASIC_MODEL, 0), 0);
  EXPECT_EQ(IsCommandHandled(CMD_WORK_MERGE, 0), 0);
  EXPECT_EQ(IsCommandHandled(CMD_WORK_MERGE, -1), 1);
}

TEST_F(WorkpieceCommandsTest, BusyGridRefusesGridChangingCommands) {
  MakeBlockFile();
  Reload(Path("w.DMF"));
  // A copy is needed, since the grid array itself could be changed or replaced by a command that
  // got through.
  const std::vector<float> before(grid_heights, grid_heights + grid_cells);
  // Set by hand to act as a running offset. The same quarter turn succeeds once the flag is
  // cleared, which shows that the flag, and not the command or its mode, caused the refusal.
  grid_busy = 1;
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_ROTATE_MIRROR_WORK, 1), 0);
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_WORK_LOAD, 0), 0);
  EXPECT_EQ(grid_nx, 5);
  EXPECT_EQ(std::vector<float>(grid_heights, grid_heights + grid_cells), before);
  grid_busy = 0;
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_ROTATE_MIRROR_WORK, 1), 1);
  EXPECT_EQ(grid_nx, 3);
}

}  // namespace

namespace {

TEST_F(WorkpieceCommandsTest, PaintAndPeelJobsSaveTheirMarks) {
  // Saves that keep the attribute bytes.
  WriteFileBytes(Path("kiruta.ini"), "[DMFdata]\r\nSAVE_LEVEL=2\r\n");
  MakeBlockFile();
  Reset();
  ASSERT_EQ(RunJob({"-XPP", "-D", "w.DMF", "-O", "p.DMF"}), 0);
  Reload(Path("p.DMF"));
  for (int64_t i = 0; i < grid_cells; ++i) ASSERT_EQ(grid_attributes[i] & 0x01, 1) << i;
  // Pen 3 on every node besides the paint; then peel pen 2 (nothing), pen 3, all.
  for (int64_t i = 0; i < grid_cells; ++i) grid_attributes[i] = static_cast<uint8_t>(grid_attributes[i] | (3 << 1));
  work_state = WORK_SURFACE;
  file_commands.save_path = Path("pen.DMF");
  ASSERT_EQ(SaveWorkpieceCommand(NO_WINDOW, 1), 1);
  struct Case {
    const char* option;
    uint8_t low_bits;  // paint and pen bits after the job
  };
  for (const Case& c : {Case{"-XP2c", 0x07}, Case{"-XP3c", 0x01}, Case{"-XPAc", 0x01}, Case{"-XPC", 0x06}}) {
    SCOPED_TRACE(c.option);
    Reset();
    ASSERT_EQ(RunJob({c.option, "-D", "pen.DMF", "-O", "o.DMF"}), 0);
    Reload(Path("o.DMF"));
    for (int64_t i = 0; i < grid_cells; ++i) ASSERT_EQ(grid_attributes[i] & 0x0F, c.low_bits) << i;
  }
}

TEST_F(WorkpieceCommandsTest, ReversedLoadTurnsTheWorkOver) {
  MakeBlockFile();
  Reload(Path("w.DMF"));
  // One lowered node makes the turn visible. On a flat block each 4 would map to 4 and an
  // untouched grid would pass.
  grid_heights[GridIndex(0, 1)] = 1.0f;  // top 4, floor -6
  work_state = WORK_SURFACE;
  file_commands.save_path = Path("s.DMF");
  ASSERT_EQ(SaveWorkpieceCommand(NO_WINDOW, 1), 1);
  // Checks that the lowered node reached the file, so that a failure further down points to the
  // turn and not to the save.
  Reload(Path("s.DMF"));
  ASSERT_FLOAT_EQ(grid_heights[GridIndex(0, 1)], 1.0f);
  Reset();
  ASSERT_EQ(RunJob({"-DPX", Path("s.DMF"), "-O", "f.DMF"}), 0);
  Reload(Path("f.DMF"));
  // T = Z0 + highest + 10 = 8: the 1 becomes 7 at the mirrored node, 4 stays 4.
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(4, 1)], 7.0f);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(0, 1)], 4.0f);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(2, 2)], 4.0f);
}

}  // namespace

namespace {

int offset_paints = 0;
// Window procedure that counts paint messages and draws nothing, so the test sees how often the
// command had the view repainted.
int64_t CountOffsetPaints(WindowId, uint32_t kind, uint64_t, int64_t) {
  if (kind == MSG_PAINT) ++offset_paints;
  return 0;
}

// Distinct sizes, so the recorded plays name the file.
void LoadStandInSounds() {
  for (int i = 0; i < SOUND_FILE_COUNT; ++i) sound_images[size_t(i)].assign(size_t(100 + i), 0);
}
// Gives the text the headless record holds for a sound played from memory, which names its size:
// the sound at index 10 reads "image:110". An unknown name gives "?", so a misspelt expectation
// fails the comparison.
std::string Played(const char* name) {
  for (int i = 0; i < SOUND_FILE_COUNT; ++i)
    if (std::string(sound_file_names[i]) == name) return "image:" + std::to_string(100 + i);
  return "?";
}

// One offset run: the first five fields are the setup, the last three what must be observed.
// waited_ms is the virtual time that passes inside the command.
struct OffsetShowCase {
  int block;
  int sound_on;
  int no_display;
  int64_t mode;
  float d;
  std::vector<std::string> sounds;  // file names, or "stop"
  int paints;
  int64_t waited_ms;
};

TEST_F(WorkpieceCommandsTest, OffsetRepaintsTheViewWithItsSounds) {
  // The sign of the amount picks the sounds, welding for adding and grinding for removing. Sound
  // needs both the setting and a display, and the 200 ms wait goes with the sound. The paint
  // depends on the display alone, so the fourth row paints without waiting and the last does
  // neither.
  const std::vector<OffsetShowCase> cases = {
      {0, 1, 0, 1, 1.0f, {"welding.wav", "stop", "weldoku.wav"}, 1, 200},
      {0, 1, 0, 21, -1.0f, {"grinder2.wav", "stop", "grindoff.wav"}, 1, 200},
      {1, 1, 0, 11, -0.5f, {"grinder2.wav", "stop", "grindoff.wav"}, 1, 200},
      {0, 0, 0, 1, 1.0f, {}, 1, 0},
      {0, 1, 1, 1, 1.0f, {}, 0, 0},
  };
  for (const OffsetShowCase& c : cases) {
    SCOPED_TRACE(c.mode);
    Reset();
    ResetMessageCore();
    MakeGrid(5, 5, 1.0, std::vector<float>(25, 2.0f));
    if (c.block) work_state = WORK_BLOCK;
    command_line.batch_no_display = c.no_display;
    settings.sound_on = c.sound_on;
    settings.offset_value = c.d;
    LoadStandInSounds();
    // The view is built in order, from rotation to drawing area to zoom, after the grid exists,
    // because fitting the part depends on all of these.
    view_state = ViewState{};
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(400, 300);
    ZoomToFit();
    const WindowId window = CreatePlatformWindow(WINDOW_MAIN, CountOffsetPaints, NO_WINDOW);
    SetClientRect(window, WindowRect{0, 0, 400, 300});
    // The counters are cleared after the window has been created and sized, so that just the
    // command's own paints, sounds and waiting are counted.
    offset_paints = 0;
    rerender_pending = 0;
    ResetHeadlessRecord();
    const int64_t t0 = GetClockMs();
    int64_t result = 0;
    ASSERT_EQ(HandleWorkpieceCommand(window, CMD_OFFSET_WORK, c.mode, &result), 1);
    std::vector<std::string> expected;
    for (const std::string& s : c.sounds) expected.push_back(s == "stop" ? s : Played(s.c_str()));
    EXPECT_EQ(headless_record.sounds, expected);
    EXPECT_EQ(offset_paints, c.paints);
    EXPECT_EQ(rerender_pending, c.paints ? 1 : 0);
    EXPECT_EQ(GetClockMs() - t0, c.waited_ms);
    const float moved = c.mode == 21 ? 2.0f : 2.0f + c.d;  // a flat surface does not move sideways
    // Index 12 is the centre node (2, 2) of the 5 x 5 grid. With mode 11 and -0.5 it goes from 2
    // to 1.5; with mode 21 it stays at 2.
    EXPECT_EQ(grid_heights[12], moved);
    DestroyPlatformWindow(window);
    FreeWorkGrid();
  }
  // The sound images are global, so they are emptied here to keep later tests from playing them.
  for (auto& image : sound_images) image.clear();
  command_line.batch_no_display = 1;
}

TEST_F(WorkpieceCommandsTest, WiredDisplayEntriesPlayByNameAndEnableMenuItems) {
  WireApplicationHooks();
  ASSERT_NE(display_hooks.play_sound_file, nullptr);
  ASSERT_NE(display_hooks.enable_menu_item, nullptr);
  LoadStandInSounds();
  sound_images[10].clear();  // "paper.wav" was not found
  ResetHeadlessRecord();
  display_hooks.play_sound_file("welding.wav", SOUND_ASYNC);
  display_hooks.play_sound_file("paper.wav", SOUND_ASYNC);
  display_hooks.play_sound_file("nothere.wav", SOUND_ASYNC);
  // One play is recorded: a known name without an image and an unknown name are both passed over
  // without a record.
  EXPECT_EQ(headless_record.sounds, std::vector<std::string>{Played("welding.wav")});
  for (auto& image : sound_images) image.clear();
  // The global menu is swapped for a small one and put back at the end, so the hook acts on an
  // item this test controls.
  const MenuHandle saved = main_menu;
  main_menu = CreateMenuModel();
  AppendMenuItem(main_menu, 32789, "x");
  GreyMenuItemById(main_menu, 32789, 1);
  display_hooks.enable_menu_item(32789);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32789), 0);
  DestroyMenuModel(main_menu);
  main_menu = saved;
}

}  // namespace

namespace {

// -1 means no command was dispatched, which keeps a queue that was not pumped apart from a
// refusal, 0, and a completed command, 1.
int64_t pumped_result = -1;
// Dispatches again from inside the running offset, as a menu click during pumping would. The
// command id is in the low 16 bits of wparam and the mode in lparam.
int64_t DispatchingProc(WindowId w, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_COMMAND) pumped_result = DispatchCommand(w, static_cast<int32_t>(wparam & 0xFFFF), lparam);
  return 0;
}

TEST_F(WorkpieceCommandsTest, ACommandPumpedDuringAnOffsetIsRefused) {
  // Runs the same scene with two thread settings, since the refusal must hold for both.
  for (int32_t threads : {0, 2}) {
    SCOPED_TRACE(threads);
    Reset();
    ResetMessageCore();
    std::vector<float> h(101 * 81, 1.0f);
    // Raising each seventh node gives an uneven surface, so the offset has real work on a grid of
    // 8181 nodes.
    for (size_t k = 0; k < h.size(); k += 7) h[k] = 2.0f;
    MakeGrid(101, 81, 0.1, h);
    view_state = ViewState{};
    UpdateViewRotation();
    ResetViewForNewWorkpiece();
    SetViewDrawArea(400, 300);
    ZoomToFit();
    command_line.batch_no_display = 0;  // the offset pumps only with a display
    settings.offset_threads_count = threads;
    settings.offset_value = 0.5f;
    const WindowId window = CreatePlatformWindow(WINDOW_MAIN, DispatchingProc, NO_WINDOW);
    pumped_result = -1;
    // A quarter turn waiting in the queue when the offset starts pumping.
    PostWindowMessage(window, MSG_COMMAND, CMD_ROTATE_MIRROR_WORK, 1);
    // Makes the last pump look long past. The virtual clock starts at 0, so without this the
    // offset could find the pump interval not yet over and leave the posted command in the queue.
    last_pump_clock = -100000;
    int64_t result = 0;
    ASSERT_EQ(HandleWorkpieceCommand(window, CMD_OFFSET_WORK, 1, &result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(pumped_result, 0);  // dispatched while the offset ran, and refused
    EXPECT_EQ(grid_busy, 0);
    // A quarter turn that got through would have swapped the sides and left 81 here.
    EXPECT_EQ(grid_nx, 101);
    // This node starts at 1, so a plain rise would give 1.5. Raised nodes close by, such as the
    // one two columns to the left, lift it above that.
    EXPECT_GT(grid_heights[GridIndex(50, 40)], 1.5f);  // the offset itself went through
    DestroyPlatformWindow(window);
    FreeWorkGrid();
  }
  command_line.batch_no_display = 1;
}

}  // namespace
