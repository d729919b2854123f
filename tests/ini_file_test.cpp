// The settings-file layer: the private-profile reading rules and the
// write-back that keeps every other byte of the file.
#include <sys/stat.h>

#include <string>

#include "common/ini.h"
#include "test_support.h"

namespace {

IniFile LoadFixture(const std::string& name) {
  IniFile ini;
  EXPECT_EQ(LoadIniFile(TestDataPath("settings/" + name), &ini), 1);
  return ini;
}

struct StringCase {
  const char* section;
  const char* key;
  size_t capacity;
  int found;
  const char* expected;
};

TEST(IniReadTest, StringRules) {
  IniFile ini = LoadFixture("read_rules.ini");
  const StringCase cases[] = {
      // Names compare case-insensitively; the first key and first section win.
      {"TABLE", "Key1", 255, 1, "first"},
      {"table", "OTHER", 255, 0, "default"},
      // Keys and values are trimmed of blanks and tabs.
      {"Table", "Spaced Key", 255, 1, "value with blanks"},
      // One pair of matching quotes is removed, the blanks inside stay.
      {"Table", "Quoted", 255, 1, "  keep inner blanks  "},
      {"Table", "Single", 255, 1, "single"},
      {"Table", "Mismatch", 255, 1, "\"open"},
      {"Table", "OnlyQuote", 255, 1, "\""},
      // Present but empty is "" and not the default; a line without "=" is
      // a key with an empty value.
      {"Table", "Empty", 255, 1, ""},
      {"Table", "NoEquals", 255, 1, ""},
      {"Table", "Missing", 255, 0, "default"},
      {"Missing", "KEY1", 255, 0, "default"},
      // No comment syntax.
      {"Table", "Comment", 255, 1, "1 ; not a comment"},
      {"Table", ";Hidden", 255, 1, "2"},
      {"Table", "Hidden", 255, 0, "default"},
      // Capacity cuts never split a two-byte character.
      {"Table", "Jp", 255, 1, "\x82\xa0\x82\xa2\x82\xa4"},
      {"Table", "Jp", 3, 1, "\x82\xa0"},
      {"Table", "Jp", 4, 1, "\x82\xa0\x82\xa2"},
      {"Table", "KEY1", 2, 1, "fi"},
      {"Table", "Missing", 3, 0, "def"},
      // A section name whose two-byte character ends in the byte of "]".
      {"A\x81\x5d", "Dbcs", 255, 1, "yes"},
      {"Trimmed", "T", 255, 1, "1"},
  };
  for (const StringCase& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(IniGetString(ini, c.section, c.key, "default", c.capacity, &out), c.found) << c.section << "/" << c.key;
    EXPECT_EQ(out, c.expected) << c.section << "/" << c.key << " cap " << c.capacity;
  }
}

TEST(IniReadTest, IntegerRules) {
  IniFile ini = LoadFixture("read_rules.ini");
  const struct {
    const char* key;
    int expected;
  } cases[] = {
      {"Int1", -12},    // blanks skipped, reading stops at the first non-digit
      {"Int2", 0},      // no digits
      {"Int3", 77},     // empty value: the default
      {"Int4", 42},     // quotes removed first
      {"Missing", 77},  // missing key: the default
  };
  for (const auto& c : cases) EXPECT_EQ(IniGetInt(ini, "Table", c.key, 77), c.expected) << c.key;
}

TEST(IniReadTest, MissingFileReadsDefaults) {
  IniFile ini;
  EXPECT_EQ(LoadIniFile("/nonexistent/dir/kiruta.ini", &ini), 0);
  std::string out;
  EXPECT_EQ(IniGetString(ini, "Table", "KEY1", "atc.ttl", 255, &out), 0);
  EXPECT_EQ(out, "atc.ttl");
  EXPECT_EQ(IniGetInt(ini, "Save", "X", -1), -1);
}

TEST(IniReadTest, LfOnlyAndMissingFinalLineEnd) {
  IniFile ini;
  SetIniBytes(&ini, "[S]\nA=1\nB = 2");
  std::string out;
  EXPECT_EQ(IniGetString(ini, "S", "B", "", 255, &out), 1);
  EXPECT_EQ(out, "2");
  // Keys before any section belong to none.
  SetIniBytes(&ini, "A=1\n[S]\nB=2\n");
  EXPECT_EQ(IniGetString(ini, "S", "A", "none", 255, &out), 0);
}

class IniWriteTest : public TempDirTest {};

TEST_F(IniWriteTest, WriteBackKeepsEveryOtherByte) {
  std::string path = Path("kiruta.ini");
  WriteFileBytes(path, ReadFileBytes(TestDataPath("settings/writeback_before.ini")));
  IniFile ini;
  ASSERT_EQ(LoadIniFile(path, &ini), 1);
  EXPECT_EQ(IniSetString(&ini, "save", "display", "1"), 1);      // in place, key spelling of the file kept
  EXPECT_EQ(IniSetString(&ini, "Define", "NEW KEY", "5"), 1);    // after the last line of its section
  EXPECT_EQ(IniSetString(&ini, "Other", "Y", "2"), 1);           // last line had no line end
  EXPECT_EQ(IniSetString(&ini, "New", "K", "v"), 1);             // new section at the end
  ASSERT_EQ(SaveIniFile(path, ini), 1);
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(TestDataPath("settings/writeback_after.ini")));

  // Writing the same values again changes nothing.
  ASSERT_EQ(LoadIniFile(path, &ini), 1);
  std::string before = ini.bytes;
  IniSetString(&ini, "SAVE", "DISPLAY", "1");
  IniSetString(&ini, "Define", "NEW KEY", "5");
  EXPECT_EQ(ini.bytes, before);
}

TEST_F(IniWriteTest, WrittenValuesReadBack) {
  IniFile ini;
  const struct {
    const char* section;
    const char* key;
    const char* value;
    const char* read_back;
  } cases[] = {
      {"Define", "WORK COLOR", "(1,2,3)", "(1,2,3)"},
      {"Define", "EMPTY", "", ""},
      {"Define", "CP932", "\x95\x5c\x8e\xa6", "\x95\x5c\x8e\xa6"},
      // A value cannot span lines: it is cut at its first line break, so no
      // other key can be slipped into the file.
      {"Define", "INJECT", "1\r\n[Save]\r\nDISPLAY=1", "1"},
  };
  for (const auto& c : cases) ASSERT_EQ(IniSetString(&ini, c.section, c.key, c.value), 1);
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(IniGetString(ini, c.section, c.key, "?", 255, &out), 1) << c.key;
    EXPECT_EQ(out, c.read_back) << c.key;
  }
  EXPECT_EQ(IniGetInt(ini, "Save", "DISPLAY", -5), -5);
  EXPECT_EQ(ini.bytes.find('\r'), std::string::npos);  // a new file gets LF line ends
}

TEST_F(IniWriteTest, RefusesNamesThatALineCannotHold) {
  IniFile ini;
  EXPECT_EQ(IniSetString(&ini, "", "K", "v"), 0);
  EXPECT_EQ(IniSetString(&ini, "S]", "K", "v"), 0);
  EXPECT_EQ(IniSetString(&ini, "S", "K=1", "v"), 0);
  EXPECT_EQ(IniSetString(&ini, "S", "K\n", "v"), 0);
  EXPECT_EQ(IniSetString(&ini, "S", " K", "v"), 0);
  EXPECT_TRUE(ini.bytes.empty());
}

TEST_F(IniWriteTest, SingleKeyWriteCreatesAndUpdates) {
  std::string path = Path("new.ini");
  ASSERT_EQ(WriteIniString(path, "Define", "SPECIFIED POINT", "(1,2,3)"), 1);
  ASSERT_EQ(WriteIniString(path, "Define", "NEW CONTROL POINT", "CURRENT"), 1);
  ASSERT_EQ(WriteIniString(path, "Define", "SPECIFIED POINT", "(4,5,6)"), 1);
  EXPECT_EQ(ReadFileBytes(path), "[Define]\nSPECIFIED POINT=(4,5,6)\nNEW CONTROL POINT=CURRENT\n");
}

TEST_F(IniWriteTest, FailuresLeaveTheOldFile) {
  // A directory in the way cannot be read, and is not replaced.
  ASSERT_EQ(::mkdir(Path("dir.ini").c_str(), 0700), 0);
  std::string error;
  EXPECT_EQ(WriteIniString(Path("dir.ini"), "S", "K", "v", &error), 0);
  EXPECT_FALSE(error.empty());
  // A missing directory cannot take the file.
  error.clear();
  EXPECT_EQ(WriteIniString(Path("missing/kiruta.ini"), "S", "K", "v", &error), 0);
  EXPECT_FALSE(error.empty());
}

}  // namespace
