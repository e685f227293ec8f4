// Long primitives in display lists on the whole stack. The device module
// keeps a list primitive's packets with the list after its first replay and
// copies them whole afterwards, so every replay, a redefined list, a list
// placed where a deleted one was, and a replay after the vertex format moved
// to other processor memory must still give the vertices the calls give
// directly.
#include "mode_fixture.h"

namespace {

// Colour, normal and vertex: 9 words a vertex, so 2000 vertices go as runs
// of packets over more than one command buffer.
void longStrip(uint32_t vertices, float shift) {
  glBegin(GL_TRIANGLE_STRIP);
  for (uint32_t i = 0; i < vertices; ++i) {
    const float a = float(i % 7) / 7.0f;
    glColor3f(a, 0.5f, 1.0f - a);
    glNormal3f(0.0f, a, 1.0f);
    glVertex3f(-0.9f + 1.8f * float(i / 2) / float(vertices) + shift, (i % 2) ? 0.4f : -0.4f, a * 0.1f);
  }
  glEnd();
}

GLuint compileList(GLuint name, const std::function<void()> &calls) {
  glNewList(name, GL_COMPILE);
  calls();
  glEndList();
  return name;
}

bool sameVertices(const std::vector<BoardVertex> &a, const std::vector<BoardVertex> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(BoardVertex)) == 0;
}

class ListReplayImage : public ModeStack {};

TEST_P(ListReplayImage, EveryReplayGivesTheDirectCallsVertices) {
  constexpr uint32_t kVertices = 2000;
  const std::vector<BoardVertex> direct = boardVerticesOf([] { longStrip(kVertices, 0); });
  ASSERT_GE(direct.size(), size_t(kVertices));
  const GLuint list = compileList(glGenLists(1), [] { longStrip(kVertices, 0); });
  for (int call = 0; call < 3; ++call)
    EXPECT_TRUE(sameVertices(boardVerticesOf([&] { glCallList(list); }), direct)) << "call " << call;

  // Redefined under the same name: the new vertices, not the kept packets.
  const std::vector<BoardVertex> shifted = boardVerticesOf([] { longStrip(kVertices, 0.05f); });
  compileList(list, [] { longStrip(kVertices, 0.05f); });
  for (int call = 0; call < 2; ++call)
    EXPECT_TRUE(sameVertices(boardVerticesOf([&] { glCallList(list); }), shifted)) << "redefined, call " << call;

  // Deleted, and a new list compiled into the memory it gave back.
  glDeleteLists(list, 1);
  const GLuint next = compileList(glGenLists(1), [] { longStrip(kVertices, 0); });
  EXPECT_TRUE(sameVertices(boardVerticesOf([&] { glCallList(next); }), direct));
  glDeleteLists(next, 1);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// Eight short lists of other vertex formats between two replays push the long
// list's format out of the processor's format cache; it comes back in other
// blocks, so its packets go to another address.
TEST_P(ListReplayImage, AReplayAfterTheFormatMovedGivesTheSameVertices) {
  constexpr uint32_t kVertices = 1200;
  const std::vector<BoardVertex> direct = boardVerticesOf([] { longStrip(kVertices, 0); });
  const GLuint list = compileList(glGenLists(1), [] { longStrip(kVertices, 0); });
  const GLuint others = glGenLists(8);
  for (GLuint k = 0; k < 8; ++k)
    compileList(others + k, [k] {
      glBegin(GL_TRIANGLES);
      for (int v = 0; v < 3; ++v) {
        if (k & 1) glColor4f(0.1f * float(v), 0.2f, 0.3f, 0.4f);
        if (k & 2) glTexCoord2f(0.5f, float(v));
        if (k & 4) glNormal3f(0.0f, 1.0f, 0.0f);
        if (k == 0) glTexCoord4f(1, 2, 3, 4);
        glVertex4f(float(v) * 0.1f, 0.2f, 0.0f, 1.0f + float(k));
      }
      glEnd();
    });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(sameVertices(boardVerticesOf([&] { glCallList(list); }), direct));
    for (GLuint k = 0; k < 8; ++k) glCallList(others + k);
    glTexCoord4f(0, 0, 0, 1); // as it was for the direct calls: the long list sets no texture coordinate
  }
  glDeleteLists(others, 8);
  glDeleteLists(list, 1);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(ListReplayImage);

} // namespace
