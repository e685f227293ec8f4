// The point, line and polygon setters. Sizes, widths, stipples and offsets
// go to the device's rasterStateChanged; culling and facing to the pipeline;
// the polygon mode to both.
#include "ogl/ogl_raster_state.h"

#include "dsm_pixel_buffer.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_group_save.h"
#include "pcm_services.h"

#include <cstring>

namespace {

// The kinds passed to rasterStateChanged. The numbers are not consecutive, so a new kind needs its
// value written out rather than taken from the enumerator before it.
enum : uint32_t {
  RASTER_LINE_WIDTH = 3,
  RASTER_LINE_STIPPLE = 4,
  RASTER_POINT_SIZE = 6,
  RASTER_POLYGON_MODE = 7,
  RASTER_POLYGON_OFFSET = 8,
  RASTER_POLYGON_STIPPLE = 12,
};

// Passes on only the kind, never the new value, so a setter must store into the context before
// calling this. Without a current record nothing is sent, and the stored state stands.
void raster(uint32_t kind) {
  if (GlobContextRecord *record = vtOgl_currentRecord())
    vtOgl_callDevice(record, &DsmPublicContext::rasterStateChanged, kind);
}

bool isFace(GLenum face) { return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK; }
bool isPolygonMode(GLenum mode) { return mode == GL_POINT || mode == GL_LINE || mode == GL_FILL; }

// The current context outside glBegin/glEnd with the error recorded when
// valid is false; null then.
OglContext *checked(bool valid, GLenum error) {
  // The record test comes before the argument test, so a bad argument given inside glBegin/glEnd
  // does not record the caller's error here.
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return nullptr;
  if (!valid) {
    vtOgl_setError(error);
    return nullptr;
  }
  return record->oglContext;
}

} // namespace

// Compares, stores, then notifies, the pattern of the setters below: an unchanged value costs no
// device call. The range was tested by the GL entry, not here.
void vtOgl_setPointSize(float size) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || ogl->point.pointSize == size) return;
  ogl->point.pointSize = size;
  raster(RASTER_POINT_SIZE);
}

void vtOgl_setLineWidth(float width) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || ogl->line.lineWidth == width) return;
  ogl->line.lineWidth = width;
  raster(RASTER_LINE_WIDTH);
}

// Factor and pattern share one notification, so it is skipped only when both are unchanged. The
// factor is stored as given; the clamp to 1..255 is in vtOcm_glLineStipple.
void vtOgl_setLineStipple(int32_t factor, uint16_t pattern) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglLineAttrib &line = ogl->line;
  if (line.lineStippleRepeat == factor && line.lineStipplePattern == pattern) return;
  line.lineStippleRepeat = factor;
  line.lineStipplePattern = pattern;
  raster(RASTER_LINE_STIPPLE);
}

void vtOgl_setCullFace(GLenum mode) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || ogl->polygon.cullFaceMode == mode) return;
  ogl->polygon.cullFaceMode = mode;
  vtPcm_stateChanged(PCM_STATE_CULL_FACE_MODE);
}

void vtOgl_setFrontFace(GLenum mode) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || ogl->polygon.frontFace == mode) return;
  ogl->polygon.frontFace = mode;
  vtPcm_stateChanged(PCM_STATE_FRONT_FACE);
}

void vtOgl_setPolygonMode(GLenum face, GLenum mode) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || !isFace(face)) return;
  // Element 0 is the front mode and element 1 the back mode.
  uint32_t *modes = ogl->polygon.polygonMode;
  // Each test excludes only the opposite face, so GL_FRONT_AND_BACK makes both true. This relies
  // on isFace having refused other values above.
  const bool front = face != GL_BACK, back = face != GL_FRONT;
  // Only the selected faces count. With front GL_FILL and back GL_LINE, setting GL_FRONT to
  // GL_FILL returns here, while setting GL_FRONT_AND_BACK to GL_FILL goes on because the back
  // differs.
  if ((!front || modes[0] == mode) && (!back || modes[1] == mode)) return;
  if (front) modes[0] = mode;
  if (back) modes[1] = mode;
  raster(RASTER_POLYGON_MODE);
  vtPcm_stateChanged(PCM_STATE_POLYGON_MODE);
}

void vtOgl_setPolygonOffset(float factor, float units) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglPolygonAttrib &p = ogl->polygon;
  // A NaN never compares equal, so a NaN factor or units is stored and notified on each call.
  if (p.polygonOffsetFactor == factor && p.polygonOffsetUnits == units) return;
  p.polygonOffsetFactor = factor;
  p.polygonOffsetUnits = units;
  raster(RASTER_POLYGON_OFFSET);
}

void vtOgl_setPolygonStipple(const uint32_t rows[32]) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  // The size is taken from the member, since rows is a plain pointer despite its [32] and sizeof
  // rows would give the size of a pointer.
  std::memcpy(ogl->polygonStipple.polygonStipple, rows, sizeof ogl->polygonStipple.polygonStipple);
  raster(RASTER_POLYGON_STIPPLE);
}

void vtOcm_glPointSize(GLfloat size) {
  if (!checked(size > 0.0f, GL_INVALID_VALUE)) return; // refuses +0, -0, negatives and NaN
  // The group is saved after validation, so a refused call saves nothing, and before the setter
  // overwrites it. The entries below keep the same order.
  OGL_SAVE_GROUP(point);
  vtOgl_setPointSize(size);
}

void vtOcm_glLineWidth(GLfloat width) {
  if (!checked(width > 0.0f, GL_INVALID_VALUE)) return;
  OGL_SAVE_GROUP(line);
  vtOgl_setLineWidth(width);
}

void vtOcm_glLineStipple(GLint factor, GLushort pattern) {
  // Any factor is acceptable, so only the test for a context outside glBegin/glEnd matters, and
  // the error argument goes unused.
  if (!checked(true, 0)) return;
  OGL_SAVE_GROUP(line);
  // Out-of-range factors are clamped without an error: 0 becomes 1 and 300 becomes 255.
  vtOgl_setLineStipple(factor < 1 ? 1 : factor > 255 ? 255 : factor, pattern);
}

void vtOcm_glCullFace(GLenum mode) {
  if (!checked(isFace(mode), GL_INVALID_ENUM)) return;
  OGL_SAVE_GROUP(polygon);
  vtOgl_setCullFace(mode);
}

void vtOcm_glFrontFace(GLenum mode) {
  if (!checked(mode == GL_CW || mode == GL_CCW, GL_INVALID_ENUM)) return;
  OGL_SAVE_GROUP(polygon);
  vtOgl_setFrontFace(mode);
}

void vtOcm_glPolygonMode(GLenum face, GLenum mode) {
  // Both arguments report the same error, so one combined test is enough, and a bad mode leaves
  // both faces untouched.
  if (!checked(isFace(face) && isPolygonMode(mode), GL_INVALID_ENUM)) return;
  OGL_SAVE_GROUP(polygon);
  vtOgl_setPolygonMode(face, mode);
}

void vtOcm_glPolygonOffset(GLfloat factor, GLfloat units) {
  if (!checked(true, 0)) return;
  OGL_SAVE_GROUP(polygon);
  vtOgl_setPolygonOffset(factor, units);
}

void vtOcm_glPolygonStipple(const GLubyte *mask) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  // A null pattern is never handed to the device: the call does nothing.
  if (!record || !mask) return;
  // The device's store unpacks the client pattern with the unpack modes;
  // with plain modes it copies the 128 bytes, which the scratch already
  // holds in case no device is bound.
  uint32_t scratch[32];
  // Must precede the device call, which may overwrite scratch with the unpacked pattern; copying
  // afterwards would undo the unpacking.
  std::memcpy(scratch, mask, sizeof scratch);
  // The descriptor takes a non-const pointer because the same type also describes the destination,
  // hence the cast.
  DsmPixelBuffer source{const_cast<GLubyte *>(mask), 32, 32, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0, 0};
  DsmPixelBuffer destination{scratch, 32, 32, GL_COLOR_INDEX, GL_BITMAP, 1, 4, 0, 0};
  vtOgl_callDevice(record, &DsmPublicContext::storePolygonStipple, &source, &destination);
  OGL_SAVE_GROUP(polygonStipple);
  vtOgl_setPolygonStipple(scratch);
}
