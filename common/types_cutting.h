// OWNER: stamping kernel (cutting/stamp*, cutting/move_steps*,
// cutting/cut_threads*). Results of one tool step and the cutting band
// records. The step flags stock_lowered, surface_state, dirty_rect and the
// two removed volumes live with the grid (common/types_grid.h).
//
// Every step result here is reset at the start of a tool step and filled by
// the kernel after all bands of the step have finished, so the values are the
// same for any number of bands.
#pragma once

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------
// Sweep direction of a step: an axis-parallel straight move in the XY plane
// without tool-axis travel stamps the whole strip since the previous step.
enum SweepDirection : int32_t {
  SWEEP_NONE = 0,
  SWEEP_PLUS_X = 1,
  SWEEP_MINUS_X = -1,
  SWEEP_PLUS_Y = 2,
  SWEEP_MINUS_Y = -2,
};

// ---------------------------------------------------------------------------
// Cutting bands.
enum BandState : int32_t {
  BAND_IDLE = 0,
  BAND_WORK = 1,
  BAND_DONE = 2,
  BAND_EXIT = -1,
};

// One band of rows of a step. The state is the hand-off word between the
// calling thread and the band's worker (release when handing over, acquire
// when taking over).
struct alignas(64) BandRecord {
  int32_t first_row = 0;
  int32_t last_row = -1;
  std::atomic<int32_t> state{BAND_IDLE};
  int32_t is_thread = 0;  // 1 while a worker thread owns the band
  int32_t index = 0;      // index of the band (its result record)
};

// Most bands a step is split into; "threadnc" values above are clamped.
constexpr int32_t MAX_CUT_BANDS = 256;
extern BandRecord cut_bands[MAX_CUT_BANDS];
extern BandRecord single_band;  // the unthreaded case (no bands, fast run)

// Band count of the stepped run: "threadnc" (0 none, else the band count);
// worker threads are bands - 1 (the last band runs on the calling thread).
// Written by SetCutBandCount (cutting/cut_threads.h), which also mirrors the
// values into settings.worker_bands / settings.worker_threads_count.
extern int32_t worker_bands;
extern int32_t worker_threads_count;

// ---------------------------------------------------------------------------
// Cut-direction class of a step.
enum StepCutClass : int32_t {
  STEP_CUT_NOTHING = -1,  // nothing cut
  STEP_CUT_MIXED = 0,     // mixed or undetermined
  STEP_CUT_VERTICAL = 1,  // every cut node vertical
  STEP_CUT_UP = 2,        // up-cut
  STEP_CUT_DOWN = 3,      // down-cut
};
extern int32_t step_cut_class;

// 0 none; 1 stock inside the clearance envelope; 2 stock within 0.1 mm below
// it (NC optimisation only). A step that finds both reports 1.
extern int32_t clearance_contact;

// Extremes of the radial distance of interfering contacts (and of contacts
// with the clearance envelope), with the tool and control point at the time.
// A depth is the envelope height at the node minus the tool-tip z.
constexpr double CUT_RADIUS_MIN_START = 100000.0;
struct CutRadiusRange {
  int32_t recorded = 0;   // 1 once a contact or an overload was recorded in the run
  int32_t tool_no = 0;    // current tool number at the record
  int32_t cut_class = 0;  // the step's cut class (written by the overload test of the run)
  double min_distance = CUT_RADIUS_MIN_START;
  double min_depth = 0.0;
  double max_distance = 0.0;
  double max_depth = 0.0;
  double control_point[3] = {0.0, 0.0, 0.0};
};
extern CutRadiusRange cut_radius_range;

// Tool lengths the program needs (measuring modes). The run resets them at
// its start; the tool-length output prints and resets them per tool. They
// accumulate over the steps of one tool.
struct NeededLengths {
  double needed_protrusion = 0.0;    // protrusion at which the first holder section clears all stock
  double needed_neck_length = 0.0;
  double needed_taper_length = 0.0;  // -1 when no taper length suffices
  double needed_taper_slope = 0.0;
  double needed_flute_length = 0.0;  // deepest node above the tip
  double needed_tip_width = 0.0;     // vertical mill
  double needed_centre_height = 0.0; // radius mill
};
extern NeededLengths needed_lengths;

// Interference flags raised by a tool step (the kernel-written part of the
// interference report).
extern int32_t hit_taper;        // the taper zone touched stock
extern int32_t hit_arbor;        // the arbor zone touched stock
extern int32_t hit_attachment;   // the machine attachment touched stock
extern int32_t hit_over_length;  // a node above the effective flute length was cut
extern int32_t hit_over_chip;    // a node inside the non-cutting centre was cut

// Per move: 1 for a rapid or straight move whose X and Y change is 0 and
// whose Z change is not (never in a G53 block or at the reference-point stage
// of a reference return). Written by ClassifyMove (cutting/move_steps.h).
extern int32_t pure_z_move;

// Clears the extremes of cut_radius_range to their start values (the tool,
// class and control point stay). ClearCutRadiusRange also drops the record.
void ResetCutRadiusExtremes();
void ClearCutRadiusRange();
// All needed lengths to 0.
void ResetNeededLengths();
