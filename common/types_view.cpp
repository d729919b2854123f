// OWNER: view camera. Definitions of the view globals.
#include "common/types_view.h"
