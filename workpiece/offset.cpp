// The offset kernel and its band workers, and the six offsets of the
// workpiece. Each node of the target depends only on the source, so the
// result is the same for any number of bands.
#include "workpiece/offset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "platform/capabilities.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/progress.h"
#include "workpiece/edit_source.h"
#include "workpiece/work_grid.h"

// Offsets the workpiece by sweeping a kernel of cap heights over a height map. OffsetHeightMap
// builds the kernel, publishes it through offset_kernel and splits the rows into bands;
// OffsetRowsWorker reads the shared source and writes only the target rows of its band.
// OffsetPaintedCells works the other way round, stamping the cap of one painted node after another
// onto the grid, and OffsetZ just adds a constant. Esc reaches the kernel offsets through one
// atomic flag, and the grid may then hold a mix of old and new heights.
int32_t offset_direction = OFFSET_NORMAL;
int32_t offset_painted_only = 0;
int32_t offset_spread = 0;

// Points at a local of OffsetHeightMap, so it is valid only from its publication until the workers
// are joined.
OffsetKernel* offset_kernel = nullptr;
std::atomic<int32_t> offset_cancel_requested{0};
// OffsetPaintedCells sets it as well. OffsetWorkpiece reads it to tell a stopped offset, which
// still needs its bookkeeping, from one that never started.
int32_t offset_was_cancelled = 0;

namespace {

// Bands that finished, for the caller's poll.
std::atomic<int32_t> bands_done{0};

int32_t OffsetPumpingOn() { return CanPumpEachStep() && !command_line.batch_no_display; }

// Esc on the user-interface thread asks the workers to stop.
void PollOffsetEscape() {
  // Only raises the flag: letting go of the key does not resume the work. Each offset that uses
  // the flag clears it before its first node.
  if (!command_line.batch_no_display && IsKeyDown(KEY_ESCAPE)) offset_cancel_requested.store(1);
}

}  // namespace

// With d = 1 and pitch = 0.5 the reach is n = 2 and r2 = 4. The rows get w = 2, 1, 0 and row_start
// = 0, 3, 5, so the profile has 6 entries: 1, 0.866, 0, then 0.866, 0.707, then 0.
int32_t BuildOffsetKernel(OffsetKernel* k, double d, double pitch, int32_t direction) {
  *k = OffsetKernel{};
  k->d = d;
  k->direction = direction;
  // Written as a negated test so that a NaN pitch is refused too.
  if (!(pitch > 0)) return 0;
  const double reach = std::fabs(d) / pitch;
  if (reach > 100000.0) return 0;  // a disc that cannot be held
  k->n = static_cast<int32_t>(reach);
  const int32_t n = k->n;
  k->w = new (std::nothrow) int32_t[n + 1];
  k->row_start = new (std::nothrow) int64_t[n + 1];
  if (!k->w || !k->row_start) {
    FreeOffsetKernel(k);
    return 0;
  }
  // trunc(d^2/p^2) may fall below n^2 (0.5 at 0.025 gives 399 < 400): the
  // half-width of such a row is 0, never the root of a negative number.
  const int64_t r2 = static_cast<int64_t>(d * d / (pitch * pitch));
  // 64 bits are needed: at the reach limit of 100000 the quarter disc holds about 7.9 billion
  // entries.
  int64_t total = 0;
  for (int32_t m = 0; m <= n; ++m) {
    const int64_t left = r2 - int64_t{m} * m;
    k->w[m] = left > 0 ? static_cast<int32_t>(std::sqrt(static_cast<double>(left))) : 0;
    k->row_start[m] = total;
    total += k->w[m] + 1;
  }
  // Only the quarter with m, c >= 0 is stored; readers index it with absolute distances.
  k->profile = new (std::nothrow) float[total];
  if (!k->profile) {
    FreeOffsetKernel(k);
    return 0;
  }
  for (int32_t m = 0; m <= n; ++m) {
    for (int32_t c = 0; c <= k->w[m]; ++c) {
      const double q = (double(m) * m + double(c) * c) * pitch * pitch;
      float p = 0.0f;
      // The horizontal direction leaves every entry 0, a flat disc that spreads heights without
      // adding to them. The test on q keeps the root off negative numbers for entries just past
      // the radius, and d != 0 keeps the division defined.
      if (direction == OFFSET_NORMAL && q <= d * d && d != 0) p = static_cast<float>(d * std::sqrt(1.0 - q / (d * d)));
      k->profile[k->row_start[m] + c] = p;
    }
  }
  return 1;
}

// Does not touch target and source, which the kernel only borrows. The nulled pointers make a
// second call harmless.
void FreeOffsetKernel(OffsetKernel* k) {
  delete[] k->w;
  delete[] k->row_start;
  delete[] k->profile;
  k->w = nullptr;
  k->row_start = nullptr;
  k->profile = nullptr;
}

float OffsetProfileAt(const OffsetKernel& k, int32_t m, int32_t c) {
  m = std::abs(m);
  c = std::abs(c);
  if (m > k.n || c > k.w[m]) return 0.0f;
  return k.profile[k.row_start[m] + c];
}

// Needs offset_kernel published first. A band on the calling thread also refreshes progress, pumps
// messages and polls Esc after each row; a thread band leaves those to the loop in
// OffsetHeightMap.
void OffsetRowsWorker(OffsetBand band) {
  const OffsetKernel& k = *offset_kernel;
  const int32_t nx = k.nx, ny = k.ny, n = k.n;
  const float* src = k.source;
  float* dst = k.target;
  const float d = static_cast<float>(k.d);
  const int32_t raise = k.d > 0;
  const int32_t report = settings.show_progress;
  const int32_t on_caller = !band.is_thread;
  const int32_t pumping = on_caller && OffsetPumpingOn();
  for (int32_t r = band.first_row; r < band.end_row; ++r) {
    for (int32_t c = 0; c < nx; ++c) {
      // Relaxed order is enough because the flag carries no other data with it; the results are
      // handed over by the join.
      if (offset_cancel_requested.load(std::memory_order_relaxed)) return;
      const int64_t at = c + int64_t{r} * nx;
      const float g = src[at];
      // The target node is not written, so it keeps whatever the caller had there.
      if (g <= BASIC_MODEL_NO_SURFACE) continue;
      const int32_t r0 = std::max(0, r - n), r1 = std::min(ny - 1, r + n);
      // The max (or min) over the disc of source + cap. A hole lies far below
      // any raised result, so raising needs no test for it; lowering skips it.
      // No pruning: the branch it costs is dearer than the sums it saves.
      const int32_t horizontal = k.direction == OFFSET_HORIZONTAL;
      // Starts from the node's own result. With d = 1, pitch 0.5 and g = 10 that is 11; a
      // neighbour of 12 one column away offers 12.866 and wins. With d = -1 the start is 9, and a
      // neighbour of 8 brings it down to 7.134.
      float t = horizontal ? g : g + d;
      for (int32_t rr = r0; rr <= r1; ++rr) {
        const int32_t m = std::abs(rr - r);
        const int32_t w = k.w[m];
        const float* row = src + int64_t{rr} * nx;
        const float* prof = k.profile + k.row_start[m];
        const int32_t c0 = std::max(0, c - w), c1 = std::min(nx - 1, c + w);
        if (raise) {
          for (int32_t cc = c0; cc <= c1; ++cc) t = std::max(t, row[cc] + prof[std::abs(cc - c)]);
        } else {
          for (int32_t cc = c0; cc <= c1; ++cc) {
            const float s = row[cc];
            const float v = s + prof[std::abs(cc - c)];
            t = std::min(t, s > BASIC_MODEL_NO_SURFACE ? v : t);
          }
        }
      }
      dst[at] = t;
    }
    if (report) AddProgress(nx);
    if (on_caller) {
      if (report) UpdateProgress();
      if (pumping) PumpOneMessage();
      PollOffsetEscape();
    }
  }
}

// Not re-entrant: the kernel pointer, the cancel flag and the band counter are shared by the whole
// program.
int32_t OffsetHeightMap(float* target, const float* source, double d, int32_t direction) {
  // Cleared before the first return, so that a result of 0 with this flag clear means no node was
  // changed.
  offset_was_cancelled = 0;
  if (grid_nx <= 0 || grid_ny <= 0 || !target || !source) return 0;
  OffsetKernel kernel;
  if (!BuildOffsetKernel(&kernel, d, grid_pitch, direction)) return 0;
  kernel.target = target;
  kernel.source = source;
  kernel.nx = grid_nx;
  kernel.ny = grid_ny;
  offset_kernel = &kernel;
  offset_cancel_requested.store(0);
  // The old value is put back at the end instead of 0, so a caller that had already set it stays
  // busy.
  const int32_t was_busy = grid_busy;
  grid_busy = 1;
  const int32_t t = std::clamp(settings.offset_threads_count, 0, 256);
  if (t == 0) {
    OffsetRowsWorker(OffsetBand{0, grid_ny, 0});
  } else {
    bands_done.store(0);
    std::vector<std::thread> workers;
    workers.reserve(t);
    const int64_t ny = grid_ny;
    for (int32_t i = 0; i < t; ++i) {
      // Neighbouring bands share a bound, so no row is missed or done twice: 10 rows on 4 threads
      // give 0-2, 2-5, 5-7 and 7-10. With more threads than rows some bands are empty, but they
      // still count in bands_done.
      OffsetBand band{static_cast<int32_t>(i * ny / t), static_cast<int32_t>((i + 1) * ny / t), 1};
      workers.emplace_back([band] {
        OffsetRowsWorker(band);
        // Counted after a cancelled band too, otherwise the polling loop would never reach t.
        bands_done.fetch_add(1);
      });
    }
    const int32_t report = settings.show_progress;
    const int32_t pumping = OffsetPumpingOn();
    // Every 100 ms: progress, one message, Esc. The first pass comes before
    // any wait, even when the bands are done already, so that a held key
    // stops at once and an offset on threads pumps as one on this thread
    // does; waking each millisecond ends a short offset without waiting out
    // the period.
    do {
      PollOffsetEscape();
      if (report) UpdateProgress();
      if (pumping) PumpOneMessage();
      for (int32_t ms = 0; ms < 100 && bands_done.load() < t; ++ms) SleepMs(1);
    } while (bands_done.load() < t);
    // The workers hold a reference to the local kernel, so they must have ended before it is freed
    // below.
    for (auto& w : workers) w.join();
  }
  offset_was_cancelled = offset_cancel_requested.load() != 0;
  grid_busy = was_busy;
  offset_kernel = nullptr;
  FreeOffsetKernel(&kernel);
  return offset_was_cancelled ? 0 : 1;
}

// The copy is needed because an offset in place would feed finished nodes into their neighbours'
// results. After Esc the array holds both old and new heights.
int32_t OffsetHeightCopy(float* heights, double d, int32_t direction) {
  if (!heights || grid_cells <= 0) return 0;
  float* copy = new (std::nothrow) float[grid_cells];
  if (!copy) return 0;
  std::memcpy(copy, heights, sizeof(float) * size_t(grid_cells));
  const int32_t rc = OffsetHeightMap(heights, copy, d, direction);
  delete[] copy;
  return rc;
}

namespace {

// Where caps overlap, a node ends with the highest value for d > 0 and the lowest for d < 0. Base
// heights come from the edit source, not from the grid being written, so one stamp does not build
// on another.
int32_t OffsetPaintedCells(int32_t painted_targets_only) {
  const double d = settings.offset_value;
  if (d == 0 || grid_cells <= 0 || !grid_heights) return 0;
  EditSource src;
  if (!OpenEditSource(&src)) return 0;
  OffsetKernel k;
  if (!BuildOffsetKernel(&k, d, grid_pitch, offset_direction == OFFSET_HORIZONTAL ? OFFSET_HORIZONTAL : OFFSET_NORMAL)) {
    CloseEditSource(&src);
    return 0;
  }
  surface_state = 0;
  work_state = WORK_SURFACE;
  offset_cancel_requested.store(0);
  offset_was_cancelled = 0;
  const int32_t was_busy = grid_busy;
  grid_busy = 1;
  const int32_t pumping = OffsetPumpingOn();
  const double p2 = grid_pitch * grid_pitch, d2 = d * d;
  const int32_t n = k.n;
  // Esc is looked at once per column of i, so a stop still completes the column in hand.
  for (int32_t i = 0; i < grid_nx && !offset_was_cancelled; ++i) {
    for (int32_t j = 0; j < grid_ny; ++j) {
      const int64_t at = GridIndex(i, j);
      if (!(src.attributes[at] & 0x01)) continue;
      const float base = src.heights[at];
      const float h = static_cast<float>(d + base);
      for (int32_t jj = std::max(0, j - n); jj <= std::min(grid_last_j, j + n); ++jj) {
        for (int32_t ii = std::max(0, i - n); ii <= std::min(grid_last_i, i + n); ++ii) {
          const int32_t di = ii - i, dj = jj - j;
          // The loops walk a square; this cuts it to the disc of radius |d|.
          if ((double(di) * di + double(dj) * dj) * p2 > d2) continue;
          const int64_t to = GridIndex(ii, jj);
          if (painted_targets_only && !(src.attributes[to] & 0x01)) continue;
          const float v = base + OffsetProfileAt(k, dj, di);
          const float cur = grid_heights[to];
          // A stamp may only move a node in the direction of d. With base 5, d = 1 and a cap of
          // 0.866, a node at 5 rises to 5.866, while one at 6 stays.
          const int32_t take = d > 0 ? (cur <= h && cur < v) : (cur >= h && cur > v);
          if (!take) continue;
          grid_heights[to] = v;
          ClearNodeMarks(to);
          if (d > 0 && v > stock_top_corner[2]) stock_top_corner[2] = v;
        }
      }
    }
    if (settings.show_progress) {
      AddProgress(1);
      UpdateProgress();
    }
    if (pumping) PumpOneMessage();
    PollOffsetEscape();
    if (offset_cancel_requested.load()) offset_was_cancelled = 1;
  }
  grid_busy = was_busy;
  FreeOffsetKernel(&k);
  CloseEditSource(&src);
  return offset_was_cancelled ? 0 : 1;
}

// Needs no kernel and no copy: each node depends only on its own old height, so reading and
// writing the same array is fine.
int32_t OffsetZ(int32_t painted_only) {
  if (grid_cells <= 0 || !grid_heights) return 0;
  const float* before = UndoHeightBuffer() ? UndoHeightBuffer() : grid_heights;  // in place without an undo layer
  const float v = settings.offset_value;
  for (int64_t at = 0; at < grid_cells; ++at) {
    if (painted_only && !(grid_attributes[at] & 0x01)) continue;
    grid_heights[at] = before[at] + v;
    ClearNodeMarks(at);
    if (grid_heights[at] > stock_top_corner[2]) stock_top_corner[2] = grid_heights[at];
  }
  surface_state = 0;
  work_state = WORK_SURFACE;
  if (v < 0) {
    // Raising can keep the top as a running maximum, but lowering may have taken down the highest
    // node, so the top is searched again.
    stock_top_corner[2] = HighestHeight(-99999999.9);
    LowerFloorToHeights();
  }
  return 1;
}

}  // namespace

int32_t OffsetWorkpiece(double d) {
  if (d == 0 || grid_cells <= 0 || !grid_heights) return 0;
  EditSource src;
  if (!OpenEditSource(&src)) return 0;
  // Any value other than horizontal, OFFSET_Z included, is run as a normal offset here.
  const int32_t direction = offset_direction == OFFSET_HORIZONTAL ? OFFSET_HORIZONTAL : OFFSET_NORMAL;
  const int32_t rc = OffsetHeightMap(grid_heights, src.heights, d, direction);
  CloseEditSource(&src);
  if (!rc && !offset_was_cancelled) return 0;  // no memory: nothing changed
  // A stopped offset changed some nodes: the bookkeeping covers them too.
  surface_state = 0;
  work_state = WORK_SURFACE;
  stock_top_corner[2] = HighestHeight(-99999999.9);
  if (d < 0) LowerFloorToHeights();
  // Clears the whole attribute byte of every node, so the 0x01 bit that selects painted cells goes
  // as well.
  std::memset(grid_attributes, 0, size_t(grid_cells));
  if (grid_line_numbers) std::memset(grid_line_numbers, 0, sizeof(int32_t) * size_t(grid_cells));
  return rc;
}

// In both calls the stamps start from painted nodes; the argument only decides whether unpainted
// nodes may receive them.
int32_t OffsetPainted() { return OffsetPaintedCells(1); }
int32_t OffsetPaintedSpread() { return OffsetPaintedCells(0); }
int32_t OffsetWorkpieceZ() { return OffsetZ(0); }
int32_t OffsetPaintedZ() { return OffsetZ(1); }
