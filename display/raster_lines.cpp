// Lines, polylines and arcs with our fixed pen patterns, text through the
// back end, and the status cells of the panel.
#include <algorithm>
#include <cmath>

#include "display/raster.h"
#include "platform/backend.h"

// Draws lines pixel by pixel into a Surface, builds polylines and arcs on top of them, and paints
// status cells with bevel and text. Arcs and circles become a list of rounded points that goes
// through DrawPolyline to DrawLine, which does the clipping and the pen pattern. Each line returns
// the pattern phase for the next one, so a dash runs on around corners. Plotting is bounded by
// surface.clip alone, so the clip has to lie inside the pixel buffer. Status cells narrow that
// clip for their text and put it back afterwards.
StatusCellColours status_cell_colours;

namespace {

// Coordinate differences can reach about 2^32, so the products of two of them formed while
// clipping do not fit in 64 bits.
__extension__ typedef __int128 Wide;

// The patterns, one entry per pixel step: 1 drawn, 0 gap.
constexpr uint8_t kDash[] = {1, 1, 1, 1, 1, 1, 0, 0, 0};
constexpr uint8_t kDot[] = {1, 1, 0, 0};
constexpr uint8_t kDashDot[] = {1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0};

// An empty span means no pattern, which covers solid pens and PEN_NULL alike, so callers have to
// test for PEN_NULL themselves. The spans point at static arrays and stay valid.
std::span<const uint8_t> Pattern(int32_t style) {
  switch (style) {
    case PEN_DASH: return kDash;
    case PEN_DOT: return kDot;
    case PEN_DASHDOT: return kDashDot;
    default: return {};
  }
}

inline int64_t CeilDivWide(Wide n, Wide d) {  // d > 0
  Wide q = n / d;
  // Integer division truncates towards zero, which is already the ceiling for a negative n. Only a
  // positive n with a remainder needs the extra one: 7/2 gives 4, -7/2 gives -3.
  if ((n % d) != 0 && n > 0) ++q;
  return static_cast<int64_t>(q);
}


// Steps i of the line whose minor offset floor((2·i·minor + major) / 2·major)
// lies in [lo, hi]: returns [first, last + 1).
void MinorRange(int64_t major, int64_t minor, int64_t lo, int64_t hi, int64_t* first, int64_t* end) {
  // A line along its major axis has offset 0 at each step, so the range is either kept whole or
  // emptied. Returning here also keeps the divisions below from dividing by zero.
  if (minor == 0) {
    if (lo > 0 || hi < 0) *first = *end = 0;
    return;
  }
  // off(i) >= lo  <=>  i >= ceil((2lo - 1)·major / 2minor)
  // off(i) <= hi  <=>  i <  ceil((2hi + 1)·major / 2minor)
  const int64_t a = CeilDivWide(static_cast<Wide>(2 * lo - 1) * major, static_cast<Wide>(2) * minor);
  // With major 5, minor 2 and lo = hi = 1, a is ceil(5/4) = 2 and b is ceil(15/4) = 4, so steps 2
  // and 3 remain. The results only narrow the range the caller passed in.
  const int64_t b = CeilDivWide(static_cast<Wide>(2 * hi + 1) * major, static_cast<Wide>(2) * minor);
  *first = std::max(*first, a);
  *end = std::min(*end, b);
}

}  // namespace

// Solid and null pens report 1 rather than 0, so the length can be used as a divisor.
int32_t PenPatternLength(int32_t style) {
  const auto p = Pattern(style);
  return p.empty() ? 1 : static_cast<int32_t>(p.size());
}

int PenPatternOn(int32_t style, int32_t phase) {
  if (style == PEN_NULL) return 0;
  const auto p = Pattern(style);
  if (p.empty()) return 1;
  const int32_t n = static_cast<int32_t>(p.size());
  // The second modulo brings negative phases into range: for the dot pattern, phase -1 becomes 3,
  // a gap.
  return p[((phase % n) + n) % n];
}

namespace {

// A width-1 line from a to b (without b) whose pixels all lie inside `c`,
// as pointer steps: its first pixel, the step along the major axis and the
// extra step of the minor axis, taken when the error term runs over (the
// same steps as WalkLine). Returns 0 when the line is cut or empty.
struct InsideLine {
  int64_t steps = 0, major = 0, minor = 0;
  int64_t first = 0;  // offset of the first pixel
  int64_t step_major = 0, step_minor = 0;
};
int InsideLineSteps(const RasterRect& c, RasterPoint a, RasterPoint b, int64_t stride, InsideLine* out) {
  auto inside = [&](int64_t x, int64_t y) { return x >= c.left && x < c.right && y >= c.top && y < c.bottom; };
  if (!inside(a.x, a.y) || !inside(b.x, b.y)) return 0;
  const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  out->steps = std::max(adx, ady);
  if (out->steps == 0) return 0;
  const int x_major = adx >= ady;
  out->major = x_major ? adx : ady;
  out->minor = x_major ? ady : adx;
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -stride : stride;
  out->step_major = x_major ? sx : sy;
  out->step_minor = x_major ? sy : sx;
  out->first = static_cast<int64_t>(a.y) * stride + a.x;
  return 1;
}

// The pixels of a line from a to b without b, cut to `c`: visit(i, x, y) for
// each step i (the pattern phase counts from the line's start), with the
// second pixel of a wide line below (x-major) or right (y-major) as
// visit(i, x, y + 1) / visit(i, x + 1, y). Every pixel lies inside `c`.
template <typename Visit>
void WalkLine(const RasterRect& c, RasterPoint a, RasterPoint b, int wide, Visit&& visit) {
  const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t steps = std::max(adx, ady);  // pixels drawn: the last point is left out
  if (steps == 0 || c.left >= c.right || c.top >= c.bottom) return;
  const int x_major = adx >= ady;
  const int64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
  const int64_t s_major = (x_major ? dx : dy) < 0 ? -1 : 1, s_minor = (x_major ? dy : dx) < 0 ? -1 : 1;
  const int64_t m0 = x_major ? a.x : a.y, n0 = x_major ? a.y : a.x;
  auto inside = [&](int64_t x, int64_t y) { return x >= c.left && x < c.right && y >= c.top && y < c.bottom; };
  // A line whose every pixel lies inside the clip (both ends and the wide
  // pixel of each) needs no cut: the same steps without tests.
  if (inside(a.x, a.y) && inside(b.x, b.y) && (!wide || (x_major ? inside(a.x, a.y + 1) && inside(b.x, b.y + 1)
                                                                  : inside(a.x + 1, a.y) && inside(b.x + 1, b.y)))) {
    int64_t off = 0, num = major;
    for (int64_t i = 0; i < steps; ++i) {
      const int64_t m = m0 + s_major * i, n = n0 + s_minor * off;
      if (x_major) {
        visit(i, m, n);
        if (wide) visit(i, m, n + 1);
      } else {
        visit(i, n, m);
        if (wide) visit(i, n + 1, m);
      }
      num += 2 * minor;
      if (num >= 2 * major) {
        num -= 2 * major;
        ++off;
      }
    }
    return;
  }
  // Clip rectangle in major/minor terms, the minor side widened by the second
  // pixel of a wide pen; the exact cut is done per pixel.
  const int64_t maj_lo = x_major ? c.left : c.top, maj_hi = (x_major ? c.right : c.bottom) - 1;
  const int64_t min_lo = (x_major ? c.top : c.left) - (wide ? 1 : 0), min_hi = (x_major ? c.bottom : c.right) - 1;

  int64_t first = 0, end = steps;
  // Major axis: m0 + s·i in [maj_lo, maj_hi].
  if (s_major > 0) {
    first = std::max(first, maj_lo - m0);
    end = std::min(end, maj_hi - m0 + 1);
  } else {
    first = std::max(first, m0 - maj_hi);
    end = std::min(end, m0 - maj_lo + 1);
  }
  if (first >= end) return;
  // Minor axis: n0 + s·off(i) in [min_lo, min_hi].
  if (s_minor > 0)
    MinorRange(major, minor, min_lo - n0, min_hi - n0, &first, &end);
  else
    MinorRange(major, minor, n0 - min_hi, n0 - min_lo, &first, &end);
  if (first >= end) return;

  // Start the error term at step `first`: num = (2·i·minor + major) mod 2·major.
  const Wide start = static_cast<Wide>(2) * first * minor + major;
  int64_t off = static_cast<int64_t>(start / (2 * major));
  int64_t num = static_cast<int64_t>(start % (2 * major));
  for (int64_t i = first; i < end; ++i) {
    const int64_t m = m0 + s_major * i, n = n0 + s_minor * off;
    // The range above holds exactly the steps whose pixel is inside; only
    // the second pixel of a wide line (and its first, the range having been
    // widened for it) needs the test.
    if (!wide) {
      if (x_major) visit(i, m, n);
      else visit(i, n, m);
    } else if (x_major) {
      if (inside(m, n)) visit(i, m, n);
      if (inside(m, n + 1)) visit(i, m, n + 1);
    } else {
      if (inside(n, m)) visit(i, n, m);
      if (inside(n + 1, m)) visit(i, n + 1, m);
    }
    num += 2 * minor;
    if (num >= 2 * major) {
      num -= 2 * major;
      ++off;
    }
  }
}

}  // namespace

int32_t DrawLine(Surface& surface, const RasterPen& pen, RasterPoint a, RasterPoint b, const LineGaps& gaps,
                 int32_t phase) {
  const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
  const int64_t steps = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  const int32_t period = PenPatternLength(pen.style);
  const int32_t next_phase = static_cast<int32_t>((phase + steps) % period);
  if (steps == 0 || pen.style == PEN_NULL) return next_phase;
  const auto pattern = Pattern(pen.style);
  uint32_t* px = surface.pixels;
  InsideLine l;
  if (pattern.empty() && pen.width < 2 && InsideLineSteps(surface.clip, a, b, surface.stride, &l)) {
    // The common case of the wire frames: solid, thin, wholly visible.
    uint32_t* p = px + l.first;
    int64_t num = l.major;
    for (int64_t i = 0; i < l.steps; ++i) {
      *p = pen.colour;
      p += l.step_major;
      num += 2 * l.minor;
      if (num >= 2 * l.major) {
        num -= 2 * l.major;
        p += l.step_minor;
      }
    }
    return next_phase;
  }
  const int64_t plen = pattern.empty() ? 1 : static_cast<int64_t>(pattern.size());
  const int64_t p0 = ((static_cast<int64_t>(phase) % plen) + plen) % plen;
  const size_t stride = static_cast<size_t>(surface.stride);
  WalkLine(surface.clip, a, b, pen.width >= 2, [&](int64_t i, int64_t x, int64_t y) {
    const int on = pattern.empty() ? 1 : pattern[static_cast<size_t>((p0 + i) % plen)];
    if (!on && !gaps.opaque) return;
    px[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = on ? pen.colour : gaps.colour;
  });
  return next_phase;
}

void CopyLinePixels(Surface& dest, const Surface& source, RasterPoint a, RasterPoint b, int32_t width) {
  uint32_t* px = dest.pixels;
  const uint32_t* from = source.pixels;
  if (!px || !from) return;
  const size_t stride = static_cast<size_t>(dest.stride), from_stride = static_cast<size_t>(source.stride);
  // Only where both surfaces have pixels.
  const RasterRect c{dest.clip.left, dest.clip.top, std::min(dest.clip.right, source.width),
                     std::min(dest.clip.bottom, source.height)};
  InsideLine l, k;
  if (width < 2 && InsideLineSteps(c, a, b, dest.stride, &l) && InsideLineSteps(c, a, b, source.stride, &k)) {
    uint32_t* p = px + l.first;
    const uint32_t* q = from + k.first;
    int64_t num = l.major;
    for (int64_t i = 0; i < l.steps; ++i) {
      *p = *q;
      p += l.step_major;
      q += k.step_major;
      num += 2 * l.minor;
      if (num >= 2 * l.major) {
        num -= 2 * l.major;
        p += l.step_minor;
        q += k.step_minor;
      }
    }
    return;
  }
  WalkLine(c, a, b, width >= 2, [&](int64_t, int64_t x, int64_t y) {
    px[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] =
        from[static_cast<size_t>(y) * from_stride + static_cast<size_t>(x)];
  });
}

// Fewer than two points draw nothing, and the last point of the whole polyline is not plotted,
// since DrawLine leaves out its end.
void DrawPolyline(Surface& surface, const RasterPen& pen, std::span<const RasterPoint> points, const LineGaps& gaps) {
  int32_t phase = 0;
  for (size_t i = 1; i < points.size(); ++i) phase = DrawLine(surface, pen, points[i - 1], points[i], gaps, phase);
}

// Runs counter-clockwise on the screen from start to end along the ellipse in `box`. The two
// points only give directions from the centre and need not lie on the ellipse. A box without width
// or height gives an empty list.
std::vector<RasterPoint> ArcPolyline(const RasterRect& box, RasterPoint start, RasterPoint end) {
  std::vector<RasterPoint> out;
  const double cx = (static_cast<double>(box.left) + box.right) / 2.0;
  const double cy = (static_cast<double>(box.top) + box.bottom) / 2.0;
  const double rx = std::abs(static_cast<double>(box.right) - box.left) / 2.0;
  const double ry = std::abs(static_cast<double>(box.bottom) - box.top) / 2.0;
  if (rx <= 0 || ry <= 0) return out;
  // Angles as on the screen: y grows downwards, so counter-clockwise means
  // the angle of (x, -y) increases.
  const double a0 = std::atan2(-(start.y - cy) * rx, (start.x - cx) * ry);
  const double a1 = std::atan2(-(end.y - cy) * rx, (end.x - cx) * ry);
  constexpr double kTwoPi = 6.283185307179586476925;
  // Brought into the range above 0 up to a full turn: from a quarter turn to angle 0 the
  // difference is -90 degrees, which becomes 270.
  double sweep = a1 - a0;
  while (sweep <= 0) sweep += kTwoPi;
  if (start.x == end.x && start.y == end.y) sweep = kTwoPi;
  // About one chord per 1.5 px of the larger radius, bounded for far circles
  // (which the clip cuts anyway).
  const double chords = std::ceil(sweep * std::max(rx, ry) / 1.5);
  // A full circle of radius 100 gets 419 chords. The lower bound keeps very small arcs from
  // collapsing to a single chord.
  const int32_t n = static_cast<int32_t>(std::clamp(chords, 4.0, 20000.0));
  out.reserve(static_cast<size_t>(n) + 1);
  for (int32_t k = 0; k <= n; ++k) {
    // A closed ellipse ends on exactly the angle it began with, so rounding in a0 + sweep cannot
    // put the last point on a neighbouring pixel and leave the outline open.
    const double t = (k == n && sweep == kTwoPi) ? a0 : a0 + sweep * k / n;
    // Adding 0.5 before floor rounds halves upwards on both sides of zero: 2.5 gives 3 and -2.5
    // gives -2.
    const double x = std::floor(cx + rx * std::cos(t) + 0.5);
    const double y = std::floor(cy - ry * std::sin(t) + 0.5);
    // Converting a double outside the int32_t range is undefined, so the value is clamped before
    // the cast.
    const RasterPoint p{static_cast<int32_t>(std::clamp(x, -2147483648.0, 2147483647.0)),
                        static_cast<int32_t>(std::clamp(y, -2147483648.0, 2147483647.0))};
    if (!out.empty() && out.back().x == p.x && out.back().y == p.y) continue;
    out.push_back(p);
  }
  return out;
}

void DrawArc(Surface& surface, const RasterPen& pen, const RasterRect& box, RasterPoint start, RasterPoint end,
             const LineGaps& gaps) {
  const std::vector<RasterPoint> pts = ArcPolyline(box, start, end);
  DrawPolyline(surface, pen, pts, gaps);
}

void DrawCircle(Surface& surface, const RasterPen& pen, int32_t cx, int32_t cy, int32_t radius, const LineGaps& gaps) {
  if (radius <= 0) return;
  const RasterRect box{cx - radius, cy - radius, cx + radius, cy + radius};
  // Equal start and end points make ArcPolyline take a full turn, beginning at the rightmost
  // point.
  const RasterPoint p{cx + radius, cy};
  DrawArc(surface, pen, box, p, p, gaps);
}

int32_t DrawSurfaceText(Surface& surface, int32_t x, int32_t y, std::string_view cp932_text, uint32_t colour,
                        int32_t opaque, uint32_t background) {
  const WindowRect clip{surface.clip.left, surface.clip.top, surface.clip.right, surface.clip.bottom};
  return DrawUiText(surface.pixels, surface.stride, surface.width, surface.height, clip, x, y, cp932_text, colour,
                    opaque, background);
}

void MeasureSurfaceText(std::string_view cp932_text, int32_t* width, int32_t* height) {
  MeasureUiText(cp932_text, width, height);
}

void DrawStatusCell(Surface& surface, const RasterRect& rect, std::string_view cp932_text, int32_t style) {
  const StatusCellColours& k = status_cell_colours;
  FillRect(surface, rect, k.face);
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  if (style == STATUS_CELL_RAISED || style == STATUS_CELL_SUNKEN) {
    const uint32_t top_left = style == STATUS_CELL_RAISED ? k.light : k.shadow;
    const uint32_t bottom_right = style == STATUS_CELL_RAISED ? k.shadow : k.light;
    FillRect(surface, {rect.left, rect.top, rect.right, rect.top + 1}, top_left);
    FillRect(surface, {rect.left, rect.top, rect.left + 1, rect.bottom}, top_left);
    FillRect(surface, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottom_right);
    FillRect(surface, {rect.right - 1, rect.top, rect.right, rect.bottom}, bottom_right);
  }
  // Parts: left, then after a tab centred, after a second tab right-aligned.
  std::string_view parts[3];
  std::string_view rest = cp932_text;
  for (int i = 0; i < 3; ++i) {
    const size_t tab = i < 2 ? rest.find('\t') : std::string_view::npos;
    parts[i] = rest.substr(0, tab);
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  const RasterRect saved = surface.clip;
  SetSurfaceClip(surface, {std::max(rect.left + 1, saved.left), std::max(rect.top + 1, saved.top),
                           std::min(rect.right - 1, saved.right), std::min(rect.bottom - 1, saved.bottom)});
  constexpr int32_t kMargin = 3;
  for (int i = 0; i < 3; ++i) {
    if (parts[i].empty()) continue;
    int32_t tw = 0, th = 0;
    MeasureSurfaceText(parts[i], &tw, &th);
    const int32_t ty = rect.top + (h - th) / 2;
    int32_t tx = rect.left + kMargin;
    // Centred text wider than its cell keeps its beginning in sight.
    if (i == 1) tx = std::max(rect.left + kMargin, rect.left + (w - tw) / 2);
    if (i == 2) tx = rect.right - kMargin - tw;
    DrawSurfaceText(surface, tx, ty, parts[i], k.text, 0, k.face);
  }
  surface.clip = saved;
}
