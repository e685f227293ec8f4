/*
 * Reads the front buffer's colours back, rounds red, green and blue to the steps a 3-3-2 buffer
 * can store, and draws the image over the window if any byte changed. Before any state is touched,
 * the render mode and the room on each stack it pushes are checked. The pushes then bracket the
 * work, so the calling program's GL state comes back afterwards.
 */
#include "fuzz_three_three_two.h"

#include <cmath>
#include <vector>

namespace fuzz {
namespace {

// Strictly less, because a push at the maximum depth raises GL_STACK_OVERFLOW, an error the
// program being played did not cause.
bool stackHasRoom(const GlTable &gl, GLenum depth, GLenum most) {
  GLint used = 0, room = 0;
  gl.glGetIntegerv(depth, &used);
  gl.glGetIntegerv(most, &room);
  return used < room;
}

// Pixel transfer and storage at the identity, so that a read and a draw
// move bytes unchanged.
void plainPixels(const GlTable &gl) {
  gl.glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  for (GLenum s : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) gl.glPixelTransferf(s, 1);
  for (GLenum b : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) gl.glPixelTransferf(b, 0);
  gl.glPixelZoom(1, 1);
  for (GLenum pack : {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                      GL_PACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                      GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
    gl.glPixelStorei(pack, 0);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glReadBuffer(GL_FRONT);
  gl.glDrawBuffer(GL_FRONT);
}

// Nothing between the image and the buffer: no fragment operation,
// texturing or fog, every channel written.
void plainFragments(const GlTable &gl) {
  for (GLenum cap : {GL_ALPHA_TEST, GL_BLEND, GL_COLOR_LOGIC_OP, GL_INDEX_LOGIC_OP, GL_DEPTH_TEST, GL_STENCIL_TEST,
                     GL_SCISSOR_TEST, GL_DITHER, GL_FOG, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_CLIP_PLANE0,
                     GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5})
    gl.glDisable(cap);
  gl.glColorMask(1, 1, 1, 1);
}

} // namespace

unsigned char threeThreeTwoStep(unsigned char value, int channel) {
  // Three bits give levels 0 to 7, blue's two bits 0 to 3. Red 128 is level 3.51, rounded to 4,
  // which goes back to 145.7 and so 146. A byte already on a step maps to itself.
  const double steps = channel == 2 ? 3 : 7;
  return static_cast<unsigned char>(std::lround(std::lround(value * steps / 255.0) * 255.0 / steps));
}

bool holdThreeThreeTwo(const GlTable &gl, int width, int height) {
  GLint renderMode = GL_RENDER, matrixMode = GL_MODELVIEW;
  gl.glGetIntegerv(GL_RENDER_MODE, &renderMode);
  // In feedback or selection mode glDrawPixels writes no pixels to the frame buffer.
  if (renderMode != GL_RENDER || !stackHasRoom(gl, GL_ATTRIB_STACK_DEPTH, GL_MAX_ATTRIB_STACK_DEPTH) ||
      !stackHasRoom(gl, GL_CLIENT_ATTRIB_STACK_DEPTH, GL_MAX_CLIENT_ATTRIB_STACK_DEPTH) ||
      !stackHasRoom(gl, GL_PROJECTION_STACK_DEPTH, GL_MAX_PROJECTION_STACK_DEPTH) ||
      !stackHasRoom(gl, GL_MODELVIEW_STACK_DEPTH, GL_MAX_MODELVIEW_STACK_DEPTH))
    return false;
  // The transform group is not pushed: a pop would load the clip planes
  // again through the modelview of the moment.
  gl.glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  // GL_CURRENT_BIT covers the raster position, which glRasterPos2f below overwrites.
  gl.glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_VIEWPORT_BIT);
  gl.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  plainPixels(gl);
  std::vector<GLubyte> image(size_t(width) * size_t(height) * 4);
  gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  bool onSteps = true;
  for (size_t i = 0; i < image.size(); ++i) {
    if (i % 4 == 3) continue;
    const GLubyte held = threeThreeTwoStep(image[i], int(i % 4));
    onSteps = onSteps && held == image[i];
    image[i] = held;
  }
  // A window already on its steps needs no draw, so only the pushed pixel state has to be undone.
  if (!onSteps) {
    plainFragments(gl);
    gl.glViewport(0, 0, width, height);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glPushMatrix();
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glPushMatrix();
    gl.glLoadIdentity();
    // With both matrices at the identity, (-1, -1) is the viewport's lower left corner, where the
    // image's first row belongs. The viewport and matrices must be set first, since the position
    // is transformed when the call is made.
    gl.glRasterPos2f(-1, -1);
    gl.glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    gl.glPopMatrix();
    gl.glMatrixMode(GL_PROJECTION);
    gl.glPopMatrix();
  }
  gl.glPopClientAttrib();
  gl.glPopAttrib();
  // The matrix mode belongs to the transform group, so glPopAttrib does not bring it back.
  gl.glMatrixMode(GLenum(matrixMode));
  return true;
}

} // namespace fuzz
