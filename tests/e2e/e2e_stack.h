// The whole stack with no doubles: the kernel side booted from a private copy
// of the default registry (engine, display driver, kernel module, board
// service, board model) and, through the OpenGL runtime, the client driver
// and the device module. Windows, pixel formats and rendering contexts are
// made on the calling thread for its simulated process; what reached the
// board is read from the board's access log and vertex trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "drv_board.h"
#include "engine/boot.h"
#include "support/temp_registry.h"
#include "win32/win32.h"

// A top-level window with a double-buffered RGBA pixel format with depth,
// and a rendering context of the runtime made current on the calling thread.
struct GlWindow {
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

// What the kernel side and the platform hold that a context, a window or a
// simulated process may take. One row a count: X(name, type).
#define E2E_STACK_COUNTS(X)                                                    \
  X(kernelContexts, uint32_t)   /* the kernel module's contexts */            \
  X(kernelWindows, uint32_t)    /* the kernel module's tracked windows */     \
  X(freeHardwareIds, uint32_t)  /* hardware context ids still free */         \
  X(windowIdsInUse, uint32_t)   /* window IDs of the window-ID planes */      \
  X(poolBlocks, ULONG)          /* engine pool allocations */                 \
  X(poolBytes, SIZE_T)                                                         \
  X(driverObjects, ULONG)                                                      \
  X(windowObjects, ULONG)                                                      \
  X(securedRanges, ULONG)                                                      \
  X(semaphores, ULONG)                                                         \
  X(surfaces, ULONG)                                                           \
  X(lockedSurfaces, ULONG)                                                     \
  X(dmaBuffers, uint32_t)       /* the board service's lent buffers */        \
  X(openRegistryKeys, int)

struct StackCounts {
#define E2E_COUNT_FIELD(name, type) type name = 0;
  E2E_STACK_COUNTS(E2E_COUNT_FIELD)
#undef E2E_COUNT_FIELD
  bool operator==(const StackCounts &) const = default;
};
void PrintTo(const StackCounts &counts, std::ostream *out);

class E2eStack : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Runs on the test's own registry before the kernel side boots: a test
  // sets the board's options here (setBoardOption).
  virtual void prepareRegistry() {}
  // Writes a REG_DWORD board setting ("Board.TextureBanks", ...) under the
  // first board's device key. False when it cannot be written.
  static bool setBoardOption(const char *name, uint32_t value);
  // The board options of one configuration: no texture banks without the
  // texture chip, an 8-bit desktop, and a 1600 x 1200 desktop (whose
  // 8-bit-deep buffers hold 4-4-4 colour). False when one cannot be written.
  static bool setBoardConfiguration(bool textureChip, int bitsPerPixel, bool fourBitChannels = false);

  // The device module's choice for contexts created from now on: the
  // geometry processor (device-direct) or the client driver's pipeline.
  void forcePipeline(bool pipeline);
  // Sets row of the client driver's environment table (OGL_ENV_..., null
  // for unset) as the variable would: read by contexts created from now on.
  void setDriverEnvironment(int row, const char *value);

  // On the calling thread, for its simulated process. False with a message
  // in error when a step fails (what was made is kept in gl for close).
  bool openGlWindow(GlWindow *gl, int x, int y, int width, int height, std::string *error);
  // The same with a double-buffered colour-index pixel format of indexBits
  // (and a depth buffer of depthBits where not 0): the board offers one on
  // an eight-bit desktop with colour-index acceleration on.
  bool openIndexWindow(GlWindow *gl, int x, int y, int width, int height, int indexBits, int depthBits,
                       std::string *error);
  // Releases and deletes the context, releases the DC, destroys the window.
  // processMayHaveEnded: on a thread whose process may end meanwhile, the
  // context may have gone with it, so its deletion may be refused.
  static void closeGlWindow(GlWindow *gl, bool processMayHaveEnded = false);
  // The same on a thread of a process that ended: its window and context
  // went with it (the context's handle is refused), and the thread lets
  // its binding go.
  static void forgetEndedGlWindow(GlWindow *gl);

  StackCounts counts();
  DrvPdev *pdev() const;
  DrvModulePrivate &module() const;
  // The hardware context id GDI draws under.
  uint32_t gdiOwner() const;
  // A solid fill of a desktop rectangle (0x00RRGGBB) through the display
  // driver's DrvBitBlt, under the engine lock as the engine calls it.
  bool gdiFill(const RECTL &where, uint32_t colour);

  // The access log from index first (reads are not logged).
  std::vector<BoardAccess> boardLog(size_t first = 0) const;
  std::vector<BoardVertex> emittedVertices() const;
  // Empties the log and the vertex trace once everything queued ran.
  void clearBoardRecords();

  std::unique_ptr<lark_test::TempRegistry> registry_;
  Board *board_ = nullptr;

private:
  uint32_t freeHardwareIds();
  bool restorePipeline_ = false;
};

// Float bits, and the distance of two floats in units in the last place.
uint32_t floatBits(float f);
int64_t ulpDistance(float a, float b);
