// The run log "kiruta.log".
#include "app/run_log.h"

FILE* log_file = nullptr;
void (*log_time_hook)(LogTime*) = nullptr;

std::string LogFilePath() { return "kiruta.log"; }
int OpenLogFile() { return 0; }
int WriteLogLine(std::string_view) { return 0; }
int WriteLogText(std::string_view) { return 0; }
void CloseLogFile() {}
int WriteLogRecord(std::string_view, std::string_view) { return 0; }
