// The current tool profile: SelectTool turns one tool-table slot into
// current_tool_profile (common/types_tool.h) and derives every radius, slope,
// height and squared threshold that the kernels, the interference tests, the
// drawing and the outputs read; ComputeClearanceRadii the clearance and search
// values that depend on the grid pitch; the profile height of the tool at a
// radial distance.
#pragma once

#include <cstdint>

#include "common/types_tool.h"

// Makes slot n current. pen_flag: also refresh the tool pen colour and
// rebuild the tool outline (when the tool display is on). pitch > 0 widens
// holder, arbor and attachment for clearance checks. Returns 1, or 0 when n
// is not an allocated slot or the slot holds no tool; then nothing changes.
// The runs call it twice after a tool change: (n, 1, 0), then (n, 0, grid_pitch).
int32_t SelectTool(int32_t n, int32_t pen_flag, double pitch);
// Fills grid_hooks.pitch_changed: a load that changes the grid pitch selects
// the current tool again with the new pitch (its clearances depend on it).
void InstallToolGridHooks();

// Recomputes the clearance and search values of the current tool from
// grid_pitch, fast_run and the settings.
void ComputeClearanceRadii();

// Diameter widened for clearance checks.
double EffectiveDiameter(float diameter);

// Junction radius of an oval tool (ellipse half width b, height a, corner
// radius r, diameter d): where the corner arc meets the ellipse; 0 when no
// junction lies strictly between d/2 - r and d/2.
double SolveOvalProfile(double b, double a, double r, double d);

// Height of the current tool's surface above its tip for a node at squared
// radial distance s (already reduced by tool_clearance) and axis offsets
// dx, dy. Returns 1 and writes *h when a part of the tool is there, 0 when
// the node meets nothing (neck without arbor checking, beyond the attachment,
// beyond the arbor).
int32_t ComputeToolProfileHeight(double s, double dx, double dy, double* h);

// Hook through which the display rebuilds the tool outline after a
// selection; called with the slot's arbor record as the table holds it (not
// widened). Null until the display installs it.
extern void (*build_tool_shape_hook)(int32_t has_arbor, const ArborShape& arbor);

// Largest magnitude accepted for a tool angle (degrees). Steeper angles make
// a slope or a tangent infinite; they are clamped to this.
constexpr double MAX_TOOL_ANGLE_DEG = 89.99;
