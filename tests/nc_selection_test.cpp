// NC selection and the workpiece sized to the program: the decision table
// of commands 32771/32772 with and without a workpiece in batch, report and
// interactive modes (scripted answers), the sized block of cuts and of
// rapids only, narrow boxes, no counted move, an NC error and an allocation
// failure that leave the workpiece as it was, and a missing program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/file_commands.h"
#include "app/commands.h"
#include "app/nc_selection.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "nc/program_check.h"
#include "nc/work_transforms.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

namespace {

// Runs the two NC selection commands and the sizing routine against a small program in a temporary
// directory and checks the workpiece grid that results. Program, grid, tools, modes and settings
// are all global, so the fixture rebuilds them before each test, and a test then changes just the
// part it is about. Message boxes are answered from a script queued before the call. Log output
// goes through hooks into the list below, which lets a test check whether a mode asked, logged or
// stayed silent.
std::vector<std::string> log_texts;

// Turns a box nobody scripted into a test failure. The modes that must not ask are checked this
// way: their cases queue no answer, so a question fails the test by itself.
void FailOnUnscripted(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unexpected message box: " << box.text << " / " << box.caption;
}

class NcSelectionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    UseScriptedMessageAnswers(FailOnUnscripted);
    english_texts = 1;
    settings = Settings();
    settings.show_progress = 0;
    settings.sound_on = 0;
    controller_definition = ControllerDefinition();
    machine_definition = MachineDefinition();
    command_line = CommandLineState();
    command_line.batch_no_display = 1;
    // Makes the selection take the name already in nc_file_path. With 0 and no dialog the command
    // ends as a cancel, which the last test relies on.
    command_line.nc_given = 1;
    file_commands = FileCommandState();
    nc_selection_hooks = NcSelectionHooks();
    // The prefix tells the call that opens the log from the plain text writes that follow it in
    // the same list.
    nc_selection_hooks.open_log_with_line = [](const std::string& l) { log_texts.push_back("open:" + l); };
    nc_selection_hooks.write_log_text = [](const std::string& t) { log_texts.push_back(t); };
    log_texts.clear();
    auto_work_pitch = 0;
    // Pitch of a sized block. The 20 x 10 mm default program therefore gives 21 x 11 nodes, unlike
    // the pitch of 2 used by MakeWorkpiece.
    work_pitch_input = 1.0;
    FreeWorkGrid();
    work_state = WORK_NONE;
    FreeToolArrays();
    // The capacity is set before the arrays are allocated, and tool 1 is filled in only after
    // that, since its entry does not exist earlier.
    tool_table_capacity = 10;
    ASSERT_EQ(AllocToolArrays(), 1);
    tool_shapes[1].defined = 1;
    tool_shapes[1].type = TOOL_FLAT;
    tool_shapes[1].diameter = 6.0f;
    tool_shapes[1].effective_length = 30.0f;
    current_tool_no = initial_tool_no = 1;
    SelectTool(1, 0, 1.0);
    DeriveAxisMapping();
    for (double& c : control_point) c = 0;
    // Plunges to Z-2 at the origin and cuts to X20 Y10, so the cutting box is 20 x 10 mm with its
    // lowest point at Z-2. The expected sizes below follow from these numbers.
    WriteProgram("G00 X0. Y0. Z5.\nG01 Z-2. F100.\nX20. Y10.\nG00 Z5.\n");
  }
  // The globals outlive the fixture, so the grid and tool arrays are freed and the answer mode and
  // text language put back for whatever test runs next in the process.
  void TearDown() override {
    FreeWorkGrid();
    FreeToolArrays();
    UseBatchMessageAnswers();
    ResetMessageCore();
    english_texts = 0;
    TempDirTest::TearDown();
  }
  // Overwrites the same file on each call, so a test replaces the default program simply by
  // calling this again before it sizes.
  void WriteProgram(const std::string& text) {
    WriteFileBytes(Path("p.nc"), text);
    nc_program.nc_file_path = Path("p.nc");
  }
  // An existing 11 x 6 block at pitch 2.
  void MakeWorkpiece() {
    // 11 nodes at pitch 2 span 20 mm and 6 nodes span 10 mm, the same footprint as the default
    // program. Only node counts, pitch and bottom tell this block from a sized one.
    grid_pitch = 2.0;
    grid_nx = 11;
    grid_ny = 6;
    grid_origin[0] = grid_origin[1] = 0;
    grid_origin[2] = -50;
    stock_top_corner[0] = 20;
    stock_top_corner[1] = 10;
    stock_top_corner[2] = 0;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    grid_allocated = 1;
    work_state = WORK_BLOCK;
  }
  // 20 mm at pitch 1 needs 21 nodes and 10 mm needs 11; the bottom lies 10 mm below the cut at
  // Z-2. False also when there is no grid at all.
  static bool SizedToProgram() {
    return grid_allocated && grid_nx == 21 && grid_ny == 11 && grid_pitch == 1.0 && grid_origin[2] == -12.0;
  }
};

struct DecisionCase {
  const char* name;
  int32_t command;
  int has_work;
  int32_t batch_mode;
  int32_t report_mode;
  int32_t answer;  // scripted answer of the question, 0 when none is asked
  const char* caption;
  // 1 when a block sized to the program must stand afterwards; 0 covers both an old block that was
  // kept and no block at all.
  int sized;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class SelectionDecisionTest : public NcSelectionTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(SelectionDecisionTest, AsksAndSizesAsTheModeSays) {
  const DecisionCase& c = GetParam();
  if (c.has_work) MakeWorkpiece();
  command_line.batch_mode = c.batch_mode;
  command_line.report_mode = c.report_mode;
  // A leftover name, so that the check further down can see whether the command cleared it.
  file_commands.work_file_path = "old.dmf";
  if (c.answer) ScriptMessageAnswer(c.answer, "p.nc", c.caption);
  // Declining the block under 32771 leaves no workpiece, so a second box follows and needs its own
  // answer, queued after the first.
  if (c.answer == ANSWER_NO && c.command == CMD_SELECT_NC) ScriptMessageAnswer(ANSWER_OK, "p.nc", "Please Load Work.");
  EXPECT_EQ(DispatchCommand(NO_WINDOW, c.command), 0);
  // An answer left over means an expected question was never asked. Together with the handler for
  // unscripted boxes this fixes the exact set of questions.
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  EXPECT_EQ(SizedToProgram(), c.sized != 0) << c.name;
  if (c.has_work && !c.sized) {
    EXPECT_EQ(grid_nx, 11);
  }
  // In interactive mode 32772 clears the old workpiece file name whether the update is accepted or
  // declined; both size_with_work cases pass through here.
  if (c.command == CMD_SELECT_NC_AND_WORK && c.has_work && c.batch_mode <= 0 && !c.report_mode) {
    EXPECT_TRUE(file_commands.work_file_path.empty());
  }
  // The selection counts once even if the sizing was declined or skipped.
  EXPECT_EQ(file_commands.nc_selection_count, 1);
}

// The same command differs by mode: with a workpiece present, 32771 leaves it alone interactively
// but replaces it without asking in batch mode 2. Report mode neither asks nor sizes. The names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectionDecisionTest,
    ::testing::Values(
        DecisionCase{"select_no_work_yes", CMD_SELECT_NC, 0, 0, 0, ANSWER_YES, "Is the most suitable work set?", 1},
        DecisionCase{"select_no_work_no", CMD_SELECT_NC, 0, 0, 0, ANSWER_NO, "Is the most suitable work set?", 0},
        DecisionCase{"select_with_work", CMD_SELECT_NC, 1, 0, 0, 0, "", 0},
        DecisionCase{"size_no_work", CMD_SELECT_NC_AND_WORK, 0, 0, 0, 0, "", 1},
        DecisionCase{"size_with_work_yes", CMD_SELECT_NC_AND_WORK, 1, 0, 0, ANSWER_YES, "Do you update the work?", 1},
        DecisionCase{"size_with_work_no", CMD_SELECT_NC_AND_WORK, 1, 0, 0, ANSWER_NO, "Do you update the work?", 0},
        DecisionCase{"batch_select_with_work", CMD_SELECT_NC, 1, 2, 0, 0, "", 1},
        DecisionCase{"batch_size_no_work", CMD_SELECT_NC_AND_WORK, 0, 3, 0, 0, "", 1},
        DecisionCase{"report_select_no_work", CMD_SELECT_NC, 0, 0, 1, 0, "", 0},
        DecisionCase{"report_size_with_work", CMD_SELECT_NC_AND_WORK, 1, 0, 5, 0, "", 0}),
    [](const ::testing::TestParamInfo<DecisionCase>& i) { return std::string(i.param.name); });

// The X and Y margins count on both sides: 20 + 2 x 1 = 22 mm and 10 + 2 x 2 = 14 mm. The Z margin
// counts upward from the cut at Z-2, giving a top of -1.5, and does not move the bottom.
TEST_F(NcSelectionTest, SizedBlockHoldsTheCut) {
  settings.work_margin[0] = 1.0f;
  settings.work_margin[1] = 2.0f;
  settings.work_margin[2] = 0.5f;
  ASSERT_EQ(SizeWorkpieceToProgram(NO_WINDOW), 1);
  EXPECT_EQ(grid_nx, 23);  // 22 mm wide
  EXPECT_EQ(grid_ny, 15);  // 14 mm deep
  EXPECT_DOUBLE_EQ(grid_origin[0], -1.0);
  EXPECT_DOUBLE_EQ(grid_origin[1], -2.0);
  EXPECT_DOUBLE_EQ(grid_origin[2], -12.0);
  EXPECT_DOUBLE_EQ(stock_top_corner[0], 21.0);
  EXPECT_DOUBLE_EQ(stock_top_corner[1], 12.0);
  EXPECT_DOUBLE_EQ(stock_top_corner[2], -1.5);
  EXPECT_EQ(work_state, WORK_BLOCK);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(5, 5)], -1.5f);
  // The pass left the tool at the program's start point.
  EXPECT_DOUBLE_EQ(control_point[2], nc_modal.program_start_point[2]);
}

// Without a cutting move the rapids give the box, X 0 to 10 and Y 0 to 4. The top comes out at
// -7.5, below the lowest rapid at Z-3, so none of these moves touches the block.
TEST_F(NcSelectionTest, RapidsOnlyTakeTheBoxOfAllMoves) {
  WriteProgram("G00 X0. Y0. Z5.\nX10. Y4. Z-3.\nZ5.\n");
  settings.work_margin[2] = 0.5f;
  ASSERT_EQ(SizeWorkpieceToProgram(NO_WINDOW), 1);
  EXPECT_EQ(grid_nx, 11);
  EXPECT_EQ(grid_ny, 5);
  EXPECT_DOUBLE_EQ(grid_origin[2], -3.0 - 25.0);           // 25 mm below the lowest point
  EXPECT_DOUBLE_EQ(stock_top_corner[2], -3.0 - 5.0 + 0.5);  // 5 mm below it plus the Z margin
}

TEST_F(NcSelectionTest, BoxNarrowerThanHalfAPitchGetsTwoNodes) {
  // 0.2 mm at pitch 1 rounds to no step at all and Y has no extent, yet both axes must keep two
  // nodes to form a cell.
  WriteProgram("G01 X0. Y0. Z-1. F100.\nX0.2\n");
  ASSERT_EQ(SizeWorkpieceToProgram(NO_WINDOW), 1);
  EXPECT_EQ(grid_nx, 2);
  EXPECT_EQ(grid_ny, 2);
}

TEST_F(NcSelectionTest, NoCountedMoveSizesNothing) {
  WriteProgram("");
  MakeWorkpiece();
  ScriptMessageAnswer(ANSWER_OK, "p.nc", "no move");
  EXPECT_EQ(SizeWorkpieceToProgram(NO_WINDOW), 0);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  EXPECT_EQ(grid_nx, 11);
  EXPECT_EQ(grid_pitch, 2.0);
  // A batch job logs it instead.
  command_line.batch_mode = 2;
  EXPECT_EQ(SizeWorkpieceToProgram(NO_WINDOW), 0);
  // One entry from opening the log and one with the message. No answer is scripted for this second
  // call, so a box would fail the test.
  ASSERT_EQ(log_texts.size(), 2u);
  EXPECT_EQ(log_texts[0], "open:" + Path("p.nc"));
}

TEST_F(NcSelectionTest, NcErrorLeavesTheWorkpieceAsItWas) {
  MakeWorkpiece();
  // A marked node: rebuilding or resetting the heights would wipe it out.
  grid_heights[GridIndex(3, 3)] = -7.0f;
  // Kept to compare addresses later, which also catches a new layer filled with equal values.
  const float* layer = grid_heights;
  controller_definition.eor_char = '%';  // the program has no tape-start line
  ScriptMessageAnswer(ANSWER_OK, "p.nc", "");
  EXPECT_EQ(SizeWorkpieceToProgram(NO_WINDOW), 0);
  EXPECT_EQ(nc_program.nc_error_code, 3);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  EXPECT_EQ(grid_nx, 11);
  EXPECT_EQ(grid_ny, 6);
  EXPECT_EQ(grid_pitch, 2.0);
  EXPECT_EQ(grid_origin[2], -50.0);
  EXPECT_EQ(stock_top_corner[0], 20.0);
  EXPECT_EQ(grid_heights, layer);
  EXPECT_EQ(grid_heights[GridIndex(3, 3)], -7.0f);
  // The controller definition is global and outlives this test.
  controller_definition.eor_char = ' ';
}

TEST_F(NcSelectionTest, AllocationFailureShowsMemoryOver) {
  // 900000 mm at 0.001 mm is 900 million steps per axis. Each count still fits in 32 bits, but the
  // product, about 8.1e17 nodes, is beyond what can be allocated.
  WriteProgram("G01 X0. Y0. Z-1. F100.\nX900000. Y900000.\n");
  work_pitch_input = 0.001;
  MakeWorkpiece();
  ScriptMessageAnswer(ANSWER_OK, "Memory over! Try again!", "Work Size");
  EXPECT_EQ(SizeWorkpieceToProgram(NO_WINDOW), 0);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  // The old grid is already given up by the time the allocation fails, so no workpiece remains,
  // while the pitch reads 2.0 again.
  EXPECT_EQ(grid_allocated, 0);
  EXPECT_EQ(grid_pitch, 2.0);
}

TEST_F(NcSelectionTest, MissingProgramMessageOrLogLine) {
  nc_program.nc_file_path = Path("none");
  ScriptMessageAnswer(ANSWER_OK, "none", "The NC data does not exist.");
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_SELECT_NC_AND_WORK), 1);
  EXPECT_EQ(nc_program.nc_error_code, 101);
  EXPECT_EQ(command_line.batch_mode, -1);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  // Set afresh because the failure above changed the mode to -1. The count of two log entries
  // below also shows that the interactive pass logged nothing.
  command_line.batch_mode = 5;
  nc_program.nc_file_path = Path("none");
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_SELECT_NC_AND_WORK), 1);
  ASSERT_EQ(log_texts.size(), 2u);
  EXPECT_EQ(log_texts[1], " - The NC data does not exist.\n");
}

TEST_F(NcSelectionTest, FindsTheProgramWithNcExtension) {
  WriteFileBytes(Path("q.NC"), "G01 X1. Y1. Z-1. F100.\n");
  nc_program.nc_file_path = Path("q");
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_SELECT_NC_AND_WORK), 0);
  // The path is replaced by the name that was found, so later steps open the real file.
  EXPECT_EQ(nc_program.nc_file_path, Path("q.NC"));
  EXPECT_EQ(grid_allocated, 1);
}

TEST_F(NcSelectionTest, NoNameAndNoDialogIsCancel) {
  command_line.nc_given = 0;
  // A cancel returns 0 just as a success does; only the missing grid and the unchanged selection
  // count tell them apart.
  EXPECT_EQ(DispatchCommand(NO_WINDOW, CMD_SELECT_NC_AND_WORK), 0);
  EXPECT_EQ(grid_allocated, 0);
  EXPECT_EQ(file_commands.nc_selection_count, 0);
}

}  // namespace
