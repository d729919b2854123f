// The block reader on a program file: line ends, long lines, REPLACE, CHECK
// CHAR, optional block skips, the stop modes, the tape-start rule, the end of
// the program, the editor following and the reader plug-in source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "nc/block_reader.h"
#include "nc/nc_source.h"
#include "test_support.h"

namespace {

// Filled by the step_editor_line hook in the editor test. It sits at namespace scope because the
// hooks are captureless lambdas, which can reach only statics and globals. ResetNcGlobals empties
// it between fixture tests.
std::vector<std::string> editor_calls;
// The answer of the motions_held hook. A nonzero value makes the end of the program stop at
// nc_end_state 1 instead of 2.
int held_motions = 0;

// The reader keeps its state in globals, so a test inherits whatever the one before it left.
// Assigning default-constructed values also clears every hook and plug-in pointer, so no lambda of
// an earlier test can be called again.
void ResetNcGlobals() {
  CloseNcProgramFile();
  UnloadNcProgram();
  ResetProgramLevels();
  controller_definition = ControllerDefinition{};
  nc_modal = NcModalState{};
  current_motion = CurrentMotion{};
  nc_reader_plugin = NcReaderPluginTable{};
  nc_source_hooks = NcSourceHooks{};
  stop_mode = STOP_NONE;
  run_in_progress = 0;
  pause_requested = 0;
  nc_program.nc_file_path.clear();
  editor_calls.clear();
  held_motions = 0;
  // Runs last so that the run state is set up from the cleared settings and not from those of the
  // previous test.
  ResetNcSourceForRun();
}

// Fixture for the tests that read real program files from a temporary directory. The globals are
// reset both before and after a test, because the plain TEST cases in this file use the same
// globals without a fixture.
class BlockReaderTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetNcGlobals();
  }
  void TearDown() override {
    // The reset closes the program file, so it has to come before the base fixture gives up the
    // directory that holds the file.
    ResetNcGlobals();
    TempDirTest::TearDown();
  }
  // Writes the program and opens it as the main program.
  void OpenProgram(const std::string& bytes, const std::string& name = "prog.nc") {
    WriteFileBytes(Path(name), bytes);
    nc_program.nc_file_path = Path(name);
    // ASSERT_EQ returns from this helper only, and needs it to return void. The calling test goes
    // on after a failure here.
    ASSERT_EQ(OpenNcProgramFile(), 1);
    // Some tests open several programs in a row and expect read_line_no to count from the start of
    // the newest one, so the run state is reset after each open.
    ResetNcSourceForRun();
  }
  // Every block the reader hands out, until it returns 0 at depth 0.
  std::vector<std::string> ReadAll() {
    std::vector<std::string> out;
    // A 0 from ReadNextBlock does not by itself mean the end: the return from a subprogram file
    // gives 0 as well, with no end state and no error. The loop therefore goes on until one of
    // those two is set, and the guard bounds it if neither ever is.
    for (int guard = 0; guard < 10000; ++guard) {
      if (ReadNextBlock()) {
        // The text is copied at once because the next read reuses nc_line_buffer.
        out.emplace_back(nc_program.nc_line_buffer);
      } else if (nc_program.nc_end_state != 0 || nc_program.nc_error_code != 0) {
        break;
      }
    }
    return out;
  }
};

// Appends one pair to the REPLACE table. The order of the calls is the table order, which decides
// between pairs that match at the same place. The caller keeps the number of pairs within the
// table.
void AddReplace(const char* from, const char* to) {
  ControllerDefinition& c = controller_definition;
  c.replace_table[static_cast<size_t>(c.replace_count)].from = from;
  c.replace_table[static_cast<size_t>(c.replace_count)].to = to;
  c.replace_count++;
}

// ---------------------------------------------------------------------------

TEST_F(BlockReaderTest, LineEndsAreNormalisedToOneLf) {
  // Mixes the forms a line end can take: CR LF, a plain LF, an empty line with CR LF, and a last
  // line with no end at all. Each gives a block ending in one '\n', so four blocks come out and
  // M30 gains a line end that the file lacks.
  OpenProgram("G00 X1.\r\nG01 Y2.\n\r\nM30");
  std::vector<std::string> blocks = ReadAll();
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0], "G00 X1.\n");
  EXPECT_EQ(blocks[1], "G01 Y2.\n");
  EXPECT_EQ(blocks[2], "\n");
  EXPECT_EQ(blocks[3], "M30\n");
  EXPECT_EQ(nc_program.read_line_no, 4);
  EXPECT_EQ(current_motion.motion_line_no, 4);
  // No motions_held hook is installed here, so the end is complete at once. The next test shows
  // state 1 when motions are still held.
  EXPECT_EQ(nc_program.nc_end_state, 2);
}

TEST_F(BlockReaderTest, EndOfProgramTurnsIncrementalOffAndWaitsForHeldMotions) {
  OpenProgram("G91 X1.\n");
  nc_source_hooks.motions_held = [] { return held_motions; };
  held_motions = 1;
  // Set by hand because reading a block does not interpret its G91. The end of the program has to
  // bring it back to 0 even while motions are held.
  nc_modal.incremental_mode = 1;
  ASSERT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(ReadNextBlock(), 0);
  EXPECT_EQ(nc_program.nc_end_state, 1);
  EXPECT_EQ(nc_modal.incremental_mode, 0);
}

// motion_line_no is counted up, not copied from read_line_no. Block A makes both 1, block B is
// read with comp_state 1 and raises only read_line_no to 2, and block C makes them 3 and 2.
TEST_F(BlockReaderTest, MotionLineCountsOnlyWhileCompensationIsIdle) {
  OpenProgram("A\nB\nC\n");
  ASSERT_EQ(ReadNextBlock(), 1);
  nc_modal.comp_state = 1;
  ASSERT_EQ(ReadNextBlock(), 1);
  nc_modal.comp_state = 0;
  ASSERT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(nc_program.read_line_no, 3);
  EXPECT_EQ(current_motion.motion_line_no, 2);
}

struct LongLineCase {
  const char* what;
  std::string line;
  // Bytes of text per block, without the '\n' that the reader puts after each piece.
  std::vector<size_t> piece_lengths;
};

TEST_F(BlockReaderTest, LongLinesAreReadInPiecesThatFitTheBuffer) {
  const std::string two_byte = "\x83\x41";  // a two-byte character whose trail byte is 'A'
  // A piece holds at most 254 bytes of text, so 600 bytes give 254 + 254 + 92. In the last case a
  // cut at 254 would part the lead byte 0x83 from its trail byte; the first piece stops at 253 and
  // the whole character moves on with the W, which makes 3.
  const LongLineCase cases[] = {
      {"exactly one piece with CR LF", std::string(254, 'X'), {254}},
      {"one byte over", std::string(255, 'X'), {254, 1}},
      {"two pieces and a rest", std::string(600, 'Y'), {254, 254, 92}},
      {"two-byte character across the cut", std::string(253, 'Z') + two_byte + "W", {253, 3}},
  };
  for (const LongLineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The CR LF straight after a full piece must not come out as an empty block of its own. The
    // 254-byte case would then give three blocks instead of two.
    OpenProgram(c.line + "\r\nM30\r\n");
    std::vector<std::string> blocks = ReadAll();
    ASSERT_EQ(blocks.size(), c.piece_lengths.size() + 1);
    std::string joined;
    for (size_t i = 0; i < c.piece_lengths.size(); ++i) {
      ASSERT_EQ(blocks[i].size(), c.piece_lengths[i] + 1);
      ASSERT_EQ(blocks[i].back(), '\n');
      // One byte of the buffer stays free for the terminating NUL.
      ASSERT_LE(blocks[i].size(), static_cast<size_t>(NC_LINE_BUFFER_SIZE - 1));
      // The added '\n' is taken off before joining, so the comparison below shows that no byte was
      // lost or doubled at a cut.
      joined += blocks[i].substr(0, blocks[i].size() - 1);
    }
    EXPECT_EQ(joined, c.line);
    EXPECT_EQ(blocks.back(), "M30\n");
    // Pieces count as lines: the 600-byte line and the M30 after it bring read_line_no to 4,
    // although the file has two lines.
    EXPECT_EQ(nc_program.read_line_no, static_cast<int>(blocks.size()));
  }
}

TEST_F(BlockReaderTest, NulBytesDoNotCutTheBlock) {
  // The length 13 is given because a std::string built from a bare literal would end at the NUL.
  // The reader drops the NUL and keeps what follows; the blank in the result is the file's own.
  OpenProgram(std::string("G01\0 X1.\nM30\n", 13));
  std::vector<std::string> blocks = ReadAll();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], "G01 X1.\n");
}

// ---------------------------------------------------------------------------
// REPLACE

struct ReplaceCase {
  // Search text and replacement, in table order.
  std::vector<std::pair<const char*, const char*>> pairs;
  const char* in;
  const char* out;
};

TEST(ApplyLineSubstitutionsTest, ReplacesWithoutOverlapCaseInsensitively) {
  // In ABAB the second AB begins exactly where the first one ended and is left alone, which gives
  // XAB. With a blank between them both are replaced. An empty replacement deletes the match.
  const ReplaceCase cases[] = {
      {{{"AB", "X"}}, "ABAB", "XAB"},
      {{{"AB", "X"}}, "AB AB", "X X"},
      {{{"AB", "X"}}, "abAb", "XAb"},
      {{{"G28", "G28 G91"}}, "N1 G28 Z0", "N1 G28 G91 Z0"},
      {{{"A", "1"}, {"AB", "2"}}, "AB", "1B"},  // table order decides
      {{{"AB", "2"}, {"A", "1"}}, "AB A", "2 1"},
      {{{"(", ""}}, "(X)", "X)"},
      {{{"Q", "R"}}, "", ""},
      {{{"A", "Z"}}, "\x83\x41" "A", "\x83\x41" "Z"},  // the trail byte of a two-byte character is not text
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.in);
    controller_definition = ControllerDefinition{};
    for (auto& p : c.pairs) AddReplace(p.first, p.second);
    char line[256];
    std::strcpy(line, c.in);
    int length = static_cast<int>(std::strlen(line));
    // The length goes in and comes back through the pointer, and 256 is the capacity of the array.
    // The result 1 means that the whole text fitted, not that something matched: the empty line
    // returns 1 too.
    EXPECT_EQ(ApplyLineSubstitutions(&length, line, 256), 1);
    EXPECT_STREQ(line, c.out);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.out)));
  }
  // A plain TEST has no TearDown, so the table is emptied here before another test reads through
  // it.
  controller_definition = ControllerDefinition{};
}

TEST(ApplyLineSubstitutionsTest, ManyMatchesAndLongResultsStayInTheBuffer) {
  controller_definition = ControllerDefinition{};
  // The replacement contains its own search text. Inserted text must not be searched again, or the
  // substitution would find new matches without end.
  AddReplace("X", "XXXXXXXX");
  // 100 matches, far more than 30, lengthening far past the buffer.
  std::vector<char> line(300, 0);
  std::string in(100, 'X');
  std::memcpy(line.data(), in.data(), in.size());
  // The vector has 300 bytes but the call is told 200, so index 200 is the first byte that must
  // stay untouched. A write past the capacity shows up here without leaving the vector.
  line[200] = 0x55;  // guard bytes beyond the capacity given
  int length = 100;
  EXPECT_EQ(ApplyLineSubstitutions(&length, line.data(), 200), 0);
  // 199 bytes of text and the NUL fill the capacity of 200. The result 0 reports that the text was
  // cut.
  EXPECT_EQ(length, 199);
  EXPECT_EQ(std::strlen(line.data()), 199u);
  EXPECT_EQ(line[200], 0x55);
  // 30 or fewer matches are all replaced too.
  std::string few = "X X X";
  // One byte more than the text is copied so that the NUL comes along and ends the long text left
  // from the first part.
  std::memcpy(line.data(), few.c_str(), few.size() + 1);
  length = static_cast<int>(few.size());
  EXPECT_EQ(ApplyLineSubstitutions(&length, line.data(), 200), 1);
  EXPECT_STREQ(line.data(), "XXXXXXXX XXXXXXXX XXXXXXXX");
  controller_definition = ControllerDefinition{};
}

TEST(ApplyLineSubstitutionsTest, ACutNeverSplitsATwoByteCharacter) {
  controller_definition = ControllerDefinition{};
  AddReplace("@", "\x83\x41\x83\x41\x83\x41");
  // The '@' at index 8 would grow to three two-byte characters, 14 bytes in all. A capacity of 12
  // leaves 11 bytes for text, so 3 remain after the eight letters, which is room for one whole
  // character.
  char line[16] = "ABCDEFGH@";
  int length = 9;
  EXPECT_EQ(ApplyLineSubstitutions(&length, line, 12), 0);
  EXPECT_EQ(length, 10);  // 8 + one whole two-byte character; 11 would split the second
  EXPECT_STREQ(line, "ABCDEFGH\x83\x41");
  controller_definition = ControllerDefinition{};
}

TEST(ReplaceLeadingTextTest, KeepsWhatFollows) {
  char buf[32] = "ABCDEF";
  // Replaces the first 2 bytes at the pointer, "BC", by 3 others and moves "DEF" with its NUL
  // along. No capacity is passed, so the caller must provide the room for growth. The second call
  // removes 4 bytes by giving an empty replacement.
  ReplaceLeadingText(buf + 1, 2, "xyz", 3);
  EXPECT_STREQ(buf, "AxyzDEF");
  ReplaceLeadingText(buf, 4, "", 0);
  EXPECT_STREQ(buf, "DEF");
}

TEST_F(BlockReaderTest, ReplaceIsAppliedToEveryBlockRead) {
  AddReplace("ab", "X");
  OpenProgram("ABAB\nG01 AB AB\n");
  std::vector<std::string> blocks = ReadAll();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], "XAB\n");
  EXPECT_EQ(blocks[1], "G01 X X\n");
}

TEST_F(BlockReaderTest, ALengthenedBlockStillEndsWithItsLineEnd) {
  AddReplace("X", "XXXX");
  // The substitution takes the text well past the 254 bytes that fit. The cut must fall on the
  // text and not on the line end, because the code that takes the blocks expects one '\n' at the
  // end.
  OpenProgram(std::string(200, 'X') + "\nM30\n");
  std::vector<std::string> blocks = ReadAll();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].size(), 255u);  // 254 bytes of text and the '\n'
  EXPECT_EQ(blocks[0].back(), '\n');
}

// ---------------------------------------------------------------------------
// CHECK CHAR

struct CheckCase {
  const char* allowed;  // nullptr: no list
  const char* line;
  int rejected;
  // 4 for a character that is not in the list, 5 for a second decimal point in one word, 0 for an
  // accepted line.
  int code;
  // Counted from 1, and 0 when the line is accepted.
  int column;
  char ch;
};

TEST(CheckBlockCharactersTest, CommentsDecimalPointsAndTheList) {
  // Digits pass without being listed. A word starts at an upper-case letter or '#', and the count
  // of decimal points starts again there. In "x1.5y2.5" the y is lower case, so the point in
  // column 7 is the second of the same word and gives code 5. The same happens in "X1. 5." at
  // column 6, because a blank starts no word.
  const CheckCase cases[] = {
      {"GXYZ.", "G01X1.5Y2.5\n", 0, 0, 0, 0},
      {"GXYZ.", "G01(CUT)X1.\n", 1, 4, 4, '('},           // no '(' in the list
      {"GXYZ.()", "G01(cut ;!)X1.\n", 0, 0, 0, 0},         // inside a comment anything goes
      {"GXYZ.(", "G01(A)X1.\n", 1, 4, 6, ')'},             // the closing ')' is examined
      {"GXYZ.", "G01X1.5Y2.5Q\n", 1, 4, 12, 'Q'},
      {"GXYZ.xy", "x1.5y2.5\r\n", 1, 5, 7, 0},             // lower case starts no word
      {nullptr, "X1.5Y2.5\n", 0, 0, 0, 0},
      {nullptr, "X1.5.5\n", 1, 5, 5, 0},
      {nullptr, "#1=1.5#2=2.5\n", 0, 0, 0, 0},             // '#' starts a new word
      {nullptr, "X1. 5.\n", 1, 5, 6, 0},                   // a blank does not
      {nullptr, "(1.2.3)X1.\n", 0, 0, 0, 0},
      {"", "X1\n", 1, 4, 1, 'X'},                           // an empty list allows digits only
      {"", "123\r\n", 0, 0, 0, 0},
      {"X", "\r\n", 0, 0, 0, 0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.line);
    controller_definition = ControllerDefinition{};
    // The flag separates "no list" from "an empty list". Without it only the decimal points are
    // tested; with it and an empty string everything but digits is refused.
    if (c.allowed) {
      controller_definition.allowed_characters = c.allowed;
      controller_definition.has_allowed_characters = 1;
    }
    // Cleared for each case, since the accepted lines expect zeros and must not meet the values of
    // the case before.
    nc_program.nc_error_code = 0;
    nc_program.nc_error_column = 0;
    nc_program.nc_error_char = 0;
    int column = 0;
    EXPECT_EQ(CheckBlockCharacters(c.line, &column), c.rejected);
    EXPECT_EQ(nc_program.nc_error_code, c.code);
    EXPECT_EQ(nc_program.nc_error_column, c.column);
    EXPECT_EQ(column, c.column);
    if (c.code == 4) {
      EXPECT_EQ(nc_program.nc_error_char, c.ch);
    }
  }
  controller_definition = ControllerDefinition{};
  // nc_program is shared with the fixture tests, whose ReadAll stops on a nonzero code.
  nc_program.nc_error_code = 0;
}

TEST_F(BlockReaderTest, ARejectedBlockEndsTheReadWithItsError) {
  controller_definition.code_check = 1;
  controller_definition.allowed_characters = "GXYM.";
  controller_definition.has_allowed_characters = 1;
  // The second block has its second decimal point in column 8: G, 0, 1, X, 1, '.', 2, '.'. The
  // rejected block stays in nc_line_buffer with its line end normalised, and nc_end_state stays 0
  // because an error is not the end of the program.
  OpenProgram("G01X1.\r\nG01X1.2.\r\nM30\r\n");
  ASSERT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(ReadNextBlock(), 0);
  EXPECT_EQ(nc_program.nc_error_code, 5);
  EXPECT_EQ(nc_program.nc_error_column, 8);
  EXPECT_STREQ(nc_program.nc_line_buffer, "G01X1.2.\n");
  EXPECT_EQ(nc_program.nc_end_state, 0);
}

TEST_F(BlockReaderTest, CheckCharIsOffWithoutCodeCheck) {
  controller_definition.allowed_characters = "G";
  controller_definition.has_allowed_characters = 1;
  // This line breaks both rules, with an X outside the list and two decimal points in one word.
  // Its acceptance shows that the check did not run.
  OpenProgram("X1.2.3\n");
  EXPECT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(nc_program.nc_error_code, 0);
}

// ---------------------------------------------------------------------------
// Optional block skip

struct SkipCase {
  const char* line;
  int switch_on;  // -1 none
  int skipped;
};

TEST(IsSkippedBlockTest, SwitchesZeroToNine) {
  // The '/' counts only in the first column, so "N10/1X1" and " /1X" are kept. The digit after it
  // picks the switch, and without a digit switch 0 applies, as for "/X1", "/NX1" and a bare "/".
  const SkipCase cases[] = {
      {"/3X1\n", 3, 1}, {"/3X1\n", -1, 0}, {"/3X1\n", 0, 0},  {"/X1\n", 0, 1},   {"/NX1\n", 0, 1},
      {"/0X1\n", 0, 1}, {"/9X1\n", 9, 1},  {"/9X1\n", 8, 0},  {"N10/1X1\n", 1, 0}, {"/\n", 0, 1},
      {" /1X\n", 1, 0},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.line);
    controller_definition = ControllerDefinition{};
    if (c.switch_on >= 0) {
      controller_definition.block_skip_switches[c.switch_on] = 1;
      // Set together with the switch, so that the summary flag agrees with the table.
      controller_definition.block_skip_any = 1;
    }
    // IsSkippedBlock takes no argument and looks at the shared line buffer.
    std::strcpy(nc_program.nc_line_buffer, c.line);
    EXPECT_EQ(IsSkippedBlock(), c.skipped);
  }
  controller_definition = ControllerDefinition{};
}

TEST_F(BlockReaderTest, SkippedBlocksAreCountedButNotHandedOut) {
  controller_definition.block_skip_switches[3] = 1;
  controller_definition.block_skip_switches[0] = 1;
  controller_definition.block_skip_any = 1;
  OpenProgram("G00X0\n/3G01X1\n/G01X2\n/1G01X3\nN10/3G01X4\n/3M30\n");
  std::vector<std::string> blocks = ReadAll();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], "G00X0\n");
  EXPECT_EQ(blocks[1], "/1G01X3\n");
  EXPECT_EQ(blocks[2], "N10/3G01X4\n");
  EXPECT_EQ(nc_program.read_line_no, 6);
  EXPECT_EQ(nc_program.nc_end_state, 2);
}

// ---------------------------------------------------------------------------
// Stop modes

struct StopCase {
  int mode;
  const char* line;
  int stop;
};

TEST(IsStopBlockTest, TheLastMCodeDecides) {
  controller_definition = ControllerDefinition{};
  controller_definition.stop_strings[0] = "T5";
  controller_definition.stop_strings[1] = "M123";
  controller_definition.stop_string_count = 2;
  nc_reader_plugin = NcReaderPluginTable{};
  // For the M code modes the last M code outside comments decides: "M01M00" stops in STOP_M00 and
  // "M00M03" does not, while the M03 in "M00(M03)" is ignored. One digit equals two, so M0 is M00.
  // STOP_DEFINED searches for the strings anywhere in the block, which is why "M1234" stops on
  // "M123" and "M12" does not.
  const StopCase cases[] = {
      {STOP_M00, "M00\n", 1},          {STOP_M00, "M01M00\n", 1},     {STOP_M00, "M00M03\n", 0},
      {STOP_M00, "M0\n", 1},           {STOP_M00, "M01\n", 0},        {STOP_M00, "(M00)X1\n", 0},
      {STOP_M00, "M00(M03)\n", 1},     {STOP_M00, "G00X1\n", 0},      {STOP_M00, "M03 M0\n", 1},
      {STOP_M00_M01, "M01\n", 1},      {STOP_M00_M01, "M1\n", 1},     {STOP_M00_M01, "M00\n", 1},
      {STOP_M00_M01, "M01M05\n", 0},   {STOP_M00_M01, "M02\n", 0},    {STOP_M00_M01, "X1\n", 0},
      {STOP_SINGLE_BLOCK, "X1\n", 1},  {STOP_SINGLE_BLOCK, "\n", 1},  {STOP_NONE, "M00\n", 0},
      {STOP_DEFINED, "G00 T5 M06\n", 1}, {STOP_DEFINED, "M12\n", 0}, {STOP_DEFINED, "M1234\n", 1},
      {STOP_M00, "M01\x83M0\n", 0},  // "M0" here is a two-byte character and a digit
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.line);
    stop_mode = c.mode;
    EXPECT_EQ(IsStopBlock(c.line), c.stop);
  }
  // A reader plug-in has no text to test: only the single-block mode stops.
  nc_reader_plugin.selected = 1;
  stop_mode = STOP_M00;
  EXPECT_EQ(IsStopBlock("M00\n"), 0);
  stop_mode = STOP_SINGLE_BLOCK;
  EXPECT_EQ(IsStopBlock("M00\n"), 1);
  nc_reader_plugin = NcReaderPluginTable{};
  stop_mode = STOP_NONE;
  controller_definition = ControllerDefinition{};
}

TEST(IsStopBlockTest, CommentsAreOfferedToTheNcCommunicationPlugin) {
  static int offers = 0;
  // The initialiser of a static runs once per process, so the count is set again here for a
  // repeated run of the test.
  offers = 0;
  nc_source_hooks = NcSourceHooks{};
  nc_source_hooks.apply_nc_tool_plugin = [] { ++offers; };
  stop_mode = STOP_M00;
  EXPECT_EQ(IsStopBlock("M00(T1 D10)(X)\n"), 1);
  // One offer for each of the two comments. The offers do not change the answer, which comes from
  // the M00.
  EXPECT_EQ(offers, 2);
  nc_source_hooks = NcSourceHooks{};
  stop_mode = STOP_NONE;
}

TEST_F(BlockReaderTest, CurrentBlockStopReadsTheRingWhileLinesAreHeld) {
  static const char* ring_text = "M00\n";
  static int ring_entries = 0;
  nc_source_hooks.ring_count = [] { return ring_entries; };
  nc_source_hooks.ring_text_at_read_position = [] { return ring_text; };
  stop_mode = STOP_M00;
  // The buffer holds a block that does not stop and the ring one that does, so the result tells
  // which text was tested. The ring is used only when both pre_read_depth and its entry count are
  // nonzero; clearing either one falls back to the buffer.
  std::strcpy(nc_program.nc_line_buffer, "X1\n");
  controller_definition.pre_read_depth = 10;
  ring_entries = 1;
  EXPECT_EQ(IsCurrentBlockStop(), 1);
  ring_entries = 0;
  EXPECT_EQ(IsCurrentBlockStop(), 0);
  controller_definition.pre_read_depth = 0;
  ring_entries = 1;
  EXPECT_EQ(IsCurrentBlockStop(), 0);
}

// ---------------------------------------------------------------------------
// Tape start (EOR)

TEST(IsEorLineTest, FirstOrAfterOneBlank) {
  controller_definition = ControllerDefinition{};
  EXPECT_EQ(IsEorLine("%\n"), 0);  // blank EOR character: no EOR lines
  controller_definition.eor_char = '%';
  EXPECT_EQ(IsEorLine("%\n"), 1);
  EXPECT_EQ(IsEorLine(" %\n"), 1);
  EXPECT_EQ(IsEorLine("  %\n"), 0);
  EXPECT_EQ(IsEorLine("X%\n"), 0);
  EXPECT_EQ(IsEorLine("\n"), 0);
  controller_definition = ControllerDefinition{};
}

TEST_F(BlockReaderTest, TapeStartRuleInTheMainProgram) {
  // Set before OpenProgram, because its run reset leaves eor_seen at 0 with an EOR character and
  // at 1 with a blank one.
  controller_definition.eor_char = '%';
  // The two lines before " %" are consumed, and so is " %" itself, which marks the tape start. The
  // next two are parsed and the second "%" ends the program. The seventh line is never read, so
  // read_line_no stays at 6.
  OpenProgram("O1 (BEFORE THE TAPE START)\nG00X9\n %\nG00X1\nG01X2\n%\nG00X3\n");
  EXPECT_EQ(nc_program.eor_seen, 0);
  std::vector<int> results;
  std::vector<std::string> parsed;
  while (ReadNextBlock()) {
    current_motion.no_motion_this_call = 0;
    int r = ApplyTapeStartRule(0);
    results.push_back(r);
    if (r == EOR_PARSE) parsed.emplace_back(nc_program.nc_line_buffer);
    if (r == EOR_ENDED) break;
  }
  EXPECT_EQ(results, (std::vector<int>{EOR_CONSUMED, EOR_CONSUMED, EOR_CONSUMED, EOR_PARSE, EOR_PARSE, EOR_ENDED}));
  EXPECT_EQ(parsed, (std::vector<std::string>{"G00X1\n", "G01X2\n"}));
  EXPECT_EQ(nc_program.nc_end_state, 2);
  EXPECT_EQ(nc_program.read_line_no, 6);
}

TEST_F(BlockReaderTest, TapeStartRuleWaitsForHeldMotionsAndIsOffWithABlank) {
  controller_definition.eor_char = '%';
  OpenProgram("%\nX1\n%\n");
  ASSERT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(ApplyTapeStartRule(0), EOR_CONSUMED);
  EXPECT_EQ(nc_program.eor_seen, 1);
  ASSERT_EQ(ReadNextBlock(), 1);
  nc_modal.incremental_mode = 1;
  ASSERT_EQ(ReadNextBlock(), 1);
  // The argument tells the rule that motions are still held, which gives end state 1; with 0 the
  // test above gets 2.
  EXPECT_EQ(ApplyTapeStartRule(1), EOR_ENDED);
  EXPECT_EQ(nc_program.nc_end_state, 1);
  EXPECT_EQ(nc_modal.incremental_mode, 0);

  controller_definition.eor_char = ' ';
  OpenProgram("%\nX1\n");
  // With a blank EOR character there is no tape start to wait for, so even a "%" line goes on to
  // be parsed.
  EXPECT_EQ(nc_program.eor_seen, 1);
  ASSERT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(ApplyTapeStartRule(0), EOR_PARSE);
}

TEST_F(BlockReaderTest, TapeStartRuleInASubprogramFile) {
  controller_definition.eor_char = '%';
  WriteFileBytes(Path("O10"), "%\nG01X5\n%\n");
  OpenProgram("%\nM98<O10>\nG00X1\n%\n");
  ASSERT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(ApplyTapeStartRule(0), EOR_CONSUMED);
  ASSERT_EQ(ReadNextBlock(), 1);
  // The reader does not act on the M98 it has just read, so the call is made here. The next three
  // reads then come from the lines of O10.
  ASSERT_EQ(CallSubprogramFile("O10"), 1);
  std::vector<int> results;
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(ReadNextBlock(), 1);
    results.push_back(ApplyTapeStartRule(0));
  }
  // In a subprogram an EOR line is consumed without effect ...
  EXPECT_EQ(results, (std::vector<int>{EOR_CONSUMED, EOR_PARSE, EOR_CONSUMED}));
  EXPECT_EQ(nc_program.nc_end_state, 0);
  // ... unless the look-ahead variant asks for any depth.
  std::strcpy(nc_program.nc_line_buffer, "%\n");
  EXPECT_EQ(ApplyTapeStartRule(0, 1), EOR_ENDED);
  // Undoes the end that the look-ahead variant has just set, so that reading can go on.
  nc_program.nc_end_state = 0;
  // The end of the subprogram file closes the level once.
  EXPECT_EQ(ReadNextBlock(), 0);
  EXPECT_EQ(nc_program.program_depth, 0);
  EXPECT_EQ(nc_program.nc_end_state, 0);
  ASSERT_EQ(ReadNextBlock(), 1);
  EXPECT_STREQ(nc_program.nc_line_buffer, "G00X1\n");
  ASSERT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(ApplyTapeStartRule(0), EOR_ENDED);
}

// ---------------------------------------------------------------------------
// Editor following and progress

TEST_F(BlockReaderTest, TheEditorStepsWithTheMainProgramAndProgressCountsBytes) {
  static int progress = 0;
  progress = 0;
  nc_source_hooks.editor_following = [] { return 1; };
  nc_source_hooks.step_editor_line = [](int line) { editor_calls.push_back("step " + std::to_string(line)); };
  nc_source_hooks.advance_progress = [](int amount) { progress += amount; };
  OpenProgram("G00\r\nG01\n");
  ReadAll();
  EXPECT_EQ(editor_calls, (std::vector<std::string>{"step 1", "step 2"}));
  // The bytes of the file are counted, not those of the blocks: "G00" with CR LF is 5 and "G01"
  // with LF is 4.
  EXPECT_EQ(progress, 9);
}

// ---------------------------------------------------------------------------
// Held blocks and the look-ahead ring

TEST_F(BlockReaderTest, TheRunLoopsHeldBlockIsHandedOverWithoutReading) {
  OpenProgram("A\nB\n");
  ASSERT_EQ(ReadNextBlock(), 1);
  // With this flag set the next read returns the block already in the buffer and clears the flag.
  // Line A comes out twice while read_line_no stays 1, and the read after that gets B.
  run_in_progress = 1;
  EXPECT_EQ(ReadNextBlock(), 1);
  EXPECT_STREQ(nc_program.nc_line_buffer, "A\n");
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(nc_program.read_line_no, 1);
  EXPECT_EQ(ReadNextBlock(), 1);
  EXPECT_STREQ(nc_program.nc_line_buffer, "B\n");
}

TEST_F(BlockReaderTest, APauseRequestStopsOnceInEveryMode) {
  stop_mode = STOP_NONE;
  pause_requested = 1;
  // The query itself clears the request, so a caller that asks twice about one block gets 1 and
  // then 0.
  EXPECT_EQ(IsStopBlock("X1\n"), 1);
  EXPECT_EQ(pause_requested, 0);
  EXPECT_EQ(IsStopBlock("X1\n"), 0);
}

TEST_F(BlockReaderTest, PreReadReplayHandsOutTheHeldLines) {
  static int count = 3, position = 0, replaying = 1, advanced = 0;
  count = 3;
  position = 0;
  replaying = 1;
  advanced = 0;
  nc_source_hooks.ring_count = [] { return count; };
  nc_source_hooks.ring_read_position = [] { return position; };
  nc_source_hooks.ring_replaying = [] { return replaying; };
  // Plays the ring at the end of its replay: one entry is left and replaying is off, so later
  // reads go to the file again.
  nc_source_hooks.advance_ring = [] {
    ++advanced;
    count = 1;
    position = 0;
    replaying = 0;
  };
  controller_definition.pre_read_depth = 10;
  OpenProgram("A\nB\n");
  // With comp_state 3 and replay on, position 1 of 3 entries returns a held line and reads
  // nothing. Position 2 is the last entry, so the ring advances and A is read. In state 4 the call
  // returns 1 without reading, and back in state 3 it reads B.
  nc_modal.comp_state = 3;
  position = 1;
  EXPECT_EQ(ReadNextBlock(), 1);  // before the last entry: no read
  EXPECT_EQ(nc_program.read_line_no, 0);
  position = 2;
  EXPECT_EQ(ReadNextBlock(), 1);  // on the last entry: the ring steps and a line is read
  EXPECT_EQ(advanced, 1);
  EXPECT_EQ(nc_program.read_line_no, 1);
  nc_modal.comp_state = 4;
  EXPECT_EQ(ReadNextBlock(), 1);
  EXPECT_EQ(nc_program.read_line_no, 1);
  nc_modal.comp_state = 3;
  EXPECT_EQ(ReadNextBlock(), 1);
  EXPECT_STREQ(nc_program.nc_line_buffer, "B\n");
}

// ---------------------------------------------------------------------------
// Reader plug-in

struct FakeElement {
  int line;
  int kind;
  double x;
};
std::vector<FakeElement> fake_elements;
size_t fake_next = 0;
std::string fake_opened;

// Stands in for the plug-in's path function and hands out one element of fake_elements per call.
// When the list is used up it sets only the more flag to 0 and leaves the other outputs as they
// were.
void FakePath(int* line_no, int* kind, char* text, double* end_point, double* arc_centre, int* plane, double* feed,
              char*, char*, int* more) {
  if (fake_next >= fake_elements.size()) {
    *more = 0;
    return;
  }
  const FakeElement& e = fake_elements[fake_next++];
  *line_no = e.line;
  *kind = e.kind;
  std::strcpy(text, "ELEMENT");
  end_point[0] = e.x;
  end_point[1] = 0;
  end_point[2] = 0;
  arc_centre[0] = arc_centre[1] = arc_centre[2] = 0;
  *plane = 17;
  *feed = 100;
  *more = 1;
}

TEST_F(BlockReaderTest, PluginElementsWithoutALineNumberFollowThePreviousLine) {
  // A line number of 0 means that the element brings none, and it then gets the previous number
  // plus one. The numbers 5, 0, 0, 20 become 5, 6, 7, 20.
  fake_elements = {{5, 0, 1.0}, {0, 1, 2.0}, {0, 1, 3.0}, {20, 1, 4.0}};
  fake_next = 0;
  fake_opened.clear();
  static int progress = 0;
  progress = 0;
  nc_reader_plugin.selected = 1;
  nc_reader_plugin.has_total_block = 1;
  nc_reader_plugin.path = FakePath;
  nc_reader_plugin.open = [](const char* path) { fake_opened = path; };
  nc_reader_plugin.start_point = [](double* s) {
    s[0] = 1;
    s[1] = 2;
    s[2] = 3;
  };
  nc_source_hooks.advance_progress = [](int amount) { progress += amount; };
  // No such file is written. The fake open function only records the path it is given.
  nc_program.nc_file_path = "program.krr";
  ResetNcSourceForRun();
  EXPECT_EQ(nc_program.eor_seen, 1);
  OpenProgramWithReaderPlugin();
  EXPECT_EQ(fake_opened, "program.krr");
  // The plug-in's start point must arrive in three places. One coordinate is looked at in each,
  // all with different values, so a mixed-up axis shows.
  EXPECT_EQ(nc_modal.program_start_point[2], 3);
  EXPECT_EQ(current_motion.current_position[1], 2);
  EXPECT_EQ(control_point[0], 1);
  std::vector<int> lines;
  nc_modal.incremental_mode = 1;
  while (ReadNextBlock()) {
    lines.push_back(nc_program.read_line_no);
    EXPECT_EQ(current_motion.motion_line_no, nc_program.read_line_no);
  }
  EXPECT_EQ(lines, (std::vector<int>{5, 6, 7, 20}));
  EXPECT_EQ(plugin_path_element.end_point[0], 4.0);
  EXPECT_EQ(nc_program.nc_end_state, 2);
  EXPECT_EQ(nc_modal.incremental_mode, 0);
  EXPECT_EQ(progress, 5);
  // Skipping leaves the element's kind and end point alone.
  fake_elements = {{7, 3, 9.0}};
  fake_next = 0;
  int more = 0;
  SkipPluginPathElement(&more);
  EXPECT_EQ(more, 1);
  EXPECT_EQ(plugin_path_element.end_point[0], 4.0);
  EXPECT_EQ(plugin_path_element.kind, 1);
  EXPECT_EQ(plugin_path_element.line_no, 7);
}

}  // namespace
