// Workpiece load (32784) from a preset path and the batch save (32786).
#include "app/file_commands.h"

FileCommandState file_commands;
int32_t last_work_load_result = WORK_LOAD_SKIPPED;
int32_t last_work_save_result = 0;

int32_t LoadWorkpieceCommand(WindowId, int32_t) { return last_work_load_result = WORK_LOAD_SKIPPED; }
int32_t SaveWorkpieceCommand(WindowId, int64_t) { return last_work_save_result = -1; }

int HandleFileCommand(WindowId window, int32_t command, int64_t argument, int64_t* result) {
  if (!IsFileCommandAvailable(command, argument)) return 0;
  if (command == 32784) LoadWorkpieceCommand(window, command);
  if (command == 32786) SaveWorkpieceCommand(window, argument);
  *result = 0;
  return 1;
}

int IsFileCommandAvailable(int32_t command, int64_t argument) {
  return command == 32784 || (command == 32786 && argument != 0);
}

void ResetFileCommandState() { file_commands = FileCommandState(); }
