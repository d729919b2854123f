// The line parsers shared by the definition-file readers, and the line splitter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nc/definition_parsers.h"

namespace {

struct CursorCase {
  const char* line;
  int32_t start;
  int32_t want_cursor;
};

TEST(DefinitionParsers, SkipBlankEq) {
  const CursorCase cases[] = {
      {" = =x\n", 0, 4}, {"x = 1", 1, 4}, {"\t= 1", 0, 0}, {"", 0, 0}, {"  ", 5, 2},
  };
  for (const auto& c : cases) {
    int32_t cur = c.start;
    SkipBlankEq(c.line, &cur);
    EXPECT_EQ(cur, c.want_cursor) << c.line;
  }
}

TEST(DefinitionParsers, SkipBlankEqWideSkipsTabsAndFullWidthBlanks) {
  const CursorCase cases[] = {
      {"\t= \x81\x40" "abc\n", 0, 5},
      {"\x81\x40\x81\x40=x", 0, 5},
      {"\x81\x41x", 0, 0},  // another two-byte character is not a blank
      {"\x81", 0, 0},       // a lone lead byte at the end
  };
  for (const auto& c : cases) {
    int32_t cur = c.start;
    SkipBlankEqWide(c.line, &cur);
    EXPECT_EQ(cur, c.want_cursor) << c.line;
  }
}

struct NumberCase {
  const char* line;
  int32_t start;
  double want;
  int32_t want_cursor;
};

TEST(DefinitionParsers, ParseFirstFloatFindsTheNextNumberCharacter) {
  const NumberCase cases[] = {
      {"X 12.5,3\n", 0, 12.5, 2},
      {"abc\n", 0, 0.0, 3},     // the line end is in the set: 0 with the cursor on it
      {"abc", 1, 0.0, 1},       // no line end: the cursor stays
      {"a=-1e2\n", 0, -100.0, 2},
      {"a=- 5\n", 0, 0.0, 2},   // a sign without digits converts to 0
      {"v .5\n", 0, 0.5, 2},
      {"1/1000\n", 0, 1.0, 0},
      {"12\n", 50, 0.0, 3},     // a cursor past the end is brought back
  };
  for (const auto& c : cases) {
    int32_t cur = c.start;
    float f = -7;
    ParseFirstFloat(c.line, &cur, &f);
    EXPECT_FLOAT_EQ(f, static_cast<float>(c.want)) << c.line;
    EXPECT_EQ(cur, c.want_cursor) << c.line;
    cur = c.start;
    double d = -7;
    ParseFirstDouble(c.line, &cur, &d);
    EXPECT_DOUBLE_EQ(d, c.want) << c.line;
    EXPECT_EQ(cur, c.want_cursor) << c.line;
  }
}

TEST(DefinitionParsers, ParseFirstFloatSaturatesInsteadOfInfinity) {
  int32_t cur = 0;
  float f = 0;
  ParseFirstFloat("1e300\n", &cur, &f);
  EXPECT_TRUE(std::isfinite(f));
  EXPECT_GT(f, 1e38f);
}

TEST(DefinitionParsers, ParseNextFloatReadsAfterTheNextComma) {
  const NumberCase cases[] = {
      {"1, 2, 3\n", 0, 2.0, 3},
      {"1, 2, 3\n", 3, 3.0, 6},
      {"1 2 3\n", 0, 0.0, 0},  // no comma: 0, the cursor stays
      {"1,\n", 0, 0.0, 2},     // a comma with nothing after it
  };
  for (const auto& c : cases) {
    int32_t cur = c.start;
    float f = -7;
    ParseNextFloat(c.line, &cur, &f);
    EXPECT_FLOAT_EQ(f, static_cast<float>(c.want)) << c.line;
    EXPECT_EQ(cur, c.want_cursor) << c.line;
    cur = c.start;
    double d = -7;
    ParseNextDouble(c.line, &cur, &d);
    EXPECT_DOUBLE_EQ(d, c.want) << c.line;
  }
}

TEST(DefinitionParsers, ParseSemicolonFloatOnlyBeforeTheNextComma) {
  const NumberCase cases[] = {
      {"10;2, 0, 40\n", 0, 2.0, 3},
      {"10, 5;3\n", 0, 0.0, 0},  // the ';' belongs to a later value
      {"10, 0, 40\n", 0, 0.0, 0},
      {"10 ; -1.5\n", 0, -1.5, 5},
  };
  for (const auto& c : cases) {
    int32_t cur = c.start;
    float f = -7;
    ParseSemicolonFloat(c.line, &cur, &f);
    EXPECT_FLOAT_EQ(f, static_cast<float>(c.want)) << c.line;
    EXPECT_EQ(cur, c.want_cursor) << c.line;
  }
}

TEST(DefinitionParsers, ParseQuotedString) {
  struct Case {
    const char* line;
    int32_t start;
    int want_result;
    const char* want_text;
    int32_t want_cursor;
  };
  const Case cases[] = {
      {"BALL 10, 40 \"B10\" x\n", 0, 1, "B10", 16},
      {"\"\" rest\n", 0, 1, "", 1},
      {"no quote here\n", 0, 0, "", 2},     // to the next blank
      {"\"open only\n", 0, 0, "", 5},       // from the opening quote to the next blank
      {"word\n", 0, 0, "", 4},              // to the line end
  };
  for (const auto& c : cases) {
    int32_t cur = c.start;
    std::string out = "old";
    EXPECT_EQ(ParseQuotedString(c.line, &cur, &out), c.want_result) << c.line;
    EXPECT_EQ(out, c.want_text) << c.line;
    EXPECT_EQ(cur, c.want_cursor) << c.line;
  }
}

TEST(DefinitionParsers, KeywordAtComparesOverTheKeywordLength) {
  EXPECT_TRUE(KeywordAt("check f0=yes\n", 0, "CHECK F0"));
  EXPECT_TRUE(KeywordAt("CHECK F0 = YES\n", 0, "check f0"));
  EXPECT_FALSE(KeywordAt("CHECK F\n", 0, "CHECK F0"));
  EXPECT_FALSE(KeywordAt(" CHECK F0\n", 0, "CHECK F0"));
  EXPECT_TRUE(KeywordAt("MAGAZINE 3 BALL", 11, "BALL"));
  EXPECT_FALSE(KeywordAt("AB", 5, "A"));
}

TEST(DefinitionParsers, LineAtoiAndAtof) {
  EXPECT_EQ(LineAtoi("MAGAZINE 12 BALL", 8), 12);
  EXPECT_EQ(LineAtoi("MAGAZINE -3", 8), -3);
  EXPECT_EQ(LineAtoi("x", 0), 0);
  EXPECT_DOUBLE_EQ(LineAtof("=  2.5e1x", 1), 25.0);
  EXPECT_DOUBLE_EQ(LineAtof("nan", 0), 0.0);
}

TEST(DefinitionParsers, SplitDefinitionLines) {
  std::vector<std::string> lines;
  SplitDefinitionLines("A\r\nB\nC", &lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "A\n");
  EXPECT_EQ(lines[1], "B\n");
  EXPECT_EQ(lines[2], "C\n");  // the last line gets its line end

  std::string long_line(1500, 'x');
  SplitDefinitionLines(long_line + "\nY\n", &lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), DEFINITION_LINE_MAX);
  EXPECT_EQ(lines[0].find('\n'), std::string::npos);
  EXPECT_EQ(lines[1].size(), 1500 - DEFINITION_LINE_MAX + 1);
  EXPECT_EQ(lines[2], "Y\n");

  SplitDefinitionLines("", &lines);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
