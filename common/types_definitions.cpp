// OWNER: definition files. Definitions of the definition-file globals.
#include "common/types_definitions.h"
