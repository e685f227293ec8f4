// The OPENGL_CMD handlers of the pixel commands, and what they share: the
// board service's DMA buffers, secured client ranges and the window's
// place on the screen. Each handler locks the record's context (the
// binding class has run before it) and answers 1 whatever it did.
#include <cstring>
#include <limits>

#include "kdsm_pixels.h"

// Fills dma even when the answer is false, so a caller must test the result before using it. The
// other DMA helpers call through dma.service without checking it, and rely on this test having
// found the three callbacks present and all four buffers large enough.
bool vtKdsm_dmaSet(KdsmDmaSet &dma) {
  const DrvBoardService &service = kdsmModule()->service;
  dma.service = service.serviceObject;
  for (int i = 0; i < 2; ++i) {
    dma.image[i] = service.dmaBuffers[DRV_DMA_IMAGE0 + i];
    dma.command[i] = service.dmaBuffers[DRV_DMA_COMMAND0 + i];
  }
  return dma.service && dma.service->waitBufferIdle && dma.service->startReadDma && dma.service->startImageDma &&
         dma.image[0] && dma.image[1] && dma.command[0] && dma.command[1] &&
         dma.image[0]->byteSize >= DRV_DMA_IMAGE_MIN_BYTES && dma.image[1]->byteSize >= DRV_DMA_IMAGE_MIN_BYTES &&
         dma.command[0]->byteSize >= DRV_DMA_COMMAND_MIN_BYTES && dma.command[1]->byteSize >= DRV_DMA_COMMAND_MIN_BYTES;
}

bool vtKdsm_waitIdle(const KdsmDmaSet &dma, DrvDmaBuffer *buffer) {
  return dma.service->waitBufferIdle(dma.service->handle, buffer) == 0;
}

// image and command are each 0 or 1, picking one of the pair that vtKdsm_dmaSet stored. The
// service answers 0 for success, which becomes true here.
bool vtKdsm_startReadDma(const KdsmDmaSet &dma, int image, int command, uint32_t byteCount, uint32_t commandBytes) {
  const DrvReadDmaRequest request{dma.image[image], byteCount, 0, dma.command[command], commandBytes, 0};
  return dma.service->startReadDma(dma.service->handle, &request) == 0;
}

bool vtKdsm_startImageDma(const KdsmDmaSet &dma, DrvDmaBuffer *buffer, uint32_t x, uint32_t y, uint32_t rowBytes,
                          uint32_t rows, uint32_t pitch) {
  const DrvImageDmaRequest request{buffer, x, y, rowBytes, rows, pitch, 0, 0};
  return dma.service->startImageDma(dma.service->handle, &request) == 0;
}

HANDLE vtKdsm_secureRange(uintptr_t address, uint64_t bytes, ULONG access) {
  // Zero bytes is refused first, so bytes - 1 cannot wrap. The last test compares the range's last
  // byte with the top of the address space: with 32-bit addresses, 16 bytes at 0xFFFFFFF0 pass (15
  // against 15) and 17 do not. The ULONG limit keeps the cast below from cutting the length.
  if (bytes == 0 || bytes > std::numeric_limits<ULONG>::max() || address == 0 ||
      bytes - 1 > std::numeric_limits<uintptr_t>::max() - address)
    return nullptr;
  return EngSecureMemAccess(reinterpret_cast<PVOID>(address), ULONG(bytes), access);
}

bool vtKdsm_visibleWindow(const KdsmContext *context, KdsmRect &window) {
  return vtKdsm_windowRect(context, window) && vtKdsm_clampToScreen(window);
}

// Bounded by a number of register reads, not by time, so a board that never becomes ready yields
// false instead of a hang.
bool vtKdsm_waitReadBack() {
  for (uint32_t i = 0; i < KDSM_READBACK_POLLS; ++i)
    if (vtKdsm_readReg(BOARD_REG_STATUS) & KDSM_READBACK_READY)
      return true;
  return false;
}

namespace {

// Copies the bytes out, so the record needs no particular alignment and the handler works on its
// own copy.
template <typename T> T recordAs(const KdsmCommand &command) {
  T record;
  std::memcpy(&record, command.record, sizeof record);
  return record;
}

// Runs fn on the locked context of the record's handle.
template <typename Record, typename Fn> ULONG withContext(KdsmCommand &command, Fn fn) {
  const Record record = recordAs<Record>(command);
  // A handle that cannot be locked skips fn, yet the command still answers 1. Whatever fn returns
  // is dropped, and the unlock follows it on the same path.
  if (KdsmContext *context = vtKdsm_lockContext(record.header.contextHandle)) {
    fn(context, record);
    vtKdsm_unlockContext(context);
  }
  return 1;
}

} // namespace

ULONG vtKdsm_cmdReadRect(KdsmCommand &command) { return withContext<OglCmdRect>(command, vtKdsm_readRect); }
ULONG vtKdsm_cmdWriteRect(KdsmCommand &command) { return withContext<OglCmdRect>(command, vtKdsm_writeRect); }
ULONG vtKdsm_cmdReadFramebuffer(KdsmCommand &command) {
  return withContext<OglCmdReadFramebuffer>(command, vtKdsm_readFramebuffer);
}
ULONG vtKdsm_cmdDrawPixels(KdsmCommand &command) {
  return withContext<OglCmdDrawPixels>(command, vtKdsm_drawPixels);
}
// Shares the record type and vtKdsm_drawImage with the RGB handler; only the last argument
// differs, 4 here and 3 there.
ULONG vtKdsm_cmdDrawPixelsRGBA(KdsmCommand &command) {
  return withContext<OglCmdDrawPixels>(
      command, [](KdsmContext *context, const OglCmdDrawPixels &record) { vtKdsm_drawImage(context, record, 4); });
}
ULONG vtKdsm_cmdDrawPixelsRGB(KdsmCommand &command) {
  return withContext<OglCmdDrawPixels>(
      command, [](KdsmContext *context, const OglCmdDrawPixels &record) { vtKdsm_drawImage(context, record, 3); });
}
// Unlike its neighbours, it neither reads the record nor locks a context.
ULONG vtKdsm_cmdNopBound(KdsmCommand &) { return 1; }
ULONG vtKdsm_cmdReadPixelsPacked(KdsmCommand &command) {
  return withContext<OglCmdReadPixelsPacked>(command, vtKdsm_readPixelsPacked);
}
