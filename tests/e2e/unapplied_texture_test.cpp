// Textured primitives the texture chip does not carry out are drawn all the
// same, and as GL says: with "TextureHardwarePresent" FALSE (the chip is
// there but the context may not use it) they are textured in software; a
// 3-D texture larger than texture memory leaves them untextured (a 3-D
// texture the chip does not apply is not sampled in software) where one
// that fits is textured; and the alpha test of software-textured fragments
// takes an alpha equal to the reference as equal. Nothing is printed, no
// error is raised. Every configuration, with and without the setting.
#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

#include "extension_stack.h"

namespace unapplied_texture_test {
namespace {

using TexImage3DFn = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
constexpr GLenum kTexture3D = 0x806F;

constexpr std::array<int, 3> kTexel = {200, 40, 40};
constexpr std::array<int, 3> kBlack = {0, 0, 0};
constexpr std::array<int, 3> kWhite = {255, 255, 255};

// The stack in the parameter's configuration, with "TextureHardwarePresent"
// "FALSE" in the driver's settings when withoutTextureHardware.
template <bool withoutTextureHardware> class UnappliedTexture : public ExtensionStack {
protected:
  void prepareRegistry() override {
    ExtensionStack::prepareRegistry();
    if (withoutTextureHardware) {
      ASSERT_TRUE(registry_->setDriverSetting("TextureHardwarePresent", "FALSE"));
    }
  }
  // Whether the board's texture chip applies textures in this context.
  bool chipApplies() const { return GetParam().textureChip && !withoutTextureHardware; }

  // A 2x2 RGB(A) texture of kTexel, nearest, under env, enabled.
  static GLuint enableTexelTexture(GLint internalFormat, GLint env) {
    const GLubyte texels[4][4] = {{200, 40, 40, 255}, {200, 40, 40, 255}, {200, 40, 40, 255}, {200, 40, 40, 255}};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
    glEnable(GL_TEXTURE_2D);
    return name;
  }
  static int stencilAt(int x, int y) {
    GLubyte v = 0;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &v);
    return v;
  }

  // The quad with a 2x2 texture of (200, 40, 40) under GL_REPLACE, then the
  // same quad failing the stencil test (GL_NEVER, sfail GL_INCR) over a
  // stencil of 5.
  void texturedQuadAndStencil() {
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    ASSERT_GT(stencilBits, 2);
    const GLuint name = enableTexelTexture(GL_RGBA, GL_REPLACE);
    glColor3f(0.0f, 0.0f, 1.0f);
    testing::internal::CaptureStdout();
    texturedRect(8, 8, 24, 24);
    glFinish();
    EXPECT_EQ(pixel(16, 16), held(kTexel));

    glClearStencil(5);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NEVER, 0, 0xFF);
    glStencilOp(GL_INCR, GL_KEEP, GL_KEEP);
    texturedRect(8, 8, 24, 24);
    glFinish();
    glDisable(GL_STENCIL_TEST);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    EXPECT_EQ(stencilAt(16, 16), 6);
    EXPECT_EQ(stencilAt(40, 40), 5) << "outside the quad";
    EXPECT_EQ(pixel(16, 16), held(kBlack));
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }

  // A size^3 RGBA texture of (200, 40, 40) under GL_MODULATE, enabled, and
  // a white point, line and quad drawn with it: textured where the chip
  // applies a texture that fits, else white.
  void volumeTextureDraws(int size, bool textured) {
    const auto texImage3D = reinterpret_cast<TexImage3DFn>(wglGetProcAddress("glTexImage3DEXT"));
    ASSERT_NE(texImage3D, nullptr);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(kTexture3D, name);
    {
      std::vector<GLubyte> image(size_t(size) * size * size * 4);
      for (size_t i = 0; i < image.size(); i += 4) image[i] = 200, image[i + 1] = 40, image[i + 2] = 40, image[i + 3] = 255;
      texImage3D(kTexture3D, 0, GL_RGBA, size, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    }
    glTexParameteri(kTexture3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(kTexture3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(kTexture3D);
    glColor3f(1.0f, 1.0f, 1.0f);
    testing::internal::CaptureStdout();
    glBegin(GL_POINTS);
    glTexCoord3f(0.5f, 0.5f, 0.5f), glVertex2f(4.5f, 4.5f);
    glEnd();
    glBegin(GL_LINES);
    glTexCoord3f(0.5f, 0.5f, 0.5f), glVertex2f(2.0f, 12.5f);
    glTexCoord3f(0.5f, 0.5f, 0.5f), glVertex2f(30.0f, 12.5f);
    glEnd();
    texturedRect(8, 20, 24, 36, 0.5f);
    glFinish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    glDisable(kTexture3D);
    const std::array<int, 3> want = held(textured ? kTexel : kWhite);
    EXPECT_EQ(pixel(4, 4), want) << "point";
    EXPECT_EQ(pixel(16, 12), want) << "line";
    EXPECT_EQ(pixel(16, 28), want) << "polygon";
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }

  // GL_NEVER .. GL_ALWAYS at reference 0.375 over fragments of alpha 0.375:
  // an RGB texture (alpha from the fragment) under GL_REPLACE and
  // GL_MODULATE, then untextured (the board's own alpha test again after
  // the software-textured pixels), smooth and flat. Each case its own 8x8
  // cell; the functions that pass at equality draw the texel colour (white
  // untextured), the others leave black.
  void alphaTestAtEquality() {
    struct Env {
      const char *name;
      GLint mode; // 0: untextured
    };
    const Env envs[] = {{"GL_REPLACE", GL_REPLACE}, {"GL_MODULATE", GL_MODULATE}, {"untextured", 0}};
    glEnable(GL_ALPHA_TEST);
    testing::internal::CaptureStdout();
    int cell = 0;
    for (const Env &env : envs)
      for (const GLenum shade : {GL_SMOOTH, GL_FLAT}) {
        GLuint name = 0;
        if (env.mode) name = enableTexelTexture(GL_RGB, env.mode);
        glShadeModel(shade);
        glColor4f(1.0f, 1.0f, 1.0f, 0.375f);
        for (GLenum func = GL_NEVER; func <= GL_ALWAYS; ++func, ++cell) {
          glAlphaFunc(func, 0.375f);
          const int x = 8 * (cell % 8), y = 8 * (cell / 8);
          texturedRect(float(x + 2), float(y + 2), float(x + 6), float(y + 6));
        }
        glDisable(GL_TEXTURE_2D);
        if (name) glDeleteTextures(1, &name);
      }
    glFinish();
    glDisable(GL_ALPHA_TEST);
    glShadeModel(GL_SMOOTH);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    cell = 0;
    for (const Env &env : envs)
      for (const GLenum shade : {GL_SMOOTH, GL_FLAT})
        for (GLenum func = GL_NEVER; func <= GL_ALWAYS; ++func, ++cell) {
          const bool passes = func == GL_EQUAL || func == GL_LEQUAL || func == GL_GEQUAL || func == GL_ALWAYS;
          const std::array<int, 3> drawn = held(env.mode ? kTexel : kWhite);
          EXPECT_EQ(pixel(8 * (cell % 8) + 4, 8 * (cell / 8) + 4), passes ? drawn : held(kBlack))
              << env.name << (shade == GL_FLAT ? ", flat" : ", smooth") << ", function 0x" << std::hex << func;
        }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
};

using UnappliedTextureByDefault = UnappliedTexture<false>;
using UnappliedTextureWithoutTextureHardware = UnappliedTexture<true>;

// 256^3 RGBA is 64 MB, twice the board's texture memory; 16^3 fits.
constexpr int kLargerThanTextureMemory = 256, kFits = 16;

#define UNAPPLIED_TEXTURE_TESTS(Suite)                                                                                 \
  TEST_P(Suite, ATexturedQuadIsTexturedAndTested) { texturedQuadAndStencil(); }                                       \
  TEST_P(Suite, AVolumeTextureLargerThanTextureMemoryDrawsUntextured) {                                              \
    volumeTextureDraws(kLargerThanTextureMemory, false);                                                               \
  }                                                                                                                    \
  TEST_P(Suite, AVolumeTextureThatFitsIsTexturedWhereTheChipAppliesIt) { volumeTextureDraws(kFits, chipApplies()); } \
  TEST_P(Suite, AnAlphaEqualToTheReferenceComparesEqual) { alphaTestAtEquality(); }                                  \
  INSTANTIATE_EVERY_CONFIG(Suite)

UNAPPLIED_TEXTURE_TESTS(UnappliedTextureByDefault);
UNAPPLIED_TEXTURE_TESTS(UnappliedTextureWithoutTextureHardware);

} // namespace
} // namespace unapplied_texture_test
