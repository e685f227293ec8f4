// The geometry processor's vertex-format cache: eight loaded formats over
// eight 56-byte blocks of processor memory, the input programs that split a
// packed vertex into attributes, and the vertex-format select packet that
// glEnd and the packed copy send.
#pragma once

#include "board_registers.h"
#include "dsm_private_context.h"

enum : uint32_t {
  DSM_FORMAT_SELECT_REGISTER = BOARD_REG_FORMAT_SELECT,
  DSM_FORMAT_SELECT_DATA = 0x80000,
  DSM_FORMAT_DATA_BASE = BOARD_REG_FORMAT_DATA, // block b's data at + 56 b
  DSM_FORMAT_PROGRAM_BASE = BOARD_REG_INPUT_PROGRAMS, // block b's program at + 56 b
  DSM_FORMAT_BLOCK_BYTES = 56,
  DSM_FORMAT_BLOCK_WORDS = 14,
  DSM_FORMAT_UNRUNNABLE = 0x80000000, // the processor program cannot run it
  DSM_FORMAT_PRESET = 0x40000000,
  DSM_FORMAT_MAX_PACKET = 30,         // longest vertex packet of one program
  DSM_FORMAT_MAX_WORDS = 59,
};

// Format bits (the packed vertex mask).
enum : uint32_t {
  DSM_FMT_VERTEX2 = 0x1,
  DSM_FMT_VERTEX3 = 0x2,
  DSM_FMT_VERTEX4 = 0x4,
  DSM_FMT_VERTEX_BITS = 0x7,
  DSM_FMT_NORMAL = 0x8,
  DSM_FMT_COLOUR3 = 0x10,
  DSM_FMT_COLOUR4 = 0x20,
  DSM_FMT_COLOUR3UB = 0x40,
  DSM_FMT_COLOUR4UB = 0x80,
  DSM_FMT_INDEX = 0x100,
  DSM_FMT_TEXCOORD1 = 0x200, // 0x200, 0x400, 0x800, 0x1000: 1-4 components
  DSM_FMT_EDGE_FLAG = 0x2000,
  DSM_FMT_FRONT_MATERIAL = 0xFC000,
  DSM_FMT_BACK_MATERIAL = 0x3F00000,
  DSM_FMT_MATERIAL_BITS = DSM_FMT_FRONT_MATERIAL | DSM_FMT_BACK_MATERIAL,
};

// Empties the cache, sets the texture-coordinate header word and the select
// register, and writes the processor's default input set-up.
void vtCorvanDSM_resetVertexFormatCache(DsmPrivateContext *context);
// The select packet: its header, formatSelectData and 0.
void vtCorvanDSM_writeFormatSelect(DsmPrivateContext *context);

// Vertices per data packet for n words a vertex (0: the program cannot take
// such a vertex).
uint32_t vtCorvanDSM_vertsPerPacket(uint32_t words);
// The words a vertex of format has, and the input-program words for them
// (program may be null); sets *latch when some attribute must reach the
// shadow through the latching path.
uint32_t vtCorvanDSM_formatProgram(const DsmPrivateContext *context, uint32_t format, uint32_t *program, bool *latch);

// The cache entry (1-8) holding format, or 0.
uint32_t vtCorvanDSM_findVertexFormat(DsmPrivateContext *context, uint32_t format);
uint32_t vtCorvanDSM_allocFormatBlocks(DsmPrivateContext *context, uint32_t blocks, uint32_t format,
                                      uint32_t vertsPerPacket, uint32_t packetWords);
// Makes format the loaded one, uploading its program when it is not cached.
void vtCorvanDSM_programVertexFormat(DsmPrivateContext *context, uint32_t format);
void vtCorvanDSM_dropMaterialFormats(DsmPrivateContext *context);
// Slot 162.
void vtCorvanDSM_resetVertexFormats(void);
// Bytes of one value of a GL type (0 for other values).
uint32_t vtCorvanDSM_glTypeSize(GLenum type);
// Data packets go out in runs of 16 while more than this many words are
// left; the rest one packet at a time.
enum : uint32_t { DSM_BULK_RUN_PACKETS = 16, DSM_BULK_ABOVE_WORDS = 511 };

// The loaded format's data packets for count vertices of words per vertex.
// image, when given, holds the data's whole packets (header and data words,
// vtCorvanDSM_vertexImage's layout): its runs are copied from it.
void vtCorvanDSM_sendVertexData(DsmPrivateContext *context, const uint32_t *data, uint32_t count, uint32_t words,
                                const uint32_t *image = nullptr);
// The words of the image of count vertices of words per vertex in the
// loaded format's packets (0 when the format does not send them in runs),
// and the image itself into out, which holds that many words.
uint32_t vtCorvanDSM_vertexImageWords(const DsmPrivateContext *context, uint32_t count, uint32_t words);
void vtCorvanDSM_vertexImage(const DsmPrivateContext *context, const uint32_t *data, uint32_t count, uint32_t words,
                             uint32_t *out);
