/*
 * Boots the simulated engine for a test, opens windows on it and talks to the driver through
 * escapes. boot() must run first, since it finds the board whose access log writes() and its
 * filters read. The record helpers all pass through command(), which falls back to the first
 * opened window's device context when given none. TearDown() undoes the windows before the engine.
 */
#include "kctx_fixture.h"
#include "support/client_window.h"

#include "drv_board.h"

// Leaves the engine down, so a derived fixture or test calls boot() itself.
void KctxBoot::SetUp() {}

void KctxBoot::setSetting(const char *name, const char *text) {
  ASSERT_NE(registry_, nullptr) << "setSetting needs useOwnRegistry";
  ASSERT_TRUE(registry_->setDriverSetting(name, text));
}

void KctxBoot::boot(uint32_t width, uint32_t height, uint32_t bits) {
  // With width 0 the options carry no mode, and height and bits are ignored.
  DEVMODEW mode;
  EngBootOptions options{};
  if (width) {
    eng_makeDevmode(&mode, width, height, bits, 60);
    options.devmode = &mode;
  }
  ASSERT_TRUE(eng_boot(&options));
  const DrvPdev *device = reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev);
  board_ = board_fromAddress(device->boardRecord->block.registerWindow, 4);
  ASSERT_NE(board_, nullptr);
  board_setLogLimit(board_, size_t(1) << 20);
  board_setLogReads(board_, false);
}

void KctxBoot::TearDown() {
  // The two lists are paired by index, so a test that adds a window itself must push to both.
  for (size_t i = 0; i < dcs_.size(); ++i)
    ReleaseDC(windows_[i], dcs_[i]);
  for (HWND w : windows_)
    DestroyWindow(w);
  windows_.clear();
  dcs_.clear();
  // A test may end without a successful boot, in which case there is nothing to shut down.
  if (eng_booted())
    eng_shutdown();
}

HWND KctxBoot::openWindow(int x, int y, int width, int height, int format) {
  HWND w = lark_test::createClientWindow("gl", x, y, width, height);
  HDC dc = GetDC(w);
  DescribePixelFormat(dc, format, 0, nullptr); // as an application's choice does first
  EXPECT_TRUE(SetPixelFormat(dc, format, nullptr));
  windows_.push_back(w);
  dcs_.push_back(dc);
  // Only the first window becomes the default; contexts of later ones are passed explicitly.
  if (!window_) {
    window_ = w;
    dc_ = dc;
  }
  return w;
}

int KctxBoot::command(const void *record, int bytes, void *out, int outBytes, HDC dc) {
  return ExtEscape(dc ? dc : dc_, OPENGL_CMD, bytes, static_cast<LPCSTR>(record), outBytes, static_cast<LPSTR>(out));
}

// Creates a context and attaches it to the window behind dc. The record carries only the address
// of the caller's object, which must outlive the context: tests change its fields later and the
// next clear shows them. Returns 0 if creation is refused; a failed attachment is reported but the
// handle still comes back.
uint32_t KctxBoot::createContext(DsmPrivateContext *context, HDC dc) {
  OglCmdCreateContext create{};
  create.header.subCommand = OGLCMD_CREATE_CONTEXT;
  const uintptr_t address = reinterpret_cast<uintptr_t>(context);
  create.diPublicContext = create.dsmPrivateContext = create.dsmPublicContext = create.oglContext = address;
  OglContextHandleOut out{};
  if (command(create, &out, sizeof out, dc) != 1)
    return 0;
  OglCmdHeader attach{};
  attach.subCommand = OGLCMD_ATTACH_WINDOW;
  attach.flags = OGLCMD_FLAG_WINDOW_OBJECT;
  attach.contextHandle = out.handle;
  EXPECT_EQ(command(attach, nullptr, 0, dc), 1);
  return out.handle;
}

int KctxBoot::simple(uint32_t sub, uint32_t handle, HDC dc) {
  OglCmdHeader header{};
  header.subCommand = sub;
  header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
  header.contextHandle = handle;
  return command(header, nullptr, 0, dc);
}

int KctxBoot::submit(uint32_t handle, const void *start, uint32_t bytes, HDC dc) {
  OglCmdSubmitCommands record{};
  record.header.subCommand = OGLCMD_SUBMIT_COMMANDS;
  record.header.contextHandle = handle;
  record.start = reinterpret_cast<uintptr_t>(start);
  record.byteCount = bytes;
  return command(record, nullptr, 0, dc);
}

int KctxBoot::clear(uint32_t handle, uint32_t mask, int32_t x, int32_t y, int32_t w, int32_t h) {
  OglCmdClearBuffers record{};
  record.header.subCommand = OGLCMD_CLEAR_BUFFERS;
  record.header.contextHandle = handle;
  record.mask = mask;
  record.x = x, record.y = y, record.width = w, record.height = h;
  return command(record);
}

std::vector<RegWrite> KctxBoot::writes() const {
  std::vector<BoardAccess> log(board_logSize(board_));
  // Trims the list to the number of entries actually copied.
  log.resize(board_logCopy(board_, 0, log.data(), log.size()));
  std::vector<RegWrite> out;
  for (const BoardAccess &a : log)
    if (a.kind == BOARD_ACCESS_WRITE)
      out.push_back({a.address, a.value, a.source});
  return out;
}

// Repeated writes stay as separate values, so comparing with a one-element list also proves there
// was a single write.
std::vector<uint32_t> KctxBoot::dmaValuesAt(uint32_t address) const {
  std::vector<uint32_t> out;
  for (const RegWrite &w : writes())
    if (w.address == address && w.source == BOARD_SOURCE_DMA)
      out.push_back(w.value);
  return out;
}

std::vector<uint32_t> KctxBoot::cpuValuesAt(uint32_t address) const {
  std::vector<uint32_t> out;
  for (const RegWrite &w : writes())
    if (w.address == address && w.source == BOARD_SOURCE_CPU)
      out.push_back(w.value);
  return out;
}

uint32_t *KctxBoot::pairBuffer(uint32_t handle, int i) {
  // Zeroed first, so a refused query that fills nothing yields null, which submitPair() turns into
  // -1.
  OglCommandBuffers pair{};
  OglCmdHeader get{};
  get.subCommand = OGLCMD_GET_COMMAND_BUFFERS;
  get.contextHandle = handle;
  EXPECT_EQ(command(get, &pair, sizeof pair), 1);
  return reinterpret_cast<uint32_t *>(pair.buffers[i]);
}

int KctxBoot::submitPair(uint32_t handle, const std::vector<uint32_t> &words, int i) {
  uint32_t *buffer = pairBuffer(handle, i);
  if (!buffer)
    return -1;
  std::memcpy(buffer, words.data(), words.size() * 4);
  // The length is in bytes: 3 words submit 12.
  return submit(handle, buffer, uint32_t(words.size() * 4));
}

DrvModulePrivate &KctxBoot::module() {
  const DrvPdev *device = reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev);
  return *device->boardRecord->block.modulePrivate;
}
