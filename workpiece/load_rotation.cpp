// The load rotation of models and workpiece files.
#include "workpiece/load_rotation.h"

#include <cmath>

#include "common/types_grid.h"

// Turns points in place by a shared sine and cosine, which SetSwingAngle derives once so that many
// points can reuse them.
void RotatePointAboutAxis(double* p) {
  const double c = swing_cos, s = swing_sin;
  // Copied first, since both new coordinates need both old ones.
  const double x = p[0], y = p[1], z = p[2];
  switch (swing_axis) {
    case 0:
      p[1] = c * y - s * z;
      p[2] = s * y + c * z;
      break;
    case 1:
      p[2] = c * z - s * x;
      p[0] = s * z + c * x;
      break;
    // Other axis values turn about Z; 90 degrees takes (1, 0) to (0, 1).
    default:
      p[0] = c * x - s * y;
      p[1] = c * y + s * x;
      break;
  }
}

void RotateModelPoint(double* p) {
  for (int k = 0; k < 3; ++k) p[k] -= swing_centre[k];
  RotatePointAboutAxis(p);
  for (int k = 0; k < 3; ++k) p[k] += swing_centre[k];
}

void SetSwingAngle(double degrees) {
  const double a = degrees * 0.0174532925199433;
  swing_sin = std::sin(a);
  swing_cos = std::cos(a);
}
