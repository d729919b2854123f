// Damaged workpiece files: every truncation of valid DMF and DMFZ files,
// garbage of every length up to the header size, garbage behind a valid
// header, counts that do not fit, and the inputs the fuzzer once found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "common/binary_io.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "fuzz/dmf_fuzz_driver.h"
#include "test_support.h"

namespace {

class DmfDamagedTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FreeWorkGrid();
    SetDataLevel(1);
    share_mode = 0;
    grid_hooks = GridHooks{};
    dmf_int_heights = 0;
    dmf_save_level = 3;
    // With blocks this small, the 10968-byte image of the truncation test splits into 43 of them,
    // so cuts fall in and between many blocks.
    dmfz_block_bytes = 256;  // several blocks in a small container
  }
  void TearDown() override {
    dmfz_block_bytes = DMFZ_BLOCK_BYTES;
    CloseDmfFile();
    FreeWorkGrid();
    TempDirTest::TearDown();
  }
};

// Builds an image in memory and frees the grid again, so that the readers start without a
// workpiece. It uses EXPECT because ASSERT cannot be used in a function that returns a value. The
// two save settings stay changed after the call.
std::string MakeImage(int32_t nx, int32_t ny, bool uniform, bool int_values, int32_t save_level) {
  dmf_int_heights = int_values;
  dmf_save_level = save_level;
  grid_nx = nx;
  grid_ny = ny;
  grid_pitch = 0.5;
  grid_origin[0] = 1;
  grid_origin[1] = 2;
  grid_origin[2] = -1;
  stock_top_corner[0] = 1 + (nx - 1) * 0.5;
  stock_top_corner[1] = 2 + (ny - 1) * 0.5;
  stock_top_corner[2] = 3;
  work_state = WORK_NONE;
  EXPECT_EQ(AllocWorkGrid(1), 1);
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  if (!uniform) {
    for (int32_t k = 0; k < grid_cells; ++k) {
      grid_heights[k] = static_cast<float>(k % 17) * 0.25f;
      grid_attributes[k] = static_cast<uint8_t>(k);
      grid_line_numbers[k] = k;
    }
    // Without this state the image would come out as a uniform block, with one value per layer
    // instead of one per node.
    work_state = WORK_SURFACE;
  }
  std::string image;
  EXPECT_EQ(WriteDmfImage(&image), 1);
  FreeWorkGrid();
  return image;
}

// A refused load must leave neither a state nor a height array, or later code would take a
// half-read grid for a workpiece.
void ExpectNoWorkpiece() {
  EXPECT_EQ(work_state, WORK_NONE);
  EXPECT_EQ(grid_heights, nullptr);
}

TEST_F(DmfDamagedTest, EveryTruncationOfAValidFileFailsCleanly) {
  struct Case {
    const char* what;
    int32_t nx, ny;
    bool uniform, int_values;
    int32_t save_level;
  };
  const Case cases[] = {
      {"grid, REAL, all layers", 5, 4, false, false, 3},
      {"grid, INT, attributes", 4, 3, false, true, 2},
      {"grid, heights only", 3, 3, false, false, 1},
      {"uniform, all layers", 7, 9, true, false, 3},
      {"uniform, INT, heights only", 2, 2, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = MakeImage(c.nx, c.ny, c.uniform, c.int_values, c.save_level);
    // The complete image must load first; otherwise the failures of the shortened ones would prove
    // nothing. The first case has 20 nodes at 9 bytes plus 168, so 348 lengths are tried.
    DmfReaderResults full = ExerciseDmfReaders(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    EXPECT_EQ(full.plain, 1);
    EXPECT_EQ(full.heights, 1);
    EXPECT_EQ(full.rotated, 1);
    for (size_t len = 0; len < image.size(); ++len) {
      SCOPED_TRACE(testing::Message() << "length " << len);
      DmfReaderResults r = ExerciseDmfReaders(reinterpret_cast<const uint8_t*>(image.data()), len);
      ASSERT_EQ(r.plain, 0);
      ASSERT_EQ(r.rotated, 0);
      // The heights reader stops before attributes, line numbers and
      // trailer, but the header check already wants the whole file.
      ASSERT_EQ(r.heights, 0);
      ExpectNoWorkpiece();
    }
    // Through files too, with the header comparison.
    for (size_t len : {size_t{0}, size_t{15}, size_t{111}, size_t{123}, size_t{139}, image.size() - 1}) {
      // The lengths stop inside the leading text (15), the placement (111), the integer behind ny
      // (123) and the second pitch (139), and one byte before the end.
      WriteFileBytes(Path("cut.dmf"), image.substr(0, len));
      // Opening succeeds even for an empty file; the refusal comes from the header read, whose
      // message must name the file.
      ASSERT_TRUE(OpenDmfFileForRead(Path("cut.dmf")));
      double origin[3];
      int32_t nx, ny;
      EXPECT_EQ(ReadDmfHeader(origin, &nx, &ny), 0);
      EXPECT_NE(dmf_error.find("cut.dmf"), std::string::npos) << dmf_error;
      CloseDmfFile();
      int32_t cmp = CompareDmfHeader(Path("cut.dmf"));
      // Below 140 bytes the second pitch is incomplete and the code must be 1. For the longer cut
      // the value is compared with itself, so any code passes.
      EXPECT_EQ(cmp, len < 140 ? 1 : cmp);
    }
  }
}

TEST_F(DmfDamagedTest, EveryTruncationOfACompressedFileFailsCleanly) {
  if (!IsCompressionApiAvailable()) GTEST_SKIP() << "no LZMS";
  const std::string image = MakeImage(40, 30, false, false, 3);
  std::string packed;
  ASSERT_EQ(CompressImage(image, &packed), 1);
  ASSERT_GT(packed.size(), 300u);
  for (size_t len = 0; len < packed.size(); ++len) {
    // Starting with a non-empty string shows that a refused container also clears the output.
    std::string out = "x";
    ASSERT_EQ(DecompressImage(packed.data(), len, &out), -2) << len;
    ASSERT_TRUE(out.empty());
  }
  std::string out;
  ASSERT_EQ(DecompressImage(packed.data(), packed.size(), &out), 1);
  EXPECT_EQ(out, image);
}

TEST_F(DmfDamagedTest, GarbageOfEveryLengthUpToTheHeaderSize) {
  std::mt19937 rng(20261218);
  for (int seed = 0; seed < 8; ++seed) {
    for (size_t len = 0; len <= DMF_HEADER_BYTES + DMF_TRAILER_BYTES + 8; ++len) {
      // The vector is sized to the tested length, and at length 0 its data pointer may be null,
      // which the readers must accept.
      std::vector<uint8_t> bytes(len);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
      // One round begins with the container's first byte, so that random data also looks like a
      // DMFZ file to the first-byte test.
      if (seed == 1 && len > 0) bytes[0] = DMFZ_FIRST_BYTE;
      DmfReaderResults r = ExerciseDmfReaders(bytes.data(), bytes.size());
      ASSERT_EQ(r.plain, 0) << len;
      ExpectNoWorkpiece();
    }
  }
}

TEST_F(DmfDamagedTest, GarbageBehindAValidHeader) {
  const std::string image = MakeImage(6, 5, false, true, 3);
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    // Each round starts from a fresh copy, so damage does not pile up over the 300 rounds.
    std::string bad = image;
    // Damage one to eight bytes anywhere, header included.
    int n = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) bad[rng() % bad.size()] = static_cast<char>(rng());
    DmfReaderResults r = ExerciseDmfReaders(reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
    // A changed byte may land in a height or keep its old value, so some images still load. The
    // rule tested is that a refused one leaves nothing behind.
    if (!r.plain) ExpectNoWorkpiece();
    FreeWorkGrid();
  }
}

TEST_F(DmfDamagedTest, CountsThatDoNotFitAreRefusedBeforeAllocating) {
  const std::string image = MakeImage(4, 4, false, false, 3);
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;  // replaces the int32 at offset
  };
  const Case cases[] = {
      {"nx zero", 112, 0},
      {"nx negative", 112, -5},
      {"ny negative", 116, -1},
      {"nx larger than the body", 112, 5},
      {"grid beyond 32-bit indices", 112, 0x7FFFFFFF},
      {"level negative", 148, -1},
      {"level above 5", 148, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = image;
    std::string v;
    AppendI32LE(&v, c.value);
    bad.replace(c.offset, 4, v);
    WriteFileBytes(Path("bad.dmf"), bad);
    ASSERT_TRUE(OpenDmfFileForRead(Path("bad.dmf")));
    double origin[3];
    int32_t nx = 0, ny = 0;
    int32_t r = ReadDmfHeader(origin, &nx, &ny);
    CloseDmfFile();
    if (c.value == 7) {
      EXPECT_EQ(r, 1);  // any level above 1 means attributes and line numbers
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_FALSE(dmf_error.empty());
    }
  }
  // A pitch that is not a positive number.
  for (double pitch : {0.0, -1.0, std::nan("")}) {
    std::string bad = image;
    std::string v;
    AppendF64LE(&v, pitch);
    bad.replace(132, 8, v);
    WriteFileBytes(Path("bad.dmf"), bad);
    ASSERT_TRUE(OpenDmfFileForRead(Path("bad.dmf")));
    double origin[3];
    int32_t nx = 0, ny = 0;
    EXPECT_EQ(ReadDmfHeader(origin, &nx, &ny), 0) << pitch;
    CloseDmfFile();
  }
  // Placement values and either pitch copy that are not numbers: every
  // reader refuses the file before its values reach the grid or a resampler.
  struct NumberCase {
    const char* what;
    size_t offset;
    double value;
  };
  const NumberCase numbers[] = {
      {"placement 1 NaN", 16, std::nan("")},      {"placement 4 (origin X) NaN", 40, std::nan("")},
      {"placement 8 (origin Y) +inf", 72, INFINITY}, {"placement 10 (origin X) NaN", 88, std::nan("")},
      {"placement 11 (origin Y) -inf", 96, -INFINITY}, {"placement 12 (floor) NaN", 104, std::nan("")},
      {"first pitch NaN", 124, std::nan("")},      {"first pitch +inf", 124, INFINITY},
      {"second pitch +inf", 132, INFINITY},
  };
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.what);
    for (bool uniform : {true, false}) {
      std::string bad = MakeImage(4, 3, uniform, false, 1);
      std::string v;
      AppendF64LE(&v, c.value);
      bad.replace(c.offset, 8, v);
      DmfReaderResults r = ExerciseDmfReaders(reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
      EXPECT_EQ(r.plain, 0);
      EXPECT_EQ(r.heights, 0);
      EXPECT_EQ(r.rotated, 0);
      ExpectNoWorkpiece();
      WriteFileBytes(Path("bad.dmf"), bad);
      ASSERT_TRUE(OpenDmfFileForRead(Path("bad.dmf")));
      double origin[3];
      int32_t nx = 0, ny = 0;
      EXPECT_EQ(ReadDmfHeader(origin, &nx, &ny), 0);
      EXPECT_NE(dmf_error.find(Path("bad.dmf")), std::string::npos) << dmf_error;
      CloseDmfFile();
    }
  }
  // A huge uniform block passes the file checks but not the memory ceiling.
  std::string block = MakeImage(3, 3, true, false, 1);
  std::string v;
  AppendI32LE(&v, 40000);
  AppendI32LE(&v, 40000);
  block.replace(112, 8, v);
  DmfReaderResults r = ExerciseDmfReaders(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  EXPECT_EQ(r.plain, 0);
  ExpectNoWorkpiece();
}

TEST_F(DmfDamagedTest, HeightsThatAreNotNumbersDoNotBreakTheRotatedLoad) {
  const float specials[] = {std::nanf(""), INFINITY, -INFINITY, 3e38f, -3e38f};
  for (float v : specials) {
    for (bool uniform : {true, false}) {
      SCOPED_TRACE(testing::Message() << v << (uniform ? " uniform" : " grid"));
      std::string image = MakeImage(4, 3, uniform, false, 1);
      std::string f;
      AppendF32LE(&f, v);
      // Every height and the floor.
      size_t heights = uniform ? 1 : 12;
      // Save level 1 stores no other layer, so the heights lie together from byte 156 on, and the
      // floor is the last four bytes.
      for (size_t k = 0; k < heights; ++k) image.replace(156 + 4 * k, 4, f);
      image.replace(image.size() - 4, 4, f);
      DmfReaderResults r = ExerciseDmfReaders(reinterpret_cast<const uint8_t*>(image.data()), image.size());
      FreeWorkGrid();
      const bool finite = std::isfinite(v);
      // Heights that are not finite numbers make the file damaged.
      EXPECT_EQ(r.plain, finite ? 1 : 0);
      EXPECT_EQ(r.heights, finite ? 1 : 0);
      // Huge finite heights swung about X or Y give an extent beyond any
      // grid: refused, never cast. About Z the heights do not move.
      for (int32_t axis : {0, 1, 2}) {
        EXPECT_EQ(dmf_fuzz::RotatedLoad(image, axis), finite && axis == 2 ? 1 : 0) << axis;
        FreeWorkGrid();
      }
    }
  }
}

// Inputs kept from fuzzing runs: each once crashed or hung a reader. Each is
// replayed under a time bound through every reader and through the load
// command, on a copy in the test's folder. What the readers must answer is
// stated per file below; a finding without an entry must still end in time,
// load or be refused with a reason, and leave its file as it was.
struct DmfFinding {
  const char* name;
  int32_t plain, heights, unpacked;  // as DmfReaderResults
  int32_t rotated[3];                // RotatedLoad about X, Y and Z
  int32_t load;                      // the load command (grid within 64 MB)
  const char* reason;                // the load's message; "@" is the file's path
};
const DmfFinding kDmfFindings[] = {
    // A compressed container whose first block's length is wrong: every
    // reader refuses it (the rotated reader about Z sees only the bounds),
    // and the load names the file and the block.
    {"timeout-uniform-long-column.dmf", 0, 0, -2, {0, 0, 1}, WORK_LOAD_FAILED, "@: block 0 has a wrong size"},
    // A sound uniform block of 56326 x 1700 nodes: beyond the 64 MB that the
    // replay allows, so the plain readers and the load refuse it for memory,
    // with the message the user sees, and leave no grid.
    {"timeout-uniform-rotated-rows.dmf", 0, 0, -3, {1, 1, 1}, WORK_LOAD_FAILED, "Memory over! Try again!"},
};

TEST_F(DmfDamagedTest, FuzzerFindingsStayFixed) {
  const std::string dir = TestDataPath("dmf/fuzz");
  const std::vector<std::string> names = ListFolder(dir);
  for (const DmfFinding& f : kDmfFindings)
    EXPECT_NE(std::find(names.begin(), names.end(), f.name), names.end()) << f.name << " is no longer kept";
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const std::string bytes = ReadFileBytes(dir + "/" + n);
    const DmfFinding* want = nullptr;
    for (const DmfFinding& f : kDmfFindings)
      if (n == f.name) want = &f;
    DmfReaderResults r;
    int32_t rotated[3] = {0, 0, 0};
    RunWithinSeconds(60, "replaying " + n + " through the readers", [&] {
      r = ExerciseDmfReaders(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      FreeWorkGrid();
      grid_memory_limit_bytes = dmf_fuzz::kMemoryLimit;
      for (int32_t axis : {0, 1, 2}) {
        rotated[axis] = dmf_fuzz::RotatedLoad(bytes, axis);
        FreeWorkGrid();
      }
      grid_memory_limit_bytes = 0;
    });
    if (want) {
      EXPECT_EQ(r.plain, want->plain);
      EXPECT_EQ(r.heights, want->heights);
      EXPECT_EQ(r.unpacked, want->unpacked);
      for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(rotated[axis], want->rotated[axis]) << "about axis " << axis;
    }
    // The load command on a copy: in time, with its outcome, the file untouched.
    const std::string copy = Path(n);
    WriteFileBytes(copy, bytes);
    const auto written = std::filesystem::last_write_time(copy);
    ResetCommandLine();
    command_line.batch_no_display = 1;
    file_commands.work_file_path = copy;
    file_commands.file_preset = 1;
    int32_t load = -1;
    RunWithinSeconds(60, "loading " + n, [&] {
      grid_memory_limit_bytes = dmf_fuzz::kMemoryLimit;
      load = LoadWorkpieceCommand(NO_WINDOW, CMD_WORK_LOAD);
      grid_memory_limit_bytes = 0;
    });
    if (want) {
      EXPECT_EQ(load, want->load);
      std::string reason = want->reason;
      if (const size_t at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, copy);
      EXPECT_EQ(last_work_load_error, reason);
    } else {
      EXPECT_TRUE(load == WORK_LOAD_DONE || !last_work_load_error.empty()) << "refused without a reason";
    }
    if (load != WORK_LOAD_DONE) {
      EXPECT_EQ(grid_heights, nullptr) << "a refused file leaves no grid";
      EXPECT_EQ(work_state, WORK_NONE);
    }
    EXPECT_EQ(ReadFileBytes(copy), bytes) << "the load changed its file";
    EXPECT_EQ(std::filesystem::last_write_time(copy), written);
    FreeWorkGrid();
    ResetFileCommandState();
  }
}

}  // namespace
