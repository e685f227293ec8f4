// The two-dimensional drawing engine: rectangle fills, copies and reads, the
// pixel port, and the planes they reach. Conventions in README.md.
#include <algorithm>
#include <cstring>
#include <vector>

#include "board_internal.h"

namespace {

const uint32_t kDisplayFormatRegister = BOARD_REG_DISPLAY_FORMAT; // 3: 8 bpp colour buffers, else 32

enum : unsigned {
  kColor0 = 1u << BOARD_PLANE_COLOR0,
  kColor1 = 1u << BOARD_PLANE_COLOR1,
  kRight0 = 1u << BOARD_PLANE_COLOR0_RIGHT,
  kRight1 = 1u << BOARD_PLANE_COLOR1_RIGHT,
  kOverlay = 1u << BOARD_PLANE_OVERLAY,
  kWindowId = 1u << BOARD_PLANE_WINDOW_ID,
  kClipMask = 1u << BOARD_PLANE_CLIP_MASK,
};

uint32_t planeMask(Board *b, BoardPlane plane) {
  switch (plane) {
  case BOARD_PLANE_COLOR0:
  case BOARD_PLANE_COLOR1: return boardColorBytes(b) == 1 ? 0xFFu : 0xFFFFFFFFu;
  case BOARD_PLANE_DEPTH:
  case BOARD_PLANE_COLOR0_RIGHT:
  case BOARD_PLANE_COLOR1_RIGHT: return 0xFFFFFFFFu;
  case BOARD_PLANE_WINDOW_ID: return 0xFu;
  case BOARD_PLANE_CLIP_MASK: return 1u;
  default: return 0xFFu;
  }
}

bool isColor(BoardPlane p) { return boardIsColourPlane(p); }

// A right buffer lives in the pixels of the colour buffer it stands beside.
uint8_t *colorAddress(Board *b, BoardPlane plane, uint32_t x, uint32_t y) {
  uint32_t bytes = boardColorBytes(b);
  const bool second = plane == BOARD_PLANE_COLOR1 || plane == BOARD_PLANE_COLOR1_RIGHT;
  return b->aperture + (second ? BOARD_COLOR_BUFFER1_OFFSET : 0) + size_t(y) * BOARD_FRAME_WIDTH * bytes +
         size_t(x) * bytes;
}

// Pixel-port elements: one byte at 8 bpp drawing depth (0xA00858 0x3x),
// else four; rows of 2048 elements from the host origin 0xA00818 (y << 16 | x).
uint32_t portElementBytes(Board *b) { return ((boardRegister(b, BOARD_REG_DRAW_DEPTH) >> 4) & 7u) == 3 ? 1u : 4u; }

bool portPixel(Board *b, uint32_t element, uint32_t *x, uint32_t *y) {
  uint32_t origin = boardRegister(b, BOARD_REG_HOST_ORIGIN);
  *x = (origin & 0xFFFFu) + element % BOARD_FRAME_WIDTH;
  *y = (origin >> 16) + element / BOARD_FRAME_WIDTH;
  return *x < BOARD_FRAME_WIDTH && *y < BOARD_FRAME_HEIGHT;
}

// The operand of a fill at (x, y): the foreground, or with bit 9 of the
// drawing mode the pattern of registers 0x901100-0x901174, placed by the
// pattern origin 0xA00874: row (y + bits 24-26) & 7, column (x + bits 16-18)
// & 7. With bit 7 the pattern is one byte per row in bits 24-31 (bit 31 the
// leftmost pixel) giving the foreground for 1 and the background for 0, and
// 0 bits are left alone unless bit 6 makes the pattern opaque; without bit 7
// it is 8 bytes per row, four per word from the top byte, 16 bytes a row.
// Answers false for a pixel the fill leaves alone.
bool fillOperand(Board *b, uint32_t mode, int32_t x, int32_t y, uint32_t *value) {
  uint32_t foreground = boardRegister(b, BOARD_REG_FOREGROUND);
  if (!(mode & BOARD_MODE_PATTERN)) {
    *value = foreground;
    return true;
  }
  uint32_t origin = boardRegister(b, BOARD_REG_PATTERN_ORIGIN);
  uint32_t row = uint32_t(y + int32_t((origin >> 24) & 7u)) & 7u;
  uint32_t col = uint32_t(x + int32_t((origin >> 16) & 7u)) & 7u;
  if (mode & BOARD_MODE_MONO) {
    uint32_t bits = boardRegister(b, BOARD_REG_PATTERN + 4 * row) >> 24;
    if ((bits >> (7 - col)) & 1u) {
      *value = foreground;
      return true;
    }
    *value = boardRegister(b, BOARD_REG_BACKGROUND);
    return (mode & BOARD_MODE_OPAQUE) != 0;
  }
  uint32_t word = boardRegister(b, BOARD_REG_PATTERN + 16 * row + 4 * (col / 4));
  *value = (word >> (24 - 8 * (col % 4))) & 0xFFu;
  return true;
}

} // namespace

// Whether a drawing-mode word's right-buffer bits reach right buffers: only
// in a 4-4-4 buffer (format code 5 in bits 16-21, the stereo formats'
// colour) at 32 bits per pixel, whose low nibbles are free for them.
static bool reachesRightBuffers(Board *b, uint32_t mode) {
  return ((mode >> 16) & 0x3Fu) == 5 && boardColorBytes(b) == 4;
}

// The planes a drawing-mode word writes: bit 20 with bits 16-18 names a
// plane (1 window id, 5 overlay, 6 clip mask); otherwise bits 12-15 select
// colour buffers: 0x4000 front (buffer 0), 0x8000 back (buffer 1), 0x1000
// and 0x2000 the right buffers beside them (where reachesRightBuffers),
// all exchanged under the draw-buffer select; a word with none of the four
// reaches the overlay.
unsigned boardTargetPlanes(Board *b, uint32_t mode) {
  if (mode & 0x100000u) {
    switch ((mode >> 16) & 7u) {
    case 1: return kWindowId;
    case 4: return 1u << BOARD_PLANE_DEPTH;
    case 5: return kOverlay; // the stencil plane unless set up as the overlay region (boardStartFill)
    case 6: return kClipMask;
    default: return 0;
    }
  }
  if (!(mode & 0xF000u)) return kOverlay;
  const bool exchange = boardDrawSelectExchanges(b);
  const bool right = reachesRightBuffers(b, mode);
  unsigned planes = 0;
  if (mode & 0x4000u) planes |= exchange ? kColor1 : kColor0;
  if (mode & 0x8000u) planes |= exchange ? kColor0 : kColor1;
  if (right && (mode & 0x1000u)) planes |= exchange ? kRight1 : kRight0;
  if (right && (mode & 0x2000u)) planes |= exchange ? kRight0 : kRight1;
  return planes;
}

// The one colour buffer a read or copy source takes: buffer 1 for 0x8000
// alone, else buffer 0, exchanged under the draw-buffer select; a word
// naming no left buffer but a right one (where reachesRightBuffers) takes
// that right buffer, the back-right for 0x2000 alone.
BoardPlane boardSourceBuffer(Board *b, uint32_t mode) {
  const bool exchange = boardDrawSelectExchanges(b);
  if (!(mode & 0xC000u) && (mode & 0x3000u) && reachesRightBuffers(b, mode)) {
    const bool second = ((mode & 0x3000u) == 0x2000u) != exchange;
    return second ? BOARD_PLANE_COLOR1_RIGHT : BOARD_PLANE_COLOR0_RIGHT;
  }
  const bool second = ((mode & 0xC000u) == 0x8000u) != exchange;
  return second ? BOARD_PLANE_COLOR1 : BOARD_PLANE_COLOR0;
}

// Stores value at one pixel of every target plane: colour planes through the
// logic op and the write mask, the window-ID and overlay planes under the
// write mask, the clip mask as is. Only the byte lanes set in lanes change
// (a partial pixel-port write).
void boardDrawPixel(Board *b, unsigned planes, uint32_t x, uint32_t y, uint32_t value, uint32_t lanes) {
  boardDrawPixelUnder(b, planes, x, y, value, lanes, boardRegister(b, BOARD_REG_WRITE_MASK));
}

void boardDrawPixelUnder(Board *b, unsigned planes, uint32_t x, uint32_t y, uint32_t value, uint32_t lanes,
                         uint32_t mask) {
  uint32_t op = boardRegister(b, BOARD_REG_LOGIC_OP) & 0xFu;
  for (int p = 0; p < BOARD_PLANE_COUNT; p++) {
    if (!(planes & (1u << p))) continue;
    BoardPlane plane = BoardPlane(p);
    uint32_t old = boardPlaneGet(b, plane, x, y);
    uint32_t result = isColor(plane) ? boardLogicOp(op, value, old) : value;
    uint32_t m = (plane == BOARD_PLANE_CLIP_MASK ? 0xFFFFFFFFu : mask) & lanes;
    boardPlaneSet(b, plane, x, y, (old & ~m) | (result & m));
  }
}

// The clip rectangle (minimum inclusive, maximum exclusive) within the frame.
BoardRect boardClipRect(Board *b) {
  uint32_t lo = boardRegister(b, BOARD_REG_CLIP_MIN), hi = boardRegister(b, BOARD_REG_CLIP_MAX);
  return BoardRect{int32_t(lo >> 16), int32_t(lo & 0xFFFFu), std::min<int32_t>(int32_t(hi >> 16), BOARD_FRAME_WIDTH),
                   std::min<int32_t>(int32_t(hi & 0xFFFFu), BOARD_FRAME_HEIGHT)};
}

uint32_t boardColorBytes(Board *b) { return boardRegister(b, kDisplayFormatRegister) == 3 ? 1u : 4u; }

uint32_t boardPlaneGet(Board *b, BoardPlane plane, uint32_t x, uint32_t y) {
  if (x >= BOARD_FRAME_WIDTH || y >= BOARD_FRAME_HEIGHT) return 0;
  size_t index = size_t(y) * BOARD_FRAME_WIDTH + x;
  switch (plane) {
  case BOARD_PLANE_COLOR0:
  case BOARD_PLANE_COLOR1: {
    uint32_t v = 0;
    std::memcpy(&v, colorAddress(b, plane, x, y), boardColorBytes(b));
    return v;
  }
  case BOARD_PLANE_COLOR0_RIGHT:
  case BOARD_PLANE_COLOR1_RIGHT: {
    if (boardColorBytes(b) != 4) return 0;
    uint32_t v;
    std::memcpy(&v, colorAddress(b, plane, x, y), 4);
    return boardRightEye(v);
  }
  case BOARD_PLANE_DEPTH: {
    uint32_t v;
    std::memcpy(&v, b->planes[plane] + 4 * index, 4);
    return v;
  }
  default:
    return plane < 7 ? b->planes[plane][index] : 0;
  }
}

void boardPlaneSet(Board *b, BoardPlane plane, uint32_t x, uint32_t y, uint32_t value) {
  if (x >= BOARD_FRAME_WIDTH || y >= BOARD_FRAME_HEIGHT || plane >= BOARD_PLANE_COUNT) return;
  value &= planeMask(b, plane);
  size_t index = size_t(y) * BOARD_FRAME_WIDTH + x;
  if (boardIsRightPlane(plane)) {
    if (boardColorBytes(b) != 4) return;
    uint8_t *p = colorAddress(b, plane, x, y);
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = boardWithRightEye(v, value);
    std::memcpy(p, &v, 4);
  } else if (isColor(plane))
    std::memcpy(colorAddress(b, plane, x, y), &value, boardColorBytes(b));
  else if (plane == BOARD_PLANE_DEPTH)
    std::memcpy(b->planes[plane] + 4 * index, &value, 4);
  else
    b->planes[plane][index] = uint8_t(value);
}

// The host address of pixel (x, y) of a plane other than the colour buffers,
// and the bytes of one of its pixels.
static uint8_t *planeAddress(Board *b, BoardPlane plane, uint32_t x, uint32_t y, uint32_t *bytes) {
  if (isColor(plane)) {
    *bytes = boardColorBytes(b);
    return colorAddress(b, plane, x, y);
  }
  *bytes = plane == BOARD_PLANE_DEPTH ? 4u : 1u;
  return b->planes[plane] + (size_t(y) * BOARD_FRAME_WIDTH + x) * *bytes;
}

// Fills a run of one value under a full write mask as a block.
static void fillBlock(uint8_t *p, uint32_t bytes, size_t count, uint32_t value) {
  if (bytes == 1)
    std::memset(p, int(value & 0xFFu), count);
  else
    std::fill_n(reinterpret_cast<uint32_t *>(p), count, value);
}

// Fills one plane's rectangle row by row: each row is cut into the runs the
// window's clip passes, once; a run of one value under a full write mask and
// the copy op is a block fill, anything else (logic op, partial mask,
// pattern) goes pixel by pixel within the run. Colour planes take the fill
// operand of each pixel (foreground or pattern).
static void fillPlane(Board *b, BoardPlane plane, uint32_t mode, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  uint32_t mask = plane == BOARD_PLANE_CLIP_MASK ? 0xFFFFFFFFu : boardRegister(b, BOARD_REG_WRITE_MASK);
  uint32_t op = isColor(plane) ? boardRegister(b, BOARD_REG_LOGIC_OP) & 0xFu : 3u;
  uint32_t full = planeMask(b, plane);
  uint32_t value = boardRegister(b, BOARD_REG_FOREGROUND);
  if (isColor(plane) && boardOpenGLRaster(b) && boardColorBytes(b) == 1 && ((mode >> 16) & 0x3Fu) == 4) {
    // An OpenGL clear of a 3-3-2 buffer: colour and mask come in 8-8-8
    // positions (each channel's bits at the top of its byte).
    value = boardTo332(value);
    mask = boardTo332(mask);
  }
  bool pattern = isColor(plane) && (mode & BOARD_MODE_PATTERN);
  // A right buffer shares its pixels with a left one: never a block.
  bool plain = op == 3 && (mask & full) == full && !pattern && !boardIsRightPlane(plane);
  BoardClipper clip;
  boardClipperLoad(b, &clip);
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  for (int32_t y = y0; y < y1; y++) {
    boardClipRow(clip, y, x0, x1, runs);
    for (const BoardRun &run : runs) {
      if (plain) {
        uint32_t bytes;
        uint8_t *p = planeAddress(b, plane, uint32_t(run.x0), uint32_t(y), &bytes);
        fillBlock(p, bytes, size_t(run.x1 - run.x0), value & full);
        continue;
      }
      for (int32_t x = run.x0; x < run.x1; x++) {
        uint32_t operand = value;
        if (pattern && !fillOperand(b, mode, x, y, &operand)) continue;
        uint32_t old = boardPlaneGet(b, plane, uint32_t(x), uint32_t(y));
        uint32_t result = isColor(plane) ? boardLogicOp(op, operand, old) : operand;
        boardPlaneSet(b, plane, uint32_t(x), uint32_t(y), (old & ~mask) | (result & mask));
      }
    }
  }
}

void boardStartFill(Board *b, uint32_t size) {
  uint32_t origin = boardRegister(b, BOARD_REG_ORIGIN);
  // Fills are placed relative to the window origin 0xA00818.
  int32_t ox, oy;
  boardFillOrigin(b, &ox, &oy);
  int32_t fx = ox + int32_t(origin >> 16), fy = oy + int32_t(origin & 0xFFFFu);
  BoardRect c = boardClipRect(b);
  int32_t x0 = std::max<int32_t>(fx, c.x0), y0 = std::max<int32_t>(fy, c.y0);
  int32_t x1 = std::min<int32_t>(fx + int32_t(size >> 16), c.x1);
  int32_t y1 = std::min<int32_t>(fy + int32_t(size & 0xFFFFu), c.y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t mode = boardRegister(b, boardOpenGLRaster(b) ? BOARD_REG_DST_MODE : BOARD_REG_DRAW_MODE);
  unsigned planes = boardTargetPlanes(b, mode);
  // Plane code 5 is the stencil plane unless the region control 0x921120
  // sets it up as the overlay region.
  if ((mode & 0x170000u) == 0x150000u && boardRegister(b, BOARD_REG_REGION_CONTROL) != 0x701000FFu) planes = 1u << BOARD_PLANE_STENCIL;
  for (int p = 0; p < BOARD_PLANE_COUNT; p++)
    if (planes & (1u << p)) fillPlane(b, BoardPlane(p), mode, x0, y0, x1, y1);
}

// Copies one run of a row from the source plane into one destination plane:
// a block move under the copy op and a full mask, else pixel by pixel in the
// direction that reads every source pixel before it is overwritten.
// The run's source starts at (srcX, sy); its destination row is dy.
static void copyRun(Board *b, BoardPlane from, BoardPlane to, int32_t srcX, int32_t sy, int32_t dy, const BoardRun &run,
                    uint32_t op, uint32_t mask) {
  const int32_t n = run.x1 - run.x0;
  const bool whole = !boardIsRightPlane(from) && !boardIsRightPlane(to);
  if (whole && op == 3 && (mask & planeMask(b, to)) == planeMask(b, to)) {
    uint32_t bytes = boardColorBytes(b);
    std::memmove(colorAddress(b, to, uint32_t(run.x0), uint32_t(dy)), colorAddress(b, from, uint32_t(srcX), uint32_t(sy)),
                 size_t(n) * bytes);
    return;
  }
  const bool backwards = from == to && sy == dy && srcX < run.x0;
  for (int32_t i = 0; i < n; i++) {
    int32_t k = backwards ? n - 1 - i : i;
    uint32_t value = boardPlaneGet(b, from, uint32_t(srcX + k), uint32_t(sy));
    uint32_t old = boardPlaneGet(b, to, uint32_t(run.x0 + k), uint32_t(dy));
    uint32_t result = boardLogicOp(op, value, old);
    boardPlaneSet(b, to, uint32_t(run.x0 + k), uint32_t(dy), (old & ~mask) | (result & mask));
  }
}

// A copy between colour buffers. The destination is cut by the clip
// rectangle, the window's clip rectangles and clip mask (as fills are), and
// to the pixels whose source lies inside the planes. Rows go in the order
// that reads each source row before a destination row overwrites it, and a
// destination plane that is also the source is written last, so overlapping
// rectangles behave.
void boardStartCopy(Board *b, uint32_t source, uint32_t destination, uint32_t size) {
  unsigned planes = boardTargetPlanes(b, boardRegister(b, BOARD_REG_DST_MODE)) & BOARD_COLOUR_PLANES;
  if (!planes) return;
  BoardPlane from = boardSourceBuffer(b, boardRegister(b, BOARD_REG_SRC_MODE));
  int32_t sx = int32_t(source >> 16), sy = int32_t(source & 0xFFFFu);
  int32_t dx = int32_t(destination >> 16), dy = int32_t(destination & 0xFFFFu);
  int32_t w = int32_t(size >> 16), h = int32_t(size & 0xFFFFu);
  BoardRect c = boardClipRect(b);
  // The source inside the planes limits the destination too.
  int32_t x0 = std::max({dx, c.x0, dx - sx}), y0 = std::max({dy, c.y0, dy - sy});
  int32_t x1 = std::min({dx + w, c.x1, dx - sx + int32_t(BOARD_FRAME_WIDTH)});
  int32_t y1 = std::min({dy + h, c.y1, dy - sy + int32_t(BOARD_FRAME_HEIGHT)});
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t op = boardRegister(b, BOARD_REG_LOGIC_OP) & 0xFu;
  uint32_t mask = boardRegister(b, BOARD_REG_WRITE_MASK);
  // An OpenGL copy in a 3-3-2 buffer: the mask comes in 8-8-8 positions, as
  // a clear's does.
  if (boardOpenGLRaster(b) && boardColorBytes(b) == 1 && ((boardRegister(b, BOARD_REG_DST_MODE) >> 16) & 0x3Fu) == 4)
    mask = boardTo332(mask);
  BoardClipper clip;
  boardClipperLoad(b, &clip);
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  BoardPlane order[4];
  int count = 0;
  for (int p = 0; p < BOARD_PLANE_COUNT; p++)
    if ((planes & (1u << p)) && BoardPlane(p) != from) order[count++] = BoardPlane(p);
  if (planes & (1u << from)) order[count++] = from;
  for (int k = 0; k < count; k++) {
    const BoardPlane to = order[k];
    const bool upward = to == from && dy > sy; // rows from the bottom up
    for (int32_t i = 0; i < y1 - y0; i++) {
      const int32_t y = upward ? y1 - 1 - i : y0 + i;
      boardClipRow(clip, y, x0, x1, runs);
      const bool rightToLeft = to == from && dy == sy && dx > sx;
      for (size_t r = 0; r < runs.size(); r++) {
        const BoardRun &run = runs[rightToLeft ? runs.size() - 1 - r : r];
        copyRun(b, from, to, sx + (run.x0 - dx), sy + (y - dy), y, run, op, mask);
      }
    }
  }
}

void boardStartRead(Board *b, uint32_t origin) {
  b->readBack.clear();
  b->readBackNext = 0;
  if (boardRegister(b, BOARD_REG_READ_MODE) != 0) return; // not a pixel read (e.g. occlusion set-up)
  uint32_t size = boardRegister(b, BOARD_REG_READ_SIZE);
  uint32_t x0 = origin >> 16, y0 = origin & 0xFFFFu, w = size >> 16, h = size & 0xFFFFu;
  boardQueueRead(b, x0, y0, w, h);
}

uint32_t boardPixelPortRead(Board *b, uint32_t offset, uint8_t size) {
  if (boardWindowAddressing(b)) return boardWindowPortRead(b, offset, size);
  uint32_t e = portElementBytes(b);
  BoardPlane from = boardSourceBuffer(b, boardRegister(b, BOARD_REG_DRAW_MODE));
  uint32_t value = 0;
  for (uint32_t k = 0; k < size; k++) {
    uint32_t x, y, byte = offset + k;
    if (!portPixel(b, byte / e, &x, &y)) continue;
    uint32_t pixel = boardPlaneGet(b, from, x, y);
    value |= ((pixel >> (8 * (byte % e))) & 0xFFu) << (8 * k);
  }
  return value;
}

void boardPixelPortWrite(Board *b, uint32_t offset, uint32_t value, uint8_t size) {
  if (boardWindowAddressing(b)) return boardWindowPortWrite(b, offset, value, size);
  uint32_t e = portElementBytes(b);
  unsigned planes = boardTargetPlanes(b, boardRegister(b, BOARD_REG_DRAW_MODE));
  uint32_t k = 0;
  while (k < size) {
    uint32_t element = (offset + k) / e, x, y;
    // Gather the bytes of this access that fall into this element: only
    // their lanes of the pixel change.
    uint32_t lanes = 0, pixelBits = 0;
    for (; k < size && (offset + k) / e == element; k++) {
      uint32_t shift = 8 * ((offset + k) % e);
      lanes |= 0xFFu << shift;
      pixelBits |= ((value >> (8 * k)) & 0xFFu) << shift;
    }
    if (!portPixel(b, element, &x, &y)) continue;
    boardDrawPixel(b, planes, x, y, pixelBits, lanes);
  }
}

uint32_t board_pixel(Board *board, BoardPlane plane, uint32_t x, uint32_t y) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return boardPlaneGet(board, plane, x, y);
}

void board_setPixel(Board *board, BoardPlane plane, uint32_t x, uint32_t y, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  boardPlaneSet(board, plane, x, y, value);
}

uint32_t board_bytesPerPixel(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return boardColorBytes(board);
}

uint32_t boardTo332(uint32_t value) {
  return ((value >> 21) & 7u) << 5 | ((value >> 13) & 7u) << 2 | ((value >> 6) & 3u);
}

uint32_t boardRound332(uint32_t rgb) {
  const auto step = [rgb](int shift, uint32_t top) { return (((rgb >> shift) & 0xFFu) * top + 127u) / 255u; };
  return step(16, 7) << 5 | step(8, 7) << 2 | step(0, 3);
}

uint32_t boardWiden332(uint32_t pixel) {
  const uint32_t r = (pixel >> 5) & 7u, g = (pixel >> 2) & 7u, bl = pixel & 3u;
  return (r << 5 | r << 2 | r >> 1) << 16 | (g << 5 | g << 2 | g >> 1) << 8 | bl * 0x55u;
}
