// The environment description from /etc/os-release, uname, /proc/meminfo
// and /proc/self/status.
#include "app/environment.h"

#include <sys/resource.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "common/text.h"
#include "platform/dialog_host.h"
#include "platform/message_core.h"
#include "platform/shell_helpers.h"
#include "resources/version_dialog_template.h"
#include "workpiece/work_grid.h"

// Describes the operating system and the memory from Linux's text files and shows both in a modal
// version dialog. DescribeOs fills os_text, which the dialog reads when it opens, so the
// describe_os hook has to run earlier for the text to appear. The memory figures are not stored:
// they are read anew at opening and at each timer tick. InstallEnvironmentHooks ties the
// description to the main window and the dialog to its command.
std::string os_text;
int32_t os_build = 0;
int32_t os_wow64 = 0;

namespace {

// Reads a small text file line by line; `take` returns true to stop.
template <typename Take>
void ForEachLine(const std::string& os_path, Take take) {
  // A file that cannot be opened yields no lines, so callers keep the value they started with, ""
  // or -1.
  std::FILE* f = std::fopen(os_path.c_str(), "r");
  if (!f) return;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    // A line longer than the buffer is skipped to its end: none of the keys
    // read here is that long.
    if (n && line[n - 1] != '\n' && !std::feof(f)) {
      // Reached when the buffer filled up before the newline. An ordinary last line without a
      // newline has already met the end of the file and still goes to `take`.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (take(std::string(line, n))) break;
  }
  std::fclose(f);
}

// Written in KB: 128 * 1024 * 1024 * 1024 KB is 128 TiB.
constexpr double ADDRESS_SPACE_KB = 128.0 * 1024 * 1024 * 1024;  // 128 TiB, the x86-64 user half

}  // namespace

std::string ReadOsReleasePrettyName(const std::string& os_path) {
  std::string value;
  ForEachLine(os_path, [&](const std::string& line) {
    // The prefix is 12 characters long, hence the substr below. The first such line ends the
    // reading, even when its value is empty.
    if (line.rfind("PRETTY_NAME=", 0) != 0) return false;
    value = line.substr(12);
    // Two characters are required so that a lone quote is not taken for both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return true;
  });
  return value;
}

int64_t ReadMeminfoKb(const std::string& os_path, const char* key) {
  int64_t value = -1;
  const size_t key_length = std::strlen(key);
  ForEachLine(os_path, [&](const std::string& line) {
    // The colon must follow the key directly; otherwise "Active" would also match "Active(anon):".
    // The number is read up to the unit, so "Committed_AS:  2048 kB" gives 2048, and an unreadable
    // or negative number leaves -1.
    if (line.compare(0, key_length, key) != 0 || line.size() <= key_length || line[key_length] != ':') return false;
    long long v = 0;
    if (std::sscanf(line.c_str() + key_length + 1, "%lld", &v) == 1 && v >= 0) value = v;
    return true;
  });
  return value;
}

std::string ComposeOsText(const std::string& os_release_path) {
  struct utsname u {};
  const bool have_uname = ::uname(&u) == 0;
  std::string text = ReadOsReleasePrettyName(os_release_path);
  // The kernel's name and release step in only when the file gave no name. The machine is appended
  // in both cases, as in "Name 1 (x86_64)"; if uname fails too, the text stays empty.
  if (text.empty() && have_uname) text = std::string(u.sysname) + " " + u.release;
  if (have_uname && u.machine[0]) text += std::string(text.empty() ? "" : " ") + "(" + u.machine + ")";
  return text;
}

void DescribeOs() {
  os_code = 0;
  os_build = 0;
  os_wow64 = 0;
  os_text = ComposeOsText("/etc/os-release");
}

void GetMemoryStatusKbFrom(const std::string& meminfo_path, const std::string& status_path,
                           double* total_physical, double* available_physical, double* total_page,
                           double* available_page, double* total_virtual, double* available_virtual) {
  // Turns the -1 of a missing key into the 0 the callers are promised.
  auto kb = [](int64_t v) { return v < 0 ? 0.0 : static_cast<double>(v); };
  const int64_t commit_limit = ReadMeminfoKb(meminfo_path, "CommitLimit");
  // Linux can commit more than the limit, so the difference is formed only when it is not
  // negative: limit 1000 and committed 700 leave 300, while committed 1200 gives 0 and not -200.
  const int64_t committed = ReadMeminfoKb(meminfo_path, "Committed_AS");
  *total_physical = kb(ReadMeminfoKb(meminfo_path, "MemTotal"));
  *available_physical = kb(ReadMeminfoKb(meminfo_path, "MemAvailable"));
  *total_page = kb(commit_limit);
  *available_page = commit_limit < 0 || committed < 0 || committed > commit_limit
                        ? 0.0
                        : static_cast<double>(commit_limit - committed);
  struct rlimit limit {};
  double space = ADDRESS_SPACE_KB;
  // The limit is in bytes and is divided into KB. An unlimited or unreadable one leaves the whole
  // user half as the total.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    space = static_cast<double>(limit.rlim_cur / 1024);
  // A missing VmSize counts as 0 used, so the whole space is then shown as available.
  const double used = kb(ReadMeminfoKb(status_path, "VmSize"));
  *total_virtual = space;
  *available_virtual = used < space ? space - used : 0.0;
}

void GetMemoryStatusKb(double* total_physical, double* available_physical, double* total_page,
                       double* available_page, double* total_virtual, double* available_virtual) {
  GetMemoryStatusKbFrom("/proc/meminfo", "/proc/self/status", total_physical, available_physical, total_page,
                        available_page, total_virtual, available_virtual);
}

int32_t ListOtherWindows(int32_t dialog) {
  int32_t n = 0;
  for (WindowId w : ListLiveWindows())
    if (w != dialog) ++n;
  return n;
}

std::string FormatKb(double kb) {
  // Written as a negated comparison so that NaN becomes 0 along with the negative values. The
  // upper bound lies just below the largest int64_t, about 9.223e18, which keeps the cast defined.
  if (!(kb >= 0.0)) kb = 0.0;
  if (kb > 9.2e18) kb = 9.2e18;
  return InsertThousandsSeparators(std::to_string(static_cast<int64_t>(kb)));
}

namespace {

constexpr int32_t VERSION_TIMER = 1;
constexpr int32_t VERSION_COMMAND = 104;

// The figures that change while the dialog is open.
void ShowMemoryAndWindows(WindowId dialog, bool all) {
  // Totals sit at even places and available amounts at odd ones; the address space in v[4] and
  // v[5] is fetched but not displayed. The totals are written when the dialog opens, the rest at
  // every call.
  double v[6];
  GetMemoryStatusKb(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  if (all) {
    SetDialogItemText(dialog, 1274, FormatKb(v[0]));
    SetDialogItemText(dialog, 1276, FormatKb(v[2]));
  }
  SetDialogItemText(dialog, 1275, FormatKb(v[1]));
  SetDialogItemText(dialog, 1277, FormatKb(v[3]));
  SetDialogItemText(dialog, 1278, std::to_string(ListOtherWindows(dialog)));
}

int HandleEnvironmentCommand(WindowId window, int32_t id, int64_t, int64_t* result) {
  if (id != VERSION_COMMAND) return 0;
  *result = RunModalDialog(VERSION_DIALOG, HandleVersionInfoDialog, window);
  return 1;
}

int OwnsEnvironmentCommand(int32_t id) { return id == VERSION_COMMAND; }

}  // namespace

int64_t HandleVersionInfoDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t) {
  switch (kind) {
    case MSG_INIT_DIALOG: {
      SetWindowTopmost(dialog, 1);
      // No wheel driver messages exist here: the template's text stays.
      SetDialogItemText(dialog, 1089, "OS: " + os_text);
      // The shift divides by 1024, so 3000000 becomes 2929 and an estimate below 1024 becomes 0,
      // which is shown as "undefined ".
      const uint64_t work_kb = EstimateWorkMemory() >> 10;
      SetDialogItemText(dialog, 1279,
                        work_kb ? InsertThousandsSeparators(std::to_string(work_kb)) : std::string("undefined "));
      ShowMemoryAndWindows(dialog, true);
      SetWindowTimer(dialog, VERSION_TIMER, 1000);
      return 1;
    }
    case MSG_TIMER:
      // Ticks of any other timer are ignored, and the totals are left as they were at opening.
      if (wparam == VERSION_TIMER) ShowMemoryAndWindows(dialog, false);
      return 0;
    case MSG_COMMAND: {
      const int32_t item = static_cast<int32_t>(LowWord(wparam));
      // Items 1 and 2 both close the dialog, with result 1 and 0. The timer is stopped first, so
      // no new tick is raised for a dialog that is ending.
      if (item == 1 || item == 2) {
        KillWindowTimer(dialog, VERSION_TIMER);
        EndDialogWindow(dialog, item == 1 ? 1 : 0);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void InstallEnvironmentHooks() {
  main_window_hooks.describe_os = DescribeOs;
  // The template is registered before the command that opens the dialog is added.
  RegisterVersionDialogTemplate();
  AddCommandHandler(HandleEnvironmentCommand, OwnsEnvironmentCommand);
}
