// The display hook table, empty until its modules fill it.
#include "display/display_hooks.h"

DisplayHooks display_hooks;
