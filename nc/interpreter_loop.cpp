// The shared interpreter loop. See interpreter_loop.h.
#include "nc/interpreter_loop.h"

#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "cutting/move_steps.h"
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"

// Steps a driver calls around the executor, all working on the shared current_motion: reset for a
// pass, skip deferred motions, map the rest, then let control_point follow current_position.
void BeginInterpreterRun(int reload_copy) {
  if (controller_definition.run_from_memory && (reload_copy || nc_program.nc_text.empty())) LoadNcProgram();
  ResetInterpreter();
}

int MotionDeferredByLookAhead() {
  // IsMotionDeferred also clears a used-up vertical queue, so the order of these tests decides
  // when that happens.
  return controller_definition.pre_read_depth > 0 && current_motion.axis_moved && IsMotionDeferred() ? 1 : 0;
}

int MapMotionForRun() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  if (!nc_program.eor_seen || cm.no_motion_this_call) return 0;
  if (m.block_g_code == 92 || m.block_g_code == 68) return 0;
  const bool arc = cm.motion_mode == MOTION_ARC_CW || cm.motion_mode == MOTION_ARC_CCW;
  // An arc counts as moving by its length, a line by an axis word; a point list is mapped even
  // without one.
  if (m.rotation_state == 2 &&
      ((!arc && !m.axis_word_seen && cm.motion_mode != MOTION_POINT_LIST) || (arc && cm.arc_length == 0)))
    return 0;
  if (HoldMotionForG49Keep()) return 0;
  MapMotionToWork();
  return 1;
}

int32_t FollowMappedMotion() {
  const int32_t kind = ClassifyMove();
  // On MOVE_SKIP control_point keeps its previous value.
  if (kind != MOVE_SKIP)
    for (int k = 0; k < 3; ++k) control_point[k] = current_motion.current_position[k];
  return kind;
}
