// OWNER: view camera (display/). The view state and the display colours.
#pragma once

#include <cstdint>
