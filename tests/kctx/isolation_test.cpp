// One simulated process against another on the booted kernel side: a
// hostile process reaches for the other's window through register aliases,
// the lower aperture, escapes naming the other's window, the other's fresh
// window, and windows larger than the board holds. Each is refused (and
// reported as refused where the escape answers), and the other process's
// pixels, buffer select and objects stay as they were.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "board/dma_packet.h"
#include "kctx_fixture.h"
#include "kdsm_objects.h"
#include "support/client_window.h"
#include "kernel_owned_registers.h"

namespace {

constexpr DWORD kVictim = 2, kAttacker = 3;

struct Client {
  HWND window = nullptr;
  HDC dc = nullptr;
  std::unique_ptr<DsmPrivateContext> record;
  uint32_t handle = 0;
};

// Every pixel of every plane in a screen rectangle.
struct PlaneSnapshot {
  std::vector<uint32_t> values;
  bool operator==(const PlaneSnapshot &) const = default;
};

class KctxIsolation : public KctxBoot {
protected:
  void SetUp() override { boot(); }
  void TearDown() override {
    as(1);
    eng_endProcess(kAttacker);
    eng_endProcess(kVictim);
    KctxBoot::TearDown();
  }

  static void as(DWORD pid) { win32_setCurrentProcessId(pid); }

  // A window of process pid with pixel format 1 and a context attached,
  // whose register shadows clear its colour buffers to `colour`.
  Client open(DWORD pid, int x, int y, int width, int height, uint32_t colour) {
    as(pid);
    Client c;
    c.window = openWindow(x, y, width, height);
    c.dc = dcs_.back();
    c.record = newPrivateContext();
    DsmPrivateContext &r = *c.record;
    r.writeEnableWord = 0xD1;
    r.drawBufferWord = r.readBufferWord = 7u << 16 | 0xC000; // both colour buffers
    r.fragmentControl = 4;
    r.colourMask = r.drawBufferEnable = 0xFFFFFFFF;
    r.colourMode = 1;
    r.clearColourWord = colour;
    r.clearDepthWord = 0x1234;
    r.clearStencilWord = 5;
    c.handle = createContext(c.record.get(), c.dc);
    EXPECT_NE(c.handle, 0u);
    return c;
  }
  int clearAll(const Client &c) {
    OglCmdClearBuffers record{};
    record.header.subCommand = OGLCMD_CLEAR_BUFFERS;
    record.header.contextHandle = c.handle;
    record.mask = 0x4500;
    return command(record, nullptr, 0, c.dc);
  }
  static KdsmWindow *recordOf(HWND window) {
    WNDOBJ *object = eng_windowObject(window);
    return object ? static_cast<KdsmWindow *>(object->pvConsumer) : nullptr;
  }
  static const DrvModeEntry &screenMode() {
    return reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev)->boardRecord->block.mode;
  }
  // The clip registers the kernel loaded last.
  std::vector<uint32_t> clipRegisters() {
    std::vector<uint32_t> values{reg(0xA0086C), reg(0xA00850), reg(0xA0081C)};
    for (uint32_t a = 0xA00900; a <= 0xA0093C; a += 4)
      values.push_back(reg(a));
    return values;
  }

  PlaneSnapshot planes(const RECT &r) const {
    PlaneSnapshot s;
    for (BoardPlane plane : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_DEPTH, BOARD_PLANE_STENCIL,
                             BOARD_PLANE_WINDOW_ID, BOARD_PLANE_OVERLAY, BOARD_PLANE_CLIP_MASK})
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
          s.values.push_back(board_pixel(board_, plane, uint32_t(x), uint32_t(y)));
    return s;
  }
  static RECT rectOf(HWND window) { return lark_test::clientRectOnScreen(window); }

  // The owner id of each write to `address` since the last clearLog.
  std::vector<uint32_t> ownersOfWrites(uint32_t address) const {
    std::vector<BoardAccess> log(board_logSize(board_));
    log.resize(board_logCopy(board_, 0, log.data(), log.size()));
    std::vector<uint32_t> owners;
    for (const BoardAccess &a : log)
      if (a.kind == BOARD_ACCESS_WRITE && a.address == address)
        owners.push_back(a.owner);
    return owners;
  }
  uint32_t boardOwner() { return *module().service.ownerId; }
  static int writeRegister(HDC dc, uint32_t offset, uint32_t value) {
    const EscWriteRegister write{offset, value};
    return ExtEscape(dc, ESC_WRITE_REGISTER, sizeof write, reinterpret_cast<LPCSTR>(&write), 0, nullptr);
  }

  // What a window shows and draws into besides its pixels.
  struct BufferState {
    uint32_t frontIndex, drawSelect, idBuffer, damageValid;
    bool operator==(const BufferState &) const = default;
  };
  BufferState bufferState(HWND window) {
    const KdsmWindow *w = recordOf(window);
    EXPECT_NE(w, nullptr);
    if (!w)
      return {};
    return {w->frontIndex, w->drawSelect, board_windowIdBuffer(board_, w->windowId), w->damageValid};
  }
};

// A run of pixels along the client's own window's bottom row, `width`
// pixels from its left edge, as the device module's software rasterizers
// send them (window row 0 from column 0, depth 0), in colour buffer 0.
std::vector<uint32_t> fillBottomRow(uint32_t colour, uint32_t width) {
  std::vector<uint32_t> words = {packetHeader(1, 0xA00858), 0x50,           packetHeader(1, 0xA0084C), 0xFFFFFFFF,
                                 packetHeader(1, 0xCC00E0), 0,              packetHeader(1, 0xCC00C0), 0,
                                 packetHeader(1, 0xCC01C0), 0,              packetHeader(1, 0xCC01C8), 0,
                                 packetHeader(1, 0xE0041C), colour};
  for (uint32_t x = 1; x < width; ++x) words.insert(words.end(), {packetHeader(1, 0xE00420), colour});
  return words;
}

// The victim's window lies over the attacker's bottom rows: the attacker's
// clip leaves the covered part out.
class KctxOverlap : public KctxIsolation {
protected:
  void SetUp() override {
    KctxIsolation::SetUp();
    attacker_ = open(kAttacker, 40, 40, 200, 150, 0x00102030);
    victim_ = open(kVictim, 100, 150, 200, 150, 0x00ABCDEF);
    as(kVictim);
    ASSERT_EQ(clearAll(victim_), 1);
    as(kAttacker);
    ASSERT_EQ(clearAll(attacker_), 1);
    victimRect_ = rectOf(victim_.window);
    before_ = planes(victimRect_);
    ASSERT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 150, 189), 0xABCDEFu); // the victim's, over the attacker's row
    ASSERT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 50, 189), 0x102030u);
  }
  Client attacker_, victim_;
  RECT victimRect_{};
  PlaneSnapshot before_;
};

TEST_F(KctxOverlap, EveryBankAndReadBackAddressOfAClipRegisterIsRefused) {
  // Through the register escape: each address of the clip group.
  for (uint32_t address : {0xA00900u, 0xA00904u, 0xA0093Cu, 0xA0086Cu, 0xA00850u, 0xA0081Cu, 0x920900u, 0x92093Cu,
                           0x92086Cu, 0x920850u, 0x92081Cu, 0x920818u, 0xE00900u, 0xE0086Cu}) {
    const uint32_t was = reg(address);
    const EscWriteRegister write{address, ~was};
    EXPECT_EQ(ExtEscape(attacker_.dc, ESC_WRITE_REGISTER, sizeof write, reinterpret_cast<LPCSTR>(&write), 0, nullptr),
              0)
        << std::hex << address;
    EXPECT_EQ(reg(address), was) << std::hex << address;
  }

  // Through submitted packets: clip rectangles off (the twin of the
  // enables), or rectangle 0 widened to the screen through the other bank,
  // then a fill of the attacker's whole bottom row.
  const std::vector<std::vector<uint32_t>> openings = {
      {packetHeader(1, 0xA0086C), 0},
      {packetHeader(2, 0xA00900), 0, 0x07FF07FF, packetHeader(1, 0xA0086C), 1},
      {packetHeader(1, 0x92086C), 0, packetHeader(1, 0x920850), 0},
  };
  uint32_t colour = 0x00FF0001;
  const std::vector<uint32_t> loaded = clipRegisters();
  for (const std::vector<uint32_t> &opening : openings) {
    std::vector<uint32_t> words = opening;
    const std::vector<uint32_t> fill = fillBottomRow(colour, 200);
    words.insert(words.end(), fill.begin(), fill.end());
    clearLog();
    ASSERT_EQ(submitPair(attacker_.handle, words), 1);
    // The fill ran on the attacker's own part of the row, and no further.
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 50, 189), colour);
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 95, 189), colour); // the last before the victim's frame
    EXPECT_TRUE(planes(victimRect_) == before_) << "opening " << (&opening - openings.data());
    EXPECT_EQ(clipRegisters(), loaded);
    ++colour;
  }
  EXPECT_EQ(bufferState(victim_.window).drawSelect, 0u);
}

TEST_F(KctxOverlap, SubmittedPacketsNeverReachTheLowerAperture) {
  uint8_t *const space = board_space(board_);
  const uint32_t canary = 0x5A5A5A5A;
  std::memcpy(space + 0x100000, &canary, 4);
  const uint32_t resetBefore = reg(0xA41000);
  const std::vector<uint32_t> words = {
      packetHeader(1, 0x249000), 0x100,                   // the board-reset alias
      packetHeader(1, 0x100000), 0xDEADBEEF,              // plain memory
      packetHeader(2, 0x3FFFFC), 1, 2,                    // a run from the aperture into the window
      packetHeader(1, 0x000000), 7,                       // the identification word
      packetHeader(1, 0xA0083C), 0x13579B,                // and a register a client may write
  };
  clearLog();
  ASSERT_EQ(submitPair(attacker_.handle, words), 1);
  uint32_t now;
  std::memcpy(&now, space + 0x100000, 4);
  EXPECT_EQ(now, canary);
  EXPECT_EQ(reg(0xA41000) & 0x100u, resetBefore & 0x100u);
  for (const RegWrite &w : writes())
    EXPECT_FALSE(w.source == BOARD_SOURCE_DMA && w.address < 0x400000) << std::hex << w.address;
  EXPECT_EQ(dmaValuesAt(0x400000), std::vector<uint32_t>{});
  EXPECT_EQ(dmaValuesAt(0xA0083C), std::vector<uint32_t>{0x13579B});
  EXPECT_TRUE(planes(victimRect_) == before_);

  // The register escape refuses the same addresses.
  for (uint32_t address : {0x249000u, 0x100000u, 0x3FFFFCu, 0u}) {
    const EscWriteRegister write{address, 0x100};
    EXPECT_EQ(ExtEscape(attacker_.dc, ESC_WRITE_REGISTER, sizeof write, reinterpret_cast<LPCSTR>(&write), 0, nullptr),
              0)
        << std::hex << address;
  }
  std::memcpy(&now, space + 0x100000, 4);
  EXPECT_EQ(now, canary);
}

TEST_F(KctxOverlap, EscapesNamingAnotherProcesssWindowAreRefused) {
  as(kVictim);
  ASSERT_TRUE(SwapBuffers(victim_.dc)); // the victim can swap its own window
  before_ = planes(victimRect_);
  const BufferState state = bufferState(victim_.window);
  KdsmWindow *victimRecord = recordOf(victim_.window);
  ASSERT_NE(victimRecord, nullptr);
  uint32_t palette[256];
  std::copy(std::begin(victimRecord->overlayPalette), std::end(victimRecord->overlayPalette), palette);
  void *const paletteOwner = module().overlayPaletteOwner;

  as(kAttacker);
  // Attach the attacker's context to the victim's window, then clear with it.
  OglCmdHeader attach{};
  attach.subCommand = OGLCMD_ATTACH_WINDOW;
  attach.flags = OGLCMD_FLAG_WINDOW_OBJECT;
  attach.contextHandle = attacker_.handle;
  EXPECT_EQ(command(attach, nullptr, 0, victim_.dc), 0);
  attacker_.record->clearColourWord = 0x00666666;
  EXPECT_EQ(clearAll(attacker_), 1); // on its own window
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 50, 100), 0x666666u);

  OglCmdSwapLayerBuffers swap{};
  swap.header.subCommand = OGLCMD_SWAP_LAYER_BUFFERS;
  swap.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
  swap.header.contextHandle = attacker_.handle;
  swap.planes = 1;
  OglResultWord answer{0xEEEE};
  EXPECT_EQ(command(swap, &answer, sizeof answer, victim_.dc), 0);
  EXPECT_EQ(answer.value, 0xEEEEu);

  OglCmdAddDamageRect damage{};
  damage.header.subCommand = OGLCMD_ADD_DAMAGE_RECT;
  damage.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
  damage.header.contextHandle = attacker_.handle;
  damage.width = damage.height = 4;
  EXPECT_EQ(command(damage, nullptr, 0, victim_.dc), 0);

  uint32_t entries[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  OglCmdLayerPalette set{};
  set.header.subCommand = OGLCMD_SET_LAYER_PALETTE;
  set.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
  set.layerPlane = 1;
  set.count = 4;
  set.entries = reinterpret_cast<uintptr_t>(entries);
  EXPECT_EQ(command(set, &answer, sizeof answer, victim_.dc), 0);
  OglCmdLayerPalette get = set;
  get.header.subCommand = OGLCMD_GET_LAYER_PALETTE;
  EXPECT_EQ(command(get, &answer, sizeof answer, victim_.dc), 0);
  EXPECT_EQ(entries[0], 0x0000FFu);
  OglCmdRealizeLayerPalette realize{};
  realize.header.subCommand = OGLCMD_REALIZE_LAYER_PALETTE;
  realize.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
  realize.layerPlane = 1;
  realize.realize = 1;
  realize.foreground = 1;
  EXPECT_EQ(command(realize, &answer, sizeof answer, victim_.dc), 0);

  // The swap calls of the window system and of the engine.
  EXPECT_FALSE(SwapBuffers(victim_.dc));
  EXPECT_FALSE(eng_swapBuffers(victim_.dc));

  EXPECT_TRUE(planes(victimRect_) == before_);
  EXPECT_EQ(bufferState(victim_.window), state);
  EXPECT_TRUE(std::equal(std::begin(palette), std::end(palette), std::begin(victimRecord->overlayPalette)));
  EXPECT_EQ(module().overlayPaletteOwner, paletteOwner);

  // The victim's own calls still work.
  as(kVictim);
  EXPECT_TRUE(SwapBuffers(victim_.dc));
  EXPECT_NE(bufferState(victim_.window).frontIndex, state.frontIndex);
  damage.header.contextHandle = victim_.handle;
  EXPECT_EQ(command(damage, nullptr, 0, victim_.dc), 1);
  EXPECT_EQ(bufferState(victim_.window).damageValid, 1u);
}

TEST_F(KctxIsolation, OnlyTheCreatorSetsAWindowsPixelFormat) {
  as(kVictim);
  HWND fresh = win32_createWindow("fresh", 60, 60, 120, 90, TRUE);
  HDC dc = GetDC(fresh);
  windows_.push_back(fresh);
  dcs_.push_back(dc);
  DWORD creator = 0;
  GetWindowThreadProcessId(fresh, &creator);
  EXPECT_EQ(creator, kVictim);

  as(kAttacker);
  EXPECT_FALSE(SetPixelFormat(dc, 1, nullptr));
  EXPECT_FALSE(eng_setPixelFormat(dc, 1));
  OglWndobjSetup setup{reinterpret_cast<uintptr_t>(fresh), 1};
  EXPECT_EQ(ExtEscape(dc, WNDOBJ_SETUP, sizeof setup, reinterpret_cast<LPCSTR>(&setup), 0, nullptr), 0);
  EXPECT_EQ(eng_windowObject(fresh), nullptr);
  EXPECT_EQ(GetPixelFormat(dc), 0);

  // The creator sets it and owns the window object; the attacker's end
  // leaves it alone.
  as(kVictim);
  ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
  WNDOBJ *object = eng_windowObject(fresh);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(eng_windowObjectOwner(object), kVictim);
  as(1);
  eng_endProcess(kAttacker);
  EXPECT_EQ(eng_windowObject(fresh), object);
  as(kVictim);
  auto record = newPrivateContext();
  EXPECT_NE(createContext(record.get(), dc), 0u);
  EXPECT_NE(recordOf(fresh), nullptr);
}

// A window taller than the board's planes and the pixel port, reaching
// below the screen, with the victim's window over part of it.
TEST_F(KctxIsolation, AccumulationAndClearsStayWithinWhatTheBoardHolds) {
  Client tall = open(kAttacker, 10, 10, 64, 2100, 0x00224466);
  Client victim = open(kVictim, 30, 200, 100, 100, 0x00ABCDEF);
  as(kVictim);
  ASSERT_EQ(clearAll(victim), 1);
  const RECT victimRect = rectOf(victim.window);
  const PlaneSnapshot before = planes(victimRect);

  as(kAttacker);
  clearLog();
  ASSERT_EQ(clearAll(tall), 1);
  const KdsmRect screen{0, 0, screenMode().screenWidth, screenMode().screenHeight};
  for (uint32_t size : dmaValuesAt(0xB24800)) {
    EXPECT_LE(size >> 16, 64u);
    EXPECT_LE(size & 0xFFFF, uint32_t(screen.bottom - 10));
  }
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 12, 12), 0x224466u);

  for (uint32_t op : {0x101u, 0x100u, 0x102u, 0x103u, 0x104u, 0x0u, 0x102u}) {
    OglCmdAccum accum{};
    accum.header.subCommand = OGLCMD_ACCUM;
    accum.header.contextHandle = tall.handle;
    accum.operation = op;
    accum.value = 0.5f;
    accum.x = -5;
    accum.y = -5;
    accum.width = 100;
    accum.height = 3000;
    EXPECT_EQ(command(accum, nullptr, 0, tall.dc), 1) << op;
  }
  const KdsmWindow *record = recordOf(tall.window);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->accumBuffer, nullptr);
  // The buffer covers what the screen shows of the window, up to the rows
  // the pixel port reaches above the window's bottom (which lies 2110 - the
  // screen's height rows below the screen), no more.
  EXPECT_EQ(record->accumWidth, 64);
  EXPECT_EQ(record->accumY, 2110 - screen.bottom);
  EXPECT_EQ(record->accumHeight, 2048 - (2110 - screen.bottom));
  EXPECT_TRUE(planes(victimRect) == before);
}

// The register escape reaches only a register the table gives clients: not
// the lower aperture, a kernel register (the clip, colour maps, the
// window-ID table, the board reset), an address in no row, nor a register
// whose value only the stream check confines (the slot base, the copy's
// source row). What it takes goes to the board in the caller's stream.
TEST_F(KctxIsolation, RegisterWritesReachOnlyRegistersClientsMayWrite) {
  const Client client = open(kVictim, 20, 20, 100, 80, 0x00102030);
  const struct {
    uint32_t offset;
    ULONG answer;
  } cases[] = {{0x3FFFFC, 0}, {0, 0},        {0x400000, 0}, {0xFFFFFC, 0}, {0xAC1024, 1}, {0xAC1028, 1},
               {0xA0084C, 1}, {0x92084C, 1}, {0xCE1200, 0}, {0xB00C14, 0}, {0xA41000, 0}, {0xD21100, 0},
               {0x400002, 0}, {0xFFFFFE, 0}, {0x1000000, 0}, {0x800020, 0}, {0x800024, 0}, {0x800050, 0},
               {0x921204, 0}, {0x92133C, 0}, {0xAC1050, 0}, {0xE00900, 0}, {0xE0093C, 0}, {0x80001E, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.offset);
    clearLog();
    EXPECT_EQ(writeRegister(client.dc, c.offset, 0x5A5A5A5A), int(c.answer));
    if (c.answer) {
      EXPECT_EQ(dmaValuesAt(c.offset), std::vector<uint32_t>{0x5A5A5A5A});
      EXPECT_EQ(cpuValuesAt(c.offset), std::vector<uint32_t>{});
    } else {
      EXPECT_EQ(writes(), std::vector<RegWrite>{});
    }
  }
  const EscWriteRegister write{0xA0084C, 1};
  EXPECT_EQ(ExtEscape(client.dc, ESC_WRITE_REGISTER, sizeof write - 1, reinterpret_cast<LPCSTR>(&write), 0, nullptr),
            0);
}

// A register write of the attacker while the board runs the victim's
// context: a run of pixels along the attacker's bottom row, one register a
// write. Each lands in the attacker's own context, clipped to its own
// window; the victim's window, where the run would land through the
// victim's origin and clip, keeps every plane.
TEST_F(KctxOverlap, RegisterWritesLandInTheCallersOwnContextAndWindow) {
  as(kVictim);
  ASSERT_EQ(clearAll(victim_), 1);
  const uint32_t victimId = boardOwner();
  as(kAttacker);
  clearLog();
  const uint32_t colour = 0x00FF0001;
  const std::vector<uint32_t> words = fillBottomRow(colour, 200);
  for (size_t i = 0; i < words.size(); i += 2)
    EXPECT_EQ(writeRegister(attacker_.dc, words[i] & BOARD_PACKET_ADDRESS_MASK, words[i + 1]), 1) << i;
  const uint32_t attackerId = boardOwner();
  EXPECT_NE(attackerId, victimId);
  const std::vector<uint32_t> owners = ownersOfWrites(BOARD_REG_STREAM_PIXEL_NEXT);
  EXPECT_EQ(owners, std::vector<uint32_t>(199, attackerId));
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 50, 189), colour);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 95, 189), colour); // the last before the victim's frame
  EXPECT_TRUE(planes(victimRect_) == before_);
}

// A process with no context of its own (only the desktop's device context)
// writes no register, whoever's context the board runs.
TEST_F(KctxOverlap, AProcessWithoutAContextWritesNoRegister) {
  constexpr DWORD kIntruder = 4;
  as(kVictim);
  ASSERT_EQ(clearAll(victim_), 1);
  as(kIntruder);
  HDC desktop = GetDC(nullptr);
  clearLog();
  const std::vector<uint32_t> words = fillBottomRow(0x00FF0002, 20);
  for (size_t i = 0; i < words.size(); i += 2)
    EXPECT_EQ(writeRegister(desktop, words[i] & BOARD_PACKET_ADDRESS_MASK, words[i + 1]), 0) << i;
  ReleaseDC(nullptr, desktop);
  EXPECT_EQ(writes(), std::vector<RegWrite>{});
  EXPECT_TRUE(planes(victimRect_) == before_);
  as(1);
  eng_endProcess(kIntruder);
}

// Every sub-command sent by the attacker naming the victim's context, through
// its own device context and through the victim's, is refused and changes
// nothing of the victim's: its pixels, its window's buffers, and its context
// (window, scissor, life), which the victim's next clear shows. The
// texture-memory rows act for the sender's process alone whatever the
// record's context (the texture isolation tests hold them).
TEST_F(KctxOverlap, RecordsNamingAnotherProcesssContextAreRefused) {
  const BufferState state = bufferState(victim_.window);
  const std::vector<uint32_t> clip = clipRegisters();
  as(kAttacker);
  for (uint32_t s = OGLCMD_FIRST; s <= OGLCMD_LAST; ++s) {
    const OglCmdInfo *info = oglCmdInfo(s);
    if (!info || (s >= OGLCMD_TEXTURE_INIT && s != OGLCMD_TEXTURE_COPY_SUBIMAGE))
      continue;
    for (HDC dc : {attacker_.dc, victim_.dc}) {
      SCOPED_TRACE(testing::Message() << info->name << (dc == victim_.dc ? " through the victim's" : ""));
      std::vector<uint8_t> record(info->inBytes, 0);
      OglCmdHeader header{};
      header.subCommand = s;
      header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
      header.contextHandle = victim_.handle;
      std::memcpy(record.data(), &header, sizeof header);
      // A scissor that would hide the whole window, were it taken.
      if (s == OGLCMD_SET_SCISSOR_ENABLE)
        record[sizeof(OglCmdHeader)] = 1;
      std::vector<uint8_t> output(std::max<uint32_t>(info->outBytes, 16), 0xCC);
      clearLog();
      EXPECT_EQ(command(record.data(), int(record.size()), output.data(), int(output.size()), dc), 0);
      EXPECT_EQ(output, std::vector<uint8_t>(output.size(), 0xCC));
      EXPECT_EQ(writes(), std::vector<RegWrite>{});
    }
  }
  EXPECT_TRUE(planes(victimRect_) == before_);
  EXPECT_EQ(bufferState(victim_.window), state);
  EXPECT_EQ(clipRegisters(), clip);

  // The victim's context still clears its own window, whole.
  as(kVictim);
  victim_.record->clearColourWord = 0x00123456;
  ASSERT_EQ(clearAll(victim_), 1);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 100, 150), 0x123456u);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 299, 299), 0x123456u);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 50, 100), 0x102030u);
}

// An attachment takes only a window the module set up for the sender: the
// flag left clear, the desktop's device context and the victim's each
// answer 0, and the attacker's context keeps drawing into its own window.
TEST_F(KctxOverlap, AnAttachmentNeedsAWindowOfTheSendersOwn) {
  as(kAttacker);
  HDC desktop = GetDC(nullptr);
  const struct {
    HDC dc;
    uint32_t flags;
  } attachments[] = {{attacker_.dc, 0}, {desktop, OGLCMD_FLAG_WINDOW_OBJECT}, {victim_.dc, OGLCMD_FLAG_WINDOW_OBJECT}};
  uint32_t colour = 0x00400001;
  for (const auto &a : attachments) {
    SCOPED_TRACE(&a - attachments);
    OglCmdHeader attach{};
    attach.subCommand = OGLCMD_ATTACH_WINDOW;
    attach.flags = a.flags;
    attach.contextHandle = attacker_.handle;
    EXPECT_EQ(command(attach, nullptr, 0, a.dc), 0);
    attacker_.record->clearColourWord = colour;
    EXPECT_EQ(clearAll(attacker_), 1);
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 50, 100), colour);
    ++colour;
  }
  ReleaseDC(nullptr, desktop);
  EXPECT_TRUE(planes(victimRect_) == before_);
}

// The clip registers are the board's, not a context's: a context whose
// window is gone, locked after the victim's, would draw through the
// victim's clip and origin unless its lock loads a clip of its own. It
// loads one that passes nothing.
TEST_F(KctxOverlap, AContextWhoseWindowIsGoneDrawsNowhere) {
  as(kAttacker);
  uint32_t *const buffer = pairBuffer(attacker_.handle, 0);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(DestroyWindow(attacker_.window));
  as(kVictim);
  ASSERT_EQ(clearAll(victim_), 1);
  before_ = planes(victimRect_);
  as(kAttacker);
  const std::vector<uint32_t> words = fillBottomRow(0x00FF0003, 200);
  std::copy(words.begin(), words.end(), buffer);
  HDC desktop = GetDC(nullptr);
  clearLog();
  EXPECT_EQ(submit(attacker_.handle, buffer, uint32_t(words.size() * 4), desktop), 1);
  ReleaseDC(nullptr, desktop);
  EXPECT_TRUE(planes(victimRect_) == before_);
  EXPECT_EQ(dmaValuesAt(BOARD_REG_STREAM_CLIP_RECT_ENABLES), std::vector<uint32_t>{0x20003});
  EXPECT_EQ(dmaValuesAt(BOARD_REG_SCREEN_MAX), std::vector<uint32_t>{0});
}

} // namespace
