// The pixel-format tables of each mode and their registry patches.
#include "kdsm_fixture.h"
#include "kdsm_objects.h"

namespace {

class KdsmPixelFormat : public KdsmFixture {
protected:
  // Without a pfd the size passed is 0 whatever bytes says, which makes the call a plain query for
  // the number of formats.
  LONG describe(LONG index, PIXELFORMATDESCRIPTOR *pfd = nullptr, ULONG bytes = sizeof(PIXELFORMATDESCRIPTOR)) {
    return vtKdsm_describePixelFormat(reinterpret_cast<DHPDEV>(&world_.pdev), index, pfd ? bytes : 0, pfd);
  }
};

TEST_F(KdsmPixelFormat, EachModeOffersItsTableAndCount) {
  struct Case {
    TestMode mode;
    const char *setting;
    const char *value;
    LONG count;
    // 0x25 is double buffer, draw to window and OpenGL support; 0x34 drops the double buffer and
    // adds GDI support, so those rows expect no swap flag.
    DWORD flags1;      // format 1, patched
    BYTE colorBits1, redBits1, redShift1;
  } cases[] = {
      {{1280, 1024, 8}, nullptr, nullptr, 2, 0x25 | PFD_SWAP_COPY, 8, 3, 5},
      {{1280, 1024, 8}, "ColorIndexAcceleration", "TRUE", 4, 0x25 | PFD_SWAP_COPY, 8, 3, 5},
      {{1280, 1024, 32}, nullptr, nullptr, 2, 0x25 | PFD_SWAP_COPY, 32, 8, 16},
      {{1280, 1024, 32}, "FastBufferSwaps", "TRUE", 2, 0x25 | PFD_SWAP_EXCHANGE, 32, 8, 16},
      {{1600, 1200, 32}, nullptr, nullptr, 2, 0x34, 32, 8, 16},
      {{1600, 1200, 32}, "ColorRecovery", "FALSE", 1, 0x34, 32, 8, 16},
  };
  for (const Case &c : cases) {
    // A new registry file and record for each row, so a setting from the row before cannot change
    // this one's count.
    restart();
    bindModule(c.mode.width, c.mode.height, c.mode.bitsPerPixel);
    // Written after bindModule, so the row passes only if settings are read when a format is
    // described, not just at init.
    if (c.setting)
      setText(c.setting, c.value);
    SCOPED_TRACE(testing::Message() << c.mode.width << "x" << int(c.mode.bitsPerPixel) << " " << (c.setting ? c.setting : ""));
    EXPECT_EQ(describe(0), c.count);
    PIXELFORMATDESCRIPTOR pfd{};
    ASSERT_EQ(describe(1, &pfd), c.count);
    EXPECT_EQ(pfd.nSize, 40);
    EXPECT_EQ(pfd.nVersion, 2);
    EXPECT_EQ(pfd.dwFlags, c.flags1);
    EXPECT_EQ(pfd.cColorBits, c.colorBits1);
    EXPECT_EQ(pfd.cRedBits, c.redBits1);
    EXPECT_EQ(pfd.cRedShift, c.redShift1);
    EXPECT_EQ(pfd.cDepthBits, 24);
    EXPECT_EQ(pfd.cStencilBits, 4);
    EXPECT_EQ(pfd.bReserved, 1);
    // One past the last format gives 0, and so does a buffer of 39 bytes, one short of the 40-byte
    // descriptor.
    EXPECT_EQ(describe(c.count + 1, &pfd), 0);
    EXPECT_EQ(describe(1, &pfd, 39), 0);
  }
}

TEST_F(KdsmPixelFormat, PatchesForDepthAlphaAndStereo) {
  bindModule(1280, 1024, 32);
  module().stereoEnabled = 1;
  setText("PixelFormatDepth32", "TRUE");
  setText("PixelFormatAlpha", "TRUE");
  PIXELFORMATDESCRIPTOR pfd{};
  // Stereo adds a third format to the two this mode has otherwise. Its flags, 0x27, are 0x25 plus
  // the stereo bit 0x02.
  ASSERT_EQ(describe(3, &pfd), 3);
  EXPECT_EQ(pfd.dwFlags, 0x27u | PFD_SWAP_EXCHANGE); // stereo always exchanges
  EXPECT_EQ(pfd.cDepthBits, 32);
  EXPECT_EQ(pfd.cAlphaBits, 4);
  EXPECT_EQ(pfd.cAlphaShift, 12);
  EXPECT_EQ(pfd.cAccumAlphaBits, 16);
  // The restart drops the stereo flag with the old record and the depth setting with the old
  // registry file, so the count is back to 2.
  restart();
  bindModule(1280, 1024, 8);
  setText("PixelFormatAlpha", "TRUE");
  ASSERT_EQ(describe(1, &pfd), 2);
  EXPECT_EQ(pfd.cAlphaBits, 0); // three red bits: no alpha
}

} // namespace
