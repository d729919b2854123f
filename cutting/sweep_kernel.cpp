// One-pass sweep kernel: set-up, search radius, the general branches
// (straight moves without Z change, XY arcs), the node update, the envelope
// heights and the node re-projection. See cutting/sweep_kernel.h.
#include "cutting/sweep_kernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/arc_extents.h"
#include "cutting/cut_threads.h"
#include "cutting/sweep_internal.h"
#include "display/view_camera.h"
#include "workpiece/work_grid.h"

int64_t sweep_nodes_evaluated = 0;
int32_t sweep_band_pacing = 1;
int32_t sweep_band_min_lines = 16;
int64_t sweep_band_min_nodes = 2048;
int32_t sweep_columns_by_rows = 1;
int64_t sweep_banded_sweeps = 0;
int64_t sweep_single_paced_sweeps = 0;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Shorter XY moves are not swept; along a grid axis any length is.
constexpr double kMinSweepLength = 0.0001;

}  // namespace

// ---------------------------------------------------------------------------
// Index rule and small helpers.

int32_t SweepFirstIndex(double v, double p, int32_t count) {
  const double f = std::ceil(v / p);
  if (std::isnan(f)) return count;
  return static_cast<int32_t>(std::clamp(f, -1.0, static_cast<double>(count)));
}

int32_t SweepLastIndex(double v, double p, int32_t count) {
  const double f = std::floor(v / p);
  if (std::isnan(f)) return -1;
  return static_cast<int32_t>(std::clamp(f, -1.0, static_cast<double>(count)));
}

int32_t SweepIndexRange(double lo, double hi, double p, int32_t count, int32_t* first,
                        int32_t* last) {
  if (!(p > 0.0) || count <= 0 || !std::isfinite(lo) || !std::isfinite(hi)) return 0;
  const int32_t a = SweepFirstIndex(lo, p, count);
  const int32_t b = SweepLastIndex(hi, p, count);
  if (a >= count || b < 0) return 0;
  *first = std::max(a, 0);
  *last = std::min(b, count - 1);
  return *first <= *last ? 1 : 0;
}

int32_t SweepStripColumns(const SweepContext& c, double sx, double sy, double dx, double dy,
                          double reach, double t_lo, double t_hi, double y, int32_t i0,
                          int32_t i1, int32_t* first, int32_t* last) {
  const double L2 = dx * dx + dy * dy, L = std::sqrt(L2);
  // d_perp * L = c0 - dy * X; t * L2 = (X - sx) * dx + (y - sy) * dy.
  const double c0 = sx * dy - (sy - y) * dx;
  double s0 = (c0 - reach * L) / dy, s1 = (c0 + reach * L) / dy;
  if (s0 > s1) std::swap(s0, s1);
  double t0 = sx + (t_lo * L2 - (y - sy) * dy) / dx;
  double t1 = sx + (t_hi * L2 - (y - sy) * dy) / dx;
  if (t0 > t1) std::swap(t0, t1);
  const double xa = std::max(s0, t0), xb = std::min(s1, t1);
  if (!(xa <= xb)) return 0;
  // One node of margin on each side against rounding.
  *first = std::max(i0, SweepFirstIndex(xa, c.p, c.nx) - 1);
  *last = std::min(i1, SweepLastIndex(xb, c.p, c.nx) + 1);
  return *first <= *last ? 1 : 0;
}

void NormaliseArcRadius() {
  CurrentMotion& m = current_motion;
  if (!(m.arc_radius < 0.0)) return;
  m.arc_radius = -m.arc_radius;
  m.arc_end_radius = -m.arc_end_radius;
  for (int k = 0; k < 3; ++k) {
    m.arc_start_dir[k] = -m.arc_start_dir[k];
    m.arc_end_dir[k] = -m.arc_end_dir[k];
  }
}

void SweepHolderContact(SweepContext& c, int32_t i, int32_t j, int32_t idx, float h, double s) {
  if (c.arbor_mode < 3) {
    c.attributes[idx] |= 0x01;
    return;
  }
  (void)i, (void)j;
  c.marks->push_back(idx);
  if (s <= c.k.Rh2)
    c.hit_taper = 1;
  else if (s <= c.k.mhr2)
    c.hit_arbor = 1;
  c.holder_contact = 1;
  c.tracks->push_back(SweepTrack{s, static_cast<double>(h)});
}

// ---------------------------------------------------------------------------
// Bands of lines.
//
// A sweep's lines are cut in units on the cutting threads when there are
// enough of them, paced as the steps are (BandPacing): on a busy machine
// windows of sweeps run on the calling thread alone. The probes are short
// (a sweep is many steps' work) so that a quiet machine loses little to them.
//
// The units are fixed blocks of the grid (4 rows, or 64 columns), and each
// block has an owner among the threads of the run, so that the passes of a
// raster, which overlap by most of their width, find the rows they read in
// the cache of the thread that cut them last (a sweep is a few nodes' work
// per byte; fetching the rows from another core's cache cost as much as the
// cut). A thread cuts its own units first and then takes any unit still
// left, so a late or descheduled thread holds nobody up. Each unit keeps
// results of its own, merged in line order: any thread count gives the same
// bytes.

namespace {

constexpr int32_t kMaxSweepUnits = 256;
constexpr int32_t kRowBlock = 4;      // rows per unit (grid-aligned)
constexpr int32_t kColumnBlock = 64;  // columns per unit: one cache line of attributes

// The calling thread alone is taken as soon as it is not slower: on a quiet
// machine the bands win by far more than the noise of a probe.
BandPacing sweep_pacing(8, 2, 1.0, 1.15);

// A banded sweep that took several times what the calling thread alone
// takes for that work (a worker descheduled in the middle of its unit on a
// busy machine holds the sweep for a time slice, far more than the bands
// gain on a sweep) keeps the next sweeps on the calling thread alone: twice
// as many as the stall cost in the bands' gain per sweep, doubled again for
// each stall that follows soon after. The pacing's short probes would otherwise
// return to the bands after any lucky probe. Each branch of the sweep has
// its own cost per node, so the costs are kept per branch. Whether the
// machine is busy outlives a run; the costs start over with each run.
struct SweepStallGuard {
  static constexpr int32_t kBranches = 8;
  static constexpr double kStallFactor = 3.0;
  static constexpr int32_t kMinHold = 8, kMaxHold = 65536;
  static constexpr double kMaxEscalation = 1024.0;
  SweepRowsJob branch[kBranches] = {};
  double single_ns_per_work[kBranches] = {};
  double banded_ns_per_work[kBranches] = {};
  int32_t next_slot = 0;
  int32_t left = 0;         // sweeps still kept on the calling thread
  double escalation = 1.0;  // doubles with each stall, halves after a clean stretch
  int32_t clean = 0;        // banded sweeps since the last stall

  void ResetCosts() {
    for (int32_t k = 0; k < kBranches; ++k) {
      branch[k] = nullptr;
      single_ns_per_work[k] = banded_ns_per_work[k] = 0.0;
    }
    next_slot = 0;
  }
  int32_t Slot(SweepRowsJob job) {
    for (int32_t k = 0; k < kBranches; ++k)
      if (branch[k] == job) return k;
    const int32_t k = next_slot;
    next_slot = (next_slot + 1) % kBranches;
    branch[k] = job;
    single_ns_per_work[k] = banded_ns_per_work[k] = 0.0;
    return k;
  }
  // The calling thread's cost of the branch is not known yet: it cuts the
  // branch's first sweep alone.
  bool Unknown(SweepRowsJob job) { return !(single_ns_per_work[Slot(job)] > 0.0); }
  static void Average(double& r, double v) { r = r > 0.0 ? 0.75 * r + 0.25 * v : v; }
  void RecordSingle(SweepRowsJob job, double work, int64_t ns) {
    if (work > 0.0) Average(single_ns_per_work[Slot(job)], static_cast<double>(ns) / work);
  }
  void RecordBanded(SweepRowsJob job, double work, int64_t ns) {
    if (!(work > 0.0)) return;
    const int32_t k = Slot(job);
    const double single_ns = single_ns_per_work[k] * work;
    if (single_ns > 0.0 && static_cast<double>(ns) > kStallFactor * single_ns) {
      // The bands' usual gain on such a sweep (half its time when not known).
      const double banded = banded_ns_per_work[k] > 0.0 ? banded_ns_per_work[k] * work : 0.5 * single_ns;
      const double gain = std::max(single_ns - banded, 0.05 * single_ns);
      const double hold = 2.0 * escalation * (static_cast<double>(ns) - single_ns) / gain;
      left = static_cast<int32_t>(
          std::clamp(hold, static_cast<double>(kMinHold), static_cast<double>(kMaxHold)));
      escalation = std::min(escalation * 2.0, kMaxEscalation);
      clean = 0;
      return;
    }
    Average(banded_ns_per_work[k], static_cast<double>(ns) / work);
    if (++clean >= 256) {
      // A long clean stretch: the machine has calmed down.
      escalation = std::max(escalation / 2.0, 1.0);
      clean = 0;
    }
  }
};
SweepStallGuard sweep_stall_guard;

// What one unit found (the result fields of SweepContext).
struct alignas(64) SweepUnitResult {
  int32_t lowered = 0;
  int32_t watched_hit = 0;
  int32_t hit_taper = 0, hit_arbor = 0, holder_contact = 0;
  int32_t dirty[4] = {};
  int64_t evaluated = 0;
  std::vector<int32_t> marks;
  std::vector<SweepTrack> tracks;
};

// A unit's claim word, alone in its cache line: a thread scanning its own
// units does not disturb the others'.
struct alignas(64) SweepUnitClaim {
  std::atomic<int32_t> taken{0};
};

struct SweepUnits {
  SweepUnitResult result[kMaxSweepUnits];
  SweepUnitClaim claim[kMaxSweepUnits];
  int32_t first[kMaxSweepUnits] = {};
  int32_t last[kMaxSweepUnits] = {};
  int32_t owner[kMaxSweepUnits] = {};
  int32_t count = 0;
  const SweepContext* parent = nullptr;
  SweepRowsJob job = nullptr;
  const void* fn = nullptr;
};
SweepUnits sweep_units;

// Each thread of a run takes a slot the first time it cuts a unit; slots
// start over with every run (ResetSweepPacing).
std::atomic<uint32_t> slot_epoch{1};
std::atomic<int32_t> next_slot{0};
struct ThreadSlot {
  uint32_t epoch = 0;
  int32_t slot = 0;
};
thread_local ThreadSlot thread_slot;

int32_t ThisThreadSlot() {
  const uint32_t epoch = slot_epoch.load(std::memory_order_relaxed);
  if (thread_slot.epoch != epoch) {
    thread_slot.epoch = epoch;
    thread_slot.slot = next_slot.fetch_add(1, std::memory_order_relaxed);
  }
  return thread_slot.slot;
}

void ClearResults(SweepContext& c) {
  c.lowered = c.watched_hit = c.hit_taper = c.hit_arbor = c.holder_contact = 0;
  c.dirty[DIRTY_MAX_X] = c.dirty[DIRTY_MAX_Y] = -999999;
  c.dirty[DIRTY_MIN_X] = c.dirty[DIRTY_MIN_Y] = 999999;
  c.evaluated = 0;
}

void CutUnit(SweepUnits& su, SweepContext& bc, int32_t u) {
  SweepUnitResult& r = su.result[u];
  ClearResults(bc);
  r.marks.clear();
  r.tracks.clear();
  bc.marks = &r.marks;
  bc.tracks = &r.tracks;
  su.job(su.fn, bc, su.first[u], su.last[u]);
  r.lowered = bc.lowered;
  r.watched_hit = bc.watched_hit;
  r.hit_taper = bc.hit_taper;
  r.hit_arbor = bc.hit_arbor;
  r.holder_contact = bc.holder_contact;
  for (int k = 0; k < 4; ++k) r.dirty[k] = bc.dirty[k];
  r.evaluated = bc.evaluated;
}

bool ClaimUnit(SweepUnits& su, int32_t u) {
  std::atomic<int32_t>& w = su.claim[u].taken;
  return w.load(std::memory_order_relaxed) == 0 && w.exchange(1, std::memory_order_acq_rel) == 0;
}

// One thread's share of a sweep: its own units, then whatever is left.
void CutSweepJob(int32_t, void* arg) {
  SweepUnits& su = *static_cast<SweepUnits*>(arg);
  // The thread's copy of the sweep (the sweep's context is only read until
  // the merge).
  SweepContext bc = *su.parent;
  const int32_t slot = ThisThreadSlot();
  for (int32_t u = 0; u < su.count; ++u)
    if (su.owner[u] == slot && ClaimUnit(su, u)) CutUnit(su, bc, u);
  // Others' units from the far end, where their owners come last.
  for (int32_t u = su.count - 1; u >= 0; --u)
    if (ClaimUnit(su, u)) CutUnit(su, bc, u);
}

// Joins a unit's results to c's (line order).
void MergeSweepUnit(SweepContext& c, const SweepUnitResult& b) {
  c.lowered |= b.lowered;
  c.watched_hit |= b.watched_hit;
  c.hit_taper |= b.hit_taper;
  c.hit_arbor |= b.hit_arbor;
  c.holder_contact |= b.holder_contact;
  c.dirty[DIRTY_MAX_X] = std::max(c.dirty[DIRTY_MAX_X], b.dirty[DIRTY_MAX_X]);
  c.dirty[DIRTY_MAX_Y] = std::max(c.dirty[DIRTY_MAX_Y], b.dirty[DIRTY_MAX_Y]);
  c.dirty[DIRTY_MIN_X] = std::min(c.dirty[DIRTY_MIN_X], b.dirty[DIRTY_MIN_X]);
  c.dirty[DIRTY_MIN_Y] = std::min(c.dirty[DIRTY_MIN_Y], b.dirty[DIRTY_MIN_Y]);
  c.evaluated += b.evaluated;
  c.marks->insert(c.marks->end(), b.marks.begin(), b.marks.end());
  c.tracks->insert(c.tracks->end(), b.tracks.begin(), b.tracks.end());
}

}  // namespace

void ResetSweepPacing() {
  sweep_pacing.Reset();
  sweep_stall_guard.ResetCosts();
  next_slot.store(0, std::memory_order_relaxed);
  slot_epoch.fetch_add(1, std::memory_order_relaxed);
}

void SweepRowsOnBands(SweepContext& c, int32_t lo, int32_t hi, int32_t columns, int64_t span,
                      SweepRowsJob job, const void* fn) {
  const int32_t threads = CountRunningCutThreads() + 1;
  const int32_t lines = hi - lo + 1;
  // Grid blocks of lines; doubled until the sweep has few enough of them.
  int32_t block = columns ? kColumnBlock : kRowBlock;
  while (hi / block - lo / block + 1 > kMaxSweepUnits) block *= 2;
  const int32_t g0 = lo / block;
  const int32_t units = hi / block - g0 + 1;
  const bool banded = threads >= 2 && lines >= std::max(sweep_band_min_lines, 2) && units >= 2 &&
                      static_cast<int64_t>(lines) * span >= sweep_band_min_nodes;
  const bool paced = banded && sweep_band_pacing;
  SweepStallGuard& guard = sweep_stall_guard;
  const bool held = paced && (guard.left > 0 || guard.Unknown(job));
  const bool single = paced && (held || sweep_pacing.single);
  const int64_t started = paced ? SteadyNanoseconds() : 0;
  if (single || !banded) {
    const int64_t evaluated = c.evaluated;
    job(fn, c, lo, hi);
    if (single) {
      ++sweep_single_paced_sweeps;
      // Work: the nodes the scans looked at and the lines.
      const double work = static_cast<double>(c.evaluated - evaluated + lines);
      const int64_t ns = SteadyNanoseconds() - started;
      guard.RecordSingle(job, work, ns);
      // A held sweep is not the pacing's to count: it asked for the bands.
      if (held)
        guard.left = std::max(guard.left - 1, 0);
      else
        sweep_pacing.Record(true, work, ns);
    }
    return;
  }
  ++sweep_banded_sweeps;
  SweepUnits& su = sweep_units;
  for (int32_t u = 0; u < units; ++u) {
    const int32_t g = g0 + u;
    su.first[u] = std::max(lo, g * block);
    su.last[u] = std::min(hi, g * block + block - 1);
    su.owner[u] = g % threads;
    su.claim[u].taken.store(0, std::memory_order_relaxed);
  }
  su.count = units;
  su.parent = &c;
  su.job = job;
  su.fn = fn;
  RunBandJobs(std::min(threads, units), CutSweepJob, &su);
  const int64_t evaluated = c.evaluated;
  for (int32_t u = 0; u < units; ++u) MergeSweepUnit(c, su.result[u]);
  if (paced) {
    const double work = static_cast<double>(c.evaluated - evaluated + lines);
    const int64_t ns = SteadyNanoseconds() - started;
    guard.RecordBanded(job, work, ns);
    sweep_pacing.Record(false, work, ns);
  }
}

// ---------------------------------------------------------------------------
// Envelope heights.

double SweepEnvelope(const KernelProfile& k, double z, double zc, double r, double s) {
  if (s <= k.Xc2) return z + KernelCutterZoneHeight(k, s, r);
  // The corner is measured from the corner-arc centre.
  if (s <= k.Xs2) return zc + (KernelCutterZoneHeight(k, s, r) - k.Zc);
  if (s <= k.Rt2) return z + KernelCutterZoneHeight(k, s, r);
  if (s <= k.Rh2) return z + KernelNeckZoneHeight(k, s, r);
  double h;
  if (k.arbor_defined && s <= k.mhr2 && KernelArborZoneHeight(k, s, r, &h)) return z + h;
  return z + r * k.side_slope + k.side_offset;
}

double SweepSkipFloor(const KernelProfile& k, double s) {
  if (s <= k.Xc2) return k.floor_bottom;
  if (s <= k.Xs2) return k.floor_corner;
  if (s <= k.Rt2) return k.floor_side;
  if (s <= k.Rh2) return k.floor_neck;
  return k.floor_holder;
}

namespace {

const KernelProfile& CurrentKernelProfile() {
  LoadKernelProfile(0, arbor_check_mode);
  return kernel_profile;
}

}  // namespace

double ToolEnvelopeHeight(double z, double zc, double r, double s) {
  return SweepEnvelope(CurrentKernelProfile(), z, zc, r, s);
}

double ToolEnvelopeHeight2(double z, double zc, double s) {
  return SweepEnvelope(CurrentKernelProfile(), z, zc, std::sqrt(s > 0.0 ? s : 0.0), s);
}

// ---------------------------------------------------------------------------
// Node re-projection.

void ProjectNodeToScreen(int32_t i, int32_t j, int32_t node, float height) {
  ProjectNodeToScreenRect(i, j, node, height, dirty_rect);
}

void ProjectNodeToScreenRect(int32_t i, int32_t j, int32_t node, float height, int32_t* rect) {
  if (command_line.batch_no_display || !grid_screen_points || node < 0 || node >= grid_cells) return;
  // Only the drawn lattice's points are ever read (a new projection of the
  // grid projects those alone), so a node between them changes no picture.
  const int32_t step = std::max(view_state.display_step, 1);
  const bool row_on = j == 0 || j == grid_last_j || j % step == 0;
  const bool column_on = i % step == 0 || i == grid_last_i;
  if (!row_on || !column_on) return;
  int32_t* sx = grid_screen_points + node;
  int32_t* sy = grid_screen_points + grid_cells + node;
  const int32_t old_x = *sx, old_y = *sy;
  ProjectPointInt(i * grid_pitch, j * grid_pitch, height, sx, sy);
  const int32_t xs[2] = {*sx, old_x}, ys[2] = {*sy, old_y};
  for (int k = 0; k < 2; ++k) {
    rect[DIRTY_MAX_X] = std::max(rect[DIRTY_MAX_X], xs[k]);
    rect[DIRTY_MAX_Y] = std::max(rect[DIRTY_MAX_Y], ys[k]);
    rect[DIRTY_MIN_X] = std::min(rect[DIRTY_MIN_X], xs[k]);
    rect[DIRTY_MIN_Y] = std::min(rect[DIRTY_MIN_Y], ys[k]);
  }
}

// ---------------------------------------------------------------------------
// General branches.

namespace {

double SearchRadius(double tip_z) {
  const CurrentTool& t = current_tool_profile;
  if (arbor_check_mode < 2) return t.tool_top_radius;
  if (!t.current_arbor.defined) return t.holder_radius;
  const double top = stock_top_corner[2];
  const int32_t n = std::clamp(t.current_arbor.count, 0, ARBOR_MAX_SECTIONS);
  for (int32_t k = n; k >= 1; --k) {
    if (tip_z + t.section_heights[k - 1] < top) {
      if (t.current_arbor.kind == ARBOR_TRIPLES && t.current_arbor.section_codes[k - 1] != 0)
        return t.section_radii[k + 1];
      return t.section_radii[k];
    }
  }
  return t.holder_radius;
}

// A move along Y whose cuts only lower, colour and number their nodes, and
// whose reach ends within the cutter (no holder contact): its lines are
// columns l0..l1, but a node's value depends only on its column's lateral
// values and its own row, so the nodes are cut row by row, along memory, and
// the rows are banded like those of a move along X. Same values as the scans
// down the columns: the scans stop early only where no node is in reach.
void SweepColumnsByRows(SweepContext& c, int32_t l0, int32_t l1, int32_t a0, int32_t a1,
                        int32_t mid, bool plus, double end, double z) {
  static std::vector<float> path_heights, skip_heights;
  static std::vector<double> lateral_sq;
  const int32_t w = l1 - l0 + 1;
  const double p = c.p;
  path_heights.resize(w);
  skip_heights.resize(w);
  lateral_sq.resize(w);
  for (int32_t q = 0; q < w; ++q) {
    const double dl = c.S[0] - (l0 + q) * p;
    const double dl2 = dl * dl;
    const float bf = static_cast<float>(SweepEnvelope(c.k, z, c.zc, std::fabs(dl), dl2));
    path_heights[q] = bf;
    skip_heights[q] = std::min(bf, static_cast<float>(z + SweepSkipFloor(c.k, dl2)));
    lateral_sq[q] = dl2;
  }
  const float* bfs = path_heights.data();
  const float* caps = skip_heights.data();
  const double* dl2s = lateral_sq.data();
  SweepRows(c, a0, a1, 0, w, [&](SweepContext& c, int32_t line0, int32_t line1) {
    const uint8_t colour = c.colour;  // this thread's own copies (see SweepAxisLine)
    const int32_t line_value = c.line_value;
    const double Rs2 = c.Rs2, zc = c.zc;
    bool lowered = false;
    for (int32_t a = line0; a <= line1; ++a) {
      const int64_t row = static_cast<int64_t>(a) * c.stride + l0;
      float* h = c.heights + row;
      uint8_t* at = c.attributes + row;
      int32_t* ln = c.line_numbers ? c.line_numbers + row : nullptr;
      if (plus ? a <= mid : a >= mid) {
        // Between the start and the end: each column's lateral profile.
        for (int32_t q = 0; q < w; ++q) {
          if (!(h[q] > bfs[q])) continue;
          h[q] = bfs[q];
          at[q] = colour;
          if (ln) ln[q] = line_value;
          lowered = true;
        }
        continue;
      }
      // Beyond the end: the end cap.
      const double de = a * p - end;
      for (int32_t q = 0; q < w; ++q) {
        const float hv = h[q];
        if (!(hv > caps[q])) continue;
        const double s = dl2s[q] + de * de;
        if (s > Rs2) continue;
        const float v = static_cast<float>(SweepEnvelope(c.k, z, zc, std::sqrt(s), s));
        if (!(hv > v)) continue;
        h[q] = v;
        at[q] = colour;
        if (ln) ln[q] = line_value;
        lowered = true;
      }
    }
    c.evaluated += static_cast<int64_t>(line1 - line0 + 1) * w;
    if (lowered) c.lowered = 1;
  });
}

// Straight move along a grid axis without Z change: `along` is the axis of
// travel (0 X, 1 Y). Each lateral line (row for X, column for Y) takes the
// profile at its lateral distance between the start and the end, and the
// end cap beyond the end.
void SweepAxisLine(SweepContext& c, int along) {
  const int lat = 1 - along;
  const int32_t n_lat = lat == 0 ? c.nx : c.ny;
  const int32_t n_al = along == 0 ? c.nx : c.ny;
  const double p = c.p;
  int32_t l0, l1, a0, a1;
  if (!SweepIndexRange(c.S[lat] - c.Rs, c.S[lat] + c.Rs, p, n_lat, &l0, &l1)) return;
  const bool plus = c.S[along] < c.E[along];
  const double lo = plus ? c.S[along] : c.E[along] - c.Rs;
  const double hi = plus ? c.E[along] + c.Rs : c.S[along];
  if (!SweepIndexRange(lo, hi, p, n_al, &a0, &a1)) return;
  const double z = c.S[2];
  const double end = c.E[along];
  const int32_t dir = plus ? 1 : -1;
  const int32_t first = plus ? a0 : a1;
  const int32_t last = plus ? a1 : a0;
  const int64_t stride_al = along == 0 ? 1 : c.stride;
  const int64_t stride_lat = along == 0 ? c.stride : 1;
  // Last node position still between the start and the end (the end
  // itself included); beyond it the end cap. Exact positions decide, as the
  // index rule is a division.
  double mf = plus ? std::floor(end / p) : std::ceil(end / p);
  mf = std::clamp(mf, -2.0, n_al + 1.0);
  if (plus) {
    while (mf >= -1.0 && mf * p > end) mf -= 1.0;
    while (mf <= n_al && (mf + 1.0) * p <= end) mf += 1.0;
  } else {
    while (mf <= n_al && mf * p < end) mf += 1.0;
    while (mf >= -1.0 && (mf - 1.0) * p >= end) mf -= 1.0;
  }
  const int32_t mid = static_cast<int32_t>(mf);
  // Cuts that only lower, colour and number the node.
  const bool plain_cut = !c.watch_on && !c.screen_on && !c.penki && !c.rapid_paint;
  if (along == 1 && sweep_columns_by_rows && plain_cut && !(c.holder_zone && c.Rs2 > c.k.Rt2)) {
    SweepColumnsByRows(c, l0, l1, a0, a1, mid, plus, end, z);
    return;
  }

  SweepRows(c, l0, l1, along == 1, a1 - a0 + 1, [&](SweepContext& c, int32_t line0, int32_t line1) {
  // This thread's own copies: the byte stores below would otherwise reload
  // them through the references to the caller's frame.
  const uint8_t colour = c.colour;
  const int32_t line_value = c.line_value;
  const int64_t stride_al_v = stride_al;
  for (int32_t l = line0; l <= line1; ++l) {
    const double dl = c.S[lat] - l * p;
    const double dl2 = dl * dl;
    const float bf = static_cast<float>(SweepEnvelope(c.k, z, c.zc, std::fabs(dl), dl2));
    // Beyond the end the profile may dip below b (a step down between
    // zones): the skip there compares with the lowest height further out.
    const float bcap = std::min(bf, static_cast<float>(z + SweepSkipFloor(c.k, dl2)));
    float* hrow = c.heights + l * stride_lat;
    bool seen = false;
    int32_t a = first;
    // Between the start and the end: the lateral profile b.
    if (plain_cut && !(c.holder_zone && dl2 > c.k.Rt2)) {
      // Nothing to do per node but lower, colour and number it: locals, so
      // that the byte stores do not force the context to be reloaded.
      uint8_t* arow = c.attributes + l * stride_lat;
      int32_t* lrow = c.line_numbers ? c.line_numbers + l * stride_lat : nullptr;
      const int32_t stop = plus ? std::min(last, mid) : std::max(last, mid);
      const int32_t n = (stop - first) * dir + 1;
      bool any = false;
      if (n > 0) {
        int64_t off = static_cast<int64_t>(first) * stride_al_v;
        const int64_t step = dir * stride_al_v;
        for (int32_t q = 0; q < n; ++q, off += step) {
          if (!(hrow[off] > bf)) continue;
          hrow[off] = bf;
          arow[off] = colour;
          if (lrow) lrow[off] = line_value;
          any = true;
        }
        a = first + n * dir;
      }
      if (any) {
        seen = true;
        c.lowered = 1;
      }
    }
    for (; plus ? (a <= last && a <= mid) : (a >= last && a >= mid); a += dir) {
      float* hp = hrow + a * stride_al;
      const float h = *hp;
      if (!(h > bf)) continue;
      seen = true;
      const int32_t i = along == 0 ? a : l;
      const int32_t j = along == 0 ? l : a;
      SweepCutNode(c, i, j, static_cast<int32_t>(i + static_cast<int64_t>(j) * c.stride), h, bf, dl2);
    }
    // Beyond the end: the end cap.
    for (; plus ? a <= last : a >= last; a += dir) {
      float* hp = hrow + a * stride_al;
      const float h = *hp;
      if (!(h > bcap)) continue;
      const double de = a * p - end;
      const double s = dl2 + de * de;
      if (s > c.Rs2) {
        if (seen) break;
        continue;
      }
      seen = true;
      const float v = static_cast<float>(SweepEnvelope(c.k, z, c.zc, std::sqrt(s), s));
      if (!(h > v)) continue;
      const int32_t i = along == 0 ? a : l;
      const int32_t j = along == 0 ? l : a;
      SweepCutNode(c, i, j, static_cast<int32_t>(i + static_cast<int64_t>(j) * c.stride), h, v, s);
    }
    c.evaluated += (a - first) * dir;
  }
  });
}

// Any other straight move without Z change.
void SweepObliqueLine(SweepContext& c) {
  const double dx = c.E[0] - c.S[0], dy = c.E[1] - c.S[1];
  const double L2 = dx * dx + dy * dy;
  const double L = std::sqrt(L2);
  if (L < kMinSweepLength) return;
  const double Rs = c.Rs, p = c.p;
  const double nxv = -dy / L, nyv = dx / L;
  const double sx0 = c.S[0] + Rs * nxv, sx1 = c.S[0] - Rs * nxv;
  const double sy0 = c.S[1] + Rs * nyv, sy1 = c.S[1] - Rs * nyv;
  const double xlo = dx > 0.0 ? std::min(sx0, sx1) : c.E[0] - Rs;
  const double xhi = dx > 0.0 ? c.E[0] + Rs : std::max(sx0, sx1);
  const double ylo = dy > 0.0 ? std::min(sy0, sy1) : c.E[1] - Rs;
  const double yhi = dy > 0.0 ? c.E[1] + Rs : std::max(sy0, sy1);
  int32_t i0, i1, j0, j1;
  if (!SweepIndexRange(xlo, xhi, p, c.nx, &i0, &i1)) return;
  if (!SweepIndexRange(ylo, yhi, p, c.ny, &j0, &j1)) return;
  const double z = c.S[2];
  const float zf = static_cast<float>(z);
  const double t_end = (L + Rs) / L;
  const double Sx = c.S[0], Sy = c.S[1], Ex = c.E[0], Ey = c.E[1];
  const double zc = c.zc, Rs2 = c.Rs2;
  const bool simple = SweepSimpleProfile(c.k);
  const double inv_L = 1.0 / L, inv_L2 = 1.0 / L2;
  // Cuts that only lower, colour and number the node (no holder zone).
  const bool plain_cut = !c.watch_on && !c.screen_on && !c.penki && !c.rapid_paint &&
                         !(c.holder_zone && Rs2 > c.k.Rt2);
  SweepRows(c, j0, j1, 0, i1 - i0 + 1, [&](SweepContext& c, int32_t line0, int32_t line1) {
  const uint8_t colour = c.colour;  // this thread's own copies (see SweepAxisLine)
  const int32_t line_value = c.line_value;
  bool lowered = false;
  for (int32_t j = line0; j <= line1; ++j) {
    const double Y = j * p;
    // Columns of the row within the strip |d_perp| <= Rs and 0 < t <= t_end:
    // the nodes before them cannot be in reach.
    int32_t ia, ib;
    if (!SweepStripColumns(c, Sx, Sy, dx, dy, Rs, 0.0, t_end, Y, i0, i1, &ia, &ib)) continue;
    const int64_t row = static_cast<int64_t>(j) * c.stride;
    float* hrow = c.heights + row;
    uint8_t* arow = c.attributes + row;
    int32_t* lrow = c.line_numbers ? c.line_numbers + row : nullptr;
    const double ty = (Y - Sy) * dy, cy = (Sy - Y) * dx;
    bool seen = false;
    int32_t i = ia;
    for (; i <= ib; ++i) {
      const float h = hrow[i];
      if (!(h > zf)) continue;
      const double X = i * p;
      const double t = ((X - Sx) * dx + ty) * inv_L2;
      double v = 0.0, s = 0.0;
      bool reach;
      if (t <= 0.0) {
        reach = false;
      } else if (t <= 1.0) {
        const double dp = std::fabs((Sx - X) * dy - cy) * inv_L;
        reach = dp <= Rs;
        s = dp * dp;
        if (reach) v = SweepEnvelopeInline(c.k, simple, z, zc, dp, s);
      } else {
        const double ex = X - Ex, ey = Y - Ey;
        s = ex * ex + ey * ey;
        reach = t <= t_end && s <= Rs2;
        if (reach) v = SweepEnvelopeInline(c.k, simple, z, zc, std::sqrt(s), s);
      }
      if (!reach) {
        if (seen) break;
        continue;
      }
      seen = true;
      const float vf = static_cast<float>(v);
      if (!(h > vf)) continue;
      if (plain_cut) {
        hrow[i] = vf;
        arow[i] = colour;
        if (lrow) lrow[i] = line_value;
        lowered = true;
      } else {
        SweepCutNode(c, i, j, static_cast<int32_t>(i + row), h, vf, s);
      }
    }
    c.evaluated += i - ia;
  }
  if (lowered) c.lowered = 1;
  });
}

// Arc in the XY plane, any tool.
void SweepXYArc(SweepContext& c) {
  const CurrentMotion& m = current_motion;
  const int32_t* gai = nc_modal.grid_axis_index;
  const int ax = gai[0], ay = gai[1];
  const double Rs = c.Rs, p = c.p;
  const double r = m.arc_radius;
  // The box in work coordinates.
  const double st[2] = {m.move_start_point[ax], m.move_start_point[ay]};
  const double en[2] = {m.current_position[ax], m.current_position[ay]};
  const double ce[2] = {m.arc_centre_work[ax], m.arc_centre_work[ay]};
  double bmin[2], bmax[2];
  if (r < Rs ||
      !ComputeArcXYBoundsWithTool(m.motion_mode, st, en, ce, r, m.arc_sweep, Rs, bmin, bmax)) {
    // A start at the centre, or a tool wider than the arc (its radial
    // reach at the ends crosses the centre): the whole circle of the arc
    // widened by Rs.
    for (int k = 0; k < 2; ++k) {
      bmin[k] = ce[k] - (std::fabs(r) + Rs);
      bmax[k] = ce[k] + (std::fabs(r) + Rs);
    }
  }
  // The end cap reaches Rs from the end in every direction, also against
  // the direction of travel there. A dipping tool can also cut behind the
  // start.
  const bool dips = c.falls;
  for (int k = 0; k < 2; ++k) {
    bmin[k] = std::min(bmin[k], en[k] - Rs);
    bmax[k] = std::max(bmax[k], en[k] + Rs);
    if (dips) {
      bmin[k] = std::min(bmin[k], st[k] - Rs);
      bmax[k] = std::max(bmax[k], st[k] + Rs);
    }
  }
  const double shift[2] = {work_offset[ax] - grid_origin[0], work_offset[ay] - grid_origin[1]};
  const double box_lo_x = bmin[0] + shift[0], box_hi_x = bmax[0] + shift[0];
  const double box_lo_y = bmin[1] + shift[1], box_hi_y = bmax[1] + shift[1];
  int32_t i0, i1, j0, j1;
  if (!SweepIndexRange(box_lo_x, box_hi_x, p, c.nx, &i0, &i1)) return;
  if (!SweepIndexRange(box_lo_y, box_hi_y, p, c.ny, &j0, &j1)) return;
  const double Cx = ce[0] + shift[0], Cy = ce[1] + shift[1];
  if (dips) {
    SweepDippingXYArc(c, Cx, Cy, i0, i1, j0, j1);
    return;
  }
  const double Ex = c.E[0], Ey = c.E[1];
  const double Ez = c.E[2];
  const double u = m.arc_start_dir[ax], vdir = m.arc_start_dir[ay];
  const double sweep = m.arc_sweep;
  const bool full = std::fabs(kTwoPi - sweep) < ARC_FULL_CIRCLE_TOLERANCE;
  const bool cw = m.motion_mode == MOTION_ARC_CW;

  // Sides of the centre column.
  const int32_t cc = static_cast<int32_t>(std::clamp(std::floor(Cx / p), -2.0, c.nx + 1.0));
  int32_t left_first = 1, left_last = 0, right_first = 1, right_last = 0;  // empty
  if (Cx < std::max(0.0, box_lo_x)) {
    right_first = i0, right_last = i1;
  } else if (Cx > std::min(i1 * p, box_hi_x)) {
    left_first = i0, left_last = i1;
  } else {
    left_first = i0, left_last = std::min(cc, i1);
    right_first = std::max(cc + 1, i0), right_last = i1;
  }

  const double ro2 = (r + Rs) * (r + Rs);
  const double rh = r - Rs;
  SweepRows(c, j0, j1, 0, i1 - i0 + 1, [&](SweepContext& c, int32_t line0, int32_t line1) {
  for (int32_t j = line0; j <= line1; ++j) {
    const double Y = j * p;
    const double dyc = Y - Cy;
    const double e = std::fabs(dyc) - r;
    if (e > Rs) continue;
    // The lowest envelope the row can have: at distance e from the path, or
    // the lowest profile height further out (a profile may step down).
    const double e_pos = e > 0.0 ? e : 0.0;
    const float bound = static_cast<float>(
        std::min(e_pos > 0.0 ? SweepEnvelope(c.k, Ez, c.zc, e_pos, e_pos * e_pos) : Ez,
                 Ez + SweepSkipFloor(c.k, e_pos * e_pos)));
    const double wo = SweepSafeSqrt(ro2 - dyc * dyc);
    const double wi = dyc * dyc <= r * r ? SweepSafeSqrt(r * r - dyc * dyc) : 0.0;
    bool scan_left = left_first <= left_last, scan_right = right_first <= right_last;
    if (rh > 0.0 && dyc * dyc < rh * rh) {
      const double wh = std::sqrt(rh * rh - dyc * dyc);
      if (Cx - wh < box_lo_x) scan_left = false;
      if (Cx + wh > box_hi_x) scan_right = false;
    }
    float* hrow = c.heights + static_cast<int64_t>(j) * c.stride;

    // One run from `start` in steps of `dir` to `stop` (inclusive).
    auto run = [&](int32_t start, int32_t stop, int32_t dir) {
      bool seen = false;
      int32_t i = start;
      for (; dir < 0 ? i >= stop : i <= stop; i += dir) {
        const float h = hrow[i];
        if (!(h > bound)) continue;
        const double dx = i * p - Cx;
        const double rho = std::sqrt(dx * dx + dyc * dyc);
        const double d = std::fabs(rho - r);
        if (d > Rs) {
          if (seen) break;
          continue;
        }
        double val = 0.0, s = 0.0;
        bool on_path;
        if (full || rho == 0.0) {
          // The centre node has no angle: it lies at distance r from every
          // point of the path.
          on_path = true;
        } else {
          const double ct = std::clamp((dx * u + dyc * vdir) / rho, -1.0, 1.0);
          double theta = std::acos(ct);
          const double cross = (dyc * u - dx * vdir) / rho;
          if ((cw && cross > 0.0) || (!cw && cross < 0.0)) theta = kTwoPi - theta;
          on_path = theta <= sweep;
          if (!on_path && !(theta - sweep <= kTwoPi - theta)) {
            // Nearer the start: the tool left there by the previous move.
            seen = true;
            continue;
          }
        }
        if (on_path) {
          s = d * d;
          val = SweepEnvelope(c.k, Ez, c.zc, d, s);
        } else {
          const double ex = i * p - Ex, ey = Y - Ey;
          s = ex * ex + ey * ey;
          // Beyond the end cap. The run goes on: further out along the row
          // the path may come back into reach (a circle with a narrow gap).
          if (s > c.Rs2) {
            seen = true;
            continue;
          }
          val = SweepEnvelope(c.k, Ez, c.zc, std::sqrt(s), s);
        }
        seen = true;
        const float vf = static_cast<float>(val);
        if (h > vf) SweepCutNode(c, i, j, static_cast<int32_t>(i + static_cast<int64_t>(j) * c.stride), h, vf, s);
      }
      c.evaluated += (i - start) * dir;
    };

    if (scan_left) {
      const int32_t start = std::min(SweepLastIndex(Cx - wi, p, c.nx), left_last);
      const int32_t outer = std::max(SweepFirstIndex(Cx - wo, p, c.nx), left_first);
      if (start >= left_first) run(start, outer, -1);
      if (wi > 0.0) run(std::max(start + 1, left_first), left_last, 1);
    }
    if (scan_right) {
      const int32_t start = std::max(SweepFirstIndex(Cx + wi, p, c.nx), right_first);
      const int32_t outer = std::min(SweepLastIndex(Cx + wo, p, c.nx), right_last);
      if (start <= right_last) run(start, outer, 1);
      if (wi > 0.0) run(std::min(start - 1, right_last), right_first, -1);
    }
  }
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry.

int32_t SweepToolAlongPath(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                           int32_t ny, int32_t last_i, int32_t last_j, double pitch,
                           int32_t run_mode) {
  // 1. Step flags.
  hit_over_chip = hit_over_length = hit_attachment = hit_taper = hit_arbor = 0;
  stock_lowered = 0;
  removed_volume_weighted = 0.0;
  removed_volume = 0.0;
  step_cut_class = STEP_CUT_NOTHING;

  const CurrentMotion& m = current_motion;
  const int32_t mode = m.motion_mode;
  // Only straight moves and arcs are swept, and not by the scriber or the
  // radius mill, whose kernels are their own.
  if (mode != MOTION_RAPID && mode != MOTION_LINE && mode != MOTION_ARC_CW && mode != MOTION_ARC_CCW)
    return -1;
  const int32_t type = current_tool_profile.current_tool.type;
  if (type == TOOL_KEGAKI || type == TOOL_RADIUS) return -1;

  // 2. Start and end in grid coordinates.
  static SweepContext c;
  static std::vector<int32_t> marks;
  static std::vector<SweepTrack> tracks;
  c = SweepContext{};
  marks.clear();
  tracks.clear();
  c.marks = &marks;
  c.tracks = &tracks;
  const CurrentTool& t = current_tool_profile;
  const int32_t* gai = nc_modal.grid_axis_index;
  for (int k = 0; k < 3; ++k)
    if (gai[k] < 0 || gai[k] > 2) return -1;
  for (int k = 0; k < 2; ++k) {
    c.S[k] = m.move_start_point[gai[k]] + work_offset[gai[k]] - grid_origin[k];
    c.E[k] = m.current_position[gai[k]] + work_offset[gai[k]] - grid_origin[k];
  }
  const float zoff = static_cast<float>(work_offset[gai[2]]) - t.current_tool_shift;
  c.S[2] = static_cast<double>(zoff + static_cast<float>(m.move_start_point[gai[2]]));
  c.E[2] = static_cast<double>(zoff + static_cast<float>(m.current_position[gai[2]]));
  c.zc = c.S[2] + t.corner_centre_height;

  // 3. Redraw bookkeeping.
  if (run_mode == RUN_SKIP_CUT) ResetDirtyRect();
  if (!heights || !attributes || nx <= 0 || ny <= 0 || !(pitch > 0.0)) return 0;
  BindKernelGrid(heights, attributes, keep_line_numbers ? line_numbers : nullptr, nx, ny, last_i,
                 last_j, pitch * pitch);
  c.heights = heights;
  c.attributes = attributes;
  c.line_numbers = keep_line_numbers ? line_numbers : nullptr;
  c.stride = nx;
  // Node ranges end at the last column and row.
  c.nx = std::clamp(last_i + 1, 0, nx);
  c.ny = std::clamp(last_j + 1, 0, ny);
  c.p = pitch;
  c.run_mode = run_mode;

  // 4. Search radius.
  c.Rs = SearchRadius(c.S[2]);
  c.Rs2 = c.Rs * c.Rs;
  c.k = CurrentKernelProfile();
  c.falls = type != TOOL_BALL && SweepProfileFalls(c.k, c.Rs2);
  c.arbor_mode = arbor_check_mode;
  c.colour = t.current_tool_colour_code;
  c.watch_on = !command_line.batch_no_display && watched_node >= 0 &&
               static_cast<int64_t>(watched_node) < static_cast<int64_t>(nx) * ny;
  c.watched = watched_node;
  c.watched_height = watched_node_height;
  c.watch_final_only = watch_final_height_only;
  c.screen_on = run_mode == RUN_SKIP_CUT && !command_line.batch_no_display && grid_screen_points;
  c.line_value = CurrentCutLineNumber();
  c.penki = controller_definition.radius_offset_check.penki && nc_modal.radius_offset_alarm;

  // 5. Dispatch.
  const double top = stock_top_corner[2];
  const bool ball = t.current_tool.type == TOOL_BALL;
  int32_t result = 0;
  if (mode == MOTION_RAPID || mode == MOTION_LINE) {
    if (c.S[2] > top && c.E[2] > top) return 0;
    c.rapid_paint = interference_mode >= 1 &&
                    (mode == MOTION_RAPID || m.feed_rate >= settings.rapid_feedrate);
    if (c.S[2] != c.E[2]) {
      // Only a ball has a closed-form sloped sweep.
      if (!ball) return -1;
      result = SweepBallRamp(c);
    } else {
      c.holder_zone = 1;
      if (c.falls)
        SweepDippingLine(c);
      else if (c.S[0] == c.E[0])
        SweepAxisLine(c, 1);
      else if (c.S[1] == c.E[1])
        SweepAxisLine(c, 0);
      else
        SweepObliqueLine(c);
    }
  } else {
    NormaliseArcRadius();
    if (nc_modal.plane_axes[1] == 2) {
      c.holder_zone = 1;
      if (!(c.S[2] > top)) SweepXYArc(c);
    } else {
      if (!ball) return -1;
      result = SweepBallVerticalArc(c);
    }
  }
  if (result < 0) return result;

  // The results of every line (in line order, whichever thread cut it).
  if (c.watched_hit) watched_node_hit = 1;
  if (c.hit_taper) hit_taper = 1;
  if (c.hit_arbor) hit_arbor = 1;
  if (c.holder_contact) surface_state = 2;
  for (const SweepTrack& tr : tracks) TrackCutRadiusRange(tr.s, tr.h, c.E[2]);
  if (c.dirty[DIRTY_MAX_X] >= c.dirty[DIRTY_MIN_X]) {
    GrowDirtyRect(c.dirty[DIRTY_MAX_X], c.dirty[DIRTY_MAX_Y]);
    GrowDirtyRect(c.dirty[DIRTY_MIN_X], c.dirty[DIRTY_MIN_Y]);
  }
  sweep_nodes_evaluated += c.evaluated;

  // Paint marks after every cut of the sweep.
  for (int32_t idx : marks) MarkPaintNeighbourhood(idx, idx % c.stride, idx / c.stride);

  // 6. End of the branch.
  if (c.lowered) {
    stock_lowered = 1;
    step_cut_class = STEP_CUT_MIXED;
    work_state = WORK_SURFACE;
  }
  return 0;
}
