// Copies in step: the barrier with threads standing in for copies on one
// byte array, the position record's bytes, and the named shared memory that
// carries both between processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "app/sync.h"
#include "common/types_settings.h"
#include "test_support.h"

namespace {

// The barrier threads may store to the same plain array at any moment, so every look at a running
// barrier goes through an atomic_ref; an ordinary read would be a data race.
uint8_t Get(std::array<uint8_t, 9>& b, int i) { return std::atomic_ref<uint8_t>(b[static_cast<size_t>(i)]).load(); }
void Put(std::array<uint8_t, 9>& b, int i, uint8_t v) { std::atomic_ref<uint8_t>(b[static_cast<size_t>(i)]).store(v); }

// Byte 0 is the only slot here and byte 1 the control byte. Both are back at 0 after three passes,
// so a pass leaves nothing behind that the next call could mistake for an arrival.
TEST(SyncBarrierTest, ASingleCopyIsItsOwnLeader) {
  std::array<uint8_t, 9> b{};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(SyncBarrierOn(b, 1, 0, nullptr), SYNC_PASS);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
}

TEST(SyncBarrierTest, AGroupOfNoneEndsAtTheFirstBlock) {
  // Slot and control byte are the same byte: arriving writes the end.
  std::array<uint8_t, 9> b{};
  EXPECT_EQ(SyncBarrierOn(b, 0, 0, nullptr), SYNC_END_ALL);
}

TEST(SyncBarrierTest, CopiesRunInLockStep) {
  for (int copies : {2, 3, 8}) {
    SCOPED_TRACE(copies);
    // Nine bytes hold at most eight slots and the control byte, which sits at the index equal to
    // the group size: 2, 3 or 8 here. Each size therefore starts from a fresh array.
    std::array<uint8_t, 9> b{};
    std::vector<std::atomic<int>> passed(static_cast<size_t>(copies));
    std::atomic<int> worst_gap{0};
    std::vector<std::thread> threads;
    constexpr int kBlocks = 300;
    for (int s = 0; s < copies; ++s) {
      // The slot number is captured by value because the loop changes it while the threads run;
      // everything else is shared by reference and outlives them, since they are joined below.
      threads.emplace_back([&, s] {
        for (int k = 0; k < kBlocks; ++k) {
          ASSERT_EQ(SyncBarrierOn(b, copies, s, nullptr), SYNC_PASS);
          // Counted only after the barrier lets go. A count of 6 means every other copy had
          // arrived at the sixth barrier and so had already counted 5, which makes a gap of 1
          // normal and a gap of 2 a broken barrier.
          passed[static_cast<size_t>(s)].fetch_add(1);
          for (int o = 0; o < copies; ++o) {
            int gap = passed[static_cast<size_t>(s)].load() - passed[static_cast<size_t>(o)].load();
            int w = worst_gap.load();
            // Raises the shared maximum without a lock: a failed exchange reloads w, and the loop
            // ends once another thread has stored a gap at least as large.
            while (gap > w && !worst_gap.compare_exchange_weak(w, gap)) {
            }
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
    // A copy is never a whole barrier ahead of one that has not passed the last.
    EXPECT_LE(worst_gap.load(), 1);
    for (auto& p : passed) EXPECT_EQ(p.load(), kBlocks);
  }
}

TEST(SyncBarrierTest, AnAbsentSlotIsSkippedAndTheLowestOtherLeads) {
  std::array<uint8_t, 9> b{};
  Put(b, 0, SYNC_ABSENT);
  EXPECT_EQ(FirstNonWaitingSlot(b, 3), 1);
  // Each call blocks until the other slot arrives, so one of the two needs its own thread.
  std::thread second([&] { EXPECT_EQ(SyncBarrierOn(b, 3, 2, nullptr), SYNC_PASS); });
  EXPECT_EQ(SyncBarrierOn(b, 3, 1, nullptr), SYNC_PASS);
  second.join();
  EXPECT_EQ(Get(b, 0), SYNC_ABSENT);  // never released
  // Slot 0 is still marked absent, yet an empty group has no slot to search and gives 0.
  EXPECT_EQ(FirstNonWaitingSlot(b, 0), 0);
}

TEST(SyncBarrierTest, ACommonPauseIsAcceptedByAllThenLifted) {
  std::array<uint8_t, 9> b{};
  // Byte 3 is the control byte of a group of three. It is set before the threads start, so their
  // very first barrier meets the pause.
  Put(b, 3, SYNC_PAUSE);
  std::vector<int> results(3, -1);
  std::vector<std::thread> threads;
  // Each thread writes its own element and the vector is read after the joins, so the results need
  // no lock.
  for (int s = 0; s < 3; ++s) threads.emplace_back([&, s] { results[static_cast<size_t>(s)] = SyncBarrierOn(b, 3, s, nullptr); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(results, (std::vector<int>{SYNC_PAUSE_ALL, SYNC_PAUSE_ALL, SYNC_PAUSE_ALL}));
  // The paused marks stay after the calls return, and the second round below starts from them
  // without clearing.
  for (int s = 0; s < 3; ++s) EXPECT_EQ(Get(b, s), SYNC_PAUSED);
  // Lifted: the next barrier starts from state 3 and the leader releases all.
  Put(b, 3, SYNC_GO);
  threads.clear();
  for (int s = 0; s < 3; ++s) threads.emplace_back([&, s] { results[static_cast<size_t>(s)] = SyncBarrierOn(b, 3, s, nullptr); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(results, (std::vector<int>{SYNC_PASS, SYNC_PASS, SYNC_PASS}));
}

TEST(SyncBarrierTest, AnEndReachesEveryCopy) {
  std::array<uint8_t, 9> b{};
  std::vector<int> results(2, -1);
  std::vector<std::thread> threads;
  // Slots 1 and 2 fill results 0 and 1. Slot 0 has no thread, so neither call can pass before the
  // end is written.
  for (int s = 1; s < 3; ++s) threads.emplace_back([&, s] { results[static_cast<size_t>(s - 1)] = SyncBarrierOn(b, 3, s, nullptr); });
  // Copy 0 ends its run, as the end of a run writes.
  usleep(20000);
  Put(b, 0, SYNC_ARRIVED);
  Put(b, 3, SYNC_END);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(results, (std::vector<int>{SYNC_END_ALL, SYNC_END_ALL}));
}

TEST(SyncBarrierTest, AnEndWhileAPauseIsBeingAcceptedEndsTheWait) {
  // Copy 1 has accepted the pause; copy 2 never arrives, then the group ends.
  std::array<uint8_t, 9> b{};
  Put(b, 2, SYNC_ARRIVED);
  Put(b, 3, SYNC_PAUSE);
  Put(b, 1, SYNC_PAUSED);
  // No thread serves slots 0 and 2, so the acceptance cannot complete and the wait has to notice
  // the change of the control byte itself.
  std::thread copy([&] { EXPECT_EQ(SyncBarrierOn(b, 3, 1, nullptr), SYNC_END_ALL); });
  usleep(20000);
  Put(b, 3, SYNC_END);
  copy.join();
}

TEST(SyncBarrierTest, ACopyMarkedAbsentLeavesTheBarrier) {
  std::array<uint8_t, 9> b{};
  std::thread copy([&] { EXPECT_EQ(SyncBarrierOn(b, 2, 0, nullptr), SYNC_END_ALL); });
  usleep(20000);  // copy 0 waits for copy 1, which never comes
  // The mark goes into the waiting copy's own slot, not into control byte 2: a copy must watch its
  // own byte too while it waits.
  Put(b, 0, SYNC_ABSENT);
  copy.join();
}

TEST(SyncBarrierTest, SlotsOutsideTheBytesAreRefused) {
  std::array<uint8_t, 9> b{};
  // Three bytes hold the three slots but leave no room for the control byte at index 3.
  EXPECT_EQ(SyncBarrierOn(std::span<uint8_t>(b).first(3), 3, 0, nullptr), SYNC_END_ALL);
  // Byte 5 exists in the array, but a group of two has only slots 0 and 1.
  EXPECT_EQ(SyncBarrierOn(b, 2, 5, nullptr), SYNC_END_ALL);
  EXPECT_EQ(SyncBarrierOn(b, -1, 0, nullptr), SYNC_END_ALL);
}

// Gives each test an object name of its own, made from the process id, and puts back the global
// mappings and settings that the tests change.
class SyncMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "kiruta_sync_test_" + std::to_string(::getpid());
    // A shared memory object outlives the process that made it, so one left under this name would
    // bring its old bytes into the test.
    shm_unlink(("/" + name_).c_str());
  }
  // Runs after a failed ASSERT as well, so mappings that a test left open are closed here.
  void TearDown() override {
    CloseSharedMemory(&sync_barrier_mapping, SHM_UNLINK_IF_LAST);
    CloseSharedMemory(&sync_position_mapping, SHM_UNLINK_IF_LAST);
    shm_unlink(("/" + name_).c_str());
    settings = Settings();
  }
  bool Exists() {
    // Opened without O_CREAT, so that asking does not create the object.
    int fd = shm_open(("/" + name_).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
  }
  std::string name_;
};

TEST_F(SyncMemoryTest, PositionRecordBytes) {
  settings.sync_mode = 2;
  settings.sync_share_name = name_;
  CreateSyncMapping();
  ASSERT_NE(sync_position_mapping.base, nullptr);
  const double p[3] = {1.5, -2.0, 100.0};
  WriteSyncPosition(25, p);
  // The doubles start at offset 8 and are stored low byte first: 1.5 is 0x3FF8000000000000, so its
  // last two bytes are F8 3F.
  const uint8_t expected[32] = {0x01, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00,  // state 1, line 25
                                0, 0, 0, 0, 0, 0, 0xF8, 0x3F,                  // 1.5
                                0, 0, 0, 0, 0, 0, 0x00, 0xC0,                  // -2
                                0, 0, 0, 0, 0, 0, 0x59, 0x40};                 // 100
  EXPECT_EQ(std::memcmp(sync_position_mapping.base, expected, sizeof expected), 0);
  WriteSyncPositionState(2);
  EXPECT_EQ(static_cast<uint8_t*>(sync_position_mapping.base)[0], 2);
  EXPECT_EQ(SyncPositionState(), 2);
}

TEST_F(SyncMemoryTest, TheLastCopyToLeaveRemovesTheName) {
  SharedMemory a, b;
  ASSERT_EQ(OpenSharedMemory(&a, name_, 9), 1);
  ASSERT_EQ(OpenSharedMemory(&b, name_, 120), 1);  // grown for the larger user
  static_cast<uint8_t*>(a.base)[3] = 7;
  EXPECT_EQ(static_cast<uint8_t*>(b.base)[3], 7);
  CloseSharedMemory(&a, SHM_UNLINK_IF_LAST);
  EXPECT_TRUE(Exists());
  ASSERT_EQ(OpenSharedMemory(&a, name_, 9), 1);  // a smaller user never shrinks it
  EXPECT_EQ(static_cast<uint8_t*>(a.base)[3], 7);
  CloseSharedMemory(&a, SHM_UNLINK_IF_LAST);
  CloseSharedMemory(&b, SHM_UNLINK_IF_LAST);
  EXPECT_FALSE(Exists());
  // The next group starts from zeros.
  ASSERT_EQ(OpenSharedMemory(&a, name_, 9), 1);
  // The name was removed with its last user, so this is a new object and the 7 is gone.
  EXPECT_EQ(static_cast<uint8_t*>(a.base)[3], 0);
  CloseSharedMemory(&a, SHM_UNLINK_IF_LAST);
  EXPECT_FALSE(Exists());
}

TEST_F(SyncMemoryTest, NamesThatLeaveTheFolderAreRefused) {
  SharedMemory m;
  for (const char* bad : {"a/b", "../x", "", "a\\b"}) EXPECT_EQ(OpenSharedMemory(&m, bad, 9), 0) << bad;
  settings.sync_mode = 1;
  settings.sync_share_name = "x/y";
  CreateSyncMapping();  // refused: this copy runs alone
  EXPECT_EQ(settings.sync_mode, 0);
  EXPECT_EQ(sync_barrier_mapping.base, nullptr);
}

TEST_F(SyncMemoryTest, StartUpClearsTheBarrierAndReleaseLeavesNoObject) {
  settings.sync_mode = 1;
  settings.sync_share_name = name_;
  settings.sync_total = 2;
  settings.sync_no = 1;
  SharedMemory other;
  ASSERT_EQ(OpenSharedMemory(&other, name_, 9), 1);
  // Filled with a value other than zero so that the clearing at start-up shows.
  std::memset(other.base, 2, 9);
  CreateSyncMapping();
  ASSERT_NE(sync_barrier_mapping.base, nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<uint8_t*>(other.base)[i], 0) << i;
  // sync_no serves directly as the slot index and sync_total as that of the control byte: 1 and 2
  // here.
  EndSyncRun();
  EXPECT_EQ(static_cast<uint8_t*>(other.base)[1], SYNC_ARRIVED);
  EXPECT_EQ(static_cast<uint8_t*>(other.base)[2], SYNC_END);
  // Closed first so that FreeSyncMapping is the last to leave; with this mapping still open the
  // name would remain.
  CloseSharedMemory(&other, SHM_UNLINK_IF_LAST);
  FreeSyncMapping();
  EXPECT_FALSE(Exists());
}

}  // namespace
