// Cutting worker threads and the per-step hand-off of bands. See
// cutting/cut_threads.h.
//
// No thread owns a band. A step publishes its bands under a new generation
// number; the calling thread and every worker then claim bands from one
// atomic word (generation in the high half, next band in the low half) until
// none is left, cut what they claimed and count it done. The caller waits
// only for bands already claimed and running, so a worker that is not
// scheduled holds nobody up: it wakes later, finds the step's bands all
// claimed (or a newer generation) and goes back to sleep. Results stay per
// band and are merged in band order, so they do not depend on who cut what.
//
// Workers spin briefly (steps follow each other within microseconds during
// a run) and then block, so parked workers cost nothing.
#include "cutting/cut_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_cutting.h"
#include "common/types_settings.h"
#include "cutting/stamp_kernel.h"
#include "cutting/sweep_kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KIRUTA_CPU_RELAX() _mm_pause()
#else
#define KIRUTA_CPU_RELAX() std::this_thread::yield()
#endif

namespace {

std::thread cut_threads[MAX_CUT_BANDS];
int32_t running_threads = 0;

// The step being cut: its generation and next unclaimed band in one word,
// its band count, and the bands finished.
std::atomic<uint64_t> claim_word{0};
std::atomic<int32_t> step_band_count{0};
std::atomic<int32_t> bands_done{0};
std::atomic<uint32_t> generation{0};
std::atomic<int32_t> exiting{0};
// What a claimed band runs: published with the step, before its claim word.
std::atomic<BandJob> step_job{nullptr};
std::atomic<void*> step_job_arg{nullptr};

// Blocking side for the workers between steps. A worker announces itself
// (seq_cst) before it tests the generation under the mutex; a publisher
// stores the generation seq_cst and then tests the count, so either the
// sleeper sees the new step or the publisher sees the sleeper and wakes it
// under the mutex. (The library's atomic wait of this compiler can lose a
// wake-up, so it is not used.)
std::mutex park_mutex;
std::condition_variable park_cond;
std::atomic<int32_t> sleepers{0};

// Spins this many rounds before blocking.
constexpr int kSpinRounds = 4000;

uint64_t MakeClaim(uint32_t gen, uint32_t next) { return (static_cast<uint64_t>(gen) << 32) | next; }

// Claims and cuts bands of generation `gen` until none is left.
void CutClaimedBands(uint32_t gen) {
  const int32_t count = step_band_count.load(std::memory_order_acquire);
  uint64_t w = claim_word.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(w >> 32) != gen) return;
    const uint32_t next = static_cast<uint32_t>(w);
    if (next >= static_cast<uint32_t>(count)) return;
    if (!claim_word.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    step_job.load(std::memory_order_relaxed)(static_cast<int32_t>(next),
                                             step_job_arg.load(std::memory_order_relaxed));
    bands_done.fetch_add(1, std::memory_order_acq_rel);
    w = claim_word.load(std::memory_order_acquire);
  }
}

// Waits for a generation other than `seen`; returns it.
uint32_t WaitForStep(uint32_t seen) {
  uint32_t g = generation.load(std::memory_order_acquire);
  for (int n = 0; g == seen && !exiting.load(std::memory_order_relaxed) && n < kSpinRounds; ++n) {
    KIRUTA_CPU_RELAX();
    g = generation.load(std::memory_order_acquire);
  }
  if (g != seen || exiting.load(std::memory_order_acquire)) return g;
  std::unique_lock<std::mutex> lock(park_mutex);
  sleepers.fetch_add(1, std::memory_order_seq_cst);
  while ((g = generation.load(std::memory_order_seq_cst)) == seen && !exiting.load(std::memory_order_seq_cst))
    park_cond.wait(lock);
  sleepers.fetch_sub(1, std::memory_order_relaxed);
  return g;
}

void WakeWorkers() {
  if (sleepers.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> lock(park_mutex); }
    park_cond.notify_all();
  }
}

void CutWorkerMain(uint32_t seen) {
  for (;;) {
    seen = WaitForStep(seen);
    if (exiting.load(std::memory_order_acquire)) return;
    CutClaimedBands(seen);
  }
}

}  // namespace

int32_t ParseThreadBandCount(std::string_view value, int32_t processor_count) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                            value.back() == '\n'))
    value.remove_suffix(1);
  if (EqualsIgnoreCaseAscii(value, "NO") || EqualsIgnoreCaseAscii(value, "OFF")) return 0;
  if (EqualsIgnoreCaseAscii(value, "ON") || EqualsIgnoreCaseAscii(value, "YES"))
    return std::clamp(processor_count, 1, MAX_CUT_BANDS);
  const int n = AtoiC(value);
  return std::clamp(n, 0, MAX_CUT_BANDS);
}

void SetCutBandCount(int32_t bands) {
  worker_bands = std::clamp(bands, 0, MAX_CUT_BANDS);
  worker_threads_count = worker_bands > 0 ? worker_bands - 1 : 0;
  settings.worker_bands = worker_bands;
  settings.worker_threads_count = worker_threads_count;
}

int32_t StartCutThreads() {
  StopCutThreads();
  ResetBandPacing();
  ResetSweepPacing();
  if (worker_bands < 1) return 0;
  const int32_t wanted = std::clamp(worker_threads_count, 0, MAX_CUT_BANDS - 1);
  for (int32_t b = 0; b < MAX_CUT_BANDS; ++b) {
    cut_bands[b].index = b;
    cut_bands[b].is_thread = 0;
    cut_bands[b].state.store(BAND_IDLE, std::memory_order_relaxed);
  }
  exiting.store(0, std::memory_order_seq_cst);
  const uint32_t seen = generation.load(std::memory_order_acquire);
  for (int32_t b = 0; b < wanted; ++b) {
    try {
      cut_threads[b] = std::thread(CutWorkerMain, seen);
      // The band number only counts workers now: any band may be cut by any
      // thread.
      cut_bands[b].is_thread = 1;
      ++running_threads;
    } catch (const std::system_error&) {
      // Fewer workers: the calling thread claims more bands.
    }
  }
  return running_threads;
}

void StopCutThreads() {
  exiting.store(1, std::memory_order_seq_cst);
  generation.fetch_add(1, std::memory_order_seq_cst);
  {
    std::lock_guard<std::mutex> lock(park_mutex);
  }
  park_cond.notify_all();
  for (int32_t b = 0; b < MAX_CUT_BANDS; ++b) {
    if (cut_threads[b].joinable()) cut_threads[b].join();
    cut_bands[b].is_thread = 0;
    cut_bands[b].state.store(BAND_IDLE, std::memory_order_relaxed);
  }
  exiting.store(0, std::memory_order_seq_cst);
  running_threads = 0;
}

int32_t CountRunningCutThreads() { return running_threads; }

void RunCutBands(int32_t band_count) {
  RunBandJobs(band_count, [](int32_t band, void*) { CutRowBand(&cut_bands[band]); }, nullptr);
}

void RunBandJobs(int32_t band_count, BandJob job, void* arg) {
  band_count = std::clamp(band_count, 0, MAX_CUT_BANDS);
  if (band_count == 0 || !job) return;
  if (running_threads == 0) {
    for (int32_t b = 0; b < band_count; ++b) job(b, arg);
    return;
  }
  // Publish: the job, the count and the cleared done counter before the
  // claim word (release), then the generation that wakes the workers.
  const uint32_t gen = generation.load(std::memory_order_relaxed) + 1;
  step_job.store(job, std::memory_order_relaxed);
  step_job_arg.store(arg, std::memory_order_relaxed);
  step_band_count.store(band_count, std::memory_order_relaxed);
  bands_done.store(0, std::memory_order_relaxed);
  claim_word.store(MakeClaim(gen, 0), std::memory_order_release);
  generation.store(gen, std::memory_order_seq_cst);
  WakeWorkers();
  CutClaimedBands(gen);
  // Every band is claimed now; wait for the ones other threads still cut.
  for (int n = 0; bands_done.load(std::memory_order_acquire) < band_count; ++n) {
    if (n < kSpinRounds) KIRUTA_CPU_RELAX();
    else std::this_thread::yield();
  }
}
