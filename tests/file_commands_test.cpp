// The file commands on the headless main window: loads and saves through
// scripted file dialogs, the plug-in load's pitch rules, the "STL CHECK"
// drawing, missing, damaged and unwritable files, and the files dropped
// onto the window with the refusal of loads pumped mid-run or mid-load.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/commands.h"
#include "app/file_commands.h"
#include "app/file_dialogs.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/types_app.h"
#include "display/gdi_objects.h"
#include "main_window_fixture.h"
#include "platform/dialog_host.h"
#include "platform/file_dialog.h"
#include "stl_test_support.h"
#include "platform/shell_helpers.h"
#include "workpiece/dmf_file.h"
#include "workpiece/grid_edits.h"
#include "workpiece/dmfz.h"
#include "workpiece/models.h"

namespace {

void FailOnUnscriptedFileDialog(const FileDialogRecord& d) {
  ADD_FAILURE() << "unexpected file dialog: " << Cp932ToUtf8(d.request.title);
}

constexpr const char* kWorkTitle = "被切削材定義ファイル";
constexpr const char* kSaveTitle = "形状データを保存";

class FileCommandsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    ResetFileDialogAnswers();
    UseScriptedFileDialogAnswers(FailOnUnscriptedFileDialog);
    ResetFileDialogState();
    model_loader_hooks[0] = ModelLoaderHooks();
  }
  void TearDown() override {
    EXPECT_EQ(CountUnusedFileDialogScripts(), 0);
    EXPECT_EQ(CountUnusedScriptedAnswers(), 0);
    ResetFileDialogAnswers();
    ResetFileDialogState();
    model_loader_hooks[0] = ModelLoaderHooks();
    safe_write_function = saved_write_;
    run_handler_active = 0;
    MainWindowFixture::TearDown();
  }
  void Start() {
    StartWindow();
    settings.sound_on = 0;
    settings.show_progress = 0;
  }
  int64_t Send(int32_t id, int64_t argument = 0) {
    return SendWindowMessage(main_window, MSG_COMMAND, static_cast<uint64_t>(id), argument);
  }
  void Drop(const std::vector<std::string>& names, uint64_t wparam = 0) {
    SendWindowMessage(main_window, MSG_DROP_FILES, wparam, StoreDroppedFiles(names));
  }
  // A small uneven workpiece written as `name` (the grid is then freed).
  std::string WriteWork(const std::string& name, double lift = 0) {
    grid_pitch = 1.0;
    grid_nx = 21, grid_ny = 11;
    grid_origin[0] = grid_origin[1] = 0, grid_origin[2] = -10;
    stock_top_corner[0] = 20, stock_top_corner[1] = 10, stock_top_corner[2] = 0;
    work_state = WORK_NONE;
    EXPECT_EQ(AllocWorkGrid(1), 1);
    RefreshGridDerivedValues();
    ResetBlockHeights();
    FillCutLineNumbers();
    FillCellAttributes();
    for (int32_t j = 0; j < grid_ny; ++j)
      for (int32_t i = 0; i < grid_nx; ++i) grid_heights[j * grid_nx + i] = static_cast<float>(-0.25 * i - lift);
    work_state = WORK_SURFACE;
    EXPECT_EQ(WriteDmfFile(Path(name)), 1);
    FreeWorkGrid();
    work_state = WORK_NONE;
    return Path(name);
  }
  std::string WriteStl(const std::string& name, bool binary) {
    auto facets = MakeHeightField(6, 0, 0, 2, [](double x, double y) { return 1 + 0.1 * x + 0.05 * y; });
    WriteFileBytes(Path(name), binary ? MakeBinaryStl(facets, false) : MakeAsciiStl(facets));
    return Path(name);
  }
  // The sample block with one marked height, to see it kept.
  void Work() {
    DefineSampleBlock();
    grid_heights[7] = -3.0f;
    work_state = WORK_SURFACE;
    kept_heights_ = grid_heights;
  }
  void ExpectWorkKept() {
    EXPECT_EQ(grid_heights, kept_heights_);
    ASSERT_NE(grid_heights, nullptr);
    EXPECT_EQ(grid_heights[7], -3.0f);
    EXPECT_EQ(grid_nx, 201);
  }
  bool BoxNamed(const std::string& text_part, const std::string& caption) {
    for (const MessageBoxRecord& b : message_box_log)
      if (b.text.find(text_part) != std::string::npos && b.caption == caption) return true;
    return false;
  }
  float* kept_heights_ = nullptr;
  WriteFunction saved_write_ = safe_write_function;
};

// The ending decides the format, whatever filter was chosen.
TEST_F(FileCommandsTest, DialogLoadsByTheNamesEnding) {
  Start();
  struct Case {
    const char* name;
    int binary;
    int32_t index;
    int32_t format;
  };
  const Case cases[] = {{"part.stl", 0, 1, 2}, {"bin.STL", 1, 3, 3}, {"x.DME", 1, 2, 101}, {"w.DMF", -1, 2, 1}};
  for (const Case& c : cases) {
    const std::string path = c.binary < 0 ? WriteWork(c.name) : WriteStl(c.name, c.binary);
    ScriptFileDialog(kWorkTitle, path, c.index);
    Send(32784);
    EXPECT_EQ(last_work_load_result, WORK_LOAD_DONE) << c.name << " " << last_work_load_error;
    EXPECT_EQ(file_commands.load_format, c.format) << c.name;
    EXPECT_NE(work_state, WORK_NONE) << c.name;
    EXPECT_EQ(file_commands.file_preset, 0);
    EXPECT_EQ(file_dialog_state.open_filter_index[OPEN_WORKPIECE], c.index);
    EXPECT_EQ(file_commands.image_proposed_name, GetPathFileName(c.name, 0));
    EXPECT_EQ(settings.dmf_dir, dir_ + "/");
  }
  EXPECT_EQ(grid_nx, 21);
  // The next dialog opens in the folder the last one chose.
  ScriptFileDialogCancel(kWorkTitle);
  Send(32784);
  EXPECT_EQ(file_dialog_log.back().request.folder, dir_ + "/");
}

// The system's names are UTF-8: a CP932 name with kana and a blank (as a
// dialog or a drop gives it) names the same file.
TEST_F(FileCommandsTest, AWorkpieceNamedWithKanaAndABlankLoads) {
  Start();
  const std::string cp932 = Path("ワーク 1.DMF");
  std::filesystem::rename(WriteWork("plain_name.DMF"), ToOsPath(cp932));
  ScriptFileDialog(kWorkTitle, cp932, 1);
  Send(32784);
  EXPECT_EQ(last_work_load_result, WORK_LOAD_DONE) << last_work_load_error;
  EXPECT_EQ(grid_nx, 21);
  EXPECT_EQ(file_commands.image_proposed_name, "ワーク 1");
}

TEST_F(FileCommandsTest, PlainDmfzIsRefusedAndTheWorkAndPresetAreNotLeft) {
  Start();
  const std::string plain = WriteWork("plain.DMFZ");
  Work();
  ScriptFileDialog(kWorkTitle, plain, 1);
  ScriptMessageAnswer(ANSWER_OK, "Broken Data?", "Warning");
  Send(32784);
  ExpectWorkKept();
  EXPECT_TRUE(BoxNamed("plain.DMFZ", "Warning"));
  // From a preset path (a drop, the command line) the preset is used up.
  file_commands.work_file_path = plain;
  file_commands.file_preset = 1;
  ScriptMessageAnswer(ANSWER_OK, "Broken Data?", "Warning");
  Send(32784);
  ExpectWorkKept();
  EXPECT_EQ(file_commands.file_preset, 0);
}

TEST_F(FileCommandsTest, CancelKeepsTheWork) {
  Start();
  Work();
  ScriptFileDialogCancel(kWorkTitle);
  Send(32784);
  ExpectWorkKept();
  EXPECT_EQ(last_work_load_result, WORK_LOAD_SKIPPED);
  // The mode dialogs' Cancel also ends the command and clears the mode.
  const std::string w = WriteWork("w.DMF");
  Work();
  file_command_hooks.swing_dialog = [](WindowId) { return 0; };
  ScriptFileDialog(kWorkTitle, w, 1);
  Send(32850);
  ExpectWorkKept();
  EXPECT_EQ(swing_load, 0);
  file_command_hooks.reverse_dialog = [](WindowId) { return 0; };
  ScriptFileDialog(kWorkTitle, w, 1);
  Send(32785);
  ExpectWorkKept();
  EXPECT_EQ(file_dialog_state.reverse_load, 0);
}

int32_t format_seen_by_dialog = 0;

TEST_F(FileCommandsTest, SwungAndReversedLoadsNameTheirOkButton) {
  Start();
  english_texts = 1;
  const std::string w = WriteWork("w.DMF");
  // The reverse dialog sees the format by the name, not the filter index.
  const std::string stl = WriteStl("r.stl", false);
  file_command_hooks.reverse_dialog = [](WindowId) {
    format_seen_by_dialog = file_commands.load_format;
    flip_direction = 1;
    return 1;
  };
  ScriptFileDialog("DMF", stl, 3);
  Send(32785);
  EXPECT_EQ(file_dialog_log.back().request.ok_text, "&Reverse");
  EXPECT_EQ(format_seen_by_dialog, 2);
  EXPECT_EQ(last_work_load_result, WORK_LOAD_DONE);
  EXPECT_EQ(file_dialog_state.reverse_load, 0);
  // Reversed in X: the DMF's slope falls the other way.
  ScriptFileDialog("DMF", w, 3);
  Send(32785);
  ASSERT_EQ(last_work_load_result, WORK_LOAD_DONE);
  const float reversed_first = grid_heights[0], reversed_last = grid_heights[grid_nx - 1];
  // Swung: the swing dialog (235) confirmed as it opens.
  ScriptDialog(235, {DialogClick(1)});
  ScriptFileDialog("DMF", w, 1);
  Send(32850);
  EXPECT_EQ(CountUnusedDialogScripts(), 0);
  EXPECT_EQ(file_dialog_log.back().request.ok_text, "&GO");
  EXPECT_EQ(last_work_load_result, WORK_LOAD_DONE);
  EXPECT_EQ(swing_load, 0);
  // A plain load offers no OK text of its own.
  ScriptFileDialog("DMF", w, 1);
  Send(32784);
  EXPECT_EQ(file_dialog_log.back().request.ok_text, "");
  EXPECT_FLOAT_EQ(grid_heights[0], 0.0f);
  EXPECT_FLOAT_EQ(grid_heights[grid_nx - 1], -5.0f);
  // The reversed load had turned the slope over.
  EXPECT_NE(reversed_first, grid_heights[0]);
  EXPECT_NE(reversed_last, grid_heights[grid_nx - 1]);
}

double plugin_pitch = 0;
int32_t plugin_ok = 1;

void InstallLoaderPlugin() {
  static int module = 0;
  plugin_filters.loader[0].module = &module;
  std::strcpy(plugin_filters.loader[0].extensions, ".abc");
  std::strcpy(plugin_filters.loader[0].description, "ABC");
  file_command_hooks.loader_slot_of = [](std::string_view name) {
    return EndsWithIgnoreCaseAscii(name, ".abc") ? 0 : -1;
  };
  ModelLoaderHooks& h = model_loader_hooks[0];
  h.parameter = [] { return plugin_ok; };
  h.get_box = [](const char*, double* top, double* origin, double* pitch) {
    top[0] = 10, top[1] = 5, top[2] = 0;
    origin[0] = 0, origin[1] = 0, origin[2] = -5;
    *pitch = plugin_pitch;
    return 1;
  };
  h.load_grid = [](const char*, double*, int32_t* nx, int32_t* ny, float* heights, uint8_t*, int32_t*, int64_t) {
    for (int32_t k = 0; k < *nx * *ny; ++k) heights[k] = k == 0 ? -1.0f : 0.0f;
    return 1;
  };
}

TEST_F(FileCommandsTest, PluginPitchZeroIsAutomaticAndNegativeCancels) {
  Start();
  InstallLoaderPlugin();
  Work();
  struct Case {
    double pitch;
    int32_t ok;
    bool loads;
  };
  for (const Case& c : {Case{-1, 1, false}, Case{0.5, 0, false}, Case{0, 1, true}, Case{0.5, 1, true}}) {
    plugin_pitch = c.pitch;
    plugin_ok = c.ok;
    file_commands.work_file_path = Path("m.abc");
    file_commands.file_preset = 1;
    Send(32784);
    EXPECT_EQ(file_commands.file_preset, 0);
    if (!c.loads) {
      ExpectWorkKept();
      continue;
    }
    EXPECT_EQ(file_commands.load_format, 6);
    ASSERT_GT(grid_pitch, 0);
    if (c.pitch > 0) {
      EXPECT_EQ(grid_pitch, 0.5);
      EXPECT_EQ(grid_nx, 21);  // trunc(10 / 0.5 + 1.5)
      EXPECT_EQ(grid_ny, 11);
    }
    EXPECT_EQ(work_state, WORK_SURFACE);  // one node differs
    EXPECT_EQ(stock_top_corner[2], 0.0);
    EXPECT_EQ(control_point[2], 0.0);
    Work();
  }
  // The dialog lists the plug-in after the three fixed entries.
  ScriptFileDialogCancel(kWorkTitle);
  Send(32784);
  EXPECT_NE(file_dialog_log.back().request.filter.find("ABC\0*.abc\0\0", 0, 11), std::string::npos);
}

TEST_F(FileCommandsTest, ImageSaveProposesTheLoadedName) {
  Start();
  file_commands.work_file_path = "C:\\w\\part.dmf";
  file_commands.file_preset = 1;
  ScriptMessageAnswer(ANSWER_OK, "part.dmf", "被切削材データが存在しません");
  Send(32784);
  EXPECT_EQ(file_commands.image_proposed_name, "part");
  EXPECT_EQ(last_work_load_result, WORK_LOAD_NOT_FOUND);
}

int64_t RedPixels() {
  int64_t n = 0;
  const Surface& s = window_dc.surface;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) n += s.pixels[static_cast<size_t>(y) * s.stride + x] == 0x00FF0000u;
  return n;
}

TEST_F(FileCommandsTest, StlCheckDrawsTheFacetsInRed) {
  Start();
  const std::string stl = WriteStl("c.stl", false);
  settings.stl_check = 0;
  ScriptFileDialog(kWorkTitle, stl, 2);
  Send(32784);
  const int64_t without = RedPixels();
  settings.stl_check = 1;
  ScriptFileDialog(kWorkTitle, stl, 2);
  Send(32784);
  const int64_t with = RedPixels();
  EXPECT_GT(with, without + 100);
  // A DMF draws nothing of the kind.
  const std::string w = WriteWork("w.DMF");
  ScriptFileDialog(kWorkTitle, w, 1);
  Send(32784);
  EXPECT_LT(RedPixels(), with - 100);
}

TEST_F(FileCommandsTest, MissingAndDamagedFilesAreNamedAndKeepTheWork) {
  Start();
  Work();
  // Missing.
  ScriptFileDialog(kWorkTitle, Path("gone.DMF"), 1);
  ScriptMessageAnswer(ANSWER_OK, "gone.DMF", "被切削材データが存在しません");
  Send(32784);
  // Damaged in the header (cut short): seen before the grid is replaced.
  const std::string bytes = ReadFileBytes(WriteWork("cut.DMF"));
  WriteFileBytes(Path("cut.DMF"), bytes.substr(0, bytes.size() / 2));
  Work();
  ScriptFileDialog(kWorkTitle, Path("cut.DMF"), 1);
  ScriptMessageAnswer(ANSWER_OK, "cut.DMF", "Warning");
  Send(32784);
  ExpectWorkKept();
  // An STL of no known form.
  WriteFileBytes(Path("junk.stl"), "nothing here");
  ScriptFileDialog(kWorkTitle, Path("junk.stl"), 2);
  UseBatchMessageAnswers([](const MessageBoxRecord&) {});
  Send(32784);
  EXPECT_EQ(last_work_load_result, WORK_LOAD_FAILED);
  EXPECT_FALSE(message_box_log.empty());
  UseScriptedMessageAnswers(FailOnUnscripted);
}

long FailingWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(FileCommandsTest, UnwritableSavesReportAndKeepTheOldFile) {
  Start();
  Work();
  const std::string old_bytes = "old contents";
  // A read-only file, a folder, a failing disk.
  WriteFileBytes(Path("ro.DMF"), old_bytes);
  ASSERT_EQ(::chmod(Path("ro.DMF").c_str(), 0444), 0);
  std::filesystem::create_directory(Path("dir.DMF"));
  WriteFileBytes(Path("full.DMF"), old_bytes);
  for (const char* name : {"ro.DMF", "dir.DMF", "full.DMF"}) {
    if (std::string(name) == "full.DMF") safe_write_function = FailingWrite;
    ScriptFileDialog(kSaveTitle, Path(name), 1);
    ScriptMessageAnswer(ANSWER_OK, name, "Disk Over?");
    Send(32786);
    EXPECT_EQ(last_work_save_result, 0) << name;
    safe_write_function = saved_write_;
  }
  EXPECT_EQ(ReadFileBytes(Path("ro.DMF")), old_bytes);
  EXPECT_EQ(ReadFileBytes(Path("full.DMF")), old_bytes);
  EXPECT_TRUE(std::filesystem::is_directory(Path("dir.DMF")));
  ExpectWorkKept();
  // No temporary file is left behind.
  for (const std::string& f : ListFolder(dir_)) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

TEST_F(FileCommandsTest, InteractiveSavesCompressDmfzAndAddTheExtension) {
  Start();
  Work();
  WriteFileBytes(Path("tmp.dmf"), "the user's own");
  // "x.DMFZ" under the DMF entry is written compressed and loads again.
  ScriptFileDialog(kSaveTitle, Path("x.DMFZ"), 1);
  Send(32786);
  EXPECT_EQ(last_work_save_result, 1);
  EXPECT_EQ(IsCompressedDmfFile(Path("x.DMFZ")), 1);
  // A bare name gets the chosen entry's extension.
  ScriptFileDialog(kSaveTitle, Path("typed"), 1);
  Send(32786);
  ASSERT_TRUE(std::filesystem::exists(Path("typed.DMF")));
  // The same bytes as the batch save of the same work.
  file_commands.save_path = Path("batch.DMF");
  Send(32786, 1);
  EXPECT_EQ(ReadFileBytes(Path("typed.DMF")), ReadFileBytes(Path("batch.DMF")));
  // The proposed name is the loaded file's name without its extension.
  ScriptFileDialog(kWorkTitle, Path("x.DMFZ"), 1);
  Send(32784);
  ASSERT_EQ(last_work_load_result, WORK_LOAD_DONE) << last_work_load_error;
  EXPECT_EQ(grid_heights[7], -3.0f);
  ScriptFileDialogCancel(kSaveTitle);
  Send(32786);
  EXPECT_EQ(file_dialog_log.back().request.file_name, "x");
  EXPECT_EQ(ReadFileBytes(Path("tmp.dmf")), "the user's own");
}

TEST_F(FileCommandsTest, DefinitionFilesAndPointNcByDialog) {
  Start();
  std::filesystem::create_directory(Path("defs"));
  std::filesystem::copy_file(Path("SAMPLE.TTL"), Path("defs/OTHER.TTL"));
  ScriptFileDialog("工具設定ファイル", Path("defs/OTHER.TTL"), 1);
  Send(32781);
  EXPECT_EQ(definition_files.tool_file_path, Path("defs/OTHER.TTL"));
  EXPECT_EQ(settings.ttl_dir, Path("defs"));
  ScriptFileDialogCancel("コントローラ定義ファイル");
  const std::string ctl = definition_files.controller_file_path;
  Send(32782);
  EXPECT_EQ(definition_files.controller_file_path, ctl);
  ScriptFileDialog("機械定義ファイル", Path("VMC_3AXIS.MTL"), 1);
  Send(32783);
  EXPECT_EQ(definition_files.machine_file_path, Path("VMC_3AXIS.MTL"));
  // The picked-point program proposes "kiruta" and gets ".NC".
  DefineSampleBlock();
  picked_points.count = 2;
  for (int k = 0; k < 3; ++k) picked_points.points[0][k] = picked_points.points[1][k] = 1.0f;
  ScriptFileDialog("NCデータを保存", Path("pts"), 1);
  Send(32793);
  EXPECT_EQ(file_dialog_log.back().request.file_name, "kiruta");
  EXPECT_TRUE(std::filesystem::exists(Path("pts.NC")));
}

// Drops: one pass per kind, the first file of each, in the order machine,
// controller, tool, colours, workpiece, NC program.
TEST_F(FileCommandsTest, DroppedFilesAreTakenOnePassPerKind) {
  Start();
  std::filesystem::copy_file(Path("pocket.nc"), Path("second.nc"));
  const std::string w = WriteWork("drop.DMF");
  Drop({Path("second.nc"), Path("SAMPLE.TTL"), w, Path("FANUC_1000.CTL"), Path("VMC_3AXIS.MTL")});
  // No dialog, no question about the workpiece.
  EXPECT_TRUE(file_dialog_log.empty());
  EXPECT_EQ(definition_files.tool_file_path, Path("SAMPLE.TTL"));
  EXPECT_EQ(definition_files.controller_file_path, Path("FANUC_1000.CTL"));
  EXPECT_EQ(definition_files.machine_file_path, Path("VMC_3AXIS.MTL"));
  EXPECT_EQ(last_work_load_result, WORK_LOAD_DONE);
  EXPECT_EQ(grid_nx, 21);
  EXPECT_EQ(nc_program.nc_file_path, Path("second.nc"));
  EXPECT_EQ(file_commands.file_preset, 0);
  EXPECT_EQ(file_commands.work_dropped, 0);
  // Of two programs only the first; a ".DME" is a program here.
  std::filesystem::copy_file(Path("pocket.nc"), Path("prog.DME"));
  Drop({Path("prog.DME"), Path("pocket.nc")});
  EXPECT_EQ(nc_program.nc_file_path, Path("prog.DME"));
  EXPECT_EQ(grid_nx, 21);
}

TEST_F(FileCommandsTest, CtrlDropMakesTheBasicModelOnlyWithAWorkpiece) {
  Start();
  const std::string w = WriteWork("basis.DMF");
  settings.basic_model_path.clear();
  Drop({w}, BUTTON_CONTROL);
  EXPECT_EQ(work_state, WORK_NONE);
  EXPECT_EQ(settings.basic_model_path, "");
  EXPECT_EQ(file_commands.file_preset, 0);
  const std::string other = WriteWork("work.DMF", 1.0);
  Drop({other});
  ASSERT_NE(work_state, WORK_NONE);
  Drop({w}, BUTTON_CONTROL);
  EXPECT_EQ(settings.basic_model_path, w);
  EXPECT_TRUE(BasicModelHeld());
  EXPECT_FLOAT_EQ(grid_heights[0], -1.0f);  // the work itself is unchanged
}

std::string dropped_mid_load;

TEST_F(FileCommandsTest, LoadsPumpedMidRunOrMidLoadAreRefused) {
  Start();
  const std::string w = WriteWork("late.DMF");
  Work();
  // A run on the stack: neither a drop nor the command itself (as a batch
  // step or a module would send it) replaces the grid.
  run_handler_active = 1;
  Drop({w});
  file_commands.work_file_path = w;
  file_commands.file_preset = 1;
  DispatchCommand(main_window, 32784, 0);
  run_handler_active = 0;
  ExpectWorkKept();
  file_commands.file_preset = 0;
  // A drop that arrives while a load is under way (here from its reverse
  // dialog's loop): the load goes on with its own file, the drop's is not
  // loaded under it.
  dropped_mid_load = w;
  file_command_hooks.reverse_dialog = [](WindowId window) {
    SendWindowMessage(window, MSG_DROP_FILES, 0, StoreDroppedFiles({dropped_mid_load}));
    return 1;
  };
  const std::string stl = WriteStl("chosen.stl", false);
  ScriptFileDialog(kWorkTitle, stl, 2);
  Send(32785);
  EXPECT_EQ(last_work_load_result, WORK_LOAD_DONE);
  EXPECT_EQ(file_commands.work_file_path, stl);
  EXPECT_EQ(file_commands.load_format, 2);
  EXPECT_EQ(file_commands.file_preset, 0);
  // Not the dropped DMF's grid (20 mm long; the model is 10 mm).
  EXPECT_LT(grid_origin[0] + (grid_nx - 1) * grid_pitch, 15.0);
  // The command itself, sent mid-load by another module, is refused too.
  file_command_hooks.reverse_dialog = [](WindowId window) {
    const std::string keep = file_commands.work_file_path;
    file_commands.work_file_path = dropped_mid_load;
    file_commands.file_preset = 1;
    DispatchCommand(window, 32784, 0);
    EXPECT_EQ(file_commands.file_preset, 1);  // untouched: refused before it began
    file_commands.file_preset = 0;
    file_commands.work_file_path = keep;
    return 1;
  };
  ScriptFileDialog(kWorkTitle, stl, 2);
  Send(32785);
  EXPECT_EQ(last_work_load_result, WORK_LOAD_DONE);
  EXPECT_LT(grid_origin[0] + (grid_nx - 1) * grid_pitch, 15.0);
}

// A paused run lets go of the grid first: it is abandoned, then the
// dropped workpiece loads.
TEST_F(FileCommandsTest, ALoadWhileARunIsPausedAbandonsTheRun) {
  Start();
  const std::string w = WriteWork("next.DMF");
  DefineSampleBlock();
  stop_mode = STOP_SINGLE_BLOCK;
  Send(CMD_RUN_CUT);
  ASSERT_EQ(run_in_progress, 1);
  ASSERT_TRUE(IsRunPaused());
  UseBatchMessageAnswers([](const MessageBoxRecord&) {});
  Drop({w});
  UseScriptedMessageAnswers(FailOnUnscripted);
  EXPECT_EQ(run_in_progress, 0);
  EXPECT_EQ(last_work_load_result, WORK_LOAD_DONE);
  EXPECT_EQ(grid_nx, 21);
}

TEST_F(FileCommandsTest, ANameWithoutACp932FormIsRefusedByName) {
  Start();
  Work();
  ScriptMessageAnswer(ANSWER_OK, "a?b.DMF");
  Drop({Path("a?b.DMF")});
  ExpectWorkKept();
}

}  // namespace
