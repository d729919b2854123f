// The external editor: recognition by name, the argument vector from the
// "EXEC_OPTION" template, the jump macro, the editor plug-in's entries, and
// a real start of a stand-in editor whose arguments must arrive unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/editor.h"
#include "app/main_window.h"
#include "app/run_control.h"
#include "common/types_ncsource.h"
#include "common/types_settings.h"
#include "display/status_line.h"
#include "nc/nc_source.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "test_support.h"

namespace {

// Table-driven tests check the steps that need no files: recognition, argument building, choice of
// line and macro command number. The EditorFileTest tests then run whole openings. Input goes in
// through globals such as settings, nc_program and editor_plugin_hooks; results come back in
// started_programs, headless_record.opened_files, the editor flags and files in the temporary
// folder. Those globals outlive a test, so the fixture resets them before each one. Tests that go
// through nc_source_hooks, run_hooks, main_window_hooks or a menu command call InstallEditorHooks
// first.
struct RecognitionCase {
  const char* program;
  int32_t kind;
  const char* argument_template;
  int32_t quote_to_end;
};

TEST(EditorRecognitionTest, NamesEndingsAndExtensions) {
  // The rows show that case is ignored, that a folder may use either slash and that the extension
  // may be absent. MIW gets no kind (-1) and no template, yet still reports quote_to_end, so a
  // caller must read that flag even for an unrecognised kind.
  const RecognitionCase cases[] = {
      {"C:\\Tools\\Hidemaru.exe", EDITOR_MACRO, "/j%2 %1", 0},
      {"/opt/hidemaru", EDITOR_MACRO, "/j%2 %1", 0},
      {"MARUO.EXE", EDITOR_MACRO, "/j%2 %1", 0},
      {"maruo", EDITOR_MACRO, "/j%2 %1", 0},
      {"TeraPad.exe", EDITOR_TERAPAD, "/j=%2 %1", 0},
      {"/usr/local/bin/terapad", EDITOR_TERAPAD, "/j=%2 %1", 0},
      {"K2Editor.exe", EDITOR_K2, "/j%2 %1", 0},
      {"k2editor", EDITOR_K2, "/j%2 %1", 0},
      {"C:\\miw\\MIW.EXE", -1, "", 1},
      {"notepad", EDITOR_PLAIN, "", 0},
      {"NotePad.exe", EDITOR_PLAIN, "", 0},
      {"/usr/bin/gedit", -1, "", 0},
      {"hidemaru.backup", -1, "", 0},  // seven characters after the name: not an extension
      {"", -1, "", 0},
  };
  for (const RecognitionCase& c : cases) {
    SCOPED_TRACE(c.program);
    EditorRecognition r = RecogniseEditorProgram(c.program);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_STREQ(r.argument_template, c.argument_template);
    EXPECT_EQ(r.quote_to_end, c.quote_to_end);
  }
}

// The expected list holds only what follows the program name; the opening tests below show the
// program itself as element 0.
struct ArgumentCase {
  const char* option;
  const char* path;
  int32_t line;
  int32_t quote_to_end;
  std::vector<std::string> expected;
};

TEST(EditorArgumentsTest, TemplateBecomesOneElementPerWord) {
  // The template is split into words before %1 is filled in, so a blank in the path does not split
  // it, while quotes in the template do group words. A path that starts with a dash gets "./"
  // wherever %1 stands, hence "-x./-x.nc". An unknown %3 stays as written, and in "%%1" the first
  // percent sign stays while "%1" is replaced.
  const ArgumentCase cases[] = {
      {"%1", "/w/a.nc", 5, 0, {"/w/a.nc"}},
      {"/j%2 %1", "/my dir/a b.nc", 12, 0, {"/j12", "/my dir/a b.nc"}},
      {"+%2 %1", "/w/a.nc", 12, 0, {"+12", "/w/a.nc"}},
      {"%1 -r", "/w/a b.nc", 3, 0, {"/w/a b.nc", "-r"}},
      // MIW closes the quote at the end of the text: path and the rest are one.
      {"%1 -r", "/w/a b.nc", 3, 1, {"/w/a b.nc -r"}},
      {"%1 -r", "/w/ab.nc", 3, 1, {"/w/ab.nc", "-r"}},  // no blank: no quotes, two elements
      {"\"-t x\" %1", "/w/a.nc", 1, 0, {"-t x", "/w/a.nc"}},
      {"  %1   %2  ", "a.nc", 7, 0, {"a.nc", "7"}},
      {"-x%1", "-x.nc", 1, 0, {"-x./-x.nc"}},
      {"%1", "-x.nc", 1, 0, {"./-x.nc"}},
      {"%3 %%1", "a.nc", 1, 0, {"%3", "%a.nc"}},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " | " + c.path);
    EXPECT_EQ(BuildEditorArguments(c.option, c.path, c.line, c.quote_to_end), c.expected);
  }
}

// A found line other than 0 wins by its absolute value, so (-30, 12) gives 30. With 0 the read
// line is used, and the result is never below 1 in these cases: (0, -5) gives 1.
TEST(EditorArgumentsTest, LineShownIsTheFoundLineElseTheReadLine) {
  EXPECT_EQ(EditorLineToShow(0, 12), 12);
  EXPECT_EQ(EditorLineToShow(-30, 12), 30);
  EXPECT_EQ(EditorLineToShow(30, 12), 30);
  EXPECT_EQ(EditorLineToShow(0, 0), 1);
  EXPECT_EQ(EditorLineToShow(0, -5), 1);
}

TEST(EditorMacroTest, CommandNumbersBySlot) {
  // The rows sit at the edges of the ranges: 0 and 15 fit slot + 145, 16 and 30 fit slot + 189, 31
  // and 80 fit slot + 203. Slot -1 gives the same command as slot 80.
  const std::pair<int32_t, int32_t> cases[] = {{-1, 283}, {0, 145}, {15, 160}, {16, 205},
                                               {30, 219}, {31, 234}, {80, 283}};
  for (auto [slot, command] : cases) {
    settings.exec_macro_no = slot;
    // Cleared for each row, so a slot that wrote nothing would show as 0 and not as the previous
    // row's command.
    editor_macro_command = 0;
    ComputeEditorMacroCommand();
    EXPECT_EQ(editor_macro_command, command) << slot;
  }
  // Slot 81 is out of range and leaves the old command alone. The preset 234 differs from 283, so
  // clamping to slot 80 would be noticed.
  editor_macro_command = 234;
  settings.exec_macro_no = 81;
  ComputeEditorMacroCommand();
  EXPECT_EQ(editor_macro_command, 234);
}

class EditorFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetHeadlessRecord();
    settings = Settings();
    nc_program = NcProgramState();
    editor_plugin_hooks = EditorPluginHooks();
    // These flags survive from one opening to the next; a leftover editor_quote_to_end would join
    // the arguments of a later test.
    editor_found = editor_controllable = editor_quote_to_end = 0;
    status_found_line = 0;
    started_programs.clear();
  }
  void TearDown() override {
    editor_plugin_hooks = EditorPluginHooks();
    settings = Settings();
    TempDirTest::TearDown();
  }
  // Waits for the stand-in editor to write its argument list.
  std::string WaitForLog(const std::string& log) {
    // The editor runs as a separate process, so its log is polled for: 500 tries of 10 ms, about 5
    // seconds. On a timeout the empty string makes the caller's comparison fail.
    for (int i = 0; i < 500; ++i) {
      if (::access(log.c_str(), F_OK) == 0) return ReadFileBytes(log);
      ::usleep(10000);
    }
    return "";
  }
};

TEST_F(EditorFileTest, MacroLineIsOneBeforeTheLineBesideTheEditor) {
  settings.exec_program = dir_ + "/bin/Hidemaru.exe";
  settings.exec_macro_name = "KIRUTAJUMP.MAC";
  // The folder has to exist beforehand, because the macro writer creates none, as the last case
  // here shows.
  ASSERT_EQ(::mkdir(Path("bin").c_str(), 0755), 0);
  EXPECT_EQ(EditorMacroPath(), dir_ + "/bin/KIRUTAJUMP.MAC");
  WriteEditorJumpMacro(1, 120);
  EXPECT_EQ(ReadFileBytes(Path("bin/KIRUTAJUMP.MAC")), "moveto 0,119;\n");
  WriteEditorJumpMacro(1, 1);
  EXPECT_EQ(ReadFileBytes(Path("bin/KIRUTAJUMP.MAC")), "moveto 0,0;\n");
  WriteEditorJumpMacro(2, 50);  // another mode writes nothing
  EXPECT_EQ(ReadFileBytes(Path("bin/KIRUTAJUMP.MAC")), "moveto 0,0;\n");
  settings.exec_macro_name = dir_ + "/macros/J.MAC";  // a folder of its own, missing: skipped
  WriteEditorJumpMacro(1, 5);
  EXPECT_NE(::access(Path("macros/J.MAC").c_str(), F_OK), 0);
}

TEST_F(EditorFileTest, HidemaruTakesItsTemplateAndTheLineInView) {
  settings.exec_program = dir_ + "/hidemaru.exe";
  // "%1" has only two characters, so opening replaces it in the settings with the template of the
  // recognised editor.
  settings.exec_option = "%1";
  settings.exec_macro_name = "KIRUTAJUMP.MAC";
  nc_program.nc_file_path = "/work/my part.nc";
  nc_program.read_line_no = 12;
  OpenNcInEditor(NO_WINDOW);
  EXPECT_EQ(settings.exec_option, "/j%2 %1");
  EXPECT_EQ(settings.editor_kind, EDITOR_MACRO);
  ASSERT_EQ(started_programs.size(), 1u);
  EXPECT_EQ(started_programs[0], (std::vector<std::string>{settings.exec_program, "/j12", "/work/my part.nc"}));
  // Recognised, but no window can be found to drive it.
  EXPECT_EQ(editor_found, 0);
  EXPECT_EQ(editor_controllable, 1);
  EXPECT_EQ(ReadFileBytes(Path("KIRUTAJUMP.MAC")), "moveto 0,0;\n");
  // A template of its own (more than two characters) is kept.
  settings.exec_option = "-l %2 %1";
  OpenNcInEditor(NO_WINDOW);
  EXPECT_EQ(settings.exec_option, "-l %2 %1");
  EXPECT_EQ(started_programs[1], (std::vector<std::string>{settings.exec_program, "-l", "12", "/work/my part.nc"}));
}

TEST_F(EditorFileTest, MiwKeepsThePathAndTheRestTogetherOnceSeen) {
  settings.exec_program = "MIW.exe";
  settings.exec_option = "%1 -r";
  nc_program.nc_file_path = "/w/a b.nc";
  OpenNcInEditor(NO_WINDOW);
  ASSERT_EQ(started_programs.size(), 1u);
  EXPECT_EQ(started_programs[0], (std::vector<std::string>{"MIW.exe", "/w/a b.nc -r"}));
  // The flag stays set for another program.
  settings.exec_program = "/bin/true";
  OpenNcInEditor(NO_WINDOW);
  // Without the flag left over from MIW, the same template would give two elements, "/w/a b.nc"
  // and "-r".
  EXPECT_EQ(started_programs[1], (std::vector<std::string>{"/bin/true", "/w/a b.nc -r"}));
}

TEST_F(EditorFileTest, NotepadOpensTheAbsolutePathWithTheDesktop) {
  settings.exec_program = "notepad";
  settings.exec_option = "%1";
  nc_program.nc_file_path = "part.nc";
  OpenNcInEditor(NO_WINDOW);
  // This kind starts no process; the file goes to the desktop's opener, and the relative name is
  // made absolute on the way.
  EXPECT_TRUE(started_programs.empty());
  ASSERT_EQ(headless_record.opened_files.size(), 1u);
  EXPECT_EQ(headless_record.opened_files[0], dir_ + "/part.nc");
  EXPECT_EQ(settings.editor_kind, EDITOR_PLAIN);
  EXPECT_EQ(editor_found, 0);
}

TEST_F(EditorFileTest, HostileFileNamesArriveAsOneArgumentAndRunNothing) {
  const std::string log = Path("args.log");
  ::setenv("KIRUTA_FAKE_EDITOR_LOG", log.c_str(), 1);
  settings.exec_program = TestDataPath("editor/fake_editor.sh");
  settings.exec_option = "%1 +%2";
  // If a shell ever parsed this name, the blanks and quotes would split it and the two
  // substitutions would create the marker files looked for at the end.
  const std::string hostile = dir_ + "/a b \"q\" ; $(touch marker) `touch marker2`.nc";
  nc_program.nc_file_path = hostile;
  nc_program.read_line_no = 4;
  OpenNcInEditor(NO_WINDOW);
  EXPECT_EQ(WaitForLog(log), hostile + "\n+4\nend\n");
  ::unlink(log.c_str());
  // A relative name that looks like an option.
  nc_program.nc_file_path = "-x.nc";
  settings.exec_option = "%1";
  OpenNcInEditor(NO_WINDOW);
  // The earlier log had to be deleted first, since WaitForLog returns as soon as the file exists
  // and would hand back the old list.
  EXPECT_EQ(WaitForLog(log), "./-x.nc\nend\n");
  ::unlink(log.c_str());
  OpenFileWithEditor(NO_WINDOW, settings.exec_program, "; rm -rf x");
  EXPECT_EQ(WaitForLog(log), "; rm -rf x\nend\n");
  // Checked after all three starts, so none of them may have run the commands in the first name.
  EXPECT_NE(::access(Path("marker").c_str(), F_OK), 0);
  EXPECT_NE(::access(Path("marker2").c_str(), F_OK), 0);
  ::unsetenv("KIRUTA_FAKE_EDITOR_LOG");
}

// A result of 0 covers a missing path, a name not on the search path, an empty vector and a
// missing starting folder. The last line shows that the same program does start once its folder
// exists.
TEST_F(EditorFileTest, MissingProgramStartsNothing) {
  EXPECT_EQ(StartProgram({Path("no-such-editor")}), 0);
  EXPECT_EQ(StartProgram({"kiruta-no-such-editor-on-path"}), 0);
  EXPECT_EQ(StartProgram({}), 0);
  EXPECT_EQ(StartProgram({"/bin/true"}, Path("no-such-folder")), 0);
  EXPECT_GT(StartProgram({"/bin/true"}, dir_), 0);
}

// A recording editor plug-in.
std::vector<std::string> plugin_calls;
// Setting found to 1 is how the plug-in claims a window; the opening then reports it in
// editor_found.
void FindWindow(const std::string& path, int32_t* found) {
  plugin_calls.push_back("find " + path);
  *found = 1;
}
// The newer entries receive a 64-bit position and the older ones a line number, so the recorded
// names and numbers tell which set was called.
void Jump2(uint64_t* position) { plugin_calls.push_back("jump2 " + std::to_string(*position)); }
void Jump(int32_t* line) { plugin_calls.push_back("jump " + std::to_string(*line)); }
void Top(uint64_t*) { plugin_calls.push_back("top"); }
void Down2(uint64_t* position) { plugin_calls.push_back("down2 " + std::to_string(*position)); }
void Down(int32_t* line) { plugin_calls.push_back("down " + std::to_string(*line)); }
void Exit(int32_t kind) { plugin_calls.push_back("exit " + std::to_string(kind)); }
int Loaded() { return 1; }

TEST_F(EditorFileTest, PluginFollowsTheRunThroughItsEntries) {
  plugin_calls.clear();
  editor_plugin_hooks.loaded = Loaded;
  editor_plugin_hooks.find_window = FindWindow;
  editor_plugin_hooks.jump2 = Jump2;
  editor_plugin_hooks.top = Top;
  editor_plugin_hooks.down2 = Down2;
  editor_plugin_hooks.exit = Exit;
  settings.exec_program = "/bin/true";
  settings.editor_kind = EDITOR_PLUGIN;
  nc_program.nc_file_path = "/w/a.nc";
  InstallEditorHooks();
  OpenNcInEditor(NO_WINDOW);
  EXPECT_EQ(editor_found, 1);
  EXPECT_EQ(editor_controllable, 1);
  ASSERT_TRUE(nc_source_hooks.editor_following && nc_source_hooks.editor_following());
  nc_source_hooks.step_editor_line(1);
  nc_source_hooks.step_editor_line(2);
  run_hooks.jump_editor_to_line(7);
  main_window_hooks.close_editor(settings.editor_kind);
  ASSERT_EQ(plugin_calls.size(), 5u);
  EXPECT_EQ(plugin_calls[0], "find /w/a.nc");
  EXPECT_EQ(plugin_calls[1], "top");
  // rfind with start 0 matches only at the beginning, so this tests the entry's name and leaves
  // the position value open.
  EXPECT_EQ(plugin_calls[2].rfind("down2 ", 0), 0u);
  EXPECT_EQ(plugin_calls[3].rfind("jump2 ", 0), 0u);
  EXPECT_EQ(plugin_calls[4], "exit 99");
  // The older entries when the newer are missing.
  plugin_calls.clear();
  // With the newer pointers null the calls fall back to jump and down, which get the plain line
  // numbers 9 and 10.
  editor_plugin_hooks.jump2 = nullptr;
  editor_plugin_hooks.down2 = nullptr;
  editor_plugin_hooks.jump = Jump;
  editor_plugin_hooks.down = Down;
  JumpEditorToLine(EDITOR_PLUGIN, 9, 0);
  StepEditorLine(EDITOR_PLUGIN, 10);
  EXPECT_EQ(plugin_calls, (std::vector<std::string>{"jump 9", "down 10"}));
}

TEST_F(EditorFileTest, BuiltInKindsAreNeverDrivenAndLeftRunning) {
  plugin_calls.clear();
  settings.exec_program = "/bin/true";  // stands in for TeraPad
  settings.editor_kind = EDITOR_TERAPAD;
  InstallEditorHooks();
  run_hooks.jump_editor_to_line(5);  // not followed: nothing
  // Raised by hand, so that the next two calls are not turned away merely because no editor is
  // followed.
  editor_found = 1;
  StepEditorLine(EDITOR_TERAPAD, 3);
  CloseEditor(EDITOR_TERAPAD);
  EXPECT_TRUE(plugin_calls.empty());
}

TEST_F(EditorFileTest, CommandOpensTheProgramInTheEditor) {
  InstallEditorHooks();
  settings.exec_program = "notepad";
  nc_program.nc_file_path = "/w/p.nc";
  HandleMainCommand(NO_WINDOW, 32813, 0);
  ASSERT_EQ(headless_record.opened_files.size(), 1u);
  EXPECT_EQ(headless_record.opened_files[0], "/w/p.nc");
}

TEST_F(EditorFileTest, DefinitionFilesOpenInTheirOwnEditors) {
  settings.exec_program = "notepad";
  settings.definition_editors[EDITOR_CTL] = "/bin/true";
  OpenDefinitionFileInEditor(NO_WINDOW, EDITOR_CTL, "a.ctl");
  // The definition editor gets the name as given, whereas the notepad fallback below passes an
  // absolute path to the desktop.
  EXPECT_EQ(started_programs.back(), (std::vector<std::string>{"/bin/true", "a.ctl"}));
  OpenDefinitionFileInEditor(NO_WINDOW, EDITOR_TTL, "a.ttl");  // empty: the editor program
  ASSERT_EQ(headless_record.opened_files.size(), 1u);
  EXPECT_EQ(headless_record.opened_files[0], dir_ + "/a.ttl");
  OpenDefinitionFileInEditor(NO_WINDOW, 6, "x");  // no such editor
  // Still 1 from "a.ttl": an index without an editor does not fall back to exec_program.
  EXPECT_EQ(headless_record.opened_files.size(), 1u);
}

}  // namespace
