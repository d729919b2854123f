// Result files: NEW replaces and APPEND appends, a failed write keeps the
// old file and opens nothing, a missing folder is created, Japanese names;
// the open requests per file and command-line flag; the needed-length file
// of the measuring modes with their stop reasons (golden); the limit logs;
// closing "alarm.txt" and the interference log.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/result_file_hooks.h"
#include "app/run_control.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/interference_log.h"
#include "cutting/tool_profile.h"
#include "nc/result_files.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "test_support.h"

namespace {

// Has the signature of the write hook and reports failure as a POSIX write does: -1 with errno
// set. Nothing reaches the disk.
long FailingWrite(int, const void*, size_t) {
  errno = EIO;
  return -1;
}

class ResultFilesTest : public TempDirTest {
 protected:
  // The code under test keeps its state in globals, so each test starts by putting settings,
  // command line, modes and tool tables back to known values. Tools 1 to 3 are the same flat tool;
  // they differ only in their limit record.
  void SetUp() override {
    TempDirTest::SetUp();
    UseBatchMessageAnswers();
    ResetHeadlessRecord();
    english_texts = 1;
    settings = Settings();
    controller_definition = ControllerDefinition();
    command_line = CommandLineState();
    arbor_check_mode = height_check_mode = chip_check_mode = 0;
    run_mode = RUN_CUT;
    FreeToolArrays();
    tool_table_capacity = 20;
    ASSERT_EQ(AllocToolArrays(), 1);
    for (int n : {1, 2, 3}) {
      tool_shapes[static_cast<size_t>(n)].defined = 1;
      tool_shapes[static_cast<size_t>(n)].type = TOOL_FLAT;
      tool_shapes[static_cast<size_t>(n)].diameter = 10.0f;
      tool_shapes[static_cast<size_t>(n)].effective_length = 30.0f;
    }
    // Tool 1 logs to limitp.txt and tool 2 to limitsp.txt. Tool 3 gets no logging kind, so a limit
    // line written for it must open no file.
    cut_limit_records[1].kind = CUT_LIMIT_AREA_LOG;
    cut_limit_records[2].kind = CUT_LIMIT_RATE_LOG;
    current_tool_no = 1;
    SelectTool(1, 0, 1.0);
    nc_program.nc_file_path = "part.nc";
  }
  void TearDown() override {
    // The real write function comes back before the files are closed, because a test that stopped
    // early may have left the failing one in place or a file open.
    safe_write_function = saved_write_;
    CloseResultFile(&length_report_file);
    CloseResultFile(&limit_log.file);
    FreeToolArrays();
    english_texts = 0;
    run_mode = 0;
    arbor_check_mode = height_check_mode = chip_check_mode = 0;
    TempDirTest::TearDown();
  }
  std::vector<std::string> Opened() const { return headless_record.opened_files; }
  // The record holds full paths, so expected names are put under the temporary folder before they
  // are compared.
  std::string Abs(const std::string& name) const { return dir_ + "/" + name; }
  // Initialised when the fixture is constructed, before a test body can swap the hook, so it holds
  // the real function.
  WriteFunction saved_write_ = safe_write_function;
};

TEST_F(ResultFilesTest, NewReplacesAppendAppends) {
  WriteFileBytes(Path("r.txt"), "old\n");
  ResultFile f;
  // The second argument selects the mode: 0 replaces the file, 1 appends to it.
  ASSERT_EQ(OpenResultFile(&f, 0, "r.txt", 0), 1);
  WriteResultText(&f, "new\n");
  EXPECT_EQ(ReadFileBytes(Path("r.txt")), "old\n");  // replaced only at the close
  EXPECT_EQ(CloseResultFile(&f), 1);
  EXPECT_EQ(ReadFileBytes(Path("r.txt")), "new\n");
  ASSERT_EQ(OpenResultFile(&f, 1, "r.txt", 0), 1);
  WriteResultText(&f, "more\n");
  EXPECT_EQ(CloseResultFile(&f), 1);
  EXPECT_EQ(ReadFileBytes(Path("r.txt")), "new\nmore\n");
}

TEST_F(ResultFilesTest, MissingFolderAndJapaneseNames) {
  ResultFile f;
  // Neither folder level exists yet, so the open has to create both. The path goes in with
  // backslashes and a CP932 name and is found on disk with slashes and a UTF-8 name.
  ASSERT_EQ(OpenResultFile(&f, 0, "out\\sub\\突出し長.txt", 0), 1);
  WriteResultText(&f, "x");
  EXPECT_EQ(CloseResultFile(&f), 1);
  EXPECT_EQ(ReadFileBytes(Path("out/sub/" + Cp932ToUtf8("突出し長.txt"))), "x");
}

TEST_F(ResultFilesTest, FailedWriteKeepsTheOldFileAndOpensNothing) {
  WriteFileBytes(Path("limitp.txt"), "previous run\n");
  OpenLimitLog(1);
  // Only the write fails: the log was opened before the swap and is closed after the real function
  // is back. The close must therefore act on a failure remembered from the write. The line is one
  // that counts as exceeding, so without the failure the log would be shown.
  safe_write_function = FailingWrite;
  WriteLimitLogText("25:X1.000000Y2.000000Z3.000000:4.500000(U)\n");
  safe_write_function = saved_write_;
  CloseLimitLog();
  EXPECT_EQ(ReadFileBytes(Path("limitp.txt")), "previous run\n");
  EXPECT_TRUE(Opened().empty());
}

TEST_F(ResultFilesTest, LimitLogLinesAndTheFileOfThisRun) {
  WriteLimitLogText("T01\n");  // opens the log for tool 1; not counted
  EXPECT_EQ(limit_log.limit_log_lines, 0);
  WriteLimitLogText("25:X1.000000Y2.000000Z3.000000:4.500000(U)\n");
  EXPECT_EQ(limit_log.limit_log_lines, 1);
  // The current tool is now a LIMITSP tool: the log shown is still this run's.
  current_tool_no = 2;
  CloseLimitLog();
  EXPECT_EQ(ReadFileBytes(Path("limitp.txt")), "T01\n25:X1.000000Y2.000000Z3.000000:4.500000(U)\n");
  EXPECT_EQ(Opened(), std::vector<std::string>{Abs("limitp.txt")});
  // A log without exceeding lines is not shown.
  ResetHeadlessRecord();
  // The log closed before had one counted line. This one must start again at zero, or the lone
  // tool line would be shown on the strength of the old count.
  WriteLimitLogText("T02\n");
  CloseLimitLog();
  EXPECT_EQ(ReadFileBytes(Path("limitsp.txt")), "T02\n");
  EXPECT_TRUE(Opened().empty());
  // A tool without a logging kind opens nothing.
  current_tool_no = 3;
  WriteLimitLogText("1:X0Y0Z0:1(A)\n");
  EXPECT_EQ(IsResultFileOpen(limit_log.file), 0);
}

// One of each file, closed as at the end of a run; which ones are opened.
struct OpenCase {
  const char* name;
  // The four flags go to the command line; list_mode goes to the radius offset check. In the table
  // alarm.txt is opened with list_mode 2 but not with 1 or 0, and no_open_logs drops limitp.txt
  // and interference.txt while length.txt and alarm.txt stay.
  int no_display, no_open, no_open_logs, log_batch_run, list_mode;
  // Bare names in the order the files are closed; the comparison is ordered.
  std::vector<std::string> opened;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenRequestTest : public ResultFilesTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenRequestTest, PerFileAndFlag) {
  const OpenCase& c = GetParam();
  command_line.batch_no_display = c.no_display;
  command_line.no_open = c.no_open;
  command_line.no_open_logs = c.no_open_logs;
  command_line.log_batch_run = c.log_batch_run;
  controller_definition.radius_offset_check.list_mode = c.list_mode;
  // One measuring mode must be on for a needed-length file to exist; with English texts the arbor
  // mode names it length.txt.
  arbor_check_mode = 1;
  InstallResultFileHooks();
  run_hooks.open_needed_length_file("part.nc");
  // The argument asks for the file to be shown. It is 0 for the batch log case, whose expected
  // list has no length.txt.
  run_hooks.close_needed_length_file(c.log_batch_run ? 0 : 1);
  // One exceeding line, since a limit log without any is never shown.
  run_hooks.write_limit_log_text("1:X0.000000Y0.000000Z0.000000:2.000000(V)\n");
  run_hooks.close_limit_log();
  interference_report.alarm_log = new SafeWriter;
  ASSERT_EQ(SafeWriterOpen(interference_report.alarm_log, "alarm.txt"), 1);
  SafeWriterWrite(interference_report.alarm_log, "N10 G41\n");
  run_hooks.close_alarm_log();
  interference_report.interference_log = new SafeWriter;
  ASSERT_EQ(SafeWriterOpen(interference_report.interference_log, "interference.txt"), 1);
  SafeWriterWrite(interference_report.interference_log, "<<< INTERFERENCE >>>\n");
  // Set so that the check after the close proves that closing the log clears the kinds.
  interference_report.interference_kinds[2] = 1;
  run_hooks.close_interference_log();
  EXPECT_EQ(interference_report.interference_kinds[2], 0);
  // Checked in every case, also where nothing is opened: the flags govern the opening, not the
  // writing.
  EXPECT_EQ(ReadFileBytes(Path("alarm.txt")), "N10 G41\n");
  std::vector<std::string> expected;
  for (const std::string& n : c.opened) expected.push_back(Abs(n));
  EXPECT_EQ(Opened(), expected) << c.name;
  // The hooks are global and TearDown does not reset them.
  run_hooks = RunHooks();
}

INSTANTIATE_TEST_SUITE_P(
    Flags, OpenRequestTest,
    ::testing::Values(
        OpenCase{"interactive", 0, 0, 0, 0, 2, {"length.txt", "limitp.txt", "alarm.txt", "interference.txt"}},
        OpenCase{"list_mode_only", 0, 0, 0, 0, 1, {"length.txt", "limitp.txt", "interference.txt"}},
        OpenCase{"no_display", 1, 0, 0, 0, 2, {}},
        OpenCase{"x6_none", 0, 1, 0, 0, 2, {}},
        OpenCase{"x5n_no_logs", 0, 0, 1, 0, 2, {"length.txt", "alarm.txt"}},
        OpenCase{"log_batch_run", 0, 0, 0, 1, 0, {"limitp.txt", "interference.txt"}}),
    [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

// The needed-length file of each measuring mode with every stop reason, in
// both languages.
struct LengthCase {
  const char* golden;
  int arbor, height, chip, english, tool_type;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.golden; }

class NeededLengthTest : public ResultFilesTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(NeededLengthTest, Golden) {
  const LengthCase& c = GetParam();
  english_texts = c.english;
  arbor_check_mode = c.arbor;
  height_check_mode = c.height;
  chip_check_mode = c.chip;
  tool_shapes[1].type = c.tool_type;
  arbor_shape_records[1].defined = 1;
  tool_length_records[1].kind = LENGTH_2;
  tool_length_records[1].values[2] = 40.0f;
  // SetUp selected tool 1 as a flat tool, so it is selected again after its type, arbor and length
  // records have changed.
  SelectTool(1, 0, 1.0);
  command_line.batch_no_display = 1;
  ASSERT_EQ(OpenNeededLengthFile(), 1);
  // Taken while the file is open; the name depends on the measuring mode and the language.
  const std::string name = length_report_file.cp932_path;
  const struct {
    // A clean end, overload (7), an NC error (100 plus its code, here 1), an arbor hit (2) and a
    // stop by the operator.
    int operator_stop, alarm;
  } stops[] = {{0, 0}, {0, 7}, {0, 101}, {0, 2}, {1, 0}};
  double v = 10.0;
  for (const auto& s : stops) {
    // A line is written only for a tool that has moved, so the flag is set for each pass.
    tool_moved = 1;
    needed_lengths.needed_protrusion = v;
    needed_lengths.needed_neck_length = v / 2;
    // Each pass has its own values so that the lines can be told apart. In the third, v is 30:
    // protrusion 30, neck 15, flute 10, and taper -1 instead of 7.5 because the alarm is 101.
    needed_lengths.needed_taper_length = s.alarm == 101 ? -1.0 : v / 4;
    needed_lengths.needed_flute_length = v / 3;
    needed_lengths.needed_tip_width = 1.25;
    needed_lengths.needed_centre_height = 2.5;
    WriteToolLengthLine(s.operator_stop, s.alarm);
    v += 10.0;
  }
  tool_moved = 0;
  WriteToolLengthLine(0, 0);  // no motion of the tool: no line
  CloseNeededLengthFile(1);
  ExpectMatchesGolden(ReadFileBytes(ToOsPath(name)), TestDataPath(std::string("verify/") + c.golden), old_cwd_);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, NeededLengthTest,
    ::testing::Values(LengthCase{"length_arbor_en.txt", 1, 0, 0, 1, TOOL_FLAT},
                      LengthCase{"length_arbor_ja.txt", 1, 0, 0, 0, TOOL_BALL},
                      LengthCase{"length_height_en.txt", 0, 1, 0, 1, TOOL_FLAT},
                      LengthCase{"length_chip_en.txt", 0, 0, 1, 1, TOOL_VERTICAL},
                      LengthCase{"length_chip_ja.txt", 0, 0, 1, 0, TOOL_RADIUS},
                      LengthCase{"length_all_en.txt", 1, 1, 1, 1, TOOL_BULL}),
    [](const ::testing::TestParamInfo<LengthCase>& i) {
      // Test names may hold only letters, digits and underscores, so the four characters of ".txt"
      // are cut: length_arbor_en.txt becomes length_arbor_en.
      std::string n = i.param.golden;
      return n.substr(0, n.size() - 4);
    });

TEST_F(ResultFilesTest, NeededLengthNamesByNamingMode) {
  arbor_check_mode = 1;
  // Mode 2 builds the name from the program's. Only the last extension goes, so job.v1.nc gives
  // job.v1_length.txt.
  settings.length_naming = 2;
  nc_program.nc_file_path = "job.v1.nc";
  ASSERT_EQ(OpenNeededLengthFile(), 1);
  EXPECT_EQ(length_report_file.cp932_path, "job.v1_length.txt");
  CloseNeededLengthFile(0);
  // With no tool line written, the file holds just the program path.
  EXPECT_EQ(ReadFileBytes(Path("job.v1_length.txt")), "job.v1.nc\n");
  // Mode 0 uses a fixed name chosen by measuring mode and language, here the Japanese one for
  // height alone.
  settings.length_naming = 0;
  english_texts = 0;
  height_check_mode = 1;
  arbor_check_mode = 0;
  ASSERT_EQ(OpenNeededLengthFile(), 1);
  EXPECT_EQ(length_report_file.cp932_path, "有効刃長.txt");
  CloseNeededLengthFile(0);
  // Path runs write none.
  run_mode = RUN_PATH_TIP;
  // The height mode is still on, so the refusal comes from the run mode alone.
  EXPECT_EQ(OpenNeededLengthFile(), 0);
}

}  // namespace
