// The memory surfaces: layout, and the rectangles of save and restore.
#include "dsm/dsm_world.h"

#include "dsm_surfaces.h"
#include "support/client_window.h"

namespace dsm_test {
namespace {

// Runs the surface calls of a device context against the scripted kernel. A test picks a pixel
// format with contextWith, gets a surface from make, calls save or restore, and then reads the
// sub-commands the kernel double logged; lastRect gives the newest rectangle of one kind. The
// colour depth matters because it sets how many pixels share a word, and with that the rounding of
// widths and left edges.
class DsmSurfaces : public DsmWorld {
 protected:
  // A context whose pixel format has colourBits of colour.
  void contextWith(uint32_t colourBits) {
    // The context must exist before its state is initialised. Depths other than 8 and 12 get an
    // RGB format with 8 bits a component. The log is cleared last, so that a test counts only its
    // own sub-commands.
    ASSERT_EQ(create(), 0);
    initState(colourBits == 8 ? indexFormat(8, 24) : colourBits == 12 ? indexFormat(12, 24) : rgbaFormat(8, 8, 8, 0, 24));
    k().log.clear();
  }
  DsmSurface *make(GLsizei width, GLsizei height, uint32_t planes, uint32_t flags, int32_t *reserved = nullptr) {
    void *surface = nullptr;
    const int32_t w = dsm.createSurface(width, height, planes, &surface, flags);
    if (reserved) *reserved = w;
    return static_cast<DsmSurface *>(surface);
  }
  // Needs at least one logged sub-command of this kind, since back() on an empty list is
  // undefined.
  OglCmdRect lastRect(uint32_t subCommand) { return recordOf<OglCmdRect>(k().of(subCommand).back()); }
};

TEST_F(DsmSurfaces, LayoutWidthsAndPlanes) {
  // The widths 125 and 128 bracket the extra pixels added before rounding at 4 pixels a word: 125
  // still fits in 128, while 128 itself goes up to 160, so the extra is between one and three.
  // With a stencil plane the multiple is 64 whatever the other planes are.
  const struct {
    uint32_t colourBits;
    GLsizei width, height;
    uint32_t planes;
    int32_t reservedWidth;
    uint32_t pixelsPerWord;
  } cases[] = {
      {8, 100, 10, DSM_PLANE_FRONT, 128, 4},                     // a multiple of 32
      {8, 100, 10, DSM_PLANE_STENCIL | DSM_PLANE_BACK, 128, 4},  // a multiple of 64
      {8, 100, 10, DSM_PLANE_DEPTH, 104, 4},                     // a multiple of 8
      {8, 128, 10, DSM_PLANE_FRONT, 160, 4},                     // room for moving the left edge
      {8, 125, 10, DSM_PLANE_FRONT, 128, 4},
      {12, 100, 10, DSM_PLANE_BACK, 112, 2},
      {24, 100, 3, DSM_PLANE_FRONT | DSM_PLANE_BACK | DSM_PLANE_DEPTH | DSM_PLANE_STENCIL, 128, 1},
      {24, 0, 0, DSM_PLANE_FRONT, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.colourBits << " bits, width " << c.width << ", planes " << c.planes);
    // Each case needs its own pixel format, so the world is taken down and built again rather than
    // reusing the context.
    TearDown();
    SetUp();
    contextWith(c.colourBits);
    int32_t reserved = 0;
    DsmSurface *s = make(c.width, c.height, c.planes, 4, &reserved);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(reserved, c.reservedWidth);
    // The planes are sized by the reserved width, not the width asked for. The second case has n =
    // 10 * 128 = 1280: 1280 bytes of stencil, 4 * 1280 / 4 = 1280 of back colour, and 2560 after
    // the header. With 24 bits, 3 rows of 128 give 384 of stencil and 1536 for each of the other
    // three planes.
    const uint64_t n = uint64_t(c.height) * uint64_t(reserved);
    const uint64_t stencil = (c.planes & DSM_PLANE_STENCIL) ? n : 0; // a byte a pixel
    const uint64_t colour = 4 * n / c.pixelsPerWord;
    const uint64_t back = (c.planes & DSM_PLANE_BACK) ? colour : 0;
    const uint64_t front = (c.planes & DSM_PLANE_FRONT) ? colour : 0;
    const uint64_t depth = (c.planes & DSM_PLANE_DEPTH) ? 4 * n : 0;
    EXPECT_EQ(s->callerFlags, 4u);
    EXPECT_EQ(s->pixelsPerWord, c.pixelsPerWord);
    EXPECT_EQ(s->totalBytes, sizeof(DsmSurface) + stencil + back + front + depth);
    // A new surface has no strides yet; the kernel module writes them during a save.
    EXPECT_EQ(s->stencilStride + s->colourStride + s->depthStride, 0u);
    // The planes follow the header without gaps, in the order stencil, back, front, depth. A plane
    // that was not asked for takes no room but still has a pointer, equal to that of the next
    // plane, so a pointer that is not null does not prove that the plane exists.
    const auto *base = reinterpret_cast<unsigned char *>(s + 1);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(s->stencilPlane), base);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(s->backPlane), base + stencil);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(s->frontPlane), base + stencil + back);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(s->depthPlane), base + stencil + back + front);
    const AllocDouble::Block *block = allocations().holding(s);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->cls, 2);
    EXPECT_EQ(block->size, s->totalBytes);
    dsm.freeSurface(s);
    // The block has to go back under the same class, 2, that it was allocated with.
    EXPECT_EQ(allocations().frees.back(), std::make_pair(static_cast<void *>(s), 2));
  }
}

TEST_F(DsmSurfaces, AFailedAllocationGivesNoSurface) {
  contextWith(8);
  allocations().failFrom = 0;
  // Starts out non-null, so the null below can only have been written by the failing call.
  void *surface = reinterpret_cast<void *>(1);
  EXPECT_EQ(dsm.createSurface(100, 10, DSM_PLANE_FRONT, &surface, 0), 0);
  EXPECT_EQ(surface, nullptr);
}

// Rectangles come in window coordinates (y the lowest row) and go to the
// kernel module counted from the window's top, clipped to the window.
TEST_F(DsmSurfaces, SaveRectangles) {
  contextWith(8); // p = 4; the window is 640 x 480
  // The first case traced: the top row is 480 - 20 - 10 = 450, x goes from 5 down to 4, and the
  // width grows by that pixel to 51, while the saved rectangle keeps 5 and 50. For the bounded
  // width, 3 + 192 = 195 columns are cut to 192, which leaves 189 from x = 3. Starting above the
  // window, the top is 480 - 30 - 470 = -20, so 10 of the 30 rows remain.
  const struct {
    const char *name;
    uint32_t flags;
    GLint x, y;
    GLsizei width, height;
    uint32_t planes;
    bool sent;
    int32_t sentX, sentY;
    uint32_t sentWidth, sentHeight;
    int32_t savedLeft; // the saved rectangle: left edge, width and height
    uint32_t savedWidth, savedHeight;
  } cases[] = {
      {"colour: x down to a multiple of 4", 0, 5, 10, 50, 20, DSM_PLANE_FRONT, true, 4, 450, 51, 20, 5, 50, 20},
      {"stencil: x down to a multiple of 8", 0, 13, 0, 50, 20, DSM_PLANE_STENCIL | DSM_PLANE_FRONT, true, 8, 460, 55,
       20, 13, 50, 20},
      {"depth only: not aligned", 0, 13, 0, 50, 20, DSM_PLANE_DEPTH, true, 13, 460, 50, 20, 13, 50, 20},
      {"back colour: x down to a multiple of 4", 0, 6, 30, 50, 20, DSM_PLANE_BACK, true, 4, 430, 52, 20, 6, 50, 20},
      {"the full reserved width at an odd x is bounded", 0, 3, 0, 192, 20, DSM_PLANE_FRONT, true, 0, 460, 192, 20, 3,
       189, 20},
      {"more rows than reserved are bounded", 0, 0, 330, 10, 150, DSM_PLANE_FRONT, true, 0, 0, 10, 100, 0, 10, 100},
      {"starting above the window: its rows inside", 0, 10, 470, 20, 30, DSM_PLANE_FRONT, true, 8, 0, 22, 10, 10, 20,
       10},
      {"starting left of the window: its columns inside", 0, -6, 0, 20, 10, DSM_PLANE_FRONT, true, 0, 470, 14, 10, 0,
       14, 10},
      {"past the right and bottom edges", 0, 630, -5, 20, 10, DSM_PLANE_FRONT, true, 628, 475, 12, 5, 630, 10, 5},
      {"wholly right of the window", 0, 640, 0, 20, 10, DSM_PLANE_FRONT, false, 0, 0, 0, 0, 0, 0, 0},
      {"wholly above the window", 0, 0, 480, 20, 10, DSM_PLANE_FRONT, false, 0, 0, 0, 0, 0, 0, 0},
      {"no width", 0, 10, 10, 0, 10, DSM_PLANE_FRONT, false, 0, 0, 0, 0, 0, 0, 0},
  };
  int32_t reserved = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DsmSurface *s = make(128, 100, DSM_PLANE_FRONT | DSM_PLANE_BACK | DSM_PLANE_DEPTH | DSM_PLANE_STENCIL, c.flags,
                         &reserved);
    ASSERT_EQ(reserved, 192); // 128 + 7, rounded to 64
    k().log.clear();
    // Both are set to other values first, so that the -1 and 0x1F00 checked at the end must come
    // from the save.
    priv->accessMode = 1;
    di.flags = 0;
    dsm.saveSurface(c.x, c.y, c.width, c.height, c.planes, s);
    // Checked before the early continue: a save that sends nothing must leave an empty saved
    // rectangle.
    EXPECT_EQ(s->savedWidth, c.savedWidth);
    EXPECT_EQ(s->savedHeight, c.savedHeight);
    ASSERT_EQ(k().of(OGLCMD_READ_RECT).size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    EXPECT_EQ(s->savedLeft, c.savedLeft);
    const OglCmdRect rect = lastRect(OGLCMD_READ_RECT);
    EXPECT_EQ(rect.x, c.sentX);
    EXPECT_EQ(rect.y, c.sentY);
    EXPECT_EQ(rect.width, c.sentWidth);
    EXPECT_EQ(rect.height, c.sentHeight);
    EXPECT_EQ(rect.planes, c.planes);
    EXPECT_EQ(rect.surfaceBytes, s->totalBytes);
    EXPECT_EQ(rect.surface, reinterpret_cast<uintptr_t>(s));
    EXPECT_EQ(recordOf<OglCmdHeader>(k().of(OGLCMD_READ_RECT).back()).flags, 1u);
    // savedX is the aligned column the planes start at, and savedLeft the first column the caller
    // asked for inside the window. In the first case they are 4 and 5.
    EXPECT_EQ(s->savedX, c.sentX);
    EXPECT_EQ(s->savedY, c.sentY);
    EXPECT_EQ(priv->accessMode, -1);
    EXPECT_EQ(di.flags, 0x1F00u);
  }
}

TEST_F(DsmSurfaces, RestoreRectangles) {
  contextWith(8); // p = 4: colour offsets in units of 32 pixels, 4 pixels a word
  struct Strip {
    int32_t x;
    uint32_t width; // 0: none
  };
  // For x = 80, y = 62 the offset into the saved columns is 40, rounded down to 32, so the write
  // starts at 72 and is 18 wide. The planes move 2 rows and 32 pixels: 20 * 2 + 8 words of colour,
  // 80 * 2 + 32 of depth. It ends at 90, inside the word 88-91, so the strips are 72-79 and 88-91.
  // For the single pixel at 82 the two strips touch and become one, 72-83.
  const struct {
    const char *name;
    GLint x, y; // y: the top row, counted from the window's top
    GLsizei width, height;
    uint32_t planes;
    bool sent;
    int32_t sentX, sentY;
    uint32_t sentWidth, sentHeight;
    int64_t stencilWords, colourWords, depthWords; // how far the planes moved (stencil: 4 pixels a word)
    // Read before the write and written after it, around the edges the
    // write passes: its left edge moved down, its last word past the right.
    Strip strips[2];
  } cases[] = {
      {"at the saved origin", 40, 60, 30, 20, DSM_PLANE_FRONT, true, 40, 60, 30, 20, 0, 0, 0, {{68, 4}}},
      {"5 left of and 3 above it", 35, 57, 30, 20, DSM_PLANE_FRONT, true, 40, 60, 25, 17, 0, 0, 0, {{64, 4}}},
      {"ending on a word", 40, 60, 28, 20, DSM_PLANE_FRONT, true, 40, 60, 28, 20, 0, 0, 0, {}},
      {"entirely left of it", 0, 60, 40, 20, DSM_PLANE_FRONT, false, 0, 0, 0, 0, 0, 0, 0, {}},
      {"entirely above it", 40, 0, 10, 60, DSM_PLANE_FRONT, false, 0, 0, 0, 0, 0, 0, 0, {}},
      {"entirely right of it", 120, 60, 10, 20, DSM_PLANE_FRONT, false, 0, 0, 0, 0, 0, 0, 0, {}},
      {"entirely below it", 40, 100, 10, 20, DSM_PLANE_FRONT, false, 0, 0, 0, 0, 0, 0, 0, {}},
      {"no width", 50, 60, 0, 20, DSM_PLANE_FRONT, false, 0, 0, 0, 0, 0, 0, 0, {}},
      {"inside, colour offset aligned to 32", 80, 62, 10, 5, DSM_PLANE_FRONT, true, 72, 62, 18, 5,
       20 * 2 + 8, 20 * 2 + 8, 80 * 2 + 32, {{72, 8}, {88, 4}}},
      {"inside, one pixel in a word", 82, 62, 1, 5, DSM_PLANE_FRONT, true, 72, 62, 11, 5,
       20 * 2 + 8, 20 * 2 + 8, 80 * 2 + 32, {{72, 12}}},
      {"inside, stencil offset aligned to 64", 110, 61, 10, 5, DSM_PLANE_STENCIL, true, 104, 61, 16, 5,
       20 * 1 + 16, 20 * 1 + 16, 80 * 1 + 64, {{104, 8}}},
      {"inside, depth offset aligned to 8", 50, 60, 10, 5, DSM_PLANE_DEPTH, true, 48, 60, 12, 5, 0 + 2, 0 + 2, 8,
       {{48, 2}}},
      {"past its right edge", 100, 70, 40, 5, DSM_PLANE_FRONT, true, 72, 70, 48, 5, 20 * 10 + 8, 20 * 10 + 8,
       80 * 10 + 32, {{72, 28}}},
      {"past its bottom edge", 40, 90, 8, 20, DSM_PLANE_FRONT, true, 40, 90, 8, 10, 20 * 30, 20 * 30, 80 * 30, {}},
      {"past both, depth", 112, 98, 20, 20, DSM_PLANE_DEPTH, true, 112, 98, 8, 2, 20 * 38 + 18, 20 * 38 + 18,
       80 * 38 + 72, {}},
      {"past all four edges, stencil", 30, 50, 100, 60, DSM_PLANE_STENCIL, true, 40, 60, 80, 40, 0, 0, 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DsmSurface *s = make(256, 100, DSM_PLANE_FRONT | DSM_PLANE_DEPTH | DSM_PLANE_STENCIL, 0);
    ASSERT_NE(s, nullptr);
    // Columns 40-119 and rows 60-99 (from the top) saved.
    s->savedX = s->savedLeft = 40;
    s->savedY = 60;
    s->savedWidth = 80;
    s->savedHeight = 40;
    // No save ran, so the strides are filled in by hand, in words: 80 saved pixels are 20 words at
    // 4 a word, and 80 words of depth.
    s->stencilStride = 20;
    s->colourStride = 20;
    s->depthStride = 80;
    // Restore moves the plane pointers in the caller's own header while it writes. If they were
    // not put back, the next restore from this surface would start from the wrong place.
    const DsmSurface before = *s;
    k().log.clear();
    const size_t freed = allocations().frees.size();
    // The table gives the top row, but the call takes the lowest one: in the first case 480 - 20 -
    // 60 = 400.
    dsm.restoreSurface(c.x, 480 - c.height - c.y, c.width, c.height, c.planes, s);
    EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0) << "the header is put back";
    const auto sent = k().of(OGLCMD_WRITE_RECT);
    const auto read = k().of(OGLCMD_READ_RECT);
    const size_t strips = size_t(c.strips[0].width > 0) + size_t(c.strips[1].width > 0);
    // The main write is logged first, then one write for each strip. Each strip also costs one
    // read and one freed block.
    ASSERT_EQ(sent.size(), c.sent ? 1u + strips : 0u);
    ASSERT_EQ(read.size(), strips);
    EXPECT_EQ(allocations().frees.size() - freed, strips);
    if (!c.sent) continue;
    const auto rect = recordOf<OglCmdRect>(sent[0]);
    EXPECT_EQ(rect.x, c.sentX);
    EXPECT_EQ(rect.y, c.sentY);
    EXPECT_EQ(rect.width, c.sentWidth);
    EXPECT_EQ(rect.height, c.sentHeight);
    EXPECT_EQ(rect.surfaceBytes, s->totalBytes);
    // The header as the double captured it during the write; by now the one in s has been put
    // back.
    const DsmSurface &during = sent[0].surface;
    const auto moved = [](const uint32_t *now, const uint32_t *was) {
      return (reinterpret_cast<intptr_t>(now) - reinterpret_cast<intptr_t>(was)) / 4;
    };
    EXPECT_EQ(moved(during.stencilPlane, before.stencilPlane), c.stencilWords);
    EXPECT_EQ(moved(during.frontPlane, before.frontPlane), c.colourWords);
    EXPECT_EQ(moved(during.depthPlane, before.depthPlane), c.depthWords);
    for (size_t i = 0; i < strips; ++i) {
      const auto in = recordOf<OglCmdRect>(read[i]), out = recordOf<OglCmdRect>(sent[1 + i]);
      for (const OglCmdRect &r : {in, out}) {
        EXPECT_EQ(r.x, c.strips[i].x);
        EXPECT_EQ(r.width, c.strips[i].width);
        EXPECT_EQ(r.y, c.sentY);
        EXPECT_EQ(r.height, c.sentHeight);
        EXPECT_EQ(r.planes, c.planes);
      }
      // A strip is read into and written from one temporary surface. Reading into s would
      // overwrite the saved pixels.
      EXPECT_EQ(in.surface, out.surface);
      EXPECT_NE(in.surface, reinterpret_cast<uintptr_t>(s));
    }
  }
}

// A window may change size while its context stays current: the rows are
// turned over with its height at the time of the call, for a save and a
// restore alike, whatever the drawable held at the last bind.
TEST_F(DsmSurfaces, RowsAreTurnedOverWithTheWindowHeightAtTheCall) {
  contextWith(24);
  DsmSurface *s = make(64, 64, DSM_PLANE_FRONT, 0);
  ASSERT_NE(s, nullptr);
  dsm.saveSurface(0, 30, 16, 50, DSM_PLANE_FRONT, s);
  EXPECT_EQ(lastRect(OGLCMD_READ_RECT).y, 400); // 480 - 50 - 30
  // One height below the original 480 and one above it; the top rows expected are 120 and 620.
  for (const int height : {200, 700}) {
    SCOPED_TRACE(height);
    ASSERT_TRUE(lark_test::moveClientWindow(window, 10, 20, 640, height));
    dsm.saveSurface(0, 30, 16, 50, DSM_PLANE_FRONT, s);
    EXPECT_EQ(lastRect(OGLCMD_READ_RECT).y, height - 80);
    s->colourStride = 16; // as the kernel module writes it
    dsm.restoreSurface(0, 30, 16, 50, DSM_PLANE_FRONT, s);
    const OglCmdRect rect = lastRect(OGLCMD_WRITE_RECT);
    EXPECT_EQ(rect.y, height - 80);
    EXPECT_EQ(rect.height, 50u);
    EXPECT_EQ(recordOf<OglCmdHeader>(k().of(OGLCMD_WRITE_RECT).back()).flags, 1u);
  }
  // The height held since the bind is still the old one, so the right rows above must have come
  // from the window itself.
  EXPECT_EQ(sum.drawableHeight, 480);
}

} // namespace
} // namespace dsm_test
