// Internal to the stamping kernel: the tool profile as the bands read it, the
// result record each band fills, and the merge of the records after a step.
// Only cutting/stamp*.cpp, cutting/cut_threads.cpp and the one-pass sweep
// (cutting/sweep_kernel.cpp, cutting/ball_sweeps.cpp) include this.
#pragma once

#include <cstdint>
#include <vector>

#include "common/types_cutting.h"
#include "common/types_tool.h"

// The values of the current tool that the per-node work reads, copied once
// per step so that the inner loops keep them in registers.
struct KernelProfile {
  int32_t tool_type = 0;
  int32_t oval = 0;
  int32_t concave = 0;  // the record's corner radius <= 0
  double diameter = 0.0;
  double R = 0.0, R2 = 0.0;
  double Rb = 0.0, Rb2 = 0.0;
  double bottom_slope = 0.0;
  double Xc2 = 0.0;
  double Xl = 0.0;
  double Zc = 0.0;
  double Xs2 = 0.0;
  double side_slope = 0.0, side_offset = 0.0;
  double Rt = 0.0, Rt2 = 0.0;
  double cutter_limit2 = 0.0;  // largest r^2 of the bottom, corner and side zones
  double A = 0.0, B2 = 0.0;
  double radius_mill_value_sq = 0.0;
  double radial_value = 0.0;         // the tool's radial corner radius value
  double corner_offset_value = 0.0;  // the tool's corner-centre offset value
  double vertical_gap_sq = 0.0;
  double Rh = 0.0, Rh2 = 0.0;
  double neck_slope = 0.0, neck_inner_slope = 0.0;
  double Rn = 0.0, Rn2 = 0.0;
  int32_t length_kind = 0;
  double L2 = 0.0, L3 = 0.0, L4 = 0.0;
  int32_t arbor_defined = 0;
  int32_t arbor_kind = 0;
  int32_t arbor_count = 0;
  int32_t section_codes[ARBOR_MAX_SECTIONS] = {};
  double sh[ARBOR_MAX_SECTIONS + 1] = {};
  double sr[ARBOR_MAX_SECTIONS + 2] = {};
  double srsq[ARBOR_MAX_SECTIONS + 2] = {};
  double mhr2 = 0.0;
  int32_t att_active = 0;
  int32_t att_count = 0;
  double att_radii[ATTACHMENT_MAX_SECTIONS + 1] = {};
  double att_heights[ATTACHMENT_MAX_SECTIONS + 1] = {};
  double att_outer = 0.0;
  // Lowest profile height (above the tip) at or beyond each zone's end: the
  // quick skip of a run compares with min(envelope, tip + floor), so that a
  // profile with a downward step never leaves a node uncut.
  double floor_bottom = 0.0, floor_corner = 0.0, floor_side = 0.0;
  double floor_neck = 0.0, floor_holder = 0.0, floor_attachment = 0.0;
  // Lowest profile height anywhere: where a run's running height starts. It
  // is below 0 only for a profile that dips below its own tip (a concave
  // corner whose arc ends below the bottom).
  double floor_start = 0.0;
  double tool_clearance = 0.0;
  double tool_search_radius_sq = 0.0, tool_search_margin = 0.0;
  double neck_search_radius_sq = 0.0, neck_search_margin = 0.0;
};
extern KernelProfile kernel_profile;
void LoadKernelProfile(int32_t radius_mill, int32_t arbor_mode);
void ComputeSkipFloors(KernelProfile& k, int32_t arbor_mode);

// Profile heights above the tip at distance r (r2 = r*r) by zone, shared
// with the one-pass sweep: bottom, corner and side; the neck (r2 within the
// holder radius); the arbor sections (0 when r2 lies beyond every section).
double KernelCutterZoneHeight(const KernelProfile& k, double r2, double r);
double KernelNeckZoneHeight(const KernelProfile& k, double r2, double r);
int32_t KernelArborZoneHeight(const KernelProfile& k, double r2, double r, double* h);

// Extremes of TrackCutRadiusRange calls within a band; seq orders the calls
// so that ties keep the first call, as one sequential pass would.
struct RangeAcc {
  int32_t has_min = 0;
  int32_t has_max = 0;
  double min_d = CUT_RADIUS_MIN_START;
  double min_depth = 0.0;
  int64_t min_seq = 0;
  double max_d = 0.0;
  double max_depth = 0.0;
  int64_t max_seq = 0;
};

struct alignas(64) BandResult {
  int32_t stock_lowered = 0;
  int32_t surface_hit = 0;
  int32_t hit_taper = 0;
  int32_t hit_arbor = 0;
  int32_t hit_attachment = 0;
  int32_t hit_over_length = 0;
  int32_t hit_over_chip = 0;
  int32_t watched_hit = 0;
  uint32_t cut_mask = 0;  // bit n: a node of cut class n was cut
  // Clearance contact of the band's own nodes.
  int32_t clear_inside = 0;
  int32_t clear_near = 0;
  int32_t clear_seen = 0;
  int32_t tracked = 0;
  int32_t dirty_touched = 0;
  int32_t has_marks = 0;
  // Clock ticks the band took (the split of the next steps; not a result).
  uint32_t ticks = 0;
  // The first cache line above is all the merge reads of a band that found
  // nothing; the rest is read and reset only when its flag says so.
  int64_t seq = 0;
  RangeAcc hits;       // interfering contacts
  RangeAcc clear_all;  // every clearance-tested node (used when an earlier band had contact)
  RangeAcc clear_after;  // clearance-tested nodes from the band's first contact on
  // Measuring values, started from the step's values.
  double protrusion = 0.0;
  double neck_length = 0.0;
  double flute_length = 0.0;
  double tip_width = 0.0;
  double centre_height = 0.0;
  double taper_length = 0.0;
  double taper_slope = 0.0;
  int32_t taper_dead = 0;      // a node made the taper length -1 in this band
  int32_t slope_updated = 0;
  int32_t dirty[4] = {0, 0, 0, 0};  // max x, max y, min x, min y
  std::vector<int32_t> marks;  // nodes whose neighbourhood gets the paint bit after the step
};
extern BandResult band_results[MAX_CUT_BANDS + 1];
constexpr int32_t SINGLE_BAND_INDEX = MAX_CUT_BANDS;

// Per-row removed volume of the current step (rows are owned by one band),
// summed in row order after the step.
extern std::vector<float> kernel_row_volume;
extern std::vector<double> kernel_row_volume_weighted;
