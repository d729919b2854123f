// OWNER: NC parser and executor. Definitions of the interpreter globals.
#include "common/types_nc.h"

CurrentMotion current_motion;
NcModalState nc_modal;

double (&work_offset)[3] = nc_modal.work_offset;
double (&control_point)[3] = nc_modal.control_point;

int32_t ref_return_stage = 0;

MotionSnapshot snapshot_previous;
MotionSnapshot snapshot_current;
MotionSnapshot snapshot_offset;
MotionSnapshot snapshot_offset_previous;
MotionSnapshot snapshot_offset_current;
