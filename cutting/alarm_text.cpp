// Alarm texts: wording of the alarm codes in both languages and their output
// to a message box or to the run log.
#include "cutting/alarm_text.h"

#include "common/numbers.h"
#include "common/text.h"
#include "common/types_cutting.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "platform/message_box.h"

AlarmLogWriter alarm_log_writer_hook = nullptr;

namespace {

struct FixedAlarm {
  int32_t code;
  TextPair text;
};

// Codes whose wording does not depend on the state. The English typos are
// the system's own and are kept.
const FixedAlarm kFixedAlarms[] = {
    {ALARM_ARBOR, {"Arbor interfered.", "工具保持具が干渉しました"}},
    {ALARM_OVER_LENGTH, {"Cut in an invalid part of tool length.", "有効刃長を越えて切削しました"}},
    {ALARM_OVER_BOTTOM, {"Cut in an invalid part of bottom.", "内径の無効部分で切削しました"}},
    {ALARM_TAPER, {"Tool side (*tapa*) interfered.", "工具側テーパ部が干渉しました"}},
    {ALARM_TOO_FAST, {"RAPID Interference(Too fast Feedrate).", "早送り干渉(送り速度が速すぎます)"}},
    {ALARM_ATTACHMENT, {"Attachment interfered", "アタッチメントが干渉しました"}},
    {ALARM_SPINDLE_STOP, {"Spindle Stop", "主軸回転停止中に干渉しました"}},
    {ALARM_IJK,
     {"G02/G03 IJK Error - Invalid IJK Value.", "G02/G03 IJK Error - 始点の半径と終点の半径が大きく異なる"}},
    {ALARM_ZERO_FEED, {"Zero Feedrate!", "送り速度が0です!"}},
};

const TextPair kG00Damaged = {"The tool was dameged. (G00 interference)", "工具が破損しました(G00干渉)"};
const TextPair kG00Possible = {"G00 interference or it's possible", "G00干渉、もしくはその可能性があります"};

const TextPair kOverload[4] = {
    {"Too heavy Cutting. Tool was dameged.(General-Cut)", "工具が過負荷で破損しました(全面加工部)"},
    {"Too heavy Cutting. Tool was dameged.(Vertical-Cut)", "工具が過負荷で破損しました(垂直加工部)"},
    {"Too heavy Cutting. Tool was dameged.(Up-Cut)", "工具が過負荷で破損しました(アップカット部)"},
    {"Too heavy Cutting. Tool was dameged.(Down-Cut)", "工具が過負荷で破損しました(ダウンカット部)"},
};

const TextPair kLowSpindle = {"Low Spindle Speed", "主軸回転数が指定範囲より少ないです"};
const TextPair kOverSpindle = {"Over Spindle Speed", "主軸回転数が指定範囲を超えています"};

// The formatted texts are bounded like the buffer they were built in.
std::string Bounded(std::string s) {
  if (s.size() >= ALARM_TEXT_BUFFER_SIZE) s.resize(Cp932SafeCutLength(s, ALARM_TEXT_BUFFER_SIZE - 1));
  return s;
}

// A NUL would cut the text short wherever it is shown.
char Printable(char c) { return c == '\0' ? '?' : c; }

void Assign(const TextPair& t, std::string* english, std::string* japanese) {
  *english = t.english;
  *japanese = t.japanese;
}

}  // namespace

int ComposeAlarmTexts(int32_t code, int32_t to_log, std::string* english, std::string* japanese) {
  english->clear();
  japanese->clear();
  for (const FixedAlarm& a : kFixedAlarms) {
    if (a.code == code) {
      Assign(a.text, english, japanese);
      return 1;
    }
  }
  switch (code) {
    case ALARM_G00:
      // Under an unknown G00 path only a pure Z move is surely a collision.
      Assign((controller_definition.rapid_mode == 9 && pure_z_move == 0) ? kG00Possible : kG00Damaged,
             english, japanese);
      return 1;
    case ALARM_OVERLOAD: {
      const int32_t cls = cut_radius_range.cut_class;
      Assign(kOverload[(cls >= 1 && cls <= 3) ? cls : 0], english, japanese);
      return 1;
    }
    case ALARM_SPINDLE_RANGE:
      Assign(nc_modal.spindle_speed < settings.spindle_min ? kLowSpindle : kOverSpindle, english, japanese);
      return 1;
    case ALARM_NO_START_CODE: {
      // The start code is one character, shown as such in both forms.
      const std::string eor(1, Printable(controller_definition.eor_char));
      if (to_log) {
        *english = "Start Code(" + eor + ") is Not Found !";
        *japanese = "開始コード(" + eor + ")が見つかりません!";
      } else {
        *english = "Start Code(" + eor + ") is not Fonud !";
        *japanese = "開始コード(" + eor + ")が見つかりません!";
      }
      return 1;
    }
    case ALARM_BAD_CHAR: {
      const int col = nc_program.nc_error_column;
      const char ch = Printable(nc_program.nc_error_char);
      *english = Bounded(FormatC("%d\"%c\" - Invalid Character!", col, ch));
      *japanese = Bounded(FormatC("%d文字目\"%c\" - 不正文字検出!", col, ch));
      return 1;
    }
    case ALARM_DOUBLE_POINT:
      *english = Bounded(FormatC("%dth - Double decimal points!", nc_program.nc_error_column));
      *japanese = Bounded(FormatC("%d文字目 - 小数点重複!", nc_program.nc_error_column));
      return 1;
    case ALARM_REVERSE_ARC:
      // The log line already carries the line number.
      if (to_log) {
        *english = "Over Offset - Reverse Arc!";
        *japanese = "過剰オフセット - 円弧が反転!";
      } else {
        *english = Bounded(FormatC("Over Offset - Reverse Arc!(%dLine)", nc_program.read_line_no));
        *japanese = Bounded(FormatC("過剰オフセット - 円弧が反転!(%d行目)", nc_program.read_line_no));
      }
      return 1;
    case ALARM_OVER_OFFSET:
      *english = Bounded(FormatC("Over Offset - Alarm(%dLine)", nc_program.read_line_no));
      *japanese = Bounded(FormatC("過剰オフセット - アラーム(%d行目)", nc_program.read_line_no));
      return 1;
    case ALARM_COORDINATE_RANGE:
      *english = Bounded(FormatC("Coordinate out of range(%dLine)", nc_program.read_line_no));
      *japanese = Bounded(FormatC("座標値が範囲外(%d行目)", nc_program.read_line_no));
      return 1;
    case ALARM_NURBS_OPEN:
      *english = Bounded(FormatC("NURBS Block - program ended inside the block(%dLine)", nc_program.read_line_no));
      *japanese = Bounded(FormatC("NURBSブロック - ブロックの途中でプログラム終了(%d行目)", nc_program.read_line_no));
      return 1;
    case ALARM_NURBS_UNDER_COMP:
      *english = Bounded(FormatC("NURBS Block - not allowed in cutter compensation(%dLine)", nc_program.read_line_no));
      *japanese = Bounded(FormatC("NURBSブロック - 工具径補正中は使用不可(%d行目)", nc_program.read_line_no));
      return 1;
    case ALARM_NURBS_LIMIT:
      // The box's message is the NC file; the line and the limit are here.
      *english = Bounded(FormatC("NURBS Block - Over Limit (order 1-16, up to 1000 points)(%dLine)",
                                 nc_program.read_line_no));
      *japanese = Bounded(FormatC("NURBSブロック - 制限超過 (次数1～16、制御点1000個まで)(%d行目)",
                                  nc_program.read_line_no));
      return 1;
    default:
      return 0;
  }
}

void ShowAlarmMessage(WindowId owner, int32_t to_log, std::string_view text, int32_t code) {
  std::string english, japanese;
  if (!ComposeAlarmTexts(code, to_log, &english, &japanese)) return;
  ReportAlarm(owner, to_log, text, english, japanese);
}

void ReportAlarm(WindowId owner, int32_t to_log, std::string_view text, std::string_view english,
                 std::string_view japanese) {
  const std::string_view alarm = english_texts ? english : japanese;
  if (to_log) {
    // The alarm text is appended as it is, never used as a format.
    std::string entry = FormatC("(%d) - ", nc_program.read_line_no);
    entry.append(alarm);
    if (alarm_log_writer_hook) alarm_log_writer_hook(entry);
    return;
  }
  ShowMessageOwned(owner, text, alarm, BOX_TOPMOST);
}
