// OWNER: lead (app/). Command-line state, picked points and the other
// application-wide records.
#pragma once

#include <cstdint>
#include <string>

// Which values came from the command line (the settings reader then skips
// those keys), batch mode, the no-display flag and the pending job.
struct CommandLineState {
  int32_t no_display = 0;
  int32_t batch_mode = 0;
  int32_t pending_job = 0;
  int32_t log_batch_run = 0;
  // Set for every settings or definition-file value given on the command line.
  int32_t has_tool_file = 0;
  int32_t has_controller_file = 0;
  int32_t has_machine_file = 0;
  int32_t has_settings_file = 0;
  std::string settings_file;
  std::string tool_file;
  std::string controller_file;
  std::string machine_file;
  // Appended for the settings reader: more values the command line gave. The
  // values themselves (block, control point, pitches, offset, placement,
  // difference settings) are written into `settings` by the parser; these
  // flags make the settings reader skip the keys that would set them.
  int32_t block_given = 0;             // "-D" with a parenthesised block
  int32_t basic_model_given = 0;       // "-K"
  std::string basic_model_path;
  int32_t control_point_given = 0;     // "-S"
  int32_t window_placement_given = 0;  // "-(X,Y,W,H)"
  int32_t batch_offset_mode = 0;       // "-XO"
  int32_t batch_difference = 0;        // "-XD"
  int32_t colour_file_requested = 0;   // "-IC", bare ".CTC"
  std::string colour_file_path;
  // Appended by the definition-file reader: the number after "-T file,n",
  // the tool made current after the tool file is read (0: none).
  int32_t command_line_tool_no = 0;
  // Appended for the NC selection, the report and the result files (the
  // command-line parser sets them).
  int32_t nc_given = 0;             // an NC program was named
  int32_t workpiece_given = 0;      // a workpiece was named
  int32_t report_mode = 0;          // "-V" report kind; 5 and above in a log job
  int32_t batch_output_format = 0;  // the output file of a conversion job
  int32_t no_open = 0;              // "-X6": no result file is opened afterwards
  int32_t no_open_logs = 0;         // "-X5n": no limit or interference log is opened
};
extern CommandLineState command_line;

// File-command state shared by the selection commands and drops.
struct FileCommandState {
  int32_t file_preset = 0;   // the next file command takes the stored path without a dialog
  int32_t work_dropped = 0;  // a workpiece was dropped together with the program
  std::string work_file_path;
  int32_t nc_selection_count = 0;  // 1 after the first NC selection, 2 after any later one
};
extern FileCommandState file_commands;

// Up to 10000 points picked on the workpiece, in work coordinates.
constexpr int32_t MAX_PICKED_POINTS = 10000;
struct PickedPoints {
  float (*points)[3] = nullptr;  // MAX_PICKED_POINTS entries once allocated
  uint8_t* flags = nullptr;
  int32_t count = 0;
};
extern PickedPoints picked_points;

// Run flags read by the cutting kernels and the tool profile (appended by the
// stamping kernel; RunControl of the run loops owns them).
extern int32_t fast_run;                // 1 during a fast run
extern int32_t optimize_output_active;  // 1 during an NC-optimisation run
