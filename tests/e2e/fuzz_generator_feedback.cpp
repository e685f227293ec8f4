// Feedback runs: primitives, rectangles, markers and raster positions kept
// where the renderer has nothing to choose, and the reference's answer
// rebuilt as GL's items.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace fuzz::rgba {

// The vertices of a feedback primitive: polygons pulled well inside the
// view (see Accepted::FeedbackPolygonsUnclipped), points and lines over
// the whole view and past it. Triangle and quad strips are left out: GL
// names the vertices of each of their triangles and quads but leaves the
// order feedback writes them in to the renderer (Mesa writes an odd strip
// triangle as i + 1, i, i + 2, keeping its facing).
Generator::FeedbackPart Generator::feedbackPrimitive() {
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
void Generator::startInsideView(FeedbackPart *part) const {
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
bool Generator::deviceCoordinates(const Vertex &v, float *xn, float *yn, float *zn) const {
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
bool Generator::wellInsideView(const Vertex &v) const {
  float xn, yn, zn;
  if (!deviceCoordinates(v, &xn, &yn, &zn)) return false;
  constexpr float kInside = 0.9f;
  return std::fabs(xn) < kInside && std::fabs(yn) < kInside && std::fabs(zn) < kInside;
}

// The vertices' window positions under the generator's matrices (false
// when one lies behind the eye).
bool Generator::windowPositions(const std::vector<Vertex> &vs, std::vector<std::pair<float, float>> *at) const {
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
bool Generator::pointsMayOverlap(const std::vector<Vertex> &vs) const {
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
bool Generator::hasNarrowCorner(GLenum mode, const std::vector<Vertex> &vs) const {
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

void Generator::feedbackVertex(const GlTable &gl, const Vertex &v) {
  gl.glColor4fv(v.colour);
  gl.glNormal3fv(v.normal);
  gl.glTexCoord2fv(v.tex);
  gl.glVertex3f(v.x, v.y, v.z);
}

// Draws a part; polygons with the user clip planes off.
void Generator::drawFeedbackPart(const GlTable &gl, const FeedbackPart &part, bool rectAsPolygon) {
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

std::string Generator::feedbackPartText(const FeedbackPart &part) {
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
std::vector<float> Generator::referenceFeedback(const GlTable &gl, GLenum type,
                                                const std::vector<FeedbackPart> &parts) {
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
void Generator::feedbackSection() {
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

} // namespace fuzz::rgba
