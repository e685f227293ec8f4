// No board address is written as a number in the drivers: every six-digit
// hexadecimal literal in the code of dsm/, kdsm/, display/ and pixel_storage/
// (comments and strings aside) must be on the list below of constants that
// are not board addresses. A register goes into board_registers.def and is used by its
// BOARD_REG_* name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Scans the driver sources for six-digit hexadecimal literals and holds them against a table, in
// both directions: a literal found in a file must be listed for that file, and a listed one must
// still be found there. Each file goes through codeOf, which blanks comments and quoted text, then
// through a regular expression, and each match through normalised, so that spelling does not
// matter in the lookup. The last test feeds small samples to the two helpers, since a fault in
// them could hide literals from the scan.
struct NonAddress {
  const char *file;    // relative to the source tree
  const char *literal; // as written, without the u suffix
  const char *what;
};

// Six-digit constants that are flag bits, field masks, colours or register
// values rather than board addresses.
const NonAddress kNonAddresses[] = {
    {"dsm/dsm_access_modes.cpp", "0x3F0000", "format-code field of the buffer-mode words"},
    {"dsm/dsm_access_modes.cpp", "0x300000", "buffer-mode word bits"},
    {"dsm/dsm_access_modes.cpp", "0x140000", "source buffer-mode word of access mode 13"},
    {"dsm/dsm_access_modes.h", "0x100000", "read-buffer word naming the overlay plane"},
    {"dsm/dsm_notify_buffers.cpp", "0x3F0000", "format-code field of the buffer-mode words"},
    {"dsm/dsm_context_state.cpp", "0xE0E0C0", "colour mask of the 3-3-2 frame buffer"},
    {"dsm/dsm_context_state.cpp", "0xF0F0F0", "colour mask of the 4-4-4 frame buffer"},
    {"dsm/dsm_context_state.cpp", "0xFFFFFF", "colour mask of the 8-8-8 frame buffer; 24-bit depth maximum"},
    {"dsm/dsm_context_state.cpp", "0x300006", "initial primitive-control word"},
    {"dsm/dsm_context_state.cpp", "0x200200", "colour-format word of RGBA contexts"},
    {"dsm/dsm_context_state.cpp", "0x330401", "initial value of GP_CONFIG_A"},
    {"dsm/dsm_deferred_buffers.cpp", "0x400000", "pending-pixel flag"},
    {"dsm/dsm_deferred_buffers.cpp", "0x800000", "pending-pixel flag"},
    {"dsm/dsm_deferred_buffers.cpp", "0xFF0000", "red byte of the colour write mask"},
    {"dsm/dsm_fragment_state.cpp", "0x800000", "fragment mode-word bit"},
    {"dsm/dsm_fragment_state.cpp", "0xFFFFFF", "colour mask without alpha bits"},
    {"dsm/dsm_geometry_state.cpp", "0x100000", "flat-shading state bit"},
    {"dsm/dsm_geometry_state.cpp", "0x200000", "colour-material tracking bit"},
    {"dsm/dsm_geometry_state.cpp", "0x400000", "colour-material tracking bit"},
    {"dsm/dsm_geometry_state.cpp", "0x800000", "colour-material tracking bit"},
    {"dsm/dsm_geometry_state.h", "0x800000", "draw-state pending flag"},
    {"dsm/dsm_notify.h", "0x200000", "notification flag"},
    {"dsm/dsm_notify.h", "0x400000", "notification flag"},
    {"dsm/dsm_notify.h", "0x800000", "notification flag"},
    {"dsm/dsm_notify_buffers.cpp", "0xE00000", "red mask of the 3-3-2 format"},
    {"dsm/dsm_notify_buffers.cpp", "0xF00000", "red mask of the 4-4-4 format"},
    {"dsm/dsm_notify_buffers.cpp", "0xFF0000", "red mask of the 8-8-8 format"},
    {"dsm/dsm_notify_fragment.cpp", "0x100000", "depth-control write-mask bit"},
    {"dsm/dsm_notify_fragment.cpp", "0x700000", "stencil-control pass operation field"},
    {"dsm/dsm_notify_raster.cpp", "0xFF0000", "line-stipple repeat field"},
    {"dsm/dsm_packed_vertices.cpp", "0x200000", "public-context flag"},
    {"dsm/dsm_predraw.cpp", "0x400000", "raster-control and fragment-control bit"},
    {"dsm/dsm_predraw.h", "0x200000", "pending pre-draw flag"},
    {"dsm/dsm_predraw.h", "0x400000", "pending pre-draw flag"},
    {"dsm/dsm_predraw.h", "0x800000", "pending pre-draw flag"},
    {"dsm/dsm_predraw.h", "0x600000", "pending pre-draw flags"},
    {"pixel_storage/texture_lod.cpp", "0x3504F3", "float mantissa of sqrt(2)"},
    {"pixel_storage/texture_lod.cpp", "0x7FFFFF", "float mantissa field"},
    {"dsm/dsm_vertex_formats.cpp", "0x328882", "default input word"},
    {"dsm/dsm_vertex_formats.cpp", "0x328C11", "default input word"},
    {"dsm/dsm_vertex_formats.cpp", "0x328C12", "default input word"},
    {"dsm/dsm_vertex_formats.cpp", "0x328C13", "default input word"},
    {"dsm/dsm_vertex_formats.cpp", "0x32030C", "default input word"},
    {"dsm/dsm_vertex_formats.cpp", "0x32034C", "default input word"},
    {"dsm/dsm_vertex_formats.cpp", "0x32C006", "default input word"},
    {"dsm/dsm_vertex_formats.cpp", "0x628C11", "input-program word"},
    {"dsm/dsm_vertex_formats.cpp", "0x428C12", "input-program word"},
    {"dsm/dsm_vertex_formats.cpp", "0x728C10", "input-program word"},
    {"dsm/dsm_vertex_formats.cpp", "0x828881", "input-program word"},
    {"kdsm/accum.cpp", "0x3F0000", "format-code field of the buffer-mode words"},
    {"kdsm/clear.cpp", "0x3FF000", "buffer and format fields of the destination format"},
    {"kdsm/colour.cpp", "0xFFFFFF", "white"},
    {"kdsm/layer_plane.cpp", "0x999999", "grey of the soft overlay palette"},
    {"kdsm/window.cpp", "0xFFFFFF", "white"},
    {"kdsm/window_id.cpp", "0x140000", "read-mode word of the depth plane, a word a pixel"},
    {"kdsm/window_id.cpp", "0xFFFFFF", "every overlay bit of a fill mask"},
    {"display/hw_modes.cpp", "0x420000", "PLL programming word bits"},
    {"display/hw_modes.cpp", "0x430000", "PLL programming word bits"},
    {"display/hw_modes.cpp", "0x304000", "frame drawing-mode bits"},
    {"display/hw_modes.cpp", "0x180000", "texture-bank bits of the board configuration"},
    {"display/hw_modes.cpp", "0x800000", "value written to DISPLAY_FETCH"},
    {"display/hw_modes.cpp", "0xFFFFFF", "white cursor colour"},
};

// The code of a source file with comments and string and character literals
// blanked (line breaks kept).
std::string codeOf(const std::string &text) {
  // One pass from left to right, with the branch chosen by what starts at i. Each branch consumes
  // its whole comment or literal, so a // inside a string is no comment, and a quote inside a
  // comment opens no string.
  std::string code;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      // A comment that never ends runs to the end of the text.
      const size_t stop = end == std::string::npos ? text.size() : end + 2;
      // Only the line breaks of the comment are put out, so that the code after it keeps its line
      // number in the scan's messages.
      code.append(std::count(text.begin() + long(i), text.begin() + long(stop), '\n'), '\n');
      i = stop;
    } else if (text[i] == '"' || text[i] == '\'') {
      // The opening quote is remembered, so the other kind may stand inside: an apostrophe does
      // not end a string. The loop below takes a backslash together with the character after it,
      // which keeps an escaped quote from ending the literal.
      const char quote = text[i++];
      while (i < text.size() && text[i] != quote && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      ++i;
      // A blank takes the place of the literal, so the code on its two sides cannot join into one
      // word and change what the expression matches.
      code += ' ';
    } else {
      code += text[i++];
    }
  }
  return code;
}

std::string normalised(std::string literal) {
  // The table is written without the suffix, so 0xFFFFFFu and 0xFFFFFF have to give the same key.
  if (!literal.empty() && (literal.back() == 'u' || literal.back() == 'U')) literal.pop_back();
  // Starts at 2 to leave the 0x prefix alone and raise only the digits: 0xff0000 becomes 0xFF0000,
  // the spelling used in the table.
  for (size_t k = 2; k < literal.size(); ++k) literal[k] = char(std::toupper(static_cast<unsigned char>(literal[k])));
  return literal;
}

TEST(DriverSources, HoldNoLiteralBoardAddress) {
  const fs::path root = LARK_SOURCE_DIR;
  // Keys pair the file with the literal, so a constant allowed in one file is still reported in
  // another. That is why 0x3F0000 is listed once for each file that holds it.
  std::set<std::pair<std::string, std::string>> allowed, used;
  for (const NonAddress &entry : kNonAddresses) allowed.insert({entry.file, entry.literal});

  // The word boundaries make it exactly six digits: 0xA00404 matches, while 0x3FF is too short and
  // in 0x00A00404 a further digit follows the sixth.
  const std::regex literal(R"(\b0[xX][0-9A-Fa-f]{6}[uU]?\b)");
  size_t files = 0;
  for (const char *directory : {"dsm", "kdsm", "display", "pixel_storage"}) {
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / directory)) {
      const std::string extension = entry.path().extension().string();
      // Directories and files of other kinds are passed over and do not count towards files.
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".def")) continue;
      ++files;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string code = codeOf(text.str());
      // The path is taken relative to the tree and with forward slashes on every platform, since
      // it must equal the file column of the table.
      const std::string file = fs::relative(entry.path(), root).generic_string();
      for (auto m = std::sregex_iterator(code.begin(), code.end(), literal); m != std::sregex_iterator(); ++m) {
        const std::pair<std::string, std::string> key{file, normalised(m->str())};
        const size_t line = size_t(std::count(code.begin(), code.begin() + m->position(), '\n')) + 1;
        EXPECT_TRUE(allowed.count(key)) << file << ":" << line << ": " << m->str()
                                        << " (a board address belongs in board_registers.def)";
        // Literals that are not listed go in too; that does no harm, as only table entries are
        // looked up below.
        used.insert(key);
      }
    }
  }
  // A scan that reads few files would find few literals to object to, so the number of files is
  // checked as well.
  EXPECT_GT(files, 100u) << "the scan found the driver sources under " << root;
  // An entry whose literal has gone would let the same number come back unnoticed. One entry
  // covers all uses of the literal in its file, so it goes stale only with the last of them.
  for (const NonAddress &entry : kNonAddresses)
    EXPECT_TRUE(used.count({entry.file, entry.literal})) << entry.file << " no longer holds " << entry.literal
                                                         << ": drop it from the list";
}

// The scan itself: what it takes for code and what it skips.
TEST(DriverSources, ScanSkipsCommentsAndStrings) {
  // The line break belongs to the code and not to the comment, so it stays.
  EXPECT_EQ(codeOf("a // 0xA00404\nb"), "a \nb");
  EXPECT_EQ(codeOf("a /* 0xA00404\n */ b"), "a \n b");
  // The escaped apostrophe is the hard case. If the backslash were not honoured, the literal would
  // end one character early, its real closing quote would open another, and the address behind it
  // would be swallowed. Each literal leaves one blank, hence the two blanks between the commas.
  EXPECT_EQ(codeOf("f(\"0xA00404\", '\\'', 0xA00808)"), "f( ,  , 0xA00808)");
  EXPECT_EQ(normalised("0xa0080cu"), "0xA0080C");
}

} // namespace
