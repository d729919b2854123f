// Progress service for long operations on the user-interface thread: a small
// modeless progress window (bar 1037, text 1053) or, with the no-display
// flag, the owner window's title; plus PumpOneMessage, which keeps the window
// alive from inside such loops.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/message_core.h"

// One indication at a time.
extern uint64_t progress_total;      // at least 1
// Units done. Atomic: the offset's worker threads step it while the
// user-interface thread shows it.
extern std::atomic<uint64_t> progress_counter;
extern double progress_factor;       // 1000 / total
extern int32_t progress_permille;    // last computed, 0..1000
extern int32_t progress_shown;       // last value shown
extern int32_t progress_zero_shown;  // 0.0 % has been shown
extern WindowId progress_window;     // the progress window, or the owner in no-display mode
extern std::string progress_title;   // title in no-display mode (CP932)
extern int32_t progress_update_count;
extern int32_t progress_update_interval;
extern int64_t progress_last_clock;  // platform clock, ms
// settings.progress_name ("PROGRESS NAME") replaces the title in no-display
// mode when it is not empty.

extern int64_t last_pump_clock;  // platform clock of the last pump pass, ms

// Kinds of BeginProgress.
enum ProgressKind : int32_t {
  PROGRESS_FILE_SIZE = 0,       // the size in bytes of the file at the path
  PROGRESS_COUNT = 1,           // the count given
  PROGRESS_READER_BLOCKS = 2,   // the reader plug-in's total block count
  PROGRESS_MEMORY_PROGRAM = 1000,  // the size of the NC program held in memory
};

// Where the progress service asks about the NC source and the reader plug-in,
// which live above this layer. Unset entries count as "no".
struct ProgressSources {
  // The active reader plug-in's KRREADTOTALBLOCK (null when no reader plug-in
  // is active or it lacks the entry). Returns 1 with *total set.
  int (*reader_total_blocks)(const char* cp932_path, uint32_t* total) = nullptr;
  // 1 when a reader plug-in (not the built-in reader) reads the program.
  int (*reader_plugin_active)() = nullptr;
  // The size of the NC program held in memory (run type MEMORY with a loaded
  // text), or -1 when it is not held in memory.
  int64_t (*memory_program_size)() = nullptr;
};
extern ProgressSources progress_sources;

// Dialog and control ids of the progress window.
constexpr int32_t PROGRESS_DIALOG_ID = 222;
constexpr int32_t PROGRESS_BAR_ITEM = 1037;
constexpr int32_t PROGRESS_TEXT_ITEM = 1053;

// Starts an indication (see ProgressKind for the total). Titles are CP932.
void BeginProgress(WindowId owner, int32_t kind, int64_t count, std::string_view cp932_path,
                   std::string_view japanese_title, std::string_view english_title);
// Adds n to the counter and returns n (any thread).
int64_t AddProgress(int64_t n);
void StepProgress();
uint64_t GetProgress();
// Refreshes the bar and text, or the title (paced to about 700 ms).
void UpdateProgress();
// Destroys the progress window (nothing in no-display mode).
void EndProgress();
// Puts the window back at the top-left corner of the drawing area.
void MoveProgressDialog(WindowId main_window);
// 1 while a progress window (not the title form) is alive.
int IsProgressWindowOpen();

// The progress of reading an NC program; the Update/End twins act only when
// an indication was started.
void BeginReadProgress(WindowId owner, std::string_view cp932_path, std::string_view japanese_title,
                       std::string_view english_title);
void UpdateReadProgress();
void EndReadProgress();

// The handler of the progress window (command 1 refreshes, 2 cancels).
int64_t HandleProgressDialog(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam);

// At most once every 3000 ms of the platform clock (or when the clock went
// back) removes one message and dispatches it when it is not a timer message
// and CanDispatchPumpedMessages(); otherwise the message is dropped.
void PumpOneMessage();
