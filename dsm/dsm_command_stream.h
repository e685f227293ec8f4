// The command stream: the pair of command buffers filled page by page and
// handed to the kernel module alternately, and the helpers every packet
// writer uses. A writer loads cmdWritePtr, applies the page test before each
// packet (or short run of packets of at most 33 words), writes, and stores
// the advanced pointer back.
#pragma once

#include "dsm_packets.h"
#include "dsm_private_context.h"

#include <cstdint>

inline uint32_t vtCorvanDSM_pageOffset(const uint32_t *pointer) {
  return uint32_t(reinterpret_cast<uintptr_t>(pointer) & (DSM_PAGE_BYTES - 1));
}

// The write pointer at which the next packet may start. With force 0 and a
// page that is not the buffer's last, the rest of the page is zero-filled and
// the next page begins; otherwise everything written is submitted and the
// other buffer begins (nothing is submitted, nor switched, when nothing was
// written). The caller stores the pointer it returns, advanced by what it
// writes, as cmdWritePtr.
uint32_t *vtCorvanDSM_ensureCommandSpace(DsmPrivateContext *context, uint32_t *writePointer, uint32_t force);

// The page test of the packet writers.
inline uint32_t *vtCorvanDSM_packetSpace(DsmPrivateContext *context, uint32_t *writePointer) {
  if (vtCorvanDSM_pageOffset(writePointer) >= DSM_PAGE_PACKET_LIMIT)
    writePointer = vtCorvanDSM_ensureCommandSpace(context, writePointer, 0);
  return writePointer;
}

// One packet of count data words (1 to 31) after its page test.
void vtCorvanDSM_writePacket(DsmPrivateContext *context, uint32_t address, const uint32_t *words, uint32_t count);
// One header and one data word after the page test.
void vtCorvanDSM_writeRegister(DsmPrivateContext *context, uint32_t address, uint32_t value);
void vtCorvanDSM_writeRegisterFloat(DsmPrivateContext *context, uint32_t address, float value);

// The 8-byte rule: one 0 word when the pointer is 4 mod 8 and below the
// page's packet limit.
uint32_t *vtCorvanDSM_padPointer(uint32_t *writePointer);
// The rule applied to cmdWritePtr, which is stored.
void vtCorvanDSM_padCommandStream(DsmPrivateContext *context);

// size bytes aligned to alignment from the client driver's allocator
// (lifetime class 0, the context's); null when the allocation failed. An
// aligned block is advanced by a whole alignment; the block itself is not
// kept (the client driver frees the context's class at deletion).
void *vtCorvanDSM_allocAligned(uint32_t alignment, uint32_t size);

// The buffer pair of a new device context: the kernel's buffers or, when it
// gives none, two of the device module's own. False when neither gives them.
bool vtCorvanDSM_setUpCommandBuffers(DsmPrivateContext *context);

// "CdBufferSize" and the other decimal configuration values: leading white
// space, an optional sign, then digits up to the first other character; no
// digits gives 0. Values beyond the 32-bit range saturate.
int32_t vtCorvanDSM_parseDecimal(const char *text);
// The command-buffer size for a configuration text (null when absent): a
// multiple of 4096 from 4096 to 65536.
uint32_t vtCorvanDSM_commandBufferSize(const char *text);
