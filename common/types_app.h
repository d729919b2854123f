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
};
extern CommandLineState command_line;

// Up to 10000 points picked on the workpiece, in work coordinates.
constexpr int32_t MAX_PICKED_POINTS = 10000;
struct PickedPoints {
  float (*points)[3] = nullptr;  // MAX_PICKED_POINTS entries once allocated
  uint8_t* flags = nullptr;
  int32_t count = 0;
};
extern PickedPoints picked_points;
