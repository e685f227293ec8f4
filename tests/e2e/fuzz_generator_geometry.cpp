// Where vertices lie and what they carry: positions in the view, outlines
// and rails, the checks that keep a primitive's pixels defined, and the
// state set before and after a draw.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fuzz::rgba {

void Generator::stepColour(float *c) {
  c[0] = stepOf(kRedSteps);
  c[1] = stepOf(kGreenSteps);
  c[2] = stepOf(kBlueSteps);
  c[3] = float(below(9)) / 8.0f;
}

// The corners of glRect from a to b at z 0, in the order GL draws them.
std::vector<Vertex> Generator::rectCorners(const Vertex &a, const Vertex &b) {
  std::vector<Vertex> corners(4);
  corners[0].x = corners[3].x = a.x;
  corners[1].x = corners[2].x = b.x;
  corners[0].y = corners[1].y = a.y;
  corners[2].y = corners[3].y = b.y;
  for (Vertex &corner : corners) corner.z = 0;
  return corners;
}

// A position in the current view: window pixels (with a margin outside)
// or the unit box under the frustum.
void Generator::position(Vertex *v) {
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

// Moves every vertex along object z to the eye depth of the first; false
// where the modelview hardly lets z change the eye depth.
bool Generator::atOneEyeDepth(std::vector<Vertex> *vs) {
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
bool Generator::coversPixelsTwice(GLenum mode, size_t n) const {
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
std::vector<Vertex> Generator::convexOutline(int count) {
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
std::vector<Vertex> Generator::rails(int pairs) {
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
bool Generator::outlineUnclipped(const std::vector<Vertex> &vs) {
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

// A stippled segment's pattern starts at its first fragment, so a renderer
// that draws one more or one fewer there moves the whole pattern along.
// Near its pixel's diamond the first vertex leaves that fragment to the
// renderer; so does a first vertex a hair past a pixel centre along the
// segment, which Mesa leaves out (within its sub-pixel grid) where GL
// draws it, and the float error of a rotated or scaled modelview puts a
// vertex meant for a centre on either side of it. Each segment starts
// kStippleLeadIn before a pixel centre inside the window, along its major
// axis toward its second vertex: the segment passes that centre, and its
// first vertex lies deep in that pixel's diamond (moved there through the
// window view's modelview). False where the view is a frustum or the
// modelview does not turn back.
bool Generator::stippleStartsBeforeCentres(std::vector<Vertex> *vs) {
  if (frustum_) return false;
  const float *m = modelview_.m;
  const float det = m[0] * m[5] - m[4] * m[1];
  if (std::fabs(det) < 1e-3f) return false;
  // Eye x (row 0) or y (row 1) of a vertex: its window coordinate.
  const auto eye = [m](const Vertex &v, int row) {
    return m[row] * v.x + m[4 + row] * v.y + m[8 + row] * v.z + m[12 + row];
  };
  for (size_t i = 0; i + 1 < vs->size(); i += 2) {
    Vertex &v = (*vs)[i];
    const Vertex &end = (*vs)[i + 1];
    float cx = std::clamp(std::floor(eye(v, 0)), 1.0f, float(kWindowWidth - 2)) + 0.5f;
    float cy = std::clamp(std::floor(eye(v, 1)), 1.0f, float(kWindowHeight - 2)) + 0.5f;
    const float dx = eye(end, 0) - cx, dy = eye(end, 1) - cy;
    const float major = std::max(std::fabs(dx), std::fabs(dy));
    if (major > 0) {
      cx -= kStippleLeadIn * dx / major;
      cy -= kStippleLeadIn * dy / major;
    }
    const float rx = cx - (m[8] * v.z + m[12]), ry = cy - (m[9] * v.z + m[13]);
    v.x = (m[5] * rx - m[4] * ry) / det;
    v.y = (m[0] * ry - m[1] * rx) / det;
  }
  return true;
}

// Line stipple off before lines whose pattern would run on from segment
// to segment.
void Generator::stopLineStipple() {
  if (!lineStipple_) return;
  lineStipple_ = false;
  enable(FUZZ_ENUM(GL_LINE_STIPPLE), false);
  guard();
}

// GL stipples polygons only where they are filled; Mesa stipples the
// outlines and points too while the two faces' modes differ
// (Accepted::StippledOutlines): polygon stipple off before them.
void Generator::stopPolygonStipple() {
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
void Generator::narrowLinesWhereEndsFade() {
  if (!wideNow_ || !(blend_ || lighting_)) return;
  add("glLineWidth(1)", [](Player &p) { p.gl.glLineWidth(1); });
  guard();
  wideNow_ = false;
}

void Generator::beforeDraw(bool exactColours) {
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
void Generator::attributes(std::vector<Vertex> &vs, VertexForm *form, bool affine) {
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

std::string Generator::vertexText(const Vertex &v, const VertexForm &form) {
  std::string t;
  if (form.colour)
    t += "glColor4f(" + num(v.colour[0]) + ", " + num(v.colour[1]) + ", " + num(v.colour[2]) + ", " +
         num(v.colour[3]) + "); ";
  if (form.normal) t += "glNormal3f(" + num(v.normal[0]) + ", " + num(v.normal[1]) + ", " + num(v.normal[2]) + "); ";
  if (form.tex) t += "glTexCoord2f(" + num(v.tex[0]) + ", " + num(v.tex[1]) + "); ";
  return t + "glVertex3f(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ");";
}

void Generator::afterDraw() {
  if (!drawExact_) exact_ = false;
  if (stencilIncr_) --stencilIncrementsLeft_;
  if (stencilIncrementsLeft_ <= 0 && stencilIncr_) {
    // No more increments: the stencil operations go back to KEEP.
    keepStencil();
  }
}

void Generator::keepStencil() {
  stencilIncr_ = stencilSteps_ = stencilInvert_ = false;
  add("glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP)", [](Player &p) { p.gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP); });
  guard();
}

} // namespace fuzz::rgba
