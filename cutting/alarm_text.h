// Alarm texts: the English and Japanese wording of every alarm code, and
// its output, either a message box (title the alarm, message the NC program
// path) or, in log runs, a "(line) - text" entry in the run log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/message_core.h"

// The formatted texts of codes 104 to 107 fit a buffer of this size.
constexpr size_t ALARM_TEXT_BUFFER_SIZE = 256;

// Words `code` for a box (to_log 0) or for the run log (to_log 1) from the
// current state (controller G00 mode, the move flag, the recorded cut class,
// the spindle range, the NC error). Returns 1, or 0 for a code outside the
// table (the texts are then cleared).
int ComposeAlarmTexts(int32_t code, int32_t to_log, std::string* english, std::string* japanese);

// Words `code` and reports it. `owner` is the main window, `text` the box's
// message (the NC program path). A code outside the table does nothing.
void ShowAlarmMessage(WindowId owner, int32_t to_log, std::string_view text, int32_t code);

// to_log 0: a topmost message box owned by `owner` with `text` as message and
// the alarm text (picked by english_texts) as title. to_log 1: "(%d) - " with
// read_line_no and the alarm text unchanged to the run log, no line end (the
// caller ends the line and closes the log).
void ReportAlarm(WindowId owner, int32_t to_log, std::string_view text, std::string_view english,
                 std::string_view japanese);

// Where log-run alarm entries go: the open run log "kiruta.log". The
// application installs the run log's writer; while none is installed the
// entries are dropped. Returns 1 when written.
using AlarmLogWriter = int (*)(std::string_view bytes);
extern AlarmLogWriter alarm_log_writer_hook;
