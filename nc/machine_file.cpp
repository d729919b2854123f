// The machine definition file (.MTL): name, ATC type, tool change time,
// rapid and cutting feeds and accelerations per axis, attachments.
#include "nc/machine_file.h"

#include <string>
#include <vector>

#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_tool.h"
#include "nc/definition_parsers.h"
#include "nc/definition_watcher.h"

namespace {

// Loads the machine definition file into machine_definition, line by line. ReadMachineDefinition
// resets part of the record and notes the file's time and state for the watcher, then
// ReadMachineLine matches a keyword at the start of each line and leaves ATTACHMENT lines to
// ReadAttachment. Unknown lines are passed over. A machine parameter given twice takes the later
// value, and one without a line keeps the value it had.
constexpr size_t kMachineNameMax = 255;

void ReadAttachment(MachineDefinition& m, std::string_view line) {
  int32_t number = LineAtoi(line, 11);
  if (number < 0 || number >= ATTACHMENT_NUMBERS) return;
  // The list is 1-based: the first attachment goes to index 1, so attachment_count is also the
  // index of the last entry.
  m.attachment_ids[++m.attachment_count] = number;
  int32_t p = 11;
  while (static_cast<size_t>(p) < line.size() && (line[p] == '-' || (line[p] >= '0' && line[p] <= '9'))) ++p;
  SkipBlankEq(line, &p);
  if (!KeywordAt(line, p, "SQUARE")) return;
  AttachmentShape& a = m.attachment_records[number];
  a = AttachmentShape{};
  a.defined = 1;
  a.form = 0;
  int32_t cur = p + 6;
  float w = 0;
  ParseFirstFloat(line, &cur, &w);
  // Numbers come in pairs, width then length. "SQUARE 50 30 0" stores one section, 50 wide and 30
  // long, and the zero width ends the list.
  while (a.section_count < ATTACHMENT_MAX_SECTIONS && w != 0.0f) {
    float l = 0;
    ParseNextFloat(line, &cur, &l);
    a.widths[a.section_count] = w;
    a.lengths[a.section_count] = l;
    ++a.section_count;
    ParseNextFloat(line, &cur, &w);
  }
}

// One line; returns 0 when the reading of the file ends here.
int ReadMachineLine(MachineDefinition& m, std::string_view line) {
  auto kw = [&](std::string_view k) { return KeywordAt(line, 0, k); };
  auto number = [&](int32_t from) {
    float v = 0;
    ParseFirstFloat(line, &from, &v);
    return v;
  };
  static const char* const axes[3] = {"X", "Y", "Z"};
  if (kw("NAME")) {
    int32_t p = 5;
    SkipBlankEq(line, &p);
    int32_t end = LineEndIndex(line);
    std::string_view name = p < end ? line.substr(p, end - p) : std::string_view();
    m.machine_name.assign(name.substr(0, Cp932SafeCutLength(name, kMachineNameMax)));
    // The hook writes its answer straight into the hook table, so the flag outlives this read.
    if (definition_file_hooks.sync_get_name) {
      definition_file_hooks.sync_get_name(m.machine_name.c_str(), &definition_file_hooks.sync_boxes_enabled);
    }
    return 1;
  }
  if (kw("ATC TYPE")) {
    int32_t p = 8;
    SkipBlankEq(line, &p);
    if (KeywordAt(line, p, "DIRECT")) {
      m.atc_type = ATC_DIRECT;
      // DIRECT has six letters and one separator follows, hence p + 7. "DIRECT T4" turns the split
      // on with 4 digits.
      if (KeywordAt(line, p + 7, "T")) {
        int32_t cur = p + 8;
        float digits = 0;
        ParseNextFloat(line, &cur, &digits);
        m.t_code_split = 1;
        // More digits than an int holds would make the split meaningless.
        m.t_code_split_digits = digits < 0.0f ? 0 : (digits > 9.0f ? 9 : static_cast<int32_t>(digits));
      }
    } else if (KeywordAt(line, p, "WAIT2")) {
      // WAIT2 has to be tested before WAIT, which matches its first four letters too.
      m.atc_type = ATC_WAIT2;
    } else if (KeywordAt(line, p, "WAIT")) {
      m.atc_type = ATC_WAIT;
    }
    return 1;
  }
  if (kw("TOOL CHANGE TIME")) {
    m.machine_params[MP_TOOL_CHANGE_TIME] = number(16);
    return 1;
  }
  for (int a = 0; a < 3; ++a) {
    std::string k = std::string("RAPID(") + axes[a] + ")";
    if (kw(k)) {
      // Relies on the X, Y and Z parameters having consecutive indices. "RAPID(X)" is 8 characters
      // long, so its value is looked for from index 8.
      m.machine_params[MP_RAPID_X + a] = number(static_cast<int32_t>(k.size()));
      return 1;
    }
  }
  for (int a = 0; a < 3; ++a) {
    std::string k = std::string("RAPID ACCELERATION(") + axes[a] + ")";
    if (kw(k)) {
      m.machine_params[MP_RAPID_ACCEL_X + a] = number(static_cast<int32_t>(k.size()));
      return 1;
    }
  }
  for (int a = 0; a < 3; ++a) {
    std::string k = std::string("MAXIMUM FEEDRATE(") + axes[a] + ")";
    if (kw(k)) {
      m.machine_params[MP_MAX_FEED_X + a] = number(static_cast<int32_t>(k.size()));
      return 1;
    }
  }
  // Must stay below the per-axis forms, which begin with the same words and would otherwise set
  // all three axes.
  if (kw("MAXIMUM FEEDRATE")) {
    float v = number(16);
    for (int a = 0; a < 3; ++a) m.machine_params[MP_MAX_FEED_X + a] = v;
    return 1;
  }
  for (const char* prefix : {"ACCELERATION(", "MAXIMUM ACCELERATION("}) {
    for (int a = 0; a < 3; ++a) {
      std::string k = std::string(prefix) + axes[a] + ")";
      if (kw(k)) {
        m.machine_params[MP_CUT_ACCEL_X + a] = number(static_cast<int32_t>(k.size()));
        return 1;
      }
    }
  }
  if (kw("INI")) {
    int32_t p = 3;
    SkipBlankEq(line, &p);
    // The number is read ten characters on, the length of the word ATTACHMENT.
    int32_t pos = LineAtoi(line, p + 10);
    // A position outside the list would index past it.
    if (pos >= 0 && pos <= ATTACHMENT_LIST_MAX) m.attachment_initial = pos;
    return 1;
  }
  if (kw("ATTACHMENT")) {
    // A full list ends the whole read, so settings further down the file are not taken either.
    if (m.attachment_count >= ATTACHMENT_LIST_MAX) return 0;
    ReadAttachment(m, line);
    return 1;
  }
  return 1;
}

}  // namespace

void ReadMachineDefinition() {
  MachineDefinition& m = machine_definition;
  m.atc_type = ATC_DIRECT;
  m.t_code_split = 0;
  m.t_code_split_digits = 0;
  // Taken before the read, so that a write landing during it still shows up as a changed time.
  definition_files.definition_file_times[DEF_FILE_MACHINE] = GetDefinitionFileTime(definition_files.machine_file_path);
  std::vector<std::string> lines;
  if (!ReadDefinitionLines(definition_files.machine_file_path, &lines)) {
    definition_files.definition_file_state[DEF_FILE_MACHINE] = DEF_MISSING;
    return;
  }
  definition_files.definition_file_state[DEF_FILE_MACHINE] = DEF_WATCHED;
  // Cleared only once the file has been read; a missing file leaves the attachments as they were.
  current_tool_profile.current_attachment.defined = 0;
  m.attachment_count = 0;
  m.attachment_initial = 0;
  for (const std::string& line : lines) {
    if (!ReadMachineLine(m, line)) break;
  }
}
