#include "index_fuzz_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_generator.h"
#include "index_fuzz_accepted.h"
#include "index_fuzz_steps.h"

namespace fuzz {
namespace {

constexpr int kIndexMax = (1 << kIndexBits) - 1;
// The fog index is at most this, and vertex indexes at most kIndexMax less
// the program's fog index top, so a fogged index stays within the buffer.
constexpr int kFogIndexTop = 96;
// Object z of drawn geometry; the view box lies one to three units in front
// of the eye (object z 0 at eye z -2), so fog's eye distance is 1.2 .. 2.8.
constexpr float kDepthRange = 0.8f, kEyeZ = -2, kNear = 1, kFar = 3;
constexpr float kNearestEye = -kEyeZ - kDepthRange, kFarthestEye = -kEyeZ + kDepthRange;
constexpr float kExtent = 0.95f;
// No corner of a quad, quad strip or polygon lies further from the origin
// on either axis.
constexpr float kReach = 1.4f;
constexpr int kMinSections = 6, kMaxSections = 14;
constexpr int kWidestPoint = 4, kWidestLine = 3;
constexpr int kStencilValues = 8;
constexpr int kLists = 3;
// The list that sets the current index (past the lists of draws).
constexpr GLuint kCurrentIndexList = 10;
// The largest image side drawn, copied or read.
constexpr int kImageSide = 12;

struct Vertex {
  float x = 0, y = 0, z = 0, index = 0;
  float normal[3] = {0, 0, 1};
};

// How a vertex's index is given.
enum class IndexCall { F, D, I, S, Ub, Fv, Dv, Iv, Sv, Ubv };

struct Primitive {
  Enum mode;
  std::vector<Vertex> vertices;
  bool oneDepth = true; // every vertex at one z
};

class Generator : ProgramBuilder {
public:
  explicit Generator(uint32_t seed) : ProgramBuilder(seed) {}

  Program run() {
    program_.traits.width = kWindowWidth;
    program_.traits.height = kWindowHeight;
    fogIndexTop_ = between(0, kFogIndexTop);
    vertexTop_ = kIndexMax - fogIndexTop_;
    setUp();
    const int sections = between(kMinSections, kMaxSections);
    for (int i = 0; i < sections; ++i) randomSection();
    return std::move(program_);
  }

private:
  // ---- set-up: viewport, the shifted projection, buffers cleared
  void setUp() {
    section("set-up", true);
    add("glViewport(0, 0, " + std::to_string(kWindowWidth) + ", " + std::to_string(kWindowHeight) + ")",
        [](Player &p) { p.gl.glViewport(0, 0, kWindowWidth, kWindowHeight); });
    add("glMatrixMode(GL_PROJECTION); glLoadIdentity(); glOrtho(-1, 1, -1, 1, 1, 3); "
        "glMatrixMode(GL_MODELVIEW); glLoadIdentity(); glTranslatef(0, 0, -2)",
        [](Player &p) {
          p.gl.glMatrixMode(GL_PROJECTION);
          p.gl.glLoadIdentity();
          // The edge mask's plays move the whole image by a part of a pixel.
          p.gl.glTranslatef(2 * p.shiftX / kWindowWidth, 2 * p.shiftY / kWindowHeight, 0);
          p.gl.glOrtho(-1, 1, -1, 1, kNear, kFar);
          p.gl.glMatrixMode(GL_MODELVIEW);
          p.gl.glLoadIdentity();
          p.gl.glTranslatef(0, 0, kEyeZ);
        });
    add("glDisable(GL_DITHER)", [](Player &p) { p.gl.glDisable(GL_DITHER); });
    add("glPixelStorei(GL_UNPACK_ALIGNMENT, 1); glPixelStorei(GL_PACK_ALIGNMENT, 1)", [](Player &p) {
      p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      p.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    });
    clear(true);
  }

  void randomSection() {
    if (chance(10)) return currentIndexSection();
    switch (below(12)) {
    case 0: case 1: case 2: drawSection(); break;
    case 3: shadingSection(); break;
    case 4: fragmentSection(); break;
    case 5: rasterSection(); break;
    case 6: lightingSection(); break;
    case 7: fogSection(); break;
    case 8: if (chance(30)) indexValuesSection(); else pixelSection(); break;
    case 9: listSection(); break;
    case 10: querySection(); break;
    default:
      if (chance(50)) accumSection();
      else if (chance(50)) flagOffLinesSection();
      else {
        section("clear");
        clear(false);
      }
    }
  }

  // ---- indexes
  // A vertex index within [0, vertexTop_]; with a fraction unless fractions
  // are held back.
  float vertexIndex() {
    float i = float(between(0, vertexTop_));
    if (!pending(IndexPending::IndexRounding) && chance(50) && i < float(vertexTop_))
      i += pick({0.25f, 0.3f, 0.6f, 0.75f});
    return i;
  }
  static bool integral(float v) { return v == std::floor(v); }

  // glIndex in one of its forms (the integer ones for whole indexes only).
  void indexCall(float index, std::string *text, std::vector<std::function<void(Player &)>> *calls) {
    IndexCall call = pick({IndexCall::F, IndexCall::D, IndexCall::Fv, IndexCall::Dv});
    if (integral(index))
      call = pick({IndexCall::F, IndexCall::D, IndexCall::I, IndexCall::S, IndexCall::Ub, IndexCall::Fv,
                   IndexCall::Dv, IndexCall::Iv, IndexCall::Sv, IndexCall::Ubv});
    const std::string v = num(index);
    static const char *const names[] = {"glIndexf", "glIndexd", "glIndexi", "glIndexs", "glIndexub",
                                        "glIndexfv", "glIndexdv", "glIndexiv", "glIndexsv", "glIndexubv"};
    const bool vector = call >= IndexCall::Fv;
    *text += std::string(names[int(call)]) + (vector ? "(&(value){" + v + "}); " : "(" + v + "); ");
    calls->push_back([call, index](Player &p) {
      const GLfloat f = index;
      const GLdouble d = index;
      const GLint i = GLint(index);
      const GLshort s = GLshort(index);
      const GLubyte ub = GLubyte(index);
      switch (call) {
      case IndexCall::F: p.gl.glIndexf(f); break;
      case IndexCall::D: p.gl.glIndexd(d); break;
      case IndexCall::I: p.gl.glIndexi(i); break;
      case IndexCall::S: p.gl.glIndexs(s); break;
      case IndexCall::Ub: p.gl.glIndexub(ub); break;
      case IndexCall::Fv: p.gl.glIndexfv(&f); break;
      case IndexCall::Dv: p.gl.glIndexdv(&d); break;
      case IndexCall::Iv: p.gl.glIndexiv(&i); break;
      case IndexCall::Sv: p.gl.glIndexsv(&s); break;
      case IndexCall::Ubv: p.gl.glIndexubv(&ub); break;
      }
    });
  }

  // ---- geometry
  // A primitive of a random mode. Polygons of more than three vertices are
  // convex and planar and take indexes affine in position: GL leaves how
  // such a polygon's values are interpolated to the renderer otherwise.
  Primitive primitive() {
    return primitiveOf(pickEnum({FUZZ_ENUM(GL_POINTS), FUZZ_ENUM(GL_LINES), FUZZ_ENUM(GL_LINE_STRIP),
                                 FUZZ_ENUM(GL_LINE_LOOP), FUZZ_ENUM(GL_TRIANGLES), FUZZ_ENUM(GL_TRIANGLE_STRIP),
                                 FUZZ_ENUM(GL_TRIANGLE_FAN), FUZZ_ENUM(GL_QUADS), FUZZ_ENUM(GL_QUAD_STRIP),
                                 FUZZ_ENUM(GL_POLYGON)}));
  }
  Primitive primitiveOf(Enum mode) {
    Primitive prim;
    prim.mode = mode;
    // Exponential fog meets primitives at one eye depth only.
    const bool flat = fogExponential_ || chance(30);
    const float z0 = uniform(-kDepthRange, kDepthRange) * 0.5f;
    const float zx = flat ? 0 : uniform(-0.3f, 0.3f), zy = flat ? 0 : uniform(-0.3f, 0.3f);
    prim.oneDepth = flat;
    // Corners lie within kReach of the origin, so i0 + ix x + iy y stays
    // within [0, vertexTop_]. While fractions are held back the polygon
    // takes one whole index.
    const bool whole = pending(IndexPending::IndexRounding);
    const float i0 = whole ? float(between(0, vertexTop_)) : float(vertexTop_) * 0.5f;
    const float slope = whole ? 0 : i0 / (2 * kReach);
    const float ix = uniform(-slope, slope), iy = uniform(-slope, slope);
    const bool affine = prim.mode.value == GL_QUADS || prim.mode.value == GL_QUAD_STRIP ||
                        prim.mode.value == GL_POLYGON;
    const float nx = uniform(-0.7f, 0.7f), ny = uniform(-0.7f, 0.7f);
    auto vertex = [&](float x, float y) {
      Vertex v;
      v.x = x;
      v.y = y;
      v.z = z0 + zx * x + zy * y;
      if (affine) {
        // i0 + ix * x + iy * y lies within [0, vertexTop_] for |x|, |y| < 1,
        // a whole index when fractions are held back.
        v.index = i0 + ix * x + iy * y;
        v.normal[0] = nx;
        v.normal[1] = ny;
      } else {
        v.index = vertexIndex();
        v.normal[0] = uniform(-0.7f, 0.7f);
        v.normal[1] = uniform(-0.7f, 0.7f);
      }
      prim.vertices.push_back(v);
    };
    auto point = [&] { vertex(uniform(-kExtent, kExtent), uniform(-kExtent, kExtent)); };
    switch (prim.mode.value) {
    case GL_POINTS: for (int i = between(1, 6); i > 0; --i) point(); break;
    case GL_LINES: for (int i = 2 * between(1, 3); i > 0; --i) point(); break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP: for (int i = between(2, 5); i > 0; --i) point(); break;
    case GL_TRIANGLES: for (int i = 3 * between(1, 2); i > 0; --i) point(); break;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: for (int i = between(3, 6); i > 0; --i) point(); break;
    case GL_QUADS:
    case GL_POLYGON: {
      // Corners at rising angles about a centre: convex.
      const int n = prim.mode.value == GL_QUADS ? 4 : between(3, 7);
      const float cx = uniform(-0.5f, 0.5f), cy = uniform(-0.5f, 0.5f), r = uniform(0.2f, 0.9f);
      std::vector<float> angles;
      for (int i = 0; i < n; ++i) angles.push_back(uniform(0, 6.2831853f));
      std::sort(angles.begin(), angles.end());
      for (float a : angles) vertex(cx + r * std::cos(a), cy + r * std::sin(a));
      break;
    }
    case GL_QUAD_STRIP: {
      // Two upright sides, rising: every quad convex.
      const float x0 = uniform(-kExtent, 0), x1 = uniform(0.1f, kExtent);
      float y0 = uniform(-kExtent, -0.3f), y1 = uniform(-kExtent, -0.3f);
      for (int i = between(2, 4); i > 0; --i) {
        vertex(x0, y0);
        vertex(x1, y1);
        y0 = std::min(kExtent, y0 + uniform(0.1f, 0.6f));
        y1 = std::min(kExtent, y1 + uniform(0.1f, 0.6f));
      }
      break;
    }
    }
    return prim;
  }

  // glBegin/glEnd with an index (and, lit, a normal) at every vertex or,
  // flat-shaded or not, only at some.
  void drawImmediate(const Primitive &prim) {
    std::string text = std::string("glBegin(") + prim.mode.name + "); ";
    std::vector<std::function<void(Player &)>> calls;
    const bool lit = lighting_;
    for (const Vertex &v : prim.vertices) {
      if (lit) {
        text += "glNormal3f(" + num(v.normal[0]) + ", " + num(v.normal[1]) + ", 1); ";
        calls.push_back([v](Player &p) { p.gl.glNormal3f(v.normal[0], v.normal[1], 1); });
      }
      indexCall(v.index, &text, &calls);
      text += "glVertex3f(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "); ";
      calls.push_back([v](Player &p) { p.gl.glVertex3f(v.x, v.y, v.z); });
    }
    text += "glEnd()";
    const GLenum mode = prim.mode.value;
    add(text, [mode, calls](Player &p) {
      p.gl.glBegin(mode);
      for (const auto &call : calls) call(p);
      p.gl.glEnd();
    });
  }

  // The same through client arrays: an index array of a random type,
  // drawn with glDrawArrays, glDrawElements or glArrayElement.
  void drawArrays(const Primitive &prim) {
    // Integer types only for whole indexes (a polygon's affine ones keep
    // their fractions).
    const bool whole = std::all_of(prim.vertices.begin(), prim.vertices.end(),
                                   [](const Vertex &v) { return integral(v.index); });
    const Enum type = whole ? pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_SHORT), FUZZ_ENUM(GL_INT),
                                        FUZZ_ENUM(GL_FLOAT), FUZZ_ENUM(GL_DOUBLE)})
                            : pickEnum({FUZZ_ENUM(GL_FLOAT), FUZZ_ENUM(GL_DOUBLE)});
    auto positions = std::make_shared<std::vector<float>>();
    auto normals = std::make_shared<std::vector<float>>();
    auto indexes = std::make_shared<std::vector<uint8_t>>();
    std::string values;
    for (const Vertex &v : prim.vertices) {
      positions->insert(positions->end(), {v.x, v.y, v.z});
      normals->insert(normals->end(), {v.normal[0], v.normal[1], 1});
      const double index = v.index;
      values += (values.empty() ? "" : ", ") + num(index);
      auto put = [&](auto value) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
        indexes->insert(indexes->end(), bytes, bytes + sizeof value);
      };
      switch (type.value) {
      case GL_UNSIGNED_BYTE: put(GLubyte(index)); break;
      case GL_SHORT: put(GLshort(index)); break;
      case GL_INT: put(GLint(index)); break;
      case GL_FLOAT: put(GLfloat(index)); break;
      default: put(GLdouble(index)); break;
      }
    }
    const int count = int(prim.vertices.size());
    const int how = int(below(3));
    const bool lit = lighting_;
    const GLenum mode = prim.mode.value, indexType = type.value;
    std::string text = std::string("glIndexPointer(") + type.name + ", 0, {" + values + "}); ";
    text += "glVertexPointer(3, GL_FLOAT, 0, positions); ";
    if (lit) text += "glNormalPointer(GL_FLOAT, 0, normals); ";
    text += "glEnableClientState(GL_INDEX_ARRAY, GL_VERTEX_ARRAY" + std::string(lit ? ", GL_NORMAL_ARRAY" : "") + "); ";
    text += how == 0   ? std::string("glDrawArrays(") + prim.mode.name + ", 0, " + std::to_string(count) + ")"
            : how == 1 ? std::string("glDrawElements(") + prim.mode.name + ", " + std::to_string(count) +
                             ", GL_UNSIGNED_INT, 0 .. n-1)"
                       : std::string("glBegin(") + prim.mode.name + "); glArrayElement(0 .. n-1); glEnd()";
    text += "; glDisableClientState(...)";
    add(text, [=](Player &p) {
      p.gl.glIndexPointer(indexType, 0, indexes->data());
      p.gl.glVertexPointer(3, GL_FLOAT, 0, positions->data());
      p.gl.glEnableClientState(GL_INDEX_ARRAY);
      p.gl.glEnableClientState(GL_VERTEX_ARRAY);
      if (lit) {
        p.gl.glNormalPointer(GL_FLOAT, 0, normals->data());
        p.gl.glEnableClientState(GL_NORMAL_ARRAY);
      }
      if (how == 0) p.gl.glDrawArrays(mode, 0, count);
      else if (how == 1) {
        std::vector<GLuint> elements(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) elements[size_t(i)] = GLuint(i);
        p.gl.glDrawElements(mode, count, GL_UNSIGNED_INT, elements.data());
      } else {
        p.gl.glBegin(mode);
        for (int i = 0; i < count; ++i) p.gl.glArrayElement(i);
        p.gl.glEnd();
      }
      p.gl.glDisableClientState(GL_INDEX_ARRAY);
      p.gl.glDisableClientState(GL_VERTEX_ARRAY);
      p.gl.glDisableClientState(GL_NORMAL_ARRAY);
    });
  }

  void drawRect() {
    const float index = vertexIndex();
    float x0 = uniform(-kExtent, kExtent), x1 = uniform(-kExtent, kExtent);
    float y0 = uniform(-kExtent, kExtent), y1 = uniform(-kExtent, kExtent);
    std::string text;
    std::vector<std::function<void(Player &)>> calls;
    indexCall(index, &text, &calls);
    text += "glRectf(" + num(x0) + ", " + num(y0) + ", " + num(x1) + ", " + num(y1) + ")";
    add(text, [=](Player &p) {
      for (const auto &call : calls) call(p);
      p.gl.glRectf(x0, y0, x1, y1);
    });
  }

  // One draw: a primitive, its arrays form or a rectangle (object z 0:
  // one depth).
  void draw(bool *variesInDepth) {
    if (chance(15)) return flaggedDraw(variesInDepth);
    if (chance(15)) {
      drawRect();
      return;
    }
    const Primitive prim = primitive();
    if (!prim.oneDepth) *variesInDepth = true;
    const GLenum m = prim.mode.value;
    if (m == GL_POINTS || m == GL_LINES || m == GL_LINE_STRIP || m == GL_LINE_LOOP || polygonOutlines_)
      drewLines_ = true;
    if (chance(30)) drawArrays(prim);
    else drawImmediate(prim);
  }

  // ---- edge flags and vertices on clip planes
  // A primitive of any mode with edge flags given before glBegin (the
  // current flag, left as the draw leaves it), inside it or from an array;
  // now and then outlined or drawn as points. Sometimes a user clip plane
  // passes exactly through one vertex (position and plane on a coarse
  // binary grid, so the plane value is exactly 0 and GL keeps the vertex)
  // with the others inside it. The polygon mode and the plane are for this
  // draw alone.
  void flaggedDraw(bool *variesInDepth) {
    const bool outlined = chance(30);
    if (outlined) {
      const Enum mode = pickEnum({FUZZ_ENUM(GL_LINE), FUZZ_ENUM(GL_POINT)});
      add(std::string("glPolygonMode(GL_FRONT_AND_BACK, ") + mode.name + ")",
          [m = mode.value](Player &p) { p.gl.glPolygonMode(GL_FRONT_AND_BACK, m); });
    }
    if (chance(60)) {
      const bool flag = chance(50);
      add(std::string("glEdgeFlag(") + (flag ? "GL_TRUE" : "GL_FALSE") + ")",
          [flag](Player &p) { p.gl.glEdgeFlag(flag); });
    }
    Primitive prim = primitive();
    if (!prim.oneDepth) *variesInDepth = true;
    const GLenum m = prim.mode.value;
    drewLines_ = drewLines_ || m == GL_POINTS || m == GL_LINES || m == GL_LINE_STRIP || m == GL_LINE_LOOP ||
                 polygonOutlines_ || outlined;
    const bool affine = m == GL_QUADS || m == GL_QUAD_STRIP || m == GL_POLYGON;
    const bool plane = !affine && chance(40) && planeThroughVertex(&prim);
    // -1: no glEdgeFlag before the vertex; else the flag given.
    std::vector<int> calls;
    for (size_t i = 0; i < prim.vertices.size(); ++i) calls.push_back(chance(35) ? int(below(2)) : -1);
    const bool array = chance(30);
    const bool lit = lighting_;
    std::string text = array ? "glEdgeFlagPointer(0, flags); (index, vertex" + std::string(lit ? ", normal" : "") +
                                   " and edge flag arrays); glDrawArrays(" + prim.mode.name + ", 0, n)"
                             : std::string("glBegin(") + prim.mode.name + ");";
    std::vector<std::function<void(Player &)>> indexCalls;
    for (size_t i = 0; i < prim.vertices.size(); ++i) {
      const Vertex &v = prim.vertices[i];
      std::string vertexText;
      indexCall(v.index, &vertexText, &indexCalls);
      text += std::string(array ? "\n      // " : "\n      ") + (calls[i] >= 0 ? "glEdgeFlag(" + std::to_string(calls[i]) + "); " : "") +
              (lit ? "glNormal3f(" + num(v.normal[0]) + ", " + num(v.normal[1]) + ", 1); " : "") + vertexText +
              "glVertex3f(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ");";
    }
    if (!array) text += "\n    glEnd()";
    add(text, [prim, calls, array, lit, indexCalls](Player &p) {
      const GlTable &gl = p.gl;
      const std::vector<Vertex> &vs = prim.vertices;
      if (!array) {
        gl.glBegin(prim.mode.value);
        for (size_t i = 0; i < vs.size(); ++i) {
          if (calls[i] >= 0) gl.glEdgeFlag(GLboolean(calls[i]));
          if (lit) gl.glNormal3f(vs[i].normal[0], vs[i].normal[1], 1);
          indexCalls[i](p);
          gl.glVertex3f(vs[i].x, vs[i].y, vs[i].z);
        }
        gl.glEnd();
        return;
      }
      // The array's flags: each vertex takes the last flag given up to it,
      // the current one before the first.
      GLboolean current = GL_TRUE;
      gl.glGetBooleanv(GL_EDGE_FLAG, &current);
      std::vector<GLboolean> flags;
      std::vector<GLfloat> positions, normals, indexes;
      for (size_t i = 0; i < vs.size(); ++i) {
        if (calls[i] >= 0) current = GLboolean(calls[i]);
        flags.push_back(current);
        positions.insert(positions.end(), {vs[i].x, vs[i].y, vs[i].z});
        normals.insert(normals.end(), {vs[i].normal[0], vs[i].normal[1], 1});
        indexes.push_back(vs[i].index);
      }
      gl.glVertexPointer(3, GL_FLOAT, 0, positions.data());
      gl.glIndexPointer(GL_FLOAT, 0, indexes.data());
      gl.glEdgeFlagPointer(0, flags.data());
      gl.glEnableClientState(GL_VERTEX_ARRAY);
      gl.glEnableClientState(GL_INDEX_ARRAY);
      gl.glEnableClientState(GL_EDGE_FLAG_ARRAY);
      if (lit) {
        gl.glNormalPointer(GL_FLOAT, 0, normals.data());
        gl.glEnableClientState(GL_NORMAL_ARRAY);
      }
      gl.glDrawArrays(prim.mode.value, 0, GLsizei(vs.size()));
      for (GLenum a : {GL_VERTEX_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY, GL_NORMAL_ARRAY}) gl.glDisableClientState(a);
      // GL leaves the current values the arrays gave indeterminate.
      gl.glEdgeFlag(flags.back());
      gl.glIndexf(vs.back().index);
      gl.glNormal3f(vs.back().normal[0], vs.back().normal[1], 1);
    });
    if (plane) add("glDisable(GL_CLIP_PLANE1)", [](Player &p) { p.gl.glDisable(GL_CLIP_PLANE1); });
    if (outlined)
      add("glPolygonMode(GL_FRONT_AND_BACK, GL_FILL)", [](Player &p) { p.gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); });
  }

  // Moves one vertex onto a grid of 1/1024 and enables clip plane 1
  // through it: a x + b y + d with a, b eighths is exact there. The plane
  // faces the other vertices' centre; when one of them lies on or beyond
  // it (the primitive would be cut to a point) no plane is set (false).
  bool planeThroughVertex(Primitive *prim) {
    std::vector<Vertex> &vs = prim->vertices;
    const size_t k = below(uint32_t(vs.size()));
    Vertex &on = vs[k];
    on.x = std::round(on.x * 1024) / 1024;
    on.y = std::round(on.y * 1024) / 1024;
    float cx = 0, cy = 0;
    for (size_t i = 0; i < vs.size(); ++i)
      if (i != k) cx += vs[i].x - on.x, cy += vs[i].y - on.y;
    if (vs.size() > 1) {
      cx /= float(vs.size() - 1);
      cy /= float(vs.size() - 1);
    } else {
      cx = uniform(-1, 1), cy = uniform(-1, 1);
    }
    const float length = std::hypot(cx, cy);
    if (length < 0.05f) return false;
    const double a = std::round(8 * cx / length) / 8, b = std::round(8 * cy / length) / 8;
    if (a == 0 && b == 0) return false;
    const double d = -(a * on.x + b * on.y);
    for (size_t i = 0; i < vs.size(); ++i)
      if (i != k && a * vs[i].x + b * vs[i].y + d < 0.02) return false;
    add("glClipPlane(GL_CLIP_PLANE1, {" + num(a) + ", " + num(b) + ", 0, " + num(d) + "}); glEnable(GL_CLIP_PLANE1)",
        [a, b, d](Player &p) {
          const GLdouble e[4] = {a, b, 0, d};
          p.gl.glClipPlane(GL_CLIP_PLANE1, e);
          p.gl.glEnable(GL_CLIP_PLANE1);
        });
    return true;
  }

  // The current edge flag turned off: set alone, left by an unfinished fan
  // (two vertices: nothing drawn) or by an array of flags all off whose
  // triangle lies left of the view (GL leaves the current flag after an
  // array open: it is set off again).
  void edgeFlagOff() {
    switch (below(3)) {
    case 0: add("glEdgeFlag(GL_FALSE)", [](Player &p) { p.gl.glEdgeFlag(GL_FALSE); }); break;
    case 1:
      add("glBegin(GL_TRIANGLE_FAN); glEdgeFlag(GL_FALSE); glVertex2f(0.1, 0.1); glVertex2f(0.2, 0.1); glEnd()",
          [](Player &p) {
            p.gl.glBegin(GL_TRIANGLE_FAN);
            p.gl.glEdgeFlag(GL_FALSE);
            p.gl.glVertex2f(0.1f, 0.1f);
            p.gl.glVertex2f(0.2f, 0.1f);
            p.gl.glEnd();
          });
      break;
    default:
      add("glEdgeFlagPointer(0, {0, 0, 0}); glVertexPointer(2, GL_FLOAT, 0, {-3, 0, -2, 0, -2.5, 1}); "
          "glEnableClientState(GL_EDGE_FLAG_ARRAY, GL_VERTEX_ARRAY); glDrawArrays(GL_TRIANGLES, 0, 3); "
          "glDisableClientState(...); glEdgeFlag(GL_FALSE)",
          [](Player &p) {
            static const GLboolean flags[3] = {GL_FALSE, GL_FALSE, GL_FALSE};
            static const GLfloat xy[6] = {-3, 0, -2, 0, -2.5f, 1};
            p.gl.glEdgeFlagPointer(0, flags);
            p.gl.glVertexPointer(2, GL_FLOAT, 0, xy);
            p.gl.glEnableClientState(GL_EDGE_FLAG_ARRAY);
            p.gl.glEnableClientState(GL_VERTEX_ARRAY);
            p.gl.glDrawArrays(GL_TRIANGLES, 0, 3);
            p.gl.glDisableClientState(GL_EDGE_FLAG_ARRAY);
            p.gl.glDisableClientState(GL_VERTEX_ARRAY);
            p.gl.glEdgeFlag(GL_FALSE);
          });
    }
  }

  // Lines, strips, loops and points drawn one after another, lit or
  // fogged, after the edge flag went off in one of its ways (before or after
  // the lighting or fog is enabled); between them a read, the lighting or
  // fog off and on around one, or the flag off again. Lines and points
  // never look at the flag. Fogged ones lie at one depth (the fog mode may
  // be exponential). They are short, drawn in a quarter of the window about
  // a centre: a line's edge mask covers four pixels across it; often wide, so
  // that their middles lie outside the mask and a missing one shows.
  void flagOffLinesSection() {
    section("lines after the edge flag went off");
    const bool wide = chance(60);
    if (wide) {
      const int size = between(6, 8), width = between(5, 7);
      add("glPushAttrib(GL_POINT_BIT | GL_LINE_BIT); glPointSize(" + std::to_string(size) + "); glLineWidth(" +
              std::to_string(width) + ")",
          [size, width](Player &p) {
            p.gl.glPushAttrib(GL_POINT_BIT | GL_LINE_BIT);
            p.gl.glPointSize(float(size));
            p.gl.glLineWidth(float(width));
          });
    }
    // PENDING: as the lighting and fog sections.
    const bool held = pending(IndexPending::IndexRounding) || (flat_ && pending(IndexPending::FlatShadingUnderFog));
    const bool fog = chance(50);
    const Enum cap = fog ? FUZZ_ENUM(GL_FOG) : FUZZ_ENUM(GL_LIGHTING);
    const bool wasOn = fog ? fog_ : lighting_, wasLit = lighting_;
    const bool offFirst = chance(50);
    if (offFirst) edgeFlagOff();
    if (!held) enable(cap, true);
    if (!offFirst) edgeFlagOff();
    if (!held && !fog) lighting_ = true;
    const float cx = uniform(-0.6f, 0.6f), cy = uniform(-0.6f, 0.6f);
    for (int i = between(2, 3); i > 0; --i) {
      Primitive prim = primitiveOf(pickEnum({FUZZ_ENUM(GL_LINES), FUZZ_ENUM(GL_LINE_STRIP), FUZZ_ENUM(GL_LINE_LOOP),
                                             FUZZ_ENUM(GL_POINTS)}));
      for (Vertex &v : prim.vertices) {
        v.x = cx + v.x / 4;
        v.y = cy + v.y / 4;
        if (fog) v.z = prim.vertices.front().z;
      }
      prim.oneDepth = prim.oneDepth || fog;
      if (chance(30)) drawArrays(prim);
      else drawImmediate(prim);
      switch (below(4)) {
      case 0: readPixels(); break;
      case 1:
        if (held) break;
        enable(cap, false);
        readPixels();
        enable(cap, true);
        break;
      case 2: edgeFlagOff(); break;
      default: break;
      }
    }
    if (!held && !wasOn) {
      enable(cap, false);
      program_.sections.back().steps.back().guard = true;
    }
    if (wide) {
      add("glPopAttrib()", [](Player &p) { p.gl.glPopAttrib(); });
      program_.sections.back().steps.back().guard = true;
    }
    lighting_ = wasLit;
    drewLines_ = true;
    noteLines();
  }

  // Lines, points or outlines may have lit pixels since the last full
  // clear: the trait, and what a copy avoids.
  void noteLines() {
    if (drewLines_) program_.traits.linesOrPoints = linesLit_ = true;
  }

  void drawSection() {
    section("draw");
    bool varies = false;
    for (int i = between(1, 3); i > 0; --i) draw(&varies);
    noteLines();
  }

  // ---- state
  void setShadeModel(bool flat) {
    // PENDING: flat-shaded primitives under fog or lighting are kept apart
    // (see IndexPending::FlatShadingUnderFog).
    if (flat && (fog_ || lighting_) && pending(IndexPending::FlatShadingUnderFog)) return;
    flat_ = flat;
    add(flat ? "glShadeModel(GL_FLAT)" : "glShadeModel(GL_SMOOTH)",
        [flat](Player &p) { p.gl.glShadeModel(flat ? GL_FLAT : GL_SMOOTH); });
  }

  void shadingSection() {
    section("shading");
    setShadeModel(chance(50));
    if (chance(40)) {
      const GLuint mask = chance(40) ? 0xFFu : below(256);
      add("glIndexMask(0x" + hex(mask) + ")", [mask](Player &p) { p.gl.glIndexMask(mask); });
      fullIndexMask_ = mask == 0xFFu;
    }
    if (chance(50)) {
      const bool on = chance(60);
      enable(FUZZ_ENUM(GL_INDEX_LOGIC_OP), on);
      if (on) {
        const Enum op = pickLogicOp(*this);
        add(std::string("glLogicOp(") + op.name + ")", [op = op.value](Player &p) { p.gl.glLogicOp(op); });
      }
    }
    drawSectionBody();
  }

  void drawSectionBody() {
    bool varies = false;
    for (int i = between(0, 2); i > 0; --i) draw(&varies);
    noteLines();
  }

  void fragmentSection() {
    section("depth and stencil");
    if (chance(60)) {
      const bool on = chance(70);
      enable(FUZZ_ENUM(GL_DEPTH_TEST), on);
      const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER),
                                  FUZZ_ENUM(GL_GEQUAL), FUZZ_ENUM(GL_ALWAYS), FUZZ_ENUM(GL_NEVER),
                                  FUZZ_ENUM(GL_NOTEQUAL)});
      add(std::string("glDepthFunc(") + func.name + ")", [f = func.value](Player &p) { p.gl.glDepthFunc(f); });
      const bool write = chance(80);
      add(write ? "glDepthMask(GL_TRUE)" : "glDepthMask(GL_FALSE)",
          [write](Player &p) { p.gl.glDepthMask(write ? GL_TRUE : GL_FALSE); });
    }
    if (chance(50)) {
      const bool on = chance(70);
      enable(FUZZ_ENUM(GL_STENCIL_TEST), on);
      const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER),
                                  FUZZ_ENUM(GL_GEQUAL), FUZZ_ENUM(GL_ALWAYS), FUZZ_ENUM(GL_EQUAL),
                                  FUZZ_ENUM(GL_NOTEQUAL)});
      const int ref = between(0, kStencilValues - 1);
      const GLuint mask = chance(70) ? 0xFFu : below(256);
      add(std::string("glStencilFunc(") + func.name + ", " + std::to_string(ref) + ", 0x" + hex(mask) + ")",
          [f = func.value, ref, mask](Player &p) { p.gl.glStencilFunc(f, ref, mask); });
      auto op = [&] {
        return pickEnum({FUZZ_ENUM(GL_KEEP), FUZZ_ENUM(GL_ZERO), FUZZ_ENUM(GL_REPLACE), FUZZ_ENUM(GL_INCR),
                         FUZZ_ENUM(GL_DECR), FUZZ_ENUM(GL_INVERT)});
      };
      const Enum a = op(), b = op(), c = op();
      add(std::string("glStencilOp(") + a.name + ", " + b.name + ", " + c.name + ")",
          [a = a.value, b = b.value, c = c.value](Player &p) { p.gl.glStencilOp(a, b, c); });
      if (chance(30)) {
        const GLuint write = below(256);
        add("glStencilMask(0x" + hex(write) + ")", [write](Player &p) { p.gl.glStencilMask(write); });
        fullStencilMask_ = (write & 0xFFu) == 0xFFu;
      }
    }
    drawSectionBody();
  }

  void rasterSection() {
    section("rasterization");
    switch (below(6)) {
    case 0: {
      const int size = between(1, kWidestPoint);
      add("glPointSize(" + std::to_string(size) + ")", [size](Player &p) { p.gl.glPointSize(float(size)); });
      break;
    }
    case 1: {
      const int width = between(1, kWidestLine);
      add("glLineWidth(" + std::to_string(width) + ")", [width](Player &p) { p.gl.glLineWidth(float(width)); });
      break;
    }
    case 2: {
      const bool on = chance(70);
      enable(FUZZ_ENUM(GL_LINE_STIPPLE), on);
      const int factor = between(1, 3);
      const GLushort pattern = GLushort(below(0x10000));
      add("glLineStipple(" + std::to_string(factor) + ", 0x" + hex(pattern) + ")",
          [factor, pattern](Player &p) { p.gl.glLineStipple(factor, pattern); });
      break;
    }
    case 3: {
      const bool on = chance(70);
      enable(FUZZ_ENUM(GL_POLYGON_STIPPLE), on);
      auto pattern = std::make_shared<std::array<GLubyte, 128>>();
      for (GLubyte &b : *pattern) b = GLubyte(below(256));
      add("glPolygonStipple(random 32x32)", [pattern](Player &p) { p.gl.glPolygonStipple(pattern->data()); });
      break;
    }
    case 4: {
      const Enum face = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
      const Enum mode = pickEnum({FUZZ_ENUM(GL_FILL), FUZZ_ENUM(GL_LINE), FUZZ_ENUM(GL_POINT)});
      add(std::string("glPolygonMode(") + face.name + ", " + mode.name + ")",
          [f = face.value, m = mode.value](Player &p) { p.gl.glPolygonMode(f, m); });
      // Once a face is outlined it may stay so: polygons may draw lines.
      if (mode.value != GL_FILL) polygonOutlines_ = true;
      if (chance(40)) {
        enable(FUZZ_ENUM(GL_CULL_FACE), chance(60));
        const Enum cull = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK)});
        add(std::string("glCullFace(") + cull.name + ")", [c = cull.value](Player &p) { p.gl.glCullFace(c); });
      }
      if (chance(50)) {
        const float factor = float(between(-2, 2)), units = float(between(-2, 4));
        program_.traits.offsetSteps = std::max(program_.traits.offsetSteps, int(std::fabs(units)));
        add("glPolygonOffset(" + num(factor) + ", " + num(units) + ")",
            [factor, units](Player &p) { p.gl.glPolygonOffset(factor, units); });
        const Enum which = pickEnum({FUZZ_ENUM(GL_POLYGON_OFFSET_FILL), FUZZ_ENUM(GL_POLYGON_OFFSET_LINE),
                                     FUZZ_ENUM(GL_POLYGON_OFFSET_POINT)});
        enable(which, chance(70));
      }
      break;
    }
    default: {
      const int plane = between(0, 1);
      const bool on = chance(60);
      if (on) {
        const double eq[4] = {uniform(-1, 1), uniform(-1, 1), 0, uniform(-0.3f, 0.3f)};
        add("glClipPlane(GL_CLIP_PLANE" + std::to_string(plane) + ", {" + num(eq[0]) + ", " + num(eq[1]) + ", 0, " +
                num(eq[3]) + "})",
            [plane, a = eq[0], b = eq[1], d = eq[3]](Player &p) {
              const GLdouble e[4] = {a, b, 0, d};
              p.gl.glClipPlane(GLenum(GL_CLIP_PLANE0 + plane), e);
            });
      }
      add(std::string(on ? "glEnable" : "glDisable") + "(GL_CLIP_PLANE" + std::to_string(plane) + ")",
          [plane, on](Player &p) {
            if (on) p.gl.glEnable(GLenum(GL_CLIP_PLANE0 + plane));
            else p.gl.glDisable(GLenum(GL_CLIP_PLANE0 + plane));
          });
    }
    }
    drawSectionBody();
  }

  // Index lighting: directional lights (so a primitive's one normal gives
  // it one lit index) and the material's colour indexes within the vertex
  // range.
  void lightingSection() {
    section("lighting");
    bool on = chance(75);
    // PENDING: lit indexes have fractions, rounded differently on the two
    // modes' paths (IndexPending::IndexRounding); flat shading loses to
    // lighting (IndexPending::FlatShadingUnderFog).
    if (pending(IndexPending::IndexRounding) || (flat_ && pending(IndexPending::FlatShadingUnderFog))) on = false;
    if (on) {
      const int light = between(0, 1);
      const float diffuse = uniform(0, 1), specular = chance(50) ? uniform(0, 1) : 0;
      const float dx = uniform(-0.5f, 0.5f), dy = uniform(-0.5f, 0.5f);
      const std::string name = "GL_LIGHT" + std::to_string(light);
      add("glLightfv(" + name + ", GL_DIFFUSE, {" + num(diffuse) + " x3, 1}); glLightfv(" + name +
              ", GL_SPECULAR, {" + num(specular) + " x3, 1}); glLightfv(" + name + ", GL_POSITION, {" + num(dx) +
              ", " + num(dy) + ", 1, 0}); glEnable(" + name + ")",
          [=](Player &p) {
            const GLenum l = GLenum(GL_LIGHT0 + light);
            const GLfloat d[4] = {diffuse, diffuse, diffuse, 1}, s[4] = {specular, specular, specular, 1};
            const GLfloat pos[4] = {dx, dy, 1, 0};
            p.gl.glLightfv(l, GL_DIFFUSE, d);
            p.gl.glLightfv(l, GL_SPECULAR, s);
            p.gl.glLightfv(l, GL_POSITION, pos);
            p.gl.glEnable(l);
          });
      int indexes[3] = {between(0, vertexTop_), between(0, vertexTop_), between(0, vertexTop_)};
      std::sort(indexes, indexes + 3);
      const float shininess = float(between(0, 64));
      add("glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, {" + std::to_string(indexes[0]) + ", " +
              std::to_string(indexes[1]) + ", " + std::to_string(indexes[2]) + "}); glMaterialf(GL_FRONT_AND_BACK, "
              "GL_SHININESS, " + num(shininess) + ")",
          [a = indexes[0], d = indexes[1], s = indexes[2], shininess](Player &p) {
            const GLfloat c[3] = {float(a), float(d), float(s)};
            p.gl.glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, c);
            p.gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
          });
    }
    lighting_ = on;
    enable(FUZZ_ENUM(GL_LIGHTING), on);
    drawSectionBody();
  }

  // Each fog mode with a fog index. Linear fog's factor stays within
  // [0, 1] over the box's depths; exponential fog meets primitives of one
  // depth only.
  void fogSection() {
    section("fog");
    bool on = chance(75);
    // PENDING: fogged indexes have fractions (IndexPending::IndexRounding);
    // flat shading loses to fog (IndexPending::FlatShadingUnderFog).
    if (pending(IndexPending::IndexRounding) || (flat_ && pending(IndexPending::FlatShadingUnderFog))) on = false;
    if (on) {
      const Enum mode = pickEnum({FUZZ_ENUM(GL_LINEAR), FUZZ_ENUM(GL_EXP), FUZZ_ENUM(GL_EXP2)});
      const int fogIndex = between(0, fogIndexTop_);
      add(std::string("glFogi(GL_FOG_MODE, ") + mode.name + "); glFogi(GL_FOG_INDEX, " + std::to_string(fogIndex) +
              ")",
          [m = mode.value, fogIndex](Player &p) {
            p.gl.glFogi(GL_FOG_MODE, GLint(m));
            p.gl.glFogi(GL_FOG_INDEX, fogIndex);
          });
      if (mode.value == GL_LINEAR) {
        const float start = uniform(0, kNearestEye), end = uniform(kFarthestEye, kFarthestEye + 3);
        add("glFogf(GL_FOG_START, " + num(start) + "); glFogf(GL_FOG_END, " + num(end) + ")", [=](Player &p) {
          p.gl.glFogf(GL_FOG_START, start);
          p.gl.glFogf(GL_FOG_END, end);
        });
      } else {
        const float density = uniform(0, 0.8f);
        add("glFogf(GL_FOG_DENSITY, " + num(density) + ")",
            [density](Player &p) { p.gl.glFogf(GL_FOG_DENSITY, density); });
      }
      fogExponential_ = mode.value != GL_LINEAR;
    }
    fog_ = on;
    enable(FUZZ_ENUM(GL_FOG), on);
    drawSectionBody();
  }

  // ---- pixels
  // The index shift (never negative) and offset, and the I_TO_I and
  // S_TO_S maps.
  void transfer() {
    switch (below(4)) {
    case 0: {
      const int shift = between(0, 2), offset = between(0, 40);
      add(indexShiftStep(shift, offset));
      break;
    }
    case 1:
    case 2: {
      const bool stencil = below(4) == 1;
      const Enum map = stencil ? FUZZ_ENUM(GL_PIXEL_MAP_S_TO_S) : FUZZ_ENUM(GL_PIXEL_MAP_I_TO_I);
      const int size = 1 << between(1, 8);
      auto values = std::make_shared<std::vector<GLuint>>();
      for (int i = 0; i < size; ++i) values->push_back(GLuint(between(0, 2 * kIndexMax)));
      const int form = int(below(3));
      static const char *const forms[] = {"glPixelMapfv", "glPixelMapuiv", "glPixelMapusv"};
      add(std::string(forms[form]) + "(" + map.name + ", " + std::to_string(size) + ", random)",
          [m = map.value, size, values, form](Player &p) {
            if (form == 0) {
              std::vector<GLfloat> f(values->begin(), values->end());
              p.gl.glPixelMapfv(m, size, f.data());
            } else if (form == 1) p.gl.glPixelMapuiv(m, size, values->data());
            else {
              std::vector<GLushort> s(values->begin(), values->end());
              p.gl.glPixelMapusv(m, size, s.data());
            }
          });
      const bool on = chance(70);
      add(std::string("glPixelTransferi(") + (stencil ? "GL_MAP_STENCIL" : "GL_MAP_COLOR") + ", " +
              (on ? "GL_TRUE" : "GL_FALSE") + ")",
          [stencil, on](Player &p) { p.gl.glPixelTransferi(stencil ? GL_MAP_STENCIL : GL_MAP_COLOR, on); });
      break;
    }
    default: add(zoomStep(pick({1, 1, 2, -1})));
    }
  }

  void rasterPos() {
    std::string text;
    std::vector<std::function<void(Player &)>> calls;
    indexCall(float(between(0, vertexTop_)), &text, &calls);
    const float x = uniform(-0.9f, 0.6f), y = uniform(-0.9f, 0.6f), z = uniform(-0.5f, 0.5f);
    text += "glRasterPos3f(" + num(x) + ", " + num(y) + ", " + num(z) + ")";
    add(text, [=](Player &p) {
      for (const auto &call : calls) call(p);
      p.gl.glRasterPos3f(x, y, z);
    });
  }

  void drawPixels() {
    const bool stencil = chance(30);
    const int w = between(1, kImageSide), h = between(1, kImageSide);
    const Enum type = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_BYTE), FUZZ_ENUM(GL_UNSIGNED_SHORT),
                                FUZZ_ENUM(GL_SHORT), FUZZ_ENUM(GL_UNSIGNED_INT), FUZZ_ENUM(GL_INT),
                                FUZZ_ENUM(GL_FLOAT), FUZZ_ENUM(GL_BITMAP)});
    add(drawIndexesStep(w, h, stencil, type, randomIndexImage(*this, type.value, w, h, kIndexMax)));
  }

  void copyPixels() {
    const bool stencil = chance(30);
    const int w = between(1, kImageSide), h = between(1, kImageSide);
    const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
    add(copyPixelsStep(x, y, w, h, stencil));
  }

  void readPixels() {
    const bool stencil = chance(30);
    const int w = between(1, 6), h = between(1, 6);
    const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
    const Enum type = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_UNSIGNED_SHORT),
                                FUZZ_ENUM(GL_UNSIGNED_INT), FUZZ_ENUM(GL_FLOAT)});
    const std::string text = "glReadPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                             std::to_string(w) + ", " + std::to_string(h) + ", " +
                             (stencil ? "GL_STENCIL_INDEX" : "GL_COLOR_INDEX") + ", " + type.name + ", out)";
    add(text, [=, t = type.value](Player &p) {
      std::vector<double> values;
      std::vector<int> pixels;
      readValues(p, x, y, w, h, stencil ? GL_STENCIL_INDEX : GL_COLOR_INDEX, t, 1, &values, &pixels);
      p.answer(text, stencil ? AnswerKind::Stencil : AnswerKind::Exact, values);
      p.out->answers.back().pixels = pixels;
      if (p.reference) p.out->answers.back().window = indexWindowAsItIs(p.gl, true);
    });
  }

  void bitmap() {
    const int w = between(1, 16), h = between(1, 16);
    auto bits = std::make_shared<std::vector<GLubyte>>();
    for (int i = 0; i < h * ((w + 7) / 8); ++i) bits->push_back(GLubyte(below(256)));
    const float xorig = float(between(0, 3)), yorig = float(between(0, 3));
    const float xmove = float(between(-4, 8)), ymove = float(between(-4, 8));
    add("glBitmap(" + std::to_string(w) + ", " + std::to_string(h) + ", " + num(xorig) + ", " + num(yorig) + ", " +
            num(xmove) + ", " + num(ymove) + ", random)",
        [=](Player &p) { p.gl.glBitmap(w, h, xorig, yorig, xmove, ymove, bits->data()); });
  }

  void pixelSection() {
    section("pixels");
    for (int i = between(1, 4); i > 0; --i) {
      switch (below(6)) {
      case 0: transfer(); break;
      case 1: rasterPos(); drawPixels(); break;
      case 2:
        // A line's pixels may lie a pixel apart in two configurations;
        // copied elsewhere they are no longer beside the line.
        if (linesLit_) break;
        rasterPos();
        copyPixels();
        break;
      case 3: readPixels(); break;
      case 4: rasterPos(); bitmap(); break;
      default: drawPixels(); break;
      }
    }
  }

  // ---- indexes GL keeps beyond the buffer's bits until it writes them
  void indexValuesSection() {
    section("index values");
    switch (below(4)) {
    case 0: fogBeyondTheBuffer(); break;
    case 1: pixelsUnderLogicOp(); break;
    case 2: readIndexesAsColours(); break;
    default: readIndexesOfEveryType(); break;
    }
  }

  // A rectangle of one index at one depth fogged towards any fog index: the
  // sum may pass the largest index, and every fragment keeps its low bits.
  // The fog state is put back, so later draws keep within the buffer.
  void fogBeyondTheBuffer() {
    const Enum mode = pickEnum({FUZZ_ENUM(GL_LINEAR), FUZZ_ENUM(GL_EXP), FUZZ_ENUM(GL_EXP2)});
    const int fogIndex = between(0, kIndexMax), index = between(0, kIndexMax);
    const float start = uniform(0, kNearestEye), end = uniform(kFarthestEye, kFarthestEye + 3);
    const float density = uniform(0, 0.8f);
    const float x0 = uniform(-kExtent, kExtent), x1 = uniform(-kExtent, kExtent);
    const float y0 = uniform(-kExtent, kExtent), y1 = uniform(-kExtent, kExtent);
    add("glPushAttrib(GL_FOG_BIT); glEnable(GL_FOG); glFogi(GL_FOG_MODE, " + std::string(mode.name) +
            "); glFogi(GL_FOG_INDEX, " + std::to_string(fogIndex) + "); glFogf(GL_FOG_START, " + num(start) +
            "); glFogf(GL_FOG_END, " + num(end) + "); glFogf(GL_FOG_DENSITY, " + num(density) + "); glIndexi(" +
            std::to_string(index) + "); glRectf(" + num(x0) + ", " + num(y0) + ", " + num(x1) + ", " + num(y1) +
            "); glPopAttrib()",
        [=, m = mode.value](Player &p) {
          p.gl.glPushAttrib(GL_FOG_BIT);
          p.gl.glEnable(GL_FOG);
          p.gl.glFogi(GL_FOG_MODE, GLint(m));
          p.gl.glFogi(GL_FOG_INDEX, fogIndex);
          p.gl.glFogf(GL_FOG_START, start);
          p.gl.glFogf(GL_FOG_END, end);
          p.gl.glFogf(GL_FOG_DENSITY, density);
          p.gl.glIndexi(index);
          p.gl.glRectf(x0, y0, x1, y1);
          p.gl.glPopAttrib();
        });
  }

  // An image or a copy under an index logic op and an index mask, both put
  // back afterwards.
  void pixelsUnderLogicOp() {
    const Enum op = pickLogicOp(*this);
    const GLuint mask = chance(50) ? 0xFFu : below(256);
    add(std::string("glPushAttrib(GL_COLOR_BUFFER_BIT); glEnable(GL_INDEX_LOGIC_OP); glLogicOp(") + op.name +
            "); glIndexMask(0x" + hex(mask) + ")",
        [o = op.value, mask](Player &p) {
          p.gl.glPushAttrib(GL_COLOR_BUFFER_BIT);
          p.gl.glEnable(GL_INDEX_LOGIC_OP);
          p.gl.glLogicOp(o);
          p.gl.glIndexMask(mask);
        });
    if (chance(50)) transfer();
    rasterPos();
    // A copy moves a line's pixels away from the line (see pixelSection).
    if (linesLit_ || chance(50)) drawPixels();
    else copyPixels();
    add("glPopAttrib()", [](Player &p) { p.gl.glPopAttrib(); });
  }

  // A shift and offset for one read alone, pushed and popped around it: any
  // offset (a negative index is masked to an integer type's bits in two's
  // complement and keeps its sign as GL_FLOAT), and a negative shift only
  // where nothing but an integer type takes the index (maps off): the
  // fraction it leaves is dropped by the mask, which keeps its floor.
  struct ReadTransfer {
    bool on = false;
    int shift = 0, offset = 0;
    bool mapsOff = false;
  };
  ReadTransfer readTransfer(bool fractionSettled) {
    ReadTransfer t;
    t.on = true;
    t.offset = between(-300, 300);
    t.shift = between(fractionSettled ? -3 : 0, 3);
    t.mapsOff = t.shift < 0;
    return t;
  }
  static std::string pushed(const ReadTransfer &t, const std::string &read) {
    if (!t.on) return read;
    return "glPushAttrib(GL_PIXEL_MODE_BIT); glPixelTransferi(GL_INDEX_SHIFT, " + std::to_string(t.shift) +
           "); glPixelTransferi(GL_INDEX_OFFSET, " + std::to_string(t.offset) + "); " +
           (t.mapsOff ? "glPixelTransferi(GL_MAP_COLOR, GL_FALSE); glPixelTransferi(GL_MAP_STENCIL, GL_FALSE); " : "") +
           read + "; glPopAttrib()";
  }
  static void push(Player &p, const ReadTransfer &t) {
    if (!t.on) return;
    p.gl.glPushAttrib(GL_PIXEL_MODE_BIT);
    p.gl.glPixelTransferi(GL_INDEX_SHIFT, t.shift);
    p.gl.glPixelTransferi(GL_INDEX_OFFSET, t.offset);
    if (t.mapsOff) {
      p.gl.glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
      p.gl.glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
    }
  }
  static void pop(Player &p, const ReadTransfer &t) {
    if (t.on) p.gl.glPopAttrib();
  }

  // The window's indexes or stencil values read as every type their format
  // takes, through the transfer in force or one of the read's own: each
  // masked to its type's bits, not the buffer's.
  void readIndexesOfEveryType() {
    const bool stencil = chance(30);
    const Enum type = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_BYTE), FUZZ_ENUM(GL_UNSIGNED_SHORT),
                                FUZZ_ENUM(GL_SHORT), FUZZ_ENUM(GL_UNSIGNED_INT), FUZZ_ENUM(GL_INT),
                                FUZZ_ENUM(GL_FLOAT), FUZZ_ENUM(GL_BITMAP)});
    ReadTransfer t;
    if (chance(50)) t = readTransfer(type.value != GL_FLOAT);
    else if (chance(50)) transfer();
    const int w = between(1, 6), h = between(1, 6);
    const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
    const GLenum format = stencil ? GL_STENCIL_INDEX : GL_COLOR_INDEX;
    const std::string text = pushed(t, "glReadPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                           std::to_string(w) + ", " + std::to_string(h) + ", " +
                                           (stencil ? "GL_STENCIL_INDEX, " : "GL_COLOR_INDEX, ") + type.name + ", out)");
    add(text, [=, t2 = type.value](Player &p) {
      std::vector<double> values;
      std::vector<int> pixels;
      push(p, t);
      readValues(p, x, y, w, h, format, t2, 1, &values, &pixels);
      pop(p, t);
      p.answer(text, AnswerKind::Exact, values);
      p.out->answers.back().pixels = pixels;
      if (p.reference) p.out->answers.back().window = indexWindowAsItIs(p.gl, true);
    });
  }

  // The window's indexes read as colours: each component is the index's
  // entry of its I_TO_R .. I_TO_A map (masked to the map's size, clamped),
  // GL_MAP_COLOR on or off, after the read's own shift (not negative: the
  // maps would meet its fraction) and offset.
  void readIndexesAsColours() {
    static const Enum maps[4] = {FUZZ_ENUM(GL_PIXEL_MAP_I_TO_R), FUZZ_ENUM(GL_PIXEL_MAP_I_TO_G),
                                 FUZZ_ENUM(GL_PIXEL_MAP_I_TO_B), FUZZ_ENUM(GL_PIXEL_MAP_I_TO_A)};
    for (const Enum &map : maps) {
      if (chance(30)) continue;
      const int size = 1 << between(0, 8);
      auto values = std::make_shared<std::vector<GLfloat>>();
      for (int i = 0; i < size; ++i) values->push_back(chance(10) ? uniform(-0.5f, 1.5f) : uniform(0, 1));
      add(std::string("glPixelMapfv(") + map.name + ", " + std::to_string(size) + ", random)",
          [m = map.value, size, values](Player &p) { p.gl.glPixelMapfv(m, size, values->data()); });
    }
    const Enum format = pickEnum({FUZZ_ENUM(GL_RGBA), FUZZ_ENUM(GL_RGB), FUZZ_ENUM(GL_BGRA_EXT),
                                  FUZZ_ENUM(GL_BGR_EXT), FUZZ_ENUM(GL_RED), FUZZ_ENUM(GL_GREEN), FUZZ_ENUM(GL_BLUE),
                                  FUZZ_ENUM(GL_ALPHA)});
    const Enum type = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_BYTE), FUZZ_ENUM(GL_UNSIGNED_SHORT),
                                FUZZ_ENUM(GL_SHORT), FUZZ_ENUM(GL_UNSIGNED_INT), FUZZ_ENUM(GL_INT),
                                FUZZ_ENUM(GL_FLOAT)});
    const int components = format.value == GL_RGBA || format.value == GL_BGRA_EXT ? 4
                           : format.value == GL_RGB || format.value == GL_BGR_EXT  ? 3
                                                                                    : 1;
    ReadTransfer t = readTransfer(false);
    const bool mapColor = chance(50);
    const int w = between(1, 4), h = between(1, 4);
    const int x = between(0, kWindowWidth - w), y = between(0, kWindowHeight - h);
    const std::string text =
        pushed(t, std::string("glPixelTransferi(GL_MAP_COLOR, ") + (mapColor ? "GL_TRUE" : "GL_FALSE") +
                      "); glReadPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) +
                      ", " + std::to_string(h) + ", " + format.name + ", " + type.name + ", out)");
    add(text, [=, f = format.value, t2 = type.value](Player &p) {
      std::vector<double> values;
      std::vector<int> pixels;
      push(p, t);
      p.gl.glPixelTransferi(GL_MAP_COLOR, mapColor);
      readValues(p, x, y, w, h, f, t2, components, &values, &pixels);
      pop(p, t);
      p.answer(text, AnswerKind::Exact, values);
      p.out->answers.back().pixels = pixels;
      if (p.reference) p.out->answers.back().window = indexWindowAsItIs(p.gl, true);
    });
  }

  // ---- display lists: compiled draws, called later
  void listSection() {
    section("display list");
    const GLuint name = GLuint(between(1, kLists));
    if (chance(50) || listVaries_[name - 1] < 0) {
      const bool execute = chance(40) && !(fogExponential_ && fog_);
      add("glNewList(" + std::to_string(name) + (execute ? ", GL_COMPILE_AND_EXECUTE)" : ", GL_COMPILE)"),
          [name, execute](Player &p) { p.gl.glNewList(name, execute ? GL_COMPILE_AND_EXECUTE : GL_COMPILE); });
      program_.sections.back().steps.back().opensList = 1;
      bool varies = false;
      // A list's draws do not depend on the lighting state when compiled:
      // they give normals always.
      const bool wasLit = lighting_;
      lighting_ = true;
      const bool drewBefore = drewLines_;
      drewLines_ = false;
      for (int i = between(1, 3); i > 0; --i) draw(&varies);
      listLines_[name - 1] = drewLines_;
      drewLines_ = drewBefore || drewLines_;
      if (execute) noteLines();
      lighting_ = wasLit;
      add("glEndList()", [](Player &p) { p.gl.glEndList(); });
      program_.sections.back().steps.back().opensList = -1;
      listVaries_[name - 1] = varies ? 1 : 0;
    } else {
      // Exponential fog meets primitives of one depth only.
      if (fog_ && fogExponential_ && listVaries_[name - 1] != 0) return;
      add("glCallList(" + std::to_string(name) + ")", [name](Player &p) { p.gl.glCallList(name); });
      if (listLines_[name - 1] || polygonOutlines_) {
        drewLines_ = true;
        noteLines();
      }
    }
  }

  // ---- the current index with a fraction, set outside glBegin
  // An index made current by glIndex before glBegin, a list, an array
  // element or an attribute pop; then primitives whose first vertex (or
  // every vertex) takes it, and queries of it and of the raster index.
  void currentIndexSection() {
    section("current index");
    const float index = vertexIndex();
    std::string text;
    std::vector<std::function<void(Player &)>> calls;
    switch (below(4)) {
    case 0: indexCall(index, &text, &calls); break;
    case 1:
      text = "glNewList(" + std::to_string(kCurrentIndexList) + ", GL_COMPILE); glIndexf(" + num(index) +
             "); glEndList(); glCallList(" + std::to_string(kCurrentIndexList) + ")";
      calls.push_back([index](Player &p) {
        p.gl.glNewList(kCurrentIndexList, GL_COMPILE);
        p.gl.glIndexf(index);
        p.gl.glEndList();
        p.gl.glCallList(kCurrentIndexList);
      });
      break;
    case 2: {
      const bool doubles = chance(50);
      text = std::string("glIndexPointer(") + (doubles ? "GL_DOUBLE" : "GL_FLOAT") + ", 0, {" + num(index) +
             "}); glEnableClientState(GL_INDEX_ARRAY); glArrayElement(0); glDisableClientState(GL_INDEX_ARRAY)";
      calls.push_back([index, doubles](Player &p) {
        const GLfloat f = index;
        const GLdouble d = index;
        p.gl.glIndexPointer(doubles ? GL_DOUBLE : GL_FLOAT, 0, doubles ? static_cast<const void *>(&d) : &f);
        p.gl.glEnableClientState(GL_INDEX_ARRAY);
        p.gl.glArrayElement(0);
        p.gl.glDisableClientState(GL_INDEX_ARRAY);
      });
      break;
    }
    default: {
      const float other = vertexIndex();
      text = "glIndexf(" + num(index) + "); glPushAttrib(GL_CURRENT_BIT); glIndexf(" + num(other) +
             "); glPopAttrib()";
      calls.push_back([index, other](Player &p) {
        p.gl.glIndexf(index);
        p.gl.glPushAttrib(GL_CURRENT_BIT);
        p.gl.glIndexf(other);
        p.gl.glPopAttrib();
      });
    }
    }
    add(text, [calls](Player &p) {
      for (const auto &call : calls) call(p);
    });
    if (chance(50)) queryCurrentIndexes();
    for (int i = between(1, 2); i > 0; --i) {
      const Primitive prim = primitive();
      const GLenum m = prim.mode.value;
      // A polygon's values stay affine: no vertex gives an index.
      const bool polygon = m == GL_QUADS || m == GL_QUAD_STRIP || m == GL_POLYGON;
      if (m == GL_POINTS || m == GL_LINES || m == GL_LINE_STRIP || m == GL_LINE_LOOP || polygonOutlines_)
        drewLines_ = true;
      drawFromCurrentIndex(prim, polygon || chance(30));
    }
    noteLines();
    if (chance(50)) queryCurrentIndexes();
  }

  // glBegin/glEnd whose first vertex (with everyVertex, each) gives no
  // index.
  void drawFromCurrentIndex(const Primitive &prim, bool everyVertex) {
    std::string text = std::string("glBegin(") + prim.mode.name + "); ";
    std::vector<std::function<void(Player &)>> calls;
    const bool lit = lighting_;
    for (size_t k = 0; k < prim.vertices.size(); ++k) {
      const Vertex &v = prim.vertices[k];
      if (lit) {
        text += "glNormal3f(" + num(v.normal[0]) + ", " + num(v.normal[1]) + ", 1); ";
        calls.push_back([v](Player &p) { p.gl.glNormal3f(v.normal[0], v.normal[1], 1); });
      }
      if (k > 0 && !everyVertex) indexCall(v.index, &text, &calls);
      text += "glVertex3f(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "); ";
      calls.push_back([v](Player &p) { p.gl.glVertex3f(v.x, v.y, v.z); });
    }
    text += "glEnd()";
    add(text, [mode = prim.mode.value, calls](Player &p) {
      p.gl.glBegin(mode);
      for (const auto &call : calls) call(p);
      p.gl.glEnd();
    });
  }

  // GL_CURRENT_INDEX, and the raster index a raster position takes.
  void queryCurrentIndexes() {
    const float x = uniform(-kExtent, kExtent), y = uniform(-kExtent, kExtent);
    const std::string text = "glGetFloatv(GL_CURRENT_INDEX); glGetIntegerv(GL_CURRENT_INDEX); glRasterPos2f(" +
                             num(x) + ", " + num(y) + "); glGetFloatv(GL_CURRENT_RASTER_INDEX)";
    add(text, [text, x, y](Player &p) {
      GLfloat current = 0, raster = 0;
      GLint whole = 0;
      p.gl.glGetFloatv(GL_CURRENT_INDEX, &current);
      p.gl.glGetIntegerv(GL_CURRENT_INDEX, &whole);
      p.gl.glRasterPos2f(x, y);
      p.gl.glGetFloatv(GL_CURRENT_RASTER_INDEX, &raster);
      p.answer(text, AnswerKind::Float, {current, double(whole), raster});
    });
  }

  // ---- queries of the colour-index state
  void querySection() {
    section("queries");
    for (int i = between(1, 4); i > 0; --i) {
      const Enum pname = pickEnum({FUZZ_ENUM(GL_CURRENT_INDEX), FUZZ_ENUM(GL_INDEX_CLEAR_VALUE),
                                   FUZZ_ENUM(GL_INDEX_WRITEMASK), FUZZ_ENUM(GL_INDEX_SHIFT),
                                   FUZZ_ENUM(GL_INDEX_OFFSET), FUZZ_ENUM(GL_FOG_INDEX), FUZZ_ENUM(GL_INDEX_MODE),
                                   FUZZ_ENUM(GL_INDEX_BITS), FUZZ_ENUM(GL_LOGIC_OP_MODE), FUZZ_ENUM(GL_SHADE_MODEL),
                                   FUZZ_ENUM(GL_PIXEL_MAP_I_TO_I_SIZE), FUZZ_ENUM(GL_PIXEL_MAP_S_TO_S_SIZE),
                                   FUZZ_ENUM(GL_CURRENT_RASTER_INDEX), FUZZ_ENUM(GL_CURRENT_RASTER_POSITION_VALID),
                                   FUZZ_ENUM(GL_INDEX_LOGIC_OP), FUZZ_ENUM(GL_STENCIL_WRITEMASK),
                                   FUZZ_ENUM(GL_MAP_COLOR), FUZZ_ENUM(GL_RGBA_MODE)});
      const std::string text = std::string("glGetFloatv(") + pname.name + ")";
      add(text, [text, pn = pname.value](Player &p) {
        GLfloat values[4] = {};
        p.gl.glGetFloatv(pn, values);
        p.answer(text, AnswerKind::Float, {values[0]});
      });
    }
    if (chance(40)) {
      add("glGetMaterialfv(GL_FRONT, GL_COLOR_INDEXES)", [](Player &p) {
        GLfloat c[3] = {};
        p.gl.glGetMaterialfv(GL_FRONT, GL_COLOR_INDEXES, c);
        p.answer("glGetMaterialfv(GL_FRONT, GL_COLOR_INDEXES)", AnswerKind::Float, {c[0], c[1], c[2]});
      });
    }
    if (chance(40)) {
      add("glGetPixelMapfv(GL_PIXEL_MAP_I_TO_I) and (GL_PIXEL_MAP_S_TO_S)", [](Player &p) {
        std::vector<double> values;
        for (GLenum map : {GL_PIXEL_MAP_I_TO_I, GL_PIXEL_MAP_S_TO_S}) {
          std::vector<GLfloat> out(256, -1);
          p.gl.glGetPixelMapfv(map, out.data());
          values.insert(values.end(), out.begin(), out.end());
        }
        p.answer("glGetPixelMapfv(I_TO_I, S_TO_S)", AnswerKind::Float, values);
      });
    }
  }

  // glAccum has no buffer to work on in colour-index mode: every call is
  // GL_INVALID_OPERATION, and leaves the window alone.
  void accumSection() {
    section("accumulation");
    const Enum op = pickEnum({FUZZ_ENUM(GL_ACCUM), FUZZ_ENUM(GL_LOAD), FUZZ_ENUM(GL_RETURN), FUZZ_ENUM(GL_MULT),
                              FUZZ_ENUM(GL_ADD)});
    const float value = uniform(0, 1);
    add(std::string("glAccum(") + op.name + ", " + num(value) + ")",
        [o = op.value, value](Player &p) { p.gl.glAccum(o, value); });
  }

  void clear(bool everything) {
    const int index = between(0, kIndexMax);
    const int stencil = between(0, kStencilValues - 1);
    const float depth = chance(70) ? 1.0f : uniform(0.3f, 1);
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if (!everything) {
      mask = 0;
      if (chance(70)) mask |= GL_COLOR_BUFFER_BIT;
      if (chance(50)) mask |= GL_DEPTH_BUFFER_BIT;
      if (chance(50)) mask |= GL_STENCIL_BUFFER_BIT;
    }
    std::string bits;
    for (auto [bit, name] : {std::pair{GLbitfield(GL_COLOR_BUFFER_BIT), "GL_COLOR_BUFFER_BIT"},
                             std::pair{GLbitfield(GL_DEPTH_BUFFER_BIT), "GL_DEPTH_BUFFER_BIT"},
                             std::pair{GLbitfield(GL_STENCIL_BUFFER_BIT), "GL_STENCIL_BUFFER_BIT"}})
      if (mask & bit) bits += (bits.empty() ? "" : " | ") + std::string(name);
    if (bits.empty()) bits = "0";
    const GLbitfield both = GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if ((mask & both) == both && fullIndexMask_ && fullStencilMask_) {
      linesLit_ = false;
      drewLines_ = false;
    }
    add("glClearIndex(" + std::to_string(index) + "); glClearDepth(" + num(depth) + "); glClearStencil(" +
            std::to_string(stencil) + "); glClear(" + bits + ")",
        [=](Player &p) {
          p.gl.glClearIndex(float(index));
          p.gl.glClearDepth(depth);
          p.gl.glClearStencil(stencil);
          p.gl.glClear(mask);
        });
  }

  int fogIndexTop_ = 0, vertexTop_ = kIndexMax;
  bool lighting_ = false, fog_ = false, fogExponential_ = false, flat_ = false;
  // Per list name: -1 never compiled, else whether its draws vary in depth;
  // and whether it draws lines or points.
  int listVaries_[kLists] = {-1, -1, -1};
  bool listLines_[kLists] = {};
  // Lines, points or outlines drawn since the last full clear, and noted.
  bool drewLines_ = false, linesLit_ = false, polygonOutlines_ = false;
  bool fullIndexMask_ = true, fullStencilMask_ = true;
};

} // namespace

Program generateIndexProgram(uint32_t seed) { return Generator(seed).run(); }

} // namespace fuzz
