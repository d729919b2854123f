// The block parser and the work-coordinate transforms, driven block by block
// the way the executor drives them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_tool.h"
#include "nc/nc_parser.h"
#include "nc/work_transforms.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The parser keeps its state in globals, so each test fills the definitions, feeds blocks and
// reads nc_modal, current_motion and nc_program back. Modal values carry from one block to the
// next within a test. A test that changes axis letters, the dialect or the active work offset
// after SetUp calls ResetTransforms again before its first block.
class ParserTest : public ::testing::Test {
 protected:
  // Tests also call this in mid-body to start over, which discards whatever they had put into
  // controller_definition or machine_definition. It leaves the tool arrays, current_tool_no,
  // current_tool_profile and nc_parser_hooks alone, so a test that touches those must restore them
  // itself.
  void SetUp() override {
    controller_definition = ControllerDefinition();
    machine_definition = MachineDefinition();
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    nc_program.nc_error_code = 0;
    nc_program.program_depth = 0;
    nc_program.nc_end_state = 0;
    arc_r_word = 0;
    // The mapping is derived from the axis letters in the fresh definitions, and ResetTransforms
    // then sets up the plane and offsets from them. The reversed-plane test repeats both calls in
    // this order after changing the letters.
    DeriveAxisMapping();
    ResetTransforms();
  }
  // The executor's per-call resets, then one block.
  void Parse(const std::string& text) {
    // A repeat count holds for one block only. Without this reset the L4 of one block would still
    // be seen in the next, where QAndLInArcBlocksAndInCycles expects 1.
    nc_modal.repeat_count = 1;
    // -1 stands for a block without an M code, since 0 is a value the parser itself can leave
    // here, as it does after a HEIDENHAIN M99.
    nc_modal.block_m_code = -1;
    nc_modal.t_word = nc_modal.s_word = nc_modal.o_word = nc_modal.n_word = 0;
    current_motion.axis_moved = 0;
    // Zeroing these lets a test tell "no arc was computed" from the result of an earlier arc
    // block.
    current_motion.arc_sweep = current_motion.arc_length = 0;
    std::string line = text + "\n";
    ParseBlock(line.c_str());
  }
  // Parse and map, as the run loop does.
  void Run(const std::string& text) {
    // Parsing alone leaves the length offset, mirror and rotation out of the position. The mapping
    // step adds them: with H1 = 100, G43 H1 Z10. gives a program Z of 10 but a mapped position of
    // 110. Tests that read Pos() therefore go through here.
    Parse(text);
    MapMotionToWork();
  }
  const double* End() const { return current_motion.block_end_point; }
  const double* Pos() const { return current_motion.current_position; }
};

// ------------------------------------------------------------ word readers

struct WordCase {
  int decimal_mode;
  // Divisor of the coordinate reader for a word without a point: "100" becomes 0.1 with 1000 and
  // 1.0 with 100. The other readers do not depend on it.
  int unit_scale;
  const char* word;  // the text after the letter
  double coordinate;
  // Divided by 1000 whenever the point is absent, in every mode, NORMAL included.
  double milli;
  // As above, except that NORMAL takes the number as written: "100" stays 100.
  double milli_mode;
  double plain;   // as written, whatever the mode
  double scaled;  // divisor 1000 without a point
};

// A written decimal point overrides both mode and unit, so "100." is 100 in each column. Without
// one the readers part: "-25" at unit 10000 is -0.0025 as a coordinate, -0.025 as a milli word and
// -25 as a plain word.
TEST_F(ParserTest, WordReadersByDecimalModeAndUnit) {
  const WordCase cases[] = {
      {DECIMAL_POINT_NO, 1000, "100", 0.1, 0.1, 0.1, 100.0, 0.1},
      {DECIMAL_POINT_NO, 1000, "100.", 100.0, 100.0, 100.0, 100.0, 100.0},
      {DECIMAL_POINT_NO, 100, "100", 1.0, 0.1, 0.1, 100.0, 0.1},
      {DECIMAL_POINT_NO, 10000, "-25", -0.0025, -0.025, -0.025, -25.0, -0.025},
      {DECIMAL_POINT_YES, 1000, "100", 0.1, 0.1, 0.1, 100.0, 0.1},
      {DECIMAL_POINT_NORMAL, 1000, "100", 100.0, 0.1, 100.0, 100.0, 0.1},
      {DECIMAL_POINT_NORMAL, 1000, "1.5", 1.5, 1.5, 1.5, 1.5, 1.5},
      {DECIMAL_POINT_NO, 1000, "1000", 1.0, 1.0, 1.0, 1000.0, 1.0},
      {DECIMAL_POINT_NO, 1000, " 7", 0.007, 0.007, 0.007, 7.0, 0.007},
  };
  for (const auto& c : cases) {
    controller_definition.decimal_point_mode = c.decimal_mode;
    controller_definition.unit_scale = c.unit_scale;
    // The Y after the word gives the advancing readers something to stop at. X is at index 0, so
    // the cursor starts at 1, just past the letter.
    std::string line = std::string("X") + c.word + "Y1\n";
    int32_t cur = 1;
    double v = 0;
    ReadCoordinateWord(&cur, line.c_str(), &v);
    EXPECT_NEAR(v, c.coordinate, 1e-12) << c.word << " mode " << c.decimal_mode;
    EXPECT_EQ(line[static_cast<size_t>(cur)], 'Y') << "coordinate reader stops at the next word";
    cur = 1;
    ReadMilliWord(&cur, line.c_str(), &v);
    EXPECT_NEAR(v, c.milli, 1e-12) << c.word;
    EXPECT_EQ(cur, 1) << "milli reader leaves the cursor";
    // The cursor of this reader is covered by the check after the scaled reader, which expects it
    // to be still at 1.
    ReadMilliWordMode(&cur, line.c_str(), &v);
    EXPECT_NEAR(v, c.milli_mode, 1e-12) << c.word;
    ReadScaledWord(&cur, line.c_str(), 1000, &v);
    EXPECT_NEAR(v, c.scaled, 1e-12) << c.word;
    EXPECT_EQ(cur, 1) << "scaled reader leaves the cursor";
    ReadPlainWord(&cur, line.c_str(), &v);
    EXPECT_NEAR(v, c.plain, 1e-12) << c.word;
    EXPECT_EQ(line[static_cast<size_t>(cur)], 'Y') << "plain reader stops at the next word";
  }
}

// Blanks are skipped on both sides of the number: in "G 02 X" the cursor goes from 1 to 5, the X.
// With no digits, as in "GX5", the value is 0 and the cursor jumps to the end, so the rest of the
// block is not read.
TEST_F(ParserTest, IntWordEndsBlockWithoutDigits) {
  struct Case {
    const char* line;
    int32_t start;
    int value;
    int32_t cursor;  // -1: end of line
  } cases[] = {
      {"G01X5\n", 1, 1, 3}, {"G 02 X\n", 1, 2, 5}, {"GX5\n", 1, 0, -1}, {"M-3(c)\n", 1, -3, 3}, {"T12\n", 1, 12, 3},
  };
  for (const auto& c : cases) {
    int32_t cur = c.start;
    // A start value that no case expects, so a 0 proves that the reader wrote it.
    int v = 99;
    ReadIntWord(&cur, c.line, &v);
    EXPECT_EQ(v, c.value) << c.line;
    // size() counts the newline, so the end-of-line cursor lies past it, on the string terminator.
    EXPECT_EQ(cur, c.cursor < 0 ? static_cast<int32_t>(std::string(c.line).size()) : c.cursor) << c.line;
  }
}

TEST_F(ParserTest, DwellIsInSecondsInEveryMode) {
  for (int mode : {DECIMAL_POINT_NO, DECIMAL_POINT_YES, DECIMAL_POINT_NORMAL}) {
    SetUp();
    controller_definition.decimal_point_mode = mode;
    // A P without a point is in thousandths here even in NORMAL mode, where a coordinate word
    // would be taken as written: 1000 gives 1 second each time.
    Parse("G04 P1000");
    EXPECT_DOUBLE_EQ(nc_modal.p_value, 1.0) << mode;
    EXPECT_EQ(nc_modal.dwell_block, 1);
  }
  // X gives the dwell in the FANUC family and is not an axis word there.
  Parse("G04 X2.5");
  EXPECT_DOUBLE_EQ(nc_modal.p_value, 2.5);
  EXPECT_DOUBLE_EQ(End()[0], 0.0);
}

// The words after G65, G66 and M98 are arguments of the call, and those of a FANUC G04 belong to
// the dwell. None of them may reach the end point or count as an axis move, or the call would also
// move the tool.
TEST_F(ParserTest, BlockEndingWords) {
  struct Case {
    const char* line;
  } cases[] = {{"G65 P9000 X1."}, {"G04 Y5."}, {"M98 P100 X1."}, {"G66 X1."}};
  for (const auto& c : cases) {
    SetUp();
    controller_definition.run_from_memory = 1;
    Parse(c.line);
    EXPECT_DOUBLE_EQ(End()[0], 0.0) << c.line;
    EXPECT_DOUBLE_EQ(End()[1], 0.0) << c.line;
    EXPECT_EQ(current_motion.axis_moved, 0) << c.line;
  }
}

// ------------------------------------------------------------ arcs

struct RArcCase {
  const char* block;
  double cx, cy;
  double sweep_deg;
};

// Arcs run from the origin over a chord of 10. The centre lies sqrt(R² - 5²) from the chord's
// midpoint (5, 0): 0 for R5 and 8.66 for R10. The sweep is 2·asin(5/10) = 60 degrees for a
// positive R; a negative R takes the other side and 300 degrees. With R5 the two solutions
// coincide, so the sign makes no difference.
TEST_F(ParserTest, RFormArcs) {
  const RArcCase cases[] = {
      {"G02 X10. Y0 R5.", 5.0, 0.0, 180.0},
      {"G02 X10. Y0 R-5.", 5.0, 0.0, 180.0},
      {"G02 X10. Y0 R10.", 5.0, -8.660254037844386, 60.0},
      {"G02 X10. Y0 R-10.", 5.0, 8.660254037844386, 300.0},
      {"G03 X10. Y0 R10.", 5.0, 8.660254037844386, 60.0},
  };
  for (const auto& c : cases) {
    SetUp();
    Parse(c.block);
    EXPECT_NEAR(current_motion.arc_centre[0], c.cx, 1e-9) << c.block;
    EXPECT_NEAR(current_motion.arc_centre[1], c.cy, 1e-9) << c.block;
    // arc_sweep is in radians and positive for G02 as well as G03; the direction is held in
    // motion_mode.
    EXPECT_NEAR(current_motion.arc_sweep * 180.0 / kPi, c.sweep_deg, 1e-9) << c.block;
    EXPECT_EQ(nc_program.nc_error_code, 0) << c.block;
  }
}

TEST_F(ParserTest, IjkArcsFullCircleMismatchAndDegenerateCentre) {
  Parse("G02 X0 Y0 I5. J0");
  EXPECT_NEAR(current_motion.arc_sweep, 2 * kPi, 1e-12);
  EXPECT_NEAR(current_motion.arc_length, 2 * kPi * 5.0, 1e-9);
  EXPECT_EQ(nc_program.nc_error_code, 0);

  SetUp();
  // The start radius is |I| = 4 and the end radius is 10 - 4 = 6. The difference of 2 exceeds the
  // tolerance, which raises error 1.
  controller_definition.r_tolerance = 0.01f;
  Parse("G03 X10. Y0 I4. J0");
  EXPECT_EQ(nc_program.nc_error_code, 1);
  EXPECT_NEAR(current_motion.arc_radius, 4.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_end_radius, 6.0, 1e-12);
  EXPECT_GT(current_motion.arc_sweep, 0.0) << "geometry is still computed";

  // A centre on the start point: an error and no arc, never a division by zero.
  SetUp();
  Parse("G02 X10. Y0 I0 J0");
  EXPECT_EQ(nc_program.nc_error_code, 1);
  EXPECT_EQ(current_motion.arc_sweep, 0.0);
  EXPECT_EQ(current_motion.arc_length, 0.0);
  EXPECT_FALSE(std::isnan(current_motion.arc_start_dir[0]));
}

TEST_F(ParserTest, ReversedPlaneExchangesArcDirection) {
  // Machine Y words drive program X and the other way round: the machine XY
  // plane carries program plane -17.
  controller_definition.axis_letters[0] = 'Y';
  controller_definition.axis_letters[1] = 'X';
  DeriveAxisMapping();
  ResetTransforms();
  EXPECT_EQ(nc_modal.active_plane, -17);
  // The Y word lands on program X, so this is a chord of 10 along program X. Seen from the
  // reversed plane a clockwise arc runs counterclockwise, hence the exchanged motion mode.
  Parse("G02 Y10. X0 R5.");
  EXPECT_EQ(current_motion.motion_mode, MOTION_ARC_CCW);
}

TEST_F(ParserTest, HeidenhainModalCentre) {
  controller_definition.controller_dialect = DIALECT_HEIDENHAIN;
  controller_definition.dialect_heidenhain = 1;
  ResetTransforms();
  Parse("G00 X10. Y0");
  // The centre is absolute in this dialect. The tool stands at X10, so an incremental I0 would put
  // the centre at 10, whereas the next arc finds it at 0 and sweeps half a turn to X-10.
  Parse("I0 J0");  // the circle centre
  EXPECT_EQ(current_motion.arc_length, 0.0) << "a centre with a linear motion is no arc";
  Parse("G02 X-10. Y0");
  EXPECT_NEAR(current_motion.arc_centre[0], 0.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_sweep, kPi, 1e-12);
  Parse("G02 X10. Y0 ; back");
  EXPECT_NEAR(current_motion.arc_centre[0], 0.0, 1e-12) << "the centre stays for later arcs";
  EXPECT_NEAR(current_motion.arc_sweep, kPi, 1e-12);
}

// ------------------------------------------------------------ feeds, tools, offsets

TEST_F(ParserTest, FeedWordModes) {
  controller_definition.feed_table[3] = 123.0f;
  controller_definition.feed_table[300] = 456.0f;
  struct Case {
    // Mode 0 takes F as the feed and mode 1 as an index into feed_table. Modes 2 and 3 look F3 up
    // in the table, while F300 in mode 2 is taken as written.
    int mode;
    const char* block;
    double feed;
  } cases[] = {
      {0, "G01 F300", 300.0}, {2, "G01 F3", 123.0},  {2, "G01 F300", 300.0},
      {3, "G01 F3", 123.0},   {1, "G01 F300", 456.0}, {1, "G01 F5000", 0.0},  // beyond the table: ignored
  };
  for (const auto& c : cases) {
    SetUp();
    // SetUp has just replaced the whole definition, so the table must be filled again on each
    // pass.
    controller_definition.feed_table[3] = 123.0f;
    controller_definition.feed_table[300] = 456.0f;
    controller_definition.feed_word_mode = c.mode;
    Parse(c.block);
    EXPECT_DOUBLE_EQ(current_motion.feed_rate, c.feed) << c.block << " mode " << c.mode;
    EXPECT_DOUBLE_EQ(nc_modal.modal_feed, c.feed) << c.block;
  }
}

// A G01 that moves while no feed has been given raises error 2. A G00 does not need a feed and
// passes with the same check enabled.
TEST_F(ParserTest, ZeroFeedCheck) {
  controller_definition.check_zero_feed = 1;
  Parse("G01 X10.");
  EXPECT_EQ(nc_program.nc_error_code, 2);
  SetUp();
  controller_definition.check_zero_feed = 1;
  Parse("G00 X10.");
  EXPECT_EQ(nc_program.nc_error_code, 0);
}

TEST_F(ParserTest, OutOfRangeIndexesAreIgnored) {
  controller_definition.tool_radius_offsets[5] = 3.0f;
  Parse("G41 D5");
  EXPECT_DOUBLE_EQ(nc_modal.cutter_comp_radius, 3.0);
  const char* blocks[] = {"D-5", "D1000", "H1000", "H-2", "G10 L2 P500 X1.", "G10 L20 P195 X1.", "G54.1 P300",
                          "G54 P-1", "G30 P9", "T99999", "M250", "G10 L12 P4000 R1.", "F99999999999"};
  // The blocks run one after another without a reset, so one that wrote to a wrong place or
  // changed the selection would show in the checks below. The list covers negative numbers,
  // numbers beyond the tables and an F that exceeds the 32-bit integer range.
  for (const char* b : blocks) Parse(b);
  EXPECT_EQ(nc_modal.d_number, 0);
  EXPECT_EQ(nc_modal.h_number, 0);
  EXPECT_EQ(nc_modal.ref_point_no, -1) << "an undefined reference point stays undefined";
  EXPECT_EQ(nc_modal.work_offset_index, 1);
  EXPECT_EQ(nc_modal.next_tool_no, 0);
}

TEST_F(ParserTest, G10SetsWorkEntriesAndOffsets) {
  Parse("G10 L2 P2 X100. Y50.");
  EXPECT_DOUBLE_EQ(controller_definition.work_offsets[2][0], 100.0);
  EXPECT_DOUBLE_EQ(controller_definition.work_offsets[2][1], 50.0);
  // L2 addresses entries directly, while L20 counts the extended ones that follow the first six:
  // P1 is entry 6 + 1 = 7.
  Parse("G10 L20 P1 X7.");
  EXPECT_DOUBLE_EQ(controller_definition.work_offsets[7][0], 7.0);
  controller_definition.offset_memory_type = 3;
  Parse("G10 L12 P3 R4.");
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[3], 4.0f);
  // In incremental mode R is added to the stored value, 4 + 1 = 5. The G91 is modal, which is why
  // the next block states G90 before it sets a value outright.
  Parse("G91 G10 L12 P3 R1.");
  EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[3], 5.0f);
  Parse("G90 G10 L11 P3 R0.5");
  EXPECT_FLOAT_EQ(controller_definition.tool_length_wear[3], 0.5f);
}

TEST_F(ParserTest, SiemensToolNames) {
  // An assertion rather than an expectation, because the next lines write into the arrays and must
  // not run if the allocation failed.
  ASSERT_TRUE(AllocToolArrays());
  tool_shapes[4].defined = 1;
  tool_shapes[4].name = "Ball10";
  controller_definition.dialect_siemens = 1;
  // The stored name is "Ball10": the lookup ignores case. A name that is not found gives tool 0
  // instead of keeping the previous tool.
  Parse("T=\"BALL10\" X5.");
  EXPECT_EQ(nc_modal.next_tool_no, 4);
  EXPECT_DOUBLE_EQ(End()[0], 0.0) << "the block ends after the tool word";
  Parse("T=\"nothing\"");
  EXPECT_EQ(nc_modal.next_tool_no, 0);
  Parse("T = 5");
  EXPECT_EQ(nc_modal.next_tool_no, 5);
  FreeToolArrays();
}

TEST_F(ParserTest, DirectAtcSplitsTWordIntoToolAndH) {
  controller_definition.tool_length_offsets[12] = 150.0f;
  machine_definition.atc_type = ATC_DIRECT;
  machine_definition.t_code_split = 1;
  machine_definition.t_code_split_digits = 2;
  ASSERT_TRUE(AllocToolArrays());
  // With two split digits the word divides by 100: 312 / 100 = tool 3, remainder H12. The H part
  // switches the length offset on without a G43, so H12's 150 applies at once.
  Parse("T312");
  EXPECT_EQ(nc_modal.next_tool_no, 3);
  EXPECT_EQ(nc_modal.h_number, 12);
  EXPECT_EQ(nc_modal.length_offset_sign, 1);
  EXPECT_DOUBLE_EQ(nc_modal.tool_length_offset, 150.0);
  // The remainder is 0 here, and H0 switches the length offset off again.
  Parse("T400");
  EXPECT_EQ(nc_modal.length_offset_sign, 0);
  FreeToolArrays();
}

TEST_F(ParserTest, OneBlockPerDialect) {
  // OSP: G15 H switches the work entry at once; K in a G73 cycle is the retract.
  controller_definition.controller_dialect = DIALECT_OSP;
  controller_definition.dialect_osp = 1;
  controller_definition.work_offsets[2][0] = 30.0;
  ResetTransforms();
  // The offset is checked directly after parsing, without the mapping step, because G15 switches
  // at the H word itself.
  Parse("G15 H2");
  EXPECT_EQ(nc_modal.work_offset_index, 2);
  EXPECT_DOUBLE_EQ(nc_modal.work_offset[0], 30.0);
  Parse("G73 X1. Z-5. R2. Q1. K0.3");
  EXPECT_FLOAT_EQ(controller_definition.g73_retract, 0.3f);
  EXPECT_EQ(nc_modal.canned_cycle, 73);
  // HEIDENHAIN: TOOL CALL ends the block.
  SetUp();
  controller_definition.controller_dialect = DIALECT_HEIDENHAIN;
  controller_definition.dialect_heidenhain = 1;
  ResetTransforms();
  ASSERT_TRUE(AllocToolArrays());
  // Z and S follow the tool number on the same line. The spindle speed staying 0 shows that they
  // are not read as ordinary words.
  Parse("TOOL CALL 7 Z S3000");
  EXPECT_EQ(nc_modal.next_tool_no, 7);
  EXPECT_DOUBLE_EQ(nc_modal.spindle_speed, 0.0);
  FreeToolArrays();
  // FANUC: a plain block.
  SetUp();
  controller_definition.decimal_point_mode = DECIMAL_POINT_NO;
  // X1000 and Z-500 have no point and count in thousandths, giving 1.0 and -0.5, while Y2. is
  // taken as 2.
  Parse("N10 G01 X1000 Y2. Z-500 F200. S1200 M03");
  EXPECT_EQ(nc_modal.n_word, 10);
  EXPECT_DOUBLE_EQ(End()[0], 1.0);
  EXPECT_DOUBLE_EQ(End()[1], 2.0);
  EXPECT_DOUBLE_EQ(End()[2], -0.5);
  EXPECT_DOUBLE_EQ(current_motion.feed_rate, 200.0);
  EXPECT_DOUBLE_EQ(nc_modal.spindle_speed, 1200.0);
  EXPECT_EQ(nc_modal.spindle_direction, 1);
  EXPECT_EQ(current_motion.motion_mode, MOTION_LINE);
}

TEST_F(ParserTest, CommentsAreSkipped) {
  Parse("G01 (X99. Y99.) X1.");
  EXPECT_DOUBLE_EQ(End()[0], 1.0);
  EXPECT_DOUBLE_EQ(End()[1], 0.0);
  // An unclosed bracket runs to the end of the block, so the Y5. inside it must not move the axis.
  Parse("G01 X2. (no closing Y5.");
  EXPECT_DOUBLE_EQ(End()[0], 2.0);
  EXPECT_DOUBLE_EQ(End()[1], 0.0);
}

// ------------------------------------------------------------ transforms

TEST_F(ParserTest, WorkOffsetChangeLeavesMachinePositionUnchanged) {
  controller_definition.work_offsets[1][0] = 100.0;
  controller_definition.work_offsets[2][0] = 200.0;
  Run("G55");
  Run("G01 X10.");
  // Machine position is program position plus work offset, here 10 + 200 = 210. After G54 the
  // offset is 100, so the program position must become 110 for the sum to stay the same.
  double machine_before = Pos()[0] + nc_modal.work_offset[0];
  Run("G54");
  EXPECT_DOUBLE_EQ(End()[0], 110.0);
  EXPECT_DOUBLE_EQ(Pos()[0] + nc_modal.work_offset[0], machine_before);
  // An incremental word after the change moves from where the tool is.
  Run("G91 X5.");
  EXPECT_DOUBLE_EQ(End()[0], 115.0);
}

TEST_F(ParserTest, G92MoveAgainstNormal) {
  controller_definition.g92_mode = 1;  // MOVE
  // G92 is computed from the control point, which the test sets by hand to place the tool at a
  // known spot.
  nc_modal.control_point[0] = 50.0;
  Run("G92 X0 Y0 Z0");
  EXPECT_DOUBLE_EQ(nc_modal.work_offset[0], 0.0) << "the first G92 places the tool, no shift";
  EXPECT_DOUBLE_EQ(nc_modal.program_start_point[0], nc_modal.work_offset[0]);
  EXPECT_EQ(nc_modal.g92_seen, 1);
  // The tool is at 20 and is declared to be at 5, so the offset becomes 20 - 5 = 15.
  nc_modal.control_point[0] = 20.0;
  Run("G92 X5.");
  EXPECT_DOUBLE_EQ(nc_modal.work_offset[0], 15.0) << "a second G92 shifts";

  SetUp();
  controller_definition.g92_mode = 0;  // NORMAL
  nc_modal.control_point[0] = 50.0;
  // In this mode the first G92 shifts already: the tool at 50 is declared to be 0, so the offset
  // is 50 and the position reads 0.
  Run("G92 X0");
  EXPECT_DOUBLE_EQ(nc_modal.work_offset[0], 50.0);
  EXPECT_DOUBLE_EQ(nc_modal.g92_shift[0], 50.0);
  EXPECT_DOUBLE_EQ(Pos()[0], 0.0);
}

TEST_F(ParserTest, ScalingPerAxisEffect) {
  controller_definition.scale_unit = 1000;
  // P has no point and is divided by scale_unit: 2000 / 1000 = 2.
  Run("G51 X0 Y0 P2000");
  EXPECT_DOUBLE_EQ(nc_modal.scale_factor, 2.0);
  Run("G01 X10. Y3.");
  EXPECT_DOUBLE_EQ(End()[0], 20.0);
  EXPECT_DOUBLE_EQ(End()[1], 6.0);
  Run("G50");
  SetUp();
  // A zero here exempts the axis from scaling, so X stays 10 while Y still doubles to 6.
  controller_definition.scale_effect[0] = 0;
  Run("G51 X0 Y0 P2000");
  Run("G01 X10. Y3.");
  EXPECT_DOUBLE_EQ(End()[0], 10.0);
  EXPECT_DOUBLE_EQ(End()[1], 6.0);
  // Incremental words build on the unscaled programmed point.
  SetUp();
  Run("G51 X0 Y0 P2000");
  Run("G90 X20.");
  // 20 + 10 = 30 is formed first and then doubled to 60. Adding to the scaled end point instead
  // would give (40 + 10) · 2 = 100 and scale the earlier move twice.
  Run("G91 X10.");
  EXPECT_DOUBLE_EQ(nc_modal.programmed_point[0], 30.0);
  EXPECT_DOUBLE_EQ(End()[0], 60.0);
}

TEST_F(ParserTest, MirrorOnAndOffPerAxis) {
  Run("G51.1 X0 Y0");
  EXPECT_EQ(nc_modal.block_g_code, 511);
  EXPECT_EQ(nc_modal.mirror_on, 1);
  // Mirroring is cancelled axis by axis, and mirror_on stays set as long as one axis is left. It
  // drops only with the G50.1 Y0 further down.
  Run("G50.1 X0");
  EXPECT_EQ(nc_modal.mirror_axes[0], 0);
  EXPECT_EQ(nc_modal.mirror_axes[1], 1);
  EXPECT_EQ(nc_modal.mirror_on, 1);
  Run("G01 X4. Y3.");
  EXPECT_DOUBLE_EQ(Pos()[0], 4.0);
  EXPECT_DOUBLE_EQ(Pos()[1], -3.0);
  Run("G50.1 Y0");
  EXPECT_EQ(nc_modal.mirror_on, 0);
}

TEST_F(ParserTest, MirrorExchangesArcDirectionAndSide) {
  // Set by hand, so that the side change can be seen without a G41 in the program.
  nc_modal.comp_side = 1;
  Run("G51.1 X0");
  // Mirroring a single axis reverses the sense of rotation. End point and centre flip with it,
  // from -10 to 10 and from -5 to 5, so that arc and direction still fit together.
  Run("G02 X-10. Y0 R5.");
  EXPECT_EQ(current_motion.motion_mode, MOTION_ARC_CCW);
  EXPECT_EQ(nc_modal.comp_side, -1);
  EXPECT_DOUBLE_EQ(Pos()[0], 10.0);
  EXPECT_NEAR(current_motion.arc_centre[0], 5.0, 1e-12);
}

TEST_F(ParserTest, RotationInPlaneAndStacking) {
  Run("G68 X10. Y0 R90.");
  EXPECT_EQ(nc_modal.rotation_depth, 1);
  // Relative to the centre (10, 0) the point is (10, 0). Turned by 90 degrees it is (0, 10), and
  // adding the centre back gives (10, 10).
  Run("G01 X20. Y0");
  EXPECT_NEAR(Pos()[0], 10.0, 1e-9);
  EXPECT_NEAR(Pos()[1], 10.0, 1e-9);
  Run("G69");
  Run("G01 X20. Y0");
  EXPECT_EQ(nc_modal.rotation_depth, 0);
  EXPECT_NEAR(Pos()[0], 20.0, 1e-9);

  // R without a decimal point is in UNIT(DEG) increments.
  SetUp();
  controller_definition.angle_unit = 1000;
  // 90 increments at 1000 per degree are 0.09 degrees, not a quarter turn.
  Run("G68 X0 Y0 R90");
  EXPECT_NEAR(nc_modal.rotation_stack[0].angle, 0.09, 1e-12);

  // R0 with a zero ROTATION ANGLE stacks nothing.
  SetUp();
  Run("G68 X0 Y0 R0");
  EXPECT_EQ(nc_modal.rotation_depth, 0);
  EXPECT_EQ(nc_modal.rotation_state, 0);

  // Two rotations about axes stack; a third G68 is not indexed past the stack.
  SetUp();
  Run("G68 X0 Y0 Z0 I1. R90.");
  Run("G68 X0 Y0 Z0 J1. R90.");
  EXPECT_EQ(nc_modal.rotation_depth, 2);
  Run("G68 X0 Y0 Z0 K1. R90.");
  EXPECT_EQ(nc_modal.rotation_depth, 2);
  // An axis rotation followed by a plane rotation folds into one plane rotation.
  SetUp();
  Run("G68 X0 Y0 Z0 K1. R30.");
  // The expected angle is the 45 of this block, not the sum 30 + 45.
  Run("G68 X5. Y0 R45.");
  EXPECT_EQ(nc_modal.rotation_depth, 1);
  EXPECT_EQ(nc_modal.rotation_stack[0].axis_kind, 0);
  EXPECT_NEAR(nc_modal.rotation_stack[0].angle, 45.0, 1e-12);
}

TEST_F(ParserTest, G69KeepsProgramZUnderLengthOffset) {
  controller_definition.tool_length_offsets[1] = 100.0f;
  Run("G43 H1 Z10.");
  EXPECT_DOUBLE_EQ(Pos()[2], 110.0);
  Run("G68 X0 Y0 R90.");
  Run("G01 X5. Y0");
  // The mapped Z includes the length offset of 100. Cancelling the rotation has to give back the
  // programmed 10; carrying 110 over would make the next mapping add the offset a second time.
  Run("G69");
  EXPECT_DOUBLE_EQ(End()[2], 10.0);
}

TEST_F(ParserTest, LengthOffsetWords) {
  controller_definition.tool_length_offsets[2] = 50.0f;
  controller_definition.tool_length_wear[2] = -0.5f;
  Run("H2");
  EXPECT_DOUBLE_EQ(nc_modal.tool_length_offset, 0.0) << "H without G43 gives 0";
  Run("G43 H2");
  // Geometry and wear are added, 50 - 0.5 = 49.5, and G44 takes the same sum with the opposite
  // sign.
  EXPECT_DOUBLE_EQ(nc_modal.tool_length_offset, 49.5);
  Run("G44 H2");
  EXPECT_DOUBLE_EQ(nc_modal.tool_length_offset, -49.5);
  controller_definition.g49_mode = 1;
  // In this mode the cancellation takes two steps: G49 clears the sign at once and leaves a
  // pending mark of 1, which the next block with a move raises to 2.
  Run("G49");
  EXPECT_EQ(nc_modal.g49_pending, 1);
  EXPECT_EQ(nc_modal.length_offset_sign, 0);
  Run("X1.");
  EXPECT_EQ(nc_modal.g49_pending, 2);
}

TEST_F(ParserTest, CannedCycleWords) {
  Run("G00 X0 Y0 Z50.");
  // The initial level is the Z at which the cycle starts, 50. Z-5. goes into cycle_bottom only, so
  // the end point keeps its Z.
  Run("G99 G81 X10. Y10. Z-5. R2. F100.");
  EXPECT_EQ(nc_modal.canned_cycle, 81);
  EXPECT_DOUBLE_EQ(nc_modal.cycle_bottom, -5.0);
  EXPECT_DOUBLE_EQ(nc_modal.cycle_r_level, 2.0);
  EXPECT_DOUBLE_EQ(nc_modal.initial_level, 50.0);
  EXPECT_DOUBLE_EQ(End()[2], 50.0) << "the tool-axis word is the bottom, not an end point";
  // The cycle is modal, so a block with just a position repeats it. K is the repeat count here,
  // unlike in an OSP G73, where it is the retract.
  Run("X20. K3");
  EXPECT_EQ(nc_modal.repeat_count, 3);
  Run("G80");
  EXPECT_EQ(nc_modal.canned_cycle, 80);
  EXPECT_DOUBLE_EQ(nc_modal.programmed_point[2], 50.0);
}

// ------------------------------------------------------------ review additions

TEST_F(ParserTest, IncrementalIntermediatePointIgnoresTheLengthOffset) {
  controller_definition.tool_length_offsets[1] = 100.0f;
  Run("G43 H1 Z10.");
  ASSERT_DOUBLE_EQ(Pos()[2], 110.0);
  // Incremental Z0 means the present program Z of 10. Starting from the mapped 110 would count the
  // offset twice once the intermediate point is mapped.
  Run("G91 G28 Z0");
  EXPECT_EQ(nc_modal.ref_intermediate_given[2], 1);
  EXPECT_DOUBLE_EQ(nc_modal.ref_intermediate[2], 10.0) << "program Z, mapped later with the offset";
  Run("G90 G28 Z5.");
  EXPECT_DOUBLE_EQ(nc_modal.ref_intermediate[2], 5.0);
  // G29: incremental from the intermediate point.
  Run("G91 G29 Z2.");
  EXPECT_DOUBLE_EQ(nc_modal.g29_target[2], 7.0);
  EXPECT_EQ(nc_modal.g29_target_given[2], 1);
}

TEST_F(ParserTest, WorkOffsetChangeMovesTheBlockStartToo) {
  controller_definition.work_offsets[1][0] = 100.0;
  controller_definition.work_offsets[2][0] = 200.0;
  controller_definition.check_zero_feed = 1;
  Run("G55");
  Run("G01 X10. F100.");
  // F0 with the zero-feed check on makes this sensitive to the block start: if only the end point
  // followed the change from 10 to 110, the block would look like a move of 100 at no feed and
  // raise an error.
  Run("G54 F0");
  EXPECT_DOUBLE_EQ(current_motion.block_start_point[0], 110.0);
  EXPECT_DOUBLE_EQ(End()[0], 110.0);
  EXPECT_EQ(nc_program.nc_error_code, 0) << "the tool did not move: no zero-feed error";
  // An arc in the block of the change starts where the tool is.
  Run("G55 G02 X20. Y0 I5. J0 F100.");
  EXPECT_NEAR(current_motion.arc_centre[0], 15.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_sweep, kPi, 1e-12);
  EXPECT_EQ(nc_program.nc_error_code, 0);
}

TEST_F(ParserTest, OspWorkOffsetSwitchAtTheHWordOrAtTheEndOfTheBlock) {
  struct Case {
    const char* block;
    double end_x;  // program X after the block, tool at program X 10 in entry 0
  } cases[] = {
      {"G15 H2 X5.", 5.0},      // switched at H: X5 is in the new coordinates
      {"G16 H2 X5.", 5.0 - 30.0},  // switched at the end: X5 was in the old ones
      {"G16 H2", 10.0 - 30.0},
      {"G15 H999 X5.", 5.0},   // no such entry: ignored
  };
  for (const auto& c : cases) {
    SetUp();
    controller_definition.controller_dialect = DIALECT_OSP;
    controller_definition.dialect_osp = 1;
    controller_definition.work_offsets[2][0] = 30.0;
    ResetTransforms();
    Run("G01 X10. F100.");
    Run(c.block);
    EXPECT_DOUBLE_EQ(End()[0], c.end_x) << c.block;
    EXPECT_DOUBLE_EQ(Pos()[0], c.end_x) << c.block;
  }
  // These look at the state left by the last case, where the unknown H999 must leave entry 0
  // selected.
  EXPECT_EQ(nc_modal.work_offset_index, 0);
  EXPECT_DOUBLE_EQ(nc_modal.work_offset[0], 0.0);
}

TEST_F(ParserTest, G52SetsTheLocalShiftAndTheOffsetsAroundIt) {
  controller_definition.work_offsets[1][0] = 100.0;
  ResetTransforms();
  // The shift is stored apart from entry 1 itself. The offset goes from 100 to 100 + 5 in X and
  // from 0 to -2 in Y, and both values are kept so that the change can be followed.
  Parse("G52 X5. Y-2.");
  EXPECT_EQ(nc_modal.local_coords_block, 1);
  EXPECT_DOUBLE_EQ(controller_definition.work_offset_shifts[1][0], 5.0);
  EXPECT_DOUBLE_EQ(nc_modal.previous_work_offset[0], 100.0);
  EXPECT_DOUBLE_EQ(nc_modal.new_work_offset[0], 105.0);
  EXPECT_DOUBLE_EQ(nc_modal.new_work_offset[1], -2.0);
  EXPECT_EQ(current_motion.axis_moved, 0) << "the words are the shift, not a move";
  // Under G91 the word adds to the existing shift, 5 + 1 = 6, which gives a total offset of 106.
  Parse("G91 G52 X1.");
  EXPECT_DOUBLE_EQ(controller_definition.work_offset_shifts[1][0], 6.0);
  EXPECT_DOUBLE_EQ(nc_modal.work_offset[0], 106.0);
}

TEST_F(ParserTest, G10OffsetTypes) {
  struct Case {
    int type;
    const char* block;
    // Expected contents of entry 4 in the four tables. SetUp clears them before each case, so a 0
    // means that the block left that table alone.
    float length_geometry, length_wear, radius_geometry, radius_wear;
  } cases[] = {
      {1, "G10 L11 P4 R2.", 2.0f, 0.0f, 2.0f, 0.0f},  // type 1: both geometries whatever L
      {2, "G10 L10 P4 R2.", 2.0f, 0.0f, 2.0f, 0.0f},  // type 2: L10 both geometries
      {2, "G10 L11 P4 R2.", 0.0f, 2.0f, 0.0f, 2.0f},  // otherwise both wear values
      {3, "G10 L10 P4 R2.", 2.0f, 0.0f, 0.0f, 0.0f},
      {3, "G10 L1 P4 R2.", 0.0f, 2.0f, 0.0f, 0.0f},
      {3, "G10 L12 P4 R2.", 0.0f, 0.0f, 2.0f, 0.0f},
      {3, "G10 L13 P4 R2.", 0.0f, 0.0f, 0.0f, 2.0f},
      {3, "G10 L10 R2. P4", 0.0f, 0.0f, 0.0f, 0.0f},  // P must come before R
  };
  for (const auto& c : cases) {
    SetUp();
    controller_definition.offset_memory_type = c.type;
    Parse(c.block);
    EXPECT_FLOAT_EQ(controller_definition.tool_length_offsets[4], c.length_geometry) << c.type << " " << c.block;
    EXPECT_FLOAT_EQ(controller_definition.tool_length_wear[4], c.length_wear) << c.type << " " << c.block;
    EXPECT_FLOAT_EQ(controller_definition.tool_radius_offsets[4], c.radius_geometry) << c.type << " " << c.block;
    EXPECT_FLOAT_EQ(controller_definition.tool_radius_wear[4], c.radius_wear) << c.type << " " << c.block;
    EXPECT_EQ(nc_modal.g10_active, 0) << "cleared at the end of the block";
  }
}

TEST_F(ParserTest, CompensationRadiusFromDAndHeidenhainToolDiameter) {
  struct Case {
    int dialect;
    const char* block;
    int tool;            // current tool
    // FANUC picks the entry by the D word, HEIDENHAIN by the number of the current tool. The
    // radius is geometry plus wear, 4 + 0.1, and negative for G42. With no geometry in the entry
    // HEIDENHAIN uses half the diameter, 10 / 2 = 5, without the wear, as tool 5 shows.
    float d_geometry;    // D entry 3 (FANUC D3, HEIDENHAIN tool 3)
    double radius;
    int side;
  } cases[] = {
      {DIALECT_FANUC, "G41 D3", 3, 4.0f, 4.0 + 0.1, 1},
      {DIALECT_FANUC, "G42 D3", 3, 4.0f, -(4.0 + 0.1), -1},
      {DIALECT_FANUC, "D3 G41", 3, 4.0f, 4.0 + 0.1, 1},
      {DIALECT_FANUC, "G41 D1000", 3, 4.0f, 0.0, 1},
      {DIALECT_HEIDENHAIN, "G41", 3, 4.0f, 4.0 + 0.1, 1},
      {DIALECT_HEIDENHAIN, "G42", 3, 0.0f, -5.0, -1},  // no geometry: half the tool diameter
      {DIALECT_HEIDENHAIN, "G41", 5, 4.0f, 5.0, 1},
  };
  for (const auto& c : cases) {
    SetUp();
    controller_definition.controller_dialect = c.dialect;
    controller_definition.dialect_heidenhain = c.dialect == DIALECT_HEIDENHAIN;
    controller_definition.tool_radius_offsets[3] = c.d_geometry;
    controller_definition.tool_radius_wear[3] = 0.1f;
    current_tool_no = c.tool;
    current_tool_profile.current_tool.diameter = 10.0f;
    ResetTransforms();
    Parse(c.block);
    EXPECT_NEAR(nc_modal.cutter_comp_radius, c.radius, 1e-6) << c.block;
    EXPECT_EQ(nc_modal.comp_side, c.side) << c.block;
    EXPECT_EQ(nc_modal.comp_state, 1) << c.block;
  }
  // SetUp does not reset the current tool, so later tests would otherwise inherit tool 5 and its
  // diameter.
  current_tool_no = 0;
  current_tool_profile = CurrentTool();
}

TEST_F(ParserTest, HeidenhainCycleParameters) {
  struct Case {
    const char* cycle;
    double set_up, depth, plunge, dwell, feed;
  } cases[] = {
      {"G83", 2.0, -20.0, 5.0, 0.5, 150.0},
      {"G73", 2.0, -20.0, 5.0, 0.5, 150.0},
      {"G81", 2.0, -20.0, 0.0, 0.005, 0.5},  // no plunge: P03 the dwell (thousandths), P04 the feed, P05 nothing
  };
  for (const auto& c : cases) {
    SetUp();
    controller_definition.controller_dialect = DIALECT_HEIDENHAIN;
    controller_definition.dialect_heidenhain = 1;
    controller_definition.decimal_point_mode = DECIMAL_POINT_NORMAL;
    ResetTransforms();
    // The words are positional parameters, and P5 is the same as P05. NORMAL mode makes "P01 2"
    // mean 2; in the other modes it would be 0.002. In a G81 the numbering moves up: P03 5 becomes
    // a dwell of 0.005 and P04 0.5 the feed.
    Parse(std::string(c.cycle) + " P01 2 P02 -20 P03 5 P04 0.5 P5 150");
    EXPECT_EQ(nc_modal.heidenhain_cycle, std::atoi(c.cycle + 1)) << c.cycle;
    EXPECT_EQ(nc_modal.canned_cycle, 80) << "stored, not started";
    EXPECT_DOUBLE_EQ(nc_modal.cycle_set_up, c.set_up) << c.cycle;
    EXPECT_DOUBLE_EQ(nc_modal.cycle_depth, c.depth) << c.cycle;
    EXPECT_DOUBLE_EQ(nc_modal.cycle_plunge, c.plunge) << c.cycle;
    EXPECT_DOUBLE_EQ(nc_modal.cycle_dwell, c.dwell) << c.cycle;
    EXPECT_DOUBLE_EQ(nc_modal.cycle_feed, c.feed) << c.cycle;
    EXPECT_EQ(nc_modal.axis_word_seen, 1) << "P02 counts as an axis word";
    // M99 is consumed by the cycle call, so the block's M code ends up 0 and is not taken for a
    // subprogram return. The call also brings in the feed stored with the cycle.
    Parse("X1. M99");
    EXPECT_EQ(nc_modal.canned_cycle, std::atoi(c.cycle + 1)) << "M99 calls the stored cycle";
    EXPECT_EQ(nc_modal.block_m_code, 0);
    EXPECT_DOUBLE_EQ(current_motion.feed_rate, c.feed) << c.cycle;
  }
  // Without a decimal point outside NORMAL the set-up clearance is in thousandths.
  SetUp();
  controller_definition.controller_dialect = DIALECT_HEIDENHAIN;
  controller_definition.dialect_heidenhain = 1;
  ResetTransforms();
  Parse("G83 P01 2000 P03 -4.");
  EXPECT_DOUBLE_EQ(nc_modal.cycle_set_up, 2.0);
  EXPECT_DOUBLE_EQ(nc_modal.cycle_plunge, -4.0);
}

TEST_F(ParserTest, QAndLInArcBlocksAndInCycles) {
  Run("G00 X0 Y0 Z10.");
  Run("G01 Q3. L4 F100.");
  EXPECT_DOUBLE_EQ(nc_modal.cycle_q, 3.0);
  EXPECT_EQ(nc_modal.repeat_count, 4);
  // Q keeps the modal 3 from the block before. The repeat count falls back to the 1 set before
  // each block, not to the earlier 4.
  Run("G02 X10. Y0 R5. Q7. L9");
  EXPECT_DOUBLE_EQ(nc_modal.cycle_q, 3.0) << "Q means nothing in an arc block";
  EXPECT_EQ(nc_modal.repeat_count, 1) << "nor does L in the FANUC family";
  // A cycle after an arc keeps G02 modal, but its Q and L belong to the cycle.
  Run("G98 G83 X20. Y0 Z-5. R2. Q2. L3");
  EXPECT_EQ(nc_modal.canned_cycle, 83);
  EXPECT_DOUBLE_EQ(nc_modal.cycle_q, 2.0);
  EXPECT_EQ(nc_modal.repeat_count, 3);
}

TEST_F(ParserTest, EndCodesFromMemory) {
  controller_definition.run_from_memory = 1;
  Parse("M30 X5.");
  EXPECT_EQ(nc_program.nc_end_state, 2);
  EXPECT_DOUBLE_EQ(End()[0], 0.0) << "the rest of the block is not read";
  // While compensation still holds a motion the end waits for it.
  SetUp();
  controller_definition.run_from_memory = 1;
  // The hook reports a motion still held back, which turns the immediate end (state 2) into a
  // waiting one (state 1).
  nc_parser_hooks.compensation_holds_motion = [] { return 1; };
  Parse("M02");
  // SetUp does not clear hooks, so this one must go before another block is parsed.
  nc_parser_hooks.compensation_holds_motion = nullptr;
  EXPECT_EQ(nc_program.nc_end_state, 1);
  // From a file M30 is left to the reader.
  SetUp();
  Parse("M30 X5.");
  EXPECT_EQ(nc_program.nc_end_state, 0);
  EXPECT_EQ(nc_modal.block_m_code, 30);
}

TEST_F(ParserTest, ToolNamesFoldOnlyAsciiLetters) {
  ASSERT_TRUE(AllocToolArrays());
  tool_shapes[2].defined = 1;
  // The literal is split because a hex escape takes in every hex digit that follows: "\x411" would
  // be read as a single escape.
  tool_shapes[2].name = "\x83\x41" "1";  // a two-byte character whose trail byte is 'A'
  EXPECT_EQ(FindToolByName("\x83\x41" "1", 3), 2);
  // Folding byte by byte would turn the trail byte 0x61 into 0x41 and wrongly match tool 2.
  EXPECT_EQ(FindToolByName("\x83\x61" "1", 3), 0) << "another character, not another case";
  EXPECT_EQ(FindToolByName("\x83\x41", 2), 0) << "the length must match";
  tool_shapes[3].defined = 1;
  tool_shapes[3].name = "Flat6";
  EXPECT_EQ(FindToolByName("fLAT6", 5), 3);
  FreeToolArrays();
}

TEST_F(ParserTest, MappingRotatesArcCentreAndStartDirection) {
  Run("G01 X10. Y0 F100.");
  Run("G68 X0 Y0 R90.");
  // The programmed centre is (10 - 5, 0) = (5, 0) with start direction (1, 0). Turned by 90
  // degrees they become (0, 5) and (0, 1). The sweep is not affected by a rotation.
  Run("G03 X0 Y0 I-5. J0");
  EXPECT_NEAR(Pos()[0], 0.0, 1e-12);
  EXPECT_NEAR(Pos()[1], 0.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_centre_work[0], 0.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_centre_work[1], 5.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_centre[0], 0.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_centre[1], 5.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_start_dir[0], 0.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_start_dir[1], 1.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_normal[2], 1.0, 1e-12);
  // The second in-plane direction: normal x start direction.
  EXPECT_NEAR(current_motion.arc_side_dir[0], -1.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_side_dir[1], 0.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_sweep, kPi, 1e-12);

  // The length offset goes into the mapped centre too.
  SetUp();
  controller_definition.tool_length_offsets[1] = 50.0f;
  Run("G43 H1 G01 X10. Y0 Z1. F100.");
  Run("G02 X0 Y0 I-5. J0");
  // Z1 plus the offset of 50 in the mapped centre; arc_centre below keeps the program Z of 1.
  EXPECT_NEAR(current_motion.arc_centre_work[2], 51.0, 1e-12);
  EXPECT_NEAR(current_motion.arc_centre[2], 1.0, 1e-12);
}

TEST_F(ParserTest, MirroredArcsLeaveAnActiveRotationAlone) {
  Run("G68 X0 Y0 R90.");
  Run("G51.1 X0");
  Run("G01 X10. Y0 F100.");
  const double before[2] = {Pos()[0], Pos()[1]};
  // The rotation is applied before the mirror: (10, 0) turns to (0, 10), and flipping X leaves it
  // there. The opposite order would land on (0, -10).
  EXPECT_NEAR(before[0], 0.0, 1e-9);
  EXPECT_NEAR(before[1], 10.0, 1e-9);
  Run("G02 X0 Y10. R10.");
  EXPECT_EQ(current_motion.motion_mode, MOTION_ARC_CCW) << "the mirror exchanges the direction";
  EXPECT_NEAR(nc_modal.rotation_stack[0].angle, 90.0, 1e-12);
  // Repeats the earlier line to show that the arc left no lasting change in the rotation or mirror
  // state.
  Run("G01 X10. Y0");
  EXPECT_NEAR(Pos()[0], before[0], 1e-9) << "the same line lands where it did before the arc";
  EXPECT_NEAR(Pos()[1], before[1], 1e-9);
  // With the stack full the mirror touches nothing outside it.
  Run("G68 X0 Y0 Z0 I1. R90.");
  Run("G68 X0 Y0 Z0 J1. R90.");
  ASSERT_EQ(nc_modal.rotation_depth, 2);
  Run("G02 X0 Y10. R10.");
  EXPECT_EQ(nc_modal.rotation_depth, 2);
}

TEST_F(ParserTest, DwellWordsAndTheRestOfTheBlock) {
  controller_definition.controller_dialect = DIALECT_OSP;
  controller_definition.dialect_osp = 1;
  ResetTransforms();
  // The F must not reach the feed as well, or a dwell would change the speed of later moves.
  Parse("G04 F2.");
  EXPECT_DOUBLE_EQ(nc_modal.p_value, 2.0) << "OSP also takes F";
  EXPECT_DOUBLE_EQ(current_motion.feed_rate, 0.0) << "F is the dwell, not a feed";
  SetUp();
  controller_definition.controller_dialect = DIALECT_HEIDENHAIN;
  controller_definition.dialect_heidenhain = 1;
  ResetTransforms();
  Parse("G04 X5.");
  EXPECT_EQ(nc_modal.dwell_block, 1);
  EXPECT_DOUBLE_EQ(End()[0], 5.0) << "HEIDENHAIN G04 only marks the block";
}

TEST_F(ParserTest, PlaneRotationAgainstRotationAboutAnAxis) {
  struct Case {
    const char* g68;
    // The plane form first takes the point relative to the centre: (10, 0) - (1, 2) = (9, -2),
    // turned to (2, 9), plus the centre gives (3, 11). The axis forms take the programmed numbers
    // as already relative: about X, (Y, Z) = (0, 5) turns to (-5, 0), and adding (1, 2, 3) gives
    // (11, -3, 3).
    double x, y, z;  // where G01 X10. Y0 Z5. lands
    int kind;
  } cases[] = {
      // In the plane about (1, 2): relative to the centre.
      {"G68 X1. Y2. R90.", 3.0, 11.0, 5.0, 0},
      // About X through (1, 2, 3): axes (Y, Z, X), the programmed point taken
      // relative to the centre.
      {"G68 X1. Y2. Z3. I1. R90.", 11.0, -3.0, 3.0, 1},
      // About Z through (1, 2, 3): axes (X, Y, Z).
      {"G68 X1. Y2. Z3. K1. R90.", 1.0, 12.0, 8.0, 3},
  };
  for (const auto& c : cases) {
    SetUp();
    Run(c.g68);
    ASSERT_EQ(nc_modal.rotation_depth, 1) << c.g68;
    EXPECT_EQ(nc_modal.rotation_stack[0].axis_kind, c.kind) << c.g68;
    Run("G01 X10. Y0 Z5. F100.");
    EXPECT_NEAR(Pos()[0], c.x, 1e-9) << c.g68;
    EXPECT_NEAR(Pos()[1], c.y, 1e-9) << c.g68;
    EXPECT_NEAR(Pos()[2], c.z, 1e-9) << c.g68;
  }
}

TEST_F(ParserTest, WorkOffsetSelectionCodes) {
  struct Case {
    const char* block;
    // G54 to G59 are entries 1 to 6, and P n is entry 6 + n, on G54 as well as on G54.1. Without a
    // P, G54.1 means P1. A P beyond the table keeps entry 1, the one active after the reset.
    int entry;
  } cases[] = {
      {"G54", 1}, {"G55", 2}, {"G59", 6}, {"G54.1 P2", 8}, {"G54 P3", 9}, {"G54.1", 7}, {"G54.1 X1.", 7},
      {"G54.1 P194", 200}, {"G54.1 P195", 1},  // beyond the extended entries: ignored
  };
  for (const auto& c : cases) {
    SetUp();
    // Each entry's Y offset is its own number, so the offset in force tells which entry was
    // loaded. Y is used because one case programs an X word.
    for (int e = 0; e < CTL_WORK_OFFSET_ENTRIES; ++e) controller_definition.work_offsets[e][1] = e;
    ResetTransforms();
    Parse(c.block);
    EXPECT_EQ(nc_modal.work_offset_index, c.entry) << c.block;
    EXPECT_DOUBLE_EQ(nc_modal.work_offset[1], c.entry) << c.block;
  }
}

}  // namespace
