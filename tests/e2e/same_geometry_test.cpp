// The same geometry given as immediate-mode calls, as vertex arrays and as
// display lists reaches the board's geometry processor as the same vertices:
// positions and texture coordinates to the bit, colours and normals given as
// integers within one unit in the last place (the device module and the
// client driver each convert them by their own formula). In device-direct
// mode the device module writes the packets; in pipeline mode the client
// driver's pipeline hands the vertices to the device module's rasterizers.
#include <GL/gl.h>

#include <functional>
#include <sstream>

#include "e2e_stack.h"

namespace {

constexpr int kVertices = 6;
// Positions and texture coordinates (float), colours (ubyte) and normals
// (byte) of six vertices, chosen so that integer conversion matters.
const GLfloat kPosition[kVertices][3] = {{-0.75f, -0.5f, 0.25f}, {0.5f, -0.625f, 0.125f}, {0.0f, 0.75f, -0.5f},
                                         {-0.25f, 0.25f, 0.5f},  {0.625f, 0.375f, 0.0f},  {0.125f, -0.875f, -0.25f}};
const GLfloat kTexture[kVertices][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f},
                                        {0.25f, 0.75f}, {0.875f, 0.5f}, {0.375f, 0.125f}};
const GLubyte kColour[kVertices][4] = {{255, 0, 0, 255},  {1, 254, 3, 128},   {77, 99, 201, 17},
                                       {128, 127, 129, 0}, {13, 250, 66, 200}, {200, 31, 7, 255}};
const GLbyte kNormal[kVertices][3] = {{127, 0, 0}, {-128, 5, 9}, {33, -77, 101},
                                      {0, 0, 127}, {-1, 1, -1},  {64, -64, 90}};
const GLushort kElements[kVertices] = {0, 1, 2, 3, 4, 5};

void immediate(GLenum mode) {
  glBegin(mode);
  for (int i = 0; i < kVertices; ++i) {
    glColor4ubv(kColour[i]);
    glNormal3bv(kNormal[i]);
    glTexCoord2fv(kTexture[i]);
    glVertex3fv(kPosition[i]);
  }
  glEnd();
}

void enableArrays() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, kPosition);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, kColour);
  glNormalPointer(GL_BYTE, 0, kNormal);
  glTexCoordPointer(2, GL_FLOAT, 0, kTexture);
}

void disableArrays() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void drawArrays(GLenum mode) {
  enableArrays();
  glDrawArrays(mode, 0, kVertices);
  disableArrays();
}

void drawElements(GLenum mode) {
  enableArrays();
  glDrawElements(mode, kVertices, GL_UNSIGNED_SHORT, kElements);
  disableArrays();
}

void arrayElements(GLenum mode) {
  enableArrays();
  glBegin(mode);
  for (int i = 0; i < kVertices; ++i)
    glArrayElement(i);
  glEnd();
  disableArrays();
}

// A list compiled from one of the forms above, then called.
void listOf(void (*form)(GLenum), GLenum mode) {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  form(mode);
  glEndList();
  glCallList(list);
  glDeleteLists(list, 1);
}

struct Form {
  const char *name;
  std::function<void(GLenum)> draw;
};

const Form kForms[] = {
    {"vertex arrays (glDrawArrays)", drawArrays},
    {"vertex arrays (glDrawElements)", drawElements},
    {"vertex arrays (glArrayElement)", arrayElements},
    {"display list of immediate calls", [](GLenum m) { listOf(immediate, m); }},
    {"display list of glDrawArrays", [](GLenum m) { listOf(drawArrays, m); }},
};

// Where two traced vertices differ beyond what the conversions allow; "" when
// they agree.
std::string difference(const BoardVertex &want, const BoardVertex &got) {
  std::ostringstream out;
  if (want.mode != got.mode)
    out << " mode " << want.mode << " != " << got.mode;
  for (int k = 0; k < 4; ++k) {
    if (floatBits(want.position[k]) != floatBits(got.position[k]))
      out << " position[" << k << "] " << want.position[k] << " != " << got.position[k];
    if (floatBits(want.texture[k]) != floatBits(got.texture[k]))
      out << " texture[" << k << "] " << want.texture[k] << " != " << got.texture[k];
    if (ulpDistance(want.colour[k], got.colour[k]) > 1)
      out << " colour[" << k << "] " << want.colour[k] << " != " << got.colour[k];
  }
  for (int k = 0; k < 3; ++k)
    if (ulpDistance(want.normal[k], got.normal[k]) > 1)
      out << " normal[" << k << "] " << want.normal[k] << " != " << got.normal[k];
  if (want.edgeFlag != got.edgeFlag)
    out << " edge flag " << want.edgeFlag << " != " << got.edgeFlag;
  return out.str();
}

struct Mode {
  bool pipeline;
  GLenum primitive;
};
void PrintTo(const Mode &m, std::ostream *out) {
  *out << (m.pipeline ? "pipeline" : "device-direct") << " mode " << m.primitive;
}

class SameGeometry : public E2eStack, public ::testing::WithParamInterface<Mode> {
protected:
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, 200, 160, &error)) << error;
    glViewport(0, 0, 200, 160);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  // The vertices the geometry processor emitted for one form.
  std::vector<BoardVertex> verticesOf(const std::function<void(GLenum)> &draw) {
    clearBoardRecords();
    draw(GetParam().primitive);
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return emittedVertices();
  }
  GlWindow window_;
};

TEST_P(SameGeometry, EveryFormReachesTheGeometryProcessorAsImmediateModeDoes) {
  const std::vector<BoardVertex> reference = verticesOf(immediate);
  // The reference carries the geometry given: in device-direct mode the
  // object coordinates and every attribute, in pipeline mode the colours
  // (the pipeline sends window positions and no unused attributes).
  ASSERT_EQ(reference.size(), size_t(kVertices));
  for (size_t i = 0; i < reference.size(); ++i) {
    SCOPED_TRACE(i);
    const BoardVertex &v = reference[i];
    EXPECT_EQ(v.mode, GetParam().primitive);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(v.colour[k], kColour[i][k] / 255.0, 1e-6) << "colour " << k;
    if (GetParam().pipeline)
      continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(v.position[k], kPosition[i][k]) << "position " << k;
      EXPECT_NEAR(v.normal[k], (2.0 * kNormal[i][k] + 1.0) / 255.0, 1e-6) << "normal " << k;
    }
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(v.texture[k], kTexture[i][k]) << "texture " << k;
  }
  for (const Form &form : kForms) {
    SCOPED_TRACE(form.name);
    const std::vector<BoardVertex> got = verticesOf(form.draw);
    ASSERT_EQ(got.size(), reference.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(difference(reference[i], got[i]), "") << "vertex " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SameGeometry,
                         ::testing::Values(Mode{false, GL_TRIANGLES}, Mode{false, GL_TRIANGLE_FAN},
                                           Mode{true, GL_TRIANGLES}, Mode{true, GL_TRIANGLE_FAN}),
                         [](const ::testing::TestParamInfo<Mode> &info) {
                           return std::string(info.param.pipeline ? "Pipeline" : "DeviceDirect") +
                                  (info.param.primitive == GL_TRIANGLES ? "Triangles" : "Fan");
                         });

} // namespace
