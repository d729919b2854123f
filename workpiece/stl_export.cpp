// Height-map export: the greedy cover of the top, the wall runs, the edge
// splits that close the mesh, and the STL and VRML writers.
#include "workpiece/stl_export.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/paths.h"
#include "common/types_grid.h"
#include "common/types_view.h"
#include "platform/message_box.h"
#include "workpiece/dmf_file.h"

// Writes the work grid to disk as an STL solid or as VRML text. The faceted exports first reduce
// the grid globals to a MeshPlan holding merged top rectangles, wall runs and marks for the nodes
// where edges have to be split; EmitMesh or WriteVrmlFaces then only reads that plan. Since the
// plan is a fixed copy, EmitMesh can run twice, once to count and once to write, with the same
// triangles both times. Output collects in ExportStream::buffer, which Flush passes to the safe
// writer, and a successfully opened stream has to end in CommitExport. The elevation grid skips
// the plan and reads the globals directly. A refused or failed export leaves its cause here and
// returns 0.
std::string stl_export_error;

namespace {

constexpr size_t kFlushBytes = size_t{1} << 20;

// "%f" without the locale: to_chars gives the same correctly rounded text.
void AppendFixed(std::string* s, double v) {
  // The longest finite double takes a sign, 309 integer digits, a point and 6 decimals, 317
  // characters, so the conversion fits and r.ec needs no test.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 6);
  s->append(buf, r.ptr);
}
void AppendInt(std::string* s, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  s->append(buf, r.ptr);
}
// Shifting the bits out makes the byte order independent of the host. 1.0f is 0x3F800000: it goes
// out as 00 00 80 3F, or as 3F 80 00 00 when swapped.
void AppendF32(std::string* s, float f, int swapped) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int k = 0; k < 4; ++k) s->push_back(static_cast<char>((u >> (8 * (swapped ? 3 - k : k))) & 0xFF));
}
void AppendU32(std::string* s, uint32_t u, int swapped) {
  for (int k = 0; k < 4; ++k) s->push_back(static_cast<char>((u >> (8 * (swapped ? 3 - k : k))) & 0xFF));
}

// Called with force 0 after small pieces of output, so the buffer stays near 1 MiB however large
// the mesh is. A write error is not tested here; it shows in writer.failed, which CommitExport
// checks.
void Flush(ExportStream* out, int force) {
  if (out->buffer.size() >= kFlushBytes || (force && !out->buffer.empty())) {
    SafeWriterWrite(&out->writer, out->buffer);
    out->buffer.clear();
  }
}

int32_t OpenExport(ExportStream* out, const std::string& path) {
  out->buffer.clear();
  if (!SafeWriterOpen(&out->writer, ToOsPath(path))) {
    stl_export_error = path + ": " + out->writer.error;
    return 0;
  }
  return 1;
}

// The forced flush has to come before the test of writer.failed, so that an error in the last
// partial buffer also stops the commit. On failure the error text is copied before the writer is
// aborted.
int32_t CommitExport(ExportStream* out, const std::string& path) {
  Flush(out, 1);
  if (out->writer.failed || !SafeWriterCommit(&out->writer)) {
    stl_export_error = path + ": " + out->writer.error;
    SafeWriterAbort(&out->writer);
    return 0;
  }
  return 1;
}

// One triangle: 1 written (or counted), 0 dropped for a zero cross product.
int32_t WriteTriangle(int32_t type, ExportStream* out, const float* a, const float* b, const float* c,
                      uint32_t* counter) {
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // The cross product (b - a) x (c - a) follows the right-hand rule, so callers must pass corners
  // counter-clockwise as seen from outside. (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), a face
  // looking up.
  float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Wall triangles collapse like this where the top lies at the floor. The test comes before any
  // counting, so the counting pass and the writing pass drop the same triangles.
  if (len == 0) return 0;
  for (auto& x : n) x /= len;
  // Only the binary types use the counter; the ASCII format carries no triangle count.
  if (type != EXPORT_STL_ASCII) {
    if (counter) ++*counter;
    if (!out) return 1;
    const int sw = type == EXPORT_STL_SWAPPED;
    std::string& s = out->buffer;
    for (float x : n) AppendF32(&s, x, sw);
    for (const float* p : {a, b, c})
      for (int k = 0; k < 3; ++k) AppendF32(&s, p[k], sw);
    // Normal and three corners are 12 floats, 48 bytes; these two zero bytes fill the record to
    // 50.
    s.push_back(0);
    s.push_back(0);
  } else {
    if (!out) return 1;
    std::string& s = out->buffer;
    s += "  facet normal ";
    AppendFixed(&s, n[0]);
    s += ' ';
    AppendFixed(&s, n[1]);
    s += ' ';
    AppendFixed(&s, n[2]);
    s += "\n    outer loop\n";
    for (const float* p : {a, b, c}) {
      s += "      vertex ";
      AppendFixed(&s, p[0]);
      s += ' ';
      AppendFixed(&s, p[1]);
      s += ' ';
      AppendFixed(&s, p[2]);
      s += '\n';
    }
    s += "    endloop\n  endfacet\n";
  }
  Flush(out, 0);
  return 1;
}

// The plan of the faceted export: clamped heights, node coordinates, the top
// faces and the marks of the vertices that other faces split their edges at.
struct TopFace {
  int32_t j, i, k, r;  // corners (j, i), (k, i), (j, r), (k, r)
};
// Both ends are included, and neighbouring runs of a wall share their end node.
struct WallRun {
  int32_t s, n;  // positions along the wall
};
enum NodeMark : uint8_t {
  MARK_VERTEX = 1,    // a corner of a top face or an end of a wall run
  MARK_WALL_END = 2,  // an end of a wall run
};

// BuildPlan fills this once and the writers take it const. Node arrays are row-major: the node at
// (col, row) is element col + nx * row.
struct MeshPlan {
  int32_t nx = 0, ny = 0;
  std::vector<float> h;
  std::vector<float> xs, ys;
  float z0 = 0;
  std::vector<TopFace> faces;
  std::vector<uint8_t> mark;
  // These stay empty when BuildPlan is called without walls, as for the VRML faces.
  std::vector<WallRun> walls[4];  // front, right, back, left
  float H(int32_t col, int32_t row) const { return h[size_t(col) + size_t(nx) * size_t(row)]; }
  uint8_t M(int32_t col, int32_t row) const { return mark[size_t(col) + size_t(nx) * size_t(row)]; }
  // The bits are or-ed in, so a node that is both a face corner and a wall end keeps both marks,
  // whichever came first.
  void Mark(int32_t col, int32_t row, uint8_t m) { mark[size_t(col) + size_t(nx) * size_t(row)] |= m; }
};

// Node of wall w at position t: front (t, 0), right (nx-1, t), back (t, ny-1), left (0, t).
void WallNode(const MeshPlan& p, int w, int32_t t, int32_t* col, int32_t* row) {
  switch (w) {
    case 0: *col = t; *row = 0; break;
    case 1: *col = p.nx - 1; *row = t; break;
    case 2: *col = t; *row = p.ny - 1; break;
    default: *col = 0; *row = t; break;
  }
}
int32_t WallLength(const MeshPlan& p, int w) { return (w == 0 || w == 2) ? p.nx : p.ny; }

void BuildPlan(MeshPlan* p, int32_t with_walls) {
  const int32_t nx = grid_nx, ny = grid_ny;
  p->nx = nx;
  p->ny = ny;
  p->z0 = static_cast<float>(grid_origin[2]);
  const size_t cells = size_t(nx) * size_t(ny);
  p->h.resize(cells);
  // A NaN fails the comparison and also becomes z0. Without that it would equal nothing, not even
  // itself, in the height comparisons below.
  for (size_t k = 0; k < cells; ++k) p->h[k] = grid_heights[k] >= p->z0 ? grid_heights[k] : p->z0;
  const float fx0 = static_cast<float>(grid_origin[0]), fy0 = static_cast<float>(grid_origin[1]);
  const float fp = static_cast<float>(grid_pitch);
  p->xs.resize(nx);
  p->ys.resize(ny);
  // Each coordinate is a product, not a running sum, so rounding does not build up along the grid.
  // Faces, walls and bottom all take x and y from these arrays, which makes shared nodes
  // bit-identical.
  for (int32_t i = 0; i < nx; ++i) p->xs[i] = fx0 + static_cast<float>(i) * fp;
  for (int32_t j = 0; j < ny; ++j) p->ys[j] = fy0 + static_cast<float>(j) * fp;
  p->mark.assign(cells, 0);
  // Top surface, greedily.
  const int32_t cw = nx - 1;
  std::vector<uint8_t> used(size_t(nx - 1) * size_t(ny - 1), 0);
  auto U = [&](int32_t row, int32_t col) -> uint8_t& { return used[size_t(col) + size_t(cw) * size_t(row)]; };
  for (int32_t i = 0; i + 1 < ny; ++i) {
    for (int32_t j = 0; j + 1 < nx; ++j) {
      if (U(i, j)) continue;
      const float h = p->H(j, i);
      // k and r are the far corner nodes, so the face covers cells j..k-1 and i..r-1. It starts as
      // one cell and stays so when the four heights fit none of the cases below.
      int32_t k = j + 1, r = i + 1;
      // A level cell grows along the row and then downwards. A cell that slopes only from row to
      // row grows along columns, and one that slopes only from column to column grows along rows,
      // so a merged face is always one plane. Heights are compared exactly, without a tolerance.
      if (p->H(j + 1, i) == h && p->H(j, i + 1) == h && p->H(j + 1, i + 1) == h) {
        while (k < nx - 1 && !U(i, k) && p->H(k + 1, i) == h && p->H(k + 1, i + 1) == h) ++k;
        // A row is added only if all its nodes from j to k have height h. Cells below need no
        // check against `used`: an earlier face reaching them would also cover row i, where the
        // cells were found free. On a level grid of 4 x 3 nodes the first cell grows to k = 3, r =
        // 2, a single face.
        for (;;) {
          if (r >= ny - 1) break;
          int32_t all = 1;
          for (int32_t c = j; c <= k && all; ++c) all = p->H(c, r + 1) == h;
          if (!all) break;
          ++r;
        }
      } else if (p->H(j, i) == p->H(j + 1, i) && p->H(j, i + 1) == p->H(j + 1, i + 1)) {
        while (k < nx - 1 && !U(i, k) && p->H(k + 1, i) == p->H(j, i) && p->H(k + 1, i + 1) == p->H(j, i + 1)) ++k;
      } else if (p->H(j, i) == p->H(j, i + 1) && p->H(j + 1, i) == p->H(j + 1, i + 1) && i + 1 < ny - 1) {
        while (r < ny - 1 && p->H(j, r + 1) == p->H(j, i) && p->H(j + 1, r + 1) == p->H(j + 1, i)) ++r;
      }
      for (int32_t row = i; row < r; ++row)
        for (int32_t col = j; col < k; ++col) U(row, col) = 1;
      p->faces.push_back({j, i, k, r});
      // The corners are marked so that a neighbouring face, whose longer edge passes this node,
      // can split there.
      p->Mark(j, i, MARK_VERTEX);
      p->Mark(k, i, MARK_VERTEX);
      p->Mark(j, r, MARK_VERTEX);
      p->Mark(k, r, MARK_VERTEX);
    }
  }
  if (!with_walls) return;
  for (int w = 0; w < 4; ++w) {
    const int32_t m = WallLength(*p, w);
    auto ht = [&](int32_t t) {
      int32_t c, r;
      WallNode(*p, w, t, &c, &r);
      return p->H(c, r);
    };
    int32_t s = 0;
    for (int32_t n = 1; n < m; ++n) {
      // A run ends on a height change, at the wall's last node, or just before a change; testing n
      // == m - 1 first keeps ht(n + 1) inside the wall. Heights 5 5 5 7 7 give the runs 0-2, 2-3
      // and 3-4, so a run longer than one step is level.
      if (ht(s) != ht(n) || n == m - 1 || ht(n) != ht(n + 1)) {
        p->walls[w].push_back({s, n});
        for (int32_t t : {s, n}) {
          int32_t c, r;
          WallNode(*p, w, t, &c, &r);
          p->Mark(c, r, MARK_VERTEX | MARK_WALL_END);
        }
        s = n;
      }
    }
  }
}

// Parallel arrays: entry t of both is one node of a closed outline, and the last node joins the
// first again.
struct Loop {
  std::vector<int32_t> cols, rows;
  void Add(int32_t c, int32_t r) {
    cols.push_back(c);
    rows.push_back(r);
  }
};

// The boundary of a top face counter-clockwise from (j, i), with the nodes
// `keep` accepts between the corners. Returns the number of those nodes.
template <class Keep>
int32_t FaceLoop(const TopFace& f, Keep keep, Loop* loop) {
  int32_t extra = 0;
  auto add = [&](int32_t c, int32_t r, int corner) {
    if (corner || keep(c, r)) {
      loop->Add(c, r);
      if (!corner) ++extra;
    }
  };
  // Each side adds its starting corner and stops before the next one, so no node is listed twice.
  for (int32_t c = f.j; c < f.k; ++c) add(c, f.i, c == f.j);
  for (int32_t r = f.i; r < f.r; ++r) add(f.k, r, r == f.i);
  for (int32_t c = f.k; c > f.j; --c) add(c, f.r, c == f.k);
  for (int32_t r = f.r; r > f.i; --r) add(f.j, r, r == f.r);
  return extra;
}

void NodePoint(const MeshPlan& p, int32_t c, int32_t r, float* out) {
  out[0] = p.xs[c];
  out[1] = p.ys[r];
  out[2] = p.H(c, r);
}
// Uses the same x and y as NodePoint, so the foot of a wall coincides with the edge of the bottom.
void FloorPoint(const MeshPlan& p, int32_t c, int32_t r, float* out) {
  out[0] = p.xs[c];
  out[1] = p.ys[r];
  out[2] = p.z0;
}

// Emits every triangle of the closed mesh; a null stream only counts.
void EmitMesh(const MeshPlan& p, int32_t type, ExportStream* out, uint32_t* counter) {
  Loop loop;
  float q[12];
  // Top faces.
  for (const TopFace& f : p.faces) {
    loop.cols.clear();
    loop.rows.clear();
    // Marked nodes on the edges are corners of neighbouring faces or wall ends; leaving them out
    // would open a T-junction. If a face spans columns 0 to 3 and a neighbour has a corner at
    // column 2 of the shared edge, the loop has five nodes and the face becomes five triangles.
    const int32_t extra = FaceLoop(f, [&](int32_t c, int32_t r) { return p.M(c, r) & MARK_VERTEX; }, &loop);
    if (!extra) {
      NodePoint(p, f.j, f.i, q);
      NodePoint(p, f.k, f.i, q + 3);
      NodePoint(p, f.j, f.r, q + 6);
      NodePoint(p, f.k, f.r, q + 9);
      WriteGridQuadStl(type, out, q, counter);
      continue;
    }
    // A plane (flat or one ramp): its centre lies on it.
    const float centre[3] = {(p.xs[f.j] + p.xs[f.k]) / 2, (p.ys[f.i] + p.ys[f.r]) / 2,
                             (p.H(f.j, f.i) + p.H(f.k, f.i) + p.H(f.j, f.r) + p.H(f.k, f.r)) / 4};
    const size_t m = loop.cols.size();
    for (size_t t = 0; t < m; ++t) {
      float a[3], b[3];
      NodePoint(p, loop.cols[t], loop.rows[t], a);
      NodePoint(p, loop.cols[(t + 1) % m], loop.rows[(t + 1) % m], b);
      WriteTriangle(type, out, centre, a, b, counter);
    }
  }
  // Walls: P0, P2 on top at the run's ends (in the orders that face outwards),
  // P1, P3 below them at Z0.
  std::vector<int32_t> tops;
  for (int w = 0; w < 4; ++w) {
    for (const WallRun& run : p.walls[w]) {
      // Front and right walls run with rising position, back and left ones with falling position;
      // this turns the normals outwards.
      const int32_t first = (w == 0 || w == 1) ? run.s : run.n;
      const int32_t second = (w == 0 || w == 1) ? run.n : run.s;
      int32_t c0, r0, c2, r2;
      WallNode(p, w, first, &c0, &r0);
      WallNode(p, w, second, &c2, &r2);
      NodePoint(p, c0, r0, q);
      FloorPoint(p, c0, r0, q + 3);
      NodePoint(p, c2, r2, q + 6);
      FloorPoint(p, c2, r2, q + 9);
      tops.clear();
      const int32_t step = second > first ? 1 : -1;
      // Looks only between the ends, in the direction of travel. Nodes found here lie on a level
      // run, so the split points stay on its straight top edge.
      for (int32_t t = first + step; t != second; t += step) {
        int32_t c, r;
        WallNode(p, w, t, &c, &r);
        if (p.M(c, r) & MARK_VERTEX) tops.push_back(t);
      }
      if (tops.empty()) {
        WriteGridQuadStl(type, out, q, counter);
        continue;
      }
      // A fan from the bottom corner P1 along the split top edge, then the
      // quad's second triangle.
      tops.insert(tops.begin(), first);
      tops.push_back(second);
      // One marked node between the ends gives three entries in `tops`, hence two fan triangles,
      // and the one after the loop makes three in all.
      for (size_t a = 0; a + 1 < tops.size(); ++a) {
        float ta[3], tb[3];
        int32_t c, r;
        WallNode(p, w, tops[a], &c, &r);
        NodePoint(p, c, r, ta);
        WallNode(p, w, tops[a + 1], &c, &r);
        NodePoint(p, c, r, tb);
        WriteTriangle(type, out, q + 3, tb, ta, counter);
      }
      // The foot of the run, P1 to P3, stays in one piece; the bottom is split at run ends to
      // match it.
      WriteTriangle(type, out, q + 9, q + 6, q + 3, counter);
    }
  }
  // Bottom: split where a wall run ends, or where a face meets the floor at the border.
  const int32_t nx = p.nx, ny = p.ny;
  // Above the floor, a top vertex inside a run concerns only the wall's upper edge. At z0 the wall
  // triangles vanish and the top face borders the bottom directly, so the bottom must split at the
  // same vertices.
  auto split = [&](int32_t c, int32_t r) {
    const uint8_t m = p.M(c, r);
    return (m & MARK_WALL_END) || ((m & MARK_VERTEX) && p.H(c, r) == p.z0);
  };
  loop.cols.clear();
  loop.rows.clear();
  int32_t extra = 0;
  // Clockwise seen from above, so that the normal points down.
  auto add = [&](int32_t c, int32_t r, int corner) {
    if (corner || split(c, r)) {
      loop.Add(c, r);
      if (!corner) ++extra;
    }
  };
  for (int32_t r = 0; r < ny - 1; ++r) add(0, r, r == 0);
  for (int32_t c = 0; c < nx - 1; ++c) add(c, ny - 1, c == 0);
  for (int32_t r = ny - 1; r > 0; --r) add(nx - 1, r, r == ny - 1);
  for (int32_t c = nx - 1; c > 0; --c) add(c, 0, c == nx - 1);
  if (!extra) {
    FloorPoint(p, 0, 0, q);
    FloorPoint(p, 0, ny - 1, q + 3);
    FloorPoint(p, nx - 1, 0, q + 6);
    FloorPoint(p, nx - 1, ny - 1, q + 9);
    WriteGridQuadStl(type, out, q, counter);
  } else {
    const float centre[3] = {(p.xs[0] + p.xs[nx - 1]) / 2, (p.ys[0] + p.ys[ny - 1]) / 2, p.z0};
    const size_t m = loop.cols.size();
    for (size_t t = 0; t < m; ++t) {
      float a[3], b[3];
      FloorPoint(p, loop.cols[t], loop.rows[t], a);
      FloorPoint(p, loop.cols[(t + 1) % m], loop.rows[(t + 1) % m], b);
      WriteTriangle(type, out, centre, a, b, counter);
    }
  }
}

int32_t HaveGrid(const std::string& path) {
  // At least two nodes each way are needed for one cell; BuildPlan sizes its arrays by nx - 1 and
  // ny - 1 and relies on this check having passed.
  if (!grid_heights || grid_nx < 2 || grid_ny < 2 || grid_cells <= 0) {
    stl_export_error = path + ": no workpiece to export";
    return 0;
  }
  return 1;
}

void AppendPoint(std::string* s, const char* indent, float x, float y, float z, const char* end) {
  *s += indent;
  AppendFixed(s, x);
  *s += ' ';
  AppendFixed(s, y);
  *s += ' ';
  AppendFixed(s, z);
  *s += end;
}

void AppendVrmlHead(std::string* s) {
  // Red is the low byte, and f is 1/255. The value 0x000080FF becomes 1.000000 0.501961 0.000000.
  const uint32_t c = display_colours.pen_colours[0];  // 0x00BBGGRR
  const double f = 0.00392156862745098;
  *s += "#VRML V2.0 utf8\nShape {\n appearance Appearance {\n  material Material {\n   diffuseColor ";
  AppendFixed(s, (c & 0xFF) * f);
  *s += ' ';
  AppendFixed(s, ((c >> 8) & 0xFF) * f);
  *s += ' ';
  AppendFixed(s, ((c >> 16) & 0xFF) * f);
  *s += "\n  }\n }\n";
}

// Points are written in node order, followed by the four floor corners; every index below depends
// on that order. With B = nx * ny the corners are B (x0, y0), B + 1 (x1, y0), B + 2 (x0, y1) and B
// + 3 (x1, y1).
void WriteVrmlFaces(const MeshPlan& p, ExportStream* out) {
  std::string& s = out->buffer;
  const int32_t nx = p.nx, ny = p.ny;
  s += "  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n";
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i) {
      AppendPoint(&s, "        ", p.xs[i], p.ys[j], p.H(i, j), ",\n");
      Flush(out, 0);
    }
  const float x0 = p.xs[0], x1 = p.xs[nx - 1], y0 = p.ys[0], y1 = p.ys[ny - 1];
  AppendPoint(&s, "        ", x0, y0, p.z0, ",\n");
  AppendPoint(&s, "        ", x1, y0, p.z0, ",\n");
  AppendPoint(&s, "        ", x0, y1, p.z0, ",\n");
  AppendPoint(&s, "        ", x1, y1, p.z0, "\n");
  s += "      ]\n    }\n    coordIndex [\n";
  auto idx = [nx](int32_t c, int32_t r) { return int64_t{c} + int64_t{nx} * r; };
  auto hv = [&](int64_t k) { return p.h[size_t(k)]; };
  Loop loop;
  for (const TopFace& f : p.faces) {
    loop.cols.clear();
    loop.rows.clear();
    // The walls list every border node, so a face splits at those too.
    const int32_t extra = FaceLoop(
        f,
        [&](int32_t c, int32_t r) {
          return (p.M(c, r) & MARK_VERTEX) || c == 0 || r == 0 || c == nx - 1 || r == ny - 1;
        },
        &loop);
    const int64_t a = idx(f.j, f.i), b = idx(f.k, f.i), c = idx(f.j, f.r), d = idx(f.k, f.r);
    auto face = [&](std::initializer_list<int64_t> v) {
      s += ' ';
      for (int64_t x : v) {
        s += ' ';
        AppendInt(&s, x);
      }
      s += " -1,\n";
    };
    if (extra) {
      s += ' ';
      for (size_t t = 0; t < loop.cols.size(); ++t) {
        s += ' ';
        AppendInt(&s, idx(loop.cols[t], loop.rows[t]));
      }
      s += " -1,\n";
    } else if ((hv(a) == hv(b) && hv(c) == hv(d)) || (hv(a) == hv(c) && hv(b) == hv(d))) {
      // d comes before c because the outline has to go round the rectangle; a, b, c, d would cross
      // itself.
      face({a, b, d, c});
    } else {
      // A cell that is neither level nor a simple ramp may be twisted, so it is cut along b-c, the
      // same diagonal that the STL quads use.
      face({a, b, c});
      face({d, c, b});
    }
    Flush(out, 0);
  }
  const int64_t B = int64_t{nx} * ny;
  auto list = [&](int64_t v) {
    AppendInt(&s, v);
    s += ",\n";
    Flush(out, 0);
  };
  auto close = [&](int64_t u, int64_t v) {
    AppendInt(&s, u);
    s += ' ';
    AppendInt(&s, v);
    s += " -1,\n";
  };
  // Each wall is one polygon: all nodes of its top edge, then two floor corners. The front goes
  // from the last column to the first and then along B, B + 1, which is counter-clockwise seen
  // from outside; the other three walls follow the same rule.
  for (int32_t c = nx - 1; c >= 0; --c) list(idx(c, 0));
  close(B, B + 1);
  for (int32_t m = ny; m >= 1; --m) list(int64_t{m} * nx - 1);
  close(B + 1, B + 3);
  for (int32_t c = 0; c < nx; ++c) list(idx(c, ny - 1));
  close(B + 3, B + 2);
  for (int32_t m = 0; m < ny; ++m) list(int64_t{m} * nx);
  close(B + 2, B);
  // The order B, B + 2, B + 3, B + 1 is clockwise from above, so the bottom faces down.
  for (int64_t v : {B, B + 2, B + 3}) {
    AppendInt(&s, v);
    s += ' ';
  }
  AppendInt(&s, B + 1);
  // A wall polygon follows the height profile and can be concave, so viewers must not assume
  // convex faces.
  s += " -1\n    ]\n    convex FALSE\n  }\n}\n";
}

}  // namespace

int32_t WriteGridQuadStl(int32_t type, ExportStream* out, const float quad[12], uint32_t* counter) {
  // Both triangles share the edge P1-P2 and run through it in opposite directions, so their
  // normals agree. The result is 0 to 2, as either may be dropped.
  return WriteTriangle(type, out, quad, quad + 3, quad + 6, counter) +
         WriteTriangle(type, out, quad + 9, quad + 6, quad + 3, counter);
}

int32_t ExportHeightMapMesh(int32_t type, const std::string& path) {
  // EXPORT_VRML_GRID is refused here too, as it has its own writer.
  if (type < EXPORT_STL_ASCII || type > EXPORT_VRML_FACES) {
    stl_export_error = path + ": export type " + std::to_string(type) + " is not a faceted type";
    return 0;
  }
  if (!HaveGrid(path)) return 0;
  MeshPlan plan;
  // The VRML writer builds its walls from the border nodes and needs no runs. The plan is complete
  // before the output is opened.
  BuildPlan(&plan, type != EXPORT_VRML_FACES);
  ExportStream out;
  if (!OpenExport(&out, path)) return 0;
  if (type == EXPORT_VRML_FACES) {
    AppendVrmlHead(&out.buffer);
    WriteVrmlFaces(plan, &out);
    return CommitExport(&out, path);
  }
  if (type == EXPORT_STL_ASCII) {
    out.buffer += "solid\n";
    EmitMesh(plan, type, &out, nullptr);
    out.buffer += "endsolid\n";
    return CommitExport(&out, path);
  }
  // The count goes before the records: count first, then write the same triangles.
  uint32_t count = 0;
  EmitMesh(plan, type, nullptr, &count);
  std::string name = path;
  const size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  // The header must be exactly 80 bytes, as the count follows directly: a longer file name is cut,
  // a shorter one padded with spaces.
  if (name.size() > 80) name.resize(80);
  name.resize(80, ' ');
  out.buffer += name;
  AppendU32(&out.buffer, count, type == EXPORT_STL_SWAPPED);
  uint32_t written = 0;
  EmitMesh(plan, type, &out, &written);
  return CommitExport(&out, path);
}

int32_t ExportElevationGrid(const std::string& path) {
  if (!HaveGrid(path)) return 0;
  ExportStream out;
  if (!OpenExport(&out, path)) return 0;
  std::string& s = out.buffer;
  AppendVrmlHead(&s);
  s += " geometry ElevationGrid {\n  xDimension ";
  AppendInt(&s, grid_nx);
  s += "\n  zDimension ";
  AppendInt(&s, grid_ny);
  s += "\n  xSpacing ";
  AppendFixed(&s, grid_pitch);
  s += "\n  zSpacing ";
  AppendFixed(&s, grid_pitch);
  s += "\n  height[\n";
  // The last grid row goes first. ElevationGrid rows advance along +z with height on y, so grid y
  // runs towards -z and the surface is not mirrored.
  for (int32_t j = grid_ny - 1; j >= 0; --j)
    for (int32_t i = 0; i < grid_nx; ++i) {
      s += "  ";
      // Heights come straight from the grid here, without the clamp to z0 that BuildPlan applies.
      AppendFixed(&s, grid_heights[int64_t{j} * grid_nx + i]);
      s += (j == 0 && i == grid_nx - 1) ? "\n" : ",\n";
      Flush(&out, 0);
    }
  s += "  ]\n }\n}\n";
  return CommitExport(&out, path);
}

int32_t ExportWorkpieceByFormat(const std::string& path, int32_t format) {
  // Any format other than the grid goes to ExportHeightMapMesh, which rejects unknown numbers with
  // an error text, so they reach the message box as well.
  const int32_t r = format == EXPORT_VRML_GRID ? ExportElevationGrid(path) : ExportHeightMapMesh(format, path);
  if (!r) {
    std::string text = std::string(DMF_WRITE_ERROR_TEXT) + "\n" + stl_export_error;
    ShowMessageText(text, DMF_WRITE_ERROR_CAPTION, BOX_OK | BOX_TOPMOST);
  }
  return r;
}
