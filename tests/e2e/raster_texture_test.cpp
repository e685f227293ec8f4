// The raster position's texture coordinates go through the texture matrix
// whatever texturing and texture-coordinate generation say, as a vertex's do
// in feedback. Reproducer: coordinates 0.25 under a texture-matrix scale of
// 2 used to stay 0.25 with texturing and generation off.
#include "mode_fixture.h"

namespace {

constexpr GLfloat kCoords[4] = {0.25f, 0.125f, 0.5f, 1.0f};
constexpr GLfloat kPosition[3] = {0.375f, -0.25f, 0.0f};

// The texture matrix: scale by 2, then move s by 0.125 (in that order on
// the coordinates).
void textureMatrix() {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(0.125f, 0.0f, 0.0f);
  glScalef(2.0f, 2.0f, 2.0f);
  glMatrixMode(GL_MODELVIEW);
}

struct Setting {
  const char *name;
  bool texturing;
  bool generateS; // s from the object x (object-linear plane 1 0 0 0)
};

const Setting kSettings[] = {
    {"texturing and generation off", false, false},
    {"generation of s on, texturing off", false, true},
    {"texturing on, generation off", true, false},
    {"texturing and generation on", true, true},
};

void apply(const Setting &s) {
  if (s.texturing) glEnable(GL_TEXTURE_2D);
  else glDisable(GL_TEXTURE_2D);
  const GLfloat plane[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  if (s.generateS) glEnable(GL_TEXTURE_GEN_S);
  else glDisable(GL_TEXTURE_GEN_S);
}

class RasterTexture : public ModeStack {};

TEST_P(RasterTexture, CoordinatesGoThroughTheTextureMatrix) {
  textureMatrix();
  for (const Setting &s : kSettings) {
    SCOPED_TRACE(s.name);
    apply(s);
    const float source[4] = {s.generateS ? kPosition[0] : kCoords[0], kCoords[1], kCoords[2], kCoords[3]};
    const float expected[4] = {2.0f * source[0] + 0.125f, 2.0f * source[1], 2.0f * source[2], source[3]};

    glTexCoord4fv(kCoords);
    glRasterPos3fv(kPosition);
    const OglCurrentAttrib &current = currentGlState()->current;
    const GLfloat *raster = current.currentRasterTextureCoords;
    EXPECT_TRUE(current.currentRasterPositionValid);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(raster[k], expected[k]) << "raster coordinate " << k;

    // Feedback: the bitmap token reports the raster position's coordinates,
    // a point at the same place the vertex's; both agree.
    const std::vector<FeedbackItem> items = feedbackOf(GL_4D_COLOR_TEXTURE, [&] {
      glTexCoord4fv(kCoords);
      glRasterPos3fv(kPosition);
      glBitmap(0, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr);
      glBegin(GL_POINTS);
      glVertex3fv(kPosition);
      glEnd();
    });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].token, GLenum(GL_BITMAP_TOKEN));
    EXPECT_EQ(items[1].token, GLenum(GL_POINT_TOKEN));
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(items[0].vertices[0][8 + k], expected[k]) << "bitmap coordinate " << k;
      EXPECT_FLOAT_EQ(items[1].vertices[0][8 + k], expected[k]) << "point coordinate " << k;
    }
  }
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// A projection does not divide them: the raster position keeps the
// coordinates the texture matrix gives.
TEST_P(RasterTexture, APerspectiveProjectionLeavesThemUndivided) {
  textureMatrix();
  glMatrixMode(GL_PROJECTION);
  glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  for (const Setting &s : kSettings) {
    if (s.generateS) continue;
    SCOPED_TRACE(s.name);
    apply(s);
    glTexCoord4fv(kCoords);
    glRasterPos3f(0.0f, 0.0f, -4.0f);
    const GLfloat *raster = currentGlState()->current.currentRasterTextureCoords;
    const float expected[4] = {2.0f * kCoords[0] + 0.125f, 2.0f * kCoords[1], 2.0f * kCoords[2], kCoords[3]};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(raster[k], expected[k]) << "raster coordinate " << k;
  }
}

INSTANTIATE_BOTH_MODES(RasterTexture);

} // namespace
