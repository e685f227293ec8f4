// The brackets of pipeline mode: the fast glBegin, which opens a primitive
// in the vertex-input buffer, and glEnd, which closes it (re-issuing the
// first vertex of a split line loop) and has the batch drawn.
#include "pcm_immediate_entries.h"
#include "pcm_pipeline.h"

#include "di_public_context.h"
#include "ogl_error.h"

namespace {

DiPublicContext *currentDi() {
  GlobContextRecord *record = vtGlob_currentRecord();
  return record ? record->diPublicContext : nullptr;
}

// Re-issues the saved first vertex through the immediate entries: the
// attributes its set-bit word names, then its position.
void reissueSavedVertex(const PcmSavedVertex &v) {
  const uint32_t bits = v.setBits;
  if (bits & PCM_ATTR_ALPHA) vtPcm_glColor4f(v.color[0], v.color[1], v.color[2], v.color[3]);
  else if (bits & PCM_ATTR_RGB) vtPcm_glColor3f(v.color[0], v.color[1], v.color[2]);
  if (bits & PCM_ATTR_NORMAL) vtPcm_glNormal3f(v.normal[0], v.normal[1], v.normal[2]);
  if (bits & PCM_ATTR_INDEX) vtPcm_glIndexf(v.colorIndex);
  if (bits & PCM_ATTR_EDGE) vtPcm_glEdgeFlag(GLboolean(v.edgeFlag));
  const float *t = v.texCoord;
  if (bits & PCM_ATTR_Q) vtPcm_glTexCoord4f(t[0], t[1], t[2], t[3]);
  else if (bits & PCM_ATTR_R) vtPcm_glTexCoord3f(t[0], t[1], t[2]);
  else if (bits & PCM_ATTR_T) vtPcm_glTexCoord2f(t[0], t[1]);
  else if (bits & PCM_ATTR_S) vtPcm_glTexCoord1f(t[0]);
  struct Side {
    GLenum face;
    const OglMaterial *material;
    uint32_t shift; // the back bits sit six above the front ones
  };
  for (const Side &side : {Side{GL_FRONT, &v.frontMaterial, 0}, Side{GL_BACK, &v.backMaterial, 6}}) {
    const OglMaterial &m = *side.material;
    if (bits & (PCM_ATTR_FRONT_AMBIENT << side.shift)) vtPcm_glMaterialfv(side.face, GL_AMBIENT, m.ambient);
    if (bits & (PCM_ATTR_FRONT_DIFFUSE << side.shift)) vtPcm_glMaterialfv(side.face, GL_DIFFUSE, m.diffuse);
    if (bits & (PCM_ATTR_FRONT_SPECULAR << side.shift)) vtPcm_glMaterialfv(side.face, GL_SPECULAR, m.specular);
    if (bits & (PCM_ATTR_FRONT_EMISSION << side.shift)) vtPcm_glMaterialfv(side.face, GL_EMISSION, m.emission);
    if (bits & (PCM_ATTR_FRONT_SHININESS << side.shift)) vtPcm_glMaterialf(side.face, GL_SHININESS, m.shininess);
    if (bits & (PCM_ATTR_FRONT_INDEXES << side.shift))
      vtPcm_glMaterialfv(side.face, GL_COLOR_INDEXES, m.colorIndexes);
  }
  const float *p = v.position;
  if (bits & PCM_ATTR_W) vtPcm_glVertex4f(p[0], p[1], p[2], p[3]);
  else if (bits & PCM_ATTR_Z) vtPcm_glVertex3f(p[0], p[1], p[2]);
  else vtPcm_glVertex2f(p[0], p[1]);
}

} // namespace

void vtPcm_begin(GLenum mode) {
  PcmContext *pcm = vtPcm_current();
  DiPublicContext *di = currentDi();
  if (!pcm || !di) return;
  if (di->flags & DI_FLAG_INSIDE_BEGIN) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return;
  }
  if (mode > GL_POLYGON) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  PcmVertexBuffer &buffer = *pcm->vertexBuffer;
  if (buffer.anyBits != 0 || buffer.ended == 1 || buffer.setBits[0] != 0) vtPcm_flushVertices();
  di->flags |= DI_FLAG_INSIDE_BEGIN;
  buffer.capacity = buffer.modeCapacity[mode];
  buffer.primMode = mode;
  buffer.begun = 1;
  buffer.continued = 0;
}

void vtPcm_glEnd(void) {
  PcmContext *pcm = vtPcm_current();
  DiPublicContext *di = currentDi();
  if (!pcm || !di) return;
  if (!(di->flags & DI_FLAG_INSIDE_BEGIN)) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return;
  }
  PcmVertexBuffer &buffer = *pcm->vertexBuffer;
  // ended is raised before a closing vertex is re-issued, so that the
  // full-buffer handling knows the vertex that may fill the last slot for
  // what it is.
  buffer.ended = 1;
  PcmSavedVertex pending;
  pending.setBits = 0;
  if (buffer.loopVertexSaved == 1) {
    if (buffer.primMode == GL_POLYGON) {
      buffer.loopVertexSaved = 0;
    } else {
      // Attributes given after the loop's last vertex must not become the
      // closing vertex's: they are set aside and become current after it.
      if (buffer.setBits[buffer.vertexCount] != 0) {
        vtPcm_saveSlot(buffer.vertexCount, &pending);
        buffer.setBits[buffer.vertexCount] = 0;
      }
      reissueSavedVertex(buffer.savedVertex);
    }
  }
  vtPcm_flushVertices();
  di->flags &= ~DI_FLAG_INSIDE_BEGIN;
  if (pending.setBits != 0) {
    vtPcm_restoreSlot(0, &pending);
    vtPcm_flushVertices();
  }
}
