// glDrawArrays' and glDrawElements' workers: the enabled client arrays
// converted straight into the vertex-input buffer, in chunks as large as the
// buffer's free room, a full buffer handed to the full-buffer handling.
#include "pcm_arrays.h"
#include "pcm_arrays_convert.h"
#include "pcm_pipeline.h"

#include "ogl_context.h"

#include <algorithm>

using pcm_arrays::ArrayPlan;
using pcm_arrays::PlannedArray;

namespace {

// Where the elements of a call come from: a range starting at first, or an
// index list of 8, 16 or 32-bit indices.
struct ElementSource {
  uint64_t first;
  const void *indices; // null for a range
  GLenum indexType;

  uint64_t element(uint64_t i) const {
    if (!indices) return first + i;
    if (indexType == GL_UNSIGNED_INT) return static_cast<const GLuint *>(indices)[i];
    if (indexType == GL_UNSIGNED_SHORT) return static_cast<const GLushort *>(indices)[i];
    return static_cast<const GLubyte *>(indices)[i];
  }
  void fill(uint64_t from, uint32_t n, uint64_t *out) const {
    for (uint32_t k = 0; k < n; ++k) out[k] = element(from + k);
  }
};

void convertAll(const ArrayPlan &plan, uint32_t from, const uint64_t *elements, uint32_t n, PcmVertexBuffer &b,
                uint32_t slot) {
  for (uint32_t a = from; a < plan.count; ++a) {
    const PlannedArray &p = plan.plan[a];
    if (p.convert) p.convert(*p.array, elements, n, b, slot);
  }
}

// The batch size of the open primitive, as the worker fills it.
uint32_t batchLimit(const PcmVertexBuffer &b) {
  return b.capacity > 0 && b.capacity <= PCM_BUFFER_SLOTS ? b.capacity : PCM_BUFFER_SLOTS;
}

void storeElements(const ElementSource &source, uint64_t count) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm || !record->oglContext || count == 0) return;
  const OglContext &ogl = *record->oglContext;
  PcmVertexBuffer &b = *pcm->vertexBuffer;
  const ArrayPlan plan = pcm_arrays::planArrays(ogl.vertexArrays, ogl.enableWords[OGL_ENABLE_WORD_CLIENT]);
  uint64_t elements[PCM_BUFFER_SLOTS];

  if (!plan.vertex) {
    // No vertex is added: the last element's attributes go into the slot
    // that attribute calls fill, and glEnd's flush makes them current.
    const uint32_t slot = b.vertexCount;
    if (slot >= PCM_BUFFER_SLOTS) return;
    elements[0] = source.element(count - 1);
    convertAll(plan, 0, elements, 1, b, slot);
    b.setBits[slot] |= plan.mask;
    return;
  }

  const uint32_t limit = batchLimit(b);
  for (uint64_t cursor = 0; cursor < count;) {
    const uint32_t start = b.vertexCount;
    if (start >= limit) return; // the full-buffer handling left no room
    const uint32_t n = uint32_t(std::min<uint64_t>(limit - start, count - cursor));
    source.fill(cursor, n, elements);
    convertAll(plan, 0, elements, n, b, start);
    // Attributes given before the first element (glArrayElement inside an
    // open primitive) stay with it, as with the per-vertex entries.
    const uint32_t firstBits = b.setBits[start] | plan.mask;
    b.setBits[start] = firstBits;
    std::fill(b.setBits + start + 1, b.setBits + start + n, plan.mask);
    b.setBits[start + n] = 0;
    b.commonBits &= n > 1 ? (firstBits & plan.mask) : firstBits;
    b.anyBits |= firstBits;
    b.vertexCount = start + n;
    if (b.vertexCount >= limit) vtPcm_bufferFull();
    cursor += n;
  }
}

} // namespace

void vtPcm_arrayVertices(GLenum, GLint first, GLsizei count) {
  // Elements below 0 do not exist: a negative first stores nothing.
  if (first < 0 || count <= 0) return;
  storeElements({uint64_t(first), nullptr, 0}, uint64_t(count));
}

void vtPcm_arrayIndexedVertices(GLenum, GLsizei count, GLenum type, const void *indices) {
  if (count <= 0 || !indices) return;
  storeElements({0, indices, type}, uint64_t(count));
}
