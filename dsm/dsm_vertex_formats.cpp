// The vertex-format cache, the input programs and the processor's default
// input set-up.
#include "dsm_vertex_formats.h"

#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_format_presets.h"
#include "dsm_geometry_state.h"
#include "image_layout.h"

#include <GL/gl.h>
#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Turns a vertex-format mask into an input program for the geometry processor, keeps loaded
// programs in a small block cache, and sends packed vertices as packets of the loaded format.
// vtCorvanDSM_programVertexFormat looks the mask up and, on a miss, builds the program, claims
// blocks and writes the upload to the command stream. It leaves dataAddress, packetWords and
// vertsPerPacket in the context, and the senders and image builders read them from there, so a
// format must be loaded before its data is sent. Cache entries are numbered from 1, and 0 in
// blockOwner means a free block.
struct InputSetUp {
  uint32_t address;
  uint32_t value;
  bool rgbaOnly;
};

// The processor's default inputs, one single-word packet each.
constexpr InputSetUp kDefaultInputs[] = {
    {BOARD_REG_DEFAULT_INPUTS + 12, 0x328882, false},
    {BOARD_REG_DEFAULT_INPUTS + 44, 0, false},
    {BOARD_REG_DEFAULT_INPUTS, 0x328C11, false},
    {BOARD_REG_DEFAULT_INPUTS + 4, 0x328C12, false},
    {BOARD_REG_DEFAULT_INPUTS + 8, 0x328C13, false},
    {BOARD_REG_DEFAULT_INPUTS + 32, 0, false},
    {BOARD_REG_DEFAULT_INPUTS + 36, 0, false},
    {BOARD_REG_DEFAULT_INPUTS + 40, std::bit_cast<uint32_t>(1.0f), false},
    {BOARD_REG_DEFAULT_INPUTS + 16, 0x32030C, true},
    {BOARD_REG_DEFAULT_INPUTS + 20, 0x32034C, true},
    {BOARD_REG_DEFAULT_INPUTS + 48, 0, true},
    {BOARD_REG_DEFAULT_INPUTS + 52, 0, true},
    {BOARD_REG_DEFAULT_INPUTS + 28, 0x32C006, false},
};

constexpr uint32_t kSkip = 0x7100E; // feeds nothing

// The colour-material codes of one face: 1 ambient, 2 diffuse, 4 specular,
// 8 emission.
struct MaterialRow {
  uint32_t frontBit;   // the back face's bit is frontBit << 6
  uint32_t words;      // data words
  uint32_t input;      // first input register of the front face (back + 0x40)
  uint32_t trackCode;  // 0 for rows colour material never tracks
  uint32_t lastWord;   // the fourth word when not skipped (diffuse alpha)
  bool latch;
};
// Storage order within a face.
constexpr MaterialRow kMaterialRows[] = {
    {0x80000, 3, 0, 0, 0, true},           // colour indexes: skipped, latched
    {0x40000, 1, 0x2030D, 0, 0, false},    // shininess
    {0x20000, 4, 0x20309, 8, kSkip, true}, // emission
    {0x10000, 4, 0x20306, 4, kSkip, true}, // specular
    {0x8000, 4, 0x20303, 2, 0x2030F, false}, // diffuse, with its alpha
    {0x4000, 4, 0x20300, 1, kSkip, true},  // ambient
};

// With words null, add only counts, so the length of a vertex can be asked for without a buffer.
struct Program {
  uint32_t *words;
  uint32_t n = 0;
  void add(uint32_t word) {
    if (words) words[n] = word;
    ++n;
  }
};

} // namespace

// Entries and block owners are cleared together, because allocation takes a nonzero owner as a
// live entry to evict. Clearing loadedFormat records that no format is loaded any more.
void vtCorvanDSM_resetVertexFormatCache(DsmPrivateContext *c) {
  for (DsmFormatCacheEntry &entry : c->formatCache) entry.inUse = 0;
  for (uint32_t &owner : c->blockOwner) owner = 0;
  c->nextBlock = 0;
  c->texCoord2Header = dsmPacketHeader(2, BOARD_REG_TEXCOORD2);
  c->formatSelectRegister = DSM_FORMAT_SELECT_REGISTER;
  c->loadedFormat = 0;

  // Offset 0x1C0 is 448, or 8 times 56, so these two fixed programs lie just past the eight cache
  // blocks and uploads of cached formats do not overwrite them. The words are the same ones
  // vtCorvanDSM_formatProgram gives for two texture coordinates.
  const uint32_t texCoordProgram[] = {0x28C10, 0x628C11};
  vtCorvanDSM_writePacket(c, BOARD_REG_INPUT_PROGRAMS + 0x1C0, texCoordProgram, 2);
  const uint32_t colourProgram[] = {0x7100F, 0x80B88CE};
  vtCorvanDSM_writePacket(c, BOARD_REG_INPUT_PROGRAMS + 0x1C8, colourProgram, 2);
  const bool rgba = c->colourMode == DSM_COLOUR_RGBA;
  // A colour-index context leaves the rgbaOnly registers unwritten.
  for (const InputSetUp &input : kDefaultInputs)
    if (rgba || !input.rgbaOnly) vtCorvanDSM_writeRegister(c, input.address, input.value);
  vtCorvanDSM_padCommandStream(c);
}

void vtCorvanDSM_writeFormatSelect(DsmPrivateContext *c) {
  const uint32_t words[] = {c->formatSelectData, c->formatSelectSecond};
  vtCorvanDSM_writePacket(c, c->formatSelectRegister, words, 2);
}

// The limits keep a packet within 30 words: 7 words times 4 vertices is 28, 10 times 3 is 30, and
// 15 times 2 is 30. The result is also how many copies of the program get loaded, one for each
// vertex of a packet.
uint32_t vtCorvanDSM_vertsPerPacket(uint32_t n) {
  if (n <= 7) return 4;
  if (n <= 10) return 3;
  if (n <= 15) return 2;
  if (n < DSM_FORMAT_MAX_PACKET) return 1;
  return 0;
}

// Emits one program word for each data word, in the order the packed vertex stores them: back
// material, front material, edge flag, texture coordinates, index, colour, normal, position. An
// attribute that must not take effect still gets its skip words, otherwise every later attribute
// would read the wrong data. Changing the order here means changing whatever packs the vertices.
uint32_t vtCorvanDSM_formatProgram(const DsmPrivateContext *c, uint32_t format, uint32_t *words, bool *latch) {
  Program p{words};
  bool latches = false;
  const bool rgba = c->colourMode == DSM_COLOUR_RGBA;
  for (int face = 1; face >= 0; --face) {
    const uint32_t shift = face ? 6 : 0;
    const uint32_t tracked = face ? c->backColorMaterialBits : c->frontColorMaterialBits;
    const uint32_t faceInput = face ? 0x40 : 0;
    for (const MaterialRow &row : kMaterialRows) {
      // The shift binds tighter than the and: for the back face, diffuse 0x8000 is tested as
      // 0x200000.
      if (!(format & row.frontBit << shift)) continue;
      latches = latches || row.latch;
      if (row.words == 1) {
        p.add((row.input + faceInput) | (rgba ? (face ? 0x2000000u : 0x1000000u) : 0u));
      } else if (row.words == 3 || (tracked & row.trackCode)) {
        // Colour indexes, and materials that colour material is tracking on this face, use up
        // their data words without feeding an input.
        for (uint32_t i = 0; i < row.words; ++i) p.add(kSkip);
      } else {
        for (uint32_t i = 0; i < 3; ++i) p.add(row.input + faceInput + i);
        // The fourth word is skipped except for diffuse, whose alpha has an input of its own:
        // 0x2030F for the front and 0x2034F for the back.
        p.add(row.lastWord == kSkip ? kSkip : row.lastWord + faceInput);
      }
    }
  }
  if (format & DSM_FMT_EDGE_FLAG) p.add(0x28100);
  // Tested from four components down, so the widest set bit decides how many words are read.
  if (format & 0x1000) {
    for (uint32_t i = 0; i < 4; ++i) p.add(0x28C10 + i);
  } else if (format & 0x800) {
    p.add(0x28C10), p.add(0x28C11), p.add(0x428C12);
  } else if (format & 0x400) {
    p.add(0x28C10), p.add(0x628C11);
  } else if (format & 0x200) {
    p.add(0x728C10);
  }
  if (format & DSM_FMT_INDEX) {
    // The index takes three words in both modes. An RGBA context skips them and asks for the
    // latching path instead.
    for (uint32_t i = 0; i < 3; ++i) p.add(rgba ? kSkip : 0x28840 + i);
    latches = latches || rgba;
  }
  // The tests run in the same order as the emitting branches below, so the skipped count in
  // colour-index mode equals the words the colour really takes. Both byte forms are one packed
  // word.
  const uint32_t colourWords = (format & DSM_FMT_COLOUR4)   ? 4
                               : (format & DSM_FMT_COLOUR3) ? 3
                               : (format & (DSM_FMT_COLOUR3UB | DSM_FMT_COLOUR4UB)) ? 1
                                                                                    : 0;
  if (colourWords && !rgba) {
    for (uint32_t i = 0; i < colourWords; ++i) p.add(kSkip);
    latches = true;
  } else if (format & DSM_FMT_COLOUR4) {
    for (uint32_t i = 0; i < 4; ++i) p.add(0x28C40 + i);
  } else if (format & DSM_FMT_COLOUR3) {
    for (uint32_t i = 0; i < 3; ++i) p.add(0x28840 + i);
  } else if (format & DSM_FMT_COLOUR4UB) {
    p.add(0xB88D8);
  } else if (format & DSM_FMT_COLOUR3UB) {
    p.add(0xB88D7);
  }
  if (format & DSM_FMT_NORMAL)
    for (uint32_t i = 0; i < 3; ++i) p.add(0x28820 + i);
  // The position comes last in the vertex, after all its other attributes.
  if (format & DSM_FMT_VERTEX3) {
    for (uint32_t i = 0; i < 3; ++i) p.add(0x28880 + i);
  } else if (format & DSM_FMT_VERTEX2) {
    p.add(0x28880), p.add(0x828881);
  } else if (format & DSM_FMT_VERTEX4) {
    for (uint32_t i = 0; i < 4; ++i) p.add(0x28C80 + i);
  }
  if (latch) *latch = latches;
  return p.n;
}

// The unrunnable bit is masked off the stored format, so a caller asks with the plain mask and
// still finds an entry that was remembered as unrunnable.
uint32_t vtCorvanDSM_findVertexFormat(DsmPrivateContext *c, uint32_t format) {
  for (uint32_t e = 0; e < DSM_FORMAT_CACHE_ENTRIES; ++e)
    if (c->formatCache[e].inUse && (c->formatCache[e].format & ~DSM_FORMAT_UNRUNNABLE) == format) return e + 1;
  return 0;
}

namespace {

// Frees every block the entry owns, including those outside the range being claimed, so no block
// is left pointing at an unused entry.
void dropEntry(DsmPrivateContext *c, uint32_t entry) {
  c->formatCache[entry - 1].inUse = 0;
  for (uint32_t &owner : c->blockOwner)
    if (owner == entry) owner = 0;
}

} // namespace

// Hands out blocks in a ring and evicts whatever overlaps. A run must be contiguous, so with
// nextBlock at 6 a request for 3 blocks starts again at 0. The caller passes at least 1 block and
// no more than DSM_FORMAT_BLOCKS.
uint32_t vtCorvanDSM_allocFormatBlocks(DsmPrivateContext *c, uint32_t blocks, uint32_t format,
                                      uint32_t vertsPerPacket, uint32_t packetWords) {
  uint32_t a = c->nextBlock;
  if (a + blocks > DSM_FORMAT_BLOCKS) a = 0;
  // The owner of the last of the blocks takes the new format, else the
  // first unused entry.
  uint32_t entry = c->blockOwner[a + blocks - 1];
  for (uint32_t block = a; block < a + blocks; ++block)
    if (const uint32_t owner = c->blockOwner[block]) dropEntry(c, owner);
  // A free entry is sure to exist here: each live entry owns at least one block, and when the last
  // claimed block had no owner, at most seven of the eight entries can be in use.
  for (uint32_t e = 1; e <= DSM_FORMAT_CACHE_ENTRIES && !entry; ++e)
    if (!c->formatCache[e - 1].inUse) entry = e;
  for (uint32_t block = a; block < a + blocks; ++block) c->blockOwner[block] = entry;
  c->formatCache[entry - 1] = DsmFormatCacheEntry{1, format, packetWords, vertsPerPacket, a, blocks};
  // This may equal DSM_FORMAT_BLOCKS; the next call then wraps, since any request would run past
  // the end.
  c->nextBlock = a + blocks;
  return entry;
}

// Only a miss that can be loaded writes to the command stream. After the call loadedFormat may
// carry DSM_FORMAT_UNRUNNABLE, which callers have to check before relying on the processor
// program.
void vtCorvanDSM_programVertexFormat(DsmPrivateContext *c, uint32_t format) {
  if (const uint32_t entry = vtCorvanDSM_findVertexFormat(c, format)) {
    const DsmFormatCacheEntry &e = c->formatCache[entry - 1];
    // On a hit the program is still in processor memory, so restoring the context's view of it is
    // enough. The stored format brings its unrunnable bit along.
    c->dataAddress = DSM_FORMAT_DATA_BASE + DSM_FORMAT_BLOCK_BYTES * e.firstBlock;
    c->packetWords = e.packetWords;
    c->vertsPerPacket = e.vertsPerPacket;
    c->loadedFormat = e.format;
    return;
  }
  if (format & DSM_FORMAT_PRESET) {
    const DsmFormatPreset *preset = vtCorvanDSM_findFormatPreset(format);
    if (!preset) {
      c->loadedFormat = format | DSM_FORMAT_UNRUNNABLE; // no program of ours: nothing is loaded
      return;
    }
    // Its data packets are written by its producer: the program is one
    // packet of one copy, and a data packet of the preset is its words.
    const uint32_t blocks = (preset->programWords + DSM_FORMAT_BLOCK_WORDS - 1) / DSM_FORMAT_BLOCK_WORDS;
    const uint32_t entry =
        vtCorvanDSM_allocFormatBlocks(c, blocks, format, preset->vertsPerPacket, preset->programWords);
    const uint32_t first = c->formatCache[entry - 1].firstBlock;
    c->dataAddress = DSM_FORMAT_DATA_BASE + DSM_FORMAT_BLOCK_BYTES * first;
    c->packetWords = preset->programWords;
    c->vertsPerPacket = preset->vertsPerPacket;
    c->loadedFormat = format;
    vtCorvanDSM_writePacket(c, DSM_FORMAT_PROGRAM_BASE + DSM_FORMAT_BLOCK_BYTES * first, preset->program,
                            preset->programWords);
    vtCorvanDSM_padCommandStream(c);
    return;
  }
  uint32_t program[DSM_FORMAT_MAX_WORDS + 1];
  bool latch = false;
  const uint32_t n = vtCorvanDSM_formatProgram(c, format, program, &latch);
  // Material data without a position is refused before any block is claimed, so it evicts nothing
  // and is not cached.
  if ((format & DSM_FMT_MATERIAL_BITS) && !(format & DSM_FMT_VERTEX_BITS)) {
    c->loadedFormat = format | DSM_FORMAT_UNRUNNABLE;
    return;
  }
  const uint32_t v = vtCorvanDSM_vertsPerPacket(n);
  // A format that needs latching or is too long for one packet is still uploaded and cached, but
  // marked.
  const uint32_t remembered = (v == 0 || latch) ? format | DSM_FORMAT_UNRUNNABLE : format;
  // For example, two texture coordinates, a normal and a three-component position make 8 words: 3
  // vertices a packet, 24 words, and (24 + 13) / 14 = 2 blocks.
  const uint32_t packetWords = v ? n * v : n;
  const uint32_t blocks = (packetWords + DSM_FORMAT_BLOCK_WORDS - 1) / DSM_FORMAT_BLOCK_WORDS;
  const uint32_t entry = vtCorvanDSM_allocFormatBlocks(c, blocks, remembered, v, packetWords);
  const uint32_t first = c->formatCache[entry - 1].firstBlock;
  c->dataAddress = DSM_FORMAT_DATA_BASE + DSM_FORMAT_BLOCK_BYTES * first;
  c->packetWords = packetWords;
  c->vertsPerPacket = v;
  const uint32_t programAddress = DSM_FORMAT_PROGRAM_BASE + DSM_FORMAT_BLOCK_BYTES * first;
  if (v) {
    // The copies lie end to end, 4 * n bytes apart, so that one data packet runs through them and
    // feeds v vertices in turn.
    for (uint32_t k = 0; k < v; ++k) vtCorvanDSM_writePacket(c, programAddress + 4 * n * k, program, n);
  } else {
    // A long program is split at 30 words, the same place where vtCorvanDSM_sendVertexData splits
    // the vertex.
    vtCorvanDSM_writePacket(c, programAddress, program, DSM_FORMAT_MAX_PACKET);
    vtCorvanDSM_writePacket(c, programAddress + 4 * DSM_FORMAT_MAX_PACKET, program + DSM_FORMAT_MAX_PACKET,
                            n - DSM_FORMAT_MAX_PACKET);
  }
  c->loadedFormat = remembered;
  vtCorvanDSM_padCommandStream(c);
}

// Material programs depend on the tracked colour-material bits, which are not part of the format
// key. When those bits change, a cached program would skip the wrong words, so such entries must
// be built again.
void vtCorvanDSM_dropMaterialFormats(DsmPrivateContext *c) {
  if (c->loadedFormat & DSM_FMT_MATERIAL_BITS) c->loadedFormat = 0;
  for (uint32_t e = 1; e <= DSM_FORMAT_CACHE_ENTRIES; ++e)
    if (c->formatCache[e - 1].inUse && (c->formatCache[e - 1].format & DSM_FMT_MATERIAL_BITS)) dropEntry(c, e);
}

// Does nothing without a current context, record and GL context. The tracking bits are refreshed
// before the material formats are dropped, so later programs are built from the new bits.
void vtCorvanDSM_resetVertexFormats(void) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (!c || !record || !record->oglContext) return;
  vtCorvanDSM_updateColorMaterialBits(c, *record->oglContext);
  vtCorvanDSM_writeRegister(c, BOARD_REG_LIGHT_ENABLES, 0);
  const uint32_t select[] = {c->formatSelectData, 0};
  vtCorvanDSM_writePacket(c, c->formatSelectRegister, select, 2);
  for (uint32_t i = 0; i < 4; ++i) vtCorvanDSM_writeRegister(c, BOARD_REG_VERTEX_STATE + 4 * i, 0);
  vtCorvanDSM_padCommandStream(c);
  vtCorvanDSM_dropMaterialFormats(c);
  vtCorvanDSM_dropMaterialFormats(c);
}

// The client image types' sizes, and GL_DOUBLE, which only arrays have.
uint32_t vtCorvanDSM_glTypeSize(GLenum type) { return type == GL_DOUBLE ? 8 : uint32_t(vtPixels_typeBytes(type)); }

// Expects words to be the vertex length of the loaded format. The write pointer is kept in p and
// stored back once at the end, so nothing in between may write to the stream through the context.
void vtCorvanDSM_sendVertexData(DsmPrivateContext *c, const uint32_t *data, uint32_t count, uint32_t words,
                                const uint32_t *image) {
  uint32_t remaining = count * words;
  const uint32_t group = c->packetWords;
  uint32_t *p = c->cmdWritePtr;
  const auto reserve = [&](uint32_t bytes) {
    const uintptr_t used = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(c->cmdStart);
    // Passes p rather than the stored pointer, which is behind by the packets already written
    // here. The returned pointer can differ, so the used size is worked out afresh each time.
    if (used + bytes > c->cmdBufferSize) p = vtCorvanDSM_ensureCommandSpace(c, p, 1);
  };
  // One packet of n words of the data to address; the body is a plain copy.
  const auto packet = [&](uint32_t n, uint32_t address) {
    *p++ = dsmPacketHeader(n, address);
    std::memcpy(p, data, size_t(n) * 4);
    p += n;
    data += n;
    remaining -= n;
  };
  if (c->vertsPerPacket == 0) {
    // A long vertex: its first 30 words, then the rest 120 bytes further.
    for (uint32_t v = 0; v < count; ++v) {
      reserve(DSM_PAGE_BYTES);
      packet(DSM_FORMAT_MAX_PACKET, c->dataAddress);
      packet(words - DSM_FORMAT_MAX_PACKET, c->dataAddress + 4 * DSM_FORMAT_MAX_PACKET);
    }
  } else if (group) {
    if (image) {
      // As many runs at once as the buffer takes before a run's reserve
      // would submit it: the same words and submissions as run by run.
      const uint32_t runWords = DSM_BULK_RUN_PACKETS * (group + 1), runData = DSM_BULK_RUN_PACKETS * group;
      while (remaining > DSM_BULK_ABOVE_WORDS) {
        reserve(DSM_BULK_RESERVE_BYTES);
        const uintptr_t used = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(c->cmdStart);
        uint32_t runs = 1;
        // Adds the further runs whose own reserve test would still pass, counting the space the
        // earlier ones take.
        if (used + DSM_BULK_RESERVE_BYTES <= c->cmdBufferSize)
          runs += uint32_t((c->cmdBufferSize - DSM_BULK_RESERVE_BYTES - used) / (size_t(runWords) * 4));
        // Caps the runs at what the loop condition would allow one by one. With 24-word packets a
        // run is 384 words; from 1000 words left, (1000 - 512) / 384 + 1 = 2 runs, leaving 232.
        runs = std::min(runs, (remaining - DSM_BULK_ABOVE_WORDS - 1) / runData + 1);
        std::memcpy(p, image, size_t(runs) * runWords * 4);
        p += runs * runWords;
        image += runs * runWords;
        // data moves along with the image, because the packets after the runs are copied from
        // data.
        data += runs * runData;
        remaining -= runs * runData;
      }
    }
    // After the image loop this finds nothing to do, as both stop at the same threshold.
    while (remaining > DSM_BULK_ABOVE_WORDS) {
      reserve(DSM_BULK_RESERVE_BYTES);
      for (uint32_t k = 0; k < DSM_BULK_RUN_PACKETS; ++k) packet(group, c->dataAddress);
    }
    while (remaining >= group) {
      reserve(DSM_PAGE_BYTES);
      packet(group, c->dataAddress);
    }
    // The last packet may hold fewer vertices: five vertices of 8 words go out as 24 words and
    // then 16.
    if (remaining) {
      reserve(DSM_PAGE_BYTES);
      packet(remaining, c->dataAddress);
    }
  }
  c->cmdWritePtr = vtCorvanDSM_padPointer(p);
}

// Works in 64 bits, and returns 0 for an image too large for a 32-bit count. For 100 vertices of 8
// words in 24-word packets, 800 / 24 gives 33 whole packets, each with a header: 33 * 25 = 825
// words.
uint32_t vtCorvanDSM_vertexImageWords(const DsmPrivateContext *c, uint32_t count, uint32_t words) {
  const uint64_t total = uint64_t(count) * words;
  if (c->vertsPerPacket == 0 || c->packetWords == 0 || total <= DSM_BULK_ABOVE_WORDS) return 0;
  const uint64_t image = total / c->packetWords * (c->packetWords + 1);
  return image > UINT32_MAX ? 0 : uint32_t(image);
}

// Call it only when vtCorvanDSM_vertexImageWords gave a nonzero size, since it divides by
// packetWords. The header holds the current dataAddress, so an image is good only while the format
// stays in the same blocks. Words beyond the last whole packet are left out.
void vtCorvanDSM_vertexImage(const DsmPrivateContext *c, const uint32_t *data, uint32_t count, uint32_t words,
                             uint32_t *out) {
  const uint32_t group = c->packetWords, header = dsmPacketHeader(group, c->dataAddress);
  for (uint32_t packets = uint32_t(uint64_t(count) * words / group); packets; --packets) {
    *out++ = header;
    std::memcpy(out, data, size_t(group) * 4);
    out += group;
    data += group;
  }
}
