// Work grid memory: layers per data level and share mode, regrowth, refusal
// of impossible grids, injected allocation failures, memory figures and the
// block fill.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "workpiece/work_grid.h"

namespace {

// The process id keeps parallel test runs apart and the counter keeps the grids of one run apart,
// so an existence check cannot find an object made under another test's name.
std::string UniqueShareName() {
  static int serial = 0;
  return "KRGT" + std::to_string(getpid()) + "_" + std::to_string(++serial);
}

// Opens without O_CREAT, so the probe cannot create the object it looks for. It returns exactly 0
// or 1, which lets callers compare it with a share flag.
int ShmExists(const std::string& name) {
  int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

// The grid lives in global variables, so the fixture puts them back before and after each test. A
// leftover failure countdown or memory limit would otherwise refuse the grids of the next test.
class WorkGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeWorkGrid();
    FreeBasicModelHeights();
    SetDataLevel(1);
    share_mode = 0;
    grid_share_name = "VUZIZAZID";
    // Zero switches the injected failure off. A value of k makes the k-th allocation from now
    // fail.
    grid_alloc_fail_countdown = 0;
    grid_memory_limit_bytes = 0;
    grid_hooks = GridHooks{};
  }
  void TearDown() override {
    FreeWorkGrid();
    FreeBasicModelHeights();
    SetDataLevel(1);
    share_mode = 0;
    grid_alloc_fail_countdown = 0;
    grid_memory_limit_bytes = 0;
    grid_hooks = GridHooks{};
  }
  // Defines a block the way the define command does.
  int DefineBlock(int32_t nx, int32_t ny, double pitch, double top) {
    grid_nx = nx;
    grid_ny = ny;
    grid_pitch = pitch;
    grid_origin[0] = 10;
    grid_origin[1] = 20;
    grid_origin[2] = -5;
    // A row of nx nodes spans nx - 1 steps: 30 nodes at pitch 1 starting at x = 10 end at x = 39.
    stock_top_corner[0] = 10 + (nx - 1) * pitch;
    stock_top_corner[1] = 20 + (ny - 1) * pitch;
    stock_top_corner[2] = top;
    // ResetBlockHeights keeps the heights of a surface, so the state must be cleared first or a
    // redefined block would keep the old cuts.
    work_state = WORK_NONE;
    if (!AllocWorkGrid(1)) return 0;
    // Set by the caller once the allocation has succeeded; a refused grid must leave this flag at
    // 0.
    grid_allocated = 1;
    RefreshGridDerivedValues();
    ResetBlockHeights();
    FillCutLineNumbers();
    FillCellAttributes();
    // Comes after the fills so that the undo copy holds the finished block. An undo right after
    // one cut then brings back the uncut heights.
    SaveUndoSnapshot();
    return 1;
  }
};

// Checks the state after a free or a refused grid: buffers, mappings and flags must all be back at
// their empty values.
void ExpectNothingAllocated() {
  EXPECT_EQ(grid_height_buffers[0], nullptr);
  EXPECT_EQ(grid_height_buffers[1], nullptr);
  EXPECT_EQ(grid_attribute_buffers[0], nullptr);
  EXPECT_EQ(grid_attribute_buffers[1], nullptr);
  EXPECT_EQ(grid_line_numbers, nullptr);
  EXPECT_EQ(grid_screen_points, nullptr);
  EXPECT_EQ(grid_coords, nullptr);
  EXPECT_EQ(grid_polygon_points, nullptr);
  EXPECT_EQ(grid_column_buffer, nullptr);
  EXPECT_EQ(side_wall_buffers[0], nullptr);
  EXPECT_EQ(side_wall_buffers[1], nullptr);
  // The current-layer pointers alias one of the two buffers, so they must be cleared along with
  // them or they would point at freed memory.
  EXPECT_EQ(grid_heights, nullptr);
  EXPECT_EQ(grid_attributes, nullptr);
  for (const GridMapping& m : grid_alloc_state.mappings) {
    EXPECT_EQ(m.base, nullptr);
    // Descriptor 0 is a valid one, so a closed mapping is marked with -1.
    EXPECT_EQ(m.fd, -1);
  }
  EXPECT_EQ(work_state, WORK_NONE);
  EXPECT_EQ(grid_allocated, 0);
}

// One row of the layer table. The undo layer exists at levels 1 and 2, the line numbers at levels
// 1 and 3.
struct LevelCase {
  int32_t level;
  int32_t share;
  bool undo;
  bool lines;
};

TEST_F(WorkGridTest, LayersPresentPerDataLevelAndShareMode) {
  const LevelCase cases[] = {
      {1, 0, true, true},  {2, 0, true, false},  {3, 0, false, true},  {4, 0, false, false},
      {1, 1, true, true},  {2, 1, true, false},  {3, 1, false, true},  {4, 1, false, false},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " share " << c.share);
    SetDataLevel(c.level);
    EXPECT_EQ(GetDataLevel(), c.level);
    share_mode = c.share;
    // A fresh name for each case, so the checks after the free cannot be answered by an object of
    // an earlier case.
    std::string name = UniqueShareName();
    grid_share_name = name;
    ASSERT_EQ(DefineBlock(30, 20, 1.0, 7.0), 1);
    EXPECT_NE(grid_height_buffers[0], nullptr);
    EXPECT_NE(grid_attribute_buffers[0], nullptr);
    EXPECT_NE(grid_screen_points, nullptr);
    EXPECT_EQ(grid_height_buffers[1] != nullptr, c.undo);
    EXPECT_EQ(grid_attribute_buffers[1] != nullptr, c.undo);
    EXPECT_EQ(grid_line_numbers != nullptr, c.lines);
    EXPECT_EQ(grid_heights, grid_height_buffers[0]);
    EXPECT_EQ(grid_attributes, grid_attribute_buffers[0]);
    EXPECT_EQ(UndoHeightBuffer() != nullptr, c.undo);
    EXPECT_EQ(grid_alloc_state.shared, c.share);
    EXPECT_EQ(ShmExists(name + "_TOP"), c.share);
    EXPECT_EQ(ShmExists(name + "_TOPC"), c.share);
    // The line number object needs both sharing and a level that keeps line numbers; at levels 2
    // and 4 it must not exist.
    EXPECT_EQ(ShmExists(name + "_TOPN"), c.share && c.lines ? 1 : 0);
    if (c.share) {
      // An outside reader sees the heights through the mapping.
      int fd = shm_open(("/" + name + "_TOP").c_str(), O_RDONLY, 0);
      ASSERT_GE(fd, 0);
      // 30 x 20 nodes of 4-byte floats make 2400 bytes, and index 599 is the last node.
      void* p = mmap(nullptr, 4 * 600, PROT_READ, MAP_SHARED, fd, 0);
      ASSERT_NE(p, MAP_FAILED);
      EXPECT_EQ(static_cast<const float*>(p)[599], 7.0f);
      // Written after the outside mapping was made: the new value shows there because both sides
      // see the same memory and not a copy.
      grid_heights[599] = 3.5f;
      EXPECT_EQ(static_cast<const float*>(p)[599], 3.5f);
      munmap(p, 4 * 600);
      close(fd);
      // Outside readers always see a full grid.
      EXPECT_EQ(work_state, WORK_SURFACE);
    } else {
      EXPECT_EQ(work_state, WORK_BLOCK);
    }
    FreeWorkGrid();
    ExpectNothingAllocated();
    // The names must be gone too, not just the mappings, since a shared memory object outlives its
    // mappings until it is unlinked.
    EXPECT_EQ(ShmExists(name + "_TOP"), 0);
    EXPECT_EQ(ShmExists(name + "_TOPC"), 0);
    EXPECT_EQ(ShmExists(name + "_TOPN"), 0);
  }
}

// An undo switches the current layers between the two buffers instead of copying heights back.
// Just buffer 0 is shared, so after an odd number of undos an outside reader sees the other state.
TEST_F(WorkGridTest, SharedMappingsAlwaysHoldBufferZero) {
  share_mode = 1;
  std::string name = UniqueShareName();
  grid_share_name = name;
  ASSERT_EQ(DefineBlock(10, 10, 1.0, 5.0), 1);
  int fd = shm_open(("/" + name + "_TOP").c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  // 100 nodes of 4 bytes each.
  const float* outside = static_cast<const float*>(mmap(nullptr, 400, PROT_READ, MAP_SHARED, fd, 0));
  ASSERT_NE(outside, MAP_FAILED);
  grid_heights[42] = 1.0f;  // a cut
  UndoLastOperation();      // odd: the current layers are the private buffer 1
  EXPECT_EQ(grid_heights, grid_height_buffers[1]);
  EXPECT_EQ(grid_heights[42], 5.0f);
  EXPECT_EQ(outside[42], 1.0f);  // the mapping shows the saved state
  UndoLastOperation();
  EXPECT_EQ(grid_heights, grid_height_buffers[0]);
  // The second undo makes the cut state current again, so the grid and the mapping agree once
  // more.
  EXPECT_EQ(outside[42], 1.0f);
  munmap(const_cast<float*>(outside), 400);
  close(fd);
}

// A bad name fails the whole definition; there is no fallback to private memory. The last name in
// the list is refused for its length of 37 characters.
TEST_F(WorkGridTest, ShareNamesWithSlashOrEmptyAreRefused) {
  share_mode = 1;
  for (const char* bad : {"", "A/B", "/LEAD", "0123456789012345678901234567890123456"}) {
    SCOPED_TRACE(bad);
    grid_share_name = bad;
    EXPECT_EQ(DefineBlock(10, 10, 1.0, 1.0), 0);
    ExpectNothingAllocated();
  }
  EXPECT_EQ(IsValidShareName("VUZIZAZID"), 1);
  // The backslash is refused as well as the slash.
  EXPECT_EQ(IsValidShareName("A\\B"), 0);
}

// Works in two passes. The first defines a grid that succeeds and counts its allocations, the
// second repeats the same definition with each of them failing in turn. Every partial state must
// be undone completely, shared names included.
TEST_F(WorkGridTest, InjectedAllocationFailureFreesWhatWasAllocated) {
  for (int32_t share : {0, 1}) {
    for (int32_t level : {1, 4}) {
      share_mode = share;
      SetDataLevel(level);
      // Count the allocations of a full grid, then fail each one in turn.
      grid_alloc_fail_countdown = 1000;
      grid_share_name = UniqueShareName();
      ASSERT_EQ(DefineBlock(40, 30, 1.0, 2.0), 1);
      // Each allocation takes one off the countdown, so 990 left over would mean 10 allocations.
      // The start value of 1000 just has to be larger than any real count, or the counting pass
      // itself would fail.
      int32_t allocations = 1000 - grid_alloc_fail_countdown;
      FreeWorkGrid();
      // Level 4 needs three fewer than level 1: no second height buffer, no second attribute
      // buffer and no line numbers.
      EXPECT_GE(allocations, level == 1 ? 10 : 7);
      for (int32_t k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(testing::Message() << "share " << share << " level " << level << " failing " << k);
        std::string name = UniqueShareName();
        grid_share_name = name;
        // With k = 1 nothing has been obtained yet; with k equal to the count, all other layers
        // exist and have to be released.
        grid_alloc_fail_countdown = k;
        EXPECT_EQ(DefineBlock(40, 30, 1.0, 2.0), 0);
        ExpectNothingAllocated();
        EXPECT_EQ(ShmExists(name + "_TOP"), 0);
        EXPECT_EQ(ShmExists(name + "_TOPC"), 0);
        EXPECT_EQ(ShmExists(name + "_TOPN"), 0);
      }
      // Cleared so that a spent countdown does not carry over into the next level.
      grid_alloc_fail_countdown = 0;
    }
  }
}

TEST_F(WorkGridTest, FailureOfARegrowFreesTheOldGridToo) {
  ASSERT_EQ(DefineBlock(20, 20, 1.0, 1.0), 1);
  // The old grid has 400 nodes and the new one needs 40000, so a layer must be allocated anew and
  // that first attempt fails. The old grid is not kept as a fallback.
  grid_alloc_fail_countdown = 1;
  EXPECT_EQ(DefineBlock(200, 200, 1.0, 1.0), 0);
  ExpectNothingAllocated();
}

TEST_F(WorkGridTest, RefusesImpossibleGridsBeforeAllocating) {
  struct Case {
    int32_t nx, ny;
    uint64_t limit;
  };
  // The second row is the smallest square beyond a signed 32-bit count: 46340 squared is
  // 2147395600 and still fits below 2147483647, 46341 squared does not.
  const Case cases[] = {
      {70000, 70000, 0},   // beyond a 32-bit node index
      {46341, 46341, 0},   // 2147488281 cells
      {0, 10, 0},
      {10, -1, 0},
      {2000, 2000, 1000000},  // above the machine's memory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny);
    // A small valid grid is put in place first, to show that a refusal also releases what was
    // there before.
    ASSERT_EQ(DefineBlock(5, 5, 1.0, 1.0), 1);
    grid_memory_limit_bytes = c.limit;
    // Used as a counter here: it would drop below 1000 with the first attempted allocation.
    grid_alloc_fail_countdown = 1000;
    EXPECT_EQ(DefineBlock(c.nx, c.ny, 1.0, 1.0), 0);
    // Nothing was even tried.
    EXPECT_EQ(grid_alloc_fail_countdown, 1000);
    ExpectNothingAllocated();
    grid_alloc_fail_countdown = 0;
    grid_memory_limit_bytes = 0;
  }
  // The memory ceiling counts the level's layers: a grid that fits at level 4
  // may not fit at level 1.
  grid_memory_limit_bytes = EstimateGridBytes(300, 300, 0) + 1;
  EXPECT_EQ(DefineBlock(300, 300, 1.0, 1.0), 1);
  // The same 300 x 300 grid is already allocated at this point, yet it is refused. The limit is
  // held against the full size of the grid, not against the extra memory needed.
  grid_memory_limit_bytes = EstimateGridBytes(300, 300, 0) - 1;
  EXPECT_EQ(DefineBlock(300, 300, 1.0, 1.0), 0);
}

// The node layers, the column tables and the side walls have separate capacities, and a buffer is
// replaced when its own capacity is too small. The pointers are compared to tell reuse from
// regrowth.
TEST_F(WorkGridTest, SmallerGridReusesLargerRegrowsOnlyWhatIsTooSmall) {
  ASSERT_EQ(DefineBlock(100, 100, 1.0, 1.0), 1);
  float* heights = grid_height_buffers[0];
  int32_t* columns = grid_column_buffer;
  double* coords = grid_coords;
  double* side_y = side_wall_buffers[1];
  ASSERT_EQ(DefineBlock(50, 80, 1.0, 1.0), 1);
  EXPECT_EQ(grid_height_buffers[0], heights);
  EXPECT_EQ(grid_column_buffer, columns);
  EXPECT_EQ(grid_coords, coords);
  EXPECT_EQ(side_wall_buffers[1], side_y);
  // These two follow the shape in use, 50 x 80, although the buffers still have room for 10000
  // nodes.
  EXPECT_EQ(grid_alloc_state.capacity_nx, 50);
  EXPECT_EQ(grid_alloc_state.capacity_ny, 80);
  // 120 x 60 = 7200 cells still fit the 10000 cells, but the rows are wider.
  ASSERT_EQ(DefineBlock(120, 60, 1.0, 1.0), 1);
  EXPECT_EQ(grid_height_buffers[0], heights);
  // The side wall in y needs 60 entries and has 100, so it stays where it is.
  EXPECT_EQ(side_wall_buffers[1], side_y);
  // The per-column tables were made for 100 columns and must grow to 120, even though the total
  // number of nodes went down.
  EXPECT_GE(grid_alloc_state.column_capacity, 120);
  EXPECT_GE(grid_alloc_state.coords_capacity, 120);
  for (int32_t i = 0; i < 120; ++i) EXPECT_EQ(grid_coords[i], i * 1.0);
  // A larger cell count regrows the node layers.
  ASSERT_EQ(DefineBlock(200, 200, 0.5, 1.0), 1);
  EXPECT_GE(grid_alloc_state.node_capacity, 40000);
  EXPECT_EQ(grid_heights[39999], 1.0f);
  // The last column is 199 steps of 0.5 from the origin.
  EXPECT_EQ(grid_coords[199], 99.5);
}

// After an odd number of undos buffer 1 is current. A new grid of the same size reuses the memory
// but must switch back to buffer 0, the one that sharing exposes.
TEST_F(WorkGridTest, AllocationAlwaysPointsTheCurrentLayersAtBufferZero) {
  ASSERT_EQ(DefineBlock(10, 10, 1.0, 1.0), 1);
  UndoLastOperation();
  EXPECT_EQ(grid_heights, grid_height_buffers[1]);
  ASSERT_EQ(DefineBlock(10, 10, 1.0, 1.0), 1);
  EXPECT_EQ(grid_heights, grid_height_buffers[0]);
  EXPECT_EQ(grid_attributes, grid_attribute_buffers[0]);
}

TEST_F(WorkGridTest, EstimateWorkMemoryFigures) {
  struct Case {
    int32_t level;
    int32_t nx, ny;
    bool basic;
  };
  const Case cases[] = {
      {1, 101, 51, false}, {2, 101, 51, false}, {3, 101, 51, false},
      {4, 101, 51, false}, {1, 2000, 1000, true}, {4, 10, 10, false},
  };
  EXPECT_EQ(EstimateWorkMemory(), 0u);  // no workpiece
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " " << c.nx << " x " << c.ny);
    SetDataLevel(c.level);
    ASSERT_EQ(DefineBlock(c.nx, c.ny, 1.0, 1.0), 1);
    if (c.basic) {
      ASSERT_EQ(AllocBasicModelHeights(), 1);
    }
    // One factor is widened before the product, so the multiplication is done in 64 bits.
    uint64_t cells = uint64_t(c.nx) * c.ny;
    uint64_t m = std::max(c.nx, c.ny);
    // 4 heights + 1 attribute + 8 screen point bytes per node, the tables,
    // and the optional layers.
    uint64_t want = 13 * cells + 12 * c.nx + 8 * c.ny + 8 * m + 32 + 8 * std::max<uint64_t>(m, 300) + 24;
    // The undo copy: 4 bytes of height and 1 of attribute per node.
    if (c.level <= 2) want += 5 * cells;
    // One 32-bit line number per node.
    if (c.level == 1 || c.level == 3) want += 4 * cells;
    if (c.basic) want += 4 * cells;
    EXPECT_EQ(EstimateWorkMemory(), want);
    FreeBasicModelHeights();
    FreeWorkGrid();
    // Both frees are needed to get back to zero, since the basic model layer is separate from the
    // grid.
    EXPECT_EQ(EstimateWorkMemory(), 0u);
  }
  // 101 x 51 at level 1: 5151 nodes.
  SetDataLevel(1);
  ASSERT_EQ(DefineBlock(101, 51, 1.0, 1.0), 1);
  // 22 bytes per node are 13 for the base layers, 5 for the undo copy and 4 for the line numbers.
  // The longer side is 101, so the last table takes its minimum of 300 entries. The total is
  // 118206 bytes.
  EXPECT_EQ(EstimateWorkMemory(), 22u * 5151 + 12 * 101 + 8 * 51 + 8 * 101 + 32 + 8 * 300 + 24);
  // Beyond 4 GiB the figure does not wrap.
  EXPECT_GT(EstimateGridBytes(40000, 40000, 1), uint64_t{1} << 32);
}

TEST_F(WorkGridTest, BasicModelLayerKeepsItsSizeOrIsRemade) {
  ASSERT_EQ(DefineBlock(10, 10, 1.0, 1.0), 1);
  ASSERT_EQ(AllocBasicModelHeights(), 1);
  float* p = basic_model_heights;
  EXPECT_EQ(p[99], BASIC_MODEL_NO_SURFACE);
  EXPECT_EQ(AllocBasicModelHeights(), 1);
  // Asking again with an unchanged shape returns the same memory.
  EXPECT_EQ(basic_model_heights, p);
  EXPECT_EQ(grid_alloc_state.basic_model_capacity, 100);
  // A new shape needs a new model layer; its allocation fails.
  ASSERT_EQ(DefineBlock(20, 10, 1.0, 1.0), 1);
  grid_alloc_fail_countdown = 1;
  EXPECT_EQ(AllocBasicModelHeights(), 0);
  // The layer of 100 nodes no longer fits the 200-node grid, so it is given up even though its
  // replacement could not be allocated.
  EXPECT_EQ(basic_model_heights, nullptr);
  EXPECT_NE(grid_heights, nullptr);  // the grid is untouched
  // Freeing after the failed allocation is allowed and leaves the capacity at 0.
  FreeBasicModelHeights();
  EXPECT_EQ(grid_alloc_state.basic_model_capacity, 0);
}

TEST_F(WorkGridTest, ResetBlockHeightsMakesAFreshBlock) {
  int view_resets = 0;
  // The hooks below capture nothing and reach their results through static variables.
  static double lower = 0, upper = 0;
  static int* resets = nullptr;
  // Pointed at the local counter anew in each run of the test, because the static pointer outlives
  // that counter.
  resets = &view_resets;
  grid_hooks.reset_view = [] { ++*resets; };
  grid_hooks.reset_discolour_levels = [](double lo, double hi) {
    lower = lo;
    upper = hi;
  };
  ASSERT_EQ(DefineBlock(30, 20, 1.0, 13.0), 1);
  EXPECT_EQ(work_state, WORK_BLOCK);
  EXPECT_EQ(stock_bottom_z, -5.0);
  for (int32_t k = 0; k < grid_cells; ++k) ASSERT_EQ(grid_heights[k], 13.0f);
  // One more than the 600 nodes, a value no node index can have, meaning that no node is watched.
  EXPECT_EQ(watched_node, 601);
  EXPECT_EQ(view_resets, 1);
  EXPECT_DOUBLE_EQ(lower, -5.0);
  // The upper level lies two thirds up the block: its height is 13 - (-5) = 18, so the level is -5
  // + 12 = 7.
  EXPECT_DOUBLE_EQ(upper, -5.0 + 18.0 * 2.0 / 3.0);
  // A surface keeps its heights; the watched node is cleared all the same.
  work_state = WORK_SURFACE;
  grid_heights[3] = 1.0f;
  watched_node = 3;
  ResetBlockHeights();
  EXPECT_EQ(grid_heights[3], 1.0f);
  EXPECT_EQ(watched_node, 601);
  EXPECT_EQ(view_resets, 2);
}

TEST_F(WorkGridTest, BottomFilterRaisesHeightsBelowTheFloor) {
  ASSERT_EQ(DefineBlock(4, 4, 1.0, 3.0), 1);
  grid_heights[0] = -7.0f;
  // Exactly at the floor, the edge between raised and kept heights.
  grid_heights[1] = -5.0f;
  grid_heights[2] = -4.9f;
  ApplyBottomFilter();
  EXPECT_EQ(grid_heights[0], -5.0f);
  EXPECT_EQ(grid_heights[1], -5.0f);
  EXPECT_EQ(grid_heights[2], -4.9f);
  EXPECT_EQ(grid_heights[3], 3.0f);
}

TEST_F(WorkGridTest, FillsClearBothAttributeBuffersAndTheLineNumbers) {
  ASSERT_EQ(DefineBlock(5, 5, 1.0, 1.0), 1);
  // Marks both attribute buffers directly, since a fill that went through the current pointer
  // would miss the second one.
  for (int32_t k = 0; k < 25; ++k) {
    grid_attribute_buffers[0][k] = 0x35;
    grid_attribute_buffers[1][k] = 0x81;
    grid_line_numbers[k] = 1000 + k;
  }
  FillCellAttributes();
  FillCutLineNumbers();
  for (int32_t k = 0; k < 25; ++k) {
    EXPECT_EQ(grid_attribute_buffers[0][k], 0);
    EXPECT_EQ(grid_attribute_buffers[1][k], 0);
    EXPECT_EQ(grid_line_numbers[k], 0);
  }
}

// A caller that allocates and cuts without the fills (the sample-workpiece
// tool did) must still find no pen marks, paint or line numbers left over
// from the memory a previous grid gave back.
TEST_F(WorkGridTest, NewLayersStartEmptyWhereAFreedGridLeftItsMarks) {
  SetDataLevel(1);  // both attribute buffers and the line numbers
  // The first round leaves its marks in the memory it frees; the second may be handed that same
  // memory and must still find zeros.
  for (int round = 0; round < 2; ++round) {
    grid_nx = 150;
    grid_ny = 110;
    // Set by hand because this test does not go through the usual definition, which would run the
    // fills and hide stale marks.
    grid_cells = grid_nx * grid_ny;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    const size_t cells = static_cast<size_t>(grid_cells);
    for (uint8_t* a : grid_attribute_buffers) {
      ASSERT_NE(a, nullptr);
      // The number of zeros must equal the number of nodes, so a single leftover byte fails the
      // check.
      EXPECT_EQ(std::count(a, a + cells, uint8_t{0}), static_cast<long>(cells)) << "round " << round;
      std::fill(a, a + cells, uint8_t{0x5B});
    }
    ASSERT_NE(grid_line_numbers, nullptr);
    EXPECT_EQ(std::count(grid_line_numbers, grid_line_numbers + cells, 0), static_cast<long>(cells))
        << "round " << round;
    std::fill(grid_line_numbers, grid_line_numbers + cells, 1234);
    FreeWorkGrid();
  }
}

TEST_F(WorkGridTest, StepFlagHelpers) {
  stock_lowered = 1;
  removed_volume = 3;
  removed_volume_weighted = 4;
  ResetStepFlags();
  EXPECT_EQ(stock_lowered, 0);
  EXPECT_EQ(removed_volume, 0);
  EXPECT_EQ(removed_volume_weighted, 0);
  ResetDirtyRect();
  // The empty rectangle is inside out, with its maximum far below its minimum, so the first point
  // added sets both bounds without a special case.
  EXPECT_EQ(dirty_rect[DIRTY_MAX_X], -999999);
  EXPECT_EQ(dirty_rect[DIRTY_MIN_Y], 999999);
  GrowDirtyRect(10, -3);
  // The two points together give x from -40 to 10 and y from -3 to 70000, the last one beyond 16
  // bits.
  GrowDirtyRect(-40, 70000);
  EXPECT_EQ(dirty_rect[DIRTY_MAX_X], 10);
  EXPECT_EQ(dirty_rect[DIRTY_MAX_Y], 70000);
  EXPECT_EQ(dirty_rect[DIRTY_MIN_X], -40);
  EXPECT_EQ(dirty_rect[DIRTY_MIN_Y], -3);
}

TEST_F(WorkGridTest, ScreenPointsHoldValuesBeyondSixteenBits) {
  ASSERT_EQ(DefineBlock(300, 300, 1.0, 1.0), 1);
  grid_screen_points[0] = 100000;
  // Each node has two 32-bit values, so 90000 nodes need 180000 entries; this index is 179999, the
  // last one.
  grid_screen_points[grid_cells + 89999] = -250000;
  EXPECT_EQ(grid_screen_points[0], 100000);
  EXPECT_EQ(grid_screen_points[2 * grid_cells - 1], -250000);
}

}  // namespace
