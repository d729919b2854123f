// Test helpers.
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// A fixture that overrides this must call it before using Path(), which builds on the directory
// made here.
void TempDirTest::SetUp() {
  std::string templ = (std::filesystem::temp_directory_path() / "kiruta-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the copied
  // characters do not include the terminating zero.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  ASSERT_NE(::mkdtemp(buf.data()), nullptr);
  dir_ = buf.data();
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
}

void TempDirTest::TearDown() {
  // Leaves the directory before deleting it; otherwise the process would be left in a folder that
  // no longer exists. The error_code form of remove_all reports trouble without throwing.
  if (!old_cwd_.empty()) (void)::chdir(old_cwd_.c_str());
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes on return, so a program started afterwards finds the bytes in the file.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestDataPath(const std::string& relative) { return std::string(KIRUTA_TEST_DATA_DIR) + "/" + relative; }

std::string SamplePath(const std::string& relative) { return std::string(KIRUTA_SAMPLES_DIR) + "/" + relative; }

void ExpectMatchesGolden(const std::string& actual, const std::string& golden_path, const std::string& save_dir) {
  const std::string expected = ReadFileBytes(golden_path);
  if (actual == expected) return;
  const std::string saved = save_dir + "/" + std::filesystem::path(golden_path).filename().string() + ".actual";
  WriteFileBytes(saved, actual);
  // A non-fatal failure: the caller carries on and can compare further files.
  ADD_FAILURE() << "output differs from " << golden_path << "; actual saved as " << saved;
}

// "Ball R2.5 (mm)" becomes "Ball_R2_5_mm": the space and bracket give one '_', and the one from
// the closing bracket is dropped at the end. Descriptions that differ only in punctuation give the
// same name.
std::string TestCaseName(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) out += c;
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? std::string("case") : out;
}

extern char** environ;

std::vector<std::string> EnvironmentWithoutDisplay() {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    // Searching backwards from position 0 tests only the start of the text, and the '=' keeps
    // variables whose names are merely longer.
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    out.push_back(v);
  }
  return out;
}

int RunProgramWithoutDisplay(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                             const std::vector<std::string>& extra_env, std::string* err) {
  std::vector<std::string> env_text = EnvironmentWithoutDisplay();
  for (const std::string& v : extra_env) env_text.push_back(v);
  std::vector<char*> env;
  // The pointers refer to the strings in env_text, so the list must be complete first; a later
  // push_back could move them.
  for (std::string& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err_path = cwd + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child only; the test's own current directory stays.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  int status = -1;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read after the wait, when the program has ended and written all its messages.
  if (err) *err = ReadFileBytes(err_path);
  return status;
}

namespace {
// Lives on the stack of RunWithinSeconds and is shared with the watchdog, which must be joined
// before that function returns.
struct Watch {
  sem_t done;
  int seconds;
  std::string what;
};
void* WatchThread(void* arg) {
  Watch* w = static_cast<Watch*>(arg);
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  // sem_timedwait takes an absolute time, so a retry after a signal does not extend the limit.
  until.tv_sec += w->seconds;
  int r;
  while ((r = sem_timedwait(&w->done, &until)) != 0 && errno == EINTR) {
  }
  if (r != 0) {
    std::fprintf(stderr, "%s did not finish within %d s\n", w->what.c_str(), w->seconds);
    // Hung work cannot be stopped from another thread, so the whole process ends.
    std::abort();
  }
  return nullptr;
}
}  // namespace

void RunWithinSeconds(int seconds, const std::string& what, const std::function<void()>& work) {
  Watch w;
  sem_init(&w.done, 0, 0);
  w.seconds = seconds;
  w.what = what;
  pthread_t watchdog;
  // If no watchdog can be started, the work still runs, only without a time limit, and there is no
  // thread to join.
  const bool watched = pthread_create(&watchdog, nullptr, WatchThread, &w) == 0;
  work();
  sem_post(&w.done);
  if (watched) pthread_join(watchdog, nullptr);
  sem_destroy(&w.done);
}

std::vector<std::string> ListFolder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  EXPECT_NE(d, nullptr) << dir << " cannot be read";
  // EXPECT_NE does not leave the function, and readdir must not be given a null folder.
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  // readdir promises no order, so sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}
