// OWNER: tool profile. Definitions of the tool globals and the writer
// functions of the tool table (allocate, free).
#include "common/types_tool.h"

#include <new>

#include "common/types_settings.h"

// Keeps the tool table as parallel vectors indexed by tool number, beside the selected tool's
// number and profile. The vectors stay empty until AllocToolArrays sizes them from
// tool_table_capacity, so the capacity has to be set before that call.
int32_t tool_table_capacity = DEFAULT_TOOL_TABLE_CAPACITY;
std::vector<ToolShape> tool_shapes;
std::vector<ToolLength> tool_length_records;
std::vector<ArborShape> arbor_shape_records;
std::vector<FeedOptimization> feed_optimization_records;
std::vector<CutLimit> cut_limit_records;
std::vector<float> tool_shift_table;
std::vector<int32_t> tool_pen_table;
std::vector<uint8_t> tool_used_flags;

int32_t highest_tool_no = 11;
int32_t initial_tool_no = 1;
int32_t current_tool_no = 0;

const uint8_t pen_colour_codes[TOOL_PEN_COUNT] = {0, 2, 4, 6, 8, 10, 12, 14};

// References, not copies: a write through these names changes the settings record itself.
int32_t& tool_clearance_mode = settings.tool_clearance_mode;
int32_t& arbor_clearance_mode = settings.arbor_clearance_mode;
double (&clearance_values)[2] = settings.clearance_values;
int32_t& length_type = settings.length_type;
int32_t& tool_display = settings.tool_display;

CurrentTool current_tool_profile;

uint8_t PenColourCode(int32_t pen) {
  // A pen of -1 (none) gives code 0, the same as pen 0; pen 9 is cut to 7 and gives 14.
  if (pen < 0) pen = 0;
  if (pen >= TOOL_PEN_COUNT) pen = TOOL_PEN_COUNT - 1;
  return pen_colour_codes[pen];
}

// Invalidates pointers and references into the tables; tool_table_capacity and the tool numbers
// keep their values.
void FreeToolArrays() {
  // swap with empties so that the memory (and every tool name) is released
  std::vector<ToolShape>().swap(tool_shapes);
  std::vector<ToolLength>().swap(tool_length_records);
  std::vector<ArborShape>().swap(arbor_shape_records);
  std::vector<FeedOptimization>().swap(feed_optimization_records);
  std::vector<CutLimit>().swap(cut_limit_records);
  std::vector<float>().swap(tool_shift_table);
  std::vector<int32_t>().swap(tool_pen_table);
  std::vector<uint8_t>().swap(tool_used_flags);
}

int32_t AllocToolArrays() {
  FreeToolArrays();
  if (tool_table_capacity < 0) return 0;
  // One entry more for slot 0: capacity 200 gives 201 entries, 0 to 200. Casting before the
  // addition avoids signed overflow at the largest capacity.
  const size_t n = static_cast<size_t>(tool_table_capacity) + 1;
  try {
    tool_shapes.resize(n);
    tool_length_records.resize(n);
    arbor_shape_records.resize(n);
    feed_optimization_records.resize(n);
    cut_limit_records.resize(n);
    tool_shift_table.assign(n, 0.0f);
    tool_pen_table.assign(n, 0);
    tool_used_flags.assign(n, 0);
  } catch (const std::bad_alloc&) {
    // Some arrays may already have their new size here; freeing them all keeps their lengths
    // equal.
    FreeToolArrays();
    return 0;
  }
  return 1;
}

int32_t IsToolSlot(int32_t n) {
  // The sign test comes first because the cast would turn a negative n into a huge index. Real
  // sizes are compared, as tool_table_capacity can change after allocation.
  return n >= 0 && static_cast<size_t>(n) < tool_shapes.size() &&
                 static_cast<size_t>(n) < tool_length_records.size() &&
                 static_cast<size_t>(n) < arbor_shape_records.size() &&
                 static_cast<size_t>(n) < feed_optimization_records.size() &&
                 static_cast<size_t>(n) < cut_limit_records.size() &&
                 static_cast<size_t>(n) < tool_shift_table.size() &&
                 static_cast<size_t>(n) < tool_pen_table.size() &&
                 static_cast<size_t>(n) < tool_used_flags.size()
             ? 1
             : 0;
}
