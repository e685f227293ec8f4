/*
 * Boots the simulated kernel side on a private registry for each test, then gives the test
 * windows, contexts, fills and counts to work with. SetUp fills registry_ and board_ in that
 * order. The pdev and module accessors start from the booted engine's device, and the log and
 * vertex readers from board_, so they need a SetUp that succeeded. Client driver settings go
 * through the loaded driver's own table, and TearDown clears the pipeline choice there before it
 * shuts the engine down.
 */
#include "e2e_stack.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "boardsvc/boardsvc.h"
#include "ogl_env.h"
#include "oglrt/oglrt.h"
#include "registry/registry.h"
#include "workstation.h"

// Expands the same row list as the struct, so a new count is printed without a change here. The
// separator is empty before the first row only, which gives "kernelContexts=1 kernelWindows=0
// ...".
void PrintTo(const StackCounts &counts, std::ostream *out) {
  const char *separator = "";
#define E2E_PRINT_COUNT(name, type)                                                                                   \
  *out << separator << #name << "=" << counts.name;                                                                  \
  separator = " ";
  E2E_STACK_COUNTS(E2E_PRINT_COUNT)
#undef E2E_PRINT_COUNT
}

void E2eStack::SetUp() {
  registry_ = std::make_unique<lark_test::TempRegistry>();
  prepareRegistry();
  win32_setCurrentProcessId(1);
  EngBootOptions options{};
  ASSERT_TRUE(eng_boot(&options));
  board_ = board_fromAddress(pdev()->boardRecord->block.registerWindow, 4);
  ASSERT_NE(board_, nullptr);
  // Reads would fill the log quickly, so they are left out. The limit of 1 << 22 is 4,194,304, and
  // boardLog fails the test when the log has gone past it.
  board_setLogReads(board_, false);
  board_setLogLimit(board_, size_t(1) << 22);
  // The kernel module is loaded at the first pixel-format request; from then
  // on what it keeps for the board is there before any test counts.
  HDC desktop = GetDC(nullptr);
  EXPECT_GT(DescribePixelFormat(desktop, 1, 0, nullptr), 0);
  ReleaseDC(nullptr, desktop);
}

bool E2eStack::setBoardOption(const char *name, uint32_t value) {
  HKEY key = nullptr;
  // Opens the key when it exists and creates it when it does not, so a setting can be written to a
  // registry without the device key.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD word = value;
  const LSTATUS status = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&word), sizeof(word));
  // Closed whether or not the write succeeded, since an open key would show up in
  // openRegistryKeys.
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// Writes only what departs from the defaults: with the chip, 32 bits and no four-bit channels,
// nothing is written and the result is true. A depth other than 8 is not written either.
bool E2eStack::setBoardConfiguration(bool textureChip, int bitsPerPixel, bool fourBitChannels) {
  if (!textureChip && !setBoardOption("Board.TextureBanks", 0)) return false;
  if (bitsPerPixel == 8 && !setBoardOption("DefaultSettings.BitsPerPel", 8)) return false;
  if (fourBitChannels &&
      !(setBoardOption("DefaultSettings.XResolution", 1600) && setBoardOption("DefaultSettings.YResolution", 1200)))
    return false;
  return true;
}

void E2eStack::TearDown() {
  if (restorePipeline_)
    forcePipeline(false);
  // A test may have left another simulated process current.
  win32_setCurrentProcessId(1);
  // The engine may not be running here, for instance when the boot in SetUp failed.
  if (eng_booted())
    eng_shutdown();
  registry_.reset();
}

void E2eStack::forcePipeline(bool pipeline) {
  restorePipeline_ = pipeline;
  setDriverEnvironment(OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION, pipeline ? "1" : nullptr);
}

// The table keeps the pointer, not a copy, so the string must outlive its use; literals do.
// TearDown clears only the row that forcePipeline sets. A failed assertion leaves this function
// but not its caller.
void E2eStack::setDriverEnvironment(int row, const char *value) {
  // The client driver reads the environment once, when it is loaded; a
  // loaded one is told through its table.
  HDC desktop = GetDC(nullptr);
  OglrtDriverInfo info{};
  const bool loaded = desktop && oglrt_findDriver(desktop, &info);
  ReleaseDC(nullptr, desktop);
  auto *table = loaded ? reinterpret_cast<OglEnvEntry *>(GetProcAddress(info.module, "vtOgl_envTable")) : nullptr;
  ASSERT_NE(table, nullptr) << "the runtime did not load the client driver";
  ASSERT_TRUE(row >= 0 && row < OGL_ENV_ROW_COUNT);
  table[row].value = value;
}

bool E2eStack::openGlWindow(GlWindow *gl, int x, int y, int width, int height, std::string *error) {
  return workstation_openRgbaWindow("e2e", x, y, width, height, &gl->window, &gl->dc, &gl->context, error);
}

bool E2eStack::openIndexWindow(GlWindow *gl, int x, int y, int width, int height, int indexBits, int depthBits,
                               std::string *error) {
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_COLORINDEX;
  want.cColorBits = BYTE(indexBits);
  want.cDepthBits = BYTE(depthBits);
  if (!workstation_openFormatWindow("e2e index", x, y, width, height, want, &gl->window, &gl->dc, &gl->context, error))
    return false;
  // The context itself is asked for its mode, so a window that came out as RGBA fails here and not
  // in a later index draw or read.
  GLboolean rgba = GL_TRUE;
  glGetBooleanv(GL_RGBA_MODE, &rgba);
  if (rgba != GL_FALSE) {
    *error = "the context is in RGBA mode";
    return false;
  }
  return true;
}

// Each handle is checked, so a half-opened window can be closed too. The context is unbound and
// deleted before its DC and window go, and the reset at the end makes a second call do nothing.
void E2eStack::closeGlWindow(GlWindow *gl, bool processMayHaveEnded) {
  if (gl->context) {
    if (wglGetCurrentContext() == gl->context)
      wglMakeCurrent(nullptr, nullptr);
    const BOOL deleted = wglDeleteContext(gl->context);
    EXPECT_TRUE(deleted || processMayHaveEnded);
  }
  if (gl->dc)
    ReleaseDC(gl->window, gl->dc);
  if (gl->window)
    DestroyWindow(gl->window);
  *gl = GlWindow{};
}

void E2eStack::forgetEndedGlWindow(GlWindow *gl) {
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  if (gl->context) {
    EXPECT_FALSE(wglDeleteContext(gl->context)) << "a context of the ended process";
  }
  *gl = GlWindow{};
}

DrvPdev *E2eStack::pdev() const { return reinterpret_cast<DrvPdev *>(eng_device()->dhpdev); }

DrvModulePrivate &E2eStack::module() const { return *pdev()->boardRecord->block.modulePrivate; }

uint32_t E2eStack::gdiOwner() const { return pdev()->hwBlock.contextId; }

bool E2eStack::gdiFill(const RECTL &where, uint32_t colour) {
  auto bitBlt = reinterpret_cast<PFN_DrvBitBlt>(eng_driverFunction(INDEX_DrvBitBlt));
  if (!bitBlt)
    return false;
  eng_lock();
  BRUSHOBJ *brush = eng_createSolidBrush(colour);
  CLIPOBJ *clip = eng_createClip(nullptr, 0, nullptr);
  RECTL target = where;
  POINTL origin{0, 0};
  // Both bytes of the ROP4 are 0xF0, so foreground and background alike take the brush; no source,
  // mask or colour translation is needed.
  const BOOL done = bitBlt(eng_device()->surface, nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr, brush,
                           &origin, 0xF0F0); // PATCOPY
  eng_freeObject(clip);
  eng_freeObject(brush);
  eng_unlock();
  return done;
}

// Counts by taking ids until the service refuses, then giving them all back: with three free, the
// fourth request fails and the result is 3. The size bound ends the loop even if no request is
// refused. All ids are briefly taken, so counts calls this under the engine lock.
uint32_t E2eStack::freeHardwareIds() {
  const DrvBoardService &service = module().service;
  std::vector<uint32_t> taken;
  uint32_t type = DRV_CONTEXT_TYPE_OPENGL, id = 0;
  while (taken.size() <= BOARDSVC_MAX_CONTEXT_IDS && service.allocateContextId(service.idCookie, &type, &id) == 0)
    taken.push_back(id);
  for (uint32_t t : taken)
    service.freeContextId(service.idCookie, t);
  return uint32_t(taken.size());
}

StackCounts E2eStack::counts() {
  eng_lock();
  StackCounts c;
  const DrvModulePrivate &m = module();
  c.kernelContexts = m.kernelContextCount;
  c.kernelWindows = m.windowCount;
  c.freeHardwareIds = freeHardwareIds();
  for (uint8_t used : m.windowIdInUse)
    c.windowIdsInUse += used;
  c.poolBlocks = eng_liveObjects(ENG_OBJ_POOL);
  c.poolBytes = eng_poolBytesInUse();
  c.driverObjects = eng_liveObjects(ENG_OBJ_DRIVEROBJ);
  c.windowObjects = eng_liveObjects(ENG_OBJ_WNDOBJ);
  c.securedRanges = eng_liveObjects(ENG_OBJ_SECURE);
  c.semaphores = eng_liveObjects(ENG_OBJ_SEMAPHORE);
  c.surfaces = eng_liveObjects(ENG_OBJ_SURFACE);
  c.lockedSurfaces = eng_liveObjects(ENG_OBJ_LOCKED_SURFACE);
  c.dmaBuffers = vtUtils_liveBuffers();
  c.openRegistryKeys = reg_openKeyCount();
  eng_unlock();
  return c;
}

std::vector<BoardAccess> E2eStack::boardLog(size_t first) const {
  const size_t size = board_logSize(board_);
  // A first index at or past the end gives an empty log; the bare unsigned subtraction would wrap
  // to a huge size.
  std::vector<BoardAccess> log(first < size ? size - first : 0);
  log.resize(board_logCopy(board_, first, log.data(), log.size()));
  EXPECT_EQ(board_logCount(board_), size) << "the board's log overflowed its cap";
  return log;
}

std::vector<BoardVertex> E2eStack::emittedVertices() const {
  std::vector<BoardVertex> vertices(size_t(board_vertexCount(board_)));
  vertices.resize(board_vertexCopy(board_, 0, vertices.data(), vertices.size()));
  return vertices;
}

void E2eStack::clearBoardRecords() {
  // Work still queued would otherwise reach the board after the clear and appear in the new
  // records.
  glFinish();
  board_logClear(board_);
  board_vertexClear(board_);
}

uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

int64_t ulpDistance(float a, float b) {
  // Floats ordered as sign-magnitude integers, mapped onto one line.
  auto line = [](float f) {
    // Negative floats are mirrored below zero: -0.0 has the bits INT32_MIN and maps to 0, like
    // +0.0, and the smallest negative denormal maps to -1. So 1.0f and the next float up are 1
    // apart, and the two smallest denormals of opposite sign 2. The 64-bit type holds differences
    // beyond the 32-bit range. NaNs get no special treatment.
    const int64_t bits = int32_t(floatBits(f));
    return bits < 0 ? int64_t(INT32_MIN) - bits : bits;
  };
  const int64_t d = line(a) - line(b);
  return d < 0 ? -d : d;
}
