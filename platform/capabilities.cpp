// Capability predicates: the Linux build behaves as the newest Windows build.
#include "platform/capabilities.h"

#include "common/types_settings.h"

int CanDispatchPumpedMessages() { return settings.ime_version_new ? 1 : 0; }
int CanPumpEachStep() { return 1; }
int HasDesktopComposition() { return 0; }
int CanResolveShortcuts() { return 0; }
