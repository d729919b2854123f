// Reading "kiruta.ini" at start-up: where the file is, and one table entry
// per key (section, key, default text, text capacity, what the value does),
// walked in the file's reading order. Keys that the command line already set
// are skipped by each entry's skip test.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "app/settings.h"
#include "app/settings_internal.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "workpiece/dmf_file.h"

// Optional; a null pointer means it is not called. It is handed the address of
// settings.exec_program right after EXEC_PROGRAM has been stored, so it can rewrite the program
// text in place before any later entry uses it.
void (*settings_editor_program_hook)(std::string* program) = nullptr;
// Works as the program hook does, on settings.exec_option. It runs after the program hook, because
// EXEC_OPTION follows EXEC_PROGRAM in the table.
void (*settings_editor_option_hook)(std::string* option) = nullptr;
// Called by ReadSettings once the path of the settings file is settled and before the file is
// loaded. A path it puts into settings.file_name_buffer is therefore the one that gets read, while
// values it puts into other settings can still be overwritten by the table.
void (*settings_before_read_hook)() = nullptr;
// When not empty, ProgramPath returns this text instead of asking the system. It then decides the
// program directory, and with it the fallback place of the settings file and the help file.
std::string settings_program_path;

// Needed before a second ReadSettings. Many table entries write their field for one keyword only
// ("MESH MODE" stores 1 for "YES" and nothing for "NO"), so a value from an earlier read would
// survive. A pitch left over would also make SkipWorkPitch or SkipMovePitch pass over its key. The
// command line record and the published globals are not touched.
void ResetSettings() { settings = Settings{}; }

namespace {

constexpr double kPi = 3.14159265358979323846;
// Larger "MAX MAGAZINE" values are refused: the tool tables are allocated
// for that many tools at once.
constexpr int32_t kMaxToolTableCapacity = 100000;
// Bands (one thread each) beyond what the band table holds are cut to it.
constexpr int32_t kMaxBands = MAX_CUT_BANDS;

// The file being read, for the entries that read a second key.
const IniFile* reading_ini = nullptr;

// A prefix test that ignores case, not a whole-word test: "NONE" counts as "NO". Where one keyword
// begins another, the longer must be tested first, as with "PENKI" before "PEN" and "BINARY-OPEN"
// before "BINARY". An empty value matches no keyword and ends in the caller's last branch.
int Kw(std::string_view value, const char* keyword) { return StartsWithIgnoreCaseAscii(value, keyword); }

// Looks for the first number anywhere in the text, so a value such as "(3.0)" still gives 3. AtofF
// converts from the start of the text instead; the two are not interchangeable for values with
// leading characters.
float FirstFloat(std::string_view v) { return static_cast<float>(SettingsFirstNumber(v)); }
float AtofF(std::string_view v) { return static_cast<float>(AtofC(v)); }

// A count already held in settings wins over the system's. hardware_concurrency may return 0 when
// the number is unknown, and then 1 is used, so the result is at least 1.
int32_t ProcessorCount() {
  if (settings.processor_count > 0) return settings.processor_count;
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int32_t>(n) : 1;
}

// "NO"/"OFF" 0, "ON"/"YES" the processor count, else the number (below 1
// means none; more than kMaxBands is cut to kMaxBands).
int32_t ThreadCount(std::string_view v) {
  // The limits are applied after the keyword is decoded, so the processor count is cut to
  // kMaxBands as well. "-3" gives 0, and "1" stays 1: one band, for which the "threadnc" entry
  // then asks for 0 worker threads.
  int32_t n;
  if (Kw(v, "NO") || Kw(v, "OFF")) n = 0;
  else if (Kw(v, "ON") || Kw(v, "YES")) n = ProcessorCount();
  else n = AtoiC(v);
  if (n < 1) n = 0;
  if (n > kMaxBands) n = kMaxBands;
  return n;
}

// "NO" 0, "YES" 1, else a number: 2 with the number in `*number`.
int32_t ClearanceMode(std::string_view v, double* number) {
  // The number is written only in the last branch. With "NO" or "YES" the caller's clearance value
  // keeps what it held; "2.5" returns mode 2 and stores 2.5.
  if (Kw(v, "NO")) return 0;
  if (Kw(v, "YES")) return 1;
  *number = AtofC(v);
  return 2;
}

// "NO" 0, "OUTPUT" 1, "STOP" 3, anything else 2.
int32_t LengthCheckMode(std::string_view v) {
  // The result 3 is the one ReadSettings looks for when it works out stop_on_interference. "YES"
  // has no test of its own and takes the last branch, giving 2.
  if (Kw(v, "NO")) return 0;
  if (Kw(v, "OUTPUT")) return 1;
  if (Kw(v, "STOP")) return 3;
  return 2;
}

// "NO" 0, "ON" 1, "OFF" 0, else the field keeps its value.
void SwitchNoOnOff(std::string_view v, int32_t* field) {
  // "YES" is not among the keywords, so the default text "YES" of "BASIC AXIS" and "PROGRESS BAR"
  // leaves the field at the value it had before the read.
  if (Kw(v, "NO")) *field = 0;
  else if (Kw(v, "ON")) *field = 1;
  else if (Kw(v, "OFF")) *field = 0;
}

// "BOX-TOP" 0, "CURRENT" 1, "SPECIFY" 2, else the field keeps its value.
void ControlPointMode(std::string_view v, int32_t* field) {
  if (Kw(v, "BOX-TOP")) *field = 0;
  else if (Kw(v, "CURRENT")) *field = 1;
  else if (Kw(v, "SPECIFY")) *field = 2;
}

// Stores the direction as a unit vector and derives both light angles from it, in degrees. For
// "(0,3,4)" the length is 5 and the vector becomes (0, 0.6, 0.8); h is then 0.6, the azimuth
// acos(0) = 90 and the polar angle asin(0.6), about 36.87. The vector and the angles must be
// changed together, since both are published to the view.
void ReadLightVector(std::string_view v) {
  double p[3];
  ParsePointValue(v, p, 3);
  double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  // Written as a negated comparison so that a NaN length is caught too; the second test catches an
  // infinite one. Either would otherwise spread through the division into the vector and the
  // angles.
  if (!(len > 0) || !std::isfinite(len)) {
    // No direction: light straight from above, as the default.
    p[0] = 0, p[1] = 0, p[2] = 1, len = 1;
  }
  for (int k = 0; k < 3; ++k) settings.light_vector[k] = p[k] / len;
  double x = settings.light_vector[0], y = settings.light_vector[1];
  double h = std::sqrt(x * x + y * y);
  // h is the length of the horizontal part. When it is 0 the light is vertical and has no azimuth;
  // the other branch then sets both angles to 0 and the division by h is avoided.
  if (h != 0) {
    double c = x / h;
    // Rounding can push the quotient slightly beyond 1 or -1, for which acos returns NaN. The sine
    // below is limited for the same reason.
    c = c < -1 ? -1 : c > 1 ? 1 : c;
    double az = std::acos(c) * 180.0 / kPi;
    // acos yields only 0 to 180 degrees, so the sign of y picks the other half turn. For (0,-1,0)
    // acos gives 90 and the azimuth becomes 270.
    if (y < 0) az = 360.0 - az;
    double s = h > 1 ? 1 : h;
    settings.light_azimuth = az;
    settings.light_polar = std::asin(s) * 180.0 / kPi;
  } else {
    settings.light_azimuth = 0;
    settings.light_polar = 0;
  }
}

// Stores either a fixed pitch or, for "AUTO", a node count with a provisional pitch of 1.0. It has
// to run before ReadMovePitch, which multiplies by grid_pitch. SkipWorkPitch bypasses it when a
// pitch is already set.
void ReadWorkPitch(std::string_view v) {
  if (Kw(v, "AUTO")) {
    settings.auto_work_pitch = 1;
    // The provisional pitch must not be 0: an automatic moving pitch is computed from it later in
    // the same walk, and the code divides by it.
    settings.grid_pitch = 1.0;
    settings.work_pitch_input = 1.0;
    long long nodes = 0;
    // The keyword match guarantees at least four characters, so substr(4) cannot throw; it may
    // return an empty text. nodes starts at 0, which the range test below turns into 20000.
    ParseInt64(v.substr(4), &nodes);
    // The range is checked in 64 bits before narrowing to 32, so a huge number falls back to 20000
    // instead of wrapping round. "AUTO50000" gives 50000; zero and negative counts give 20000.
    settings.auto_pitch_nodes = nodes > 0 && nodes <= 0xFFFFFFFFLL ? static_cast<uint32_t>(nodes) : 20000u;
    return;
  }
  double p = AtofC(v);
  // A pitch of 0 or less would reach every division by the pitch.
  if (!(p > 0) || !std::isfinite(p)) p = 1.0;
  settings.auto_work_pitch = 0;
  settings.grid_pitch = p;
  settings.work_pitch_input = p;
}

void ReadMovePitch(std::string_view v) {
  if (Kw(v, "AUTO")) {
    double f = AtofC(v.substr(4));
    // A factor that reads as 0, negative or not finite becomes 1, which makes the moving pitch
    // equal to the work pitch.
    if (!(f > 0) || !std::isfinite(f)) f = 1.0;
    settings.auto_move_pitch = 1;
    settings.auto_move_pitch_factor = f;
    settings.move_pitch = f * settings.grid_pitch;
  } else {
    settings.auto_move_pitch = 0;
    settings.move_pitch = AtofC(v);
  }
  // The stepping kernels divide by the moving pitch.
  if (!(settings.move_pitch > 0) || !std::isfinite(settings.move_pitch)) settings.move_pitch = 1.0;
}

// One key sets two modes, the tool's and the arbor's. "ARBOR CHECK" comes later in the table and
// may replace the arbor part: "TOOL" here gives modes 1 and 1, and "ARBOR CHECK" set to "CUT" then
// makes the arbor mode 2. Any text without a test of its own, "YES" included, gives 1 and 3.
void ReadInterference(std::string_view v) {
  int32_t i, a;
  if (Kw(v, "NO")) i = 0, a = 1;
  else if (Kw(v, "TOOL")) i = 1, a = 1;
  else if (Kw(v, "ARBOR")) i = 0, a = 3;
  else if (Kw(v, "STOP")) i = 2, a = 3;
  else i = 1, a = 3;
  settings.interference_mode = i;
  settings.arbor_check_mode = a;
}

// An unknown word leaves arbor_check_mode as ReadInterference set it. The table relies on this:
// its default text "NG" matches none of the keywords, so a file without this key keeps the mode
// derived from "INTERFERENCE". Adding a final else would break that.
void ReadArborCheck(std::string_view v) {
  if (Kw(v, "NO")) settings.arbor_check_mode = 0;
  else if (Kw(v, "OUTPUT")) settings.arbor_check_mode = 1;
  else if (Kw(v, "CUT")) settings.arbor_check_mode = 2;
  else if (Kw(v, "YES")) settings.arbor_check_mode = 3;
  else if (Kw(v, "STOP")) settings.arbor_check_mode = 4;
}

// Stores the mode first and the speed range only when both ends are found. In "YES,100,8000" the
// search starts at index 3, finds the minimum at 4, the comma at 7 and the maximum at 8, giving
// 100 and 8000. With "YES" alone the mode is 1 and spindle_range_given stays 0, so readers of the
// range must look at that flag first.
void ReadSpindleCheck(std::string_view v) {
  settings.spindle_min = 0;
  settings.spindle_max = 0;
  settings.spindle_range_given = 0;
  if (Kw(v, "NO")) {
    settings.spindle_check_mode = 0;
    return;
  }
  settings.spindle_check_mode = Kw(v, "STOP") ? 2 : 1;
  // The range follows "YES" or the first three letters of "STOP"; a shorter
  // value has none.
  size_t from = v.size() < 3 ? v.size() : 3;
  size_t at_min = SettingsFindNumberStart(v, from);
  if (at_min >= v.size()) return;
  // Searched from the minimum onwards, so a comma between the keyword and the first number is not
  // taken for the one that separates the two numbers.
  size_t comma = v.find(',', at_min);
  if (comma == std::string_view::npos) return;
  size_t at_max = SettingsFindNumberStart(v, comma);
  if (at_max >= v.size()) return;
  // Every early return lies above this point, so a half-given range never gets stored: either both
  // limits and the flag are set, or all three stay 0.
  settings.spindle_min = SettingsNumberAt(v, at_min);
  settings.spindle_max = SettingsNumberAt(v, at_max);
  settings.spindle_range_given = 1;
}

void ReadDifferenceColour(std::string_view v) {
  if (Kw(v, "PENKI")) {
    // "PENKI" also begins with "PEN", so this test has to come first; otherwise it would be read
    // as a pen without a valid number.
    settings.difference_use_pen = 0;
    return;
  }
  if (Kw(v, "PEN")) {
    int32_t n = AtoiC(v.substr(3));
    settings.difference_use_pen = 1;
    // Only pens 1 to 7 are accepted, and anything else becomes pen 1: "PEN3" stores 3, "PEN9"
    // stores 1.
    settings.difference_pen = n >= 1 && n <= 7 ? n : 1;
  }
}

// An empty "BASIC MODEL" makes it look up a second key, "BASIC DMF", in the same file through
// reading_ini. If that is empty too, no model is requested. The name is resolved against dmf_dir,
// so "Target_DMFdir" must already have been read.
void ReadBasicModel(std::string_view v) {
  std::string name(v);
  if (name.empty() && reading_ini)
    IniGetString(*reading_ini, "DMFdata", "BASIC DMF", "", SETTINGS_TEXT_CAPACITY, &name);
  if (name.empty()) return;
  settings.basic_model_requested = 1;
  ResolveDefinitionFile(settings.dmf_dir, name, &settings.basic_model_path);
}

// An unacceptable count is replaced by 200 and not cut to the nearest limit: 100001 gives 200, not
// 100000. This entry has an effect beyond settings, because it allocates the tool tables during
// the walk.
void ReadMaxMagazine(std::string_view v) {
  int32_t n = AtoiC(v);
  // Fewer than one tool, or more than the tables can sensibly hold, would
  // leave every tool number out of range: keep the default instead.
  if (n < 1 || n > kMaxToolTableCapacity) n = 200;
  settings.tool_table_capacity = n;
  // The tool tables exist from here on, sized by this key.
  tool_table_capacity = n;
  // The call takes no count, so the global tool_table_capacity has to be set before it.
  AllocToolArrays();
}

// The range is tested on the full integer before it is narrowed to 8 bits; otherwise 257 would
// wrap to 1 and look like a valid count.
void ReadSyncTotal(std::string_view v) {
  int32_t n = AtoiC(v);
  // The barrier holds MAX_SYNC_COPIES slots; another count means no group.
  settings.sync_total = static_cast<uint8_t>(n >= 0 && n <= MAX_SYNC_COPIES ? n : 0);
}

// The file counts copies from 1 and the program from 0. With a total of 4, "4" is stored as 3,
// while "0" and "5" are stored as 0. The test needs sync_total, so "SYNC TOTAL" must stand before
// "SYNC NO" in the table.
void ReadSyncNo(std::string_view v) {
  int32_t n = AtoiC(v);
  settings.sync_no = static_cast<uint8_t>(n >= 1 && n <= settings.sync_total ? n - 1 : 0);
}

// The directory is the one held in settings when the entry is applied, which is why the three
// directory keys have to be read before the file keys.
void ReadDefinitionFileKey(std::string_view v, const std::string& dir, std::string* path) {
  ResolveDefinitionFile(dir, v, path);
}

// The current directory is known only once LocateSettingsFile has run, so this default is computed
// when the entry is reached and cannot be a literal in the table.
std::string DefaultCurrentDir() { return settings.current_dir; }
// Gives the program text as it stands after "EXEC_PROGRAM" and its hook have been applied. A
// definition editor without its own key therefore follows the general editor, provided its entry
// stays behind that key.
std::string DefaultExecProgram() { return settings.exec_program; }
std::string DefaultExecSelf() { return "/X2 pocket.nc"; }

// The skip tests return non-zero to leave a key alone. Such a key does not get its default text
// either, so what was set before the read stays intact. This one covers both initial size keys.
int SkipBlock() { return command_line.block_given; }
int SkipBasicModel() { return command_line.basic_model_given; }
int SkipControlPoint() { return command_line.control_point_given; }
// There is no separate flag for the pitch; a value other than 0 counts as already given. Code that
// runs before ReadSettings must therefore leave grid_pitch at 0 if the file is to decide it.
int SkipWorkPitch() { return settings.grid_pitch != 0; }
// Same rule as for the work pitch. When the moving pitch is already set, an "AUTO" in the file is
// ignored together with its factor.
int SkipMovePitch() { return settings.move_pitch != 0; }
int SkipOffset() { return command_line.batch_offset_mode != 0; }
// Covers the area, margin, direction, colour and keep-colour keys. "DIFFERENCE MODE" and
// "DIFFERENCE OFFSET" carry no skip test and are read in either case.
int SkipDifference() { return command_line.batch_difference != 0; }
// Protects the four position and size keys only; "DISPLAY" and "SHOW" of the same section are
// still read from the file.
int SkipPlacement() { return command_line.window_placement_given; }
// Skipping only keeps the file key from setting the path. The name from the command line is
// resolved after the walk, when the directory it may need has been read; the controller and
// machine files work the same way.
int SkipToolFile() { return command_line.tool_file_given; }
int SkipControllerFile() { return command_line.controller_file_given; }
int SkipMachineFile() { return command_line.machine_file_given; }

using ApplyText = void (*)(std::string_view value);
using ApplyInt = void (*)(int value);

// An entry is either a text key, with apply set, or an integer key, with apply_int set.
// ReadSettings tests apply_int first and calls apply without a null test, so an entry with neither
// would crash. A text key also needs default_text or default_fn, since the latter is called
// whenever the former is null.
struct SettingKeyDesc {
  const char* section;
  const char* key;
  const char* default_text;          // nullptr: default_fn gives it
  std::string (*default_fn)();       // used when default_text is nullptr
  size_t capacity;                   // bytes of text kept
  ApplyText apply;                   // text keys
  ApplyInt apply_int;                // integer keys (private-profile integer read)
  int int_default;
  int (*skip)();                     // nullptr: always read
};

constexpr size_t T = SETTINGS_TEXT_CAPACITY;

// Builds a text entry with a literal default. The capacity comes before the skip test in the
// argument list, so an entry that needs a skip test has to spell out T.
SettingKeyDesc Text(const char* s, const char* k, const char* d, ApplyText f, size_t cap = T, int (*skip)() = nullptr) {
  return {s, k, d, nullptr, cap, f, nullptr, 0, skip};
}
// Builds a text entry whose default is computed when the walk reaches it. It can thus use what
// LocateSettingsFile or earlier entries stored. The capacity is fixed at T.
SettingKeyDesc TextFn(const char* s, const char* k, std::string (*d)(), ApplyText f, int (*skip)() = nullptr) {
  return {s, k, nullptr, d, T, f, nullptr, 0, skip};
}
// Builds an integer entry. Both text defaults and apply stay null, which is allowed only because
// ReadSettings finishes integer entries before it touches those fields.
SettingKeyDesc Int(const char* s, const char* k, int d, ApplyInt f, int (*skip)() = nullptr) {
  return {s, k, nullptr, nullptr, T, nullptr, f, d, skip};
}

// The table's handlers are lambdas without captures, because only those convert to the plain
// function pointers of SettingKeyDesc. They reach their targets through the global settings.
#define V [](std::string_view v)
#define I [](int n)
// The field name is pasted into the handler's body, so each use makes its own lambda writing
// straight to one colour; an array element such as pen_colours[3] works as well.
#define COLOUR(key, def, field) Text("Define", key, def, V { ParseColorValue(v, &settings.colours.field); })

// The order is part of the logic, since entries use what earlier ones stored: directories before
// file names, "SHARE MODE" before "SYNC DISPLAY", "PITCH(WORK)" before "PITCH(MOVE)",
// "INTERFERENCE" before "ARBOR CHECK", "SYNC TOTAL" before "SYNC NO", "EXEC_PROGRAM" before the
// definition editors. Many handlers store a value for one keyword only; with other texts the field
// keeps what it held before the walk, so the default text shown is not always what sets it.
const SettingKeyDesc kSettingKeys[] = {
    // Table: the directories first; the file keys come after "IME VERSION".
    TextFn("Table", "Target_TTLdir", DefaultCurrentDir, V { settings.ttl_dir = v; }),
    TextFn("Table", "Target_CTLdir", DefaultCurrentDir, V { settings.ctl_dir = v; }),
    TextFn("Table", "Target_MTLdir", DefaultCurrentDir, V { settings.mtl_dir = v; }),

    TextFn("DMFdata", "Target_DMFdir", DefaultCurrentDir, V { settings.dmf_dir = v, settings.dmf_last_dir = v; }),
    Text("DMFdata", "SAVE_LEVEL", "1", V {
      if (!v.empty() && v[0] == '2') settings.dmf_save_level = 2;
      else if (!v.empty() && v[0] == '3') settings.dmf_save_level = 3;
    }),
    Text("DMFdata", "DATA_LEVEL", "1", V {
      char c = v.empty() ? '\0' : v[0];
      if (c == '2') settings.keep_line_numbers = 0;
      else if (c == '3') settings.keep_undo_layer = 0;
      else if (c == '4') settings.keep_undo_layer = 0, settings.keep_line_numbers = 0;
    }),
    Text("DMFdata", "STL FILTER", "OFF", V { if (Kw(v, "ON")) settings.stl_filter = 1; }),
    Text("DMFdata", "BOTTOM FILTER", "OFF", V { if (Kw(v, "ON")) settings.bottom_filter = 1; }),
    Text("DMFdata", "STL CHECK", "OFF", V { if (Kw(v, "ON")) settings.stl_check = 1; }),
    Text("DMFdata", "VALUE TYPE", "REAL", V { if (Kw(v, "INT")) settings.dmf_int_heights = 1; }),
    Text("DMFdata", "INITIAL SIZE", "(0,0,0,100,100,30)", V { ParseInitialSize(v); }, T, SkipBlock),
    Text("DMFdata", "INITIAL SIZE2", "(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)", V { ParseInitialSize2(v); }, T,
         SkipBlock),
    Text("DMFdata", "BASIC MODEL", "", ReadBasicModel, T, SkipBasicModel),
    Text("DMFdata", "SHARE MODE", "NO", V { if (Kw(v, "YES")) settings.share_mode = 1; }),
    Text("DMFdata", "SHARE NAME", "VUZIZAZID", V { settings.grid_share_name = v; }, 35),
    Text("DMFdata", "SYNC DISPLAY", "0", V { settings.redraw_every_blocks = settings.share_mode ? AtoiC(v) : 0; }),

    TextFn("NCdata", "Target_NCdir", DefaultCurrentDir, V { settings.nc_dir = v; }),

    Text("OUTPUTdata", "Target_LOGdir", "", V { settings.log_dir = v; }),
    Text("OUTPUTdata", "Target_LENGTHdir", "", V { settings.length_dir = v; }),
    Text("OUTPUTdata", "Target_VERIFYdir", "", V { settings.verify_dir = v; }),
    Text("OUTPUTdata", "VERIFY SUFFIX", "txt", V { settings.verify_suffix = v; }, 9),
    Text("OUTPUTdata", "CREATE MODE(LENGTH)", "NEW", V { if (Kw(v, "APPEN")) settings.length_append = 1; }),
    Text("OUTPUTdata", "CREATE MODE(VERIFY)", "NEW", V { if (Kw(v, "APPEN")) settings.verify_append = 1; }),
    Text("OUTPUTdata", "NAMING MODE(LENGTH)", "NO", V {
      if (Kw(v, "FIXED")) settings.length_naming = 1;
      else if (Kw(v, "AUTO")) settings.length_naming = 2;
    }),
    Text("OUTPUTdata", "NAMING MODE(VERIFY)", "FIXED", V { if (Kw(v, "AUTO")) settings.verify_naming = 2; }),
    Text("OUTPUTdata", "MACHINE TYPE", "MC", V { if (Kw(v, "LATHE")) settings.machine_type = 2; }),

    Text("Optimize", "V-VALUE", "VOLUME", V { settings.v_value_torque = Kw(v, "TORQUE") ? 1 : 0; }),
    Text("Optimize", "OPT-CUT", "OPTIMIZE", V { settings.opt_cut_mode = Kw(v, "NO") ? 0 : Kw(v, "ESCAPE") ? 2 : 1; }),
    Text("Optimize", "OPT-AIRCUT", "ESCAPE", V {
      settings.opt_aircut_mode = Kw(v, "NO") ? 0 : Kw(v, "ESCAPE") ? 1 : Kw(v, "MAXOPTF") ? 2 : 3;
    }),
    Text("Optimize", "CUT-DATA", "NO", V {
      settings.cut_data_mode = Kw(v, "NO") ? 0 : Kw(v, "YES") ? 1 : Kw(v, "BINARY-OPEN") ? 4 : Kw(v, "BINARY") ? 3 : 2;
    }),
    Text("Optimize", "CUT-DATA NAME MODE", "FIXED", V { settings.cut_data_auto_name = Kw(v, "AUTO") ? 1 : 0; }),
    Text("Optimize", "CUT-DATA SUFFIX(TXT)", "TXT", V { settings.cut_data_suffix_txt = v; }, 15),
    Text("Optimize", "CUT-DATA SUFFIX(BIN)", "BIN", V { settings.cut_data_suffix_bin = v; }, 11),
    Text("Optimize", "OPT-NC", "OPEN", V { settings.opt_nc_mode = Kw(v, "NO") ? 0 : Kw(v, "YES") ? 1 : 2; }),
    Text("Optimize", "OPT-NC NAME MODE", "FIXED", V { settings.opt_nc_auto_name = Kw(v, "AUTO") ? 1 : 0; }),
    Text("Optimize", "OPT-NC SUFFIX", "ONC", V { settings.opt_nc_suffix = v; }, 11),
    // Read but not used: the approach distance is always 0.
    Text("Optimize", "V-APPROACH", "0.1", V { (void)v, settings.approach_distance = 0; }),
    Text("Optimize", "ESCAPE-WIDTH", "0.0", V { settings.escape_width = FirstFloat(v); }),
    Text("Optimize", "ESCAPE-HEIGHT", "3.0", V { settings.escape_height = FirstFloat(v); }),
    Text("Optimize", "Target_OPT-NCdir", "", V { settings.opt_nc_dir = v; }),
    Text("Optimize", "Target_CUT-DATAdir", "", V { settings.cut_data_dir = v; }),
    Text("Optimize", "PEAK FILTER", "ON", V { settings.peak_filter = Kw(v, "OFF") ? 0 : 1; }),

    Text("Define", "LIGHT VECTOR", "(0.0,0.0,1.0)", ReadLightVector),
    Text("Define", "OPTIMIZE DRAWING", "YES", V { if (Kw(v, "YES")) settings.optimize_drawing = 1; }),
    Text("Define", "OPTIMIZE DOTS", "3", V {
      float d = FirstFloat(v);
      settings.optimize_dots = d < 1 || !std::isfinite(d) ? 1.0f : d;
    }),
    Text("Define", "MESH MODE", "NO", V { if (Kw(v, "YES")) settings.mesh_mode = 1; }),
    Text("Define", "DISPLAY GUIDANCE", "DETAIL", V {
      if (Kw(v, "NO")) settings.detail_display_mode = 0;
      else if (Kw(v, "YES")) settings.detail_display_mode = 1;
    }),
    Text("Define", "TARGET AREA", "NO", V {
      if (Kw(v, "NO")) return;
      settings.target_area_on = 1;
      ParsePointValue(v, settings.target_area, 6);
    }),
    Text("Define", "COLOR MODE", "TOOL-PEN", V { settings.colour_mode = Kw(v, "TOOL-PEN") ? 0 : 1; }),
    Text("Define", "TOOL-TOP COLOR MODE", "SPECIFIED", V { if (Kw(v, "PEN")) settings.tool_top_colour_mode = 0; }),
    COLOUR("WORK COLOR", "(127,127,255)", pen_colours[0]),
    COLOUR("PEN1 COLOR", "(0,255,0)", pen_colours[1]),
    COLOUR("PEN2 COLOR", "(255,255,0)", pen_colours[2]),
    COLOUR("PEN3 COLOR", "(192,192,192)", pen_colours[3]),
    COLOUR("PEN4 COLOR", "(191,191,0)", pen_colours[4]),
    COLOUR("PEN5 COLOR", "(191,0,191)", pen_colours[5]),
    COLOUR("PEN6 COLOR", "(0,191,191)", pen_colours[6]),
    COLOUR("PEN7 COLOR", "(255,0,127)", pen_colours[7]),
    COLOUR("UP-CUT COLOR", "(106,181,181)", up_cut_colour),
    COLOUR("DOWN-CUT COLOR", "(0,127,255)", down_cut_colour),
    COLOUR("VERTICAL-CUT COLOR", "(127,0,255)", vertical_cut_colour),
    COLOUR("PENKI COLOR", "(255,127,0)", penki_colour),
    COLOUR("WORK COLOR2", "(255,128,255)", work_colour2),
    COLOUR("TOOL-TOP COLOR", "(255,0,128)", tool_top_colour),
    COLOUR("TOOL-SIDE COLOR", "(128,128,192)", tool_side_colour),
    COLOUR("ARBOR COLOR", "(0,128,0)", arbor_colour),
    COLOUR("ATTACHMENT COLOR", "(0,128,128)", attachment_colour),
    COLOUR("TOP-PATH COLOR", "(255,0,0)", top_path_colour),
    COLOUR("CONTROL-PATH COLOR", "(255,128,0)", control_path_colour),
    COLOUR("CUT-PATH COLOR", "(255,0,255)", cut_path_colour),
    COLOUR("CONSTRUCTION COLOR", "(255,255,0)", construction_colour),
    COLOUR("PLUS COLOR", "(255,255,0)", plus_colour),
    COLOUR("MINUS COLOR", "(255,0,0)", minus_colour),
    COLOUR("BACKGROUND", "(255,255,255)", background_colour),
    Text("Define", "WORK MARGIN(X)", "0.0", V { settings.work_margin[0] = FirstFloat(v); }),
    Text("Define", "WORK MARGIN(Y)", "0.0", V { settings.work_margin[1] = FirstFloat(v); }),
    Text("Define", "WORK MARGIN(Z)", "0.0", V { settings.work_margin[2] = FirstFloat(v); }),
    Text("Define", "CONTROL POINT", "(0.0,0.0,0.0)", V { ParsePointValue(v, settings.control_point, 3); }, T,
         SkipControlPoint),
    Text("Define", "NEW CONTROL POINTD", "BOX-TOP", V { ControlPointMode(v, &settings.new_control_point_mode_d); }),
    Text("Define", "NEW CONTROL POINT", "BOX-TOP", V { ControlPointMode(v, &settings.new_control_point_mode); }),
    Text("Define", "SPECIFIED POINTD", "(0.0,0.0,100.0)", V { ParsePointValue(v, settings.specified_point_d, 3); }),
    Text("Define", "SPECIFIED POINT", "(0.0,0.0,100.0)", V { ParsePointValue(v, settings.specified_point, 3); }),
    Text("Define", "TOOL BASE POINT", "BOTTOM", V {
      if (Kw(v, "BALL-CENTER")) settings.tool_base_point = 1;
      else if (Kw(v, "F-CENTER")) settings.tool_base_point = 2;
      else if (Kw(v, "LENGTH-TOP")) settings.tool_base_point = 3;
      else if (Kw(v, "ARBOR-TOP")) settings.tool_base_point = 4;
    }),
    Text("Define", "MINIMUM PITCH(WORK)", "0.001", V { settings.minimum_work_pitch = AtofC(v); }),
    Text("Define", "PITCH(WORK)", "1.0", ReadWorkPitch, T, SkipWorkPitch),
    Text("Define", "PITCH(MOVE)", "1.0", ReadMovePitch, T, SkipMovePitch),
    Text("Define", "WELDING(HEIGHT)", "0.5", V { settings.welding_height = AtofF(v); }),
    Text("Define", "WELDING(WIDTH)", "5.0", V { settings.welding_width = AtofF(v); }),
    Text("Define", "WELDING(PEN)", "0", V { settings.welding_pen = AtoiC(v); }),
    Text("Define", "GRINDER(DEPTH)", "1.0", V { settings.grinder_depth = AtofF(v); }),
    Text("Define", "GRINDER(WIDTH)", "3.0", V { settings.grinder_width = AtofF(v); }),
    Text("Define", "GRINDER(PEN)", "0", V { settings.grinder_pen = AtoiC(v); }),
    Text("Define", "PAPER(DEPTH)", "0.1", V { settings.paper_depth = AtofF(v); }),
    Text("Define", "PAPER(WIDTH)", "1.0", V { settings.paper_width = AtofF(v); }),
    Text("Define", "PAPER(PEN)", "0", V { settings.paper_pen = AtoiC(v); }),
    Text("Define", "BRUSH(WIDTH)", "1.0", V { settings.brush_width = AtofF(v); }),
    Text("Define", "HERA(WIDTH)", "1.0", V { settings.hera_width = AtofF(v); }),
    Text("Define", "INTERFERENCE", "YES", ReadInterference),
    Text("Define", "LENGTH TYPE", "TYPE1", V {
      settings.length_type = Kw(v, "TYPE2") ? 2 : Kw(v, "TYPE3") ? 3 : Kw(v, "TYPE4") ? 4 : 1;
    }),
    Text("Define", "ARBOR CHECK", "NG", ReadArborCheck),
    Text("Define", "HEIGHT CHECK", "NO", V { settings.height_check_mode = LengthCheckMode(v); }),
    Text("Define", "CHIP-W CHECK", "NO", V { settings.chip_check_mode = LengthCheckMode(v); }),
    Text("Define", "SPINDLE CHECK", "NO", ReadSpindleCheck),
    Text("Define", "RAPID FEEDRATE", "999999999.0", V {
      settings.rapid_feedrate = Kw(v, "NO") ? 999999999.0 : AtofC(v);
    }),
    Text("Define", "TOOL CLEARANCE", "NO", V {
      settings.tool_clearance_mode = ClearanceMode(v, &settings.clearance_values[0]);
    }),
    Text("Define", "ARBOR CLEARANCE", "NO", V {
      settings.arbor_clearance_mode = ClearanceMode(v, &settings.clearance_values[1]);
    }),
    Text("Define", "PATH(START)", "NO", V { if (Kw(v, "YES")) settings.show_start_path = 1; }),
    Text("Define", "PATH(RESULT)", "YES", V { if (Kw(v, "YES")) settings.show_result_path = 1; }),
    Text("Define", "TOOL DISPLAY", "ON", V { if (Kw(v, "OFF")) settings.tool_display = 0; }),
    Text("Define", "CONSTRUCTION POINT", "OFF", V { if (Kw(v, "ON")) settings.show_construction_points = 1; }),
    Text("Define", "BOUNDARY BOX", "ON", V { if (Kw(v, "OFF")) settings.boundary_box_mode = 0; }),
    Text("Define", "BASIC AXIS", "YES", V { SwitchNoOnOff(v, &settings.show_basic_axis); }),
    Text("Define", "PROGRESS BAR", "YES", V { SwitchNoOnOff(v, &settings.show_progress); }),
    Text("Define", "PROGRESS NAME", "", V { settings.progress_name = v; }, 23),
    Text("Define", "UPDATE", "NO", V { if (Kw(v, "YES") || Kw(v, "FULL")) settings.zoom_fit_on_resize = 1; }),
    Text("Define", "SOUND", "OFF", V { if (Kw(v, "OFF")) settings.sound_on = 0; }),
    Text("Define", "IGNORE G00", "NO", V { if (Kw(v, "YES")) settings.ignore_rapid = 1; }),
    Text("Define", "DIFFERENCE MODE", "TMP", V {
      if (Kw(v, "ALWAYS")) settings.difference_always = 1;
      else if (Kw(v, "TMP")) settings.difference_always = 0;
    }),
    Text("Define", "threadnc", "NO", V {
      settings.worker_bands = ThreadCount(v);
      settings.worker_threads_count = settings.worker_bands > 0 ? settings.worker_bands - 1 : 0;
    }),
    // This build reads "threadno" as every earlier build did, so that
    // existing files keep their meaning.
    Text("Define", "threadno", "NO", V { settings.offset_threads_count = ThreadCount(v); }),
    Text("Define", "VOLUME UNIT", "mm3", V { if (Kw(v, "m3")) settings.volume_unit_m3 = 1; }),
    Text("Define", "OFFSET VALUE", "5.0", V { settings.offset_value = AtofF(v); }, T, SkipOffset),
    Text("Define", "STOP KEY", "CTRL", V { settings.pause_key = Kw(v, "SPACE") ? 32 : Kw(v, "PAUSE") ? 19 : 17; }),
    Text("Define", "ESCAPE KEY", "ESC", V { settings.abort_key = Kw(v, "BREAK") ? 3 : Kw(v, "PAUSE") ? 19 : 27; }),
    Text("Define", "PERSPECTIVE", "ON", V { settings.perspective = Kw(v, "OFF") ? 0 : 1; }),
    Text("Define", "DISCOLORATION MODE", "OFF", V { if (Kw(v, "ON")) settings.discolouration_mode = 1; }),
    Text("Define", "DISCOLORATION UPPER LEVEL", "0.0", V { settings.discolouration_upper = AtofF(v); }),
    Text("Define", "DISCOLORATION LOWER LEVEL", "0.0", V { settings.discolouration_lower = AtofF(v); }),
    Text("Define", "DIFFERENCE AREA", "PLUS", V { if (Kw(v, "MINUS")) settings.difference_side = -1; }, T,
         SkipDifference),
    Text("Define", "DIFFERENCE MARGIN", "0.01", V { settings.difference_margin = AtofC(v); }, T, SkipDifference),
    Text("Define", "DIFFERENCE DIRECTION", "HEIGHT", V { if (Kw(v, "NORMAL")) settings.difference_normal = 1; }, T,
         SkipDifference),
    Text("Define", "DIFFERENCE COLOR", "PENKI", ReadDifferenceColour, T, SkipDifference),
    Text("Define", "DIFFERENCE KEEP SAME COLOR", "NO", V { if (Kw(v, "YES")) settings.difference_recolour = 0; }, T,
         SkipDifference),
    Text("Define", "DIFFERENCE OFFSET", "0.0", V { settings.difference_offset = AtofC(v); }),
    Text("Define", "IME VERSION", "NEW", V { settings.ime_version_new = Kw(v, "OLD") ? 0 : 1; }),

    Text("Table", "TOOL_TABLE", "atc.ttl", V { ReadDefinitionFileKey(v, settings.ttl_dir, &settings.tool_file_path); }, T,
         SkipToolFile),
    Text("Table", "CONTROLLER_TABLE", "vezir.ctl",
         V { ReadDefinitionFileKey(v, settings.ctl_dir, &settings.controller_file_path); }, T, SkipControllerFile),
    Text("Table", "MACHINE_TABLE", "vrelk.mtl",
         V { ReadDefinitionFileKey(v, settings.mtl_dir, &settings.machine_file_path); }, T, SkipMachineFile),

    Text("Define", "ANGLE-A", "315.0", V { settings.view_angle_a = settings.home_view_angles[0] = AtofF(v); }),
    Text("Define", "ANGLE-B", "45.0", V { settings.view_angle_b = settings.home_view_angles[1] = AtofF(v); }),
    Text("Define", "EXPAND RATE", "5.0", V { settings.expand_rate = AtofC(v); }),
    Text("Define", "MAX MAGAZINE", "200", ReadMaxMagazine),
    Text("Define", "THIN COUNT", "5", V { settings.thin_count = AtoiC(v); }),
    Text("Define", "THIN X-EDGE", "ADD", V { settings.thin_add_edge[0] = Kw(v, "ADD") ? 1 : 0; }),
    Text("Define", "THIN Y-EDGE", "ADD", V { settings.thin_add_edge[1] = Kw(v, "ADD") ? 1 : 0; }),

    Text("ExecEditor", "EXEC_PROGRAM", "notepad", V {
      settings.exec_program = v;
      if (settings_editor_program_hook) {
        // The hook works on the stored string itself, so the definition editors, whose default is
        // this program, inherit the changed text.
        settings_editor_program_hook(&settings.exec_program);
        // Set whenever a hook is installed, whatever the hook did with the text; without one
        // editor_kind keeps its value.
        settings.editor_kind = 99;
      }
    }),
    Text("ExecEditor", "EXEC_OPTION", "%1", V {
      settings.exec_option = v;
      if (settings_editor_option_hook) settings_editor_option_hook(&settings.exec_option);
    }),
    Text("ExecEditor", "EXEC_MACRO_NO", "-1", V { settings.exec_macro_no = AtoiC(v); }),
    Text("ExecEditor", "EXEC_MACRO_NAME", "KIRUTAJUMP.MAC", V { settings.exec_macro_name = v; }),
    Text("ExecEditor", "SELECT OPEN", "NO", V { if (Kw(v, "YES")) settings.editor_select_open = 1; }),
    Text("ExecEditor", "CLOSE END", "NO", V { if (Kw(v, "YES")) settings.editor_close_at_end = 1; }),
    TextFn("ExecEditor", "EXEC_TTL_EDITOR", DefaultExecProgram, V { settings.definition_editors[EDITOR_TTL] = v; }),
    TextFn("ExecEditor", "EXEC_CTL_EDITOR", DefaultExecProgram, V { settings.definition_editors[EDITOR_CTL] = v; }),
    TextFn("ExecEditor", "EXEC_MTL_EDITOR", DefaultExecProgram, V { settings.definition_editors[EDITOR_MTL] = v; }),
    TextFn("ExecEditor", "EXEC_INI_EDITOR", DefaultExecProgram, V { settings.definition_editors[EDITOR_INI] = v; }),
    TextFn("ExecEditor", "EXEC_DEF_EDITOR", DefaultExecProgram, V { settings.definition_editors[EDITOR_DEF] = v; }),
    TextFn("ExecEditor", "EXEC_MON_EDITOR", DefaultExecProgram, V { settings.definition_editors[EDITOR_MON] = v; }),

    TextFn("ExecSelf", "EXEC_OPTION", DefaultExecSelf, V { settings.exec_self_option = v; }),

    Text("Mouse", "MOVE SWITCH", "RBUTTONCLICK", V {
      if (Kw(v, "RBUTTONDOWN")) settings.move_on_rbutton_down = 1;
      else if (Kw(v, "RBUTTONCLICK")) settings.move_on_rbutton_down = 0;
    }),
    Text("Mouse", "WHEEL ZOOM", "NO", V { if (Kw(v, "REVERSE")) settings.wheel_zoom_reverse = 1; }),

    Int("Save", "DISPLAY", 0, I { settings.restore_window_placement = n; }),
    Int("Save", "WORK COLOR", 0, I { settings.save_colour_flags[SAVE_COLOUR_WORK] = n; }),
    Int("Save", "TOOL COLOR", 0, I { settings.save_colour_flags[SAVE_COLOUR_TOOL] = n; }),
    Int("Save", "LINE COLOR", 0, I { settings.save_colour_flags[SAVE_COLOUR_LINE] = n; }),
    Int("Save", "BACKGROUND", 0, I { settings.save_colour_flags[SAVE_COLOUR_BACKGROUND] = n; }),
    Int("Save", "X", -1, I { settings.window_placement[0] = n; }, SkipPlacement),
    Int("Save", "Y", -1, I { settings.window_placement[1] = n; }, SkipPlacement),
    Int("Save", "HEIGHT", -1, I { settings.window_placement[3] = n; }, SkipPlacement),
    Int("Save", "WIDE", -1, I { settings.window_placement[2] = n; }, SkipPlacement),
    Int("Save", "SHOW", 1, I { settings.window_show_cmd = n; }),
    Int("Save", "VIEW_P", 0, I { settings.show_palette = n; }),
    Int("Save", "VIEW_T", 0, I { settings.show_tool_magazine = n; }),

    Text("Sync", "SYNC MODE", "NO", V { settings.sync_mode = Kw(v, "SYNC") ? 1 : Kw(v, "MAPFILE") ? 2 : 0; }),
    Text("Sync", "SHARE NAME", "REVOVAZOZO", V { settings.sync_share_name = v; }, 35),
    Text("Sync", "SYNC TOTAL", "0", ReadSyncTotal),
    Text("Sync", "SYNC NO", "0", ReadSyncNo),
};

#undef V
#undef I
#undef COLOUR

// The result ends with a separator in every case, and callers append file names to it directly. If
// getcwd fails, for instance because the path does not fit the buffer, the text is still empty and
// the result is "/".
std::string CurrentDirectory() {
  std::string dir;
  char buf[4096];
  if (::getcwd(buf, sizeof buf)) dir = FromOsPath(buf);
  if (dir.empty() || !SettingsEndsWithSeparator(dir)) dir += '/';
  return dir;
}

// Returns an empty text when the link cannot be read. DirectoryOf then returns an empty text as
// well, and its callers fall back to the current directory.
std::string ProgramPath() {
  if (!settings_program_path.empty()) return settings_program_path;
  char buf[4096];
  // readlink does not add a terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return FromOsPath(std::string(buf, static_cast<size_t>(n)));
}

// The directory part of a path up to and including its last separator.
std::string DirectoryOf(std::string_view path) {
  size_t last = std::string_view::npos;
  for (size_t p = 0; p < path.size(); ++p) {
    unsigned char c = static_cast<unsigned char>(path[p]);
    if (IsCp932LeadByte(c)) {
      // In CP932 the second byte of a character can have the same value as '\'. This step and the
      // loop's own together pass over both bytes, so that such a byte is not taken for a
      // separator. A lead byte at the very end simply ends the loop.
      ++p;
      continue;
    }
    if (c == '\\' || c == '/') last = p;
  }
  // "/opt/app/run" gives "/opt/app/", with the separator kept so that a name can be appended. A
  // text without a separator gives an empty result and not ".".
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

// Fills the directories and decides which settings file is read. A bare name is looked for in the
// current directory, then in the program's: if "/work/kiruta.ini" cannot be opened and the program
// lies in "/opt/app/", the path becomes "/opt/app/kiruta.ini". That last path is not tested. A
// name with a separator gets no second place; it is used as it is when absolute, else below the
// current directory.
void LocateSettingsFile() {
  settings.current_dir = CurrentDirectory();
  // An empty name on the command line is ignored, and the name already in settings stays in force.
  if (command_line.settings_file_given && !command_line.settings_file_name.empty())
    settings.settings_file_name = command_line.settings_file_name;
  const std::string& name = settings.settings_file_name;
  int has_separator = SettingsHasSeparator(name);
  if (has_separator)
    settings.file_name_buffer = SettingsIsAbsolutePath(name) ? name : settings.current_dir + name;
  else
    settings.file_name_buffer = settings.current_dir + name;
  settings.program_dir = DirectoryOf(ProgramPath());
  // An unknown program path gives an empty text and a program in the root directory gives "/";
  // both are replaced by the current directory.
  if (settings.program_dir.size() <= 2) settings.program_dir = settings.current_dir;
  if (!has_separator && !SettingsOpensForReading(settings.file_name_buffer))
    settings.file_name_buffer = settings.program_dir + name;
  const char* help = "HELP\\index.htm";
  // The first attempt uses the relative name, so help in the working directory wins over the
  // program's own. The fallback path is stored without checking that it exists.
  settings.help_file_path = SettingsOpensForReading(help) ? std::string(help) : settings.program_dir + help;
}

// Writes the values into the globals that other parts of the system own and
// read under their own names.
void PublishSettings() {
  // Must run after everything that still changes settings, including the batch overrides. Later
  // changes to settings do not reach these globals unless they are copied again.
  const Settings& s = settings;
  interference_mode = s.interference_mode;
  arbor_check_mode = s.arbor_check_mode;
  height_check_mode = s.height_check_mode;
  chip_check_mode = s.chip_check_mode;
  spindle_check_mode = s.spindle_check_mode;
  // Not read from a key: ReadSettings derives it from the five check modes just before this call.
  stop_on_interference = s.stop_on_interference;
  pause_key = s.pause_key;
  abort_key = s.abort_key;
  redraw_every_blocks = s.redraw_every_blocks;

  // What the workpiece saves write: "SAVE_LEVEL" and "VALUE TYPE".
  dmf_save_level = s.dmf_save_level;
  dmf_int_heights = s.dmf_int_heights;
  grid_pitch = s.grid_pitch;
  work_pitch_input = s.work_pitch_input;
  auto_work_pitch = s.auto_work_pitch;
  auto_pitch_nodes = s.auto_pitch_nodes;
  minimum_work_pitch = s.minimum_work_pitch;
  move_pitch = s.move_pitch;
  auto_move_pitch = s.auto_move_pitch;
  auto_move_pitch_factor = s.auto_move_pitch_factor;
  for (int k = 0; k < 3; ++k) {
    work_box_min[k] = s.work_box_min[k];
    work_box_max[k] = s.work_box_max[k];
  }
  keep_undo_layer = s.keep_undo_layer;
  keep_line_numbers = s.keep_line_numbers;
  share_mode = s.share_mode;
  grid_share_name = s.grid_share_name;
  thin_count = s.thin_count;
  thin_add_edge[0] = s.thin_add_edge[0];
  thin_add_edge[1] = s.thin_add_edge[1];

  definition_files.tool_file_path = s.tool_file_path;
  definition_files.controller_file_path = s.controller_file_path;
  definition_files.machine_file_path = s.machine_file_path;
  for (int k = 0; k < 3; ++k) control_point[k] = s.control_point[k];

  // The two counts belong together: the "threadnc" entry made the thread count one less than the
  // bands, or 0 when there are none. Change them as a pair.
  worker_bands = s.worker_bands;
  worker_threads_count = s.worker_threads_count;
  // ReadMaxMagazine has already set this global and allocated the tables by it. Both take the same
  // number, so the copy does not alter the size the tables were made for.
  tool_table_capacity = s.tool_table_capacity;

  ViewState& v = view_state;
  v.view_angle_a = s.view_angle_a;
  v.view_angle_b = s.view_angle_b;
  v.home_view_angles[0] = s.home_view_angles[0];
  v.home_view_angles[1] = s.home_view_angles[1];
  v.perspective = s.perspective;
  v.optimize_drawing = s.optimize_drawing;
  v.optimize_dots = s.optimize_dots;
  for (int k = 0; k < 3; ++k) v.light_vector[k] = s.light_vector[k];
  v.light_azimuth = s.light_azimuth;
  v.light_polar = s.light_polar;
  // The six area values are copied whether or not the area is switched on; this flag tells if they
  // count.
  v.target_area_set = s.target_area_on;
  for (int k = 0; k < 6; ++k) v.target_area[k] = s.target_area[k];
  v.fit_on_resize = s.zoom_fit_on_resize;
  // Repeats the copy ReadSettings made earlier. It does not undo a colour file, because the
  // colours of such a file were written back to settings.colours first.
  CopySettingsToDisplayColours(s.colours, &display_colours);
}

}  // namespace

// Works the directory out afresh and does not use settings.program_dir, so it can be called before
// ReadSettings. The rule for results of at most two characters is the one LocateSettingsFile
// applies.
std::string ProgramDirectory() {
  std::string dir = DirectoryOf(ProgramPath());
  return dir.size() <= 2 ? CurrentDirectory() : dir;
}

// The command line must have been taken in before this call, since the skip tests and the steps
// after the walk depend on it. Values are settled in order: file or default text, then command
// line names, then the derived stop flag, the colours and the batch overrides, and last the copy
// into the globals.
void ReadSettings() {
  LocateSettingsFile();
  if (settings_before_read_hook) settings_before_read_hook();
  settings.perspective = 1;
  // The entries for these two flags can only set them to 1, so they are cleared here; "NO" in the
  // file would not do it.
  settings.editor_select_open = 0;
  settings.editor_close_at_end = 0;

  IniFile ini;
  // The outcome is not tested, and the walk takes place either way. The default passed with each
  // lookup stands in for keys that are not found.
  LoadIniFile(ToOsPath(settings.file_name_buffer), &ini);
  // Points to a local object and is therefore valid only during the walk; it is set back to null
  // below, before ini goes out of scope.
  reading_ini = &ini;
  for (const SettingKeyDesc& k : kSettingKeys) {
    // Comes before the default is worked out, so a skipped key changes nothing at all.
    if (k.skip && k.skip()) continue;
    // This pointer alone tells the kinds of entry apart. The continue is required: further down,
    // an integer entry would call its null default_fn.
    if (k.apply_int) {
      k.apply_int(IniGetInt(ini, k.section, k.key, k.int_default));
      continue;
    }
    // Evaluated for each entry in turn and not up front, because a default function may return
    // what an earlier entry has just stored.
    std::string def = k.default_text ? std::string(k.default_text) : k.default_fn();
    std::string value;
    IniGetString(ini, k.section, k.key, def, k.capacity, &value);
    k.apply(value);
  }
  reading_ini = nullptr;

  // Definition files named on the command line are found the same way.
  if (command_line.tool_file_given)
    ResolveDefinitionFile(settings.ttl_dir, command_line.tool_file_path, &settings.tool_file_path);
  if (command_line.controller_file_given)
    ResolveDefinitionFile(settings.ctl_dir, command_line.controller_file_path, &settings.controller_file_path);
  if (command_line.machine_file_given)
    ResolveDefinitionFile(settings.mtl_dir, command_line.machine_file_path, &settings.machine_file_path);
  // An empty name on the command line has an effect of its own: SkipBasicModel has already passed
  // over the file's key, and no model is requested here either.
  if (command_line.basic_model_given && !command_line.basic_model_path.empty()) {
    settings.basic_model_requested = 1;
    ResolveDefinitionFile(settings.dmf_dir, command_line.basic_model_path, &settings.basic_model_path);
  }

  // Set when at least one of the five checks is in its stopping mode. That mode has a different
  // number in each: 2 for interference and spindle, 4 for the arbor, 3 for height and chip.
  // "SPINDLE CHECK" set to "STOP", for example, stores mode 2 and gives 1 here. It can only be
  // worked out after the walk, as "ARBOR CHECK" may replace the mode set by "INTERFERENCE".
  settings.stop_on_interference =
      (settings.interference_mode == 2 || settings.arbor_check_mode == 4 || settings.height_check_mode == 3 ||
       settings.chip_check_mode == 3 || settings.spindle_check_mode == 2)
          ? 1
          : 0;

  // The colours read become the live set; a colour file named on the
  // command line is read over them and made live as well.
  CopySettingsToDisplayColours(settings.colours, &display_colours);
  // A colour file name without a separator is taken from the current directory; one with a
  // separator is used unchanged.
  if (command_line.colour_file_requested) {
    const std::string& name = command_line.colour_file_path;
    std::string path = SettingsHasSeparator(name) ? name : settings.current_dir + name;
    // If the file cannot be read, the colours from the settings file stay live and no error is
    // raised here.
    if (ReadColorFile(path)) {
      display_colours = colour_edit_set;
      // Without this step back into settings, the copy at the end of PublishSettings would put the
      // settings file's colours over the ones just loaded.
      CopyDisplayToSettingsColours(display_colours, &settings.colours);
    }
    // Cleared after success and failure alike, so a later ReadSettings does not load the file
    // again.
    command_line.colour_file_requested = 0;
  }

  // Overrides the file, so it has to follow the walk and come before the values are published. The
  // magazine, tool and result path are turned off, while progress is turned on even if "PROGRESS
  // BAR" says "NO".
  if (command_line.batch_no_display) {
    settings.show_tool_magazine = 0;
    settings.tool_display = 0;
    settings.show_result_path = 0;
    settings.show_progress = 1;
  }
  PublishSettings();
}
