// State recorded in display lists on the whole stack: a list that calls
// another list holding state calls (matrices, lights, fog, raster state, a
// polygon stipple compiled under other unpack modes) leaves the same state
// and draws the same triangle as the same calls made at once. The state is
// compared on the driver's attribute block, read through the runtime's
// current value (the driver answers no glGet* queries yet). The immediate
// glPolygonStipple copies its 128 bytes as they are (the device's unpacking
// store is not there yet), so the calls made at once are given the pattern
// already in the tight, most-significant-bit-first layout.
#include "mode_fixture.h"

#include <climits>
#include <cstring>

namespace {

// The pattern as the list reads it (least significant bit first, rows 8
// bytes apart) and the same pattern tight.
GLubyte gPattern[32 * 8];
GLubyte gTight[32 * 4];

// Each state value the scene sets, set to one fixed value first.
void baseline() {
  static const GLfloat white[4] = {1, 1, 1, 1}, overhead[4] = {0, 0, 1, 0}, black[4] = {0, 0, 0, 0};
  static const GLubyte clearPattern[128] = {};
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDisable(GL_POLYGON_STIPPLE);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_POSITION, overhead);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, black);
  glFogf(GL_FOG_DENSITY, 1.0f);
  glShadeModel(GL_SMOOTH);
  glLineWidth(1.0f);
  glPointSize(1.0f);
  glDepthRange(0.0, 1.0);
  glClearColor(0, 0, 0, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  glPixelZoom(1.0f, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPolygonStipple(clearPattern);
  glRasterPos2f(0, 0);
  glColor3f(1, 1, 1);
}

// The state calls, made at once or compiled into a list.
void stateCalls(const GLubyte *stipple) {
  static const GLint diffuse[4] = {INT_MAX, INT_MAX / 2, 0, INT_MAX};
  static const GLfloat position[4] = {0.25f, 0.5f, 1.0f, 0.0f};
  static const GLfloat fogColour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  glTranslated(0.1, -0.2, 0.0);
  glRotated(30.0, 0.0, 0.0, 1.0);
  glScalef(0.9f, 0.8f, 1.0f);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightiv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogfv(GL_FOG_COLOR, fogColour);
  glFogf(GL_FOG_DENSITY, 0.5f);
  glShadeModel(GL_FLAT);
  glLineWidth(2.0f);
  glPointSize(3.0f);
  glDepthRange(0.1, 0.9);
  glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
  glPixelTransferi(GL_INDEX_OFFSET, 3);
  glPixelZoom(2.0f, -1.5f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glEnable(GL_POLYGON_STIPPLE);
  glPolygonStipple(stipple);
  glRasterPos3i(1, -1, 0);
}

void triangle() {
  glBegin(GL_TRIANGLES);
  glNormal3f(0, 0, 1);
  glVertex2f(-0.5f, -0.5f);
  glVertex2f(0.5f, -0.5f);
  glVertex2f(0.0f, 0.5f);
  glEnd();
}

struct Outcome {
  std::vector<unsigned char> attributes; // the whole attribute block
  std::vector<float> modelview;
  std::vector<BoardVertex> board;
};

class ListState : public ModeStack {
protected:
  Outcome outcome(const std::function<void()> &draw) {
    Outcome o;
    o.board = boardVerticesOf(draw);
    const OglContext *gl = currentGlState();
    const auto *block = reinterpret_cast<const unsigned char *>(&gl->enableWords);
    o.attributes.assign(block, block + sizeof(OglAttribState));
    o.modelview.assign(gl->modelviewTop->matrix.m, gl->modelviewTop->matrix.m + 16);
    return o;
  }
};

TEST_P(ListState, AListCallingAListOfStateLeavesTheStateOfTheCallsMadeAtOnce) {
  for (size_t i = 0; i < sizeof gPattern; ++i) gPattern[i] = GLubyte(i * 37 + 11);
  for (int row = 0; row < 32; ++row)
    for (int b = 0; b < 4; ++b) {
      GLubyte reversed = 0;
      for (int k = 0; k < 8; ++k)
        if (gPattern[row * 8 + b] & (1 << k)) reversed |= GLubyte(0x80 >> k);
      gTight[row * 4 + b] = reversed;
    }

  baseline();
  const Outcome direct = outcome([&] {
    stateCalls(gTight);
    triangle();
  });

  baseline();
  const GLuint state = glGenLists(2), scene = state + 1;
  glPixelStorei(GL_UNPACK_LSB_FIRST, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glNewList(state, GL_COMPILE);
  stateCalls(gPattern);
  glEndList();
  glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glNewList(scene, GL_COMPILE);
  glCallList(state);
  triangle();
  glEndList();
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  // Compiling changed nothing.
  EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_FALSE);

  baseline();
  const Outcome listed = outcome([&] { glCallList(scene); });
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  ASSERT_EQ(listed.attributes.size(), direct.attributes.size());
  for (size_t i = 0; i < listed.attributes.size(); ++i)
    ASSERT_EQ(listed.attributes[i], direct.attributes[i]) << "attribute block byte " << i;
  EXPECT_EQ(listed.modelview, direct.modelview);
  ASSERT_EQ(listed.board.size(), 3u);
  ASSERT_EQ(direct.board.size(), 3u);
  for (size_t i = 0; i < listed.board.size(); ++i)
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(listed.board[i].position[k], direct.board[i].position[k]) << "vertex " << i << " position " << k;
      EXPECT_EQ(listed.board[i].colour[k], direct.board[i].colour[k]) << "vertex " << i << " colour " << k;
    }
  EXPECT_EQ(currentGlState()->pixelStore.unpack.lsbFirst, 0);
}

// Names are recorded unchecked, with no value read; the entry point refuses
// them at every execution (and at once in GL_COMPILE_AND_EXECUTE mode).
TEST_P(ListState, UnknownParameterNamesRaiseInvalidEnumAtEachCall) {
  static const GLfloat f[4] = {1, 1, 1, 1};
  static const GLint i[4] = {1, 1, 1, 1};
  static const GLdouble d[4] = {1, 1, 1, 1};
  const struct {
    const char *what;
    std::function<void()> call;
  } calls[] = {
      {"fog", [] { glFogfv(0x1234, f); }},
      {"light", [] { glLightiv(GL_LIGHT0, 0x1234, i); }},
      {"light model", [] { glLightModelfv(0x1234, f); }},
      {"texture environment", [] { glTexEnviv(GL_TEXTURE_ENV, 0x1234, i); }},
      {"texture generation", [] { glTexGendv(GL_S, 0x1234, d); }},
      {"texture parameter", [] { glTexParameterfv(GL_TEXTURE_2D, 0x1234, f); }},
      {"scalar fog", [] { glFogi(0x1234, 1); }},
  };
  const GLuint list = glGenLists(1);
  for (const auto &c : calls) {
    SCOPED_TRACE(c.what);
    glNewList(list, GL_COMPILE);
    c.call();
    glEndList();
    EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    for (int run = 0; run < 2; ++run) {
      glCallList(list);
      EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_ENUM));
    }
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    c.call();
    EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_ENUM));
    glEndList();
    glCallList(list);
    EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_ENUM));
  }
}

INSTANTIATE_BOTH_MODES(ListState);

} // namespace
