// The frame-buffer access modes: each mode's registers from the buffer,
// fragment and mask words, the validation some modes run first, the flag
// bits, mode 15's sizes and the overlay case of mode 2.
#include "dsm_rast/rast_world.h"

#include "dsm_access_modes.h"

namespace dsm_test {
namespace {

class DsmRastAccessModes : public RastWorld {
 protected:
  void SetUp() override {
    RastWorld::SetUp();
    makeContext(rgbaFormat(8, 8, 8, 0, 24));
  }
  void useFixtureWords() {
    priv->drawBufferWord = 0x0C157ABC; // buffer format code 0x15
    priv->readBufferWord = 0x00A0B0C0;
    priv->fragmentControl = 0x02400404;
    priv->drawBufferEnable = 0xFFFFFFFF;
    priv->colourMask = 0x00FFFFFF;
    priv->writeEnableWord = 0xD1;
  }
};

TEST_F(DsmRastAccessModes, EveryModeWritesItsRow) {
  struct Case {
    int32_t mode;
    bool validates;
    uint32_t f, g, a, b;
  };
  const Case cases[] = {
      {1, false, 0x0C157ABC, 0x00A0B0C0, 0x02400404, 0x00FFFFFF},
      {2, false, 0x0D1576BC, 0x00A0B0C0, 0x02400404, 0x00FFFFFF},
      {3, true, 0x0C157ABC, 0x00A0B0C0, 0x02400404, 0x00FFFFFF},
      {4, true, 0x0C157ABC, 0x00A0B0C0, 0x00400404, 0x00FFFFFF},
      {5, false, 0x0A15063C, 0x00A0B0C0, 0, 0xFFFFFFFF},
      {12, true, 0x0C307ABC, 0x0095B0C0, 0x02400404, 0x00FFFFFF},
      {13, true, 0x0830023C, 0x00140000, 0, 0xFFFFFFFF},
      {14, true, 0x0A30023C, 0x02150000, 0, 0xFFFFFFFF},
      // Code 0x15 leaves F's bits 24-26; G takes them from F.
      {15, true, 0x0C307ABC, 0x0495B0C0, 0x02400404, 0x00FFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    useFixtureWords();
    priv->dirtyGroups = 0x8;
    priv->fragmentDirtyKinds = 1u << 11;
    priv->accessMode = -1;
    di.flags = 0;
    std::vector<Packet> expected;
    if (c.mode == 2 || c.mode == 5) expected.push_back({0xA0082C, {0xFFFFFFFF}});
    expected.insert(expected.end(), {{0xA00808, {c.f}},
                                     {0xA0080C, {c.g}},
                                     {0xA00404, {c.a}},
                                     {0xA0084C, {c.b}},
                                     {0xA0083C, {0}},
                                     {0xA00858, {0xD1}}});
    EXPECT_EQ(packetsOf([&] { vtCorvanDSM_setAccessMode(priv, c.mode); }), expected);
    EXPECT_EQ(priv->accessMode, c.mode);
    EXPECT_EQ(priv->dirtyGroups == 0, c.validates);
    const uint32_t own = c.mode <= 5 ? 0x100u << (c.mode - 1) : 0;
    EXPECT_EQ(di.flags, 0x1F00u & ~own);
  }
}

TEST_F(DsmRastAccessModes, RequestsWithoutARowDoNothing) {
  useFixtureWords();
  priv->accessMode = 3;
  di.flags = 0;
  for (int32_t mode : {-1, 0, 6, 11, 16}) {
    SCOPED_TRACE(mode);
    EXPECT_TRUE(written([&] { vtCorvanDSM_setAccessMode(priv, mode); }).empty());
    EXPECT_EQ(priv->accessMode, 3);
    EXPECT_EQ(di.flags, 0u);
  }
}

TEST_F(DsmRastAccessModes, ModeFifteenSizesTheReadByTheBufferFormat) {
  TearDown();
  RastWorld::SetUp();
  makeContext(rgbaFormat(4, 4, 4, 0, 24)); // buffer format code 5
  ASSERT_EQ((priv->drawBufferWord >> 16) & 0x3F, 5u);
  const auto packets = packetsOf([&] { vtCorvanDSM_setAccessMode(priv, 15); });
  ASSERT_GE(packets.size(), 2u);
  EXPECT_EQ((packets[0].data[0] >> 24) & 7, 1u);
  EXPECT_EQ((packets[1].data[0] >> 24) & 7, 1u);
  EXPECT_EQ(packets[1].data[0] & 0x3F0000, 0x50000u) << "G carries the draw buffer's format code";

  const struct {
    uint32_t code, size;
  } sizes[] = {{0, 2}, {4, 2}, {1, 1}, {2, 1}, {5, 1}, {7, 0}};
  for (const auto &s : sizes) {
    SCOPED_TRACE(s.code);
    priv->drawBufferWord = s.code << 16 | 0x3000000; // bits 24-26 start at 3
    const auto sized = packetsOf([&] { vtCorvanDSM_setAccessMode(priv, 15); });
    EXPECT_EQ((sized[0].data[0] >> 24) & 7, s.size);
    EXPECT_EQ((sized[1].data[0] >> 24) & 7, s.size);
  }
}

// An overlay layer context's read-buffer word names the overlay plane: the
// colour reads keep it rather than take the draw buffer's format code over
// it (which would read colour buffer 0), and mode 15 reads four a word.
TEST_F(DsmRastAccessModes, ColourReadsOfTheOverlayLayerKeepItsPlane) {
  useFixtureWords();
  priv->drawBufferWord = 0; // 8-bit index, no colour buffer: the overlay's draws
  priv->readBufferWord = DSM_READ_OVERLAY_PLANE;
  const struct {
    int32_t mode;
    uint32_t g;
  } cases[] = {{12, 0x100000}, {15, 0x2100000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    const auto packets = packetsOf([&] { vtCorvanDSM_setAccessMode(priv, c.mode); });
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[1].address, 0xA0080Cu);
    EXPECT_EQ(packets[1].data[0], c.g);
  }
}

TEST_F(DsmRastAccessModes, BitmapsInTheOverlayCornerKeepTheModeUnknown) {
  TearDown();
  RastWorld::SetUp();
  makeContext(rgbaFormat(8, 8, 8, 0, 24), {"SoftImageOverlay"});
  useFixtureWords();
  priv->windowHeight = 720;
  const struct {
    float x, y;
    bool corner;
  } cases[] = {{400.0f, 700.0f, true}, {401.0f, 700.0f, false}, {10.0f, 699.0f, false}, {0.0f, 690.0f, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    gl->current.currentRasterPosition[0] = c.x;
    gl->current.currentRasterPosition[1] = c.y;
    di.flags = 0;
    const auto packets = packetsOf([&] { vtCorvanDSM_setAccessMode(priv, 2); });
    ASSERT_EQ(packets.size(), 7u);
    EXPECT_EQ(packets[1].data[0], 0x0D1576BCu | (c.corner ? 0xF000u : 0));
    EXPECT_EQ(packets[4].data[0], 0x00FFFFFFu);
    EXPECT_EQ(priv->accessMode, c.corner ? -1 : 2);
    EXPECT_EQ(bool(di.flags & 0x200), c.corner);
  }
  // The corner's B is the colour mask alone, whatever the draw buffer.
  priv->drawBufferEnable = 0;
  gl->current.currentRasterPosition[0] = 0.0f;
  gl->current.currentRasterPosition[1] = 700.0f;
  EXPECT_EQ(packetsOf([&] { vtCorvanDSM_setAccessMode(priv, 2); })[4].data[0], 0x00FFFFFFu);
}

TEST_F(DsmRastAccessModes, TheWriteEnableNeedsBothFlags) {
  priv->writeEnableWord = 0xD1;
  const struct {
    uint32_t flags, value;
  } cases[] = {{0x3, 0xD1}, {0xF, 0xD1}, {0x1, 0xD0}, {0x2, 0xD0}, {0, 0xD0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(packetsOf([&] { vtCorvanDSM_setWriteEnable(priv, c.flags); }),
              (std::vector<Packet>{{0xA00858, {c.value}}}));
  }
}

} // namespace
} // namespace dsm_test
