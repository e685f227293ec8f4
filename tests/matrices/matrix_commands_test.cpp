// The matrix commands on the three stacks: composition and kind words, the
// rotation to the bit, frustum and ortho checks, push and pop with their
// notifications.
#include "matrices/state_fixture.h"
#include "ogl/ogl_matrix_commands.h"
#include "ogl/ogl_transform.h"
#include "ogl_matrix.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace matrices_test {
namespace {

using ::testing::ElementsAre;
using MatrixCommandTest = StateTest;

// Compares bit patterns, since float equality treats 0.0f and -0.0f as the same.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// A quarter turn leaves a tiny nonzero cosine rather than a clean zero, and callers see that exact
// value, so the cosine elements are matched bit for bit.
TEST_F(MatrixCommandTest, RotateNinetyAboutZToTheBit) {
  vtOcm_glRotatef(90, 0, 0, 1);
  const OglMatrix &m = ogl->modelviewTop->matrix;
  // The degrees are converted in float and only then widened for the cosine. The float product
  // lies just above pi/2, so the result is about -4.37e-8; converting in double would give other
  // bits.
  const float c = float(std::cos(double(90.0f * 0.0174532924f)));
  EXPECT_EQ(bits(m.m[0]), bits(c));
  EXPECT_EQ(bits(m.m[5]), bits(c));
  EXPECT_NEAR(c, -4.371139e-8, 1e-13);
  EXPECT_EQ(m.m[1], 1.0f);
  EXPECT_EQ(m.m[4], -1.0f);
  EXPECT_EQ(m.kind, MK_ROTATION | MK_CHANGED);
  EXPECT_EQ(ogl->modelviewTop->uniformScale, 1.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(57)));

  // The reload writes the same stack record, so the reference m stays valid. Turning the axis to
  // -z flips the sine: m[1] goes from 1 to -1 and m[4] from -1 to 1.
  vtOcm_glLoadIdentity();
  vtOcm_glRotatef(90, 0, 0, -1);
  EXPECT_EQ(m.m[1], -1.0f);
  EXPECT_EQ(m.m[4], 1.0f);
}

// The number of nonzero axis components picks the path: none, one or several. Negative zero counts
// as zero.
TEST_F(MatrixCommandTest, RotationAxisClasses) {
  // No axis: elements unchanged but the identity mark is lost; still notified.
  vtOcm_glRotatef(30, 0, -0.0f, 0);
  EXPECT_EQ(ogl->modelviewTop->matrix.kind, MK_CHANGED);
  EXPECT_EQ(ogl->modelviewTop->matrix.m[0], 1.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(57)));

  // One axis, not normalised: a plain x rotation.
  vtOcm_glLoadIdentity();
  // The axis length of 3 must not scale the result: m[6] is sin 45, about 0.7071, not three times
  // that.
  vtOcm_glRotatef(45, 3, 0, 0);
  EXPECT_EQ(ogl->modelviewTop->matrix.kind, MK_ROTATION | MK_CHANGED);
  EXPECT_NEAR(ogl->modelviewTop->matrix.m[6], std::sin(M_PI / 4), 1e-7);

  // Two axes: the general rotation about the unit axis.
  vtOcm_glLoadIdentity();
  vtOcm_glRotatef(45, 1, 1, 0);
  const OglMatrix &m = ogl->modelviewTop->matrix;
  // MK_ROTATION marks single-axis rotations only, so a turn about (1, 1, 0) gets no type bit.
  EXPECT_EQ(m.kind, MK_CHANGED);
  // With u * u = 0.5 and c = s = 0.7071, the expected elements are m[0] = 0.8536, m[1] = 0.1464,
  // m[2] = -0.5 and m[8] = 0.5.
  const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4), u = std::sqrt(0.5);
  EXPECT_NEAR(m.m[0], u * u + (1 - u * u) * c, 1e-6);
  EXPECT_NEAR(m.m[1], u * u * (1 - c), 1e-6);
  EXPECT_NEAR(m.m[2], -u * s, 1e-6);
  EXPECT_NEAR(m.m[8], u * s, 1e-6);
}

// A command keeps its type bit only when it meets an identity matrix; a second command on top
// clears it. uniformScale is tracked beside the kind word, and only for the modelview stack.
TEST_F(MatrixCommandTest, ComposedKindsAndUniformScale) {
  vtOcm_glTranslatef(1, 2, 3);
  EXPECT_EQ(ogl->modelviewTop->matrix.kind, MK_TRANSLATION | MK_CHANGED);
  // Two translations still add up, 1 + 1 = 2 in m[12], but the product carries no type bit.
  vtOcm_glTranslated(1, 0, 0);
  EXPECT_EQ(ogl->modelviewTop->matrix.kind, MK_CHANGED);
  EXPECT_EQ(ogl->modelviewTop->matrix.m[12], 2.0f);

  vtOcm_glLoadIdentity();
  vtOcm_glScalef(2, 2, 2);
  EXPECT_EQ(ogl->modelviewTop->matrix.kind, MK_SCALE | MK_CHANGED);
  EXPECT_EQ(ogl->modelviewTop->uniformScale, 2.0f);

  // A load writes elements and kind only.
  const float values[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
  // The loaded diagonal of 3 differs from the stored scale of 2, so a load that recomputed
  // uniformScale would show up here.
  vtOcm_glLoadMatrixf(values);
  EXPECT_EQ(ogl->modelviewTop->matrix.kind, MK_CHANGED);
  EXPECT_EQ(ogl->modelviewTop->uniformScale, 2.0f);

  // Outside GL_MODELVIEW no uniformScale is written, and the id follows the mode.
  taken();
  vtOcm_glMatrixMode(GL_PROJECTION);
  vtOcm_glScalef(5, 5, 5);
  vtOcm_glMatrixMode(GL_TEXTURE);
  vtOcm_glTranslatef(1, 0, 0);
  // Still 2 after the projection matrix was scaled by 5. The log then holds id 58 for projection
  // and 59 for texture, and nothing for the two mode switches.
  EXPECT_EQ(ogl->modelviewTop->uniformScale, 2.0f);
  EXPECT_EQ(ogl->projectionTop->m[0], 5.0f);
  EXPECT_EQ(ogl->textureTop->kind, MK_TRANSLATION | MK_CHANGED);
  EXPECT_THAT(taken(), ElementsAre(pipeline(58), pipeline(59)));
}

// Refused arguments must leave the matrix and the log untouched. Accepted ones are multiplied onto
// the current matrix, so starting from identity exposes the bare projection.
TEST_F(MatrixCommandTest, FrustumAndOrthoChecksAndMatrices) {
  struct Case {
    const char *name;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"frustum near 0", [] { vtOcm_glFrustum(-1, 1, -1, 1, 0, 10); }, GL_INVALID_VALUE},
      {"frustum far negative", [] { vtOcm_glFrustum(-1, 1, -1, 1, 1, -10); }, GL_INVALID_VALUE},
      {"frustum left = right", [] { vtOcm_glFrustum(1, 1, -1, 1, 1, 10); }, GL_INVALID_VALUE},
      {"frustum bottom = top", [] { vtOcm_glFrustum(-1, 1, 2, 2, 1, 10); }, GL_INVALID_VALUE},
      {"frustum near = far", [] { vtOcm_glFrustum(-1, 1, -1, 1, 3, 3); }, GL_INVALID_VALUE},
      // Equal after rounding to float.
      {"ortho width below float", [] { vtOcm_glOrtho(0, 1e-50, -1, 1, -1, 1); }, GL_INVALID_VALUE},
      {"ortho negative near accepted", [] { vtOcm_glOrtho(-1, 1, -1, 1, -5, 5); }, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts from identity, and taken() then drops whatever the reload logged, so the
    // checks below see the tested call alone.
    vtOcm_glLoadIdentity();
    taken();
    k.call();
    EXPECT_EQ(takeError(), k.error);
    if (k.error) {
      // This is the kind word an identity load leaves behind; the changed mark comes from that
      // load, not from the refused call.
      EXPECT_EQ(ogl->modelviewTop->matrix.kind, MK_IDENTITY | MK_UNIFORM | MK_SCALE_TESTED | MK_CHANGED);
      EXPECT_TRUE(taken().empty());
    } else {
      EXPECT_THAT(taken(), ElementsAre(pipeline(57)));
    }
  }

  vtOcm_glLoadIdentity();
  // The window is 4 wide and 4 high, so m[0] and m[5] are 2 * 1 / 4 = 0.5, and the off-centre x
  // gives m[8] = (3 - 1) / 4 = 0.5. Depth gives m[10] = -(3 + 1) / 2 = -2 and m[14] = -2 * 3 * 1 /
  // 2 = -3.
  vtOcm_glFrustum(-1, 3, -2, 2, 1, 3);
  const float *f = ogl->modelviewTop->matrix.m;
  EXPECT_THAT(std::vector<float>(f, f + 16),
              ElementsAre(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, -2.0f, -1.0f, 0, 0, -3.0f, 0));
  vtOcm_glLoadIdentity();
  // Scales are 2/4, 2/2 and -2/2; the offsets are -4/4 and -2/2, and z is centred, so its offset
  // is 0. The pointer f still fits because the load rewrote the same record.
  vtOcm_glOrtho(0, 4, 0, 2, -1, 1);
  EXPECT_THAT(std::vector<float>(f, f + 16),
              ElementsAre(0.5f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, -1.0f, 0, -1.0f, -1.0f, 0, 1.0f));
}

// Several calls are also wrong in another way: the frustum has zero width, and the pop would
// underflow. Getting GL_INVALID_OPERATION from them shows that the begin check runs before the
// others.
TEST_F(MatrixCommandTest, EveryCommandChecksBeginFirst) {
  const double m[16] = {};
  const std::function<void()> calls[] = {
      [] { vtOcm_glLoadIdentity(); },          [&] { vtOcm_glLoadMatrixd(m); },
      [&] { vtOcm_glMultMatrixd(m); },         [] { vtOcm_glRotatef(1, 1, 0, 0); },
      [] { vtOcm_glScaled(1, 2, 3); },         [] { vtOcm_glTranslatef(1, 2, 3); },
      [] { vtOcm_glFrustum(1, 1, 1, 1, 0, 0); }, [] { vtOcm_glOrtho(1, 1, 1, 1, 1, 1); },
      [] { vtOcm_glPushMatrix(); },            [] { vtOcm_glPopMatrix(); },
  };
  // The whole record is copied, so the comparison below also catches a change to the kind word or
  // the cached values.
  const OglModelviewMatrix before = ogl->modelviewStack[0];
  setInsideBegin(true);
  for (const auto &call : calls) {
    call();
    EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  }
  EXPECT_EQ(std::memcmp(&before, &ogl->modelviewStack[0], sizeof before), 0);
  EXPECT_EQ(ogl->modelviewStackDepth, 1);
  EXPECT_TRUE(taken().empty());
}

TEST_F(MatrixCommandTest, PushPopNotifiesOnlyAChange) {
  vtOcm_glPushMatrix();
  vtOcm_glPopMatrix();
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(ogl->modelviewTop, &ogl->modelviewStack[0]);

  // The copy keeps caches and drops the changed mark; a pop brings back the
  // record below with its own kind.
  vtOcm_glScalef(2, 2, 2);
  vtOcm_glPushMatrix();
  EXPECT_EQ(ogl->modelviewStack[1].matrix.kind, MK_SCALE);
  EXPECT_EQ(ogl->modelviewStack[1].uniformScale, 2.0f);
  // Changes the pushed record, which is what makes the following pop notify.
  vtOcm_glTranslatef(0, 0, 1);
  vtOcm_glPopMatrix();
  // One entry each for the scale, the translation and the pop; the push adds none.
  EXPECT_THAT(taken(), ElementsAre(pipeline(57), pipeline(57), pipeline(57)));
  EXPECT_EQ(ogl->modelviewTop->matrix.kind, MK_SCALE | MK_CHANGED);
  EXPECT_EQ(ogl->modelviewStackDepth, 1);
}

// Depth counts the bottom record, so it starts at 1 and a stack of 32 takes 31 pushes. Refused
// calls and pops of unchanged copies stay silent.
TEST_F(MatrixCommandTest, StackLimitsPerMode) {
  for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
    SCOPED_TRACE(mode);
    vtOcm_glMatrixMode(mode);
    vtOcm_glPopMatrix();
    EXPECT_EQ(takeError(), uint32_t(GL_STACK_UNDERFLOW));
    const int limit = mode == GL_MODELVIEW ? 32 : 2;
    for (int i = 1; i < limit; ++i) vtOcm_glPushMatrix();
    EXPECT_EQ(takeError(), 0u);
    vtOcm_glPushMatrix();
    EXPECT_EQ(takeError(), uint32_t(GL_STACK_OVERFLOW));
    for (int i = 1; i < limit; ++i) vtOcm_glPopMatrix();
    EXPECT_EQ(takeError(), 0u);
  }
  EXPECT_EQ(ogl->modelviewStackDepth, 1);
  EXPECT_EQ(ogl->projectionStackDepth, 1);
  EXPECT_EQ(ogl->textureStackDepth, 1);
  EXPECT_TRUE(taken().empty());
}

// Projection records share one inverse outside the stack, while each modelview record holds its
// own. A pop must therefore drop the projection's inverse mark but may keep the modelview's.
TEST_F(MatrixCommandTest, PopOfProjectionDropsTheSharedInverseMark) {
  vtOcm_glMatrixMode(GL_PROJECTION);
  vtOgl_matrixInvert(ogl->projectionTop, &ogl->projectionInverse);
  ASSERT_TRUE(ogl->projectionTop->kind & MK_INVERSE);
  vtOcm_glPushMatrix();
  vtOcm_glOrtho(-1, 1, -1, 1, -2, 2);
  // Overwrites the shared inverse with that of the ortho matrix, whose m[10] is -0.5 and inverts
  // to -2.
  vtOgl_matrixInvert(ogl->projectionTop, &ogl->projectionInverse);
  vtOcm_glPopMatrix();
  // If the mark survived, a later vtOgl_matrixInvert would skip its work and leave -2 in place,
  // where the identity needs 1.
  EXPECT_EQ(ogl->projectionTop->kind & (MK_INVERSE | MK_NORMAL), 0u);
  EXPECT_EQ(ogl->projectionTop->kind & MK_TYPE_MASK, MK_IDENTITY);

  // The modelview record keeps its own cached inverse.
  vtOcm_glMatrixMode(GL_MODELVIEW);
  vtOgl_matrixInvert(&ogl->modelviewTop->matrix, &ogl->modelviewTop->inverse);
  vtOcm_glPushMatrix();
  vtOcm_glPopMatrix();
  EXPECT_TRUE(ogl->modelviewTop->matrix.kind & MK_INVERSE);
}

} // namespace
} // namespace matrices_test
