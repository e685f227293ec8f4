// The vertex-input buffer: initialisation, flush, propagation of attributes
// into slots that did not give them, write-back of the current values, the
// colour-material hook and the installation of the per-vertex entries.
#include "pcm_pipeline.h"
#include "pcm_slot_attributes.h"
#include "pcm_stages.h"

#include "di_public_context.h"
#include "glob_dispatch.h"
#include "ocm_context.h"

#include <cstring>

using namespace pcm_slots;

namespace {

// Moves vertex attributes between the buffer slots, the GL current values and the materials. A
// flush takes in attributes given after the last vertex, fills the gaps between slots, has
// finished primitives assembled, writes the final slot back as current state and then empties the
// buffer unless a primitive is still open. The order matters, since assembly and write-back both
// read slots that propagate has filled. setBits records what each slot gave, while anyBits and
// commonBits hold the union and intersection over the slots.
struct Current {
  PcmContext *pcm;
  OglContext *ogl;
  DiPublicContext *di;
};

// Fails when the thread has no record or no PcmContext. The other two pointers are not checked
// here, and the flush tests di itself.
bool current(Current &c) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->pcmContext) return false;
  c = {record->pcmContext, record->oglContext, record->diPublicContext};
  return true;
}

// Slot 0 takes the GL current value of a group.
void fromCurrent(PcmVertexBuffer &buffer, OglContext *ogl, const AttributeGroup &group) {
  const OglCurrentAttrib &cur = ogl->current;
  switch (group.source) {
  case Source::Normal: std::memcpy(buffer.normal[0], cur.currentNormal, sizeof cur.currentNormal); break;
  case Source::Color: std::memcpy(buffer.color[0], cur.currentColor, sizeof cur.currentColor); break;
  case Source::Index: buffer.colorIndex[0] = cur.currentIndex; break;
  case Source::TexCoord:
    std::memcpy(buffer.texCoord[0], cur.currentTextureCoords, sizeof cur.currentTextureCoords);
    break;
  case Source::Edge: buffer.edgeFlag[0] = cur.edgeFlag; break;
  case Source::Material:
    std::memcpy(slotFloats(buffer, group, 0), materialComponent(ogl->lighting.materials[group.face], group),
                group.count * sizeof(float));
    break;
  }
}

// Callers go through the slots in ascending order, so slot s - 1 is already filled when slot s
// copies from it.
void fromPrevious(PcmVertexBuffer &buffer, const AttributeGroup &group, uint32_t s) {
  if (group.source == Source::Edge) {
    buffer.edgeFlag[s] = buffer.edgeFlag[s - 1];
    return;
  }
  std::memcpy(slotFloats(buffer, group, s), slotFloats(buffer, group, s - 1), group.count * sizeof(float));
}

void propagate(PcmVertexBuffer &buffer, OglContext *ogl) {
  // Counts the pending slot too. With 3 vertices and a normal given after the third, m is 4 and
  // slot 3 is filled as well.
  const uint32_t m = buffer.vertexCount + (buffer.setBits[buffer.vertexCount] != 0 ? 1 : 0);
  for (const AttributeGroup &group : kGroups) {
    if (!(buffer.anyBits & group.bits)) continue;
    // Slot 0 has no predecessor, so a group it did not give starts from the GL current value. If
    // normals came in slots 0 and 2 alone, slot 1 repeats slot 0.
    if (m > 0 && !(buffer.setBits[0] & group.bits)) fromCurrent(buffer, ogl, group);
    for (uint32_t s = 1; s < m; ++s)
      if (!(buffer.setBits[s] & group.bits)) fromPrevious(buffer, group, s);
  }
}

// Writes the attributes that anyBits names from slot i into the GL state.
void writeBackSlot(const Current &c, uint32_t i) {
  PcmVertexBuffer &buffer = *c.pcm->vertexBuffer;
  // anyBits describes the whole buffer rather than slot i, so groups the slot did not give must
  // have been propagated beforehand.
  const uint32_t any = buffer.anyBits;
  if (!any) return;
  OglCurrentAttrib &cur = c.ogl->current;
  const uint32_t tracked = colorMaterialBits(c.pcm->enableFlags, c.pcm->attributeFlags);
  if (any & PCM_ATTR_NORMAL) std::memcpy(cur.currentNormal, buffer.normal[i], sizeof cur.currentNormal);
  if (any & PCM_ATTR_COLOR) {
    std::memcpy(cur.currentColor, buffer.color[i], sizeof cur.currentColor);
    copyColorIntoMaterials(c.ogl, tracked, buffer.color[i]);
  }
  if (any & PCM_ATTR_INDEX) cur.currentIndex = buffer.colorIndex[i];
  if (any & PCM_ATTR_TEXCOORD)
    std::memcpy(cur.currentTextureCoords, buffer.texCoord[i], sizeof cur.currentTextureCoords);
  if (any & PCM_ATTR_EDGE) cur.edgeFlag = uint8_t(buffer.edgeFlag[i] & 0xFF);
  for (const AttributeGroup &group : kGroups) {
    // Materials that track the colour were already set from this slot's colour above; copying the
    // slot's own material values would overwrite them.
    if (group.source != Source::Material || !(any & group.bits) || (tracked & group.bits)) continue;
    std::memcpy(materialComponent(c.ogl->lighting.materials[group.face], group), slotFloats(buffer, group, i),
                group.count * sizeof(float));
  }
}

// The slot whose values become current: the pending one when attributes
// follow the last vertex, else the last vertex; none when the buffer holds
// neither.
bool writeBackIndex(const PcmVertexBuffer &buffer, uint32_t *i) {
  if (buffer.setBits[buffer.vertexCount] != 0) {
    *i = buffer.vertexCount;
    return true;
  }
  if (buffer.vertexCount == 0) return false;
  *i = buffer.vertexCount - 1;
  return true;
}

// All ones and zero are the neutral starting values for the AND into commonBits and the OR into
// anyBits. Slots after 0 keep their old set bits.
void reset(PcmVertexBuffer &buffer) {
  buffer.primMode = PCM_NO_PRIMITIVE;
  buffer.setBits[0] = 0;
  buffer.commonBits = ~0u;
  buffer.anyBits = 0;
  buffer.vertexCount = 0;
  buffer.ended = buffer.begun = buffer.continued = buffer.loopVertexSaved = 0;
}

} // namespace

void vtPcm_initVertexBuffer(PcmContext *pcm) {
  PcmVertexBuffer &buffer = pcm->buffer;
  // reset clears slot 0 alone, so the remaining slots are cleared once here.
  for (uint32_t s = 0; s < PCM_BUFFER_SLOTS; ++s) buffer.setBits[s] = 0;
  reset(buffer);
  for (uint32_t &capacity : buffer.modeCapacity) capacity = PCM_BUFFER_SLOTS;
  buffer.capacity = PCM_BUFFER_SLOTS;
  pcm->vertexBuffer = &buffer;
}

// The buffer is a member of PcmContext and owns no separate allocation.
void vtPcm_destroyVertexBuffer(void) {}

void vtPcm_propagateAttributes(void) {
  Current c;
  if (current(c)) propagate(*c.pcm->vertexBuffer, c.ogl);
}

void vtPcm_writeBackCurrent(void) {
  Current c;
  uint32_t i;
  if (current(c) && writeBackIndex(*c.pcm->vertexBuffer, &i)) writeBackSlot(c, i);
}

// Writes slot i back whatever the set bits around it say (the full-buffer
// handling of a closing loop vertex uses it).
void vtPcm_writeBackFrom(uint32_t i) {
  Current c;
  if (current(c) && i < PCM_BUFFER_SLOTS) writeBackSlot(c, i);
}

void vtPcm_flushVertices(void) {
  Current c;
  if (!current(c)) return;
  PcmVertexBuffer &buffer = *c.pcm->vertexBuffer;
  const uint32_t pending = buffer.setBits[buffer.vertexCount];
  if (pending) {
    // Pending attributes belong to no vertex yet but must join the masks, or propagation and
    // write-back would miss them. The next slot is cleared so it does not start with stale bits.
    buffer.anyBits |= pending;
    buffer.commonBits &= pending;
    buffer.setBits[buffer.vertexCount + 1] = 0;
  }
  // The XOR leaves attributes that some slots gave and others did not: any 0b111 with common 0b101
  // leaves 0b010. For an empty buffer propagate skips each group, since anyBits is 0.
  if ((buffer.commonBits ^ buffer.anyBits) & PCM_ATTR_PROPAGATED) propagate(buffer, c.ogl);
  if (c.di && (c.di->flags & DI_FLAG_INSIDE_BEGIN) && buffer.ended == 1) vtPcm_assemblePrimitives(&buffer);
  // Comes after assembly, so the closing segment is still drawn, and before write-back, so the
  // appended vertex does not become current.
  if (buffer.loopVertexSaved == 1 && buffer.ended == 1) {
    buffer.loopVertexSaved = 0;
    // Drop the closing vertex glEnd appended to a split loop, so that the
    // application's last vertex becomes current.
    if (buffer.primMode == GL_LINE_STRIP && buffer.vertexCount > 0) {
      --buffer.vertexCount;
      buffer.setBits[buffer.vertexCount] = 0;
    }
  }
  vtPcm_writeBackCurrent();
  // An open primitive keeps its vertices and masks, although its latest values have already been
  // written back.
  if (buffer.begun == 1 && buffer.ended == 0) return;
  reset(buffer);
}

void vtPcm_applyColorMaterial(uint32_t enableFlags, uint32_t attributeFlags) {
  Current c;
  if (!current(c)) return;
  // Flushing first makes the last buffered colour current, and that write-back still tracks by the
  // flags stored in the context. The copy below then uses the flags passed in.
  vtPcm_flushVertices();
  copyColorIntoMaterials(c.ogl, colorMaterialBits(enableFlags, attributeFlags), c.ogl->current.currentColor);
}

void vtPcm_trackCurrentColour(void) {
  Current c;
  if (!current(c)) return;
  const bool on = (c.ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM] & OGL_ENABLE_COLOR_MATERIAL) != 0;
  // Takes the tracking state from the GL enable word and lighting state rather than from the
  // context's cached flags, and does not flush the buffer.
  const uint32_t tracked =
      colorMaterialBits(on ? PCM_EF_COLOR_MATERIAL : 0, colorMaterialAttributeFlags(c.ogl->lighting));
  copyColorIntoMaterials(c.ogl, tracked, c.ogl->current.currentColor);
}

void vtPcm_installImmediateEntries(void) { vtGlob_replaceVertexEntries(vtOcm_apiTemplate.entry); }
