// A proxy level describes the last image probed on it: one refused by any
// check reads as no image (zero sizes and format), so a program probing
// sizes learns the size does not fit. A real target keeps its image when a
// call on it is refused. Through the whole stack in both modes, with and
// without the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <functional>
#include <vector>

#include "mode_fixture.h"
#include "oglrt/oglrt.h"
#include "stack_config.h"

namespace texture_proxy_test {
namespace {

constexpr GLenum kProxy3D = 0x8070;

class TextureProxy : public ConfiguredStack {
protected:
  TextureProxy() : ConfiguredStack(64, 64) {}
};

struct ProxyLevel {
  GLint width, height, components;
  bool operator==(const ProxyLevel &) const = default;
};

void PrintTo(const ProxyLevel &l, std::ostream *out) {
  *out << l.width << " x " << l.height << ", components " << l.components;
}

ProxyLevel levelOf(GLenum target) {
  ProxyLevel l{-1, -1, -1};
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &l.width);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &l.height);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPONENTS, &l.components);
  return l;
}

using TexImage3D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);

TexImage3D texImage3D() {
  return reinterpret_cast<TexImage3D>(wglGetProcAddress("glTexImage3DEXT"));
}

// A probe on a proxy target of one dimension count: every argument as the
// fields say (levels and sizes with the border).
struct Probe {
  GLint internalFormat, width, height, border;
  GLenum format;
};

void probe(GLenum proxy, const Probe &p) {
  if (proxy == GL_PROXY_TEXTURE_1D)
    glTexImage1D(proxy, 0, p.internalFormat, p.width, p.border, p.format, GL_UNSIGNED_BYTE, nullptr);
  else if (proxy == GL_PROXY_TEXTURE_2D)
    glTexImage2D(proxy, 0, p.internalFormat, p.width, p.height, p.border, p.format, GL_UNSIGNED_BYTE, nullptr);
  else
    texImage3D()(proxy, 0, GLenum(p.internalFormat), p.width, p.height, 2, p.border, p.format, GL_UNSIGNED_BYTE,
                 nullptr);
}

struct RefusedCase {
  const char *what;
  Probe refused;
  GLenum error;
};

const RefusedCase kRefusedCases[] = {
    {"width over the largest size", {GL_RGBA, 65536, 2, 0, GL_RGBA}, GL_INVALID_VALUE},
    {"width not a power of two", {GL_RGBA, 12, 2, 0, GL_RGBA}, GL_INVALID_VALUE},
    {"border 2", {GL_RGBA, 8, 2, 2, GL_RGBA}, GL_INVALID_VALUE},
    {"unknown format", {GL_RGBA, 8, 2, 0, GL_COLOR}, GL_INVALID_ENUM},
    {"unknown internal format", {0x804E, 8, 2, 0, GL_RGBA}, GL_INVALID_VALUE},
    {"depth format with a colour internal format", {GL_RGBA, 8, 2, 0, GL_DEPTH_COMPONENT}, GL_INVALID_OPERATION},
};

TEST_P(TextureProxy, ARefusedProbeClearsTheProxyLevel) {
  ASSERT_NE(texImage3D(), nullptr);
  for (const GLenum proxy : {GLenum(GL_PROXY_TEXTURE_1D), GLenum(GL_PROXY_TEXTURE_2D), kProxy3D}) {
    const GLint height = proxy == GL_PROXY_TEXTURE_1D ? 1 : 2;
    for (const RefusedCase &c : kRefusedCases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", proxy 0x" << std::hex << proxy);
      probe(proxy, {GL_RGBA8, 8, 2, 0, GL_RGBA});
      ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      ASSERT_EQ(levelOf(proxy), (ProxyLevel{8, height, GL_RGBA8}));
      probe(proxy, c.refused);
      EXPECT_EQ(glGetError(), c.error);
      EXPECT_EQ(levelOf(proxy), (ProxyLevel{0, 0, 0}));
    }
  }
}

// The same refusals on the real targets change nothing.
TEST_P(TextureProxy, ARefusedImageLeavesARealTargetAlone) {
  const std::vector<GLubyte> texels(8 * 2 * 4, 77);
  glBindTexture(GL_TEXTURE_2D, 3);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  for (const RefusedCase &c : kRefusedCases) {
    SCOPED_TRACE(c.what);
    const Probe &p = c.refused;
    glTexImage2D(GL_TEXTURE_2D, 0, p.internalFormat, p.width, p.height, p.border, p.format, GL_UNSIGNED_BYTE,
                 texels.data());
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(levelOf(GL_TEXTURE_2D), (ProxyLevel{8, 2, GL_RGBA8}));
  }
  std::vector<GLubyte> back(texels.size(), 0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, texels);
  const GLuint name = 3;
  glDeleteTextures(1, &name);
}

INSTANTIATE_TEST_SUITE_P(Configs, TextureProxy, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace texture_proxy_test
