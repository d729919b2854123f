// The back end's wake entry (a post from any thread reaches a back end that
// waits in its own event loop) and the key queries' input polling, at most
// once every 10 ms.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/message_core.h"

namespace {

std::atomic<int> wakes{0};
std::atomic<int> polls{0};

class BackendWakePollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageCore();
    wakes = 0;
    polls = 0;
    backend_ = headless_backend;
    backend_.wake = [] { ++wakes; };
    backend_.poll_input = [] { ++polls; };
    InstallBackend(&backend_);
  }
  void TearDown() override {
    InstallBackend(nullptr);
    ResetMessageCore();
  }
  PlatformBackend backend_{};
};

TEST_F(BackendWakePollTest, PostsFromAnyThreadWakeTheBackEnd) {
  WindowId w = CreatePlatformWindow(WINDOW_OTHER, [](WindowId, uint32_t, uint64_t, int64_t) -> int64_t { return 0; },
                                    NO_WINDOW);
  std::thread poster([w] { PostWindowMessage(w, MSG_USER, 1, 2); });
  poster.join();
  EXPECT_EQ(wakes.load(), 1);
  PostQuitMessage(0);
  EXPECT_EQ(wakes.load(), 2);
  // A post to a dead window is dropped and wakes nobody.
  DestroyPlatformWindow(w);
  PostWindowMessage(w, MSG_USER);
  EXPECT_EQ(wakes.load(), 2);
}

TEST_F(BackendWakePollTest, KeyQueriesPollTheBackEndAtMostEvery10Ms) {
  for (int i = 0; i < 2000; ++i) IsKeyDown(KEY_ESCAPE);
  const int burst = polls.load();
  EXPECT_GE(burst, 1);
  EXPECT_LE(burst, 3);  // a tight loop is not slowed by polling
  SleepRealMs(12);
  WasKeyPressed(KEY_ESCAPE);
  GetAsyncKeyBits(KEY_ESCAPE);
  EXPECT_EQ(polls.load(), burst + 1);
  // What the poll delivers is what the query sees.
  backend_.poll_input = [] {
    ++polls;
    SetKeyState(KEY_ESCAPE, 1);
  };
  SleepRealMs(12);
  EXPECT_EQ(WasKeyPressed(KEY_ESCAPE), 1);
  ResetKeyState();
}

}  // namespace
