// The key-state table written by the back end and polled by the run loops.
#include "platform/keys.h"

#include <time.h>

#include <array>
#include <atomic>

#include "platform/backend.h"

namespace {
// Atomics: a back end may deliver key events from its own thread while a run
// loop polls on the user-interface thread.
std::array<std::atomic<uint8_t>, KEY_TABLE_SIZE> key_down{};
std::array<std::atomic<uint8_t>, KEY_TABLE_SIZE> key_pressed{};

int InRange(int32_t vk) { return vk >= 0 && vk < KEY_TABLE_SIZE; }

void SetOne(int32_t vk, int32_t down) {
  key_down[vk].store(down ? 1 : 0);
  if (down) key_pressed[vk].store(1);
}

// The generic entry follows its left and right keys.
void SetGeneric(int32_t generic, int32_t left, int32_t right) {
  int down = key_down[left].load() || key_down[right].load();
  SetOne(generic, down);
}
// A run polls the keys from inside its loop, away from the message loop:
// asking the back end for its pending input at most every 10 ms lets the
// keys arrive (and the window show what the run drew) without slowing the
// run down.
constexpr int64_t KEY_POLL_INTERVAL_MS = 10;
int64_t last_key_poll_ms = -KEY_POLL_INTERVAL_MS;
int key_poll_active = 0;

int64_t RealMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PollInputForKeys() {
  const PlatformBackend* b = CurrentBackend();
  if (!b || !b->poll_input || key_poll_active) return;
  int64_t now = RealMs();
  if (now - last_key_poll_ms < KEY_POLL_INTERVAL_MS && now >= last_key_poll_ms) return;
  last_key_poll_ms = now;
  key_poll_active = 1;
  b->poll_input();
  key_poll_active = 0;
}
}  // namespace

void SetKeyState(int32_t vk, int32_t down) {
  if (!InRange(vk)) return;
  SetOne(vk, down);
  switch (vk) {
    case KEY_LSHIFT: case KEY_RSHIFT: SetGeneric(KEY_SHIFT, KEY_LSHIFT, KEY_RSHIFT); break;
    case KEY_LCONTROL: case KEY_RCONTROL: SetGeneric(KEY_CONTROL, KEY_LCONTROL, KEY_RCONTROL); break;
    case KEY_LMENU: case KEY_RMENU: SetGeneric(KEY_MENU, KEY_LMENU, KEY_RMENU); break;
    default: break;
  }
}

int IsKeyDown(int32_t vk) {
  PollInputForKeys();
  return InRange(vk) && key_down[vk].load() ? 1 : 0;
}

int WasKeyPressed(int32_t vk) {
  PollInputForKeys();
  if (!InRange(vk)) return 0;
  return key_pressed[vk].exchange(0) ? 1 : 0;
}

int32_t GetAsyncKeyBits(int32_t vk) {
  PollInputForKeys();
  if (!InRange(vk)) return 0;
  int32_t bits = key_down[vk].load() ? 0x8000 : 0;
  if (key_pressed[vk].exchange(0)) bits |= 1;
  return bits;
}

void ResetKeyState() {
  for (int i = 0; i < KEY_TABLE_SIZE; ++i) {
    key_down[i].store(0);
    key_pressed[i].store(0);
  }
}
