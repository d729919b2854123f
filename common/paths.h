// The path policy: names read from files and settings may use '\' or '/',
// their case may differ from the disk, and they are CP932 while the
// operating system's names are UTF-8.
#pragma once

#include <string>
#include <string_view>

// '\' becomes '/', except where 0x5C is the trail byte of a two-byte character.
std::string NormalizePathSeparators(std::string_view cp932_path);

// A CP932 name from a file or setting as an operating-system path (UTF-8, '/').
std::string ToOsPath(std::string_view cp932_path);
// An operating-system path back into the system's CP932 text.
std::string FromOsPath(std::string_view os_path);

// Finds an existing file or directory for a CP932 name: the name as it is,
// else the first case-insensitive (ASCII) match per path component. Returns
// the OS path found, or an empty string.
std::string ResolveExistingPath(std::string_view cp932_path);

// 1 when `os_path` is a regular file that opens for reading (a directory also
// opens on Linux, so it is tested for explicitly).
int IsReadableRegularFile(const std::string& os_path);
// The same for a CP932 name, found as ResolveExistingPath finds it.
int OpensForReading(std::string_view cp932_path);
int IsDirectory(const std::string& os_path);

// 1 when both paths name the same file (device and inode); 0 when either is missing.
int IsSameFile(const std::string& os_path_a, const std::string& os_path_b);

// 1 when the name is a bare file name: no separator of either kind, not "..",
// not empty, not absolute. Used before the system deletes or creates a file
// whose name came from a file it read.
int IsBareFileName(std::string_view cp932_name);
