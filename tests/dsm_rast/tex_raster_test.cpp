// The software textured rasterizers on a device-module context: which pixels
// the filled kinds, lines and points send, with what colour, how the span
// and pixel packets sit in the command pages, and the image the board model
// makes of them.
#include "dsm_rast/rast_world.h"

#include "board/board.h"
#include "dsm_command_stream.h"
#include "dsm_selection_flags.h"
#include "dsm_tex_raster.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace dsm_test {
namespace {

// A pixel the stream sends: its window column and row, colour word, depth.
struct SentPixel {
  // Alpha is in the top byte, then red, green and blue downwards, so opaque green is 0xFF00FF00.
  // In colour-index mode the red byte holds the index.
  uint32_t colour;
  float depth;
};
using PixelKey = std::pair<int32_t, int32_t>; // column, row
using Image = std::map<PixelKey, std::vector<SentPixel>>;

float asFloat(uint32_t word) { return std::bit_cast<float>(word); }

// Reads the pixel runs out of the packets as the board does.
Image pixelsOf(const std::vector<Packet> &packets) {
  // These values persist from packet to packet, as registers do, so a run of pixels names its row,
  // column and first depth once and each later pixel builds on them.
  Image image;
  int32_t row = 0, column = 0;
  float depth = 0, step = 0, firstDepth = 0;
  for (const Packet &p : packets) {
    const uint32_t v = p.data.empty() ? 0 : p.data[0];
    switch (p.address) {
    // The stream holds the row negated: a word of -3.0 is row 3, and 3.0 is row -3. The conversion
    // to an integer drops any fraction.
    case DSM_TEX_REG_SPAN_Y: row = -int32_t(asFloat(v)); break;
    case DSM_TEX_REG_DEPTH_STEP: step = asFloat(v); break;
    case DSM_TEX_REG_PIXEL_X: column = int32_t(asFloat(v)); break;
    case DSM_TEX_REG_PIXEL_DEPTH: firstDepth = asFloat(v); break;
    case DSM_TEX_REG_PIXEL_OPEN:
      // Opening a run reloads the depth, then shares the code that records a pixel. With a first
      // depth of 128 and a step of 0.5, the opening pixel gets 128 and the two after it 128.5 and
      // 129.
      depth = firstDepth;
      [[fallthrough]];
    case DSM_TEX_REG_PIXEL_NEXT:
      // Appended, not overwritten, so a pixel sent twice leaves two entries and the tests can tell
      // overdraw from plain coverage.
      image[{column, row}].push_back({v, depth});
      ++column;
      depth += step;
      break;
    default: break;
    }
  }
  return image;
}

std::set<PixelKey> keysOf(const Image &image) {
  // Only the positions are kept; how often a pixel was sent is lost here, so tests that care check
  // the entry counts themselves.
  std::set<PixelKey> keys;
  for (const auto &[key, sent] : image) keys.insert(key);
  return keys;
}

std::set<PixelKey> block(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  // The upper bounds are left out: block(2, 8, 2, 8) is columns and rows 2 to 7, 36 pixels.
  std::set<PixelKey> keys;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) keys.insert({x, y});
  return keys;
}

class TexRaster : public RastWorld {
 protected:
  void SetUp() override {
    RastWorld::SetUp();
    makeContext(rgbaFormat(8, 8, 8, 0, 24));
    // Window coordinates equal to the vertices' (x, y); depth = 256 z.
    DsmFragmentState &f = priv->fragment;
    f.viewportHalfWidth = f.viewportHalfHeight = 1.0f;
    f.viewportXCentre = f.viewportYCentre = 0.0f;
    f.zScale = 256.0f;
    f.zOffset = 0.0f;
    f.lineWidth = 1.0f;
    f.pointSize = 1.0f;
    // The selection words are set directly and the handlers are called without validation, so
    // these stay in force until a test changes them. A test adds its own bits before it draws.
    priv->remf = 0;
    priv->rmmf = RMMF_COLOR_RGBA;
    priv->vdf = VDF_RGBA_PER_VERTEX;
    priv->clipRectCount = 1;
  }
  PcmVertex &at(float x, float y, float r = 1.0f, float g = 1.0f, float b = 1.0f) {
    // Every vertex gets z = 0.5, which the viewport above turns into a depth of 128. Tests change
    // alpha, index or edge flag through the returned reference, and have to do so before more
    // vertices than the reserve holds are added.
    PcmVertex &v = vertex(x, y, 0.5f);
    v.color[0] = r, v.color[1] = g, v.color[2] = b, v.color[3] = 1.0f;
    return v;
  }
  // Runs handler on the fixture's vertices as one run; the packets it sent.
  std::vector<Packet> run(PcmStageFn handler, uint32_t flags = 0) {
    // The list and header are rebuilt from the current vertices on every call, so vertices added
    // or changed since the last run are picked up. The handler is called directly, which leaves
    // the binder and its choice of row out of these tests.
    list_ = entries();
    header_ = PcmPrimHeader{list_.data(), uint32_t(list_.size()), 0, flags, 1};
    PcmPrimHeader *cursor = &header_;
    return packetsOf([&] { handler(uint32_t(list_.size()), list_.data(), 1, &cursor); });
  }
  Image draw(PcmStageFn handler, uint32_t flags = 0) { return pixelsOf(run(handler, flags)); }
  void reset() { vertices_.clear(); }

  std::vector<PcmVertexPtrBlock> list_;
  PcmPrimHeader header_{};
};

TEST_F(TexRaster, FanAndSharedEdgesDrawEveryCentreOnce) {
  // A square from 2.5 to 8.5 cut into a fan round its middle, and into two
  // triangles along a diagonal: bottom and left edges in, top and right out.
  at(5.5f, 5.5f);
  // The last rim point repeats the first, which closes the fan into eight triangles. All corners
  // lie exactly on pixel centres, so the edge rule alone decides: centre 2.5 is in and 8.5 is out,
  // leaving columns and rows 2 to 7.
  const float rim[][2] = {{2.5f, 2.5f}, {5.5f, 2.5f}, {8.5f, 2.5f}, {8.5f, 5.5f}, {8.5f, 8.5f},
                          {5.5f, 8.5f}, {2.5f, 8.5f}, {2.5f, 5.5f}, {2.5f, 2.5f}};
  for (const auto &p : rim) at(p[0], p[1]);
  const Image fan = draw(vtCorvanDSM_gpTexTriFan);
  EXPECT_EQ(keysOf(fan), block(2, 8, 2, 8));
  // The right set of positions would also come out if a shared edge were drawn by both its
  // triangles; one entry for each pixel rules that out.
  for (const auto &[key, sent] : fan) EXPECT_EQ(sent.size(), 1u) << key.first << "," << key.second;

  reset();
  // The common diagonal runs through the centres of pixels (2, 2) to (7, 7), so each of those six
  // is claimed by an edge of both triangles and must go to just one.
  for (const auto &p : {std::pair{2.5f, 2.5f}, {8.5f, 2.5f}, {8.5f, 8.5f}, {2.5f, 2.5f}, {8.5f, 8.5f}, {2.5f, 8.5f}})
    at(p.first, p.second);
  const Image pair = draw(vtCorvanDSM_gpTexTriangles);
  EXPECT_EQ(keysOf(pair), block(2, 8, 2, 8));
  for (const auto &[key, sent] : pair) EXPECT_EQ(sent.size(), 1u) << key.first << "," << key.second;
}

TEST_F(TexRaster, NegativeCoordinatesLandOnTheirPixelsAndNegativeColumnsAreNotSent) {
  // Centres in [-3.5, 4.5) x [-2.5, 3.5): rows -3 .. 2, columns 0 .. 3 sent.
  for (const auto &p : {std::pair{-3.5f, -2.5f}, {4.5f, -2.5f}, {4.5f, 3.5f}, {-3.5f, 3.5f}}) at(p.first, p.second);
  const Image image = draw(vtCorvanDSM_gpTexQuads);
  // The lowest centres, at y = -2.5, belong to row -3. Rounding towards zero would put them in row
  // -2, so the rasterizer has to round down.
  EXPECT_EQ(keysOf(image), block(0, 4, -3, 3));
}

TEST_F(TexRaster, EdgeCacheGivesTheSameSpansAsIndependentTriangles) {
  // Smooth colours at uneven positions, so that any difference in an edge
  // shows in the pixels or their colours.
  const float points[][2] = {{1.3f, 0.7f}, {3.1f, 9.6f}, {9.2f, 1.9f}, {11.7f, 10.2f}, {17.4f, 2.2f}, {19.9f, 12.8f}};
  const auto load = [&](std::initializer_list<int> order) {
    reset();
    // Red is x / 20 and green y / 13. The largest coordinates, 19.9 and 12.8, keep both below 1,
    // so clamping cannot hide a difference in colour.
    for (int i : order) at(points[i][0], points[i][1], points[i][0] / 20.0f, points[i][1] / 13.0f, 0.25f);
  };
  // The second list spells out the same shape as separate triangles. Six vertices make four
  // triangles in each kind, two quads of two triangles in the quad strip. The vertex order counts,
  // because whole packets are compared and not only the pixels.
  const struct {
    const char *name;
    PcmStageFn handler;
    std::initializer_list<int> vertices, triangles;
  } cases[] = {
      {"strip", vtCorvanDSM_gpTexTriStrip, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}},
      {"fan", vtCorvanDSM_gpTexTriFan, {0, 1, 2, 3, 4, 5}, {1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0, 5}},
      {"quad strip", vtCorvanDSM_gpTexQuadStrip, {0, 1, 2, 3, 4, 5}, {1, 0, 3, 0, 3, 2, 3, 2, 5, 2, 5, 4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    load(c.vertices);
    const std::vector<Packet> cached = run(c.handler);
    load(c.triangles);
    const std::vector<Packet> independent = run(vtCorvanDSM_gpTexTriangles);
    // Without this check two empty streams would compare equal and the test would pass.
    EXPECT_FALSE(pixelsOf(cached).empty());
    EXPECT_EQ(cached, independent);
  }
}

TEST_F(TexRaster, FlatShadingTakesEachKindsProvokingVertex) {
  priv->rmmf |= RMMF_FLAT_SHADE;
  // The vertex in list slot i has red 10 i; every kind over the same points.
  const float points[][2] = {{0.5f, 0.5f}, {10.5f, 0.5f}, {0.5f, 10.5f}, {10.5f, 10.5f}, {0.5f, 20.5f}, {10.5f, 20.5f}};
  const struct {
    const char *name;
    PcmStageFn handler;
    std::initializer_list<int> order;
    std::set<uint32_t> reds;
  } cases[] = {
      {"polygon: the first", vtCorvanDSM_gpTexPolygon, {0, 1, 3, 2}, {0}},
      {"fan: each triangle's last", vtCorvanDSM_gpTexTriFan, {0, 1, 3, 2}, {20, 30}},
      {"strip: each triangle's last", vtCorvanDSM_gpTexTriStrip, {0, 1, 2, 3}, {20, 30}},
      {"triangles: each one's last", vtCorvanDSM_gpTexTriangles, {0, 1, 2, 2, 1, 3}, {20, 50}},
      {"quads: the fourth", vtCorvanDSM_gpTexQuads, {0, 1, 3, 2}, {30}},
      {"quad strip: each quad's last", vtCorvanDSM_gpTexQuadStrip, {0, 1, 2, 3, 4, 5}, {30, 50}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    int slot = 0;
    // The slot counts positions in the list, not points, so a point used twice has two different
    // reds. Slot 3 gives 30 / 255, which reaches the colour word as the byte 30. For the separate
    // triangles, slots 2 and 5 provoke, hence 20 and 50.
    for (int i : c.order) at(points[i][0], points[i][1], float(10 * slot++) / 255.0f);
    std::set<uint32_t> reds;
    for (const auto &[key, sent] : draw(c.handler))
      for (const SentPixel &p : sent) reds.insert((p.colour >> 16) & 0xFF);
    EXPECT_EQ(reds, c.reds);
  }
}

TEST_F(TexRaster, NothingIsSentWithoutAClipRectangle) {
  for (const auto &p : {std::pair{0.5f, 0.5f}, {9.5f, 0.5f}, {0.5f, 9.5f}}) at(p.first, p.second);
  // The triangle would otherwise draw, so the empty results come from the count alone. They mean
  // no packets whatever, not even a span header.
  priv->clipRectCount = 0;
  EXPECT_TRUE(run(vtCorvanDSM_gpTexTriangles).empty());
  EXPECT_TRUE(run(vtCorvanDSM_gpTexLineStrip).empty());
  EXPECT_TRUE(run(vtCorvanDSM_gpTexPoints, PCM_PRIM_POINTS).empty());
}

TEST_F(TexRaster, StippleRowsOfZeroSendHeadersOnlyAndColumnZeroIsTheFirstBytesTopBit) {
  uint32_t pattern[32] = {};
  // Row 1 as the GL stores it, four bytes in order: columns 0 and 31 of
  // every 32.
  const unsigned char row[4] = {0x80, 0x00, 0x00, 0x01};
  // Copied as bytes, since the order in memory is what counts: read as one word on a little-endian
  // machine this row would be 0x01000080. The top bit of the first byte is column 0, the lowest
  // bit of the fourth is column 31.
  std::memcpy(&pattern[1], row, sizeof row);
  priv->fragment.polygonStipple = pattern;
  priv->remf |= REMF_POLYGON_STIPPLE;
  for (const auto &p : {std::pair{0.5f, 0.5f}, {40.5f, 0.5f}, {40.5f, 2.5f}, {0.5f, 2.5f}}) at(p.first, p.second);
  const std::vector<Packet> packets = run(vtCorvanDSM_gpTexQuads);
  // The quad covers columns 0 to 39 of rows 0 and 1. Row 0 of the pattern is zero and stops
  // everything; in row 1 columns 0 and 31 pass, and so does 32, where the pattern starts over.
  EXPECT_EQ(keysOf(pixelsOf(packets)), (std::set<PixelKey>{{0, 1}, {31, 1}, {32, 1}}));
  std::set<int32_t> headerRows;
  for (const Packet &p : packets)
    if (p.address == DSM_TEX_REG_SPAN_Y) headerRows.insert(-int32_t(asFloat(p.data[0])));
  EXPECT_EQ(headerRows, (std::set<int32_t>{0, 1})) << "row 0 sends its header though no pixel passes";
}

TEST_F(TexRaster, NoPacketStartsInTheLastBytesOfAPageAndColoursAreClamped) {
  for (const auto &p : {std::pair{0.5f, 0.5f}, {200.5f, 0.5f}, {200.5f, 40.5f}}) at(p.first, p.second, 1.6f, -0.4f, 0.5f);
  // Kept because the split packets no longer know where they stood, and the page check needs the
  // headers' real addresses.
  const uint32_t *start = priv->cmdWritePtr;
  const std::vector<Packet> packets = run(vtCorvanDSM_gpTexTriangles);
  // The triangle is 200 wide and 40 high, about 4000 pixels, each sent in a packet of its own.
  ASSERT_GT(packets.size(), 2000u) << "the triangle should span several pages";
  for (const uint32_t *p = start; p < priv->cmdWritePtr;) {
    if (*p == 0) {
      ++p;
      continue;
    }
    // More than 128 bytes must remain in the page counted from every header. A zero word is
    // padding and not a header, so it is stepped over singly above without this check.
    ASSERT_LT(vtCorvanDSM_pageOffset(p), DSM_PAGE_BYTES - 128u);
    p += 1 + dsmPacketWords(*p);
  }
  // 1.6 is clamped to 0xFF and -0.4 to 0x00, while 0.5 becomes 0x80. The mask drops the alpha
  // byte.
  for (const auto &[key, sent] : pixelsOf(packets)) EXPECT_EQ(sent[0].colour & 0xFFFFFF, 0xFF0080u);
}

TEST_F(TexRaster, ShowSpanPrimitivesMarksGreen) {
  priv->optionWord |= DSM_OPTION_SHOW_SPAN_PRIMS;
  // Black vertices, so any green in the pixels can come only from the option.
  for (const auto &p : {std::pair{0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f}}) at(p.first, p.second, 0.0f, 0.0f, 0.0f);
  const Image image = draw(vtCorvanDSM_gpTexTriangles);
  ASSERT_FALSE(image.empty());
  for (const auto &[key, sent] : image) EXPECT_EQ(sent[0].colour & 0xFFFFFF, 0x00FF00u);
}

// The pixel word carries alpha in a byte; the alpha test of these pixels is
// made before they are sent, on the unrounded alpha in the board's 1/65280
// steps, with the board's own test off for the call and back at its end.
// 0.375 and 0.376 are the same byte (96): only the finer steps tell them
// apart.
TEST_F(TexRaster, TheAlphaTestIsMadeOnTheUnroundedAlpha) {
  constexpr uint32_t kBoardTest = BOARD_STREAM_PIXEL_ENABLE_ALPHA_TEST_MASK;
  const struct {
    const char *name;
    GLenum func;
    float reference, alpha;
    bool drawn;
  } cases[] = {
      {"equal at equality", GL_EQUAL, 0.375f, 0.375f, true},
      {"greater at equality", GL_GREATER, 0.375f, 0.375f, false},
      {"not equal at equality", GL_NOTEQUAL, 0.375f, 0.375f, false},
      {"less or equal at equality", GL_LEQUAL, 0.375f, 0.375f, true},
      {"less, within one byte step", GL_LESS, 0.376f, 0.375f, true},
      {"equal, within one byte step", GL_EQUAL, 0.376f, 0.375f, false},
      {"never", GL_NEVER, 0.0f, 1.0f, false},
      {"always", GL_ALWAYS, 1.0f, 0.0f, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    for (const auto &p : {std::pair{0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f}}) at(p.first, p.second).color[3] = c.alpha;
    priv->fragmentControl |= kBoardTest;
    // The function's low three bits go to bit 16 upwards: GL_NEVER gives 0 and GL_ALWAYS 7. The
    // reference sits below them in 1/65280 steps: 0.375 is 24480 and 0.376 is 24545, apart here
    // though equal as bytes. A reference of 1.0 is 65280 and still fits in 16 bits.
    priv->alphaControl = (c.func & 7u) << 16 | uint32_t(c.reference * 65280.0f);
    const std::vector<Packet> packets = run(vtCorvanDSM_gpTexTriangles);
    std::vector<Words> enables;
    bool pixelBeforeOff = false;
    for (const Packet &p : packets) {
      if (p.address == BOARD_REG_STREAM_PIXEL_ENABLE) enables.push_back(p.data);
      // Becomes true if a pixel packet turns up before any write of the enables, that is, while
      // the board's own test could still reject it.
      pixelBeforeOff |= enables.empty() && (p.address == DSM_TEX_REG_PIXEL_OPEN || p.address == DSM_TEX_REG_PIXEL_NEXT);
    }
    // One write with the test bit cleared, then one with the full word. The pair is expected even
    // where no pixel passes.
    const std::vector<Words> offThenBack = {{priv->fragmentControl & ~kBoardTest}, {priv->fragmentControl}};
    EXPECT_EQ(enables, offThenBack);
    EXPECT_FALSE(pixelBeforeOff);
    EXPECT_EQ(keysOf(pixelsOf(packets)).empty(), !c.drawn);
  }
  // Without the alpha test every pixel goes, the board's enables untouched.
  reset();
  for (const auto &p : {std::pair{0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f}}) at(p.first, p.second).color[3] = 0.375f;
  priv->fragmentControl &= ~kBoardTest;
  // GL_NEVER would reject everything, so pixels arriving below show that this word is ignored
  // while the test is off.
  priv->alphaControl = (GL_NEVER & 7u) << 16;
  const std::vector<Packet> packets = run(vtCorvanDSM_gpTexTriangles);
  for (const Packet &p : packets) EXPECT_NE(p.address, uint32_t(BOARD_REG_STREAM_PIXEL_ENABLE));
  EXPECT_FALSE(pixelsOf(packets).empty());
}

TEST_F(TexRaster, ShortListsDrawNothing) {
  const struct {
    PcmStageFn handler;
    int vertices;
    size_t pixels;
  } cases[] = {{vtCorvanDSM_gpTexPolygon, 2, 0}, {vtCorvanDSM_gpTexQuads, 3, 0}, {vtCorvanDSM_gpTexQuadStrip, 3, 0}};
  for (const auto &c : cases) {
    reset();
    // Three vertices come out at (0.5, 0.5), (5.5, 5.5) and (10.5, 0.5), a triangle with a real
    // area. Drawing nothing therefore means the list was too short for the kind, not that the
    // shape was empty.
    for (int i = 0; i < c.vertices; ++i) at(float(i * 5) + 0.5f, float((i % 2) * 5) + 0.5f);
    EXPECT_EQ(draw(c.handler).size(), c.pixels);
  }
  // Six vertices of quads draw one quad.
  reset();
  for (const auto &p : {std::pair{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2.5f}, {0.5f, 2.5f}, {10.5f, 10.5f}, {12.5f, 12.5f}})
    at(p.first, p.second);
  EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexQuads)), block(0, 2, 0, 2));
}

// Lines.

TEST_F(TexRaster, LineSegmentsCoverTheirMajorCentres) {
  // A segment includes the centre it starts on and leaves out the one it ends on, so 2.5 to 5.5
  // gives columns 2, 3, 4 and the way back 5, 4, 3. Width 0.4 still draws one pixel and 2.5 draws
  // three. The negative segment crosses columns -2, -1 and 0, of which only 0 is sent.
  const struct {
    const char *name;
    float ax, ay, bx, by, width;
    std::set<PixelKey> pixels;
  } cases[] = {
      {"up", 2.5f, 7.5f, 5.5f, 7.5f, 1.0f, {{2, 7}, {3, 7}, {4, 7}}},
      {"down", 5.5f, 7.5f, 2.5f, 7.5f, 1.0f, {{5, 7}, {4, 7}, {3, 7}}},
      {"diagonal is x-major", 0.5f, 0.5f, 3.5f, 3.5f, 1.0f, {{0, 0}, {1, 1}, {2, 2}}},
      {"width 0.4", 2.5f, 7.5f, 5.5f, 7.5f, 0.4f, {{2, 7}, {3, 7}, {4, 7}}},
      {"width 2.5", 2.5f, 7.5f, 5.5f, 7.5f, 2.5f, {{2, 6}, {3, 6}, {4, 6}, {2, 7}, {3, 7}, {4, 7}, {2, 8}, {3, 8}, {4, 8}}},
      {"negative", -1.5f, -3.5f, 1.5f, -3.5f, 1.0f, {{0, -4}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    priv->fragment.lineWidth = c.width;
    at(c.ax, c.ay);
    at(c.bx, c.by);
    EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexLines)), c.pixels);
  }
}

TEST_F(TexRaster, LineStipplePhaseCarriesThroughAStripButNotIndependentLines) {
  priv->remf |= REMF_LINE_STIPPLE;
  priv->fragment.lineStipplePattern = 0x5555; // every other pixel
  priv->fragment.lineStippleRepeat = 1;
  at(0.5f, 0.5f);
  at(3.5f, 0.5f);
  at(6.5f, 0.5f);
  // 0x5555 has the even bits set. The strip counts its six pixels 0 to 5 without a break, so
  // column 3 meets bit 3 and is off. As separate lines, the second segment starts again at bit 0,
  // and columns 3 and 5 are on instead.
  EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexLineStrip)), (std::set<PixelKey>{{0, 0}, {2, 0}, {4, 0}}));
  reset();
  at(0.5f, 0.5f);
  at(3.5f, 0.5f);
  at(3.5f, 0.5f);
  at(6.5f, 0.5f);
  EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexLines)), (std::set<PixelKey>{{0, 0}, {2, 0}, {3, 0}, {5, 0}}));
}

TEST_F(TexRaster, LoopFlagsDecideTheClosingSegment) {
  // A triangle loop: (0.5, 0.5) -> (4.5, 0.5) -> (4.5, 4.5) -> back.
  at(0.5f, 0.5f);
  at(4.5f, 0.5f);
  at(4.5f, 4.5f);
  // Each set leaves out its segment's end pixel, which is the next segment's first, so the three
  // share none and a union tells which segments were drawn. The closing one stops at (1, 1),
  // because (0, 0) opens the first.
  const std::set<PixelKey> first = {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, second = {{4, 0}, {4, 1}, {4, 2}, {4, 3}},
                           closing = {{4, 4}, {3, 3}, {2, 2}, {1, 1}};
  const auto joined = [](std::initializer_list<std::set<PixelKey>> parts) {
    std::set<PixelKey> all;
    for (const auto &p : parts) all.insert(p.begin(), p.end());
    return all;
  };
  EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexLineLoop, PCM_PRIM_LINE_LOOP)), joined({first, second, closing}));
  // With the saved flag the run leaves out its closing segment; with the continued flag, below, it
  // leaves out its first and still closes.
  EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexLineLoop, PCM_PRIM_LINE_LOOP | PCM_PRIM_LOOP_SAVED)), joined({first, second}));
  EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexLineLoop, PCM_PRIM_LINE_LOOP | PCM_PRIM_CONTINUED)), joined({second, closing}));
  // An edge flag clear on vertex 1 leaves out the segment starting there.
  priv->vdf |= VDF_EDGE_FLAG_PER_VERTEX;
  vertices_[1].edgeFlag = 0;
  EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexLineLoop, PCM_PRIM_LINE_LOOP)), joined({first, closing}));
}

TEST_F(TexRaster, AntialiasedSegmentStartingEarlyGainsAWeightedFirstPixel) {
  priv->remf |= REMF_LINE_SMOOTH;
  // Without the per-vertex bit the colour comes from the constant, white with alpha 1, so the top
  // byte of a pixel is its coverage times 255.
  priv->vdf = 0; // constant white
  priv->fragment.constantColour[0] = priv->fragment.constantColour[1] = priv->fragment.constantColour[2] = 1.0f;
  priv->fragment.constantColour[3] = 1.0f;
  // Starts 0.7 before the centre 3.5 on a row centre: one pixel earlier
  // (column 2), weighted 0.2.
  at(2.8f, 7.5f);
  at(8.5f, 7.5f);
  const Image image = draw(vtCorvanDSM_gpTexLines);
  const float onLine = vtCorvanDSM_coverageTables().line[8][1];
  ASSERT_EQ(image.count({2, 7}), 1u);
  // Column 2 spans 2.0 to 3.0 and the segment enters it at 2.8, which is the weight of 0.2. It
  // multiplies the coverage that a pixel in the middle of the line has in full.
  EXPECT_EQ(image.at({2, 7})[0].colour >> 24, uint32_t(255.0f * onLine * 0.2f + 0.5f) & 0xFF);
  ASSERT_EQ(image.count({4, 7}), 1u);
  EXPECT_EQ(image.at({4, 7})[0].colour >> 24, uint32_t(255.0f * onLine + 0.5f));
}

// Points.

TEST_F(TexRaster, PointBlocksBySize) {
  // The point lies at (10.2, 20.7). An odd size centres on the pixel holding it, (10, 20), so size
  // 3 takes columns 9 to 11 and rows 19 to 21. An even size centres on the nearest pixel corner,
  // (10, 21), giving columns 9 and 10, rows 20 and 21. Size 0.3 still draws one pixel.
  const struct {
    const char *name;
    float size;
    uint32_t rmmf;
    std::set<PixelKey> pixels;
  } cases[] = {
      {"size 3", 3.0f, RMMF_POINT_SIZE, block(9, 12, 19, 22)},
      {"size 2", 2.0f, RMMF_POINT_SIZE, block(9, 11, 20, 22)},
      {"size 1", 1.0f, 0, block(10, 11, 20, 21)},
      {"size 0.3", 0.3f, RMMF_POINT_SIZE, block(10, 11, 20, 21)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    priv->rmmf = RMMF_COLOR_RGBA | c.rmmf;
    priv->fragment.pointSize = c.size;
    at(10.2f, 20.7f);
    EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexPoints, PCM_PRIM_POINTS)), c.pixels);
  }
}

TEST_F(TexRaster, AntialiasedPointsUseTheCoverageTables) {
  priv->remf |= REMF_POINT_SMOOTH;
  priv->fragment.pointSize = 1.0f;
  at(5.5f, 5.5f);
  const Image centred = draw(vtCorvanDSM_gpTexPoints, PCM_PRIM_POINTS);
  ASSERT_EQ(keysOf(centred), (std::set<PixelKey>{{5, 5}}));
  EXPECT_EQ(centred.at({5, 5})[0].colour >> 24, uint32_t(255.0f * 0.784f + 0.5f));
  // Size 5 is drawn as size 2 (the second table) and comes back afterwards.
  priv->fragment.pointSize = 5.0f;
  const Image capped = draw(vtCorvanDSM_gpTexPoints, PCM_PRIM_POINTS);
  // The cap must not leak into the context's state: the handler has to leave the size as the
  // application set it.
  EXPECT_EQ(priv->fragment.pointSize, 5.0f);
  EXPECT_EQ(keysOf(capped), block(4, 7, 4, 7));
  EXPECT_EQ(capped.at({5, 5})[0].colour >> 24, 255u);
  // A share of 0.455 gives 116.5 after the rounding term, cut to 116.
  EXPECT_EQ(capped.at({4, 5})[0].colour >> 24, uint32_t(255.0f * 0.455f + 0.5f));
}

// In colour-index mode the coverage replaces the index's low four bits (the
// red byte carries the index): all ones at the covered centre, the nearest
// fifteenth of the table's share beside it, the bits above kept.
TEST_F(TexRaster, AntialiasedIndexPointsSetTheLowIndexBits) {
  priv->remf |= REMF_POINT_SMOOTH;
  priv->rmmf = 0;
  priv->vdf = VDF_INDEX_PER_VERTEX;
  priv->fragment.pointSize = 2.0f;
  at(5.5f, 5.5f).colorIndex = 20.0f;
  const Image image = draw(vtCorvanDSM_gpTexPoints, PCM_PRIM_POINTS);
  ASSERT_EQ(keysOf(image), block(4, 7, 4, 7));
  const auto index = [&](int32_t x, int32_t y) { return (image.at({x, y})[0].colour >> 16) & 0xFF; };
  // Index 20 is 16 + 4. The 4 is replaced by the coverage, so full coverage gives 16 + 15 = 31,
  // and the 0.455 beside it rounds to 7 fifteenths, giving 23.
  EXPECT_EQ(index(5, 5), 31u);
  EXPECT_EQ(index(4, 5), 16u + uint32_t(0.455f * 15.0f + 0.5f));
}

TEST_F(TexRaster, PointModeDrawsOnlyFlaggedVertices) {
  priv->vdf |= VDF_EDGE_FLAG_PER_VERTEX;
  at(1.5f, 1.5f);
  at(6.5f, 1.5f).edgeFlag = 0;
  at(6.5f, 6.5f);
  // The triangle flag marks this run as a polygon drawn in point mode, where the edge flags count,
  // so the vertex at (6.5, 1.5) is left out.
  EXPECT_EQ(keysOf(draw(vtCorvanDSM_gpTexPoints, PCM_PRIM_TRIANGLE)), (std::set<PixelKey>{{1, 1}, {6, 6}}));
}

// The board model carries the pixel packets out.

TEST_F(TexRaster, TheBoardDrawsThePixelRuns) {
  Board *board = k().board;
  constexpr uint32_t kDrawBufferRegister = 0xA00808; // front buffer, 8-8-8
  constexpr int32_t kOriginX = 100, kOriginY = 300;
  // What the context's set-up wrote reaches the board first.
  priv->cmdWritePtr = vtCorvanDSM_ensureCommandSpace(priv, priv->cmdWritePtr, 1);
  // These registers are written straight to the board, so they must come after the set-up words,
  // which could otherwise overwrite them when they arrive.
  board_write(board, kDrawBufferRegister, (7u << 16) | 0x4000u, BOARD_SOURCE_CPU);
  board_write(board, BOARD_REG_WRITE_MASK, 0xFFFFFFFFu, BOARD_SOURCE_CPU);
  board_write(board, BOARD_REG_HOST_ORIGIN, (uint32_t(kOriginY) << 16) | kOriginX, BOARD_SOURCE_CPU);
  for (const auto &p : {std::pair{0.5f, 0.5f}, {6.5f, 0.5f}, {6.5f, 4.5f}, {0.5f, 4.5f}}) at(p.first, p.second, 1.0f, 0.5f, 0.0f);
  run(vtCorvanDSM_gpTexQuads);
  // Hands the quad's packets over before the pixels are read; otherwise the board could still show
  // its state from before the draw.
  priv->cmdWritePtr = vtCorvanDSM_ensureCommandSpace(priv, priv->cmdWritePtr, 1);
  // Walks one pixel past the quad on each side, so that anything spilling over its edge is seen as
  // well.
  for (int32_t row = -1; row <= 4; ++row)
    for (int32_t column = -1; column <= 6; ++column) {
      const bool inside = row >= 0 && row < 4 && column >= 0 && column < 6;
      // Window rows count upwards and board rows downwards from the origin, so row 3 is read at
      // 297 and row -1 at 301. The two planes are ORed to put the colour together.
      const uint32_t pixel =
          (board_pixel(board, BOARD_PLANE_COLOR0, uint32_t(kOriginX + column), uint32_t(kOriginY - row)) | board_pixel(board, BOARD_PLANE_COLOR1, uint32_t(kOriginX + column), uint32_t(kOriginY - row))) & 0xFFFFFF;
      EXPECT_EQ(pixel, inside ? 0xFF8000u : 0u) << column << "," << row;
    }
}

} // namespace
} // namespace dsm_test
