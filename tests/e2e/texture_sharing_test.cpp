// Two contexts sharing textures and display lists through the whole stack:
// one deletes a texture or a list while the other still draws with it. The
// drawing must go on, the deleted name must be gone for both, and nothing may
// touch freed memory (the sanitizer build runs this too).
#include <GL/gl.h>

#include "e2e_stack.h"

#include <vector>

namespace {

constexpr GLsizei kSize = 4;

void drawTexturedTriangle() {
  glBegin(GL_TRIANGLES);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-0.5f, -0.5f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(0.5f, -0.5f, 0.0f);
  glTexCoord2f(0.5f, 1.0f);
  glVertex3f(0.0f, 0.5f, 0.0f);
  glEnd();
}

// Levels 0..2 of a 4 x 4 RGBA mipmap.
void specifyMipmap() {
  unsigned char texels[kSize * kSize * 4];
  for (size_t i = 0; i < sizeof texels; ++i) texels[i] = static_cast<unsigned char>(i);
  for (GLint level = 0, size = kSize; size >= 1; ++level, size /= 2)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

class TextureSharing : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam());
    std::string error;
    ASSERT_TRUE(openGlWindow(&first_, 40, 40, 160, 120, &error)) << error;
    ASSERT_TRUE(openGlWindow(&second_, 240, 40, 160, 120, &error)) << error;
    ASSERT_TRUE(wglShareLists(first_.context, second_.context));
    for (GlWindow *gl : {&first_, &second_}) {
      use(*gl);
      glViewport(0, 0, 160, 120);
      glEnable(GL_TEXTURE_2D);
    }
  }
  void TearDown() override {
    closeGlWindow(&second_);
    closeGlWindow(&first_);
    E2eStack::TearDown();
  }
  static void use(const GlWindow &gl) { ASSERT_TRUE(wglMakeCurrent(gl.dc, gl.context)); }
  // The vertices the board received for one textured triangle.
  size_t drawnVertices() {
    clearBoardRecords();
    drawTexturedTriangle();
    glFinish();
    return emittedVertices().size();
  }
  GlWindow first_, second_;
};

TEST_P(TextureSharing, OneContextDeletesATextureTheOtherStillDrawsWith) {
  use(first_);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  specifyMipmap();
  EXPECT_EQ(drawnVertices(), 3u);

  use(second_);
  EXPECT_EQ(glIsTexture(name), GLboolean(GL_TRUE));
  glBindTexture(GL_TEXTURE_2D, name);
  EXPECT_EQ(drawnVertices(), 3u);
  glDeleteTextures(1, &name);
  glDeleteTextures(1, &name); // a second delete finds nothing
  EXPECT_EQ(glIsTexture(name), GLboolean(GL_FALSE));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  use(first_);
  EXPECT_EQ(glIsTexture(name), GLboolean(GL_FALSE));
  EXPECT_EQ(drawnVertices(), 3u); // still bound here, still alive
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0); // the last reference
  EXPECT_EQ(drawnVertices(), 3u);
  // The name is free again for both.
  GLuint again = 0;
  glGenTextures(1, &again);
  EXPECT_EQ(again, name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(TextureSharing, AListTextureLentToTheOtherContextOutlivesItsList) {
  use(first_);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  specifyMipmap();
  glEndList();

  use(second_);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glCallList(list); // binds the list's texture to the bound object
  glCallList(list);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(drawnVertices(), 3u);

  use(first_);
  glDeleteLists(list, 1);

  use(second_);
  EXPECT_EQ(drawnVertices(), 3u);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, kSize);
  glDeleteTextures(1, &name); // the borrower goes, and the list's texture with it
  EXPECT_EQ(drawnVertices(), 3u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

GLint minFilter() {
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  return filter;
}

GLint boundTexture() {
  GLint name = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return name;
}

// Parameters belong to the shared object: a change in one context is seen
// at once by the other, and neither context's unbind undoes it.
TEST_P(TextureSharing, ParametersBelongToTheSharedObject) {
  use(first_);
  glBindTexture(GL_TEXTURE_2D, 5);
  specifyMipmap();
  EXPECT_EQ(minFilter(), GL_NEAREST_MIPMAP_LINEAR);

  use(second_);
  glBindTexture(GL_TEXTURE_2D, 5);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);

  use(first_);
  EXPECT_EQ(minFilter(), GL_NEAREST) << "the other context's change, seen at once";
  EXPECT_EQ(drawnVertices(), 3u);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glBindTexture(GL_TEXTURE_2D, 0); // this context's unbind copies nothing back

  use(second_);
  glBindTexture(GL_TEXTURE_2D, 5);
  EXPECT_EQ(minFilter(), GL_NEAREST);
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// glPopAttrib(GL_TEXTURE_BIT) brings back the bindings and the parameters of
// the objects bound at the push, level by level of nested pushes, and writes
// no parameter into an object bound since: 7, restored by the inner pop,
// keeps what was set on it before the outer pop, which restores the
// default object. The other context sees the objects as they were left.
TEST_P(TextureSharing, PoppingTheTextureGroupRestoresBindingsAndTheirObjectsOnly) {
  use(first_);
  glBindTexture(GL_TEXTURE_2D, 6);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);

  glPushAttrib(GL_TEXTURE_BIT); // outer: default object bound
  glBindTexture(GL_TEXTURE_2D, 7);
  glPushAttrib(GL_TEXTURE_BIT); // inner: 7 bound
  glBindTexture(GL_TEXTURE_2D, 8);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 6);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glPopAttrib();
  EXPECT_EQ(boundTexture(), 7);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST); // into 7
  glPopAttrib();
  EXPECT_EQ(boundTexture(), 0);
  EXPECT_EQ(minFilter(), GL_NEAREST_MIPMAP_LINEAR) << "the default object";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Objects bound after a push keep what was set on them.
  use(second_);
  const struct {
    GLuint name;
    GLint minFilter, magFilter;
  } objects[] = {
      {6, GL_NEAREST, GL_LINEAR}, {7, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST}, {8, GL_NEAREST, GL_LINEAR}};
  for (const auto &o : objects) {
    SCOPED_TRACE(o.name);
    glBindTexture(GL_TEXTURE_2D, o.name);
    EXPECT_EQ(minFilter(), o.minFilter);
    GLint mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(mag, o.magFilter);
  }
}

// A 1 x 1 texture of one colour in the bound object, sampled as it is.
void specifyTexel(uint32_t rgba) {
  const unsigned char texel[4] = {static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba >> 16),
                                  static_cast<unsigned char>(rgba >> 8), static_cast<unsigned char>(rgba)};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
}

// The window's centre (inside the textured triangle) as 0xRRGGBBAA.
uint32_t centreDrawnWith(GLuint name) {
  glBindTexture(GL_TEXTURE_2D, name);
  glClear(GL_COLOR_BUFFER_BIT);
  drawTexturedTriangle();
  unsigned char pixel[4] = {};
  glReadPixels(80, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 | pixel[3];
}

// Names an application bound without generating them, in either context,
// are in use for both: glGenTextures hands out none of them, so images
// given to generated names never land in the application's own objects.
TEST_P(TextureSharing, GeneratedNamesPassOverNamesEitherContextBound) {
  constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kGrey = 0x808080FF;
  use(first_);
  glBindTexture(GL_TEXTURE_2D, 1);
  specifyTexel(kRed);
  glBindTexture(GL_TEXTURE_2D, 2);
  specifyTexel(kGreen);
  use(second_);
  glBindTexture(GL_TEXTURE_2D, 4);
  specifyTexel(kBlue);

  GLuint generated[3] = {};
  glGenTextures(3, generated);
  EXPECT_EQ(std::vector<GLuint>(generated, generated + 3), (std::vector<GLuint>{5, 6, 7}))
      << "the first run of three names none of which is in use";
  use(first_);
  GLuint one = 0;
  glGenTextures(1, &one);
  EXPECT_EQ(one, 3u) << "the gap between the names in use";
  for (GLuint name : {generated[0], generated[1], generated[2], one}) {
    glBindTexture(GL_TEXTURE_2D, name);
    specifyTexel(kGrey);
  }

  const struct {
    GlWindow *context;
    GLuint name;
    uint32_t shown;
  } draws[] = {{&first_, 1, kRed},  {&first_, 2, kGreen},   {&first_, 4, kBlue},    {&second_, 1, kRed},
               {&second_, 4, kBlue}, {&second_, 3, kGrey}, {&second_, 7, kGrey}};
  for (const auto &d : draws) {
    SCOPED_TRACE(testing::Message() << (d.context == &first_ ? "first" : "second") << " context, texture " << d.name);
    use(*d.context);
    EXPECT_EQ(centreDrawnWith(d.name), d.shown);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, TextureSharing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Pipeline" : "DeviceDirect");
                         });

} // namespace
