// Display-list calls on the whole stack: glCallLists with a negative count
// records GL_INVALID_VALUE and draws nothing; state calls are recorded and
// also take effect in GL_COMPILE_AND_EXECUTE (glTranslatef and
// glEnable(GL_LIGHTING) used to be dropped); list names of a large range are
// deleted and reused.
#include "mode_fixture.h"

#include <algorithm>

namespace {

void listTriangle() {
  glBegin(GL_TRIANGLES);
  glColor3f(0.25f, 0.5f, 0.75f);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glVertex2f(-0.5f, -0.5f);
  glVertex2f(0.5f, -0.5f);
  glVertex2f(0.0f, 0.5f);
  glEnd();
}

class ListCalls : public ModeStack {
protected:
  GLuint compiled() {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    listTriangle();
    glEndList();
    return list;
  }
};

TEST_P(ListCalls, ANegativeCountIsAnInvalidValueAndDrawsNothing) {
  const GLuint list = compiled();
  const GLubyte names[2] = {GLubyte(list), GLubyte(list)};
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  const struct {
    const char *what;
    std::function<void()> call;
  } calls[] = {
      {"count -1", [&] { glCallLists(-1, GL_UNSIGNED_BYTE, names); }},
      {"count -2147483648", [&] { glCallLists(-2147483647 - 1, GL_UNSIGNED_BYTE, names); }},
  };
  for (const auto &c : calls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(boardVerticesOf(c.call).size(), 0u);
    EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_VALUE));
    EXPECT_TRUE(feedbackOf(GL_3D, c.call).empty());
    EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(selectionOf(c.call), 0);
    EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_VALUE));
  }
  // A bad type is still an invalid enum, a count of 0 no error, and a good
  // call draws both lists.
  glCallLists(-1, GL_DOUBLE, names);
  EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_ENUM));
  glCallLists(0, GL_UNSIGNED_BYTE, names);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(boardVerticesOf([&] { glCallLists(2, GL_UNSIGNED_BYTE, names); }).size(), 6u);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// The same state calls in a list compiled and executed, and given directly:
// the state afterwards and what a listTriangle then gives agree (the calls
// are recorded and run at once).
TEST_P(ListCalls, CompileAndExecuteRunsTheRecordedStateCalls) {
  struct Outcome {
    GLfloat modelview[16];
    GLboolean lighting;
    std::vector<FeedbackItem> feedback;
    std::vector<BoardVertex> board;
    uint32_t deviceMatrix[16]; // the geometry processor's (device-direct)
    GLint hits;
  };
  auto outcome = [&](const std::function<void()> &setUp) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    setUp();
    Outcome o{};
    std::copy_n(currentGlState()->modelviewTop->matrix.m, 16, o.modelview);
    o.lighting = glIsEnabled(GL_LIGHTING);
    o.feedback = feedbackOf(GL_3D_COLOR, listTriangle);
    o.board = boardVerticesOf(listTriangle);
    for (uint32_t i = 0; i < 16; ++i) o.deviceMatrix[i] = board_peek(board_, 0xC80340u + 4 * i);
    o.hits = selectionOf(listTriangle);
    return o;
  };
  auto stateCalls = [] {
    glTranslatef(0.25f, -0.125f, 0.0f);
    glEnable(GL_LIGHTING);
  };
  const Outcome direct = outcome(stateCalls);
  const GLuint list = glGenLists(1);
  const Outcome listed = outcome([&] {
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    stateCalls();
    glEndList();
  });
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));

  EXPECT_EQ(listed.modelview[12], 0.25f);
  EXPECT_EQ(listed.modelview[13], -0.125f);
  EXPECT_EQ(listed.lighting, GL_TRUE);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(listed.modelview[k], direct.modelview[k]) << k;
  ASSERT_EQ(listed.feedback.size(), 1u);
  ASSERT_EQ(direct.feedback.size(), 1u);
  EXPECT_EQ(listed.feedback[0].vertices, direct.feedback[0].vertices);
  // Lit: the colour is the material's, not the current colour.
  EXPECT_NE(listed.feedback[0].vertices[0][4], 0.25f);
  ASSERT_EQ(listed.board.size(), direct.board.size());
  for (size_t i = 0; i < listed.board.size(); ++i)
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(listed.board[i].position[k], direct.board[i].position[k]) << "vertex " << i << " position " << k;
      EXPECT_EQ(listed.board[i].colour[k], direct.board[i].colour[k]) << "vertex " << i << " colour " << k;
    }
  for (int k = 0; k < 16; ++k) EXPECT_EQ(listed.deviceMatrix[k], direct.deviceMatrix[k]) << "device matrix " << k;
  EXPECT_EQ(listed.hits, 1);

  // GL_COMPILE still leaves the state alone.
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glNewList(list, GL_COMPILE);
  stateCalls();
  glEndList();
  const GLfloat *m = currentGlState()->modelviewTop->matrix.m;
  EXPECT_EQ(m[12], 0.0f);
  EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_FALSE);

  // A list called while another is compiled and executed draws at once.
  const GLuint inner = compiled();
  const std::vector<BoardVertex> called = boardVerticesOf([&] { glCallList(inner); });
  ASSERT_EQ(called.size(), 3u);
  const std::vector<BoardVertex> drawnWhileCompiling = boardVerticesOf([&] {
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    glCallList(inner);
    glEndList();
  });
  ASSERT_EQ(drawnWhileCompiling.size(), called.size());
  for (size_t i = 0; i < called.size(); ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(drawnWhileCompiling[i].position[k], called[i].position[k]);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// Names of a large generated range: deleted in one call, free afterwards,
// handed out again from the same place; names around it keep their lists.
TEST_P(ListCalls, ALargeRangeOfNamesIsDeletedAndReused) {
  const GLuint before = compiled();
  constexpr GLsizei kRange = 1000000;
  const GLuint first = glGenLists(kRange);
  ASSERT_NE(first, 0u);
  const GLuint after = compiled();
  for (GLuint name : {first, first + 1, first + GLuint(kRange) / 2, first + GLuint(kRange) - 1})
    EXPECT_EQ(glIsList(name), GL_TRUE) << name;
  glDeleteLists(first + 10, 20);
  EXPECT_EQ(glIsList(first + 9), GL_TRUE);
  EXPECT_EQ(glIsList(first + 10), GL_FALSE);
  EXPECT_EQ(glIsList(first + 29), GL_FALSE);
  EXPECT_EQ(glIsList(first + 30), GL_TRUE);
  glDeleteLists(first, kRange);
  for (GLuint name : {first, first + 1, first + GLuint(kRange) / 2, first + GLuint(kRange) - 1})
    EXPECT_EQ(glIsList(name), GL_FALSE) << name;
  EXPECT_EQ(glIsList(before), GL_TRUE);
  EXPECT_EQ(glIsList(after), GL_TRUE);
  EXPECT_EQ(boardVerticesOf([&] {
              glCallList(before);
              glCallList(after);
            }).size(),
            6u);
  EXPECT_EQ(glGenLists(kRange), first) << "the freed range is the first fit again";
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(ListCalls);

} // namespace
