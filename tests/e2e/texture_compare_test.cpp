// The board's own texturing against the device module's software textured
// rasterizers: every scene of a table is drawn through the whole stack on a
// board with its texture chip (the board samples texture memory) and on one
// booted without it (Board.TextureBanks 0: the software rasterizers send
// finished pixels), in both modes, and the two window images are compared
// pixel by pixel.
//
// Tolerance, per channel where both boards drew a pixel:
// - Filtered scenes (linear, mipmap-linear, fog), kFilteredTolerance = 1 in
//   255: the software filters truncate the weighted sum of stored texels to
//   8 bits before the environment, the board filters exactly and rounds once
//   when it stores the colour, so the two can land on neighbouring byte
//   values but never further apart.
// - Nearest filtering reads one stored texel on both sides and must agree
//   exactly (0), except where the environment multiplies or blends, which
//   rounds at one more place in the software path (1 again). The scenes keep
//   pixel centres off texel edges (whole-pixel quads magnifying whole
//   texels, coordinates offset by kOffset where they minify).
// - Under perspective a pixel centre can still lie as close to a texel edge
//   as the last bit of a float, and the board (in double precision from the
//   plane equations) and the software (stepping single-precision
//   coordinates along the span) may then take the texels on either side:
//   such a pixel is allowed where each side's colour is what the other side
//   shows next to it, for at most kTexelEdgeShare of the pixels.
// - Edges: the two rasterizers may decide a pixel whose centre lies on a
//   primitive's edge differently, so a pixel drawn by one board only must
//   lie within one pixel of the other board's edge, and such pixels may be
//   at most kEdgeShare of the drawn ones.
// - Lines and points are drawn by different walkers on the two sides: only
//   the pixels both drew are compared, and at least kLineOverlap of the
//   drawn pixels must be shared.
// - The level of detail under perspective is compared as a number (see
//   compareLevels): OpenGL lets the two sides approximate it differently.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace texture_compare {

constexpr int kFilteredTolerance = 1;
constexpr double kEdgeShare = 0.01;
constexpr double kLineOverlap = 0.97;
constexpr double kTexelEdgeShare = 0.02;
// The clear colour: no texel or fog colour of the scenes gives it.
constexpr GLubyte kClear[3] = {3, 7, 11};
constexpr uint32_t kClearRgb = 0x03070B;

// Texel images, rows from t = 0. Every texel differs from its neighbours in
// every channel, so a sample of the wrong texel shows.
std::vector<GLubyte> texels(int w, int h, int components, int seed) {
  std::vector<GLubyte> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const GLubyte v[4] = {GLubyte(20 + (x * 211 + y * 37 + seed * 53) % 220),
                            GLubyte(30 + (x * 71 + y * 163 + seed * 29) % 210),
                            GLubyte(25 + (x * 139 + y * 97 + seed * 17) % 215), GLubyte(40 + (x * 23 + y * 59) % 200)};
      if (components == 1) out.push_back(v[0]);
      else out.insert(out.end(), v, v + components);
    }
  return out;
}

void loadTexture(GLenum format, int size, int seed = 0) {
  const int components = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_LUMINANCE_ALPHA ? 2 : 1;
  const std::vector<GLubyte> image = texels(size, size, components, seed);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), size, size, 0, format, GL_UNSIGNED_BYTE, image.data());
}

// A mipmapped RGBA texture of 32 x 32: every level its own texels, tinted
// by its level so that a level chosen wrongly shows.
void loadMipmaps() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int level = 0, n = 32; n >= 1; ++level, n /= 2) {
    std::vector<GLubyte> image = texels(n, n, 4, level + 1);
    for (size_t i = 0; i < image.size(); i += 4) image[i + (level % 3)] = GLubyte(255 - 30 * level);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  }
}

void filters(GLenum min, GLenum mag) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(min));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(mag));
}
void wraps(GLenum s, GLenum t) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(s));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(t));
}
void environment(GLenum mode) { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(mode)); }

// An axis-aligned rectangle in window coordinates carrying texture
// coordinates s0..s1, t0..t1, with a colour per corner.
void quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, bool shaded = false) {
  glBegin(GL_QUADS);
  if (shaded) glColor4f(1.0f, 0.8f, 0.3f, 1.0f);
  glTexCoord2f(s0, t0), glVertex2f(x0, y0);
  if (shaded) glColor4f(0.3f, 1.0f, 0.6f, 0.8f);
  glTexCoord2f(s1, t0), glVertex2f(x1, y0);
  if (shaded) glColor4f(0.5f, 0.4f, 1.0f, 0.6f);
  glTexCoord2f(s1, t1), glVertex2f(x1, y1);
  if (shaded) glColor4f(0.9f, 0.9f, 0.9f, 1.0f);
  glTexCoord2f(s0, t1), glVertex2f(x0, y1);
  glEnd();
}

// Pixel centres never fall on a texel edge: the quads start on whole
// pixels and an 8 x 8 texture is magnified eight times (or four times).
void magnified(bool shaded = false) {
  quad(8, 8, 72, 72, 0, 0, 1, 1, shaded);
  quad(88, 8, 120, 40, 0, 0, 1, 1, shaded);
}

struct Scene {
  const char *name;
  enum Kind { kFilled, kLinesOrPoints, kLevelOfDetail } kind;
  int tolerance; // per channel, on pixels both boards drew
  void (*draw)();
  // Pixel centres may fall on texel edges (perspective, lines): there the
  // last bit of the coordinate picks either texel.
  bool texelEdges = false;
};

const Scene kScenes[] = {
    {"nearest replace RGBA", Scene::kFilled, 0,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_NEAREST, GL_NEAREST);
       environment(GL_REPLACE);
       magnified();
     }},
    {"linear modulate RGBA, smooth colours", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_LINEAR, GL_LINEAR);
       environment(GL_MODULATE);
       glShadeModel(GL_SMOOTH);
       magnified(true);
     }},
    {"nearest repeat", Scene::kFilled, 0,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_NEAREST, GL_NEAREST);
       wraps(GL_REPEAT, GL_REPEAT);
       environment(GL_REPLACE);
       quad(8, 8, 104, 104, -1, -1, 2, 2);
     }},
    {"linear repeat", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_LINEAR, GL_LINEAR);
       wraps(GL_REPEAT, GL_REPEAT);
       environment(GL_REPLACE);
       quad(8, 8, 104, 104, -1, -1, 2, 2);
     }},
    {"nearest clamp", Scene::kFilled, 0,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_NEAREST, GL_NEAREST);
       wraps(GL_CLAMP, GL_CLAMP);
       environment(GL_REPLACE);
       quad(8, 8, 136, 136, -0.5f, -0.5f, 1.5f, 1.5f);
     }},
    {"linear clamp with a border colour", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_LINEAR, GL_LINEAR);
       wraps(GL_CLAMP, GL_CLAMP);
       const GLfloat border[4] = {0.2f, 0.9f, 0.4f, 1.0f};
       glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
       environment(GL_REPLACE);
       quad(8, 8, 136, 136, -0.5f, -0.5f, 1.5f, 1.5f);
     }},
    {"decal RGBA over smooth colours", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_LINEAR, GL_NEAREST);
       environment(GL_DECAL);
       magnified(true);
     }},
    {"decal RGB", Scene::kFilled, 0,
     [] {
       loadTexture(GL_RGB, 8);
       filters(GL_NEAREST, GL_NEAREST);
       environment(GL_DECAL);
       magnified(true);
     }},
    {"blend luminance with the environment colour", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_LUMINANCE, 8);
       filters(GL_NEAREST, GL_NEAREST);
       const GLfloat colour[4] = {0.9f, 0.2f, 0.5f, 1.0f};
       glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
       environment(GL_BLEND);
       magnified(true);
     }},
    {"modulate luminance", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_LUMINANCE, 8);
       filters(GL_LINEAR, GL_LINEAR);
       environment(GL_MODULATE);
       magnified(true);
     }},
    {"replace RGB", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_RGB, 8);
       filters(GL_LINEAR, GL_LINEAR);
       environment(GL_REPLACE);
       magnified(true);
     }},
    {"fan and strip, smooth colours", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_LINEAR, GL_LINEAR);
       environment(GL_MODULATE);
       glBegin(GL_TRIANGLE_FAN);
       glColor3f(1, 1, 1), glTexCoord2f(0.5f, 0.5f), glVertex2f(50.3f, 50.6f);
       for (int i = 0; i <= 7; ++i) {
         const float a = float(i) * 0.9f;
         glColor3f(0.5f + 0.5f * std::cos(a), 0.6f, 0.5f + 0.5f * std::sin(a));
         glTexCoord2f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
         glVertex2f(50.3f + 40.0f * std::cos(a), 50.6f + 40.0f * std::sin(a));
       }
       glEnd();
       glBegin(GL_TRIANGLE_STRIP);
       for (int i = 0; i < 8; ++i) {
         glColor3f(0.3f + 0.1f * float(i), 1.0f, 0.4f);
         glTexCoord2f(float(i) / 7.0f, float(i & 1));
         glVertex2f(110.2f + 11.0f * float(i), 20.7f + 50.0f * float(i & 1));
       }
       glEnd();
     }},
    {"replace luminance-alpha under blending", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_LUMINANCE_ALPHA, 8);
       filters(GL_NEAREST, GL_NEAREST);
       environment(GL_REPLACE);
       glEnable(GL_BLEND);
       glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
       magnified();
     }},
};

// Mipmapped scenes: the 32 x 32 texture minified on squares of 30, 24, 15,
// 11, 7 and 3 pixels and on a 160 x 20 strip, more in s than in t. No
// square is a power-of-two fraction of the texture, so no pixel lies where
// the level of detail switches from magnification or where a level's
// weight is exactly 0. The coordinates start kOffset into the texture so
// that no pixel centre of any level falls on a texel edge (nearest would
// pick either texel by the last bit).
constexpr float kOffset = 0.0137f;
void mipmapSquares() {
  const float a = kOffset, b = 1.0f + kOffset;
  quad(4, 4, 34, 34, a, a, b, b);
  quad(40, 4, 64, 28, a, a, b, b);
  quad(70, 4, 85, 19, a, a, b, b);
  quad(92, 4, 103, 15, a, a, b, b);
  quad(110, 4, 117, 11, a, a, b, b);
  quad(124, 4, 127, 7, a, a, b, b);
  quad(4, 44, 164, 64, a, a, 9.0f + kOffset, b);
}

// Mipmap filters choosing the nearest level magnify with nearest too, so
// that both sides read single texels and must agree exactly.
template <GLenum kMin>
void mipmapped() {
  loadMipmaps();
  const bool nearestLevels = kMin == GL_NEAREST_MIPMAP_NEAREST;
  filters(kMin, nearestLevels ? GL_NEAREST : GL_LINEAR);
  wraps(GL_REPEAT, GL_REPEAT);
  environment(GL_REPLACE);
  mipmapSquares();
}

const Scene kMipmapScenes[] = {
    {"nearest mipmap nearest", Scene::kFilled, 0, mipmapped<GL_NEAREST_MIPMAP_NEAREST>},
    {"linear mipmap nearest", Scene::kFilled, kFilteredTolerance, mipmapped<GL_LINEAR_MIPMAP_NEAREST>},
    {"nearest mipmap linear", Scene::kFilled, kFilteredTolerance, mipmapped<GL_NEAREST_MIPMAP_LINEAR>},
    {"linear mipmap linear", Scene::kFilled, kFilteredTolerance, mipmapped<GL_LINEAR_MIPMAP_LINEAR>},
};

// A floor receding from the viewer under a perspective projection: the
// texture coordinates must be interpolated with 1/w.
template <GLenum kMin, GLenum kMag>
void perspectiveFloor() {
  // A mipmap filter needs every level, or the texture is not complete.
  if (kMin == GL_NEAREST || kMin == GL_LINEAR) loadTexture(GL_RGBA, 8);
  else loadMipmaps();
  filters(kMin, kMag);
  wraps(GL_REPEAT, GL_REPEAT);
  environment(GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -0.8, 0.8, 1, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Offset like the mipmap squares: the floor's own symmetry would put a
  // column of pixel centres exactly on a texel edge.
  const float a = kOffset, b = 3.0f + kOffset;
  glBegin(GL_QUADS);
  glTexCoord2f(a, a), glVertex3f(-1.3f, -0.9f, -1.2f);
  glTexCoord2f(b, a), glVertex3f(1.1f, -0.9f, -1.2f);
  glTexCoord2f(b, b), glVertex3f(1.1f, -0.9f, -7.0f);
  glTexCoord2f(a, b), glVertex3f(-1.3f, -0.9f, -7.0f);
  glEnd();
}

// The level of detail under perspective, shown as a grey: every level of
// the 32 x 32 texture is one grey, kLevelGrey(level), so that trilinear
// filtering gives kLevelGrey(lambda) and the image tells lambda per pixel.
constexpr int kGreyTop = 250, kGreyStep = 45;
void perspectiveLevels() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int level = 0, n = 32; n >= 1; ++level, n /= 2) {
    const std::vector<GLubyte> image(size_t(n) * size_t(n), GLubyte(kGreyTop - kGreyStep * level));
    glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE, n, n, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, image.data());
  }
  filters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  wraps(GL_REPEAT, GL_REPEAT);
  environment(GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -0.8, 0.8, 1, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex3f(-1.3f, -0.9f, -1.2f);
  glTexCoord2f(6, 0), glVertex3f(1.1f, -0.9f, -1.2f);
  glTexCoord2f(6, 6), glVertex3f(1.1f, -0.9f, -7.0f);
  glTexCoord2f(0, 6), glVertex3f(-1.3f, -0.9f, -7.0f);
  glEnd();
}

const Scene kPerspectiveScenes[] = {
    {"perspective nearest", Scene::kFilled, 0, perspectiveFloor<GL_NEAREST, GL_NEAREST>, true},
    {"perspective linear", Scene::kFilled, kFilteredTolerance, perspectiveFloor<GL_LINEAR, GL_LINEAR>, true},
    {"perspective level of detail", Scene::kLevelOfDetail, 0, perspectiveLevels},
};

const Scene kFogScenes[] = {
    {"linear fog over modulate", Scene::kFilled, kFilteredTolerance,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_LINEAR, GL_LINEAR);
       environment(GL_MODULATE);
       glEnable(GL_FOG);
       glFogi(GL_FOG_MODE, GL_LINEAR);
       glFogf(GL_FOG_START, 0.0f);
       glFogf(GL_FOG_END, 1.0f);
       const GLfloat fog[4] = {0.6f, 0.1f, 0.8f, 1.0f};
       glFogfv(GL_FOG_COLOR, fog);
       glBegin(GL_QUADS);
       glTexCoord2f(0, 0), glVertex3f(8, 8, 0.1f);
       glTexCoord2f(1, 0), glVertex3f(136, 8, 0.3f);
       glTexCoord2f(1, 1), glVertex3f(136, 136, 0.9f);
       glTexCoord2f(0, 1), glVertex3f(8, 136, 0.6f);
       glEnd();
     }},
};

const Scene kLineScenes[] = {
    {"textured lines", Scene::kLinesOrPoints, 0,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_NEAREST, GL_NEAREST);
       environment(GL_REPLACE);
       glBegin(GL_LINES);
       for (int i = 0; i < 8; ++i) {
         // No texel edge falls on a pixel centre, and the line never
         // passes midway between two rows at a column centre.
         glTexCoord2f(0.0137f, (float(i) + 0.5f) / 8.0f), glVertex2f(5.5f, 10.33f + 12.0f * float(i));
         glTexCoord2f(1.0137f, (float(i) + 0.5f) / 8.0f), glVertex2f(165.5f, 18.33f + 12.0f * float(i));
       }
       glEnd();
     }},
    {"textured points", Scene::kLinesOrPoints, 0,
     [] {
       loadTexture(GL_RGBA, 8);
       filters(GL_NEAREST, GL_NEAREST);
       environment(GL_REPLACE);
       glPointSize(3.0f);
       glBegin(GL_POINTS);
       for (int y = 0; y < 8; ++y)
         for (int x = 0; x < 8; ++x) {
           glTexCoord2f((float(x) + 0.5f) / 8.0f, (float(y) + 0.5f) / 8.0f);
           glVertex2f(10.5f + 8.0f * float(x), 10.5f + 8.0f * float(y));
         }
       glEnd();
     }},
};

struct Table {
  const char *name;
  const Scene *scenes;
  size_t count;
};

template <size_t N>
Table tableOf(const char *name, const Scene (&scenes)[N]) {
  return Table{name, scenes, N};
}

const Table kTables[] = {
    tableOf("Environments", kScenes),      tableOf("Mipmaps", kMipmapScenes), tableOf("Perspective", kPerspectiveScenes),
    tableOf("Fog", kFogScenes),            tableOf("LinesAndPoints", kLineScenes),
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb; // rows from the bottom
  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
  bool drawn(int x, int y) const { return at(x, y) != kClearRgb; }
};

using Param = std::tuple<bool, size_t>; // pipeline, table

class TextureCompare : public E2eStack, public ::testing::WithParamInterface<Param> {
protected:
  static constexpr int kWidth = 200, kHeight = 160;
  void prepareRegistry() override {
    if (!textureChip_) {
      ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0));
    }
  }
  // Boots the stack with or without the texture chip, draws every scene of
  // the table into its own frame and reads the window back after each.
  std::vector<Image> drawAll(bool textureChip) {
    textureChip_ = textureChip;
    std::vector<Image> images;
    E2eStack::SetUp();
    if (HasFatalFailure()) {
      E2eStack::TearDown();
      return images;
    }
    forcePipeline(std::get<0>(GetParam()));
    std::string error;
    GlWindow window;
    EXPECT_TRUE(openGlWindow(&window, 100, 80, kWidth, kHeight, &error)) << error;
    if (window.context) {
      findBackPlane();
      const Table &table = kTables[std::get<1>(GetParam())];
      for (size_t i = 0; i < table.count; ++i) images.push_back(drawScene(table.scenes[i]));
    }
    closeGlWindow(&window);
    E2eStack::TearDown();
    return images;
  }
  void SetUp() override {}
  void TearDown() override {}

  void findBackPlane() {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    const BackPlane back = ::findBackPlane(board_);
    left_ = back.left, bottom_ = back.bottom, plane_ = back.plane;
  }

  Image drawScene(const Scene &scene) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    useWindowCoordinates(kWidth, kHeight);
    glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    scene.draw();
    glFinish();
    EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR)) << scene.name;
    glDeleteTextures(1, &name);
    glPopAttrib();
    Image image;
    image.width = kWidth, image.height = kHeight;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        image.rgb.push_back(board_pixel(board_, plane_, uint32_t(left_ + x), uint32_t(bottom_ - y)) & 0xFFFFFF);
    return image;
  }

  bool textureChip_ = true;
  int32_t left_ = 0, bottom_ = 0;
  BoardPlane plane_ = BOARD_PLANE_COLOR0;
};

int channelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

// Whether colour is within tolerance of a pixel of image next to (x, y).
bool besides(const Image &image, int x, int y, uint32_t colour, int tolerance) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height && image.drawn(nx, ny) &&
          channelDistance(image.at(nx, ny), colour) <= tolerance)
        return true;
    }
  return false;
}

// A pixel one board drew and the other did not, with a neighbour the other
// board did not draw either: on that board's edge.
bool onEdge(const Image &other, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= other.width || ny >= other.height || !other.drawn(nx, ny)) return true;
    }
  return false;
}

// The level of detail each side used, from the greys of perspectiveLevels.
// OpenGL 1.1 lets rho be anything from the largest of the four partial
// derivatives (the device module's choice) up to their sum; the board
// takes the larger length of the x and y derivative vectors. The two agree
// where the derivatives lie along the axes and otherwise differ by at most
// log2(sqrt 2) = 0.5, the software's never the larger.
void compareLevels(const Image &board, const Image &software) {
  // In greys: one grey of rounding either way, and 0.5 in lambda is
  // kGreyStep / 2 greys.
  size_t both = 0, apart = 0, larger = 0;
  int largest = 0;
  for (int y = 0; y < board.height; ++y)
    for (int x = 0; x < board.width; ++x) {
      if (!board.drawn(x, y) || !software.drawn(x, y)) continue;
      ++both;
      // A larger lambda is a darker grey.
      const int boardAhead = int(software.at(x, y) >> 16) - int(board.at(x, y) >> 16);
      largest = std::max(largest, boardAhead);
      if (boardAhead < -1) ++larger;
      if (2 * boardAhead > kGreyStep + 2) ++apart;
    }
  ASSERT_GT(both, 0u) << "nothing was drawn";
  EXPECT_EQ(larger, 0u) << "pixels where the software's level of detail is the larger";
  EXPECT_EQ(apart, 0u) << "pixels whose levels of detail lie more than 0.5 apart (largest "
                       << double(largest) / kGreyStep << ")";
  EXPECT_GT(largest, kGreyStep / 10) << "the floor's derivatives never left the axes: the scene shows nothing";
}

void compare(const Scene &scene, const Image &board, const Image &software) {
  SCOPED_TRACE(scene.name);
  if (scene.kind == Scene::kLevelOfDetail) return compareLevels(board, software);
  size_t both = 0, onlyOne = 0, inside = 0, worse = 0, texelEdge = 0;
  int largest = 0;
  std::ostringstream first;
  for (int y = 0; y < board.height; ++y)
    for (int x = 0; x < board.width; ++x) {
      const bool a = board.drawn(x, y), b = software.drawn(x, y);
      if (a && b) {
        ++both;
        const int d = channelDistance(board.at(x, y), software.at(x, y));
        // Each side took a texel its neighbour shows on the other side.
        if (d > scene.tolerance && scene.texelEdges && besides(board, x, y, software.at(x, y), scene.tolerance) &&
            besides(software, x, y, board.at(x, y), scene.tolerance)) {
          ++texelEdge;
          continue;
        }
        largest = std::max(largest, d);
        if (d > scene.tolerance && worse++ < 4)
          first << " (" << x << ", " << y << ") board " << std::hex << board.at(x, y) << " software "
                << software.at(x, y) << std::dec;
      } else if (a != b) {
        ++onlyOne;
        if (!onEdge(a ? software : board, x, y)) ++inside;
      }
    }
  ASSERT_GT(both, 0u) << "nothing was drawn";
  EXPECT_EQ(worse, 0u) << worse << " pixels differ by more than " << scene.tolerance << " (largest " << largest
                       << "):" << first.str();
  EXPECT_LE(double(texelEdge), kTexelEdgeShare * double(both)) << "pixels on texel edges taking the other texel";
  if (scene.kind == Scene::kFilled) {
    EXPECT_EQ(inside, 0u) << "pixels drawn by one board only away from an edge";
    EXPECT_LE(double(onlyOne), kEdgeShare * double(both)) << "edge pixels drawn by one board only";
  } else {
    EXPECT_GE(double(both), kLineOverlap * double(both + onlyOne)) << "pixels drawn by both boards";
  }
}

TEST_P(TextureCompare, BoardTexturingAgreesWithSoftwareRasterizers) {
  const std::vector<Image> board = drawAll(true);
  const std::vector<Image> software = drawAll(false);
  const Table &table = kTables[std::get<1>(GetParam())];
  ASSERT_EQ(board.size(), table.count);
  ASSERT_EQ(software.size(), table.count);
  for (size_t i = 0; i < table.count; ++i) compare(table.scenes[i], board[i], software[i]);
}

INSTANTIATE_TEST_SUITE_P(Tables, TextureCompare,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(size_t(0), std::size(kTables))),
                         [](const ::testing::TestParamInfo<Param> &info) {
                           return std::string(std::get<0>(info.param) ? "Pipeline" : "DeviceDirect") +
                                  kTables[std::get<1>(info.param)].name;
                         });

} // namespace texture_compare
