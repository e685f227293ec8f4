// glRect, glBitmap, glCopyPixels, glDrawPixels and glReadPixels.
#include "ogl/ogl_pixel_ops.h"

#include "ocm_context.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_feedback.h"
#include "ogl/ogl_lazy_buffers.h"
#include "pcm/pcm_pixel_workers.h"
#include "sum_context.h"

#include <GL/glext.h>

namespace {

// Rectangles go through the public entry points, so whatever the dispatch
// holds (immediate, compile or device entries) receives them.
template <typename T> void rect(T x1, T y1, T x2, T y2, void (*vertex)(T, T)) {
  // When no record comes back the function returns before glBegin, so glEnd is never left without
  // its match.
  if (!vtOgl_recordOutsideBegin()) return;
  glBegin(GL_POLYGON);
  // The corners go round the rectangle, and their order sets the winding. With y pointing up,
  // (0,0)-(2,1) gives (0,0), (2,0), (2,1), (0,1), which is counterclockwise. Swapping x1 and x2
  // gives (2,0), (0,0), (0,1), (2,1), which is clockwise, so the other face is seen by culling and
  // two-sided lighting.
  vertex(x1, y1);
  vertex(x2, y1);
  vertex(x2, y2);
  vertex(x1, y2);
  glEnd();
}

// The range test works because the GL headers number these formats without a gap from
// GL_COLOR_INDEX to GL_LUMINANCE_ALPHA. The two BGR formats have values far outside it and are
// named one by one.
bool isPixelFormat(GLenum format) {
  return (format >= GL_COLOR_INDEX && format <= GL_LUMINANCE_ALPHA) || format == GL_BGR_EXT || format == GL_BGRA_EXT;
}
// The range starts at GL_RED, which leaves out the three formats before it: colour index, stencil
// index and depth component.
bool isColorFormat(GLenum format) {
  return (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) || format == GL_BGR_EXT || format == GL_BGRA_EXT;
}
bool isIndexFormat(GLenum format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX; }
// GL_BITMAP lies outside this range, so callers that accept it test for it separately.
bool isComponentType(GLenum type) { return type >= GL_BYTE && type <= GL_FLOAT; }

// Without an ocmContext the answer is false, and the callers then record GL_INVALID_OPERATION. A
// bit of 0 also gives false, so callers must let colour data through before asking.
bool requested(const GlobContextRecord *record, uint32_t bit) {
  return record->ocmContext && (record->ocmContext->requestedBuffers & bit);
}

// The common size test: false to stop (GL_INVALID_VALUE recorded for a
// negative size; a zero size stops silently).
bool sizeAllowsWork(GLsizei width, GLsizei height) {
  if (width < 0 || height < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return false;
  }
  // A negative size was caught above, so false here means a zero dimension and leaves no error
  // recorded.
  return width != 0 && height != 0;
}

// The first failing check records its error; false then.
bool check(bool valid, GLenum error) {
  // The value is handed back unchanged so that a caller can return at once. Later checks are then
  // not reached, which makes the order of the calls decide which error an application sees.
  if (!valid) vtOgl_setError(error);
  return valid;
}

// glCopyPixels and glDrawPixels at the raster position: false when nothing
// is to be drawn (invalid position, selection, or feedback after its token).
bool drawsAtRasterPosition(const OglContext &ogl, uint32_t token) {
  // This test comes before the feedback one, so an invalid raster position writes no token either.
  if (!ogl.current.currentRasterPositionValid) return false;
  if (ogl.renderMode == GL_FEEDBACK) {
    vtOgl_writeRasterFeedback(token);
    return false;
  }
  // In selection mode this is false as well, and nothing is written for it.
  return ogl.renderMode == GL_RENDER;
}

// The depth or stencil buffer an operation on this kind of data needs.
uint32_t ancillaryFor(GLenum data) {
  // Both spellings are accepted: glCopyPixels passes GL_DEPTH or GL_STENCIL, while glDrawPixels
  // and glReadPixels pass the component and index formats. Colour data gives 0, meaning no
  // ancillary buffer.
  if (data == GL_DEPTH || data == GL_DEPTH_COMPONENT) return SUM_BUFFER_DEPTH;
  if (data == GL_STENCIL || data == GL_STENCIL_INDEX) return SUM_BUFFER_STENCIL;
  return 0;
}

} // namespace

void vtOcm_glRectd(GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2) { rect(x1, y1, x2, y2, &glVertex2d); }
void vtOcm_glRectdv(const GLdouble *a, const GLdouble *b) { rect(a[0], a[1], b[0], b[1], &glVertex2d); }
void vtOcm_glRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) { rect(x1, y1, x2, y2, &glVertex2f); }
void vtOcm_glRectfv(const GLfloat *a, const GLfloat *b) { rect(a[0], a[1], b[0], b[1], &glVertex2f); }
void vtOcm_glRecti(GLint x1, GLint y1, GLint x2, GLint y2) { rect(x1, y1, x2, y2, &glVertex2i); }
void vtOcm_glRectiv(const GLint *a, const GLint *b) { rect(a[0], a[1], b[0], b[1], &glVertex2i); }
void vtOcm_glRects(GLshort x1, GLshort y1, GLshort x2, GLshort y2) { rect(x1, y1, x2, y2, &glVertex2s); }
void vtOcm_glRectsv(const GLshort *a, const GLshort *b) { rect(a[0], a[1], b[0], b[1], &glVertex2s); }

void vtOgl_writeRasterFeedback(uint32_t token) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || ogl->renderMode != GL_FEEDBACK) return;
  const OglCurrentAttrib &c = ogl->current;
  const uint32_t type = ogl->feedbackBufferType;
  // The largest item is GL_4D_COLOR_TEXTURE in RGBA mode: 4 position, 4 colour and 4 texture
  // values fill all 12 places.
  float values[12];
  uint32_t n = 0;
  // Only GL_4D_COLOR_TEXTURE reports w. The types that are neither it nor GL_2D take x, y and z.
  const uint32_t positionCount = type == GL_2D ? 2 : type == GL_4D_COLOR_TEXTURE ? 4 : 3;
  for (uint32_t i = 0; i < positionCount; ++i) values[n++] = c.currentRasterPosition[i];
  const bool color = type == GL_3D_COLOR || type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE;
  if (color) {
    // The item's length depends on the colour mode: GL_3D_COLOR gives 3 + 4 = 7 values in RGBA
    // mode but 3 + 1 = 4 in index mode.
    if (ogl->rgbaMode) {
      for (float component : c.currentRasterColor) values[n++] = component;
    } else {
      values[n++] = c.currentRasterIndex;
    }
  }
  if (type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE)
    for (float coord : c.currentRasterTextureCoords) values[n++] = coord;
  vtOgl_writeFeedback(token, 0, n, values);
}

void vtOcm_glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                    const GLubyte *bitmap) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  // sizeAllowsWork is not used here because a zero size must not stop the call: a 0 by 0 bitmap is
  // a common way to move the raster position alone.
  if (!record || !check(width >= 0 && height >= 0, GL_INVALID_VALUE)) return;
  OglContext &ogl = *record->oglContext;
  if (!ogl.current.currentRasterPositionValid) return;
  if (ogl.renderMode == GL_RENDER) {
    // A null bitmap draws nothing but still moves the raster position.
    if (width != 0 && height != 0 && bitmap)
      vtPcm_bitmap(width, height, xorig, yorig, xmove, ymove, bitmap);
  } else if (ogl.renderMode == GL_FEEDBACK) {
    // The item is written before the move below, so it reports the position at which the bitmap
    // would have been drawn.
    vtOgl_writeRasterFeedback(GL_BITMAP_TOKEN);
  }
  // The move happens in render, feedback and selection mode alike. Only a failed check or an
  // invalid raster position skips it.
  ogl.current.currentRasterPosition[0] += xmove;
  ogl.current.currentRasterPosition[1] += ymove;
}

void vtOcm_glCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  // The size comes before the type, so a zero width with a bad type returns without an error.
  if (!record || !sizeAllowsWork(width, height)) return;
  if (!check(type == GL_COLOR || type == GL_DEPTH || type == GL_STENCIL, GL_INVALID_ENUM)) return;
  // GL_COLOR is let through first because ancillaryFor gives 0 for it, and requested would then
  // answer false.
  if (!check(type == GL_COLOR || requested(record, ancillaryFor(type)), GL_INVALID_OPERATION)) return;
  if (!drawsAtRasterPosition(*record->oglContext, GL_COPY_PIXEL_TOKEN)) return;
  // Buffers are created only once the copy is sure to draw, so feedback, selection and rejected
  // calls don't cause an allocation. If creation fails, the copy is dropped.
  if (!vtOgl_createPendingBuffers(record, 0, ancillaryFor(type))) return;
  vtPcm_copyPixels(x, y, width, height, type);
}

void vtOcm_glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || !sizeAllowsWork(width, height)) return;
  const OglContext &ogl = *record->oglContext;
  if (!check(isPixelFormat(format), GL_INVALID_ENUM)) return;
  if (!check(format != GL_STENCIL_INDEX || requested(record, SUM_BUFFER_STENCIL), GL_INVALID_OPERATION)) return;
  // Colour formats need an RGBA context. GL_COLOR_INDEX passes in both modes.
  if (!check(!isColorFormat(format) || ogl.rgbaMode, GL_INVALID_OPERATION)) return;
  // GL_BITMAP data holds one bit per pixel, so it goes only with the index formats: GL_BITMAP with
  // GL_RGBA records GL_INVALID_ENUM.
  if (!check(isComponentType(type) || (type == GL_BITMAP && isIndexFormat(format)), GL_INVALID_ENUM)) return;
  if (!drawsAtRasterPosition(ogl, GL_DRAW_PIXEL_TOKEN)) return;
  // This follows the raster position test, so in feedback mode the token is written even for null
  // pixels.
  if (!pixels) return; // nothing to unpack
  if (!vtOgl_createPendingBuffers(record, 0, ancillaryFor(format))) return;
  vtPcm_drawPixels(width, height, format, type, pixels);
}

void vtOcm_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels) {
  // Reading depends on neither the raster position nor the render mode, so drawsAtRasterPosition
  // has no part here.
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || !sizeAllowsWork(width, height)) return;
  const bool rgba = record->oglContext->rgbaMode != 0;
  if (!check(isPixelFormat(format), GL_INVALID_ENUM)) return;
  // Index values can't be read from an RGBA context.
  if (!check(format != GL_COLOR_INDEX || !rgba, GL_INVALID_OPERATION)) return;
  if (!check(format != GL_STENCIL_INDEX || requested(record, SUM_BUFFER_STENCIL), GL_INVALID_OPERATION)) return;
  if (!check(format != GL_DEPTH_COMPONENT || requested(record, SUM_BUFFER_DEPTH), GL_INVALID_OPERATION)) return;
  if (!check(isComponentType(type) || type == GL_BITMAP, GL_INVALID_ENUM)) return;
  if (type == GL_BITMAP) {
    if (!check(!rgba, GL_INVALID_OPERATION)) return;
    if (!check(isIndexFormat(format), GL_INVALID_ENUM)) return;
  }
  if (!pixels) return; // nowhere to pack
  // A depth or stencil read may come before anything has used that buffer, so the pending buffer
  // is created before the pixels are fetched.
  if (!vtOgl_createPendingBuffers(record, 0, ancillaryFor(format))) return;
  vtPcm_readPixels(x, y, width, height, format, type, pixels);
}
