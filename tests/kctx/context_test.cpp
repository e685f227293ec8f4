// Kernel contexts on the booted kernel side: creation, the clip load for
// windows of 1, 2, 8 and 9 visible rectangles, off-screen windows and the
// scissor, submission on both paths with kernel-owned registers kept out,
// the drawing-enable bits of an invisible window, and contexts refused in a
// mode of another pixel-format table.
#include "boardsvc/boardsvc.h"
#include "kctx_fixture.h"
#include "support/client_window.h"

namespace {

class KctxContext : public KctxBoot {
protected:
  void SetUp() override { boot(); }

  // Covers (x, y, width, height) over the context window 0,0,300,300; each
  // cover band splits the window's rows (see the counts asserted).
  void cover(int x, int y) { covers_.push_back(win32_createWindow("cover", x, y, 110, 20, TRUE)); }
  void TearDown() override {
    for (HWND w : covers_)
      DestroyWindow(w);
    KctxBoot::TearDown();
  }
  int visibleRects(HWND w) { return win32_getVisibleRegion(w, nullptr, 0); }
  std::vector<HWND> covers_;
};

TEST_F(KctxContext, CreationWritesTheBaseWordsAndGivesAPairThatDeletionReturns) {
  openWindow(10, 10, 100, 100);
  const uint32_t buffersBefore = vtUtils_liveBuffers();
  auto client = newPrivateContext();
  const uint32_t handle = createContext(client.get(), dc_);
  ASSERT_NE(handle, 0u);
  EXPECT_NE(client->registerBase, 0u);
  EXPECT_NE(client->framebufferBase, 0u);
  EXPECT_EQ(client->windowX, 10);
  EXPECT_EQ(client->windowWidth, 100);
  OglCommandBuffers buffers{};
  OglCmdHeader get{};
  get.subCommand = OGLCMD_GET_COMMAND_BUFFERS;
  get.contextHandle = handle;
  ASSERT_EQ(command(get, &buffers, sizeof buffers), 1);
  EXPECT_NE(buffers.buffers[0], 0u);
  EXPECT_NE(buffers.buffers[1], 0u);
  EXPECT_EQ(vtUtils_liveBuffers(), buffersBefore + 2);

  // ESC_RELOAD_OPENGL is refused while the context lives.
  EXPECT_EQ(ExtEscape(dc_, ESC_RELOAD_OPENGL, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, handle), 1);
  EXPECT_EQ(vtUtils_liveBuffers(), buffersBefore);
  // The handle is gone: nothing locks it, and the record is refused.
  buffers = OglCommandBuffers{{7, 7}};
  EXPECT_EQ(command(get, &buffers, sizeof buffers), 0);
  EXPECT_EQ(buffers.buffers[0], 7u);
}

TEST_F(KctxContext, ClipLoadForOneTwoEightAndNineRectangles) {
  openWindow(0, 0, 300, 300);
  auto client = newPrivateContext();
  const uint32_t handle = createContext(client.get(), dc_);
  ASSERT_NE(handle, 0u);
  struct Case {
    std::vector<std::pair<int, int>> covers;
    int rects;
    uint32_t enables; // the stream's last enable word, 0 for the clip-mask path
  } cases[] = {
      {{}, 1, 0x1},
      {{{200, 280}}, 2, 0x3}, // a cover over the bottom-right corner: top band and bottom-left
      {{{-10, 40}, {-10, 100}, {100, 160}}, 8, 0xFF},
      {{{-10, 40}, {100, 100}, {100, 160}}, 9, 0},
  };
  for (const Case &c : cases) {
    for (HWND w : covers_)
      DestroyWindow(w);
    covers_.clear();
    for (auto [x, y] : c.covers)
      cover(x, y);
    ASSERT_EQ(visibleRects(window_), c.rects);
    clearLog();
    ASSERT_EQ(simple(OGLCMD_BIND_CONTEXT, handle), 1);
    const std::vector<uint32_t> enables = dmaValuesAt(0xE0086C);
    if (c.enables) {
      ASSERT_FALSE(enables.empty()) << c.rects;
      EXPECT_EQ(enables.back(), c.enables) << c.rects;
      EXPECT_EQ(dmaValuesAt(0xE00850).back(), 0u);
    } else {
      EXPECT_TRUE(enables.empty());
      EXPECT_EQ(cpuValuesAt(0xE0086C).back(), 1u);
      EXPECT_EQ(cpuValuesAt(0xE00850).back(), 1u);
      EXPECT_EQ(board_pixel(board_, BOARD_PLANE_CLIP_MASK, 5, 5), 1u);
      EXPECT_EQ(board_pixel(board_, BOARD_PLANE_CLIP_MASK, 150, 105), 0u); // under a cover
    }
    EXPECT_EQ(dmaValuesAt(0xA00818).back(), (299u << 16) | 0u);
  }
}

TEST_F(KctxContext, OffScreenWindowAndScissorOutsideLoadTheNothingVisibleBlock) {
  openWindow(100, 100, 200, 100);
  auto client = newPrivateContext();
  const uint32_t handle = createContext(client.get(), dc_);
  ASSERT_NE(handle, 0u);

  // A scissor box partly inside: the clip rectangle is its part of the window.
  OglCmdScissorBox box{};
  box.header.subCommand = OGLCMD_SET_SCISSOR_BOX;
  box.header.contextHandle = handle;
  box.x = 150, box.y = 50, box.width = 100, box.height = 100;
  ASSERT_EQ(command(box), 1);
  OglCmdScissorEnable enable{};
  enable.header.subCommand = OGLCMD_SET_SCISSOR_ENABLE;
  enable.header.contextHandle = handle;
  enable.enable = 1;
  clearLog();
  ASSERT_EQ(command(enable), 1);
  EXPECT_EQ(dmaValuesAt(0xE00900).back(), (250u << 16) | 100u);
  EXPECT_EQ(dmaValuesAt(0xE00904).back(), (300u << 16) | 150u);

  // Outside the window: nothing visible.
  box.x = 500;
  clearLog();
  ASSERT_EQ(command(box), 1);
  EXPECT_EQ(dmaValuesAt(0xE0086C).back(), 0x20003u);
  enable.enable = 0;
  ASSERT_EQ(command(enable), 1);

  // Moved off the screen.
  lark_test::moveClientWindow(window_, -500, 100, 200, 100);
  clearLog();
  ASSERT_EQ(simple(OGLCMD_BIND_CONTEXT, handle), 1);
  EXPECT_EQ(dmaValuesAt(0xE0086C).back(), 0x20003u);
  EXPECT_EQ(dmaValuesAt(0xE00900).back(), (0u << 16) | 100u);
}

// The board service's buffer allocation, failing (a test double swapped
// into the service object for one creation).
int32_t noContextId(void *, uint32_t *, uint32_t *) { return -1; }

TEST_F(KctxContext, CreationFailuresLeaveNothingAndNoBuffersMeanCopying) {
  openWindow(10, 10, 100, 100);
  auto client = newPrivateContext();
  const SIZE_T pool = eng_poolBytesInUse();
  const uint32_t buffers = vtUtils_liveBuffers();
  OglCmdCreateContext create{};
  create.header.subCommand = OGLCMD_CREATE_CONTEXT;
  create.dsmPrivateContext = reinterpret_cast<uintptr_t>(client.get());
  OglContextHandleOut out{};
  eng_failAfter(ENG_FAIL_ALLOC_MEM, 0);
  EXPECT_EQ(command(create, &out, sizeof out), -1);
  eng_disarmFailures();
  eng_failAfter(ENG_FAIL_CREATE_DRIVEROBJ, 0);
  EXPECT_EQ(command(create, &out, sizeof out), -2);
  eng_disarmFailures();
  auto allocateContextId = module().service.allocateContextId;
  module().service.allocateContextId = noContextId;
  EXPECT_EQ(command(create, &out, sizeof out), -2);
  module().service.allocateContextId = allocateContextId;
  EXPECT_EQ(eng_poolBytesInUse(), pool);
  EXPECT_EQ(vtUtils_liveBuffers(), buffers);

  // Without buffers from the board service: copying, and no pair to offer.
  DrvServiceObject *service = module().service.serviceObject;
  auto allocate = service->allocateBuffer;
  service->allocateBuffer = noDmaBuffer;
  const uint32_t handle = createContext(client.get(), dc_);
  service->allocateBuffer = allocate;
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(pairBuffer(handle, 0), nullptr);
  EXPECT_EQ(pairBuffer(handle, 1), nullptr);

  // The copy path takes the stream from anywhere in the client, byte for
  // byte, less the packets that reach kernel-owned registers.
  const uint32_t stream[] = {packetHeader(2, 0xD21120), 0x11, 0x22, 0,
                             packetHeader(1, 0xA00818), 0xBAD,       // kernel-owned: dropped
                             packetHeader(2, 0xA00814), 0x1, 0xBAD,  // its second word reaches the window origin
                             packetHeader(1, 0xD21128), 0x33};
  clearLog();
  ASSERT_EQ(submit(handle, stream, sizeof stream), 1);
  EXPECT_EQ(dmaValuesAt(0xD21120), std::vector<uint32_t>{0x11});
  EXPECT_EQ(dmaValuesAt(0xD21124), std::vector<uint32_t>{0x22});
  EXPECT_EQ(dmaValuesAt(0xD21128), std::vector<uint32_t>{0x33});
  EXPECT_TRUE(dmaValuesAt(0xA00814).empty());
  for (const RegWrite &w : writes())
    EXPECT_NE(w.value, 0xBADu) << std::hex << w.address;
  // Odd byte counts run whole words only, and a packet cut short does not
  // run; an unreadable start runs nothing.
  clearLog();
  ASSERT_EQ(submit(handle, stream, 15), 1);
  EXPECT_EQ(dmaValuesAt(0xD21120), std::vector<uint32_t>{0x11});
  ASSERT_EQ(submit(handle, stream, 10), 1);
  EXPECT_EQ(dmaValuesAt(0xD21120), std::vector<uint32_t>{0x11});
  ASSERT_EQ(submit(handle, reinterpret_cast<void *>(uintptr_t(16)), 8), 1);
  EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, handle), 1);
  EXPECT_EQ(eng_poolBytesInUse(), pool);
}

TEST_F(KctxContext, DirectPathTakesOnlyTheStartOfABufferOfThePair) {
  openWindow(10, 10, 100, 100);
  auto client = newPrivateContext();
  const uint32_t handle = createContext(client.get(), dc_);
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(submitPair(handle, {packetHeader(1, 0xD21124), 0x44, packetHeader(1, 0xE0086C), 0xFF}, 1), 1);
  EXPECT_EQ(reg(0xD21124), 0x44u);
  EXPECT_NE(reg(0xE0086C), 0xFFu);
  uint32_t *direct = pairBuffer(handle, 0);
  direct[2] = packetHeader(1, 0xD21124);
  direct[3] = 0x55;
  // Beside the start, beyond the buffer, or an address of the client's own:
  // nothing runs.
  const uint32_t own[] = {packetHeader(1, 0xD21124), 0x55};
  ASSERT_EQ(submit(handle, direct + 2, 8), 1);
  ASSERT_EQ(submit(handle, direct, BOARDSVC_COMMAND_BUFFER_BYTES + 8), 1);
  ASSERT_EQ(submit(handle, own, sizeof own), 1);
  EXPECT_EQ(reg(0xD21124), 0x44u);
  // Another process cannot use the handle.
  win32_setCurrentProcessId(GetCurrentProcessId() + 1000);
  submit(handle, direct + 2, 8);
  win32_setCurrentProcessId(0);
  EXPECT_EQ(reg(0xD21124), 0x44u);
}

TEST_F(KctxContext, InvisibleWindowMasksTheEnableBitsUntilItReturns) {
  openWindow(10, 10, 100, 100);
  auto client = newPrivateContext();
  const uint32_t handle = createContext(client.get(), dc_);
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(submitPair(handle, {packetHeader(1, 0xCB0008), 0x00300001, packetHeader(1, 0xE00404), 0x10000001}), 1);
  EXPECT_EQ(reg(0xCB0008), 0x00300001u);

  ShowWindow(window_, SW_HIDE);
  ASSERT_EQ(submitPair(handle, {packetHeader(1, 0xCB0008), 0x00300003, packetHeader(2, 0xE00404), 0x10000003, 0x7}), 1);
  EXPECT_EQ(reg(0xCB0008), 0x3u);
  EXPECT_EQ(reg(0xE00404), 0x3u);
  EXPECT_EQ(reg(0xE00408), 0x7u);

  ShowWindow(window_, SW_SHOW);
  ASSERT_EQ(submitPair(handle, {packetHeader(1, 0xD21110), 0x1}, 1), 1);
  EXPECT_EQ(reg(0xCB0008), 0x00300003u);
  EXPECT_EQ(reg(0xE00404), 0x10000003u);
}

TEST_F(KctxContext, OwnerSwitchesOnlyWhenTheOwnerChanges) {
  openWindow(10, 10, 100, 100);
  auto a = newPrivateContext(), b = newPrivateContext();
  const uint32_t ha = createContext(a.get(), dc_), hb = createContext(b.get(), dc_);
  ASSERT_NE(ha, 0u);
  ASSERT_NE(hb, 0u);
  simple(OGLCMD_BIND_CONTEXT, ha);
  const uint32_t ownerA = board_owner(board_);
  simple(OGLCMD_BIND_CONTEXT, hb);
  const uint32_t ownerB = board_owner(board_);
  EXPECT_NE(ownerA, ownerB);
  // A lock by the owner leaves the board as it is: no owner change in the log.
  clearLog();
  simple(OGLCMD_BIND_CONTEXT, hb);
  EXPECT_EQ(board_owner(board_), ownerB);
  std::vector<BoardAccess> log(board_logSize(board_));
  log.resize(board_logCopy(board_, 0, log.data(), log.size()));
  for (const BoardAccess &access : log)
    EXPECT_EQ(access.owner, ownerB);
}

// A context's frame-buffer words come from a format of the mode it was made
// in: in a mode of another format table (another depth, or 1600 wide above
// 8 bits) nothing it sends runs, though the kernel still knows it; once a
// mode of its table is back it draws again.
TEST_F(KctxContext, AContextRunsNothingInAModeOfAnotherFormatTableUntilOneIsBack) {
  const auto setMode = [](int width, int height, int bits) {
    DEVMODEW mode;
    eng_makeDevmode(&mode, width, height, bits, 60);
    return eng_setMode(&mode);
  };
  ASSERT_TRUE(setMode(1024, 768, 32));
  openWindow(10, 10, 100, 100);
  auto trueColour = newPrivateContext(), eightBit = newPrivateContext();
  const uint32_t madeAt32 = createContext(trueColour.get(), dc_);
  ASSERT_TRUE(setMode(1024, 768, 8));
  const uint32_t madeAt8 = createContext(eightBit.get(), dc_);
  ASSERT_NE(madeAt32, 0u);
  ASSERT_NE(madeAt8, 0u);

  struct Row {
    int width, height, bits;
    bool runs32, runs8; // whether the context made at 32 bits, at 8 bits runs
  };
  const Row rows[] = {{1024, 768, 8, false, true}, {1280, 1024, 32, true, false}, {1600, 1200, 32, false, false},
                      {1280, 1024, 8, false, true}, {1024, 768, 32, true, false}};
  uint32_t value = 0x40;
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << " x " << row.bits);
    ASSERT_TRUE(setMode(row.width, row.height, row.bits));
    for (auto [handle, runs] : {std::pair{madeAt32, row.runs32}, std::pair{madeAt8, row.runs8}}) {
      SCOPED_TRACE(handle == madeAt32 ? "made at 32 bits" : "made at 8 bits");
      const uint32_t before = reg(0xD21124);
      clearLog();
      EXPECT_EQ(submitPair(handle, {packetHeader(1, 0xD21124), ++value}), runs ? 1 : 0);
      EXPECT_EQ(reg(0xD21124), runs ? value : before);
      EXPECT_EQ(clear(handle, 0x4000, 0, 0, 0, 0), runs ? 1 : 0);
      EXPECT_EQ(simple(OGLCMD_BIND_CONTEXT, handle), runs ? 1 : 0);
      if (!runs) {
        EXPECT_TRUE(writes().empty()) << "a refused context reached the board";
      }
      // The device module's question whether the kernel still knows it.
      OglCommandBuffers buffers{};
      OglCmdHeader known{};
      known.subCommand = OGLCMD_GET_COMMAND_BUFFERS;
      known.contextHandle = handle;
      EXPECT_EQ(command(known, &buffers, int(sizeof buffers)), 1);
    }
  }
  EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, madeAt8), 1);
  EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, madeAt32), 1);
}

} // namespace
