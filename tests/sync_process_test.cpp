// Real copies of the program in step: headless `kiruta` processes that share
// one barrier ("SYNC MODE" SYNC) or a position record ("SYNC MODE" MAPFILE),
// with this test as a third copy or as the partner program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/file_commands.h"
#include "app/sync.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_settings.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "test_support.h"
#include "workpiece/work_grid.h"

extern char** environ;

namespace {

std::string ProgramPath() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "kiruta").string();
}

// A hole per block: a drilling cycle, then one block per further hole, 18 mm
// apart in X and 20 mm in Y (wider than the tool).
std::string HolesProgram(int holes) {
  std::string p = "%\nO0001\nG90 G17 G40 G49 G80\nT1 M06\nG54 G00 X0 Y0 S3000 M03\nG43 H1 Z20.\n";
  for (int i = 0; i < holes; ++i) {
    const int x = 10 + (i % 10) * 18, y = 10 + (i / 10) * 20;
    p += (i == 0 ? "G99 G81 X" : "X") + std::to_string(x) + ". Y" + std::to_string(y) + "." +
         (i == 0 ? " Z-2. R2. F500" : "") + "\n";
  }
  return p + "G80\nG00 Z150.\nM30\n%\n";
}

struct Copy {
  pid_t pid = 0;
  std::string dir;
};

// Starts a copy in `dir` (its own kiruta.ini) without waiting for it.
Copy StartCopy(const std::string& dir, const std::string& mode) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    env_text.push_back(v);
  }
  std::vector<char*> env;
  for (std::string& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  std::vector<std::string> args{ProgramPath(), "-C", SamplePath("FANUC_1000.CTL"), "-M", SamplePath("VMC_3AXIS.MTL"),
                                "-T", SamplePath("SAMPLE.TTL"), "-D(200,100,0,0,0,-20)", "holes.nc", mode,
                                "-O", "out.DMF"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Copy c;
  c.dir = dir;
  if (posix_spawn(&c.pid, args[0].c_str(), &actions, nullptr, argv.data(), env.data()) != 0) c.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

// The exit status, or -1 after killing a copy that did not end in time.
int WaitCopy(Copy& c, int seconds = 30) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(10000);
  }
  kill(c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  return -1;
}

uint8_t At(std::span<uint8_t> b, int i) { return std::atomic_ref<uint8_t>(b[static_cast<size_t>(i)]).load(); }
void Set(std::span<uint8_t> b, int i, uint8_t v) { std::atomic_ref<uint8_t>(b[static_cast<size_t>(i)]).store(v); }

// Waits until the copies in `slots` all show `state`.
bool WaitForStates(std::span<uint8_t> b, std::initializer_list<int> slots, uint8_t state, int seconds = 20) {
  for (int i = 0; i < seconds * 1000; ++i) {
    bool all = true;
    for (int s : slots) all = all && At(b, s) == state;
    if (all) return true;
    usleep(1000);
  }
  return false;
}

class SyncProcessTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    share_ = "kirutaSync" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    share_ = share_.substr(0, 35);
    shm_unlink(("/" + share_).c_str());
  }
  void TearDown() override {
    CloseSharedMemory(&mapping_, SHM_UNLINK_IF_LAST);
    shm_unlink(("/" + share_).c_str());
    TempDirTest::TearDown();
  }
  std::string MakeCopyDir(const std::string& name, int holes, const std::string& sync_lines) {
    const std::string d = Path(name);
    std::filesystem::create_directories(d);
    WriteFileBytes(d + "/holes.nc", HolesProgram(holes));
    WriteFileBytes(d + "/kiruta.ini", "[Sync]\n" + sync_lines + "SHARE NAME=" + share_ + "\n");
    return d;
  }
  std::string SyncLines(int total, int no) {
    return "SYNC MODE=SYNC\nSYNC TOTAL=" + std::to_string(total) + "\nSYNC NO=" + std::to_string(no) + "\n";
  }
  std::span<uint8_t> MapBarrier() {
    EXPECT_EQ(OpenSharedMemory(&mapping_, share_, SYNC_BARRIER_BYTES), 1);
    return {static_cast<uint8_t*>(mapping_.base), SYNC_BARRIER_BYTES};
  }
  bool ObjectLeft() {
    int fd = shm_open(("/" + share_).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
  }
  // The holes of a saved workpiece: nodes cut below the stock top.
  int CountHoles(const std::string& path) {
    ResetCommandLine();
    ResetFileCommandState();
    UseBatchMessageAnswers();
    command_line.batch_no_display = 1;
    file_commands.work_file_path = path;
    file_commands.file_preset = 1;
    if (LoadWorkpieceCommand(NO_WINDOW, CMD_WORK_LOAD) != WORK_LOAD_DONE) return -1;
    // Holes are 18 and 20 mm apart: a cut node far from every hole seen starts one.
    std::vector<std::pair<double, double>> centres;
    for (int32_t j = 0; j < grid_ny; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) {
        if (grid_heights[GridIndex(i, j)] > -1.0f) continue;
        const double x = grid_origin[0] + i * grid_pitch, y = grid_origin[1] + j * grid_pitch;
        bool known = false;
        for (auto& c : centres) known = known || (std::fabs(c.first - x) < 8 && std::fabs(c.second - y) < 8);
        if (!known) centres.emplace_back(x, y);
      }
    return static_cast<int>(centres.size());
  }
  std::string share_;
  SharedMemory mapping_;
};

TEST_F(SyncProcessTest, TheLongerProgramStopsWithinOneHoleOfTheShortersEnd) {
  Copy a = StartCopy(MakeCopyDir("a", 20, SyncLines(2, 1)), "-X6");
  Copy b = StartCopy(MakeCopyDir("b", 40, SyncLines(2, 2)), "-X6");
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);
  EXPECT_EQ(WaitCopy(a), 0);
  EXPECT_EQ(WaitCopy(b), EXIT_RUN_ABORTED) << ReadFileBytes(b.dir + "/stderr.txt");
  EXPECT_EQ(CountHoles(a.dir + "/out.DMF"), 20);
  const int longer = CountHoles(b.dir + "/out.DMF");
  EXPECT_GE(longer, 20);
  EXPECT_LE(longer, 21);
  EXPECT_FALSE(ObjectLeft());
}

TEST_F(SyncProcessTest, AThirdCopyHoldsTheGroupBackAndEndsIt) {
  Copy a = StartCopy(MakeCopyDir("a", 40, SyncLines(3, 1)), "-X6");
  Copy b = StartCopy(MakeCopyDir("b", 40, SyncLines(3, 2)), "-X6");
  std::span<uint8_t> bar = MapBarrier();
  ASSERT_FALSE(bar.empty());
  // Held back by this copy, both wait at the barrier.
  ASSERT_TRUE(WaitForStates(bar, {0, 1}, SYNC_ARRIVED));
  usleep(300000);
  EXPECT_EQ(At(bar, 0), SYNC_ARRIVED);
  EXPECT_EQ(At(bar, 1), SYNC_ARRIVED);
  // Thirty barriers in step (one before each motion the run takes).
  for (int k = 0; k < 30; ++k) ASSERT_EQ(SyncBarrierOn(bar, 3, 2, nullptr), SYNC_PASS) << k;
  // This copy ends as a copy's run does: both others end at their next barrier.
  Set(bar, 2, SYNC_ARRIVED);
  Set(bar, 3, SYNC_END);
  EXPECT_EQ(WaitCopy(a), EXIT_RUN_ABORTED);
  EXPECT_EQ(WaitCopy(b), EXIT_RUN_ABORTED);
  // A drilling block hands out several motions: some holes, far from all.
  const int holes = CountHoles(a.dir + "/out.DMF");
  EXPECT_GE(holes, 2);
  EXPECT_LE(holes, 8);
  EXPECT_EQ(ReadFileBytes(a.dir + "/out.DMF"), ReadFileBytes(b.dir + "/out.DMF"));
}

TEST_F(SyncProcessTest, ACommonPauseHoldsBothCopiesUntilItIsLifted) {
  Copy a = StartCopy(MakeCopyDir("a", 40, SyncLines(3, 1)), "-X6");
  Copy b = StartCopy(MakeCopyDir("b", 40, SyncLines(3, 2)), "-X6");
  std::span<uint8_t> bar = MapBarrier();
  ASSERT_TRUE(WaitForStates(bar, {0, 1}, SYNC_ARRIVED));
  // A pause asked from outside: every copy accepts it at the barrier, this
  // one included.
  Set(bar, 3, SYNC_PAUSE);
  EXPECT_EQ(SyncBarrierOn(bar, 3, 2, nullptr), SYNC_PAUSE_ALL);
  ASSERT_TRUE(WaitForStates(bar, {0, 1, 2}, SYNC_PAUSED));
  usleep(300000);  // paused: nobody moves while the control byte says so
  EXPECT_EQ(At(bar, 0), SYNC_PAUSED);
  EXPECT_EQ(At(bar, 1), SYNC_PAUSED);
  // Lifted: the copies' pause timers resume their runs, and the group passes
  // the next barrier together.
  Set(bar, 3, SYNC_GO);
  for (int k = 0; k < 5; ++k) ASSERT_EQ(SyncBarrierOn(bar, 3, 2, nullptr), SYNC_PASS) << k;
  Set(bar, 2, SYNC_ARRIVED);
  Set(bar, 3, SYNC_END);
  EXPECT_EQ(WaitCopy(a), EXIT_RUN_ABORTED);
  EXPECT_EQ(WaitCopy(b), EXIT_RUN_ABORTED);
  EXPECT_EQ(ReadFileBytes(a.dir + "/out.DMF"), ReadFileBytes(b.dir + "/out.DMF"));
}

TEST_F(SyncProcessTest, ASlotMarkedAbsentIsSkipped) {
  Copy a = StartCopy(MakeCopyDir("a", 20, SyncLines(3, 1)), "-X6");
  Copy b = StartCopy(MakeCopyDir("b", 20, SyncLines(3, 2)), "-X6");
  std::span<uint8_t> bar = MapBarrier();
  ASSERT_TRUE(WaitForStates(bar, {0, 1}, SYNC_ARRIVED));
  Set(bar, 2, SYNC_ABSENT);
  EXPECT_EQ(WaitCopy(a), 0);
  EXPECT_EQ(WaitCopy(b), 0);
  EXPECT_EQ(CountHoles(a.dir + "/out.DMF"), 20);
  EXPECT_EQ(CountHoles(b.dir + "/out.DMF"), 20);
}

TEST_F(SyncProcessTest, SigtermToOneWaitingCopyEndsTheGroup) {
  Copy a = StartCopy(MakeCopyDir("a", 40, SyncLines(3, 1)), "-X6");
  Copy b = StartCopy(MakeCopyDir("b", 40, SyncLines(3, 2)), "-X6");
  std::span<uint8_t> bar = MapBarrier();
  ASSERT_TRUE(WaitForStates(bar, {0, 1}, SYNC_ARRIVED));
  kill(a.pid, SIGTERM);
  // The signalled copy leaves the wait and ends its run; the group's end
  // reaches this copy and the other at the barrier.
  ASSERT_TRUE(WaitForStates(bar, {3}, SYNC_END, 10));
  EXPECT_EQ(SyncBarrierOn(bar, 3, 2, nullptr), SYNC_END_ALL);
  EXPECT_EQ(WaitCopy(a), EXIT_RUN_ABORTED);
  EXPECT_EQ(WaitCopy(b), EXIT_RUN_ABORTED);
}

TEST_F(SyncProcessTest, APartnerReadsEveryBlockBeforeItRuns) {
  Copy a = StartCopy(MakeCopyDir("a", 5, "SYNC MODE=MAPFILE\n"), "-X6");
  ASSERT_EQ(OpenSharedMemory(&mapping_, share_, SYNC_POSITION_BYTES), 1);
  auto* r = static_cast<SyncPositionRecord*>(mapping_.base);
  std::vector<int32_t> lines;
  std::vector<double> zs;
  for (int i = 0; i < 20000; ++i) {
    const int32_t state = std::atomic_ref<int32_t>(r->state).load(std::memory_order_acquire);
    if (state == 2) break;
    if (state == 1) {
      lines.push_back(r->line);
      zs.push_back(r->position[2]);
      std::atomic_ref<int32_t>(r->state).store(0, std::memory_order_release);
    }
    usleep(500);
  }
  EXPECT_EQ(WaitCopy(a), 0);
  EXPECT_EQ(r->state, 2);
  // Every block in order, the holes among them.
  ASSERT_GE(lines.size(), 5u + 6u);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i], lines[i - 1]);
  EXPECT_EQ(CountHoles(a.dir + "/out.DMF"), 5);
}

TEST_F(SyncProcessTest, AnOptimisationRunNeverTouchesThePartnersRecord) {
  Copy a = StartCopy(MakeCopyDir("a", 3, "SYNC MODE=MAPFILE\n"), "-X7");
  ASSERT_EQ(OpenSharedMemory(&mapping_, share_, SYNC_POSITION_BYTES), 1);
  EXPECT_EQ(WaitCopy(a), 0) << ReadFileBytes(a.dir + "/stderr.txt");
  const uint8_t* bytes = static_cast<const uint8_t*>(mapping_.base);
  for (size_t i = 0; i < SYNC_POSITION_BYTES; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// Start-up opens the barrier; the release that also follows a window that
// could not be made leaves no object behind.
TEST_F(SyncProcessTest, StartUpAndReleaseLeaveNoObject) {
  WriteFileBytes(Path("kiruta.ini"), "[Sync]\n" + SyncLines(2, 1) + "SHARE NAME=" + share_ + "\n");
  WireApplicationHooks();
  ASSERT_EQ(RunStartupSteps(""), 1);
  EXPECT_TRUE(ObjectLeft());
  ReleaseStartupResources();
  EXPECT_FALSE(ObjectLeft());
  settings = Settings();
}

}  // namespace
