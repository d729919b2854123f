// OWNER: lead (app/). Command-line state, picked points and the other
// application-wide records.
#pragma once

#include <cstdint>
#include <string>

// What the command line asked for (read once at start-up, before the
// settings, so that its values take precedence): the files named, the job
// (batch mode, report, workpiece operation, output file), the no-display
// flag and the pending job. Values that the settings file also holds (block,
// control point, pitches, offset, placement, difference settings) are written
// into `settings` by the parser; the *_given flags make the settings reader
// skip the keys that would set them. Flags a job step consumes are cleared
// when used, so that later commands from the user behave interactively.
struct CommandLineState {
  int32_t batch_no_display = 0;  // no drawing at all; the window is minimised
  int32_t batch_mode = -1;       // -1 interactive; 0, 1 load only; 2-7 runs (see command_line.h)
  int32_t job_pending = 0;       // RunBatchJob is to run on timer 7
  int32_t log_batch_run = 0;     // the run writes alarms to "kiruta.log"
  int32_t fast_batch_run = 0;    // suffix "f": the fast run
  int32_t batch_sim_plugin = 0;  // suffix "s1".."s3": simulation plug-in 1-3
  int32_t no_open = 0;           // suffix "n" of "-X3", "-X4": result files not opened
  int32_t no_open_logs = 0;      // suffix "n" of "-X5", "-X6": logs not opened
  int32_t exit_after_run = 0;    // "-X5".."-X7": an aborted run exits with -1
  int32_t report_mode = 0;       // "-V" 1, "-V5" 5, "-V6" 6
  int32_t report_after_run = 0;  // "-VA"
  // Settings and definition files; the *_given flags make the settings
  // reader skip "TOOL_TABLE", "CONTROLLER_TABLE", "MACHINE_TABLE".
  int32_t tool_file_given = 0;
  int32_t controller_file_given = 0;
  int32_t machine_file_given = 0;
  int32_t settings_file_given = 0;
  std::string settings_file_name;  // as given (the reader defaults to "kiruta.ini")
  std::string tool_file_path;      // as given; resolved by the settings reader
  std::string controller_file_path;
  std::string machine_file_path;
  // The number after "-T file,n": the tool made current after the tool file
  // is read (0: none).
  int32_t command_line_tool_no = 0;
  // Workpiece: "-D" forms and a bare workpiece file (the path itself is the
  // file commands' `work_file_path`).
  int32_t workpiece_given = 0;
  int32_t block_given = 0;           // "-D(...)": "INITIAL SIZE"/"INITIAL SIZE2" not read
  int32_t reverse_load = 0;          // "-DPX", "-DPY"
  int32_t flip_direction = 0;        // 1 X, 2 Y
  double swing_angle = 0;            // "-DX(c1,c2,angle)" in degrees
  int32_t basic_model_given = 0;     // "-K"
  std::string basic_model_path;
  int32_t nc_given = 0;              // a bare NC argument (the path may be empty)
  std::string nc_missing_name;       // the first word of an NC name that never opened
  int32_t control_point_given = 0;   // "-S"
  int32_t pitch_given = 0;           // "-P(p,m)": "PITCH(WORK)"/"PITCH(MOVE)" not read
  int32_t window_placement_given = 0;  // "-(X,Y,W,H)"
  int32_t ui_font_height = 0;        // "-F"
  int32_t ideal_processor = -1;      // "-G"; -1 none
  int32_t colour_file_requested = 0;  // "-IC", bare ".CTC"
  std::string colour_file_path;
  // Output file ("-O"): the name is the file commands' `save_path`.
  int32_t batch_output_format = 0;   // 0 none; 1 DMF(Z), 2-6 STL/VRML, 7-9 save plug-ins
  // Workpiece operations ("-X" and a letter).
  int32_t batch_offset_mode = 0;     // "-XO": 1-3, 11, 12, 21-23
  float offset_value = 0;
  int32_t batch_merge_side = 0;      // "-XA": 1 H, -1 L
  int32_t batch_move_mode = 0;       // "-XM": 1 S, 2 O
  double move_shift[3] = {0, 0, 0};
  int32_t batch_rotate_mode = 0;     // "-XR": 1-5
  int32_t batch_paint_mode = 0;      // "-XPP" 1, "-XPC" 2
  int32_t batch_pen_peel = 0;        // "-XP1c".."-XP7c" 1-7, "-XPAc" 8
  int32_t batch_modifier = 0;        // "-XKrmod": menu index of the modifier plug-in
  int32_t batch_difference = 0;      // "-XD" (its values go to the settings)
};
extern CommandLineState command_line;

// Up to 10000 points picked on the workpiece, in work coordinates.
constexpr int32_t MAX_PICKED_POINTS = 10000;
// Local radii above this mean flat; a three-point radius of
// PICKED_RADIUS_LINE means the points are collinear.
constexpr double PICKED_RADIUS_FLAT = 10000.0;
constexpr double PICKED_RADIUS_LINE = 100000.0;
struct PickedPoints {
  float (*points)[3] = nullptr;  // MAX_PICKED_POINTS entries once allocated
  uint8_t* flags = nullptr;      // 1: part of a stroke or measurement; 0: the stroke broke after it
  int32_t count = 0;
  // Node index (i + j * grid_nx) of the last pick or stroke point; -1 after
  // a reset. The hand tools share it (workpiece/hand_tools.h).
  int32_t last_cell = -1;
  // 0 until something was picked (measure_results.last_picked_point then
  // holds it).
  int32_t last_point_set = 0;
};
extern PickedPoints picked_points;

// The last picked point (work coordinates) and what the measuring left: the
// difference to the previous point and its length, the local radii along X
// and Y (10000 means flat) and the radius through the last three points
// (100000 means collinear). The picking writes them, the status panel shows them.
struct MeasureResults {
  double last_picked_point[3] = {0, 0, 0};
  double measure_delta[3] = {0, 0, 0};
  double measure_distance = 0;
  double radius_x = 0;
  double radius_y = 0;
  double radius_3pt = 0;
};
extern MeasureResults measure_results;

// Run flags read by the cutting kernels and the tool profile (appended by the
// stamping kernel; RunControl of the run loops owns them).
extern int32_t fast_run;                // 1 during a fast run
extern int32_t optimize_output_active;  // 1 during an NC-optimisation run
