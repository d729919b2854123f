// The shared helpers: file opening by CP932 names, path joining and
// splitting, Shift-JIS character search, shortcuts, bounded formatting,
// dialog number fields, the one-operator evaluator and thousands separators.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <filesystem>
#include <string>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "platform/shell_helpers.h"
#include "test_support.h"

namespace {

// Installed in SetUp through UseScriptedMessageAnswers, so a message box that a test did not
// expect makes that test fail instead of waiting for a user. The texts are CP932 and are converted
// to keep the failure output readable.
void FailOnUnscripted(const MessageBoxRecord& box) {
  ADD_FAILURE() << "unscripted message box: " << Cp932ToUtf8(box.text) << " / " << Cp932ToUtf8(box.caption);
}

// Gives each test a main window and a dialog owned by it. Message core, scripted answers, clock
// and english_texts are global state, so SetUp puts them in a known state before creating the
// windows.
class PlatformHelpersTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    ResetMessageAnswers();
    UseScriptedMessageAnswers(FailOnUnscripted);
    UseVirtualClock(0);
    english_texts = 1;
    main_ = CreatePlatformWindow(WINDOW_MAIN, nullptr, NO_WINDOW);
    dialog_ = CreatePlatformWindow(WINDOW_DIALOG, nullptr, main_);
  }
  void TearDown() override {
    // Has to come before ResetMessageAnswers: a scripted answer that no box used means an expected
    // message never appeared.
    EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
    ResetMessageCore();
    ResetMessageAnswers();
    UseSteadyClock();
    TempDirTest::TearDown();
  }
  WindowId main_ = NO_WINDOW;
  WindowId dialog_ = NO_WINDOW;
};

// "表" and "ソ" end in 0x5C in CP932: the byte of '\' that is no separator.
const std::string kHyo = "表";
const std::string kSo = "ソ";

// The path tests rest on this one: if the literals were compiled as UTF-8, 表 would take three
// bytes, hold no 0x5C, and the trail-byte rows would prove nothing.
TEST_F(PlatformHelpersTest, Cp932TrailBytesAreBackslashes) {
  ASSERT_EQ(kHyo.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(kHyo[1]), 0x5C);
  EXPECT_EQ(static_cast<unsigned char>(kSo[1]), 0x5C);
}

// The added separator follows the directory: '\' where it uses only '\', otherwise '/', as for
// "nc" and the mixed "d:/x\y". An empty directory adds no separator, while an empty name still
// gets one.
TEST_F(PlatformHelpersTest, JoinPathTable) {
  struct Case { std::string dir, name, joined; };
  const Case cases[] = {
      {"C:\\NC", "a.nc", "C:\\NC\\a.nc"},
      {"C:\\NC\\", "a.nc", "C:\\NC\\a.nc"},
      {"", "a.nc", "a.nc"},
      {"/tmp/nc", "a.nc", "/tmp/nc/a.nc"},
      {"/tmp/nc/", "a.nc", "/tmp/nc/a.nc"},
      {"nc", "a.nc", "nc/a.nc"},
      {"C:\\" + kHyo, "a.nc", "C:\\" + kHyo + "\\a.nc"},  // the trailing 0x5C is a trail byte
      {"d:/x\\y", "a", "d:/x\\y/a"},
      {"C:\\NC", "", "C:\\NC\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

// In each row the directory, which keeps its separator or drive colon, plus the name with
// extension gives the path back. The extension is cut at the last dot only, so job.b.nc becomes
// job.b.
TEST_F(PlatformHelpersTest, PathFileNameAndDirectoryTable) {
  struct Case { std::string path, with_ext, without_ext, dir; };
  const Case cases[] = {
      {"C:\\NC\\prog.nc", "prog.nc", "prog", "C:\\NC\\"},
      {"/home/u/job.b.nc", "job.b.nc", "job.b", "/home/u/"},
      {"prog.nc", "prog.nc", "prog", ""},
      {"prog", "prog", "prog", ""},
      {"C:prog.nc", "prog.nc", "prog", "C:"},
      {"C:\\" + kHyo + "\\x.nc", "x.nc", "x", "C:\\" + kHyo + "\\"},
      {"d\\" + kSo + ".nc", kSo + ".nc", kSo, "d\\"},
      {"C:\\NC\\", "", "", "C:\\NC\\"},
      {"", "", "", ""},
      {"a/b\\c.TTL", "c.TTL", "c", "a/b\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPathFileName(c.path, 1), c.with_ext) << c.path;
    EXPECT_EQ(GetPathFileName(c.path, 0), c.without_ext) << c.path;
    EXPECT_EQ(GetPathDirectory(c.path), c.dir) << c.path;
  }
}

// The index is a byte offset, with -1 for not found. In "x\表" the bytes at 1 and 3 are both 0x5C,
// but 3 is a trail byte, so the answer is 1; a plain backward search would return 3.
TEST_F(PlatformHelpersTest, FindLastCharDbcsSkipsTrailBytes) {
  struct Case { std::string text; char c; int index; };
  const Case cases[] = {
      {"a\\b\\c", '\\', 3},
      {kHyo, '\\', -1},
      {"x\\" + kHyo, '\\', 1},
      {kSo + "." + kSo, '.', 2},
      {"ab", 'x', -1},
      {"", 'x', -1},
      {std::string("a\x81"), 'a', 0},  // a lead byte at the very end stands alone
  };
  for (const Case& c : cases) {
    const char* p = FindLastCharDbcs(c.text, c.c);
    if (c.index < 0) {
      EXPECT_EQ(p, nullptr) << c.text;
    } else {
      // Must stop the test on null, because the next line subtracts pointers. The result points
      // into c.text itself, so it is valid only while that string is alive and unchanged.
      ASSERT_NE(p, nullptr) << c.text;
      EXPECT_EQ(p - c.text.data(), c.index) << c.text;
    }
  }
}

// The return value says whether an operator was applied; the result is written in both cases. A
// sign or exponent minus is not an operator: "-2--3" is -2 - (-3) = 1 and "1e-3+2" is 2.001.
// Division by zero keeps the left operand, a missing right operand leaves 3 for "3-", and text
// without a leading number gives 0.
TEST_F(PlatformHelpersTest, EvaluateSimpleExpressionTable) {
  struct Case { const char* text; double result; int ret; };
  const Case cases[] = {
      {"10+5", 15, 1},     {"-3*2", -6, 1},     {"7", 7, 0},        {"8/2", 4, 1},
      {"8/0", 8, 1},       {"10-4", 6, 1},      {"2*-3", -6, 1},    {"-2--3", 1, 1},
      {"1.5*4", 6, 1},     {".5+.25", 0.75, 1}, {" 5 - 2", 3, 1},   {"1e-3+2", 2.001, 1},
      {"3-", 3, 1},        {"abc", 0, 0},       {"", 0, 0},         {"x-3", 0, 0},
      {"12.5\r\n", 12.5, 0},
  };
  for (const Case& c : cases) {
    // No row expects -999, so a call that returns without writing the result is caught.
    double r = -999;
    EXPECT_EQ(EvaluateSimpleExpression(c.text, &r), c.ret) << c.text;
    EXPECT_DOUBLE_EQ(r, c.result) << c.text;
  }
}

// Digits are grouped in threes from the right and a minus sign is not counted, so "-1234" gets one
// comma and "999999" gets none in front. Text with other characters, such as "12a4", comes back
// unchanged.
TEST_F(PlatformHelpersTest, InsertThousandsSeparatorsTable) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"123", "123"},         {"1234", "1,234"},     {"1234567", "1,234,567"}, {"0", "0"},
      {"", ""},               {"999999", "999,999"}, {"-1234", "-1,234"},      {"12a4", "12a4"},
      {"123456789012345", "123,456,789,012,345"},
  };
  for (const Case& c : cases) EXPECT_EQ(InsertThousandsSeparators(c.in), c.out) << c.in;
}

// The size includes the terminating zero and the return value is the number of bytes stored before
// it, not the length the full text would have had.
TEST_F(PlatformHelpersTest, FormatIntoBufferCutsToFit) {
  char buf[64];
  EXPECT_EQ(FormatIntoBuffer(buf, sizeof buf, "%9.3f", 12.5), 9);
  EXPECT_STREQ(buf, "   12.500");
  // Six bytes leave room for five characters, so the nine of "   12.500" are cut after "   12".
  EXPECT_EQ(FormatIntoBuffer(buf, 6, "%9.3f", 12.5), 5);
  EXPECT_STREQ(buf, "   12");
  EXPECT_EQ(FormatIntoBuffer(buf, 4, "%s", "aあい"), 3);  // never half a character
  EXPECT_STREQ(buf, "aあ");
  // A size of 1 holds only the terminator: the buffer becomes an empty string, and the old content
  // does not stay.
  EXPECT_EQ(FormatIntoBuffer(buf, 1, "%d", 42), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(FormatIntoBuffer(nullptr, 10, "%d", 42), 0);
  EXPECT_EQ(FormatIntoBuffer(buf, sizeof buf, "%d", 1234567), 7);
  EXPECT_STREQ(buf, "1234567");
}

// SetDlgItemDouble leaves its text both in the dialog item and in the global field_text_buffer, so
// the next call overwrites the buffer.
TEST_F(PlatformHelpersTest, DialogNumberFields) {
  SetDlgItemDouble(dialog_, 1000, "%10.3f", 1.5);
  EXPECT_EQ(GetDialogItemText(dialog_, 1000), "     1.500");
  EXPECT_STREQ(field_text_buffer, "     1.500");
  EXPECT_DOUBLE_EQ(GetDlgItemDouble(dialog_, 1000), 1.5);
  // A format longer than the field buffer is cut to 24 characters.
  SetDlgItemDouble(dialog_, 1001, "%30.3f", 2.0);
  EXPECT_EQ(GetDialogItemText(dialog_, 1001).size(), 24u);
  struct Case { const char* text; double value; double expression; };
  const Case cases[] = {
      {"12.5", 12.5, 12.5},
      {"10+5", 10, 15},
      {"-3*2", -3, -6},
      {"abc", 0, 0},
      {"", 0, 0},
      {"1234567890123456789012345", 123456789012345678901234.0, 123456789012345678901234.0},  // 24 read
  };
  // The same item is read in two ways: GetDlgItemDouble stops after the first number, so "10+5"
  // gives 10, while GetDlgItemExpression works it out to 15.
  for (const Case& c : cases) {
    SetDialogItemText(dialog_, 1002, c.text);
    EXPECT_DOUBLE_EQ(GetDlgItemDouble(dialog_, 1002), c.value) << c.text;
    EXPECT_DOUBLE_EQ(GetDlgItemExpression(dialog_, 1002), c.expression) << c.text;
  }
  // Item 1000 still holds 1.5 in the dialog, so the 0 comes from the missing window and not from
  // an empty field.
  EXPECT_DOUBLE_EQ(GetDlgItemDouble(NO_WINDOW, 1000), 0.0);
}

TEST_F(PlatformHelpersTest, ResolveShortcutLeavesThePathOnFailure) {
  // The explicit length keeps the zero bytes; built from the literal alone, the string would end
  // after "L".
  WriteFileBytes(Path("a.lnk"), std::string("L\0\0\0", 4));
  // Three ways to fail: a .lnk file with only four bytes of content, a .LNK name that does not
  // exist, and a name that is no shortcut.
  for (std::string p : {std::string("a.lnk"), std::string("C:\\x\\prog.LNK"), std::string("plain.nc")}) {
    std::string path = p;
    size_t len = 0;
    EXPECT_EQ(ResolveShortcut(&path, &len), 0);
    EXPECT_EQ(path, p);
    // The length is filled in on failure too, 5 for "a.lnk", so a caller can use path and length
    // without checking the result.
    EXPECT_EQ(len, p.size());
  }
}

TEST_F(PlatformHelpersTest, OpenFileStreamFindsNamesLikeTheSystem) {
  std::string data = TestDataPath("platform");
  struct Case { std::string name; int opens; };
  const Case cases[] = {
      {data + "/Sample.NC", 1},
      {data + "/sample.nc", 1},               // case-insensitive fallback
      {data + "\\SAMPLE.nc", 1},              // either separator
      {data + "/missing.nc", 0},
      {data, 0},                              // a directory is not a file
      {"", 0},
  };
  for (const Case& c : cases) {
    FILE* f = OpenFileStream(c.name, "rb");
    EXPECT_EQ(f != nullptr, c.opens != 0) << c.name;
    if (f) {
      char line[32] = {};
      ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
      // Reading the first line shows that the looser spellings reach the same sample file and not
      // merely some file that opens.
      EXPECT_STREQ(line, "G00 X0 Y0\n");
      std::fclose(f);
    }
  }
  // Writing into a directory found case-insensitively.
  ASSERT_EQ(mkdir(Path("Out").c_str(), 0777), 0);
  // The relative name is resolved in the test's temporary directory, where only "Out" exists. The
  // file itself is new, so just the directory part can be matched without regard to case.
  FILE* w = OpenFileStream("out/new.txt", "w");
  ASSERT_NE(w, nullptr);
  std::fclose(w);
  EXPECT_EQ(ReadFileBytes(Path("Out/new.txt")), "");
}

TEST_F(PlatformHelpersTest, LongPathNameTakesTheDiskSpelling) {
  ASSERT_EQ(mkdir(Path("Work").c_str(), 0777), 0);
  WriteFileBytes(Path("Work/Part.DMF"), "x");
  std::string out;
  EXPECT_EQ(GetLongPathNameByFind("work\\part.dmf", &out, 260), 1);
  EXPECT_EQ(out, "Work/Part.DMF");
  // "Work/Part.DMF" has 13 characters and needs 14 bytes with its terminator, so a limit of 13 is
  // one too small.
  EXPECT_EQ(GetLongPathNameByFind("work/part.dmf", &out, 13), 0);  // does not fit
  EXPECT_EQ(GetLongPathNameByFind("work/none.dmf", &out, 260), 0);
}

TEST_F(PlatformHelpersTest, OpenFileForWriteCreatesTheMissingLevels) {
  // A folder two levels deep, neither there: both are made.
  FILE* deep = OpenFileForWrite(1, "logs/deep/kiruta.log", "logs/deep", 0);
  ASSERT_NE(deep, nullptr);
  std::fclose(deep);
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("logs/deep/kiruta.log")));
  FILE* f = OpenFileForWrite(1, "logs/kiruta.log", "logs", 1);
  ASSERT_NE(f, nullptr);
  std::fputs("one\n", f);
  std::fclose(f);
  f = OpenFileForWrite(1, "logs\\kiruta.log", "logs\\", 1);  // append, '\' names
  ASSERT_NE(f, nullptr);
  std::fputs("two\n", f);
  std::fclose(f);
  EXPECT_EQ(ReadFileBytes(Path("logs/kiruta.log")), "one\ntwo\n");
  f = OpenFileForWrite(0, "logs/kiruta.log", "", 0);  // write replaces
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(ReadFileBytes(Path("logs/kiruta.log")), "");
  EXPECT_TRUE(message_box_log.empty());
}

TEST_F(PlatformHelpersTest, OpenFileForWriteReportsOnlyWhenAsked) {
  // A folder that cannot be made: its first level is a file.
  WriteFileBytes(Path("a"), "x");
  EXPECT_EQ(OpenFileForWrite(0, "a/b/verify.txt", "a/b", 0), nullptr);
  EXPECT_TRUE(message_box_log.empty());
  ScriptMessageAnswer(ANSWER_OK, "Write protect", "a/b/verify.txt");
  EXPECT_EQ(OpenFileForWrite(0, "a/b/verify.txt", "a/b", 1), nullptr);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_EQ(message_box_log[0].caption, "a/b/verify.txt");
  EXPECT_EQ(message_box_log[0].flags & BOX_TOPMOST, static_cast<uint32_t>(BOX_TOPMOST));
  english_texts = 0;
  ScriptMessageAnswer(ANSWER_OK, "書き込み保護されています");
  EXPECT_EQ(OpenFileForWrite(0, "", "", 1), nullptr);
  english_texts = 1;
}

}  // namespace
