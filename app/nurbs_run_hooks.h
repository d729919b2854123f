// Wires the NURBS reader into the parser, the transforms and the run hooks.
#pragma once

void InstallNurbsRunHooks();
