// Reading the tool file: tool-file lines -> tool shape for every type, the
// length, arbor, limit, pen and feed-table keywords, the initial tool and the
// tool base point, and the small shape helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <string>

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "nc/arbor_file.h"
#include "nc/tool_file.h"
#include "platform/message_box.h"
#include "test_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each test writes tool-file text into the temporary directory, lets ReadToolTable parse it and
// then inspects the global tables. Those tables and the settings outlive a test, so SetUp puts the
// ones used here into a known state.
class ToolFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The capacity is set before the arrays are allocated. The value 20 matters to
    // MagazineNumbersAndTheEndOfTheFile, where magazine 15 fits and 21 is the first number beyond
    // the table.
    tool_table_capacity = 20;
    ASSERT_TRUE(AllocToolArrays());
    // Base point 0 leaves a SHIFT value from the file as it is, and command-line tool 0 lets the
    // file's own initial-tool line decide.
    settings.tool_base_point = 0;
    command_line.command_line_tool_no = 0;
    command_line.batch_no_display = 1;
    // The refusal test compares a caption with the English text "Data error", so the language is
    // fixed here.
    english_texts = 1;
    ResetMessageAnswers();
  }
  void TearDown() override {
    ResetMessageAnswers();
    // Tests that run later in the same program get arrays of the default capacity back, not the 20
    // slots used here.
    tool_table_capacity = DEFAULT_TOOL_TABLE_CAPACITY;
    AllocToolArrays();
    TempDirTest::TearDown();
  }
  // Rewrites the same file and reads it again, so one test can load many texts. This works because
  // a read also clears what the previous one defined: a slot that is absent from the new text
  // comes back undefined.
  void Read(const std::string& text) {
    WriteFileBytes(Path("t.ttl"), text);
    definition_files.tool_file_path = Path("t.ttl");
    ReadToolTable();
  }
  const ToolShape& S(int n) const { return tool_shapes[n]; }
};

// The expected numbers in the order the loop compares them: diameter, corner_radius,
// corner_centre_offset, radial_corner_radius and effective_length.
struct ShapeCase {
  const char* text;
  int32_t type;
  float d, r, c, e, l;
};

TEST_F(ToolFileTest, EveryShapeKeyword) {
  // The cone of a taper ball touches a ball of radius R; continued down to the height of the tip
  // it has the radius R * (1 - sin t) / cos t. For R = 1 and 5 degrees the diameter is about
  // 1.8327.
  const double t5 = 5.0 * kPi / 180.0;
  const float taper_d = static_cast<float>(2.0 * (1.0 - std::sin(t5)) / std::cos(t5));
  // With R = 6 and 3 as the third number, the root is sqrt(36 - 9), so the offset is 4 - 5.196 =
  // -1.196. A negative offset is a legal result.
  const float radius_c = static_cast<float>(10.0 - 6.0 - std::sqrt(27.0));
  // The keyword alone does not fix the type. BULL with radius 0 becomes a flat, BULL with -2 a
  // general tool that keeps the sign in corner_radius, and a FLAT named "kegaki-01" a scriber.
  // CUTTER is classified by its numbers: radius 5 on diameter 10 is a ball, 2 a bull, 0 a flat,
  // and a bottom angle makes it general. T-THROW 10, 3, 5 turns into a ball whose length comes out
  // as 5 instead of 3.
  const ShapeCase cases[] = {
      {"MAGAZINE 3 BALL 10, 40", TOOL_BALL, 10, 5, 0, 5, 40},
      {"MAGAZINE 3 FLAT 12, 35", TOOL_FLAT, 12, 0, 0, 0, 35},
      {"MAGAZINE 3 FLAT 1, 5 \"kegaki-01\"", TOOL_KEGAKI, 1, 0, 0, 0, 5},
      {"MAGAZINE 3 BULL 10, 2, 30", TOOL_BULL, 10, 2, 3, 2, 30},
      {"MAGAZINE 3 BULL 10, -2, 30", TOOL_GENERAL, 10, -2, 0, 2, 30},
      {"MAGAZINE 3 BULL 10, 0, 30", TOOL_FLAT, 10, 0, 0, 0, 30},
      {"MAGAZINE 3 KEGAKI 0.5, 0.1", TOOL_KEGAKI, 0.5f, 0, 0, 0, 0.1f},
      {"MAGAZINE 3 TAPERBALL 1, 5;6, 30", TOOL_TAPER_BALL, taper_d, 1, 0, 0, 30},
      {"MAGAZINE 3 VERTICAL 20, 8, 25", TOOL_VERTICAL, 20, 0, 0, 0, 25},
      {"MAGAZINE 3 OVALR 16, 3, 6, 1, 20", TOOL_OVAL, 16, 1, 6, 3, 20},
      {"MAGAZINE 3 OVAL 16, 3, 6, 20", TOOL_OVAL, 16, 0, 6, 3, 20},
      {"MAGAZINE 3 T-THROW 25, 30, 2, 7, 8", TOOL_BULL, 25, 2, 10.5f, 2, 30},
      {"MAGAZINE 3 T-THROW 10, 3, 5, 0, 0", TOOL_BALL, 10, 5, 0, 5, 5},
      {"MAGAZINE 3 T-THROW 10, 30, 0, 0, 0", TOOL_FLAT, 10, 0, 5, 0, 30},
      {"MAGAZINE 3 RADIUS 20, 3, 3", TOOL_RADIUS, 20, 3, 4, 3, 3},
      {"MAGAZINE 3 RADIUS 20, 6, 3", TOOL_RADIUS, 20, 6, radius_c, 3, 6},
      {"MAGAZINE 3 CUTTER 10, 5, 0, 0, 0, 0, 40", TOOL_BALL, 10, 5, 0, 0, 40},
      {"MAGAZINE 3 CUTTER 10, 2, 0, 0, 0, 0, 40", TOOL_BULL, 10, 2, 0, 0, 40},
      {"MAGAZINE 3 CUTTER 10, 0, 0, 0, 0, 0, 40", TOOL_FLAT, 10, 0, 0, 0, 40},
      {"MAGAZINE 3 CUTTER 10, 2, 0, 0, 10;2, 0, 40", TOOL_GENERAL, 10, 2, 0, 0, 40},
      {"magazine 3 ball 6, 20", TOOL_BALL, 6, 3, 0, 3, 20},
      // The last shape line of a tool wins.
      {"MAGAZINE 3 BALL 10, 40\nFLAT 8, 20", TOOL_FLAT, 8, 0, 0, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Read(std::string(c.text) + "\n");
    const ToolShape& s = S(3);
    EXPECT_EQ(s.defined, 1);
    EXPECT_EQ(s.type, c.type);
    EXPECT_FLOAT_EQ(s.diameter, c.d);
    EXPECT_FLOAT_EQ(s.corner_radius, c.r);
    EXPECT_FLOAT_EQ(s.corner_centre_offset, c.c);
    EXPECT_FLOAT_EQ(s.radial_corner_radius, c.e);
    EXPECT_FLOAT_EQ(s.effective_length, c.l);
    // The neighbouring slot must stay undefined, which catches a shape stored under the wrong
    // magazine number.
    EXPECT_EQ(S(2).defined, 0);
  }
}

// The fifth and sixth CUTTER values are the bottom angle and the side taper. Each may carry a
// second value after a semicolon: 10;2 gives bottom_second_value 2, and 5;6 gives taper_diameter
// 6.
TEST_F(ToolFileTest, AnglesSecondValuesNamesAndTaperBall) {
  Read("MAGAZINE 3 CUTTER 10, 2, 0, 0, 10;2, 0, 40 \"GEN\"\n");
  EXPECT_FLOAT_EQ(S(3).bottom_angle, 10.0f);
  EXPECT_FLOAT_EQ(S(3).bottom_second_value, 2.0f);
  EXPECT_EQ(S(3).name, "GEN");
  // A second value behind a zero angle is not read.
  Read("MAGAZINE 3 CUTTER 10, 2, 0, 0, 0;2, 0, 40\n");
  EXPECT_FLOAT_EQ(S(3).bottom_second_value, 0.0f);
  // A taper ball given as CUTTER is recognised.
  const double t5 = 5.0 * kPi / 180.0;
  double d = 2.0 * (1.0 - std::sin(t5)) / std::cos(t5);
  // The diameter is the one that belongs to a ball of radius 1 and a 5 degree taper. It is printed
  // with seven decimals so that the parsed text still agrees with the formula and the type comes
  // out as taper ball, not general.
  Read(FormatC("MAGAZINE 3 CUTTER %.7f, 1, 0, 1, 0, 5;6, 30\n", d));
  EXPECT_EQ(S(3).type, TOOL_TAPER_BALL);
  EXPECT_FLOAT_EQ(S(3).taper_diameter, 6.0f);
  // The taper width is kept within what the shape allows.
  Read("MAGAZINE 3 TAPERBALL 1, 5;100, 30\n");
  float w = 100.0f;
  // The expected width comes from the same helper. By the formula in the helper test below, the
  // bound is 2 * (0.916 + 30 * tan 5), about 7.08, so the requested 100 is cut down.
  LimitTaperWidth(S(3).diameter, 1, 0, 5, 30, &w);
  EXPECT_FLOAT_EQ(S(3).taper_diameter, w);
  // Shows that the limit really took effect; without it the comparison above would also pass if
  // both sides had stayed at 100.
  EXPECT_LT(w, 100.0f);
}

TEST_F(ToolFileTest, NinetyDegreeAnglesAreRefusedWithAMessage) {
  const char* lines[] = {"MAGAZINE 3 TAPERBALL 1, 90, 30\n", "MAGAZINE 3 CUTTER 10, 0, 0, 0, 0, 95;8, 40\n",
                         "MAGAZINE 3 CUTTER 10, 0, 0, 0, 90, 0, 40\n"};
  for (const char* l : lines) {
    SCOPED_TRACE(l);
    // The log is emptied for each line, so the count of one below belongs to this line alone.
    ResetMessageAnswers();
    Read(l);
    // An ASSERT, because the checks that follow index the first entry and must not run on an empty
    // log.
    ASSERT_EQ(message_box_log.size(), 1u);
    EXPECT_NE(message_box_log[0].text.find("line 1"), std::string::npos);
    EXPECT_NE(message_box_log[0].text.find("t.ttl"), std::string::npos);
    EXPECT_EQ(message_box_log[0].caption, "Data error");
    // At 90 degrees the cosine in the taper ball's diameter formula is practically zero. The
    // stored diameter has to be a finite number even so.
    EXPECT_TRUE(std::isfinite(S(3).diameter));
    EXPECT_TRUE(std::isfinite(S(3).taper_diameter));
    // A refused angle is stored as 0, so later code that takes its tangent works with a harmless
    // value.
    EXPECT_EQ(S(3).side_taper_angle, 0.0f);
    EXPECT_EQ(S(3).bottom_angle, 0.0f);
  }
}

TEST_F(ToolFileTest, SeveralKeywordsOnOneLineAndTheDefaultArbor) {
  // An ARBOR line before the first MAGAZINE is the default arbor, and its closing 0 ends the list
  // after one pair. Tool 4 shows that LENGTH, PEN and SHIFT need no line of their own.
  Read("ARBOR 20, 30, 0\nMAGAZINE 3 BALL 10, 40\nLENGTH 60\nMAGAZINE 4 BALL 6, 20 LENGTH 50 PEN 3 SHIFT 0.25\n");
  EXPECT_EQ(S(3).type, TOOL_BALL);
  EXPECT_FLOAT_EQ(S(3).corner_radius, 5.0f);
  EXPECT_EQ(tool_length_records[3].kind, LENGTH_1);
  EXPECT_FLOAT_EQ(tool_length_records[3].values[0], 60.0f);
  // Tool 3 has no ARBOR line; it receives the default because it has a length record.
  EXPECT_EQ(arbor_shape_records[3].defined, 1);
  EXPECT_EQ(arbor_shape_records[3].count, 1);
  EXPECT_FLOAT_EQ(arbor_shape_records[3].diameters[0], 20.0f);
  EXPECT_EQ(tool_length_records[4].kind, LENGTH_1);
  EXPECT_FLOAT_EQ(tool_length_records[4].values[0], 50.0f);
  EXPECT_EQ(tool_pen_table[4], 3);
  EXPECT_FLOAT_EQ(tool_shift_table[4], 0.25f);
  // The largest number in the text is 4, yet 11 is expected, while a file with MAGAZINE 15 gives
  // 15. So highest_tool_no is not simply the largest number read.
  EXPECT_EQ(highest_tool_no, 11);
}

TEST_F(ToolFileTest, ScriberHasNoLengthRecordAndNoArbor) {
  // Tool 5 gets LENGTH and ARBOR lines of its own, and both are dropped because its name makes it
  // a scriber.
  Read("ARBOR 20, 30, 0\nMAGAZINE 5 FLAT 1, 5 \"KEGAKI-01\"\nLENGTH 60\nARBOR 20, 30\n"
       "MAGAZINE 6 BALL 4, 10\n");
  EXPECT_EQ(S(5).type, TOOL_KEGAKI);
  EXPECT_EQ(tool_length_records[5].kind, LENGTH_NONE);
  EXPECT_EQ(arbor_shape_records[5].defined, 0);
  // A tool without a length record has no arbor either.
  EXPECT_EQ(tool_length_records[6].kind, LENGTH_NONE);
  EXPECT_EQ(arbor_shape_records[6].defined, 0);
}

TEST_F(ToolFileTest, LengthKinds) {
  struct Case {
    const char* text;
    int32_t kind;
    float values[6];
  };
  // The fourth LENGTH2 number goes to index 5 and leaves 3 and 4 at zero, so the holder diameter
  // sits at the same index as in LENGTH3. The A kinds fall back to the plain kind for vertical
  // tools and radius mills.
  const Case cases[] = {
      {"BALL 10, 40\nLENGTH2 70, 30, 10, 24", LENGTH_2, {70, 30, 10, 0, 0, 24}},
      {"BALL 10, 40\nLENGTH2A 70, 30, 10, 24", LENGTH_2A, {70, 30, 10, 0, 0, 24}},
      {"VERTICAL 20, 8, 25\nLENGTH2A 70, 30, 10, 24", LENGTH_2, {70, 30, 10, 0, 0, 24}},
      {"BALL 10, 40\nLENGTH3 80, 40, 10, 3, 10, 20", LENGTH_3, {80, 40, 10, 3, 10, 20}},
      {"BALL 10, 40\nLENGTH3A 80, 40, 10, 3, 10, 20", LENGTH_3A, {80, 40, 10, 3, 10, 20}},
      {"RADIUS 20, 3, 3\nLENGTH3A 80, 40, 10, 3, 10, 20", LENGTH_3, {80, 40, 10, 3, 10, 20}},
      {"BALL 10, 40\nLENGTH 55", LENGTH_1, {55, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Read(std::string("MAGAZINE 2 ") + c.text + "\n");
    EXPECT_EQ(tool_length_records[2].kind, c.kind);
    // The unused entries are compared too. LENGTH 55 follows a six-value case in the same slot, so
    // a leftover value would be noticed.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(tool_length_records[2].values[i], c.values[i]) << i;
  }
}

TEST_F(ToolFileTest, ArborEndConditions) {
  struct Case {
    const char* line;
    int32_t kind;
    int32_t count;
    float first_diameter;
    float last_length;
  };
  // A zero length in the second ARBOR2 pair ends the list, but in the first pair it does not: 20,
  // 0, 30, 10 gives two sections. Lists of twelve sections stop at ten.
  const Case cases[] = {
      {"ARBOR2 20, 30, 25, 0", ARBOR_STEPS, 1, 20, 30},
      {"ARBOR2 20, 0, 30, 10", ARBOR_STEPS, 2, 20, 10},
      {"ARBOR 20, 30, 0", ARBOR_PAIRS, 1, 20, 30},
      {"ARBOR 20, 30, 25, 40", ARBOR_PAIRS, 2, 20, 40},
      {"ARBOR 1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12", ARBOR_PAIRS, 10, 1, 10},
      {"ARBOR3 30, 10, 1, 40, 0, 0, 0", ARBOR_TRIPLES, 1, 30, 10},
      {"ARBOR3 30, 1,0,31, 2,0,32, 3,0,33, 4,0,34, 5,0,35, 6,0,36, 7,0,37, 8,0,38, 9,0,39, 10,0,40, 11,0,41, "
       "12,0,42",
       ARBOR_TRIPLES, 10, 30, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = std::string(c.line) + "\n";
    int32_t len = 0;
    int32_t kind = MatchArborKeyword(line, 0, &len);
    ASSERT_EQ(kind, c.kind);
    // MatchArborKeyword reports the length of the keyword, and ReadArborValues continues from
    // there and moves the cursor on.
    int32_t cursor = len;
    ArborShape a;
    ReadArborValues(line, &cursor, kind, &a);
    EXPECT_EQ(a.count, c.count);
    EXPECT_FLOAT_EQ(a.diameters[0], c.first_diameter);
    EXPECT_FLOAT_EQ(a.lengths[c.count - 1], c.last_length);
  }
  // Section codes and the diameters of triples.
  std::string line = "ARBOR3 30, 10, 1.7, 40, 5, 0, 45, 0, 0, 0\n";
  // The keyword ARBOR3 is six characters long, so reading starts right behind it.
  int32_t cursor = 6;
  ArborShape a;
  ReadArborValues(line, &cursor, ARBOR_TRIPLES, &a);
  ASSERT_EQ(a.count, 2);
  // The code 1.7 is cut to 1. In triples the start diameter takes index 0, so the diameter of
  // section i is found at i + 1 and there is one more diameter than there are sections.
  EXPECT_EQ(a.section_codes[0], 1);
  EXPECT_FLOAT_EQ(a.diameters[1], 40.0f);
  EXPECT_FLOAT_EQ(a.diameters[2], 45.0f);
}

TEST_F(ToolFileTest, ArborFiles) {
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  // Comment and blank lines are skipped and the first ARBOR line counts; the 99s must not appear
  // in a record.
  WriteFileBytes(Path("sub/holder.atl"), "# holder\n# second comment\n\nARBOR 40, 50, 0\nARBOR 99, 99, 0\n");
  WriteFileBytes(Path("sub/t.ttl"), "ATL = holder.atl\nMAGAZINE 2 BALL 10, 40\nLENGTH 60\n"
                                    "MAGAZINE 3 BALL 10, 40 LENGTH 60\nATL\x81\x40=HOLDER.ATL\n");
  // The path is set directly, since Read would put the tool file in the parent directory and the
  // lookup beside the tool file would go unproved.
  definition_files.tool_file_path = Path("sub/t.ttl");
  ReadToolTable();
  // The plain name is taken beside the tool file, and the name is changed to it.
  EXPECT_EQ(definition_files.default_atl_path, Path("sub/holder.atl"));
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR], DEF_WATCHED);
  EXPECT_NE(definition_files.definition_file_times[DEF_FILE_DEFAULT_ARBOR], 0);
  EXPECT_EQ(default_arbor.defined, 1);
  EXPECT_EQ(arbor_shape_records[2].defined, 1);
  EXPECT_EQ(arbor_shape_records[2].count, 1);
  EXPECT_FLOAT_EQ(arbor_shape_records[2].diameters[0], 40.0f);
  // The tool's own ATL line, after a full-width blank, in another case.
  EXPECT_EQ(arbor_shape_records[3].defined, 1);
  EXPECT_FLOAT_EQ(arbor_shape_records[3].lengths[0], 50.0f);

  // The second read must also drop the default arbor of the first one, although tool 2 still has
  // its length record.
  WriteFileBytes(Path("sub/t.ttl"), "ATL = missing.atl\nMAGAZINE 2 BALL 10, 40\nLENGTH 60\n");
  ReadToolTable();
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR], DEF_MISSING);
  EXPECT_EQ(arbor_shape_records[2].defined, 0);
}

TEST_F(ToolFileTest, Limits) {
  // Half the cross-section of a 10 mm tool: 50 percent of pi * 100 / 4 is about 39.27. The divisor
  // 400 joins the 4 of the area with the 100 of the percentage.
  const float area10 = static_cast<float>(50.0 * 100.0 * kPi / 400.0);
  struct Case {
    const char* text;
    int32_t kind;
    float limits[4];
  };
  // A single value fills the four entries, while two values leave the last two at zero. The
  // percent sign counts for each number separately, with or without a blank before it.
  const Case cases[] = {
      {"LIMIT 50%", CUT_LIMIT_AREA, {area10, area10, area10, area10}},
      {"LIMIT 50", CUT_LIMIT_AREA, {50, 50, 50, 50}},
      {"LIMIT 10, 50%, 30, 50 %", CUT_LIMIT_AREA, {10, area10, 30, area10}},
      {"LIMIT 50%, 10, 20, 30", CUT_LIMIT_AREA, {area10, 10, 20, 30}},
      {"LIMITP 5", CUT_LIMIT_AREA_LOG, {5, 5, 5, 5}},
      {"LIMITS 100, 200", CUT_LIMIT_RATE, {100, 200, 0, 0}},
      {"LIMITSP 7", CUT_LIMIT_RATE_LOG, {7, 7, 7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Read(std::string("MAGAZINE 2 FLAT 10, 30\n") + c.text + "\n");
    EXPECT_EQ(cut_limit_records[2].kind, c.kind);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(cut_limit_records[2].limits[i], c.limits[i], 1e-4) << i;
  }
  EXPECT_NEAR(area10, 39.27f, 0.01f);
}

TEST_F(ToolFileTest, PenAndFeedTables) {
  Read("MAGAZINE 2 BALL 10, 40\nPEN 9\nMAGAZINE 3 BALL 10, 40\nPEN -2\nMAGAZINE 4 BALL 1, 1\nPEN 4.7\n"
       "OPT-F 800, 0.5, 600, 1.0, 400\nOPT-FU 500, 0.2, 300, 0, 100\nOPT-FD 100, 1, 0\n");
  // Pen numbers are held within 0 to 7 and cut to whole numbers: 9 becomes 7, -2 becomes 0 and 4.7
  // becomes 4.
  EXPECT_EQ(tool_pen_table[2], 7);
  EXPECT_EQ(tool_pen_table[3], 0);
  EXPECT_EQ(tool_pen_table[4], 4);
  // Feeds and thresholds alternate and a last feed closes the list, so a table with count 2 has
  // three feeds.
  const FeedTable& g = feed_optimization_records[4].tables[CUT_COND_GENERAL];
  EXPECT_EQ(g.enabled, 1);
  EXPECT_EQ(g.count, 2);
  EXPECT_FLOAT_EQ(g.feeds[0], 800);
  EXPECT_FLOAT_EQ(g.thresholds[0], 0.5f);
  EXPECT_FLOAT_EQ(g.feeds[1], 600);
  EXPECT_FLOAT_EQ(g.thresholds[1], 1.0f);
  EXPECT_FLOAT_EQ(g.feeds[2], 400);
  const FeedTable& u = feed_optimization_records[4].tables[CUT_COND_UP_CUT];
  EXPECT_EQ(u.enabled, 1);
  EXPECT_EQ(u.count, 1);  // a zero threshold ends the table
  // The pair 100, 1 is complete, but the feed that should close it is 0, so the pair does not
  // count either.
  const FeedTable& d = feed_optimization_records[4].tables[CUT_COND_DOWN_CUT];
  EXPECT_EQ(d.count, 0);  // a zero feed ends it too
  EXPECT_EQ(feed_optimization_records[4].tables[CUT_COND_VERTICAL].enabled, 0);
}

TEST_F(ToolFileTest, MagazineNumbersAndTheEndOfTheFile) {
  // A number beyond the table ends the reading; the post-processing still runs.
  Read("MAGAZINE 2 BALL 10, 40\nMAGAZINE 21 BALL 1, 1\nMAGAZINE 4 BALL 1, 1\n");
  EXPECT_EQ(S(2).defined, 1);
  EXPECT_EQ(S(4).defined, 0);
  Read("MAGAZINE 0 BALL 10, 40\nMAGAZINE 2 BALL 1, 1\n");
  EXPECT_EQ(S(2).defined, 0);
  Read("MAGAZINE 15 BALL 10, 40\n");
  EXPECT_EQ(highest_tool_no, 15);
  // A short last line without a line end.
  Read("MAGAZINE 3");
  EXPECT_EQ(S(3).defined, 1);
  Read("MAGAZINE 3 BALL");
  EXPECT_EQ(S(3).type, TOOL_BALL);
  EXPECT_EQ(S(3).diameter, 0.0f);
}

TEST_F(ToolFileTest, InitialToolFromTheFileAndTheCommandLine) {
  const std::string body = "MAGAZINE 2 BALL 10, 40\nLENGTH 60\nMAGAZINE 5 FLAT 8, 20\nLENGTH 50\n";
  struct Case {
    const char* first_line;
    int32_t command_line_tool;
    int32_t want;
  };
  const Case cases[] = {{"INITIAL TOOL = 5\n", 0, 5}, {"I 2\n", 0, 2},     {"I 9999\n", 0, 1},
                        {"I -3\n", 0, 1},             {"I 5\n", 2, 2},    {"I 5\n", 9999, 1},
                        {"", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first_line) + std::to_string(c.command_line_tool));
    command_line.command_line_tool_no = c.command_line_tool;
    Read(c.first_line + body);
    EXPECT_EQ(initial_tool_no, c.want);
    EXPECT_EQ(current_tool_no, c.want);
  }
  command_line.command_line_tool_no = 0;
  Read("I 5\n" + body);
  // Reading the file also selects the initial tool, so the profile already describes the flat of
  // diameter 8.
  EXPECT_FLOAT_EQ(current_tool_profile.current_tool.diameter, 8.0f);
}

TEST_F(ToolFileTest, ToolBasePoint) {
  const std::string text = "MAGAZINE 2 BALL 10, 40\nLENGTH 60\nSHIFT 1\nMAGAZINE 3 FLAT 8, 20\nLENGTH 50\n";
  settings.tool_base_point = 1;  // BALL-CENTER
  Read(text);
  // The ball's radius 5 is added to the file's SHIFT 1. The flat tool has no corner centre above
  // its tip and stays at 0.
  EXPECT_FLOAT_EQ(tool_shift_table[2], 6.0f);
  EXPECT_FLOAT_EQ(tool_shift_table[3], 0.0f);
  settings.tool_base_point = 3;  // LENGTH-TOP
  Read(text);
  // Here the tool length is added instead, 60 + 1. Each read starts again from the file's value,
  // so shifts do not pile up, and the undefined tool 4 stays at 0.
  EXPECT_FLOAT_EQ(tool_shift_table[2], 61.0f);
  EXPECT_FLOAT_EQ(tool_shift_table[3], 50.0f);
  EXPECT_FLOAT_EQ(tool_shift_table[4], 0.0f);
  settings.tool_base_point = 2;  // F-CENTER: a ball's corner centre is at R
  Read(text);
  EXPECT_NEAR(tool_shift_table[2], 6.0f, 1e-5);
  EXPECT_NEAR(tool_shift_table[3], 0.0f, 1e-5);
}

TEST_F(ToolFileTest, MissingFileLeavesAnEmptyMagazine) {
  Read("MAGAZINE 2 BALL 10, 40\nI 2\n");
  ASSERT_EQ(S(2).defined, 1);
  definition_files.tool_file_path = Path("absent.ttl");
  ReadToolTable();
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_TOOL], DEF_MISSING);
  EXPECT_EQ(S(2).defined, 0);
  EXPECT_EQ(initial_tool_no, 1);
}

TEST_F(ToolFileTest, SampleFilesLoadWithoutMessages) {
  definition_files.tool_file_path = SamplePath("SAMPLE.TTL");
  ReadToolTable();
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_TOOL], DEF_WATCHED);
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR], DEF_WATCHED);
  EXPECT_TRUE(message_box_log.empty());
  // Index 0 is a filler, so that the index equals the magazine number.
  const int32_t want[] = {0,           TOOL_BALL,   TOOL_FLAT,   TOOL_BULL,   TOOL_TAPER_BALL, TOOL_VERTICAL,
                          TOOL_OVAL,   TOOL_RADIUS, TOOL_KEGAKI, TOOL_BULL,   TOOL_GENERAL};
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(S(n).defined, 1) << n;
    EXPECT_EQ(S(n).type, want[n]) << n;
  }
  EXPECT_EQ(arbor_shape_records[1].defined, 1);
  EXPECT_EQ(arbor_shape_records[1].kind, ARBOR_STEPS);
  EXPECT_EQ(arbor_shape_records[1].count, 4);
  EXPECT_EQ(arbor_shape_records[8].defined, 0);
  EXPECT_EQ(arbor_shape_records[9].kind, ARBOR_PAIRS);
  EXPECT_EQ(current_tool_no, 1);
  EXPECT_EQ(current_tool_profile.current_tool.type, TOOL_BALL);
}

TEST(ToolShapeHelpers, RadiusMillOffset) {
  struct Case {
    double d, r, e, want;
  };
  // The cases fit Rd - R - sqrt(R * R - (R - E) * (R - E)), with the root replaced by R once E is
  // at least R: 10 - 2 - 2 = 6 for R = 2 and E = 3.
  const Case cases[] = {{20, 3, 3, 4}, {20, 2, 3, 6}, {20, 6, 3, 10 - 6 - std::sqrt(27.0)}, {20, 5, 0, 10 - 5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RadiusMillOffset(c.d, c.r, c.e), c.want) << c.r << " " << c.e;
}

TEST(ToolShapeHelpers, PercentOfToolAreaAndPercentBeforeComma) {
  float v = 100;
  PercentOfToolArea(&v, 10);
  EXPECT_NEAR(v, 78.5398f, 1e-3);
  struct Case {
    const char* text;
    int want;
  };
  // A comma is required: "50%" alone gives 0, and a percent sign behind the comma belongs to the
  // next value.
  const Case cases[] = {{"50%, 10", 1}, {"50, 10%", 0}, {"50%", 0}, {"", 0}, {"5 % ,", 1}};
  for (const auto& c : cases) EXPECT_EQ(HasPercentBeforeComma(c.text), c.want) << c.text;
}

TEST(ToolShapeHelpers, LimitTaperWidth) {
  // Between the smallest width the corner allows and the width at the flute end.
  const double h = 5, r = 1, tau = 10 * kPi / 180;
  // For these numbers the bounds are about 10.29 and 24.11, so 1 is raised, 12 is kept and 1000 is
  // lowered.
  const double smallest = 2 * (h + r * std::sin(tau) / std::tan(tau / 2 + kPi / 4));
  const double largest = 2 * (h + std::tan(tau) * 40);
  struct Case {
    float w;
    double want;
  };
  const Case cases[] = {{1.0f, smallest}, {12.0f, 12.0}, {1000.0f, largest}};
  for (const auto& c : cases) {
    float w = c.w;
    LimitTaperWidth(10, 1, 0, 10, 40, &w);
    EXPECT_NEAR(w, c.want, 1e-4) << c.w;
  }
  // tan 45 counts as exactly 1.
  float w = 1000;
  LimitTaperWidth(10, 0, 0, 45, 20, &w);
  EXPECT_FLOAT_EQ(w, 2 * (5 + 20));
}

}  // namespace
