// The run's display entries (RunHooks) filled with the shaded workpiece
// display: the region redraw after each cutting step, the full redraw of the
// Tab key and of "SYNC DISPLAY", and the repaint of the whole window.
#pragma once

#include <cstdint>

// Fills run_hooks.redraw_workpiece_region, join_workpiece_region,
// redraw_pending_region, full_redraw and repaint_window.
void InstallWorkpieceDisplayHooks();

// What the entries do (also callable on their own).
void RunRedrawWorkpieceRegion();
void RunJoinWorkpieceRegion();
void RunRedrawPendingRegion();
void RunFullRedraw(int32_t with_panel);
void RunRedrawWholeWorkpiece();
void RunRepaintWindow();
