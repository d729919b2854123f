// Named shared-memory mappings of the grid layers (share mode): POSIX shared
// memory objects "/" + share name + suffix, mode 0600, unlinked when released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/types_grid.h"

// Creates (or opens) and maps `bytes` bytes read-write under
// "/" + grid_share_name + suffix. 1, or 0 with nothing left behind.
int32_t CreateGridMapping(GridMapping* m, const char* suffix, size_t bytes);
// Unmaps, closes and unlinks the mapping; safe on an empty one.
void ReleaseGridMapping(GridMapping* m);
