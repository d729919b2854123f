// The window side of the hand tools (welding build-up, grinder, sandpaper):
// one mouse step picks the node under the cursor, walks the grinder's path
// from the last logged node, works the nodes, logs the stroke's point,
// re-projects what changed and redraws that region into the back buffer and
// the window. The node work itself is workpiece/hand_tools.h.
#pragma once

#include <cstdint>

#include "common/types_view.h"
#include "platform/message_core.h"

// The grinder's cursor while it grinds: the resource of its mouse-mode
// command.
constexpr int32_t GRINDER_CURSOR_RESOURCE = 252;
// The menu item a stroke that changed a node enables.
constexpr int32_t HAND_TOOL_MENU_ITEM = 32789;

// One mouse step of `tool` (HAND_WELDING, HAND_GRINDER, HAND_PAPER) at the
// client point `cursor`: signed amount `a` (+welding height, -grinder or
// paper depth) over `width`. With no node under the cursor the stroke ends
// (the last logged point gets flag 0). While the welding works,
// cut_sound_state is CUT_SOUND_INTERFERENCE, so its region redraws glowing
// red; it is 0 again when the call returns. Returns the number of path steps
// worked (0 when nothing was done).
int32_t ApplyHandToolAlongPath(WindowId window, int32_t tool, float a, float width, ScreenPoint cursor);
