// Work coordinates and transforms. See work_transforms.h.
#include "nc/work_transforms.h"

#include <cmath>

#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/vector_math.h"

namespace {

// Keeps the modal transforms of an NC program (work offset, length offset, scaling, rotation,
// mirror, plane) in nc_modal and applies them to the points in current_motion. DeriveAxisMapping
// fills plane_codes and grid_axis_index from the controller definition, and SelectPlane and
// LengthAxis read them, so it has to run first. Word-level calls such as SetToolLengthOffset or
// BeginRotationDefinition only change state; MapMotionToWork then carries a block's end through
// length offset, rotation and mirror, in that order. The work offset is not added to the points
// here, so the calls that change it while the tool stands still shift the program coordinates the
// opposite way.
constexpr double kDegToRad = 0.0174532925199433;

// The length-offset axis, bounded so that a damaged mapping never indexes
// outside a point.
int SafeAxis(int a) { return (a >= 0 && a < 3) ? a : 2; }

// Orders the axes as first plane axis, second plane axis, then the axis turned about: kind 1 gives
// 1, 2, 0, a turn about axis 0. Kind 0 takes the plane active at this moment, so a later plane
// change does not alter a finished entry.
void SetEntryAxes(RotationEntry* e) {
  NcModalState& m = nc_modal;
  switch (e->axis_kind) {
    case 1:
      e->rotation_axes[0] = 1, e->rotation_axes[1] = 2, e->rotation_axes[2] = 0;
      break;
    case 2:
      e->rotation_axes[0] = 2, e->rotation_axes[1] = 0, e->rotation_axes[2] = 1;
      break;
    case 3:
      e->rotation_axes[0] = 0, e->rotation_axes[1] = 1, e->rotation_axes[2] = 2;
      break;
    default:
      e->rotation_axes[0] = m.plane_axis0;
      e->rotation_axes[1] = m.plane_axes[0];
      e->rotation_axes[2] = m.plane_axes[1];
      break;
  }
}

void ClearRotationStack() {
  NcModalState& m = nc_modal;
  m.rotation_depth = 0;
  m.rotation_state = 0;
  for (auto& e : m.rotation_stack) e = RotationEntry();
}

// Step 5 of MapMotionToWork for one point.
void RotateByStack(double p[3]) {
  NcModalState& m = nc_modal;
  // The newest entry is applied first and entry 0 last. Rotations do not commute in general, so
  // the loop in MapMotionToWork has to run the same way.
  for (int k = m.rotation_depth - 1; k >= 0; --k) {
    const RotationEntry& e = m.rotation_stack[k];
    RotatePoint(p, e.rotation_axes, e.cos, e.sin, e.rotation_centre);
  }
}

void MirrorPoint(double p[3]) {
  NcModalState& m = nc_modal;
  // Reflection about the centre: with centre 10, a coordinate of 4 becomes 20 - 4 = 16.
  for (int a = 0; a < 3; ++a)
    if (m.mirror_axes[a]) p[a] = 2.0 * m.mirror_centre[a] - p[a];
}

}  // namespace

// Hook through which the NURBS reader hands its control points to the
// rotation and mirror (null until NURBS blocks exist).
void (*for_each_nurbs_point)(void (*fn)(double* point)) = nullptr;

int LengthAxis() { return SafeAxis(nc_modal.grid_axis_index[2]); }

int ToolAxisOfPlane() { return SafeAxis(nc_modal.plane_axes[1]); }

// Translates the programmed plane in active_plane into the machine plane that carries it and
// writes the result back to the same field. A second call without a newly set plane would
// therefore translate the translated value.
void SelectPlane() {
  NcModalState& m = nc_modal;
  int p = std::abs(m.active_plane);
  // Any other value, such as an unset plane, is treated as G17.
  if (p != 17 && p != 18 && p != 19) p = 17;
  const int a = m.plane_codes[0], b = m.plane_codes[1], c = m.plane_codes[2];
  int plane;
  // The position of the match in plane_codes names the machine plane, and a match on the negated
  // code gives a negative plane. With codes {-17, -19, -18}, a programmed 18 matches only as c ==
  // -p and so ends as -19.
  if (a == p) plane = 17;
  else if (a == -p) plane = -17;
  else if (b == p) plane = 18;
  else if (b == -p) plane = -18;
  else if (c == p) plane = 19;
  else plane = -19;
  m.active_plane = plane;
  // The sign does not affect the axes. They stay in cyclic order, with the tool axis in
  // plane_axes[1].
  switch (std::abs(plane)) {
    case 17:
      m.plane_axis0 = 0, m.plane_axes[0] = 1, m.plane_axes[1] = 2;
      break;
    case 18:
      m.plane_axis0 = 2, m.plane_axes[0] = 0, m.plane_axes[1] = 1;
      break;
    default:
      m.plane_axis0 = 1, m.plane_axes[0] = 2, m.plane_axes[1] = 0;
      break;
  }
}

namespace {

// Program axis (0 X, 1 Y, 2 Z) whose words drive machine axis k, or -1.
int ProgramAxisOfMachineAxis(int k) {
  const ControllerDefinition& c = controller_definition;
  for (int j = 0; j < 3; ++j)
    if (c.axis_display_letters[j] == c.axis_letters[k]) return j;
  // A machine axis that no displayed letter names yields -1, which PlaneCodeOfPair then sends to
  // its final -19.
  return -1;
}

// Cyclic pairs (XY, ZX, YZ) are positive and the swapped pairs negative, so the sign tells whether
// the plane is seen from its other side.
int PlaneCodeOfPair(int first, int second) {
  if (first == 0 && second == 1) return 17;
  if (first == 1 && second == 0) return -17;
  if (first == 2 && second == 0) return 18;
  if (first == 0 && second == 2) return -18;
  if (first == 1 && second == 2) return 19;
  return -19;
}

}  // namespace

// Works out which program plane each machine plane shows. With X and Y swapped and nothing
// negated, prog is {1, 0, 2}, and the pairs (1,0), (2,1) and (0,2) give plane_codes {-17, -19,
// -18}.
void DeriveAxisMapping() {
  NcModalState& m = nc_modal;
  const ControllerDefinition& c = controller_definition;
  int prog[3], sign[3];
  for (int k = 0; k < 3; ++k) {
    prog[k] = ProgramAxisOfMachineAxis(k);
    sign[k] = c.axis_code_negated[k] ? -1 : 1;
  }
  // Machine XY, ZX, YZ and their axis pairs.
  const int pairs[3][2] = {{0, 1}, {2, 0}, {1, 2}};
  for (int plane = 0; plane < 3; ++plane) {
    int a0 = pairs[plane][0], a1 = pairs[plane][1];
    // Each negated axis flips the orientation once, so two negated axes in one plane cancel out.
    m.plane_codes[plane] = PlaneCodeOfPair(prog[a0], prog[a1]) * sign[a0] * sign[a1];
  }
  static const int kGridIndex[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
  // The machine plane showing program XY picks the grid axes, and the third of them becomes the
  // length axis. If machine ZX shows it, the row {2, 0, 1} makes axis 1 the length axis. Without a
  // match the identity row is used.
  int chosen = 0;
  for (int plane = 0; plane < 3; ++plane) {
    if (std::abs(m.plane_codes[plane]) == 17) {
      chosen = plane;
      break;
    }
  }
  for (int k = 0; k < 3; ++k) m.grid_axis_index[k] = kGridIndex[chosen][k];
}

// Sets the offset without moving any point, unlike the selections below. The G92 and per-entry
// shifts are left out of the sum, which is why ResetTransforms zeroes them before calling this.
void ResetWorkOffset() {
  NcModalState& m = nc_modal;
  const ControllerDefinition& c = controller_definition;
  if (c.controller_dialect == DIALECT_FANUC) {
    m.work_offset_index = 1;
    for (int k = 0; k < 3; ++k) m.work_offset[k] = c.work_offsets[0][k] + c.work_offsets[1][k];
  } else {
    m.work_offset_index = 0;
    for (int k = 0; k < 3; ++k) m.work_offset[k] = c.work_offsets[0][k];
  }
}

void SelectWorkOffsetEntry(int e) {
  // Entry 0 is refused because it is the common part added to the others.
  if (e < 1 || e >= CTL_WORK_OFFSET_ENTRIES) return;
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;
  m.work_offset_index = e;
  for (int k = 0; k < 3; ++k) {
    double offset = m.g92_shift[k] + c.work_offset_shifts[e][k] + c.work_offsets[e][k] + c.work_offsets[0][k];
    // The points move by the old offset minus the new one, so point plus offset stays the same.
    // Going from 100 to 150 turns a position of 20 into -30, and both add up to 120.
    double d = m.work_offset[k] - offset;
    cm.current_position[k] += d;
    cm.block_end_point[k] += d;
    // The block's start and the base of incremental words move with the
    // coordinates: otherwise the block would seem to move by the offset
    // difference (a rapid path, an arc start, a cycle's first level, the
    // zero-feed check) and the next G91 word would move the tool by it.
    cm.block_start_point[k] += d;
    m.programmed_point[k] += d;
    m.control_point[k] = cm.block_end_point[k];
    // Stored last, because d needs the old offset.
    m.work_offset[k] = offset;
  }
}

// Here entry 0 is a valid choice, and the entry counts alone: neither entry 0, the shifts nor the
// G92 shift is added.
void SwitchOspWorkOffset(int n) {
  if (n < 0 || n >= CTL_WORK_OFFSET_ENTRIES) return;
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;
  m.work_offset_index = n;
  for (int k = 0; k < 3; ++k) {
    double d = m.work_offset[k] - c.work_offsets[n][k];
    cm.current_position[k] += d;
    cm.block_end_point[k] += d;
    cm.block_start_point[k] += d;  // as for G54-G59: the tool stays
    m.programmed_point[k] += d;
    m.work_offset[k] = c.work_offsets[n][k];
    m.control_point[k] = cm.block_end_point[k];
  }
}

// Declares the block's end words to be the coordinates of the place where the tool already stands.
// No motion results, because start, end and current position all become the same point.
void ApplyG92() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const ControllerDefinition& c = controller_definition;
  // With a nonzero g92_mode the first G92 leaves the offset alone and only sets the position;
  // later ones shift the offset.
  if (c.g92_mode == 0 || m.g92_seen) {
    for (int k = 0; k < 3; ++k) {
      // control_point still holds the old coordinates here, so this must run before the loop below
      // overwrites it. At 50, a G92 to 10 gives d = 40, and the offset grows by 40 to keep the
      // tool in place.
      double d = m.control_point[k] - cm.block_end_point[k];
      // Remembered separately because SelectWorkOffsetEntry and ApplyG52 build the offset anew and
      // would otherwise lose the G92 shift.
      if (c.controller_dialect == DIALECT_FANUC) m.g92_shift[k] += d;
      m.work_offset[k] += d;
    }
  }
  for (int k = 0; k < 3; ++k) {
    m.programmed_point[k] = cm.block_end_point[k];
    m.control_point[k] = cm.block_end_point[k];
    cm.current_position[k] = cm.block_end_point[k];
    cm.move_start_point[k] = cm.block_end_point[k];
    cm.block_start_point[k] = cm.block_end_point[k];
  }
  // Only the first G92 since ResetTransforms fixes the program start, stored with the work offset
  // included.
  if (!m.g92_seen) {
    for (int k = 0; k < 3; ++k) m.program_start_point[k] = m.work_offset[k] + cm.block_end_point[k];
    m.g92_seen = 1;
  }
}

// Builds the offset anew from its parts, so repeated calls do not accumulate. The points are not
// moved; the offsets before and after are both stored instead.
void ApplyG52() {
  NcModalState& m = nc_modal;
  const ControllerDefinition& c = controller_definition;
  int e = m.work_offset_index;
  if (e < 0 || e >= CTL_WORK_OFFSET_ENTRIES) return;
  for (int k = 0; k < 3; ++k) {
    m.previous_work_offset[k] = m.work_offset[k];
    m.work_offset[k] = c.work_offset_shifts[e][k] + c.work_offsets[e][k] + c.work_offsets[0][k] + m.g92_shift[k];
    m.new_work_offset[k] = m.work_offset[k];
  }
}

void SetToolLengthOffset(int sign) {
  NcModalState& m = nc_modal;
  const ControllerDefinition& c = controller_definition;
  int h = m.h_number;
  // An H number outside the table falls back to entry 0.
  if (h < 0 || h >= CTL_OFFSET_TABLE_SIZE) h = 0;
  double v = static_cast<double>(c.tool_length_wear[h]) + static_cast<double>(c.tool_length_offsets[h]);
  m.length_offset_sign = sign;
  m.tool_length_offset = sign * v;
  // This copy outlives CancelToolLengthOffset, which lets HoldMotionForG49Keep still use the
  // amount after G49.
  m.kept_length_offset = m.tool_length_offset;
}

void CancelToolLengthOffset() {
  NcModalState& m = nc_modal;
  // Tested before the sign is cleared, so that a G49 without an active length offset leaves
  // nothing pending.
  if (controller_definition.g49_mode == 1 && m.length_offset_sign != 0) m.g49_pending = 1;
  m.length_offset_sign = 0;
  m.tool_length_offset = 0;
}

// Moves the value towards or away from the scaling centre: with centre 10 and factor 0.5, 30
// becomes 20. The caller checks scaling_on; only the per-axis scale_effect is checked here.
void ScaleCoordinate(int axis, double* value) {
  const NcModalState& m = nc_modal;
  const ControllerDefinition& c = controller_definition;
  if (axis < 0 || axis > 2 || !c.scale_effect[axis]) return;
  // A uniform factor replaces the controller's per-axis factors, but axes without scale_effect
  // were already left out above.
  double f = m.scale_uniform ? m.scale_factor : c.scale_factors[axis];
  *value = m.scale_centre[axis] + (*value - m.scale_centre[axis]) * f;
}

// Set while the parser reads a G92 block: centres are then not scaled.
int g92_block_active = 0;

// The output follows the order of axes, not X, Y, Z: out[0] and out[1] are the plane coordinates,
// and out[2] is the third axis, which is not scaled.
void ScalePlaneCoordinates(const int32_t axes[3], const double point[3], double out[3]) {
  const NcModalState& m = nc_modal;
  for (int i = 0; i < 3; ++i) {
    int a = SafeAxis(axes[i]);
    out[i] = point[a];
    if (i < 2 && m.scaling_on && !g92_block_active) ScaleCoordinate(a, &out[i]);
  }
}

void RotatePoint(double point[3], const int32_t axes[3], double cos_a, double sin_a, const double centre[3]) {
  double c[3];
  ScalePlaneCoordinates(axes, centre, c);
  int a0 = SafeAxis(axes[0]), a1 = SafeAxis(axes[1]), a2 = SafeAxis(axes[2]);
  // All three are read before any is written, since the second result needs the unrotated first
  // coordinate.
  double p = point[a0], q = point[a1], r = point[a2];
  // The bottom entry decides for the whole stack, whichever entry's angle was passed in. With
  // centre (10, 0) and 90 degrees, the point (20, 0) goes to (10, 10) in this branch and to (10,
  // 20) in the other.
  if (nc_modal.rotation_stack[0].axis_kind == 0) {
    point[a0] = c[0] + (p - c[0]) * cos_a - (q - c[1]) * sin_a;
    point[a1] = c[1] + (p - c[0]) * sin_a + (q - c[1]) * cos_a;
  } else {
    // About an axis: the programmed coordinates are relative to the centre.
    point[a0] = p * cos_a - q * sin_a + c[0];
    point[a1] = p * sin_a + q * cos_a + c[1];
    point[a2] = r + c[2];
  }
}

// Directions have no position, so no centre is involved and the component along the rotation axis
// stays.
void RotateVector(double v[3], const int32_t axes[3], double cos_a, double sin_a) {
  int a0 = SafeAxis(axes[0]), a1 = SafeAxis(axes[1]);
  double p = v[a0], q = v[a1];
  v[a0] = p * cos_a - q * sin_a;
  v[a1] = p * sin_a + q * cos_a;
}

int CountMirroredPlaneAxes() {
  const NcModalState& m = nc_modal;
  int n = (m.mirror_axes[SafeAxis(m.plane_axis0)] ? 1 : 0) + (m.mirror_axes[SafeAxis(m.plane_axes[0])] ? 1 : 0);
  // Only a single mirrored axis reverses the sense of an arc. Mirroring both plane axes equals a
  // half turn, which keeps it, so two count as 0.
  return n == 1 ? 1 : 0;
}

void TransformPointByStack(double point[3]) {
  const NcModalState& m = nc_modal;
  // In the G68 block itself the coordinates define the rotation and must not be turned by it.
  if (m.rotation_state == 2 && m.block_g_code != 68) RotateByStack(point);
  if (m.mirror_on) MirrorPoint(point);
}

void RotatePointLists() {
  if (!for_each_nurbs_point) return;
  for_each_nurbs_point([](double* p) {
    if (nc_modal.rotation_state == 2) RotateByStack(p);
    if (nc_modal.mirror_on) MirrorPoint(p);
  });
}

// Opens the next free slot of the stack. The entry takes effect only when EndRotationDefinition
// computes its sine and cosine and raises the depth.
void BeginRotationDefinition(int block_has_ijk) {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  m.rotation_state = 1;
  // A new G68 replaces a plane rotation; rotations about an axis stay.
  if (m.rotation_depth > 0 && m.rotation_stack[0].axis_kind == 0) m.rotation_depth = 0;
  m.g68_has_ijk = block_has_ijk;
  // The state is already 1 here, so EndRotationDefinition still runs and simply makes the two
  // existing entries active again.
  if (m.rotation_depth >= 2) return;  // the stack is full: nothing is defined
  RotationEntry& e = m.rotation_stack[m.rotation_depth];
  e = RotationEntry();
  if (block_has_ijk) {
    for (int k = 0; k < 3; ++k) cm.block_end_point[k] = 0.0;
  } else {
    // Presets the centre with the block's end point as it stands at the G68 word.
    for (int k = 0; k < 3; ++k) e.rotation_centre[k] = cm.block_end_point[k];
  }
}

int RotationEntryOpen() { return nc_modal.rotation_state == 1 && nc_modal.rotation_depth < 2; }

void EndRotationDefinition() {
  NcModalState& m = nc_modal;
  if (m.rotation_state != 1) return;
  if (m.rotation_depth >= 2) {
    m.rotation_state = 2;
    return;
  }
  RotationEntry& e = m.rotation_stack[m.rotation_depth];
  // A plane rotation with no angle, or an angle of 0, takes the controller's default angle.
  if (e.angle == 0.0 && e.axis_kind == 0) e.angle = controller_definition.rotation_angle;
  SetEntryAxes(&e);
  e.sin = std::sin(e.angle * kDegToRad);
  e.cos = std::cos(e.angle * kDegToRad);
  m.rotation_state = 2;
  m.rotation_depth += 1;
  RotationEntry& first = m.rotation_stack[0];
  // A plane rotation defined on top of a rotation about an axis is merged into entry 0. That entry
  // takes over the new axes and angle but keeps its own centre, and the depth drops back to 1.
  if (m.rotation_depth == 2 && first.axis_kind != 0 && m.rotation_stack[1].axis_kind == 0) {
    const RotationEntry& second = m.rotation_stack[1];
    for (int k = 0; k < 3; ++k) first.rotation_axes[k] = second.rotation_axes[k];
    first.angle = second.angle;
    first.sin = second.sin;
    first.cos = second.cos;
    first.axis_kind = 0;
    m.rotation_depth = 1;
  } else if (first.axis_kind == 0 && first.angle == 0.0) {
    ClearRotationStack();
  }
}

void SetMirrorAxis(int axis, double centre, int on) {
  NcModalState& m = nc_modal;
  if (axis < 0 || axis > 2) return;
  m.mirror_centre[axis] = centre;
  m.mirror_axes[axis] = on ? 1 : 0;
  // Derived from all three flags, so switching one axis off leaves the mirror on while another
  // still needs it.
  m.mirror_on = (m.mirror_axes[0] || m.mirror_axes[1] || m.mirror_axes[2]) ? 1 : 0;
}

void ResetTransforms() {
  NcModalState& m = nc_modal;
  ControllerDefinition& c = controller_definition;
  for (int k = 0; k < 3; ++k) {
    m.mirror_axes[k] = 0;
    m.mirror_centre[k] = 0;
    m.scale_centre[k] = 0;
    m.g92_shift[k] = 0;
  }
  m.mirror_on = 0;
  m.scaling_on = 0;
  m.scale_uniform = 0;
  m.scale_factor = 1.0;
  ClearRotationStack();
  m.g68_has_ijk = 0;
  m.g92_seen = 0;
  // The shifts live in the controller definition, so this reset changes that shared table as well
  // as nc_modal.
  for (auto& s : c.work_offset_shifts) s[0] = s[1] = s[2] = 0.0;
  m.length_offset_sign = 0;
  m.tool_length_offset = 0;
  m.g49_pending = 0;
  // SelectPlane translates this value, so it has to be set first, and plane_codes must already be
  // derived.
  m.active_plane = c.initial_plane;
  SelectPlane();
  ResetWorkOffset();
}

// Maps one motion. Without a rotation ending, the steps are: save the start, snap and copy the
// end, add the length offset, rotate, then mirror.
void MapMotionToWork() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  const int la = LengthAxis();
  // The last mapped end becomes this motion's start, so it must be saved before current_position
  // is overwritten.
  for (int k = 0; k < 3; ++k) cm.move_start_point[k] = cm.current_position[k];

  if (m.rotation_state == 3) {
    // G69: the end point takes the current position on the rotated axes, so
    // the tool does not jump when the rotation ends.
    const RotationEntry& e = m.rotation_stack[0];
    // A plane rotation touched two axes, while a rotation about an axis also moved the third by
    // its centre.
    int n = e.axis_kind == 0 ? 2 : 3;
    for (int i = 0; i < n; ++i) {
      int a = SafeAxis(e.rotation_axes[i]);
      cm.block_end_point[a] = cm.current_position[a];
      // current_position includes the length offset but block_end_point does not, so it is taken
      // off again: 150 with an offset of 50 gives an end of 100.
      if (a == la && m.length_offset_sign != 0) cm.block_end_point[a] -= m.tool_length_offset;
    }
    if (m.rotation_depth == 0) {
      // No stacked entry: nothing was rotated, only the state is cleared.
    }
    ClearRotationStack();
    return;
  }

  for (int k = 0; k < 3; ++k) {
    // Rounding residue is snapped to an exact 0, in the block's end point as well.
    if (std::fabs(cm.block_end_point[k]) < 1e-6) cm.block_end_point[k] = 0.0;
    cm.current_position[k] = cm.block_end_point[k];
  }
  if (m.length_offset_sign != 0) cm.current_position[la] += m.tool_length_offset;

  const bool arc = cm.motion_mode == MOTION_ARC_CW || cm.motion_mode == MOTION_ARC_CCW;
  if (arc) {
    // The work copy carries the length offset and arc_centre does not; both go through the same
    // rotation and mirror below.
    for (int k = 0; k < 3; ++k) cm.arc_centre_work[k] = cm.arc_centre[k];
    if (m.length_offset_sign != 0) cm.arc_centre_work[la] += m.tool_length_offset;
  }

  if (m.rotation_state == 2 && m.block_g_code != 68) {
    for (int k = m.rotation_depth - 1; k >= 0; --k) {
      const RotationEntry& e = m.rotation_stack[k];
      RotatePoint(cm.current_position, e.rotation_axes, e.cos, e.sin, e.rotation_centre);
      if (arc) {
        RotatePoint(cm.arc_centre, e.rotation_axes, e.cos, e.sin, e.rotation_centre);
        RotatePoint(cm.arc_centre_work, e.rotation_axes, e.cos, e.sin, e.rotation_centre);
        RotateVector(cm.arc_start_dir, e.rotation_axes, e.cos, e.sin);
        RotateVector(cm.arc_normal, e.rotation_axes, e.cos, e.sin);
        // Rebuilt from the two turned vectors, so that it stays perpendicular to both.
        ComputeCrossProduct(cm.arc_normal, cm.arc_start_dir, cm.arc_side_dir);
      }
    }
  }

  if (m.mirror_on) {
    for (int a = 0; a < 3; ++a) {
      if (!m.mirror_axes[a]) continue;
      cm.current_position[a] = 2.0 * m.mirror_centre[a] - cm.current_position[a];
      if (arc) {
        cm.arc_centre[a] = 2.0 * m.mirror_centre[a] - cm.arc_centre[a];
        cm.arc_centre_work[a] = 2.0 * m.mirror_centre[a] - cm.arc_centre_work[a];
        cm.arc_start_dir[a] = -cm.arc_start_dir[a];
        cm.arc_end_dir[a] = -cm.arc_end_dir[a];
        m.arc_offsets[a] = -m.arc_offsets[a];
      }
    }
    // arc_seen is cleared here so that the sense is reversed once per arc, even if the motion is
    // mapped again.
    if (arc && CountMirroredPlaneAxes() && m.arc_seen) {
      m.arc_seen = 0;
      // Subtracting from 5 swaps the two arc modes only as long as their constants add up to 5.
      cm.motion_mode = 5 - cm.motion_mode;
      if (m.modal_motion == MOTION_ARC_CW || m.modal_motion == MOTION_ARC_CCW) m.modal_motion = 5 - m.modal_motion;
      // A mirror image also swaps left and right of the path, so the compensation side changes
      // with the arc sense.
      m.comp_side = -m.comp_side;
      // The angle that changes sign is that of the slot the next G68 fills,
      // never that of a stacked rotation: turning an active rotation here
      // would make it turn the other way after every mirrored arc, so that a
      // line after an arc would land elsewhere than the same line before it.
      // With the stack full there is no such slot. Angle, sine and cosine
      // stay consistent.
      if (m.rotation_depth < 2) {
        RotationEntry& e = m.rotation_stack[m.rotation_depth];
        e.angle = -e.angle;
        // The cosine needs no change, since cos(-a) equals cos(a).
        e.sin = -e.sin;
      }
    }
  }
}

int HoldMotionForG49Keep() {
  NcModalState& m = nc_modal;
  CurrentMotion& cm = current_motion;
  if (m.g49_pending == 1) {
    if (m.kept_length_offset != 0) {
      const int la = LengthAxis();
      for (int k = 0; k < 3; ++k) {
        // The block's points are first replaced by the mapped ones, so that all four points shift
        // from the same basis.
        cm.block_start_point[k] = cm.move_start_point[k];
        cm.block_end_point[k] = cm.current_position[k];
      }
      cm.block_start_point[la] += m.kept_length_offset;
      cm.block_end_point[la] += m.kept_length_offset;
      cm.move_start_point[la] += m.kept_length_offset;
      cm.current_position[la] += m.kept_length_offset;
      // Zeroed so that later calls, which still return 1 while g49_pending stays 1, do not add the
      // offset again.
      m.kept_length_offset = 0;
    }
    return 1;
  }
  if (m.g49_pending == 2) m.g49_pending = 0;
  return 0;
}
