// The pair of command buffers and the packet writers' helpers.
#include "dsm_command_stream.h"

#include "dsm_current.h"
#include "dsm_kernel_channel.h"

#include <bit>
#include <climits>
#include <cstring>

// Packets go straight into one of two buffers through cmdWritePtr, and the page test ahead of each
// packet decides whether to go on, skip to the next page or submit. A submission flips cmdStart to
// the other buffer, so a writer must continue from the returned pointer, never from a copy taken
// earlier. The set-up code chooses the buffers and their size, and the page arithmetic holds only
// while both start on a page boundary.
uint32_t *vtCorvanDSM_ensureCommandSpace(DsmPrivateContext *c, uint32_t *writePointer, uint32_t force) {
  const uintptr_t used = reinterpret_cast<uintptr_t>(writePointer) - reinterpret_cast<uintptr_t>(c->cmdStart);
  // With a 65536-byte buffer, up to 61439 used bytes leave another page to move to. A one-page
  // buffer makes the limit 0, so each call submits.
  if (!force && used < uintptr_t(c->cmdBufferSize) - DSM_PAGE_BYTES) {
    // Not the buffer's last page: the rest of it stays empty.
    const uintptr_t boundary = (reinterpret_cast<uintptr_t>(writePointer) | (DSM_PAGE_BYTES - 1)) + 1;
    std::memset(writePointer, 0, boundary - reinterpret_cast<uintptr_t>(writePointer));
    return reinterpret_cast<uint32_t *>(boundary);
  }
  // Stored before the submission, which is given only the context.
  c->cmdWritePtr = writePointer;
  if (writePointer == c->cmdStart) return c->cmdStart;
  vtCorvanDSM_submitCommandBuffer(c);
  c->cmdStart = c->cmdStart == c->cmdBuffers[0] ? c->cmdBuffers[1] : c->cmdBuffers[0];
  return c->cmdStart;
}

void vtCorvanDSM_writePacket(DsmPrivateContext *c, uint32_t address, const uint32_t *words, uint32_t count) {
  uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
  *p++ = dsmPacketHeader(count, address);
  for (uint32_t i = 0; i < count; ++i) *p++ = words[i];
  c->cmdWritePtr = p;
}

void vtCorvanDSM_writeRegister(DsmPrivateContext *c, uint32_t address, uint32_t value) {
  vtCorvanDSM_writePacket(c, address, &value, 1);
}

void vtCorvanDSM_writeRegisterFloat(DsmPrivateContext *c, uint32_t address, float value) {
  vtCorvanDSM_writeRegister(c, address, std::bit_cast<uint32_t>(value));
}

uint32_t *vtCorvanDSM_padPointer(uint32_t *writePointer) {
  // An address ending in 0x14 gets one zero word and becomes 0x18. At or past the limit no pad is
  // needed, because the next page test moves to a page start.
  if ((reinterpret_cast<uintptr_t>(writePointer) & 7) == 4 && vtCorvanDSM_pageOffset(writePointer) < DSM_PAGE_PACKET_LIMIT)
    *writePointer++ = 0;
  return writePointer;
}

void vtCorvanDSM_padCommandStream(DsmPrivateContext *c) { c->cmdWritePtr = vtCorvanDSM_padPointer(c->cmdWritePtr); }

void *vtCorvanDSM_allocAligned(uint32_t alignment, uint32_t size) {
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (!di || !di->allocServices.allocService) return nullptr;
  auto *block = static_cast<unsigned char *>(di->allocServices.allocService(size_t(size) + alignment, 0));
  if (!block || alignment == 0) return block;
  // At alignment 4096 a remainder of 16 adds 4080 and a remainder of 0 adds 4096; the extra
  // alignment bytes requested cover both.
  return block + alignment - reinterpret_cast<uintptr_t>(block) % alignment;
}

int32_t vtCorvanDSM_parseDecimal(const char *text) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // The cap is one above INT32_MAX so that "-2147483648" can still be negated to INT32_MIN.
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1; // saturate, keep reading digits
  }
  if (negative) return int32_t(-value);
  return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

uint32_t vtCorvanDSM_commandBufferSize(const char *text) {
  uint32_t size = DSM_MAX_BUFFER_BYTES;
  if (text) {
    size = uint32_t(vtCorvanDSM_parseDecimal(text)); // negative values compare as large ones
    if (size > DSM_MAX_BUFFER_BYTES) size = DSM_MAX_BUFFER_BYTES;
    // 5000 becomes 8192. 0 stays 0 here and is raised to one page by the next test.
    size = (size + DSM_PAGE_BYTES - 1) & ~(DSM_PAGE_BYTES - 1);
    if (size < DSM_PAGE_BYTES) size = DSM_PAGE_BYTES; // at least one page to fill
  }
  return size;
}

bool vtCorvanDSM_setUpCommandBuffers(DsmPrivateContext *c) {
  uint32_t *buffers[2] = {nullptr, nullptr};
  vtCorvanDSM_getCommandBuffers(c, &buffers[0], &buffers[1]);
  c->cmdBufferSize = vtCorvanDSM_commandBufferSize(vtCorvanDSM_lookupConfigValue(c, "CdBufferSize"));
  // The page rule needs page-aligned buffers; a kernel buffer that is not is
  // treated like a missing one.
  const auto usable = [](const uint32_t *buffer) {
    return buffer && (reinterpret_cast<uintptr_t>(buffer) & (DSM_PAGE_BYTES - 1)) == 0;
  };
  // One unusable buffer replaces both, so the pair comes from a single source.
  if (!usable(buffers[0]) || !usable(buffers[1])) {
    buffers[0] = static_cast<uint32_t *>(vtCorvanDSM_allocAligned(DSM_PAGE_BYTES, c->cmdBufferSize));
    buffers[1] = static_cast<uint32_t *>(vtCorvanDSM_allocAligned(DSM_PAGE_BYTES, c->cmdBufferSize));
  }
  c->cmdBuffers[0] = buffers[0];
  c->cmdBuffers[1] = buffers[1];
  c->cmdStart = c->cmdWritePtr = buffers[0];
  return buffers[0] && buffers[1];
}
