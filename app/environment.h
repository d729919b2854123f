// What the program runs on: the operating system's description, the
// processor count and the memory status, shown in the version dialog and
// read at start-up. Windows version codes, release names, update tags and
// WOW64 have no meaning here: `os_code`, `os_build` and `os_wow64` stay 0 and
// the capability predicates choose the newest behaviour.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_core.h"

extern std::string os_text;
extern int32_t os_build;
extern int32_t os_wow64;

// PRETTY_NAME of an os-release file ("" when the file or the key is missing);
// quotes round the value are dropped.
std::string ReadOsReleasePrettyName(const std::string& os_path);
// The value in kB of one key of a meminfo-style file ("Key:  123 kB"); -1
// when missing.
int64_t ReadMeminfoKb(const std::string& os_path, const char* key);

// Fills `os_code`, `os_build`, `os_wow64` (all 0) and `os_text`: the
// distribution's name from /etc/os-release, else the kernel's name and
// release, then the machine.
void DescribeOs();
// The same from given files (tests).
std::string ComposeOsText(const std::string& os_release_path);

// Total and available physical memory, total and available commit (the page
// file's stand-in: CommitLimit, CommitLimit - Committed_AS), and total and
// available address space (RLIMIT_AS or 128 TiB, less the process's
// VmSize), each in KB. Values that cannot be read are 0.
void GetMemoryStatusKb(double* total_physical, double* available_physical, double* total_page,
                       double* available_page, double* total_virtual, double* available_virtual);
void GetMemoryStatusKbFrom(const std::string& meminfo_path, const std::string& status_path,
                           double* total_physical, double* available_physical, double* total_page,
                           double* available_page, double* total_virtual, double* available_virtual);

// The program's windows other than `dialog` (the stand-in for the desktop's
// top-level windows, which X11 and Wayland do not list to a client).
int32_t ListOtherWindows(int32_t dialog);

// Dialog 103: product, system, the work's memory, the memory status and
// the program's other windows, refreshed every second while open.
int64_t HandleVersionInfoDialog(WindowId dialog, uint32_t kind, uint64_t wparam, int64_t lparam);
// "KB" figures as the dialog shows them: the integer part with separators.
std::string FormatKb(double kb);

// Start-up's description and command 104.
void InstallEnvironmentHooks();
