// Cutting worker threads and the per-step hand-off of bands. See
// cutting/cut_threads.h.
//
// Each band has an owner: with as many bands as threads (the stepped
// kernel), worker b cuts band b and the calling thread the last band, step
// after step, so that a band's rows (heights, attributes, line numbers) stay
// in one processor's cache; with more bands than threads each thread owns a
// run of neighbouring bands. A step publishes its band count under a new
// generation number in one word; every thread claims its own bands (one
// compare-and-swap on the band's own line, which its owner already holds)
// and then steals the bands still unclaimed, which belong to a thread that
// is late. The caller waits only for bands already claimed and running, so a
// worker that is not scheduled holds nobody up: it wakes later, finds its
// bands claimed (or a newer generation) and waits again. Results stay per
// band and are merged in band order, so they do not depend on who cut what.
//
// Workers spin briefly (steps follow each other within microseconds during
// a run) and then block, so parked workers cost nothing.
#include "cutting/cut_threads.h"

#include <algorithm>
#include <limits>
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
#include <x86intrin.h>
#define KIRUTA_CPU_RELAX() _mm_pause()
#else
#define KIRUTA_CPU_RELAX() std::this_thread::yield()
#endif

namespace {

std::thread cut_threads[MAX_CUT_BANDS];
int32_t running_threads = 0;

// The step being cut: generation (high bits), thread count and band count
// in one word, so that a thread never pairs one step's counts with another's
// generation. 46 bits of generation last for centuries of steps.
constexpr int kCountBits = 9;
constexpr uint64_t kCountMask = (uint64_t{1} << kCountBits) - 1;
static_assert(MAX_CUT_BANDS <= static_cast<int32_t>(kCountMask));
alignas(64) std::atomic<uint64_t> step_word{0};
alignas(64) std::atomic<int32_t> exiting{0};
// What a claimed band runs: published with the step, before its step word,
// and read only after a claim (the caller cannot publish another step while
// a claimed band is not done).
alignas(64) BandJob step_job = nullptr;
void* step_job_arg = nullptr;

// Per band: the last generation that claimed it and the last that finished
// it. Generations only grow, so a claim word below the step's generation
// means unclaimed.
struct alignas(64) BandSlot {
  std::atomic<uint64_t> claimed{0};
  // The caller reads this one, so it has a line apart from the claim word,
  // which only the owner touches while nobody steals.
  alignas(64) std::atomic<uint64_t> done{0};
};
BandSlot band_slots[MAX_CUT_BANDS];
uint64_t last_generation = 0;  // calling thread only
// Per band of the last step handed over: when the caller saw it done, in
// ticks after the step was published, or 0 when it was done before the
// caller finished its own bands (calling thread only).
uint32_t band_finish_ticks[MAX_CUT_BANDS] = {};

// Ticks of a fast clock (the time stamp counter where there is one), read
// by the calling thread only.
inline uint64_t TickClock() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(SteadyNanoseconds());
#endif
}

// Blocking side for the workers between steps. A worker announces itself
// (seq_cst) before it tests the step word under the mutex; a publisher
// stores the step word seq_cst and then tests the count, so either the
// sleeper sees the new step or the publisher sees the sleeper and wakes it
// under the mutex. (The library's atomic wait of this compiler can lose a
// wake-up, so it is not used.)
std::mutex park_mutex;
std::condition_variable park_cond;
alignas(64) std::atomic<int32_t> sleepers{0};

// Spins this many rounds before blocking (a round is one pause, some 20 to
// 50 ns: about 100 us). A spin of 10 us lost the bands altogether in the
// benchmarks: the pacing's probes found the workers parked, the caller
// cutting their bands, and kept to the calling thread.
constexpr int kSpinRounds = 4000;
// Rounds the caller waits for a band before it steals from its owner (about
// one or two microseconds: the bands of a balanced step end together).
constexpr int kStealRounds = 64;

uint64_t MakeStepWord(uint64_t gen, int32_t threads, int32_t count) {
  return (gen << (2 * kCountBits)) | (static_cast<uint64_t>(threads) << kCountBits) |
         static_cast<uint64_t>(count);
}
uint64_t GenerationOf(uint64_t word) { return word >> (2 * kCountBits); }
int32_t ThreadsOf(uint64_t word) { return static_cast<int32_t>((word >> kCountBits) & kCountMask); }
int32_t CountOf(uint64_t word) { return static_cast<int32_t>(word & kCountMask); }

// The bands thread t of `threads` owns: [*first, *last). The last thread is
// the caller, which thereby owns the last band.
void OwnedBands(int32_t t, int32_t threads, int32_t count, int32_t* first, int32_t* last) {
  *first = static_cast<int32_t>((static_cast<int64_t>(count) * t) / threads);
  *last = static_cast<int32_t>((static_cast<int64_t>(count) * (t + 1)) / threads);
}

bool Claim(int32_t band, uint64_t gen) {
  std::atomic<uint64_t>& w = band_slots[band].claimed;
  uint64_t v = w.load(std::memory_order_relaxed);
  while (v < gen)
    if (w.compare_exchange_weak(v, gen, std::memory_order_acquire, std::memory_order_relaxed))
      return true;
  return false;
}

void CutBand(int32_t band, uint64_t gen) {
  step_job(band, step_job_arg);
  band_slots[band].done.store(gen, std::memory_order_release);
}

// Bands still unclaimed (a late owner's), each victim's from its end, where
// its owner comes last.
void StealBands(int32_t t, int32_t threads, int32_t count, uint64_t gen) {
  for (int32_t n = 1; n < threads; ++n) {
    const int32_t v = (t + n) % threads;
    int32_t first, last;
    OwnedBands(v, threads, count, &first, &last);
    for (int32_t b = last - 1; b >= first; --b)
      if (Claim(b, gen)) CutBand(b, gen);
  }
}

// Thread t cuts its own bands of the step. With more bands than threads
// (small bands, as the sweeps make them) it then steals at once; with one
// band per thread only the caller steals, and only from a band that is late
// (see RunBandJobs): reading another band's claim word takes the line from
// its owner, whose next claim then has to fetch it back.
void CutStepBands(int32_t t, uint64_t word) {
  const uint64_t gen = GenerationOf(word);
  const int32_t threads = ThreadsOf(word);
  const int32_t count = CountOf(word);
  int32_t first, last;
  OwnedBands(t, threads, count, &first, &last);
  for (int32_t b = first; b < last; ++b)
    if (Claim(b, gen)) CutBand(b, gen);
  if (count > threads) StealBands(t, threads, count, gen);
}

// Waits for a step word other than `seen`; returns it.
uint64_t WaitForStep(uint64_t seen) {
  uint64_t w = step_word.load(std::memory_order_acquire);
  for (int n = 0; w == seen && n < kSpinRounds; ++n) {
    KIRUTA_CPU_RELAX();
    w = step_word.load(std::memory_order_acquire);
  }
  if (w != seen) return w;
  std::unique_lock<std::mutex> lock(park_mutex);
  sleepers.fetch_add(1, std::memory_order_seq_cst);
  while ((w = step_word.load(std::memory_order_seq_cst)) == seen) park_cond.wait(lock);
  sleepers.fetch_sub(1, std::memory_order_relaxed);
  return w;
}

void WakeWorkers() {
  if (sleepers.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> lock(park_mutex); }
    park_cond.notify_all();
  }
}

void CutWorkerMain(int32_t t, uint64_t seen) {
  for (;;) {
    seen = WaitForStep(seen);
    if (exiting.load(std::memory_order_acquire)) return;
    CutStepBands(t, seen);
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
  const uint64_t seen = step_word.load(std::memory_order_acquire);
  for (int32_t b = 0; b < wanted; ++b) {
    try {
      // Workers are numbered as they start: worker t owns band t.
      cut_threads[running_threads] = std::thread(CutWorkerMain, running_threads, seen);
      cut_bands[running_threads].is_thread = 1;
      ++running_threads;
    } catch (const std::system_error&) {
      // Fewer workers: the calling thread owns more bands.
    }
  }
  return running_threads;
}

void StopCutThreads() {
  exiting.store(1, std::memory_order_seq_cst);
  step_word.store(MakeStepWord(++last_generation, 0, 0), std::memory_order_seq_cst);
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
  // Publish the job before the step word (release); the seq_cst store pairs
  // with the sleepers' count.
  const int32_t threads = running_threads + 1;
  const uint64_t gen = ++last_generation;
  // Stored only when changed: the workers keep the line in their caches.
  if (step_job != job) step_job = job;
  if (step_job_arg != arg) step_job_arg = arg;
  const uint64_t published = TickClock();
  step_word.store(MakeStepWord(gen, threads, band_count), std::memory_order_seq_cst);
  WakeWorkers();
  CutStepBands(running_threads, MakeStepWord(gen, threads, band_count));
  for (int32_t b = 0; b < band_count; ++b) band_finish_ticks[b] = 0;
  // Wait for the other bands. Each round reads every done word that is not
  // yet seen (independent loads, so their misses overlap); a band not done
  // after kStealRounds rounds may belong to a worker that is not running,
  // so from then on the caller steals whatever is still unclaimed.
  int32_t pending = 0;
  int32_t waiting[MAX_CUT_BANDS];
  for (int32_t b = 0; b < band_count; ++b)
    if (band_slots[b].done.load(std::memory_order_acquire) != gen) waiting[pending++] = b;
  for (int n = 0; pending > 0; ++n) {
    if (n == kStealRounds) StealBands(running_threads, threads, band_count, gen);
    if (n < kSpinRounds) KIRUTA_CPU_RELAX();
    else std::this_thread::yield();
    int32_t left = 0;
    uint64_t now = 0;
    for (int32_t k = 0; k < pending; ++k) {
      if (band_slots[waiting[k]].done.load(std::memory_order_acquire) != gen) {
        waiting[left++] = waiting[k];
      } else {
        if (!now) now = TickClock();
        band_finish_ticks[waiting[k]] =
            static_cast<uint32_t>(std::min<uint64_t>(now - published, std::numeric_limits<uint32_t>::max()));
      }
    }
    pending = left;
  }
}

const uint32_t* LastBandFinishTicks() { return band_finish_ticks; }

void WakeCutThreads() {
  if (running_threads == 0) return;
  // An empty step: the workers wake, find no band and spin for the next.
  step_word.store(MakeStepWord(++last_generation, running_threads + 1, 0), std::memory_order_seq_cst);
  WakeWorkers();
}
