// Copies in step as separate processes: barrier passes per second through
// the named shared memory, against two processes handing a turn flag back
// and forth in the same mapping with spinning atomics (the least a barrier
// between processes can cost). Also the processor time of a copy held at
// the barrier.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "app/sync.h"

namespace {

constexpr int kPasses = 100000;

std::string Name(const char* what) { return std::string("kirutaBench") + what + std::to_string(getpid()); }

void BM_BarrierPasses(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  const std::string name = Name("Barrier");
  for (auto _ : state) {
    SharedMemory m;
    if (!OpenSharedMemory(&m, name, SYNC_BARRIER_BYTES)) {
      state.SkipWithError("no shared memory");
      return;
    }
    std::memset(m.base, 0, SYNC_BARRIER_BYTES);
    std::span<uint8_t> b(static_cast<uint8_t*>(m.base), SYNC_BARRIER_BYTES);
    std::vector<pid_t> children;
    for (int s = 1; s < copies; ++s) {
      pid_t pid = fork();
      if (pid == 0) {
        for (int k = 0; k < kPasses; ++k) SyncBarrierOn(b, copies, s, SyncCopyYield);
        _exit(0);
      }
      children.push_back(pid);
    }
    for (int k = 0; k < kPasses; ++k) SyncBarrierOn(b, copies, 0, SyncCopyYield);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    CloseSharedMemory(&m, SHM_UNLINK_ALWAYS);
  }
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(kPasses) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarrierPasses)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The reference: one flag, each process spins until it is its turn.
void BM_TurnFlagReference(benchmark::State& state) {
  for (auto _ : state) {
    void* p = mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* turn = new (p) std::atomic<int32_t>(0);
    pid_t pid = fork();
    if (pid == 0) {
      for (int k = 0; k < kPasses; ++k) {
        while (turn->load(std::memory_order_acquire) != 1) {
        }
        turn->store(0, std::memory_order_release);
      }
      _exit(0);
    }
    for (int k = 0; k < kPasses; ++k) {
      turn->store(1, std::memory_order_release);
      while (turn->load(std::memory_order_acquire) != 0) {
      }
    }
    waitpid(pid, nullptr, 0);
    munmap(p, 64);
  }
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(kPasses) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TurnFlagReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A copy held 2 s at the barrier by a partner that never arrives: its
// processor time as a share of the wall time.
void BM_HeldCopyProcessorShare(benchmark::State& state) {
  const std::string name = Name("Held");
  double share = 0;
  for (auto _ : state) {
    SharedMemory m;
    if (!OpenSharedMemory(&m, name, SYNC_BARRIER_BYTES)) {
      state.SkipWithError("no shared memory");
      return;
    }
    std::memset(m.base, 0, SYNC_BARRIER_BYTES);
    std::span<uint8_t> b(static_cast<uint8_t*>(m.base), SYNC_BARRIER_BYTES);
    pid_t pid = fork();
    if (pid == 0) {
      SyncBarrierOn(b, 2, 0, SyncCopyYield);  // slot 1 never comes; ended by the control byte
      _exit(0);
    }
    usleep(2000000);
    std::atomic_ref<uint8_t>(b[1]).store(SYNC_ARRIVED);
    std::atomic_ref<uint8_t>(b[2]).store(SYNC_END);
    struct rusage usage {};
    wait4(pid, nullptr, 0, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    share = cpu / 2.0;
    CloseSharedMemory(&m, SHM_UNLINK_ALWAYS);
  }
  state.counters["core_share"] = share;
}
BENCHMARK(BM_HeldCopyProcessorShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
