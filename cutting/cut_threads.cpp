// Cutting worker threads and the per-step hand-off of bands. See
// cutting/cut_threads.h.
//
// Hand-off: the calling thread writes the step parameters and the band's
// rows, then stores BAND_WORK with release; the worker takes it with acquire,
// cuts, and stores BAND_DONE with release; the caller takes that with
// acquire before it reads the band's results and sets BAND_IDLE. Both sides
// spin briefly (steps follow each other within microseconds during a run)
// and then block, so parked workers cost nothing.
#include "cutting/cut_threads.h"

#include <algorithm>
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

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KIRUTA_CPU_RELAX() _mm_pause()
#else
#define KIRUTA_CPU_RELAX() std::this_thread::yield()
#endif

namespace {

std::thread cut_threads[MAX_CUT_BANDS];
int32_t running_threads = 0;

// Blocking side of the hand-off: per band a mutex, a condition and the count
// of threads asleep on it. A thread announces itself (seq_cst) before it
// tests the state under the mutex; a state change is stored seq_cst and then
// tested against the count, so either the sleeper sees the new state or the
// changer sees the sleeper and wakes it under the mutex. (The library's
// atomic wait of this compiler can lose a wake-up, so it is not used.)
struct BandParking {
  std::mutex mutex;
  std::condition_variable cond;
  std::atomic<int32_t> sleepers{0};
};
BandParking band_parking[MAX_CUT_BANDS];

// Spins this many rounds before blocking.
constexpr int kSpinRounds = 4000;

// Waits while the state equals one of the two values; returns the new state.
int32_t WaitWhile(int32_t b, int32_t a, int32_t c) {
  std::atomic<int32_t>& state = cut_bands[b].state;
  int32_t s = state.load(std::memory_order_acquire);
  for (int n = 0; (s == a || s == c) && n < kSpinRounds; ++n) {
    KIRUTA_CPU_RELAX();
    s = state.load(std::memory_order_acquire);
  }
  if (s != a && s != c) return s;
  BandParking& park = band_parking[b];
  std::unique_lock<std::mutex> lock(park.mutex);
  park.sleepers.fetch_add(1, std::memory_order_seq_cst);
  while ((s = state.load(std::memory_order_seq_cst)) == a || s == c) park.cond.wait(lock);
  park.sleepers.fetch_sub(1, std::memory_order_relaxed);
  return s;
}

// Stores a new state of band b and wakes a thread asleep on it.
void SetBandState(int32_t b, int32_t value) {
  cut_bands[b].state.store(value, std::memory_order_seq_cst);
  BandParking& park = band_parking[b];
  if (park.sleepers.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> lock(park.mutex); }
    park.cond.notify_all();
  }
}

void CutWorkerMain(int32_t b) {
  BandRecord* band = &cut_bands[b];
  for (;;) {
    SetBandState(b, BAND_DONE);
    const int32_t s = WaitWhile(b, BAND_DONE, BAND_IDLE);
    if (s == BAND_EXIT) return;
    CutRowBand(band);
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
  if (worker_bands < 1) return 0;
  const int32_t wanted = std::clamp(worker_threads_count, 0, MAX_CUT_BANDS - 1);
  for (int32_t b = 0; b < MAX_CUT_BANDS; ++b) {
    cut_bands[b].index = b;
    cut_bands[b].is_thread = 0;
    cut_bands[b].state.store(BAND_IDLE, std::memory_order_relaxed);
  }
  for (int32_t b = 0; b < wanted; ++b) {
    BandRecord& band = cut_bands[b];
    band.first_row = 0;
    band.last_row = -1;
    band.state.store(BAND_WORK, std::memory_order_release);
    try {
      cut_threads[b] = std::thread(CutWorkerMain, b);
      band.is_thread = 1;
      ++running_threads;
    } catch (const std::system_error&) {
      // The band runs on the calling thread instead.
      band.state.store(BAND_IDLE, std::memory_order_relaxed);
    }
  }
  // Wait until every worker has parked.
  for (int32_t b = 0; b < wanted; ++b) {
    BandRecord& band = cut_bands[b];
    if (!band.is_thread) continue;
    WaitWhile(b, BAND_WORK, BAND_WORK);
    band.state.store(BAND_IDLE, std::memory_order_relaxed);
  }
  return running_threads;
}

void StopCutThreads() {
  for (int32_t b = 0; b < MAX_CUT_BANDS; ++b) {
    BandRecord& band = cut_bands[b];
    if (!band.is_thread) continue;
    SetBandState(b, BAND_EXIT);
    if (cut_threads[b].joinable()) cut_threads[b].join();
    band.is_thread = 0;
    band.state.store(BAND_IDLE, std::memory_order_relaxed);
  }
  running_threads = 0;
}

int32_t CountRunningCutThreads() { return running_threads; }

void RunCutBands(int32_t band_count) {
  band_count = std::clamp(band_count, 0, MAX_CUT_BANDS);
  if (band_count == 0) return;
  const int32_t last = band_count - 1;
  for (int32_t b = 0; b < last; ++b) {
    BandRecord& band = cut_bands[b];
    if (!band.is_thread) continue;
    SetBandState(b, BAND_WORK);
  }
  for (int32_t b = 0; b < last; ++b)
    if (!cut_bands[b].is_thread) CutRowBand(&cut_bands[b]);
  CutRowBand(&cut_bands[last]);
  for (int32_t b = 0; b < last; ++b) {
    BandRecord& band = cut_bands[b];
    if (!band.is_thread) continue;
    WaitWhile(b, BAND_WORK, BAND_WORK);
    band.state.store(BAND_IDLE, std::memory_order_relaxed);
  }
}
