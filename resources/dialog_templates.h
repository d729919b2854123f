// The dialog templates of the settings dialogs and the colour dialogs:
// title, controls (id, kind, container, grid cell) and texts in both
// languages. RegisterDialogTemplates hands them to the dialog host.
#pragma once

#include "platform/dialog_host.h"

void RegisterDialogTemplates();
