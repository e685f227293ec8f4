// What every section of the RGBA program generator shares: the numbers
// that keep a program clear of what GL leaves to the renderer, the model of
// a vertex and a matrix, and small steps several sections play.
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "fuzz_generator.h"
#include "fuzz_program.h"

namespace fuzz::rgba {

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
// How far before a pixel centre, along the major axis, a stippled segment
// starts (see Generator::stippleStartsBeforeCentres): well past Mesa's
// sub-pixel grid and a modelview's float error, well inside the diamond.
constexpr float kStippleLeadIn = 0.125f;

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
inline void colourMask(Player &p, bool r, bool g, bool b, bool a) {
  p.gl.glColorMask(r, g, b, a && !p.departs(Accepted::NoAlphaPlanes));
}

// A draw that leaves the depth buffer as it was: its fragments still meet
// the depth test, against the depths drawn before it (see
// Generator::coversPixelsTwice).
inline void keepDepthBefore(Player &p, bool on) {
  if (!on) return;
  p.gl.glPushAttrib(GL_DEPTH_BUFFER_BIT);
  p.gl.glDepthMask(GL_FALSE);
}
inline void keepDepthAfter(Player &p, bool on) {
  if (on) p.gl.glPopAttrib();
}
inline std::string keptDepthText(const std::string &draw, bool on) {
  return on ? "glPushAttrib(GL_DEPTH_BUFFER_BIT); glDepthMask(GL_FALSE)\n    " + draw + "\n    glPopAttrib()" : draw;
}

// The materials of both faces as the program set them, from GL's
// defaults.
// Mesa holds glBitmap's fragments back and draws them at its next draw
// or flush, under the state of then; GL draws them at the call. The
// reference flushes after each bitmap (a compiled bitmap is drawn at once).
inline void bitmap(Player &p, GLsizei w, GLsizei h, float xorig, float yorig, float xmove, float ymove,
                   const GLubyte *bits) {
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

} // namespace fuzz::rgba
