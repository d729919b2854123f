// OWNER: stamping kernel. Definitions of the step-result globals.
#include "common/types_cutting.h"

BandRecord cut_bands[MAX_CUT_BANDS];
BandRecord single_band;
int32_t worker_bands = 0;
int32_t worker_threads_count = 0;

int32_t step_cut_class = STEP_CUT_NOTHING;
int32_t clearance_contact = 0;
CutRadiusRange cut_radius_range;
NeededLengths needed_lengths;

int32_t hit_taper = 0;
int32_t hit_arbor = 0;
int32_t hit_attachment = 0;
int32_t hit_over_length = 0;
int32_t hit_over_chip = 0;

int32_t pure_z_move = 0;

// The minimum starts high and the maximum at 0, so the first recorded distance below 100000 can
// replace the minimum.
void ResetCutRadiusExtremes() {
  cut_radius_range.min_distance = CUT_RADIUS_MIN_START;
  cut_radius_range.min_depth = 0.0;
  cut_radius_range.max_distance = 0.0;
  cut_radius_range.max_depth = 0.0;
}

// Assigning a fresh record also returns recorded, the tool number, the cut class and the control
// point to their defaults.
void ClearCutRadiusRange() { cut_radius_range = CutRadiusRange{}; }

void ResetNeededLengths() { needed_lengths = NeededLengths{}; }
