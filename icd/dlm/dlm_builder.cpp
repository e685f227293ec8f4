// The primitive builder: vertex layout, write positions, lay-down, commit,
// record close and the glBegin / glEnd rules that merge and continue
// primitives within one record.
#include "dlm_builder.h"

#include "dlm/dlm_compile_entries.h"
#include "dlm_memory.h"
#include "dlm_services.h"
#include "ogl_error.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstring>

namespace {

// One place of a vertex in stream order: an attribute, or a group whose
// members share the place (texture coordinates, colour, position).
struct Place {
  uint32_t bits;
  uint8_t staging;   // offset of its staging sub-slot
  uint8_t words;     // size of the sub-slot
  uint8_t firstEntry; // its write entries, consecutive
  uint8_t entries;
};

constexpr Place kPlaces[] = {
    {DLM_VF_BACK_COLOR_INDEXES, 20, 3, DLM_WP_BACK_COLOR_INDEXES, 1},
    {DLM_VF_BACK_SHININESS, 23, 1, DLM_WP_BACK_SHININESS, 1},
    {DLM_VF_BACK_EMISSION, 24, 4, DLM_WP_BACK_EMISSION, 1},
    {DLM_VF_BACK_SPECULAR, 28, 4, DLM_WP_BACK_SPECULAR, 1},
    {DLM_VF_BACK_DIFFUSE, 32, 4, DLM_WP_BACK_DIFFUSE, 1},
    {DLM_VF_BACK_AMBIENT, 36, 4, DLM_WP_BACK_AMBIENT, 1},
    {DLM_VF_FRONT_COLOR_INDEXES, 0, 3, DLM_WP_FRONT_COLOR_INDEXES, 1},
    {DLM_VF_FRONT_SHININESS, 3, 1, DLM_WP_FRONT_SHININESS, 1},
    {DLM_VF_FRONT_EMISSION, 4, 4, DLM_WP_FRONT_EMISSION, 1},
    {DLM_VF_FRONT_SPECULAR, 8, 4, DLM_WP_FRONT_SPECULAR, 1},
    {DLM_VF_FRONT_DIFFUSE, 12, 4, DLM_WP_FRONT_DIFFUSE, 1},
    {DLM_VF_FRONT_AMBIENT, 16, 4, DLM_WP_FRONT_AMBIENT, 1},
    {DLM_VF_EDGE_FLAG, 40, 1, DLM_WP_EDGE_FLAG, 1},
    {DLM_VF_TEXCOORD, 41, 4, DLM_WP_TEXCOORD4, 4},
    {DLM_VF_INDEX, 45, 3, DLM_WP_INDEX, 1},
    {DLM_VF_COLOR, 48, 4, DLM_WP_COLOR3, 2},
    {DLM_VF_NORMAL, 52, 3, DLM_WP_NORMAL, 1},
    {DLM_VF_POSITION, 55, 4, DLM_WP_VERTEX2, 3},
};
static_assert(kPlaces[std::size(kPlaces) - 1].staging + 4 == DLM_STAGING_WORDS);

// The place of each write entry, and the bit it marks pending.
constexpr uint8_t kEntryPlace[DLM_WP_ENTRIES] = {6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5,
                                                 12, 13, 13, 13, 13, 14, 15, 15, 16, 17, 17, 17};
constexpr uint32_t kEntryBit[DLM_WP_ENTRIES] = {
    DLM_VF_FRONT_COLOR_INDEXES, DLM_VF_FRONT_SHININESS, DLM_VF_FRONT_EMISSION, DLM_VF_FRONT_SPECULAR,
    DLM_VF_FRONT_DIFFUSE,       DLM_VF_FRONT_AMBIENT,   DLM_VF_BACK_COLOR_INDEXES, DLM_VF_BACK_SHININESS,
    DLM_VF_BACK_EMISSION,       DLM_VF_BACK_SPECULAR,   DLM_VF_BACK_DIFFUSE,    DLM_VF_BACK_AMBIENT,
    DLM_VF_EDGE_FLAG,           DLM_VF_TEXCOORD4,       DLM_VF_TEXCOORD3,       DLM_VF_TEXCOORD2,
    DLM_VF_TEXCOORD1,           DLM_VF_INDEX,           DLM_VF_COLOR3,          DLM_VF_COLOR4,
    DLM_VF_NORMAL,              DLM_VF_VERTEX2,         DLM_VF_VERTEX3,         DLM_VF_VERTEX4};

// Words the place takes in a vertex of format f (group rules for groups).
uint32_t placeWords(const Place &place, DlmVertexFormat f) {
  if (!(f & place.bits)) return 0;
  switch (place.bits) {
  case DLM_VF_TEXCOORD: return dlmTexCoordWords(f);
  case DLM_VF_COLOR: return dlmColorWords(f);
  case DLM_VF_POSITION: return dlmPositionWords(f);
  default: return place.words;
  }
}

} // namespace

uint32_t dlmStagingOffset(DlmWriteEntry entry) { return kPlaces[kEntryPlace[entry]].staging; }
uint32_t dlmStagingWords(DlmWriteEntry entry) { return kPlaces[kEntryPlace[entry]].words; }

void PrimitiveBuilder::reset() {
  pendingFormat = vertexFormat = recordFlags = 0;
  vertexCount = vertexSize = 0;
  recordMode = mergeMode = DLM_NO_MODE;
  recordStart = cursor = section = nullptr;
  roomWords = 0;
  beginVertices = DLM_NO_MODE;
  resetWritePositions();
}

void PrimitiveBuilder::resetWritePositions() {
  for (int e = 0; e < DLM_WP_ENTRIES; ++e) {
    const Place &place = kPlaces[kEntryPlace[e]];
    writePos[e] = staging + place.staging;
    writeWords[e] = place.words;
  }
}

void PrimitiveBuilder::store(DlmWriteEntry entry, const uint32_t *words) {
  const Place &place = kPlaces[kEntryPlace[entry]];
  uint32_t *at = writePos[entry];
  const uint32_t inPlace = writeWords[entry];
  for (uint32_t i = 0; i < inPlace; ++i) at[i] = words[i];
  // What the vertex layout has no room for waits in staging, so a record
  // laid out anew later gets the form's whole value.
  for (uint32_t i = inPlace; i < place.words; ++i) staging[place.staging + i] = words[i];
  pendingFormat |= kEntryBit[entry];
}

// Aims the entries of every place of format at the open slot.
void PrimitiveBuilder::aimAtOpenSlot(DlmVertexFormat format) {
  uint32_t offset = 0;
  for (const Place &place : kPlaces) {
    const uint32_t words = placeWords(place, format);
    if (!words) continue;
    for (uint32_t e = place.firstEntry; e < uint32_t(place.firstEntry + place.entries); ++e) {
      writePos[e] = cursor + offset;
      writeWords[e] = uint8_t(words);
    }
    offset += words;
  }
}

bool PrimitiveBuilder::openDataBlock() {
  ListBlock *block = dlm->dataPool->getBlock(DLM_DATA_BLOCK_MIN);
  if (!block) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    reset();
    return false;
  }
  // The block being left keeps what it holds.
  if (dlm->dataCurrent && cursor) dlm->dataCurrent->writePtr = reinterpret_cast<uint8_t *>(cursor);
  BlockPool::pushBlock(dlm->dataCurrent, block);
  recordStart = cursor = reinterpret_cast<uint32_t *>(block->writePtr);
  roomWords = block->room() / 4;
  section = nullptr;
  return true;
}

void PrimitiveBuilder::writeSectionHeader(uint32_t kind) {
  section = cursor;
  cursor[0] = kind;
  cursor[1] = DLM_SECTION_HEADER_WORDS;
  cursor += DLM_SECTION_HEADER_WORDS;
  roomWords -= DLM_SECTION_HEADER_WORDS;
}

void PrimitiveBuilder::layDownVertex() {
  if (roomWords < DLM_VERTEX_ROOM) {
    if (!openDataBlock()) return;
    writeSectionHeader(0);
  }
  uint32_t offset = 0;
  for (const Place &place : kPlaces) {
    const uint32_t words = placeWords(place, pendingFormat);
    std::memcpy(cursor + offset, staging + place.staging, words * sizeof(uint32_t));
    offset += words;
  }
  vertexFormat = pendingFormat;
  recordFlags |= pendingFormat;
  vertexSize = offset;
}

void PrimitiveBuilder::saveOpenSlot() {
  // Whole groups: a group written in another form than the one laid out is
  // saved too, its words beyond the layout already wait in staging.
  for (const Place &place : kPlaces) {
    if (!(pendingFormat & place.bits) || !(vertexFormat & place.bits)) continue;
    const uint32_t *from = writePos[place.firstEntry];
    uint32_t *to = staging + place.staging;
    if (from != to) std::memmove(to, from, placeWords(place, vertexFormat) * sizeof(uint32_t));
  }
}

void PrimitiveBuilder::moveOpenSlot() {
  uint32_t offset = 0;
  for (const Place &place : kPlaces) {
    const uint32_t words = placeWords(place, pendingFormat);
    std::memcpy(cursor + offset, staging + place.staging, words * sizeof(uint32_t));
    offset += words;
  }
  aimAtOpenSlot(pendingFormat);
}

void PrimitiveBuilder::commitVertex() {
  const DlmVertexFormat mask = pendingFormat;
  pendingFormat = 0;
  ++vertexCount;
  if (beginVertices != DLM_NO_MODE) ++beginVertices;
  cursor += vertexSize;
  roomWords -= vertexSize;
  if (roomWords < vertexSize) closeRecord();
  else aimAtOpenSlot(mask);
}

void PrimitiveBuilder::matchVertexFormat() {
  if (pendingFormat == vertexFormat) return;
  if (vertexFormat != 0) {
    saveOpenSlot();
    closeRecord();
  }
  layDownVertex();
}

void PrimitiveBuilder::flushPendingAttributes() {
  if (!pendingFormat) return;
  matchVertexFormat();
  if (!pendingFormat) return; // no data block: the entry is dropped
  pendingFormat = 0;
  cursor += vertexSize;
  roomWords -= vertexSize;
  vertexCount = 1;
}

void PrimitiveBuilder::closeRecord() {
  if (section) section[1] = uint32_t(cursor - section);
  vtDlm_recordPackedPrimitive(dlm, recordMode, recordFlags, uint32_t(cursor - recordStart), vertexSize, recordStart);
  recordStart = cursor;
  vertexFormat = recordFlags = 0;
  recordMode = mergeMode;
  mergeMode = DLM_NO_MODE;
  vertexCount = vertexSize = 0;
  section = nullptr;
  if (roomWords >= DLM_SECTION_HEADER_WORDS) writeSectionHeader(0);
  resetWritePositions();
}

void PrimitiveBuilder::flushAndClose() {
  flushPendingAttributes();
  closeRecord();
}

void PrimitiveBuilder::releaseDataBlock() {
  if (!roomWords || !dlm->dataCurrent) return;
  dlm->dataCurrent->writePtr = reinterpret_cast<uint8_t *>(recordStart);
  dlm->dataPool->trimBlock(dlm->dataCurrent, dlm->dataCurrent);
  recordStart = cursor = section = nullptr;
  roomWords = 0;
}

void PrimitiveBuilder::begin(uint32_t mode) {
  const bool nested = beginVertices != DLM_NO_MODE;
  // Continue: an independent primitive ended softly goes on.
  if (mergeMode == mode) {
    recordFlags &= ~uint32_t(DLM_VF_END_MARK);
    beginVertices = 0;
    return;
  }
  // Merge: a new primitive of the record's mode as a new section.
  if (recordMode == mode && (recordFlags & DLM_VF_END_MARK) && !pendingFormat && mode <= GL_POLYGON &&
      roomWords >= DLM_VERTEX_ROOM) {
    if (section) section[1] = uint32_t(cursor - section);
    pendingFormat = vertexFormat;
    saveOpenSlot();
    resetWritePositions();
    writeSectionHeader(DLM_SECTION_NEW_PRIMITIVE | mode);
    moveOpenSlot();
    pendingFormat = 0;
    mergeMode = DLM_NO_MODE;
    recordFlags &= ~uint32_t(DLM_VF_END_MARK);
    beginVertices = 0;
    return;
  }
  closeOpenPrimitive();
  mergeMode = DLM_NO_MODE;
  recordFlags = DLM_VF_BEGIN_MARK;
  recordMode = mode;
  // A glBegin inside an open primitive fails at replay as it does at once;
  // the vertices that follow belong to the first primitive, so its count is
  // unknown here and no soft end may join it to the next one.
  beginVertices = nested ? uint32_t(DLM_NO_MODE) : 0;
}

void PrimitiveBuilder::end() {
  const uint32_t n = beginVertices;
  beginVertices = DLM_NO_MODE;
  // Attributes given after the last vertex replay before this glEnd, as
  // they were called: they are laid down first (in a record of their own
  // when the layout changes) and the end mark goes on the record that closes
  // last, which no later primitive can join.
  if (pendingFormat) {
    flushPendingAttributes();
    recordFlags |= DLM_VF_END_MARK;
    closeRecord();
    return;
  }
  const bool soft = n != DLM_NO_MODE && (recordMode == GL_POINTS || (recordMode == GL_LINES && n % 2 == 0) ||
                                         (recordMode == GL_TRIANGLES && n % 3 == 0) ||
                                         (recordMode == GL_QUADS && n % 4 == 0));
  if (soft) {
    mergeMode = recordMode;
    recordFlags |= DLM_VF_END_MARK;
    return;
  }
  if (recordFlags & DLM_VF_END_MARK) {
    // A second glEnd: the ended record closes and the extra glEnd gets a
    // record of its own, so that replay raises its error as the call did.
    flushAndClose();
    recordFlags = DLM_VF_END_MARK;
    flushAndClose();
    return;
  }
  if ((recordFlags & DLM_VF_BEGIN_MARK)) {
    mergeMode = DLM_NO_MODE;
    recordFlags |= DLM_VF_END_MARK;
    return;
  }
  recordFlags |= DLM_VF_END_MARK;
  closeRecord();
}

void PrimitiveBuilder::vertex() {
  matchVertexFormat();
  if (pendingFormat) commitVertex(); // else no data block: the vertex is dropped
}
