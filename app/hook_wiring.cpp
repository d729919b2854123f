// Start-up wiring of the hook tables: each module offers one Install...Hooks
// function, called here in the order of the layers.
#include "app/hook_wiring.h"

#include "app/command_line.h"
#include "app/editor.h"
#include "app/key_input.h"
#include "app/mouse_tools.h"
#include "app/file_commands.h"
#include "app/environment.h"
#include "app/sync.h"
#include "app/nc_output_hooks.h"
#include "app/nurbs_run_hooks.h"
#include "app/result_file_hooks.h"
#include "app/run_control.h"
#include "app/settings_dialogs.h"
#include "app/tool_magazine_window.h"
#include "app/status_panel_input.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/mouse_input.h"
#include "app/plugins.h"
#include "app/model_difference_paint.h"
#include "app/overlay_hooks.h"
#include "app/picture_commands.h"
#include "app/workpiece_display_hooks.h"
#include "cutting/tool_profile.h"
#include "display/colour_dialogs.h"
#include "display/view_camera.h"
#include "nc/cutter_comp.h"
#include "nc/look_ahead.h"

void WireApplicationHooks() {
  // Display.
  InstallViewGridHooks();
  InstallColourHooks();
  // Cutting.
  InstallToolGridHooks();
  // NC processing.
  InstallNurbsRunHooks();
  InstallNcOutputHooks();
  InstallCutterCompHooks();
  InstallLookAheadHooks();
  // Application shell.
  InstallCommandLineHooks();
  InstallResultFileHooks();
  InstallMainWindowHooks();
  InstallRunControlHooks();
  InstallFileCommandHooks();
  InstallMenuHooks();
  InstallStatusPanelHooks();
  InstallWorkpieceDisplayHooks();
  InstallModelDifferenceHooks();
  InstallEditorHooks();
  InstallKeyInputHooks();
  InstallMouseToolHooks();
  InstallEnvironmentHooks();
  InstallSyncHooks();
  InstallSettingsDialogHooks();
  InstallOverlayHooks();
  InstallToolMagazineHooks();
  // After the status panel: one dispatcher shares the mouse and the timers.
  InstallMouseInputHooks();
  InstallPictureCommandHooks();
  // After the editor and menus: the plug-ins fill entries they left empty.
  InstallPluginHooks();
}
