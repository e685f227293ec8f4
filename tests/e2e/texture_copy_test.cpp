// Copies from the frame buffer into textures through the whole stack, in
// device-direct and pipeline mode, on a board with texture memory (where a
// resident texture takes the copy in texture memory, done by the board) and
// on one without (where the device module copies into the client's level):
// glGetTexImage gives the copied pixels and a quad textured with the
// texture shows them on the board's plane.
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mode_fixture.h"

namespace {

constexpr int kSide = 16;           // the texture is kSide x kSide
constexpr uint8_t kGrey = 0x40;      // its texels before any copy
constexpr int kPatternX = 10, kPatternY = 10, kPatternSide = 8;
constexpr int kQuadX = 100, kQuadY = 40, kTexelPixels = 4; // where the textured quad is drawn

// The pattern's colour at window pixel (x, y): four 4 x 4 quarters.
uint32_t patternAt(int x, int y) {
  const bool right = x >= kPatternX + kPatternSide / 2, top = y >= kPatternY + kPatternSide / 2;
  static const uint32_t quarters[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
  return quarters[top][right];
}

// Texels as glGetTexImage gives them (R, G, B, A bytes), as one word.
constexpr uint32_t kGreyTexel = 0x40404040u;
uint32_t texelOf(uint32_t rgb) { return rgb << 8 | 0xFF; }

class TextureCopy : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    findBackBuffer();
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    const std::vector<uint8_t> grey(kSide * kSide * 4, kGrey);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  void TearDown() override {
    glDeleteTextures(1, &name_);
    ModeStack::TearDown();
  }
  // The plane the window's back buffer is: the one a clear reaches.
  void findBackBuffer() {
    const BackPlane back = findBackPlane(board_);
    left_ = back.left, bottom_ = back.bottom, plane_ = back.plane;
  }
  // Window pixel (x, y), rows counted upward, as RGB.
  uint32_t at(int32_t x, int32_t y) const { return backPixel(board_, BackPlane{left_, bottom_, plane_}, x, y); }
  static void square(float x, float y, float side) {
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + side, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + side, y + side);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + side);
  }
  void drawPattern() {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int qy = 0; qy < 2; ++qy)
      for (int qx = 0; qx < 2; ++qx) {
        const int x = kPatternX + qx * kPatternSide / 2, y = kPatternY + qy * kPatternSide / 2;
        const uint32_t c = patternAt(x, y);
        glColor3ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c));
        square(float(x), float(y), kPatternSide / 2);
      }
    glEnd();
    glFinish();
  }
  // The texture on a quad, a texel to each kTexelPixels square.
  void drawTextured() {
    glEnable(GL_TEXTURE_2D);
    glColor3f(0.5f, 0.5f, 0.5f); // replaced by the texels
    glBegin(GL_QUADS);
    square(kQuadX, kQuadY, kSide * kTexelPixels);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glFinish();
  }
  // The middle of texel (x, y) on the textured quad.
  uint32_t shownTexel(int x, int y) const {
    return at(kQuadX + x * kTexelPixels + kTexelPixels / 2, kQuadY + y * kTexelPixels + kTexelPixels / 2);
  }
  std::vector<uint32_t> texImage(GLenum target = GL_TEXTURE_2D, int texels = kSide * kSide) {
    std::vector<uint8_t> bytes(size_t(texels) * 4 + 4, 0xCD);
    glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    EXPECT_EQ(bytes[size_t(texels) * 4], 0xCD) << "written past the image";
    std::vector<uint32_t> rgba(texels);
    for (int i = 0; i < texels; ++i)
      rgba[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8 |
                bytes[4 * i + 3];
    return rgba;
  }
  // Rows the board copied since the log was cleared (one copy command each).
  size_t boardCopiedRows() const {
    size_t n = 0;
    for (const BoardAccess &a : boardLog())
      if (a.kind == BOARD_ACCESS_WRITE && a.address == BOARD_REG_COPY_START) ++n;
    return n;
  }
  virtual bool textureMemory() const { return true; }
  // Draw the pattern, copy it into the texture, read the texture back and
  // draw it.
  void copyAndShow() {
    drawTextured(); // the texture is placed, and shows grey
    EXPECT_EQ(shownTexel(3, 3), 0x404040u);
    drawPattern();
    clearBoardRecords();
    const int tx = 2, ty = 3;
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, tx, ty, kPatternX, kPatternY, kPatternSide, kPatternSide);
    glFinish();
    EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(boardCopiedRows(), textureMemory() ? size_t(kPatternSide) : 0u) << "rows the board copied";

    const std::vector<uint32_t> texels = texImage();
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool copied = x >= tx && x < tx + kPatternSide && y >= ty && y < ty + kPatternSide;
        const uint32_t expected = copied ? texelOf(patternAt(kPatternX + x - tx, kPatternY + y - ty)) : kGreyTexel;
        EXPECT_EQ(texels[size_t(y * kSide + x)], expected) << "texel " << x << ", " << y;
      }
    drawTextured();
    for (const auto &p : {std::pair{2, 3}, std::pair{9, 3}, std::pair{2, 10}, std::pair{9, 10}})
      EXPECT_EQ(shownTexel(p.first, p.second), patternAt(kPatternX + p.first - tx, kPatternY + p.second - ty))
          << "texel " << p.first << ", " << p.second;
    EXPECT_EQ(shownTexel(1, 3), 0x404040u);
    EXPECT_EQ(shownTexel(10, 11), 0x404040u);
  }

  // A copy whose rectangle reaches below the window: the rows outside it
  // take nothing the allocator's memory held before (marked here), only
  // what the texture held or black.
  void copyFromBelowTheWindow() {
    constexpr uint8_t kMark = 0xC5;
    std::vector<void *> blocks;
    for (size_t size = 64; size <= 65536; size += size / 4) {
      blocks.push_back(std::malloc(size));
      std::memset(blocks.back(), kMark, size);
    }
    for (void *block : blocks)
      std::free(block);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPatternX, -kSide / 2, kSide, kSide);
    glFinish();
    EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    const std::vector<uint32_t> texels = texImage();
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint32_t texel = texels[size_t(y * kSide + x)];
        if (y >= kSide / 2)
          EXPECT_EQ(texel, texelOf(0)) << "texel " << x << ", " << y << " from the cleared window";
        else
          EXPECT_TRUE(texel == kGreyTexel || texel == texelOf(0)) << "texel " << x << ", " << y << " reads " << std::hex << texel;
      }
  }

  GLuint name_ = 0;
  int32_t left_ = 0, bottom_ = 0;
  BoardPlane plane_ = BOARD_PLANE_COLOR0;
};

TEST_P(TextureCopy, ACopiedRectangleIsInTheTextureAndOnItsQuad) { copyAndShow(); }

// A copy under a pixel transfer goes through the client's level, which
// drops the device's texture: an earlier copy the board made into texture
// memory must come back first, and the transfer applies as glCopyPixels'.
TEST_P(TextureCopy, ACopyThroughTheClientKeepsAnEarlierCopy) {
  drawTextured();
  drawPattern();
  clearBoardRecords();
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPatternX, kPatternY, 2, 2); // red
  glPixelTransferf(GL_RED_BIAS, 1.0f);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 14, 14, kPatternX, kPatternY + 6, 2, 2); // blue, made magenta
  glPixelTransferf(GL_RED_BIAS, 0.0f);
  glFinish();
  EXPECT_EQ(boardCopiedRows(), 2u) << "the first copy only";
  const std::vector<uint32_t> texels = texImage();
  EXPECT_EQ(texels[0], texelOf(0xFF0000));
  EXPECT_EQ(texels[size_t(15 * kSide + 15)], texelOf(0xFF00FF));
  EXPECT_EQ(texels[size_t(8 * kSide + 8)], kGreyTexel);
  drawTextured();
  EXPECT_EQ(shownTexel(0, 0), 0xFF0000u);
  EXPECT_EQ(shownTexel(15, 15), 0xFF00FFu);
}

TEST_P(TextureCopy, CopyTexImageDefinesTheLevelFromTheWindow) {
  drawPattern();
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPatternX, kPatternY, kPatternSide, kPatternSide, 0);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, kPatternSide);
  const std::vector<uint32_t> texels = texImage(GL_TEXTURE_2D, kPatternSide * kPatternSide);
  for (int y = 0; y < kPatternSide; ++y)
    for (int x = 0; x < kPatternSide; ++x)
      EXPECT_EQ(texels[size_t(y * kPatternSide + x)], texelOf(patternAt(kPatternX + x, kPatternY + y))) << x << y;
}

TEST_P(TextureCopy, OneDimensionalCopiesTakeOneRow) {
  drawPattern();
  GLuint line = 0;
  glGenTextures(1, &line);
  glBindTexture(GL_TEXTURE_1D, line);
  glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, kPatternX, kPatternY + 5, kPatternSide, 0);
  // Then the two blue texels again, one place to the right.
  glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 1, kPatternX, kPatternY + 4, 2);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  const std::vector<uint32_t> texels = texImage(GL_TEXTURE_1D, kPatternSide);
  const uint32_t blue = texelOf(0x0000FF), white = texelOf(0xFFFFFF);
  EXPECT_EQ(texels, (std::vector<uint32_t>{blue, blue, blue, blue, white, white, white, white}));
  glDeleteTextures(1, &line);
}

// The three-dimensional copy is exported by the client driver only (no
// extension string names it): an application finds it in larkgl.dll. The
// rectangle lands in one slice; the others keep their texels.
TEST_P(TextureCopy, AThreeDimensionalCopyFillsOneSliceOnly) {
  constexpr GLenum kTexture3D = 0x806F;
  constexpr int kVolumeSide = 8, kSlices = 4, kSlice = 2, tx = 1, ty = 3;
  constexpr int kFbX = kPatternX + 2, kFbY = kPatternY + 2, kCopySide = 4; // a corner of each quarter
  using TexImage3D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
  using CopyTexSubImage3D = void (*)(GLenum, GLint, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei);
  auto texImage3D = reinterpret_cast<TexImage3D>(wglGetProcAddress("glTexImage3DEXT"));
  HMODULE client = LoadLibraryA("larkgl.dll");
  ASSERT_NE(client, nullptr);
  auto copyTexSubImage3D = reinterpret_cast<CopyTexSubImage3D>(GetProcAddress(client, "glCopyTexSubImage3DEXT"));
  ASSERT_NE(texImage3D, nullptr);
  ASSERT_NE(copyTexSubImage3D, nullptr);

  GLuint volume = 0;
  glGenTextures(1, &volume);
  glBindTexture(kTexture3D, volume);
  const std::vector<uint8_t> grey(size_t(kVolumeSide * kVolumeSide * kSlices) * 4, kGrey);
  texImage3D(kTexture3D, 0, GL_RGBA, kVolumeSide, kVolumeSide, kSlices, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
  drawPattern();
  copyTexSubImage3D(kTexture3D, 0, tx, ty, kSlice, kFbX, kFbY, kCopySide, kCopySide);
  glFinish();
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));

  const std::vector<uint32_t> texels = texImage(kTexture3D, kVolumeSide * kVolumeSide * kSlices);
  for (int z = 0; z < kSlices; ++z)
    for (int y = 0; y < kVolumeSide; ++y)
      for (int x = 0; x < kVolumeSide; ++x) {
        const bool copied = z == kSlice && x >= tx && x < tx + kCopySide && y >= ty && y < ty + kCopySide;
        const uint32_t expected = copied ? texelOf(patternAt(kFbX + x - tx, kFbY + y - ty)) : kGreyTexel;
        EXPECT_EQ(texels[size_t((z * kVolumeSide + y) * kVolumeSide + x)], expected)
            << "texel " << x << ", " << y << " of slice " << z;
      }
  // Outside the level's slices: refused, the texels stay.
  copyTexSubImage3D(kTexture3D, 0, 0, 0, kSlices, kFbX, kFbY, 1, 1);
  EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_VALUE));
  EXPECT_EQ(texImage(kTexture3D, kVolumeSide * kVolumeSide * kSlices), texels);
  glDeleteTextures(1, &volume);
  FreeLibrary(client);
}

TEST_P(TextureCopy, RowsBelowTheWindowTakeNothingTheAllocatorHeld) { copyFromBelowTheWindow(); }

INSTANTIATE_BOTH_MODES(TextureCopy);

// Without texture memory the device module copies into the client's level
// and the software rasterizers draw the texture.
class TextureCopyNoTextureChip : public TextureCopy {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
  bool textureMemory() const override { return false; }
};

TEST_P(TextureCopyNoTextureChip, ACopiedRectangleIsInTheTextureAndOnItsQuad) { copyAndShow(); }
TEST_P(TextureCopyNoTextureChip, RowsBelowTheWindowTakeNothingTheAllocatorHeld) { copyFromBelowTheWindow(); }

INSTANTIATE_BOTH_MODES(TextureCopyNoTextureChip);

} // namespace
