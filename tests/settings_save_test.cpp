// Writing the settings back at exit: the keys and their order, the bytes of
// the file that must stay, round trips through the reader, and failures.
#include <sys/stat.h>

#include <string>

#include "app/settings.h"
#include "common/types_app.h"
#include "common/types_view.h"
#include "test_support.h"

namespace {

class SettingsSaveTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ::mkdir(Path("prog").c_str(), 0700);
    Fresh();
  }
  void TearDown() override {
    settings_program_path.clear();
    command_line = CommandLineState{};
    ResetSettings();
    TempDirTest::TearDown();
  }
  // Brings the globals back to the state of a program start but leaves the files on disk, so the
  // next ReadSettings shows what a save really stored.
  void Fresh() {
    ResetSettings();
    command_line = CommandLineState{};
    settings_program_path = Path("prog/kiruta");
    settings.processor_count = 4;
  }
};

TEST_F(SettingsSaveTest, DefaultsWriteTheListedKeysInOrder) {
  ReadSettings();
  ASSERT_EQ(SaveSettings(nullptr), 1);
  // No file existed, so this one is created with LF line ends. The four colour flags are 0, and
  // therefore no [Define] section with colours follows.
  EXPECT_EQ(ReadFileBytes(Path("prog/kiruta.ini")),
            "[Save]\nDISPLAY=0\nVIEW_P=0\nVIEW_T=0\nWORK COLOR=0\nTOOL COLOR=0\nLINE COLOR=0\nBACKGROUND=0\n"
            "[DMFdata]\nINITIAL SIZE=(0,0,0,100,100,30)\n"
            "INITIAL SIZE2=(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)\n");
}

TEST_F(SettingsSaveTest, DefaultsReadSavedAndReadAgainAreIdentical) {
  ReadSettings();
  // Copied before the save, so the comparison spans writing, resetting and reading.
  Settings first = settings;
  ASSERT_EQ(SaveSettings(nullptr), 1);
  Fresh();
  ReadSettings();
  EXPECT_TRUE(settings == first);
}

TEST_F(SettingsSaveTest, ChangedValuesSurviveARoundTrip) {
  WriteFileBytes(Path("kiruta.ini"), ReadFileBytes(TestDataPath("settings/full.ini")));
  ReadSettings();
  settings.restore_window_placement = 1;
  // A group of colours is written only while its flag is 1; with the flags at 0 the changed
  // colours below would be lost.
  for (int32_t& f : settings.save_colour_flags) f = 1;
  // The dialogs change the live colours; those are what is saved.
  display_colours.pen_colours[5] = 0x123456;
  display_colours.work_colour2 = 0x010203;
  display_colours.arbor_colour = 0x0A0B0C;
  display_colours.minus_colour = 0xFFFFFF;
  display_colours.background_colour = 0x808080;
  settings.tool_top_colour_mode = 1;
  settings.show_palette = 1;
  settings.work_box_max[0] = 123.456;
  settings.initial_block_side[1] = 0;
  settings.initial_block_margins[2][1] = -0.5;
  SettingsWindowState window;
  window.left = 5, window.top = 6, window.right = 805, window.bottom = 606, window.show_cmd = 1;
  ASSERT_EQ(SaveSettings(&window), 1);
  // The save turns the window's corners into position and size: width 805 - 5 = 800, height 606 -
  // 6 = 600.
  EXPECT_EQ(settings.window_placement[2], 800);
  EXPECT_EQ(settings.window_placement[3], 600);
  // Copied after the save, because the save itself updates settings: the window placement, and the
  // colours taken from display_colours.
  Settings saved = settings;
  Fresh();
  ReadSettings();
  EXPECT_TRUE(settings.colours == saved.colours);
  EXPECT_EQ(settings.colours.pen_colours[5], 0x123456u);
  EXPECT_EQ(display_colours.background_colour, 0x808080u);
  EXPECT_EQ(settings.tool_top_colour_mode, 1);
  EXPECT_EQ(settings.window_placement[0], 5);
  EXPECT_EQ(settings.window_placement[3], 600);
  EXPECT_EQ(settings.show_palette, 1);
  EXPECT_DOUBLE_EQ(settings.work_box_max[0], 123.456);
  EXPECT_EQ(settings.initial_block_side[1], 0);
  EXPECT_DOUBLE_EQ(settings.initial_block_margins[2][1], -0.5);
  EXPECT_TRUE(settings == saved);
}

TEST_F(SettingsSaveTest, UnchangedSaveKeepsTheFileByteForByte) {
  // Holds what a full rewrite could lose: a comment, CRLF line ends, an unlisted key, a blank line
  // and bytes outside ASCII.
  const std::string original =
      "; my settings\r\n"
      "[Save]\r\nDISPLAY=1\r\nSHOW=1\r\nX=10\r\nY=20\r\nHEIGHT=300\r\nWIDE=400\r\nVIEW_P=0\r\nVIEW_T=0\r\n"
      "WORK COLOR=0\r\nTOOL COLOR=0\r\nLINE COLOR=0\r\nBACKGROUND=0\r\nFUTURE KEY=kept\r\n\r\n"
      "[DMFdata]\r\nINITIAL SIZE=(0,0,0,100,100,30)\r\n"
      "INITIAL SIZE2=(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)\r\n"
      "PROGRESS=\x95\x5c\x8e\xa6\r\n";
  WriteFileBytes(Path("kiruta.ini"), original);
  ReadSettings();
  SettingsWindowState window;
  // Matches the file, so no key changes: 410 - 10 = 400 is WIDE and 320 - 20 = 300 is HEIGHT.
  window.left = 10, window.top = 20, window.right = 410, window.bottom = 320, window.show_cmd = 1;
  ASSERT_EQ(SaveSettings(&window), 1);
  EXPECT_EQ(ReadFileBytes(Path("kiruta.ini")), original);
  // One changed value changes only its own bytes.
  settings.show_palette = 1;
  ASSERT_EQ(SaveSettings(&window), 1);
  std::string expected = original;
  // Old and new text are both 8 characters long, so nothing behind the key moves.
  expected.replace(expected.find("VIEW_P=0"), 8, "VIEW_P=1");
  EXPECT_EQ(ReadFileBytes(Path("kiruta.ini")), expected);
}

TEST_F(SettingsSaveTest, MinimisedWindowKeepsTheSavedPlacement) {
  WriteFileBytes(Path("kiruta.ini"), "[Save]\nDISPLAY=1\nX=10\nY=20\nHEIGHT=300\nWIDE=400\n");
  ReadSettings();
  SettingsWindowState window;
  window.minimised = 1;
  // If a minimised window were stored like a normal one, this tiny rectangle would replace the 400
  // by 300 in the file.
  window.right = 5, window.bottom = 5;
  ASSERT_EQ(SaveSettings(&window), 1);
  Fresh();
  ReadSettings();
  EXPECT_EQ(settings.window_placement[2], 400);
  EXPECT_EQ(settings.window_placement[3], 300);
}

TEST_F(SettingsSaveTest, ToolColourModeWords) {
  ReadSettings();
  // Raises the tool flag alone; it covers the top, side, arbor and attachment colours, and mode 0
  // is written as the words PEN COLOR.
  settings.save_colour_flags[SAVE_COLOUR_TOOL] = 1;
  settings.tool_top_colour_mode = 0;
  ASSERT_EQ(SaveSettings(nullptr), 1);
  std::string text = ReadFileBytes(Path("prog/kiruta.ini"));
  EXPECT_NE(text.find("[Define]\nTOOL-TOP COLOR MODE=PEN COLOR\nTOOL-TOP COLOR=(255,0,128)\n"
                      "TOOL-SIDE COLOR=(128,128,192)\nARBOR COLOR=(0,128,0)\nATTACHMENT COLOR=(0,128,128)\n"),
            std::string::npos)
      << text;
  Fresh();
  ReadSettings();
  EXPECT_EQ(settings.tool_top_colour_mode, 0);
}

TEST_F(SettingsSaveTest, NoDisplayWritesNothing) {
  command_line.batch_no_display = 1;
  ReadSettings();
  // Skipping the write counts as success, hence 1 and not 0.
  ASSERT_EQ(SaveSettings(nullptr), 1);
  struct stat st;
  EXPECT_NE(::stat(Path("prog/kiruta.ini").c_str(), &st), 0);
}

TEST_F(SettingsSaveTest, FailedSaveReportsAndKeepsTheOldFile) {
  command_line.settings_file_given = 1;
  // The directory does not exist, so the file cannot be created.
  command_line.settings_file_name = "missing/dir/kiruta.ini";
  ReadSettings();
  std::string error;
  EXPECT_EQ(SaveSettings(nullptr, &error), 0);
  EXPECT_FALSE(error.empty());

  // A settings file that exists but cannot be read is not replaced.
  Fresh();
  ::mkdir(Path("kiruta.ini").c_str(), 0700);
  // Fresh() has cleared the command line, so the file must be named again.
  command_line.settings_file_given = 1;
  command_line.settings_file_name = "./kiruta.ini";
  ReadSettings();
  // Emptied so that the message checked below must come from the second call.
  error.clear();
  EXPECT_EQ(SaveSettings(nullptr, &error), 0);
  EXPECT_FALSE(error.empty());
  struct stat st;
  ASSERT_EQ(::stat(Path("kiruta.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SettingsSaveTest, SingleKeyWrite) {
  WriteFileBytes(Path("kiruta.ini"), "[Define]\r\nNEW CONTROL POINT=BOX-TOP\r\n");
  ReadSettings();
  // An existing key gets its new value in place.
  ASSERT_EQ(WriteSettingsKey("Define", "NEW CONTROL POINT", "CURRENT"), 1);
  // A key the section lacks is added at its end, with the CRLF line end the file already uses.
  ASSERT_EQ(WriteSettingsKey("Define", "SPECIFIED POINT", "(1,2,3)"), 1);
  EXPECT_EQ(ReadFileBytes(Path("kiruta.ini")),
            "[Define]\r\nNEW CONTROL POINT=CURRENT\r\nSPECIFIED POINT=(1,2,3)\r\n");
}

}  // namespace
