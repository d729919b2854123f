// The basic-model difference drawn over every full render when the
// difference is to be shown always.
#include "app/model_difference_paint.h"

#include "app/file_commands.h"
#include "common/types_settings.h"
#include "display/display_hooks.h"
#include "display/model_difference.h"

void PaintModelDifference(Surface* target) {
  int32_t side = 0;
  if (!settings.difference_always || !DifferenceSideOfDisplay(file_commands.difference_display, &side)) return;
  DrawModelDifferenceLines(target, side);
}

void InstallModelDifferenceHooks() { display_hooks.draw_model_difference_lines = PaintModelDifference; }
