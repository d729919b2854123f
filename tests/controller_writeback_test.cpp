// Writing the offset and work-coordinate tables back into the controller
// file: round trips, the lines kept and dropped, the backup, and failures
// that must leave the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/files.h"
#include "common/types_definitions.h"
#include "nc/controller_file.h"
#include "nc/definition_parsers.h"
#include "test_support.h"

namespace {

// Written to m.ctl before each fixture test and compared byte for byte afterwards. It mixes lines
// a save rewrites (D05, D07, bare D09, G54, G55, WK7) with lines it must copy unchanged (D1000,
// EXOFS, G53, WK0, WK500), so editing a value here means editing the expected strings in the tests
// too.
const char kCtl[] =
    "NAME(MAX20) = TEST\r\n"
    "TOOL OFFSET MEMORY = C\r\n"
    "MEMORY D05= 5.0 0.1\r\n"
    "MEMORY D07= 3.0\r\n"
    "MEMORY D1000= 9.0\r\n"
    "MEMORY H05= 100.0\r\n"
    "D09= 1.0\r\n"
    "MEMORY EXOFS 1, 2, 3\r\n"
    "MEMORY G54= (10,20,30)\r\n"
    "MEMORY G55= (1,1,1)\r\n"
    "MEMORY G53= (5,5,5)\r\n"
    "MEMORY WK7= (7,7,7)\r\n"
    "MEMORY WK0= (9,9,9)\r\n"
    "MEMORY WK500= (5,5,5)\r\n"
    "UNIT = 1/1000\r\n";

// Stands in for the write hook: it writes nothing and returns -1 with errno set, as a full disk
// would.
long FailingWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
// Refuses every rename whatever the target, so a save cannot get past its first one.
int FailingRename(const char*, const char*) {
  errno = EIO;
  return -1;
}
// Fails only the rename over the controller file itself (the backup succeeds).
int FailingRenameOverCtl(const char* from, const char* to) {
  // The last six characters of the target are compared with "/m.ctl". A target ending in
  // "/m.ctl.bak" has the tail "tl.bak" and goes through to the real rename. The length test comes
  // first so that `to + n - 6` never points before the string.
  size_t n = std::strlen(to);
  if (n >= 6 && std::strcmp(to + n - 6, "/m.ctl") == 0) {
    errno = EIO;
    return -1;
  }
  return ::rename(from, to);
}

// Each test gets its own m.ctl already loaded into the global controller_definition. A test edits
// the tables in memory, calls a save function, then inspects the file or reads it again. The path,
// the tables and the two file hooks are globals, so they carry over between tests unless they are
// set again.
class ControllerWriteBackTest : public TempDirTest {
 protected:
  // The order matters: the file has to exist and the global path has to point at it before the
  // definition is read.
  void SetUp() override {
    TempDirTest::SetUp();
    WriteFileBytes(Path("m.ctl"), kCtl);
    definition_files.controller_file_path = Path("m.ctl");
    ReadControllerDefinition();
  }
  // Puts the real hooks back even when a fatal assertion ended the test early; otherwise a failing
  // stub would stay active for later tests.
  void TearDown() override {
    safe_write_function = saved_write_;
    safe_rename_function = saved_rename_;
    TempDirTest::TearDown();
  }
  // Returns a reference to the global, so edits through it are what the save functions write.
  // `auto before = C()` drops the reference and takes a copy.
  ControllerDefinition& C() { return controller_definition; }
  // Initialised when the fixture is constructed, before SetUp and before a test can install a
  // stub, so it holds the hook that was in force until then.
  WriteFunction saved_write_ = safe_write_function;
  RenameFunction saved_rename_ = safe_rename_function;
};

// Covers the four outcomes for a D entry in one save: dropped (5), rewritten (7), appended (12)
// and ignored (0). Argument 0 selects the D table and 1 the H table.
TEST_F(ControllerWriteBackTest, ToolOffsetsRoundTrip) {
  ASSERT_FLOAT_EQ(C().tool_radius_offsets[5], 5.0f);
  C().tool_radius_offsets[5] = 0;  // both values zero: its line goes
  C().tool_radius_wear[5] = 0;
  C().tool_radius_offsets[7] = 3.25f;
  C().tool_radius_wear[7] = -0.05f;
  C().tool_radius_offsets[12] = 6.0f;  // a new entry is appended
  C().tool_radius_offsets[0] = 8.0f;   // entry 0 is never appended
  ASSERT_EQ(SaveToolOffsetsToCtl(0), 1);

  std::string text = ReadFileBytes(Path("m.ctl"));
  EXPECT_EQ(text.find("D05"), std::string::npos);
  EXPECT_NE(text.find("MEMORY D07= 3.250000,-0.050000\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY D12= 6.000000,0.000000\r\n"), std::string::npos);
  EXPECT_EQ(text.find("D00"), std::string::npos);
  // Lines of the other table and an index beyond the table are copied; the
  // bare line is one the reader takes, so it is rewritten too.
  EXPECT_NE(text.find("MEMORY D1000= 9.0\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY H05= 100.0\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY D09= 1.000000,0.000000\r\n"), std::string::npos);
  // The leading newline tells a bare D09 line from the rewritten "MEMORY D09", which contains the
  // same letters.
  EXPECT_EQ(text.find("\nD09"), std::string::npos);
  // The file keeps its CRLF line ends, the rewritten lines too.
  for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1))
    EXPECT_TRUE(p > 0 && text[p - 1] == '\r') << p;
  // The previous bytes are kept as the backup.
  EXPECT_EQ(ReadFileBytes(Path("m.ctl.bak")), kCtl);
  // The write-back's own change is not announced by the watcher.
  EXPECT_EQ(definition_files.definition_file_times[DEF_FILE_CONTROLLER], GetDefinitionFileTime(definition_files.controller_file_path));

  // Copied before the reread, which overwrites the global tables.
  auto before = C();
  ReadControllerDefinition();
  // Starts at 1 because entry 0 holds 8.0 in memory but was never written. Exact comparison works
  // because the values used fit in the six decimals of the file.
  for (int n = 1; n < 1000; ++n) {
    EXPECT_EQ(C().tool_radius_offsets[n], before.tool_radius_offsets[n]) << n;
    EXPECT_EQ(C().tool_radius_wear[n], before.tool_radius_wear[n]) << n;
  }
}

TEST_F(ControllerWriteBackTest, TypeAMemoryWritesGeometryOnly) {
  // Set after the file was read, since its own header line says type C.
  C().offset_memory_type = 1;
  C().tool_length_offsets[5] = 0;
  C().tool_length_wear[5] = 0.5f;  // wear alone does not keep a type A line
  C().tool_length_offsets[3] = 50.0f;
  ASSERT_EQ(SaveToolOffsetsToCtl(1), 1);
  std::string text = ReadFileBytes(Path("m.ctl"));
  EXPECT_EQ(text.find("H05"), std::string::npos);
  EXPECT_NE(text.find("MEMORY H03= 50.000000\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY D05= 5.0 0.1\r\n"), std::string::npos);
}

// Entries 1, 2 and 3 correspond to G54, G55 and G56, while 7 and 150 are written as WK7 and WK150.
// WK7 is reformatted to six decimals although its values did not change.
TEST_F(ControllerWriteBackTest, WorkCoordinatesRoundTrip) {
  C().work_offsets[1][0] = 11;        // G54 rewritten in place
  C().work_offsets[2][0] = 0;         // G55 now zero: dropped
  C().work_offsets[2][1] = 0;
  C().work_offsets[2][2] = 0;
  C().work_offsets[3][2] = -4.5;      // G56 appended in the G5 form
  C().work_offsets[150][1] = 2;       // appended as WK
  C().work_offsets[0][0] = 99;        // the external offset is never written
  ASSERT_EQ(SaveWorkCoordsToCtl(), 1);
  std::string text = ReadFileBytes(Path("m.ctl"));
  EXPECT_NE(text.find("MEMORY G54= (11.000000,20.000000,30.000000)\r\n"), std::string::npos);
  EXPECT_EQ(text.find("G55"), std::string::npos);
  EXPECT_NE(text.find("MEMORY G56= (0.000000,0.000000,-4.500000)\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY WK7= (7.000000,7.000000,7.000000)\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY WK150= (0.000000,2.000000,0.000000)\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY EXOFS 1, 2, 3\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY G53= (5,5,5)\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY WK0= (9,9,9)\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY WK500= (5,5,5)\r\n"), std::string::npos);
  EXPECT_NE(text.find("MEMORY D05= 5.0 0.1\r\n"), std::string::npos);

  auto before = C();
  ReadControllerDefinition();
  // Entry 0 is left out because the 99 put there is not written to the file.
  for (int e = 1; e <= 200; ++e) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(C().work_offsets[e][k], before.work_offsets[e][k]) << e;
  }
}

TEST_F(ControllerWriteBackTest, OtherDialectsAppendEveryEntryAsWk) {
  WriteFileBytes(Path("m.ctl"), "PRODUCT = OSP\n");
  // The reread has to clear what SetUp loaded. If G55 and WK7 stayed in the table, they would be
  // appended too and the exact comparison below would fail.
  ReadControllerDefinition();
  C().work_offsets[1][0] = 1;
  ASSERT_EQ(SaveWorkCoordsToCtl(), 1);
  EXPECT_EQ(ReadFileBytes(Path("m.ctl")), "PRODUCT = OSP\nMEMORY WK1= (1.000000,0.000000,0.000000)\n");
}

TEST_F(ControllerWriteBackTest, FailuresLeaveTheFileByteIdentical) {
  C().tool_radius_offsets[5] = 1.0f;
  C().work_offsets[1][0] = 1;
  const struct {
    const char* what;
    WriteFunction write;
    RenameFunction rename;
  } failures[] = {{"write", FailingWrite, saved_rename_},
                  {"rename", saved_write_, FailingRename},
                  {"rename over the file", saved_write_, FailingRenameOverCtl}};
  // Both saves run under each stub, and the file must still equal the original after the pair. The
  // real hooks return at the end of each pass, so the next case starts from a working state.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    safe_write_function = f.write;
    safe_rename_function = f.rename;
    std::string error;
    EXPECT_EQ(SaveToolOffsetsToCtl(0, &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(SaveWorkCoordsToCtl(&error), 0);
    EXPECT_EQ(ReadFileBytes(Path("m.ctl")), kCtl);
    safe_write_function = saved_write_;
    safe_rename_function = saved_rename_;
  }
  // No temporary files are left behind.
  int others = 0;
  std::string listing;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    std::string name = e.path().filename().string();
    // The backup is allowed because the last case lets its rename succeed. The comma operator
    // keeps both the count and the name listing under the `if`.
    if (name != "m.ctl" && name != "m.ctl.bak") ++others, listing += name + " ";
  }
  EXPECT_EQ(others, 0) << listing;
}

TEST_F(ControllerWriteBackTest, MissingFileWritesNothing) {
  // The tables still hold the values read from m.ctl, so there is data to save, yet no new file
  // may be created at the missing path.
  definition_files.controller_file_path = Path("gone.ctl");
  EXPECT_EQ(SaveToolOffsetsToCtl(0), 0);
  EXPECT_EQ(SaveWorkCoordsToCtl(), 0);
  struct stat st;
  EXPECT_NE(::stat(Path("gone.ctl").c_str(), &st), 0);
  EXPECT_EQ(SaveToolOffsetsToCtl(2), 0);
}

// Round trips that must read back as the table that was written, with every
// line the write-back does not rewrite kept byte for byte (line ends too).
struct RoundTripCase {
  const char* what;
  const char* file;
  int kind;           // 0 D, 1 H
  int index;
  float geometry;     // the table's new values for `index`
  float wear;
  const char* kept;   // lines that must survive byte for byte, joined
};
// Listings and failures name the case, not its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.what; }

// SetUp still writes and loads kCtl first; the test body then replaces the file with the case's
// own bytes and reads again.
class WriteBackRoundTripTest : public ControllerWriteBackTest,
                               public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(WriteBackRoundTripTest, ReadsBackAsTheTableWritten) {
  const RoundTripCase& c = GetParam();
  WriteFileBytes(Path("m.ctl"), c.file);
  ReadControllerDefinition();
  float* geometry = c.kind == 0 ? C().tool_radius_offsets.data() : C().tool_length_offsets.data();
  float* wear = c.kind == 0 ? C().tool_radius_wear.data() : C().tool_length_wear.data();
  geometry[c.index] = c.geometry;
  wear[c.index] = c.wear;
  // Taken after the edit and before the save, so it is the state the second read must reproduce.
  const ControllerDefinition table = C();
  ASSERT_EQ(SaveToolOffsetsToCtl(c.kind), 1) << c.what;
  const std::string text = ReadFileBytes(Path("m.ctl"));
  ReadControllerDefinition();
  // Both tables are compared whichever was saved, so a D save that damages an H line is caught.
  // Index 0 can be included here because no case edits it.
  for (int n = 0; n < CTL_OFFSET_TABLE_SIZE; ++n) {
    EXPECT_EQ(C().tool_radius_offsets[n], table.tool_radius_offsets[n]) << c.what << " D" << n << "\n" << text;
    EXPECT_EQ(C().tool_radius_wear[n], table.tool_radius_wear[n]) << c.what << " D" << n;
    EXPECT_EQ(C().tool_length_offsets[n], table.tool_length_offsets[n]) << c.what << " H" << n << "\n" << text;
    EXPECT_EQ(C().tool_length_wear[n], table.tool_length_wear[n]) << c.what << " H" << n;
  }
  EXPECT_EQ(C().controller_name, table.controller_name) << c.what;
  EXPECT_NE(text.find(c.kept), std::string::npos) << c.what << "\n" << text;
}

// Several cases name one entry twice, bare and with MEMORY, where a stale line could bring the old
// value back. In the last two, the final line has no line end and D09 is appended: without an
// added end the result would be "UNIT = 1/1000MEMORY D09=".
INSTANTIATE_TEST_SUITE_P(
    Files, WriteBackRoundTripTest,
    ::testing::Values(
        RoundTripCase{"bare D line set to zero", "TOOL OFFSET MEMORY = C\nD01= 5.0\nUNIT = 1/1000\n", 0, 1, 0, 0,
                      "TOOL OFFSET MEMORY = C\n"},
        RoundTripCase{"bare line after a MEMORY line", "MEMORY D01= 2.0\nNAME(MAX20) = X\nD01= 7.0\n", 0, 1, 3, 0.5f,
                      "NAME(MAX20) = X\n"},
        RoundTripCase{"bare H line", "H02= 95.0,0.1\nMEMORY H02= 1.0\n", 1, 2, 0, 0, ""},
        RoundTripCase{"H change keeps D lines", "D03= 4.0\r\nMEMORY H03= 1.0\r\n", 1, 3, 2, 0, "D03= 4.0\r\n"},
        RoundTripCase{"CRLF file", "NAME(MAX20) = CRLF\r\nMEMORY D04= 1.0\r\nUNIT = 1/1000\r\n", 0, 4, 2, 0,
                      "NAME(MAX20) = CRLF\r\nMEMORY D04= 2.000000,0.000000\r\nUNIT = 1/1000\r\n"},
        RoundTripCase{"CR CR LF keeps its meaning", "NAME(MAX20) = AB\r\r\nMEMORY D04= 1.0\r\n", 0, 4, 2, 0,
                      "NAME(MAX20) = AB\r\r\n"},
        RoundTripCase{"last line without an end", "NAME(MAX20) = E\nMEMORY D01= 1.0", 0, 9, 1, 0,
                      "NAME(MAX20) = E\nMEMORY D01= 1.000000,0.000000\nMEMORY D09= 1.000000,0.000000\n"},
        RoundTripCase{"untouched last line without an end", "MEMORY D01= 1.0\nUNIT = 1/1000", 0, 9, 1, 0,
                      "UNIT = 1/1000\nMEMORY D09="}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
      // Test names allow only letters, digits and underscores, so "CRLF file" becomes "CRLF_file".
      // Two descriptions that differ only in punctuation would collide.
      std::string s = info.param.what;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(ControllerWriteBackTest, WorkCoordinatesKeepTheFileLineEnds) {
  const char file[] = "NAME(MAX20) = W\r\r\nMEMORY G54= (1,2,3)\r\nUNIT = 1/1000\r\n";
  WriteFileBytes(Path("m.ctl"), file);
  ReadControllerDefinition();
  C().work_offsets[1][0] = 4;
  C().work_offsets[2][1] = 5;
  ASSERT_EQ(SaveWorkCoordsToCtl(), 1);
  // Comparing the whole file also fixes the positions: G54 is rewritten where it stood, G55 goes
  // to the end with CRLF, and the CR CR LF line is unchanged.
  EXPECT_EQ(ReadFileBytes(Path("m.ctl")),
            "NAME(MAX20) = W\r\r\nMEMORY G54= (4.000000,2.000000,3.000000)\r\nUNIT = 1/1000\r\n"
            "MEMORY G55= (0.000000,5.000000,0.000000)\r\n");
}

}  // namespace
