// Tool records exchanged with plug-ins, and the NC-communication plug-in's
// tools adopted into slot 0.
#include "nc/plugin_tools.h"

#include <cmath>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_ncsource.h"
#include "cutting/tool_profile.h"
#include "nc/tool_file.h"

// Asks the NC-communication plug-in for a temporary tool and adopts the answer into slot 0 of the
// tool tables. Block calls hand over program text and file calls the program's path; both go
// through AskTool, AskLength and AskArbor, which build a flat form from slot 0, let the plug-in
// overwrite it, and check a working copy before it replaces the slot and the current tool. The
// tool is asked first, and its adoption makes slot 0's stored length and arbor current until the
// other two entries replace them. An adopted tool is then selected again. Only the block calls
// remember their answers, in block_status.
NcComPluginTable nccom_plugin;

namespace {

// Statuses of the tool, length and arbor block entries since the last reset.
int32_t block_status[3] = {0, 0, 0};
constexpr int32_t STATUS_NOT_HANDLED = 2;

// Splits the answers: 1, 3 and higher adopt, while 0, negative values and 2 do not. Of these only
// 2 is also remembered as a reason not to ask the block entry again.
bool Adopts(int32_t status) { return status > 0 && status != STATUS_NOT_HANDLED; }

bool Finite(float v) { return std::isfinite(v); }
bool Size(float v) { return std::isfinite(v) && v >= 0.0f; }

bool KnownType(int32_t t) {
  switch (t) {
    case TOOL_GENERAL: case TOOL_BALL: case TOOL_FLAT: case TOOL_BULL: case TOOL_TAPER_BALL:
    case TOOL_VERTICAL: case TOOL_OVAL: case TOOL_T_THROW: case TOOL_RADIUS: case TOOL_KEGAKI:
      return true;
    default:
      return false;
  }
}

bool SwitchedOn() { return !nccom_plugin.switched_on || nccom_plugin.switched_on(); }

// The work form of a record before a call: what the plug-in sees.
KrToolForm FormOf(const ToolShape& t) {
  KrToolForm f{};
  f.type_code = t.type;
  f.diameter = t.diameter;
  f.corner[0] = t.corner_radius;
  f.corner[1] = t.plugin_corner_value;
  f.corner_centre_offset = t.corner_centre_offset;
  f.radial_corner_radius = t.radial_corner_radius;
  f.bottom_angle = t.bottom_angle;
  f.taper[0] = t.side_taper_angle;
  f.taper[1] = t.taper_diameter;
  f.extra[0] = t.vertical_value;
  f.extra[1] = t.plugin_extra_values[1];
  f.effective_length = t.effective_length;
  return f;
}

KrLengthForm LengthFormOf(const ToolLength& l) {
  KrLengthForm f{};
  f.kind = l.kind;
  for (int k = 0; k < 3; ++k) f.values[k] = l.values[k];
  ConvertToolLengthToPluginRecord(l, f.form);
  return f;
}

std::string NameOf(char (&name)[KR_NAME_BYTES]) {
  // The last byte is overwritten with the terminator, so a plug-in that fills the whole buffer
  // loses its last character instead of making the read run past the end.
  name[KR_NAME_BYTES - 1] = 0;
  return std::string(name, strnlen(name, KR_NAME_BYTES));
}

// Makes slot 0's tool current with both passes of the selection.
void SelectToolAgain() {
  SelectTool(current_tool_no, 1, 0.0);
  SelectTool(current_tool_no, 0, grid_pitch);
  if (nccom_plugin.repaint_magazine) nccom_plugin.repaint_magazine();
}

bool ToolSlotZero() {
  // The Ask functions index element 0 of these tables without a check of their own, so both
  // callers test this first.
  return !tool_shapes.empty() && !tool_length_records.empty() && !arbor_shape_records.empty() &&
         !tool_shift_table.empty() && !tool_pen_table.empty();
}

// Step 1 with either entry form. Returns the status.
int32_t AskTool(KrNcComToolEntry entry, const char* text) {
  ToolShape work = tool_shapes[0];
  // The plug-in's values go into a copy, so a refused tool leaves the dimensions, shift and pen of
  // slot 0 as they were. The name is the exception and is cleared in the slot itself.
  work.name.clear();
  tool_shapes[0].name.clear();
  KrToolForm f = FormOf(work);
  char name[KR_NAME_BYTES] = {};
  float shift = tool_shift_table[0];
  int32_t pen = tool_pen_table[0];
  int32_t status = 0;
  entry(text, &f.type_code, &f.diameter, f.corner, &f.corner_centre_offset, &f.radial_corner_radius,
        &f.bottom_angle, f.taper, f.extra, &f.effective_length, name, &shift, &pen, &status);
  // Whatever the status, the name the plug-in returned names tool 0, and it
  // stays with the record adopted below.
  tool_shapes[0].name = NameOf(name);
  work.name = tool_shapes[0].name;
  // Runs before the status is looked at, which is harmless because it writes to the working copy
  // only.
  ToolFromPluginRecord(f, &work);
  if (!Adopts(status)) return status;
  // Completion has to come before the check, because it replaces values the plug-in sent, such as
  // a ball's corner radius, and the derived values must pass too. A refusal counts as status 0, so
  // the block entry is asked again for the next text.
  CompleteToolGeometry(&work);
  if (!IsAdoptableTool(work, shift)) return 0;
  CurrentTool& c = current_tool_profile;
  work.defined = 1;
  tool_shapes[0] = work;
  c.current_tool = work;
  pen = ClampPluginPen(pen);
  tool_shift_table[0] = shift;
  tool_pen_table[0] = pen;
  c.current_tool_shift = shift;
  c.current_tool_pen = pen;
  c.current_tool_colour_code = PenColourCode(pen);
  c.plugin_tool_active = 1;
  // From here the current tool number is 0, which is the number SelectToolAgain passes to the
  // selection.
  initial_tool_no = 0;
  current_tool_no = 0;
  // A plug-in tool starts with the length and arbor already stored in slot 0; these stay in force
  // when the plug-in has no entry for them or does not adopt.
  c.current_tool_length = tool_length_records[0];
  c.current_arbor = arbor_shape_records[0];
  return status;
}

int32_t AskLength(KrNcComToolLengthEntry entry, const char* text) {
  ToolLength work = tool_length_records[0];
  KrLengthForm f = LengthFormOf(work);
  int32_t status = 0;
  entry(text, &f.kind, &f.values[0], &f.values[1], &f.values[2], f.form, &status);
  if (!Adopts(status)) return status;
  // The kind must be set before ToolLengthFromPluginRecord, which reads it to decide whether
  // form[1] and form[2] are taken over.
  work.kind = f.kind;
  for (int k = 0; k < 3; ++k) work.values[k] = f.values[k];
  ToolLengthFromPluginRecord(f.form, &work);
  if (!IsAdoptableLength(work)) return 0;
  tool_length_records[0] = work;
  current_tool_profile.current_tool_length = work;
  return status;
}

int32_t AskArbor(KrNcComArborEntry entry, const char* text) {
  KrArborForm f{};
  ArborToPluginRecord(arbor_shape_records[0], &f);
  int32_t status = 0;
  entry(text, &f.defined, &f.kind, &f.count, f.diameters, f.lengths, f.section_codes, &status);
  if (!Adopts(status)) return status;
  ArborShape work = arbor_shape_records[0];
  if (!ArborFromPluginRecord(f, &work)) return 0;
  arbor_shape_records[0] = work;
  current_tool_profile.current_arbor = work;
  return status;
}

}  // namespace

// Works in four steps: plain values, type code, clearing of the T-throw values, T-throw
// resolution. It does not check anything, so callers must pass the result to IsAdoptableTool
// before use.
void ToolFromPluginRecord(const KrToolForm& f, ToolShape* t) {
  t->diameter = f.diameter;
  t->corner_centre_offset = f.corner_centre_offset;
  t->radial_corner_radius = f.radial_corner_radius;
  t->effective_length = f.effective_length;
  // 1. The first values of the pairs. The bottom angle the plug-in wrote
  // through its pointer is the bottom pair's first value.
  t->corner_radius = f.corner[0];
  t->bottom_angle = f.bottom_angle;
  t->side_taper_angle = f.taper[0];
  t->vertical_value = f.extra[0];
  t->taper_diameter = 0.0f;
  t->bottom_second_value = 0.0f;
  // 2.
  const int32_t code = f.type_code;
  // The two general codes are tested before the >= 100 branch, which would otherwise turn 1100
  // into type 1000 and 1000 into type 900. Code 102, for example, becomes type 2 with its taper
  // diameter taken from taper[1]; plain code 2 gives the same type with taper diameter 0.
  if (code == 1100) {
    t->bottom_second_value = f.bottom_second;
    t->taper_diameter = f.taper[1];
    t->type = TOOL_GENERAL;
  } else if (code == 1000) {
    t->bottom_second_value = f.bottom_second;
    t->type = TOOL_GENERAL;
  } else if (code >= 100) {
    t->taper_diameter = f.taper[1];
    t->type = code - 100;
  } else {
    t->type = code;
  }
  // 3.
  if (t->type != TOOL_T_THROW) {
    t->plugin_corner_value = 0.0f;
    t->plugin_extra_values[0] = t->plugin_extra_values[1] = 0.0f;
    return;
  }
  // 4. A T-throw tool is cut as a ball, flat or bull tool.
  const float r = t->corner_radius;
  const float d = t->diameter;
  t->plugin_corner_value = f.corner[1];
  t->plugin_extra_values[0] = f.extra[0];
  t->plugin_extra_values[1] = f.extra[1];
  // The tool must be at least as long as its corner radius: with r = 5 a length of 3 becomes 5.
  if (t->effective_length < r) t->effective_length = r;
  t->vertical_value = 0.0f;
  t->radial_corner_radius = r;
  t->side_taper_angle = 0.0f;
  t->corner_centre_offset = d / 2.0f - r;
  t->bottom_angle = 0.0f;
  // With d = 10: r = 0 gives a flat tool with centre offset 5, r = 2 a bull tool with offset 3,
  // and r = 5 a ball with offset 0. The comparison is exact, so a radius slightly off d / 2 makes
  // a bull tool.
  if (r == 0.0f)
    t->type = TOOL_FLAT;
  else if (d != 2.0f * r)
    t->type = TOOL_BULL;
  else
    t->type = TOOL_BALL;
}

void ToolLengthFromPluginRecord(const float form[3], ToolLength* l) {
  l->values[5] = form[0];
  // For other kinds values[3] and values[4] keep what the record held before.
  if (l->kind == LENGTH_3) {
    l->values[3] = form[1];
    l->values[4] = form[2];
  }
}

void ConvertToolToPluginRecord(const ToolShape& t, KrToolForm* f) {
  *f = FormOf(t);
  // The added 100 tells ToolFromPluginRecord to read taper[1]; without it the taper diameter would
  // come back as 0.
  f->type_code = t.type + (t.taper_diameter > 0.0f ? 100 : 0);
  f->corner[0] = t.corner_radius;
  f->taper[0] = t.side_taper_angle;
  if (t.type == TOOL_T_THROW) {
    f->corner[1] = t.plugin_corner_value;
    f->extra[0] = t.plugin_extra_values[0];
    f->extra[1] = t.plugin_extra_values[1];
  } else {
    f->corner[1] = 0.0f;
    f->extra[0] = t.vertical_value;
    f->extra[1] = 0.0f;
  }
}

void ConvertToolLengthToPluginRecord(const ToolLength& l, float form[3]) {
  form[0] = l.values[5];
  form[1] = l.kind == LENGTH_3 ? l.values[3] : 0.0f;
  form[2] = l.kind == LENGTH_3 ? l.values[4] : 0.0f;
}

void ArborToPluginRecord(const ArborShape& a, KrArborForm* f) {
  *f = KrArborForm{};
  f->defined = a.defined;
  f->kind = a.kind;
  f->count = a.count;
  for (int k = 0; k <= KR_ARBOR_SECTIONS; ++k) f->diameters[k] = a.diameters[k];
  for (int k = 0; k < KR_ARBOR_SECTIONS; ++k) {
    f->lengths[k] = a.lengths[k];
    f->section_codes[k] = a.section_codes[k];
  }
}

int ArborFromPluginRecord(const KrArborForm& f, ArborShape* a) {
  // All tests come before the first write, which is what keeps the record unchanged on refusal.
  // The entries beyond count are tested and copied as well, so a NaN or negative value there
  // refuses the arbor too. There is one more diameter than there are lengths.
  if (f.count < 0 || f.count > KR_ARBOR_SECTIONS || f.kind < ARBOR_PAIRS || f.kind > ARBOR_TRIPLES) return 0;
  for (int k = 0; k <= KR_ARBOR_SECTIONS; ++k)
    if (!Size(f.diameters[k])) return 0;
  for (int k = 0; k < KR_ARBOR_SECTIONS; ++k)
    if (!Size(f.lengths[k])) return 0;
  a->defined = f.defined ? 1 : 0;
  a->kind = f.kind;
  a->count = f.count;
  for (int k = 0; k <= KR_ARBOR_SECTIONS; ++k) a->diameters[k] = f.diameters[k];
  for (int k = 0; k < KR_ARBOR_SECTIONS; ++k) {
    a->lengths[k] = f.lengths[k];
    a->section_codes[k] = f.section_codes[k];
  }
  return 1;
}

void CompleteToolGeometry(ToolShape* t) {
  switch (t->type) {
    case TOOL_BALL:
      t->radial_corner_radius = t->corner_radius = t->diameter / 2.0f;
      break;
    case TOOL_BULL:
      t->radial_corner_radius = t->corner_radius;
      t->corner_centre_offset = t->diameter / 2.0f - t->corner_radius;
      break;
    case TOOL_TAPER_BALL: {
      t->bottom_angle = 0.0f;
      const double tau = t->side_taper_angle * 0.0174532925199433;
      const double r = t->corner_radius;
      // The diameter the plug-in sent is replaced by the width at the tip plane of the cone
      // touching the ball, which equals 2r(1 - sin tau) / cos tau. With r = 5 it is 10 at 0
      // degrees and about 5.774 at 30 degrees. LimitTaperWidth below takes this new diameter, so
      // it must run afterwards.
      t->diameter = static_cast<float>(2.0 * r * (std::tan(tau) * std::sin(tau) - std::tan(tau) + std::cos(tau)));
      if (t->taper_diameter > 0.0f)
        LimitTaperWidth(t->diameter, t->corner_radius, 0.0f, t->side_taper_angle, t->effective_length,
                        &t->taper_diameter);
      break;
    }
    case TOOL_RADIUS:
      t->corner_centre_offset =
          static_cast<float>(RadiusMillOffset(t->diameter, t->corner_radius, t->radial_corner_radius));
      break;
    case TOOL_GENERAL:
      if (t->taper_diameter > 0.0f)
        LimitTaperWidth(t->diameter, t->corner_radius, t->bottom_angle, t->side_taper_angle, t->effective_length,
                        &t->taper_diameter);
      break;
    default:
      break;
  }
}

int IsAdoptableTool(const ToolShape& t, float shift) {
  if (!KnownType(t.type)) return 0;
  // A general tool's corner may be concave (negative R); every other size
  // is a length that cannot be negative.
  if (!Size(t.diameter) || !Size(t.effective_length) || !Size(t.radial_corner_radius) ||
      !Size(t.taper_diameter) || !Size(t.bottom_second_value))
    return 0;
  // NaN fails the Finite test first; a plain comparison with 0 would let it through.
  if (!Finite(t.corner_radius) || (t.corner_radius < 0.0f && t.type != TOOL_GENERAL)) return 0;
  if (!Finite(t.corner_centre_offset) || !Finite(t.bottom_angle) || !Finite(t.side_taper_angle) ||
      !Finite(t.vertical_value) || !Finite(t.plugin_corner_value) || !Finite(t.plugin_extra_values[0]) ||
      !Finite(t.plugin_extra_values[1]) || !Finite(shift))
    return 0;
  return 1;
}

int IsAdoptableLength(const ToolLength& l) {
  if (l.kind < 0) return 0;
  for (float v : l.values)
    if (!Size(v)) return 0;
  return 1;
}

int32_t ClampPluginPen(int32_t pen) { return pen < 0 ? 0 : pen > TOOL_PEN_COUNT - 1 ? TOOL_PEN_COUNT - 1 : pen; }

void ApplyNcToolPluginToText(const char* line) {
  NcComPluginTable& p = nccom_plugin;
  if (!p.tool || !SwitchedOn() || !ToolSlotZero() || !line) return;
  // An answer of 2 is kept and the entry skipped from then on. After any other answer, including a
  // refused tool, the entry is asked again with the next text.
  if (block_status[0] != STATUS_NOT_HANDLED) block_status[0] = AskTool(p.tool, line);
  if (p.tool_length && block_status[1] != STATUS_NOT_HANDLED) block_status[1] = AskLength(p.tool_length, line);
  if (p.arbor && block_status[2] != STATUS_NOT_HANDLED) block_status[2] = AskArbor(p.arbor, line);
  // A length or arbor adopted while no plug-in tool is active is stored, but does not trigger a
  // new selection.
  if (current_tool_profile.plugin_tool_active && (Adopts(block_status[0]) || Adopts(block_status[1]) ||
                                                  Adopts(block_status[2])))
    SelectToolAgain();
}

void ApplyNcToolPlugin() { ApplyNcToolPluginToText(nc_program.nc_line_buffer); }

void ApplyNcComPluginToFile() {
  NcComPluginTable& p = nccom_plugin;
  if (!p.tool_f || !SwitchedOn() || !ToolSlotZero()) return;
  const std::string path = ToOsPath(nc_program.nc_file_path);
  // The status stays local, so file calls neither obey nor change the remembered 2 of the block
  // entries. The length and arbor answers are not looked at here: only an adopted tool sets the
  // flags and selects again.
  const int32_t tool = AskTool(p.tool_f, path.c_str());
  if (p.tool_length_f) AskLength(p.tool_length_f, path.c_str());
  if (p.arbor_f) AskArbor(p.arbor_f, path.c_str());
  if (!Adopts(tool)) return;
  nccom_file_tool = 1;
  nccom_file_tool_flag = 1;
  SelectToolAgain();
}

void ResetNcComStatuses() { block_status[0] = block_status[1] = block_status[2] = 0; }

int32_t NcComStatus(int32_t entry) { return entry >= 0 && entry < 3 ? block_status[entry] : 0; }
