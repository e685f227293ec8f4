// Window IDs: allocation with the shared fall-backs, release, partners; the
// plane fills' register sequences with their restore order; the pixels a
// moved window takes along (back buffer, depth, stencil); a board that stops
// answering.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "kdsm_fixture.h"

namespace {

PIXELFORMATDESCRIPTOR format(bool colorIndex, uint8_t channelBits, bool stereo) {
  PIXELFORMATDESCRIPTOR d{};
  d.nSize = sizeof d;
  d.nVersion = 1;
  d.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | (stereo ? PFD_STEREO : 0);
  d.iPixelType = colorIndex ? PFD_TYPE_COLORINDEX : PFD_TYPE_RGBA;
  d.cColorBits = colorIndex ? 8 : uint8_t(3 * channelBits);
  d.cRedBits = d.cGreenBits = d.cBlueBits = colorIndex ? 0 : channelBits;
  return d;
}

class KdsmWindowId : public KdsmFixture {};

TEST_F(KdsmWindowId, OwnIdsThenTheSharedOneAndReuse) {
  bindModule(1280, 1024, 8);
  ASSERT_EQ(module().windowIdCount, 9u);
  const PIXELFORMATDESCRIPTOR rgba = format(false, 3, false);
  for (uint32_t k = 7; k < 16; ++k) {
    clearLog();
    EXPECT_EQ(vtKdsm_allocWindowId(rgba), k);
    EXPECT_EQ(writes(), (std::vector<RegWrite>{{0x921200 + 4 * k, 0x100}, {0x921300 + 4 * k, 2}}));
    EXPECT_TRUE(vtKdsm_ownsWindowId(k));
  }
  clearLog();
  const uint32_t shared = vtKdsm_allocWindowId(rgba);
  EXPECT_EQ(shared, 3u);
  EXPECT_FALSE(vtKdsm_ownsWindowId(shared));
  EXPECT_FALSE(boardWritten());
  EXPECT_EQ(vtKdsm_partnerWindowId(shared), 2u);
  EXPECT_EQ(vtKdsm_partnerWindowId(2), 3u);

  vtKdsm_releaseWindowId(11);
  EXPECT_EQ(vtKdsm_allocWindowId(format(true, 0, false)), 11u);
  EXPECT_EQ(board_windowIdMode(board_, 11), 0u);
  vtKdsm_releaseWindowId(12);
  EXPECT_EQ(vtKdsm_allocWindowId(format(false, 3, true)), 12u);
  EXPECT_EQ(board_windowIdMode(board_, 12), 0x108u);
}

TEST_F(KdsmWindowId, DisplayModesOfOwnIdsAtTrueColour) {
  bindModule(1280, 1024, 32);
  EXPECT_EQ(vtKdsm_allocWindowId(format(false, 8, false)), 6u);
  EXPECT_EQ(board_windowIdMode(board_, 6), 0x170u);
  EXPECT_EQ(vtKdsm_allocWindowId(format(false, 4, false)), 7u);
  EXPECT_EQ(board_windowIdMode(board_, 7), 0x210u);
  EXPECT_EQ(vtKdsm_allocWindowId(format(false, 8, true)), 8u);
  EXPECT_EQ(board_windowIdMode(board_, 8), 0x178u);
  EXPECT_EQ(board_windowIdBuffer(board_, 8), 2u);
}

TEST_F(KdsmWindowId, SharedIdPerModeAndFormat) {
  struct Case {
    TestMode mode;
    PIXELFORMATDESCRIPTOR pfd;
    uint32_t shared;
  };
  const Case cases[] = {
      {{1280, 1024, 8}, format(true, 0, false), 1},  {{1600, 1200, 8}, format(true, 0, false), 1},
      {{1600, 1200, 8}, format(false, 3, true), 3},  {{1280, 1024, 8}, format(false, 3, true), 5},
      {{1280, 1024, 8}, format(false, 3, false), 3}, {{1600, 1200, 32}, format(false, 4, false), 3},
      {{1600, 1200, 32}, format(false, 8, true), 1}, {{1280, 1024, 32}, format(false, 4, true), 4},
      {{1280, 1024, 32}, format(false, 8, true), 5}, {{1024, 768, 32}, format(false, 8, false), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode.width << "x" << int(c.mode.bitsPerPixel) << " shared " << c.shared);
    attachBoard(c.mode.width, c.mode.height, c.mode.bitsPerPixel);
    EXPECT_EQ(vtKdsm_sharedWindowId(c.pfd), c.shared);
    restart();
  }
}

TEST_F(KdsmWindowId, PartnersPerMode) {
  struct Case {
    TestMode mode;
    uint32_t partners[6]; // of IDs 0 to 5
  };
  const Case cases[] = {
      {{1280, 1024, 8}, {1, 0, 3, 2, 5, 4}},
      {{1600, 1200, 32}, {0, 0, 3, 2, 3, 4}},
      {{1280, 1024, 32}, {0, 2, 1, 4, 3, 6}},
      {{1280, 1024, 24}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case &c : cases) {
    attachBoard(c.mode.width, c.mode.height, c.mode.bitsPerPixel);
    for (uint32_t id = 0; id < 6; ++id)
      EXPECT_EQ(vtKdsm_partnerWindowId(id), c.partners[id]) << c.mode.width << "x" << int(c.mode.bitsPerPixel) << " id " << id;
    restart();
  }
}

// Distinct values in the registers the fills save, so that the restore can
// be told apart.
void preloadFillState(Board *board) {
  const RegWrite state[] = {{0xA0081C, 0x81C}, {0xA00404, 0x404}, {0xA0086C, 0x86C}, {0xA00850, 0x850},
                            {0xA0084C, 0x84C}, {0xA0083C, 0x83C}, {0xA00858, 0x858}, {0xA00818, 0x818},
                            {0xAC1050, 0x1050}, {0xAC1054, 0x1054}, {0xA00808, 0x808}, {0xA0080C, 0x80C},
                            {0xB00000, 0xB0}, {0xB00004, 0xB4},   {0x921120, 0x1120}, {0xA00804, 0x804}};
  for (const RegWrite &w : state)
    board_write(board, w.first, w.second, BOARD_SOURCE_CPU);
}

std::vector<RegWrite> fillSequence(uint32_t mode, uint32_t mask, uint32_t value, uint32_t origin, uint32_t size,
                                   uint32_t screen, bool regionControl) {
  std::vector<RegWrite> s;
  if (regionControl)
    s.push_back({0x921120, 0x701000FF});
  const std::vector<RegWrite> body = {
      {0xA00818, 0},     {0xA00404, 0},     {0xA0086C, 0},       {0xA00850, 0},      {0xAC1050, 0},
      {0xAC1054, screen}, {0xA00858, 0x50}, {0xA0084C, mask},    {0xA0083C, value},  {0xA00804, mode},
      {0xB20000, origin}, {0xB24800, size}, {0xA00404, 0x404},   {0xA0086C, 0x86C},  {0xA00850, 0x850},
      {0xA0084C, 0x84C},  {0xA0083C, 0x83C}, {0xA00858, 0x858},  {0xA00818, 0x818},  {0xAC1050, 0x1050},
      {0xAC1054, 0x1054}, {0xA00808, 0x808}, {0xA0080C, 0x80C},  {0xB00000, 0xB0},   {0xB00004, 0xB4},
      {0x921120, 0x1120}};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

TEST_F(KdsmWindowId, PlaneFillSequencesAndRestoreOrder) {
  bindModule(1280, 1024, 32);
  const uint32_t screen = 1280u << 16 | 1024u;
  struct Case {
    const char *name;
    bool (*fill)(int32_t, int32_t, int32_t, int32_t);
    std::vector<RegWrite> expected;
  };
  const Case cases[] = {
      {"window-ID fill", [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return vtKdsm_fillWindowId(x0, y0, x1, y1, 9); },
       fillSequence(0x5110880, 0xFFFFFFFF, 9, 10 << 16 | 20, 30 << 16 | 40, screen, false)},
      {"window-ID clear", [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return vtKdsm_clearWindowIdPlane(x0, y0, x1, y1, 0); },
       fillSequence(0x5111880, 0xFFFFFFFF, 0, 10 << 16 | 20, 30 << 16 | 40, screen, false)},
      {"overlay fill", [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return vtKdsm_fillOverlay(x0, y0, x1, y1, 0, 0xF0); },
       fillSequence(0x5000880, 0xF0, 0, 10 << 16 | 20, 30 << 16 | 40, screen, false)},
      {"overlay-region fill",
       [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return vtKdsm_fillOverlayRegion(x0, y0, x1, y1, 0, 0xFFFFFF); },
       fillSequence(0x5150880, 0xFFFFFF, 0, 10 << 16 | 20, 30 << 16 | 40, screen, true)},
      // The clip is opened to the screen as for the others, whatever the
      // last lock confined drawing to; the context's drawing mode comes back.
      {"clip-mask fill", [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return vtKdsm_fillClipMask(x0, y0, x1, y1, 1); },
       [&] {
         std::vector<RegWrite> s = fillSequence(0x5160880, 0xFFFFFFFF, 1, 10 << 16 | 20, 30 << 16 | 40, screen, false);
         s.push_back({0xA00804, 0x804});
         return s;
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    preloadFillState(board_);
    clearLog();
    EXPECT_TRUE(c.fill(10, 20, 40, 60));
    EXPECT_EQ(writes(), c.expected);
    const std::vector<uint32_t> reads = readAddresses();
    const std::vector<uint32_t> saved = {0x92081C, 0x920404, 0x92086C, 0x920850, 0x92084C, 0x92083C, 0xA00858, 0xA00818,
                                         0xAC1050, 0xAC1054, 0x920808, 0x92080C, 0xB00000, 0xB00004, 0x921120};
    EXPECT_TRUE(std::search(reads.begin(), reads.end(), saved.begin(), saved.end()) != reads.end());
  }
}

TEST_F(KdsmWindowId, ClipMaskFillAndEmptyRectangles) {
  bindModule(1280, 1024, 8);
  preloadFillState(board_);
  clearLog();
  EXPECT_TRUE(vtKdsm_fillClipMask(5, 6, 7, 9, 1));
  EXPECT_EQ(writesWhere([](uint32_t a) { return a == 0xB20000 || a == 0xB24800; }),
            (std::vector<RegWrite>{{0xB20000, 5 << 16 | 6}, {0xB24800, 2 << 16 | 3}}));
  for (const auto &rect : {std::array<int32_t, 4>{10, 10, 10, 50}, std::array<int32_t, 4>{10, 10, 5, 50}}) {
    clearLog();
    EXPECT_TRUE(vtKdsm_fillWindowId(rect[0], rect[1], rect[2], rect[3], 3));
    const auto size = writesWhere([](uint32_t a) { return a == 0xB24800; });
    EXPECT_EQ(size, (std::vector<RegWrite>{{0xB24800, 40}})); // zero width
  }
  // A rectangle past the screen's edges is cut to the screen; one wholly
  // off it fills nothing.
  clearLog();
  EXPECT_TRUE(vtKdsm_fillWindowId(-10, 1000, 70000, 1100, 3));
  EXPECT_EQ(writesWhere([](uint32_t a) { return a == 0xB20000 || a == 0xB24800; }),
            (std::vector<RegWrite>{{0xB20000, 1000}, {0xB24800, 1280 << 16 | 24}}));
  clearLog();
  EXPECT_TRUE(vtKdsm_fillWindowId(2000, 10, 2100, 20, 3));
  EXPECT_EQ(writesWhere([](uint32_t a) { return a == 0xB24800; }), (std::vector<RegWrite>{{0xB24800, 0}}));
}

TEST_F(KdsmWindowId, PaintFillsEachRectangleInOrder) {
  bindModule(1280, 1024, 8);
  const KdsmRect rects[] = {{0, 0, 10, 10}, {20, 5, 30, 8}};
  vtKdsm_paintWindowId(rects, 2, 13);
  const auto starts = writesWhere([](uint32_t a) { return a == 0xB20000 || a == 0xB24800 || a == 0xA0083C; });
  EXPECT_EQ(starts, (std::vector<RegWrite>{{0xA0083C, 13}, {0xB20000, 0}, {0xB24800, 10 << 16 | 10}, {0xA0083C, 0},
                                           {0xA0083C, 13}, {0xB20000, 20 << 16 | 5}, {0xB24800, 10 << 16 | 3},
                                           {0xA0083C, 0}}));
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_WINDOW_ID, 25, 6), 13u);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_WINDOW_ID, 15, 6), 0u);
}

// The back buffer in the direct aperture (colour buffer 1 at 0x1000000,
// rows of 2048 pixels of one byte at 8 bits, else four), as the display
// driver maps it.
uint8_t *backBufferPixel(Board *board, int x, int y, int bytes) {
  return board_frameAperture(board) + 0x1000000 + (size_t(y) * 2048 + size_t(x)) * size_t(bytes);
}

// Patterns of the planes a move carries, with runs of equal pixels along
// rows (the depth in threes, the stencil in pairs) and every bit of a depth
// word and stencil byte used.
uint8_t backPattern(int x, int y, int k) { return uint8_t(x * 7 + y * 13 + k * 3 + 1); }
uint32_t depthPattern(int x, int y) { return uint32_t(x / 3) * 0x01000193u + uint32_t(y) * 0x9E3779B1u + 1; }
uint32_t stencilPattern(int x, int y) { return uint32_t(x / 2 + y * 37 + 1) & 0xFFu; }

// Fills the back buffer, depth and stencil around a rectangle with the
// patterns, or with 0.
void paintAround(Board *board, const KdsmRect &around, int bytes, bool pattern) {
  for (int y = around.top; y < around.bottom; ++y)
    for (int x = around.left; x < around.right; ++x) {
      for (int k = 0; k < bytes; ++k)
        backBufferPixel(board, x, y, bytes)[k] = pattern ? backPattern(x, y, k) : 0;
      board_setPixel(board, BOARD_PLANE_DEPTH, uint32_t(x), uint32_t(y), pattern ? depthPattern(x, y) : 0);
      board_setPixel(board, BOARD_PLANE_STENCIL, uint32_t(x), uint32_t(y), pattern ? stencilPattern(x, y) : 0);
    }
}

// A moved window's pixels (back buffer, depth and stencil) are read when
// taken and written when placed: what changes their old place in between
// does not reach the new.
TEST_F(KdsmWindowId, MovedPixelsAreReadWhenTakenAndWrittenWhenPlaced) {
  struct Case {
    KdsmRect to;
    int32_t dx, dy;
    KdsmRect written; // what lies on the screen and comes from it
  };
  const Case cases[] = {
      // Moved right by 10: from 10 pixels to its left.
      {{110, 50, 210, 150}, 10, 0, {110, 50, 210, 150}},
      // Moved left by 10 at the right edge: the source would pass the
      // screen's edge, so the width is cut.
      {{1250, 0, 1280, 20}, -10, 0, {1250, 0, 1270, 20}},
      // Moved up at the bottom edge: the height is cut.
      {{0, 1000, 50, 1024}, 0, -8, {0, 1000, 50, 1016}},
      // Moved down and right from the top left corner: only the part whose
      // source is on the screen.
      {{0, 0, 10, 10}, 5, 5, {5, 5, 10, 10}},
      // Widths that end inside a word of four stencil pixels, at a column
      // that does not start one.
      {{301, 40, 308, 45}, -3, 2, {301, 40, 308, 45}},
      {{402, 60, 403, 62}, 1, 1, {402, 60, 403, 62}},
  };
  for (uint8_t bits : {uint8_t(32), uint8_t(8)}) {
    bindModule(1280, 1024, bits);
    module().backBufferOffset = 0x1000000;
    const int bytes = bits / 8;
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << int(bits) << " bits, " << c.dx << "," << c.dy);
      const KdsmRect around{std::max(c.to.left - 20, 0), std::max(c.to.top - 20, 0), std::min(c.to.right + 20, 1280),
                            std::min(c.to.bottom + 20, 1024)};
      paintAround(board_, around, bytes, true);
      KdsmMovedPixels *chain = nullptr;
      vtKdsm_takeMovedPixels(&chain, c.to, c.dx, c.dy);
      ASSERT_NE(chain, nullptr);
      // The old place cleared before the pixels are placed.
      paintAround(board_, around, bytes, false);
      vtKdsm_placeMovedPixels(chain);
      for (int y = around.top; y < around.bottom; ++y)
        for (int x = around.left; x < around.right; ++x) {
          const bool written = x >= c.written.left && x < c.written.right && y >= c.written.top && y < c.written.bottom;
          for (int k = 0; k < bytes; ++k)
            ASSERT_EQ(backBufferPixel(board_, x, y, bytes)[k], written ? backPattern(x - c.dx, y - c.dy, k) : 0)
                << x << "," << y << " byte " << k;
          ASSERT_EQ(board_pixel(board_, BOARD_PLANE_DEPTH, uint32_t(x), uint32_t(y)),
                    written ? depthPattern(x - c.dx, y - c.dy) : 0)
              << x << "," << y << " depth";
          ASSERT_EQ(board_pixel(board_, BOARD_PLANE_STENCIL, uint32_t(x), uint32_t(y)),
                    written ? stencilPattern(x - c.dx, y - c.dy) : 0)
              << x << "," << y << " stencil";
        }
    }
    restart();
  }
}

// A move over its own old place: placed after it was taken, the new place
// holds the old pixels even where it overlaps the source.
TEST_F(KdsmWindowId, MovedPixelsOverlappingTheirSource) {
  bindModule(1280, 1024, 32);
  module().backBufferOffset = 0x1000000;
  const KdsmRect around{80, 80, 180, 180};
  paintAround(board_, around, 4, true);
  const KdsmRect to{103, 96, 163, 146};
  KdsmMovedPixels *chain = nullptr;
  vtKdsm_takeMovedPixels(&chain, to, 3, -4);
  vtKdsm_placeMovedPixels(chain);
  for (int y = to.top; y < to.bottom; ++y)
    for (int x = to.left; x < to.right; ++x) {
      ASSERT_EQ(board_pixel(board_, BOARD_PLANE_DEPTH, uint32_t(x), uint32_t(y)), depthPattern(x - 3, y + 4));
      ASSERT_EQ(board_pixel(board_, BOARD_PLANE_STENCIL, uint32_t(x), uint32_t(y)), stencilPattern(x - 3, y + 4));
    }
}

// Taking and placing leave the registers the fills keep as they found them,
// among them the source mode and the region control that the reads set, so
// a context or GDI drawing next finds its own state.
TEST_F(KdsmWindowId, MovedPixelsLeaveTheRegistersAsFound) {
  for (bool drawAll : {false, true}) {
    SCOPED_TRACE(drawAll ? "GDI draws into both buffers" : "the back buffer moves here");
    bindModule(1280, 1024, 32);
    module().backBufferOffset = 0x1000000;
    module().drawAllGdiBuffers = drawAll ? 1 : 0;
    preloadFillState(board_);
    KdsmMovedPixels *chain = nullptr;
    vtKdsm_takeMovedPixels(&chain, KdsmRect{10, 10, 40, 30}, 5, 5);
    ASSERT_NE(chain, nullptr);
    vtKdsm_placeMovedPixels(chain);
    const RegWrite kept[] = {{0x920404, 0x404}, {0x92086C, 0x86C}, {0x920850, 0x850}, {0x92084C, 0x84C},
                             {0x92083C, 0x83C}, {0x920858, 0x858}, {0x920818, 0x818}, {0xAC1050, 0x1050},
                             {0xAC1054, 0x1054}, {0x920808, 0x808}, {0x92080C, 0x80C}, {0xB00000, 0xB0},
                             {0xB00004, 0xB4},   {0x921120, 0x1120}};
    for (const RegWrite &r : kept)
      EXPECT_EQ(board_read(board_, r.first, BOARD_SOURCE_CPU), r.second) << std::hex << r.first;
    restart();
  }
}

// The back buffer is not taken while GDI draws into both buffers (it moves
// the back buffer itself) or at 32 bits 1600 wide, but depth and stencil,
// which GDI never moves, are; nothing is taken for a rectangle off the
// screen.
TEST_F(KdsmWindowId, BackBufferStaysWhereTheMoveCarriesNone) {
  const KdsmRect rect{20, 10, 30, 20};
  struct Case {
    TestMode mode;
    bool drawAll;
    KdsmRect to;
    bool carries;
  } cases[] = {{{1280, 1024, 32}, true, rect, true},
               {{1600, 1200, 32}, false, rect, true},
               {{1280, 1024, 8}, false, {1280, 0, 1290, 10}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode.width << "x" << int(c.mode.bitsPerPixel));
    bindModule(c.mode.width, c.mode.height, c.mode.bitsPerPixel);
    module().backBufferOffset = 0x1000000;
    module().drawAllGdiBuffers = c.drawAll ? 1 : 0;
    const int bytes = c.mode.bitsPerPixel / 8;
    const KdsmRect around{0, 0, 40, 30};
    paintAround(board_, around, bytes, true);
    KdsmMovedPixels *chain = nullptr;
    vtKdsm_takeMovedPixels(&chain, c.to, 10, 0);
    EXPECT_EQ(chain != nullptr, c.carries);
    paintAround(board_, around, bytes, false);
    vtKdsm_placeMovedPixels(chain);
    for (int y = rect.top; c.carries && y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) {
        for (int k = 0; k < bytes; ++k)
          ASSERT_EQ(backBufferPixel(board_, x, y, bytes)[k], 0) << x << "," << y;
        ASSERT_EQ(board_pixel(board_, BOARD_PLANE_DEPTH, uint32_t(x), uint32_t(y)), depthPattern(x - 10, y));
        ASSERT_EQ(board_pixel(board_, BOARD_PLANE_STENCIL, uint32_t(x), uint32_t(y)), stencilPattern(x - 10, y));
      }
    restart();
  }
  // At 1600 wide and 8 bits the back buffer moves.
  bindModule(1600, 1200, 8);
  module().backBufferOffset = 0x1000000;
  paintAround(board_, KdsmRect{0, 0, 40, 30}, 1, true);
  KdsmMovedPixels *chain = nullptr;
  vtKdsm_takeMovedPixels(&chain, rect, 10, 0);
  vtKdsm_placeMovedPixels(chain);
  EXPECT_EQ(*backBufferPixel(board_, 25, 15, 1), backPattern(15, 15, 0));
}

TEST_F(KdsmWindowId, StalledBoardMakesFillsAndModeChangesDecline) {
  bindModule(1280, 1024, 8);
  setServiceWaitLimit(1000);
  board_setStalled(board_, true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(vtKdsm_fillWindowId(0, 0, 10, 10, 7));
  EXPECT_FALSE(vtKdsm_fillClipMask(0, 0, 10, 10, 1));
  KdsmMovedPixels *chain = nullptr;
  vtKdsm_takeMovedPixels(&chain, KdsmRect{0, 0, 10, 10}, 5, 5);
  EXPECT_EQ(chain, nullptr);
  changeMode(1280, 1024, 32);
  EXPECT_EQ(vtKdsm_allocWindowId(format(false, 8, false)), 2u); // shared, nothing written
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(boardWritten());
  board_setStalled(board_, false);
  setServiceWaitLimit(100000);
  EXPECT_TRUE(vtKdsm_fillWindowId(0, 0, 10, 10, 7));
}

} // namespace
