// GL_EXT_bgr and GL_EXT_bgra: GL_BGR_EXT and GL_BGRA_EXT name pixels whose
// components come blue, green, red (and alpha) in memory, for every command
// that takes a format. A table of commands and formats with the bytes
// worked by hand, in every configuration. The colours are ones a 3-3-2
// window holds exactly (red 5/7, green 2/7, blue 2/3).
#include <GL/gl.h>

#include <vector>

#include "extension_stack.h"

namespace bgra_extension_test {
namespace {

constexpr GLenum kBgr = 0x80E0, kBgra = 0x80E1;
// In red, green, blue order, each scaled to a byte: 255 * 5/7 rounds to 182, 255 * 2/7 to 73, and
// 255 * 2/3 is 170.
constexpr std::array<int, 3> kColour = {182, 73, 170};

// kColour's bytes in a format, alpha 255.
std::vector<GLubyte> bytesOf(GLenum format, int pixels) {
  // Each pixel becomes 170, 73, 182, with a fourth byte only for kBgra, so 16 pixels take 48 or 64
  // bytes.
  std::vector<GLubyte> out;
  for (int i = 0; i < pixels; ++i) {
    out.push_back(GLubyte(kColour[2])), out.push_back(GLubyte(kColour[1])), out.push_back(GLubyte(kColour[0]));
    if (format == kBgra) out.push_back(255);
  }
  return out;
}

enum class Command { kDrawPixels, kReadPixels, kTexImage, kTexSubImage };

struct Case {
  const char *name;
  Command command;
  GLenum format;
};

const Case kCases[] = {
    {"glDrawPixels BGR", Command::kDrawPixels, kBgr},   {"glDrawPixels BGRA", Command::kDrawPixels, kBgra},
    {"glReadPixels BGR", Command::kReadPixels, kBgr},   {"glReadPixels BGRA", Command::kReadPixels, kBgra},
    {"glTexImage2D BGR", Command::kTexImage, kBgr},     {"glTexImage2D BGRA", Command::kTexImage, kBgra},
    {"glTexSubImage2D BGR", Command::kTexSubImage, kBgr}, {"glTexSubImage2D BGRA", Command::kTexSubImage, kBgra},
};

class BgraExtension : public ExtensionStack {};

TEST_P(BgraExtension, ComponentsComeBlueFirst) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Wipes the square left by the previous case, which would otherwise satisfy the pixel checks
    // below.
    glClear(GL_COLOR_BUFFER_BIT);
    // Enough for 4 x 4 pixels. A BGR row is 12 bytes, a multiple of 4, so GL's default row
    // alignment calls for no padding.
    const std::vector<GLubyte> image = bytesOf(c.format, 16);
    GLuint name = 0;
    switch (c.command) {
    case Command::kDrawPixels:
      glRasterPos2i(8, 8);
      glDrawPixels(4, 4, c.format, GL_UNSIGNED_BYTE, image.data());
      break;
    case Command::kReadPixels: {
      glColor3ub(GLubyte(kColour[0]), GLubyte(kColour[1]), GLubyte(kColour[2]));
      glRectf(8, 8, 12, 12);
      // Prefilled with 7 so that bytes glReadPixels leaves unwritten show up in the comparison.
      std::vector<GLubyte> read(image.size(), 7);
      glReadPixels(8, 8, 4, 4, c.format, GL_UNSIGNED_BYTE, read.data());
      const std::array<int, 3> worked = held(kColour);
      const std::vector<GLubyte> want = [&] {
        std::vector<GLubyte> w = image;
        // Steps by whole pixels and replaces only the three colour bytes, so a BGRA pixel keeps
        // its alpha of 255, which glColor3ub implies.
        for (size_t i = 0; i < w.size(); i += c.format == kBgra ? 4 : 3)
          w[i] = GLubyte(worked[2]), w[i + 1] = GLubyte(worked[1]), w[i + 2] = GLubyte(worked[0]);
        return w;
      }();
      EXPECT_EQ(read, want);
      break;
    }
    case Command::kTexImage:
    case Command::kTexSubImage: {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      if (c.command == Command::kTexImage) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, c.format, GL_UNSIGNED_BYTE, image.data());
      } else {
        // Starts the texture black, so the expected colour can come only from glTexSubImage2D.
        const std::vector<GLubyte> black(4 * 4 * 4, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, c.format, GL_UNSIGNED_BYTE, image.data());
      }
      // The default minifying filter needs mipmaps; with level 0 alone the texture would be
      // incomplete and the rectangle drawn untextured.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      // Takes the texel's colour alone, whatever current colour an earlier case left.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnable(GL_TEXTURE_2D);
      texturedRect(8, 8, 12, 12);
      // Left enabled, texturing would also apply to what later cases draw.
      glDisable(GL_TEXTURE_2D);
      break;
    }
    }
    glFinish();
    // Two pixels inside the square from 8 to 12, then one just beyond its corner that must still
    // be clear.
    EXPECT_EQ(pixel(9, 9), held(kColour));
    EXPECT_EQ(pixel(11, 11), held(kColour));
    EXPECT_EQ(pixel(13, 13), held({0, 0, 0}));
    // Only the texture cases set a name; it stays 0 for the others.
    if (name) glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

INSTANTIATE_EVERY_CONFIG(BgraExtension);

} // namespace
} // namespace bgra_extension_test
