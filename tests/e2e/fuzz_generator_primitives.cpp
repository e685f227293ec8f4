// Primitives drawn between glBegin and glEnd, and rectangles.
#include "fuzz_generator_sections.h"

#include <string>
#include <vector>

namespace fuzz::rgba {

void Generator::drawSection() {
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
  if (lineStipple_ && mode.value == GL_LINES && !stippleStartsBeforeCentres(&vs)) stopLineStipple();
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

void Generator::rectSection() {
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
  std::vector<Vertex> corners = rectCorners(a, b);
  if (!outlineUnclipped(corners)) return;
  beforeDraw(true);
  add("glRectf(" + num(a.x) + ", " + num(a.y) + ", " + num(b.x) + ", " + num(b.y) + ")",
      [a, b](Player &p) { playRect(p, a, b); });
  afterDraw();
}

} // namespace fuzz::rgba
