// Faults the generated programs found, each as a small whole-stack case in
// device-direct and pipeline mode with the value the GL rule gives.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mode_fixture.h"

namespace generated_faults_test {
namespace {

class GeneratedFaults : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    useWindowCoordinates(kWidth, kHeight);
    glDisable(GL_DITHER);
  }
public:
  static std::array<int, 3> colourAt(int x, int y) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
};

// GL converts every colour component to the frame buffer's fixed point by
// rounding to the nearest value: the clear colour too, so a rectangle drawn
// in the clear colour leaves the cleared pixels as they are (a logic
// operation or a comparison of the two would see the difference).
TEST_P(GeneratedFaults, ClearColourRoundsToTheNearestLevel) {
  const float values[] = {2.0f / 7, 4.0f / 7, 5.0f / 7, 0.5f, 0.9f, 1.0f / 3};
  for (float v : values) {
    const int expected = int(std::lround(v * 255));
    glClearColor(v, v, v, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(colourAt(5, 5), (std::array<int, 3>{expected, expected, expected})) << "clear colour " << v;
    glColor3f(v, v, v);
    glRectf(10, 10, 20, 20);
    EXPECT_EQ(colourAt(15, 15), colourAt(5, 5)) << "rectangle in the clear colour " << v;
  }
}

// The polygon stipple: window pixel (x, y) is drawn when bit x mod 32 of
// row y mod 32 is set, the row's first byte holding columns 0 to 7 from its
// most significant bit. Textured rectangles too: without a texture chip
// they take the software rasterizer, which read each row as a host word.
void expectStipplePattern() {
  GLubyte pattern[128] = {};
  for (int row = 0; row < 32; ++row)
    for (int byte = 0; byte < 4; ++byte) pattern[row * 4 + byte] = GLubyte((row * 37 + byte * 101 + 11) & 0xFF);
  glPolygonStipple(pattern);
  glEnable(GL_POLYGON_STIPPLE);
  const GLubyte white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glColor3f(1, 1, 1);
  constexpr int kSide = 40;
  for (bool textured : {false, true}) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (textured) glEnable(GL_TEXTURE_2D);
    glRectf(0, 0, kSide, kSide);
    glDisable(GL_TEXTURE_2D);
    std::vector<GLubyte> red(size_t(kSide * kSide));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSide, kSide, GL_RED, GL_UNSIGNED_BYTE, red.data());
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool set = (pattern[(y % 32) * 4 + (x % 32) / 8] >> (7 - x % 8)) & 1;
        if ((red[size_t(y * kSide + x)] != 0) != set) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << (textured ? "textured" : "untextured") << " rectangle";
  }
  glDisable(GL_POLYGON_STIPPLE);
}

TEST_P(GeneratedFaults, PolygonStippleFollowsThePatternBytes) { expectStipplePattern(); }

// A lit draw inside glPushMatrix/glPopMatrix must not leave the restored
// modelview without its normal matrix: the first lit draw after the pop
// (here from a normal array) lights as before the push. Under a directional
// light along +z with normals facing it, each channel is the scene ambient
// 0.2 * 0.2 plus the diffuse 0.8 * 0.25 of the material and the light.
TEST_P(GeneratedFaults, LightingAfterAPushAndPopKeepsTheNormalMatrix) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT1);
  const GLfloat diffuse[4] = {0.25f, 0.25f, 0.25f, 1};
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glPushMatrix();
  glBegin(GL_POINTS);
  glNormal3f(0.6f, 0, 0.8f);
  glVertex2f(60, 60);
  glNormal3f(-0.6f, 0, 0.8f);
  glVertex2f(62, 60);
  glEnd();
  glPopMatrix();
  const GLfloat positions[] = {10, 10, 40, 10, 40, 40, 10, 40};
  const GLfloat normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  glVertexPointer(2, GL_FLOAT, 0, positions);
  glNormalPointer(GL_FLOAT, 0, normals);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_LIGHTING);
  const int expected = int(std::lround((0.2 * 0.2 + 0.8 * 0.25) * 255));
  const std::array<int, 3> centre = colourAt(25, 25);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[size_t(c)], expected, 1) << "channel " << c;
}

// The scissor test is a fragment operation: glReadPixels reads the window's
// pixels whatever scissor box is enabled, one inside the window, one that
// lies below it and so holds no pixel at all.
TEST_P(GeneratedFaults, ReadPixelsIgnoresTheScissor) {
  glClearColor(0.2f, 0.6f, 1.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::array<int, 3> cleared = {51, 153, 255};
  const int boxes[][4] = {{5, 5, 4, 4}, {13, -4, 7, 4}};
  for (const auto &box : boxes) {
    glScissor(box[0], box[1], box[2], box[3]);
    glEnable(GL_SCISSOR_TEST);
    EXPECT_EQ(colourAt(36, 12), cleared) << "scissor " << box[0] << "," << box[1] << " " << box[2] << "x" << box[3];
    GLfloat floats[3] = {-7, -7, -7};
    glReadPixels(36, 12, 1, 1, GL_RGB, GL_FLOAT, floats);
    EXPECT_FLOAT_EQ(floats[1], 0.6f) << "scissor " << box[0] << "," << box[1] << " " << box[2] << "x" << box[3];
    glDisable(GL_SCISSOR_TEST);
  }
}

// An incomplete texture (level 0 missing, or a mipmap filter over a chain
// with a level missing) is as if texture mapping were disabled: primitives
// take their own colour.
void expectIncompleteTexturesLeaveTheColour() {
  const GLubyte texels[16 * 4] = {};
  struct Case {
    GLenum target;
    int levels[3]; // the levels defined (-1: none)
    GLenum minFilter;
  };
  const Case cases[] = {{GL_TEXTURE_2D, {1, 3, -1}, GL_NEAREST_MIPMAP_NEAREST},
                        {GL_TEXTURE_2D, {0, -1, -1}, GL_LINEAR_MIPMAP_LINEAR},
                        {GL_TEXTURE_2D, {0, 2, -1}, GL_NEAREST_MIPMAP_LINEAR},
                        {GL_TEXTURE_1D, {1, 2, -1}, GL_NEAREST_MIPMAP_LINEAR},
                        {GL_TEXTURE_1D, {0, -1, -1}, GL_NEAREST_MIPMAP_NEAREST}};
  GLuint name = 0;
  for (const Case &c : cases) {
    glGenTextures(1, &name);
    glBindTexture(c.target, name);
    for (int level : c.levels) {
      if (level < 0) continue;
      const int side = 4 >> level;
      if (c.target == GL_TEXTURE_2D)
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      else glTexImage1D(GL_TEXTURE_1D, level, GL_RGBA, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }
    glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GLint(c.minFilter));
    // Level 0 never given an image is no level to the queries either.
    GLint width = -1;
    glGetTexLevelParameteriv(c.target, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, c.levels[0] == 0 ? 4 : 0) << "level 0 width";
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(c.target);
    glColor3f(0.2f, 0.6f, 0.4f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(10, 10);
    glTexCoord2f(1, 0);
    glVertex2f(30, 10);
    glTexCoord2f(1, 1);
    glVertex2f(30, 30);
    glTexCoord2f(0, 1);
    glVertex2f(10, 30);
    glEnd();
    glDisable(c.target);
    EXPECT_EQ(GeneratedFaults::colourAt(20, 20), (std::array<int, 3>{51, 153, 102}))
        << (c.target == GL_TEXTURE_2D ? "2-D" : "1-D") << " texture with levels " << c.levels[0] << "," << c.levels[1];
    glDeleteTextures(1, &name);
  }
}

TEST_P(GeneratedFaults, IncompleteTexturesLeaveTheColour) { expectIncompleteTexturesLeaveTheColour(); }

// Feedback reports each vertex's texture coordinates whether or not a
// texture is enabled; coordinate generation switched off again leaves the
// coordinates the vertex was given.
TEST_P(GeneratedFaults, FeedbackTextureCoordinatesAfterGenerationIsOff) {
  const GLfloat plane[4] = {1.25f, 0.22f, 0, -0.03f};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexGenfv(GL_S, GL_EYE_PLANE, plane);
  for (bool textured : {false, true}) {
    glEnable(GL_TEXTURE_GEN_S);
    glBegin(GL_POINTS); // a draw while generation is on
    glVertex2f(5, 5);
    glEnd();
    glDisable(GL_TEXTURE_GEN_S);
    if (textured) glEnable(GL_TEXTURE_1D);
    GLfloat buffer[64] = {};
    glFeedbackBuffer(64, GL_4D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_POINTS);
    glTexCoord2f(0.484f, -0.79f);
    glVertex2f(20, 20);
    glEnd();
    ASSERT_EQ(glRenderMode(GL_RENDER), 13) << (textured ? "textured" : "untextured");
    glDisable(GL_TEXTURE_1D);
    EXPECT_EQ(buffer[0], GLfloat(GL_POINT_TOKEN));
    EXPECT_NEAR(buffer[9], 0.484f, 1e-5f) << (textured ? "textured" : "untextured");
    EXPECT_NEAR(buffer[10], -0.79f, 1e-5f) << (textured ? "textured" : "untextured");
  }
}

// Level 0 given anew by glCopyTexImage2D with texels of another size,
// while the levels of the old mipmap chain stay: the border texels written
// for clamped linear sampling must stay inside each level's buffer (the
// sanitizer build sees an overrun), and the texture, incomplete now, leaves
// primitives their own colour.
TEST_P(GeneratedFaults, CopiedLevelZeroOfAnotherFormatLeavesTheOldLevelsIntact) {
  GLubyte texels[2 * 16 * 4];
  for (size_t i = 0; i < sizeof texels; ++i) texels[i] = GLubyte(i * 37);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  for (int level = 0, w = 2, h = 16; level < 5; ++level, w = std::max(w / 2, 1), h /= 2)
    glTexImage2D(GL_TEXTURE_2D, level, GL_INTENSITY, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glEnable(GL_TEXTURE_2D);
  glColor3f(0.2f, 0.6f, 0.4f);
  glRectf(50, 50, 60, 60);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 18, 10, 4, 16, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glRectf(10, 10, 30, 30);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(colourAt(20, 20), (std::array<int, 3>{51, 153, 102}));
  glDeleteTextures(1, &name);
}

// Without a texture chip: textured primitives are drawn in software.
class NoTextureChipFaults : public GeneratedFaults {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
};

TEST_P(NoTextureChipFaults, PolygonStippleFollowsThePatternBytes) { expectStipplePattern(); }

TEST_P(NoTextureChipFaults, IncompleteTexturesLeaveTheColour) { expectIncompleteTexturesLeaveTheColour(); }

// Texturing changes a line's colours, never which pixels it covers: the
// software rasterizer of textured lines ends each segment where the
// untextured one does (x-major and y-major, both directions, ends off the
// pixel centres).
TEST_P(NoTextureChipFaults, TexturedLinesCoverTheUntexturedPixels) {
  const GLubyte white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glColor3f(1, 1, 1);
  const float lines[][4] = {{18.89f, 27.66f, 4.82f, 27.74f}, {4.82f, 27.74f, 24.0f, 23.53f}, {10.3f, 5.2f, 13.7f, 30.1f},
                            {13.7f, 30.1f, 10.3f, 5.2f},     {3.25f, 3.75f, 36.6f, 9.1f},   {36.6f, 9.1f, 3.25f, 3.75f}};
  constexpr int kSide = 40;
  for (const auto &line : lines) {
    std::vector<GLubyte> covered[2];
    for (bool textured : {false, true}) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      if (textured) glEnable(GL_TEXTURE_2D);
      glBegin(GL_LINES);
      glTexCoord2f(0.5f, 0.5f);
      glVertex2f(line[0], line[1]);
      glVertex2f(line[2], line[3]);
      glEnd();
      glDisable(GL_TEXTURE_2D);
      covered[textured].resize(size_t(kSide * kSide));
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, kSide, kSide, GL_RED, GL_UNSIGNED_BYTE, covered[textured].data());
    }
    for (int i = 0; i < kSide * kSide; ++i)
      EXPECT_EQ(covered[1][size_t(i)], covered[0][size_t(i)])
          << "pixel " << i % kSide << "," << i / kSide << " of the line from " << line[0] << "," << line[1] << " to "
          << line[2] << "," << line[3];
  }
}

INSTANTIATE_BOTH_MODES(GeneratedFaults);
INSTANTIATE_BOTH_MODES(NoTextureChipFaults);

} // namespace
} // namespace generated_faults_test
