// Node work of the welding, grinder and sandpaper hand tools.
#include "workpiece/hand_tools.h"

#include <algorithm>
#include <cmath>

#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_tool.h"
#include "workpiece/work_grid.h"

// Changes the heights under a hand tool and logs the points of its stroke. A grinder stroke is
// divided by HandToolPathSteps and HandToolPathNode, GrinderSkipsNode tests a step node,
// WorkHandToolSquare changes the nodes around it, and LogHandToolPoint followed by
// CommitHandToolPoint records it. These functions share grinder_level, which has to last through
// one stroke and be unset before the next.
float grinder_level = GRINDER_LEVEL_UNSET;
int32_t& last_picked_cell = picked_points.last_cell;

int32_t HandToolPathSteps(int32_t i0, int32_t j0, int32_t i1, int32_t j1) {
  const double di = i1 - i0, dj = j1 - j0;
  const int32_t s = static_cast<int32_t>(std::lround(std::sqrt(di * di + dj * dj)));
  return std::max(s, 1);
}

// Adding 0.1 before truncation keeps a coordinate that rounding leaves just under a whole number
// on its node. From (0, 0) to (10, 3) in 10 steps, step 5 gives 5.1 and 1.6, hence node (5, 1).
void HandToolPathNode(int32_t i0, int32_t j0, int32_t i1, int32_t j1, int32_t k, int32_t steps, int32_t* i,
                      int32_t* j) {
  if (k >= steps) {
    *i = i1;
    *j = j1;
    return;
  }
  *i = static_cast<int32_t>(std::trunc(double(k) * (i1 - i0) / steps + i0 + 0.1));
  *j = static_cast<int32_t>(std::trunc(double(k) * (j1 - j0) / steps + j0 + 0.1));
}

int32_t GrinderSkipsNode(int32_t i, int32_t j, float depth) {
  if (grinder_level == GRINDER_LEVEL_UNSET) return 0;
  const float h = grid_heights[GridIndex(i, j)];
  return h <= grinder_level || h > grinder_level + depth;
}

int32_t WorkHandToolSquare(int32_t tool, int32_t ci, int32_t cj, float a, float width, int32_t pen,
                           HandToolNodeHook touched, float* highest) {
  const double p = grid_pitch;
  const int32_t n = static_cast<int32_t>(width / 2.0 / p);
  const double reach2 = double(width) * width / 4.0;
  const uint8_t code = PenColourCode(pen);
  const float depth = -a;
  int32_t changed = 0;
  *highest = -1e30f;
  for (int32_t j = std::max(0, cj - n); j <= std::min(grid_last_j, cj + n); ++j) {
    for (int32_t i = std::max(0, ci - n); i <= std::min(grid_last_i, ci + n); ++i) {
      // With width 5 and pitch 1, n is 2 and reach2 is 6.25: offset (2, 1) has the square 5 and is
      // worked, the corner (2, 2) has 8 and is left out.
      if (tool == HAND_WELDING) {
        const double di = i - ci, dj = j - cj;
        if ((di * di + dj * dj) * p * p > reach2) continue;
      }
      const int32_t at = GridIndex(i, j);
      const float old = grid_heights[at];
      // The grinder takes a negative a, which makes depth positive. With a = -0.5 a first node at
      // 10 sets the level 9.5; later nodes above 9.5 and up to 10 drop to it, while one at 10.2
      // stays.
      if (tool == HAND_GRINDER) {
        if (grinder_level == GRINDER_LEVEL_UNSET) {
          grid_heights[at] = old + a;
          grinder_level = grid_heights[at];  // the first node worked fixes the level
        } else if (old > grinder_level && old <= grinder_level + depth) {
          grid_heights[at] = grinder_level;
        } else {
          continue;
        }
      } else {
        grid_heights[at] = old + a;
      }
      grid_attributes[at] = code;
      if (grid_line_numbers) grid_line_numbers[at] = 0;
      *highest = std::max(*highest, grid_heights[at]);
      ++changed;
      if (touched) touched(i, j, old);
    }
  }
  if (changed) work_state = WORK_SURFACE;
  return changed;
}

// Writes at count without advancing it, so a second call before CommitHandToolPoint overwrites the
// same entry.
int32_t LogHandToolPoint(int32_t tool, int32_t ci, int32_t cj, float a) {
  PickedPoints& pp = picked_points;
  if (!pp.points || !pp.flags) return -1;
  if (pp.count >= MAX_PICKED_POINTS) {
    pp.count = 0;
    last_picked_cell = -1;
  }
  const int32_t e = pp.count;
  const int32_t at = GridIndex(ci, cj);
  pp.points[e][0] = static_cast<float>(grid_origin[0] + ci * grid_pitch - work_offset[0]);
  pp.points[e][1] = static_cast<float>(grid_origin[1] + cj * grid_pitch - work_offset[1]);
  const double z = tool == HAND_GRINDER && grinder_level != GRINDER_LEVEL_UNSET ? grinder_level
                                                                                 : double(a) + grid_heights[at];
  pp.points[e][2] = static_cast<float>(z - work_offset[2]);
  pp.flags[e] = 1;
  work_state = WORK_SURFACE;
  return e;
}

void CommitHandToolPoint(int32_t ci, int32_t cj) {
  ++picked_points.count;
  last_picked_cell = GridIndex(ci, cj);
}
