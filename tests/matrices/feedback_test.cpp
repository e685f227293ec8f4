// Render mode, feedback and selection buffers, the name stack, the feedback
// writer's token streams and the hit records.
#include "matrices/state_fixture.h"
#include "ogl/ogl_feedback.h"

#include <gmock/gmock.h>

#include <vector>

namespace matrices_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using FeedbackTest = StateTest;

TEST_F(FeedbackTest, RenderModeCountsFlushesAndNotifiesChanges) {
  float feedback[16];
  GLuint select[16];
  EXPECT_EQ(vtOcm_glRenderMode(GL_RENDER), 0);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_FLUSH_COMMAND_PAGE)));

  vtOcm_glFeedbackBuffer(16, GL_2D, feedback);
  EXPECT_EQ(vtOcm_glRenderMode(GL_FEEDBACK), 0);
  const float triangle[6] = {1, 2, 3, 4, 5, 6};
  vtOgl_writeFeedback(GL_POLYGON_TOKEN, 3, 6, triangle);
  // Entering the same mode again: the count so far, the buffer restarted.
  EXPECT_EQ(vtOcm_glRenderMode(GL_FEEDBACK), 8);
  EXPECT_EQ(ogl->feedbackWritePointer, feedback);
  vtOcm_glSelectBuffer(16, select);
  EXPECT_EQ(vtOcm_glRenderMode(GL_SELECT), 0);
  vtOgl_recordSelectHit(1, 2);
  EXPECT_EQ(vtOcm_glRenderMode(GL_RENDER), 1);
  EXPECT_THAT(taken(), ElementsAre(pipeline(60), device(SLOT_FLUSH_COMMAND_PAGE), device(SLOT_FLUSH_COMMAND_PAGE),
                                   pipeline(60), device(SLOT_FLUSH_COMMAND_PAGE), pipeline(60),
                                   device(SLOT_FLUSH_COMMAND_PAGE)));
}

TEST_F(FeedbackTest, RenderModeErrorsChangeNothing) {
  EXPECT_EQ(vtOcm_glRenderMode(GL_SELECT), 0); // no select buffer yet
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glSelectBuffer(4, nullptr);
  EXPECT_EQ(vtOcm_glRenderMode(GL_SELECT), 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(vtOcm_glRenderMode(GL_FEEDBACK), 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(vtOcm_glRenderMode(0x1C03), 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  setInsideBegin(true);
  EXPECT_EQ(vtOcm_glRenderMode(GL_RENDER), 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(ogl->renderMode, uint32_t(GL_RENDER));
  EXPECT_TRUE(taken().empty());
}

TEST_F(FeedbackTest, BufferSettersCheckInOrder) {
  float feedback[4];
  vtOcm_glFeedbackBuffer(-1, 0x0605, feedback);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM)); // type before size
  vtOcm_glFeedbackBuffer(-1, GL_3D, feedback);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  vtOcm_glSelectBuffer(-1, nullptr);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  EXPECT_EQ(ogl->feedbackBufferType, uint32_t(GL_2D));
  vtOcm_glFeedbackBuffer(4, GL_3D, feedback);
  vtOcm_glRenderMode(GL_FEEDBACK);
  vtOcm_glFeedbackBuffer(4, GL_3D, feedback);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
}

// The writer for every feedback type: one vertex of each type as the
// pipeline formats it (RGBA, k = 4) after a point token.
TEST_F(FeedbackTest, WriterStreamsForEveryType) {
  struct Case {
    GLenum type;
    uint32_t values;
  } cases[] = {{GL_2D, 2}, {GL_3D, 3}, {GL_3D_COLOR, 7}, {GL_3D_COLOR_TEXTURE, 11}, {GL_4D_COLOR_TEXTURE, 12}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.type);
    std::vector<float> buffer(32, -1.0f), vertex;
    for (uint32_t i = 0; i < k.values; ++i) vertex.push_back(float(i) + 0.5f);
    vtOcm_glFeedbackBuffer(32, k.type, buffer.data());
    vtOcm_glRenderMode(GL_FEEDBACK);
    vtOgl_writeFeedback(GL_POINT_TOKEN, 1, k.values, vertex.data());
    vtOcm_glPassThrough(7.25f);
    std::vector<float> expected = {float(GL_POINT_TOKEN)};
    expected.insert(expected.end(), vertex.begin(), vertex.end());
    expected.insert(expected.end(), {1792.0f, 7.25f});
    EXPECT_EQ(vtOcm_glRenderMode(GL_RENDER), GLint(expected.size()));
    buffer.resize(expected.size());
    EXPECT_EQ(buffer, expected);
  }
}

TEST_F(FeedbackTest, WriterCutsAtTheEndAndWritesInPieces) {
  float buffer[8] = {};
  vtOcm_glFeedbackBuffer(7, GL_2D, buffer);
  vtOcm_glRenderMode(GL_FEEDBACK);
  const float quad[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A polygon written in pieces: the token with the first vertices, then the rest.
  vtOgl_writeFeedback(GL_POLYGON_TOKEN, 4, 4, quad);
  vtOgl_writeFeedbackValues(4, quad + 4);
  EXPECT_THAT(buffer, ElementsAre(float(GL_POLYGON_TOKEN), 4.0f, 1, 2, 3, 4, 5, 0));
  EXPECT_EQ(ogl->feedbackOverflow, 1);
  vtOcm_glPassThrough(9); // nothing more once full
  EXPECT_EQ(buffer[7], 0.0f);
  EXPECT_EQ(vtOcm_glRenderMode(GL_RENDER), -1);

  // One float of room: the token fits, its value does not.
  vtOcm_glFeedbackBuffer(1, GL_2D, buffer);
  vtOcm_glRenderMode(GL_FEEDBACK);
  vtOcm_glPassThrough(5);
  EXPECT_EQ(buffer[0], 1792.0f);
  EXPECT_EQ(ogl->feedbackOverflow, 1);
  // Outside feedback mode a pass-through writes nothing.
  vtOcm_glRenderMode(GL_RENDER);
  buffer[0] = 0;
  vtOcm_glPassThrough(5);
  EXPECT_EQ(buffer[0], 0.0f);
}

TEST_F(FeedbackTest, HitRecordsOpenOnceAndWiden) {
  GLuint select[32];
  vtOcm_glSelectBuffer(32, select);
  vtOcm_glRenderMode(GL_SELECT);
  vtOgl_recordSelectHit(5, 9); // empty name stack: {0, min, max}
  vtOcm_glPushName(11);
  vtOcm_glPushName(12);
  vtOgl_recordSelectHit(100, 200);
  vtOgl_recordSelectHit(50, 150); // same names: widens the open record
  vtOgl_recordSelectHit(120, 0xFFFFFFFF);
  vtOcm_glLoadName(13);
  vtOgl_recordSelectHit(7, 7);
  EXPECT_EQ(vtOcm_glRenderMode(GL_RENDER), 3);
  EXPECT_THAT(std::vector<GLuint>(select, select + 15),
              ElementsAre(0u, 5u, 9u, 2u, 50u, 0xFFFFFFFFu, 11u, 12u, 2u, 7u, 7u, 11u, 13u, select[13], select[14]));
}

TEST_F(FeedbackTest, SelectBufferOfSizeZeroOverflowsAtTheFirstHit) {
  GLuint word = 0xAAAA;
  vtOcm_glSelectBuffer(0, &word);
  vtOcm_glRenderMode(GL_SELECT);
  vtOgl_recordSelectHit(1, 2);
  EXPECT_EQ(ogl->selectionOverflow, 1);
  EXPECT_EQ(ogl->selectionHitCount, 1u);
  EXPECT_EQ(word, 0xAAAAu);
  EXPECT_EQ(vtOcm_glRenderMode(GL_RENDER), -1);
}

TEST_F(FeedbackTest, NameStackLimitsAndModes) {
  // Outside selection mode: nothing, no error; inside glBegin/glEnd: an error first.
  vtOcm_glPushName(1);
  vtOcm_glPopName();
  vtOcm_glLoadName(1);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(ogl->nameStackDepth, 0);
  setInsideBegin(true);
  vtOcm_glInitNames();
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  setInsideBegin(false);

  GLuint select[8];
  vtOcm_glSelectBuffer(8, select);
  vtOcm_glRenderMode(GL_SELECT);
  vtOcm_glPopName();
  EXPECT_EQ(takeError(), uint32_t(GL_STACK_UNDERFLOW));
  vtOcm_glLoadName(3);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  for (GLuint i = 0; i < 64; ++i) vtOcm_glPushName(i);
  vtOgl_recordSelectHit(1, 1);
  vtOcm_glPushName(64);
  EXPECT_EQ(takeError(), uint32_t(GL_STACK_OVERFLOW));
  EXPECT_EQ(ogl->nameStackDepth, 64);
  EXPECT_EQ(ogl->hitRecordOpen, 1); // a refused call leaves the record open
  vtOcm_glInitNames();
  EXPECT_EQ(ogl->nameStackDepth, 0);
  EXPECT_EQ(ogl->hitRecordOpen, 0);
  vtOcm_glSelectBuffer(8, select);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
}

} // namespace
} // namespace matrices_test
