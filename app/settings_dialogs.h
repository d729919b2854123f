// The settings dialogs: their procedures (auto resize 127, hand-tool sizes
// 137, pitch 139, control point 155, expand rate 162, start-up state 207, NC
// optimisation 227, offset tables 234, block skip 236, work coordinates 263)
// and the commands that open them, the colour dialogs 217 and 218 included.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

// Dialog template ids.
enum SettingsDialogId : int32_t {
  AUTO_RESIZE_DIALOG = 127,
  HAND_TOOL_PARAMS_DIALOG = 137,
  PITCH_DIALOG = 139,
  CONTROL_POINT_DIALOG = 155,
  EXPAND_RATE_DIALOG = 162,
  STARTUP_STATE_DIALOG = 207,
  NC_OPTIMISATION_DIALOG = 227,
  OFFSET_TABLE_DIALOG = 234,
  BLOCK_SKIP_DIALOG = 236,
  WORK_COORDINATES_DIALOG = 263,
};

// 0: the D table (radius), 1: the H table (length).
extern int32_t offsets_dialog_kind;
// "Modify CTL-File" of the two table dialogs: one flag, 1 at start, kept
// while the program runs.
extern int32_t modify_ctl_file;
// The label of the status panel's value cell after a dialog command
// ("\tD-Code", "\tControl Point" ...) and the pitch cell's text; the status
// panel draws them.
extern std::string panel_cell_label;
extern std::string panel_pitch_text;

int64_t HandleAutoResizeDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleHandToolParamsDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandlePitchDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
// lparam: the double[3] to edit.
int64_t HandleControlPointDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleExpandRateDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleStartupStateDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleNcOptimisationDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleOffsetTableDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleBlockSkipDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
int64_t HandleWorkCoordinatesDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);

// The label of work coordinate entry n (1-200) as the dialog shows it.
std::string WorkCoordinateLabel(int32_t n);
// The tab label of offset page p (0-49) and work coordinate page p (0-19).
std::string OffsetTabLabel(int32_t page);
std::string WorkCoordinateTabLabel(int32_t page);

// The status panel's pitch cell ("\tPitch:%5.3f\t" of grid_pitch) redrawn
// on `window` (the main window).
void ShowPanelPitchCell(WindowId window);

// The dialog commands of the main window (122, 128, 138, 154, 208, 32779,
// 32812, 32819, 32841, 32842, 32852, 32884): 1 with *result set when `id`
// is one of them.
int HandleSettingsDialogCommand(WindowId window, int32_t id, int64_t argument, int64_t* result);
int IsSettingsDialogCommand(int32_t id);
// The optimisation run's dialog (227): 1 for GO.
int32_t RunNcOptimisationDialog();

// Registers the templates, adds the command handler of the main window and
// fills the run hook.
void InstallSettingsDialogHooks();
