// The device module's pixel operations on the kernel double: the raster
// position, the packets of the board's bitmap, copy and depth-point stages,
// the kernel read, the stage buffers, a chain that cannot be built and the
// raster fog of colour-index images.
#include "board_gp_inputs.h"
#include "doubles/icd/context_block.h"
#include "dsm/dsm_world.h"
#include "dsm_command_stream.h"
#include "pixel_engine.h"
#include "dsm_pixel_ops.h"
#include "dsm_pixel_paths.h"
#include "dsm_pixel_stages.h"
#include "dsm_vertex_formats.h"
#include "pcm_services.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace dsm_test {
namespace {

struct Packet {
  uint32_t address;
  std::vector<uint32_t> data;
  bool operator==(const Packet &) const = default;
};

// The packets written from `from` to the write pointer (zero pad words
// skipped).
std::vector<Packet> packetsFrom(const uint32_t *from, const uint32_t *to) {
  std::vector<Packet> out;
  for (const uint32_t *p = from; p < to;) {
    const uint32_t header = *p++;
    if (!header) continue;
    Packet packet{header & 0x7FFFFFF, {}};
    for (uint32_t n = header >> 27; n > 0; --n) packet.data.push_back(*p++);
    out.push_back(packet);
  }
  return out;
}

std::vector<Packet> only(const std::vector<Packet> &packets, std::initializer_list<uint32_t> addresses) {
  std::vector<Packet> out;
  for (const Packet &p : packets)
    for (uint32_t a : addresses)
      if (p.address == a) out.push_back(p);
  return out;
}

class DsmPixelOps : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    createAndInit(rgbaFormat(8, 8, 8, 8, 24, 8));
    priv->windowWidth = 100;
    priv->windowHeight = 80;
    gl->pixelStore.unpack.alignment = 1;
    gl->pixelStore.pack.alignment = 1;
    gl->current.currentRasterPositionValid = 1;
    priv->dirtyGroups = 0;
    priv->fragment.pixelPathFlags |= 0x01000000; // unpack swap-bytes and LSB-first off
    mark();
  }
  // Everything written from here on: the page is submitted first, so what
  // a kernel command's flush submits is found among the submitted words.
  void mark() {
    dsm.flushCommandPage();
    submitted_ = k().submittedWords().size();
    start_ = priv->cmdWritePtr;
  }
  std::vector<Packet> written() {
    const std::vector<uint32_t> all = k().submittedWords();
    if (all.size() == submitted_) return packetsFrom(start_, priv->cmdWritePtr);
    std::vector<Packet> packets = packetsFrom(all.data() + submitted_, all.data() + all.size());
    for (const Packet &p : packetsFrom(priv->cmdStart, priv->cmdWritePtr)) packets.push_back(p);
    return packets;
  }
  void rasterAt(float x, float y) {
    gl->current.currentRasterPosition[0] = x;
    gl->current.currentRasterPosition[1] = y;
  }

 private:
  const uint32_t *start_ = nullptr;
  size_t submitted_ = 0;
};

// The position is taken on a 1/65536-pixel grid first: a float step past
// a pixel edge (what the transform leaves of an exact one) counts as on it.
TEST(DsmRasterPixel, HalfwayBetweenPixelCentresRoundsDown) {
  const struct {
    float v;
    int32_t pixel;
  } cases[] = {{1.5f, 1},   {1.5000001f, 1}, {1.5001f, 2}, {0.0f, 0},         {0.49f, 0},
               {-0.5f, -1}, {-0.50001f, -1}, {-1.6f, -2},  {40.500004f, 40}, {40.5001f, 41},
               // Far outside any window the pixel stops at the limit, 2^30.
               {3e9f, 1 << 30}, {-3e9f, -(1 << 30)}, {-2147483648.0f, -(1 << 30)},
               {INFINITY, 1 << 30}, {-INFINITY, -(1 << 30)}, {NAN, -(1 << 30)}};
  for (const auto &c : cases) EXPECT_EQ(vtCorvanDSM_rasterPixel(c.v), c.pixel) << c.v;
}

TEST_F(DsmPixelOps, SetRasterPosTurnsDeviceCoordinatesIntoWindowCoordinates) {
  priv->fragment.viewportX = 10;
  priv->fragment.viewportY = 20;
  priv->fragment.viewportHalfWidth = 50.0f;
  priv->fragment.viewportHalfHeight = 40.0f;
  gl->viewport.depthRange[0] = 0.25f;
  gl->viewport.depthRange[1] = 0.75f;
  float *p = gl->current.currentRasterPosition;
  p[0] = -1.0f, p[1] = 0.5f, p[2] = 1.0f;
  dsm.setRasterPos();
  EXPECT_FLOAT_EQ(p[0], 10.0f);
  EXPECT_FLOAT_EQ(p[1], 80.0f);
  EXPECT_FLOAT_EQ(p[2], 0.75f);
  const auto depth = only(written(), {BOARD_REG_RASTER_DEPTH});
  ASSERT_EQ(depth.size(), 1u);
  EXPECT_EQ(depth[0].data[0], uint32_t(int64_t(0.75f * priv->fragment.depthRange)));
}

TEST_F(DsmPixelOps, FastBitmapClipsAtTheLeftEdgeByShiftingTheFirstWord) {
  // Ten set pixels with the raster position three pixels left of the window.
  const uint8_t bits[2] = {0xFF, 0xC0};
  rasterAt(-3.0f, 5.0f);
  dsm.bitmap(10, 1, 0.0f, 0.0f, 10.0f, 0.0f, bits);
  ASSERT_EQ(priv->pixelChains[DSM_PIXEL_BITMAP].stageCount, 1u);
  const auto rows = only(written(), {BOARD_REG_HOST_ROW_START, BOARD_REG_HOST_DATA});
  const std::vector<Packet> expected = {{BOARD_REG_HOST_ROW_START, {5u << 16}},
                                        {BOARD_REG_HOST_DATA, {0xFE000000}}, // the last 7 pixels at x 0
                                        {BOARD_REG_HOST_ROW_START, {5u << 16 | 29}}};
  EXPECT_EQ(rows, expected);
}

TEST_F(DsmPixelOps, FastBitmapCutsRowsOutsideTheWindowAndNeverReadsPastTheRows) {
  // Three rows of 40 pixels, 5 bytes each; the image is exactly 15 bytes, so
  // a word read past the last row's fifth byte would leave it.
  const std::vector<uint8_t> image = {0x80, 0, 0, 0, 0x01, 0xC0, 0, 0, 0, 0x03, 0xE0, 0, 0, 0, 0x07};
  const struct {
    const char *what;
    float x, y;
    int32_t windowHeight;
    std::vector<Packet> rows;
  } cases[] = {
      {"the top row above the window, all cut at x = 100", 70.0f, 0.0f, 2,
       {{BOARD_REG_HOST_ROW_START, {70}},
        {BOARD_REG_HOST_DATA, {0x80000000}},
        {BOARD_REG_HOST_ROW_START, {1u << 16 | 70}},
        {BOARD_REG_HOST_DATA, {0xC0000000}}}},
      {"two rows below y = 0: the last row alone, its tail byte by byte", 0.0f, -2.0f, 1,
       {{BOARD_REG_HOST_ROW_START, {0}}, {BOARD_REG_HOST_DATA, {0xE0000000}}, {BOARD_REG_HOST_DATA, {0x07000000}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    rasterAt(c.x, c.y);
    priv->windowHeight = c.windowHeight;
    mark();
    dsm.bitmap(40, 3, 0.0f, 0.0f, 0.0f, 0.0f, image.data());
    EXPECT_EQ(only(written(), {BOARD_REG_HOST_ROW_START, BOARD_REG_HOST_DATA}), c.rows);
  }
}

TEST_F(DsmPixelOps, FastBitmapPlacesTheOriginAndRoundsNegativePositionsDown) {
  const uint8_t bits[1] = {0xA0};
  rasterAt(10.0f, 10.0f);
  dsm.bitmap(3, 1, 12.5f, 0.0f, 0.0f, 0.0f, bits); // x = floor(-2.5) = -3: every pixel is left of the window
  EXPECT_TRUE(only(written(), {BOARD_REG_HOST_DATA}).empty());
  mark();
  dsm.bitmap(3, 1, 11.5f, 0.0f, 0.0f, 0.0f, bits); // x = floor(-1.5) = -2: the third pixel at 0
  const auto rows = only(written(), {BOARD_REG_HOST_ROW_START, BOARD_REG_HOST_DATA});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].data[0], 0x80000000u);
}

TEST_F(DsmPixelOps, BitmapSpanSendsOneDataWordPer32PixelsOfEachRow) {
  const struct {
    int32_t count, rows;
    uint32_t words;
  } cases[] = {{40, 2, 2}, {32, 1, 1}, {1, 3, 1}, {0, 2, 0}, {64, 0, 0}, {65, 1, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    uint32_t bits[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    mark();
    vtCorvanDSM_writeBitmapSpan(priv, bits, c.count, c.rows, 7, 9);
    const auto packets = written();
    ASSERT_EQ(packets.size(), size_t(c.rows > 0 && c.count > 0 ? c.rows * (1 + c.words) : 0));
    for (int32_t i = 0; i < (c.count > 0 ? c.rows : 0); ++i) {
      const Packet &position = packets[size_t(i) * (1 + c.words)];
      EXPECT_EQ(position.data[0], uint32_t(9 + i) << 16 | 7);
      const Packet &last = packets[size_t(i) * (1 + c.words) + c.words];
      const uint32_t keep = uint32_t(c.count % 32);
      EXPECT_EQ(last.data[0], keep ? ~(0xFFFFFFFFu >> keep) : 0xFFFFFFFFu) << "the last word keeps its first pixels";
    }
  }
}

TEST_F(DsmPixelOps, DepthImagesGoAsPointPacketsOfTheirWidth) {
  for (int32_t width = 1; width <= 12; ++width) {
    SCOPED_TRACE(width);
    std::vector<uint32_t> depths(size_t(width) * 2);
    for (size_t i = 0; i < depths.size(); ++i) depths[i] = uint32_t(i + 1) << 8;
    DsmPixelBuffer source{depths.data(), width, 2, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 4 * width, 0, 0};
    DsmPixelBuffer destination{};
    rasterAt(3.0f, 4.0f);
    vtCorvanDSM_drawDepth(&source, &destination); // loads the point format on first use
    mark();
    vtCorvanDSM_drawDepth(&source, &destination);
    const uint32_t base = priv->dataAddress;
    std::vector<size_t> sizes;
    std::vector<uint32_t> rowWords, firstPoint;
    for (const Packet &p : written()) {
      if (p.address != base && p.address != base + 4) continue;
      sizes.push_back(p.data.size());
      if (p.address == base) {
        rowWords.push_back(p.data[0]);
        firstPoint.assign(p.data.begin() + 1, p.data.begin() + 4);
      }
    }
    std::vector<size_t> expected;
    if (width < 5) {
      expected.push_back(size_t(3 * width + (width & 1) + 1));
    } else {
      expected.push_back(13);
      int32_t left = width - 4;
      for (; left >= 5; left -= 5) expected.push_back(15);
      for (; left > 0; --left) expected.push_back(3);
    }
    const size_t perRow = expected.size();
    for (size_t k = 0; k < perRow; ++k) expected.push_back(expected[k]);
    EXPECT_EQ(sizes, expected);
    // Rows go downward on the board from the raster pixel's row.
    const uint32_t y0 = uint32_t(priv->windowY + priv->windowHeight - 4 - 1);
    EXPECT_EQ(rowWords, (std::vector<uint32_t>{y0 << 16, (y0 - 1) << 16}));
    EXPECT_EQ(firstPoint, (std::vector<uint32_t>{uint32_t(priv->windowX + 3) << 16, (uint32_t(width + 1) << 8) >> 2,
                                                 DSM_DEPTH_POINT_TAG}));
  }
}

TEST_F(DsmPixelOps, DepthPointsLoadTheirPresetProgramOnce) {
  uint32_t depth[3] = {0x100, 0x200, 0x300};
  DsmPixelBuffer source{depth, 3, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 12, 0, 0};
  DsmPixelBuffer destination{};
  rasterAt(3.0f, 4.0f);
  mark();
  vtCorvanDSM_drawDepth(&source, &destination);
  ASSERT_EQ(priv->loadedFormat, DSM_DEPTH_POINT_FORMAT) << "loaded, and runnable";
  const uint32_t block = (priv->dataAddress - DSM_FORMAT_DATA_BASE) / DSM_FORMAT_BLOCK_BYTES;
  const uint32_t programAt = DSM_FORMAT_PROGRAM_BASE + DSM_FORMAT_BLOCK_BYTES * block;
  const auto programs = only(written(), {programAt});
  ASSERT_EQ(programs.size(), 1u);
  // The row word, then five (column, depth, draw) triples: every word a
  // depth-point packet carries meets its input.
  std::vector<uint32_t> expected{BOARD_INPUT_DEPTH_ROW};
  for (int k = 0; k < 5; ++k)
    expected.insert(expected.end(), {BOARD_INPUT_DEPTH_COLUMN, BOARD_INPUT_DEPTH_VALUE, BOARD_INPUT_DEPTH_DRAW});
  EXPECT_EQ(programs[0].data, expected);
  EXPECT_EQ(priv->packetWords, 16u);
  // Two blocks: nothing else may be placed over the program's second half.
  const uint32_t entry = vtCorvanDSM_findVertexFormat(priv, DSM_DEPTH_POINT_FORMAT);
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(priv->formatCache[entry - 1].blockCount, 2u);
  mark();
  vtCorvanDSM_drawDepth(&source, &destination);
  EXPECT_TRUE(only(written(), {programAt}).empty()) << "the cached preset is not loaded again";
}

TEST_F(DsmPixelOps, CopyWithoutTransferOrZoomIsThreeBoardPackets) {
  rasterAt(20.0f, 30.0f);
  dsm.copyPixels(4, 5, 16, 8, GL_COLOR);
  const auto packets = written();
  const auto copy = only(packets, {BOARD_REG_ENGINE_WORD0, BOARD_REG_COPY_CONTROL, BOARD_REG_COPY_SOURCE_Y});
  const std::vector<Packet> expected = {{BOARD_REG_ENGINE_WORD0, {20, 30, 16, 8, 4}},
                                        {BOARD_REG_COPY_CONTROL, {0xFF00FF00}},
                                        {BOARD_REG_COPY_SOURCE_Y, {5}}};
  EXPECT_EQ(copy, expected);
  EXPECT_TRUE(only(packets, {BOARD_REG_HOST_DATA}).empty());
  EXPECT_TRUE(k().of(OGLCMD_DRAW_PIXELS).empty() && k().of(OGLCMD_READ_PIXELS_PACKED).empty());
  // The lane selects go back to their shadows, and the copy bit is off again.
  const auto lanes = only(packets, {BOARD_REG_BYTE_ORDER, BOARD_REG_READ_BYTE_ORDER});
  ASSERT_EQ(lanes.size(), 4u);
  EXPECT_EQ(lanes[0].data[0], 0xC6C6C6C6u);
  EXPECT_EQ(lanes[1].data[0], 0x39393939u);
  EXPECT_EQ(lanes[2].data[0], priv->writeLaneSelect);
  EXPECT_EQ(lanes[3].data[0], priv->readLaneSelect);
  EXPECT_EQ(priv->fragment.pixelPathFlags & 0x0C000000u, 0u);
}

TEST_F(DsmPixelOps, ReadPixelsGoesWholeToTheKernel) {
  uint8_t out[64];
  di.flags = 0;
  dsm.readPixels(3, 4, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, out);
  const auto reads = k().of(OGLCMD_READ_PIXELS_PACKED);
  ASSERT_EQ(reads.size(), 1u);
  const auto record = recordOf<OglCmdReadPixelsPacked>(reads[0]);
  EXPECT_EQ(record.x, 3);
  EXPECT_EQ(record.y, 4);
  EXPECT_EQ(record.width, 2u);
  EXPECT_EQ(record.format, uint32_t(GL_RGBA));
  EXPECT_EQ(record.destination, reinterpret_cast<uintptr_t>(out));
  EXPECT_EQ(priv->accessMode, 12);
  EXPECT_EQ(di.flags & 0x1F00u, 0x1F00u) << "every write access mode must be set again";
  EXPECT_EQ(priv->pixelChains[DSM_PIXEL_READ].selectedStages, 0u) << "no chain is chosen for reads";
}

TEST_F(DsmPixelOps, DrawingThroughAStageBufferReusesItAndStopsWhenItCannotGrow) {
  // A copy of colour with texturing: a get stage into a stage buffer, then
  // the kernel's draw from it.
  priv->remf |= REMF_TEXTURE_2D;
  priv->bfdFront |= BFD_NO_HW_TEXTURE;
  rasterAt(1.0f, 1.0f);
  dsm.copyPixels(0, 0, 3, 2, GL_COLOR);
  ASSERT_EQ(priv->pixelChains[DSM_PIXEL_COPY].stageCount, 2u);
  const auto draws = k().of(OGLCMD_DRAW_PIXELS);
  ASSERT_EQ(draws.size(), 1u);
  void *buffer = draws[0].pixelSource.data;
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(draws[0].pixelSource.rowBytes, 12);
  EXPECT_EQ(draws[0].pixelSource.format, uint32_t(DSM_FORMAT_RGBX)) << "the visual has no alpha planes";
  EXPECT_EQ(draws[0].pixelSource.type, uint32_t(GL_UNSIGNED_BYTE));
  const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[23], 24) << "the kernel's rows landed in the stage buffer";
  EXPECT_EQ(priv->stageBufferSize[0] + priv->stageBufferSize[1], 24u);
  // The destination of the last stage is the operation's own descriptor at
  // the raster pixel.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(draws[0].pixelDestination.data), priv->framebufferBase + 4 + 8192);

  dsm.copyPixels(0, 0, 3, 2, GL_COLOR);
  ASSERT_EQ(k().of(OGLCMD_DRAW_PIXELS).size(), 2u);
  EXPECT_EQ(k().of(OGLCMD_DRAW_PIXELS).back().pixelSource.data, buffer) << "the same buffer again";
  EXPECT_TRUE(allocations().errors.empty());
  // The allocator refuses to grow the buffer: GL_OUT_OF_MEMORY, and the
  // stages after the get stage are skipped.
  const uint32_t flags = priv->fragment.pixelPathFlags;
  dsm.copyPixels(0, 0, 30, 20, GL_COLOR);
  EXPECT_EQ(allocations().errors, std::vector<uint32_t>{GL_OUT_OF_MEMORY});
  EXPECT_EQ(k().of(OGLCMD_DRAW_PIXELS).size(), 2u);
  EXPECT_EQ(priv->fragment.pixelPathFlags, flags);
}

TEST_F(DsmPixelOps, StencilGetReadsWholeWordsPerRow) {
  // Five stencil bytes a row are read as eight and copied as such.
  std::vector<uint8_t> stage(64, 0xEE);
  DsmPixelBuffer source{nullptr, 5, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, 8, 1, 2};
  DsmPixelBuffer destination{stage.data(), 5, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, 8, 0, 0};
  vtCorvanDSM_readPixelGetRGBA8888(&source, &destination);
  const auto reads = k().of(OGLCMD_READ_PIXELS_PACKED);
  ASSERT_EQ(reads.size(), 1u);
  const auto record = recordOf<OglCmdReadPixelsPacked>(reads[0]);
  EXPECT_EQ(record.width, 8u);
  EXPECT_EQ(record.format, uint32_t(GL_COLOR_INDEX));
  EXPECT_EQ(stage[15], 16);
  EXPECT_EQ(stage[16], 0xEE) << "nothing past the 16 bytes read";
  EXPECT_EQ(priv->accessMode, 14);
}

TEST_F(DsmPixelOps, AChainThatCannotBeBuiltDrawsNothingAndReportsOnce) {
  // A draw table whose only row puts into a frame-buffer format no draw has.
  static const PixelStageDescriptor table[] = {
      {0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000000, 0x10000000, vtDSM_drawPixelRasterizerStage, "nowhere"}, {}};
  PixelStageChain &chain = priv->pixelChains[DSM_PIXEL_DRAW];
  chain = PixelStageChain{};
  vtCorvanDSM_initPixelChain(&chain, 0x37, table);
  const uint8_t pixels[16] = {};
  rasterAt(1.0f, 1.0f);
  dsm.drawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  dsm.drawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(allocations().errors, std::vector<uint32_t>{GL_OUT_OF_MEMORY});
  EXPECT_EQ(chain.stageCount, 0u);
  EXPECT_TRUE(k().of(OGLCMD_DRAW_PIXELS).empty());
}

TEST_F(DsmPixelOps, DrawPixelsChoosesByVisualAndRestoresTheLaneSelect) {
  const uint8_t pixels[16] = {};
  rasterAt(2.0f, 3.0f);
  dsm.drawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  auto fast = k().of(OGLCMD_DRAW_PIXELS_RGBA);
  ASSERT_EQ(fast.size(), 1u);
  EXPECT_EQ(fast[0].pixelDestination.format, uint32_t(DSM_FORMAT_RGBX)) << "a visual without alpha planes";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fast[0].pixelDestination.data), priv->framebufferBase + 8 + 3 * 8192);
  // Unpack swap-bytes: the software unpack row and the board's fragments.
  priv->fragment.pixelPathFlags &= ~0x01000000u;
  dsm.drawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(k().of(OGLCMD_DRAW_PIXELS).size(), 1u);
  EXPECT_EQ(k().of(OGLCMD_DRAW_PIXELS_RGBA).size(), 1u);
  const auto lanes = only(written(), {BOARD_REG_BYTE_ORDER});
  ASSERT_FALSE(lanes.empty());
  EXPECT_EQ(lanes.back().data[0], priv->writeLaneSelect);
  // A negative zoom moves the destination one pixel left before rounding.
  gl->pixelMode.zoomX = -1.0f;
  EXPECT_EQ(vtCorvanDSM_rasterFramebufferAddress(priv, gl.get()), priv->framebufferBase + 4 + 3 * 8192);
}

} // namespace
} // namespace dsm_test

namespace dsm_test {
namespace {

TEST_F(DsmPixelOps, BitmapWithLsbFirstIsRepackedRowByRow) {
  priv->fragment.pixelPathFlags &= ~0x01000000u;
  gl->pixelStore.unpack.lsbFirst = 1;
  const uint8_t bits[4] = {0x0F, 0x01, 0x80, 0x00}; // rows of 10: pixels 0-3 and 8; pixel 7
  rasterAt(30.0f, 7.0f);
  dsm.bitmap(10, 2, 0.0f, 0.0f, 0.0f, 0.0f, bits);
  ASSERT_EQ(priv->pixelChains[DSM_PIXEL_BITMAP].stageCount, 2u);
  const std::vector<Packet> expected = {{BOARD_REG_HOST_ROW_START, {7u << 16 | 30}},
                                        {BOARD_REG_HOST_DATA, {0xF0800000}},
                                        {BOARD_REG_HOST_ROW_START, {8u << 16 | 30}},
                                        {BOARD_REG_HOST_DATA, {0x01000000}}};
  EXPECT_EQ(only(written(), {BOARD_REG_HOST_ROW_START, BOARD_REG_HOST_DATA}), expected);
}

} // namespace
} // namespace dsm_test

namespace dsm_test {
namespace {

// The software bitmap pass with its fragment stage, which the bitmap table
// only reaches behind the board's own row: here on buffers in memory.
TEST_F(DsmPixelOps, SoftwareBitmapRunsTheFragmentOperationsOnEachSetBit) {
  constexpr int32_t kRow = 16;
  std::vector<uint32_t> colour(kRow * 4, 0), depth(kRow * 4, 0x80000111u), stencil(kRow * 4, 0);
  vtCorvanDSM_setUpFragmentLayout(priv);
  DsmFragmentTarget &t = priv->fragment.target;
  ASSERT_EQ(t.writerClass, uint32_t(DSM_FB_RGB888)) << "8-8-8 without alpha planes";
  t.colorBufferBases[0] = reinterpret_cast<uintptr_t>(colour.data());
  t.colorBufferCount = 1;
  t.rowBytes = 4 * kRow;
  t.depthBase = reinterpret_cast<uintptr_t>(depth.data());
  t.stencilBase = reinterpret_cast<uintptr_t>(stencil.data());
  t.depthStrideX = t.stencilStrideX = 4;
  t.depthStrideY = t.stencilStrideY = 4 * kRow;
  t.colorWriteMask = 0xFFFFFF;
  priv->remf = REMF_DEPTH_TEST;
  priv->rmmf = RMMF_COLOR_RGBA | RMMF_FB_SIMPLE_WRITE | RMMF_DEPTH_MASK;
  priv->fragment.depthFunc = GL_LESS;
  depth[kRow + 3] = 0; // (3, 1): nothing is less
  gl->current.currentRasterColor[0] = 1.0f;
  gl->current.currentRasterColor[1] = 0.5f;
  gl->current.currentRasterPosition[2] = 0.5f;
  rasterAt(1.25f, 1.25f);

  const uint8_t bits[1] = {0xB0}; // 1011
  DsmPixelBuffer source{const_cast<uint8_t *>(bits), 4, 1, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0, 0};
  uint32_t scratch[2] = {};
  DsmPixelBuffer destination{scratch, 4, 1, GL_COLOR_INDEX, GL_BITMAP, 1, 8192, 0, 0};
  priv->fragment.pixelPathFlags = (priv->fragment.pixelPathFlags & ~0x7Fu) | 0x23;
  vtDSM_bitmapRasterizer(&source, &destination);
  const uint32_t drawn = 0xFF8000;
  EXPECT_EQ(colour[kRow + 1], drawn);
  EXPECT_EQ(colour[kRow + 2], 0u) << "a clear bit";
  EXPECT_EQ(colour[kRow + 3], 0u) << "the depth test failed";
  EXPECT_EQ(colour[kRow + 4], drawn);
  // 0.5 x (2^24 - 1) ends in a half: the raster depth rounds up to 0x800000.
  EXPECT_EQ(depth[kRow + 1], 0x80000111u - 0x100u) << "bits 8-31 of the raster depth, the low byte kept";
  EXPECT_EQ(depth[kRow + 3], 0u);
  EXPECT_TRUE(only(written(), {BOARD_REG_HOST_DATA}).empty()) << "nothing for the board";

  // Without buffers the core made addressable the pass writes nothing.
  t.colorBufferBases[0] = 0;
  colour.assign(colour.size(), 0);
  vtDSM_bitmapRasterizer(&source, &destination);
  EXPECT_EQ(std::count(colour.begin(), colour.end(), 0u), long(colour.size()));
}

} // namespace
} // namespace dsm_test

namespace dsm_test {
namespace {

// An 8-bit colour-index context whose raster fog value comes from the client
// driver's own function (linear fog from 1 to 11 eye units), with a fog
// index of 40 and a raster index of 100.
class DsmIndexPixelFog : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    createAndInit(indexFormat(8, 24));
    wireContextBlock(record, {.pcm = &pcm});
    pcm.attributeFlags = PCM_ATTR_FOG_LINEAR;
    di.contextServices.rasterPosFogValue = vtPcm_rasterPosFogValue;
    gl->fog.fogStart = 1.0f;
    gl->fog.fogEnd = 11.0f;
    priv->fragment.fogMode = GL_LINEAR;
    priv->fragment.fogColour[0] = 40.0f;
    priv->windowWidth = 100;
    priv->windowHeight = 80;
    gl->pixelStore.unpack.alignment = 1;
    gl->current.currentRasterPositionValid = 1;
    gl->current.currentRasterIndex = 100.0f;
    gl->current.currentRasterPosition[0] = gl->current.currentRasterPosition[1] = 2.0f;
    priv->dirtyGroups = 0;
    priv->fragment.pixelPathFlags |= 0x01000000; // unpack swap-bytes and LSB-first off
  }
  // The raster position's fog value by the linear formula.
  static double linearFog(float distance) { return (11.0 - std::fabs(distance)) / 10.0; }
  // Draws a 2 x 2 index image with the raster position distance eye units
  // away; what the kernel's software pass read.
  LoggedEscape drawIndexImage(float distance) {
    gl->current.currentRasterDistance = distance;
    const uint8_t pixels[4] = {1, 2, 3, 4};
    const size_t before = k().of(OGLCMD_DRAW_PIXELS).size();
    dsm.drawPixels(2, 2, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels);
    const auto draws = k().of(OGLCMD_DRAW_PIXELS);
    EXPECT_EQ(draws.size(), before + 1) << "the kernel's software pass draws the image";
    return draws.empty() ? LoggedEscape{} : draws.back();
  }

  PcmContext pcm{};
};

constexpr uint32_t kIndexFogBit = 0x08000000;

TEST_F(DsmIndexPixelFog, TheKernelFogsEachImageWithItsOwnRasterFogValue) {
  priv->remf |= REMF_FOG;
  // A bitmap first leaves its own fog value in the span.
  gl->current.currentRasterDistance = 9.0f;
  const uint8_t bit[1] = {0x80};
  dsm.bitmap(1, 1, 0.0f, 0.0f, 0.0f, 0.0f, bit);
  for (const float distance : {3.0f, -8.0f}) {
    SCOPED_TRACE(distance);
    const LoggedEscape draw = drawIndexImage(distance);
    ASSERT_TRUE(draw.clientRead);
    EXPECT_TRUE(draw.clientPathFlags & kIndexFogBit) << "the pass is asked to fog";
    EXPECT_FLOAT_EQ(float(draw.clientRasterFog), float(linearFog(distance)));
    EXPECT_FALSE(priv->fragment.pixelPathFlags & kIndexFogBit) << "the request ends with the operation";
  }
}

TEST_F(DsmIndexPixelFog, TexturingWithoutFogLeavesIndicesUnfogged) {
  priv->remf |= REMF_TEXTURE_2D;
  const LoggedEscape draw = drawIndexImage(3.0f);
  ASSERT_TRUE(draw.clientRead);
  EXPECT_FALSE(draw.clientPathFlags & kIndexFogBit);

  // A depth image and a bitmap take the raster index as it is.
  gl->current.currentRasterDistance = 3.0f;
  const uint32_t depth[1] = {0x100};
  dsm.drawPixels(1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth);
  EXPECT_EQ(priv->pixelRasterIndex, 100);
  dsm.flushCommandPage();
  const size_t submitted = k().submittedWords().size();
  const uint8_t bit[1] = {0x80};
  dsm.bitmap(1, 1, 0.0f, 0.0f, 0.0f, 0.0f, bit);
  dsm.flushCommandPage();
  const std::vector<uint32_t> all = k().submittedWords();
  const auto colours = only(packetsFrom(all.data() + submitted, all.data() + all.size()), {BOARD_REG_FOREGROUND});
  ASSERT_FALSE(colours.empty());
  EXPECT_EQ(colours.back().data[0], 100u) << "the bitmap colour";

  // With fog on as well, both are fogged: 100 + 40 x (1 - 0.8).
  priv->remf |= REMF_FOG;
  dsm.drawPixels(1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth);
  EXPECT_EQ(priv->pixelRasterIndex, 108);
}

} // namespace
} // namespace dsm_test
