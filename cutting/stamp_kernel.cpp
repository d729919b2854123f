// Stamping kernel: step set-up, the per-row band work, the merge of the band
// results and the node operations. See cutting/stamp_kernel.h.
#include "cutting/stamp_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/cut_threads.h"
#include "cutting/move_steps.h"
#include "cutting/stamp_bands.h"
#include "display/view_camera.h"
#include "workpiece/work_grid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

// What the bands read sits on cache lines of its own, apart from what the
// calling thread writes every step: a line written by one processor must be
// fetched again by every other that reads it.
alignas(64) KernelGrid kernel_grid;
alignas(64) double kernel_step_point[3] = {0, 0, 0};
double kernel_control_point[3] = {0, 0, 0};
double kernel_previous_point[3] = {0, 0, 0};
alignas(64) KernelStepParams kernel_step;
alignas(64) KernelProfile kernel_profile;
BandResult band_results[MAX_CUT_BANDS + 1];
std::vector<float> kernel_row_volume;
std::vector<double> kernel_row_volume_weighted;
alignas(64) int32_t kernel_force_general_path = 0;
int32_t kernel_wide_spans = 1;
int32_t kernel_band_pacing = 1;
int32_t kernel_band_balance = 1;
uint32_t kernel_band_edge_seed = 0;
alignas(64) int64_t kernel_holder_clear_steps = 0;
int64_t kernel_single_paced_steps = 0;

void BindKernelGrid(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                    int32_t ny, int32_t last_i, int32_t last_j, double node_area) {
  // Every step binds the grid again: stored only when it changed, so that
  // the bands keep the line in their caches.
  KernelGrid g;
  g.heights = heights;
  g.attributes = attributes;
  g.line_numbers = line_numbers;
  g.nx = nx;
  g.ny = ny;
  g.last_i = last_i;
  g.last_j = last_j;
  g.node_area = node_area;
  if (std::memcmp(&g, &kernel_grid, sizeof(KernelGrid)) != 0) kernel_grid = g;
}

void BindKernelGridToWorkGrid() {
  BindKernelGrid(grid_heights, grid_attributes, keep_line_numbers ? grid_line_numbers : nullptr,
                 grid_nx, grid_ny, grid_last_i, grid_last_j, grid_node_area);
}

// The raw control points are kept for the direction of the move, where the origin cancels out. The
// step point is shifted in X and Y so that dividing by the pitch gives a node index; Z stays as it
// is. With an origin of (100, 50), the control point (110, 55, -2) becomes (10, 5, -2).
void StoreStepPoint(const double control[3], const double previous[3]) {
  for (int k = 0; k < 3; ++k) {
    kernel_control_point[k] = control[k];
    kernel_previous_point[k] = previous[k];
  }
  kernel_step_point[0] = control[0] - grid_origin[0];
  kernel_step_point[1] = control[1] - grid_origin[1];
  kernel_step_point[2] = control[2];
}

namespace {

// Copies only the cache lines that differ, so that the values the bands
// read unchanged from step to step stay in their caches.
void CopyChangedLines(void* dst, const void* src, size_t bytes) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  // Blocks are counted from the start of the struct and the last one may be short: 150 bytes are
  // compared as 64, 64 and 22. The comparison sees padding as well, so callers zero their struct
  // first; otherwise equal values could still look changed.
  for (size_t at = 0; at < bytes; at += 64) {
    const size_t n = std::min<size_t>(64, bytes - at);
    if (std::memcmp(d + at, s + at, n) != 0) std::memcpy(d + at, s + at, n);
  }
}

}  // namespace

// Has to run before the bands start, since they read kernel_step directly. The byte copy is valid
// only while the struct is trivially copyable, which the assertion enforces.
void SetKernelMoveParams(const KernelStepParams& params) {
  static_assert(std::is_trivially_copyable_v<KernelStepParams>);
  CopyChangedLines(&kernel_step, &params, sizeof(KernelStepParams));
}

// Clears what belongs to a single step. surface_state, work_state, watched_node_hit,
// needed_lengths and the dirty rectangle are not assigned here, so what earlier steps left in them
// remains and the merge adds to it.
void ResetStepResults() {
  hit_taper = 0;
  hit_arbor = 0;
  hit_attachment = 0;
  hit_over_length = 0;
  hit_over_chip = 0;
  clearance_contact = 0;
  stock_lowered = 0;
  removed_volume = 0.0;
  removed_volume_weighted = 0.0;
  ResetCutRadiusExtremes();
  step_cut_class = STEP_CUT_NOTHING;
}


// ---------------------------------------------------------------------------
// Node operations on the bound grid (calling thread).

int32_t CurrentCutLineNumber() {
  int32_t line = nc_program.program_depth > 0 ? nc_program.read_line_no
                                              : current_motion.motion_line_no;
  return current_motion.comp_motion_flag ? -line : line;
}

void StampCutLineNumber(int32_t cell) {
  // The cell count is formed in 64 bits, because nx * ny could overflow 32 bits before the
  // comparison.
  if (!kernel_grid.line_numbers || cell < 0 ||
      int64_t{cell} >= int64_t{kernel_grid.nx} * kernel_grid.ny)
    return;
  kernel_grid.line_numbers[cell] = CurrentCutLineNumber();
}

void MarkPaintNeighbourhood(int32_t node, int32_t column, int32_t row) {
  (void)node;
  if (!kernel_grid.attributes) return;
  const int32_t nx = kernel_grid.nx;
  // The 3 by 3 block is clipped to the grid, so a corner node marks four nodes. Bits are only set,
  // which makes the order of calls and repeated calls irrelevant. The block reaches into the rows
  // above and below, which may belong to another band, so this must not be called from a band.
  for (int32_t j = std::max(row - 1, 0); j <= std::min(row + 1, kernel_grid.last_j); ++j)
    for (int32_t i = std::max(column - 1, 0); i <= std::min(column + 1, kernel_grid.last_i); ++i)
      kernel_grid.attributes[i + static_cast<int64_t>(j) * nx] |= 0x01;
}

void TrackCutRadiusRange(double squared_distance, double node_z, double tip_z) {
  cut_radius_range.recorded = 1;
  cut_radius_range.tool_no = current_tool_no;
  for (int k = 0; k < 3; ++k) cut_radius_range.control_point[k] = control_point[k];
  // Both comparisons below are strict, so of several nodes at the same distance the first one
  // supplies the depth. The band version, Track, follows the same rule and adds sequence numbers
  // for the merge.
  const double d = std::sqrt(std::max(0.0, squared_distance));
  if (d < cut_radius_range.min_distance) {
    cut_radius_range.min_distance = d;
    cut_radius_range.min_depth = node_z - tip_z;
  }
  if (d > cut_radius_range.max_distance) {
    cut_radius_range.max_distance = d;
    cut_radius_range.max_depth = node_z - tip_z;
  }
}

// ---------------------------------------------------------------------------
// Node box.

int32_t GetNodeBoxOfCircle(const double position[2], double radius, double pitch, int32_t nx,
                           int32_t ny, int32_t sweep_direction, double dx, double dy,
                           int32_t* i0, int32_t* i1, int32_t* j0, int32_t* j1) {
  // The negated tests also turn away NaN. On a return of 0 the four outputs are left unwritten, so
  // a caller must not read them.
  if (!(pitch > 0.0) || nx <= 0 || ny <= 0 || !(radius >= 0.0)) return 0;
  const double x = position[0];
  const double y = position[1];
  // On a sweep the trailing side of the box stops at the previous tool position, because the
  // circle behind it was cut by the step before. With pitch 0.5, x = 10, radius 3 and dx = 1, a
  // plus X sweep covers columns 18 to 26 instead of 14 to 26. dx and dy are signed, so subtracting
  // them leads back in both directions.
  double lo_x = sweep_direction == SWEEP_PLUS_X ? x - dx : x - radius;
  double hi_x = sweep_direction == SWEEP_MINUS_X ? x - dx : x + radius;
  double lo_y = sweep_direction == SWEEP_PLUS_Y ? y - dy : y - radius;
  double hi_y = sweep_direction == SWEEP_MINUS_Y ? y - dy : y + radius;
  // First index ceil, last index floor (the node at or below the bound).
  double fi0 = std::ceil(lo_x / pitch), fi1 = std::floor(hi_x / pitch);
  double fj0 = std::ceil(lo_y / pitch), fj1 = std::floor(hi_y / pitch);
  // These tests are made on doubles, before the conversion, because converting a value outside the
  // int range is undefined. A result of 1 does not promise a node: with pitch 1, x = 0.5 and
  // radius 0.1 the columns come out as 1 to 0. Bounds can also be -1 or nx, so callers clip them
  // and then check for an empty box.
  if (!(fi0 < nx) || !(fi1 >= 0) || !(fj0 < ny) || !(fj1 >= 0)) return 0;
  // Keep the values inside int range: one beyond the grid is as good as any.
  *i0 = static_cast<int32_t>(std::max(fi0, -1.0));
  *i1 = static_cast<int32_t>(std::min(fi1, static_cast<double>(nx)));
  *j0 = static_cast<int32_t>(std::max(fj0, -1.0));
  *j1 = static_cast<int32_t>(std::min(fj1, static_cast<double>(ny)));
  return 1;
}

// ---------------------------------------------------------------------------
// Profile copy.

void LoadKernelProfile(int32_t radius_mill, int32_t arbor_mode) {
  static_assert(std::is_trivially_copyable_v<KernelProfile>);
  const CurrentTool& t = current_tool_profile;
  static KernelProfile next;
  // Zeroing covers the padding too, which CopyChangedLines compares. The scratch copy is static
  // and shared, so this may run on one thread only, before the bands are started.
  std::memset(static_cast<void*>(&next), 0, sizeof(next));
  KernelProfile& k = next;
  k.tool_type = t.current_tool.type;
  k.oval = t.current_tool.type == TOOL_OVAL;
  k.concave = t.current_tool.corner_radius <= 0.0f;
  k.diameter = t.current_tool.diameter;
  k.R = t.tool_corner_radius;
  k.R2 = t.tool_corner_radius_sq;
  k.Rb = t.bottom_inner_radius;
  k.Rb2 = t.bottom_inner_radius_sq;
  k.bottom_slope = t.bottom_slope;
  k.Xc2 = t.corner_centre_radius_sq;
  k.Xl = t.corner_start_radius;
  k.Zc = t.corner_centre_height;
  k.Xs2 = t.side_start_radius_sq;
  k.side_slope = t.side_slope;
  k.side_offset = t.side_offset;
  k.Rt = t.tool_top_radius;
  k.Rt2 = t.tool_top_radius_sq;
  k.A = t.oval_height;
  k.B2 = t.oval_half_width_sq;
  k.radius_mill_value_sq = t.radius_mill_value_sq;
  k.radial_value = t.current_tool.radial_corner_radius;
  k.corner_offset_value = t.current_tool.corner_centre_offset;
  k.vertical_gap_sq = t.vertical_gap_sq;
  k.Rh = t.holder_radius;
  k.Rh2 = t.holder_radius_sq;
  k.neck_slope = t.neck_slope;
  k.neck_inner_slope = t.neck_inner_slope;
  k.Rn = t.neck_radius;
  k.Rn2 = t.neck_radius_sq;
  k.length_kind = t.current_tool_length.kind;
  k.L2 = t.current_tool_length.values[1];
  k.L3 = t.current_tool_length.values[2];
  k.L4 = t.current_tool_length.values[3];
  k.arbor_defined = t.current_arbor.defined != 0;
  k.arbor_kind = t.current_arbor.kind;
  // The clamp keeps the later loops inside the arrays: they go up to section arbor_count + 1, and
  // sr and srsq hold ARBOR_MAX_SECTIONS + 2 entries. The attachment count below is limited for the
  // same reason.
  k.arbor_count = std::clamp(t.current_arbor.count, 0, ARBOR_MAX_SECTIONS);
  for (int i = 0; i < ARBOR_MAX_SECTIONS; ++i) k.section_codes[i] = t.current_arbor.section_codes[i];
  for (int i = 0; i < ARBOR_MAX_SECTIONS + 1; ++i) k.sh[i] = t.section_heights[i];
  for (int i = 0; i < ARBOR_MAX_SECTIONS + 2; ++i) {
    k.sr[i] = t.section_radii[i];
    k.srsq[i] = t.section_radii_sq[i];
  }
  k.mhr2 = t.max_holder_radius_sq;
  k.att_active = t.attachment_check_active;
  k.att_count = std::clamp(t.current_attachment.section_count, 0, ATTACHMENT_MAX_SECTIONS);
  for (int i = 0; i < ATTACHMENT_MAX_SECTIONS + 1; ++i) {
    k.att_radii[i] = t.attachment_radii[i];
    k.att_heights[i] = t.attachment_heights[i];
  }
  k.att_outer = t.attachment_outer_half_width;
  k.tool_clearance = t.tool_clearance;
  k.tool_search_radius_sq = t.tool_search_radius_sq;
  k.tool_search_margin = t.tool_search_margin;
  k.neck_search_radius_sq = t.neck_search_radius_sq;
  k.neck_search_margin = t.neck_search_margin;
  // A corner zone can end beyond the top radius, so the cutter's limit is the largest of the three
  // zone ends; the radius mill ends at Rt. ComputeSkipFloors reads the zone radii, heights and
  // slopes, so it has to come after the fields above.
  k.cutter_limit2 = radius_mill ? k.Rt2 : std::max({k.Rt2, k.Xs2, k.Xc2});
  ComputeSkipFloors(k, arbor_mode);
  // Written only where it changed: the bands keep it in their caches.
  CopyChangedLines(&kernel_profile, &next, sizeof(KernelProfile));
}

// ---------------------------------------------------------------------------
// The band work.

namespace {

enum Zone : int32_t { ZONE_CUTTER = 0, ZONE_NECK = 1, ZONE_HOLDER = 2, ZONE_ATTACHMENT = 3 };
// Names the axis along which the distance is measured for a node that the step has swept over.
// With LATERAL_Y r2 is ddy squared alone, with LATERAL_X ddx squared alone, and with LATERAL_NONE
// the full distance counts.
enum Lateral : int32_t { LATERAL_NONE = 0, LATERAL_Y = 1, LATERAL_X = 2 };

// Rounding at the edge of an arc can leave a tiny negative radicand; it gives 0 here, and so does
// NaN.
inline double SafeSqrt(double v) { return std::sqrt(v > 0.0 ? v : 0.0); }

// r2 of node i of a span exactly as the per-node work forms it: 1 * a + b
// and 0 * a + b are exact.
inline double SpanR2(double x, double p, double cx, double cy, int32_t i) {
  const double ddx = x - i * p;
  return cx * (ddx * ddx) + cy;
}

// The radius of the circle r2 = limit in a row at squared distance cy.
inline double RowReach(double limit, double cy) { return std::sqrt(limit - cy > 0.0 ? limit - cy : 0.0); }

// Height of the cutter surface above the tip at distance r (r2 = r*r), in
// the bottom, corner and side zones.
inline double CutterProfile(const KernelProfile& k, double r2, double r) {
  // The zones are tested from the axis outward, and a radius exactly on a limit belongs to the
  // inner zone. FastRun, SpanRun and the floors use the same <= comparisons; a different choice in
  // one of them would change the height of a node lying on the limit.
  if (r2 <= k.Xc2) {
    if (k.bottom_slope == 0.0) return 0.0;
    // A quarter ellipse of height A: with A = 4 and B2 = 25, r = 3 gives 4 * (1 - 0.8) = 0.8, and
    // from r = 5 on the height stays 4. The slope test comes first, so this branch is reached only
    // with a non-zero bottom_slope.
    if (k.oval) {
      if (r2 >= k.B2) return k.A;
      return k.A * (1.0 - SafeSqrt(1.0 - r2 / k.B2));
    }
    if (k.Rb == 0.0) return r * k.bottom_slope;
    if (r2 > k.Rb2) return (r - k.Rb) * k.bottom_slope;
    return 0.0;
  }
  if (r2 <= k.Xs2) {
    // With Xl = 0 the arc is centred on the axis: R = 5, Zc = 5 and r = 3 give 5 - sqrt(25 - 9) =
    // 1. From r = R on, the height stays at Zc.
    if (k.Xl == 0.0) return r2 < k.R2 ? k.Zc - SafeSqrt(k.R2 - r2) : k.Zc;
    if (k.concave) {
      // The concave arc rises from Zc - R at r = Xl. With R = 1, Xl = 4, Zc = 1 and r = 4.4, v is
      // 0.6 and the height 0.8. The convex case below measures v outward from Xl instead: r = 4.6
      // gives v = 0.6 and 1 - 0.8 = 0.2.
      double v = k.R - r + k.Xl;
      return v >= k.R ? k.Zc - k.R : k.Zc - k.R + SafeSqrt(k.R2 - v * v);
    }
    double v = r - k.Xl;
    return v >= k.R ? k.Zc : k.Zc - SafeSqrt(k.R2 - v * v);
  }
  return r * k.side_slope + k.side_offset;
}

// An infinite slope gives an infinite height, or NaN when multiplied by a width of 0. Both become
// a huge value that no minimum picks up.
double Finite(double v) { return std::isfinite(v) ? v : 1e300; }

}  // namespace

// Floors of the quick skip (see KernelProfile). Each zone piece is monotone,
// so its lowest value is at one of its ends.
void ComputeSkipFloors(KernelProfile& k, int32_t arbor_mode) {
  // The floors are built from the outermost zone inward, each starting from the one outside it, so
  // each is the lowest height from its own zone outward. If the neck is lowest at 30 but the
  // holder at 25, the neck floor is 25. With arbor_mode 0 the outer floors stay huge, because
  // nothing beyond the cutter is touched then.
  const double inf = 1e300;
  double att = inf, holder = inf, neck = inf;
  if (arbor_mode >= 1) {
    if (k.att_active)
      for (int32_t s = 0; s < k.att_count; ++s) att = std::min(att, k.att_heights[s]);
    holder = att;
    if (k.arbor_defined) {
      for (int32_t s = 0; s <= k.arbor_count && s <= ARBOR_MAX_SECTIONS; ++s)
        holder = std::min(holder, k.sh[s]);
    }
    neck = holder;
    // A neck zone exists only where the holder is wider than the top radius. LENGTH_3 has two
    // cones, Rt to Rn and Rn to Rh. Both ends of a cone are taken, so that a slope of either sign
    // is covered.
    if (k.Rh2 > k.Rt2) {
      if (k.length_kind == LENGTH_3) {
        if (k.Rn > k.Rt) {
          neck = std::min(neck, k.L2);
          neck = std::min(neck, Finite(k.L2 + (k.Rn - k.Rt) * k.neck_inner_slope));
        }
        neck = std::min(neck, k.L2 + k.L3);
        neck = std::min(neck, Finite(k.L2 + k.L3 + (k.Rh - k.Rn) * k.neck_slope));
      } else {
        neck = std::min(neck, k.L2);
        neck = std::min(neck, Finite(k.L2 + (k.Rh - k.Rt) * k.neck_slope));
      }
    }
  }
  double side = neck;
  if (k.Rt2 > k.Xs2) {
    const double xs = std::sqrt(k.Xs2);
    side = std::min({side, xs * k.side_slope + k.side_offset, k.Rt * k.side_slope + k.side_offset});
  }
  const double xc = std::sqrt(k.Xc2);
  double corner = side;
  // CutterProfile counts r2 = Xc2 as bottom, so the corner's own height at its inner edge can be
  // had only from the next larger number. Without that probe, a corner starting lower than the
  // bottom ends would be missing from the floor.
  if (k.Xs2 > k.Xc2) {
    corner = std::min({corner, CutterProfile(k, k.Xs2, std::sqrt(k.Xs2))});
    // Just beyond the bottom zone: the corner formula at Xc.
    const double probe2 = std::nextafter(k.Xc2, inf);
    corner = std::min(corner, CutterProfile(k, probe2, std::sqrt(probe2)));
  }
  double bottom = std::min(corner, CutterProfile(k, k.Xc2, xc));
  k.floor_attachment = att;
  k.floor_holder = holder;
  k.floor_neck = neck;
  k.floor_side = side;
  k.floor_corner = corner;
  k.floor_bottom = bottom;
  // Every bottom zone is 0 on the axis.
  k.floor_start = std::min(0.0, bottom);
}

namespace {

// Radius mill inside Rt.
inline double RadiusMillProfile(const KernelProfile& k, double r2, double r) {
  // A flat core at radial_value, then an arc that is lowest at r = Xl and rises to both sides.
  // With Xl = 5, R = 3 and Zc = 3, r = 5 gives 0 and r = 3.2 gives 3 - 2.4 = 0.6. Since the height
  // falls before it rises, CutRow holds back the quick skip for this tool.
  if (r2 <= k.radius_mill_value_sq) return k.radial_value;
  double v = k.Xl - r;
  return k.Zc - SafeSqrt(k.R2 - v * v);
}

// Radius mill widened by the clearance (absolute z).
inline double RadiusMillClearance(const KernelProfile& k, const KernelStepParams& s, double r) {
  const double tc = k.tool_clearance;
  if (r < k.Xl && r + tc <= k.corner_offset_value) return s.tool_position[2] + k.radial_value;
  // The distance from the arc's lowest point is shortened by the clearance on both sides, which
  // widens the arc without moving it. With Xl = 5 and a clearance of 0.2, a node at r = 3 gets the
  // height that the bare tool has at r = 3.2. Inside the clearance u is 0, the lowest point.
  double u = std::fabs(r - k.Xl) - tc;
  if (u < 0.0) u = 0.0;
  return s.corner_centre_z - SafeSqrt(k.R2 - u * u);
}

// Records one contact in the given accumulator. The sequence number goes up on each call, even
// when no extreme changes, so that PickMin and PickMax can tell which of two equal distances came
// first. Setting tracked is what makes the merge read the accumulators and the next
// ResetBandResult clear them.
inline void Track(BandResult& res, RangeAcc& acc, double r2, double z, double tip) {
  res.tracked = 1;
  const double d = std::sqrt(r2 > 0.0 ? r2 : 0.0);
  const int64_t seq = ++res.seq;
  if (d < acc.min_d) {
    acc.min_d = d;
    acc.min_depth = z - tip;
    acc.min_seq = seq;
    acc.has_min = 1;
  }
  if (d > acc.max_d) {
    acc.max_d = d;
    acc.max_depth = z - tip;
    acc.max_seq = seq;
    acc.has_max = 1;
  }
}

// The class of a step from the set of node classes it cut (bit n for class
// n). One pass in node order gives the same: the first node's class, turned
// into "mixed" by any unclassed node or by both up and down; a vertical
// step has only vertical nodes.
inline int32_t ClassFromMask(uint32_t mask) {
  if (mask == 0) return STEP_CUT_NOTHING;
  if (mask & (1u << STEP_CUT_VERTICAL)) return STEP_CUT_VERTICAL;
  if ((mask & (1u << STEP_CUT_MIXED)) ||
      ((mask & (1u << STEP_CUT_UP)) && (mask & (1u << STEP_CUT_DOWN))))
    return STEP_CUT_MIXED;
  return (mask & (1u << STEP_CUT_UP)) ? STEP_CUT_UP : STEP_CUT_DOWN;
}

// Profile height of the bottom, corner and side zones; the square root of
// r2 is taken only where a zone needs the distance itself.
inline double CutterProfileOf(const KernelProfile& k, double r2) {
  // Has to return the same heights as CutterProfile: the skip floors are computed with that
  // function and the nodes are cut with this one, so a difference could make the skip pass over a
  // node that should be cut.
  if (r2 <= k.Xc2) {
    if (k.bottom_slope == 0.0) return 0.0;
    return CutterProfile(k, r2, std::sqrt(r2));
  }
  if (r2 <= k.Xs2) {
    if (k.Xl == 0.0) return r2 < k.R2 ? k.Zc - SafeSqrt(k.R2 - r2) : k.Zc;
    return CutterProfile(k, r2, std::sqrt(r2));
  }
  return std::sqrt(r2) * k.side_slope + k.side_offset;
}

// Cut-direction class of a lowered node and its attribute bits from the
// cross product kk of the move and the node offset (the fast paths).
inline int32_t CutClassOf(bool vertical, double kk, uint8_t* bits) {
  if (vertical) {
    *bits = ATTR_CLASS_VERTICAL;
    return STEP_CUT_VERTICAL;
  }
  *bits = kk < 0.0 ? ATTR_CLASS_UPCUT : (kk > 0.0 ? ATTR_CLASS_DOWNCUT : 0);
  // For a move in plus X, kk has the sign of ddy, the tool's y minus the node's. A node left of
  // the travel has ddy < 0 and is classed as up, one on the right as down. A node exactly on the
  // path gets no class bits and makes the step mixed.
  return kk < 0.0 ? STEP_CUT_UP : (kk > 0.0 ? STEP_CUT_DOWN : STEP_CUT_MIXED);
}

class BandCutter {
 public:
  BandCutter(const KernelStepParams& s, const KernelProfile& k, const KernelGrid& g,
             BandResult& res)
      : s_(s), k_(k), g_(g), res_(res) {
    // Steps whose cuts only lower, classify and number nodes.
    // A watched node outside the step's box cannot be cut by it.
    const int32_t nx = g.nx > 0 ? g.nx : 1;
    const int32_t wj = s.watched_node / nx, wi = s.watched_node - wj * nx;
    const bool watched_in_box = s.watch_on && wj >= s.box_first_row && wj <= s.box_last_row &&
                                wi >= s.box_first_column && wi <= s.box_last_column;
    fast_path_ = kernel_force_general_path != 1 && !s.clearance_check && !s.radius_mill &&
                 !s.penki_mark && !s.rapid_contact &&
                 !(k.vertical_gap_sq > 0.0 && s.chip_mode >= 1) && s.height_mode == 0 &&
                 !s.volume_on && !watched_in_box &&
                 !(s.arbor_mode >= 3 && k.cutter_limit2 > k.Rt2);
    // Ball, flat, bull, taper and general tools with the arbor check off or
    // measuring: the row spans of each profile zone in one branch-free loop.
    // With the check cutting, a step whose parts beyond the cutter all stand
    // above the highest stock touches nothing beyond the cutter: its runs
    // end there, as with the check off.
    holder_clear_ = !s.radius_mill && s.arbor_mode >= 2 && s.tool_position[2] + k.floor_neck > s.stock_top_z;
    span_path_ = fast_path_ && kernel_force_general_path != 2 && (s.arbor_mode <= 1 || holder_clear_) &&
                 !k.oval &&
                 (k.tool_type == TOOL_BALL || k.tool_type == TOOL_FLAT ||
                  k.tool_type == TOOL_BULL || k.tool_type == TOOL_TAPER_BALL ||
                  k.tool_type == TOOL_GENERAL);
    inv_pitch_ = 1.0 / s.pitch;
    cutter_reach_ = std::sqrt(k.cutter_limit2 > 0.0 ? k.cutter_limit2 : 0.0);
  }

  void CutRow(int32_t j);

 private:
  // The common case of a run: no clearance test, not the radius mill. Nodes
  // beyond the cutter and cuts with more to do than lower, classify and
  // number the node go through Node and Cut.
  // Returns the first node it left to the general work; *ended when the
  // run is over.
  int32_t FastRun(int32_t j, float* hrow, uint8_t* arow, int32_t start, int32_t end, int32_t dir,
                  int32_t lateral, double ddy, double* running, bool* ended);
  // The same work as FastRun over whole zone spans of the run; the running
  // height for the general work after the span is replayed from the saved
  // heights and envelopes only in measuring mode (with the check off, nothing
  // beyond the cutter is touched).
  int32_t SpanRun(int32_t j, float* hrow, uint8_t* arow, int32_t start, int32_t end, int32_t dir,
                  int32_t lateral, double ddy, double* running, bool* ended);
  // Returns false when the run ends.
  bool Node(int32_t i, int32_t j, float* hrow, uint8_t* arow, double ddx, double ddy, double r2,
            double ex, double ey, double& running, bool skip_on);
  void Measure(int32_t zone, float h, double r2, double env);
  void Cut(int32_t i, int32_t j, float* hrow, uint8_t* arow, float h, float envf, double env,
           double ddx, double ddy, double r2);
  void Mark(int32_t idx) {
    res_.marks.push_back(idx);
    res_.has_marks = 1;
  }
  // A drawn node's screen point at its new height; the touched rectangle
  // takes both its old and its new place.
  void ProjectCutNode(int32_t i, int32_t j, int64_t idx, float envf);
  void GrowDirtyBand(int32_t x, int32_t y) {
    if (!res_.dirty_touched) {
      res_.dirty_touched = 1;
      res_.dirty[0] = res_.dirty[2] = x;
      res_.dirty[1] = res_.dirty[3] = y;
      return;
    }
    if (x > res_.dirty[0]) res_.dirty[0] = x;
    if (y > res_.dirty[1]) res_.dirty[1] = y;
    if (x < res_.dirty[2]) res_.dirty[2] = x;
    if (y < res_.dirty[3]) res_.dirty[3] = y;
  }

  const KernelStepParams& s_;
  bool fast_path_ = false;
  bool span_path_ = false;
  bool holder_clear_ = false;
  const KernelProfile& k_;
  const KernelGrid& g_;
  BandResult& res_;
  double w_row_ = 0.0;
  double inv_pitch_ = 0.0;     // a guess's 1/p
  double cutter_reach_ = 0.0;  // sqrt of the cutter's squared limit
  bool row_on_lattice_ = false;
  // Summed per row and then over the rows in row order, so the float rounding does not depend on
  // how many bands shared the rows.
  float row_volume_ = 0.0f;
  double row_volume_weighted_ = 0.0;
};

// Runs of at most this many nodes take the short run loop on the span path.
constexpr int32_t kShortSpanRun = 4;

void BandCutter::CutRow(int32_t j) {
  const double p = s_.pitch;
  const double x = s_.tool_position[0];
  const double y = s_.tool_position[1];
  const double ddy = y - j * p;
  const double ddy2 = ddy * ddy;
  w_row_ = g_.node_area * ((j == 0 || j == g_.last_j) ? 0.5 : 1.0);
  row_on_lattice_ = s_.display_step <= 1 || j % s_.display_step == 0 || j == 0 || j == g_.last_j;
  row_volume_ = 0.0f;
  row_volume_weighted_ = 0.0;
  float* hrow = g_.heights + static_cast<int64_t>(j) * g_.nx;
  uint8_t* arow = g_.attributes + static_cast<int64_t>(j) * g_.nx;
  const int32_t sweep = s_.sweep_direction;
  const bool y_behind = (sweep == SWEEP_PLUS_Y && ddy >= 0.0) || (sweep == SWEEP_MINUS_Y && ddy <= 0.0);
  // Along-sweep length of the step, for the radius mill's strip rule.
  const double step_along = std::fabs(sweep == SWEEP_PLUS_X || sweep == SWEEP_MINUS_X ? s_.step_dx
                                                                                     : s_.step_dy);

  for (int run = 0; run < 2; ++run) {
    int32_t start, end, dir;
    int32_t lateral;
    if (run == 0) {
      if (!s_.left_run_present) continue;
      start = s_.left_run_start;
      end = s_.box_first_column;
      dir = -1;
      lateral = sweep == SWEEP_PLUS_X ? LATERAL_Y : (y_behind ? LATERAL_X : LATERAL_NONE);
    } else {
      if (!s_.right_run_present) continue;
      start = s_.right_run_start;
      end = s_.box_last_column;
      dir = 1;
      lateral = sweep == SWEEP_MINUS_X ? LATERAL_Y : (y_behind ? LATERAL_X : LATERAL_NONE);
    }
    // Not the tip itself: a node between the tip and a profile that dips
    // below it would be skipped uncut. The radius mill keeps its own rule.
    double running = s_.tool_position[2] + (s_.radius_mill ? 0.0 : k_.floor_start);
    int32_t first = start;
    if (fast_path_) {
      bool ended = false;
      // A short run, or one the lateral distance alone measures (behind an X
      // sweep: one height for the whole run), costs less in the short run
      // loop than in the spans' set-up.
      const int32_t length = dir < 0 ? start - end + 1 : end - start + 1;
      if (span_path_ && lateral != LATERAL_Y && length > kShortSpanRun) {
        first = SpanRun(j, hrow, arow, start, end, dir, lateral, ddy, &running, &ended);
      } else {
        first = FastRun(j, hrow, arow, start, end, dir, lateral, ddy, &running, &ended);
        // As in the spans: with the check off, or the holder clear of the
        // stock, nothing beyond the cutter is touched.
        if (span_path_ && (s_.arbor_mode == 0 || holder_clear_)) ended = true;
      }
      if (ended) continue;
    }
    // The radius mill skips only from the first node beyond its corner
    // centre on, except behind an X sweep.
    bool skip_on = !s_.radius_mill || lateral == LATERAL_Y;
    for (int32_t i = first; dir < 0 ? i >= end : i <= end; i += dir) {
      const double ddx = x - i * p;
      double r2, ex, ey;
      int32_t lat = lateral;
      if (s_.radius_mill && lat != LATERAL_NONE) {
        const double lateral_offset = std::fabs(lat == LATERAL_Y ? ddy : ddx);
        const double along = std::fabs(lat == LATERAL_Y ? ddx : ddy);
        if (!(lateral_offset >= k_.Xl && along < step_along)) lat = LATERAL_NONE;
      }
      if (lat == LATERAL_Y) {
        r2 = ddy2;
        ex = 0.0;
        ey = ddy;
      } else if (lat == LATERAL_X) {
        r2 = ddx * ddx;
        ex = ddx;
        ey = 0.0;
      } else {
        r2 = ddx * ddx + ddy2;
        ex = ddx;
        ey = ddy;
      }
      if (!skip_on && r2 >= k_.Xc2) skip_on = true;
      if (!Node(i, j, hrow, arow, ddx, ddy, r2, ex, ey, running, skip_on)) break;
    }
  }
  if (s_.volume_on) {
    kernel_row_volume[j] = row_volume_;
    kernel_row_volume_weighted[j] = row_volume_weighted_;
  }
}

int32_t BandCutter::FastRun(int32_t j, float* hrow, uint8_t* arow, int32_t start, int32_t end,
                            int32_t dir, int32_t lateral, double ddy, double* running_io,
                            bool* ended) {
  // Locals, so that the stores into the layers do not force reloads.
  const KernelProfile& k = k_;
  const double p = s_.pitch;
  const double x = s_.tool_position[0];
  const double T = s_.tool_position[2];
  const double ddy2 = ddy * ddy;
  const double cutter2 = k.cutter_limit2, Rt2 = k.Rt2, Rh2 = k.Rh2, mhr2 = k.mhr2;
  const double Xc2 = k.Xc2, Xs2 = k.Xs2;
  const double fb = T + k.floor_bottom, fc = T + k.floor_corner, fs = T + k.floor_side;
  const bool att = k.att_active != 0;
  const bool exempt = s_.measure_exempt != 0;
  const double bottom_slope = k.bottom_slope, R2 = k.R2, Zc = k.Zc, Xl = k.Xl;
  const double side_slope = k.side_slope, side_offset = k.side_offset;
  const bool simple_profile = (bottom_slope == 0.0 || !(Xc2 > 0.0)) && (Xl == 0.0 || !(Xs2 > Xc2));
  const bool fast = s_.fast_run != 0;
  const uint8_t colour = s_.colour_code;
  const uint8_t colour4 = static_cast<uint8_t>(s_.colour_code & ATTR_COLOUR_MASK);
  const bool vertical = s_.vertical_step != 0;
  const double mdx = s_.move_dx, mdy = s_.move_dy;
  int32_t* lrow = s_.keep_lines ? g_.line_numbers + static_cast<int64_t>(j) * g_.nx : nullptr;
  const int32_t line_value = s_.line_number_value;
  const bool screen = s_.screen_on != 0;
  uint32_t mask = 0;
  bool lowered = false;
  double running = *running_io;
  *ended = false;

  int32_t i = start;
  for (; dir < 0 ? i >= end : i <= end; i += dir) {
    const double ddx = x - i * p;
    const double r2 = lateral == LATERAL_Y ? ddy2
                      : lateral == LATERAL_X ? ddx * ddx
                                             : ddx * ddx + ddy2;
    // Nothing beyond the holder's reach is touched, and the distance only
    // grows along the run.
    if (r2 > mhr2 && !att) {
      *ended = true;
      break;
    }
    // Beyond the cutter: the general per-node work takes the rest of the run.
    if (r2 > cutter2) break;
    const float h = hrow[i];
    double prof;
    if (simple_profile) {
      if (r2 <= Xc2)
        prof = 0.0;
      else if (r2 <= Xs2)
        prof = r2 < R2 ? Zc - SafeSqrt(R2 - r2) : Zc;
      else
        prof = std::sqrt(r2) * side_slope + side_offset;
    } else {
      prof = CutterProfileOf(k, r2);
    }
    const double env = T + prof;
    // The running height of the quick skip, kept exactly for the nodes after
    // the cutter. A node the skip would pass over is not cut here either:
    // its height is at most the floor, and the floor at most its envelope.
    const double floor = r2 <= Xc2 ? fb : (r2 <= Xs2 ? fc : fs);
    const bool evaluated = h > running || (exempt && r2 > Rt2 && r2 <= Rh2);
    const double next = env <= floor ? env : floor;
    running = evaluated ? next : running;
    const float envf = static_cast<float>(env);
    if (!(envf < h)) continue;
    uint8_t bits;
    const int32_t cls = CutClassOf(vertical, mdx * ddy - mdy * ddx, &bits);
    mask |= 1u << cls;
    uint8_t a = fast ? colour : static_cast<uint8_t>((arow[i] & ATTR_BIT7) | bits | colour4);
    // A corner reaching beyond Rt cuts like the holder: the paint bit.
    if (r2 > Rt2 && s_.arbor_mode < 3) a |= 0x01;
    arow[i] = a;
    if (lrow) lrow[i] = line_value;
    hrow[i] = envf;
    if (screen) ProjectCutNode(i, j, static_cast<int64_t>(j) * g_.nx + i, envf);
    lowered = true;
  }
  res_.cut_mask |= mask;
  if (lowered) res_.stock_lowered = 1;
  *running_io = running;
  return i;
}

namespace {

// Profile zones of a span, each one formula.
enum SpanZone : int32_t {
  SPAN_BOTTOM_FLAT = 0,
  SPAN_BOTTOM_CONE,    // r * slope
  SPAN_BOTTOM_RING,    // flat to Rb, then a cone
  SPAN_CORNER_ARC,     // corner arc about the axis (Xl = 0)
  SPAN_CORNER_CONVEX,
  SPAN_CORNER_CONCAVE,
  SPAN_SIDE,
};

// Scratch of one thread: the heights of a span before the cut (a node was
// lowered where its height is now below it; no byte-wide flag, which would
// make the vector loop sixteen nodes wide), and for the running height the
// skip heights of its nodes.
thread_local std::vector<float> span_height;
// Both buffers are indexed by grid column and only grow. Outside the current span they hold values
// of earlier rows, so they may be read only over the columns just cut.
thread_local std::vector<double> span_skip;

// Nodes from the start of a run (in its direction) whose r2 is at most
// `limit` (r2 grows along the run, so they are a prefix): a guess from the
// circle of radius `reach` about the row's foot point, settled by the exact
// test of the nodes at its edge (both tested at once: the guess is almost
// always right).
inline int32_t CountWithin(double x, double p, double inv_p, double cx, double cy, int32_t start,
                           int32_t dir, int32_t length, double limit, double reach) {
  if (length <= 0) return 0;
  if (cx == 0.0) return SpanR2(x, p, cx, cy, start) <= limit ? length : 0;
  // Only a guess, so a multiplication by 1/p and a truncation (negative
  // guesses give 0) do.
  const double v = (reach - std::fabs(x - start * p)) * inv_p;
  int32_t m = v >= length ? length : (v >= 0.0 ? static_cast<int32_t>(v) + 1 : 0);
  const auto within = [&](int32_t q) { return SpanR2(x, p, cx, cy, start + dir * q) <= limit; };
  const bool up = (m < length) & within(m);
  const bool down = (m > 0) & !within(m - 1);
  if (up | down) {
    while (m < length && within(m)) ++m;
    while (m > 0 && !within(m - 1)) --m;
  }
  return m;
}

// The values one span needs, gathered so that the loop can copy them into locals. r2 is formed as
// cx * ddx * ddx + cy, which covers the three lateral cases without a branch. saved_skip is null
// unless the running height is needed afterwards.
struct SpanTerms {
  double x, p, cx, cy, T;
  double bottom_slope, Rb, Rb2, R, R2, Zc, Xl, side_slope, side_offset;
  double skip_floor;
  float* hrow;
  float* saved_h;
  double* saved_skip;
};

// Every value is computed before it is selected, so that the loop has no
// branch and vectorises (this file is built without errno from sqrt; the
// arcs clamp with max, which the compiler does not turn back into a branch,
// and q is never NaN).
// Heights of nodes lo..hi (ascending) of one zone: min(height, envelope),
// the heights before the cut; returns whether any node was lowered. With
// kSave also the skip heights.
template <int32_t kZone, bool kSave>
[[gnu::always_inline]] inline int32_t CutSpanHeights(const SpanTerms& terms, float* __restrict hrow,
                                                     float* __restrict saved_h, double* __restrict saved_skip,
                                                     int32_t lo, int32_t hi) {
  const SpanTerms t = terms;  // in registers, not reloaded after the stores
  int32_t any = 0;
#pragma GCC ivdep
  for (int32_t i = lo; i <= hi; ++i) {
    const double ddx = t.x - i * t.p;
    const double r2 = t.cx * (ddx * ddx) + t.cy;
    double prof;
    if constexpr (kZone == SPAN_BOTTOM_FLAT) {
      prof = 0.0;
    } else if constexpr (kZone == SPAN_BOTTOM_CONE) {
      prof = std::sqrt(r2) * t.bottom_slope;
    } else if constexpr (kZone == SPAN_BOTTOM_RING) {
      const double cone = (std::sqrt(r2) - t.Rb) * t.bottom_slope;
      prof = r2 > t.Rb2 ? cone : 0.0;
    } else if constexpr (kZone == SPAN_CORNER_ARC) {
      const double q = t.R2 - r2;
      const double arc = t.Zc - std::sqrt(std::max(q, 0.0));
      prof = r2 < t.R2 ? arc : t.Zc;
    } else if constexpr (kZone == SPAN_CORNER_CONVEX) {
      const double v = std::sqrt(r2) - t.Xl;
      const double q = t.R2 - v * v;
      const double arc = t.Zc - std::sqrt(std::max(q, 0.0));
      prof = v >= t.R ? t.Zc : arc;
    } else if constexpr (kZone == SPAN_CORNER_CONCAVE) {
      const double v = t.R - std::sqrt(r2) + t.Xl;
      const double q = t.R2 - v * v;
      const double arc = t.Zc - t.R + std::sqrt(std::max(q, 0.0));
      prof = v >= t.R ? t.Zc - t.R : arc;
    } else {
      prof = std::sqrt(r2) * t.side_slope + t.side_offset;
    }
    const double env = t.T + prof;
    const float envf = static_cast<float>(env);
    const float h = hrow[i];
    const int32_t low = envf < h;
    saved_h[i] = h;
    if constexpr (kSave) saved_skip[i] = env <= t.skip_floor ? env : t.skip_floor;
    hrow[i] = low ? envf : h;
    any |= low;
  }
  return any;
}

template <bool kSave>
[[gnu::always_inline]] inline int32_t CutSpanZoneBody(int32_t zone, const SpanTerms& t, int32_t lo, int32_t hi) {
  switch (zone) {
    case SPAN_BOTTOM_FLAT: return CutSpanHeights<SPAN_BOTTOM_FLAT, kSave>(t, t.hrow, t.saved_h, t.saved_skip, lo, hi);
    case SPAN_BOTTOM_CONE: return CutSpanHeights<SPAN_BOTTOM_CONE, kSave>(t, t.hrow, t.saved_h, t.saved_skip, lo, hi);
    case SPAN_BOTTOM_RING: return CutSpanHeights<SPAN_BOTTOM_RING, kSave>(t, t.hrow, t.saved_h, t.saved_skip, lo, hi);
    case SPAN_CORNER_ARC: return CutSpanHeights<SPAN_CORNER_ARC, kSave>(t, t.hrow, t.saved_h, t.saved_skip, lo, hi);
    case SPAN_CORNER_CONVEX: return CutSpanHeights<SPAN_CORNER_CONVEX, kSave>(t, t.hrow, t.saved_h, t.saved_skip, lo, hi);
    case SPAN_CORNER_CONCAVE: return CutSpanHeights<SPAN_CORNER_CONCAVE, kSave>(t, t.hrow, t.saved_h, t.saved_skip, lo, hi);
    default: return CutSpanHeights<SPAN_SIDE, kSave>(t, t.hrow, t.saved_h, t.saved_skip, lo, hi);
  }
}

// The zone loops are compiled once for the baseline processor and, where the
// compiler can target them, once more for 256-bit vectors, taken on a
// processor that has them for spans of at least kWideSpan nodes (shorter
// ones gain nothing from the wider loop's set-up). Without contracted
// multiply-adds (the file is built with -ffp-contract=off) every operation
// rounds as in the baseline loop: the same bytes.
constexpr int32_t kWideSpan = 16;
#if defined(__x86_64__) && defined(__GNUC__)
#define KIRUTA_WIDE_SPANS 1
template <bool kSave>
[[gnu::target("avx2")]] int32_t CutSpanZoneWide(int32_t zone, const SpanTerms& t, int32_t lo, int32_t hi) {
  return CutSpanZoneBody<kSave>(zone, t, lo, hi);
}
// Asked once, before the first step (the processor's features are read
// first: this may run before other constructors).
const bool wide_spans_supported = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

template <bool kSave>
int32_t CutSpanZone(int32_t zone, const SpanTerms& t, int32_t lo, int32_t hi) {
#if defined(KIRUTA_WIDE_SPANS)
  if (hi - lo + 1 >= kWideSpan && kernel_wide_spans && wide_spans_supported)
    return CutSpanZoneWide<kSave>(zone, t, lo, hi);
#endif
  return CutSpanZoneBody<kSave>(zone, t, lo, hi);
}

// Calls f(i), in ascending i, for each node lo..hi whose height is below
// its height before the cut. A raster step lowers only a few nodes of each
// run (its leading edge), so the nodes are tested four at a time.
template <class F>
inline void ForEachLowered(const float* hrow, const float* before, int32_t lo, int32_t hi, F&& f) {
  int32_t i = lo;
#if defined(__SSE2__)
  for (; i + 3 <= hi; i += 4) {
    uint32_t m = static_cast<uint32_t>(
        _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(hrow + i), _mm_loadu_ps(before + i))));
    while (m) {
      f(i + __builtin_ctz(m));
      m &= m - 1;
    }
  }
#endif
  for (; i <= hi; ++i)
    if (hrow[i] < before[i]) f(i);
}

// Attribute bytes (and line numbers) of the lowered nodes of a..b, which
// share one class and paint bit: (byte & keep) | add.
template <bool kLines>
int32_t MarkLowered(const float* __restrict hrow, const float* __restrict before,
                    uint8_t* __restrict arow, int32_t* __restrict lrow, int32_t line, uint8_t keep,
                    uint8_t add, int32_t a, int32_t b) {
  int32_t any = 0;
  for (int32_t i = a; i <= b; ++i) {
    const bool low = hrow[i] < before[i];
    const uint8_t old = arow[i];
    arow[i] = low ? static_cast<uint8_t>((old & keep) | add) : old;
    if constexpr (kLines) lrow[i] = low ? line : lrow[i];
    any |= low;
  }
  return any;
}

}  // namespace

int32_t BandCutter::SpanRun(int32_t j, float* hrow, uint8_t* arow, int32_t start, int32_t end,
                            int32_t dir, int32_t lateral, double ddy, double* running_io,
                            bool* ended) {
  const KernelProfile& k = k_;
  const double p = s_.pitch;
  const double x = s_.tool_position[0];
  const double T = s_.tool_position[2];
  const double ddy2 = ddy * ddy;
  *ended = false;
  const int32_t length = dir < 0 ? start - end + 1 : end - start + 1;
  if (length <= 0) return start;
  // r2 exactly as the per-node work forms it: 1 * a + b and 0 * a + b are
  // exact.
  const double cx = lateral == LATERAL_Y ? 0.0 : 1.0;
  const double cy = lateral == LATERAL_X ? 0.0 : ddy2;
  const auto r2_of = [=](int32_t i) { return SpanR2(x, p, cx, cy, i); };
  const bool att = k.att_active != 0;
  // A limit at or beyond the cutter's keeps the whole prefix.
  const double cutter2 = k.cutter_limit2;
  const double inv_p = inv_pitch_;
  int32_t n = CountWithin(x, p, inv_p, cx, cy, start, dir, length, cutter2,
                          lateral == LATERAL_X ? cutter_reach_ : RowReach(cutter2, cy));
  if (!att && k.mhr2 < cutter2)
    n = std::min(n, CountWithin(x, p, inv_p, cx, cy, start, dir, n, k.mhr2, RowReach(k.mhr2, cy)));
  const int32_t nb =
      k.Xc2 >= cutter2 ? n : CountWithin(x, p, inv_p, cx, cy, start, dir, n, k.Xc2, RowReach(k.Xc2, cy));
  const int32_t nc = std::max(
      nb, k.Xs2 >= cutter2 ? n : CountWithin(x, p, inv_p, cx, cy, start, dir, n, k.Xs2, RowReach(k.Xs2, cy)));
  // Where the run goes on after the span.
  const int32_t after = start + dir * n;
  const bool more = n < length && (att || !(r2_of(after) > k.mhr2));
  if (!more && n < length) *ended = true;
  // With the check off nothing beyond the cutter is touched.
  if ((s_.arbor_mode == 0 || holder_clear_) && n < length) *ended = true;
  const bool keep_running = !*ended && n < length;
  if (n == 0) return after;

  const int32_t nx = g_.nx;
  if (static_cast<int32_t>(span_height.size()) < nx) span_height.resize(nx);
  if (keep_running && static_cast<int32_t>(span_skip.size()) < nx) span_skip.resize(nx);
  SpanTerms t;
  t.x = x;
  t.p = p;
  t.cx = cx;
  t.cy = cy;
  t.T = T;
  t.bottom_slope = k.bottom_slope;
  t.Rb = k.Rb;
  t.Rb2 = k.Rb2;
  t.R = k.R;
  t.R2 = k.R2;
  t.Zc = k.Zc;
  t.Xl = k.Xl;
  t.side_slope = k.side_slope;
  t.side_offset = k.side_offset;
  t.skip_floor = 0.0;
  t.hrow = hrow;
  t.saved_h = span_height.data();
  t.saved_skip = keep_running ? span_skip.data() : nullptr;

  const int32_t bottom_zone = k.bottom_slope == 0.0 ? SPAN_BOTTOM_FLAT
                              : k.Rb == 0.0        ? SPAN_BOTTOM_CONE
                                                   : SPAN_BOTTOM_RING;
  const int32_t corner_zone = k.Xl == 0.0 ? SPAN_CORNER_ARC
                              : k.concave ? SPAN_CORNER_CONCAVE
                                          : SPAN_CORNER_CONVEX;
  // Run positions [from, to) of each zone, cut over ascending columns.
  const struct {
    int32_t zone, from, to;
    double floor;
  } pieces[3] = {{bottom_zone, 0, nb, k.floor_bottom},
                 {corner_zone, nb, nc, k.floor_corner},
                 {SPAN_SIDE, nc, n, k.floor_side}};
  int32_t any = 0;
  for (const auto& piece : pieces) {
    if (piece.from >= piece.to) continue;
    const int32_t a = start + dir * piece.from, b = start + dir * (piece.to - 1);
    t.skip_floor = T + piece.floor;
    any |= keep_running ? CutSpanZone<true>(piece.zone, t, std::min(a, b), std::max(a, b))
                        : CutSpanZone<false>(piece.zone, t, std::min(a, b), std::max(a, b));
  }

  if (any) {
    // Class, paint bit and line number of the lowered nodes.
    const int32_t lo = std::min(start, start + dir * (n - 1));
    const int32_t hi = std::max(start, start + dir * (n - 1));
    const float* before = span_height.data();
    const bool fast = s_.fast_run != 0;
    const uint8_t colour = s_.colour_code;
    const uint8_t colour4 = static_cast<uint8_t>(s_.colour_code & ATTR_COLOUR_MASK);
    const bool vertical = s_.vertical_step != 0;
    const double mdx = s_.move_dx, mdy = s_.move_dy;
    const double Rt2 = k.Rt2;
    const bool paint = s_.arbor_mode < 3;
    int32_t* lrow = s_.keep_lines ? g_.line_numbers + static_cast<int64_t>(j) * g_.nx : nullptr;
    const int32_t line_value = s_.line_number_value;
    // The class is the sign of mdx * ddy - mdy * ddx, monotone in i (each
    // operation rounds monotonically), and the paint bit marks a suffix of
    // the run (r2 beyond Rt): both are constant over a few pieces of the
    // span, each written in one branch-free loop.
    const bool paint_split = paint && k.cutter_limit2 > Rt2;
    const auto key = [&](int32_t i) {
      const double ddx = x - i * p;
      const double kk = mdx * ddy - mdy * ddx;
      const int32_t sign = vertical ? 0 : (kk < 0.0 ? 1 : (kk > 0.0 ? 2 : 0));
      return sign | ((paint_split && cx * (ddx * ddx) + cy > Rt2) ? 4 : 0);
    };
    uint32_t mask = 0;
    for (int32_t a = lo; a <= hi;) {
      const int32_t ka = key(a);
      int32_t b = hi;
      if (key(hi) != ka) {
        // Last index of the piece that starts at a: key(i) == ka holds on a
        // prefix of a..hi.
        int32_t good = a, bad = hi;
        while (bad - good > 1) {
          const int32_t mid = good + (bad - good) / 2;
          if (key(mid) == ka)
            good = mid;
          else
            bad = mid;
        }
        b = good;
      }
      // The piece's class and bits from its sign.
      uint8_t bits;
      const int32_t cls = CutClassOf(vertical, (ka & 3) == 1 ? -1.0 : ((ka & 3) == 2 ? 1.0 : 0.0), &bits);
      const uint8_t paint_bit = (ka & 4) ? 0x01 : 0;
      const uint8_t keep = fast ? 0 : ATTR_BIT7;
      const uint8_t add = static_cast<uint8_t>((fast ? colour : (bits | colour4)) | paint_bit);
      const int32_t any = lrow ? MarkLowered<true>(hrow, before, arow, lrow, line_value, keep, add, a, b)
                               : MarkLowered<false>(hrow, before, arow, nullptr, 0, keep, add, a, b);
      if (any) mask |= 1u << cls;
      a = b + 1;
    }
    if (s_.screen_on)
      ForEachLowered(hrow, before, lo, hi,
                     [&](int32_t i) { ProjectCutNode(i, j, static_cast<int64_t>(j) * nx + i, hrow[i]); });
    res_.cut_mask |= mask;
    res_.stock_lowered = 1;
  }

  if (keep_running) {
    // The running height of the quick skip over the span, in run order.
    const bool exempt = s_.measure_exempt != 0;
    const double Rt2 = k.Rt2, Rh2 = k.Rh2;
    double running = *running_io;
    for (int32_t m = 0, i = start; m < n; ++m, i += dir) {
      const bool evaluated =
          span_height[i] > running || (exempt && r2_of(i) > Rt2 && r2_of(i) <= Rh2);
      running = evaluated ? span_skip[i] : running;
    }
    *running_io = running;
  }
  return after;
}

// Handles one node completely: clearance test, quick skip, zone and envelope height, then
// measuring or cutting. It returns true for a node that is merely skipped and false only beyond
// the holder's reach without an attachment, where the nodes further out are out of reach as well.
bool BandCutter::Node(int32_t i, int32_t j, float* hrow, uint8_t* arow, double ddx, double ddy,
                      double r2, double ex, double ey, double& running, bool skip_on) {
  const KernelProfile& k = k_;
  const double T = s_.tool_position[2];
  const float h = hrow[i];

  // Comes before the quick skip, as a node too low to be cut can still count for the clearance.
  // The tool is widened by reading its profile nearer to the axis: with a clearance of 0.5, a node
  // at r = 3.2 is held against the height at 2.7. Distances below the clearance read the profile
  // at 0.
  if (s_.clearance_check) {
    const double r = std::sqrt(r2);
    const double d = r - k.tool_clearance;
    const double d2 = d > 0.0 ? d * d : 0.0;
    if (d2 <= k.Rt2) {
      const double ce =
          s_.radius_mill ? RadiusMillClearance(k, s_, r) : T + CutterProfile(k, d2, d > 0.0 ? d : 0.0);
      int32_t contact = 0;
      // With ce = -5.0, a node at -4.9 is inside. While optimising, one at -5.05 counts as near,
      // because it is within 0.1 below; one at -5.2 has no contact.
      if (h > ce)
        contact = 1;
      else if (s_.optimize && h >= ce - 0.1)
        contact = 2;
      if (contact) {
        if (contact == 1)
          res_.clear_inside = 1;
        else
          res_.clear_near = 1;
        res_.clear_seen = 1;
        Track(res_, res_.clear_all, r2, ce, T);
        // Same call, same sequence number: both accumulators see one call.
        RangeAcc& a = res_.clear_after;
        const double dd = std::sqrt(r2 > 0.0 ? r2 : 0.0);
        if (dd < a.min_d) { a.min_d = dd; a.min_depth = ce - T; a.min_seq = res_.seq; a.has_min = 1; }
        if (dd > a.max_d) { a.max_d = dd; a.max_depth = ce - T; a.max_seq = res_.seq; a.has_max = 1; }
      } else {
        Track(res_, res_.clear_all, r2, ce, T);
        // Nodes without contact enter clear_after only once this band has had a contact. clear_all
        // takes them from the start, for the case that the merge finds a contact in an earlier
        // band.
        if (res_.clear_seen) {
          RangeAcc& a = res_.clear_after;
          const double dd = std::sqrt(r2 > 0.0 ? r2 : 0.0);
          if (dd < a.min_d) { a.min_d = dd; a.min_depth = ce - T; a.min_seq = res_.seq; a.has_min = 1; }
          if (dd > a.max_d) { a.max_d = dd; a.max_depth = ce - T; a.max_seq = res_.seq; a.has_max = 1; }
        }
      }
    }
  }

  // Quick skip: not above the envelope of the previous node of the run.
  if (!(h > running) && skip_on) {
    // An exempt node in the neck ring is evaluated even when it is below the running height,
    // because the taper measurement needs to see it.
    if (!(s_.measure_exempt && r2 > k.Rt2 && r2 <= k.Rh2)) return true;
  }
  // Beyond the holder's reach nothing further out can be touched.
  if (r2 > k.mhr2 && !k.att_active) return false;

  double env;
  int32_t zone;
  if (r2 <= k.cutter_limit2) {
    // Bottom, corner and side (a corner reaching beyond Rt still belongs to
    // the cutter).
    zone = ZONE_CUTTER;
    env = T + (s_.radius_mill ? RadiusMillProfile(k, r2, std::sqrt(r2)) : CutterProfileOf(k, r2));
  } else if (r2 <= k.Rh2) {
    // The neck starts at height L2 on the top radius. For LENGTH_3 a first cone runs to Rn and a
    // second one starts there at L2 + L3. KernelNeckZoneHeight repeats these formulas without the
    // tip height, so both have to be changed together.
    zone = ZONE_NECK;
    const double r = std::sqrt(r2);
    if (k.length_kind == LENGTH_3)
      env = r2 > k.Rn2 ? T + k.L2 + k.L3 + (r - k.Rn) * k.neck_slope
                       : T + k.L2 + (r - k.Rt) * k.neck_inner_slope;
    else
      env = T + k.L2 + (r - k.Rt) * k.neck_slope;
  } else if (!k.arbor_defined || r2 > k.mhr2) {
    zone = ZONE_ATTACHMENT;
    if (!k.att_active) return true;
    const double ax = std::fabs(ex), ay = std::fabs(ey);
    if (ax > k.att_outer || ay > k.att_outer) return true;
    int32_t found = 0;
    env = 0.0;
    // Attachment sections are square: both offsets must be within the half width, and the first
    // section that fits wins. With half widths 20 and 30 for sections 1 and 2, offsets of 25 and 5
    // fall into section 2, whose height is att_heights[1].
    for (int32_t s = 1; s <= k.att_count; ++s) {
      if (ax <= k.att_radii[s] && ay <= k.att_radii[s]) {
        env = T + k.att_heights[s - 1];
        found = 1;
        break;
      }
    }
    if (!found) return true;
  } else {
    zone = ZONE_HOLDER;
    int32_t found = 0;
    env = 0.0;
    if (k.arbor_kind == ARBOR_TRIPLES) {
      for (int32_t s = 1; s <= k.arbor_count + 1; ++s) {
        if (r2 <= k.srsq[s]) {
          if (s == 1 || k.section_codes[s - 2] == 0) {
            env = T + k.sh[s - 1];
          } else {
            // A non-zero code makes this section a cone from the previous height to its own.
            // Between radii 20 and 30 with heights 40 and 50, r = 25 gives f = 0.5 and 45 above
            // the tip. A section of zero width takes the outer height instead of dividing by 0.
            const double span = k.sr[s] - k.sr[s - 1];
            const double f = span > 0.0 ? (std::sqrt(r2) - k.sr[s - 1]) / span : 1.0;
            env = T + k.sh[s - 2] + (k.sh[s - 1] - k.sh[s - 2]) * f;
          }
          found = 1;
          break;
        }
      }
    } else if (k.arbor_kind != ARBOR_STEPS || r2 > k.srsq[0]) {
      for (int32_t s = 1; s <= k.arbor_count; ++s) {
        if (r2 <= k.srsq[s]) {
          env = T + k.sh[s - 1];
          // Here ARBOR_STEPS joins sh[s - 1] to sh[s] by a cone, while the other kinds keep the
          // flat height sh[s - 1]. Nodes within the first radius of ARBOR_STEPS are handled in the
          // branch below.
          if (k.arbor_kind == ARBOR_STEPS) {
            const double span = k.sr[s] - k.sr[s - 1];
            const double f = span > 0.0 ? (std::sqrt(r2) - k.sr[s - 1]) / span : 1.0;
            env += (k.sh[s] - k.sh[s - 1]) * f;
          }
          found = 1;
          break;
        }
      }
    } else {
      env = T + k.sh[0];
      found = 1;
    }
    // A node that no section covers is passed over, and the running height keeps its last value.
    if (!found) return true;
  }
  {
    double floor;
    switch (zone) {
      case ZONE_CUTTER:
        floor = r2 <= k.Xc2 ? k.floor_bottom : (r2 <= k.Xs2 ? k.floor_corner : k.floor_side);
        break;
      case ZONE_NECK: floor = k.floor_neck; break;
      case ZONE_HOLDER: floor = k.floor_holder; break;
      default: floor = k.floor_attachment; break;
    }
    // The running height must not lie above what the profile has further out, or a node under a
    // lower section would be skipped uncut. The floor ensures this; the radius mill has no floors
    // of its own and takes its envelope.
    running = (s_.radius_mill || env <= T + floor) ? env : T + floor;
  }

  // Beyond the cutter the arbor mode decides: 0 leaves the node alone, 1 measures without cutting,
  // and from 2 on the node is cut like any other.
  if (zone != ZONE_CUTTER) {
    if (s_.arbor_mode == 0) return true;
    if (s_.arbor_mode == 1) {
      Measure(zone, h, r2, env);
      return true;
    }
  }
  const float envf = static_cast<float>(env);
  if (!(envf < h)) return true;
  Cut(i, j, hrow, arow, h, envf, env, ddx, ddy, r2);
  return true;
}

// Measuring mode: how long the holder, neck and taper would have to be.
void BandCutter::Measure(int32_t zone, float hf, double r2, double env) {
  const KernelProfile& k = k_;
  const double T = s_.tool_position[2];
  const double h = hf;
  if (zone == ZONE_HOLDER) {
    // e = env - sh0 + protrusion lies below the node: the protrusion must
    // reach node - (env - sh0).
    const double need = h - (env - k.sh[0]);
    if (need > res_.protrusion) res_.protrusion = need;
    return;
  }
  if (zone != ZONE_NECK) return;
  const double r = std::sqrt(r2);
  double g;
  // g is the height the cone has gained at r, with the search margin taken off the distance and 0
  // within the search radius. With Rt = 5, a margin of 0.1 and a slope of 2, r = 7.1 gives g = 4;
  // a node 30 above the tip then needs a neck length of 26.
  if (k.length_kind == LENGTH_3) {
    if (r2 <= k.Rn2)
      g = r2 > k.tool_search_radius_sq ? (r - k.Rt - k.tool_search_margin) * k.neck_inner_slope : 0.0;
    else
      g = k.L3 + (r2 > k.neck_search_radius_sq ? (r - k.Rn - k.neck_search_margin) * k.neck_slope : 0.0);
  } else {
    g = r2 > k.tool_search_radius_sq ? (r - k.Rt - k.tool_search_margin) * k.neck_slope : 0.0;
  }
  const double need_neck = h - T - g;
  if (need_neck > res_.neck_length) res_.neck_length = need_neck;

  // A taper length of -1 means that no taper fits. Once reached it is kept: later nodes leave
  // here, and the merge carries it over from a single band.
  if (res_.taper_dead || !(res_.taper_length >= 0.0)) return;
  if (!(h > T + k.L2 + k.neck_slope * (r - k.Rt))) return;
  if (k.length_kind == LENGTH_3) {
    if (k.L4 <= 0.0) {
      // The amount by which the node rises above the cone starting at L2. With L2 = 20, slope 1,
      // Rt = 5 and r = 7, a node 25 above the tip gives 25 - 20 - 2 = 3.
      const double t = (k.Rt - r) * k.neck_slope + h - T - k.L2;
      if (t > res_.taper_length) res_.taper_length = t;
    } else if (h > T + k.L2 + k.neck_inner_slope * (r - k.Rt)) {
      res_.taper_length = -1.0;
      res_.taper_dead = 1;
    } else {
      const double denom = k.neck_inner_slope - k.neck_slope;
      if (!(denom > 0.0)) {
        // Inner and outer cone alike: no taper length helps.
        res_.taper_length = -1.0;
        res_.taper_dead = 1;
        return;
      }
      // Finds the height at which the inner cone must hand over to the outer one for the outer
      // cone to pass through the node; Rh cancels out. With inner slope 4, outer slope 1, a node 5
      // above L2 and 2 outside Rt, the result is (5 - 2) / 3 * 4 = 4: the inner cone rises 4 over
      // a width of 1, the outer one the last 1.
      const double t = (((k.Rh - r) * k.neck_slope + h - T - k.L2) - (k.Rh - k.Rt) * k.neck_slope) /
                       denom * k.neck_inner_slope;
      if (t > res_.taper_length) res_.taper_length = t;
    }
  } else {
    const double u = r - k.Rt;
    const double f = T + k.L2 + res_.taper_slope * u;
    if (h > f) {
      // A single cone is made steeper until it passes through the node. A node 6 above L2 and 3
      // outside Rt needs slope 2, and with Rh - Rt = 10 that is a taper length of 20. At or inside
      // Rt no slope can clear the node, hence -1.
      if (!(u > 0.0)) {
        res_.taper_length = -1.0;
        res_.taper_dead = 1;
      } else {
        res_.taper_slope = (h - T - k.L2) / u;
        res_.slope_updated = 1;
        res_.taper_length = (k.Rh - k.Rt) * res_.taper_slope;
      }
    }
  }
}

void BandCutter::Cut(int32_t i, int32_t j, float* hrow, uint8_t* arow, float h, float envf,
                     double env, double ddx, double ddy, double r2) {
  const KernelProfile& k = k_;
  const double T = s_.tool_position[2];
  const int32_t idx = static_cast<int32_t>(i + static_cast<int64_t>(j) * g_.nx);

  // Cut-direction class.
  int32_t cls;
  uint8_t cls_bits;
  if (s_.vertical_step) {
    cls = STEP_CUT_VERTICAL;
    cls_bits = ATTR_CLASS_VERTICAL;
  } else {
    const double kk = s_.move_dx * ddy - s_.move_dy * ddx;
    if (kk < 0.0) {
      cls = STEP_CUT_UP;
      cls_bits = ATTR_CLASS_UPCUT;
    } else if (kk > 0.0) {
      cls = STEP_CUT_DOWN;
      cls_bits = ATTR_CLASS_DOWNCUT;
    } else {
      cls = STEP_CUT_MIXED;
      cls_bits = 0;
    }
  }
  uint8_t a;
  if (s_.fast_run)
    a = s_.colour_code;
  else
    a = static_cast<uint8_t>((arow[i] & ATTR_BIT7) | cls_bits | (s_.colour_code & ATTR_COLOUR_MASK));
  res_.cut_mask |= 1u << cls;

  if (s_.keep_lines) g_.line_numbers[idx] = s_.line_number_value;
  res_.stock_lowered = 1;
  if (s_.penki_mark) Mark(idx);

  if (r2 > k.Rt2) {
    if (s_.arbor_mode >= 3) {
      Mark(idx);
      if (r2 <= k.Rh2)
        res_.hit_taper = 1;
      else if (r2 <= k.mhr2)
        res_.hit_arbor = 1;
      else
        res_.hit_attachment = 1;
      res_.surface_hit = 1;
      Track(res_, res_.hits, r2, env, T);
    } else {
      a |= 0x01;
    }
  } else {
    if (s_.rapid_contact) {
      res_.surface_hit = 1;
      Mark(idx);
      Track(res_, res_.hits, r2, env, T);
    } else if (s_.radius_mill) {
      if (s_.chip_mode >= 1 && r2 < k.radius_mill_value_sq) {
        if (s_.chip_mode == 1) {
          const double need = static_cast<double>(h) - env;
          if (need > res_.centre_height) res_.centre_height = need;
        } else {
          Mark(idx);
          res_.hit_over_chip = 1;
          res_.surface_hit = 1;
          Track(res_, res_.hits, r2, env, T);
        }
      }
    } else if (k.vertical_gap_sq > 0.0 && s_.chip_mode >= 1) {
      if (s_.chip_mode == 1) {
        const float need = static_cast<float>(k.diameter * 0.5 - std::sqrt(r2));
        if (need > res_.tip_width) res_.tip_width = need;
      } else if (r2 < k.vertical_gap_sq) {
        Mark(idx);
        res_.hit_over_chip = 1;
        res_.surface_hit = 1;
        Track(res_, res_.hits, r2, env, T);
      }
    }
    if (s_.height_mode == 1) {
      const double need = static_cast<double>(h) - T;
      if (need > res_.flute_length) res_.flute_length = need;
    } else if (s_.height_mode >= 2 && h > s_.flute_top_z) {
      Mark(idx);
      res_.hit_over_length = 1;
      res_.surface_hit = 1;
      Track(res_, res_.hits, r2, env, T);
    }
  }
  arow[i] = a;

  if (s_.volume_on) {
    double dv = (static_cast<double>(h) - static_cast<double>(envf)) * w_row_;
    if (i == 0 || i == g_.last_i) dv *= 0.5;
    if (s_.peak_active || s_.torque_volume) {
      const double r = std::sqrt(r2);
      if (s_.peak_active && static_cast<double>(h) - envf > s_.peak_depth_threshold &&
          k.Rt - r < s_.peak_radius_limit)
        dv *= s_.peak_factor;
      if (s_.torque_volume) row_volume_weighted_ += r * dv;
    }
    row_volume_ += static_cast<float>(dv);
  }

  if (s_.watch_on && idx == s_.watched_node && (!s_.watch_final_only || h == s_.watched_height))
    res_.watched_hit = 1;
  hrow[i] = envf;
  if (s_.screen_on) ProjectCutNode(i, j, idx, envf);
}

void BandCutter::ProjectCutNode(int32_t i, int32_t j, int64_t idx, float envf) {
  // Only the drawn lattice's points are ever read (a new projection of the
  // grid projects those alone), so a node between them changes no picture.
  // The display's marks say which nodes those are without a division.
  if (!s_.screen_points || !row_on_lattice_) return;
  const DisplayNodeMarks& m = display_node_marks;
  // The tables hold for this grid only when its step and last node match.
  const bool laid_out = m.step == s_.display_step && m.last_i == g_.last_i && m.last_j == g_.last_j;
  int32_t c = -1;
  if (laid_out) {
    c = m.column_of_node[static_cast<size_t>(i)];
    if (c < 0) return;
  } else if (!(s_.display_step <= 1 || i % s_.display_step == 0 || i == g_.last_i)) {
    return;
  }
  int32_t* sx = s_.screen_points + idx;
  int32_t* sy = s_.screen_points + s_.cell_count + idx;
  const int32_t old_x = *sx, old_y = *sy;
  int32_t nx_, ny_;
  ProjectPointInt(i * s_.pitch, j * s_.pitch, envf, &nx_, &ny_);
  *sx = nx_;
  *sy = ny_;
  GrowDirtyBand(nx_, ny_);
  GrowDirtyBand(old_x, old_y);
  const int32_t r = laid_out ? m.row_of_node[static_cast<size_t>(j)] : -1;
  if (c >= 0 && r >= 0) MarkDrawnNode(c, r);
  else MarkDisplayNode(i, j, s_.display_step);
}

// Prepares a record for the next step. The accumulators and the mark list are cleared only when
// their flags say they were used, so new code that fills them has to set tracked or has_marks.
void ResetBandResult(BandResult& r, const KernelStepParams& s) {
  // Only what the last step touched is cleared again.
  r.stock_lowered = r.surface_hit = 0;
  r.hit_taper = r.hit_arbor = r.hit_attachment = r.hit_over_length = r.hit_over_chip = 0;
  r.watched_hit = 0;
  r.cut_mask = 0;
  r.clear_inside = r.clear_near = r.clear_seen = 0;
  r.dirty_touched = 0;
  if (r.tracked) {
    r.tracked = 0;
    r.seq = 0;
    r.hits = RangeAcc{};
    r.clear_all = RangeAcc{};
    r.clear_after = RangeAcc{};
  }
  if (r.has_marks) {
    r.has_marks = 0;
    r.marks.clear();
  }
  // A measuring band starts from the values known before the step, so it records only what exceeds
  // them and the merge can simply take the maximum. Without measuring these fields keep old
  // values, and the merge does not use them.
  if (s.measuring) {
    r.protrusion = s.needed_at_start.needed_protrusion;
    r.neck_length = s.needed_at_start.needed_neck_length;
    r.flute_length = s.needed_at_start.needed_flute_length;
    r.tip_width = s.needed_at_start.needed_tip_width;
    r.centre_height = s.needed_at_start.needed_centre_height;
    r.taper_length = s.needed_at_start.needed_taper_length;
    r.taper_slope = s.needed_at_start.needed_taper_slope;
    r.taper_dead = 0;
    r.slope_updated = 0;
  }
}

}  // namespace

// Entry point of a band, run by a worker or by the calling thread. The record is reset before the
// range check because the merge reads it even for a band without rows, and would otherwise see the
// hits of an earlier step.
int32_t CutRowBand(BandRecord* band) {
  if (!band) return 0;
  const KernelStepParams& s = kernel_step;
  BandResult& res = band_results[std::clamp(band->index, 0, SINGLE_BAND_INDEX)];
  ResetBandResult(res, s);
  const int32_t first = std::max(band->first_row, 0);
  const int32_t last = std::min(band->last_row, kernel_grid.last_j);
  if (first > last || !kernel_grid.heights || !kernel_grid.attributes) return 0;
  BandCutter cutter(s, kernel_profile, kernel_grid, res);
  for (int32_t j = first; j <= last; ++j) cutter.CutRow(j);
  return 0;
}

// ---------------------------------------------------------------------------
// Merge of the band results, in band order.

namespace {

struct RangeCandidate {
  int32_t has = 0;
  double d = 0.0;
  double depth = 0.0;
  int64_t seq = 0;
};

// Chooses between the interference hits and the clearance nodes of one band. Both share the band's
// sequence counter, so at equal distance the lower number is the earlier call. PickMax follows the
// same rule for the largest distance.
RangeCandidate PickMin(const RangeAcc& a, const RangeAcc& b) {
  RangeCandidate c;
  const bool use_a = a.has_min && (!b.has_min || a.min_d < b.min_d ||
                                   (a.min_d == b.min_d && a.min_seq < b.min_seq));
  if (use_a) return {1, a.min_d, a.min_depth, a.min_seq};
  if (b.has_min) return {1, b.min_d, b.min_depth, b.min_seq};
  return c;
}

RangeCandidate PickMax(const RangeAcc& a, const RangeAcc& b) {
  RangeCandidate c;
  const bool use_a = a.has_max && (!b.has_max || a.max_d > b.max_d ||
                                   (a.max_d == b.max_d && a.max_seq < b.max_seq));
  if (use_a) return {1, a.max_d, a.max_depth, a.max_seq};
  if (b.has_max) return {1, b.max_d, b.max_depth, b.max_seq};
  return c;
}

// Runs on the calling thread after the bands have finished. The records are taken in band order,
// which is row order, so the extremes and the clearance rule come out as in one pass over the
// rows.
void MergeBandResults(const int32_t* indices, int32_t count, int32_t first_row, int32_t last_row) {
  const KernelStepParams& s = kernel_step;
  int32_t any_inside = 0, any_near = 0;
  uint32_t cut_mask = 0;
  int32_t taper_dead = !(s.needed_at_start.needed_taper_length >= 0.0);
  double taper_length = s.needed_at_start.needed_taper_length;
  double taper_slope = s.needed_at_start.needed_taper_slope;
  int32_t slope_updated = 0;
  for (int32_t n = 0; n < count; ++n) {
    BandResult& r = band_results[indices[n]];
    if (r.stock_lowered) stock_lowered = 1;
    if (r.surface_hit) surface_state = 2;
    if (r.hit_taper) hit_taper = 1;
    if (r.hit_arbor) hit_arbor = 1;
    if (r.hit_attachment) hit_attachment = 1;
    if (r.hit_over_length) hit_over_length = 1;
    if (r.hit_over_chip) hit_over_chip = 1;
    if (r.watched_hit) watched_node_hit = 1;
    cut_mask |= r.cut_mask;

    // Clearance tracking: once an earlier band found a contact, every
    // clearance-tested node of this band counts.
    const bool prior = any_inside || any_near;
    const RangeAcc& clear = prior ? r.clear_all : r.clear_after;
    if (r.tracked) {
      const RangeCandidate mn = PickMin(r.hits, clear);
      const RangeCandidate mx = PickMax(r.hits, clear);
      // Clearance nodes tested before any contact are no record.
      if (mn.has || mx.has) {
        cut_radius_range.recorded = 1;
        cut_radius_range.tool_no = current_tool_no;
        for (int k = 0; k < 3; ++k) cut_radius_range.control_point[k] = kernel_control_point[k];
      }
      // Strict comparison, so at equal distance the earlier band keeps its record.
      if (mn.has && mn.d < cut_radius_range.min_distance) {
        cut_radius_range.min_distance = mn.d;
        cut_radius_range.min_depth = mn.depth;
      }
      if (mx.has && mx.d > cut_radius_range.max_distance) {
        cut_radius_range.max_distance = mx.d;
        cut_radius_range.max_depth = mx.depth;
      }
    }
    if (r.clear_inside) any_inside = 1;
    if (r.clear_near) any_near = 1;

    if (!s.measuring) {
      if (r.dirty_touched) {
        // The rectangle is passed on as two opposite corners, the maximum and the minimum, which
        // is enough to span it.
        GrowDirtyRect(r.dirty[0], r.dirty[1]);
        GrowDirtyRect(r.dirty[2], r.dirty[3]);
      }
      continue;
    }
    NeededLengths& nl = needed_lengths;
    nl.needed_protrusion = std::max(nl.needed_protrusion, r.protrusion);
    nl.needed_neck_length = std::max(nl.needed_neck_length, r.neck_length);
    nl.needed_flute_length = std::max(nl.needed_flute_length, r.flute_length);
    nl.needed_tip_width = std::max(nl.needed_tip_width, r.tip_width);
    nl.needed_centre_height = std::max(nl.needed_centre_height, r.centre_height);
    if (!taper_dead) {
      // LENGTH_3 merges lengths directly. The other kinds merge the slope, and the length is
      // worked out from the final slope after the loop. Since each band began with the same slope,
      // the steepest one satisfies the nodes of all bands.
      if (kernel_profile.length_kind == LENGTH_3) {
        taper_length = std::max(taper_length, r.taper_length);
      } else if (r.slope_updated) {
        taper_slope = std::max(taper_slope, r.taper_slope);
        slope_updated = 1;
      }
      if (r.taper_dead) {
        taper_dead = 1;
        taper_length = -1.0;
      }
    }

    if (r.dirty_touched) {
      GrowDirtyRect(r.dirty[0], r.dirty[1]);
      GrowDirtyRect(r.dirty[2], r.dirty[3]);
    }
  }
  if (!s.measuring || !(s.needed_at_start.needed_taper_length >= 0.0)) {
    // Nothing measured the taper in this step.
  } else {
    // The slope is stored even if a band found that no taper fits; the length is then -1
    // regardless. If the length was already negative before the step, both values are left as they
    // were.
    if (kernel_profile.length_kind != LENGTH_3 && slope_updated) {
      needed_lengths.needed_taper_slope = taper_slope;
      if (!taper_dead) taper_length = (kernel_profile.Rh - kernel_profile.Rt) * taper_slope;
    }
    needed_lengths.needed_taper_length = taper_dead ? -1.0 : taper_length;
  }
  // A node inside the clearance outranks one that is merely near, whichever band found it.
  clearance_contact = any_inside ? 1 : (any_near ? 2 : 0);
  step_cut_class = ClassFromMask(cut_mask);

  // Paint marks after every cut of the step.
  for (int32_t n = 0; n < count; ++n) {
    BandResult& r = band_results[indices[n]];
    if (!r.has_marks) continue;
    for (int32_t idx : r.marks) {
      const int32_t j = idx / kernel_grid.nx;
      const int32_t i = idx - j * kernel_grid.nx;
      MarkPaintNeighbourhood(idx, i, j);
    }
  }

  // With the volume switched off the zeros from ResetStepResults stay. The bounds must be those of
  // the rows just cut, as the other entries belong to earlier steps.
  if (s.volume_on && first_row <= last_row) {
    float volume = 0.0f;
    double weighted = 0.0;
    for (int32_t j = first_row; j <= last_row; ++j) {
      volume += kernel_row_volume[j];
      weighted += kernel_row_volume_weighted[j];
    }
    removed_volume = volume;
    removed_volume_weighted = weighted;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Step set-up shared by the stamping kernel and the radius mill.

namespace {

int32_t SweepFromStep(double dx, double dy, double dz) {
  // The strip rule needs a straight move parallel to an axis at constant height. The tests for 0
  // are exact: a step of (0.5, 0) is a plus X sweep, while (0.5, 1e-12) is treated as a general
  // move. A step without any movement is no sweep either.
  const int32_t mode = current_motion.motion_mode;
  if ((mode != MOTION_RAPID && mode != MOTION_LINE) || dz != 0.0 ||
      std::abs(nc_modal.active_plane) != 17)
    return SWEEP_NONE;
  if (dx == 0.0) {
    if (dy > 0.0) return SWEEP_PLUS_Y;
    if (dy < 0.0) return SWEEP_MINUS_Y;
    return SWEEP_NONE;
  }
  if (dy == 0.0) return dx > 0.0 ? SWEEP_PLUS_X : SWEEP_MINUS_X;
  return SWEEP_NONE;
}

void ComputeToolPosition(double pos[3]) {
  // The tip is the step point plus the work offset, less the tool's shift along the tool axis. An
  // axis index outside 0 to 2 leaves the shift out.
  for (int k = 0; k < 3; ++k) pos[k] = kernel_step_point[k] + work_offset[k];
  const int32_t axis = nc_modal.grid_axis_index[2];
  if (axis >= 0 && axis < 3) pos[axis] -= current_tool_profile.current_tool_shift;
}

double SearchRadius(double tip_z, int32_t clearance_check) {
  const CurrentTool& t = current_tool_profile;
  const double top = stock_top_corner[2];
  const int32_t mode = arbor_check_mode;
  const double np = needed_lengths.needed_protrusion;
  if (t.attachment_check_active && mode >= 1) {
    const int32_t n = std::clamp(t.current_attachment.section_count, 0, ATTACHMENT_MAX_SECTIONS);
    // Looks for the outermost part that reaches below the top of the stock, since a part above it
    // cannot touch anything. Mode 1 replaces the first section height by the protrusion measured
    // so far, because the holder is assumed to sit that far up.
    for (int32_t s = n - 1; s >= 0; --s) {
      const double bottom = mode >= 2 ? tip_z + t.attachment_heights[s]
                                      : np + t.attachment_heights[s] + tip_z - t.section_heights[0];
      if (bottom < top) return t.attachment_radii[s + 1];
    }
  }
  if (t.current_arbor.defined && mode >= 1) {
    const int32_t n = std::clamp(t.current_arbor.count, 0, ARBOR_MAX_SECTIONS);
    // With the tip at -10, section heights 30 and 60 and the stock top at 25, section 2 begins at
    // 50 and is passed over; section 1 begins at 20, so its radius limits the search.
    for (int32_t s = n; s >= 1; --s) {
      const double test = mode >= 2 ? tip_z + t.section_heights[s - 1]
                                    : tip_z + t.section_heights[s - 1] - t.section_heights[0] + np;
      if (test < top) {
        // A non-zero code means that a cone rises from this height out to the next radius, so the
        // search has to go one section further.
        if (t.current_arbor.kind == ARBOR_TRIPLES && t.current_arbor.section_codes[s - 1] != 0)
          return t.section_radii[s + 1];
        return t.section_radii[s];
      }
    }
  }
  if (mode == 0) return clearance_check ? t.tool_clearance_radius : t.tool_top_radius;
  if (clearance_check && t.holder_radius == t.tool_top_radius) return t.tool_clearance_radius;
  return t.holder_radius;
}

}  // namespace

int64_t SteadyNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

namespace {

// Bands pay only while the workers get the processors: on a busy machine a
// worker descheduled in the middle of its band holds the step up for a time
// slice. So the steps are timed: a long window of steps in the preferred way
// (bands, or the calling thread alone) is followed by a short probe of the
// other way, and the faster of the two, in box nodes per nanosecond, is
// preferred for the next window. Any band count gives the same bytes, so
// the choice changes nothing but the time.
// A machine that gets busy is noticed within 4096 steps (some 20 ms of
// bands). The margins stay 15 % both ways: the work of a step (its box
// nodes) is only a rough measure, so a short probe may look faster than
// it is.
BandPacing band_pacing(64, 8, 1.15, 1.15, 4096);

}  // namespace

BandPacing::BandPacing(int32_t first_window, int32_t probe_length, double to_single,
                       double to_bands, int32_t max_window)
    : window(first_window), left(first_window), first_window_(first_window),
      probe_(probe_length), to_single_(to_single), to_bands_(to_bands),
      max_window_(std::max(max_window, first_window)) {}

void BandPacing::Reset() {
  *this = BandPacing(first_window_, probe_, to_single_, to_bands_, max_window_);
}

// A probe that loses doubles the next window, so that a slow way (bands on
// a machine whose processors are taken) is tried less and less often.
void BandPacing::Record(bool was_single, double work, int64_t ns) {
  // The probe runs the way not preferred: alone when the bands are.
  const double gain = prefer_single ? to_bands_ : to_single_;
  const int probing = was_single != (prefer_single != 0) ? 1 : 0;
  ns_[probing] += static_cast<double>(ns);
  work_[probing] += work;
  if (--left > 0) return;
  if (!probing) {
    // The window is over: probe the other way.
    single = prefer_single ? 0 : 1;
    left = probe_;
    return;
  }
  // Work per nanosecond of the window against the probe.
  const double window_rate = ns_[0] > 0.0 ? work_[0] / ns_[0] : 0.0;
  const double probe_rate = ns_[1] > 0.0 ? work_[1] / ns_[1] : 0.0;
  // A short probe is noisy: the way changes only for a clear gain.
  if (probe_rate > window_rate * gain) {
    prefer_single = prefer_single ? 0 : 1;
    window = first_window_;
  } else {
    window = std::min(window * 2, max_window_);
  }
  single = prefer_single;
  left = window;
  ns_[0] = ns_[1] = work_[0] = work_[1] = 0.0;
}

namespace {

// Ticks of a fast clock (the time stamp counter where there is one): only
// ratios of band times on one thread are used.
inline uint64_t BandClock() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(SteadyNanoseconds());
#endif
}

// The rows of a step are not equally costly: rows the tool cuts into fresh
// stock take twice as long as rows it only scans, so equal bands leave most
// threads waiting for the one at the cutting edge. The split learns the time
// per row of the box (relative to its first row) from the bands' times and
// moves the band edges so that the bands take about equal time. It is kept
// while it stays within a few per cent of the best split, so that the rows of
// a box that does not move in Y stay with their thread's cache. Any split
// gives the same bytes.
class BandSplit {
 public:
  void Reset() { rows_ = 0; }
  // Rows of band b: first[b]..last[b] over j0..j1.
  void Split(int32_t j0, int32_t j1, int32_t bands, int32_t* first, int32_t* last);
  // Learns from the times of the step just cut with that split.
  void Learn(int32_t j0, int32_t bands, const int32_t* first, const int32_t* last);

 private:
  void EqualSplit(int32_t bands);
  // The largest band cost of the split held in edges (ends of bands, from j0).
  double MaxBandCost(const std::vector<int32_t>& edges, int32_t bands) const;
  int32_t rows_ = 0;  // 0: nothing learned for this box height and band count
  int32_t bands_ = 0;
  bool learned_ = false;
  int32_t since_ = 0;  // steps since the split was last weighed
  std::vector<double> cost_;     // per row of the box
  std::vector<int32_t> edges_;   // last row of each band, relative to j0
  std::vector<int32_t> best_;
};

BandSplit band_split;
// A new split is taken only when it promises a clearly shorter step: every
// row that changes band is fetched into another processor's cache.
constexpr double kKeepSplit = 0.9;
// The learned times change slowly: the split is weighed every few steps.
constexpr int32_t kSplitEvery = 8;

void BandSplit::EqualSplit(int32_t bands) {
  for (int32_t b = 0; b < bands; ++b)
    edges_[b] = static_cast<int32_t>((static_cast<int64_t>(rows_ - 1) * (b + 1)) / bands);
}

double BandSplit::MaxBandCost(const std::vector<int32_t>& edges, int32_t bands) const {
  double worst = 0.0;
  int32_t k = 0;
  for (int32_t b = 0; b < bands; ++b) {
    double c = 0.0;
    for (; k <= edges[b]; ++k) c += cost_[k];
    worst = std::max(worst, c);
  }
  return worst;
}

void BandSplit::Split(int32_t j0, int32_t j1, int32_t bands, int32_t* first, int32_t* last) {
  const int32_t rows = j1 - j0 + 1;
  if (rows != rows_ || bands != bands_) {
    rows_ = rows;
    bands_ = bands;
    learned_ = false;
    cost_.assign(rows, 0.0);
    edges_.assign(bands, 0);
    best_.assign(bands, 0);
    EqualSplit(bands);
  } else if (learned_ && ++since_ >= kSplitEvery) {
    since_ = 0;
    // The split that gives each band an equal share of the learned time: a
    // row belongs to the band in whose share its middle lies.
    double total = 0.0;
    for (double c : cost_) total += c;
    double acc = 0.0;
    int32_t k = 0;
    for (int32_t b = 0; b < bands - 1; ++b) {
      const double target = total * (b + 1) / bands;
      while (k < rows && acc + 0.5 * cost_[k] < target) acc += cost_[k++];
      best_[b] = k - 1;
    }
    best_[bands - 1] = rows - 1;
    if (best_ != edges_ && MaxBandCost(best_, bands) < kKeepSplit * MaxBandCost(edges_, bands))
      edges_.swap(best_);
  }
  int32_t prev = -1;
  for (int32_t b = 0; b < bands; ++b) {
    first[b] = j0 + prev + 1;
    last[b] = j0 + edges_[b];
    prev = edges_[b];
  }
}

void BandSplit::Learn(int32_t j0, int32_t bands, const int32_t* first, const int32_t* last) {
  if (bands != bands_ || rows_ <= 0) return;
  // A band's time is when it ended: its own time, or later when its thread
  // started late (the caller starts first, the workers when they see the
  // step), so that the bands end together.
  const uint32_t* finished = LastBandFinishTicks();
  double times[MAX_CUT_BANDS];
  double total = 0.0;
  for (int32_t b = 0; b < bands; ++b) {
    times[b] = std::max(band_results[b].ticks, finished[b]);
    total += times[b];
  }
  if (!(total > 0.0)) return;
  const double mean = total / rows_;
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t n = last[b] - first[b] + 1;
    if (n <= 0) continue;
    // A band whose thread lost the processor for a while is no measure of
    // its rows: bounded so that one such step moves little.
    const double per_row = std::clamp(times[b] / static_cast<double>(n), mean / 8.0, mean * 8.0);
    for (int32_t j = first[b]; j <= last[b]; ++j) {
      double& c = cost_[j - j0];
      c = learned_ ? c + 0.25 * (per_row - c) : per_row;
    }
  }
  learned_ = true;
}

void StampBandJob(int32_t band, void*) {
  const uint64_t started = BandClock();
  CutRowBand(&cut_bands[band]);
  const uint64_t took = BandClock() - started;
  band_results[band].ticks =
      static_cast<uint32_t>(std::min<uint64_t>(took, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

void ResetBandPacing() {
  band_pacing.Reset();
  band_split.Reset();
}

namespace {

void StampCommon(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                 int32_t ny, int32_t last_i, int32_t last_j, double pitch, double node_area,
                 int32_t run_type, int32_t step_index, double dx, double dy, int32_t sweep,
                 int32_t radius_mill) {
  BindKernelGrid(heights, attributes, line_numbers, nx, ny, last_i, last_j, node_area);
  ResetStepResults();
  if (run_type == RUN_CUT || (run_type == RUN_SKIP_CUT && step_index == 1))
    ResetDirtyRect();
  if (!heights || !attributes || nx <= 0 || ny <= 0 || !(pitch > 0.0)) return;

  const CurrentTool& t = current_tool_profile;
  // Zeroed padding too, so that unchanged lines compare equal.
  static KernelStepParams s;
  std::memset(static_cast<void*>(&s), 0, sizeof(s));
  s.peak_factor = 1.0;
  ComputeToolPosition(s.tool_position);
  const double T = s.tool_position[2];
  if (height_check_mode > 0)
    s.flute_top_z = static_cast<float>(T + t.current_tool.effective_length);
  if (T > stock_top_corner[2]) {
    ResetStepResults();
    return;
  }
  s.clearance_check = optimize_output_active ||
                      (current_motion.motion_mode == MOTION_RAPID && !fast_run &&
                       tool_clearance_mode != 0);
  LoadKernelProfile(radius_mill, arbor_check_mode);
  double radius = SearchRadius(T, s.clearance_check);
  // With the check cutting and everything beyond the cutter above the stock
  // top, nothing beyond the cutter's reach (or its clearance) is touched:
  // the box shrinks to it, and the bands end their runs there.
  // (The general path keeps the whole box, so that tests compare the two.)
  if (!radius_mill && arbor_check_mode >= 2 && T + kernel_profile.floor_neck > stock_top_corner[2] &&
      kernel_force_general_path != 1) {
    ++kernel_holder_clear_steps;
    double reach = std::sqrt(kernel_profile.cutter_limit2);
    if (s.clearance_check) reach = std::max(reach, t.tool_clearance_radius);
    radius = std::min(radius, reach);
  }
  int32_t i0, i1, j0, j1;
  if (!GetNodeBoxOfCircle(s.tool_position, radius, pitch, nx, ny, sweep, dx, dy, &i0, &i1, &j0,
                          &j1))
    return;
  i0 = std::max(i0, 0);
  j0 = std::max(j0, 0);
  i1 = std::min(i1, last_i);
  j1 = std::min(j1, last_j);
  if (i0 > i1 || j0 > j1) return;

  // Centre column: the node at or left of the tool axis.
  const double cf = std::floor(s.tool_position[0] / pitch);
  const int32_t c = static_cast<int32_t>(std::clamp(cf, -2.0, static_cast<double>(nx) + 1.0));
  s.run_type = run_type;
  s.left_run_present = c >= 0;
  s.right_run_present = c + 1 <= last_i;
  s.box_first_column = i0;
  s.box_last_column = i1;
  s.box_first_row = j0;
  s.box_last_row = j1;
  s.left_run_start = std::min(c, i1);
  s.right_run_start = std::max(c + 1, i0);
  s.corner_centre_z = T + t.corner_centre_height;
  s.sweep_direction = sweep;
  s.pitch = pitch;
  s.step_dx = dx;
  s.step_dy = dy;
  s.radius_mill = radius_mill;
  s.fast_run = fast_run;
  s.screen_on = run_type != RUN_CUT_SHOW && !command_line.batch_no_display;
  // Only a node of the grid can be watched (grid_cells + 1 means none).
  s.watch_on = !command_line.batch_no_display && watched_node >= 0 && watched_node < nx * ny;
  s.display_step = std::max(view_state.display_step, 1);
  s.screen_points = grid_screen_points;
  s.cell_count = nx * ny;
  s.keep_lines = keep_line_numbers && line_numbers != nullptr;
  s.line_number_value = CurrentCutLineNumber();
  s.colour_code = t.current_tool_colour_code;
  s.move_dx = kernel_control_point[0] - kernel_previous_point[0];
  s.move_dy = kernel_control_point[1] - kernel_previous_point[1];
  s.vertical_step = s.move_dx == 0.0 && s.move_dy == 0.0;
  s.rapid_contact = interference_mode >= 1 &&
                    (current_motion.motion_mode == MOTION_RAPID ||
                     current_motion.feed_rate >= settings.rapid_feedrate);
  s.penki_mark = controller_definition.radius_offset_check.penki && nc_modal.radius_offset_alarm;
  const int32_t limit_kind = (current_tool_no >= 0 &&
                              current_tool_no < static_cast<int32_t>(cut_limit_records.size()))
                                 ? cut_limit_records[current_tool_no].kind
                                 : CUT_LIMIT_NONE;
  s.volume_on = optimize_output_active || limit_kind != CUT_LIMIT_NONE;
  s.torque_volume = settings.v_value_torque;
  s.peak_active = peak_filter_correction.active && !fast_run;
  s.peak_depth_threshold = peak_filter_correction.depth_threshold;
  s.peak_radius_limit = peak_filter_correction.radius_limit;
  s.peak_factor = peak_filter_correction.factor;
  s.arbor_mode = arbor_check_mode;
  s.stock_top_z = stock_top_corner[2];
  s.height_mode = height_check_mode;
  s.chip_mode = chip_check_mode;
  s.optimize = optimize_output_active;
  s.needed_at_start = needed_lengths;
  s.measure_exempt = arbor_check_mode == 1 && t.current_tool_length.kind > 1 &&
                     needed_lengths.needed_taper_length != -1.0;
  s.watched_node = watched_node;
  s.watched_height = watched_node_height;
  s.watch_final_only = watch_final_height_only;
  s.measuring = arbor_check_mode == 1 || height_check_mode == 1 || chip_check_mode == 1;
  SetKernelMoveParams(s);
  if (s.volume_on) {
    if (static_cast<int32_t>(kernel_row_volume.size()) < ny) {
      kernel_row_volume.assign(ny, 0.0f);
      kernel_row_volume_weighted.assign(ny, 0.0);
    }
  }

  int32_t bands = (!radius_mill && !fast_run) ? std::clamp(worker_bands, 0, MAX_CUT_BANDS) : 0;
  const bool paced = bands >= 2 && kernel_band_pacing && CountRunningCutThreads() > 0;
  const int64_t box_nodes = static_cast<int64_t>(i1 - i0 + 1) * (j1 - j0 + 1);
  // The pacing compares rates only, so the fast clock of the band times will
  // do (it costs a fraction of a read of the system clock).
  const uint64_t started = paced ? BandClock() : 0;
  const bool single = paced && band_pacing.single;
  if (single) {
    bands = 0;
    ++kernel_single_paced_steps;
  }
  int32_t indices[MAX_CUT_BANDS];
  if (bands >= 1) {
    int32_t first[MAX_CUT_BANDS], last[MAX_CUT_BANDS];
    const bool balance = kernel_band_balance && CountRunningCutThreads() > 0;
    if (kernel_band_edge_seed != 0) {
      // Sorted random edges in j0 - 1 .. j1 (tests of the merge).
      uint32_t& x = kernel_band_edge_seed;
      int32_t edges[MAX_CUT_BANDS];
      for (int32_t b = 0; b < bands - 1; ++b) {
        x = x * 1664525u + 1013904223u;
        edges[b] = j0 - 1 + static_cast<int32_t>((x >> 8) % static_cast<uint32_t>(j1 - j0 + 2));
      }
      std::sort(edges, edges + bands - 1);
      edges[bands - 1] = j1;
      int32_t prev_last = j0 - 1;
      for (int32_t b = 0; b < bands; ++b) {
        first[b] = prev_last + 1;
        last[b] = edges[b];
        prev_last = last[b];
      }
    } else if (balance) {
      band_split.Split(j0, j1, bands, first, last);
    } else {
      int32_t prev_last = j0 - 1;
      for (int32_t b = 0; b < bands; ++b) {
        first[b] = prev_last + 1;
        last[b] = j0 + static_cast<int32_t>((static_cast<int64_t>(j1 - j0) * (b + 1)) / bands);
        prev_last = last[b];
      }
    }
    // Rows stored only where they changed: the band's thread keeps the
    // record in its cache.
    for (int32_t b = 0; b < bands; ++b) {
      BandRecord& band = cut_bands[b];
      if (band.index != b) band.index = b;
      if (band.first_row != first[b]) band.first_row = first[b];
      if (band.last_row != last[b]) band.last_row = last[b];
      indices[b] = b;
    }
    RunBandJobs(bands, StampBandJob, nullptr);
    if (balance) band_split.Learn(j0, bands, first, last);
    MergeBandResults(indices, bands, j0, j1);
  } else {
    single_band.index = SINGLE_BAND_INDEX;
    single_band.first_row = j0;
    single_band.last_row = j1;
    single_band.is_thread = 0;
    CutRowBand(&single_band);
    indices[0] = SINGLE_BAND_INDEX;
    MergeBandResults(indices, 1, j0, j1);
  }
  if (paced) {
    // A counter that is not in step across processors could run backwards
    // for a thread moved between them: such a step counts as no time.
    const uint64_t now = BandClock();
    const int64_t took = now > started ? static_cast<int64_t>(std::min<uint64_t>(now - started, uint64_t{1} << 40)) : 0;
    band_pacing.Record(single, static_cast<double>(box_nodes), took);
    // The workers parked during the steps on the calling thread alone: woken
    // now, they are spinning when the bands come back, and a probe of the
    // bands measures the bands and not the wake-up.
    if (single && !band_pacing.single) WakeCutThreads();
  }
  if (stock_lowered) work_state = WORK_SURFACE;
}

}  // namespace

// Entry point for one step of a move. The scriber binds the grid itself because it does not pass
// through StampCommon. The other tools share StampCommon, with the sweep direction worked out once
// here and a flag for the radius mill.
void StampToolAtPosition(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                         int32_t ny, int32_t last_i, int32_t last_j, double pitch,
                         double node_area, int32_t run_type, int32_t step_index, double dx,
                         double dy, double dz) {
  const int32_t sweep = SweepFromStep(dx, dy, dz);
  const int32_t type = current_tool_profile.current_tool.type;
  if (type == TOOL_KEGAKI) {
    if (current_motion.motion_mode >= 1) {
      BindKernelGrid(heights, attributes, line_numbers, nx, ny, last_i, last_j, node_area);
      ScribeKegaki(heights, attributes, line_numbers, run_type, step_index);
    } else {
      // Nothing is scribed on a rapid move; no result of an earlier step
      // may be read as this one's.
      ResetStepResults();
    }
    return;
  }
  if (type == TOOL_RADIUS) {
    StampRadiusMill(heights, attributes, line_numbers, nx, ny, last_i, last_j, pitch, node_area,
                    run_type, step_index, dx, dy, dz, sweep);
    return;
  }
  StampCommon(heights, attributes, line_numbers, nx, ny, last_i, last_j, pitch, node_area,
              run_type, step_index, dx, dy, sweep, 0);
}

void StampRadiusMill(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                     int32_t ny, int32_t last_i, int32_t last_j, double pitch, double node_area,
                     int32_t run_type, int32_t step_index, double dx, double dy, double dz,
                     int32_t sweep_direction) {
  (void)dz;
  StampCommon(heights, attributes, line_numbers, nx, ny, last_i, last_j, pitch, node_area,
              run_type, step_index, dx, dy, sweep_direction, 1);
}

// ---------------------------------------------------------------------------
// Zone heights for the one-pass sweep (cutting/sweep_kernel.cpp), which has
// the same bottom, corner, side, neck and arbor zones.

double KernelCutterZoneHeight(const KernelProfile& k, double r2, double r) {
  return CutterProfile(k, r2, r);
}

double KernelNeckZoneHeight(const KernelProfile& k, double r2, double r) {
  // Gives the height above the tip, without the tip's z, and expects r2 within the holder radius
  // and beyond the cutter. It has to match the neck formulas in Node.
  if (k.length_kind == LENGTH_3)
    return r2 > k.Rn2 ? k.L2 + k.L3 + (r - k.Rn) * k.neck_slope
                      : k.L2 + (r - k.Rt) * k.neck_inner_slope;
  return k.L2 + (r - k.Rt) * k.neck_slope;
}

int32_t KernelArborZoneHeight(const KernelProfile& k, double r2, double r, double* h) {
  // Returns 1 and the height above the tip from the first section that covers r2, or 0 with the
  // output unwritten. arbor_defined is not tested here, whereas Node tests it before it reaches
  // the same formulas.
  if (k.arbor_kind == ARBOR_TRIPLES) {
    for (int32_t s = 1; s <= k.arbor_count + 1; ++s) {
      if (r2 > k.srsq[s]) continue;
      if (s == 1 || k.section_codes[s - 2] == 0) {
        *h = k.sh[s - 1];
      } else {
        const double span = k.sr[s] - k.sr[s - 1];
        const double f = span > 0.0 ? (r - k.sr[s - 1]) / span : 1.0;
        *h = k.sh[s - 2] + (k.sh[s - 1] - k.sh[s - 2]) * f;
      }
      return 1;
    }
    return 0;
  }
  if (k.arbor_kind == ARBOR_STEPS && r2 <= k.srsq[0]) {
    *h = k.sh[0];
    return 1;
  }
  for (int32_t s = 1; s <= k.arbor_count; ++s) {
    if (r2 > k.srsq[s]) continue;
    *h = k.sh[s - 1];
    if (k.arbor_kind == ARBOR_STEPS) {
      // With radii 20 and 30 and heights 40 and 50, r = 25 gives 40 + 10 * 0.5 = 45. A section
      // without width takes f = 1, the outer height.
      const double span = k.sr[s] - k.sr[s - 1];
      const double f = span > 0.0 ? (r - k.sr[s - 1]) / span : 1.0;
      *h += (k.sh[s] - k.sh[s - 1]) * f;
    }
    return 1;
  }
  return 0;
}
