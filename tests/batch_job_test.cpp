// RunBatchJob on a recording main window: the commands and their arguments
// in order for each kind of job, the failures that end a job, job timer 7,
// and the run log's bytes at a fixed time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/nc_selection.h"
#include "app/run_control.h"
#include "app/run_log.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "cutting/alarm_text.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "test_support.h"

namespace {

// One message as the window received it. Paint and destroy entries carry 0 in both number fields,
// so Describe prints them by kind alone.
struct Sent {
  uint32_t kind;
  int32_t command;
  int64_t argument;
  bool operator==(const Sent&) const = default;
};

// Shared by the window procedure and the tests. SetUp and RunCase empty it; a test that calls Job
// twice has to clear it itself, or the second list starts with the first job's entries.
std::vector<Sent> sent;
std::set<int32_t> unavailable;
// The tests steer the next job through these values: RecordingWindow copies them into the globals
// where the real commands leave their results.
int32_t load_result = WORK_LOAD_DONE;
int32_t selection_error = 0;
// What the report command answers: 1 written.
int64_t report_result = 1;

// Each entry ends in a space, so an expected string does too, and an empty list gives "". The
// entry {MSG_COMMAND, 32788, 22} becomes "32788(22) ".
std::string Describe(const std::vector<Sent>& list) {
  std::string out;
  for (const Sent& s : list) {
    if (s.kind == MSG_COMMAND)
      out += std::to_string(s.command) + "(" + std::to_string(s.argument) + ") ";
    else if (s.kind == MSG_PAINT)
      out += "PAINT ";
    else if (s.kind == MSG_DESTROY)
      out += "DESTROY ";
  }
  return out;
}

// Does no work on a workpiece or program. It records the message, then leaves the result the job
// goes by: load, save and selection answer through globals, the report through the return value.
int64_t RecordingWindow(WindowId, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_COMMAND) {
    const int32_t id = static_cast<int32_t>(LowWord(wparam));
    sent.push_back({kind, id, lparam});
    if (id == CMD_WORK_LOAD) last_work_load_result = load_result;
    if (id == CMD_WORK_SAVE) last_work_save_result = 1;
    if (id == CMD_NC_SELECT) nc_program.nc_error_code = selection_error;
    // The run resets the batch mode, as the real one does.
    if (id == CMD_RUN_CUT || id == CMD_RUN_CUT_SHOW || id == CMD_RUN_OPTIMISE) command_line.batch_mode = -1;
    if (id == CMD_REPORT_OUTPUT) return report_result;
  } else if (kind == MSG_PAINT || kind == MSG_DESTROY) {
    sent.push_back({kind, 0, 0});
  }
  return 0;
}

// A command counts as available unless the test has put its id in the set; the argument plays no
// part.
int Available(int32_t id, int64_t) { return unavailable.count(id) ? 0 : 1; }

void FixedTime(LogTime* t) { *t = LogTime{2024, 1, 2, 3, 4, 5}; }

// commands is written in Describe's format, and failed is the value batch_job_failed must have
// after the job.
struct JobCase {
  const char* name;
  std::vector<std::string> args;
  std::string commands;
  int32_t failed;
};

class BatchJobTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetMessageCore();
    // Starting at 0 makes timer due times exact numbers that a test can compare.
    UseVirtualClock(0);
    ResetMessageAnswers();
    UseBatchMessageAnswers([](const MessageBoxRecord&) {});
    ResetCommandLine();
    ResetFileCommandState();
    settings = Settings();
    english_texts = 1;
    nc_program.nc_error_code = 0;
    sent.clear();
    unavailable.clear();
    load_result = WORK_LOAD_DONE;
    selection_error = 0;
    report_result = 1;
    log_time_hook = FixedTime;
    command_line_hooks.command_available = Available;
    window_ = CreatePlatformWindow(WINDOW_MAIN, RecordingWindow, NO_WINDOW);
    // The one NC program in the folder, so a job naming a.nc meets a missing file. The content of
    // w.dmf does not matter, because the recording window never reads it.
    WriteFileBytes(Path("prog.nc"), "G00X0\n");
    WriteFileBytes(Path("w.dmf"), "x");
  }
  void TearDown() override {
    // The log lies in the temporary folder, so it is closed before the base class, set up first,
    // is torn down last.
    CloseLogFile();
    log_time_hook = nullptr;
    command_line_hooks = CommandLineHooks();
    english_texts = 0;
    nc_program.nc_error_code = 0;
    ResetCommandLine();
    ResetFileCommandState();
    settings = Settings();
    ResetMessageAnswers();
    ResetMessageCore();
    UseSteadyClock();
    TempDirTest::TearDown();
  }
  void Job(std::vector<std::string> args) {
    // A job that ended in DESTROY leaves window_ dead, so the next job of the same test gets a new
    // window.
    if (!IsWindowAlive(window_)) window_ = CreatePlatformWindow(WINDOW_MAIN, RecordingWindow, NO_WINDOW);
    std::vector<const char*> argv{"kiruta"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    // argv holds pointers into args, which lives until this function returns. A failed ASSERT
    // leaves Job only; the calling test goes on to its own checks.
    ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data()), 1) << command_line_error;
    RunBatchJob();
  }
  std::string Log() { return ReadFileBytes(Path("kiruta.log")); }
  // One job of a table: the commands sent and whether it failed.
  void RunCase(const JobCase& c) {
    // Options of the previous case would otherwise still be set when the next one is parsed.
    ResetCommandLine();
    sent.clear();
    Job(c.args);
    EXPECT_EQ(Describe(sent), c.commands) << c.name;
    EXPECT_EQ(batch_job_failed, c.failed) << c.name;
  }
  WindowId window_ = NO_WINDOW;
};

TEST_F(BatchJobTest, CommandsInOrder) {
  // In this table a job with -O ends in the save (32786) and DESTROY. Without -O the window stays
  // open, except after -X5, -X6 and -V5. The save's argument follows the output's form: 1 for
  // o.dmf, 3 for "o.stl,b". The report (32773) gets 1 in the jobs that close the window and 0
  // beside -X2; -V places it before the run, -VA after it.
  const JobCase cases[] = {
      {"offset with output", {"-XOH2", "0.5", "-D", "w.dmf", "-O", "o.dmf"}, "32784(0) PAINT 32788(22) 32786(1) DESTROY ", 0},
      {"offset without output", {"-XOH2", "0.5", "-D", "w.dmf"}, "32784(0) ", 0},
      {"merge low side", {"-XAL", "m.dmf", "-D", "w.dmf", "-O", "o.stl,b"}, "32784(0) PAINT 32895(-1) 32786(3) DESTROY ", 0},
      {"pen peel", {"-XP4c", "-D", "w.dmf", "-O", "o.dmf"}, "32784(0) PAINT 32820(4) 32786(1) DESTROY ", 0},
      {"conversion", {"-D(100,60,0,0,0,-20)", "-O", "out.DMF"}, "32784(0) 32786(1) DESTROY ", 0},
      {"load only", {"w.dmf"}, "32784(0) ", 0},
      {"X5 without workpiece", {"-X5", "prog.nc"}, "32771(0) 32776(0) DESTROY ", 0},
      {"X4 with plug-in 2", {"-X4s2", "prog.nc", "w.dmf"}, "32784(0) 32771(0) 32942(0) ", 0},
      {"X3 fast", {"-X3f", "prog.nc"}, "32771(0) 32881(0) ", 0},
      {"X7 with output", {"-X7", "prog.nc", "-O", "r.dmf"}, "32771(0) 32831(0) 32786(1) DESTROY ", 0},
      {"V5", {"-V5", "prog.nc"}, "32771(0) 32773(1) DESTROY ", 0},
      {"V with X2", {"-V", "-X2", "prog.nc"}, "32771(0) 32773(0) 32774(0) ", 0},
      {"VA after the run", {"-VA", "-X2", "prog.nc"}, "32771(0) 32774(0) 32773(0) ", 0},
      {"VA after a log run", {"-VA", "-X6", "prog.nc"}, "32771(0) 32776(0) 32773(1) DESTROY ", 0},
  };
  for (const JobCase& c : cases) RunCase(c);
}

// A report that was not written (its file could not be made) fails the job
// before and after a run alike; the job goes on as it would have.
TEST_F(BatchJobTest, AReportNotWrittenFailsTheJob) {
  // The expected commands equal those of the same cases in CommandsInOrder; just the failed flag
  // differs.
  report_result = 0;
  const JobCase cases[] = {
      {"V5", {"-V5", "prog.nc"}, "32771(0) 32773(1) DESTROY ", 1},
      {"V with X2", {"-V", "-X2", "prog.nc"}, "32771(0) 32773(0) 32774(0) ", 1},
      {"VA after a log run", {"-VA", "-X6", "prog.nc"}, "32771(0) 32776(0) 32773(1) DESTROY ", 1},
  };
  for (const JobCase& c : cases) {
    RunCase(c);
    // The main loop's quit code 0 must not hide the failure.
    EXPECT_EQ(BatchExitStatus(0), EXIT_JOB_FAILED) << c.name;
  }
}

TEST_F(BatchJobTest, SizingErrorOfALogModeEndsTheJob) {
  // The error appears during the selection (32771), so neither the run (32776) nor the save that
  // -O asks for may follow.
  selection_error = 5;
  Job({"-X6", "prog.nc", "-O", "out.DMF"});
  EXPECT_EQ(Describe(sent), "32771(0) DESTROY ");
  EXPECT_EQ(batch_job_failed, 1);
  EXPECT_EQ(BatchExitStatus(0), EXIT_JOB_FAILED);
}

TEST_F(BatchJobTest, ErrorBeforeAnInteractiveRunStillRuns) {
  selection_error = 3;
  Job({"-X2", "prog.nc"});
  // Unlike -X6 above, -X2 still sends its run (32774) after the error, yet the job is marked as
  // failed and the error is logged.
  EXPECT_EQ(Describe(sent), "32771(0) 32774(0) ");
  EXPECT_EQ(batch_job_failed, 1);
  EXPECT_NE(Log().find("prog.nc: NC error 3\n"), std::string::npos) << Log();
}

TEST_F(BatchJobTest, MissingWorkpieceEndsAnOperationAndALogRun) {
  load_result = WORK_LOAD_NOT_FOUND;
  Job({"-XOH2", "0.5", "-D", "w.dmf", "-O", "o.dmf"});
  // Neither the paint, the offset nor the save follows a failed load. In the second job the NC
  // selection is not sent either.
  EXPECT_EQ(Describe(sent), "32784(0) DESTROY ");
  EXPECT_EQ(batch_job_failed, 1);
  ResetCommandLine();
  sent.clear();
  Job({"-X6", "prog.nc", "w.dmf"});
  EXPECT_EQ(Describe(sent), "32784(0) DESTROY ");
}

TEST_F(BatchJobTest, UnavailableCommandEndsTheJobSavingNothing) {
  unavailable = {CMD_WORK_OFFSET};
  Job({"-XOH2", "0.5", "-D", "w.dmf", "-O", "o.dmf"});
  // Availability is tested after the load and the paint. The save is left out, so an output
  // without the requested offset is never written.
  EXPECT_EQ(Describe(sent), "32784(0) PAINT DESTROY ");
  EXPECT_EQ(batch_job_failed, 1);
  // The literal is split because a hex escape takes in all hex digits that follow: unsplit, \x46
  // would swallow 32788. The same holds before "a.nc", but not before "prog.nc", as p is no hex
  // digit.
  EXPECT_EQ(Log(), "2024/01/02 03:04:05\x81\x46" "32788 is not available\n");
}

TEST_F(BatchJobTest, MissingProgramIsLoggedByItsFirstWord) {
  Job({"a.nc", "-X6", "-O", "out.DMF"});
  // The program is found missing before any command is sent, though it stands ahead of the options
  // here.
  EXPECT_EQ(Describe(sent), "DESTROY ");
  EXPECT_EQ(Log(), "2024/01/02 03:04:05\x81\x46" "a.nc - The NC data does not exist.\n");
  EXPECT_EQ(BatchExitStatus(0), EXIT_JOB_FAILED);
}

TEST_F(BatchJobTest, MissingProgramInJapanese) {
  english_texts = 0;
  Job({"a.nc", "-X5"});
  // The language changes the message after the dash; time stamp, name and line end stay the same.
  EXPECT_EQ(Log(), "2024/01/02 03:04:05\x81\x46" "a.nc - NCデータが存在しません\n");
}

TEST_F(BatchJobTest, RunLogRecordOfALogRun) {
  // The run opens the record with the NC path and adds its alarms; the job
  // ends the line.
  InstallCommandLineHooks();
  settings.log_dir = "logs";  // created when missing
  // Writes the time and the path but no line end, so the alarm text joins the same line until "\n"
  // is written.
  run_hooks.open_run_log("prog.nc");
  alarm_log_writer_hook("(50) - RAPID!");
  EXPECT_EQ(log_file != nullptr, true);
  WriteLogText("\n");
  CloseLogFile();
  // Opening again must append: the first record is still expected in the file below.
  run_hooks.open_run_log("next.nc");
  WriteLogText("\n");
  CloseLogFile();
  EXPECT_EQ(ReadFileBytes(Path("logs/kiruta.log")),
            "2024/01/02 03:04:05\x81\x46prog.nc(50) - RAPID!\n"
            "2024/01/02 03:04:05\x81\x46next.nc\n");
  // TearDown does not restore these hooks, so the test clears them before the next one runs.
  run_hooks = RunHooks();
  alarm_log_writer_hook = nullptr;
}

// The selection's and the report's records (an NC error of the check pass,
// no move to size a workpiece from) go through the selection's log hooks,
// which the job installs; in a folder two levels deep that is not there yet.
TEST_F(BatchJobTest, SelectionRecordsReachTheLog) {
  InstallCommandLineHooks();
  ASSERT_NE(nc_selection_hooks.open_log_with_line, nullptr);
  ASSERT_NE(nc_selection_hooks.write_log_text, nullptr);
  ASSERT_NE(nc_selection_hooks.close_log, nullptr);
  settings.log_dir = "logs/deep";
  nc_selection_hooks.open_log_with_line("prog.nc");
  // The alarm writer is not told which log to use; it writes to the one the selection's hook has
  // just opened.
  alarm_log_writer_hook("(24) - Start Code(%) is Not Found !");
  nc_selection_hooks.write_log_text("\n");
  nc_selection_hooks.close_log();
  nc_selection_hooks.open_log_with_line("prog.nc");
  nc_selection_hooks.write_log_text(" - The NC data has no move to size a work from.\n");
  nc_selection_hooks.close_log();
  EXPECT_EQ(log_file, nullptr);
  EXPECT_EQ(ReadFileBytes(Path("logs/deep/kiruta.log")),
            "2024/01/02 03:04:05\x81\x46prog.nc(24) - Start Code(%) is Not Found !\n"
            "2024/01/02 03:04:05\x81\x46prog.nc - The NC data has no move to size a work from.\n");
  // Records written to the log do not by themselves make the job fail.
  EXPECT_EQ(BatchExitStatus(0), 0);
  // A log that cannot be made: named on stderr, and the job fails.
  WriteFileBytes(Path("blocked"), "x");
  // A plain file already has this name, so no log folder can be made there.
  settings.log_dir = "blocked";
  nc_selection_hooks.open_log_with_line("prog.nc");
  EXPECT_EQ(log_file, nullptr);
  EXPECT_EQ(BatchExitStatus(0), EXIT_JOB_FAILED);
  nc_selection_hooks = NcSelectionHooks();
  run_hooks = RunHooks();
  alarm_log_writer_hook = nullptr;
}

TEST_F(BatchJobTest, AbortMarksTheExitCodeOnlyForExitJobs) {
  InstallCommandLineHooks();
  run_hooks.mark_batch_run_aborted();
  // exit_after_run is still 0 here, so the abort leaves the status at 0; with 1 the same call
  // gives EXIT_RUN_ABORTED.
  EXPECT_EQ(BatchExitStatus(0), 0);
  command_line.exit_after_run = 1;
  run_hooks.mark_batch_run_aborted();
  EXPECT_EQ(BatchExitStatus(0), EXIT_RUN_ABORTED);
  run_hooks = RunHooks();
  alarm_log_writer_hook = nullptr;
}

TEST_F(BatchJobTest, PostReportCommandClearsTheReport) {
  command_line.report_mode = 1;
  command_line.report_after_run = 1;
  PostReportCommand(5);
  // The command has already reached the window when the call returns; no message loop runs in
  // between.
  EXPECT_EQ(Describe(sent), "32773(1) ");
  EXPECT_EQ(command_line.report_mode, 0);
  EXPECT_EQ(command_line.report_after_run, 0);
  sent.clear();
  nc_program.nc_error_code = 2;
  // Now both report fields are 0 and an NC error is set, and nothing is sent.
  PostReportCommand(2);
  EXPECT_EQ(Describe(sent), "");
}

// Job timer 7: armed once by the first size message without drawing (the
// headless back end never draws), 100 ms later the job runs.
TEST_F(BatchJobTest, JobTimerStartsOnceAfterTheFirstSize) {
  ASSERT_EQ(ParseCommandLineText("-X5 prog.nc"), 1);
  ArmBatchJobTimer(window_, 1);  // a paint does not start it here
  EXPECT_FALSE(IsTimerArmed(window_, TIMER_COMMAND_LINE_JOB));
  ArmBatchJobTimer(window_, 0);
  EXPECT_TRUE(IsTimerArmed(window_, TIMER_COMMAND_LINE_JOB));
  // Arming uses up the pending job, which is why a second size message cannot arm the timer again.
  EXPECT_EQ(command_line.job_pending, 0);
  int64_t due = 0;
  ASSERT_EQ(NextTimerDue(&due), 1);
  // The virtual clock stands at 0, so the 100 ms delay gives exactly 0 + 100.
  EXPECT_EQ(due, 100);
  ArmBatchJobTimer(window_, 0);  // a second size changes nothing
  // Called directly instead of advancing the clock. The handler disarms the timer and runs the
  // whole job, which for -X5 ends by destroying the window.
  HandleBatchJobTimer(window_);
  EXPECT_FALSE(IsTimerArmed(window_, TIMER_COMMAND_LINE_JOB));
  EXPECT_EQ(Describe(sent), "32771(0) 32776(0) DESTROY ");
  EXPECT_FALSE(IsWindowAlive(window_));
  sent.clear();
  HandleBatchJobTimer(window_);  // a late tick runs nothing
  EXPECT_EQ(Describe(sent), "");
}

}  // namespace
