// "FasterDownload": a texture's level 0 goes into texture memory when it is
// defined, and its sub-images and copies straight there after. A texture a
// display list defines, bound by the list's replay and then changed, keeps
// every texel: the ones the change leaves alone and the ones it writes, in
// what glGetTexImage reads back and in what a textured rectangle draws.
#include <GL/gl.h>

#include <array>
#include <vector>

#include "mode_fixture.h"

namespace faster_download_test {
namespace {

constexpr int kSide = 4;

class FasterDownload : public ModeStack {
protected:
  void prepareRegistry() override { ASSERT_TRUE(registry_->setDriverSetting("FasterDownload", "TRUE")); }
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    glDisable(GL_DITHER);
  }
};

// Texel i of the image: a colour of its own.
std::array<GLubyte, 4> texel(int i) { return {GLubyte(16 + 37 * i), GLubyte(200 - 11 * i), GLubyte(7 * i), 255}; }

enum class Change { None, SubImage, Copy };
struct ChangeRow {
  const char *name;
  Change change;
};
const ChangeRow kChanges[] = {{"Unchanged", Change::None}, {"SubImage", Change::SubImage}, {"Copy", Change::Copy}};

TEST_P(FasterDownload, ListTextureKeepsItsTexelsThroughAChange) {
  std::vector<GLubyte> image;
  for (int i = 0; i < kSide * kSide; ++i)
    for (GLubyte v : texel(i)) image.push_back(v);
  const GLubyte grey[4] = {90, 90, 90, 255};
  for (const ChangeRow &row : kChanges) {
    SCOPED_TRACE(row.name);
    std::vector<GLubyte> expected = image;
    glClearColor(90 / 255.0f, 90 / 255.0f, 90 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glEndList();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glCallList(list);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Texel (1, 1) changes to the grey of the cleared window.
    if (row.change == Change::SubImage) glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    if (row.change == Change::Copy) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 10, 10, 1, 1);
    if (row.change != Change::None) std::copy(grey, grey + 4, expected.begin() + 4 * (kSide + 1));
    std::vector<GLubyte> read(image.size(), 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, expected);
    // Each texel drawn as a 10 x 10 block.
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    drawTexturedRect(40, 40, 40 + 10 * kSide, 40 + 10 * kSide);
    glDisable(GL_TEXTURE_2D);
    for (int i = 0; i < kSide * kSide; ++i) {
      GLubyte p[3] = {};
      glReadPixels(45 + 10 * (i % kSide), 45 + 10 * (i / kSide), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
      EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}),
                (std::array<int, 3>{expected[4 * i], expected[4 * i + 1], expected[4 * i + 2]}))
          << "texel " << i;
    }
    glDeleteTextures(1, &name);
    glDeleteLists(list, 1);
  }
}

INSTANTIATE_BOTH_MODES(FasterDownload);

} // namespace
} // namespace faster_download_test
