// OWNER: work grid. Definitions of the grid globals.
#include "common/types_grid.h"
