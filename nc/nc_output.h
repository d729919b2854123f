// NC output of an optimisation run: the optimised NC program (air cuts
// turned into retract-and-rapid escapes, feeds chosen from the tool's OPT-F
// tables by the measured cut area), the cutting data per tool step (text, or
// binary with a change mask), and the small NC program made from picked
// points.
//
// Each output streams into a safe writer and is put in place when it is
// closed: an old file stays until the new one is whole, and a file whose
// writing failed is never put in place nor opened.
#pragma once

#include <cstdint>
#include <string>

// The optimised-NC writer's state (points in mm, values in increments of
// 1/unit_scale mm).
struct OptNcState {
  // Pending block.
  int32_t pending_flag = -1;  // -1 none, 0 escape, 1 normal
  int32_t pending_kind = -1;  // 0 air, 1 material
  int32_t pending_code = -1;  // 0 rapid, 1 line, 2 CW, 3 CCW
  int32_t pending_line = 0;
  int32_t pending_plane = 17;  // +-17/18/19
  int32_t pending_feed = 0;
  double pending_end[3] = {0, 0, 0};
  double pending_centre[3] = {0, 0, 0};
  // Last written.
  double last_point[3] = {0, 0, 0};
  int32_t last_value[3] = {0, 0, 0};
  int32_t modal_code = -1;
  int32_t modal_plane = 17;
  int32_t modal_feed = -1;
  int32_t last_line = 0;
  int32_t last_kind = -1;
  int32_t last_flag = -1;
  double merge_tolerance = 0;
};
extern OptNcState opt_nc_state;

// One binary cutting-data record (written field by field, little-endian).
struct CutDataRecord {
  int16_t tool = 0;
  int32_t line = 0;
  int8_t code = 0;
  float x = 0, y = 0, z = 0;
  int32_t programmed_feed = 0;
  int8_t condition = 0;
  float load = 0;
  int32_t output_feed = 0;
};
extern CutDataRecord cut_data_previous;

// The measured load of the step being recorded: the cut area (removed
// volume over step length) and its radially weighted form.
extern double output_step_area;
extern double output_step_weighted_area;
// 1 when an output of this run could not be created or written (a batch job
// then ends with exit code 1).
extern int32_t nc_output_failed;

// File names (CP932): FIXED "OPTNC.NC" / "CUTDATA.TXT" / "CUTDATA.BIN", or
// AUTO: the NC file's name with everything after its first '.' replaced by
// the suffix; in the configured folder, or the NC folder.
std::string MakeOptNcFileName(int auto_name);
std::string MakeCutDataFileName(int auto_name, int mode);

// Opens the outputs the settings ask for, writes their tape-start lines and
// resets the states. An output that would overwrite the NC program, an open
// subprogram or the other output, or that cannot be created, stays off with
// a message.
void OpenNcOutputFiles();
void WriteNcPreamble();
// One tool step: kind 0 air, 1 in material; step 1 for a move's first step;
// `normal` the block flag for other kinds.
void RecordOutputStep(int32_t kind, int32_t step, int32_t normal);
void FlushOptNc();
// Text the run appends (T, M, S lines; tool changes in the cutting data).
void WriteOptNcText(const char* text);
void WriteCutDataText(const char* text);
// Writes the pending block and the tape-end lines and puts the files in
// place. With `may_open` the files whose mode asks for it are opened with
// the desktop (never without a display).
void CloseNcOutputFiles(int32_t may_open);
// Opens a closed output file for the user (the editor program); null: the desktop.
extern void (*nc_output_open_file)(const std::string& cp932_path);

// The number form of the optimised NC: letter and value in increments.
std::string WriteAddressValue(const char* letter, long value);
// The feed from the tool's OPT-F table of the step's cutting condition (the
// general table when that one is off); `feed_rate` when the table is off.
int32_t LookUpOptimisedFeed(double area, int32_t condition);
int32_t ChooseOutputFeed(int32_t flag);
void ResetOptNcState();

// The NC program of the picked points into `cp932_path`. Returns 1, or 0
// with a message when nothing could be written (the old file is untouched).
int WritePointPathNc(const std::string& cp932_path);
