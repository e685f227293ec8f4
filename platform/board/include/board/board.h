// The board model (pf_board.so): the graphics board the kernel images drive.
//
// Board space. A board answers two PCI base address registers:
//   BAR0, 32 MB, one contiguous host block addressed by board address A at
//   board_space(b) + A:
//     0x0000000 - 0x03FFFFF  lower aperture (plain memory; the word at 0 is the
//                            model identification word, read-only)
//     0x0400000 - 0x0FFFFFF  register window (registers, see below)
//     0x1000000 - 0x1FFFFFF  pixel port (host pixel access through the drawing
//                            engine, 8192-byte rows of four-byte pixels)
//   BAR2, 32 MB, the direct frame-buffer aperture at board_frameAperture(b):
//     colour buffer 0 at offset 0, colour buffer 1 at offset 0x1000000, each
//     2048 rows of the mode's pitch (2048 bytes at 8 bpp, 8192 at 32 bpp).
// So a driver whose register window pointer is W reaches register A at
// W + (A - 0x400000), and W - 0x400000 + A for every A below 0x1000000.
//
// Only accesses through io.h carry meaning; the memory behind the spaces is
// real, so a stray plain access reads or writes memory but does nothing more.
//
// Registers the model gives meaning to (all others keep the last value
// written, and a write to 0xA00000 + n is readable at 0x920000 + n):
//   0xA41440 FIFO free count: (value >> 1) - 10 free entries (0 when stalled)
//   0xA41400 status: bit 28 when read-back data is ready at 0xA41480
//   0xA41000 reset: bit 8 written stays set until the reset completes (at the
//            next read unless stalled); bit 8 written to the lower-aperture
//            word 0x249000 starts the same reset
//   0x922008 board status: bits 19 and 20 one per texture-memory bank fitted
//   0x800020 / 0x800024 colour-map index ((map | 0x40000) << 12 | entry, or
//            0x40000000 | entry for map 0) and auto-incrementing data
//   0x800004 / 0x800008 cursor memory address and auto-incrementing data
//   0x800050 PLL programming; 0x800098 / 0x80009C the lock counter (write a
//            period to 0x80009C, it reads 0 once counted; 0x800098 then holds
//            the reference count as four 6-bit digits in bits 2-7 of each byte)
//   0x921200 + 4k / 0x921300 + 4k window-ID table (display mode, buffer)
//   0xB20000 origin, 0xB24800 fill size (starts a fill of the plane the
//            drawing mode 0xA00804 selects, with the foreground or a pattern),
//            0xB24C00 copy size with source 0xB3C010, 0xB24000 copy size with
//            source written to 0xB3CC10 (and the size of a packed glyph),
//            0xB3C008 read size with 0xB3CC10 starting a read into 0xA41480
//   0xA60000 / 0xA68000 1-bit host data and glyph rows, 0xB28400-0xB28580
//            packed glyph rows, 0xB25400 line vertices from the pen 0xB20000
//   0xCA0000-0xCBFFFF, 0xC80C00-0xC80D3F, 0xDC2000-0xDC2FFF, 0xEE235C,
//            0xEE2360 the geometry processor's input: current attributes,
//            materials, primitive brackets and vertices, data words routed
//            through the uploaded input programs (0xDC3000-0xDC3FFF); the
//            current attributes read back from 0xEE2000-0xEE2074,
//            0xEE2200-0xEE222C, 0xEE2318, 0xEE2354 and 0xEE2358, and every
//            emitted vertex is traced (board_vertexCopy)
// The conventions behind these are written down in platform/board/README.md.
//
// Every access (CPU through io.h, DMA, ports) is logged with the owner id the
// board ran at the time; the log is safe against concurrent accessors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/io.h"
#include "board_registers.h"

// Layout (the register window and apertures: board_registers.h).
#define BOARD_FRAME_APERTURE_SIZE 0x2000000u
#define BOARD_COLOR_BUFFER1_OFFSET 0x1000000u
#define BOARD_FRAME_WIDTH 2048u  // pixels per row of every plane
#define BOARD_FRAME_HEIGHT 2048u // rows of every plane

// Identity. The PCI identifier is device id << 16 | vendor id.
#define BOARD_PCI_IDENTIFIER 0x0514761Au
#define BOARD_ID_WORD_FOUR_CHIP 0x49443D4Du
#define BOARD_ID_WORD_SIX_CHIP 0x49443D36u
#define BOARD_DEFAULT_BAR0 0xE0000000u
#define BOARD_DEFAULT_BAR2 0xE2000000u
#define BOARD_MAX_BOARDS 4

// Registers: BOARD_REG_<name> from the one register table. The model's
// earlier names of a few of them:
inline constexpr uint32_t BOARD_REG_FIFO = BOARD_REG_FIFO_FREE;
inline constexpr uint32_t BOARD_REG_HOST_ORIGIN = BOARD_REG_WINDOW_ORIGIN;
inline constexpr uint32_t BOARD_REG_CLIP_MIN = BOARD_REG_SCREEN_MIN;
inline constexpr uint32_t BOARD_REG_CLIP_MAX = BOARD_REG_SCREEN_MAX;
inline constexpr uint32_t BOARD_REG_GLYPH_SIZE = BOARD_REG_MOVE_SIZE; // w << 16 | h of a packed glyph

// Drawing-mode bits the raster engine reads besides the buffer and plane bits.
#define BOARD_MODE_OPAQUE 0x40u   // 0 bits of 1-bit data and mono patterns take the background
#define BOARD_MODE_MONO 0x80u     // with BOARD_MODE_PATTERN: a mono pattern
#define BOARD_MODE_PATTERN 0x200u // fills take the pattern
#define BOARD_MODE_BITMASK 0x400u // 1-bit host data honours BOARD_REG_HOST_BITMASK

typedef struct Board Board;

struct BoardOptions {
  uint32_t pciBus;          // 0..255
  uint32_t pciDevice;       // 0..31
  uint32_t pciIdentifier;   // configuration dword 0
  uint32_t bar0;            // physical base of the 32 MB space (multiple of 32 MB)
  uint32_t bar2;            // physical base of the frame-buffer aperture
  uint32_t idWord;          // the word at board address 0
  uint32_t textureBanks;    // 0, 1 or 2 (board status bits 19 and 20)
  uint32_t memoryConfig;    // what 0x8E1018 reads (memory configuration)
  uint32_t fifoEntries;     // free FIFO entries reported while answering
  uint32_t sinkStreams;     // 1: command streams are taken, not carried out (below)
};
// Defaults: bus 1, device 0, BOARD_PCI_IDENTIFIER, the default BARs, the
// four-chip id word, two texture banks, memory configuration 0, 512 entries,
// streams carried out.
//
// A sink board (sinkStreams 1, registry "Board.SinkStreams") is for
// measuring the drivers alone: board_runStream takes each stream whole,
// records it (owner and words; packet counts 0; as many records as the
// access log keeps entries) and answers its word count as run, but walks no packet and writes no register, so the model's
// geometry processor, rasterizer and access log cost nothing, as real
// hardware works beside the CPU. CPU register accesses, read-back and image
// DMA still act. What the kernel side checks before a stream reaches the
// board is the same either way.
BOARD_API void board_defaultOptions(BoardOptions *options);

// Creates a board (NULL when BOARD_MAX_BOARDS exist, the BARs overlap another
// board's, or memory fails) and destroys one. Boards are found by io.h and the
// PCI ports from then on.
BOARD_API Board *board_create(const BoardOptions *options);
BOARD_API void board_destroy(Board *board);
BOARD_API Board *board_byPciLocation(uint32_t bus, uint32_t device);
// Called with each board about to be destroyed (while it still answers), so
// that those holding it (the board service) let go. At most 8 hooks.
typedef void (*BoardDestroyHook)(void *context, Board *board);
BOARD_API bool board_addDestroyHook(BoardDestroyHook hook, void *context);
BOARD_API void board_removeDestroyHook(BoardDestroyHook hook, void *context);
// The board whose space or aperture holds [address, address + size), or NULL.
BOARD_API Board *board_fromAddress(const volatile void *address, size_t size);
BOARD_API void board_options(const Board *board, BoardOptions *out);

BOARD_API uint8_t *board_space(Board *board);
BOARD_API uint8_t *board_frameAperture(Board *board);
// Host address of a physical range of the board's BARs, NULL when the range
// is not wholly inside one of them (what the miniport's map hands out).
BOARD_API void *board_mapPhysical(Board *board, uint32_t physical, uint32_t length);
// True when [address, address + size) overlaps any board's space, aperture or
// added kernel range: kernel memory that client addresses must never reach.
BOARD_API bool board_isBoardMemory(const volatile void *address, size_t size);

// Kernel memory lent by the board's side (the board service's DMA buffers,
// at their kernel addresses): board_isBoardMemory counts it too.
BOARD_API void board_addKernelRange(Board *board, const void *address, size_t size);
BOARD_API void board_removeKernelRange(Board *board, const void *address);

// Register access by board address (what io.h does after the address lookup;
// DMA streams arrive here too). Logged with the given source.
enum BoardSource : uint8_t { BOARD_SOURCE_CPU = 0, BOARD_SOURCE_DMA = 1 };
BOARD_API uint32_t board_read(Board *board, uint32_t address, BoardSource source);
BOARD_API void board_write(Board *board, uint32_t address, uint32_t value, BoardSource source);
// The stored value of a register without side effects and without logging.
BOARD_API uint32_t board_peek(Board *board, uint32_t address);

// The board's start-up state (full-screen text mode): registers cleared to
// their reset values, cursor off; frame memory and colour maps kept.
BOARD_API void board_reset(Board *board);

// Owner: the hardware context id the board runs (set by the board service's
// context switch). Every log entry and DMA stream carries it. Each context
// has its own copy of the registers a stream loads: a change of owner puts
// back the values the incoming context last gave them (or the values from
// before any context loaded them), so one context never draws with another's
// viewport, depth range, matrices or fragment modes. Owner 0 is nobody and
// changes nothing.
BOARD_API void board_setOwner(Board *board, uint32_t owner);
// Drops a context's register copy (its id is free again).
BOARD_API void board_forgetContext(Board *board, uint32_t owner);
BOARD_API uint32_t board_owner(Board *board);

// Faults for tests. A stalled board stops answering: the FIFO reports no free
// entries, the reset bit and the PLL timer never finish, read-back data never
// becomes ready, and submitted DMA never runs (buffers stay busy). A board
// whose PLL never locks counts a wrong frequency.
BOARD_API void board_setStalled(Board *board, bool stalled);
BOARD_API bool board_stalled(Board *board);
BOARD_API void board_setPllLocks(Board *board, bool locks);

// Hooks: the read hook may replace the value a CPU or DMA read returns
// (return true); the write hook may swallow a write (return true) before the
// model acts on it. Both see board addresses. NULL removes.
typedef bool (*BoardReadHook)(void *context, Board *board, uint32_t address, uint32_t *value);
typedef bool (*BoardWriteHook)(void *context, Board *board, uint32_t address, uint32_t value);
BOARD_API void board_setHooks(Board *board, BoardReadHook read, BoardWriteHook write, void *context);

// The access log.
enum BoardAccessKind : uint8_t {
  BOARD_ACCESS_READ = 0,
  BOARD_ACCESS_WRITE = 1,
  BOARD_ACCESS_PORT_IN = 2,
  BOARD_ACCESS_PORT_OUT = 3,
  BOARD_ACCESS_RESET = 4,
  BOARD_ACCESS_OWNER = 5, // the owner changed to value
};
struct BoardAccess {
  uint64_t sequence; // board-wide order
  uint32_t address;  // board address (port number for port accesses)
  uint32_t value;
  uint32_t owner;    // owner id at the time
  BoardAccessKind kind;
  BoardSource source;
  uint8_t size;      // bytes: 1, 2 or 4
  uint8_t reserved;
};
// Total accesses since creation or the last clear (counted even past the cap).
BOARD_API uint64_t board_logCount(Board *board);
// Copies up to max entries starting at index first; returns how many.
BOARD_API size_t board_logCopy(Board *board, size_t first, BoardAccess *out, size_t max);
BOARD_API size_t board_logSize(Board *board); // entries held (at most the cap)
BOARD_API void board_logClear(Board *board);
// Moves up to max of the oldest entries held into out and drops them from
// the log (the count and the sequence go on): a long run reads its log as
// it goes and holds only what came since. Returns how many.
BOARD_API size_t board_logTake(Board *board, BoardAccess *out, size_t max);
// Entries kept at most (default 1 << 22); later accesses are counted only.
BOARD_API void board_setLogLimit(Board *board, size_t limit);
// Whether reads are logged (default yes); polling loops can be noisy.
BOARD_API void board_setLogReads(Board *board, bool logReads);

// Ports (also reached through io.h). Port 0x80 reads count as bus delays.
BOARD_API uint32_t board_portRead(uint16_t port, uint8_t size);
BOARD_API void board_portWrite(uint16_t port, uint32_t value, uint8_t size);
BOARD_API uint64_t board_delayCount(void);

// DMA. A stream is words of packets: a header (data-word count << 27 | board
// address in the low 24 bits) followed by that many data words written to
// consecutive registers; a 0 word is an empty packet. A stream runs as a
// whole under the owner of the moment; a packet running past the end stops
// the stream there. Returns the number of words run (0 while stalled). A
// sink board (BoardOptions::sinkStreams) only records the stream and
// answers count.
BOARD_API size_t board_runStream(Board *board, const uint32_t *words, size_t count);
struct BoardStreamRecord {
  uint64_t sequence; // log sequence of the stream's first access
  uint32_t owner;    // owner id when it ran
  uint32_t words;    // words consumed
  uint32_t packets;  // non-empty packets
  uint32_t emptyPackets;
  uint32_t truncated; // 1 when the last packet ran past the end
};
BOARD_API size_t board_streamCount(Board *board);
BOARD_API bool board_streamRecord(Board *board, size_t index, BoardStreamRecord *out);
// Moves up to max of the oldest stream records into out and drops them.
BOARD_API size_t board_streamTake(Board *board, BoardStreamRecord *out, size_t max);
// Frame-buffer read DMA: runs the stream (normally a read set-up ending with a
// write to 0xB3CC10) and moves bytes of the read-back data into out; returns
// the bytes moved (0 while stalled).
BOARD_API size_t board_runReadDma(Board *board, const uint32_t *words, size_t count, void *out, size_t bytes);
// Image DMA: rows of rowBytes from source (pitch apart) to the frame buffer
// selected by the drawing mode at pixel (x, y) (texels: 0 frame buffer,
// 1 texture memory at byte offset y * rowBytes + x of the current chip).
BOARD_API size_t board_runImageDma(Board *board, const void *source, uint32_t x, uint32_t y, uint32_t rowBytes,
                                   uint32_t rows, uint32_t sourcePitch, uint32_t texels);

// State for tests and the demo.
BOARD_API uint32_t board_colorMap(Board *board, unsigned map, unsigned entry); // 0x00RRGGBB
BOARD_API uint32_t board_cursorWord(Board *board, unsigned index);             // 0..255
BOARD_API uint32_t board_pllWord(Board *board);  // last word written to 0x800050
BOARD_API bool board_pllLocked(Board *board);    // the last word was a locked final word
BOARD_API uint32_t board_windowIdMode(Board *board, unsigned id);
BOARD_API uint32_t board_windowIdBuffer(Board *board, unsigned id);

// Planes: colour buffers 0 and 1 live in the frame aperture; the others are
// the model's own. Pixel (x, y), x and y below BOARD_FRAME_WIDTH/HEIGHT.
// The right buffers of stereo formats share the colour buffers' pixels at
// 32 bits per pixel: a right buffer is the low nibble of each channel, read
// as that nibble repeated in both (0x00RRGGBB with R, G, B each n * 0x11)
// and written from each channel's top nibble; at 8 bits there are none.
enum BoardPlane : uint8_t {
  BOARD_PLANE_COLOR0 = 0,
  BOARD_PLANE_COLOR1 = 1,
  BOARD_PLANE_DEPTH = 2,     // 32-bit words (depth in bits 8-31)
  BOARD_PLANE_STENCIL = 3,   // 8-bit
  BOARD_PLANE_OVERLAY = 4,   // 8-bit
  BOARD_PLANE_WINDOW_ID = 5, // 4-bit window ids
  BOARD_PLANE_CLIP_MASK = 6, // 0 or 1
  BOARD_PLANE_COLOR0_RIGHT = 7, // the right buffer beside colour buffer 0
  BOARD_PLANE_COLOR1_RIGHT = 8, // the right buffer beside colour buffer 1
};
// Colour pixels: 32 bits at 32 bpp, the index byte at 8 bpp (the drawing
// depth the model was last set to: 0xA00858 0x30 is 8 bpp, else 32).
BOARD_API uint32_t board_pixel(Board *board, BoardPlane plane, uint32_t x, uint32_t y);
BOARD_API void board_setPixel(Board *board, BoardPlane plane, uint32_t x, uint32_t y, uint32_t value);
BOARD_API uint32_t board_bytesPerPixel(Board *board); // 1 or 4
// The colour the monitor shows at (x, y), 0x00RRGGBB: an overlay index other
// than the transparent 0 through colour map 3; else the window-ID plane picks
// the buffer (table register 2 buffer 0, 3 buffer 1) and the decoding;
// indexed pixels go through colour map 0, direct pixels through the gamma map.
BOARD_API uint32_t board_displayColor(Board *board, uint32_t x, uint32_t y);

// The geometry processor's emitted-vertex trace. A vertex is emitted when the
// last coordinate of a position reaches the processor (a vertex register or
// an input-program word); it carries the current attributes of the moment
// and the mode of the open primitive (BOARD_NO_PRIMITIVE outside one).
#define BOARD_NO_PRIMITIVE 0xFFFFFFFFu
struct BoardVertex {
  uint32_t owner;       // owner id when it was emitted
  uint32_t mode;        // GL primitive mode of the last begin word
  float position[4];    // x, y, z, w (z 0 and w 1 where not sent)
  float colour[4];      // red, green, blue, alpha (a colour index as grey)
  float normal[3];
  float texture[4];     // s, t, r, q
  uint32_t edgeFlag;    // the low byte of the edge-flag word
};
// Vertices emitted since creation or the last clear (counted past the cap).
BOARD_API uint64_t board_vertexCount(Board *board);
// Copies up to max traced vertices starting at index first; returns how many.
BOARD_API size_t board_vertexCopy(Board *board, size_t first, BoardVertex *out, size_t max);
BOARD_API void board_vertexClear(Board *board);
// Moves up to max of the oldest traced vertices into out and drops them;
// *firstIndex is the first one's index among all emitted since the last
// clear. Returns how many.
BOARD_API size_t board_vertexTake(Board *board, BoardVertex *out, size_t max, uint64_t *firstIndex);
// Vertices kept at most (default 1 << 18); later ones are counted only.
BOARD_API void board_setVertexLimit(Board *board, size_t limit);

// The rasterizer and pixel engine: fragments written into the planes (those
// that passed every test), and primitives dropped because a coordinate lay
// outside the range the hardware draws, since creation.
BOARD_API uint64_t board_fragmentCount(Board *board);
BOARD_API uint64_t board_rasterDropped(Board *board);
// Who textured what, since creation: the fragments the board's texture unit
// textured, the texels it read from texture memory for them, and the pixels
// the device module sent finished as pixel runs (0xE0041C and 0xE00420
// words, counted whether or not the clip passed them).
BOARD_API uint64_t board_texturedFragmentCount(Board *board);
BOARD_API uint64_t board_texelReadCount(Board *board);
BOARD_API uint64_t board_runPixelCount(Board *board);

// Texture memory, one block per texture chip (four or six by the id word).
BOARD_API unsigned board_textureChips(Board *board);
BOARD_API uint8_t *board_textureMemory(Board *board, unsigned chip, size_t *size);
