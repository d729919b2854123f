// The picture outputs wired into the shell: commands 32815 (print) and 32889
// (save the view as PNG), the entries the key handling calls for Ctrl+C,
// Ctrl+P and P, the save dialog of the view image and the printer set-up
// freed at shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

constexpr int32_t CMD_PRINT_VIEW = 32815;
constexpr int32_t CMD_SAVE_VIEW_IMAGE = 32889;

// What the key handling calls (it tests the conditions: a workpiece, the
// main window in front, Ctrl held, a display). Each needs a workpiece and
// does nothing without one, except that P then only repaints.
// Ctrl+C: the view to the clipboard. 1 when copied.
int CopyViewToClipboardCommand(WindowId window);
// Ctrl+P: the view to "tmp.png", opened with the desktop's viewer. 1 when written.
int OpenViewInViewerCommand(WindowId window);
// P (when Ctrl+P does not apply): one detailed repaint, every node with Shift.
void RefreshViewInDetailCommand(WindowId window, int shift);

// The save dialog of the view image: ShowSaveFileDialog (app/file_dialogs.h)
// with kind 3, the folder settings.dmf_dir and the proposed name
// file_commands.image_proposed_name, which receives the chosen path; 1 when
// a file was chosen. A preset name (file_commands.file_preset, batch jobs)
// is taken without a dialog. Tests may replace the entry; empty, only a
// preset name saves.
using SaveFileDialogFunction = int32_t (*)(WindowId owner, int32_t kind, std::string* folder, std::string* path);
extern SaveFileDialogFunction show_save_file_dialog_hook;

// Adds the command handler and fills picture_output_hooks.ask_image_path
// and main_window_hooks.free_printer_setup.
void InstallPictureCommandHooks();
