// The barrier and the position record over named shared memory. Other
// processes read and write the same bytes, so every access goes through
// std::atomic_ref; the state of the position record is stored last with
// release order.
#include "app/sync.h"

#include <sched.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "common/types_settings.h"
#include "platform/backend.h"
#include "platform/message_core.h"

SharedMemory sync_barrier_mapping;
SharedMemory sync_position_mapping;

namespace {

std::atomic<int32_t> close_requested{0};

uint8_t Load(std::span<uint8_t> b, int32_t i) {
  return std::atomic_ref<uint8_t>(b[static_cast<size_t>(i)]).load(std::memory_order_acquire);
}
void Store(std::span<uint8_t> b, int32_t i, uint8_t v) {
  std::atomic_ref<uint8_t>(b[static_cast<size_t>(i)]).store(v, std::memory_order_release);
}

// Every slot below `total` that takes part becomes released, then our own runs.
void Release(std::span<uint8_t> b, int32_t total, int32_t slot) {
  for (int32_t i = 0; i < total; ++i)
    if (Load(b, i) != SYNC_ABSENT) Store(b, i, SYNC_RELEASED);
  Store(b, slot, SYNC_RUNNING);
}

void SleepMicroseconds(long us) {
  struct timespec t {0, us * 1000};
  while (nanosleep(&t, &t) != 0) {
  }
}

// The waiting copy: a few turns of the scheduler while the others are near,
// then short sleeps, so a copy held at the barrier costs almost no processor.
// The window's events are turned into messages (nothing dispatched), so a
// close asked for meanwhile can end the wait.
}  // namespace

void SyncCopyYield(int64_t spins) {
  if (spins < 200) {
    sched_yield();
    return;
  }
  SleepMicroseconds(spins < 1000 ? 100 : 1000);
  if (spins % 16 == 0) {
    if (CurrentBackend() && CurrentBackend()->poll_input) CurrentBackend()->poll_input();
    if (HasQueuedMessage(MSG_CLOSE)) RequestSyncClose();
  }
}

namespace {

std::span<uint8_t> BarrierBytes() {
  if (!sync_barrier_mapping.base) return {};
  return {static_cast<uint8_t*>(sync_barrier_mapping.base), SYNC_BARRIER_BYTES};
}

SyncPositionRecord* PositionRecord() { return static_cast<SyncPositionRecord*>(sync_position_mapping.base); }

struct sigaction previous_term {};
bool term_handler_installed = false;

void OnTerm(int) { close_requested.store(1, std::memory_order_relaxed); }

// Headless copies have no event loop to turn SIGTERM into a close: while
// one waits at the barrier a handler notes it, and the wait ends.
void CatchTermWhileWaiting(bool on) {
  if (!UsingHeadlessBackend()) return;
  if (on && !term_handler_installed) {
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    term_handler_installed = sigaction(SIGTERM, &sa, &previous_term) == 0;
  } else if (!on && term_handler_installed) {
    sigaction(SIGTERM, &previous_term, nullptr);
    term_handler_installed = false;
  }
}

}  // namespace

int32_t FirstNonWaitingSlot(std::span<uint8_t> b, int32_t total) {
  for (int32_t i = 0; i < total; ++i)
    if (Load(b, i) != SYNC_ABSENT) return i;
  return 0;
}

int32_t AllOthersReady(std::span<uint8_t> b, int32_t total, int32_t slot) {
  for (int32_t i = 0; i < total; ++i) {
    if (i == slot) continue;
    uint8_t v = Load(b, i);
    if (v != SYNC_ARRIVED && v != SYNC_PAUSED && v != SYNC_ABSENT) return 0;
  }
  return 1;
}

int32_t AllOthersDone(std::span<uint8_t> b, int32_t total, int32_t slot) {
  for (int32_t i = 0; i < total; ++i) {
    if (i == slot) continue;
    uint8_t v = Load(b, i);
    if (v != SYNC_PAUSED && v != SYNC_ABSENT) return 0;
  }
  return 1;
}

int32_t SyncBarrierOn(std::span<uint8_t> b, int32_t total, int32_t slot, void (*yield)(int64_t spins)) {
  // The control byte must lie inside the bytes; slot == total only for a
  // group of none, whose slot is its control byte.
  if (total < 0 || slot < 0 || slot > total || static_cast<size_t>(total) + 1 > b.size()) return SYNC_END_ALL;
  for (int64_t spins = 0;; ++spins) {
    if (close_requested.load(std::memory_order_relaxed)) return SYNC_END_ALL;
    const uint8_t a = Load(b, slot);
    const uint8_t c = Load(b, total);
    if (a == SYNC_RUNNING) {
      Store(b, slot, SYNC_ARRIVED);
    } else if (a == SYNC_RELEASED) {
      Store(b, slot, SYNC_RUNNING);
      return SYNC_PASS;
    } else if (a == SYNC_ARRIVED) {
      if (AllOthersReady(b, total, slot)) {
        if (c == SYNC_PAUSE) {
          Store(b, slot, SYNC_PAUSED);
        } else if (c == SYNC_END) {
          return SYNC_END_ALL;
        } else if (FirstNonWaitingSlot(b, total) == slot) {
          Release(b, total, slot);
          return SYNC_PASS;
        }
      }
    } else if (a == SYNC_PAUSED) {
      // An end while the pause is being accepted ends the wait too.
      if (c == SYNC_END) return SYNC_END_ALL;
      if (AllOthersDone(b, total, slot)) {
        if (c == SYNC_PAUSE) return SYNC_PAUSE_ALL;
        if (FirstNonWaitingSlot(b, total) == slot) {
          Release(b, total, slot);
          return SYNC_PASS;
        }
      }
    } else if (a == SYNC_ABSENT) {
      // Marked absent from outside: this copy has left the group.
      return SYNC_END_ALL;
    }
    if (yield) yield(spins);
    else sched_yield();
  }
}

int32_t SyncBarrier() {
  std::span<uint8_t> b = BarrierBytes();
  if (b.empty()) return SYNC_PASS;
  CatchTermWhileWaiting(true);
  int32_t r = SyncBarrierOn(b, settings.sync_total, settings.sync_no, SyncCopyYield);
  CatchTermWhileWaiting(false);
  return r;
}

void ClearSyncBarrier() {
  std::span<uint8_t> b = BarrierBytes();
  for (size_t i = 0; i < b.size(); ++i) Store(b, static_cast<int32_t>(i), 0);
}

void EndSyncRun() {
  std::span<uint8_t> b = BarrierBytes();
  if (b.empty()) return;
  Store(b, settings.sync_no, SYNC_ARRIVED);
  Store(b, settings.sync_total, SYNC_END);
}

void SetSyncControl(uint8_t value) {
  std::span<uint8_t> b = BarrierBytes();
  if (!b.empty()) Store(b, settings.sync_total, value);
}

uint8_t SyncControlByte() {
  std::span<uint8_t> b = BarrierBytes();
  return b.empty() ? 0 : Load(b, settings.sync_total);
}

uint8_t OwnSyncSlot() {
  std::span<uint8_t> b = BarrierBytes();
  return b.empty() ? 0 : Load(b, settings.sync_no);
}

void WriteSyncPosition(int32_t line, const double position[3]) {
  SyncPositionRecord* r = PositionRecord();
  if (!r) return;
  std::atomic_ref<int32_t>(r->line).store(line, std::memory_order_relaxed);
  for (int k = 0; k < 3; ++k) std::atomic_ref<double>(r->position[k]).store(position[k], std::memory_order_relaxed);
  std::atomic_ref<int32_t>(r->state).store(1, std::memory_order_release);
}

void WriteSyncPositionState(int32_t state) {
  SyncPositionRecord* r = PositionRecord();
  if (r) std::atomic_ref<int32_t>(r->state).store(state, std::memory_order_release);
}

int32_t SyncPositionState() {
  SyncPositionRecord* r = PositionRecord();
  return r ? std::atomic_ref<int32_t>(r->state).load(std::memory_order_acquire) : 0;
}

void RequestSyncClose() { close_requested.store(1, std::memory_order_relaxed); }
int32_t SyncCloseRequested() { return close_requested.load(std::memory_order_relaxed); }

void CreateSyncMapping() {
  SharedMemory* m = settings.sync_mode == 1 ? &sync_barrier_mapping : &sync_position_mapping;
  const size_t bytes = settings.sync_mode == 1 ? SYNC_BARRIER_BYTES : SYNC_POSITION_BYTES;
  if (settings.sync_mode != 1 && settings.sync_mode != 2) return;
  if (!OpenSharedMemory(m, settings.sync_share_name, bytes)) {
    std::fprintf(stderr, "KIRUTA: the synchronisation memory \"%s\" cannot be opened; this copy runs alone.\n",
                 settings.sync_share_name.c_str());
    settings.sync_mode = 0;
    return;
  }
  if (settings.sync_mode == 1) ClearSyncBarrier();
}

void FreeSyncMapping() {
  CloseSharedMemory(&sync_barrier_mapping, SHM_UNLINK_IF_LAST);
  CloseSharedMemory(&sync_position_mapping, SHM_UNLINK_IF_LAST);
}

void InstallSyncHooks() {
  main_window_hooks.create_sync_mapping = CreateSyncMapping;
  main_window_hooks.free_sync_mapping = FreeSyncMapping;
}
