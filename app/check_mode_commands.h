// The main menu's switches and radio groups: display toggles, stop modes,
// the four check modes, the colour and difference display modes, the save
// and data levels. Each command ends with the menu's check marks redrawn.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

// 1 when `id` is one of the commands below.
int IsCheckModeCommand(int32_t id);
// Runs it; returns 0 (the window procedure's result), also for other ids.
int64_t HandleCheckModeCommand(WindowId window, int32_t id);
