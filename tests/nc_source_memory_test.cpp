// The in-memory copy (RUN TYPE MEMORY) with its subprogram index, the
// subprogram levels in memory and in files, returns, the depth limit, long
// lines in the memory copy, and the reload rule.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "nc/block_reader.h"
#include "nc/nc_source.h"
#include "test_support.h"

namespace {

// Checks the layer that hands NC blocks out one at a time through ReadNextBlock. LoadNcProgram
// fills the memory text and its subprogram index, OpenNcProgramFile opens the main program, and
// subprogram calls stack levels in nc_program that read from that text or from files of their own.
// The tests play the parser's part: the reader does not act on M98 or M99 itself, so they make the
// calls and returns. State is global, so it is reset before and after each test.
std::vector<std::string> editor_calls;

// The open file and the memory copy are released before the rest is overwritten, and the hooks are
// emptied before ResetNcSourceForRun, so that call cannot reach a lambda left by an earlier test.
void ResetNcGlobals() {
  CloseNcProgramFile();
  UnloadNcProgram();
  controller_definition = ControllerDefinition{};
  nc_modal = NcModalState{};
  current_motion = CurrentMotion{};
  nc_reader_plugin = NcReaderPluginTable{};
  nc_source_hooks = NcSourceHooks{};
  stop_mode = STOP_NONE;
  run_in_progress = 0;
  pause_requested = 0;
  nc_program.nc_file_path.clear();
  editor_calls.clear();
  ResetNcSourceForRun();
}

class NcMemoryTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetNcGlobals();
    // Memory mode is the default for this fixture; a test of plain file reading switches it off.
    controller_definition.run_from_memory = 1;
  }
  void TearDown() override {
    // This must come before the base TearDown, so that program files are closed before the
    // temporary directory goes away.
    ResetNcGlobals();
    TempDirTest::TearDown();
  }
  // Loads the program into memory and opens it as the main program.
  int LoadAndOpen(const std::string& path) {
    nc_program.nc_file_path = path;
    int stored = LoadNcProgram();
    EXPECT_EQ(OpenNcProgramFile(), 1);
    // Resets the levels and line counters once the file is open, so reading starts at the first
    // block with nothing counted.
    ResetNcSourceForRun();
    return stored;
  }
  // Use this where a block must follow. At the end of a level ReadNextBlock returns 0, so tests of
  // that case call it directly.
  std::string Next() {
    EXPECT_EQ(ReadNextBlock(), 1);
    return nc_program.nc_line_buffer;
  }
};

// Stored lines end in NUL, so building the string from the offset stops at the end of that one
// line.
std::string StoredLineAt(int32_t offset) { return std::string(nc_program.nc_text.data() + offset); }

TEST_F(NcMemoryTest, IndexesTheSubprogramsAfterTheMainProgramsEnd) {
  const std::string path = TestDataPath("ncsrc/memory_program.nc");
  const std::string raw = ReadFileBytes(path);
  ASSERT_GT(LoadAndOpen(path), 0);
  NcProgramState& p = nc_program;
  ASSERT_EQ(p.subprogram_count, 2);  // O5 stands before M30 and is not indexed
  EXPECT_EQ(p.subprogram_index[0].o_number, 2000);
  EXPECT_EQ(p.subprogram_index[0].start_line, 6);
  EXPECT_EQ(StoredLineAt(p.subprogram_index[0].start_offset), "O2000");
  EXPECT_EQ(p.subprogram_index[1].o_number, 3000);  // found after its N word
  EXPECT_EQ(p.subprogram_index[1].start_line, 9);
  EXPECT_EQ(StoredLineAt(p.subprogram_index[1].start_offset), "N5 O3000");
  // The result is a position in the index, so 0 is a hit and -1 means not found. O1 and O5 belong
  // to the main program's part and cannot be found.
  EXPECT_EQ(FindSubprogram(2000), 0);
  EXPECT_EQ(FindSubprogram(3000), 1);
  EXPECT_EQ(FindSubprogram(5), -1);
  EXPECT_EQ(FindSubprogram(1), -1);
  // The progress total: the raw bytes up to and including the M30 line.
  EXPECT_EQ(p.main_program_bytes, static_cast<int32_t>(raw.find("O2000")));
  // Every stored line ends in exactly one NUL; no CR or LF is kept.
  EXPECT_EQ(std::count(p.nc_text.begin(), p.nc_text.end(), '\0'), 14);
  EXPECT_EQ(std::count(p.nc_text.begin(), p.nc_text.end(), '\r'), 0);
  EXPECT_EQ(std::count(p.nc_text.begin(), p.nc_text.end(), '\n'), 0);
}

TEST_F(NcMemoryTest, OspSubprogramsEndWithRts) {
  controller_definition.dialect_osp = 1;
  nc_program.nc_file_path = TestDataPath("ncsrc/osp_program.nc");
  ASSERT_GT(LoadNcProgram(), 0);
  ASSERT_EQ(nc_program.subprogram_count, 2);
  EXPECT_EQ(nc_program.subprogram_index[0].o_number, 20);
  EXPECT_EQ(nc_program.subprogram_index[1].o_number, 30);
  // Without the OSP flag RTS closes nothing, so no entry is complete.
  UnloadNcProgram();
  // The file has not changed, so without the unload just before, the next load would keep the old
  // copy and its index built under the other dialect.
  controller_definition.dialect_osp = 0;
  ASSERT_GT(LoadNcProgram(), 0);
  EXPECT_EQ(nc_program.subprogram_count, 0);
}

TEST_F(NcMemoryTest, CallReadsTheSubprogramFromMemoryAndReturns) {
  nc_source_hooks.editor_following = [] { return 1; };
  nc_source_hooks.editor_can_jump = [] { return 1; };
  nc_source_hooks.step_editor_line = [](int line) { editor_calls.push_back("step " + std::to_string(line)); };
  nc_source_hooks.jump_editor_to_line = [](int line) { editor_calls.push_back("jump " + std::to_string(line)); };
  LoadAndOpen(TestDataPath("ncsrc/memory_program.nc"));
  EXPECT_EQ(Next(), "%\n");
  EXPECT_EQ(Next(), "O1\n");
  EXPECT_EQ(Next(), "N10 G90 G54\n");
  EXPECT_EQ(Next(), "O5 (NOT INDEXED BEFORE M30)\n");
  EXPECT_EQ(Next(), "M98 P2000\n");
  // Drops the editor calls made for the main program's blocks, so the list below holds just those
  // from the subprogram and the return.
  editor_calls.clear();
  ASSERT_EQ(CallSubprogramInMemory(2000), 1);
  NcProgramState& p = nc_program;
  EXPECT_EQ(p.program_depth, 1);
  EXPECT_STREQ(p.program_levels[0].name, "O2000");
  // Line numbers inside the level are this base plus the lines read: 6 + 1 = 7 for the O2000 line.
  EXPECT_EQ(p.subprogram_line_base, 6);
  EXPECT_EQ(Next(), "O2000\n");
  EXPECT_EQ(p.subprogram_line_no, 7);
  EXPECT_EQ(Next(), "G01 X10.\n");
  EXPECT_EQ(Next(), "M99\n");
  EXPECT_EQ(p.subprogram_line_no, 9);
  // read_line_no stays at 5, the M98 line of the main program, while the subprogram is read; the
  // lines of the level are counted in subprogram_line_no.
  EXPECT_EQ(p.read_line_no, 5);
  EXPECT_EQ(current_motion.motion_line_no, 8);
  ReturnFromSubprogram();
  EXPECT_EQ(p.program_depth, 0);
  EXPECT_EQ(p.subprogram_line_no, 5);
  EXPECT_EQ(editor_calls, (std::vector<std::string>{"jump 7", "step 8", "step 9", "jump 5"}));
  EXPECT_EQ(Next(), "M30\n");
  EXPECT_EQ(p.read_line_no, 6);
}

// The level name pads the number to at least four digits, so 7 shows as O0007 while 12345 keeps
// its five. The second call is made inside the first level, and the failed call for 8 leaves the
// depth at 2.
TEST_F(NcMemoryTest, NumberedNamesAndUnknownNumbers) {
  WriteFileBytes(Path("p.nc"), "M30\nO7\nX1\nM99\nO12345\nX2\nM99\n");
  LoadAndOpen(Path("p.nc"));
  ASSERT_EQ(CallSubprogramInMemory(7), 1);
  EXPECT_STREQ(nc_program.program_levels[0].name, "O0007");
  ASSERT_EQ(CallSubprogramInMemory(12345), 1);
  EXPECT_STREQ(nc_program.program_levels[1].name, "O12345");
  EXPECT_EQ(CallSubprogramInMemory(8), 0);
  EXPECT_EQ(nc_program.program_depth, 2);
}

TEST_F(NcMemoryTest, TheMemoryTextEndingBeforeM99LeavesTheLevel) {
  WriteFileBytes(Path("p.nc"), "M98P9\nX5\nM30\nO9\nG01X1");
  LoadAndOpen(Path("p.nc"));
  EXPECT_EQ(Next(), "M98P9\n");
  // An index entry is completed by its M99, so O9 cannot be called here even though its lines are
  // in memory.
  ASSERT_EQ(CallSubprogramInMemory(9), 0);  // never closed by M99: not indexed
  WriteFileBytes(Path("q.nc"), "M98P9\nX5\nM30\nO9\nG01X1\nM99\nO10\nG01X2");
  UnloadNcProgram();
  LoadAndOpen(Path("q.nc"));
  EXPECT_EQ(Next(), "M98P9\n");
  ASSERT_EQ(CallSubprogramInMemory(9), 1);
  EXPECT_EQ(Next(), "O9\n");
  EXPECT_EQ(Next(), "G01X1\n");
  // The parser would return at M99; without it the reader runs on into the
  // following text and stops at its end.
  EXPECT_EQ(Next(), "M99\n");
  EXPECT_EQ(Next(), "O10\n");
  EXPECT_EQ(Next(), "G01X2\n");
  // The end of the memory text closes the level and returns 0. nc_end_state stays 0, so this is
  // not the end of the run, and the main program goes on after its M98 line.
  EXPECT_EQ(ReadNextBlock(), 0);
  EXPECT_EQ(nc_program.program_depth, 0);
  EXPECT_EQ(nc_program.nc_end_state, 0);
  EXPECT_EQ(Next(), "X5\n");
}

TEST_F(NcMemoryTest, LongLinesInTheMemoryCopyAreCutAsTheFileReaderCuts) {
  const std::string long_line = "G01" + std::string(597, '1');  // 600 bytes
  WriteFileBytes(Path("p.nc"), "M98P1\nM30\nO1\n" + long_line + "\r\nM99\n");
  LoadAndOpen(Path("p.nc"));
  ASSERT_EQ(nc_program.subprogram_count, 1);
  EXPECT_EQ(Next(), "M98P1\n");
  ASSERT_EQ(CallSubprogramInMemory(1), 1);
  EXPECT_EQ(Next(), "O1\n");
  std::string joined;
  std::vector<size_t> sizes;
  for (int k = 0; k < 3; ++k) {
    std::string b = Next();
    ASSERT_EQ(b.back(), '\n');
    sizes.push_back(b.size());
    // Each piece comes back with a newline of its own, which is taken off so that the pieces can
    // be joined and compared with the long line.
    joined += b.substr(0, b.size() - 1);
  }
  // A block holds at most 254 characters plus the newline: 600 = 254 + 254 + 92, which gives sizes
  // 255, 255 and 93.
  EXPECT_EQ(sizes, (std::vector<size_t>{255, 255, 93}));
  EXPECT_EQ(joined, long_line);
  EXPECT_EQ(Next(), "M99\n");
  EXPECT_EQ(nc_program.program_levels[0].line_counter, 7);

  // The same program read from a file level gives the same blocks.
  WriteFileBytes(Path("O1"), "O1\n" + long_line + "\r\nM99\n");
  // Closes the memory level first, so that the file level becomes level 0 and starts its own
  // count.
  ResetProgramLevels();
  ASSERT_EQ(CallSubprogramFile("O1"), 1);
  EXPECT_EQ(Next(), "O1\n");
  std::string joined_file;
  std::vector<size_t> file_sizes;
  for (int k = 0; k < 3; ++k) {
    std::string b = Next();
    file_sizes.push_back(b.size());
    joined_file += b.substr(0, b.size() - 1);
  }
  EXPECT_EQ(file_sizes, sizes);
  EXPECT_EQ(joined_file, long_line);
}

TEST_F(NcMemoryTest, TheBufferHoldsTheTextAfterReplacementAndLinesAreNotReplacedTwice) {
  ControllerDefinition& c = controller_definition;
  // The replacement contains its own search text, so a second pass over the stored line would
  // change it again.
  c.replace_table[0].from = "AB";
  c.replace_table[0].to = "ABC";
  // A hundred P become 1000 characters, far over the line limit, so the stored line is cut to 254.
  c.replace_table[1].from = "P";
  c.replace_table[1].to = "PPPPPPPPPP";
  c.replace_count = 2;
  WriteFileBytes(Path("p.nc"), "M30\nO1\nAB\n" + std::string(100, 'P') + "\nM99\n");
  nc_program.nc_file_path = Path("p.nc");
  int stored = LoadNcProgram();
  // Larger than the file: 254 bytes of P (cut), "ABC", the other lines.
  EXPECT_EQ(stored, 4 + 3 + 4 + 255 + 4);
  // 270 bytes are stored from a file of 115, so the buffer cannot be sized from the file's length.
  EXPECT_GT(stored, static_cast<int>(ReadFileBytes(Path("p.nc")).size()));
  ASSERT_EQ(OpenNcProgramFile(), 1);
  ResetNcSourceForRun();
  ASSERT_EQ(CallSubprogramInMemory(1), 1);
  EXPECT_EQ(Next(), "O1\n");
  EXPECT_EQ(Next(), "ABC\n");  // once, not "ABCC"
  std::string ps = Next();
  EXPECT_EQ(ps.size(), 255u);
  EXPECT_EQ(ps, std::string(254, 'P') + "\n");
  // The main program from the file is replaced as it is read.
  ResetProgramLevels();
  // No main program block was read before the call, so its first line is still the next one once
  // the level is closed.
  EXPECT_EQ(Next(), "M30\n");
}

// Replacement runs before the index is built: L55 has become O55 by the time the loader looks for
// subprogram numbers.
TEST_F(NcMemoryTest, AReplacementCanMakeASubprogram) {
  controller_definition.replace_table[0].from = "L";
  controller_definition.replace_table[0].to = "O";
  controller_definition.replace_count = 1;
  WriteFileBytes(Path("p.nc"), "M30\nL55\nX1\nM99\n");
  nc_program.nc_file_path = Path("p.nc");
  LoadNcProgram();
  ASSERT_EQ(nc_program.subprogram_count, 1);
  EXPECT_EQ(nc_program.subprogram_index[0].o_number, 55);
}

// Overflow is no load error: the call still returns a positive size, and the flag reports that
// entries were left out. Position 999 holds O1000, the last one kept, so O1003 cannot be called.
TEST_F(NcMemoryTest, MoreThanAThousandSubprogramsKeepTheFirstThousand) {
  std::string text = "M30\n";
  for (int n = 1; n <= 1005; ++n) text += FormatC("O%d\nX%d\nM99\n", n, n);
  WriteFileBytes(Path("p.nc"), text);
  nc_program.nc_file_path = Path("p.nc");
  ASSERT_GT(LoadNcProgram(), 0);
  EXPECT_EQ(nc_program.subprogram_count, MAX_SUBPROGRAMS);
  EXPECT_EQ(nc_program.subprogram_index_overflow, 1);
  EXPECT_EQ(FindSubprogram(1000), 999);
  EXPECT_EQ(FindSubprogram(1001), -1);
  EXPECT_EQ(CallSubprogramInMemory(1003), 0);
}

TEST_F(NcMemoryTest, ReloadsOnlyWhenTheFileChanged) {
  WriteFileBytes(Path("p.nc"), "M30\nO1\nM99\n");
  nc_program.nc_file_path = Path("p.nc");
  ASSERT_GT(LoadNcProgram(), 0);
  const int64_t first_time = nc_program.nc_text_write_time;
  EXPECT_NE(first_time, 0);
  // Same write time: the copy stays, even though the bytes differ.
  WriteFileBytes(Path("p.nc"), "M30\nO2\nM99\nO3\nM99\n");
  // Writing the file again gives it a new time, so the remembered one is put back. It is held in
  // nanoseconds and split into seconds and the rest: 5000000007 would become 5 s and 7 ns.
  struct timespec times[2];
  times[0].tv_sec = first_time / 1000000000LL;
  times[0].tv_nsec = first_time % 1000000000LL;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, Path("p.nc").c_str(), times, 0), 0);
  LoadNcProgram();
  EXPECT_EQ(nc_program.subprogram_count, 1);
  EXPECT_EQ(nc_program.subprogram_index[0].o_number, 1);
  // Cleared write time forces the reload.
  nc_program.nc_text_write_time = 0;
  // The rewritten file holds O2 and O3, so a count of 2 proves that its text was really read this
  // time.
  LoadNcProgram();
  EXPECT_EQ(nc_program.subprogram_count, 2);
  // A reader plug-in reads the program itself.
  UnloadNcProgram();
  nc_reader_plugin.selected = 1;
  // With a plug-in selected, 0 means that nothing was stored, and nc_text stays empty.
  EXPECT_EQ(LoadNcProgram(), 0);
  EXPECT_TRUE(nc_program.nc_text.empty());
  nc_reader_plugin.selected = 0;
  // Unload clears the copy, the index and the levels.
  LoadNcProgram();
  // A level is opened on purpose, so that the unload has an active one to close.
  ASSERT_EQ(CallSubprogramInMemory(2), 1);
  UnloadNcProgram();
  EXPECT_EQ(nc_program.subprogram_count, 0);
  EXPECT_EQ(nc_program.program_depth, 0);
  EXPECT_EQ(nc_program.nc_text_write_time, 0);
  EXPECT_TRUE(nc_program.nc_directory.empty());
  EXPECT_EQ(nc_program.program_levels[0].name[0], 0);
}

// The sample program read as the interpreter reads it: calls at M98 P, returns
// at M99, the tape-start rule on every block.
TEST_F(NcMemoryTest, TheSampleRunsThroughItsSubprogramsInMemory) {
  // With '%' set, the tape-start rule holds back blocks up to the start line, which is why the
  // trace begins at main:2.
  controller_definition.eor_char = '%';
  LoadAndOpen(SamplePath("memory_subprograms.nc"));
  ASSERT_EQ(nc_program.subprogram_count, 2);
  EXPECT_EQ(nc_program.subprogram_index[0].o_number, 2000);
  EXPECT_EQ(nc_program.subprogram_index[0].start_line, 14);
  EXPECT_EQ(nc_program.subprogram_index[1].o_number, 3000);
  EXPECT_EQ(nc_program.subprogram_index[1].start_line, 20);
  std::vector<std::string> trace;
  // The limit of 200 reads ends the loop even if a wrong return kept it going round.
  for (int guard = 0; guard < 200 && nc_program.nc_end_state == 0; ++guard) {
    // A 0 here can just mean that a level has ended, so the loop goes on and leaves the decision
    // to nc_end_state.
    if (!ReadNextBlock()) continue;
    if (ApplyTapeStartRule(0) != EOR_PARSE) continue;
    std::string block = nc_program.nc_line_buffer;
    const char* level = nc_program.program_depth ? nc_program.program_levels[nc_program.program_depth - 1].name : "main";
    // The entry is made before the call or return is carried out, so M98 is listed under its
    // caller and M99 under the subprogram it ends.
    trace.push_back(FormatC("%s:%d", level, static_cast<int>(CurrentSourceLine())));
    size_t call = block.find("M98 P");
    if (call != std::string::npos) {
      // Skips the five characters of "M98 P", so the conversion starts at the first digit of the
      // number.
      ASSERT_EQ(CallSubprogramInMemory(AtoiC(block.substr(call + 5))), 1);
    } else if (block.find("M99") != std::string::npos) {
      ReturnFromSubprogram();
    } else if (block.find("M30") != std::string::npos) {
      break;
    }
  }
  const std::vector<std::string> expected = {
      "main:2",  "main:3",  "main:4",  "main:5",  "main:6",  "main:7",  "O2000:15", "O2000:16", "O2000:17",
      "O2000:18", "O2000:19", "O2000:20", "main:8",  "main:9",  "O2000:15", "O2000:16", "O2000:17", "O2000:18",
      "O2000:19", "O2000:20", "main:10", "main:11", "O3000:21", "O3000:22", "O3000:23", "O3000:24", "O3000:25",
      "O3000:26", "main:12", "main:13", "main:14"};
  EXPECT_EQ(trace, expected);
}

// ---------------------------------------------------------------------------
// Subprogram files

TEST_F(NcMemoryTest, SubprogramFilesFollowThePathPolicy) {
  // Called names are looked up from the main program's directory, so the files are placed there
  // and in a subdirectory of it.
  ASSERT_EQ(::mkdir(Path("progs").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Path("progs/Sub").c_str(), 0700), 0);
  WriteFileBytes(Path("progs/main.nc"), "M198P7\nM30\n");
  WriteFileBytes(Path("progs/O0007"), "O0007\nX1\n");
  WriteFileBytes(Path("progs/Sub/Part.NC"), "Y1\n");
  controller_definition.run_from_memory = 0;
  nc_program.nc_file_path = Path("progs/main.nc");
  ASSERT_EQ(OpenNcProgramFile(), 1);
  EXPECT_EQ(nc_program.nc_directory, Path("progs/"));
  EXPECT_EQ(Next(), "M198P7\n");
  // "O%d" first, then "O%04d", as the parser asks.
  EXPECT_EQ(CallSubprogramFile("O7"), 0);
  // A file that is not found opens no level, so the parser can try the next spelling of the name
  // from the same state.
  EXPECT_EQ(nc_program.program_depth, 0);
  ASSERT_EQ(CallSubprogramFile("O0007"), 1);
  // A file level counts from the start of its own file, so its base is 0; a memory level starts
  // from its place in the main file.
  EXPECT_EQ(nc_program.subprogram_line_base, 0);
  EXPECT_EQ(Next(), "O0007\n");
  EXPECT_EQ(nc_program.program_levels[0].line_counter, 1);
  // Either separator, any letter case, trailing blanks of a name taken to the line end.
  ASSERT_EQ(CallSubprogramFile("sub\\part.nc  "), 1);
  // The level keeps the spelling of the call, without the trailing blanks, and not the name found
  // on disk.
  EXPECT_STREQ(nc_program.program_levels[1].name, "sub\\part.nc");
  EXPECT_EQ(Next(), "Y1\n");
  EXPECT_EQ(ReadNextBlock(), 0);  // end of that file: the level closes
  EXPECT_EQ(nc_program.program_depth, 1);
  EXPECT_EQ(nc_program.program_levels[1].file, nullptr);
  // The calling level goes on with its second line, so its file position was kept while the inner
  // file was read.
  EXPECT_EQ(Next(), "X1\n");
  EXPECT_EQ(ReadNextBlock(), 0);
  EXPECT_EQ(nc_program.program_depth, 0);
  EXPECT_EQ(Next(), "M30\n");
  // A directory of that name is not a program.
  EXPECT_EQ(CallSubprogramFile("Sub"), 0);
  EXPECT_EQ(CallSubprogramFile(""), 0);
}

// Calling a file needs no memory copy, so OpenNcProgramFile alone is enough here. The 40-character
// name opens its file, while the level keeps 31 characters of it.
TEST_F(NcMemoryTest, ALongCalledNameIsCutForDisplayButOpensInFull) {
  const std::string name(40, 'n');
  WriteFileBytes(Path(name), "X1\n");
  WriteFileBytes(Path("m.nc"), "M30\n");
  nc_program.nc_file_path = Path("m.nc");
  ASSERT_EQ(OpenNcProgramFile(), 1);
  ASSERT_EQ(CallSubprogramFile(name.c_str()), 1);
  EXPECT_EQ(std::string(nc_program.program_levels[0].name), std::string(31, 'n'));
  EXPECT_EQ(Next(), "X1\n");
}

TEST_F(NcMemoryTest, ReturnFromAFileLevelClosesItsFile) {
  WriteFileBytes(Path("S1"), "X1\nM99\nX2\n");
  WriteFileBytes(Path("m.nc"), "A\nB\n");
  nc_program.nc_file_path = Path("m.nc");
  ASSERT_EQ(OpenNcProgramFile(), 1);
  EXPECT_EQ(Next(), "A\n");
  ASSERT_EQ(CallSubprogramFile("S1"), 1);
  EXPECT_EQ(Next(), "X1\n");
  EXPECT_EQ(Next(), "M99\n");
  // The return comes before the end of the file: X2 is left unread, and the file must be closed
  // here because no end of file will do it.
  ReturnFromSubprogram();
  EXPECT_EQ(nc_program.program_depth, 0);
  EXPECT_EQ(nc_program.program_levels[0].file, nullptr);
  EXPECT_EQ(nc_program.subprogram_line_no, 1);
  EXPECT_EQ(Next(), "B\n");
  ReturnFromSubprogram();  // nothing to return from
  EXPECT_EQ(nc_program.program_depth, 0);
}

// Memory and file levels share one stack, so the calls alternate to show that the limit counts
// both kinds together.
TEST_F(NcMemoryTest, TheDepthLimitIsFourLevels) {
  WriteFileBytes(Path("m.nc"), "M30\nO1\nM99\n");
  WriteFileBytes(Path("F"), "X\n");
  LoadAndOpen(Path("m.nc"));
  ASSERT_EQ(CallSubprogramInMemory(1), 1);
  ASSERT_EQ(CallSubprogramFile("F"), 1);
  ASSERT_EQ(CallSubprogramInMemory(1), 1);
  ASSERT_EQ(CallSubprogramFile("F"), 1);
  EXPECT_EQ(nc_program.program_depth, 4);
  EXPECT_EQ(CallSubprogramInMemory(1), 0);
  EXPECT_EQ(CallSubprogramFile("F"), 0);
  EXPECT_EQ(nc_program.program_depth, 4);
  // The refused calls have not overwritten the top entry: it still describes the file level opened
  // last.
  EXPECT_EQ(nc_program.program_levels[3].in_memory, 0);
  ReturnFromSubprogram();
  ReturnFromSubprogram();
  ReturnFromSubprogram();
  ReturnFromSubprogram();
  EXPECT_EQ(nc_program.program_depth, 0);
  // Closing every level (run set-up) leaves no file open.
  ASSERT_EQ(CallSubprogramFile("F"), 1);
  // Run set-up has to close a level that was left open, as after a run stopped inside a
  // subprogram; otherwise its file would stay open.
  ResetNcSourceForRun();
  EXPECT_EQ(nc_program.program_depth, 0);
  EXPECT_EQ(nc_program.program_levels[0].file, nullptr);
}

}  // namespace
