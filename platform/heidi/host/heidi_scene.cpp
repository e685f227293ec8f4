/*
 * Turns scene text into a list of checked statements and plays that list on a device. The parser
 * stops at the first bad line and names it; settings go into the scene itself, everything else
 * becomes a statement in file order. The player walks the list with one rendition whose attributes
 * change as it goes, so each draw uses the state set before it. It does not check point counts,
 * texel counts or image names again but relies on the parser for them. Textures and images stay
 * alive until playing ends.
 */
#include "heidi_scene.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "text_lines.h"
#include "text_quote.h"

namespace {

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Exactly six hex digits, nothing else.
bool parseColor(const std::string &text, HT_RGB32 *out) {
  // Tested before the conversion because strtoul alone would also take spaces, a sign or a 0x
  // prefix.
  if (text.size() != 6 || !std::all_of(text.begin(), text.end(), hexDigit))
    return false;
  // Six digits cannot overflow. The lowest byte fills the first member: FF8000 gives 00, 80, FF,
  // then the fixed 0xFF.
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  *out = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0xFF};
  return true;
}

// The whole of text as a decimal number (a sign, digits; for floats a point
// and an exponent), no other byte before, in or after it.
bool parseInt(std::string_view text, int *out) {
  // from_chars stops at the first character that does not fit, so "12px" converts to 12 but leaves
  // end short of the text and is refused. A number too large for int reports an error.
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return failed == std::errc() && end == text.data() + text.size() && !text.empty();
}
bool parseFloat(std::string_view text, float *out) {
  // Empty text is ruled out first, since text[0] needs a character.
  if (text.empty() || text[0] == '+')
    return false;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return failed == std::errc() && end == text.data() + text.size();
}

// Comma-separated floats, exactly as many as out holds.
template <size_t N> bool parseFloats(std::string_view text, float *const (&out)[N]) {
  for (size_t k = 0; k < N; ++k) {
    // The last value takes all the remaining text, so a surplus value is caught by parseFloat: for
    // three floats, "1,2,3,4" leaves "3,4" as the third and fails. Too few values fail at the
    // missing comma.
    const size_t comma = k + 1 < N ? text.find(',') : std::string_view::npos;
    if (k + 1 < N && comma == std::string_view::npos)
      return false;
    if (!parseFloat(text.substr(0, comma), out[k]))
      return false;
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return true;
}

bool parsePoint(std::string token, HT_Point3D *point, HT_RGB32 *color, HT_Parameter *parameter,
                bool *hasParameter) {
  *hasParameter = false;
  size_t at = token.find('@');
  if (at != std::string::npos) {
    *parameter = {0, 0, 0};
    if (!parseFloats(std::string_view(token).substr(at + 1), {&parameter->s, &parameter->t}))
      return false;
    *hasParameter = true;
    token = token.substr(0, at);
  }
  std::string coords = token, colour;
  size_t colon = token.find(':');
  const bool coloured = colon != std::string::npos;
  if (coloured)
    coords = token.substr(0, colon), colour = token.substr(colon + 1);
  *color = {0, 0, 0, 0xFF};
  if (coloured && !parseColor(colour, color))
    return false;
  return parseFloats(coords, {&point->x, &point->y, &point->z});
}

// Infinities and NaNs (which the number syntax lets through) have no place
// on the screen.
bool finitePoint(const HT_Point3D &p, const HT_Parameter *t) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
         (!t || (std::isfinite(t->s) && std::isfinite(t->t)));
}

// The statements of points, each with the points a primitive of its kind
// needs (a dot exactly one).
struct PointVerb {
  const char *name;
  size_t fewest;
};
const PointVerb kPointVerbs[] = {{"polyline", 2},     {"colorized_polyline", 2},     {"gouraud_polyline", 2},
                                 {"polytriangle", 3}, {"colorized_polytriangle", 3}, {"gouraud_polytriangle", 3},
                                 {"dot", 1},          {"textured_polytriangle", 3}};

constexpr size_t kMaxTextureSide = 1024;
// A texel takes seven characters, a space and six digits, so the largest texture needs 1024 x 1024
// x 7 = 7340032. The other 64 leave room for the verb, the two sides and the wrap modes.
static_assert(kHeidiMaxSceneLine >= kMaxTextureSide * kMaxTextureSide * 7 + 64,
              "a texture statement of the largest texture fits on a line");

// The images a scene reads, by name, each with the rectangle it was read
// from; the holders keep one reference each.
struct SceneImages {
  struct Held {
    HT_Shared_Image image;
    HT_Point3D start{}, end{};
    bool depth = false;
  };
  std::map<std::string, Held> byName;
  ~SceneImages() {
    for (auto &entry : byName)
      heidi_release(entry.second.image.data);
  }
  // Reading under a name already in use replaces the earlier image, whose reference is given back
  // first.
  void read(HT_Device_Data *device, const HT_Rendition &rendition, const HeidiSceneStatement &s) {
    Held &held = byName[s.name];
    heidi_release(held.image.data);
    // Cleared so that a read that makes no image leaves null here, which draw skips, and not the
    // pointer just released.
    held.image.data = nullptr;
    held.start = {float(s.rectangle[0]), float(s.rectangle[1]), 0};
    held.end = {float(s.rectangle[2]), float(s.rectangle[3]), 0};
    // Remembered so that draw sends the pixels back as the same kind, depth or colour, that was
    // read.
    held.depth = s.verb == "read_depth_image";
    heidi_readDcImage(device, held.depth ? HT_READ_DC_DEPTH_IMAGE : HT_READ_DC_COLOR_IMAGE, rendition, &held.start,
                      &held.end, &held.image);
  }
  void draw(HT_Device_Data *device, const HT_Rendition &rendition, const std::string &name) {
    auto found = byName.find(name);
    if (found == byName.end() || !found->second.image.data)
      return; // the device made no image
    // The image goes back to the rectangle it was read from; a draw_image statement has no place
    // of its own.
    const Held &held = found->second;
    heidi_drawDcImage(device, held.depth ? HT_DC_DEPTH_IMAGE : HT_DC_COLOR_IMAGE, rendition, &held.start, &held.end,
                      held.image.data->row_bytes, held.image.data->pixels);
  }
};

// The textures a scene names, made as the host makes them.
struct SceneTextures {
  // Held by pointer because the material keeps the address of the current texture, which must not
  // move when the vector grows.
  std::vector<std::unique_ptr<HT_Rendition_Texture>> textures;
  ~SceneTextures() {
    for (auto &t : textures)
      heidi_release(t->data);
  }
  HT_Rendition_Texture *make(const HeidiSceneStatement &s) {
    auto texture = std::make_unique<HT_Rendition_Texture>();
    texture->data = new HT_Texture_Data;
    if (!texture->data)
      return nullptr;
    // This reference is the one the destructor releases.
    heidi_acquire(texture->data);
    texture->data->wrap_s = s.wrap[0];
    texture->data->wrap_t = s.wrap[1];
    // Rows are packed at four bytes a texel, so texel k of the statement lies at byte 4 * k: in a
    // texture 4 wide, column 1 of row 2 is texel 9 at byte 36. The copy stays inside the image
    // because the parser accepts only width x height texels.
    HT_Image_Data *image = HT_Image_Data::make({0, 0, 0}, s.value, s.value2, HT_IMAGE_BGRA32, s.value * 4, nullptr, 0);
    if (image)
      for (size_t k = 0; k < s.colors.size(); ++k)
        std::memcpy(image->pixels + 4 * k, &s.colors[k], 4);
    // The identity is the statement's line: every texture statement is a texture of its own.
    texture->identity = s.line;
    texture->data->set_image(image);
    textures.push_back(std::move(texture));
    return textures.back().get();
  }
};

} // namespace

namespace {

// The words of a line, read one at a time; whatever is left after a
// statement is refused.
struct Words {
  std::istringstream in;
  explicit Words(std::string text) : in(std::move(text)) {}
  bool next(std::string *word) { return bool(in >> *word); }
  // A whole number from lowest to highest, the next word.
  bool number(int *out, int lowest = INT_MIN, int highest = INT_MAX) {
    std::string word;
    // Fails alike for a missing word, a malformed one and one out of range. In the last case out
    // already holds the refused number, so callers must give up on failure.
    return next(&word) && parseInt(word, out) && *out >= lowest && *out <= highest;
  }
};

// The host's option and rendition ranges.
constexpr int kMaxBufferDepth = 32;
constexpr int kLinePatterns = HT_LINE_PATTERN_COUNT;    // 0 .. 9
constexpr int kFacePatterns = HT_FACE_PATTERN_COUNT + 1; // 0 .. 73 (73: the host's own routines)
constexpr int kWrapModes = 4;                           // 0 .. 3 (3 repeats)

} // namespace

// Statements are appended and settings overwritten without clearing the scene first, so it should
// come in fresh. After a false return it may hold the lines read before the bad one and must not
// be played.
bool heidi_parseScene(const std::string &text, HeidiScene *scene, std::string *error) {
  TextLines lines = text_lines(text, kHeidiMaxSceneLine);
  std::string_view raw;
  std::set<std::string> images; // the names read so far
  // Zero means no window line so far. A scene without one is accepted and keeps the size it came
  // with.
  int windowLine = 0;
  bool anyStatement = false;
  while (text_nextLine(&lines, &raw)) {
    const int number = int(lines.number);
    // Everything from the first # on is a comment, even when it touches a word: "color FF0000#red"
    // reads as color FF0000. Without a # find gives npos and the whole line is kept.
    Words words{std::string(raw.substr(0, raw.find('#')))};
    HeidiSceneStatement s;
    s.line = number;
    // Blank and comment-only lines end here, before they could count as a statement.
    if (!words.next(&s.verb))
      continue;
    anyStatement = true;
    auto fail = [&](const std::string &what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (s.verb == "window") {
      if (windowLine)
        return fail("a second window line (the window is given on line " + std::to_string(windowLine) + ")");
      windowLine = number;
      if (!words.number(&scene->width) || !words.number(&scene->height))
        return fail("window needs a width and a height");
      if (scene->width < 1 || scene->height < 1)
        return fail("window " + std::to_string(scene->width) + " x " + std::to_string(scene->height) +
                    " has no pixels");
    } else if (s.verb == "buffer_depth") {
      if (!words.number(&scene->bufferDepth, 0, kMaxBufferDepth))
        return fail("buffer_depth needs a number from 0 to " + std::to_string(kMaxBufferDepth));
    } else if (s.verb == "fast_readback" || s.verb == "double_buffering") {
      int on = 0;
      if (!words.number(&on, 0, 1))
        return fail(s.verb + " needs 0 or 1");
      (s.verb == "fast_readback" ? scene->fastReadback : scene->doubleBuffering) = on == 1;
    } else if (s.verb == "color") {
      std::string c;
      HT_RGB32 rgb;
      if (!words.next(&c) || !parseColor(c, &rgb))
        return fail("color needs RRGGBB");
      // Packed as 0xRRGGBB into the plain integer; heidi_playScene takes it apart again with the
      // lowest byte first.
      s.value = int(uint32_t(rgb.red) << 16 | uint32_t(rgb.green) << 8 | rgb.blue);
    } else if (s.verb == "line_pattern" || s.verb == "face_pattern") {
      const int count = s.verb == "line_pattern" ? kLinePatterns : kFacePatterns;
      if (!words.number(&s.value, 0, count - 1))
        return fail(s.verb + " needs a number from 0 to " + std::to_string(count - 1));
    } else if (s.verb == "line_weight") {
      if (!words.number(&s.value, 0))
        return fail("line_weight needs a number from 0 up");
    } else if (s.verb == "swap") {
    } else if (s.verb == "rectangle") {
      // The order here is both x values, then both y values, whereas the image statements below
      // fill the same array as two corners.
      for (int &v : s.rectangle)
        if (!words.number(&v))
          return fail("rectangle needs x1 x2 y1 y2");
    } else if (s.verb == "read_color_image" || s.verb == "read_depth_image") {
      if (!words.next(&s.name))
        return fail(s.verb + " needs NAME X1 Y1 X2 Y2");
      for (int &v : s.rectangle)
        if (!words.number(&v))
          return fail(s.verb + " needs NAME X1 Y1 X2 Y2");
      // Names are collected in file order, which is also the order of playing, so a draw_image
      // accepted below always comes after a read of that name.
      images.insert(s.name);
    } else if (s.verb == "draw_image") {
      if (!words.next(&s.name))
        return fail("draw_image needs a name");
      if (!images.count(s.name))
        return fail("no image \"" + text_quote(s.name) + "\" was read before");
    } else if (s.verb == "texture") {
      if (!words.number(&s.value, 1, int(kMaxTextureSide)) || !words.number(&s.value2, 1, int(kMaxTextureSide)) ||
          !words.number(&s.wrap[0], 0, kWrapModes - 1) || !words.number(&s.wrap[1], 0, kWrapModes - 1))
        return fail("texture needs a width and a height from 1 to " + std::to_string(kMaxTextureSide) +
                    " and two wrap modes from 0 to " + std::to_string(kWrapModes - 1));
      std::string c;
      HT_RGB32 rgb;
      // Takes every word left on the line, so a surplus texel shows up in the count below and not
      // as an extra word.
      while (words.next(&c)) {
        if (!parseColor(c, &rgb))
          return fail("texture texels are RRGGBB, not \"" + text_quote(c) + "\"");
        s.colors.push_back(rgb);
      }
      // A 2 x 2 texture needs exactly 4 texels; SceneTextures::make copies all of them without a
      // check of its own.
      if (s.colors.size() != size_t(s.value) * size_t(s.value2))
        return fail("texture needs width x height texels");
    } else {
      // Any verb not handled above must be one of the point statements; otherwise it is unknown.
      const PointVerb *kind = nullptr;
      for (const PointVerb &v : kPointVerbs)
        if (s.verb == v.name)
          kind = &v;
      if (!kind)
        return fail("unknown statement \"" + text_quote(s.verb) + "\"");
      // rfind with position 0 can match only at the start, which makes it a prefix test. If the
      // word after the verb is missing, how stays empty and is refused.
      if (s.verb.rfind("colorized_", 0) == 0) {
        std::string how;
        words.next(&how);
        if (how != "single" && how != "each")
          return fail(s.verb + " needs single or each");
        s.single = how == "single";
      }
      std::string token;
      while (words.next(&token)) {
        HT_Point3D p;
        HT_RGB32 c;
        HT_Parameter t;
        bool hasParameter = false;
        if (!parsePoint(token, &p, &c, &t, &hasParameter))
          return fail("bad point \"" + text_quote(token) + "\"");
        if (!finitePoint(p, hasParameter ? &t : nullptr))
          return fail("point \"" + text_quote(token) + "\" is not finite");
        if (hasParameter)
          s.parameters.push_back(t);
        s.points.push_back(p);
        // Each point adds a colour, black if it named none, so colors and points have the same
        // length and can be indexed together.
        s.colors.push_back(c);
      }
      if (s.verb == "dot" && s.points.size() != 1)
        return fail("dot needs one point");
      // Only points that carry coordinates add to parameters. With coordinates on the first and
      // third of three points the list holds two, and the third point's would be taken for the
      // second's.
      if (!s.parameters.empty() && s.parameters.size() != s.points.size())
        return fail("texture coordinates for every point or none");
      // No points at all is an action the host may send (it draws nothing).
      if (!s.points.empty() && s.points.size() < kind->fewest)
        return fail(s.verb + " needs at least " + std::to_string(kind->fewest) + " points, not " +
                    std::to_string(s.points.size()));
    }
    std::string extra;
    // The point and texture loops have already used up their line, so this catches words after the
    // statements of fixed length, such as "swap 1".
    if (words.next(&extra))
      return fail("\"" + text_quote(extra) + "\" after a whole " + s.verb + " statement");
    // These four are settings of the whole scene and were stored in it above. They may stand
    // anywhere in the file, and a later option line replaces an earlier one.
    if (s.verb != "window" && s.verb != "buffer_depth" && s.verb != "fast_readback" && s.verb != "double_buffering")
      scene->statements.push_back(std::move(s));
  }
  // The loop ends at an overlong line as it does at the end of the text, so the two are told apart
  // here.
  if (lines.tooLong) {
    *error = "line " + std::to_string(lines.number) + ": longer than the " + std::to_string(kHeidiMaxSceneLine) +
             " characters a scene line may hold";
    return false;
  }
  if (!anyStatement) {
    *error = "the scene holds no statement (an empty file)";
    return false;
  }
  return true;
}

HeidiPlayCounts heidi_playScene(HT_Device_Data *device, const HeidiScene &scene) {
  HeidiPlayCounts counts;
  HT_Material material;
  material.color = {0, 0, 0, 0xFF};
  HT_Line_Attributes line;
  HT_Face_Attributes face;
  // The rendition reaches the three attribute objects through pointers, so an assignment to them
  // in the loop takes effect at the next draw without rebuilding anything.
  HT_Rendition_Data data{&material, &line, &face};
  HT_Rendition rendition{&data};
  SceneTextures textures;
  SceneImages images;
  for (const HeidiSceneStatement &s : scene.statements) {
    int n = int(s.points.size());
    const HT_Point3D *p = s.points.data();
    const HT_RGB32 *c = s.colors.data();
    // Statements that set state draw nothing. Each value lasts until the next statement of its
    // kind, including the texture, which textures keeps alive to the end of the function.
    if (s.verb == "color")
      material.color = {uint8_t(s.value), uint8_t(s.value >> 8), uint8_t(s.value >> 16), 0xFF};
    else if (s.verb == "line_pattern")
      line.pattern = s.value;
    else if (s.verb == "line_weight")
      line.weight = s.value;
    else if (s.verb == "face_pattern")
      face.pattern = s.value;
    else if (s.verb == "texture")
      material.texture = textures.make(s);
    else if (s.verb == "swap")
      device->flush_and_swap(0), ++counts.swaps;
    else {
      // Counts everything but state changes and swaps: image reads are included, and so is a
      // draw_image that finds no image to draw.
      ++counts.actions;
      if (s.verb == "polyline")
        heidi_drawDcPolyline(device, HT_DC_POLYLINE, rendition, n, p);
      else if (s.verb == "polytriangle")
        heidi_drawDcPolyline(device, HT_DC_POLYTRIANGLE, rendition, n, p);
      else if (s.verb == "colorized_polyline")
        heidi_drawDcColorized(device, HT_DC_COLORIZED_POLYLINE, rendition, n, p, c, s.single);
      else if (s.verb == "colorized_polytriangle")
        heidi_drawDcColorized(device, HT_DC_COLORIZED_POLYTRIANGLE, rendition, n, p, c, s.single);
      else if (s.verb == "gouraud_polyline")
        heidi_drawDcGouraud(device, HT_DC_GOURAUD_POLYLINE, rendition, n, p, c);
      else if (s.verb == "gouraud_polytriangle")
        heidi_drawDcGouraud(device, HT_DC_GOURAUD_POLYTRIANGLE, rendition, n, p, c);
      else if (s.verb == "dot")
        heidi_drawDcDot(device, rendition, p);
      else if (s.verb == "textured_polytriangle")
        heidi_drawDcTextured(device, rendition, n, p, c, s.parameters.empty() ? nullptr : s.parameters.data(),
                             nullptr);
      else if (s.verb == "read_color_image" || s.verb == "read_depth_image")
        images.read(device, rendition, s);
      else if (s.verb == "draw_image")
        images.draw(device, rendition, s.name);
      else if (s.verb == "rectangle")
        heidi_drawDcRectangle(device, rendition, s.rectangle[0], s.rectangle[1], s.rectangle[2], s.rectangle[3]);
    }
  }
  return counts;
}
