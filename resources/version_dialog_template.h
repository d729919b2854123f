// The template of the version and environment dialog (103).
#pragma once

#include "platform/dialog_host.h"

constexpr int32_t VERSION_DIALOG = 103;
void RegisterVersionDialogTemplate();
