// The rasteriser: surfaces, clipping, polygon fills, rectangles, copies.
// Lines, arcs and status cells are in raster_lines.cpp.
#include "display/raster.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

__extension__ typedef __int128 Wide;

RasterRect FullRect(const Surface& s) { return RasterRect{0, 0, s.width, s.height}; }

RasterRect Intersect(const RasterRect& a, const RasterRect& b) {
  RasterRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Largest surface we make: keeps every index in size_t and every product in
// the fill arithmetic far from overflow.
constexpr int32_t kMaxSurfaceSide = 1 << 16;
constexpr int64_t kMaxSurfacePixels = int64_t{1} << 28;  // 1 GiB of pixels

// Runs of one pixel value, 16 bytes per store (std::fill_n is left scalar
// at our optimisation level, and pixel fills are most of the drawing time).
// Long runs get 32-byte stores where the processor has them.
typedef uint32_t PixelQuad __attribute__((vector_size(16)));
typedef uint32_t PixelOctet __attribute__((vector_size(32)));

// The clones are picked by an ifunc resolver that the dynamic loader runs
// before ThreadSanitizer's runtime is up, which crashes an instrumented
// program at start; the sanitizer build takes the default clone only.
#if defined(__SANITIZE_THREAD__)
#define KIRUTA_FILL_CLONES
#else
#define KIRUTA_FILL_CLONES __attribute__((target_clones("avx2", "default")))
#endif
KIRUTA_FILL_CLONES void FillLongRun(uint32_t* p, size_t n, uint32_t colour) {
  // As memset does: one unaligned store at each end, aligned ones between,
  // so that no store splits a cache line. Needs n >= 8.
  const PixelOctet v = {colour, colour, colour, colour, colour, colour, colour, colour};
  uint32_t* const end = p + n;
  std::memcpy(p, &v, 32);
  std::memcpy(end - 8, &v, 32);
  p = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(p) + 32) & ~uintptr_t{31});
  while (end - p >= 32) {
    *reinterpret_cast<PixelOctet*>(p) = v;
    *reinterpret_cast<PixelOctet*>(p + 8) = v;
    *reinterpret_cast<PixelOctet*>(p + 16) = v;
    *reinterpret_cast<PixelOctet*>(p + 24) = v;
    p += 32;
  }
  while (end - p >= 8) {
    *reinterpret_cast<PixelOctet*>(p) = v;
    p += 8;
  }
}

inline void FillPixels(uint32_t* p, size_t n, uint32_t colour) {
  if (n >= 64) {
    FillLongRun(p, n, colour);
    return;
  }
  const PixelQuad v = {colour, colour, colour, colour};
  while (n >= 4) {
    std::memcpy(p, &v, 16);
    p += 4;
    n -= 4;
  }
  while (n) {
    *p++ = colour;
    --n;
  }
}

inline uint32_t* Row(Surface& s, int32_t y) { return s.pixels + static_cast<size_t>(y) * static_cast<size_t>(s.stride); }

inline void FillSpan(Surface& s, int32_t y, int64_t x0, int64_t x1, uint32_t colour) {
  if (x0 < s.clip.left) x0 = s.clip.left;
  if (x1 > s.clip.right) x1 = s.clip.right;
  if (x0 >= x1) return;
  FillPixels(Row(s, y) + x0, static_cast<size_t>(x1 - x0), colour);
}

// Floor and ceiling of n / d for d > 0.
inline int64_t FloorDiv(int64_t n, int64_t d) {
  int64_t q = n / d;
  if ((n % d) != 0 && n < 0) --q;
  return q;
}

inline int64_t CeilDivWide(Wide n, int64_t d) {
  Wide q = n / d;
  if ((n % d) != 0 && n > 0) ++q;
  return static_cast<int64_t>(q);
}

// One non-horizontal edge oriented downwards. For row y the centre line
// y + 1/2 crosses it at X; pixels from q = ceil(X - 1/2) on lie right of it,
// kept exactly as q and a remainder: N = (2xa - 1)·D + (2y + 1 - 2ya)·dx,
// q = ceil(N / 2D), N = q·2D - r.
struct Edge {
  int32_t y_top, y_end;  // rows [y_top, y_end) it crosses (before clipping)
  int32_t xa, ya;
  int64_t dx, den;  // den = 2D
  int64_t q, r, q_step, r_step;
  int32_t narrow;  // every product fits in 64 bits
};

// Coordinates below this bound keep (2x - 1)·D + (2y + 1)·dx inside 64 bits.
constexpr int64_t kNarrowBound = int64_t{1} << 29;

inline int64_t CrossingAt(const Edge& e, int32_t y) {
  if (e.narrow) {
    const int64_t n =
        (2 * static_cast<int64_t>(e.xa) - 1) * (e.den / 2) + (2 * (static_cast<int64_t>(y) - e.ya) + 1) * e.dx;
    // A floating estimate, within one of the answer for these magnitudes,
    // made exact by two integer compares; no branches to mispredict in the
    // many tiny cells.
    int64_t q = static_cast<int64_t>(static_cast<double>(n) / static_cast<double>(e.den));
    q += q * e.den < n;
    q -= (q - 1) * e.den >= n;
    return q;
  }
  const Wide n = static_cast<Wide>(2 * static_cast<int64_t>(e.xa) - 1) * (e.den / 2) +
                 static_cast<Wide>(2 * (static_cast<int64_t>(y) - e.ya) + 1) * e.dx;
  return CeilDivWide(n, e.den);
}

void StartEdge(Edge& e, int32_t y) {
  if (e.narrow) {
    const int64_t n =
        (2 * static_cast<int64_t>(e.xa) - 1) * (e.den / 2) + (2 * (static_cast<int64_t>(y) - e.ya) + 1) * e.dx;
    e.q = CrossingAt(e, y);
    e.r = e.q * e.den - n;
  } else {
    const Wide n = static_cast<Wide>(2 * static_cast<int64_t>(e.xa) - 1) * (e.den / 2) +
                   static_cast<Wide>(2 * (static_cast<int64_t>(y) - e.ya) + 1) * e.dx;
    e.q = CeilDivWide(n, e.den);
    e.r = static_cast<int64_t>(static_cast<Wide>(e.q) * e.den - n);
  }
  e.q_step = FloorDiv(2 * e.dx, e.den);
  e.r_step = 2 * e.dx - e.q_step * e.den;
}

inline void StepEdge(Edge& e) {
  e.q += e.q_step;
  e.r -= e.r_step;
  // Without a branch: the carry is as often taken as not on a sloped edge.
  const int64_t borrow = e.r >> 63;  // -1 when negative
  e.r += e.den & borrow;
  e.q -= borrow;
}

thread_local std::vector<Edge> edge_store;
thread_local std::vector<Edge*> active_store;

// Tiny polygons (the cells of a projected height map, a few pixels each): a
// bit mask per row over the bounding box, where every edge crossing toggles
// the pixels right of it. The XOR of the toggles is the even-odd rule, so no
// crossings need sorting and no edge is tested against rows it misses.
constexpr int32_t kTinyRows = kCellMaskRows;

// Clears rows [0, rows) of a mask, 8 at a time: fixed counts stay a few
// stores, where a loop over the rows alone would become a call to memset.
inline void ZeroRows(uint64_t* mask, int32_t rows) {
  for (int32_t b = 0; b < kTinyRows; b += 8) {
    if (b >= rows) break;
    for (int32_t r = 0; r < 8; ++r) mask[b + r] = 0;
  }
}

// floor(n / d) = (n * kTinyDivisors[d]) >> 24 for 0 <= n < 2^16 and d <= 64:
// the multiplier is ceil(2^24 / d), whose excess over 2^24 / d (below
// d / 2^24) cannot carry n / d to the next integer.
constexpr std::array<int64_t, 2 * kTinyRows + 1> MakeTinyDivisors() {
  std::array<int64_t, 2 * kTinyRows + 1> m{};
  for (int64_t d = 1; d <= 2 * kTinyRows; ++d) m[d] = ((int64_t{1} << 24) + d - 1) / d;
  return m;
}
constexpr std::array<int64_t, 2 * kTinyRows + 1> kTinyDivisors = MakeTinyDivisors();

// Toggles, in rows [top, bottom) of `mask` (row 0 is y0), the pixels right
// of the edge a-b's crossing, columns counted from x0. Needs x0 at or left of
// both ends, the ends at most 63 columns right of x0 and at most kTinyRows
// rows apart, and [top, bottom) inside rows [y0, y0 + kTinyRows).
inline void ToggleEdge(uint64_t* mask, RasterPoint a, RasterPoint b, int32_t x0, int32_t y0, int32_t top,
                       int32_t bottom) {
  if (a.y == b.y) return;
  if (a.y > b.y) std::swap(a, b);
  const int32_t xa = a.x - x0;
  if (b.y - a.y == 1) {
    // One row, crossed at its centre line halfway along: ceil((xa + xb - 1) / 2).
    if (a.y >= top && a.y < bottom) mask[a.y - y0] ^= ~uint64_t{0} << ((xa + b.x - x0) >> 1);
    return;
  }
  // n(y) = (2xa - 1)·D + (2(y - ya) + 1)·dx, taken relative to x0; the
  // crossing is ceil(n / 2D) = floor((n + 2D - 1) / 2D), exact in integers:
  // n + 2D - 1 is never negative (crossings lie right of x0 - 1/2) and stays
  // below 2^13 for these coordinates.
  const int32_t dx = b.x - a.x, dy = b.y - a.y, den = 2 * dy;
  const int32_t e_top = std::max(a.y, top), e_end = std::min(b.y, bottom);
  const int64_t mul = kTinyDivisors[static_cast<size_t>(den)];
  int64_t n = (2 * xa - 1) * dy + (2 * (e_top - a.y) + 1) * dx + den - 1;
  for (int32_t y = e_top; y < e_end; ++y, n += 2 * dx) {
    // Crossings lie between the edge's end points: 0 <= q < 64.
    mask[y - y0] ^= ~uint64_t{0} << ((n * mul) >> 24);
  }
}

// The clip's columns as bits of a mask whose column 0 is x0; 0 when none.
inline uint64_t ClipColumns(const RasterRect& clip, int32_t x0) {
  const int32_t cl = std::max(clip.left - x0, 0), cr = std::min(clip.right - x0, 64);
  if (cl >= cr) return 0;
  return (cr >= 64 ? ~uint64_t{0} : (uint64_t{1} << cr) - 1) & (~uint64_t{0} << cl);
}

// Fills the pixels of `mask` (already cut to the clip's columns) in rows
// [top, bottom); x1 is the rightmost column any row can hold.
void FillTinyMask(Surface& s, const uint64_t* mask, int32_t x0, int32_t x1, int32_t y0, int32_t top, int32_t bottom,
                  uint32_t colour) {
  const RasterRect& clip = s.clip;
  if (x1 - x0 < 8 && x0 >= clip.left && x0 + 8 <= clip.right) {
    // At most 8 columns, all inside the clip: blend each row's 8 pixels with
    // the mask, no loops over runs (the pixels outside the mask are written
    // back unchanged, so this is for the drawing thread's own surface).
    const PixelQuad bits_lo = {1, 2, 4, 8}, bits_hi = {16, 32, 64, 128};
    const PixelQuad fill = {colour, colour, colour, colour};
    for (int32_t y = top; y < bottom; ++y) {
      const uint32_t m = static_cast<uint32_t>(mask[y - y0] & 0xFF);
      if (!m) continue;
      uint32_t* p = Row(s, y) + x0;
      const PixelQuad mv = {m, m, m, m};
      const PixelQuad sel_lo = reinterpret_cast<PixelQuad>((mv & bits_lo) != 0);
      const PixelQuad sel_hi = reinterpret_cast<PixelQuad>((mv & bits_hi) != 0);
      PixelQuad lo, hi;
      std::memcpy(&lo, p, 16);
      std::memcpy(&hi, p + 4, 16);
      lo = (fill & sel_lo) | (lo & ~sel_lo);
      hi = (fill & sel_hi) | (hi & ~sel_hi);
      std::memcpy(p, &lo, 16);
      std::memcpy(p + 4, &hi, 16);
    }
    return;
  }
  for (int32_t y = top; y < bottom; ++y) {
    uint64_t m = mask[y - y0];
    uint32_t* row = Row(s, y);
    while (m) {
      const int start = __builtin_ctzll(m);
      const uint64_t rest = ~(m >> start);
      const int len = rest ? __builtin_ctzll(rest) : 64 - start;
      FillPixels(row + x0 + start, static_cast<size_t>(len), colour);
      m &= m + (m & (~m + 1));  // clears the lowest run
    }
  }
}

void FillTinyPolygon(Surface& s, const RasterPoint* pts, size_t n, uint32_t colour, int32_t x0, int32_t x1, int32_t y0,
                     int32_t y1) {
  const RasterRect& clip = s.clip;
  const int32_t top = std::max(y0, clip.top), bottom = std::min(y1, clip.bottom);
  if (top >= bottom) return;
  uint64_t mask[kTinyRows];
  ZeroRows(mask, y1 - y0);
  for (size_t i = 0; i < n; ++i) ToggleEdge(mask, pts[i], pts[i + 1 == n ? 0 : i + 1], x0, y0, top, bottom);
  // Cut to the clip columns and fill the runs of each row.
  const uint64_t keep = ClipColumns(clip, x0);
  if (!keep) return;
  for (int32_t y = top; y < bottom; ++y) mask[y - y0] &= keep;
  FillTinyMask(s, mask, x0, x1, y0, top, bottom, colour);
}

void FillPolygonClipped(Surface& s, const RasterPoint* pts, size_t n, uint32_t colour) {
  if (n < 3) return;
  const RasterRect& clip = s.clip;
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  if (n <= 16) {
    int32_t x_lo = pts[0].x, x_hi = pts[0].x, y_lo = pts[0].y, y_hi = pts[0].y;
    for (size_t i = 1; i < n; ++i) {
      x_lo = std::min(x_lo, pts[i].x);
      x_hi = std::max(x_hi, pts[i].x);
      y_lo = std::min(y_lo, pts[i].y);
      y_hi = std::max(y_hi, pts[i].y);
    }
    if (x_hi < clip.left || x_lo >= clip.right || y_hi <= clip.top || y_lo >= clip.bottom) return;
    // Crossings lie in [x_lo, x_hi]; the mask holds 64 columns from x_lo.
    if (static_cast<int64_t>(x_hi) - x_lo < 64 && static_cast<int64_t>(y_hi) - y_lo <= kTinyRows) {
      FillTinyPolygon(s, pts, n, colour, x_lo, x_hi, y_lo, y_hi);
      return;
    }
  }

  // Edges that cross a row of the clip; the rest cannot cover a pixel.
  Edge local[16];
  Edge* edges = local;
  if (n > 16) {
    edge_store.resize(n);
    edges = edge_store.data();
  }
  size_t count = 0;
  int32_t y_min = clip.bottom, y_max = clip.top;
  int32_t x_min = INT32_MAX, x_max = INT32_MIN;
  for (size_t i = 0; i < n; ++i) {
    RasterPoint a = pts[i], b = pts[i + 1 == n ? 0 : i + 1];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    const int32_t top = std::max(a.y, clip.top), end = std::min(b.y, clip.bottom);
    if (top >= end) continue;
    Edge& e = edges[count++];
    e.y_top = top;
    e.y_end = end;
    e.xa = a.x;
    e.ya = a.y;
    e.dx = static_cast<int64_t>(b.x) - a.x;
    e.den = 2 * (static_cast<int64_t>(b.y) - a.y);
    auto near = [](int32_t v) { return v > -kNarrowBound && v < kNarrowBound; };
    e.narrow = near(a.x) && near(a.y) && near(b.x) && near(b.y);
    y_min = std::min(y_min, top);
    y_max = std::max(y_max, end);
    x_min = std::min({x_min, a.x, b.x});
    x_max = std::max({x_max, a.x, b.x});
  }
  if (count < 2 || x_max < clip.left || x_min >= clip.right) return;

  if ((y_max - y_min) <= 4) {
    // Small polygons (the common cell): every edge against every row.
    int64_t xs[16];
    int64_t* cross = count <= 16 ? xs : nullptr;
    std::vector<int64_t> big;
    if (!cross) {
      big.resize(count);
      cross = big.data();
    }
    for (int32_t y = y_min; y < y_max; ++y) {
      size_t k = 0;
      for (size_t i = 0; i < count; ++i) {
        const Edge& e = edges[i];
        if (y < e.y_top || y >= e.y_end) continue;
        const int64_t q = CrossingAt(e, y);
        size_t j = k++;
        while (j > 0 && cross[j - 1] > q) {
          cross[j] = cross[j - 1];
          --j;
        }
        cross[j] = q;
      }
      for (size_t i = 0; i + 1 < k; i += 2) FillSpan(s, y, cross[i], cross[i + 1], colour);
    }
    return;
  }

  // Active edge list, edges entering in order of their first row.
  std::sort(edges, edges + count, [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });
  std::vector<Edge*>& active = active_store;
  active.clear();
  size_t next = 0;
  for (int32_t y = y_min; y < y_max; ++y) {
    while (next < count && edges[next].y_top == y) {
      StartEdge(edges[next], y);
      active.push_back(&edges[next]);
      ++next;
    }
    // Drop finished edges, keep the rest sorted by crossing (nearly sorted
    // from the row before, so insertion sort).
    size_t w = 0;
    for (size_t i = 0; i < active.size(); ++i)
      if (active[i]->y_end > y) active[w++] = active[i];
    active.resize(w);
    for (size_t i = 1; i < active.size(); ++i) {
      Edge* e = active[i];
      size_t j = i;
      while (j > 0 && active[j - 1]->q > e->q) {
        active[j] = active[j - 1];
        --j;
      }
      active[j] = e;
    }
    if (active.size() == 2) {
      // Two edges (a convex stretch): run on until one ends or another
      // starts, with no list work. They may cross (a self-overlapping
      // polygon); the span is between them either way.
      Edge& a = *active[0];
      Edge& b = *active[1];
      int32_t stop = std::min({a.y_end, b.y_end, y_max});
      if (next < count) stop = std::min(stop, edges[next].y_top);
      for (; y < stop; ++y) {
        FillSpan(s, y, std::min(a.q, b.q), std::max(a.q, b.q), colour);
        StepEdge(a);
        StepEdge(b);
      }
      --y;  // the outer loop moves on to `stop`
      continue;
    }
    for (size_t i = 0; i + 1 < active.size(); i += 2) FillSpan(s, y, active[i]->q, active[i + 1]->q, colour);
    for (Edge* e : active) StepEdge(*e);
  }
}

}  // namespace

int CellCoverage(const Surface& surface, const RasterPoint* p, CellMasks* c) {
  const int32_t x_lo = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
  const int32_t x_hi = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
  const int32_t y_lo = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
  const int32_t y_hi = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
  if (static_cast<int64_t>(x_hi) - x_lo >= 64 || static_cast<int64_t>(y_hi) - y_lo > kTinyRows) return 0;
  const RasterRect& clip = surface.clip;
  if (x_hi - x_lo == 1 && y_hi - y_lo == 1) {
    // One pixel's box (most cells of a far view): each edge that is not
    // level crosses the row at or left of the centre when its ends' columns
    // sum to at most 2 x0 + 1, the one-row rule below for column 0.
    const uint64_t inside =
        x_lo >= clip.left && x_lo < clip.right && y_lo >= clip.top && y_lo < clip.bottom ? 1 : 0;
    auto left = [x_lo](RasterPoint a, RasterPoint b) -> uint64_t {
      return (a.y != b.y) & (a.x - x_lo + b.x - x_lo <= 1);
    };
    const uint64_t bc = left(p[1], p[2]);
    c->rows[0][0] = (left(p[0], p[1]) ^ left(p[2], p[0]) ^ bc) & inside;
    c->rows[1][0] = (left(p[3], p[2]) ^ left(p[1], p[3]) ^ bc) & inside;
    c->covers[0] = static_cast<int32_t>(c->rows[0][0]);
    c->covers[1] = static_cast<int32_t>(c->rows[1][0]);
    c->x0 = x_lo;
    c->x1 = x_hi;
    c->y0 = c->top = y_lo;
    c->bottom = inside ? y_hi : y_lo;
    return 1;
  }
  c->covers[0] = c->covers[1] = 0;
  const int32_t top = std::max(y_lo, clip.top), bottom = std::min(y_hi, clip.bottom);
  c->x0 = x_lo;
  c->x1 = x_hi;
  c->y0 = y_lo;
  c->top = top;
  c->bottom = bottom;
  // Beyond the clip's columns nothing is drawn (and x0 stays near the clip,
  // so the column offsets below cannot overflow).
  const uint64_t keep = x_hi < clip.left || x_lo >= clip.right ? 0 : ClipColumns(clip, x_lo);
  if (top >= bottom || !keep) {
    c->bottom = c->top;
    return 1;
  }
  uint64_t* m1 = c->rows[0];
  uint64_t* m2 = c->rows[1];
  if (y_hi - y_lo == 1) {
    // One row (most cells of a far or decimated view): every edge that is
    // not level crosses it halfway, at ceil((xa + xb - 1) / 2); no branches.
    auto cross = [x_lo](RasterPoint a, RasterPoint b) {
      return (~uint64_t{0} << ((a.x - x_lo + b.x - x_lo) >> 1)) & (uint64_t{0} - (a.y != b.y));
    };
    const uint64_t bc = cross(p[1], p[2]);
    m1[0] = (cross(p[0], p[1]) ^ cross(p[2], p[0]) ^ bc) & keep;
    m2[0] = (cross(p[3], p[2]) ^ cross(p[1], p[3]) ^ bc) & keep;
    c->covers[0] = m1[0] != 0;
    c->covers[1] = m2[0] != 0;
    return 1;
  }
  // Whole arrays: a loop over the box's rows would become calls to memset.
  uint64_t shared[kTinyRows];
  ZeroRows(m1, y_hi - y_lo);
  ZeroRows(m2, y_hi - y_lo);
  ZeroRows(shared, y_hi - y_lo);
  // Triangle 1 A-B-C-A, triangle 2 D-C-B-D; the shared edge B-C toggles
  // both (the same pixels whichever way it runs).
  ToggleEdge(m1, p[0], p[1], x_lo, y_lo, top, bottom);
  ToggleEdge(m1, p[2], p[0], x_lo, y_lo, top, bottom);
  ToggleEdge(m2, p[3], p[2], x_lo, y_lo, top, bottom);
  ToggleEdge(m2, p[1], p[3], x_lo, y_lo, top, bottom);
  ToggleEdge(shared, p[1], p[2], x_lo, y_lo, top, bottom);
  uint64_t any1 = 0, any2 = 0;
  for (int32_t y = top; y < bottom; ++y) {
    const uint64_t e = shared[y - y_lo];
    m1[y - y_lo] = (m1[y - y_lo] ^ e) & keep;
    m2[y - y_lo] = (m2[y - y_lo] ^ e) & keep;
    any1 |= m1[y - y_lo];
    any2 |= m2[y - y_lo];
  }
  c->covers[0] = any1 != 0;
  c->covers[1] = any2 != 0;
  return 1;
}

void FillCellMask(Surface& surface, const CellMasks& c, int which, uint32_t colour) {
  if (c.top >= c.bottom) return;
  if (c.x1 - c.x0 == 1 && c.bottom - c.top == 1 && c.top == c.y0) {
    // A one-pixel box: at most its own pixel.
    const uint64_t m = which == 2 ? c.rows[0][0] ^ c.rows[1][0] : c.rows[which == 1 ? 1 : 0][0];
    if (m & 1) Row(surface, c.y0)[c.x0] = colour;
    return;
  }
  uint64_t mask[kTinyRows];
  const uint64_t* rows = c.rows[which == 1 ? 1 : 0];
  if (which == 2) {
    for (int32_t y = c.top; y < c.bottom; ++y) mask[y - c.y0] = c.rows[0][y - c.y0] ^ c.rows[1][y - c.y0];
    rows = mask;
  }
  FillTinyMask(surface, rows, c.x0, c.x1, c.y0, c.top, c.bottom, colour);
}

int AllocateSurface(Surface& surface, int32_t width, int32_t height, uint32_t fill) {
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      static_cast<int64_t>(width) * height > kMaxSurfacePixels)
    return 0;
  surface.storage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  surface.pixels = surface.storage.empty() ? nullptr : surface.storage.data();
  surface.width = width;
  surface.height = height;
  surface.stride = width;
  ResetSurfaceClip(surface);
  return 1;
}

int WrapSurface(Surface& surface, uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide || stride < width ||
      (!pixels && width && height))
    return 0;
  surface.storage.clear();
  surface.pixels = pixels;
  surface.width = width;
  surface.height = height;
  surface.stride = stride;
  ResetSurfaceClip(surface);
  return 1;
}

void FreeSurface(Surface& surface) {
  surface.storage.clear();
  surface.storage.shrink_to_fit();
  surface.pixels = nullptr;
  surface.width = surface.height = surface.stride = 0;
  surface.clip = RasterRect{};
}

void SetSurfaceClip(Surface& surface, const RasterRect& clip) { surface.clip = Intersect(clip, FullRect(surface)); }

void ResetSurfaceClip(Surface& surface) { surface.clip = FullRect(surface); }

uint32_t GetSurfacePixel(const Surface& surface, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return 0;
  return surface.pixels[static_cast<size_t>(y) * static_cast<size_t>(surface.stride) + x];
}

void FillRect(Surface& surface, const RasterRect& rect, uint32_t colour) {
  const RasterRect r = Intersect(rect, surface.clip);
  for (int32_t y = r.top; y < r.bottom; ++y) FillPixels(Row(surface, y) + r.left, r.right - r.left, colour);
}

void SetPixel(Surface& surface, int32_t x, int32_t y, uint32_t colour) {
  const RasterRect& c = surface.clip;
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return;
  Row(surface, y)[x] = colour;
}

void CopyRect(Surface& dest, int32_t dx, int32_t dy, int32_t width, int32_t height, const Surface& source, int32_t sx,
              int32_t sy) {
  if (width <= 0 || height <= 0 || !source.pixels) return;
  // Work in 64 bits: far offsets must be cut, not wrapped.
  int64_t l = dx, t = dy, r = static_cast<int64_t>(dx) + width, b = static_cast<int64_t>(dy) + height;
  const int64_t ox = static_cast<int64_t>(sx) - dx, oy = static_cast<int64_t>(sy) - dy;
  l = std::max<int64_t>({l, dest.clip.left, -ox});
  t = std::max<int64_t>({t, dest.clip.top, -oy});
  r = std::min<int64_t>({r, dest.clip.right, source.width - ox});
  b = std::min<int64_t>({b, dest.clip.bottom, source.height - oy});
  if (l >= r || t >= b) return;
  const size_t bytes = static_cast<size_t>(r - l) * sizeof(uint32_t);
  auto copy_row = [&](int64_t y) {
    const uint32_t* from = source.pixels + static_cast<size_t>(y + oy) * static_cast<size_t>(source.stride) + (l + ox);
    std::memmove(Row(dest, static_cast<int32_t>(y)) + l, from, bytes);
  };
  // Within one surface a copy downwards must start at the bottom.
  if (dest.pixels == source.pixels && oy < 0) {
    for (int64_t y = b - 1; y >= t; --y) copy_row(y);
  } else {
    for (int64_t y = t; y < b; ++y) copy_row(y);
  }
}

void FillPolygon(Surface& surface, std::span<const RasterPoint> points, uint32_t colour) {
  FillPolygonClipped(surface, points.data(), points.size(), colour);
}

void FillPolyPolygon(Surface& surface, std::span<const RasterPoint> points, std::span<const int32_t> counts,
                     uint32_t colour) {
  size_t at = 0;
  for (int32_t c : counts) {
    if (c <= 0) continue;
    if (static_cast<size_t>(c) > points.size() - at) break;
    FillPolygonClipped(surface, points.data() + at, static_cast<size_t>(c), colour);
    at += static_cast<size_t>(c);
  }
}
