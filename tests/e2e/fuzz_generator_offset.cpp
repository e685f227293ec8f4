// Polygon offset: pairs of primitives at one depth, one offset.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fuzz::rgba {

// Polygon offset. GL leaves the depth slope's estimate m (the larger of
// |dz/dx| and |dz/dy|, or the gradient's length) and the resolvable
// difference r to the renderer: outside this section the factor is 0, so
// a draw's depth moves by units * r alone, and the depth comparison
// allows that many steps more (Traits::offsetSteps). A factor is given
// only to rectangles of the window view, which lie parallel to the
// window (m is 0): a second rectangle drawn over a first at the same
// depth then wins or loses by the sign of the units alone.
void Generator::offsetSection() {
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

void Generator::offsetModes(bool fill, bool line, bool point) {
  enable(FUZZ_ENUM(GL_POLYGON_OFFSET_FILL), fill);
  enable(FUZZ_ENUM(GL_POLYGON_OFFSET_LINE), line);
  enable(FUZZ_ENUM(GL_POLYGON_OFFSET_POINT), point);
}

// Two overlapping rectangles at object z 0 (one depth under the window
// view), the second offset, with the depth test on: in GL_FILL, GL_LINE or
// GL_POINT mode for both faces.
void Generator::offsetPair(int units) {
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

void Generator::rectangle(Player &p, float x0, float y0, float x1, float y1) {
  if (!p.departs(Accepted::RectangleIsAPolygon)) return p.gl.glRectf(x0, y0, x1, y1);
  p.gl.glBegin(GL_POLYGON);
  p.gl.glVertex2f(x0, y0);
  p.gl.glVertex2f(x1, y0);
  p.gl.glVertex2f(x1, y1);
  p.gl.glVertex2f(x0, y1);
  p.gl.glEnd();
}

} // namespace fuzz::rgba
