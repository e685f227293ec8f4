// Register reads through the escapes on the booted kernel side, with two
// processes whose contexts hold registers of their own: a read names no
// context (ESC_READ_REGISTER, and the register-reading sub-commands sent
// with handle 0), so it reads the caller's context bound last, switched in
// first, whoever's context the board ran; a caller with no context is
// refused; the ports whose reads hand out pixels are never read for a
// client; and the small read handlers (occlusion poll, state snapshot) on
// the caller's context.
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "board_registers.h"
#include "kctx/kctx_fixture.h"

namespace {

constexpr DWORD kVictim = 2, kAttacker = 3, kIntruder = 4;

// What each context loads: its fog colour and its current colour (red
// component; the rest 0, alpha 1).
struct Loaded {
  uint32_t fog;
  float red;
};
constexpr Loaded kVictimValues{0x00A1B2C3, 0.75f}, kAttackerValues{0x00102030, 0.25f};

// The words a register read gets back: the fog colour and the current
// colour's red component, as the board holds them.
struct ReadBack {
  int answer = -1;
  uint32_t fog = 0xEEEEEEEE, red = 0xEEEEEEEE;
  bool fogRead = true; // the snapshot holds no fog colour
};

struct Client {
  HWND window = nullptr;
  HDC dc = nullptr;
  std::unique_ptr<DsmPrivateContext> record;
  uint32_t handle = 0;
  uint32_t hardwareId = 0;
};

class KdsmRegisterReads : public KctxBoot {
protected:
  void SetUp() override {
    boot();
    attacker_ = open(kAttacker, 300, 100, kAttackerValues);
    victim_ = open(kVictim, 20, 100, kVictimValues);
    ASSERT_NE(attacker_.hardwareId, victim_.hardwareId);
  }
  void TearDown() override {
    as(1);
    for (DWORD pid : {kIntruder, kAttacker, kVictim})
      eng_endProcess(pid);
    KctxBoot::TearDown();
  }
  static void as(DWORD pid) { win32_setCurrentProcessId(pid); }
  uint32_t boardOwner() { return *module().service.ownerId; }

  // A window of process pid with a context attached that loads `values`.
  Client open(DWORD pid, int x, int y, const Loaded &values) {
    as(pid);
    Client c;
    c.window = openWindow(x, y, 120, 80);
    c.dc = dcs_.back();
    c.record = newPrivateContext();
    c.handle = createContext(c.record.get(), c.dc);
    EXPECT_NE(c.handle, 0u);
    load(c, values);
    c.hardwareId = boardOwner();
    return c;
  }
  void load(const Client &c, const Loaded &values) {
    const std::vector<uint32_t> words = {packetHeader(1, BOARD_REG_FOG_COLOUR), values.fog,
                                         packetHeader(4, BOARD_REG_COLOUR4),    std::bit_cast<uint32_t>(values.red),
                                         0,                                     0,
                                         std::bit_cast<uint32_t>(1.0f)};
    EXPECT_EQ(submitPair(c.handle, words), 1);
  }
  // The victim draws: the board runs its context.
  void victimDraws() {
    as(kVictim);
    load(victim_, kVictimValues);
    ASSERT_EQ(boardOwner(), victim_.hardwareId);
  }

  static int readEscape(HDC dc, uint32_t offset, uint32_t *word) {
    return ExtEscape(dc, ESC_READ_REGISTER, sizeof offset, reinterpret_cast<LPCSTR>(&offset), sizeof *word,
                     reinterpret_cast<LPSTR>(word));
  }
  int readCommand(HDC dc, uint32_t handle, uint32_t offset, uint32_t *word) {
    OglCmdWord record{{OGLCMD_READ_REGISTER, 0, 0, 0, handle}, offset};
    OglCmdWord out{{0, 0, 0, 0, 0}, *word};
    const int answer = command(record, &out, sizeof out, dc);
    *word = out.value;
    return answer;
  }

  // The read routes, each through a device context of the caller's.
  ReadBack byEscape(HDC dc) {
    ReadBack r;
    r.answer = readEscape(dc, BOARD_REG_FOG_COLOUR, &r.fog);
    if (r.answer == 1)
      r.answer = readEscape(dc, BOARD_REG_COLOUR_STATE, &r.red);
    return r;
  }
  ReadBack bySubCommand(HDC dc, uint32_t handle) {
    ReadBack r;
    r.answer = readCommand(dc, handle, BOARD_REG_FOG_COLOUR, &r.fog);
    if (r.answer == 1)
      r.answer = readCommand(dc, handle, BOARD_REG_COLOUR_STATE, &r.red);
    return r;
  }
  ReadBack bySnapshot(HDC dc, uint32_t handle) {
    snapshot_.fill(0xEEEEEEEE);
    OglCmdGetStateRegisters record{{OGLCMD_GET_STATE_REGISTERS, 0, 0, 0, handle},
                                   reinterpret_cast<uintptr_t>(snapshot_.data())};
    ReadBack r;
    r.answer = command(record, nullptr, 0, dc);
    r.red = snapshot_[3]; // word 3: the current colour's red
    r.fogRead = false;
    return r;
  }

  struct Route {
    const char *name;
    std::function<ReadBack(const Client &)> read;
  };
  std::vector<Route> routes() {
    return {{"ESC_READ_REGISTER", [this](const Client &c) { return byEscape(c.dc); }},
            {"OGLCMD_READ_REGISTER naming no context", [this](const Client &c) { return bySubCommand(c.dc, 0); }},
            {"OGLCMD_READ_REGISTER naming its own context",
             [this](const Client &c) { return bySubCommand(c.dc, c.handle); }},
            {"OGLCMD_GET_STATE_REGISTERS naming no context", [this](const Client &c) { return bySnapshot(c.dc, 0); }},
            {"OGLCMD_GET_STATE_REGISTERS naming its own context",
             [this](const Client &c) { return bySnapshot(c.dc, c.handle); }}};
  }

  Client attacker_, victim_;
  std::array<uint32_t, 43> snapshot_{};
};

// The attacker reads right after the victim drew, the board running the
// victim's context: every route gets the attacker's own values, the board
// runs the attacker's context afterwards, and the victim reads its own
// values after that.
TEST_F(KdsmRegisterReads, ReadsNamingNoContextReadTheCallersOwnContext) {
  // A read of `reader` (process pid) gets its own values, and leaves its
  // context on the board.
  const auto readsOwn = [this](const Route &route, DWORD pid, const Client &reader, const Loaded &own) {
    as(pid);
    const ReadBack r = route.read(reader);
    EXPECT_EQ(r.answer, 1);
    if (r.fogRead) {
      EXPECT_EQ(r.fog, own.fog);
    }
    EXPECT_EQ(r.red, std::bit_cast<uint32_t>(own.red));
    EXPECT_EQ(boardOwner(), reader.hardwareId);
  };
  for (const Route &route : routes()) {
    SCOPED_TRACE(route.name);
    victimDraws();
    readsOwn(route, kAttacker, attacker_, kAttackerValues);
    readsOwn(route, kVictim, victim_, kVictimValues);
  }
}

// A process with no context of its own, through the desktop's device
// context and through a window of its own without a context, is refused
// every register read: the answer 0, its output and snapshot untouched,
// nothing written to the board, the victim's context left on it. Only the
// board's model word and status, which hold nothing of any process,
// answer (the device module probes the texture chip before its first
// context, the display properties read the model with none).
TEST_F(KdsmRegisterReads, ACallerWithoutAContextIsRefused) {
  as(kIntruder);
  HDC desktop = GetDC(nullptr);
  openWindow(300, 300, 60, 40);
  HDC ownWindow = dcs_.back();
  for (HDC dc : {desktop, ownWindow}) {
    SCOPED_TRACE(dc == desktop ? "the desktop's device context" : "a window of its own");
    victimDraws();
    as(kIntruder);
    clearLog();
    const Client intruder{nullptr, dc, nullptr, 0, 0};
    for (const Route &route : routes()) {
      if (std::strstr(route.name, "its own context"))
        continue;
      SCOPED_TRACE(route.name);
      const ReadBack r = route.read(intruder);
      EXPECT_EQ(r.answer, 0);
      EXPECT_EQ(r.red, 0xEEEEEEEEu);
    }
    EXPECT_EQ(byEscape(dc).fog, 0xEEEEEEEEu);
    EXPECT_EQ(bySubCommand(dc, 0).fog, 0xEEEEEEEEu);
    OglCmdWord poll{{OGLCMD_QUERY_OCCLUSION, 0, 0, 0, 0}, 2};
    OglCmdWord polled{{0, 0, 0, 0, 0}, 0xEEEEEEEE};
    EXPECT_EQ(command(poll, &polled, sizeof polled, dc), 0);
    EXPECT_EQ(polled.value, 0xEEEEEEEEu);
    EXPECT_EQ(writes(), std::vector<RegWrite>{});
    EXPECT_EQ(boardOwner(), victim_.hardwareId);

    uint32_t word = 0;
    EXPECT_EQ(readEscape(dc, 0, &word), 1);
    EXPECT_EQ(word, BOARD_ID_WORD_FOUR_CHIP);
    EXPECT_EQ(readEscape(dc, BOARD_REG_BOARD_STATUS, &word), 1);
    EXPECT_EQ(word, board_read(board_, BOARD_REG_BOARD_STATUS, BOARD_SOURCE_CPU));
  }
  ReleaseDC(nullptr, desktop);
}

// The read-back queue holding the victim's pixels (a frame-buffer read the
// kernel set up for the victim), and the texel port: a client with a
// context of its own reads neither, by the escape or the sub-command, and
// takes nothing off the queue.
TEST_F(KdsmRegisterReads, PixelPortsAreNeverReadForAClient) {
  constexpr uint32_t kVictimPixel = 0x00C0FFEE;
  victimDraws();
  for (BoardPlane plane : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1})
    for (uint32_t x = 30; x < 34; ++x)
      board_setPixel(board_, plane, x, 120, kVictimPixel);
  board_write(board_, BOARD_REG_SRC_MODE, 0x4000, BOARD_SOURCE_CPU);
  board_write(board_, BOARD_REG_READ_MODE, 0, BOARD_SOURCE_CPU);
  board_write(board_, BOARD_REG_READ_SIZE, 4u << 16 | 1, BOARD_SOURCE_CPU);
  board_write(board_, BOARD_REG_READ_START, 30u << 16 | 120, BOARD_SOURCE_CPU);

  as(kAttacker);
  for (uint32_t port : {BOARD_REG_READBACK, BOARD_REG_TEX_DATA}) {
    SCOPED_TRACE(testing::Message() << std::hex << port);
    uint32_t word = 0xEEEEEEEE;
    EXPECT_EQ(readEscape(attacker_.dc, port, &word), 0);
    EXPECT_EQ(readCommand(attacker_.dc, 0, port, &word), 0);
    EXPECT_EQ(readCommand(attacker_.dc, attacker_.handle, port, &word), 0);
    EXPECT_EQ(word, 0xEEEEEEEEu);
  }
  // Every pixel is still queued.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(board_read(board_, BOARD_REG_READBACK, BOARD_SOURCE_CPU), kVictimPixel) << i;
}

// The occlusion poll of a record naming no context runs on the caller's
// own: the board runs its context, the chips are polled (at most eight) and
// the drawing state it sets up is restored from the read-back copies.
TEST_F(KdsmRegisterReads, OcclusionPollsTheCallersContextAtMostEightChips) {
  struct ChipPoll {
    uint32_t selected = 0;
    std::vector<uint32_t> selects;
  } poll;
  board_setHooks(
      board_,
      [](void *context, Board *, uint32_t address, uint32_t *value) {
        if (address != BOARD_REG_OCCLUSION_COUNT)
          return false;
        *value = 1u << static_cast<ChipPoll *>(context)->selected;
        return true;
      },
      [](void *context, Board *, uint32_t address, uint32_t value) {
        if (address == BOARD_REG_OCCLUSION_SELECT) {
          static_cast<ChipPoll *>(context)->selected = value;
          static_cast<ChipPoll *>(context)->selects.push_back(value);
        }
        return false;
      },
      &poll);
  const struct {
    uint32_t count, result, polls;
  } cases[] = {{2, 0x3, 2}, {0, 0, 0}, {8, 0xFF, 8}, {100, 0xFF, 8}, {0xFFFFFFFF, 0xFF, 8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    victimDraws();
    as(kAttacker);
    poll.selects.clear();
    clearLog();
    OglCmdWord record{{OGLCMD_QUERY_OCCLUSION, 0, 0, 0, 0}, c.count};
    OglCmdWord out{{0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC}, 0};
    ASSERT_EQ(command(record, &out, sizeof out, attacker_.dc), 1);
    EXPECT_EQ(out.value, c.result);
    EXPECT_EQ(poll.selects.size(), c.polls);
    EXPECT_EQ(boardOwner(), attacker_.hardwareId);
    // Only the word after the header is written.
    EXPECT_EQ(out.header.subCommand, 0xCCCCCCCCu);
    EXPECT_EQ(out.header.contextHandle, 0xCCCCCCCCu);
    std::vector<RegWrite> tail;
    for (const RegWrite &w : writes())
      if (w.address == BOARD_REG_OCCLUSION_START || w.address == BOARD_REG_OCCLUSION_COUNT)
        tail.push_back(w);
    EXPECT_EQ(tail, (std::vector<RegWrite>{{BOARD_REG_OCCLUSION_START, 0xFF, BOARD_SOURCE_CPU},
                                           {BOARD_REG_OCCLUSION_COUNT, 0, BOARD_SOURCE_CPU}}));
  }
  board_setHooks(board_, nullptr, nullptr, nullptr);
}

TEST_F(KdsmRegisterReads, OcclusionSavesAndRestoresTheCallersDrawingState) {
  as(kAttacker);
  load(attacker_, kAttackerValues);
  // (The window origin is the lock's: it loads the caller's.)
  const std::vector<RegWrite> state = {{0xAC1004, 0x1004, BOARD_SOURCE_CPU},
                                       {0xA00858, 0x858, BOARD_SOURCE_CPU},
                                       {0xA0080C, 0x80C, BOARD_SOURCE_CPU},
                                       {0xA00808, 0x808, BOARD_SOURCE_CPU},
                                       {0xA00404, 0x404, BOARD_SOURCE_CPU}};
  for (const RegWrite &w : state)
    board_write(board_, w.address, w.value, BOARD_SOURCE_CPU);
  clearLog();
  OglCmdWord record{{OGLCMD_QUERY_OCCLUSION, 0, 0, 0, 0}, 2};
  OglCmdWord out{};
  ASSERT_EQ(command(record, &out, sizeof out, attacker_.dc), 1);
  const std::vector<uint32_t> origins = dmaValuesAt(BOARD_REG_WINDOW_ORIGIN);
  ASSERT_FALSE(origins.empty()) << "the lock loads the caller's window origin";
  std::vector<RegWrite> cpu;
  for (const RegWrite &w : writes())
    if (w.source == BOARD_SOURCE_CPU && w.address != BOARD_REG_OCCLUSION_SELECT)
      cpu.push_back(w);
  const auto at = [](uint32_t address, uint32_t value) { return RegWrite{address, value, BOARD_SOURCE_CPU}; };
  const std::vector<RegWrite> expected = {
      at(0xAC1004, 0xFF00FF00), at(0xA00818, 0),        at(0xA00858, 0x50),      at(0xA0080C, 0),
      at(0xA00808, 0),          at(0xA00404, 0),        at(0xB3C000, 0x8000000), at(0xB3C008, 0x20002),
      at(0xB3CC10, 0),          at(0xAC1004, 0x1004),   at(0xA00818, origins.back()),     at(0xA00858, 0x858),
      at(0xA0080C, 0x80C),      at(0xA00808, 0x808),    at(0xA00404, 0x404),     at(0xD22000, 0xFF),
      at(0xD2201C, 0)};
  EXPECT_EQ(cpu, expected);
}

// The snapshot copies the caller's geometry state registers in order.
TEST_F(KdsmRegisterReads, StateSnapshotCopiesTheGeometryRegistersInOrder) {
  std::vector<uint32_t> order = {0xEE2318, 0xEE2354, 0xEE2358, 0xEE220C, 0xEE2210, 0xEE2214, 0xEE2218,
                                 0xEE2200, 0xEE2204, 0xEE2208};
  for (uint32_t a = 0xEE221C; a <= 0xEE222C; a += 4)
    order.push_back(a);
  for (uint32_t a = 0xEE2000; a <= 0xEE2034; a += 4)
    order.push_back(a);
  for (uint32_t a = 0xEE2040; a <= 0xEE2074; a += 4)
    order.push_back(a);
  ASSERT_EQ(order.size(), 43u);
  as(kAttacker);
  load(attacker_, kAttackerValues);
  for (size_t i = 0; i < order.size(); ++i)
    board_write(board_, order[i], 0x1000 + uint32_t(i), BOARD_SOURCE_CPU);
  victimDraws();
  as(kAttacker);
  ASSERT_EQ(bySnapshot(attacker_.dc, 0).answer, 1);
  for (uint32_t i = 0; i < 43; ++i)
    EXPECT_EQ(snapshot_[i], 0x1000 + i) << i;
}

// A snapshot address the caller cannot write ends the handler: nothing is
// written there, and the escape answers 1 as its row says.
TEST_F(KdsmRegisterReads, UnsecurableSnapshotAddressesEndTheHandlerWithoutEffect) {
  uint8_t *pool = static_cast<uint8_t *>(EngAllocMem(FL_ZERO_MEMORY, 512, DRV_POOL_TAG));
  ASSERT_NE(pool, nullptr);
  uint8_t *const space = board_space(board_);
  const uintptr_t bad[] = {0, 8, reinterpret_cast<uintptr_t>(pool), reinterpret_cast<uintptr_t>(space),
                           reinterpret_cast<uintptr_t>(space + 0x400000), ~uintptr_t(0) - 16};
  as(kAttacker);
  for (uintptr_t address : bad) {
    SCOPED_TRACE(testing::Message() << std::hex << address);
    OglCmdGetStateRegisters record{{OGLCMD_GET_STATE_REGISTERS, 0, 0, 0, 0}, address};
    EXPECT_EQ(command(record, nullptr, 0, attacker_.dc), 1);
  }
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(pool[i], 0) << i;
  EngFreeMem(pool);
}

} // namespace
