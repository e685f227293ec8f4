// Streams the module builds in the board's shared DMA buffer, and the check
// of a submitted command stream on the kernel's copy of it.
#include "board/dma_packet.h"
#include "kdsm_objects.h"
#include "kernel_owned_registers.h"

namespace {

uint64_t g_dropped = 0;

const DrvServiceObject *serviceObject() { return kdsmModule()->service.serviceObject; }

// Whether any of the n data words of a packet would reach a register no
// client may write. A plain run of registers is decided once by its span of
// register words against the sorted runs of kernel-owned words. The light
// block's strided packets, whose registers are not contiguous, and a run
// that wraps past the top of the register space are decided word by word.
bool packetReachesRefusedRegister(uint32_t header, uint32_t n) {
  if (n == 0)
    return false;
  const uint32_t base = boardPacketRegister(header, 0);
  const uint32_t end = boardPacketRegister(header, n - 1);
  const bool strided = end - base != 4u * (n - 1) || (header & BOARD_PACKET_ADDRESS_MASK) != base;
  if (!strided) {
    if (base < OGL_REGISTER_WINDOW_FIRST)
      return true;
    // An unaligned register reaches the words of both its ends.
    return kernelOwnedRunsMeet(base & ~3u, (end + 3u) & ~3u);
  }
  for (uint32_t k = 0; k < n; ++k)
    if (isRefusedClientRegister(boardPacketRegister(header, k)))
      return true;
  return false;
}

} // namespace

bool vtKdsm_beginStream(KdsmStream &stream) {
  stream = KdsmStream{};
  const DrvServiceObject *object = serviceObject();
  DrvDmaBuffer *buffer = kdsmModule()->service.dmaBuffers[DRV_DMA_COMMAND0];
  if (!object || !buffer || !buffer->kernelAddress || object->waitBufferIdle(object->handle, buffer) != 0)
    return false;
  stream.buffer = buffer;
  stream.words = reinterpret_cast<uint32_t *>(buffer->kernelAddress);
  stream.capacity = buffer->byteSize / 4;
  return true;
}

void vtKdsm_streamWrite(KdsmStream &stream, uint32_t reg, uint32_t value) {
  if (!stream.words || stream.count + 2 > stream.capacity)
    return;
  stream.words[stream.count++] = 0x08000000u | (reg & BOARD_PACKET_ADDRESS_MASK);
  stream.words[stream.count++] = value;
}

bool vtKdsm_submitStream(KdsmStream &stream, uint32_t words) {
  const DrvServiceObject *object = serviceObject();
  if (!stream.buffer || !object || words == 0 || words > stream.capacity)
    return false;
  const DrvSubmitDmaRequest request{stream.buffer, words * 4, 0, 1};
  return object->submitDma(object->handle, &request) == 0;
}

KdsmStreamCheck vtKdsm_checkStream(uint32_t *words, uint32_t count, KdsmEnableMask *mask) {
  KdsmStreamCheck result{0, 0};
  uint32_t i = 0;
  while (i < count) {
    const uint32_t header = words[i];
    if (header == 0) {
      ++i;
      continue;
    }
    const uint32_t n = boardPacketCount(header);
    if (n > count - i - 1)
      break; // a packet that does not fit ends the stream
    const bool owned = packetReachesRefusedRegister(header, n);
    if (owned) {
      for (uint32_t k = 0; k <= n; ++k)
        words[i + k] = 0;
      ++result.dropped;
    } else if (mask) {
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t reg = boardPacketRegister(header, k);
        uint32_t &data = words[i + 1 + k];
        if (reg == BOARD_REG_PIXEL_ENABLE || reg == BOARD_REG_STREAM_PIXEL_ENABLE) {
          mask->savedPixelEnable = data;
          data &= ~KDSM_PIXEL_DRAW_ENABLE;
        } else if (reg == BOARD_REG_RASTER_CONTROL) {
          mask->savedRasterEnable = data;
          data &= ~KDSM_RASTER_DRAW_ENABLE;
        }
      }
    }
    i += 1 + n;
  }
  result.words = i;
  g_dropped += result.dropped;
  return result;
}

uint64_t vtKdsm_droppedPackets() { return g_dropped; }
