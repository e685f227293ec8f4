// The device-coordinate rectangle: drawn at once on the render thread,
// outside the batch, as two triangles outlined and then filled just in
// front of the far end of the depth range.
#include "heidi/heidi_standard.h"
#include "varn_device.h"

namespace {
// How far in front of the far end of the depth range the rectangle lies.
constexpr int kRectangleDepthMargin = 5;
} // namespace

// A face pattern without a stipple of ours goes to the host's routine,
// called here on the host thread: a routine that draws through this
// device's own actions would otherwise post to the render thread from the
// render thread. The batch is drawn first so that drawing keeps its order.
void drawDcRectangle(void *owner, const HT_Rendition &r, int x1, int x2, int y1, int y2) {
  VarnDevice *d = static_cast<VarnDevice *>(owner);
  if (r.face_pattern() < 0 || r.face_pattern() >= HT_FACE_PATTERN_COUNT) {
    EnterCriticalSection(&d->deviceLock);
    d->flushPending();
    LeaveCriticalSection(&d->deviceLock);
    return HD_Standard_Draw_DC_Rectangle(d, r, x1, x2, y1, y2);
  }
  d->rectX1 = x1;
  d->rectX2 = x2;
  d->rectY1 = y1;
  d->rectY2 = y2;
  d->pendingRendition = &r;
  d->postCommand(VarnRenderCommand::DrawRectangle);
  d->pendingRendition = nullptr; // the caller's, valid only for the post
}

void VarnDevice::doDrawRectangle() {
  if (!pendingRendition)
    return;
  const HT_Rendition &r = *pendingRendition;
  const int pattern = r.face_pattern();
  if (cachedShadeModel != GL_FLAT) {
    cachedShadeModel = GL_FLAT;
    glShadeModel(GL_FLAT);
  }
  setupProjection();
  setColorCached(varnColorWord(r.color()));
  if (pattern != cachedFacePattern) {
    cachedFacePattern = pattern;
    glPolygonStipple(reinterpret_cast<const GLubyte *>(faceStipples[pattern]));
  }
  if (pattern != HT_FACE_PATTERN_SOLID)
    glEnable(GL_POLYGON_STIPPLE);
  else
    glDisable(GL_POLYGON_STIPPLE);
  const int z = int(maxDepth) - kRectangleDepthMargin;
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_DEPTH_TEST);
  const int corners[6][2] = {{rectX1, rectY1}, {rectX1, rectY2}, {rectX2, rectY2},
                             {rectX1, rectY1}, {rectX2, rectY2}, {rectX2, rectY1}};
  for (GLenum mode : {GLenum(GL_LINE), GLenum(GL_FILL)}) {
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    glBegin(GL_TRIANGLES);
    for (const auto &c : corners)
      glVertex3i(c[0], c[1], z);
    glEnd();
  }
  glDepthFunc(GL_LEQUAL);
  setupProjection();
  glFinish();
  if (pattern != HT_FACE_PATTERN_SOLID)
    glDisable(GL_POLYGON_STIPPLE);
}
