// OWNER: definition files (nc/controller_file*, nc/machine_file*). The
// controller and machine definitions and the watch state of the files.
#pragma once

#include <cstdint>

enum Dialect : int32_t {
  DIALECT_FANUC = 0,  // also SIEMENS and MAZAK programs
  DIALECT_OSP = 1,
  DIALECT_HEIDENHAIN = 11,
};
