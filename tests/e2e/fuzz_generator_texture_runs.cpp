// Textures met in sections of their own: mipmapped lines, and a texture
// whose image a display list defines, changed by sub-images, copies from
// the colour buffer and replays, and read back under the pixel transfer.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace fuzz::rgba {

// Wide textured lines that minify: texture 7 holds a 16 x 16 chain whose
// levels are each one solid colour, and level-running lines change s
// (or upright ones t) by 2^lambda texels of level 0 a pixel, lambda a
// whole number: the middle of a level's band, and for the mipmap-linear
// filters a level alone (or all but alone), where Mesa's estimate of the
// fraction between two levels, a few hundredths off, changes nothing. Lines
// three pixels wide keep their middle row under the half-pixel shifts;
// wide lines meet no blending and no lighting (Accepted::WideLineEnds).
// The texture stays bound and enabled for the draws after.
void Generator::mipmappedLineSection() {
  if (pushes_ > 0 || nesting_ > 0 || blend_ || lighting_ || lineStipple_ || generatedCoordinates_) return;
  section("mipmapped lines");
  constexpr GLuint kName = 7;
  constexpr int kLevels = 5, kSize = 1 << (kLevels - 1);
  static constexpr GLubyte kLevelColours[kLevels][3] = {
      {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
  const Enum min = pickEnum({FUZZ_ENUM(GL_NEAREST_MIPMAP_NEAREST), FUZZ_ENUM(GL_LINEAR_MIPMAP_NEAREST),
                             FUZZ_ENUM(GL_NEAREST_MIPMAP_LINEAR), FUZZ_ENUM(GL_LINEAR_MIPMAP_LINEAR)});
  add("glBindTexture(GL_TEXTURE_2D, 7); glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, ...) for levels 0..4, "
      "each one colour; glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, " +
          std::string(min.name) +
          "); GL_TEXTURE_MAG_FILTER GL_NEAREST; glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE); "
          "glEnable(GL_TEXTURE_2D); glMatrixMode(GL_TEXTURE); glLoadIdentity(); glMatrixMode(GL_MODELVIEW)",
      [m = min.value](Player &p) {
        p.gl.glBindTexture(GL_TEXTURE_2D, kName);
        for (int level = 0, size = kSize; level < kLevels; ++level, size /= 2) {
          std::vector<GLubyte> texels;
          for (int i = 0; i < size * size; ++i) texels.insert(texels.end(), kLevelColours[level], kLevelColours[level] + 3);
          p.gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        }
        p.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(m));
        p.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        p.gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        p.gl.glEnable(GL_TEXTURE_2D);
        p.gl.glMatrixMode(GL_TEXTURE);
        p.gl.glLoadIdentity();
        p.gl.glMatrixMode(GL_MODELVIEW);
      });
  guard();
  bound2D_ = kName;
  on2D_ = true;
  envDecal_ = false;
  TextureInfo &info = object(false, kName);
  info = TextureInfo{};
  info.hasImage = info.fullChain = info.mipmapFilter = true;
  info.width = info.height = kSize;
  info.scale = kMagnifiedSpread;
  program_.traits.computedColour = true;
  // One line or a strip of two in line with each other, in rows (or
  // columns) three apart; ends on pixel centres.
  const bool upright = chance(40), strip = chance(40);
  const int across = upright ? kWindowWidth : kWindowHeight, along = upright ? kWindowHeight : kWindowWidth;
  const int lines = strip ? 1 : between(1, 2);
  struct Segment {
    float from, to, coordFrom, coordTo;
    int row;
  };
  std::vector<std::vector<Segment>> drawn;
  const int firstRow = between(2, across / 2);
  for (int i = 0; i < lines; ++i) {
    const int row = firstRow + 4 * i;
    const float lambda = float(between(0, kLevels - 1));
    const float perPixel = std::exp2(lambda) / float(kSize);
    const int from = between(1, along / 3), length = between(along / 3, along - 2 - from);
    const float start = float(between(-4, 4)) / 4;
    std::vector<Segment> segments;
    if (strip) {
      const int middle = from + length / 2;
      segments.push_back({from + 0.5f, middle + 0.5f, start, start + perPixel * float(middle - from), row});
      segments.push_back({middle + 0.5f, from + length + 0.5f, segments.back().coordTo,
                          segments.back().coordTo + perPixel * float(from + length - middle), row});
    } else {
      segments.push_back({from + 0.5f, from + length + 0.5f, start, start + perPixel * float(length), row});
    }
    drawn.push_back(segments);
  }
  std::string text = std::string("glLineWidth(3); (window-coordinate matrices pushed) glBegin(") +
                     (strip ? "GL_LINE_STRIP" : "GL_LINES") + ")";
  for (const auto &segments : drawn)
    for (size_t k = 0; k < segments.size(); ++k) {
      const Segment &g = segments[k];
      auto vertex = [&](float at, float coord) {
        const float x = upright ? g.row + 0.5f : at, y = upright ? at : g.row + 0.5f;
        text += "\n      glTexCoord2f(" + num(upright ? 0 : coord) + ", " + num(upright ? coord : 0) +
                "); glVertex2f(" + num(x) + ", " + num(y) + ")";
      };
      if (k == 0 || !strip) vertex(g.from, g.coordFrom);
      vertex(g.to, g.coordTo);
    }
  text += "\n    glEnd(); (matrices popped) glLineWidth(1)";
  add(text, [drawn, upright, strip](Player &p) {
    p.gl.glLineWidth(3);
    p.gl.glMatrixMode(GL_PROJECTION);
    p.gl.glPushMatrix();
    p.gl.glLoadIdentity();
    if (p.shiftX != 0 || p.shiftY != 0)
      p.gl.glTranslatef(2 * p.shiftX / kWindowWidth, 2 * p.shiftY / kWindowHeight, 0);
    p.gl.glOrtho(0, kWindowWidth, 0, kWindowHeight, -1, 1);
    p.gl.glMatrixMode(GL_MODELVIEW);
    p.gl.glPushMatrix();
    p.gl.glLoadIdentity();
    p.gl.glBegin(strip ? GL_LINE_STRIP : GL_LINES);
    for (const auto &segments : drawn)
      for (size_t k = 0; k < segments.size(); ++k) {
        const Segment &g = segments[k];
        auto vertex = [&](float at, float coord) {
          p.gl.glTexCoord2f(upright ? 0 : coord, upright ? coord : 0);
          p.gl.glVertex2f(upright ? g.row + 0.5f : at, upright ? at : g.row + 0.5f);
        };
        if (k == 0 || !strip) vertex(g.from, g.coordFrom);
        vertex(g.to, g.coordTo);
      }
    p.gl.glEnd();
    p.gl.glPopMatrix();
    p.gl.glMatrixMode(GL_PROJECTION);
    p.gl.glPopMatrix();
    p.gl.glMatrixMode(GL_MODELVIEW);
    p.gl.glLineWidth(1);
  });
  wideLines_ = true;
  wideNow_ = false;
}

// A texture whose image a display list defines (one level, or a whole
// chain: the list keeps a hidden texture its replays lend), drawn, then
// changed as any texture may be and drawn after each change: a sub-image,
// a copy from the colour buffer, the list replayed, the list deleted; and
// its texels read back under pixel transfer, which glGetTexImage leaves
// out.
void Generator::listTextureSection() {
  if (pushes_ > 0 || nesting_ > 0) return;
  section("list texture");
  const bool oneD = chance(25), mipmaps = chance(40);
  const GLenum target = oneD ? GL_TEXTURE_1D : GL_TEXTURE_2D;
  const std::string targetName = oneD ? "GL_TEXTURE_1D" : "GL_TEXTURE_2D";
  const GLuint name = oneD ? 11 + below(2) : 1 + below(3), list = nextList_++;
  const Enum internal = pickEnum({FUZZ_ENUM(GL_RGBA), FUZZ_ENUM(GL_RGB)});
  const int w = 1 << between(1, kMaxTextureLog2), h = oneD ? 1 : 1 << between(1, kMaxTextureLog2);
  // Level k is w >> k by h >> k (1 at the least), down to 1 x 1.
  int count = 1;
  while (mipmaps && std::max(w, h) >> (count - 1) > 1) ++count;
  std::vector<std::shared_ptr<std::vector<GLubyte>>> levels;
  for (int level = 0; level < count; ++level) {
    auto texels = std::make_shared<std::vector<GLubyte>>(size_t(std::max(w >> level, 1) * std::max(h >> level, 1) * 4));
    for (GLubyte &t : *texels) t = GLubyte(below(256));
    levels.push_back(texels);
  }
  add("glNewList(" + std::to_string(list) + ", GL_COMPILE)",
      [list](Player &p) { p.gl.glNewList(list, GL_COMPILE); });
  program_.sections.back().steps.back().opensList = 1;
  add(std::string(oneD ? "glTexImage1D(" : "glTexImage2D(") + targetName + ", level, " + internal.name +
          ", ...) of levels 0.." + std::to_string(levels.size() - 1) + " from " + std::to_string(w) + " x " +
          std::to_string(h) + ", GL_RGBA, GL_UNSIGNED_BYTE, <random bytes>",
      [=, i = GLint(internal.value)](Player &p) {
        for (size_t level = 0; level < levels.size(); ++level) {
          const int lw = std::max(w >> level, 1), lh = std::max(h >> level, 1);
          const GLubyte *texels = levels[level]->data();
          if (oneD) p.gl.glTexImage1D(target, GLint(level), i, lw, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
          else p.gl.glTexImage2D(target, GLint(level), i, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        }
      });
  add("glEndList()", [](Player &p) { p.gl.glEndList(); });
  program_.sections.back().steps.back().opensList = -1;
  const Enum filter = pickEnum({FUZZ_ENUM(GL_NEAREST), FUZZ_ENUM(GL_LINEAR)});
  const Enum min = !mipmaps ? filter
                   : filter.value == GL_NEAREST ? FUZZ_ENUM(GL_NEAREST_MIPMAP_NEAREST)
                                                : FUZZ_ENUM(GL_LINEAR_MIPMAP_NEAREST);
  const Enum env = pickEnum({FUZZ_ENUM(GL_REPLACE), FUZZ_ENUM(GL_MODULATE)});
  add("glBindTexture(" + targetName + ", " + std::to_string(name) + "); glCallList(" + std::to_string(list) +
          "); glTexParameteri(" + targetName + ", GL_TEXTURE_MAG_FILTER, " + filter.name + "); (MIN_FILTER " +
          min.name + "); glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, " + env.name + "); glEnable(" +
          targetName + ")",
      [=, mag = GLint(filter.value), m = GLint(min.value), e = GLint(env.value)](Player &p) {
        p.gl.glBindTexture(target, name);
        p.gl.glCallList(list);
        p.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
        p.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, m);
        p.gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, e);
        p.gl.glEnable(target);
      });
  guard();
  (oneD ? bound1D_ : bound2D_) = name;
  (oneD ? on1D_ : on2D_) = true;
  envDecal_ = false;
  TextureInfo &info = object(oneD, name);
  info = TextureInfo{};
  info.hasImage = true;
  info.fullChain = info.mipmapFilter = mipmaps;
  info.width = w;
  info.height = h;
  info.filtersDiffer = min.value != filter.value;
  info.nearestOnly = !info.filtersDiffer && filter.value == GL_NEAREST;
  info.scale = info.filtersDiffer ? kMagnifiedSpread : kTextureSpread;
  if (filter.value == GL_LINEAR || mipmaps) program_.traits.computedColour = true;
  drawSection();
  bool listLives = true;
  const int changes = between(1, 4);
  for (int c = 0; c < changes; ++c) {
    section("list texture change");
    switch (below(5)) {
    case 0: subImage(oneD, target, targetName, info); break;
    case 1: copiedSubImage(oneD, target, targetName, info); break;
    case 2:
      if (!listLives) break;
      add("glCallList(" + std::to_string(list) + ")", [list](Player &p) { p.gl.glCallList(list); });
      break;
    case 3:
      if (!listLives) break;
      add("glDeleteLists(" + std::to_string(list) + ", 1)", [list](Player &p) { p.gl.glDeleteLists(list, 1); });
      listLives = false;
      break;
    default: texelsUnderTransfer(target, targetName, w, h); continue;
    }
    drawSection();
  }
}

// Level 0's texels over a rectangle of it, copied from the colour buffer.
void Generator::copiedSubImage(bool oneD, GLenum target, const std::string &targetName, const TextureInfo &info) {
  colourMapGuard(exact_);
  copyTransferGuard();
  program_.traits.computedColour = true;
  const int sw = between(1, info.width), sh = oneD ? 1 : between(1, info.height);
  const int xo = between(0, info.width - sw), yo = oneD ? 0 : between(0, info.height - sh);
  const int x = between(0, kWindowWidth - sw), y = between(0, kWindowHeight - sh);
  const std::string args = oneD ? std::to_string(xo) + ", " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                      std::to_string(sw)
                                : std::to_string(xo) + ", " + std::to_string(yo) + ", " + std::to_string(x) + ", " +
                                      std::to_string(y) + ", " + std::to_string(sw) + ", " + std::to_string(sh);
  add(std::string(oneD ? "glCopyTexSubImage1D(" : "glCopyTexSubImage2D(") + targetName + ", 0, " + args + ")",
      [=](Player &p) {
        if (oneD) p.gl.glCopyTexSubImage1D(target, 0, xo, x, y, sw);
        else p.gl.glCopyTexSubImage2D(target, 0, xo, yo, x, y, sw, sh);
      });
}

// Level 0 of the bound texture read back while a colour scale, bias (and
// now and then a colour map) is set: none of them reaches the texels.
void Generator::texelsUnderTransfer(GLenum target, const std::string &targetName, int w, int h) {
  const Enum scale = pickEnum({FUZZ_ENUM(GL_RED_SCALE), FUZZ_ENUM(GL_GREEN_SCALE), FUZZ_ENUM(GL_BLUE_SCALE),
                               FUZZ_ENUM(GL_ALPHA_SCALE)});
  const Enum bias = pickEnum({FUZZ_ENUM(GL_RED_BIAS), FUZZ_ENUM(GL_GREEN_BIAS), FUZZ_ENUM(GL_BLUE_BIAS),
                              FUZZ_ENUM(GL_ALPHA_BIAS)});
  transfer(scale, float(between(0, 8)) / 8);
  transfer(bias, float(between(-3, 3)) / 8);
  if (chance(30)) {
    auto values = std::make_shared<std::vector<GLfloat>>(size_t(1) << between(0, 3));
    for (GLfloat &v : *values) v = unit();
    pixelMap(FUZZ_ENUM(GL_PIXEL_MAP_G_TO_G), values);
    mapColour_ = true;
    transfer(FUZZ_ENUM(GL_MAP_COLOR), 1);
  }
  const std::string text = "glGetTexImage(" + targetName + ", 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer) "
                           "(the pack modes at their defaults, then back)";
  add(text, [=](Player &p) {
    const GLenum packNames[4] = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT};
    GLint saved[4];
    for (int i = 0; i < 4; ++i) {
      p.gl.glGetIntegerv(packNames[i], &saved[i]);
      p.gl.glPixelStorei(packNames[i], i == 3 ? 1 : 0);
    }
    // A cut-down program may bind another texture here: the buffer holds
    // the level bound now, whatever its size.
    GLint width = 0, height = 1;
    p.gl.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    if (target != GL_TEXTURE_1D) p.gl.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    const size_t bound = size_t(std::max(width, 0)) * size_t(std::max(height, 1)) * 4;
    std::vector<GLubyte> texels(std::max(size_t(w * h * 4), bound) + 4, 0xCD);
    p.gl.glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (int i = 0; i < 4; ++i) p.gl.glPixelStorei(packNames[i], saved[i]);
    std::vector<double> values(texels.size());
    for (size_t i = 0; i < texels.size(); ++i) values[i] = texels[i] / 255.0;
    p.answer(text, AnswerKind::Colour, values, 4);
  });
}

} // namespace fuzz::rgba
