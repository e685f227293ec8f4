/*
 * Builds a random colour-index program for the overlay from a seed. run writes a set-up that fixes
 * the viewport, matrices and pixel alignment, then 4 to 10 random sections that clear, change
 * state, draw filled shapes or move pixels. Each step pairs the text shown in a listing with a
 * function that plays it. Random values are drawn while the program is built and captured by those
 * functions, so every play repeats the same calls. State set by one section stays in force for the
 * ones after it.
 */
#include "index_fuzz_overlay.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_generator.h"
#include "index_fuzz_generator.h"
#include "index_fuzz_steps.h"

namespace fuzz {
namespace {

constexpr int kIndexMax = (1 << kIndexBits) - 1;
// The matrices are the identity but for the shift, so 0.95 keeps vertices a fortieth of the
// window's size away from its borders.
constexpr float kExtent = 0.95f;
constexpr int kMinSections = 4, kMaxSections = 10;
// The largest image side drawn or copied.
constexpr int kImageSide = 12;

// Serves for one program: run moves program_ out, so a second call would not start from a fresh
// one.
class OverlayGenerator : ProgramBuilder {
public:
  explicit OverlayGenerator(uint32_t seed) : ProgramBuilder(seed) {}

  Program run() {
    program_.traits.width = kWindowWidth;
    program_.traits.height = kWindowHeight;
    setUp();
    for (int i = between(kMinSections, kMaxSections); i > 0; --i) {
      // Of six equal chances, clearing and state take one each, drawing and pixels two each. As a
      // state section ends by drawing, half of the sections draw shapes.
      switch (below(6)) {
      case 0: clearSection(); break;
      case 1: stateSection(); break;
      case 2: case 3: drawSection(); break;
      default: pixelSection(); break;
      }
    }
    return std::move(program_);
  }

private:
  void setUp() {
    section("set-up", true);
    // The text leaves out the glTranslatef below, which moves nothing in an unshifted play.
    add("glViewport(0, 0, " + std::to_string(kWindowWidth) + ", " + std::to_string(kWindowHeight) +
            "); glMatrixMode(GL_PROJECTION); glLoadIdentity(); glMatrixMode(GL_MODELVIEW); glLoadIdentity(); "
            "glDisable(GL_DITHER); glPixelStorei(GL_UNPACK_ALIGNMENT, 1); glPixelStorei(GL_PACK_ALIGNMENT, 1)",
        [](Player &p) {
          p.gl.glViewport(0, 0, kWindowWidth, kWindowHeight);
          p.gl.glMatrixMode(GL_PROJECTION);
          // Clip space is 2 units across, so 2 / kWindowWidth is one pixel, and a shiftX of 0.5
          // moves the image by half of one.
          p.gl.glLoadIdentity();
          // The edge mask's plays move the whole image by a part of a pixel.
          p.gl.glTranslatef(2 * p.shiftX / kWindowWidth, 2 * p.shiftY / kWindowHeight, 0);
          p.gl.glMatrixMode(GL_MODELVIEW);
          p.gl.glLoadIdentity();
          // Dithering is on by default in GL, and its pattern is left to the renderer.
          p.gl.glDisable(GL_DITHER);
          // GL's default alignment of 4 would pad rows, a row of 5 bytes to 8 for example, while
          // the images here are of any width.
          p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
          p.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        });
    // A new buffer's content is undefined, so it is filled before any logic op or read can depend
    // on it. The index mask still has all its bits set here, so the whole index is written.
    clear();
  }

  // glClear ignores the logic op but obeys the index mask. Under a mask of 0x0F, clearing to 0x35
  // over 0xA0 leaves 0xA5.
  void clear() {
    const int index = between(0, kIndexMax);
    add("glClearIndex(" + std::to_string(index) + "); glClear(GL_COLOR_BUFFER_BIT)", [index](Player &p) {
      p.gl.glClearIndex(float(index));
      p.gl.glClear(GL_COLOR_BUFFER_BIT);
    });
  }

  void clearSection() {
    section("clear");
    clear();
  }

  // The index mask, the logic op and the shade model, left in force.
  void stateSection() {
    section("state");
    if (chance(40)) {
      // A random mask may be 0, and then neither draws nor clears change the window until another
      // mask is set.
      const GLuint mask = chance(40) ? 0xFFu : below(256);
      add("glIndexMask(0x" + hex(mask) + ")", [mask](Player &p) { p.gl.glIndexMask(mask); });
    }
    if (chance(60)) {
      const bool on = chance(60);
      const Enum op = pickLogicOp(*this);
      add(std::string(on ? "glEnable" : "glDisable") + "(GL_INDEX_LOGIC_OP); glLogicOp(" + op.name + ")",
          [on, o = op.value](Player &p) {
            if (on) p.gl.glEnable(GL_INDEX_LOGIC_OP);
            else p.gl.glDisable(GL_INDEX_LOGIC_OP);
            // Set even when the logic op is disabled, where it must have no effect on what is
            // drawn.
            p.gl.glLogicOp(o);
          });
    }
    // A flat triangle takes the index of its third vertex; a smooth one interpolates the three.
    const bool flat = chance(40);
    add(flat ? "glShadeModel(GL_FLAT)" : "glShadeModel(GL_SMOOTH)",
        [flat](Player &p) { p.gl.glShadeModel(flat ? GL_FLAT : GL_SMOOTH); });
    // Draws at once, so that the new state is used at least once before another section can
    // replace it.
    drawSection();
  }

  // Rectangles of one index and triangles of an index at each vertex:
  // filled primitives only (no lines or points, whose fragments GL lets lie
  // a pixel apart), indexes within the buffer.
  void drawSection() {
    section("draw");
    for (int i = between(1, 3); i > 0; --i) {
      if (chance(40)) {
        const int index = between(0, kIndexMax);
        // The corners may come in either order. A rectangle wound the other way is still filled,
        // as no step here turns on culling.
        const float x0 = uniform(-kExtent, kExtent), x1 = uniform(-kExtent, kExtent);
        const float y0 = uniform(-kExtent, kExtent), y1 = uniform(-kExtent, kExtent);
        add("glIndexi(" + std::to_string(index) + "); glRectf(" + num(x0) + ", " + num(y0) + ", " + num(x1) + ", " +
                num(y1) + ")",
            [=](Player &p) {
              p.gl.glIndexi(index);
              p.gl.glRectf(x0, y0, x1, y1);
            });
        continue;
      }
      struct Vertex {
        float x, y, index;
      };
      // Shared, so copies of the step's function refer to one vertex list.
      auto vertices = std::make_shared<std::vector<Vertex>>();
      std::string text = "glBegin(GL_TRIANGLES); ";
      for (int v = 3 * between(1, 2); v > 0; --v) {
        // The braces matter: they evaluate the random draws from left to right, whereas the
        // arguments of an ordinary call may be evaluated in any order and give a seed different
        // programs on different compilers.
        Vertex vertex{uniform(-kExtent, kExtent), uniform(-kExtent, kExtent), float(between(0, kIndexMax))};
        // A fraction is added only below 255, so the highest fractional index is 254.75 and
        // interpolation stays within the buffer's range.
        if (chance(50) && vertex.index < float(kIndexMax)) vertex.index += pick({0.25f, 0.3f, 0.6f, 0.75f});
        vertices->push_back(vertex);
        text += "glIndexf(" + num(vertex.index) + "); glVertex2f(" + num(vertex.x) + ", " + num(vertex.y) + "); ";
      }
      add(text + "glEnd()", [vertices](Player &p) {
        p.gl.glBegin(GL_TRIANGLES);
        for (const Vertex &v : *vertices) {
          p.gl.glIndexf(v.index);
          p.gl.glVertex2f(v.x, v.y);
        }
        p.gl.glEnd();
      });
    }
  }

  // The index shift (never negative), offset and I_TO_I map, and the zoom.
  void transfer() {
    switch (below(3)) {
    case 0: {
      const int shift = between(0, 2), offset = between(0, 40);
      add(indexShiftStep(shift, offset));
      break;
    }
    case 1: {
      // GL wants an I_TO_I map's size to be a power of two; these run from 2 to 256. Entries go up
      // to 510, beyond the 8 bits, and GL masks them when they are written: 300 is stored as 44.
      const int size = 1 << between(1, 8);
      auto values = std::make_shared<std::vector<GLuint>>();
      for (int i = 0; i < size; ++i) values->push_back(GLuint(between(0, 2 * kIndexMax)));
      const bool on = chance(70);
      add("glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, " + std::to_string(size) + ", random); glPixelTransferi(GL_MAP_COLOR, " +
              (on ? "GL_TRUE" : "GL_FALSE") + ")",
          [size, values, on](Player &p) {
            p.gl.glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, size, values->data());
            p.gl.glPixelTransferi(GL_MAP_COLOR, on);
          });
      break;
    }
    // 1 is listed twice, so half of these steps put the zoom back to normal. -1 mirrors the image
    // about the raster position.
    default: add(zoomStep(pick({1, 1, 2, -1})));
    }
  }

  void rasterPos() {
    // Kept inside the clip volume, since GL draws no image from a raster position that was
    // clipped. The 0.6 leaves a fifth of the window to the right and above.
    const float x = uniform(-0.9f, 0.6f), y = uniform(-0.9f, 0.6f);
    add("glRasterPos2f(" + num(x) + ", " + num(y) + ")", [x, y](Player &p) { p.gl.glRasterPos2f(x, y); });
  }

  void drawPixels() {
    const int w = between(1, kImageSide), h = between(1, kImageSide);
    const Enum type = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_UNSIGNED_SHORT), FUZZ_ENUM(GL_UNSIGNED_INT),
                                FUZZ_ENUM(GL_FLOAT), FUZZ_ENUM(GL_BITMAP)});
    add(drawIndexesStep(w, h, false, type, randomIndexImage(*this, type.value, w, h, kIndexMax)));
  }

  void copyPixels() {
    const int w = between(1, kImageSide), h = between(1, kImageSide);
    // The source rectangle lies wholly in the window, as GL leaves pixels read from outside it
    // undefined.
    const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
    add(copyPixelsStep(x, y, w, h, false));
  }

  // The overlay read as one type through the transfer in force.
  void readPixels() {
    const int w = between(1, 6), h = between(1, 6);
    const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
    // GL masks an index to the bits the type can hold as a positive value, so 200 read as GL_BYTE
    // comes back as 72.
    const Enum type = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_BYTE), FUZZ_ENUM(GL_UNSIGNED_SHORT),
                                FUZZ_ENUM(GL_SHORT), FUZZ_ENUM(GL_UNSIGNED_INT), FUZZ_ENUM(GL_INT),
                                FUZZ_ENUM(GL_FLOAT)});
    const std::string text = "glReadPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                             std::to_string(w) + ", " + std::to_string(h) + ", GL_COLOR_INDEX, " + type.name +
                             ", out)";
    add(text, [=, t = type.value](Player &p) {
      std::vector<double> values;
      std::vector<int> pixels;
      readValues(p, x, y, w, h, GL_COLOR_INDEX, t, 1, &values, &pixels);
      p.answer(text, AnswerKind::Exact, values);
      // back() is the answer just given, so these lines must follow p.answer. The reference also
      // keeps the window's indexes as of this read, because later steps may draw over them.
      p.out->answers.back().pixels = pixels;
      if (p.reference) p.out->answers.back().window = indexWindowAsItIs(p.gl, false);
    });
  }

  void pixelSection() {
    section("pixels");
    for (int i = between(1, 4); i > 0; --i) {
      switch (below(5)) {
      case 0: transfer(); break;
      case 1: rasterPos(); drawPixels(); break;
      case 2: rasterPos(); copyPixels(); break;
      case 3: readPixels(); break;
      // Draws at the raster position left by an earlier step, or at GL's initial one, the window's
      // lower left corner.
      default: drawPixels(); break;
      }
    }
  }
};

} // namespace

Program generateOverlayIndexProgram(uint32_t seed) { return OverlayGenerator(seed).run(); }

} // namespace fuzz
