// Fixtures of the drawing tests: engine bitmaps with pixel access, pixels of
// any surface the driver draws on, the booted driver's drawing functions and
// device bitmaps, and a primitive-level fixture over a board in a chosen mode.
#pragma once

#include <cstdint>
#include <vector>

#include "display_fixture.h"
#include "drv_tables.h"
#include "slot_recorder.h"

// Pixels of a surface: a device surface through the driver's record (the
// screen's frame buffer, an off-screen bitmap's block, a moved bitmap's
// copy), an engine bitmap as it is.
struct PixelView {
  uint8_t *scan0 = nullptr;
  LONG delta = 0;
  LONG width = 0, height = 0;
  unsigned bits = 0;
  uint32_t get(LONG x, LONG y) const;
  void set(LONG x, LONG y, uint32_t v) const;
};
PixelView pixelsOf(const SURFOBJ *so);
// First differing pixel of two equally sized surfaces, as "x,y: a != b"; ""
// when equal.
std::string firstDifference(const PixelView &a, const PixelView &b);
void fillRandom(const PixelView &v, uint32_t seed);
void copyPixels(const PixelView &to, const PixelView &from);

// A locked engine bitmap (system memory).
struct EngBitmap {
  HBITMAP handle = nullptr;
  SURFOBJ *so = nullptr;
  EngBitmap() = default;
  EngBitmap(LONG width, LONG height, ULONG format, bool topDown = true);
  EngBitmap(const EngBitmap &) = delete;
  EngBitmap &operator=(const EngBitmap &) = delete;
  ~EngBitmap();
  PixelView pixels() const { return pixelsOf(so); }
};

// The booted driver image over the board model (1024 by 768 by 8 at the
// start of every test's process).
class GdiBootTest : public DisplayBootTest {
protected:
  void SetUp() override;
  void TearDown() override;

  static SURFOBJ *screen() { return eng_device()->surface; }
  static DHPDEV dhpdev() { return eng_device()->dhpdev; }
  // A device bitmap, locked; deleted at the end of the test.
  SURFOBJ *deviceBitmap(LONG width, LONG height);
  static DrvDeviceBitmap *record(const SURFOBJ *so) { return reinterpret_cast<DrvDeviceBitmap *>(so->dhsurf); }

  PFN_DrvBitBlt bitBlt = nullptr;
  PFN_DrvCopyBits copyBits = nullptr;
  PFN_DrvPaint paint = nullptr;
  PFN_DrvTextOut textOut = nullptr;
  PFN_DrvStrokePath strokePath = nullptr;
  PFN_DrvLineTo lineTo = nullptr;
  PFN_DrvRealizeBrush realizeBrush = nullptr;
  PFN_DrvSetPointerShape setPointerShape = nullptr;
  PFN_DrvMovePointer movePointer = nullptr;
  std::vector<SURFOBJ *> bitmaps_;
  std::vector<void *> objects_; // engine objects freed at the end
  template <typename T> T *keep(T *object) {
    objects_.push_back(object);
    return object;
  }
};

// The driver's primitives driven directly over a board in a mode set by the
// hardware module; the board log starts empty.
class PrimitiveTest : public DisplayCoreTest {
protected:
  void SetUp() override;
  void setMode(uint16_t modeWord);
  DrvModulePrivate &module() { return *device_->hwBlock.board->modulePrivate; }
  uint32_t pixel(BoardPlane plane, uint32_t x, uint32_t y) { return board_pixel(board_.board, plane, x, y); }
  DrvPdev *device_ = nullptr;
};

// A board write hook that makes the board stop answering at the n-th write
// to one register, and makes the driver read the FIFO again.
struct StallAfter {
  uint32_t address;
  uint32_t writes;
  DrvModulePrivate *mp;
  static bool hook(void *context, Board *board, uint32_t address, uint32_t) {
    auto *s = static_cast<StallAfter *>(context);
    if (address == s->address && s->writes-- == 1) {
      board_setStalled(board, true);
      s->mp->fifoFreeCount = 0;
    }
    return false;
  }
};
