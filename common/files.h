// File safety: whole-file reads with checked sizes, unique temporary files,
// and the safe-replace writer (temporary file in the same directory, every
// write and the close checked, fsync, rename over the old file). On any
// failure the old file is untouched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reads a whole file. Returns 1, or 0 with `*error` set (missing, unreadable,
// a directory, or larger than `max_bytes`).
int ReadWholeFile(const std::string& os_path, std::string* out, std::string* error = nullptr,
                  uint64_t max_bytes = (uint64_t{1} << 34));

// Creates a unique file "<dir>/<prefix>XXXXXX" (mode 0600). Returns the open
// descriptor and its path, or -1.
int MakeTempFile(const std::string& os_dir, const std::string& prefix, std::string* os_path);

// A temporary file that is removed when it goes out of scope, on every path.
struct ScopedTempFile {
  std::string path;
  int fd = -1;
  ScopedTempFile() = default;
  ScopedTempFile(const ScopedTempFile&) = delete;
  ScopedTempFile& operator=(const ScopedTempFile&) = delete;
  ~ScopedTempFile();
  // Creates it in `os_dir` (the system temporary directory when empty).
  int Create(const std::string& os_dir, const std::string& prefix);
  void CloseFd();
};

// Streaming safe replace. Open, Write as often as needed, then Commit; Abort
// (or destruction without Commit) removes the temporary file.
struct SafeWriter {
  std::string final_path;
  std::string temp_path;
  int fd = -1;
  int failed = 0;
  std::string error;
  uint64_t written = 0;
  SafeWriter() = default;
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;
  ~SafeWriter();
};

int SafeWriterOpen(SafeWriter* w, const std::string& os_path);
int SafeWriterWrite(SafeWriter* w, const void* data, size_t size);
inline int SafeWriterWrite(SafeWriter* w, std::string_view s) { return SafeWriterWrite(w, s.data(), s.size()); }
// Flushes, fsyncs, closes and renames over the final path. Returns 1, or 0
// with w->error set (the old file is then untouched).
int SafeWriterCommit(SafeWriter* w);
void SafeWriterAbort(SafeWriter* w);

// One call: replace `os_path` with `bytes`.
int SafeReplaceFile(const std::string& os_path, std::string_view bytes, std::string* error = nullptr);

// The safe writer's low-level write; tests replace it to inject short writes,
// zero-byte writes and failures. Same contract as ::write.
using WriteFunction = long (*)(int fd, const void* data, size_t size);
extern WriteFunction safe_write_function;
// Called instead of ::rename by the writer (tests inject failure). Returns 0 on success.
using RenameFunction = int (*)(const char* from, const char* to);
extern RenameFunction safe_rename_function;
