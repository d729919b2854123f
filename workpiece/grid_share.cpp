// Named shared-memory mappings of the grid layers. Outside programs open the
// same names to read the height map; nothing synchronises them with us.
#include "workpiece/grid_share.h"

#include <string>

#include "platform/shared_memory.h"
#include "workpiece/work_grid.h"

namespace {

SharedMemory AsShared(const GridMapping& m) { return SharedMemory{m.fd, m.base, m.bytes, m.name}; }

}  // namespace

int32_t IsValidShareName(const std::string& name) {
  if (name.empty() || name.size() > 35) return 0;
  return IsValidObjectName(name);
}

int32_t CreateGridMapping(GridMapping* m, const char* suffix, size_t bytes) {
  ReleaseGridMapping(m);
  SharedMemory s;
  if (!IsValidShareName(grid_share_name) || !OpenSharedMemory(&s, grid_share_name + suffix, bytes)) return 0;
  m->fd = s.fd;
  m->base = s.base;
  m->bytes = s.bytes;
  m->name = s.name;
  return 1;
}

void ReleaseGridMapping(GridMapping* m) {
  SharedMemory s = AsShared(*m);
  // The layers are this copy's own: the name goes with them.
  CloseSharedMemory(&s, SHM_UNLINK_ALWAYS);
  m->base = nullptr;
  m->fd = -1;
  m->bytes = 0;
  m->name.clear();
}
