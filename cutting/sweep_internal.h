// Internal to the one-pass sweep (cutting/sweep_kernel.cpp and
// cutting/ball_sweeps.cpp): the values of one sweep, the node-index rule and
// the per-node update.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "common/types_grid.h"
#include "cutting/stamp_bands.h"
#include "cutting/stamp_kernel.h"
#include "cutting/sweep_kernel.h"

// A holder or arbor contact, replayed into TrackCutRadiusRange in row order
// once the sweep has cut.
struct SweepTrack {
  double s = 0.0;
  double h = 0.0;
};

// What one call of SweepToolAlongPath works with (and, copied, what one
// thread cutting units of its lines works with).
struct SweepContext {
  float* heights = nullptr;
  uint8_t* attributes = nullptr;
  int32_t* line_numbers = nullptr;  // null unless line numbers are kept
  int32_t stride = 0;  // nodes per row of the layers
  int32_t nx = 0, ny = 0;  // columns and rows swept: up to the last column and row
  double p = 0.0;
  int32_t run_mode = 0;
  // Start and end in grid coordinates: x, y from node (0,0), tip height.
  double S[3] = {0, 0, 0};
  double E[3] = {0, 0, 0};
  double zc = 0.0;  // S tip height + corner_centre_height
  double Rs = 0.0, Rs2 = 0.0;
  KernelProfile k;
  // Node-update switches.
  int32_t watch_on = 0;
  int32_t watched = -1;
  float watched_height = 0.0f;
  int32_t watch_final_only = 0;
  int32_t screen_on = 0;   // run mode 2 with display
  int32_t line_value = 0;  // the value StampCutLineNumber stores
  int32_t penki = 0;       // the block wrote a compensation alarm (PENKI)
  int32_t rapid_paint = 0; // straight moves: rapid or too-fast feed into stock
  int32_t holder_zone = 0; // general branches: nodes beyond Rt cut by holder or arbor
  int32_t falls = 0;       // the profile falls outward somewhere (SweepProfileFalls)
  int32_t arbor_mode = 0;
  uint8_t colour = 0;
  int32_t lowered = 0;
  // Nodes whose neighbourhood gets the paint bit once the sweep has cut
  // (a later cut would otherwise wipe a mark out).
  std::vector<int32_t>* marks = nullptr;
  // Results of the sweep, or of one band of its rows: merged in band order,
  // then stored in the step's flags (so any thread count gives one result).
  int32_t watched_hit = 0;
  int32_t hit_taper = 0, hit_arbor = 0, holder_contact = 0;
  int32_t dirty[4] = {-999999, -999999, 999999, 999999};  // as dirty_rect
  int64_t evaluated = 0;  // sweep_nodes_evaluated
  std::vector<SweepTrack>* tracks = nullptr;
};

// Runs rows(c, first, last) over the outer lines lo..hi of a branch (rows,
// or columns for a move along Y), split into units of lines on the cutting
// threads when that pays: each thread works on a copy of c, each unit has
// results of its own, merged into c in line order. `rows` must write only
// the nodes of its lines and its context. Lines are independent: every
// branch reads and writes only the nodes of the line it scans.
// Units are fixed blocks of the grid: 4 rows, or 64 columns for lines that
// are columns (`columns` 1), so that two units never write one cache line;
// `span` bounds the nodes of a line (a sweep too small to pay for the
// hand-off stays on the calling thread).
using SweepRowsJob = void (*)(const void* fn, SweepContext& c, int32_t first, int32_t last);
void SweepRowsOnBands(SweepContext& c, int32_t lo, int32_t hi, int32_t columns, int64_t span,
                      SweepRowsJob job, const void* fn);
template <class F>
void SweepRows(SweepContext& c, int32_t lo, int32_t hi, int32_t columns, int64_t span,
               const F& rows) {
  if (lo > hi) return;
  SweepRowsOnBands(
      c, lo, hi, columns, span,
      [](const void* fn, SweepContext& bc, int32_t first, int32_t last) {
        (*static_cast<const F*>(fn))(bc, first, last);
      },
      &rows);
}

// Re-projects a node as ProjectNodeToScreen does, growing rect (laid out as
// dirty_rect) instead of the global one.
void ProjectNodeToScreenRect(int32_t i, int32_t j, int32_t node, float height, int32_t* rect);

// Node range of the coordinates [lo, hi] on an axis of `count` nodes at
// pitch p: first = ceil(lo / p), last = floor(hi / p), clamped to the grid.
// 0 when the range lies wholly outside (or is empty, or not finite).
int32_t SweepIndexRange(double lo, double hi, double p, int32_t count, int32_t* first,
                        int32_t* last);
// ceil(v / p) and floor(v / p) kept within [-1, count] (one beyond the grid
// is as good as any).
int32_t SweepFirstIndex(double v, double p, int32_t count);
int32_t SweepLastIndex(double v, double p, int32_t count);

// Columns of row y whose nodes lie within `reach` of the line through
// (sx, sy) along (dx, dy) (both non-zero) and whose foot parameter t lies
// in [t_lo, t_hi], with a node of margin, clamped to [i0, i1]. 0 when none.
int32_t SweepStripColumns(const SweepContext& c, double sx, double sy, double dx, double dy,
                          double reach, double t_lo, double t_hi, double y, int32_t i0,
                          int32_t i1, int32_t* first, int32_t* last);

// Makes a negative arc radius positive (with the end radius) and reverses
// both arc directions, in current_motion.
void NormaliseArcRadius();

// Holder or arbor contact of a node cut beyond Rt (general branches).
void SweepHolderContact(SweepContext& c, int32_t i, int32_t j, int32_t idx, float h, double s);

// The per-node update of every branch: node (i, j) = idx, stored height
// h_old above the envelope value v; s is the squared distance the value was
// taken at (the holder-zone test). Paint marks are collected in c.marks.
inline void SweepCutNode(SweepContext& c, int32_t i, int32_t j, int32_t idx, float h_old, float v,
                         double s) {
  if (c.watch_on && idx == c.watched && (!c.watch_final_only || h_old == c.watched_height))
    c.watched_hit = 1;
  c.heights[idx] = v;
  if (c.screen_on) ProjectNodeToScreenRect(i, j, idx, v, c.dirty);
  c.attributes[idx] = c.colour;
  if (c.line_numbers) c.line_numbers[idx] = c.line_value;
  if (c.penki || c.rapid_paint) c.marks->push_back(idx);
  c.lowered = 1;
  if (c.holder_zone && s > c.k.Rt2) SweepHolderContact(c, i, j, idx, v, s);
}

// Lowest profile height (above the tip) at squared distance s or beyond:
// the skip bound of a scan that moves away from the path.
double SweepSkipFloor(const KernelProfile& k, double s);

// Envelope height of the profile copy (see ToolEnvelopeHeight).
double SweepEnvelope(const KernelProfile& k, double z, double zc, double r, double s);

// Profiles whose cutter is a flat bottom, a corner arc from the axis (or
// none) and a side line: the common tools, evaluated inline.
inline bool SweepSimpleProfile(const KernelProfile& k) {
  return !k.oval && (k.bottom_slope == 0.0 || !(k.Xc2 > 0.0)) && (k.Xl == 0.0 || !(k.Xs2 > k.Xc2));
}
inline double SweepEnvelopeInline(const KernelProfile& k, bool simple, double z, double zc,
                                  double r, double s) {
  if (simple && s <= k.Rt2) {
    if (s <= k.Xc2) return z;
    if (s <= k.Xs2) return s < k.R2 ? zc - std::sqrt(k.R2 - s) : zc;
    return z + r * k.side_slope + k.side_offset;
  }
  return SweepEnvelope(k, z, zc, r, s);
}

// A tool whose outline falls somewhere within the squared search radius
// Rs2 (it dips below its tip, or steps down between zones): 1, else 0.
int32_t SweepProfileFalls(const KernelProfile& k, double Rs2);
// Such a tool: each node takes the lowest envelope over every distance at
// which the tool passes it, behind the start included where it reaches lower
// than at the start (cutting/sweep_dipping.cpp). The straight move has no Z
// change; the arc is given by its centre in grid coordinates and its node
// box, which includes the start's reach.
void SweepDippingLine(SweepContext& c);
void SweepDippingXYArc(SweepContext& c, double Cx, double Cy, int32_t i0, int32_t i1, int32_t j0,
                       int32_t j1);

// Ball branches (cutting/ball_sweeps.cpp). Return 0, or -1 for a refused
// move (nothing cut).
int32_t SweepBallRamp(SweepContext& c);
int32_t SweepBallVerticalArc(SweepContext& c);

inline double SweepSafeSqrt(double v) { return std::sqrt(v > 0.0 ? v : 0.0); }
