// OWNER: settings (app/settings*). The values of the settings file
// "kiruta.ini", one field per key, as the settings reader leaves them. The
// member initialisers are the start values: what a field holds before the
// file is read (a keyword that matches nothing leaves that value).
// Colours are Windows colour values r + 256*g + 65536*b.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/types_view.h"

// The 24 display colours in their fixed order: the settings keep them in
// the display's own record, so the two can never disagree on the layout.
using SettingsColours = DisplayColours;

// Indices of `save_colour_flags`.
enum SaveColourFlag : int32_t {
  SAVE_COLOUR_WORK = 0,
  SAVE_COLOUR_TOOL = 1,
  SAVE_COLOUR_LINE = 2,
  SAVE_COLOUR_BACKGROUND = 3,
};

// Indices of `definition_editors`.
enum DefinitionEditor : int32_t {
  EDITOR_TTL = 0,
  EDITOR_CTL = 1,
  EDITOR_MTL = 2,
  EDITOR_INI = 3,
  EDITOR_DEF = 4,
  EDITOR_MON = 5,
};

struct Settings {
  // Where the file is.
  std::string current_dir;         // the current directory, with a trailing separator
  std::string program_dir;         // the program's directory, with a trailing separator
  std::string settings_file_name = "kiruta.ini";
  std::string file_name_buffer;    // full path read now and written at exit
  std::string help_file_path;

  // "Table"
  std::string ttl_dir, ctl_dir, mtl_dir;
  std::string tool_file_path, controller_file_path, machine_file_path;

  // "DMFdata"
  std::string dmf_dir, dmf_last_dir;
  int32_t dmf_save_level = 1;
  int32_t keep_undo_layer = 1;
  int32_t keep_line_numbers = 1;
  int32_t stl_filter = 0;
  int32_t bottom_filter = 0;
  int32_t stl_check = 0;
  int32_t dmf_int_heights = 0;
  double work_box_min[3] = {0, 0, 0};
  double work_box_max[3] = {100, 100, 30};
  int32_t initial_block_side[3] = {-1, -1, -1};        // -1 left/front/bottom, 1 right/back/top, 0 centre
  double initial_block_size[3] = {100, 200, 50};
  double initial_block_margins[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  std::string basic_model_path;
  int32_t basic_model_requested = 0;
  int32_t share_mode = 0;
  std::string grid_share_name;
  int32_t redraw_every_blocks = 0;

  // "NCdata"
  std::string nc_dir;

  // "OUTPUTdata"
  std::string log_dir, length_dir, verify_dir;
  std::string verify_suffix;
  int32_t length_append = 0;
  int32_t verify_append = 0;
  int32_t length_naming = 0;
  int32_t verify_naming = 1;
  int32_t machine_type = 1;

  // "Optimize"
  int32_t v_value_torque = 0;
  int32_t opt_cut_mode = 1;
  int32_t opt_aircut_mode = 1;
  int32_t cut_data_mode = 0;
  int32_t cut_data_auto_name = 0;
  std::string cut_data_suffix_txt, cut_data_suffix_bin;
  int32_t opt_nc_mode = 2;
  int32_t opt_nc_auto_name = 0;
  std::string opt_nc_suffix;
  float approach_distance = 0;
  float escape_width = 0;
  float escape_height = 3.0f;
  std::string opt_nc_dir, cut_data_dir;
  int32_t peak_filter = 1;

  // "Define": display
  double light_vector[3] = {0, 0, 1};
  double light_azimuth = 0;
  double light_polar = 0;
  int32_t optimize_drawing = 0;
  float optimize_dots = 3;
  int32_t mesh_mode = 0;
  int32_t detail_display_mode = 2;
  int32_t target_area_on = 0;
  double target_area[6] = {};
  int32_t colour_mode = 0;
  int32_t tool_top_colour_mode = 1;
  SettingsColours colours;
  float work_margin[3] = {};
  // "Define": points and tools
  double control_point[3] = {};
  int32_t new_control_point_mode_d = 0;
  int32_t new_control_point_mode = 0;
  double specified_point_d[3] = {0, 0, 100};
  double specified_point[3] = {0, 0, 100};
  int32_t tool_base_point = 0;
  double minimum_work_pitch = 0.001;
  double grid_pitch = 0;  // 0 until read (the command line may set it first)
  double work_pitch_input = 0;
  int32_t auto_work_pitch = 0;
  uint32_t auto_pitch_nodes = 20000;
  double move_pitch = 0;  // 0 until read
  int32_t auto_move_pitch = 0;
  double auto_move_pitch_factor = 1.0;
  float welding_height = 0.5f, welding_width = 5.0f;
  int32_t welding_pen = 0;
  float grinder_depth = 1.0f, grinder_width = 3.0f;
  int32_t grinder_pen = 0;
  float paper_depth = 0.1f, paper_width = 1.0f;
  int32_t paper_pen = 0;
  float brush_width = 1.0f;
  float hera_width = 1.0f;
  // "Define": checks
  int32_t interference_mode = 1;
  int32_t arbor_check_mode = 3;
  int32_t length_type = 1;
  int32_t height_check_mode = 0;
  int32_t chip_check_mode = 0;
  int32_t spindle_check_mode = 0;
  double spindle_min = 0;
  double spindle_max = 0;
  int32_t spindle_range_given = 0;
  int32_t stop_on_interference = 0;
  double rapid_feedrate = 999999999.0;
  int32_t tool_clearance_mode = 0;
  int32_t arbor_clearance_mode = 0;
  double clearance_values[2] = {};
  // "Define": switches
  int32_t show_start_path = 0;
  int32_t show_result_path = 0;
  int32_t tool_display = 1;
  int32_t show_construction_points = 0;
  int32_t boundary_box_mode = 1;
  int32_t show_basic_axis = 1;
  int32_t show_progress = 1;
  std::string progress_name;
  int32_t zoom_fit_on_resize = 0;
  int32_t sound_on = 1;
  int32_t ignore_rapid = 0;
  int32_t difference_always = 0;
  int32_t worker_bands = 0;
  int32_t worker_threads_count = 0;
  int32_t offset_threads_count = 0;
  int32_t volume_unit_m3 = 0;
  float offset_value = 5.0f;
  int32_t pause_key = 17;
  int32_t abort_key = 27;
  int32_t perspective = 1;
  int32_t discolouration_mode = 0;
  float discolouration_upper = 0;
  float discolouration_lower = 0;
  int32_t difference_side = 1;
  double difference_margin = 0.01;
  int32_t difference_normal = 0;
  int32_t difference_use_pen = 0;
  int32_t difference_pen = 1;
  int32_t difference_recolour = 1;
  double difference_offset = 0;
  int32_t ime_version_new = 1;
  float view_angle_a = 315.0f;
  float view_angle_b = 45.0f;
  float home_view_angles[2] = {315.0f, 45.0f};
  double expand_rate = 5.0;
  int32_t tool_table_capacity = 200;
  int32_t thin_count = 5;
  int32_t thin_add_edge[2] = {1, 1};

  // "ExecEditor"
  std::string exec_program;
  std::string exec_option;
  int32_t exec_macro_no = -1;
  std::string exec_macro_name;
  int32_t editor_select_open = 0;
  int32_t editor_close_at_end = 0;
  std::array<std::string, 6> definition_editors;
  int32_t editor_kind = 0;  // 99 when the editor plug-in took the editor

  // "ExecSelf"
  std::string exec_self_option;

  // "Mouse"
  int32_t move_on_rbutton_down = 0;
  int32_t wheel_zoom_reverse = 0;

  // "Save"
  int32_t restore_window_placement = 0;
  int32_t save_colour_flags[4] = {};   // SaveColourFlag
  int32_t window_placement[4] = {-1, -1, -1, -1};  // x, y, width, height
  int32_t window_show_cmd = 1;
  int32_t show_palette = 0;
  int32_t show_tool_magazine = 0;

  // "Sync"
  uint8_t sync_mode = 0;
  std::string sync_share_name;
  uint8_t sync_total = 0;
  uint8_t sync_no = 0;  // this copy's slot: "SYNC NO" - 1

  // Not keys: inputs of the reader.
  int32_t processor_count = 0;  // 0: asked from the system when needed

  bool operator==(const Settings&) const = default;
};

extern Settings settings;

// Largest "SYNC TOTAL": the synchronisation barrier holds eight copies.
constexpr int32_t MAX_SYNC_COPIES = 8;
