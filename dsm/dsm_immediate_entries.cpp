// The per-vertex entries of device-direct mode: one packet each into the
// command stream (vertex, normal, colour, texture coordinates, edge flag,
// colour index as grey), the latch-only colour and index variants that keep
// what the board does not, and glBegin and glEnd.
#include "dsm_immediate_table.h"
#include "api/ocm_type_families.h"
#include "dsm_predraw.h"
#include "dsm_vertex_formats.h"
#include "dsm_vertex_packets.h"

// Turns each per-vertex GL call straight into a board packet, without storing vertices. The macros
// expand the type tables into scalar and pointer entry points, and both forms pass an array to the
// same template writer, where size and type are resolved at compile time. The nop_ entries emit
// nothing and just update shadow fields in the context. glBegin settles pending state before it
// opens a primitive and glEnd closes it; the two share the inside-begin flag, which the vertex
// writers do not test.
DsmPrivateContext *dsmCurrentSlow(void) { return vtCorvanDSM_current(); }

namespace {

// Parameter lists and argument arrays of the sizes 1-4.
#define DSM_PARAMS1(T) T a
#define DSM_PARAMS2(T) T a, T b
#define DSM_PARAMS3(T) T a, T b, T c
#define DSM_PARAMS4(T) T a, T b, T c, T d
// The names a to d must match the parameter lists above, because DSM_FORM builds its array from
// both.
#define DSM_ARGS1 a
#define DSM_ARGS2 a, b
#define DSM_ARGS3 a, b, c
#define DSM_ARGS4 a, b, c, d

// Two-component vertices share the three-component register with z filled in as 0, so (3, 4) goes
// out as 3, 4, 0. Just the four-component form sends a w.
template <int N, typename T> inline void vertexPacket(const T *v) {
  DsmPrivateContext *c = dsmHotContext();
  if constexpr (N == 2)
    dsmEmit(c, BOARD_REG_VERTEX3, dsmWord(dsmByValue(v[0])), dsmWord(dsmByValue(v[1])), 0u);
  else if constexpr (N == 3)
    dsmEmit(c, BOARD_REG_VERTEX3, dsmWord(dsmByValue(v[0])), dsmWord(dsmByValue(v[1])), dsmWord(dsmByValue(v[2])));
  else
    dsmEmit(c, BOARD_REG_VERTEX4, dsmWord(dsmByValue(v[0])), dsmWord(dsmByValue(v[1])), dsmWord(dsmByValue(v[2])),
            dsmWord(dsmByValue(v[3])));
}

// Missing coordinates take the GL defaults: one component is sent as (s, 0), and three use the
// four-component register with q = 1.
template <int N, typename T> inline void texCoordPacket(const T *v) {
  DsmPrivateContext *c = dsmHotContext();
  if constexpr (N == 1)
    dsmEmit(c, BOARD_REG_TEXCOORD2, dsmWord(dsmByValue(v[0])), 0u);
  else if constexpr (N == 2)
    dsmEmit(c, BOARD_REG_TEXCOORD2, dsmWord(dsmByValue(v[0])), dsmWord(dsmByValue(v[1])));
  else if constexpr (N == 3)
    dsmEmit(c, BOARD_REG_TEXCOORD4, dsmWord(dsmByValue(v[0])), dsmWord(dsmByValue(v[1])), dsmWord(dsmByValue(v[2])),
            dsmWord(1.0f));
  else
    dsmEmit(c, BOARD_REG_TEXCOORD4, dsmWord(dsmByValue(v[0])), dsmWord(dsmByValue(v[1])), dsmWord(dsmByValue(v[2])),
            dsmWord(dsmByValue(v[3])));
}

// N goes unused in the body but must stay, since DSM_FORM names the writer with a size.
template <int N, typename T> inline void normalPacket(const T *v) {
  dsmEmit(dsmHotContext(), BOARD_REG_NORMAL, dsmWord(dsmNormalised(v[0])), dsmWord(dsmNormalised(v[1])),
          dsmWord(dsmNormalised(v[2])));
}

// Bytes go packed into one word; every other type as floats.
template <int N, typename T> inline void colourPacket(const T *v) {
  DsmPrivateContext *c = dsmHotContext();
  if constexpr (std::is_same_v<T, GLbyte> || std::is_same_v<T, GLubyte>) {
    // The first component lands in the top byte: converted bytes 0x11, 0x22, 0x33 and 0x44 make
    // 0x11223344. The three-component form leaves the low byte 0.
    const uint32_t rgb = dsmColourByte(v[0]) << 24 | dsmColourByte(v[1]) << 16 | dsmColourByte(v[2]) << 8;
    if constexpr (N == 3)
      dsmEmit(c, BOARD_REG_PACKED_RGB, rgb);
    else
      dsmEmit(c, BOARD_REG_PACKED_RGBA, rgb | dsmColourByte(v[3]));
  } else if constexpr (N == 3) {
    dsmEmit(c, BOARD_REG_COLOUR3, dsmWord(dsmNormalised(v[0])), dsmWord(dsmNormalised(v[1])),
            dsmWord(dsmNormalised(v[2])));
  } else {
    dsmEmit(c, BOARD_REG_COLOUR4, dsmWord(dsmNormalised(v[0])), dsmWord(dsmNormalised(v[1])),
            dsmWord(dsmNormalised(v[2])), dsmWord(dsmNormalised(v[3])));
  }
}

// Latch-only colour: the shadow takes the converted colour, alpha 1 for the
// three-component forms.
template <int N, typename T> inline void colourLatch(const T *v) {
  DsmPrivateContext *c = dsmHotContext();
  for (int i = 0; i < 3; ++i) c->shadowColour[i] = dsmNormalised(v[i]);
  // The index is N - 1 rather than 3 because this expression is also compiled for N = 3, where
  // v[3] would lie past the array.
  c->shadowColour[3] = N == 4 ? dsmNormalised(v[N - 1]) : 1.0f;
}

template <int N, typename T> inline void indexPacket(const T *v) {
  DsmPrivateContext *c = dsmHotContext();
  // The index is converted once and the same word serves as red, green and blue.
  const uint32_t grey = dsmWord(dsmIndexGrey(c, v[0]));
  dsmEmit(c, BOARD_REG_COLOUR3, grey, grey, grey);
}

// Keeps the index as a plain float, without the grey conversion that indexPacket applies.
template <int N, typename T> inline void indexLatch(const T *v) { dsmHotContext()->shadowIndex = float(v[0]); }

} // namespace

// The scalar and vector forms of one stem, size and type through a writer.
#define DSM_FORM(prefix, stem, size, suffix, T, writer)                                                      \
  void prefix##stem##size##suffix(DSM_PARAMS##size(T)) {                                                     \
    const T v[] = {DSM_ARGS##size};                                                                          \
    writer<size>(v);                                                                                         \
  }                                                                                                          \
  void prefix##stem##size##suffix##v(const T *v) { writer<size>(v); }

// One family member: X(suffix, type, prefix, stem, size, writer) for the
// families of the API table.
#define DSM_MEMBER(suffix, T, prefix, stem, size, writer) DSM_FORM(prefix, stem, size, suffix, T, writer)

// glIndex has no size in its name.
#define DSM_INDEX_MEMBER(suffix, T, prefix, writer)                                                          \
  void prefix##glIndex##suffix(T a) { writer<1>(&a); }                                                       \
  void prefix##glIndex##suffix##v(const T *v) { writer<1>(v); }

// Each line defines two functions per type in its table. For a suffix f, size 2 yields
// vtCorvanDSM_glVertex2f and vtCorvanDSM_glVertex2fv; the size also selects the parameter list and
// the writer's N.
OCM_COORD_TYPES(DSM_MEMBER, vtCorvanDSM_, glVertex, 2, vertexPacket)
OCM_COORD_TYPES(DSM_MEMBER, vtCorvanDSM_, glVertex, 3, vertexPacket)
OCM_COORD_TYPES(DSM_MEMBER, vtCorvanDSM_, glVertex, 4, vertexPacket)
OCM_COORD_TYPES(DSM_MEMBER, vtCorvanDSM_, glTexCoord, 1, texCoordPacket)
OCM_COORD_TYPES(DSM_MEMBER, vtCorvanDSM_, glTexCoord, 2, texCoordPacket)
OCM_COORD_TYPES(DSM_MEMBER, vtCorvanDSM_, glTexCoord, 3, texCoordPacket)
OCM_COORD_TYPES(DSM_MEMBER, vtCorvanDSM_, glTexCoord, 4, texCoordPacket)
OCM_NORMAL_TYPES(DSM_MEMBER, vtCorvanDSM_, glNormal, 3, normalPacket)
OCM_COLOR_TYPES(DSM_MEMBER, vtCorvanDSM_, glColor, 3, colourPacket)
OCM_COLOR_TYPES(DSM_MEMBER, vtCorvanDSM_, glColor, 4, colourPacket)
OCM_COLOR_TYPES(DSM_MEMBER, vtCorvanDSM_nop_, glColor, 3, colourLatch)
OCM_COLOR_TYPES(DSM_MEMBER, vtCorvanDSM_nop_, glColor, 4, colourLatch)
OCM_INDEX_TYPES(DSM_INDEX_MEMBER, vtCorvanDSM_, indexPacket)
OCM_INDEX_TYPES(DSM_INDEX_MEMBER, vtCorvanDSM_nop_, indexLatch)

void vtCorvanDSM_glEdgeFlag(GLboolean flag) { dsmEmit(dsmHotContext(), BOARD_REG_EDGE_FLAG, uint32_t(flag)); }
void vtCorvanDSM_glEdgeFlagv(const GLboolean *flag) { vtCorvanDSM_glEdgeFlag(*flag); }

void vtCorvanDSM_glBegin(GLenum mode) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (!c || !di) return;
  // A nested begin records an error and returns before any state or packet is touched.
  if (di->flags & DI_FLAG_INSIDE_BEGIN) {
    di->allocServices.setErrorService(GL_INVALID_OPERATION);
    return;
  }
  // GL_POLYGON is the highest primitive mode, so this test also bounds the beginWords index below.
  if (mode > GL_POLYGON) {
    di->allocServices.setErrorService(GL_INVALID_ENUM);
    return;
  }
  // Pending state is applied before the begin words are written, so its packets precede the
  // primitive they affect.
  if (di->flags & DSM_PENDING_AT_BEGIN) vtCorvanDSM_applyPendingDrawState(c, di, DSM_PENDING_AT_BEGIN, mode);
  if (di->flags & DSM_FLAG_ACCESS_MODE_PENDING) vtCorvanDSM_setAccessMode(c, 1);
  di->flags |= DI_FLAG_INSIDE_BEGIN;
  // Space is requested after the pending work, which may itself have moved cmdWritePtr.
  uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
  // Each mode owns two consecutive words: GL_TRIANGLES, which is 4, uses entries 8 and 9.
  p[0] = c->beginWords[2 * mode];
  p[1] = c->beginWords[2 * mode + 1];
  c->cmdWritePtr = p + 2;
}

void vtCorvanDSM_glEnd(void) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (!c || !di) return;
  // An end without a begin records an error and writes nothing.
  if (!(di->flags & DI_FLAG_INSIDE_BEGIN)) {
    di->allocServices.setErrorService(GL_INVALID_OPERATION);
    return;
  }
  di->flags &= ~DI_FLAG_INSIDE_BEGIN;
  uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
  p[0] = dsmPacketHeader(1, BOARD_REG_END);
  p[1] = DSM_END_MARKER;
  // The select packet's header and its first data word twice, then the
  // trailing word.
  p[2] = dsmPacketHeader(2, c->formatSelectRegister);
  // This is the word the geometry writers maintain, so the end of a primitive resends its current
  // value.
  p[3] = c->formatSelectData;
  p[4] = c->formatSelectData;
  p[5] = c->formatSelectTrailer;
  // Two words of end packet and four of select packet make the six.
  c->cmdWritePtr = p + 6;
}
