// What the per-vertex entries share: the registers of the geometry
// processor's current attributes, the one-packet writer of the hot path and
// the OpenGL conversions of integer arguments.
#pragma once

#include "ogl_int_colour.h"
#include "dsm_command_stream.h"
#include "dsm_access_modes.h"
#include "dsm_current.h"
#include "ogl_colour_index.h"

#include <GL/gl.h>
#include <bit>
#include <cmath>
#include <cstdint>

enum : uint32_t {
  DSM_END_MARKER = 0xDEADBEEF,
};

// DiPublicContext flags bits glBegin settles: access mode 1 is pending.
inline constexpr uint32_t DSM_FLAG_ACCESS_MODE_PENDING = 0x100;

inline uint32_t dsmWord(float value) { return std::bit_cast<uint32_t>(value); }
inline float dsmFloat(uint32_t word) { return std::bit_cast<float>(word); }

// The context of the per-vertex entries: the single-threaded pointer inline,
// the runtime's current value out of line, so that the hot path keeps its
// arguments in registers.
[[gnu::noinline, gnu::cold]] DsmPrivateContext *dsmCurrentSlow(void);
inline DsmPrivateContext *dsmHotContext(void) {
  if (__builtin_expect(vtOgl_singleThreaded != 0, 1)) return vtDsm_privateContext;
  return dsmCurrentSlow();
}

// One packet of the words given at p; stores the advanced pointer.
template <typename... Words> inline void dsmStorePacket(DsmPrivateContext *c, uint32_t *p, uint32_t address,
                                                         Words... words) {
  p[0] = dsmPacketHeader(sizeof...(Words), address);
  uint32_t i = 1;
  ((p[i++] = uint32_t(words)), ...);
  c->cmdWritePtr = p + 1 + sizeof...(Words);
}

// The packet after a page test that found the page full: out of line, so
// that the common path makes no call and keeps its words in registers.
template <typename... Words>
[[gnu::noinline]] void dsmEmitAfterPageTest(DsmPrivateContext *c, uint32_t address, Words... words) {
  dsmStorePacket(c, vtCorvanDSM_ensureCommandSpace(c, c->cmdWritePtr, 0), address, words...);
}

// One packet of the words given, after the page test, on context c.
template <typename... Words> inline void dsmEmit(DsmPrivateContext *c, uint32_t address, Words... words) {
  uint32_t *p = c->cmdWritePtr;
  if (__builtin_expect(vtCorvanDSM_pageOffset(p) >= DSM_PAGE_PACKET_LIMIT, 0))
    return dsmEmitAfterPageTest(c, address, words...);
  dsmStorePacket(c, p, address, words...);
}

// Conversions. Floating values as they are (doubles rounded to float);
// integer colours and normals by the OpenGL rules: signed (2c + 1)/(2^n - 1),
// unsigned c/(2^n - 1).
inline float dsmNormalised(GLdouble v) { return float(v); }
inline float dsmNormalised(GLfloat v) { return v; }
inline float dsmNormalised(GLbyte v) { return float((2.0 * v + 1.0) * (1.0 / 255.0)); }
inline float dsmNormalised(GLshort v) { return float((2.0 * v + 1.0) * (1.0 / 65535.0)); }
inline float dsmNormalised(GLint v) { return oglIntColourToFloat(v); }
inline float dsmNormalised(GLubyte v) { return float(v * (1.0 / 255.0)); }
inline float dsmNormalised(GLushort v) { return float(v * (1.0 / 65535.0)); }
inline float dsmNormalised(GLuint v) { return float(v * (1.0 / 4294967295.0)); }

// Coordinates: integers by value.
template <typename T> inline float dsmByValue(T v) { return float(v); }

// The byte of a packed colour word for a signed byte: 0 when negative, else
// 2c + 1; an unsigned byte as it is.
inline uint32_t dsmColourByte(GLbyte v) { return v < 0 ? 0u : uint32_t(2 * v + 1); }
inline uint32_t dsmColourByte(GLubyte v) { return v; }

// The index a colour-index context sends as grey: the index itself, which
// the board interpolates and rounds to the nearest at each fragment as it
// does the pipeline's device-coordinate vertices; with the soft-image
// overlay option the nearest index's low 4 bits times 17.
template <typename T> inline float dsmIndexGrey(const DsmPrivateContext *c, T index) {
  if (c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) return float((oglNearestIndex(double(index)) & 0xF) * 17);
  return float(index);
}
