// The device module's texture-memory client on the scripted kernel: define
// records, deletes, residency, the lock sequence of the validation, and
// when a sub-image may go straight into texture memory.
#include "texel_formats.h"
#include "dsm_texmem_client.h"
#include "dsm_texture_handle_table.h"
#include "dsm_world.h"
#include "ogl_context.h"
#include "ogl_texture.h"

namespace dsm_test {
namespace {

// Drives the texture-memory client with one 64 x 32 texture under handle 40, in a simulated
// process of its own. Tests script the kernel's answers through getSlotAnswers, slotOpAnswers and
// defineAnswer, call the client, then compare the logged requests and the handle's node. That
// node, found through a table kept per process, carries the slot and flags from one call to the
// next.
class DsmTexmemClient : public DsmWorld {
protected:
  // The sub-commands sent, without the submissions of queued work.
  std::vector<uint32_t> requests() const {
    std::vector<uint32_t> out;
    for (uint32_t s : kernel().subCommands())
      if (s != OGLCMD_SUBMIT_COMMANDS)
        out.push_back(s);
    return out;
  }
  void SetUp() override {
    DsmWorld::SetUp();
    // Must be in place before the context is created, as the device flag checked below comes from
    // it.
    k().registers[0x922008] = 0x80000; // a texture bank: the texture chip is fitted
    // Set before the context is initialised, so that the handle table is the one of kPid.
    win32_setCurrentProcessId(kPid);
    createAndInit(rgbaFormat(8, 8, 8, 8, 24));
    ASSERT_TRUE(priv->deviceFlags & DSM_DEVICE_TEXTURE_CHIP);
    texture_.deviceTexture = 40;
    texture_.target = OGL_TARGET_2D;
    // The full chain of a 64 x 32 level: 64, 32, 16, 8, 4, 2, 1.
    texture_.levelCount = 7;
    texture_.params.texturePriority = 0.5f;
    OglTextureLevel &level0 = texture_.levels[0];
    level0.data = storage_;
    level0.texelFormat = DSM_TEXEL_RGBA8;
    level0.width = 64;
    level0.height = 32;
    level0.depth = 0;
    k().log.clear();
  }
  void TearDown() override {
    // Has to run while the process id is still kPid. After the switch to 1 the removal would look
    // in another process's table and leave the node behind.
    vtCorvanDSM_removeTextureHandle(40);
    win32_setCurrentProcessId(1);
    DsmWorld::TearDown();
  }
  static constexpr uint32_t kPid = 77;
  OglTextureObject texture_{};
  uint8_t storage_[16] = {};
};

TEST_F(DsmTexmemClient, DefineRecords) {
  // Each flag adds to the base 1: shared memory 4, a border 2, bilinear only 0x40. The last also
  // cuts the seven levels to one.
  const struct {
    const char *name;
    uint32_t objectFlags, layout, options;
    uint32_t flags;
    uint16_t levels;
  } cases[] = {
      {"plain", 0, 0, 0, 0x1, 7},
      {"shared memory is recorded", TEXF_SHARED_MEMORY, 0, 0, 0x5, 7},
      {"a bordered level 0", 0, 1u << OGL_LEVEL_BORDER_SHIFT, 0, 0x3, 7},
      {"bilinear only: level 0 alone", 0, 0, DSM_OPTION_FORCE_BILINEAR, 0x41, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    k().log.clear();
    texture_.flags = c.objectFlags;
    texture_.levels[0].layout = 4 | c.layout;
    priv->optionWord = c.options;
    dsm.defineHwTexture(&texture_);
    const auto sent = k().of(OGLCMD_TEXTURE_DEFINE);
    ASSERT_EQ(sent.size(), 1u);
    const TextureRequest &r = sent[0].textureRequest;
    EXPECT_EQ(r.magic, 0x42420000u);
    EXPECT_EQ(r.command, 3u);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.processId, kPid);
    EXPECT_EQ(r.handle, 40u);
    // A define only announces the texture. It carries no slot; one is asked for at validation.
    EXPECT_EQ(r.slot, -1);
    EXPECT_EQ(r.level0Data, reinterpret_cast<uintptr_t>(storage_));
    // Priority 0.5 scaled to 16 bits: 0.5 * 65535 = 32767.5, with the fraction dropped.
    EXPECT_EQ(r.priority, 32767u);
    EXPECT_EQ(r.levels, c.levels);
    EXPECT_EQ(r.dimension, 2u);
    EXPECT_EQ(r.width, 64u);
    EXPECT_EQ(r.height, 32u);
    EXPECT_EQ(r.hwTexelFormat, 1u);
    EXPECT_NE(vtCorvanDSM_findTextureHandle(40), nullptr);
  }
}

TEST_F(DsmTexmemClient, AKernelWithoutMemoryForTheDefineLosesTheNode) {
  // A non-zero answer means the kernel did not take the texture, so no node may stay behind for a
  // later lookup to find.
  k().defineAnswer = 1;
  dsm.defineHwTexture(&texture_);
  EXPECT_EQ(vtCorvanDSM_findTextureHandle(40), nullptr);
}

TEST_F(DsmTexmemClient, DeletesSendNothingWithoutAHandleAndFinishFirstWithASlot) {
  texture_.deviceTexture = -1;
  dsm.deleteHwTexture(&texture_);
  EXPECT_TRUE(requests().empty());
  texture_.deviceTexture = 40;
  // The slot is written straight into the node, so the delete finds a placed texture without a
  // define or a validation. The context bind must come before the delete in the request list.
  vtCorvanDSM_findOrAddTextureHandle(40)->slot = 0x25;
  dsm.deleteHwTexture(&texture_);
  EXPECT_EQ(requests(), (std::vector<uint32_t>{OGLCMD_BIND_CONTEXT, OGLCMD_TEXTURE_DELETE}));
  EXPECT_EQ(k().of(OGLCMD_TEXTURE_DELETE)[0].textureRequest.handle, 40u);
  EXPECT_EQ(vtCorvanDSM_findTextureHandle(40), nullptr);
}

// Residency places nothing: a remembered slot counts while the kernel still
// gives it to the texture (an unlock it answers for the texture).
TEST_F(DsmTexmemClient, ResidencyAsksWithoutPlacing) {
  EXPECT_EQ(dsm.isTextureResident(&texture_), 0) << "no node";
  DsmTextureHandleNode *node = vtCorvanDSM_findOrAddTextureHandle(40);
  EXPECT_EQ(dsm.isTextureResident(&texture_), 0) << "never placed";
  EXPECT_TRUE(k().of(OGLCMD_TEXTURE_GET_SLOT).empty());
  node->slot = 0x31;
  // One answer is used up for each slot operation: the first query finds the slot still held, the
  // second finds it lost.
  k().slotOpAnswers = {1, 0};
  EXPECT_EQ(dsm.isTextureResident(&texture_), 1);
  EXPECT_EQ(dsm.isTextureResident(&texture_), 0) << "the slot went to another texture";
  const std::vector<LoggedEscape> ops = k().of(OGLCMD_TEXTURE_SLOT_OP);
  ASSERT_EQ(ops.size(), 2u);
  for (const LoggedEscape &sent : ops) {
    EXPECT_EQ(recordOf<OglCmdTextureSlotOp>(sent).operation, 1u) << "an unlock, which changes nothing";
    EXPECT_EQ(recordOf<OglCmdTextureSlotOp>(sent).slot, 0x31);
  }
  // A locked slot cannot be given away, so the node alone decides; the count of slot operations
  // stays at two.
  node->flags |= DSM_TEXTURE_NODE_LOCKED; // held for drawing
  EXPECT_EQ(dsm.isTextureResident(&texture_), 1);
  EXPECT_EQ(k().of(OGLCMD_TEXTURE_SLOT_OP).size(), 2u);
  EXPECT_TRUE(k().of(OGLCMD_TEXTURE_GET_SLOT).empty());
}

TEST_F(DsmTexmemClient, ValidationLockSequence) {
  DsmTextureHandleNode *node = vtCorvanDSM_findOrAddTextureHandle(40);
  // No slot: get-slot, then lock the new slot.
  k().getSlotAnswers = {0x12};
  k().slotOpAnswers = {1};
  // Without a cached node the validation looks the handle up itself and returns the table's node.
  EXPECT_EQ(vtCorvanDSM_validateTextureSlot(40, nullptr), node);
  EXPECT_TRUE(node->flags & DSM_TEXTURE_NODE_LOCKED);
  // Cached and still holding its slot: one lock, nothing else.
  k().log.clear();
  k().slotOpAnswers = {1};
  EXPECT_EQ(vtCorvanDSM_validateTextureSlot(40, node), node);
  EXPECT_EQ(requests(), (std::vector<uint32_t>{OGLCMD_TEXTURE_SLOT_OP}));
  // The slot was given away: the lock fails, unlock, a new slot, lock.
  k().log.clear();
  // Operation 0 is a lock and 1 an unlock. With the answers 0, 1, 0, 1 the first lock fails, the
  // unlock is accepted, the second lock fails too and the last one holds, which gives the order 0,
  // 1, 0, 0 checked below.
  k().slotOpAnswers = {0, 1, 0, 1};
  k().getSlotAnswers = {0x13};
  EXPECT_EQ(vtCorvanDSM_validateTextureSlot(40, node), node);
  std::vector<uint32_t> ops;
  for (const LoggedEscape &sent : k().of(OGLCMD_TEXTURE_SLOT_OP))
    ops.push_back(recordOf<OglCmdTextureSlotOp>(sent).operation);
  EXPECT_EQ(ops, (std::vector<uint32_t>{0, 1, 0, 0}));
  EXPECT_EQ(node->slot, 0x13);
  // No slot to be had: flag 8 and the node (drawn in software).
  node->slot = -1;
  node->flags = 0;
  k().slotOpAnswers = {};
  // The node comes back even though nothing was placed, so a caller has to look at the flag and
  // not for a null result.
  EXPECT_EQ(vtCorvanDSM_validateTextureSlot(40, nullptr), node);
  EXPECT_TRUE(node->flags & DSM_TEXTURE_NODE_NO_SLOT);
  EXPECT_FALSE(node->flags & DSM_TEXTURE_NODE_LOCKED);
}

TEST_F(DsmTexmemClient, FallingBackToSoftwareAfterADirectDownloadBringsTheTexelsBack) {
  DsmTextureHandleNode *node = vtCorvanDSM_findOrAddTextureHandle(40);
  // Set by hand in place of a real direct download. No slot is scripted, so the validation falls
  // back to software and has to ask the kernel for the texels, naming level 0's storage. The flag
  // is then cleared, so the request is not repeated.
  node->flags = DSM_TEXTURE_NODE_NEWER_IN_MEMORY;
  EXPECT_EQ(vtCorvanDSM_validateTextureSlot(40, nullptr, &texture_), node);
  EXPECT_EQ(requests(), (std::vector<uint32_t>{OGLCMD_TEXTURE_GET_SLOT, OGLCMD_TEXTURE_CHANGED}));
  EXPECT_EQ(k().of(OGLCMD_TEXTURE_CHANGED)[0].textureRequest.level0Data, reinterpret_cast<uintptr_t>(storage_));
  EXPECT_FALSE(node->flags & DSM_TEXTURE_NODE_NEWER_IN_MEMORY);
}

TEST_F(DsmTexmemClient, DirectSourceTable) {
  // The level's format is part of the key: RGB bytes give 2 for an RGB8 level but 0, no direct
  // path, for an RGBA8 one. Codes can be negative, so only 0 means that there is none.
  const struct {
    GLenum format, type;
    uint32_t levelFormat;
    int32_t code;
  } cases[] = {
      {GL_RGBA, GL_UNSIGNED_BYTE, DSM_TEXEL_RGBA8, 1},
      {GL_RGB, GL_UNSIGNED_BYTE, DSM_TEXEL_RGB8, 2},
      {GL_RGB, GL_UNSIGNED_BYTE, DSM_TEXEL_RGBA8, 0}, // the level must be RGB
      {GL_BGR_EXT, GL_UNSIGNED_BYTE, DSM_TEXEL_RGB8, -5},
      {GL_RGBA, GL_UNSIGNED_SHORT, DSM_TEXEL_RGBA8, -3},
      {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, DSM_TEXEL_LA8, 4},
      {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, DSM_TEXEL_DEPTH32, 12},
      {GL_RGBA, GL_FLOAT, DSM_TEXEL_RGBA8, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(vtCorvanDSM_directSource(c.format, c.type, c.levelFormat).code, c.code) << c.format << " " << c.type;
}

class DsmDirectSubImage : public DsmTexmemClient {
protected:
  void SetUp() override {
    DsmTexmemClient::SetUp();
    texture_.levels[0].texelFormat = DSM_TEXEL_RGB8;
    texture_.levels[0].width = 2048;
    texture_.levels[0].height = 64;
    // The attempt needs a texture that already has a slot, so one is put in the node directly.
    vtCorvanDSM_findOrAddTextureHandle(40)->slot = 0x20;
    gl->pixelStore.unpack.alignment = 4;
  }
  // The direct attempt with the modified mark answered as given.
  int32_t attempt(GLint x, GLsizei width, GLenum format = GL_RGB, GLenum type = GL_UNSIGNED_BYTE) {
    k().log.clear();
    // The script is replaced on each call, because an attempt refused early may leave its answer
    // unused.
    k().slotOpAnswers = {1};
    return vtCorvanDSM_directTexSubImage2D(&texture_, 0, x, 1, width, 2, format, type, pixels_.data());
  }
  // Large enough for the biggest attempt here: 2 rows of 2048 pixels at 3 bytes are 12288 bytes.
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(1 << 16);
};

TEST_F(DsmDirectSubImage, SentWithinTheLimitOnly) {
  // Positions passed in count from 1 and the record's from 0, so x = 1 is sent as 0. Columns 0 +
  // 2048 = 2048 just fit; starting at 2 the end would be 2049, and nothing is sent.
  EXPECT_EQ(attempt(1, 2048), 1);
  const auto sent = k().of(OGLCMD_TEXTURE_SUBIMAGE);
  ASSERT_EQ(sent.size(), 1u);
  const auto record = recordOf<OglCmdTextureSubImage>(sent[0]);
  EXPECT_EQ(record.x, 0);
  EXPECT_EQ(record.y, 0);
  EXPECT_EQ(record.sourceCode, 2);
  EXPECT_EQ(record.handleNode, reinterpret_cast<uintptr_t>(vtCorvanDSM_findTextureHandle(40)));
  EXPECT_EQ(attempt(2, 2048), 0);
  EXPECT_TRUE(k().of(OGLCMD_TEXTURE_SUBIMAGE).empty());
}

TEST_F(DsmDirectSubImage, RowsMustBeWholePixels) {
  // Rows of 104 pixels are 312 bytes, already a multiple of 4. The 4 pixels beyond the width of
  // 100 become the row skip, which counts pixels; a row of 304 bytes is not a whole number of
  // 3-byte pixels and cannot be expressed.
  gl->pixelStore.unpack.rowLength = 104;
  EXPECT_EQ(attempt(1, 100), 1);
  EXPECT_EQ(recordOf<OglCmdTextureSubImage>(k().of(OGLCMD_TEXTURE_SUBIMAGE)[0]).rowSkip, 4u);
  gl->pixelStore.unpack.rowLength = 101; // 303 bytes, aligned to 304
  EXPECT_EQ(attempt(1, 100), 0);
}

TEST_F(DsmDirectSubImage, NotAttemptedWhenTheKernelCannotTakeIt) {
  const struct {
    const char *name;
    void (*prepare)(OglContext &, DsmPrivateContext &, KernelDouble &);
  } cases[] = {
      {"byte swapping", [](OglContext &gl, DsmPrivateContext &, KernelDouble &) { gl.pixelStore.unpack.swapBytes = 1; }},
      {"a pixel transfer",
       [](OglContext &gl, DsmPrivateContext &, KernelDouble &) { gl.pixelMode.pixelTransferActive = 1; }},
      {"no texture read-back",
       [](OglContext &, DsmPrivateContext &c, KernelDouble &) { c.optionWord |= DSM_OPTION_NO_TEXTURE_READBACK; }},
      {"the slot was given away", [](OglContext &, DsmPrivateContext &, KernelDouble &k) { k.slotOpAnswers = {0}; }},
      {"no slot",
       [](OglContext &, DsmPrivateContext &, KernelDouble &) { vtCorvanDSM_findTextureHandle(40)->slot = -1; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case spoils a different part of the state, so each starts from a fresh world.
    TearDown();
    SetUp();
    // Given before prepare, because the case of the lost slot replaces this answer with 0.
    k().slotOpAnswers = {1};
    c.prepare(*gl, *priv, k());
    k().log.clear();
    // Called directly and not through attempt, which would overwrite the scripted answer. Apart
    // from what prepare changed, the arguments are ones that could be sent.
    EXPECT_EQ(vtCorvanDSM_directTexSubImage2D(&texture_, 0, 1, 1, 4, 2, GL_RGB, GL_UNSIGNED_BYTE, pixels_.data()), 0);
    EXPECT_TRUE(k().of(OGLCMD_TEXTURE_SUBIMAGE).empty());
  }
}

} // namespace
} // namespace dsm_test

namespace dsm_test {
namespace {

TEST_F(DsmTexmemClient, OnlyTheFirstContextOfAProcessEmptiesTheHandleTable) {
  vtCorvanDSM_findOrAddTextureHandle(41)->slot = 9;
  // Cached so that the check below can show the context's shortcut being reset even where the
  // table's entries are kept.
  priv->cachedTextureNode = vtCorvanDSM_findTextureHandle(41);
  // A second context of the same process keeps the entries.
  vtCorvanDSM_initTextureHandleTable(priv);
  ASSERT_NE(vtCorvanDSM_findTextureHandle(41), nullptr);
  EXPECT_EQ(vtCorvanDSM_findTextureHandle(41)->slot, 9);
  EXPECT_EQ(priv->cachedTextureNode, nullptr);
  // Another process starts afresh with its own id.
  win32_setCurrentProcessId(kPid + 1);
  vtCorvanDSM_initTextureHandleTable(priv);
  EXPECT_EQ(vtCorvanDSM_findTextureHandle(41), nullptr);
  EXPECT_EQ(vtCorvanDSM_textureProcessId(), kPid + 1);
  // The same handle as in the first process but another slot, so a table shared by both would show
  // 17 below.
  vtCorvanDSM_findOrAddTextureHandle(41)->slot = 17;
  // The first process's table is still its own, with its own id.
  win32_setCurrentProcessId(kPid);
  ASSERT_NE(vtCorvanDSM_findTextureHandle(41), nullptr);
  EXPECT_EQ(vtCorvanDSM_findTextureHandle(41)->slot, 9);
  EXPECT_EQ(vtCorvanDSM_textureProcessId(), kPid);
}

} // namespace
} // namespace dsm_test

namespace dsm_test {
namespace {

TEST_F(DsmTexmemClient, ColourTablesAreDefinedAndDeletedByTheirHandle) {
  OglColorTable table{};
  table.deviceHandle = 0x42;
  table.entryCount = 16;
  table.formatWords[0] = DSM_TEXEL_L8;
  table.formatWords[1] = 1;
  // The width follows the component size of the current texture, not the table's 16 entries: 256
  // for 8 bits, 65,536 for 16. The field has 16 bits, so 65,536 wraps to 0.
  const struct {
    const char *name;
    uint32_t currentFormat; // 0: no current texture
    uint16_t width;
  } cases[] = {
      {"without a current texture 256 entries", 0, 256},
      {"8-bit components 256", DSM_TEXEL_RGBA8, 256},
      {"16-bit components 65,536 (sent as 0)", DSM_TEXEL_LA16, 0},
      {"16-bit luminance 65,536", DSM_TEXEL_L16, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    texture_.levels[0].texelFormat = c.currentFormat;
    gl->currentTexture = c.currentFormat ? &texture_ : nullptr;
    k().log.clear();
    EXPECT_EQ(dsm.downloadColorTable(&table), 0u);
    const auto sent = k().of(OGLCMD_TEXTURE_DEFINE);
    ASSERT_EQ(sent.size(), 1u);
    const TextureRequest &r = sent[0].textureRequest;
    EXPECT_EQ(r.command, 3u);
    EXPECT_EQ(r.flags, 0x10u);
    EXPECT_EQ(r.processId, kPid);
    EXPECT_EQ(r.handle, 0x42u);
    EXPECT_EQ(r.slot, -1);
    EXPECT_EQ(r.level0Data, 0u);
    // The highest priority the 16-bit scale has, where the texture at 0.5 gets 32767.
    EXPECT_EQ(r.priority, 0xFFFFu);
    EXPECT_EQ(r.levels, 1u);
    EXPECT_EQ(r.dimension, 1u);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, 0u);
    EXPECT_EQ(r.depth, 0u);
    EXPECT_EQ(r.hwTexelFormat, vtCorvanDSM_texelFormatInfo(DSM_TEXEL_L8)->hwFormat);
  }
  gl->currentTexture = nullptr;
  // Stays at 1 to the end of the test, so the zero results further down also show that no define
  // went out: one that did would have returned 1.
  k().defineAnswer = 1;
  EXPECT_EQ(dsm.downloadColorTable(&table), 1u) << "the kernel had no memory";
  k().log.clear();
  dsm.deleteColorTable(&table);
  ASSERT_EQ(k().of(OGLCMD_TEXTURE_DELETE).size(), 1u);
  EXPECT_EQ(k().of(OGLCMD_TEXTURE_DELETE)[0].textureRequest.handle, 0x42u);
  EXPECT_EQ(k().of(OGLCMD_TEXTURE_DELETE)[0].textureRequest.command, 6u);
  // A table without a handle sends nothing, nor does a device without a
  // texture chip.
  table.deviceHandle = -1;
  k().log.clear();
  EXPECT_EQ(dsm.downloadColorTable(&table), 0u);
  dsm.deleteColorTable(&table);
  table.deviceHandle = 0x42;
  priv->deviceFlags &= ~DSM_DEVICE_TEXTURE_CHIP;
  EXPECT_EQ(dsm.downloadColorTable(&table), 0u);
  dsm.deleteColorTable(&table);
  priv->deviceFlags |= DSM_DEVICE_TEXTURE_CHIP;
  // Covers all four calls since the log was cleared, two without a handle and two without the
  // chip.
  EXPECT_TRUE(requests().empty());
}

// Simulated processes share the loaded module: one process's first context
// must not empty the table of another that is still drawing.
TEST_F(DsmTexmemClient, ProcessesDrawingAtOnceKeepTheirOwnHandleTables) {
  win32_setCurrentProcessId(kPid + 10);
  vtCorvanDSM_initTextureHandleTable(priv);
  vtCorvanDSM_findOrAddTextureHandle(77)->slot = 5;
  win32_setCurrentProcessId(kPid + 11);
  vtCorvanDSM_initTextureHandleTable(priv);
  EXPECT_EQ(vtCorvanDSM_findTextureHandle(77), nullptr) << "another process's handle";
  vtCorvanDSM_findOrAddTextureHandle(78)->slot = 6;
  // No new initialisation here: switching the id back is enough to reach the first table again.
  win32_setCurrentProcessId(kPid + 10);
  ASSERT_NE(vtCorvanDSM_findTextureHandle(77), nullptr);
  EXPECT_EQ(vtCorvanDSM_findTextureHandle(77)->slot, 5);
  EXPECT_EQ(vtCorvanDSM_findTextureHandle(78), nullptr);
  EXPECT_EQ(vtCorvanDSM_textureProcessId(), kPid + 10);
  // Removal returns the slot the node held, 5.
  EXPECT_EQ(vtCorvanDSM_removeTextureHandle(77), 5);
  // TearDown removes handle 40 from the current process's table, so the id has to be kPid again.
  win32_setCurrentProcessId(kPid);
}

// A plane pointer of a texture-memory surface names a node only when it is
// one of the calling process's nodes in use: not a place inside a node, not
// a removed one, not another process's, not memory outside the blocks.
TEST_F(DsmTexmemClient, APlanePointerNamesOnlyALinkedNodeOfTheCaller) {
  DsmTextureHandleNode *node = vtCorvanDSM_findOrAddTextureHandle(40);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(vtCorvanDSM_linkedTextureNode(node), node);
  // Starts with the same handle as the real node, so it is the address that must decide and not
  // the contents.
  DsmTextureHandleNode outside{40, 0, 3, nullptr};
  EXPECT_EQ(vtCorvanDSM_linkedTextureNode(&outside), nullptr) << "a copy outside the table";
  EXPECT_EQ(vtCorvanDSM_linkedTextureNode(reinterpret_cast<const uint8_t *>(node) + 4), nullptr) << "inside a node";
  EXPECT_EQ(vtCorvanDSM_linkedTextureNode(nullptr), nullptr);
  win32_setCurrentProcessId(kPid + 20);
  vtCorvanDSM_initTextureHandleTable(priv);
  EXPECT_EQ(vtCorvanDSM_linkedTextureNode(node), nullptr) << "another process's node";
  win32_setCurrentProcessId(kPid);
  vtCorvanDSM_removeTextureHandle(40);
  // The pointer still has its old value here; what has changed is that the table no longer links
  // the node.
  EXPECT_EQ(vtCorvanDSM_linkedTextureNode(node), nullptr) << "a removed node";
}

} // namespace
} // namespace dsm_test
