// Submission of a context's command stream. The board never reads memory a
// client can write: the stream is copied into the board's shared DMA
// buffer (kernel memory only), checked and masked there, and submitted from
// there, whether it came from anywhere in the client (copy path) or from one
// buffer of the context's client-mapped pair (direct path).
#include <cstring>

#include "kdsm_objects.h"

namespace {

// The buffer of the context's pair that starts at the client address, or
// null.
DrvDmaBuffer *pairBuffer(const KdsmContext *context, uintptr_t start) {
  if (context->copyToBoardBuffer)
    return nullptr;
  for (DrvDmaBuffer *buffer : context->commandBuffers)
    if (buffer && reinterpret_cast<uintptr_t>(buffer->clientAddress) == start)
      return buffer;
  return nullptr;
}

// From the kernel mapping of a pair buffer, which the client may be
// rewriting meanwhile: whatever the copy reads, the check and the board see
// only the kernel's copy, so one block copy is as safe as reading each word
// once.
void copyWords(uint32_t *to, const DrvDmaBuffer *from, uint32_t words) {
  std::memcpy(to, reinterpret_cast<const void *>(from->kernelAddress), size_t(words) * 4);
}

// Clears the drawing-enable bits on the board, keeping what the context
// wanted there unless they are held cleared already.
void disableDrawing(KdsmContext *context) {
  if (!vtKdsm_acquireHardware())
    return;
  const uint32_t raster = vtKdsm_readReg(BOARD_REG_RASTER_CONTROL);
  const uint32_t pixel = vtKdsm_readReg(BOARD_REG_STREAM_PIXEL_ENABLE);
  if (!context->drawingDisabled) {
    context->savedRasterEnable = raster;
    context->savedPixelEnable = pixel;
  }
  vtKdsm_writeReg(BOARD_REG_RASTER_CONTROL, raster & ~KDSM_RASTER_DRAW_ENABLE);
  vtKdsm_writeReg(BOARD_REG_STREAM_PIXEL_ENABLE, pixel & ~KDSM_PIXEL_DRAW_ENABLE);
  context->drawingDisabled = 1;
  vtKdsm_fifoDone();
}

void enableDrawing(KdsmContext *context) {
  if (!vtKdsm_acquireHardware())
    return;
  vtKdsm_writeReg(BOARD_REG_RASTER_CONTROL, context->savedRasterEnable);
  vtKdsm_writeReg(BOARD_REG_STREAM_PIXEL_ENABLE, context->savedPixelEnable);
  context->drawingDisabled = 0;
  vtKdsm_fifoDone();
}

// Runs the checked stream of `words` words: up to each noted copy, whose
// packet the check made empty, then that copy run by run, then on. The board
// runs the stream from the buffer's start, so what follows a copy moves down
// to it once the part before has run.
void runChecked(KdsmContext *context, KdsmStream &stream, uint32_t words, const KdsmOwnedCopies &owned) {
  const DrvServiceObject *object = kdsmModule()->service.serviceObject;
  uint32_t consumed = 0; // stream words run or moved out
  for (uint32_t i = 0; i < owned.count; ++i) {
    const KdsmOwnedCopy &copy = owned.copy[i];
    const uint32_t at = copy.at - consumed;
    if (at > 0) {
      vtKdsm_submitStream(stream, at);
      object->waitBufferIdle(object->handle, stream.buffer);
    }
    vtKdsm_copyOwnedRuns(context, copy);
    consumed = copy.at + KDSM_OWNED_COPY_PACKET_WORDS;
    std::memmove(stream.words, stream.words + at + KDSM_OWNED_COPY_PACKET_WORDS, size_t(words - consumed) * 4);
  }
  vtKdsm_submitStream(stream, words - consumed);
}

} // namespace

namespace {

// Every submission: the drawing enables for the window's visibility, the
// words put into the shared buffer by `fill` (false: nothing runs), the
// check, and the run, with the context locked throughout.
template <typename Fill> void submitChecked(uint32_t handle, uint32_t words, uint32_t nothingVisible, Fill fill) {
  KdsmContext *context = vtKdsm_lockContext(handle);
  if (!context)
    return;
  if (nothingVisible)
    disableDrawing(context);
  else if (context->drawingDisabled)
    enableDrawing(context);

  KdsmStream stream;
  if (words && vtKdsm_beginStream(stream) && words <= stream.capacity && fill(context, stream)) {
    KdsmEnableMask mask{context->savedRasterEnable, context->savedPixelEnable};
    KdsmOwnedCopies owned;
    const KdsmStreamCheck check = vtKdsm_checkStream(stream.words, words, nothingVisible ? &mask : nullptr,
                                                   EngGetCurrentProcessId(), context, &owned);
    if (nothingVisible) {
      context->savedRasterEnable = mask.savedRasterEnable;
      context->savedPixelEnable = mask.savedPixelEnable;
    }
    runChecked(context, stream, check.words, owned);
    // The device module fills the other buffer of its pair next: the
    // shared buffer it was copied through is free once the board ran it.
    const DrvServiceObject *object = kdsmModule()->service.serviceObject;
    object->waitBufferIdle(object->handle, stream.buffer);
  }
  vtKdsm_unlockContext(context);
  vtKdsm_fifoDone();
}

} // namespace

void vtKdsm_submitCommands(uint32_t handle, uintptr_t start, uint32_t byteCount, uint32_t nothingVisible) {
  const uint32_t words = byteCount / 4; // whole words only
  submitChecked(handle, words, nothingVisible, [&](const KdsmContext *context, KdsmStream &stream) {
    if (context->copyToBoardBuffer) {
      void *const client = reinterpret_cast<void *>(start);
      HANDLE secured = EngSecureMemForRead(client, words * 4);
      if (!secured)
        return false;
      const bool copied = EngSecureRead(secured, client, stream.words, words * 4);
      EngUnsecureMem(secured);
      return copied;
    }
    const DrvDmaBuffer *buffer = pairBuffer(context, start);
    if (!buffer || uint64_t(words) * 4 > buffer->byteSize)
      return false;
    copyWords(stream.words, buffer, words);
    return true;
  });
}

void vtKdsm_submitRegisterWrite(uint32_t handle, uint32_t reg, uint32_t value, uint32_t nothingVisible) {
  submitChecked(handle, KDSM_STREAM_WRITE_WORDS, nothingVisible, [&](const KdsmContext *, KdsmStream &stream) {
    vtKdsm_streamWrite(stream, reg, value);
    return true;
  });
}
