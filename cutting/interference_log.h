// Interference logs: "interference.txt" (one entry per interfering motion:
// the kinds recorded, then the block) and "interference2.txt" (one line per
// interfering step, used only when the user has created that file), and the
// signal of an interference (sound, tool magazine repaint).
//
// Both logs share one stream, interference_report.interference_log, written
// through a safe writer: the file on disk is replaced only when the stream is
// closed with CloseInterferenceStream, so a failed or abandoned run never
// leaves a half-written log over the previous one.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/types_run.h"

constexpr const char* INTERFERENCE_LOG_NAME = "interference.txt";
constexpr const char* INTERFERENCE2_LOG_NAME = "interference2.txt";

// Words of InterferenceKind in each log.
const char* InterferenceWord(int32_t kind);   // "interference.txt"
const char* Interference2Word(int32_t kind);  // "interference2.txt"

// Start of every run (normal, fast, plug-in): a stream left open is
// discarded, "interference2.txt" mode is decided afresh, the kinds and
// interference_found are cleared. Without this a fast run after a normal run
// that used "interference2.txt" would log nothing at all.
void BeginInterferenceRun();

// When a pause-mode condition holds: "interference2.txt" present in the
// current directory makes it the log (truncated, with its header); absent
// leaves interference2_mode 0. Nothing when a log is already open.
void OpenInterference2Log();

// Appends the NC line header (when the line changed) and the kinds of this
// step to "interference2.txt", then ":".
void LogInterference2();
// Completes the step's line: "%d/%d:X%fY%fZ%f\n" (step from 1, step count,
// tool position).
void LogInterference2Position(int32_t step, int32_t steps, const double position[3]);

// After an interfering motion: one entry to "interference.txt" (unless
// interference2_mode), then clears the kinds and signals the interference.
void LogInterference();

// Appends bytes to the open stream (nothing while none is open).
int WriteInterferenceLog(std::string_view bytes);
// Closes the open stream and puts the file in place. Returns 1 when a file
// was written, 0 when none was open or writing failed (the old file is then
// untouched), and sets the stream to null in either case.
int CloseInterferenceStream();
// Drops the open stream without touching the file on disk.
void DiscardInterferenceStream();

// The tool magazine window's repaint after an interference: `paint_now` 1
// asks for an immediate paint (0 in no-display mode); the redraw request is
// set in any case. Installed by the application while the window is shown.
using MagazineRepaintHook = void (*)(int32_t paint_now);
extern MagazineRepaintHook interference_magazine_repaint_hook;
