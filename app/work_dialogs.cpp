// The work-definition and workpiece-operation dialogs. Radios and checks are
// the host's automatic ones, so their states are the dialog's working copy
// until OK reads them; the few controls that act at once say so.
#include "app/work_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "app/dialog_util.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "common/text.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/tool_profile.h"
#include "platform/dialog_host.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"
#include "workpiece/dmf_file.h"
#include "workpiece/grid_edits.h"
#include "workpiece/offset.h"

// Either a pen from 1 to 7 or 99 for the paint. HandleEmphasisDialog converts between this number
// and the position of a radio, so any new value needs a place in EmphasisIndex as well.
int32_t emphasis_pen = 1;
double emphasis_width = 1.0;
// Holds the last choice accepted by RunClearPenColourDialog: 1 to 7 for one pen, 8 for all of
// them. A cancelled dialog returns 0 to the caller but leaves this value as it was.
int32_t clear_pen_choice = 0;
// 1 for "higher", -1 for "lower". HandleMergeDialog tests only for -1, so any other value is shown
// as "higher" and becomes 1 on OK.
int32_t merge_mode = 1;

using namespace dialog_util;

void ShowCannotEnlargeMessage(WindowId owner) {
  ShowMessageOwned(owner, Pick("大きくすることは出来ません", "It cannot enlarge."), "KIRUTA2000", BOX_OK | BOX_TOPMOST);
}

namespace {

// The result is the number the procedure gave to EndDialogWindow. `param` arrives as the lparam of
// MSG_INIT_DIALOG, which is how the reverse and swing dialogs learn the load format.
int64_t RunDialog(int32_t id, WindowHandler procedure, WindowId owner, int64_t param = 0) {
  return RunModalDialog(id, procedure, owner, param);
}

// `format` must hold exactly three floating-point conversions and `p` must point at three doubles.
// A largest double in "%.3f" takes 309 digits, a point, 3 decimals and perhaps a sign, so three
// take at most 942 characters and leave room for the brackets and commas.
std::string PointText(const char* format, const double* p) {
  char buffer[1024];  // three "%.3f" of the largest doubles
  std::snprintf(buffer, sizeof buffer, format, p[0], p[1], p[2]);
  return buffer;
}

// ---- 148 and 275: the pitch and the initial control point ---------------------------

constexpr int32_t WORK_PITCH = 140, CP_BUTTON = 1245, CP_TEXT = 1246, PITCH_DETAIL = 1350;
// The position in this table is the value of settings.new_control_point_mode, 0 to 2, so the order
// must not change.
constexpr int32_t CP_MODES[] = {1242, 1243, 1244};  // "BOX-TOP", "CURRENT", "SPECIFY"

// The enabled state set here carries meaning: ReadWorkPitch looks at it on OK to decide whether
// the typed text counts at all.
void ShowWorkPitch(WindowId d) {
  SetDlgItemDouble(d, WORK_PITCH, "%5.3f", work_pitch_input);
  SetDialogItemEnabled(d, WORK_PITCH, !auto_work_pitch);
}

void ShowPitchAndControlPoint(WindowId d) {
  ShowWorkPitch(d);
  ChooseRadio(d, CP_MODES, 3, settings.new_control_point_mode);
  SetDialogItemText(d, CP_TEXT, PointText("( %.3f, %.3f, %.3f )", settings.specified_point));
}

// The control-point button: the point is taken and saved at once, so it
// stays whatever the dialog ends with.
void EditSpecifiedPoint(WindowId d) {
  // The dialog gets the address of this copy as its parameter, so the settings stay untouched
  // unless it ends with 1. The array outlives the dialog because RunDialog returns only after the
  // dialog has ended.
  double point[3] = {settings.specified_point[0], settings.specified_point[1], settings.specified_point[2]};
  if (RunDialog(CONTROL_POINT_DIALOG, HandleControlPointDialog, d, reinterpret_cast<int64_t>(point)) != 1) return;
  for (int k = 0; k < 3; ++k) settings.specified_point[k] = point[k];
  // One string serves both the field and the settings file, so both carry the point rounded to
  // three decimals while settings keeps the full doubles.
  const std::string text = PointText("(%.3f,%.3f,%.3f)", settings.specified_point);
  SetDialogItemText(d, CP_TEXT, text);
  std::string error;
  // A failed write only brings a warning. The new point stays in force in memory, and the dialog
  // goes on.
  if (!WriteSettingsKey("Define", "SPECIFIED POINT", text, &error))
    WarnFileNotWritten(d, "設定ファイルに書き込めません", "The settings file could not be written", settings.file_name_buffer,
                       error);
}

// "Detail": the pitch dialog; without a workpiece its pitch is the grid's at once.
void EditPitchDetail(WindowId d) {
  if (RunDialog(PITCH_DIALOG, HandlePitchDialog, d) == 1) {
    // With a workpiece present the grid already has its pitch, so only work_pitch_input changes.
    // Without one, the values that hang on the pitch must move together: the node area (a pitch of
    // 0.5 gives 0.25) and the current tool, which is selected again for the new pitch.
    if (work_state == WORK_NONE) {
      grid_pitch = work_pitch_input;
      grid_node_area = grid_pitch * grid_pitch;
      SelectTool(current_tool_no, 0, grid_pitch);
    }
    // Writes work_pitch_input back into the field, which replaces anything typed there before
    // "Detail" was pressed.
    ShowWorkPitch(d);
  } else {
    // Its automatic checks act even when it is cancelled.
    SetDialogItemEnabled(d, WORK_PITCH, !auto_work_pitch);
  }
  ShowPanelPitchCell(GetMainWindow());
}

// The controls of the block that act at once; 1 when `item` was one.
int HandlePitchAndControlPoint(WindowId d, int32_t item) {
  // The mode goes straight into settings, so Cancel does not bring the old one back. ChosenRadio
  // can give a negative result when no radio is set, and the lower bound turns that into mode 0.
  if (item == CP_MODES[0] || item == CP_MODES[1] || item == CP_MODES[2]) {
    settings.new_control_point_mode = std::max(0, ChosenRadio(d, CP_MODES, 3));
    return 1;
  }
  if (item == CP_BUTTON) {
    EditSpecifiedPoint(d);
    return 1;
  }
  if (item == PITCH_DETAIL) {
    EditPitchDetail(d);
    return 1;
  }
  return 0;
}

// The pitch OK may store: a grid is laid at this pitch, so 0 or less is
// refused while the field can be edited. 0 after the refusal.
int ReadWorkPitch(WindowId d, double* pitch) {
  *pitch = work_pitch_input;
  // A disabled field means the pitch is set automatically. work_pitch_input is then passed through
  // as it is, without the test for 0 or less.
  if (!IsDialogItemEnabled(d, WORK_PITCH)) return 1;
  ReadChangedField(d, WORK_PITCH, "%5.3f", pitch);
  if (*pitch > 0.0) return 1;
  Warn(d, "ピッチが0.0以下になっています。", "The pitch is 0.0 or less.");
  return 0;
}

// Index k is the axis in the order X, Y, Z, the same as in work_box_max and work_box_min.
constexpr int32_t BOX_MAX_FIELDS[3] = {145, 146, 147}, BOX_MIN_FIELDS[3] = {142, 143, 144};

// ---- 275 ----------------------------------------------------------------------------

// Per axis: side radios (-1, 0, 1), size and the two margins.
constexpr int32_t ORIGIN_GROUPS[3] = {1353, 1363, 1373};
// The control numbers follow from the group number. For X (1353) the sides -1, 0 and 1 are 1354,
// 1355 and 1356, so `side` must lie within -1 to 1 or another control is hit.
int32_t SideRadio(int axis, int32_t side) { return ORIGIN_GROUPS[axis] + 2 + side; }
// Gives 1358, 1368 and 1378 for X, Y and Z.
int32_t SizeField(int axis) { return ORIGIN_GROUPS[axis] + 5; }
// `m` is 0 or 1. For X the two margins are 1360 and 1362, for Y 1370 and 1372; the numbers between
// them are not used here.
int32_t MarginField(int axis, int m) { return ORIGIN_GROUPS[axis] + 7 + 2 * m; }

// ---- 216 ----------------------------------------------------------------------------

constexpr int32_t CUT_Z_VALUE = 1014, CUT_Z_MIN = 1019, CUT_TO_BOTTOM = 1181, BOTTOM_TO_MINIMUM = 1182;
// Ties one side of the crop window to its check box, field and arrows, so that snapping, stepping
// and enabling can run over a table instead of being written four times.
struct CropLimit {
  int32_t check, field, scroll;
  int axis;    // 0 X, 1 Y
  int is_max;  // crop_window index 2 * axis + is_max
};
// In the order the snapping takes them.
constexpr CropLimit CROP_LIMITS[4] = {
    {1255, 1016, 1253, 0, 1}, {1256, 1018, 1254, 1, 1}, {1257, 1015, 1251, 0, 0}, {1258, 1017, 1252, 1, 0}};

// Returns a reference, so assigning to the result writes crop_window itself. The slots are X
// minimum 0, X maximum 1, Y minimum 2 and Y maximum 3.
double& LimitOf(int axis, int is_max) { return crop_window[2 * axis + is_max]; }
// The box has its minimum corner in grid_origin and its maximum corner in stock_top_corner. Only
// axes 0 and 1 are used with it here.
double BoxEdge(int axis, int is_max) { return is_max ? stock_top_corner[axis] : grid_origin[axis]; }

void ShowLimit(WindowId d, const CropLimit& l) { SetDlgItemDouble(d, l.field, "%9.3f", LimitOf(l.axis, l.is_max)); }

// Each enabled limit from its field onto the grid, inside the box and at
// least one pitch from its partner.
void SnapCropLimits(WindowId d) {
  const double p = grid_pitch;
  for (const CropLimit& l : CROP_LIMITS) {
    // An unchecked limit is skipped because it must stay at the box edge, where opening the dialog
    // or clearing the check has put it.
    if (!Checked(d, l.check)) continue;
    const double v = GetDlgItemDouble(d, l.field);
    const double m0 = BoxEdge(l.axis, 0), m1 = BoxEdge(l.axis, 1);
    // Rounds to the nearest node counted from the box's minimum edge. With m0 = 10, p = 0.5 and v
    // = 12.3 the quotient is 4.6, plus 0.5 is 5.1, cut to 5, which gives 12.5. A pitch of 0 or
    // less would divide by zero or run backwards, so the value is then taken as typed.
    const double on_grid = p > 0.0 ? m0 + p * std::trunc((v - m0) / p + 0.5) : v;
    double s;
    if (l.is_max) {
      // The maxima come first in the table and are held against the stored minimum; the minima
      // then meet the new maximum. With a stored minimum of 10, a pitch of 0.5 and typed limits 15
      // and 16, the maximum becomes 15 and the minimum is pulled from 16 down to 14.5.
      const double floor = LimitOf(l.axis, 0) + p;
      // The box edge is tested before the partner, and both bounds win over rounding. With a box
      // edge of 20, a typed 25 becomes 20; with a minimum of 10 and a pitch of 0.5, a typed 10.2
      // becomes 10.5.
      s = v > m1 ? m1 : v < floor ? floor : on_grid;
    } else {
      const double ceiling = LimitOf(l.axis, 1) - p;
      s = v < m0 ? m0 : v > ceiling ? ceiling : on_grid;
    }
    LimitOf(l.axis, l.is_max) = s;
    // The text is rewritten only when snapping changed the value. This runs on every mouse move
    // over the dialog, and rewriting a value that already fits would disturb the field for
    // nothing.
    if (s != v) ShowLimit(d, l);
  }
}

// The arrows: one pitch up or down, never past the box or the partner.
void StepCropLimit(WindowId d, const CropLimit& l, int64_t code) {
  // Up raises the value and down lowers it for both kinds of limit. For a maximum, up therefore
  // widens the window, while for a minimum down does, which is why the "cannot enlarge" message
  // sits in different branches.
  const double p = grid_pitch;
  double& low = LimitOf(l.axis, 0);
  double& high = LimitOf(l.axis, 1);
  if (l.is_max && code == SB_LINEUP) {
    if (high >= BoxEdge(l.axis, 1)) return ShowCannotEnlargeMessage(d);
    high += p;
  } else if (l.is_max && code == SB_LINEDOWN) {
    // Shrinking stops silently when the sides are one pitch apart. With a minimum of 10 and a
    // pitch of 0.5, a maximum of 11 steps to 10.5 and then stays there.
    if (!(high > low + p)) return;
    high -= p;
  } else if (code == SB_LINEUP) {
    // The mirror of the test for the maximum: the minimum may rise only while more than one pitch
    // separates it from its partner.
    if (!(high - p > low)) return;
    low += p;
  } else if (code == SB_LINEDOWN) {
    if (!(low > BoxEdge(l.axis, 0))) return ShowCannotEnlargeMessage(d);
    low -= p;
  } else {
    // Other scroll codes change nothing, so the field is not redrawn for them.
    return;
  }
  ShowLimit(d, l);
}

// Changes only the look of the controls. SnapCropLimits goes by the check box, so the two must be
// switched together, as the handler of 216 does.
void EnableCropLimit(WindowId d, const CropLimit& l, int on) {
  SetDialogItemEnabled(d, l.field, on);
  SetDialogItemEnabled(d, l.scroll, on);
}

// ---- 219 and 272: the pens ---------------------------------------------------------------

constexpr int32_t PEN_BUTTONS[7] = {1020, 1021, 1022, 1047, 1044, 1045, 1046};
constexpr int32_t PEN_SWATCHES[7] = {1030, 1031, 1032, 1040, 1041, 1042, 1043};
constexpr int32_t CLEAR_ALL = 1024, PENKI_RADIO = 1025, PENKI_SWATCH = 1029, EMPHASIS_WIDTH = 1341;

void PaintPenSwatches(WindowId d) {
  // pen_colours is indexed by the pen number itself, which starts at 1, hence the k + 1.
  for (int k = 0; k < 7; ++k) SetDialogItemColour(d, PEN_SWATCHES[k], display_colours.pen_colours[k + 1]);
}

// 272's radios: pens 1-7, then the paint (99).
constexpr int32_t EMPHASIS_RADIOS[8] = {1020, 1021, 1022, 1047, 1044, 1045, 1046, PENKI_RADIO};
// Turns a stored pen into a position in EMPHASIS_RADIOS: pen 4 gives 3 and 99 gives 7. Anything
// else gives -1, which stands for no radio.
int32_t EmphasisIndex(int32_t pen) { return pen == 99 ? 7 : pen >= 1 && pen <= 7 ? pen - 1 : -1; }

// ---- 274 ----------------------------------------------------------------------------------

constexpr int32_t THIN_COUNT = 1000, THIN_SCROLL = 1349, THIN_DMF = 1008, THIN_DME = 1009;
constexpr uint32_t THIN_TIMER = 1;
// The first of each pair stands for a nonzero thin_add_edge, so opening maps a set flag to index 0
// and OK reads only the first radio.
constexpr int32_t THIN_X[2] = {1004, 1005}, THIN_Y[2] = {1006, 1007};  // "Add", "Cut"

// The count as atoi reads it, held to the int range.
int32_t ThinCountOf(WindowId d) {
  // Text without a leading number gives 0, which OK then refuses as less than 2. strtoll stops at
  // its own limits on a very long number, so "99999999999" ends as 2147483647 and does not wrap to
  // something small.
  const long long n = std::strtoll(GetDialogItemText(d, THIN_COUNT).c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

void SetThinCount(WindowId d, int32_t n) { SetDialogItemText(d, THIN_COUNT, std::to_string(n)); }

void ShowThinningEstimate(WindowId d) {
  const ThinningEstimate e = EstimateThinning(ThinCountOf(d));
  SetDialogItemText(d, THIN_DMF, InsertThousandsSeparators(std::to_string(e.dmf_bytes)));
  SetDialogItemText(d, THIN_DME, InsertThousandsSeparators(std::to_string(e.dme_bytes)));
}

// Nodes left along one axis of `nodes` after thinning by `a`.
int64_t ThinnedNodes(int64_t nodes, int64_t a, int32_t add_edge) {
  // With 11 nodes and a = 3 the last index is 10, and nodes 0, 3, 6 and 9 remain, so n is 4. `a`
  // must be at least 1, which EstimateThinning sees to.
  const int64_t last = nodes - 1;
  int64_t n = last / a + 1;
  // The edge node is added only when the steps miss it. With 11 nodes and a = 3 they end at 9,
  // short of 10, and n becomes 5; with 10 nodes they end exactly on index 9 and n stays 4.
  if (add_edge && a * (last / a) < last) ++n;
  // An axis keeps at least two nodes, even when `a` is larger than the whole axis and the division
  // leaves only the first.
  return std::max<int64_t>(n, 2);
}

}  // namespace

// ---- 148 and 275 ------------------------------------------------------------------------

namespace {

void ShowWorkBox(WindowId d) {
  for (int k = 0; k < 3; ++k) {
    SetDlgItemDouble(d, BOX_MAX_FIELDS[k], "%8.3f", work_box_max[k]);
    SetDlgItemDouble(d, BOX_MIN_FIELDS[k], "%8.3f", work_box_min[k]);
  }
}

// The box is left unchecked: the defining command refuses a reversed one.
void StoreWorkBox(WindowId d) {
  for (int k = 0; k < 3; ++k) {
    ReadChangedField(d, BOX_MIN_FIELDS[k], "%8.3f", &work_box_min[k]);
    ReadChangedField(d, BOX_MAX_FIELDS[k], "%8.3f", &work_box_max[k]);
    // The working values and their copies in settings are set together, so that the two do not
    // drift apart.
    settings.work_box_min[k] = work_box_min[k];
    settings.work_box_max[k] = work_box_max[k];
  }
}

void ShowOriginBlock(WindowId d) {
  for (int a = 0; a < 3; ++a) {
    // A side outside -1 to 1 would leave all three radios clear, and StoreOriginBlock would then
    // keep the bad value. After clamping, a stored 5 shows as side 1 and OK puts it right.
    const int32_t side = std::clamp(settings.initial_block_side[a], -1, 1);
    for (int32_t s = -1; s <= 1; ++s) Check(d, SideRadio(a, s), s == side);
    SetDlgItemDouble(d, SizeField(a), "%8.3f", settings.initial_block_size[a]);
    for (int m = 0; m < 2; ++m) SetDlgItemDouble(d, MarginField(a, m), "%8.3f", settings.initial_block_margins[a][m]);
  }
}

void StoreOriginBlock(WindowId d) {
  for (int a = 0; a < 3; ++a) {
    for (int32_t s = -1; s <= 1; ++s)
      if (Checked(d, SideRadio(a, s))) settings.initial_block_side[a] = s;
    ReadChangedField(d, SizeField(a), "%8.3f", &settings.initial_block_size[a]);
    for (int m = 0; m < 2; ++m) ReadChangedField(d, MarginField(a, m), "%8.3f", &settings.initial_block_margins[a][m]);
  }
}

// 148 and 275 differ only in the block they show and store.
int64_t HandleBlockDialog(WindowId dialog, uint32_t kind, uint64_t wparam, void (*show)(WindowId),
                          void (*store)(WindowId)) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    show(dialog);
    ShowPitchAndControlPoint(dialog);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  // Only clicks count from here on; other notices, such as those of a field being edited, are left
  // to the host.
  if (kind != MSG_COMMAND || Code(wparam) != BN_CLICKED) return 0;
  const int32_t item = Item(wparam);
  // These controls are served before the test for OK and never close the dialog. What they changed
  // stays, even when Cancel follows.
  if (HandlePitchAndControlPoint(dialog, item)) return 1;
  if (item != 1) return 0;
  double pitch = 0;
  // The pitch is checked before `store` runs. A refused pitch leaves the dialog open and neither
  // the block nor work_pitch_input changed.
  if (!ReadWorkPitch(dialog, &pitch)) return 1;
  store(dialog);
  work_pitch_input = pitch;
  EndDialogWindow(dialog, 1);
  return 1;
}

}  // namespace

int64_t HandleWorkByTwoPointsDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  return HandleBlockDialog(dialog, kind, wparam, ShowWorkBox, StoreWorkBox);
}

// The side radios are read only by OK: a copy until then.
int64_t HandleWorkByOriginDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  return HandleBlockDialog(dialog, kind, wparam, ShowOriginBlock, StoreOriginBlock);
}

// ---- 159 ----------------------------------------------------------------------------------

namespace {
constexpr int32_t FLIP_RADIOS[2] = {161, 162};
constexpr int32_t FLIP_KEEP_PAINT = 1330, FLIP_KEEP_PEN = 1331, FLIP_KEEP_CLASS = 1332;
}  // namespace

int64_t HandleReverseDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    // flip_direction is 1 or 2 while the radios count from 0. Any value other than 2 shows the
    // first radio.
    ChooseRadio(dialog, FLIP_RADIOS, 2, flip_direction == 2 ? 1 : 0);
    Check(dialog, FLIP_KEEP_PAINT, flip_keep_paint);
    Check(dialog, FLIP_KEEP_PEN, flip_keep_pen);
    Check(dialog, FLIP_KEEP_CLASS, flip_keep_cut_class);
    // For load format 2 the three "keep" choices are greyed but still carry their states, so OK
    // reads back the same values and the stored choices survive.
    if (lparam == 2)
      for (int32_t item : {FLIP_KEEP_PAINT, FLIP_KEEP_PEN, FLIP_KEEP_CLASS}) SetDialogItemEnabled(dialog, item, 0);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    flip_direction = Checked(dialog, FLIP_RADIOS[1]) ? 2 : 1;
    flip_keep_paint = Checked(dialog, FLIP_KEEP_PAINT);
    flip_keep_pen = Checked(dialog, FLIP_KEEP_PEN);
    flip_keep_cut_class = Checked(dialog, FLIP_KEEP_CLASS);
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 235 ----------------------------------------------------------------------------------

namespace {
constexpr int32_t SWING_AXES[3] = {1141, 1142, 1143};
// Z is 1149 because 1148 between them is the angle field, so the numbers cannot be counted up from
// X.
constexpr int32_t SWING_CENTRE[3] = {1146, 1147, 1149};
constexpr int32_t SWING_ANGLE = 1148;

// The centre along the axis of rotation is not asked.
void ShowSwingCentreEnabling(WindowId d) {
  // When no radio is set the index matches no axis, and all three centre fields stay enabled.
  const int32_t axis = ChosenRadio(d, SWING_AXES, 3);
  for (int k = 0; k < 3; ++k) SetDialogItemEnabled(d, SWING_CENTRE[k], k != axis);
}
}  // namespace

int64_t HandleSwingDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    int32_t axis = std::clamp(swing_axis, 0, 2);
    // Load format 1 and those above 5 offer only the first two axes. A remembered third axis falls
    // back to the first, because otherwise the selected radio would be the hidden one. swing_axis
    // itself changes only on OK.
    if (lparam == 1 || lparam > 5) {
      SetDialogItemShown(dialog, SWING_AXES[2], 0);
      if (axis == 2) axis = 0;
    }
    ChooseRadio(dialog, SWING_AXES, 3, axis);
    for (int k = 0; k < 3; ++k) SetDlgItemDouble(dialog, SWING_CENTRE[k], "%8.3f", swing_centre[k]);
    SetDlgItemDouble(dialog, SWING_ANGLE, "%8.3f", swing_angle);
    ShowSwingCentreEnabling(dialog);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  const int32_t item = Item(wparam);
  if (item == SWING_AXES[0] || item == SWING_AXES[1] || item == SWING_AXES[2]) {
    ShowSwingCentreEnabling(dialog);
    return 1;
  }
  if (item != 1) return 0;
  // The lower bound keeps swing_axis a valid index even if no radio is set.
  swing_axis = std::max(0, ChosenRadio(dialog, SWING_AXES, 3));
  for (int k = 0; k < 3; ++k) ReadChangedField(dialog, SWING_CENTRE[k], "%8.3f", &swing_centre[k]);
  ReadChangedField(dialog, SWING_ANGLE, "%8.3f", &swing_angle);
  EndDialogWindow(dialog, 1);
  return 1;
}

// ---- 201 ----------------------------------------------------------------------------------

namespace {
constexpr int32_t OFFSET_RADIOS[3] = {204, 205, 207};  // OFFSET_NORMAL, OFFSET_Z, OFFSET_HORIZONTAL
constexpr int32_t OFFSET_FIELD = 206, OFFSET_PAINTED = 1264, OFFSET_SPREAD = 1265;

// The directions count from 1, so "no radio" comes out below OFFSET_NORMAL, which OK uses to keep
// the earlier direction.
int32_t ChosenOffsetDirection(WindowId d) { return ChosenRadio(d, OFFSET_RADIOS, 3) + 1; }

void ShowSpreadEnabling(WindowId d) {
  // Reads the painted-only choice from the global and not from the check box, so the global must
  // be updated before this is called.
  SetDialogItemEnabled(d, OFFSET_SPREAD, offset_painted_only && ChosenOffsetDirection(d) != OFFSET_Z);
}
}  // namespace

int64_t HandleOffsetWorkDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    // The normal offset works from the undo layer.
    const int32_t direction = keep_undo_layer ? offset_direction : OFFSET_Z;
    // Without an undo layer the Z direction is shown whatever was remembered. OK then stores the
    // direction on display, so the earlier normal offset is not restored once the layer is back.
    ChooseRadio(dialog, OFFSET_RADIOS, 3, direction - 1);
    if (!keep_undo_layer) SetDialogItemEnabled(dialog, OFFSET_RADIOS[0], 0);
    SetDlgItemDouble(dialog, OFFSET_FIELD, "%8.3f", settings.offset_value);
    Check(dialog, OFFSET_PAINTED, offset_painted_only);
    Check(dialog, OFFSET_SPREAD, offset_spread);
    ShowSpreadEnabling(dialog);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  switch (Item(wparam)) {
    // These table entries can serve as case labels only because the table is constexpr.
    case OFFSET_RADIOS[0]:
    case OFFSET_RADIOS[1]:
    case OFFSET_RADIOS[2]:
      ShowSpreadEnabling(dialog);
      return 1;
    // The two checks act at once and survive Cancel.
    case OFFSET_PAINTED:
      offset_painted_only = Checked(dialog, OFFSET_PAINTED);
      // Spreading has no meaning without the painted-only limit. Both the stored flag and the
      // check are cleared, since the box is about to be disabled and the user could no longer
      // switch it off.
      if (!offset_painted_only) {
        offset_spread = 0;
        Check(dialog, OFFSET_SPREAD, 0);
      }
      ShowSpreadEnabling(dialog);
      return 1;
    case OFFSET_SPREAD:
      offset_spread = Checked(dialog, OFFSET_SPREAD);
      return 1;
    case 1: {
      const int32_t direction = ChosenOffsetDirection(dialog);
      if (direction >= OFFSET_NORMAL) offset_direction = direction;
      // The setting is a float while the field is read as a double, so the value passes through a
      // local.
      double value = settings.offset_value;
      ReadChangedField(dialog, OFFSET_FIELD, "%8.3f", &value);
      settings.offset_value = static_cast<float>(value);
      EndDialogWindow(dialog, 1);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- 216 ----------------------------------------------------------------------------------

int64_t HandleXyzCutDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    // Everything afresh at every opening.
    cut_z_value = static_cast<float>(stock_top_corner[2]);
    cut_z_min = static_cast<float>(grid_origin[2]);
    cut_to_bottom = 0;
    bottom_to_minimum = 0;
    // The fields show the doubles to five decimals, while cut_z_value and cut_z_min hold the same
    // heights as floats.
    SetDlgItemDouble(dialog, CUT_Z_VALUE, "%12.5f", stock_top_corner[2]);
    SetDlgItemDouble(dialog, CUT_Z_MIN, "%12.5f", grid_origin[2]);
    Check(dialog, CUT_TO_BOTTOM, 0);
    Check(dialog, BOTTOM_TO_MINIMUM, 0);
    // Every limit starts at its box edge with its check off, so the crop window covers the whole
    // box until a side is switched on.
    for (const CropLimit& l : CROP_LIMITS) {
      LimitOf(l.axis, l.is_max) = BoxEdge(l.axis, l.is_max);
      ShowLimit(dialog, l);
      Check(dialog, l.check, 0);
      EnableCropLimit(dialog, l, 0);
    }
    return 1;
  }
  // Typed limits are snapped when the mouse moves over the dialog and not at each keystroke, so a
  // half-typed number is not rewritten under the user's hands.
  if (kind == MSG_MOUSE_MOVE) {
    SnapCropLimits(dialog);
    return 0;
  }
  if (kind == MSG_VSCROLL) {
    // For this message lparam carries the number of the arrow control and wparam the scroll code.
    for (const CropLimit& l : CROP_LIMITS)
      if (l.scroll == lparam) {
        // What was typed counts before the arrow moves it.
        SnapCropLimits(dialog);
        StepCropLimit(dialog, l, static_cast<int64_t>(wparam));
      }
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  const int32_t item = Item(wparam);
  // The two heights follow the typing at once, so a cancelled dialog leaves them changed. Callers
  // must go by the dialog's result; the next opening sets them afresh.
  if (Code(wparam) == EN_CHANGE) {
    if (item == CUT_Z_VALUE) cut_z_value = static_cast<float>(GetDlgItemDouble(dialog, CUT_Z_VALUE));
    if (item == CUT_Z_MIN) cut_z_min = static_cast<float>(GetDlgItemDouble(dialog, CUT_Z_MIN));
    return 1;
  }
  if (Code(wparam) != BN_CLICKED) return 0;
  if (item == CUT_TO_BOTTOM) {
    cut_to_bottom = Checked(dialog, CUT_TO_BOTTOM);
    return 1;
  }
  if (item == BOTTOM_TO_MINIMUM) {
    bottom_to_minimum = Checked(dialog, BOTTOM_TO_MINIMUM);
    return 1;
  }
  for (const CropLimit& l : CROP_LIMITS)
    if (item == l.check) {
      const int on = Checked(dialog, l.check);
      // Switching a side off puts it back to the box edge. The value still matters afterwards,
      // because the opposite side is held one pitch away from it.
      if (!on) {
        LimitOf(l.axis, l.is_max) = BoxEdge(l.axis, l.is_max);
        ShowLimit(dialog, l);
      }
      EnableCropLimit(dialog, l, on);
      return 1;
    }
  if (item != 1) return 0;
  // Enter can press OK without any mouse move after the last key, so the typed limits are snapped
  // once more here.
  SnapCropLimits(dialog);
  cut_z_value = static_cast<float>(GetDlgItemDouble(dialog, CUT_Z_VALUE));
  cut_z_min = static_cast<float>(GetDlgItemDouble(dialog, CUT_Z_MIN));
  EndDialogWindow(dialog, 1);
  return 1;
}

// ---- 219 ----------------------------------------------------------------------------------

int64_t HandleClearPenColourDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    PaintPenSwatches(dialog);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND || Code(wparam) != BN_CLICKED) return 0;
  const int32_t item = Item(wparam);
  for (int k = 0; k < 7; ++k)
    if (item == PEN_BUTTONS[k]) {
      // The pen number itself is the dialog's result, 1 to 7; a click on a pen closes the dialog
      // without a separate OK.
      EndDialogWindow(dialog, k + 1);
      return 1;
    }
  if (item == CLEAR_ALL) {
    // 8 follows the seven pens and means all of them. RunClearPenColourDialog accepts 1 to 8 and
    // nothing else.
    EndDialogWindow(dialog, 8);
    return 1;
  }
  return 0;
}

// ---- 220 ----------------------------------------------------------------------------------

std::string RemovedVolumeText(double volume_mm3) {
  // A cubic millimetre is 1e-9 cubic metres, so 2500000 mm3 is shown as 0.002500.
  if (settings.volume_unit_m3) return Format(Pick("%f (立方m)", "%f (Cubic m)"), volume_mm3 * 1e-9);
  return Format(Pick("%.3f (立法mm)", "%.3f (Cubic mm)"), volume_mm3);
}

int64_t HandleRemovedVolumeDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    SetDialogItemText(dialog, 1036, RemovedVolumeText(volume_difference));
    return 1;
  }
  // Any command ends it (OK, Enter, Esc, the close box).
  if (kind == MSG_COMMAND && Code(wparam) == BN_CLICKED) {
    // Only OK gives 1; the other ways out give 0, although the dialog merely shows a number.
    EndDialogWindow(dialog, Item(wparam) == 1 ? 1 : 0);
    return 1;
  }
  return 0;
}

// ---- 223 ----------------------------------------------------------------------------------

namespace {
constexpr int32_t ROTATE_RADIOS[5] = {1040, 1041, 1042, 1038, 1039};  // modes 1-5
}

int64_t HandleRotateMirrorDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    // Modes count from 1 and positions from 0: mode 4 selects the fourth entry, control 1038.
    ChooseRadio(dialog, ROTATE_RADIOS, 5, rotate_mirror_mode - 1);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    const int32_t chosen = ChosenRadio(dialog, ROTATE_RADIOS, 5);
    if (chosen >= 0) rotate_mirror_mode = chosen + 1;
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 224 ----------------------------------------------------------------------------------

namespace {
constexpr int32_t MOVE_SHIFT_RADIO = 1043, MOVE_POSITION_RADIO = 1044;
constexpr int32_t MOVE_SHIFT_FIELDS[3] = {1045, 1046, 1047};
constexpr int32_t MOVE_POSITION_FIELDS[3] = {1048, 1050, 1049};  // MIN-X, MIN-Y, MIN-Z

void ShowMoveEnabling(WindowId d) {
  // Exactly one group of fields is open at a time: the three shifts, or the three target
  // positions.
  const int shift = Checked(d, MOVE_SHIFT_RADIO);
  for (int k = 0; k < 3; ++k) {
    SetDialogItemEnabled(d, MOVE_SHIFT_FIELDS[k], shift);
    SetDialogItemEnabled(d, MOVE_POSITION_FIELDS[k], !shift);
  }
}
}  // namespace

int64_t HandleMoveWorkDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    Check(dialog, MOVE_SHIFT_RADIO, move_mode == 1);
    Check(dialog, MOVE_POSITION_RADIO, move_mode != 1);
    // The position fields start from where the work lies now and not from the last move_position.
    // Z comes from stock_bottom_z, not from grid_origin.
    const double position[3] = {grid_origin[0], grid_origin[1], stock_bottom_z};
    for (int k = 0; k < 3; ++k) {
      SetDlgItemDouble(dialog, MOVE_SHIFT_FIELDS[k], "%8.3f", move_shift[k]);
      SetDlgItemDouble(dialog, MOVE_POSITION_FIELDS[k], "%8.3f", position[k]);
    }
    ShowMoveEnabling(dialog);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  const int32_t item = Item(wparam);
  // The radios act at once and survive Cancel.
  if (item == MOVE_SHIFT_RADIO || item == MOVE_POSITION_RADIO) {
    move_mode = Checked(dialog, MOVE_SHIFT_RADIO) ? 1 : 2;
    ShowMoveEnabling(dialog);
    return 1;
  }
  if (item != 1) return 0;
  move_mode = Checked(dialog, MOVE_SHIFT_RADIO) ? 1 : 2;
  if (move_mode == 1)
    for (int k = 0; k < 3; ++k) ReadChangedField(dialog, MOVE_SHIFT_FIELDS[k], "%8.3f", &move_shift[k]);
  else {
    // The fields start at the work's minimum corner.
    double position[3] = {grid_origin[0], grid_origin[1], stock_bottom_z};
    // Only the fields of the chosen mode are stored, so an OK in shift mode leaves move_position
    // alone and the other way round.
    for (int k = 0; k < 3; ++k) {
      ReadChangedField(dialog, MOVE_POSITION_FIELDS[k], "%8.3f", &position[k]);
      move_position[k] = position[k];
    }
  }
  EndDialogWindow(dialog, 1);
  return 1;
}

// ---- 271 ----------------------------------------------------------------------------------

namespace {
constexpr int32_t DIFF_PLUS = 1322, DIFF_MINUS = 1323, DIFF_MARGIN = 1324, DIFF_PENKI = 1336, DIFF_PEN = 1337,
                  DIFF_PEN_NO = 1338, DIFF_HEIGHT = 1325, DIFF_NORMAL = 1326, DIFF_WIDTH = 1341, DIFF_KEEP = 1352;
}

int64_t HandleDifferencePaintDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  // A read-only view for filling the controls; OK writes through `settings` itself.
  const Settings& s = settings;
  if (kind == MSG_INIT_DIALOG) {
    // Not kept above the others.
    Check(dialog, DIFF_PLUS, s.difference_side != -1);
    Check(dialog, DIFF_MINUS, s.difference_side == -1);
    SetDlgItemDouble(dialog, DIFF_MARGIN, "%8.3f", s.difference_margin);
    Check(dialog, DIFF_PENKI, !s.difference_use_pen);
    Check(dialog, DIFF_PEN, s.difference_use_pen);
    SetDialogItemText(dialog, DIFF_PEN_NO, std::to_string(s.difference_pen));
    SetDialogItemEnabled(dialog, DIFF_PEN_NO, s.difference_use_pen);
    Check(dialog, DIFF_HEIGHT, !s.difference_normal);
    Check(dialog, DIFF_NORMAL, s.difference_normal);
    SetDlgItemDouble(dialog, DIFF_WIDTH, "%8.3f", s.difference_offset);
    // The check has the opposite sense of the setting: "keep" is on when difference_recolour is 0.
    // OK turns it round again in the same way.
    Check(dialog, DIFF_KEEP, s.difference_recolour == 0);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  const int32_t item = Item(wparam);
  if (item == DIFF_PENKI || item == DIFF_PEN) {
    SetDialogItemEnabled(dialog, DIFF_PEN_NO, Checked(dialog, DIFF_PEN));
    return 1;
  }
  if (item != 1) return 0;
  const int32_t use_pen = Checked(dialog, DIFF_PEN);
  // Text without a number gives 0 and an overlong number stops at the largest long long, so both
  // fall outside 1 to 7 and are treated as invalid.
  const long long pen = std::strtoll(GetDialogItemText(dialog, DIFF_PEN_NO).c_str(), nullptr, 10);
  const int pen_valid = pen >= 1 && pen <= 7;
  // Tested before any setting is written, so a refused OK leaves all of them as they were and the
  // dialog open.
  if (use_pen && !pen_valid) {
    ShowMessageOwned(dialog, "Pen No = 1-7", "Warning", BOX_OK | BOX_ICON_WARNING | BOX_TOPMOST);
    return 1;
  }
  // A pen number left in the disabled field under "Penki" is not taken:
  // the next "Pen" would start from a pen that does not exist.
  if (pen_valid) settings.difference_pen = static_cast<int32_t>(pen);
  settings.difference_side = Checked(dialog, DIFF_MINUS) ? -1 : 1;
  ReadChangedField(dialog, DIFF_MARGIN, "%8.3f", &settings.difference_margin);
  settings.difference_use_pen = use_pen;
  settings.difference_normal = Checked(dialog, DIFF_NORMAL);
  ReadChangedField(dialog, DIFF_WIDTH, "%8.3f", &settings.difference_offset);
  settings.difference_recolour = Checked(dialog, DIFF_KEEP) ? 0 : 1;
  EndDialogWindow(dialog, 1);
  return 1;
}

// ---- 272 ----------------------------------------------------------------------------------

int64_t HandleEmphasisDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    PaintPenSwatches(dialog);
    SetDialogItemColour(dialog, PENKI_SWATCH, display_colours.penki_colour);
    ChooseRadio(dialog, EMPHASIS_RADIOS, 8, EmphasisIndex(emphasis_pen));
    SetDlgItemDouble(dialog, EMPHASIS_WIDTH, "%8.3f", emphasis_width);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND || Code(wparam) != BN_CLICKED) return 0;
  const int32_t item = Item(wparam);
  // A swatch chooses its radio.
  for (int k = 0; k < 7; ++k)
    if (item == PEN_SWATCHES[k]) ChooseRadio(dialog, EMPHASIS_RADIOS, 8, k);
  if (item == PENKI_SWATCH) ChooseRadio(dialog, EMPHASIS_RADIOS, 8, 7);
  // Any click other than OK ends here as handled; radios need no further work because they are
  // read only on OK.
  if (item != 1) return 1;
  const int32_t chosen = ChosenRadio(dialog, EMPHASIS_RADIOS, 8);
  // The reverse of EmphasisIndex: position 7 becomes 99 and position 3 becomes pen 4. With no
  // radio set the earlier pen stays.
  if (chosen >= 0) emphasis_pen = chosen == 7 ? 99 : chosen + 1;
  ReadChangedField(dialog, EMPHASIS_WIDTH, "%8.3f", &emphasis_width);
  EndDialogWindow(dialog, 1);
  return 1;
}

// ---- 273 ----------------------------------------------------------------------------------

int64_t HandleMergeDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  constexpr int32_t HIGHER = 1342, LOWER = 1343;
  if (kind == MSG_INIT_DIALOG) {
    // Not kept above the others.
    Check(dialog, HIGHER, merge_mode != -1);
    Check(dialog, LOWER, merge_mode == -1);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    merge_mode = Checked(dialog, LOWER) ? -1 : 1;
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 274 ----------------------------------------------------------------------------------

ThinningEstimate EstimateThinning(int32_t count) {
  // The estimate also runs on a count that is still being typed. Values below 2, including 0 and
  // negatives, count as no thinning, which also keeps the divisions below away from zero.
  const int64_t a = count < 2 ? 1 : count;
  ThinningEstimate e;
  e.nodes_x = ThinnedNodes(grid_nx, a, thin_add_edge[0]);
  e.nodes_y = ThinnedNodes(grid_ny, a, thin_add_edge[1]);
  const int64_t nodes = e.nodes_x * e.nodes_y;
  const int64_t per_node = dmf_save_level == 3 ? 9 : dmf_save_level == 2 ? 5 : 4;
  // Take 101 by 51 nodes, a count of 5 and no edges to add: 21 * 11 leaves 231 nodes. At save
  // level 2 that is 231 * 5 + 168 = 1323 bytes.
  e.dmf_bytes = nodes * per_node + 168;
  // Layers of the DME file: one per `a` of the stock's height, and its ends.
  const double height = std::ceil((stock_top_corner[2] - grid_origin[2]) / static_cast<double>(a));
  // Converting a double that does not fit an integer is undefined, so the height is tested first.
  // A negative, huge or NaN height fails the test and counts as 2 layers.
  const int64_t layers = height >= 0.0 && height < 1e9 ? static_cast<int64_t>(height) + 1 : 2;
  const int64_t r = std::max<int64_t>(layers, 2);
  // With 21 by 11 nodes, a stock height of 20 and a count of 5 there are 4 + 1 = 5 layers, which
  // gives 30 * (231 + 5 * 32) + 152 = 11882 bytes.
  e.dme_bytes = 30 * (nodes + r * (e.nodes_x + e.nodes_y)) + 152;
  return e;
}

int64_t HandleThinningDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_INIT_DIALOG) {
    // Not kept above the others.
    SetThinCount(dialog, thin_count);
    ChooseRadio(dialog, THIN_X, 2, thin_add_edge[0] ? 0 : 1);
    ChooseRadio(dialog, THIN_Y, 2, thin_add_edge[1] ? 0 : 1);
    ShowThinningEstimate(dialog);
    // The estimate is refreshed ten times a second, which makes it follow both typing and the
    // arrows without a handler for changes of the field.
    SetWindowTimer(dialog, THIN_TIMER, 100);
    return 1;
  }
  if (kind == MSG_TIMER && wparam == THIN_TIMER) {
    ShowThinningEstimate(dialog);
    return 1;
  }
  if (kind == MSG_VSCROLL && lparam == THIN_SCROLL) {
    const int32_t n = ThinCountOf(dialog);
    // The upper test keeps n + 1 from overflowing at the largest int.
    if (static_cast<int64_t>(wparam) == SB_LINEUP && n < INT32_MAX) SetThinCount(dialog, n + 1);
    // The arrow does not go below 2, the smallest count OK accepts. Smaller numbers can still be
    // typed.
    if (static_cast<int64_t>(wparam) == SB_LINEDOWN && n > 2) SetThinCount(dialog, n - 1);
    return 1;
  }
  if (kind != MSG_COMMAND || Code(wparam) != BN_CLICKED) return 0;
  const int32_t item = Item(wparam);
  // Cancel is handled here and not by CancelPressed, because the timer has to be stopped before
  // the dialog ends.
  if (item == 2) {
    KillWindowTimer(dialog, THIN_TIMER);
    EndDialogWindow(dialog, 0);
    return 1;
  }
  if (item != 1) return 0;
  const int32_t n = ThinCountOf(dialog);
  // The refusal puts 2 into the field and leaves the dialog and its timer running, so the estimate
  // goes on following the count.
  if (n < 2) {
    ShowMessageOwned(dialog, "2以上の値を設定して下さい。", "間引き数エラー", BOX_OK | BOX_ICON_WARNING | BOX_TOPMOST);
    SetThinCount(dialog, 2);
    return 1;
  }
  // The working value and the copy in settings are set in one step, and only on OK; until then the
  // typed count lives in the field alone.
  thin_count = settings.thin_count = n;
  thin_add_edge[0] = settings.thin_add_edge[0] = Checked(dialog, THIN_X[0]);
  thin_add_edge[1] = settings.thin_add_edge[1] = Checked(dialog, THIN_Y[0]);
  KillWindowTimer(dialog, THIN_TIMER);
  EndDialogWindow(dialog, 1);
  return 1;
}

// ---- the openers ----------------------------------------------------------------------------

int RunWorkByTwoPointsDialog(WindowId owner) {
  return RunDialog(WORK_BY_TWO_POINTS_DIALOG, HandleWorkByTwoPointsDialog, owner) == 1;
}
int RunWorkByOriginDialog(WindowId owner) { return RunDialog(WORK_BY_ORIGIN_DIALOG, HandleWorkByOriginDialog, owner) == 1; }
// The load format decides which choices the procedure offers; format 2 greys the "keep" checks.
int RunReverseDialog(WindowId owner, int32_t load_format) {
  return RunDialog(REVERSE_DIALOG, HandleReverseDialog, owner, load_format) == 1;
}
int RunSwingDialog(WindowId owner, int32_t load_format) {
  return RunDialog(SWING_DIALOG, HandleSwingDialog, owner, load_format) == 1;
}
int RunOffsetWorkDialog(WindowId owner) { return RunDialog(OFFSET_WORK_DIALOG, HandleOffsetWorkDialog, owner) == 1; }
int RunXyzCutDialog(WindowId owner) { return RunDialog(XYZ_CUT_DIALOG, HandleXyzCutDialog, owner) == 1; }
int32_t RunClearPenColourDialog(WindowId owner) {
  const int64_t r = RunDialog(CLEAR_PEN_COLOUR_DIALOG, HandleClearPenColourDialog, owner);
  // Cancel and any unexpected result become 0 before clear_pen_choice is touched, so that variable
  // never takes a value outside 1 to 8 here.
  if (r < 1 || r > 8) return 0;
  clear_pen_choice = static_cast<int32_t>(r);
  return clear_pen_choice;
}
int RunRemovedVolumeDialog(WindowId owner) {
  return RunDialog(REMOVED_VOLUME_DIALOG, HandleRemovedVolumeDialog, owner) == 1;
}
int RunRotateMirrorDialog(WindowId owner) { return RunDialog(ROTATE_MIRROR_DIALOG, HandleRotateMirrorDialog, owner) == 1; }
int RunMoveWorkDialog(WindowId owner) { return RunDialog(MOVE_WORK_DIALOG, HandleMoveWorkDialog, owner) == 1; }
int RunDifferencePaintDialog(WindowId owner) {
  return RunDialog(DIFFERENCE_PAINT_DIALOG, HandleDifferencePaintDialog, owner) == 1;
}
int RunEmphasisDialog(WindowId owner) { return RunDialog(EMPHASIS_DIALOG, HandleEmphasisDialog, owner) == 1; }
int RunMergeDialog(WindowId owner) { return RunDialog(MERGE_DIALOG, HandleMergeDialog, owner) == 1; }
int RunThinningDialog(WindowId owner) { return RunDialog(THINNING_DIALOG, HandleThinningDialog, owner) == 1; }
