// The Qt 6 back end of the platform layer, as the program's entry sees it.
// This header includes no Qt, so the core's code can call it.
#pragma once

// Starts the Qt application on the display the environment names. Returns 1
// and installs the Qt back end, or 0 when no display can be opened (the
// program then runs headless).
int StartQtBackend(int* argc, char** argv);
// Ends the Qt application (after the window is gone).
void StopQtBackend();
