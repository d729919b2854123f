// The STL check drawing: facet outlines projected with the view camera and
// drawn as clipped lines on a pixel surface.
#include "display/stl_wireframe.h"

#include <algorithm>
#include <cmath>

#include "common/types_grid.h"
#include "display/view_camera.h"
#include "workpiece/load_rotation.h"
#include "workpiece/stl_import.h"

namespace {

// Clips the segment to the surface (Liang-Barsky), then steps it pixel by pixel.
void DrawLine(WireframeSurface* s, double x0, double y0, double x1, double y1) {
  // t0 and t1 bound the part of the segment still inside, as fractions of its length. A line from
  // x = -50 to x = 50 gives p = -100 and q = -50 on the left edge, so t0 becomes 0.5 and drawing
  // starts at x = 0.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0, s->width - 1 - x0, y0, s->height - 1 - y0};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this edge: there is no crossing to divide for, so only the side the line lies on
    // counts.
    if (p[k] == 0) {
      if (q[k] < 0) return;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      if (t > t1) return;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return;
      t1 = std::min(t1, t);
    }
  }
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
  // The longer axis sets the step count, so the line has no gaps; the + 1 keeps the divisor below
  // non-zero for a single point.
  const int steps = static_cast<int>(std::max(std::fabs(bx - ax), std::fabs(by - ay))) + 1;
  for (int k = 0; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps;
    const int x = static_cast<int>(std::lround(ax + t * (bx - ax)));
    const int y = static_cast<int>(std::lround(ay + t * (by - ay)));
    if (x >= 0 && y >= 0 && x < s->width && y < s->height) s->pixels[int64_t{y} * s->stride + x] = STL_WIREFRAME_COLOUR;
  }
}

}  // namespace

int32_t DrawStlWireframe(int32_t kind, const std::string& path, WireframeSurface* surface) {
  if (!surface || !surface->pixels || surface->width <= 0 || surface->height <= 0) return 0;
  StlSource source;
  source.path = path;
  StlReader r;
  if (!OpenStlReader(&r, kind, source)) return 0;
  StlFacet f;
  int32_t rc;
  // 1 means a facet was read and 0 the regular end; another code also ends the loop and turns the
  // result into 0 once the reader is closed.
  while ((rc = ReadStlFacet(&r, &f)) == 1) {
    int32_t sx[3], sy[3];
    for (int v = 0; v < 3; ++v) {
      if (swing_load) RotateModelPoint(f.v[v]);
      ProjectPointInt(f.v[v][0] - grid_origin[0], f.v[v][1] - grid_origin[1], f.v[v][2], &sx[v], &sy[v]);
    }
    for (int v = 0; v < 3; ++v) DrawLine(surface, sx[v], sy[v], sx[(v + 1) % 3], sy[(v + 1) % 3]);
  }
  CloseStlReader(&r);
  return rc == 0 ? 1 : 0;
}
