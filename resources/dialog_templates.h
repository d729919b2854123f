// The dialog templates of the settings dialogs, the colour dialogs and the
// work dialogs:
// title, controls (id, kind, container, grid cell) and texts in both
// languages. RegisterDialogTemplates hands them to the dialog host.
#pragma once

#include "platform/dialog_host.h"

void RegisterDialogTemplates();
// The work-definition and workpiece-operation dialogs (148 ... 275); also
// registered by RegisterDialogTemplates.
void RegisterWorkDialogTemplates();
