// Small helpers shared by the test suites: a temporary directory that is
// removed afterwards, and whole-file read/write.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A fresh directory under the system temporary directory; removed with all
// its contents when the fixture ends. The test's current directory is moved
// into it while it runs (many of the system's files live in the current
// directory) and restored afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
  std::string old_cwd_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string TestDataPath(const std::string& relative);
std::string SamplePath(const std::string& relative);
// Byte-exact golden comparison: on a mismatch the actual bytes are saved as
// `<save_dir>/<golden file name>.actual` for inspection and the test fails.
void ExpectMatchesGolden(const std::string& actual, const std::string& golden_path, const std::string& save_dir);
// This process's environment without DISPLAY and WAYLAND_DISPLAY, for
// running the program as a job without a display.
std::vector<std::string> EnvironmentWithoutDisplay();
// Runs `program` with an argument vector (no shell) from `cwd` in that
// environment plus `extra_env`, stdout to /dev/null and stderr into
// `cwd`/stderr.txt, whose text goes to `err`. Returns the exit status (-1
// when it did not exit normally or could not be started).
int RunProgramWithoutDisplay(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                             const std::vector<std::string>& extra_env, std::string* err);
// A parameterised case's name from its description: letters and digits kept,
// every other run of characters one '_' (GoogleTest allows nothing else).
std::string TestCaseName(const std::string& text);
// Runs `work` and aborts the whole test program, naming `what`, when it has
// not finished after `seconds`: a bound for inputs that once hung, far above
// the milliseconds they take now (not a speed check).
void RunWithinSeconds(int seconds, const std::string& what, const std::function<void()>& work);
// The names of the files in `dir` (no dot files), sorted; fails the test
// when the folder cannot be read.
std::vector<std::string> ListFolder(const std::string& dir);
