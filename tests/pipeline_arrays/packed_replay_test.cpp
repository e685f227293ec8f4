// The replay of packed display-list vertices in pipeline mode, on streams
// built word by word: the order of the words within a vertex, sections that
// start primitives, and malformed streams that must stop the walk.
#include "pipeline/pipeline_fixture.h"

#include "dlm_vertex_format.h"
#include "pcm/pcm_arrays.h"

#include <cstring>
#include <memory>

namespace {

GLuint F(float f) {
  GLuint w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// A packed stream; section() computes the length word.
struct Stream {
  std::vector<GLuint> words;
  Stream &section(GLuint kind, std::initializer_list<GLuint> vertexWords) {
    words.push_back(kind);
    words.push_back(GLuint(2 + vertexWords.size()));
    words.insert(words.end(), vertexWords);
    return *this;
  }
  Stream &raw(std::initializer_list<GLuint> more) {
    words.insert(words.end(), more);
    return *this;
  }
};

constexpr GLuint kNew = DLM_SECTION_NEW_PRIMITIVE;

class PackedReplayTest : public PipelineTest {
 protected:
  // Replays from a heap block of exactly the stream's size, so that a read
  // past it is caught by the sanitizer build.
  void replay(DlmVertexFormat format, const Stream &stream) {
    const size_t n = stream.words.size();
    std::unique_ptr<GLuint[]> exact(new GLuint[n ? n : 1]);
    std::copy(stream.words.begin(), stream.words.end(), exact.get());
    vtPcm_packedVertices(format, GLuint(n), dlmVertexWords(format), exact.get(), nullptr);
  }
};

TEST_F(PackedReplayTest, MaterialsComeBackFaceFirstInStreamOrder) {
  const DlmVertexFormat format = DLM_VF_FRONT_MATERIAL | DLM_VF_BACK_MATERIAL | DLM_VF_VERTEX3;
  std::initializer_list<GLuint> words = {
      // back: colour indexes, shininess, emission, specular, diffuse, ambient
      F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13), F(14), F(15), F(16), F(17),
      F(18), F(19), F(20),
      // front, likewise
      F(21), F(22), F(23), F(24), F(25), F(26), F(27), F(28), F(29), F(30), F(31), F(32), F(33), F(34), F(35),
      F(36), F(37), F(38), F(39), F(40),
      // position
      F(0.5f), F(0.25f), F(-0.5f)};
  ASSERT_EQ(words.size(), dlmVertexWords(format));
  vtPcm_begin(GL_POINTS);
  replay(format, Stream().section(0, words));
  vtPcm_glEnd();

  for (int face = 0; face < 2; ++face) {
    SCOPED_TRACE(face ? "front" : "back");
    const OglMaterial &m = ogl().lighting.materials[face ? 0 : 1];
    const float base = face ? 20.0f : 0.0f;
    const float expected[20] = {17, 18, 19, 20, 13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 4, 1, 2, 3};
    // OglMaterial order: ambient, diffuse, specular, emission, shininess,
    // colour indexes.
    const float *actual = &m.ambient[0];
    for (int k = 0; k < 20; ++k) EXPECT_EQ(actual[k], base + expected[k]) << "word " << k;
  }
  ASSERT_EQ(batches().size(), 1u);
  EXPECT_EQ(batches()[0].vertexCount, 1u);
  EXPECT_EQ(batches()[0].position[0], (std::array<float, 4>{0.5f, 0.25f, -0.5f, 1.0f}));
}

TEST_F(PackedReplayTest, AttributeWordsAreConsumedInOrderBeforeThePosition) {
  vtPcm_begin(GL_POINTS);
  // Only the highest texture bit counts: four words.
  replay(DLM_VF_TEXCOORD4 | DLM_VF_TEXCOORD1 | DLM_VF_VERTEX2,
         Stream().section(0, {F(1), F(2), F(3), F(4), F(0.5f), F(0.75f)}));
  // The colour index is the third of its three words; edge flag low byte.
  replay(DLM_VF_EDGE_FLAG | DLM_VF_INDEX | DLM_VF_NORMAL | DLM_VF_VERTEX4,
         Stream().section(0, {0x100, F(100), F(200), F(5), F(0), F(0), F(-1), F(1), F(2), F(3), F(2)}));
  // Colour with alpha: four words, then x y z.
  replay(DLM_VF_COLOR4 | DLM_VF_VERTEX3, Stream().section(0, {F(0.1f), F(0.2f), F(0.3f), F(0.4f), F(7), F(8), F(9)}));
  ASSERT_EQ(buffer().vertexCount, 3u);
  EXPECT_EQ(buffer().position[0][0], 0.5f);
  EXPECT_EQ(buffer().position[0][1], 0.75f);
  EXPECT_EQ(buffer().setBits[0], PCM_ATTR_TEXCOORD | PCM_ATTR_XY);
  EXPECT_EQ(buffer().texCoord[0][3], 4.0f);
  EXPECT_EQ(buffer().colorIndex[1], 5.0f);
  EXPECT_EQ(buffer().edgeFlag[1], 0u) << "0x100 has a low byte of 0";
  EXPECT_EQ(buffer().normal[1][2], -1.0f);
  EXPECT_EQ(buffer().position[1][3], 2.0f);
  EXPECT_EQ(buffer().color[2][3], 0.4f);
  EXPECT_EQ(buffer().position[2][2], 9.0f);
  vtPcm_glEnd();
  EXPECT_EQ(ogl().current.currentIndex, 5);
  EXPECT_EQ(ogl().current.edgeFlag, 0);
}

TEST_F(PackedReplayTest, AFormatWithoutPositionOnlySetsAttributes) {
  vtPcm_begin(GL_POINTS);
  replay(DLM_VF_COLOR3, Stream().section(0, {F(0.1f), F(0.2f), F(0.3f), F(0.6f), F(0.7f), F(0.8f)}));
  EXPECT_EQ(buffer().vertexCount, 0u);
  vtPcm_glEnd();
  EXPECT_TRUE(batches().empty());
  const float expected[4] = {0.6f, 0.7f, 0.8f, 1.0f};
  EXPECT_EQ(std::memcmp(ogl().current.currentColor, expected, sizeof expected), 0);
}

TEST_F(PackedReplayTest, ANewPrimitiveSectionEndsTheOpenOneAndBeginsItsMode) {
  vtPcm_begin(GL_TRIANGLES);
  Stream stream;
  stream.section(kNew | 0x10 | GL_TRIANGLE_STRIP, {F(1), F(1), F(2), F(2), F(3), F(3), F(4), F(4)})
      .section(0, {F(5), F(5)})
      .section(kNew | GL_POINTS, {F(6), F(6), F(7), F(7)});
  replay(DLM_VF_VERTEX2, stream);
  EXPECT_EQ(buffer().primMode, uint32_t(GL_POINTS));
  vtPcm_glEnd();
  ASSERT_EQ(batches().size(), 2u) << "the empty GL_TRIANGLES draws nothing";
  EXPECT_EQ(batches()[0].primMode, uint32_t(GL_TRIANGLE_STRIP));
  EXPECT_EQ(batches()[0].vertexCount, 5u);
  EXPECT_EQ(batches()[0].position[4][0], 5.0f);
  EXPECT_EQ(batches()[1].primMode, uint32_t(GL_POINTS));
  EXPECT_EQ(batches()[1].vertexCount, 2u);
  EXPECT_EQ(takeError(), 0u);
}

// A stream that goes wrong after one good vertex at (1, 2); a good vertex at
// (3, 4) behind the fault must not be replayed.
struct MalformedCase {
  const char *what;
  DlmVertexFormat format;
  Stream stream;
  uint32_t vertices; // replayed before the walk stopped
};
void PrintTo(const MalformedCase &c, std::ostream *out) { *out << c.what; }

const MalformedCase kMalformed[] = {
    {"SectionOfLengthZero", DLM_VF_VERTEX2,
     Stream().section(0, {F(1), F(2)}).raw({0, 0}).section(0, {F(3), F(4)}), 1},
    {"SectionOfLengthOne", DLM_VF_VERTEX2,
     Stream().section(0, {F(1), F(2)}).raw({kNew | GL_POINTS, 1}).section(0, {F(3), F(4)}), 1},
    {"LengthRunningPastTheData", DLM_VF_VERTEX2, Stream().section(0, {F(1), F(2)}).raw({0, 6, F(3), F(4)}), 1},
    {"HugeLength", DLM_VF_VERTEX2, Stream().section(0, {F(1), F(2)}).raw({0, 0xFFFFFFFFu, F(3), F(4)}), 1},
    {"HeaderCutShort", DLM_VF_VERTEX2, Stream().section(0, {F(1), F(2)}).raw({0}), 1},
    {"PartialVertex", DLM_VF_VERTEX2,
     Stream().section(0, {F(1), F(2)}).section(0, {F(3), F(4), F(5)}).section(0, {F(3), F(4)}), 1},
    {"VertexWordsUnderAnEmptyFormat", 0, Stream().section(0, {}).section(0, {F(3), F(4)}), 0},
};

class MalformedStreamTest : public PackedReplayTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedStreamTest, StopsTheWalkAndReplaysNothingFurther) {
  const MalformedCase &c = GetParam();
  vtPcm_begin(GL_POINTS);
  replay(c.format, c.stream);
  EXPECT_EQ(buffer().vertexCount, c.vertices);
  if (c.vertices) {
    EXPECT_EQ(buffer().position[0][0], 1.0f);
  }
  EXPECT_EQ(buffer().primMode, uint32_t(GL_POINTS)) << "no primitive begun past the fault";
  vtPcm_glEnd();
  EXPECT_EQ(takeError(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, MalformedStreamTest, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedCase> &info) { return info.param.what; });

} // namespace
