// When a copy from the frame buffer may go straight into texture memory: the
// record the device module sends, every condition that keeps the copy in
// the client's level instead, and the software copy without a span buffer.
#include "dsm_texmem_client.h"
#include "dsm_texture_images.h"
#include "dsm_texture_handle_table.h"
#include "dsm_world.h"
#include "ogl_texture.h"

namespace dsm_test {
namespace {

class DsmDirectCopy : public DsmWorld {
protected:
  static constexpr uint32_t kPid = 78, kHandle = 42;
  void SetUp() override {
    DsmWorld::SetUp();
    k().registers[0x922008] = 0x80000; // a texture bank: the texture chip is fitted
    win32_setCurrentProcessId(kPid);
    createAndInit(rgbaFormat(8, 8, 8, 8, 24));
    ASSERT_TRUE(priv->deviceFlags & DSM_DEVICE_TEXTURE_CHIP);
    texture_.deviceTexture = kHandle;
    texture_.target = OGL_TARGET_2D;
    texture_.levelCount = 1;
    OglTextureLevel &level0 = texture_.levels[0];
    level0.data = storage_;
    level0.texelFormat = DSM_TEXEL_RGBA8;
    level0.width = 64;
    level0.height = 32;
    vtCorvanDSM_findOrAddTextureHandle(kHandle)->slot = 0x31;
  }
  void TearDown() override {
    vtCorvanDSM_removeTextureHandle(kHandle);
    win32_setCurrentProcessId(1);
    DsmWorld::TearDown();
  }
  // The direct attempt at framed (x, y) with the modified mark answered 1.
  int32_t attempt(GLint x, GLint y, GLsizei width, GLsizei height) {
    k().log.clear();
    k().slotOpAnswers = {1};
    return vtCorvanDSM_directCopyTexSubImage2D(&texture_, 0, x, y, 5, 6, width, height);
  }
  OglTextureObject texture_{};
  uint8_t storage_[16] = {};
};

TEST_F(DsmDirectCopy, TexelsInsideTheLevelAreCopiedByTheKernel) {
  EXPECT_EQ(attempt(1, 1, 64, 32), 1);
  const auto sent = k().of(OGLCMD_TEXTURE_COPY_SUBIMAGE);
  ASSERT_EQ(sent.size(), 1u);
  const auto r = recordOf<OglCmdTextureCopySubImage>(sent[0]);
  EXPECT_EQ(r.textureObject, reinterpret_cast<uintptr_t>(&texture_));
  EXPECT_EQ(r.level, 0u);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.fbX, 5);
  EXPECT_EQ(r.fbY, 6);
  EXPECT_EQ(r.width, 64u);
  EXPECT_EQ(r.height, 32u);
  const DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(kHandle);
  EXPECT_EQ(r.handleNode, reinterpret_cast<uintptr_t>(node));
  EXPECT_TRUE(node->flags & DSM_TEXTURE_NODE_NEWER_IN_MEMORY) << "the client's level is older now";
}

TEST_F(DsmDirectCopy, CopiesTheKernelCannotDoStayWithTheClient) {
  const struct {
    const char *name;
    GLint x, y;
    GLsizei width, height;
    void (*prepare)(OglTextureObject &, DsmPrivateContext &, KernelDouble &);
  } cases[] = {
      {"into the left border", 0, 1, 2, 2, [](OglTextureObject &, DsmPrivateContext &, KernelDouble &) {}},
      {"into the bottom border", 1, 0, 2, 2, [](OglTextureObject &, DsmPrivateContext &, KernelDouble &) {}},
      {"past the right edge", 2, 1, 64, 1, [](OglTextureObject &, DsmPrivateContext &, KernelDouble &) {}},
      {"past the top", 1, 32, 1, 2, [](OglTextureObject &, DsmPrivateContext &, KernelDouble &) {}},
      {"an RGB level", 1, 1, 2, 2,
       [](OglTextureObject &t, DsmPrivateContext &, KernelDouble &) { t.levels[0].texelFormat = DSM_TEXEL_RGB8; }},
      {"a luminance level", 1, 1, 2, 2,
       [](OglTextureObject &t, DsmPrivateContext &, KernelDouble &) { t.levels[0].texelFormat = DSM_TEXEL_L8; }},
      {"a frame buffer of 4-bit channels", 1, 1, 2, 2,
       [](OglTextureObject &, DsmPrivateContext &c, KernelDouble &) { c.readBufferWord = 5u << 16 | 0x4000; }},
      {"a colour-index window", 1, 1, 2, 2,
       [](OglTextureObject &, DsmPrivateContext &c, KernelDouble &) { c.colourMode = DSM_COLOUR_INDEX; }},
      {"no texture read-back", 1, 1, 2, 2,
       [](OglTextureObject &, DsmPrivateContext &c, KernelDouble &) {
         c.optionWord |= DSM_OPTION_NO_TEXTURE_READBACK;
       }},
      {"no slot", 1, 1, 2, 2,
       [](OglTextureObject &, DsmPrivateContext &, KernelDouble &) {
         vtCorvanDSM_findTextureHandle(kHandle)->slot = -1;
       }},
      {"no device texture", 1, 1, 2, 2,
       [](OglTextureObject &t, DsmPrivateContext &, KernelDouble &) { t.deviceTexture = -1; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.prepare(texture_, *priv, k());
    EXPECT_EQ(attempt(c.x, c.y, c.width, c.height), 0);
    EXPECT_TRUE(k().of(OGLCMD_TEXTURE_COPY_SUBIMAGE).empty());
  }
  // The slot was given to another texture: the mark answers 0.
  k().log.clear();
  k().slotOpAnswers = {0};
  EXPECT_EQ(vtCorvanDSM_directCopyTexSubImage2D(&texture_, 0, 1, 1, 5, 6, 2, 2), 0);
  EXPECT_TRUE(k().of(OGLCMD_TEXTURE_COPY_SUBIMAGE).empty());
}

// Without a span buffer the software copy records GL_OUT_OF_MEMORY and
// leaves the level as it was.
TEST_F(DsmDirectCopy, NoSpanBufferIsOutOfMemory) {
  texture_.deviceTexture = -1;
  std::vector<uint8_t> level(size_t(66) * 34 * 4, 0x77);
  texture_.levels[0].data = level.data();
  texture_.levels[0].layout = 4;
  k().log.clear();
  allocations().errors.clear();
  allocations().failFrom = int(allocations().allocations.size());
  EXPECT_EQ(vtCorvanDSM_copyTexSubImage2D(&texture_, 0, 1, 1, 0, 0, 4, 4), 0);
  allocations().failFrom = -1;
  EXPECT_EQ(allocations().errors, std::vector<uint32_t>{GL_OUT_OF_MEMORY});
  EXPECT_TRUE(k().of(OGLCMD_READ_PIXELS_PACKED).empty());
  EXPECT_EQ(level, std::vector<uint8_t>(level.size(), 0x77));
}

// Three-dimensional copies have no direct path: even a resident texture
// whose 2-D copy the kernel would take is copied through the client's
// level (here without a span buffer, so nothing is read or sent).
TEST_F(DsmDirectCopy, AThreeDimensionalCopyNeverGoesToTheKernel) {
  texture_.target = OGL_TARGET_3D;
  texture_.levels[0].depth = 2;
  std::vector<uint8_t> level(size_t(66) * 34 * 4 * 4, 0x77);
  texture_.levels[0].data = level.data();
  texture_.levels[0].layout = 4;
  k().log.clear();
  k().slotOpAnswers = {1};
  allocations().errors.clear();
  allocations().failFrom = int(allocations().allocations.size());
  EXPECT_EQ(vtCorvanDSM_copyTexSubImage3D(&texture_, 0, 1, 1, 2, 5, 6, 4, 4), 0);
  allocations().failFrom = -1;
  EXPECT_TRUE(k().of(OGLCMD_TEXTURE_COPY_SUBIMAGE).empty());
  EXPECT_TRUE(k().of(OGLCMD_READ_PIXELS_PACKED).empty());
  EXPECT_EQ(allocations().errors, std::vector<uint32_t>{GL_OUT_OF_MEMORY});
  EXPECT_EQ(level, std::vector<uint8_t>(level.size(), 0x77));
}

} // namespace
} // namespace dsm_test
