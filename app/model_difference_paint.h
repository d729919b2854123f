// The basic-model difference on every paint ("DIFFERENCE MODE" ALWAYS): the
// paint's display hook draws the lines of the current difference display
// state over each full render.
#pragma once

struct Surface;

// Fills display_hooks.draw_model_difference_lines.
void InstallModelDifferenceHooks();

// What the entry does: with "DIFFERENCE MODE" ALWAYS and a difference
// display state of 1 to 3, the lines of that side into `target`.
void PaintModelDifference(Surface* target);
