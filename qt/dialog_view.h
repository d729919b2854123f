// The Qt view of host dialogs: the template's controls as widgets in Qt
// layouts, sized to their texts in the user-interface font. The view mirrors
// the dialog's items (texts, checks, enabling, showing, tabs, swatch colours,
// title, topmost) and only posts the user's input to the dialog; the dialog
// is window-modal to its owner while the host's own modal loop runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_core.h"

class QWidget;

// Fills dialog_view_hooks (the Qt back end calls it at start; the reset at
// stop empties them).
void InstallQtDialogView();
void RemoveQtDialogView();
// The widget of a dialog's view, or of one of its items (null when none).
QWidget* QtDialogWidget(WindowId dialog);
QWidget* QtDialogItemWidget(WindowId dialog, int32_t item);
// Shows a rectangle of a surface a dialog presents in its drawn area (a
// dialog without one shows nothing).
void QtPresentDialogSurface(WindowId dialog, const uint32_t* pixels, int32_t stride, int32_t width, int32_t height,
                            const WindowRect& rect);
// Texts that do not fit their widgets and characters the user-interface font
// lacks, one line each (UTF-8); empty when all is well.
std::vector<std::string> CheckQtDialogTexts(WindowId dialog);
