// Context state initialisation: the initial register stream, the pixel
// format, configuration values and the DsmPublicContext data words.
#include "dsm/dsm_world.h"

#include "dsm_context_state.h"
#include "dsm_immediate_table.h"
#include "dsm_packets.h"
#include "dsm_selection_flags.h"
#include "kernel_owned_registers.h"

#include <bit>
#include <cstring>
#include <string>

namespace dsm_test {
namespace {

// The packed form has the word count from bit 27 up: H(1, 0xCB0038) is 0x08CB0038.
constexpr uint32_t H(uint32_t words, uint32_t address) { return dsmPacketHeader(words, address); }
// Registers take floats as their bit pattern: F(1.0f) is 0x3F800000.
uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }

class DsmContextState : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    // Both registers are read from the board, so they are set before create(). Initialisation
    // keeps the first but clears bits 0x30, which is why the streams write 0x12345648; the second
    // returns as register800068Word.
    k().registers[0xCB0038] = 0x12345678;
    k().registers[0x800068] = 0x00AB0000;
  }
  // Creation, then a clean log, then initialisation and a flush: the words
  // that reached the board.
  std::vector<uint32_t> initialStream(const SumPixelFormat &pixelFormat) {
    EXPECT_EQ(create(), 0);
    k().log.clear();
    initState(pixelFormat);
    // The packets sit in the command buffer until a flush, so without it the last of them would be
    // missing from the log.
    dsm.flushCommandPage();
    return k().submittedWords();
  }
};

// Every packet of a stream, as (register, value) pairs of its data words;
// also checks that the stream is made of well-formed packets and padding.
std::vector<std::pair<uint32_t, uint32_t>> registerWrites(const std::vector<uint32_t> &words) {
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (size_t i = 0; i < words.size();) {
    const uint32_t header = words[i++];
    // A zero word is padding, one word long, and carries no register.
    if (header == 0) continue;
    EXPECT_TRUE(dsmPacketHeaderWellFormed(header)) << std::hex << header;
    const uint32_t count = dsmPacketWords(header);
    EXPECT_LE(i + count, words.size());
    // Data words go to successive registers: H(2, 0xDC31C0) gives a pair for 0xDC31C0 and one for
    // 0xDC31C4.
    for (uint32_t n = 0; n < count && i < words.size(); ++n) writes.push_back({dsmPacketAddress(header) + 4 * n, words[i++]});
  }
  return writes;
}

// The whole stream is compared word for word, so a packet added, dropped or moved in
// initialisation has to be changed here too. The format's 24 depth bits show up as F(16777215.0f),
// which is 2^24 - 1, and its 8-8-8 colour as 0x78000 in the two buffer words.
TEST_F(DsmContextState, InitialStreamRgba888WithAcceleratorAndTextureChip) {
  const std::vector<uint32_t> stream = initialStream(rgbaFormat(8, 8, 8, 8, 24));
  std::vector<uint32_t> expected = {
      // The common packets.
      H(1, 0xCB0038), 0x12345648, H(1, 0xA4303C), 0x1B1B1B1B, H(1, 0xAA0408), 0x1B1B1B1B,
      H(1, 0xB08000), 0, H(1, 0xB08008), 0x35, H(1, 0xAC1030), 0,
      H(1, 0xA00858), 0xD1, H(1, 0xAC1024), 0x10001000, H(1, 0xAC1028), 0,
      H(1, 0xCC1000), 0x38, H(1, 0xCC1004), 0, H(1, 0xE0040C), 0x300006,
      H(1, 0xD01208), 0, H(1, 0xD0120C), 0xFFFFFF00, H(1, 0xE00874), 0x1F1F,
      H(1, 0xD22000), 0xFF, H(1, 0xD2201C), 0, H(1, 0xE00408), 0x10000,
      // The geometry accelerator's.
      H(1, 0xC803C0), 0, H(1, 0xC803C4), F(16777215.0f), H(1, 0xC80E30), 0xCBC00000,
      H(1, 0xC80E2C), 0x4BC00000, H(1, 0xC80E34), F(16.0f), H(1, 0xC80F0C), F(0.125f),
      H(1, 0xC80774), 0x330401, H(1, 0xC80778), 1, H(1, 0xC80E7C), 0x34000000,
      H(1, 0xCB0038), 0x12345648, H(1, 0xCB0008), 0x808, H(1, 0xCB0010), 0x10,
      H(1, 0xEE23C0), 0x08080608, H(1, 0xEE23C4), 0x04040806, H(1, 0xEE23C8), 0x00000406,
      H(1, 0xC901E0), F(1.0f), H(1, 0xC901E4), F(1.0f), H(1, 0xC901E8), F(1.0f), H(1, 0xC901EC), F(1.0f),
      H(1, 0xC901F0), F(1.0f), H(1, 0xC901F4), F(1.0f), H(1, 0xC901F8), F(1.0f), H(1, 0xC901FC), F(1.0f),
      // The texture chip's coordinates.
      H(4, 0xCA3040), 0, 0, 0, F(1.0f),
      0, // 87 words: padded
      // Access mode 1: draw and read buffer 8-8-8 double-buffered, no planes
      // enabled until the buffer selection arrives.
      H(1, 0xA00808), 0x78000, H(1, 0xA0080C), 0x78000, H(1, 0xA00404), 0, H(1, 0xA0084C), 0, H(1, 0xA0083C), 0,
      H(1, 0xA00858), 0xD1,
      // The geometry processor's default inputs.
      H(2, 0xDC31C0), 0x28C10, 0x628C11, H(2, 0xDC31C8), 0x7100F, 0x80B88CE,
      H(1, 0xDC400C), 0x328882, H(1, 0xDC402C), 0, H(1, 0xDC4000), 0x328C11, H(1, 0xDC4004), 0x328C12,
      H(1, 0xDC4008), 0x328C13, H(1, 0xDC4020), 0, H(1, 0xDC4024), 0, H(1, 0xDC4028), F(1.0f),
      H(1, 0xDC4010), 0x32030C, H(1, 0xDC4014), 0x32034C, H(1, 0xDC4030), 0, H(1, 0xDC4034), 0,
      H(1, 0xDC401C), 0x32C006,
      // The vertex-format select packet, padded.
      H(2, 0xDC21C8), 0x80000, 0, 0,
  };
  EXPECT_EQ(stream, expected);
  ASSERT_EQ(k().of(OGLCMD_SUBMIT_COMMANDS).size(), 1u);
  BoardStreamRecord walked{};
  ASSERT_TRUE(board_streamRecord(k().board, 0, &walked));
  EXPECT_EQ(walked.words, expected.size());
  EXPECT_EQ(walked.truncated, 0u);
  EXPECT_EQ(board_peek(k().board, 0xCC1000), 0x38u);
  for (const auto &[address, value] : registerWrites(stream))
    EXPECT_FALSE(isKernelOwnedRegister(address)) << std::hex << address;
}

TEST_F(DsmContextState, InitialStreamColourIndex8WithoutAccelerator) {
  // Two separate switches: the environment takes away the accelerator, and a zero in 0x922008 the
  // texture chip. The stream then lacks both groups of packets, the inputs 0xDC4010, 0xDC4014,
  // 0xDC4030 and 0xDC4034, and the vertex-format select.
  setEnv(OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION, "1");
  k().registers[0x922008] = 0; // no texture chip
  k().registers[0xCB0038] = 0x30;
  const std::vector<uint32_t> stream = initialStream(indexFormat(8, 16));
  const std::vector<uint32_t> expected = {
      H(1, 0xCB0038), 0, H(1, 0xA4303C), 0x1B1B1B1B, H(1, 0xAA0408), 0x1B1B1B1B,
      H(1, 0xB08000), 0, H(1, 0xB08008), 0x35, H(1, 0xAC1030), 0,
      H(1, 0xA00858), 0xD1, H(1, 0xAC1024), 0x10001000, H(1, 0xAC1028), 0,
      H(1, 0xCC1000), 0xE74, H(1, 0xCC1004), 0, H(1, 0xE0040C), 0x300006,
      H(1, 0xD01208), 0, H(1, 0xD0120C), 0x100, H(1, 0xE00874), 0x1F1F,
      H(1, 0xD22000), 0xFF, H(1, 0xD2201C), 0, H(1, 0xE00408), 0x10000,
      H(1, 0xA00808), 0x8000, H(1, 0xA0080C), 0x8000, H(1, 0xA00404), 0, H(1, 0xA0084C), 0, H(1, 0xA0083C), 0,
      H(1, 0xA00858), 0xD1,
      H(2, 0xDC31C0), 0x28C10, 0x628C11, H(2, 0xDC31C8), 0x7100F, 0x80B88CE,
      H(1, 0xDC400C), 0x328882, H(1, 0xDC402C), 0, H(1, 0xDC4000), 0x328C11, H(1, 0xDC4004), 0x328C12,
      H(1, 0xDC4008), 0x328C13, H(1, 0xDC4020), 0, H(1, 0xDC4024), 0, H(1, 0xDC4028), F(1.0f),
      H(1, 0xDC401C), 0x32C006,
  };
  EXPECT_EQ(stream, expected);
  BoardStreamRecord walked{};
  ASSERT_TRUE(board_streamRecord(k().board, 0, &walked));
  EXPECT_EQ(walked.words, expected.size());
  EXPECT_EQ(walked.truncated, 0u);
  // Colour index: the latch-only colour entries, the packet-writing index ones.
  for (int i = 0; i < OCM_VERTEX_ENTRIES; ++i) {
    const bool latched = i >= DSM_FIRST_COLOUR_ENTRY && i < DSM_FIRST_COLOUR_ENTRY + DSM_COLOUR_ENTRIES;
    EXPECT_EQ(priv->immediateTable[i], latched ? vtCorvanDSM_latchEntry(i) : vtCorvanDSM_immediateTable[i]) << i;
  }
  EXPECT_EQ(priv->fbFormatCode, 0xE74u);
  EXPECT_EQ(priv->colourMode, uint32_t(DSM_COLOUR_INDEX));
  EXPECT_EQ(priv->pipelineControl, 0x80000010u);
  EXPECT_EQ(priv->rmmf & RMMF_COLOR_RGBA, 0u);
  EXPECT_EQ(dsm.capabilities, uint32_t(DSM_CAP_BOARD_MODULE));
  EXPECT_EQ(dsm.deviceBuffers, 0xFu);
  // A 16-bit depth buffer has scale 1; with 24 bits it would be 16777215.
  EXPECT_EQ(dsm.deviceDepthScale, 1.0f);
}

TEST_F(DsmContextState, RgbaContextsLatchTheIndexEntries) {
  createAndInit(rgbaFormat(4, 4, 4, 0, 24));
  for (int i = 0; i < OCM_VERTEX_ENTRIES; ++i) {
    const bool latched = i >= DSM_FIRST_INDEX_ENTRY && i < DSM_FIRST_INDEX_ENTRY + DSM_INDEX_ENTRIES;
    EXPECT_EQ(priv->immediateTable[i], latched ? vtCorvanDSM_latchEntry(i) : vtCorvanDSM_immediateTable[i]) << i;
  }
  // Without this the loop above could pass with both tables giving the same function.
  EXPECT_NE(vtCorvanDSM_latchEntry(36), vtCorvanDSM_immediateTable[36]);
  EXPECT_EQ(vtCorvanDSM_latchEntry(34), nullptr); // glEdgeFlag has none
  EXPECT_EQ(priv->rmmf & RMMF_COLOR_RGBA, uint32_t(RMMF_COLOR_RGBA));
  EXPECT_EQ(priv->colourFormatWord, 0x200200u);
}

TEST_F(DsmContextState, PixelFormatIsLoweredAndCopied) {
  // The requested format is what goes in; the other columns are what the context ends up with. 32
  // depth bits become 24. The colour mask has each component's bits at the top of a byte, so 4
  // bits give 0xF0 and 3-3-2 gives 0xE0E0C0; a colour index fills from the bottom, 12 bits giving
  // 0xFFF.
  const struct {
    const char *name;
    SumPixelFormat format;
    uint32_t depthBits, depthMax;
    float depthScale;
    uint32_t colourMask, fbFormatCode, pixelFormatIndex, bufferWord;
  } cases[] = {
      {"8-8-8, 8 alpha, 32 depth", rgbaFormat(8, 8, 8, 8, 32, 8, 16), 24, 0xFFFFFF, 16777215.0f, 0xFFFFFF, 0x38, 2,
       0x78000},
      {"4-4-4, 16 depth, single-buffered", rgbaFormat(4, 4, 4, 0, 16, 0, 0, false), 16, 1, 1.0f, 0xF0F0F0, 0x3C, 3,
       0x54000},
      {"3-3-2", rgbaFormat(3, 3, 2, 0, 24), 24, 0xFFFFFF, 16777215.0f, 0xE0E0C0, 0x3D, 4, 0x48000},
      {"index 4", indexFormat(4, 24), 24, 0xFFFFFF, 16777215.0f, 0xF, 0xE74, 6, 0x08000},
      {"index 12", indexFormat(12, 24), 24, 0xFFFFFF, 16777215.0f, 0xFFF, 0xD74, 5, 0x18000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs these two once for the whole test, so each case has to renew the fixture
    // itself, or it would initialise a context that already has a format.
    TearDown();
    SetUp();
    createAndInit(c.format);
    // Initialisation writes back into the format: the 8 alpha bits asked for in the first case
    // come back as 0.
    EXPECT_EQ(format.alphaBits, 0u);
    EXPECT_EQ(format.accumAlphaBits, 0u);
    EXPECT_EQ(format.depthBits, c.depthBits);
    EXPECT_EQ(priv->depthBits, c.depthBits);
    // With 24 bits this is 2^24 - 1. With 16 it is 1, not 65535, and matches the scale of 1.0.
    EXPECT_EQ(priv->depthMax, c.depthMax);
    EXPECT_EQ(dsm.deviceDepthScale, c.depthScale);
    EXPECT_EQ(priv->colourMask, c.colourMask);
    EXPECT_EQ(priv->fbFormatCode, c.fbFormatCode);
    EXPECT_EQ(priv->fbPixelFormatIndex, c.pixelFormatIndex);
    EXPECT_EQ(priv->drawBufferWord, c.bufferWord);
    EXPECT_EQ(priv->readBufferWord, c.bufferWord);
    EXPECT_EQ(priv->colourMode, uint32_t(c.format.rgba ? DSM_COLOUR_RGBA : DSM_COLOUR_INDEX));
    EXPECT_EQ(priv->redBits, c.format.rgba ? c.format.redBits : 0u);
    EXPECT_EQ(priv->alphaBits, 0u);
    EXPECT_EQ(priv->stencilBits, c.format.stencilBits);
    EXPECT_EQ(priv->planeKind, 1u);
  }
}

TEST_F(DsmContextState, AccumulationMaximaAndTheOverlayPlane) {
  SumPixelFormat overlay = rgbaFormat(8, 8, 8, 0, 0, 0, 16);
  overlay.layerPlane = 1;
  createAndInit(overlay);
  EXPECT_EQ(priv->planeKind, 2u);
  // 0x70000 is the 8-8-8 double-buffered word 0x78000 without bit 0x8000.
  EXPECT_EQ(priv->drawBufferWord, 0x70000u) << "no buffer select for the overlay";
  EXPECT_EQ(priv->accumMax[0], 2147483647.0f) << "alpha: no bits";
  // 16 accumulation bits hold at most 2^16 - 1. Alpha stands first, at index 0, ahead of the three
  // colours.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(priv->accumMax[i], 65535.0f);
}

TEST_F(DsmContextState, DataWordsOfTheDsmPublicContext) {
  k().settings["FasterDownload"] = "TRUE";
  k().settings["MaxTextureSize"] = "2048";
  createAndInit(rgbaFormat(8, 8, 8, 0, 24));
  EXPECT_EQ(dsm.capabilities, 0x7u);
  EXPECT_EQ(dsm.capabilitiesExtra, 0u);
  EXPECT_EQ(dsm.deviceBuffers, 0x3Fu);
  EXPECT_EQ(dsm.deviceWords3[0], 1600u);
  EXPECT_EQ(dsm.deviceWords3[1], 1200u);
  EXPECT_STREQ(dsm.rendererName, "vtlmqx");
  EXPECT_STREQ(dsm.extensions,
               " GL_WIN_overlay GL_VT_occlusion_test GL_VT_texture_lighting GL_EXT_texture_border_clamp "
               "GL_EXT_texture_edge_clamp GL_EXT_shadow GL_EXT_depth_texture GL_EXT_texture3D GL_EXT_subtexture");
  for (uint32_t word : dsm.deviceWords38) EXPECT_EQ(word, 0u);
  // The list follows the word numbers 84 to 95, with the floats as bit patterns so that one loop
  // compares them all. The last is the MaxTextureSize set above.
  const uint32_t tail[] = {dsm.lineWidthMax, dsm.lineWidthGranularity, dsm.pointSizeMax, dsm.pointSizeGranularity,
                           dsm.deviceWord88, F(dsm.deviceDepthScale), F(dsm.deviceXOffset), F(dsm.deviceYOffset),
                           F(dsm.deviceYScale), dsm.optionBits, dsm.deviceWord94, dsm.maxTextureSize};
  const uint32_t expected[] = {1, 0, 2, 1, 8, F(16777215.0f), F(-0.5f), F(0.5f), F(-1.0f), 1, 1, 2048};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(tail[i], expected[i]) << "word " << 84 + i;
}

TEST_F(DsmContextState, ConfigurationIsReadInItsOrder) {
  ASSERT_EQ(create(), 0);
  k().log.clear();
  initState(rgbaFormat(8, 8, 8, 0, 24));
  std::vector<std::string> expected = {"CORVAN_DISABLE_BELWIN",
                                       "IgnoreTexture",
                                       "TextureHardwarePresent",
                                       "VTOGLINT_DISABLE_GA",
                                       "VTOGLINT_LMQX_SHOW_DC_PRIMS",
                                       "VTOGLINT_LMQX_SHOW_SPAN_PRIMS",
                                       "SoftImageOverlay",
                                       "FasterDownload",
                                       "NoTextureReadback",
                                       "FORCE_BILINEAR",
                                       "VTOGL_LMQX_SEPARATE_SPECULAR_GA",
                                       "QUAD_STRIP_AS_TRI_STRIP",
                                       "VTOGL_LMQX_DISABLE_CONST_COLOR",
                                       "DisableConstColor"};
  for (const char *kind : {"", "TEXTURE_MAP_"})
    for (const char *primitive :
         {"POINTS", "LINES", "LINE_LOOP", "LINE_STRIP", "TRIANGLES", "TRI_STRIP", "TRI_FAN", "QUADS", "QUAD_STRIP",
          "POLYGON"})
      expected.push_back(std::string("VTOGL_CORVANTEMP_") + kind + "VPC_" + primitive);
  expected.push_back("MaxTextureSize");
  EXPECT_EQ(k().settingNames(), expected);
  // The texture hardware is announced first; the board is read twice.
  const std::vector<uint32_t> commands = k().subCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], uint32_t(OGLCMD_READ_SETTING));
  EXPECT_EQ(k().of(OGLCMD_TEXTURE_INIT).size(), 1u);
  EXPECT_EQ(k().of(OGLCMD_READ_REGISTER).size(), 2u);
}

TEST_F(DsmContextState, OptionSwitches) {
  // Bit 0x2 is set by default, which is why it stands in the other rows;
  // VTOGL_LMQX_SEPARATE_SPECULAR_GA is the one key here that takes it away. The value must be TRUE
  // in capitals: the lower-case row leaves the word at its default.
  const struct {
    const char *key;
    const char *value;
    uint32_t optionWord;
    uint32_t capabilities;
  } cases[] = {
      {nullptr, nullptr, DSM_OPTION_TEXTURE_NO_SEPARATE_SPECULAR, 0x7},
      {"VTOGLINT_DISABLE_GA", "TRUE", DSM_OPTION_GA_DISABLED | DSM_OPTION_TEXTURE_NO_SEPARATE_SPECULAR, 0x6},
      {"VTOGLINT_LMQX_SHOW_DC_PRIMS", "TRUE", 0x4 | 0x2, 0x7},
      {"VTOGLINT_LMQX_SHOW_SPAN_PRIMS", "TRUE", 0x8 | 0x2, 0x7},
      {"SoftImageOverlay", "TRUE", 0x10 | 0x2, 0x7},
      {"FasterDownload", "TRUE", 0x80 | 0x2, 0x7},
      {"NoTextureReadback", "TRUE", 0x100 | 0x2, 0x7},
      {"FORCE_BILINEAR", "TRUE", 0x200 | 0x2, 0x7},
      {"FORCE_BILINEAR", "true", 0x2, 0x7},
      {"VTOGL_LMQX_SEPARATE_SPECULAR_GA", "TRUE", 0, 0x7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key ? c.key : "(none)");
    TearDown();
    SetUp();
    if (c.key) k().settings[c.key] = c.value;
    createAndInit(rgbaFormat(8, 8, 8, 0, 24));
    EXPECT_EQ(priv->optionWord, c.optionWord);
    EXPECT_EQ(dsm.capabilities, c.capabilities);
    // deviceFlags tells what the board has, capabilities what the context offers:
    // VTOGLINT_DISABLE_GA lowers the second to 0x6 and leaves the first.
    EXPECT_EQ(priv->deviceFlags & 0x3, 0x3u) << "the board keeps its accelerator";
  }
}

TEST_F(DsmContextState, DisablingTheAcceleratorByConfigurationKeepsItsPackets) {
  k().settings["VTOGLINT_DISABLE_GA"] = "TRUE";
  const auto writes = registerWrites(initialStream(rgbaFormat(8, 8, 8, 0, 24)));
  EXPECT_EQ(dsm.capabilities & DSM_CAP_GEOMETRY_ACCELERATOR, 0u);
  size_t found = 0;
  // Each comparison adds 0 or 1. The first two registers belong to the accelerator's packets and
  // the third to the vertex-format select; each is written once, so 3 means that all are still
  // there. The environment switch in the colour-index test removes them instead.
  for (const auto &[address, value] : writes) found += address == 0xC803C0 || address == 0xC901FC || address == 0xDC21C8;
  EXPECT_EQ(found, 3u);
}

TEST_F(DsmContextState, TextureHardwareChoices) {
  // A chip on the board and texture support in the context are judged apart. IgnoreTexture without
  // the chip still gives the capability and sends the texture initialisation, but sets no device
  // bit and writes no coordinates. TextureHardwarePresent is compared as a whole word, so FALSEY
  // does not count as FALSE.
  const struct {
    const char *name;
    const char *key;
    const char *value;
    bool envDisables;
    uint32_t boardStatus;
    bool capability, deviceBit, textureInit, texturePacket;
  } cases[] = {
      {"texture chip", nullptr, nullptr, false, 0x80000, true, true, true, true},
      {"no texture chip", nullptr, nullptr, false, 0, false, false, false, false},
      {"CORVAN_DISABLE_BELWIN", "CORVAN_DISABLE_BELWIN", "TRUE", false, 0x80000, false, false, false, false},
      // Denied texture hardware, the context does not use the chip.
      {"TextureHardwarePresent FALSE", "TextureHardwarePresent", "FALSE", false, 0x80000, false, false, false, false},
      {"TextureHardwarePresent FALSEY", "TextureHardwarePresent", "FALSEY", false, 0x80000, true, true, true, true},
      {"IgnoreTexture without the chip", "IgnoreTexture", "TRUE", false, 0, true, false, true, false},
      {"the environment turns it off", nullptr, nullptr, true, 0x80000, false, false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.key) k().settings[c.key] = c.value;
    if (c.envDisables) setEnv(OGL_ENV_VTOGLINT_DSM_DISABLE_TEXTURE_MAP_HW, "1");
    k().registers[0x922008] = c.boardStatus;
    const auto writes = registerWrites(initialStream(rgbaFormat(8, 8, 8, 0, 24)));
    EXPECT_EQ((dsm.capabilities & DSM_CAP_TEXTURE_HARDWARE) != 0, c.capability);
    EXPECT_EQ((priv->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) != 0, c.deviceBit);
    EXPECT_EQ(k().of(OGLCMD_TEXTURE_INIT).size(), c.textureInit ? 1u : 0u);
    size_t texCoords = 0;
    // 0xCA304C is the fourth data word of the packet at 0xCA3040, 3 * 4 bytes on, and its 1.0
    // marks that packet.
    for (const auto &[address, value] : writes) texCoords += address == 0xCA304C && value == F(1.0f);
    EXPECT_EQ(texCoords, c.texturePacket ? 1u : 0u);
  }
}

TEST_F(DsmContextState, VpcWordsQuadStripAndConstantColour) {
  // Each primitive has one byte, four to a word from the low end, in the order POINTS to POLYGON.
  // TRI_FAN is number 6, so its 3 goes to byte 2 of word 1: 0x04040806 becomes 0x04030806.
  k().settings["VTOGL_CORVANTEMP_VPC_TRI_FAN"] = "3";
  k().settings["VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_POLYGON"] = "0x1FF"; // decimal: 0
  k().settings["VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_POINTS"] = "258";    // low 8 bits: 2
  k().settings["QUAD_STRIP_AS_TRI_STRIP"] = "TRUE";
  k().settings["DisableConstColor"] = "TRUE";
  createAndInit(rgbaFormat(8, 8, 8, 0, 24));
  EXPECT_EQ(priv->vpcWords[0], 0x08080608u);
  EXPECT_EQ(priv->vpcWords[1], 0x04030806u) << "only byte 2 changes";
  EXPECT_EQ(priv->vpcWords[2], 0x00000406u);
  // POINTS is number 0 and takes byte 0 of word 0. 258 is 0x102, of which 0x02 is kept; spilling
  // the rest over would change LINES in byte 1.
  EXPECT_EQ(priv->textureVpcWords[0], 0x08080602u);
  EXPECT_EQ(priv->textureVpcWords[1], 0x04040606u);
  // POLYGON is number 9, byte 1 of word 2. Decimal reading of 0x1FF stops at the x, so the byte is
  // 0.
  EXPECT_EQ(priv->textureVpcWords[2], 0x00000006u);
  for (uint32_t mode = 0; mode < 10; ++mode) {
    // Two words a mode: a header for one word to 0xCB0020, then the primitive number. Quad strip,
    // 8, is swapped for triangle strip, 5; the other modes send their own number.
    EXPECT_EQ(priv->beginWords[2 * mode], 0x08CB0020u);
    EXPECT_EQ(priv->beginWords[2 * mode + 1], mode == 8 ? 5u : mode);
  }
  // Without the key the same board value gives 0x12345648, so turning constant colour off shows as
  // bit 0x10.
  EXPECT_EQ(priv->rasterModeWord, 0x12345658u) << "0x10 set, 0x20 cleared";
  EXPECT_EQ(priv->stateOptions, 0x3u);

  TearDown();
  SetUp();
  k().settings["VTOGL_LMQX_DISABLE_CONST_COLOR"] = "TRUE";
  k().settings["SoftImageOverlay"] = "TRUE";
  createAndInit(rgbaFormat(8, 8, 8, 0, 24));
  EXPECT_EQ(priv->rasterModeWord, 0x12345658u);
  EXPECT_EQ(priv->stateOptions, 0xBu);
  EXPECT_EQ(priv->rasterControl, 0x800u) << "soft-image overlay drops 0x8";
  // Data word of mode 8, at 2 * 8 + 1: with QUAD_STRIP_AS_TRI_STRIP not set, a quad strip stays 8.
  EXPECT_EQ(priv->beginWords[17], 8u);
}

TEST_F(DsmContextState, PrecomputedWordsAndShadows) {
  createAndInit(rgbaFormat(8, 8, 8, 0, 24));
  // The first ten are ready-made packet headers: 0x18CA2200 announces three words for 0xCA2200,
  // 0x20CA3100 four for 0xCA3100.
  const uint32_t headers[] = {0x18CA2200, 0x18CA2080, 0x18CA2100, 0x08EE235C, 0x08EE2360, 0x20CA3100,
                              0x10DC21C0, 0x20CA3040, 0x20CA3200, 0x08CA0400, 1}; // the flag in the low byte
  uint32_t words[38];
  // Reads the start of the struct by position, so moving or inserting a field among its first 38
  // words breaks this test.
  std::memcpy(words, priv, sizeof words);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(words[i], headers[i]) << "word " << i;
  const uint32_t end[] = {0x08CA0800, 0xDEADBEEF, 0, 0x80C80340, 0, 0x80C802C0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(words[32 + i], end[i]) << "word " << 32 + i;
  // 0xAB is the upper half of the 0x00AB0000 set in SetUp(): -2 - 171 is -173.
  EXPECT_EQ(priv->register800068Word, -2 - 0xAB);
  EXPECT_EQ(priv->stateMarkers[0], 0xAAAAAAAAu);
  EXPECT_EQ(priv->stateMarkers[1], 0x33333333u);
  EXPECT_EQ(priv->formatSelectRegister, 0xDC21C8u);
  EXPECT_EQ(priv->formatSelectData, 0x80000u);
  EXPECT_EQ(priv->accessMode, 1) << "set up for drawing";
  EXPECT_EQ(priv->overlayPlaneMask, 0xF0u);
  EXPECT_EQ(priv->overlayIndexMask, 0xFFu);
  EXPECT_EQ(priv->packedCopy, &vtCorvanDSM_packedCopy);
  EXPECT_EQ(di.flags & 0x1F00, 0x1E00u) << "mode 1 is set up, the others wait";
}

TEST_F(DsmContextState, FragmentState) {
  createAndInit(rgbaFormat(4, 4, 4, 0, 24, 4));
  const DsmFragmentState &f = priv->fragment;
  // Sixteen bytes seen as four little-endian words: 0x0008020A is 10, 2, 8, 0. Together they hold
  // each value from 0 to 15 once, which a dither matrix needs to spread its thresholds evenly.
  uint32_t dither[4];
  std::memcpy(dither, f.ditherMatrix, sizeof dither);
  EXPECT_EQ(dither[0], 0x0008020Au);
  EXPECT_EQ(dither[1], 0x0C040E06u);
  EXPECT_EQ(dither[2], 0x030B0109u);
  EXPECT_EQ(dither[3], 0x0F070D05u);
  EXPECT_EQ(f.spanStep, 16u);
  // Eight more bits below the depth value: 16777215 * 256 is 4294967040, which a float holds
  // exactly.
  EXPECT_EQ(f.depthRange, 16777215.0f * 256.0f);
  EXPECT_EQ(f.depthRangeHalf, f.depthRange * 0.5f);
  EXPECT_EQ(f.depthRangeInverse, 1.0f / f.depthRange);
  // The box starts empty, with its minimum above its maximum.
  EXPECT_EQ(f.boundsMin[0], 2147483647);
  EXPECT_EQ(f.boundsMax[1], 0);
  EXPECT_EQ(f.colourMax[0], 240.0f);
  EXPECT_EQ(f.colourMax[3], 255.0f);
  EXPECT_EQ(f.colourInverse[3], 1.0f / 240.0f) << "no alpha in the mask: the red reciprocal";
  EXPECT_EQ(f.stencilMax, 15u);
  EXPECT_EQ(f.spanWidth, 1600u);
  EXPECT_NE(f.spanBuffers[0], nullptr);
  // These are pointers into the GL context, not copies, so a change made there is seen at once and
  // the context has to outlive this state.
  EXPECT_EQ(f.currentValues, &gl->current);
  EXPECT_EQ(f.pixelPack, &gl->pixelStore.pack);
  EXPECT_EQ(f.pixelTransfer, &gl->pixelMode);
  EXPECT_EQ(f.pixelMaps, gl->pixelMaps);
  EXPECT_EQ(f.modeWord & 0x800000, 0x800000u);
  EXPECT_EQ(f.spanModeWord & 0x2, 0x2u);

  TearDown();
  SetUp();
  createAndInit(indexFormat(12, 24));
  // A 12-bit index has one maximum, 2^12 - 1, repeated in the four components.
  for (float m : priv->fragment.colourMax) EXPECT_EQ(m, 4095.0f);
}

TEST_F(DsmContextState, RasterizerTableAndClassMasks) {
  createAndInit(indexFormat(8, 24));
  // Row 5: GL_POLYGON outlines with edge flags in colour-index mode.
  const DsmRasterizerRow &row5 = priv->rasterizerTable[5];
  EXPECT_EQ(row5.classMask, 0x200u);
  EXPECT_EQ(row5.bid, 4u);
  // A bit in the mask but not in the value has to be clear: here RGBA must be off, which means
  // colour index. In the same way the row wants BFD_POLYGON_MODE_LINE set and BFD_NO_HW_TEXTURE
  // clear.
  EXPECT_EQ(row5.rmmfOne, 0u);
  EXPECT_EQ(row5.rmmfMask, uint32_t(RMMF_COLOR_RGBA));
  EXPECT_EQ(row5.vdfOne, uint32_t(VDF_EDGE_FLAG_PER_VERTEX));
  EXPECT_EQ(row5.bfdOne, uint32_t(BFD_POLYGON_MODE_LINE));
  EXPECT_EQ(row5.bfdMask, uint32_t(BFD_POLYGON_MODE_LINE | BFD_NO_HW_TEXTURE));
  EXPECT_STREQ(row5.name, "_vtCorvanDSM_indexLightFogRasterizer");
  EXPECT_STREQ(priv->rasterizerTable[25].name, "_vtCorvanDSM_gpTexTriangles");
  // Points are tested on no polygon-mode bit; polygons are.
  EXPECT_EQ(priv->classSelectionMasks[0].bfd & (BFD_POLYGON_MODE_POINT | BFD_POLYGON_MODE_LINE), 0u);
  EXPECT_EQ(priv->classSelectionMasks[4].bfd & BFD_POLYGON_MODE_LINE, uint32_t(BFD_POLYGON_MODE_LINE));
  EXPECT_EQ(priv->classSelectionMasks[9].vdf, uint32_t(VDF_EDGE_FLAG_PER_VERTEX));
  // GL has ten primitives here, 0 to 9, so entry 10 must stay all zero.
  const DsmClassSelectionMasks none{};
  EXPECT_EQ(std::memcmp(&priv->classSelectionMasks[10], &none, sizeof none), 0);
}

} // namespace
} // namespace dsm_test
