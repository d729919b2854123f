// POSIX named shared memory with a shared lock per holder.
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The object behind the name now is the one `fd` holds.
bool StillBearsName(int fd, const std::string& name) {
  struct stat mine {}, named {};
  if (::fstat(fd, &mine) != 0) return false;
  int other = ::shm_open(name.c_str(), O_RDWR, 0600);
  if (other < 0) return false;
  const bool same = ::fstat(other, &named) == 0 && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev;
  ::close(other);
  return same;
}

}  // namespace

int32_t IsValidObjectName(const std::string& name) {
  if (name.empty() || name.size() > 250) return 0;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return 0;
  }
  return 1;
}

int32_t OpenSharedMemory(SharedMemory* m, const std::string& name, size_t bytes) {
  CloseSharedMemory(m, SHM_UNLINK_IF_LAST);
  if (!IsValidObjectName(name) || bytes == 0) return 0;
  const std::string object = "/" + name;
  // A few tries: a leaving copy may remove the name between our open and our lock.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    int rc;
    while ((rc = ::flock(fd, LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      ::close(fd);
      return 0;
    }
    if (!StillBearsName(fd, object)) {
      ::close(fd);
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 ||
        (static_cast<uint64_t>(st.st_size) < bytes && ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)) {
      SharedMemory failed{fd, nullptr, 0, object};
      CloseSharedMemory(&failed, SHM_UNLINK_IF_LAST);
      return 0;
    }
    void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
      SharedMemory failed{fd, nullptr, 0, object};
      CloseSharedMemory(&failed, SHM_UNLINK_IF_LAST);
      return 0;
    }
    m->fd = fd;
    m->base = base;
    m->bytes = bytes;
    m->name = object;
    return 1;
  }
  return 0;
}

void CloseSharedMemory(SharedMemory* m, int32_t unlink_mode) {
  if (m->base) ::munmap(m->base, m->bytes);
  if (m->fd >= 0) {
    // An exclusive lock granted at once means nobody else holds the object.
    const bool last = ::flock(m->fd, LOCK_EX | LOCK_NB) == 0;
    if (!m->name.empty() && (unlink_mode == SHM_UNLINK_ALWAYS || last)) {
      // Only the object we hold: another group may already use the name.
      if (unlink_mode == SHM_UNLINK_ALWAYS || StillBearsName(m->fd, m->name)) ::shm_unlink(m->name.c_str());
    }
    ::close(m->fd);
  }
  m->base = nullptr;
  m->fd = -1;
  m->bytes = 0;
  m->name.clear();
}
