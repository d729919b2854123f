// The millisecond clock of the platform layer: a steady clock in the program,
// a virtual clock in tests (it moves only when told to, or when the program
// waits for a timer). Timers, the message pump gate and progress pacing read
// this clock and nothing else.
#pragma once

#include <cstdint>

// Milliseconds of the active clock. The steady clock counts from the first call.
int64_t GetClockMs();

// Switches to the virtual clock, standing at `start_ms`.
void UseVirtualClock(int64_t start_ms = 0);
// Back to the steady clock (the program's normal state).
void UseSteadyClock();
int UsingVirtualClock();

// Virtual clock only (no effect on the steady clock). Setting it may move it
// backwards, which the message pump must survive.
void SetVirtualClock(int64_t ms);
void AdvanceVirtualClock(int64_t ms);

// Sleeps on the steady clock; advances the virtual clock instead.
void SleepMs(int64_t ms);
// Always sleeps on the real clock (back ends waiting for events).
void SleepRealMs(int64_t ms);
