// The file dialogs' requests: filter bytes per kind and language with 0-3
// plug-ins, titles, remembered indexes, the OK texts and the proposed name
// of the customising rule, the NC dialog's user entry, and the helpers
// that build and match the plug-in patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/file_commands.h"
#include "app/file_dialogs.h"
#include "app/main_window.h"
#include "common/text.h"
#include "common/types_grid.h"
#include "platform/backend.h"
#include "platform/file_dialog.h"
#include "test_support.h"
#include "workpiece/models.h"

namespace {

using namespace std::string_literals;

// Drives the open, save and NC dialogs with prepared answers and checks both the request each call
// builds and what it writes back. A dialog test sets the global language and mode flags, queues an
// answer, calls the Show function and then reads the logged request through Last(). The answer
// must be queued before the call: a dialog that finds none ends in the handler below, and an
// answer nobody took fails in TearDown. Flags, plug-in slots and remembered indexes are globals
// shared by the tests, so the fixture resets them around each one. Texts are CP932 bytes, which is
// why the handler converts the title before printing it.
void FailOnUnscriptedDialog(const FileDialogRecord& d) {
  ADD_FAILURE() << "unexpected file dialog: " << Cp932ToUtf8(d.request.title);
}

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallBackend(nullptr);
    ResetFileDialogAnswers();
    UseScriptedFileDialogAnswers(FailOnUnscriptedDialog);
    ResetFileDialogState();
    ResetFileCommandState();
    english_texts = 0;
    swing_load = 0;
    merge_load = 0;
    dwm_available = 0;
    basis_load_format = 0;
  }
  void TearDown() override {
    // Catches a test whose expected dialog was never shown. The count has to come before the
    // answers are reset.
    EXPECT_EQ(CountUnusedFileDialogScripts(), 0);
    ResetFileDialogAnswers();
    ResetFileDialogState();
    english_texts = 0;
    swing_load = 0;
    merge_load = 0;
    dwm_available = 0;
  }
  // The request of the last dialog shown.
  const FileDialogRequest& Last() { return file_dialog_log.back().request; }
  // Fills the first n slots; n may be at most 3, the size of the two tables. Extensions are stored
  // without a star, so ".b1;.b2" has to come out of the filter builder as "*.b1;*.b2". "Gamma"
  // carries no pattern in its description, which shows that the description is listed as it
  // stands.
  void LoadPlugins(PluginFilterSlot* slots, int n) {
    static const char* const kDesc[3] = {"Alpha(*.ab1)", "Beta(*.b1;*.b2)", "Gamma"};
    static const char* const kExt[3] = {".ab1", ".b1;.b2", ".g"};
    for (int k = 0; k < n; ++k) {
      // Any non-null pointer will do as the module here; the tests never call into it.
      slots[k].module = this;
      std::strncpy(slots[k].description, kDesc[k], sizeof slots[k].description - 1);
      std::strncpy(slots[k].extensions, kExt[k], sizeof slots[k].extensions - 1);
    }
  }
};

// Base lists: their length without the NUL that ends the last pattern.
TEST_F(FileDialogsTest, BaseListsHaveTheirLengths) {
  // English list, counted with the inner NULs: 17 bytes for the DMF entry, 24 for STL and 30 for
  // the combined entry without its last NUL, 71 in all.
  EXPECT_EQ(ModelFilterList(1).size() - 1, 71u);
  // The Japanese lengths are CP932 bytes: a half-width katakana counts one, a kanji two. The three
  // entries give 21 + 23 + 33 = 77, so a build that stored these literals in another encoding
  // would fail here.
  EXPECT_EQ(ModelFilterList(0).size() - 1, 77u);
  EXPECT_EQ(WorkSaveFilterList(1).size() - 1, 179u);
  EXPECT_EQ(WorkSaveFilterList(0).size() - 1, 194u);
  EXPECT_EQ(NcFilterList(1).size() - 1, 31u);
  EXPECT_EQ(NcFilterList(0).size() - 1, 43u);
}

// The filter is a std::string made from an s literal because a const char* would end at the first
// NUL inside the list.
struct OpenCase {
  const char* name;
  int32_t kind;
  int english;
  std::string filter;  // as the dialog gets it, ended by the list's NUL
  const char* title;
  int32_t index;
};

class OpenKindTest : public FileDialogsTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenKindTest, FilterTitleAndIndex) {
  const OpenCase& c = GetParam();
  english_texts = c.english;
  // Cancelling lets the request be examined while proving that folder and path stay untouched.
  ScriptFileDialogCancel("");
  std::string folder = "d", path = "old";
  EXPECT_EQ(ShowOpenFileDialog(NO_WINDOW, c.kind, &folder, &path), 0);
  EXPECT_EQ(path, "old");  // Cancel writes nothing
  EXPECT_EQ(folder, "d");
  EXPECT_EQ(Last().filter, c.filter);
  EXPECT_EQ(Last().title, c.title);
  // Filter indexes count from 1. The model kinds open on 3, the entry that shows DMF and STL
  // together.
  EXPECT_EQ(Last().filter_index, c.index);
  EXPECT_EQ(Last().folder, "d");
  // An open dialog proposes no name even though path holds "old"; the save dialogs below do pass
  // theirs on.
  EXPECT_EQ(Last().file_name, "");
  EXPECT_EQ(Last().ok_text, "");
  EXPECT_TRUE(Last().flags & FILE_DIALOG_MUST_EXIST);
  EXPECT_FALSE(Last().flags & FILE_DIALOG_SAVE);
}

// Description and pattern alternate, each ended by a NUL, and one more NUL closes the list. The
// work and basis kinds share this list.
const std::string kModelJ = "DMFﾌｧｲﾙ(*.DMF)\0*.DMF\0STLﾌｫｰﾏｯﾄ(*.STL)\0*.STL\0形状ﾌｧｲﾙ(*.DMF;*.STL)\0*.DMF;*.STL\0\0"s;
const std::string kModelE = "DMF(*.DMF)\0*.DMF\0STL Format(*.STL)\0*.STL\0MODEL(*.DMF;*.STL)\0*.DMF;*.STL\0\0"s;

// The last argument names the cases, giving for example
// Kinds/OpenKindTest.FilterTitleAndIndex/ToolJapanese. GoogleTest needs these names to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OpenKindTest,
    ::testing::Values(OpenCase{"ToolJapanese", 0, 0, "工具設定ﾌｧｲﾙ(*.TTL)\0*.TTL\0\0"s, "工具設定ファイル", 1},
                      OpenCase{"ToolEnglish", 0, 1, "TTL(*.TTL)\0*.TTL\0\0"s, "TTL", 1},
                      OpenCase{"ControllerJapanese", 1, 0, "ｺﾝﾄﾛ-ﾗ定義ﾌｧｲﾙ(*.CTL)\0*.CTL\0\0"s,
                               "コントローラ定義ファイル", 1},
                      OpenCase{"ControllerEnglish", 1, 1, "CTL(*.CTL)\0*.CTL\0\0"s, "CTL", 1},
                      OpenCase{"WorkJapanese", 2, 0, kModelJ, "被切削材定義ファイル", 3},
                      OpenCase{"WorkEnglish", 2, 1, kModelE, "DMF", 3},
                      OpenCase{"MachineJapanese", 4, 0, "機械定義ﾌｧｲﾙ(*.MTL)\0*.MTL\0\0"s, "機械定義ファイル", 1},
                      OpenCase{"MachineEnglish", 4, 1, "MTL(*.MTL)\0*.MTL\0\0"s, "MTL", 1},
                      OpenCase{"BasisJapanese", 5, 0, kModelJ, "基準形状ファイル", 3},
                      OpenCase{"BasisEnglish", 5, 1, kModelE, "Basis Model", 3}),
    [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

TEST_F(FileDialogsTest, SaveKindsHaveTheirFiltersAndTitles) {
  struct Case {
    int32_t kind;
    int english;
    std::string filter;
    const char* title;
  };
  const Case cases[] = {
      {1, 1,
       "DMF(*.DMF)\0*.DMF\0STL Format/Text(*.STL)\0*.STL\0STL Format/Binary/Intel(*.STL)\0*.STL\0"
       "STL Format/Binary/Motolora系(*.STL)\0*.STL\0VRML2.0/Facet(*.WRL)\0*.WRL\0VRML2.0/Points(*.WRL)\0*.WRL\0\0"s,
       "Save Work"},
      {2, 0, "出力NCﾃﾞ-ﾀﾌｧｲﾙ(*.NC)\0*.NC\0\0"s, "NCデータを保存"},
      {2, 1, "NC-data File(*.NC)\0*.NC\0\0"s, "Save NC-data"},
      {3, 0, "画像ﾌｧｲﾙ(*.PNG)\0*.PNG\0\0"s, "画像保存"},
      {3, 1, "Image File(*.PNG)\0*.PNG\0\0"s, "Save Image"},
  };
  for (const Case& c : cases) {
    english_texts = c.english;
    ScriptFileDialogCancel("");
    std::string folder, path = "part";
    EXPECT_EQ(ShowSaveFileDialog(NO_WINDOW, c.kind, &folder, &path), 0);
    EXPECT_EQ(Last().filter, c.filter) << c.kind;
    EXPECT_EQ(Last().title, c.title) << c.kind;
    EXPECT_EQ(Last().file_name, "part") << c.kind;
    EXPECT_EQ(Last().filter_index, 1) << c.kind;
    EXPECT_TRUE(Last().flags & FILE_DIALOG_OVERWRITE_PROMPT);
  }
  english_texts = 0;
  ScriptFileDialogCancel("");
  std::string folder, path;
  ShowSaveFileDialog(NO_WINDOW, 1, &folder, &path);
  EXPECT_EQ(Last().title, "形状データを保存");
  // The Japanese work list is checked by size only: 194 bytes, then the NUL of the last pattern
  // and the NUL of the list.
  EXPECT_EQ(Last().filter.size(), 194u + 2u);
}

// Plug-in entries follow the fixed ones: index = fixed entries + slot + 1.
TEST_F(FileDialogsTest, PluginEntriesFollowTheFixedOnes) {
  english_texts = 1;
  for (int n = 0; n <= 3; ++n) {
    // Starts each pass with no kept index. The reset stands at the top of the loop, so the state
    // of the last pass survives for the checks after it.
    ResetFileDialogState();
    LoadPlugins(plugin_filters.loader, n);
    LoadPlugins(plugin_filters.saver, n);
    // Each piece begins with the NUL that ends the pattern before it, because the fixed list is
    // cut just short of its own last NUL.
    std::string tail;
    if (n >= 1) tail += "\0Alpha(*.ab1)\0*.ab1"s;
    if (n >= 2) tail += "\0Beta(*.b1;*.b2)\0*.b1;*.b2"s;
    if (n >= 3) tail += "\0Gamma\0*.g"s;
    // Picks the last entry: the combined fixed one for n = 0, and for n = 3 the plug-in in slot 2,
    // 3 + 2 + 1 = 6.
    ScriptFileDialog("DMF", "/w/x.ab1", 3 + n);
    std::string folder, path;
    ASSERT_EQ(ShowOpenFileDialog(NO_WINDOW, OPEN_WORKPIECE, &folder, &path), 1);
    EXPECT_EQ(Last().filter, kModelE.substr(0, 71) + tail + "\0\0"s) << n;
    // The index chosen is kept for the kind and given to the load.
    EXPECT_EQ(file_dialog_state.open_filter_index[OPEN_WORKPIECE], 3 + n);
    EXPECT_EQ(file_commands.load_format, 3 + n);
    EXPECT_EQ(path, "/w/x.ab1");
    EXPECT_EQ(folder, "/w");
    ScriptFileDialogCancel("Save Work");
    std::string save_path;
    ShowSaveFileDialog(NO_WINDOW, SAVE_WORKPIECE, &folder, &save_path);
    EXPECT_EQ(Last().filter, std::string(WorkSaveFilterList(1).substr(0, 179)) + tail + "\0\0"s) << n;
  }
  // The next workpiece dialog opens on the kept index; the tool dialog keeps none.
  ScriptFileDialogCancel("DMF");
  std::string folder, path;
  ShowOpenFileDialog(NO_WINDOW, OPEN_WORKPIECE, &folder, &path);
  // 6 was chosen in the pass with three plug-ins; the cancelled save dialog in between did not
  // change it.
  EXPECT_EQ(Last().filter_index, 6);
  ScriptFileDialog("TTL", "/t/a.TTL", 1);
  ShowOpenFileDialog(NO_WINDOW, OPEN_TOOL_FILE, &folder, &path);
  // The tool dialog was answered with index 1, yet the format of the workpiece load stays 6.
  EXPECT_EQ(file_commands.load_format, 6);
  // The basis dialog keeps its index; basis_load_format stays the kind of
  // model last read, not a filter index.
  basis_load_format = 1;
  // The full title is "Basis Model", so a script need give only part of it.
  ScriptFileDialog("Basis", "/b/m.stl", 2);
  ShowOpenFileDialog(NO_WINDOW, OPEN_BASIS_MODEL, &folder, &path);
  EXPECT_EQ(basis_load_format, 1);
  EXPECT_EQ(file_dialog_state.open_filter_index[OPEN_BASIS_MODEL], 2);
}

TEST_F(FileDialogsTest, PatternsAndExtensionLists) {
  std::string p;
  // The result is the length of the pattern, which replaces the old content of p: the second call
  // leaves "*.abc" alone.
  EXPECT_EQ(BuildFilterPattern(&p, ".a;.b"), 7u);
  EXPECT_EQ(p, "*.a;*.b");
  EXPECT_EQ(BuildFilterPattern(&p, ".abc"), 5u);
  EXPECT_EQ(p, "*.abc");
  int module = 0;
  struct Case {
    const void* module;
    const char* name;
    const char* list;
    int expected;
  };
  // A null module matches nothing, even when the name fits. Otherwise case is ignored and the
  // extension must fit whole, dot included: "x.abcd" and "xabc" both fail against ".abc".
  const Case cases[] = {
      {nullptr, "x.abc", ".abc", 0},   {&module, "x.abc", ".abc", 1},  {&module, "X.ABC", ".abc", 1},
      {&module, "x.B", ".a;.b", 1},    {&module, "x.a", ".a;.b", 1},   {&module, "x.c", ".a;.b", 0},
      {&module, "xabc", ".abc", 0},    {&module, "x.abcd", ".abc", 0}, {&module, "x.a;.b", ".a;.b", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesExtensionList(c.module, c.name, c.list), c.expected) << c.name;
}

TEST_F(FileDialogsTest, FolderOfAPath) {
  EXPECT_EQ(SplitDirectoryFromPath("C:\\w\\part.dmf"), "C:\\w");
  EXPECT_EQ(SplitDirectoryFromPath("part.dmf"), "");
  EXPECT_EQ(SplitDirectoryFromPath("/home/u/a b/x.DMF"), "/home/u/a b");
  // 0x5C as the trail byte of 表 is no separator.
  EXPECT_EQ(SplitDirectoryFromPath("C:\\表.dmf"), "C:");
  // 表 is the bytes 0x95 0x5C. A plain search for a backslash byte would cut after 0x95 and return
  // half a character as the folder.
  EXPECT_EQ(SplitDirectoryFromPath("表.dmf"), "");
}

// The mode flags name the OK button, first set first.
TEST_F(FileDialogsTest, OkTextsByMode) {
  struct Case {
    int swing, reverse, basis, merge, english;
    const char* ok;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, "&GO"},        {0, 1, 0, 0, 1, "&Reverse"},    {0, 0, 1, 0, 1, "&OK"},
      {0, 0, 0, 1, 1, "&Merge"},     {1, 1, 1, 1, 1, "&GO"},         {0, 1, 1, 1, 1, "&Reverse"},
      {1, 0, 0, 0, 0, "これを振る"}, {0, 1, 0, 0, 0, "これを反転"}, {0, 0, 1, 0, 0, "これを基準に"},
      {0, 0, 0, 1, 0, "これをマージ"}, {0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // All five settings are written on each pass, so a flag left by the row before cannot win over
    // the one under test.
    swing_load = c.swing;
    file_dialog_state.reverse_load = c.reverse;
    file_dialog_state.basis_load = c.basis;
    merge_load = c.merge;
    english_texts = c.english;
    ScriptFileDialogCancel("");
    std::string folder, path;
    ShowOpenFileDialog(NO_WINDOW, c.basis ? OPEN_BASIS_MODEL : OPEN_WORKPIECE, &folder, &path);
    EXPECT_EQ(Last().ok_text, c.ok) << c.ok;
  }
}

// Without composition a dotted proposed name reaches the name field through
// the hook, once; with it, directly.
TEST_F(FileDialogsTest, DottedProposedNameGoesThroughTheHookOnce) {
  ScriptFileDialogCancel("");
  std::string folder, path = "part.new";
  ShowSaveFileDialog(NO_WINDOW, SAVE_WORKPIECE, &folder, &path);
  EXPECT_EQ(Last().file_name, "part.new");
  // The logged name is the same with and without the hook; only this flag tells the two ways
  // apart.
  EXPECT_TRUE(Last().flags & FILE_DIALOG_HOOKED);
  // The pending mark is cleared even though the dialog was cancelled.
  EXPECT_EQ(file_dialog_state.hook_name_pending, 0);
  // A later dialog without a dotted name gets nothing of it.
  ScriptFileDialogCancel("");
  path = "plain";
  ShowSaveFileDialog(NO_WINDOW, SAVE_WORKPIECE, &folder, &path);
  EXPECT_EQ(Last().file_name, "plain");
  EXPECT_FALSE(Last().flags & FILE_DIALOG_HOOKED);
  dwm_available = 1;
  ScriptFileDialogCancel("");
  path = "part.new";
  ShowSaveFileDialog(NO_WINDOW, SAVE_WORKPIECE, &folder, &path);
  EXPECT_EQ(Last().file_name, "part.new");
  EXPECT_FALSE(Last().flags & FILE_DIALOG_HOOKED);
}

TEST_F(FileDialogsTest, SaveKeepsTheChosenIndexAsTheFormat) {
  ScriptFileDialog("形状データを保存", "/o/w.wrl", 6);
  std::string folder = "/x", path = "w";
  ASSERT_EQ(ShowSaveFileDialog(NO_WINDOW, SAVE_WORKPIECE, &folder, &path), 1);
  EXPECT_EQ(file_commands.save_format, 6);
  EXPECT_EQ(file_dialog_state.save_filter_index[SAVE_WORKPIECE], 6);
  EXPECT_EQ(path, "/o/w.wrl");
  EXPECT_EQ(folder, "/o");
  EXPECT_EQ(SaveFilterExtension(SAVE_WORKPIECE, 1), ".DMF");
  EXPECT_EQ(SaveFilterExtension(SAVE_WORKPIECE, 3), ".STL");
  EXPECT_EQ(SaveFilterExtension(SAVE_WORKPIECE, 6), ".WRL");
  // Entry 1 is DMF, 2 to 4 are STL and 5 and 6 are WRL; 7 lies past the fixed entries and this
  // test loads no plug-in.
  EXPECT_EQ(SaveFilterExtension(SAVE_WORKPIECE, 7), "");
  EXPECT_EQ(SaveFilterExtension(SAVE_POINT_NC, 1), ".NC");
}

TEST_F(FileDialogsTest, NcDialogUserEntry) {
  // Composition off: the user entry is the custom filter, index 0.
  english_texts = 0;
  ScriptFileDialog("NCデータファイル", "/n/p.nc", 2);
  // On entry path carries the user's pattern; a successful choice replaces it with the file name,
  // and Cancel leaves the pattern there.
  std::string folder = "/old", path = "*.NC;*.TAP";
  ASSERT_EQ(ShowOpenNcDialog(NO_WINDOW, &folder, &path), 1);
  EXPECT_EQ(Last().filter, "NCファイル(*.NC)\0*.NC\0すべてのﾌｧｲﾙ(*.*)\0*.*\0\0"s);
  EXPECT_EQ(Last().custom_filter, "ユーザー指定\0*.NC;*.TAP\0"s);
  EXPECT_EQ(Last().filter_index, 0);
  EXPECT_EQ(path, "/n/p.nc");
  EXPECT_EQ(folder, "/n");
  EXPECT_EQ(file_dialog_state.nc_filter_index, 2);
  // Composition on: the user entry leads the list, its pattern shown.
  dwm_available = 1;
  english_texts = 1;
  LoadPlugins(plugin_filters.reader, 1);
  ScriptFileDialogCancel("NC DATA FILE");
  path = "*.NC";
  EXPECT_EQ(ShowOpenNcDialog(NO_WINDOW, &folder, &path), 0);
  EXPECT_EQ(path, "*.NC");
  EXPECT_EQ(Last().filter,
            "user specified files(*.NC)\0*.NC\0NC-File(*.NC)\0*.NC\0All(*.*)\0*.*\0Alpha(*.ab1)\0*.ab1\0\0"s);
  EXPECT_EQ(Last().custom_filter, "");
  // With the user entry in first place, index 2 is the NC-File entry.
  EXPECT_EQ(Last().filter_index, 2);
}

// Scripts answer by title, in order; batch answering cancels.
TEST_F(FileDialogsTest, ResponderAnswersByTitle) {
  english_texts = 1;
  // Queued in the opposite order to the calls: the tool dialog must pass over the CTL answer and
  // take the TTL one.
  ScriptFileDialog("CTL", "/c/a.CTL", 1);
  ScriptFileDialog("TTL", "/t/a.TTL", 1);
  std::string folder, path;
  ASSERT_EQ(ShowOpenFileDialog(NO_WINDOW, OPEN_TOOL_FILE, &folder, &path), 1);
  EXPECT_EQ(path, "/t/a.TTL");
  ASSERT_EQ(ShowOpenFileDialog(NO_WINDOW, OPEN_CONTROLLER_FILE, &folder, &path), 1);
  EXPECT_EQ(path, "/c/a.CTL");
  UseBatchFileDialogAnswers();
  EXPECT_EQ(ShowOpenFileDialog(NO_WINDOW, OPEN_MACHINE_FILE, &folder, &path), 0);
  // A batch answer is still logged, marked as not scripted.
  EXPECT_EQ(file_dialog_log.back().scripted, 0);
  EXPECT_EQ(file_dialog_log.back().result, 0);
  // A chosen name too long for the 256-byte buffer is not taken.
  UseScriptedFileDialogAnswers(FailOnUnscriptedDialog);
  // The name is 1 + 300 + 4 = 305 characters. The call returns 0 as for Cancel, and path keeps the
  // controller file chosen earlier.
  ScriptFileDialog("TTL", "/" + std::string(300, 'a') + ".TTL", 1);
  EXPECT_EQ(ShowOpenFileDialog(NO_WINDOW, OPEN_TOOL_FILE, &folder, &path), 0);
  EXPECT_EQ(path, "/c/a.CTL");
}

}  // namespace
