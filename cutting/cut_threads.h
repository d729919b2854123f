// Cutting worker threads of a normal run: one std::thread per band but the
// last, started by StartCutThreads and joined by StopCutThreads. Between
// steps a worker waits on the step word (a short spin, then a blocking
// wait); no thread is ever suspended or killed.
#pragma once

#include <cstdint>
#include <string_view>

// "threadnc": "NO" or "OFF" 0 bands, "ON" or "YES" the processor count (at
// least 1), otherwise the number given (below 1: no bands). Clamped to
// MAX_CUT_BANDS.
int32_t ParseThreadBandCount(std::string_view value, int32_t processor_count);
// Sets worker_bands and worker_threads_count (bands - 1), clamped to
// 0..MAX_CUT_BANDS, and mirrors them into the settings record.
void SetCutBandCount(int32_t bands);

// Starts worker_threads_count workers and waits until each has parked.
// A worker that cannot be started leaves its band to the calling thread.
// Returns the number of workers running.
int32_t StartCutThreads();
// Ends and joins every worker.
void StopCutThreads();
// Workers currently running.
int32_t CountRunningCutThreads();

// Runs bands 0..band_count-1 of the step set up in kernel_step: bands owned
// by a worker are handed over, the others and the last band run on the
// calling thread; returns when every band is done.
void RunCutBands(int32_t band_count);

// Runs job(0..band_count-1, arg) the same way: each band once; every thread
// (the caller included) owns a run of neighbouring bands, the same for the
// same counts, cuts those and then steals the unclaimed bands of a late
// thread; returns when all are done. The job must write only what its band
// owns.
using BandJob = void (*)(int32_t band, void* arg);
void RunBandJobs(int32_t band_count, BandJob job, void* arg);
// For each band of the last RunBandJobs with worker threads: when the caller
// saw it done, in clock ticks after the hand-off (the time stamp counter
// where there is one), or 0 when it was done before the caller's own bands
// were. Balancing the bands of the next steps reads it.
const uint32_t* LastBandFinishTicks();
// Wakes the parked workers without work, so that the bands handed over next
// find them spinning (a step on the bands after a while without them).
void WakeCutThreads();
