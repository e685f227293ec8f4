// OGLCMD_TEXTURE_COPY_SUBIMAGE on the booted kernel side: the board copies
// a window rectangle into a resident texture's level row by row, cut to the
// window, and refuses every record that names something the caller does not
// own or that lies outside the level.
#include <gtest/gtest.h>

#include <vector>

#include "board/texture_memory.h"
#include "dsm_texture_handles.h"
#include "kpix/kpix_fixture.h"

namespace {

constexpr uint32_t kHandle = 7;
constexpr uint16_t kSide = 16; // the texture is 16 x 16, log2 size 4
constexpr uint32_t kFill = 0x5A5A5A5Au;
constexpr uint32_t kHwRgba = 1, kHwLa8 = 4, kHwDepth16 = 8, kHwDepth32 = 12;

class TexelCopy : public KpixBoot {
protected:
  void SetUp() override {
    KpixBoot::SetUp();
    start();
  }
  // The process's textures go before the workstation shuts down, as they
  // do when a process ends.
  void TearDown() override {
    auto r = header<OglCmdTextureFreeProcess>(OGLCMD_TEXTURE_FREE_PROCESS);
    r.processId = GetCurrentProcessId();
    EXPECT_EQ(command(r), 1);
    KpixBoot::TearDown();
  }

  // Defines and places a kSide x kSide texture of a hardware format whose
  // storage holds kFill everywhere; the node names its slot.
  void placeTexture(uint32_t hwFormat, uint16_t levels = 1) {
    hwFormat_ = hwFormat;
    texelBytes_ = hwFormat == kHwDepth16 ? 2 : hwFormat == kHwLa8 ? 2 : 4;
    storage_.assign(size_t(kSide + 2) * (kSide + 2) * texelBytes_ * 2, 0x5A);
    request_ = TextureRequest{};
    request_.magic = TEXTURE_REQUEST_MAGIC;
    request_.flags = 1;
    request_.processId = GetCurrentProcessId();
    request_.handle = kHandle;
    request_.slot = -1;
    request_.level0Data = reinterpret_cast<uintptr_t>(storage_.data());
    request_.levels = levels;
    request_.dimension = 2;
    request_.width = request_.height = kSide;
    request_.hwTexelFormat = uint16_t(hwFormat);
    ASSERT_EQ(send(OGLCMD_TEXTURE_DEFINE, 3), 0u);
    send(OGLCMD_TEXTURE_GET_SLOT, 4);
    ASSERT_NE(request_.slot, -1);
    node_ = DsmTextureHandleNode{kHandle, 0, request_.slot, nullptr};
  }
  uint32_t send(uint32_t sub, uint32_t requestCommand) {
    request_.command = requestCommand;
    auto record = header<OglCmdTextureRequest>(sub);
    record.request = reinterpret_cast<uintptr_t>(&request_);
    OglResultWord out{0xCCCCCCCCu};
    EXPECT_EQ(command(record, &out, sizeof out), 1);
    return out.value;
  }

  OglCmdTextureCopySubImage record(int32_t x, int32_t y, int32_t fbX, int32_t fbY, uint32_t width, uint32_t height,
                                   uint32_t level = 0) {
    auto r = header<OglCmdTextureCopySubImage>(OGLCMD_TEXTURE_COPY_SUBIMAGE);
    r.level = level;
    r.x = x, r.y = y, r.fbX = fbX, r.fbY = fbY, r.width = width, r.height = height;
    r.handleNode = reinterpret_cast<uintptr_t>(&node_);
    return r;
  }
  void copy(OglCmdTextureCopySubImage r) { EXPECT_EQ(command(r), 1); }

  // Texel (x, y) of level 0 as the board holds it; kFill cut to the texel
  // size where the download left it.
  uint32_t texel(uint32_t x, uint32_t y) {
    BoardTexelKey key{};
    key.group = uint32_t(request_.slot) >> 4;
    key.member = uint32_t(request_.slot) & 0xF;
    key.dimension = 2;
    key.textureLog2 = key.levelLog2 = 4;
    key.texelBytes = texelBytes_;
    key.x = x, key.y = y;
    bool found = false;
    const uint32_t v = boardTextureTexelRead(board_, 0, &key, &found);
    EXPECT_TRUE(found) << x << ", " << y;
    return v;
  }
  uint32_t fill() const { return texelBytes_ == 2 ? kFill & 0xFFFF : kFill; }
  std::vector<uint32_t> copyStarts() const { return cpuValuesAt(BOARD_REG_COPY_START); }

  TextureRequest request_{};
  DsmTextureHandleNode node_{};
  std::vector<uint8_t> storage_;
  uint32_t hwFormat_ = 0, texelBytes_ = 4;
};

// Window pixel (x, y) of the colour buffer as an RGBA texel.
uint32_t opaque(uint32_t pixel) { return 0xFF000000u | (pixel & 0xFFFFFFu); }

TEST_F(TexelCopy, WindowPixelsLandOnTheTexelsTheyName) {
  placeTexture(kHwRgba);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) setPixel(5 + x, 6 + y, uint32_t(0x010203 * (y * 4 + x + 1)));
  const uint32_t modeBefore = reg(BOARD_REG_DST_MODE), sourceBefore = reg(BOARD_REG_SRC_MODE);
  const uint32_t scissorBefore = reg(BOARD_REG_SCREEN_MAX);
  clearLog();
  copy(record(2, 3, 5, 6, 4, 3));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(texel(2 + x, 3 + y), opaque(pixel(5 + int(x), 6 + int(y)))) << x << y;
  EXPECT_EQ(texel(1, 3), kFill) << "left of the rectangle";
  EXPECT_EQ(texel(2, 6), kFill) << "above it";
  // One row a command, the top window row first into the top texel row.
  std::vector<uint32_t> rows;
  for (uint32_t start : copyStarts()) rows.push_back(start & 0xFFFF);
  EXPECT_EQ(rows, (std::vector<uint32_t>{5, 4, 3}));
  // The drawing modes and the confinement are the device module's again.
  EXPECT_EQ(reg(BOARD_REG_DST_MODE), modeBefore);
  EXPECT_EQ(reg(BOARD_REG_SRC_MODE), sourceBefore);
  EXPECT_EQ(reg(BOARD_REG_SCREEN_MAX), scissorBefore);
}

TEST_F(TexelCopy, DepthTexelsTakeThePlaneWord) {
  const struct {
    uint32_t format;
    uint32_t (*expected)(uint32_t word);
  } cases[] = {
      {kHwDepth32, [](uint32_t w) { return w; }},
      {kHwDepth16, [](uint32_t w) { return w >> 16; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    placeTexture(c.format);
    setPixel(1, 1, 0x12345600u, BOARD_PLANE_DEPTH);
    setPixel(2, 1, 0xFEDCBA00u, BOARD_PLANE_DEPTH);
    copy(record(8, 9, 1, 1, 2, 1));
    EXPECT_EQ(texel(8, 9), c.expected(0x12345600u));
    EXPECT_EQ(texel(9, 9), c.expected(0xFEDCBA00u));
    send(OGLCMD_TEXTURE_DELETE, 6);
  }
}

TEST_F(TexelCopy, TheRectangleIsCutToTheWindow) {
  placeTexture(kHwRgba);
  for (int x = 0; x < 4; ++x) setPixel(kWinW - 4 + x, 0, uint32_t(0x100000 + x));
  clearLog();
  // Eight columns from four left of the right edge, two rows from one below
  // the bottom: the visible 4 x 1 lands on texels (0..3, 1).
  copy(record(0, 0, kWinW - 4, -1, 8, 2));
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(texel(x, 1), opaque(uint32_t(0x100000 + x))) << x;
  for (uint32_t x = 4; x < 8; ++x) EXPECT_EQ(texel(x, 1), kFill) << "right of the window's edge";
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(texel(x, 0), kFill) << "below the window";
  EXPECT_EQ(copyStarts().size(), 1u);
}

TEST_F(TexelCopy, HostileRecordsCopyNothing) {
  placeTexture(kHwRgba, 1);
  const DsmTextureHandleNode good = node_;
  DsmTextureHandleNode otherHandle{kHandle + 1, 0, good.slot, nullptr};
  DsmTextureHandleNode noSlot{kHandle, 0, -1, nullptr};
  DsmTextureHandleNode otherSlot{kHandle, 0, good.slot ^ 0x10, nullptr};
  const struct {
    const char *name;
    OglCmdTextureCopySubImage r;
    const DsmTextureHandleNode *node;
    uintptr_t rawNode;
  } cases[] = {
      {"a node of another handle", record(0, 0, 0, 0, 2, 2), &otherHandle, 0},
      {"a node without a slot", record(0, 0, 0, 0, 2, 2), &noSlot, 0},
      {"a node naming another slot", record(0, 0, 0, 0, 2, 2), &otherSlot, 0},
      {"a node that cannot be read", record(0, 0, 0, 0, 2, 2), nullptr, 0x10},
      {"a level the texture lacks", record(0, 0, 0, 0, 2, 2, 1), &good, 0},
      {"a level beyond any texture", record(0, 0, 0, 0, 2, 2, 0xFFFFFFFFu), &good, 0},
      {"past the level's right edge", record(15, 0, 0, 0, 2, 1), &good, 0},
      {"past the level's top", record(0, 10, 0, 0, 1, 7), &good, 0},
      {"into the border", record(-1, 0, 0, 0, 2, 2), &good, 0},
      {"below the border", record(0, -1, 0, 0, 2, 2), &good, 0},
      {"no width", record(0, 0, 0, 0, 0, 2), &good, 0},
      {"a width past any plane", record(0, 0, 0, 0, 0x80000000u, 1), &good, 0},
      {"sizes whose sum wraps", record(8, 0, 0, 0, 0xFFFFFFF9u, 1), &good, 0},
      {"a rectangle off the window", record(0, 0, 5000, 0, 2, 2), &good, 0},
      {"a rectangle far below it", record(0, 0, 0, -0x7FFFFFFF, 2, 2), &good, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OglCmdTextureCopySubImage r = c.r;
    r.handleNode = c.node ? reinterpret_cast<uintptr_t>(c.node) : c.rawNode;
    clearLog();
    copy(r);
    EXPECT_TRUE(copyStarts().empty());
  }
  // A context handle the caller does not hold: the record is refused.
  OglCmdTextureCopySubImage r = record(0, 0, 0, 0, 2, 2);
  r.header.contextHandle = handle_ + 100;
  clearLog();
  EXPECT_EQ(command(r), 0);
  EXPECT_TRUE(copyStarts().empty());
  EXPECT_EQ(texel(0, 0), kFill);
}

TEST_F(TexelCopy, FormatsTheBoardCannotCopyIntoAreLeftAlone) {
  placeTexture(kHwLa8);
  clearLog();
  copy(record(0, 0, 0, 0, 2, 2));
  EXPECT_TRUE(copyStarts().empty());
  EXPECT_EQ(texel(0, 0), fill());
}

} // namespace
