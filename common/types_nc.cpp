// OWNER: NC parser and executor. Definitions of the interpreter globals.
#include "common/types_nc.h"
