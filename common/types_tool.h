// OWNER: tool profile (cutting/tool_profile*). Tool records, the tool table
// and the current tool profile. The tool table is filled from the tool file
// (nc/); SelectTool (cutting/tool_profile.h) turns one slot into the current
// tool, and the kernels, the drawing and the outputs read nothing else about
// the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------

enum ToolType : int32_t {
  TOOL_GENERAL = 0,
  TOOL_BALL = 1,
  TOOL_FLAT = 2,
  TOOL_BULL = 3,
  TOOL_TAPER_BALL = 4,
  TOOL_VERTICAL = 5,
  TOOL_OVAL = 6,
  TOOL_T_THROW = 7,  // named in the type table; the tool file turns T-THROW into ball, flat or bull
  TOOL_RADIUS = 9,   // radius mill
  TOOL_RADIUS_MILL = TOOL_RADIUS,
  TOOL_KEGAKI = 99,  // scriber
};

enum ToolLengthKind : int32_t {
  LENGTH_NONE = 0,
  LENGTH_1 = 1,
  LENGTH_2 = 2,
  LENGTH_3 = 3,
  LENGTH_2A = 12,
  LENGTH_3A = 13,
};

enum ArborKind : int32_t {
  ARBOR_PAIRS = 0,    // ARBOR: (diameter, length) pairs
  ARBOR_STEPS = 1,    // ARBOR2: pairs joined by cones
  ARBOR_TRIPLES = 2,  // ARBOR3: start diameter, then (length, code, diameter)
};

enum CutLimitKind : int32_t {
  CUT_LIMIT_NONE = 0,
  CUT_LIMIT_AREA = 1,        // LIMIT: cross-section area, mm^2
  CUT_LIMIT_RATE = 2,        // LIMITS: removal rate, mm^3/s
  CUT_LIMIT_AREA_LOG = 11,   // LIMITP
  CUT_LIMIT_RATE_LOG = 12,   // LIMITSP
};

// Cutting conditions of the feed tables and the cut limits.
enum CutCondition : int32_t {
  CUT_COND_GENERAL = 0,
  CUT_COND_VERTICAL = 1,
  CUT_COND_UP_CUT = 2,
  CUT_COND_DOWN_CUT = 3,
  CUT_COND_COUNT = 4,
};

constexpr int32_t ARBOR_MAX_SECTIONS = 10;
constexpr int32_t FEED_TABLE_MAX_PAIRS = 19;
constexpr int32_t ATTACHMENT_MAX_SECTIONS = 5;
constexpr int32_t TOOL_PEN_COUNT = 8;  // pens 0..7
constexpr int32_t DEFAULT_TOOL_TABLE_CAPACITY = 200;  // "MAX MAGAZINE"
// Shift value of slot 0 that means "no shift" (stored by the interpreter reset).
constexpr float TOOL_SHIFT_NONE_MARKER = -0.0123f;

// ---------------------------------------------------------------------------
// Tool records (one of each per tool slot). Lengths in mm, angles in degrees,
// 32-bit floats as in the tool file.
// ---------------------------------------------------------------------------

struct ToolShape {
  int32_t defined = 0;              // 1 when a MAGAZINE line (or a plug-in) created the tool
  int32_t type = TOOL_GENERAL;      // ToolType; int32 because plug-ins exchange it by pointer (-1 = none)
  float diameter = 0.0f;            // D
  float corner_radius = 0.0f;       // R (negative: concave corner of a general tool)
  float plugin_corner_value = 0.0f; // second corner value of plug-in T-throw tools, else 0
  float corner_centre_offset = 0.0f;  // c: radial distance of the corner-arc centre (oval: half width B)
  float radial_corner_radius = 0.0f;  // e: corner-arc radius across (oval: height A)
  float bottom_angle = 0.0f;        // beta
  float bottom_second_value = 0.0f; // after ';' (only when beta > 0)
  float side_taper_angle = 0.0f;    // tau
  float taper_diameter = 0.0f;      // w (only when tau > 0)
  float vertical_value = 0.0f;      // VERTICAL tools only
  float plugin_extra_values[2] = {0.0f, 0.0f};  // plug-in T-throw tools, else 0
  float effective_length = 0.0f;    // L: flute length
  std::string name;                 // quoted name of the shape line; empty = none

  bool operator==(const ToolShape&) const = default;
};

struct ToolLength {
  int32_t kind = LENGTH_NONE;  // ToolLengthKind
  // Values 1 to 6 of the length line; values[0] (value 1) is the protrusion.
  // LENGTH2/2A: values 1, 2, 3, 6. LENGTH3/3A: values 1 to 6. Value 6 is the
  // holder diameter.
  float values[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

  bool operator==(const ToolLength&) const = default;
};

struct ArborShape {
  int32_t defined = 0;
  int32_t kind = ARBOR_PAIRS;  // ArborKind
  int32_t count = 0;           // pairs, steps or triples (0..10)
  // Pairs and steps: diameters[i] with lengths[i] for i < count. Triples:
  // diameters[0] is the start diameter; triple i is lengths[i],
  // section_codes[i], diameters[i+1].
  float diameters[ARBOR_MAX_SECTIONS + 1] = {};
  float lengths[ARBOR_MAX_SECTIONS] = {};
  int32_t section_codes[ARBOR_MAX_SECTIONS] = {};

  bool operator==(const ArborShape&) const = default;
};

// One OPT-F table: a first feed and up to 19 (threshold, feed) pairs.
struct FeedTable {
  int32_t enabled = 0;
  int32_t count = 0;  // complete pairs, 0..19
  float feeds[FEED_TABLE_MAX_PAIRS + 1] = {};  // feeds[0] = first feed
  float thresholds[FEED_TABLE_MAX_PAIRS] = {};

  bool operator==(const FeedTable&) const = default;
};

struct FeedOptimization {
  FeedTable tables[CUT_COND_COUNT];  // indexed by CutCondition

  bool operator==(const FeedOptimization&) const = default;
};

struct CutLimit {
  int32_t kind = CUT_LIMIT_NONE;  // CutLimitKind
  float limits[CUT_COND_COUNT] = {0.0f, 0.0f, 0.0f, 0.0f};  // per CutCondition

  bool operator==(const CutLimit&) const = default;
};

// A machine attachment of up to five square sections (machine file
// ATTACHMENT lines). Kept here because the current tool carries a copy; the
// machine definition holds the records by attachment number.
struct AttachmentShape {
  int32_t defined = 0;
  int32_t form = 0;           // 0: SQUARE
  int32_t section_count = 0;  // 0..5
  float widths[ATTACHMENT_MAX_SECTIONS] = {};
  float lengths[ATTACHMENT_MAX_SECTIONS] = {};

  bool operator==(const AttachmentShape&) const = default;
};

// ---------------------------------------------------------------------------
// ToolTable: parallel arrays indexed by tool number 0..tool_table_capacity
// (capacity + 1 entries). Slot 0 holds tools supplied by plug-ins.
// ---------------------------------------------------------------------------

extern int32_t tool_table_capacity;  // "MAX MAGAZINE", default 200
extern std::vector<ToolShape> tool_shapes;
extern std::vector<ToolLength> tool_length_records;
extern std::vector<ArborShape> arbor_shape_records;
extern std::vector<FeedOptimization> feed_optimization_records;
extern std::vector<CutLimit> cut_limit_records;
extern std::vector<float> tool_shift_table;   // mm
extern std::vector<int32_t> tool_pen_table;   // 0..7 (slot 0 may hold -1: none)
extern std::vector<uint8_t> tool_used_flags;  // set by the program check

extern int32_t highest_tool_no;  // highest MAGAZINE number read, at least 11
extern int32_t initial_tool_no;  // tool made current after reading, default 1
extern int32_t current_tool_no;  // the number of the tool last made current

// Allocates the eight arrays for tool_table_capacity + 1 tools, every record
// cleared. Returns 1, or 0 (arrays freed) when the capacity is negative or
// memory is exhausted.
int32_t AllocToolArrays();
// Frees the arrays and every tool name.
void FreeToolArrays();
// 1 when n indexes an allocated slot.
int32_t IsToolSlot(int32_t n);

// Attribute colour code of pen n (2n), the pen clamped to 0..7.
extern const uint8_t pen_colour_codes[TOOL_PEN_COUNT];
uint8_t PenColourCode(int32_t pen);

// ---------------------------------------------------------------------------
// Settings of the "Define" section that shape the current tool, under the
// names the tool code uses. They are bound to the fields of `settings`
// (common/types_settings.h), which stay the one place that holds them.
// ---------------------------------------------------------------------------

extern int32_t& tool_clearance_mode;   // "TOOL CLEARANCE": NO 0, YES 1, a number 2
extern int32_t& arbor_clearance_mode;  // "ARBOR CLEARANCE": NO 0, YES 1, a number 2
extern double (&clearance_values)[2];  // [0] tool, [1] arbor clearance numbers of mode 2
extern int32_t& length_type;           // "LENGTH TYPE": TYPE1 1 .. TYPE4 4
extern int32_t& tool_display;          // "TOOL DISPLAY": 1 on

// ---------------------------------------------------------------------------
// CurrentTool: the selected tool's records and the profile derived from them.
// The tool tip is z = 0 at r = 0; r is the horizontal distance from the tool
// axis; a profile height is the height of the tool surface above the tip.
// ---------------------------------------------------------------------------

struct CurrentTool {
  // Copies, refreshed by every SelectTool call.
  ToolShape current_tool;
  ToolLength current_tool_length;
  ArborShape current_arbor;                 // diameters may be widened for clearance checks
  FeedOptimization current_feed_optimization;
  AttachmentShape current_attachment;       // the attachment in use; widths may be widened
  float current_tool_shift = 0.0f;
  int32_t current_tool_pen = 0;
  uint8_t current_tool_colour_code = 0;     // ORed into the attribute byte of cut nodes
  int32_t plugin_tool_active = 0;           // 1 while slot 0 holds a plug-in tool

  // Derived profile.
  double tool_corner_radius = 0.0;       // R
  double tool_corner_radius_sq = 0.0;
  double bottom_inner_radius = 0.0;      // Rb
  double bottom_inner_radius_sq = 0.0;
  double bottom_slope = 0.0;             // bottom line z = r*slope + offset
  double bottom_offset = 0.0;
  double corner_centre_radius = 0.0;     // Xc
  double corner_centre_radius_sq = 0.0;
  double corner_start_radius = 0.0;      // Xl
  double corner_centre_height = 0.0;     // Zc
  double side_start_radius = 0.0;        // Xs
  double side_start_radius_sq = 0.0;
  double side_slope = 0.0;               // side line z = r*slope + offset
  double side_offset = 0.0;
  double tool_top_radius = 0.0;          // Rt: radius at the effective length
  double tool_top_radius_sq = 0.0;
  double oval_height = 0.0;              // A
  double oval_half_width = 0.0;          // B
  double oval_half_width_sq = 0.0;
  double oval_junction_height = 0.0;
  double radius_mill_value_sq = 0.0;
  double vertical_gap_sq = 0.0;
  double holder_radius = 0.0;            // Rh
  double holder_radius_sq = 0.0;
  double holder_base_radius = 0.0;       // Rh before any clearance widening
  double neck_slope = 0.0;
  double neck_inner_slope = 0.0;
  double neck_radius = 0.0;              // Rn
  double neck_radius_sq = 0.0;
  double neck_top_height = 0.0;
  double section_heights[ARBOR_MAX_SECTIONS + 1] = {};
  double arbor_top_height = 0.0;
  double section_radii[ARBOR_MAX_SECTIONS + 2] = {};
  double section_radii_sq[ARBOR_MAX_SECTIONS + 2] = {};
  double max_holder_radius = 0.0;
  double max_holder_radius_sq = 0.0;
  double attachment_half_widths[ATTACHMENT_MAX_SECTIONS] = {};
  double attachment_radii[ATTACHMENT_MAX_SECTIONS + 1] = {};
  double attachment_heights[ATTACHMENT_MAX_SECTIONS + 1] = {};
  double attachment_outer_half_width = 0.0;
  int32_t attachment_check_active = 0;
  float opt_first_feed = 0.0f;
  float opt_max_feed = 0.0f;

  // Clearance and search values (ComputeClearanceRadii; depend on the pitch).
  double tool_clearance = 0.0;
  double holder_clearance = 0.0;
  double tool_clearance_radius = 0.0;
  double tool_search_radius = 0.0;
  double tool_search_radius_sq = 0.0;
  double tool_search_margin = 0.0;
  double neck_search_radius = 0.0;
  double neck_search_radius_sq = 0.0;
  double neck_search_margin = 0.0;
  double holder_search_radius = 0.0;
  double holder_search_radius_sq = 0.0;

  // Tool outline pen as data: the colour the display's pen was last made
  // with (a COLORREF, 0x00BBGGRR, as the display colours hold it) and whether
  // such a pen exists. The display creates the pen itself; SelectTool only
  // records that it has to be replaced.
  uint32_t tool_top_pen_colour = 0;
  int32_t tool_top_pen_exists = 0;
  int32_t tool_top_pen_changed = 0;  // set by SelectTool when the colour changed

  bool operator==(const CurrentTool&) const = default;
};

extern CurrentTool current_tool_profile;
