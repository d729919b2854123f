// The definition-file watcher driven by file times: changed files are re-read
// with their message, missing files are announced once, nothing is re-read
// during a run, and the controller write-back is not announced.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "nc/controller_file.h"
#include "nc/definition_watcher.h"
#include "nc/machine_file.h"
#include "nc/tool_file.h"
#include "platform/message_box.h"
#include "test_support.h"

namespace {

// The hooks are plain functions without a context argument, so they log to this shared list. It
// outlives a test and has to be cleared for each one.
std::vector<std::string> hook_calls;

void TitleHook() { hook_calls.push_back("title"); }
void SoundHook(const char* name) { hook_calls.push_back(std::string("sound ") + name); }
void MagazineHook() { hook_calls.push_back("magazine"); }
void InvalidateHook(WindowId) { hook_calls.push_back("invalidate"); }

// Gives each test four definition files in a temporary directory, already read and thus watched,
// with the program idle and the hooks logging. A test then only changes a file or a state and
// calls the watcher.
class WatcherTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The capacity has to be set before the arrays are allocated; TearDown follows the same order
    // to restore the default.
    tool_table_capacity = 20;
    ASSERT_TRUE(AllocToolArrays());
    english_texts = 1;
    command_line.batch_no_display = 1;
    command_line.command_line_tool_no = 0;
    settings.sound_on = 1;
    run_mode = RUN_IDLE;
    run_in_progress = 0;
    // The value 1 means the watcher is free to work; with 2 it does nothing, as a test below
    // shows.
    definition_files.watcher_busy = 1;
    definition_files.reload_pending = 0;
    definition_file_hooks = DefinitionFileHooks{};
    definition_file_hooks.update_window_title = TitleHook;
    definition_file_hooks.play_sound = SoundHook;
    definition_file_hooks.repaint_tool_magazine = MagazineHook;
    definition_file_hooks.invalidate_main_window = InvalidateHook;

    WriteFileBytes(Path("holder.atl"), "ARBOR 40, 50, 0\n");
    // The tool file names the arbor file, so reading the tool table also puts holder.atl under
    // watch.
    WriteFileBytes(Path("t.ttl"), "ATL = holder.atl\nMAGAZINE 1 BALL 10, 40\nLENGTH 60\n");
    WriteFileBytes(Path("c.ctl"), "UNIT = 1/1000\nMEMORY D01= 5.0\n");
    WriteFileBytes(Path("m.mtl"), "RAPID(X) = 20000\n");
    // The times are set before the files are read, so that 1000 is the time known for each and a
    // later 2000 counts as a change.
    for (const char* n : {"holder.atl", "t.ttl", "c.ctl", "m.mtl"}) SetTime(n, 1000);
    definition_files.tool_file_path = Path("t.ttl");
    definition_files.controller_file_path = Path("c.ctl");
    definition_files.machine_file_path = Path("m.mtl");
    ReadToolTable();
    ReadControllerDefinition();
    ReadMachineDefinition();
    // The watcher works only while the current directory is the one holding the definitions, so
    // this must match the temporary directory.
    settings.current_dir = dir_ + "/";
    ResetMessageAnswers();
    // Reading the files in SetUp may leave entries in the logs; clearing them last makes every
    // entry come from the test itself.
    hook_calls.clear();
  }
  void TearDown() override {
    definition_file_hooks = DefinitionFileHooks{};
    ResetMessageAnswers();
    run_mode = RUN_IDLE;
    run_in_progress = 0;
    settings.current_dir.clear();
    tool_table_capacity = DEFAULT_TOOL_TABLE_CAPACITY;
    AllocToolArrays();
    TempDirTest::TearDown();
  }
  // Gives a file a last-write time of `seconds` after the epoch, so that the
  // test never depends on the clock's resolution.
  void SetTime(const std::string& name, time_t seconds) {
    // The two entries are the access time and the modification time.
    struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), t, 0), 0);
  }
  void Rewrite(const std::string& name, const std::string& text, time_t seconds) {
    // The time is set after writing, because the write itself stamps the file with the current
    // time.
    WriteFileBytes(Path(name), text);
    SetTime(name, seconds);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& m : message_box_log) out.push_back(m.text);
    return out;
  }
  int HookCount(const std::string& what) const {
    int n = 0;
    for (const auto& h : hook_calls) n += h == what;
    return n;
  }
};

using Texts = std::vector<std::string>;

TEST_F(WatcherTest, NothingChangedNothingHappens) {
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(hook_calls.empty());
  // The watcher must hand back its free state, or every later call would be ignored.
  EXPECT_EQ(definition_files.watcher_busy, 1);
}

TEST_F(WatcherTest, ChangedFilesAreReReadWithTheirMessage) {
  Rewrite("c.ctl", "UNIT = 1/100\n", 2000);
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_EQ(Messages(), Texts{"Because the CTL-file has been update, it reads."});
  EXPECT_EQ(message_box_log[0].caption, "KIRUTA2000");
  EXPECT_EQ(controller_definition.unit_scale, 100);
  EXPECT_EQ(HookCount("sound workset.wav"), 1);
  EXPECT_EQ(HookCount("invalidate"), 1);

  ResetMessageAnswers();
  // A second call stays silent only if the re-read has stored the new file time.
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_TRUE(Messages().empty());

  // The controller reload has left its own entries, so the list is emptied before the tool hooks
  // are counted.
  hook_calls.clear();
  Rewrite("t.ttl", "ATL = holder.atl\nMAGAZINE 1 FLAT 8, 20\nLENGTH 50\n", 2000);
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_EQ(Messages(), Texts{"Because the TTL-file has been update, it reads."});
  EXPECT_EQ(tool_shapes[1].type, TOOL_FLAT);
  EXPECT_EQ(HookCount("sound toolchg.wav"), 1);
  EXPECT_EQ(HookCount("title"), 1);
  EXPECT_EQ(HookCount("magazine"), 1);

  ResetMessageAnswers();
  // Only the arbor file changes and the tool file keeps its time, so the arbor must be noticed by
  // itself. Its first diameter goes from 40 to 30.
  Rewrite("holder.atl", "ARBOR 30, 45, 0\n", 2000);
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_EQ(Messages(), Texts{"Because the ATL-file has been update, it reads."});
  EXPECT_FLOAT_EQ(arbor_shape_records[1].diameters[0], 30.0f);

  ResetMessageAnswers();
  Rewrite("m.mtl", "RAPID(X) = 30000\n", 2000);
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_EQ(Messages(), Texts{"Because the MTL-file has been update, it reads."});
  EXPECT_FLOAT_EQ(machine_definition.machine_params[MP_RAPID_X], 30000);
}

TEST_F(WatcherTest, JapaneseTexts) {
  english_texts = 0;
  Rewrite("m.mtl", "RAPID(X) = 30000\n", 2000);
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_EQ(Messages(), Texts{"機械定義ファイルが更新されているので読み込みます。"});
}

TEST_F(WatcherTest, MissingFilesAreAnnouncedOnceAndNoLongerWatched) {
  struct Case {
    const char* file;
    int entry;
    const char* message;  // none for the arbor file
  };
  const Case cases[] = {{"m.mtl", DEF_FILE_MACHINE, "The MTL-file is not found."},
                        {"c.ctl", DEF_FILE_CONTROLLER, "The CTL-file is not found."},
                        {"t.ttl", DEF_FILE_TOOL, "The TTL-file is not found."},
                        {"holder.atl", DEF_FILE_DEFAULT_ARBOR, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ResetMessageAnswers();
    ASSERT_EQ(definition_files.definition_file_state[c.entry], DEF_WATCHED);
    std::string kept = ReadFileBytes(Path(c.file));
    ASSERT_EQ(::unlink(Path(c.file).c_str()), 0);
    // Two calls in a row show that the first one drops the file from the watch; otherwise the
    // message would appear twice. The arbor file is dropped as well, but without a message.
    ReloadChangedDefinitionFiles(NO_WINDOW);
    ReloadChangedDefinitionFiles(NO_WINDOW);
    EXPECT_EQ(Messages(), c.message ? Texts{c.message} : Texts{});
    EXPECT_EQ(definition_files.definition_file_state[c.entry], DEF_NOT_WATCHED);
    // What was read stays.
    EXPECT_EQ(tool_shapes[1].defined, 1);
    EXPECT_FLOAT_EQ(machine_definition.machine_params[MP_RAPID_X], 20000);

    // A reappearing file is not watched until it is read again.
    ResetMessageAnswers();
    // The content returns with a newer time of 3000, which would count as a change if the entry
    // were still watched. Restoring it also leaves the file in place for the reads after the loop.
    Rewrite(c.file, kept, 3000);
    ReloadChangedDefinitionFiles(NO_WINDOW);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(definition_files.definition_file_state[c.entry], DEF_NOT_WATCHED);
  }
  ReadToolTable();
  ReadControllerDefinition();
  ReadMachineDefinition();
  for (int e = 0; e < DEF_FILE_COUNT; ++e) EXPECT_EQ(definition_files.definition_file_state[e], DEF_WATCHED) << e;
}

TEST_F(WatcherTest, AFileMissingAtItsReadIsAnnouncedOnce) {
  definition_files.controller_file_path = Path("absent.ctl");
  // The log is not cleared after this read, so the single message expected covers the read and
  // both watcher calls together.
  ReadControllerDefinition();
  ReloadChangedDefinitionFiles(NO_WINDOW);
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_EQ(Messages(), Texts{"The CTL-file is not found."});
  EXPECT_EQ(definition_files.definition_file_state[DEF_FILE_CONTROLLER], DEF_NOT_WATCHED);
}

TEST_F(WatcherTest, NothingIsReReadDuringARunOrWhileItIsPaused) {
  Rewrite("c.ctl", "UNIT = 1/100\n", 2000);
  struct State {
    int32_t mode, in_progress;
  };
  // Either condition alone blocks the reload: a mode other than idle, or a run still in progress
  // while the mode is idle, which is the paused case.
  for (State s : {State{RUN_CUT, 1}, State{RUN_IDLE, 1}, State{RUN_SKIP_CUT, 0}}) {
    run_mode = s.mode;
    run_in_progress = s.in_progress;
    ReloadChangedDefinitionFiles(NO_WINDOW);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(controller_definition.unit_scale, 1000);
    // The change is remembered instead of lost; the first call after the run does the reload and
    // clears the mark.
    EXPECT_EQ(definition_files.reload_pending, 1);
  }
  run_mode = RUN_IDLE;
  run_in_progress = 0;
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_EQ(Messages(), Texts{"Because the CTL-file has been update, it reads."});
  EXPECT_EQ(controller_definition.unit_scale, 100);
  EXPECT_EQ(definition_files.reload_pending, 0);
}

TEST_F(WatcherTest, OnlyInTheStartUpDirectoryAndNotWhileBusy) {
  Rewrite("m.mtl", "RAPID(X) = 30000\n", 2000);
  settings.current_dir = "/definitely/not/here/";
  ReloadChangedDefinitionFiles(NO_WINDOW);
  definition_files.watcher_busy = 2;
  // The directory is right again here, so only the busy state blocks this call. The trailing
  // backslash, unlike the slash in SetUp, shows that both separators are accepted.
  settings.current_dir = dir_ + "\\";
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_TRUE(Messages().empty());
  definition_files.watcher_busy = 1;
  ReloadChangedDefinitionFiles(NO_WINDOW);
  // One message means that the two blocked calls neither announced the change nor marked it as
  // seen.
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(WatcherTest, SoundOnlyWhenSoundIsOn) {
  settings.sound_on = 0;
  Rewrite("c.ctl", "UNIT = 1/100\n", 2000);
  ReloadChangedDefinitionFiles(NO_WINDOW);
  // The setting is checked before the hook is called, so a hook need not look at it.
  EXPECT_EQ(HookCount("sound workset.wav"), 0);
  settings.sound_on = 1;
}

TEST_F(WatcherTest, TheWriteBackIsNotAnnounced) {
  controller_definition.tool_radius_offsets[2] = 4.0f;
  // Both saves rewrite c.ctl and so change its time. They must store the new time themselves, or
  // the watcher would take the program's own write for an outside change.
  ASSERT_EQ(SaveToolOffsetsToCtl(0), 1);
  ASSERT_EQ(SaveWorkCoordsToCtl(), 1);
  ReloadChangedDefinitionFiles(NO_WINDOW);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
