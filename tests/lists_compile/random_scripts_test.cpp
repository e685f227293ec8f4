// Seeded random call scripts, each run at once, compiled with GL_COMPILE and
// replayed, and compiled with GL_COMPILE_AND_EXECUTE, on a pipeline-mode
// context whose primitives run through the real stages to the recording
// device: all three must hand the device the same vertices and give the same
// feedback stream, the same current values and the same first error.
#include "pipeline_arrays/real_stages_fixture.h"

#include "dlm_compile.h"
#include "dlm_services.h"
#include "pcm_services.h"

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <type_traits>

namespace {

using Script = std::vector<std::function<void()>>;

// The scalar and vector calls of one attribute and component type in its
// forms of one to four components; colours have no forms of one or two
// (left null).
template <typename T> struct Forms {
  void (*s1)(T);
  void (*v1)(const T *);
  void (*s2)(T, T);
  void (*v2)(const T *);
  void (*s3)(T, T, T);
  void (*v3)(const T *);
  void (*s4)(T, T, T, T);
  void (*v4)(const T *);
};
// The forms of one component type, by its suffix.
#define COLOR_FORMS(sfx) \
  {nullptr, nullptr, nullptr, nullptr, glColor3##sfx, glColor3##sfx##v, glColor4##sfx, glColor4##sfx##v}
#define TEX_COORD_FORMS(sfx)                                                                  \
  {glTexCoord1##sfx, glTexCoord1##sfx##v, glTexCoord2##sfx, glTexCoord2##sfx##v, glTexCoord3##sfx, \
   glTexCoord3##sfx##v, glTexCoord4##sfx, glTexCoord4##sfx##v}

template <typename T> struct VertexCalls {
  void (*v2)(T, T);
  void (*v2v)(const T *);
  void (*v3)(T, T, T);
  void (*v3v)(const T *);
  void (*v4)(T, T, T, T);
  void (*v4v)(const T *);
};

class ScriptWriter {
 public:
  explicit ScriptWriter(uint32_t seed) : rng_(seed) {}

  Script write(int primitives) {
    int previousMode = GL_TRIANGLES;
    for (int p = 0; p < primitives; ++p) {
      if (chance(15)) attributes(); // between primitives
      if (chance(8)) script_.push_back([] { glEnd(); }); // an end outside begin
      if (chance(25)) newAttributeSet();
      const int mode = chance(45) ? previousMode : int(pick(10));
      previousMode = mode;
      script_.push_back([mode] { glBegin(GLenum(mode)); });
      const int whole[10] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 3};
      const int vertices = chance(70) ? whole[mode] * int(1 + pick(3)) : int(pick(8));
      for (int v = 0; v < vertices; ++v) {
        if (chance(10)) newAttributeSet();
        attributes();
        vertex();
      }
      script_.push_back([] { glEnd(); });
    }
    return std::move(script_);
  }

  // One long strip, its vertices each with a colour.
  Script longStrip(int vertices) {
    script_.push_back([] { glBegin(GL_LINE_STRIP); });
    for (int v = 0; v < vertices; ++v) {
      const float x = float(v % 181 - 90) / 100.0f, y = float(v % 71 - 35) / 40.0f;
      const GLubyte red = GLubyte(v);
      script_.push_back([=] {
        glColor3ub(red, 128, 7);
        glVertex2f(x, y);
      });
    }
    script_.push_back([] { glEnd(); });
    return std::move(script_);
  }

 private:
  uint32_t pick(uint32_t n) { return uint32_t(rng_() % n); }
  bool chance(uint32_t percent) { return pick(100) < percent; }

  // Components from -1 to 2, or of the type's whole range: colours outside
  // [0, 1] are clamped whether a vertex gives them or takes the current one.
  template <typename T> T component() {
    if constexpr (std::is_floating_point_v<T>) {
      return T(int(pick(301)) - 100) / T(100);
    } else {
      std::uniform_int_distribution<int64_t> any(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
      return T(any(rng_));
    }
  }
  template <typename T> T coordinate() {
    if constexpr (std::is_floating_point_v<T>) return T(int(pick(181)) - 90) / T(100);
    else return T(int(pick(3)) - 1);
  }

  template <typename T, size_t N> std::array<T, N> components(T (ScriptWriter::*make)()) {
    std::array<T, N> a;
    for (T &c : a) c = (this->*make)();
    return a;
  }

  // One of the forms the attribute has, scalar or vector.
  template <typename T> void anyForm(const Forms<T> &calls, std::array<T, 4> c) {
    const bool vector = chance(50);
    const uint32_t size = calls.s1 ? 1 + pick(4) : 3 + pick(2);
    switch (size * 2 + (vector ? 1 : 0)) {
    case 2: script_.push_back([=] { calls.s1(c[0]); }); break;
    case 3: script_.push_back([=] { calls.v1(c.data()); }); break;
    case 4: script_.push_back([=] { calls.s2(c[0], c[1]); }); break;
    case 5: script_.push_back([=] { calls.v2(c.data()); }); break;
    case 6: script_.push_back([=] { calls.s3(c[0], c[1], c[2]); }); break;
    case 7: script_.push_back([=] { calls.v3(c.data()); }); break;
    case 8: script_.push_back([=] { calls.s4(c[0], c[1], c[2], c[3]); }); break;
    default: script_.push_back([=] { calls.v4(c.data()); }); break;
    }
  }
  template <typename T> void color(const Forms<T> &calls) {
    anyForm(calls, components<T, 4>(&ScriptWriter::component<T>));
  }
  template <typename T> void texCoord(const Forms<T> &calls) {
    anyForm(calls, components<T, 4>(&ScriptWriter::coordinate<T>));
  }
  template <typename T> void normal(void (*scalar)(T, T, T), void (*vector)(const T *)) {
    auto c = components<T, 3>(&ScriptWriter::component<T>);
    if (chance(50)) script_.push_back([=] { scalar(c[0], c[1], c[2]); });
    else script_.push_back([=] { vector(c.data()); });
  }
  template <typename T> void index(void (*scalar)(T), void (*vector)(const T *)) {
    const T c = component<T>();
    if (chance(50)) script_.push_back([=] { scalar(c); });
    else script_.push_back([=] { vector(&c); });
  }
  template <typename T> void position(const VertexCalls<T> &calls) {
    auto c = components<T, 4>(&ScriptWriter::coordinate<T>);
    c[3] = T(1 + pick(2));
    switch (vertexForm_ * 2 + pick(2)) {
    case 0: script_.push_back([=] { calls.v2(c[0], c[1]); }); break;
    case 1: script_.push_back([=] { calls.v2v(c.data()); }); break;
    case 2: script_.push_back([=] { calls.v3(c[0], c[1], c[2]); }); break;
    case 3: script_.push_back([=] { calls.v3v(c.data()); }); break;
    case 4: script_.push_back([=] { calls.v4(c[0], c[1], c[2], c[3]); }); break;
    default: script_.push_back([=] { calls.v4v(c.data()); }); break;
    }
  }

  void material() {
    const GLenum faces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
    const GLenum pnames[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_AMBIENT_AND_DIFFUSE,
                             GL_SHININESS, GL_COLOR_INDEXES};
    const GLenum face = faces[materialForm_ % 3], pname = pnames[materialForm_ / 3];
    std::array<GLfloat, 4> v = components<GLfloat, 4>(&ScriptWriter::component<GLfloat>);
    if (pname == GL_SHININESS) v[0] = float(pick(140)); // now and then above 128: an error
    if (chance(80)) {
      script_.push_back([=] { glMaterialfv(face, pname, v.data()); });
    } else {
      const std::array<GLint, 4> i = components<GLint, 4>(&ScriptWriter::component<GLint>);
      const GLint shininess = GLint(pick(140));
      if (pname == GL_SHININESS) script_.push_back([=] { glMateriali(face, pname, shininess); });
      else script_.push_back([=] { glMaterialiv(face, pname, i.data()); });
    }
  }

  // The attribute kinds and forms the next vertices carry, changed now and
  // then so that records run over several vertices, split and go on in new
  // records.
  void newAttributeSet() {
    attributeSet_ = pick(64);
    vertexForm_ = pick(3);
    materialForm_ = pick(21);
  }

  void attributes() {
    for (uint32_t kind = 0; kind < 6; ++kind) {
      if (!(attributeSet_ & (1u << kind)) || chance(10)) continue;
      switch (kind) {
      case 0: colorOfAnyType(); break;
      case 1: normalOfAnyType(); break;
      case 2: texCoordOfAnyType(); break;
      case 3: {
        const GLboolean flag = GLboolean(pick(3));
        if (chance(50)) script_.push_back([=] { glEdgeFlag(flag); });
        else script_.push_back([=] { glEdgeFlagv(&flag); });
        break;
      }
      case 4: indexOfAnyType(); break;
      default: material(); break;
      }
      // The same group twice now and then: the last call counts.
      if (kind == 0 && chance(10)) colorOfAnyType();
      if (kind == 2 && chance(10)) texCoordOfAnyType();
    }
  }

  void colorOfAnyType() {
    switch (pick(8)) {
    case 0: return color<GLbyte>(COLOR_FORMS(b));
    case 1: return color<GLubyte>(COLOR_FORMS(ub));
    case 2: return color<GLshort>(COLOR_FORMS(s));
    case 3: return color<GLushort>(COLOR_FORMS(us));
    case 4: return color<GLint>(COLOR_FORMS(i));
    case 5: return color<GLuint>(COLOR_FORMS(ui));
    case 6: return color<GLfloat>(COLOR_FORMS(f));
    default: return color<GLdouble>(COLOR_FORMS(d));
    }
  }
  void normalOfAnyType() {
    switch (pick(5)) {
    case 0: return normal<GLbyte>(glNormal3b, glNormal3bv);
    case 1: return normal<GLshort>(glNormal3s, glNormal3sv);
    case 2: return normal<GLint>(glNormal3i, glNormal3iv);
    case 3: return normal<GLfloat>(glNormal3f, glNormal3fv);
    default: return normal<GLdouble>(glNormal3d, glNormal3dv);
    }
  }
  void indexOfAnyType() {
    switch (pick(5)) {
    case 0: return index<GLubyte>(glIndexub, glIndexubv);
    case 1: return index<GLshort>(glIndexs, glIndexsv);
    case 2: return index<GLint>(glIndexi, glIndexiv);
    case 3: return index<GLfloat>(glIndexf, glIndexfv);
    default: return index<GLdouble>(glIndexd, glIndexdv);
    }
  }
  void texCoordOfAnyType() {
    switch (pick(4)) {
    case 0: return texCoord<GLshort>(TEX_COORD_FORMS(s));
    case 1: return texCoord<GLint>(TEX_COORD_FORMS(i));
    case 2: return texCoord<GLfloat>(TEX_COORD_FORMS(f));
    default: return texCoord<GLdouble>(TEX_COORD_FORMS(d));
    }
  }
  void vertex() {
    switch (pick(4)) {
    case 0: return position<GLshort>({glVertex2s, glVertex2sv, glVertex3s, glVertex3sv, glVertex4s, glVertex4sv});
    case 1: return position<GLint>({glVertex2i, glVertex2iv, glVertex3i, glVertex3iv, glVertex4i, glVertex4iv});
    case 2: return position<GLfloat>({glVertex2f, glVertex2fv, glVertex3f, glVertex3fv, glVertex4f, glVertex4fv});
    default:
      return position<GLdouble>({glVertex2d, glVertex2dv, glVertex3d, glVertex3dv, glVertex4d, glVertex4dv});
    }
  }

  std::mt19937 rng_;
  Script script_;
  uint32_t attributeSet_ = 0;
  // The forms of the set: which position member and which material
  // attribute; the component types vary freely.
  uint32_t vertexForm_ = 1, materialForm_ = 0;
};

void run(const Script &script) {
  for (const auto &call : script) call();
}

// What one way of sending a script left behind.
struct Outcome {
  DeviceRecord device;
  OglCurrentAttrib current;
  uint32_t error;
  std::vector<float> feedback;
};

class ListsRandomScripts : public RealStagesTest {
 protected:
  void SetUp() override {
    RealStagesTest::SetUp();
    pipeline_context::Context::record.dlmContext = &dlm;
    ASSERT_EQ(vtDlm_initContext(&dlm, nullptr), 0);
  }
  void TearDown() override {
    vtDlm_destroyContext(&dlm);
    pipeline_context::Context::record.dlmContext = nullptr;
    RealStagesTest::TearDown();
  }

  // Renders send, then sends it again in feedback mode.
  Outcome outcome(const std::function<void()> &send) {
    Outcome o;
    takeError();
    // The current values as a query would read them: attributes given after
    // the last vertex reach them at the pipeline's next flush.
    o.device = record([&] {
      send();
      vtPcm_syncCurrentValues();
    });
    o.current = ogl().current;
    o.error = takeError();
    ogl().current = initialCurrent;
    std::memset(static_cast<void *>(pcm().vertices), 0, sizeof pcm().vertices);
    std::vector<float> buffer(feedbackFloats);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    send();
    const GLint written = glRenderMode(GL_RENDER);
    EXPECT_GE(written, 0) << "feedback buffer too small";
    o.feedback.assign(buffer.begin(), buffer.begin() + std::max(written, 0));
    takeError();
    return o;
  }

  // The vertices the device was handed to draw, in order, with the draw
  // slot of each. Lists join consecutive independent primitives of one mode
  // into one, so the device may get them in fewer draws; what it draws is
  // the same.
  // Of each vertex the words the device draws with: clip codes,
  // coordinates, colour, colour index, texture coordinates and edge flag.
  static std::vector<std::pair<uint32_t, PcmVertex>> drawn(const DeviceRecord &record) {
    std::vector<std::pair<uint32_t, PcmVertex>> out;
    for (const recording_device::Draw &draw : record.draws)
      for (const recording_device::DrawnPrimitive &primitive : draw.primitives)
        for (const recording_device::ListEntry &entry : primitive.list) {
          PcmVertex v{};
          const PcmVertex &from = entry.vertex;
          v.vClipCodes = from.vClipCodes;
          std::memcpy(v.clipCoord, from.clipCoord, sizeof v.clipCoord);
          std::memcpy(v.nDCoord, from.nDCoord, sizeof v.nDCoord);
          std::memcpy(v.color, from.color, sizeof v.color);
          v.colorIndex = from.colorIndex;
          std::memcpy(v.texCoord, from.texCoord, sizeof v.texCoord);
          v.edgeFlag = from.edgeFlag;
          out.emplace_back(draw.slot, v);
        }
    return out;
  }

  void expectSame(const Outcome &actual, const Outcome &expected) {
    const auto a = drawn(actual.device), e = drawn(expected.device);
    ASSERT_EQ(a.size(), e.size());
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].first, e[k].first) << "vertex " << k;
      EXPECT_EQ(std::memcmp(&a[k].second, &e[k].second, sizeof(PcmVertex)), 0) << "vertex " << k;
    }
    // Current values, the raster position aside (no call here moves it).
    EXPECT_EQ(std::memcmp(actual.current.currentNormal, expected.current.currentNormal, sizeof(float) * 3), 0);
    EXPECT_EQ(std::memcmp(actual.current.currentColor, expected.current.currentColor, sizeof(float) * 4), 0);
    EXPECT_EQ(actual.current.currentIndex, expected.current.currentIndex);
    EXPECT_EQ(std::memcmp(actual.current.currentTextureCoords, expected.current.currentTextureCoords,
                          sizeof(float) * 4),
              0);
    EXPECT_EQ(actual.current.edgeFlag, expected.current.edgeFlag);
    EXPECT_EQ(actual.error, expected.error);
    ASSERT_EQ(actual.feedback.size(), expected.feedback.size());
    EXPECT_EQ(std::memcmp(actual.feedback.data(), expected.feedback.data(), actual.feedback.size() * sizeof(float)),
              0);
  }

  // The script at once, compiled and called, and compiled while executed.
  void expectListsMatchImmediate(const Script &script) {
    const Outcome immediate = outcome([&] { run(script); });
    ASSERT_FALSE(immediate.feedback.empty());
    glNewList(1, GL_COMPILE);
    run(script);
    glEndList();
    ASSERT_EQ(takeError(), 0u);
    {
      SCOPED_TRACE("GL_COMPILE, then glCallList");
      expectSame(outcome([] { glCallList(1); }), immediate);
    }
    {
      SCOPED_TRACE("GL_COMPILE_AND_EXECUTE");
      expectSame(outcome([&] {
                   glNewList(2, GL_COMPILE_AND_EXECUTE);
                   run(script);
                   glEndList();
                 }),
                 immediate);
    }
  }

  DlmContext dlm{};
  size_t feedbackFloats = 1 << 16;
};

TEST_F(ListsRandomScripts, ListsReplayWhatTheCallsDidAtOnce) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    expectListsMatchImmediate(ScriptWriter(seed).write(40));
    if (HasFatalFailure()) return;
  }
}

TEST_F(ListsRandomScripts, APrimitiveLongerThanADataBlockReplaysAsOne) {
  feedbackFloats = 1 << 19;
  expectListsMatchImmediate(ScriptWriter(7).longStrip(11000));
}

} // namespace
