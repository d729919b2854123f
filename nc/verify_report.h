// The verification report: after a check pass, the user's template
// "verify_form.def" filled from CheckResults ('$' variables, matched
// case-insensitively in a fixed order), or a short fixed report without a
// template; written under a FIXED or AUTO name, new or appended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/message_core.h"

// Writes the report; with no_open 0 it is opened with the desktop afterwards
// (as MayOpenResultFile allows). Returns 1 when the report was written.
int WriteVerifyReport(WindowId window, int32_t no_open);
// The indexes from..to whose flag is 1, "%02d" joined by ","; "None" when none.
void WriteCodeList(std::string* out, int32_t from, int32_t to, const uint8_t* flags, size_t count);
// " %02d:%02d:%02d" (hours from 100 on: " %d:%02d:%02d").
void WriteHms(std::string* out, long long seconds);
// The report's file name under the current settings (FIXED or AUTO) and the
// suffix in force ("txt" when the setting is not a bare extension).
std::string VerifyReportPath(const std::string& suffix);
// The setting's suffix when it is letters and digits only (at most 9), else "".
std::string UsableVerifySuffix(std::string_view suffix);
// One template line (without its line end) expanded, line end included.
std::string ExpandTemplateLine(std::string_view line);
