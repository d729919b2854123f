// The window points of the NURBS curve held by the reader, as the path
// display draws it: the tool-tip path (command-point path in run mode 5),
// stepped per knot span as the run steps it.
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Fills `points` with the polyline of the curve; points[0] is its first
// point (where the construction mark goes). Returns the number of points,
// 0 when no curve is held.
int32_t ComputeNurbsPathPoints(std::vector<PathPoint>* points);
