// Wires the NC output (optimised NC, cutting data) into the run hooks.
#pragma once

void InstallNcOutputHooks();
