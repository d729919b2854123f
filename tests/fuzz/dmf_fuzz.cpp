// libFuzzer target over every DMF and DMFZ reader. Built only with clang
// when asked for (KIRUTA_BUILD_FUZZ); inputs that once failed are kept in
// tests/data/dmf/fuzz/ and replayed by dmf_damaged_test.
#include <cstddef>
#include <cstdint>

#include "fuzz/dmf_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dmfz_block_bytes = 256;
  ExerciseDmfReaders(data, size);
  FreeWorkGrid();
  return 0;
}
