// Reads of the window, the pack state, images, copies and bitmaps, and the
// zoom.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzz::rgba {

// glReadPixels into a buffer laid out by the pack state the program set
// (row length, skips, alignment): every element of the buffer is an
// answer, the ones the read leaves alone too.
void Generator::readSection() {
  section("read pixels");
  if (chance(40)) packState();
  const int w = between(1, 10), h = between(1, 10);
  const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
  Enum format = pickEnum({FUZZ_ENUM(GL_RGB), FUZZ_ENUM(GL_RED), FUZZ_ENUM(GL_GREEN), FUZZ_ENUM(GL_BLUE),
                          FUZZ_ENUM(GL_DEPTH_COMPONENT), FUZZ_ENUM(GL_STENCIL_INDEX)});
  // RGB rows padded to the alignment would put the channels of later rows
  // out of step with the elements' positions: RGB is read unpadded.
  if (format.value == GL_RGB && pack_.alignment > 1) format = FUZZ_ENUM(GL_RED);
  if (format.value != GL_DEPTH_COMPONENT && format.value != GL_STENCIL_INDEX) colourMapGuard(exact_);
  // Depth is read as floats: bytes would round it to 1/255.
  const Enum type = format.value == GL_STENCIL_INDEX       ? FUZZ_ENUM(GL_UNSIGNED_BYTE)
                    : format.value == GL_DEPTH_COMPONENT ? FUZZ_ENUM(GL_FLOAT)
                                                         : pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_FLOAT)});
  const std::string text = "glReadPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                           std::to_string(w) + ", " + std::to_string(h) + ", " + format.name + ", " + type.name +
                           ", buffer)";
  const int components = format.value == GL_RGB ? 3 : 1;
  const int size = type.value == GL_FLOAT ? 4 : 1;
  // The row stride in elements, as GL computes it from the pack state.
  const int rowLength = pack_.rowLength > 0 ? pack_.rowLength : w;
  const int alignment = pack_.alignment;
  const int stride = size >= alignment ? components * rowLength
                                       : alignment / size * ((size * components * rowLength + alignment - 1) / alignment);
  const size_t elements = size_t(stride) * size_t(pack_.skipRows + h + 1) + size_t(components * (pack_.skipPixels + 1));
  const int firstChannel = format.value == GL_GREEN ? 1 : format.value == GL_BLUE ? 2 : 0;
  // The window pixel of each element: GL packs pixel (i, j) of the read
  // at (skipRows + j) * stride + (skipPixels + i) * components.
  std::vector<int> pixels(elements, -1);
  for (size_t e = 0; e < elements; ++e) {
    const int row = int(e / size_t(stride)) - pack_.skipRows;
    const int column = int(e % size_t(stride)) / components - pack_.skipPixels;
    if (row >= 0 && row < h && column >= 0 && column < w)
      pixels[e] = (y + row) * kWindowWidth + x + column;
  }
  add(text, [=](Player &p) {
    std::vector<double> values(elements);
    if (type.value == GL_FLOAT) {
      constexpr GLfloat kUntouched = -7.0f;
      std::vector<GLfloat> buffer(elements, kUntouched);
      p.gl.glReadPixels(x, y, w, h, format.value, GL_FLOAT, buffer.data());
      // GL 1.1 clamps colour components read as floats to [0, 1] after
      // the transfer's scale and bias (Accepted::FloatReadsClamped).
      if (format.value != GL_DEPTH_COMPONENT && p.departs(Accepted::FloatReadsClamped))
        for (GLfloat &v : buffer)
          if (v != kUntouched) v = std::clamp(v, 0.0f, 1.0f);
      std::copy(buffer.begin(), buffer.end(), values.begin());
    } else {
      std::vector<GLubyte> buffer(elements, 0xCD);
      p.gl.glReadPixels(x, y, w, h, format.value, GL_UNSIGNED_BYTE, buffer.data());
      const bool index = format.value == GL_STENCIL_INDEX;
      for (size_t i = 0; i < elements; ++i) values[i] = index ? buffer[i] : buffer[i] / 255.0;
    }
    const AnswerKind kind = format.value == GL_DEPTH_COMPONENT ? AnswerKind::Depth
                            : format.value == GL_STENCIL_INDEX ? AnswerKind::Stencil
                                                               : AnswerKind::Colour;
    // The buffer's elements run on across rows of the stride: a colour
    // element's channel follows its position in a pixel only for RGB with
    // no padding; the others are one channel.
    p.answer(text, kind, values, components, firstChannel);
    Answer &read = p.out->answers.back();
    read.pixels = pixels;
    if (p.reference) read.window = windowAsItIs(p.gl);
    // After every read the reference makes, the window's own included.
    if (p.departs(Accepted::TextureMatrixAfterRead)) textureMatrixAgain(p);
  });
}

// The whole window, read with the pack state at its defaults and put
// back after (the pixel transfer stays: the read met it too). A buffer
// the window lacks reads as zeros, so the read raises no error.
WindowPixels Generator::windowAsItIs(const GlTable &gl) {
  const GLenum packNames[] = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_PIXELS,
                              GL_PACK_ALIGNMENT,  GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST};
  const GLint packDefaults[] = {0, 0, 0, 1, 0, 0};
  GLint saved[6];
  for (int i = 0; i < 6; ++i) {
    gl.glGetIntegerv(packNames[i], &saved[i]);
    gl.glPixelStorei(packNames[i], packDefaults[i]);
  }
  GLint depthBits = 0, stencilBits = 0;
  gl.glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  gl.glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  constexpr size_t kPixels = size_t(kWindowWidth) * size_t(kWindowHeight);
  WindowPixels window{std::vector<uint8_t>(kPixels * 3, 0), std::vector<float>(kPixels, 0.0f),
                      std::vector<uint8_t>(kPixels, 0)};
  gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, window.colour.data());
  if (depthBits > 0)
    gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_DEPTH_COMPONENT, GL_FLOAT, window.depth.data());
  if (stencilBits > 0)
    gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, window.stencil.data());
  for (int i = 0; i < 6; ++i) gl.glPixelStorei(packNames[i], saved[i]);
  return window;
}

void Generator::packState() {
  pack_.rowLength = chance(50) ? 0 : between(10, 14);
  pack_.skipPixels = int(below(3));
  pack_.skipRows = int(below(3));
  pack_.alignment = pick({1, 2, 4, 8});
  const PackState s = pack_;
  add("glPixelStorei(GL_PACK_ROW_LENGTH, " + std::to_string(s.rowLength) + "); glPixelStorei(GL_PACK_SKIP_PIXELS, " +
          std::to_string(s.skipPixels) + "); glPixelStorei(GL_PACK_SKIP_ROWS, " + std::to_string(s.skipRows) +
          "); glPixelStorei(GL_PACK_ALIGNMENT, " + std::to_string(s.alignment) + ")",
      [s](Player &p) {
        p.gl.glPixelStorei(GL_PACK_ROW_LENGTH, s.rowLength);
        p.gl.glPixelStorei(GL_PACK_SKIP_PIXELS, s.skipPixels);
        p.gl.glPixelStorei(GL_PACK_SKIP_ROWS, s.skipRows);
        p.gl.glPixelStorei(GL_PACK_ALIGNMENT, s.alignment);
      });
}

// Images at the raster position: glBitmap, glDrawPixels of RGBA, RGB
// and luminance bytes and floats under the pixel zoom, glCopyPixels of
// colour. Fog and texturing stay off for them (Mesa leaves images
// unfogged and untextured).
void Generator::pixelSection() {
  section("pixel operations");
  if (fog_) {
    fog_ = false;
    enable(FUZZ_ENUM(GL_FOG), false);
    guard();
  }
  if (on2D_) {
    on2D_ = false;
    enable(FUZZ_ENUM(GL_TEXTURE_2D), false);
    guard();
  }
  if (on1D_) {
    on1D_ = false;
    enable(FUZZ_ENUM(GL_TEXTURE_1D), false);
    guard();
  }
  program_.traits.computedColour = true;
  const bool sourceExact = exact_;
  exact_ = false;
  // The raster position a sixteenth right of and above a pixel corner,
  // given with an identity modelview: Mesa places images at the raster
  // position rounded to the pixel, GL at the position itself, and the two
  // agree there (with zooms whose steps are thirds).
  const float wx = float(between(0, kWindowWidth - 4)) + 0.0625f, wy = float(between(0, kWindowHeight - 4)) + 0.0625f;
  Vertex at;
  if (frustum_) {
    const float depth = view_.n + uniform(0.5f, 2.0f);
    at.x = ((wx * 2 / kWindowWidth - 1) * (view_.r - view_.l) / 2 + (view_.r + view_.l) / 2) / view_.n * depth;
    at.y = ((wy * 2 / kWindowHeight - 1) * (view_.t - view_.b) / 2 + (view_.t + view_.b) / 2) / view_.n * depth;
    at.z = -depth;
  } else {
    at.x = wx;
    at.y = wy;
    at.z = uniform(-0.9f, 0.9f) - kWindowViewEye;
  }
  float c[4];
  stepColour(c);
  add("glColor4f(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) +
          "); glPushMatrix(); glLoadIdentity(); glRasterPos3f(" + num(at.x) + ", " + num(at.y) + ", " + num(at.z) +
          "); glPopMatrix()",
      [=](Player &p) {
        p.gl.glColor4f(c[0], c[1], c[2], c[3]);
        p.gl.glPushMatrix();
        p.gl.glLoadIdentity();
        p.gl.glRasterPos3f(at.x, at.y, at.z);
        p.gl.glPopMatrix();
      });
  colourExact_ = true;
  switch (below(5)) {
  case 3: unpackedImage(); break;
  case 4: copyDepthOrStencil(); break;
  case 0: {
    const int w = between(1, 20), h = between(1, 12);
    const int rowBytes = (w + 7) / 8;
    auto bits = std::make_shared<std::vector<GLubyte>>(size_t(rowBytes * h));
    for (GLubyte &b : *bits) b = GLubyte(below(256));
    const float xorig = float(below(4)), yorig = float(below(4));
    const float xmove = float(between(-3, 8)), ymove = float(between(-3, 3));
    add("glBitmap(" + std::to_string(w) + ", " + std::to_string(h) + ", " + num(xorig) + ", " + num(yorig) + ", " +
            num(xmove) + ", " + num(ymove) + ", <random bits>)",
        [=](Player &p) { bitmap(p, w, h, xorig, yorig, xmove, ymove, bits->data()); });
    break;
  }
  case 1: {
    zoom();
    const int w = between(1, 12), h = between(1, 10);
    const Enum format = pickEnum({FUZZ_ENUM(GL_RGBA), FUZZ_ENUM(GL_RGB), FUZZ_ENUM(GL_LUMINANCE)});
    const Enum type = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_FLOAT)});
    const int components = format.value == GL_RGBA ? 4 : format.value == GL_RGB ? 3 : 1;
    auto bytes = std::make_shared<std::vector<GLubyte>>(size_t(w * h * components));
    for (GLubyte &b : *bytes) b = GLubyte(below(256));
    add("glDrawPixels(" + std::to_string(w) + ", " + std::to_string(h) + ", " + format.name + ", " + type.name +
            ", <random values>)",
        [=, f = format.value, t = type.value](Player &p) {
          if (drawColourMapped(p, w, h, unpackedRgba(bytes->data(), false, f, UnpackState{}, w, h))) return;
          if (t == GL_UNSIGNED_BYTE) return p.gl.glDrawPixels(w, h, f, t, bytes->data());
          std::vector<GLfloat> floats(bytes->begin(), bytes->end());
          for (GLfloat &v : floats) v /= 255.0f;
          p.gl.glDrawPixels(w, h, f, t, floats.data());
        });
    break;
  }
  default: {
    colourMapGuard(sourceExact);
    zoom();
    const int w = between(1, 12), h = between(1, 10);
    const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
    add("glCopyPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
            std::to_string(h) + ", GL_COLOR)",
        [=](Player &p) {
          // The source read as it is, then drawn through the transfer
          // (Accepted::ColourMapImages).
          GLint mapped = 0;
          p.gl.glGetIntegerv(GL_MAP_COLOR, &mapped);
          GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
          p.gl.glGetBooleanv(GL_COLOR_WRITEMASK, mask);
          if (!mapped && (mask[0] && mask[1] && mask[2])) return p.gl.glCopyPixels(x, y, w, h, GL_COLOR);
          if (!mapped) {
            // Under a colour mask that closes a channel: the source read
            // through the transfer and drawn as it comes, which keeps the
            // mask (Accepted::CopyPixelsColourMask).
            if (!p.departs(Accepted::CopyPixelsColourMask)) return p.gl.glCopyPixels(x, y, w, h, GL_COLOR);
            std::vector<GLfloat> rgba(size_t(w * h * 4));
            p.gl.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
            for (GLenum pname : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES})
              p.gl.glPixelStorei(pname, 0);
            p.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            p.gl.glReadPixels(x, y, w, h, GL_RGBA, GL_FLOAT, rgba.data());
            p.gl.glPushAttrib(GL_PIXEL_MODE_BIT);
            identityTransfer(p);
            p.gl.glDrawPixels(w, h, GL_RGBA, GL_FLOAT, rgba.data());
            p.gl.glPopAttrib();
            p.gl.glPopClientAttrib();
            return;
          }
          if (!p.departs(Accepted::ColourMapImages)) return p.gl.glCopyPixels(x, y, w, h, GL_COLOR);
          std::vector<GLfloat> rgba(size_t(w * h * 4));
          p.gl.glPushAttrib(GL_PIXEL_MODE_BIT);
          p.gl.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
          identityTransfer(p);
          p.gl.glReadPixels(x, y, w, h, GL_RGBA, GL_FLOAT, rgba.data());
          p.gl.glPopClientAttrib();
          p.gl.glPopAttrib();
          drawColourMapped(p, w, h, std::move(rgba));
        });
    break;
  }
  }
}

void Generator::zoom() {
  if (!chance(50)) return;
  const float zx = pick({1.0f, 2.0f, -1.0f, 1.0f / 3, 4.0f / 3, -2.0f / 3, 3.0f}),
              zy = pick({1.0f, 2.0f, -1.0f, 2.0f / 3, -4.0f / 3, 5.0f / 3});
  add("glPixelZoom(" + num(zx) + ", " + num(zy) + ")", [zx, zy](Player &p) { p.gl.glPixelZoom(zx, zy); });
}

} // namespace fuzz::rgba
