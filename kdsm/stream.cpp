// Streams the module builds in the board's shared DMA buffer, and the check
// of a submitted command stream on the kernel's copy of it.
#include <algorithm>

#include "board/dma_packet.h"
#include "kdsm_objects.h"
#include "kdsm_pixels.h"
#include "kernel_owned_registers.h"
#include "stream_runs.h"
#include "texmem.h"

namespace {

uint64_t g_dropped = 0;

const DrvServiceObject *serviceObject() { return kdsmModule()->service.serviceObject; }

// Whether any of the n data words of a packet would reach a register no
// client may write: one the register table does not list as a client's. A
// plain run of registers is decided once by its span of register words
// against the page bitmaps of client-writable words. The light block's
// strided packets, whose registers are not contiguous, and a run that wraps
// past the top of the register space are decided word by word.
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
    return !clientRegistersCover(base & ~3u, (end + 3u) & ~3u);
  }
  for (uint32_t k = 0; k < n; ++k)
    if (isRefusedClientRegister(boardPacketRegister(header, k)))
      return true;
  return false;
}

// Whether a 4-byte write at register address r reaches the texture unit's
// base word.
constexpr bool touchesTextureBase(uint32_t r) {
  return uint64_t(r) + 3 >= BOARD_REG_TEX_UNIT_BASE && r <= BOARD_REG_TEX_UNIT_BASE + 3u;
}

// Whether any data word of a packet reaches the texture unit's base word:
// such a packet is decided by its data, every time.
bool packetReachesTextureBase(uint32_t header, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k)
    if (touchesTextureBase(boardPacketRegister(header, k)))
      return true;
  return false;
}

// The base word's fields the texture unit reads.
constexpr uint32_t kBaseSlotBits = BOARD_TEX_UNIT_BASE_GROUP_MASK | BOARD_TEX_UNIT_BASE_MEMBER_MASK;
constexpr uint32_t kEmptyBase = KDSM_EMPTY_SLOT_GROUP << BOARD_TEX_UNIT_BASE_GROUP_SHIFT;

// Each word for the base naming a slot that is not processId's names the
// empty group instead (its other bits kept). False when a word reaches the
// base unaligned: the packet is dropped.
bool confineTextureBase(uint32_t *packet, uint32_t header, uint32_t n, uint32_t processId) {
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t reg = boardPacketRegister(header, k);
    if (!touchesTextureBase(reg))
      continue;
    if (reg != BOARD_REG_TEX_UNIT_BASE)
      return false;
    uint32_t &base = packet[1 + k];
    const uint32_t group = (base & BOARD_TEX_UNIT_BASE_GROUP_MASK) >> BOARD_TEX_UNIT_BASE_GROUP_SHIFT;
    const uint32_t member = base & BOARD_TEX_UNIT_BASE_MEMBER_MASK;
    KdsmTextureTablesGuard guard;
    if (!vtKdsm_slotHeldBy(group, member, processId))
      base = (base & ~kBaseSlotBits) | kEmptyBase;
  }
  return true;
}

// The board's OpenGL copy: set up in five engine words (destination x, y,
// width, height, source x; window pixels, rows up) and made by the write of
// the source row, from anywhere in the planes. The kernel lets it read only
// pixels the caller's window owns.
constexpr uint32_t kCopySetUpWords = KDSM_COPY_SET_UP_WORDS;
constexpr uint32_t kCopyWidth = 2, kCopyHeight = 3, kCopySourceX = 4;
constexpr int32_t kNotCopyWord = -1, kCopySourceRow = int32_t(kCopySetUpWords);

// The copy word an aligned register address is under any of its names: a
// set-up word's index, kCopySourceRow, or kNotCopyWord.
int32_t copyWordOf(uint32_t reg) {
  uint32_t aliases[BOARD_MAX_ALIASES] = {};
  const unsigned n = boardRegisterAliases(reg, aliases);
  for (unsigned a = 0; a < n; ++a) {
    if (aliases[a] == BOARD_REG_COPY_SOURCE_Y)
      return kCopySourceRow;
    if (aliases[a] >= BOARD_REG_ENGINE_WORD0 && aliases[a] < BOARD_REG_ENGINE_WORD0 + 4 * kCopySetUpWords)
      return int32_t((aliases[a] - BOARD_REG_ENGINE_WORD0) / 4);
  }
  return kNotCopyWord;
}

// Whether a 4-byte write at r reaches a copy word (an unaligned one both of
// the words it spans).
bool touchesCopy(uint32_t r) {
  return copyWordOf(r & ~3u) != kNotCopyWord || ((r & 3u) && copyWordOf((r + 3u) & ~3u) != kNotCopyWord);
}

bool packetReachesCopy(uint32_t header, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k)
    if (touchesCopy(boardPacketRegister(header, k)))
      return true;
  return false;
}

// The client registers whose values this check confines are exactly the
// ones the register table marks VALUE_CHECKED: a register whose value can
// name another process's resource cannot be let through unchecked.
constexpr bool confinedHere(uint32_t address) {
  return address == BOARD_REG_TEX_UNIT_BASE || address == BOARD_REG_COPY_SOURCE_Y ||
         (address >= BOARD_REG_ENGINE_WORD0 && address < BOARD_REG_ENGINE_WORD0 + 4 * kCopySetUpWords);
}
constexpr bool valueChecksAgree() {
  for (const BoardRegisterRow &row : kBoardRegisters)
    for (uint32_t word = row.address; word < boardRegisterEnd(row); word += 4)
      if (row.writer == WRITER_CLIENT && (row.value == VALUE_CHECKED) != confinedHere(word)) return false;
  return true;
}
static_assert(valueChecksAgree(), "the stream check confines the table's VALUE_CHECKED registers, and only them");

} // namespace

// The set-up words a stream wrote so far; the others are read from the
// board, which ran every earlier stream before this one is checked.
struct KdsmCopyWatch {
  const KdsmContext *context;
  uint32_t setUp[kCopySetUpWords];
  uint32_t written; // bit k: set-up word k came from this stream
  const uint32_t *stream;  // the stream's first word
  KdsmOwnedCopies *owned;  // where copies owned in part are noted, or null
};

namespace {

enum class CopySource { refused, whole, part };

// Whether the copy's source rectangle lies wholly in the caller's visible
// region (screen pixels: the window's bottom row is its row 0), or only in
// part (some or none of it), or cannot be decided.
CopySource copySourceOwned(KdsmCopyWatch &watch, uint32_t sourceRow) {
  for (uint32_t k = 0; k < kCopySetUpWords; ++k)
    if (!(watch.written & (1u << k))) {
      if (!watch.context || !vtKdsm_acquireHardware())
        return CopySource::refused;
      watch.setUp[k] = vtKdsm_readReg(BOARD_REG_ENGINE_WORD0 + 4 * k);
      watch.written |= 1u << k;
    }
  const int64_t w = int32_t(watch.setUp[kCopyWidth]), h = int32_t(watch.setUp[kCopyHeight]);
  if (w <= 0 || h <= 0)
    return CopySource::whole; // the board copies nothing
  KdsmRect window;
  if (!watch.context || !vtKdsm_windowRect(watch.context, window))
    return CopySource::refused;
  const int64_t left = int64_t(window.left) + int32_t(watch.setUp[kCopySourceX]);
  const int64_t bottom = int64_t(window.bottom) - int32_t(sourceRow);
  if (left < window.left || left + w > window.right || bottom - h < window.top || bottom > window.bottom)
    return CopySource::part;
  const KdsmRect source{int32_t(left), int32_t(bottom - h), int32_t(left + w), int32_t(bottom)};
  return vtKdsm_rectFullyVisible(vtKdsm_contextWindowRecord(watch.context), source) ? CopySource::whole
                                                                                      : CopySource::part;
}

// Notes a copy owned in part whose source word is the one data word of the
// packet, for the kernel to make run by run; false when there is no room.
bool noteOwnedCopy(KdsmCopyWatch &watch, const uint32_t *packet) {
  KdsmOwnedCopies *owned = watch.owned;
  if (!owned || owned->count >= KDSM_MAX_OWNED_COPIES)
    return false;
  KdsmOwnedCopy &copy = owned->copy[owned->count++];
  copy.at = uint32_t(packet - watch.stream);
  std::copy(watch.setUp, watch.setUp + kCopySetUpWords, copy.setUp);
  copy.sourceRow = packet[1];
  return true;
}

// Keeps the set-up words of a packet; a packet of one source word whose
// copy the caller owns in part is noted and made empty. False when it makes
// a copy whose source is not all the caller's and cannot be noted, or
// reaches a copy word unaligned: the packet is dropped.
bool confineCopy(uint32_t *packet, uint32_t header, uint32_t n, KdsmCopyWatch &watch) {
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t reg = boardPacketRegister(header, k);
    if (!touchesCopy(reg))
      continue;
    if (reg & 3u)
      return false;
    const int32_t word = copyWordOf(reg);
    if (word == kCopySourceRow) {
      const CopySource source = copySourceOwned(watch, packet[1 + k]);
      if (source == CopySource::part && n + 1 == KDSM_OWNED_COPY_PACKET_WORDS && noteOwnedCopy(watch, packet)) {
        std::fill_n(packet, KDSM_OWNED_COPY_PACKET_WORDS, 0u);
        return true;
      }
      if (source != CopySource::whole)
        return false;
    } else {
      watch.setUp[word] = packet[1 + k];
      watch.written |= 1u << word;
    }
  }
  return true;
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

namespace {

// Headers already passed during one check, direct-mapped by a hash of the
// header: a command stream repeats a handful of headers (a vertex is the
// same three packets over and over), so nearly every packet is passed by
// one compare. The decision is a function of the header alone. Slots start
// at 0, the empty packet, which passes as it is.
constexpr uint32_t kPassedSlotBits = 6;
struct PassedHeaders {
  uint32_t header[1u << kPassedSlotBits] = {};
  static uint32_t slot(uint32_t header) { return (header * 0x9E3779B1u) >> (32 - kPassedSlotBits); }
};

void dropPacket(uint32_t *packet, uint32_t n, KdsmStreamCheck &result) {
  for (uint32_t k = 0; k <= n; ++k)
    packet[k] = 0;
  ++result.dropped;
}

// Passes, confines or drops a packet the header table cannot decide: one
// that reaches a refused register is dropped, one that reaches the texture
// base is passed with its slot confined to the process's own; else the
// header passes and is entered in the table (when one is given).
void decideByData(uint32_t *packet, uint32_t header, uint32_t n, uint32_t processId, KdsmCopyWatch &copy,
                  uint32_t *known, KdsmStreamCheck &result) {
  if (packetReachesRefusedRegister(header, n))
    dropPacket(packet, n, result);
  else if (packetReachesTextureBase(header, n) || packetReachesCopy(header, n)) {
    if (!confineTextureBase(packet, header, n, processId) || !confineCopy(packet, header, n, copy))
      dropPacket(packet, n, result);
  } else if (known)
    *known = header;
}

// Whether a packet's length differs from the last one, as a branch whose
// equal side tells the compiler nothing: otherwise it would step by the
// loaded length there too, and every step would wait for the header's load.
inline bool lengthChanged(uint32_t length, uint32_t step) {
#if defined(__GNUC__) && defined(__x86_64__)
  asm goto("cmpl %1, %0\n\tjne %l[changed]" : : "r"(length), "r"(step) : "cc" : changed);
  return false;
changed:
  return true;
#else
  return length != step;
#endif
}

// Whether a header passes, by the table of passed headers or, the first
// time, by its registers; a header that passes is entered in the table.
bool headerPasses(uint32_t header, PassedHeaders &passed) {
  uint32_t &known = passed.header[PassedHeaders::slot(header)];
  if (known == header)
    return true;
  const uint32_t n = boardPacketCount(header);
  // A packet for the texture base or a copy is decided by its data in the
  // walk.
  if (packetReachesRefusedRegister(header, n) || packetReachesTextureBase(header, n) || packetReachesCopy(header, n))
    return false;
  known = header;
  return true;
}

// A run is looked for where a period follows itself this many times over:
// a shorter one does not pay for the look.
constexpr uint32_t kRunMinPeriods = 4;

// Whether the packets at i begin a period of 1 to KDSM_RUN_MAX_PACKETS
// packets (the shortest one) that follows itself at once kRunMinPeriods
// times within the stream, every packet of it passing; the period is filled
// in when so.
bool findPassingPeriod(const uint32_t *words, uint32_t count, uint32_t i, PassedHeaders &passed,
                       KdsmStreamPeriod &period) {
  const uint32_t room = count - i;
  uint32_t length = 0;
  for (uint32_t k = 0; k < KDSM_RUN_MAX_PACKETS; ++k) {
    period.offset[k] = length;
    period.header[k] = words[i + length];
    length += boardPacketCount(period.header[k]) + 1;
    if (length > room / kRunMinPeriods)
      return false;
    bool repeats = true;
    for (uint32_t copy = 1; copy < kRunMinPeriods && repeats; ++copy)
      for (uint32_t j = 0; j <= k && repeats; ++j)
        repeats = words[i + copy * length + period.offset[j]] == period.header[j];
    if (!repeats)
      continue;
    for (uint32_t j = 0; j <= k; ++j)
      if (!headerPasses(period.header[j], passed))
        return false; // the walk drops it
    period.packets = k + 1;
    period.words = length;
    return true;
  }
  return false;
}

// How many words the walk goes before it looks for a run again: soon after
// a run that paid for its look (the next primitive's vertices follow a few
// packets of state), twice as far after each look that found none or a
// short one, so that a stream without long runs pays for few looks.
constexpr uint32_t kRunLookFirst = 16;
constexpr uint32_t kRunLookLongest = 4096;
constexpr uint32_t kRunPaysWords = 128;

// Passes the packet of `length` words headed by `header` at i, or drops it.
// The decision is a function of the header alone, so a header that passes
// is kept and its next appearance costs one compare.
__attribute__((always_inline)) inline void decidePacket(uint32_t *words, uint32_t i, uint32_t header, uint32_t length,
                                                        PassedHeaders &passed, uint32_t processId,
                                                        KdsmCopyWatch &copy, KdsmStreamCheck &result) {
  uint32_t &known = passed.header[PassedHeaders::slot(header)];
  if (__builtin_expect(known != header, 0))
    decideByData(words + i, header, length - 1, processId, copy, &known, result);
}

// The check without masking. The walk from header to header is the one
// chain the loop cannot spread over the core, so it steps by the last
// packet length and branches only when a header brings another length: while
// the lengths repeat, the next header's address does not wait for this
// header's load, and the decision of each header is a predicted compare
// beside the walk. Now and then it looks for a run of a repeating period of
// packets and passes the run by its header words alone; until then the walk
// is bounded by the place of the next look, so that its loop is the same.
KdsmStreamCheck checkUnmasked(uint32_t *words, uint32_t count, uint32_t processId, KdsmCopyWatch &copy) {
  KdsmStreamCheck result{0, 0};
  PassedHeaders passed;
  uint32_t lookDelay = kRunLookFirst;
  uint32_t lookAt = std::min(count, lookDelay);
  // The first index at which a packet of `step` words no longer ends by the
  // next look: one compare a packet covers both the bound and the fit.
  const auto fitLimit = [&lookAt](uint32_t step) { return step <= lookAt ? lookAt - step + 1 : 0; };
  uint32_t step = 1; // the words of the packet at i: header and data
  uint32_t limit = fitLimit(step);
  uint32_t i = 0;
  for (;;) {
    while (i < limit) {
      const uint32_t header = words[i];
      const uint32_t length = boardPacketCount(header) + 1;
      if (lengthChanged(length, step)) {
        step = length;
        limit = fitLimit(step);
        if (i >= limit)
          break;
      }
      decidePacket(words, i, header, step, passed, processId, copy, result);
      i += step;
    }
    if (i >= lookAt && i < count) {
      // Empty packets (the padding at the end of each command-buffer page)
      // pass as they are; a run often starts right after them.
      const uint32_t start = i;
      while (i < count && words[i] == 0)
        ++i;
      KdsmStreamPeriod period;
      if (i < count && findPassingPeriod(words, count, i, passed, period))
        i += vtKdsm_repeatedPeriodWords(words + i, count - i, period);
      const uint32_t run = i - start;
      lookDelay = run >= kRunPaysWords ? kRunLookFirst : std::min(2 * lookDelay, kRunLookLongest);
      lookAt = count - i > lookDelay ? i + lookDelay : count;
      limit = fitLimit(step);
      continue;
    }
    // Past the limit of the last length: the end, a packet that does not
    // fit (which ends the stream), a packet that ends past the next look,
    // or a shorter packet.
    if (i >= count)
      break;
    const uint32_t header = words[i];
    const uint32_t length = boardPacketCount(header) + 1;
    if (length > count - i)
      break;
    if (length > lookAt - i) {
      decidePacket(words, i, header, length, passed, processId, copy, result);
      i += length;
      continue;
    }
    step = length;
    limit = fitLimit(step);
  }
  result.words = i;
  return result;
}

// The check of a stream sent while nothing of the window is visible: the
// drawing-enable bits of every data word that reaches them are cleared and
// the values the context wanted are kept in mask.
KdsmStreamCheck checkMasked(uint32_t *words, uint32_t count, KdsmEnableMask *mask, uint32_t processId,
                            KdsmCopyWatch &copy) {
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
    const uint32_t droppedBefore = result.dropped;
    decideByData(words + i, header, n, processId, copy, nullptr, result);
    if (result.dropped == droppedBefore) {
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
  return result;
}

} // namespace

KdsmStreamCheck vtKdsm_checkStream(uint32_t *words, uint32_t count, KdsmEnableMask *mask, uint32_t processId,
                                   const KdsmContext *context, KdsmOwnedCopies *owned) {
  if (owned)
    owned->count = 0;
  KdsmCopyWatch copy{context, {}, 0, words, owned};
  const KdsmStreamCheck result =
      mask ? checkMasked(words, count, mask, processId, copy) : checkUnmasked(words, count, processId, copy);
  g_dropped += result.dropped;
  return result;
}

uint64_t vtKdsm_droppedPackets() { return g_dropped; }
