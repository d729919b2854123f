// Interference decision: abort-mode and pause-mode conditions of one step.
#include "cutting/interference_decision.h"

#include "common/types_cutting.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"

namespace {

// Decides, after a cutting step, whether its hits and motion end the run or are only recorded for
// a later pause. EvaluateInterferenceStop records the pause kinds first and then asks
// IsInterferenceIgnored, whose 1 means that an abort condition holds. AnyPauseInterference tests
// the same pause conditions without recording them. stop_on_interference caches whether a check
// mode is at its pause value, so UpdateStopOnInterference has to run after a mode changes.
int IsRapidMove() { return current_motion.motion_mode == MOTION_RAPID; }
// A feed exactly at the rapid feed already counts as too fast.
int IsTooFast() { return current_motion.feed_rate >= settings.rapid_feedrate; }

// The taper, attachment or arbor kind of this step, first found in that order.
int32_t HolderKind() {
  if (hit_taper) return INTERFERENCE_TAPER;
  if (hit_attachment) return INTERFERENCE_ATTACHMENT;
  if (hit_arbor) return INTERFERENCE_ARBOR;
  return -1;
}

void Record(int32_t kind, int* recorded) {
  interference_report.interference_kinds[kind] = 1;
  // Only 0 is raised to 1; the 2 that LogInterference sets after reporting is left as it is.
  if (nc_modal.interference_found == 0) nc_modal.interference_found = 1;
  *recorded = 1;
}

}  // namespace

int32_t CurrentSpindleFault() {
  if (!stock_lowered) return -1;
  if (nc_modal.spindle_direction == 0) return INTERFERENCE_SPINDLE_STOP;
  // Both limits are allowed speeds: with a range of 500 to 8000, 500 and 8000 give no fault and
  // 499 gives the low-spindle kind.
  if (settings.spindle_range_given == 1 && nc_modal.spindle_direction == 1) {
    if (nc_modal.spindle_speed < settings.spindle_min) return INTERFERENCE_LOW_SPINDLE;
    if (nc_modal.spindle_speed > settings.spindle_max) return INTERFERENCE_OVER_SPINDLE;
  }
  return -1;
}

int32_t IsInterferenceIgnored() {
  if (interference_mode == 1 && (IsRapidMove() || IsTooFast())) return 1;
  if (arbor_check_mode == 3 && (hit_taper || hit_attachment || hit_arbor)) return 1;
  if (height_check_mode == 2 && hit_over_length) return 1;
  if (chip_check_mode == 2 && hit_over_chip) return 1;
  if (spindle_check_mode == 1 && CurrentSpindleFault() >= 0) return 1;
  return 0;
}

int32_t AnyPauseInterference() {
  if (arbor_check_mode == 4 && HolderKind() >= 0) return 1;
  if (height_check_mode == 3 && hit_over_length) return 1;
  if (chip_check_mode == 3 && hit_over_chip) return 1;
  if (spindle_check_mode == 2 && CurrentSpindleFault() >= 0) return 1;
  if (interference_mode == 2 && (IsRapidMove() || IsTooFast())) return 1;
  return 0;
}

int32_t EvaluateInterferenceStop() {
  // Relies on the cached flag; if it is stale at 0, pause modes set since then record nothing
  // here.
  if (stop_on_interference == 0) return 1;
  int recorded = 0;
  if (arbor_check_mode == 4) {
    const int32_t kind = HolderKind();
    if (kind >= 0) Record(kind, &recorded);
  }
  if (height_check_mode == 3 && hit_over_length) Record(INTERFERENCE_OVER_LENGTH, &recorded);
  if (chip_check_mode == 3 && hit_over_chip) Record(INTERFERENCE_OVER_CHIP, &recorded);
  if (spindle_check_mode == 2) {
    const int32_t kind = CurrentSpindleFault();
    if (kind >= 0) Record(kind, &recorded);
  }
  if (interference_mode == 2) {
    // Rapid is tested first, so a rapid move is not also recorded as too fast.
    if (IsRapidMove()) Record(INTERFERENCE_RAPID, &recorded);
    else if (IsTooFast()) Record(INTERFERENCE_TOO_FAST, &recorded);
  }
  // The kinds stay recorded even when an abort condition ends the run.
  return (IsInterferenceIgnored() == 0 && recorded) ? 0 : 1;
}

void UpdateStopOnInterference() {
  stop_on_interference = (interference_mode == 2 || arbor_check_mode == 4 || height_check_mode == 3 ||
                          chip_check_mode == 3 || spindle_check_mode == 2)
                             ? 1
                             : 0;
}
