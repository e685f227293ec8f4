// Board mipmap generation of three-dimensional textures through the
// kernel's load command: every level below level 0 is the 2 x 2 x 2 box of
// the level above, and only the member the node names is generated (the
// texture beside it in a shared group keeps its levels).
#include "dsm_texture_handles.h"
#include "texmem_fixture.h"

namespace {

class TexelMipmaps3D : public TexmemFixture {
protected:
  uint32_t texel(const KdsmTextureObject *o, uint32_t level, uint32_t x, uint32_t y, uint32_t z, bool *found) {
    const BoardTexelKey k{uint32_t(o->slot) >> 4, uint32_t(o->slot) & 0xFu, 3, o->log2Size, o->log2Size - level, 4,
                          0, x, y, z};
    return boardTextureTexelRead(board_, 0, &k, found);
  }
  void load(DsmTextureHandleNode &node) {
    OglCmdTextureLoad record{};
    record.header.subCommand = OGLCMD_TEXTURE_LOAD;
    record.handleNode = reinterpret_cast<uintptr_t>(&node);
    EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);
  }
};

TEST_F(TexelMipmaps3D, EveryLevelIsTheBoxOfTheOneAboveForTheNamedMemberOnly) {
  TestTexture first, second;
  for (TestTexture *t : {&first, &second}) {
    t->handle = t == &first ? 50 : 51;
    t->format = 1;
    t->dimension = 3;
    t->width = t->height = t->depth = 8;
    t->levels = 4;
    fillStorage(*t, t->handle);
    ASSERT_EQ(define(*t), 0u);
  }
  const int32_t firstSlot = getSlot(first), secondSlot = getSlot(second);
  ASSERT_NE(secondSlot, -1);
  ASSERT_EQ(firstSlot >> 4, secondSlot >> 4) << "the two share a group";
  ASSERT_NE(secondSlot & 0xF, 0) << "the second is not member 0";
  const KdsmTextureObject *a = object(50), *b = object(51);
  bool found = false;
  const uint32_t firstLevel1 = texel(a, 1, 1, 2, 3, &found);
  ASSERT_TRUE(found);

  DsmTextureHandleNode node{51, 0, secondSlot, nullptr};
  clearLog();
  load(node);
  // One generation command a slice pair: 4, 2 and 1 for levels 1 to 3.
  EXPECT_EQ(writesWhere([](uint32_t a) { return a == BOARD_REG_MIPMAP_START; }).size(), 4u + 2u + 1u);
  for (uint32_t level = 1; level < 4; ++level) {
    const uint32_t n = 8u >> level;
    for (uint32_t z = 0; z < n; ++z)
      for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
          uint32_t expected = 0;
          for (uint32_t shift = 0; shift < 32; shift += 8) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < 8; ++i)
              sum += (texel(b, level - 1, 2 * x + (i & 1), 2 * y + (i >> 1 & 1), 2 * z + (i >> 2), &found) >> shift) &
                     0xFF;
            expected |= ((sum + 4) / 8) << shift;
          }
          ASSERT_EQ(texel(b, level, x, y, z, &found), expected) << level << ": " << x << "," << y << "," << z;
          ASSERT_TRUE(found);
        }
  }
  EXPECT_EQ(texel(a, 1, 1, 2, 3, &found), firstLevel1) << "the other member keeps its level";
}

} // namespace
