// The tool magazine window's picture. See tool_magazine.h.
#include "display/tool_magazine.h"

#include <algorithm>
#include <cmath>

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_view.h"
#include "cutting/tool_profile.h"
#include "cutting/tool_type_name.h"
#include "display/gdi_objects.h"

// Lays out, draws and shows the magazine picture in one shared surface. LayoutToolMagazine sets
// the rectangles and allocates the pixels, and a paint does nothing until it has. The scale and
// outline functions read current_tool_profile besides their arguments, so SelectTool must have
// selected the same tool whose shape, length and arbor are passed. An outline is built in
// millimetres, r from the axis and z up from the tip, and one ToolProfileScale turns outline,
// holder and marks into pixels, so they line up. A paint selects many tools in turn and therefore
// ends by selecting the current one again.
RasterRect tool_profile_rect;
std::array<RasterRect, MAGAZINE_POCKET_COUNT> magazine_pocket_rects;
int32_t profile_zoom_mode = 0;
Surface magazine_surface;
std::string magazine_title;
ToolMagazineHooks tool_magazine_hooks;

namespace {

constexpr uint32_t BLACK = PixelRgb(0, 0, 0);
constexpr uint32_t WHITE = PixelRgb(255, 255, 255);
constexpr uint32_t GREY = PixelRgb(128, 128, 128);  // the stock grey brush
constexpr uint32_t CYAN = PixelRgb(0, 255, 255);
constexpr uint32_t RED = PixelRgb(255, 0, 0);
constexpr uint32_t YELLOW = PixelRgb(255, 255, 0);
constexpr uint32_t MAGENTA = PixelRgb(255, 0, 255);
constexpr double PI = 3.14159265358979323846;

double Rad(double deg) { return deg * PI / 180.0; }

struct MmPoint {
  double r = 0, z = 0;
};

WindowId MagazineWindow() { return tool_magazine_hooks.window ? tool_magazine_hooks.window() : NO_WINDOW; }

// Without the hook the label is empty, and the row then shows only its "=value" part.
std::string Label(int32_t index) {
  return tool_magazine_hooks.param_label ? tool_magazine_hooks.param_label(index) : std::string();
}

// Text horizontally centred on `rect` at height y.
void TextCentred(Surface& dc, const RasterRect& rect, int32_t y, const std::string& text, uint32_t colour) {
  int32_t w = 0, h = 0;
  MeasureSurfaceText(text, &w, &h);
  DrawSurfaceText(dc, (rect.left + rect.right - w) / 2, y, text, colour, 0, 0);
}

// Text centred both ways in `rect` (one line).
void TextMiddle(Surface& dc, const RasterRect& rect, const std::string& text, uint32_t colour) {
  int32_t w = 0, h = 0;
  MeasureSurfaceText(text, &w, &h);
  DrawSurfaceText(dc, (rect.left + rect.right - w) / 2, (rect.top + rect.bottom - h) / 2, text, colour, 0, 0);
}

// "%02d" right-aligned in the number box at the bottom-right corner of rect.
void NumberBox(Surface& dc, const RasterRect& rect, int32_t n) {
  const std::string text = FormatC("%02d", n);
  int32_t w = 0, h = 0;
  MeasureSurfaceText(text, &w, &h);
  const RasterRect box{rect.right - POCKET_NUMBER_BOX_WIDTH, rect.bottom - POCKET_NUMBER_BOX_HEIGHT, rect.right,
                       rect.bottom};
  const RasterRect saved = dc.clip;
  // The box is intersected with the caller's clip, so a wide number is cut at the box's left edge
  // and nothing lands outside the area the caller allowed. The saved clip is put back afterwards.
  SetSurfaceClip(dc, RasterRect{std::max(box.left, saved.left), std::max(box.top, saved.top),
                                std::min(box.right, saved.right), std::min(box.bottom, saved.bottom)});
  DrawSurfaceText(dc, box.right - w, box.top, text, CYAN, 0, 0);
  dc.clip = saved;
}

RasterPen Pen(uint32_t colour) {
  RasterPen p;
  p.colour = colour;
  return p;
}

// Takes the shared grey pen once the drawing objects exist, and an equivalent plain pen before
// that, so drawing does not depend on their creation.
RasterPen GreyPen() { return gdi_objects.created ? gdi_objects.grey_pen.pen : Pen(GREY); }

int32_t Round(double v) { return static_cast<int32_t>(std::trunc(v + 0.5)); }

// The outline's mm points of the right half and the whole, as strokes.
struct OutlineBuilder {
  // Starts with one empty stroke, so Add can use back() without a test.
  std::vector<std::vector<MmPoint>> strokes{1};
  // The last point added, looking back past the empty stroke a Break leaves; the origin when there
  // is no point yet.
  MmPoint Current() const {
    for (auto it = strokes.rbegin(); it != strokes.rend(); ++it)
      if (!it->empty()) return it->back();
    return {};
  }
  void Add(double r, double z) { strokes.back().push_back({r, z}); }
  // Ends the stroke so that the next point is not joined to the last one. A second Break in a row
  // does nothing, so no run of empty strokes builds up.
  void Break() {
    if (!strokes.back().empty()) strokes.emplace_back();
  }
};

bool Same(const MmPoint& a, const MmPoint& b) { return a.r == b.r && a.z == b.z; }

// Height fraction on a unit circle at horizontal offset t: 0.6 gives 0.8. The clamp keeps a ratio
// slightly above 1 from yielding the square root of a negative number.
double SqrtClamped(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return std::sqrt(1.0 - t * t);
}

// Steps 3.1 to 3.4 of the outline, right half: the bottom, the corner and the
// disc of a T-throw tool. Returns the points in drawing order.
std::vector<MmPoint> BottomPoints(const ToolShape& s, const CurrentTool& c) {
  // The points run from the axis outward and BuildOutline walks them backwards for the left half,
  // so their order matters. Repeated points do no harm, as ToolOutlinePoints drops a pixel equal
  // to the one before it.
  std::vector<MmPoint> p;
  auto add = [&p](double r, double z) { p.push_back({r, z}); };
  const double Xc = c.corner_centre_radius, Xs = c.side_start_radius, Xl = c.corner_start_radius;
  const double Zc = c.corner_centre_height, aR = c.tool_corner_radius, Rb = c.bottom_inner_radius;
  const double D = s.diameter, R = s.corner_radius, e = s.corner_centre_offset, f = s.radial_corner_radius;
  // 1. Start.
  if (s.type == TOOL_RADIUS)
    add(0, f);
  else if (s.type == TOOL_VERTICAL)
    add(Xc - s.vertical_value, 0);
  else
    add(0, 0);
  // 2. Bottom.
  if (s.type == TOOL_RADIUS) {
    add(e, f);
  } else if (s.type == TOOL_OVAL) {
    // The bottom is a quarter ellipse with half axes e and f, starting at the tip. When e is
    // larger than the tool's radius, the ellipse would run past the tool, so it is cut short and a
    // corner follows.
    const bool compound = D / 2 < e;
    // The angle at which the ellipse reaches radius Xc. With e = 10 and Xc = 5 it is asin(0.5) =
    // 30 degrees, and the last of the eleven points has r = 10 * sin(30) = 5.
    const double tmax = compound && e > 0 ? std::asin(std::clamp(Xc / e, -1.0, 1.0)) : PI / 2;
    for (int i = 0; i <= 10; ++i) {
      const double t = tmax * i / 10.0;
      add(e * std::sin(t), f - f * std::cos(t));
    }
    if (compound) {
      if (R != 0 && aR > 0) {
        // The corner arc starts where its own radius equals Xc, so it takes over at the radius
        // where the ellipse stopped, and ends a quarter turn from its lowest point.
        const double t0 = std::asin(std::clamp((Xc - Xl) / aR, -1.0, 1.0));
        for (int i = 0; i <= 10; ++i) {
          const double t = t0 + (PI / 2 - t0) * i / 10.0;
          add(Xl + aR * std::sin(t), Zc - aR * std::cos(t));
        }
      }
      add(Xs, Zc);
    } else {
      add(Xc, c.oval_junction_height);
    }
  } else if (Xc > 0) {
    // With an inner radius the bottom is flat out to Rb and rises only from there, so the slope is
    // applied to Xc - Rb and not to the whole Xc.
    if (Rb > 0) {
      add(Rb, 0);
      add(Xc, (Xc - Rb) * c.bottom_slope);
    } else {
      add(Xc, Xc * c.bottom_slope);
    }
  }
  // 3. Corner.
  if (s.type != TOOL_OVAL && Xs > 0 && Xs > Xc) {
    if (R > 0) {
      if (s.type == TOOL_RADIUS) {
        // Forty steps of 9 degrees make a full turn, so the whole circle is drawn, starting and
        // ending at its lowest point (Xl, Zc - aR).
        for (int i = 0; i <= 40; ++i) {
          const double t = Rad(9.0 * i);
          add(Xl + aR * std::sin(t), Zc - aR * std::cos(t));
        }
        add(Xs, Zc);
      } else {
        // The arc runs from the bottom angle to where it meets the side. With a bottom angle of 0
        // and a taper of 10 it covers 0 to 80 degrees in steps of 8. When no angle is left between
        // the two, only the end point below is added.
        const double b = s.bottom_angle, top = 90.0 - s.side_taper_angle;
        if (b < top)
          for (int i = 0; i <= 10; ++i) {
            const double t = Rad(b + (top - b) * i / 10.0);
            add(Xl + aR * std::sin(t), Zc - aR * std::cos(t));
          }
        // Closes the corner at exactly the side's start radius. With no arc radius the ratio is
        // taken as 1, so the height is plain Zc and there is no division by zero.
        add(Xs, Zc - aR * SqrtClamped(aR > 0 ? (Xs - Xl) / aR : 1.0));
      }
    } else if (R < 0) {
      // A negative corner radius is a hollow corner. This first point, at radius Xc, is left out
      // when the bottom already ended there.
      const MmPoint first{Xc, Zc - aR * SqrtClamped(aR > 0 ? (Xc - Xl) / aR : 1.0)};
      if (p.empty() || !Same(p.back(), first)) p.push_back(first);
      for (int i = 0; i <= 10; ++i) {
        const double t = Rad(9.0 * i);
        // The arc's centre is (Xl + aR, Zc - aR), outside and below the corner, so the curve bends
        // into the tool on its way from (Xl, Zc - aR) up to (Xl + aR, Zc).
        add(Xl + aR - aR * std::cos(t), Zc - aR + aR * std::sin(t));
      }
      add(Xs, Zc - aR * SqrtClamped(aR > 0 ? (Xs - Xl) / aR : 1.0));
    } else {
      add(Xc, Zc);
      add(Xs, Zc);
    }
  }
  // 4. The disc of a T-throw tool.
  if (s.type == TOOL_T_THROW) {
    const double p4 = s.plugin_corner_value, e1 = s.plugin_extra_values[0], e2 = s.plugin_extra_values[1];
    if (p4 > 0)
      for (int i = 0; i <= 10; ++i) {
        const double t = Rad(9.0 * i);
        // Rounds the disc's upper edge. With D = 50, p4 = 2 and e1 = 10 it runs from (25, 8) to
        // (23, 10), and the next point goes inward at height 10 to the shank radius e2 / 2.
        add(D / 2 - p4 + p4 * std::cos(t), e1 - p4 + p4 * std::sin(t));
      }
    const double z = p.empty() ? 0.0 : p.back().z;
    add(e2 / 2, z);
  }
  return p;
}

// Goes up the right side, across the top and down the left side back to the axis. Needs the tool
// selected, as most radii, slopes and heights come from current_tool_profile.
OutlineBuilder BuildOutline(const ToolShape& s, const ToolLength& len, const ArborShape& arbor) {
  const CurrentTool& c = current_tool_profile;
  OutlineBuilder o;
  const std::vector<MmPoint> bottom = BottomPoints(s, c);
  for (const MmPoint& p : bottom) o.Add(p.r, p.z);
  // 5. Side.
  const double Rt = c.tool_top_radius;
  const double Xs = c.side_start_radius;
  bool side = false;
  MmPoint side_start;
  if (Rt > Xs) {
    // Kept so that the left half can come down to the same point, mirrored, before it follows the
    // bottom.
    side_start = o.Current();
    o.Add(Rt, Rt * c.side_slope + c.side_offset);
    side = true;
  }
  // 6. Shank.
  const double rs = s.type == TOOL_T_THROW ? s.plugin_extra_values[1] / 2 : Rt;
  MmPoint cur = o.Current();
  // An oval whose bottom ends at its junction radius, short of the side, has
  // no side line: its right side rises at the top radius like the left one.
  if (!side && s.type != TOOL_T_THROW && cur.r < rs) {
    o.Add(rs, cur.z);
    cur = o.Current();
  }
  const double r = cur.r, zt = cur.z;
  const double P = c.section_heights[0];
  const double l2 = len.values[1], l3 = len.values[2], l6 = len.values[5];
  const bool across = arbor.defined != 0;
  // Joins right to left across the top only when a holder is defined. Otherwise the stroke is
  // broken and the left side begins a new one, which leaves the top open.
  auto top_line = [&](double from_r, double to_r, double z) {
    (void)from_r;
    if (across) {
      o.Add(to_r, z);
    } else {
      o.Break();
      o.Add(to_r, z);
    }
  };
  switch (len.kind) {
    case LENGTH_NONE:
      // Without a length the shank is drawn six top radii high. ComputeToolProfileScale allows 3 *
      // width for this case, the same height when the tool is at least as wide as the holder
      // radius: radius 5 gives 30 in both.
      o.Add(r, 6 * Rt);
      o.Break();
      o.Add(-rs, 6 * Rt);
      o.Add(-rs, zt);
      break;
    case LENGTH_1:
      if (P >= zt) {
        o.Add(r, P);
        top_line(r, -rs, P);
        o.Add(-rs, zt);
      } else {
        // The protrusion ends inside the flutes: nothing to draw above, and
        // the left half starts afresh rather than crossing the tool.
        o.Break();
        o.Add(-rs, zt);
      }
      break;
    case LENGTH_2:
    case LENGTH_2A:
      // Straight up to l2, a cone over the height l3 to radius l6 / 2, then straight to the
      // protrusion. With l2 = 30, l3 = 5, l6 = 20 and P = 60 the right side passes (10, 35) and
      // ends at (10, 60).
      o.Add(r, l2);
      o.Add(l6 / 2, l2 + l3);
      o.Add(l6 / 2, P);
      top_line(l6 / 2, -l6 / 2, P);
      o.Add(-l6 / 2, l2 + l3);
      o.Add(-rs, l2);
      o.Add(-rs, zt);
      break;
    case LENGTH_3:
    case LENGTH_3A: {
      const double Rn = c.neck_radius, Rh = c.holder_radius;
      // A second cone follows the first, and neck_slope is its height per unit of radius. With l2
      // + l3 = 35, Rn = 6, Rh = 10 and a slope of 2 it ends at 43.
      const double zn = l2 + l3 + (Rh - Rn) * c.neck_slope;
      o.Add(r, l2);
      o.Add(Rn, l2 + l3);
      o.Add(l6 / 2, zn);
      o.Add(l6 / 2, P);
      top_line(l6 / 2, -l6 / 2, P);
      o.Add(-l6 / 2, zn);
      o.Add(-Rn, l2 + l3);
      o.Add(-rs, l2);
      o.Add(-rs, zt);
      break;
    }
    default:
      // For other length kinds no shank is drawn; the break keeps a line from crossing the tool
      // between its halves.
      o.Break();
      o.Add(-rs, zt);
      break;
  }
  // 7. Left half.
  if (side) o.Add(-side_start.r, side_start.z);
  // Backwards, because the left side comes down towards the axis. The test before the decrement
  // lets the unsigned index stop at 0 without wrapping.
  for (size_t i = bottom.size(); i-- > 0;) {
    MmPoint p = bottom[i];
    // This last bottom point is the shank radius, where the left side already stands, so the
    // disc's edge takes its place. With a diameter of 50, a corner value of 2 and no taper it is
    // 23, the mirror of the right arc's end.
    if (s.type == TOOL_T_THROW && i + 1 == bottom.size()) {
      // The disc top on the left runs to the disc's edge (or the taper).
      const double w = s.taper_diameter;
      const double to = (w != 0 && w != s.diameter) ? w / 2 : s.diameter / 2 - s.plugin_corner_value;
      o.Add(-to, o.Current().z);
      continue;
    }
    o.Add(-p.r, p.z);
  }
  return o;
}

// Limits the count before it is used as an index: negative becomes none, and larger counts stop at
// ARBOR_MAX_SECTIONS. Callers also read one entry past the last section for its top height and
// diameter.
int32_t ArborSections(const ArborShape& a) { return std::clamp(a.count, 0, ARBOR_MAX_SECTIONS); }

}  // namespace

// ---- layout ----------------------------------------------------------------------------

void LayoutToolMagazine(int32_t R, int32_t B) {
  const int32_t L = 0, T = 0;
  // The profile is two thirds as wide as the window is high, whatever the window's width: a height
  // of 300 puts its right edge at 195. The parameter cells take the next 156 pixels.
  tool_profile_rect = RasterRect{L + 5, T + 5, L + 2 * (B - T) / 3 - 5, B - 5};
  const int32_t pw = R / 11 + 1;
  for (int32_t j = 0; j < 5; ++j) {
    const int32_t left = R - pw - 3 - j * pw;
    // Pockets 0 to 4 run from right to left along the top and 10 to 6 likewise along the bottom,
    // so counting upwards goes left, down through pocket 5 and back to the right. A width of 660
    // gives a pitch of 61 and puts pocket 0 at 596 to 655.
    magazine_pocket_rects[static_cast<size_t>(j)] = RasterRect{left, 5, left + pw - 2, B / 2 - B / 12};
    magazine_pocket_rects[static_cast<size_t>(10 - j)] = RasterRect{left, B / 2 + B / 12, left + pw - 2, B - 5};
  }
  const RasterRect& p0 = magazine_pocket_rects[0];
  const int32_t h = p0.bottom - p0.top;
  const int32_t left = magazine_pocket_rects[4].left - pw;
  // The changer pocket stands one pitch left of pocket 4, as high as the others and centred on the
  // window's half height.
  magazine_pocket_rects[5] = RasterRect{left, B / 2 - h / 2, left + pw - 2, B / 2 - h / 2 + h};
  if (R > 0 && B > 0) {
    // The surface is replaced only when the size changes, so a repeated layout keeps the picture.
    // A client area with no width or height frees it, and painting then stops early.
    if (magazine_surface.width != R || magazine_surface.height != B)
      AllocateSurface(magazine_surface, R, B, status_cell_colours.face);
  } else {
    FreeSurface(magazine_surface);
  }
}

int32_t PocketToolNumber(int32_t k) {
  // The changer pocket shows initial_tool_no and the others count away from it around the ring.
  // With initial tool 2 and highest tool 20, pocket 0 gives 2 - 5 = -3 and wraps to 17. There is
  // one wrap only, so with few tools the result can still lie outside the table; the painter tests
  // it with Defined.
  int32_t n = initial_tool_no + k - MAGAZINE_CHANGER_POCKET;
  if (n < 1) n += highest_tool_no;
  if (n > highest_tool_no) n -= highest_tool_no;
  return n;
}

// ---- profile ---------------------------------------------------------------------------

ToolProfileScale ComputeToolProfileScale(const RasterRect& rect, const ToolShape& shape, const ToolLength& length,
                                         const ArborShape& arbor) {
  (void)shape;
  const CurrentTool& c = current_tool_profile;
  ToolProfileScale p;
  double w = 2 * std::max(c.tool_top_radius, c.holder_radius);
  double h = 0;
  const int32_t cnt = ArborSections(arbor);
  if (profile_zoom_mode == 2) {
    // The cutting end alone: a square window as high as the tool is wide, with the rest cut off by
    // the clip.
    h = w;
  } else if (length.kind == LENGTH_NONE) {
    h = 3 * w;
  } else if (profile_zoom_mode == 1 || !arbor.defined) {
    // Up to the protrusion, but at least as high as wide, so that a short wide tool still gets a
    // sensible extent.
    h = std::max(c.section_heights[0], w);
  } else if (cnt >= 1) {
    // The last section of such a holder widens towards the diameter stored after it, so that entry
    // gives the top width. Without it the wider end could fall outside the extent.
    const bool triple_top =
        arbor.kind == ARBOR_TRIPLES && arbor.section_codes[cnt - 1] != 0 && arbor.diameters[cnt] > 0;
    const double d = triple_top ? arbor.diameters[cnt] : arbor.diameters[cnt - 1];
    w = std::max(w, d);
    h = c.section_heights[cnt];
  } else {
    h = c.section_heights[0];
  }
  p.width = w;
  p.height = h;
  p.x0 = (rect.left + rect.right) / 2;
  p.y0 = rect.bottom - 5;
  // A tool of no width (or no height) has no scale: only its texts are drawn.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return p;
  // The 10 pixels leave a margin of 5 on each side, matching y0 above. The smaller ratio makes
  // both directions fit: in 190 by 290 pixels a 10 by 30 mm extent gives min(18, 9.33) = 9.33.
  const double s = std::min((rect.right - rect.left - 10) / w, (rect.bottom - rect.top - 10) / h);
  if (!(s > 0) || !std::isfinite(s) || s > 1e6) return p;
  p.scale = s;
  p.usable = 1;
  return p;
}

namespace {

RasterPoint ToPixel(const ToolProfileScale& p, double r, double z) {
  // Rounds the magnitude and then restores the sign, so both halves are exact mirrors. An offset
  // of -2.6 pixels becomes -3, like 2.6 becomes 3; rounding it directly would give trunc(-2.1) =
  // -2.
  const int32_t dx = r < 0 ? -Round(-r * p.scale) : Round(r * p.scale);
  return RasterPoint{p.x0 + dx, p.y0 - Round(z * p.scale)};
}

// A point far outside any window is clipped anyway; keep the arithmetic in range.
double Limit(double v) { return std::clamp(v, -1e6, 1e6); }

}  // namespace

std::vector<std::vector<RasterPoint>> ToolOutlinePoints(const RasterRect& rect, const ToolShape& shape,
                                                        const ToolLength& length, const ArborShape& arbor) {
  std::vector<std::vector<RasterPoint>> out;
  const ToolProfileScale p = ComputeToolProfileScale(rect, shape, length, arbor);
  if (!p.usable) return out;
  const OutlineBuilder o = BuildOutline(shape, length, arbor);
  for (const std::vector<MmPoint>& stroke : o.strokes) {
    std::vector<RasterPoint> px;
    for (const MmPoint& m : stroke) {
      // A point that is not finite is left out and its neighbours are joined directly.
      if (!std::isfinite(m.r) || !std::isfinite(m.z)) continue;
      const RasterPoint q = ToPixel(p, Limit(m.r), Limit(m.z));
      if (!px.empty() && px.back().x == q.x && px.back().y == q.y) continue;
      px.push_back(q);
    }
    // Only strokes with at least one point are returned, which is why DrawToolProfile may use
    // front and back points without a test.
    if (!px.empty()) out.push_back(std::move(px));
  }
  return out;
}

void DrawToolProfile(Surface& dc, const RasterRect& rect, int32_t n, const ToolShape& shape, const ToolLength& length,
                     const ArborShape& arbor, float shift, int32_t pen) {
  // An undefined tool draws nothing at all here, not even its number; the painter adds that itself
  // for empty pockets.
  if (command_line.batch_no_display || !shape.defined) return;
  const CurrentTool& c = current_tool_profile;
  const RasterRect saved = dc.clip;
  SetSurfaceClip(dc, RasterRect{std::max(rect.left, saved.left), std::max(rect.top, saved.top),
                                std::min(rect.right, saved.right), std::min(rect.bottom, saved.bottom)});
  const ToolProfileScale p = ComputeToolProfileScale(rect, shape, length, arbor);
  const double s = p.scale;
  if (p.usable) {
    // 3. Outline.
    for (const std::vector<RasterPoint>& stroke : ToolOutlinePoints(rect, shape, length, arbor)) {
      if (stroke.size() == 1) SetPixel(dc, stroke[0].x, stroke[0].y, WHITE);
      DrawPolyline(dc, Pen(WHITE), stroke);
      // The polyline leaves out its last pixel; the outline ends there.
      SetPixel(dc, stroke.back().x, stroke.back().y, WHITE);
    }
    // 4. Holder.
    const int32_t cnt = ArborSections(arbor);
    if (arbor.defined && cnt > 0) {
      const RasterPen gp = GreyPen();
      // Half a diameter in pixels, rounding the full width up before halving: 10 mm at 2.5 pixels
      // per mm is (25 + 1) / 2 = 13.
      auto half = [s](double d) { return static_cast<int32_t>(std::trunc((Limit(d) * s + 1) / 2)); };
      for (int32_t i = 0; i < cnt; ++i) {
        const int32_t yb = p.y0 - Round(Limit(c.section_heights[i]) * s);
        const int32_t yt = p.y0 - Round(Limit(c.section_heights[i + 1]) * s);
        int32_t hb = half(arbor.diameters[i]);
        int32_t ht = hb;
        // In this kind a section starts at the width of the one below and ends at its own. With
        // diameters 40 and 60 the second section widens from 40 to 60. The first starts at the
        // shank, whose width depends on the length kind.
        if (arbor.kind == ARBOR_STEPS) {
          if (i == 0)
            hb = length.kind == LENGTH_1 ? Round(c.tool_top_radius * s) : half(length.values[5]);
          else
            hb = half(arbor.diameters[i - 1]);
        } else if (arbor.kind == ARBOR_TRIPLES && arbor.section_codes[i] != 0 && arbor.diameters[i + 1] > 0) {
          // A non-zero code makes the section a cone up to the next diameter; otherwise it keeps
          // one width from bottom to top.
          ht = half(arbor.diameters[i + 1]);
        }
        const RasterPoint quad[5] = {
            {p.x0 - hb, yb}, {p.x0 + hb, yb}, {p.x0 + ht, yt}, {p.x0 - ht, yt}, {p.x0 - hb, yb}};
        // The fifth point repeats the first to close the drawn outline; the fill takes the four
        // corners only.
        FillPolygon(dc, std::span<const RasterPoint>(quad, 4), GREY);
        DrawPolyline(dc, gp, quad);
        // A straight last section with a further diameter ends in a flat face, drawn as one line
        // outward on each side at the top.
        if (i == cnt - 1 && arbor.kind == ARBOR_TRIPLES && arbor.section_codes[i] == 0 && arbor.diameters[cnt] > 0) {
          const int32_t out = half(arbor.diameters[cnt]);
          DrawLine(dc, gp, {p.x0 + ht, yt}, {p.x0 + out, yt});
          DrawLine(dc, gp, {p.x0 - ht, yt}, {p.x0 - out, yt});
        }
      }
    }
    // 5. Shift mark: where the control point sits on the tool.
    const uint32_t mark = ColourRefToPixel(display_colours.pen_colours[std::clamp(pen, 0, TOOL_PEN_COUNT - 1)]);
    const int32_t my = p.y0 - static_cast<int32_t>(std::trunc(Limit(shift) * s));
    static const int32_t X_MARK[9][2] = {{-2, -2}, {2, -2}, {-1, -1}, {1, -1}, {0, 0},
                                         {-1, 1},  {1, 1},  {-2, 2},  {2, 2}};
    for (const auto& d : X_MARK) SetPixel(dc, p.x0 + d[0], my + d[1], mark);
  }
  // 6. Texts.
  const double top_value = shape.type == TOOL_TAPER_BALL ? shape.corner_radius : shape.diameter;
  TextCentred(dc, rect, rect.top, FormatC("%5.2f", top_value), YELLOW);
  TextCentred(dc, RasterRect{rect.left - 10, rect.top, rect.right + 10, rect.bottom}, rect.top + 11,
              FormatC("%5.2f", c.arbor_top_height), MAGENTA);
  if (!c.plugin_tool_active) NumberBox(dc, rect, n);
  // 7. Contact marks of the last touching run.
  if (p.usable && cut_radius_range.recorded && cut_radius_range.tool_no == n) {
    auto plus = [&](double d, double depth) {
      const int32_t x = static_cast<int32_t>(std::trunc(p.x0 + Limit(d) * s));
      const int32_t y = static_cast<int32_t>(std::trunc(p.y0 - Limit(depth) * s));
      SetPixel(dc, x, y, RED);
      SetPixel(dc, x - 1, y, RED);
      SetPixel(dc, x + 1, y, RED);
      SetPixel(dc, x, y - 1, RED);
      SetPixel(dc, x, y + 1, RED);
    };
    plus(cut_radius_range.min_distance, cut_radius_range.min_depth);
    plus(cut_radius_range.max_distance, cut_radius_range.max_depth);
  }
  dc.clip = saved;
}

// ---- parameter cells --------------------------------------------------------------------

std::vector<ToolParamRow> ToolParamRows(const ToolShape& s, const ToolLength& len, const ArborShape& arbor) {
  std::vector<ToolParamRow> rows;
  auto row = [&rows](int32_t label, double v) { rows.push_back({0, Label(label), v}); };
  // Rows of the T-throw values the label table has no entry for.
  auto own = [&rows](const char* label, double v) { rows.push_back({0, label, v}); };
  if (s.defined) {
    // 1.
    if (s.type == TOOL_TAPER_BALL)
      row(8, s.corner_radius);
    else
      row(0, s.diameter);
    // 2.
    switch (s.type) {
      case TOOL_BALL:
      case TOOL_FLAT:
      case TOOL_KEGAKI: row(6, s.effective_length); break;
      case TOOL_BULL:
        row(1, s.corner_radius);
        row(6, s.effective_length);
        break;
      case TOOL_TAPER_BALL:
        row(5, s.side_taper_angle);
        if (s.taper_diameter != 0) row(18, s.taper_diameter);
        row(6, s.effective_length);
        break;
      case TOOL_VERTICAL:
        row(9, s.vertical_value);
        row(6, s.effective_length);
        break;
      case TOOL_OVAL:
        row(13, s.radial_corner_radius);
        row(14, s.corner_centre_offset);
        // The same test as in BottomPoints: the corner radius matters only when the ellipse is
        // wider than the tool.
        if (s.diameter / 2 < s.corner_centre_offset) row(1, s.corner_radius);
        row(6, s.effective_length);
        break;
      case TOOL_RADIUS:
        row(1, s.corner_radius);
        row(17, s.radial_corner_radius);
        break;
      case TOOL_T_THROW:
        if (s.taper_diameter != 0 && s.taper_diameter != s.diameter) row(18, s.taper_diameter);
        own("DskH", s.plugin_extra_values[0]);
        row(1, s.corner_radius);
        own("DskR", s.plugin_corner_value);
        own("ShkD", s.plugin_extra_values[1]);
        break;
      default:
        if (s.corner_radius != 0) row(1, s.corner_radius);
        if (s.corner_radius < 0 && s.radial_corner_radius > 0) row(3, s.radial_corner_radius);
        if (s.bottom_angle > 0) row(4, s.bottom_angle);
        if (s.side_taper_angle > 0) {
          row(5, s.side_taper_angle);
          if (s.taper_diameter != 0) row(18, s.taper_diameter);
        }
        row(6, s.effective_length);
        break;
    }
  }
  // 3. Length rows by the room left in the column.
  const int32_t y = 5 + 15 * static_cast<int32_t>(rows.size());
  const int32_t k = len.kind;
  if (k == LENGTH_2 || k == LENGTH_3 || k == LENGTH_2A || k == LENGTH_3A) {
    if (y <= 80) row(10, len.values[1]);
    if (y <= 65) row(11, len.values[2]);
    if (k == LENGTH_3) {
      if (y <= 35) row(15, len.values[3]);
      if (y <= 20) row(16, len.values[4]);
    }
    if (y <= 50) row(12, len.values[5]);
  }
  if (k > 0 && y <= 95) row(7, len.values[0]);
  // 4. Holder rows.
  if (arbor.defined) {
    // The first holder section is listed even when its diameter is zero; later ones need a
    // positive diameter, so a gap in the numbering is possible.
    rows.push_back({1, "D1", arbor.diameters[0]});
    rows.push_back({1, "H1", arbor.lengths[0]});
    for (int32_t i = 1; i <= 3; ++i)
      if (arbor.diameters[i] > 0) {
        rows.push_back({1, FormatC("D%d", i + 1), arbor.diameters[i]});
        rows.push_back({1, FormatC("H%d", i + 1), arbor.lengths[i]});
      }
  }
  return rows;
}

std::string ComposeToolMagazineTitle(const ToolShape& shape, const ArborShape& arbor) {
  std::string t = GetToolTypeName(shape);
  t += arbor.defined ? PickText(TextPair{"(Arbor Exists)", "(保持具定義有り)"})
                     : PickText(TextPair{"(None Arbor)", "(保持具定義無し)"});
  if (!current_tool_profile.plugin_tool_active) {
    t += " in ";
    t += definition_files.tool_file_path;
  }
  t += FormatC(PickText(TextPair{" Move Pitch=%2.2f", " 移動ピッチ=%2.2f"}), move_pitch);
  if (tool_magazine_hooks.nccom_plugin_loaded && tool_magazine_hooks.nccom_plugin_loaded()) t += " *";
  return t;
}

void DrawToolParamsStatus(Surface& dc, const RasterRect& rect, int32_t n, const ToolShape& shape,
                          const ToolLength& length, const ArborShape& arbor, float shift, int32_t pen) {
  (void)n;
  (void)shift;
  (void)pen;
  if (command_line.batch_no_display) return;
  // Spans both columns and is drawn first, so the cells below go on top of it.
  DrawStatusCell(dc, RasterRect{rect.right + 4, rect.top - 1, rect.right + 156, rect.bottom + 2}, "",
                 STATUS_CELL_NO_BORDER);
  // Each column stacks its cells on its own. The row's column is used as an index here, so it must
  // be 0 or 1.
  int32_t y[2] = {5, 5};
  for (const ToolParamRow& r : ToolParamRows(shape, length, arbor)) {
    const int32_t x0 = r.column == 0 ? rect.right + 5 : rect.right + 85;
    const int32_t x1 = r.column == 0 ? rect.right + 85 : rect.right + 155;
    int32_t& yy = y[r.column];
    DrawStatusCell(dc, RasterRect{x0, yy, x1, yy + 15}, r.label + FormatC("=%6.2f", r.value), STATUS_CELL_SUNKEN);
    yy += 15;
  }
  // Stored even when there is no window to receive it, so it can still be read afterwards.
  magazine_title = ComposeToolMagazineTitle(shape, arbor);
  const WindowId w = MagazineWindow();
  if (w != NO_WINDOW) SetWindowTitle(w, magazine_title);
}

// ---- the window --------------------------------------------------------------------------

void PresentToolMagazine() {
  const WindowId w = MagazineWindow();
  if (w == NO_WINDOW || !magazine_surface.pixels) return;
  PresentSurface(w, magazine_surface.pixels, magazine_surface.stride, magazine_surface.width,
                 magazine_surface.height, WindowRect{0, 0, magazine_surface.width, magazine_surface.height});
}

namespace {

// This and the next two index their tables unchecked, so the caller must have established that n
// is a tool slot.
ToolShape ShapeOf(int32_t n) { return tool_shapes[static_cast<size_t>(n)]; }
ToolLength LengthOf(int32_t n) { return tool_length_records[static_cast<size_t>(n)]; }
ArborShape ArborOf(int32_t n) { return arbor_shape_records[static_cast<size_t>(n)]; }
float ShiftOf(int32_t n) {
  // The shift table may be shorter than the tool table; a missing entry counts as no shift. A
  // negative n turns into a huge unsigned value and takes the same way out.
  return static_cast<size_t>(n) < tool_shift_table.size() ? tool_shift_table[static_cast<size_t>(n)] : 0.0f;
}
int32_t PenOf(int32_t n) {
  return static_cast<size_t>(n) < tool_pen_table.size() ? tool_pen_table[static_cast<size_t>(n)] : 0;
}
// The slot test comes first and stops the lookup for numbers outside the table.
bool Defined(int32_t n) { return IsToolSlot(n) && tool_shapes[static_cast<size_t>(n)].defined; }

// Trims 15 pixels at top and bottom, which leaves the middle where it was, and then moves the
// rectangle down by dy. Text centred in it thus moves by dy alone.
RasterRect Shrunk(const RasterRect& r, int32_t dy) { return RasterRect{r.left, r.top + 15 + dy, r.right, r.bottom - 15 + dy}; }

}  // namespace

void PaintToolMagazineWindow(int32_t mode) {
  if (command_line.batch_no_display) return;
  Surface& dc = magazine_surface;
  if (!dc.pixels) return;
  ResetSurfaceClip(dc);
  // Read before the first SelectTool call, as the pockets are compared with it and it is selected
  // again at the end.
  const int32_t current = current_tool_no;
  // 1.
  if (mode == 1 || mode == 3) {
    FillRect(dc, tool_profile_rect, BLACK);
    // Must come before the drawing, which takes its radii and heights from the selected profile.
    SelectTool(current, 0, 0.0);
    if (IsToolSlot(current)) {
      DrawToolProfile(dc, tool_profile_rect, current, ShapeOf(current), LengthOf(current), ArborOf(current),
                      ShiftOf(current), PenOf(current));
      DrawToolParamsStatus(dc, tool_profile_rect, current, ShapeOf(current), LengthOf(current), ArborOf(current),
                           ShiftOf(current), PenOf(current));
    } else {
      // With no valid tool the default records give no rows, so the cell area is redrawn without
      // values and the title is still updated.
      DrawToolParamsStatus(dc, tool_profile_rect, current, ToolShape{}, ToolLength{}, ArborShape{}, 0.0f, 0);
    }
  }
  const char* used = PickText(TextPair{"Used", "使用中"});
  const char* ready = PickText(TextPair{"Ready", "待機中"});
  // Tested once, before the pocket loop selects other tools.
  if (!current_tool_profile.plugin_tool_active) {
    // 2.
    for (int32_t k = 0; k < MAGAZINE_POCKET_COUNT; ++k) {
      const RasterRect& pocket = magazine_pocket_rects[static_cast<size_t>(k)];
      FillRect(dc, pocket, BLACK);
      const int32_t n = PocketToolNumber(k);
      // A number past the tool table is no tool.
      if (!Defined(n)) {
        NumberBox(dc, pocket, n);
        continue;
      }
      SelectTool(n, 0, 0.0);
      if (n == current) {
        // The current tool's pocket shows its number on grey in place of a profile, with the
        // "Used" text added below.
        FillRect(dc, pocket, GREY);
        NumberBox(dc, pocket, n);
      } else {
        DrawToolProfile(dc, pocket, n, ShapeOf(n), LengthOf(n), ArborOf(n), ShiftOf(n), PenOf(n));
      }
      const RasterRect saved = dc.clip;
      // Keeps a text wider than the pocket from running into its neighbours.
      SetSurfaceClip(dc, pocket);
      if (n == current)
        TextMiddle(dc, Shrunk(pocket, 0), used, RED);
      else if (k == MAGAZINE_CHANGER_POCKET)
        TextMiddle(dc, Shrunk(pocket, 10), ready, RED);
      dc.clip = saved;
    }
  } else {
    // 3.
    for (const RasterRect& pocket : magazine_pocket_rects) FillRect(dc, pocket, GREY);
    SelectTool(0, 0, 0.0);
    TextMiddle(dc, Shrunk(magazine_pocket_rects[MAGAZINE_CHANGER_POCKET], 0), "TMP", RED);
  }
  // 4. The current tool as before, pen and outline included.
  SelectTool(current, 1, 0.0);
  // Drawing used a pitch of 0; this second call leaves the profile selected with the real grid
  // pitch, the state in which the rest of the program gets it back.
  SelectTool(current, 0, grid_pitch);
  // 5. The changer track.
  const RasterRect& p5 = magazine_pocket_rects[MAGAZINE_CHANGER_POCKET];
  const int32_t cx = (p5.left + p5.right) / 2;
  const int32_t e = magazine_pocket_rects[4].left;
  // Two concentric quarter arcs, 8 pixels apart, centred level with the left edge of pocket 4.
  // With e = 352 and cx = 320 the radii are 36 and 28, so the arcs meet pocket 5 at x = 316 and
  // 324, 4 pixels either side of its middle.
  for (const int32_t r : {e - (cx - 4), e - (cx + 4)}) {
    // In a very narrow window a radius can drop to zero or below, which leaves no arc to draw.
    if (r <= 0) continue;
    const RasterRect top{e - r, p5.top - r, e + r, p5.top + r};
    DrawArc(dc, Pen(BLACK), top, {e, p5.top - r}, {e - r, p5.top});
    // The mirror image below the changer pocket, with its start and end points swapped
    // accordingly.
    const RasterRect bottom{e - r, p5.bottom - r, e + r, p5.bottom + r};
    DrawArc(dc, Pen(BLACK), bottom, {e - r, p5.bottom}, {e, p5.bottom + r});
  }
  PresentToolMagazine();
}
