// The tool image, the move paths and the view icon wired into the run, the
// paint, the NC selection, the tool selection and start-up/shutdown.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

// Fills build_tool_shape_hook, the tool-drawing buffer hooks of the tool
// file and the main window, run_hooks.move_tool_image, draw_tool_at,
// draw_view_icon, draw_move_path, display_hooks.draw_tool_at_control_point,
// draw_view_icon and nc_selection_hooks.draw_view_icon.
void InstallOverlayHooks();

// What the entries do (also callable on their own). Each takes the main
// window's surface for the call and presents what it drew.
void MoveToolImageInWindow(const double position[3]);
void DrawToolInWindow(const double position[3]);
void DrawViewIconInWindow();
// Pen kind 0 the cut path, 4 the tool-tip path, 5 the command-point path.
void DrawMovePathInWindow(int32_t pen_kind);
