// Corners of state and queries on the whole stack, in every configuration
// (both modes, with and without the texture chip, at 32 and 8 bits): proxy
// calls that fail, copies aimed at proxies, the internal format's error,
// grids without segments, the name stack outside selection, and integer
// queries of floating-point state, which round (colours map over the whole
// integer range).
#include <GL/gl.h>

#include <string>
#include <vector>

#include "stack_config.h"

namespace {

class QueryCorners : public ConfiguredStack {
protected:
  QueryCorners() : ConfiguredStack(64, 64) {}
  static GLint level(GLenum target, GLenum pname) {
    GLint value = -1;
    glGetTexLevelParameteriv(target, 0, pname, &value);
    return value;
  }
};

// A proxy call that raises an error clears the proxy level: a probe that
// fails reads as no image.
TEST_P(QueryCorners, FailingProxyCallsClearTheProxy) {
  struct Case {
    std::string what;
    bool oneD;
    GLint internalFormat;
    GLsizei width;
    GLint border;
    GLenum format;
    GLenum error;
  };
  const Case cases[] = {
      {"width 6", false, GL_RGBA8, 6, 0, GL_RGBA, GL_INVALID_VALUE},
      {"border 2", false, GL_RGBA8, 8, 2, GL_RGBA, GL_INVALID_VALUE},
      {"internal format 5", false, 5, 8, 0, GL_RGBA, GL_INVALID_VALUE},
      {"bad format", false, GL_RGBA8, 8, 0, 0x1234, GL_INVALID_ENUM},
      {"1-D border 3", true, GL_RGBA8, 8, 3, GL_RGBA, GL_INVALID_VALUE},
      {"1-D internal format 5", true, 5, 8, 0, GL_RGBA, GL_INVALID_VALUE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const GLenum proxy = c.oneD ? GL_PROXY_TEXTURE_1D : GL_PROXY_TEXTURE_2D;
    if (c.oneD) {
      glTexImage1D(proxy, 0, GL_RGB8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
      ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      glTexImage1D(proxy, 0, c.internalFormat, c.width, c.border, c.format, GL_UNSIGNED_BYTE, nullptr);
    } else {
      glTexImage2D(proxy, 0, GL_RGB8, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
      ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      glTexImage2D(proxy, 0, c.internalFormat, c.width, 8, c.border, c.format, GL_UNSIGNED_BYTE, nullptr);
    }
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(level(proxy, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(level(proxy, GL_TEXTURE_HEIGHT), 0);
    EXPECT_EQ(level(proxy, GL_TEXTURE_COMPONENTS), 0);
  }
  // An image the device cannot take is no error: the proxy answers zeros.
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 1 << 14, 1 << 14, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(level(GL_PROXY_TEXTURE_2D, GL_TEXTURE_WIDTH), 0);
  EXPECT_EQ(level(GL_PROXY_TEXTURE_2D, GL_TEXTURE_COMPONENTS), 0);
}

// Internal format 5 is a bad value, on real targets too, which keep their
// image.
TEST_P(QueryCorners, InternalFormatFiveIsAnInvalidValue) {
  const GLubyte texels[8 * 8 * 4] = {};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glTexImage2D(GL_TEXTURE_2D, 0, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  glTexImage1D(GL_TEXTURE_1D, 0, 0, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  glCopyTexImage2D(GL_TEXTURE_2D, 0, 5, 0, 0, 4, 4, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  EXPECT_EQ(level(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 8);
  EXPECT_EQ(level(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 8);
  EXPECT_EQ(level(GL_TEXTURE_2D, GL_TEXTURE_COMPONENTS), GL_RGBA8);
}

// A 1-D proxy reads one row high, as the real 1-D texture does.
TEST_P(QueryCorners, OneDimensionalProxyIsOneRowHigh) {
  const GLubyte texels[8 * 4] = {};
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(level(GL_TEXTURE_1D, GL_TEXTURE_HEIGHT), 1);
  EXPECT_EQ(level(GL_PROXY_TEXTURE_1D, GL_TEXTURE_HEIGHT), 1);
  glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, 10, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(level(GL_PROXY_TEXTURE_1D, GL_TEXTURE_HEIGHT), 1) << "a border lies left and right only";
  EXPECT_EQ(level(GL_PROXY_TEXTURE_1D, GL_TEXTURE_WIDTH), 10);
  // Without texels neither has a row.
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(level(GL_TEXTURE_1D, GL_TEXTURE_HEIGHT), 0);
  EXPECT_EQ(level(GL_PROXY_TEXTURE_1D, GL_TEXTURE_HEIGHT), 0);
}

// The copies take no proxy target: the error, and the proxy untouched.
TEST_P(QueryCorners, CopiesIntoProxiesAreRefused) {
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB8, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGB8, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glCopyTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 4, 4, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  glCopyTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, 0, 0, 4, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  for (GLenum proxy : {GLenum(GL_PROXY_TEXTURE_2D), GLenum(GL_PROXY_TEXTURE_1D)}) {
    EXPECT_EQ(level(proxy, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(level(proxy, GL_TEXTURE_COMPONENTS), GL_RGB8);
  }
}

TEST_P(QueryCorners, GridsWithoutSegmentsAreRefused) {
  glMapGrid1f(5, 0.0f, 2.0f);
  glMapGrid2f(3, 0.0f, 1.0f, 4, 0.0f, 1.0f);
  glMapGrid1f(0, 0.0f, 2.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  glMapGrid2f(0, 0.0f, 1.0f, 4, 0.0f, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  glMapGrid2f(3, 0.0f, 1.0f, 0, 0.0f, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  GLint one = 0, two[2] = {};
  glGetIntegerv(GL_MAP1_GRID_SEGMENTS, &one);
  glGetIntegerv(GL_MAP2_GRID_SEGMENTS, two);
  EXPECT_EQ(one, 5);
  EXPECT_EQ(two[0], 3);
  EXPECT_EQ(two[1], 4);
}

// The name stack is empty whenever the render mode is not GL_SELECT.
TEST_P(QueryCorners, NameStackIsEmptyOutsideSelection) {
  GLuint hits[512];
  glSelectBuffer(512, hits);
  glRenderMode(GL_SELECT);
  for (GLuint name = 0; name < 64; ++name) glPushName(name);
  GLint depth = -1;
  glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 64);
  glRenderMode(GL_RENDER);
  glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
  glPopName(); // outside selection: ignored, no underflow
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glRenderMode(GL_SELECT);
  glPushName(3);
  GLfloat feedback[16];
  glFeedbackBuffer(16, GL_2D, feedback);
  glRenderMode(GL_FEEDBACK);
  glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
  glRenderMode(GL_RENDER);
}

// Integer queries of floating-point state round to the nearest integer
// through every getter; colour-like values map over the integer range.
TEST_P(QueryCorners, IntegerQueriesRoundThroughEveryGetter) {
  const GLfloat coeffs[3] = {2.6f, -2.6f, 0.75f};
  glMap1f(GL_MAP1_VERTEX_3, 1.6f, 2.6f, 3, 1, coeffs);
  const GLfloat patch[3] = {0.5f, 0.5f, 0.5f};
  glMap2f(GL_MAP2_VERTEX_3, -0.7f, 0.4f, 3, 1, 1.6f, 2.6f, 3, 1, patch);
  glAlphaFunc(GL_LESS, 0.5f);
  glMaterialf(GL_FRONT, GL_SHININESS, 10.6f);
  const GLfloat indexes[3] = {2.6f, 300.7f, 12.5f};
  glMaterialfv(GL_FRONT, GL_COLOR_INDEXES, indexes);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat position[4] = {2.6f, -2.6f, 0.4f, 1.0f};
  glLightfv(GL_LIGHT1, GL_POSITION, position);
  glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 30.6f);
  glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 0.5f);
  const GLfloat plane[4] = {2.6f, -0.6f, 0.5f, -1.5f};
  glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.6f);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  GLint v[4] = {};
  auto ints = [&](int n) { return std::vector<GLint>(v, v + n); };
  glGetMapiv(GL_MAP1_VERTEX_3, GL_COEFF, v);
  EXPECT_EQ(ints(3), (std::vector<GLint>{3, -3, 1}));
  glGetMapiv(GL_MAP1_VERTEX_3, GL_DOMAIN, v);
  EXPECT_EQ(ints(2), (std::vector<GLint>{2, 3}));
  glGetMapiv(GL_MAP2_VERTEX_3, GL_DOMAIN, v);
  EXPECT_EQ(ints(4), (std::vector<GLint>{-1, 0, 2, 3}));
  glGetIntegerv(GL_ALPHA_TEST_REF, v);
  EXPECT_EQ(v[0], 1073741823) << "an alpha value maps as a colour";
  glGetMaterialiv(GL_FRONT, GL_SHININESS, v);
  EXPECT_EQ(v[0], 11);
  glGetMaterialiv(GL_FRONT, GL_COLOR_INDEXES, v);
  EXPECT_EQ(ints(3), (std::vector<GLint>{3, 301, 13}));
  glGetLightiv(GL_LIGHT1, GL_POSITION, v);
  EXPECT_EQ(ints(4), (std::vector<GLint>{3, -3, 0, 1}));
  glGetLightiv(GL_LIGHT1, GL_SPOT_CUTOFF, v);
  EXPECT_EQ(v[0], 31);
  glGetLightiv(GL_LIGHT1, GL_SPOT_EXPONENT, v);
  EXPECT_EQ(v[0], 1) << "halves away from zero";
  glGetTexGeniv(GL_S, GL_OBJECT_PLANE, v);
  EXPECT_EQ(ints(4), (std::vector<GLint>{3, -1, 1, -2}));
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, v);
  EXPECT_EQ(v[0], 1) << "a priority is no colour";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Configurations, QueryCorners, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
