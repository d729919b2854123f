// Value forms of the settings: colours, points, the initial block, trimmed
// numbers and the colour file.
#include <clocale>
#include <cstring>
#include <string>

#include "app/settings.h"
#include "test_support.h"

namespace {

// Checks how single settings values turn into text and back. The colour and point parsers write to
// variables of the caller, while the parsers and formatters of the initial block share the global
// settings, so those tests call ResetSettings first. ReadColorFileInto gives the edited colours
// the live values, then applies the lines it recognises. Expected colours come from Rgb, which
// puts red in the lowest byte: Rgb(255, 0, 128) is 255 + 65536 * 128 = 8388863.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r + 256 * g + 65536 * b; }

// Whole numbers within int32_t print as integers. Other values print as decimals that lose their
// trailing zeros but keep the point, so 1.0000001 gives "1." and 2147483648, one past the range,
// ends in a point too.
TEST(SettingsValuesTest, FormatNumberTrimmed) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {100, "100"},      {0.25, "0.25"}, {-1.5, "-1.5"}, {1.0000001, "1."}, {0, "0"},
      {-0.0, "0"},       {30, "30"},     {-2147483648.0, "-2147483648"},     {2147483648.0, "2147483648."},
      {1e-7, "0."},      {12.125, "12.125"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumberTrimmed(c.value), c.text) << c.value;
  // A comma-decimal locale changes nothing.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // A later setlocale call may overwrite the returned string, so it is copied before the locale
  // changes.
  std::string saved = old ? old : "C";
  // The locale's name differs between systems; where neither name is installed, this part is
  // skipped.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8")) {
    ResetSettings();
    EXPECT_EQ(FormatNumberTrimmed(-1.5), "-1.5");
    // The first comma must be the separator behind "(LEFT", at index 1 + 4 = 5.
    EXPECT_EQ(FormatInitialSize2().find(','), 1u + std::strlen("LEFT"));
    uint32_t colour = 0;
    ParseColorValue("(1.9,2,3)", &colour);
    EXPECT_EQ(colour, Rgb(1, 2, 3));
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, saved.c_str());
  }
  // Room for three characters and the terminator, so "12.125" is cut to "12.".
  char buf[4];
  FormatNumberTrimmed(buf, sizeof buf, 12.125);
  EXPECT_STREQ(buf, "12.");
  FormatNumberTrimmed(buf, sizeof buf, 7);
  EXPECT_STREQ(buf, "7");
}

// Numbers lose their fraction and are limited to 0..255, so 300 becomes 255 and -5 becomes 0.
// Colour names are matched without regard to case.
TEST(SettingsValuesTest, ParseColorValue) {
  const struct {
    const char* text;
    uint32_t colour;
  } cases[] = {
      {"(1,2,3)", Rgb(1, 2, 3)},
      {"(300,-5,128)", Rgb(255, 0, 128)},
      {"(1.9,2.99,-0.5)", Rgb(1, 2, 0)},  // truncated towards zero
      {"( 10 , 20 , 30 )", Rgb(10, 20, 30)},
      {"(255,255)", Rgb(255, 255, 0)},    // missing numbers read as 0
      {"WHITE", 16777215},
      {"white", 16777215},
      {"Black", 0},
      {"(1e9,0,0)", Rgb(255, 0, 0)},
      {"", 0},
  };
  for (const auto& c : cases) {
    // A start value other than 0 proves that even an empty text writes the result.
    uint32_t colour = 12345;
    ParseColorValue(c.text, &colour);
    EXPECT_EQ(colour, c.colour) << c.text;
  }
  EXPECT_EQ(FormatColourValue(Rgb(255, 0, 128)), "(255,0,128)");
}

// Brackets are optional, letters before a number are skipped, and numbers that are missing become
// 0.
TEST(SettingsValuesTest, ParsePointValue) {
  const struct {
    const char* text;
    double v[3];
  } cases[] = {
      {"(7,8)", {7, 8, 0}},
      {"(-.5, .25 ,1e2)", {-0.5, 0.25, 100}},
      {"x", {0, 0, 0}},
      {"1,2,3", {1, 2, 3}},
      {"(a1,b2,c3)", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    // The nines would remain if the parser left missing numbers unwritten.
    double v[3] = {9, 9, 9};
    ParsePointValue(c.text, v, 3);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(v[k], c.v[k]) << c.text << " #" << k;
  }
}

TEST(SettingsValuesTest, InitialSizeRoundTrip) {
  ResetSettings();
  ASSERT_EQ(ParseInitialSize("(-10, -20.5,0,110,120,40.25)"), 1);
  EXPECT_EQ(FormatInitialSize(), "(-10,-20.5,0,110,120,40.25)");
  // Three groups of a side word, a size and two margins, so 3.5 in the CENTER group lands in
  // initial_block_margins[1][0].
  ASSERT_EQ(ParseInitialSize2("(RIGHT,150,1,2,CENTER,250,3.5,4,TOP,60,5,6)"), 1);
  EXPECT_EQ(settings.initial_block_side[0], 1);
  EXPECT_EQ(settings.initial_block_side[1], 0);
  EXPECT_EQ(settings.initial_block_side[2], 1);
  EXPECT_DOUBLE_EQ(settings.initial_block_margins[1][0], 3.5);
  EXPECT_EQ(FormatInitialSize2(), "(RIGHT,150,1,2,CENTER,250,3.5,4,TOP,60,5,6)");
  // Side words are read in any case and written back in capitals.
  ASSERT_EQ(ParseInitialSize2("(left,1,0,0,front,2,0,0,bottom,3,0,0)"), 1);
  EXPECT_EQ(FormatInitialSize2(), "(LEFT,1,0,0,FRONT,2,0,0,BOTTOM,3,0,0)");

  // Defaults format as the default texts.
  ResetSettings();
  EXPECT_EQ(FormatInitialSize(), "(0,0,0,100,100,30)");
  EXPECT_EQ(FormatInitialSize2(), "(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)");
}

TEST(SettingsValuesTest, MalformedInitialSizeKeepsTheBlock) {
  const char* bad1[] = {"0,0,0,100,100,30", "(0,0,0,100,100)", "", "(1,2,3"};
  for (const char* t : bad1) {
    ResetSettings();
    EXPECT_EQ(ParseInitialSize(t), 0) << t;
    // "(1,2,3" starts with valid numbers; a parser that stored them before finding the error would
    // fail here.
    EXPECT_EQ(FormatInitialSize(), "(0,0,0,100,100,30)") << t;
  }
  const char* bad2[] = {"LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0", "(LEFT,100,0,0,FRONT,200,0,0)",
                        "(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0)", "()"};
  for (const char* t : bad2) {
    ResetSettings();
    EXPECT_EQ(ParseInitialSize2(t), 0) << t;
    EXPECT_EQ(FormatInitialSize2(), "(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)") << t;
  }
}

TEST(SettingsValuesTest, ReadColorFileForms) {
  SettingsColours live;
  // Distinct values, so that a colour stored in the wrong field shows up.
  for (int k = 0; k < 8; ++k) live.pen_colours[k] = 100 + k;
  live.work_colour2 = 7;
  live.background_colour = 8;
  live.minus_colour = 9;
  live.arbor_colour = 10;
  SettingsColours edit;
  ASSERT_EQ(ReadColorFileInto(TestDataPath("settings/colours.ctc"), live, &edit), 1);
  SettingsColours expected = live;
  expected.work_colour2 = Rgb(1, 2, 3);     // "WORK COLOR2" is not taken for "WORK COLOR"
  expected.pen_colours[0] = 0;               // "work color=BLACK", any case
  expected.pen_colours[3] = Rgb(255, 0, 128);
  expected.background_colour = 16777215;     // "BACKGROUND COLOR" sets "BACKGROUND"
  expected.minus_colour = Rgb(10, 20, 30);   // tab separator, LF line end
  // "  PEN1 COLOR" does not begin with the name; unknown names are ignored.
  EXPECT_TRUE(edit == expected);
  EXPECT_EQ(edit.pen_colours[1], 101u);
  EXPECT_EQ(edit.arbor_colour, 10u);
}

TEST(SettingsValuesTest, MissingColorFileChangesNothing) {
  SettingsColours live, edit;
  // This value would be lost if the live colours were copied before the file is known to open.
  edit.plus_colour = 42;
  EXPECT_EQ(ReadColorFileInto("/nonexistent/x.ctc", live, &edit), 0);
  EXPECT_EQ(edit.plus_colour, 42u);
}

class ColourFileTest : public TempDirTest {};

TEST_F(ColourFileTest, LongLinesAreReadInPieces) {
  // A 300-byte line: the piece after the first 255 bytes is a line of its own.
  std::string line(255, 'x');
  // The 255 filler bytes make up exactly one piece, so the name starts the next one. With one byte
  // more or less it would not stand at the start of a piece and would be ignored. A space
  // separates name and value here.
  line += "PEN2 COLOR (5,6,7)\n";
  WriteFileBytes(Path("long.ctc"), line);
  SettingsColours live, edit;
  ASSERT_EQ(ReadColorFileInto(Path("long.ctc"), live, &edit), 1);
  EXPECT_EQ(edit.pen_colours[2], Rgb(5, 6, 7));
}

TEST_F(ColourFileTest, NameWithoutValue) {
  WriteFileBytes(Path("short.ctc"), "PEN2 COLOR\nPEN4 COLOR=\n");
  SettingsColours live, edit;
  // Not 0, so the test can tell a colour set to 0 from one left at its live value.
  live.pen_colours[2] = 5;
  ASSERT_EQ(ReadColorFileInto(Path("short.ctc"), live, &edit), 1);
  EXPECT_EQ(edit.pen_colours[2], 0u);
  EXPECT_EQ(edit.pen_colours[4], 0u);
}

}  // namespace
