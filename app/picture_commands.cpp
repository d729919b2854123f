// The picture outputs in the shell. See picture_commands.h.
#include "app/picture_commands.h"

#include "app/file_commands.h"
#include "app/file_dialogs.h"
#include "app/main_window.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "display/picture_output.h"
#include "platform/backend.h"

// Joins the view's print, save, clipboard and viewer outputs to the shell. Menu ids pass through
// HandlePictureCommand, while the key commands call their functions directly; clipboard and viewer
// stop at 0 without a workpiece. The path of a saved view comes from AskImagePath, which shares
// the preset flag and proposed name in file_commands with other file commands.
SaveFileDialogFunction show_save_file_dialog_hook = ShowSaveFileDialog;

namespace {

int AskImagePath(WindowId window, std::string* cp932_path) {
  FileCommandState& f = file_commands;
  if (!f.file_preset) {
    if (!show_save_file_dialog_hook ||
        show_save_file_dialog_hook(window, SAVE_IMAGE, &settings.dmf_dir, &f.image_proposed_name) != 1)
      return 0;
  }
  // A preset serves one save: it is cleared even when the name proves empty, so the next save asks
  // again.
  f.file_preset = 0;
  if (f.image_proposed_name.empty()) return 0;
  *cp932_path = f.image_proposed_name;
  return 1;
}

// Both ids count as handled whatever the print or save gave; for other ids *result stays
// untouched.
int HandlePictureCommand(WindowId window, int32_t id, int64_t, int64_t* result) {
  switch (id) {
    case CMD_PRINT_VIEW: {
      const int32_t r = PrintView(window);
      // The back end now keeps a printer set-up to free at shutdown.
      if (r != PRINT_NO_PRINTER) print_setup_done = 1;
      *result = 0;
      return 1;
    }
    case CMD_SAVE_VIEW_IMAGE:
      SaveViewImage(window);
      *result = 0;
      return 1;
    default:
      return 0;
  }
}

int OwnsPictureCommand(int32_t id) { return id == CMD_PRINT_VIEW || id == CMD_SAVE_VIEW_IMAGE; }

}  // namespace

int CopyViewToClipboardCommand(WindowId window) {
  if (work_state == WORK_NONE) return 0;
  return CopyViewToClipboard(window);
}

int OpenViewInViewerCommand(WindowId window) {
  if (work_state == WORK_NONE) return 0;
  return OpenViewInViewer(window);
}

void RefreshViewInDetailCommand(WindowId window, int shift) { RenderViewInDetail(window, shift); }

void InstallPictureCommandHooks() {
  picture_output_hooks.ask_image_path = AskImagePath;
  main_window_hooks.free_printer_setup = FreePrinterSetup;
  AddCommandHandler(HandlePictureCommand, OwnsPictureCommand);
}
