// The scene reader refuses what no host would send, each in one line naming
// the line: incomplete or non-finite primitives, a second window line, an
// empty scene, a runaway line; and quotes what it shows of a line cut and
// with every byte outside printable ASCII as \xNN.
#include <gtest/gtest.h>

#include <string>

#include "heidi_scene.h"

namespace {

// Feeds short scene texts to heidi_parseScene and checks either the exact error message or the
// scene it filled in. The refusals are tables of text and message, each parsed into a fresh scene,
// so one case cannot affect the next. Accepted scenes are checked through the scene's fields and
// its list of statements, where window and buffer_depth do not appear. The last test covers size:
// how much of a token an error quotes, and how long a line may be.
TEST(SceneReader, RefusesIncompleteOrNonFinitePrimitivesDuplicateWindowsAndEmptyScenes) {
  const struct {
    const char *what;
    std::string scene, error;
  } cases[] = {
      {"a strip of 2 points", "polytriangle 1,1,1 2,2,2\n", "line 1: polytriangle needs at least 3 points, not 2"},
      {"a shaded strip of 1 point", "gouraud_polytriangle 1,1,1:FF0000\n",
       "line 1: gouraud_polytriangle needs at least 3 points, not 1"},
      {"a coloured strip of 2", "colorized_polytriangle each 1,1,1 2,2,2\n",
       "line 1: colorized_polytriangle needs at least 3 points, not 2"},
      {"a textured strip of 2", "textured_polytriangle 1,1,1@0,0 2,2,2@1,1\n",
       "line 1: textured_polytriangle needs at least 3 points, not 2"},
      {"a line of 1 point", "window 8 8\npolyline 1,1,1\n", "line 2: polyline needs at least 2 points, not 1"},
      {"a shaded line of 1", "gouraud_polyline 1,1,1:00FF00\n", "line 1: gouraud_polyline needs at least 2 points, not 1"},
      {"a NaN dot", "dot nan,nan,nan\n", "line 1: point \"nan,nan,nan\" is not finite"},
      {"an infinite vertex", "polyline 0,0,0 inf,1,1\n", "line 1: point \"inf,1,1\" is not finite"},
      {"a NaN texture coordinate", "textured_polytriangle 1,1,1@0,0 2,2,2@nan,0 3,3,3@1,1\n",
       "line 1: point \"2,2,2@nan,0\" is not finite"},
      {"a second window", "window 10 10\ncolor 000000\nwindow 20 20\n",
       "line 3: a second window line (the window is given on line 1)"},
      {"an empty file", "", "the scene holds no statement (an empty file)"},
      {"only comments and blanks", "# nothing\n\n   \n", "the scene holds no statement (an empty file)"},
  };
  // The label is printed with a failure, which would otherwise not tell which row of the table it
  // came from.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    HeidiScene scene;
    std::string error;
    EXPECT_FALSE(heidi_parseScene(c.scene, &scene, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Every malformed line is refused, naming it: words after a whole
// statement, bytes that are no part of a number, values out of range.
TEST(SceneReader, RefusesTrailingWordsForeignBytesAndValuesOutOfRange) {
  // Several rows guard against lenient number parsing. 2e2 is refused for a window although points
  // accept exponents, and 99999999999 does not fit 32 bits. -FF000, 0x0F0F and +F0000 are all six
  // characters long, so a check of length alone would let them through. The strings with an
  // embedded NUL pass their length explicitly, since a plain literal would end at the NUL; the
  // first is also split because \050 would be read as a single octal escape.
  const struct {
    std::string scene, error;
  } cases[] = {
      {"window 200 150 junk\n", "line 1: \"junk\" after a whole window statement"},
      {std::string("window 200 1\0" "50\n", 15), "line 1: window needs a width and a height"},
      {"window 200 150x\n", "line 1: window needs a width and a height"},
      {"window 2e2 150\n", "line 1: window needs a width and a height"},
      {"window 99999999999 150\n", "line 1: window needs a width and a height"},
      {"buffer_depth -24\n", "line 1: buffer_depth needs a number from 0 to 32"},
      {"buffer_depth 33\n", "line 1: buffer_depth needs a number from 0 to 32"},
      {"fast_readback 1 0\n", "line 1: \"0\" after a whole fast_readback statement"},
      {"double_buffering 2\n", "line 1: double_buffering needs 0 or 1"},
      {"color -FF000 extra\n", "line 1: color needs RRGGBB"},
      {"color 0x0F0F\n", "line 1: color needs RRGGBB"},
      {"color FF0000 extra\n", "line 1: \"extra\" after a whole color statement"},
      {"rectangle 0 199 0 149 7\n", "line 1: \"7\" after a whole rectangle statement"},
      {"rectangle 0 199 0 1.5\n", "line 1: rectangle needs x1 x2 y1 y2"},
      {"texture 2 2 99 -7 FF0000 FF0000 FF0000 FF0000\n",
       "line 1: texture needs a width and a height from 1 to 1024 and two wrap modes from 0 to 3"},
      {"texture 1 1 3 3 +F0000\n", "line 1: texture texels are RRGGBB, not \"+F0000\""},
      {"swap now\n", "line 1: \"now\" after a whole swap statement"},
      {"line_pattern 10\n", "line 1: line_pattern needs a number from 0 to 9"},
      {"face_pattern 74\n", "line 1: face_pattern needs a number from 0 to 73"},
      {"line_weight -1\n", "line 1: line_weight needs a number from 0 up"},
      {"read_color_image R 1 2 3 4 5\n", "line 1: \"5\" after a whole read_color_image statement"},
      {"read_color_image R 1 2 3 4\ndraw_image R R\n", "line 2: \"R\" after a whole draw_image statement"},
      {"dot 1,2,3,4\n", "line 1: bad point \"1,2,3,4\""},
      {"dot 0x1,2,3\n", "line 1: bad point \"0x1,2,3\""},
      {"dot 1,2,3:\n", "line 1: bad point \"1,2,3:\""},
      {std::string("dot 1,2,3\0" "junk\n", 15), "line 1: bad point \"1,2,3\\x00junk\""},
      {"textured_polytriangle 1,1,1@0,0,0 2,2,2@1,0 3,3,3@0,1\n", "line 1: bad point \"1,1,1@0,0,0\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scene);
    HeidiScene scene;
    std::string error;
    EXPECT_FALSE(heidi_parseScene(c.scene, &scene, &error));
    EXPECT_EQ(error, c.error);
  }
  HeidiScene scene;
  std::string error;
  // Values at the ends of their ranges are accepted: depth 0, line pattern 9, face pattern 73,
  // wrap modes 0 and 3. So are a comment after a statement, lower-case hex digits, and a point
  // carrying both a colour and texture coordinates.
  EXPECT_TRUE(heidi_parseScene("window 200 150 # a comment after it\nbuffer_depth 0\nline_pattern 9\n"
                               "face_pattern 73\ntexture 1 1 0 3 00ff00\ndot -1.5e2,2,3:FFFFFF@0.5,-1\n",
                               &scene, &error))
      << error;
  EXPECT_EQ(scene.width, 200);
  EXPECT_EQ(scene.bufferDepth, 0);
  // Six lines give four statements, because the window and the buffer depth go into fields of the
  // scene. The dot is therefore statement 3, and its -1.5e2 reads as -150.
  ASSERT_EQ(scene.statements.size(), 4u);
  EXPECT_EQ(scene.statements[3].points[0].x, -150.0f);
}

TEST(SceneReader, TakesCompletePrimitivesAndActionsWithoutPoints) {
  HeidiScene scene;
  std::string error;
  // The polyline and the strips have exactly the fewest points allowed, 2 and 3. No points at all
  // is accepted too, although a single point is refused. 1e30 is large but finite, so the dot
  // passes.
  EXPECT_TRUE(heidi_parseScene("window 8 8\n"
                               "polyline 1,1,1 2,2,2\n"
                               "polytriangle 1,1,1 2,2,2 3,3,3\n"
                               "textured_polytriangle 1,1,1@0,0 2,2,2@1,0 3,3,3@0,1\n"
                               "dot -1e30,1e30,0\n"
                               "polyline\n"               // the host may send an action of no points
                               "colorized_polytriangle single\n",
                               &scene, &error))
      << error;
  // Seven lines less the window line.
  EXPECT_EQ(scene.statements.size(), 6u);
  EXPECT_TRUE(heidi_parseScene("swap\n", &scene, &error)) << "one statement is a scene";
}

// What an error shows of the file is cut and quoted: a binary file or a
// line of megabytes makes a short, printable message.
TEST(SceneReader, QuotesWhatItShowsOfALineCutAndPrintable) {
  HeidiScene scene;
  std::string error;
  // The literal is split after \x7F because a hex escape would swallow the E that follows. The
  // length of 12 keeps the NUL and the newline in the text. In the message only the escape byte of
  // the last sequence is rewritten; the [2J after it is printable and stays.
  EXPECT_FALSE(heidi_parseScene(std::string("\x7F" "ELF\x02\x01\x00\x1B[2J\n", 12), &scene, &error));
  EXPECT_EQ(error, "line 1: unknown statement \"\\x7FELF\\x02\\x01\\x00\\x1B[2J\"");

  const std::string longToken(5'000'000, 'w');
  // Five million characters are still under the line limit, so the statement's name is what gets
  // refused. The message keeps its first 100 characters and adds three dots.
  EXPECT_FALSE(heidi_parseScene(longToken + "\n", &scene, &error));
  EXPECT_EQ(error, "line 1: unknown statement \"" + std::string(100, 'w') + "...\"");

  // The first point is good, so the quote begins at the second. The x that spoils it lies beyond
  // the cut and does not show.
  EXPECT_FALSE(heidi_parseScene("polyline 1,2,3 " + std::string(1000, '9') + "x\n", &scene, &error));
  EXPECT_EQ(error, "line 1: bad point \"" + std::string(100, '9') + "...\"");

  // A line longer than the longest texture statement is refused before it
  // is read into statements.
  const std::string runaway = "polyline " + std::string(kHeidiMaxSceneLine, ' ') + "\nswap\n";
  // The spaces alone fill the limit and the word polyline takes the line over it. Without the
  // limit this would be a valid polyline of no points followed by a swap.
  EXPECT_FALSE(heidi_parseScene(runaway, &scene, &error));
  EXPECT_EQ(error, "line 1: longer than the " + std::to_string(kHeidiMaxSceneLine) +
                       " characters a scene line may hold");
  // The largest texture's statement still fits.
  std::string texture = "texture 1024 1024 3 3";
  // Each texel takes 7 characters, so the line comes to 21 + 7 * 1048576 = 7340053 characters. The
  // limit must not be lowered below that.
  for (size_t i = 0; i < size_t(1024) * 1024; ++i) texture += " 00FF00";
  // Only the start of the error is printed, to keep a failure readable.
  EXPECT_TRUE(heidi_parseScene(texture + "\n", &scene, &error)) << error.substr(0, 200);
}

} // namespace
