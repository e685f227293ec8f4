// Texture objects and images, sub-images, coordinate generation, the
// texture matrix and the guards that keep a texture's use defined.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace fuzz::rgba {

void Generator::textureSection() {
  section("texture");
  const bool oneD = chance(25);
  const GLenum target = oneD ? GL_TEXTURE_1D : GL_TEXTURE_2D;
  const std::string targetName = oneD ? "GL_TEXTURE_1D" : "GL_TEXTURE_2D";
  const bool on = chance(75);
  (oneD ? on1D_ : on2D_) = on;
  enable(oneD ? FUZZ_ENUM(GL_TEXTURE_1D) : FUZZ_ENUM(GL_TEXTURE_2D), on);
  if (!on) return;
  // Bindings, images and deletions stay outside attribute pushes: a pop
  // brings back bindings and parameters, never images.
  const bool images = pushes_ == 0;
  GLuint &bound = oneD ? bound1D_ : bound2D_;
  if (images && chance(50)) {
    const GLuint name = oneD ? 11 + below(2) : 1 + below(3);
    add("glBindTexture(" + targetName + ", " + std::to_string(name) + ")",
        [target, name](Player &p) { p.gl.glBindTexture(target, name); });
    bound = name;
  }
  // glDeleteTextures is not compiled into a list: it acts at once.
  if (images && nesting_ == 0 && bound != 0 && chance(10)) {
    const GLuint name = bound;
    add("glDeleteTextures(1, {" + std::to_string(name) + "})", [name](Player &p) { p.gl.glDeleteTextures(1, &name); });
    (oneD ? objects1D_ : objects2D_).erase(name);
    bound = 0;
  }
  TextureInfo &info = object(oneD, bound);
  Enum mag = pickEnum({FUZZ_ENUM(GL_NEAREST), FUZZ_ENUM(GL_LINEAR)});
  Enum min = chance(70) ? mag : pickEnum({FUZZ_ENUM(GL_NEAREST), FUZZ_ENUM(GL_LINEAR)});
  bool mipmaps = chance(25);
  if (mipmaps)
    min = pickEnum({FUZZ_ENUM(GL_NEAREST_MIPMAP_NEAREST), FUZZ_ENUM(GL_LINEAR_MIPMAP_NEAREST),
                    FUZZ_ENUM(GL_NEAREST_MIPMAP_LINEAR), FUZZ_ENUM(GL_LINEAR_MIPMAP_LINEAR)});
  // Generated coordinates keep the spread of the filters they were set
  // under, so later filters may meet lambda in (0, 0.5], where Mesa
  // minifies under this pair (Accepted::LinearMagnificationSwitch).
  if (generatedCoordinates_ && mag.value == GL_LINEAR && min.value == GL_NEAREST_MIPMAP_NEAREST)
    min = FUZZ_ENUM(GL_LINEAR_MIPMAP_NEAREST);
  bool nearestOnly = mag.value == GL_NEAREST && min.value == GL_NEAREST;
  const bool redefined = images && (!info.hasImage || chance(70));
  if (redefined) defineTexture(oneD, target, targetName, mipmaps, nearestOnly, &info);
  else if (images && info.hasImage && chance(40)) subImage(oneD, target, targetName, info);
  // An image kept with its border keeps NEAREST filters: Mesa drops
  // border texels and filters with the border colour instead
  // (Accepted::LinearFilteredBorders).
  if (!redefined && info.hasImage && info.hasBorder && !nearestOnly) {
    mag = min = FUZZ_ENUM(GL_NEAREST);
    mipmaps = false;
    nearestOnly = true;
  }
  // Where magnification turns to minification is left to the renderer's
  // estimate of the footprint: with two filters (or a mipmapped one) the
  // texture spreads over so many pixels that it is plainly magnified.
  info.scale = min.value == mag.value ? kTextureSpread : kMagnifiedSpread;
  info.filtersDiffer = mag.value != min.value;
  info.mipmapFilter = mipmaps;
  info.nearestOnly = nearestOnly;
  if (mag.value == GL_LINEAR || min.value != GL_NEAREST) program_.traits.computedColour = true;
  // The filters decide what the draws may do (see TextureInfo): the
  // cut-down keeps them.
  add("glTexParameteri(" + targetName + ", GL_TEXTURE_MAG_FILTER, " + mag.name + ")",
      [target, m = mag.value](Player &p) { p.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(m)); });
  guard();
  add("glTexParameteri(" + targetName + ", GL_TEXTURE_MIN_FILTER, " + min.name + ")",
      [target, m = min.value](Player &p) { p.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(m)); });
  guard();
  for (const Enum coord : {FUZZ_ENUM(GL_TEXTURE_WRAP_S), FUZZ_ENUM(GL_TEXTURE_WRAP_T)}) {
    if (!chance(50)) continue;
    const Enum wrap = pickEnum({FUZZ_ENUM(GL_REPEAT), FUZZ_ENUM(GL_CLAMP)});
    add("glTexParameteri(" + targetName + ", " + coord.name + ", " + wrap.name + ")",
        [target, c = coord.value, v = wrap.value](Player &p) { p.gl.glTexParameteri(target, c, GLint(v)); });
  }
  Enum env = pickEnum({FUZZ_ENUM(GL_MODULATE), FUZZ_ENUM(GL_DECAL), FUZZ_ENUM(GL_REPLACE), FUZZ_ENUM(GL_BLEND)});
  add(std::string("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, ") + env.name + ")",
      [e = env.value](Player &p) { p.gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(e)); });
  envDecal_ = env.value == GL_DECAL;
  if (env.value == GL_BLEND) {
    float c[4];
    freeColour(c);
    add("glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) +
            ", " + num(c[3]) + "})",
        [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) {
          const GLfloat v[4] = {r, g, b, a};
          p.gl.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
        });
  }
  if (chance(20)) textureGeneration();
  if (chance(15)) textureMatrix();
}

// A new image for the bound texture: random texels, now and then a
// border (sampled by no NEAREST filter), and with mipmaps the whole chain
// (or, now and then, the chain with a level missing: the texture is then
// incomplete and texturing is off for it).
void Generator::defineTexture(bool oneD, GLenum target, const std::string &targetName, bool mipmaps,
                              bool nearestOnly, TextureInfo *info) {
  const int w = 1 << between(1, kMaxTextureLog2), h = oneD ? 1 : 1 << between(1, kMaxTextureLog2);
  const int border = !mipmaps && nearestOnly && chance(25) ? 1 : 0;
  const Enum internal = pickEnum({FUZZ_ENUM(GL_RGBA), FUZZ_ENUM(GL_RGB), FUZZ_ENUM(GL_LUMINANCE),
                                  FUZZ_ENUM(GL_LUMINANCE_ALPHA), FUZZ_ENUM(GL_ALPHA), FUZZ_ENUM(GL_INTENSITY)});
  info->hasImage = true;
  info->fullChain = mipmaps;
  info->width = w;
  info->height = h;
  info->decalDefined = internal.value == GL_RGB || internal.value == GL_RGBA;
  info->hasBorder = border != 0;
  int lw = w, lh = h;
  const int skipped = mipmaps && chance(20) ? between(1, kMaxTextureLog2) : -1;
  for (int level = 0; level == 0 || (mipmaps && (lw > 1 || lh > 1)); ++level) {
    if (level > 0) {
      lw = std::max(lw / 2, 1);
      lh = std::max(lh / 2, 1);
    }
    if (level == skipped) {
      info->fullChain = false;
      continue;
    }
    // Now and then the image copied from the colour buffer, through the
    // transfer state as a drawn one.
    if (!oneD && !mipmaps && border == 0 && chance(20)) {
      colourMapGuard(exact_);
      copyTransferGuard();
      program_.traits.computedColour = true;
      const int x = between(0, kWindowWidth - lw), y = between(0, kWindowHeight - lh);
      add("glCopyTexImage2D(" + targetName + ", 0, " + internal.name + ", " + std::to_string(x) + ", " +
              std::to_string(y) + ", " + std::to_string(lw) + ", " + std::to_string(lh) + ", 0)",
          [=, i = internal.value](Player &p) { p.gl.glCopyTexImage2D(target, 0, i, x, y, lw, lh, 0); });
      continue;
    }
    const int fullW = lw + 2 * border, fullH = oneD ? 1 : lh + 2 * border;
    // Now and then the texels laid out by other unpack modes (set back
    // to the defaults after).
    const bool unpacked = chance(25);
    const UnpackState unpack = unpacked ? randomUnpack(fullW) : UnpackState{};
    auto texels = std::make_shared<std::vector<GLubyte>>(unpackedBytes(unpack, fullW, fullH, 4, 1));
    for (GLubyte &t : *texels) t = GLubyte(below(256));
    const std::string size = oneD ? std::to_string(fullW) : std::to_string(fullW) + ", " + std::to_string(fullH);
    add((unpacked ? unpackText(unpack) + "; " : std::string()) + (oneD ? "glTexImage1D(" : "glTexImage2D(") +
            targetName + ", " + std::to_string(level) + ", " + internal.name + ", " + size + ", " +
            std::to_string(border) + ", GL_RGBA, GL_UNSIGNED_BYTE, <random bytes>)" +
            (unpacked ? "; (unpack modes reset)" : ""),
        [=, i = internal.value](Player &p) {
          // The reference is given the image past its skips
          // (Accepted::TexImageSkipsUnderTransfer).
          UnpackState modes = unpack;
          const GLubyte *image = texels->data();
          if (unpacked && p.departs(Accepted::TexImageSkipsUnderTransfer)) {
            image += unpackedStride(unpack, fullW, 4, 1) * size_t(unpack.skipRows) + size_t(4 * unpack.skipPixels);
            modes.skipRows = modes.skipPixels = 0;
          }
          // A bordered image is given to the reference as its inner
          // image with no border (Accepted::TexImageBorderUnderTransfer):
          // the border is never sampled, so GL draws the same.
          int width = fullW, height = fullH, edge = border;
          const bool stripped = border > 0 && p.departs(Accepted::TexImageBorderUnderTransfer);
          if (stripped) {
            if (!oneD) image += unpackedStride(modes, fullW, 4, 1) * size_t(border);
            image += size_t(4 * border);
            modes.rowLength = modes.rowLength > 0 ? modes.rowLength : fullW;
            width = lw;
            height = oneD ? 1 : lh;
            edge = 0;
          }
          if (unpacked || stripped) setUnpack(p, modes);
          if (oneD) p.gl.glTexImage1D(target, level, GLint(i), width, edge, GL_RGBA, GL_UNSIGNED_BYTE, image);
          else p.gl.glTexImage2D(target, level, GLint(i), width, height, edge, GL_RGBA, GL_UNSIGNED_BYTE, image);
          if (unpacked || stripped) resetUnpack(p);
        });
  }
}

void Generator::subImage(bool oneD, GLenum target, const std::string &targetName, const TextureInfo &info) {
  const int sw = between(1, info.width), sh = oneD ? 1 : between(1, info.height);
  const int x = between(0, info.width - sw), y = oneD ? 0 : between(0, info.height - sh);
  auto texels = std::make_shared<std::vector<GLubyte>>(size_t(sw * sh * 4));
  for (GLubyte &t : *texels) t = GLubyte(below(256));
  const std::string where = oneD ? std::to_string(x) + ", " + std::to_string(sw)
                                 : std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(sw) + ", " +
                                       std::to_string(sh);
  add(std::string(oneD ? "glTexSubImage1D(" : "glTexSubImage2D(") + targetName + ", 0, " + where +
          ", GL_RGBA, GL_UNSIGNED_BYTE, <random bytes>)",
      [=](Player &p) {
        if (oneD) p.gl.glTexSubImage1D(target, 0, x, sw, GL_RGBA, GL_UNSIGNED_BYTE, texels->data());
        else p.gl.glTexSubImage2D(target, 0, x, y, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE, texels->data());
      });
}

// Texture coordinates from object or eye positions: planes that map the
// view's span to the texture's spread, so they stay affine.
void Generator::textureGeneration() {
  const bool on = chance(75);
  const Enum mode = pickEnum({FUZZ_ENUM(GL_OBJECT_LINEAR), FUZZ_ENUM(GL_EYE_LINEAR)});
  const float scale = effective().scale;
  if (on) generatedSteepness_ = std::max(generatedSteepness_, scale / std::min(spanX(), spanY()));
  generatedCoordinates_ = generatedCoordinates_ || on;
  for (int c = 0; c < 2; ++c) {
    const GLenum coord = c == 0 ? GL_S : GL_T;
    const char *coordName = c == 0 ? "GL_S" : "GL_T";
    const float a = c == 0 ? scale / spanX() : uniform(-0.2f, 0.2f) * scale / spanX();
    const float b = c == 1 ? scale / spanY() : uniform(-0.2f, 0.2f) * scale / spanY();
    const float d = -(a * centreX() + b * centreY()) + uniform(-0.3f, 0.3f);
    const GLenum plane = mode.value == GL_OBJECT_LINEAR ? GL_OBJECT_PLANE : GL_EYE_PLANE;
    const char *planeName = mode.value == GL_OBJECT_LINEAR ? "GL_OBJECT_PLANE" : "GL_EYE_PLANE";
    add(std::string("glTexGeni(") + coordName + ", GL_TEXTURE_GEN_MODE, " + mode.name + "); glTexGenfv(" +
            coordName + ", " + planeName + ", {" + num(a) + ", " + num(b) + ", 0, " + num(d) + "}); gl" +
            (on ? "Enable" : "Disable") + "(GL_TEXTURE_GEN_" + (c == 0 ? "S" : "T") + ")",
        [=, m = mode.value](Player &p) {
          p.gl.glTexGeni(coord, GL_TEXTURE_GEN_MODE, GLint(m));
          const GLfloat v[4] = {a, b, 0, d};
          p.gl.glTexGenfv(coord, plane, v);
          const GLenum cap = c == 0 ? GL_TEXTURE_GEN_S : GL_TEXTURE_GEN_T;
          if (on) p.gl.glEnable(cap);
          else p.gl.glDisable(cap);
        });
  }
}

// A texture matrix that moves and turns the coordinates (no scale: the
// footprint stays as the filters assume).
void Generator::textureMatrix() {
  const float x = uniform(-0.5f, 0.5f), y = uniform(-0.5f, 0.5f), angle = uniform(-90, 90);
  add("glMatrixMode(GL_TEXTURE); glLoadIdentity(); glTranslatef(" + num(x) + ", " + num(y) + ", 0); glRotatef(" +
          num(angle) + ", 0, 0, 1); glMatrixMode(GL_MODELVIEW)",
      [=](Player &p) {
        p.gl.glMatrixMode(GL_TEXTURE);
        p.gl.glLoadIdentity();
        p.gl.glTranslatef(x, y, 0);
        p.gl.glRotatef(angle, 0, 0, 1);
        p.gl.glMatrixMode(GL_MODELVIEW);
      });
}

// Before a draw: DECAL is defined for RGB and RGBA images only; an
// incomplete 2-D texture turns texture mapping off, where Mesa takes the
// 1-D texture instead (Accepted::IncompleteTextureTurnsTexturingOff).
void Generator::textureGuards() {
  // Generation planes keep the spread of the texture and view they were
  // made for: a later texture meant to be plainly magnified would meet a
  // footprint between its levels, where renderers' estimates of it
  // differ. Generation is turned off for it.
  if (texturing() &&
      generatedSteepness_ * std::max(spanX(), spanY()) > kGeneratedSpreadSlack * effective().scale) {
    add("glDisable(GL_TEXTURE_GEN_S); glDisable(GL_TEXTURE_GEN_T)", [](Player &p) {
      p.gl.glDisable(GL_TEXTURE_GEN_S);
      p.gl.glDisable(GL_TEXTURE_GEN_T);
    });
    guard();
  }
  if (on2D_ && on1D_ && !effective().complete()) {
    on1D_ = false;
    enable(FUZZ_ENUM(GL_TEXTURE_1D), false);
    guard();
  }
  if (texturing() && envDecal_ && !effective().decalDefined) {
    envDecal_ = false;
    add("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
        [](Player &p) { p.gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); });
    guard();
  }
}

} // namespace fuzz::rgba
