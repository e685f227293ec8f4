/*
 * Puts a simulated board behind a miniport device and an engine handle, and runs display driver
 * tests on top of it. Control codes sent through the handle pass through routeCall, which notes
 * them in the TestBoard and forwards them to the miniport, while register writes are read back
 * from the board's access log. DisplayCoreTest calls the driver's functions directly, tracks the
 * devices it enables and compares live engine objects before and after each test. DisplayBootTest
 * boots the driver image once for the suite and shares that board between its tests. Both hold the
 * engine lock from SetUp to TearDown.
 */
#include "display_fixture.h"

#include <cstring>
#include <string>

#include "registry/registry.h"

namespace {
// The board number is appended, so board 1 uses the key ending in Device1.
const char *const kDeviceKey = "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device";

// The code is noted before the call is forwarded, so refused requests appear in codes too. The
// context is the TestBoard itself, which must therefore stay at one address while its handle is
// open.
DWORD routeCall(PVOID context, DWORD code, const void *in, DWORD inSize, PVOID out, DWORD outSize,
                DWORD *bytesReturned) {
  auto *board = static_cast<TestBoard *>(context);
  board->codes.push_back(code);
  uint32_t returned = 0;
  uint32_t result = miniport_ioControl(board->device, code, in, inSize, out, outSize, &returned);
  if (bytesReturned)
    *bytesReturned = returned;
  return result;
}

// Images are counted where a test loads them: a started board service stays
// loaded for the driver's life.
const ULONG kCheckedKinds[] = {ENG_OBJ_POOL, ENG_OBJ_SURFACE, ENG_OBJ_PALETTE, ENG_OBJ_SEMAPHORE, ENG_OBJ_SECURE,
                               ENG_OBJ_LOCKED_SURFACE};
} // namespace

// With options the board is created here and owned by this object; without them it comes from the
// miniport device and must not be destroyed in close(). A failed ASSERT only leaves this function,
// so the caller carries on.
void TestBoard::open(uint32_t number, const BoardOptions *options) {
  if (options) {
    board = board_create(options);
    ASSERT_NE(board, nullptr);
    ownsBoard = true;
  }
  MiniportOptions miniportOptions{number, options ? board : nullptr};
  device = miniport_open(&miniportOptions);
  ASSERT_NE(device, nullptr);
  board = miniport_board(device);
  EngMiniport route{routeCall, this};
  handle = eng_openMiniport(&route);
  ASSERT_NE(handle, nullptr);
  // Reads are kept out of the log, and mark() then makes writes() start after whatever opening the
  // device logged.
  board_setLogReads(board, false);
  mark();
}

// Closes from the outside in: the handle routes to the device, and the device uses the board. The
// final reset clears the pointers, so a second close() does nothing and the object can be opened
// again.
void TestBoard::close() {
  if (handle)
    eng_closeMiniport(handle);
  if (device)
    miniport_close(device);
  if (ownsBoard && board)
    board_destroy(board);
  *this = TestBoard{};
}

std::vector<RegWrite> TestBoard::writes() const {
  std::vector<RegWrite> out;
  uint64_t total = board_logCount(board);
  std::vector<BoardAccess> entries(1024);
  // Copies the log in blocks of up to 1024: 2500 new entries come as 1024, 1024 and 452. The break
  // on an empty copy prevents an endless loop if the log yields fewer entries than it counted.
  for (uint64_t first = logMark; first < total;) {
    size_t got = board_logCopy(board, static_cast<size_t>(first), entries.data(), entries.size());
    if (got == 0)
      break;
    for (size_t i = 0; i < got; ++i)
      if (entries[i].kind == BOARD_ACCESS_WRITE && entries[i].source == BOARD_SOURCE_CPU)
        out.emplace_back(entries[i].address, entries[i].value);
    first += got;
  }
  return out;
}

std::vector<uint32_t> TestBoard::valuesWritten(uint32_t address) const {
  std::vector<uint32_t> out;
  for (const RegWrite &w : writes())
    if (w.first == address)
      out.push_back(w.second);
  return out;
}

void setDeviceText(uint32_t boardNumber, const char *name, const char *text) {
  std::string path = kDeviceKey + std::to_string(boardNumber);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (text)
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), DWORD(std::strlen(text) + 1));
  else
    RegDeleteValueA(key, name);
  RegCloseKey(key);
}

DEVMODEW makeDevmode(ULONG width, ULONG height, ULONG bits, ULONG refresh) {
  DEVMODEW dm;
  eng_makeDevmode(&dm, width, height, bits, refresh);
  return dm;
}

// ---------------------------------------------------------------------------

void DisplayCoreTest::SetUp() {
  registry_ = std::make_unique<lark_test::TempRegistry>();
  eng_lock();
  eng_resetCounters();
  vtDrv_setPllSpin(0);
  // The baseline is taken before the driver is enabled, so objects created from then on must be
  // gone by the end of TearDown.
  for (ULONG kind : kCheckedKinds)
    baseline_[kind] = eng_liveObjects(kind);
  enableDriver();
}

void DisplayCoreTest::enableDriver() {
  DRVENABLEDATA data = {};
  ASSERT_TRUE(DrvEnableDriver(ENG_ENGINE_VERSION, sizeof(data), &data));
}

// The driver takes a writable DEVMODEW, so it gets a copy and the caller's stays unchanged. Only a
// device that was really enabled is tracked; on failure the result is null and there is nothing to
// disable.
DrvPdev *DisplayCoreTest::enablePdev(TestBoard &board, const DEVMODEW *devmode, GDIINFO *gdi, DEVINFO *info) {
  GDIINFO gdiLocal;
  DEVINFO infoLocal;
  DEVMODEW copy;
  if (devmode)
    copy = *devmode;
  DHPDEV dhpdev = DrvEnablePDEV(devmode ? &copy : nullptr, nullptr, 0, nullptr, sizeof(GDIINFO),
                                reinterpret_cast<ULONG *>(gdi ? gdi : &gdiLocal), sizeof(DEVINFO),
                                info ? info : &infoLocal, nullptr, nullptr, board.handle);
  DrvPdev *device = vtDrv_pdev(dhpdev);
  if (device)
    devices_.push_back(device);
  return device;
}

void DisplayCoreTest::disablePdev(DrvPdev *device) {
  DrvDisablePDEV(vtDrv_dhpdev(device));
  std::erase(devices_, device);
}

void DisplayCoreTest::TearDown() {
  // disablePdev removes the device from the list, which ends this loop and keeps a device the test
  // disabled itself from being disabled twice. The boards are released after their devices but
  // before the miniport closes, so the check for mapped ranges still has a device to ask.
  while (!devices_.empty())
    disablePdev(devices_.back());
  vtDrv_releaseBoards();
  if (board_.device) {
    EXPECT_EQ(miniport_mappedRangeCount(board_.device), 0u);
  }
  board_.close();
  eng_disarmFailures();
  for (ULONG kind : kCheckedKinds)
    EXPECT_EQ(eng_liveObjects(kind), baseline_[kind]) << "object kind " << kind;
  EXPECT_EQ(eng_badFrees(), 0u);
  eng_unlock();
  registry_.reset();
}

// ---------------------------------------------------------------------------

lark_test::TempRegistry *DisplayBootTest::registry_ = nullptr;
TestBoard DisplayBootTest::board_;

void DisplayBootTest::SetUpTestSuite() {
  registry_ = new lark_test::TempRegistry();
  // The names must be in the temporary registry before the driver boots and reads them.
  setDeviceText(0, "OpenGL.DriverName", "fake_ogl");
  setDeviceText(0, "OpenGL.EntryPoint", "fakeOgl_init");
  board_.open(0);
  EngMiniport route{routeCall, &board_};
  DEVMODEW dm = makeDevmode(1024, 768, 8, 60);
  EngBootOptions options{"tolvadrv.dll", &route, &dm, ENG_BOOT_NO_ROUTE | ENG_BOOT_NO_WINDOW_HOOK};
  ASSERT_TRUE(eng_boot(&options));
}

void DisplayBootTest::TearDownTestSuite() {
  eng_shutdown();
  board_.close();
  delete registry_;
  registry_ = nullptr;
}

void DisplayBootTest::SetUp() {
  ASSERT_TRUE(eng_booted());
  eng_lock();
  eng_resetCounters();
  // The board is shared by the suite, so a stall or a failing PLL lock set by one test is undone
  // before the next.
  board_setStalled(board_.board, false);
  board_setPllLocks(board_.board, true);
}

void DisplayBootTest::TearDown() {
  eng_disarmFailures();
  board_setStalled(board_.board, false);
  eng_unlock();
}

bool DisplayBootTest::setMode(ULONG width, ULONG height, ULONG bits, ULONG refresh) {
  DEVMODEW dm = makeDevmode(width, height, bits, refresh);
  return eng_setMode(&dm) != FALSE;
}
