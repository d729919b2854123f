// OWNER: NC parser and executor (nc/parser*, nc/executor*). The motion the
// interpreter leaves after each step and the modal state others read.
#pragma once

#include <cstdint>

enum MotionType : int32_t {
  MOTION_RAPID = 0,
  MOTION_LINE = 1,
  MOTION_ARC_CW = 2,
  MOTION_ARC_CCW = 3,
  MOTION_POINT_LIST = 132,  // point-list and NURBS blocks
};
