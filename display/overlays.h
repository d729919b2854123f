// What is drawn over the shaded workpiece besides the tool: the path of the
// current NC move, the axis triads at machine zero and at the work origin
// with the start-point cross, the view-direction icon, the stock outline
// shown while the view is dragged, and the light-direction arrow. Everything
// goes into the surface passed in (the window surface), never into the back
// buffer, and returns at once in no-display mode.
#pragma once

#include <cstdint>
#include <vector>

#include "common/types_view.h"
#include "display/raster.h"

// Where the view icon stands: 40 pixels right of the drawing area's left
// edge and 40 above the client bottom. The status panel sets it whenever it
// draws (it knows the client bottom); the paint sets it as well.
extern ScreenPoint view_icon_origin;
void SetViewIconOrigin(int32_t client_bottom);

// Screen position of the work-coordinate triad, recorded by DrawAxisTriad
// (the mouse handling opens the work-offset popup near it).
extern ScreenPoint work_origin_screen_point;

// The current move as the path display draws it: the window points of the
// polyline and the pen it takes (0 solid, 1 dotted, 2 dash-dot), or -1 when
// it is not drawn (a hidden rapid move, nothing to draw).
int32_t ComputeMovePath(int32_t hide_rapid, std::vector<RasterPoint>* points);
// Chords of an arc path of length `length` (mm): about one per move pitch,
// at least 3; 3 when the pitch is not above 0.
int64_t CountArcPathChords(double length, double pitch);

// The current move of current_motion into `dc`, clipped to the drawing area:
// rapid moves dotted, feed moves solid (dash-dot at or above the rapid feed
// rate), arcs as chords, point lists along the curve; rapids and fast feeds
// are left out with `hide_rapid`. With construction points on, a small
// square at the end of every drawn move. Returns the window rectangle it
// drew in (empty when nothing).
RasterRect DrawMovePath(Surface& dc, const RasterPen& solid, const RasterPen& dotted, const RasterPen& dash_dot,
                        int32_t hide_rapid);

// Machine-zero triad, work triad and start cross (with a workpiece and
// "BASIC AXIS" on).
void DrawAxisTriad(Surface& dc);
// The view-direction icon at view_icon_origin, then DrawAxisTriad.
void DrawViewIcon(Surface& dc);
// The stock box as a dotted wire frame.
void DrawWorkOutline(Surface& dc);
// The light direction as a dotted line out of the rotation centre.
void DrawLightArrow(Surface& dc, int32_t wide);
