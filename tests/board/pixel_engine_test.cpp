// The pixel engine on the fragments of the board's own rasterizer: each
// depth, alpha and stencil function, the stencil operations under masks, the
// blend factor pairs the drivers send, logic ops, write masks, the clip
// rectangle (the scissor), fog, colour-index windows, draw buffers, and
// windows that overlap drawing only into their own pixels.
#include <cmath>

#include "raster_fixture.h"

namespace {

using namespace raster;

class PixelEngine : public RasterTest {
protected:
  // One fragment at window pixel (10, 10).
  void fragment(uint32_t rgb, float alpha = 1.0f, float z = 0.5f, float fog = 1.0f) {
    BoardRasterVertex v = vertex(10.5f, 10.5f, z, rgb, alpha);
    v.fog = fog;
    point(v);
  }
  void setColour(uint32_t value) { board_setPixel(board, BOARD_PLANE_COLOR0, kOriginX + 10, kOriginY - 10, value); }
  void setDepthAt(uint32_t value) { board_setPixel(board, BOARD_PLANE_DEPTH, kOriginX + 10, kOriginY - 10, value); }
  void setStencil(uint32_t value) { board_setPixel(board, BOARD_PLANE_STENCIL, kOriginX + 10, kOriginY - 10, value); }
  uint32_t depthWord(double z) { return uint32_t(z * 16777215.0 + 0.5) << 8; }
};

// The pass pattern of a comparison against the stored value for a fragment
// below, equal to and above it: GL_NEVER 0 to GL_ALWAYS 7.
const char *const kPasses[8] = {"000", "100", "010", "110", "001", "101", "011", "111"};

TEST_F(PixelEngine, EachDepthFunctionAndTheDepthWriteEnable) {
  write(kFragmentControl, kDepthTest);
  for (uint32_t func = 0; func < 8; func++)
    for (bool writes : {false, true}) {
      const float zs[3] = {0.25f, 0.5f, 0.75f};
      for (int k = 0; k < 3; k++) {
        setColour(0);
        setDepthAt(depthWord(0.5));
        write(kDepthControl, func << 28 | (writes ? 0x100000u : 0u));
        fragment(0xFFFFFF, 1.0f, zs[k]);
        const bool pass = kPasses[func][k] == '1';
        EXPECT_EQ(colour(10, 10), pass ? 0xFFFFFFu : 0u) << "function " << func << " z " << zs[k];
        EXPECT_EQ(at(BOARD_PLANE_DEPTH, 10, 10), pass && writes ? depthWord(zs[k]) : depthWord(0.5)) << func;
      }
    }
  // Without the test the depth plane is neither read nor written.
  write(kFragmentControl, 0);
  write(kDepthControl, 0x100000);
  setDepthAt(0);
  fragment(0x123456, 1.0f, 0.9f);
  EXPECT_EQ(colour(10, 10), 0x123456u);
  EXPECT_EQ(at(BOARD_PLANE_DEPTH, 10, 10), 0u);
}

TEST_F(PixelEngine, EachAlphaFunction) {
  write(kFragmentControl, kAlphaTest);
  const float alphas[3] = {0.25f, 0.5f, 0.75f};
  for (uint32_t func = 0; func < 8; func++)
    for (int k = 0; k < 3; k++) {
      setColour(0);
      write(kAlphaControl, func << 16 | 0x7F80); // reference 0.5 x 65280
      fragment(0xFFFFFF, alphas[k]);
      EXPECT_EQ(colour(10, 10), kPasses[func][k] == '1' ? 0xFFFFFFu : 0u) << func << " " << alphas[k];
    }
}

TEST_F(PixelEngine, EachStencilFunctionThroughTheValueMask) {
  write(kFragmentControl, kStencilTest);
  write(kDepthControl, 0xFF);
  struct Case {
    uint32_t ref, valueMask, stored;
    int relation; // 0 below, 1 equal, 2 above: reference & mask against stored & mask
  } cases[] = {
      {0x05, 0xFF, 0x09, 0}, {0x25, 0x0F, 0x35, 1}, {0x0C, 0xFF, 0x03, 2}, {0xF0, 0x0F, 0x01, 0},
  };
  for (uint32_t func = 0; func < 8; func++)
    for (const Case &c : cases) {
      setColour(0);
      setStencil(c.stored);
      write(kStencilControl, 1u << 28 | 1u << 24 | 1u << 20 | func << 16 | c.valueMask << 8 | c.ref);
      fragment(0xFFFFFF);
      EXPECT_EQ(colour(10, 10), kPasses[func][c.relation] == '1' ? 0xFFFFFFu : 0u)
          << func << " ref " << c.ref << " stored " << c.stored;
      EXPECT_EQ(at(BOARD_PLANE_STENCIL, 10, 10), c.stored) << "keep leaves the plane";
    }
}

TEST_F(PixelEngine, StencilOperationsUnderTheWriteMask) {
  enum Outcome { STENCIL_FAILS, DEPTH_FAILS, BOTH_PASS };
  struct Case {
    Outcome outcome;
    uint32_t op; // 0 zero, 1 keep, 2 replace, 3 incr, 4 decr, 5 invert
    uint32_t stored, writeMask, expect;
  } cases[] = {
      // The board keeps 4 stencil bits a pixel.
      {STENCIL_FAILS, 0, 0x5, 0xF, 0x0}, {STENCIL_FAILS, 2, 0x5, 0xF, 0x9}, {DEPTH_FAILS, 3, 0x5, 0xF, 0x6},
      {DEPTH_FAILS, 4, 0x5, 0xF, 0x4},   {BOTH_PASS, 5, 0x5, 0xF, 0xA},     {BOTH_PASS, 1, 0x5, 0xF, 0x5},
      {BOTH_PASS, 3, 0xF, 0xF, 0xF},     {BOTH_PASS, 4, 0x0, 0xF, 0x0},     // saturate
      {BOTH_PASS, 5, 0x5, 0x3, 0x6},     {BOTH_PASS, 0, 0x5, 0xC, 0x1},     // masked
      {STENCIL_FAILS, 2, 0x5, 0x0, 0x5},
  };
  for (const Case &c : cases) {
    setColour(0);
    setStencil(c.stored);
    setDepthAt(depthWord(0.5));
    const uint32_t func = c.outcome == STENCIL_FAILS ? 0 : 7; // never or always
    const uint32_t fail = c.outcome == STENCIL_FAILS ? c.op : 1, depthFail = c.outcome == DEPTH_FAILS ? c.op : 1,
                   pass = c.outcome == BOTH_PASS ? c.op : 1;
    write(kFragmentControl, kStencilTest | kDepthTest);
    write(kStencilControl, fail << 28 | depthFail << 24 | pass << 20 | func << 16 | 0xFF00 | 0x9);
    write(kDepthControl, (c.outcome == DEPTH_FAILS ? 0u : 7u) << 28 | c.writeMask);
    fragment(0xFFFFFF);
    EXPECT_EQ(at(BOARD_PLANE_STENCIL, 10, 10), c.expect) << c.outcome << " op " << c.op;
    EXPECT_EQ(colour(10, 10), c.outcome == BOTH_PASS ? 0xFFFFFFu : 0u);
  }
}

TEST_F(PixelEngine, BlendFactorPairsTheDriversSend) {
  // Source (0.8, 0.4, 0.2, alpha 0.5) over the stored 0x406080; the colour
  // buffers hold no alpha, so the destination alpha is 1.
  const double s[4] = {0.8, 0.4, 0.2, 0.5}, d[4] = {0x40 / 255.0, 0x60 / 255.0, 0x80 / 255.0, 1.0};
  auto factor = [&](uint32_t code, int c) -> double {
    switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 2: return s[c];
    case 3: return 1 - s[c];
    case 4: return s[3];
    case 5: return 1 - s[3];
    case 6: return d[3];
    case 7: return 1 - d[3];
    case 8: return d[c];
    case 9: return 1 - d[c];
    default: return std::min(s[3], 1 - d[3]); // saturate
    }
  };
  const uint32_t pairs[][2] = {{4, 5}, {1, 1}, {1, 0}, {0, 1}, {8, 0}, {0, 2}, {4, 1}, {9, 0},
                               {0, 3}, {10, 1}, {6, 7}, {7, 6}, {5, 4}, {1, 5}};
  write(kFragmentControl, kBlendOrLogic);
  for (const auto &p : pairs) {
    setColour(0x406080);
    write(kBlendControl, 2u << 8 | p[0] << 4 | p[1]);
    BoardRasterVertex v = vertex(10.5f, 10.5f, 0.5f, 0, 0.5f);
    for (int f = 0; f < 2; f++)
      for (int c = 0; c < 3; c++) v.colour[f][c] = float(s[c]);
    point(v);
    const uint32_t got = colour(10, 10);
    for (int c = 0; c < 3; c++) {
      const double want = std::min(1.0, s[c] * factor(p[0], c) + d[c] * factor(p[1], c)) * 255.0;
      const int shift = 16 - 8 * c;
      EXPECT_NEAR(double((got >> shift) & 0xFF), want, 1.0) << "factors " << p[0] << "," << p[1] << " channel " << c;
    }
  }
}

// A 4-4-4 buffer is written under the mask 0xF0F0F0, so a channel's lower
// nibble holds whatever was there: blending reads the top four bits only.
TEST_F(PixelEngine, BlendingIn444ReadsEachChannelsTopFourBits) {
  write(BOARD_REG_DST_MODE, kFront | kFormat444);
  write(BOARD_REG_WRITE_MASK, 0xF0F0F0);
  write(kFragmentControl, kBlendOrLogic);
  const struct {
    uint32_t factors; // source << 4 | destination
    uint32_t stored, source, want;
  } cases[] = {
      {0x01, 0xF08F30, 0x000000, 0xF08F30}, // ZERO, ONE keeps the colour (and the lower nibbles)
      {0x01, 0x7F20E0, 0xFFFFFF, 0x7F20E0},
      {0x11, 0x7F20E0, 0x111111, 0x8F30F0}, // ONE, ONE adds one step a channel
      {0x80, 0xF0A050, 0xFFFFFF, 0xF0A050}, // DST_COLOR, ZERO under white
  };
  for (const auto &c : cases) {
    setColour(c.stored);
    write(kBlendControl, 2u << 8 | c.factors);
    fragment(c.source);
    EXPECT_EQ(colour(10, 10), c.want) << std::hex << "factors 0x" << c.factors << " over 0x" << c.stored;
  }
}

TEST_F(PixelEngine, EachLogicOpAndTheWriteMask) {
  const uint32_t src = 0xCCAA55, dst = 0x00F0F00F;
  const uint32_t expect[16] = {0,          src & dst,  src & ~dst,  src,       ~src & dst, dst,        src ^ dst,  src | dst,
                               ~(src | dst), ~(src ^ dst), ~dst,     src | ~dst, ~src,       ~src | dst, ~(src & dst), ~0u};
  write(kFragmentControl, kBlendOrLogic);
  for (uint32_t code = 0; code < 16; code++) {
    setColour(dst);
    write(kBlendControl, code);
    fragment(src);
    EXPECT_EQ(colour(10, 10), expect[code]) << "logic op " << code;
  }
  // The write mask keeps the planes it leaves out, logic op or not.
  write(kBlendControl, 3);
  write(BOARD_REG_WRITE_MASK, 0xFF00FF);
  setColour(dst);
  fragment(src);
  EXPECT_EQ(colour(10, 10), (src & 0xFF00FF) | (dst & ~0xFF00FFu));
  write(kFragmentControl, 0);
  setColour(dst);
  fragment(src);
  EXPECT_EQ(colour(10, 10), (src & 0xFF00FF) | (dst & ~0xFF00FFu));
}

TEST_F(PixelEngine, FogBlendsTowardsTheFogColour) {
  write(kFogColour, 0x0000FF);
  for (bool on : {false, true}) {
    write(kFragmentControl, on ? uint32_t(kFog) : 0u);
    setColour(0);
    fragment(0xFF8000, 1.0f, 0.5f, 0.25f);
    const uint32_t got = colour(10, 10);
    if (!on) {
      EXPECT_EQ(got, 0xFF8000u);
      continue;
    }
    EXPECT_NEAR(double(got >> 16), 0.25 * 255, 1.0);
    EXPECT_NEAR(double((got >> 8) & 0xFF), 0.25 * 128, 1.0);
    EXPECT_NEAR(double(got & 0xFF), 0.75 * 255, 1.0);
  }
}

TEST_F(PixelEngine, ScissorAndClipRectangleCutFragments) {
  // The scissor box reaches the board as the window's clip (rectangles and
  // the clip rectangle registers).
  countCoverage();
  write(BOARD_REG_CLIP_MIN, uint32_t(kOriginX + 8) << 16 | uint32_t(kOriginY - 30));
  write(BOARD_REG_CLIP_MAX, uint32_t(kOriginX + 20) << 16 | uint32_t(kOriginY - 4));
  write(kClipRects, uint32_t(kOriginX) << 16 | uint32_t(kOriginY - 63));
  write(kClipRects + 4, uint32_t(kOriginX + 15) << 16 | uint32_t(kOriginY + 1));
  write(kClipEnables, 1);
  polygon({vertex(0, 0), vertex(64, 0), vertex(64, 64), vertex(0, 64)});
  uint32_t n = 0;
  for (int32_t y = 0; y < 64; y++)
    for (int32_t x = 0; x < 64; x++) {
      const bool in = x >= 8 && x < 15 && y > 4 && y <= 30;
      n += coverage(x, y);
      ASSERT_EQ(coverage(x, y), in ? 1u : 0u) << x << "," << y;
    }
  EXPECT_EQ(n, 7u * 26u);
}

TEST_F(PixelEngine, OverlappingWindowsEachDrawOnlyInTheirOwnPixels) {
  // Window A covers screen [100, 164) x [100, 164); window B, above it,
  // [140, 204) x [130, 194). The kernel loads A's visible part as two
  // rectangles and B's as one; each draws a quad over its whole window.
  struct Window {
    int32_t x0, y0, x1, y1;
    std::vector<BoardRect> visible;
  };
  const Window a{100, 100, 164, 164, {{100, 100, 164, 130}, {100, 130, 140, 164}}};
  const Window b{140, 130, 204, 194, {{140, 130, 204, 194}}};
  auto load = [&](const Window &w) {
    for (size_t k = 0; k < w.visible.size(); k++) {
      const BoardRect &r = w.visible[k];
      write(kClipRects + 8 * uint32_t(k), uint32_t(r.x0) << 16 | uint32_t(r.y0));
      write(kClipRects + 8 * uint32_t(k) + 4, uint32_t(r.x1) << 16 | uint32_t(r.y1));
    }
    write(kClipEnables, (1u << w.visible.size()) - 1);
    write(BOARD_REG_HOST_ORIGIN, uint32_t(w.y1 - 1) << 16 | uint32_t(w.x0));
  };
  auto drawWindow = [&](const Window &w, uint32_t rgb) {
    load(w);
    const float width = float(w.x1 - w.x0), height = float(w.y1 - w.y0);
    BoardRasterVertex v[4] = {vertex(0, 0, 0.5f, rgb), vertex(width, 0, 0.5f, rgb), vertex(width, height, 0.5f, rgb),
                              vertex(0, height, 0.5f, rgb)};
    // vertex() places relative to the fixture's origin: these windows use their own.
    boardOwnRasterOps.polygon(board, v, 4);
  };
  drawWindow(a, 0xFF0000);
  drawWindow(b, 0x00FF00);
  drawWindow(a, 0x0000FF);
  for (int32_t y = 90; y < 200; y++)
    for (int32_t x = 90; x < 210; x++) {
      const bool inA = x >= 100 && x < 164 && y >= 100 && y < 164, inB = x >= 140 && x < 204 && y >= 130 && y < 194;
      const uint32_t want = inB ? 0x00FF00u : inA ? 0x0000FFu : 0u;
      ASSERT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, uint32_t(x), uint32_t(y)), want) << x << "," << y;
    }
  // Ownership by the clip-mask plane (more than eight rectangles): only
  // pixels whose mask bit is set take fragments.
  write(kClipEnables, 0);
  write(0xE00850, 1);
  for (uint32_t y = 100; y < 164; y++)
    for (uint32_t x = 100; x < 164; x++) board_setPixel(board, BOARD_PLANE_CLIP_MASK, x, y, (x + y) % 2);
  write(BOARD_REG_HOST_ORIGIN, uint32_t(163) << 16 | 100u);
  polygon({vertex(0, 0, 0.5f, 0xFFFFFF), vertex(64, 0, 0.5f, 0xFFFFFF), vertex(64, 64, 0.5f, 0xFFFFFF),
           vertex(0, 64, 0.5f, 0xFFFFFF)});
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 101, 100), 0xFFFFFFu);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 100, 100), 0x0000FFu);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 99, 100), 0u);
}

TEST_F(PixelEngine, DrawBuffersAndTheExchangeSelect) {
  struct Case {
    uint32_t buffers, select;
    bool zero, one; // colour buffers reached
  } cases[] = {
      {kFront, 0, true, false}, {kBack, 0, false, true}, {kFront | kBack, 0, true, true},
      {kFront, 3, false, true}, {kBack, 3, true, false}, {0x5000, 0, true, false}, // GL_FRONT: left and right
      {0x3000, 0, false, false}, // the right buffers alone: an 8-8-8 buffer has none
  };
  for (const Case &c : cases) {
    setColour(0);
    board_setPixel(board, BOARD_PLANE_COLOR1, kOriginX + 10, kOriginY - 10, 0);
    write(kDrawSelect, c.select);
    write(BOARD_REG_DST_MODE, c.buffers | kFormat888);
    fragment(0xABCDEF);
    EXPECT_EQ(at(BOARD_PLANE_COLOR0, 10, 10), c.zero ? 0xABCDEFu : 0u) << std::hex << c.buffers << " " << c.select;
    EXPECT_EQ(at(BOARD_PLANE_COLOR1, 10, 10), c.one ? 0xABCDEFu : 0u) << std::hex << c.buffers << " " << c.select;
    EXPECT_EQ(at(BOARD_PLANE_OVERLAY, 10, 10), 0u) << std::hex << c.buffers;
  }
}

TEST_F(PixelEngine, ColourIndexWindowsWriteIndices) {
  setDepth(8);
  write(BOARD_REG_CLIP_MAX, (2048u << 16) | 2048u);
  write(BOARD_REG_DST_MODE, kFront); // format code 0: 8-bit indices
  BoardRasterVertex v = vertex(10.5f, 10.5f);
  v.index[0] = v.index[1] = 36.6f; // the nearest whole index is written
  point(v);
  EXPECT_EQ(colour(10, 10), 37u);
  write(kFragmentControl, kBlendOrLogic);
  write(kBlendControl, 6); // xor
  point(v);
  EXPECT_EQ(colour(10, 10), 0u);
  write(BOARD_REG_WRITE_MASK, 0x0F);
  write(kBlendControl, 3);
  setColour(0xF0);
  point(v);
  EXPECT_EQ(colour(10, 10), 0xF5u); // 37 = 0x25 under the mask 0x0F
  // A 3-3-2 RGBA window on the same 8-bit planes packs its colour; its
  // write mask comes in 8-8-8 positions, as the device module sends it.
  write(kFragmentControl, 0);
  write(BOARD_REG_WRITE_MASK, 0xE0E0C0);
  write(BOARD_REG_DST_MODE, kFront | 4 << 16);
  fragment(0xFF00FF);
  EXPECT_EQ(colour(10, 10), 0xE3u);
}

TEST_F(PixelEngine, FragmentsDrawnAreCounted) {
  const uint64_t before = board_fragmentCount(board);
  polygon({vertex(0, 0), vertex(10, 0), vertex(10, 10), vertex(0, 10)});
  EXPECT_EQ(board_fragmentCount(board) - before, 100u);
  write(kFragmentControl, kDepthTest); // depth function never
  polygon({vertex(0, 0), vertex(10, 0), vertex(10, 10), vertex(0, 10)});
  EXPECT_EQ(board_fragmentCount(board) - before, 100u);
}

// The occlusion counter notes a fragment that passed every test, whatever
// the write mask; the start register begins a new count.
TEST_F(PixelEngine, TheOcclusionCounterNotesAPassingFragment) {
  write(BOARD_REG_OCCLUSION_START, 0xFF);
  EXPECT_EQ(read(BOARD_REG_OCCLUSION_COUNT), 0u);
  write(kFragmentControl, kDepthTest); // depth function never
  fragment(0xFFFFFF);
  EXPECT_EQ(read(BOARD_REG_OCCLUSION_COUNT), 0u) << "a failing fragment";
  write(kFragmentControl, 0);
  write(BOARD_REG_WRITE_MASK, 0);
  fragment(0xFFFFFF);
  EXPECT_EQ(read(BOARD_REG_OCCLUSION_COUNT), 1u) << "a passing fragment under a write mask of 0";
  write(BOARD_REG_OCCLUSION_START, 0xFF);
  EXPECT_EQ(read(BOARD_REG_OCCLUSION_COUNT), 0u) << "a new count";
}

// A fragment's secondary colour (texture lighting's specular part) is added
// to its colour, clamped.
TEST_F(PixelEngine, TheSecondaryColourIsAdded) {
  BoardRasterVertex v = vertex(10.5f, 10.5f, 0.5f, 0xC04020);
  v.secondary[0][0] = 0.5f, v.secondary[0][1] = 0.25f, v.secondary[0][2] = 0.0f;
  point(v);
  EXPECT_EQ(colour(10, 10), 0xFF8020u);
}

} // namespace
