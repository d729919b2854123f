// Named shared-memory mappings of the grid layers. Outside programs open the
// same names to read the height map; nothing synchronises them with us.
#include "workpiece/grid_share.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "workpiece/work_grid.h"

int32_t IsValidShareName(const std::string& name) {
  if (name.empty() || name.size() > 35) return 0;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return 0;
  }
  return 1;
}

int32_t CreateGridMapping(GridMapping* m, const char* suffix, size_t bytes) {
  ReleaseGridMapping(m);
  if (!IsValidShareName(grid_share_name) || bytes == 0) return 0;
  std::string name = "/" + grid_share_name + suffix;
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return 0;
  // Another copy may hold the name with a smaller size; grow it, never shrink
  // it under a reader.
  struct stat st;
  if (fstat(fd, &st) != 0 || (static_cast<uint64_t>(st.st_size) < bytes &&
                              ftruncate(fd, static_cast<off_t>(bytes)) != 0)) {
    close(fd);
    shm_unlink(name.c_str());
    return 0;
  }
  void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    close(fd);
    shm_unlink(name.c_str());
    return 0;
  }
  m->fd = fd;
  m->base = base;
  m->bytes = bytes;
  m->name = name;
  return 1;
}

void ReleaseGridMapping(GridMapping* m) {
  if (m->base) munmap(m->base, m->bytes);
  if (m->fd >= 0) close(m->fd);
  if (!m->name.empty()) shm_unlink(m->name.c_str());
  m->base = nullptr;
  m->fd = -1;
  m->bytes = 0;
  m->name.clear();
}
