// The texel port: the download control words and the data words each
// converter makes, and the direct sub-image into a resident texture with
// the border texels it covers.
#include "dsm_texture_handles.h"
#include "texmem_fixture.h"

namespace {

// Runs a converter directly on the module's registers, without a texture or an escape, and hands
// back the register writes so that a test can compare them word for word and in order.
class TexelPort : public TexmemFixture {
protected:
  // The writes of one converter run over `texels` source pixels.
  std::vector<RegWrite> run(int32_t code, bool single, const std::vector<uint8_t> &source, uint32_t texels) {
    // Cleared before the selection, not after it, so that the control word is in the list ahead of
    // the data words.
    clearLog();
    uint8_t *base = module().registerBase;
    KdsmTexelConverter convert = vtKdsm_selectDownload(3, 4, code, base, KDSM_TEXEL_BLOCK_MODE, single);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the call below is guarded separately.
    EXPECT_NE(convert, nullptr);
    if (convert)
      convert(3, 4, texels, 1, 1, 0, const_cast<uint8_t *>(source.data()), base);
    // Writes to other registers are dropped; the expected lists hold these four kinds alone, in
    // the order they were made.
    return writesWhere([](uint32_t a) {
      return a == BOARD_REG_TEX_DATA || a == BOARD_REG_TEX_WRITE_MASK || a == BOARD_REG_TEX_SWIZZLE ||
             a == BOARD_REG_TEX_DOWNLOAD_CONTROL;
    });
  }
};

constexpr uint32_t D = BOARD_REG_TEX_DATA, M = BOARD_REG_TEX_WRITE_MASK, S = BOARD_REG_TEX_SWIZZLE,
                   C = BOARD_REG_TEX_DOWNLOAD_CONTROL;

TEST_F(TexelPort, ConverterWords) {
  // Packed words fill from the top: the first texel takes the highest bits, and the write mask has
  // one bit per texel from bit 31 down. Seven 8-bit texels make a full word and one with three
  // texels, mask 0xE0000000; a lone 16-bit texel has 0x80000000. Single mode sends a word per
  // texel and no mask.
  const struct {
    const char *name;
    int32_t code;
    bool single;
    // Bytes as they lie in memory, low byte first. The LA8 bytes 1, 2, 3, 4 are the texels 0x0201
    // and 0x0403, giving the word 0x02010403. 16-bit RGB keeps the high byte of each component:
    // 0x1234, 0x5678, 0x9ABC become 0x12, 0x56, 0x9A.
    std::vector<uint8_t> source;
    uint32_t texels;
    // A converter that changes the swizzle must write 0x1B1B1B1B back as its last step, so the
    // restoring write is part of the expected list.
    std::vector<RegWrite> expected;
  } cases[] = {
      {"8-bit row of 7: a word of four and one of three",
       9, false, {1, 2, 3, 4, 5, 6, 7}, 7,
       {{C, 0x02201400}, {M, 0xFFFFFFFF}, {D, 0x01020304}, {M, 0xE0000000}, {D, 0x05060700}}},
      {"16-bit row of 3", 5, false, {0x11, 0x11, 0x22, 0x22, 0x33, 0x33}, 3,
       {{C, 0x01202400}, {M, 0xFFFFFFFF}, {D, 0x11112222}, {M, 0x80000000}, {D, 0x33330000}}},
      {"16-bit single texels", 8, true, {0x34, 0x12, 0x78, 0x56}, 2, {{C, 0x0020E400}, {D, 0x1234}, {D, 0x5678}}},
      {"RGB bytes get alpha 0xFF", -1, false, {0x10, 0x20, 0x30}, 1, {{C, 0x00209400}, {D, 0xFF102030}}},
      {"BGR bytes keep red and blue in their places", -5, false, {0x30, 0x20, 0x10}, 1,
       {{C, 0x00209400}, {D, 0xFF102030}}},
      {"16-bit RGB keeps the high bytes", -2, false, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, 1,
       {{C, 0x00209400}, {D, 0xFF12569A}}},
      {"16-bit RGBA", -3, false, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xAD, 0xDE}, 1,
       {{C, 0x00209400}, {D, 0xDE12569A}}},
      {"RGBA words under the RGBA swizzle", 1, false, {0x11, 0x22, 0x33, 0x44}, 1,
       {{C, 0x00209400}, {S, 0x39393939}, {D, 0x44332211}, {S, 0x1B1B1B1B}}},
      {"LA8 pairs under their swizzle", 4, false, {0x01, 0x02, 0x03, 0x04}, 2,
       {{C, 0x01205400}, {S, 0x4E4E4E4E}, {M, 0xFFFFFFFF}, {D, 0x02010403}, {S, 0x1B1B1B1B}}},
      {"32-bit words as they are", 12, false, {0x78, 0x56, 0x34, 0x12}, 1, {{C, 0x0020F400}, {D, 0x12345678}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.code, c.single, c.source, c.texels), c.expected);
  }
}

TEST_F(TexelPort, CodesOutsideTheTableSelectNothing) {
  // 0, 13 and -6 lie just beside the codes in use. 2 is a gap between them: a sub-image may carry
  // it as its source code, but it has to be turned into a converter code first.
  for (int32_t code : {0, 2, 13, -6}) {
    clearLog();
    EXPECT_EQ(vtKdsm_selectDownload(0, 0, code, module().registerBase, KDSM_TEXEL_BLOCK_MODE, false), nullptr) << code;
    // A refused code must be turned down before the control word is written, or the port would be
    // left set up for a download that does not follow.
    EXPECT_FALSE(boardWritten()) << code;
  }
  // Code -1 has a download converter but none for reading back.
  EXPECT_EQ(vtKdsm_selectReadBack(0, 0, -1, module().registerBase, KDSM_TEXEL_BLOCK_MODE, false), nullptr);
}

class TexelSubImage : public TexmemFixture {
protected:
  void SetUp() override {
    TexmemFixture::SetUp();
    texture_.handle = 21;
    texture_.format = 1;
    texture_.width = texture_.height = 8;
    // With the border an 8 x 8 level is stored as 10 x 10 texels, which is where the 100 texels
    // and 400 bytes used below come from.
    texture_.flags = 1 | 2; // framed, with a border
    fillStorage(texture_, 3);
    ASSERT_EQ(define(texture_), 0u);
    node_ = {21, 0, getSlot(texture_), nullptr};
    // The tests share this slot through node_, so a texture that was not placed ends the setup
    // here.
    ASSERT_NE(node_.slot, -1);
  }
  // Sends a sub-image of level 0 with RGBA source pixels.
  void subImage(int32_t x, int32_t y, uint32_t width, uint32_t height, const std::vector<uint32_t> &pixels,
                uint32_t rowSkip = 0, int32_t code = 1) {
    OglCmdTextureSubImage record{};
    record.header.subCommand = OGLCMD_TEXTURE_SUBIMAGE;
    record.level = 0;
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    record.source = reinterpret_cast<uintptr_t>(pixels.data());
    record.handleNode = reinterpret_cast<uintptr_t>(&node_);
    record.sourceCode = code;
    // Counted in source pixels between the end of one row and the start of the next, not as the
    // full pitch.
    record.rowSkip = rowSkip;
    EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);
  }
  // The framed level as the client gets it back after the texels changed.
  std::vector<uint32_t> readBackLevel() {
    // The order matters: the slot is marked modified first, and the change notice then brings the
    // texels back into the storage. Level 0 with its border lies at the storage's start.
    EXPECT_EQ(slotOp(2, node_.slot, 21), 1u);
    changed(texture_);
    std::vector<uint32_t> level(100);
    std::memcpy(level.data(), texture_.storage.data(), 400);
    return level;
  }
  // The top byte counts up from 1, so neighbouring texels differ and none of a short pattern is
  // zero: pattern(6, 9) begins 0x01090909, 0x0209090A.
  static std::vector<uint32_t> pattern(uint32_t count, uint32_t seed) {
    std::vector<uint32_t> p(count);
    for (uint32_t i = 0; i < count; ++i)
      p[i] = 0x01000000u * (i + 1) + seed * 0x10101u + i;
    return p;
  }
  std::vector<RegWrite> descriptorWrites() const {
    return writesWhere([](uint32_t a) { return a == BOARD_REG_TEX_DESCRIPTOR; });
  }
  // What reaches texture memory (the idle wait only reads the chips).
  bool texelsWritten() const {
    // Descriptor writes count as well as data, so a refused request must not even have set up a
    // block.
    return !writesWhere([](uint32_t a) { return a == BOARD_REG_TEX_DATA || a == BOARD_REG_TEX_DESCRIPTOR; }).empty();
  }

  TestTexture texture_;
  DsmTextureHandleNode node_{};
};

TEST_F(TexelSubImage, AtMinusOneItCoversTheLevelAndItsWholeBorder) {
  const std::vector<uint32_t> source = pattern(100, 7);
  clearLog();
  // The border is at coordinate -1 and at 8, so 10 x 10 texels from (-1, -1) cover the 8 x 8 block
  // and one texel around it.
  subImage(-1, -1, 10, 10, source);
  // The block, four corners and four edges.
  EXPECT_EQ(descriptorWrites().size(), 9u);
  // Since the rectangle and the framed level have the same shape, the texels must come back in
  // source order, corners and edges included.
  EXPECT_EQ(readBackLevel(), source);
}

TEST_F(TexelSubImage, InsideTheLevelOnlyTheBlockIsWritten) {
  // The old storage is the reference for the texels outside the rectangle, border included.
  const std::vector<uint8_t> before = texture_.storage;
  const std::vector<uint32_t> source = pattern(6, 9);
  clearLog();
  // Three texels a row, rows five pixels apart in the source.
  const std::vector<uint32_t> padded = {source[0], source[1], source[2], 0, 0, source[3], source[4], source[5]};
  subImage(2, 4, 3, 2, padded, 2);
  EXPECT_EQ(descriptorWrites().size(), 1u);
  const std::vector<uint32_t> level = readBackLevel();
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 10; ++x) {
      // The framed level is offset by one, so texels 2 to 4 of rows 4 and 5 appear in columns 3 to
      // 5 of rows 5 and 6.
      const bool inside = x >= 3 && x < 6 && y >= 5 && y < 7;
      uint32_t old;
      std::memcpy(&old, before.data() + 4 * (y * 10 + x), 4);
      EXPECT_EQ(level[y * 10 + x], inside ? source[(y - 5) * 3 + (x - 3)] : old) << x << "," << y;
    }
}

TEST_F(TexelSubImage, ANodeWhoseSlotHoldsAnotherTextureChangesNothing) {
  const std::vector<uint32_t> source = pattern(4, 1);
  const KdsmTextureObject *o = object(21);
  const uint32_t before = boardTexel(o, 0, 0, 0);
  // The slot number stays right and just the handle is wrong, so the refusal must come from
  // comparing the handle with the slot's owner.
  node_.handle = 22; // the slot holds handle 21
  clearLog();
  subImage(0, 0, 2, 2, source);
  EXPECT_FALSE(texelsWritten());
  // Another process's call with the right handle is refused too.
  node_.handle = 21;
  win32_setCurrentProcessId(kProcessB);
  subImage(0, 0, 2, 2, source);
  EXPECT_FALSE(texelsWritten());
  EXPECT_EQ(boardTexel(o, 0, 0, 0), before);
}

TEST_F(TexelSubImage, RequestsBeyondTheLevelOrItsLevelsAreRefused) {
  // Larger than what the requests below would read, so a refusal cannot be put down to a short
  // source.
  const std::vector<uint32_t> source = pattern(400, 1);
  // Cleared once for the five requests; the check at the end covers them together, so a write by
  // one of them fails the test.
  clearLog();
  subImage(-2, 0, 4, 4, source);   // two columns left of the border
  // With the border the valid columns are -1 to 8, so x + width may reach 9 at most; here it is
  // 10. The same limit holds for rows, where 7 + 3 is 10 too.
  subImage(0, 0, 10, 1, source);   // past the right border
  subImage(0, 7, 2, 3, source);    // past the top border
  subImage(0, 0, 2, 2, source, 0, 4); // LA8 pixels into an RGBA texture
  OglCmdTextureSubImage record{};
  record.header.subCommand = OGLCMD_TEXTURE_SUBIMAGE;
  record.level = 1; // the texture has one level
  record.width = record.height = 1;
  record.source = reinterpret_cast<uintptr_t>(source.data());
  record.handleNode = reinterpret_cast<uintptr_t>(&node_);
  record.sourceCode = 1;
  // The escape returns 1 for a refused record as well, so the refusal shows in the missing writes
  // and not in the result.
  EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);
  EXPECT_FALSE(texelsWritten());
}

} // namespace

namespace {

class TexelMipmaps : public TexmemFixture {};

TEST_F(TexelMipmaps, A256TextureGetsEightGeneratedLevelsOnTheBoard) {
  TestTexture t;
  t.handle = 30;
  t.format = 1;
  t.width = t.height = 256;
  // Level 0 and eight halvings, from 256 down to 1.
  t.levels = 9;
  fillStorage(t, 30);
  ASSERT_EQ(define(t), 0u);
  DsmTextureHandleNode node{30, 0, getSlot(t), nullptr};
  ASSERT_NE(node.slot, -1);
  const KdsmTextureObject *o = object(30);
  // Marker values for two registers that generation borrows; they are planted before the log is
  // cleared and must be found again at the end.
  board_write(board_, BOARD_REG_TEX_UNIT_BASE, 0x4500, BOARD_SOURCE_CPU);
  board_write(board_, BOARD_REG_TEX_UNIT_SIZES, 0x880880, BOARD_SOURCE_CPU);
  clearLog();
  OglCmdTextureLoad record{};
  record.header.subCommand = OGLCMD_TEXTURE_LOAD;
  record.handleNode = reinterpret_cast<uintptr_t>(&node);
  EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);

  const auto starts = writesWhere([](uint32_t a) { return a == BOARD_REG_MIPMAP_START; });
  // One start command per generated level, each with the same value; the sizes written beside them
  // tell the levels apart.
  EXPECT_EQ(starts, std::vector<RegWrite>(8, RegWrite{BOARD_REG_MIPMAP_START, 7}));
  std::vector<uint32_t> halfWidths;
  for (const RegWrite &w : writesWhere([](uint32_t a) { return a == BOARD_REG_MIPMAP_HALF_SIZES; }))
    halfWidths.push_back(w.second);
  // The values are the widths of the levels being made, from 128 for level 1 to 1 for level 8.
  EXPECT_EQ(halfWidths, (std::vector<uint32_t>{128, 64, 32, 16, 8, 4, 2, 1}));
  // The texture unit is left as the device module had it.
  EXPECT_EQ(board_peek(board_, BOARD_REG_TEX_UNIT_BASE), 0x4500u);
  EXPECT_EQ(board_peek(board_, BOARD_REG_TEX_UNIT_SIZES), 0x880880u);

  // Level 1 texel (3, 5) is the box of level 0's (6..7, 10..11), byte by byte.
  const uint32_t quad[4] = {boardTexel(o, 0, 6, 10), boardTexel(o, 0, 7, 10), boardTexel(o, 0, 6, 11),
                            boardTexel(o, 0, 7, 11)};
  uint32_t expected = 0;
  // Bytes are averaged one at a time so that no carry runs into the next component. Adding 2
  // before the division rounds to nearest: bytes 1, 2, 2, 2 sum to 7, and (7 + 2) / 4 is 2.
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    uint32_t sum = 0;
    for (uint32_t q : quad)
      sum += (q >> shift) & 0xFF;
    expected |= ((sum + 2) / 4) << shift;
  }
  bool found = false;
  EXPECT_EQ(boardTexel(o, 1, 3, 5, &found), expected);
  EXPECT_TRUE(found);
  // The value is ignored; the call asks just whether the board holds a texel for the last level.
  boardTexel(o, 8, 0, 0, &found);
  EXPECT_TRUE(found) << "the 1 x 1 level";
}

TEST_F(TexelMipmaps, ANodeOfAnotherTextureGeneratesNothing) {
  TestTexture t;
  t.handle = 31;
  t.width = t.height = 64;
  t.levels = 7;
  ASSERT_EQ(define(t), 0u);
  // The slot belongs to texture 31 while the node says 32, so the handle is what must stop the
  // generation.
  DsmTextureHandleNode node{32, 0, getSlot(t), nullptr};
  clearLog();
  OglCmdTextureLoad record{};
  record.header.subCommand = OGLCMD_TEXTURE_LOAD;
  record.handleNode = reinterpret_cast<uintptr_t>(&node);
  EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);
  EXPECT_TRUE(writesWhere([](uint32_t a) { return a == BOARD_REG_MIPMAP_START; }).empty());
}

} // namespace

namespace {

class TexelFifo : public TexmemFixture {};

TEST_F(TexelFifo, AStalledFifoIsResetABoundedNumberOfTimes) {
  module().doTimeout = 1;
  // With nothing left in the cached count the wait has to ask the board, which is stalled.
  module().fifoFreeCount = 0;
  board_setStalled(board_, true);
  clearLog();
  EXPECT_FALSE(vtKdsm_waitFifo(5));
  // Lifted before the assertions, because a failed ASSERT returns at once and would leave the
  // teardown with a stalled board.
  board_setStalled(board_, false);
  // Each reset: bit 8 to the lower-aperture reset word, then the lane words.
  const auto resets = writesWhere([](uint32_t a) { return a == BOARD_REG_LOWER_FIFO_RESET; });
  // Must be an ASSERT, since the next check reads the first element of the list.
  ASSERT_EQ(resets.size(), 3u);
  EXPECT_TRUE(resets[0].second & 0x100);
  EXPECT_EQ(writesWhere([](uint32_t a) { return a == BOARD_REG_HOST_LANES; }).size(), 3u);
  // After giving up, the cached count stays at zero, so a later wait cannot take room that was not
  // there.
  EXPECT_EQ(module().fifoFreeCount, 0u);
  EXPECT_GT(module().statCounters[0], 150000u);
}

TEST_F(TexelFifo, RoomIsTakenFromTheCachedCount) {
  module().fifoFreeCount = 0;
  clearLog();
  EXPECT_TRUE(vtKdsm_waitFifo(20));
  // The board reports 512 free entries; 20 are taken here, leaving 492, and the next wait takes 12
  // of those without asking, leaving 480.
  EXPECT_EQ(module().fifoFreeCount, 512u - 20u);
  EXPECT_TRUE(vtKdsm_waitFifo(12));
  EXPECT_EQ(module().fifoFreeCount, 512u - 32u);
  EXPECT_EQ(readAddresses(), std::vector<uint32_t>{BOARD_REG_FIFO_FREE}) << "the second wait reads nothing";
}

} // namespace
