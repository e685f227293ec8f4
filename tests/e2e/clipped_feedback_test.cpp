// Vertices that clipping makes carry every attribute feedback reports,
// interpolated from the edge they cut, undivided. Reproducer: a triangle
// whose vertices all carry texture coordinates 0.5 0.5 0 1 reaching past
// the right plane; the new vertices used to report 0 0 0 0 with texturing
// off, and coordinates divided by a w an earlier batch left with it on.
#include "mode_fixture.h"

#include <cmath>

namespace {

constexpr float kTexture[4] = {0.5f, 0.5f, 0.0f, 1.0f};
constexpr float kColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};

struct Scene {
  const char *name;
  bool perspective;
  bool texturing;
  bool staleBatchFirst; // a textured batch in render mode before feedback
};

// Positions in eye coordinates: the second vertex lies right of the view.
const GLfloat kOrtho[3][3] = {{-0.5f, -0.5f, 0.0f}, {1.75f, 0.0f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
const GLfloat kFrustum[3][3] = {{-1.0f, -1.0f, -2.0f}, {5.0f, 0.0f, -4.0f}, {-1.0f, 1.5f, -3.0f}};

void setView(const Scene &s) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (s.perspective) glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (s.texturing) glEnable(GL_TEXTURE_2D);
  else glDisable(GL_TEXTURE_2D);
}

void triangle(const Scene &s, const float texture[3][4]) {
  const GLfloat(*p)[3] = s.perspective ? kFrustum : kOrtho;
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    glColor4fv(kColour);
    glTexCoord4fv(texture[i]);
    glVertex3fv(p[i]);
  }
  glEnd();
}

const float kSameTexture[3][4] = {{0.5f, 0.5f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.0f, 1.0f}};

const Scene kScenes[] = {
    {"orthographic, texturing off", false, false, false},
    {"orthographic, texturing on", false, true, false},
    {"perspective, texturing off", true, false, false},
    {"perspective, texturing on", true, true, false},
    {"perspective, texturing off after a textured batch", true, false, true},
    {"perspective, texturing on after a textured batch", true, true, true},
};

class ClippedFeedback : public ModeStack {
protected:
  void staleBatch(const Scene &s) {
    if (!s.staleBatchFirst) return;
    // Other coordinates and w: what they leave behind must not leak.
    const float other[3][4] = {{3, 7, 1, 2}, {5, 1, 2, 4}, {9, 9, 9, 3}};
    glEnable(GL_TEXTURE_2D);
    boardVerticesOf([&] { triangle(s, other); });
    if (!s.texturing) glDisable(GL_TEXTURE_2D);
  }
};

TEST_P(ClippedFeedback, NewVerticesReportTheInterpolatedTextureCoordinatesAndColour) {
  for (const Scene &s : kScenes) {
    SCOPED_TRACE(s.name);
    setView(s);
    staleBatch(s);
    const std::vector<FeedbackItem> items = feedbackOf(GL_4D_COLOR_TEXTURE, [&] { triangle(s, kSameTexture); });
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].token, GLenum(GL_POLYGON_TOKEN));
    EXPECT_EQ(items[0].vertices.size(), 4u) << "the right plane cuts two edges";
    for (size_t v = 0; v < items[0].vertices.size(); ++v) {
      const std::vector<float> &values = items[0].vertices[v];
      EXPECT_LE(values[0], float(kWidth) + 1e-3f) << "vertex " << v << " inside the window";
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(values[4 + k], kColour[k], 1e-6) << "vertex " << v << " colour " << k;
        EXPECT_NEAR(values[8 + k], kTexture[k], 1e-6) << "vertex " << v << " texture " << k;
      }
    }
    EXPECT_EQ(selectionOf([&] { triangle(s, kSameTexture); }), 1);

    // Render mode: the geometry processor gets the three vertices as given;
    // the pipeline's rasterizers the cut polygon, coordinates divided by w
    // where the device takes them so (texture times the position's w).
    const std::vector<BoardVertex> drawn = boardVerticesOf([&] { triangle(s, kSameTexture); });
    if (!pipeline()) {
      ASSERT_EQ(drawn.size(), 3u);
    } else if (!s.texturing) {
      ASSERT_EQ(drawn.size(), 4u);
    }
    for (const BoardVertex &v : drawn) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.colour[k], kColour[k], 1e-6) << "colour " << k;
      if (!s.texturing && pipeline()) continue; // no coordinates sent
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(v.texture[k] * v.position[3], kTexture[k], 1e-5) << "texture " << k;
    }
  }
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// Different coordinates per vertex: a new vertex on the edge from a to b
// reports lerp(a, b, t) with t the same parameter that gives its clip w.
TEST_P(ClippedFeedback, NewVerticesInterpolateInClipSpace) {
  const float texture[3][4] = {{0.0f, 1.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.25f, 2.0f}, {0.25f, 0.5f, 1.0f, 0.5f}};
  for (const Scene &s : kScenes) {
    if (!s.perspective) continue; // w must differ along the edges
    SCOPED_TRACE(s.name);
    setView(s);
    staleBatch(s);
    const std::vector<FeedbackItem> items = feedbackOf(GL_4D_COLOR_TEXTURE, [&] { triangle(s, texture); });
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].vertices.size(), 4u);
    // Clip w is minus the eye z here. The original vertices 0 and 2 report
    // their own coordinates; the two new ones lie on the edges 0-1 and 1-2.
    const float w[3] = {2.0f, 4.0f, 3.0f};
    auto matches = [&](const std::vector<float> &v, int from, int to) {
      const float t = from == to ? 0.0f : (v[3] - w[from]) / (w[to] - w[from]);
      if (!(t >= 0.0f && t < 1.0f)) return false;
      for (int k = 0; k < 4; ++k) {
        const float expected = texture[from][k] + t * (texture[to][k] - texture[from][k]);
        if (std::fabs(v[8 + k] - expected) > 1e-4f) return false;
      }
      return true;
    };
    int originals = 0, onFirstEdge = 0, onSecondEdge = 0;
    for (const std::vector<float> &v : items[0].vertices) {
      if (matches(v, 0, 0) || matches(v, 2, 2)) ++originals;
      else if (matches(v, 0, 1)) ++onFirstEdge;
      else if (matches(v, 1, 2)) ++onSecondEdge;
      else ADD_FAILURE() << "a vertex with w " << v[3] << " reports " << v[8] << " " << v[9] << " " << v[10] << " "
                         << v[11];
    }
    EXPECT_EQ(originals, 2);
    EXPECT_EQ(onFirstEdge, 1);
    EXPECT_EQ(onSecondEdge, 1);
  }
}

INSTANTIATE_BOTH_MODES(ClippedFeedback);

} // namespace
