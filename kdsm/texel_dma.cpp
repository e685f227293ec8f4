// The DMA variant of a packed texel download: rows whose byte length is a
// multiple of 24 or 32 go to the board in chunks of whole rows through the
// board service's two command-sized DMA buffers, alternately; what breaks
// that rule (the last texels of each row, rows too short or too long, a
// missing or stalled service) goes through the ordinary port converter.
#include <algorithm>
#include <cstring>
#include <vector>

#include "board/io.h"
#include "texmem.h"

namespace {

constexpr uint32_t kChunkBytes = 65536;
constexpr uint32_t kMinRowBytes = 24;
constexpr uint32_t kMaxRowBytes = 65536;
constexpr uint32_t kTexelDma = 1; // the image DMA's kind: into texture memory

// The selection this converter serves (one download at a time, under the
// texture tables' lock).
int32_t rememberedCode = 0;
KdsmTexelConverter portConverter = nullptr;

// Bytes one texel takes in a DMA row: 32-bit words for the 32-bit and the
// expanded RGB codes, 16-bit texels two and 8-bit four to a word.
uint32_t dmaTexelBytes(int32_t code) {
  if (code >= 4 && code <= 8) return 2;
  if (code >= 9 && code <= 11) return 1;
  return 4;
}

// Codes whose source pixels are the chip's texels byte for byte.
bool copiesRows(int32_t code) { return code == 1 || (code >= 3 && code <= 7) || (code >= 9 && code <= 12) || code == -4; }

bool dmaLength(uint64_t bytes) { return bytes % 24 == 0 || bytes % 32 == 0; }

// The byte-lane swizzle for raw source rows, and for converted words.
uint32_t wholeRowSwizzle(int32_t code) {
  if (code == 1) return 0x39393939u;
  if (code == 3) return 0xB1B1B1B1u;
  if (code == 4 || (code >= 9 && code <= 11)) return 0xE4E4E4E4u;
  if (code >= 5 && code <= 8) return 0x4E4E4E4Eu;
  return KDSM_SWIZZLE_NORMAL;
}
uint32_t convertedSwizzle(int32_t code) {
  if (code == 1) return 0x39393939u;
  if (code == 3) return 0xB1B1B1B1u;
  if (code == 4) return 0x4E4E4E4Eu;
  return KDSM_SWIZZLE_NORMAL;
}

struct DmaBuffers {
  const DrvServiceObject *service;
  DrvDmaBuffer *buffer[2];
  uint32_t chunkBytes;
};

bool dmaBuffers(DmaBuffers &d) {
  const DrvBoardService &s = kdsmModule()->service;
  d.service = s.serviceObject;
  d.buffer[0] = s.dmaBuffers[DRV_DMA_COMMAND0];
  d.buffer[1] = s.dmaBuffers[DRV_DMA_COMMAND0 + 1];
  if (!d.service || !d.service->waitBufferIdle || !d.service->startImageDma || !d.buffer[0] || !d.buffer[1] ||
      !d.buffer[0]->kernelAddress || !d.buffer[1]->kernelAddress)
    return false;
  d.chunkBytes = std::min({kChunkBytes, d.buffer[0]->byteSize, d.buffer[1]->byteSize});
  return true;
}

void put(uint8_t *base, uint32_t address, uint32_t value) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(base + address), value);
}

// Fills a buffer with rows [first, first + n) of the DMA part; false when
// the buffer did not come free.
bool fillChunk(const DmaBuffers &d, DrvDmaBuffer *buffer, const KdsmTexelDmaPlan &plan, int32_t code,
               const uint8_t *memory, size_t sourceRowBytes, uint32_t step, uint32_t first, uint32_t n,
               std::vector<uint32_t> &words) {
  if (d.service->waitBufferIdle(d.service->handle, buffer) != 0) return false;
  for (uint32_t r = 0; r < n; ++r) {
    const uint8_t *row = memory + size_t(first + r) * sourceRowBytes;
    uint8_t *out = buffer->kernelAddress + size_t(r) * plan.pitch;
    if (plan.wholeRows) {
      std::memcpy(out, row, plan.rowBytes);
      continue;
    }
    vtKdsm_packTexelRow(code, row, plan.dmaTexels, step, words.data());
    std::memcpy(out, words.data(), plan.rowBytes);
  }
  return true;
}

void dmaDownload(uint32_t x, uint32_t y, uint32_t texels, uint32_t step, uint32_t rows, uint32_t rowSkip,
                 uint8_t *memory, uint8_t *base) {
  const int32_t code = rememberedCode;
  const KdsmTexelConverter port = portConverter;
  if (!port) return;
  DmaBuffers d{};
  const bool haveDma = !g_textureDmaOff && dmaBuffers(d);
  const KdsmTexelDmaPlan plan = vtKdsm_planTexelDma(code, texels, step, rowSkip, haveDma ? d.chunkBytes : 0);
  if (!plan.dmaTexels) {
    port(x, y, texels, step, rows, rowSkip, memory, base);
    return;
  }
  const uint32_t pixel = vtKdsm_sourcePixelBytes(code);
  const size_t sourceRowBytes = (size_t(texels) * step + rowSkip) * pixel;
  const uint32_t perChunk = d.chunkBytes / plan.pitch;
  // A converted row is built here, then copied into the buffer.
  std::vector<uint32_t> words;
  if (!plan.wholeRows) {
    try {
      words.resize(plan.rowBytes / 4);
    } catch (...) {
      port(x, y, texels, step, rows, rowSkip, memory, base);
      return;
    }
  }
  put(base, BOARD_REG_TEX_SWIZZLE, plan.wholeRows ? wholeRowSwizzle(code) : convertedSwizzle(code));
  uint32_t sent = 0;
  for (int which = 0; sent < rows; which ^= 1) {
    const uint32_t n = std::min(perChunk, rows - sent);
    DrvDmaBuffer *buffer = d.buffer[which];
    if (!fillChunk(d, buffer, plan, code, memory, sourceRowBytes, step, sent, n, words) || !vtKdsm_acquireHardware())
      break;
    const DrvImageDmaRequest record{buffer, x, y + sent, plan.rowBytes, n, plan.pitch, kTexelDma, 0};
    if (d.service->startImageDma(d.service->handle, &record) != 0) break;
    sent += n;
  }
  vtKdsm_acquireHardware();
  put(base, BOARD_REG_TEX_SWIZZLE, KDSM_SWIZZLE_NORMAL);
  // The texels of each sent row that DMA could not take, then whole rows
  // the service did not take.
  if (plan.dmaTexels < texels && sent)
    port(x + plan.dmaTexels, y, texels - plan.dmaTexels, step, sent, rowSkip + plan.dmaTexels * step,
         memory + size_t(plan.dmaTexels) * step * pixel, base);
  if (sent < rows)
    port(x, y + sent, texels, step, rows - sent, rowSkip, memory + sent * sourceRowBytes, base);
}

} // namespace

KdsmTexelDmaPlan vtKdsm_planTexelDma(int32_t code, uint32_t texels, uint32_t step, uint32_t rowSkip,
                                     uint32_t chunkBytes) {
  KdsmTexelDmaPlan plan{};
  const uint32_t g = dmaTexelBytes(code);
  plan.wholeRows = copiesRows(code) && step == 1 && uint64_t(rowSkip) * g % 8 == 0 &&
                   dmaLength((uint64_t(texels) + rowSkip) * g);
  uint32_t dmaTexels = texels;
  if (!plan.wholeRows)
    while (dmaTexels && !dmaLength(uint64_t(dmaTexels) * g)) --dmaTexels;
  const uint64_t rowBytes = uint64_t(dmaTexels) * g;
  const uint64_t pitch = plan.wholeRows ? (uint64_t(texels) + rowSkip) * g : rowBytes;
  // A row longer than a DMA buffer fits no chunk: the port takes it.
  if (rowBytes < kMinRowBytes || rowBytes > kMaxRowBytes || pitch > chunkBytes) return KdsmTexelDmaPlan{};
  plan.dmaTexels = dmaTexels;
  plan.rowBytes = uint32_t(rowBytes);
  plan.pitch = uint32_t(pitch);
  return plan;
}

KdsmTexelConverter vtKdsm_texelDmaConverter(int32_t code, KdsmTexelConverter port) {
  rememberedCode = code;
  portConverter = port;
  return dmaDownload;
}
