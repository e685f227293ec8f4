/*
 * Gives the drawing tests one way to read, fill, copy and compare pixels, and builds and tears
 * down the driver around each test. pixelsOf reduces a surface to start, stride, size and depth,
 * and the helpers walk that view row by row, so a negative stride needs no special case. One
 * fixture takes the booted driver's entry points from its function table and releases in TearDown
 * what a test collected; the other opens a board directly and leaves its log empty after the mode
 * is set.
 */
#include "gdi_fixture.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "pixels.h" // the engine's own pixel formats

PixelView pixelsOf(const SURFOBJ *so) {
  PixelView v;
  v.bits = eng::formatBits(so->iBitmapFormat);
  // A surface with a driver record is read through that record. The view copies the pointer, so
  // take a new one after anything that may move the bitmap.
  if (const auto *bitmap = reinterpret_cast<const DrvDeviceBitmap *>(so->dhsurf)) {
    v.scan0 = bitmap->pixels;
    v.delta = LONG(bitmap->pitch);
    v.width = LONG(bitmap->width);
    v.height = LONG(bitmap->height);
  } else {
    v.scan0 = static_cast<uint8_t *>(so->pvScan0);
    v.delta = so->lDelta;
    v.width = so->sizlBitmap.cx;
    v.height = so->sizlBitmap.cy;
  }
  return v;
}

uint32_t PixelView::get(LONG x, LONG y) const {
  const uint8_t *row = scan0 + ptrdiff_t(y) * delta;
  switch (bits) {
  // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
  case 1: return (row[x / 8] >> (7 - x % 8)) & 1u;
  case 4: return (x & 1) ? row[x / 2] & 0xFu : row[x / 2] >> 4;
  case 8: return row[x];
  // Every other depth is handled as 4 bytes per pixel, so 16 and 24 bit surfaces must not come
  // here.
  default: {
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
  }
  }
}

void PixelView::set(LONG x, LONG y, uint32_t v) const {
  uint8_t *row = scan0 + ptrdiff_t(y) * delta;
  switch (bits) {
  case 1:
    row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> x % 8)) | ((v & 1) << (7 - x % 8)));
    break;
  case 4:
    row[x / 2] = uint8_t((x & 1) ? (row[x / 2] & 0xF0) | (v & 0xF) : (row[x / 2] & 0x0F) | ((v & 0xF) << 4));
    break;
  case 8: row[x] = uint8_t(v); break;
  default: std::memcpy(row + 4 * x, &v, 4); break;
  }
}

std::string firstDifference(const PixelView &a, const PixelView &b) {
  for (LONG y = 0; y < a.height; ++y) {
    // The whole-row compare is a shortcut for 8 bits and up, where it needs b in the same depth.
    // Below that the division drops a partial last byte, so those rows go pixel by pixel.
    size_t bytes = size_t(a.width) * a.bits / 8;
    if (a.bits >= 8 && std::memcmp(a.scan0 + ptrdiff_t(y) * a.delta, b.scan0 + ptrdiff_t(y) * b.delta, bytes) == 0)
      continue;
    for (LONG x = 0; x < a.width; ++x)
      if (a.get(x, y) != b.get(x, y)) {
        std::ostringstream out;
        out << x << "," << y << ": " << std::hex << a.get(x, y) << " != " << b.get(x, y);
        return out.str();
      }
  }
  return "";
}

// Rounded up to whole bytes and without stride padding: 10 pixels at 1 bit take 2 bytes.
size_t rowBytes(const PixelView &v) { return (size_t(v.width) * v.bits + 7) / 8; }

void fillRandom(const PixelView &v, uint32_t seed) {
  std::mt19937 rng(seed);
  for (LONG y = 0; y < v.height; ++y) {
    uint8_t *row = v.scan0 + ptrdiff_t(y) * v.delta;
    // The last draw of a row is cut to what is left, so the padding, or a neighbour in the frame
    // buffer, stays untouched.
    for (size_t i = 0; i < rowBytes(v); i += 4) {
      uint32_t r = uint32_t(rng());
      std::memcpy(row + i, &r, std::min<size_t>(4, rowBytes(v) - i));
    }
  }
}

void copyPixels(const PixelView &to, const PixelView &from) {
  for (LONG y = 0; y < from.height; ++y) {
    if (to.bits == from.bits) {
      std::memcpy(to.scan0 + ptrdiff_t(y) * to.delta, from.scan0 + ptrdiff_t(y) * from.delta, rowBytes(from));
      continue;
    }
    // Between depths the raw values are stored, cut to the target's bits; no colours are
    // translated.
    for (LONG x = 0; x < from.width; ++x)
      to.set(x, y, from.get(x, y));
  }
}

EngBitmap::EngBitmap(LONG width, LONG height, ULONG format, bool topDown) {
  handle = EngCreateBitmap(SIZEL{width, height}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
  so = handle ? EngLockSurface(handle) : nullptr;
}

EngBitmap::~EngBitmap() {
  if (so)
    EngUnlockSurface(so);
  if (handle)
    EngDeleteSurface(handle);
}

// ---------------------------------------------------------------------------

void GdiBootTest::SetUp() {
  DisplayBootTest::SetUp();
  if (device()->bitsPerPixel != 8 || device()->width != 1024) {
    ASSERT_TRUE(setMode(1024, 768, 8, 60));
  }
  bitBlt = driverFunction<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
  copyBits = driverFunction<PFN_DrvCopyBits>(INDEX_DrvCopyBits);
  paint = driverFunction<PFN_DrvPaint>(INDEX_DrvPaint);
  textOut = driverFunction<PFN_DrvTextOut>(INDEX_DrvTextOut);
  strokePath = driverFunction<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
  lineTo = driverFunction<PFN_DrvLineTo>(INDEX_DrvLineTo);
  realizeBrush = driverFunction<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
  setPointerShape = driverFunction<PFN_DrvSetPointerShape>(INDEX_DrvSetPointerShape);
  movePointer = driverFunction<PFN_DrvMovePointer>(INDEX_DrvMovePointer);
  ASSERT_TRUE(bitBlt && copyBits && paint && textOut && strokePath && lineTo && realizeBrush && setPointerShape &&
              movePointer);
}

void GdiBootTest::TearDown() {
  for (void *object : objects_)
    eng_freeObject(object);
  auto destroy = driverFunction<PFN_DrvDeleteDeviceBitmap>(INDEX_DrvDeleteDeviceBitmap);
  for (SURFOBJ *so : bitmaps_) {
    // The record is read before the unlock, as the surface pointer must not be used after it.
    DHSURF record = so->dhsurf;
    EngUnlockSurface(so);
    destroy(record);
  }
  // A hook's context may be a local of the finished test, and a stalled board could not be opened
  // again, so both are cleared before the mode is set.
  board_setHooks(board_.board, nullptr, nullptr, nullptr);
  board_setStalled(board_.board, false);
  // A board a test made stop answering is opened again for the next test.
  if (module().boardDead) {
    EXPECT_TRUE(setMode(1024, 768, 8, 60));
  }
  DisplayBootTest::TearDown();
}

SURFOBJ *GdiBootTest::deviceBitmap(LONG width, LONG height) {
  auto create = driverFunction<PFN_DrvCreateDeviceBitmap>(INDEX_DrvCreateDeviceBitmap);
  HBITMAP handle = create(dhpdev(), SIZEL{width, height}, device()->bitmapFormat);
  SURFOBJ *so = handle ? EngLockSurface(handle) : nullptr;
  if (so)
    bitmaps_.push_back(so);
  return so;
}

// ---------------------------------------------------------------------------

void PrimitiveTest::SetUp() {
  DisplayCoreTest::SetUp();
  board_.open(0);
  device_ = enablePdev(board_, nullptr);
  ASSERT_NE(device_, nullptr);
  setMode(0x0002); // 1024 by 768 by 8
}

void PrimitiveTest::setMode(uint16_t modeWord) {
  vtDrv_setMode(modeWord);
  // Marked after the mode is set, so a test that changes modes itself also sees only its own
  // writes.
  board_.mark();
}
