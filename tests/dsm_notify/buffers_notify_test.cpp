// Buffer selection, clear values, the pixel-state notification, and glClear
// and glAccum as kernel escapes.
#include "dsm_access_modes.h"
#include "dsm_notify.h"
#include "dsm_notify/notify_world.h"

#include <algorithm>

namespace dsm_test {
namespace {

// Checks how changes to GL buffer state turn into register writes, cached words and kernel
// escapes. Each test starts a context for a chosen pixel format, edits the GL state in place and
// then sends one notification by its kind number; the state edit alone sends nothing. The writes
// come back as address and value pairs in order, while the words kept in priv and the escapes in
// k() are checked beside them. Derived fixtures add the overlay plane and a context with an
// accumulation buffer. Cached words carry over between notifications, so several tests seed them
// first to tell a kept field from a rewritten one.
class BufferNotify : public NotifyWorld {
 protected:
  // colorWritemask is kept in the order red, blue, green, alpha.
  void colourWriteMask(bool r, bool g, bool b) {
    // The parameters come in the order r, g, b, but green goes to slot 2 and blue to slot 1.
    // Storing them in parameter order would swap the two channels in every expected mask.
    uint8_t *mask = gl->colorBuffer.colorWritemask;
    mask[0] = r, mask[1] = b, mask[2] = g, mask[3] = 1;
  }
  // Sets only the resolved buffer. The register words follow when kind 2 is sent.
  void drawTo(GLenum buffer) { gl->colorBuffer.resolvedDrawBuffer = buffer; }
  // Keeps order and repeats, so a test can compare the exact sequence of escapes. The tests pass
  // the submit escape here, since that one only carries the register writes they check separately.
  std::vector<uint32_t> escapesBut(uint32_t skipped) {
    std::vector<uint32_t> out;
    for (uint32_t sub : k().subCommands())
      if (sub != skipped) out.push_back(sub);
    return out;
  }
};

// Each channel has one byte of the mask, and a narrow channel sits at the top of its byte: 4 bits
// give 0xF0 and 3 bits give 0xE0. Red and green on 3-3-2 therefore make 0xE0E000.
TEST_F(BufferNotify, ColourMaskFieldsByFormat) {
  struct Case {
    SumPixelFormat format;
    bool r, g, b;
    uint32_t colourMask;
  };
  const Case cases[] = {
      {rgbaFormat(8, 8, 8, 0, 24), true, false, true, 0xFF00FF},
      {rgbaFormat(8, 8, 8, 0, 24), false, true, false, 0x00FF00},
      {rgbaFormat(4, 4, 4, 0, 24), false, true, true, 0x00F0F0},
      {rgbaFormat(3, 3, 2, 0, 24), true, true, false, 0xE0E000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.colourMask);
    start(c.format);
    drawTo(GL_BACK_LEFT);
    // Kind 2 goes first so that the draw buffer has its planes enabled. Under GL_NONE the mask
    // would come out as 0 whatever the channel flags say, as DrawBufferNoneMasksEveryPlane shows.
    bufferSelect(2);
    colourWriteMask(c.r, c.g, c.b);
    EXPECT_EQ(bufferSelect(0), (Writes{{0xE0084C, c.colourMask}}));
    EXPECT_EQ(priv->colourMask, c.colourMask);
    fresh();
  }
}

// With all three channels closed the mask still covers the eight index bits, because the RGBA
// write mask has no say in colour-index mode.
TEST_F(BufferNotify, ColourMaskWritesNothingInColourIndexMode) {
  start(indexFormat(8, 24));
  colourWriteMask(false, false, false);
  EXPECT_EQ(bufferSelect(0), Writes{});
  EXPECT_EQ(priv->colourMask, 0xFFu);
}

TEST_F(BufferNotify, DrawBufferNoneMasksEveryPlane) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  // Taken before the change: GL_NONE has no buffer code, so the word must be sent again with its
  // old field. Drawing is stopped by the zero plane mask alone.
  const uint32_t drawWord = priv->drawBufferWord;
  drawTo(GL_NONE);
  EXPECT_EQ(bufferSelect(2), (Writes{{0xA00808, drawWord}, {0xA0084C, 0}}));
  EXPECT_EQ(priv->drawBufferEnable, 0u);
  colourWriteMask(true, true, true);
  // Opening every channel must not bring the planes back while drawBufferEnable is 0. Without that
  // check a colour mask change would undo GL_NONE.
  EXPECT_EQ(bufferSelect(0), (Writes{{0xE0084C, 0}}));
  // Any buffer enables the planes again.
  drawTo(GL_FRONT_LEFT);
  EXPECT_EQ(bufferSelect(2).back(), (RegisterWrite{0xA0084C, 0xFFFFFF}));
}

// The four draw codes are single bits: front right 1, back right 2, front left 4, back left 8. A
// name that covers several buffers ORs them, so GL_BACK is 0xA. Reading takes one buffer, so
// GL_BACK reads back left, 0x8, and GL_FRONT_AND_BACK has no read code.
TEST_F(BufferNotify, BufferCodesInTheMainPlane) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  struct Case {
    GLenum buffer;
    uint32_t draw, read; // bits 12-15; 0: the word keeps its field
  };
  const Case cases[] = {
      {GL_FRONT_LEFT, 0x4, 0x4}, {GL_FRONT_RIGHT, 0x1, 0x1}, {GL_BACK_LEFT, 0x8, 0x8}, {GL_BACK_RIGHT, 0x2, 0x2},
      {GL_FRONT, 0x5, 0x4},      {GL_BACK, 0xA, 0x8},        {GL_LEFT, 0xC, 0x4},      {GL_RIGHT, 0x3, 0x1},
      {GL_FRONT_AND_BACK, 0xF, 0x0}, {GL_AUX0, 0x0, 0x0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.buffer);
    // The seed is 0x76000. The 0x70000 part lies outside the field and has to survive, so GL_FRONT
    // must give 0x75000 for drawing and 0x74000 for reading, while GL_AUX0 leaves 0x76000 in both.
    priv->drawBufferWord = priv->readBufferWord = 0x70000 | 0x6 << 12; // 0x6: no code has it
    drawTo(c.buffer);
    gl->pixelMode.resolvedReadBuffer = c.buffer;
    const uint32_t draw = 0x70000 | (c.draw ? c.draw : 0x6) << 12;
    const uint32_t read = 0x70000 | (c.read ? c.read : 0x6) << 12;
    EXPECT_EQ(bufferSelect(2), (Writes{{0xA00808, draw}, {0xA0084C, 0xFFFFFF}}));
    EXPECT_EQ(bufferSelect(3), (Writes{{0xA0080C, read}}));
  }
}

// The index mask is cut to the width of the format: 0x1234 on 12 bits becomes 0x234, and 0x1FF on
// 8 bits becomes 0xFF.
TEST_F(BufferNotify, IndexMaskByIndexWidth) {
  struct Case {
    uint32_t bits, indexMask, colourMask;
  };
  for (const Case &c : {Case{12, 0x1234, 0x234}, Case{8, 0x1FF, 0xFF}, Case{8, 0x5A, 0x5A}}) {
    SCOPED_TRACE(c.indexMask);
    start(indexFormat(c.bits, 24));
    drawTo(GL_BACK_LEFT);
    bufferSelect(2);
    gl->colorBuffer.indexWritemask = c.indexMask;
    EXPECT_EQ(bufferSelect(1), (Writes{{0xE0084C, c.colourMask}}));
    EXPECT_EQ(priv->colourMask, c.colourMask);
    // The main plane needs no register read for its mask. Only the overlay with the soft-image
    // option has one.
    EXPECT_TRUE(k().of(OGLCMD_READ_REGISTER).empty());
    fresh();
  }
}

// An index mask of 0 would close every plane if it were applied here, so the untouched 0xFFFFFF
// shows that kind 1 leaves RGBA contexts alone.
TEST_F(BufferNotify, IndexMaskIsIgnoredInRgbaMode) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  gl->colorBuffer.indexWritemask = 0;
  EXPECT_EQ(bufferSelect(1), Writes{});
  EXPECT_EQ(priv->colourMask, 0xFFFFFFu);
}

// The overlay plane with the soft-image overlay option.
class OverlayNotify : public BufferNotify {
 protected:
  // The setting goes in before start(), so the context is created with it. ASSERT_EQ returns from
  // this helper only, not from the test that called it.
  void startOverlay(bool softImage) {
    if (softImage) k().settings["SoftImageOverlay"] = "TRUE";
    SumPixelFormat format = indexFormat(8, 0);
    format.layerPlane = 1;
    start(format);
    ASSERT_EQ(priv->planeKind, 2u);
  }
};

// The option splits the eight overlay planes into two nibbles, one per buffer. overlayFrontSelect
// says which is in front: with 0 the front is 0x0F and the back 0xF0, with 1 they trade places.
// Left and right make no difference, and GL_LEFT covers a front and a back buffer, hence 0xFF. The
// GL_AUX0 row relies on the row before it having left 0xFF.
TEST_F(OverlayNotify, DrawBufferPicksTheOverlayNibble) {
  startOverlay(true);
  struct Case {
    uint32_t frontSelect;
    GLenum buffer;
    uint32_t planes;
  };
  const Case cases[] = {
      {0, GL_FRONT, 0x0F},       {0, GL_FRONT_LEFT, 0x0F}, {0, GL_BACK, 0xF0},  {0, GL_BACK_RIGHT, 0xF0},
      {1, GL_FRONT_RIGHT, 0xF0}, {1, GL_BACK, 0x0F},       {1, GL_LEFT, 0xFF},  {0, GL_FRONT_AND_BACK, 0xFF},
      {0, GL_AUX0, 0xFF}, // no planes of its own: the last choice stays
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.buffer);
    priv->overlayFrontSelect = c.frontSelect;
    drawTo(c.buffer);
    // Read before the call, so the comparison below proves that the word goes out unchanged. The
    // nibble is chosen through the mask, not through the buffer field.
    const uint32_t drawWord = priv->drawBufferWord;
    const Writes writes = bufferSelect(2);
    EXPECT_EQ(priv->overlayPlaneMask, c.planes);
    // The planes of the buffer and the index write mask are combined, so neither can open a plane
    // that the other closes.
    EXPECT_EQ(priv->colourMask & 0xFF, c.planes & priv->overlayIndexMask);
    EXPECT_EQ(writes, (Writes{{0xA00808, drawWord}, {0xA0084C, priv->colourMask}})) << "the plane select stays";
    // The register read, then the finish.
    EXPECT_EQ(escapesBut(OGLCMD_SUBMIT_COMMANDS), (std::vector<uint32_t>{OGLCMD_READ_REGISTER, OGLCMD_BIND_CONTEXT}));
    // The escape's record carries the address of the register to read.
    EXPECT_EQ(recordOf<OglCmdWord>(k().of(OGLCMD_READ_REGISTER).at(0)).value, 0xA41400u);
  }
}

// The 4-bit index mask is repeated in both nibbles, 0x5 becoming 0x55, and then cut to the planes
// of the draw buffer: 0x55 & 0x0F is 0x05. Keeping the doubled form lets the same mask serve
// either nibble.
TEST_F(OverlayNotify, IndexMaskFollowsTheOverlayBuffer) {
  startOverlay(true);
  priv->overlayFrontSelect = 1;
  drawTo(GL_BACK);
  bufferSelect(2);
  EXPECT_EQ(priv->overlayPlaneMask, 0xFu);
  gl->colorBuffer.indexWritemask = 0x5;
  EXPECT_EQ(bufferSelect(1), (Writes{{0xE0084C, 0x05}}));
  EXPECT_EQ(priv->overlayIndexMask, 0x55u);
  EXPECT_EQ(priv->colourMask, 0x05u);
  // One read, although kind 2 above made one as well: the log holds the escapes of the latest
  // notification.
  EXPECT_EQ(k().of(OGLCMD_READ_REGISTER).size(), 1u);
}

// The nibble is still worked out, 0xF0 for the back, but the mask sent stays 0xFF, and neither the
// register read nor the finish takes place.
TEST_F(OverlayNotify, WithoutTheOptionTheOverlayKeepsItsPlanes) {
  startOverlay(false);
  drawTo(GL_BACK);
  const Writes writes = bufferSelect(2);
  EXPECT_EQ(writes, (Writes{{0xA00808, priv->drawBufferWord}, {0xA0084C, 0xFF}}));
  EXPECT_EQ(priv->overlayPlaneMask, 0xF0u);
  EXPECT_EQ(escapesBut(OGLCMD_SUBMIT_COMMANDS), std::vector<uint32_t>{});
}

// Whatever the GL read buffer, the overlay plane reads the plane its clears
// and draws reach (a word without a colour buffer would read buffer 0); the
// draw-buffer word keeps the format code.
TEST_F(OverlayNotify, TheReadBufferNamesTheOverlayPlane) {
  for (bool softImage : {false, true}) {
    SCOPED_TRACE(softImage ? "soft-image overlay" : "overlay");
    // The fixture is torn down and rebuilt by hand so that each pass starts its context in a new
    // world. The calls stay balanced with the SetUp and TearDown that the framework makes around
    // the test.
    TearDown();
    SetUp();
    startOverlay(softImage);
    for (GLenum buffer : {GLenum(GL_FRONT_LEFT), GLenum(GL_BACK), GLenum(GL_FRONT_RIGHT), GLenum(GL_AUX0)}) {
      SCOPED_TRACE(buffer);
      // The stale bits must all go. Merging the overlay bit into the old word would leave a colour
      // buffer named beside it.
      priv->readBufferWord = 0x3F000 | 0x50000; // what a read of a colour buffer would hold
      gl->pixelMode.resolvedReadBuffer = buffer;
      EXPECT_EQ(bufferSelect(3), (Writes{{0xA0080C, 0x100000}}));
      EXPECT_EQ(priv->readBufferWord, DSM_READ_OVERLAY_PLANE);
      EXPECT_EQ(dsmBufferFormatCode(priv), 0u);
    }
  }
}

// The counterpart for the main plane: even GL_AUX0, which has no read code and keeps the old
// field, must not end up with the overlay bit.
TEST_F(BufferNotify, TheMainPlaneNeverReadsTheOverlay) {
  start(indexFormat(8, 0));
  for (GLenum buffer : {GLenum(GL_FRONT), GLenum(GL_BACK_LEFT), GLenum(GL_AUX0)}) {
    SCOPED_TRACE(buffer);
    gl->pixelMode.resolvedReadBuffer = buffer;
    bufferSelect(3);
    EXPECT_EQ(priv->readBufferWord & DSM_READ_OVERLAY_PLANE, 0u);
  }
}

TEST_F(BufferNotify, AllKindSendsTheFourInOrderAndEveryKindResetsAccessModes) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  drawTo(GL_FRONT);
  gl->pixelMode.resolvedReadBuffer = GL_FRONT_LEFT;
  colourWriteMask(true, true, true);
  priv->bufferDirtyKinds = 0;
  // Colour mask, draw word, plane mask, read word. The index mask kind takes part too but writes
  // nothing in RGBA mode, so four addresses are left.
  EXPECT_EQ(addressesOf(bufferSelect(4)), (std::vector<uint32_t>{0xE0084C, 0xA00808, 0xA0084C, 0xA0080C}));
  // Only the bit of kind 4 is set; the kinds it runs through do not mark themselves.
  EXPECT_EQ(priv->bufferDirtyKinds, 1u << 4);
  EXPECT_EQ(priv->dirtyGroups & 0x20, 0x20u);
  // 7 and 40 match none of the kinds tested here, yet the access modes must be reset for them too.
  // The flags are cleared in each pass so that an earlier kind cannot satisfy the check.
  for (uint32_t kind : {0u, 3u, 4u, 7u, 40u}) {
    di.flags = 0;
    bufferSelect(kind);
    EXPECT_EQ(di.flags & 0x1F00, 0x1F00u) << kind;
  }
}

// Kind 1 sets the colour word, 2 depth, 3 index and 4 stencil. The colour word holds alpha, red,
// green and blue from the top byte down, with narrow channels at the top of their byte. Stencil
// and index values are cut to the format's width, so 0x1F on 4 bits is 0xF. An RGBA format gets
// index word 0, not an untouched word.
TEST_F(BufferNotify, ClearValuesInFrameBufferForm) {
  struct Case {
    const char *what;
    SumPixelFormat format;
    void (*set)(OglContext &);
    uint32_t kind;
    // A pointer to member, so that one loop can check a different cached word in each row.
    uint32_t DsmPrivateContext::*word;
    uint32_t value;
  };
  const Case cases[] = {
      {"depth 1.0, 24 bits", rgbaFormat(8, 8, 8, 0, 24), [](OglContext &g) { g.depth.depthClearValue = 1.0f; }, 2,
       &DsmPrivateContext::clearDepthWord, 0xFFFFFF00},
      // 0.5 x (2^24 - 1) ends in a half: the nearest step, as a fragment's.
      {"depth 0.5, 24 bits", rgbaFormat(8, 8, 8, 0, 24), [](OglContext &g) { g.depth.depthClearValue = 0.5f; }, 2,
       &DsmPrivateContext::clearDepthWord, 0x80000000},
      {"depth 0.3, 24 bits", rgbaFormat(8, 8, 8, 0, 24), [](OglContext &g) { g.depth.depthClearValue = 0.3f; }, 2,
       &DsmPrivateContext::clearDepthWord, uint32_t(double(0.3f) * 16777215.0 + 0.5) << 8},
      {"depth 1.0, 16 bits", rgbaFormat(8, 8, 8, 0, 16), [](OglContext &g) { g.depth.depthClearValue = 1.0f; }, 2,
       &DsmPrivateContext::clearDepthWord, 0x100},
      {"red on 8-8-8", rgbaFormat(8, 8, 8, 0, 24),
       [](OglContext &g) { g.colorBuffer.colorClearValue[0] = 1.0f; }, 1, &DsmPrivateContext::clearColourWord,
       0x00FF0000},
      {"every channel on 8-8-8", rgbaFormat(8, 8, 8, 0, 24),
       [](OglContext &g) {
         const float c[4] = {0.5f, 0.25f, 1.0f, 1.0f};
         std::copy(c, c + 4, g.colorBuffer.colorClearValue);
       },
       1, &DsmPrivateContext::clearColourWord, 0xFF8040FF}, // 127.5 and 63.75 round up
      {"white on 3-3-2", rgbaFormat(3, 3, 2, 0, 24),
       [](OglContext &g) { std::fill(g.colorBuffer.colorClearValue, g.colorBuffer.colorClearValue + 3, 1.0f); }, 1,
       &DsmPrivateContext::clearColourWord, 0xE0E0C0},
      {"3-3-2 takes the nearest step of each channel", rgbaFormat(3, 3, 2, 0, 24),
       [](OglContext &g) {
         // The steps are 2, 4 and 1. Shifted to the top of their bytes they are 2 << 5 = 0x40, 4
         // << 5 = 0x80 and 1 << 6 = 0x40.
         const float c[4] = {0.31f, 0.5f, 0.31f, 0.0f}; // 2.17 of 7, 3.5 of 7, 0.93 of 3
         std::copy(c, c + 4, g.colorBuffer.colorClearValue);
       },
       1, &DsmPrivateContext::clearColourWord, 0x408040},
      {"stencil 0x1F", rgbaFormat(8, 8, 8, 0, 24, 4), [](OglContext &g) { g.stencil.stencilClearValue = 0x1F; }, 4,
       &DsmPrivateContext::clearStencilWord, 0xF},
      {"index, 12 bits", indexFormat(12, 24), [](OglContext &g) { g.colorBuffer.indexClearValue = 0x1234; }, 3,
       &DsmPrivateContext::clearIndexWord, 0x234},
      {"index, 8 bits", indexFormat(8, 24), [](OglContext &g) { g.colorBuffer.indexClearValue = 0x1FF; }, 3,
       &DsmPrivateContext::clearIndexWord, 0xFF},
      {"index, RGBA format", rgbaFormat(8, 8, 8, 0, 24),
       [](OglContext &g) { g.colorBuffer.indexClearValue = 0x12; }, 3, &DsmPrivateContext::clearIndexWord, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start(c.format);
    // No row expects this value, so a word that was never set cannot pass for a correct one.
    priv->*c.word = 0xDEADBEEF;
    priv->dirtyGroups = 0;
    c.set(*gl);
    EXPECT_EQ(writesOf([&] { dsm.clearValuesChanged(0); }), Writes{});
    EXPECT_EQ(priv->*c.word, 0xDEADBEEFu) << "kind 0 (accumulation) changes nothing";
    dsm.clearValuesChanged(c.kind);
    EXPECT_EQ(priv->*c.word, c.value);
    // Put back so that kind 5 has to set the word itself instead of inheriting the result of the
    // single kind.
    priv->*c.word = 0xDEADBEEF;
    dsm.clearValuesChanged(5);
    EXPECT_EQ(priv->*c.word, c.value) << "kind 5 sets every value";
    EXPECT_EQ(priv->dirtyGroups, 0u) << "no dirty group";
    fresh();
  }
}

// Pixel state is only recorded: a kind sets its own bit and group 0x10, and no register is
// written. Both fields are cleared in each pass, so the exact comparison also rules out stray
// bits.
TEST_F(BufferNotify, PixelStateOnlyMarks) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  for (uint32_t kind = 0; kind <= 4; ++kind) {
    priv->pixelDirtyKinds = priv->dirtyGroups = 0;
    EXPECT_EQ(writesOf([&] { dsm.pixelStateChanged(kind); }), Writes{});
    EXPECT_EQ(priv->pixelDirtyKinds, 1u << kind);
    EXPECT_EQ(priv->dirtyGroups, 0x10u);
  }
  EXPECT_TRUE(escapesBut(OGLCMD_SUBMIT_COMMANDS).empty());
}

class ClearAndAccum : public BufferNotify {
 protected:
  // The base SetUp has to run first, since start() and gl depend on the world it builds. The
  // window starts at 0, 0 and the scissor box has four different values, so a wrong source or
  // swapped fields show up in the rectangle.
  void SetUp() override {
    BufferNotify::SetUp();
    start(rgbaFormat(8, 8, 8, 0, 24, 0, 16));
    priv->windowWidth = 640;
    priv->windowHeight = 480;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::copy(colour, colour + 4, gl->accum.accumClearValue);
    gl->scissor.scissorBox[0] = 5;
    gl->scissor.scissorBox[1] = 6;
    gl->scissor.scissorBox[2] = 70;
    gl->scissor.scissorBox[3] = 80;
  }
  static std::vector<int32_t> rectangleOf(const OglCmdAccum &a) { return {a.x, a.y, a.width, a.height}; }
};

TEST_F(ClearAndAccum, ClearWithoutAccumulationBufferSendsOneEscape) {
  // Any value other than -1 would do: the clear must drop the remembered mode so that the next
  // access sets it again.
  priv->accessMode = 1;
  gl->depth.depthWritemask = GL_TRUE;
  writesOf([&] { dsm.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); });
  EXPECT_EQ(escapesBut(OGLCMD_SUBMIT_COMMANDS), std::vector<uint32_t>{OGLCMD_CLEAR_BUFFERS});
  const auto clear = recordOf<OglCmdClearBuffers>(k().of(OGLCMD_CLEAR_BUFFERS).at(0));
  EXPECT_EQ(clear.mask, 0x4100u);
  // The rectangle stays zero even though the window is 640 by 480. Only the accumulation escape
  // carries a real one.
  EXPECT_EQ((std::vector<int32_t>{clear.x, clear.y, clear.width, clear.height}), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(clear.header.contextHandle, priv->kernelContext);
  EXPECT_EQ(priv->accessMode, -1);
  EXPECT_EQ(di.flags & 0x1F00, 0x1F00u);
}

// Clears honour the write masks: no depth clear under a closed depth mask;
// the stencil write mask reaches the kernel in the depth control's low byte.
TEST_F(ClearAndAccum, ClearTakesTheDepthAndStencilWriteMasks) {
  gl->depth.depthWritemask = GL_FALSE;
  gl->stencil.stencilWritemask = 0x5;
  priv->depthControl = 0x100000 | 0xFF;
  writesOf([&] { dsm.clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); });
  const auto clear = recordOf<OglCmdClearBuffers>(k().of(OGLCMD_CLEAR_BUFFERS).at(0));
  EXPECT_EQ(clear.mask, uint32_t(GL_STENCIL_BUFFER_BIT));
  EXPECT_EQ(priv->depthControl, 0x100000u | 0x5u);
}

// The accumulation clear travels as an accum escape with operation 0 and the clear colour, after
// the ordinary clear. The ordinary one still carries the accumulation bit: 0x4000 | 0x200 is
// 0x4200.
TEST_F(ClearAndAccum, ClearOfTheAccumulationBufferUsesTheScissorBoxOrTheWindow) {
  struct Case {
    bool scissor;
    std::vector<int32_t> rectangle;
  };
  for (const Case &c : {Case{false, {0, 0, 640, 480}}, Case{true, {5, 6, 70, 80}}}) {
    SCOPED_TRACE(c.scissor);
    // The box applies only while the scissor test is on; otherwise its values are ignored and the
    // whole window is used.
    enable(OGL_ENABLE_WORD_MAPS, OGL_ENABLE_SCISSOR_TEST, c.scissor);
    writesOf([&] { dsm.clear(GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT); });
    EXPECT_EQ(escapesBut(OGLCMD_SUBMIT_COMMANDS), (std::vector<uint32_t>{OGLCMD_CLEAR_BUFFERS, OGLCMD_ACCUM}));
    EXPECT_EQ(recordOf<OglCmdClearBuffers>(k().of(OGLCMD_CLEAR_BUFFERS).at(0)).mask, 0x4200u);
    const auto accum = recordOf<OglCmdAccum>(k().of(OGLCMD_ACCUM).at(0));
    EXPECT_EQ(accum.operation, 0u);
    EXPECT_EQ(accum.value, 0.0f);
    EXPECT_EQ(rectangleOf(accum), c.rectangle);
    EXPECT_EQ((std::vector<float>{accum.red, accum.green, accum.blue, accum.alpha}),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  }
}

// The GL operation and its value, negative ones included, pass through unchanged. The exact float
// comparison works because the values are copied, not computed.
TEST_F(ClearAndAccum, AccumSendsTheOperationOverTheSameRectangle) {
  struct Case {
    GLenum op;
    float value;
    bool scissor;
    std::vector<int32_t> rectangle;
  };
  for (const Case &c : {Case{GL_MULT, 0.5f, false, {0, 0, 640, 480}}, Case{GL_RETURN, 1.0f, true, {5, 6, 70, 80}},
                        Case{GL_ACCUM, -0.25f, false, {0, 0, 640, 480}}}) {
    SCOPED_TRACE(c.op);
    enable(OGL_ENABLE_WORD_MAPS, OGL_ENABLE_SCISSOR_TEST, c.scissor);
    writesOf([&] { dsm.accum(c.op, c.value); });
    EXPECT_EQ(escapesBut(OGLCMD_SUBMIT_COMMANDS), std::vector<uint32_t>{OGLCMD_ACCUM});
    const auto accum = recordOf<OglCmdAccum>(k().of(OGLCMD_ACCUM).at(0));
    EXPECT_EQ(accum.operation, c.op);
    EXPECT_EQ(accum.value, c.value);
    EXPECT_EQ(rectangleOf(accum), c.rectangle);
    // SetUp stored a clear colour that is not zero, so zeros here show that it goes out with
    // clears only.
    EXPECT_EQ((std::vector<float>{accum.red, accum.green, accum.blue, accum.alpha}),
              (std::vector<float>{0, 0, 0, 0}))
        << "no clear colour";
  }
}

} // namespace
} // namespace dsm_test
