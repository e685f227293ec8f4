// glGetTexImage packs a level's texels with the pack state and no pixel
// transfer, colour and depth textures alike; a depth format reads a depth
// texture only, a colour format a colour texture only. Through the whole
// stack in both modes, with and without the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mode_fixture.h"
#include "stack_config.h"

namespace texture_readback_test {
namespace {

constexpr GLenum kDepthComponent16 = 0x81A5;

class TextureReadback : public ConfiguredStack {
protected:
  TextureReadback() : ConfiguredStack(64, 64) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    usePixelWindow(64, 64);
  }
};

// The pixel transfer a read must leave out: scales, biases and the colour
// maps (red halved, alpha to 0).
void setTransfer(bool on) {
  glPixelTransferf(GL_RED_SCALE, on ? 2.0f : 1.0f);
  glPixelTransferf(GL_GREEN_BIAS, on ? 0.5f : 0.0f);
  glPixelTransferf(GL_DEPTH_SCALE, on ? 0.5f : 1.0f);
  glPixelTransferf(GL_DEPTH_BIAS, on ? 0.25f : 0.0f);
  const GLfloat half[2] = {0.0f, 0.5f}, none[2] = {0.0f, 0.0f}, identity[2] = {0.0f, 1.0f};
  glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, on ? half : identity);
  glPixelMapfv(GL_PIXEL_MAP_A_TO_A, 2, on ? none : identity);
  glPixelTransferi(GL_MAP_COLOR, on ? GL_TRUE : GL_FALSE);
}

struct ColourReadCase {
  const char *what;
  GLenum format, type;
  GLint rowLength, skipPixels; // pack state; the texel read lands past the skip
  std::vector<double> want;    // the components of texel (1, 0) as the type stores them
};

// Texel (1, 0) is (100, 150, 200, 255) in a 2 x 1 RGBA texture.
const ColourReadCase kColourReadCases[] = {
    {"RGBA bytes", GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, {100, 150, 200, 255}},
    {"BGRA bytes", GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, 0, {200, 150, 100, 255}},
    {"RGB floats", GL_RGB, GL_FLOAT, 0, 0, {100 / 255.0, 150 / 255.0, 200 / 255.0}},
    {"red shorts", GL_RED, GL_UNSIGNED_SHORT, 0, 0, {100 * 257}},
    {"alpha bytes", GL_ALPHA, GL_UNSIGNED_BYTE, 0, 0, {255}},
    {"green bytes after skipped pixels", GL_GREEN, GL_UNSIGNED_BYTE, 5, 3, {150}},
};

double component(const std::vector<uint8_t> &out, GLenum type, size_t i) {
  switch (type) {
  case GL_UNSIGNED_BYTE: return out[i];
  case GL_UNSIGNED_SHORT: {
    uint16_t v;
    std::memcpy(&v, &out[2 * i], 2);
    return v;
  }
  default: {
    float v;
    std::memcpy(&v, &out[4 * i], 4);
    return v;
  }
  }
}

size_t typeBytes(GLenum type) { return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4; }

TEST_P(TextureReadback, ColourLevelsPackWithoutPixelTransfer) {
  const GLubyte texels[8] = {10, 20, 30, 40, 100, 150, 200, 255};
  glBindTexture(GL_TEXTURE_2D, 5);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  // Set after the image is defined: its definition takes the transfer.
  setTransfer(true);
  for (const ColourReadCase &c : kColourReadCases) {
    SCOPED_TRACE(c.what);
    glPixelStorei(GL_PACK_ROW_LENGTH, c.rowLength);
    glPixelStorei(GL_PACK_SKIP_PIXELS, c.skipPixels);
    const size_t components = c.want.size(), bytes = typeBytes(c.type);
    std::vector<uint8_t> out(64 * components * bytes, 0x5A);
    glGetTexImage(GL_TEXTURE_2D, 0, c.format, c.type, out.data());
    const size_t first = size_t(c.skipPixels + 1) * components; // texel (1, 0)
    for (size_t k = 0; k < components; ++k)
      EXPECT_NEAR(component(out, c.type, first + k), c.want[k], 1e-6) << "component " << k;
    // Nothing past the row: the pixel after it keeps the fill.
    EXPECT_EQ(out[(first + components) * bytes], 0x5A);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  setTransfer(false);
  const GLuint name = 5;
  glDeleteTextures(1, &name);
}

// A depth texture reads back its depths with GL_DEPTH_COMPONENT, in any
// type, without the depth scale and bias.
struct DepthReadCase {
  const char *what;
  GLenum internalFormat, type;
};

const DepthReadCase kDepthReadCases[] = {
    {"unsized, floats", GL_DEPTH_COMPONENT, GL_FLOAT},
    {"16 bits, floats", kDepthComponent16, GL_FLOAT},
    {"unsized, unsigned shorts", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {"16 bits, unsigned ints", kDepthComponent16, GL_UNSIGNED_INT},
};

TEST_P(TextureReadback, DepthLevelsReadBackTheirDepths) {
  const GLfloat depths[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (const DepthReadCase &c : kDepthReadCases) {
    SCOPED_TRACE(c.what);
    glBindTexture(GL_TEXTURE_2D, 6);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 2, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> out(4 * 4, 0x5A);
    setTransfer(true);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, c.type, out.data());
    setTransfer(false);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Sixteen bits of depth at least: within a step of 1/65535.
    const double scale = c.type == GL_FLOAT ? 1.0 : c.type == GL_UNSIGNED_SHORT ? 65535.0 : 4294967295.0;
    for (size_t i = 0; i < 4; ++i) {
      double v;
      if (c.type == GL_UNSIGNED_INT) {
        uint32_t u;
        std::memcpy(&u, &out[4 * i], 4);
        v = u;
      } else {
        v = component(out, c.type, i);
      }
      EXPECT_NEAR(v / scale, depths[i], 1.0 / 65535) << "texel " << i;
    }
    const GLuint name = 6;
    glDeleteTextures(1, &name);
  }
}

// The format must suit the texture: depth for a depth texture, colour for a
// colour texture; else GL_INVALID_OPERATION and nothing written.
struct MismatchCase {
  const char *what;
  GLint internalFormat;
  GLenum imageFormat, imageType, readFormat;
};

const MismatchCase kMismatchCases[] = {
    {"depth read of a colour texture", GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_DEPTH_COMPONENT},
    {"colour read of a depth texture", GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT, GL_RGBA},
    {"luminance read of a depth texture", kDepthComponent16, GL_DEPTH_COMPONENT, GL_FLOAT, GL_LUMINANCE},
};

TEST_P(TextureReadback, AFormatOfTheOtherKindIsRefused) {
  for (const MismatchCase &c : kMismatchCases) {
    SCOPED_TRACE(c.what);
    const std::array<GLfloat, 16> image{};
    glBindTexture(GL_TEXTURE_2D, 7);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 2, 2, 0, c.imageFormat, c.imageType, image.data());
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> out(64, 0x5A);
    glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, GL_FLOAT, out.data());
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0x5A));
    const GLuint name = 7;
    glDeleteTextures(1, &name);
  }
}

INSTANTIATE_TEST_SUITE_P(Configs, TextureReadback, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace texture_readback_test
