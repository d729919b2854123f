// Reading "kiruta.ini": where the file is found, every key of a full
// fixture, the value rules of single keys, the keys that the command line
// replaces, and the same results under a comma-decimal locale.
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>

#include "app/settings.h"
#include "common/types_app.h"
#include "common/types_definitions.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_cutting.h"
#include "common/types_run.h"
#include "common/types_tool.h"
#include "common/types_view.h"
#include "test_support.h"

namespace {

// Red sits in the low byte, so Rgb(255, 0, 128) is 255 + 0 + 8388608 = 8388863, and white is the
// 16777215 that FullFixture writes as a plain number. An argument above 255 would carry into the
// next channel.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r + 256 * g + 65536 * b; }

// The settings, the command line state and the program path are process-wide globals, so each test
// has to start from a reset and leave one behind. The tests expect the temporary directory as
// current directory, and its "prog" subdirectory plays the program directory.
class SettingsReadTest : public TempDirTest {
 protected:
  // The base class goes first because the directory made here is named through Path(). A test that
  // changes nothing else can call ReadSettings() directly, since Fresh() has already run.
  void SetUp() override {
    TempDirTest::SetUp();
    ::mkdir(Path("prog").c_str(), 0700);
    Fresh();
  }
  void TearDown() override {
    // These globals outlive the fixture object, so without this a later test in the same process
    // could see this test's program path or command line flags.
    settings_program_path.clear();
    command_line = CommandLineState{};
    ResetSettings();
    TempDirTest::TearDown();
  }
  // Removes what an earlier read or a test's own preparation left in memory, but touches no files
  // on disk. It also wipes the command line state, so a test must fill command_line after this
  // call, not before.
  void Fresh() {
    ResetSettings();
    command_line = CommandLineState{};
    // Only the directory part matters to the expected results; no file of this name is created.
    settings_program_path = Path("prog/kiruta");
    // Has to follow ResetSettings(), and pins the count so that results do not depend on the host.
    // With 6 processors "threadnc=ON" gives 6 bands and 5 worker threads.
    settings.processor_count = 6;
  }
  // Makes the text the whole settings file, replacing the one of an earlier call, and reads it
  // from a reset state. Anything a caller prepared in settings or command_line is lost, which is
  // why CommandLineValuesSkipTheirKeys does these steps by hand.
  void ReadText(const std::string& ini) {
    Fresh();
    WriteFileBytes(Path("kiruta.ini"), ini);
    ReadSettings();
  }
  // The trailing slash lets expected paths be built by plain concatenation, and it is also part of
  // the expected current_dir.
  std::string Cwd() const { return dir_ + "/"; }
};

// Nothing is written to disk, so every value here is a default or derived from the two
// directories. Changing a default in the reader has to be matched here.
TEST_F(SettingsReadTest, DefaultsWithoutAFile) {
  ReadSettings();
  EXPECT_EQ(settings.current_dir, Cwd());
  EXPECT_EQ(settings.program_dir, Cwd() + "prog/");
  // Not in the current directory: the program directory's path is kept for
  // the save at exit.
  EXPECT_EQ(settings.file_name_buffer, Cwd() + "prog/kiruta.ini");
  EXPECT_EQ(settings.ttl_dir, Cwd());
  EXPECT_EQ(settings.dmf_last_dir, Cwd());
  EXPECT_EQ(settings.tool_file_path, Cwd() + "prog/atc.ttl");
  EXPECT_EQ(settings.controller_file_path, Cwd() + "prog/vezir.ctl");
  EXPECT_EQ(settings.machine_file_path, Cwd() + "prog/vrelk.mtl");
  // Only the directory prefix is built with slashes; the backslash inside the default help file
  // name stays as it is.
  EXPECT_EQ(settings.help_file_path, Cwd() + "prog/HELP\\index.htm");
  EXPECT_EQ(settings.grid_share_name, "VUZIZAZID");
  EXPECT_EQ(settings.sync_share_name, "REVOVAZOZO");
  EXPECT_EQ(settings.verify_suffix, "txt");
  EXPECT_EQ(settings.opt_nc_suffix, "ONC");
  EXPECT_EQ(settings.exec_program, "notepad");
  EXPECT_EQ(settings.exec_option, "%1");
  EXPECT_EQ(settings.exec_macro_name, "KIRUTAJUMP.MAC");
  EXPECT_EQ(settings.definition_editors[EDITOR_MON], "notepad");
  EXPECT_EQ(settings.exec_macro_no, -1);
  EXPECT_DOUBLE_EQ(settings.grid_pitch, 1.0);
  EXPECT_DOUBLE_EQ(settings.work_pitch_input, 1.0);
  EXPECT_DOUBLE_EQ(settings.move_pitch, 1.0);
  EXPECT_EQ(settings.interference_mode, 1);
  EXPECT_EQ(settings.arbor_check_mode, 3);
  EXPECT_EQ(settings.show_result_path, 1);
  EXPECT_EQ(settings.sound_on, 0);
  EXPECT_EQ(settings.optimize_drawing, 1);
  EXPECT_EQ(settings.detail_display_mode, 2);
  EXPECT_EQ(settings.tool_table_capacity, 200);
  EXPECT_EQ(settings.colours.pen_colours[0], Rgb(127, 127, 255));
  EXPECT_EQ(settings.colours.pen_colours[7], Rgb(255, 0, 127));
  EXPECT_EQ(settings.colours.background_colour, Rgb(255, 255, 255));
  EXPECT_EQ(settings.colours.up_cut_colour, Rgb(106, 181, 181));
  EXPECT_DOUBLE_EQ(settings.rapid_feedrate, 999999999.0);
  EXPECT_DOUBLE_EQ(settings.work_box_max[2], 30);
  EXPECT_DOUBLE_EQ(settings.initial_block_size[1], 200);
  EXPECT_DOUBLE_EQ(settings.specified_point[2], 100);
  EXPECT_FLOAT_EQ(settings.escape_height, 3.0f);
  EXPECT_FLOAT_EQ(settings.view_angle_a, 315.0f);
  // The value that remains when no key supplies a coordinate. An empty "Y=" in SingleKeyRules ends
  // with the same -1.
  EXPECT_EQ(settings.window_placement[0], -1);
  EXPECT_EQ(settings.window_show_cmd, 1);
  EXPECT_EQ(settings.worker_bands, 0);
  EXPECT_EQ(settings.offset_threads_count, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // option is left open.
  EXPECT_EQ(settings.exec_self_option.rfind("/X2 ", 0), 0u);
  EXPECT_EQ(settings.basic_model_requested, 0);
  EXPECT_TRUE(settings.basic_model_path.empty());
  // The check modes reach their globals.
  EXPECT_EQ(interference_mode, 1);
  EXPECT_EQ(arbor_check_mode, 3);
  EXPECT_EQ(stop_on_interference, 0);
}

// The two files carry different capacities, 10 and 20, neither of them the default 200, so the
// number alone tells which file was read.
TEST_F(SettingsReadTest, FileInTheCurrentDirectoryWins) {
  WriteFileBytes(Path("prog/kiruta.ini"), "[Define]\nMAX MAGAZINE=10\n");
  WriteFileBytes(Path("kiruta.ini"), "[Define]\nMAX MAGAZINE=20\n");
  ReadSettings();
  EXPECT_EQ(settings.file_name_buffer, Cwd() + "kiruta.ini");
  EXPECT_EQ(settings.tool_table_capacity, 20);
  // Without the current directory's file the program directory's is read.
  ::unlink(Path("kiruta.ini").c_str());
  // The first read left 20 and its file name in the settings; the reset makes sure that the second
  // result comes from the second read alone.
  Fresh();
  ReadSettings();
  EXPECT_EQ(settings.file_name_buffer, Cwd() + "prog/kiruta.ini");
  EXPECT_EQ(settings.tool_file_path, Cwd() + "prog/atc.ttl");
  EXPECT_EQ(settings.tool_table_capacity, 10);
}

// The file in "prog" has the same last name as the one asked for. If the reader dropped "sub\\"
// and went on searching, the capacity would be 10; the default 200 shows that nothing was read,
// while the joined path is still kept.
TEST_F(SettingsReadTest, NamedFileWithSeparatorIsNotLookedForElsewhere) {
  WriteFileBytes(Path("prog/other.ini"), "[Define]\nMAX MAGAZINE=10\n");
  command_line.settings_file_given = 1;
  command_line.settings_file_name = "sub\\other.ini";
  ReadSettings();
  EXPECT_EQ(settings.file_name_buffer, Cwd() + "sub\\other.ini");
  EXPECT_EQ(settings.tool_table_capacity, 200);
  // A bare name from the command line follows the usual search.
  Fresh();
  // Fresh() has cleared the command line state, so the flag and the name must both be set again.
  command_line.settings_file_given = 1;
  command_line.settings_file_name = "other.ini";
  ReadSettings();
  EXPECT_EQ(settings.file_name_buffer, Cwd() + "prog/other.ini");
  EXPECT_EQ(settings.tool_table_capacity, 10);
}

TEST_F(SettingsReadTest, HelpFileRelativeWhenPresent) {
  ::mkdir(Path("HELP").c_str(), 0700);
  // The file is created with a slash but expected back with a backslash, so the presence check has
  // to accept the backslash as a separator on this platform. When the file is found the path stays
  // relative, unlike the absolute path in DefaultsWithoutAFile.
  WriteFileBytes(Path("HELP/index.htm"), "<html></html>");
  ReadSettings();
  EXPECT_EQ(settings.help_file_path, "HELP\\index.htm");
}

TEST_F(SettingsReadTest, FullFixture) {
  ::mkdir(Path("tools").c_str(), 0700);
  ::mkdir(Path("work").c_str(), 0700);
  // Empty files are enough, because only their presence decides the path. Without this one the
  // table's path would fall back to the program directory, as "c.ttl" does in SearchOrder.
  WriteFileBytes(Path("tools/mill.ttl"), "");
  WriteFileBytes(Path("work/base.dmf"), "");
  WriteFileBytes(Path("kiruta.ini"), ReadFileBytes(TestDataPath("settings/full.ini")));
  ReadSettings();
  const Settings& s = settings;
  // The tool tables are allocated for "MAX MAGAZINE" tools plus slot 0.
  EXPECT_EQ(tool_table_capacity, 50);
  EXPECT_EQ(tool_shapes.size(), 51u);
  // Table
  EXPECT_EQ(s.ttl_dir, "tools");
  EXPECT_EQ(s.tool_file_path, "tools/mill.ttl");
  // A name that holds a separator is joined to the current directory without a search, so it gets
  // this path although no such file exists. The machine file below has no match on disk and ends
  // in the program directory.
  EXPECT_EQ(s.controller_file_path, Cwd() + "sub\\fanuc.ctl");
  EXPECT_EQ(s.machine_file_path, Cwd() + "prog/vrelk.mtl");
  // DMFdata
  EXPECT_EQ(s.dmf_dir, "work\\");
  EXPECT_EQ(s.dmf_last_dir, "work\\");
  EXPECT_EQ(s.dmf_save_level, 3);
  EXPECT_EQ(s.keep_undo_layer, 0);
  EXPECT_EQ(s.keep_line_numbers, 0);
  EXPECT_EQ(s.stl_filter, 1);
  EXPECT_EQ(s.bottom_filter, 0);
  EXPECT_EQ(s.dmf_int_heights, 1);
  EXPECT_DOUBLE_EQ(s.work_box_min[1], -20.5);
  EXPECT_DOUBLE_EQ(s.work_box_max[2], 40.25);
  EXPECT_EQ(s.initial_block_side[0], 1);
  EXPECT_EQ(s.initial_block_side[1], 1);
  EXPECT_EQ(s.initial_block_side[2], 1);
  EXPECT_DOUBLE_EQ(s.initial_block_size[2], 60);
  EXPECT_DOUBLE_EQ(s.initial_block_margins[2][1], 6);
  EXPECT_EQ(s.basic_model_requested, 1);  // from "BASIC DMF", "BASIC MODEL" being absent
  EXPECT_EQ(s.basic_model_path, "work\\base.dmf");
  EXPECT_EQ(s.share_mode, 1);
  EXPECT_EQ(s.grid_share_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678");  // 35 characters
  EXPECT_EQ(s.redraw_every_blocks, 7);
  // OUTPUTdata
  EXPECT_EQ(s.verify_suffix, "verylongs");  // 9 characters
  EXPECT_EQ(s.length_append, 1);
  EXPECT_EQ(s.verify_append, 0);
  EXPECT_EQ(s.length_naming, 2);
  EXPECT_EQ(s.verify_naming, 1);
  EXPECT_EQ(s.machine_type, 2);
  EXPECT_EQ(s.log_dir, "");
  // Optimize
  EXPECT_EQ(s.v_value_torque, 1);
  EXPECT_EQ(s.opt_cut_mode, 2);
  EXPECT_EQ(s.opt_aircut_mode, 2);
  EXPECT_EQ(s.cut_data_mode, 4);
  EXPECT_EQ(s.cut_data_suffix_txt, "abcdefghijklmno");  // 15 characters
  EXPECT_EQ(s.cut_data_suffix_bin, "BIN");
  EXPECT_EQ(s.opt_nc_mode, 0);
  EXPECT_FLOAT_EQ(s.approach_distance, 0.0f);
  EXPECT_FLOAT_EQ(s.escape_width, 1.5f);  // the first number of the value
  EXPECT_FLOAT_EQ(s.escape_height, 7.25f);
  EXPECT_EQ(s.peak_filter, 0);
  // Define
  EXPECT_NEAR(s.light_vector[0], 0.0, 1e-12);
  EXPECT_NEAR(s.light_vector[1], -0.6, 1e-12);
  EXPECT_NEAR(s.light_vector[2], 0.8, 1e-12);
  EXPECT_NEAR(s.light_azimuth, 270.0, 1e-9);
  EXPECT_NEAR(s.light_polar, std::asin(0.6) * 180.0 / 3.14159265358979323846, 1e-9);
  EXPECT_EQ(s.optimize_drawing, 0);
  EXPECT_FLOAT_EQ(s.optimize_dots, 1.0f);
  EXPECT_EQ(s.detail_display_mode, 1);
  EXPECT_EQ(s.target_area_on, 1);
  EXPECT_DOUBLE_EQ(s.target_area[5], 6);
  EXPECT_EQ(s.colour_mode, 1);
  EXPECT_EQ(s.tool_top_colour_mode, 0);
  EXPECT_EQ(s.colours.pen_colours[0], 16777215u);
  EXPECT_EQ(s.colours.pen_colours[3], Rgb(255, 0, 128));
  EXPECT_EQ(s.colours.background_colour, 0u);
  EXPECT_FLOAT_EQ(s.work_margin[1], 2.5f);
  EXPECT_DOUBLE_EQ(s.control_point[0], 1.5);
  EXPECT_DOUBLE_EQ(s.control_point[2], 30);
  EXPECT_EQ(s.new_control_point_mode, 2);
  EXPECT_EQ(s.new_control_point_mode_d, 0);
  EXPECT_DOUBLE_EQ(s.specified_point[1], 8);
  EXPECT_DOUBLE_EQ(s.specified_point[2], 0);
  EXPECT_EQ(s.tool_base_point, 4);
  EXPECT_DOUBLE_EQ(s.grid_pitch, 0.5);
  EXPECT_EQ(s.auto_move_pitch, 1);
  EXPECT_DOUBLE_EQ(s.auto_move_pitch_factor, 2.0);
  // Derived, not read: the automatic factor 2.0 times the grid pitch 0.5. The grid pitch must
  // therefore be settled before the move pitch is worked out.
  EXPECT_DOUBLE_EQ(s.move_pitch, 1.0);
  EXPECT_EQ(s.welding_pen, 3);
  EXPECT_EQ(s.interference_mode, 2);
  EXPECT_EQ(s.arbor_check_mode, 2);
  EXPECT_EQ(s.height_check_mode, 3);
  EXPECT_EQ(s.chip_check_mode, 2);
  EXPECT_EQ(s.spindle_check_mode, 2);
  EXPECT_EQ(s.spindle_range_given, 1);
  EXPECT_DOUBLE_EQ(s.spindle_min, 100);
  EXPECT_DOUBLE_EQ(s.spindle_max, 2000.5);
  // One flag serves several checks. In SingleKeyRules it is raised by "ARBOR CHECK=STOP" and by
  // "CHIP-W CHECK=STOP" alike.
  EXPECT_EQ(s.stop_on_interference, 1);
  EXPECT_DOUBLE_EQ(s.rapid_feedrate, 999999999.0);
  EXPECT_EQ(s.tool_clearance_mode, 2);
  EXPECT_DOUBLE_EQ(s.clearance_values[0], 0.2);
  EXPECT_EQ(s.arbor_clearance_mode, 1);
  EXPECT_EQ(s.show_result_path, 0);
  EXPECT_EQ(s.tool_display, 0);
  EXPECT_EQ(s.show_basic_axis, 0);
  EXPECT_EQ(s.show_progress, 0);
  // The cut at 23 characters falls just after "longer ", so the expected name ends in a blank: it
  // is shortened but not trimmed.
  EXPECT_EQ(s.progress_name, std::string("a progress name longer than twenty-three").substr(0, 23));
  EXPECT_EQ(s.zoom_fit_on_resize, 1);
  EXPECT_EQ(s.sound_on, 1);
  EXPECT_EQ(s.difference_always, 1);
  EXPECT_EQ(s.worker_bands, 4);
  // One thread fewer than the bands: 4 bands give 3 here, 6 give 5 and 1 gives 0. With 0 bands the
  // count stays at 0 instead of going negative.
  EXPECT_EQ(s.worker_threads_count, 3);
  EXPECT_EQ(s.offset_threads_count, 6);  // "YES": the processor count
  EXPECT_EQ(s.volume_unit_m3, 1);
  EXPECT_EQ(s.pause_key, 32);
  EXPECT_EQ(s.abort_key, 3);
  EXPECT_EQ(s.perspective, 0);
  EXPECT_EQ(s.difference_side, -1);
  EXPECT_EQ(s.difference_use_pen, 1);
  EXPECT_EQ(s.difference_pen, 1);
  EXPECT_EQ(s.difference_recolour, 0);
  EXPECT_EQ(s.ime_version_new, 0);
  EXPECT_FLOAT_EQ(s.view_angle_a, 300.0f);
  EXPECT_FLOAT_EQ(s.home_view_angles[0], 300.0f);
  EXPECT_FLOAT_EQ(s.view_angle_b, 45.0f);
  EXPECT_EQ(s.tool_table_capacity, 50);
  EXPECT_EQ(s.thin_add_edge[0], 0);
  EXPECT_EQ(s.thin_add_edge[1], 1);
  // ExecEditor, ExecSelf, Mouse
  EXPECT_EQ(s.exec_program, "editor");
  // The general program also serves editors that have none of their own, as EXEC_PROGRAM alone
  // does for EDITOR_INI in SingleKeyRules. The next line shows an editor with its own program.
  EXPECT_EQ(s.definition_editors[EDITOR_TTL], "editor");
  EXPECT_EQ(s.definition_editors[EDITOR_CTL], "ctleditor");
  EXPECT_EQ(s.editor_select_open, 1);
  EXPECT_EQ(s.editor_close_at_end, 0);
  EXPECT_EQ(s.editor_kind, 0);
  EXPECT_EQ(s.exec_self_option, "/X3 other.nc");
  EXPECT_EQ(s.move_on_rbutton_down, 1);
  EXPECT_EQ(s.wheel_zoom_reverse, 1);
  // Save
  EXPECT_EQ(s.restore_window_placement, 1);
  EXPECT_EQ(s.save_colour_flags[SAVE_COLOUR_TOOL], 1);
  EXPECT_EQ(s.save_colour_flags[SAVE_COLOUR_WORK], 0);
  EXPECT_EQ(s.window_placement[0], 10);
  EXPECT_EQ(s.window_placement[1], -20);
  EXPECT_EQ(s.window_placement[2], 400);
  EXPECT_EQ(s.window_placement[3], 300);
  EXPECT_EQ(s.window_show_cmd, 3);
  EXPECT_EQ(s.show_tool_magazine, 1);
  EXPECT_EQ(s.show_palette, 0);
  // Sync
  EXPECT_EQ(s.sync_mode, 2);
  EXPECT_EQ(s.sync_total, 3);
  // The key counts from 1 and the setting from 0: in SingleKeyRules "SYNC NO=3" with a total of 3
  // is stored as 2. A number above the total is stored as 0, and a total of 9 is dropped to 0
  // while 8 is accepted.
  EXPECT_EQ(s.sync_no, 1);
  // Globals owned elsewhere
  EXPECT_EQ(interference_mode, 2);
  EXPECT_EQ(height_check_mode, 3);
  EXPECT_EQ(stop_on_interference, 1);
  EXPECT_EQ(pause_key, 32);
  EXPECT_EQ(redraw_every_blocks, 7);
  EXPECT_DOUBLE_EQ(grid_pitch, 0.5);
  EXPECT_DOUBLE_EQ(move_pitch, 1.0);
  EXPECT_DOUBLE_EQ(work_box_min[1], -20.5);
  EXPECT_EQ(keep_undo_layer, 0);
  EXPECT_EQ(share_mode, 1);
  EXPECT_EQ(grid_share_name, s.grid_share_name);
  EXPECT_EQ(worker_threads_count, 3);
  EXPECT_EQ(view_state.perspective, 0);
  EXPECT_FLOAT_EQ(view_state.view_angle_a, 300.0f);
  // The names differ on the two sides: target_area_on arrives as target_area_set, and
  // zoom_fit_on_resize as fit_on_resize.
  EXPECT_EQ(view_state.target_area_set, 1);
  EXPECT_EQ(view_state.fit_on_resize, 1);
  EXPECT_NEAR(view_state.light_azimuth, 270.0, 1e-9);
  EXPECT_EQ(display_colours.pen_colours[3], Rgb(255, 0, 128));
  EXPECT_EQ(length_type, 1);
  EXPECT_EQ(definition_files.tool_file_path, "tools/mill.ttl");
  EXPECT_DOUBLE_EQ(control_point[2], 30);
}

// One row is a complete settings file and a condition on the result. Keys that depend on each
// other, such as the two pitches, must stand in the same row, because nothing carries over between
// rows.
struct KeyCase {
  const char* ini;
  // Runs only after the read. The lambdas hold a reference to the settings, so they see the values
  // of their own row and not those from when the table was built.
  std::function<bool()> check;
};

// Covers odd and rejected values that the full fixture cannot hold side by side. Bad input falls
// back instead of failing: "PITCH(WORK)=-2" gives a grid pitch of 1.0, "AUTO-5" keeps 20000 nodes,
// and "SPINDLE CHECK=YES 100" turns the check on but, lacking a second number, gives no range.
TEST_F(SettingsReadTest, SingleKeyRules) {
  // Refers to the global object itself, so it stays valid while ReadText() resets and refills it
  // for each row.
  const Settings& s = settings;
  // Values are compared with ==, so a decimal such as 0.2 must be read to the same double as the
  // literal. The light angles are the exception: near 90 degrees an arcsine turns a rounding error
  // of 1e-16 into about 1e-6 degrees, hence the wider tolerance of 1e-5 there.
  const KeyCase cases[] = {
      // Only the first character of the level keys counts.
      {"[DMFdata]\nSAVE_LEVEL=2x\n", [&] { return s.dmf_save_level == 2; }},
      {"[DMFdata]\nSAVE_LEVEL=9\n", [&] { return s.dmf_save_level == 1; }},
      {"[DMFdata]\nDATA_LEVEL=31\n", [&] { return s.keep_undo_layer == 0 && s.keep_line_numbers == 1; }},
      {"[DMFdata]\nDATA_LEVEL=2\n", [&] { return s.keep_undo_layer == 1 && s.keep_line_numbers == 0; }},
      // Keywords match over their own length, in any case.
      {"[Define]\nSOUND=ON\n", [&] { return s.sound_on == 1; }},
      {"[Define]\nSOUND=off\n", [&] { return s.sound_on == 0; }},
      {"[Define]\nSOUND=OFFICE\n", [&] { return s.sound_on == 0; }},
      {"[Define]\nSOUND=\n", [&] { return s.sound_on == 1; }},  // empty is not the default "OFF"
      {"[Define]\nPATH(RESULT)=NO\n", [&] { return s.show_result_path == 0; }},
      {"[Define]\nPATH(RESULT)=yes\n", [&] { return s.show_result_path == 1; }},
      {"[Define]\nINTERFERENCE=NO\n", [&] { return s.interference_mode == 0 && s.arbor_check_mode == 1; }},
      {"[Define]\nINTERFERENCE=YES\n", [&] { return s.interference_mode == 1 && s.arbor_check_mode == 3; }},
      {"[Define]\nINTERFERENCE=TOOL\n", [&] { return s.interference_mode == 1 && s.arbor_check_mode == 1; }},
      {"[Define]\nINTERFERENCE=ARBOR\n", [&] { return s.interference_mode == 0 && s.arbor_check_mode == 3; }},
      {"[Define]\nINTERFERENCE=NO\nARBOR CHECK=STOP\n",
       [&] { return s.arbor_check_mode == 4 && s.stop_on_interference == 1; }},
      {"[Define]\nHEIGHT CHECK=OUTPUT\nCHIP-W CHECK=STOP\n",
       [&] { return s.height_check_mode == 1 && s.chip_check_mode == 3 && s.stop_on_interference == 1; }},
      // Spindle range.
      {"[Define]\nSPINDLE CHECK=YES 100\n",
       [&] { return s.spindle_check_mode == 1 && !s.spindle_range_given && s.spindle_min == 0 && s.spindle_max == 0; }},
      {"[Define]\nSPINDLE CHECK=YES100,200\n",
       [&] { return s.spindle_range_given && s.spindle_min == 100 && s.spindle_max == 200; }},
      {"[Define]\nSPINDLE CHECK=Y\n", [&] { return s.spindle_check_mode == 1 && !s.spindle_range_given; }},
      {"[Define]\nSPINDLE CHECK=1,2\n", [&] { return s.spindle_check_mode == 1 && !s.spindle_range_given; }},
      {"[Define]\nSPINDLE CHECK=STOP\n", [&] { return s.spindle_check_mode == 2 && !s.spindle_range_given; }},
      {"[Define]\nSPINDLE CHECK=NO 1,2\n", [&] { return s.spindle_check_mode == 0 && !s.spindle_range_given; }},
      // Pitches.
      {"[Define]\nPITCH(WORK)=AUTO\n",
       [&] { return s.auto_work_pitch == 1 && s.auto_pitch_nodes == 20000 && s.grid_pitch == 1.0; }},
      {"[Define]\nPITCH(WORK)=AUTO50000\n", [&] { return s.auto_pitch_nodes == 50000; }},
      {"[Define]\nPITCH(WORK)=AUTO-5\n", [&] { return s.auto_pitch_nodes == 20000; }},
      {"[Define]\nPITCH(WORK)=0.25\n", [&] { return s.grid_pitch == 0.25 && s.work_pitch_input == 0.25; }},
      {"[Define]\nPITCH(WORK)=0\n", [&] { return s.grid_pitch == 1.0; }},
      {"[Define]\nPITCH(WORK)=-2\n", [&] { return s.grid_pitch == 1.0; }},
      {"[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=AUTO2\n", [&] { return s.move_pitch == 1.0; }},
      {"[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=AUTO\n",
       [&] { return s.auto_move_pitch_factor == 1.0 && s.move_pitch == 0.5; }},
      {"[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=AUTO-3\n",
       [&] { return s.auto_move_pitch_factor == 1.0 && s.move_pitch == 0.5; }},
      {"[Define]\nPITCH(MOVE)=0\n", [&] { return s.move_pitch > 0; }},
      {"[Define]\nPITCH(MOVE)=-1\n", [&] { return s.move_pitch > 0; }},
      {"[Define]\nPITCH(MOVE)=0.2\n", [&] { return s.move_pitch == 0.2 && s.auto_move_pitch == 0; }},
      {"[Define]\nOPTIMIZE DOTS=0.5\n", [&] { return s.optimize_dots == 1.0f; }},
      {"[Define]\nOPTIMIZE DOTS=5\n", [&] { return s.optimize_dots == 5.0f; }},
      // Difference colour.
      {"[Define]\nDIFFERENCE COLOR=PEN9\n", [&] { return s.difference_use_pen == 1 && s.difference_pen == 1; }},
      {"[Define]\nDIFFERENCE COLOR=PEN5\n", [&] { return s.difference_use_pen == 1 && s.difference_pen == 5; }},
      {"[Define]\nDIFFERENCE COLOR=PENKI\n", [&] { return s.difference_use_pen == 0; }},
      // Sync slots and counts: never outside the barrier.
      {"[Sync]\nSYNC NO=0\n", [&] { return s.sync_no == 0; }},
      {"[Sync]\nSYNC NO=1\n", [&] { return s.sync_no == 0; }},
      {"[Sync]\nSYNC TOTAL=3\nSYNC NO=3\n", [&] { return s.sync_total == 3 && s.sync_no == 2; }},
      {"[Sync]\nSYNC TOTAL=3\nSYNC NO=5\n", [&] { return s.sync_no == 0; }},
      {"[Sync]\nSYNC TOTAL=8\nSYNC NO=8\n", [&] { return s.sync_total == 8 && s.sync_no == 7; }},
      {"[Sync]\nSYNC TOTAL=9\nSYNC NO=9\n", [&] { return s.sync_total == 0 && s.sync_no == 0; }},
      {"[Sync]\nSYNC TOTAL=-1\n", [&] { return s.sync_total == 0; }},
      {"[Sync]\nSYNC MODE=sync\n", [&] { return s.sync_mode == 1; }},
      // Tool tables: at least one tool.
      {"[Define]\nMAX MAGAZINE=0\n", [&] { return s.tool_table_capacity == 200; }},
      {"[Define]\nMAX MAGAZINE=-3\n", [&] { return s.tool_table_capacity == 200; }},
      {"[Define]\nMAX MAGAZINE=5000000\n", [&] { return s.tool_table_capacity == 200; }},
      {"[Define]\nMAX MAGAZINE=20\n", [&] { return s.tool_table_capacity == 20; }},
      // Threads.
      {"[Define]\nthreadnc=0\n", [&] { return s.worker_bands == 0 && s.worker_threads_count == 0; }},
      {"[Define]\nthreadnc=ON\n", [&] { return s.worker_bands == 6 && s.worker_threads_count == 5; }},
      {"[Define]\nthreadnc=-2\n", [&] { return s.worker_bands == 0 && s.worker_threads_count == 0; }},
      {"[Define]\nthreadnc=1\n", [&] { return s.worker_bands == 1 && s.worker_threads_count == 0; }},
      {"[Define]\nthreadno=3\n", [&] { return s.offset_threads_count == 3; }},
      {"[Define]\nthreadno=OFF\n", [&] { return s.offset_threads_count == 0; }},
      // Other single keys.
      {"[Optimize]\nV-APPROACH=2.0\n", [&] { return s.approach_distance == 0.0f; }},
      {"[Define]\nRAPID FEEDRATE=1000.5\n", [&] { return s.rapid_feedrate == 1000.5; }},
      {"[Define]\nLIGHT VECTOR=(0,0,0)\n",
       [&] { return s.light_vector[2] == 1.0 && s.light_azimuth == 0 && s.light_polar == 0; }},
      {"[Define]\nLIGHT VECTOR=(1,1,0)\n",
       [&] { return std::fabs(s.light_azimuth - 45) < 1e-9 && std::fabs(s.light_polar - 90) < 1e-5; }},
      {"[Define]\nDISPLAY GUIDANCE=maybe\n", [&] { return s.detail_display_mode == 2; }},
      {"[Define]\nTARGET AREA=NONE\n", [&] { return s.target_area_on == 0; }},
      {"[Define]\nTOOL CLEARANCE=YES\nARBOR CLEARANCE=0.3\n",
       [&] { return s.tool_clearance_mode == 1 && s.arbor_clearance_mode == 2 && s.clearance_values[1] == 0.3; }},
      {"[Define]\nCOLOR MODE=tool-pen\n", [&] { return s.colour_mode == 0; }},
      {"[DMFdata]\nSYNC DISPLAY=5\n", [&] { return s.redraw_every_blocks == 0; }},
      {"[DMFdata]\nSHARE MODE=YES\nSYNC DISPLAY=5\n", [&] { return s.redraw_every_blocks == 5; }},
      {"[DMFdata]\nBASIC MODEL=model.dmf\nBASIC DMF=other.dmf\n",
       [&] { return s.basic_model_requested == 1 && s.basic_model_path == Cwd() + "prog/model.dmf"; }},
      {"[OUTPUTdata]\nCREATE MODE(VERIFY)=APPEN\n", [&] { return s.verify_append == 1; }},
      {"[OUTPUTdata]\nCREATE MODE(VERIFY)=APP\n", [&] { return s.verify_append == 0; }},
      {"[Mouse]\nMOVE SWITCH=RBUTTONCLICK\n", [&] { return s.move_on_rbutton_down == 0; }},
      {"[Save]\nX=  12px\nY=\nSHOW=abc\n",
       [&] { return s.window_placement[0] == 12 && s.window_placement[1] == -1 && s.window_show_cmd == 0; }},
      {"[ExecEditor]\nEXEC_PROGRAM=hidemaru\n",
       [&] { return s.definition_editors[EDITOR_INI] == "hidemaru" && s.editor_kind == 0; }},
  };
  for (const KeyCase& c : cases) {
    ReadText(c.ini);
    // All rows share this source line, so the settings text is printed to show which one failed.
    EXPECT_TRUE(c.check()) << c.ini;
  }
}

TEST_F(SettingsReadTest, EditorPluginHooks) {
  // The program hook changes the configured name in place, "ed" becoming "ed-plugin", while the
  // option hook replaces the text outright. Both must be set before the read, which is when they
  // are called.
  settings_editor_program_hook = [](std::string* p) { *p += "-plugin"; };
  settings_editor_option_hook = [](std::string* o) { *o = "opt"; };
  ReadText("[ExecEditor]\nEXEC_PROGRAM=ed\n");
  // TearDown() does not clear the hooks, so leaving them set would change the editor names in
  // later tests.
  settings_editor_program_hook = nullptr;
  settings_editor_option_hook = nullptr;
  EXPECT_EQ(settings.exec_program, "ed-plugin");
  EXPECT_EQ(settings.exec_option, "opt");
  // With the hooks in place the read leaves 99; the same key without them leaves 0 in
  // SingleKeyRules.
  EXPECT_EQ(settings.editor_kind, 99);
  EXPECT_EQ(settings.definition_editors[EDITOR_TTL], "ed-plugin");
}

// Each key in the file disagrees with a value prepared as if from the command line, so a key that
// is wrongly applied shows up as the file's number.
TEST_F(SettingsReadTest, CommandLineValuesSkipTheirKeys) {
  const std::string ini =
      "[Table]\nTOOL_TABLE=file.ttl\n"
      "[DMFdata]\nINITIAL SIZE=(1,1,1,2,2,2)\nINITIAL SIZE2=(RIGHT,1,1,1,BACK,1,1,1,TOP,1,1,1)\n"
      "BASIC MODEL=file.dmf\n"
      "[Define]\nCONTROL POINT=(5,5,5)\nPITCH(WORK)=0.5\nPITCH(MOVE)=0.5\nOFFSET VALUE=9\n"
      "DIFFERENCE AREA=MINUS\nDIFFERENCE MARGIN=3\nDIFFERENCE DIRECTION=NORMAL\nDIFFERENCE COLOR=PEN3\n"
      "DIFFERENCE KEEP SAME COLOR=YES\nDIFFERENCE OFFSET=0.7\n"
      "[Save]\nX=1\nY=2\nHEIGHT=3\nWIDE=4\nSHOW=5\n";
  // Must come before the preparation below, which it would otherwise wipe; ReadText() cannot be
  // used here for the same reason.
  Fresh();
  WriteFileBytes(Path("kiruta.ini"), ini);
  ::mkdir(Path("cmd").c_str(), 0700);
  WriteFileBytes(Path("cmd.ttl"), "");
  // What the command-line parser leaves.
  command_line.tool_file_given = 1;
  command_line.tool_file_path = "cmd.ttl";
  // Covers both block size keys: the corner stays at the 77 set on the next line, not the 2 from
  // "INITIAL SIZE".
  command_line.block_given = 1;
  settings.work_box_max[0] = 77;
  command_line.basic_model_given = 1;
  command_line.basic_model_path = "cmd.dmf";
  command_line.control_point_given = 1;
  settings.control_point[0] = 8;
  // No flag is set for the pitches. The values already present in the settings are what keeps the
  // file's 0.5 out.
  settings.grid_pitch = settings.work_pitch_input = 0.3;
  settings.move_pitch = 0.2;
  command_line.batch_offset_mode = 1;
  settings.offset_value = 1.25f;
  command_line.batch_difference = 1;
  command_line.window_placement_given = 1;
  settings.window_placement[0] = 50;
  ReadSettings();
  const Settings& s = settings;
  // The given name is resolved like one from the file: "cmd.ttl" exists in the current directory
  // and gets its path. "cmd.dmf" is never created, so the model path below ends in the program
  // directory.
  EXPECT_EQ(s.tool_file_path, Cwd() + "cmd.ttl");
  EXPECT_DOUBLE_EQ(s.work_box_max[0], 77);
  EXPECT_EQ(s.initial_block_side[0], -1);
  EXPECT_EQ(s.basic_model_requested, 1);
  EXPECT_EQ(s.basic_model_path, Cwd() + "prog/cmd.dmf");
  EXPECT_DOUBLE_EQ(s.control_point[0], 8);
  EXPECT_DOUBLE_EQ(s.grid_pitch, 0.3);
  EXPECT_DOUBLE_EQ(s.move_pitch, 0.2);
  EXPECT_FLOAT_EQ(s.offset_value, 1.25f);
  // From here to difference_recolour the results must differ from the file, which asks for a
  // margin of 3, the normal direction and pen 3. Only the offset key is still read in this mode.
  EXPECT_EQ(s.difference_side, 1);
  EXPECT_DOUBLE_EQ(s.difference_margin, 0.01);
  EXPECT_EQ(s.difference_normal, 0);
  EXPECT_EQ(s.difference_use_pen, 0);
  EXPECT_EQ(s.difference_recolour, 1);
  EXPECT_DOUBLE_EQ(s.difference_offset, 0.7);  // not one of the five
  EXPECT_EQ(s.window_placement[0], 50);
  EXPECT_EQ(s.window_placement[3], -1);
  // The given placement shuts out the position and size keys, but SHOW is still taken from the
  // file.
  EXPECT_EQ(s.window_show_cmd, 5);
}

TEST_F(SettingsReadTest, CommandLineColourFileAndNoDisplay) {
  Fresh();
  WriteFileBytes(Path("kiruta.ini"), "[Define]\nTOOL DISPLAY=ON\nPROGRESS BAR=NO\n[Save]\nVIEW_T=1\n");
  WriteFileBytes(Path("mine.ctc"), ReadFileBytes(TestDataPath("settings/colours.ctc")));
  command_line.colour_file_requested = 1;
  command_line.colour_file_path = "mine.ctc";
  command_line.batch_no_display = 1;
  ReadSettings();
  // The request is used up by the read, so a later read would not load the colour file again.
  EXPECT_EQ(command_line.colour_file_requested, 0);
  EXPECT_EQ(settings.colours.work_colour2, Rgb(1, 2, 3));
  // The colour file is laid over the colours already set: it turns pen 0 black, while pen 1, which
  // it leaves alone, keeps its earlier green.
  EXPECT_EQ(settings.colours.pen_colours[0], 0u);
  EXPECT_EQ(settings.colours.pen_colours[1], Rgb(0, 255, 0));  // kept from the settings
  EXPECT_EQ(display_colours.work_colour2, Rgb(1, 2, 3));          // made live
  EXPECT_EQ(colour_edit_set.pen_colours[0], 0u);
  // The no-display mode overrides the file, which asks for VIEW_T=1 and TOOL DISPLAY=ON. It also
  // turns the progress display on against "PROGRESS BAR=NO", so it has to take effect after those
  // keys are read.
  EXPECT_EQ(settings.show_tool_magazine, 0);
  EXPECT_EQ(settings.tool_display, 0);
  EXPECT_EQ(settings.show_result_path, 0);
  EXPECT_EQ(settings.show_progress, 1);
}

// Under a comma-decimal locale the C library's number functions stop at the point and would read
// "2000.5" as 2000. The same file is read under both locales and the two results are compared.
TEST_F(SettingsReadTest, NumbersIgnoreTheLocale) {
  WriteFileBytes(Path("kiruta.ini"), ReadFileBytes(TestDataPath("settings/full.ini")));
  ReadSettings();
  Settings in_c = settings;
  // Stops the test if the fraction is already missing in the first read, since two equally wrong
  // results would compare as equal.
  ASSERT_DOUBLE_EQ(in_c.spindle_max, 2000.5);
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  std::string saved = old ? old : "C";
  // The two spellings cover systems that list the locale differently. A failed call leaves the
  // locale unchanged, so the skip has nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no comma-decimal locale installed";
  Fresh();
  ReadSettings();
  Settings in_de = settings;
  // The locale belongs to the whole process, so it is put back as soon as the second read is done.
  std::setlocale(LC_ALL, saved.c_str());
  // Compares the whole object, paths included, which works because both reads use the same
  // temporary directory and the same fixed processor count.
  EXPECT_TRUE(in_de == in_c);
  EXPECT_DOUBLE_EQ(in_de.spindle_max, 2000.5);
  EXPECT_DOUBLE_EQ(in_de.work_box_max[2], 40.25);
}

class ResolveDefinitionFileTest : public SettingsReadTest {};

// The search tries the given directory, then the current one, then the program directory, and the
// last is also the answer when nothing is found. Names with a separator skip the search: a
// relative one is joined to the current directory and an absolute one is returned unchanged.
TEST_F(ResolveDefinitionFileTest, SearchOrder) {
  ::mkdir(Path("ttl").c_str(), 0700);
  WriteFileBytes(Path("ttl/a.ttl"), "");
  WriteFileBytes(Path("b.ttl"), "");
  ::mkdir(Path("ttl/b.ttl").c_str(), 0700);  // a directory of the file's name
  ::mkdir(Path("d.ttl").c_str(), 0700);
  // No settings file exists here; the read is needed for the current and program directories that
  // the expected paths start with.
  ReadSettings();
  // The results keep the spelling that was passed in, so "A.TTL" stays in capitals although the
  // file on disk is "a.ttl". With an empty directory a file found in the current directory comes
  // back as the bare name, whereas after a failed look in "ttl" it gets the full path.
  const struct {
    const char* dir;
    const char* name;
    std::string expected;
  } cases[] = {
      {"ttl", "a.ttl", "ttl/a.ttl"},
      {"ttl\\", "A.TTL", "ttl\\A.TTL"},  // case-insensitive match on disk
      {"ttl", "b.ttl", Cwd() + "b.ttl"},
      {"ttl", "c.ttl", Cwd() + "prog/c.ttl"},
      {"", "d.ttl", Cwd() + "prog/d.ttl"},  // directories are never the file
      {"", "b.ttl", "b.ttl"},
      {"ttl", "sub\\x.ttl", Cwd() + "sub\\x.ttl"},
      {"ttl", "/abs/x.ttl", "/abs/x.ttl"},
  };
  for (const auto& c : cases) {
    std::string result;
    ResolveDefinitionFile(c.dir, c.name, &result);
    EXPECT_EQ(result, c.expected) << c.dir << " + " << c.name;
  }
}

}  // namespace
