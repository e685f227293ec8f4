// Copies between the frame buffer and texture memory in the board model, as
// the kernel module's surface planes use them: a rectangle of a plane saved
// into a texture by a copy in texture mode and written back by the reverse
// copy, row r of the rectangle on texel row r; the reverse copy writes only
// colour buffers or the depth plane, through the window's clip, and only
// while the kernel's copy target is set.
#include <cstdint>
#include <vector>

#include "board/texture_memory.h"
#include "board_fixture.h"

// Named, so that the unity batch keeps its names apart.
namespace board_texture_copy_test {
namespace {

constexpr uint32_t kGroup = 3, kMember = 1, kLog2 = 6; // a 64 x 64 texture
constexpr uint32_t kColourBack = 7u << 16 | 0x8000;    // 8-8-8 back buffer (colour buffer 1)
constexpr uint32_t kTextureMode = 0x200000u;           // bit 21: texture memory (with a buffer bit)
constexpr uint32_t kDepthPlane = 0x140000u;            // bit 20, plane code 4
constexpr uint32_t kX = 100, kY = 50, kW = 20, kH = 10;

uint32_t pattern(uint32_t x, uint32_t y) { return (x * 7 + y * 131) & 0xFFFFFF; }

class BoardTextureCopy : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    setDepth(32);
    // One page descriptor gives the member its texels (32-bit, 2-D).
    write(BOARD_REG_TEX_GROUP, kGroup << 8);
    write(BOARD_REG_TEX_PAGE, 9);
    write(BOARD_REG_TEX_DOWNLOAD_CONTROL, 0x20 << 16 | 6 << 12 | 0x400);
    write(BOARD_REG_TEX_DOWNLOAD_ADDRESS, 0);
    write(BOARD_REG_TEX_DESCRIPTOR, descriptor());
    write(BOARD_REG_TEX_ACCESS_MODE, 6);
    for (uint32_t y = kY - 2; y < kY + kH + 2; ++y)
      for (uint32_t x = kX - 2; x < kX + kW + 2; ++x) {
        board_setPixel(board, BOARD_PLANE_COLOR1, x, y, pattern(x, y));
        board_setPixel(board, BOARD_PLANE_DEPTH, x, y, 0xA0000000u | pattern(x, y) << 4);
      }
  }
  static uint32_t descriptor() { return 1u << 28 | kMember << 24 | kLog2 << 20 | kLog2 << 16; }
  // One copy as the kernel module makes it: the target set, the copy
  // started, the target cleared.
  void copy(uint32_t sourceMode, uint32_t destinationMode, uint32_t source, uint32_t size, uint32_t destination) {
    write(BOARD_REG_SRC_MODE, sourceMode);
    write(BOARD_REG_DST_MODE, destinationMode);
    write(BOARD_REG_COPY_TEX_BASE, kGroup << 8);
    write(BOARD_REG_COPY_TEX_SIZES, kLog2 << 20 | kLog2 << 16 | kLog2 << 8 | kLog2 << 4);
    write(BOARD_REG_COPY_TEX_DESCRIPTOR, descriptor());
    write(BOARD_REG_COPY_SOURCE, source);
    write(BOARD_REG_READ_SIZE, size);
    write(BOARD_REG_COPY_START, destination);
    write(BOARD_REG_COPY_TEX_DESCRIPTOR, 0);
  }
  void save(uint32_t sourceMode) {
    copy(sourceMode, kColourBack | kTextureMode, kX << 16 | kY, kW << 16 | kH, 0);
  }
  void restore(uint32_t destinationMode, uint32_t texel, uint32_t size, uint32_t destination) {
    copy(kColourBack | kTextureMode, destinationMode, texel, size, destination);
  }
  uint32_t texel(uint32_t x, uint32_t y) {
    const BoardTexelKey key{kGroup, kMember, 2, kLog2, kLog2, 4, 0, x, y, 0};
    bool found = false;
    const uint32_t v = boardTextureTexelRead(board, 0, &key, &found);
    EXPECT_TRUE(found) << x << "," << y;
    return v;
  }
  void scribble(BoardPlane plane) {
    for (uint32_t y = kY; y < kY + kH; ++y)
      for (uint32_t x = kX; x < kX + kW; ++x) board_setPixel(board, plane, x, y, 0x00ABCDEFu);
  }
  // Pixels of plane in and around the rectangle that differ from expect.
  template <class Expect> int mismatches(BoardPlane plane, Expect expect) {
    int n = 0;
    for (uint32_t y = kY - 2; y < kY + kH + 2; ++y)
      for (uint32_t x = kX - 2; x < kX + kW + 2; ++x)
        if (board_pixel(board, plane, x, y) != expect(x, y)) {
          if (n++ < 4) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << board_pixel(board, plane, x, y)
                                     << " not " << expect(x, y);
        }
    return n;
  }
  static bool inside(uint32_t x, uint32_t y) { return x >= kX && x < kX + kW && y >= kY && y < kY + kH; }
};

TEST_F(BoardTextureCopy, ASavedBackPlaneIsRestoredFromItsTexture) {
  save(kColourBack);
  // Row r of the rectangle on texel row r, each texel made opaque.
  for (uint32_t r = 0; r < kH; ++r)
    for (uint32_t i = 0; i < kW; ++i) ASSERT_EQ(texel(i, r), 0xFF000000u | pattern(kX + i, kY + r)) << i << "," << r;
  scribble(BOARD_PLANE_COLOR1);
  restore(kColourBack, 0, kW << 16 | kH, kX << 16 | kY);
  EXPECT_EQ(mismatches(BOARD_PLANE_COLOR1, pattern), 0);
  EXPECT_EQ(mismatches(BOARD_PLANE_COLOR0, [](uint32_t, uint32_t) { return 0u; }), 0) << "the front buffer";
}

TEST_F(BoardTextureCopy, APartOfTheRectangleComesBackFromWhereItLies) {
  save(kColourBack);
  scribble(BOARD_PLANE_COLOR1);
  // Texels (4, 5) to (9, 7) are pixels (kX + 4, kY + 5) on.
  restore(kColourBack, 4u << 16 | 5u, 6u << 16 | 3u, (kX + 4) << 16 | (kY + 5));
  EXPECT_EQ(mismatches(BOARD_PLANE_COLOR1, [](uint32_t x, uint32_t y) {
              const bool part = x >= kX + 4 && x < kX + 10 && y >= kY + 5 && y < kY + 8;
              return part || !inside(x, y) ? pattern(x, y) : 0x00ABCDEFu;
            }),
            0);
}

TEST_F(BoardTextureCopy, ADepthPlaneKeepsEveryBitOfItsWords) {
  save(kDepthPlane);
  const auto depth = [](uint32_t x, uint32_t y) { return 0xA0000000u | pattern(x, y) << 4; };
  EXPECT_EQ(texel(3, 2), depth(kX + 3, kY + 2));
  scribble(BOARD_PLANE_DEPTH);
  restore(kDepthPlane, 0, kW << 16 | kH, kX << 16 | kY);
  EXPECT_EQ(mismatches(BOARD_PLANE_DEPTH, depth), 0);
  EXPECT_EQ(mismatches(BOARD_PLANE_COLOR1, pattern), 0) << "the colour buffer";
}

// What the reverse copy leaves alone: with no copy target set (a client's
// stream), cut by the clip rectangle, into a plane that takes no texels.
TEST_F(BoardTextureCopy, TheReverseCopyWritesOnlyWhatItMay) {
  save(kColourBack);
  scribble(BOARD_PLANE_COLOR1);
  const auto scribbled = [](uint32_t x, uint32_t y) { return inside(x, y) ? 0x00ABCDEFu : pattern(x, y); };

  write(BOARD_REG_SRC_MODE, kColourBack | kTextureMode);
  write(BOARD_REG_DST_MODE, kColourBack);
  write(BOARD_REG_COPY_SOURCE, 0);
  write(BOARD_REG_READ_SIZE, kW << 16 | kH);
  write(BOARD_REG_COPY_START, kX << 16 | kY);
  EXPECT_EQ(mismatches(BOARD_PLANE_COLOR1, scribbled), 0) << "no copy target";

  const uint32_t windowId = 1u << 20 | 1u << 16;
  restore(windowId, 0, kW << 16 | kH, kX << 16 | kY);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_WINDOW_ID, kX, kY), 0u) << "the window-ID plane";
  EXPECT_EQ(mismatches(BOARD_PLANE_COLOR1, scribbled), 0);

  write(BOARD_REG_CLIP_MAX, (kX + 5) << 16 | 1024u);
  restore(kColourBack, 0, kW << 16 | kH, kX << 16 | kY);
  EXPECT_EQ(mismatches(BOARD_PLANE_COLOR1, [](uint32_t x, uint32_t y) {
              return inside(x, y) && x >= kX + 5 ? 0x00ABCDEFu : pattern(x, y);
            }),
            0)
      << "the clip rectangle";
}

} // namespace
} // namespace board_texture_copy_test
