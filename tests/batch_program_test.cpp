// Whole command-line jobs: in process with the real commands (the NC
// selection stood in for, since its module is not part of this program yet),
// and from a shell through the program itself, without a display: exit
// codes, the output file reloaded, "kiruta.log". Also the sample-workpiece
// tool, whose file the window shows at start-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/batch_program.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/run_control.h"
#include "app/run_log.h"
#include "common/files.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "stl_test_support.h"
#include "test_support.h"
#include "workpiece/dmfz.h"
#include "workpiece/work_grid.h"

extern char** environ;

namespace {

constexpr const char* kRapidPlunge =
    "%\nO0002\nN10 G90 G17 G40 G49 G80\nN20 T2 M06\nN30 G54 G00 X50. Y30. S3000 M03\nN40 G43 H2 Z20.\n"
    "N50 G00 Z-1.\nN60 G00 Z150.\nN70 M30\n%\n";

int selections = 0;
int press_abort_at_selection = 0;

// The NC selection is another module's command; the run itself opens the
// program by its path, so the stand-in only counts.
int64_t JobWindow(WindowId window, uint32_t kind, uint64_t wparam, int64_t lparam) {
  if (kind == MSG_COMMAND && static_cast<int32_t>(LowWord(wparam)) == CMD_NC_SELECT) {
    ++selections;
    if (press_abort_at_selection) DeliverKeyEvent(window, KEY_ESCAPE, 1);
    return 0;
  }
  return HeadlessMainWindowProcedure(window, kind, wparam, lparam);
}

int WithSelection(int32_t id, int64_t argument) { return id == CMD_NC_SELECT || IsCommandHandled(id, argument); }

void FixedTime(LogTime* t) { *t = LogTime{2024, 1, 2, 3, 4, 5}; }

// A program built beside the test binaries.
std::string ProgramPath(const char* name = "kiruta") {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / name).string();
}

struct ProgramRun {
  int status = -1;
  std::string err;
};

// Runs the program with an argument vector (no shell) and no display.
// `unprivileged`: never with the rights of root, to whom a read-only folder
// is writable: as root the child becomes "nobody" (65534) before it starts
// a copy of the program in `dir` (the build tree may be closed to that
// user), so `dir` must let that user write.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& dir, const char* name = "kiruta",
                      bool unprivileged = false) {
  std::vector<std::string> env_text = EnvironmentWithoutDisplay();
  std::vector<char*> env;
  for (std::string& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  std::string program = ProgramPath(name);
  const bool drop_root = unprivileged && ::geteuid() == 0;
  if (drop_root) {
    const std::string copy = dir + "/" + name;
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    program = copy;
  }
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err_path = dir + "/stderr.txt";
  ProgramRun run;
  pid_t pid = -1;
  if (drop_root) {
    pid = ::fork();
    if (pid == 0) {
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int null = ::open("/dev/null", O_WRONLY);
      if (err < 0 || null < 0 || ::dup2(err, 2) < 0 || ::dup2(null, 1) < 0) ::_exit(126);
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
      ::execve(program.c_str(), argv.data(), env.data());
      ::_exit(127);
    }
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  if (pid > 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  run.err = ReadFileBytes(err_path);
  return run;
}

// The sample programs change the tool and only then apply its length, so
// they start from a control point well above the stock ("-S"), as the run
// tests do; from the stock top (BOX-TOP) the first rapid buries the tool.
// The job exactly as a machinist types it: the control point starts on the
// block's top, and the sample programs go to a safe height first.
std::vector<std::string> FacingJob(const std::string& nc, const std::string& mode, const std::string& out) {
  return {"-C", SamplePath("FANUC_1000.CTL"), "-M", SamplePath("VMC_3AXIS.MTL"), "-T", SamplePath("SAMPLE.TTL"),
          "-D(100,60,0,0,0,-20)", nc, mode, "-O", out};
}

class BatchProgramTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Reset();
    UseVirtualClock(0);
    log_time_hook = FixedTime;
    selections = 0;
    press_abort_at_selection = 0;
  }
  void TearDown() override {
    log_time_hook = nullptr;
    Reset();
    UseSteadyClock();
    TempDirTest::TearDown();
  }
  void Reset() {
    ShutDownHeadlessProgram();
    ResetCommandLine();
    ResetFileCommandState();
    ResetKeyState();
    ResetMessageAnswers();
    command_line_hooks = CommandLineHooks();
    settings = Settings();
    nc_program.nc_error_code = 0;
  }
  // The program's steps with the stand-in selection; the exit status.
  int RunJob(const std::vector<std::string>& args, bool keep_state = false) {
    std::vector<const char*> argv{"kiruta"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    if (!StartHeadlessProgram(static_cast<int>(argv.size()), argv.data())) return EXIT_BAD_ARGUMENTS;
    command_line_hooks.command_available = WithSelection;
    WindowId window = CreatePlatformWindow(WINDOW_MAIN, JobWindow, NO_WINDOW);
    const int32_t quit = RunHeadlessMainLoop(window);
    const int status = BatchExitStatus(quit);
    if (!keep_state) ShutDownHeadlessProgram();
    return status;
  }
  // Reloads a saved workpiece through the load command.
  void Reload(const std::string& path) {
    ResetCommandLine();
    command_line.batch_no_display = 1;
    file_commands.work_file_path = path;
    file_commands.file_preset = 1;
    ASSERT_EQ(LoadWorkpieceCommand(NO_WINDOW, CMD_WORK_LOAD), WORK_LOAD_DONE) << last_work_load_error;
  }
  float HeightAt(double x, double y) {
    const int32_t i = static_cast<int32_t>(std::lround((x - grid_origin[0]) / grid_pitch));
    const int32_t j = static_cast<int32_t>(std::lround((y - grid_origin[1]) / grid_pitch));
    return grid_heights[GridIndex(i, j)];
  }
};

TEST_F(BatchProgramTest, FacingJobCutsSavesAndLogsOneLine) {
  const std::string nc = SamplePath("facing.nc");
  ASSERT_EQ(RunJob(FacingJob(nc, "-X6", "out.DMF")), 0);
  EXPECT_EQ(selections, 1);
  EXPECT_EQ(ReadFileBytes(Path("kiruta.log")), "2024/01/02 03:04:05\x81\x46" + nc + "\n");
  Reload(Path("out.DMF"));
  EXPECT_EQ(grid_nx, 101);
  EXPECT_EQ(grid_ny, 61);
  EXPECT_NEAR(HeightAt(50, 30), -0.5f, 1e-4);
  EXPECT_NEAR(HeightAt(0, 5), -0.5f, 1e-4);
  EXPECT_FLOAT_EQ(HeightAt(50, 60), 0.0f);  // beyond the last pass
  EXPECT_NEAR(*std::min_element(grid_heights, grid_heights + grid_cells), -0.5f, 1e-4);
}

TEST_F(BatchProgramTest, AlarmOfAFinishedRunGoesToTheLog) {
  WriteFileBytes(Path("plunge.nc"), kRapidPlunge);
  ASSERT_EQ(RunJob(FacingJob(Path("plunge.nc"), "-X6", "out.DMF")), 0);
  const std::string log = ReadFileBytes(Path("kiruta.log"));
  const std::string head = "2024/01/02 03:04:05\x81\x46" + Path("plunge.nc") + "(";
  ASSERT_EQ(log.rfind(head, 0), 0u) << log;
  EXPECT_NE(log.find(") - "), std::string::npos) << log;
  EXPECT_EQ(log.back(), '\n');
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(BatchProgramTest, AbortKeyInALogModeExitsWith255) {
  press_abort_at_selection = 1;
  EXPECT_EQ(RunJob(FacingJob(SamplePath("facing.nc"), "-X5", "out.DMF")), EXIT_RUN_ABORTED);
}

TEST_F(BatchProgramTest, MalformedBlockRunsNoJob) {
  EXPECT_EQ(RunJob({"-D(0,0,0)", "-O", "out.DMF"}), EXIT_BAD_ARGUMENTS);
  EXPECT_FALSE(std::filesystem::exists(Path("out.DMF")));
}

TEST_F(BatchProgramTest, BareWorkpieceIsLoadedAtStartUp) {
  ASSERT_EQ(RunJob({"-D(30,20,4,0,0,-6)", "-O", "POCKET.DMF"}), 0);
  Reset();
  ASSERT_EQ(RunJob({"POCKET.DMF"}, true), 0);
  EXPECT_EQ(grid_allocated, 1);
  EXPECT_EQ(grid_nx, 31);
  EXPECT_EQ(grid_ny, 21);
  EXPECT_FLOAT_EQ(HeightAt(15, 10), 4.0f);
  EXPECT_EQ(file_commands.image_proposed_name, "POCKET");
  // The control point goes to the stock's top corner (BOX-TOP), and the
  // file's folder becomes the workpiece folder.
  EXPECT_EQ(control_point[0], 0.0);
  EXPECT_EQ(control_point[2], 4.0);
  EXPECT_EQ(settings.dmf_dir, dir_ + "/");
}

TEST_F(BatchProgramTest, SwungLoadTurnsTheWorkpiece) {
  ASSERT_EQ(RunJob({"-D(30,20,4,0,0,-6)", "-O", "block.DMF"}), 0);
  Reset();
  ASSERT_EQ(RunJob({"-DZ(0,0,90)", "block.DMF", "-O", "turned.DMF"}), 0);
  Reload(Path("turned.DMF"));
  EXPECT_EQ(grid_nx, 21);  // X and Y change places
  EXPECT_EQ(grid_ny, 31);
}

TEST_F(BatchProgramTest, FailedSaveExits1) {
  EXPECT_EQ(RunJob({"-D(20,10,5,0,0,-5)", "-O", "no/such/dir/out.DMF"}), EXIT_JOB_FAILED);
  const std::string log = ReadFileBytes(Path("kiruta.log"));
  EXPECT_NE(log.find("no/such/dir/out.DMF: the workpiece was not written\n"), std::string::npos) << log;
}

TEST_F(BatchProgramTest, BrokenWorkpieceExits1) {
  WriteFileBytes(Path("bad.dmf"), "not a workpiece");
  EXPECT_EQ(RunJob({"bad.dmf", "-O", "out.DMF"}), EXIT_JOB_FAILED);
  EXPECT_FALSE(std::filesystem::exists(Path("out.DMF")));
}

// A workpiece whose placement is not a number is damaged like one with a
// damaged height: "Broken Data?" with the file, straight and swung loads.
TEST_F(BatchProgramTest, WorkpieceWithANanPlacementIsBroken) {
  ASSERT_EQ(RunJob({"-D(20,10,5,0,0,-5)", "-O", "good.DMF"}), 0);
  std::string bytes = ReadFileBytes(Path("good.DMF"));
  const double nan = std::nan("");
  bytes.replace(88, 8, reinterpret_cast<const char*>(&nan), 8);  // origin X of the identity placement
  WriteFileBytes(Path("nan.DMF"), bytes);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"nan.DMF", "-O", "out.DMF"}, std::vector<std::string>{"-DZ(0,0,30)", "nan.DMF", "-O", "out.DMF"}}) {
    message_box_log.clear();
    EXPECT_EQ(RunJob(args), EXIT_JOB_FAILED) << args[0];
    EXPECT_FALSE(std::filesystem::exists(Path("out.DMF")));
    ASSERT_FALSE(message_box_log.empty()) << args[0];
    EXPECT_EQ(message_box_log[0].text, "Broken Data?\n" + Path("nan.DMF")) << args[0];
  }
}

TEST_F(BatchProgramTest, SavedDmfzReloads) {
  ASSERT_EQ(RunJob({"-D(20,10,5,0,0,-5)", "-O", "block.DMFZ"}), 0);
  if (!IsCompressionApiAvailable()) GTEST_SKIP() << "no LZMS library";
  Reload(Path("block.DMFZ"));
  EXPECT_EQ(grid_nx, 21);
  EXPECT_FLOAT_EQ(HeightAt(10, 5), 5.0f);
  EXPECT_EQ(grid_origin[2], -5.0);
}

// ---- from a shell -----------------------------------------------------------

TEST_F(BatchProgramTest, ShellConversionOfABlock) {
  if (!std::filesystem::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  ProgramRun run = RunProgram({"-D(100,60,0,0,0,-20)", "-O", "out.DMF"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  Reload(Path("out.DMF"));
  EXPECT_EQ(grid_nx, 101);
  EXPECT_FLOAT_EQ(HeightAt(50, 30), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(Path("kiruta.log")));
}

TEST_F(BatchProgramTest, ShellFacingRun) {
  if (!std::filesystem::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  ProgramRun run = RunProgram(FacingJob(SamplePath("facing.nc"), "-X6", "out.DMF"), dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  Reload(Path("out.DMF"));
  EXPECT_NEAR(HeightAt(50, 30), -0.5f, 1e-4);
  const std::string log = ReadFileBytes(Path("kiruta.log"));
  EXPECT_TRUE(std::regex_match(log, std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\x81\x46.*facing\\.nc\n")))
      << log;
}

TEST_F(BatchProgramTest, ShellMergeAndDifferenceJobs) {
  if (!std::filesystem::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  // Saves keep the attribute bytes, so the marks reach the file.
  WriteFileBytes(Path("kiruta.ini"), "[DMFdata]\nSAVE_LEVEL=2\n");
  ASSERT_EQ(RunProgram({"-D(4,2,4,0,0,-6)", "-O", "work.dmf"}, dir_).status, 0);
  ASSERT_EQ(RunProgram({"-D(4,2,3.9,0,0,-6)", "-O", "model.dmf"}, dir_).status, 0);
  // A square at z 1 over x 0..2, y 0..2.
  const std::vector<TestFacet> facets = {{{0, 0, 1}, {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}}},
                                         {{0, 0, 1}, {{0, 0, 1}, {2, 2, 1}, {0, 2, 1}}}};
  WriteFileBytes(Path("model.stl"), MakeAsciiStl(facets));
  ProgramRun run = RunProgram({"-D", "work.dmf", "-XAL", "model.stl", "-O", "merged.dmf"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  Reload(Path("merged.dmf"));
  ASSERT_EQ(grid_nx, 5);
  EXPECT_FLOAT_EQ(HeightAt(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(HeightAt(4, 2), -6.0f);  // off the model the merge model lies on the floor
  EXPECT_DOUBLE_EQ(stock_top_corner[2], 1.0);
  run = RunProgram({"-D", "work.dmf", "-K", "model.dmf", "-XD+0.05HP", "-O", "marked.dmf"}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  Reload(Path("marked.dmf"));
  ASSERT_EQ(grid_cells, 15);
  for (int32_t k = 0; k < grid_cells; ++k) {
    EXPECT_FLOAT_EQ(grid_heights[k], 4.0f);
    EXPECT_EQ(grid_attributes[k] & 1, 1) << k;  // 0.1 of stock left, above the 0.05 margin
  }
}

TEST_F(BatchProgramTest, ShellMissingProgramExits1WithItsLine) {
  if (!std::filesystem::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  ProgramRun run = RunProgram({"-D(100,60,0,0,0,-20)", "a.nc", "-X6", "-O", "out.DMF"}, dir_);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("a.nc - "), std::string::npos) << run.err;
  const std::string log = ReadFileBytes(Path("kiruta.log"));
  EXPECT_TRUE(std::regex_match(log, std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\x81\x46" "a\\.nc - [^\n]+\n")))
      << log;
  EXPECT_FALSE(std::filesystem::exists(Path("out.DMF")));
}

TEST_F(BatchProgramTest, ShellMalformedValueExits2WritingNothing) {
  if (!std::filesystem::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  ProgramRun run = RunProgram({"-D(0,0,0)", "-O", "out.DMF"}, dir_);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("-D(0,0,0)"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(Path("out.DMF")));
  EXPECT_FALSE(std::filesystem::exists(Path("kiruta.log")));
}

// Writes into the optimised NC's temporary file fail as on a full disk.
long FullDiskForOptimisedNc(int fd, const void* data, size_t size) {
  char link[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  if (n > 0 && std::string(link, static_cast<size_t>(n)).find("OPTNC.NC") != std::string::npos) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, size);
}

// The optimised NC fills the disk halfway through an optimisation run: the
// job ends with 1 and logs it, the older file stays whole, no temporary file
// is left, and the workpiece is still saved.
TEST_F(BatchProgramTest, OptimisedNcThatFillsTheDiskExits1KeepingTheOldFile) {
  WriteFileBytes(Path("kiruta.ini"), "[Optimize]\nOPT-NC=YES\nCUT-DATA=NO\nTarget_OPT-NCdir=" + dir_ + "\n");
  WriteFileBytes(Path("OPTNC.NC"), "an older output\n");
  const WriteFunction saved = safe_write_function;
  safe_write_function = FullDiskForOptimisedNc;
  const int status = RunJob(FacingJob(SamplePath("facing.nc"), "-X7", "out.DMF"));
  safe_write_function = saved;
  EXPECT_EQ(status, EXIT_JOB_FAILED);
  EXPECT_EQ(ReadFileBytes(Path("OPTNC.NC")), "an older output\n");
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  // One record: the program, then the problem as an entry of it.
  const std::string log = ReadFileBytes(Path("kiruta.log"));
  const std::string head = "2024/01/02 03:04:05\x81\x46" + SamplePath("facing.nc") + " - " + Path("OPTNC.NC");
  EXPECT_EQ(log.rfind(head, 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_EQ(log.back(), '\n');
  EXPECT_TRUE(std::filesystem::exists(Path("out.DMF")));
}

// An optimisation run ("-X7") whose optimised NC or cutting data cannot be
// written into its folder: the job did not do what it was asked, so it ends
// with 1 and names the file in the log; the folder keeps exactly what it
// held (an older output stays whole, no temporary file is left), and the
// workpiece is still saved.
struct ReadOnlyOutputCase {
  const char* name;
  const char* settings;  // the [Optimize] lines; "@" is the read-only folder
  const char* refused;   // the output that cannot be written
};

class ReadOnlyOutputTest : public BatchProgramTest, public ::testing::WithParamInterface<ReadOnlyOutputCase> {};

TEST_P(ReadOnlyOutputTest, ShellRunExits1AndLeavesTheFolderAlone) {
  ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << "the program is not built";
  const ReadOnlyOutputCase& c = GetParam();
  const std::string ro = Path("ro");
  std::filesystem::create_directory(ro);
  WriteFileBytes(ro + "/" + c.refused, "an older output\n");
  std::string ini = std::string("[Optimize]\n") + c.settings;
  for (size_t at; (at = ini.find('@')) != std::string::npos;) ini.replace(at, 1, ro);
  WriteFileBytes(Path("kiruta.ini"), ini);
  // The job's files beside it, where the unprivileged run can read them.
  for (const char* f : {"facing.nc", "FANUC_1000.CTL", "VMC_3AXIS.MTL", "SAMPLE.TTL"})
    std::filesystem::copy_file(SamplePath(f), Path(f));
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
  ProgramRun run = RunProgram({"-C", Path("FANUC_1000.CTL"), "-M", Path("VMC_3AXIS.MTL"), "-T", Path("SAMPLE.TTL"),
                               "-D(100,60,0,0,0,-20)", Path("facing.nc"), "-X7", "-O", "out.DMF"},
                              dir_, "kiruta", true);
  ::chmod(ro.c_str(), 0755);
  EXPECT_EQ(run.status, EXIT_JOB_FAILED) << run.err;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(ro)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{c.refused});
  EXPECT_EQ(ReadFileBytes(ro + "/" + c.refused), "an older output\n");
  // One record: the program, then the problem as an entry of it.
  const std::string log = ReadFileBytes(Path("kiruta.log"));
  EXPECT_NE(log.find(Path("facing.nc") + " - " + ro + "/" + c.refused), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_TRUE(std::filesystem::exists(Path("out.DMF")));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ReadOnlyOutputTest,
    ::testing::Values(ReadOnlyOutputCase{"OptimisedNc", "OPT-NC=YES\nCUT-DATA=NO\nTarget_OPT-NCdir=@\n", "OPTNC.NC"},
                      ReadOnlyOutputCase{"TextCuttingData", "OPT-NC=NO\nCUT-DATA=YES\nTarget_CUT-DATAdir=@\n",
                                         "CUTDATA.TXT"},
                      ReadOnlyOutputCase{"BinaryCuttingData",
                                         "OPT-NC=NO\nCUT-DATA=BINARY\nTarget_CUT-DATAdir=@\n", "CUTDATA.BIN"}),
    [](const ::testing::TestParamInfo<ReadOnlyOutputCase>& i) { return std::string(i.param.name); });

// The sample pocket as run.sh and the window test make it: only the nodes
// the tool lowered carry its pen and an NC line; the untouched top shows no
// mark (leftover bytes there drew stray pen colours along the block's edge).
TEST_F(BatchProgramTest, SampleWorkpieceToolMarksOnlyTheNodesItCut) {
  if (!std::filesystem::exists(ProgramPath("make_sample_workpiece"))) GTEST_SKIP() << "the tool is not built";
  for (const char* f : {"kiruta.ini", "SAMPLE.TTL", "SAMPLE_HOLDER.ATL", "FANUC_1000.CTL", "VMC_3AXIS.MTL",
                        "pocket.nc"})
    std::filesystem::copy_file(SamplePath(f), Path(f));
  ProgramRun run = RunProgram({"pocket.nc", "POCKET.DMF"}, dir_, "make_sample_workpiece");
  ASSERT_EQ(run.status, 0) << run.err;
  const int32_t level = GetDataLevel();
  SetDataLevel(1);  // load the line numbers too
  Reload(Path("POCKET.DMF"));
  SetDataLevel(level);
  ASSERT_NE(grid_line_numbers, nullptr);
  const float top = *std::max_element(grid_heights, grid_heights + grid_cells);
  long cut = 0, uncut = 0, marked_uncut = 0, unmarked_cut = 0;
  for (int32_t k = 0; k < grid_cells; ++k) {
    if (grid_heights[k] >= top) {
      ++uncut;
      marked_uncut += grid_attributes[k] != 0 || grid_line_numbers[k] != 0;
    } else {
      ++cut;
      unmarked_cut += ((grid_attributes[k] >> 1) & 7) == 0 || grid_line_numbers[k] <= 0;
    }
  }
  EXPECT_GT(cut, 1000);
  EXPECT_GT(uncut, cut);
  EXPECT_EQ(marked_uncut, 0);
  EXPECT_EQ(unmarked_cut, 0);
}

}  // namespace
