// The run log "kiruta.log" in the settings' log folder ("" = the current
// directory): opened for appending at each use and closed after it. A record
// is one line: a time stamp with the path concerned, then entries appended to
// the same line (alarms, failure texts), then a line end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The open log stream (null while closed).
extern FILE* log_file;
// 1 once the log could not be opened (stderr has named its path); the job
// then ends as a failure.
extern int32_t log_write_failed;
// Records begun (time stamps written) since start-up: a caller tells from
// it whether a command it sent has logged its own failure.
extern int32_t log_records_started;

// Local time as the stamp shows it.
struct LogTime {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// Tests fix the stamp's time here; empty: the local time of the system.
extern void (*log_time_hook)(LogTime* time);

// The log's path: `log_dir` joined with "kiruta.log".
std::string LogFilePath();
// Opens "kiruta.log" for appending, creating the log folder when missing,
// without a failure message. 1 when open (already open counts).
int OpenLogFile();
// Writes "YYYY/MM/DD hh:mm:ss：" (the full-width colon of code page 932,
// bytes 0x81 0x46) and `text`, without a line end. 1 when written.
int WriteLogLine(std::string_view text);
// Appends bytes to the current line (alarm entries, failure texts, the line
// end). 1 when written.
int WriteLogText(std::string_view bytes);
void CloseLogFile();

// One whole record: opens, stamps `path`, appends `entry` (which brings its
// own line end, or gets one), closes. 1 when written.
int WriteLogRecord(std::string_view path, std::string_view entry);
