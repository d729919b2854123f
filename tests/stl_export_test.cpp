// Height-map export: golden files of the five types, the block's layout, a
// closed and outward-facing mesh with the height map's volume on cut
// fixtures (also checked by admesh when it is installed), export followed by
// import, and write failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/files.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "platform/message_box.h"
#include "stl_test_support.h"
#include "test_support.h"
#include "workpiece/dmf_file.h"
#include "workpiece/stl_export.h"
#include "workpiece/stl_import.h"
#include "workpiece/work_grid.h"

namespace {

using HeightFn = float (*)(int32_t i, int32_t j, int32_t nx, int32_t ny);

// Exports small generated height maps, reads the files back and judges them by their bytes, facets
// or heights. The work grid is a set of globals: MakeGrid or the random-grid test fills it, the
// exporter takes its input from it, and HeightMapVolume derives the expected volume from it, so
// the grid must stay allocated until that volume is read. CheckMesh sees nothing but the facets
// read back from the file, which keeps it independent of the grid. SetUp and TearDown both free
// the grid, because the globals outlive a single test.
class StlExportTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FreeWorkGrid();
    settings.show_progress = 0;
    auto_work_pitch = 0;
    swing_load = 0;
    display_colours.pen_colours[0] = 0x00336699;
    saved_write_ = safe_write_function;
    ResetMessageAnswers();
    UseBatchMessageAnswers([](const MessageBoxRecord&) {});
  }
  void TearDown() override {
    // Puts back the write function saved in SetUp, so a test that stops at a failed ASSERT while
    // FailingWrite is installed does not pass it on to the next test.
    safe_write_function = saved_write_;
    FreeWorkGrid();
    ResetMessageAnswers();
    TempDirTest::TearDown();
  }
  WriteFunction saved_write_ = nullptr;
  // Sizes, pitch and origin go into the globals before AllocWorkGrid, which is given no dimensions
  // of its own. The heights can be filled only once that call has succeeded.
  void MakeGrid(int32_t nx, int32_t ny, double pitch, double x0, double y0, double z0, HeightFn h) {
    grid_nx = nx;
    grid_ny = ny;
    grid_pitch = pitch;
    grid_origin[0] = x0;
    grid_origin[1] = y0;
    grid_origin[2] = z0;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) grid_heights[GridIndex(i, j)] = h(i, j, nx, ny);
    // The corner lies on the last node, nx - 1 pitches from the first: 6 nodes at pitch 1 starting
    // at x = 10 end at 15, not 16.
    stock_top_corner[0] = x0 + (nx - 1) * pitch;
    stock_top_corner[1] = y0 + (ny - 1) * pitch;
    work_state = WORK_SURFACE;
  }
  // Compares with tests/data/stl/golden/<name>; a mismatch saves the output
  // beside the test binary as <name>.actual.
  void ExpectGolden(const std::string& produced_path, const std::string& name) {
    const std::string got = ReadFileBytes(produced_path);
    const std::string want = ReadFileBytes(TestDataPath("stl/golden/" + name));
    // Compares byte for byte, so a changed header or number format fails as well as a changed
    // shape. ADD_FAILURE does not end the test, so the caller's loop goes on to the next type.
    if (got != want) {
      WriteFileBytes(old_cwd_ + "/" + name + ".actual", got);
      ADD_FAILURE() << name << " differs; output saved as " << old_cwd_ << "/" << name << ".actual";
    }
  }
};

float Block(int32_t, int32_t, int32_t, int32_t) { return 5; }
// With nx = 6, columns 0 to 2 are at 5 and columns 3 to 5 at 2. The drop is the slope of the one
// cell column between nodes 2 and 3, not a vertical wall.
float Step(int32_t i, int32_t, int32_t nx, int32_t) { return i < nx / 2 ? 5.0f : 2.0f; }
// A pocket at 7 in a top at 10, with a deeper part at 4 for i 5..6 and j 4..6 that runs up to the
// pocket's edge at j = 6. The indices are fixed, so the grid needs more than 9 by 7 nodes to keep
// a rim all round.
float Pocket(int32_t i, int32_t j, int32_t, int32_t) {
  if (i >= 3 && i <= 8 && j >= 2 && j <= 6) return (i >= 5 && i <= 6 && j >= 4) ? 4.0f : 7.0f;
  return 10;
}
float RampX(int32_t i, int32_t, int32_t, int32_t) { return 1.0f + 0.5f * static_cast<float>(i); }
float RampY(int32_t, int32_t j, int32_t, int32_t) { return 1.0f + 0.25f * static_cast<float>(j); }
float Random(int32_t i, int32_t j, int32_t, int32_t) {
  // The height depends on i and j alone, so each run gets the same surface. The product is
  // unsigned and wraps modulo 2^32, which is well defined; node (0, 0) gives 0.
  uint32_t s = static_cast<uint32_t>(i * 7919 + j * 104729) * 2654435761u;
  return static_cast<float>((s >> 13) % 4);  // 0..3 over a floor at 0: many floor nodes at the border
}
float BelowFloor(int32_t i, int32_t j, int32_t nx, int32_t) {
  if (j == 0 && i < nx / 2) return -3;  // below the floor at the border
  if (i == 4 && j == 4) return -1;      // and inside
  return 6;
}

struct MeshCheck {
  int32_t closed = 0;  // every directed edge once, its reverse once
  // Signed: facets that run counter-clockwise seen from outside add up to a positive volume. An
  // inside-out mesh gives the negative value and fails the comparison, which is how the tests
  // check orientation.
  double volume = 0;
};

// Vertices are matched by exact float value, with no tolerance. Two corners that differ in the
// last bit count as two vertices, and the edges between them show up as open.
MeshCheck CheckMesh(const std::vector<TestFacet>& facets) {
  using Key = std::tuple<float, float, float>;
  std::map<Key, int32_t> ids;
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;
  MeshCheck m;
  for (const auto& f : facets) {
    int32_t id[3];
    for (int k = 0; k < 3; ++k) {
      Key key{f.v[k][0], f.v[k][1], f.v[k][2]};
      // emplace leaves an existing entry alone, so a repeated corner gets its first number back.
      // The size is taken before the insertion, which numbers new corners 0, 1, 2 and so on.
      auto it = ids.emplace(key, static_cast<int32_t>(ids.size())).first;
      id[k] = it->second;
    }
    // Counts the edges in the facet's own direction. Two neighbours that agree in orientation pass
    // their common edge in opposite directions, one as 0 to 1 and the other as 1 to 0.
    for (int k = 0; k < 3; ++k) ++edges[{id[k], id[(k + 1) % 3]}];
    const double a[3] = {f.v[0][0], f.v[0][1], f.v[0][2]}, b[3] = {f.v[1][0], f.v[1][1], f.v[1][2]},
                 c[3] = {f.v[2][0], f.v[2][1], f.v[2][2]};
    // One sixth of the determinant of a, b and c is the signed volume of the tetrahedron from the
    // origin to the facet. Over a closed mesh the parts outside the body cancel, so the sum does
    // not depend on where the origin lies.
    m.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                 a[2] * (b[0] * c[1] - b[1] * c[0])) /
                6;
  }
  // Starts as closed and is only ever cleared, so an empty facet list counts as closed with volume
  // 0.
  m.closed = 1;
  for (const auto& [e, n] : edges) {
    auto rev = edges.find({e.second, e.first});
    // A count above 1 means that two facets run along the edge in the same direction, from a
    // flipped or doubled facet. A missing reverse means a hole.
    if (n != 1 || rev == edges.end() || rev->second != 1) m.closed = 0;
  }
  return m;
}

// The volume under the written surface: each cell as the quad's two triangles.
double HeightMapVolume() {
  const float z0 = static_cast<float>(grid_origin[2]);
  const float fx = static_cast<float>(grid_origin[0]), fy = static_cast<float>(grid_origin[1]);
  const float fp = static_cast<float>(grid_pitch);
  auto H = [&](int32_t i, int32_t j) {
    const float h = grid_heights[GridIndex(i, j)];
    // Nodes below the floor count as floor, so the -3 and -1 of BelowFloor add no negative volume.
    return static_cast<double>(h < z0 ? z0 : h) - z0;
  };
  double v = 0;
  for (int32_t j = 0; j + 1 < grid_ny; ++j)
    for (int32_t i = 0; i + 1 < grid_nx; ++i) {
      // Node positions are rounded to float first, as STL stores them, and only then subtracted in
      // double.
      const double w = double(fx + float(i + 1) * fp) - double(fx + float(i) * fp);
      const double d = double(fy + float(j + 1) * fp) - double(fy + float(j) * fp);
      // Each triangle adds half the cell's area times the mean of its three heights. Both contain
      // (i + 1, j) and (i, j + 1), so this is the diagonal the exported top must use as well. With
      // height 3 at (i, j) and 0 elsewhere a unit cell holds 0.5; split along the other diagonal
      // it would hold 1.
      v += w * d / 2 * ((H(i, j) + H(i + 1, j) + H(i, j + 1)) / 3 + (H(i + 1, j + 1) + H(i, j + 1) + H(i + 1, j)) / 3);
    }
  return v;
}

TEST_F(StlExportTest, GoldenFilesOfTheFiveTypes) {
  MakeGrid(6, 4, 1.0, 10, 20, 0, Step);
  // Indexed by the type number, so the first two entries only fill the places of types 0 and 1.
  const char* names[] = {"", "", "step_ascii.stl", "step_binary.stl", "step_swapped.stl", "step_faces.wrl",
                         "step_grid.wrl"};
  for (int32_t type = 2; type <= 6; ++type) {
    SCOPED_TRACE(names[type]);
    // The output keeps the golden file's name because the name itself is written into the binary
    // header, as BlockIsTwelveTriangles checks.
    const std::string out = Path(names[type]);
    ASSERT_EQ(ExportWorkpieceByFormat(out, type), 1) << stl_export_error;
    ExpectGolden(out, names[type]);
  }
}

TEST_F(StlExportTest, BlockIsTwelveTriangles) {
  MakeGrid(11, 7, 1.0, 0, 0, -2, Block);
  ASSERT_EQ(ExportHeightMapMesh(EXPORT_STL_BINARY, Path("block.stl")), 1);
  const std::string bin = ReadFileBytes(Path("block.stl"));
  // An 80-byte header, a 4-byte count and 50 bytes for each facet: 84 + 12 * 50 = 684.
  ASSERT_EQ(bin.size(), 684u);
  EXPECT_EQ(bin.substr(0, 9), "block.stl");
  EXPECT_EQ(bin.substr(9, 71), std::string(71, ' '));
  // The length is given explicitly because the zero bytes would otherwise end the string after its
  // first character.
  EXPECT_EQ(bin.substr(80, 4), std::string("\x0c\0\0\0", 4));
  ASSERT_EQ(ExportHeightMapMesh(EXPORT_STL_SWAPPED, Path("block_m.stl")), 1);
  EXPECT_EQ(ReadFileBytes(Path("block_m.stl")).substr(80, 4), std::string("\0\0\0\x0c", 4));
  const MeshCheck m = CheckMesh(ReadBinaryStlFacets(bin));
  EXPECT_EQ(m.closed, 1);
  // 11 by 7 nodes at pitch 1 span 10 by 6, and the height runs from the floor at -2 to the top at
  // 5, which makes 7.
  EXPECT_NEAR(m.volume, 10 * 6 * 7, 1e-3);
}

struct Fixture {
  const char* name;
  int32_t nx, ny;
  HeightFn h;
};
// The sizes must suit the height functions: the pocket needs its rim inside 12 by 9, and
// BelowFloor needs node (4, 4) to be an inner node. The last entry is a single cell, the smallest
// grid with a surface.
const Fixture kFixtures[] = {
    {"block", 5, 4, Block},       {"step", 12, 9, Step},       {"pocket", 12, 9, Pocket},
    {"ramp x", 9, 6, RampX},      {"ramp y", 6, 9, RampY},     {"random", 17, 13, Random},
    {"below floor", 10, 8, BelowFloor}, {"two nodes", 2, 2, Random},
};

TEST_F(StlExportTest, ClosedMeshWithTheHeightMapVolume) {
  for (const auto& fx : kFixtures) {
    SCOPED_TRACE(fx.name);
    // Pitch and origin are exact in binary, so rounding to float moves no vertex.
    MakeGrid(fx.nx, fx.ny, 0.5, -3.25, 7.5, 0, fx.h);
    for (int32_t type : {EXPORT_STL_BINARY, EXPORT_STL_SWAPPED}) {
      ASSERT_EQ(ExportHeightMapMesh(type, Path("m.stl")), 1);
      const auto facets = ReadBinaryStlFacets(ReadFileBytes(Path("m.stl")), type == EXPORT_STL_SWAPPED);
      // ReadBinaryStlFacets returns an empty list when the file's size disagrees with its count,
      // and CheckMesh would call that list closed.
      ASSERT_FALSE(facets.empty());
      const MeshCheck m = CheckMesh(facets);
      EXPECT_EQ(m.closed, 1);
      // The tolerance is relative for volumes above 1 and stays at 1e-6 below that.
      EXPECT_NEAR(m.volume, HeightMapVolume(), 1e-6 * std::max(1.0, HeightMapVolume()));
    }
    FreeWorkGrid();
  }
}

// admesh's own checks (exact and nearby edges, holes, normals) find nothing to fix.
TEST_F(StlExportTest, AdmeshFindsNothingToFix) {
  if (std::system("command -v admesh >/dev/null 2>&1") != 0) GTEST_SKIP() << "admesh is not installed";
  for (const auto& fx : kFixtures) {
    SCOPED_TRACE(fx.name);
    MakeGrid(fx.nx, fx.ny, 0.5, 0, 0, 0, fx.h);
    ASSERT_EQ(ExportHeightMapMesh(EXPORT_STL_BINARY, Path("a.stl")), 1);
    const std::string cmd = "admesh '" + Path("a.stl") + "' > '" + Path("a.txt") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string report = ReadFileBytes(Path("a.txt"));
    // Reads the number after the first colon that follows the label. A label absent from the
    // report gives -1, so it fails the comparison with 0 instead of passing unnoticed.
    auto value = [&](const std::string& label) {
      const size_t at = report.find(label);
      if (at == std::string::npos) return -1L;
      const size_t colon = report.find(':', at);
      return std::strtol(report.c_str() + colon + 1, nullptr, 10);
    };
    for (const char* label : {"Degenerate facets", "Edges fixed", "Facets removed", "Facets added", "Facets reversed",
                              "Backwards edges", "Normals fixed"})
      EXPECT_EQ(value(label), 0) << label << "\n" << report;
    EXPECT_EQ(value("Number of parts"), 1) << report;
    FreeWorkGrid();
  }
}

// Random grids: the border mostly at the floor (its walls have no height and
// are dropped, so the top's border faces meet the bottom directly), inside
// random levels above the floor (at least three nodes each way, so that
// every cell has a corner above the floor). Each mesh must be closed (every directed
// edge once, its reverse once) and hold the height map's volume; admesh
// checks every tenth.
struct RandomGrid {
  int32_t nx, ny;
  double z0;
  // Stored row by row with i running fastest, so the test can copy the list straight into
  // grid_heights.
  std::vector<float> heights;
};

RandomGrid MakeRandomGrid(std::mt19937& rng) {
  RandomGrid g;
  g.nx = std::uniform_int_distribution<int32_t>(3, 18)(rng);
  g.ny = std::uniform_int_distribution<int32_t>(3, 18)(rng);
  g.z0 = std::uniform_int_distribution<int32_t>(-3, 1)(rng);
  // 1.0 is listed twice and so is drawn a third of the time. Each level is positive and a multiple
  // of 0.25, which keeps the sums with the integer floor exact in float.
  const float levels[] = {0.25f, 0.5f, 1.0f, 1.0f, 2.0f, 3.25f};
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_real_distribution<double> coin(0, 1);
  // About half of the grids get their whole border on the floor, since coin stays below 1.0. In
  // the others roughly one border node in five keeps its random level.
  const double border_floor = coin(rng) < 0.5 ? 1.0 : 0.8;
  for (int32_t j = 0; j < g.ny; ++j)
    for (int32_t i = 0; i < g.nx; ++i) {
      const bool border = i == 0 || j == 0 || i == g.nx - 1 || j == g.ny - 1;
      float h = static_cast<float>(g.z0) + levels[pick(rng)];
      // The coin is drawn for border nodes only. One draw more or less here shifts the generator
      // and changes all the grids that follow.
      if (border && coin(rng) < border_floor) h = static_cast<float>(g.z0);
      g.heights.push_back(h);
    }
  return g;
}

TEST_F(StlExportTest, RandomGridsWithFloorBordersAreClosed) {
  // The fixed seed repeats the same grids on each run, so the number in the trace identifies a
  // failing one. The distributions are left to the standard library, so another library may
  // produce other grids.
  std::mt19937 rng(20240105);
  const bool admesh = std::system("command -v admesh >/dev/null 2>&1") == 0;
  for (int n = 0; n < 300; ++n) {
    const RandomGrid g = MakeRandomGrid(rng);
    SCOPED_TRACE("grid " + std::to_string(n) + ": " + std::to_string(g.nx) + " x " + std::to_string(g.ny));
    grid_nx = g.nx;
    grid_ny = g.ny;
    grid_pitch = 0.5;
    grid_origin[0] = -2.5;
    grid_origin[1] = 4.0;
    grid_origin[2] = g.z0;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    std::copy(g.heights.begin(), g.heights.end(), grid_heights);
    stock_top_corner[0] = grid_origin[0] + (g.nx - 1) * grid_pitch;
    stock_top_corner[1] = grid_origin[1] + (g.ny - 1) * grid_pitch;
    work_state = WORK_SURFACE;
    ASSERT_EQ(ExportHeightMapMesh(EXPORT_STL_BINARY, Path("r.stl")), 1);
    const auto facets = ReadBinaryStlFacets(ReadFileBytes(Path("r.stl")));
    const double want = HeightMapVolume();
    const MeshCheck m = CheckMesh(facets);
    EXPECT_EQ(m.closed, 1);
    EXPECT_NEAR(m.volume, want, 1e-6 * std::max(1.0, want));
    if (admesh && n % 10 == 0) {
      const std::string cmd = "admesh '" + Path("r.stl") + "' > '" + Path("r.txt") + "' 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      const std::string report = ReadFileBytes(Path("r.txt"));
      for (const char* label : {"Degenerate facets", "Edges fixed", "Facets removed", "Facets added",
                                "Facets reversed", "Backwards edges", "Normals fixed"}) {
        const size_t at = report.find(label);
        ASSERT_NE(at, std::string::npos) << label << "\n" << report;
        EXPECT_EQ(std::strtol(report.c_str() + report.find(':', at) + 1, nullptr, 10), 0) << label << "\n" << report;
      }
    }
    FreeWorkGrid();
  }
  // Comes after the loop so that the closed-mesh and volume checks run even without admesh. A
  // failure recorded earlier still makes the test fail.
  if (!admesh) GTEST_SKIP() << "admesh is not installed: the meshes were checked here, not by admesh";
}

TEST_F(StlExportTest, ExportThenImportAtTheSamePitch) {
  for (const auto& fx : kFixtures) {
    SCOPED_TRACE(fx.name);
    MakeGrid(fx.nx, fx.ny, 0.5, 1.5, -2, 0, fx.h);
    std::vector<float> want(grid_heights, grid_heights + grid_cells);
    // The written surface does not go below the floor at 0, so nodes under it are expected back at
    // 0.
    for (auto& h : want) h = std::max(h, 0.0f);
    const int32_t nx = grid_nx, ny = grid_ny;
    ASSERT_EQ(ExportHeightMapMesh(EXPORT_STL_BINARY, Path("r.stl")), 1);
    FreeWorkGrid();
    // The import samples at the export's pitch, which puts its nodes back on the mesh's vertices,
    // where the heights can be compared directly.
    work_pitch_input = 0.5;
    ASSERT_EQ(LoadStlWorkpiece(0, Path("r.stl"), 0, nullptr), 1);
    ASSERT_EQ(grid_nx, nx);
    ASSERT_EQ(grid_ny, ny);
    EXPECT_NEAR(grid_origin[0], 1.5, 1e-6);
    EXPECT_NEAR(grid_origin[2], 0, 1e-6);
    // The sizes were asserted equal first, so k stays inside want.
    for (int32_t k = 0; k < grid_cells; ++k) ASSERT_NEAR(grid_heights[k], want[k], 1e-3) << k;
    FreeWorkGrid();
  }
}

TEST_F(StlExportTest, AsciiExportReadsBack) {
  MakeGrid(12, 9, 0.5, 0, 0, 0, Pocket);
  ASSERT_EQ(ExportHeightMapMesh(EXPORT_STL_ASCII, Path("p.stl")), 1);
  ASSERT_EQ(ExportHeightMapMesh(EXPORT_STL_BINARY, Path("p.bin")), 1);
  // The same triangles in both forms (ASCII to six decimals).
  const auto bin = ReadBinaryStlFacets(ReadFileBytes(Path("p.bin")));
  const std::string text = ReadFileBytes(Path("p.stl"));
  StlSource s;
  s.path = "p.stl";
  s.image = &text;
  EXPECT_EQ(DetectStlFormatSource(s), STL_ASCII);
  StlReader r;
  ASSERT_EQ(OpenStlReader(&r, STL_ASCII, s), 1);
  StlFacet f;
  size_t n = 0;
  // Any result other than 1 ends the loop, be it the end of the text or an error. The count
  // compared after the loop catches a reader that stops early, and the ASSERT inside keeps one
  // that returns too many facets within bin.
  while (ReadStlFacet(&r, &f) == 1) {
    ASSERT_LT(n, bin.size());
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.v[v][k], bin[n].v[v][k], 1e-6);
    ++n;
  }
  CloseStlReader(&r);
  EXPECT_EQ(n, bin.size());
  EXPECT_EQ(text.rfind("solid\n", 0), 0u);
  // The last nine characters are the eight letters of the keyword and its newline, so nothing may
  // follow, not even a name.
  EXPECT_EQ(text.substr(text.size() - 9), "endsolid\n");
}

// The batch conversions the save command builds on: an STL part saved as
// DMF, and a DMF workpiece exported as binary STL.
TEST_F(StlExportTest, ConversionChain) {
  MakeGrid(12, 9, 0.5, 0, 0, 0, Pocket);
  const std::vector<float> want(grid_heights, grid_heights + grid_cells);
  ASSERT_EQ(ExportWorkpieceByFormat(Path("part.stl"), EXPORT_STL_BINARY), 1);
  FreeWorkGrid();
  work_pitch_input = 0.5;
  ASSERT_EQ(LoadStlWorkpiece(0, Path("part.stl"), 0, nullptr), 1);
  grid_allocated = 1;
  ASSERT_EQ(WriteDmfFile(Path("part.dmf")), 1) << dmf_error;
  FreeWorkGrid();
  ASSERT_NE(OpenDmfFileForRead(Path("part.dmf")), nullptr);
  double origin[3];
  int32_t nx = 0, ny = 0;
  // The header has to be read first: it supplies the size AllocWorkGrid needs, and the body is
  // then read into the allocated layers.
  ASSERT_EQ(ReadDmfHeader(origin, &nx, &ny), 1);
  for (int k = 0; k < 3; ++k) grid_origin[k] = origin[k];
  grid_nx = nx;
  grid_ny = ny;
  ASSERT_EQ(AllocWorkGrid(1), 1);
  ASSERT_EQ(ReadDmfBodyIntoWork(), 1);
  CloseDmfFile();
  for (int32_t k = 0; k < grid_cells; ++k) ASSERT_NEAR(grid_heights[k], want[k], 1e-3) << k;
  ASSERT_EQ(ExportWorkpieceByFormat(Path("w.stl"), EXPORT_STL_BINARY), 1);
  EXPECT_EQ(DetectStlFormat(Path("w.stl")), STL_BINARY);
  EXPECT_EQ(CheckMesh(ReadBinaryStlFacets(ReadFileBytes(Path("w.stl")))).closed, 1);
}

// Behaves like write() on a full disk: it stores nothing, sets errno and returns -1 from the first
// call on.
long FailingWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(StlExportTest, WriteErrorsAreReported) {
  MakeGrid(6, 4, 1.0, 0, 0, 0, Step);
  // Gives each export an existing target, to check that a failed write leaves the old file's
  // contents in place.
  WriteFileBytes(Path("old.stl"), "old contents");
  safe_write_function = FailingWrite;
  for (int32_t type = 2; type <= 6; ++type) {
    SCOPED_TRACE(type);
    // Emptied for each type, so a size of 1 below means exactly one message for this export.
    message_box_log.clear();
    EXPECT_EQ(ExportWorkpieceByFormat(Path("old.stl"), type), 0);
    EXPECT_NE(stl_export_error.find("old.stl"), std::string::npos) << stl_export_error;
    ASSERT_EQ(message_box_log.size(), 1u);
    EXPECT_EQ(message_box_log[0].text.rfind("Write Error", 0), 0u);
    EXPECT_EQ(message_box_log[0].caption, "Disk Over?");
    EXPECT_EQ(ReadFileBytes(Path("old.stl")), "old contents");
  }
  // With the real write function back, the failures below come from the path, the type and the
  // freed grid.
  safe_write_function = saved_write_;
  EXPECT_EQ(ExportHeightMapMesh(EXPORT_STL_BINARY, Path("no/such/dir/x.stl")), 0);
  EXPECT_EQ(ExportHeightMapMesh(EXPORT_VRML_GRID, Path("x.wrl")), 0) << "type 6 is not faceted";
  FreeWorkGrid();
  EXPECT_EQ(ExportHeightMapMesh(EXPORT_STL_BINARY, Path("x.stl")), 0);
  EXPECT_NE(stl_export_error.find("no workpiece"), std::string::npos);
}

}  // namespace
