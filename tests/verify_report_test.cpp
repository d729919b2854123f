// The verification report: template variables (order, case, advances, code
// lists, times, offsets), the AUTO names, the golden reports of a sample
// program through a template and without one in both languages, and the
// report command.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/files.h"

#include "app/result_file_hooks.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "nc/controller_file.h"
#include "nc/machine_file.h"
#include "nc/program_check.h"
#include "nc/result_files.h"
#include "nc/tool_file.h"
#include "nc/verify_report.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "test_support.h"

namespace {

// Handler for a message box that has no scripted answer. ADD_FAILURE is not fatal, so the test
// runs on and can report its other mismatches too.
void FailOnUnscripted(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unexpected message box: " << box.text << " / " << box.caption;
}

// The report is built from global state, so the fixture puts the globals these tests touch into a
// known state before each test. A test then sets just the fields its variables read.
class VerifyReportTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    UseScriptedMessageAnswers(FailOnUnscripted);
    ResetHeadlessRecord();
    english_texts = 0;
    settings = Settings();
    settings.show_progress = 0;
    settings.verify_suffix = "txt";
    controller_definition = ControllerDefinition();
    machine_definition = MachineDefinition();
    command_line = CommandLineState();
    check_results = CheckResults();
    // The loops run by reference. Looping over copies would leave the codes of an earlier test
    // marked as used, and they would turn up in the code lists.
    for (uint8_t& g : nc_modal.g_code_used) g = 0;
    for (uint8_t& m : nc_modal.m_code_used) m = 0;
    FreeToolArrays();
    // The capacity is set between the free and the allocation, so the new arrays have room for the
    // tool numbers used below, 12 being the highest flag set.
    tool_table_capacity = 20;
    ASSERT_EQ(AllocToolArrays(), 1);
    nc_program.nc_file_path = "part.nc";
  }
  // Gives the tool arrays back and leaves scripted answers before the base class clears up, so a
  // later test in the same process does not inherit them.
  void TearDown() override {
    FreeToolArrays();
    english_texts = 0;
    UseBatchMessageAnswers();
    TempDirTest::TearDown();
  }
};

// One template line and its expansion. The expected text leaves out the line end, which the test
// adds.
struct LineCase {
  const char* name;
  const char* line;
  const char* expected;
};
// Listings and failures name the case, not its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TemplateLineTest : public VerifyReportTest, public ::testing::WithParamInterface<LineCase> {};

// One set of results serves all the cases. The values make neighbouring variables print different
// numbers: feed time is 3725, total time 3733 (7.5 + 3725.2 = 3732.7) and non-cutting time 12, so
// a mix-up of names shows.
TEST_P(TemplateLineTest, Expands) {
  CheckResults& r = check_results;
  r.time_noncutting = 12.4;
  r.time_cutting = 100.5;
  r.time_rapid_moves = 7.5;
  r.time_feed_moves = 3725.2;
  r.length_rapid_moves = 10.5;
  r.length_feed_moves = 20.4;
  r.check_max_all[0] = 12.5;
  tool_used_flags[3] = tool_used_flags[12] = 1;
  nc_modal.g_code_used[1] = nc_modal.g_code_used[54] = nc_modal.g_code_used[56] = 1;
  // Entry 0 is also the external offset. $MAXXE takes it off the X maximum, 12.5 - 1.5 = 11.000,
  // while $MAXX prints the plain 12.500.
  controller_definition.work_offsets[0][0] = 1.5;
  controller_definition.work_offsets[1][1] = 2.0;   // G54
  controller_definition.work_offsets[12][2] = -3.0;
  controller_definition.work_offsets[123][0] = 4.0;
  // A rapid feedrate this large is printed as NO instead of a number.
  settings.rapid_feedrate = 999999999.0;
  // The one case that needs another dialect is picked by its name. There $GCODEW is no variable of
  // its own: $GCODE matches, lists all three codes together, and the W stays as text.
  if (std::string(GetParam().name) == "gcodew_other_dialect") controller_definition.controller_dialect = DIALECT_OSP;
  EXPECT_EQ(ExpandTemplateLine(GetParam().line), std::string(GetParam().expected) + "\n") << GetParam().name;
}

// Longer names have to win over their own beginnings. Were $TIME tried before $TIMER, the first
// case would print 3733 and leave an R behind. Some offset variables also swallow the characters
// that follow them, even where nothing is printed, as $G53y shows. An unknown name loses the
// dollar sign and one character, so a$Q9b gives a9b.
INSTANTIATE_TEST_SUITE_P(
    Variables, TemplateLineTest,
    ::testing::Values(
        LineCase{"tcode", "Tools: $TCODE", "Tools: 03,12"},
        LineCase{"timer_before_time", "$TIMER|$TIME|", "     12|   3733|"},
        LineCase{"len1_before_len", "$LEN1|$LEN|", "     11|     31|"},
        LineCase{"lower_case", "$time|$lenr", "   3733|      0"},
        LineCase{"hms", "$TIM2|$TIM", " 01:02:05| 01:02:13"},
        LineCase{"gcodew_fanuc", "$GCODEW $GCODE", "54,56 01"},
        LineCase{"gcodew_other_dialect", "$GCODEW", "01,54,56W"},
        LineCase{"exofs_eats_two_more", "$EXOFSab|", "(    1.500,    0.000,    0.000)|"},
        LineCase{"g5_eats_one_more", "$G54x|$G53y|", "(    0.000,    2.000,    0.000)||"},
        LineCase{"wk_one_digit", "$WK0x|", "(    1.500,    0.000,    0.000)|"},
        LineCase{"wk_two_digits", "$WK12|", "(    0.000,    0.000,   -3.000)|"},
        LineCase{"wk_three_digits", "$WK123|", "(    4.000,    0.000,    0.000)|"},
        LineCase{"wk_out_of_range", "$WK201|", "|"},
        LineCase{"unknown_dollar", "a$Q9b", "a9b"},
        LineCase{"at_line_end", "max$MAXX", "max   12.500"},
        LineCase{"external_offset", "$MAXXE", "   11.000"},
        LineCase{"rapid_feedrate_no", "$RAPIDFEEDRATE.", "NO."},
        LineCase{"missing_size", "$SIZE", "        0"},
        LineCase{"lone_dollar", "$", ""}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

// The tool numbers are stored from index 0, but lengths and times from index 1, so row n reads
// tool_use_sequence[n-1] beside tool_use_time[n]. Row 1 is tool 5 with 65 s, printed 00:01:05.
// Tool 123 fills the padded column, and 360000 s needs three hour digits.
TEST_F(VerifyReportTest, NoToolsAndToolUseLines) {
  EXPECT_EQ(ExpandTemplateLine("Tools: $TCODE"), "Tools: None\n");
  CheckResults& r = check_results;
  r.tool_use_count = 2;
  r.tool_use_sequence[0] = 5;
  r.tool_use_cut_length[1] = 120.2;
  r.tool_use_length[1] = 299.6;
  r.tool_use_time[1] = 65;
  r.tool_use_sequence[1] = 123;
  r.tool_use_time[2] = 360000;
  EXPECT_EQ(ExpandTemplateLine("$EP_SUMMERY"),
            "  1 | T05  |      120 |      300 | 00:01:05\n  2 | T123 |        0 |        0 | 100:00:00\n\n");
  EXPECT_EQ(ExpandTemplateLine("$EP_INFO"), "  1 | T05  | 00:01:05\n  2 | T123 | 100:00:00\n\n");
}

// Totals of two terms that are each at the cap (a program of absurd
// lengths, or an endless dwell) stay at the cap instead of wrapping.
TEST_F(VerifyReportTest, TotalsOfCappedTermsSaturate) {
  // 1e300 does not fit a 64-bit integer, so each term is held at 9.2e18. Adding two such terms as
  // integers would give 18.4e18, beyond the limit of about 9.22e18.
  CheckResults& r = check_results;
  r.length_rapid_moves = r.length_feed_moves = 1e300;
  r.time_rapid_moves = r.time_feed_moves = 1e300;
  EXPECT_EQ(ExpandTemplateLine("$LEN|$TIME|"), "9200000000000000000|9200000000000000000|\n");
  // 9.2e18 s = 2555555555555555 h 33 min 20 s.
  EXPECT_EQ(ExpandTemplateLine("$TIM|"), " 2555555555555555:33:20|\n");
  r.length_feed_moves = 5e18;  // one term below the cap, the sum above it
  EXPECT_EQ(ExpandTemplateLine("$LEN|"), "9200000000000000000|\n");
  // Small terms must pass the cap untouched, with the usual padding to seven places.
  r.length_rapid_moves = 1;
  r.length_feed_moves = 2;
  EXPECT_EQ(ExpandTemplateLine("$LEN|"), "      3|\n");
  // The fixed report (no template here) totals the times the same way.
  r.time_rapid_moves = r.time_feed_moves = 1e300;
  english_texts = 1;
  ASSERT_EQ(WriteVerifyReport(NO_WINDOW, 1), 1);
  const std::string fixed = ReadFileBytes(Path("verify.txt"));
  EXPECT_NE(fixed.find("Time:9200000000000000000\n"), std::string::npos) << fixed;
}

// 3725 s is 1 h, 2 min and 5 s. Hours take at least two digits and grow when needed. The leading
// space is part of the result.
TEST_F(VerifyReportTest, HoursMinutesSeconds) {
  std::string s;
  WriteHms(&s, 3725);
  EXPECT_EQ(s, " 01:02:05");
  s.clear();
  WriteHms(&s, 360000);
  EXPECT_EQ(s, " 100:00:00");
}

// In mode 2 the report lies beside the NC file, and _verify replaces the extension. Only a dot in
// the last path component starts an extension, so nc.d/part has none and part.v2.nc loses just
// .nc.
TEST_F(VerifyReportTest, AutoNames) {
  settings.verify_naming = 2;
  const struct {
    const char* nc;
    const char* report;
  } cases[] = {{"D:\\nc\\part1.nc", "D:\\nc\\part1_verify.txt"},
               {"/home/u/nc.d/part", "/home/u/nc.d/part_verify.txt"},
               {"part.v2.nc", "part.v2_verify.txt"},
               // 0x5C as the trail byte of a two-byte character is no separator.
               {"d\\\x95\x5C.nc", "d\\\x95\x5C_verify.txt"},
               {"a.b\\\x95\x5C", "a.b\\\x95\x5C_verify.txt"}};
  for (const auto& c : cases) {
    nc_program.nc_file_path = c.nc;
    EXPECT_EQ(VerifyReportPath("txt"), c.report) << c.nc;
  }
  // Mode 1 uses the set directory and a fixed base name. The NC path has no part in it.
  settings.verify_naming = 1;
  settings.verify_dir = "out";
  EXPECT_EQ(VerifyReportPath("csv"), "out/verify.csv");
}

// Letters and digits of either case pass. A space, a dot, a slash or ten characters make the
// suffix unusable, which is returned as an empty string.
TEST_F(VerifyReportTest, SuffixMustBeABareExtension) {
  EXPECT_EQ(UsableVerifySuffix("txt"), "txt");
  EXPECT_EQ(UsableVerifySuffix("CSV2"), "CSV2");
  EXPECT_EQ(UsableVerifySuffix("txt /c calc"), "");
  EXPECT_EQ(UsableVerifySuffix("../x"), "");
  EXPECT_EQ(UsableVerifySuffix("abcdefghij"), "");
  // An unusable suffix does not stop the report: a box names it, the file is written as
  // verify.txt, and the call still returns 1.
  settings.verify_suffix = "exe;rm";
  ScriptMessageAnswer(ANSWER_OK, "exe;rm", "");
  EXPECT_EQ(WriteVerifyReport(NO_WINDOW, 1), 1);
  // A count of zero shows that the scripted box really appeared. A box that never came would leave
  // its answer over.
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  EXPECT_FALSE(ReadFileBytes(Path("verify.txt")).empty());
}

// The sample pocket program checked with the sample files, copied here so
// that the relative names in the report stay the same wherever the tree is.
class SampleReportTest : public VerifyReportTest {
 protected:
  // Loads the definitions and names the program, but calls no check itself. The tests reach the
  // check through HandleReportCommand.
  void CheckPocket() {
    for (const char* f : {"pocket.nc", "FANUC_1000.CTL", "VMC_3AXIS.MTL", "SAMPLE.TTL"})
      WriteFileBytes(Path(f), ReadFileBytes(SamplePath(f)));
    definition_files.controller_file_path = "FANUC_1000.CTL";
    definition_files.machine_file_path = "VMC_3AXIS.MTL";
    definition_files.tool_file_path = "SAMPLE.TTL";
    ReadControllerDefinition();
    ReadMachineDefinition();
    ReadToolTable();
    nc_program.nc_file_path = "pocket.nc";
    for (double& c : control_point) c = 0;
  }
};

TEST_F(SampleReportTest, TemplateReportIsGolden) {
  CheckPocket();
  // A verify_form.def in the working directory selects the template report. The tests that do not
  // write one get the fixed layout.
  WriteFileBytes(Path("verify_form.def"), ReadFileBytes(TestDataPath("verify/verify_form.def")));
  EXPECT_EQ(HandleReportCommand(NO_WINDOW, 0), 1);
  ExpectMatchesGolden(ReadFileBytes(Path("verify.txt")), TestDataPath("verify/pocket_report.txt"), old_cwd_);
  ASSERT_EQ(headless_record.opened_files.size(), 1u);
  EXPECT_EQ(headless_record.opened_files[0], dir_ + "/verify.txt");
}

// Both passes write the same file name. The second golden only matches if the first report was
// replaced and not extended.
TEST_F(SampleReportTest, FixedReportInBothLanguages) {
  CheckPocket();
  for (int english : {0, 1}) {
    english_texts = english;
    EXPECT_EQ(HandleReportCommand(NO_WINDOW, 1), 1);
    ExpectMatchesGolden(ReadFileBytes(Path("verify.txt")),
                        TestDataPath(english ? "verify/fixed_report_en.txt" : "verify/fixed_report_ja.txt"), old_cwd_);
  }
  EXPECT_TRUE(headless_record.opened_files.empty());  // lParam 1 keeps it closed
}

TEST_F(SampleReportTest, AppendModeAppends) {
  CheckPocket();
  settings.verify_append = 1;
  WriteFileBytes(Path("verify.txt"), "old\n");
  EXPECT_EQ(HandleReportCommand(NO_WINDOW, 1), 1);
  const std::string text = ReadFileBytes(Path("verify.txt"));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // old text first, the new report directly after it.
  EXPECT_EQ(text.rfind("old\n<<< \"pocket.nc\"", 0), 0u);
}

// A failed check ends the command with 0 before any report file is written.
TEST_F(SampleReportTest, NcErrorShowsTheAlarmAndWritesNothing) {
  CheckPocket();
  nc_program.nc_file_path = "missing.nc";
  ScriptMessageAnswer(ANSWER_OK, "missing.nc", "NCデータが存在しません");
  EXPECT_EQ(HandleReportCommand(NO_WINDOW, 0), 0);
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  EXPECT_TRUE(ReadFileBytes(Path("verify.txt")).empty());
}

// The expanded line is 2000 + 9 + 2000 characters, so a fixed line buffer would split or cut it.
// The CR of the template must not reach the output, where each line ends in a single LF.
TEST_F(SampleReportTest, LongTemplateLinesAndCrlfStayWhole) {
  CheckPocket();
  const std::string pad(2000, 'a');
  WriteFileBytes(Path("verify_form.def"), pad + "$NC" + pad + "\r\nB$LINES\r\n");
  EXPECT_EQ(HandleReportCommand(NO_WINDOW, 1), 1);
  EXPECT_EQ(ReadFileBytes(Path("verify.txt")), pad + "pocket.nc" + pad + "\nB      25\n");
}

// Stands in for the write call and fails on the first use, with errno set as a real device error
// would set it.
long FailingWrite(int, const void*, size_t) {
  errno = EIO;
  return -1;
}

TEST_F(SampleReportTest, FailedWriteKeepsTheOldReportAndOpensNothing) {
  CheckPocket();
  WriteFileBytes(Path("verify.txt"), "last report\n");
  const WriteFunction saved = safe_write_function;
  safe_write_function = FailingWrite;
  ScriptMessageAnswer(ANSWER_OK, "", "verify.txt");
  EXPECT_EQ(HandleReportCommand(NO_WINDOW, 0), 0);
  // The function pointer is global and outlives the test, so it goes back before the results are
  // examined. The checks up to here do not leave the test early.
  safe_write_function = saved;
  EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
  EXPECT_EQ(ReadFileBytes(Path("verify.txt")), "last report\n");
  EXPECT_TRUE(headless_record.opened_files.empty());
}

}  // namespace
