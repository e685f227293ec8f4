// The text library every reader of a user's file shares: lines with a bound
// on their length, a piece quoted for a one-line message, a regular file
// read whole (or up to a line past the bound), and the registry reader
// reporting its unreadable lines through the same quote.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "support/temp_registry.h"
#include "text_file.h"
#include "text_lines.h"
#include "text_quote.h"
#include "win32/win32.h"

namespace {

TEST(TextQuote, EscapesEveryByteOutsidePrintableAsciiAndCutsWithDots) {
  const struct {
    std::string piece;
    size_t max;
    std::string quoted;
  } cases[] = {
      {"plain text", 100, "plain text"},
      {"", 100, ""},
      {std::string("a\0b\n\t\x7F\x80\xFF", 8), 100, "a\\x00b\\x0A\\x09\\x7F\\x80\\xFF"},
      {"\xC3\xA9t\xE9", 100, "\\xC3\\xA9t\\xE9"},
      // Exactly the bound is not cut; one more is.
      {"abcde", 5, "abcde"},
      {"abcdef", 5, "abcde..."},
      // A \xNN that would pass the bound is left out whole.
      {"abc\x01", 5, "abc..."},
      {"ab\x01", 6, "ab\\x01"},
      {"ab\x01z", 6, "ab\\x01..."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(text_quote(c.piece, c.max), c.quoted);
  }
  // A line of any length quotes to the bound: 25 escapes fill 100 characters.
  std::string shown;
  for (int i = 0; i < 25; ++i) shown += "\\x01";
  EXPECT_EQ(text_quote(std::string(10'000'000, '\x01')), shown + "...");
}

// A whole message as a program prints it last: control characters
// escaped (a line break would split it, an escape sequence reach the
// terminal), UTF-8 kept, a run without spaces and the whole bounded.
TEST(TextOneLine, EscapesControlCharactersAndBoundsRunsAndTheWhole) {
  const std::string run(kTextLineRunChars, 'p');
  const struct {
    std::string message, line;
  } cases[] = {
      {"cannot write a b: Is a directory", "cannot write a b: Is a directory"},
      {"--frames takes 1 to 9, not '4\n5'", "--frames takes 1 to 9, not '4\\x0A5'"},
      {"x \x1b[31mred\x7f\r", "x \\x1B[31mred\\x7F\\x0D"},
      {"r\xC3\xA9sultats/t.txt", "r\xC3\xA9sultats/t.txt"},
      {run + " ok", run + " ok"},
      {run + "q: why", run + "... why"},
      // An escape is never cut in half.
      {run.substr(2) + "\x01z: why", run.substr(2) + "... why"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_EQ(text_oneLine(c.message), c.line);
  }
  const std::string spaced = text_oneLine(std::string(1'000'000, ' ') + "end");
  EXPECT_LE(spaced.size(), kTextLineChars);
  EXPECT_EQ(spaced.substr(spaced.size() - 3), "...");
}

std::vector<std::string> linesOf(std::string_view text, size_t max, TextLines *after) {
  *after = text_lines(text, max);
  std::vector<std::string> lines;
  std::string_view line;
  while (text_nextLine(after, &line)) lines.emplace_back(line);
  return lines;
}

TEST(TextLines, HandsOutEachLineUpToTheBound) {
  const struct {
    const char *what;
    std::string text;
    size_t max;
    std::vector<std::string> lines;
    bool tooLong;
    size_t number; // the line read last (the long one when tooLong)
  } cases[] = {
      {"empty", "", 4, {}, false, 0},
      {"one line without a break", "abc", 4, {"abc"}, false, 1},
      {"blank lines kept", "a\n\nb\n", 4, {"a", "", "b"}, false, 3},
      {"exactly the bound", "abcd\nabcd", 4, {"abcd", "abcd"}, false, 2},
      {"one past the bound, not the last", "ab\nabcde\nx\n", 4, {"ab"}, true, 2},
      {"one past the bound, the last", "ab\nabcde", 4, {"ab"}, true, 2},
      {"a carriage return is the line's", "a\r\nb", 4, {"a\r", "b"}, false, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TextLines after{};
    EXPECT_EQ(linesOf(c.text, c.max, &after), c.lines);
    EXPECT_EQ(after.tooLong, c.tooLong);
    EXPECT_EQ(after.number, c.number);
  }
}

class TextFile : public ::testing::Test {
protected:
  std::string write(const char *name, const std::string &text) {
    const std::string path = dir_.directory() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  lark_test::TempRegistry dir_;
};

// With a bound, reading stops a chunk past a line longer than it: the text
// still ends inside that line, and the lines before it are all there.
TEST_F(TextFile, StopsReadingAtALineLongerThanTheBound) {
  const std::string head = "short\nlines\n";
  const std::string path = write("long.txt", head + std::string(50'000'000, 'x') + "\nafter\n");
  std::string text, why;
  ASSERT_TRUE(text_readRegularFile(path, &text, &why, 100));
  EXPECT_LT(text.size(), size_t(1) << 20) << "the whole line was read";
  TextLines after{};
  EXPECT_EQ(linesOf(text, 100, &after), (std::vector<std::string>{"short", "lines"}));
  EXPECT_TRUE(after.tooLong);
  EXPECT_EQ(after.number, 3u);

  ASSERT_TRUE(text_readRegularFile(path, &text, &why));
  EXPECT_EQ(text.size(), head.size() + 50'000'000 + 7) << "without a bound the file is read whole";
}

TEST_F(TextFile, RefusesWhatIsNoReadableRegularFile) {
  const struct {
    std::string path, why;
  } cases[] = {
      {dir_.directory(), "Is a directory"},
      {"/dev/null", "not a regular file"},
      {dir_.directory() + "/none", "No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::string text = "old", why;
    EXPECT_FALSE(text_readRegularFile(c.path, &text, &why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(text, "");
  }
}

std::vector<std::string> g_reported;
void keepReport(const char *text) { g_reported.emplace_back(text); }

// The registry reader quotes an unreadable line as every reader does: a
// line of any length is a short report.
TEST_F(TextFile, TheRegistryQuotesAnUnreadableLineCut) {
  const std::string path = write("long.reg", "REGEDIT4\n" + std::string(1'000'000, '\x01') + "\n");
  g_reported.clear();
  win32_setDebugOutputHook(keepReport);
  ASSERT_TRUE(reg_setFile(path.c_str()));
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_QUERY_VALUE, &key); // reads the file
  if (key) RegCloseKey(key);
  win32_setDebugOutputHook(nullptr);
  reg_setFile(nullptr);
  std::string report;
  for (const std::string &r : g_reported)
    if (r.find("registry line 2") != std::string::npos) report = r;
  ASSERT_NE(report, "");
  EXPECT_EQ(report.substr(report.find("registry line 2")),
            "registry line 2: not a value line: " + text_quote(std::string(1'000'000, '\x01')) + "\n");
  EXPECT_LT(report.size(), path.size() + 200);
}

} // namespace
