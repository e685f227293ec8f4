#include "fuzz_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace fuzz {
namespace {

// Steps of red, green and blue that 3-3-2 and 8-8-8 both hold exactly (a
// 3-bit value widened by repeating its bits is the nearest byte), so a logic
// operation sees the same bits on every side.
constexpr int kRedSteps = 7, kGreenSteps = 7, kBlueSteps = 3;
// Clear and reference values of the stencil stay below 8 and increments are
// counted, so no stencil value reaches 16 (a 4-bit buffer's saturation).
constexpr int kStencilValues = 8;
constexpr int kStencilIncrements = 7;
// No eye distance under either projection is larger.
constexpr float kFarthestEye = 9;
// Sections of random steps after the set-up.
constexpr int kMinSections = 6, kMaxSections = 14;
// Texture images: a side is 2^1 .. 2^kMaxTextureLog2.
constexpr int kMaxTextureLog2 = 4;

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

struct Vertex {
  float x = 0, y = 0, z = 0;
  float colour[4] = {1, 1, 1, 1};
  float normal[3] = {0, 0, 1};
  float tex[2] = {0, 0};
};

// Which attributes each vertex of a run gives.
struct VertexForm {
  bool colour = false, normal = false, tex = false;
};

class Generator {
public:
  explicit Generator(uint32_t seed) : random_(seed) { program_.seed = seed; }

  Program run() {
    program_.traits.width = kWindowWidth;
    program_.traits.height = kWindowHeight;
    setUp();
    const int sections = int(between(kMinSections, kMaxSections));
    for (int i = 0; i < sections; ++i) randomSection();
    return std::move(program_);
  }

private:
  // ---- numbers, from the engine's raw 32-bit output only
  uint32_t below(uint32_t n) { return n ? uint32_t(random_() % n) : 0; }
  int between(int lo, int hi) { return lo + int(below(uint32_t(hi - lo + 1))); }
  bool chance(unsigned percent) { return below(100) < percent; }
  // 24 random bits as a fraction in [0, 1).
  float unit() { return float(random_() >> 8) / float(1u << 24); }
  float uniform(float lo, float hi) { return lo + (hi - lo) * unit(); }
  template <class T> T pick(std::initializer_list<T> list) { return *(list.begin() + below(uint32_t(list.size()))); }
  Enum pickEnum(std::initializer_list<Enum> list) { return pick(list); }

  // ---- program building
  void section(std::string name, bool essential = false) {
    program_.sections.push_back({std::move(name), {}, false, essential});
  }
  void add(std::string text, std::function<void(Player &)> run) {
    program_.sections.back().steps.push_back({std::move(text), std::move(run)});
  }
  void enable(Enum cap, bool on) {
    add(std::string(on ? "glEnable(" : "glDisable(") + cap.name + ")", [cap = cap.value, on](Player &p) {
      if (on) p.gl.glEnable(cap);
      else p.gl.glDisable(cap);
    });
  }

  // ---- colours
  float stepOf(int steps) { return float(below(uint32_t(steps + 1))) / float(steps); }
  void stepColour(float *c) {
    c[0] = stepOf(kRedSteps);
    c[1] = stepOf(kGreenSteps);
    c[2] = stepOf(kBlueSteps);
    c[3] = float(below(9)) / 8.0f;
  }
  void freeColour(float *c) {
    for (int i = 0; i < 4; ++i) c[i] = uniform(0, 1);
  }

  // Colours in the buffer stay on the exact steps while only clears and
  // flat, unlit, untextured, unfogged, unblended steps reach it.
  bool exactDraw() const { return !lighting_ && !fog_ && !texturing_ && !blend_; }

  // ---- the set-up: viewport, projection, every buffer cleared
  void setUp() {
    section("set-up", true);
    enable(FUZZ_ENUM(GL_DITHER), false);
    add("glViewport(0, 0, " + std::to_string(kWindowWidth) + ", " + std::to_string(kWindowHeight) + ")",
        [](Player &p) { p.gl.glViewport(0, 0, kWindowWidth, kWindowHeight); });
    add("glPixelStorei(GL_UNPACK_ALIGNMENT, 1); glPixelStorei(GL_PACK_ALIGNMENT, 1)", [](Player &p) {
      p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      p.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    });
    clearValues(true);
    add("glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)", [](Player &p) {
      p.gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    });
    exact_ = true;
    projection();
  }

  void clearValues(bool all) {
    float c[4];
    stepColour(c);
    add("glClearColor(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + ")",
        [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) { p.gl.glClearColor(r, g, b, a); });
    if (all || chance(50)) {
      const double d = uniform(0.2f, 1.0f);
      add("glClearDepth(" + num(d) + ")", [d](Player &p) { p.gl.glClearDepth(d); });
    }
    if (all || chance(50)) {
      const int s = int(below(kStencilValues));
      add("glClearStencil(" + std::to_string(s) + ")", [s](Player &p) { p.gl.glClearStencil(s); });
    }
  }

  // A new projection: window coordinates (an orthographic view of the
  // window's pixels) or a perspective frustum looking down -z at the unit
  // box. The player's sub-pixel shift goes in front of it.
  void projection() {
    frustum_ = chance(40);
    double l, r, b, t, n, f;
    if (frustum_) {
      n = uniform(1.0f, 2.0f);
      f = n + uniform(2.0f, kFarthestEye - 3);
      r = uniform(0.4f, 0.8f) * n;
      t = r * kWindowHeight / kWindowWidth;
      l = -r;
      b = -t;
      eyeDistance_ = n + uniform(0.8f, 1.5f);
      near_ = float(n);
      far_ = float(f);
    } else {
      l = 0;
      r = kWindowWidth;
      b = 0;
      t = kWindowHeight;
      n = -1;
      f = 1;
    }
    const char *fn = frustum_ ? "glFrustum" : "glOrtho";
    std::string text = "glMatrixMode(GL_PROJECTION); glLoadIdentity(); " + std::string(fn) + "(" + num(l) + ", " +
                       num(r) + ", " + num(b) + ", " + num(t) + ", " + num(n) + ", " + num(f) +
                       "); glMatrixMode(GL_MODELVIEW)";
    add(text, [=, frustum = frustum_](Player &p) {
      p.gl.glMatrixMode(GL_PROJECTION);
      p.gl.glLoadIdentity();
      if (p.shiftX != 0 || p.shiftY != 0)
        p.gl.glTranslatef(2 * p.shiftX / kWindowWidth, 2 * p.shiftY / kWindowHeight, 0);
      if (frustum) p.gl.glFrustum(l, r, b, t, n, f);
      else p.gl.glOrtho(l, r, b, t, n, f);
      p.gl.glMatrixMode(GL_MODELVIEW);
    });
    modelview();
  }

  void modelview() {
    std::ostringstream text;
    text << "glLoadIdentity()";
    struct Op {
      int kind; // 0 translate, 1 rotate, 2 scale
      float a, b, c, d;
    };
    std::vector<Op> ops;
    if (frustum_) ops.push_back({0, 0, 0, -eyeDistance_, 0});
    const int count = int(below(3));
    for (int i = 0; i < count; ++i) {
      if (frustum_) {
        switch (below(3)) {
        case 0: ops.push_back({0, uniform(-0.3f, 0.3f), uniform(-0.3f, 0.3f), uniform(-0.3f, 0.3f), 0}); break;
        case 1: ops.push_back({1, uniform(-60, 60), uniform(-1, 1), uniform(-1, 1), uniform(0.2f, 1)}); break;
        default: ops.push_back({2, uniform(0.6f, 1.3f), uniform(0.6f, 1.3f), uniform(0.6f, 1.3f), 0}); break;
        }
      } else {
        // About the window's centre, within the window.
        switch (below(3)) {
        case 0: ops.push_back({0, uniform(-6, 6), uniform(-6, 6), uniform(-0.2f, 0.2f), 0}); break;
        case 1:
          ops.push_back({0, kWindowWidth / 2.0f, kWindowHeight / 2.0f, 0, 0});
          ops.push_back({1, uniform(-180, 180), 0, 0, 1});
          ops.push_back({0, -kWindowWidth / 2.0f, -kWindowHeight / 2.0f, 0, 0});
          break;
        default:
          ops.push_back({0, kWindowWidth / 2.0f, kWindowHeight / 2.0f, 0, 0});
          ops.push_back({2, uniform(0.7f, 1.2f), uniform(0.7f, 1.2f), 1, 0});
          ops.push_back({0, -kWindowWidth / 2.0f, -kWindowHeight / 2.0f, 0, 0});
          break;
        }
      }
    }
    for (const Op &op : ops) {
      if (op.kind == 0) text << "; glTranslatef(" << num(op.a) << ", " << num(op.b) << ", " << num(op.c) << ")";
      if (op.kind == 1)
        text << "; glRotatef(" << num(op.a) << ", " << num(op.b) << ", " << num(op.c) << ", " << num(op.d) << ")";
      if (op.kind == 2) text << "; glScalef(" << num(op.a) << ", " << num(op.b) << ", " << num(op.c) << ")";
    }
    add(text.str(), [ops](Player &p) {
      p.gl.glLoadIdentity();
      for (const Op &op : ops) {
        if (op.kind == 0) p.gl.glTranslatef(op.a, op.b, op.c);
        if (op.kind == 1) p.gl.glRotatef(op.a, op.b, op.c, op.d);
        if (op.kind == 2) p.gl.glScalef(op.a, op.b, op.c);
      }
    });
  }

  // ---- sections
  void randomSection() {
    switch (below(16)) {
    case 0: case 1: case 2: case 3: case 4: drawSection(); break;
    case 5: fragmentSection(); break;
    case 6: fragmentSection(); break;
    case 7: clearSection(); break;
    case 8: section("projection"); projection(); break;
    case 9: lightingSection(); break;
    case 10: fogSection(); break;
    case 11: textureSection(); break;
    case 12: querySection(); break;
    case 13: readSection(); break;
    case 14: rectSection(); break;
    default: invalidSection(); break;
    }
  }

  void clearSection() {
    section("clear");
    clearValues(false);
    if (chance(30)) scissor();
    GLbitfield mask = 0;
    std::string text;
    auto bit = [&](GLbitfield b, const char *name) {
      if (!chance(60)) return;
      mask |= b;
      text += text.empty() ? name : std::string(" | ") + name;
    };
    bit(GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT");
    bit(GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT");
    bit(GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT");
    if (!mask) text = "0";
    add("glClear(" + text + ")", [mask](Player &p) { p.gl.glClear(mask); });
    if (mask & GL_STENCIL_BUFFER_BIT) stencilIncrementsLeft_ = kStencilIncrements;
  }

  void scissor() {
    const int x = between(-4, kWindowWidth - 8), y = between(-4, kWindowHeight - 8);
    const int w = between(4, kWindowWidth), h = between(4, kWindowHeight);
    add("glScissor(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
            std::to_string(h) + ")",
        [=](Player &p) { p.gl.glScissor(x, y, w, h); });
    enable(FUZZ_ENUM(GL_SCISSOR_TEST), true);
  }

  void fragmentSection() {
    section("per-fragment state");
    const int changes = between(1, 3);
    for (int i = 0; i < changes; ++i) {
      switch (below(9)) {
      case 0: {
        const bool on = chance(70);
        enable(FUZZ_ENUM(GL_DEPTH_TEST), on);
        const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER),
                                    FUZZ_ENUM(GL_GEQUAL), FUZZ_ENUM(GL_ALWAYS), FUZZ_ENUM(GL_NEVER),
                                    FUZZ_ENUM(GL_NOTEQUAL), FUZZ_ENUM(GL_EQUAL)});
        add(std::string("glDepthFunc(") + func.name + ")", [f = func.value](Player &p) { p.gl.glDepthFunc(f); });
        break;
      }
      case 1: {
        const bool on = chance(70);
        enable(FUZZ_ENUM(GL_STENCIL_TEST), on);
        const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER),
                                    FUZZ_ENUM(GL_GEQUAL), FUZZ_ENUM(GL_ALWAYS), FUZZ_ENUM(GL_NEVER),
                                    FUZZ_ENUM(GL_NOTEQUAL), FUZZ_ENUM(GL_EQUAL)});
        const int ref = int(below(kStencilValues));
        const unsigned mask = pick({0xFFu, 0x7u, 0x3u, 0x5u, 0xEu});
        add(std::string("glStencilFunc(") + func.name + ", " + std::to_string(ref) + ", " + num(mask) + ")",
            [f = func.value, ref, mask](Player &p) { p.gl.glStencilFunc(f, ref, mask); });
        Enum ops[3];
        for (Enum &op : ops) {
          op = pickEnum({FUZZ_ENUM(GL_KEEP), FUZZ_ENUM(GL_ZERO), FUZZ_ENUM(GL_REPLACE), FUZZ_ENUM(GL_INCR),
                         FUZZ_ENUM(GL_DECR), FUZZ_ENUM(GL_INVERT)});
          if (op.value == GL_INCR && stencilIncrementsLeft_ <= 0) op = FUZZ_ENUM(GL_KEEP);
        }
        stencilIncr_ = ops[0].value == GL_INCR || ops[1].value == GL_INCR || ops[2].value == GL_INCR;
        add(std::string("glStencilOp(") + ops[0].name + ", " + ops[1].name + ", " + ops[2].name + ")",
            [a = ops[0].value, b = ops[1].value, c = ops[2].value](Player &p) { p.gl.glStencilOp(a, b, c); });
        break;
      }
      case 2: {
        enable(FUZZ_ENUM(GL_ALPHA_TEST), chance(70));
        const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER),
                                    FUZZ_ENUM(GL_GEQUAL), FUZZ_ENUM(GL_ALWAYS), FUZZ_ENUM(GL_NEVER),
                                    FUZZ_ENUM(GL_NOTEQUAL)});
        // Off the alpha steps colours use, so no flat alpha sits on it.
        const float ref = (float(below(8)) + 0.5f) / 8.0f;
        add(std::string("glAlphaFunc(") + func.name + ", " + num(ref) + ")",
            [f = func.value, ref](Player &p) { p.gl.glAlphaFunc(f, ref); });
        break;
      }
      case 3: {
        blend_ = chance(60);
        enable(FUZZ_ENUM(GL_BLEND), blend_);
        // No factor reads destination alpha: the stack's window has no
        // alpha planes.
        const Enum src = pickEnum({FUZZ_ENUM(GL_ZERO), FUZZ_ENUM(GL_ONE), FUZZ_ENUM(GL_DST_COLOR),
                                   FUZZ_ENUM(GL_ONE_MINUS_DST_COLOR), FUZZ_ENUM(GL_SRC_ALPHA),
                                   FUZZ_ENUM(GL_ONE_MINUS_SRC_ALPHA)});
        const Enum dst = pickEnum({FUZZ_ENUM(GL_ZERO), FUZZ_ENUM(GL_ONE), FUZZ_ENUM(GL_SRC_COLOR),
                                   FUZZ_ENUM(GL_ONE_MINUS_SRC_COLOR), FUZZ_ENUM(GL_SRC_ALPHA),
                                   FUZZ_ENUM(GL_ONE_MINUS_SRC_ALPHA)});
        add(std::string("glBlendFunc(") + src.name + ", " + dst.name + ")",
            [s = src.value, d = dst.value](Player &p) { p.gl.glBlendFunc(s, d); });
        break;
      }
      case 4: {
        // A logic operation works on stored bits: only on exact colours.
        const bool on = exact_ && exactDraw() && chance(60);
        logicOp_ = on;
        enable(FUZZ_ENUM(GL_COLOR_LOGIC_OP), on);
        const Enum op = pickEnum({FUZZ_ENUM(GL_CLEAR), FUZZ_ENUM(GL_AND), FUZZ_ENUM(GL_AND_REVERSE),
                                  FUZZ_ENUM(GL_COPY), FUZZ_ENUM(GL_AND_INVERTED), FUZZ_ENUM(GL_NOOP),
                                  FUZZ_ENUM(GL_XOR), FUZZ_ENUM(GL_OR), FUZZ_ENUM(GL_NOR), FUZZ_ENUM(GL_EQUIV),
                                  FUZZ_ENUM(GL_INVERT), FUZZ_ENUM(GL_OR_REVERSE), FUZZ_ENUM(GL_COPY_INVERTED),
                                  FUZZ_ENUM(GL_OR_INVERTED), FUZZ_ENUM(GL_NAND), FUZZ_ENUM(GL_SET)});
        add(std::string("glLogicOp(") + op.name + ")", [o = op.value](Player &p) { p.gl.glLogicOp(o); });
        break;
      }
      case 5: {
        const bool r = chance(75), g = chance(75), b = chance(75), a = chance(75);
        add(std::string("glColorMask(") + (r ? "1" : "0") + ", " + (g ? "1" : "0") + ", " + (b ? "1" : "0") + ", " +
                (a ? "1" : "0") + ")",
            [=](Player &p) { p.gl.glColorMask(r, g, b, a); });
        break;
      }
      case 6: {
        const bool on = chance(70);
        add(std::string("glDepthMask(") + (on ? "1" : "0") + ")", [on](Player &p) { p.gl.glDepthMask(on); });
        break;
      }
      case 7: {
        const unsigned mask = pick({0xFFu, 0x0u, 0x3u, 0xCu, 0x5u});
        add("glStencilMask(" + num(mask) + ")", [mask](Player &p) { p.gl.glStencilMask(mask); });
        break;
      }
      default:
        if (chance(50)) scissor();
        else enable(FUZZ_ENUM(GL_SCISSOR_TEST), false);
        break;
      }
    }
    if (chance(30)) {
      smooth_ = chance(50);
      add(smooth_ ? "glShadeModel(GL_SMOOTH)" : "glShadeModel(GL_FLAT)",
          [s = smooth_](Player &p) { p.gl.glShadeModel(s ? GL_SMOOTH : GL_FLAT); });
    }
  }

  void lightingSection() {
    section("lighting");
    lighting_ = chance(75);
    enable(FUZZ_ENUM(GL_LIGHTING), lighting_);
    if (!lighting_) return;
    program_.traits.computedColour = true;
    const int lights = between(1, 2);
    for (int i = 0; i < lights; ++i) {
      const GLenum light = GL_LIGHT0 + GLenum(i);
      const std::string name = "GL_LIGHT" + std::to_string(i);
      add("glEnable(" + name + ")", [light](Player &p) { p.gl.glEnable(light); });
      lightVector(light, name, GL_POSITION, "GL_POSITION", uniform(-1, 1), uniform(-1, 1), uniform(0.3f, 1),
                  chance(50) ? 0.0f : 1.0f);
      float c[4];
      freeColour(c);
      lightVector(light, name, GL_DIFFUSE, "GL_DIFFUSE", c[0], c[1], c[2], 1);
      if (chance(50)) {
        freeColour(c);
        lightVector(light, name, GL_AMBIENT, "GL_AMBIENT", c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, 1);
      }
      if (chance(50)) {
        freeColour(c);
        lightVector(light, name, GL_SPECULAR, "GL_SPECULAR", c[0], c[1], c[2], 1);
      }
    }
    float c[4];
    freeColour(c);
    const Enum face = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
    const Enum which = pickEnum({FUZZ_ENUM(GL_AMBIENT), FUZZ_ENUM(GL_DIFFUSE), FUZZ_ENUM(GL_SPECULAR),
                                 FUZZ_ENUM(GL_EMISSION), FUZZ_ENUM(GL_AMBIENT_AND_DIFFUSE)});
    add(std::string("glMaterialfv(") + face.name + ", " + which.name + ", {" + num(c[0]) + ", " + num(c[1]) + ", " +
            num(c[2]) + ", " + num(c[3]) + "})",
        [f = face.value, w = which.value, r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) {
          const GLfloat v[4] = {r, g, b, a};
          p.gl.glMaterialfv(f, w, v);
        });
    const float shininess = uniform(1, 64);
    add("glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, " + num(shininess) + ")",
        [shininess](Player &p) { p.gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess); });
    if (chance(30)) enable(FUZZ_ENUM(GL_NORMALIZE), true);
  }

  void lightVector(GLenum light, const std::string &name, GLenum pname, const char *pnameText, float a, float b,
                   float c, float d) {
    add("glLightfv(" + name + ", " + pnameText + ", {" + num(a) + ", " + num(b) + ", " + num(c) + ", " + num(d) + "})",
        [=](Player &p) {
          const GLfloat v[4] = {a, b, c, d};
          p.gl.glLightfv(light, pname, v);
        });
  }

  void fogSection() {
    section("fog");
    fog_ = chance(70);
    enable(FUZZ_ENUM(GL_FOG), fog_);
    if (!fog_) return;
    program_.traits.computedColour = true;
    add("glFogi(GL_FOG_MODE, GL_LINEAR)", [](Player &p) { p.gl.glFogi(GL_FOG_MODE, GL_LINEAR); });
    // The fog range holds every eye distance either view reaches, so the
    // fog factor never clamps inside a primitive (where computing it at
    // the vertices, as GL allows, would differ from computing it at
    // fragments).
    const float start = uniform(-3, -1.5f);
    const float end = kFarthestEye + uniform(0, 3);
    add("glFogf(GL_FOG_START, " + num(start) + ")", [start](Player &p) { p.gl.glFogf(GL_FOG_START, start); });
    add("glFogf(GL_FOG_END, " + num(end) + ")", [end](Player &p) { p.gl.glFogf(GL_FOG_END, end); });
    float c[4];
    freeColour(c);
    add("glFogfv(GL_FOG_COLOR, {" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + "})",
        [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) {
          const GLfloat v[4] = {r, g, b, a};
          p.gl.glFogfv(GL_FOG_COLOR, v);
        });
  }

  void textureSection() {
    section("texture");
    texturing_ = chance(75);
    enable(FUZZ_ENUM(GL_TEXTURE_2D), texturing_);
    if (!texturing_) return;
    const int w = 1 << between(1, kMaxTextureLog2), h = 1 << between(1, kMaxTextureLog2);
    auto texels = std::make_shared<std::vector<GLubyte>>(size_t(w * h * 4));
    for (GLubyte &t : *texels) t = GLubyte(below(256));
    const Enum internal = pickEnum({FUZZ_ENUM(GL_RGBA), FUZZ_ENUM(GL_RGB), FUZZ_ENUM(GL_LUMINANCE),
                                    FUZZ_ENUM(GL_LUMINANCE_ALPHA), FUZZ_ENUM(GL_ALPHA), FUZZ_ENUM(GL_INTENSITY)});
    add("glTexImage2D(GL_TEXTURE_2D, 0, " + std::string(internal.name) + ", " + std::to_string(w) + ", " +
            std::to_string(h) + ", 0, GL_RGBA, GL_UNSIGNED_BYTE, <random bytes>)",
        [texels, w, h, i = internal.value](Player &p) {
          p.gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(i), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels->data());
        });
    const Enum mag = pickEnum({FUZZ_ENUM(GL_NEAREST), FUZZ_ENUM(GL_LINEAR)});
    const Enum min = pickEnum({FUZZ_ENUM(GL_NEAREST), FUZZ_ENUM(GL_LINEAR)});
    if (mag.value == GL_LINEAR || min.value == GL_LINEAR) program_.traits.computedColour = true;
    filtersDiffer_ = mag.value != min.value;
    add(std::string("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, ") + mag.name + ")",
        [m = mag.value](Player &p) { p.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(m)); });
    add(std::string("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, ") + min.name + ")",
        [m = min.value](Player &p) { p.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(m)); });
    for (const Enum coord : {FUZZ_ENUM(GL_TEXTURE_WRAP_S), FUZZ_ENUM(GL_TEXTURE_WRAP_T)}) {
      if (!chance(50)) continue;
      const Enum wrap = pickEnum({FUZZ_ENUM(GL_REPEAT), FUZZ_ENUM(GL_CLAMP)});
      add(std::string("glTexParameteri(GL_TEXTURE_2D, ") + coord.name + ", " + wrap.name + ")",
          [c = coord.value, v = wrap.value](Player &p) { p.gl.glTexParameteri(GL_TEXTURE_2D, c, GLint(v)); });
    }
    Enum env = pickEnum({FUZZ_ENUM(GL_MODULATE), FUZZ_ENUM(GL_DECAL), FUZZ_ENUM(GL_REPLACE), FUZZ_ENUM(GL_BLEND)});
    // Decal is defined for RGB and RGBA images only.
    if (env.value == GL_DECAL && internal.value != GL_RGB && internal.value != GL_RGBA) env = FUZZ_ENUM(GL_MODULATE);
    add(std::string("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, ") + env.name + ")",
        [e = env.value](Player &p) { p.gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(e)); });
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
  }

  // A position in the current view: window pixels (with a margin outside)
  // or the unit box under the frustum.
  void position(Vertex *v) {
    if (frustum_) {
      v->x = uniform(-1.2f, 1.2f);
      v->y = uniform(-1.2f, 1.2f);
      v->z = uniform(-1, 1);
    } else {
      v->x = uniform(-4, kWindowWidth + 4);
      v->y = uniform(-4, kWindowHeight + 4);
      v->z = uniform(-0.95f, 0.95f);
    }
  }
  float spanX() const { return frustum_ ? 1.2f : kWindowWidth / 2.0f; }
  float spanY() const { return frustum_ ? 1.2f : kWindowHeight / 2.0f; }
  float centreX() const { return frustum_ ? 0 : kWindowWidth / 2.0f; }
  float centreY() const { return frustum_ ? 0 : kWindowHeight / 2.0f; }
  float depthSpan() const { return frustum_ ? 1.0f : 0.95f; }

  // Convex, planar outlines: points on an ellipse at rising angles, depth
  // from one plane.
  std::vector<Vertex> convexOutline(int count) {
    const float cx = centreX() + uniform(-0.6f, 0.6f) * spanX(), cy = centreY() + uniform(-0.6f, 0.6f) * spanY();
    const float rx = uniform(0.2f, 0.8f) * spanX(), ry = uniform(0.2f, 0.8f) * spanY();
    const float gx = uniform(-0.3f, 0.3f) / spanX(), gy = uniform(-0.3f, 0.3f) / spanY(),
                z0 = uniform(-0.5f, 0.5f) * depthSpan();
    const float start = uniform(0, 6.2831853f);
    std::vector<float> angles;
    for (int i = 0; i < count; ++i) angles.push_back(uniform(0, 6.2831853f));
    std::sort(angles.begin(), angles.end());
    std::vector<Vertex> out;
    for (float a : angles) {
      Vertex v;
      v.x = cx + rx * std::cos(a + start);
      v.y = cy + ry * std::sin(a + start);
      v.z = z0 + gx * (v.x - cx) * depthSpan() + gy * (v.y - cy) * depthSpan();
      out.push_back(v);
    }
    return out;
  }

  // Two rails of points, bottom and top, at rising x: every quad of the
  // strip is a trapezoid with upright sides, convex and (depth from one
  // plane) planar.
  std::vector<Vertex> rails(int pairs) {
    std::vector<float> xs;
    for (int i = 0; i < pairs; ++i) xs.push_back(centreX() + uniform(-1.1f, 1.1f) * spanX());
    std::sort(xs.begin(), xs.end());
    const float gx = uniform(-0.3f, 0.3f) / spanX(), gy = uniform(-0.3f, 0.3f) / spanY(),
                z0 = uniform(-0.5f, 0.5f) * depthSpan();
    std::vector<Vertex> out;
    for (float x : xs) {
      const float bottom = centreY() + uniform(-1.1f, 0.0f) * spanY(), top = centreY() + uniform(0.05f, 1.1f) * spanY();
      for (float y : {bottom, top}) {
        Vertex v;
        v.x = x;
        v.y = y;
        v.z = z0 + gx * (x - centreX()) * depthSpan() + gy * (y - centreY()) * depthSpan();
        out.push_back(v);
      }
    }
    return out;
  }

  // Before a draw: a logic operation stays on only over exact colours.
  void beforeDraw(bool exactColours) {
    drawExact_ = exactColours && exactDraw();
    if (logicOp_ && !(exact_ && drawExact_)) {
      logicOp_ = false;
      enable(FUZZ_ENUM(GL_COLOR_LOGIC_OP), false);
    }
  }

  void attributes(std::vector<Vertex> &vs, VertexForm *form) {
    form->colour = chance(85);
    form->normal = lighting_;
    form->tex = texturing_;
    const bool exactColours = !smooth_ || chance(30);
    float shared[4];
    stepColour(shared);
    for (Vertex &v : vs) {
      if (exactColours) std::copy(shared, shared + 4, v.colour);
      else stepColour(v.colour);
      if (!exactColours && chance(50)) freeColour(v.colour);
      const float nx = uniform(-1, 1), ny = uniform(-1, 1), nz = uniform(0.2f, 1);
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      v.normal[0] = nx / length;
      v.normal[1] = ny / length;
      v.normal[2] = nz / length;
      // Texture coordinates from the position, so a primitive's texels
      // spread smoothly over it.
      v.tex[0] = (v.x - centreX()) / spanX() * texScale_ + uniform(-0.05f, 0.05f);
      v.tex[1] = (v.y - centreY()) / spanY() * texScale_ + uniform(-0.05f, 0.05f);
    }
    if (smooth_ && !exactColours) program_.traits.computedColour = true;
    beforeDraw(form->colour ? exactColours : colourExact_);
    if (form->colour) colourExact_ = exactColours;
  }

  static std::string vertexText(const Vertex &v, const VertexForm &form) {
    std::string t;
    if (form.colour)
      t += "glColor4f(" + num(v.colour[0]) + ", " + num(v.colour[1]) + ", " + num(v.colour[2]) + ", " +
           num(v.colour[3]) + "); ";
    if (form.normal) t += "glNormal3f(" + num(v.normal[0]) + ", " + num(v.normal[1]) + ", " + num(v.normal[2]) + "); ";
    if (form.tex) t += "glTexCoord2f(" + num(v.tex[0]) + ", " + num(v.tex[1]) + "); ";
    return t + "glVertex3f(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ");";
  }

  void afterDraw() {
    if (!drawExact_) exact_ = false;
    if (stencilIncr_) --stencilIncrementsLeft_;
    if (stencilIncrementsLeft_ <= 0 && stencilIncr_) {
      // No more increments: the stencil operations go back to KEEP.
      stencilIncr_ = false;
      add("glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP)", [](Player &p) { p.gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP); });
    }
  }

  void drawSection() {
    section("primitives");
    Enum mode = pickEnum({FUZZ_ENUM(GL_POINTS), FUZZ_ENUM(GL_LINES), FUZZ_ENUM(GL_LINE_STRIP),
                                FUZZ_ENUM(GL_LINE_LOOP), FUZZ_ENUM(GL_TRIANGLES), FUZZ_ENUM(GL_TRIANGLE_STRIP),
                                FUZZ_ENUM(GL_TRIANGLE_FAN), FUZZ_ENUM(GL_QUADS), FUZZ_ENUM(GL_QUAD_STRIP),
                                FUZZ_ENUM(GL_POLYGON)});
    std::vector<Vertex> vs;
    // A point has no texture footprint and a line only one along it:
    // whether they are minified or magnified is the renderer's choice, so
    // they meet only one filter.
    const bool pointOrLine = mode.value == GL_POINTS || mode.value == GL_LINES || mode.value == GL_LINE_STRIP ||
                             mode.value == GL_LINE_LOOP;
    if (pointOrLine && texturing_ && filtersDiffer_) mode = FUZZ_ENUM(GL_TRIANGLES);
    switch (mode.value) {
    case GL_POINTS:
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
    case GL_TRIANGLES: {
      const int count = mode.value == GL_TRIANGLES ? 3 * between(1, 3) : between(1, 8);
      for (int i = 0; i < count; ++i) {
        Vertex v;
        position(&v);
        vs.push_back(v);
      }
      break;
    }
    case GL_TRIANGLE_FAN: vs = convexOutline(between(3, 8)); break;
    case GL_QUADS:
      for (int q = between(1, 2); q > 0; --q) {
        std::vector<Vertex> quad = convexOutline(4);
        vs.insert(vs.end(), quad.begin(), quad.end());
      }
      break;
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP: vs = rails(between(2, 5)); break;
    default: vs = convexOutline(between(3, 9)); break;
    }
    VertexForm form;
    attributes(vs, &form);
    std::string text = std::string("glBegin(") + mode.name + ");";
    for (const Vertex &v : vs) text += "\n      " + vertexText(v, form);
    text += "\n    glEnd()";
    add(text, [m = mode.value, vs, form](Player &p) {
      p.gl.glBegin(m);
      for (const Vertex &v : vs) {
        if (form.colour) p.gl.glColor4fv(v.colour);
        if (form.normal) p.gl.glNormal3fv(v.normal);
        if (form.tex) p.gl.glTexCoord2fv(v.tex);
        p.gl.glVertex3f(v.x, v.y, v.z);
      }
      p.gl.glEnd();
    });
    afterDraw();
  }

  void rectSection() {
    section("rectangle");
    float c[4];
    stepColour(c);
    add("glColor4f(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + ")",
        [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) { p.gl.glColor4f(r, g, b, a); });
    colourExact_ = true;
    beforeDraw(true);
    Vertex a, b;
    position(&a);
    position(&b);
    add("glRectf(" + num(a.x) + ", " + num(a.y) + ", " + num(b.x) + ", " + num(b.y) + ")",
        [a, b](Player &p) { p.gl.glRectf(a.x, a.y, b.x, b.y); });
    afterDraw();
  }

  void querySection() {
    section("queries");
    const int count = between(1, 4);
    for (int i = 0; i < count; ++i) {
      switch (below(4)) {
      case 0: {
        const Enum cap = pickEnum({FUZZ_ENUM(GL_DEPTH_TEST), FUZZ_ENUM(GL_STENCIL_TEST), FUZZ_ENUM(GL_BLEND),
                                   FUZZ_ENUM(GL_LIGHTING), FUZZ_ENUM(GL_FOG), FUZZ_ENUM(GL_TEXTURE_2D),
                                   FUZZ_ENUM(GL_SCISSOR_TEST), FUZZ_ENUM(GL_ALPHA_TEST), FUZZ_ENUM(GL_LIGHT1),
                                   FUZZ_ENUM(GL_COLOR_LOGIC_OP), FUZZ_ENUM(GL_NORMALIZE), FUZZ_ENUM(GL_DITHER)});
        add(std::string("glIsEnabled(") + cap.name + ")", [cap](Player &p) {
          p.answer(std::string("glIsEnabled(") + cap.name + ")", AnswerKind::Exact, {double(p.gl.glIsEnabled(cap.value))});
        });
        break;
      }
      case 1: {
        const Enum pname = pickEnum({FUZZ_ENUM(GL_DEPTH_FUNC), FUZZ_ENUM(GL_STENCIL_FUNC), FUZZ_ENUM(GL_STENCIL_REF),
                                     FUZZ_ENUM(GL_STENCIL_FAIL), FUZZ_ENUM(GL_STENCIL_PASS_DEPTH_PASS),
                                     FUZZ_ENUM(GL_BLEND_SRC), FUZZ_ENUM(GL_BLEND_DST), FUZZ_ENUM(GL_LOGIC_OP_MODE),
                                     FUZZ_ENUM(GL_SHADE_MODEL), FUZZ_ENUM(GL_SCISSOR_BOX), FUZZ_ENUM(GL_VIEWPORT),
                                     FUZZ_ENUM(GL_COLOR_WRITEMASK), FUZZ_ENUM(GL_DEPTH_WRITEMASK),
                                     FUZZ_ENUM(GL_STENCIL_WRITEMASK), FUZZ_ENUM(GL_MATRIX_MODE),
                                     FUZZ_ENUM(GL_ALPHA_TEST_FUNC), FUZZ_ENUM(GL_FOG_MODE),
                                     FUZZ_ENUM(GL_TEXTURE_BINDING_2D), FUZZ_ENUM(GL_MODELVIEW_STACK_DEPTH)});
        add(std::string("glGetIntegerv(") + pname.name + ")", [pname](Player &p) {
          GLint v[16];
          std::fill(v, v + 16, -7);
          p.gl.glGetIntegerv(pname.value, v);
          std::vector<double> values(v, v + 16);
          p.answer(std::string("glGetIntegerv(") + pname.name + ")", AnswerKind::Exact, values);
        });
        break;
      }
      case 2: {
        const Enum pname = pickEnum({FUZZ_ENUM(GL_CURRENT_COLOR), FUZZ_ENUM(GL_MODELVIEW_MATRIX),
                                     FUZZ_ENUM(GL_COLOR_CLEAR_VALUE), FUZZ_ENUM(GL_DEPTH_CLEAR_VALUE),
                                     FUZZ_ENUM(GL_ALPHA_TEST_REF), FUZZ_ENUM(GL_FOG_START), FUZZ_ENUM(GL_FOG_END),
                                     FUZZ_ENUM(GL_FOG_COLOR), FUZZ_ENUM(GL_CURRENT_NORMAL),
                                     FUZZ_ENUM(GL_CURRENT_TEXTURE_COORDS), FUZZ_ENUM(GL_DEPTH_RANGE)});
        add(std::string("glGetFloatv(") + pname.name + ")", [pname](Player &p) {
          GLfloat v[16];
          std::fill(v, v + 16, -7.0f);
          p.gl.glGetFloatv(pname.value, v);
          p.answer(std::string("glGetFloatv(") + pname.name + ")", AnswerKind::Float, std::vector<double>(v, v + 16));
        });
        break;
      }
      default: {
        const Enum light = pickEnum({FUZZ_ENUM(GL_LIGHT0), FUZZ_ENUM(GL_LIGHT1)});
        const Enum pname = pickEnum({FUZZ_ENUM(GL_POSITION), FUZZ_ENUM(GL_DIFFUSE), FUZZ_ENUM(GL_SPECULAR),
                                     FUZZ_ENUM(GL_AMBIENT)});
        add(std::string("glGetLightfv(") + light.name + ", " + pname.name + ")", [light, pname](Player &p) {
          GLfloat v[4] = {-7, -7, -7, -7};
          p.gl.glGetLightfv(light.value, pname.value, v);
          p.answer(std::string("glGetLightfv(") + light.name + ", " + pname.name + ")", AnswerKind::Float,
                   std::vector<double>(v, v + 4));
        });
        break;
      }
      }
    }
  }

  void readSection() {
    section("read pixels");
    const int w = between(1, 10), h = between(1, 10);
    const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
    const Enum format = pickEnum({FUZZ_ENUM(GL_RGB), FUZZ_ENUM(GL_RED), FUZZ_ENUM(GL_GREEN), FUZZ_ENUM(GL_BLUE),
                                  FUZZ_ENUM(GL_DEPTH_COMPONENT), FUZZ_ENUM(GL_STENCIL_INDEX)});
    // Depth is read as floats: bytes would round it to 1/255.
    const Enum type = format.value == GL_STENCIL_INDEX       ? FUZZ_ENUM(GL_UNSIGNED_BYTE)
                      : format.value == GL_DEPTH_COMPONENT ? FUZZ_ENUM(GL_FLOAT)
                                                           : pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_FLOAT)});
    const std::string text = "glReadPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                             std::to_string(w) + ", " + std::to_string(h) + ", " + format.name + ", " + type.name +
                             ", buffer)";
    add(text, [=](Player &p) {
      const int components = format.value == GL_RGB ? 3 : 1;
      const size_t count = size_t(w * h * components);
      std::vector<double> values(count);
      if (type.value == GL_FLOAT) {
        std::vector<GLfloat> buffer(count, -7.0f);
        p.gl.glReadPixels(x, y, w, h, format.value, GL_FLOAT, buffer.data());
        std::copy(buffer.begin(), buffer.end(), values.begin());
      } else {
        std::vector<GLubyte> buffer(count, 0xCD);
        p.gl.glReadPixels(x, y, w, h, format.value, GL_UNSIGNED_BYTE, buffer.data());
        const bool index = format.value == GL_STENCIL_INDEX;
        for (size_t i = 0; i < count; ++i) values[i] = index ? buffer[i] : buffer[i] / 255.0;
      }
      const AnswerKind kind = format.value == GL_DEPTH_COMPONENT ? AnswerKind::Depth
                              : format.value == GL_STENCIL_INDEX ? AnswerKind::Stencil
                                                                 : AnswerKind::Colour;
      p.answer(text, kind, values);
    });
  }

  // Now and then a call GL must refuse: an enum out of its set or a value
  // out of range. Nothing else changes.
  void invalidSection() {
    section("invalid call");
    switch (below(6)) {
    case 0: add("glEnable(GL_TEXTURE_ENV)", [](Player &p) { p.gl.glEnable(GL_TEXTURE_ENV); }); break;
    case 1: add("glDepthFunc(GL_TRIANGLES)", [](Player &p) { p.gl.glDepthFunc(GL_TRIANGLES); }); break;
    case 2: add("glStencilOp(GL_KEEP, GL_ALWAYS, GL_KEEP)", [](Player &p) { p.gl.glStencilOp(GL_KEEP, GL_ALWAYS, GL_KEEP); }); break;
    case 3: add("glBlendFunc(GL_ONE, GL_TRIANGLES)", [](Player &p) { p.gl.glBlendFunc(GL_ONE, GL_TRIANGLES); }); break;
    case 4: add("glViewport(0, 0, -1, 4)", [](Player &p) { p.gl.glViewport(0, 0, -1, 4); }); break;
    default:
      add("glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels)", [](Player &p) {
        const GLubyte texels[8 * 8 * 4] = {};
        p.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      });
      break;
    }
  }

  std::mt19937 random_;
  Program program_;
  bool frustum_ = false;
  float eyeDistance_ = 3, near_ = 1, far_ = 3;
  bool exact_ = true, lighting_ = false, fog_ = false, texturing_ = false, blend_ = false, smooth_ = true,
       logicOp_ = false, stencilIncr_ = false;
  // The current colour is one of the exact steps; the draw being made keeps
  // the colour buffer's colours on them.
  bool colourExact_ = true, drawExact_ = true;
  bool filtersDiffer_ = true; // the defaults: NEAREST_MIPMAP_LINEAR and LINEAR
  int stencilIncrementsLeft_ = kStencilIncrements;
  float texScale_ = 1.5f;
};

} // namespace

Program generateProgram(uint32_t seed) { return Generator(seed).run(); }

} // namespace fuzz
