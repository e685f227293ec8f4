// Images unpacked through the pixel store's row length, skips and
// alignment, through the colour maps.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz::rgba {

Generator::UnpackState Generator::randomUnpack(int width) {
  UnpackState s;
  if (chance(50)) s.rowLength = width + between(0, 5);
  s.skipPixels = int(below(3));
  s.skipRows = int(below(3));
  s.alignment = pick({1, 2, 4, 8});
  s.lsbFirst = chance(50);
  return s;
}

// Bytes from one row to the next under s: elements of size bytes with
// components each (bits: size 0), rows of width.
size_t Generator::unpackedStride(const UnpackState &s, int width, int components, int size) {
  const int length = s.rowLength > 0 ? s.rowLength : width;
  if (size == 0) return size_t(s.alignment * ((length + 8 * s.alignment - 1) / (8 * s.alignment)));
  if (size >= s.alignment) return size_t(size * components * length);
  return size_t(s.alignment * ((size * components * length + s.alignment - 1) / s.alignment));
}

// Bytes the image needs under s: height such rows past the skips.
size_t Generator::unpackedBytes(const UnpackState &s, int width, int height, int components, int size) {
  const size_t stride = unpackedStride(s, width, components, size);
  const size_t last = size == 0 ? size_t((s.skipPixels + width + 7) / 8) : size_t((s.skipPixels + width) * components * size);
  return stride * size_t(s.skipRows + height) + last + size_t(s.alignment);
}

std::string Generator::unpackText(const UnpackState &s) {
  return "glPixelStorei(GL_UNPACK_ROW_LENGTH, " + std::to_string(s.rowLength) + "); glPixelStorei(GL_UNPACK_SKIP_PIXELS, " +
         std::to_string(s.skipPixels) + "); glPixelStorei(GL_UNPACK_SKIP_ROWS, " + std::to_string(s.skipRows) +
         "); glPixelStorei(GL_UNPACK_ALIGNMENT, " + std::to_string(s.alignment) +
         "); glPixelStorei(GL_UNPACK_LSB_FIRST, " + (s.lsbFirst ? "1" : "0") + ")";
}

void Generator::setUnpack(Player &p, const UnpackState &s) {
  p.gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, s.rowLength);
  p.gl.glPixelStorei(GL_UNPACK_SKIP_PIXELS, s.skipPixels);
  p.gl.glPixelStorei(GL_UNPACK_SKIP_ROWS, s.skipRows);
  p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, s.alignment);
  p.gl.glPixelStorei(GL_UNPACK_LSB_FIRST, s.lsbFirst);
}

void Generator::resetUnpack(Player &p) {
  UnpackState defaults;
  setUnpack(p, defaults);
}

// An image through the unpack modes at the raster position: colour bytes
// or floats, stencil indices or depths (each through the transfer state),
// or a bitmap.
void Generator::unpackedImage() {
  const int w = between(1, 12), h = between(1, 10);
  const UnpackState s = randomUnpack(w);
  switch (below(4)) {
  case 0: {
    zoom();
    const Enum format = pickEnum({FUZZ_ENUM(GL_RGBA), FUZZ_ENUM(GL_RGB), FUZZ_ENUM(GL_LUMINANCE),
                                  FUZZ_ENUM(GL_LUMINANCE_ALPHA), FUZZ_ENUM(GL_RED), FUZZ_ENUM(GL_ALPHA)});
    const bool floats = chance(40);
    const int components = format.value == GL_RGBA ? 4 : format.value == GL_RGB ? 3
                           : format.value == GL_LUMINANCE_ALPHA ? 2 : 1;
    const size_t bytes = unpackedBytes(s, w, h, components, floats ? 4 : 1);
    auto data = std::make_shared<std::vector<GLfloat>>(bytes / 4 + 1);
    auto raw = std::make_shared<std::vector<GLubyte>>(bytes);
    for (GLubyte &b : *raw) b = GLubyte(below(256));
    for (GLfloat &v : *data) v = float(below(256)) / 255.0f;
    add(unpackText(s) + "; glDrawPixels(" + std::to_string(w) + ", " + std::to_string(h) + ", " + format.name +
            (floats ? ", GL_FLOAT" : ", GL_UNSIGNED_BYTE") + ", <random values>); (unpack modes reset)",
        [=, f = format.value](Player &p) {
          const GLubyte *bytes = floats ? reinterpret_cast<const GLubyte *>(data->data()) : raw->data();
          if (drawColourMapped(p, w, h, unpackedRgba(bytes, floats, f, s, w, h))) return;
          setUnpack(p, s);
          if (floats) p.gl.glDrawPixels(w, h, f, GL_FLOAT, data->data());
          else p.gl.glDrawPixels(w, h, f, GL_UNSIGNED_BYTE, raw->data());
          resetUnpack(p);
        });
    break;
  }
  case 1: {
    zoom();
    const size_t bytes = unpackedBytes(s, w, h, 1, 1);
    auto raw = std::make_shared<std::vector<GLubyte>>(bytes);
    for (GLubyte &b : *raw) b = GLubyte(below(4));
    add(unpackText(s) + "; glDrawPixels(" + std::to_string(w) + ", " + std::to_string(h) +
            ", GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, <indices below 4>); (unpack modes reset)",
        [=](Player &p) {
          setUnpack(p, s);
          // The indices as GL's transfer makes them
          // (Accepted::StencilImageTransfer).
          std::vector<GLubyte> indices = *raw;
          if (p.departs(Accepted::StencilImageTransfer)) transferStencil(p, &indices);
          p.gl.glDrawPixels(w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, indices.data());
          resetUnpack(p);
        });
    break;
  }
  case 2: {
    zoom();
    const size_t bytes = unpackedBytes(s, w, h, 1, 4);
    auto data = std::make_shared<std::vector<GLfloat>>(bytes / 4 + 1);
    for (GLfloat &v : *data) v = unit();
    add(unpackText(s) + "; glDrawPixels(" + std::to_string(w) + ", " + std::to_string(h) +
            ", GL_DEPTH_COMPONENT, GL_FLOAT, <random depths>); (unpack modes reset)",
        [=](Player &p) {
          setUnpack(p, s);
          p.gl.glDrawPixels(w, h, GL_DEPTH_COMPONENT, GL_FLOAT, data->data());
          resetUnpack(p);
        });
    break;
  }
  default: {
    const size_t bytes = unpackedBytes(s, w, h, 1, 0);
    auto bits = std::make_shared<std::vector<GLubyte>>(bytes);
    for (GLubyte &b : *bits) b = GLubyte(below(256));
    const float xmove = float(between(-3, 8)), ymove = float(between(-3, 3));
    add(unpackText(s) + "; glBitmap(" + std::to_string(w) + ", " + std::to_string(h) + ", 0, 0, " + num(xmove) +
            ", " + num(ymove) + ", <random bits>); (unpack modes reset)",
        [=](Player &p) {
          setUnpack(p, s);
          bitmap(p, w, h, 0, 0, xmove, ymove, bits->data());
          resetUnpack(p);
        });
    break;
  }
  }
}

// Colour images under GL_MAP_COLOR on the reference
// (Accepted::ColourMapImages): the RGBA components an image or copy
// gives, through the colour scales, biases and maps as GL's transfer
// makes them, then drawn with the transfer at the identity. True when
// the map is on and the image was drawn so.
bool Generator::drawColourMapped(Player &p, int w, int h, std::vector<GLfloat> rgba) {
  GLint mapped = 0;
  p.gl.glGetIntegerv(GL_MAP_COLOR, &mapped);
  if (!mapped || !p.departs(Accepted::ColourMapImages)) return false;
  const GLenum scales[4] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
  const GLenum biases[4] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
  const GLenum maps[4] = {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A};
  const GLenum sizes[4] = {GL_PIXEL_MAP_R_TO_R_SIZE, GL_PIXEL_MAP_G_TO_G_SIZE, GL_PIXEL_MAP_B_TO_B_SIZE,
                           GL_PIXEL_MAP_A_TO_A_SIZE};
  for (int c = 0; c < 4; ++c) {
    GLfloat scale = 1, bias = 0;
    GLint size = 0;
    p.gl.glGetFloatv(scales[c], &scale);
    p.gl.glGetFloatv(biases[c], &bias);
    p.gl.glGetIntegerv(sizes[c], &size);
    std::vector<GLfloat> map(size_t(std::max(size, 1)), 0);
    if (size > 0) p.gl.glGetPixelMapfv(maps[c], map.data());
    for (size_t i = size_t(c); i < rgba.size(); i += 4) {
      const float v = std::clamp(rgba[i] * scale + bias, 0.0f, 1.0f);
      rgba[i] = map[size_t(std::lround(v * float(std::max(size, 1) - 1)))];
    }
  }
  p.gl.glPushAttrib(GL_PIXEL_MODE_BIT);
  p.gl.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  identityTransfer(p);
  p.gl.glDrawPixels(w, h, GL_RGBA, GL_FLOAT, rgba.data());
  p.gl.glPopClientAttrib();
  p.gl.glPopAttrib();
  return true;
}

// The texture matrix loaded again as it is (Accepted::TextureMatrixAfterRead):
// a scale first, since a load of the matrix already on top changes nothing.
// Not while a list is open, which would take the calls in.
void Generator::textureMatrixAgain(Player &p) {
  GLint openList = 0, mode = GL_MODELVIEW;
  p.gl.glGetIntegerv(GL_LIST_INDEX, &openList);
  if (openList != 0) return;
  GLfloat m[16];
  p.gl.glGetIntegerv(GL_MATRIX_MODE, &mode);
  p.gl.glGetFloatv(GL_TEXTURE_MATRIX, m);
  p.gl.glMatrixMode(GL_TEXTURE);
  p.gl.glScalef(2, 2, 2);
  p.gl.glLoadMatrixf(m);
  p.gl.glMatrixMode(GLenum(mode));
}

// The RGBA components of an image of format (GL_RGBA, GL_RGB,
// GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RED or GL_ALPHA) as GL unpacks
// it under s: bytes of unsigned bytes or of floats.
std::vector<GLfloat> Generator::unpackedRgba(const GLubyte *bytes, bool floats, GLenum format,
                                             const UnpackState &s, int w, int h) {
  const int components = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_LUMINANCE_ALPHA ? 2 : 1;
  const int size = floats ? 4 : 1, length = s.rowLength > 0 ? s.rowLength : w;
  const size_t stride = size >= s.alignment
                            ? size_t(size * components * length)
                            : size_t(s.alignment * ((size * components * length + s.alignment - 1) / s.alignment));
  std::vector<GLfloat> rgba(size_t(w * h * 4));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const size_t at = stride * size_t(s.skipRows + j) + size_t((s.skipPixels + i) * components * size);
      float e[4] = {};
      for (int k = 0; k < components; ++k) {
        if (floats) std::memcpy(&e[k], bytes + at + size_t(k * 4), 4);
        else e[k] = float(bytes[at + size_t(k)]) / 255.0f;
      }
      float *out = &rgba[size_t((j * w + i) * 4)];
      switch (format) {
      case GL_RGBA: std::copy(e, e + 4, out); break;
      case GL_RGB: out[0] = e[0], out[1] = e[1], out[2] = e[2], out[3] = 1; break;
      case GL_LUMINANCE: out[0] = out[1] = out[2] = e[0], out[3] = 1; break;
      case GL_LUMINANCE_ALPHA: out[0] = out[1] = out[2] = e[0], out[3] = e[1]; break;
      case GL_RED: out[0] = e[0], out[3] = 1; break;
      default: out[3] = e[0]; break;
      }
    }
  return rgba;
}

} // namespace fuzz::rgba
