// OWNER: NC parser and executor (nc/nc_parser*, nc/work_transforms*,
// nc/motion_executor*). The motion the interpreter leaves after each step and
// the modal state others read.
//
// The block's points and arc geometry are kept once, in `current_motion`:
// the parser writes them there and the executor hands them out from there, so
// the two records never disagree.
#pragma once

#include <cstdint>

enum MotionType : int32_t {
  MOTION_RAPID = 0,
  MOTION_LINE = 1,
  MOTION_ARC_CW = 2,
  MOTION_ARC_CCW = 3,
  MOTION_POINT_LIST = 132,  // point-list and NURBS blocks
};

struct CurrentMotion {
  int32_t motion_line_no = 0;
  int32_t motion_mode = MOTION_RAPID;
  double block_start_point[3] = {0, 0, 0};
  double block_end_point[3] = {0, 0, 0};
  double arc_centre[3] = {0, 0, 0};
  double arc_start_dir[3] = {0, 0, 0};
  double arc_end_dir[3] = {0, 0, 0};
  double arc_radius = 0;
  double arc_end_radius = 0;
  double arc_sweep = 0;   // radians, 2*pi for a full circle
  double arc_length = 0;  // (start radius + end radius) * sweep / 2
  double arc_normal[3] = {0, 0, 1};
  double arc_side_dir[3] = {0, 0, 0};
  double move_start_point[3] = {0, 0, 0};
  double current_position[3] = {0, 0, 0};
  double arc_centre_work[3] = {0, 0, 0};
  double feed_rate = 0;
  int32_t axis_moved = 0;
  int32_t no_motion_this_call = 0;
  int32_t comp_motion_flag = 0;
  double tool_axis[3] = {0, 0, 1};
};
extern CurrentMotion current_motion;

// One stacked G68 rotation.
struct RotationEntry {
  double rotation_centre[3] = {0, 0, 0};
  double angle = 0;       // degrees
  int32_t axis_kind = 0;  // 0 in the active plane, 1 about X (I), 2 about Y (J), 3 about Z (K)
  int32_t rotation_axes[3] = {0, 1, 2};
  double sin = 0;
  double cos = 1;
};

struct NcModalState {
  // Words of the block (cleared by the executor per call).
  int32_t block_g_code = 0;
  int32_t block_m_code = -1;
  int32_t t_word = 0;
  int32_t t_word_seen = 0;  // a T word (any form) was read in this block
  int32_t s_word = 0;
  int32_t o_word = 0;
  int32_t n_word = 0;
  // Per-block flags (cleared by the parser).
  int32_t axis_word_seen = 0;
  int32_t dwell_block = 0;
  int32_t machine_coords_block = 0;
  int32_t local_coords_block = 0;
  int32_t ref_return_mode = 0;  // 0 none, 1 G28/G30, 2 G29, 3 G27
  int32_t interference_found = 0;
  int32_t radius_offset_alarm = 0;
  int32_t g10_active = 0;
  int32_t g10_l = 0;
  int32_t g10_p = 0;  // the entry named by P in a G10 block
  int32_t g10_p_given = 0;
  // Motion.
  int32_t modal_motion = MOTION_RAPID;  // the G00-G03 group as executed (queued steps do not change it)
  int32_t arc_direction = 2;
  int32_t incremental_mode = 0;
  int32_t arc_form = 0;  // 1 I/J/K, 2 R
  double arc_offsets[3] = {0, 0, 0};
  int32_t arc_offsets_given = 0;
  int32_t arc_seen = 0;
  double helix_height = 0;
  int32_t corner_arc = 0;
  int32_t arc_centre_valid = 0;  // the block's arc has a centre from this or a modal form
  double programmed_point[3] = {0, 0, 0};
  // Feed and spindle.
  double modal_feed = 0;
  int32_t feed_table_index = 0;
  int32_t spindle_direction = 0;
  double spindle_speed = 0;
  int32_t rigid_tap = 0;
  double tap_pitch = 0;
  double tap_speed = 0;
  // Plane.
  int32_t active_plane = 17;
  int32_t plane_axis0 = 0;
  int32_t plane_axes[2] = {1, 2};  // second plane axis, tool axis
  int32_t plane_codes[3] = {17, 18, 19};
  int32_t grid_axis_index[3] = {0, 1, 2};
  // Tools and offsets.
  int32_t next_tool_no = 0;
  int32_t d_number = 0;
  int32_t h_number = 0;
  double cutter_comp_radius = 0;
  int32_t comp_side = 0;
  int32_t comp_state = 0;
  double tool_length_offset = 0;
  int32_t length_offset_sign = 0;
  double kept_length_offset = 0;
  int32_t g49_pending = 0;
  // Coordinates.
  double work_offset[3] = {0, 0, 0};
  int32_t work_offset_index = 1;
  double work_offset_at_reset[3] = {0, 0, 0};
  double g92_shift[3] = {0, 0, 0};
  int32_t g92_seen = 0;
  double program_start_point[3] = {0, 0, 0};
  double control_point[3] = {0, 0, 0};
  double previous_work_offset[3] = {0, 0, 0};
  double new_work_offset[3] = {0, 0, 0};
  int32_t osp_coordinate_switch = 0;
  int32_t osp_cylinder = 0;
  int32_t rotation_state = 0;
  int32_t rotation_depth = 0;
  RotationEntry rotation_stack[2];
  int32_t g68_has_ijk = 0;  // the G68 block being read names I, J or K
  int32_t scaling_on = 0;
  int32_t scale_uniform = 0;
  double scale_factor = 1.0;
  double scale_centre[3] = {0, 0, 0};
  int32_t mirror_axes[3] = {0, 0, 0};
  double mirror_centre[3] = {0, 0, 0};
  int32_t mirror_on = 0;
  // Reference return.
  int32_t ref_point_no = 0;
  double ref_intermediate[3] = {0, 0, 0};
  int32_t ref_intermediate_given[3] = {0, 0, 0};
  double g29_target[3] = {0, 0, 0};
  int32_t g29_target_given[3] = {0, 0, 0};
  // Canned cycles.
  int32_t canned_cycle = 80;
  int32_t cycle_return_mode = 1;
  double cycle_r_level = 0;
  double cycle_bottom = 0;
  double cycle_q = 0;
  double p_value = 0;
  int32_t repeat_count = 1;
  double initial_level = 0;
  int32_t cycle_incremental = 0;
  int32_t heidenhain_cycle = 80;
  double cycle_set_up = 0;
  double cycle_depth = 0;
  double cycle_plunge = 0;
  double cycle_dwell = 0;
  double cycle_feed = 0;
  double osp_return_level = 0;
  int32_t osp_g71_pending = 0;
  // Check pass.
  int32_t code_usage_on = 0;
  uint8_t g_code_used[200] = {};
  uint8_t m_code_used[200] = {};
};
extern NcModalState nc_modal;

// Work coordinates: the active work offset and the tool's control point in
// program coordinates (saved and restored with the workpiece undo). They are
// the interpreter's own fields under short names, so there is one copy.
extern double (&work_offset)[3];
extern double (&control_point)[3];

// Stage of a reference return (G28/G30): 2 while the move to the reference
// point itself is executed (appended by the stamping kernel, which skips the
// pure-Z test there).
extern int32_t ref_return_stage;

// A copy of one motion, for cutter compensation and the look-ahead.
struct MotionSnapshot {
  int32_t line_no = 0;
  int32_t motion_type = MOTION_RAPID;
  double start_point[3] = {0, 0, 0};
  double end_point[3] = {0, 0, 0};
  double arc_centre[3] = {0, 0, 0};
  double start_dir[3] = {0, 0, 0};
  double end_dir[3] = {0, 0, 0};
  double start_radius = 0;
  double end_radius = 0;
  double sweep = 0;
  double arc_length = 0;
  double feed = 0;
  double arc_normal[3] = {0, 0, 1};
  double arc_side_dir[3] = {0, 0, 0};
};
extern MotionSnapshot snapshot_previous;
extern MotionSnapshot snapshot_current;
extern MotionSnapshot snapshot_offset;
extern MotionSnapshot snapshot_offset_previous;
extern MotionSnapshot snapshot_offset_current;
