// Drawing the batch on the render thread with client vertex arrays, one
// glDrawArrays per primitive, through a small cache of GL state.
#include "varn_device.h"

namespace {

// Enables or disables a client array only when its flag says otherwise.
void clientArray(uint8_t &flag, GLenum array, bool on) {
  if (flag == (on ? 1 : 0))
    return;
  flag = on ? 1 : 0;
  if (on)
    glEnableClientState(array);
  else
    glDisableClientState(array);
}

// Line vertices nearer than one part in 2^23 or beyond the far end of the
// depth range are drawn at depth 0.
constexpr float kLineDepthFloor = 1.1920929e-7f;

} // namespace

void VarnDevice::setColor(uint32_t color) {
  cachedColor = color;
  glColor4ub(GLubyte(color >> 16), GLubyte(color >> 8), GLubyte(color), GLubyte(color >> 24));
}

void VarnDevice::setColorCached(uint32_t color) {
  if (color == cachedColor && cachedColor != kNoColor)
    return;
  setColor(color);
}

void VarnDevice::flushBatch() {
  VarnPrimitiveBatch &b = batch;
  if (b.numPrimitives == 0)
    return;
  const bool lines = b.batchMode == GL_LINE_STRIP;
  const bool triangles = b.batchMode == GL_TRIANGLE_STRIP;
  if (lines) {
    if (b.batchLineWeight != cachedLineWidth) {
      cachedLineWidth = b.batchLineWeight;
      glLineWidth(GLfloat(b.batchLineWeight));
    }
    if (b.batchLinePattern != cachedLinePattern) {
      cachedLinePattern = b.batchLinePattern;
      glLineStipple(lineStipples[b.batchLinePattern].factor, lineStipples[b.batchLinePattern].pattern);
    }
    if (b.batchLinePattern != 0)
      glEnable(GL_LINE_STIPPLE);
  } else if (triangles) {
    if (b.batchFacePattern != cachedFacePattern) {
      cachedFacePattern = b.batchFacePattern;
      glPolygonStipple(reinterpret_cast<const GLubyte *>(faceStipples[b.batchFacePattern]));
    }
    if (b.batchFacePattern != HT_FACE_PATTERN_SOLID)
      glEnable(GL_POLYGON_STIPPLE);
  }
  if (b.oneColor)
    setColorCached(b.batchColor);
  if (b.batchShadeModel != cachedShadeModel) {
    cachedShadeModel = b.batchShadeModel;
    glShadeModel(b.batchShadeModel);
  }
  clientArray(vertexArrayOn, GL_VERTEX_ARRAY, true);
  if (bufferDepth > 1) {
    if (lines)
      for (int k = 0; k < b.numVertices; ++k) {
        float &z = b.batchVertices[k][2];
        if (z < kLineDepthFloor || double(z) > maxDepth)
          z = 0.0f;
      }
    glVertexPointer(3, GL_FLOAT, 12, b.batchVertices);
  } else {
    glVertexPointer(2, GL_FLOAT, 12, b.batchVertices);
  }
  clientArray(colorArrayOn, GL_COLOR_ARRAY, !b.oneColor);
  if (!b.oneColor)
    glColorPointer(3, GL_UNSIGNED_BYTE, 4, b.batchColors);
  const bool textured = b.textured && triangles;
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    clientArray(texCoordArrayOn, GL_TEXTURE_COORD_ARRAY, true);
    glTexCoordPointer(2, GL_FLOAT, 12, b.batchTexCoords);
  } else {
    clientArray(texCoordArrayOn, GL_TEXTURE_COORD_ARRAY, false);
  }
  for (int i = 0, first = 0; i < b.numPrimitives; first += b.primLengths[i++])
    glDrawArrays(b.batchMode, first, b.primLengths[i]);
  if (cachedLinePattern != 0)
    glDisable(GL_LINE_STIPPLE);
  if (cachedFacePattern != HT_FACE_PATTERN_SOLID)
    glDisable(GL_POLYGON_STIPPLE);
  if (b.textured)
    glDisable(GL_TEXTURE_2D);
  b.numVertices = 0;
  b.numPrimitives = 0;
  // Drawing with a colour array leaves GL's current colour undefined (here:
  // the last vertex's), so the next one-colour batch must set its colour.
  if (!b.oneColor)
    cachedColor = kNoColor;
  if (cachedShadeModel != GL_FLAT && cachedColor != kNoColor)
    setColor(cachedColor);
  if (b.textured)
    cachedColor = kNoColor;
}
