// The full-buffer handling: when the 256th vertex of a batch is closed the
// complete primitives are drawn and the vertices the open primitive still
// needs are carried into a fresh batch. Also the slot copies it and the
// runner use.
#include "pcm_pipeline.h"

#include <cstring>

namespace {

PcmVertexBuffer *currentBuffer() {
  PcmContext *pcm = vtPcm_current();
  return pcm ? pcm->vertexBuffer : nullptr;
}

// Every attribute of a slot except its position.
void copyAttributes(PcmVertexBuffer &b, uint32_t src, uint32_t dst) {
  std::memcpy(b.normal[dst], b.normal[src], sizeof b.normal[0]);
  std::memcpy(b.color[dst], b.color[src], sizeof b.color[0]);
  b.colorIndex[dst] = b.colorIndex[src];
  std::memcpy(b.texCoord[dst], b.texCoord[src], sizeof b.texCoord[0]);
  b.frontMaterial[dst] = b.frontMaterial[src];
  b.backMaterial[dst] = b.backMaterial[src];
  b.edgeFlag[dst] = b.edgeFlag[src];
  b.setBits[dst] = b.setBits[src];
}

void resetBatch(PcmVertexBuffer &b) {
  b.vertexCount = 0;
  b.setBits[0] = 0;
  b.commonBits = ~0u;
  b.anyBits = 0;
}

// Carries the last `count` slots of a batch of n to the front.
void carryTail(PcmVertexBuffer &b, uint32_t n, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) vtPcm_copyBufferedVertex(n - count + k, k);
  b.vertexCount = count;
}

// Fans keep slot 0 and take the last vertex into slot 1. Slot 1
// does not follow slot 0 in the application's order, so it is marked as
// giving every attribute the batch carried: later propagation leaves it as
// it was drawn.
void carryAfterFirst(PcmVertexBuffer &b, uint32_t n) {
  vtPcm_copyBufferedVertex(n - 1, 1);
  b.setBits[1] |= b.anyBits;
  b.vertexCount = 2;
}

// A polygon draws all but its last vertex and keeps slot 0, the last vertex
// drawn (slot 1) and the last one given (slot 2): every later section has
// three vertices or more, so the one glEnd closes still carries the closing
// edge, and a section's first two vertices are always ones drawn before.
// Slots 1 and 2 keep the values they were drawn with.
void carryPolygonTail(PcmVertexBuffer &b, uint32_t n) {
  vtPcm_copyBufferedVertex(n - 2, 1);
  vtPcm_copyBufferedVertex(n - 1, 2);
  b.setBits[1] |= b.anyBits;
  b.setBits[2] |= b.anyBits;
  b.vertexCount = 3;
}

// Keeps the first vertex of a split line loop with the values it was drawn
// with, so that the closing vertex glEnd re-issues matches it.
void saveLoopStart(PcmVertexBuffer &b) {
  PcmSavedVertex &v = b.savedVertex;
  vtPcm_saveSlot(0, &v);
  uint32_t bits = v.setBits | (b.anyBits & ~(PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_W));
  if (bits & PCM_ATTR_COLOR) bits |= PCM_ATTR_COLOR;
  if (bits & PCM_ATTR_TEXCOORD) bits |= PCM_ATTR_TEXCOORD;
  v.setBits = bits;
}

} // namespace

void vtPcm_saveSlot(uint32_t s, PcmSavedVertex *v) {
  PcmVertexBuffer *b = currentBuffer();
  if (!b || s >= PCM_BUFFER_SLOTS) return;
  std::memcpy(v->position, b->position[s], sizeof v->position);
  std::memcpy(v->normal, b->normal[s], sizeof v->normal);
  std::memcpy(v->color, b->color[s], sizeof v->color);
  v->colorIndex = b->colorIndex[s];
  std::memcpy(v->texCoord, b->texCoord[s], sizeof v->texCoord);
  v->frontMaterial = b->frontMaterial[s];
  v->backMaterial = b->backMaterial[s];
  v->edgeFlag = b->edgeFlag[s];
  v->setBits = b->setBits[s];
}

void vtPcm_restoreSlot(uint32_t s, const PcmSavedVertex *v) {
  PcmVertexBuffer *b = currentBuffer();
  if (!b || s >= PCM_BUFFER_SLOTS) return;
  std::memcpy(b->position[s], v->position, sizeof v->position);
  std::memcpy(b->normal[s], v->normal, sizeof v->normal);
  std::memcpy(b->color[s], v->color, sizeof v->color);
  b->colorIndex[s] = v->colorIndex;
  std::memcpy(b->texCoord[s], v->texCoord, sizeof v->texCoord);
  b->frontMaterial[s] = v->frontMaterial;
  b->backMaterial[s] = v->backMaterial;
  b->edgeFlag[s] = v->edgeFlag;
  b->setBits[s] = v->setBits;
}

void vtPcm_copyBufferedVertex(uint32_t src, uint32_t dst) {
  PcmVertexBuffer *b = currentBuffer();
  if (!b || src >= PCM_BUFFER_SLOTS || dst >= PCM_BUFFER_SLOTS) return;
  std::memcpy(b->position[dst], b->position[src], sizeof b->position[0]);
  copyAttributes(*b, src, dst);
}

// The centre's position too: the next run's eye and object coordinates
// (for texture generation, fog and lighting) are worked out again from this
// slot, whose own vertex no later triangle of the fan uses.
void vtPcm_copyFanCenter(uint32_t slot) {
  PcmVertexBuffer *b = currentBuffer();
  if (!b || b->primMode != GL_TRIANGLE_FAN || slot >= PCM_BUFFER_SLOTS) return;
  vtPcm_copyBufferedVertex(0, slot);
}

void vtPcm_bufferFull(void) {
  PcmVertexBuffer *bp = currentBuffer();
  if (!bp) return;
  PcmVertexBuffer &b = *bp;
  const uint32_t n = b.vertexCount;
  if (b.commonBits != b.anyBits) vtPcm_propagateAttributes();

  // The closing vertex glEnd re-issued for a split loop filled the batch:
  // the loop is complete once this batch is drawn, and the application's
  // last vertex, the one before it, becomes current.
  if (b.primMode == GL_LINE_STRIP && b.loopVertexSaved == 1 && b.ended == 1) {
    vtPcm_assemblePrimitives(&b);
    vtPcm_writeBackFrom(n - 2);
    b.loopVertexSaved = 0;
    resetBatch(b);
    b.continued = 1;
    return;
  }

  uint32_t carried = 0; // vertices carried; 0 resets the batch
  switch (b.primMode) {
  case GL_POINTS:
  case GL_LINES:
    vtPcm_assemblePrimitives(&b);
    b.vertexCount = b.primMode == GL_LINES ? n & ~1u : n;
    vtPcm_writeBackCurrent();
    if (b.primMode == GL_LINES && (n & 1)) carryTail(b, n, carried = 1);
    break;
  case GL_LINE_LOOP:
  case GL_LINE_STRIP:
    if (b.primMode == GL_LINE_LOOP) {
      b.loopVertexSaved = 1;
      b.primMode = GL_LINE_STRIP;
      vtPcm_assemblePrimitives(&b);
      vtPcm_writeBackCurrent();
      saveLoopStart(b);
    } else {
      vtPcm_assemblePrimitives(&b);
      vtPcm_writeBackCurrent();
    }
    carryTail(b, n, carried = 1);
    break;
  case GL_TRIANGLES:
  case GL_QUADS: {
    const uint32_t size = b.primMode == GL_TRIANGLES ? 3 : 4;
    vtPcm_assemblePrimitives(&b);
    carried = n % size;
    b.vertexCount = n - carried;
    vtPcm_writeBackCurrent();
    if (carried) carryTail(b, n, carried);
    break;
  }
  case GL_TRIANGLE_STRIP:
    vtPcm_assemblePrimitives(&b);
    b.vertexCount = n - 2;
    vtPcm_writeBackCurrent();
    carryTail(b, n, carried = 2);
    break;
  case GL_QUAD_STRIP:
    vtPcm_assemblePrimitives(&b);
    carried = (n & 1) ? 3 : 2;
    b.vertexCount = n - carried;
    vtPcm_writeBackCurrent();
    carryTail(b, n, carried);
    break;
  case GL_TRIANGLE_FAN:
    vtPcm_assemblePrimitives(&b);
    carryAfterFirst(b, n);
    carried = 2;
    break;
  case GL_POLYGON:
    b.loopVertexSaved = 1;
    b.vertexCount = n - 1;
    vtPcm_assemblePrimitives(&b);
    carryPolygonTail(b, n);
    carried = 3;
    break;
  default:
    // No primitive is open: nothing is drawn, the vertices are dropped and
    // only their attributes become current.
    vtPcm_writeBackCurrent();
    break;
  }
  if (carried) b.setBits[b.vertexCount] = 0;
  else resetBatch(b);
  b.continued = 1;
}
