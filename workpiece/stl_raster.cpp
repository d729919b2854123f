// STL rasterisation: every node of the height buffer takes the highest facet
// above it. The point-in-triangle answer is the angle test; nodes far from
// every edge line are decided by edge distances first, which gives the same
// answer at a fraction of the cost.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/types_grid.h"
#include "common/types_settings.h"
#include "platform/progress.h"
#include "workpiece/load_rotation.h"
#include "workpiece/stl_import.h"

namespace {

void CrossNormal(const double v[3][3], double n[3]) {
  const double a[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
  const double b[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
  n[0] = a[1] * b[2] - a[2] * b[1];
  n[1] = a[2] * b[0] - a[0] * b[2];
  n[2] = a[0] * b[1] - a[1] * b[0];
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0)
    for (int k = 0; k < 3; ++k) n[k] /= len;
}

// Largest box of nodes a triangle may cover before the rows pump messages.
constexpr double kPumpBoxNodes = 7999999;

}  // namespace

int32_t PrepareStlTriangle(const StlFacet& facet, int32_t ascii, StlTriangle* t) {
  if (ascii ? IsDegenerateTriangleD(facet.v[0], facet.v[1], facet.v[2]) : facet.float_degenerate) return 0;
  std::memcpy(t->v, facet.v, sizeof(t->v));
  std::memcpy(t->n, facet.n, sizeof(t->n));
  if (t->n[0] == 0 && t->n[1] == 0 && !(t->v[0][2] == t->v[1][2] && t->v[1][2] == t->v[2][2])) CrossNormal(t->v, t->n);
  if (swing_load)
    for (auto& v : t->v) RotateModelPoint(v);
  if ((t->v[0][0] == t->v[1][0] && t->v[1][0] == t->v[2][0]) || (t->v[0][1] == t->v[1][1] && t->v[1][1] == t->v[2][1]))
    return 0;
  if (t->n[0] != 0 || t->n[1] != 0 || t->n[2] != 0) {
    if (swing_load) RotatePointAboutAxis(t->n);
  } else {
    CrossNormal(t->v, t->n);
  }
  if (std::fabs(t->n[2]) < 1e-8) return 0;
  for (int k = 0; k < 3; ++k) {
    t->lo[k] = std::min({t->v[0][k], t->v[1][k], t->v[2][k]});
    t->hi[k] = std::max({t->v[0][k], t->v[1][k], t->v[2][k]});
  }
  t->k = t->v[0][0] * t->n[0] + t->v[0][1] * t->n[1] + t->v[0][2] * t->n[2];
  return 1;
}

int32_t PointInTriangleXY(const StlTriangle& t, double x, double y) {
  double u[3][2];
  for (int k = 0; k < 3; ++k) {
    const double dx = t.v[k][0] - x, dy = t.v[k][1] - y;
    const double d2 = dx * dx + dy * dy;
    if (d2 < 0.0001) return 1;
    const double len = std::sqrt(d2);
    u[k][0] = dx / len;
    u[k][1] = dy / len;
  }
  double c[3], z[3];
  for (int k = 0; k < 3; ++k) {
    const double* p = u[k];
    const double* q = u[(k + 1) % 3];
    c[k] = p[0] * q[0] + p[1] * q[1];
    if (c[k] >= 1) c[k] = 1;
    if (c[k] <= -1 || c[k] < -0.999999) return 2;
    z[k] = p[0] * q[1] - p[1] * q[0];
  }
  // Signed angles that do not all share one sign cancel out (the node is
  // outside), so only a winding of one sign needs the angles themselves.
  const bool positive = z[0] >= 0;
  if ((z[1] >= 0) != positive || (z[2] >= 0) != positive) return 0;
  // Clear signs of one kind: strictly inside, the angles sum to 2 pi.
  if (std::fabs(z[0]) > 1e-9 && std::fabs(z[1]) > 1e-9 && std::fabs(z[2]) > 1e-9) return 3;
  const double sum = std::acos(c[0]) + std::acos(c[1]) + std::acos(c[2]);
  return sum > 6 ? 3 : 0;
}

void PrepareEdgeTest(const StlTriangle& t, StlEdgeTest* e) {
  const double area = (t.v[1][0] - t.v[0][0]) * (t.v[2][1] - t.v[0][1]) - (t.v[1][1] - t.v[0][1]) * (t.v[2][0] - t.v[0][0]);
  double mag = 1;
  for (const auto& v : t.v) mag = std::max({mag, std::fabs(v[0]), std::fabs(v[1])});
  double len[3], longest = 0;
  for (int k = 0; k < 3; ++k) {
    const double* p = t.v[k];
    const double* q = t.v[(k + 1) % 3];
    double a = -(q[1] - p[1]), b = q[0] - p[0];
    if (area < 0) {
      a = -a;
      b = -b;
    }
    e->a[k] = a;
    e->b[k] = b;
    e->c[k] = -(a * p[0] + b * p[1]);
    len[k] = std::sqrt(a * a + b * b);
    longest = std::max(longest, len[k]);
  }
  // The angle test answers 1 only within 0.01 of a vertex and 2 only where
  // an edge is seen under nearly 180 degrees, which needs a distance below
  // 0.0015 of that edge's length from it. Beyond these distances (with a
  // margin for rounding) the answer is the side of the edge lines: inside
  // when inside every edge by its own margin; outside when outside any edge
  // by the margin of the longest, since every edge lies on the inner side.
  for (int k = 0; k < 3; ++k) {
    const double slack = 1e-9 * mag;
    e->inside[k] = area == 0 ? INFINITY : len[k] * (1.01 * std::max(0.0101, 0.002 * len[k]) + slack);
    e->outside[k] = area == 0 ? INFINITY : len[k] * (1.01 * std::max(0.0101, 0.002 * longest) + slack);
  }
}

int32_t ClassifyNodeXY(const StlTriangle& t, const StlEdgeTest& e, double x, double y) {
  const double d0 = e.a[0] * x + e.b[0] * y + e.c[0];
  const double d1 = e.a[1] * x + e.b[1] * y + e.c[1];
  const double d2 = e.a[2] * x + e.b[2] * y + e.c[2];
  if (d0 < -e.outside[0] || d1 < -e.outside[1] || d2 < -e.outside[2]) return 0;
  if (d0 > e.inside[0] && d1 > e.inside[1] && d2 > e.inside[2]) return 3;
  return PointInTriangleXY(t, x, y);
}

void RasterizeStlTriangle(const StlTriangle& t, float* buffer) {
  const double x0 = grid_origin[0], y0 = grid_origin[1], z0 = grid_origin[2];
  const double pitch = grid_pitch;
  auto first = [pitch](double lo, double origin) {
    const double c = std::trunc((lo - origin) / pitch + 0.1);
    return c < 0 ? 0.0 : c;
  };
  auto last = [pitch](double hi, double origin, int32_t top) {
    const double c = std::trunc((hi - origin) / pitch + 0.1);
    return c > top ? double(top) : c;
  };
  const double fi0 = first(t.lo[0], x0), fi1 = last(t.hi[0], x0, grid_last_i);
  const double fj0 = first(t.lo[1], y0), fj1 = last(t.hi[1], y0, grid_last_j);
  if (fi0 > fi1 || fj0 > fj1) return;
  const int32_t i0 = int32_t(fi0), i1 = int32_t(fi1), j0 = int32_t(fj0), j1 = int32_t(fj1);
  const int pump_rows = stl_pump_messages && (fi1 - fi0 + 1) * (fj1 - fj0 + 1) > kPumpBoxNodes;
  StlEdgeTest e;
  PrepareEdgeTest(t, &e);
  const double nx = t.n[0], ny = t.n[1], nz = t.n[2];
  const double top = t.hi[2], bottom = t.lo[2];
  for (int32_t j = j0; j <= j1; ++j) {
    const double y = y0 + j * pitch;
    float* row = buffer + int64_t{j} * grid_nx;
    int inside_seen = 0;
    for (int32_t i = i0; i <= i1; ++i) {
      const double x = x0 + i * pitch;
      const int32_t r = ClassifyNodeXY(t, e, x, y);
      if (r == 0) {
        if (inside_seen) break;  // a triangle is convex
        continue;
      }
      if (r == 3) inside_seen = 1;
      double z = (t.k - x * nx - y * ny) / nz;
      if (z > top + 5 || z < bottom - 5)
        z = z0;  // a sliver's plane overshoots: the floor, which never lowers the node
      else
        z = std::clamp(z, bottom, top);
      const float fz = static_cast<float>(z);
      if (fz > row[i]) row[i] = fz;
    }
    if (pump_rows) PumpOneMessage();
  }
}

int32_t RasterizeStlSource(WindowId, int32_t kind, const StlSource& source, float* buffer, float initial) {
  if (!buffer || grid_cells <= 0) {
    stl_error = source.path + ": no grid to draw into";
    return 0;
  }
  std::fill(buffer, buffer + grid_cells, initial);
  StlReader r;
  if (!OpenStlReader(&r, kind, source)) return 0;
  const int32_t ascii = r.kind == STL_ASCII;
  StlFacet f;
  StlTriangle t;
  int32_t rc;
  while ((rc = ReadStlFacet(&r, &f)) == 1)
    if (PrepareStlTriangle(f, ascii, &t)) RasterizeStlTriangle(t, buffer);
  CloseStlReader(&r);
  return rc == 0 ? 1 : 0;
}

int32_t RasterizeStl(WindowId owner, int32_t kind, const std::string& path, float* buffer, float initial) {
  StlSource s;
  s.path = path;
  return RasterizeStlSource(owner, kind, s, buffer, initial);
}

int32_t ComputeStlHeightMapSource(WindowId owner, int32_t kind, const StlSource& source) {
  if (settings.show_progress) BeginProgress(owner, PROGRESS_FILE_SIZE, 0, source.path, "Z値算出", "Calculating Z-Value");
  const int32_t r = RasterizeStlSource(owner, kind, source, grid_heights, static_cast<float>(grid_origin[2]));
  if (settings.show_progress) EndProgress();
  if (!r) return 0;
  work_state = WORK_SURFACE;
  stock_bottom_z = grid_origin[2];
  return 1;
}

int32_t ComputeStlHeightMap(WindowId owner, int32_t kind, const std::string& path) {
  StlSource s;
  s.path = path;
  return ComputeStlHeightMapSource(owner, kind, s);
}

int32_t ComputeBasicOrMergeHeightMap(WindowId owner, float* buffer, int32_t kind, const std::string& path,
                                     int32_t merge_load) {
  if (settings.show_progress) {
    if (merge_load)
      BeginProgress(owner, PROGRESS_FILE_SIZE, 0, path, "マージZ値算出", "Calculating Merge Z-Value");
    else
      BeginProgress(owner, PROGRESS_FILE_SIZE, 0, path, "基準Z値算出", "Calculating Basic Z-Value");
  }
  const float initial = merge_load ? static_cast<float>(grid_origin[2]) : BASIC_MODEL_NO_SURFACE;
  const int32_t r = RasterizeStl(owner, kind, path, buffer, initial);
  if (settings.show_progress) EndProgress();
  return r;
}
