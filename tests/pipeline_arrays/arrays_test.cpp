// glDrawArrays and glDrawElements in pipeline mode: the device receives
// exactly what the equivalent per-vertex calls give it, the element
// conversions and set bits, chunking across the full-buffer handling, and a
// disabled vertex array.
#include "real_stages_fixture.h"

#include "ogl/ogl_draw_commands.h"
#include "pcm/pcm_arrays.h"

#include <cctype>
#include <cstring>

namespace {

using recording_device::Draw;

// The elements the tests draw: positions inside the view volume, colours and
// edge flags that differ from element to element.
constexpr uint32_t kElements = 320;
// Periods of 17, 13 and 5 share no factor, so a whole position repeats only after 1105 elements
// and each of the 320 here is distinct. A wrong element number therefore shows up as a wrong
// position. The tests read no further than element 302 (a range of 300 starting at 3), so
// kElements must stay above that.
struct ElementData {
  float position[kElements][3];
  GLubyte color[kElements][4];
  GLubyte edge[kElements];
  ElementData() {
    for (uint32_t i = 0; i < kElements; ++i) {
      // x and y run from -0.4 to 0.4 and z from 0 to 0.4. Element 255 has 255 % 17 = 0 and so x =
      // -0.4, element 256 has x = -0.35.
      position[i][0] = float(i % 17) / 20.0f - 0.4f;
      position[i][1] = float(i % 13) / 15.0f - 0.4f;
      position[i][2] = float(i % 5) / 10.0f;
      // The cast wraps modulo 256: element 7 gets 21, 71, 121, 171, while element 100 gets a first
      // component of 300 - 256 = 44.
      for (uint32_t c = 0; c < 4; ++c) color[i][c] = GLubyte(i * 3 + c * 50);
      // Every third element, starting with element 0, has its edge flag off, so the flags also
      // change within a triangle.
      edge[i] = i % 3 == 0 ? 0 : 1;
    }
  }
};

class ArraysTest : public RealStagesTest {
 protected:
  // The base SetUp has to run first, since setArray and enableArrays work on the state it
  // prepares. Tests that need other arrays call the two helpers again, which replaces what is set
  // here.
  void SetUp() override {
    RealStagesTest::SetUp();
    setArray(&OglClientVertexArrayAttrib::vertexPointer, 3, GL_FLOAT, 0, data.position);
    setArray(&OglClientVertexArrayAttrib::colorPointer, 4, GL_UNSIGNED_BYTE, 0, data.color);
    // Edge flags have neither a size nor a type in OpenGL, hence the 1 and the 0 in those places.
    setArray(&OglClientVertexArrayAttrib::edgeFlagPointer, 1, 0, 0, data.edge);
    enableArrays(OGL_ENABLE_VERTEX_ARRAY | OGL_ENABLE_COLOR_ARRAY | OGL_ENABLE_EDGE_FLAG_ARRAY);
  }

  // The same elements as per-vertex calls.
  void immediate(GLenum mode, const std::vector<uint32_t> &elements) {
    // The position comes last for each element because the vertex call is what completes a vertex;
    // a colour or edge flag given after it would belong to the next one.
    vtPcm_glBegin(mode);
    for (uint32_t e : elements) {
      vtPcm_glEdgeFlag(data.edge[e]);
      vtPcm_glColor4ubv(data.color[e]);
      vtPcm_glVertex3fv(data.position[e]);
    }
    vtPcm_glEnd();
  }

  // The arrays are set to addresses inside this member, so it has to live as long as the fixture
  // does.
  ElementData data;
};

// How a test names its elements: a range, or an index list of one type.
enum class Source { Range, UnsignedByte, UnsignedShort, UnsignedInt };
// GoogleTest finds this overload by argument type and uses it to show the parameter. The names are
// indexed by the enumerator's value, so their order must follow that of Source.
void PrintTo(Source source, std::ostream *out) {
  const char *const names[] = {"range", "unsigned byte", "unsigned short", "unsigned int"};
  *out << names[int(source)];
}

// Runs each test body once per Source. The same element numbers can then be replayed through
// immediate() as the reference.
class ArraysEquivalenceTest : public ArraysTest, public ::testing::WithParamInterface<Source> {
 protected:
  // Draws count elements through the drawing command and returns the
  // element numbers it should have read.
  std::vector<uint32_t> draw(GLenum mode, uint32_t count) {
    std::vector<uint32_t> elements(count);
    constexpr GLint first = 3;
    // A range gives 3, 4, 5 and so on. An index list gives 3, 10, 17 up to 255 at i = 36, then
    // wraps to 6 at i = 37. Since 7 is odd, the first 256 entries are all different, and the
    // modulo keeps every entry within a GLubyte, so the three index types draw the same list.
    for (uint32_t i = 0; i < count; ++i) elements[i] = GetParam() == Source::Range ? first + i : (i * 7 + 3) % 256;
    switch (GetParam()) {
    // Starting at 3 instead of 0 makes a command that ignores first read the wrong elements.
    case Source::Range: vtOcm_glDrawArrays(mode, first, GLsizei(count)); break;
    case Source::UnsignedByte: drawIndexed<GLubyte>(mode, GL_UNSIGNED_BYTE, elements); break;
    case Source::UnsignedShort: drawIndexed<GLushort>(mode, GL_UNSIGNED_SHORT, elements); break;
    case Source::UnsignedInt: drawIndexed<GLuint>(mode, GL_UNSIGNED_INT, elements); break;
    }
    return elements;
  }
  template <typename T> void drawIndexed(GLenum mode, GLenum type, const std::vector<uint32_t> &elements) {
    // The copy narrows each number to the index type without loss, as draw() keeps them below 256.
    // It lives until the command returns. For a count of 0 the vector is empty and data() may be
    // null.
    const std::vector<T> indices(elements.begin(), elements.end());
    vtOcm_glDrawElements(mode, GLsizei(indices.size()), type, indices.data());
  }
};

// The ten modes are consecutive values from GL_POINTS to GL_POLYGON, so a plain loop covers them.
// The counts 255, 256 and 257 straddle the point where a batch fills up; 300 goes well past it,
// and 0 and 1 leave most modes without a complete primitive.
TEST_P(ArraysEquivalenceTest, EveryModeAndCountReachesTheDeviceAsPerVertexCallsDo) {
  for (GLenum mode = GL_POINTS; mode <= GL_POLYGON; ++mode) {
    for (uint32_t count : {0u, 1u, 255u, 256u, 257u, 300u}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", count " << count);
      std::vector<uint32_t> elements;
      // The array drawing has to be recorded first, because it fills in the element list that the
      // per-vertex reference then replays.
      const DeviceRecord drawn = record([&] { elements = draw(mode, count); });
      const DeviceRecord expected = record([&] { immediate(mode, elements); });
      expectSameRecords(drawn, expected);
      // Incomplete primitives and a count of 0 are legal, so no combination may raise an error.
      EXPECT_EQ(takeError(), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ArraysEquivalenceTest,
                         ::testing::Values(Source::Range, Source::UnsignedByte, Source::UnsignedShort,
                                           Source::UnsignedInt));

// The 300 elements make 100 triangles, 85 in the full batch and 15 in the one drawn at the end.
// Working below the drawing command, inside an open primitive, lets the test look at the buffer
// between the two.
TEST_F(ArraysTest, ThreeHundredTrianglesFillOneBatchAndCarryOneSlot) {
  // Leaving out the edge flag array keeps its bit out of the set bits checked further down.
  enableArrays(OGL_ENABLE_VERTEX_ARRAY | OGL_ENABLE_COLOR_ARRAY);
  vtPcm_glBegin(GL_TRIANGLES);
  vtPcm_arrayVertices(GL_TRIANGLES, 0, 300);
  // Later lines index this draw, so a wrong count has to end the test here.
  ASSERT_EQ(device.draws.size(), 1u) << "the full-buffer handling ran once";
  EXPECT_EQ(device.draws[0].primitives.size(), 85u);
  // The 85 triangles use up elements 0 to 254. The remaining 45 are elements 255 to 299, now in
  // slots 0 to 44.
  EXPECT_EQ(buffer().vertexCount, 300u - 255u);
  // Slot 0 is element 255 carried over, the rest follow from slot 1 on.
  for (uint32_t s = 0; s < buffer().vertexCount; ++s) {
    EXPECT_EQ(buffer().position[s][0], data.position[255 + s][0]) << s;
    EXPECT_EQ(buffer().setBits[s], uint32_t(PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_COLOR)) << s;
  }
  // The slot behind the last vertex must hold no bits, or the next vertex would start out with
  // attributes nobody gave it.
  EXPECT_EQ(buffer().setBits[buffer().vertexCount], 0u);
  // Each element set the same attributes, so the bits shared by all vertices equal the bits set by
  // any, and the carried vertex must not upset that.
  EXPECT_EQ(buffer().commonBits, buffer().anyBits);
  vtPcm_glEnd();
  ASSERT_EQ(device.draws.size(), 2u);
  EXPECT_EQ(device.draws[1].primitives.size(), 15u);
}

TEST_F(ArraysTest, IndexedElementsAreReadInListOrderWithTheStride) {
  // Elements of 5 floats, the position in the first 2.
  const float interleaved[4][5] = {{0, 0, 9, 9, 9}, {1, 1, 9, 9, 9}, {2, 2, 9, 9, 9}, {3, 3, 9, 9, 9}};
  // The stride is in bytes: 20 per element, so index 2 is read at byte 40. A reader that took the
  // elements as tightly packed would pick up the 9s.
  setArray(&OglClientVertexArrayAttrib::vertexPointer, 2, GL_FLOAT, 5 * sizeof(float), interleaved);
  enableArrays(OGL_ENABLE_VERTEX_ARRAY);
  // The list is out of order and leaves out element 3, which tells indexed reading apart from
  // reading a range.
  const GLubyte indices[3] = {2, 0, 1};
  vtPcm_glBegin(GL_POINTS);
  vtPcm_arrayIndexedVertices(GL_POINTS, 3, GL_UNSIGNED_BYTE, indices);
  ASSERT_EQ(buffer().vertexCount, 3u);
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(buffer().position[s][0], float(indices[s]));
    // Components missing from a 2-float array are filled with z = 0 and w = 1, yet the set bits
    // checked below name only x and y.
    EXPECT_EQ(buffer().position[s][2], 0.0f);
    EXPECT_EQ(buffer().position[s][3], 1.0f);
  }
  EXPECT_EQ(buffer().anyBits, PCM_ATTR_XY);
  vtPcm_glEnd();
}

// Compares the whole vertex buffer byte for byte, so a change to a stored vertex, a pending
// attribute, a count or a set bit would fail the test.
TEST_F(ArraysTest, NothingIsStoredForACountOfZeroOrANegativeFirst) {
  vtPcm_glBegin(GL_LINES);
  // One stored vertex and one pending colour give the empty calls something they could disturb.
  vtPcm_glVertex2f(1, 2);
  vtPcm_glColor3f(0.5f, 0.5f, 0.5f); // pending for the next vertex
  const std::vector<uint8_t> before(reinterpret_cast<const uint8_t *>(&buffer()),
                                    reinterpret_cast<const uint8_t *>(&buffer() + 1));
  vtPcm_arrayVertices(GL_LINES, 0, 0);
  const GLuint none[1] = {0};
  vtPcm_arrayIndexedVertices(GL_LINES, 0, GL_UNSIGNED_INT, none);
  // A negative first is rejected as a whole: elements 0 to 2 of the range -1 to 2 are not stored
  // either.
  vtPcm_arrayVertices(GL_LINES, -1, 4);
  EXPECT_EQ(std::memcmp(before.data(), &buffer(), before.size()), 0);
  vtPcm_glEnd();
}

// Without positions there is nothing to draw, but the other enabled arrays still update the
// current values, and the last element read is the one that stays.
TEST_F(ArraysTest, ADisabledVertexArrayDrawsNothingAndLeavesTheLastElementCurrent) {
  const float normals[8][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
  setArray(&OglClientVertexArrayAttrib::normalPointer, 3, GL_FLOAT, 0, normals);
  enableArrays(OGL_ENABLE_COLOR_ARRAY | OGL_ENABLE_NORMAL_ARRAY);
  // Reads elements 5, 6 and 7, so the colour and normal of element 7 remain: 21, 71, 121, 171 over
  // 255, and (0, 1, 1).
  vtOcm_glDrawArrays(GL_POINTS, 5, 3);
  EXPECT_TRUE(device.draws.empty());
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(ogl().current.currentColor[c], float(data.color[7][c]) / 255.0f);
  EXPECT_EQ(std::memcmp(ogl().current.currentNormal, normals[7], sizeof normals[7]), 0);

  // Last means last in the list, not the highest number: element 2 stays current although 4 was
  // read before it.
  const GLushort indices[3] = {1, 4, 2};
  vtOcm_glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
  EXPECT_TRUE(device.draws.empty());
  EXPECT_EQ(std::memcmp(ogl().current.currentNormal, normals[2], sizeof normals[2]), 0);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArraysTest, AnElementAfterPerVertexCallsKeepsTheirPendingAttributes) {
  // glArrayElement inside an open primitive feeds one element through the
  // array slot; a normal given just before belongs to that element.
  enableArrays(OGL_ENABLE_VERTEX_ARRAY | OGL_ENABLE_COLOR_ARRAY);
  // The array element supplies a colour and a position but no normal, so it must take the pending
  // one. The vertex after it brings only a position, which also checks what the element leaves
  // behind for later vertices.
  const DeviceRecord mixed = record([&] {
    vtPcm_glBegin(GL_TRIANGLES);
    vtPcm_glVertex2f(0.1f, 0.1f);
    vtPcm_glNormal3f(0, 0, -1);
    vtPcm_arrayVertices(GL_TRIANGLES, 4, 1);
    vtPcm_glVertex2f(0.2f, 0.3f);
    vtPcm_glEnd();
  });
  const DeviceRecord expected = record([&] {
    vtPcm_glBegin(GL_TRIANGLES);
    vtPcm_glVertex2f(0.1f, 0.1f);
    vtPcm_glNormal3f(0, 0, -1);
    vtPcm_glColor4ubv(data.color[4]);
    vtPcm_glVertex3fv(data.position[4]);
    vtPcm_glVertex2f(0.2f, 0.3f);
    vtPcm_glEnd();
  });
  ASSERT_EQ(mixed.draws.size(), 1u);
  expectSameRecords(mixed, expected);
  // The normal must still be current once the primitive has ended.
  EXPECT_EQ(mixed.currentNormal[2], -1.0f);
}

// One array and type converted into slot 0: the values stored and the set
// bits, the vertex array (2 floats) always enabled beside it.
struct ConversionCase {
  // Doubles as the test name once everything but letters and digits is dropped, so two rows must
  // still differ after that.
  const char *what;
  // Selects the array to set up as a pointer to member, which lets one test body serve every kind
  // of array.
  OglClientArray OglClientVertexArrayAttrib::*array;
  uint32_t enableBit;
  int32_t size;
  GLenum type;
  // Raw bytes of a single element in its source type, read by the conversion at stride 0.
  std::vector<uint8_t> element;
  std::vector<float> expected; // the destination row; empty when nothing is stored
  // Expected even for a type that is not handled: the bit is set although no value is stored.
  uint32_t bits;
  // Finds the destination in slot 0 of the buffer, so that the test can place its marker there and
  // read the result back.
  float *(*row)(PcmVertexBuffer &);
};
void PrintTo(const ConversionCase &c, std::ostream *out) { *out << c.what; }

// Copies the object representation, so the bytes have the host's order and size, just as an
// application's array would.
template <typename T> std::vector<uint8_t> bytes(std::initializer_list<T> values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

float *positionRow(PcmVertexBuffer &b) { return b.position[0]; }
float *normalRow(PcmVertexBuffer &b) { return b.normal[0]; }
float *colorRow(PcmVertexBuffer &b) { return b.color[0]; }
// A colour index is one float per vertex, so its address serves as a row with a single component.
float *indexRow(PcmVertexBuffer &b) { return &b.colorIndex[0]; }
float *texRow(PcmVertexBuffer &b) { return b.texCoord[0]; }

using A = OglClientVertexArrayAttrib;
// The signed rule (2c + 1) * k and the unsigned rule c * k, formed in double
// and rounded once, with k the single-precision 1/255, 1/65535 or 2^-32.
const float kInv255 = float(1.0 / 255.0), kInv65535 = float(1.0 / 65535.0);
// The signed range maps to -1 to 1 without an exact zero: -128 gives -255 * k, 127 gives 255 * k
// and 0 gives k itself. The 64-bit argument keeps 2c + 1 from overflowing for 32-bit input.
float signedRule(int64_t c, float k) { return float(double(2 * c + 1) * double(k)); }
float unsignedRule(uint64_t c, float k) { return float(double(c) * double(k)); }

// Normals and colours in integer types are scaled; positions, texture coordinates and indexes keep
// their value, so a short -3 becomes -3.0. Missing components become 0, except for a last one of
// 1, as for the alpha of a 3-component colour. For the int normal, INT32_MIN gives -(2^32 - 1) /
// 2^32, which rounds to -1.
const ConversionCase kConversions[] = {
    {"byte normal", &A::normalPointer, OGL_ENABLE_NORMAL_ARRAY, 3, GL_BYTE, bytes<GLbyte>({-128, 0, 127}),
     {signedRule(-128, kInv255), kInv255, 1.0f}, PCM_ATTR_NORMAL, normalRow},
    {"int normal", &A::normalPointer, OGL_ENABLE_NORMAL_ARRAY, 3, GL_INT,
     bytes<GLint>({INT32_MIN, 0, INT32_MAX}), {-1.0f, 0x1p-32f, 1.0f}, PCM_ATTR_NORMAL, normalRow},
    {"double normal", &A::normalPointer, OGL_ENABLE_NORMAL_ARRAY, 3, GL_DOUBLE, bytes<GLdouble>({0.1, -2.5, 1e-3}),
     {float(0.1), -2.5f, float(1e-3)}, PCM_ATTR_NORMAL, normalRow},
    {"unsigned byte normal is not handled", &A::normalPointer, OGL_ENABLE_NORMAL_ARRAY, 3, GL_UNSIGNED_BYTE,
     bytes<GLubyte>({1, 2, 3}), {}, PCM_ATTR_NORMAL, normalRow},
    {"unsigned byte colour of 3", &A::colorPointer, OGL_ENABLE_COLOR_ARRAY, 3, GL_UNSIGNED_BYTE,
     bytes<GLubyte>({0, 128, 255}), {0.0f, float(128.0 / 255.0), 1.0f, 1.0f}, PCM_ATTR_RGB, colorRow},
    {"unsigned int colour", &A::colorPointer, OGL_ENABLE_COLOR_ARRAY, 4, GL_UNSIGNED_INT,
     bytes<GLuint>({0xFFFFFFFFu, 0, 0x80000000u, 1}), {1.0f, 0.0f, 0.5f, 0x1p-32f},
     PCM_ATTR_COLOR, colorRow},
    {"unsigned short colour", &A::colorPointer, OGL_ENABLE_COLOR_ARRAY, 4, GL_UNSIGNED_SHORT,
     bytes<GLushort>({65535, 0, 1, 32768}), {1.0f, 0.0f, kInv65535, unsignedRule(32768, kInv65535)},
     PCM_ATTR_COLOR, colorRow},
    {"short colour", &A::colorPointer, OGL_ENABLE_COLOR_ARRAY, 4, GL_SHORT, bytes<GLshort>({-32768, 32767, 0, -1}),
     {signedRule(-32768, kInv65535), signedRule(32767, kInv65535), kInv65535, -kInv65535}, PCM_ATTR_COLOR,
     colorRow},
    {"short vertex of 2", &A::vertexPointer, OGL_ENABLE_VERTEX_ARRAY, 2, GL_SHORT, bytes<GLshort>({-3, 7}),
     {-3.0f, 7.0f, 0.0f, 1.0f}, PCM_ATTR_XY, positionRow},
    {"double vertex of 3", &A::vertexPointer, OGL_ENABLE_VERTEX_ARRAY, 3, GL_DOUBLE,
     bytes<GLdouble>({1.0 / 3.0, 2.0, -0.7}), {float(1.0 / 3.0), 2.0f, float(-0.7), 1.0f},
     PCM_ATTR_XY | PCM_ATTR_Z, positionRow},
    {"int vertex of 4", &A::vertexPointer, OGL_ENABLE_VERTEX_ARRAY, 4, GL_INT, bytes<GLint>({-5, 6, 7, 2}),
     {-5.0f, 6.0f, 7.0f, 2.0f}, PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_W, positionRow},
    {"texture coordinate of 1", &A::texCoordPointer, OGL_ENABLE_TEXTURE_COORD_ARRAY, 1, GL_FLOAT,
     bytes<GLfloat>({0.25f}), {0.25f, 0.0f, 0.0f, 1.0f}, PCM_ATTR_S, texRow},
    {"texture coordinates of 3", &A::texCoordPointer, OGL_ENABLE_TEXTURE_COORD_ARRAY, 3, GL_INT,
     bytes<GLint>({4, -4, 9}), {4.0f, -4.0f, 9.0f, 1.0f}, PCM_ATTR_S | PCM_ATTR_T | PCM_ATTR_R, texRow},
    {"unsigned byte index", &A::indexPointer, OGL_ENABLE_INDEX_ARRAY, 1, GL_UNSIGNED_BYTE, bytes<GLubyte>({200}),
     {200.0f}, PCM_ATTR_INDEX, indexRow},
    {"short index", &A::indexPointer, OGL_ENABLE_INDEX_ARRAY, 1, GL_SHORT, bytes<GLshort>({-5}), {-5.0f},
     PCM_ATTR_INDEX, indexRow},
};

class ArrayConversionTest : public RealStagesTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ArrayConversionTest, StoresTheConvertedElementAndItsBits) {
  const ConversionCase &c = GetParam();
  const float position[2] = {0.5f, 0.25f};
  // Set first so that a case about the vertex array itself replaces this 2-float position with its
  // own.
  setArray(&A::vertexPointer, 2, GL_FLOAT, 0, position);
  setArray(c.array, c.size, c.type, 0, c.element.data());
  enableArrays(OGL_ENABLE_VERTEX_ARRAY | c.enableBit);
  // For a vertex array case the position bits are already part of c.bits, as the 2-float array is
  // gone.
  const uint32_t vertexBits = c.enableBit == OGL_ENABLE_VERTEX_ARRAY ? 0 : PCM_ATTR_XY;
  // A marker that shows whether anything was stored.
  float *row = c.row(buffer());
  // No case expects -99, so finding it afterwards means the conversion left the row untouched.
  row[0] = -99.0f;

  vtPcm_glBegin(GL_POINTS);
  vtPcm_arrayVertices(GL_POINTS, 0, 1);
  EXPECT_EQ(buffer().setBits[0], vertexBits | c.bits);
  EXPECT_EQ(buffer().commonBits, vertexBits | c.bits);
  EXPECT_EQ(buffer().anyBits, vertexBits | c.bits);
  if (c.expected.empty()) {
    EXPECT_EQ(row[0], -99.0f) << "nothing stored";
  } else {
    // Compares exactly, without a tolerance: the expected values are rounded once from double, and
    // a conversion that rounds twice may differ in the last bit.
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_EQ(row[k], c.expected[k]) << "component " << k;
  }
  vtPcm_glEnd();
}

INSTANTIATE_TEST_SUITE_P(Table, ArrayConversionTest, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<ConversionCase> &info) {
                           std::string name;
                           // GoogleTest accepts no spaces in a test name, so "short vertex of 2"
                           // becomes "shortvertexof2". The cast is needed because isalnum is
                           // undefined for negative char values.
                           for (const char *p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST_F(RealStagesTest, EdgeFlagBytesBecomeZeroOrOne) {
  const float position[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  const GLubyte edges[3] = {0, 7, 1};
  setArray(&A::vertexPointer, 2, GL_FLOAT, 0, position);
  setArray(&A::edgeFlagPointer, 1, 0, 0, edges);
  enableArrays(OGL_ENABLE_VERTEX_ARRAY | OGL_ENABLE_EDGE_FLAG_ARRAY);
  vtPcm_glBegin(GL_TRIANGLES);
  // Two of the three elements leave the triangle incomplete, so both vertices are still in the
  // buffer for the checks.
  vtPcm_arrayVertices(GL_TRIANGLES, 0, 2);
  EXPECT_EQ(buffer().edgeFlag[0], 0u);
  // Any non-zero byte counts as on: 7 is stored as 1.
  EXPECT_EQ(buffer().edgeFlag[1], 1u);
  EXPECT_EQ(buffer().setBits[1], PCM_ATTR_XY | PCM_ATTR_EDGE);
  vtPcm_glEnd();
}

} // namespace
