// OWNER: stamping kernel (cutting/stamp*). Results of one tool step and the
// cutting band records.
#pragma once

#include <cstdint>

enum BandState : int32_t {
  BAND_IDLE = 0,
  BAND_WORK = 1,
  BAND_DONE = 2,
  BAND_EXIT = -1,
};
