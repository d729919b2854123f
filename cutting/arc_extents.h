// Arc extents: how far a circular move reaches on each axis, the XY box that
// a tool of a given radius sweeps along an arc, and the quadrant of a
// direction. Angles in radians. Pure functions; safe on any thread.
#pragma once

#include <cstdint>

// A move is a full circle when its sweep lies within this of 2*pi.
constexpr double ARC_FULL_CIRCLE_TOLERANCE = 0.01;
// A point this close to the centre has no direction.
constexpr double ARC_CENTRE_TOLERANCE = 0.001;
// Tolerance of the axis-crossing tests.
constexpr double ARC_CROSSING_TOLERANCE = 1e-05;

// a1, a2: the plane's axes (0 X, 1 Y, 2 Z), a3 the third. direction 2 is
// clockwise, any other value counter-clockwise. Points are three doubles.
void ComputeArcAxisExtents(int a1, int a2, int a3, int direction, const double start[3],
                           const double end[3], const double centre[3], double radius, double sweep,
                           double min_out[3], double max_out[3]);

// XY box swept by a tool of radius tool_radius along the arc (X and Y of the
// points only; min and max get two doubles). Returns 1 when the box was set,
// 0 when the start lies at the centre (the outputs are then unchanged).
int ComputeArcXYBoundsWithTool(int direction, const double start[2], const double end[2],
                               const double centre[2], double arc_radius, double sweep,
                               double tool_radius, double min_out[2], double max_out[2]);

// Quadrant 1..4 of the direction from b to a in X and Y, 0 when they are
// closer than ARC_CENTRE_TOLERANCE. `direction` is ignored.
int32_t GetDirectionQuadrant(int direction, const double a[2], const double b[2]);
