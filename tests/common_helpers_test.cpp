// Shared helpers: rounding, locale-free numbers, CP932 text, the path policy,
// safe replace and the binary reader.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "common/binary_io.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/vector_math.h"
#include "test_support.h"

namespace {

// One row of the rounding table: the value passed in and the int expected back.
struct RoundCase {
  double in;
  int out;
};

TEST(RoundToNearestTest, HalvesGoAwayFromZero) {
  // Adding 0.5 and truncating would turn -1.5 into -1, so the negative rows pin rounding by sign.
  // 1e12 does not fit an int and converting it directly is undefined in C++, so the result must be
  // clamped first.
  const RoundCase cases[] = {
      {0.0, 0},   {0.5, 1},   {-0.5, -1}, {1.5, 2},    {-1.5, -2}, {2.4999, 2},
      {-2.4999, -2}, {-0.49, 0}, {1e12, 2147483647}, {-1e12, -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToNearest(c.in), c.out) << c.in;
  // NaN compares false with every limit, so a range clamp alone would let it through to the int
  // conversion; 0 is the agreed result.
  EXPECT_EQ(RoundToNearest(std::nan("")), 0);
}

TEST(VectorTest, CrossProductMayAliasItsInput) {
  double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  // The output is also the first operand. Storing a[0] = 0 before computing the third component
  // would make that 0*1 - 0*0 = 0 instead of 1*1 - 0*0 = 1, so the inputs must be read before any
  // result is stored.
  ComputeCrossProduct(a, b, a);
  EXPECT_DOUBLE_EQ(a[0], 0);
  EXPECT_DOUBLE_EQ(a[1], 0);
  EXPECT_DOUBLE_EQ(a[2], 1);
  double p[3] = {1, 2, 3}, q[3] = {4, 6, 3};
  // The differences are 3, 4 and 0, which gives exactly 5.
  EXPECT_DOUBLE_EQ(ComputePointDistance(p, q), 5.0);
}

struct ParseCase {
  const char* text;
  int ok;
  double value;
  // Characters consumed, counting leading blanks: "  -2.25X" uses 2 + 5 = 7 and stops at the X.
  size_t used;
};

// Runs each case in the C locale and under a comma-decimal locale: the
// result must not change.
TEST(NumberParseTest, SameUnderCommaDecimalLocale) {
  // Parsing takes the longest valid prefix. "1,5" ends at the comma in both locales, and "3e"
  // yields 3 with one character used because an exponent without digits is not part of the number.
  const ParseCase cases[] = {
      {"1.5", 1, 1.5, 3},      {"  -2.25X", 1, -2.25, 7}, {".5", 1, 0.5, 2},    {"-.5", 1, -0.5, 3},
      {"1,5", 1, 1.0, 1},      {"3e2", 1, 300.0, 3},      {"3e", 1, 3.0, 1},    {"+7", 1, 7.0, 2},
      {"abc", 0, 0.0, 0},      {"", 0, 0.0, 0},           {"-", 0, 0.0, 0},     {"\t12.", 1, 12.0, 4},
  };
  const char* locales[] = {"C", "de_DE.UTF-8"};
  int ran_german = 0;
  for (const char* loc : locales) {
    // setlocale returns null for a locale that is not installed and leaves the current one active,
    // so such a pass would prove nothing.
    if (!std::setlocale(LC_ALL, loc)) continue;
    if (std::string(loc) != "C") ran_german = 1;
    for (const auto& c : cases) {
      double v = 0;
      // No case expects 99, so a parser that forgets to store the count is noticed.
      size_t used = 99;
      EXPECT_EQ(ParseDouble(c.text, &v, &used), c.ok) << loc << " " << c.text;
      if (c.ok) {
        EXPECT_DOUBLE_EQ(v, c.value) << loc << " " << c.text;
        EXPECT_EQ(used, c.used) << loc << " " << c.text;
      }
    }
    EXPECT_EQ(FormatC("%.3f", 1.5), "1.500") << loc;
    // -2.25 is exact in binary and lies halfway, so one decimal gives -2.2 (ties to even); width 8
    // then adds four blanks.
    EXPECT_EQ(FormatC("%8.1f|%d", -2.25, 7), "    -2.2|7") << loc;
  }
  // The locale belongs to the whole process, and GTEST_SKIP returns from the test, so it has to be
  // restored first.
  std::setlocale(LC_ALL, "C");
  if (!ran_german) GTEST_SKIP() << "de_DE.UTF-8 locale is not installed";
}

TEST(NumberParseTest, IntegersSaturate) {
  int v = 0;
  size_t used = 0;
  // Overflow still counts as a successful parse; only the value is clamped to the int limit.
  EXPECT_EQ(ParseInt("99999999999", &v, &used), 1);
  EXPECT_EQ(v, 2147483647);
  EXPECT_EQ(ParseInt("-12ab", &v, &used), 1);
  EXPECT_EQ(v, -12);
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(ParseInt("x", &v), 0);
  EXPECT_EQ(AtoiC("  42"), 42);
}

TEST(Cp932Test, RoundTripKeepsTrailByte5C) {
  // "表示" : 0x95 0x5C 0x8E 0xA6 - the first character's trail byte is '\'.
  const std::string cp932 = "\x95\x5C\x8E\xA6";
  std::string utf8 = Cp932ToUtf8(cp932);
  EXPECT_EQ(utf8, "\xE8\xA1\xA8\xE7\xA4\xBA");
  EXPECT_EQ(Utf8ToCp932(utf8), cp932);
  // A Japanese literal in the source is compiled into CP932 bytes.
  EXPECT_EQ(std::string("表示"), cp932);
  // The trail byte is not a path separator and is not case-folded.
  EXPECT_EQ(NormalizePathSeparators("dir\\\x95\x5C.nc"), "dir/\x95\x5C.nc");
  // The trail byte 0x61 equals ASCII 'a'. Upper-casing byte by byte would change it to 0x41 and so
  // produce a different character.
  EXPECT_EQ(Cp932ToUpperAscii("a\x82\x61z"), "A\x82\x61Z");
}

TEST(Cp932Test, LeadBytesAndSafeCut) {
  EXPECT_TRUE(IsCp932LeadByte(0x81));
  EXPECT_TRUE(IsCp932LeadByte(0x9F));
  EXPECT_TRUE(IsCp932LeadByte(0xE0));
  EXPECT_TRUE(IsCp932LeadByte(0xFC));
  EXPECT_FALSE(IsCp932LeadByte(0xA0));  // half-width katakana stand alone
  EXPECT_FALSE(IsCp932LeadByte('A'));
  // A limit of 3 falls between 0x95 and 0x5C, so the cut moves back to 2 rather than leave half a
  // character.
  EXPECT_EQ(Cp932SafeCutLength("ab\x95\x5C", 3), 2u);
  EXPECT_EQ(Cp932SafeCutLength("ab\x95\x5C", 4), 4u);
  EXPECT_EQ(Cp932SafeCutLength("abc", 10), 3u);
  std::string bad;
  EXPECT_EQ(Cp932ToUtf8("\x81", &bad), 0);  // a lone lead byte is shown, not lost
  EXPECT_EQ(bad, "?");
}

class PathPolicyTest : public TempDirTest {};

TEST_F(PathPolicyTest, CaseInsensitiveFallbackAndBackslashes) {
  std::filesystem::create_directories(Path("Defs/Sub"));
  WriteFileBytes(Path("Defs/Sub/Machine.MTL"), "x");
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"Defs/Sub/Machine.MTL", true},   {"defs/sub/machine.mtl", true}, {"DEFS\\SUB\\MACHINE.MTL", true},
      {".\\defs\\Sub\\machine.MTL", true}, {"defs/sub/missing.mtl", false}, {"nodir/machine.mtl", false},
  };
  for (const auto& c : cases) {
    std::string r = ResolveExistingPath(c.name);
    // An empty string is how ResolveExistingPath reports that nothing matched.
    EXPECT_EQ(!r.empty(), c.found) << c.name;
    if (c.found) {
      EXPECT_TRUE(IsReadableRegularFile(r)) << r;
    }
  }
  // A directory opens on Linux but is not a readable file.
  EXPECT_FALSE(IsReadableRegularFile(Path("Defs")));
  // Compares file identity, not spelling, since the request differs from the stored name in case.
  EXPECT_TRUE(IsSameFile(ResolveExistingPath("DEFS/sub/machine.mtl"), Path("Defs/Sub/Machine.MTL")));
}

TEST(PathPolicyTest2, BareFileNames) {
  // The backslash in "a\\b" is a separator and is refused, while the same byte value in the last
  // row is a CP932 trail byte and is accepted.
  const std::pair<const char*, int> cases[] = {
      {"wait.txt", 1}, {"..", 0}, {"../x", 0}, {"a\\b", 0}, {"/etc/passwd", 0}, {"", 0}, {"c:x", 0}, {"\x95\x5C.txt", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBareFileName(c.first), c.second) << c.first;
}

// Lets a test swap the global write and rename hooks; teardown puts the saved ones back so that
// later tests do not inherit a failing hook.
class SafeReplaceTest : public TempDirTest {
 protected:
  void TearDown() override {
    safe_write_function = saved_write_;
    safe_rename_function = saved_rename_;
    TempDirTest::TearDown();
  }
  // Member initializers run when the fixture object is built, before the test body can replace the
  // hooks.
  WriteFunction saved_write_ = safe_write_function;
  RenameFunction saved_rename_ = safe_rename_function;
};

long FailingWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
// Reports no progress and no error; a loop that simply retried would never end.
long ZeroWrite(int, const void*, size_t) { return 0; }
// Really writes, but at most 3 bytes a call, so 10000 bytes need 3334 calls.
long ShortWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size > 3 ? 3 : size); }
int FailingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

size_t CountFiles(const std::string& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

TEST_F(SafeReplaceTest, FailureLeavesOldFileByteIdentical) {
  const std::string old_bytes = "old\r\ncontent\x95\x5C\n";
  WriteFileBytes(Path("data.ctl"), old_bytes);
  // Each row breaks one step and keeps the other real, so both hooks are set anew for every row.
  struct Case {
    const char* what;
    WriteFunction write;
    RenameFunction rename;
  } cases[] = {
      {"write fails", FailingWrite, saved_rename_},
      {"writes nothing", ZeroWrite, saved_rename_},
      {"rename fails", saved_write_, FailingRename},
  };
  for (const auto& c : cases) {
    safe_write_function = c.write;
    safe_rename_function = c.rename;
    std::string err;
    EXPECT_EQ(SafeReplaceFile(Path("data.ctl"), "new content", &err), 0) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
    EXPECT_EQ(ReadFileBytes(Path("data.ctl")), old_bytes) << c.what;
    EXPECT_EQ(CountFiles(dir_), 1u) << c.what << ": temporary file left behind";
  }
}

TEST_F(SafeReplaceTest, ShortWritesStillWriteEverythingAndKeepMode) {
  WriteFileBytes(Path("f.txt"), "old");
  ::chmod(Path("f.txt").c_str(), 0640);
  safe_write_function = ShortWrite;
  std::string big(10000, 'x');
  EXPECT_EQ(SafeReplaceFile(Path("f.txt"), big), 1);
  EXPECT_EQ(ReadFileBytes(Path("f.txt")), big);
  struct stat st;
  ASSERT_EQ(::stat(Path("f.txt").c_str(), &st), 0);
  // A rename brings in the new file's own permissions, so 0640 survives only if the mode is
  // carried over. The mask removes the file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(CountFiles(dir_), 1u);
}

TEST_F(SafeReplaceTest, TempFilesAreUniqueAndRemoved) {
  std::string a, b;
  {
    // The inner scope ends both objects before the existence checks; their paths are copied out
    // because the objects are then gone.
    ScopedTempFile t1, t2;
    ASSERT_TRUE(t1.Create(dir_, "tmp"));
    ASSERT_TRUE(t2.Create(dir_, "tmp"));
    a = t1.path;
    b = t2.path;
    EXPECT_NE(a, b);
  }
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
}

TEST(ByteReaderTest, NeverReadsPastTheEnd) {
  std::string s;
  AppendU32LE(&s, 0x11223344);
  AppendF32LE(&s, 1.5f);
  s.push_back('\x01');
  ByteReader r = MakeByteReader(s);
  EXPECT_EQ(ReadU32LE(&r), 0x11223344u);
  EXPECT_FLOAT_EQ(ReadF32LE(&r), 1.5f);
  EXPECT_EQ(BytesLeft(r), 1u);
  // Nine bytes were stored and eight are read, so a four-byte read finds only one. It returns 0,
  // sets failed and drops the remaining byte from the count.
  EXPECT_EQ(ReadU32LE(&r), 0u);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(BytesLeft(r), 0u);
  unsigned char b;
  EXPECT_EQ(ReadBytes(&r, &b, 1), 0);  // stays failed
}

}  // namespace
