// Alarm texts: the wording of every code in both languages (against a CP932
// golden file), the state-dependent variants, and the box and log forms.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "cutting/alarm_text.h"
#include "platform/message_box.h"
#include "test_support.h"

namespace {

// Drives the alarm functions from global program state and checks what comes out.
// ComposeAlarmTexts is compared directly with the golden file, while ShowAlarmMessage and
// ReportAlarm are observed through message_box_log or through this string, which WriteToLog fills.
// The fixture gives each test the same starting state and an empty string.
std::string log_bytes;
// Appends instead of replacing, so a stray line end or a second write would show up in the exact
// comparisons below.
int WriteToLog(std::string_view bytes) {
  log_bytes.append(bytes);
  return 1;
}

struct Golden {
  std::string english, japanese;
};

// tests/data/alarm/alarm_texts.txt: case \t English \t Japanese, CP932.
std::map<std::string, Golden> LoadGolden() {
  std::map<std::string, Golden> out;
  std::istringstream in(ReadFileBytes(TestDataPath("alarm/alarm_texts.txt")));
  std::string line;
  while (std::getline(in, line)) {
    // Without a first tab, a + 1 wraps to 0, the second search fails as well and the line is
    // skipped. Splitting by bytes works in CP932 because the second byte of a character is never a
    // tab or a line feed.
    const size_t a = line.find('\t');
    const size_t b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    // The Japanese text runs to the end of the line. A repeated id replaces the earlier entry and
    // so lowers the count that the wording test expects.
    out[line.substr(0, a)] = Golden{line.substr(a + 1, b - a - 1), line.substr(b + 1)};
  }
  return out;
}

class AlarmTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    ResetMessageAnswers();
    log_bytes.clear();
    alarm_log_writer_hook = WriteToLog;
  }
  void TearDown() override {
    Reset();
    ResetMessageAnswers();
    // The hook and the language are globals, so they are put back for tests that run later in the
    // same process.
    alarm_log_writer_hook = nullptr;
    english_texts = 0;
  }
  // Sets the state the texts depend on to known values; the 37 is what the log lines show as (37).
  static void Reset() {
    controller_definition.rapid_mode = 0;
    controller_definition.eor_char = '%';
    pure_z_move = 0;
    cut_radius_range.cut_class = 0;
    nc_modal.spindle_speed = 0;
    settings.spindle_min = 0;
    nc_program.read_line_no = 37;
    nc_program.nc_error_column = 0;
    nc_program.nc_error_char = 0;
  }
};

TEST_F(AlarmTextTest, WordingTableInBothLanguages) {
  const std::map<std::string, Golden> golden = LoadGolden();
  // One entry per case below. Together with the lookup by id, this count makes the test fail if
  // the golden file holds an entry that no case uses.
  ASSERT_EQ(golden.size(), 26u);
  struct Case {
    const char* id;
    int32_t code;
    int32_t to_log;
    void (*setup)();
  } cases[] = {
      {"1", 1, 0, [] {}},
      {"1-unknown-g00", 1, 0, [] { controller_definition.rapid_mode = 9; }},
      {"1-unknown-g00-pure-z", 1, 0, [] { controller_definition.rapid_mode = 9; pure_z_move = 1; }},
      {"2", 2, 0, [] {}},
      {"3", 3, 0, [] {}},
      {"4", 4, 0, [] {}},
      {"5", 5, 0, [] {}},
      {"6", 6, 0, [] {}},
      {"7-class0", 7, 0, [] { cut_radius_range.cut_class = 0; }},
      {"7-class1", 7, 0, [] { cut_radius_range.cut_class = 1; }},
      {"7-class2", 7, 0, [] { cut_radius_range.cut_class = 2; }},
      {"7-class3", 7, 0, [] { cut_radius_range.cut_class = 3; }},
      {"7-class-1", 7, 0, [] { cut_radius_range.cut_class = -1; }},
      {"8", 8, 0, [] {}},
      {"9", 9, 0, [] {}},
      {"10-below-min", 10, 0, [] { settings.spindle_min = 1000; nc_modal.spindle_speed = 999.5; }},
      {"10-at-min", 10, 0, [] { settings.spindle_min = 1000; nc_modal.spindle_speed = 1000; }},
      {"101", 101, 0, [] {}},
      {"102", 102, 0, [] {}},
      {"103-box", 103, 0, [] {}},
      {"103-log", 103, 1, [] {}},
      {"104", 104, 0, [] { nc_program.nc_error_column = 5; nc_program.nc_error_char = '@'; }},
      {"105", 105, 0, [] { nc_program.nc_error_column = 12; }},
      {"106-box", 106, 0, [] {}},
      {"106-log", 106, 1, [] {}},
      {"107", 107, 0, [] {}},
  };
  for (const Case& c : cases) {
    // Must come before setup, so that a value such as rapid_mode = 9 does not carry over into the
    // next case.
    Reset();
    c.setup();
    SCOPED_TRACE(c.id);
    auto it = golden.find(c.id);
    ASSERT_NE(it, golden.end());
    std::string en, ja;
    ASSERT_EQ(ComposeAlarmTexts(c.code, c.to_log, &en, &ja), 1);
    EXPECT_EQ(en, it->second.english);
    EXPECT_EQ(ja, it->second.japanese);
  }
}

TEST_F(AlarmTextTest, CodesOutsideTheTableShowAndWriteNothing) {
  // 0 and 11 lie just outside the codes 1 to 10, and 100 just below 101.
  for (int32_t code : {0, 11, 100, 112, -3, 200}) {
    // Filled beforehand, so that the check for empty strings shows the call cleared them.
    std::string en = "x", ja = "y";
    EXPECT_EQ(ComposeAlarmTexts(code, 0, &en, &ja), 0);
    EXPECT_TRUE(en.empty() && ja.empty());
    ShowAlarmMessage(1, 0, "prog.nc", code);
    ShowAlarmMessage(1, 1, "prog.nc", code);
  }
  EXPECT_TRUE(message_box_log.empty());
  EXPECT_TRUE(log_bytes.empty());
}

TEST_F(AlarmTextTest, BoxFormTakesPathAsTextAndAlarmAsTitle) {
  const std::map<std::string, Golden> golden = LoadGolden();
  struct Case {
    int32_t code;
    int english;
    const char* id;
    bool english_side;
  } cases[] = {{106, 1, "106-box", true}, {106, 0, "106-box", false}, {103, 1, "103-box", true},
               {103, 0, "103-box", false}, {2, 0, "2", false}};
  for (const Case& c : cases) {
    // Drops the previous round's box, so that the size of 1 counts this call alone.
    ResetMessageAnswers();
    english_texts = c.english;
    ShowAlarmMessage(1, 0, "C:\\NC\\prog.nc", c.code);
    ASSERT_EQ(message_box_log.size(), 1u);
    const Golden& g = golden.at(c.id);
    EXPECT_EQ(message_box_log[0].text, "C:\\NC\\prog.nc");
    EXPECT_EQ(message_box_log[0].caption, c.english_side ? g.english : g.japanese);
    EXPECT_EQ(message_box_log[0].flags, static_cast<uint32_t>(BOX_TOPMOST));
  }
  EXPECT_TRUE(log_bytes.empty());
}

TEST_F(AlarmTextTest, LogFormWritesLineNumberAndTextWithoutLineEnd) {
  const std::map<std::string, Golden> golden = LoadGolden();
  english_texts = 1;
  ShowAlarmMessage(1, 1, "prog.nc", 106);
  EXPECT_EQ(log_bytes, "(37) - " + golden.at("106-log").english);
  log_bytes.clear();
  ShowAlarmMessage(1, 1, "prog.nc", 103);
  EXPECT_EQ(log_bytes, "(37) - " + golden.at("103-log").english);
  log_bytes.clear();
  english_texts = 0;
  // A second line number shows that the prefix follows the program state.
  nc_program.read_line_no = 4;
  ShowAlarmMessage(1, 1, "prog.nc", 106);
  EXPECT_EQ(log_bytes, "(4) - " + golden.at("106-log").japanese);
  EXPECT_TRUE(message_box_log.empty());
}

TEST_F(AlarmTextTest, TextsAreNeverUsedAsFormats) {
  english_texts = 1;
  nc_program.nc_error_column = 3;
  // If the composed text were passed on as a format string, this percent sign would start a
  // conversion.
  nc_program.nc_error_char = '%';
  ShowAlarmMessage(1, 1, "prog.nc", 104);
  EXPECT_EQ(log_bytes, "(37) - 3\"%\" - Invalid Character!");
  log_bytes.clear();
  // With english_texts at 1 the first of the two texts is logged. Interpreted as a format, %n
  // would write through an argument that was not given, so the bytes have to arrive unchanged.
  ReportAlarm(1, 1, "prog.nc", "%s%n%d", "%s");
  EXPECT_EQ(log_bytes, "(37) - %s%n%d");
  // A NUL error character would cut the text short; it is shown as '?'.
  nc_program.nc_error_char = '\0';
  std::string en, ja;
  ComposeAlarmTexts(104, 0, &en, &ja);
  EXPECT_EQ(en, "3\"?\" - Invalid Character!");
  // The start code is one character, whatever it is.
  controller_definition.eor_char = 's';
  ComposeAlarmTexts(103, 1, &en, &ja);
  EXPECT_EQ(en, "Start Code(s) is Not Found !");
}

}  // namespace
