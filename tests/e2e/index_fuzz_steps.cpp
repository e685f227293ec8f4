/*
 * Builds the steps a colour-index program is made of and reads its results back. A step pairs the
 * text of its GL calls with a lambda that makes the same calls through the player's GL table, with
 * arguments fixed when the step is built, so text and play must be changed together. Image bytes
 * are drawn up front and shared with the step. Reads come back either as typed answers with the
 * pixel each belongs to, or as whole planes of the window.
 */
#include "index_fuzz_steps.h"

#include <cstdlib>
#include <string>

#include "fuzz_generator.h"

namespace fuzz {

// Covers all sixteen GL logic ops, GL_NOOP included, so a picked op may leave the buffer as it
// was.
Enum pickLogicOp(Numbers &numbers) {
  return numbers.pick({FUZZ_ENUM(GL_CLEAR), FUZZ_ENUM(GL_AND), FUZZ_ENUM(GL_AND_REVERSE), FUZZ_ENUM(GL_COPY),
                       FUZZ_ENUM(GL_AND_INVERTED), FUZZ_ENUM(GL_NOOP), FUZZ_ENUM(GL_XOR), FUZZ_ENUM(GL_OR),
                       FUZZ_ENUM(GL_NOR), FUZZ_ENUM(GL_EQUIV), FUZZ_ENUM(GL_INVERT), FUZZ_ENUM(GL_OR_REVERSE),
                       FUZZ_ENUM(GL_COPY_INVERTED), FUZZ_ENUM(GL_OR_INVERTED), FUZZ_ENUM(GL_NAND),
                       FUZZ_ENUM(GL_SET)});
}

Step indexShiftStep(int shift, int offset) {
  return {"glPixelTransferi(GL_INDEX_SHIFT, " + std::to_string(shift) + "); glPixelTransferi(GL_INDEX_OFFSET, " +
              std::to_string(offset) + ")",
          [shift, offset](Player &p) {
            p.gl.glPixelTransferi(GL_INDEX_SHIFT, shift);
            p.gl.glPixelTransferi(GL_INDEX_OFFSET, offset);
          }};
}

// Only the horizontal factor keeps its sign: -2 gives glPixelZoom(-2, 2), which mirrors columns
// but never rows.
Step zoomStep(int zoom) {
  return {"glPixelZoom(" + std::to_string(zoom) + ", " + std::to_string(std::abs(zoom)) + ")",
          [zoom](Player &p) { p.gl.glPixelZoom(float(zoom), float(std::abs(zoom))); }};
}

// Rows are packed without padding, so drawing needs an unpack alignment of 1. A bitmap row takes
// whole bytes: w = 10 gives 2. GL_BITMAP and GL_BYTE ignore largest; for other types it must fit,
// or the casts below cut the value.
std::shared_ptr<std::vector<uint8_t>> randomIndexImage(Numbers &numbers, GLenum type, int w, int h, int largest) {
  auto data = std::make_shared<std::vector<uint8_t>>();
  auto put = [&](auto value) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    data->insert(data->end(), bytes, bytes + sizeof value);
  };
  if (type == GL_BITMAP)
    for (int i = 0; i < h * ((w + 7) / 8); ++i) data->push_back(uint8_t(numbers.below(256)));
  else
    for (int i = 0; i < w * h; ++i) {
      // No negative index: the transfer's masking of one is open.
      const int v = numbers.between(0, type == GL_BYTE ? 127 : largest);
      switch (type) {
      case GL_UNSIGNED_BYTE: put(GLubyte(v)); break;
      case GL_BYTE: put(GLbyte(v)); break;
      case GL_UNSIGNED_SHORT: put(GLushort(v)); break;
      case GL_SHORT: put(GLshort(v)); break;
      case GL_UNSIGNED_INT: put(GLuint(v)); break;
      case GL_INT: put(GLint(v)); break;
      default: put(GLfloat(v)); break;
      }
    }
  return data;
}

// The lambda holds its own reference to data, which keeps the bytes alive as long as the step.
// They must match w, h and type, as nothing here checks the size.
Step drawIndexesStep(int w, int h, bool stencil, Enum type, std::shared_ptr<std::vector<uint8_t>> data) {
  const GLenum format = stencil ? GL_STENCIL_INDEX : GL_COLOR_INDEX;
  return {"glDrawPixels(" + std::to_string(w) + ", " + std::to_string(h) + ", " +
              (stencil ? "GL_STENCIL_INDEX" : "GL_COLOR_INDEX") + ", " + type.name + ", random)",
          [=, t = type.value](Player &p) { p.gl.glDrawPixels(w, h, format, t, data->data()); }};
}

Step copyPixelsStep(int x, int y, int w, int h, bool stencil) {
  return {"glCopyPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
              std::to_string(h) + ", " + (stencil ? "GL_STENCIL" : "GL_COLOR") + ")",
          [=](Player &p) { p.gl.glCopyPixels(x, y, w, h, stencil ? GL_STENCIL : GL_COLOR); }};
}

// Appends to both lists without clearing them, one entry per component, so values[i] belongs to
// pixels[i]. Needs a pack alignment of 1, since the buffers have no row padding.
void readValues(Player &p, int x, int y, int w, int h, GLenum format, GLenum type, int components,
                std::vector<double> *values, std::vector<int> *pixels) {
  const size_t n = size_t(w * h * components);
  // The argument only carries the type. A read that fails leaves zeros, and the lists still grow
  // equally.
  auto read = [&](auto zero) {
    std::vector<decltype(zero)> out(n, zero);
    p.gl.glReadPixels(x, y, w, h, format, type, out.data());
    for (auto v : out) values->push_back(double(v));
  };
  switch (type) {
  case GL_UNSIGNED_BYTE: read(GLubyte(0)); break;
  case GL_BYTE: read(GLbyte(0)); break;
  case GL_UNSIGNED_SHORT: read(GLushort(0)); break;
  case GL_SHORT: read(GLshort(0)); break;
  case GL_UNSIGNED_INT: read(GLuint(0)); break;
  case GL_INT: read(GLint(0)); break;
  case GL_FLOAT: read(GLfloat(0)); break;
  // One byte holds a row, so w may be at most 8 and components must be 1.
  default: {
    // The first pixel of a row in bit 7.
    std::vector<GLubyte> bits(size_t(h), 0);
    p.gl.glReadPixels(x, y, w, h, format, GL_BITMAP, bits.data());
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) values->push_back(double((bits[size_t(row)] >> (7 - col)) & 1));
  }
  }
  // With 4 components, col 5 is the second component of pixel x + 1.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w * components; ++col) pixels->push_back((y + row) * kWindowWidth + x + col / components);
}

WindowPixels indexWindowAsItIs(const GlTable &gl, bool depthAndStencil) {
  WindowPixels window;
  const size_t pixels = size_t(kWindowWidth) * kWindowHeight;
  // The pop below gives the program back its own shift, offset and maps, so later steps play
  // unchanged.
  gl.glPushAttrib(GL_PIXEL_MODE_BIT);
  gl.glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  if (depthAndStencil) gl.glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
  gl.glPixelTransferi(GL_INDEX_SHIFT, 0);
  gl.glPixelTransferi(GL_INDEX_OFFSET, 0);
  window.colour.assign(pixels, 0);
  gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, window.colour.data());
  // Without depth and stencil these planes stay zero but keep their full size.
  window.depth.assign(pixels, 0);
  window.stencil.assign(pixels, 0);
  if (depthAndStencil) {
    gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_DEPTH_COMPONENT, GL_FLOAT, window.depth.data());
    gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, window.stencil.data());
  }
  gl.glPopAttrib();
  return window;
}

} // namespace fuzz
