// The main menu headless: menu 109's items, separators and initial greying,
// the greying of a run with plug-in items in between, the message file (its
// line forms, short files, the palette and tool labels, and our own English
// file), the check marks of every mode, the check-mode commands, and every
// menu item dispatched with a workpiece and a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/check_mode_commands.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/hook_wiring.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/nc_selection.h"
#include "app/run_control.h"
#include "app/settings.h"
#include "common/text.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "display/gdi_objects.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/menu_model.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "main_window_fixture.h"
#include "test_support.h"
#include "workpiece/dmf_file.h"
#include "workpiece/work_grid.h"

namespace {

// One popup as text: ids in order, "-" for a separator, a nested popup in
// brackets, "g" after a greyed item.
std::string Dump(MenuHandle menu) {
  std::string out;
  for (int32_t i = 0; i < GetMenuItemCount(menu); ++i) {
    const MenuItem* it = GetMenuItemAt(menu, i);
    if (!out.empty()) out += ' ';
    if (it->separator) out += '-';
    else if (it->submenu != NO_MENU) out += "[" + Dump(it->submenu) + "]";
    else out += std::to_string(it->id) + (it->greyed ? "g" : "");
  }
  return out;
}

// Every item id under a menu, in menu order.
void CollectIds(MenuHandle menu, std::vector<int32_t>* ids) {
  for (int32_t i = 0; i < GetMenuItemCount(menu); ++i) {
    const MenuItem* it = GetMenuItemAt(menu, i);
    if (it->submenu != NO_MENU) CollectIds(it->submenu, ids);
    else if (!it->separator) ids->push_back(it->id);
  }
}

std::set<int32_t> GreyedIds(MenuHandle menu) {
  std::vector<int32_t> ids;
  CollectIds(menu, &ids);
  std::set<int32_t> out;
  for (int32_t id : ids)
    if (IsMenuItemGreyed(menu, id) == 1) out.insert(id);
  return out;
}

std::string TextOf(MenuHandle menu, int32_t id) {
  MenuHandle owner = NO_MENU;
  int32_t pos = -1;
  if (!FindMenuItem(menu, id, &owner, &pos)) return "<missing>";
  return GetMenuItemAt(owner, pos)->text;
}

std::string PopupText(MenuHandle menu, int32_t position) { return GetMenuItemAt(menu, position)->text; }

// The mnemonic letter of a text ("" when it has none).
std::string Mnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (IsCp932LeadByte(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    if (text[i] == '&') return text.substr(i + 1, 1);
  }
  return "";
}

// The menu state for the tests that need no window.
class MenuModelTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    english_texts = 0;
    ResetSettings();
    ResetMenuTexts();
    menu_ = CreateMenuModel();
    ASSERT_EQ(BuildMainMenu(menu_), 1);
  }
  void TearDown() override {
    DestroyMenuModel(menu_);
    english_texts = 0;
    ResetMenuTexts();
    TempDirTest::TearDown();
  }
  MenuHandle menu_ = NO_MENU;
};

TEST_F(MenuModelTest, MenuOneHundredNineHasThePopupsItemsAndSeparators) {
  ASSERT_EQ(GetMenuItemCount(menu_), 8);
  const char* const titles[8] = {"NCデータ(&N)", "被切削材(&W)", "加工(&R)", "設定ファイル(&T)",
                                 "表示制御(&P)", "オプション(&O)", "出力(&A)", "ヘルプ(&H)"};
  const char* const items[8] = {
      "32771 32772 32773g 32813g - 105",
      "32784 32850 32785 32787 32901 - 32786g - 32895g 32826g 32827g 32788g 32817g 32896g - 32789g 32790g "
      "32820g 32894g - 32822g - 32851g 32893g - 32815g 32889g",
      "32774g 32775g 32776g - 32881g 32882g - 32777g 32778g - 32852 [32854 32855 32856 32857 - 32853] - "
      "[32837 32833 32897] [32838 32880 32874 32839 32898] [32845 32847 32846 32899] [32875 32876 32877 32900] - "
      "154 32841 32842 32884 - 32831g",
      "32781 - 32782 - 32783",
      "213 32883 32816 32828 32829 32840 32796 32798 32800 32819 - 32779 [32843 32844] 32872 32879 "
      "[32891 32892] - 122 - 32812",
      "32794 - 138 128 [32864 32865 32866] [32867 32868 32869 32870] - 208",
      "32793",
      "801 32821 - 104",
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(PopupText(menu_, i), titles[i]) << i;
    EXPECT_EQ(Dump(GetSubmenuAt(menu_, i)), items[i]) << i;
  }
  // The nested popups' own texts.
  MenuHandle machining = GetSubmenuAt(menu_, POPUP_MACHINING);
  EXPECT_EQ(PopupText(machining, 11), "停止位置の指定(&N)");
  EXPECT_EQ(PopupText(machining, 16), "チップチェック/VERTICAL or RADIUS用(&V)");
  EXPECT_EQ(PopupText(GetSubmenuAt(menu_, POPUP_OPTIONS), DATA_LEVEL_POPUP_POSITION), "被切削材データ保持レベル(&L)");
  // Items carry the command table's labels; every command with a label is
  // in the menu once, and nothing else is.
  EXPECT_EQ(TextOf(menu_, 32776), "加工して結果表示(&T or F5キー)");
  std::vector<int32_t> ids;
  CollectIds(menu_, &ids);
  EXPECT_EQ(ids.size(), 97u);
  EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size());
  for (int32_t id : ids) {
    std::string label;
    EXPECT_GE(CommandAvailability(id, &label), 0) << id;
    EXPECT_EQ(TextOf(menu_, id), label) << id;
  }
}

// 0, 1 or 3 plug-in items of each kind: a run greys the same ids (the
// modifiers' own items too), never a simulation item, and ends leaving them
// as they were.
TEST_F(MenuModelTest, ARunGreysTheSameIdsWhateverPluginItemsAreInserted) {
  const std::set<int32_t> base = {32771, 32772, 32773, 32784, 32850, 32785, 32787,
                                  32895, 32826, 32827, 32788, 32817, 32841};
  for (int plugins : {0, 1, 3}) {
    DestroyMenuModel(menu_);
    menu_ = CreateMenuModel();
    ASSERT_EQ(BuildMainMenu(menu_), 1);
    for (int s = 0; s < plugins; ++s) {
      EXPECT_EQ(InsertSimulationMenuItem(menu_, s, "sim"), 6 + s);
      EXPECT_EQ(InsertModifierMenuItem(menu_, s, "mod"), 13 + s);
    }
    if (plugins) {
      EXPECT_EQ(InsertNcComMenuItem(menu_), 0);
    }
    // The positions after the insertions still name the same items.
    MenuHandle work = GetSubmenuAt(menu_, POPUP_WORK);
    EXPECT_EQ(GetMenuItemAt(work, 13 + plugins)->id, 32896) << plugins;
    EnableWorkpieceMenus(menu_);
    GreyMenuItemById(menu_, 32773, 0);
    const std::set<int32_t> before = GreyedIds(menu_);
    GrayMenusWhileRunning(NO_WINDOW, menu_);
    std::set<int32_t> greyed = GreyedIds(menu_);
    std::set<int32_t> added;
    for (int32_t id : greyed)
      if (!before.count(id)) added.insert(id);
    std::set<int32_t> expected = base;
    for (int s = 0; s < plugins; ++s) expected.insert(32911 + s);
    EXPECT_EQ(added, expected) << plugins;
    for (int s = 0; s < plugins; ++s) EXPECT_EQ(IsMenuItemGreyed(menu_, 32941 + s), 1);  // greyed from the start
    EXPECT_EQ(GetMenuItemAt(menu_, POPUP_DEFINITION_FILES)->greyed, 1);
    // 32901, 32786, 32896 stay as they were.
    for (int32_t id : {32901, 32786, 32896}) EXPECT_EQ(IsMenuItemGreyed(menu_, id), 0) << id;
    UngrayMenusAfterRun(NO_WINDOW, menu_);
    EXPECT_EQ(GreyedIds(menu_), before) << plugins;
    EXPECT_EQ(GetMenuItemAt(menu_, POPUP_DEFINITION_FILES)->greyed, 0);
  }
}

TEST_F(MenuModelTest, WorkpieceMenusFollowColourModeUndoLayerAndBasicModel) {
  settings.colour_mode = 1;
  keep_undo_layer = 0;
  settings.basic_model_path.clear();
  EnableWorkpieceMenus(menu_);
  for (int32_t id : {32786, 32895, 32826, 32827, 32788, 32817, 32896, 32789, 32790, 32894, 32851, 32815, 32889})
    EXPECT_EQ(IsMenuItemGreyed(menu_, id), 0) << id;
  EXPECT_EQ(IsMenuItemGreyed(menu_, 32820), 1);
  EXPECT_EQ(IsMenuItemGreyed(menu_, 32822), 1);
  EXPECT_EQ(IsMenuItemGreyed(menu_, 32893), 1);
  settings.colour_mode = 0;
  keep_undo_layer = 1;
  settings.basic_model_path = "model.DMF";
  EnableWorkpieceMenus(menu_);
  EXPECT_EQ(IsMenuItemGreyed(menu_, 32820), 0);
  EXPECT_EQ(IsMenuItemGreyed(menu_, 32822), 0);
  EXPECT_EQ(IsMenuItemGreyed(menu_, 32893), 0);
}

// ---- the message file -------------------------------------------------------------

struct MesCase {
  const char* name;
  std::string file;
  int32_t id;             // 0: the first popup's title
  std::string expected;   // the text it gets (CP932)
};
// Listings and failures name the case, not its bytes.
void PrintTo(const MesCase& c, std::ostream* os) { *os << c.name; }

std::string Bytes(const char* s) { return std::string(s); }

class MessageFileTest : public MenuModelTest, public ::testing::WithParamInterface<MesCase> {};

TEST_P(MessageFileTest, LineForms) {
  const MesCase& c = GetParam();
  WriteFileBytes(Path("kiruta.mes"), c.file);
  LoadMessageFile(menu_);
  EXPECT_EQ(english_texts, 1);
  const std::string got = c.id == 0 ? PopupText(menu_, 0) : TextOf(menu_, c.id);
  EXPECT_EQ(got, c.expected) << Cp932ToUtf8(got);
  EXPECT_EQ(message_file, nullptr);
}

const std::string kLong99(99, 'a');
// "[" + "a" + 50 two-byte characters: cut at 79 bytes is 78 (no half character).
const std::string kLongKanji = "[a" + [] {
  std::string s;
  for (int i = 0; i < 50; ++i) s += "あ";
  return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageFileTest,
    ::testing::Values(
        MesCase{"Bracketed", "[NC(&N)]\n", 0, "NC(&N)"},
        MesCase{"CommentsAmongMenuLines", "# head\n[NC(&N)]\ncomment\n\n\tTab\n[Sel(&S)]\n", 32771, "Sel(&S)"},
        MesCase{"OneBlank", " NC(&N)\n", 0, "NC(&N)"},
        MesCase{"TwoBlanks", "  NC(&N)\n", 0, "NC(&N)"},
        MesCase{"ThreeBlanksKeepOne", "   NC(&N)\n", 0, " NC(&N)"},
        MesCase{"CrLf", "[NC(&N)]\r\n[Sel(&S)]\r\n", 32771, "Sel(&S)"},
        MesCase{"CrLfBlank", " NC(&N)\r\n", 0, "NC(&N)"},
        MesCase{"NoFinalLineEnd", "[NC(&N)]\n[Sel(&S)]", 32771, "Sel(&S)"},
        MesCase{"NoFinalLineEndBlank", "[NC(&N)]\n Sel(&S)", 32771, "Sel(&S)"},
        MesCase{"BracketAlone", "[\n[Sel(&S)]\n", 0, ""},
        MesCase{"BracketAloneThenNext", "[\n[Sel(&S)]\n", 32771, "Sel(&S)"},
        MesCase{"NoClosingBracket", "[NC(&N)\n", 0, "NC(&N)"},
        MesCase{"OnlyOneBracketTaken", "[NC]]\n", 0, "NC]"},
        MesCase{"HundredByteLineIsCut", "[" + kLong99 + "\n[Sel(&S)]\n", 0, std::string(78, 'a')},
        MesCase{"HundredByteLineTailIsNotTheNextLine", "[" + kLong99 + "\n[Sel(&S)]\n", 32771, "Sel(&S)"},
        MesCase{"CutOnACharacterBoundary", kLongKanji + "\n", 0, kLongKanji.substr(1, 77)},
        // Popup, its five items, popup 2 and its first items; nested popups
        // take their own line before their items.
        MesCase{"NestedPopups",
                "[N]\n[1]\n[2]\n[3]\n[4]\n[5]\n[W]\n" + [] {
                  std::string s;
                  for (int i = 0; i < 21; ++i) s += "[w" + std::to_string(i) + "]\n";
                  s += "[R]\n";
                  for (const char* t : {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "STOP", "m00", "m01",
                                        "single", "defined", "nonstop", "RAPID", "no"})
                    s += std::string("[") + t + "]\n";
                  return s;
                }(),
                32837, "no"},
        MesCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[NC(&N)]\n[Sel(&S)]\n", 32771, "Sel(&S)"},
        MesCase{"ShortFileKeepsJapanese", "[NC(&N)]\n[Sel(&S)]\n", 32772, Bytes("選択して最適被切削材定義(&W)")}),
    [](const ::testing::TestParamInfo<MesCase>& info) { return std::string(info.param.name); });

TEST_F(MenuModelTest, NestedPopupTitlesTakeTheirOwnLine) {
  std::string s = "[N]\n[1]\n[2]\n[3]\n[4]\n[5]\n[W]\n";
  for (int i = 0; i < 21; ++i) s += "[w" + std::to_string(i) + "]\n";
  s += "[R]\n[r1]\n[r2]\n[r3]\n[r4]\n[r5]\n[r6]\n[r7]\n[r8]\n[STOP]\n[m00]\n";
  WriteFileBytes(Path("kiruta.mes"), s);
  LoadMessageFile(menu_);
  MenuHandle machining = GetSubmenuAt(menu_, POPUP_MACHINING);
  EXPECT_EQ(PopupText(menu_, POPUP_MACHINING), "R");
  EXPECT_EQ(TextOf(menu_, 32852), "r8");
  EXPECT_EQ(PopupText(machining, 11), "STOP");
  EXPECT_EQ(TextOf(menu_, 32854), "m00");
  EXPECT_EQ(TextOf(menu_, 32855), "M01も停止(&O) ｵﾌﾟｼｮﾅﾙｽﾄｯﾌﾟ");  // the file ended
  EXPECT_EQ(TextOf(menu_, 32771), "1");
  EXPECT_EQ(TextOf(menu_, 105), "5");
  EXPECT_EQ(TextOf(menu_, 32889), "w20");
}

// The labels after the menu: the palette title, then four bytes of each of
// the 20 buttons (short lines padded with blanks, the mnemonic kept); the
// tool-parameter labels become English whenever the file is there.
TEST_F(MenuModelTest, PaletteAndToolLabels) {
  std::string s;
  for (int i = 0; i < 114; ++i) s += "[m" + std::to_string(i) + "]\n";
  s += "# labels\n\nMenu\r\nInit\r\nOK\n\r\nABCDEFG\nあい\nあいう\nA\n";
  WriteFileBytes(Path("kiruta.mes"), s);
  LoadMessageFile(menu_);
  EXPECT_EQ(TextOf(menu_, 104), "m113");
  EXPECT_EQ(palette_title, "Menu");
  EXPECT_EQ(palette_labels[0], "Init(&R)");
  EXPECT_EQ(palette_labels[1], "OK  (&F)");
  EXPECT_EQ(palette_labels[2], "ABCD(&Z)");
  EXPECT_EQ(palette_labels[3], "あい(&W)");
  EXPECT_EQ(palette_labels[4], "あい(&S)");
  EXPECT_EQ(palette_labels[5], "A   (&1)");
  EXPECT_EQ(palette_labels[6], "第２(&2)");  // the file ended
  EXPECT_EQ(palette_labels[19], "保存(&B)");
  const char* const english[TOOL_PARAM_LABEL_COUNT] = {"Dia ", "C-r ", "E-w ", "F-h ", "BotA", "SidA", " H  ",
                                                        "Len ", "TopR", "Cp-w", " Lu ", " Lt ", " Ds ", "ARad",
                                                        "BRad", "Aang", "Bang", "内高", " Du "};
  for (int k = 0; k < TOOL_PARAM_LABEL_COUNT; ++k) EXPECT_EQ(tool_param_labels[k], english[k]) << k;
  // A two-letter first label keeps the first button's key after two blanks.
  s.resize(s.find("# labels"));
  WriteFileBytes(Path("kiruta.mes"), s + "Menu\nOK\n");
  LoadMessageFile(menu_);
  EXPECT_EQ(palette_labels[0], "OK  (&R)");
  EXPECT_EQ(palette_labels[1], "最大(&F)");
}

TEST_F(MenuModelTest, WithoutTheFileEverythingStaysJapanese) {
  settings.program_dir = dir_ + "/nowhere/";
  LoadMessageFile(menu_);
  EXPECT_EQ(english_texts, 0);
  EXPECT_EQ(PopupText(menu_, 0), "NCデータ(&N)");
  EXPECT_EQ(palette_title, "メニュー");
  EXPECT_EQ(palette_labels[0], "初期(&R)");
  EXPECT_EQ(tool_param_labels[0], "直径");
  // In the program directory it is found too.
  std::filesystem::create_directory(Path("prog"));
  WriteFileBytes(Path("prog/kiruta.mes"), "[NC(&N)]\n");
  settings.program_dir = dir_ + "/prog/";
  LoadMessageFile(menu_);
  EXPECT_EQ(english_texts, 1);
  EXPECT_EQ(PopupText(menu_, 0), "NC(&N)");
}

// Our own English file: every text English, every id its own text, the
// Japanese key letters kept, the palette complete.
TEST_F(MenuModelTest, OurMessageFileTranslatesEveryTextAndKeepsTheKeys) {
  MenuHandle japanese = CreateMenuModel();
  ASSERT_EQ(BuildMainMenu(japanese), 1);
  std::filesystem::copy_file(SamplePath("kiruta.mes"), Path("kiruta.mes"));
  LoadMessageFile(menu_);
  ASSERT_EQ(english_texts, 1);
  std::vector<int32_t> ids;
  CollectIds(menu_, &ids);
  std::set<std::string> texts;
  auto is_ascii = [](const std::string& t) {
    for (unsigned char c : t)
      if (c >= 0x80) return false;
    return true;
  };
  for (int32_t id : ids) {
    const std::string t = TextOf(menu_, id);
    EXPECT_TRUE(is_ascii(t)) << id << " " << Cp932ToUtf8(t);
    EXPECT_FALSE(t.empty()) << id;
    EXPECT_EQ(Mnemonic(t), Mnemonic(TextOf(japanese, id))) << id << " " << t;
    texts.insert(t + "/" + std::to_string(id));
  }
  // Popups (nested ones too) keep their letters.
  std::function<void(MenuHandle, MenuHandle)> popups = [&](MenuHandle en, MenuHandle ja) {
    for (int32_t i = 0; i < GetMenuItemCount(en); ++i) {
      const MenuItem* e = GetMenuItemAt(en, i);
      if (e->submenu == NO_MENU) continue;
      const MenuItem* j = GetMenuItemAt(ja, i);
      EXPECT_TRUE(is_ascii(e->text)) << Cp932ToUtf8(e->text);
      EXPECT_EQ(Mnemonic(e->text), Mnemonic(j->text)) << e->text;
      popups(e->submenu, j->submenu);
    }
  };
  popups(menu_, japanese);
  // Within one popup no two items read the same.
  std::function<void(MenuHandle)> distinct = [&](MenuHandle m) {
    std::set<std::string> seen;
    for (int32_t i = 0; i < GetMenuItemCount(m); ++i) {
      const MenuItem* it = GetMenuItemAt(m, i);
      if (it->separator) continue;
      EXPECT_TRUE(seen.insert(it->text).second) << it->text;
      if (it->submenu != NO_MENU) distinct(it->submenu);
    }
  };
  distinct(menu_);
  EXPECT_EQ(PopupText(menu_, POPUP_MACHINING), "Machining(&R)");
  EXPECT_EQ(TextOf(menu_, 32880), "No/Cut with Defined Shapes(&C) - partly in fast run");
  EXPECT_EQ(palette_title, "Menu");
  for (const std::string& l : palette_labels) {
    EXPECT_TRUE(is_ascii(l)) << Cp932ToUtf8(l);
    EXPECT_EQ(l.size(), 8u) << l;
  }
  EXPECT_EQ(palette_labels[0], "Init(&R)");
  EXPECT_EQ(palette_labels[1], "Max (&F)");
  EXPECT_EQ(palette_labels[12], " XZ (&8)");
  DestroyMenuModel(japanese);
}

// ---- with the window ------------------------------------------------------------

class MenuWindowTest : public MainWindowFixture {
 protected:
  void StartWindow() {
    MainWindowFixture::StartWindow();
    ASSERT_NE(main_menu, NO_MENU);
    ASSERT_EQ(GetWindowMenuBar(main_window), main_menu);
  }
  void Send(int32_t id) { SendWindowMessage(main_window, MSG_COMMAND, static_cast<uint64_t>(id), 0); }
  // What a command posted (the tool display's key), as the message loop would.
  void DispatchPosted() {
    PlatformMessage m;
    for (int n = 0; n < 1000 && PeekNextMessage(&m); ++n)
      if (m.kind != MSG_PAINT && m.kind != MSG_TIMER) DispatchWindowMessage(m);
  }
  std::string Title() { return Cp932ToUtf8(ComposeWindowTitle()); }
  std::string Letters() {
    std::string t = ComposeWindowTitle();
    return t.substr(t.size() - 4);
  }
};

// Each value of each check mode: the radio item checked (and only it), the
// pause flag, the title letter; the same value reached by the menu command.
struct CheckCase {
  const char* name;
  int32_t* mode;
  int32_t value;
  int32_t checked;        // id checked
  int32_t stop;           // stop_on_interference
  const char* letters;    // title letters with the other modes at 0
};

TEST_F(MenuWindowTest, EveryCheckModeValueChecksItsItemPausesAndLetters) {
  StartWindow();
  const std::vector<int32_t> groups[4] = {{32837, 32833, 32897},
                                          {32838, 32874, 32880, 32839, 32898},
                                          {32845, 32847, 32846, 32899},
                                          {32875, 32876, 32877, 32900}};
  const CheckCase cases[] = {
      {"rapid 0", &interference_mode, 0, 32837, 0, "NNNN"}, {"rapid 1", &interference_mode, 1, 32833, 0, "YNNN"},
      {"rapid 2", &interference_mode, 2, 32897, 1, "SNNN"}, {"arbor 0", &arbor_check_mode, 0, 32838, 0, "NNNN"},
      {"arbor 1", &arbor_check_mode, 1, 32874, 0, "NONN"},  {"arbor 2", &arbor_check_mode, 2, 32880, 0, "NCNN"},
      {"arbor 3", &arbor_check_mode, 3, 32839, 0, "NYNN"},  {"arbor 4", &arbor_check_mode, 4, 32898, 1, "NSNN"},
      {"height 0", &height_check_mode, 0, 32845, 0, "NNNN"}, {"height 1", &height_check_mode, 1, 32847, 0, "NNON"},
      {"height 2", &height_check_mode, 2, 32846, 0, "NNYN"}, {"height 3", &height_check_mode, 3, 32899, 1, "NNSN"},
      {"chip 0", &chip_check_mode, 0, 32875, 0, "NNNN"},     {"chip 1", &chip_check_mode, 1, 32876, 0, "NNNO"},
      {"chip 2", &chip_check_mode, 2, 32877, 0, "NNNY"},     {"chip 3", &chip_check_mode, 3, 32900, 1, "NNNS"},
  };
  for (const CheckCase& c : cases) {
    for (int by_command = 0; by_command < 2; ++by_command) {
      interference_mode = arbor_check_mode = height_check_mode = chip_check_mode = spindle_check_mode = 0;
      stop_on_interference = settings.stop_on_interference = 0;
      if (by_command) {
        const size_t titles = headless_record.titles.size();
        Send(c.checked);
        EXPECT_EQ(*c.mode, c.value) << c.name;
        ASSERT_GT(headless_record.titles.size(), titles) << c.name;  // the title was set
        EXPECT_EQ(headless_record.titles.back().substr(headless_record.titles.back().size() - 4), c.letters);
      } else {
        *c.mode = c.value;
        UpdateMenuChecks(main_menu);
      }
      for (const auto& g : groups)
        for (int32_t id : g) {
          const bool in_group = std::find(g.begin(), g.end(), c.checked) != g.end();
          const int want = id == c.checked ? 1 : (in_group ? 0 : (id == g[0] ? 1 : 0));
          EXPECT_EQ(IsMenuItemChecked(main_menu, id), want) << c.name << " " << id;
        }
      EXPECT_EQ(stop_on_interference, c.stop) << c.name;
      EXPECT_EQ(settings.stop_on_interference, c.stop) << c.name;
      EXPECT_EQ(Letters(), c.letters) << c.name;
    }
  }
  // The spindle check pauses too, without a menu group.
  spindle_check_mode = 2;
  UpdateMenuChecks(main_menu);
  EXPECT_EQ(stop_on_interference, 1);
  // A rapid check value outside 0-2 leaves its group as it was.
  spindle_check_mode = 0;
  interference_mode = 7;
  UpdateMenuChecks(main_menu);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32837), 1);
}

TEST_F(MenuWindowTest, TogglesAndRadiosFollowTheState) {
  StartWindow();
  struct Toggle {
    int32_t id;
    int32_t* field;
  };
  const Toggle toggles[] = {{32794, &settings.sound_on},       {32796, &settings.show_start_path},
                            {32798, &settings.show_result_path}, {32800, &settings.show_construction_points},
                            {32840, &settings.boundary_box_mode}, {32879, &view_state.optimize_drawing},
                            {32872, &settings.mesh_mode},        {32828, &settings.show_basic_axis},
                            {32829, &settings.show_progress},    {213, &settings.show_palette},
                            {32883, &tool_display},              {32816, &settings.show_tool_magazine}};
  for (const Toggle& t : toggles) {
    for (int v : {1, 0, 1}) {
      *t.field = v;
      UpdateMenuChecks(main_menu);
      EXPECT_EQ(IsMenuItemChecked(main_menu, t.id), v) << t.id;
    }
  }
  // The commands of the toggles that have one here flip their field.
  for (const Toggle& t : toggles) {
    if (!IsCheckModeCommand(t.id)) continue;
    const int before = *t.field;
    Send(t.id);
    DispatchPosted();
    EXPECT_EQ(*t.field, 1 - before) << t.id;
    EXPECT_EQ(IsMenuItemChecked(main_menu, t.id), 1 - before) << t.id;
  }
  EXPECT_EQ(settings.optimize_drawing, view_state.optimize_drawing);
  for (int32_t m = 0; m <= 4; ++m) {
    Send(32853 + m);
    EXPECT_EQ(stop_mode, m);
    for (int32_t k = 0; k <= 4; ++k) EXPECT_EQ(IsMenuItemChecked(main_menu, 32853 + k), k == m ? 1 : 0);
  }
  for (int32_t level = 1; level <= 3; ++level) {
    Send(32863 + level);
    EXPECT_EQ(dmf_save_level, level);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(IsMenuItemChecked(main_menu, 32863 + k), k == level ? 1 : 0);
  }
  settings.difference_always = 0;
  Send(32892);
  EXPECT_EQ(settings.difference_always, 1);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32892), 1);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32891), 0);
  Send(32891);
  EXPECT_EQ(settings.difference_always, 0);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32891), 1);
  // Mesh display greys both colour modes.
  settings.mesh_mode = 1;
  UpdateMenuChecks(main_menu);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32843), 1);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32844), 1);
  settings.mesh_mode = 0;
  UpdateMenuChecks(main_menu);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32843), 0);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32844), 0);
}

TEST_F(MenuWindowTest, DataLevelsBeforeAWorkpieceOnly) {
  StartWindow();
  MenuHandle options = GetSubmenuAt(main_menu, POPUP_OPTIONS);
  struct Level {
    int32_t id, undo, lines, mouse_reset;
  };
  for (const Level& l : {Level{32868, 1, 0, 1}, Level{32867, 1, 1, 0}, Level{32870, 0, 0, 1}, Level{32869, 0, 1, 0}}) {
    mouse_mode = 3;
    Send(l.id);
    EXPECT_EQ(keep_undo_layer, l.undo) << l.id;
    EXPECT_EQ(keep_line_numbers, l.lines) << l.id;
    EXPECT_EQ(settings.keep_undo_layer, l.undo) << l.id;
    EXPECT_EQ(mouse_mode, l.mouse_reset ? 11 : 3) << l.id;
    EXPECT_EQ(IsMenuItemGreyed(main_menu, 32822), l.undo ? 0 : 1) << l.id;
    for (int32_t k = 32867; k <= 32870; ++k) EXPECT_EQ(IsMenuItemChecked(main_menu, k), k == l.id ? 1 : 0);
    EXPECT_EQ(GetMenuItemAt(options, DATA_LEVEL_POPUP_POSITION)->greyed, 0);
  }
  Send(32867);
  // A workpiece fixes the level: the popup greys, and the command (from any
  // sender) changes nothing.
  DefineSampleBlock();
  UpdateMenuChecks(main_menu);
  EXPECT_EQ(GetMenuItemAt(options, DATA_LEVEL_POPUP_POSITION)->greyed, 1);
  Send(32870);
  EXPECT_EQ(keep_undo_layer, 1);
  EXPECT_EQ(keep_line_numbers, 1);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32867), 1);
}

TEST_F(MenuWindowTest, ColourModeCommandsIdleWhenActiveAndSwitchOtherwise) {
  StartWindow();
  DefineSampleBlock();
  settings.colour_mode = 0;
  const int64_t generation = gdi_objects.shade_generations[100];
  size_t titles = headless_record.titles.size();
  Send(32843);  // already pen colours
  EXPECT_EQ(gdi_objects.shade_generations[100], generation);
  EXPECT_EQ(headless_record.titles.size(), titles);
  EXPECT_EQ(settings.colour_mode, 0);
  Send(32844);
  EXPECT_EQ(settings.colour_mode, 1);
  EXPECT_NE(gdi_objects.shade_generations[100], generation);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32844), 1);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32843), 0);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32820), 1);  // pen peeling needs pen colours
  EXPECT_NE(ComposeWindowTitle().find("方向色"), std::string::npos);
  const int64_t generation2 = gdi_objects.shade_generations[100];
  Send(32844);
  EXPECT_EQ(gdi_objects.shade_generations[100], generation2);
  Send(32843);
  EXPECT_EQ(settings.colour_mode, 0);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32820), 0);
  EXPECT_NE(ComposeWindowTitle().find("ペン色"), std::string::npos);
}

TEST_F(MenuWindowTest, ALoadSetsTheChecks) {
  StartWindow();
  DefineSampleBlock();
  MenuHandle options = GetSubmenuAt(main_menu, POPUP_OPTIONS);
  EXPECT_EQ(GetMenuItemAt(options, DATA_LEVEL_POPUP_POSITION)->greyed, 0);
  settings.show_start_path = 1;
  ShowLoadedWorkpiece(main_window, 32784);
  EXPECT_EQ(GetMenuItemAt(options, DATA_LEVEL_POPUP_POSITION)->greyed, 1);
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32796), 1);
}

TEST_F(MenuWindowTest, CreationChecksTheSettingsOfTheFile) {
  StartWindow();
  // The sample settings: INTERFERENCE YES, ARBOR CHECK CUT, HEIGHT CHECK NO,
  // CHIP-W CHECK STOP, SOUND ON, PROGRESS BAR NO, SAVE_LEVEL 3.
  for (int32_t id : {32833, 32880, 32845, 32900, 32794, 32866, 32867, 32843, 32891})
    EXPECT_EQ(IsMenuItemChecked(main_menu, id), 1) << id;
  // The stop mode comes from the controller file's "STOP OPTION".
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32853 + stop_mode), 1) << stop_mode;
  EXPECT_EQ(IsMenuItemChecked(main_menu, 32829), 0);
  EXPECT_EQ(stop_on_interference, 1);
  EXPECT_EQ(english_texts, 0);
}

// Every item of the menu dispatched with a workpiece and a program: the
// items whose handler or dialog is not built show one box naming their label
// and id; the others do their job without a box.
// The commands that open the dialog host's dialogs reach it through
// main_window_hooks.command; here a stand-in takes them, as a cancelled
// dialog would, and counts them.
const std::set<int32_t> kDialogCommands = {122, 128, 138, 154, 208, 32812, 32779, 32819, 32852, 32841, 32842, 32884};
std::vector<int32_t> dialogs_opened;
int CancelledDialog(WindowId, int32_t id, int64_t, int64_t* result) {
  if (!kDialogCommands.count(id)) return 0;
  dialogs_opened.push_back(id);
  *result = 0;
  return 1;
}

TEST_F(MenuWindowTest, EveryMenuItemRunsOrSaysNotAvailable) {
  StartWindow();
  DefineSampleBlock();
  EnableWorkpieceMenus(main_menu);
  // Only the stand-in answers for other modules, so that the table holds
  // whichever modules are built.
  ClearCommandHandlers();
  main_window_hooks.command = nullptr;
  AddCommandHandler(CancelledDialog);
  dialogs_opened.clear();
  // The file commands open their file dialog, answered Cancel here.
  const std::set<int32_t> file_dialogs = {32771, 32772, 32784, 32785, 32786, 32850, 32781, 32782, 32783, 32793,
                                          32895, 32851};
  const std::set<int32_t> boxes = {
      32815, 32889, 32816, 32813, 104,
  };
  std::vector<int32_t> ids;
  CollectIds(main_menu, &ids);
  ASSERT_EQ(ids.size(), 97u);
  for (int32_t id : ids) {
    if (id == 105) continue;  // last: it closes the window
    message_box_log.clear();
    std::string label;
    ASSERT_GE(CommandAvailability(id, &label), 0) << id;
    const bool box = boxes.count(id) > 0;
    if (box) {
      std::string shown;
      for (char c : label)
        if (c != '&') shown += c;
      ScriptMessageAnswer(ANSWER_OK, shown + "（コマンド " + std::to_string(id) + "）", "KIRUTA2000");
    }
    const bool file_dialog = file_dialogs.count(id) > 0;
    if (file_dialog) ScriptFileDialogCancel("");
    // The runs' alarms and the report are answered as they come.
    const bool run = (id >= 32774 && id <= 32778) || id == 32831 || id == 32881 || id == 32882;
    if (run || id == 32773) UseBatchMessageAnswers([](const MessageBoxRecord&) {});
    Send(id);
    if (run) {
      EXPECT_EQ(run_in_progress, 0) << id;
      EXPECT_EQ(run_mode, 0) << id;
    }
    if (file_dialog) {
      EXPECT_EQ(CountUnusedFileDialogScripts(), 0) << id;
      EXPECT_TRUE(message_box_log.empty()) << id;
    }
    if (box) {
      EXPECT_EQ(CountUnusedScriptedAnswers(), 0) << id;
      EXPECT_EQ(message_box_log.size(), 1u) << id;
    } else {
      for (const MessageBoxRecord& b : message_box_log)
        EXPECT_EQ(Cp932ToUtf8(b.text).find("まだ使えません"), std::string::npos) << id;
    }
    UseScriptedMessageAnswers(FailOnUnscripted);
    EXPECT_TRUE(IsWindowAlive(main_window)) << id;
  }
  // The runs cut the pocket.
  float lowest = 0;
  for (int64_t i = 0; i < grid_cells; ++i) lowest = std::min(lowest, grid_heights[i]);
  EXPECT_LT(lowest, -1.0f);
  // Each dialog was asked for once; the help and the project page were
  // opened.
  EXPECT_EQ(std::set<int32_t>(dialogs_opened.begin(), dialogs_opened.end()), kDialogCommands);
  EXPECT_EQ(dialogs_opened.size(), kDialogCommands.size());
  EXPECT_GE(headless_record.opened_files.size(), 2u);
  WindowId w = main_window;
  Send(105);
  EXPECT_FALSE(IsWindowAlive(w));
}

// A paused run stays paused through the commands whose ids lie next to the
// fast run's: the arbor radio, the tool display and the work coordinates.
TEST_F(MenuWindowTest, APausedRunStaysPausedAtTheArborRadioToolDisplayAndWorkCoordinates) {
  StartWindow();
  DefineSampleBlock();
  stop_mode = STOP_SINGLE_BLOCK;
  Send(CMD_RUN_CUT);
  ASSERT_EQ(run_in_progress, 1);
  ASSERT_TRUE(IsRunPaused());
  const int32_t line = nc_program.read_line_no;
  Send(32880);
  EXPECT_EQ(arbor_check_mode, 2);
  UseBatchMessageAnswers([](const MessageBoxRecord&) {});
  Send(32883);
  Send(32884);
  UseScriptedMessageAnswers(FailOnUnscripted);
  EXPECT_EQ(run_in_progress, 1);
  EXPECT_TRUE(IsRunPaused());
  EXPECT_EQ(run_mode, RUN_CUT);
  EXPECT_EQ(nc_program.read_line_no, line);
  // A run greys the file items while paused.
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32771), 1);
  EXPECT_EQ(GetMenuItemAt(main_menu, POPUP_DEFINITION_FILES)->greyed, 1);
  AbandonRun(main_window);
  EXPECT_EQ(IsMenuItemGreyed(main_menu, 32771), 0);
  EXPECT_EQ(GetMenuItemAt(main_menu, POPUP_DEFINITION_FILES)->greyed, 0);
}

// The menu is live while a run cuts (its pump dispatches what was chosen):
// what would replace the grid, the program or the definition tables under
// the run is refused; the check modes still change.
int32_t pumped_nx = 0, pumped_calls = 0;
TEST_F(MenuWindowTest, ARunRefusesGridAndProgramCommandsItsPumpDispatches) {
  StartWindow();
  DefineSampleBlock();
  pumped_nx = grid_nx;
  pumped_calls = 0;
  run_hooks.draw_axis_values = [](int32_t) {
    if (pumped_calls++ != 2) return;
    const WindowId w = main_window;
    SendWindowMessage(w, MSG_COMMAND, 32826, 1);  // a quarter turn
    file_commands.file_preset = 1;
    SendWindowMessage(w, MSG_COMMAND, 32771, 0);  // another program
    file_commands.file_preset = 0;
    SendWindowMessage(w, MSG_COMMAND, 32784, 0);  // a load
    SendWindowMessage(w, MSG_COMMAND, 32837, 0);  // the rapid check off: taken
    EXPECT_EQ(grid_nx, pumped_nx);
  };
  const std::string program = nc_program.nc_file_path;
  interference_mode = 1;
  Send(CMD_RUN_CUT);
  EXPECT_GT(pumped_calls, 2);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(grid_nx, pumped_nx);
  EXPECT_EQ(nc_program.nc_file_path, program);
  EXPECT_EQ(interference_mode, 0);
  for (const MessageBoxRecord& b : message_box_log) ADD_FAILURE() << Cp932ToUtf8(b.text) << " / " << Cp932ToUtf8(b.caption);
}

// Selecting a program enables the report, the editor and the runs in the
// window's own menu (there was a second, never-set menu handle before).
TEST_F(MenuWindowTest, SelectingAProgramEnablesItsItemsInTheWindowsMenu) {
  StartWindow();
  DefineSampleBlock();
  for (int32_t id : {32773, 32813, 32774, 32775, 32776, 32881, 32882, 32831, 32777, 32778})
    ASSERT_EQ(IsMenuItemGreyed(main_menu, id), 1) << id;
  nc_program.nc_file_path = Path("pocket.nc");
  file_commands.file_preset = 1;
  Send(32771);
  for (int32_t id : {32773, 32813, 32774, 32775, 32776, 32881, 32882, 32831, 32777, 32778})
    EXPECT_EQ(IsMenuItemGreyed(main_menu, id), 0) << id;
}

// Our message file at start-up: English menu, English title.
TEST_F(MenuWindowTest, OurMessageFileMakesTheWindowEnglish) {
  std::filesystem::copy_file(SamplePath("kiruta.mes"), Path("kiruta.mes"));
  StartWindow();
  EXPECT_EQ(english_texts, 1);
  EXPECT_EQ(PopupText(main_menu, POPUP_WORK), "Work(&W)");
  EXPECT_NE(Title().find("Check-YCNS"), std::string::npos) << Title();
  EXPECT_NE(Title().find("Not Selected"), std::string::npos) << Title();
}

}  // namespace
