// Edge flags, outlines cut by a user plane, fans that turn over: independent
// triangles, quads, polygons and rectangles drawn as outlines or points with
// edge flags given before glBegin, inside it or from an array, some cut by a
// user clip plane through them (the reference is given them cut:
// Accepted::OutlinesCutForTheReference); or, with both faces filled, a fan
// or strip whose triangles face both ways and reach out of the view volume.
// The current edge flag is left on after it (Accepted::EdgeFlagsOnStrips).
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzz::rgba {

void Generator::edgeSection() {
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

void Generator::flaggedRect(bool flag) {
  if (frustum_ || (lighting_ && smooth_)) return;
  Vertex a, b;
  position(&a);
  position(&b);
  std::vector<Vertex> corners = rectCorners(a, b);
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
std::vector<Generator::FlaggedVertex> Generator::cutPolygon(const std::vector<FlaggedVertex> &in,
                                                          const float plane[4], float nearest) {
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

void Generator::flaggedPolygons(bool before) {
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
void Generator::turningSection() {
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

} // namespace fuzz::rgba
