// Named shared memory between copies of the program and partner programs:
// POSIX shared-memory objects "/<name>", mode 0600 (the same user only).
//
// Each copy that maps an object holds a shared lock on it; the last copy to
// leave removes the name, so the next group starts from zeros as a fresh
// mapping would. A copy that joins checks that its object still bears the
// name, since a leaving copy may have removed it in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SharedMemory {
  int fd = -1;
  void* base = nullptr;
  size_t bytes = 0;
  std::string name;  // "/" + the share name
};

// 1 when `name` can name an object: 1-250 bytes, no '/', '\' or control
// character (a '/' would reach outside the shared-memory folder).
int32_t IsValidObjectName(const std::string& name);

// Opens or creates "/<name>", grows it (never shrinks it: another copy may
// map more) to at least `bytes` and maps `bytes` read-write. 1, or 0 with
// nothing left behind (and a new object removed again).
int32_t OpenSharedMemory(SharedMemory* m, const std::string& name, size_t bytes);

enum SharedMemoryUnlink : int32_t {
  SHM_UNLINK_IF_LAST = 0,  // removed when no other copy holds it
  SHM_UNLINK_ALWAYS = 1,   // the owner's own object (the grid's layers)
};
// Unmaps and closes; safe on an empty record.
void CloseSharedMemory(SharedMemory* m, int32_t unlink_mode);
