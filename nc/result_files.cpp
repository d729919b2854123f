// Result files, the needed-length file, limit logs and log closing. See
// result_files.h.
#include "nc/result_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/files.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "cutting/interference_log.h"
#include "cutting/tool_type_name.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"

// Writes the text results of a run and closes its logs, showing a finished file on the desktop
// where the settings allow it. A ResultFile holds either a SafeWriter, for a file written anew, or
// an append stream; the first failed write is remembered in it and decides at closing whether the
// text is committed. The needed-length report takes one line per moved tool from the shared
// needed_lengths, which are reset after each line. The limit log opens itself on its first line.
// Each close function opens the file for viewing only after it was closed successfully.
ResultFile length_report_file;
LimitLogState limit_log;

namespace {

const TextPair kWriteProtect = {"Write protect", "書き込み保護されています"};

// Byte offset where the last path component starts ('\' and '/' separate;
// the trail byte of a two-byte character does not).
size_t LastComponentStart(std::string_view p, size_t* last_dot) {
  size_t start = 0;
  *last_dot = std::string_view::npos;
  for (size_t i = 0; i < p.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    // In CP932 a trail byte can have the value of '\', so both bytes of a pair are stepped over
    // together. A lead byte at the very end has no partner and is handled as a single byte.
    if (IsCp932LeadByte(c) && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') {
      start = i + 1;
      *last_dot = std::string_view::npos;
    } else if (c == '.') {
      *last_dot = i;
    }
  }
  return start;
}

void MakeParentDirectory(const std::string& os_path) {
  const std::filesystem::path parent = std::filesystem::path(os_path).parent_path();
  if (parent.empty()) return;
  // Errors end up in ec and are dropped; a directory that could not be made shows up as a failed
  // open in OpenResultFile.
  std::error_code ec;
  if (!std::filesystem::exists(parent, ec)) std::filesystem::create_directories(parent, ec);
}

bool MeasuringOutput() { return arbor_check_mode == 1 || height_check_mode == 1 || chip_check_mode == 1; }

}  // namespace

// ---------------------------------------------------------------- the opener

int OpenResultFile(ResultFile* file, int append, const std::string& cp932_path, int report) {
  // The previous file is closed before `failed` is reset, because CloseResultFile reads that flag
  // to choose between commit and abort.
  CloseResultFile(file);
  file->cp932_path = cp932_path;
  file->failed = 0;
  const std::string os_path = OsPathForName(cp932_path);
  MakeParentDirectory(os_path);
  int ok = 0;
  if (append) {
    file->append_stream = std::fopen(os_path.c_str(), "ab");
    ok = file->append_stream != nullptr;
  } else {
    file->writer = new SafeWriter;
    ok = SafeWriterOpen(file->writer, os_path);
    if (!ok) {
      delete file->writer;
      file->writer = nullptr;
    }
  }
  if (!ok && report) ShowMessageText(PickText(kWriteProtect), cp932_path, BOX_OK | BOX_TOPMOST);
  return ok;
}

int IsResultFileOpen(const ResultFile& file) { return file.writer || file.append_stream ? 1 : 0; }

void WriteResultText(ResultFile* file, std::string_view text) {
  // After one failed write all later text is dropped, so nothing is added behind a gap.
  if (file->failed || text.empty()) return;
  if (file->writer) {
    if (!SafeWriterWrite(file->writer, text)) file->failed = 1;
  } else if (file->append_stream) {
    if (std::fwrite(text.data(), 1, text.size(), file->append_stream) != text.size()) file->failed = 1;
  }
}

// Returns 1 only when the text was committed or the append stream was flushed and closed without
// error; with nothing open it returns 0. The path stays in the record.
int CloseResultFile(ResultFile* file) {
  int ok = 0;
  if (file->writer) {
    if (file->failed) {
      SafeWriterAbort(file->writer);
    } else {
      ok = SafeWriterCommit(file->writer);
    }
    delete file->writer;
    file->writer = nullptr;
  } else if (file->append_stream) {
    // Flush and close are separate statements so that the stream is closed even when the flush
    // fails.
    const int flushed = std::fflush(file->append_stream) == 0;
    const int closed = std::fclose(file->append_stream) == 0;
    file->append_stream = nullptr;
    ok = !file->failed && flushed && closed;
  }
  return ok;
}

// ------------------------------------------------------------ opening after

int MayOpenResultFile(int32_t kind, int32_t no_open) {
  // These two switches override every kind. The no_open argument counts only for the report and
  // the needed-length file.
  if (command_line.batch_no_display || command_line.no_open) return 0;
  switch (kind) {
    case RESULT_REPORT:
      return no_open ? 0 : 1;
    case RESULT_NEEDED_LENGTH:
      return command_line.log_batch_run || no_open ? 0 : 1;
    case RESULT_LIMIT_LOG:
    case RESULT_INTERFERENCE_LOG:
      return command_line.no_open_logs ? 0 : 1;
    case RESULT_ALARM_LOG:
      return controller_definition.radius_offset_check.list_mode == 2 ? 1 : 0;
    default:
      return 0;
  }
}

int OpenResultWithDesktop(const std::string& cp932_path) { return OpenWithDesktop(AbsolutePathOf(cp932_path)); }

// Only a dot in the last component counts: "nc.d/part.nc" with tail "_length.txt" gives
// "nc.d/part_length.txt", and so does "nc.d/part", where the tail is simply added.
std::string ReplaceExtensionForResult(std::string_view cp932_path, std::string_view tail) {
  size_t dot = std::string_view::npos;
  LastComponentStart(cp932_path, &dot);
  std::string out(cp932_path.substr(0, dot == std::string_view::npos ? cp932_path.size() : dot));
  out += tail;
  return out;
}

// ------------------------------------------------------- needed-length file

int OpenNeededLengthFile() {
  if (!MeasuringOutput() || run_mode >= RUN_PATH_TIP) return 0;
  std::string name;
  switch (settings.length_naming) {
    // With naming 0 a single file serves all measuring modes that are on, named after the first in
    // the order arbor, height, chip. Values other than 0 and 1 put the file beside the NC program.
    case 0: {
      const char* base = arbor_check_mode == 1    ? PickText(TextPair{"length.txt", "突出し長.txt"})
                         : height_check_mode == 1 ? PickText(TextPair{"height.txt", "有効刃長.txt"})
                                                  : PickText(TextPair{"chip-w.txt", "チップ幅.txt"});
      name = JoinPath(settings.length_dir, base);
      break;
    }
    case 1:
      name = JoinPath(settings.length_dir, "length.txt");
      break;
    default:
      name = ReplaceExtensionForResult(nc_program.nc_file_path, "_length.txt");
      break;
  }
  const int ok = OpenResultFile(&length_report_file, settings.length_append, name, 0);
  if (ok) WriteResultText(&length_report_file, nc_program.nc_file_path + "\n");
  // Measuring starts afresh even when the file could not be opened.
  ResetNeededLengths();
  tool_moved = 0;
  return ok;
}

void WriteToolLengthLine(int32_t stopped_by_operator, int32_t alarm_code) {
  // A tool that has not moved gets no line. These early returns leave the gathered lengths and
  // tool_moved untouched.
  if (!MeasuringOutput() || run_mode >= RUN_PATH_TIP || !tool_moved || !IsResultFileOpen(length_report_file)) return;
  const CurrentTool& ct = current_tool_profile;
  NeededLengths& n = needed_lengths;
  const std::string type = GetToolTypeName(ct.current_tool);
  std::string line = ct.plugin_tool_active ? "TMP:" + type : FormatC("T%02d:", current_tool_no) + type;
  if (arbor_check_mode == 1) {
    if (!ct.current_arbor.defined && !ct.current_attachment.defined) {
      line += PickText(TextPair{":ARBOR not defined ", ":ARBOR未定義（算出不能） "});
    } else {
      const int32_t kind = ct.current_tool_length.kind;
      // For length type 1 the neck requirement is carried over to the protrusion, and the larger
      // one wins. With LENGTH_2, values[2] = 15, needed neck 30 and protrusion 40, the result is
      // 45, printed as 46.000 because 1.0 is added below.
      if (length_type == 1) {
        double raised = n.needed_protrusion;
        if (kind == LENGTH_2) raised = ct.current_tool_length.values[2] + n.needed_neck_length;
        if (kind == LENGTH_3) raised = ct.neck_top_height + n.needed_neck_length;
        if ((kind == LENGTH_2 || kind == LENGTH_3) && raised > n.needed_protrusion) n.needed_protrusion = raised;
      } else if (length_type == 4 && (kind == LENGTH_2 || kind == LENGTH_3) &&
                 n.needed_neck_length > n.needed_protrusion) {
        n.needed_protrusion = n.needed_neck_length;
      }
      // The picked text is used as the format, so both languages must keep the same conversions in
      // the same order.
      line += FormatC(PickText(TextPair{":Length=%8.3f", ":突出=%8.3f以上"}), n.needed_protrusion + 1.0);
    }
    // Stands outside the arbor test, so the neck length is printed even when the protrusion could
    // not be worked out.
    if (ct.current_tool_length.kind >= 2) {
      // A negative taper length stands for "no usable value" and is printed as NG; 0 is still a
      // value and prints as 1.000.
      if (n.needed_taper_length < 0)
        line += FormatC(PickText(TextPair{":Lu=%7.3f or Lt= NG", ":首下=%7.3f or Lt= NG"}), n.needed_neck_length + 1.0);
      else
        line += FormatC(PickText(TextPair{":Lu=%7.3f or Lt=%7.3f", ":首下=%7.3f or Lt=%7.3f以上"}),
                        n.needed_neck_length + 1.0, n.needed_taper_length + 1.0);
    }
  }
  if (height_check_mode == 1)
    line += FormatC(PickText(TextPair{":Height=%8.3f", ":刃長=%8.3f以上"}), n.needed_flute_length + 1.0);
  if (chip_check_mode == 1) {
    // Unlike the lengths above, these two values are printed without the added 1.0.
    if (ct.current_tool.type == TOOL_VERTICAL)
      line += FormatC(PickText(TextPair{":TipW=%8.3f", ":チップ幅=%8.3f以上"}), n.needed_tip_width);
    else if (ct.current_tool.type == TOOL_RADIUS)
      line += FormatC(PickText(TextPair{":CenterH=%8.3f", ":中心高さ=%8.3f以上"}), n.needed_centre_height);
    else
      line += PickText(TextPair{":NOT VERTICAL ", ":NOT VERTICAL（算出不能）"});
  }
  // The first match wins: an operator stop hides any alarm, and overload is tested before the
  // ranges so that it keeps its own text whatever its code. Alarm 108, for example, gives the NC
  // error text; code 0 adds nothing.
  if (stopped_by_operator)
    line += PickText(TextPair{" *Warning*STOP(Operation)", " *警告*中断(操作)"});
  else if (alarm_code == ALARM_OVERLOAD)
    line += PickText(TextPair{" *Warning*STOP(Over Load)", " *警告*中断(過負荷)"});
  else if (alarm_code >= 1 && alarm_code <= 100)
    line += PickText(TextPair{" *Warning*STOP(Interference etc)", " *警告*中断(干渉など)"});
  else if (alarm_code > 100)
    line += PickText(TextPair{" *Warning*STOP(NC Error)", " *警告*中断(NCエラー)"});
  line += "\n";
  WriteResultText(&length_report_file, line);
  // Each line covers only the moves since the previous one, so a second call without a move in
  // between writes nothing.
  ResetNeededLengths();
  tool_moved = 0;
}

void CloseNeededLengthFile(int32_t may_open) {
  // The file is closed whatever may_open says; that argument only governs showing it.
  if (!IsResultFileOpen(length_report_file)) return;
  const std::string path = length_report_file.cp932_path;
  const int ok = CloseResultFile(&length_report_file);
  if (ok && may_open && MayOpenResultFile(RESULT_NEEDED_LENGTH, 0)) OpenResultWithDesktop(path);
}

// ---------------------------------------------------------------- limit log

void OpenLimitLog(int32_t tool) {
  // An open log is kept across tool changes, so its name and kind are those of the tool that
  // opened it.
  if (IsResultFileOpen(limit_log.file) || !IsToolSlot(tool)) return;
  const int32_t kind = cut_limit_records[static_cast<size_t>(tool)].kind;
  const char* name = kind == CUT_LIMIT_AREA_LOG ? "limitp.txt" : kind == CUT_LIMIT_RATE_LOG ? "limitsp.txt" : nullptr;
  if (!name) return;
  if (!OpenResultFile(&limit_log.file, 0, name, 0)) return;
  limit_log.limit_log_lines = 0;
  limit_log.limit_log_kind = kind == CUT_LIMIT_AREA_LOG ? 1 : 2;
}

void WriteLimitLogText(const char* text) {
  if (!text || !*text) return;
  const bool tool_line = text[0] == 'T';
  if (!IsResultFileOpen(limit_log.file)) {
    // A tool line is written for the incoming tool, before it is current.
    int tool = current_tool_no;
    // The number after 'T' picks the tool whose limit kind names the log. If it cannot be read, or
    // that tool has no log kind, the current tool is used instead.
    if (tool_line && !ParseInt(text + 1, &tool)) tool = current_tool_no;
    OpenLimitLog(tool);
    if (!IsResultFileOpen(limit_log.file) && tool != current_tool_no) OpenLimitLog(current_tool_no);
    if (!IsResultFileOpen(limit_log.file)) return;
  }
  WriteResultText(&limit_log.file, text);
  // Tool lines are not counted, so CloseLimitLog does not show a log that holds nothing but tool
  // lines.
  if (!tool_line) ++limit_log.limit_log_lines;
}

void CloseLimitLog() {
  // Kind and line count are copied first, because they are cleared before the decision to show the
  // file.
  const int32_t kind = limit_log.limit_log_kind;
  const int32_t lines = limit_log.limit_log_lines;
  const bool was_open = IsResultFileOpen(limit_log.file) != 0;
  const int ok = was_open ? CloseResultFile(&limit_log.file) : 0;
  limit_log.limit_log_lines = 0;
  limit_log.limit_log_kind = 0;
  // The file shown is the one this run wrote, whatever tool is current now.
  if (ok && lines > 0 && kind != 0 && MayOpenResultFile(RESULT_LIMIT_LOG, 0))
    OpenResultWithDesktop(kind == 1 ? "limitp.txt" : "limitsp.txt");
}

// ---------------------------------------------------- alarm and interference

void CloseAlarmLog() {
  nc_modal.radius_offset_alarm = 0;
  SafeWriter* w = interference_report.alarm_log;
  if (!w) return;
  // The shared pointer is cleared before the writer is deleted, so interference_report never
  // points to a deleted writer.
  interference_report.alarm_log = nullptr;
  const int ok = SafeWriterCommit(w);
  delete w;
  if (ok && MayOpenResultFile(RESULT_ALARM_LOG, 0)) OpenResultWithDesktop("alarm.txt");
}

void CloseInterferenceLog() {
  nc_modal.interference_found = 0;
  // The found flag and the kinds are cleared even when no log was opened, so the next run starts
  // without them.
  for (uint8_t& k : interference_report.interference_kinds) k = 0;
  if (!interference_report.interference_log) return;
  const int ok = CloseInterferenceStream();
  if (ok && MayOpenResultFile(RESULT_INTERFERENCE_LOG, 0))
    OpenResultWithDesktop(interference_report.interference2_mode == 1 ? INTERFERENCE2_LOG_NAME : INTERFERENCE_LOG_NAME);
}
