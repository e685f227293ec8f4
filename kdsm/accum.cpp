// The software accumulation buffer of a window: three signed 16-bit
// channels a pixel (32767 stands for 1.0) in pool memory, rows from the
// window's bottom, covering the part of the window the board holds; and
// the five operations, which read and write the frame buffer through the
// pixel port's window-relative addressing (2048 pixels a row from the
// window's bottom-left pixel, as the lock set it up). Pixels of the window
// another window covers read as 0.
#include <algorithm>
#include <cmath>

#include "board/io.h"
#include "kdsm_pixels.h"

namespace {

enum : uint32_t { ACC_CLEAR = 0, ACC_ACCUM = 0x100, ACC_LOAD = 0x101, ACC_RETURN = 0x102, ACC_MULT = 0x103, ACC_ADD = 0x104 };

int16_t saturate(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// The integer part of value x 32767, for values the commands can use.
int32_t scaled(float value) {
  if (!std::isfinite(value))
    return 0;
  return int32_t(std::clamp(double(value), -65536.0, 65536.0) * 32767.0);
}

// The part of a window the board holds, in window pixels (x from the left,
// y up from the bottom row): within the screen, and within the pixel
// port's window-relative reach of 4-byte pixels (rows of KDSM_PLANE_PIXELS
// pixels, as many rows as the port holds). Empty when nothing is held.
KdsmRect heldPart(const KdsmRect &window, int64_t W, int64_t H) {
  const KdsmRect screen = vtKdsm_screenBounds();
  const int64_t portRows = int64_t(kdsmModule()->ranges[0].length) / (int64_t(KDSM_PLANE_PIXELS) * 4);
  const int64_t x0 = std::max<int64_t>(0, int64_t(screen.left) - window.left);
  const int64_t x1 = std::min<int64_t>({W, int64_t(screen.right) - window.left, KDSM_PLANE_PIXELS});
  const int64_t y0 = std::max<int64_t>(0, int64_t(window.bottom) - screen.bottom);
  const int64_t y1 = std::min<int64_t>({H, int64_t(window.bottom) - screen.top, portRows});
  if (x0 >= x1 || y0 >= y1)
    return KdsmRect{0, 0, 0, 0};
  return KdsmRect{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
}

// The largest buffer: a window over the whole of the planes (the held part
// never exceeds the screen, the largest window the board can show).
constexpr uint64_t kMaxAccumBytes = uint64_t(KDSM_PLANE_PIXELS) * KDSM_PLANE_PIXELS * 3 * sizeof(int16_t);

// Makes the buffer cover the held part of the window (contents lost on a
// change of its place or size).
bool ensureBuffer(KdsmWindow *w, const KdsmRect &held) {
  const int32_t width = held.right - held.left, height = held.bottom - held.top;
  if (w->accumBuffer && w->accumX == held.left && w->accumY == held.top && w->accumWidth == width &&
      w->accumHeight == height)
    return true;
  EngFreeMem(w->accumBuffer);
  w->accumBuffer = nullptr;
  w->accumWidth = w->accumHeight = -1;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 3 * sizeof(int16_t);
  if (width <= 0 || height <= 0 || bytes > kMaxAccumBytes)
    return false;
  w->accumBuffer = static_cast<int16_t *>(EngAllocMem(FL_ZERO_MEMORY, ULONG(bytes), DRV_POOL_TAG));
  if (!w->accumBuffer)
    return false;
  w->accumX = held.left;
  w->accumY = held.top;
  w->accumWidth = width;
  w->accumHeight = height;
  return true;
}

struct PixelLayout {
  uint32_t bytes;   // 1, 2 or 4
  uint32_t code;    // 4, 5 or 7
};

volatile ULONG *portWord(uint8_t *base, uint64_t byteOffset) {
  return reinterpret_cast<volatile ULONG *>(base + byteOffset);
}

// The three channels of a pixel value times v. A stored channel of n bits
// stands for its value over its largest value (2^n - 1), so that the
// brightest step reads as v and a load returned at 1.0 gives the pixel
// back, in every format.
void channelsOf(uint32_t pixel, uint32_t code, int32_t v, int32_t out[3]) {
  auto scaledBy = [v](uint32_t i, uint32_t largest) { return int32_t((int64_t(i) * v) / int64_t(largest)); };
  if (code == 4) {
    out[0] = scaledBy(pixel >> 5 & 7, 7), out[1] = scaledBy(pixel >> 2 & 7, 7), out[2] = scaledBy(pixel & 3, 3);
  } else if (code == 5) {
    out[0] = scaledBy(pixel >> 8 & 15, 15), out[1] = scaledBy(pixel >> 4 & 15, 15), out[2] = scaledBy(pixel & 15, 15);
  } else {
    out[0] = scaledBy(pixel >> 16 & 255, 255), out[1] = scaledBy(pixel >> 8 & 255, 255),
    out[2] = scaledBy(pixel & 255, 255);
  }
}

uint32_t returnChannel(int32_t v, int16_t channel, bool one) {
  int64_t c = one ? channel : (int64_t(v) * channel) / 32767;
  return uint32_t(std::clamp<int64_t>(c, 0, 32767));
}

// A returned channel (0 .. 32767) for a destination channel of the given
// bits: its nearest step (colours convert to fixed point by rounding),
// widened to a byte whose top bits are that step, since the port keeps only
// the top bits of each byte for a narrow buffer.
uint32_t returnByte(uint32_t c, uint32_t bits) {
  const uint32_t largest = (1u << std::min<uint32_t>(bits, 8)) - 1, step = (c * largest + 16383) / 32767;
  if (bits >= 8)
    return step;
  return (step * 255 + largest / 2) / largest;
}

// The channel bits of a destination's red, green and blue by its format code.
struct ChannelBits {
  uint32_t red, green, blue;
};
ChannelBits destinationBits(uint32_t code) {
  if (code == 4)
    return {3, 3, 2};
  if (code == 5)
    return {4, 4, 4};
  return {8, 8, 8};
}

} // namespace

void vtKdsm_accum(KdsmContext *context, const OglCmdAccum &record) {
  KdsmWindow *w = vtKdsm_windowOf(context->window);
  KdsmRect window;
  if (!w || !vtKdsm_windowRect(context, window) || w->descriptor.cAccumRedBits == 0)
    return;
  const int64_t W = int64_t(window.right) - window.left, H = int64_t(window.bottom) - window.top;
  if (W <= 0 || H <= 0 || W > 0xFFFF || H > 0xFFFF || record.width < 0 || record.height < 0)
    return;
  // The region clamped to the part of the window the board holds, which
  // the buffer covers.
  const KdsmRect held = heldPart(window, W, H);
  const int64_t x0 = std::max<int64_t>(record.x, held.left), y0 = std::max<int64_t>(record.y, held.top);
  const int64_t x1 = std::min<int64_t>(int64_t(record.x) + record.width, held.right);
  const int64_t y1 = std::min<int64_t>(int64_t(record.y) + record.height, held.bottom);
  uint8_t *const base = kdsmModule()->ranges[0].mappedAddress;
  if (!base || !vtKdsm_acquireHardware())
    return;
  KdsmClientContext client{};
  uint32_t destination = 0, frameBuffer = 0, pixelEnable = 0, colourMask = 0, drawEnable = 0;
  const bool read = vtKdsm_secureContext(context, client) &&
                    vtKdsm_readField(client, KDSM_FIELD(drawBufferWord), &destination) &&
                    vtKdsm_readField(client, KDSM_FIELD(readBufferWord), &frameBuffer) &&
                    vtKdsm_readField(client, KDSM_FIELD(fragmentControl), &pixelEnable) &&
                    vtKdsm_readField(client, KDSM_FIELD(colourMask), &colourMask) &&
                    vtKdsm_readField(client, KDSM_FIELD(drawBufferEnable), &drawEnable);
  vtKdsm_releaseContext(client);
  if (!read || x0 >= x1 || y0 >= y1 || !ensureBuffer(w, held))
    return;

  const uint32_t op = record.operation;
  const int32_t v = scaled(record.value);
  int16_t *const buffer = w->accumBuffer;
  auto at = [&](int64_t x, int64_t y) {
    return buffer + 3 * ((y - held.top) * int64_t(w->accumWidth) + (x - held.left));
  };

  if (op == ACC_CLEAR || op == ACC_MULT || op == ACC_ADD) {
    const int16_t clear[3] = {saturate(scaled(record.red)), saturate(scaled(record.green)), saturate(scaled(record.blue))};
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) {
        int16_t *p = at(x, y);
        for (int c = 0; c < 3; ++c)
          p[c] = op == ACC_CLEAR ? clear[c] : op == ACC_MULT ? saturate((int64_t(v) * p[c]) / 32767) : saturate(int64_t(p[c]) + v);
      }
    return;
  }
  if (op != ACC_ACCUM && op != ACC_LOAD && op != ACC_RETURN)
    return;

  const uint32_t savedDst = vtKdsm_readReg(BOARD_REG_DST_MODE), savedSrc = vtKdsm_readReg(BOARD_REG_SRC_MODE);
  const uint32_t savedDepth = vtKdsm_readReg(BOARD_REG_DRAW_DEPTH);
  const uint32_t savedEnable = vtKdsm_readReg(BOARD_REG_MIRROR_PIXEL_ENABLE);
  const uint32_t savedMask = vtKdsm_readReg(BOARD_REG_MIRROR_WRITE_MASK);
  if (op == ACC_RETURN) {
    vtKdsm_writeReg(BOARD_REG_DST_MODE, (destination & 0xF000) | (destination & 0x3F0000));
    // The port's writes take the write mask register, which only a change of
    // draw buffer loads: the return loads the context's colour write mask.
    vtKdsm_writeReg(BOARD_REG_WRITE_MASK, colourMask & drawEnable);
    vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, 0xD1);
    vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, pixelEnable & 4);
    const bool one = record.value == 1.0f;
    const ChannelBits bits = destinationBits((destination >> 16) & 0x3F);
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) {
        const int16_t *p = at(x, y);
        const uint32_t r = returnChannel(v, p[0], one), g = returnChannel(v, p[1], one), b = returnChannel(v, p[2], one);
        const uint32_t pixel = returnByte(r, bits.red) << 16 | returnByte(g, bits.green) << 8 | returnByte(b, bits.blue);
        WRITE_REGISTER_ULONG(portWord(base, uint64_t(y) * 4 * KDSM_PLANE_PIXELS + uint64_t(x) * 4), pixel);
      }
  } else {
    const uint32_t code = (frameBuffer >> 16) & 0x3F;
    PixelLayout layout{};
    uint32_t source = (frameBuffer & 0xF000) | (frameBuffer & 0x3F0000), depth = 0;
    if (code == 4)
      layout = {1, 4}, source |= 0x2000000, depth = 0xB1;
    else if (code == 5)
      layout = {2, 5}, source |= 0x1000000, depth = 0xC1;
    else if (code == 7)
      layout = {4, 7}, depth = 0xD1;
    if (layout.bytes) {
      vtKdsm_writeReg(BOARD_REG_SRC_MODE, source);
      vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, depth);
      const uint32_t lanes = code == 4 ? vtKdsm_readReg(BOARD_REG_READ_BYTE_ORDER) : 0;
      if (code == 4)
        vtKdsm_writeReg(BOARD_REG_READ_BYTE_ORDER, 0xE4E4E4E4);
      const uint32_t pixelMask = layout.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * layout.bytes)) - 1;
      const bool whole = vtKdsm_rectFullyVisible(
          w, KdsmRect{int32_t(window.left + x0), int32_t(window.bottom - y1), int32_t(window.left + x1),
                      int32_t(window.bottom - y0)});
      for (int64_t y = y0; y < y1; ++y) {
        const uint64_t row = uint64_t(y) * layout.bytes * KDSM_PLANE_PIXELS;
        uint64_t wordAt = ~uint64_t(0);
        uint32_t word = 0;
        for (int64_t x = x0; x < x1; ++x) {
          const uint64_t byte = row + uint64_t(x) * layout.bytes;
          if ((byte & ~uint64_t(3)) != wordAt) {
            wordAt = byte & ~uint64_t(3);
            word = READ_REGISTER_ULONG(portWord(base, wordAt));
          }
          // A pixel another window covers reads as 0.
          uint32_t pixel = (word >> (8 * (byte & 3))) & pixelMask;
          if (!whole)
            vtKdsm_hideCoveredPixels(w, int32_t(window.left + x), int32_t(window.bottom - 1 - y), 1, &pixel, 1);
          int32_t channels[3];
          channelsOf(pixel, code, v, channels);
          int16_t *p = at(x, y);
          for (int c = 0; c < 3; ++c)
            p[c] = op == ACC_LOAD ? saturate(channels[c]) : saturate(int64_t(p[c]) + channels[c]);
        }
      }
      if (code == 4)
        vtKdsm_writeReg(BOARD_REG_READ_BYTE_ORDER, lanes);
    }
  }
  vtKdsm_writeReg(BOARD_REG_DST_MODE, savedDst);
  vtKdsm_writeReg(BOARD_REG_SRC_MODE, savedSrc);
  vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, savedDepth);
  vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, savedEnable);
  vtKdsm_writeReg(BOARD_REG_WRITE_MASK, savedMask);
  vtKdsm_fifoDone();
}
