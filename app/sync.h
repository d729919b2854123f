// Copies of the program in step ("SYNC MODE" SYNC): a 9-byte barrier in
// named shared memory, one state byte per copy and a control byte after the
// last slot; and the position record a partner program reads before every
// block ("SYNC MODE" MAPFILE).
#pragma once

#include <cstdint>
#include <span>

#include "platform/kiruta_plugin.h"
#include "platform/shared_memory.h"

enum SyncSlotState : uint8_t {
  SYNC_RUNNING = 0,
  SYNC_RELEASED = 1,
  SYNC_ARRIVED = 2,
  SYNC_PAUSED = 3,
  SYNC_ABSENT = 9,  // written only from outside: never waited for
};

enum SyncControl : uint8_t {
  SYNC_GO = 0,
  SYNC_PAUSE = 1,  // written only from outside
  SYNC_END = 2,
};

enum SyncBarrierResult : int32_t {
  SYNC_PASS = 0,
  SYNC_PAUSE_ALL = 3,
  SYNC_END_ALL = 4,
};

constexpr size_t SYNC_BARRIER_BYTES = 9;
constexpr size_t SYNC_POSITION_BYTES = sizeof(SyncPositionRecord);

extern SharedMemory sync_barrier_mapping;   // SYNC
extern SharedMemory sync_position_mapping;  // MAPFILE

// The barrier over any bytes (the mapping, or a test's array): slot `slot`
// of `total`, the control byte at `total`. `yield` is called between looks
// (null: sched_yield only). Every access is atomic, as other processes write
// the same bytes.
int32_t FirstNonWaitingSlot(std::span<uint8_t> bytes, int32_t total);
int32_t AllOthersReady(std::span<uint8_t> bytes, int32_t total, int32_t slot);
int32_t AllOthersDone(std::span<uint8_t> bytes, int32_t total, int32_t slot);
int32_t SyncBarrierOn(std::span<uint8_t> bytes, int32_t total, int32_t slot, void (*yield)(int64_t spins));
// The program's own wait between looks: scheduler turns, then short sleeps,
// the window's events turned into messages now and then.
void SyncCopyYield(int64_t spins);

// The copy's own barrier (`settings.sync_no` of `sync_total`): 0 pass, 3
// pause, 4 end. Also 4 when its own slot is marked absent, or when the
// program is asked to close while it waits.
int32_t SyncBarrier();
// The writes of the runs and the user.
void ClearSyncBarrier();           // start of a run: all 9 bytes 0
void EndSyncRun();                 // end of a run: own slot and control 2
void SetSyncControl(uint8_t value);
uint8_t SyncControlByte();
uint8_t OwnSyncSlot();

// MAPFILE: line and position first, then state 1 (a release store), so the
// partner never reads a half-written record.
void WriteSyncPosition(int32_t line, const double position[3]);
void WriteSyncPositionState(int32_t state);
int32_t SyncPositionState();

// Set from a signal handler or a window close while a copy waits at the
// barrier; the wait then ends with 4.
void RequestSyncClose();
int32_t SyncCloseRequested();

// Start-up and shutdown: the mapping of "SHARE NAME" (a failed one: one line
// on stderr, and the copy runs as "SYNC MODE" NO).
void CreateSyncMapping();
void FreeSyncMapping();
void InstallSyncHooks();
