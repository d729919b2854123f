// Start-up wiring of the hook tables: each module offers one Install...Hooks
// function, called here in the order of the layers.
#include "app/hook_wiring.h"

#include "display/view_camera.h"
#include "nc/cutter_comp.h"
#include "nc/look_ahead.h"

void WireApplicationHooks() {
  // Display.
  InstallViewGridHooks();
  // NC processing.
  InstallCutterCompHooks();
  InstallLookAheadHooks();
  // Application shell.
}
