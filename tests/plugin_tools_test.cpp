// Tools in the plug-in form: conversion both ways, the dimensions completed
// from the main values, and adoption of the NC-communication plug-in's tools
// into slot 0 (statuses remembered until the interpreter reset, the name
// kept, values checked). The plug-in entries are stand-ins in this file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/types_definitions.h"
#include "common/types_ncsource.h"
#include "common/types_tool.h"
#include "cutting/tool_profile.h"
#include "nc/motion_executor.h"
#include "nc/plugin_tools.h"

namespace {

// The braces set every member to zero, so a value not passed here is 0 in the record and not left
// undefined.
KrToolForm Form(int32_t code, float d, float r, float l) {
  KrToolForm f{};
  f.type_code = code;
  f.diameter = d;
  f.corner[0] = r;
  f.effective_length = l;
  return f;
}

// A plug-in record and the four values of the tool it must become. Values a case does not use are
// expected to be 0, so a pair taken over by mistake shows up.
struct PairCase {
  const char* name;
  KrToolForm form;
  int32_t type;
  float corner_centre_offset;
  float taper_diameter;
  float bottom_second;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class ToolFromPluginRecordTest : public ::testing::TestWithParam<PairCase> {};

// Takes the record by value and returns it, so the calls can be nested in the table without
// altering a shared record.
KrToolForm WithTaper(KrToolForm f, float angle, float width) {
  f.taper[0] = angle;
  f.taper[1] = width;
  return f;
}
KrToolForm WithBottomSecond(KrToolForm f, float v) {
  f.bottom_second = v;
  return f;
}

// Hand-derived: a T-throw tool of D 10 R 2 is a bull with its corner centre
// at 10/2 - 2 = 3; R 0 makes it flat; 2R = D makes it a ball.
const PairCase kPairCases[] = {
    {"TThrowBull", Form(7, 10, 2, 20), TOOL_BULL, 3.0f, 0.0f, 0.0f},
    {"TThrowFlat", Form(7, 10, 0, 20), TOOL_FLAT, 5.0f, 0.0f, 0.0f},
    {"TThrowBallWithTaperPair", WithTaper(Form(107, 10, 5, 20), 3, 12), TOOL_BALL, 0.0f, 12.0f, 0.0f},
    {"GeneralWithBothSeconds", WithBottomSecond(WithTaper(Form(1100, 10, 1, 20), 2, 14), 0.5f), TOOL_GENERAL, 0.0f,
     14.0f, 0.5f},
    {"GeneralWithBottomSecond", WithBottomSecond(WithTaper(Form(1000, 10, 1, 20), 2, 14), 0.5f), TOOL_GENERAL, 0.0f,
     0.0f, 0.5f},
    {"TaperBallWithWidth", WithTaper(Form(104, 3, 1, 20), 5, 6), TOOL_TAPER_BALL, 0.0f, 6.0f, 0.0f},
};

// The added 100 in the code decides whether the taper width is used: code 1100 with a width of 14
// gives a taper diameter of 14, while code 1000 with the same width gives 0. The second bottom
// value of 0.5 comes through in both.
TEST_P(ToolFromPluginRecordTest, ResolvesTheCodeAndPairs) {
  const PairCase& c = GetParam();
  ToolShape t;
  ToolFromPluginRecord(c.form, &t);
  EXPECT_EQ(t.type, c.type);
  EXPECT_FLOAT_EQ(t.corner_centre_offset, c.corner_centre_offset);
  EXPECT_FLOAT_EQ(t.taper_diameter, c.taper_diameter);
  EXPECT_FLOAT_EQ(t.bottom_second_value, c.bottom_second);
}

INSTANTIATE_TEST_SUITE_P(Codes, ToolFromPluginRecordTest, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return std::string(i.param.name); });

TEST(PluginToolGeometry, TThrowKeepsItsExtraValuesAndAFluteAtLeastR) {
  // The flute length of 1 is chosen shorter than the corner radius of 2, so the length must be
  // raised.
  KrToolForm f = Form(7, 10, 2, 1);
  f.corner[1] = 0.7f;
  f.extra[0] = 4;
  f.extra[1] = 5;
  ToolShape t;
  ToolFromPluginRecord(f, &t);
  EXPECT_FLOAT_EQ(t.plugin_corner_value, 0.7f);
  EXPECT_FLOAT_EQ(t.plugin_extra_values[0], 4);
  EXPECT_FLOAT_EQ(t.plugin_extra_values[1], 5);
  EXPECT_FLOAT_EQ(t.effective_length, 2);  // L = max(L, R)
  EXPECT_FLOAT_EQ(t.radial_corner_radius, 2);
  EXPECT_FLOAT_EQ(t.vertical_value, 0);
  // Back to the plug-in form: code 7 is gone (a bull now), the values stay.
  KrToolForm back{};
  // The first conversion turned the type into a bull, so it is set back by hand before the record
  // is written.
  t.type = TOOL_T_THROW;
  ConvertToolToPluginRecord(t, &back);
  EXPECT_FLOAT_EQ(back.corner[1], 0.7f);
  EXPECT_FLOAT_EQ(back.extra[0], 4);
  EXPECT_FLOAT_EQ(back.extra[1], 5);
}

TEST(PluginToolGeometry, TaperBallDiameterFollowsRadiusAndAngle) {
  // D = 2R (1 - sin 30) / cos 30 = 1 / 0.8660254 = 1.1547005.
  ToolShape t;
  t.type = TOOL_TAPER_BALL;
  t.corner_radius = 1;
  t.side_taper_angle = 30;
  // A bottom angle is given on purpose, to show that completing a taper ball clears it.
  t.bottom_angle = 7;
  t.effective_length = 20;
  CompleteToolGeometry(&t);
  EXPECT_NEAR(t.diameter, 1.1547005, 1e-6);
  EXPECT_FLOAT_EQ(t.bottom_angle, 0);
}

TEST(PluginToolGeometry, BallAndBullCompleteTheirCorner) {
  ToolShape ball;
  ball.type = TOOL_BALL;
  ball.diameter = 8;
  // The corner of a ball follows from its diameter alone, 8 / 2 = 4. The bull below keeps its
  // given corner of 1.5 and gets only the centre offset, 10 / 2 - 1.5 = 3.5.
  CompleteToolGeometry(&ball);
  EXPECT_FLOAT_EQ(ball.corner_radius, 4);
  EXPECT_FLOAT_EQ(ball.radial_corner_radius, 4);
  ToolShape bull;
  bull.type = TOOL_BULL;
  bull.diameter = 10;
  bull.corner_radius = 1.5f;
  CompleteToolGeometry(&bull);
  EXPECT_FLOAT_EQ(bull.corner_centre_offset, 3.5f);
  EXPECT_FLOAT_EQ(bull.radial_corner_radius, 1.5f);
}

TEST(PluginToolGeometry, TaperWidthAddsOneHundredToTheCode) {
  ToolShape t;
  t.type = TOOL_TAPER_BALL;
  t.taper_diameter = 6;
  KrToolForm f{};
  ConvertToolToPluginRecord(t, &f);
  EXPECT_EQ(f.type_code, 104);
  t.taper_diameter = 0;
  // Writes into the record that still holds 104, so the code must be set afresh and not added to.
  ConvertToolToPluginRecord(t, &f);
  EXPECT_EQ(f.type_code, 4);
}

TEST(PluginToolGeometry, LengthFormCarriesValueSixAndForLength3AlsoFourAndFive) {
  ToolLength l;
  l.kind = LENGTH_3;
  // The first number goes to values[5] for both kinds. The other two go to values[3] and
  // values[4], and only for LENGTH_3.
  const float form[3] = {40, 12, 13};
  ToolLengthFromPluginRecord(form, &l);
  EXPECT_FLOAT_EQ(l.values[5], 40);
  EXPECT_FLOAT_EQ(l.values[3], 12);
  EXPECT_FLOAT_EQ(l.values[4], 13);
  ToolLength two;
  two.kind = LENGTH_2;
  ToolLengthFromPluginRecord(form, &two);
  EXPECT_FLOAT_EQ(two.values[5], 40);
  EXPECT_FLOAT_EQ(two.values[3], 0);
  // Left without values on purpose of the call: the conversion itself has to write the 0 expected
  // in out[1].
  float out[3];
  ConvertToolLengthToPluginRecord(two, out);
  EXPECT_FLOAT_EQ(out[0], 40);
  EXPECT_FLOAT_EQ(out[1], 0);
}

// ---- adoption from the NC-communication plug-in -----------------------------------

struct Answer {
  // The status decides whether the entry is called at the next comment: 2 stops the calls until
  // the reset, while 0 and 1 let them go on.
  int32_t status = 1;
  int32_t type = TOOL_FLAT;
  float d = 10, r = 0, l = 30, shift = 0;
  int32_t pen = 3;
  std::string name = "PLUG D10";
};
Answer answer;
int tool_calls = 0;
int length_calls = 0;
int32_t length_status = 2;

// Hands out the current answer and counts the call. Only the first corner value is written, and
// the unnamed outputs stay as the caller set them. The name is cut to KR_NAME_BYTES with its
// closing zero.
void Tool(const char*, int32_t* type, float* d, float corner[2], float*, float*, float*, float*, float*, float* l,
          char name[KR_NAME_BYTES], float* shift, int32_t* pen, int32_t* status) {
  ++tool_calls;
  *type = answer.type;
  *d = answer.d;
  corner[0] = answer.r;
  *l = answer.l;
  *shift = answer.shift;
  *pen = answer.pen;
  std::snprintf(name, KR_NAME_BYTES, "%s", answer.name.c_str());
  *status = answer.status;
}

// Writes nothing but the status, so a test of the length call can watch only how often it is asked
// and what is remembered.
void Length(const char*, int32_t*, float*, float*, float*, float*, int32_t* status) {
  ++length_calls;
  *status = length_status;
}

class NcComAdoptionTest : public ::testing::Test {
 protected:
  // Tools 1 to 20 are balls of diameter 6 with pen 1, unlike the default answer of a flat tool of
  // diameter 10 with pen 3, so an adopted tool cannot be mistaken for one from the table. The
  // remembered statuses and both file flags are cleared, since they would carry over from the test
  // before.
  void SetUp() override {
    tool_table_capacity = 20;
    ASSERT_EQ(AllocToolArrays(), 1);
    for (int n = 1; n <= 20; ++n) {
      tool_shapes[n].defined = 1;
      tool_shapes[n].type = TOOL_BALL;
      tool_shapes[n].diameter = 6;
      tool_pen_table[n] = 1;
    }
    current_tool_no = 1;
    SelectTool(1, 1, 0.0);
    nccom_plugin = NcComPluginTable();
    nccom_plugin.tool = Tool;
    nccom_plugin.tool_length = Length;
    answer = Answer();
    tool_calls = length_calls = 0;
    length_status = 2;
    nccom_file_tool = nccom_file_tool_flag = 0;
    ResetNcComStatuses();
  }
  void TearDown() override {
    nccom_plugin = NcComPluginTable();
    nccom_file_tool = nccom_file_tool_flag = 0;
    FreeToolArrays();
  }
};

TEST_F(NcComAdoptionTest, AToolCommentBecomesToolZeroAndKeepsItsName) {
  ApplyNcToolPluginToText("(TOOL)\n");
  EXPECT_EQ(current_tool_no, 0);
  EXPECT_EQ(tool_shapes[0].type, TOOL_FLAT);
  EXPECT_FLOAT_EQ(tool_shapes[0].diameter, 10);
  EXPECT_EQ(tool_shapes[0].defined, 1);
  // The adopted record must not wipe the name given in the same call.
  EXPECT_EQ(tool_shapes[0].name, "PLUG D10");
  // The name has to reach the profile in use as well as the table, since the two hold separate
  // records.
  EXPECT_EQ(current_tool_profile.current_tool.name, "PLUG D10");
  EXPECT_EQ(current_tool_profile.plugin_tool_active, 1);
  EXPECT_EQ(tool_pen_table[0], 3);
}

TEST_F(NcComAdoptionTest, AnEmptyNameLeavesToolZeroWithoutOne) {
  // An old name is put in first, to show that an empty answer clears it instead of leaving it.
  tool_shapes[0].name = "old";
  answer.name = "";
  ApplyNcToolPluginToText("(TOOL)\n");
  EXPECT_TRUE(tool_shapes[0].name.empty());
}

TEST_F(NcComAdoptionTest, StatusTwoIsNotAskedAgainUntilTheReset) {
  ApplyNcToolPluginToText("(A)\n");
  ApplyNcToolPluginToText("(B)\n");
  EXPECT_EQ(length_calls, 1);  // answered 2 once
  EXPECT_EQ(NcComStatus(1), 2);
  answer.status = 0;
  ApplyNcToolPluginToText("(C)\n");
  ApplyNcToolPluginToText("(D)\n");
  // The tool entry answered 1 for A and B and 0 for C and D, and was called all four times. The
  // length entry answered 2 at A and was skipped from B on.
  EXPECT_EQ(tool_calls, 4);  // 0 (and 1) are asked again at every comment
  ResetNcComStatuses();
  ApplyNcToolPluginToText("(E)\n");
  EXPECT_EQ(length_calls, 2);
}

TEST_F(NcComAdoptionTest, PensOutsideTheEightAreClampedAndBadSizesNotAdopted) {
  // Pens run from 0 to 7, so 99 becomes 7 and the tool itself is still adopted.
  answer.pen = 99;
  ApplyNcToolPluginToText("(P)\n");
  EXPECT_EQ(tool_pen_table[0], 7);
  EXPECT_EQ(current_tool_profile.current_tool_pen, 7);
  // This is the 10 adopted at the first comment. Each bad answer below must leave it standing.
  const float kept = tool_shapes[0].diameter;
  for (float bad : {std::nanf(""), -3.0f, INFINITY}) {
    answer.d = bad;
    ApplyNcToolPluginToText("(Q)\n");
    EXPECT_FLOAT_EQ(tool_shapes[0].diameter, kept) << bad;
  }
  // Starts again from a good answer, so the type is the only fault in it. The diameter of 12
  // differs from the kept 10 and would show if the tool were adopted after all.
  answer = Answer();
  answer.type = 55;  // no such tool type
  answer.d = 12;
  ApplyNcToolPluginToText("(R)\n");
  EXPECT_FLOAT_EQ(tool_shapes[0].diameter, kept);
}

TEST_F(NcComAdoptionTest, TheSwitchOffAsksNothing) {
  // The other tests leave this entry empty and the plug-in is asked, so a missing switch counts as
  // on. Only an answer of 0 turns the calls off.
  nccom_plugin.switched_on = [] { return 0; };
  ApplyNcToolPluginToText("(TOOL)\n");
  EXPECT_EQ(tool_calls, 0);
  EXPECT_EQ(current_tool_no, 1);
}

TEST_F(NcComAdoptionTest, AFileToolSurvivesTheInterpreterReset) {
  // The tool for the whole file comes through an entry of its own, separate from the one called at
  // comments. Adopting it sets the two flags that the reset looks at.
  nccom_plugin.tool_f = Tool;
  ApplyNcComPluginToFile();
  EXPECT_EQ(nccom_file_tool, 1);
  EXPECT_EQ(nccom_file_tool_flag, 1);
  ResetInterpreter();
  EXPECT_EQ(tool_shapes[0].type, TOOL_FLAT);
  EXPECT_EQ(current_tool_profile.plugin_tool_active, 1);
  // Without the file flags the reset clears slot 0.
  nccom_file_tool = nccom_file_tool_flag = 0;
  ResetInterpreter();
  // A cleared slot 0 has -1 as its type and as its pen, not 0.
  EXPECT_EQ(tool_shapes[0].type, -1);
  EXPECT_EQ(tool_pen_table[0], -1);
  EXPECT_EQ(current_tool_profile.plugin_tool_active, 0);
}

}  // namespace
