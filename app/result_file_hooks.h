// The report command (32773) and the wiring of the result files into the
// run's hook table.
#pragma once

#include <cstdint>

#include "platform/message_core.h"

constexpr int32_t CMD_REPORT = 32773;

// Command 32773: the check pass, then the verification report; `no_open` 1
// (the batch driver's lParam) keeps the report closed. Returns 1 when a
// report was written.
int64_t HandleReportCommand(WindowId window, int64_t no_open);

// Fills the result-file entries of RunHooks (needed-length file, tool
// lines, limit log, alarm and interference logs).
void InstallResultFileHooks();
