// libFuzzer target over the STL detection, reader, bounds and rasterisation
// passes, in memory with the grid capped. Built only with clang when asked
// for; inputs that once failed are kept in tests/data/stl/fuzz/ and replayed
// by stl_damaged_test.
#include <cstddef>
#include <cstdint>

#include "fuzz/stl_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExerciseStlReaders(data, size);
  FreeWorkGrid();
  return 0;
}
