// The node work of the three hand tools (welding build-up, grinder,
// sandpaper): the grinder's path between two mouse positions, its level
// test, the square of nodes worked around a step node and the point logged
// for the stroke. The window side (picking, sounds, re-projection, region
// redraw) calls these.
#pragma once

#include <cstdint>

enum HandTool : int32_t {
  HAND_WELDING = 1,
  HAND_GRINDER = 2,
  HAND_PAPER = 3,
};

constexpr float GRINDER_LEVEL_UNSET = 999999.0f;
// The level of the current grinder stroke (reset on button release).
extern float grinder_level;
// Node index of the last logged point, -1 when none.
extern int32_t& last_picked_cell;  // picked_points.last_cell

// Steps of the grinder's walk from (i0, j0) to (i1, j1): round of the
// distance in nodes, at least 1.
int32_t HandToolPathSteps(int32_t i0, int32_t j0, int32_t i1, int32_t j1);
// Node of step k (1..steps); the last step is exactly (i1, j1).
void HandToolPathNode(int32_t i0, int32_t j0, int32_t i1, int32_t j1, int32_t k, int32_t steps, int32_t* i,
                      int32_t* j);

// 1 when the grinder skips the step node: the level is set and the node is
// not above it, or lies more than `depth` above it.
int32_t GrinderSkipsNode(int32_t i, int32_t j, float depth);

// Called for each node worked, with its height before the change.
using HandToolNodeHook = void (*)(int32_t i, int32_t j, float old_height);

// Works the square of nodes of half width trunc(width/2/pitch) around (ci,
// cj) with signed amount a (welding only the disc of diameter width). The
// attribute becomes the pen's colour code (pen checked), the line number 0.
// Returns the number of nodes changed; *highest gets the highest new height
// (welding raises the stock top to it).
int32_t WorkHandToolSquare(int32_t tool, int32_t ci, int32_t cj, float a, float width, int32_t pen,
                           HandToolNodeHook touched, float* highest);

// Writes the logged point of a step at (ci, cj) into the next entry of
// picked_points with flag 1 (work coordinates; the grinder with its level set
// logs the level). A full log restarts at entry 0 and forgets the last node
// first. Returns the entry written, or -1 without a point buffer.
int32_t LogHandToolPoint(int32_t tool, int32_t ci, int32_t cj, float a);
// The stroke's point counts: the count grows by one, the node is remembered.
void CommitHandToolPoint(int32_t ci, int32_t cj);
