// Starting other programs by argument vector (posix_spawnp, no shell).
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/paths.h"
#include "common/text.h"

extern char** environ;

std::vector<std::vector<std::string>> started_programs;

namespace {

void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

int64_t StartProgram(const std::vector<std::string>& argv_cp932, const std::string& folder_cp932) {
  started_programs.push_back(argv_cp932);
  if (argv_cp932.empty() || argv_cp932[0].empty()) return 0;
  std::vector<std::string> os_args;
  os_args.reserve(argv_cp932.size());
  // The program name is a path when it holds a separator; the arguments are
  // passed as text (a file name among them is already an OS-style path).
  os_args.push_back(argv_cp932[0].find_first_of("/\\") != std::string::npos ? ToOsPath(argv_cp932[0])
                                                                              : Cp932ToUtf8(argv_cp932[0]));
  for (size_t i = 1; i < argv_cp932.size(); ++i) os_args.push_back(Cp932ToUtf8(argv_cp932[i]));
  std::vector<char*> argv;
  for (std::string& a : os_args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string folder;
  if (!folder_cp932.empty()) {
    folder = ToOsPath(folder_cp932);
    if (!IsDirectory(folder)) {
      posix_spawn_file_actions_destroy(&actions);
      return 0;
    }
  }
  // addchdir_np needs glibc 2.29; Debian 12 has 2.36.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return 0;
  ReapLater(pid);
  return pid;
}
