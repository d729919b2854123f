// The tool image: the current tool's silhouette turned into rings of points
// (tool, shank and arbor), projected at a control point together with the
// machine attachment's square sections, drawn as a wire frame into the
// window surface, and moved along during cutting by copying its old box back
// from the back buffer. The back buffer never holds the tool.
//
// Everything runs on the user-interface thread and returns at once in
// no-display mode.
#pragma once

#include <cstdint>
#include <vector>

#include "common/types_tool.h"
#include "display/raster.h"
#include "display/workpiece_render.h"

constexpr int32_t TOOL_PROFILE_MAX_POINTS = 47;
constexpr int32_t TOOL_RING_POINTS = 36;  // one every 10 degrees

struct ToolShapeBuffers {
  int32_t allocated = 0;
  // The silhouette from the tip upwards: (radius, height above the tip).
  std::vector<double> profile_radii;    // TOOL_PROFILE_MAX_POINTS
  std::vector<double> profile_heights;  // TOOL_PROFILE_MAX_POINTS
  // Points up to the end of the part drawn in the tool-top pen, up to the end
  // of the part drawn in the tool-side pen, and in all (the rest is arbor).
  int32_t cutting_count = 0;
  int32_t shank_count = 0;
  int32_t profile_count = 0;
  int32_t ring_point_count = TOOL_RING_POINTS;
  int32_t has_arbor = 0;  // the arbor flag BuildToolShape was given
  // Ring k point m: (r_k cos(10 m deg), r_k sin(10 m deg)).
  std::vector<double> ring_x, ring_y;  // TOOL_PROFILE_MAX_POINTS * TOOL_RING_POINTS
  // Projected ring points (32-bit, so a frame far off screen is clipped by the
  // rasteriser instead of bending where a 16-bit end point saturates).
  std::vector<int32_t> ring_screen_x, ring_screen_y;
  // The projected axis point at the top of the cutting part (plan view).
  RasterPoint axis_screen;
  // Attachment: 8 projected corners per square section, bottom four then top four.
  int32_t attachment_sections = 0;  // sections projected (0 when none is drawn)
  RasterPoint attachment_corners[ATTACHMENT_MAX_SECTIONS][8] = {};
  int32_t projected = 0;  // ProjectToolShape ran since the last build
};
extern ToolShapeBuffers tool_shape;

// The frame as DrawToolShape last drew it into the window: its screen
// points and what decides its lines, so that the next move can give back
// exactly its pixels from the back buffer.
struct ToolFrame {
  int32_t valid = 0;
  int32_t type = 0;
  int32_t profile_count = 0, cutting_count = 0, shank_count = 0;
  int32_t has_arbor = 0;
  int32_t flat_pairs = 0;  // radius mill: ring pairs drawn in the side pen first
  int32_t plan = 0;
  int32_t attachment_sections = 0;  // drawn sections
  std::vector<RasterPoint> rings;   // profile_count * TOOL_RING_POINTS
  RasterPoint axis;
  // Plan view: the circles of the top ring, then of the arbor rings, as drawn.
  std::vector<std::vector<RasterPoint>> circles;
  RasterPoint attachment_corners[ATTACHMENT_MAX_SECTIONS][8] = {};
  PendingBlitRect box;                // inclusive
};
extern ToolFrame tool_frame;

void AllocToolShapeBuffers();
void FreeToolShapeBuffers();

// Rebuilds the profile and the rings of the current tool (after SelectTool
// derived its values). `arbor` is the slot's arbor record as the table holds it.
void BuildToolShape(int32_t has_arbor, const ArborShape& arbor);
// What SelectTool calls: BuildToolShape, then the tool-top pen follows a
// changed tool colour at once.
void BuildToolShapeAfterSelect(int32_t has_arbor, const ArborShape& arbor);

// Projects the frame with its tip at `position` (work coordinates of the
// control point).
void ProjectToolShape(const double position[3]);
// Draws the projected frame into `dc` (clipped to the drawing area) and
// records its screen box in pending_blit_rect. Nothing without a defined tool.
void DrawToolShape(Surface& dc);
// The screen box of the projected frame into pending_blit_rect.
void ComputeToolBounds();
// Moves the tool image to `position`: the old frame's pixels and whatever
// region redraws deferred are copied from the back buffer to the window once
// (the whole old box, pending_blit_rect, when the old frame is not known),
// then the frame is drawn at the new place.
void MoveToolImage(Surface& window, const Surface& back_buffer, const double position[3]);
// The first half of a move: the old frame and the deferred regions back
// from the back buffer, nothing drawn.
void EraseToolImage(Surface& window, const Surface& back_buffer);

// The window area MoveToolImage copies for a tool box (inclusive min/max):
// clipped to the drawing area, one pixel wider and higher, two more at the
// bottom. Empty (right <= left) when the box is empty.
RasterRect ToolBoxCopyRect(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y);
