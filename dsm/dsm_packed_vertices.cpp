// Bulk vertices of device-direct mode: the packed data of display-list
// primitives, client arrays (one element, a range, an index list) and
// interleaved arrays, sent as data packets of the loaded vertex format; and
// the replay of formats the processor program cannot take.
#include "dlm_device_images.h"
#include "dsm_immediate_table.h"
#include "dsm_vertex_formats.h"
#include "dsm_vertex_packets.h"

#include <cstring>
#include <memory>
#include <new>

// From the client driver; absent where the module is linked without it,
// and then no image is kept.
#pragma weak vtDlm_deviceImage
#pragma weak vtDlm_keepDeviceImage

namespace {

// Where each attribute of a vertex of one format starts (-1: absent), in
// the storage order.
struct VertexLayout {
  int material[2][6] = {{-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}}; // front, back: indexes, shininess, emission, specular, diffuse, ambient
  int edgeFlag = -1, texCoord = -1, texWords = 0, index = -1, colour = -1, colourWords = 0, normal = -1;
  uint32_t colourBits = 0;
};

constexpr uint32_t kMaterialWords[6] = {3, 1, 4, 4, 4, 4};
constexpr GLenum kMaterialNames[6] = {GL_COLOR_INDEXES, GL_SHININESS, GL_EMISSION, GL_SPECULAR, GL_DIFFUSE,
                                      GL_AMBIENT};

VertexLayout layoutOf(uint32_t format) {
  VertexLayout l;
  int at = 0;
  for (int face = 1; face >= 0; --face)
    for (int row = 0; row < 6; ++row)
      if (format & (0x80000u >> row) << (face ? 6 : 0)) {
        l.material[face][row] = at;
        at += int(kMaterialWords[row]);
      }
  if (format & DSM_FMT_EDGE_FLAG) l.edgeFlag = at++;
  l.texWords = (format & 0x1000) ? 4 : (format & 0x800) ? 3 : (format & 0x400) ? 2 : (format & 0x200) ? 1 : 0;
  if (l.texWords) l.texCoord = at, at += l.texWords;
  if (format & DSM_FMT_INDEX) l.index = at, at += 3;
  l.colourBits = format & (DSM_FMT_COLOUR3 | DSM_FMT_COLOUR4 | DSM_FMT_COLOUR3UB | DSM_FMT_COLOUR4UB);
  l.colourWords = (format & DSM_FMT_COLOUR4) ? 4 : (format & DSM_FMT_COLOUR3) ? 3 : l.colourBits ? 1 : 0;
  if (l.colourWords) l.colour = at, at += l.colourWords;
  if (format & DSM_FMT_NORMAL) l.normal = at;
  return l;
}

template <typename Fn> Fn entry(const DsmPrivateContext *c, int index) {
  return reinterpret_cast<Fn>(c->immediateTable[index]);
}

// A colour (or index) as floats red, green, blue, alpha.
void colourOf(const VertexLayout &l, const uint32_t *v, float rgba[4]) {
  const uint32_t *w = v + l.colour;
  if (l.colourBits & (DSM_FMT_COLOUR3UB | DSM_FMT_COLOUR4UB)) {
    uint8_t bytes[4];
    std::memcpy(bytes, w, 4);
    for (int i = 0; i < 4; ++i) rgba[i] = bytes[i] / 255.0f;
    if (l.colourBits & DSM_FMT_COLOUR3UB) rgba[3] = 1.0f;
    return;
  }
  for (int i = 0; i < 4; ++i) rgba[i] = i < l.colourWords ? dsmFloat(w[i]) : 1.0f;
}

// What the processor program skipped of the last vertex: the colour or
// index the context's mode does not use, material alphas, colour indexes.
void latchLastVertex(DsmPrivateContext *c, uint32_t format, const uint32_t *v) {
  const VertexLayout l = layoutOf(format);
  if (c->colourMode == DSM_COLOUR_INDEX) {
    if (l.colour >= 0) colourOf(l, v, c->shadowColour);
  } else if (l.index >= 0) {
    c->shadowIndex = dsmFloat(v[l.index + 2]);
  }
  for (int face = 0; face < 2; ++face) {
    const int *m = l.material[face];
    if (m[0] >= 0) {
      float *indexes = face == 0 ? c->shadowFrontIndexes : c->shadowBackIndexes;
      for (int i = 0; i < 3; ++i) indexes[i] = dsmFloat(v[m[0] + i]);
    }
    if (m[5] >= 0) c->shadowMaterialAlpha[0 + face] = dsmFloat(v[m[5] + 3]);
    if (m[3] >= 0) c->shadowMaterialAlpha[2 + face] = dsmFloat(v[m[3] + 3]);
    if (m[2] >= 0) c->shadowMaterialAlpha[4 + face] = dsmFloat(v[m[2] + 3]);
  }
}

// A format without a vertex: the last vertex's attributes through the
// context's own per-vertex entries, walking back from the end of the vertex.
void applyAttributes(DsmPrivateContext *c, uint32_t format, const uint32_t *v) {
  const VertexLayout l = layoutOf(format);
  const auto floats = [](const uint32_t *w) { return reinterpret_cast<const GLfloat *>(w); };
  if (l.normal >= 0) entry<OcmFn_glNormal3fv>(c, OCM_IDX_glNormal3fv)(floats(v + l.normal));
  if (l.colourBits & DSM_FMT_COLOUR4)
    entry<OcmFn_glColor4fv>(c, OCM_IDX_glColor4fv)(floats(v + l.colour));
  else if (l.colourBits & DSM_FMT_COLOUR3)
    entry<OcmFn_glColor3fv>(c, OCM_IDX_glColor3fv)(floats(v + l.colour));
  else if (l.colourBits & DSM_FMT_COLOUR4UB)
    entry<OcmFn_glColor4ubv>(c, OCM_IDX_glColor4ubv)(reinterpret_cast<const GLubyte *>(v + l.colour));
  else if (l.colourBits & DSM_FMT_COLOUR3UB)
    entry<OcmFn_glColor3ubv>(c, OCM_IDX_glColor3ubv)(reinterpret_cast<const GLubyte *>(v + l.colour));
  if (l.index >= 0) entry<OcmFn_glIndexfv>(c, OCM_IDX_glIndexfv)(floats(v + l.index + 2));
  static constexpr int kTexCoord[4] = {OCM_IDX_glTexCoord1fv, OCM_IDX_glTexCoord2fv, OCM_IDX_glTexCoord3fv,
                                       OCM_IDX_glTexCoord4fv};
  if (l.texWords) entry<OcmFn_glTexCoord1fv>(c, kTexCoord[l.texWords - 1])(floats(v + l.texCoord));
  if (l.edgeFlag >= 0) {
    const GLboolean flag = GLboolean(v[l.edgeFlag] & 0xFF);
    entry<OcmFn_glEdgeFlagv>(c, OCM_IDX_glEdgeFlagv)(&flag);
  }
  for (int face = 0; face < 2; ++face)
    for (int row = 5; row >= 0; --row)
      if (l.material[face][row] >= 0)
        vtCorvanDSM_glMaterialfv(face == 0 ? GL_FRONT : GL_BACK, kMaterialNames[row],
                                 floats(v + l.material[face][row]));
}

// The nine words at a primitive boundary of packed data.
void boundaryBlock(DsmPrivateContext *c, uint32_t mode) {
  const DiPublicContext *di = vtCorvanDSM_currentDi();
  uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
  p[0] = dsmPacketHeader(1, BOARD_REG_END);
  p[1] = DSM_END_MARKER;
  p[2] = dsmPacketHeader(2, c->formatSelectRegister);
  p[3] = c->formatSelectData;
  p[4] = 0;
  const bool pending = di && (di->flags & 0x200000);
  p[5] = pending ? 0x08E00120 : 0;
  p[6] = pending ? 2 : 0;
  p[7] = c->beginWords[2 * mode];
  p[8] = c->beginWords[2 * mode + 1];
  c->cmdWritePtr = p + 9;
}

// Calls each(words, vertexCount) for every section, after its boundary
// block when it starts a primitive. Sections that run past the data end the
// walk.
template <typename Each> void walkSections(DsmPrivateContext *c, const GLuint *data, GLuint numWords, GLuint size,
                                           Each each) {
  for (GLuint at = 0; at + 2 <= numWords;) {
    const uint32_t kind = data[at], length = data[at + 1];
    if (length < 2 || length > numWords - at) return;
    if ((kind & 0x80000000u) && (kind & 0xF) < DSM_BEGIN_MODES) boundaryBlock(c, kind & 0xF);
    each(data + at + 2, (length - 2) / size);
    at += length;
  }
}

// The image of a section's packets kept with its display list, made at
// the section's first replay with this format and data address; null when
// the section is too short for runs or no image can be kept.
const uint32_t *sectionImage(DsmPrivateContext *c, void *list, const GLuint *words, GLuint count, GLuint size) {
  const uint32_t imageWords = vtCorvanDSM_vertexImageWords(c, count, size);
  if (!list || !imageWords || !vtDlm_deviceImage || !vtDlm_keepDeviceImage) return nullptr;
  const uint32_t key = dsmPacketHeader(c->packetWords, c->dataAddress);
  uint32_t kept = 0;
  if (const uint32_t *image = vtDlm_deviceImage(list, words, key, &kept)) return kept == imageWords ? image : nullptr;
  const std::unique_ptr<uint32_t[]> image(new (std::nothrow) uint32_t[imageWords]);
  if (!image) return nullptr;
  vtCorvanDSM_vertexImage(c, words, count, size, image.get());
  return vtDlm_keepDeviceImage(list, words, key, image.get(), imageWords);
}

} // namespace

void vtCorvanDSM_packedCopy(GLuint format, GLuint vertexCount, GLuint wordsPerVertex, const GLuint *data) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c || !vertexCount || !wordsPerVertex) return;
  if ((c->loadedFormat & ~DSM_FORMAT_UNRUNNABLE) != format) vtCorvanDSM_programVertexFormat(c, format);
  if (!(format & DSM_FMT_VERTEX_BITS)) {
    applyAttributes(c, format, data + (vertexCount - 1) * wordsPerVertex);
    return;
  }
  vtCorvanDSM_sendVertexData(c, data, vertexCount, wordsPerVertex);
  if (c->loadedFormat & DSM_FORMAT_UNRUNNABLE)
    latchLastVertex(c, format, data + (vertexCount - 1) * wordsPerVertex);
}

void vtCorvanDSM_packedVertices(GLuint format, GLuint numWords, GLuint size, const GLuint *data, void *list) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c || size == 0 || !data) return;
  if (format != c->loadedFormat) vtCorvanDSM_programVertexFormat(c, format);
  if (!(c->loadedFormat & DSM_FORMAT_UNRUNNABLE)) {
    walkSections(c, data, numWords, size, [&](const GLuint *words, GLuint count) {
      vtCorvanDSM_sendVertexData(c, words, count, size, sectionImage(c, list, words, count, size));
    });
    return;
  }
  const GLuint *last = nullptr;
  const bool attributesOnly = !(format & DSM_FMT_VERTEX_BITS);
  walkSections(c, data, numWords, size, [&](const GLuint *words, GLuint count) {
    if (count) last = words + (count - 1) * size;
    if (!attributesOnly) vtCorvanDSM_sendVertexData(c, words, count, size);
  });
  if (!last) return;
  if (attributesOnly)
    applyAttributes(c, format, last);
  else
    latchLastVertex(c, format, last);
}
