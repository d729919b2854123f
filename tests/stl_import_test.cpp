// STL import: detection, the ASCII grammar, the point-in-triangle answers,
// the rasteriser's edge cases, the gap filter, generated surfaces in the
// three forms, and damaged files through the load.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/types_grid.h"
#include "common/types_settings.h"
#include "platform/message_box.h"
#include "stl_test_support.h"
#include "test_support.h"
#include "workpiece/stl_import.h"
#include "workpiece/work_grid.h"

namespace {

// Runs the STL import from format detection to the finished height map and checks what it leaves
// in shared globals. A test builds an STL image in memory, then hands it to detection or the facet
// reader through an StlSource, or writes it to the temp directory for LoadStlWorkpiece. Results
// come back in the grid variables, stl_error and message_box_log, so the fixture frees the grid
// and resets the message state around each test. The triangle tests need no file: they check two
// node classifiers against a separately written angle test.
class StlImportTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Tests of failed loads expect grid_heights to be null afterwards, which holds only if no grid
    // is left from an earlier test.
    FreeWorkGrid();
    settings.show_progress = 0;
    auto_work_pitch = 0;
    work_pitch_input = 0.5;
    swing_load = 0;
    ResetMessageAnswers();
    UseBatchMessageAnswers([](const MessageBoxRecord&) {});
  }
  void TearDown() override {
    FreeWorkGrid();
    ResetMessageAnswers();
    TempDirTest::TearDown();
  }
  // Loads `bytes` written to `name`; 1 or 0 as LoadStlWorkpiece.
  int32_t Load(const std::string& name, const std::string& bytes, double pitch, int32_t kind = 0) {
    WriteFileBytes(Path(name), bytes);
    // The pitch is a global input of the loader, so it has to be set before the call.
    work_pitch_input = pitch;
    return LoadStlWorkpiece(0, Path(name), kind, nullptr);
  }
  // Returns a copy, so a snapshot stays valid when a later load replaces the grid.
  std::vector<float> Heights() const { return std::vector<float>(grid_heights, grid_heights + grid_cells); }
};

// A 10 x 10 square at z = 1, split along the diagonal (10,0)-(0,10). At pitch 1 it gives 11 nodes
// along X.
std::vector<TestFacet> TwoFacets() {
  std::vector<TestFacet> f(2);
  f[0] = {{0, 0, 1}, {{0, 0, 1}, {10, 0, 1}, {0, 10, 1}}};
  f[1] = {{0, 0, 1}, {{10, 0, 1}, {10, 10, 1}, {0, 10, 1}}};
  return f;
}

TEST(StlDetect, Table) {
  const std::string bin = MakeBinaryStl(TwoFacets(), false);
  // The swapped count is stored as 00 00 00 02. Read little-endian that is 33554432 facets, far
  // more than 184 bytes can hold, so only the swapped reading fits.
  const std::string swapped = MakeBinaryStl(TwoFacets(), true);
  std::string solid_facet = "solid part\n  facet normal 0 0 1\n" + std::string(200, ' ');
  // Bytes 80..83 hold 1, plausible for the 1 facet the size allows, but not exact.
  solid_facet[80] = 1;
  solid_facet[81] = solid_facet[82] = solid_facet[83] = 0;
  // The total is 191 bytes, 107 of them after the 84-byte header and count. A count of 1 uses 50
  // and leaves 57 over, so the text at the start decides for ASCII.
  solid_facet.resize(84 + 100 + 7, ' ');
  struct Case {
    const char* name;
    std::string bytes;
    int32_t kind;
  } cases[] = {
      {"empty", "", STL_NONE},
      {"83 bytes", std::string(83, '\0'), STL_NONE},
      {"83 bytes of text", std::string(83, 'x'), STL_NONE},
      {"84 bytes, count 0", std::string(84, '\0'), STL_BINARY},
      {"exact", bin, STL_BINARY},
      {"trailing bytes", bin + std::string(37, '\x7f'), STL_BINARY},
      {"swapped", swapped, STL_BINARY_SWAPPED},
      {"solid ... facet with a plausible count", solid_facet, STL_ASCII},
      {"short text without facet", "solid x\nendsolid x\n", STL_NONE},
      {"facet in a short file", "solid\nfacet normal 0 0 1\n", STL_ASCII},
      {"count beyond the size", MakeBinaryStl(TwoFacets(), false, 9), STL_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The byte-level check gets at most the first 256 bytes but the full size, because the facet
    // count is judged against the size.
    EXPECT_EQ(DetectStlFormatBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                   std::min<size_t>(256, c.bytes.size()), c.bytes.size()),
              c.kind);
    // The same bytes go through a source with an in-memory image and must give the same kind. The
    // source only points at the string, which therefore has to outlive it.
    StlSource s;
    s.path = c.name;
    s.image = &c.bytes;
    EXPECT_EQ(DetectStlFormatSource(s), c.kind);
  }
}

TEST(StlDetect, MissingFileIsNotStl) { EXPECT_EQ(DetectStlFormat("/nonexistent/dir/part.stl"), STL_NONE); }

struct AsciiCase {
  const char* name;
  std::string text;
  int facets;
  double first[3];  // first vertex of the first facet
  double third[3];  // its third vertex
};

TEST(StlAscii, GrammarTable) {
  const std::string loop = "outer loop\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n";
  // The rows fix how lenient the reader is: keywords match in either case, a missing coordinate
  // reads as 0 instead of being taken from the next line, a fourth vertex is ignored, a loop with
  // two vertices yields no facet, and reading stops at endsolid. A file may also end without that
  // line.
  const AsciiCase cases[] = {
      {"plain", "solid a\nfacet normal 0 0 1\n" + loop + "endfacet\nendsolid a\n", 1, {1, 2, 3}, {7, 8, 9}},
      {"tabs", "solid\n\tfacet\tnormal\t0\t0\t1\n\touter loop\n\t\tvertex\t1\t2\t3\n\t\tvertex 4 5 6\n\t\tvertex\t7\t8\t9\n"
               "\tendloop\n\tendfacet\nendsolid\n",
       1, {1, 2, 3}, {7, 8, 9}},
      {"end loop", "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nend loop\nend facet\n"
                   "end solid\n",
       1, {1, 2, 3}, {7, 8, 9}},
      {"upper case", "SOLID\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 1 2 3\nVERTEX 4 5 6\nVERTEX 7 8 9\nENDLOOP\nENDFACET\n"
                     "ENDSOLID\n",
       1, {1, 2, 3}, {7, 8, 9}},
      {"missing number", "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2\nvertex 4 5 6\nvertex 7\nendloop\nendsolid\n", 1,
       {1, 2, 0}, {7, 0, 0}},
      {"extra vertices", "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nvertex 10 11 12\n"
                         "endloop\nendsolid\n",
       1, {1, 2, 3}, {7, 8, 9}},
      {"CRLF", "solid\r\nfacet normal 0 0 1\r\nouter loop\r\nvertex 1 2 3\r\nvertex 4 5 6\r\nvertex 7 8 9\r\nendloop\r\n"
               "endfacet\r\nendsolid\r\n",
       1, {1, 2, 3}, {7, 8, 9}},
      {"300-byte line", "solid " + std::string(300, 'n') + "\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3" +
                            std::string(280, ' ') + "\nvertex 4 5 6\nvertex 7 8 9\nendloop\nendsolid\n",
       1, {1, 2, 3}, {7, 8, 9}},
      {"exponents and signs", "solid\nfacet normal 0 0 1\nouter loop\nvertex 1e1 -2.5 +3\nvertex 4 5 6\nvertex .5 -.25 9E-1\n"
                              "endloop\nendsolid\n",
       1, {10, -2.5, 3}, {0.5, -0.25, 0.9}},
      {"two vertices: skipped", "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 5 6\nendloop\nfacet normal 0 0 1\n" +
                                    loop + "endsolid\n",
       1, {1, 2, 3}, {7, 8, 9}},
      {"data after endsolid", "solid\nfacet normal 0 0 1\n" + loop + "endsolid\nsolid\nfacet normal 0 0 1\n" + loop, 1,
       {1, 2, 3}, {7, 8, 9}},
      {"no end line", "solid\nfacet normal 0 0 1\n" + loop + "endfacet", 1, {1, 2, 3}, {7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StlSource s;
    s.path = c.name;
    s.image = &c.text;
    StlReader r;
    ASSERT_EQ(OpenStlReader(&r, STL_ASCII, s), 1);
    std::vector<StlFacet> got;
    StlFacet f;
    // Declared outside the loop because its last value matters: 0 means the data ended normally,
    // while another value than 1 or 0 would be a read error.
    int32_t rc;
    while ((rc = ReadStlFacet(&r, &f)) == 1) got.push_back(f);
    // Closed before the assertions below, since a failing ASSERT leaves the test at once and would
    // skip it.
    CloseStlReader(&r);
    EXPECT_EQ(rc, 0) << stl_error;
    // Must be an ASSERT: the checks below index got[0].
    ASSERT_EQ(static_cast<int>(got.size()), c.facets);
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(got[0].v[0][k], c.first[k]);
      EXPECT_DOUBLE_EQ(got[0].v[2][k], c.third[k]);
    }
  }
}

// Numbers read exactly as std::from_chars reads them, in every common form.
TEST(StlAscii, NumbersReadAsFromChars) {
  // A fixed seed keeps the word list the same from run to run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1000, 1000);
  std::uniform_int_distribution<int> ex(-30, 30);
  const char* formats[] = {"%.6f", "%.9g", "%.17g", "%g", "%e", "%.3E", "%.15g", "%.0f"};
  std::string text = "solid\n";
  std::vector<std::string> words;
  for (int n = 0; n < 3000; ++n) {
    char buf[64];
    // The integer division turns -30..30 into whole exponents -10..10, so magnitudes reach about
    // 1e13. Even "%.6f" then needs only some 22 characters of the buffer.
    const double v = u(rng) * std::pow(10.0, ex(rng) / 3);
    std::snprintf(buf, sizeof(buf), formats[n % 8], v);
    words.push_back(buf);
  }
  // Hand-picked words: a negative zero, leading zeros, and more digits than a double can hold.
  // With these there are 3004 words, padded to 3006 so that they fill 334 loops of nine numbers.
  words.push_back("-0");
  words.push_back("00012.50");
  words.push_back("1234567890123456789");
  words.push_back("0.1234567890123456789");
  while (words.size() % 9) words.push_back("7");
  for (size_t k = 0; k < words.size(); k += 9) {
    // The loops are written without "facet normal" lines; the reader still has to return one facet
    // per loop.
    text += "outer loop\n";
    for (int v = 0; v < 3; ++v)
      text += "vertex " + words[k + 3 * v] + " " + words[k + 3 * v + 1] + " " + words[k + 3 * v + 2] + "\n";
    text += "endloop\n";
  }
  StlSource s;
  s.path = "numbers";
  s.image = &text;
  StlReader r;
  ASSERT_EQ(OpenStlReader(&r, STL_ASCII, s), 1);
  StlFacet f;
  size_t k = 0;
  while (ReadStlFacet(&r, &f) == 1)
    for (int v = 0; v < 3; ++v)
      for (int c = 0; c < 3; ++c, ++k) {
        double want = 0;
        std::from_chars(words[k].data(), words[k].data() + words[k].size(), want);
        // Compares the bits and not the values, so -0 against 0 or a difference in the last place
        // fails.
        ASSERT_EQ(std::memcmp(&f.v[v][c], &want, sizeof(double)), 0) << words[k];
      }
  CloseStlReader(&r);
  // The read loop also stops on an error, so this proves that the last word was reached.
  EXPECT_EQ(k, words.size());
}

// Sets only the XY corners and an upward normal; the remaining fields stay 0. That is enough for
// the XY classifiers, but not for rasterising.
StlTriangle Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
  StlTriangle t{};
  const double v[3][2] = {{ax, ay}, {bx, by}, {cx, cy}};
  for (int k = 0; k < 3; ++k) {
    t.v[k][0] = v[k][0];
    t.v[k][1] = v[k][1];
  }
  t.n[2] = 1;
  return t;
}

TEST(StlPointInTriangle, Table) {
  const StlTriangle t = Triangle(0, 0, 10, 0, 0, 10);
  // The codes are 3 inside, 2 on an edge, 1 within 0.01 of a vertex and 0 outside. (0.005, 0.005)
  // lies 0.0071 from the corner and gives 1; (11, 0) is on the line of an edge but past its end
  // and gives 0.
  struct {
    double x, y;
    int32_t r;
  } cases[] = {{2, 2, 3}, {5, 0, 2}, {0.005, 0.005, 1}, {8, 8, 0}, {-1, 5, 0}, {5, 5, 2}, {0, 5, 2}, {11, 0, 0}};
  // Prepared once per triangle and reused for its points; it must come from the same triangle that
  // is passed to ClassifyNodeXY.
  StlEdgeTest e;
  PrepareEdgeTest(t, &e);
  for (const auto& c : cases) {
    EXPECT_EQ(PointInTriangleXY(t, c.x, c.y), c.r) << c.x << "," << c.y;
    EXPECT_EQ(ClassifyNodeXY(t, e, c.x, c.y), c.r) << c.x << "," << c.y;
  }
}

// The angle test written out step by step, as the reference.
int32_t AngleTestReference(const StlTriangle& t, double x, double y) {
  double u[3][2];
  for (int k = 0; k < 3; ++k) {
    const double dx = t.v[k][0] - x, dy = t.v[k][1] - y;
    // The vertex check comes first: it takes precedence over the edge answer and keeps the
    // divisions below away from zero.
    if (std::sqrt(dx * dx + dy * dy) < 0.01) return 1;
    u[k][0] = dx / std::sqrt(dx * dx + dy * dy);
    u[k][1] = dy / std::sqrt(dx * dx + dy * dy);
  }
  double c[3], a[3];
  for (int k = 0; k < 3; ++k) {
    // The cosine of the angle under which the point sees edge k.
    c[k] = u[k][0] * u[(k + 1) % 3][0] + u[k][1] * u[(k + 1) % 3][1];
    // Rounding can push the cosine slightly above 1, where acos would return NaN.
    if (c[k] >= 1) c[k] = 1;
    // Seen from a point on an edge, its two ends lie in opposite directions. The limit is about
    // 0.0014 rad short of 180 degrees, so halfway along an edge of length 10 the band is about
    // 0.0035 wide on either side.
    if (c[k] <= -1 || c[k] < -0.999999) return 2;
  }
  for (int k = 0; k < 3; ++k) {
    a[k] = std::acos(c[k]);
    // The cross product gives the angle its turning direction, so that the angles cancel for a
    // point outside.
    if (u[k][0] * u[(k + 1) % 3][1] - u[k][1] * u[(k + 1) % 3][0] < 0) a[k] = -a[k];
  }
  // The signed angles add up to 2 pi (6.28) or -2 pi inside, depending on the winding, and to 0
  // outside. The limit of 6 leaves room for rounding.
  return std::fabs(a[0] + a[1] + a[2]) > 6 ? 3 : 0;
}

// The edge-distance pre-test must give the angle test's answer everywhere,
// also close to edges, vertices and for long slivers.
TEST(StlPointInTriangle, PreTestMatchesAngleTest) {
  std::mt19937 rng(7);
  // The offset of up to 0.02 is twice the vertex radius of 0.01, so samples fall on both sides of
  // that limit.
  std::uniform_real_distribution<double> u(-20, 20), small(-0.02, 0.02), frac(0, 1);
  int64_t decided = 0;
  for (int n = 0; n < 20000; ++n) {
    StlTriangle t = Triangle(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng));
    if (n % 4 == 1) {  // a sliver
      // Puts the third corner within 0.02 in X and Y of the middle of the first edge, which makes
      // the triangle nearly flat.
      t.v[2][0] = (t.v[0][0] + t.v[1][0]) / 2 + small(rng);
      t.v[2][1] = (t.v[0][1] + t.v[1][1]) / 2 + small(rng);
    }
    StlEdgeTest e;
    PrepareEdgeTest(t, &e);
    for (int m = 0; m < 60; ++m) {
      double x, y;
      if (m % 3 == 0) {  // near an edge
        // Here m % 9 is 0, 3 or 6, so the samples take edges 0, 1 and 2 in turn.
        const int k = m % 9 / 3;
        const double s = frac(rng);
        x = t.v[k][0] + s * (t.v[(k + 1) % 3][0] - t.v[k][0]) + small(rng);
        y = t.v[k][1] + s * (t.v[(k + 1) % 3][1] - t.v[k][1]) + small(rng);
      } else if (m % 3 == 1) {  // near a vertex
        x = t.v[m % 3][0] + small(rng);
        y = t.v[m % 3][1] + small(rng);
      } else {
        x = u(rng);
        y = u(rng);
      }
      const int32_t ref = AngleTestReference(t, x, y);
      ASSERT_EQ(PointInTriangleXY(t, x, y), ref) << n << " " << m;
      ASSERT_EQ(ClassifyNodeXY(t, e, x, y), ref) << n << " " << m;
      ++decided;
    }
  }
  EXPECT_EQ(decided, 20000 * 60);
}

TEST_F(StlImportTest, SharedEdgeTakesTheHigherPlane) {
  // Two facets meet along the diagonal (0,0)-(10,10) at different heights.
  std::vector<TestFacet> f(2);
  f[0] = {{0, 0, 1}, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}};
  f[1] = {{0, 0, 1}, {{0, 0, 5}, {10, 10, 5}, {0, 10, 5}}};
  ASSERT_EQ(Load("edge.stl", MakeBinaryStl(f, false), 1.0), 1);
  ASSERT_EQ(grid_nx, 11);
  // Node (5,5) is on the shared diagonal and gets both planes, 0 and 5; the higher one must win.
  // The other two nodes lie inside one facet each.
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(5, 5)], 5.0f);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(7, 2)], 0.0f);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(2, 7)], 5.0f);
}

TEST_F(StlImportTest, SliverWritesTheFloor) {
  grid_nx = grid_ny = 4;
  grid_pitch = 1;
  grid_origin[0] = grid_origin[1] = 0;
  grid_origin[2] = -1;
  ASSERT_EQ(AllocWorkGrid(1), 1);
  // The fill value lies below the floor of -1, so a node that was written can be told from one
  // that was not.
  std::fill(grid_heights, grid_heights + grid_cells, -10.0f);
  StlFacet facet{};
  // The plane climbs 100 over 0.0001 in Y, a slope of 1e6. At node (0,0), 0.005 below the lower
  // edge, it gives about -5000.
  const double v[3][3] = {{0.005, 0.005, 0}, {3, 0.005, 0}, {1.5, 0.0051, 100}};
  std::memcpy(facet.v, v, sizeof(v));
  StlTriangle t;
  ASSERT_EQ(PrepareStlTriangle(facet, 1, &t), 1);
  RasterizeStlTriangle(t, grid_heights);
  // Node (0,0) is within 0.01 of a vertex; the plane there lies far below
  // the facet, so the node takes the floor.
  EXPECT_FLOAT_EQ(grid_heights[0], -1.0f);
  EXPECT_FLOAT_EQ(grid_heights[GridIndex(0, 1)], -10.0f);
}

TEST_F(StlImportTest, FillHolesTable) {
  // A single node at the floor between two higher ones gets their mean: 1, 0, 3 becomes 1, 2, 3. A
  // gap of two nodes stays, and so does one whose neighbour is only 0.05 above the floor.
  struct {
    std::vector<float> row;
    std::vector<float> want;
  } cases[] = {
      {{1, 0, 3}, {1, 2, 3}},
      {{1, 0, 0, 1}, {1, 0, 0, 1}},
      {{1, 0, 3, 0, 5}, {1, 2, 3, 4, 5}},
      {{0.05f, 0, 3}, {0.05f, 0, 3}},
  };
  for (const auto& c : cases) {
    grid_nx = static_cast<int32_t>(c.row.size());
    grid_ny = 2;
    grid_pitch = 1;
    grid_origin[2] = 0;
    ASSERT_EQ(AllocWorkGrid(1), 1);
    // Both rows are the same, so a hole has no higher node beside it in its column and only the
    // row pass can fill it.
    for (int32_t i = 0; i < grid_nx; ++i) grid_heights[i] = grid_heights[i + grid_nx] = c.row[i];
    FillHeightMapHoles();
    for (int32_t i = 0; i < grid_nx; ++i) {
      EXPECT_FLOAT_EQ(grid_heights[i], c.want[i]);
      EXPECT_FLOAT_EQ(grid_heights[i + grid_nx], c.want[i]);
    }
  }
  // Columns too.
  grid_nx = 1 + 1;
  grid_ny = 3;
  ASSERT_EQ(AllocWorkGrid(1), 1);
  // Three rows of two nodes: the middle row lies between 1 and 3 and becomes 2.
  const float col[] = {1, 1, 0, 0, 3, 3};
  std::copy(col, col + 6, grid_heights);
  FillHeightMapHoles();
  EXPECT_FLOAT_EQ(grid_heights[2], 2.0f);
  EXPECT_FLOAT_EQ(grid_heights[3], 2.0f);
}

TEST_F(StlImportTest, SlopedPlaneWithinTolerance) {
  auto z = [](double x, double y) { return 1 + 0.1 * x + 0.2 * y; };
  const auto facets = MakeHeightField(21, 0, 0, 1.0, z);
  ASSERT_EQ(Load("plane.stl", MakeBinaryStl(facets, false), 0.5), 1);
  ASSERT_EQ(grid_nx, 41);
  ASSERT_EQ(grid_ny, 41);
  // The lowest point of the model is z(0, 0) = 1, and it becomes the floor of the grid.
  EXPECT_DOUBLE_EQ(grid_origin[2], 1.0);
  EXPECT_EQ(work_state, WORK_SURFACE);
  // The vertices are 1 apart and the nodes 0.5, so many nodes test the interpolation inside a
  // facet and not just a vertex height.
  for (int32_t j = 0; j < grid_ny; ++j)
    for (int32_t i = 0; i < grid_nx; ++i)
      ASSERT_NEAR(grid_heights[GridIndex(i, j)], z(i * 0.5, j * 0.5), 1e-4) << i << "," << j;
}

TEST_F(StlImportTest, HemisphereInThreeForms) {
  const double R = 20;
  auto z = [R](double x, double y) {
    const double r2 = x * x + y * y;
    return r2 < R * R ? std::sqrt(R * R - r2) : 0.0;
  };
  const auto facets = MakeHeightField(201, -R, -R, 0.2, z);
  const std::string forms[] = {MakeBinaryStl(facets, false), MakeBinaryStl(facets, true), MakeAsciiStl(facets)};
  const int32_t kinds[] = {STL_BINARY, STL_BINARY_SWAPPED, STL_ASCII};
  std::vector<float> first;
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    // Passing 0 as the kind leaves the form to detection, and the form found comes back through
    // this variable.
    int32_t kind = 0;
    WriteFileBytes(Path("h.stl"), forms[f]);
    work_pitch_input = 0.25;
    ASSERT_EQ(LoadStlWorkpiece(0, Path("h.stl"), 0, &kind), 1);
    EXPECT_EQ(kind, kinds[f]);
    if (f == 0) {
      first = Heights();
      for (int32_t j = 0; j < grid_ny; ++j)
        for (int32_t i = 0; i < grid_nx; ++i) {
          const double x = grid_origin[0] + i * grid_pitch, y = grid_origin[1] + j * grid_pitch;
          // The rim is left out because the slope grows without limit there. At 0.95 R it is
          // already about 3, so a small shift in XY costs much height.
          if (std::hypot(x, y) <= 0.95 * R) {
            ASSERT_NEAR(grid_heights[GridIndex(i, j)], z(x, y), 0.25) << i << "," << j;
          }
        }
    } else {
      // Exact equality is possible because the ASCII form prints the floats with 17 digits, which
      // read back unchanged.
      EXPECT_EQ(Heights(), first);
    }
  }
}

TEST_F(StlImportTest, DmeIsBinaryWithoutDetection) {
  // A count past the end of a ".DME" file is damage, not a guess.
  std::string bytes = MakeBinaryStl(TwoFacets(), false);
  ASSERT_EQ(Load("part.dme", bytes, 1.0, STL_DME), 1);
  EXPECT_EQ(grid_nx, 11);
  message_box_log.clear();
  // Three facets need 234 bytes and the file has 184. With the kind given, the message is about
  // the count and not about an unknown form.
  ASSERT_EQ(Load("bad.dme", MakeBinaryStl(TwoFacets(), false, 3), 1.0, STL_DME), 0);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_NE(message_box_log[0].text.find("count of 3 facets runs past the end"), std::string::npos);
  EXPECT_EQ(grid_nx, 11) << "a failed bounds pass keeps the workpiece";
}

TEST_F(StlImportTest, MalformedFilesLeaveNoGrid) {
  const auto good = TwoFacets();
  std::string bin = MakeBinaryStl(good, false);
  std::string nan_bin = bin;
  // Offset 84 + 12 skips the header, the count and the normal. Setting the two high bytes of the
  // little-endian float 0 to 7f c0 makes it a NaN.
  nan_bin[84 + 12 + 3] = '\x7f';  // the first vertex's x: a NaN pattern
  nan_bin[84 + 12 + 2] = '\xc0';
  const std::string loop = "outer loop\nvertex 0 0 1\nvertex 10 0 1\nvertex 0 10 1\nendloop\n";
  struct {
    const char* name;
    std::string bytes;
    const char* where;  // part of the message
    // 0 lets the load detect the form. The truncated binary row names STL_DME instead, to get past
    // detection and reach the count check.
    int32_t kind = 0;
  } cases[] = {
      {"truncated binary", bin.substr(0, bin.size() - 20), "count of 2 facets runs past", STL_DME},
      {"truncated swapped", MakeBinaryStl(good, true).substr(0, 150), "known form"},
      {"count 0", std::string(84, '\0'), "no facet"},
      {"binary NaN", nan_bin, "facet 1"},
      {"ascii NaN", "solid\nfacet normal 0 0 1\nouter loop\nvertex NaN 0 1\nvertex 1 0 1\nvertex 0 1 1\nendloop\nendsolid\n",
       "line 4"},
      {"ascii -inf", "solid\nfacet normal 0 0 1\n" + loop + "facet normal 0 0 1\nouter loop\nvertex 0 -inf 1\n", "line 10"},
      {"ascii overflow", "solid\nfacet normal 0 0 1e999\n" + loop + "endsolid\n", "line 2"},
      {"loop cut by the end", "solid\nfacet normal 0 0 1\n" + loop + "facet normal 0 0 1\nouter loop\nvertex 1 2 3\n",
       "ends inside the loop of line 9"},
      {"endsolid in a loop", "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nendsolid\n", "line 5"},
      {"ascii without facets", "solid x\nfacet normal 0 0 1\nendfacet\nendsolid x\n", "no facet"},
      {"not STL", std::string(300, 'z'), "known form"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    message_box_log.clear();
    EXPECT_EQ(Load("bad.stl", c.bytes, 1.0, c.kind), 0);
    EXPECT_EQ(grid_heights, nullptr);
    EXPECT_EQ(grid_allocated, 0);
    ASSERT_EQ(message_box_log.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(message_box_log[0].text.rfind("Data Destroyed!\n", 0), 0u) << message_box_log[0].text;
    EXPECT_NE(message_box_log[0].text.find("bad.stl"), std::string::npos);
    EXPECT_NE(message_box_log[0].text.find(c.where), std::string::npos) << message_box_log[0].text;
    EXPECT_EQ(message_box_log[0].caption, "Data error");
  }
}

TEST_F(StlImportTest, FailedBoundsPassKeepsTheWorkpiece) {
  ASSERT_EQ(Load("good.stl", MakeBinaryStl(TwoFacets(), false), 1.0), 1);
  const std::vector<float> before = Heights();
  const double pitch = grid_pitch;
  const int32_t nx = grid_nx;
  ASSERT_EQ(ComputeStlBounds(0, STL_ASCII, Path("missing.stl")), 0);
  WriteFileBytes(Path("bad.stl"), "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 1 nan 3\n");
  // Differs from the loaded pitch of 1.0, so a bounds pass that stored its pitch before reading to
  // the end would show in grid_pitch or grid_nx.
  work_pitch_input = 0.1;
  ASSERT_EQ(ComputeStlBounds(0, STL_ASCII, Path("bad.stl")), 0);
  EXPECT_EQ(grid_pitch, pitch);
  EXPECT_EQ(grid_nx, nx);
  EXPECT_EQ(Heights(), before);
}

TEST_F(StlImportTest, GridTooBigIsMemoryOver) {
  std::vector<TestFacet> f(1);
  // 6e7 wide at pitch 0.001 asks for about 6e10 nodes along X alone, more than a 32-bit count can
  // hold.
  f[0] = {{0, 0, 1}, {{-3e7f, 0, 0}, {3e7f, 0, 0}, {0, 3e7f, 1}}};
  message_box_log.clear();
  const double pitch_before = grid_pitch;
  EXPECT_EQ(Load("huge.stl", MakeBinaryStl(f, false), 0.001), 0);
  ASSERT_EQ(message_box_log.size(), 1u);
  EXPECT_EQ(message_box_log[0].text, "Memory over! Try again!");
  EXPECT_EQ(message_box_log[0].caption, "Work Size");
  EXPECT_EQ(grid_heights, nullptr);
  EXPECT_DOUBLE_EQ(grid_pitch, pitch_before) << "the pitch stays as it was";
}

TEST_F(StlImportTest, RotatedLoadTurnsTheModel) {
  // A facet tilted about X by 90 degrees stands up: its Y extent becomes Z.
  std::vector<TestFacet> f(1);
  f[0] = {{0, 0, 1}, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}};
  swing_load = 1;
  swing_axis = 0;
  swing_centre[0] = swing_centre[1] = swing_centre[2] = 0;
  // The turn is 0.5 rad about X, so the corner (0, 10, 0) moves to about (0, 8.78, 4.79).
  swing_sin = std::sin(0.5);
  swing_cos = std::cos(0.5);
  ASSERT_EQ(Load("tilt.stl", MakeBinaryStl(f, false), 1.0), 1);
  swing_load = 0;
  EXPECT_NEAR(stock_top_corner[2], 10 * std::sin(0.5), 1e-9);
  EXPECT_NEAR(grid_origin[1], 0, 1e-9);
  // The node at y = 4 lies on the turned facet, at a height of 4 tan 0.5, about 2.19.
  EXPECT_NEAR(grid_heights[GridIndex(0, 4)], 4 * std::tan(0.5), 1e-4);
}

}  // namespace
