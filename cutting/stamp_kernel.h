// Stamping kernel: the current tool stamped into the work grid at one step
// point. Every node within reach is lowered to the lower envelope of the tool
// surface and gets the tool's colour code, its cut-direction class and the NC
// line number; the step reports through the step results
// (common/types_cutting.h and the step flags of common/types_grid.h).
//
// The rows of a step are split into bands (cutting/cut_threads.h). Each band
// fills its own result record; the records are merged in band order after
// every band has finished, so the grid and the results do not depend on the
// number of bands. Paint marks of a step are applied after its cuts, so a
// cut of the same step never wipes a mark out.
#pragma once

#include <cstdint>

#include "common/types_cutting.h"

// ---------------------------------------------------------------------------
// Kernel copy of the grid (BindKernelGrid at the start of every run). The
// kernel reads the grid only through this copy.
struct KernelGrid {
  float* heights = nullptr;
  uint8_t* attributes = nullptr;
  int32_t* line_numbers = nullptr;  // null without the line-number layer
  int32_t nx = 0;
  int32_t ny = 0;
  int32_t last_i = -1;
  int32_t last_j = -1;
  double node_area = 0.0;
};
extern KernelGrid kernel_grid;

void BindKernelGrid(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                    int32_t ny, int32_t last_i, int32_t last_j, double node_area);
// Binds the current layers of the work grid.
void BindKernelGridToWorkGrid();

// ---------------------------------------------------------------------------
// The step point the next stamp uses: grid XY (relative to node (0,0)) and
// program Z, with the control point and the previous point of the step (their
// XY difference decides the cut-direction class). Written by StoreStepPoint
// (ComputeStepPoint of cutting/move_steps.h calls it).
extern double kernel_step_point[3];
extern double kernel_control_point[3];
extern double kernel_previous_point[3];
// control and previous are program (work) coordinates; the step point is
// control minus the grid origin in X and Y.
void StoreStepPoint(const double control[3], const double previous[3]);

// ---------------------------------------------------------------------------
// Parameters of one step, read by every band. Written by SetKernelMoveParams.
struct KernelStepParams {
  int32_t run_type = 1;        // 1, 2 or 3 (RunMode); 3 suppresses all screen bookkeeping
  int32_t left_run_present = 0;
  int32_t right_run_present = 0;
  int32_t box_first_column = 0;
  int32_t box_last_column = -1;
  int32_t box_first_row = 0;
  int32_t box_last_row = -1;
  int32_t left_run_start = 0;   // min(c, last_i)
  int32_t right_run_start = 0;  // max(c + 1, 0)
  int32_t clearance_check = 0;
  double tool_position[3] = {0, 0, 0};  // x, y relative to node (0,0), tool-tip z
  double corner_centre_z = 0.0;
  int32_t sweep_direction = SWEEP_NONE;
  float flute_top_z = 0.0f;

  // Set up once per step so that the bands read nothing else.
  double pitch = 0.0;
  double step_dx = 0.0;  // per-step increments of the move (radius-mill strip length)
  double step_dy = 0.0;
  int32_t radius_mill = 0;     // the radius-mill profile (single band)
  int32_t fast_run = 0;        // attribute byte = colour code alone
  int32_t screen_on = 0;       // re-project cut nodes and grow dirty_rect
  int32_t watch_on = 0;        // test the watched node
  int32_t display_step = 1;
  int32_t* screen_points = nullptr;  // x of every node, then y
  int32_t cell_count = 0;
  int32_t line_number_value = 0;
  int32_t keep_lines = 0;
  uint8_t colour_code = 0;
  int32_t vertical_step = 0;   // the control point's XY equals the previous point's
  double move_dx = 0.0;        // control minus previous, X and Y
  double move_dy = 0.0;
  int32_t rapid_contact = 0;   // interference check on a rapid or a too-fast feed
  int32_t penki_mark = 0;      // paint nodes cut by a block with a compensation alarm
  int32_t volume_on = 0;
  int32_t torque_volume = 0;
  int32_t peak_active = 0;
  double peak_depth_threshold = 0.0;
  double peak_radius_limit = 0.0;
  double peak_factor = 1.0;
  int32_t arbor_mode = 0;
  double stock_top_z = 0.0;    // stock_top_corner z: no node is higher
  int32_t height_mode = 0;
  int32_t chip_mode = 0;
  int32_t optimize = 0;
  int32_t measure_exempt = 0;  // arbor mode 1 measures nodes between Rt and Rh that are not above
  int32_t measuring = 0;       // a check mode is at its measuring value
  int32_t watched_node = -1;
  float watched_height = 0.0f;
  int32_t watch_final_only = 0;
  NeededLengths needed_at_start;  // the measuring values when the step began
};
extern KernelStepParams kernel_step;

// Stores the parameters of the step (the bands read them after the hand-off).
void SetKernelMoveParams(const KernelStepParams& params);

// ---------------------------------------------------------------------------
// Stamps the current tool at the step point last stored (kernel_step_point).
// dx, dy, dz are the per-step increments of a straight move along the first
// plane axis, the second plane axis and the tool axis (read only for rapid
// and straight moves in the XY plane). step_index counts from 1 within the
// move (0 in run mode 3).
void StampToolAtPosition(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                         int32_t ny, int32_t last_i, int32_t last_j, double pitch,
                         double node_area, int32_t run_type, int32_t step_index, double dx,
                         double dy, double dz);

// Tests and benchmarks: 1 sends every node of the whole node box through the
// general per-node work (no box shrunk to the cutter when the holder clears
// the stock), 2 leaves out the zone spans (the fast paths give the same
// layers and results); 0 chooses per step.
extern int32_t kernel_force_general_path;
// 1 (the default): the zone spans use 256-bit vectors on a processor that
// has them; 0 the baseline ones (tests compare the two; the values are the
// same, each operation being exactly rounded either way).
extern int32_t kernel_wide_spans;
// Steps whose holder, arbor, neck and attachments all stood above the stock
// top with the arbor check cutting (modes 2 and 3), so that only the cutter
// was worked (tests, benchmarks).
extern int64_t kernel_holder_clear_steps;
// 1 (the default): with two or more bands the steps are timed, and windows
// of steps run on the calling thread alone while that is faster (a busy
// machine); 0 always uses the bands (tests of the hand-off).
extern int32_t kernel_band_pacing;
// 1 (the default): with worker threads the band edges follow the time the
// bands took (equal time, not equal rows; the first step of a run and of
// each new box height splits equally); 0 always splits into equal rows.
extern int32_t kernel_band_balance;
// Tests: nonzero draws every step's band edges from this seed (empty bands
// included), in place of the split above.
extern uint32_t kernel_band_edge_seed;
// Every run starts with the bands and equal bands (StartCutThreads calls it).
void ResetBandPacing();
// The timing behind that choice, shared with the sweeps: windows of jobs
// (steps, sweeps) in the preferred way, then a short probe of the other
// way; the faster, in work per nanosecond, is preferred next. A probe that
// loses doubles the next window.
// A probe changes the way only for a clear gain: to_single and to_bands are
// the rate ratios it must beat.
// A window grows to at most max_window jobs, so that a machine that gets
// busy is noticed within that many.
struct BandPacing {
  BandPacing(int32_t first_window, int32_t probe_length, double to_single = 1.15,
             double to_bands = 1.15, int32_t max_window = 65536);
  void Reset();
  // A job was cut (was_single: on the calling thread alone).
  void Record(bool was_single, double work, int64_t ns);
  int32_t single = 0;         // the next job runs on the calling thread alone
  int32_t prefer_single = 0;  // the long windows do
  int32_t window = 0;
  int32_t left = 0;

 private:
  int32_t first_window_ = 0;
  int32_t probe_ = 0;
  double to_single_ = 1.15, to_bands_ = 1.15;
  int32_t max_window_ = 65536;
  double ns_[2] = {0.0, 0.0};  // [probe?] time and work of the current cycle
  double work_[2] = {0.0, 0.0};
};
// Monotonic clock in nanoseconds (the pacing of the bands).
int64_t SteadyNanoseconds();
// Steps that pacing ran on the calling thread alone (benchmarks).
extern int64_t kernel_single_paced_steps;

// Cuts rows first..last of the band with kernel_step; the worker threads run
// it too. Returns 0.
int32_t CutRowBand(BandRecord* band);

// Radius-mill kernel (tool type 9): the same arguments plus the sweep
// direction; runs on the calling thread.
void StampRadiusMill(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t nx,
                     int32_t ny, int32_t last_i, int32_t last_j, double pitch, double node_area,
                     int32_t run_type, int32_t step_index, double dx, double dy, double dz,
                     int32_t sweep_direction);

// Scriber kernel (tool type 99): scribes the step point into the surface of
// the last undo snapshot (the current surface when there is no undo layer).
void ScribeKegaki(float* heights, uint8_t* attributes, int32_t* line_numbers, int32_t run_type,
                  int32_t step_index);

// Node box of a circle of `radius` about position (x, y relative to node
// (0,0)); with an axis-parallel sweep the box starts at the previous step
// point (position minus dx or dy) on the side behind the tool. 1 with the
// box (not clamped), 0 when it lies wholly outside the grid.
int32_t GetNodeBoxOfCircle(const double position[2], double radius, double pitch, int32_t nx,
                           int32_t ny, int32_t sweep_direction, double dx, double dy,
                           int32_t* i0, int32_t* i1, int32_t* j0, int32_t* j1);

// Node operations on the bound grid, for kernels that run on the calling
// thread (the one-pass sweep). They act at once.
// Records the tool, the control point and the extremes of d = sqrt(squared
// distance) with their depths (node z - tip z) in cut_radius_range.
void TrackCutRadiusRange(double squared_distance, double node_z, double tip_z);
// ORs the paint bit 0x01 into the node and its eight neighbours (clipped).
void MarkPaintNeighbourhood(int32_t node, int32_t column, int32_t row);
// Stores the NC line of the current motion into the node's line number
// (read_line_no inside a subprogram, negated for a move taken from the
// cutter-compensation queue). Nothing without the line-number layer.
void StampCutLineNumber(int32_t cell);
// The value StampCutLineNumber stores for the current motion.
int32_t CurrentCutLineNumber();

// Resets the step results at the start of a step: the five interference
// flags, clearance_contact, stock_lowered, the two volumes, the extremes of
// cut_radius_range and step_cut_class.
void ResetStepResults();
