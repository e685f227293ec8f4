// io.h: register access by pointer, and the x86 ports.
#include <atomic>
#include <cstring>

#include "board_internal.h"

namespace {

// A pointer that boardFind places on a board becomes an access of sizeof(T) bytes at the aperture
// flag and offset it fills in. Any other pointer is dereferenced as plain memory, so one accessor
// serves both.
template <typename T> T readAt(volatile T *reg) {
  bool aperture;
  uint32_t offset;
  if (Board *b = boardFind(reinterpret_cast<uintptr_t>(reg), sizeof(T), &aperture, &offset))
    return T(boardAccessSized(b, aperture, offset, 0, sizeof(T), false));
  return *reg;
}

template <typename T> void writeAt(volatile T *reg, T value) {
  bool aperture;
  uint32_t offset;
  if (Board *b = boardFind(reinterpret_cast<uintptr_t>(reg), sizeof(T), &aperture, &offset))
    boardAccessSized(b, aperture, offset, value, sizeof(T), true);
  else
    *reg = value;
}

// PCI configuration mechanism 1 and the delay port.
const uint16_t kConfigAddress = 0xCF8, kConfigData = 0xCFC, kDelayPort = 0x80;
// One latch shared by all boards: a data port read uses whatever address was stored last, so
// callers must keep the address write and the read that follows it together.
std::atomic<uint32_t> configAddress{0};
std::atomic<uint64_t> delays{0};

// Answers all ones when bit 31 is clear, the function number is not 0 or no board sits at that bus
// and device. For example, 0x80010010 is bus 1, device 0, register 0x10, which is case 4, bar0.
uint32_t configDword(uint32_t address) {
  if (!(address & 0x80000000u) || ((address >> 8) & 7u) != 0) return 0xFFFFFFFFu;
  Board *b = board_byPciLocation((address >> 16) & 0xFFu, (address >> 11) & 31u);
  if (!b) return 0xFFFFFFFFu;
  switch ((address & 0xFCu) / 4) {
  case 0: return b->options.pciIdentifier;
  case 1: return 0x02000006u;  // status, command: memory space and bus master on
  case 2: return 0x03000000u;  // display controller
  case 4: return b->options.bar0;
  case 6: return b->options.bar2 | 0x8u; // prefetchable
  default: return 0;
  }
}

struct PortLog {
  BoardAccessKind kind;
  uint16_t port;
  uint32_t value;
  uint8_t size;
};
// Takes the board's lock because boardLogAppend changes the log and the sequence without locking.
void logPort(Board *b, void *context) {
  const PortLog *p = static_cast<const PortLog *>(context);
  std::lock_guard<std::recursive_mutex> guard(b->lock);
  boardLogAppend(b, p->kind, p->port, p->value, p->size, BOARD_SOURCE_CPU);
}

} // namespace

uint32_t board_portRead(uint16_t port, uint8_t size) {
  // Both the answer of an unhandled port and the mask for narrower reads: 0xFF for size 1, 0xFFFF
  // for size 2. Size 4 is separate because shifting a 32-bit 1 by 32 is undefined.
  uint32_t value = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
  if (port == kDelayPort) {
    delays++;
  } else if (port >= kConfigData && port < kConfigData + 4) {
    uint32_t dword = configDword(configAddress.load());
    // The port's distance from 0xCFC selects the byte lane: a two-byte read at 0xCFE of 0x02000006
    // shifts by 16 and gives 0x0200.
    value = (dword >> (8 * (port - kConfigData))) & value;
  } else if (port == kConfigAddress && size == 4) {
    value = configAddress.load();
  }
  // Logged last, so the entry holds the value the caller receives.
  PortLog entry{BOARD_ACCESS_PORT_IN, port, value, size};
  boardForEach(logPort, &entry);
  return value;
}

// Only a four-byte write to 0xCF8 changes state here; other writes are just logged.
void board_portWrite(uint16_t port, uint32_t value, uint8_t size) {
  if (port == kConfigAddress && size == 4) configAddress.store(value);
  PortLog entry{BOARD_ACCESS_PORT_OUT, port, value, size};
  boardForEach(logPort, &entry);
}

uint64_t board_delayCount(void) { return delays.load(); }

UCHAR READ_REGISTER_UCHAR(volatile UCHAR *reg) { return readAt(reg); }
USHORT READ_REGISTER_USHORT(volatile USHORT *reg) { return readAt(reg); }
ULONG READ_REGISTER_ULONG(volatile ULONG *reg) { return readAt(reg); }
void WRITE_REGISTER_UCHAR(volatile UCHAR *reg, UCHAR value) { writeAt(reg, value); }
void WRITE_REGISTER_USHORT(volatile USHORT *reg, USHORT value) { writeAt(reg, value); }
void WRITE_REGISTER_ULONG(volatile ULONG *reg, ULONG value) { writeAt(reg, value); }

void READ_REGISTER_BUFFER_UCHAR(volatile UCHAR *reg, UCHAR *buffer, ULONG count) {
  for (ULONG i = 0; i < count; i++) buffer[i] = readAt(reg + i);
}
// The count is in ULONGs, not bytes, and the register pointer advances with the buffer. Each
// element is looked up and accessed on its own.
void READ_REGISTER_BUFFER_ULONG(volatile ULONG *reg, ULONG *buffer, ULONG count) {
  for (ULONG i = 0; i < count; i++) buffer[i] = readAt(reg + i);
}
void WRITE_REGISTER_BUFFER_UCHAR(volatile UCHAR *reg, const UCHAR *buffer, ULONG count) {
  for (ULONG i = 0; i < count; i++) writeAt(reg + i, buffer[i]);
}
void WRITE_REGISTER_BUFFER_ULONG(volatile ULONG *reg, const ULONG *buffer, ULONG count) {
  for (ULONG i = 0; i < count; i++) writeAt(reg + i, buffer[i]);
}

UCHAR READ_PORT_UCHAR(USHORT port) { return UCHAR(board_portRead(port, 1)); }
USHORT READ_PORT_USHORT(USHORT port) { return USHORT(board_portRead(port, 2)); }
ULONG READ_PORT_ULONG(USHORT port) { return board_portRead(port, 4); }
void WRITE_PORT_UCHAR(USHORT port, UCHAR value) { board_portWrite(port, value, 1); }
void WRITE_PORT_USHORT(USHORT port, USHORT value) { board_portWrite(port, value, 2); }
void WRITE_PORT_ULONG(USHORT port, ULONG value) { board_portWrite(port, value, 4); }
