// The colour dialog and the discolouration-band dialog: their procedures on
// dialog items, the colour chooser through the back end, and the levels a
// fresh block gives the band.
#include "display/colour_dialogs.h"

#include <algorithm>

#include "common/text.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "display/gdi_objects.h"
#include "platform/backend.h"
#include "platform/shell_helpers.h"

// White until the user keeps colours here; start-up whitens them again.
uint32_t custom_colours[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                               0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};

// The colour field is the index DisplayColourAt resolves. The rows use each index from 0 to 23
// once, so a new colour needs both a row here and a case there; without the case it would fall
// through to a pen.
const ColourDialogEntry colour_dialog_entries[COLOUR_DIALOG_ENTRIES] = {
    {1023, 1027, 0, "← 被切削材(&W)", "<- Work(&W)"},
    {1020, 1030, 1, "← ペン１(&1)", "<- Pen1(&1)"},
    {1021, 1031, 2, "← ペン２(&2)", "<- Pen2(&2)"},
    {1022, 1032, 3, "← ペン３(&3)", "<- Pen3(&3)"},
    {1047, 1040, 4, "← ペン４(&4)", "<- Pen4(&4)"},
    {1044, 1041, 5, "← ペン５(&5)", "<- Pen5(&5)"},
    {1045, 1042, 6, "← ペン６(&6)", "<- Pen6(&6)"},
    {1046, 1043, 7, "← ペン７(&7)", "<- Pen7(&7)"},
    {1038, 1035, 8, "← ｱｯﾌﾟｶｯﾄ部(&U)　", "<- Up-Cut(&U)"},
    {1039, 1036, 9, "← ﾀﾞｳﾝｶｯﾄ部(&D)　", "<- Down-Cut(&D)"},
    {1037, 1034, 10, "← 垂直加工部(&V)　", "<- Vertical-Cut(&V)"},
    {1025, 1029, 11, "← ペンキ(&P)", "<- Penki(&P)"},
    {1024, 1028, 12, "← 変色域(&Q)", "<- Changing(&C)"},
    {1049, 1048, 13, "← 工具有効刃(&T)", "<- Tool-Top(&T)"},
    {1053, 1052, 14, "← 工具無効部(&S)", "<- Tool-Side(&S)"},
    {1051, 1050, 15, "← 工具保持具(&H)", "<- Arbor(&H)"},
    {1055, 1054, 16, "← アタッチメント(&A)", "<- Attachment(&A)"},
    {1061, 1059, 17, "← 先端パス(&I)", "<- Top Path(&I)"},
    {1063, 1062, 18, "← 制御点パス(&J)", "<- Control Path(&J)"},
    {1065, 1064, 19, "← 加工時パス(&K)", "<- Cut Path(&K)"},
    {1067, 1066, 20, "← パス構成点(&C)", "<- Construction(&C)"},
    {1058, 1056, 21, "← 差分+側(&+)　", "<- PLUS(&+)"},
    {1060, 1057, 22, "← 差分-側(&-)　", "<- MINUS(&-)"},
    {1026, 1033, 23, "← 背景(&B)　", "<- Background(&B)"},
};

// Returns a reference into c, so one mapping serves both reading a swatch and storing a choice.
// Indices 0 to 7 have no case of their own and reach the pens through the default branch, where
// the clamp keeps any other value inside the array: 24 gives pen 7, -1 gives pen 0.
uint32_t& DisplayColourAt(DisplayColours& c, int32_t index) {
  switch (index) {
    case 8: return c.up_cut_colour;
    case 9: return c.down_cut_colour;
    case 10: return c.vertical_cut_colour;
    case 11: return c.penki_colour;
    case 12: return c.work_colour2;
    case 13: return c.tool_top_colour;
    case 14: return c.tool_side_colour;
    case 15: return c.arbor_colour;
    case 16: return c.attachment_colour;
    case 17: return c.top_path_colour;
    case 18: return c.control_path_colour;
    case 19: return c.cut_path_colour;
    case 20: return c.construction_colour;
    case 21: return c.plus_colour;
    case 22: return c.minus_colour;
    case 23: return c.background_colour;
    default: return c.pen_colours[std::clamp(index, 0, 7)];
  }
}

namespace {

// The dialogs are modal, one at a time: their local copies live here.
int32_t local_tool_top_mode = 1;
// Toggled by the check box and written to settings only on OK, so Cancel has nothing to undo.
int32_t local_discolour_mode = 0;

// Matches the button or its swatch, so a click on either leads to the same colour. Null means the
// item belongs to no row.
const ColourDialogEntry* FindEntry(int32_t item) {
  for (const ColourDialogEntry& e : colour_dialog_entries)
    if (e.button == item || e.swatch == item) return &e;
  return nullptr;
}

// The swatches are painted in the edit colours (what WM_CTLCOLORSTATIC answered).
void ShowSwatches(WindowId dialog) {
  // Reads colour_edit_set through ColourSwatchColour, so the edit set must be filled before the
  // first call.
  for (const ColourDialogEntry& e : colour_dialog_entries) {
    uint32_t colour = 0;
    if (ColourSwatchColour(e.swatch, &colour)) SetDialogItemColour(dialog, e.swatch, colour);
  }
}

// The check box is the inverse of the mode: mode 0 ticks it and disables the tool-top colour
// button, mode 1 clears it and enables the button.
void ShowToolTopMode(WindowId dialog) {
  SetDialogItemValue(dialog, COLOUR_TOOL_TOP_PEN_CHECK, local_tool_top_mode == 0 ? 1 : 0);
  SetDialogItemEnabled(dialog, COLOUR_TOOL_TOP_BUTTON, local_tool_top_mode == 1);
}

void InitColourDialog(WindowId dialog) {
  SetWindowTitle(dialog, english_texts ? "Setting of Color" : "色の設定");
  for (const ColourDialogEntry& e : colour_dialog_entries)
    SetDialogItemText(dialog, e.button, english_texts ? e.english : e.japanese);
  SetDialogItemText(dialog, COLOUR_TOOL_TOP_PEN_CHECK,
                    english_texts ? "Tool-Top is painted in Pen-color" : "工具有効刃をペン番号色で表示");
  SetDialogItemText(dialog, 1, "OK");
  SetDialogItemText(dialog, 2, english_texts ? "Cancel" : "キャンセル");
  // Has to precede ShowSwatches below, which paints from the edit set rather than from the colours
  // in use.
  CopyColoursToEditSet();
  local_tool_top_mode = settings.tool_top_colour_mode;
  ShowToolTopMode(dialog);
  SetWindowTopmost(dialog, 1);
  ShowSwatches(dialog);
}

// The level fields and both measure buttons can be used only in mode 1; the check box itself stays
// enabled so the mode can be switched back on.
void ShowDiscolourMode(WindowId dialog) {
  SetDialogItemValue(dialog, DISCOLOUR_MODE_CHECK, local_discolour_mode == 1 ? 1 : 0);
  for (int32_t item : {DISCOLOUR_LOWER_EDIT, DISCOLOUR_UPPER_EDIT, DISCOLOUR_UPPER_FROM_MEASURE,
                       DISCOLOUR_LOWER_FROM_MEASURE})
    SetDialogItemEnabled(dialog, item, local_discolour_mode == 1);
}

void InitDiscolourDialog(WindowId dialog) {
  SetWindowTitle(dialog, english_texts ? "Discoloration Region in Work" : "被切削材変色域の指定");
  SetDialogItemText(dialog, DISCOLOUR_MODE_CHECK, english_texts ? "Discoloration Mode" : "変色域を指定する");
  SetDialogItemText(dialog, DISCOLOUR_UPPER_LABEL, english_texts ? "Upper Level" : "変色範囲の上限Ｚ値");
  SetDialogItemText(dialog, DISCOLOUR_LOWER_LABEL, english_texts ? "Lower Level" : "変色範囲の下限Ｚ値");
  for (int32_t item : {DISCOLOUR_UPPER_FROM_MEASURE, DISCOLOUR_LOWER_FROM_MEASURE})
    SetDialogItemText(dialog, item, english_texts ? "from Measured Data" : "← 計測値より設定");
  SetDialogItemText(dialog, 1, "OK");
  SetDialogItemText(dialog, 2, english_texts ? "Cancel" : "キャンセル");
  SetWindowTopmost(dialog, 1);
  local_discolour_mode = settings.discolouration_mode;
  // OK reads these fields back, so a level passes through three decimals even when the user leaves
  // it alone: 12.3456 is shown as 12.346.
  SetDlgItemDouble(dialog, DISCOLOUR_LOWER_EDIT, "%9.3f", settings.discolouration_lower);
  SetDlgItemDouble(dialog, DISCOLOUR_UPPER_EDIT, "%9.3f", settings.discolouration_upper);
  ShowDiscolourMode(dialog);
}

}  // namespace

// Returns 1 when the item is a swatch and 0 otherwise, leaving *colour_ref untouched in that case.
// A null colour_ref makes it a pure membership test.
int ColourSwatchColour(int32_t swatch_item, uint32_t* colour_ref) {
  for (const ColourDialogEntry& e : colour_dialog_entries)
    if (e.swatch == swatch_item) {
      if (colour_ref) *colour_ref = DisplayColourAt(colour_edit_set, e.colour);
      return 1;
    }
  return 0;
}

// Returns 1 for a message it has dealt with and 0 for one it leaves to the caller. Choices collect
// in colour_edit_set and local_tool_top_mode until item 1 (OK) applies them.
int64_t ColourSettingsDlgProc(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    InitColourDialog(dialog);
    return 1;
  }
  if (kind != MSG_COMMAND) return 0;
  const int32_t item = static_cast<int32_t>(LowWord(wparam));
  if (item == 1) {
    ApplyColourChanges();
    if (local_tool_top_mode != settings.tool_top_colour_mode) {
      // The setting is stored before UpdateToolTopPen runs, and the pen is refreshed only when the
      // mode really changed.
      settings.tool_top_colour_mode = local_tool_top_mode;
      UpdateToolTopPen();
    }
    EndDialogWindow(dialog, 1);
    return 1;
  }
  if (item == 2) {
    EndDialogWindow(dialog, 0);
    return 1;
  }
  if (item == COLOUR_TOOL_TOP_PEN_CHECK) {
    local_tool_top_mode = local_tool_top_mode ? 0 : 1;
    ShowToolTopMode(dialog);
    return 1;
  }
  const ColourDialogEntry* e = FindEntry(item);
  if (!e) return 0;
  // A click on a swatch is also tested against its button, so while the tool-top button is
  // disabled its swatch cannot open the chooser either. The click still counts as handled.
  if (!IsDialogItemEnabled(dialog, e->button)) return 1;
  uint32_t& value = DisplayColourAt(colour_edit_set, e->colour);
  // The chooser works on a copy; value refers straight into the edit set and must stay as it was
  // when the user cancels.
  uint32_t chosen = value;
  if (ChooseColour(dialog, &chosen, custom_colours)) {
    // Keeps the 24 colour bits and clears the top byte: 0x01FF8040 becomes 0x00FF8040.
    value = chosen & 0x00FFFFFF;
    ShowSwatches(dialog);
    InvalidateWindow(dialog);
  }
  return 1;
}

int64_t DiscolourationDlgProc(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  if (kind == MSG_INIT_DIALOG) {
    InitDiscolourDialog(dialog);
    return 1;
  }
  if (kind != MSG_COMMAND) return 0;
  const int32_t item = static_cast<int32_t>(LowWord(wparam));
  switch (item) {
    case 1:
      // The levels are stored even with the mode off, although ResetDiscolourLevels may then
      // replace them.
      settings.discolouration_mode = local_discolour_mode;
      settings.discolouration_lower = static_cast<float>(GetDlgItemDouble(dialog, DISCOLOUR_LOWER_EDIT));
      settings.discolouration_upper = static_cast<float>(GetDlgItemDouble(dialog, DISCOLOUR_UPPER_EDIT));
      EndDialogWindow(dialog, 1);
      return 1;
    case 2:
      EndDialogWindow(dialog, 0);
      return 1;
    case DISCOLOUR_MODE_CHECK:
      local_discolour_mode = local_discolour_mode ? 0 : 1;
      ShowDiscolourMode(dialog);
      return 1;
    case DISCOLOUR_UPPER_FROM_MEASURE:
    case DISCOLOUR_LOWER_FROM_MEASURE: {
      double z = 0.0;
      // The hook is tested for null before it is called. With a disabled button, no hook or no
      // measured value, the field keeps its text and the click counts as handled.
      if (!IsDialogItemEnabled(dialog, item) || !gdi_hooks.last_measured_z || !gdi_hooks.last_measured_z(&z)) return 1;
      SetDlgItemDouble(dialog, item == DISCOLOUR_UPPER_FROM_MEASURE ? DISCOLOUR_UPPER_EDIT : DISCOLOUR_LOWER_EDIT,
                       "%9.3f", z);
      return 1;
    }
    default:
      return 0;
  }
}

// Levels the user set with the mode on survive a fresh block; in any other mode they follow the
// values passed in, ready as defaults when the dialog next opens.
void ResetDiscolourLevels(double lower, double upper) {
  if (settings.discolouration_mode == 1) return;
  settings.discolouration_lower = static_cast<float>(lower);
  settings.discolouration_upper = static_cast<float>(upper);
}

// Resets requested through grid_hooks reach the settings here only after this has run.
void InstallColourHooks() { grid_hooks.reset_discolour_levels = ResetDiscolourLevels; }
