// The run log "kiruta.log": one append-mode open per record, a local-time
// stamp in the system's own format, entries appended to the same line.
#include "app/run_log.h"

#include <ctime>

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_settings.h"
#include "platform/shell_helpers.h"

FILE* log_file = nullptr;
int32_t log_write_failed = 0;
int32_t log_records_started = 0;
void (*log_time_hook)(LogTime*) = nullptr;

namespace {

constexpr const char* kLogName = "kiruta.log";

void LocalLogTime(LogTime* t) {
  if (log_time_hook) {
    log_time_hook(t);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  t->year = parts.tm_year + 1900;
  t->month = parts.tm_mon + 1;
  t->day = parts.tm_mday;
  t->hour = parts.tm_hour;
  t->minute = parts.tm_min;
  t->second = parts.tm_sec;
}

}  // namespace

std::string LogFilePath() { return settings.log_dir.empty() ? std::string(kLogName) : JoinPath(settings.log_dir, kLogName); }

int OpenLogFile() {
  if (log_file) return 1;
  const std::string path = LogFilePath();
  log_file = OpenFileForWrite(1, path, settings.log_dir, 0);
  if (log_file) return 1;
  // No message box: the log serves jobs nobody watches. The job still must
  // not end as a success with its records lost, so stderr names the path once.
  if (!log_write_failed) std::fprintf(stderr, "kiruta: %s: the log cannot be written\n", Cp932ToUtf8(path).c_str());
  log_write_failed = 1;
  return 0;
}

int WriteLogText(std::string_view bytes) {
  if (!log_file) return 0;
  // Tested after the null check, so empty text counts as written only while the log is open.
  if (bytes.empty()) return 1;
  return std::fwrite(bytes.data(), 1, bytes.size(), log_file) == bytes.size() ? 1 : 0;
}

int WriteLogLine(std::string_view text) {
  LogTime t;
  LocalLogTime(&t);
  // "：" is written as its code-page-932 bytes whatever the source encoding.
  std::string line = FormatC("%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  line += "\x81\x46";
  line += text;
  if (log_file) ++log_records_started;
  return WriteLogText(line);
}

void CloseLogFile() {
  if (!log_file) return;
  std::fclose(log_file);
  log_file = nullptr;
}

int WriteLogRecord(std::string_view path, std::string_view entry) {
  // A caller that already holds the stream open keeps it: the record then leaves it open for
  // further entries.
  const int was_open = log_file != nullptr;
  if (!OpenLogFile()) return 0;
  int ok = WriteLogLine(path);
  if (ok) ok = WriteLogText(entry);
  if (ok && (entry.empty() || entry.back() != '\n')) ok = WriteLogText("\n");
  if (!was_open) CloseLogFile();
  return ok;
}
