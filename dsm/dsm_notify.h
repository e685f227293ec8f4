// The state-change notifications the client driver sends after it changed
// GL state (raster, fragment, pixel, buffer selection, clear values), and
// glClear and glAccum. A notification records its kind for the deferred
// validation and rewrites at once the board registers that follow from the
// state; clears, accumulation and the scissor go to the kernel module.
#pragma once

#include "di_public_context.h"
#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_dirty_groups.h"
#include "dsm_private_context.h"
#include "ogl_context.h"

#include <GL/gl.h>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

// DiPublicContext flags bits the notifications set and clear.
enum : uint32_t {
  DSM_FLAG_ACCESS_MODES_PENDING = 0x1F00, // access modes 1-5 must be set up again
  DSM_FLAG_LINE_STIPPLE = 0x200000,
  DSM_FLAG_LINE_MODE_FACE = 0x400000,
  DSM_FLAG_BLEND_ALPHA_CHANGED = 0x800000,
};

// The slots.
void vtCorvanDSM_rasterStateChanged(uint32_t kind);   // 154
void vtCorvanDSM_fragmentStateChanged(uint32_t kind); // 155
void vtCorvanDSM_pixelStateChanged(uint32_t kind);    // 156
void vtCorvanDSM_bufferSelectChanged(uint32_t kind);  // 157
void vtCorvanDSM_clearValuesChanged(uint32_t kind);   // 158
void vtCorvanDSM_clear(GLbitfield mask);              // 164
void vtCorvanDSM_accum(GLenum op, GLfloat value);     // 104

// Sends the point size the board draws (the GL size as the board takes
// it, limited while points are smoothed) to the two point size registers
// alone.
void vtCorvanDSM_writeBoardPointSize(DsmPrivateContext *context);

// ORs the kernel module's occlusion answer into occlusionResult, where it
// stays until the occlusion query reads and clears it.
void vtCorvanDSM_refreshOcclusionResult(DsmPrivateContext *context);

// What a handler works on: the calling thread's private context, its GL
// state and its DiPublicContext.
struct DsmNotifyScope {
  DsmPrivateContext *c;
  const OglContext *gl;
  DiPublicContext *di;
};
// False when the thread has no context to notify.
inline bool dsmNotifyScope(DsmNotifyScope &scope) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  scope.c = vtCorvanDSM_current();
  scope.gl = record ? record->oglContext : nullptr;
  scope.di = record ? record->diPublicContext : nullptr;
  return scope.c && scope.gl && scope.di;
}

// Records kind in a group's dirty words; kinds a word cannot hold mark
// nothing.
inline bool dsmMarkKind(DsmPrivateContext *c, uint32_t group, uint32_t &kinds, uint32_t kind) {
  if (kind >= 32) return false;
  c->dirtyGroups |= group;
  kinds |= 1u << kind;
  return true;
}

inline uint32_t dsmBits(float value) { return std::bit_cast<uint32_t>(value); }
inline float dsmFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t dsmSetBits(uint32_t word, uint32_t bits, bool on) { return on ? word | bits : word & ~bits; }
inline uint32_t dsmSetField(uint32_t word, uint32_t mask, uint32_t shift, uint32_t value) {
  return (word & ~mask) | ((value << shift) & mask);
}
// The alpha-test control word: the function (GL's low three bits) and the
// reference in steps of 1/65280, the precision at which the board compares
// a fragment's alpha with it.
enum : uint32_t {
  DSM_ALPHA_FUNCTION_MASK = 0x70000,
  DSM_ALPHA_FUNCTION_SHIFT = 16,
  DSM_ALPHA_REFERENCE_MASK = 0xFFFF,
};
inline constexpr float kDsmAlphaReferenceSteps = 65280.0f;

// A float truncated toward zero; NaN gives 0 and values beyond the range
// saturate.
inline int64_t dsmTruncate(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.0e18f) return INT64_MAX;
  if (value <= -9.0e18f) return INT64_MIN;
  return int64_t(value);
}

// A run of packets written after one page test, which leaves room for 33
// words; end() stores the write pointer.
struct DsmPacketRun {
  DsmPrivateContext *c;
  uint32_t *p;
  explicit DsmPacketRun(DsmPrivateContext *context)
      : c(context), p(vtCorvanDSM_packetSpace(context, context->cmdWritePtr)) {}
  void packet(uint32_t address, std::initializer_list<uint32_t> words) {
    *p++ = dsmPacketHeader(uint32_t(words.size()), address);
    for (uint32_t w : words) *p++ = w;
  }
  void word(uint32_t w) { *p++ = w; }
  void end() { c->cmdWritePtr = p; }
};

struct DsmRegisterValue {
  uint32_t address, value;
};
// One-word registers written as one run.
inline void dsmWriteRegisters(DsmPrivateContext *c, std::initializer_list<DsmRegisterValue> registers) {
  DsmPacketRun run(c);
  for (const DsmRegisterValue &r : registers) run.packet(r.address, {r.value});
  run.end();
}

// The buffer format code of the context's frame buffer (bits 16-21 of the
// draw-buffer word).
inline uint32_t dsmBufferFormatCode(const DsmPrivateContext *c) { return (c->drawBufferWord >> 16) & 0x3F; }

using DsmNotifyHandler = void (*)(const DsmNotifyScope &);

// Runs one handler; one that wrote packets ends with the 8-byte rule.
inline void dsmRunHandler(DsmNotifyHandler handler, const DsmNotifyScope &s) {
  const uint32_t *before = s.c->cmdWritePtr;
  handler(s);
  if (s.c->cmdWritePtr != before) vtCorvanDSM_padCommandStream(s.c);
}

// The handler of kind, or for the "all" kind (the table's size) the
// handlers of allKinds in order; kinds without a handler do nothing more.
template <size_t N, size_t M>
void dsmDispatchKind(const DsmNotifyScope &s, uint32_t kind, const std::array<DsmNotifyHandler, N> &handlers,
                     const uint32_t (&allKinds)[M]) {
  if (kind == N) {
    for (uint32_t k : allKinds) dsmRunHandler(handlers[k], s);
  } else if (kind < N && handlers[kind]) {
    dsmRunHandler(handlers[kind], s);
  }
}
