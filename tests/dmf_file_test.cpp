// DMF files: round trips over kinds, save levels, value types and line
// numbers; golden files; the robust writers and failed saves; the
// placement rule; the header comparison; the rotated load.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/binary_io.h"
#include "common/files.h"
#include "test_support.h"
#include "workpiece/dmf_file.h"
#include "workpiece/load_rotation.h"
#include "workpiece/work_grid.h"

namespace {

// The writer and readers work on globals, so each test starts from identity placement, no
// rotation, REAL heights and save level 1. Tests that need something else set it after SetUp.
class DmfTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FreeWorkGrid();
    SetDataLevel(1);
    share_mode = 0;
    grid_hooks = GridHooks{};
    dmf_int_heights = 0;
    dmf_height_quantum = 0.001f;
    dmf_save_level = 1;
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(dmf_placement, identity, sizeof identity);
    // Sine 0 and cosine 1 about a zero centre make the rotation an identity until a test sets its
    // own angle.
    swing_load = 0;
    swing_axis = 1;
    swing_sin = 0;
    swing_cos = 1;
    swing_centre[0] = swing_centre[1] = swing_centre[2] = 0;
  }
  void TearDown() override {
    CloseDmfFile();
    FreeWorkGrid();
    // Some tests switch to level 2, which has no line-number layer; later tests must find the
    // layer again.
    SetDataLevel(1);
    safe_write_function = saved_write_;
    safe_rename_function = saved_rename_;
    TempDirTest::TearDown();
  }
  // gtest builds a new fixture object for each test, so these initialisers pick up the functions
  // in force before the test body swaps them. TearDown puts them back even when an ASSERT ended
  // the test early.
  WriteFunction saved_write_ = safe_write_function;
  RenameFunction saved_rename_ = safe_rename_function;
};

// Defines a grid the way the define command does.
void DefineGrid(int32_t nx, int32_t ny, double pitch, double x0, double y0, double z0, double top) {
  grid_nx = nx;
  grid_ny = ny;
  grid_pitch = pitch;
  grid_origin[0] = x0;
  grid_origin[1] = y0;
  grid_origin[2] = z0;
  // The corner lies on the last node, not one pitch behind it: 9 nodes at 0.25 from 3.5 end at
  // 5.5.
  stock_top_corner[0] = x0 + (nx - 1) * pitch;
  stock_top_corner[1] = y0 + (ny - 1) * pitch;
  stock_top_corner[2] = top;
  work_state = WORK_NONE;
  // The allocation relies on the sizes set above, and the fill calls below need its arrays, so
  // this order must stay. A grid left as it is here is saved as a uniform block at the height of
  // top.
  ASSERT_EQ(AllocWorkGrid(1), 1);
  grid_allocated = 1;
  RefreshGridDerivedValues();
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  SaveUndoSnapshot();
}

// Heights on the 0.001 lattice so that integer storage is exact within a
// float's rounding, attributes and line numbers that differ per node.
void PaintGrid() {
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      int32_t k = GridIndex(i, j);
      // Node (8, 1) gets -2 + 1 + 0.007 = -0.993. The X step is 125 quanta and the row term a
      // whole number of them.
      grid_heights[k] = static_cast<float>(-2.0 + 0.125 * i + 0.001 * (j * 7 % 13));
      // 37 is odd, so the byte repeats only after 256 nodes and a shifted attribute layer shows up
      // in smaller grids.
      grid_attributes[k] = static_cast<uint8_t>((k * 37 + 5) & 0xFF);
      // The pointer is null when the data level keeps no line numbers.
      if (grid_line_numbers) grid_line_numbers[k] = 1000 + 3 * k;
    }
  work_state = WORK_SURFACE;
}

// Loads a file the way the load command does.
int32_t LoadDmf(const std::string& path) {
  // From here on each way out closes the file; a failed open leaves nothing to close.
  if (!OpenDmfFileForRead(path)) return 0;
  double origin[3];
  int32_t nx, ny;
  if (!ReadDmfHeader(origin, &nx, &ny)) {
    CloseDmfFile();
    return 0;
  }
  // Origin, size and the values derived from it must be in the globals before the allocation, and
  // the body is read straight into the new arrays.
  for (int k = 0; k < 3; ++k) grid_origin[k] = origin[k];
  grid_nx = nx;
  grid_ny = ny;
  grid_last_i = nx - 1;
  grid_last_j = ny - 1;
  grid_cells = nx * ny;
  work_box_min[0] = origin[0];
  work_box_min[1] = origin[1];
  if (!AllocWorkGrid(1)) {
    CloseDmfFile();
    return 0;
  }
  int32_t r = ReadDmfBodyIntoWork();
  CloseDmfFile();
  // Block heights are rebuilt from the loaded surface, so this has to follow a successful body
  // read.
  if (r) ResetBlockHeights();
  return r;
}

struct Fields {
  double placement[12];
  int32_t nx, ny, two;
  double pitch1, pitch2, quantum;
  int32_t level, kind;
  int32_t trailer0, trailer1;
  // Kept as raw bits because the same four bytes hold a float in a REAL file and a signed count of
  // quanta in an INT file.
  uint32_t floor_raw;
};

// Decodes the fields independently of the reader under test, so that an error shared by writer and
// reader is still noticed.
Fields ParseFields(const std::string& bytes) {
  Fields f{};
  ByteReader r = MakeByteReader(bytes);
  // Behind the 16 text bytes the fields follow without padding: placement to 112, three integers
  // to 124, three doubles to 148, then level and kind to 156.
  r.pos = 16;
  for (double& d : f.placement) d = ReadF64LE(&r);
  f.nx = ReadI32LE(&r);
  f.ny = ReadI32LE(&r);
  f.two = ReadI32LE(&r);
  f.pitch1 = ReadF64LE(&r);
  f.pitch2 = ReadF64LE(&r);
  f.quantum = ReadF64LE(&r);
  f.level = ReadI32LE(&r);
  f.kind = ReadI32LE(&r);
  ByteReader t = MakeByteReader(bytes);
  // The trailer is found from the end, so its position does not depend on the kind or layers of
  // the body.
  t.pos = bytes.size() - 12;
  f.trailer0 = ReadI32LE(&t);
  f.trailer1 = ReadI32LE(&t);
  f.floor_raw = ReadU32LE(&t);
  return f;
}

float Quantised(float h) {
  // 0.001f is slightly more than 0.001, so 1.0 / 0.001f is about 999.99995. Cutting that off would
  // give 999; adding 0.5 first gives 1000.
  long double x = static_cast<long double>(h) / static_cast<long double>(0.001f);
  // The half is added away from zero on both sides: -0.0005f is exactly -0.5 quanta, becomes -1.0
  // and is stored as -1.
  long double r = x > 0 ? std::trunc(x + 0.5L) : std::trunc(x - 0.5L);
  return static_cast<float>(static_cast<int32_t>(r)) * 0.001f;
}

struct RoundTripCase {
  bool uniform;
  int32_t save_level;
  bool int_values;
  bool keep_lines;
};

TEST_F(DmfTest, RoundTripEveryKindLevelValueTypeAndLineLayer) {
  // Two kinds, three save levels, two value types and two line settings give 24 combinations.
  std::vector<RoundTripCase> cases;
  for (bool uniform : {true, false})
    for (int32_t level : {1, 2, 3})
      for (bool iv : {false, true})
        for (bool lines : {true, false}) cases.push_back({uniform, level, iv, lines});
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.uniform ? "uniform" : "grid") << " save level " << c.save_level
                                    << (c.int_values ? " INT" : " REAL") << (c.keep_lines ? " lines" : " no lines"));
    SetDataLevel(c.keep_lines ? 1 : 2);
    dmf_int_heights = c.int_values;
    dmf_save_level = c.save_level;
    DefineGrid(9, 6, 0.25, 3.5, -2.0, -10.0, 4.0);
    // In the uniform case attributes and line numbers also get one value for the whole grid, as
    // the file stores each layer once.
    if (c.uniform) {
      for (int32_t k = 0; k < grid_cells; ++k) {
        grid_attributes[k] = 0x24;
        if (grid_line_numbers) grid_line_numbers[k] = 77;
      }
    } else {
      PaintGrid();
    }
    // The layers are copied because the grid is freed before the file is read back.
    std::vector<float> heights(grid_heights, grid_heights + grid_cells);
    std::vector<uint8_t> attrs(grid_attributes, grid_attributes + grid_cells);
    std::vector<int32_t> lines;
    if (grid_line_numbers) lines.assign(grid_line_numbers, grid_line_numbers + grid_cells);
    const WorkState state = work_state;
    stock_bottom_z = -10.0;

    const std::string path = Path("rt.dmf");
    ASSERT_EQ(WriteDmfFile(path), 1) << dmf_error;
    const std::string bytes = ReadFileBytes(path);
    // The level code depends on the save level and on the layers in memory: save level 1 gives 0
    // and 2 gives 1, while 3 gives 5 with line numbers but falls back to 1 without them.
    const int32_t level = c.save_level == 1 ? 0 : (c.save_level == 2 || !c.keep_lines ? 1 : 5);
    // A height takes 4 bytes, an attribute 1 and a line number 4. The 54 nodes with all layers
    // need 486 bytes, so the file has 156 + 486 + 12 = 654.
    const int64_t per_node = 4 + (level > 0 ? 1 : 0) + (level > 1 ? 4 : 0);
    const int64_t body = c.uniform ? per_node : per_node * 54;
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), 156 + body + 12);
    EXPECT_EQ(bytes.substr(0, 16), "KIRUTA          ");
    Fields f = ParseFields(bytes);
    // X and Y of the origin go into the last triple. Its Z stays 0 although the grid starts at
    // -10, because the floor is kept in the trailer.
    const double want_placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 3.5, -2.0, 0};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(f.placement[k], want_placement[k]) << k;
    EXPECT_EQ(f.nx, 9);
    EXPECT_EQ(f.ny, 6);
    EXPECT_EQ(f.two, 2);
    EXPECT_EQ(f.pitch1, 0.25);
    EXPECT_EQ(f.pitch2, 0.25);
    // The quantum also tells the value types apart: 0 for REAL, otherwise 0.001f widened to a
    // double, which is not exactly 0.001.
    EXPECT_EQ(f.quantum, c.int_values ? 0.0010000000474974513 : 0.0);
    EXPECT_EQ(f.level, level);
    EXPECT_EQ(f.kind, c.uniform ? 1 : 0);
    EXPECT_EQ(f.trailer0, 0);
    EXPECT_EQ(f.trailer1, 1);
    if (c.int_values) {
      // -10 divided by 0.001f is just above -10000 and rounds to it.
      EXPECT_EQ(static_cast<int32_t>(f.floor_raw), -10000);
    } else {
      float fl;
      std::memcpy(&fl, &f.floor_raw, 4);
      EXPECT_EQ(fl, -10.0f);
    }

    // Read it back into a fresh grid.
    FreeWorkGrid();
    // A deliberately wrong pitch, so that 0.25 further down can only have come from the file.
    grid_pitch = 9;
    ASSERT_EQ(LoadDmf(path), 1) << dmf_error;
    EXPECT_EQ(grid_nx, 9);
    EXPECT_EQ(grid_ny, 6);
    EXPECT_EQ(grid_pitch, 0.25);
    EXPECT_EQ(grid_node_area, 0.0625);
    EXPECT_EQ(grid_origin[0], 3.5);
    EXPECT_EQ(grid_origin[1], -2.0);
    EXPECT_EQ(grid_origin[2], -10.0);
    EXPECT_EQ(stock_bottom_z, -10.0);
    EXPECT_EQ(dmf_file_int_values, c.int_values ? 1 : 0);
    EXPECT_EQ(work_state, state);
    EXPECT_DOUBLE_EQ(stock_top_corner[0], 3.5 + 8 * 0.25);
    EXPECT_DOUBLE_EQ(stock_top_corner[1], -2.0 + 5 * 0.25);
    float top = -1e9f;
    for (int32_t k = 0; k < grid_cells; ++k) {
      // INT files give back the rounded height, so the expected value goes through the same
      // rounding and is compared exactly.
      float want = c.int_values ? Quantised(heights[k]) : heights[k];
      ASSERT_EQ(grid_heights[k], want) << k;
      top = std::max(top, want);
      // A layer that the file does not hold must read as zeros and not as whatever the array held
      // before.
      ASSERT_EQ(grid_attributes[k], level > 0 ? attrs[k] : 0) << k;
      if (grid_line_numbers) {
        ASSERT_EQ(grid_line_numbers[k], level > 1 ? lines[k] : 0) << k;
      }
    }
    // The top after a load is the highest height read, not the 4.0 the stock was defined with.
    EXPECT_EQ(stock_top_corner[2], top);
    // Node coordinates count from the origin: node 8 lies at 8 * 0.25 = 2.0, not at 5.5.
    EXPECT_EQ(grid_coords[8], 2.0);
  }
}

TEST_F(DmfTest, UniformBlockAtSaveLevelThreeWithLineNumbersIs177Bytes) {
  dmf_save_level = 3;
  DefineGrid(20, 30, 1.0, 0, 0, 0, 5.0);
  ASSERT_EQ(WriteDmfFile(Path("b.dmf")), 1);
  // One value per layer makes 4 + 1 + 4 = 9 bytes, and 156 + 9 + 12 = 177 whatever the grid size.
  EXPECT_EQ(ReadFileBytes(Path("b.dmf")).size(), 177u);
  // Without a line-number layer the level code is 1.
  FreeWorkGrid();
  SetDataLevel(2);
  DefineGrid(20, 30, 1.0, 0, 0, 0, 5.0);
  grid_heights[3] = 1;
  // The state, not a search through the heights, makes this a grid file with 600 * 5 body bytes.
  work_state = WORK_SURFACE;
  ASSERT_EQ(WriteDmfFile(Path("g.dmf")), 1);
  std::string g = ReadFileBytes(Path("g.dmf"));
  EXPECT_EQ(ParseFields(g).level, 1);
  EXPECT_EQ(g.size(), 156u + 600 * 5 + 12);
}

TEST_F(DmfTest, IntegerHeightsRoundHalfAwayFromZero) {
  struct Case {
    float h;
    int32_t stored;
  };
  // The two huge values lie far outside the int32 range and must be held at its ends instead of
  // wrapping.
  const Case cases[] = {{-0.0005f, -1}, {0.0004f, 0}, {0.0005f, 1}, {-0.0004f, 0}, {12.345f, 12345},
                        {-3.0f, -3000}, {1e12f, INT32_MAX}, {-1e12f, INT32_MIN}};
  dmf_int_heights = 1;
  DefineGrid(8, 2, 1.0, 0, 0, 0, 1.0);
  // The eight values fill the first row, which is stored first, so they can be read in order from
  // byte 156.
  for (int i = 0; i < 8; ++i) grid_heights[i] = cases[i].h;
  work_state = WORK_SURFACE;
  ASSERT_EQ(WriteDmfFile(Path("q.dmf")), 1);
  std::string b = ReadFileBytes(Path("q.dmf"));
  ByteReader r = MakeByteReader(b);
  r.pos = 156;
  for (const Case& c : cases) EXPECT_EQ(ReadI32LE(&r), c.stored) << c.h;
}

TEST_F(DmfTest, GoldenFilesAreWrittenByteForByteAndReadBack) {
  // 3 x 2, REAL heights, attributes and line numbers.
  dmf_save_level = 3;
  DefineGrid(3, 2, 0.5, 1.5, -2.0, -3.0, 2.5);
  const float h[6] = {1.0f, 1.25f, 1.5f, 2.0f, 2.5f, -0.5f};
  const uint8_t a[6] = {0x00, 0x12, 0x35, 0x81, 0x02, 0x40};
  // The largest int32 shows that line numbers do not pass through a float, which could not hold it
  // exactly.
  const int32_t l[6] = {0, 10, 20, 30, 40, 2147483647};
  for (int k = 0; k < 6; ++k) {
    grid_heights[k] = h[k];
    grid_attributes[k] = a[k];
    grid_line_numbers[k] = l[k];
  }
  work_state = WORK_SURFACE;
  ASSERT_EQ(WriteDmfFile(Path("t.dmf")), 1);
  EXPECT_EQ(ReadFileBytes(Path("t.dmf")), ReadFileBytes(TestDataPath("dmf/tiny_3x2_real_level5.dmf")));
  FreeWorkGrid();
  // The kept file is loaded, not the one just written, so the reader is checked on its own.
  ASSERT_EQ(LoadDmf(TestDataPath("dmf/tiny_3x2_real_level5.dmf")), 1);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(grid_heights[k], h[k]);
    EXPECT_EQ(grid_attributes[k], a[k]);
    EXPECT_EQ(grid_line_numbers[k], l[k]);
  }
  EXPECT_EQ(grid_origin[2], -3.0);

  // 4 x 3 uniform block, INT heights, attribute byte.
  FreeWorkGrid();
  dmf_save_level = 2;
  dmf_int_heights = 1;
  DefineGrid(4, 3, 2.0, 0, 0, -1.0, 12.345);
  for (int k = 0; k < 12; ++k) grid_attributes[k] = 0x06;
  ASSERT_EQ(WriteDmfFile(Path("u.dmf")), 1);
  EXPECT_EQ(ReadFileBytes(Path("u.dmf")), ReadFileBytes(TestDataPath("dmf/block_4x3_int_level1.dmf")));
  FreeWorkGrid();
  ASSERT_EQ(LoadDmf(TestDataPath("dmf/block_4x3_int_level1.dmf")), 1);
  EXPECT_EQ(work_state, WORK_BLOCK);
  EXPECT_EQ(grid_cells, 12);
  for (int k = 0; k < 12; ++k) {
    // The expected value repeats the reader's float product, since 12.345f need not have the same
    // bits.
    EXPECT_EQ(grid_heights[k], 12345.0f * 0.001f);
    EXPECT_EQ(grid_attributes[k], 0x06);
    // The grid has a line layer but the file stores none, so it must be filled with zeros.
    EXPECT_EQ(grid_line_numbers[k], 0);
  }
  EXPECT_EQ(stock_bottom_z, -1000.0f * 0.001f);
}

// ---------------------------------------------------------------------------
// Robust writers against a scripted sink.

struct ScriptedSink {
  std::vector<long> script;  // per call: -1 all asked, >= 0 at most that many bytes
  size_t call = 0;
  std::vector<size_t> asked;
  std::string out;
  int error = 0;
};

size_t ScriptedWrite(void* context, const void* data, size_t bytes, int* error_number) {
  ScriptedSink* s = static_cast<ScriptedSink*>(context);
  s->asked.push_back(bytes);
  long step = s->call < s->script.size() ? s->script[s->call] : -1;
  ++s->call;
  size_t n = step < 0 ? bytes : std::min(bytes, static_cast<size_t>(step));
  // An error number is passed on only when nothing was taken; a short write is not an error.
  if (n == 0) *error_number = s->error;
  s->out.append(static_cast<const char*>(data), n);
  return n;
}

// The count is in items, but the asked sizes are in bytes for both writers, so 1000 integers start
// with a request for 4000.
struct RobustCase {
  const char* what;
  bool bytes;                 // byte writer, else 4-byte items
  size_t count;
  std::vector<long> script;
  int32_t result;
  std::vector<size_t> asked;  // sizes requested, in bytes
};

TEST_F(DmfTest, RobustWritersFollowTheChunkRules) {
  // What a short write takes becomes the next chunk: 4000 asked and 1200 taken leaves 1200, 1200
  // and 400. A first write that takes nothing switches to 400-byte chunks. After that, or after
  // any progress, a write of nothing ends the attempt with 0.
  const RobustCase cases[] = {
      {"all at once", false, 1000, {}, 1, {4000}},
      {"short first write sets the chunk", false, 1000, {1200}, 1, {4000, 1200, 1200, 400}},
      {"nothing at first: chunks of 100 items", false, 300, {0}, 1, {1200, 400, 400, 400}},
      {"nothing at first: chunks of 400 bytes", true, 1000, {0}, 1, {1000, 400, 400, 200}},
      {"a short chunk shrinks the chunk", true, 1000, {300, 300, 100}, 1,
       {1000, 300, 300, 100, 100, 100}},
      {"a write of nothing after progress fails", true, 1000, {300, 0}, 0, {1000, 300}},
      {"nothing twice fails", false, 50, {0, 0}, 0, {200, 200}},
      {"nothing to write", true, 0, {}, 1, {}},
  };
  for (const RobustCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data(c.count * (c.bytes ? 1 : 4), '\0');
    // Neighbouring bytes differ, so a chunk that is repeated, skipped or taken from the wrong
    // offset shows up in the comparison.
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(k * 31 + 7);
    ScriptedSink s;
    s.script = c.script;
    DmfSink sink;
    sink.write = ScriptedWrite;
    sink.context = &s;
    int32_t r = c.bytes ? WriteBytesRobust(data.data(), c.count, &sink) : WriteInt32sRobust(data.data(), c.count, &sink);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(s.asked, c.asked);
    // After a failure the sink holds just part of the data, so its contents are compared on
    // success alone.
    if (r == 1) {
      EXPECT_EQ(s.out, data);
    }
  }
}

// Injected low-level writes for the file writer.
long fake_write_limit = 0;  // bytes per call; 0 writes nothing
int fake_write_errno = 0;   // with it, the call fails with this errno
long fake_calls = 0;
long fake_fail_from_call = 0;  // calls before this one behave normally

// Passes early calls through, then either fails with the chosen errno or writes at most the limit.
// The errno is tested first, so a limit given beside it has no effect.
long FakeWrite(int fd, const void* data, size_t size) {
  ++fake_calls;
  if (fake_calls < fake_fail_from_call) return ::write(fd, data, size);
  if (fake_write_errno) {
    errno = fake_write_errno;
    return -1;
  }
  size_t n = std::min(size, static_cast<size_t>(fake_write_limit));
  if (n == 0) return 0;
  return ::write(fd, data, n);
}

// Lets the data be written in full and fails at the last step, with the error of a rename across
// file systems.
int FailingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST_F(DmfTest, ShortWritesStillGiveACompleteFile) {
  dmf_save_level = 3;
  DefineGrid(60, 40, 0.5, 0, 0, 0, 2.0);
  PaintGrid();
  // The reference is written with the real function before the fake one is installed.
  ASSERT_EQ(WriteDmfFile(Path("ref.dmf")), 1);
  // The file has 2400 * 9 + 168 = 21768 bytes, so a limit of 1 takes at least that many calls.
  for (long limit : {1L, 7L, 333L, 4096L}) {
    fake_write_limit = limit;
    fake_write_errno = 0;
    // These globals outlive a test, so the count, errno and start call are set again for each
    // limit.
    fake_calls = 0;
    fake_fail_from_call = 0;
    safe_write_function = FakeWrite;
    EXPECT_EQ(WriteDmfFile(Path("short.dmf")), 1) << limit;
    safe_write_function = saved_write_;
    EXPECT_EQ(ReadFileBytes(Path("short.dmf")), ReadFileBytes(Path("ref.dmf"))) << limit;
  }
}

TEST_F(DmfTest, FailedSavesReportAndLeaveTheOldFileUntouched) {
  struct Case {
    const char* what;
    long limit;
    int err;
    long fail_from;
    bool rename_fails;
    int32_t result;
  };
  // In a normal save call 1 writes the header, calls 2 to 4 the three body layers and call 5 the
  // trailer. Lack of system memory or buffers gives -9, other failures 0, a full disk among them.
  // The rename case has a limit large enough for complete writes.
  const Case cases[] = {
      {"header write writes nothing", 0, 0, 1, false, 0},
      {"body write writes nothing", 0, 0, 2, false, 0},
      {"trailer write writes nothing", 0, 0, 5, false, 0},
      {"body write out of system resources", 0, ENOMEM, 2, false, -9},
      {"out of buffers", 0, ENOBUFS, 3, false, -9},
      {"disk full", 0, ENOSPC, 2, false, 0},
      {"rename fails", 1 << 30, 0, 1, true, 0},
  };
  dmf_save_level = 3;
  DefineGrid(30, 20, 0.5, 0, 0, 0, 2.0);
  PaintGrid();
  const std::string path = Path("keep.dmf");
  // The old text must survive each failure, so the new data may replace the file only after it has
  // been written in full.
  WriteFileBytes(path, "old contents");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_write_limit = c.limit;
    fake_write_errno = c.err;
    fake_calls = 0;
    fake_fail_from_call = c.fail_from;
    safe_write_function = FakeWrite;
    if (c.rename_fails) safe_rename_function = FailingRename;
    EXPECT_EQ(WriteDmfFile(path), c.result);
    EXPECT_FALSE(dmf_error.empty());
    // The real functions come back before the file is read, and before the next case sets its own
    // failure.
    safe_write_function = saved_write_;
    safe_rename_function = saved_rename_;
    EXPECT_EQ(ReadFileBytes(path), "old contents");
  }
  // A directory that does not exist, and no workpiece.
  EXPECT_EQ(WriteDmfFile(Path("missing/dir/x.dmf")), 0);
  FreeWorkGrid();
  // Without a workpiece the save must be refused before the existing file is touched.
  EXPECT_EQ(WriteDmfFile(path), 0);
  EXPECT_EQ(ReadFileBytes(path), "old contents");
}

// ---------------------------------------------------------------------------
// Placement.

std::string WithPlacement(std::string bytes, const double* block) {
  // Twelve doubles replace exactly the 96 bytes behind the text, so later offsets stay valid. The
  // string is passed by value and the caller's copy is unchanged.
  std::string p;
  for (int k = 0; k < 12; ++k) AppendF64LE(&p, block[k]);
  bytes.replace(16, 96, p);
  return bytes;
}

TEST_F(DmfTest, PlacementRuleAndWhatTheNextSaveWrites) {
  DefineGrid(5, 4, 1.0, 10, 20, 0, 3.0);
  ASSERT_EQ(WriteDmfFile(Path("id.dmf")), 1);
  const std::string plain = ReadFileBytes(Path("id.dmf"));
  // A foreign matrix: the origin comes from d3 and d7, not d9 and d10.
  const double foreign[12] = {0, -1, 0, 40, 1, 0, 0, 50, 0, 0, 1, 99, };
  WriteFileBytes(Path("foreign.dmf"), WithPlacement(plain, foreign));
  FreeWorkGrid();
  ASSERT_EQ(LoadDmf(Path("foreign.dmf")), 1);
  EXPECT_EQ(grid_origin[0], 40);
  EXPECT_EQ(grid_origin[1], 50);
  EXPECT_EQ(grid_origin[2], 0);  // the trailer's floor replaces d11
  // Saved unchanged, the file is the same.
  ASSERT_EQ(WriteDmfFile(Path("again.dmf")), 1);
  // The foreign matrix is kept and written again. Its d9 and d10 were 0 and 1 and now carry the
  // origin as well, 40 and 50.
  Fields f = ParseFields(ReadFileBytes(Path("again.dmf")));
  EXPECT_EQ(f.placement[1], -1);
  EXPECT_EQ(f.placement[3], 40);
  EXPECT_EQ(f.placement[7], 50);
  EXPECT_EQ(f.placement[9], 40);
  EXPECT_EQ(f.placement[10], 50);
  // Moved, it loads where it was moved to.
  grid_origin[0] = 41;
  grid_origin[1] = 52;
  ASSERT_EQ(WriteDmfFile(Path("moved.dmf")), 1);
  FreeWorkGrid();
  ASSERT_EQ(LoadDmf(Path("moved.dmf")), 1);
  EXPECT_EQ(grid_origin[0], 41);
  EXPECT_EQ(grid_origin[1], 52);
}

// Reading a header alone must not take over its placement for the work, or a model opened for
// comparison would change how the work is saved.
TEST_F(DmfTest, ReadingAModelHeaderDoesNotChangeTheNextSave) {
  DefineGrid(5, 4, 1.0, 10, 20, 0, 3.0);
  ASSERT_EQ(WriteDmfFile(Path("id.dmf")), 1);
  const std::string plain = ReadFileBytes(Path("id.dmf"));
  const double foreign[12] = {0, -1, 0, 40, 1, 0, 0, 50, 0, 0, 1, 0};
  WriteFileBytes(Path("model.dmf"), WithPlacement(plain, foreign));
  // The model load: header and heights into a separate buffer.
  ASSERT_TRUE(OpenDmfFileForRead(Path("model.dmf")));
  double origin[3];
  int32_t nx, ny;
  ASSERT_EQ(ReadDmfHeader(origin, &nx, &ny), 1);
  EXPECT_EQ(origin[0], 40);
  // One factor is widened before the multiplication, so the product is not formed in 32 bits.
  std::vector<float> model(static_cast<size_t>(nx) * ny);
  double pitch;
  ASSERT_EQ(ReadDmfHeights(nx, ny, &pitch, model.data()), 1);
  CloseDmfFile();
  EXPECT_EQ(pitch, 1.0);
  // Index 19 is the last of 5 * 4 nodes: a uniform file's single height is spread over the whole
  // buffer.
  EXPECT_EQ(model[19], 3.0f);
  // The work's next save still writes the identity placement.
  ASSERT_EQ(WriteDmfFile(Path("after.dmf")), 1);
  EXPECT_EQ(ReadFileBytes(Path("after.dmf")), plain);
}

TEST_F(DmfTest, ReadHeightsOfAGridFile) {
  dmf_int_heights = 1;
  DefineGrid(6, 3, 0.5, 0, 0, 0, 3.0);
  PaintGrid();
  std::vector<float> want(grid_heights, grid_heights + grid_cells);
  ASSERT_EQ(WriteDmfFile(Path("m.dmf")), 1);
  ASSERT_TRUE(OpenDmfFileForRead(Path("m.dmf")));
  double origin[3];
  int32_t nx, ny;
  ASSERT_EQ(ReadDmfHeader(origin, &nx, &ny), 1);
  std::vector<float> got(18);
  double pitch;
  // A wrong size is refused without spoiling the open file, as the correct call right after it
  // must still succeed.
  EXPECT_EQ(ReadDmfHeights(7, 3, &pitch, got.data()), 0);  // not the header's size
  ASSERT_EQ(ReadDmfHeights(6, 3, &pitch, got.data()), 1);
  CloseDmfFile();
  for (int k = 0; k < 18; ++k) EXPECT_EQ(got[k], Quantised(want[k])) << k;
  EXPECT_EQ(dmf_file_int_values, 1);
}

// ---------------------------------------------------------------------------
// Header comparison.

TEST_F(DmfTest, CompareDmfHeaderCodes) {
  DefineGrid(5, 4, 0.5, 10, 20, 0, 3.0);
  ASSERT_EQ(WriteDmfFile(Path("same.dmf")), 1);
  const std::string plain = ReadFileBytes(Path("same.dmf"));
  struct Case {
    const char* what;
    double dx, dy;
    int32_t dnx, dny;
    double pitch;
    int32_t want;
  };
  // The codes are 0 same, 1 unreadable, 2 origin, 3 size and 4 pitch, and the first difference in
  // that order decides. The origin has a tolerance of 0.001; the pitch is compared without one
  // that would hide 1e-10.
  const Case cases[] = {
      {"same grid", 0, 0, 0, 0, 0.5, 0},
      {"origin within 0.001", 0.0009, -0.0009, 0, 0, 0.5, 0},
      {"origin X differs", 0.002, 0, 0, 0, 0.5, 2},
      {"origin Y differs", 0, -0.002, 0, 0, 0.5, 2},
      {"nx differs", 0, 0, 1, 0, 0.5, 3},
      {"ny differs", 0, 0, 0, -1, 0.5, 3},
      {"pitch differs by a hair", 0, 0, 0, 0, 0.5000000001, 4},
      {"origin before size", 0.5, 0, 1, 0, 0.5, 2},
      {"size before pitch", 0, 0, 1, 1, 0.25, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = plain;
    std::string p;
    AppendF64LE(&p, 10 + c.dx);
    AppendF64LE(&p, 20 + c.dy);
    // Byte 88 is d9, nine doubles behind the text, and the 16 bytes cover d9 and d10. The rest of
    // the placement stays the identity, so this is where the origin is read.
    b.replace(16 + 72, 16, p);
    std::string n;
    AppendI32LE(&n, 5 + c.dnx);
    AppendI32LE(&n, 4 + c.dny);
    // The body is not adapted to the new counts, yet the answer is 3 and not 1: the comparison
    // goes by the header fields and does not check the file length.
    b.replace(112, 8, n);
    std::string q;
    AppendF64LE(&q, c.pitch);
    // The changed pitch is the second of the two; the first one at 124 keeps 0.5.
    b.replace(132, 8, q);
    WriteFileBytes(Path("cmp.dmf"), b);
    EXPECT_EQ(CompareDmfHeader(Path("cmp.dmf")), c.want);
    EXPECT_EQ(CompareDmfHeaderImage(b.data(), b.size()), c.want);
  }
  EXPECT_EQ(CompareDmfHeader(Path("nothing.dmf")), 1);
  // 100 bytes end inside the placement, so the fields to compare are incomplete.
  WriteFileBytes(Path("short.dmf"), plain.substr(0, 100));
  EXPECT_EQ(CompareDmfHeader(Path("short.dmf")), 1);
}

// ---------------------------------------------------------------------------
// Rotated load.

TEST_F(DmfTest, RotatedLoadAboutYKeepsRowsAndRasterisesTheProfile) {
  // 11 x 3 nodes, pitch 1, floor 0, heights falling from 5 to 1 along X.
  DefineGrid(11, 3, 1.0, 0, 0, 0, 5.0);
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 11; ++i) grid_heights[GridIndex(i, j)] = static_cast<float>(5.0 - 0.4 * i);
  work_state = WORK_SURFACE;
  ASSERT_EQ(WriteDmfFile(Path("wedge.dmf")), 1);
  FreeWorkGrid();
  // A quarter turn: x' = -z, z' = x about the origin.
  swing_load = 1;
  swing_axis = 1;
  // With x' = s*z + c*x and z' = c*z - s*x, sine -1 and cosine 0 give the x' = -z and z' = x named
  // above.
  swing_sin = -1;
  swing_cos = 0;
  ASSERT_TRUE(OpenDmfFileForRead(Path("wedge.dmf")));
  // The bounds pass sets the grid size from the turned extent. The allocation needs that size and
  // the body pass needs the arrays, so the three calls must come in this order.
  ASSERT_EQ(ReadDmfRotatedBounds(), 1) << dmf_error;
  EXPECT_EQ(grid_ny, 3);  // rows kept
  EXPECT_EQ(grid_nx, 6);  // trunc(5 / 1 + 1.5)
  EXPECT_EQ(grid_cells, 18);
  EXPECT_EQ(stock_bottom_z, 0);
  ASSERT_EQ(AllocWorkGrid(1), 1);
  ASSERT_EQ(ReadDmfRotatedBody(), 1) << dmf_error;
  CloseDmfFile();
  EXPECT_EQ(work_state, WORK_SURFACE);
  // Heights from 0 to 5 turn into X from -5 to 0, and the old X from 0 to 10 becomes the new Z
  // range.
  EXPECT_NEAR(grid_origin[0], -5.0, 1e-6);
  EXPECT_NEAR(grid_origin[2], 0.0, 1e-6);
  EXPECT_NEAR(stock_top_corner[0], 0.0, 1e-6);
  EXPECT_NEAR(stock_top_corner[2], 10.0, 1e-6);
  // Column c stands for the old height 5 - c. The wedge reaches that height up to x = 2.5 * c,
  // which gives 0, 2.5, 5, 7.5 and 10; the last column stays at 10 because the part ends there.
  const float want[6] = {0, 2.5f, 5, 7.5f, 10, 10};
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t c = 0; c < 6; ++c) EXPECT_NEAR(grid_heights[GridIndex(c, j)], want[c], 1e-4) << c << "," << j;
}

TEST_F(DmfTest, RotatedLoadNeverGivesFewerThanTwoColumns) {
  // A block rotated so that its X extent collapses to nothing.
  DefineGrid(4, 4, 1.0, 0, 0, 0, 0.0);
  ASSERT_EQ(WriteDmfFile(Path("flat.dmf")), 1);
  FreeWorkGrid();
  // Heights and floor are 0, so x' = z is 0 everywhere. The rule trunc(0 / 1 + 1.5) would give one
  // column, and the reader must raise it to two.
  swing_axis = 1;
  swing_sin = 1;
  swing_cos = 0;
  ASSERT_TRUE(OpenDmfFileForRead(Path("flat.dmf")));
  ASSERT_EQ(ReadDmfRotatedBounds(), 1);
  EXPECT_EQ(grid_nx, 2);
  EXPECT_EQ(grid_ny, 4);
  ASSERT_EQ(AllocWorkGrid(1), 1);
  EXPECT_EQ(ReadDmfRotatedBody(), 1);
  CloseDmfFile();
}

TEST_F(DmfTest, RotatedLoadAboutXWorksColumnByColumn) {
  // 3 x 11, heights falling along Y; a quarter turn about X: y' = -z, z' = y.
  DefineGrid(3, 11, 1.0, 0, 0, 0, 5.0);
  for (int32_t j = 0; j < 11; ++j)
    for (int32_t i = 0; i < 3; ++i) grid_heights[GridIndex(i, j)] = static_cast<float>(5.0 - 0.4 * j);
  work_state = WORK_SURFACE;
  ASSERT_EQ(WriteDmfFile(Path("wedge_y.dmf")), 1);
  FreeWorkGrid();
  swing_axis = 0;
  swing_sin = -1;  // y' = c*y - s*z = z, z' = s*y + c*z = -y
  swing_cos = 0;
  ASSERT_TRUE(OpenDmfFileForRead(Path("wedge_y.dmf")));
  ASSERT_EQ(ReadDmfRotatedBounds(), 1);
  EXPECT_EQ(grid_nx, 3);  // columns kept
  // The turned heights span 0 to 5 in Y, so trunc(5 / 1 + 1.5) = 6 rows.
  EXPECT_EQ(grid_ny, 6);
  ASSERT_EQ(AllocWorkGrid(1), 1);
  ASSERT_EQ(ReadDmfRotatedBody(), 1);
  CloseDmfFile();
  // y' = z, z' = -y: the top is the Y = 0 face, at height 0 over y' in [0, 5].
  for (int32_t r = 0; r < 6; ++r)
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(grid_heights[GridIndex(i, r)], 0.0f, 1e-4) << i << "," << r;
  // The old Y ran from 0 to 10 and z' = -y, so the lowest point is now -10.
  EXPECT_NEAR(stock_bottom_z, -10.0, 1e-6);
}

TEST_F(DmfTest, RotatedUniformBlockMatchesTheSameBlockSavedAsASurface) {
  for (int32_t axis : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "axis " << axis);
    FreeWorkGrid();
    DefineGrid(11, 7, 1.0, 2, 3, -1, 5.0);
    ASSERT_EQ(WriteDmfFile(Path("uniform.dmf")), 1);
    // Changing the state alone saves the same heights a second time, now one per node, so both
    // files describe the same body in the two layouts.
    work_state = WORK_SURFACE;
    ASSERT_EQ(WriteDmfFile(Path("surface.dmf")), 1);
    std::vector<float> results[2];
    int32_t sizes[2][2];
    const char* names[2] = {"uniform.dmf", "surface.dmf"};
    for (int f = 0; f < 2; ++f) {
      FreeWorkGrid();
      swing_axis = axis;
      // 0.6 and 0.8 have squares that add up to 1, so this is a true rotation that does not change
      // lengths.
      swing_sin = 0.6;
      swing_cos = 0.8;
      swing_centre[0] = 4;
      swing_centre[2] = 1;
      ASSERT_TRUE(OpenDmfFileForRead(Path(names[f])));
      ASSERT_EQ(ReadDmfRotatedBounds(), 1) << dmf_error;
      ASSERT_EQ(AllocWorkGrid(1), 1);
      ASSERT_EQ(ReadDmfRotatedBody(), 1) << dmf_error;
      CloseDmfFile();
      // Copied out because the next pass frees the grid.
      results[f].assign(grid_heights, grid_heights + grid_cells);
      sizes[f][0] = grid_nx;
      sizes[f][1] = grid_ny;
    }
    swing_centre[0] = swing_centre[2] = 0;
    EXPECT_EQ(sizes[0][0], sizes[1][0]);
    EXPECT_EQ(sizes[0][1], sizes[1][1]);
    // The heights must match exactly, without a tolerance, so both layouts have to lead to the
    // same arithmetic.
    EXPECT_EQ(results[0], results[1]);
  }
}

TEST_F(DmfTest, LoadRotationHelpers) {
  const double s = 0.6, c = 0.8;
  swing_sin = s;
  swing_cos = c;
  struct Case {
    int32_t axis;
    double want[3];
  };
  const double p0[3] = {1, 2, 3};
  // With sine 0.6 and cosine 0.8 the point (1, 2, 3) goes to (1, -0.2, 3.6) about X, (2.6, 2, 1.8)
  // about Y and (-0.4, 2.2, 3) about Z. The coordinate along the axis stays as it was.
  const Case cases[] = {
      {0, {1, c * 2 - s * 3, s * 2 + c * 3}},
      {1, {s * 3 + c * 1, 2, c * 3 - s * 1}},
      {2, {c * 1 - s * 2, c * 2 + s * 1, 3}},
  };
  for (const Case& k : cases) {
    swing_axis = k.axis;
    double p[3] = {p0[0], p0[1], p0[2]};
    RotatePointAboutAxis(p);
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(p[m], k.want[m], 1e-12);
    swing_centre[0] = 10;
    swing_centre[1] = 20;
    swing_centre[2] = 30;
    // This is the same point moved by the centre. Its distance from the centre is again (1, 2, 3),
    // so the result must be the earlier one plus the centre.
    double q[3] = {11, 22, 33};
    RotateModelPoint(q);
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(q[m], k.want[m] + swing_centre[m], 1e-12);
    // The centre goes back to zero so that the first call for the next axis turns about the origin
    // again.
    swing_centre[0] = swing_centre[1] = swing_centre[2] = 0;
  }
  // The angle is in degrees. The cosine of 90 degrees is not exactly 0 in floating point, hence
  // the tolerance.
  SetSwingAngle(90);
  EXPECT_NEAR(swing_sin, 1, 1e-12);
  EXPECT_NEAR(swing_cos, 0, 1e-12);
}

}  // namespace
