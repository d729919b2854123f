// View camera and projection: the rotation of workpiece points onto the
// client area (orthographic or perspective), the projection of the height map
// into the grid's screen-point cache, grid decimation, painter's order, zoom to
// fit, the rotation centre, picking and the light direction.
//
// Workpiece space here is the grid frame: x, y measured from node (0, 0)
// (callers holding work or machine coordinates subtract grid_origin x, y
// first), z absolute. Screen space is client pixels, x right, y down.
//
// Threads: ProjectPoint and ProjectPointInt read only the camera fields of
// view_state (zoom, rotation_centre, view_centre, view_angles, view_trig,
// eye_distance, perspective), which the user-interface thread changes only
// between cutting steps; the cutting bands may call them concurrently.
// Everything else runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <limits>

#include "common/types_view.h"

// Projected coordinates saturate at these bounds instead of wrapping.
constexpr int32_t SCREEN_COORD16_MIN = -32768;
constexpr int32_t SCREEN_COORD16_MAX = 32767;
// The zoom is kept in [VIEW_ZOOM_MIN, ViewZoomLimit()] so that every point of
// the stock projects within VIEW_ZOOM_RANGE_PX of the view centre: the 32-bit
// screen-point cache and the rasteriser's arithmetic then never overflow.
constexpr double VIEW_ZOOM_MIN = 1e-6;
constexpr double VIEW_ZOOM_RANGE_PX = 16777216.0;

// Copies the angles, computes the view terms, the eye vector, the view icon's
// axes and, with a workpiece, the painter's order and the view sector.
void UpdateViewRotation();
// View sector (0..11) of an azimuth in [0, 360).
int32_t ComputeViewSector(double azimuth);

// Maps a point; results truncated towards zero and saturated to int16.
// Returns sy.
int16_t ProjectPoint(double x, double y, double z, int16_t* sx, int16_t* sy);
// The same mapping without truncation (for tests and fitting). Inline, as
// is ProjectPointInt, so that the kernels' re-projection of every lowered
// node costs no call.
inline void ProjectPointExact(double x, double y, double z, double* sx, double* sy) {
  const ViewState& v = view_state;
  const double dx = x - v.rotation_centre[0];
  const double dy = y - v.rotation_centre[1];
  const double dz = z - v.rotation_centre[2];
  const double ca = v.view_trig[0], sa = v.view_trig[1];
  const double cb = v.view_trig[2], sb = v.view_trig[3];
  const double u = dx * ca - dy * sa;
  const double w = dy * ca + dx * sa;
  const double tilt = v.view_angles[1];
  if (tilt == 0.0) {  // plan view: heights do not move a point
    *sx = v.view_centre[0] + u * v.zoom;
    *sy = v.view_centre[1] - w * v.zoom;
    return;
  }
  if (tilt == 90.0) {  // side view
    *sx = v.view_centre[0] + u * v.zoom;
    *sy = v.view_centre[1] - dz * v.zoom;
    return;
  }
  const double h = w * cb - dz * sb;
  double g = v.zoom;
  const double az = v.view_angles[0];
  if (v.perspective && az != 0.0 && az != 90.0 && az != 180.0 && az != 270.0) {
    const double d = v.eye_distance;
    const double depth = dz * cb + w * sb;  // towards the viewer
    g = v.zoom * d / (d - depth);
  }
  *sx = v.view_centre[0] + u * g;
  *sy = v.view_centre[1] - h * g;
}

// Truncation towards zero, saturated, NaN as 0: a projected coordinate never
// wraps and never invokes an out-of-range conversion.
inline int32_t SaturateToInt32(double v) {
  if (!(v == v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// The same mapping with 32-bit results (saturated to the int32 range).
inline void ProjectPointInt(double x, double y, double z, int32_t* sx, int32_t* sy) {
  double fx = 0.0, fy = 0.0;
  ProjectPointExact(x, y, z, &fx, &fy);
  *sx = SaturateToInt32(fx);
  *sy = SaturateToInt32(fy);
}

// Grid decimation; decimate 0 forces every node. Calls SetTileDrawOrder.
void ComputeDisplayStep(int decimate);
void SetTileDrawOrder();
// Fills the screen-point cache, the visible part, the side walls and the
// floor corners.
void ProjectGridToScreen();
void ComputeDrawRange();
// Fits the stock (or target area) into 0.9 of the drawing area.
void ZoomToFit();
// Largest zoom at which every corner of the stock box stays within
// VIEW_ZOOM_RANGE_PX of the view centre.
double ViewZoomLimit();
// Clamps view_state.zoom into its range. Every writer of the zoom calls it.
void ClampViewZoom();

// Drawing area from a client rectangle (WM_SIZE): rect, widths, centres, clip.
void SetViewDrawArea(int32_t client_right, int32_t client_bottom);

// A workpiece was defined or loaded: rotation centre in the middle of the
// stock, the perspective eye distance, the display step (fits the grid's
// reset_view hook).
void ResetViewForNewWorkpiece();
// An undo changed the grid size: display step again, and the rotation centre
// moved by (-shift_x, -shift_y) so that it stays on the same place of the part
// (fits the grid's undo_resized hook).
void AdjustViewAfterUndoResize(double shift_x, double shift_y);
// Points the grid's reset_view and undo_resized hooks at the two above.
void InstallViewGridHooks();

void SetRotationCentreAtCell(int i, int j);
void SetRotationCentreToWorkpiece();
void SetRotationCentreToViewPoint();
// After the caller changed the view angles. `ctrl_down` is the Ctrl key state;
// `cursor` the cursor's client position.
void ApplyViewAngles(int ctrl_down, ScreenPoint cursor);

void UnprojectScreenPoint(int x, int y, double out[3]);
// Node under a client point, or i = -1, j = 0. Returns 1 when found.
int FindGridCellAtScreenPoint(int x, int y, int* i, int* j);
// Records the cursor (client position), the view-plane point and the picked
// cell. Returns 1 when a node was found.
int PickGridCellAtCursor(ScreenPoint cursor, int* i, int* j);

void UpdateLightDirection(int mode);
void OffsetPointAlongDirection(const double base[3], const double u[3], const double v[3],
                               const double w[3], double a, double b, double c, double d,
                               double out[3]);
