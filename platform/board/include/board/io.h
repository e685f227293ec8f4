// Register and port access for the kernel images. The display driver and the
// kernel module touch board memory (register window, apertures) only through
// these functions, so the board model sees every access: it carries out what a
// register write means, answers reads, and logs both. An address that lies in
// no board's space is accessed as plain memory, as the real functions would.
// x86 I/O ports are numbers here (0xCF8/0xCFC PCI configuration, 0x80 delay).
#pragma once

#include <cstddef>
#include <cstdint>

#define BOARD_API extern "C" __attribute__((visibility("default")))

typedef uint8_t UCHAR;
typedef uint16_t USHORT;
typedef uint32_t ULONG;

BOARD_API UCHAR READ_REGISTER_UCHAR(volatile UCHAR *reg);
BOARD_API USHORT READ_REGISTER_USHORT(volatile USHORT *reg);
BOARD_API ULONG READ_REGISTER_ULONG(volatile ULONG *reg);
BOARD_API void WRITE_REGISTER_UCHAR(volatile UCHAR *reg, UCHAR value);
BOARD_API void WRITE_REGISTER_USHORT(volatile USHORT *reg, USHORT value);
BOARD_API void WRITE_REGISTER_ULONG(volatile ULONG *reg, ULONG value);

// Block transfers between memory and count consecutive board locations
// starting at reg (each location accessed once, in rising order).
BOARD_API void READ_REGISTER_BUFFER_UCHAR(volatile UCHAR *reg, UCHAR *buffer, ULONG count);
BOARD_API void READ_REGISTER_BUFFER_ULONG(volatile ULONG *reg, ULONG *buffer, ULONG count);
BOARD_API void WRITE_REGISTER_BUFFER_UCHAR(volatile UCHAR *reg, const UCHAR *buffer, ULONG count);
BOARD_API void WRITE_REGISTER_BUFFER_ULONG(volatile ULONG *reg, const ULONG *buffer, ULONG count);

// x86 I/O ports.
BOARD_API UCHAR READ_PORT_UCHAR(USHORT port);
BOARD_API USHORT READ_PORT_USHORT(USHORT port);
BOARD_API ULONG READ_PORT_ULONG(USHORT port);
BOARD_API void WRITE_PORT_UCHAR(USHORT port, UCHAR value);
BOARD_API void WRITE_PORT_USHORT(USHORT port, USHORT value);
BOARD_API void WRITE_PORT_ULONG(USHORT port, ULONG value);
