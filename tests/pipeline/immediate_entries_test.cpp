// The immediate entries reached through the API template: conversions,
// filled components and set bits; propagation of attributes into slots that
// did not give them; the write-back of the current values.
#include "pipeline_fixture.h"

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Looks an entry up in the API template table, so the tests call it through the same slot as the
// API.
#define ENTRY(name) OCM_ENTRY(vtOcm_apiTemplate.entry, name)

// The accessors look at the slot currently being filled. Attributes given before a glVertex call
// land there; once the vertex is complete the accessors move on to the next slot.
class PcmImmediateTest : public PipelineTest {
 protected:
  const float *color() { return buffer().color[buffer().vertexCount]; }
  const float *normal() { return buffer().normal[buffer().vertexCount]; }
  uint32_t bits() { return buffer().setBits[buffer().vertexCount]; }
};

struct Extremes {
  const char *type;
  void (*call)(); // stores (min, 0, max) as colour and as normal where the type has one
  // Expected results for the first two arguments. The third has no field because the largest value
  // of every type must give exactly 1. Unsigned rows pass 0 twice, so both fields are 0.
  float low, zero;
};

// A signed value c of b bits maps to (2c + 1) / (2^b - 1), so zero does not become 0: a byte 0
// gives 1/255, while -128 gives -255/255 = -1. For int, 1/(2^32 - 1) rounds to 2^-32 as a float.
const float kInv255 = float(1.0 / 255.0), kInv65535 = float(1.0 / 65535.0);

TEST_F(PcmImmediateTest, EveryTypeConvertsItsExtremesExactly) {
  const Extremes table[] = {
      {"byte", [] { ENTRY(glColor3b)(-128, 0, 127); }, -1.0f, kInv255},
      {"short", [] { ENTRY(glColor3s)(SHRT_MIN, 0, SHRT_MAX); }, -1.0f, kInv65535},
      {"int", [] { ENTRY(glColor3i)(INT_MIN, 0, INT_MAX); }, -1.0f, 0x1p-32f},
      {"ubyte", [] { ENTRY(glColor3ub)(0, 0, 255); }, 0.0f, 0.0f},
      {"ushort", [] { ENTRY(glColor3us)(0, 0, 65535); }, 0.0f, 0.0f},
      {"uint", [] { ENTRY(glColor3ui)(0, 0, UINT_MAX); }, 0.0f, 0.0f},
      {"float", [] { ENTRY(glColor3f)(-1.0f, 0.0f, 1.0f); }, -1.0f, 0.0f},
      {"double", [] { ENTRY(glColor3d)(-1.0, 0.0, 1.0); }, -1.0f, 0.0f},
      {"byte v", [] { const GLbyte v[3] = {-128, 0, 127}; ENTRY(glColor3bv)(v); }, -1.0f, kInv255},
      {"int v", [] { const GLint v[3] = {INT_MIN, 0, INT_MAX}; ENTRY(glColor3iv)(v); }, -1.0f, 0x1p-32f},
  };
  // No vertex is issued between the rows, so they all overwrite the same slot.
  for (const Extremes &row : table) {
    SCOPED_TRACE(row.type);
    row.call();
    EXPECT_EQ(color()[0], row.low);
    EXPECT_EQ(color()[1], row.zero);
    EXPECT_EQ(color()[2], 1.0f);
    EXPECT_EQ(color()[3], 1.0f);
  }
  const Extremes normals[] = {
      {"byte", [] { ENTRY(glNormal3b)(-128, 0, 127); }, -1.0f, kInv255},
      {"short", [] { ENTRY(glNormal3s)(SHRT_MIN, 0, SHRT_MAX); }, -1.0f, kInv65535},
      {"int", [] { ENTRY(glNormal3i)(INT_MIN, 0, INT_MAX); }, -1.0f, 0x1p-32f},
      {"short v", [] { const GLshort v[3] = {SHRT_MIN, 0, SHRT_MAX}; ENTRY(glNormal3sv)(v); }, -1.0f, kInv65535},
  };
  for (const Extremes &row : normals) {
    SCOPED_TRACE(row.type);
    row.call();
    EXPECT_EQ(normal()[0], row.low);
    EXPECT_EQ(normal()[1], row.zero);
    EXPECT_EQ(normal()[2], 1.0f);
  }
  // Alpha was filled with 1 by the colour calls but is not marked, since no call gave it.
  EXPECT_EQ(bits(), PCM_ATTR_RGB | PCM_ATTR_NORMAL);
}

TEST_F(PcmImmediateTest, ComponentsNotGivenAreFilledAndOnlyGivenOnesMarked) {
  // Sets the ALPHA bit, which the following glColor3f leaves standing although it resets the alpha
  // value from 0.4 to 1.
  ENTRY(glColor4f)(0.1f, 0.2f, 0.3f, 0.4f);
  ENTRY(glColor3f)(0.5f, 0.6f, 0.7f);
  EXPECT_EQ(color()[3], 1.0f);
  EXPECT_EQ(bits(), PCM_ATTR_COLOR) << "the earlier glColor4 keeps ALPHA";
  ENTRY(glTexCoord2f)(3, 4);
  const float *t = buffer().texCoord[0];
  EXPECT_EQ((std::array<float, 4>{t[0], t[1], t[2], t[3]}), (std::array<float, 4>{3, 4, 0, 1}));
  ENTRY(glIndexs)(-1);
  EXPECT_EQ(buffer().colorIndex[0], -1.0f);
  ENTRY(glIndexub)(255);
  EXPECT_EQ(buffer().colorIndex[0], 255.0f);
  ENTRY(glEdgeFlag)(7);
  EXPECT_EQ(buffer().edgeFlag[0], 1u) << "edge flags are 0 or 1";
  EXPECT_EQ(bits(), PCM_ATTR_COLOR | PCM_ATTR_S | PCM_ATTR_T | PCM_ATTR_INDEX | PCM_ATTR_EDGE);
  // The vertex call completes slot 0 and advances the count; slot 1 has to start with no bits set,
  // or it would claim attributes it was not given.
  ENTRY(glVertex2i)(5, 6);
  const float *p = buffer().position[0];
  EXPECT_EQ((std::array<float, 4>{p[0], p[1], p[2], p[3]}), (std::array<float, 4>{5, 6, 0, 1}));
  EXPECT_EQ(buffer().setBits[0] & 0x7, PCM_ATTR_XY);
  EXPECT_EQ(buffer().vertexCount, 1u);
  EXPECT_EQ(buffer().setBits[1], 0u);
  ENTRY(glVertex4sv)(std::array<GLshort, 4>{1, 2, 3, 4}.data());
  EXPECT_EQ(buffer().setBits[1], PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_W);
  // anyBits gathers the bits of both vertices, commonBits keeps those they share. Vertex 0 gave XY
  // with colour, index and more, vertex 1 gave XY, Z and W, which leaves XY in common.
  EXPECT_EQ(buffer().anyBits & 0x7, 0x7u);
  EXPECT_EQ(buffer().commonBits, PCM_ATTR_XY);
}

TEST_F(PcmImmediateTest, NormalsAndColoursPropagateAcrossVertices) {
  // Current values are set before the batch begins, because vertex 0 gives neither normal nor
  // colour and must fall back on them.
  ogl().current.currentNormal[2] = 1.0f;
  ogl().current.currentColor[0] = 0.25f;
  vtPcm_begin(GL_TRIANGLES);
  ENTRY(glVertex3f)(0, 0, 0);             // takes the current normal and colour
  ENTRY(glNormal3f)(1, 0, 0);
  ENTRY(glVertex3f)(1, 0, 0);
  ENTRY(glColor3f)(0, 1, 0);
  ENTRY(glVertex3f)(2, 0, 0);             // the normal of vertex 1
  ENTRY(glVertex3f)(3, 0, 0);             // the normal of 1, colour of 2
  ENTRY(glColor3f)(0, 0, 1);              // after the last vertex: drawn nowhere
  // Ending the primitive fills the gaps, hands over one batch, writes the last values back as
  // current and leaves the buffer empty with no primitive.
  ENTRY(glEnd)();
  ASSERT_EQ(batches().size(), 1u);
  const AssembledBatch &b = batches()[0];
  ASSERT_EQ(b.vertexCount, 4u);
  EXPECT_EQ(b.normal[0], (std::array<float, 3>{0, 0, 1}));
  for (int v = 1; v < 4; ++v) EXPECT_EQ(b.normal[v], (std::array<float, 3>{1, 0, 0})) << v;
  EXPECT_EQ(b.color[0][0], 0.25f);
  EXPECT_EQ(b.color[1][0], 0.25f);
  // Vertex 3 repeats the colour of vertex 2. The blue given after it must not reach back into the
  // batch.
  EXPECT_EQ(b.color[3], (std::array<float, 4>{0, 1, 0, 1}));
  // The colour after the last vertex and the last normal are current.
  const float *c = ogl().current.currentColor;
  EXPECT_EQ((std::array<float, 4>{c[0], c[1], c[2], c[3]}), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(ogl().current.currentNormal[0], 1.0f);
  EXPECT_EQ(buffer().vertexCount, 0u);
  EXPECT_EQ(buffer().primMode, PCM_NO_PRIMITIVE);
}

// All three vertices give the same attributes, so there are no gaps to fill.
TEST_F(PcmImmediateTest, ABatchOfLikeVerticesIsNotPropagated) {
  ogl().current.currentNormal[0] = 9.0f;
  vtPcm_begin(GL_POINTS);
  for (int v = 0; v < 3; ++v) {
    ENTRY(glColor3f)(float(v), 0, 0);
    ENTRY(glVertex2f)(0, 0);
  }
  // Planted in a slot for which no normal was given. A propagation would replace it with the
  // current normal's 9.
  buffer().normal[1][0] = 5.0f; // would be overwritten by a propagation
  ENTRY(glEnd)();
  ASSERT_EQ(batches().size(), 1u);
  EXPECT_EQ(batches()[0].normal[1][0], 5.0f);
  EXPECT_EQ(ogl().current.currentColor[0], 2.0f);
  EXPECT_EQ(ogl().current.currentNormal[0], 9.0f) << "no vertex gave a normal";
}

// The index that becomes current is the one given, fraction and all: only
// the frame buffer takes a whole index.
TEST_F(PcmImmediateTest, IndexWriteBackKeepsTheIndexAsGiven) {
  // Covers both signs of a fraction, a value beyond the 32-bit integer range and an infinity; a
  // detour through an integer would change each of them.
  for (float given : {2.7f, -2.3f, 1e10f, -std::numeric_limits<float>::infinity()}) {
    ENTRY(glIndexf)(given);
    // The index is still pending in the open slot, with no vertex issued, and the sync alone must
    // make it current.
    vtPcm_syncCurrentValues();
    EXPECT_EQ(ogl().current.currentIndex, given);
  }
}

TEST_F(PcmImmediateTest, ColourMaterialTracksTheLastColourAndKeepsPerVertexShininess) {
  pcm().enableFlags = 0x200;
  pcm().attributeFlags = 0x180 | 0x800; // ambient and diffuse of the front face
  OglMaterial &front = ogl().lighting.materials[0];
  vtPcm_begin(GL_POINTS);
  // Ambient is being tracked, so the colour given next replaces these 9s. Shininess is not tracked
  // and keeps its 3, and the front specular stays at 0.
  ENTRY(glMaterialfv)(GL_FRONT, GL_AMBIENT, std::array<float, 4>{9, 9, 9, 9}.data());
  ENTRY(glMaterialf)(GL_FRONT, GL_SHININESS, 3.0f);
  ENTRY(glColor4f)(0.1f, 0.2f, 0.3f, 0.4f);
  ENTRY(glVertex2f)(0, 0);
  ENTRY(glEnd)();
  for (const float *component : {front.ambient, front.diffuse})
    EXPECT_EQ((std::array<float, 4>{component[0], component[1], component[2], component[3]}),
              (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(front.shininess, 3.0f);
  EXPECT_EQ(front.specular[0], 0.0f);

  // Switching the tracking on copies the current colour after a flush.
  pcm().attributeFlags = 0x200 | 0x400; // specular of the back face
  // This colour is still in the buffer and not yet current when the tracking is applied, so it has
  // to be written back first; otherwise the back specular would receive the older colour.
  ENTRY(glColor3f)(0.5f, 0.5f, 0.5f);
  vtPcm_applyColorMaterial(pcm().enableFlags, pcm().attributeFlags);
  EXPECT_EQ(ogl().lighting.materials[1].specular[1], 0.5f);
  EXPECT_EQ(front.specular[1], 0.0f);
}

// Pending values are dropped in two separate steps: restoring the current values clears the colour
// bit but leaves the shininess pending, and restoring the materials clears that too. A bit left
// set would let the old value override the restored one at the next write-back.
TEST_F(PcmImmediateTest, RestoredCurrentValuesApplyToBufferedSlots) {
  ENTRY(glColor3f)(1, 0, 0);
  ENTRY(glMaterialf)(GL_FRONT, GL_SHININESS, 5.0f);
  vtPcm_currentValuesRestored();
  EXPECT_EQ(bits(), PCM_ATTR_FRONT_SHININESS);
  vtPcm_materialsRestored();
  EXPECT_EQ(bits(), 0u);
}

} // namespace
