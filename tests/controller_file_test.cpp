// Reading the controller definition file: one line -> resulting fields for
// every keyword, list limits, the derived state, and a missing file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "nc/controller_file.h"
#include "platform/message_box.h"
#include "test_support.h"

namespace {

// Writes small controller definition files, runs the reader on them and compares the resulting
// global state. Read is the common path: it puts the text in a temporary file, points
// definition_files at it and calls ReadControllerDefinition, after which C() shows the filled
// record. Some results land outside that record, in nc_modal, work_offset, stop_mode and
// nc_program. A few values outlive a later read, so a test that compares whole records first
// resets the record itself. DescribeController and ChangedFields turn two states into text and
// list the differences.
class ControllerFileTest : public TempDirTest {
 protected:
  // The base set-up has to run first, since Read needs the test's directory for its file.
  void SetUp() override {
    TempDirTest::SetUp();
    // Start each case from a file without lines, so no earlier case leaks.
    Read("");
  }
  // Sets the path on each call, so a test may point it elsewhere and return to this file by
  // calling Read again. The text is written as it stands, without an added line end, which lets a
  // test end a file in the middle of a line.
  void Read(const std::string& text) {
    WriteFileBytes(Path("t.ctl"), text);
    definition_files.controller_file_path = Path("t.ctl");
    ReadControllerDefinition();
  }
  // Returns a reference to the global record, not a copy: after another Read the same reference
  // shows the new values.
  const ControllerDefinition& C() const { return controller_definition; }
};

struct LineCase {
  const char* line;
  // Gets the record, but some checks ignore it and look at a global such as stop_mode, where the
  // line has its effect.
  std::function<void(const ControllerDefinition&)> check;
};

TEST_F(ControllerFileTest, OneLineSetsItsField) {
  using CD = const ControllerDefinition&;
  // The rows hold accepted forms, refused forms and near misses side by side. A refused line
  // leaves the default: UNIT(DEG) = 1/7 expects 1000, and a REPLACE pair with an empty first part
  // or an unclosed quote expects no entry.
  const LineCase cases[] = {
      {"NAME(MAX20) = My Mill 5", [](CD c) { EXPECT_EQ(c.controller_name, "My Mill 5"); }},
      {"NAME COLOR = 1, 2, 3, 4.9, 5, 6",
       [](CD c) {
         // Six numbers fill the text colour and then the background colour. The fourth, 4.9, is
         // cut to 4 rather than rounded.
         EXPECT_EQ(c.controller_name_text_rgb[0], 1);
         EXPECT_EQ(c.controller_name_text_rgb[2], 3);
         EXPECT_EQ(c.controller_name_back_rgb[0], 4);
         EXPECT_EQ(c.controller_name_back_rgb[2], 6);
       }},
      {"REPLACE \"G91.1\" \"G91\"",
       [](CD c) {
         // Asserted before the table is looked at, because an entry beyond the count says nothing
         // about this line.
         ASSERT_EQ(c.replace_count, 1);
         EXPECT_EQ(c.replace_table[0].from, "G91.1");
         EXPECT_EQ(c.replace_table[0].to, "G91");
       }},
      {"REPLACE 'G91.1' 'G91'",
       [](CD c) {
         // Single quotes delimit the two parts as well as double ones do.
         ASSERT_EQ(c.replace_count, 1);
         EXPECT_EQ(c.replace_table[0].from, "G91.1");
         EXPECT_EQ(c.replace_table[0].to, "G91");
       }},
      {"REPLACE \"M30\" \"\"", [](CD c) { ASSERT_EQ(c.replace_count, 1); EXPECT_EQ(c.replace_table[0].to, ""); }},
      {"REPLACE \"\" \"X\"", [](CD c) { EXPECT_EQ(c.replace_count, 0); }},
      {"REPLACE \"A\" \"B", [](CD c) { EXPECT_EQ(c.replace_count, 0); }},
      {"UNIT(SCALE) = 0.00001", [](CD c) { EXPECT_EQ(c.scale_unit, 100000); }},
      {"UNIT(SCALE) = 1/100000", [](CD c) { EXPECT_EQ(c.scale_unit, 100000); }},
      {"UNIT(DEG) = .001", [](CD c) { EXPECT_EQ(c.angle_unit, 1000); }},
      {"UNIT(DEG) = 1/7", [](CD c) { EXPECT_EQ(c.angle_unit, 1000); }},
      {"UNIT = 1/10000",
       [](CD c) {
         // The record keeps the reciprocal of the unit, so 1/10000 and 0.0001 both give 10000. The
         // shortest move is half a unit, 0.0001 / 2 = 0.00005.
         EXPECT_EQ(c.unit_scale, 10000);
         EXPECT_DOUBLE_EQ(c.min_move_length, 0.00005);
       }},
      {"UNIT = 1/1000", [](CD c) { EXPECT_EQ(c.unit_scale, 1000); }},
      {"UNIT = 0.0001", [](CD c) { EXPECT_EQ(c.unit_scale, 10000); }},
      {"UNIT = 1/100",
       [](CD c) {
         // Here the shortest move does not grow with the unit: half of 0.01 would be 0.005, but it
         // stays at 0.0005, half of a thousandth.
         EXPECT_EQ(c.unit_scale, 100);
         EXPECT_DOUBLE_EQ(c.min_move_length, 0.0005);
       }},
      {"UNIT (SCALE) = 1/10000", [](CD c) { EXPECT_EQ(c.unit_scale, 1000); }},
      {"DECIMAL POINT = NORMAL", [](CD c) { EXPECT_EQ(c.decimal_point_mode, DECIMAL_POINT_NORMAL); }},
      {"DECIMAL POINT = NO", [](CD c) { EXPECT_EQ(c.decimal_point_mode, DECIMAL_POINT_NO); }},
      {"DECIMAL POINT = YES", [](CD c) { EXPECT_EQ(c.decimal_point_mode, DECIMAL_POINT_YES); }},
      {"DECIMAL POINT = ON", [](CD c) { EXPECT_EQ(c.decimal_point_mode, DECIMAL_POINT_OTHER); }},
      {"PRODUCT = OSP",
       [](CD c) {
         // Besides the dialect and its flag, this product changes which work offset is active:
         // index 0, where the FANUC dialect starts at 1.
         EXPECT_EQ(c.controller_dialect, DIALECT_OSP);
         EXPECT_EQ(c.dialect_osp, 1);
         EXPECT_EQ(nc_modal.work_offset_index, 0);
       }},
      {"PRODUCT = HEIDENHAIN",
       [](CD c) {
         EXPECT_EQ(c.controller_dialect, DIALECT_HEIDENHAIN);
         EXPECT_EQ(c.dialect_heidenhain, 1);
       }},
      {"PRODUCT = SIEMENS",
       [](CD c) {
         // Siemens has a flag of its own but shares the FANUC dialect value, so code that tests
         // controller_dialect alone cannot tell the two apart.
         EXPECT_EQ(c.controller_dialect, DIALECT_FANUC);
         EXPECT_EQ(c.dialect_siemens, 1);
       }},
      {"PRODUCT = MAZAK", [](CD c) { EXPECT_EQ(c.controller_dialect, DIALECT_FANUC); }},
      {"PRE READ = 5", [](CD c) { EXPECT_EQ(c.pre_read_depth, 5); }},
      {"PRE READ = NEW", [](CD c) { EXPECT_EQ(c.pre_read_depth, 10); }},
      {"ONLY G40 = RESET", [](CD c) { EXPECT_EQ(c.only_g40_mode, 2); }},
      {"INITIAL PLANE = ZX", [](CD c) { EXPECT_EQ(c.initial_plane, 18); }},
      {"INITIAL PLANE = G19", [](CD c) { EXPECT_EQ(c.initial_plane, 19); }},
      {"RETURN LEVEL = G99", [](CD c) { EXPECT_EQ(c.initial_return_level, 0); }},
      {"RETURN LEVEL = INITIAL", [](CD c) { EXPECT_EQ(c.initial_return_level, 1); }},
      {"check f0=yes", [](CD c) { EXPECT_EQ(c.check_zero_feed, 1); }},
      {"CHECK F0 = NO", [](CD c) { EXPECT_EQ(c.check_zero_feed, 0); }},
      {"R-TOLERANCE = 0.02", [](CD c) { EXPECT_FLOAT_EQ(c.r_tolerance, 0.02f); }},
      {"CODE CHECK = YES", [](CD c) { EXPECT_EQ(c.code_check, 1); }},
      {"CHECK CHAR = \"GXYZ0123456789.\"",
       [](CD c) {
         // The flag is stored beside the string, and the quotes are not part of the stored
         // characters.
         EXPECT_EQ(c.has_allowed_characters, 1);
         EXPECT_EQ(c.allowed_characters, "GXYZ0123456789.");
       }},
      {"CHECK RADIUS OFFSET = STOP+OPEN+PENKI",
       [](CD c) {
         // Words joined by plus signs set separate fields. OPEN stands for list mode 2 and LIST
         // for 1, while any_set records that at least one check was asked for.
         EXPECT_EQ(c.radius_offset_check.stop, 1);
         EXPECT_EQ(c.radius_offset_check.list_mode, 2);
         EXPECT_EQ(c.radius_offset_check.penki, 1);
         EXPECT_EQ(c.radius_offset_check.any_set, 1);
       }},
      {"CHECK RADIUS OFFSET = LIST",
       [](CD c) {
         EXPECT_EQ(c.radius_offset_check.stop, 0);
         EXPECT_EQ(c.radius_offset_check.list_mode, 1);
         EXPECT_EQ(c.radius_offset_check.any_set, 1);
       }},
      {"CHECK RADIUS OFFSET = NONE", [](CD c) { EXPECT_EQ(c.radius_offset_check.any_set, 0); }},
      {"CHECK REVERSE ARC = YES", [](CD c) { EXPECT_EQ(c.check_reverse_arc, 1); }},
      {"SMOOTH ANGLE = 5.5", [](CD c) { EXPECT_FLOAT_EQ(c.smooth_angle, 5.5f); }},
      {"FEEDRATE = AUTO2", [](CD c) { EXPECT_EQ(c.feed_word_mode, 3); }},
      {"FEEDRATE = INDIRECT", [](CD c) { EXPECT_EQ(c.feed_word_mode, 1); }},
      {"TOOL OFFSET MEMORY = A", [](CD c) { EXPECT_EQ(c.offset_memory_type, 1); }},
      {"TOOL OFFSET MEMORY = b", [](CD c) { EXPECT_EQ(c.offset_memory_type, 3); }},
      {"G10MODE = FANUC-B", [](CD c) { EXPECT_EQ(c.offset_memory_type, 2); }},
      {"G92MODE = MOVE", [](CD c) { EXPECT_EQ(c.g92_mode, 1); }},
      {"G49MODE = KEEP", [](CD c) { EXPECT_EQ(c.g49_mode, 1); }},
      {"G00MODE = ASYNC2", [](CD c) { EXPECT_EQ(c.rapid_mode, 2); }},
      {"G00MODE = ASYNC", [](CD c) { EXPECT_EQ(c.rapid_mode, 1); }},
      {"G00MODE = UNKNOWN", [](CD c) { EXPECT_EQ(c.rapid_mode, 9); }},
      {"G00PATH = LINE", [](CD c) { EXPECT_EQ(c.rapid_path_line, 1); }},
      {"OPTIONAL BLOCK SKIP = 1, 3",
       [](CD c) {
         // A number selects the switch with that index, so 1 and 3 leave switch 0 off.
         EXPECT_EQ(c.block_skip_switches[0], 0);
         EXPECT_EQ(c.block_skip_switches[1], 1);
         EXPECT_EQ(c.block_skip_switches[3], 1);
         EXPECT_EQ(c.block_skip_any, 1);
       }},
      {"OPTIONAL BLOCK SKIP",
       [](CD c) {
         // Without numbers the line means the plain skip, which is switch 0. The number 12 in the
         // next case selects nothing and leaves block_skip_any at 0.
         EXPECT_EQ(c.block_skip_switches[0], 1);
         EXPECT_EQ(c.block_skip_any, 1);
       }},
      {"OPTIONAL BLOCK SKIP = 12", [](CD c) { EXPECT_EQ(c.block_skip_any, 0); }},
      {"STOP CHARACTER = M06 T01,ABCDEFGHIJKL\t(STOP)",
       [](CD c) {
         // Blank, comma and tab all separate the strings. The third has 12 characters and is cut
         // to 10, ABCDEFGHIJ.
         ASSERT_EQ(c.stop_string_count, 4);
         EXPECT_EQ(c.stop_strings[0], "M06");
         EXPECT_EQ(c.stop_strings[1], "T01");
         EXPECT_EQ(c.stop_strings[2], "ABCDEFGHIJ");
         EXPECT_EQ(c.stop_strings[3], "(STOP)");
       }},
      {"CONCAVE-ARC FEED = KEEP", [](CD c) { EXPECT_EQ(c.concave_arc_feed, 0); }},
      {"STOP OPTION = SINGLE", [](CD) { EXPECT_EQ(stop_mode, 3); }},
      {"STOP OPTION = NORMAL", [](CD) { EXPECT_EQ(stop_mode, 1); }},
      {"WAIT M-CODE = 100 wait1.txt, 101",
       [](CD c) {
         // The file name after a code is optional; code 101 has none and gets the default name,
         // waitfile.
         ASSERT_EQ(c.wait_m_code_count, 2);
         EXPECT_EQ(c.wait_m_codes[0], 100);
         EXPECT_EQ(c.wait_file_names[0], "wait1.txt");
         EXPECT_EQ(c.wait_m_codes[1], 101);
         EXPECT_EQ(c.wait_file_names[1], "waitfile");
       }},
      {"WAIT M-CODE = 100, 101 stopfile",
       [](CD c) {
         // The name belongs to the code just before it, so a name after the second code must not
         // move to the first.
         ASSERT_EQ(c.wait_m_code_count, 2);
         EXPECT_EQ(c.wait_file_names[0], "waitfile");
         EXPECT_EQ(c.wait_m_codes[1], 101);
         EXPECT_EQ(c.wait_file_names[1], "stopfile");
       }},
      {"WAIT M-CODE = 100 averyveryverylongname.txt",
       [](CD c) {
         // The long name is cut to its first 14 characters, which also takes off the extension.
         ASSERT_EQ(c.wait_m_code_count, 1);
         EXPECT_EQ(c.wait_file_names[0], "averyveryveryl");
       }},
      {"CYCLE(D) = 0.5",
       [](CD c) {
         // This form sets the G73 and G83 distances together; the two lines after it set them one
         // at a time.
         EXPECT_FLOAT_EQ(c.g73_retract, 0.5f);
         EXPECT_FLOAT_EQ(c.g83_clearance, 0.5f);
       }},
      {"G73_D = 0.2", [](CD c) { EXPECT_FLOAT_EQ(c.g73_retract, 0.2f); }},
      {"G83_D = 0.3", [](CD c) { EXPECT_FLOAT_EQ(c.g83_clearance, 0.3f); }},
      {"G81 CLEARANCE = 2.5", [](CD c) { EXPECT_DOUBLE_EQ(c.cycle_clearances[11], 2.5); }},
      {"G89 CLEARANCE = 1", [](CD c) { EXPECT_DOUBLE_EQ(c.cycle_clearances[19], 1.0); }},
      {"G7X CLEARANCE = 1",
       [](CD c) {
         // The index is the G number less 70: G81 fills entry 11 and G89 entry 19. G7X holds no
         // such number, so the table must stay at zero.
         for (double v : c.cycle_clearances) EXPECT_EQ(v, 0.0);
       }},
      {"CYCLE(L0) = IGNORE", [](CD c) { EXPECT_EQ(c.cycle_ignore_l0, 1); }},
      {"CYCLE(K0) = IGNORE", [](CD c) { EXPECT_EQ(c.cycle_ignore_k0, 1); }},
      {"SCALE EFFECT(Y) = OFF",
       [](CD c) {
         // Switching one axis off leaves the others on. In the next case the letter Q names no
         // axis, and the expected effect is on entry 0.
         EXPECT_EQ(c.scale_effect[0], 1);
         EXPECT_EQ(c.scale_effect[1], 0);
       }},
      {"SCALE EFFECT(Q) = OFF", [](CD c) { EXPECT_EQ(c.scale_effect[0], 0); }},
      {"SCALE(Z) = 0.5", [](CD c) { EXPECT_DOUBLE_EQ(c.scale_factors[2], 0.5); }},
      {"ROTATION ANGLE = 30", [](CD c) { EXPECT_DOUBLE_EQ(c.rotation_angle, 30.0); }},
      {"CHAR(X) = U",
       [](CD c) {
         // One letter is stored in three forms: for reading, for display, and as a label with a
         // tab in front.
         EXPECT_EQ(c.axis_letters[0], 'U');
         EXPECT_EQ(c.axis_display_letters[0], 'U');
         EXPECT_EQ(std::string(c.axis_tab_labels[0]), "\tU");
       }},
      {"CHAR(Y) =", [](CD c) { EXPECT_EQ(c.axis_letters[1], 'Y'); }},
      {"X-CODE = -Y",
       [](CD c) {
         EXPECT_EQ(c.axis_code_negated[0], 1);
         EXPECT_EQ(c.axis_letters[1], 'X');
         EXPECT_EQ(c.arc_centre_letters[1], 'I');
       }},
      {"Z-CODE = X",
       [](CD c) {
         // Without a minus sign the letters move in the same way and the sign flag stays 0.
         EXPECT_EQ(c.axis_code_negated[2], 0);
         EXPECT_EQ(c.axis_letters[0], 'Z');
         EXPECT_EQ(c.arc_centre_letters[0], 'K');
       }},
      {"MEMORY D05= 5.0 0.1",
       [](CD c) {
         // The first number is the offset and the second the wear. A blank separates them here and
         // a comma in the next case.
         EXPECT_FLOAT_EQ(c.tool_radius_offsets[5], 5.0f);
         EXPECT_FLOAT_EQ(c.tool_radius_wear[5], 0.1f);
       }},
      {"MEMORY D05= 5.000000,0.100000",
       [](CD c) {
         EXPECT_FLOAT_EQ(c.tool_radius_offsets[5], 5.0f);
         EXPECT_FLOAT_EQ(c.tool_radius_wear[5], 0.1f);
       }},
      {"MEMORY D05= 5.0",
       [](CD c) {
         // A missing second number means no wear, not a refused line.
         EXPECT_FLOAT_EQ(c.tool_radius_offsets[5], 5.0f);
         EXPECT_FLOAT_EQ(c.tool_radius_wear[5], 0.0f);
       }},
      {"MEMORY D150= 7.5", [](CD c) { EXPECT_FLOAT_EQ(c.tool_radius_offsets[150], 7.5f); }},
      {"MEMORY D1000= 7.5",
       [](CD c) {
         // A register number past the table must be dropped, so the whole table is searched for a
         // stray value.
         for (float v : c.tool_radius_offsets) EXPECT_EQ(v, 0.0f);
       }},
      {"MEMORY H02= 100.5, -0.02",
       [](CD c) {
         // Lengths follow the pattern of the radii, and a negative wear is kept with its sign.
         EXPECT_FLOAT_EQ(c.tool_length_offsets[2], 100.5f);
         EXPECT_FLOAT_EQ(c.tool_length_wear[2], -0.02f);
       }},
      {"MEMORY F3= 1200", [](CD c) { EXPECT_FLOAT_EQ(c.feed_table[3], 1200.0f); }},
      {"D7= 3.5", [](CD c) { EXPECT_FLOAT_EQ(c.tool_radius_offsets[7], 3.5f); }},
      {"H7= 2", [](CD c) { EXPECT_FLOAT_EQ(c.tool_length_offsets[7], 2.0f); }},
      {"F2= 500", [](CD c) { EXPECT_FLOAT_EQ(c.feed_table[2], 500.0f); }},
      {"MEMORY EXOFS 1, 2, 3",
       [](CD c) {
         // EXOFS is entry 0 of the work offset table, the one that ActiveWorkOffsetByDialect finds
         // added to the others.
         EXPECT_DOUBLE_EQ(c.work_offsets[0][0], 1.0);
         EXPECT_DOUBLE_EQ(c.work_offsets[0][2], 3.0);
       }},
      {"MEMORY WK150= (1,2,3)",
       [](CD c) {
         // The number after WK is the table index itself, and the brackets around the values are
         // skipped.
         EXPECT_DOUBLE_EQ(c.work_offsets[150][0], 1.0);
         EXPECT_DOUBLE_EQ(c.work_offsets[150][1], 2.0);
         EXPECT_DOUBLE_EQ(c.work_offsets[150][2], 3.0);
       }},
      {"MEMORY WK201= (1,2,3)",
       [](CD c) {
         // 201 lies past the last entry that can be given, so no entry may change.
         for (const auto& e : c.work_offsets) EXPECT_EQ(e[0], 0.0);
       }},
      {"MEMORY G54= (10,20,30)",
       [](CD c) {
         // The index is the G number less 53: G54 is entry 1 and G59 entry 6.
         EXPECT_DOUBLE_EQ(c.work_offsets[1][0], 10.0);
         EXPECT_DOUBLE_EQ(c.work_offsets[1][2], 30.0);
       }},
      {"MEMORY G59= (-1,-2,-3)", [](CD c) { EXPECT_DOUBLE_EQ(c.work_offsets[6][1], -2.0); }},
      {"MEMORY G53= (1,2,3)",
       [](CD c) {
         // By the same sum G53 would be entry 0 and overwrite EXOFS, so the line has to be
         // refused.
         for (const auto& e : c.work_offsets) EXPECT_EQ(e[0], 0.0);
       }},
      {"MEMORY REF-PT2 1.5, 2, 3",
       [](CD c) {
         // The points are numbered from 1 in the file and from 0 in the table. The given flag is
         // what tells a point at zero from one that was not set.
         EXPECT_EQ(c.reference_point_given[1], 1);
         EXPECT_FLOAT_EQ(c.reference_points[1][0], 1.5f);
         EXPECT_FLOAT_EQ(c.reference_points[1][2], 3.0f);
       }},
      {"MEMORY REF-PT 7, 8, 9",
       [](CD c) {
         // Without a number the line means the first point.
         EXPECT_EQ(c.reference_point_given[0], 1);
         EXPECT_FLOAT_EQ(c.reference_points[0][0], 7.0f);
       }},
      {"EOR = %", [](CD c) { EXPECT_EQ(c.eor_char, '%'); }},
      {"D-CODE VALUE = AUTO", [](CD c) { EXPECT_EQ(c.d_code_value_auto, 1); }},
      {"H-CODE VALUE = AUTO", [](CD c) { EXPECT_EQ(c.h_code_value_auto, 1); }},
      {"RUN TYPE = MEMORY",
       [](CD c) {
         // Running from memory also sizes the subprogram index, which the reader does as a side
         // effect on nc_program.
         EXPECT_EQ(c.run_from_memory, 1);
         EXPECT_EQ(nc_program.subprogram_index.size(), static_cast<size_t>(MAX_SUBPROGRAMS));
       }},
      {"RIGID TAP = ON", [](CD c) { EXPECT_EQ(c.run_from_memory, 0); }},
      {"; a comment line", [](CD c) { EXPECT_EQ(c.unit_scale, 1000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // An empty read in between returns the ordinary fields to their defaults, so a row does not
    // see what the row before it set.
    Read("");
    // The carriage return is there to show that it does not end up in a value: a name or an
    // unquoted word must match exactly without it.
    Read(std::string(c.line) + "\r\n");
    EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_CONTROLLER], DEF_WATCHED);
    c.check(C());
  }
}

TEST_F(ControllerFileTest, ListLimits) {
  std::string text;
  // Writes A0 to A30, one pair more than is kept; A29 is the last one expected.
  for (int i = 0; i < 31; ++i) text += "REPLACE \"A" + std::to_string(i) + "\" \"B\"\n";
  text += "STOP CHARACTER =";
  // Writes S0 to S24, of which S19 is the last to be stored. Extra strings are dropped without
  // disturbing the line that follows.
  for (int i = 0; i < 25; ++i) text += " S" + std::to_string(i);
  text += "\nWAIT M-CODE = 1,2,3,4,5,6,7,8,9,10,11,12 late\n";
  Read(text);
  EXPECT_EQ(C().replace_count, REPLACE_PAIRS_MAX);
  EXPECT_EQ(C().replace_table[29].from, "A29");
  EXPECT_EQ(C().stop_string_count, STOP_STRINGS_MAX);
  EXPECT_EQ(C().stop_strings[19], "S19");
  EXPECT_EQ(C().wait_m_code_count, WAIT_M_CODES_MAX);
  // Twelve codes are given and ten kept, so the last entry holds code 10.
  EXPECT_EQ(C().wait_m_codes[9], 10);
  // The name after the twelfth code belongs to the last stored entry.
  EXPECT_EQ(C().wait_file_names[9], "late");
}

TEST_F(ControllerFileTest, UnsafeWaitFileNamesAreRefused) {
  // A name starts at its first letter; a name that is not a plain file name
  // in the current directory drops its code (the code then does not wait).
  struct Case {
    const char* name;
    // 2 when both codes are kept, 1 when the name made the reader drop code 100.
    int want_count;
    // Shows which code survived: with 100 dropped, 101 moves up to the first place.
    int want_first_code;
    const char* want_first_name;
  };
  // In a/b the name starts at a and holds a separator, so code 100 goes. In ../x the leading dots
  // and slash are passed over and the name is plain x. Two dots contain no letter, so the default
  // name is used.
  const Case cases[] = {
      {"a/b", 1, 101, "waitfile"},     {"a\\b", 1, 101, "waitfile"}, {"/tmp/x", 1, 101, "waitfile"},
      {"C:w", 1, 101, "waitfile"},     {"../x", 2, 100, "x"},         {"..", 2, 100, "waitfile"},
      {"ok.txt", 2, 100, "ok.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read(std::string("WAIT M-CODE = 100 ") + c.name + ", 101\n");
    ASSERT_EQ(C().wait_m_code_count, c.want_count);
    EXPECT_EQ(C().wait_m_codes[0], c.want_first_code);
    EXPECT_EQ(C().wait_file_names[0], c.want_first_name);
    // Looks at the last entry, which belongs to code 101 and must have a name whatever happened to
    // the first.
    EXPECT_EQ(C().wait_file_names[c.want_count - 1].empty(), false);
  }
}

TEST_F(ControllerFileTest, LeftoverWaitFilesAreRemovedButOnlyRegularFiles) {
  WriteFileBytes(Path("wait1.txt"), "x");
  // Makes a directory with the default name, the one that code 101 will use because no name
  // follows it.
  ASSERT_EQ(::mkdir(Path("waitfile").c_str(), 0755), 0);
  Read("WAIT M-CODE = 100 wait1.txt, 101\n");
  struct stat st;
  // stat fails once the file is gone. The directory of the same kind of name must still be found
  // after the read.
  EXPECT_NE(::stat(Path("wait1.txt").c_str(), &st), 0);
  EXPECT_EQ(::stat(Path("waitfile").c_str(), &st), 0);
}

TEST_F(ControllerFileTest, LaterLinesWinAndKeywordsNeedColumnOne) {
  // The third line starts with a blank, so its keyword is not in column one and the decimal point
  // setting keeps its default.
  Read("UNIT = 1/10000\nUNIT = 1/100\n DECIMAL POINT = YES\n");
  EXPECT_EQ(C().unit_scale, 100);
  EXPECT_EQ(C().decimal_point_mode, DECIMAL_POINT_NO);
}

TEST_F(ControllerFileTest, SomeValuesSurviveTheNextRead) {
  // The first four values are ones the reader keeps when a later file does not mention them. UNIT
  // is added as the contrast.
  Read("R-TOLERANCE = 0.05\nSMOOTH ANGLE = 7\nG73_D = 0.4\nMEMORY F4= 900\nUNIT = 1/100\n");
  // This file must not name any of those settings, or the test would see new values instead of
  // kept ones.
  Read("PRODUCT = FANUC\n");
  EXPECT_FLOAT_EQ(C().r_tolerance, 0.05f);
  EXPECT_FLOAT_EQ(C().smooth_angle, 7.0f);
  EXPECT_FLOAT_EQ(C().g73_retract, 0.4f);
  EXPECT_FLOAT_EQ(C().feed_table[4], 900.0f);
  EXPECT_EQ(C().unit_scale, 1000);  // an ordinary value reverts
}

TEST_F(ControllerFileTest, ActiveWorkOffsetByDialect) {
  Read("MEMORY EXOFS 1, 2, 3\nMEMORY G54= (10,20,30)\n");
  // With G54 active, the offset is the sum of entry 0 and entry 1: 1 + 10 = 11 on the first axis
  // and 3 + 30 = 33 on the third.
  EXPECT_EQ(nc_modal.work_offset_index, 1);
  EXPECT_DOUBLE_EQ(work_offset[0], 11.0);
  EXPECT_DOUBLE_EQ(work_offset[2], 33.0);
  Read("PRODUCT = OSP\nMEMORY EXOFS 1, 2, 3\nMEMORY G54= (10,20,30)\n");
  // With index 0 active, entry 0 must be counted once: the first axis gives 1, not 1 + 1 = 2.
  EXPECT_EQ(nc_modal.work_offset_index, 0);
  EXPECT_DOUBLE_EQ(work_offset[0], 1.0);
  EXPECT_DOUBLE_EQ(work_offset[2], 3.0);
}

TEST_F(ControllerFileTest, MissingFileRestoresEveryDefault) {
  // Changes fields of different kinds, among them a derived label, a table entry and the separate
  // global stop_mode, so that a default left out of the reset can show.
  Read("PRODUCT = OSP\nMEMORY EXOFS 1, 2, 3\nCHAR(X) = U\nINITIAL PLANE = YZ\nREPLACE \"A\" \"B\"\n"
       "UNIT = 1/10000\nSTOP OPTION = DEFINE\nMEMORY D3= 4\n");
  // Makes sure the first file took effect; without this the default values below would prove
  // nothing.
  ASSERT_EQ(C().controller_dialect, DIALECT_OSP);
  definition_files.controller_file_path = Path("absent.ctl");
  ReadControllerDefinition();
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_CONTROLLER], DEF_MISSING);
  // The stored time goes back to 0 along with the missing state, so no time of the earlier file is
  // left behind.
  EXPECT_EQ(definition_files.definition_file_times[DEF_FILE_CONTROLLER], 0);
  EXPECT_EQ(C().controller_dialect, DIALECT_FANUC);
  EXPECT_EQ(C().replace_count, 0);
  EXPECT_EQ(C().unit_scale, 1000);
  EXPECT_EQ(C().axis_letters[0], 'X');
  // The label is derived from the axis letter, so it has to be rebuilt and not just the letter
  // reset.
  EXPECT_EQ(std::string(C().axis_tab_labels[0]), "\tX");
  EXPECT_EQ(C().initial_plane, 17);
  EXPECT_EQ(C().tool_radius_offsets[3], 0.0f);
  EXPECT_EQ(stop_mode, 0);
  // The index has to leave the 0 that the OSP file set, and the offset must be worked out again
  // from the cleared table, giving 0.
  EXPECT_EQ(nc_modal.work_offset_index, 1);
  EXPECT_DOUBLE_EQ(work_offset[0], 0.0);
  EXPECT_EQ(nc_modal.grid_axis_index[0], 0);
}

TEST_F(ControllerFileTest, OverlongNameIsCut) {
  // 400 characters are far more than the NAME keyword's limit; the rest is cut and the line is
  // still accepted.
  Read("NAME(MAX20) = " + std::string(400, 'n') + "\n");
  EXPECT_EQ(C().controller_name.size(), static_cast<size_t>(CONTROLLER_NAME_MAX));
}

// Every field of the record as "name=value" lines (tables by their non-zero
// entries), so that a case can say exactly which fields a line changed.
std::vector<std::string> DescribeController(const ControllerDefinition& c) {
  std::vector<std::string> out;
  // Formats through a stream at its default of six significant digits, so a float change smaller
  // than that does not show as a difference.
  auto add = [&](const std::string& name, const auto& v) {
    std::ostringstream s;
    s << name << '=' << v;
    out.push_back(s.str());
  };
  // Zero entries are left out to keep the lists short. An entry that falls back to zero therefore
  // loses its line, which ChangedFields reports as gone.
  auto add_table = [&](const std::string& name, const auto* v, size_t n) {
    for (size_t k = 0; k < n; ++k)
      if (v[k] != 0) add(name + "[" + std::to_string(k) + "]", v[k]);
  };
  add("controller_name", c.controller_name);
  for (int k = 0; k < 3; ++k) {
    const std::string i = "[" + std::to_string(k) + "]";
    add("controller_name_text_rgb" + i, c.controller_name_text_rgb[k]);
    add("controller_name_back_rgb" + i, c.controller_name_back_rgb[k]);
    add("scale_effect" + i, c.scale_effect[k]);
    add("scale_factors" + i, c.scale_factors[k]);
    add("axis_letters" + i, c.axis_letters[k]);
    add("axis_display_letters" + i, c.axis_display_letters[k]);
    add("arc_centre_letters" + i, c.arc_centre_letters[k]);
    add("axis_code_negated" + i, c.axis_code_negated[k]);
    add("axis_tab_labels" + i, std::string(c.axis_tab_labels[k]));
  }
  add("replace_count", c.replace_count);
  // Bounded by the count and by the table size, so a wrong count shows up in the output without a
  // read past the table.
  for (int32_t k = 0; k < c.replace_count && k < REPLACE_PAIRS_MAX; ++k)
    add("replace_table[" + std::to_string(k) + "]", c.replace_table[k].from + " -> " + c.replace_table[k].to);
  add("unit_scale", c.unit_scale);
  add("min_move_length", c.min_move_length);
  add("scale_unit", c.scale_unit);
  add("angle_unit", c.angle_unit);
  add("decimal_point_mode", c.decimal_point_mode);
  add("controller_dialect", c.controller_dialect);
  add("dialect_osp", c.dialect_osp);
  add("dialect_siemens", c.dialect_siemens);
  add("dialect_heidenhain", c.dialect_heidenhain);
  add("pre_read_depth", c.pre_read_depth);
  add("only_g40_mode", c.only_g40_mode);
  add("initial_plane", c.initial_plane);
  add("initial_return_level", c.initial_return_level);
  add("check_zero_feed", c.check_zero_feed);
  add("r_tolerance", c.r_tolerance);
  add("code_check", c.code_check);
  add("allowed_characters", c.allowed_characters);
  add("has_allowed_characters", c.has_allowed_characters);
  add("radius_offset_check.stop", c.radius_offset_check.stop);
  add("radius_offset_check.list_mode", c.radius_offset_check.list_mode);
  add("radius_offset_check.penki", c.radius_offset_check.penki);
  add("radius_offset_check.any_set", c.radius_offset_check.any_set);
  add("check_reverse_arc", c.check_reverse_arc);
  add("smooth_angle", c.smooth_angle);
  add("feed_word_mode", c.feed_word_mode);
  add_table("feed_table", c.feed_table.data(), c.feed_table.size());
  add("offset_memory_type", c.offset_memory_type);
  add_table("tool_radius_offsets", c.tool_radius_offsets.data(), c.tool_radius_offsets.size());
  add_table("tool_radius_wear", c.tool_radius_wear.data(), c.tool_radius_wear.size());
  add_table("tool_length_offsets", c.tool_length_offsets.data(), c.tool_length_offsets.size());
  add_table("tool_length_wear", c.tool_length_wear.data(), c.tool_length_wear.size());
  add("g92_mode", c.g92_mode);
  add("g49_mode", c.g49_mode);
  add("rapid_mode", c.rapid_mode);
  add("rapid_path_line", c.rapid_path_line);
  add_table("block_skip_switches", c.block_skip_switches, BLOCK_SKIP_SWITCHES);
  // Cast to int so that it prints as a number even if the field has a character-sized type.
  add("block_skip_any", static_cast<int>(c.block_skip_any));
  add("stop_string_count", c.stop_string_count);
  for (int32_t k = 0; k < c.stop_string_count && k < STOP_STRINGS_MAX; ++k)
    add("stop_strings[" + std::to_string(k) + "]", c.stop_strings[k]);
  add("concave_arc_feed", c.concave_arc_feed);
  add("wait_m_code_count", c.wait_m_code_count);
  for (int32_t k = 0; k < c.wait_m_code_count && k < WAIT_M_CODES_MAX; ++k)
    add("wait[" + std::to_string(k) + "]", std::to_string(c.wait_m_codes[k]) + " " + c.wait_file_names[k]);
  add("g73_retract", c.g73_retract);
  add("g83_clearance", c.g83_clearance);
  add_table("cycle_clearances", c.cycle_clearances, CYCLE_CLEARANCE_COUNT);
  add("cycle_ignore_l0", c.cycle_ignore_l0);
  add("cycle_ignore_k0", c.cycle_ignore_k0);
  add("rotation_angle", c.rotation_angle);
  // The entry number becomes part of the name, so a difference reads as work_offsets[1][0]=10.
  for (int32_t e = 0; e < CTL_WORK_OFFSET_ENTRIES; ++e) {
    add_table("work_offsets[" + std::to_string(e) + "]", c.work_offsets[e], 3);
    add_table("work_offset_shifts[" + std::to_string(e) + "]", c.work_offset_shifts[e], 3);
  }
  for (int r = 0; r < 4; ++r) {
    add_table("reference_points[" + std::to_string(r) + "]", c.reference_points[r], 3);
    add("reference_point_given[" + std::to_string(r) + "]", c.reference_point_given[r]);
  }
  add("eor_char", std::string(1, c.eor_char));
  add("d_code_value_auto", c.d_code_value_auto);
  add("h_code_value_auto", c.h_code_value_auto);
  add("run_from_memory", c.run_from_memory);
  // Not part of the record, but set by the same reader; without it a stray STOP OPTION effect
  // would go unseen.
  add("stop_mode", stop_mode);
  return out;
}

// The lines of `now` that differ from `before`, in the form "name=value".
std::string ChangedFields(const std::vector<std::string>& before, const std::vector<std::string>& now) {
  std::string changed;
  // Finds changed and newly added lines by their full text. If unit_scale goes from 1000 to 100,
  // the result is unit_scale=100.
  for (const std::string& l : now)
    if (std::find(before.begin(), before.end(), l) == before.end()) changed += (changed.empty() ? "" : "; ") + l;
  // The second pass looks for names that no longer have a line. A changed value is not listed
  // twice, because its name is still present.
  for (const std::string& l : before) {
    // The name ends at the first equals sign, so an equals sign inside a value does no harm.
    const std::string name = l.substr(0, l.find('='));
    bool still = false;
    for (const std::string& m : now) still = still || m.substr(0, m.find('=')) == name;
    if (!still) changed += (changed.empty() ? "" : "; ") + name + " gone";
  }
  return changed;
}

// Short and malformed lines, with and without a line end: the read goes on
// (the file stays watched, a line after it is still read), says nothing,
// leaves the file as it was, and a value that cannot be parsed leaves its
// field as it was. Only two of them carry a
// value: MEMORY REF-PT without a digit counts as REF-PT1 (its missing
// numbers read as 0), and STOP+ holds the word STOP.
TEST_F(ControllerFileTest, ShortAndOddLinesChangeOnlyWhatTheySay) {
  // The expected text must match the order and the separator that ChangedFields uses, as in the
  // STOP+ row with its two fields.
  const struct {
    const char* line;
    const char* changed;  // ChangedFields against the empty file
  } cases[] = {
      {"U", ""},
      {"UNIT", ""},
      {"MEMORY", ""},
      {"MEMORY G5", ""},
      {"MEMORY REF-PT", "reference_point_given[0]=1"},
      {"MEMORY WK", ""},
      {"D1", ""},
      {"G7", ""},
      {"G81 CLEARANCE", ""},
      {"SCALE EFFECT(", ""},
      {"CHAR(X)", ""},
      {"X-CODE", ""},
      {"EOR", ""},
      {"REPLACE \"", ""},
      {"WAIT M-CODE", ""},
      {"WAIT M-CODE = name", ""},
      {"NAME(MAX20)", ""},
      {"STOP CHARACTER", ""},
      {"CHECK RADIUS OFFSET = STOP+", "radius_offset_check.stop=1; radius_offset_check.any_set=1"},
      {"TOOL OFFSET MEMORY", ""},
  };
  // Some fields keep their values across reads (the reference points among
  // them): start from the record's defaults.
  controller_definition = ControllerDefinition();
  // The read after the reset fills in derived values and the globals, so the baseline is what an
  // empty file leaves, not just what the constructor sets.
  Read("");
  const auto defaults = DescribeController(C());
  // A second baseline for the checks with a following line. Its unit fields differ from the
  // defaults, and comparing with the first baseline would report them for every row.
  Read("UNIT = 1/10000\n");
  const auto with_unit = DescribeController(C());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The same line is tried at the very end of the file, before a line feed and before a carriage
    // return pair. The first form is the one where a reader could run past the end of the text.
    for (const std::string& text : {std::string(c.line), std::string(c.line) + "\n", std::string(c.line) + "\r\n"}) {
      // Emptied before each read, so a message found afterwards belongs to this line and ending.
      message_box_log.clear();
      Read(text);
      // The text of the first message is fetched only when the check fails, and then the log is
      // not empty, so front() is valid.
      EXPECT_TRUE(message_box_log.empty()) << message_box_log.front().text;
      EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_CONTROLLER], DEF_WATCHED);
      // Also shows that nothing builds up over the rows: the REF-PT row sets a given flag, and the
      // rows after it expect that flag to be clear again.
      EXPECT_EQ(ChangedFields(defaults, DescribeController(C())), c.changed);
      EXPECT_EQ(ReadFileBytes(Path("t.ctl")), text) << "the read changed the file";
    }
    // Puts a valid line after the odd one, to show that the short line neither swallows it nor
    // stops the read.
    Read(std::string(c.line) + "\nUNIT = 1/10000\n");
    EXPECT_EQ(C().unit_scale, 10000) << "the line after it was not read";
    EXPECT_EQ(ChangedFields(with_unit, DescribeController(C())), c.changed);
  }
}

TEST_F(ControllerFileTest, SampleControllersLoad) {
  struct Case {
    const char* file;
    int32_t dialect;
    // 0 for the OSP sample and 1 for the other two, the same rule as for the short files above.
    int32_t work_offset_index;
  };
  const Case cases[] = {{"FANUC_1000.CTL", DIALECT_FANUC, 1},
                        {"OSP.CTL", DIALECT_OSP, 0},
                        {"HEIDENHAIN.CTL", DIALECT_HEIDENHAIN, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Goes to the sample directly instead of through Read, so the reader meets the file with its
    // own line ends and comments.
    definition_files.controller_file_path = SamplePath(c.file);
    ReadControllerDefinition();
    EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_CONTROLLER], DEF_WATCHED);
    EXPECT_EQ(C().controller_dialect, c.dialect);
    EXPECT_EQ(C().unit_scale, 1000);
    EXPECT_EQ(nc_modal.work_offset_index, c.work_offset_index);
    EXPECT_FALSE(C().controller_name.empty());
  }
  // The loop ended with another sample, so this one has to be read again before its values are
  // checked.
  definition_files.controller_file_path = SamplePath("FANUC_1000.CTL");
  ReadControllerDefinition();
  EXPECT_FLOAT_EQ(C().tool_radius_offsets[2], 3.0f);
  EXPECT_FLOAT_EQ(C().tool_radius_wear[2], -0.01f);
  EXPECT_FLOAT_EQ(C().tool_length_offsets[2], 95.5f);
  // Entry 2 belongs to G55, by the rule of G number less 53. Entry 7 lies just past G59, which is
  // entry 6.
  EXPECT_DOUBLE_EQ(C().work_offsets[2][0], 100.0);
  EXPECT_DOUBLE_EQ(C().work_offsets[7][2], 5.0);
  EXPECT_EQ(C().replace_count, 1);
  EXPECT_EQ(C().eor_char, '%');
}

}  // namespace
