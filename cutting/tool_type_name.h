// The display name of a tool: "not defined", the name the tool file gave it,
// else the name of its type (Japanese unless english_texts). Used by the
// tool magazine window and the result files.
#pragma once

#include <string>

#include "common/types_tool.h"

std::string GetToolTypeName(const ToolShape& shape);
