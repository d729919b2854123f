// Cutter radius compensation (G41/G42): each programmed element in the working
// plane is offset by the signed radius, inside corners are cut back to the
// intersection of the offset elements, outside corners are joined by corner
// moves; reversed arcs raise NC error 6 and offset elements that do not meet
// are reported in "alarm.txt". The executor reads one block ahead while
// compensation is active and hands out the element before it.
#pragma once

#include <cstdint>

// Blocks that do not move in the plane held between two plane elements
// before the program is stopped with NC error 7.
constexpr int32_t COMP_HELD_BLOCKS_MAX = 1000;

// Builds snapshot_offset from current_motion: mode 0 start element, 1
// ordinary element, 2 cancel element.
void OffsetMotionByRadius(int mode);
// 1 when the corner between snapshot_previous and snapshot_current is an
// outside corner for the sign of the compensation radius (also kept in
// comp_corner_outside).
int TestCornerSide();
extern int32_t comp_corner_outside;

// v x unit_scale rounded half away from zero.
int32_t RoundToIncrement(double v);

struct PathElement {
  int32_t type = 1;  // MotionType: line, or arc 2 (CW) / 3 (CCW)
  double start[3] = {0, 0, 0};
  double end[3] = {0, 0, 0};
  double centre[3] = {0, 0, 0};
  double radius = 0;
};

struct PathIntersection {
  int32_t count = 0;    // intersections found, 0-2
  int32_t status = 0;   // 0 inside both elements, -1 outside one, -2 parallel or apart
  double fraction_a = 0;
  double fraction_b = 0;
  double point_a[3] = {0, 0, 0};
  double point_b[3] = {0, 0, 0};
};

// Intersects two elements on the plane axes axis0/axis1. Lines are segments
// (fraction 0 at the start, 1 at the end); arcs are circles whose fraction is
// the angle from the start in the arc's direction over its sweep.
PathIntersection IntersectPathElements(const PathElement& a, const PathElement& b, int axis0, int axis1);

// Corner points of an outside corner from `a` to `b` about `centre`
// (direction 2 or 3, radius rho) appended to points[*count] (room for 3).
void ArcToTangentPolyline(int direction, const double a[3], const double b[3], const double centre[3], double rho,
                          int axis0, int axis1, int32_t* count, double (*points)[3]);

// The inside corner between the previous offset element (current_motion)
// and the next one (snapshot_offset_current): cuts both back to their
// intersection and returns 1; else 0, with *gap_move 1 when a feed move must
// join them (a gap above 0.01 mm is reported as interference).
int TrimInsideCorner(int* gap_move);
// current_motion moves in the plane (a line whose plane coordinates change,
// an arc of nonzero length) / along the tool axis.
int MotionMovesInPlane();
int MotionMovesToolAxis();
void ResetCutterComp();
// The offset of the element read last (snapshot_offset_current) as the motion.
void HandOutLastOffsetElement();
// Offsets the element just parsed (mode 1, or 2 with a cancel) after the start
// element, and makes the start element the motion, running to where the new
// offset element begins.
void ReleaseStartElement(int mode);
// 1 while compensation holds an element (an end code then reaches end state 1).
int CompensationHoldsMotion();

// ParseBlock of the block just read under compensation. Returns 1 for a G52
// block whose shift moves it in the plane while an element is held: its end
// is then in the new coordinates, work_offset is the old one again and
// executor_state.g52_pending is G52_HELD; the caller hands out the element
// before it (see ParseCompensatedBlock in cutter_comp.cpp).
int ParseCompensatedBlock();

// "alarm.txt": the interference line for the block just read (and the flag).
void ReportRadiusInterference();

// Fills the executor and parser hooks of compensation.
void InstallCutterCompHooks();
