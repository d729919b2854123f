// The tool image: profile, rings, projection, wire frame and its move. See
// tool_shape.h.
//
// The profile follows the current tool's derived values (cutting/
// tool_profile.cpp names them): Xc corner_centre_radius is where the bottom
// ends, Xl corner_start_radius the radial position of the corner arc's
// centre, Xs side_start_radius where the arc meets the side, Zc the arc
// centre's height.
#include "display/tool_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_view.h"
#include "display/gdi_objects.h"
#include "display/view_camera.h"
#include "display/workpiece_render.h"

// Turns the current tool into a wire frame and keeps its image in the window in step with the tool
// position. BuildToolShape collects (radius, height) points from the tip upwards and spins them
// into rings; ProjectToolShape turns the rings into screen points; DrawToolShape copies those into
// tool_frame and draws from that copy. An erase walks the stored frame again, taking pixels from
// the back buffer instead of a pen. The order is build, project, draw: a build clears the
// projected flag, and drawing does nothing until a projection has set it again.
ToolShapeBuffers tool_shape;
// Kept apart from tool_shape so that a tool change, which rebuilds the buffers, still leaves the
// old frame known and able to be erased.
ToolFrame tool_frame;

namespace {

int NoDisplay() { return command_line.batch_no_display != 0; }

// A root whose argument rounding (or an odd tool record) pushed below zero
// counts as 0, so no point of the frame is NaN.
double Root(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

// The profile being built.
struct Profile {
  // Points go straight into the shared buffers, which must already have their full size: Add
  // writes by index and does not grow them.
  ToolShapeBuffers& b;
  int32_t n = 0;
  void Add(double r, double z) {
    // A point of an unusable record (an infinite length, say) is left out
    // rather than projected.
    if (n >= TOOL_PROFILE_MAX_POINTS || !std::isfinite(r) || !std::isfinite(z)) return;
    b.profile_radii[static_cast<size_t>(n)] = r;
    b.profile_heights[static_cast<size_t>(n)] = z;
    ++n;
  }
  double LastR() const { return n > 0 ? b.profile_radii[static_cast<size_t>(n - 1)] : 0.0; }
  double LastZ() const { return n > 0 ? b.profile_heights[static_cast<size_t>(n - 1)] : 0.0; }
};

// Number of samples for a stretch of the profile: about one per grid pitch, held between low and
// high. With span 2.7 and pitch 0.5 the quotient 5.4 becomes 5; limits 2 and 4 would make it 4. A
// pitch of zero or less gives low.
int32_t SampleCount(double span, int32_t low, int32_t high) {
  const double p = grid_pitch;
  double q = p > 0.0 ? std::trunc(span / p) : static_cast<double>(low);
  if (!(q >= low)) q = low;  // also NaN
  if (q > high) q = high;
  return static_cast<int32_t>(q);
}

// Adds a single point at tip height. DrawFrame skips pair 0 for this type, so the line from the
// axis to this point is not drawn.
void AddVerticalMill(Profile& p, const CurrentTool& t) {
  p.Add(t.corner_centre_radius - t.current_tool.vertical_value, 0.0);
}

// Flat, optional step, then the lower half of a round section. This type skips AddSide, so its
// cutting part ends with the last arc point.
void AddRadiusMill(Profile& p, const CurrentTool& t) {
  const ToolShape& s = t.current_tool;
  const double e = s.corner_centre_offset, f = s.radial_corner_radius;
  const double R = t.tool_corner_radius, zc = t.corner_centre_height;
  // Relies on BuildToolShape having added the tip as point 0 beforehand.
  p.b.profile_heights[0] = f;  // the tip point moves up to the flat
  p.Add(e, f);
  // This step adds a second ring pair before the arc. DrawToolShape tests the same condition to
  // set flat_pairs to 2 instead of 1, so the two must change together.
  if (R < f) p.Add(e, R);
  for (int32_t k = 0; k <= 10; ++k) {
    // Eleven points across the section's full width 2R. With diameter 20 and R 2 the radii run
    // from 6 (k = 0) over 8 (k = 5) to 10 (k = 10). Points at or inside the flat's edge e are
    // dropped.
    const double r = s.diameter / 2.0 - 2.0 * R + 0.2 * R * k;
    if (!(r > e)) continue;
    double z = zc;
    if (k != 0 && k != 10) {
      // A zero radius has no arc between the two ends.
      if (!(R > 0.0)) continue;
      // q runs from 1 to -1 across the section, so the height is zc at both ends and 0 in the
      // middle, where k = 5 gives q = 0. The ends are set to zc directly.
      const double q = (R - 0.2 * R * k) / R;
      z = (1.0 - Root(1.0 - q * q)) * zc;
    }
    p.Add(r, z);
  }
}

// Elliptic bottom out to xc, followed by a corner arc out to the side.
void AddOval(Profile& p, const CurrentTool& t) {
  const ToolShape& s = t.current_tool;
  const double xc = t.corner_centre_radius, a = t.oval_height, b = t.oval_half_width;
  const int32_t m = SampleCount(xc, 4, 6);
  for (int32_t k = 1; k <= m; ++k) {
    // The last sample takes xc itself, so that rounding in k * xc / m cannot shift the point where
    // the bottom ends.
    const double r = k == m ? xc : k * xc / m;
    double z = a;
    // Height of an ellipse with half width b and height a, measured from its lowest point. With a
    // = 2, b = 10 and r = 6 the root is 0.8 and z is 0.4. From r = b outwards the height stays at
    // a.
    if (r < b) z = (1.0 - Root(1.0 - r * r / (b * b))) * a;
    p.Add(r, z);
  }
  const double rd = s.diameter / 2.0;
  if (!(rd > s.corner_centre_offset)) return;
  const int32_t k = SampleCount(rd - xc, 2, 4);
  const double R = t.tool_corner_radius, xl = t.corner_start_radius, zc = t.corner_centre_height;
  for (int32_t i = 1; i <= k; ++i) {
    // The arc's last point is the known start of the side, not a sampled one, so the side joins it
    // without a gap.
    if (i == k) {
      p.Add(t.side_start_radius, zc);
      break;
    }
    const double r = xc + i * (rd - xc) / k;
    p.Add(r, zc - Root(R * R - (r - xl) * (r - xl)));
  }
}

// Bottom and corner arc of the other types. The arc is sampled whenever the
// bottom ends before the side, a ball's (which has no bottom) too.
void AddBottomAndCorner(Profile& p, const CurrentTool& t) {
  const double xc = t.corner_centre_radius, xs = t.side_start_radius;
  const double rb = t.bottom_inner_radius;
  if (xc > 0.0) {
    // Without an inner radius the bottom rises from the axis; with one it is flat to rb and rises
    // from there. For xc = 5, rb = 2 and slope 0.1 the outer height is 0.3.
    if (rb <= 0.0) {
      p.Add(xc, xc * t.bottom_slope);
    } else {
      p.Add(rb, 0.0);
      p.Add(xc, (xc - rb) * t.bottom_slope);
    }
  }
  if (!(xc < xs)) return;
  const double R = t.tool_corner_radius, zc = t.corner_centre_height, xl = t.corner_start_radius;
  const bool concave = t.current_tool.corner_radius < 0.0f;
  const int32_t m = SampleCount(xs - xc, 5, 10);
  // A concave arc also samples k = 0, because its height at xc is computed separately from the
  // bottom's end. A convex arc starts one step further out, since the point at xc is already
  // there.
  for (int32_t k = concave ? 0 : 1; k <= m; ++k) {
    const double r = k == m ? xs : xc + k * (xs - xc) / m;
    double z;
    if (concave) {
      // The concave arc is the convex one mirrored in radius: q is R at r = xl and 0 at r = xl +
      // R. Both shapes rise from zc - R to zc. With R = 5, xl = 10, zc = 5 and r = 13 the convex
      // height is 1 and the concave one about 4.58.
      const double q = (R - r) + xl;
      z = q >= R ? zc - R : (zc - R) + Root(R * R - q * q);
    } else {
      const double d = xl == 0.0 ? r : r - xl;
      z = d < R ? zc - Root(R * R - d * d) : zc;
    }
    p.Add(r, z);
  }
}

bool HasNeckLength(int32_t kind) {
  return kind == LENGTH_2 || kind == LENGTH_3 || kind == LENGTH_2A || kind == LENGTH_3A;
}

// Side up to the flute length; returns with the cutting count set.
void AddSide(Profile& p, const CurrentTool& t) {
  const ToolShape& s = t.current_tool;
  const double rt = t.tool_top_radius;
  const ToolLength& len = t.current_tool_length;
  // A side that widens gets its upper end from the line radius * slope + offset; a straight side
  // needs no such point.
  if (t.side_start_radius < rt) p.Add(rt, rt * t.side_slope + t.side_offset);
  const double L = s.effective_length;
  if (p.LastZ() < L) {
    // With a neck the first cutting part ends at values[1] if that comes before the flute length.
    // AddShank continues from there, for the A kinds up to the flute length.
    p.Add(rt, HasNeckLength(len.kind) ? std::min(L, static_cast<double>(len.values[1])) : L);
  }
}

// Shank and neck; moves the cutting count for kinds 12 and 13.
void AddShank(Profile& p, const CurrentTool& t) {
  const ToolLength& len = t.current_tool_length;
  const float* v = len.values;
  const double rt = t.tool_top_radius, holder = v[5] / 2.0;
  // A ring at the top radius marks where the shank starts to differ, either by a wider holder or
  // by a neck.
  if (rt < t.holder_radius || len.kind > LENGTH_1) p.Add(rt, v[1]);
  if (len.kind == LENGTH_3 || len.kind == LENGTH_3A) {
    p.Add(t.neck_radius, static_cast<double>(v[2]) + v[1]);
    // The cone from neck to holder rises by the radius difference times neck_slope. With v[1] =
    // 30, v[2] = 10, neck radius 4, holder radius 8 and slope 1 the two points are (4, 40) and (8,
    // 44).
    p.Add(holder, static_cast<double>(v[2]) + v[1] + (holder - t.neck_radius) * t.neck_slope);
  } else if (len.kind == LENGTH_2 || len.kind == LENGTH_2A) {
    p.Add(holder, static_cast<double>(v[2]) + v[1]);
  }
  if (len.kind == LENGTH_2A || len.kind == LENGTH_3A) {
    // These kinds count the neck as cutting part, so PairPen gives it the tool-top pen. This
    // overrides the count BuildToolShape stored just before the call.
    p.b.cutting_count = p.n;
    const double neck_top = len.kind == LENGTH_2A ? static_cast<double>(v[2]) + v[1] : v[1] + t.neck_top_height;
    const double L = t.current_tool.effective_length;
    if (neck_top < L) {
      p.Add(holder, L);
      p.b.cutting_count = p.n;
    }
  }
}

// Adds what lies above shank_count. PairPen gives these pairs the arbor pen, the closing piece of
// a tool without an arbor included.
void AddClosingAndArbor(Profile& p, const CurrentTool& t, int32_t has_arbor, const ArborShape& arbor) {
  const ToolLength& len = t.current_tool_length;
  const double r = p.LastR();
  if (!has_arbor) {
    // A shank of six radii, or up to the protrusion; never down into a flute
    // that is already longer.
    const double top = len.kind == LENGTH_NONE ? 6.0 * r : len.values[0];
    if (top > p.LastZ()) p.Add(r, top);
    return;
  }
  const double* h = t.section_heights;
  p.Add(r, h[0]);
  const int32_t count = std::clamp(arbor.count, 0, ARBOR_MAX_SECTIONS);
  if (arbor.kind == ARBOR_TRIPLES) {
    // For diameters 40 and 60 with heights 100 and 150, code 0 gives (20, 100), (20, 150), (30,
    // 150), a cylinder with a step; another code gives (20, 100), (30, 150), a cone. This layout
    // reads count + 1 diameters, the other branch count.
    p.Add(arbor.diameters[0] / 2.0, h[0]);
    for (int32_t k = 1; k <= count; ++k) {
      // A straight section (code 0) keeps the previous diameter up to its
      // end and steps out there; a cone runs from its start to its end.
      if (arbor.section_codes[k - 1] == 0) p.Add(arbor.diameters[k - 1] / 2.0, h[k]);
      p.Add(arbor.diameters[k] / 2.0, h[k]);
    }
    return;
  }
  for (int32_t k = 1; k <= count; ++k) {
    const double d = arbor.diameters[k - 1];
    if (!(d > 0.0)) continue;
    // Pairs give each section a bottom and a top ring of one diameter, so sections meet in steps.
    // Other kinds add the top ring alone and the lines run on from the section below. Sections
    // without a positive diameter are skipped.
    if (arbor.kind == ARBOR_PAIRS) p.Add(d / 2.0, h[k - 1]);
    p.Add(d / 2.0, h[k]);
  }
}

// Ring k, point m lies at index k * TOOL_RING_POINTS + m, a layout the projection, the stored
// frame and the bounds all use. Ring 2, point 9 is index 81 at 90 degrees. Heights stay per ring
// in profile_heights.
void BuildRings(ToolShapeBuffers& b) {
  for (int32_t m = 0; m < TOOL_RING_POINTS; ++m) {
    const double a = m * 10.0 * 0.017453292519943295;
    const double c = std::cos(a), s = std::sin(a);
    for (int32_t k = 0; k < b.profile_count; ++k) {
      const size_t i = static_cast<size_t>(k * TOOL_RING_POINTS + m);
      b.ring_x[i] = b.profile_radii[static_cast<size_t>(k)] * c;
      b.ring_y[i] = b.profile_radii[static_cast<size_t>(k)] * s;
    }
  }
}

bool PlanView() { return view_state.view_angles[1] == 0.0; }

bool AttachmentShown(const CurrentTool& t) {
  return machine_definition.attachment_count > 0 && t.current_attachment.defined;
}

// Whole pixels from a length. NaN becomes 0, and the clamp to 2^30 either way keeps the conversion
// to int32_t defined.
int32_t TruncPixels(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(v), -1073741824.0, 1073741823.0));
}

RasterPoint RingPoint(int32_t k, int32_t m) {
  const size_t i = static_cast<size_t>(k * TOOL_RING_POINTS + m);
  return RasterPoint{tool_shape.ring_screen_x[i], tool_shape.ring_screen_y[i]};
}

// Draws a frame with its pens, or, with `restore` set, gives its pixels
// back from that surface: both walk the very same lines.
struct FrameSink {
  Surface& dc;
  const Surface* restore;
  void Line(const RasterPen& pen, RasterPoint a, RasterPoint b) {
    // When restoring, the pen matters by its width alone; the colour comes from the other surface.
    // The width must equal the one drawn with, or pixels of the old line stay behind.
    if (restore) CopyLinePixels(dc, *restore, a, b, pen.width);
    else DrawLine(dc, pen, a, b);
  }
  void Polyline(const RasterPen& pen, std::span<const RasterPoint> pts) {
    if (!restore) {
      DrawPolyline(dc, pen, pts);
      return;
    }
    for (size_t i = 1; i < pts.size(); ++i) CopyLinePixels(dc, *restore, pts[i - 1], pts[i], pen.width);
  }
};

std::vector<RasterPoint> CirclePoints(RasterPoint c, int32_t r) {
  // The caller stores an empty list too, so entry 0 of the circles stays the cutting part's even
  // when its radius rounds to nothing.
  if (r <= 0) return {};
  const RasterPoint start{c.x + r, c.y};
  return ArcPolyline(RasterRect{c.x - r, c.y - r, c.x + r, c.y + r}, start, start);
}

// Pen of the lines between rings k and k + 1. With cutting_count 6, shank_count 9 and 12 rings,
// pairs 0 to 4 get the top pen, 5 to 7 the side pen and 8 to 10 the arbor pen. The arbor test
// comes first because such pairs pass the cutting test as well.
const RasterPen& PairPen(const ToolFrame& f, int32_t k) {
  const GdiObjects& g = gdi_objects;
  if (k >= f.shank_count - 1) return g.arbor_pen.pen;
  if (k < f.flat_pairs) return g.tool_side_pen.pen;
  if (k >= f.cutting_count - 1) return g.tool_side_pen.pen;
  return g.tool_top_pen.pen;
}

// Takes its geometry from f alone, so drawing and erasing visit the same points even after
// tool_shape has been rebuilt or projected anew. It needs at least one ring, as the clamp below
// has no valid range otherwise.
void DrawFrame(FrameSink& out, const ToolFrame& f) {
  const GdiObjects& g = gdi_objects;
  auto at = [&](int32_t k, int32_t m) { return f.rings[static_cast<size_t>(k * TOOL_RING_POINTS + m)]; };
  const int32_t first = f.type == TOOL_VERTICAL ? 1 : 0;
  for (int32_t k = first; k + 1 < f.profile_count; ++k) {
    const RasterPen& pen = PairPen(f, k);
    for (int32_t m = 0; m < TOOL_RING_POINTS; ++m) out.Line(pen, at(k, m), at(k + 1, m));
  }
  auto ring = [&](const RasterPen& pen, int32_t k) {
    RasterPoint pts[TOOL_RING_POINTS + 1];
    for (int32_t m = 0; m < TOOL_RING_POINTS; ++m) pts[m] = at(k, m);
    pts[TOOL_RING_POINTS] = pts[0];
    out.Polyline(pen, pts);
  };
  const int32_t top_ring = std::clamp(f.cutting_count - 1, 0, f.profile_count - 1);
  if (!f.plan) {
    ring(g.tool_side_pen.pen, top_ring);
    if (f.has_arbor)
      for (int32_t k = std::max(0, f.shank_count - 1); k < f.profile_count; ++k) ring(g.arbor_pen.pen, k);
  } else {
    // In plan view true circles replace the 36-sided rings.
    for (size_t i = 0; i < f.circles.size(); ++i) out.Polyline(i == 0 ? g.tool_side_pen.pen : g.arbor_pen.pen, f.circles[i]);
  }
  const RasterPen& pen = g.attachment_pen.pen;
  for (int32_t i = 0; i < f.attachment_sections; ++i) {
    const RasterPoint* c = f.attachment_corners[i];
    const RasterPoint bottom[5] = {c[0], c[1], c[2], c[3], c[0]};
    const RasterPoint top[5] = {c[4], c[5], c[6], c[7], c[4]};
    out.Polyline(pen, bottom);
    for (int32_t v = 0; v < 4; ++v) out.Line(pen, c[v], c[v + 4]);
    out.Polyline(pen, top);
  }
}

// Radii of the circles drawn in plan view: the top of the cutting part and,
// with an arbor, every arbor ring.
double TopCuttingRadius() {
  const ToolShapeBuffers& b = tool_shape;
  const int32_t k = std::clamp(b.cutting_count - 1, 0, std::max(0, b.profile_count - 1));
  return b.profile_count > 0 ? b.profile_radii[static_cast<size_t>(k)] : 0.0;
}

}  // namespace

void AllocToolShapeBuffers() {
  ToolShapeBuffers& b = tool_shape;
  if (b.allocated) return;
  const size_t rings = static_cast<size_t>(TOOL_PROFILE_MAX_POINTS) * TOOL_RING_POINTS;
  b.profile_radii.assign(TOOL_PROFILE_MAX_POINTS, 0.0);
  b.profile_heights.assign(TOOL_PROFILE_MAX_POINTS, 0.0);
  b.ring_x.assign(rings, 0.0);
  b.ring_y.assign(rings, 0.0);
  b.ring_screen_x.assign(rings, 0);
  b.ring_screen_y.assign(rings, 0);
  b.allocated = 1;
}

void FreeToolShapeBuffers() {
  tool_shape = ToolShapeBuffers{};
  tool_frame = ToolFrame{};
}

void BuildToolShape(int32_t has_arbor, const ArborShape& arbor) {
  if (NoDisplay()) return;
  AllocToolShapeBuffers();
  ToolShapeBuffers& b = tool_shape;
  const CurrentTool& t = current_tool_profile;
  const int32_t type = t.current_tool.type;
  Profile p{b};
  // Clearing projected keeps the old screen points from being drawn with the new counts.
  b.cutting_count = b.shank_count = b.profile_count = 0;
  b.has_arbor = has_arbor ? 1 : 0;
  b.projected = 0;
  p.Add(0.0, 0.0);
  if (type == TOOL_VERTICAL) {
    AddVerticalMill(p, t);
  } else if (type == TOOL_RADIUS_MILL) {
    AddRadiusMill(p, t);
  } else if (type == TOOL_OVAL) {
    AddOval(p, t);
  } else {
    AddBottomAndCorner(p, t);
  }
  if (type != TOOL_RADIUS_MILL) AddSide(p, t);
  // Must be stored before AddShank, which may raise it for necks that belong to the cutting part.
  b.cutting_count = p.n;
  AddShank(p, t);
  b.shank_count = p.n;
  AddClosingAndArbor(p, t, b.has_arbor, arbor);
  b.profile_count = p.n;
  BuildRings(b);
}

void BuildToolShapeAfterSelect(int32_t has_arbor, const ArborShape& arbor) {
  BuildToolShape(has_arbor, arbor);
  if (gdi_objects.created) ApplyToolTopPenChange();
}

void ProjectToolShape(const double position[3]) {
  ToolShapeBuffers& b = tool_shape;
  if (NoDisplay() || !b.allocated) return;
  const CurrentTool& t = current_tool_profile;
  // Work coordinates become grid coordinates: x = 10 with offset 100 and origin 90 gives 20.
  // Heights are not taken relative to the grid origin, so z gets the offset and the tool shift
  // only.
  const double bx = position[0] + work_offset[0] - grid_origin[0];
  const double by = position[1] + work_offset[1] - grid_origin[1];
  const double bz = position[2] + work_offset[2] - t.current_tool_shift;
  for (int32_t k = 0; k < b.profile_count; ++k) {
    const double z = bz + b.profile_heights[static_cast<size_t>(k)];
    for (int32_t m = 0; m < TOOL_RING_POINTS; ++m) {
      const size_t i = static_cast<size_t>(k * TOOL_RING_POINTS + m);
      ProjectPointInt(bx + b.ring_x[i], by + b.ring_y[i], z, &b.ring_screen_x[i], &b.ring_screen_y[i]);
    }
  }
  const double top = b.profile_count > 0 ? b.profile_heights[static_cast<size_t>(b.profile_count - 1)] : 0.0;
  const int32_t kc = std::clamp(b.cutting_count - 1, 0, TOOL_PROFILE_MAX_POINTS - 1);
  const double axis_z = bz + (b.profile_count > 0 ? b.profile_heights[static_cast<size_t>(kc)] : 0.0);
  ProjectPointInt(bx, by, axis_z, &b.axis_screen.x, &b.axis_screen.y);
  b.attachment_sections = 0;
  if (AttachmentShown(t)) {
    const AttachmentShape& at = t.current_attachment;
    const int32_t n = std::clamp(at.section_count, 0, ATTACHMENT_MAX_SECTIONS);
    // The attachment sits on the topmost profile point; each section starts where the previous one
    // ended.
    double z = bz + top;
    for (int32_t i = 0; i < n; ++i) {
      const double w = t.attachment_half_widths[i], h = at.lengths[i];
      const double xs[4] = {bx - w, bx + w, bx + w, bx - w};
      const double ys[4] = {by - w, by - w, by + w, by + w};
      for (int32_t c = 0; c < 4; ++c) {
        ProjectPointInt(xs[c], ys[c], z, &b.attachment_corners[i][c].x, &b.attachment_corners[i][c].y);
        ProjectPointInt(xs[c], ys[c], z + h, &b.attachment_corners[i][c + 4].x, &b.attachment_corners[i][c + 4].y);
      }
      z += h;
    }
    b.attachment_sections = n;
  }
  b.projected = 1;
}

void DrawToolShape(Surface& dc) {
  const ToolShapeBuffers& b = tool_shape;
  const CurrentTool& t = current_tool_profile;
  if (NoDisplay() || !b.allocated || !b.projected || !t.current_tool.defined || b.profile_count <= 0) return;
  // What is drawn is kept, so that the next move can take exactly it away.
  ToolFrame& f = tool_frame;
  f.type = t.current_tool.type;
  f.profile_count = b.profile_count;
  f.cutting_count = b.cutting_count;
  f.shank_count = b.shank_count;
  f.has_arbor = b.has_arbor;
  f.flat_pairs = 0;
  // Must match the number of pairs AddRadiusMill puts before its arc.
  if (f.type == TOOL_RADIUS_MILL) f.flat_pairs = t.current_tool.radial_corner_radius > t.tool_corner_radius ? 2 : 1;
  f.plan = PlanView() ? 1 : 0;
  f.rings.resize(static_cast<size_t>(b.profile_count) * TOOL_RING_POINTS);
  for (size_t i = 0; i < f.rings.size(); ++i) f.rings[i] = RasterPoint{b.ring_screen_x[i], b.ring_screen_y[i]};
  f.axis = b.axis_screen;
  f.circles.clear();
  if (f.plan) {
    const double zoom = view_state.zoom;
    f.circles.push_back(CirclePoints(f.axis, TruncPixels(zoom * TopCuttingRadius())));
    if (b.has_arbor)
      for (int32_t k = std::max(0, b.shank_count - 1); k < b.profile_count; ++k)
        f.circles.push_back(CirclePoints(f.axis, TruncPixels(zoom * b.profile_radii[static_cast<size_t>(k)])));
  }
  f.attachment_sections = t.current_tool_length.kind > LENGTH_NONE ? b.attachment_sections : 0;
  for (int32_t i = 0; i < f.attachment_sections; ++i)
    for (int32_t c = 0; c < 8; ++c) f.attachment_corners[i][c] = b.attachment_corners[i][c];
  const ScreenRect& area = view_state.clip_region;
  SetSurfaceClip(dc, RasterRect{area.left, area.top, area.right, area.bottom});
  FrameSink out{dc, nullptr};
  DrawFrame(out, f);
  ResetSurfaceClip(dc);
  ComputeToolBounds();
  // The frame keeps its own copy of the box, which the next erase uses to report the touched area.
  f.box = pending_blit_rect;
  f.valid = 1;
}

// Works from the projected buffers and overwrites pending_blit_rect. With no points the box
// becomes the default one.
void ComputeToolBounds() {
  const ToolShapeBuffers& b = tool_shape;
  if (!b.allocated || !b.projected) return;
  int64_t min_x = INT64_MAX, min_y = INT64_MAX, max_x = INT64_MIN, max_y = INT64_MIN;
  auto take = [&](RasterPoint q) {
    min_x = std::min<int64_t>(min_x, q.x);
    min_y = std::min<int64_t>(min_y, q.y);
    max_x = std::max<int64_t>(max_x, q.x);
    max_y = std::max<int64_t>(max_y, q.y);
  };
  // Every projected ring point and attachment corner; lines stay between them.
  for (int32_t k = 0; k < b.profile_count; ++k)
    for (int32_t m = 0; m < TOOL_RING_POINTS; ++m) take(RingPoint(k, m));
  for (int32_t i = 0; i < b.attachment_sections; ++i)
    for (int32_t c = 0; c < 8; ++c) take(b.attachment_corners[i][c]);
  if (PlanView()) {
    // The square around the axis point that holds the circles: the top of
    // the cutting part and the arbor rings, the attachment's last section.
    double r = TopCuttingRadius();
    if (b.has_arbor)
      for (int32_t k = std::max(0, b.shank_count - 1); k < b.profile_count; ++k)
        r = std::max(r, b.profile_radii[static_cast<size_t>(k)]);
    int64_t h = TruncPixels(view_state.zoom * r);
    if (b.attachment_sections > 0) {
      const double w = current_tool_profile.attachment_half_widths[b.attachment_sections - 1];
      h = std::max<int64_t>(h, TruncPixels(view_state.zoom * w + 1.0));
    }
    take(RasterPoint{static_cast<int32_t>(int64_t{b.axis_screen.x} - h), static_cast<int32_t>(int64_t{b.axis_screen.y} - h)});
    take(RasterPoint{static_cast<int32_t>(int64_t{b.axis_screen.x} + h), static_cast<int32_t>(int64_t{b.axis_screen.y} + h)});
  }
  auto clamp32 = [](int64_t v) {
    // Half the int32_t range leaves room for arithmetic on the stored edges.
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min() / 2,
                                                    std::numeric_limits<int32_t>::max() / 2));
  };
  if (min_x > max_x) {
    pending_blit_rect = PendingBlitRect{};
    return;
  }
  pending_blit_rect = PendingBlitRect{clamp32(min_x), clamp32(min_y), clamp32(max_x), clamp32(max_y)};
}

RasterRect ToolBoxCopyRect(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) {
  if (min_x > max_x || min_y > max_y) return RasterRect{};
  const ScreenRect& a = view_state.draw_area_rect;
  // Inclusive maxima become exclusive edges: a box from (10, 30) to (20, 40) gives right 21 and
  // bottom 43. The sums use 64 bits so that a huge maximum cannot wrap.
  RasterRect r{std::max(min_x, a.left), std::max(min_y, a.top), static_cast<int32_t>(std::min<int64_t>(int64_t{max_x} + 1, a.right)),
               static_cast<int32_t>(std::min<int64_t>(int64_t{max_y} + 3, a.bottom))};
  if (r.right <= r.left || r.bottom <= r.top) return RasterRect{};
  return r;
}

void EraseToolImage(Surface& window, const Surface& back) {
  if (NoDisplay()) return;
  // The old frame goes back pixel by pixel; only when it is not known is
  // its whole box (grown by the deferred regions) copied, as it is much
  // larger than its lines (an attachment spans the view).
  ToolFrame& f = tool_frame;
  const ScreenRect& area = view_state.clip_region;
  if (f.valid) {
    SetSurfaceClip(window, RasterRect{area.left, area.top, area.right, area.bottom});
    FrameSink out{window, &back};
    DrawFrame(out, f);
    ResetSurfaceClip(window);
    MarkMainDcTouched(ToolBoxCopyRect(f.box.min_x, f.box.min_y, f.box.max_x, f.box.max_y));
  }
  // With the frame restored by its lines, only the deferred region is left to copy.
  const PendingBlitRect old = f.valid ? pending_region_rect : pending_blit_rect;
  const RasterRect r = ToolBoxCopyRect(old.min_x, old.min_y, old.max_x, old.max_y);
  if (r.right > r.left) {
    CopyRect(window, r.left, r.top, r.right - r.left, r.bottom - r.top, back, r.left, r.top);
    MarkMainDcTouched(r);
  }
  f.valid = 0;
  pending_blit_rect = PendingBlitRect{};
  pending_region_rect = PendingBlitRect{};
}

void MoveToolImage(Surface& window, const Surface& back, const double position[3]) {
  if (NoDisplay()) return;
  // Has to come before the draw, which replaces both the stored frame and pending_blit_rect. It
  // also runs when the tool is undefined, so the old image goes even if no new one follows.
  EraseToolImage(window, back);
  const CurrentTool& t = current_tool_profile;
  if (!tool_shape.allocated || !t.current_tool.defined || tool_shape.profile_count <= 0) return;
  ProjectToolShape(position);
  DrawToolShape(window);
  const PendingBlitRect& now = pending_blit_rect;
  MarkMainDcTouched(ToolBoxCopyRect(now.min_x, now.min_y, now.max_x, now.max_y));
}
