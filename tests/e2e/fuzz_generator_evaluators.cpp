// One- and two-dimensional evaluators, their grids and meshes.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace fuzz::rgba {

// Evaluators: a cubic curve (vertex map, and under the orthographic view
// a colour map) through glEvalMesh1, glEvalCoord1f or glEvalPoint1, or a bicubic
// surface of vertices through glEvalMesh2.
void Generator::evaluatorSection() {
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

Generator::PartGrid Generator::partGrid(int segments) {
  PartGrid grid{segments, 0, segments};
  if (chance(50)) return grid;
  grid.offset = between(0, std::min(2, segments - 1));
  grid.cells = between(1, segments - grid.offset);
  return grid;
}

} // namespace fuzz::rgba
