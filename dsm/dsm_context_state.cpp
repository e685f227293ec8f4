// Context state initialisation.
#include "dsm_context_state.h"

#include "dsm_access_modes.h"
#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_immediate_table.h"
#include "dsm_kernel_channel.h"
#include "dsm_rasterizer_table.h"
#include "dsm_selection_flags.h"
#include "dsm_texture_handle_table.h"
#include "dsm_vertex_arrays.h"
#include "dsm_vertex_formats.h"
#include "ogl_env.h"

#include <bit>
#include <cstring>

// Turns the board's device flags, the configuration values and the requested pixel format into a
// context that is ready to draw. The steps hand results on through the context record: deviceFlags
// and optionWord, settled first, choose later branches, and the shadow words filled in early are
// the values later sent as registers. vtCorvanDSM_initContextState fixes the order, with a forced
// submission between the steps that only fill the record and those that read the board or write
// packets. The words for the client driver are published last, when capabilities and depth range
// are final.
const char vtCorvanDSM_extensionString[] =
    " GL_WIN_overlay GL_VT_occlusion_test GL_VT_texture_lighting GL_EXT_texture_border_clamp "
    "GL_EXT_texture_edge_clamp GL_EXT_shadow GL_EXT_depth_texture GL_EXT_texture3D GL_EXT_subtexture";

namespace {

// X(key, option bit): the option switches, in the order they are read.
#define DSM_OPTION_KEYS(X)                                           \
  X("VTOGLINT_DISABLE_GA", DSM_OPTION_GA_DISABLED)                   \
  X("VTOGLINT_LMQX_SHOW_DC_PRIMS", DSM_OPTION_SHOW_DC_PRIMS)         \
  X("VTOGLINT_LMQX_SHOW_SPAN_PRIMS", DSM_OPTION_SHOW_SPAN_PRIMS)     \
  X("SoftImageOverlay", DSM_OPTION_SOFT_IMAGE_OVERLAY)               \
  X("FasterDownload", DSM_OPTION_FASTER_DOWNLOAD)                    \
  X("NoTextureReadback", DSM_OPTION_NO_TEXTURE_READBACK)             \
  X("FORCE_BILINEAR", DSM_OPTION_FORCE_BILINEAR)

// X(key, default, word, byte): the per-primitive VPC bytes, words 0-2 for
// untextured and 3-5 for textured primitives.
#define DSM_VPC_KEYS(X)                                           \
  X("VTOGL_CORVANTEMP_VPC_POINTS", 8, 0, 0)                       \
  X("VTOGL_CORVANTEMP_VPC_LINES", 6, 0, 1)                        \
  X("VTOGL_CORVANTEMP_VPC_LINE_LOOP", 8, 0, 2)                    \
  X("VTOGL_CORVANTEMP_VPC_LINE_STRIP", 8, 0, 3)                   \
  X("VTOGL_CORVANTEMP_VPC_TRIANGLES", 6, 1, 0)                    \
  X("VTOGL_CORVANTEMP_VPC_TRI_STRIP", 8, 1, 1)                    \
  X("VTOGL_CORVANTEMP_VPC_TRI_FAN", 4, 1, 2)                      \
  X("VTOGL_CORVANTEMP_VPC_QUADS", 4, 1, 3)                        \
  X("VTOGL_CORVANTEMP_VPC_QUAD_STRIP", 6, 2, 0)                   \
  X("VTOGL_CORVANTEMP_VPC_POLYGON", 4, 2, 1)                      \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_POINTS", 8, 3, 0)           \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINES", 6, 3, 1)            \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINE_LOOP", 8, 3, 2)        \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINE_STRIP", 8, 3, 3)       \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRIANGLES", 6, 4, 0)        \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRI_STRIP", 6, 4, 1)        \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRI_FAN", 4, 4, 2)          \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_QUADS", 4, 4, 3)            \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_QUAD_STRIP", 6, 5, 0)       \
  X("VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_POLYGON", 4, 5, 1)

// One row of the format table.
struct FrameBufferFormat {
  uint32_t colourMask;
  uint32_t fbFormatCode;
  uint32_t pixelFormatIndex;
  // Placed from bit 16 upwards in the read-buffer and draw-buffer words.
  uint32_t bufferFormatCode;
};
// Shares its codes with the 8-bit index format; only the mask is narrower.
constexpr FrameBufferFormat kIndex4 = {0xF, 0xE74, 6, 0};
constexpr FrameBufferFormat kIndex8 = {0xFF, 0xE74, 6, 0};
constexpr FrameBufferFormat kIndex12 = {0xFFF, 0xD74, 5, 1};
// The mask keeps the top bits of each channel byte: 0xE0 is three bits and 0xC0 is two, giving
// 3-3-2.
constexpr FrameBufferFormat kRgb332 = {0xE0E0C0, 0x3D, 4, 4};
constexpr FrameBufferFormat kRgb444 = {0xF0F0F0, 0x3C, 3, 5};
constexpr FrameBufferFormat kRgb888 = {0xFFFFFF, 0x38, 2, 7};

// The kernel module offers only the formats of the table; anything else is
// taken as the table's format of its colour mode with 8-bit channels.
FrameBufferFormat frameBufferFormat(const DsmPrivateContext *c) {
  if (c->colourMode == DSM_COLOUR_INDEX) {
    // One-bit index formats share the 4-bit row; index sizes other than 1, 4 and 12 fall to the
    // 8-bit row.
    if (c->colourBits == 1 || c->colourBits == 4) return kIndex4;
    return c->colourBits == 12 ? kIndex12 : kIndex8;
  }
  if (c->redBits == 3 && c->greenBits == 3 && c->blueBits == 2) return kRgb332;
  if (c->redBits == 4 && c->greenBits == 4 && c->blueBits == 4) return kRgb444;
  return kRgb888;
}

// 2^bits - 1 of an accumulation size; no bits give 2147483647.
float accumMaximum(uint32_t bits) {
  if (bits == 0) return 2147483647.0f;
  // 16 bits give 65535. From 64 bits on the shift would be undefined, so a constant stands in for
  // the result.
  return bits >= 64 ? 18446744073709551615.0f : float((uint64_t(1) << bits) - 1);
}

uint32_t asWord(float value) { return std::bit_cast<uint32_t>(value); }

// The callers' byte counts take in the terminating zero (5 for "TRUE", 6 for "FALSE"), so the
// value has to match in full, letter case included.
bool configStartsWith(DsmPrivateContext *c, const char *key, const char *text, size_t bytes) {
  const char *value = vtCorvanDSM_lookupConfigValue(c, key);
  return value && std::memcmp(value, text, bytes) == 0;
}
bool configTrue(DsmPrivateContext *c, const char *key) { return vtCorvanDSM_isConfigTrue(c, key) != nullptr; }

// Steps 1-3: shadows, capabilities, options. Returns the capability word.
uint32_t readCapabilities(DsmPrivateContext *c) {
  // Shadow values only, nothing is sent yet; writeInitialRegisters later writes fogControl,
  // primitiveControl and writeEnableWord to the board.
  c->stateOptions |= 0x3;
  c->fogControl = 0x10000;
  c->primitiveControl = 0x300006;
  c->fragmentControl = 0;
  c->writeEnableWord = 0xD1;
  c->overlayPlaneMask = 0xF0;
  c->overlayIndexMask = 0xFF;
  c->overlayFrontSelect = 0;

  uint32_t caps = (c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR) ? DSM_CAP_GEOMETRY_ACCELERATOR : 0;
  if (c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) {
    // With this key the device flag itself goes, so later tests of it behave as on a board without
    // the chip.
    if (configTrue(c, "CORVAN_DISABLE_BELWIN")) c->deviceFlags &= ~DSM_DEVICE_TEXTURE_CHIP;
    else caps |= DSM_CAP_TEXTURE_HARDWARE;
  }
  // The overrides run in order and a later one wins. This one sets the capability even when the
  // chip flag is clear, and either of the next two can still remove it.
  if (configStartsWith(c, "IgnoreTexture", "TRUE", 5)) caps |= DSM_CAP_TEXTURE_HARDWARE;
  if (configStartsWith(c, "TextureHardwarePresent", "FALSE", 6)) caps &= ~DSM_CAP_TEXTURE_HARDWARE;
  if (vtOgl_envTable[OGL_ENV_VTOGLINT_DSM_DISABLE_TEXTURE_MAP_HW].value) caps &= ~DSM_CAP_TEXTURE_HARDWARE;
  // A context that announces no texture hardware does not use the chip: the
  // client driver hands its textured primitives over untextured, and they
  // are textured in software here, as on a board without the chip.
  if (!(caps & DSM_CAP_TEXTURE_HARDWARE)) c->deviceFlags &= ~DSM_DEVICE_TEXTURE_CHIP;
  caps |= DSM_CAP_BOARD_MODULE;
  // Tested only after the last override, so the texture tables are set up just when the capability
  // will be announced.
  if (caps & DSM_CAP_TEXTURE_HARDWARE) {
    vtCorvanDSM_initTextureHandleTable(c);
    vtCorvanDSM_textureInit(c);
  }

  // Cleared first because the option tests below only OR bits in.
  c->optionWord = 0;
#define DSM_READ_OPTION(key, bit) \
  if (configTrue(c, key)) c->optionWord |= bit;
  // Expands to one test per row of the key list, so a new switch needs just a new row there.
  DSM_OPTION_KEYS(DSM_READ_OPTION)
#undef DSM_READ_OPTION
  if (c->optionWord & DSM_OPTION_GA_DISABLED) caps &= ~DSM_CAP_GEOMETRY_ACCELERATOR;
  // Works the other way round from the listed switches: the bit is set unless the key is true. It
  // has to follow the clearing of optionWord and the final texture capability.
  if ((caps & DSM_CAP_TEXTURE_HARDWARE) && !configTrue(c, "VTOGL_LMQX_SEPARATE_SPECULAR_GA"))
    c->optionWord |= DSM_OPTION_TEXTURE_NO_SEPARATE_SPECULAR;
  return caps;
}

// Steps 5 and 6: the pixel format, lowered, and the colour mode.
void copyPixelFormat(DsmPrivateContext *c, SumPixelFormat *format) {
  // Changes the caller's format before anything is copied from it. The context therefore gets
  // alphaBits 0, and in RGBA mode accumMax[0] becomes 2147483647, the result for no bits.
  format->alphaBits = 0;
  format->accumAlphaBits = 0;
  // Also lowered in the caller's format: a request for 32 depth bits comes back as 24.
  if (format->depthBits > 24) format->depthBits = 24;
  // Only layer 1 becomes plane kind 2; any other layer value counts as kind 1.
  c->planeKind = format->layerPlane == 1 ? 2 : 1;
  c->doubleBuffer = format->doubleBuffer;
  c->stereo = format->stereo;
  c->colourBits = format->colorBits;
  if (format->rgba) {
    c->redBits = format->redBits;
    c->greenBits = format->greenBits;
    c->blueBits = format->blueBits;
    c->alphaBits = format->alphaBits;
    c->colourMode = DSM_COLOUR_RGBA;
    // The order is alpha, red, green, blue, not red first. Index mode leaves the four maxima
    // untouched.
    c->accumMax[0] = accumMaximum(format->accumAlphaBits);
    c->accumMax[1] = accumMaximum(format->accumRedBits);
    c->accumMax[2] = accumMaximum(format->accumGreenBits);
    c->accumMax[3] = accumMaximum(format->accumBlueBits);
  } else {
    c->redBits = c->greenBits = c->blueBits = c->alphaBits = 0;
    c->colourMode = DSM_COLOUR_INDEX;
  }
  c->accumRedBits = format->accumRedBits;
  c->accumGreenBits = format->accumGreenBits;
  c->accumBlueBits = format->accumBlueBits;
  c->accumAlphaBits = format->accumAlphaBits;
  c->depthBits = format->depthBits;
  c->stencilBits = format->stencilBits;
  c->depthMax = c->depthBits == 24 ? 0xFFFFFF : 1;
  c->auxBuffers = 0;
}

// Steps 7-9: the per-vertex table with its latch-only patches, the format
// words and the buffer words.
void setUpColourMode(DsmPrivateContext *c) {
  // Each context gets its own copy, since the loop below replaces entries according to the colour
  // mode.
  std::memcpy(c->immediateTable, vtCorvanDSM_immediateTable, sizeof c->immediateTable);
  // -1 is none of the access modes; mode 1 is set once the initial registers are written.
  c->accessMode = -1;
  c->packedCopy = vtCorvanDSM_packedCopy;

  const FrameBufferFormat format = frameBufferFormat(c);
  c->colourMask = format.colourMask;
  c->fbFormatCode = format.fbFormatCode;
  c->fbPixelFormatIndex = format.pixelFormatIndex;
  const bool index = c->colourMode == DSM_COLOUR_INDEX;
  c->colourFormatWord = index ? 0x2000001 : 0x200200;
  vtCorvanDSM_setColourModeBits(c);
  // Selects the entries of the colour kind the context does not use: colour entries in index mode,
  // index entries in RGBA mode. Those become latch-only.
  const int first = index ? DSM_FIRST_COLOUR_ENTRY : DSM_FIRST_INDEX_ENTRY;
  const int count = index ? DSM_COLOUR_ENTRIES : DSM_INDEX_ENTRIES;
  for (int i = first; i < first + count; ++i) c->immediateTable[i] = vtCorvanDSM_latchEntry(i);
  vtCorvanDSM_buildArrayElementTable(c);

  // A double-buffered 8-8-8 context gets 7 << 16 | 8 << 12 = 0x78000, a single-buffered one
  // 0x74000. Plane kind 2 selects no colour buffer and gets 0x70000.
  const uint32_t select = c->planeKind == 2 ? 0 : c->doubleBuffer ? 0x8 : 0x4;
  c->readBufferWord = c->drawBufferWord = format.bufferFormatCode << 16 | select << 12;
}

// Steps 10 and 11: control shadows and the precomputed packets.
void setUpPacketWords(DsmPrivateContext *c) {
  // 0x808 normally, 0x800 with the soft image overlay option.
  c->rasterControl = ((c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) ? 0 : 0x8) + 0x800;
  c->pipelineControl = c->colourMode == DSM_COLOUR_INDEX ? 0x80000010 : 0x10;
  c->formatSelectData = DSM_FORMAT_SELECT_DATA;
  c->writeLaneSelect = c->readLaneSelect = 0x1B1B1B1B;

  // The count in each header must equal the number of data words written after it.
  c->vertexHeader = dsmPacketHeader(3, BOARD_REG_VERTEX3);
  c->normalHeader = dsmPacketHeader(3, BOARD_REG_NORMAL);
  c->colour3Header = dsmPacketHeader(3, BOARD_REG_COLOUR3);
  c->packedRgbHeader = dsmPacketHeader(1, BOARD_REG_PACKED_RGB);
  c->packedRgbaHeader = dsmPacketHeader(1, BOARD_REG_PACKED_RGBA);
  c->colour4Header = dsmPacketHeader(4, BOARD_REG_COLOUR4);
  c->texCoord4Header = dsmPacketHeader(4, BOARD_REG_TEXCOORD4);
  c->vertex4Header = dsmPacketHeader(4, BOARD_REG_VERTEX4);
  c->edgeFlagReset[0] = dsmPacketHeader(1, BOARD_REG_EDGE_FLAG);
  c->edgeFlagReset[1] = 1; // the board takes the flag from the low byte
  const bool quadStripAsTriStrip = configTrue(c, "QUAD_STRIP_AS_TRI_STRIP");
  // Each mode owns two words, the header and then the mode value. GL_QUAD_STRIP is 8, so it uses
  // words 16 and 17, and with the option word 17 holds 5, the triangle strip.
  for (uint32_t mode = 0; mode < DSM_BEGIN_MODES; ++mode) {
    c->beginWords[2 * mode] = dsmPacketHeader(1, BOARD_REG_BEGIN);
    c->beginWords[2 * mode + 1] = (mode == GL_QUAD_STRIP && quadStripAsTriStrip) ? GL_TRIANGLE_STRIP : mode;
  }
  const uint32_t endSequence[6] = {dsmPacketHeader(1, BOARD_REG_END), 0xDEADBEEF, 0, 0x80C80340, 0, 0x80C802C0};
  std::memcpy(c->endSequence, endSequence, sizeof endSequence);
  c->accessModeWorkingWord = 4;
}

// Step 13: constant colour and the words read from the board.
void readBoardWords(DsmPrivateContext *c) {
  bool constColourDisabled = false;
  // This key sets a stateOptions bit as well as raster mode bit 0x10; "DisableConstColor" below
  // sets the raster bit alone.
  if (configTrue(c, "VTOGL_LMQX_DISABLE_CONST_COLOR")) {
    c->stateOptions |= 0x8;
    constColourDisabled = true;
  }
  uint32_t rasterMode = vtCorvanDSM_readRegister(c, BOARD_REG_RASTER_MODE);
  // Bit 0x10 follows the configuration whatever the board held, and bit 0x20 is cleared next. The
  // remaining bits keep the values read from the board.
  rasterMode = constColourDisabled ? rasterMode | 0x10 : rasterMode & ~0x10u;
  rasterMode &= ~0x20u;
  if (configTrue(c, "DisableConstColor")) rasterMode |= 0x10;
  c->rasterModeWord = rasterMode;
  // Takes bits 16-23 of the register: a byte of 32 gives -34, and the result runs from -2 down to
  // -257.
  c->register800068Word = -2 - int32_t((vtCorvanDSM_readRegister(c, BOARD_REG_TIMING + 8) >> 16) & 0xFF);
}

// Each key supplies one byte, from its text or its default, ORed into place. The defaults 8, 6, 8,
// 8 make word 0 0x08080608. Only the low byte of a parsed value counts, so 256 becomes 0 and -1
// becomes 255.
void readVpcWords(DsmPrivateContext *c) {
  uint32_t words[6] = {};
#define DSM_READ_VPC(key, fallback, word, byte)                                                    \
  {                                                                                                \
    const char *value = vtCorvanDSM_lookupConfigValue(c, key);                                     \
    const uint32_t vpc = value ? uint32_t(vtCorvanDSM_parseDecimal(value)) & 0xFF : uint32_t(fallback); \
    words[word] |= vpc << (8 * byte);                                                              \
  }
  DSM_VPC_KEYS(DSM_READ_VPC)
#undef DSM_READ_VPC
  for (int i = 0; i < 3; ++i) {
    // The caller sends the untextured words to the board; the textured ones are only stored here.
    c->vpcWords[i] = words[i];
    c->textureVpcWords[i] = words[3 + i];
  }
}

// Step 14: the initial register state.
void writeInitialRegisters(DsmPrivateContext *c) {
  // Address and value pairs, sent in this order. The values are taken from the shadows at this
  // point, so the earlier steps must have settled them. With 24 depth bits the maximum goes out as
  // 0xFFFFFF00, shifted up by 8.
  const uint32_t common[][2] = {
      {BOARD_REG_RASTER_MODE, c->rasterModeWord}, {BOARD_REG_BYTE_ORDER, c->writeLaneSelect},
      {BOARD_REG_READ_BYTE_ORDER, c->readLaneSelect}, {BOARD_REG_ENGINE_CONTROL, 0}, {BOARD_REG_ENGINE_FORMAT, 0x35},
      {BOARD_REG_SCANLINE_CONTROL, 0}, {BOARD_REG_DRAW_DEPTH, c->writeEnableWord},
      {BOARD_REG_SCANLINE_WINDOW, 0x10001000}, {BOARD_REG_SCANLINE_WINDOW + 4, 0},
      {BOARD_REG_FB_FORMAT, c->fbFormatCode}, {BOARD_REG_FB_CONTROL, 0},
      {BOARD_REG_STREAM_PRIMITIVE_CONTROL, c->primitiveControl}, {BOARD_REG_DEPTH_MIN, 0},
      {BOARD_REG_DEPTH_MAX, c->depthMax << 8}, {BOARD_REG_STREAM_PATTERN_ORIGIN, 0x1F1F},
      {BOARD_REG_OCCLUSION_START, 0xFF}, {BOARD_REG_OCCLUSION_COUNT, 0},
      {BOARD_REG_STREAM_FOG_CONTROL, c->fogControl},
  };
  for (const auto &packet : common) vtCorvanDSM_writeRegister(c, packet[0], packet[1]);

  if (c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR) {
    // Float registers receive the bit pattern, not a converted integer: 16.0f is sent as
    // 0x41800000. The depth maximum is converted to float first, unlike the shifted integer in the
    // common list.
    const uint32_t geometry[][2] = {
        {BOARD_REG_DEPTH_RANGE, 0},
        {BOARD_REG_DEPTH_RANGE + 4, asWord(float(c->depthMax))},
        {BOARD_REG_GUARD_BAND_MIN, asWord(-25165824.0f)},
        {BOARD_REG_GUARD_BAND_MAX, asWord(25165824.0f)},
        {BOARD_REG_GP_CONST_A, asWord(16.0f)},
        {BOARD_REG_GP_CONST_B, asWord(0.125f)},
        {BOARD_REG_GP_CONFIG_A, 0x330401},
        {BOARD_REG_GP_CONFIG_B, 1},
        {BOARD_REG_GP_EPSILON, asWord(0x1p-23f)},
        {BOARD_REG_RASTER_MODE, c->rasterModeWord},
        {BOARD_REG_RASTER_CONTROL, c->rasterControl},
        {BOARD_REG_PIPELINE_CONTROL, c->pipelineControl},
    };
    for (const auto &packet : geometry) vtCorvanDSM_writeRegister(c, packet[0], packet[1]);
    // Must come before the next loop, which sends the words it fills.
    readVpcWords(c);
    for (uint32_t i = 0; i < 3; ++i) vtCorvanDSM_writeRegister(c, BOARD_REG_VPC_WORDS + 4 * i, c->vpcWords[i]);
    for (uint32_t i = 0; i < 8; ++i) vtCorvanDSM_writeRegisterFloat(c, BOARD_REG_LIGHT_SPOT_EXPONENT + 4 * i, 1.0f);
  }

  if (c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) {
    // The coordinates (0, 0, 0, 1), OpenGL's initial ones. Only the last needs converting to float
    // bits, as 0.0f is the word 0.
    const uint32_t texCoords[4] = {0, 0, 0, asWord(1.0f)};
    vtCorvanDSM_writePacket(c, BOARD_REG_TEXCOORD4, texCoords, 4);
  }
}

// Step 19: the data words the client driver reads.
void publishDataWords(const DsmPrivateContext *c, DsmPublicContext *dsm, uint32_t caps, uint32_t maxTextureSize) {
  // caps is passed in because readCapabilities returns it without storing it in the context. The
  // other values are fixed or taken from the context.
  dsm->capabilities = caps;
  dsm->capabilitiesExtra = 0;
  dsm->deviceBuffers = c->deviceBuffers;
  dsm->deviceWords3[0] = c->maxDrawableWidth;
  dsm->deviceWords3[1] = c->maxDrawableHeight;
  for (uint32_t &word : dsm->deviceWords38) word = 0;
  dsm->lineWidthMax = 1;
  dsm->lineWidthGranularity = 0;
  dsm->pointSizeMax = 2;
  dsm->pointSizeGranularity = 1;
  dsm->deviceWord88 = 8;
  // Exact even at 24 bits: 16777215 fits in a float's mantissa.
  dsm->deviceDepthScale = float(c->depthMax);
  dsm->deviceXOffset = -0.5f;
  dsm->deviceYOffset = 0.5f;
  dsm->deviceYScale = -1.0f;
  dsm->optionBits = (c->optionWord & DSM_OPTION_FASTER_DOWNLOAD) ? 1 : 0;
  dsm->deviceWord94 = 1;
  dsm->maxTextureSize = maxTextureSize;
}

} // namespace

// The result is 0 in every case, also when a current record or the format is missing and nothing
// has been done. The format is changed on the way: alpha sizes go to 0 and depth is limited to 24
// bits.
int32_t vtCorvanDSM_initContextState(SumPixelFormat *format, int32_t) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  DsmPrivateContext *c = vtCorvanDSM_current();
  DsmPublicContext *dsm = vtCorvanDSM_currentPublic();
  if (!record || !c || !dsm || !format) return 0;
  // The forced submission below stores this pointer back as cmdWritePtr, so the steps in between
  // must not rely on packets of their own being kept.
  uint32_t *const remembered = c->cmdWritePtr;

  const uint32_t caps = readCapabilities(c);
  // Seven bytes include the terminating zero.
  std::memcpy(dsm->rendererName, "vtlmqx", 7);
  dsm->extensions = vtCorvanDSM_extensionString;
  // Runs before the next two steps, which read the colour mode, plane kind and channel sizes it
  // stores.
  copyPixelFormat(c, format);
  setUpColourMode(c);
  setUpPacketWords(c);

  // Pushes out words written earlier before the board registers are read, and gives the initial
  // packets the start of a buffer. If nothing was written, the same buffer is kept.
  c->cmdWritePtr = vtCorvanDSM_ensureCommandSpace(c, remembered, 1);
  readBoardWords(c);
  writeInitialRegisters(c);

  // Padding here and after the mode change leaves the stream 8-byte aligned on both sides of the
  // mode's packets.
  vtCorvanDSM_padCommandStream(c);
  vtCorvanDSM_setAccessMode(c, 1);
  vtCorvanDSM_padCommandStream(c);
  vtCorvanDSM_resetVertexFormatCache(c);
  // Both words are cleared before the format select is written, which gets its data through the
  // context.
  c->formatSelectSecond = 0;
  c->formatSelectTrailer = 0;
  if (c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR) vtCorvanDSM_writeFormatSelect(c);
  // Shadow state only: as stream words they would be malformed headers.
  c->stateMarkers[0] = 0xAAAAAAAA;
  c->stateMarkers[1] = 0x33333333;
  vtCorvanDSM_padCommandStream(c);

  vtCorvanDSM_initRasterizerTable(c);
  vtCorvanDSM_computeClassSelectionMasks(c);
  c->clipRectCount = 1; // the whole window until the kernel's window copy says otherwise
  vtCorvanDSM_initFragmentState(c, record->oglContext);

  const char *maxTexture = vtCorvanDSM_lookupConfigValue(c, "MaxTextureSize");
  // Without the key the limit is 1024. A text without digits gives 0 and a negative number turns
  // into a very large one, since no range is applied here.
  publishDataWords(c, dsm, caps, maxTexture ? uint32_t(vtCorvanDSM_parseDecimal(maxTexture)) : 1024);
  return 0;
}
