// The current tool profile: selection of a tool-table slot into
// current_tool_profile, the derived profile values, the clearance and search
// radii, the oval junction and the profile height at a radial distance.
//
// Naming of the corner values: corner_centre_radius (Xc) is the radius at
// which the bottom zone ends (where the corner arc leaves the bottom line, or
// meets the ellipse of an oval tool); corner_start_radius (Xl) is the radial
// position of the corner arc's centre. The profile height and the kernels
// use them in exactly this sense.
#include "cutting/tool_profile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"
#include "cutting/poly_solvers.h"

// Turns one slot of the tool tables into the derived radii, slopes and heights of
// current_tool_profile, then answers height queries from them. SelectTool copies the slot's
// records, widens the copies and computes the profile from the bottom outward;
// ComputeClearanceRadii fills in the search radii part way through, once the tool, neck and holder
// radii are known. ComputeToolProfileHeight only reads that shared state, so a selection must have
// succeeded before its answers mean anything. Grid-dependent values go stale when the pitch
// changes, which is why InstallToolGridHooks makes a pitch change select the tool again.
void (*build_tool_shape_hook)(int32_t has_arbor, const ArborShape& arbor) = nullptr;

namespace {

constexpr float kDegToRadF = 0.017453292f;          // the profile's own angles
constexpr double kDegToRad = 0.017453292519943295;  // the length record's neck angles
constexpr float kQuarterPiF = 0.7853982f;

// sqrt that treats a value pushed just below 0 by rounding as 0.
double SafeSqrt(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

// An angle (degrees) whose tangent or cotangent would be infinite is clamped;
// a non-finite one counts as 0.
float ClampToolAngle(float deg) {
  // This test has to come first: a NaN fails both comparisons below and would be returned
  // unchanged.
  if (!std::isfinite(deg)) return 0.0f;
  const float lim = static_cast<float>(MAX_TOOL_ANGLE_DEG);
  if (deg > lim) return lim;
  if (deg < -lim) return -lim;
  return deg;
}

// Counts come from table records and serve as loop bounds and array indexes, so both ends are
// limited before use.
int32_t ClampCount(int32_t count, int32_t max) {
  if (count < 0) return 0;
  return count > max ? max : count;
}

int32_t ClampPen(int32_t pen) {
  if (pen < 0) return 0;
  return pen >= TOOL_PEN_COUNT ? TOOL_PEN_COUNT - 1 : pen;
}

// Length kinds that carry a holder diameter (value 6).
bool HasHolder(int32_t kind) {
  return kind == LENGTH_2 || kind == LENGTH_3 || kind == LENGTH_2A || kind == LENGTH_3A;
}

// Step 5 of a selection: the machine attachment in use.
void CopyAttachment(CurrentTool& t) {
  const MachineDefinition& m = machine_definition;
  if (m.attachment_count > 0) {
    const int32_t pos = m.attachment_initial;
    int32_t id = -1;
    if (pos >= 0 && pos <= ATTACHMENT_LIST_MAX) id = m.attachment_ids[pos];
    if (id >= 0 && id < ATTACHMENT_NUMBERS) {
      t.current_attachment = m.attachment_records[id];
    } else {
      // A position or number outside its table gives an empty attachment instead of leaving the
      // previous tool's one in place.
      t.current_attachment = AttachmentShape{};
    }
    t.current_attachment.section_count =
        ClampCount(t.current_attachment.section_count, ATTACHMENT_MAX_SECTIONS);
    if (t.current_tool_length.kind == LENGTH_NONE) t.current_attachment.defined = 0;
    if (t.current_attachment.defined) {
      // These half widths are taken before SelectTool widens the section widths, so they keep the
      // plain size, while attachment_radii is later built from the widened widths. Entries past
      // the section count are zeroed so that nothing of a longer earlier attachment remains.
      for (int32_t i = 0; i < ATTACHMENT_MAX_SECTIONS; ++i) {
        t.attachment_half_widths[i] = i < t.current_attachment.section_count
                                          ? t.current_attachment.widths[i] / 2.0
                                          : 0.0;
      }
    }
  }
  // The count is tested again here because current_attachment is not refreshed when the machine
  // has no attachments, and its defined flag may still be set from before.
  t.attachment_check_active =
      (arbor_check_mode >= 1 && m.attachment_count > 0 && t.current_attachment.defined) ? 1 : 0;
}

// Wanted colour of the tool outline pen.
uint32_t WantedToolPenColour(int32_t pen) {
  if (settings.tool_top_colour_mode) return display_colours.tool_top_colour;
  return display_colours.pen_colours[ClampPen(pen)];
}

}  // namespace

// Mode 2 adds a fixed clearance on each side. Otherwise the radius grows by one pitch outward and
// half a pitch sideways, taken as a diagonal: diameter 20 at pitch 1 gives 2 * sqrt(0.5 * 0.5 + 11
// * 11), about 22.02. Mode 0 is not handled here; SelectTool tests for it before calling.
double EffectiveDiameter(float diameter) {
  if (settings.arbor_clearance_mode == 2) {
    return diameter + 2.0 * settings.clearance_values[1];
  }
  const double p = grid_pitch;
  const double a = p / 2.0;
  const double b = p + diameter / 2.0;
  return 2.0 * std::sqrt(a * a + b * b);
}

// Finds the radius at which a corner arc of radius r, centred rd - r from the axis, touches the
// ellipse of half width b and height a. The condition is that the ellipse normal at x, followed
// inward by r, ends at the arc centre; squaring it gives a quartic in x. A result of 0 means there
// is no ellipse or no usable root.
double SolveOvalProfile(double b, double a, double r, double d) {
  const double rd = d / 2.0;
  const double f = rd - r;
  if (!(b > 0.0)) return 0.0;  // no ellipse
  Complex roots[4];
  int32_t count = 0;
  if (b != a) {
    const double b2 = b * b;
    const double den = b2 - a * a;
    const double k = b2 * b2 / den;
    count = SolveQuartic(1.0, -2.0 * f, f * f - k + r * r * a * a / den, 2.0 * f * k, -f * f * k,
                         roots);
  } else {
    // With a equal to b the quartic's divisor b2 - a * a would be 0, and the condition reduces to
    // a quadratic. For a = b = 20, r = 5, d = 20 its roots are 6.667 and 4.
    const double ab = a / b;
    const double rb = r / b;
    count = SolveQuadratic(ab * ab * rb * rb - 1.0, 2.0 * f, -f * f, roots);
  }
  for (int32_t i = 0; i < count; ++i) {
    // Squaring the condition adds false roots, so only one between the arc centre and the side
    // counts. In the example above f is 5 and rd is 10: 6.667 is taken and 4 is rejected.
    const double x = roots[i].re;
    if (x > f && x < rd) return x;
  }
  return 0.0;
}

// Needs tool_top_radius, holder_base_radius and neck_radius of the selected tool. It changes none
// of these, so calling it again with the same settings gives the same result.
void ComputeClearanceRadii() {
  CurrentTool& t = current_tool_profile;
  const double p = grid_pitch;
  const double rt = t.tool_top_radius;
  // The holder and neck search values are taken from this tool's own radii
  // before any widening, so that they do not depend on what was selected
  // before nor widen an already widened holder twice.
  const double rh = t.holder_base_radius;
  const double rn = t.neck_radius;
  const int32_t kind = t.current_tool_length.kind;

  if (fast_run) {
    t.tool_clearance = 0.0;
    t.holder_clearance = 0.0;
  } else if (optimize_output_active || settings.tool_clearance_mode == 1) {
    // The clearance is the extra reach to a point one pitch further out and half a pitch aside.
    // With rt = 5 and p = 1 it is sqrt(36.25) - 5, about 1.02.
    t.tool_clearance = std::sqrt((p + rt) * (p + rt) + p * p * 0.25) - rt;
    if (kind > 10) t.holder_clearance = std::sqrt((rh + p) * (rh + p) + p * p * 0.25) - rh;
  } else if (settings.tool_clearance_mode == 2) {
    t.tool_clearance = settings.clearance_values[0];
    t.holder_clearance = settings.clearance_values[0];
  } else {
    t.tool_clearance = 0.0;
    t.holder_clearance = 0.0;
  }
  t.tool_clearance_radius = t.tool_clearance + rt;

  const bool exact = settings.length_type > 2;  // TYPE3, TYPE4: no search margin
  // The profile height keeps the neck at its lowest level out to this radius and starts the cone
  // only beyond it, so a larger margin makes the neck test stricter near the tool.
  t.tool_search_radius = exact ? rt : std::sqrt((p + rt) * (p + rt) + grid_node_area / 4.0);
  t.tool_search_margin = t.tool_search_radius - rt;

  switch (kind) {
    case LENGTH_1:
    case LENGTH_2:
    case LENGTH_2A:
      // These kinds have no separate neck, so the neck search values follow the tool's own.
      t.neck_search_radius = t.tool_search_radius;
      t.neck_search_margin = t.tool_search_margin;
      break;
    case LENGTH_3:
    case LENGTH_3A:
      t.neck_search_radius = exact ? rn : std::sqrt((rn + p) * (rn + p) + p * p / 4.0);
      t.neck_search_margin = t.neck_search_radius - rn;
      break;
    default:
      break;
  }
  if (kind == LENGTH_1) {
    t.holder_search_radius = t.tool_search_radius;
  } else if (HasHolder(kind)) {
    t.holder_search_radius = exact ? rh : std::sqrt((rh + p) * (rh + p) + p * p / 4.0);
  }
  t.tool_search_radius_sq = t.tool_search_radius * t.tool_search_radius;
  t.neck_search_radius_sq = t.neck_search_radius * t.neck_search_radius;
  t.holder_search_radius_sq = t.holder_search_radius * t.holder_search_radius;
  // The innermost arbor radius has to follow a new holder search radius. During a selection step
  // 18 overwrites this entry with the plain holder radius, and step 23 puts the search radius back
  // for stepped arbors.
  if (t.current_arbor.defined) {
    t.section_radii[0] = t.holder_search_radius;
    t.section_radii_sq[0] = t.holder_search_radius_sq;
  }
}

// Makes slot n the current tool; returns 1 on success and 0 for an undefined slot. All widening is
// done on the copies in current_tool_profile, never on the tables, so selecting the same slot
// repeatedly does not widen it further. A pitch of 0 or less turns the arbor, holder and
// attachment widening off. The steps depend on each other's results and run in the order written,
// with step 13 after step 17.
int32_t SelectTool(int32_t n, int32_t pen_flag, double pitch) {
  // An undefined slot changes nothing at all, not even the pen.
  if (!IsToolSlot(n) || tool_shapes[n].defined == 0) return 0;
  CurrentTool& t = current_tool_profile;

  // 1-2. Copies.
  t.current_tool = tool_shapes[n];
  t.current_tool_length = tool_length_records[n];
  t.current_arbor = arbor_shape_records[n];
  t.current_feed_optimization = feed_optimization_records[n];
  ArborShape& arbor = t.current_arbor;
  arbor.count = ClampCount(arbor.count, ARBOR_MAX_SECTIONS);

  // 3. Shift; slot 0 may carry the "no shift" marker.
  if (n == 0 && tool_shift_table[0] == TOOL_SHIFT_NONE_MARKER) {
    t.current_tool_shift = 0.0f;
  } else {
    t.current_tool_shift = tool_shift_table[n];
  }

  // 4. Pen (slot 0 keeps the previous pen when its pen is negative). Pens
  // outside 0..7 are clamped before they index the colour tables.
  if (n > 0 || tool_pen_table[0] >= 0) {
    t.current_tool_pen = ClampPen(tool_pen_table[n]);
    t.current_tool_colour_code = pen_colour_codes[t.current_tool_pen];
  }

  // 5. Attachment.
  CopyAttachment(t);

  // 6. Clearance widening.
  const int32_t kind = t.current_tool_length.kind;
  const float holder_value = t.current_tool_length.values[5];
  // The table value is kept beside the widened one because holder_base_radius, from which the
  // search radius is derived, must come from the unwidened holder.
  double holder_diameter = holder_value;
  if (pitch > 0.0 && settings.arbor_clearance_mode != 0) {
    if (kind == LENGTH_2 || kind == LENGTH_3) holder_diameter = EffectiveDiameter(holder_value);
    if (arbor.defined) {
      // An arbor of triples has one diameter more than it has lengths, at index count, and that
      // one must be widened too. For the other kinds a count of 0 gives last = -1 and the loop
      // does not run.
      const int32_t last = arbor.kind == ARBOR_TRIPLES ? arbor.count : arbor.count - 1;
      for (int32_t i = 0; i <= last; ++i) {
        arbor.diameters[i] = static_cast<float>(EffectiveDiameter(arbor.diameters[i]));
      }
    }
    if (t.current_attachment.defined) {
      const double w =
          settings.arbor_clearance_mode == 2 ? settings.clearance_values[1] : pitch;
      // The margin applies to both sides of a section: width 100 with a clearance of 2 becomes
      // 104.
      for (int32_t i = 0; i < t.current_attachment.section_count; ++i) {
        t.current_attachment.widths[i] =
            static_cast<float>(t.current_attachment.widths[i] + 2.0 * w);
      }
    }
  }

  // 7. Base values.
  ToolShape& s = t.current_tool;
  const bool oval = s.type == TOOL_OVAL;
  const double rd = s.diameter / 2.0;
  const float bottom_deg = oval ? 0.0f : ClampToolAngle(s.bottom_angle);
  const float side_deg = oval ? 0.0f : ClampToolAngle(s.side_taper_angle);
  const float theta_b = bottom_deg * kDegToRadF;
  const float phi = side_deg * kDegToRadF;
  // Half the angle between the bottom line and the side line. A corner arc of radius r touches
  // both lines at a distance r / tan(mu) from where they meet. With both angles 0 this is 45
  // degrees and the distance is r itself.
  const float mu = (phi + theta_b) / 2.0f + kQuarterPiF;
  // The sign of corner_radius only marks a concave corner. The size is used here, while the sign
  // is read again from the record for the centre height and in ComputeToolProfileHeight.
  double r = std::fabs(s.corner_radius);
  double rb = 0.0;
  if (s.type == TOOL_GENERAL && s.bottom_angle > 0.0f && s.bottom_second_value > 0.0f) {
    // The second value is the diameter of a flat in the middle of the bottom: 4 keeps the height
    // at 0 out to radius 2, and the slope starts there.
    rb = s.bottom_second_value / 2.0;
  }
  double a = 0.0, b = 0.0;
  t.oval_height = t.oval_half_width = t.oval_half_width_sq = t.oval_junction_height = 0.0;
  if (oval) {
    a = s.radial_corner_radius;
    b = s.corner_centre_offset;
    t.oval_height = a;
    t.oval_half_width = b;
    t.oval_half_width_sq = b * b;
    // An ellipse as wide as the tool reaches the side by itself, so no corner arc is left and the
    // bottom zone runs to rd.
    if (b == rd) r = 0.0;
  }
  const bool angled = theta_b != 0.0f || phi != 0.0f;
  // The angle is held as a float in radians, so the tangent of 45 degrees would come out slightly
  // off 1; the exact value is set instead.
  const double tb = bottom_deg == 45.0f ? 1.0 : std::tan(static_cast<double>(theta_b));

  // 8. Bottom line.
  t.tool_corner_radius = r;
  t.tool_corner_radius_sq = r * r;
  t.bottom_inner_radius = rb;
  if (oval) {
    t.bottom_slope = -1.0;
    t.bottom_offset = 0.0;
  } else {
    t.bottom_slope = tb;
    t.bottom_offset = s.bottom_second_value > 0.0f ? -t.bottom_slope * rb : 0.0;
  }

  // 9. Side line.
  if (phi > 0.0f) {
    t.side_slope = side_deg == 45.0f ? 1.0 : 1.0 / std::tan(static_cast<double>(phi));
    // Chosen so that the side line meets the bottom line at radius rd. With a flat bottom, rd = 5
    // and a 45 degree taper the slope is 1 and the offset -5, so the height at radius 7 is 2.
    t.side_offset = (tb - t.side_slope) * rd - t.bottom_slope * rb;
  }

  // 10. Where the bottom zone ends.
  double xc;
  if (s.type == TOOL_BALL || s.type == TOOL_TAPER_BALL) {
    xc = 0.0;
  } else if (oval) {
    xc = r != 0.0 ? SolveOvalProfile(b, a, r, s.diameter) : rd;
  } else if (!angled) {
    xc = rd - r;
  } else {
    // Steps back from rd by the horizontal part of the tangent length. For r = 2, rd = 10, a
    // bottom angle of 20 and a taper of 10 degrees, mu is 60 degrees, the length is 1.155 and xc
    // is about 8.915.
    xc = rd - r * std::cos(static_cast<double>(theta_b)) / std::tan(static_cast<double>(mu));
  }

  double xl, zc;
  if (!oval) {
    // 11. Corner arc centre, corner centre height, side start, top radius.
    xl = xc - r * std::sin(static_cast<double>(theta_b));
    // A corner radius within 0.001 of the tool radius is snapped to a ball. The centre must be
    // exactly 0, because the profile height picks its ball formula by xl == 0.0, and this must
    // happen before zc is computed from xc.
    if (!angled && std::fabs(rd - r) < 0.001) {
      xl = 0.0;  // a ball profile
      xc = 0.0;
    }
    if (s.corner_radius < 0.0f) {
      zc = s.radial_corner_radius;
    } else {
      zc = (xc - rb) * t.bottom_slope + r * std::cos(static_cast<double>(theta_b));
    }
    // Without an outward taper the side zone has no width: it starts and ends at rd, so the corner
    // zone answers up to the edge.
    if (!(phi > 0.0f)) {
      t.side_start_radius = rd;
      t.tool_top_radius = rd;
      t.side_slope = 0.0;
      t.side_offset = zc;
    } else {
      t.side_start_radius =
          rd + r * std::sin(static_cast<double>(phi)) / std::tan(static_cast<double>(mu));
      if (s.taper_diameter > 0.0f) {
        t.tool_top_radius = s.taper_diameter / 2.0;
      } else {
        const double tan_phi = side_deg == 45.0f ? 1.0 : std::tan(static_cast<double>(phi));
        // With no taper diameter given, the cone is followed up to the effective length: rd = 5,
        // length 20, a flat bottom and 45 degrees give a top radius of 25.
        t.tool_top_radius = rd + (s.effective_length - tb * rd) * tan_phi;
      }
    }
  } else {
    // 12. Oval: the corner arc joins the ellipse to the side.
    if (b <= rd) {
      xl = rd;
      zc = a;
      t.oval_junction_height = a;
    } else {
      xl = rd - r;
      // The height e of the ellipse at xc fixes zc so that ellipse and arc meet without a step.
      // For a = b = 20, r = 5 and rd = 10, xc is 6.667, e is 18.856, the junction lies at 1.144
      // and zc is 5.858; the arc height at xc is then 5.858 - 4.714, again 1.144.
      const double e = a * SafeSqrt(1.0 - xc * xc / (b * b));
      zc = a - (e - SafeSqrt(r * r - (xc - xl) * (xc - xl)));
      t.oval_junction_height = a - e;
    }
    t.side_start_radius = rd;
    t.tool_top_radius = rd;
    t.side_slope = 0.0;
    t.side_offset = zc;
  }
  t.corner_centre_radius = xc;
  t.corner_start_radius = xl;
  t.corner_centre_height = zc;
  const double rt = t.tool_top_radius;

  // 14. Squares and type-specific thresholds.
  t.bottom_inner_radius_sq = rb * rb;
  t.corner_centre_radius_sq = xc * xc;
  t.side_start_radius_sq = t.side_start_radius * t.side_start_radius;
  t.tool_top_radius_sq = rt * rt;
  if (s.type == TOOL_RADIUS) {
    t.radius_mill_value_sq = static_cast<double>(s.corner_centre_offset) * s.corner_centre_offset;
  } else {
    t.radius_mill_value_sq = 0.0;
  }
  if (s.type == TOOL_VERTICAL) {
    const float gap = s.diameter / 2.0f - s.vertical_value;
    t.vertical_gap_sq = gap * gap;
  } else {
    t.vertical_gap_sq = 0.0;
  }

  // 15. Protrusion; the holder defaults to the tool itself.
  for (double& h : t.section_heights) h = 0.0;
  for (double& v : t.section_radii) v = 0.0;
  for (double& v : t.section_radii_sq) v = 0.0;
  const float* lv = t.current_tool_length.values;
  t.section_heights[0] = lv[0];
  t.arbor_top_height = lv[0];
  t.holder_radius = rt;
  t.holder_radius_sq = rt * rt;
  t.holder_base_radius = rt;
  t.neck_slope = 0.0;
  t.neck_inner_slope = 0.0;
  t.neck_radius = rt;
  t.neck_radius_sq = rt * rt;
  t.neck_top_height = 0.0;

  // 16. Holder and neck cones.
  if (kind == LENGTH_2 || kind == LENGTH_2A) {
    double rh = holder_diameter / 2.0;
    // A holder no wider than the tool leaves no cone, and rh - rt must not become the divisor
    // below. Otherwise the cone rises by lv[2] over the radius step: rt = 5, rh = 15 and lv[2] =
    // 20 give a slope of 2.
    if (rh <= rt) {
      t.neck_slope = 0.0;
      rh = rt;
    } else {
      t.neck_slope = lv[2] / (rh - rt);
    }
    t.holder_radius = rh;
    t.holder_radius_sq = rh * rh;
    t.holder_base_radius = std::max(holder_value / 2.0, rt);
    if (kind == LENGTH_2A) {
      s.effective_length = std::max(s.effective_length, lv[1] + lv[2]);
    }
  } else if (kind == LENGTH_3 || kind == LENGTH_3A) {
    const double rh = holder_diameter / 2.0;
    if (rh <= rt) {
      t.holder_radius = rt;
      t.neck_radius = rt;
      t.neck_slope = 0.0;
      t.neck_inner_slope = 0.0;
      t.neck_radius_sq = rt * rt;
    } else {
      t.holder_radius = rh;
      const double outer = ClampToolAngle(lv[4]);
      // An outer angle of 0 would make the outer cone vertical and put the
      // holder at an infinite height; it is taken as a flat shoulder at the
      // top of the inner cone instead.
      t.neck_slope = outer == 0.0 ? 0.0 : 1.0 / std::tan(outer * kDegToRad);
      const double inner = ClampToolAngle(lv[3]);
      if (inner == 0.0) {
        // A vertical inner cone has no width: the neck radius stays at the tool radius, so the
        // zone that would use this slope is empty.
        t.neck_inner_slope = DBL_MAX;
        t.neck_radius = rt;
      } else {
        t.neck_inner_slope = 1.0 / std::tan(inner * kDegToRad);
        // The radius where the inner cone ends after rising by lv[2]: a height of 10 at 45 degrees
        // on a tool radius of 5 gives 15.
        t.neck_radius = static_cast<float>(lv[2] / t.neck_inner_slope + rt);
      }
      t.neck_radius_sq = t.neck_radius * t.neck_radius;
    }
    t.holder_radius_sq = t.holder_radius * t.holder_radius;
    t.holder_base_radius = std::max(holder_value / 2.0, rt);
    // Measured from lv[1], where the neck begins. With a holder radius of 25, a neck radius of 15,
    // an outer slope of 1 and lv[2] = 10 it is 20.
    t.neck_top_height = (t.holder_radius - t.neck_radius) * t.neck_slope + lv[2];
    if (kind == LENGTH_3A) {
      s.effective_length = static_cast<float>(
          std::max(static_cast<double>(s.effective_length), lv[1] + t.neck_top_height));
    }
  }

  // 17. Outermost radius so far.
  t.max_holder_radius = t.holder_radius;
  t.max_holder_radius_sq = t.holder_radius_sq;

  // 13. Clearance and search values (they need Rt, Rh and Rn of this tool).
  ComputeClearanceRadii();

  // 18. Arbor sections.
  if (arbor.defined) {
    t.section_radii[0] = t.holder_radius;
    t.section_radii_sq[0] = t.holder_radius_sq;
    for (int32_t i = 0; i < arbor.count; ++i) {
      t.section_heights[i + 1] = static_cast<float>(t.section_heights[i] + arbor.lengths[i]);
      t.arbor_top_height = t.section_heights[i + 1];
      // Radii may not shrink going up, since the profile height takes the first section whose
      // radius reaches the point. Diameters 40 and 30 above a holder radius of 10 give radii 10,
      // 20, 20: the narrower upper section is hidden by the wider one below it and never matches.
      t.section_radii[i + 1] = std::max(arbor.diameters[i] / 2.0, t.section_radii[i]);
      t.section_radii_sq[i + 1] = t.section_radii[i + 1] * t.section_radii[i + 1];
    }
    const int32_t c = arbor.count;
    if (arbor.kind == ARBOR_TRIPLES) {
      t.max_holder_radius = std::max(arbor.diameters[c] / 2.0, t.section_radii[c]);
      t.section_radii[c + 1] = t.max_holder_radius;
      t.section_radii_sq[c + 1] = t.max_holder_radius * t.max_holder_radius;
      t.max_holder_radius_sq = t.section_radii_sq[c + 1];
    } else {
      t.max_holder_radius = t.section_radii[c];
      t.max_holder_radius_sq = t.section_radii_sq[c];
    }
  }

  // 19. Attachment sections above the arbor.
  if (machine_definition.attachment_count > 0 && t.current_attachment.defined) {
    const AttachmentShape& at = t.current_attachment;
    // Entry 0 is the top of the arbor, so section i has its half width at index i and its lower
    // face at height index i - 1. An arbor top of 100 with lengths 30 and 40 gives heights 100,
    // 130, 170.
    t.attachment_radii[0] = t.max_holder_radius;
    t.attachment_heights[0] = t.arbor_top_height;
    for (int32_t i = 0; i < at.section_count; ++i) {
      t.attachment_radii[i + 1] = at.widths[i] / 2.0;
      t.attachment_heights[i + 1] = static_cast<float>(t.attachment_heights[i] + at.lengths[i]);
    }
    t.attachment_outer_half_width = t.attachment_radii[at.section_count];
  }

  // 20. Feed defaults.
  const FeedTable& general = t.current_feed_optimization.tables[CUT_COND_GENERAL];
  if (general.enabled == 0) {
    const float* mp = machine_definition.machine_params;
    t.opt_first_feed = 50.0f;
    // Without an enabled general table the largest of the three axis feed limits stands in for the
    // maximum.
    t.opt_max_feed = std::max({mp[MP_MAX_FEED_X], mp[MP_MAX_FEED_X + 1], mp[MP_MAX_FEED_X + 2]});
  } else {
    t.opt_first_feed = general.feeds[0];
    t.opt_max_feed = general.feeds[ClampCount(general.count, FEED_TABLE_MAX_PAIRS)];
  }

  // 21. Tool pen and outline.
  if (settings.tool_display && pen_flag) {
    const uint32_t wanted = WantedToolPenColour(t.current_tool_pen);
    if (t.tool_top_pen_exists && wanted != t.tool_top_pen_colour) {
      t.tool_top_pen_colour = wanted;
      t.tool_top_pen_changed = 1;
    }
    if (build_tool_shape_hook) {
      // The outline gets the arbor as the table has it, because the current copy may have been
      // widened for the collision test.
      const ArborShape table_arbor = arbor_shape_records[n];
      build_tool_shape_hook(table_arbor.defined, table_arbor);
    }
  }

  // 22. A tool of the file ends the plug-in tool.
  if (n > 0) t.plugin_tool_active = 0;

  // 23. Stepped arbors start at the holder search radius.
  if (arbor.defined && arbor.kind == ARBOR_STEPS) {
    t.section_radii[0] = t.holder_search_radius;
    t.section_radii_sq[0] = t.holder_search_radius_sq;
  }
  return 1;
}

// Writes the height of the tool's surface above the tip at squared radius s and returns 1, or
// returns 0 with h untouched where nothing is tested. Zones are tried from the axis outward and
// the first whose bound reaches s answers, so the bounds must not decrease. dx and dy matter only
// for the square attachment. GetToolContactHeightAt takes the clearance off s but passes the full
// dx and dy.
int32_t ComputeToolProfileHeight(double s, double dx, double dy, double* h) {
  const CurrentTool& t = current_tool_profile;
  const double r = std::sqrt(s);

  // Bottom.
  if (s <= t.corner_centre_radius_sq) {
    if (t.current_tool.type == TOOL_OVAL) {
      // Ellipse measured from its lowest point: height 10, half width 20 and radius 16 give 10 *
      // (1 - sqrt(1 - 0.64)) = 4. At or beyond the half width the full height is used.
      const double b2 = t.oval_half_width_sq;
      *h = s >= b2 ? t.oval_height : t.oval_height * (1.0 - SafeSqrt(1.0 - s / b2));
    } else if (t.bottom_inner_radius > 0.0) {
      *h = s > t.bottom_inner_radius_sq ? (r - t.bottom_inner_radius) * t.bottom_slope : 0.0;
    } else if (t.bottom_slope != 0.0) {
      *h = r * t.bottom_slope;
    } else {
      *h = 0.0;
    }
    return 1;
  }
  // Corner.
  if (s <= t.side_start_radius_sq) {
    const double R = t.tool_corner_radius;
    const double zc = t.corner_centre_height;
    const double xl = t.corner_start_radius;
    if (xl == 0.0) {
      *h = s < t.tool_corner_radius_sq ? zc - std::sqrt(t.tool_corner_radius_sq - s) : zc;
    } else if (t.current_tool.corner_radius <= 0.0f) {
      // The distance is mirrored so that the arc rises steeply first and flattens outward. With R
      // = 5, xl = 5 and zc = 5, radius 7 gives v = 3 and height 4, where the convex form below
      // gives about 0.42.
      const double v = R - r + xl;  // concave corner
      *h = v < R ? zc - R + SafeSqrt(R * R - v * v) : zc - R;
    } else {
      const double v = r - xl;
      *h = v < R ? zc - SafeSqrt(R * R - v * v) : zc;
    }
    return 1;
  }
  // Side.
  if (s <= t.tool_top_radius_sq) {
    *h = r * t.side_slope + t.side_offset;
    return 1;
  }
  // Neck (only with arbor checking).
  if (s <= t.holder_radius_sq) {
    if (arbor_check_mode == 0) return 0;
    const float* lv = t.current_tool_length.values;
    if (t.current_tool_length.kind == LENGTH_3) {
      // Cones start at the search radii, not at the tool or neck radius, so points within the
      // margin get the lower, stricter height. The inner cone ends at the neck radius; beyond it
      // the outer cone continues from lv[1] + lv[2].
      if (s <= t.neck_radius_sq) {
        *h = s > t.tool_search_radius_sq
                 ? lv[1] + (r - t.tool_search_radius) * t.neck_inner_slope
                 : lv[1];
      } else {
        *h = s > t.neck_search_radius_sq
                 ? lv[1] + lv[2] + (r - t.neck_search_radius) * t.neck_slope
                 : static_cast<double>(lv[1]) + lv[2];
      }
    } else {
      *h = s > t.tool_search_radius_sq ? lv[1] + (r - t.tool_search_radius) * t.neck_slope
                                       : lv[1];
    }
    return 1;
  }
  const ArborShape& arbor = t.current_arbor;
  // Attachment (square sections above the arbor).
  if (t.attachment_check_active && (!arbor.defined || s > t.max_holder_radius_sq)) {
    const double ax = std::fabs(dx);
    const double ay = std::fabs(dy);
    const double outer = t.attachment_outer_half_width;
    if (ax > outer || ay > outer) return 0;
    const int32_t n = ClampCount(t.current_attachment.section_count, ATTACHMENT_MAX_SECTIONS);
    for (int32_t i = 1; i <= n; ++i) {
      // A square section needs both offsets inside its half width. With half widths 50 and 80 the
      // point (60, 10) misses the first and gets the lower face of the second.
      if (ax <= t.attachment_radii[i] && ay <= t.attachment_radii[i]) {
        *h = t.attachment_heights[i - 1];
        return 1;
      }
    }
    return 0;
  }
  if (!arbor.defined) return 0;
  const int32_t count = ClampCount(arbor.count, ARBOR_MAX_SECTIONS);
  if (arbor.kind == ARBOR_TRIPLES) {
    for (int32_t i = 1; i <= count + 1; ++i) {
      if (s <= t.section_radii_sq[i]) {
        if (i == 1) {
          *h = t.section_heights[0];
        } else if (arbor.section_codes[i - 2] == 0) {
          *h = t.section_heights[i - 1];
        } else {
          // A nonzero code makes the face between two radii a cone. From radius 20 at height 100
          // to radius 30 at height 140, radius 25 gives 120. Equal radii skip the division and
          // take the upper height.
          const double r0 = t.section_radii[i - 1];
          const double r1 = t.section_radii[i];
          const double h0 = t.section_heights[i - 2];
          const double h1 = t.section_heights[i - 1];
          *h = r1 > r0 ? h0 + (r - r0) / (r1 - r0) * (h1 - h0) : h1;
        }
        return 1;
      }
    }
    return 0;
  }
  // Sections of pairs are searched from the first one on. A stepped arbor is searched only outside
  // its first radius, and points inside it get the arbor's lowest height at the end.
  if (arbor.kind == ARBOR_PAIRS || s > t.section_radii_sq[0]) {
    for (int32_t i = 1; i <= count; ++i) {
      if (s <= t.section_radii_sq[i]) {
        if (arbor.kind == ARBOR_STEPS) {
          const double r0 = t.section_radii[i - 1];
          const double r1 = t.section_radii[i];
          const double h0 = t.section_heights[i - 1];
          const double h1 = t.section_heights[i];
          *h = r1 > r0 ? h0 + (r - r0) / (r1 - r0) * (h1 - h0) : h0;
        } else {
          *h = t.section_heights[i - 1];
        }
        return 1;
      }
    }
    return 0;
  }
  // Inside a stepped arbor's first radius.
  *h = t.section_heights[0];
  return 1;
}

void InstallToolGridHooks() {
  // The pen flag is 0, so the profile is recomputed for the new pitch without touching the outline
  // pen or rebuilding the drawn shape. If the current slot is undefined, SelectTool returns
  // without changing anything.
  grid_hooks.pitch_changed = [](double pitch) { SelectTool(current_tool_no, 0, pitch); };
}
