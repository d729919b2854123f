// libFuzzer target over cutter compensation and the PRE READ look-ahead: each
// input is an NC program (see nc_comp_fuzz_driver.h) run with PRE READ off
// and on; the target stops when the two machine paths differ, when a run
// does not end or when a motion ends at infinity. Built only with clang when
// asked for; inputs that once failed are kept in tests/data/nc_comp/fuzz/
// and replayed by cutter_comp_fuzz_replay_test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/nc_comp_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  const std::string difference = nc_comp_fuzz::ExerciseBothWays(data, size, &text);
  if (!difference.empty()) {
    std::fprintf(stderr, "PRE READ off and on disagree: %s\n--- program\n%s---\n", difference.c_str(), text.c_str());
    std::abort();
  }
  return 0;
}
