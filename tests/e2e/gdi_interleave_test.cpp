// GDI drawing through the display driver's primitives between OpenGL frames
// on one board. GL leaves the board under its context's hardware id with its
// own register values (a partial write mask, clip and drawing modes); each
// GDI primitive must take the board back and restore GDI's register state
// before its first drawing write, and the frame buffer must show both
// pictures.
#include <GL/gl.h>

#include <map>

#include "e2e_stack.h"
#include "support/window_triangle.h"

namespace {

constexpr int kWinX = 300, kWinY = 200, kWinW = 160, kWinH = 120;
constexpr uint32_t kWriteMask = 0xA0084C, kClipMin = 0xAC1050, kClipMax = 0xAC1054, kDrawDepth = 0xA00858;
constexpr uint32_t kFillStart = BOARD_REG_FILL_SIZE, kCopyStart = BOARD_REG_COPY_SIZE,
                   kLineStart = BOARD_REG_LINE_VERTEX;

enum class Kind { GlClear, GlTriangle, GdiFill, GdiPaint, GdiLine, GdiCopy };

struct Step {
  Kind kind;
  uint32_t colour; // 0x00RRGGBB
  RECTL where;     // desktop pixels the GDI step draws (a copy: its target)
  const char *name;
};

bool isGdi(Kind k) { return k != Kind::GlClear && k != Kind::GlTriangle; }

// The GL steps' triangle, across the window's viewport.
constexpr float kTriangle[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};

float channel(uint32_t colour, int shift) { return float((colour >> shift) & 0xFF) / 255.0f; }

class GdiInterleave : public E2eStack {
protected:
  void SetUp() override {
    E2eStack::SetUp();
    ASSERT_EQ(pdev()->bitsPerPixel, 32u) << "the default registry's mode";
    screen_ = eng_device()->surface;
    paint_ = reinterpret_cast<PFN_DrvPaint>(eng_driverFunction(INDEX_DrvPaint));
    lineTo_ = reinterpret_cast<PFN_DrvLineTo>(eng_driverFunction(INDEX_DrvLineTo));
    copyBits_ = reinterpret_cast<PFN_DrvCopyBits>(eng_driverFunction(INDEX_DrvCopyBits));
    ASSERT_TRUE(paint_ && lineTo_ && copyBits_);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }

  // What the engine does for a GDI call: the driver function under the
  // engine lock.
  void gdi(const Step &s) {
    eng_lock();
    BRUSHOBJ *brush = eng_createSolidBrush(s.colour);
    CLIPOBJ *clip = eng_createClip(nullptr, 0, nullptr);
    RECTL target = s.where;
    POINTL origin{0, 0};
    switch (s.kind) {
    case Kind::GdiFill:
      EXPECT_TRUE(gdiFill(target, s.colour));
      break;
    case Kind::GdiPaint: {
      CLIPOBJ *area = eng_createClip(&target, 1, &target);
      EXPECT_TRUE(paint_(screen_, area, brush, &origin, 0x0D0D));
      eng_freeObject(area);
      break;
    }
    case Kind::GdiLine:
      EXPECT_TRUE(lineTo_(screen_, clip, brush, target.left, target.top, target.right, target.top, nullptr, 0x0D0D));
      break;
    case Kind::GdiCopy: {
      POINTL from{copySource_.left, copySource_.top};
      EXPECT_TRUE(copyBits_(screen_, screen_, clip, nullptr, &target, &from));
      break;
    }
    default: break;
    }
    eng_freeObject(clip);
    eng_freeObject(brush);
    eng_unlock();
  }

  // A GL step: a clear through a colour mask that leaves green alone, or a
  // flat triangle; both finished before the step ends.
  void gl(const Step &s) {
    if (s.kind == Kind::GlClear) {
      glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
      glClearColor(channel(s.colour, 16), channel(s.colour, 8), channel(s.colour, 0), 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else {
      glColor3f(channel(s.colour, 16), channel(s.colour, 8), channel(s.colour, 0));
      glBegin(GL_TRIANGLES);
      for (const auto &v : kTriangle) glVertex2f(v[0], v[1]);
      glEnd();
    }
    glFinish();
  }

  // The desktop's pixels of a rectangle that do not hold colour.
  int pixelsNot(const RECTL &r, uint32_t colour) {
    int wrong = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        wrong += (board_pixel(board_, BOARD_PLANE_COLOR0, uint32_t(x), uint32_t(y)) & 0xFFFFFF) != colour;
    return wrong;
  }

  SURFOBJ *screen_ = nullptr;
  PFN_DrvPaint paint_ = nullptr;
  PFN_DrvLineTo lineTo_ = nullptr;
  PFN_DrvCopyBits copyBits_ = nullptr;
  RECTL copySource_{};
  GlWindow window_;
};

uint32_t startRegister(Kind k) {
  switch (k) {
  case Kind::GdiCopy: return kCopyStart;
  case Kind::GdiLine: return kLineStart;
  default: return kFillStart;
  }
}

TEST_F(GdiInterleave, EachGdiPrimitiveTakesTheBoardBackAndRestoresGdiStateFirst) {
  std::string error;
  ASSERT_TRUE(openGlWindow(&window_, kWinX, kWinY, kWinW, kWinH, &error)) << error;
  glViewport(0, 0, kWinW, kWinH);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  clearBoardRecords();

  const RECTL fillArea{20, 30, 120, 90};
  copySource_ = fillArea;
  const Step steps[] = {
      {Kind::GlClear, 0xFF00FF, {}, "masked GL clear"},
      {Kind::GdiFill, 0x3366CC, fillArea, "fill after GL"},
      {Kind::GdiFill, 0x884422, {130, 30, 200, 60}, "fill after GDI"},
      {Kind::GlTriangle, 0x00FFFF, {}, "GL triangle"},
      {Kind::GdiLine, 0xABCDEF, {20, 100, 220, 101}, "line after GL"},
      {Kind::GlClear, 0x0000FF, {}, "second masked GL clear"},
      {Kind::GdiCopy, 0x3366CC, {20, 150, 120, 210}, "screen copy after GL"},
      {Kind::GlTriangle, 0xFF0000, {}, "second GL triangle"},
      {Kind::GdiPaint, 0x10E020, {600, 40, 700, 140}, "paint after GL"},
  };
  uint32_t glOwner = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    const uint32_t ownerBefore = board_owner(board_);
    const size_t mark = board_logSize(board_);
    if (isGdi(s.kind))
      gdi(s);
    else
      gl(s);
    const std::vector<BoardAccess> slice = boardLog(mark);
    bool switched = false, restored = false;
    std::map<uint32_t, uint32_t> restoredValues;
    size_t writes = 0;
    for (const BoardAccess &a : slice) {
      if (a.kind == BOARD_ACCESS_OWNER) {
        EXPECT_EQ(writes, 0u) << "a write before the owner switch";
        switched = true;
        continue;
      }
      if (a.kind != BOARD_ACCESS_WRITE)
        continue;
      ++writes;
      if (!isGdi(s.kind)) {
        EXPECT_NE(a.owner, gdiOwner()) << std::hex << "GL wrote 0x" << a.address << " under GDI's id";
        if (a.source == BOARD_SOURCE_DMA) {
          if (!glOwner)
            glOwner = a.owner;
          EXPECT_EQ(a.owner, glOwner);
        }
        continue;
      }
      EXPECT_EQ(a.owner, gdiOwner()) << std::hex << "GDI wrote 0x" << a.address << " under id " << a.owner;
      EXPECT_EQ(a.source, BOARD_SOURCE_CPU);
      if (a.address == startRegister(s.kind) && !restored) {
        restored = true;
        if (ownerBefore != gdiOwner()) {
          EXPECT_EQ(restoredValues[kWriteMask], 0xFFFFFFFFu);
          EXPECT_EQ(restoredValues[kClipMin], 0u);
          EXPECT_EQ(restoredValues[kClipMax], module().gdiClipMax);
          EXPECT_EQ(restoredValues[kDrawDepth], module().pixelDepthCode);
        }
      }
      if (!restored && (a.address == kWriteMask || a.address == kClipMin || a.address == kClipMax ||
                        a.address == kDrawDepth))
        restoredValues[a.address] = a.value;
    }
    if (isGdi(s.kind)) {
      EXPECT_TRUE(restored) << "the primitive never started on the board";
      EXPECT_EQ(switched, ownerBefore != gdiOwner()) << "the owner switches only when another owner had the board";
      if (ownerBefore == gdiOwner()) {
        EXPECT_TRUE(restoredValues.empty()) << "GDI state restored while GDI still owned the board";
      }
      EXPECT_EQ(board_owner(board_), gdiOwner());
    } else {
      EXPECT_NE(glOwner, 0u) << "the GL step reached the board by DMA";
      EXPECT_EQ(board_owner(board_), glOwner);
      EXPECT_EQ(switched, ownerBefore != glOwner);
    }
  }

  // The desktop shows every GDI picture whole, outside the GL window.
  EXPECT_EQ(pixelsNot(fillArea, 0x3366CC), 0);
  EXPECT_EQ(pixelsNot({130, 30, 200, 60}, 0x884422), 0);
  EXPECT_EQ(pixelsNot({20, 100, 220, 101}, 0xABCDEF), 0);
  EXPECT_EQ(pixelsNot({20, 150, 120, 210}, 0x3366CC), 0);
  EXPECT_EQ(pixelsNot({600, 40, 700, 140}, 0x10E020), 0);
  EXPECT_EQ(pixelsNot({20, 91, 120, 99}, 0), 0) << "GDI drew past its rectangles";

  // The GL window shows, once swapped, its last masked clear (red and blue
  // from that clear, green kept from the first one) with the second
  // triangle drawn over it in red; pixels on the triangle's edges may be
  // either.
  ASSERT_TRUE(SwapBuffers(window_.dc));
  glFinish();
  int wrong = 0, inside = 0;
  for (int y = 0; y < kWinH; ++y)
    for (int x = 0; x < kWinW; ++x) {
      const uint32_t c = board_displayColor(board_, uint32_t(kWinX + x), uint32_t(kWinY + y));
      switch (triangleCover(kTriangle, kWinW, kWinH, x, y)) {
      case TriangleCover::Inside: ++inside; wrong += c != 0xFF0000u; break;
      case TriangleCover::Outside: wrong += c != 0x00FFFFu; break;
      case TriangleCover::Edge: wrong += c != 0xFF0000u && c != 0x00FFFFu; break;
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inside, 2000) << "the triangle covers about 2400 pixels";
  // And the desktop around it still shows GDI's pictures.
  EXPECT_EQ(board_displayColor(board_, 50, 50), 0x3366CCu);
  EXPECT_EQ(board_displayColor(board_, 650, 90), 0x10E020u);
}

} // namespace
