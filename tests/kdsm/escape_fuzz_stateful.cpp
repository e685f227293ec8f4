/*
 * Turns a byte string into a run of escapes and GDI calls by two simulated processes and checks
 * that neither changes what the other keeps. setUp() boots the engine once and lists the registers
 * to aim at; run() then plays the cases, and tearDown() shuts the engine down. A case first builds
 * windows and contexts for both processes, then makes up to 24 calls, comparing snapshots of the
 * other process from before and after. It ends both processes and expects the module to hold
 * nothing of theirs. The board, the module and the process id counter carry over between cases.
 */
#include "escape_fuzz_stateful.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "board/board.h"
#include "boardsvc/boardsvc.h"
#include "drv_board.h"
#include "dsm_private_context.h"
#include "engine/boot.h"
#include "kdsm_objects.h"
#include "kernel_owned_registers.h"
#include "ogl_escape.h"
#include "support/temp_registry.h"
#include "win32/win32.h"

namespace {

// The first case's two processes; each case after takes two new ids, as an
// ended process's id is served nothing more.
constexpr DWORD kFirstPid = 2;
constexpr int kMaxCalls = 24;

class ByteReader {
public:
  ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  // Zeros after the end let a short case still build both processes in full.
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Low byte first: the bytes 01 02 00 00 make 0x201.
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
      w |= uint32_t(byte()) << (8 * i);
    return w;
  }
  int32_t coordinate() { // mostly within a window, sometimes beside it, sometimes far out
    // The first byte picks the spread: below 160 gives -8 to 39, below 232 gives -32 to 223, and
    // the rest any 32-bit value.
    const uint8_t kind = byte();
    return kind < 160 ? int32_t(byte() % 48) - 8 : kind < 232 ? int32_t(byte()) - 32 : int32_t(word());
  }
  // The list must not be empty, since its size is the divisor. The result refers into the list, so
  // a caller passing a temporary has to copy the value within the same expression.
  template <typename T> const T &pick(const std::vector<T> &from) { return from[byte() % from.size()]; }

private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

} // namespace

// The case's objects (named, for the fuzzer's state).
namespace kdsm_stateful_fuzz {

struct Window {
  HWND hwnd = nullptr;
  HDC dc = nullptr;
};
struct Context {
  // Held by pointer because the module is given the record's address: the record must stay put
  // while the contexts vector grows.
  std::unique_ptr<DsmPrivateContext> record;
  uint32_t handle = 0;
};
struct Process {
  DWORD pid = 0;
  std::vector<Window> windows;
  std::vector<Context> contexts;
};

// What a process keeps that another must never change.
struct Kept {
  // Kept apart from the words because a window move may rightly change another window's pixels,
  // while its words must still match.
  std::vector<uint32_t> pixels;
  std::vector<uint64_t> windowWords;
  // Vectors of different length differ, so a visible region that grew or shrank counts as a
  // change.
  bool operator==(const Kept &) const = default;
};

} // namespace kdsm_stateful_fuzz

namespace {

using namespace kdsm_stateful_fuzz;

// The multiplier is odd, so a step can be undone modulo 2^64 and changing a single word always
// changes the result. The order of the words counts too.
uint64_t hashWords(const uint32_t *words, size_t count) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i)
    h = (h ^ words[i]) * 1099511628211ull;
  return h;
}

void as(DWORD pid) { win32_setCurrentProcessId(pid); }

// The count sits in bits 27 to 31 and the address below it: one word for 0xA00858 gives
// 0x08A00858.
uint32_t packetHeader(uint32_t count, uint32_t address) { return count << 27 | address; }

} // namespace

using namespace kdsm_stateful_fuzz;

struct KdsmStatefulFuzzer::State {
  std::unique_ptr<lark_test::TempRegistry> registry;
  Board *board = nullptr;
  DrvModulePrivate *module = nullptr;
  Process processes[2];
  // Goes on counting over the cases: the first uses 2 and 3, the next 4 and 5.
  DWORD nextPid = kFirstPid;
  std::vector<uint32_t> registers; // packet and register-escape targets
  std::vector<uint32_t> words;     // the copy path's client stream

  Kept kept(const Process &p) const {
    Kept k;
    for (const Window &w : p.windows) {
      RECT rects[64];
      // Capped so that the loop stays inside rects whatever count comes back; a count of 0 adds no
      // pixels.
      const int n = std::min(win32_getVisibleRegion(w.hwnd, rects, 64), 64);
      // The clip-mask plane is the kernel's scratch for whichever context
      // is bound, reloaded at every bind; every other plane is the window's.
      for (int i = 0; i < n; ++i)
        for (BoardPlane plane : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_DEPTH, BOARD_PLANE_STENCIL,
                                 BOARD_PLANE_WINDOW_ID, BOARD_PLANE_OVERLAY})
          for (LONG y = rects[i].top; y < rects[i].bottom; ++y)
            for (LONG x = rects[i].left; x < rects[i].right; ++x)
              k.pixels.push_back(board_pixel(board, plane, uint32_t(x), uint32_t(y)));
      // A window without an object gives two zeros and no record words, so setting one up later
      // also shows as a change.
      WNDOBJ *object = eng_windowObject(w.hwnd);
      k.windowWords.push_back(reinterpret_cast<uintptr_t>(object));
      k.windowWords.push_back(object ? eng_windowObjectOwner(object) : 0);
      if (const KdsmWindow *r = object ? static_cast<const KdsmWindow *>(object->pvConsumer) : nullptr) {
        // The buffer is looked up only for a nonzero ID; otherwise 0 takes its place and the
        // number of words stays the same.
        const uint64_t id = r->ownWindowId ? board_windowIdBuffer(board, r->ownWindowId) : 0;
        for (uint64_t word : {uint64_t(r->frontIndex), uint64_t(r->drawSelect), uint64_t(r->windowId), id,
                              uint64_t(r->damageValid), uint64_t(uint32_t(r->damageX)), uint64_t(r->pixelFormat),
                              hashWords(r->overlayPalette, 256)})
          k.windowWords.push_back(word);
      }
    }
    for (const Context &c : p.contexts)
      k.windowWords.push_back(eng_driverObjectOwner(reinterpret_cast<HDRVOBJ>(uintptr_t(c.handle))));
    return k;
  }
};

bool KdsmStatefulFuzzer::setUp(std::string *error) {
  state_ = new State;
  State &s = *state_;
  s.registry = std::make_unique<lark_test::TempRegistry>();
  // Written before eng_boot(), so that the setting is there when the driver starts.
  s.registry->setDriverSetting("CdBufferSize", "65536");
  // Process 1 does the set-up and the clean-up; the cases' own ids start at 2.
  as(1);
  EngBootOptions options{};
  if (!eng_boot(&options)) {
    *error = "eng_boot";
    return false;
  }
  const DrvPdev *device = reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev);
  s.board = board_fromAddress(device->boardRecord->block.registerWindow, 4);
  HDC desktop = GetDC(nullptr);
  DescribePixelFormat(desktop, 1, 0, nullptr); // loads the kernel module
  ReleaseDC(nullptr, desktop);
  // Read only after the DescribePixelFormat call above, as that is what loads the module.
  s.module = device->boardRecord->block.modulePrivate;
  if (!s.board || !s.module) {
    *error = "no board or kernel module";
    return false;
  }
  // The checks look at writes alone, so leaving reads out keeps room in the limited log.
  board_setLogReads(s.board, false);
  board_setLogLimit(s.board, size_t(1) << 16);

  // Every address of every kernel-owned register, their neighbours, the
  // lower aperture, and the registers of fills and copies.
  for (const KernelOwnedRange &range : kKernelOwnedRegisters) {
    for (uint32_t a = range.first; a <= range.last; a += 4) {
      uint32_t aliases[BOARD_MAX_ALIASES];
      const unsigned n = boardRegisterAliases(a, aliases);
      s.registers.insert(s.registers.end(), aliases, aliases + n);
    }
    s.registers.insert(s.registers.end(), {range.first - 4, range.last + 4});
  }
  s.registers.insert(s.registers.end(), {0u, 4u, 0x100000u, 0x249000u, 0x3FFFFCu, 0x400000u, 0xA00858u, 0xA00804u,
                                         0xA00808u, 0xA0080Cu, 0xA0084Cu, 0xA0083Cu, 0xB20000u, 0xB24800u, 0x921110u,
                                         0xCB0008u, 0xE00404u, 0xA00404u, 0xAC1024u, 0x921120u});
  // The copies: their sizes and sources, and every register that starts one
  // (copies obey the submitting context's clip as fills do).
  s.registers.insert(s.registers.end(), {BOARD_REG_COPY_SOURCE, BOARD_REG_READ_SIZE, BOARD_REG_COPY_SIZE,
                                         BOARD_REG_COPY_START, BOARD_REG_MOVE_SIZE, BOARD_REG_READ_START});
  eng_resetCounters();
  return true;
}

void KdsmStatefulFuzzer::tearDown() {
  if (!state_)
    return;
  // May also follow a setUp() that failed, so the engine need not be up. The State goes last,
  // since it owns the registry the engine ran on.
  as(1);
  if (eng_booted())
    eng_shutdown();
  delete state_;
  state_ = nullptr;
}

bool KdsmStatefulFuzzer::run(const uint8_t *data, size_t size, std::string *failure) {
  State &s = *state_;
  ByteReader in(data, size);
  std::string what;
  // Keeps the first text only, so a later check cannot hide the cause. The loop of calls ends at
  // the first failure, but the clean-up below it still runs, so the next case does not inherit
  // this one's processes.
  const auto fail = [&](const std::string &text) {
    if (what.empty())
      what = text;
    return false;
  };

  // Copy swaps or exchange swaps for the windows set up in this case.
  s.registry->setDriverSetting("FastBufferSwaps", in.byte() & 1 ? "TRUE" : "FALSE");
  s.registry->setDriverSetting("NoTearing", in.byte() & 1 ? "TRUE" : "FALSE");

  // The two processes' windows and contexts.
  for (int p = 0; p < 2; ++p) {
    Process &proc = s.processes[p];
    proc = Process{};
    proc.pid = s.nextPid++;
    as(proc.pid);
    const int windows = 1 + in.byte() % 2;
    for (int i = 0; i < windows; ++i) {
      // Left and top lie between -16 and 143 and the sizes between 8 and 71, so the windows crowd
      // into one corner, where they can overlap and stick out past the screen's edge.
      int x = int(in.byte() % 160) - 16, y = int(in.byte() % 160) - 16;
      int w = 8 + in.byte() % 64, h = 8 + in.byte() % 64;
      switch (in.byte() % 16) {
      case 0: h = 2100; break; // taller than the planes and the pixel port
      case 1: w = 2200, x = -300; break;
      case 2: y = 700; break; // reaching below the screen
      default: break;
      }
      Window win;
      win.hwnd = win32_createWindow("fuzz", x, y, w, h, TRUE);
      win.dc = GetDC(win.hwnd);
      // A count of 0 or less must not reach the modulo, so format 1 is taken then.
      const int formats = DescribePixelFormat(win.dc, 1, 0, nullptr);
      SetPixelFormat(win.dc, formats > 0 ? 1 + in.byte() % formats : 1, nullptr);
      proc.windows.push_back(win);
    }
    const int contexts = 1 + in.byte() % 2;
    for (int i = 0; i < contexts; ++i) {
      Context c;
      c.record = std::make_unique<DsmPrivateContext>();
      DsmPrivateContext &r = *c.record;
      r.writeEnableWord = 0xD1;
      // Both words get the same value, with the pick from bit 16 up and two chosen bits at 14 and
      // 15: 5 with 0x4 gives 0x54000.
      r.drawBufferWord = r.readBufferWord = uint32_t(in.pick(std::vector<uint32_t>{4, 5, 7})) << 16 |
                                           uint32_t(in.byte() & 0xC) << 12;
      r.fragmentControl = in.byte() & 7;
      r.colourMask = r.drawBufferEnable = 0xFFFFFFFF;
      r.colourMode = 1 + in.byte() % 3;
      r.clearColourWord = in.word();
      r.clearDepthWord = in.word();
      r.clearStencilWord = in.byte();
      const Window &w = proc.windows[in.byte() % proc.windows.size()];
      OglCmdCreateContext create{};
      create.header.subCommand = OGLCMD_CREATE_CONTEXT;
      const uintptr_t address = reinterpret_cast<uintptr_t>(c.record.get());
      // One address serves for all four pointers; it has to stay valid until the process has
      // ended.
      create.diPublicContext = create.dsmPrivateContext = create.dsmPublicContext = create.oglContext = address;
      OglContextHandleOut out{};
      ExtEscape(w.dc, OPENGL_CMD, sizeof create, reinterpret_cast<LPCSTR>(&create), sizeof out,
                reinterpret_cast<LPSTR>(&out));
      c.handle = out.handle;
      // Attached at once, so that the calls start with the context tied to a window of its own
      // process.
      OglCmdHeader attach{};
      attach.subCommand = OGLCMD_ATTACH_WINDOW;
      attach.flags = OGLCMD_FLAG_WINDOW_OBJECT;
      attach.contextHandle = c.handle;
      ExtEscape(w.dc, OPENGL_CMD, sizeof attach, reinterpret_cast<LPCSTR>(&attach), 0, nullptr);
      proc.contexts.push_back(std::move(c));
    }
  }

  // The counter is not reset between cases, so the check below compares with its value here, not
  // with 0.
  const ULONG violations = eng_secureViolations();
  for (int call = 0; call < kMaxCalls && !in.done() && what.empty(); ++call) {
    const int me = in.byte() & 1;
    Process &self = s.processes[me];
    const Process &other = s.processes[1 - me];
    as(self.pid);
    // A device context and a context of either process, or a stray handle.
    const bool foreignWindow = (in.byte() & 3) == 0;
    const Process &windowOwner = foreignWindow ? other : self;
    const Window &window = windowOwner.windows[in.byte() % windowOwner.windows.size()];
    uint32_t handle;
    bool foreignContext = false;
    // Of the six choices four take a context of the caller, one a context of the other process and
    // one a random handle.
    switch (in.byte() % 6) {
    case 0:
      handle = other.contexts[in.byte() % other.contexts.size()].handle;
      foreignContext = true;
      break;
    case 1:
      handle = in.word();
      break;
    default:
      handle = self.contexts[in.byte() % self.contexts.size()].handle;
    }
    // Counts a call once even when both the window and the context are foreign.
    crossProcess_ += foreignWindow || foreignContext;

    const Kept before = s.kept(other);
    // Cleared after the snapshot, so that the log checked below holds this call's accesses only.
    board_logClear(s.board);
    const uint32_t kind = in.byte() % 16;
    bool pixelsMayChange = false; // a window change may uncover or cover the other's windows
    uint32_t sub = 0;
    int answer = 0;
    OglCmdHeader header{};
    header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
    header.contextHandle = handle;
    const auto send = [&](uint32_t subCommand, void *record, size_t bytes, void *out = nullptr, size_t outBytes = 0) {
      sub = subCommand;
      // Writes over the record's first word, so a record passed in must begin with the header,
      // whose first field is the sub-command. The checks after the switch then see the sub and
      // answer of the latest send.
      std::memcpy(record, &subCommand, sizeof subCommand);
      answer = ExtEscape(window.dc, OPENGL_CMD, int(bytes), static_cast<LPCSTR>(record), int(outBytes),
                         static_cast<LPSTR>(out));
      ++escapes_;
      if (answer > 0 && sub < 64)
        ++answered_[sub];
    };
    switch (kind) {
    case 0:
    case 1:
    case 2: { // a submission: packets at the kernel-owned registers' every address, fills, garbage
      s.words.clear();
      const uint32_t packets = in.byte() % 16;
      for (uint32_t k = 0; k < packets; ++k) {
        const uint8_t shape = in.byte() % 4;
        // One shape in four is a random word, one a well-formed fill, and two are a packet to a
        // register from the list.
        if (shape == 0) {
          s.words.push_back(in.word());
        } else if (shape == 1) { // a fill of the window's bottom row
          const uint32_t fill[] = {packetHeader(1, 0xA00858), 0x50,       packetHeader(1, 0xA00804), 0x4000,
                                   packetHeader(1, 0xA0084C), 0xFFFFFFFF, packetHeader(1, 0xA0083C), in.word(),
                                   packetHeader(1, 0xB20000), 0,          packetHeader(1, 0xB24800),
                                   uint32_t(in.byte()) << 16 | (1 + in.byte() % 4)};
          s.words.insert(s.words.end(), std::begin(fill), std::end(fill));
        } else {
          const uint32_t n = 1 + in.byte() % 3;
          s.words.push_back(packetHeader(n, in.pick(s.registers)));
          for (uint32_t i = 0; i < n; ++i)
            s.words.push_back(in.byte() & 1 ? 0 : in.word());
        }
      }
      // Into a buffer of the context's client-mapped pair when it has one
      // (the caller's own contexts), else from the caller's memory.
      OglCommandBuffers pair{};
      // The pair starts as zeros, so when this escape fills in nothing, buffer is null below and
      // the stream is submitted straight from s.words.
      OglCmdHeader get{};
      get.subCommand = OGLCMD_GET_COMMAND_BUFFERS;
      get.contextHandle = handle;
      ExtEscape(window.dc, OPENGL_CMD, sizeof get, reinterpret_cast<LPCSTR>(&get), sizeof pair,
                reinterpret_cast<LPSTR>(&pair));
      uint32_t *start = s.words.data();
      if (uint32_t *buffer = reinterpret_cast<uint32_t *>(pair.buffers[in.byte() & 1]);
          buffer && s.words.size() * 4 <= BOARDSVC_COMMAND_BUFFER_BYTES) {
        std::copy(s.words.begin(), s.words.end(), buffer);
        start = buffer;
      }
      OglCmdSubmitCommands record{};
      record.header = header;
      record.header.flags = 0;
      record.start = reinterpret_cast<uintptr_t>(start);
      // One submission in eight is 2 bytes short of a whole word: three words give 10 instead of
      // 12, and an empty stream wraps to 0xFFFFFFFE.
      record.byteCount = uint32_t(s.words.size() * 4) - (in.byte() % 8 == 0 ? 2 : 0);
      send(OGLCMD_SUBMIT_COMMANDS, &record, sizeof record);
      break;
    }
    case 3: {
      OglCmdClearBuffers record{};
      record.header = header;
      // The masked bits become 0x4000, 0x400 and 0x100, the values of OpenGL's colour, stencil and
      // depth buffer bits, in any mix, none included.
      record.mask = uint32_t(in.byte() & 0x45) << 8;
      record.x = in.coordinate(), record.y = in.coordinate();
      record.width = in.coordinate(), record.height = in.coordinate();
      send(OGLCMD_CLEAR_BUFFERS, &record, sizeof record);
      break;
    }
    case 4: {
      OglCmdAccum record{};
      record.header = header;
      // 0x100 to 0x104 are the values of OpenGL's accumulation operations; 0 and 0x105 are not
      // among them.
      record.operation = in.pick(std::vector<uint32_t>{0, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105});
      // From -4.0 to 3.96875 in steps of 1/32.
      record.value = float(int8_t(in.byte())) / 32.0f;
      record.x = in.coordinate(), record.y = in.coordinate();
      record.width = in.coordinate(), record.height = in.coordinate();
      record.red = record.green = record.blue = 0.5f;
      send(OGLCMD_ACCUM, &record, sizeof record);
      break;
    }
    case 5: {
      OglCmdSwapLayerBuffers record{};
      record.header = header;
      record.planes = in.byte() & 3;
      OglResultWord out{};
      send(OGLCMD_SWAP_LAYER_BUFFERS, &record, sizeof record, &out, sizeof out);
      break;
    }
    case 6:
      send(OGLCMD_ATTACH_WINDOW, &header, sizeof header);
      break;
    case 7:
      send(in.byte() & 1 ? OGLCMD_BIND_CONTEXT : OGLCMD_NOP_BOUND_28, &header, sizeof header);
      break;
    case 8: {
      OglCmdScissorBox record{};
      record.header = header;
      record.x = in.coordinate(), record.y = in.coordinate();
      record.width = in.coordinate(), record.height = in.coordinate();
      send(OGLCMD_SET_SCISSOR_BOX, &record, sizeof record);
      OglCmdScissorEnable enable{};
      enable.header = header;
      enable.enable = in.byte() & 1;
      send(OGLCMD_SET_SCISSOR_ENABLE, &enable, sizeof enable);
      break;
    }
    case 9: {
      OglCmdAddDamageRect record{};
      record.header = header;
      record.x = in.coordinate(), record.y = in.coordinate();
      record.width = in.coordinate(), record.height = in.coordinate();
      send(OGLCMD_ADD_DAMAGE_RECT, &record, sizeof record);
      break;
    }
    case 10: {
      // first is at most 7 and count at most 8, so even first + count stays below these 16
      // entries.
      uint32_t entries[16];
      for (uint32_t &e : entries)
        e = in.word();
      OglCmdLayerPalette record{};
      record.header = header;
      record.layerPlane = 1;
      record.first = in.byte() % 8;
      record.count = in.byte() % 9;
      record.entries = reinterpret_cast<uintptr_t>(entries);
      OglResultWord out{};
      send(in.byte() & 1 ? OGLCMD_SET_LAYER_PALETTE : OGLCMD_GET_LAYER_PALETTE, &record, sizeof record, &out,
           sizeof out);
      OglCmdRealizeLayerPalette realize{};
      realize.header = header;
      realize.layerPlane = 1;
      realize.realize = in.byte() & 1;
      realize.foreground = in.byte() & 1;
      send(OGLCMD_REALIZE_LAYER_PALETTE, &realize, sizeof realize, &out, sizeof out);
      break;
    }
    case 11:
      // Does not go through send(), so sub stays 0; the check for this call tests the kind number
      // instead.
      answer = SwapBuffers(window.dc);
      ++escapes_;
      break;
    case 12: {
      const EscWriteRegister write{in.pick(s.registers), in.word()};
      answer = ExtEscape(window.dc, ESC_WRITE_REGISTER, sizeof write, reinterpret_cast<LPCSTR>(&write), 0, nullptr);
      ++escapes_;
      if (answer && isRefusedClientRegister(write.offset))
        fail("ESC_WRITE_REGISTER took a refused register");
      break;
    }
    case 13: { // the caller's own window changes: moves, hides, shows, raises
      const Window &own = self.windows[in.byte() % self.windows.size()];
      switch (in.byte() % 3) {
      case 0:
        MoveWindow(own.hwnd, int(in.byte() % 160) - 16, int(in.byte() % 160) - 16, 8 + in.byte() % 64,
                   8 + in.byte() % 64, TRUE);
        break;
      case 1:
        ShowWindow(own.hwnd, in.byte() & 1 ? SW_SHOW : SW_HIDE);
        break;
      default:
        SetForegroundWindow(own.hwnd);
      }
      pixelsMayChange = true;
      break;
    }
    case 14: { // the set-up escapes, on any window
      if (in.byte() & 1) {
        answer = SetPixelFormat(window.dc, 1 + in.byte() % 3, nullptr);
      } else {
        OglWndobjSetup setup{reinterpret_cast<uintptr_t>(window.hwnd), int32_t(1 + in.byte() % 3)};
        answer = ExtEscape(window.dc, WNDOBJ_SETUP, sizeof setup, reinterpret_cast<LPCSTR>(&setup), 0, nullptr);
      }
      ++escapes_;
      if (foreignWindow && answer > 0)
        fail("the other process's window was set up");
      break;
    }
    default:
      send(OGLCMD_DELETE_CONTEXT, &header, sizeof header);
      break;
    }

    // Nothing the other process keeps changed.
    if (!pixelsMayChange && !(s.kept(other) == before))
      fail("the other process's pixels, buffer select or objects changed");
    if (pixelsMayChange) {
      // The old pixels are put into the new snapshot, so that the comparison comes down to the
      // window words.
      Kept after = s.kept(other);
      after.pixels = before.pixels;
      if (!(after == before))
        fail("the other process's buffer select or objects changed");
    }
    // sub stays 0 for the kinds that send no sub-command, which leaves them out here.
    if (foreignWindow && eng_windowObject(window.hwnd) && sub != 0 && kOglCmdInfo.rows[sub].needsWindowObject && answer > 0)
      fail("a sub-command acted on the other process's window");
    if (foreignWindow && kind == 11 && answer > 0)
      fail("SwapBuffers swapped the other process's window");
    // No stream reached a register only its aliases name, or the lower
    // aperture: the kernel's own streams never do either.
    std::vector<BoardAccess> log(board_logSize(s.board));
    log.resize(board_logCopy(s.board, 0, log.data(), log.size()));
    // Only stream writes are judged. One to a listed kernel-owned address passes, as it may be the
    // kernel's own.
    for (const BoardAccess &a : log)
      if (a.kind == BOARD_ACCESS_WRITE && a.source == BOARD_SOURCE_DMA &&
          (a.address < OGL_REGISTER_WINDOW_FIRST || (isKernelOwnedRegister(a.address) && !isListedKernelOwned(a.address))))
        fail("a stream wrote " + std::to_string(a.address));
    if (eng_secureViolations() != violations)
      fail("an access outside a secured range");
    if (!what.empty())
      what += " (call " + std::to_string(call) + ", kind " + std::to_string(kind) + ", sub-command " +
              std::to_string(sub) + ", process " + std::to_string(self.pid) + ")";
  }

  // Both processes end: everything the module kept for them goes back.
  as(1);
  for (Process &p : s.processes) {
    // Ended with its windows and device contexts still open, as a process that just dies would
    // leave them; process 1 then closes what is left.
    eng_endProcess(p.pid);
    for (Window &w : p.windows) {
      ReleaseDC(w.hwnd, w.dc);
      DestroyWindow(w.hwnd);
    }
    // Frees the context records, which must come after eng_endProcess() because the module was
    // given their addresses.
    p = Process{};
  }
  if (what.empty() && (s.module->kernelContextCount != 0 || s.module->windowCount != 0))
    fail("contexts or windows kept after both processes ended");
  // fail() keeps the first text, so the lowest ID still in use is the one reported.
  if (what.empty())
    for (uint32_t id = 0; id < 16; ++id)
      if (s.module->windowIdInUse[id])
        fail("window ID " + std::to_string(id) + " kept after both processes ended");
  // Each case starts from the same module state.
  EngFreeMem(s.module->gammaTable);
  // Cleared so that the next case neither uses nor frees the same table again.
  s.module->gammaTable = nullptr;
  if (!what.empty() && failure)
    *failure = what;
  return what.empty();
}
