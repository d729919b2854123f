// OWNER: tool profile. Definitions of the tool globals.
#include "common/types_tool.h"

int32_t current_tool_no = 0;
