// Window IDs: allocation with the shared fall-backs and partners, the plane
// fills that write the window-ID, overlay and clip-mask planes through the
// board's rasteriser, and the pixels a moved window takes along (back
// buffer, depth and stencil).
#include <algorithm>
#include <cstring>

#include "kdsm.h"
#include "kdsm_objects.h"
#include "kdsm_pixels.h"

namespace {

// Fill modes (drawing-mode register 0xA00804) of the plane-fill family.
constexpr uint32_t kModeWindowIdFill = 0x5110880;
constexpr uint32_t kModeWindowIdClear = 0x5111880;
constexpr uint32_t kModeOverlayFill = 0x5000880;
constexpr uint32_t kModeOverlayRegionFill = 0x5150880;
constexpr uint32_t kModeClipMaskFill = 0x5160880;
// The fills of newly owned pixels: both colour buffers (0x4000 | 0x8000),
// the depth plane (plane code 4) and the stencil plane (plane code 5 while
// the region control does not name the overlay region).
constexpr uint32_t kModeColourFill = 0x500C880;
constexpr uint32_t kModeDepthFill = 0x5140880;
constexpr uint32_t kModeStencilFill = 0x5150880;
constexpr uint32_t kOverlayRegionControl = 0x701000FF;
// Read modes (source mode 0xA0080C) of the planes a window move carries:
// the depth plane (plane code 4) a word a pixel, the stencil plane (plane
// code 5) four pixels a word.
constexpr uint32_t kReadDepthWords = 0x140000;
constexpr uint32_t kReadStencilBytes = 0x2150000;
constexpr uint32_t kLogicOpCopy = 3;

bool isColorIndex(const PIXELFORMATDESCRIPTOR &d) { return d.iPixelType == PFD_TYPE_COLORINDEX; }
bool isStereo(const PIXELFORMATDESCRIPTOR &d) { return (d.dwFlags & PFD_STEREO) != 0; }
bool channelsAre(const PIXELFORMATDESCRIPTOR &d, uint8_t bits) {
  return d.cRedBits == bits && d.cGreenBits == bits && d.cBlueBits == bits;
}

uint32_t corner(int32_t x, int32_t y) { return (uint32_t(x) & 0xFFFF) << 16 | (uint32_t(y) & 0xFFFF); }
uint32_t screenMax() { return uint32_t(kdsmMode().screenWidth) << 16 | kdsmMode().screenHeight; }

// The registers the plane fills and the swap copy change, read before and put
// back after (registers written at 0xA00xxx read back at 0x920xxx).
struct SavedFillState {
  uint32_t hostOrigin2;  // 0x92081C (read only by the fills)
  uint32_t pixelEnable;  // 0x920404
  uint32_t clipEnables;  // 0x92086C
  uint32_t clipEnable;   // 0x920850
  uint32_t writeMask;    // 0x92084C
  uint32_t foreground;   // 0x92083C
  uint32_t drawDepth;    // 0xA00858
  uint32_t hostOrigin;   // 0xA00818
  uint32_t clipMin;      // 0xAC1050
  uint32_t clipMax;      // 0xAC1054
  uint32_t dstMode;      // 0x920808
  uint32_t srcMode;      // 0x92080C
  uint32_t b00000, b00004;
  uint32_t regionControl; // 0x921120
};

SavedFillState saveFillState() {
  SavedFillState s;
  s.hostOrigin2 = vtKdsm_readReg(BOARD_REG_MIRROR_DRAW_BUFFER);
  s.pixelEnable = vtKdsm_readReg(BOARD_REG_MIRROR_PIXEL_ENABLE);
  s.clipEnables = vtKdsm_readReg(BOARD_REG_MIRROR_CLIP_RECT_ENABLES);
  s.clipEnable = vtKdsm_readReg(BOARD_REG_MIRROR_CLIP_ENABLE);
  s.writeMask = vtKdsm_readReg(BOARD_REG_MIRROR_WRITE_MASK);
  s.foreground = vtKdsm_readReg(BOARD_REG_MIRROR_FOREGROUND);
  s.drawDepth = vtKdsm_readReg(BOARD_REG_DRAW_DEPTH);
  s.hostOrigin = vtKdsm_readReg(BOARD_REG_WINDOW_ORIGIN);
  s.clipMin = vtKdsm_readReg(BOARD_REG_SCREEN_MIN);
  s.clipMax = vtKdsm_readReg(BOARD_REG_SCREEN_MAX);
  s.dstMode = vtKdsm_readReg(BOARD_REG_MIRROR_DST_MODE);
  s.srcMode = vtKdsm_readReg(BOARD_REG_MIRROR_SRC_MODE);
  s.b00000 = vtKdsm_readReg(BOARD_REG_ENGINE_WORD0);
  s.b00004 = vtKdsm_readReg(BOARD_REG_ENGINE_WORD1);
  s.regionControl = vtKdsm_readReg(BOARD_REG_REGION_CONTROL);
  return s;
}

void restoreFillState(const SavedFillState &s) {
  vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, s.pixelEnable);
  vtKdsm_writeReg(BOARD_REG_CLIP_RECT_ENABLES, s.clipEnables);
  vtKdsm_writeReg(BOARD_REG_CLIP_ENABLE, s.clipEnable);
  vtKdsm_writeReg(BOARD_REG_WRITE_MASK, s.writeMask);
  vtKdsm_writeReg(BOARD_REG_FOREGROUND, s.foreground);
  vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, s.drawDepth);
  vtKdsm_writeReg(BOARD_REG_WINDOW_ORIGIN, s.hostOrigin);
  vtKdsm_writeReg(BOARD_REG_SCREEN_MIN, s.clipMin);
  vtKdsm_writeReg(BOARD_REG_SCREEN_MAX, s.clipMax);
  vtKdsm_writeReg(BOARD_REG_DST_MODE, s.dstMode);
  vtKdsm_writeReg(BOARD_REG_SRC_MODE, s.srcMode);
  vtKdsm_writeReg(BOARD_REG_ENGINE_WORD0, s.b00000);
  vtKdsm_writeReg(BOARD_REG_ENGINE_WORD1, s.b00004);
  vtKdsm_writeReg(BOARD_REG_REGION_CONTROL, s.regionControl);
}

// Starts a fill of the rectangle cut to the screen; an inverted rectangle,
// or one wholly off the screen, fills nothing.
void startFill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  KdsmRect r{x0, y0, x1, y1};
  if (x1 > x0 && y1 > y0 && !vtKdsm_clampToScreen(r))
    r.right = r.left, r.bottom = r.top;
  const uint32_t width = r.right > r.left ? uint32_t(r.right - r.left) : 0;
  const uint32_t height = r.bottom > r.top ? uint32_t(r.bottom - r.top) : 0;
  vtKdsm_writeReg(BOARD_REG_ORIGIN, corner(r.left, r.top));
  vtKdsm_writeReg(BOARD_REG_FILL_SIZE, (width & 0xFFFF) << 16 | (height & 0xFFFF));
}

// What a member of the fill family writes to the region control 0x921120
// after the state is saved.
enum RegionControl { KEEP_REGION_CONTROL, OVERLAY_REGION, STENCIL_REGION };

struct PlaneFill {
  uint32_t mode;
  RegionControl region;
};

// A member set up once the state is saved: the clip open to the screen,
// the write mask, the value and the mode word.
void setUpFill(const PlaneFill &fill, uint32_t value, uint32_t mask) {
  if (fill.region != KEEP_REGION_CONTROL)
    vtKdsm_writeReg(BOARD_REG_REGION_CONTROL, fill.region == OVERLAY_REGION ? kOverlayRegionControl : 0);
  vtKdsm_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
  vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, 0);
  vtKdsm_writeReg(BOARD_REG_CLIP_RECT_ENABLES, 0);
  vtKdsm_writeReg(BOARD_REG_CLIP_ENABLE, 0);
  vtKdsm_writeReg(BOARD_REG_SCREEN_MIN, 0);
  vtKdsm_writeReg(BOARD_REG_SCREEN_MAX, screenMax());
  vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, 0x50);
  vtKdsm_writeReg(BOARD_REG_WRITE_MASK, mask);
  vtKdsm_writeReg(BOARD_REG_FOREGROUND, value);
  vtKdsm_writeReg(BOARD_REG_DRAW_MODE, fill.mode);
}

bool planeFill(const PlaneFill &fill, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value,
               uint32_t mask) {
  if (!vtKdsm_acquireHardware())
    return false;
  const SavedFillState saved = saveFillState();
  setUpFill(fill, value, mask);
  startFill(x0, y0, x1, y1);
  restoreFillState(saved);
  vtKdsm_fifoDone();
  return true;
}

} // namespace

static int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

KdsmRect vtKdsm_screenBounds() {
  const DrvModeEntry &mode = kdsmMode();
  return KdsmRect{0, 0, std::min<int32_t>(mode.screenWidth, KDSM_PLANE_PIXELS),
                  std::min<int32_t>(mode.screenHeight, KDSM_PLANE_PIXELS)};
}

bool vtKdsm_clampToScreen(KdsmRect &rect) {
  const KdsmRect screen = vtKdsm_screenBounds();
  if (rect.left >= screen.right || rect.right <= screen.left || rect.top >= screen.bottom ||
      rect.bottom <= screen.top || rect.left >= rect.right || rect.top >= rect.bottom)
    return false;
  rect = KdsmRect{std::max(rect.left, screen.left), std::max(rect.top, screen.top), std::min(rect.right, screen.right),
                  std::min(rect.bottom, screen.bottom)};
  return true;
}

// ---------------------------------------------------------------------------
// Allocation

uint32_t vtKdsm_sharedWindowId(const PIXELFORMATDESCRIPTOR &d) {
  const DrvModeEntry &mode = kdsmMode();
  const bool wide = mode.screenWidth == 1600;
  if (mode.bitsPerPixel == 8) {
    if (isColorIndex(d))
      return 1;
    return (!wide && isStereo(d)) ? 5 : 3;
  }
  if (wide)
    return channelsAre(d, 4) ? 3 : 1;
  if (channelsAre(d, 4))
    return 4;
  return isStereo(d) ? 5 : 2;
}

uint32_t vtKdsm_allocWindowId(const PIXELFORMATDESCRIPTOR &d) {
  DrvModulePrivate *module = kdsmModule();
  if (!vtKdsm_acquireHardware())
    return vtKdsm_sharedWindowId(d);
  const uint32_t count = module->windowIdCount > 16 ? 16 : module->windowIdCount;
  for (uint32_t k = 16 - count; k < 16; ++k) {
    if (module->windowIdInUse[k])
      continue;
    module->windowIdInUse[k] = 1;
    uint32_t displayMode;
    if (kdsmMode().bitsPerPixel == 8)
      displayMode = isColorIndex(d) ? 0 : 0x100;
    else
      displayMode = channelsAre(d, 4) ? 0x210 : channelsAre(d, 8) ? 0x170 : 0;
    if (isStereo(d))
      displayMode |= 8;
    vtKdsm_writeReg(BOARD_REG_WID_MODE + 4 * k, displayMode);
    vtKdsm_writeReg(BOARD_REG_WID_BUFFER + 4 * k, 2);
    vtKdsm_fifoDone();
    return k;
  }
  return vtKdsm_sharedWindowId(d);
}

void vtKdsm_releaseWindowId(uint32_t id) {
  if (id < 16)
    kdsmModule()->windowIdInUse[id] = 0;
}

uint32_t vtKdsm_ownsWindowId(uint32_t id) { return id < 16 && id + kdsmModule()->windowIdCount >= 16; }

uint32_t vtKdsm_partnerWindowId(uint32_t id) {
  const DrvModeEntry &mode = kdsmMode();
  uint32_t partner = id;
  if (mode.bitsPerPixel == 8)
    partner = (id & 1) ? id - 1 : id + 1;
  else if (mode.bitsPerPixel == 32 && mode.screenWidth == 1600)
    partner = id == 2 ? 3 : id - 1;
  else if (mode.bitsPerPixel == 32)
    partner = (id & 1) ? id + 1 : id - 1;
  return partner < 16 ? partner : id; // ID 0 has no partner below it
}

void vtKdsm_paintWindowId(const KdsmRect *rects, uint32_t count, uint32_t id) {
  for (uint32_t i = 0; i < count; ++i)
    vtKdsm_fillWindowId(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom, id);
}

// ---------------------------------------------------------------------------
// The plane-fill family

bool vtKdsm_fillWindowId(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t id) {
  return planeFill({kModeWindowIdFill, KEEP_REGION_CONTROL}, x0, y0, x1, y1, id, 0xFFFFFFFF);
}

bool vtKdsm_clearWindowIdPlane(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) {
  return planeFill({kModeWindowIdClear, KEEP_REGION_CONTROL}, x0, y0, x1, y1, value, 0xFFFFFFFF);
}

bool vtKdsm_fillOverlay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, uint32_t mask) {
  return planeFill({kModeOverlayFill, KEEP_REGION_CONTROL}, x0, y0, x1, y1, value, mask);
}

bool vtKdsm_fillOverlayRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, uint32_t mask) {
  return planeFill({kModeOverlayRegionFill, OVERLAY_REGION}, x0, y0, x1, y1, value, mask);
}

// The colour buffers take the logic op of 0x921110 as well: the clear sets
// the copy op and puts back the caller's.
bool vtKdsm_clearExposedPixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!vtKdsm_acquireHardware())
    return false;
  const uint32_t logicOp = vtKdsm_readReg(BOARD_REG_LOGIC_OP);
  vtKdsm_writeReg(BOARD_REG_LOGIC_OP, kLogicOpCopy);
  const bool done = planeFill({kModeColourFill, KEEP_REGION_CONTROL}, x0, y0, x1, y1, 0, 0xFFFFFFFF) &&
                    planeFill({kModeDepthFill, KEEP_REGION_CONTROL}, x0, y0, x1, y1, 0, 0xFFFFFFFF) &&
                    planeFill({kModeStencilFill, STENCIL_REGION}, x0, y0, x1, y1, 0, 0xFFFFFFFF) &&
                    vtKdsm_fillOverlay(x0, y0, x1, y1, 0, 0xFFFFFF) &&
                    vtKdsm_fillOverlayRegion(x0, y0, x1, y1, 0, 0xFFFFFF);
  vtKdsm_writeReg(BOARD_REG_LOGIC_OP, logicOp);
  vtKdsm_fifoDone();
  return done;
}

// A member of the fill family, so the clip is opened to the whole screen:
// the confinement the last lock left (another window's, maybe) would keep
// the plane's old marks wherever it does not reach. The drawing mode is the
// caller's context's and is put back.
bool vtKdsm_fillClipMask(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) {
  if (!vtKdsm_acquireHardware())
    return false;
  const uint32_t drawMode = vtKdsm_readReg(BOARD_REG_DRAW_MODE);
  const bool done = planeFill({kModeClipMaskFill, KEEP_REGION_CONTROL}, x0, y0, x1, y1, value, 0xFFFFFFFF);
  vtKdsm_writeReg(BOARD_REG_DRAW_MODE, drawMode);
  vtKdsm_fifoDone();
  return done;
}

// ---------------------------------------------------------------------------
// Window moves

// One rectangle of moved pixels: its new place, the bytes of a back-buffer
// pixel it carries (0 while the back buffer does not move), and its rows top
// down in the memory after it: back-buffer pixels, depth words, stencil
// bytes.
struct KdsmMovedPixels {
  KdsmRect to;
  uint32_t backBytes;
  uint8_t *back, *depth, *stencil;
  KdsmMovedPixels *next;
};

namespace {

// GDI moves the front buffer itself; the back buffer moves here, unless GDI
// draws into both buffers, and not at 32 bits 1600 wide.
bool movesBackBuffer() {
  const DrvModeEntry &mode = kdsmMode();
  return kdsmModule()->drawAllGdiBuffers == 0 && (mode.bitsPerPixel == 8 || mode.screenWidth != 1600) &&
         g_kdsmBoard->block.frameAperture;
}

// The back buffer through the direct aperture: colour buffer 1, rows of
// the planes' width, one byte a pixel at 8 bits, else four.
uint32_t pixelBytes() { return kdsmMode().bitsPerPixel == 8 ? 1 : 4; }
uint8_t *backBufferAt(int32_t x, int32_t y) {
  return g_kdsmBoard->block.frameAperture + kdsmModule()->backBufferOffset +
         (size_t(y) * KDSM_PLANE_PIXELS + size_t(x)) * pixelBytes();
}

// Depth and stencil, which GDI never moves, go with every move: read
// through the read-back queue (the plane code in the source mode, pixels a
// word in bits 24-26, the first in the most significant part) and written
// back as fills of the runs of equal pixels along each row.
struct CarriedPlane {
  uint32_t readMode;
  PlaneFill fill;
  uint32_t pixelsPerWord;
  uint8_t *KdsmMovedPixels::*pixels;
};
constexpr CarriedPlane kCarriedDepth{kReadDepthWords, {kModeDepthFill, KEEP_REGION_CONTROL}, 1,
                                     &KdsmMovedPixels::depth};
constexpr CarriedPlane kCarriedStencil{kReadStencilBytes, {kModeStencilFill, STENCIL_REGION}, 4,
                                       &KdsmMovedPixels::stencil};
constexpr const CarriedPlane *kCarriedPlanes[] = {&kCarriedDepth, &kCarriedStencil};

// Bytes a carried pixel keeps: a whole depth word, a stencil byte.
uint32_t keptBytes(const CarriedPlane &plane) { return 4 / plane.pixelsPerWord; }

void storePixel(uint8_t *p, uint32_t bytes, uint32_t value) {
  for (uint32_t k = 0; k < bytes; ++k)
    p[k] = uint8_t(value >> (8 * k));
}
uint32_t loadPixel(const uint8_t *p, uint32_t bytes) {
  uint32_t value = 0;
  for (uint32_t k = 0; k < bytes; ++k)
    value |= uint32_t(p[k]) << (8 * k);
  return value;
}

// Reads rectangle r of the plane into pixels (rows top down); false when
// the read-back data never comes. The source mode and region control are
// put back.
bool readPlane(const CarriedPlane &plane, const KdsmRect &r, uint8_t *pixels) {
  const uint32_t sourceMode = vtKdsm_readReg(BOARD_REG_MIRROR_SRC_MODE);
  const uint32_t regionControl = vtKdsm_readReg(BOARD_REG_REGION_CONTROL);
  if (plane.fill.region == STENCIL_REGION)
    vtKdsm_writeReg(BOARD_REG_REGION_CONTROL, 0);
  vtKdsm_writeReg(BOARD_REG_SRC_MODE, plane.readMode);
  vtKdsm_writeReg(BOARD_REG_READ_MODE, 0);
  vtKdsm_writeReg(BOARD_REG_READ_SIZE, corner(r.right - r.left, r.bottom - r.top));
  vtKdsm_writeReg(BOARD_REG_READ_START, corner(r.left, r.top));
  const bool ready = vtKdsm_waitReadBack();
  const uint32_t per = plane.pixelsPerWord, bits = 32 / per, bytes = keptBytes(plane);
  const uint32_t width = uint32_t(r.right - r.left), rowWords = (width + per - 1) / per;
  for (int32_t y = r.top; ready && y < r.bottom; ++y)
    for (uint32_t k = 0; k < rowWords; ++k) {
      const uint32_t word = vtKdsm_readReg(BOARD_REG_READBACK);
      for (uint32_t j = 0; j < per && k * per + j < width; ++j) {
        const uint32_t value = per == 1 ? word : word >> (bits * (per - 1 - j)) & ((1u << bits) - 1);
        storePixel(pixels, bytes, value);
        pixels += bytes;
      }
    }
  vtKdsm_writeReg(BOARD_REG_SRC_MODE, sourceMode);
  vtKdsm_writeReg(BOARD_REG_REGION_CONTROL, regionControl);
  return ready;
}

// Writes rectangle r of the plane from pixels (rows top down): one fill a
// run of equal pixels along a row, under one saved state.
void fillPlaneRuns(const CarriedPlane &plane, const KdsmRect &r, const uint8_t *pixels) {
  const uint32_t bytes = keptBytes(plane);
  const SavedFillState saved = saveFillState();
  uint32_t foreground = loadPixel(pixels, bytes);
  setUpFill(plane.fill, foreground, 0xFFFFFFFF);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right;) {
      const uint32_t value = loadPixel(pixels, bytes);
      int32_t end = x + 1;
      for (pixels += bytes; end < r.right && loadPixel(pixels, bytes) == value; pixels += bytes)
        ++end;
      if (value != foreground)
        vtKdsm_writeReg(BOARD_REG_FOREGROUND, foreground = value);
      startFill(x, y, end, y + 1);
      x = end;
    }
  restoreFillState(saved);
}

} // namespace

void vtKdsm_takeMovedPixels(KdsmMovedPixels **chain, const KdsmRect &to, int32_t dx, int32_t dy) {
  // The destination and the source it comes from both within the screen.
  KdsmRect r = to;
  const KdsmRect screen = vtKdsm_screenBounds();
  if (!vtKdsm_clampToScreen(r) ||
      !vtKdsm_clipRect(r.left, r.top, r.right, r.bottom, clamp32(int64_t(screen.left) + dx),
                       clamp32(int64_t(screen.top) + dy), clamp32(int64_t(screen.right) + dx),
                       clamp32(int64_t(screen.bottom) + dy)))
    return;
  const size_t pixels = size_t(r.right - r.left) * size_t(r.bottom - r.top);
  const uint32_t backBytes = movesBackBuffer() ? pixelBytes() : 0;
  size_t bytes = pixels * backBytes;
  for (const CarriedPlane *plane : kCarriedPlanes)
    bytes += pixels * keptBytes(*plane);
  auto *piece = static_cast<KdsmMovedPixels *>(EngAllocMem(0, ULONG(sizeof(KdsmMovedPixels) + bytes), DRV_POOL_TAG));
  if (!piece)
    return;
  piece->to = r;
  piece->backBytes = backBytes;
  piece->back = reinterpret_cast<uint8_t *>(piece + 1);
  piece->depth = piece->back + pixels * backBytes;
  piece->stencil = piece->depth + pixels * keptBytes(kCarriedDepth);
  const KdsmRect from{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
  // The board idle before its memory is read.
  bool read = vtKdsm_acquireHardware();
  const size_t rowBytes = size_t(r.right - r.left) * backBytes;
  for (int32_t y = from.top; read && backBytes && y < from.bottom; ++y)
    std::memcpy(piece->back + size_t(y - from.top) * rowBytes, backBufferAt(from.left, y), rowBytes);
  for (const CarriedPlane *plane : kCarriedPlanes)
    read = read && readPlane(*plane, from, piece->*plane->pixels);
  vtKdsm_fifoDone();
  if (!read) {
    EngFreeMem(piece);
    return;
  }
  piece->next = *chain;
  *chain = piece;
}

void vtKdsm_placeMovedPixels(KdsmMovedPixels *chain) {
  if (chain && vtKdsm_acquireHardware()) {
    // The back buffer only while it still moves at the pixel size it was
    // taken at.
    const uint32_t backBytes = movesBackBuffer() ? pixelBytes() : 0;
    for (KdsmMovedPixels *piece = chain; piece; piece = piece->next) {
      const KdsmRect &r = piece->to;
      const size_t rowBytes = size_t(r.right - r.left) * backBytes;
      for (int32_t y = r.top; backBytes && piece->backBytes == backBytes && y < r.bottom; ++y)
        std::memcpy(backBufferAt(r.left, y), piece->back + size_t(y - r.top) * rowBytes, rowBytes);
      for (const CarriedPlane *plane : kCarriedPlanes)
        fillPlaneRuns(*plane, r, piece->*plane->pixels);
    }
    vtKdsm_fifoDone();
  }
  vtKdsm_freeMovedPixels(chain);
}

void vtKdsm_freeMovedPixels(KdsmMovedPixels *chain) {
  while (chain) {
    KdsmMovedPixels *next = chain->next;
    EngFreeMem(chain);
    chain = next;
  }
}

// ---------------------------------------------------------------------------
// The copy swap's back-to-front copy

void vtKdsm_blitBackToFront(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  KdsmRect r{x0, y0, x1, y1};
  if (!vtKdsm_clampToScreen(r) || !vtKdsm_acquireHardware())
    return;
  x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  const DrvModeEntry &mode = kdsmMode();
  const SavedFillState saved = saveFillState();
  vtKdsm_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
  vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, 0);
  vtKdsm_writeReg(BOARD_REG_CLIP_RECT_ENABLES, 0);
  vtKdsm_writeReg(BOARD_REG_CLIP_ENABLE, 0);
  vtKdsm_writeReg(BOARD_REG_SCREEN_MIN, 0);
  vtKdsm_writeReg(BOARD_REG_SCREEN_MAX, screenMax());
  vtKdsm_writeReg(BOARD_REG_DRAW_BUFFER, 0);
  const uint32_t base = mode.bitsPerPixel == 8 ? 0x40000 : (mode.screenWidth == 1600 ? 0x50000 : 0x70000);
  vtKdsm_writeReg(BOARD_REG_DST_MODE, (base | 0x4000) & ~(0xC0u | 0x3C00u | 0x8000u));
  vtKdsm_writeReg(BOARD_REG_SRC_MODE, (base & ~0x7000u) | 0x8000);
  vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, 0x50);
  vtKdsm_writeReg(BOARD_REG_WRITE_MASK, 0xFFFFFFFF);
  vtKdsm_writeReg(BOARD_REG_ORIGIN, corner(x0, y0));
  vtKdsm_writeReg(BOARD_REG_MOVE_SIZE, corner(x1 - x0, y1 - y0));
  vtKdsm_writeReg(BOARD_REG_READ_START, corner(x0, y0));
  vtKdsm_writeReg(BOARD_REG_DRAW_BUFFER, saved.hostOrigin2);
  restoreFillState(saved);
  vtKdsm_fifoDone();
}
