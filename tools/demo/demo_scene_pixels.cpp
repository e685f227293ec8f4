// The pixel family: a caption drawn glyph by glyph with glBitmap from a
// small font of our own, and an RGB image drawn with glDrawPixels and read
// back with glReadPixels, the round trip compared byte for byte.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "demo_scene.h"
#include "demo_scene_parts.h"

namespace {

// Window coordinates as object coordinates, for the raster position.
void pushWindowProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void popWindowProjection() {
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

// A raster position a quarter pixel into pixel (x, y), so that rounding
// of the transform cannot move it.
void rasterAt(int x, int y) { glRasterPos2f(float(x) + 0.25f, float(y) + 0.25f); }

const std::vector<GLubyte> &imageBytes() {
  static const std::vector<GLubyte> bytes = [] {
    std::vector<GLubyte> b(size_t(3) * kDemoImageWidth * kDemoImageHeight);
    for (int y = 0; y < kDemoImageHeight; ++y)
      for (int x = 0; x < kDemoImageWidth; ++x) {
        const uint32_t rgb = demo_imagePixel(x, y);
        GLubyte *p = &b[3 * (size_t(y) * kDemoImageWidth + size_t(x))];
        p[0] = GLubyte(rgb >> 16), p[1] = GLubyte(rgb >> 8), p[2] = GLubyte(rgb);
      }
    return b;
  }();
  return bytes;
}

} // namespace

void demo_drawCaption(int x, int y) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_PIXEL_MODE_BIT | GL_VIEWPORT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glViewport(0, 0, demo_sceneWidth(), demo_sceneHeight());
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  pushWindowProjection(demo_sceneWidth(), demo_sceneHeight());
  // The raster colour is latched from the current colour at glRasterPos.
  glColor3ub(GLubyte(kDemoCaptionColour >> 16), GLubyte(kDemoCaptionColour >> 8), GLubyte(kDemoCaptionColour));
  rasterAt(x, y);
  for (const char *c = kDemoCaption; *c; ++c) {
    GLubyte rows[kDemoGlyphHeight];
    bool any = false;
    for (int row = 0; row < kDemoGlyphHeight; ++row) {
      rows[row] = GLubyte(demo_glyphRow(*c, row) << 3); // five bits, leftmost first
      any = any || rows[row];
    }
    // A blank glyph only moves the raster position.
    if (any) glBitmap(kDemoGlyphWidth, kDemoGlyphHeight, 0.0f, 0.0f, float(kDemoGlyphAdvance), 0.0f, rows);
    else glBitmap(0, 0, 0.0f, 0.0f, float(kDemoGlyphAdvance), 0.0f, nullptr);
  }
  popWindowProjection();
  glPopClientAttrib();
  glPopAttrib();
}

void demo_drawImageAndReadBack(int x, int y) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_PIXEL_MODE_BIT | GL_VIEWPORT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glViewport(0, 0, demo_sceneWidth(), demo_sceneHeight());
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  pushWindowProjection(demo_sceneWidth(), demo_sceneHeight());
  rasterAt(x, y);
  const std::vector<GLubyte> &drawn = imageBytes();
  glDrawPixels(kDemoImageWidth, kDemoImageHeight, GL_RGB, GL_UNSIGNED_BYTE, drawn.data());
  popWindowProjection();

  // Only the part inside the window can come back.
  const bool inside = x >= 0 && y >= 0 && x + kDemoImageWidth <= demo_sceneWidth() &&
                      y + kDemoImageHeight <= demo_sceneHeight();
  if (inside) {
    std::vector<GLubyte> read(drawn.size(), 0);
    glReadPixels(x, y, kDemoImageWidth, kDemoImageHeight, GL_RGB, GL_UNSIGNED_BYTE, read.data());
    uint32_t differing = 0;
    for (size_t p = 0; p < read.size(); p += 3) differing += std::memcmp(&read[p], &drawn[p], 3) != 0;
    DemoSceneReport &report = demo_sceneReport();
    report.roundTrips++;
    report.exactRoundTrips += differing == 0;
    report.pixelsDiffering = differing;
    GLint bits[3] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    report.colourBits = std::min({bits[0], bits[1], bits[2]});
  }
  glPopClientAttrib();
  glPopAttrib();
}

void demo_pixelsSetUp(int width, int height) { demo_perspectiveSetUp(width, height); }

void demo_pixelsDraw(uint32_t frame) {
  demo_clearFrame(frame);
  const DemoLayout layout = demo_soloLayout(demo_sceneWidth(), demo_sceneHeight());
  demo_drawCaption(layout.captionX, layout.captionY);
  demo_drawImageAndReadBack(layout.imageX, layout.imageY);
}
