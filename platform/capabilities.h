// Named capability predicates in place of Windows version checks. On Linux
// the behaviour of the newest Windows build applies.
#pragma once

#include <cstdint>

// The message pump may dispatch what it removes: the newest builds with
// "IME VERSION" not "OLD" (settings.ime_version_new); older builds dropped it.
int CanDispatchPumpedMessages();
// Long operations pump messages from their loops (on Windows: XP or later);
// the caller still requires the display to be on.
int CanPumpEachStep();
// Desktop composition moves tool windows by half a border; not on Linux.
int HasDesktopComposition();
// Shell links (".lnk") are resolved through the desktop; not on Linux.
int CanResolveShortcuts();
