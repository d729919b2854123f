// The command table of the main window (every id its procedure takes, with
// its menu label), the small commands handled here (exit, help, the
// project's page, the mouse modes), and the rule for commands whose
// handlers are not built yet.
#include <cstdio>
#include <string>
#include <vector>

#include "app/check_mode_commands.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/mouse_input.h"
#include "app/nc_selection.h"
#include "app/run_control.h"
#include "app/settings_dialogs.h"
#include "app/workpiece_commands.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "display/display_hooks.h"
#include "display/gdi_objects.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/menu_model.h"
#include "platform/message_box.h"
#include "platform/shell_helpers.h"

// Takes a command id from the window procedure and finds who runs it. HandleMainCommand looks the
// id up in the table: commands owned here end in HandleHereCommand, while run commands and ids
// that IsCommandHandled accepts go to DispatchCommand. What is left is offered to
// main_window_hooks.command, and only a table id that nobody took brings up the "not available"
// box. CommandAvailability reads the same table without running anything, so a caller can ask
// first. Choosing a mouse mode changes shared state (mouse_mode, picked_points, the cursor) that
// the rest of the window reads.
int CloseMainWindow(WindowId window);

namespace {

// Where the handler of a command lives.
enum CommandOwner : int32_t {
  OWN_HERE = 1,      // handled in this file
  // Goes to DispatchCommand without asking IsCommandHandled first.
  OWN_RUN = 2,       // the normal run
  // IsCommandHandled is still asked before the hook, so a handler known there takes precedence.
  OWN_ELSEWHERE = 3, // a module reached through main_window_hooks.command
};

// An empty label marks an id without menu text; the "not available" box then identifies it by its
// number alone.
struct CommandEntry {
  int32_t id;
  const char* label;
  int32_t owner;
};

// The 115 ids of the main window. Labels are the menu's own texts.
constexpr CommandEntry COMMANDS[] = {
    {104, "バージョン/環境情報(&A)", OWN_ELSEWHERE},
    {105, "終了（&X）", OWN_HERE},
    {122, "画面サイズ変更時のサイズ調整(&R)", OWN_ELSEWHERE},
    {128, "道具パラメータ設定(&T)", OWN_ELSEWHERE},
    {138, "ピッチ（精度）指定(&P)", OWN_ELSEWHERE},
    {154, "制御点座標値設定(&X)", OWN_ELSEWHERE},
    {208, "起動時の状態設定(&I)", OWN_ELSEWHERE},
    {213, "コマンドメニュー表示(&M)", OWN_ELSEWHERE},
    {248, "", OWN_HERE}, {249, "", OWN_HERE}, {250, "", OWN_HERE}, {251, "", OWN_HERE},
    {252, "", OWN_HERE}, {253, "", OWN_HERE}, {254, "", OWN_HERE}, {255, "", OWN_HERE},
    {256, "", OWN_HERE}, {257, "", OWN_HERE}, {261, "", OWN_HERE},
    {801, "ヘルプ(&H or F1キー)", OWN_HERE},
    {32771, "選択（&S）", OWN_ELSEWHERE},
    {32772, "選択して最適被切削材定義(&W)", OWN_ELSEWHERE},
    {32773, "帳票出力（&V）", OWN_ELSEWHERE},
    {32774, "実加工(&R)", OWN_RUN},
    {32775, "スキップ加工(&S)", OWN_RUN},
    {32776, "加工して結果表示(&T or F5キー)", OWN_RUN},
    {32777, "工具先端パス表示(&D or F6キー)", OWN_RUN},
    {32778, "指令点パス表示(&E)", OWN_RUN},
    {32779, "色の設定(&W)", OWN_ELSEWHERE},
    {32781, "工具設定ファイルの指定(&T or F2キー)", OWN_ELSEWHERE},
    {32782, "コントローラー定義ファイルの指定(&C or F3キー)", OWN_ELSEWHERE},
    {32783, "機械定義ファイルの指定(&M or F4キー)", OWN_ELSEWHERE},
    {32784, "DMF,STL,,,読み込み(&L)", OWN_ELSEWHERE},
    {32785, "DMF,STL,,, → 反転/プレス(&H)", OWN_ELSEWHERE},
    {32786, "DMF,STL,VRML,,,保存(&S)", OWN_ELSEWHERE},
    {32787, "２点指示定義(&D)", OWN_ELSEWHERE},
    {32788, "オフセット(&O)", OWN_ELSEWHERE},
    {32789, "ペンキの全面塗り(&A)", OWN_ELSEWHERE},
    {32790, "ペンキをはがす(&C)", OWN_ELSEWHERE},
    {32793, "NCデータ出力(&O)", OWN_ELSEWHERE},
    {32794, "音の出力(&S)", OWN_ELSEWHERE},
    {32796, "加工時のパス表示(&D)", OWN_ELSEWHERE},
    {32798, "結果表示時のパス表示(&P)", OWN_ELSEWHERE},
    {32800, "パスの構成点表示(&C)", OWN_ELSEWHERE},
    {32812, "拡大縮小率の設定(&E)", OWN_ELSEWHERE},
    {32813, "エディター編集(&E)", OWN_ELSEWHERE},
    {32815, "印刷(&P)", OWN_ELSEWHERE},
    {32816, "工具表示ダイアログ表示(&C)", OWN_ELSEWHERE},
    {32817, "XYZ値カット(&Z)", OWN_ELSEWHERE},
    {32819, "被切削材変色域の指定(&A)", OWN_ELSEWHERE},
    {32820, "ペンの色をはがす(&E)", OWN_ELSEWHERE},
    {32821, "ホームページへ(&G)", OWN_HERE},
    {32822, "除去体積算出(&V)", OWN_ELSEWHERE},
    {32826, "回転／ミラー(&K)", OWN_ELSEWHERE},
    {32827, "移動(&M)", OWN_ELSEWHERE},
    {32828, "座標軸／スタート点表示(&O)", OWN_ELSEWHERE},
    {32829, "進行状況(プログレスバー)表示(&B)", OWN_ELSEWHERE},
    {32831, "加工＆最適化NC出力(&O)", OWN_RUN},
    {32833, "する/干渉時中断(&Y）", OWN_ELSEWHERE},
    {32837, "しない/強行切削(&N)", OWN_ELSEWHERE},
    {32838, "しない/定義形状無視(&N)", OWN_ELSEWHERE},
    {32839, "する/干渉時中断(&Y) - 高速版では一部対応", OWN_ELSEWHERE},
    {32840, "バウンダリーボックスの表示(&X)", OWN_ELSEWHERE},
    {32841, "工具径補正値設定(&K)", OWN_ELSEWHERE},
    {32842, "工具長補正値設定(&L)", OWN_ELSEWHERE},
    {32843, "切削工具別/PEN1～7(&P)", OWN_ELSEWHERE},
    {32844, "切削方向別/ｱｯﾌﾟ,ﾀﾞｳﾝ,垂直(&C)", OWN_ELSEWHERE},
    {32845, "しない/強行切削(&N)", OWN_ELSEWHERE},
    {32846, "する/干渉時中断(&Y) - 高速版では一部対応", OWN_ELSEWHERE},
    {32847, "しない/必要な有効刃長算出(&O) - 高速版では無効", OWN_ELSEWHERE},
    {32850, "DMF,STL,,, → 軸振り(&R)", OWN_ELSEWHERE},
    {32851, "基準形状指定(&B)", OWN_ELSEWHERE},
    {32852, "オプショナルブロックスキップ設定(&B)", OWN_ELSEWHERE},
    {32853, "ノンストップ(&N)", OWN_ELSEWHERE},
    {32854, "M00停止(&M)　通常モード", OWN_ELSEWHERE},
    {32855, "M01も停止(&O) ｵﾌﾟｼｮﾅﾙｽﾄｯﾌﾟ", OWN_ELSEWHERE},
    {32856, "シングルブロック(&S)", OWN_ELSEWHERE},
    {32857, "指定位置で停止(&D) CTLファイルで定義", OWN_ELSEWHERE},
    {32864, "レベル&1：形状のみ", OWN_ELSEWHERE},
    {32865, "レベル&2：ペンキ,ペン,切削方向含む", OWN_ELSEWHERE},
    {32866, "レベル&3：切削行番号含む", OWN_ELSEWHERE},
    {32867, "&1：「C」ｷｰ(ﾊﾞｯｸｱｯﾌﾟ)有効,NC検索可能", OWN_ELSEWHERE},
    {32868, "&2：「C」ｷｰ有効,NC検索不能(消費ﾒﾓﾘ22%減)", OWN_ELSEWHERE},
    {32869, "&3：「C」ｷｰ無効,NC検索可能(消費ﾒﾓﾘ28%減)", OWN_ELSEWHERE},
    {32870, "&4：「C」ｷｰ無効,NC検索不能(消費ﾒﾓﾘ50%減)", OWN_ELSEWHERE},
    {32872, "メッシュ表示(&H) - 高速", OWN_ELSEWHERE},
    {32874, "しない/必要な突き出し長算出(&O) - 高速版では無効", OWN_ELSEWHERE},
    {32875, "しない/強行切削(&N)", OWN_ELSEWHERE},
    {32876, "しない/必要なチップ幅or中心高さ(&O) - 高速版では無効", OWN_ELSEWHERE},
    {32877, "する/干渉時中断(&Y) - 高速版では一部対応", OWN_ELSEWHERE},
    {32879, "表示精度最適化(&N) - 高速", OWN_ELSEWHERE},
    {32880, "しない/定義形状で強行切削(&C) - 高速版では一部対応", OWN_ELSEWHERE},
    {32881, "高速版／スキップ加工(&P)", OWN_ELSEWHERE},
    {32882, "高速版／加工して結果表示(&F or F7キー)", OWN_ELSEWHERE},
    {32883, "工具表示(&T)", OWN_ELSEWHERE},
    {32884, "ワーク座標系設定(&W)", OWN_ELSEWHERE},
    {32889, "画像保存(&I)", OWN_ELSEWHERE},
    {32891, "一時表示(&T)", OWN_ELSEWHERE},
    {32892, "常時表示(&A)", OWN_ELSEWHERE},
    {32893, "差分塗り(&F)", OWN_ELSEWHERE},
    {32894, "ペン/ペンキの強調表示(&X)", OWN_ELSEWHERE},
    {32895, "マージ(&G)", OWN_ELSEWHERE},
    {32896, "間引き(&T)", OWN_ELSEWHERE},
    {32897, "する/干渉時一時停止(&S)", OWN_ELSEWHERE},
    {32898, "する/干渉時一時停止(&S) - 高速版では一部対応", OWN_ELSEWHERE},
    {32899, "する/干渉時一時停止(&S) - 高速版では一部対応", OWN_ELSEWHERE},
    {32900, "する/干渉時一時停止(&S) - 高速版では一部対応", OWN_ELSEWHERE},
    {32901, "ワーク座標原点基準定義(&W)", OWN_ELSEWHERE},
    {32911, "", OWN_ELSEWHERE}, {32912, "", OWN_ELSEWHERE}, {32913, "", OWN_ELSEWHERE},
    {32931, "", OWN_ELSEWHERE},
    {32941, "", OWN_ELSEWHERE}, {32942, "", OWN_ELSEWHERE}, {32943, "", OWN_ELSEWHERE},
};
// Stops the build when a row is added or dropped without updating the count. It does not notice a
// repeated id: FindCommand would return the first of the two rows.
static_assert(sizeof(COMMANDS) / sizeof(COMMANDS[0]) == 115);

// The result points into the constant table, so it stays valid for the whole program and must not
// be freed. Null means the id has no row, which callers have to test.
const CommandEntry* FindCommand(int32_t id) {
  for (const CommandEntry& c : COMMANDS)
    if (c.id == id) return &c;
  return nullptr;
}

// The label without its mnemonic marks and accelerator text, as the menu
// shows it.
std::string ShownLabel(const char* label) {
  std::string out;
  for (const char* p = label; *p && *p != '\t'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsCp932LeadByte(c) && p[1]) {
      out += *p++;
      out += *p;
      continue;
    }
    if (c != '&') out += *p;
  }
  return out;
}

void ShowNotAvailable(int32_t id, const char* label) {
  // The menu's own text, so that an English menu is quoted in English.
  std::string text_of_menu = label;
  MenuHandle owner = NO_MENU;
  int32_t position = -1;
  if (main_menu != NO_MENU && FindMenuItem(main_menu, id, &owner, &position))
    if (const MenuItem* m = GetMenuItemAt(owner, position); m && !m->text.empty()) text_of_menu = m->text;
  std::string shown = ShownLabel(text_of_menu.c_str());
  char number[16];
  std::snprintf(number, sizeof number, "%d", id);
  std::string text = english_texts ? "Not available yet: " + shown + " (command " + number + ")"
                                   : "まだ使えません: " + shown + "（コマンド " + number + "）";
  ShowMessageText(text, "KIRUTA2000", BOX_OK | BOX_ICON_INFORMATION | BOX_TOPMOST);
}

// Mouse-mode popup: id to mode.
int32_t MouseModeOf(int32_t id) {
  // These ids are the ones BuildModePopup puts in the popup, and each has an OWN_HERE row in the
  // table; a new mode needs an entry in all three places. The numbers are not continuous, and -1
  // means the id selects no mode.
  switch (id) {
    case 250: return 1;
    case 251: return 2;
    case 252: return 3;
    case 253: return 4;
    case 254: return 5;
    case 255: return 6;
    case 256: return 7;
    case 248: return 8;
    case 249: return 9;
    case 257: return 11;
    case 261: return 14;
    default: return -1;
  }
}

void SelectMouseMode(int32_t mode, int32_t id) {
  mouse_mode = mode;
  if (id == 248) watch_final_height_only = 1;
  if (id == 249) watch_final_height_only = 0;
  SetCursorShape(MouseModeCursor(mode));
  ignore_next_click = 0;
  if (mode >= 1 && mode <= 9 && !IsKeyDown(KEY_CONTROL)) picked_points.count = 0;
  if (mode >= 1 && mode <= 9 && display_hooks.draw_picked_point_status && main_window != NO_WINDOW)
    display_hooks.draw_picked_point_status(main_window);
}

#ifndef KIRUTA_README_PATH
#define KIRUTA_README_PATH ""
#endif

// The project has no web page: its README takes the page's place, beside
// the program when installed, else in the source tree it was built from.
std::string ProjectPagePath() {
  // The name is appended without a separator, so program_dir has to end in one. Opening the file
  // is the test that it exists and can be read.
  std::string beside = settings.program_dir + "README.md";
  if (std::FILE* f = OpenFileStream(beside, "rb")) {
    std::fclose(f);
    return beside;
  }
  return KIRUTA_README_PATH;
}

int64_t HandleHereCommand(WindowId window, int32_t id) {
  switch (id) {
    case 105:
      // The window may outlive this call: while a run handler is active, CloseMainWindow only asks
      // the run to end and posts MSG_CLOSE to try again.
      CloseMainWindow(window);
      return 0;
    case 801:
      // Without a configured help file the command does nothing and shows no message.
      if (!settings.help_file_path.empty()) OpenWithDesktop(settings.help_file_path);
      return 0;
    case 32821: {
      std::string page = ProjectPagePath();
      if (!page.empty()) OpenWithDesktop(page);
      return 0;
    }
    default: {
      int32_t mode = MouseModeOf(id);
      if (mode > 0) SelectMouseMode(mode, id);
      return 0;
    }
  }
}

bool IsFastResumeOfPausedRun(int32_t id) {
  return id >= CMD_FAST_RUN_FIRST && id <= CMD_FAST_RUN_LAST && run_in_progress && !fast_run;
}

// Commands whose menu form is a dialog that does not exist yet, although
// their dialog-free form does: the NC selection needs its open dialog unless
// a name is given or preset.
bool MenuFormNeedsMissingDialog(int32_t id, int64_t) {
  if (id == CMD_SELECT_NC || id == CMD_SELECT_NC_AND_WORK)
    return !nc_selection_hooks.show_open_nc_dialog && !command_line.nc_given && !file_commands.file_preset;
  return false;
}

// With a run on the stack (the run's message pump dispatched this) the
// grid is bound to the kernels, the program is open and the definition
// tables are in use: the menu is live then, so the commands that replace or
// re-read them are refused until the run has ended or paused. The run
// commands have their own guard against nesting.
bool IsRefusedDuringRun(int32_t id) {
  const bool run = (id >= CMD_RUN_CUT && id <= CMD_RUN_PATH_COMMAND) || id == CMD_RUN_OPTIMISE ||
                   (id >= CMD_FAST_RUN_FIRST && id <= CMD_FAST_RUN_LAST) ||
                   (id >= CMD_PLUGIN_RUN_FIRST && id <= CMD_PLUGIN_RUN_LAST);
  if (run) return false;
  switch (id) {
    case CMD_SELECT_NC:
    case CMD_SELECT_NC_AND_WORK:
    case 32773:                       // the report runs the program check
    case 32781: case 32782: case 32783:  // definition files
    case 32931:                       // the NC-communication switch re-reads the tool file
    case 32851:                       // basic model
    case 32901:                       // a new block
      return true;
    default:
      return IsGridChangingCommand(id) != 0;
  }
}

}  // namespace

namespace {
std::vector<CommandHandler> command_handlers;
std::vector<CommandOwnership> command_owners;

int OwnedByAHandler(int32_t id) {
  for (CommandOwnership owns : command_owners)
    if (owns(id)) return 1;
  return 0;
}
}  // namespace

void AddCommandHandler(CommandHandler handler, CommandOwnership owns) {
  if (!handler) return;
  for (CommandHandler h : command_handlers)
    if (h == handler) return;
  command_handlers.push_back(handler);
  if (owns) command_owners.push_back(owns);
}

void ClearCommandHandlers() {
  command_handlers.clear();
  command_owners.clear();
}

namespace {

// The modules that own commands, in the order they were added, then the
// hook: 1 when one of them handled the command.
int AskCommandModules(WindowId window, int32_t id, int64_t argument, int64_t* result) {
  for (CommandHandler h : command_handlers)
    if (h(window, id, argument, result)) return 1;
  return main_window_hooks.command && main_window_hooks.command(window, id, argument, result) ? 1 : 0;
}

}  // namespace

int CommandAvailability(int32_t id, std::string* label) {
  const CommandEntry* c = FindCommand(id);
  if (!c) return -1;
  if (label) *label = c->label;
  return c->owner != OWN_ELSEWHERE || IsCheckModeCommand(id) || IsCommandHandled(id) || IsSettingsDialogCommand(id) ||
                     OwnedByAHandler(id)
             ? 1
             : 0;
}

int64_t HandleMainCommand(WindowId window, int32_t id, int64_t argument) {
  if (run_handler_active && IsRefusedDuringRun(id)) return 0;
  const CommandEntry* c = FindCommand(id);
  if (c && c->owner == OWN_HERE) return HandleHereCommand(window, id);
  if (IsCheckModeCommand(id)) return HandleCheckModeCommand(window, id);
  if (c && MenuFormNeedsMissingDialog(id, argument)) {
    int64_t result = 0;
    if (AskCommandModules(window, id, argument, &result)) return result;
    ShowNotAvailable(id, c->label);
    return 0;
  }
  if ((c && c->owner == OWN_RUN) || IsCommandHandled(id, argument) || IsFastResumeOfPausedRun(id))
    return DispatchCommand(window, id, argument);
  // A run command arriving through the pump of a running handler is
  // refused there, whichever kind of run it asks for.
  bool other_run = (id >= CMD_FAST_RUN_FIRST && id <= CMD_FAST_RUN_LAST) ||
                   (id >= CMD_PLUGIN_RUN_FIRST && id <= CMD_PLUGIN_RUN_LAST);
  if (other_run && run_handler_active) return DispatchCommand(window, id, argument);
  int64_t result = 0;
  if (AskCommandModules(window, id, argument, &result)) return result;
  if (c) ShowNotAvailable(id, c->label);
  return 0;
}
