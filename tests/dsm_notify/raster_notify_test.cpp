// The raster-state notification: smoothing, line width and point size,
// line stipple, polygon modes and offsets, the polygon stipple and the "all"
// kind of make-current.
#include "dsm_notify.h"
#include "dsm_notify/notify_world.h"

#include <cstring>

namespace dsm_test {
namespace {

// Each test edits the client's GL state, sends one raster kind and checks the register writes that
// call submitted, often with the shadow words in priv and the flags in di. The context is started
// anew for every test, but within a test the shadow words carry over from one notification to the
// next, and several tests rely on that.
class RasterNotify : public NotifyWorld {
 protected:
  void SetUp() override {
    NotifyWorld::SetUp();
    start(rgbaFormat(8, 8, 8, 0, 24));
  }
  // The value the last write of a list sent to a register.
  static uint32_t lastTo(const Writes &writes, uint32_t address) {
    // A register that was never written yields this odd value instead of a plausible 0, so a
    // comparison with a whole expected value fails.
    uint32_t value = 0xDEADDEAD;
    for (const RegisterWrite &w : writes)
      if (w.address == address) value = w.value;
    return value;
  }
};

TEST_F(RasterNotify, LineWidthIsRoundedAndLimited) {
  struct Case {
    float width;
    float sent;
    bool wide;
  };
  // Halves round up, so 2.5 gives 3, and the result is held between 1 and 1600: 0.5 gives 1, while
  // 1600.6 would round to 1601 and is cut to 1600.
  const Case cases[] = {{2.4f, 2.0f, true}, {2.5f, 3.0f, true}, {5000.0f, 1600.0f, true},
                        {0.5f, 1.0f, false}, {1.0f, 1.0f, false}, {1600.6f, 1600.0f, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    gl->line.lineWidth = c.width;
    const Writes writes = raster(3);
    EXPECT_EQ(addressesOf(writes), (std::vector<uint32_t>{0xE0040C, 0xCC0418}));
    EXPECT_EQ(lastTo(writes, 0xCC0418), bitsOf(c.sent));
    // The 0x200 bit follows the width after rounding and limiting: it is set from 2 up, and 0.5,
    // sent as 1, leaves it clear.
    EXPECT_EQ((lastTo(writes, 0xE0040C) & 0x200) != 0, c.wide);
    EXPECT_EQ(priv->lineWidthValue, c.sent);
  }
}

TEST_F(RasterNotify, LineSmoothingSendsOneAndRestoresTheWidth) {
  enableFragment(OGL_ENABLE_LINE_SMOOTH);
  gl->line.lineWidth = 3.0f;
  Writes writes = raster(3);
  EXPECT_EQ(lastTo(writes, 0xCC0418), bitsOf(1.0f));
  EXPECT_EQ(lastTo(writes, 0xE0040C) & 0x200, 0u);
  // The register holds 1.0 while smoothing is on, so this field is the one place the real width
  // survives for the later restore.
  EXPECT_EQ(priv->lineWidthValue, 3.0f) << "the rounded width is kept";

  enableFragment(OGL_ENABLE_LINE_SMOOTH, false);
  // Kind 0 reports the smoothing switch, not a width, yet its handler must resend the width: the
  // register still holds the 1.0 that smoothing put there.
  writes = raster(0);
  EXPECT_EQ(addressesOf(writes), (std::vector<uint32_t>{0xE0040C, 0xCB0008, 0xD01200, 0xCC0418}));
  EXPECT_EQ(lastTo(writes, 0xCC0418), bitsOf(3.0f));
  // The mask covers the two smoothing bits, 0x1000 and 0x100, and the wide bit 0x200; only the
  // wide bit may be left, since the kept width is 3.
  EXPECT_EQ(lastTo(writes, 0xE0040C) & 0x1300, 0x200u);
  EXPECT_EQ(lastTo(writes, 0xD01200) & 0x1000000, 0u);
}

TEST_F(RasterNotify, LineSmoothHintPicksNicestOrFastest) {
  enableFragment(OGL_ENABLE_LINE_SMOOTH);
  struct Case {
    GLenum hint;
    uint32_t kind;
    bool nicest;
  };
  // GL_DONT_CARE counts as nicest, so only GL_FASTEST drops 0x1000 and 0x10. Kinds 0 and 14 must
  // both refresh all the smoothing registers, whichever of switch or hint changed.
  for (const Case &c : {Case{GL_NICEST, 0, true}, Case{GL_FASTEST, 14, false}, Case{GL_DONT_CARE, 14, true}}) {
    SCOPED_TRACE(c.hint);
    gl->hint.lineSmoothHint = c.hint;
    const Writes writes = raster(c.kind);
    EXPECT_EQ(lastTo(writes, 0xE0040C) & 0x1100, c.nicest ? 0x1100u : 0x100u);
    EXPECT_EQ(lastTo(writes, 0xCB0008) & 0x10, c.nicest ? 0x10u : 0u);
    EXPECT_EQ(lastTo(writes, 0xD01200) & 0x1000000, 0x1000000u);
    EXPECT_EQ(lastTo(writes, 0xCC0418), bitsOf(1.0f));
  }
}

TEST_F(RasterNotify, PointSizeAndPointSmoothing) {
  gl->point.pointSize = 5.0f;
  Writes writes = raster(6);
  EXPECT_EQ(writes, (Writes{{0xE0040C, priv->primitiveControl}, {0xCC0410, bitsOf(5.0f)}, {0xCC0414, bitsOf(5.0f)}}));
  EXPECT_EQ(priv->primitiveControl & 0x20000, 0x20000u);

  enableFragment(OGL_ENABLE_POINT_SMOOTH);
  writes = raster(1);
  // With smoothing on, size 5 is sent as 2.0, but the large-point bit still follows the kept size
  // of 5.
  EXPECT_EQ(writes, (Writes{{0xE0040C, priv->primitiveControl}, {0xCC0410, bitsOf(2.0f)}, {0xCC0414, bitsOf(2.0f)}}));
  EXPECT_EQ(priv->primitiveControl & 0x30000, 0x30000u) << "the large-point bit stays";
  EXPECT_EQ(lastTo(raster(6), 0xCC0414), bitsOf(2.0f));
  EXPECT_EQ(priv->pointSizeValue, 5.0f);

  // Below 1 the size is raised to 1.0 even when smoothed, and the large-point bit goes.
  gl->point.pointSize = 0.5f;
  writes = raster(6);
  EXPECT_EQ(lastTo(writes, 0xCC0410), bitsOf(1.0f));
  EXPECT_EQ(priv->primitiveControl & 0x20000, 0u);
}

TEST_F(RasterNotify, LineStipplePatternAndRepeat) {
  priv->lineStippleControl = 0x1000000; // smoothing's bit is kept
  struct Case {
    int32_t repeat;
    uint16_t pattern;
    uint32_t control;
  };
  // The control word is the kept smoothing bit, repeat minus 1 from bit 16 up, and the pattern in
  // the low 16 bits. A repeat of 256 gives 0xFF0000, and with 0xAAAA and 0x1000000 that makes
  // 0x1FFAAAA.
  for (const Case &c : {Case{1, 0x00FF, 0x10000FF}, Case{256, 0xAAAA, 0x1FFAAAA}, Case{3, 0x0F0F, 0x1020F0F}}) {
    gl->line.lineStippleRepeat = c.repeat;
    gl->line.lineStipplePattern = c.pattern;
    EXPECT_EQ(raster(4), (Writes{{0xD01200, c.control}, {0xE00120, 2}}));
  }
}

TEST_F(RasterNotify, LineStippleEnableKeepsTheFlagAndRestartBit) {
  enableFragment(OGL_ENABLE_LINE_STIPPLE);
  Writes writes = raster(5);
  EXPECT_EQ(addressesOf(writes), (std::vector<uint32_t>{0xE0040C, 0xE00120}));
  EXPECT_EQ(writes[0].value & 0x400, 0x400u);
  EXPECT_EQ(di.flags & 0x200000, 0x200000u);

  // The flag in di.flags records that stippling was on. Turning it off clears 0x2000 only when
  // that flag is found set, which is why the second kind 5 below, sent with the flag already gone,
  // keeps the bit.
  priv->primitiveControl |= 0x2000; // set by the deferred work while stippling
  enableFragment(OGL_ENABLE_LINE_STIPPLE, false);
  writes = raster(5);
  EXPECT_EQ(writes[0].value & 0x2400, 0u);
  EXPECT_EQ(di.flags & 0x200000, 0u);
  EXPECT_EQ(writes[1], (RegisterWrite{0xE00120, 2}));
  // Without the flag the restart bit is left alone.
  priv->primitiveControl |= 0x2000;
  EXPECT_EQ(raster(5)[0].value & 0x2000, 0x2000u);
}

TEST_F(RasterNotify, PolygonModes) {
  struct Case {
    GLenum front, back;
    uint32_t bits; // rasterControl bits 28-31
    bool lineMode;
  };
  const Case cases[] = {
      {GL_LINE, GL_POINT, 0b0110, true}, {GL_FILL, GL_FILL, 0b0000, false}, {GL_POINT, GL_LINE, 0b1001, true},
      {GL_POINT, GL_FILL, 0b1000, false}, {0x1234, GL_POINT, 0b1010, false}, // an unknown mode keeps its field
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    gl->polygon.polygonMode[0] = c.front;
    gl->polygon.polygonMode[1] = c.back;
    const Writes writes = raster(7);
    // Only the last write is checked, because a row that leaves line mode sends another register
    // first.
    EXPECT_EQ(writes.back().address, 0xCB0008u);
    EXPECT_EQ(writes.back().value >> 28, c.bits);
    EXPECT_EQ(priv->lineModeClasses, c.lineMode ? 0x200u : 0u);
    EXPECT_EQ((di.flags & 0x400000) != 0, c.lineMode);
  }
}

TEST_F(RasterNotify, LeavingLineModeRewritesTheGeometryPolygonWord) {
  gl->polygon.polygonMode[0] = GL_LINE;
  EXPECT_EQ(addressesOf(raster(7)), std::vector<uint32_t>{0xCB0008});
  gl->polygon.polygonMode[0] = GL_FILL;
  const Writes writes = raster(7);
  // The extra write comes only on the change from line to fill, so it depends on the mode the
  // previous notification left behind.
  EXPECT_EQ(addressesOf(writes), (std::vector<uint32_t>{0xEE231C, 0xCB0008}));
  EXPECT_EQ(writes[0].value & 0x4, 0x4u);
  // Once out of line mode, another fill notification leaves it alone.
  EXPECT_EQ(addressesOf(raster(7)), std::vector<uint32_t>{0xCB0008});
}

TEST_F(RasterNotify, PolygonOffsetValues) {
  gl->polygon.polygonOffsetFactor = 1.5f;
  gl->polygon.polygonOffsetUnits = -4.0f;
  EXPECT_EQ(raster(8), (Writes{{0xC80F4C, bitsOf(1.5f)}, {0xC80F8C, bitsOf(-4.0f)}}));
}

TEST_F(RasterNotify, OffsetEnablesSendTheSelectPacket) {
  struct Case {
    uint32_t enable, kind, selectBit;
  };
  const Case cases[] = {{OGL_ENABLE_POLYGON_OFFSET_FILL, 9, 0x10000},
                        {OGL_ENABLE_POLYGON_OFFSET_LINE, 10, 0x20000},
                        {OGL_ENABLE_POLYGON_OFFSET_POINT, 11, 0x40000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    const uint32_t before = priv->formatSelectData;
    enableFragment(c.enable);
    // The raw words are compared here because registerWrites skips zero words between packets and
    // would hide the padding.
    const Words words = streamOf([&] { dsm.rasterStateChanged(c.kind); });
    EXPECT_EQ(priv->formatSelectData, before | c.selectBit);
    EXPECT_EQ(priv->primitiveControl & 0x8000000, 0x8000000u);
    // primitiveControl, then {header, select data, 0} and a trailing 0.
    ASSERT_GE(words.size(), 6u);
    // The top five bits of a header are the word count: 0x08E0040C writes one word at 0xE0040C,
    // and 0x10DC21C8 writes two, so the 0 after the select data lands in 0xDC21CC. The two packets
    // take five words; the sixth restores the 8-byte boundary.
    const Words expected = {0x08E0040C, priv->primitiveControl, 0x10DC21C8, priv->formatSelectData, 0, 0};
    EXPECT_EQ(Words(words.begin(), words.begin() + 6), expected);
    // The three enables share bit 0x8000000, so each one is switched off before the next row;
    // otherwise the check that the bit clears would fail.
    enableFragment(c.enable, false);
    raster(c.kind);
    EXPECT_EQ(priv->formatSelectData & 0x70000, 0u);
    EXPECT_EQ(priv->primitiveControl & 0x8000000, 0u) << "no offset enabled";
  }
}

TEST_F(RasterNotify, PolygonStippleRowsInBoardOrder) {
  for (uint32_t row = 0; row < 32; ++row) {
    // The bytes run from 1 to 128 with no repeats, so a swapped byte or row cannot go unnoticed.
    const unsigned char bytes[4] = {uint8_t(4 * row + 1), uint8_t(4 * row + 2), uint8_t(4 * row + 3),
                                    uint8_t(4 * row + 4)};
    std::memcpy(&gl->polygonStipple.polygonStipple[row], bytes, 4);
  }
  const Words words = streamOf([&] { dsm.rasterStateChanged(12); });
  ASSERT_GE(words.size(), 40u);
  for (uint32_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    // 0x40000000 is a count of 8, so each packet covers eight rows, or 0x20 bytes of registers.
    // With its header and a zero pad it takes ten words, hence the stride of 10.
    EXPECT_EQ(words[10 * p], 0x40000000u | (0xD01100 + 0x20 * p));
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t r = 8 * p + k;
      // The first byte in memory becomes the most significant: row 0, stored as 1, 2, 3, 4, is
      // sent as 0x01020304.
      EXPECT_EQ(words[10 * p + 1 + k], (4 * r + 1) << 24 | (4 * r + 2) << 16 | (4 * r + 3) << 8 | (4 * r + 4));
    }
    EXPECT_EQ(words[10 * p + 9], 0u);
  }
  EXPECT_EQ(words[1], 0x01020304u);
}

TEST_F(RasterNotify, PolygonStippleEnable) {
  enableFragment(OGL_ENABLE_POLYGON_STIPPLE);
  EXPECT_EQ(raster(13)[0].value & 0x20, 0x20u);
  enableFragment(OGL_ENABLE_POLYGON_STIPPLE, false);
  EXPECT_EQ(raster(13)[0].value & 0x20, 0u);
}

TEST_F(RasterNotify, KindsWithoutHandlerOnlyMark) {
  for (uint32_t kind : {2u, 15u, 16u, 17u}) {
    SCOPED_TRACE(kind);
    priv->rasterDirtyKinds = 0;
    EXPECT_EQ(raster(kind), Writes{});
    EXPECT_EQ(priv->rasterDirtyKinds, 1u << kind);
  }
}

TEST_F(RasterNotify, AllKindRunsTheHandlersInOrder) {
  // Cleared first so that the check for exactly bit 18 below shows that handlers run by the "all"
  // kind do not mark their own kinds.
  priv->rasterDirtyKinds = 0;
  const std::vector<uint32_t> expected = {
      0xE0040C, 0xCB0008, 0xD01200, 0xCC0418, // line smooth
      0xE0040C, 0xCC0410, 0xCC0414,           // point smooth
      0xE0040C, 0xCC0418,                     // line width
      0xD01200, 0xE00120,                     // line stipple
      0xE0040C, 0xE00120,                     // line stipple enable
      0xE0040C, 0xCC0410, 0xCC0414,           // point size
      0xCB0008,                               // polygon mode
      0xC80F4C, 0xC80F8C,                     // polygon offset
      0xE0040C, 0xDC21C8, 0xDC21CC,           // offset fill
      0xE0040C, 0xDC21C8, 0xDC21CC,           // offset line
      0xE0040C, 0xDC21C8, 0xDC21CC,           // offset point
  };
  std::vector<uint32_t> addresses = addressesOf(raster(18));
  // Beyond the listed registers come 32 stipple rows and one control write for the stipple enable.
  ASSERT_EQ(addresses.size(), expected.size() + 4 * 8 + 1);
  // The stipple's four packets of eight rows, then its enable.
  for (uint32_t p = 0; p < 4; ++p)
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(addresses[expected.size() + 8 * p + k], 0xD01100 + 0x20 * p + 4 * k);
  EXPECT_EQ(addresses.back(), 0xE0040Cu);
  addresses.resize(expected.size());
  EXPECT_EQ(addresses, expected);
  EXPECT_EQ(priv->rasterDirtyKinds, 1u << 18);
  EXPECT_EQ(priv->dirtyGroups & 0x4, 0x4u);
}

} // namespace
} // namespace dsm_test
