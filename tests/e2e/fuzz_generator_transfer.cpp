// The pixel transfer: scales, biases, shifts, offsets and maps, queried and
// applied to images and copies of colour, depth and stencil.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace fuzz::rgba {

// Pixel transfer: colour and depth scales and biases, the colour maps,
// the index shift and offset and the stencil map, met by every image
// drawn, copied, read or made a texture after. Scales stay at most 1 and
// maps are read only from exact colours (see colourMapGuard), so what two
// renderers' frame buffers differ by is never made larger.
void Generator::transferSection() {
  section("pixel transfer");
  const int changes = between(1, 3);
  for (int i = 0; i < changes; ++i) {
    switch (below(5)) {
    case 0: {
      const Enum channel = pickEnum({FUZZ_ENUM(GL_RED_SCALE), FUZZ_ENUM(GL_GREEN_SCALE), FUZZ_ENUM(GL_BLUE_SCALE),
                                     FUZZ_ENUM(GL_ALPHA_SCALE)});
      const float scale = float(between(0, 8)) / 8, bias = float(between(-3, 3)) / 8;
      const Enum biasName = channel.value == GL_RED_SCALE     ? FUZZ_ENUM(GL_RED_BIAS)
                            : channel.value == GL_GREEN_SCALE ? FUZZ_ENUM(GL_GREEN_BIAS)
                            : channel.value == GL_BLUE_SCALE  ? FUZZ_ENUM(GL_BLUE_BIAS)
                                                              : FUZZ_ENUM(GL_ALPHA_BIAS);
      transfer(channel, scale);
      if (chance(60)) transfer(biasName, bias);
      break;
    }
    case 1:
      transfer(FUZZ_ENUM(GL_DEPTH_SCALE), float(between(4, 8)) / 8);
      if (chance(60)) transfer(FUZZ_ENUM(GL_DEPTH_BIAS), float(between(-2, 2)) / 8);
      break;
    case 2: {
      const Enum map = pickEnum({FUZZ_ENUM(GL_PIXEL_MAP_R_TO_R), FUZZ_ENUM(GL_PIXEL_MAP_G_TO_G),
                                 FUZZ_ENUM(GL_PIXEL_MAP_B_TO_B), FUZZ_ENUM(GL_PIXEL_MAP_A_TO_A)});
      auto values = std::make_shared<std::vector<GLfloat>>(size_t(1) << between(0, 5));
      for (GLfloat &v : *values) v = unit();
      pixelMap(map, values);
      mapColour_ = chance(60);
      transfer(FUZZ_ENUM(GL_MAP_COLOR), mapColour_ ? 1.0f : 0.0f);
      break;
    }
    case 3: {
      // Stencil values stay below 8 (see kStencilValues): drawn indices
      // are below 4, shifted by one place at most, offset by one.
      const int shift = between(-1, 1), offset = int(below(2));
      transfer(FUZZ_ENUM(GL_INDEX_SHIFT), float(shift));
      transfer(FUZZ_ENUM(GL_INDEX_OFFSET), float(offset));
      stencilGrows_ = shift > 0 || offset > 0;
      break;
    }
    default: {
      // Now and then a stencil map whose size is no power of two: refused.
      const int size = chance(10) ? 3 : 1 << between(0, 4);
      auto values = std::make_shared<std::vector<GLfloat>>(size_t(size));
      for (GLfloat &v : *values) v = float(below(kStencilValues));
      pixelMap(FUZZ_ENUM(GL_PIXEL_MAP_S_TO_S), values);
      if (size == 3) break;
      mapStencil_ = chance(60);
      transfer(FUZZ_ENUM(GL_MAP_STENCIL), mapStencil_ ? 1.0f : 0.0f);
      break;
    }
    }
  }
  // Queries run at once while a list is compiled: only outside lists.
  if (nesting_ == 0 && chance(50)) transferQueries();
}

void Generator::transfer(Enum pname, float value) {
  if (pname.value != GL_MAP_STENCIL && pname.value != GL_DEPTH_SCALE && pname.value != GL_DEPTH_BIAS)
    colourTransferSet_ = true;
  add(std::string("glPixelTransferf(") + pname.name + ", " + num(value) + ")",
      [pname = pname.value, value](Player &p) { p.gl.glPixelTransferf(pname, value); });
}

void Generator::pixelMap(Enum map, std::shared_ptr<std::vector<GLfloat>> values) {
  std::string text = std::string("glPixelMapfv(") + map.name + ", " + std::to_string(values->size()) + ", {";
  for (size_t i = 0; i < values->size(); ++i) text += (i ? ", " : "") + num((*values)[i]);
  add(text + "})", [m = map.value, values](Player &p) {
    p.gl.glPixelMapfv(m, GLsizei(values->size()), values->data());
  });
}

void Generator::transferQueries() {
  const Enum map = pickEnum({FUZZ_ENUM(GL_PIXEL_MAP_R_TO_R), FUZZ_ENUM(GL_PIXEL_MAP_G_TO_G),
                             FUZZ_ENUM(GL_PIXEL_MAP_B_TO_B), FUZZ_ENUM(GL_PIXEL_MAP_A_TO_A),
                             FUZZ_ENUM(GL_PIXEL_MAP_S_TO_S)});
  const Enum size = map.value == GL_PIXEL_MAP_R_TO_R   ? FUZZ_ENUM(GL_PIXEL_MAP_R_TO_R_SIZE)
                    : map.value == GL_PIXEL_MAP_G_TO_G ? FUZZ_ENUM(GL_PIXEL_MAP_G_TO_G_SIZE)
                    : map.value == GL_PIXEL_MAP_B_TO_B ? FUZZ_ENUM(GL_PIXEL_MAP_B_TO_B_SIZE)
                    : map.value == GL_PIXEL_MAP_A_TO_A ? FUZZ_ENUM(GL_PIXEL_MAP_A_TO_A_SIZE)
                                                       : FUZZ_ENUM(GL_PIXEL_MAP_S_TO_S_SIZE);
  const std::string text = std::string("glGetIntegerv(") + size.name + "); glGetPixelMapfv(" + map.name +
                           "); glGetFloatv(transfer scales, biases, shift, offset, map flags)";
  add(text, [map, size, text](Player &p) {
    GLint entries = -7;
    p.gl.glGetIntegerv(size.value, &entries);
    p.answer(text + " size", AnswerKind::Exact, {double(entries)});
    std::vector<GLfloat> values(64, -7.0f);
    if (entries > 0 && entries <= 64) p.gl.glGetPixelMapfv(map.value, values.data());
    p.answer(text + " entries", AnswerKind::Float, std::vector<double>(values.begin(), values.end()));
    std::vector<double> state;
    for (GLenum pname : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE, GL_RED_BIAS,
                         GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS, GL_INDEX_SHIFT, GL_INDEX_OFFSET,
                         GL_MAP_COLOR, GL_MAP_STENCIL}) {
      GLfloat v = -7;
      p.gl.glGetFloatv(pname, &v);
      state.push_back(v);
    }
    p.answer(text + " state", AnswerKind::Float, state);
  });
}

// Before a texture is copied from the colour buffer: Mesa's copied
// texels sample as black while any colour transfer term is set
// (Accepted::CopiedTexelsTransfer), so the terms go back to the identity.
// Inside a list or a push the record stays set: the list may not be
// called before the next copy, and the pop brings the terms back.
void Generator::copyTransferGuard() {
  if (!colourTransferSet_) return;
  for (Enum scale : {FUZZ_ENUM(GL_RED_SCALE), FUZZ_ENUM(GL_GREEN_SCALE), FUZZ_ENUM(GL_BLUE_SCALE),
                     FUZZ_ENUM(GL_ALPHA_SCALE)})
    transfer(scale, 1);
  for (Enum bias : {FUZZ_ENUM(GL_RED_BIAS), FUZZ_ENUM(GL_GREEN_BIAS), FUZZ_ENUM(GL_BLUE_BIAS),
                    FUZZ_ENUM(GL_ALPHA_BIAS), FUZZ_ENUM(GL_INDEX_SHIFT), FUZZ_ENUM(GL_INDEX_OFFSET),
                    FUZZ_ENUM(GL_MAP_COLOR)})
    transfer(bias, 0);
  guard();
  if (nesting_ > 0) return;
  colourTransferSet_ = false;
  mapColour_ = false;
}

// Before an image is read from the colour buffer: a colour map turns a
// level's difference into an entry's, so maps read exact colours only.
void Generator::colourMapGuard(bool sourceExact) {
  if (!mapColour_ || sourceExact) return;
  mapColour_ = false;
  transfer(FUZZ_ENUM(GL_MAP_COLOR), 0);
  guard();
}

// The colour transfer at the identity and the unpack and pack modes at
// their defaults, inside the caller's pushes.
void Generator::identityTransfer(Player &p) {
  p.gl.glPixelTransferi(GL_MAP_COLOR, 0);
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) p.gl.glPixelTransferf(scale, 1);
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) p.gl.glPixelTransferf(bias, 0);
  for (GLenum pname : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                       GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES})
    p.gl.glPixelStorei(pname, 0);
  p.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Stencil indices through the index shift and offset and the stencil
// map, as GL's transfer makes them of indices drawn.
void Generator::transferStencil(Player &p, std::vector<GLubyte> *indices) {
  GLint shift = 0, offset = 0, mapped = 0, size = 0;
  p.gl.glGetIntegerv(GL_INDEX_SHIFT, &shift);
  p.gl.glGetIntegerv(GL_INDEX_OFFSET, &offset);
  p.gl.glGetIntegerv(GL_MAP_STENCIL, &mapped);
  p.gl.glGetIntegerv(GL_PIXEL_MAP_S_TO_S_SIZE, &size);
  // The map read as floats: Mesa's glGetPixelMapuiv answers the stencil
  // map's entries as the bits of the floats it keeps them in.
  std::vector<GLfloat> map(size_t(std::max(size, 1)), 0);
  if (mapped && size > 0) p.gl.glGetPixelMapfv(GL_PIXEL_MAP_S_TO_S, map.data());
  for (GLubyte &index : *indices) {
    int v = shift >= 0 ? int(index) << shift : int(index) >> -shift;
    v += offset;
    // The map takes the index with the fraction a right shift leaves,
    // rounded to the nearest entry (half away from zero).
    if (mapped && size > 0) {
      const long entry = std::lround(std::ldexp(double(index), shift) + offset);
      v = int(std::lround(map[size_t(entry) & size_t(size - 1)]));
    }
    index = GLubyte(v);
  }
}

// glCopyPixels of depth or stencil through the transfer state.
void Generator::copyDepthOrStencil() {
  zoom();
  const int w = between(1, 12), h = between(1, 10);
  const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
  // Copied stencil values stay below 16 (a 4-bit buffer holds them): no
  // shift or offset raises them unless the stencil map replaces them.
  const bool stencil = (mapStencil_ || !stencilGrows_) && chance(50);
  if (stencil) {
    add("glCopyPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
            std::to_string(h) + ", GL_STENCIL)",
        [=](Player &p) {
          if (!p.departs(Accepted::StencilImageTransfer)) return p.gl.glCopyPixels(x, y, w, h, GL_STENCIL);
          // Read as they are, through the transfer GL makes (Mesa's reads
          // shift indices as integers, dropping the fraction the map
          // rounds), drawn as they come (Mesa's draws apply none).
          p.gl.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
          for (GLenum pname : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                               GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES})
            p.gl.glPixelStorei(pname, 0);
          p.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
          p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
          std::vector<GLubyte> indices(size_t(w * h));
          p.gl.glPushAttrib(GL_PIXEL_MODE_BIT);
          p.gl.glPixelTransferi(GL_INDEX_SHIFT, 0);
          p.gl.glPixelTransferi(GL_INDEX_OFFSET, 0);
          p.gl.glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
          p.gl.glReadPixels(x, y, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, indices.data());
          p.gl.glPopAttrib();
          transferStencil(p, &indices);
          p.gl.glDrawPixels(w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, indices.data());
          p.gl.glPopClientAttrib();
        });
    return;
  }
  // A depth read and written back is the value it was only as far as the
  // renderer's conversions through floating point are exact, which GL
  // leaves open: copied depths pass the depth test whatever it compares.
  add("glPushAttrib(GL_DEPTH_BUFFER_BIT); glDepthFunc(GL_ALWAYS); glCopyPixels(" + std::to_string(x) + ", " +
          std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + ", GL_DEPTH); glPopAttrib()",
      [=](Player &p) {
        p.gl.glPushAttrib(GL_DEPTH_BUFFER_BIT);
        p.gl.glDepthFunc(GL_ALWAYS);
        // The fragments take the raster colour (Accepted::CopiedDepthColour).
        GLfloat current[4] = {}, raster[4] = {};
        const bool colour = p.departs(Accepted::CopiedDepthColour);
        if (colour) {
          p.gl.glGetFloatv(GL_CURRENT_COLOR, current);
          p.gl.glGetFloatv(GL_CURRENT_RASTER_COLOR, raster);
          p.gl.glColor4fv(raster);
          // Mesa's copy sees the colour once a query has made it current.
          GLfloat made[4];
          p.gl.glGetFloatv(GL_CURRENT_COLOR, made);
        }
        // The depths scaled and biased as GL's transfer makes them
        // (Accepted::CopiedDepthTransfer).
        if (!p.departs(Accepted::CopiedDepthTransfer) || !drawDepthTransferred(p, x, y, w, h))
          p.gl.glCopyPixels(x, y, w, h, GL_DEPTH);
        if (colour) p.gl.glColor4fv(current);
        p.gl.glPopAttrib();
      });
}

// A depth copy under a depth scale or bias other than the identity,
// played as its source read with the transfer at the identity, made
// max(0, min(1, d * scale + bias)) and drawn with the transfer at the
// identity (the whole source is read before any of it is written, as a
// copy does). False, and nothing drawn, at the identity.
bool Generator::drawDepthTransferred(Player &p, int x, int y, int w, int h) {
  GLfloat scale = 1, bias = 0;
  p.gl.glGetFloatv(GL_DEPTH_SCALE, &scale);
  p.gl.glGetFloatv(GL_DEPTH_BIAS, &bias);
  if (scale == 1 && bias == 0) return false;
  std::vector<GLfloat> depths(size_t(w * h));
  p.gl.glPushAttrib(GL_PIXEL_MODE_BIT);
  p.gl.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  identityTransfer(p);
  p.gl.glPixelTransferf(GL_DEPTH_SCALE, 1);
  p.gl.glPixelTransferf(GL_DEPTH_BIAS, 0);
  p.gl.glReadPixels(x, y, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
  for (GLfloat &d : depths) d = std::clamp(d * scale + bias, 0.0f, 1.0f);
  p.gl.glDrawPixels(w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
  p.gl.glPopClientAttrib();
  p.gl.glPopAttrib();
  return true;
}

} // namespace fuzz::rgba
