// The platform clock: steady in the program, virtual in tests.
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

// <chrono> cannot be compiled with the CP932 execution character set (its
// "µs" literal has no CP932 form), so the POSIX clock is used directly.

namespace {
std::atomic<int> virtual_on{0};
std::atomic<int64_t> virtual_ms{0};

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t SteadyMs() {
  static const int64_t start = MonotonicMs();
  return MonotonicMs() - start;
}
}  // namespace

int64_t GetClockMs() { return virtual_on.load() ? virtual_ms.load() : SteadyMs(); }

void UseVirtualClock(int64_t start_ms) {
  virtual_ms.store(start_ms);
  virtual_on.store(1);
}

void UseSteadyClock() { virtual_on.store(0); }

int UsingVirtualClock() { return virtual_on.load(); }

void SetVirtualClock(int64_t ms) { virtual_ms.store(ms); }

void AdvanceVirtualClock(int64_t ms) {
  if (ms > 0) virtual_ms.fetch_add(ms);
}

void SleepMs(int64_t ms) {
  if (ms <= 0) return;
  if (virtual_on.load()) {
    virtual_ms.fetch_add(ms);
    return;
  }
  SleepRealMs(ms);
}

void SleepRealMs(int64_t ms) {
  if (ms <= 0) return;
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  timespec rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}
