// The command-line scan and its validation: argument vectors into the
// command-line state, the option forms, quoting, file classification and the
// malformed values that refuse the job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/file_commands.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "test_support.h"

namespace {

// The parser writes into globals, so they are reset on both sides of each test. Only the two
// program files written here exist, which matters because an NC name is accepted by opening it,
// while tool, machine and workpiece names are merely stored.
class CommandLineParseTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetCommandLine();
    ResetFileCommandState();
    settings = Settings();
    WriteFileBytes(Path("prog.nc"), "G00X0\n");
    WriteFileBytes(Path("my prog.nc"), "G00X0\n");
  }
  void TearDown() override {
    // The base class is torn down last, the reverse of SetUp.
    ResetCommandLine();
    ResetFileCommandState();
    settings = Settings();
    TempDirTest::TearDown();
  }
  // Puts a program name in front, as main would receive it. The pointers in argv refer to the
  // strings in args, which is taken by value and lives until the call returns. The result is 1 for
  // an accepted command line and 0 for a refused one.
  int Parse(std::vector<std::string> args) {
    std::vector<const char*> argv{"kiruta"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  }
};

// The program name is dropped and the rest becomes one string. An element with a blank gains
// quotes unless it starts as an option or is already quoted, so -D(1, 2) keeps its blank unquoted.
TEST(CommandLineJoinTest, ElementsWithBlanksAreQuotedUnlessOptions) {
  const char* argv[] = {"kiruta", "a b.nc", "-D(1, 2)", "plain", "\"q r\""};
  EXPECT_EQ(JoinCommandLineArguments(5, argv), "\"a b.nc\" -D(1, 2) plain \"q r\"");
}

// Endings are compared without regard to case. For each kind the first file wins, so b.TTL and
// v.DMF are ignored here without an error.
TEST_F(CommandLineParseTest, BareFilesAreClassifiedByEnding) {
  ASSERT_EQ(Parse({"a.ttl", "b.TTL", "c.ctl", "d.mtl", "e.ini", "f.ctc", "w.dmf", "v.DMF", "prog.nc"}), 1);
  EXPECT_EQ(command_line.tool_file_path, "a.ttl");  // the first one wins
  EXPECT_EQ(command_line.controller_file_path, "c.ctl");
  EXPECT_EQ(command_line.machine_file_path, "d.mtl");
  EXPECT_EQ(command_line.settings_file_name, "e.ini");
  EXPECT_EQ(command_line.colour_file_path, "f.ctc");
  EXPECT_EQ(file_commands.work_file_path, "w.dmf");
  EXPECT_EQ(nc_program.nc_file_path, "prog.nc");
  EXPECT_TRUE(command_line.tool_file_given && command_line.controller_file_given && command_line.machine_file_given);
  EXPECT_TRUE(command_line.settings_file_given && command_line.colour_file_requested);
  EXPECT_EQ(command_line.workpiece_given, 1);
  EXPECT_EQ(command_line.nc_given, 1);
  EXPECT_EQ(command_line.job_pending, 1);
}

TEST_F(CommandLineParseTest, ToolOptionReplacesABareToolFile) {
  // The first-one-wins rule covers bare files only; -T overrides them. "tools,5" splits into a
  // name, which gains the missing .TTL, and tool number 5.
  ASSERT_EQ(Parse({"a.ttl", "-T", "tools,5"}), 1);
  EXPECT_EQ(command_line.tool_file_path, "tools.TTL");
  EXPECT_EQ(command_line.command_line_tool_no, 5);
}

TEST_F(CommandLineParseTest, NcNameWithBlanksGrowsUntilTheFileOpens) {
  // The joined text is my prog.nc -X2. The name "my" does not open, so it is extended by the next
  // word to "my prog.nc", which does, and -X2 is left as an option.
  ASSERT_EQ(Parse({"my", "prog.nc", "-X2"}), 1);  // two elements, no quotes
  EXPECT_EQ(nc_program.nc_file_path, "my prog.nc");
  EXPECT_EQ(command_line.batch_mode, 2);
  ResetCommandLine();
  ASSERT_EQ(Parse({"my prog.nc"}), 1);  // one element: quoted by the join
  EXPECT_EQ(nc_program.nc_file_path, "my prog.nc");
}

// A name that cannot be opened must not swallow the options behind it. The parse still succeeds
// with nc_given set, but the path stays empty and the name is kept in nc_missing_name.
TEST_F(CommandLineParseTest, NcNameThatNeverOpensKeepsTheLaterOptions) {
  ASSERT_EQ(Parse({"nope.nc", "-X6", "-O", "out.DMF"}), 1);
  EXPECT_EQ(command_line.nc_given, 1);
  EXPECT_EQ(nc_program.nc_file_path, "");
  EXPECT_EQ(command_line.nc_missing_name, "nope.nc");
  EXPECT_EQ(command_line.batch_mode, 6);
  EXPECT_EQ(command_line.batch_output_format, 1);
  EXPECT_EQ(file_commands.save_path, "out.DMF");
}

TEST_F(CommandLineParseTest, SlashOptionOnlyWhenItIsNoPath) {
  const std::string nc = Path("prog.nc");  // an absolute path: more slashes
  // "/X2" has a single slash and names nothing on disk, so it counts as an option, unlike the
  // absolute path behind it.
  ASSERT_EQ(Parse({"/X2", nc}), 1);
  EXPECT_EQ(command_line.batch_mode, 2);
  EXPECT_EQ(nc_program.nc_file_path, nc);
  // A one-level path that exists is a file, not an option.
  ResetCommandLine();
  // This relies on /tmp existing. As a directory it cannot be opened as a program, so it ends up
  // as the missing name, while /X3 is still read as an option.
  ASSERT_EQ(Parse({"/tmp", "/X3"}), 1);
  EXPECT_EQ(command_line.batch_mode, 3);
  EXPECT_EQ(command_line.nc_missing_name, "/tmp");
}

struct RunModeCase {
  const char* option;
  int32_t mode, fast, plugin, no_open, no_open_logs, exit_after, no_display;
};

TEST_F(CommandLineParseTest, RunModesAndSuffixes) {
  // Letters after the digit are suffixes in either case: f sets the fast run, s picks a plug-in
  // number with 1 as its default, and n sets no_open in modes 3 and 4 but no_open_logs in mode 5.
  // Modes 6 and 7 also exit after the run and draw nothing.
  const RunModeCase cases[] = {
      {"-X0", 0, 0, 0, 0, 0, 0, 0},     {"-X2", 2, 0, 0, 0, 0, 0, 0},     {"-X3fn", 3, 1, 0, 1, 0, 0, 0},
      {"-X4s2", 4, 0, 2, 0, 0, 0, 0},   {"-X4s", 4, 0, 1, 0, 0, 0, 0},    {"-X4ns3", 4, 0, 3, 1, 0, 0, 0},
      {"-X5fn", 5, 1, 0, 0, 1, 1, 0},   {"-X5n", 5, 0, 0, 0, 1, 1, 0},    {"-X6s1", 6, 0, 1, 0, 0, 1, 1},
      {"-x7", 7, 0, 0, 0, 0, 1, 1},     {"/X4F", 4, 1, 0, 0, 0, 0, 0},
  };
  for (const RunModeCase& c : cases) {
    // Without this, flags from the previous row would remain and hide a suffix that was not read.
    ResetCommandLine();
    ASSERT_EQ(Parse({c.option, "prog.nc"}), 1) << c.option;
    EXPECT_EQ(command_line.batch_mode, c.mode) << c.option;
    EXPECT_EQ(command_line.fast_batch_run, c.fast) << c.option;
    EXPECT_EQ(command_line.batch_sim_plugin, c.plugin) << c.option;
    EXPECT_EQ(command_line.no_open, c.no_open) << c.option;
    EXPECT_EQ(command_line.no_open_logs, c.no_open_logs) << c.option;
    EXPECT_EQ(command_line.exit_after_run, c.exit_after) << c.option;
    EXPECT_EQ(command_line.batch_no_display, c.no_display) << c.option;
  }
  // Blanks after "X" are skipped.
  ResetCommandLine();
  ASSERT_EQ(Parse({"-X", "5", "prog.nc"}), 1);
  EXPECT_EQ(command_line.batch_mode, 5);
}

TEST_F(CommandLineParseTest, OffsetReadsItsAmountAfterTheModeDigit) {
  // The digit belongs to the mode and the next number is the amount: H counts from 20, so H2 is
  // 22, and 0.5 is the offset.
  ASSERT_EQ(Parse({"-XOH2", "0.5", "-D", "w.dmf", "-O", "out.dmf"}), 1);
  EXPECT_EQ(command_line.batch_offset_mode, 22);
  EXPECT_FLOAT_EQ(command_line.offset_value, 0.5f);
  EXPECT_FLOAT_EQ(settings.offset_value, 0.5f);
  // -1 means that no program run was requested; an offset is an operation on the workpiece alone.
  EXPECT_EQ(command_line.batch_mode, -1);
  EXPECT_EQ(command_line.batch_no_display, 1);
  EXPECT_EQ(command_line.job_pending, 1);
  // N counts from 0, Z from 10 and H from 20, and a missing digit means 1. -XOZ is therefore 11
  // and -XOH3 is 23.
  const struct {
    const char* option;
    int32_t mode;
  } modes[] = {{"-XON", 1}, {"-XON3", 3}, {"-XOZ", 11}, {"-XOZ2", 12}, {"-XOH", 21}, {"-XOH3", 23}};
  for (const auto& m : modes) {
    ResetCommandLine();
    ASSERT_EQ(Parse({m.option, "1.25", "-D", "w.dmf", "-O", "o.dmf"}), 1) << m.option;
    EXPECT_EQ(command_line.batch_offset_mode, m.mode) << m.option;
    EXPECT_FLOAT_EQ(command_line.offset_value, 1.25f) << m.option;
  }
}

// With no -O there is nowhere to write the result, so the operation is dropped. The program and
// its run mode go with it, yet the parse still returns 1 because the workpiece can be loaded.
TEST_F(CommandLineParseTest, OperationWithoutOutputIsCancelledAndRunsNoProgram) {
  ASSERT_EQ(Parse({"-XOH2", "0.5", "-D", "w.dmf", "prog.nc", "-X2"}), 1);
  EXPECT_EQ(command_line.batch_offset_mode, 0);
  EXPECT_EQ(command_line.nc_given, 0);
  EXPECT_EQ(command_line.batch_mode, -1);
  ResetCommandLine();
  ASSERT_EQ(Parse({"-XAL", "m", "-D", "w.dmf"}), 1);
  EXPECT_EQ(command_line.batch_merge_side, 0);
  // The model name is read and given its ending even though the merge itself was cancelled.
  EXPECT_EQ(file_commands.merge_model_path, "m.DMF");
}

// The ending selects the format and a suffix after the comma refines it: .stl is 2, 3 with b and 4
// with b2; .wrl is 5, or 6 with z. A name without an ending becomes .DMF, and the suffix may also
// follow a closing quote.
TEST_F(CommandLineParseTest, OutputFormatsByEnding) {
  const struct {
    std::vector<std::string> args;
    int32_t format;
    const char* path;
  } cases[] = {
      {{"-O", "part.stl,b"}, 3, "part.stl"},     {{"-O", "part.STL"}, 2, "part.STL"},
      {{"-O", "part.stl,b2"}, 4, "part.stl"},    {{"-O", "v.wrl"}, 5, "v.wrl"},
      {{"-O", "v.wrl,z"}, 6, "v.wrl"},           {{"-O", "w"}, 1, "w.DMF"},
      {{"-O", "w.dmfz"}, 1, "w.dmfz"},           {{"-O\"my part.stl\",b"}, 3, "my part.stl"},
  };
  for (const auto& c : cases) {
    ResetCommandLine();
    std::vector<std::string> args = c.args;
    // A workpiece is added to every row, because without one there would be nothing to convert and
    // validation would not keep the output.
    args.insert(args.begin(), {"-D", "w.dmf"});
    ASSERT_EQ(Parse(args), 1) << c.path;
    EXPECT_EQ(command_line.batch_output_format, c.format) << c.path;
    EXPECT_EQ(file_commands.save_path, c.path);
    EXPECT_EQ(command_line.batch_no_display, 1) << "a conversion draws nothing";
  }
}

TEST_F(CommandLineParseTest, WorkpieceForms) {
  // The first three numbers are the upper corner and the last three the lower one, so this block
  // reaches from z -20 to z 0.
  ASSERT_EQ(Parse({"-D(100,60,0,0,0,-20)"}), 1);
  EXPECT_EQ(command_line.block_given, 1);
  EXPECT_EQ(command_line.workpiece_given, 1);
  EXPECT_EQ(file_commands.work_file_path, "");
  EXPECT_EQ(settings.work_box_max[0], 100);
  EXPECT_EQ(settings.work_box_max[1], 60);
  EXPECT_EQ(settings.work_box_min[2], -20);

  ResetCommandLine();
  ASSERT_EQ(Parse({"-DPY", "w"}), 1);
  EXPECT_EQ(command_line.reverse_load, 1);
  EXPECT_EQ(command_line.flip_direction, 2);
  EXPECT_EQ(file_commands.work_file_path, "w.DMF");

  ResetCommandLine();
  // X selects axis 0. The first two numbers are the centre on the other two axes, y 10 and z 20,
  // and the third is an angle in degrees, whose sine for 30 is 0.5.
  ASSERT_EQ(Parse({"-DX(10,20,30)", "w.dmf"}), 1);
  EXPECT_EQ(swing_load, 1);
  EXPECT_EQ(swing_axis, 0);
  EXPECT_EQ(swing_centre[1], 10);
  EXPECT_EQ(swing_centre[2], 20);
  EXPECT_NEAR(swing_sin, 0.5, 1e-12);
  EXPECT_EQ(file_commands.work_file_path, "w.dmf");
}

// A value may be attached to its option or stand in the next element. Names without an ending get
// the one for their kind, while m.mtl is kept as written. -IC names a colour file, whereas -I
// followed by another name gives the settings file.
TEST_F(CommandLineParseTest, ValueOptions) {
  ASSERT_EQ(Parse({"-(10,20,800,600)", "-P(0.5,0.25)", "-S(1,2,3)", "-F", "15", "-G2", "-C", "fanuc", "-M", "m.mtl",
                   "-IC", "colours", "-Ikiruta2", "-K", "basis", "-V5"}),
            1);
  EXPECT_EQ(settings.window_placement[2], 800);
  EXPECT_EQ(command_line.window_placement_given, 1);
  EXPECT_EQ(settings.grid_pitch, 0.5);
  // The first -P number sets both the grid pitch and the work pitch input; the second sets the
  // move pitch alone.
  EXPECT_EQ(settings.work_pitch_input, 0.5);
  EXPECT_EQ(settings.move_pitch, 0.25);
  EXPECT_EQ(settings.control_point[2], 3);
  EXPECT_EQ(command_line.control_point_given, 1);
  EXPECT_EQ(command_line.ui_font_height, 15);
  EXPECT_EQ(command_line.ideal_processor, 2);
  EXPECT_EQ(command_line.controller_file_path, "fanuc.CTL");
  EXPECT_EQ(command_line.machine_file_path, "m.mtl");
  EXPECT_EQ(command_line.colour_file_path, "colours.CTC");
  EXPECT_EQ(command_line.settings_file_name, "kiruta2.INI");
  EXPECT_EQ(command_line.basic_model_path, "basis.DMF");
  EXPECT_EQ(command_line.report_mode, 5);
}

// A report number holds only without a run: -V5 with -X2 falls back to 1, while -V6 with no run
// stays 6 and turns the display off. -VA also gives 1 but asks for the report after the run.
TEST_F(CommandLineParseTest, ReportForms) {
  ASSERT_EQ(Parse({"-V5", "-X2", "prog.nc"}), 1);
  EXPECT_EQ(command_line.report_mode, 1);  // with a run, as "-V"
  ResetCommandLine();
  ASSERT_EQ(Parse({"-VA", "-X2", "prog.nc"}), 1);
  EXPECT_EQ(command_line.report_mode, 1);
  EXPECT_EQ(command_line.report_after_run, 1);
  ResetCommandLine();
  ASSERT_EQ(Parse({"-V6", "prog.nc"}), 1);
  EXPECT_EQ(command_line.report_mode, 6);
  EXPECT_EQ(command_line.batch_no_display, 1);
}

TEST_F(CommandLineParseTest, OtherOperations) {
  const struct {
    const char* option;
    // A pointer to member lets one loop check a different state field in each row.
    int32_t CommandLineState::*field;
    int32_t value;
  } cases[] = {
      {"-XMS(1,2,3)", &CommandLineState::batch_move_mode, 1}, {"-XMO(1,2,3)", &CommandLineState::batch_move_mode, 2},
      {"-XPP", &CommandLineState::batch_paint_mode, 1},       {"-XPC", &CommandLineState::batch_paint_mode, 2},
      {"-XP3c", &CommandLineState::batch_pen_peel, 3},        {"-XPAC", &CommandLineState::batch_pen_peel, 8},
      {"-XR4", &CommandLineState::batch_rotate_mode, 4},
  };
  for (const auto& c : cases) {
    ResetCommandLine();
    ASSERT_EQ(Parse({c.option, "-D", "w.dmf", "-O", "o.dmf"}), 1) << c.option;
    EXPECT_EQ(command_line.*c.field, c.value) << c.option;
    EXPECT_EQ(command_line.batch_no_display, 1) << c.option;
  }
  ResetCommandLine();
  ASSERT_EQ(Parse({"-XMS(1,2,3)", "-D", "w.dmf", "-O", "o.dmf"}), 1);
  EXPECT_EQ(command_line.move_shift[2], 3);
  ResetCommandLine();
  // The sign becomes the side and the margin is kept positive, so -0.05 gives side -1 and margin
  // 0.05. N turns on the normal test, 12 selects pen 12, and the number after the comma is the
  // offset.
  ASSERT_EQ(Parse({"-XD-0.05N12K,0.3", "-D", "w.dmf", "-O", "o.dmf"}), 1);
  EXPECT_EQ(command_line.batch_difference, 1);
  EXPECT_EQ(settings.difference_side, -1);
  EXPECT_EQ(settings.difference_margin, 0.05);
  EXPECT_EQ(settings.difference_normal, 1);
  EXPECT_EQ(settings.difference_use_pen, 1);
  EXPECT_EQ(settings.difference_pen, 12);
  EXPECT_EQ(settings.difference_recolour, 0);
  EXPECT_EQ(settings.difference_offset, 0.3);
}

TEST_F(CommandLineParseTest, MalformedValuesRefuseTheJob) {
  // These rows cover boxes with no extent or with the upper corner below the lower one, a missing
  // or zero pitch, unclosed brackets and quotes, modes out of range, and options without their
  // value. In -D(1,1,1,1,0,0) both x values are 1.
  const std::vector<std::vector<std::string>> cases = {
      {"-D(0,0,0)"},      {"-D(0,0,0,1,1,1)"}, {"-D(1,1,1,1,0,0)"}, {"-P(0.5)"},       {"-P(0,1)"},
      {"-XD0.1P"},        {"-S(1,2"},          {"\"open.nc"},       {"-XOH2"},         {"-X9"},
      {"-XA"},            {"-XR7"},            {"-T"},              {"-O"},
  };
  for (const auto& args : cases) {
    ResetCommandLine();
    // A valid program comes first, so the job would be accepted if the malformed argument were
    // ignored.
    std::vector<std::string> all = {"prog.nc"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(Parse(all), 0) << args[0];
    EXPECT_NE(command_line_error, "") << args[0];
    EXPECT_EQ(command_line.job_pending, 0) << args[0];
  }
}

// An unknown letter is passed over without an error, unlike a known option with a bad value, and
// does not disturb what follows.
TEST_F(CommandLineParseTest, UnknownOptionsAreSkipped) {
  ASSERT_EQ(Parse({"-Q", "-Zed", "prog.nc", "-X2"}), 1);
  EXPECT_EQ(command_line.batch_mode, 2);
  EXPECT_EQ(nc_program.nc_file_path, "prog.nc");
}

// The validation steps on states set directly.
struct ValidationCase {
  const char* name;
  int32_t mode, nc, work, output, offset, report;
  int32_t want_mode, want_nc, want_output, want_offset, want_report, want_no_display, want_pending;
};

TEST(CommandLineValidationTest, Steps) {
  // An operation outranks a run and needs both workpiece and output. Lacking the output, it leaves
  // a plain load, still pending; lacking the workpiece, it leaves nothing. Output without a run or
  // operation survives only when a workpiece is given and no program is.
  const ValidationCase cases[] = {
      {"no program: interactive", 2, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1},
      {"operation with output", -1, 1, 1, 1, 22, 0, -1, 0, 1, 22, 0, 0, 1},
      {"operation without output", 2, 1, 1, 0, 22, 0, -1, 0, 0, 0, 0, 0, 1},
      {"operation without workpiece", 2, 1, 0, 1, 22, 0, -1, 0, 0, 0, 0, 0, 0},
      {"load only drops the output", 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1},
      {"conversion of a workpiece", -1, 0, 1, 1, 0, 0, -1, 0, 1, 0, 0, 1, 1},
      {"conversion of both is dropped", -1, 1, 1, 1, 0, 0, -1, 1, 0, 0, 0, 0, 1},
      {"run keeps its output", 6, 1, 1, 1, 0, 0, 6, 1, 1, 0, 0, 0, 1},
      {"report 5 with a run", 2, 1, 0, 0, 0, 5, 2, 1, 0, 0, 1, 0, 1},
      {"report 6 alone", -1, 1, 0, 0, 0, 6, -1, 1, 0, 0, 6, 1, 1},
      {"nothing", -1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0},
  };
  for (const ValidationCase& c : cases) {
    // Each row starts from defaults, so fields it does not set cannot carry over.
    command_line = CommandLineState();
    command_line.batch_mode = c.mode;
    command_line.nc_given = c.nc;
    command_line.workpiece_given = c.work;
    command_line.batch_output_format = c.output;
    command_line.batch_offset_mode = c.offset;
    command_line.report_mode = c.report;
    ValidateCommandLine();
    EXPECT_EQ(command_line.batch_mode, c.want_mode) << c.name;
    EXPECT_EQ(command_line.nc_given, c.want_nc) << c.name;
    EXPECT_EQ(command_line.batch_output_format, c.want_output) << c.name;
    EXPECT_EQ(command_line.batch_offset_mode, c.want_offset) << c.name;
    EXPECT_EQ(command_line.report_mode, c.want_report) << c.name;
    // Validation turns the display off for a conversion and for report 6 alone. The offset and
    // mode 6 rows expect 0, although a full parse of such options gives 1, so that value is set
    // before this step.
    EXPECT_EQ(command_line.batch_no_display, c.want_no_display) << c.name;
    EXPECT_EQ(command_line.job_pending, c.want_pending) << c.name;
  }
  // This test has no fixture, so it clears the global state itself.
  command_line = CommandLineState();
}

}  // namespace
