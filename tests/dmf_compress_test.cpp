// DMFZ: round trips through files and memory, several blocks and stored
// blocks, the missing-library path, foreign and damaged containers, and the
// compressed save that leaves no temporary file behind.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstring>
#include <random>
#include <set>

#include "common/binary_io.h"
#include "test_support.h"
#include "workpiece/dmf_file.h"
#include "workpiece/dmfz.h"
#include "workpiece/work_grid.h"

namespace {

// Workpiece, save settings and the library switch are process-wide globals, so SetUp puts them
// into a known state and TearDown undoes what a test may leave behind after a failed ASSERT.
class DmfzTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FreeWorkGrid();
    SetDataLevel(1);
    share_mode = 0;
    grid_hooks = GridHooks{};
    dmf_int_heights = 0;
    dmf_save_level = 3;
    compression_library_disabled = 0;
    // A fatal failure here makes gtest skip the test body but still run TearDown.
    ASSERT_EQ(IsCompressionApiAvailable(), 1);
  }
  void TearDown() override {
    compression_library_disabled = 0;
    // Restored here as well as at the end of the block test, because a failed ASSERT returns early
    // and would leave 4096 for later tests.
    dmfz_block_bytes = DMFZ_BLOCK_BYTES;
    CloseDmfFile();
    FreeWorkGrid();
    TempDirTest::TearDown();
  }
};

// Returns void because ASSERT_EQ requires it; a failure leaves this helper but not the calling
// test. Sizes and corners go into globals first, since AllocWorkGrid takes no dimensions.
void DefinePaintedGrid(int32_t nx, int32_t ny) {
  grid_nx = nx;
  grid_ny = ny;
  grid_pitch = 0.1;
  grid_origin[0] = grid_origin[1] = 0;
  grid_origin[2] = -20;
  stock_top_corner[0] = (nx - 1) * 0.1;
  stock_top_corner[1] = (ny - 1) * 0.1;
  stock_top_corner[2] = 30;
  work_state = WORK_NONE;
  ASSERT_EQ(AllocWorkGrid(1), 1);
  RefreshGridDerivedValues();
  ResetBlockHeights();
  FillCutLineNumbers();
  FillCellAttributes();
  // A cut surface: a smooth dish with a few pockets, like real work.
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i) {
      int32_t k = GridIndex(i, j);
      double dx = i - nx / 2.0, dy = j - ny / 2.0;
      // On a 300 x 200 grid the dish falls from 30 at the centre to 30 - 32500 * 0.0005 = 13.75 at
      // node (0, 0), before pockets are cut. Nodes more than about 141 steps from the centre drop
      // below 20 and get the same marks as a pocket.
      float h = static_cast<float>(30 - (dx * dx + dy * dy) * 0.0005);
      // Integer division makes tiles of 50 x 50 nodes. For 300 x 200 the tile sums run from 0 to
      // 8, and the sums 0 and 7 give three pockets: tiles (0,0), (4,3) and (5,2).
      if ((i / 50 + j / 50) % 7 == 0) h = 10.0f;
      grid_heights[k] = h;
      grid_attributes[k] = static_cast<uint8_t>(h < 20 ? 0x30 : 0x02);
      grid_line_numbers[k] = h < 20 ? 100 + (i / 50) : 0;
    }
  // The state selects the file layout: left as a block, the grid would be saved as one value and
  // the painted heights would be missing from the image.
  work_state = WORK_SURFACE;
}

// The set also holds "." and "..", which cancel out when two listings are compared. A directory
// that cannot be opened gives an empty set.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) names.insert(e->d_name);
  closedir(d);
  return names;
}

TEST_F(DmfzTest, CompressedSaveRoundTrip) {
  DefinePaintedGrid(300, 200);
  std::string image;
  ASSERT_EQ(WriteDmfImage(&image), 1);
  const std::set<std::string> before = FilesIn(".");
  ASSERT_EQ(WriteDmfzFile(Path("w.dmfz")), 1) << dmfz_error;
  // Only the result appeared: no temporary DMF image anywhere here.
  std::set<std::string> after = FilesIn(".");
  after.erase("w.dmfz");
  EXPECT_EQ(after, before);
  EXPECT_EQ(IsCompressedDmfFile(Path("w.dmfz")), 1);
  EXPECT_EQ(HasDmfzSignature(Path("w.dmfz")), 1);
  const std::string packed = ReadFileBytes(Path("w.dmfz"));
  // 60000 nodes at 9 bytes plus 168 bytes around them make 540168 bytes, so the container must
  // stay below 135042.
  EXPECT_LT(packed.size(), image.size() / 4);
  // Header fields as documented.
  ByteReader r = MakeByteReader(packed);
  // Behind the 8 signature bytes the reads run in order: 16-bit fields at 8 and 10, block size at
  // 12, image size at 16 and block count at 24.
  r.pos = 8;
  EXPECT_EQ(ReadU16LE(&r), 1);
  EXPECT_EQ(ReadU16LE(&r), 3);
  EXPECT_EQ(ReadU32LE(&r), DMFZ_BLOCK_BYTES);
  EXPECT_EQ(ReadU64LE(&r), image.size());
  EXPECT_EQ(ReadU32LE(&r), 1u);
  ByteReader t = MakeByteReader(packed);
  // The last four bytes hold the check sum of the unpacked image, not of the packed bytes.
  t.pos = packed.size() - 4;
  EXPECT_EQ(ReadU32LE(&t), Crc32Update(0, image.data(), image.size()));

  // Loaded from memory, without a temporary file.
  std::string back;
  ASSERT_EQ(DecompressFileToMemory(Path("w.dmfz"), &back), 1) << dmfz_error;
  EXPECT_EQ(back, image);
  std::vector<float> heights(grid_heights, grid_heights + grid_cells);
  FreeWorkGrid();
  ASSERT_TRUE(OpenDmfImageForRead(back));
  double origin[3];
  int32_t nx, ny;
  ASSERT_EQ(ReadDmfHeader(origin, &nx, &ny), 1);
  // The header hands the size back through its arguments. It must reach the globals before
  // AllocWorkGrid, and the body needs the allocated arrays.
  grid_nx = nx;
  grid_ny = ny;
  for (int k = 0; k < 3; ++k) grid_origin[k] = origin[k];
  ASSERT_EQ(AllocWorkGrid(1), 1);
  ASSERT_EQ(ReadDmfBodyIntoWork(), 1) << dmf_error;
  CloseDmfFile();
  for (int32_t k = 0; k < grid_cells; ++k) ASSERT_EQ(grid_heights[k], heights[k]);

  // And through files, as the load command of the original did.
  EXPECT_EQ(DecompressFile(Path("w.dmfz"), Path("plain.dmf")), 1) << dmfz_error;
  EXPECT_EQ(ReadFileBytes(Path("plain.dmf")), image);
  EXPECT_EQ(CompressFile(Path("plain.dmf"), Path("again.dmfz")), 1) << dmfz_error;
  // Equal bytes mean the container depends on the image and settings alone, not on whether it came
  // from memory or a file.
  EXPECT_EQ(ReadFileBytes(Path("again.dmfz")), packed);
}

TEST_F(DmfzTest, SeveralBlocksAndIncompressibleBlocks) {
  struct Case {
    const char* what;
    size_t size;
    bool random;
  };
  // Small blocks keep the test quick; the format is the same.
  dmfz_block_bytes = 4096;
  const Case cases[] = {
      {"empty", 0, false},
      {"one byte", 1, false},
      {"exactly one block", 4096, false},
      {"several blocks and a bit", 5 * 4096 + 17, false},
      {"more blocks than threads", 37 * 4096 + 1, false},
      {"random data is stored", 4096 + 1000, true},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data(c.size, '\0');
    // Runs of 1000 equal bytes compress well, while the fixed seed makes the random case the same
    // on each run.
    for (size_t k = 0; k < c.size; ++k) data[k] = static_cast<char>(c.random ? rng() : (k / 1000) % 251);
    std::string packed, back, serial;
    ASSERT_EQ(CompressImage(data, &packed), 1) << dmfz_error;
    // The same file for any number of compressing threads.
    dmfz_compress_threads = 1;
    ASSERT_EQ(CompressImage(data, &serial), 1) << dmfz_error;
    dmfz_compress_threads = 3;
    std::string three;
    ASSERT_EQ(CompressImage(data, &three), 1) << dmfz_error;
    dmfz_compress_threads = 0;
    EXPECT_EQ(serial, packed);
    EXPECT_EQ(three, packed);
    ASSERT_EQ(DecompressImage(packed.data(), packed.size(), &back), 1) << dmfz_error;
    EXPECT_EQ(back, data);
    // The random case has 5096 bytes in two blocks: 32 header bytes, 4 per block and 4 for the
    // check sum give 5140.
    if (c.random) {
      // Stored blocks: the container adds only its framing.
      EXPECT_EQ(packed.size(), c.size + 32 + 2 * 4 + 4);
    } else if (c.size > 4096) {
      ByteReader r = MakeByteReader(packed);
      r.pos = 24;
      // The division rounds up: 20497 bytes give (20497 + 4095) / 4096 = 6 blocks, the last one
      // holding 17 bytes.
      EXPECT_EQ(ReadU32LE(&r), (c.size + 4095) / 4096);
    }
  }
  dmfz_block_bytes = DMFZ_BLOCK_BYTES;
}

// A result of -1 stands for the missing library, while bad data and file errors give -2.
TEST_F(DmfzTest, MissingLibraryIsReported) {
  DefinePaintedGrid(20, 20);
  ASSERT_EQ(WriteDmfFile(Path("p.dmf")), 1);
  compression_library_disabled = 1;
  EXPECT_EQ(IsCompressionApiAvailable(), 0);
  EXPECT_EQ(CompressFile(Path("p.dmf"), Path("p.dmfz")), -1);
  // The source is a plain DMF and no container, yet the result is -1: the library check comes
  // before any verdict on the contents.
  EXPECT_EQ(DecompressFile(Path("p.dmf"), Path("q.dmf")), -1);
  EXPECT_EQ(WriteDmfzFile(Path("r.dmfz")), -1);
  std::string out;
  EXPECT_EQ(CompressImage("abc", &out), -1);
  EXPECT_EQ(DecompressFileToMemory(Path("p.dmf"), &out), -1);
  EXPECT_FALSE(dmfz_error.empty());
  std::set<std::string> names = FilesIn(".");
  EXPECT_EQ(names.count("p.dmfz") + names.count("q.dmf") + names.count("r.dmfz"), 0u);
  compression_library_disabled = 0;
  EXPECT_EQ(IsCompressionApiAvailable(), 1);
}

TEST_F(DmfzTest, IsCompressedLooksOnlyAtTheFirstByte) {
  WriteFileBytes(Path("a"), std::string("\x0A", 1));
  WriteFileBytes(Path("b"), "KIRUTA          ");
  WriteFileBytes(Path("c"), "");
  EXPECT_EQ(IsCompressedDmfFile(Path("a")), 1);
  EXPECT_EQ(IsCompressedDmfFile(Path("b")), 0);
  EXPECT_EQ(IsCompressedDmfFile(Path("c")), 0);
  EXPECT_EQ(IsCompressedDmfFile(Path("missing")), 0);
  EXPECT_EQ(HasDmfzSignature(Path("a")), 0);
}

TEST_F(DmfzTest, ForeignAndDamagedContainersAreRefused) {
  DefinePaintedGrid(120, 90);
  ASSERT_EQ(WriteDmfzFile(Path("good.dmfz")), 1);
  const std::string good = ReadFileBytes(Path("good.dmfz"));
  struct Case {
    const char* what;
    size_t offset;  // byte changed (xor 0x55), or SIZE_MAX to append
    const char* message_part;
  };
  const Case cases[] = {
      {"another program's 0x0A container", 1, "signature"},
      {"version", 8, "damaged"},  // the header check sum catches it first
      {"compressed data", 40, "damaged"},
      {"check sum", good.size() - 2, "check sum"},
      {"trailing bytes", SIZE_MAX, "unexpected"},
  };
  // An existing destination must survive a failed unpack, so nothing may be written to it before
  // the whole container has been checked.
  WriteFileBytes(Path("keep.dmf"), "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    if (c.offset == SIZE_MAX) {
      bad += "x";
    } else {
      bad[c.offset] = static_cast<char>(bad[c.offset] ^ 0x55);
    }
    WriteFileBytes(Path("bad.dmfz"), bad);
    EXPECT_EQ(DecompressFile(Path("bad.dmfz"), Path("keep.dmf")), -2);
    EXPECT_NE(dmfz_error.find(c.message_part), std::string::npos) << dmfz_error;
    EXPECT_EQ(ReadFileBytes(Path("keep.dmf")), "old");
    // The stale text shows that a failure also clears the caller's string.
    std::string image = "stale";
    EXPECT_EQ(DecompressFileToMemory(Path("bad.dmfz"), &image), -2);
    EXPECT_TRUE(image.empty());
  }
  // A well-formed header whose version we do not know.
  std::string v2 = good;
  v2[8] = 2;
  // The check sum over bytes 0 to 27 sits at 28, low byte first. It is renewed so that the header
  // passes and the version test is reached.
  uint32_t crc = Crc32Update(0, v2.data(), 28);
  for (int k = 0; k < 4; ++k) v2[28 + k] = static_cast<char>(crc >> (8 * k));
  std::string out;
  EXPECT_EQ(DecompressImage(v2.data(), v2.size(), &out), -2);
  EXPECT_NE(dmfz_error.find("version 2"), std::string::npos) << dmfz_error;
  // Sources that cannot be read, destinations that cannot be written.
  EXPECT_EQ(DecompressFile(Path("missing.dmfz"), Path("x.dmf")), -2);
  EXPECT_EQ(CompressFile(Path("missing.dmf"), Path("x.dmfz")), -2);
  EXPECT_EQ(DecompressFile(Path("good.dmfz"), Path("no/such/dir/x.dmf")), -2);
  EXPECT_EQ(WriteDmfzFile(Path("no/such/dir/x.dmfz")), -2);
}

TEST_F(DmfzTest, Crc32MatchesTheStandardCheckValue) {
  EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, "", 0), 0u);
  std::string s(1000, 'a');
  // The result of one call is the start value of the next, so 333 and 667 bytes in two calls must
  // equal 1000 in one.
  EXPECT_EQ(Crc32Update(Crc32Update(0, s.data(), 333), s.data() + 333, 667), Crc32Update(0, s.data(), 1000));
}

}  // namespace
