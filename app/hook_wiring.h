// The one place where the application fills the hook tables that the lower
// modules leave empty (RunHooks, ExecutorHooks, NcParserHooks, GridHooks,
// progress_sources, the alarm log writer, ...). The program, the tests and
// the benchmarks call it at start-up, so that each sees the same wiring.
#pragma once

// Fills every hook table with the modules that exist. Calling it again is
// harmless: each entry is simply set again.
void WireApplicationHooks();
