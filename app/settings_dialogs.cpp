// The settings dialogs and the commands that open them. Each procedure only
// shows values and, on OK, writes them back; the command then acts. Radios
// and checks are the host's automatic ones, so their states are the
// dialog's working copy until OK reads them.
#include "app/settings_dialogs.h"

#include <array>
#include <cstdio>
#include <vector>

#include "app/dialog_util.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "cutting/tool_profile.h"
#include "display/back_buffer.h"
#include "display/colour_dialogs.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "display/main_paint.h"
#include "nc/controller_file.h"
#include "nc/nc_output.h"
#include "platform/backend.h"
#include "platform/dialog_host.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"
#include "resources/dialog_templates.h"

// Shows settings in modal dialogs and, on OK, stores them in the global settings, the pitch
// globals or the controller definition. A menu command reaches HandleSettingsDialogCommand, which
// runs the dialog and then redraws or reselects whatever depends on the new values. The procedures
// share one pattern: fill the fields at MSG_INIT_DIALOG, let CancelPressed handle leaving, read
// the fields on item 1 and end with result 1, the value the commands test for. The two paged
// tables edit a heap copy, because only one page of fields exists at a time, and copy it over the
// live table on OK. offsets_dialog_kind selects the table for one shared procedure, so it must be
// set before that dialog opens.
int32_t offsets_dialog_kind = 0;
// Shared by the tool offset and work coordinate dialogs. Their check writes it on the click, so
// the choice outlasts Cancel and is what the next of these dialogs shows.
int32_t modify_ctl_file = 1;
// This text and the pitch text below are stored before DrawPanel runs; setting them alone changes
// nothing on the screen.
std::string panel_cell_label;
std::string panel_pitch_text;

using namespace dialog_util;

namespace {

// ---- 127 ----------------------------------------------------------------------------

constexpr int32_t RESIZE_NO = 124, RESIZE_YES = 126;

}  // namespace

// Only the "yes" radio is read on OK, since the two exclude each other. The init step tests for
// zero and non-zero, so a stored value other than 0 or 1 still selects exactly one radio.
int64_t HandleAutoResizeDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    Check(dialog, RESIZE_NO, settings.zoom_fit_on_resize == 0);
    Check(dialog, RESIZE_YES, settings.zoom_fit_on_resize != 0);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    settings.zoom_fit_on_resize = Checked(dialog, RESIZE_YES);
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 137 ----------------------------------------------------------------------------

namespace {
// The place in this array decides the dialog item: entry i belongs to item 129 + i, so
// welding_height is 129 and hera_width is 136. Reordering the entries without the template would
// swap the values between fields.
std::array<float*, 8> HandToolValues() {
  return {&settings.welding_height, &settings.welding_width, &settings.grinder_depth, &settings.grinder_width,
          &settings.paper_depth,    &settings.paper_width,   &settings.brush_width,   &settings.hera_width};
}
}  // namespace

// Both directions walk the same pointer table, so a field is always stored where it was loaded
// from. The pointers lead straight into the settings; nothing is written through them until OK.
int64_t HandleHandToolParamsDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  const auto values = HandToolValues();
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    for (int32_t i = 0; i < 8; ++i) SetDlgItemDouble(dialog, 129 + i, "%4.2f", *values[static_cast<size_t>(i)]);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    for (int32_t i = 0; i < 8; ++i)
      *values[static_cast<size_t>(i)] = static_cast<float>(GetDlgItemDouble(dialog, 129 + i));
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 139 ----------------------------------------------------------------------------

namespace {
constexpr int32_t PITCH_WORK = 140, PITCH_MOVE = 141, PITCH_MINIMUM = 142, PITCH_AUTO_WORK = 1171,
                  PITCH_NODES = 1172, PITCH_AUTO_MOVE = 1173, PITCH_RATE = 1174, PITCH_WORK_MARK = 1175,
                  PITCH_MOVE_MARK = 1176;

// Keeps typed and computed values apart: with an automatic work pitch the node count and minimum
// pitch can be edited instead of the pitch itself, and with an automatic move pitch the rate can
// be edited instead of the move pitch. Disabled fields keep their text, and OK still reads it.
void ShowPitchEnabling(WindowId d) {
  SetDialogItemEnabled(d, PITCH_WORK, !auto_work_pitch);
  SetDialogItemEnabled(d, PITCH_NODES, auto_work_pitch);
  SetDialogItemEnabled(d, PITCH_MINIMUM, auto_work_pitch);
  SetDialogItemEnabled(d, PITCH_MOVE, !auto_move_pitch);
  SetDialogItemEnabled(d, PITCH_RATE, auto_move_pitch);
  // "(仮)": the pitch shown is provisional; only the Japanese texts mark it.
  if (!english_texts) {
    SetDialogItemText(d, PITCH_WORK_MARK, auto_work_pitch ? "(仮)" : "");
    SetDialogItemText(d, PITCH_MOVE_MARK, auto_work_pitch && auto_move_pitch ? "(仮)" : "");
  }
}

void FollowMovePitch(WindowId d) {
  if (!auto_move_pitch) return;
  SetDlgItemDouble(d, PITCH_MOVE, "%5.3f", GetDlgItemDouble(d, PITCH_WORK) * GetDlgItemDouble(d, PITCH_RATE));
}
}  // namespace

// Edits live in the fields until OK, except for the two automatic checks. Since those are already
// in their globals, ShowPitchEnabling, FollowMovePitch and the test on OK can read the globals and
// agree with the dialog.
int64_t HandlePitchDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    char nodes[32];
    std::snprintf(nodes, sizeof nodes, "%10u", auto_pitch_nodes);
    SetDialogItemText(dialog, PITCH_NODES, nodes);
    SetDlgItemDouble(dialog, PITCH_MINIMUM, "%5.3f", minimum_work_pitch);
    SetDlgItemDouble(dialog, PITCH_MOVE, "%5.3f", move_pitch);
    SetDlgItemDouble(dialog, PITCH_RATE, "%5.3f", auto_move_pitch_factor);
    SetDlgItemDouble(dialog, PITCH_WORK, "%5.3f", work_pitch_input);
    Check(dialog, PITCH_AUTO_WORK, auto_work_pitch);
    Check(dialog, PITCH_AUTO_MOVE, auto_move_pitch);
    ShowPitchEnabling(dialog);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  switch (Item(wparam)) {
    // A change of either factor refreshes the product. PITCH_MOVE itself has no case here, so
    // writing the product into that field cannot start another round.
    case PITCH_WORK:
    case PITCH_RATE:
      FollowMovePitch(dialog);
      return 1;
    // The two automatic checks act at once and survive Cancel.
    case PITCH_AUTO_WORK:
      // The flag must be stored before ShowPitchEnabling, which reads the global and not the
      // check.
      auto_work_pitch = Checked(dialog, PITCH_AUTO_WORK);
      ShowPitchEnabling(dialog);
      return 1;
    case PITCH_AUTO_MOVE:
      auto_move_pitch = Checked(dialog, PITCH_AUTO_MOVE);
      // Switching the automatic move pitch on replaces the typed move pitch with the product at
      // once. Switching it off leaves the last number in the field as a starting value, because
      // FollowMovePitch then returns early.
      FollowMovePitch(dialog);
      ShowPitchEnabling(dialog);
      return 1;
    case 1: {
      // All three values are read and tested before any global is written, so a refused OK leaves
      // the dialog open and the stored pitches as they were. The rate counts only in automatic
      // mode; a rate of 0 is accepted while the move pitch is typed by hand.
      const double work = GetDlgItemDouble(dialog, PITCH_WORK);
      const double move = GetDlgItemDouble(dialog, PITCH_MOVE);
      const double rate = GetDlgItemDouble(dialog, PITCH_RATE);
      // A moving pitch of 0 (or an automatic rate of 0) would leave the
      // stepped moves with one stamp at their end.
      if (work <= 0.0 || move <= 0.0 || (auto_move_pitch && rate <= 0.0)) {
        Warn(dialog, "ピッチが0.0以下になっています。", "The pitch is 0.0 or less.");
        return 1;
      }
      const double nodes = GetDlgItemDouble(dialog, PITCH_NODES);
      // The range test comes before the cast because converting a negative or too large double to
      // uint32_t is undefined. Fractions are cut, so 2.7 gives 2; zero, negative and NaN input and
      // anything from 4294967295 up gives 0.
      auto_pitch_nodes = nodes > 0.0 && nodes < 4294967295.0 ? static_cast<uint32_t>(nodes) : 0u;
      work_pitch_input = work;
      minimum_work_pitch = GetDlgItemDouble(dialog, PITCH_MINIMUM);
      move_pitch = move;
      auto_move_pitch_factor = rate;
      EndDialogWindow(dialog, 1);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- 155 ----------------------------------------------------------------------------

int64_t HandleControlPointDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  // The address arrives in lparam with the init message only, so it is kept here for the later OK.
  // It must stay valid until the dialog ends. With a null address the fields show 0 and OK stores
  // nothing.
  static double* point = nullptr;  // modal: one at a time
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    point = reinterpret_cast<double*>(lparam);
    for (int32_t k = 0; k < 3; ++k) {
      // Built as characters because the axis letters come from the controller definition: letter X
      // gives "X :". The closing 0 is needed, as the label is passed on as a C string.
      const char label[4] = {controller_definition.axis_display_letters[k], ' ', ':', 0};
      SetDialogItemText(dialog, 1189 + k, label);
      SetDlgItemDouble(dialog, 156 + k, "%9.3f", point ? point[k] : 0.0);
    }
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    if (point)
      for (int32_t k = 0; k < 3; ++k) point[k] = GetDlgItemDouble(dialog, 156 + k);
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 162 ----------------------------------------------------------------------------

int64_t HandleExpandRateDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    SetDlgItemDouble(dialog, 164, "%4.2f", settings.expand_rate);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    // The test below is written as "not greater than 0" so that NaN is refused along with zero and
    // negative rates. The dialog stays open and the old rate remains in force.
    const double rate = GetDlgItemDouble(dialog, 164);
    // The zoom keys divide by the rate.
    if (!(rate > 0.0)) {
      Warn(dialog, "拡大／縮小率には0より大きい値を入力して下さい。", "The Expand Rate must be greater than 0.");
      return 1;
    }
    settings.expand_rate = rate;
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 207 ----------------------------------------------------------------------------

namespace {
// One table serves loading and storing, so a new check needs a single entry here. The item numbers
// are written out, so the order of the entries carries no meaning. The pointers refer to the live
// settings.
std::array<std::pair<int32_t, int32_t*>, 7> StartupFlags() {
  return {{{209, &settings.restore_window_placement},
           {210, &settings.show_palette},
           {213, &settings.show_tool_magazine},
           {211, &settings.save_colour_flags[SAVE_COLOUR_WORK]},
           {214, &settings.save_colour_flags[SAVE_COLOUR_TOOL]},
           {215, &settings.save_colour_flags[SAVE_COLOUR_LINE]},
           {212, &settings.save_colour_flags[SAVE_COLOUR_BACKGROUND]}}};
}
}  // namespace

int64_t HandleStartupStateDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    for (auto& [item, flag] : StartupFlags()) Check(dialog, item, *flag);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    for (auto& [item, flag] : StartupFlags()) *flag = Checked(dialog, item);
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 227 ----------------------------------------------------------------------------

namespace {
// In these radio arrays the position is the mode number kept in the settings, not the item number:
// in OPT_AIRCUT mode 0 is item 1055 and mode 1 is item 1054. Sorting the numbers would change what
// saved modes mean. Entry 0 of OPT_CUT_DATA and of OPT_NC is the "No" choice.
constexpr int32_t OPT_CUT[] = {1060, 1061, 1062};
constexpr int32_t OPT_AIRCUT[] = {1055, 1054, 1057, 1056};
constexpr int32_t OPT_CUT_DATA[] = {1067, 1068, 1069, 1073, 1074};
constexpr int32_t OPT_NC[] = {1070, 1071, 1072};
constexpr int32_t OPT_CUT_DATA_NAME = 1257, OPT_NC_NAME = 1258, OPT_CUT_DATA_AUTO = 1259, OPT_NC_AUTO = 1260,
                  OPT_ESCAPE_FIELD = 1261, OPT_ESCAPE_GROUP = 1262;

// Previews the file names and the enabled fields from what the dialog shows now, before anything
// is stored, so it has to run again after each change of the choices it reads. A group without a
// chosen radio comes back negative and counts as "No" here.
void ShowOptimisationState(WindowId d) {
  const int32_t cut_data = ChosenRadio(d, OPT_CUT_DATA, 5);
  const int32_t opt_nc = ChosenRadio(d, OPT_NC, 3);
  SetDialogItemText(d, OPT_CUT_DATA_NAME, MakeCutDataFileName(Checked(d, OPT_CUT_DATA_AUTO), cut_data < 0 ? 0 : cut_data));
  SetDialogItemText(d, OPT_NC_NAME, MakeOptNcFileName(Checked(d, OPT_NC_AUTO)));
  // The two "No" choices exclude each other.
  const int32_t cut_data_on = cut_data > 0, opt_nc_on = opt_nc > 0;
  // While cut data is "No", the "No" radio of the NC group is disabled, and the loop below does
  // the same the other way round. With cut data at 1067, item 1070 cannot be clicked, so a user
  // who has one output on cannot switch off both.
  for (int32_t item : {OPT_CUT_DATA_NAME, OPT_CUT_DATA_AUTO, OPT_NC[0]}) SetDialogItemEnabled(d, item, cut_data_on);
  for (int32_t item : {OPT_ESCAPE_GROUP, OPT_ESCAPE_FIELD, OPT_CUT_DATA[0], OPT_NC_NAME, OPT_NC_AUTO})
    SetDialogItemEnabled(d, item, opt_nc_on);
  for (int32_t item : OPT_CUT) SetDialogItemEnabled(d, item, opt_nc_on);
  for (int32_t item : OPT_AIRCUT) SetDialogItemEnabled(d, item, opt_nc_on);
}

int IsOneOf(int32_t item, const int32_t* ids, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == item) return 1;
  return 0;
}
}  // namespace

// OK writes the choices to the settings, and the caller learns from the result whether to go on.
// The cut and air-cut radios need no case of their own, as no name or enabling depends on which of
// them is chosen.
int64_t HandleNcOptimisationDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    ChooseRadio(dialog, OPT_CUT, 3, settings.opt_cut_mode);
    ChooseRadio(dialog, OPT_AIRCUT, 4, settings.opt_aircut_mode);
    ChooseRadio(dialog, OPT_CUT_DATA, 5, settings.cut_data_mode);
    ChooseRadio(dialog, OPT_NC, 3, settings.opt_nc_mode);
    Check(dialog, OPT_CUT_DATA_AUTO, settings.cut_data_auto_name);
    Check(dialog, OPT_NC_AUTO, settings.opt_nc_auto_name);
    SetDlgItemDouble(dialog, OPT_ESCAPE_FIELD, "%8.3f", settings.escape_height);
    ShowOptimisationState(dialog);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  const int32_t item = Item(wparam);
  if (item == 1) {
    // ChosenRadio can return a negative number when nothing in the group is chosen; the limit at 0
    // stores the first mode instead of an invalid one. The same holds for the three lines below.
    settings.opt_cut_mode = std::max(0, ChosenRadio(dialog, OPT_CUT, 3));
    settings.opt_aircut_mode = std::max(0, ChosenRadio(dialog, OPT_AIRCUT, 4));
    settings.cut_data_mode = std::max(0, ChosenRadio(dialog, OPT_CUT_DATA, 5));
    settings.opt_nc_mode = std::max(0, ChosenRadio(dialog, OPT_NC, 3));
    settings.cut_data_auto_name = Checked(dialog, OPT_CUT_DATA_AUTO);
    settings.opt_nc_auto_name = Checked(dialog, OPT_NC_AUTO);
    settings.escape_height = static_cast<float>(GetDlgItemDouble(dialog, OPT_ESCAPE_FIELD));
    EndDialogWindow(dialog, 1);
    return 1;
  }
  // Only controls that alter a previewed name or the enabled state lead to a refresh; other
  // commands return 0 as not handled.
  if (IsOneOf(item, OPT_CUT_DATA, 5) || IsOneOf(item, OPT_NC, 3) || item == OPT_CUT_DATA_AUTO || item == OPT_NC_AUTO) {
    ShowOptimisationState(dialog);
    return 1;
  }
  return 0;
}

// ---- 234 ----------------------------------------------------------------------------

namespace {
constexpr int32_t TABLE_TABS = 1070, TABLE_MODIFY_CTL = 1131;
// 50 tabs of 20 rows cover the numbers 1 to 1000. Rows beyond the end of the table are shown blank
// and disabled, so the table may be smaller than the tabs allow.
constexpr int32_t OFFSET_ROWS = 20, OFFSET_PAGES = 50;
// Each base is one below its first row, because rows count from 1: labels are 1071 to 1090,
// geometry 1091 to 1110, wear 1111 to 1130. Hence label row 1 does not collide with the tab
// control at 1070, and the last wear row ends just before the check at 1131.
constexpr int32_t OFFSET_LABEL = 1070, OFFSET_GEOMETRY = 1090, OFFSET_WEAR = 1110;

// The dialog's heap copies, freed when it ends.
struct OffsetTableCopy {
  // Both vectors are full-size copies indexed by offset number, so entry 0 exists although no row
  // shows it. `page` is the page the fields currently hold, which during a tab change is still the
  // old one.
  std::vector<float> geometry, wear;
  int32_t page = 0;
};
OffsetTableCopy* offset_copy = nullptr;

// Picks the length table for kind 1 and the radius table for kind 0 at every call.
// offsets_dialog_kind must therefore not change while the dialog is open, or OK would copy the
// edits into the other table.
std::array<float, CTL_OFFSET_TABLE_SIZE>& LiveGeometry() {
  return offsets_dialog_kind ? controller_definition.tool_length_offsets : controller_definition.tool_radius_offsets;
}
std::array<float, CTL_OFFSET_TABLE_SIZE>& LiveWear() {
  return offsets_dialog_kind ? controller_definition.tool_length_wear : controller_definition.tool_radius_wear;
}
// Below memory type 2 the wear column is blank and disabled, and wear values are neither read,
// compared nor copied back, so the live wear table stays as it was.
int WearKept() { return controller_definition.offset_memory_type >= 2; }

// A field keeps its value unless its text was changed: the three decimals
// shown must not round a value nobody touched.
void ReadOffsetField(WindowId d, int32_t item, float* value) {
  // A stored 12.3456 is shown as 12.346; if the text still reads so, the value stays 12.3456. The
  // format must match the one in ShowOffsetPage exactly, width included, or every field would look
  // changed and be rounded.
  if (GetDialogItemText(d, item) != Format("%9.3f", *value)) *value = static_cast<float>(GetDlgItemDouble(d, item));
}

// Takes the visible fields into the copy under the current page: page 2, row 5 is offset 45. It
// must run before `page` changes and before OK compares, since edits exist only in the fields
// until then. Blank rows past the table end are skipped, which also keeps the index in range.
void ReadOffsetPage(WindowId d) {
  if (!offset_copy) return;
  for (int32_t i = 1; i <= OFFSET_ROWS; ++i) {
    const int32_t n = OFFSET_ROWS * offset_copy->page + i;
    if (n >= CTL_OFFSET_TABLE_SIZE) continue;
    ReadOffsetField(d, OFFSET_GEOMETRY + i, &offset_copy->geometry[static_cast<size_t>(n)]);
    if (WearKept()) ReadOffsetField(d, OFFSET_WEAR + i, &offset_copy->wear[static_cast<size_t>(n)]);
  }
}

// Overwrites all 60 items of the page, so edits not yet taken by ReadOffsetPage are lost. Rows
// without a table entry get empty texts and are disabled, which clears what the previous page left
// there.
void ShowOffsetPage(WindowId d) {
  if (!offset_copy) return;
  const char letter = offsets_dialog_kind ? 'H' : 'D';
  for (int32_t i = 1; i <= OFFSET_ROWS; ++i) {
    const int32_t n = OFFSET_ROWS * offset_copy->page + i;
    const int offered = n < CTL_OFFSET_TABLE_SIZE;
    char label[16] = "";
    if (offered) std::snprintf(label, sizeof label, "%c%02d", letter, n);
    SetDialogItemText(d, OFFSET_LABEL + i, label);
    SetDialogItemEnabled(d, OFFSET_LABEL + i, offered);
    SetDialogItemText(d, OFFSET_GEOMETRY + i,
                      offered ? Format("%9.3f", offset_copy->geometry[static_cast<size_t>(n)]) : std::string());
    SetDialogItemEnabled(d, OFFSET_GEOMETRY + i, offered);
    const int wear = offered && WearKept();
    SetDialogItemText(d, OFFSET_WEAR + i, wear ? Format("%9.3f", offset_copy->wear[static_cast<size_t>(n)]) : std::string());
    SetDialogItemEnabled(d, OFFSET_WEAR + i, wear);
  }
}

// May be called at any time: deleting null does nothing, and the reset to null lets the other
// functions see that no copy exists.
void FreeOffsetCopy() {
  delete offset_copy;
  offset_copy = nullptr;
}

// The table stays as edited; the user learns which file kept its old values
// and why (the reason names the file as the system sees it, in UTF-8).
void ShowCtlWriteError(WindowId dialog, const std::string& reason) {
  WarnFileNotWritten(dialog, "コントローラファイルに書き込めません", "The controller file could not be written",
                     definition_files.controller_file_path, reason);
}
}  // namespace

// The label is the first offset number of the page, with at least two digits: page 0 gives "01",
// page 1 "21" and page 5 "101".
std::string OffsetTabLabel(int32_t page) {
  char text[16];
  const int32_t n = OFFSET_ROWS * page + 1;
  std::snprintf(text, sizeof text, n <= 100 ? "%02d" : "%d", n);
  return text;
}

int64_t HandleOffsetTableDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    if (offsets_dialog_kind == 0)
      SetWindowTitle(dialog, Pick("工具径補正値(D-CODE)設定", "Setting of D-CODE"));
    else
      SetWindowTitle(dialog, Pick("工具長補正値(H-CODE)設定", "Setting of H-CODE"));
    // Drops a copy that might still be held before making a new one, so a second init cannot leak
    // it. The copy starts on page 0, matching the tab selected below.
    FreeOffsetCopy();
    offset_copy = new OffsetTableCopy;
    offset_copy->geometry.assign(LiveGeometry().begin(), LiveGeometry().end());
    offset_copy->wear.assign(LiveWear().begin(), LiveWear().end());
    std::vector<std::string> tabs;
    for (int32_t p = 0; p < OFFSET_PAGES; ++p) tabs.push_back(OffsetTabLabel(p));
    SetDialogItemTabs(dialog, TABLE_TABS, tabs);
    SetDialogItemValue(dialog, TABLE_TABS, 0);
    Check(dialog, TABLE_MODIFY_CTL, modify_ctl_file);
    ShowOffsetPage(dialog);
    return 1;
  }
  // Freed here and not on OK or Cancel, so both ways out share one place and the OK branch can use
  // the copy up to its end.
  if (kind == MSG_DESTROY) {
    FreeOffsetCopy();
    return 0;
  }
  if (kind == MSG_NOTIFY && static_cast<int32_t>(wparam) == TABLE_TABS) {
    // The fields still belong to the old page here, because `page` moves only in the next step. In
    // the other order, the old page's numbers would be stored under the new page's offsets. Tab
    // notifications other than a selection change just take the fields early, which does no harm.
    ReadOffsetPage(dialog);
    if (lparam == TCN_SELCHANGE && offset_copy) {
      offset_copy->page = static_cast<int32_t>(GetDialogItemValue(dialog, TABLE_TABS));
      ShowOffsetPage(dialog);
    }
    return 0;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  if (Item(wparam) == TABLE_MODIFY_CTL) {
    modify_ctl_file = Checked(dialog, TABLE_MODIFY_CTL);
    return 1;
  }
  if (Item(wparam) != 1 || !offset_copy) return 0;
  ReadOffsetPage(dialog);
  // Compared before the copy below makes both sides equal. Its only use is to avoid rewriting the
  // controller file when nothing differs. Offset 0 is left out because no row can edit it.
  int changed = 0;
  for (int32_t n = 1; n < CTL_OFFSET_TABLE_SIZE; ++n) {
    const size_t k = static_cast<size_t>(n);
    if (offset_copy->geometry[k] != LiveGeometry()[k]) changed = 1;
    if (WearKept() && offset_copy->wear[k] != LiveWear()[k]) changed = 1;
  }
  std::copy(offset_copy->geometry.begin(), offset_copy->geometry.end(), LiveGeometry().begin());
  if (WearKept()) std::copy(offset_copy->wear.begin(), offset_copy->wear.end(), LiveWear().begin());
  // The live table holds the new values before the file is written, and
  // keeps them when the file cannot be.
  if (modify_ctl_file && changed) {
    std::string error;
    if (!SaveToolOffsetsToCtl(offsets_dialog_kind, &error)) ShowCtlWriteError(dialog, error);
  }
  EndDialogWindow(dialog, 1);
  return 1;
}

// ---- 236 ----------------------------------------------------------------------------

int64_t HandleBlockSkipDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    SetWindowTopmost(dialog, 1);
    for (int32_t i = 0; i < BLOCK_SKIP_SWITCHES; ++i) Check(dialog, 1168 + i, controller_definition.block_skip_switches[i]);
    return 1;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind == MSG_COMMAND && Item(wparam) == 1) {
    // block_skip_any is the OR of the switches and has to be rebuilt whenever they are stored;
    // otherwise code that looks only at the summary would disagree with the single switches.
    int any = 0;
    for (int32_t i = 0; i < BLOCK_SKIP_SWITCHES; ++i) {
      controller_definition.block_skip_switches[i] = static_cast<uint8_t>(Checked(dialog, 1168 + i));
      any |= controller_definition.block_skip_switches[i];
    }
    controller_definition.block_skip_any = static_cast<uint8_t>(any ? 1 : 0);
    EndDialogWindow(dialog, 1);
    return 1;
  }
  return 0;
}

// ---- 263 ----------------------------------------------------------------------------

namespace {
// Ten rows of three axes on 20 pages. The label base is again one below row 1, giving 1280 to
// 1289, while the field base is the first field itself, giving 1290 to 1319.
constexpr int32_t COORD_ROWS = 10, COORD_PAGES = 20, COORD_LABEL = 1279, COORD_FIELD = 1290;

// `offsets` is indexed by coordinate number with entry 0 unused by the rows. The last row of the
// last page is number 200, so the table needs at least 201 entries; unlike the offset dialog, no
// row is checked against the end.
struct WorkCoordCopy {
  std::vector<std::array<double, 3>> offsets;
  int32_t page = 0;
};
WorkCoordCopy* coord_copy = nullptr;

// Rows count from 1 and axes from 0: row 2, axis 1 is item 1294. CoordOfField is the inverse, so
// the two must change together.
int32_t CoordField(int32_t row, int32_t axis) { return COORD_FIELD + 3 * (row - 1) + axis; }

// A field's text evaluated as one operation ("10+2.5") into the copy and
// shown again; an untouched field keeps its value.
void ReadCoordField(WindowId d, int32_t item, double* value, int rewrite) {
  // Once an expression has been evaluated and shown again, its text matches the value and later
  // reads leave it alone. "10+2.0004" becomes 12.0004 and is shown as 12.000, and the copy keeps
  // the fourth decimal.
  if (GetDialogItemText(d, item) == Format("%10.3f", *value)) return;
  *value = GetDlgItemExpression(d, item);
  if (rewrite) SetDlgItemDouble(d, item, "%10.3f", *value);
}

// Returns where a field's value lives in the copy, or null for items that are not coordinate
// fields, so callers can pass any item. On page 3, item 1294 is row 2, axis 1, hence coordinate
// 32. The pointer is good only until the copy is freed.
double* CoordOfField(int32_t item) {
  if (!coord_copy || item < COORD_FIELD || item >= COORD_FIELD + 3 * COORD_ROWS) return nullptr;
  const int32_t row = (item - COORD_FIELD) / 3 + 1, axis = (item - COORD_FIELD) % 3;
  const int32_t n = COORD_ROWS * coord_copy->page + row;
  return &coord_copy->offsets[static_cast<size_t>(n)][static_cast<size_t>(axis)];
}

// `rewrite` 0 leaves the texts as typed, which suits a page change or OK: the fields are about to
// be refilled or closed anyway.
void ReadCoordPage(WindowId d, int rewrite) {
  for (int32_t item = COORD_FIELD; item < COORD_FIELD + 3 * COORD_ROWS; ++item)
    if (double* v = CoordOfField(item)) ReadCoordField(d, item, v, rewrite);
}

void ShowCoordPage(WindowId d) {
  if (!coord_copy) return;
  for (int32_t i = 1; i <= COORD_ROWS; ++i) {
    const int32_t n = COORD_ROWS * coord_copy->page + i;
    SetDialogItemText(d, COORD_LABEL + i, WorkCoordinateLabel(n));
    for (int32_t k = 0; k < 3; ++k)
      SetDlgItemDouble(d, CoordField(i, k), "%10.3f", coord_copy->offsets[static_cast<size_t>(n)][static_cast<size_t>(k)]);
  }
}

void FreeCoordCopy() {
  delete coord_copy;
  coord_copy = nullptr;
}
}  // namespace

// For the FANUC dialect the number is followed by its program code: 1 gives "1(G54)", 6 gives
// "6(G59)", and from 7 on the count restarts, so 7 gives "7(P1)". Other dialects show the bare
// number. Numbers start at 1.
std::string WorkCoordinateLabel(int32_t n) {
  char text[40];
  if (controller_definition.controller_dialect != DIALECT_FANUC)
    std::snprintf(text, sizeof text, "%d", n);
  else if (n <= 6)
    std::snprintf(text, sizeof text, "%d(G5%d)", n, n + 3);
  else
    std::snprintf(text, sizeof text, "%d(P%d)", n, n - 6);
  return text;
}

std::string WorkCoordinateTabLabel(int32_t page) { return std::to_string(COORD_ROWS * page + 1); }

int64_t HandleWorkCoordinatesDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_INIT_DIALOG) {
    // The one settings dialog that is not kept above the others.
    FreeCoordCopy();
    coord_copy = new WorkCoordCopy;
    coord_copy->offsets.resize(CTL_WORK_OFFSET_ENTRIES);
    for (int32_t n = 0; n < CTL_WORK_OFFSET_ENTRIES; ++n)
      for (int32_t k = 0; k < 3; ++k)
        coord_copy->offsets[static_cast<size_t>(n)][static_cast<size_t>(k)] = controller_definition.work_offsets[n][k];
    for (int32_t k = 0; k < 3; ++k) {
      const char label[3] = {controller_definition.axis_display_letters[k], ' ', 0};
      SetDialogItemText(dialog, 1189 + k, label);
    }
    std::vector<std::string> tabs;
    for (int32_t p = 0; p < COORD_PAGES; ++p) tabs.push_back(WorkCoordinateTabLabel(p));
    SetDialogItemTabs(dialog, TABLE_TABS, tabs);
    SetDialogItemValue(dialog, TABLE_TABS, 0);
    Check(dialog, TABLE_MODIFY_CTL, modify_ctl_file);
    ShowCoordPage(dialog);
    return 1;
  }
  if (kind == MSG_DESTROY) {
    FreeCoordCopy();
    return 0;
  }
  if (kind == MSG_NOTIFY && static_cast<int32_t>(wparam) == TABLE_TABS) {
    // The old page is read before `page` moves, for the same reason as in the offset dialog.
    ReadCoordPage(dialog, 0);
    if (lparam == TCN_SELCHANGE && coord_copy) {
      coord_copy->page = static_cast<int32_t>(GetDialogItemValue(dialog, TABLE_TABS));
      ShowCoordPage(dialog);
    }
    return 0;
  }
  if (CancelPressed(dialog, kind, wparam)) return 1;
  if (kind != MSG_COMMAND) return 0;
  const int32_t item = Item(wparam);
  // Tested before the item number, so a focus loss is never taken for a click on OK or on the
  // check. Leaving a coordinate field evaluates it and shows the result; for other items there is
  // nothing to do.
  if (Code(wparam) == EN_KILLFOCUS) {
    if (double* v = CoordOfField(item)) ReadCoordField(dialog, item, v, 1);
    return 1;
  }
  if (item == TABLE_MODIFY_CTL) {
    modify_ctl_file = Checked(dialog, TABLE_MODIFY_CTL);
    return 1;
  }
  if (item != 1 || !coord_copy) return 0;
  // Enter presses OK with the focus still in a field: its text is read the
  // way the focus loss reads it, so "10+2.5" is 12.5 either way.
  ReadCoordPage(dialog, 0);
  // Found before the live table is overwritten, since afterwards nothing would differ. Entry 0 is
  // not compared, but it is copied back below with the value it had when the dialog opened.
  int changed = 0;
  for (int32_t n = 1; n < CTL_WORK_OFFSET_ENTRIES; ++n)
    for (int32_t k = 0; k < 3; ++k)
      if (coord_copy->offsets[static_cast<size_t>(n)][static_cast<size_t>(k)] != controller_definition.work_offsets[n][k])
        changed = 1;
  for (int32_t n = 0; n < CTL_WORK_OFFSET_ENTRIES; ++n)
    for (int32_t k = 0; k < 3; ++k)
      controller_definition.work_offsets[n][k] = coord_copy->offsets[static_cast<size_t>(n)][static_cast<size_t>(k)];
  if (modify_ctl_file && changed) {
    std::string error;
    // A failed write is only reported: the dialog still closes with OK and the new coordinates
    // stay in use.
    if (!SaveWorkCoordsToCtl(&error)) ShowCtlWriteError(dialog, error);
  }
  EndDialogWindow(dialog, 1);
  return 1;
}

// ---- the opening commands ---------------------------------------------------------------

namespace {

void DrawPanel(WindowId window) {
  if (display_hooks.draw_control_panel) display_hooks.draw_control_panel(window);
}

void SetPanelLabel(WindowId window, const char* japanese, const char* english) {
  panel_cell_label = Pick(japanese, english);
  DrawPanel(window);
}

// After the colour dialogs: render again on the next paint, repaint, and the
// "workset" sound.
void RedrawAfterColours(WindowId window) {
  view_only_repaint = 1;
  RepaintMainWindow(window);
  if (settings.sound_on) PlaySoundFile("workset.wav", SOUND_ASYNC);
}

// Stores nothing itself on Cancel, yet still refreshes the panel cell, so the cell is redrawn
// whichever way the dialog ended.
int64_t PitchCommand(WindowId window) {
  const int64_t r = RunModalDialog(PITCH_DIALOG, HandlePitchDialog, window);
  if (r == 1) {
    if (work_state == 0) {
      // With work_state 0 the new pitch takes effect immediately. The node area must stay the
      // square of the pitch (0.5 gives 0.25), and the current tool is selected again because
      // SelectTool is given the pitch. In any other state grid_pitch is left alone and the user is
      // told that the pitch applies at the next definition.
      grid_pitch = work_pitch_input;
      grid_node_area = grid_pitch * grid_pitch;
      SelectTool(current_tool_no, 0, grid_pitch);
    } else if (grid_pitch != work_pitch_input) {
      ShowMessage({"Work pitch is reflected, When redefining work.", "被切削材の精度は、再定義時に反映されます。"},
                  {"KIRUTA2000", "KIRUTA2000"}, BOX_OK | BOX_TOPMOST);
    }
  }
  ShowPanelPitchCell(window);
  return r;
}

int64_t ControlPointCommand(WindowId window) {
  // The dialog edits this local copy, so Cancel leaves control_point untouched. It outlives the
  // dialog because RunModalDialog returns only after the dialog has ended.
  double point[3] = {control_point[0], control_point[1], control_point[2]};
  const int64_t r = RunModalDialog(CONTROL_POINT_DIALOG, HandleControlPointDialog, window, reinterpret_cast<int64_t>(point));
  if (r != 1) return r;
  for (int k = 0; k < 3; ++k) control_point[k] = point[k];
  // Saved after the Cancel return and put back as the last step, so the wait cursor is shown only
  // while the picture is redrawn.
  const int32_t cursor = GetCursorShape();
  SetCursorShape(CURSOR_WAIT);
  DrawPanel(window);
  // The picture without the tool at the old point, then the tool at the new one.
  CopyBackBufferToWindow(view_state.draw_area_rect);
  if (settings.tool_display && work_state && display_hooks.draw_tool_at_control_point)
    display_hooks.draw_tool_at_control_point(window);
  if (display_hooks.draw_view_icon) display_hooks.draw_view_icon(window);
  SetPanelLabel(window, "\t制御点座標値", "\tControl Point");
  SetCursorShape(cursor);
  return r;
}

}  // namespace

void ShowPanelPitchCell(WindowId window) {
  panel_pitch_text = Format(Pick("\t精度:%5.3f\t", "\tPitch:%5.3f\t"), grid_pitch);
  DrawPanel(window);
}

// Everything but OK becomes 0, which a run takes as cancel.
int32_t RunNcOptimisationDialog() {
  return RunModalDialog(NC_OPTIMISATION_DIALOG, HandleNcOptimisationDialog, GetMainWindow()) == 1 ? 1 : 0;
}

// The return value says whether the id belongs here, not how the dialog ended; that goes to
// `*result`, which may be null. A cancelled dialog therefore still returns 1, and an unknown id
// returns 0 with `*result` untouched.
int HandleSettingsDialogCommand(WindowId window, int32_t id, int64_t argument, int64_t* result) {
  int64_t r = 0;
  switch (id) {
    case 122: r = RunModalDialog(AUTO_RESIZE_DIALOG, HandleAutoResizeDialog, window); break;
    case 128: r = RunModalDialog(HAND_TOOL_PARAMS_DIALOG, HandleHandToolParamsDialog, window); break;
    case 138: r = PitchCommand(window); break;
    case 154: r = ControlPointCommand(window); break;
    case 208: r = RunModalDialog(STARTUP_STATE_DIALOG, HandleStartupStateDialog, window); break;
    case 32779:
      r = RunModalDialog(COLOUR_DIALOG_ID, ColourSettingsDlgProc, window);
      if (r == 1) {
        RedrawAfterColours(window);
        SetModeCursor();
      }
      break;
    case 32819:
      r = RunModalDialog(DISCOLOURATION_DIALOG_ID, DiscolourationDlgProc, window);
      // Redrawn only when the limits are in order; an upper limit below the lower one leaves the
      // picture as it is.
      if (r == 1 && settings.discolouration_upper >= settings.discolouration_lower) RedrawAfterColours(window);
      break;
    case 32812: r = RunModalDialog(EXPAND_RATE_DIALOG, HandleExpandRateDialog, window); break;
    case 32852: r = RunModalDialog(BLOCK_SKIP_DIALOG, HandleBlockSkipDialog, window); break;
    case 32841:
    case 32842:
      // Must come before RunModalDialog: the title, the letter D or H, the live table and the file
      // section to save all follow from it. The panel label below is set after Cancel too.
      offsets_dialog_kind = id == 32841 ? 0 : 1;
      r = RunModalDialog(OFFSET_TABLE_DIALOG, HandleOffsetTableDialog, window);
      if (offsets_dialog_kind == 0)
        SetPanelLabel(window, "\t径補正値", "\tD-Code");
      else
        SetPanelLabel(window, "\t長補正値", "\tH-Code");
      break;
    case 32884:
      r = RunModalDialog(WORK_COORDINATES_DIALOG, HandleWorkCoordinatesDialog, window);
      SetPanelLabel(window, "\tﾜｰｸ座標", "\tWorkpiece");
      break;
    default:
      return 0;
  }
  (void)argument;
  if (result) *result = r;
  return 1;
}

// Answers without opening anything. The list has to match the cases of
// HandleSettingsDialogCommand, so a new dialog command needs an entry in both.
int IsSettingsDialogCommand(int32_t id) {
  switch (id) {
    case 122: case 128: case 138: case 154: case 208: case 32779: case 32812:
    case 32819: case 32841: case 32842: case 32852: case 32884:
      return 1;
    default:
      return 0;
  }
}

// Until this has run, the optimisation hook is empty and a run goes on as if its dialog had been
// answered with OK.
void InstallSettingsDialogHooks() {
  RegisterDialogTemplates();
  AddCommandHandler(HandleSettingsDialogCommand);
  run_hooks.nc_optimisation_dialog = RunNcOptimisationDialog;
}
