// The current, raster and material colour indexes are real numbers in the
// GL state, whatever sets them (the glIndex entries, a list, an array
// element, an attribute pop, a primitive's last vertex): queries and
// feedback return them as given, and a line starting from an index set
// outside glBegin draws as one whose first vertex gives it. Texture image
// and residency answers besides. On the eight-bit desktop's colour-index
// windows, device-direct and pipeline mode, with and without the texture
// chip.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "index_window.h"

namespace index_state_test {
namespace {

constexpr int kWidth = 64, kHeight = 48;

class IndexState : public IndexWindowStack {
protected:
  IndexState() : IndexWindowStack(kWidth, kHeight, 24) {}
  void SetUp() override {
    IndexWindowStack::SetUp();
    if (HasFatalFailure()) return;
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
  }
};

// Ways of making an index current outside glBegin.
struct Setter {
  const char *name;
  std::function<void(float)> set;
};

std::vector<Setter> setters() {
  return {
      {"glIndexf", [](float i) { glIndexf(i); }},
      {"glIndexd", [](float i) { glIndexd(i); }},
      {"glIndexfv", [](float i) { glIndexfv(&i); }},
      {"glIndexdv",
       [](float i) {
         const GLdouble d = i;
         glIndexdv(&d);
       }},
      {"a primitive's last vertex",
       [](float i) {
         glBegin(GL_POINTS);
         glIndexf(i);
         glVertex2f(-10, -10);
         glEnd();
       }},
      {"glPopAttrib",
       [](float i) {
         glIndexf(i);
         glPushAttrib(GL_CURRENT_BIT);
         glIndexf(3);
         glPopAttrib();
       }},
      {"a display list",
       [](float i) {
         const GLuint list = glGenLists(1);
         glNewList(list, GL_COMPILE);
         glIndexf(i);
         glEndList();
         glIndexf(3);
         glCallList(list);
         glDeleteLists(list, 1);
       }},
      {"glArrayElement on floats",
       [](float i) {
         glIndexPointer(GL_FLOAT, 0, &i);
         glEnableClientState(GL_INDEX_ARRAY);
         glArrayElement(0);
         glDisableClientState(GL_INDEX_ARRAY);
       }},
      {"glArrayElement on doubles",
       [](float i) {
         const GLdouble d = i;
         glIndexPointer(GL_DOUBLE, 0, &d);
         glEnableClientState(GL_INDEX_ARRAY);
         glArrayElement(0);
         glDisableClientState(GL_INDEX_ARRAY);
       }},
  };
}

TEST_P(IndexState, CurrentAndRasterIndexKeepTheirFraction) {
  for (const Setter &s : setters())
    for (float index : {2.6f, -3.4f, 12.25f, 300.2f}) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(index));
      s.set(index);
      GLfloat f = 0;
      GLdouble d = 0;
      glGetFloatv(GL_CURRENT_INDEX, &f);
      glGetDoublev(GL_CURRENT_INDEX, &d);
      EXPECT_EQ(f, index);
      EXPECT_EQ(d, double(index));
      glRasterPos2f(5, 5);
      glGetFloatv(GL_CURRENT_RASTER_INDEX, &f);
      EXPECT_EQ(f, index);
    }
  // The integer query takes the nearest.
  glIndexf(2.6f);
  GLint i = 0;
  glGetIntegerv(GL_CURRENT_INDEX, &i);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Material indexes through a list and an attribute pop.
TEST_P(IndexState, MaterialIndexesKeepTheirFraction) {
  const GLfloat indexes[3] = {2.6f, 300.7f, 4.25f};
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glMaterialfv(GL_FRONT, GL_COLOR_INDEXES, indexes);
  glEndList();
  glCallList(list);
  glPushAttrib(GL_LIGHTING_BIT);
  const GLfloat others[3] = {1, 2, 3};
  glMaterialfv(GL_FRONT, GL_COLOR_INDEXES, others);
  glPopAttrib();
  GLfloat got[3] = {};
  glGetMaterialfv(GL_FRONT, GL_COLOR_INDEXES, got);
  EXPECT_EQ(std::memcmp(got, indexes, sizeof got), 0) << got[0] << " " << got[1] << " " << got[2];
  glDeleteLists(list, 1);
}

// Feedback returns the index a vertex carries and the raster index of an
// image, as given: 4 values a vertex in colour-index mode (x, y, z, index).
TEST_P(IndexState, FeedbackReturnsTheIndexAsGiven) {
  std::array<GLfloat, 64> buffer{};
  glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  glIndexf(2.5f);
  glBegin(GL_POINTS);
  glVertex2f(10, 10);
  glIndexf(7.75f);
  glVertex2f(20, 10);
  glEnd();
  glIndexf(5.5f);
  glRasterPos2f(30, 10);
  const GLubyte pixel = 1;
  glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &pixel);
  ASSERT_EQ(glRenderMode(GL_RENDER), 15);
  EXPECT_EQ(buffer[0], float(GL_POINT_TOKEN));
  EXPECT_EQ(buffer[4], 2.5f);
  EXPECT_EQ(buffer[5], float(GL_POINT_TOKEN));
  EXPECT_EQ(buffer[9], 7.75f);
  EXPECT_EQ(buffer[10], float(GL_DRAW_PIXEL_TOKEN));
  EXPECT_EQ(buffer[14], 5.5f);
}

// A smooth horizontal line of 64 pixels from index 10.4 to 11.4: its first
// pixels (below 10.5) are 10. The index set outside glBegin, by any path,
// draws as the one the first vertex gives.
TEST_P(IndexState, SmoothLineDrawsAlikeFromEveryPath) {
  glShadeModel(GL_SMOOTH);
  auto line = [](const std::function<void()> &before, bool firstVertexGives) {
    glClearIndex(0);
    glClear(GL_COLOR_BUFFER_BIT);
    before();
    glBegin(GL_LINES);
    if (firstVertexGives) glIndexf(10.4f);
    glVertex2f(0, 20.5f);
    glIndexf(11.4f);
    glVertex2f(64, 20.5f);
    glEnd();
    std::vector<GLubyte> row(kWidth);
    glReadPixels(0, 20, kWidth, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, row.data());
    std::map<int, int> counts;
    for (GLubyte p : row) ++counts[p];
    return counts;
  };
  const std::map<int, int> reference = line([] {}, true);
  ASSERT_EQ(reference.size(), 2u);
  ASSERT_TRUE(reference.count(10) && reference.count(11));
  EXPECT_GE(reference.at(10), 3);
  EXPECT_LE(reference.at(10), 10);
  for (const Setter &s : setters()) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(line([&] { s.set(10.4f); }, false), reference);
  }
}

// A colour texture reads back no depth: the error, and the caller's buffer
// untouched.
TEST_P(IndexState, TexImageOfDepthIsRefused) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const GLubyte texels[4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  std::array<GLfloat, 8> out;
  out.fill(-7.0f);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
  for (GLfloat v : out) EXPECT_EQ(v, -7.0f);
  // A colour format is read.
  std::array<GLubyte, 16> rgba{};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(std::memcmp(rgba.data(), texels, sizeof texels), 0);
  glDeleteTextures(1, &name);
}

// glAreTexturesResident writes the residences only when it answers FALSE.
TEST_P(IndexState, ResidencesAreWrittenOnlyWhenNotAllAreResident) {
  GLuint names[2] = {};
  glGenTextures(2, names);
  const GLubyte texel[4] = {1, 2, 3, 4};
  for (GLuint name : names) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  GLboolean residences[2] = {7, 7};
  const GLboolean all = glAreTexturesResident(2, names, residences);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  if (!GetParam().textureChip) {
    EXPECT_EQ(all, GL_TRUE) << "without texture memory every texture is resident";
  }
  if (all) {
    EXPECT_EQ(residences[0], 7);
    EXPECT_EQ(residences[1], 7);
  } else {
    EXPECT_TRUE(residences[0] <= 1 && residences[1] <= 1);
    EXPECT_FALSE(residences[0] && residences[1]);
  }
  glDeleteTextures(2, names);
}

INSTANTIATE_TEST_SUITE_P(Configurations, IndexState, ::testing::ValuesIn(indexWindowConfigs()), stackConfigName);

} // namespace
} // namespace index_state_test
