// Result files for the user: one opener for all of them (NEW replaces the
// old file only when the new one is complete, APPEND appends, a missing
// folder is created, CP932 names are converted at the OS call), the rule
// for opening a file with the desktop afterwards, the needed-length file of
// a measuring run, the limit logs, and the closing of "alarm.txt" and the
// interference logs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct SafeWriter;

// One file being written. NEW goes through a safe writer: the file on disk
// is replaced at CloseResultFile; APPEND writes to the file itself.
struct ResultFile {
  SafeWriter* writer = nullptr;
  std::FILE* append_stream = nullptr;
  std::string cp932_path;
  int failed = 0;
};

// Opens `cp932_path` new (append 0) or for appending; the folder of the path
// is created when it is missing. With `report` 1 a failure shows "Write
// protect" with the path. Returns 1 or 0.
int OpenResultFile(ResultFile* file, int append, const std::string& cp932_path, int report);
int IsResultFileOpen(const ResultFile& file);
// Appends bytes; a failed write marks the file failed (the rest is dropped).
void WriteResultText(ResultFile* file, std::string_view text);
// Closes the file and, for NEW, puts it in place. Returns 1 when everything
// was written, 0 otherwise (a NEW file then leaves the old one untouched).
int CloseResultFile(ResultFile* file);

// What is asked to be opened afterwards.
enum ResultFileKind : int32_t {
  RESULT_REPORT = 0,
  RESULT_NEEDED_LENGTH = 1,
  RESULT_LIMIT_LOG = 2,
  RESULT_INTERFERENCE_LOG = 3,
  RESULT_ALARM_LOG = 4,
};
// 1 when a file of `kind` may be opened with the desktop: never in no-display
// mode nor with the command line's "-X6"; the report by `no_open`; the
// needed-length file not in a log run nor with `no_open`; the logs not with
// "-X5n"; "alarm.txt" only in the OPEN list mode.
int MayOpenResultFile(int32_t kind, int32_t no_open);
// Asks the desktop to open the file (absolute path, one argument). Returns
// what the desktop answered.
int OpenResultWithDesktop(const std::string& cp932_path);

// The AUTO rule: the path with its extension (after the last '.' of the last
// component; '\' and '/' separate, a 0x5C trail byte does not) replaced by
// `tail`, or `tail` appended when there is none.
std::string ReplaceExtensionForResult(std::string_view cp932_path, std::string_view tail);

// The needed-length file of a measuring run.
extern ResultFile length_report_file;
int OpenNeededLengthFile();
void WriteToolLengthLine(int32_t stopped_by_operator, int32_t alarm_code);
// Closes it; with may_open 1 it is opened afterwards as MayOpenResultFile allows.
void CloseNeededLengthFile(int32_t may_open);

// The limit log of the LIMITP and LIMITSP tools.
struct LimitLogState {
  ResultFile file;
  int32_t limit_log_lines = 0;
  int32_t limit_log_kind = 0;  // 1 "limitp.txt", 2 "limitsp.txt", 0 none
};
extern LimitLogState limit_log;
void OpenLimitLog(int32_t tool);
// Appends a line, opening the log first when needed (for the tool named by a
// "T%02d" line, else the current tool); exceeding lines are counted.
void WriteLimitLogText(const char* text);
// Closes the log and opens the file that this run wrote when it got lines.
void CloseLimitLog();

void CloseAlarmLog();
void CloseInterferenceLog();
