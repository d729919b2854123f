// Tools in the flat form that plug-ins exchange (platform/kiruta_plugin.h):
// conversion to and from the tool, length and arbor records, completion of
// the dimensions that follow from a tool's main values, and adoption into
// tool slot 0 of the tools that the NC-communication plug-in returns.
#pragma once

#include <cstdint>

#include "common/types_tool.h"
#include "platform/kiruta_plugin.h"

// The NC-communication plug-in's entries (null when it lacks one; all null
// when it is not loaded), and what adoption needs from the shell.
struct NcComPluginTable {
  KrNcComToolEntry tool = nullptr;
  KrNcComToolLengthEntry tool_length = nullptr;
  KrNcComArborEntry arbor = nullptr;
  KrNcComToolEntry tool_f = nullptr;
  KrNcComToolLengthEntry tool_length_f = nullptr;
  KrNcComArborEntry arbor_f = nullptr;
  // 1 while the menu's switch leaves the plug-in on (null: on).
  int (*switched_on)() = nullptr;
  // Repaints the tool magazine window when it is shown.
  void (*repaint_magazine)() = nullptr;
};
extern NcComPluginTable nccom_plugin;

// The record's directly exchanged values and its pairs into the record;
// type codes of 100 and above, 1000 and 1100 and T-throw tools resolved.
void ToolFromPluginRecord(const KrToolForm& form, ToolShape* tool);
// Value 6 from form[0]; with LENGTH_3 also values 4 and 5.
void ToolLengthFromPluginRecord(const float form[3], ToolLength* length);
void ConvertToolToPluginRecord(const ToolShape& tool, KrToolForm* form);
void ConvertToolLengthToPluginRecord(const ToolLength& length, float form[3]);
void ArborToPluginRecord(const ArborShape& arbor, KrArborForm* form);
// 1 adopted; 0 when a value is out of range (the arbor is then unchanged).
int ArborFromPluginRecord(const KrArborForm& form, ArborShape* arbor);
// The dimensions that follow from the type and main values.
void CompleteToolGeometry(ToolShape* tool);

// 1 when every size is finite and not negative and the type is one the
// program knows: a tool that fails is never adopted.
int IsAdoptableTool(const ToolShape& tool, float shift);
// 1 when the length values are finite and not negative.
int IsAdoptableLength(const ToolLength& length);
// Pens outside 0..7 are taken as the nearest one.
int32_t ClampPluginPen(int32_t pen);

// The block entries for the text `line` (each comment of a block, no reader
// plug-in active); ApplyNcToolPlugin uses `nc_line_buffer`.
void ApplyNcToolPluginToText(const char* line);
void ApplyNcToolPlugin();
// The file entries for `nc_file_path` (NC program selection).
void ApplyNcComPluginToFile();
// The interpreter reset: entries that answered 2 are asked again.
void ResetNcComStatuses();
// The remembered statuses of the tool, length and arbor block entries (tests).
int32_t NcComStatus(int32_t entry);
