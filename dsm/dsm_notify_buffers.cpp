// Buffer selection (write masks, draw and read buffer), clear values in
// frame-buffer form, the pixel-state notification, and glClear and glAccum,
// which the kernel module carries out.
#include "dsm_notify.h"

#include "dsm_access_modes.h"

#include "dsm_command_page.h"
#include "dsm_kernel_channel.h"
#include "depth_steps.h"

namespace {

enum : uint32_t {
  REG_OVERLAY = BOARD_REG_STATUS, // read by the soft-image overlay paths
};

enum : uint32_t { MAIN_PLANE = 1, BUFFER_SELECT_MASK = 0xF000, BUFFER_SELECT_SHIFT = 12 };
enum : uint32_t { SELECT_FRONT = 0x5, SELECT_BACK = 0xA }; // right 0x1/0x2, left 0x4/0x8
constexpr uint32_t kFormatField = 0x3F0000; // bits 16-21: the buffer format code, or a plane code

// X(GL buffer, draw code, read code; 0: the buffer cannot be read).
#define DSM_BUFFER_CODES(X)                                                                              \
  X(GL_FRONT_LEFT, 0x4, 0x4) X(GL_FRONT_RIGHT, 0x1, 0x1) X(GL_BACK_LEFT, 0x8, 0x8)                      \
  X(GL_BACK_RIGHT, 0x2, 0x2) X(GL_FRONT, 0x5, 0x4) X(GL_BACK, 0xA, 0x8) X(GL_LEFT, 0xC, 0x4)            \
  X(GL_RIGHT, 0x3, 0x1) X(GL_FRONT_AND_BACK, 0xF, 0x0)

struct BufferCodes {
  uint32_t buffer, draw, read;
};
constexpr BufferCodes kBufferCodes[] = {
#define DSM_BUFFER_ROW(buffer, draw, read) {buffer, draw, read},
    DSM_BUFFER_CODES(DSM_BUFFER_ROW)
#undef DSM_BUFFER_ROW
};

// The codes of a GL buffer; auxiliary and unknown buffers have none (0).
BufferCodes codesOf(uint32_t buffer) {
  for (const BufferCodes &row : kBufferCodes)
    if (row.buffer == buffer) return row;
  return {buffer, 0, 0};
}

// The channel fields of colourMask by buffer format code (RGBA formats).
struct ChannelFields {
  uint32_t formatCode, red, green, blue;
};
constexpr ChannelFields kChannelFields[] = {
    {4, 0xE00000, 0xE000, 0xC0}, // 3-3-2
    {5, 0xF00000, 0xF000, 0xF0}, // 4-4-4
    {7, 0xFF0000, 0xFF00, 0xFF}, // 8-8-8
};

bool softImageOverlay(const DsmPrivateContext *c) { return (c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) != 0; }

void writePlaneMask(DsmPrivateContext *c) {
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_WRITE_MASK, c->drawBufferEnable & c->colourMask}});
}

void colourMask(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (c->colourMode == DSM_COLOUR_INDEX) return;
  // The GL record keeps the flags in the order red, blue, green, alpha.
  const uint8_t *mask = s.gl->colorBuffer.colorWritemask;
  for (const ChannelFields &f : kChannelFields) {
    if (f.formatCode != dsmBufferFormatCode(c)) continue;
    c->colourMask = dsmSetBits(c->colourMask, f.red, mask[0] != 0);
    c->colourMask = dsmSetBits(c->colourMask, f.green, mask[2] != 0);
    c->colourMask = dsmSetBits(c->colourMask, f.blue, mask[1] != 0);
  }
  writePlaneMask(c);
}

void indexMask(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (c->colourMode != DSM_COLOUR_INDEX) return;
  const uint32_t glMask = s.gl->colorBuffer.indexWritemask;
  c->colourMask = 0;
  switch (dsmBufferFormatCode(c)) {
  case 0: {
    uint32_t m = glMask;
    if (softImageOverlay(c)) {
      c->overlayIndexMask = (m & 0xF) * 0x11;
      m = c->overlayIndexMask & c->overlayPlaneMask;
      vtCorvanDSM_readRegister(c, REG_OVERLAY);
    }
    c->colourMask = m & 0xFF;
    break;
  }
  case 1: c->colourMask = glMask & 0xFFF; break;
  default: break;
  }
  writePlaneMask(c);
}

// The overlay planes a buffer selects: the front or back nibble (which is
// front depends on overlayFrontSelect), or both.
void selectOverlayPlanes(DsmPrivateContext *c, uint32_t drawCode) {
  const uint32_t frontPlanes = c->overlayFrontSelect == 0 ? 0xF : 0xF0;
  const bool front = drawCode & SELECT_FRONT, back = drawCode & SELECT_BACK;
  if (front && back) c->overlayPlaneMask = 0xFF;
  else if (front) c->overlayPlaneMask = frontPlanes;
  else if (back) c->overlayPlaneMask = frontPlanes ^ 0xFF;
}

void drawBuffer(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  const uint32_t buffer = s.gl->colorBuffer.resolvedDrawBuffer;
  c->drawBufferEnable = buffer == GL_NONE ? 0 : 0xFFFFFFFF;
  if (buffer != GL_NONE) {
    const uint32_t code = codesOf(buffer).draw;
    if (c->planeKind == MAIN_PLANE) {
      if (code) c->drawBufferWord = dsmSetField(c->drawBufferWord, BUFFER_SELECT_MASK, BUFFER_SELECT_SHIFT, code);
    } else if (softImageOverlay(c)) {
      vtCorvanDSM_readRegister(c, REG_OVERLAY);
      selectOverlayPlanes(c, code);
      vtCorvanDSM_finishContext(c);
      c->colourMask = dsmSetField(c->colourMask, 0xFF, 0, c->overlayPlaneMask & c->overlayIndexMask);
    }
  }
  dsmWriteRegisters(c, {{BOARD_REG_DST_MODE, c->drawBufferWord},
                        {BOARD_REG_WRITE_MASK, c->colourMask & c->drawBufferEnable}});
}

void readBuffer(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (c->planeKind == MAIN_PLANE) {
    const uint32_t code = codesOf(s.gl->pixelMode.resolvedReadBuffer).read;
    if (code) c->readBufferWord = dsmSetField(c->readBufferWord, BUFFER_SELECT_MASK, BUFFER_SELECT_SHIFT, code);
  } else {
    // The overlay layer reads the plane its clears and draws reach, whatever
    // the GL read buffer: there is one overlay plane.
    c->readBufferWord = (c->readBufferWord & ~(BUFFER_SELECT_MASK | kFormatField)) | DSM_READ_OVERLAY_PLANE;
  }
  dsmWriteRegisters(c, {{BOARD_REG_SRC_MODE, c->readBufferWord}});
}

constexpr std::array<DsmNotifyHandler, DSM_KIND_BUFFER_SELECT_ALL> kBufferHandlers = {colourMask, indexMask, drawBuffer,
                                                                          readBuffer};
constexpr uint32_t kAllBufferKinds[] = {0, 1, 2, 3};

// A colour channel (0 to 1) times its largest frame-buffer value, rounded
// to the nearest value the channel holds, as OpenGL converts every colour
// (a drawn fragment of the clear colour then meets the cleared pixels
// exactly). A channel narrower than its byte (3-3-2: largest 0xE0 or 0xC0,
// the bits at the top) takes the nearest of the steps it can hold:
// truncating would drop a whole step (blue 0.31 to 0 of 3).
uint32_t channel(float value, float largest) {
  const uint32_t top = uint32_t(largest);
  const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  if (top == 0 || top == 0xFFu || (top & (top + (top & -top))) != 0 || (top & 0x80u) == 0)
    return uint32_t(dsmTruncate(clamped * largest + 0.5f));
  const uint32_t unit = top & -top, steps = top / unit; // e.g. 0xE0: unit 0x20, 7 steps
  return uint32_t(dsmTruncate(clamped * float(steps) + 0.5f)) * unit;
}

void clearColour(const DsmNotifyScope &s) {
  const float *colour = s.gl->colorBuffer.colorClearValue;
  const float *largest = s.c->fragment.colourMax;
  s.c->clearColourWord = (channel(colour[0], largest[0]) & 0xFF) << 16 | (channel(colour[1], largest[1]) & 0xFF) << 8 |
                         (channel(colour[2], largest[2]) & 0xFF) | channel(colour[3], largest[3]) << 24;
}

void clearDepth(const DsmNotifyScope &s) {
  // Rounded as fragment depths are, so a fragment at the clear depth meets it.
  s.c->clearDepthWord = depthWordOf(s.gl->depth.depthClearValue, s.c->depthMax);
}

void clearIndex(const DsmNotifyScope &s) {
  const uint32_t index = s.gl->colorBuffer.indexClearValue;
  switch (dsmBufferFormatCode(s.c)) {
  case 0: s.c->clearIndexWord = index & 0xFF; break;
  case 1: s.c->clearIndexWord = index & 0xFFF; break;
  default: s.c->clearIndexWord = 0; break;
  }
}

void clearStencil(const DsmNotifyScope &s) { s.c->clearStencilWord = s.gl->stencil.stencilClearValue & 0xF; }

void accumulationClearColour(const DsmNotifyScope &) {} // sent with each accumulation clear

constexpr std::array<DsmNotifyHandler, DSM_KIND_CLEAR_VALUES_ALL> kClearHandlers = {
    accumulationClearColour, clearColour, clearDepth, clearIndex, clearStencil};
constexpr uint32_t kAllClearKinds[] = {1, 2, 3, 4};

// The accumulation rectangle: the scissor box while the scissor test is on,
// else the whole window.
void accumRectangle(const DsmNotifyScope &s, int32_t rectangle[4]) {
  if (s.gl->enableWords[OGL_ENABLE_WORD_MAPS] & OGL_ENABLE_SCISSOR_TEST) {
    for (int i = 0; i < 4; ++i) rectangle[i] = s.gl->scissor.scissorBox[i];
  } else {
    rectangle[0] = rectangle[1] = 0;
    rectangle[2] = s.c->windowWidth;
    rectangle[3] = s.c->windowHeight;
  }
}

} // namespace

void vtCorvanDSM_bufferSelectChanged(uint32_t kind) {
  DsmNotifyScope s;
  if (!dsmNotifyScope(s)) return;
  if (dsmMarkKind(s.c, DSM_GROUP_BUFFER_SELECT, s.c->bufferDirtyKinds, kind))
    dsmDispatchKind(s, kind, kBufferHandlers, kAllBufferKinds);
  // Whatever the kind, the access modes are set up again.
  s.di->flags |= DSM_FLAG_ACCESS_MODES_PENDING;
}

void vtCorvanDSM_clearValuesChanged(uint32_t kind) {
  DsmNotifyScope s;
  if (dsmNotifyScope(s)) dsmDispatchKind(s, kind, kClearHandlers, kAllClearKinds);
}

void vtCorvanDSM_pixelStateChanged(uint32_t kind) {
  DsmNotifyScope s;
  if (dsmNotifyScope(s)) dsmMarkKind(s.c, DSM_GROUP_PIXEL, s.c->pixelDirtyKinds, kind);
}

void vtCorvanDSM_clear(GLbitfield mask) {
  DsmNotifyScope s;
  if (!dsmNotifyScope(s)) return;
  s.c->accessMode = -1;
  s.di->flags |= DSM_FLAG_ACCESS_MODES_PENDING;
  // Clears write only the depth and stencil bits the write masks enable:
  // no depth clear under glDepthMask(GL_FALSE); the kernel takes the
  // stencil write mask from the depth control's low byte, brought up to
  // date here whatever notification is still pending.
  if (!s.gl->depth.depthWritemask) mask &= ~GLbitfield(GL_DEPTH_BUFFER_BIT);
  s.c->depthControl = dsmSetField(s.c->depthControl, 0xFF, 0, s.gl->stencil.stencilWritemask & 0xFF);
  vtCorvanDSM_clearBuffers(s.c, mask, 0, 0, 0, 0);
  if (mask & GL_ACCUM_BUFFER_BIT) {
    int32_t rectangle[4];
    accumRectangle(s, rectangle);
    vtCorvanDSM_kernelAccum(s.c, 0, 0.0f, rectangle, s.gl->accum.accumClearValue);
  }
}

void vtCorvanDSM_accum(GLenum op, GLfloat value) {
  DsmNotifyScope s;
  if (!dsmNotifyScope(s)) return;
  int32_t rectangle[4];
  accumRectangle(s, rectangle);
  vtCorvanDSM_kernelAccum(s.c, op, value, rectangle, nullptr);
}
