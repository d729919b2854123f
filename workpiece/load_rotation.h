// The load rotation shared by the STL import and the rotated DMF load: a
// point is turned about swing_centre in the plane of swing_axis by the angle
// whose sine and cosine are swing_sin and swing_cos (common/types_grid.h).
#pragma once

// Rotation about the origin in the plane of the load axis, in place.
void RotatePointAboutAxis(double* p);
// Subtracts swing_centre, rotates, adds it back, in place.
void RotateModelPoint(double* p);
// Sets swing_sin and swing_cos from an angle in degrees.
void SetSwingAngle(double degrees);
