// Whole command-line jobs through the real program, without a display, with
// every result file and log switched on at once: a program that lists a
// radius-offset alarm, runs a rapid into the stock and cuts below the
// flute; the same with an NC error early, late and in the check pass only;
// then with every output folder read-only, and log folders that must be
// made or cannot be. Each row checks the exit code, which files exist with
// their first bytes, and the records of "kiruta.log" byte for byte (the time
// stamp's digits aside).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The needed-length file of the arbor check in Japanese texts; its name on
// the disk is UTF-8.
const std::string kLengths = std::string("lengths/") + reinterpret_cast<const char*>(u8"突出し長.txt");

// Every file a job of this table may write.
const std::vector<std::string> kOutputs = {
    "alarm.txt",         "interference.txt",    "interference2.txt",   "limitp.txt",          kLengths,
    "verify/verify.txt", "optnc/OPTNC.NC",      "cutdata/CUTDATA.TXT", "cutdata/CUTDATA.BIN",
    "out.DMF",           "logs/kiruta.log",     "logs/deep/kiruta.log"};

enum Folders {
  FOLDERS_WRITABLE,   // the job folder and its output folders writable
  FOLDERS_READ_ONLY,  // every output folder, the job folder included, read-only
  LOG_FOLDER_BLOCKED  // "logs" is a file, so the log folder cannot be made
};

struct JobCase {
  const char* name;
  std::vector<std::string> args;
  // One line of the settings file replaced ("" = none).
  std::string ini_from, ini_to;
  Folders folders;
  int exit_code;
  // Files that must exist, with their first bytes ("<dir>" stands for the
  // job folder); every other file of kOutputs must not.
  std::map<std::string, std::string> files;
  // The records of the log named by `log`, without their time stamps.
  std::string log;
  std::vector<std::string> records;
  // Texts stderr must hold.
  std::vector<std::string> stderr_has;
  // Empty files made before the job ("interference2.txt" asks for the
  // per-step interference log).
  std::vector<std::string> made_before = {};
};

const std::string kBlock = "-D(60,40,0,-10,-20,-20)";

// The radius-offset list: lines 11 and 12 of the program are N80 and N90,
// whose elements do not meet at the U-turn narrower than the tool.
const std::string kAlarmList =
    "<<< ALARM INFORMATION >>>\n--------------\nINTERFERENCE IN RADIUS(5.000) OFFSET\n11:N80 Y2.\n\n"
    "INTERFERENCE IN RADIUS(5.000) OFFSET\n12:N90 X0\n";
// N130 (line 16) is a rapid 5 mm into the stock.
const std::string kInterference = "<<< INTERFERENCE INFORMATION >>>\n--------------\nRAPID(G00)\n16:N130 G00 Z-5.\n";
// One line at the tool change, one at the end: the cut to Z-12 needs 12 mm
// of flute plus the 1 mm margin, more than the tool's 8 mm.
std::string LengthFile(const std::string& program, const char* end_flute, const char* reason) {
  return "<dir>/" + program + "\nT01:FLAT D10:突出=   1.000以上:刃長=   1.000以上\nT01:FLAT D10:突出=   1.000以上:刃長=" +
         end_flute + "以上" + reason + "\n";
}
const std::string kReportHead = "<<< \"<dir>/alarms.nc\" の加工情報出力 >>>\n";
// The plunge at N50 exceeds the 0.5 mm2 limit at its first step below the top.
const std::string kLimitLines = "T01\n8:X0.000000Y-10.000000Z119.750000:";
// The first rapid goes from the block's top corner to Z200.
const std::string kOptimisedNc = "%\nG00Z200.0\nX-10.0Y-20.0\nT01M06\n";
const std::string kCutDataText = "%\nN4(0001)G00X-10.000000Y-20.000000Z200.000000(N)\nT01\n";
// The first binary record starts with X and Y of that move as floats.
const std::string kCutDataBinary = std::string("\x00\x00\x20\xC1\x00\x00\xA0\xC1", 8);
const std::string kDmf = "KIRUTA";

const std::string kZeroFeed = "送り速度が0です!";
const std::string kNoStart = "(17) - 開始コード(%)が見つかりません!";

// Failure messages name the row, not its bytes.
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

std::vector<JobCase> Cases() {
  const std::string alarms = "<dir>/alarms.nc";
  std::vector<JobCase> c;
  // ---- every output on, the alarms of the program found
  c.push_back({"x6_every_output", {kBlock, "alarms.nc", "-X6", "-V", "-O", "out.DMF"}, "", "", FOLDERS_WRITABLE, 0,
               {{"alarm.txt", kAlarmList},
                {"interference.txt", kInterference},
                {"limitp.txt", kLimitLines},
                {kLengths, LengthFile("alarms.nc", "  13.000", "")},
                {"verify/verify.txt", kReportHead},
                {"out.DMF", kDmf},
                {"logs/kiruta.log", ""}},
               "logs/kiruta.log", {alarms}, {}});
  // The optimising run neither pauses nor logs a rapid whose stock contact
  // its output slows down, and checks no load limits.
  c.push_back({"x7_every_output_text", {kBlock, "alarms.nc", "-X7", "-V", "-O", "out.DMF"}, "", "", FOLDERS_WRITABLE,
               0,
               {{"alarm.txt", kAlarmList},
                {"limitp.txt", "T01\n"},
                {kLengths, LengthFile("alarms.nc", "  13.000", "")},
                {"verify/verify.txt", kReportHead},
                {"optnc/OPTNC.NC", kOptimisedNc},
                {"cutdata/CUTDATA.TXT", kCutDataText},
                {"out.DMF", kDmf},
                {"logs/kiruta.log", ""}},
               "logs/kiruta.log", {alarms}, {}});
  c.push_back({"x7_every_output_binary", {kBlock, "alarms.nc", "-X7", "-V", "-O", "out.DMF"}, "CUT-DATA=YES",
               "CUT-DATA=BINARY", FOLDERS_WRITABLE, 0,
               {{"alarm.txt", kAlarmList},
                {"limitp.txt", "T01\n"},
                {kLengths, LengthFile("alarms.nc", "  13.000", "")},
                {"verify/verify.txt", kReportHead},
                {"optnc/OPTNC.NC", kOptimisedNc},
                {"cutdata/CUTDATA.BIN", kCutDataBinary},
                {"out.DMF", kDmf},
                {"logs/kiruta.log", ""}},
               "logs/kiruta.log", {alarms}, {}});
  // Not a log run: no one can resume a pause without a display, so the run
  // goes on to the end.
  c.push_back({"x2_interference_pause_runs_on", {kBlock, "alarms.nc", "-X2", "-O", "out.DMF"}, "", "",
               FOLDERS_WRITABLE, 0,
               {{"alarm.txt", kAlarmList},
                {"interference.txt", kInterference},
                {"limitp.txt", kLimitLines},
                {kLengths, LengthFile("alarms.nc", "  13.000", "")},
                {"out.DMF", kDmf}},
               "", {}, {}});
  // The per-step log: the plunge of N130 from Z5 to Z-5 in 0.25 mm steps
  // meets the stock top at step 20; steps 21 to 40 are logged with the
  // control point (120 mm of tool length above the tip).
  c.push_back({"x6_per_step_interference_log", {kBlock, "alarms.nc", "-X6", "-O", "out.DMF"}, "", "",
               FOLDERS_WRITABLE, 0,
               {{"alarm.txt", kAlarmList},
                {"interference2.txt",
                 "<<< INTERFERENCE2 INFORMATION >>>\n--------------\n16:N130 G00 Z-5.\n"
                 "RAPID(G00):21/40:X25.000000Y30.000000Z119.750000\n"},
                {"limitp.txt", kLimitLines},
                {kLengths, LengthFile("alarms.nc", "  13.000", "")},
                {"out.DMF", kDmf},
                {"logs/kiruta.log", ""}},
               "logs/kiruta.log", {alarms}, {}, {"interference2.txt"}});
  // ---- an NC error early: the zero feed of N50 (line 8), before any alarm
  c.push_back({"x6_nc_error_early", {kBlock, "error_early.nc", "-X6", "-O", "out.DMF"}, "", "", FOLDERS_WRITABLE, 1,
               {{"limitp.txt", "T01\n"},
                {kLengths, LengthFile("error_early.nc", "   1.000", " *警告*中断(NCエラー)")},
                {"out.DMF", kDmf},
                {"logs/kiruta.log", ""}},
               "logs/kiruta.log", {"<dir>/error_early.nc(8) - " + kZeroFeed}, {"error_early.nc: NC error 2"}});
  c.push_back({"x7_nc_error_early", {kBlock, "error_early.nc", "-X7", "-O", "out.DMF"}, "", "", FOLDERS_WRITABLE, 1,
               {{"limitp.txt", "T01\n"},
                {kLengths, LengthFile("error_early.nc", "   1.000", " *警告*中断(NCエラー)")},
                {"optnc/OPTNC.NC", kOptimisedNc},
                {"cutdata/CUTDATA.TXT", kCutDataText},
                {"out.DMF", kDmf},
                {"logs/kiruta.log", ""}},
               "logs/kiruta.log", {"<dir>/error_early.nc(8) - " + kZeroFeed}, {"error_early.nc: NC error 2"}});
  // ---- an NC error late: the zero feed of N140 (line 17), after the alarms
  c.push_back({"x6_nc_error_late", {kBlock, "error_late.nc", "-X6", "-O", "out.DMF"}, "", "", FOLDERS_WRITABLE, 1,
               {{"alarm.txt", kAlarmList},
                {"interference.txt", kInterference},
                {"limitp.txt", kLimitLines},
                {kLengths, LengthFile("error_late.nc", "  13.000", " *警告*中断(NCエラー)")},
                {"out.DMF", kDmf},
                {"logs/kiruta.log", ""}},
               "logs/kiruta.log", {"<dir>/error_late.nc(17) - " + kZeroFeed}, {"error_late.nc: NC error 2"}});
  c.push_back({"x7_nc_error_late", {kBlock, "error_late.nc", "-X7", "-O", "out.DMF"}, "", "", FOLDERS_WRITABLE, 1,
               {{"alarm.txt", kAlarmList},
                {"limitp.txt", "T01\n"},
                {kLengths, LengthFile("error_late.nc", "  13.000", " *警告*中断(NCエラー)")},
                {"optnc/OPTNC.NC", kOptimisedNc},
                {"cutdata/CUTDATA.TXT", kCutDataText},
                {"out.DMF", kDmf},
                {"logs/kiruta.log", ""}},
               "logs/kiruta.log", {"<dir>/error_late.nc(17) - " + kZeroFeed}, {"error_late.nc: NC error 2"}});
  // The report before the run checks the whole program first: the late
  // error ends the job before anything is cut or written.
  c.push_back({"x6_report_finds_the_late_error", {kBlock, "error_late.nc", "-X6", "-V", "-O", "out.DMF"}, "", "",
               FOLDERS_WRITABLE, 1, {{"logs/kiruta.log", ""}}, "logs/kiruta.log",
               {"<dir>/error_late.nc(17) - " + kZeroFeed}, {"the verification report was not written (NC error 2)"}});
  // ---- an NC error only the check pass sees: no tape-start line (alarm 103)
  c.push_back({"x6_sizing_check_without_start_code", {"no_start.nc", "-X6", "-O", "out.DMF"}, "", "",
               FOLDERS_WRITABLE, 1, {{"logs/kiruta.log", ""}}, "logs/kiruta.log", {"<dir>/no_start.nc" + kNoStart},
               {"no_start.nc: NC error 3"}});
  c.push_back({"x4_sizing_check_without_start_code", {"no_start.nc", "-X4"}, "", "", FOLDERS_WRITABLE, 1,
               {{"logs/kiruta.log", ""}}, "logs/kiruta.log", {"<dir>/no_start.nc" + kNoStart},
               {"no_start.nc: NC error 3"}});
  c.push_back({"v5_report_check_without_start_code", {"no_start.nc", "-V5"}, "", "", FOLDERS_WRITABLE, 1,
               {{"logs/kiruta.log", ""}}, "logs/kiruta.log", {"<dir>/no_start.nc" + kNoStart},
               {"the verification report was not written (NC error 3)"}});
  c.push_back({"x6_report_check_without_start_code", {kBlock, "no_start.nc", "-X6", "-V"}, "", "", FOLDERS_WRITABLE,
               1, {{"logs/kiruta.log", ""}}, "logs/kiruta.log", {"<dir>/no_start.nc" + kNoStart},
               {"the verification report was not written (NC error 3)"}});
  // ---- every output folder read-only: nothing is written, each loss named
  c.push_back({"x7_read_only_folders", {kBlock, "alarms.nc", "-X7", "-V", "-O", "out.DMF"}, "", "", FOLDERS_READ_ONLY,
               1, {}, "", {},
               {"alarms.nc: the verification report was not written", "logs/kiruta.log: the log cannot be written",
                "optnc/OPTNC.NC", "cutdata/CUTDATA.TXT", "out.DMF: the workpiece was not written"}});
  c.push_back({"x6_read_only_folders", {kBlock, "alarms.nc", "-X6", "-O", "out.DMF"}, "", "", FOLDERS_READ_ONLY, 1, {},
               "", {}, {"logs/kiruta.log: the log cannot be written", "out.DMF: the workpiece was not written"}});
  // ---- log folders
  c.push_back({"x6_log_folder_two_levels_deep", {kBlock, "alarms.nc", "-X6", "-O", "out.DMF"}, "Target_LOGdir=logs",
               "Target_LOGdir=logs/deep", FOLDERS_WRITABLE, 0,
               {{"alarm.txt", kAlarmList},
                {"interference.txt", kInterference},
                {"limitp.txt", kLimitLines},
                {kLengths, LengthFile("alarms.nc", "  13.000", "")},
                {"out.DMF", kDmf},
                {"logs/deep/kiruta.log", ""}},
               "logs/deep/kiruta.log", {alarms}, {}});
  c.push_back({"x6_log_folder_cannot_be_made", {kBlock, "alarms.nc", "-X6", "-O", "out.DMF"}, "", "",
               LOG_FOLDER_BLOCKED, 1,
               {{"alarm.txt", kAlarmList},
                {"interference.txt", kInterference},
                {"limitp.txt", kLimitLines},
                {kLengths, LengthFile("alarms.nc", "  13.000", "")},
                {"out.DMF", kDmf}},
               "", {}, {"logs/kiruta.log: the log cannot be written"}});
  return c;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// The program built beside the test binaries.
std::string ProgramPath() {
  std::error_code ec;
  return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "kiruta").string();
}

// Runs the program in `dir` with an argument vector and no display. Under
// root, whose writes no folder mode stops, the program runs as "nobody".
int RunProgram(const std::vector<std::string>& args, const std::string& dir, const std::string& err_path) {
  std::vector<std::string> env_text = EnvironmentWithoutDisplay();
  std::vector<char*> env;
  for (std::string& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  std::string program = ProgramPath();
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int null_out = ::open("/dev/null", O_WRONLY);
  const bool drop = ::geteuid() == 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err, 2);
    ::dup2(null_out, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    ::alarm(300);  // a hung job fails its row instead of the whole run
    ::execve(program.c_str(), argv.data(), env.data());
    ::_exit(127);
  }
  ::close(err);
  ::close(null_out);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class WholeJobTest : public TempDirTest, public ::testing::WithParamInterface<JobCase> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    job_ = dir_ + "/job";
    fs::create_directory(job_);
    // The program may run as "nobody": the way to the job must be open.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
  void TearDown() override {
    // Read-only folders are made writable again so that they can be removed.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(job_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_directory()) fs::permissions(it->path(), fs::perms::all, ec);
    fs::permissions(job_, fs::perms::all, ec);
    TempDirTest::TearDown();
  }
  void CopyJobFiles(const JobCase& c) {
    for (const char* f : {"JOB.TTL", "JOB.CTL", "alarms.nc", "error_early.nc", "error_late.nc", "no_start.nc"})
      WriteFileBytes(job_ + "/" + f, ReadFileBytes(TestDataPath(std::string("jobs/") + f)));
    WriteFileBytes(job_ + "/VMC_3AXIS.MTL", ReadFileBytes(SamplePath("VMC_3AXIS.MTL")));
    std::string ini = ReadFileBytes(TestDataPath("jobs/kiruta.ini"));
    if (!c.ini_from.empty()) {
      ASSERT_NE(ini.find(c.ini_from + "\n"), std::string::npos) << c.ini_from;
      ini = Replace(ini, c.ini_from + "\n", c.ini_to + "\n");
    }
    WriteFileBytes(job_ + "/kiruta.ini", ini);
    for (const std::string& f : c.made_before) {
      WriteFileBytes(job_ + "/" + f, "");
      fs::permissions(job_ + "/" + f, fs::perms::all);
    }
    // The optimised NC and the cutting data go to folders that exist.
    for (const char* d : {"optnc", "cutdata"}) fs::create_directory(job_ + "/" + d);
    const fs::perms open = fs::perms::all;
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    if (c.folders == LOG_FOLDER_BLOCKED) WriteFileBytes(job_ + "/logs", "x");
    if (c.folders == FOLDERS_READ_ONLY)
      for (const char* d : {"logs", "lengths", "verify"}) fs::create_directory(job_ + "/" + d);
    for (auto& e : fs::recursive_directory_iterator(job_))
      if (e.is_directory()) fs::permissions(e.path(), c.folders == FOLDERS_READ_ONLY ? read_only : open);
    fs::permissions(job_, c.folders == FOLDERS_READ_ONLY ? read_only : open);
  }
  std::string job_;
};

TEST_P(WholeJobTest, ExitFilesAndLog) {
  const JobCase& c = GetParam();
  if (!fs::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  CopyJobFiles(c);
  if (HasFatalFailure()) return;
  const std::string err_path = dir_ + "/stderr.txt";
  const int status = RunProgram(c.args, job_, err_path);
  const std::string err = ReadFileBytes(err_path);
  EXPECT_EQ(status, c.exit_code) << err;
  // Under the sanitizers a report is a failure of its own, whatever the exit.
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  for (const std::string& text : c.stderr_has) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
  // Nothing but the expected outputs, none left as a temporary file.
  for (const std::string& name : kOutputs) {
    const std::string path = job_ + "/" + name;
    auto want = c.files.find(name);
    if (want == c.files.end()) {
      EXPECT_FALSE(fs::exists(path)) << name << " should not be there";
      continue;
    }
    ASSERT_TRUE(fs::is_regular_file(path)) << name << " is missing\n" << err;
    const std::string head = Replace(want->second, "<dir>", job_);
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.substr(0, head.size()), head) << name;
  }
  for (auto& e : fs::recursive_directory_iterator(job_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  if (c.log.empty()) return;
  // Each record: the stamp, the full-width colon of code page 932, the text.
  const std::string log = ReadFileBytes(job_ + "/" + c.log);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  const std::regex stamp("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\x81\x46");
  std::vector<std::string> records;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    std::smatch m;
    if (std::regex_search(line, m, stamp))
      records.push_back(line.substr(static_cast<size_t>(m.length(0))));
    else
      ADD_FAILURE() << "a log line without its time stamp: " << line;
    start = end + 1;
  }
  std::vector<std::string> want;
  for (const std::string& r : c.records) want.push_back(Replace(r, "<dir>", job_));
  EXPECT_EQ(records, want);
}

INSTANTIATE_TEST_SUITE_P(Jobs, WholeJobTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

}  // namespace
