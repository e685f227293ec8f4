#include "fuzz_generator.h"

#include "fuzz_feedback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace fuzz {
namespace {

// A 4x4 matrix, column-major as GL keeps it.
struct Matrix {
  float m[16] = {};
  static Matrix identity() {
    Matrix r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
  }
  static Matrix translation(float x, float y, float z) {
    Matrix r = identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
  }
  static Matrix scaling(float x, float y, float z) {
    Matrix r = identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
  }
  // glRotate's matrix: angle degrees about the axis (x, y, z).
  static Matrix rotation(float angle, float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    const float radians = angle * 3.14159265f / 180.0f, c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    Matrix r = identity();
    r.m[0] = x * x * t + c;
    r.m[1] = y * x * t + z * s;
    r.m[2] = x * z * t - y * s;
    r.m[4] = x * y * t - z * s;
    r.m[5] = y * y * t + c;
    r.m[6] = y * z * t + x * s;
    r.m[8] = x * z * t + y * s;
    r.m[9] = y * z * t - x * s;
    r.m[10] = z * z * t + c;
    return r;
  }
  Matrix operator*(const Matrix &b) const {
    Matrix r;
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * b.m[col * 4 + k];
        r.m[col * 4 + row] = sum;
      }
    return r;
  }
};

// Below this, object z hardly moves the eye depth: lines become points.
constexpr float kSteepestDepthRow = 0.3f;

// Steps of red, green and blue that 3-3-2 and 8-8-8 both hold exactly (a
// 3-bit value widened by repeating its bits is the nearest byte), so a logic
// operation sees the same bits on every side.
constexpr int kRedSteps = 7, kGreenSteps = 7, kBlueSteps = 3;
// Clear and reference values of the stencil stay below 8 and increments are
// counted, so no stencil value reaches 16 (a 4-bit buffer's saturation);
// inverted values are not incremented or decremented (see fragmentSection).
constexpr int kStencilValues = 8;
constexpr int kStencilIncrements = 7;
// Texture coordinates per half window: the texture repeated this often,
// or (two filters) a fraction of it spread over the window.
constexpr float kTextureSpread = 1.5f, kMagnifiedSpread = 0.1f;
// Generated coordinates spread over the view by more than this many times
// what the texture in use was given are not the spread it was meant for.
constexpr float kGeneratedSpreadSlack = 2.0f;
// The window view's box lies this far in front of the eye (object z 0 at eye
// z -2, the box from 1 to 3 units away), so no primitive crosses the eye
// plane: across it the eye distance |z| is not linear, and GL leaves it to
// the renderer whether fog is computed at the vertices, at those clipping
// makes, or at each fragment. Window depths are as for a box about the eye.
constexpr float kWindowViewEye = 2;
// No eye distance under either projection is larger.
constexpr float kFarthestEye = 9;
// Lists inside lists and pushes inside pushes, at most.
constexpr int kDeepestNesting = 2;
// Sections of random steps after the set-up.
constexpr int kMinSections = 6, kMaxSections = 14;
// Texture images: a side is 2^1 .. 2^kMaxTextureLog2.
constexpr int kMaxTextureLog2 = 4;
// Programs that end with a texture a display list defines (see
// listTextureSection), in percent.
constexpr unsigned kListTextureChance = 35;
// The widest point size a program sets.
constexpr float kWidestPoint = 4;
constexpr float kWidestLine = 3;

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

// glColorMask; on the reference alpha is never written (see
// Accepted::NoAlphaPlanes).
void colourMask(Player &p, bool r, bool g, bool b, bool a) {
  p.gl.glColorMask(r, g, b, a && !p.departs(Accepted::NoAlphaPlanes));
}

// A draw that leaves the depth buffer as it was: its fragments still meet
// the depth test, against the depths drawn before it (see
// Generator::coversPixelsTwice).
void keepDepthBefore(Player &p, bool on) {
  if (!on) return;
  p.gl.glPushAttrib(GL_DEPTH_BUFFER_BIT);
  p.gl.glDepthMask(GL_FALSE);
}
void keepDepthAfter(Player &p, bool on) {
  if (on) p.gl.glPopAttrib();
}
std::string keptDepthText(const std::string &draw, bool on) {
  return on ? "glPushAttrib(GL_DEPTH_BUFFER_BIT); glDepthMask(GL_FALSE)\n    " + draw + "\n    glPopAttrib()" : draw;
}

// The materials of both faces as the program set them, from GL's
// defaults.
// Mesa holds glBitmap's fragments back and draws them at its next draw
// or flush, under the state of then; GL draws them at the call. The
// reference flushes after each bitmap (a compiled bitmap is drawn at once).
void bitmap(Player &p, GLsizei w, GLsizei h, float xorig, float yorig, float xmove, float ymove, const GLubyte *bits) {
  p.gl.glBitmap(w, h, xorig, yorig, xmove, ymove, bits);
  if (p.departs(Accepted::BitmapsHeldBack)) p.gl.glFlush();
}

struct Materials {
  std::map<std::pair<GLenum, GLenum>, std::array<float, 4>> values = {
      {{GL_FRONT, GL_AMBIENT}, {0.2f, 0.2f, 0.2f, 1}}, {{GL_BACK, GL_AMBIENT}, {0.2f, 0.2f, 0.2f, 1}},
      {{GL_FRONT, GL_DIFFUSE}, {0.8f, 0.8f, 0.8f, 1}}, {{GL_BACK, GL_DIFFUSE}, {0.8f, 0.8f, 0.8f, 1}},
      {{GL_FRONT, GL_SPECULAR}, {0, 0, 0, 1}},         {{GL_BACK, GL_SPECULAR}, {0, 0, 0, 1}},
      {{GL_FRONT, GL_EMISSION}, {0, 0, 0, 1}},         {{GL_BACK, GL_EMISSION}, {0, 0, 0, 1}},
      {{GL_FRONT, GL_SHININESS}, {0, 0, 0, 0}},        {{GL_BACK, GL_SHININESS}, {0, 0, 0, 0}},
  };
  void set(GLenum face, GLenum pname, const float *v) {
    for (GLenum f : {GLenum(GL_FRONT), GLenum(GL_BACK)}) {
      if (face != GL_FRONT_AND_BACK && face != f) continue;
      for (GLenum n : {GLenum(GL_AMBIENT), GLenum(GL_DIFFUSE), GLenum(GL_SPECULAR), GLenum(GL_EMISSION),
                       GLenum(GL_SHININESS)}) {
        if (pname != n && !(pname == GL_AMBIENT_AND_DIFFUSE && (n == GL_AMBIENT || n == GL_DIFFUSE))) continue;
        std::copy(v, v + 4, values[{f, n}].begin());
      }
    }
  }
};

// glRectf from corner a to corner b, or the GL_POLYGON it stands for where
// the reference departs (Accepted::RectangleIsAPolygon).
template <class Corner> void playRect(Player &p, const Corner &a, const Corner &b) {
  if (!p.departs(Accepted::RectangleIsAPolygon)) return p.gl.glRectf(a.x, a.y, b.x, b.y);
  p.gl.glBegin(GL_POLYGON);
  p.gl.glVertex2f(a.x, a.y);
  p.gl.glVertex2f(b.x, a.y);
  p.gl.glVertex2f(b.x, b.y);
  p.gl.glVertex2f(a.x, b.y);
  p.gl.glEnd();
}

class Generator : Numbers {
public:
  Generator(uint32_t seed, const GeneratorOptions &options) : Numbers(seed), options_(options) {
    program_.seed = seed;
  }

  Program run() {
    program_.traits.width = kWindowWidth;
    program_.traits.height = kWindowHeight;
    setUp();
    const int sections = int(between(kMinSections, kMaxSections));
    for (int i = 0; i < sections; ++i) randomSection();
    // Drawn after the others, so that the sections before keep the numbers
    // they were made from.
    if (chance(kListTextureChance)) listTextureSection();
    return std::move(program_);
  }

private:
  Enum pickEnum(std::initializer_list<Enum> list) { return pick(list); }

  // ---- program building
  void section(std::string name, bool essential = false) {
    // The body of a display list or of an attribute push stays in the
    // section that opened it.
    if (nesting_ > 0) return;
    program_.sections.push_back({std::move(name), {}, false, essential});
  }
  void add(std::string text, std::function<void(Player &)> run) {
    program_.sections.back().steps.push_back({std::move(text), std::move(run)});
  }
  // Marks the step just added as a guard (Step::guard).
  void guard() { program_.sections.back().steps.back().guard = true; }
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
  bool exactDraw() const { return !lighting_ && !fog_ && !texturing() && !blend_; }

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
    // Every buffer starts undefined: the accumulation buffer is cleared to
    // 0 too.
    add("glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT)",
        [](Player &p) {
          p.gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
        });
    add("(the reference: alpha cleared to 1, then never written)", [](Player &p) {
      if (!p.departs(Accepted::NoAlphaPlanes)) return;
      GLfloat clear[4];
      p.gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
      p.gl.glColorMask(0, 0, 0, 1);
      p.gl.glClearColor(0, 0, 0, 1);
      p.gl.glClear(GL_COLOR_BUFFER_BIT);
      p.gl.glClearColor(clear[0], clear[1], clear[2], clear[3]);
      p.gl.glColorMask(1, 1, 1, 0);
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
    } else {
      l = 0;
      r = kWindowWidth;
      b = 0;
      t = kWindowHeight;
      n = kWindowViewEye - 1;
      f = kWindowViewEye + 1;
    }
    view_ = {float(l), float(r), float(b), float(t), float(n)};
    near_ = float(n);
    far_ = float(f);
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
    ++generation_;
    std::ostringstream text;
    text << "glLoadIdentity()";
    struct Op {
      int kind; // 0 translate, 1 rotate, 2 scale
      float a, b, c, d;
    };
    std::vector<Op> ops;
    ops.push_back({0, 0, 0, frustum_ ? -eyeDistance_ : -kWindowViewEye, 0});
    const int count = int(below(3));
    for (int i = 0; i < count; ++i) {
      if (frustum_) {
        switch (below(3)) {
        case 0: ops.push_back({0, uniform(-0.3f, 0.3f), uniform(-0.3f, 0.3f), uniform(-0.3f, 0.3f), 0}); break;
        case 1: ops.push_back({1, uniform(-60, 60), uniform(-1, 1), uniform(-1, 1), uniform(0.2f, 1)}); break;
        // Scales of 1 and more only: they shorten normals, never lengthen
        // them (Accepted::SpecularPowerTable).
        default: ops.push_back({2, uniform(1.0f, 1.3f), uniform(1.0f, 1.3f), uniform(1.0f, 1.3f), 0}); break;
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
          ops.push_back({2, uniform(1.0f, 1.2f), uniform(1.0f, 1.2f), 1, 0});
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
    // The generator's own copy of the matrix (column-major, as GL keeps it).
    modelview_ = Matrix::identity();
    for (const Op &op : ops) {
      if (op.kind == 0) modelview_ = modelview_ * Matrix::translation(op.a, op.b, op.c);
      if (op.kind == 1) modelview_ = modelview_ * Matrix::rotation(op.a, op.b, op.c, op.d);
      if (op.kind == 2) modelview_ = modelview_ * Matrix::scaling(op.a, op.b, op.c);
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
    switch (below(26)) {
    case 0: case 1: case 2: case 3: drawSection(); break;
    case 4: if (chance(50)) drawSection(); else feedbackSection(); break;
    case 5: fragmentSection(); break;
    case 6: if (chance(50)) fragmentSection(); else if (chance(50)) offsetSection(); else transferSection(); break;
    case 7: clearSection(); break;
    case 8: section("projection"); projection(); break;
    case 9: lightingSection(); break;
    case 10: fogSection(); break;
    case 11: if (chance(30)) mipmappedLineSection(); else textureSection(); break;
    case 12: if (chance(60)) querySection(); else integerQuerySection(); break;
    case 13: readSection(); break;
    case 14: rectSection(); break;
    case 15: if (chance(60)) facesSection(); else edgeSection(); break;
    case 16: rasterSection(); break;
    case 17: clipSection(); break;
    case 18: case 19: if (nesting_ < kDeepestNesting) listSection(); else drawSection(); break;
    case 20: if (nesting_ < kDeepestNesting) pushSection(); else fragmentSection(); break;
    case 21: if (chance(50)) invalidSection(); else refusedCallSection(); break;
    case 22: accumSection(); break;
    case 23: pixelSection(); break;
    case 24: if (chance(50)) selectionSection(); else feedbackSection(); break;
    default: evaluatorSection(); break;
    }
  }

  // A body of a list or a push: sections that neither read back nor query
  // (those run at once while a list is compiled).
  void bodySection() {
    switch (below(12)) {
    case 0: case 1: case 2: drawSection(); break;
    case 3: if (chance(50)) fragmentSection(); else if (chance(50)) offsetSection(); else transferSection(); break;
    case 4: lightingSection(); break;
    case 5: fogSection(); break;
    case 6: textureSection(); break;
    case 7: rectSection(); break;
    case 8: if (chance(60)) facesSection(); else edgeSection(); break;
    case 9: rasterSection(); break;
    case 10: if (nesting_ < kDeepestNesting) listSection(); else clipSection(); break;
    default: clearSection(); break;
    }
  }

  // A display list compiled from a few sections, executed as it is
  // compiled or called after; now and then a list drawn earlier is called
  // again from inside it, when the state it was drawn in still holds.
  void listSection() {
    section("display list");
    const GLuint name = nextList_++;
    const bool execute = chance(40);
    // GL makes glNewList while a list is compiled an error, and what follows
    // the inner glEndList then runs at once, not at the outer list's call:
    // inside a list the bodies go into the open list, unwrapped.
    const bool nested = compilingList_;
    if (!nested) {
      add("glNewList(" + std::to_string(name) + (execute ? ", GL_COMPILE_AND_EXECUTE)" : ", GL_COMPILE)"),
          [name, execute](Player &p) { p.gl.glNewList(name, execute ? GL_COMPILE_AND_EXECUTE : GL_COMPILE); });
      program_.sections.back().steps.back().opensList = 1;
    }
    compilingList_ = true;
    ++nesting_;
    const std::string before = drawSignature();
    const int increments = stencilIncrementsLeft_;
    const size_t firstStep = program_.sections.back().steps.size();
    const int bodies = between(1, 3);
    for (int i = 0; i < bodies; ++i) {
      const GLuint earlier = pickReplayable();
      if (earlier && chance(30)) {
        textureGuards();
        narrowLinesWhereEndsFade();
        add("glCallList(" + std::to_string(earlier) + ")", [earlier](Player &p) { p.gl.glCallList(earlier); });
        stencilIncrementsLeft_ -= replayable_[earlier].increments;
        currentValuesAgain();
      } else {
        bodySection();
      }
    }
    --nesting_;
    compilingList_ = nested;
    if (!nested) {
      add("glEndList()", [](Player &p) { p.gl.glEndList(); });
      program_.sections.back().steps.back().opensList = -1;
    }
    // A compiled list plays its steps at the call in the order they were
    // generated, so the state the generator followed holds there; a guard
    // before the call would only be undone by the list's own steps.
    if (!execute) {
      if (!nested) {
        add("glCallList(" + std::to_string(name) + ")", [name](Player &p) { p.gl.glCallList(name); });
        // Without the call the state the generator followed would not hold.
        guard();
      }
      currentValuesAgain();
    }
    if (nested) return;
    // A list that only draws, in state it did not change, may be called
    // again while that state holds.
    bool onlyDraws = true;
    const std::vector<Step> &steps = program_.sections.back().steps;
    for (size_t i = firstStep; i < steps.size(); ++i)
      if (steps[i].text.rfind("glBegin(", 0) != 0) onlyDraws = false;
    if (onlyDraws && drawSignature() == before)
      replayable_[name] = {before, increments - stencilIncrementsLeft_};
  }

  GLuint pickReplayable() {
    const std::string now = drawSignature();
    for (const auto &[name, list] : replayable_)
      if (list.signature == now && stencilIncrementsLeft_ - list.increments > 0) return name;
    return 0;
  }

  // The state the ambiguity rules of a draw depend on.
  std::string drawSignature() const {
    std::string sig;
    for (bool b : {frustum_, lighting_, fog_, on2D_, on1D_, envDecal_, blend_, smooth_, logicOp_, stencilIncr_,
                   exact_, colourExact_, polygonLines_, polygonPoints_, lineStipple_})
      sig += b ? '1' : '0';
    sig += std::to_string(bound2D_) + "/" + std::to_string(bound1D_) + "/" + std::to_string(generation_);
    return sig;
  }

  // An attribute push around a few sections; the generator's own record of
  // the state goes back with the pop.
  void pushSection() {
    section("attribute push");
    const Tracked saved = tracked();
    add("glPushAttrib(GL_ALL_ATTRIB_BITS)", [](Player &p) { p.gl.glPushAttrib(GL_ALL_ATTRIB_BITS); });
    const bool matrix = chance(50);
    if (matrix) add("glPushMatrix()", [](Player &p) { p.gl.glPushMatrix(); });
    ++nesting_;
    ++pushes_;
    const int bodies = between(1, 3);
    for (int i = 0; i < bodies; ++i) {
      if (matrix && chance(30)) modelview();
      else bodySection();
    }
    --nesting_;
    --pushes_;
    if (matrix) add("glPopMatrix()", [](Player &p) { p.gl.glPopMatrix(); });
    add("glPopAttrib()", [](Player &p) { p.gl.glPopAttrib(); });
    const Materials inside = materials_;
    restore(saved, matrix);
    // The pop may bring back steps or inversion onto inverted values.
    stencilInverted_ = stencilInverted_ || stencilInvert_;
    if (stencilInverted_ && stencilSteps_) keepStencil();
    currentValuesAgain();
    materialsAgain(inside);
  }

  // Mesa's glPopAttrib keeps the materials set inside the push
  // (Accepted::MaterialsAfterPop): both sides set again each one the push
  // changed, as the pop brings it back.
  void materialsAgain(const Materials &inside) {
    for (const auto &[key, value] : materials_.values) {
      if (inside.values.at(key) == value) continue;
      const auto [face, pname] = key;
      const std::string faceName = face == GL_FRONT ? "GL_FRONT" : "GL_BACK";
      const char *pnameName = pname == GL_AMBIENT    ? "GL_AMBIENT"
                              : pname == GL_DIFFUSE  ? "GL_DIFFUSE"
                              : pname == GL_SPECULAR ? "GL_SPECULAR"
                              : pname == GL_EMISSION ? "GL_EMISSION"
                                                     : "GL_SHININESS";
      add("glMaterialfv(" + faceName + ", " + pnameName + ", {" + num(value[0]) + ", " + num(value[1]) + ", " +
              num(value[2]) + ", " + num(value[3]) + "})",
          [face, pname, value](Player &p) { p.gl.glMaterialfv(face, pname, value.data()); });
      guard();
    }
  }

  // After a glPopAttrib or glCallList Mesa draws on with other current
  // values than GL's (Accepted::CurrentValuesAfterPop, CurrentValuesAfterList):
  // both sides set them again.
  void currentValuesAgain() {
    float c[4];
    stepColour(c);
    const float nx = uniform(-1, 1), ny = uniform(-1, 1), nz = uniform(0.2f, 1);
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const float n[3] = {nx / length, ny / length, nz / length};
    const float s = uniform(-1, 1), t = uniform(-1, 1);
    add("glColor4f(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + "); glNormal3f(" +
            num(n[0]) + ", " + num(n[1]) + ", " + num(n[2]) + "); glTexCoord2f(" + num(s) + ", " + num(t) + ")",
        [=](Player &p) {
          p.gl.glColor4f(c[0], c[1], c[2], c[3]);
          p.gl.glNormal3f(n[0], n[1], n[2]);
          p.gl.glTexCoord2f(s, t);
        });
    guard();
    colourExact_ = true;
  }

  // Which faces are drawn and how: culling, the front face, polygon modes
  // per face, and lighting of both sides.
  void facesSection() {
    section("faces");
    const bool cull = chance(50);
    enable(FUZZ_ENUM(GL_CULL_FACE), cull);
    const Enum face = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
    add(std::string("glCullFace(") + face.name + ")", [f = face.value](Player &p) { p.gl.glCullFace(f); });
    const Enum front = pickEnum({FUZZ_ENUM(GL_CCW), FUZZ_ENUM(GL_CW)});
    add(std::string("glFrontFace(") + front.name + ")", [f = front.value](Player &p) { p.gl.glFrontFace(f); });
    if (chance(50)) {
      const Enum which = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
      const Enum mode = pickEnum({FUZZ_ENUM(GL_FILL), FUZZ_ENUM(GL_FILL), FUZZ_ENUM(GL_LINE), FUZZ_ENUM(GL_POINT)});
      add(std::string("glPolygonMode(") + which.name + ", " + mode.name + ")",
          [w = which.value, m = mode.value](Player &p) { p.gl.glPolygonMode(w, m); });
      if (mode.value != GL_FILL) polygonLines_ = true;
      else if (which.value == GL_FRONT_AND_BACK) polygonLines_ = false;
      if (mode.value == GL_POINT) polygonPoints_ = true;
      else if (which.value == GL_FRONT_AND_BACK) polygonPoints_ = false;
      if (polygonLines_ && which.value != GL_FRONT_AND_BACK) stopPolygonStipple();
    }
    if (chance(40)) {
      const bool two = chance(60);
      add(std::string("glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, ") + (two ? "1" : "0") + ")",
          [two](Player &p) { p.gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, two); });
      float c[4];
      freeColour(c);
      add("glMaterialfv(GL_BACK, GL_DIFFUSE, {" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) +
              "})",
          [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) {
            const GLfloat v[4] = {r, g, b, a};
            p.gl.glMaterialfv(GL_BACK, GL_DIFFUSE, v);
          });
      materials_.set(GL_BACK, GL_DIFFUSE, c);
    }
  }

  // Point size, line width, stipples.
  void rasterSection() {
    section("point, line and stipple state");
    switch (below(4)) {
    case 0: {
      const float size = float(between(1, int(kWidestPoint)));
      add("glPointSize(" + num(size) + ")", [size](Player &p) { p.gl.glPointSize(size); });
      break;
    }
    case 1: {
      const float width = float(between(1, int(kWidestLine)));
      add("glLineWidth(" + num(width) + ")", [width](Player &p) { p.gl.glLineWidth(width); });
      if (width > 1) wideLines_ = true;
      wideNow_ = width > 1;
      break;
    }
    case 2: {
      const int factor = between(1, 3);
      const unsigned pattern = below(0x10000);
      add("glLineStipple(" + std::to_string(factor) + ", " + num(pattern) + ")",
          [factor, pattern](Player &p) { p.gl.glLineStipple(factor, GLushort(pattern)); });
      lineStipple_ = chance(70);
      enable(FUZZ_ENUM(GL_LINE_STIPPLE), lineStipple_);
      break;
    }
    default: {
      auto pattern = std::make_shared<std::vector<GLubyte>>(128);
      for (GLubyte &b : *pattern) b = GLubyte(below(256));
      add("glPolygonStipple(<random 32x32 bits>)", [pattern](Player &p) { p.gl.glPolygonStipple(pattern->data()); });
      // See stopPolygonStipple: kept off while a face may be an outline.
      polygonStipple_ = chance(70) && !polygonLines_;
      enable(FUZZ_ENUM(GL_POLYGON_STIPPLE), polygonStipple_);
      break;
    }
    }
  }

  // A user clip plane through the view.
  void clipSection() {
    section("clip plane");
    const int plane = int(below(2));
    const float a = uniform(-1, 1), b = uniform(-1, 1), c = uniform(-0.3f, 0.3f);
    const float d = -(a * centreX() + b * centreY()) + uniform(-0.3f, 0.3f) * spanX();
    const std::string name = "GL_CLIP_PLANE" + std::to_string(plane);
    // Mesa clips on with a plane set inside a push after the pop
    // (Accepted::ClipPlanesAfterPop): inside pushes planes are only
    // enabled and disabled.
    if (pushes_ == 0)
      add("glClipPlane(" + name + ", {" + num(a) + ", " + num(b) + ", " + num(c) + ", " + num(d) + "})",
          [=](Player &p) {
            const GLdouble equation[4] = {a, b, c, d};
            p.gl.glClipPlane(GL_CLIP_PLANE0 + GLenum(plane), equation);
          });
    const bool on = chance(75);
    clipPlanes_ = on ? clipPlanes_ | 1u << plane : clipPlanes_ & ~(1u << plane);
    add(std::string(on ? "glEnable(" : "glDisable(") + name + ")", [plane, on](Player &p) {
      if (on) p.gl.glEnable(GL_CLIP_PLANE0 + GLenum(plane));
      else p.gl.glDisable(GL_CLIP_PLANE0 + GLenum(plane));
    });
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
    if (mask & GL_STENCIL_BUFFER_BIT) {
      stencilIncrementsLeft_ = kStencilIncrements;
      stencilInverted_ = stencilInvert_;
    }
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
        stencilInvert_ = ops[0].value == GL_INVERT || ops[1].value == GL_INVERT || ops[2].value == GL_INVERT;
        stencilInverted_ = stencilInverted_ || stencilInvert_;
        // An inverted value sets the high bits of the reference's 8-bit
        // stencil and not of our 4-bit one (or, under a write mask, the low
        // bits only), so the two saturate at different values: no increment
        // or decrement on inverted values before the next stencil clear.
        if (stencilInverted_)
          for (Enum &op : ops)
            if (op.value == GL_INCR || op.value == GL_DECR) op = FUZZ_ENUM(GL_KEEP);
        stencilIncr_ = ops[0].value == GL_INCR || ops[1].value == GL_INCR || ops[2].value == GL_INCR;
        stencilSteps_ = stencilIncr_ || ops[0].value == GL_DECR || ops[1].value == GL_DECR || ops[2].value == GL_DECR;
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
        program_.traits.alphaFunc = true;
        add(std::string("glAlphaFunc(") + func.name + ", " + num(ref) + ")",
            [f = func.value, ref](Player &p) { p.gl.glAlphaFunc(f, ref + p.alphaRefShift); });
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
        if (src.value == GL_DST_COLOR && dst.value != GL_ZERO) program_.traits.magnifiedDestination = true;
        // A factor from a colour or an alpha weighs both colours at the
        // precision the renderer converts them to (GL lets it be the
        // buffer's 8 bits), and each product rounds on its own.
        const auto weighs = [](GLenum f) { return f != GL_ZERO && f != GL_ONE; };
        if (weighs(src.value) || weighs(dst.value)) program_.traits.computedColour = true;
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
        colourMaskFull_ = r && g && b;
        add(std::string("glColorMask(") + (r ? "1" : "0") + ", " + (g ? "1" : "0") + ", " + (b ? "1" : "0") + ", " +
                (a ? "1" : "0") + ")",
            [=](Player &p) { colourMask(p, r, g, b, a); });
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
    materials_.set(face.value, which.value, c);
    const float shininess = uniform(1, 64);
    add("glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, " + num(shininess) + ")",
        [shininess](Player &p) { p.gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess); });
    const float shine[4] = {shininess, 0, 0, 0};
    materials_.set(GL_FRONT_AND_BACK, GL_SHININESS, shine);
    if (chance(30)) enable(FUZZ_ENUM(GL_NORMALIZE), true);
    if (chance(30)) colourMaterial();
  }

  // Colour material: a face and parameter that follow the current colour,
  // turned on or off. Both stay as they are through every push and list
  // (it is set outside them only): the pops bring back the current colour
  // the tracking then takes, and Mesa's and GL's pops agree after the
  // colour is given again (Accepted::CurrentValuesAfterPop).
  void colourMaterial() {
    if (pushes_ > 0 || nesting_ > 0) return;
    const Enum face = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
    const Enum mode = pickEnum({FUZZ_ENUM(GL_AMBIENT), FUZZ_ENUM(GL_DIFFUSE), FUZZ_ENUM(GL_SPECULAR),
                                FUZZ_ENUM(GL_EMISSION), FUZZ_ENUM(GL_AMBIENT_AND_DIFFUSE)});
    add(std::string("glColorMaterial(") + face.name + ", " + mode.name + ")",
        [f = face.value, m = mode.value](Player &p) { p.gl.glColorMaterial(f, m); });
    enable(FUZZ_ENUM(GL_COLOR_MATERIAL), chance(70));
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
    // The fog range holds every eye distance either view reaches, so the
    // fog factor never clamps inside a primitive (where computing it at
    // the vertices, as GL allows, would differ from computing it at
    // fragments).
    const float start = uniform(-3, -1.5f);
    const float end = kFarthestEye + uniform(0, 3);
    add("glFogi(GL_FOG_MODE, GL_LINEAR); glFogf(GL_FOG_START, " + num(start) + "); glFogf(GL_FOG_END, " + num(end) + ")",
        [start, end](Player &p) {
          p.gl.glFogi(GL_FOG_MODE, GL_LINEAR);
          p.gl.glFogf(GL_FOG_START, start);
          p.gl.glFogf(GL_FOG_END, end);
        });
    guard();
    float c[4];
    freeColour(c);
    add("glFogfv(GL_FOG_COLOR, {" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + "})",
        [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) {
          const GLfloat v[4] = {r, g, b, a};
          p.gl.glFogfv(GL_FOG_COLOR, v);
        });
  }

  // What the generator knows of a texture object's image and parameters.
  struct TextureInfo {
    bool hasImage = false;
    bool fullChain = false;     // every mipmap level defined
    bool mipmapFilter = false;  // the minification filter reads mipmaps
    // GL textures with no image, or a mipmap filter over a chain with a
    // level missing, as if texture mapping were disabled.
    bool complete() const { return hasImage && (!mipmapFilter || fullChain); }
    int width = 0, height = 0;
    bool decalDefined = true; // RGB or RGBA: GL defines DECAL for them only
    bool filtersDiffer = true; // the defaults: NEAREST_MIPMAP_LINEAR and LINEAR
    bool nearestOnly = false;  // both filters NEAREST (a border is never sampled)
    bool hasBorder = false;    // the image has border texels
    float scale = kTextureSpread;
  };
  // Texture objects by target: 2-D names 1 to 3, 1-D names 11 and 12, and
  // each target's default texture 0.
  TextureInfo &object(bool oneD, GLuint name) { return (oneD ? objects1D_ : objects2D_)[name]; }
  // The texture the draws use: 2-D before 1-D.
  TextureInfo effective() const {
    if (on2D_) return objects2D_.count(bound2D_) ? objects2D_.at(bound2D_) : TextureInfo{};
    if (on1D_) return objects1D_.count(bound1D_) ? objects1D_.at(bound1D_) : TextureInfo{};
    return TextureInfo{};
  }
  bool texturing() const { return on2D_ || on1D_; }

  void textureSection() {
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

  // Wide textured lines that minify: texture 7 holds a 16 x 16 chain whose
  // levels are each one solid colour, and level-running lines change s
  // (or upright ones t) by 2^lambda texels of level 0 a pixel, lambda a
  // whole number: the middle of a level's band, and for the mipmap-linear
  // filters a level alone (or all but alone), where Mesa's estimate of the
  // fraction between two levels, a few hundredths off, changes nothing. Lines
  // three pixels wide keep their middle row under the half-pixel shifts;
  // wide lines meet no blending and no lighting (Accepted::WideLineEnds).
  // The texture stays bound and enabled for the draws after.
  void mipmappedLineSection() {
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

  // A new image for the bound texture: random texels, now and then a
  // border (sampled by no NEAREST filter), and with mipmaps the whole chain
  // (or, now and then, the chain with a level missing: the texture is then
  // incomplete and texturing is off for it).
  void defineTexture(bool oneD, GLenum target, const std::string &targetName, bool mipmaps, bool nearestOnly,
                     TextureInfo *info) {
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

  void subImage(bool oneD, GLenum target, const std::string &targetName, const TextureInfo &info) {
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

  // A texture whose image a display list defines (one level, or a whole
  // chain: the list keeps a hidden texture its replays lend), drawn, then
  // changed as any texture may be and drawn after each change: a sub-image,
  // a copy from the colour buffer, the list replayed, the list deleted; and
  // its texels read back under pixel transfer, which glGetTexImage leaves
  // out.
  void listTextureSection() {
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
  void copiedSubImage(bool oneD, GLenum target, const std::string &targetName, const TextureInfo &info) {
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
  void texelsUnderTransfer(GLenum target, const std::string &targetName, int w, int h) {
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
      std::vector<GLubyte> texels(size_t(w * h * 4) + 4, 0xCD);
      p.gl.glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      for (int i = 0; i < 4; ++i) p.gl.glPixelStorei(packNames[i], saved[i]);
      std::vector<double> values(texels.size());
      for (size_t i = 0; i < texels.size(); ++i) values[i] = texels[i] / 255.0;
      p.answer(text, AnswerKind::Colour, values, 4);
    });
  }

  // Texture coordinates from object or eye positions: planes that map the
  // view's span to the texture's spread, so they stay affine.
  void textureGeneration() {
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
  void textureMatrix() {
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
  void textureGuards() {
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

  // Moves every vertex along object z to the eye depth of the first; false
  // where the modelview hardly lets z change the eye depth.
  bool atOneEyeDepth(std::vector<Vertex> *vs) {
    const float *m = modelview_.m;
    if (vs->empty() || std::fabs(m[10]) < kSteepestDepthRow) return false;
    const Vertex &first = vs->front();
    const float eyeZ = m[2] * first.x + m[6] * first.y + m[10] * first.z + m[14];
    for (Vertex &v : *vs) v.z = (eyeZ - m[2] * v.x - m[6] * v.y - m[14]) / m[10];
    return true;
  }

  // Whether the primitives of a draw may cover one pixel twice: points, segments,
  // independent triangles or quads, an outline's edges at its corners (the
  // strips and fans drawSection makes, filled, never overlap). At one eye
  // depth two such fragments tie in the depth test, and GL leaves the last
  // bits of each one's depth to the renderer: such a draw keeps the depth
  // buffer as it was, so its fragments meet only the depths drawn before.
  bool coversPixelsTwice(GLenum mode, size_t n) const {
    switch (mode) {
    case GL_POINTS: return n > 1;
    case GL_LINES: return n >= 4;
    case GL_LINE_STRIP: return n >= 3;
    case GL_LINE_LOOP: return n >= 2;
    case GL_TRIANGLES: return n >= 6 || polygonLines_;
    case GL_QUADS: return n >= 8 || polygonLines_;
    default: return polygonLines_;
    }
  }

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
  // GL flags the edges clipping makes as boundary edges, so a polygon drawn
  // as outlines or points gets edges and points where clipping cut it;
  // Mesa draws none there (Accepted::ClippedOutlines). Such polygons meet
  // no user clip plane, and false says a vertex lies outside the view
  // volume: the caller draws something else.
  bool outlineUnclipped(const std::vector<Vertex> &vs) {
    if (!polygonLines_) return true;
    const float *m = modelview_.m;
    const View &w = view_;
    for (const Vertex &v : vs) {
      const float ex = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
      const float ey = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
      const float depth = -(m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
      if (depth < near_ * 1.01f || depth > far_ * 0.99f) return false;
      // Wide points and lines at vertices clipping makes on the window's
      // sides reach inside: the polygon lies within the sides too.
      const float sx = frustum_ ? ex * w.n / depth : ex, sy = frustum_ ? ey * w.n / depth : ey;
      const float marginX = (w.r - w.l) * 0.01f, marginY = (w.t - w.b) * 0.01f;
      if (sx < w.l + marginX || sx > w.r - marginX || sy < w.b + marginY || sy > w.t - marginY) return false;
    }
    for (unsigned plane = 0; plane < 2; ++plane) {
      if (!(clipPlanes_ & 1u << plane)) continue;
      const std::string name = "GL_CLIP_PLANE" + std::to_string(plane);
      add("glDisable(" + name + ")", [plane](Player &p) { p.gl.glDisable(GL_CLIP_PLANE0 + GLenum(plane)); });
      guard();
    }
    clipPlanes_ = 0;
    return true;
  }

  // A stippled segment's pattern starts at its first fragment, and whether
  // the pixel its first vertex lies in makes a fragment is decided by how
  // near the vertex lies to that pixel's diamond: a renderer may differ by
  // one there, and the whole pattern moves along. Each segment starts at a
  // pixel centre inside the window (moved there through the window view's
  // modelview); false where the view is a frustum or the modelview does not
  // turn back.
  bool stippleStartsAtCentres(std::vector<Vertex> *vs) {
    if (frustum_) return false;
    const float *m = modelview_.m;
    const float det = m[0] * m[5] - m[4] * m[1];
    if (std::fabs(det) < 1e-3f) return false;
    for (size_t i = 0; i + 1 < vs->size(); i += 2) {
      Vertex &v = (*vs)[i];
      const float ex = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
      const float ey = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
      const float cx = std::clamp(std::floor(ex), 1.0f, float(kWindowWidth - 2)) + 0.5f;
      const float cy = std::clamp(std::floor(ey), 1.0f, float(kWindowHeight - 2)) + 0.5f;
      const float rx = cx - (m[8] * v.z + m[12]), ry = cy - (m[9] * v.z + m[13]);
      v.x = (m[5] * rx - m[4] * ry) / det;
      v.y = (m[0] * ry - m[1] * rx) / det;
    }
    return true;
  }

  // Line stipple off before lines whose pattern would run on from segment
  // to segment.
  void stopLineStipple() {
    if (!lineStipple_) return;
    lineStipple_ = false;
    enable(FUZZ_ENUM(GL_LINE_STIPPLE), false);
    guard();
  }

  // GL stipples polygons only where they are filled; Mesa stipples the
  // outlines and points too while the two faces' modes differ
  // (Accepted::StippledOutlines): polygon stipple off before them.
  void stopPolygonStipple() {
    if (!polygonStipple_) return;
    polygonStipple_ = false;
    enable(FUZZ_ENUM(GL_POLYGON_STIPPLE), false);
    guard();
  }

  // A wide line's first and last pixels are left out as edges where the
  // half-pixel shift moves them by a plain jump; blending makes the jump
  // fainter, and so does lighting: every lit surface takes a share of the
  // same lights, so a lit line's colour may lie a few levels from the lit
  // colour under its end (Accepted::WideLineEnds).
  void narrowLinesWhereEndsFade() {
    if (!wideNow_ || !(blend_ || lighting_)) return;
    add("glLineWidth(1)", [](Player &p) { p.gl.glLineWidth(1); });
    guard();
    wideNow_ = false;
  }

  void beforeDraw(bool exactColours) {
    textureGuards();
    drawExact_ = exactColours && exactDraw();
    narrowLinesWhereEndsFade();
    if (logicOp_ && !(exact_ && drawExact_)) {
      logicOp_ = false;
      enable(FUZZ_ENUM(GL_COLOR_LOGIC_OP), false);
      guard();
    }
  }

  // Polygons of more than three vertices (quads, quad strips, polygons)
  // get colours and texture coordinates that are affine in the position:
  // how GL interpolates over them depends on how the renderer splits them
  // into triangles, except for such values.
  void attributes(std::vector<Vertex> &vs, VertexForm *form, bool affine) {
    form->colour = chance(85);
    form->normal = lighting_;
    form->tex = texturing();
    const bool exactColours = !smooth_ || chance(30);
    float shared[4];
    stepColour(shared);
    float base[4], gradX[4], gradY[4];
    for (int c = 0; c < 4; ++c) {
      base[c] = uniform(0.35f, 0.65f);
      gradX[c] = uniform(-0.3f, 0.3f);
      gradY[c] = uniform(-0.3f, 0.3f);
    }
    // GL clamps each vertex's colour before interpolating it: affine
    // colours stay inside [0, 1] at every vertex.
    for (int c = 0; c < 4; ++c) {
      float reach = 0;
      for (const Vertex &v : vs)
        reach = std::max(reach, std::fabs(gradX[c] * (v.x - centreX()) / spanX() + gradY[c] * (v.y - centreY()) / spanY()));
      const float room = std::min(base[c], 1 - base[c]);
      if (reach > room) {
        gradX[c] *= room / reach;
        gradY[c] *= room / reach;
      }
    }
    const float jitter = affine ? 0.0f : 0.05f;
    for (Vertex &v : vs) {
      if (exactColours) std::copy(shared, shared + 4, v.colour);
      else stepColour(v.colour);
      if (!exactColours && chance(50)) freeColour(v.colour);
      if (!exactColours && affine)
        for (int c = 0; c < 4; ++c)
          v.colour[c] = base[c] + gradX[c] * (v.x - centreX()) / spanX() + gradY[c] * (v.y - centreY()) / spanY();
      const float nx = uniform(-1, 1), ny = uniform(-1, 1), nz = uniform(0.2f, 1);
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      v.normal[0] = nx / length;
      v.normal[1] = ny / length;
      v.normal[2] = nz / length;
      // Texture coordinates from the position, so a primitive's texels
      // spread smoothly over it.
      v.tex[0] = (v.x - centreX()) / spanX() * effective().scale + uniform(-jitter, jitter);
      v.tex[1] = (v.y - centreY()) / spanY() * effective().scale + uniform(-jitter, jitter);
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
      keepStencil();
    }
  }

  void keepStencil() {
    stencilIncr_ = stencilSteps_ = stencilInvert_ = false;
    add("glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP)", [](Player &p) { p.gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP); });
    guard();
  }

  void drawSection() {
    section("primitives");
    Enum mode = pickEnum({FUZZ_ENUM(GL_POINTS), FUZZ_ENUM(GL_LINES), FUZZ_ENUM(GL_LINE_STRIP),
                                FUZZ_ENUM(GL_LINE_LOOP), FUZZ_ENUM(GL_TRIANGLES), FUZZ_ENUM(GL_TRIANGLE_STRIP),
                                FUZZ_ENUM(GL_TRIANGLE_FAN), FUZZ_ENUM(GL_QUADS), FUZZ_ENUM(GL_QUAD_STRIP),
                                FUZZ_ENUM(GL_POLYGON)});
    std::vector<Vertex> vs;
    bool oneDepth = false; // the vertices were moved to one eye depth
    // A point has no texture footprint and a line only one along it:
    // whether they are minified or magnified is the renderer's choice, so
    // they meet only one filter.
    const bool pointOrLine = mode.value == GL_POINTS || mode.value == GL_LINES || mode.value == GL_LINE_STRIP ||
                             mode.value == GL_LINE_LOOP;
    if (pointOrLine && texturing() && effective().filtersDiffer) mode = FUZZ_ENUM(GL_TRIANGLES);
    // Lit vertices of a polygon of more than three sides give colours that
    // are not affine in the position: such polygons are drawn as their
    // triangles.
    if (lighting_ && smooth_) {
      if (mode.value == GL_POLYGON || mode.value == GL_QUADS) mode = FUZZ_ENUM(GL_TRIANGLE_FAN);
      if (mode.value == GL_QUAD_STRIP) mode = FUZZ_ENUM(GL_TRIANGLE_STRIP);
    }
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
      // Under a frustum a line's vertices share one eye depth: GL leaves
      // it to the renderer whether colours and texture coordinates along a
      // line follow the perspective (the perspective-correction hint), and
      // at one depth both ways agree.
      if (frustum_ && mode.value != GL_TRIANGLES && mode.value != GL_POINTS) {
        oneDepth = atOneEyeDepth(&vs);
        if (!oneDepth) mode = FUZZ_ENUM(GL_POINTS);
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
    // Without a texture chip textured primitives take their colours and fog
    // linearly in window coordinates (as the perspective-correction hint
    // lets them): under a frustum they lie at one eye depth.
    // A stippled line's pattern runs on from segment to segment of a strip
    // or loop, and GL lets a segment's fragments differ by one at its ends:
    // stippled lines are independent segments, and polygon outlines are
    // not stippled.
    if (lineStipple_ && (mode.value == GL_LINE_STRIP || mode.value == GL_LINE_LOOP)) mode = FUZZ_ENUM(GL_LINES);
    // Mesa drops the primitive after an odd GL_LINES in a compiled list
    // (Accepted::OddLinesInLists): in lists GL_LINES has its pairs only.
    if (mode.value == GL_LINES && nesting_ > 0 && vs.size() % 2 == 1) {
      if (vs.size() == 1) mode = FUZZ_ENUM(GL_POINTS);
      else vs.pop_back();
    }
    if (lineStipple_ && mode.value == GL_LINES && !stippleStartsAtCentres(&vs)) stopLineStipple();
    if (polygonLines_ && mode.value != GL_POINTS && mode.value != GL_LINES) stopLineStipple();
    // Polygons drawn as outlines are lines too (see above).
    const bool screenLinear = (texturing() && options_.screenLinearTextured) || polygonLines_;
    if (frustum_ && screenLinear && mode.value != GL_POINTS) {
      if (atOneEyeDepth(&vs)) oneDepth = true;
      else mode = FUZZ_ENUM(GL_POINTS);
    }
    // After the move to one eye depth, which can carry a vertex out of the
    // view volume.
    if (mode.value != GL_POINTS && mode.value != GL_LINES && mode.value != GL_LINE_STRIP &&
        mode.value != GL_LINE_LOOP && !outlineUnclipped(vs))
      mode = FUZZ_ENUM(GL_POINTS);
    // A polygon's points overlap where its vertices lie close: GL draws them
    // in the order of the vertices, Mesa a quad's third after its fourth
    // (Accepted::OverlappingPolygonPoints), and a strip's shared vertices
    // come in an order GL leaves open.
    if (polygonPoints_ && mode.value != GL_LINES && mode.value != GL_LINE_STRIP && mode.value != GL_LINE_LOOP &&
        pointsMayOverlap(vs))
      mode = FUZZ_ENUM(GL_POINTS);
    // Wide outlines of two edges that meet at a narrow corner share pixels
    // far from it, and GL leaves open the order of one polygon's edges.
    if (wideLines_ && polygonLines_ && mode.value != GL_POINTS && mode.value != GL_LINES &&
        mode.value != GL_LINE_STRIP && mode.value != GL_LINE_LOOP && hasNarrowCorner(mode.value, vs))
      mode = FUZZ_ENUM(GL_POINTS);
    VertexForm form;
    attributes(vs, &form, mode.value == GL_QUADS || mode.value == GL_QUAD_STRIP || mode.value == GL_POLYGON);
    const bool keepDepth = oneDepth && coversPixelsTwice(mode.value, vs.size());
    if (chance(40)) {
      arrayDraw(mode, vs, form, keepDepth);
      afterDraw();
      return;
    }
    std::string text = std::string("glBegin(") + mode.name + ");";
    for (const Vertex &v : vs) text += "\n      " + vertexText(v, form);
    text += "\n    glEnd()";
    add(keptDepthText(text, keepDepth), [m = mode.value, vs, form, keepDepth](Player &p) {
      keepDepthBefore(p, keepDepth);
      const bool closedStrip = m == GL_LINE_LOOP && p.departs(Accepted::LineLoopIsAClosedStrip);
      const auto vertex = [&](const Vertex &v) {
        if (form.colour) p.gl.glColor4fv(v.colour);
        if (form.normal) p.gl.glNormal3fv(v.normal);
        if (form.tex) p.gl.glTexCoord2fv(v.tex);
        p.gl.glVertex3f(v.x, v.y, v.z);
      };
      p.gl.glBegin(closedStrip ? GLenum(GL_LINE_STRIP) : m);
      for (const Vertex &v : vs) vertex(v);
      if (closedStrip) vertex(vs.front());
      p.gl.glEnd();
      keepDepthAfter(p, keepDepth);
      // The last vertex's values given again outside glBegin/glEnd, which
      // GL leaves as they are (Accepted::ListValuesAfterPrimitive).
      if (closedStrip || p.departs(Accepted::ListValuesAfterPrimitive)) {
        if (form.colour) p.gl.glColor4fv(vs.back().colour);
        if (form.normal) p.gl.glNormal3fv(vs.back().normal);
        if (form.tex) p.gl.glTexCoord2fv(vs.back().tex);
      }
    });
    afterDraw();
  }

  // The same vertices from client arrays: glDrawArrays, glDrawElements
  // over the vertices stored in another order, or glArrayElement between
  // glBegin and glEnd.
  enum class ArrayPath { DrawArrays, DrawElements, ArrayElement };
  struct Arrays {
    std::vector<GLfloat> positions, colours, normals, tex;
    std::vector<GLuint> order; // where vertex i is stored
  };

  void arrayDraw(Enum mode, const std::vector<Vertex> &vs, const VertexForm &form, bool keepDepth) {
    const ArrayPath path = pick({ArrayPath::DrawArrays, ArrayPath::DrawElements, ArrayPath::ArrayElement});
    const Enum indexType = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_UNSIGNED_SHORT), FUZZ_ENUM(GL_UNSIGNED_INT)});
    auto arrays = std::make_shared<Arrays>();
    const size_t n = vs.size();
    arrays->order.resize(n);
    for (size_t i = 0; i < n; ++i) arrays->order[i] = GLuint(i);
    if (path != ArrayPath::DrawArrays)
      for (size_t i = n; i > 1; --i) std::swap(arrays->order[i - 1], arrays->order[below(uint32_t(i))]);
    arrays->positions.resize(n * 3);
    arrays->colours.resize(n * 4);
    arrays->normals.resize(n * 3);
    arrays->tex.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = arrays->order[i];
      const Vertex &v = vs[i];
      arrays->positions[at * 3] = v.x;
      arrays->positions[at * 3 + 1] = v.y;
      arrays->positions[at * 3 + 2] = v.z;
      std::copy(v.colour, v.colour + 4, &arrays->colours[at * 4]);
      std::copy(v.normal, v.normal + 3, &arrays->normals[at * 3]);
      std::copy(v.tex, v.tex + 2, &arrays->tex[at * 2]);
    }
    std::string text = "glVertexPointer(3, GL_FLOAT, 0, positions)";
    if (form.colour) text += "; glColorPointer(4, GL_FLOAT, 0, colours)";
    if (form.normal) text += "; glNormalPointer(GL_FLOAT, 0, normals)";
    if (form.tex) text += "; glTexCoordPointer(2, GL_FLOAT, 0, texCoords)";
    text += "; (arrays enabled)\n    ";
    std::string order;
    for (GLuint i : arrays->order) order += (order.empty() ? "" : ", ") + std::to_string(i);
    switch (path) {
    case ArrayPath::DrawArrays: text += std::string("glDrawArrays(") + mode.name + ", 0, " + std::to_string(n) + ")"; break;
    case ArrayPath::DrawElements:
      text += std::string("glDrawElements(") + mode.name + ", " + std::to_string(n) + ", " + indexType.name + ", {" +
              order + "})";
      break;
    case ArrayPath::ArrayElement:
      text += std::string("glBegin(") + mode.name + "); glArrayElement(i) for i in {" + order + "}; glEnd()";
      break;
    }
    for (const Vertex &v : vs) text += "\n      // " + vertexText(v, form);
    if (path != ArrayPath::ArrayElement) text += "\n    (the last vertex's colour, normal and texture coordinates set again)";
    add(keptDepthText(text, keepDepth), [arrays, m = mode.value, form, path, type = indexType.value, keepDepth](Player &p) {
      const GlTable &gl = p.gl;
      keepDepthBefore(p, keepDepth);
      gl.glVertexPointer(3, GL_FLOAT, 0, arrays->positions.data());
      gl.glEnableClientState(GL_VERTEX_ARRAY);
      if (form.colour) {
        gl.glColorPointer(4, GL_FLOAT, 0, arrays->colours.data());
        gl.glEnableClientState(GL_COLOR_ARRAY);
      }
      if (form.normal) {
        gl.glNormalPointer(GL_FLOAT, 0, arrays->normals.data());
        gl.glEnableClientState(GL_NORMAL_ARRAY);
      }
      if (form.tex) {
        gl.glTexCoordPointer(2, GL_FLOAT, 0, arrays->tex.data());
        gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      const GLsizei count = GLsizei(arrays->order.size());
      // The loop as its closed strip (Accepted::LineLoopIsAClosedStrip),
      // vertex i of the program being element order[i].
      const bool closedStrip = m == GL_LINE_LOOP && p.departs(Accepted::LineLoopIsAClosedStrip);
      if (closedStrip) {
        gl.glBegin(GL_LINE_STRIP);
        for (GLuint at : arrays->order) gl.glArrayElement(GLint(at));
        gl.glArrayElement(GLint(arrays->order.front()));
        gl.glEnd();
      } else switch (path) {
      case ArrayPath::DrawArrays: gl.glDrawArrays(m, 0, count); break;
      case ArrayPath::DrawElements: {
        std::vector<GLubyte> bytes(arrays->order.begin(), arrays->order.end());
        std::vector<GLushort> shorts(arrays->order.begin(), arrays->order.end());
        const void *indices = type == GL_UNSIGNED_BYTE    ? static_cast<const void *>(bytes.data())
                              : type == GL_UNSIGNED_SHORT ? static_cast<const void *>(shorts.data())
                                                          : static_cast<const void *>(arrays->order.data());
        gl.glDrawElements(m, count, type, indices);
        break;
      }
      case ArrayPath::ArrayElement:
        gl.glBegin(m);
        for (GLuint i : arrays->order) gl.glArrayElement(GLint(i));
        gl.glEnd();
        break;
      }
      for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
        gl.glDisableClientState(a);
      keepDepthAfter(p, keepDepth);
      // GL leaves the current values the arrays gave indeterminate after
      // glDrawArrays and glDrawElements: the program sets them again.
      if (path != ArrayPath::ArrayElement || closedStrip || p.departs(Accepted::ListValuesAfterPrimitive)) {
        const size_t last = arrays->order.back();
        if (form.colour) gl.glColor4fv(&arrays->colours[last * 4]);
        if (form.normal) gl.glNormal3fv(&arrays->normals[last * 3]);
        if (form.tex) gl.glTexCoord2fv(&arrays->tex[last * 2]);
      }
    });
  }

  void rectSection() {
    section("rectangle");
    float c[4];
    stepColour(c);
    add("glColor4f(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + ")",
        [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) { p.gl.glColor4f(r, g, b, a); });
    colourExact_ = true;
    // A rectangle is a polygon of four lit vertices, or one at several eye
    // depths (see drawSection).
    if (lighting_ && smooth_) return;
    if (frustum_ && ((texturing() && options_.screenLinearTextured) || polygonLines_)) return;
    if (polygonLines_) stopLineStipple();
    Vertex a, b;
    position(&a);
    position(&b);
    std::vector<Vertex> corners(4);
    corners[0].x = corners[3].x = a.x;
    corners[1].x = corners[2].x = b.x;
    corners[0].y = corners[1].y = a.y;
    corners[2].y = corners[3].y = b.y;
    for (Vertex &corner : corners) corner.z = 0;
    if (!outlineUnclipped(corners)) return;
    beforeDraw(true);
    add("glRectf(" + num(a.x) + ", " + num(a.y) + ", " + num(b.x) + ", " + num(b.y) + ")",
        [a, b](Player &p) { playRect(p, a, b); });
    afterDraw();
  }

  // ---- edge flags, outlines cut by a user plane, fans that turn over
  // Independent triangles, quads, polygons and rectangles drawn as outlines
  // or points with edge flags given before glBegin, inside it or from an
  // array, some cut by a user clip plane through them (the reference is
  // given them cut: Accepted::OutlinesCutForTheReference); or, with both
  // faces filled, a fan or strip whose triangles face both ways and reach
  // out of the view volume. The current edge flag is left on after it
  // (Accepted::EdgeFlagsOnStrips).
  struct FlaggedVertex {
    Vertex v;
    bool flag = true; // the edge from this vertex to the next is drawn
    int call = -1;    // glEdgeFlag(call) given just before it, -1 none
  };

  void edgeSection() {
    section("edge flags");
    if (!polygonLines_ && !polygonPoints_ && chance(50)) return turningSection();
    const Enum mode = pickEnum({FUZZ_ENUM(GL_LINE), FUZZ_ENUM(GL_LINE), FUZZ_ENUM(GL_POINT)});
    add(std::string("glPolygonMode(GL_FRONT_AND_BACK, ") + mode.name + ")",
        [m = mode.value](Player &p) { p.gl.glPolygonMode(GL_FRONT_AND_BACK, m); });
    polygonLines_ = true;
    polygonPoints_ = mode.value == GL_POINT;
    stopPolygonStipple();
    stopLineStipple();
    const bool before = chance(50);
    add(std::string("glEdgeFlag(") + (before ? "GL_TRUE" : "GL_FALSE") + ")",
        [before](Player &p) { p.gl.glEdgeFlag(before); });
    if (chance(20)) flaggedRect(before);
    else flaggedPolygons(before);
    add("glEdgeFlag(GL_TRUE)", [](Player &p) { p.gl.glEdgeFlag(GL_TRUE); });
    guard();
  }

  void flaggedRect(bool flag) {
    if (frustum_ || (lighting_ && smooth_)) return;
    Vertex a, b;
    position(&a);
    position(&b);
    std::vector<Vertex> corners(4);
    corners[0].x = corners[3].x = a.x;
    corners[1].x = corners[2].x = b.x;
    corners[0].y = corners[1].y = a.y;
    corners[2].y = corners[3].y = b.y;
    for (Vertex &corner : corners) corner.z = 0;
    if (!outlineUnclipped(corners) || (polygonPoints_ && pointsMayOverlap(corners)) ||
        (wideLines_ && hasNarrowCorner(GL_POLYGON, corners)))
      return;
    beforeDraw(true);
    add("glRectf(" + num(a.x) + ", " + num(a.y) + ", " + num(b.x) + ", " + num(b.y) + ") (edge flag " +
            (flag ? "on" : "off") + ")",
        [a, b](Player &p) { playRect(p, a, b); });
    afterDraw();
  }

  // The polygon's part where a x + b y + c z + d >= 0 (object space), with
  // GL's edge flags: an edge cut at a new vertex keeps its flag, the edge
  // along the plane is drawn. Empty when some vertex lies too near the plane
  // for the reference and the stack to agree on its side.
  static std::vector<FlaggedVertex> cutPolygon(const std::vector<FlaggedVertex> &in, const float plane[4],
                                               float nearest) {
    auto value = [&](const Vertex &v) { return plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3]; };
    for (const FlaggedVertex &f : in)
      if (std::fabs(value(f.v)) < nearest) return {};
    auto between = [&](const Vertex &a, const Vertex &b) {
      const float t = value(a) / (value(a) - value(b));
      Vertex r = a;
      r.x = a.x + t * (b.x - a.x);
      r.y = a.y + t * (b.y - a.y);
      r.z = a.z + t * (b.z - a.z);
      for (int c = 0; c < 4; ++c) r.colour[c] = a.colour[c] + t * (b.colour[c] - a.colour[c]);
      for (int c = 0; c < 2; ++c) r.tex[c] = a.tex[c] + t * (b.tex[c] - a.tex[c]);
      return r;
    };
    std::vector<FlaggedVertex> out;
    for (size_t i = 0; i < in.size(); ++i) {
      const FlaggedVertex &p = in[i], &q = in[(i + 1) % in.size()];
      const bool pin = value(p.v) >= 0, qin = value(q.v) >= 0;
      if (pin) out.push_back({p.v, p.flag, -1});
      if (pin && !qin) out.push_back({between(p.v, q.v), true, -1});
      if (!pin && qin) out.push_back({between(p.v, q.v), p.flag, -1});
    }
    return out.size() >= 3 ? out : std::vector<FlaggedVertex>{};
  }

  void flaggedPolygons(bool before) {
    // The lit vertices of a polygon of more than three give colours not
    // affine in the position (see drawSection).
    const Enum mode = lighting_ && smooth_ ? FUZZ_ENUM(GL_TRIANGLES)
                                           : pickEnum({FUZZ_ENUM(GL_TRIANGLES), FUZZ_ENUM(GL_QUADS),
                                                       FUZZ_ENUM(GL_POLYGON)});
    const size_t sides = mode.value == GL_TRIANGLES ? 3 : mode.value == GL_QUADS ? 4 : size_t(between(3, 8));
    const int count = mode.value == GL_POLYGON ? 1 : between(1, 2);
    std::vector<Vertex> vs;
    for (int k = 0; k < count; ++k) {
      std::vector<Vertex> one = convexOutline(int(sides));
      vs.insert(vs.end(), one.begin(), one.end());
    }
    if (frustum_ && !atOneEyeDepth(&vs)) return;
    if (!outlineUnclipped(vs)) return;
    VertexForm form;
    attributes(vs, &form, mode.value != GL_TRIANGLES);
    // Flags: given inside glBegin at some vertices, the one before glBegin
    // up to the first.
    std::vector<FlaggedVertex> fs;
    bool flag = before;
    for (const Vertex &v : vs) {
      FlaggedVertex f{v, flag, -1};
      if (chance(35)) {
        f.call = chance(50) ? 1 : 0;
        f.flag = flag = f.call == 1;
      }
      fs.push_back(f);
    }
    // The polygons each on its own, and cut by a plane through the first
    // when nothing the reference cannot give a cut vertex is on.
    std::vector<std::vector<FlaggedVertex>> polygons;
    for (size_t at = 0; at < fs.size(); at += sides)
      polygons.emplace_back(fs.begin() + long(at), fs.begin() + long(at + sides));
    float plane[4] = {};
    std::vector<std::vector<FlaggedVertex>> cut;
    if (!lighting_ && !fog_ && pushes_ == 0 && chance(50)) {
      const std::vector<FlaggedVertex> &first = polygons.front();
      const FlaggedVertex &corner = first[below(uint32_t(first.size()))];
      float cx = 0, cy = 0, cz = 0;
      for (const FlaggedVertex &f : first) cx += f.v.x, cy += f.v.y, cz += f.v.z;
      cx /= float(first.size()), cy /= float(first.size()), cz /= float(first.size());
      const float along = uniform(0, 0.8f), angle = uniform(0, 6.2831853f);
      const float px = cx + along * (corner.v.x - cx), py = cy + along * (corner.v.y - cy);
      plane[0] = std::cos(angle) / spanX();
      plane[1] = std::sin(angle) / spanY();
      plane[2] = 0;
      plane[3] = -(plane[0] * px + plane[1] * py);
      for (const auto &polygon : polygons) cut.push_back(cutPolygon(polygon, plane, 1e-2f));
      for (const auto &polygon : cut)
        if (polygon.empty()) cut.clear();
    }
    // What the window shows: the cut polygons where there are some.
    std::vector<Vertex> shown;
    for (const auto &polygon : cut.empty() ? polygons : cut)
      for (const FlaggedVertex &f : polygon) shown.push_back(f.v);
    if (polygonPoints_ && pointsMayOverlap(shown)) return;
    if (wideLines_) {
      for (const auto &polygon : cut.empty() ? polygons : cut) {
        std::vector<Vertex> corners;
        for (const FlaggedVertex &f : polygon) corners.push_back(f.v);
        if (hasNarrowCorner(GL_POLYGON, corners)) return;
      }
    }
    // Under flat shading a cut polygon keeps its provoking vertex's colour.
    const size_t provoking = mode.value == GL_POLYGON ? 0 : sides - 1;
    const bool smooth = smooth_;
    if (!cut.empty() && !smooth)
      for (size_t k = 0; k < cut.size(); ++k)
        for (FlaggedVertex &f : cut[k]) std::copy(polygons[k][provoking].v.colour, polygons[k][provoking].v.colour + 4, f.v.colour);
    std::string text;
    if (!cut.empty())
      text += "glClipPlane(GL_CLIP_PLANE0, {" + num(plane[0]) + ", " + num(plane[1]) + ", 0, " + num(plane[3]) +
              "}); glEnable(GL_CLIP_PLANE0)\n    ";
    const bool array = chance(30);
    text += array ? "glEdgeFlagPointer(0, flags) (with the other arrays); glDrawArrays(" : "glBegin(";
    text += std::string(mode.name) + (array ? ", 0, n)" : ");");
    for (const FlaggedVertex &f : fs)
      text += "\n      " + std::string(array ? "// flag " + std::to_string(int(f.flag)) + ": " : "") +
              (!array && f.call >= 0 ? "glEdgeFlag(" + std::to_string(f.call) + "); " : "") + vertexText(f.v, form);
    text += array ? "" : "\n    glEnd()";
    if (!cut.empty()) text += "\n    glDisable(GL_CLIP_PLANE0) (the reference draws the cut polygons)";
    auto given = std::make_shared<std::vector<FlaggedVertex>>(fs);
    auto cutShared = std::make_shared<std::vector<std::vector<FlaggedVertex>>>(cut);
    const double equation[4] = {plane[0], plane[1], plane[2], plane[3]};
    add(text, [=, m = mode.value](Player &p) {
      const GlTable &gl = p.gl;
      auto attributesOf = [&](const Vertex &v) {
        if (form.colour) gl.glColor4fv(v.colour);
        if (form.normal) gl.glNormal3fv(v.normal);
        if (form.tex) gl.glTexCoord2fv(v.tex);
      };
      // The equation is set on both sides: a later push may enable the plane.
      if (!cutShared->empty()) gl.glClipPlane(GL_CLIP_PLANE0, equation);
      if (!cutShared->empty() && p.departs(Accepted::OutlinesCutForTheReference)) {
        for (const auto &polygon : *cutShared) {
          gl.glBegin(GL_POLYGON);
          for (const FlaggedVertex &f : polygon) {
            gl.glEdgeFlag(f.flag);
            attributesOf(f.v);
            gl.glVertex3f(f.v.x, f.v.y, f.v.z);
          }
          gl.glEnd();
        }
        attributesOf(given->back().v); // the current values the program's primitive leaves
        return;
      }
      if (!cutShared->empty()) gl.glEnable(GL_CLIP_PLANE0);
      if (array) {
        std::vector<GLfloat> positions, colours, tex;
        std::vector<GLboolean> flags;
        for (const FlaggedVertex &f : *given) {
          positions.insert(positions.end(), {f.v.x, f.v.y, f.v.z});
          colours.insert(colours.end(), f.v.colour, f.v.colour + 4);
          tex.insert(tex.end(), f.v.tex, f.v.tex + 2);
          flags.push_back(f.flag);
        }
        std::vector<GLfloat> normals;
        for (const FlaggedVertex &f : *given) normals.insert(normals.end(), f.v.normal, f.v.normal + 3);
        gl.glVertexPointer(3, GL_FLOAT, 0, positions.data());
        gl.glEdgeFlagPointer(0, flags.data());
        gl.glEnableClientState(GL_VERTEX_ARRAY);
        gl.glEnableClientState(GL_EDGE_FLAG_ARRAY);
        if (form.colour) {
          gl.glColorPointer(4, GL_FLOAT, 0, colours.data());
          gl.glEnableClientState(GL_COLOR_ARRAY);
        }
        if (form.normal) {
          gl.glNormalPointer(GL_FLOAT, 0, normals.data());
          gl.glEnableClientState(GL_NORMAL_ARRAY);
        }
        if (form.tex) {
          gl.glTexCoordPointer(2, GL_FLOAT, 0, tex.data());
          gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        gl.glDrawArrays(m, 0, GLsizei(given->size()));
        for (GLenum a : {GL_VERTEX_ARRAY, GL_EDGE_FLAG_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
          gl.glDisableClientState(a);
        // GL leaves the current values the arrays gave indeterminate.
        attributesOf(given->back().v);
      } else {
        gl.glBegin(m);
        for (const FlaggedVertex &f : *given) {
          if (f.call >= 0) gl.glEdgeFlag(GLboolean(f.call));
          attributesOf(f.v);
          gl.glVertex3f(f.v.x, f.v.y, f.v.z);
        }
        gl.glEnd();
        if (p.departs(Accepted::ListValuesAfterPrimitive)) attributesOf(given->back().v);
      }
      if (!cutShared->empty()) gl.glDisable(GL_CLIP_PLANE0);
    });
    afterDraw();
  }

  // A fan or strip whose triangles face both ways (so the pipeline draws it
  // in runs of like-facing triangles) and reach out of the view volume:
  // each vertex's values (generated texture coordinates, fog, two-sided
  // lighting) must stay its own through the runs and the cuts. The folds
  // cover pixels twice: the depth buffer is kept as it was.
  void turningSection() {
    const bool fan = chance(60);
    const Enum mode = fan ? FUZZ_ENUM(GL_TRIANGLE_FAN) : FUZZ_ENUM(GL_TRIANGLE_STRIP);
    std::vector<Vertex> vs;
    for (int i = between(4, 7); i > 0; --i) {
      Vertex v;
      v.x = centreX() + uniform(-1.6f, 1.6f) * spanX();
      v.y = centreY() + uniform(-1.6f, 1.6f) * spanY();
      v.z = uniform(-0.5f, 0.5f) * depthSpan();
      vs.push_back(v);
    }
    const bool screenLinear = texturing() && options_.screenLinearTextured;
    if (frustum_ && screenLinear && !atOneEyeDepth(&vs)) return;
    // Every triangle turns a clear way in the window (a sliver's facing
    // is the renderer's rounding).
    std::vector<std::pair<float, float>> at;
    if (!windowPositions(vs, &at)) return;
    for (size_t k = 0; k + 2 < vs.size(); ++k) {
      const auto &a = at[fan ? 0 : k], &b = at[k + 1], &c = at[k + 2];
      const float twice = (b.first - a.first) * (c.second - a.second) - (c.first - a.first) * (b.second - a.second);
      if (std::fabs(twice) < 200.0f) return;
    }
    VertexForm form;
    attributes(vs, &form, false);
    if (chance(30)) {
      arrayDraw(mode, vs, form, true);
      afterDraw();
      return;
    }
    std::string text = std::string("glBegin(") + mode.name + ");";
    for (const Vertex &v : vs) text += "\n      " + vertexText(v, form);
    text += "\n    glEnd()";
    add(keptDepthText(text, true), [m = mode.value, vs, form](Player &p) {
      keepDepthBefore(p, true);
      p.gl.glBegin(m);
      for (const Vertex &v : vs) {
        if (form.colour) p.gl.glColor4fv(v.colour);
        if (form.normal) p.gl.glNormal3fv(v.normal);
        if (form.tex) p.gl.glTexCoord2fv(v.tex);
        p.gl.glVertex3f(v.x, v.y, v.z);
      }
      p.gl.glEnd();
      keepDepthAfter(p, true);
      if (p.departs(Accepted::ListValuesAfterPrimitive)) {
        if (form.colour) p.gl.glColor4fv(vs.back().colour);
        if (form.normal) p.gl.glNormal3fv(vs.back().normal);
        if (form.tex) p.gl.glTexCoord2fv(vs.back().tex);
      }
    });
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
                                     FUZZ_ENUM(GL_STENCIL_WRITEMASK), FUZZ_ENUM(GL_STENCIL_VALUE_MASK),
                                     FUZZ_ENUM(GL_MATRIX_MODE),
                                     FUZZ_ENUM(GL_ALPHA_TEST_FUNC), FUZZ_ENUM(GL_FOG_MODE),
                                     FUZZ_ENUM(GL_TEXTURE_BINDING_2D), FUZZ_ENUM(GL_MODELVIEW_STACK_DEPTH)});
        add(std::string("glGetIntegerv(") + pname.name + ")", [pname](Player &p) {
          GLint v[16];
          std::fill(v, v + 16, -7);
          p.gl.glGetIntegerv(pname.value, v);
          std::vector<double> values(v, v + 16);
          // The window keeps no alpha (the reference's alpha mask stays off).
          if (pname.value == GL_COLOR_WRITEMASK) values.resize(3);
          // Stencil masks hold as many bits as the stencil buffer.
          const bool stencilMask = pname.value == GL_STENCIL_WRITEMASK || pname.value == GL_STENCIL_VALUE_MASK;
          p.answer(std::string("glGetIntegerv(") + pname.name + ")",
                   stencilMask ? AnswerKind::Stencil : AnswerKind::Exact, values);
        });
        break;
      }
      case 2: {
        const Enum pname = pickEnum({FUZZ_ENUM(GL_CURRENT_COLOR), FUZZ_ENUM(GL_MODELVIEW_MATRIX),
                                     FUZZ_ENUM(GL_COLOR_CLEAR_VALUE), FUZZ_ENUM(GL_DEPTH_CLEAR_VALUE),
                                     FUZZ_ENUM(GL_ALPHA_TEST_REF), FUZZ_ENUM(GL_FOG_START), FUZZ_ENUM(GL_FOG_END),
                                     FUZZ_ENUM(GL_FOG_COLOR), FUZZ_ENUM(GL_CURRENT_NORMAL),
                                     FUZZ_ENUM(GL_CURRENT_TEXTURE_COORDS), FUZZ_ENUM(GL_DEPTH_RANGE),
                                     FUZZ_ENUM(GL_CURRENT_RASTER_POSITION), FUZZ_ENUM(GL_CURRENT_RASTER_COLOR),
                                     FUZZ_ENUM(GL_CURRENT_RASTER_POSITION_VALID)});
        add(std::string("glGetFloatv(") + pname.name + ")", [pname](Player &p) {
          GLfloat v[16];
          std::fill(v, v + 16, -7.0f);
          p.gl.glGetFloatv(pname.value, v);
          // The raster position's values are window coordinates and lit
          // colours: compared as geometry.
          // (The raster distance is not asked: GL lets it be approximated.)
          const bool raster = pname.value == GL_CURRENT_RASTER_POSITION || pname.value == GL_CURRENT_RASTER_COLOR;
          p.answer(std::string("glGetFloatv(") + pname.name + ")", raster ? AnswerKind::Geometry : AnswerKind::Float,
                   std::vector<double>(v, v + 16));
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

  // ---- integer forms and queries after refused calls
  // A query's integer answers beside its float ones. Colour-like values
  // map over the integer range: compared as floats (the reference rounds
  // the mapping its own way). Others round to the nearest integer; a value
  // within a rounding's reach of a half is answered as the half, so a last
  // bit of difference in the float cannot flip it. gl: the integer GL's
  // rule gives from the float, which a reference that departs from the
  // rule answers instead of its own.
  static void answerIntegers(Player &p, const std::string &label, const double *asFloat, const GLint *asInt, int n,
                             bool colour, bool glRule) {
    std::vector<double> floats(asFloat, asFloat + n), ints;
    for (int i = 0; i < n; ++i) {
      const double v = asFloat[i];
      const double gl = v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5);
      if (colour) ints.push_back(glRule ? std::floor(v * 4294967295.0 / 2.0) : double(asInt[i]));
      else if (std::fabs(std::fabs(v - std::trunc(v)) - 0.5) < 1e-3) ints.push_back(std::trunc(v) + (v < 0 ? -0.5 : 0.5));
      else ints.push_back(glRule ? gl : double(asInt[i]));
    }
    p.answer(label + " as floats", AnswerKind::Float, floats);
    p.answer(label + " as integers", colour ? AnswerKind::Float : AnswerKind::Exact, ints);
  }

  // Floating-point state through the integer forms of glGetIntegerv and
  // the getters of lights, texture generation, the texture environment and
  // evaluator maps.
  void integerQuerySection() {
    section("integer queries");
    const int count = between(1, 3);
    for (int i = 0; i < count; ++i) {
      switch (below(5)) {
      case 0: {
        const Enum pname = pickEnum(
            {FUZZ_ENUM(GL_CURRENT_COLOR), FUZZ_ENUM(GL_CURRENT_NORMAL), FUZZ_ENUM(GL_CURRENT_TEXTURE_COORDS),
             FUZZ_ENUM(GL_COLOR_CLEAR_VALUE), FUZZ_ENUM(GL_DEPTH_CLEAR_VALUE), FUZZ_ENUM(GL_ACCUM_CLEAR_VALUE),
             FUZZ_ENUM(GL_ALPHA_TEST_REF), FUZZ_ENUM(GL_FOG_COLOR), FUZZ_ENUM(GL_FOG_DENSITY),
             FUZZ_ENUM(GL_FOG_START), FUZZ_ENUM(GL_FOG_END), FUZZ_ENUM(GL_LIGHT_MODEL_AMBIENT),
             FUZZ_ENUM(GL_DEPTH_RANGE), FUZZ_ENUM(GL_POINT_SIZE), FUZZ_ENUM(GL_LINE_WIDTH),
             FUZZ_ENUM(GL_POLYGON_OFFSET_FACTOR), FUZZ_ENUM(GL_POLYGON_OFFSET_UNITS), FUZZ_ENUM(GL_ZOOM_X),
             FUZZ_ENUM(GL_RED_SCALE), FUZZ_ENUM(GL_GREEN_BIAS), FUZZ_ENUM(GL_DEPTH_SCALE),
             FUZZ_ENUM(GL_MAP1_GRID_DOMAIN), FUZZ_ENUM(GL_MAP2_GRID_DOMAIN), FUZZ_ENUM(GL_MODELVIEW_MATRIX),
             FUZZ_ENUM(GL_PROJECTION_MATRIX), FUZZ_ENUM(GL_TEXTURE_MATRIX)});
        const bool colour = pname.value == GL_CURRENT_COLOR || pname.value == GL_CURRENT_NORMAL ||
                            pname.value == GL_COLOR_CLEAR_VALUE || pname.value == GL_DEPTH_CLEAR_VALUE ||
                            pname.value == GL_ACCUM_CLEAR_VALUE || pname.value == GL_ALPHA_TEST_REF ||
                            pname.value == GL_FOG_COLOR || pname.value == GL_LIGHT_MODEL_AMBIENT ||
                            pname.value == GL_DEPTH_RANGE;
        const bool matrix = pname.value == GL_MODELVIEW_MATRIX || pname.value == GL_PROJECTION_MATRIX ||
                            pname.value == GL_TEXTURE_MATRIX;
        const std::string text = std::string("glGetDoublev(") + pname.name + "); glGetIntegerv(" + pname.name + ")";
        add(text, [pname, colour, matrix, text](Player &p) {
          GLdouble d[16];
          GLint v[16];
          std::fill(d, d + 16, -7.0);
          std::fill(v, v + 16, -7);
          p.gl.glGetDoublev(pname.value, d);
          p.gl.glGetIntegerv(pname.value, v);
          answerIntegers(p, text, d, v, 16, colour, matrix && p.departs(Accepted::IntegerFormsOffTheRule));
        });
        break;
      }
      case 1: {
        const Enum light = pickEnum({FUZZ_ENUM(GL_LIGHT0), FUZZ_ENUM(GL_LIGHT1)});
        const Enum pname = pickEnum({FUZZ_ENUM(GL_POSITION), FUZZ_ENUM(GL_DIFFUSE), FUZZ_ENUM(GL_AMBIENT),
                                     FUZZ_ENUM(GL_SPECULAR), FUZZ_ENUM(GL_SPOT_DIRECTION),
                                     FUZZ_ENUM(GL_SPOT_EXPONENT), FUZZ_ENUM(GL_SPOT_CUTOFF),
                                     FUZZ_ENUM(GL_CONSTANT_ATTENUATION), FUZZ_ENUM(GL_LINEAR_ATTENUATION)});
        const bool colour = pname.value == GL_DIFFUSE || pname.value == GL_AMBIENT || pname.value == GL_SPECULAR;
        const std::string text = std::string("glGetLightfv, glGetLightiv(") + light.name + ", " + pname.name + ")";
        add(text, [light, pname, colour, text](Player &p) {
          GLfloat f[4] = {-7, -7, -7, -7};
          GLint v[4] = {-7, -7, -7, -7};
          p.gl.glGetLightfv(light.value, pname.value, f);
          p.gl.glGetLightiv(light.value, pname.value, v);
          const double d[4] = {f[0], f[1], f[2], f[3]};
          answerIntegers(p, text, d, v, 4, colour, !colour && p.departs(Accepted::IntegerFormsOffTheRule));
        });
        break;
      }
      case 2: {
        const Enum coord = pickEnum({FUZZ_ENUM(GL_S), FUZZ_ENUM(GL_T)});
        const Enum pname = pickEnum({FUZZ_ENUM(GL_OBJECT_PLANE), FUZZ_ENUM(GL_EYE_PLANE),
                                     FUZZ_ENUM(GL_TEXTURE_GEN_MODE)});
        const std::string text = std::string("glGetTexGendv, glGetTexGeniv(") + coord.name + ", " + pname.name + ")";
        add(text, [coord, pname, text](Player &p) {
          GLdouble d[4] = {-7, -7, -7, -7};
          GLint v[4] = {-7, -7, -7, -7};
          p.gl.glGetTexGendv(coord.value, pname.value, d);
          p.gl.glGetTexGeniv(coord.value, pname.value, v);
          answerIntegers(p, text, d, v, 4, false, p.departs(Accepted::IntegerFormsOffTheRule));
        });
        break;
      }
      case 3: {
        const Enum pname = pickEnum({FUZZ_ENUM(GL_TEXTURE_ENV_COLOR), FUZZ_ENUM(GL_TEXTURE_ENV_MODE)});
        const std::string text = std::string("glGetTexEnvfv, glGetTexEnviv(GL_TEXTURE_ENV, ") + pname.name + ")";
        add(text, [pname, text](Player &p) {
          GLfloat f[4] = {-7, -7, -7, -7};
          GLint v[4] = {-7, -7, -7, -7};
          p.gl.glGetTexEnvfv(GL_TEXTURE_ENV, pname.value, f);
          p.gl.glGetTexEnviv(GL_TEXTURE_ENV, pname.value, v);
          const double d[4] = {f[0], f[1], f[2], f[3]};
          answerIntegers(p, text, d, v, 4, pname.value == GL_TEXTURE_ENV_COLOR, false);
        });
        break;
      }
      default: {
        const Enum target = pickEnum({FUZZ_ENUM(GL_MAP1_VERTEX_3), FUZZ_ENUM(GL_MAP1_COLOR_4),
                                      FUZZ_ENUM(GL_MAP2_VERTEX_3)});
        const Enum query = pickEnum({FUZZ_ENUM(GL_COEFF), FUZZ_ENUM(GL_DOMAIN), FUZZ_ENUM(GL_ORDER)});
        const std::string text = std::string("glGetMapdv, glGetMapiv(") + target.name + ", " + query.name + ")";
        add(text, [target, query, text](Player &p) {
          std::vector<GLdouble> d(64, -7.0);
          std::vector<GLint> v(64, -7);
          p.gl.glGetMapdv(target.value, query.value, d.data());
          p.gl.glGetMapiv(target.value, query.value, v.data());
          answerIntegers(p, text, d.data(), v.data(), 64, false, false);
        });
        break;
      }
      }
    }
  }

  // Calls GL refuses, each followed by queries of what it would have
  // changed: proxy images (accepted and refused), copies aimed at proxies,
  // grids without segments, bad internal formats, limits of lights and
  // points; and the name stack once selection has ended.
  void refusedCallSection() {
    section("refused calls");
    switch (below(5)) {
    case 0: case 1: {
      const bool oneD = chance(30);
      const GLenum proxy = oneD ? GL_PROXY_TEXTURE_1D : GL_PROXY_TEXTURE_2D;
      const std::string name = oneD ? "GL_PROXY_TEXTURE_1D" : "GL_PROXY_TEXTURE_2D";
      const Enum internal = pickEnum({FUZZ_ENUM(GL_RGBA8), FUZZ_ENUM(GL_RGB8), FUZZ_ENUM(GL_LUMINANCE8),
                                      FUZZ_ENUM(GL_RGBA), FUZZ_ENUM(GL_RGB5_A1)});
      const GLint border = chance(25) ? 1 : 0;
      const GLsizei w = (1 << below(7)) + 2 * border, h = oneD ? 1 : (1 << below(7)) + 2 * border;
      // The refused call: border 2, internal format 5, a bad format, a bad
      // type; or a copy into the proxy; or none.
      const int refusal = int(below(6));
      std::string text = "glTexImage" + std::string(oneD ? "1D(" : "2D(") + name + ", 0, " + internal.name + ", " +
                         std::to_string(w) + (oneD ? "" : ", " + std::to_string(h)) + ", " + std::to_string(border) +
                         ", GL_RGBA, GL_UNSIGNED_BYTE, NULL)";
      const char *refusals[6] = {"; the same with border 2", "; the same with internal format 5",
                                 "; the same with format 0x1234", "; the same with type GL_BITMAP",
                                 "; glCopyTexImage into the proxy", ""};
      text += refusals[refusal];
      text += "; glGetTexLevelParameteriv(" + name + ", 0, width, height, border, components)";
      add(text, [=](Player &p) {
        auto image = [&](GLint ifmt, GLint b, GLenum format, GLenum type) {
          if (oneD) p.gl.glTexImage1D(proxy, 0, ifmt, w, b, format, type, nullptr);
          else p.gl.glTexImage2D(proxy, 0, ifmt, w, h, b, format, type, nullptr);
        };
        image(GLint(internal.value), border, GL_RGBA, GL_UNSIGNED_BYTE);
        const GLenum accepted = p.gl.glGetError();
        switch (refusal) {
        case 0: image(GLint(internal.value), 2, GL_RGBA, GL_UNSIGNED_BYTE); break;
        case 1: image(5, border, GL_RGBA, GL_UNSIGNED_BYTE); break;
        case 2: image(GLint(internal.value), border, 0x1234, GL_UNSIGNED_BYTE); break;
        case 3: image(GLint(internal.value), border, GL_RGBA, GL_BITMAP); break;
        case 4:
          if (oneD) p.gl.glCopyTexImage1D(proxy, 0, GL_RGBA8, 0, 0, 4, 0);
          else p.gl.glCopyTexImage2D(proxy, 0, GL_RGBA8, 0, 0, 4, 4, 0);
          break;
        default: break;
        }
        const GLenum refused = p.gl.glGetError();
        std::vector<double> values = {double(accepted), double(refused)};
        // A probe that fails its checks clears the proxy level, which the
        // reference keeps (Accepted::RefusedProxyCleared); a copy takes no
        // proxy target at all.
        const bool cleared = refused != GL_NO_ERROR && refusal != 4 && p.departs(Accepted::RefusedProxyCleared);
        for (GLenum pname : {GLenum(GL_TEXTURE_WIDTH), GLenum(GL_TEXTURE_HEIGHT), GLenum(GL_TEXTURE_BORDER),
                             GLenum(GL_TEXTURE_COMPONENTS)}) {
          GLint v = -7;
          p.gl.glGetTexLevelParameteriv(proxy, 0, pname, &v);
          values.push_back(cleared ? 0 : v);
        }
        p.answer("proxy errors and level", AnswerKind::Exact, values);
      });
      break;
    }
    case 2: {
      const int which = int(below(3));
      const std::string text[3] = {"glMapGrid1f(0, 0, 2)", "glMapGrid2f(0, 0, 1, 3, 0, 1)",
                                   "glMapGrid2f(3, 0, 1, 0, 0, 1)"};
      add(text[which] + "; glGetIntegerv(grid segments); glGetFloatv(grid domains)", [which](Player &p) {
        if (which == 0) p.gl.glMapGrid1f(0, 0, 2);
        else if (which == 1) p.gl.glMapGrid2f(0, 0, 1, 3, 0, 1);
        else p.gl.glMapGrid2f(3, 0, 1, 0, 0, 1);
        GLint segments[3] = {-7, -7, -7};
        GLfloat domains[6] = {-7, -7, -7, -7, -7, -7};
        p.gl.glGetIntegerv(GL_MAP1_GRID_SEGMENTS, segments);
        p.gl.glGetIntegerv(GL_MAP2_GRID_SEGMENTS, segments + 1);
        p.gl.glGetFloatv(GL_MAP1_GRID_DOMAIN, domains);
        p.gl.glGetFloatv(GL_MAP2_GRID_DOMAIN, domains + 2);
        p.answer("grid segments", AnswerKind::Exact, std::vector<double>(segments, segments + 3));
        p.answer("grid domains", AnswerKind::Float, std::vector<double>(domains, domains + 6));
      });
      break;
    }
    case 3: {
      // (glCopyTexImage2D's internal format 5 is left out: Mesa answers it
      // GL_INVALID_ENUM, GL 1.1 GL_INVALID_VALUE as for glTexImage2D.)
      const int which = int(below(3));
      const std::string text[3] = {
          "glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 100); glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF)",
          "glPointSize(-1); glGetFloatv(GL_POINT_SIZE)",
          "glTexImage2D(GL_TEXTURE_2D, 0, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels); "
          "glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, GL_TEXTURE_BORDER)"};
      add(text[which], [which](Player &p) {
        GLfloat f = -7;
        GLint v = -7;
        const GLubyte texels[4 * 4 * 4] = {};
        switch (which) {
        case 0: p.gl.glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 100); p.gl.glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &f); break;
        case 1: p.gl.glPointSize(-1); p.gl.glGetFloatv(GL_POINT_SIZE, &f); break;
        default: p.gl.glTexImage2D(GL_TEXTURE_2D, 0, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels); break;
        }
        // The width inside the border: the reference is given bordered
        // images without their border (Accepted::TexImageBorderUnderTransfer).
        if (which == 2) {
          GLint border = 0;
          p.gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &v);
          p.gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER, &border);
          v -= 2 * border;
        }
        p.answer("state after the refused call", AnswerKind::Float, {double(f), double(v)});
      });
      break;
    }
    default: {
      const int names = between(1, 64);
      add("glSelectBuffer; glRenderMode(GL_SELECT); glPushName x " + std::to_string(names) +
              "; glRenderMode(GL_RENDER); glGetIntegerv(GL_NAME_STACK_DEPTH)",
          [names](Player &p) {
            std::vector<GLuint> hits(256);
            p.gl.glSelectBuffer(GLsizei(hits.size()), hits.data());
            p.gl.glRenderMode(GL_SELECT);
            for (int n = 0; n < names; ++n) p.gl.glPushName(GLuint(n));
            GLint inside = -7, outside = -7;
            p.gl.glGetIntegerv(GL_NAME_STACK_DEPTH, &inside);
            p.gl.glRenderMode(GL_RENDER);
            p.gl.glGetIntegerv(GL_NAME_STACK_DEPTH, &outside);
            p.answer("name stack depth in and after selection", AnswerKind::Exact,
                     {double(inside), double(outside)});
          });
      break;
    }
    }
  }

  // A few primitives pulled towards the centre of the view, for selection:
  // points, independent lines and triangles, and one convex polygon (the
  // near and far planes may still clip them).
  std::vector<std::pair<GLenum, std::vector<Vertex>>> insidePrimitives() {
    std::vector<std::pair<GLenum, std::vector<Vertex>>> out;
    const int count = between(1, 3);
    for (int i = 0; i < count; ++i) {
      const GLenum mode = pick({GLenum(GL_POINTS), GLenum(GL_LINES), GLenum(GL_TRIANGLES), GLenum(GL_POLYGON)});
      std::vector<Vertex> vs;
      if (mode == GL_POLYGON) {
        vs = convexOutline(between(3, 6));
      } else {
        const int n = mode == GL_POINTS ? between(1, 3) : mode == GL_LINES ? 2 * between(1, 2) : 3;
        for (int k = 0; k < n; ++k) {
          Vertex v;
          position(&v);
          vs.push_back(v);
        }
      }
      // Pulled towards the centre, well inside the view volume.
      for (Vertex &v : vs) {
        v.x = centreX() + (v.x - centreX()) * 0.5f;
        v.y = centreY() + (v.y - centreY()) * 0.5f;
        v.z *= 0.5f;
        stepColour(v.colour);
      }
      out.push_back({mode, vs});
    }
    return out;
  }

  static void drawInside(const GlTable &gl, const std::vector<std::pair<GLenum, std::vector<Vertex>>> &prims) {
    for (const auto &[mode, vs] : prims) {
      gl.glBegin(mode);
      for (const Vertex &v : vs) {
        gl.glColor4fv(v.colour);
        gl.glVertex3f(v.x, v.y, v.z);
      }
      gl.glEnd();
    }
  }

  static std::string insideText(const std::vector<std::pair<GLenum, std::vector<Vertex>>> &prims) {
    std::string text;
    for (const auto &[mode, vs] : prims) {
      text += "\n      glBegin(" + std::to_string(mode) + "):";
      for (const Vertex &v : vs)
        text += " (" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + " / " + num(v.colour[0]) + ", " +
                num(v.colour[1]) + ", " + num(v.colour[2]) + ")";
    }
    return text;
  }

  // Selection of primitives wholly inside the view under names: the hit
  // count and every record. Filled polygons, no culling.
  void selectionSection() {
    section("selection");
    polygonLines_ = polygonPoints_ = false;
    add("glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); glDisable(GL_CULL_FACE)", [](Player &p) {
      p.gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      p.gl.glDisable(GL_CULL_FACE);
    });
    const auto prims = insidePrimitives();
    const std::string text =
        "glSelectBuffer(64, buffer); glRenderMode(GL_SELECT); glInitNames(); glPushName(0); each primitive under "
        "glLoadName(i + 1); glRenderMode(GL_RENDER)" + insideText(prims);
    add(text, [prims, text](Player &p) {
      std::vector<GLuint> buffer(64, 0xCDCDCDCDu);
      p.gl.glSelectBuffer(GLsizei(buffer.size()), buffer.data());
      p.gl.glRenderMode(GL_SELECT);
      p.gl.glInitNames();
      p.gl.glPushName(0);
      for (size_t i = 0; i < prims.size(); ++i) {
        p.gl.glLoadName(GLuint(i + 1));
        drawInside(p.gl, {prims[i]});
      }
      const GLint hits = p.gl.glRenderMode(GL_RENDER);
      p.answer(text + " hits", AnswerKind::Exact, {double(hits)});
      // Each hit: the name count, the least and greatest window depth
      // (scaled to the full 32 bits), the names.
      std::vector<double> values;
      size_t at = 0;
      for (GLint h = 0; h < hits && at + 3 <= buffer.size(); ++h) {
        const GLuint names = buffer[at];
        GLuint greatest = buffer[at + 2];
        // Mesa writes a window depth of 1 as 0: a greatest depth below the
        // least one was the far plane (Accepted::SelectionFarDepth).
        if (p.departs(Accepted::SelectionFarDepth) && greatest < buffer[at + 1]) greatest = 0xFFFFFFFFu;
        values.push_back(names);
        values.push_back(buffer[at + 1] / 4294967295.0);
        values.push_back(greatest / 4294967295.0);
        for (GLuint n = 0; n < names && at + 3 + n < buffer.size(); ++n) values.push_back(buffer[at + 3 + n]);
        at += 3 + names;
      }
      p.answer(text + " records", AnswerKind::Geometry, values);
    });
  }

  // ---- feedback
  // One part of a feedback run: a primitive, a glRect, a glPassThrough
  // marker or a raster-position token.
  struct FeedbackPart {
    enum Kind { Primitive, Rectangle, Marker, Raster } kind = Primitive;
    GLenum mode = GL_POINTS;
    std::vector<Vertex> vs; // a rectangle: its two corners; a raster token: the position
    float marker = 0;
    GLenum rasterToken = GL_BITMAP_TOKEN;
    int bitmapCount = 1; // glBitmap calls, each moving the position by (move, move / 2)
    float move = 0;
  };

  // The vertices of a feedback primitive: polygons pulled well inside the
  // view (see Accepted::FeedbackPolygonsUnclipped), points and lines over
  // the whole view and past it. Triangle and quad strips are left out: GL
  // names the vertices of each of their triangles and quads but leaves the
  // order feedback writes them in to the renderer (Mesa writes an odd strip
  // triangle as i + 1, i, i + 2, keeping its facing).
  FeedbackPart feedbackPrimitive() {
    FeedbackPart part;
    part.mode = pick({GLenum(GL_POINTS), GLenum(GL_LINES), GLenum(GL_LINE_STRIP), GLenum(GL_LINE_LOOP),
                      GLenum(GL_TRIANGLES), GLenum(GL_TRIANGLE_FAN), GLenum(GL_QUADS), GLenum(GL_POLYGON)});
    const bool polygon = part.mode == GL_TRIANGLES || part.mode == GL_TRIANGLE_FAN || part.mode == GL_QUADS ||
                         part.mode == GL_POLYGON;
    if (part.mode == GL_POLYGON || part.mode == GL_TRIANGLE_FAN) {
      part.vs = convexOutline(between(3, 6));
    } else if (part.mode == GL_QUADS) {
      for (int q = between(1, 2); q > 0; --q) {
        const std::vector<Vertex> quad = convexOutline(4);
        part.vs.insert(part.vs.end(), quad.begin(), quad.end());
      }
    } else {
      const int n = part.mode == GL_TRIANGLES ? 3 * between(1, 2) : part.mode == GL_LINES ? 2 * between(1, 2)
                                                                                          : between(1, 4);
      part.vs.resize(size_t(part.mode == GL_LINE_STRIP || part.mode == GL_LINE_LOOP ? std::max(n, 2) : n));
      for (Vertex &v : part.vs) position(&v);
    }
    for (Vertex &v : part.vs) {
      if (polygon) {
        v.x = centreX() + (v.x - centreX()) * 0.5f;
        v.y = centreY() + (v.y - centreY()) * 0.5f;
        v.z *= 0.5f;
      }
      freeColour(v.colour);
      const float nx = uniform(-1, 1), ny = uniform(-1, 1), nz = uniform(0.2f, 1);
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      v.normal[0] = nx / length;
      v.normal[1] = ny / length;
      v.normal[2] = nz / length;
      v.tex[0] = uniform(-1, 1);
      v.tex[1] = uniform(-1, 1);
    }
    startInsideView(&part);
    return part;
  }

  // Where clipping removes a strip's or loop's first vertex GL leaves open
  // whether the first piece written carries the reset token (the stipple
  // reset at glBegin, or the segment drawn first): a loop starts at a
  // vertex well inside the view instead, a strip runs the other way, and
  // one with neither end inside, or drawn while a user plane may clip it,
  // is drawn as independent segments.
  void startInsideView(FeedbackPart *part) const {
    std::vector<Vertex> &vs = part->vs;
    if (part->mode != GL_LINE_STRIP && part->mode != GL_LINE_LOOP) return;
    const bool loop = part->mode == GL_LINE_LOOP;
    if (clipPlanes_ == 0) {
      const auto inside = std::find_if(vs.begin(), vs.end(), [this](const Vertex &v) { return wellInsideView(v); });
      if (inside == vs.begin()) return;
      if (loop && inside != vs.end()) {
        std::rotate(vs.begin(), inside, vs.end());
        return;
      }
      if (!loop && wellInsideView(vs.back())) {
        std::reverse(vs.begin(), vs.end());
        return;
      }
    }
    part->mode = GL_LINES;
    if (vs.size() % 2) vs.pop_back();
  }

  // v's normalized device coordinates under the generator's matrices
  // (false behind the eye).
  bool deviceCoordinates(const Vertex &v, float *xn, float *yn, float *zn) const {
    const float *m = modelview_.m;
    const float xe = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], ye = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                ze = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
    const float l = view_.l, r = view_.r, b = view_.b, t = view_.t, n = near_, f = far_;
    if (frustum_) {
      const float w = -ze;
      if (w <= 0) return false;
      *xn = (2 * n * xe / (r - l) + (r + l) / (r - l) * ze) / w;
      *yn = (2 * n * ye / (t - b) + (t + b) / (t - b) * ze) / w;
      *zn = (-(f + n) / (f - n) * ze - 2 * f * n / (f - n)) / w;
    } else {
      *xn = (2 * xe - (r + l)) / (r - l);
      *yn = (2 * ye - (t + b)) / (t - b);
      *zn = (-2 * ze - (f + n)) / (f - n);
    }
    return true;
  }

  // Well inside the view volume under the generator's matrices (a tenth of
  // it from every side).
  bool wellInsideView(const Vertex &v) const {
    float xn, yn, zn;
    if (!deviceCoordinates(v, &xn, &yn, &zn)) return false;
    constexpr float kInside = 0.9f;
    return std::fabs(xn) < kInside && std::fabs(yn) < kInside && std::fabs(zn) < kInside;
  }

  // The vertices' window positions under the generator's matrices (false
  // when one lies behind the eye).
  bool windowPositions(const std::vector<Vertex> &vs, std::vector<std::pair<float, float>> *at) const {
    for (const Vertex &v : vs) {
      float xn, yn, zn;
      if (!deviceCoordinates(v, &xn, &yn, &zn)) return false;
      at->emplace_back((xn + 1) * 0.5f * kWindowWidth, (yn + 1) * 0.5f * kWindowHeight);
    }
    return true;
  }

  // Two of the vertices lie so close in the window that the widest points
  // the program draws at them could share a pixel (behind the eye counts
  // as close).
  bool pointsMayOverlap(const std::vector<Vertex> &vs) const {
    std::vector<std::pair<float, float>> at;
    if (!windowPositions(vs, &at)) return true;
    // A point's square reaches half its size from the vertex, rounded to
    // whole pixels: apart by more than the size and a pixel, no two meet.
    constexpr float kReach = kWidestPoint + 1;
    for (size_t i = 0; i < at.size(); ++i)
      for (size_t j = i + 1; j < at.size(); ++j)
        if (std::fabs(at[i].first - at[j].first) < kReach && std::fabs(at[i].second - at[j].second) < kReach)
          return true;
    return false;
  }

  // A polygon of the primitive has a corner narrower than
  // kNarrowestOutlineCorner in the window, or a vertex within two widest
  // lines of an edge not its own (behind the eye counts as narrow).
  bool hasNarrowCorner(GLenum mode, const std::vector<Vertex> &vs) const {
    constexpr float kNarrowestOutlineCorner = 45 * 3.14159265f / 180;
    constexpr float kEdgeReach = 2 * kWidestLine;
    std::vector<std::pair<float, float>> at;
    if (!windowPositions(vs, &at)) return true;
    std::vector<std::vector<size_t>> polygons;
    const size_t n = at.size();
    switch (mode) {
    case GL_TRIANGLES:
      for (size_t i = 0; i + 2 < n; i += 3) polygons.push_back({i, i + 1, i + 2});
      break;
    case GL_TRIANGLE_STRIP:
      for (size_t i = 0; i + 2 < n; ++i) polygons.push_back({i, i + 1, i + 2});
      break;
    case GL_TRIANGLE_FAN:
      for (size_t i = 1; i + 1 < n; ++i) polygons.push_back({0, i, i + 1});
      break;
    case GL_QUADS:
      for (size_t i = 0; i + 3 < n; i += 4) polygons.push_back({i, i + 1, i + 2, i + 3});
      break;
    case GL_QUAD_STRIP:
      for (size_t i = 0; i + 3 < n; i += 2) polygons.push_back({i, i + 1, i + 3, i + 2});
      break;
    default:
      polygons.emplace_back();
      for (size_t i = 0; i < n; ++i) polygons.back().push_back(i);
      break;
    }
    for (const std::vector<size_t> &polygon : polygons)
      for (size_t k = 0; k < polygon.size(); ++k) {
        const auto &corner = at[polygon[k]];
        const auto &before = at[polygon[(k + polygon.size() - 1) % polygon.size()]];
        const auto &after = at[polygon[(k + 1) % polygon.size()]];
        const float ax = before.first - corner.first, ay = before.second - corner.second;
        const float bx = after.first - corner.first, by = after.second - corner.second;
        const float la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        if (la == 0 || lb == 0) return true;
        const float cosine = (ax * bx + ay * by) / (la * lb);
        if (std::acos(std::clamp(cosine, -1.0f, 1.0f)) < kNarrowestOutlineCorner) return true;
        // Edge k to k + 1 against the polygon's other vertices.
        for (size_t j = 0; j < polygon.size(); ++j) {
          if (j == k || j == (k + 1) % polygon.size()) continue;
          const auto &p = at[polygon[j]];
          const float along = std::clamp(((p.first - corner.first) * bx + (p.second - corner.second) * by) / (lb * lb),
                                         0.0f, 1.0f);
          if (std::hypot(corner.first + along * bx - p.first, corner.second + along * by - p.second) < kEdgeReach)
            return true;
        }
      }
    return false;
  }

  static void feedbackVertex(const GlTable &gl, const Vertex &v) {
    gl.glColor4fv(v.colour);
    gl.glNormal3fv(v.normal);
    gl.glTexCoord2fv(v.tex);
    gl.glVertex3f(v.x, v.y, v.z);
  }

  // Draws a part; polygons with the user clip planes off.
  static void drawFeedbackPart(const GlTable &gl, const FeedbackPart &part, bool rectAsPolygon) {
    switch (part.kind) {
    case FeedbackPart::Marker: gl.glPassThrough(part.marker); return;
    case FeedbackPart::Raster: {
      // The raster position unlit (Accepted::FeedbackRasterPositionUnlit).
      const Vertex &v = part.vs[0];
      const GLboolean lit = gl.glIsEnabled(GL_LIGHTING);
      gl.glDisable(GL_LIGHTING);
      gl.glColor4fv(v.colour);
      gl.glTexCoord2fv(v.tex);
      gl.glRasterPos3f(v.x, v.y, v.z);
      if (lit) gl.glEnable(GL_LIGHTING);
      static const GLubyte bits[8] = {0xA5, 0x5A, 0xFF, 0x00, 0x81, 0x42, 0x24, 0x18};
      static const GLubyte pixel[4] = {10, 20, 30, 255};
      if (part.rasterToken == GL_BITMAP_TOKEN)
        for (int i = 0; i < part.bitmapCount; ++i) gl.glBitmap(8, 8, 1, 2, part.move, part.move / 2, bits);
      else if (part.rasterToken == GL_DRAW_PIXEL_TOKEN) gl.glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
      else gl.glCopyPixels(0, 0, 1, 1, GL_COLOR);
      return;
    }
    default: break;
    }
    const bool polygon = part.kind == FeedbackPart::Rectangle || part.mode == GL_TRIANGLES ||
                         part.mode == GL_TRIANGLE_FAN || part.mode == GL_QUADS || part.mode == GL_POLYGON;
    GLboolean planes[2] = {GL_FALSE, GL_FALSE};
    if (polygon)
      for (int i = 0; i < 2; ++i) {
        planes[i] = gl.glIsEnabled(GL_CLIP_PLANE0 + GLenum(i));
        gl.glDisable(GL_CLIP_PLANE0 + GLenum(i));
      }
    if (part.kind == FeedbackPart::Rectangle) {
      const Vertex &a = part.vs[0], &b = part.vs[1];
      gl.glColor4fv(a.colour);
      gl.glNormal3fv(a.normal);
      gl.glTexCoord2fv(a.tex);
      if (!rectAsPolygon) {
        gl.glRectf(a.x, a.y, b.x, b.y);
      } else {
        gl.glBegin(GL_POLYGON);
        gl.glVertex2f(a.x, a.y);
        gl.glVertex2f(b.x, a.y);
        gl.glVertex2f(b.x, b.y);
        gl.glVertex2f(a.x, b.y);
        gl.glEnd();
      }
    } else {
      gl.glBegin(part.mode);
      for (const Vertex &v : part.vs) feedbackVertex(gl, v);
      gl.glEnd();
    }
    for (int i = 0; i < 2; ++i)
      if (planes[i]) gl.glEnable(GL_CLIP_PLANE0 + GLenum(i));
  }

  static std::string feedbackPartText(const FeedbackPart &part) {
    std::string text;
    switch (part.kind) {
    case FeedbackPart::Marker: return "glPassThrough(" + num(part.marker) + ")";
    case FeedbackPart::Raster: {
      const Vertex &v = part.vs[0];
      text = "glDisable(GL_LIGHTING); glColor4f(" + num(v.colour[0]) + ", " + num(v.colour[1]) + ", " + num(v.colour[2]) + ", " +
             num(v.colour[3]) + "); glTexCoord2f(" + num(v.tex[0]) + ", " + num(v.tex[1]) + "); glRasterPos3f(" +
             num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "); (lighting as it was) ";
      if (part.rasterToken == GL_BITMAP_TOKEN)
        return text + std::to_string(part.bitmapCount) + " x glBitmap(8, 8, 1, 2, " + num(part.move) + ", " +
               num(part.move / 2) + ", bits)";
      if (part.rasterToken == GL_DRAW_PIXEL_TOKEN) return text + "glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel)";
      return text + "glCopyPixels(0, 0, 1, 1, GL_COLOR)";
    }
    case FeedbackPart::Rectangle:
      text = vertexText(part.vs[0], {true, true, true});
      return text.substr(0, text.rfind("glVertex3f")) + "glRectf(" + num(part.vs[0].x) + ", " + num(part.vs[0].y) +
             ", " + num(part.vs[1].x) + ", " + num(part.vs[1].y) + ")";
    default: break;
    }
    text = "glBegin(" + std::to_string(part.mode) + ");";
    for (const Vertex &v : part.vs) text += "\n        " + vertexText(v, {true, true, true});
    return text + "\n      glEnd()";
  }

  // The reference: each primitive in a feedback run of its own, its items
  // rebuilt as GL 1.1 writes them (Accepted::FeedbackItems).
  static std::vector<float> referenceFeedback(const GlTable &gl, GLenum type, const std::vector<FeedbackPart> &parts) {
    FeedbackRule rule;
    rule.type = type;
    GLint shade = GL_SMOOTH, front = GL_CCW;
    gl.glGetIntegerv(GL_SHADE_MODEL, &shade);
    gl.glGetIntegerv(GL_FRONT_FACE, &front);
    gl.glGetIntegerv(GL_POLYGON_MODE, rule.polygonModes);
    gl.glGetFloatv(GL_TEXTURE_MATRIX, rule.textureMatrix);
    rule.flat = shade == GL_FLAT;
    rule.frontIsCounterClockwise = front == GL_CCW;
    std::vector<float> buffer(4096);
    const auto run = [&](const FeedbackPart &part) {
      gl.glFeedbackBuffer(GLsizei(buffer.size()), type, buffer.data());
      gl.glRenderMode(GL_FEEDBACK);
      drawFeedbackPart(gl, part, true);
      const GLint count = gl.glRenderMode(GL_RENDER);
      return feedbackItems(buffer.data(), std::max(count, 0), type);
    };
    const auto vertexOnly = [](const Vertex &v) {
      FeedbackPart part;
      part.vs = {v};
      return part;
    };
    // Mesa applies the texture matrix only while a complete texture is
    // enabled: the reference draws under the identity and applies it.
    GLint matrixMode = GL_MODELVIEW;
    gl.glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    // (Loaded back after, not pushed and popped: after the pop Mesa drew
    // the next textured primitives as under another texture matrix.)
    gl.glMatrixMode(GL_TEXTURE);
    gl.glLoadIdentity();
    std::vector<float> stream;
    for (const FeedbackPart &part : parts) {
      if (part.kind == FeedbackPart::Marker || part.kind == FeedbackPart::Raster) {
        std::vector<FeedbackItem> items = run(part);
        transformTexture(rule, &items);
        appendItems(items, &stream);
        continue;
      }
      if (part.kind == FeedbackPart::Primitive && part.mode == GL_POINTS) {
        std::vector<FeedbackItem> items = run(part);
        transformTexture(rule, &items);
        appendItems(items, &stream);
        continue;
      }
      if (part.kind == FeedbackPart::Primitive && (part.mode == GL_LINES || part.mode == GL_LINE_STRIP ||
                                                   part.mode == GL_LINE_LOOP)) {
        // Each segment alone: the first of a strip or loop, and every
        // independent one, resets the stipple. Where clipping removed the
        // first segment whole GL leaves the token open: the driver goes on
        // with a strip's pieces as continuing (no reset token) and starts a
        // loop's first piece drawn afresh.
        const size_t n = part.vs.size();
        const size_t segments = part.mode == GL_LINES ? n / 2 : part.mode == GL_LINE_LOOP ? n : n - 1;
        bool written = false;
        for (size_t i = 0; i < segments; ++i) {
          FeedbackPart segment = vertexOnly(part.vs[part.mode == GL_LINES ? 2 * i : i]);
          segment.mode = GL_LINES;
          segment.vs.push_back(part.vs[part.mode == GL_LINES ? 2 * i + 1 : (i + 1) % n]);
          std::vector<FeedbackItem> items = run(segment);
          transformTexture(rule, &items);
          const bool reset = part.mode == GL_LINES || (part.mode == GL_LINE_LOOP ? !written : i == 0);
          for (FeedbackItem &item : items) glSegment(rule, reset, &item);
          written = written || !items.empty();
          appendItems(items, &stream);
        }
        continue;
      }
      // Polygons: drawn filled, rebuilt, then written by their face's mode.
      std::vector<FeedbackPart> polygons;
      int provoking = 0;
      if (part.kind == FeedbackPart::Primitive && (part.mode == GL_TRIANGLES || part.mode == GL_QUADS)) {
        const size_t corners = part.mode == GL_QUADS ? 4 : 3;
        for (size_t i = 0; i + corners <= part.vs.size(); i += corners) {
          FeedbackPart piece = part;
          piece.vs.assign(part.vs.begin() + long(i), part.vs.begin() + long(i + corners));
          polygons.push_back(piece);
        }
        provoking = int(corners) - 1;
      } else if (part.kind == FeedbackPart::Primitive && part.mode == GL_TRIANGLE_FAN) {
        // Triangle i of a fan: the centre, vertex i + 1 and vertex i + 2.
        for (size_t i = 1; i + 1 < part.vs.size(); ++i) {
          FeedbackPart triangle = part;
          triangle.mode = GL_TRIANGLES;
          triangle.vs = {part.vs[0], part.vs[i], part.vs[i + 1]};
          polygons.push_back(triangle);
        }
        provoking = 2;
      } else {
        polygons.push_back(part);
      }
      gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      for (const FeedbackPart &polygon : polygons) {
        std::vector<FeedbackItem> items = run(polygon);
        transformTexture(rule, &items);
        if (items.empty()) continue; // culled
        const int n = polygon.kind == FeedbackPart::Rectangle ? 4 : int(polygon.vs.size());
        std::vector<float> vertices;
        if (polygon.mode == GL_TRIANGLES && polygon.kind == FeedbackPart::Primitive && items.size() == 1)
          vertices.assign(items[0].values.begin() + 1, items[0].values.end());
        else if (polygon.mode == GL_QUADS && polygon.kind == FeedbackPart::Primitive)
          vertices = quadFromTriangles(items, type);
        else
          vertices = polygonFromFan(items, n, type);
        if (vertices.empty()) {
          appendItems(items, &stream); // not what the rule knows: left as it is, to show
          continue;
        }
        appendItems(glPolygon(rule, vertices, provoking), &stream);
      }
      gl.glPolygonMode(GL_FRONT, GLenum(rule.polygonModes[0]));
      gl.glPolygonMode(GL_BACK, GLenum(rule.polygonModes[1]));
    }
    gl.glMatrixMode(GL_TEXTURE);
    gl.glLoadMatrixf(rule.textureMatrix);
    gl.glMatrixMode(GLenum(matrixMode));
    return stream;
  }

  // Feedback of a few primitives, markers and raster tokens in one of the
  // five types, into a buffer now and then too small: the count
  // glRenderMode(GL_RENDER) returns, the tokens exactly, the values as
  // geometry. The state in force applies (lighting, shading, faces, polygon
  // modes, clip planes, the texture matrix); texture-coordinate generation
  // is disabled inside a push (Accepted::FeedbackWithoutTextureGeneration).
  void feedbackSection() {
    section("feedback");
    const Enum type = pickEnum({FUZZ_ENUM(GL_2D), FUZZ_ENUM(GL_3D), FUZZ_ENUM(GL_3D_COLOR),
                                FUZZ_ENUM(GL_3D_COLOR_TEXTURE), FUZZ_ENUM(GL_4D_COLOR_TEXTURE)});
    std::vector<FeedbackPart> parts;
    const int count = between(1, 4);
    for (int i = 0; i < count; ++i) {
      const uint32_t kind = below(10);
      FeedbackPart part;
      if (kind < 6) {
        part = feedbackPrimitive();
      } else if (kind == 6) {
        part.kind = FeedbackPart::Rectangle;
        part.vs.resize(2);
        for (Vertex &v : part.vs) {
          position(&v);
          v.x = centreX() + (v.x - centreX()) * 0.5f;
          v.y = centreY() + (v.y - centreY()) * 0.5f;
          v.z = 0;
        }
        freeColour(part.vs[0].colour);
      } else if (kind == 7) {
        part.kind = FeedbackPart::Marker;
        part.marker = float(between(-50, 50)) / 4;
      } else {
        part.kind = FeedbackPart::Raster;
        part.vs.resize(1);
        position(&part.vs[0]);
        freeColour(part.vs[0].colour);
        part.vs[0].tex[0] = uniform(-1, 1);
        part.vs[0].tex[1] = uniform(-1, 1);
        part.rasterToken = pick({GLenum(GL_BITMAP_TOKEN), GLenum(GL_DRAW_PIXEL_TOKEN), GLenum(GL_COPY_PIXEL_TOKEN)});
        part.bitmapCount = between(1, 2);
        part.move = float(between(-4, 8));
      }
      // A polygon the view would clip is given as its vertices' points
      // (Accepted::FeedbackPolygonsUnclipped).
      const bool polygon = part.kind == FeedbackPart::Rectangle ||
                           (part.kind == FeedbackPart::Primitive && part.mode != GL_POINTS && part.mode != GL_LINES &&
                            part.mode != GL_LINE_STRIP && part.mode != GL_LINE_LOOP);
      // A rectangle's other two corners are checked too: it has four.
      std::vector<Vertex> corners = part.vs;
      if (part.kind == FeedbackPart::Rectangle) {
        corners.push_back(part.vs[0]);
        corners.back().x = part.vs[1].x;
        corners.push_back(part.vs[1]);
        corners.back().x = part.vs[0].x;
      }
      if (polygon && !std::all_of(corners.begin(), corners.end(), [&](const Vertex &v) { return wellInsideView(v); })) {
        part.kind = FeedbackPart::Primitive;
        part.mode = GL_POINTS;
      }
      parts.push_back(part);
    }
    // Now and then a buffer too small for what is written.
    const int size = chance(30) ? between(0, 40) : 4096;
    std::string text = "glPushAttrib(GL_ENABLE_BIT); glDisable(GL_TEXTURE_GEN_S, T, R, Q); glFeedbackBuffer(" +
                       std::to_string(size) + ", " + type.name + ", buffer); glRenderMode(GL_FEEDBACK);";
    for (const FeedbackPart &part : parts) text += "\n      " + feedbackPartText(part);
    text += "\n    glRenderMode(GL_RENDER); glPopAttrib()";
    const std::string label = std::string("feedback ") + type.name + " into " + std::to_string(size);
    Vertex after;
    stepColour(after.colour);
    after.tex[0] = uniform(-1, 1);
    after.tex[1] = uniform(-1, 1);
    text += "; glColor4f(" + num(after.colour[0]) + ", " + num(after.colour[1]) + ", " + num(after.colour[2]) + ", " +
            num(after.colour[3]) + "); glNormal3f(0, 0, 1); glTexCoord2f(" + num(after.tex[0]) + ", " +
            num(after.tex[1]) + ")";
    add(text, [parts, size, type, label, after](Player &p) {
      const GlTable &gl = p.gl;
      gl.glPushAttrib(GL_ENABLE_BIT);
      for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) gl.glDisable(gen);
      std::vector<float> buffer(size_t(size) + 1, -12345.0f);
      GLint count = 0;
      if (p.departs(Accepted::FeedbackItems)) {
        const std::vector<float> stream = referenceFeedback(gl, type.value, parts);
        count = stream.size() > size_t(size) ? -1 : GLint(stream.size());
        std::copy_n(stream.begin(), std::min(stream.size(), size_t(size)), buffer.begin());
      } else {
        gl.glFeedbackBuffer(size, type.value, buffer.data());
        gl.glRenderMode(GL_FEEDBACK);
        for (const FeedbackPart &part : parts) drawFeedbackPart(gl, part, false);
        count = gl.glRenderMode(GL_RENDER);
      }
      gl.glPopAttrib();
      // The reference draws the parts in pieces of its own: the current
      // values are set again on both sides.
      gl.glColor4fv(after.colour);
      gl.glNormal3fv(after.normal);
      gl.glTexCoord2fv(after.tex);
      p.answer(label + ": count", AnswerKind::Exact, {double(count)});
      std::vector<double> tokens, values;
      readFeedback(buffer.data(), count < 0 ? size : count, type.value, &tokens, &values);
      p.answer(label + ": tokens", AnswerKind::Exact, tokens);
      p.answer(label + ": values", AnswerKind::Geometry, values);
    });
    colourExact_ = true;
  }

  // Evaluators: a cubic curve (vertex map, and under the orthographic view
  // a colour map) through glEvalMesh1, glEvalCoord1f or glEvalPoint1, or a bicubic
  // surface of vertices through glEvalMesh2.
  void evaluatorSection() {
    section("evaluators");
    // A surface's quads meet lit colours that are not affine, and under a
    // frustum colours and fog that may follow the perspective or not: the
    // curve instead.
    // Drawn as outlines or points a surface shows how the renderer splits
    // its quads (Accepted::MeshQuadsInOutline): the curve then too.
    const bool surfaceAmbiguous =
        lighting_ || polygonLines_ || (frustum_ && texturing() && options_.screenLinearTextured);
    std::vector<Vertex> control(4);
    for (Vertex &v : control) position(&v);
    // A curve under a frustum lies at one eye depth (see drawSection).
    const bool curveFits = !frustum_ || atOneEyeDepth(&control);
    if (surfaceAmbiguous || (curveFits && chance(60))) {
      if (!curveFits) return;
      std::array<GLfloat, 12> points;
      for (size_t i = 0; i < 4; ++i) {
        points[i * 3] = control[i].x;
        points[i * 3 + 1] = control[i].y;
        points[i * 3 + 2] = control[i].z;
      }
      // Under a frustum a curve's points lie at several eye depths: no colour
      // varies along it (see drawSection).
      const bool colours = !frustum_ && chance(50);
      std::array<GLfloat, 16> colourPoints;
      for (size_t i = 0; i < 4; ++i) stepColour(&colourPoints[i * 4]);
      const int segments = between(2, 12);
      const bool mesh = chance(60);
      std::string text = "glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 4, {";
      for (GLfloat v : points) text += num(v) + " ";
      text += "}); glEnable(GL_MAP1_VERTEX_3)";
      if (colours) text += "; glMap1f(GL_MAP1_COLOR_4, 0, 1, 4, 4, <step colours>); glEnable(GL_MAP1_COLOR_4)";
      const PartGrid grid = partGrid(segments);
      text += mesh ? grid.meshText1() : grid.pointsText1();
      // A curve is a line strip: its stipple pattern runs on from segment
      // to segment (see drawSection).
      stopLineStipple();
      beforeDraw(!colours);
      // Whether evaluated colours leave the current colour behind is not
      // compared here: the step sets it again after the curve.
      float after[4];
      stepColour(after);
      text += "; glDisable(GL_MAP1_VERTEX_3); glDisable(GL_MAP1_COLOR_4); glColor4f(" + num(after[0]) + ", " +
              num(after[1]) + ", " + num(after[2]) + ", " + num(after[3]) + ")";
      // Under a frustum the curve's segments lie at one eye depth (see
      // coversPixelsTwice).
      const bool keepDepth = frustum_;
      add(keptDepthText(text, keepDepth), [=](Player &p) {
        keepDepthBefore(p, keepDepth);
        p.gl.glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 4, points.data());
        p.gl.glEnable(GL_MAP1_VERTEX_3);
        if (colours) {
          p.gl.glMap1f(GL_MAP1_COLOR_4, 0, 1, 4, 4, colourPoints.data());
          p.gl.glEnable(GL_MAP1_COLOR_4);
        }
        if (mesh) grid.mesh1(p);
        else grid.points1(p);
        keepDepthAfter(p, keepDepth);
        p.gl.glDisable(GL_MAP1_VERTEX_3);
        p.gl.glDisable(GL_MAP1_COLOR_4);
        p.gl.glColor4f(after[0], after[1], after[2], after[3]);
      });
      colourExact_ = true;
    } else {
      // A planar surface over the window's middle (its quads then have one
      // depth plane however they are split), drawn in the current colour.
      std::array<GLfloat, 48> points;
      const float gx = uniform(-0.3f, 0.3f) / spanX(), gy = uniform(-0.3f, 0.3f) / spanY(),
                  z0 = uniform(-0.4f, 0.4f) * depthSpan();
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const size_t at = size_t((j * 4 + i) * 3);
          points[at] = centreX() + (float(i) / 3 - 0.5f) * spanX() * 1.2f + uniform(-0.1f, 0.1f) * spanX();
          points[at + 1] = centreY() + (float(j) / 3 - 0.5f) * spanY() * 1.2f + uniform(-0.1f, 0.1f) * spanY();
          points[at + 2] = z0 + gx * (points[at] - centreX()) * depthSpan() + gy * (points[at + 1] - centreY()) * depthSpan();
        }
      const int segments = between(2, 6);
      std::vector<Vertex> surface(16);
      for (size_t i = 0; i < surface.size(); ++i) {
        surface[i].x = points[i * 3];
        surface[i].y = points[i * 3 + 1];
        surface[i].z = points[i * 3 + 2];
      }
      if (!outlineUnclipped(surface)) return;
      if (polygonLines_) stopLineStipple();
      beforeDraw(true);
      const PartGrid u = partGrid(segments), v = partGrid(segments);
      add("glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, <points>); glEnable(GL_MAP2_VERTEX_3)" +
              PartGrid::meshText2(u, v) + "; glDisable(GL_MAP2_VERTEX_3)",
          [=](Player &p) {
            p.gl.glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, points.data());
            p.gl.glEnable(GL_MAP2_VERTEX_3);
            PartGrid::mesh2(p, u, v);
            p.gl.glDisable(GL_MAP2_VERTEX_3);
          });
    }
    afterDraw();
  }

  // The grid of an evaluated mesh: the parameters i / segments, i from 0 to
  // segments, as the indexes -offset .. segments - offset of a grid of
  // `cells` steps of 1 / segments from offset / segments, so that a mesh
  // reaches beyond either end of its grid (or, half the time, the grid of
  // the whole range).
  struct PartGrid {
    int segments = 1, offset = 0, cells = 1;
    float start() const { return float(offset) / float(segments); }
    float end() const { return float(offset + cells) / float(segments); }
    int first() const { return -offset; }
    int last() const { return segments - offset; }
    std::string gridText() const { return std::to_string(cells) + ", " + num(start()) + ", " + num(end()); }
    std::string meshText1() const {
      return "; glMapGrid1f(" + gridText() + "); glEvalMesh1(GL_LINE, " + std::to_string(first()) + ", " +
             std::to_string(last()) + ")";
    }
    void mesh1(Player &p) const {
      p.gl.glMapGrid1f(cells, start(), end());
      p.gl.glEvalMesh1(GL_LINE, first(), last());
    }
    // A line strip through the same parameters one at a time: glEvalCoord1f
    // over the whole range, glEvalPoint1 over part of it.
    bool whole() const { return offset == 0 && cells == segments; }
    std::string pointsText1() const {
      if (whole())
        return "; glBegin(GL_LINE_STRIP); glEvalCoord1f(i / " + std::to_string(segments) + ") for i in 0.." +
               std::to_string(segments) + "; glEnd()";
      return "; glMapGrid1f(" + gridText() + "); glBegin(GL_LINE_STRIP); glEvalPoint1(i) for i in " +
             std::to_string(first()) + ".." + std::to_string(last()) + "; glEnd()";
    }
    void points1(Player &p) const {
      if (!whole()) p.gl.glMapGrid1f(cells, start(), end());
      p.gl.glBegin(GL_LINE_STRIP);
      for (int i = first(); i <= last(); ++i) {
        if (whole()) p.gl.glEvalCoord1f(float(i) / float(segments));
        else p.gl.glEvalPoint1(i);
      }
      p.gl.glEnd();
    }
    static std::string meshText2(const PartGrid &u, const PartGrid &v) {
      return "; glMapGrid2f(" + u.gridText() + ", " + v.gridText() + "); glEvalMesh2(GL_FILL, " +
             std::to_string(u.first()) + ", " + std::to_string(u.last()) + ", " + std::to_string(v.first()) + ", " +
             std::to_string(v.last()) + ")";
    }
    static void mesh2(Player &p, const PartGrid &u, const PartGrid &v) {
      p.gl.glMapGrid2f(u.cells, u.start(), u.end(), v.cells, v.start(), v.end());
      p.gl.glEvalMesh2(GL_FILL, u.first(), u.last(), v.first(), v.last());
    }
  };
  PartGrid partGrid(int segments) {
    PartGrid grid{segments, 0, segments};
    if (chance(50)) return grid;
    grid.offset = between(0, std::min(2, segments - 1));
    grid.cells = between(1, segments - grid.offset);
    return grid;
  }

  // glReadPixels into a buffer laid out by the pack state the program set
  // (row length, skips, alignment): every element of the buffer is an
  // answer, the ones the read leaves alone too.
  void readSection() {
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
  static WindowPixels windowAsItIs(const GlTable &gl) {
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

  struct PackState {
    int rowLength = 0, skipPixels = 0, skipRows = 0, alignment = 1;
  };

  void packState() {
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

  // The accumulation buffer: a clear, then operations that load, add and
  // scale the colour buffer into it and return it. RETURN writes through
  // the colour write mask, set back to all channels first.
  void accumSection() {
    section("accumulation");
    program_.traits.computedColour = true;
    program_.traits.accumulates = true;
    if (chance(60)) {
      float c[4];
      for (float &v : c) v = uniform(-0.5f, 0.5f);
      accumBound_ = 0.5f;
      accumGain_ = 0;
      add("glClearAccum(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) +
              "); glClear(GL_ACCUM_BUFFER_BIT)",
          [=](Player &p) {
            p.gl.glClearAccum(c[0], c[1], c[2], c[3]);
            p.gl.glClear(GL_ACCUM_BUFFER_BIT);
          });
    }
    // GL leaves an accumulation result outside [-1, 1] undefined: the
    // values keep every sum inside it (colours are at most 1).
    const int ops = between(1, 3);
    for (int i = 0; i < ops; ++i) {
      const Enum op = pickEnum({FUZZ_ENUM(GL_ACCUM), FUZZ_ENUM(GL_LOAD), FUZZ_ENUM(GL_ADD), FUZZ_ENUM(GL_MULT)});
      float value = 0;
      switch (op.value) {
      case GL_LOAD: value = uniform(0.2f, 1.0f); accumBound_ = value; accumGain_ = value; break;
      case GL_ACCUM:
        value = uniform(0, std::max(0.0f, 1.0f - accumBound_));
        accumBound_ += value;
        accumGain_ = accumGain_ > 0 ? std::min(accumGain_, value) : value;
        break;
      case GL_ADD: value = uniform(-1, 1) * std::max(0.0f, 1.0f - accumBound_); accumBound_ += std::fabs(value); break;
      default: value = uniform(0.2f, 1.0f); accumBound_ *= value; accumGain_ *= value; break;
      }
      add(std::string("glAccum(") + op.name + ", " + num(value) + ")",
          [o = op.value, value](Player &p) { p.gl.glAccum(o, value); });
    }
    // The return writes the channels the colour mask opens: now and then
    // all of them.
    if (!colourMaskFull_ && chance(50)) {
      add("glColorMask(1, 1, 1, 1)", [](Player &p) { colourMask(p, 1, 1, 1, 1); });
      colourMaskFull_ = true;
    }
    const float value = uniform(0.5f, 1.5f);
    // The window's edges come back scaled by the gain: the comparison's
    // edge mask looks for fainter jumps.
    if (accumGain_ > 0) program_.traits.returnGain = std::min(program_.traits.returnGain, accumGain_ * value);
    add("glAccum(GL_RETURN, " + num(value) + ")", [value](Player &p) { p.gl.glAccum(GL_RETURN, value); });
    exact_ = false;
  }

  // Images at the raster position: glBitmap, glDrawPixels of RGBA, RGB
  // and luminance bytes and floats under the pixel zoom, glCopyPixels of
  // colour. Fog and texturing stay off for them (Mesa leaves images
  // unfogged and untextured).
  void pixelSection() {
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

  // Polygon offset. GL leaves the depth slope's estimate m (the larger of
  // |dz/dx| and |dz/dy|, or the gradient's length) and the resolvable
  // difference r to the renderer: outside this section the factor is 0, so
  // a draw's depth moves by units * r alone, and the depth comparison
  // allows that many steps more (Traits::offsetSteps). A factor is given
  // only to rectangles of the window view, which lie parallel to the
  // window (m is 0): a second rectangle drawn over a first at the same
  // depth then wins or loses by the sign of the units alone.
  void offsetSection() {
    section("polygon offset");
    // A list drawn before is not drawn again over itself under new offsets.
    ++generation_;
    const int units = pick({-3, -2, -1, 1, 2, 3});
    program_.traits.offsetSteps = std::max(program_.traits.offsetSteps, std::abs(units));
    if (!frustum_ && !(lighting_ && smooth_) && chance(60)) offsetPair(units);
    add("glPolygonOffset(0, " + std::to_string(units) + ")",
        [units](Player &p) { p.gl.glPolygonOffset(0, float(units)); });
    guard();
    // Filled polygons meet line and point offset only with fill offset on
    // (Accepted::OffsetFillFromOtherModes).
    const bool fill = chance(60), line = fill && chance(40), point = fill && chance(40);
    offsetModes(fill, line, point);
    if (nesting_ == 0 && chance(40)) {
      add("glGetFloatv(GL_POLYGON_OFFSET_FACTOR); glGetFloatv(GL_POLYGON_OFFSET_UNITS); glIsEnabled(offsets)",
          [](Player &p) {
            GLfloat factor = -7, units = -7;
            p.gl.glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
            p.gl.glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
            p.answer("polygon offset factor and units", AnswerKind::Float, {factor, units});
            p.answer("polygon offsets enabled", AnswerKind::Exact,
                     {double(p.gl.glIsEnabled(GL_POLYGON_OFFSET_FILL)), double(p.gl.glIsEnabled(GL_POLYGON_OFFSET_LINE)),
                      double(p.gl.glIsEnabled(GL_POLYGON_OFFSET_POINT))});
          });
    }
  }

  void offsetModes(bool fill, bool line, bool point) {
    enable(FUZZ_ENUM(GL_POLYGON_OFFSET_FILL), fill);
    enable(FUZZ_ENUM(GL_POLYGON_OFFSET_LINE), line);
    enable(FUZZ_ENUM(GL_POLYGON_OFFSET_POINT), point);
  }

  // Two overlapping rectangles at object z 0 (one depth under the window
  // view), the second offset, with the depth test on: in GL_FILL, GL_LINE or
  // GL_POINT mode for both faces.
  void offsetPair(int units) {
    const Enum mode = pickEnum({FUZZ_ENUM(GL_FILL), FUZZ_ENUM(GL_FILL), FUZZ_ENUM(GL_LINE), FUZZ_ENUM(GL_POINT)});
    add(std::string("glPolygonMode(GL_FRONT_AND_BACK, ") + mode.name + ")",
        [m = mode.value](Player &p) { p.gl.glPolygonMode(GL_FRONT_AND_BACK, m); });
    polygonLines_ = mode.value != GL_FILL;
    polygonPoints_ = mode.value == GL_POINT;
    if (polygonLines_) stopLineStipple();
    offsetModes(false, false, false);
    const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER), FUZZ_ENUM(GL_GEQUAL)});
    add(std::string("glEnable(GL_DEPTH_TEST); glDepthFunc(") + func.name + ")", [f = func.value](Player &p) {
      p.gl.glEnable(GL_DEPTH_TEST);
      p.gl.glDepthFunc(f);
    });
    // Corners inside the window, the second rectangle over part of the first.
    const float x0 = float(between(2, 14)), y0 = float(between(2, 10));
    const float x1 = x0 + float(between(10, 22)), y1 = y0 + float(between(8, 18));
    const float u0 = x0 + float(between(3, 8)), v0 = y0 + float(between(3, 6));
    const float u1 = std::min(u0 + float(between(8, 20)), float(kWindowWidth - 2)),
                v1 = std::min(v0 + float(between(6, 16)), float(kWindowHeight - 2));
    std::vector<Vertex> corners(4);
    corners[0].x = corners[3].x = x0;
    corners[1].x = corners[2].x = x1;
    corners[0].y = corners[1].y = y0;
    corners[2].y = corners[3].y = y1;
    if (!outlineUnclipped(corners)) return;
    beforeDraw(true);
    float first[4], second[4];
    stepColour(first);
    stepColour(second);
    // Mesa's filled polygons meet any offset mode enabled
    // (Accepted::OffsetFillFromOtherModes): in GL_FILL mode line and point
    // offset are on only with fill offset.
    const bool fill = chance(70), line = mode.value == GL_FILL ? fill && chance(50) : chance(60),
               point = mode.value == GL_FILL ? fill && chance(50) : chance(60);
    const float factor = pick({-2.0f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 2.0f});
    add("glColor4f(" + num(first[0]) + ", " + num(first[1]) + ", " + num(first[2]) + ", " + num(first[3]) +
            "); glRectf(" + num(x0) + ", " + num(y0) + ", " + num(x1) + ", " + num(y1) + ")",
        [=](Player &p) {
          p.gl.glColor4fv(first);
          rectangle(p, x0, y0, x1, y1);
        });
    offsetModes(fill, line, point);
    add("glPolygonOffset(" + num(factor) + ", " + std::to_string(units) + "); glColor4f(" + num(second[0]) + ", " +
            num(second[1]) + ", " + num(second[2]) + ", " + num(second[3]) + "); glRectf(" + num(u0) + ", " +
            num(v0) + ", " + num(u1) + ", " + num(v1) + ")",
        [=](Player &p) {
          p.gl.glPolygonOffset(factor, float(units));
          p.gl.glColor4fv(second);
          rectangle(p, u0, v0, u1, v1);
        });
    colourExact_ = true;
    afterDraw();
  }

  static void rectangle(Player &p, float x0, float y0, float x1, float y1) {
    if (!p.departs(Accepted::RectangleIsAPolygon)) return p.gl.glRectf(x0, y0, x1, y1);
    p.gl.glBegin(GL_POLYGON);
    p.gl.glVertex2f(x0, y0);
    p.gl.glVertex2f(x1, y0);
    p.gl.glVertex2f(x1, y1);
    p.gl.glVertex2f(x0, y1);
    p.gl.glEnd();
  }

  // Pixel transfer: colour and depth scales and biases, the colour maps,
  // the index shift and offset and the stencil map, met by every image
  // drawn, copied, read or made a texture after. Scales stay at most 1 and
  // maps are read only from exact colours (see colourMapGuard), so what two
  // renderers' frame buffers differ by is never made larger.
  void transferSection() {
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

  void transfer(Enum pname, float value) {
    if (pname.value != GL_MAP_STENCIL && pname.value != GL_DEPTH_SCALE && pname.value != GL_DEPTH_BIAS)
      colourTransferSet_ = true;
    add(std::string("glPixelTransferf(") + pname.name + ", " + num(value) + ")",
        [pname = pname.value, value](Player &p) { p.gl.glPixelTransferf(pname, value); });
  }

  void pixelMap(Enum map, std::shared_ptr<std::vector<GLfloat>> values) {
    std::string text = std::string("glPixelMapfv(") + map.name + ", " + std::to_string(values->size()) + ", {";
    for (size_t i = 0; i < values->size(); ++i) text += (i ? ", " : "") + num((*values)[i]);
    add(text + "})", [m = map.value, values](Player &p) {
      p.gl.glPixelMapfv(m, GLsizei(values->size()), values->data());
    });
  }

  void transferQueries() {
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
  void copyTransferGuard() {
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
  void colourMapGuard(bool sourceExact) {
    if (!mapColour_ || sourceExact) return;
    mapColour_ = false;
    transfer(FUZZ_ENUM(GL_MAP_COLOR), 0);
    guard();
  }

  // The unpack modes for one image: row length, skips, alignment and (for
  // bitmaps) the bit order, set before it and back to the defaults after.
  struct UnpackState {
    int rowLength = 0, skipPixels = 0, skipRows = 0, alignment = 1;
    bool lsbFirst = false;
  };
  UnpackState randomUnpack(int width) {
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
  static size_t unpackedStride(const UnpackState &s, int width, int components, int size) {
    const int length = s.rowLength > 0 ? s.rowLength : width;
    if (size == 0) return size_t(s.alignment * ((length + 8 * s.alignment - 1) / (8 * s.alignment)));
    if (size >= s.alignment) return size_t(size * components * length);
    return size_t(s.alignment * ((size * components * length + s.alignment - 1) / s.alignment));
  }
  // Bytes the image needs under s: height such rows past the skips.
  static size_t unpackedBytes(const UnpackState &s, int width, int height, int components, int size) {
    const size_t stride = unpackedStride(s, width, components, size);
    const size_t last = size == 0 ? size_t((s.skipPixels + width + 7) / 8) : size_t((s.skipPixels + width) * components * size);
    return stride * size_t(s.skipRows + height) + last + size_t(s.alignment);
  }
  static std::string unpackText(const UnpackState &s) {
    return "glPixelStorei(GL_UNPACK_ROW_LENGTH, " + std::to_string(s.rowLength) + "); glPixelStorei(GL_UNPACK_SKIP_PIXELS, " +
           std::to_string(s.skipPixels) + "); glPixelStorei(GL_UNPACK_SKIP_ROWS, " + std::to_string(s.skipRows) +
           "); glPixelStorei(GL_UNPACK_ALIGNMENT, " + std::to_string(s.alignment) +
           "); glPixelStorei(GL_UNPACK_LSB_FIRST, " + (s.lsbFirst ? "1" : "0") + ")";
  }
  static void setUnpack(Player &p, const UnpackState &s) {
    p.gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, s.rowLength);
    p.gl.glPixelStorei(GL_UNPACK_SKIP_PIXELS, s.skipPixels);
    p.gl.glPixelStorei(GL_UNPACK_SKIP_ROWS, s.skipRows);
    p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, s.alignment);
    p.gl.glPixelStorei(GL_UNPACK_LSB_FIRST, s.lsbFirst);
  }
  static void resetUnpack(Player &p) {
    UnpackState defaults;
    setUnpack(p, defaults);
  }

  // An image through the unpack modes at the raster position: colour bytes
  // or floats, stencil indices or depths (each through the transfer state),
  // or a bitmap.
  void unpackedImage() {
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
  static bool drawColourMapped(Player &p, int w, int h, std::vector<GLfloat> rgba) {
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
  static void textureMatrixAgain(Player &p) {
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
  // The colour transfer at the identity and the unpack and pack modes at
  // their defaults, inside the caller's pushes.
  static void identityTransfer(Player &p) {
    p.gl.glPixelTransferi(GL_MAP_COLOR, 0);
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) p.gl.glPixelTransferf(scale, 1);
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) p.gl.glPixelTransferf(bias, 0);
    for (GLenum pname : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                         GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES})
      p.gl.glPixelStorei(pname, 0);
    p.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  // The RGBA components of an image of format (GL_RGBA, GL_RGB,
  // GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RED or GL_ALPHA) as GL unpacks
  // it under s: bytes of unsigned bytes or of floats.
  static std::vector<GLfloat> unpackedRgba(const GLubyte *bytes, bool floats, GLenum format, const UnpackState &s,
                                           int w, int h) {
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

  // Stencil indices through the index shift and offset and the stencil
  // map, as GL's transfer makes them of indices drawn.
  static void transferStencil(Player &p, std::vector<GLubyte> *indices) {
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
  void copyDepthOrStencil() {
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
  static bool drawDepthTransferred(Player &p, int x, int y, int w, int h) {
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

  void zoom() {
    if (!chance(50)) return;
    const float zx = pick({1.0f, 2.0f, -1.0f, 1.0f / 3, 4.0f / 3, -2.0f / 3, 3.0f}),
                zy = pick({1.0f, 2.0f, -1.0f, 2.0f / 3, -4.0f / 3, 5.0f / 3});
    add("glPixelZoom(" + num(zx) + ", " + num(zy) + ")", [zx, zy](Player &p) { p.gl.glPixelZoom(zx, zy); });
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

  GeneratorOptions options_;
  Program program_;
  bool frustum_ = false;
  float eyeDistance_ = 3, near_ = 1, far_ = 3;
  // The projection's box: glOrtho's or glFrustum's left, right, bottom,
  // top and near.
  struct View {
    float l, r, b, t, n;
  } view_{0, kWindowWidth, 0, kWindowHeight, -1};
  Matrix modelview_ = Matrix::identity();
  // The generator's record of the state an attribute pop brings back.
  struct Tracked {
    Matrix modelview;
    bool lighting, fog, on2D, on1D, envDecal, blend, smooth, logicOp, stencilIncr, stencilSteps, stencilInvert,
        colourExact, polygonLines, polygonPoints, lineStipple, polygonStipple, colourMaskFull;
    unsigned clipPlanes;
    Materials materials;
    bool mapColour, mapStencil, stencilGrows, colourTransferSet;
    std::map<GLuint, TextureInfo> objects2D, objects1D;
  };
  Tracked tracked() const {
    return {modelview_, lighting_,    fog_,         on2D_,        on1D_,     envDecal_,  blend_,     smooth_,
            logicOp_,   stencilIncr_, stencilSteps_, stencilInvert_, colourExact_, polygonLines_, polygonPoints_,
            lineStipple_, polygonStipple_, colourMaskFull_, clipPlanes_,
            materials_, mapColour_,   mapStencil_,  stencilGrows_, colourTransferSet_, objects2D_, objects1D_};
  }
  void restore(const Tracked &t, bool matrix) {
    if (matrix) modelview_ = t.modelview;
    lighting_ = t.lighting;
    fog_ = t.fog;
    on2D_ = t.on2D;
    on1D_ = t.on1D;
    envDecal_ = t.envDecal;
    objects2D_ = t.objects2D;
    objects1D_ = t.objects1D;
    blend_ = t.blend;
    wideNow_ = wideLines_; // a pop may bring a wide line back
    smooth_ = t.smooth;
    logicOp_ = t.logicOp;
    stencilIncr_ = t.stencilIncr;
    stencilSteps_ = t.stencilSteps;
    stencilInvert_ = t.stencilInvert;
    colourExact_ = t.colourExact;
    polygonLines_ = t.polygonLines;
    polygonPoints_ = t.polygonPoints;
    lineStipple_ = t.lineStipple;
    polygonStipple_ = t.polygonStipple;
    colourMaskFull_ = t.colourMaskFull;
    clipPlanes_ = t.clipPlanes;
    materials_ = t.materials;
    mapColour_ = t.mapColour;
    mapStencil_ = t.mapStencil;
    stencilGrows_ = t.stencilGrows;
    colourTransferSet_ = t.colourTransferSet;
    ++generation_;
  }

  struct ReplayableList {
    std::string signature;
    int increments = 0;
  };
  std::map<GLuint, ReplayableList> replayable_;
  GLuint nextList_ = 1;
  int nesting_ = 0;
  bool compilingList_ = false; // inside a list section's bodies
  float generatedSteepness_ = 0; // texture units per object unit of the steepest generation plane enabled
  // Bumped whenever the state changes in ways the signature cannot see (a
  // projection, a pop).
  int generation_ = 0;
  bool on2D_ = false, on1D_ = false, envDecal_ = false;
  GLuint bound2D_ = 0, bound1D_ = 0;
  std::map<GLuint, TextureInfo> objects2D_, objects1D_;
  int pushes_ = 0;
  PackState pack_;
  // The colour write mask holds every channel.
  bool colourMaskFull_ = true;
  // The largest magnitude the accumulation buffer may hold.
  float accumBound_ = 0;
  // Texture coordinate generation was turned on (its planes keep the
  // texture spread of then).
  bool generatedCoordinates_ = false;
  // The smallest factor the accumulation buffer holds a colour of the
  // window by (0 after a clear: none held).
  float accumGain_ = 0;
  bool exact_ = true, lighting_ = false, fog_ = false, blend_ = false, smooth_ = true,
       logicOp_ = false, stencilIncr_ = false;
  // The current colour is one of the exact steps; the draw being made keeps
  // the colour buffer's colours on them.
  bool colourExact_ = true, drawExact_ = true;
  // Some face is drawn as lines or points (glPolygonMode); some face is
  // drawn as points; lines are stippled.
  bool polygonLines_ = false, polygonPoints_ = false, lineStipple_ = false;
  bool polygonStipple_ = false; // GL_POLYGON_STIPPLE is on
  bool wideLines_ = false; // a line width above 1 was ever set
  bool wideNow_ = false;   // the line width may be above 1
  unsigned clipPlanes_ = 0; // the user clip planes enabled, by bit
  Materials materials_;
  // Pixel transfer: the colour and stencil maps are on; the index shift or
  // offset raises stencil indices.
  bool mapColour_ = false, mapStencil_ = false, stencilGrows_ = false;
  // A colour scale, bias, index shift or offset or GL_MAP_COLOR may be set.
  bool colourTransferSet_ = false;
  int stencilIncrementsLeft_ = kStencilIncrements;
  // The stencil operations increment or decrement, or invert; the stencil
  // buffer may hold inverted values (since its last clear).
  bool stencilSteps_ = false, stencilInvert_ = false, stencilInverted_ = false;
};

} // namespace

Program generateProgram(uint32_t seed, const GeneratorOptions &options) { return Generator(seed, options).run(); }

} // namespace fuzz
