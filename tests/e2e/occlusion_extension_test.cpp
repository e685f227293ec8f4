// GL_VT_occlusion_test: glEnable(GL_OCCLUSION_TEST_VT) starts a count of the
// fragments that pass every test; GL_OCCLUSION_TEST_RESULT_VT answers
// whether any passed since the last query, and reading it starts again.
// Both enums have a second value that means the same. A table of programs
// with the answers worked from those rules, in every configuration.
#include <GL/gl.h>

#include <vector>

#include "extension_stack.h"

namespace occlusion_extension_test {
namespace {

constexpr GLenum kOcclusionTest = 0x8165, kOcclusionTestAlias = 0x816E;
constexpr GLenum kOcclusionResult = 0x8166, kOcclusionResultAlias = 0x816F;

// Object z 0.5 lies at window depth 0.25 under glOrtho(..., -1, 1); -0.5 at
// 0.75. The occluder covers the left half of the window.
constexpr float kNear = 0.5f, kFar = -0.5f;
void leftHalf(float z) {
  glBegin(GL_QUADS);
  glVertex3f(0, 0, z), glVertex3f(32, 0, z), glVertex3f(32, 64, z), glVertex3f(0, 64, z);
  glEnd();
}
void rightHalf(float z) {
  glBegin(GL_QUADS);
  glVertex3f(32, 0, z), glVertex3f(64, 0, z), glVertex3f(64, 64, z), glVertex3f(32, 64, z);
  glEnd();
}

GLboolean result(GLenum name = kOcclusionResult) {
  glFinish();
  GLboolean b = 2;
  glGetBooleanv(name, &b);
  return b;
}

// One program: what it draws with the test on (the occluder is drawn
// before, with the test off), and the answers of the queries that follow,
// in order.
struct Case {
  const char *name;
  void (*draw)();
  std::vector<GLboolean> answers;
  GLenum enable = kOcclusionTest;
  GLenum query = kOcclusionResult;
};

const Case kCases[] = {
    {"a passing quad", [] { rightHalf(kFar); }, {1, 0}},
    {"a failing quad", [] { leftHalf(kFar); }, {0, 0}},
    {"a failing quad, then a passing one", [] { leftHalf(kFar), rightHalf(kFar); }, {1, 0}},
    {"a passing quad, colour and depth writes off",
     [] {
       glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
       glDepthMask(GL_FALSE);
       rightHalf(kFar);
     },
     {1, 0}},
    {"a passing quad that the stencil test rejects",
     [] {
       glEnable(GL_STENCIL_TEST);
       glStencilFunc(GL_NEVER, 0, 0xFF);
       rightHalf(kFar);
     },
     {0}},
    {"nothing drawn", [] {}, {0}},
    {"the second values of both enums", [] { rightHalf(kFar); }, {1, 0}, kOcclusionTestAlias, kOcclusionResultAlias},
};

class OcclusionExtension : public ExtensionStack {};

TEST_P(OcclusionExtension, AnswersWhetherAnythingPassedSinceTheLastQuery) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor3f(1, 1, 1);
    leftHalf(kNear);
    glEnable(c.enable);
    EXPECT_TRUE(glIsEnabled(kOcclusionTest));
    EXPECT_TRUE(glIsEnabled(kOcclusionTestAlias));
    c.draw();
    for (GLboolean answer : c.answers) EXPECT_EQ(result(c.query), answer);
    glPopAttrib();
    EXPECT_FALSE(glIsEnabled(kOcclusionTest));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// Disabling the test keeps the count it made: the next query answers it,
// the one after that 0; fragments drawn with the test off are not counted.
TEST_P(OcclusionExtension, DisablingKeepsTheLastCount) {
  glEnable(kOcclusionTest);
  rightHalf(kFar);
  glDisable(kOcclusionTest);
  EXPECT_EQ(result(), 1);
  EXPECT_EQ(result(), 0);
  rightHalf(kFar);
  EXPECT_EQ(result(), 0);
  glEnable(kOcclusionTest);
  EXPECT_EQ(result(), 0);
}

INSTANTIATE_EVERY_CONFIG(OcclusionExtension);

} // namespace
} // namespace occlusion_extension_test
