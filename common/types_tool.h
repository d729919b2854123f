// OWNER: tool profile (cutting/tool_profile*). Tool records, the tool table
// and the current tool profile. Filled from the tool file (nc/).
#pragma once

#include <cstdint>

enum ToolType : int32_t {
  TOOL_GENERAL = 0,
  TOOL_BALL = 1,
  TOOL_FLAT = 2,
  TOOL_BULL = 3,
  TOOL_TAPER_BALL = 4,
  TOOL_VERTICAL = 5,
  TOOL_OVAL = 6,
  TOOL_T_THROW = 7,
  TOOL_RADIUS_MILL = 9,
  TOOL_KEGAKI = 99,
};

// The number of the tool last made current.
extern int32_t current_tool_no;
