// Reading the machine definition file: keywords -> parameters, ATC types,
// attachments and their limits, a missing file, the sample machine.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/types_definitions.h"
#include "common/types_tool.h"
#include "nc/machine_file.h"
#include "test_support.h"

namespace {

// machine_definition is global and reading does not clear all of it, so each test starts from a
// default one. Between two Read calls of the same test the values stay.
class MachineFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    machine_definition = MachineDefinition{};
  }
  // Overwrites the same m.mtl each time and points definition_files at it, so the parser runs on
  // exactly the given text.
  void Read(const std::string& text) {
    WriteFileBytes(Path("m.mtl"), text);
    definition_files.machine_file_path = Path("m.mtl");
    ReadMachineDefinition();
  }
  const MachineDefinition& M() const { return machine_definition; }
};

// Axis parameters lie in sequence, so Y and Z are the X index plus 1 and 2. Each row has an index
// of its own, so a value left by an earlier row cannot make a later one pass.
TEST_F(MachineFileTest, KeywordsSetTheirParameters) {
  struct Case {
    const char* line;
    int index;
    float want;
  };
  const Case cases[] = {
      {"TOOL CHANGE TIME = 2.5", MP_TOOL_CHANGE_TIME, 2.5f},
      {"RAPID(X) = 36000", MP_RAPID_X, 36000},
      {"RAPID(Y) = 35000", MP_RAPID_X + 1, 35000},
      {"rapid(z) = 30000", MP_RAPID_X + 2, 30000},
      {"RAPID ACCELERATION(X) = 0.5", MP_RAPID_ACCEL_X, 0.5f},
      {"RAPID ACCELERATION(Z) = 0.4", MP_RAPID_ACCEL_X + 2, 0.4f},
      {"MAXIMUM FEEDRATE(Y) = 12000", MP_MAX_FEED_X + 1, 12000},
      {"ACCELERATION(Y) = 0.2", MP_CUT_ACCEL_X + 1, 0.2f},
      {"MAXIMUM ACCELERATION(Z) = 0.25", MP_CUT_ACCEL_X + 2, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The rows end in CR LF, while other reads use a bare LF; both endings have to work.
    Read(std::string(c.line) + "\r\n");
    EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_MACHINE], DEF_WATCHED);
    EXPECT_FLOAT_EQ(M().machine_params[c.index], c.want);
  }
  // Without an axis the keyword sets all three, replacing the 12000 that a row above left for Y.
  Read("MAXIMUM FEEDRATE = 8000\n");
  for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(M().machine_params[MP_MAX_FEED_X + a], 8000);
}

// The second file does not mention RAPID(X), so 1234 must remain. The Y rapid and the X
// acceleration were set by neither file and show the defaults 10000 and 0.3.
TEST_F(MachineFileTest, ParametersAreNotResetByARead) {
  Read("RAPID(X) = 1234\n");
  Read("NAME = OTHER\n");
  EXPECT_FLOAT_EQ(M().machine_params[MP_RAPID_X], 1234);
  EXPECT_FLOAT_EQ(M().machine_params[MP_RAPID_X + 1], 10000);
  EXPECT_FLOAT_EQ(M().machine_params[MP_CUT_ACCEL_X], 0.3f);
  EXPECT_EQ(M().machine_name, "OTHER");
}

// Only one digit of each number after T is kept: "T12,2" gives 1 and 2, "T1,99" gives 1 and 9. An
// unknown type falls back to DIRECT.
TEST_F(MachineFileTest, AtcTypes) {
  struct Case {
    const char* line;
    int32_t type, split, digits;
  };
  const Case cases[] = {
      {"ATC TYPE = WAIT2", ATC_WAIT2, 0, 0}, {"ATC TYPE = WAIT", ATC_WAIT, 0, 0},
      {"ATC TYPE = DIRECT", ATC_DIRECT, 0, 0}, {"ATC TYPE = DIRECT T12,2", ATC_DIRECT, 1, 2},
      {"ATC TYPE = DIRECT T1,99", ATC_DIRECT, 1, 9}, {"ATC TYPE = OTHER", ATC_DIRECT, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Read("ATC TYPE = WAIT\n");  // a read starts from DIRECT again
    Read(std::string(c.line) + "\n");
    EXPECT_EQ(M().atc_type, c.type);
    EXPECT_EQ(M().t_code_split, c.split);
    EXPECT_EQ(M().t_code_split_digits, c.digits);
  }
}

// attachment_ids is counted from 1 and maps a position to an attachment number, which in turn
// indexes attachment_records. Number 11 is not listed; number 2 is listed but stays undefined
// because it has no shape.
TEST_F(MachineFileTest, Attachments) {
  Read("ATTACHMENT 3 = SQUARE 160, 80, 260, 150, 0, 99, 300, 10\n"
       "ATTACHMENT 11 = SQUARE 1, 1\n"
       "ATTACHMENT 2\n"
       "INI ATTACHMENT 2\n");
  ASSERT_EQ(M().attachment_count, 2);
  EXPECT_EQ(M().attachment_ids[1], 3);
  EXPECT_EQ(M().attachment_ids[2], 2);
  EXPECT_EQ(M().attachment_initial, 2);
  const AttachmentShape& a = M().attachment_records[3];
  EXPECT_EQ(a.defined, 1);
  EXPECT_EQ(a.form, 0);
  // The numbers are read as width and length pairs: 160 x 80, 260 x 150, then width 0 stops, so
  // the pair 300, 10 is not used.
  ASSERT_EQ(a.section_count, 2);  // a width of 0 ends the sections
  EXPECT_FLOAT_EQ(a.widths[1], 260);
  EXPECT_FLOAT_EQ(a.lengths[1], 150);
  EXPECT_EQ(M().attachment_records[2].defined, 0);

  // Five sections at most.
  Read("ATTACHMENT 4 = SQUARE 1,1,2,2,3,3,4,4,5,5,6,6\n");
  EXPECT_EQ(M().attachment_records[4].section_count, ATTACHMENT_MAX_SECTIONS);
  // A position beyond the list is not taken.
  Read("ATTACHMENT 4 = SQUARE 1,1\nINI ATTACHMENT 99\n");
  EXPECT_EQ(M().attachment_initial, 0);
}

// Numbers 0 to 9 fill the list. The next attachment stops the reading, so the tool change time
// after it is not seen and keeps its default of 1.
TEST_F(MachineFileTest, AnAttachmentAfterTenEndsTheFile) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "ATTACHMENT " + std::to_string(i) + " = SQUARE 10, 10\n";
  text += "ATTACHMENT 10 = SQUARE 10, 10\nTOOL CHANGE TIME = 9\n";
  Read(text);
  EXPECT_EQ(M().attachment_count, 10);
  EXPECT_FLOAT_EQ(M().machine_params[MP_TOOL_CHANGE_TIME], 1.0f);
}

// A missing file keeps parameters and attachments, but the ATC type still returns to DIRECT,
// although the earlier read had set WAIT.
TEST_F(MachineFileTest, MissingFileKeepsTheValues) {
  Read("ATC TYPE = WAIT\nRAPID(X) = 500\nATTACHMENT 1 = SQUARE 5, 5\n");
  definition_files.machine_file_path = Path("absent.mtl");
  ReadMachineDefinition();
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_MACHINE], DEF_MISSING);
  EXPECT_FLOAT_EQ(M().machine_params[MP_RAPID_X], 500);
  EXPECT_EQ(M().attachment_count, 1);
  EXPECT_EQ(M().atc_type, ATC_DIRECT);
}

TEST_F(MachineFileTest, SampleMachineLoads) {
  definition_files.machine_file_path = SamplePath("VMC_3AXIS.MTL");
  ReadMachineDefinition();
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_MACHINE], DEF_WATCHED);
  EXPECT_EQ(M().machine_name, "VMC-3AX SAMPLE");
  EXPECT_EQ(M().atc_type, ATC_WAIT);
  EXPECT_FLOAT_EQ(M().machine_params[MP_RAPID_X + 2], 30000);
  EXPECT_FLOAT_EQ(M().machine_params[MP_MAX_FEED_X], 20000);
  EXPECT_EQ(M().attachment_count, 1);
  EXPECT_EQ(M().attachment_initial, 1);
  // Goes from position 1 to the attachment number and from there to its record; using the position
  // as record index would be wrong in general.
  EXPECT_EQ(M().attachment_records[M().attachment_ids[1]].section_count, 2);
}

}  // namespace
