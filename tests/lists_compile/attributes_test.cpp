// Attribute values as lists keep them: the integer conversions (shared with
// the immediate entries), materials with their checks and face order, and
// vertex arrays expanded at compile time.
#include "compile_fixture.h"

#include "ogl_attrib.h"
#include "pcm/pcm_convert.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using Words = std::vector<uint32_t>;

class ListsAttributes : public ListsCompile {
 protected:
  // The words of the one vertex a call sequence lays down before glVertex3f,
  // position excluded, and the record's attribute bits.
  Words attributeWords(const std::function<void()> &calls, uint32_t *flags = nullptr) {
    glNewList(1, GL_COMPILE);
    calls();
    glVertex3f(0, 0, 0);
    glEndList();
    const auto p = packedRecords(1);
    if (p.size() != 1) {
      ADD_FAILURE() << "records: " << p.size();
      return {};
    }
    if (flags) *flags = p[0].flags;
    return Words(p[0].words.begin() + 2, p[0].words.end() - 3);
  }
};

// The single-precision value nearest to n / d, by exact comparison of the
// neighbours (products of a float and a small integer are exact in double).
float nearest(double n, double d) {
  float best = float(n / d);
  for (float candidate : {std::nextafter(best, -INFINITY), std::nextafter(best, INFINITY)})
    if (std::fabs(double(candidate) * d - n) < std::fabs(double(best) * d - n)) best = candidate;
  return best;
}

TEST_F(ListsAttributes, IntegerComponentsConvertByTheNormalisingRules) {
  const float K8 = std::bit_cast<float>(0x3B808081u), K16 = std::bit_cast<float>(0x37800080u),
              K32 = std::bit_cast<float>(0x2F800000u);
  struct Case {
    const char *what;
    std::function<void()> call;
    Words expected;
  } cases[] = {
      {"signed bytes, zero is K8", [] { glColor3b(0, 0, 0); }, {bits(K8), bits(K8), bits(K8)}},
      {"signed byte range", [] { glColor3b(127, -128, 0); }, {bits(1), bits(-1), bits(K8)}},
      {"normals share the rule", [] { glNormal3b(127, -128, 0); }, {bits(1), bits(-1), bits(K8)}},
      {"unsigned shorts", [] { glColor3us(65535, 1, 0); }, {bits(1), bits(K16), 0}},
      {"unsigned ints", [] { glColor3ui(4294967295u, 1, 0); }, {bits(1), bits(K32), 0}},
      {"signed ints", [] { glColor3i(2147483647, -2147483647 - 1, 0); }, {bits(1), bits(-1), bits(K32)}},
      {"signed shorts", [] { glColor3s(32767, -32768, 0); }, {bits(1), bits(-1), bits(K16)}},
      {"doubles unclamped", [] { glColor4d(2.5, -1.0, 0.5, 1.0); }, {bits(2.5f), bits(-1), bits(0.5f), bits(1)}},
      {"index from a large int rounds to nearest", [] { glIndexi(16777217); }, {0, 0, bits(16777216.0f)}},
      {"index from a byte", [] { glIndexub(200); }, {0, 0, bits(200)}},
      {"index from a short", [] { glIndexs(-5); }, {0, 0, bits(-5)}},
      {"two texture coordinates", [] { glTexCoord2i(3, -4); }, {bits(3), bits(-4)}},
      {"one texture coordinate", [] { glTexCoord1s(-7); }, {bits(-7)}},
      {"edge flag true is the integer 1", [] { glEdgeFlag(2); }, {1}},
      {"edge flag false", [] { glEdgeFlag(GL_FALSE); }, {0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(attributeWords(c.call), c.expected);
  }
}

// Unsigned bytes: c / 255 correctly rounded, the very table the immediate
// entries use, so compiled and immediate colours are the same bits.
TEST_F(ListsAttributes, UnsignedByteColoursAreTheCorrectlyRoundedQuotient) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(bits(pcm_convert::component(GLubyte(c))), bits(nearest(c, 255)));
  }
  const Words words = attributeWords([] { glColor3ub(255, 128, 0); });
  EXPECT_EQ(words, (Words{bits(1), bits(pcm_convert::component(GLubyte(128))), 0}));
}

TEST_F(ListsAttributes, MaterialsOfBothFacesLieBackBeforeFront) {
  const GLfloat c[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  const Words colour = {bits(0.1f), bits(0.2f), bits(0.3f), bits(0.4f)};
  uint32_t flags = 0;
  EXPECT_EQ(attributeWords([&] { glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c); }, &flags),
            (Words{colour[0], colour[1], colour[2], colour[3], colour[0], colour[1], colour[2], colour[3]}));
  EXPECT_EQ(flags, 0x200000u | 0x8000u | 0x2u);
  EXPECT_EQ(attributeWords([&] { glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, c); }, &flags).size(), 8u);
  EXPECT_EQ(flags, 0x4000u | 0x8000u | 0x2u);
  const GLint ints[4] = {0x7FFFFFFF, 0, -1, 0};
  EXPECT_EQ(attributeWords([&] { glMaterialiv(GL_FRONT, GL_EMISSION, ints); }, &flags),
            (Words{bits(1), bits(0x1p-32f), bits(-0x1p-32f), bits(0x1p-32f)}));
  EXPECT_EQ(flags, 0x20000u | 0x2u);
}

TEST_F(ListsAttributes, BadMaterialArgumentsAreRecordedAsErrors) {
  const GLfloat one[4] = {1, 1, 1, 1};
  const GLint ints[1] = {129};
  struct Case {
    const char *what;
    std::function<void()> call;
    GLenum recorded; // 0: accepted as a shininess attribute
  } cases[] = {
      {"shininess 128", [] { glMaterialf(GL_FRONT, GL_SHININESS, 128.0f); }, 0},
      {"shininess -0.0", [] { glMaterialf(GL_BACK, GL_SHININESS, -0.0f); }, 0},
      {"shininess 128.5", [] { glMaterialf(GL_FRONT, GL_SHININESS, 128.5f); }, GL_INVALID_VALUE},
      {"shininess -1", [] { glMaterialf(GL_FRONT, GL_SHININESS, -1.0f); }, GL_INVALID_VALUE},
      {"integer shininess 129", [&] { glMaterialiv(GL_FRONT, GL_SHININESS, ints); }, GL_INVALID_VALUE},
      {"integer shininess -1", [] { glMateriali(GL_FRONT, GL_SHININESS, -1); }, GL_INVALID_VALUE},
      {"scalar ambient", [] { glMaterialf(GL_FRONT, GL_AMBIENT, 1.0f); }, GL_INVALID_ENUM},
      {"bad face", [&] { glMaterialfv(GL_LEFT, GL_AMBIENT, one); }, GL_INVALID_ENUM},
      {"bad vector pname", [&] { glMaterialfv(GL_FRONT, GL_POSITION, one); }, GL_INVALID_ENUM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    glNewList(1, GL_COMPILE);
    c.call();
    glEndList();
    const auto recs = records(1);
    ASSERT_EQ(recs.size(), 1u);
    if (c.recorded) {
      ASSERT_EQ(recs[0]->op, DLM_OP_SetError);
      EXPECT_EQ(static_cast<SetErrorCommand *>(recs[0])->code, c.recorded);
    } else {
      EXPECT_EQ(recs[0]->op, DLM_OP_PackedPrimitive);
    }
    EXPECT_EQ(error(), 0u);
  }
}

// The client arrays as the compile functions read them.
struct Arrays {
  OglContext &ogl;
  void set(OglClientArray &array, const void *pointer, int32_t size, GLenum type, int32_t stride, uint32_t bit) {
    array.pointer = pointer;
    array.size = size;
    array.type = type;
    array.byteStride = stride;
    ogl.enableWords[OGL_ENABLE_WORD_CLIENT] |= bit;
  }
};

TEST_F(ListsAttributes, DrawElementsKeepsTheArraysAsTheyWereCompiled) {
  GLshort positions[3][2] = {{0, 0}, {1, 0}, {2, 0}};
  GLubyte colours[3][4] = {{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}};
  Arrays arrays{ctx->ogl};
  arrays.set(ctx->ogl.vertexArrays.vertexPointer, positions, 2, GL_SHORT, sizeof positions[0],
             OGL_ENABLE_VERTEX_ARRAY);
  arrays.set(ctx->ogl.vertexArrays.colorPointer, colours, 3, GL_UNSIGNED_BYTE, sizeof colours[0],
             OGL_ENABLE_COLOR_ARRAY);
  const GLushort indices[3] = {2, 0, 1};
  glNewList(1, GL_COMPILE);
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
  glEndList();
  std::memset(positions, 0, sizeof positions);
  std::memset(colours, 0, sizeof colours);
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].op, DLM_OP_FastPackedPrimitive);
  EXPECT_EQ(p[0].mode, GLenum(GL_TRIANGLES));
  EXPECT_EQ(p[0].flags, 0x11u);
  Words expected = {0, 17};
  for (int i : {2, 0, 1}) {
    const Words vertex = {bits(pcm_convert::component(GLubyte(10 * (i + 1)))), bits(pcm_convert::component(GLubyte(0))),
                          bits(pcm_convert::component(GLubyte(0))), bits(float(i)), bits(0)};
    expected.insert(expected.end(), vertex.begin(), vertex.end());
  }
  EXPECT_EQ(p[0].words, expected);
}

TEST_F(ListsAttributes, ArrayCallsRecordTheirArgumentErrorsOnly) {
  struct Case {
    const char *what;
    std::function<void()> call;
    int op;
    GLenum code;
  } cases[] = {
      {"no vertices", [] { glDrawArrays(GL_TRIANGLES, 0, 0); }, DLM_OP_PackedPrimitive, 0},
      {"negative count", [] { glDrawArrays(GL_TRIANGLES, 0, -1); }, DLM_OP_SetError, GL_INVALID_VALUE},
      {"bad mode", [] { glDrawArrays(GL_POLYGON + 1, 0, 3); }, DLM_OP_SetError, GL_INVALID_ENUM},
      {"bad index type", [] { glDrawElements(GL_POINTS, 1, GL_SHORT, nullptr); }, DLM_OP_SetError,
       GL_INVALID_ENUM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    glNewList(1, GL_COMPILE);
    c.call();
    glEndList();
    const auto recs = records(1);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]->op, c.op);
    if (c.code) {
      EXPECT_EQ(static_cast<SetErrorCommand *>(recs[0])->code, c.code);
    }
  }
  recording_api::reset();
  vtDlm_glCallList(1);
  glNewList(2, GL_COMPILE);
  glDrawArrays(GL_TRIANGLES, 0, 0);
  glEndList();
  recording_api::reset();
  vtDlm_glCallList(2);
  EXPECT_EQ(recordedIndexes(), (std::vector<int>{OCM_IDX_glBegin, OCM_IDX_glEnd}));
}

TEST_F(ListsAttributes, AnElementWithoutItsVertexLeavesItsAttributesPending) {
  const GLfloat normals[2][3] = {{0, 0, 1}, {0, 1, 0}};
  Arrays arrays{ctx->ogl};
  arrays.set(ctx->ogl.vertexArrays.normalPointer, normals, 3, GL_FLOAT, sizeof normals[0], OGL_ENABLE_NORMAL_ARRAY);
  uint32_t flags = 0;
  EXPECT_EQ(attributeWords([] { glArrayElement(1); }, &flags), (Words{0, bits(1), 0}));
  EXPECT_EQ(flags, 0xAu);
}

} // namespace
