// A seeded fuzz run of the pixel escapes on the booted kernel side: records
// whose addresses point at the end of a guard-paged arena, a read-only page,
// an unmapped page, kernel pool memory or nowhere, with sizes, positions,
// formats and pack modes drawn from the edges. No escape may fault, reach
// outside what it secured, touch kernel memory it does not own, or draw
// outside the caller's window.
#include <random>
#include <vector>

#include <GL/gl.h>

#include "dsm_surface.h"
#include "engine/boot.h"
#include "kpix_fixture.h"

namespace {

class KpixFuzz : public KpixBoot {
protected:
  void SetUp() override {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    arena_ = static_cast<uint8_t *>(mmap(nullptr, 5 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(arena_ + 4 * page_, page_, PROT_NONE);
    readOnly_ = static_cast<uint8_t *>(mmap(nullptr, page_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    unmapped_ = static_cast<uint8_t *>(mmap(nullptr, page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  void TearDown() override {
    EngFreeMem(pool_);
    KpixBoot::TearDown();
    munmap(arena_, 5 * page_);
    munmap(readOnly_, page_);
    munmap(unmapped_, page_);
  }

  uint32_t pick(std::initializer_list<uint32_t> values) { return *(values.begin() + rng_() % values.size()); }
  int32_t edge() {
    return int32_t(pick({0, 1, 2, 3, 7, 31, 64, 1600, 1601, 2048, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFF, uint32_t(rng_() % 70)}));
  }
  // An address: inside the arena (often just before its guard page), the
  // read-only or unmapped page, kernel pool memory, or null.
  uintptr_t address() {
    switch (rng_() % 8) {
    case 0: return 0;
    case 1: return reinterpret_cast<uintptr_t>(readOnly_);
    case 2: return reinterpret_cast<uintptr_t>(unmapped_);
    case 3: return reinterpret_cast<uintptr_t>(pool_);
    case 4: return reinterpret_cast<uintptr_t>(arena_ + 4 * page_ - 1 - rng_() % 64);
    default: return reinterpret_cast<uintptr_t>(arena_ + rng_() % (4 * page_));
    }
  }
  // Fills the arena with values that are also plausible addresses and sizes.
  void scatter() {
    for (size_t k = 0; k + 8 <= 4 * page_; k += 8) {
      const uint64_t v = rng_() % 3 == 0 ? uint64_t(address()) : uint64_t(uint32_t(edge()));
      std::memcpy(arena_ + k, &v, 8);
    }
  }

  void oneEscape() {
    const uint32_t formats[] = {GL_RGBA, GL_RGB, GL_LUMINANCE, GL_COLOR_INDEX, GL_STENCIL_INDEX, GL_DEPTH_COMPONENT,
                                0x80E1, 0x1234};
    const uint32_t types[] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_SHORT, GL_UNSIGNED_INT, GL_FLOAT, GL_BITMAP, 0x1234};
    switch (rng_() % 5) {
    case 0: {
      auto r = header<OglCmdRect>(rng_() % 2 ? OGLCMD_READ_RECT : OGLCMD_WRITE_RECT);
      r.x = edge() % 100 - 5, r.y = edge() % 50 - 5, r.width = uint32_t(edge()), r.height = uint32_t(edge());
      r.planes = rng_() % 16;
      r.surfaceBytes = pick({0, 64, 80, 4096, uint32_t(4 * page_), 0xFFFFFFFF});
      r.surface = address();
      command(r);
      break;
    }
    case 1: {
      auto r = header<OglCmdReadFramebuffer>(OGLCMD_READ_FRAMEBUFFER);
      r.x = edge() % 80, r.y = edge() % 40, r.width = uint32_t(edge()), r.height = uint32_t(edge());
      r.wordCount = uint32_t(edge());
      r.destination = address();
      command(r);
      break;
    }
    case 2:
    case 3: {
      auto r = header<OglCmdDrawPixels>(pick({OGLCMD_DRAW_PIXELS, OGLCMD_DRAW_PIXELS_RGBA, OGLCMD_DRAW_PIXELS_RGB}));
      r.source = address();
      r.destination = address();
      ogl_->current.currentRasterPosition[0] = float(int32_t(edge() % 90) - 10) + 0.25f * float(rng_() % 4);
      ogl_->current.currentRasterPosition[1] = float(int32_t(edge() % 50) - 10);
      ogl_->pixelMode.zoomX = float(int32_t(rng_() % 7) - 3) * 0.75f;
      ogl_->pixelMode.zoomY = float(int32_t(rng_() % 5) - 2);
      ogl_->pixelStore.unpack.rowLength = edge() % 3 ? 0 : edge();
      ogl_->pixelStore.unpack.alignment = int32_t(pick({1, 2, 4, 8, 0, 3}));
      ogl_->pixelStore.unpack.skipRows = edge() % 2 ? 0 : edge();
      priv_->fragment.pixelPathFlags = uint32_t(rng_());
      priv_->rmmf = rng_() % 2 ? 0x800000 : 0;
      command(r);
      break;
    }
    default: {
      auto r = header<OglCmdReadPixelsPacked>(OGLCMD_READ_PIXELS_PACKED);
      r.pack.alignment = int32_t(pick({1, 2, 4, 8, 0, 3}));
      r.pack.rowLength = edge() % 3 ? 0 : edge();
      r.pack.skipRows = edge() % 4 ? 0 : edge();
      r.pack.skipPixels = edge() % 4 ? 0 : edge();
      r.pack.swapBytes = uint8_t(rng_() % 2);
      r.pack.lsbFirst = uint8_t(rng_() % 2);
      r.transfer.transferTerms = rng_() % 2;
      r.transfer.mapColor = uint8_t(rng_() % 2);
      r.transfer.mapStencil = uint8_t(rng_() % 2);
      r.transfer.indexShift = edge();
      for (OglPixelMapWire &m : r.maps)
        m = OglPixelMapWire{uint32_t(edge()), address()};
      r.accessMode = pick({0, 4, 5, 7, 20, 21, 6});
      r.x = edge() % 80 - 8, r.y = edge() % 40 - 8, r.width = uint32_t(edge()), r.height = uint32_t(edge());
      r.format = formats[rng_() % std::size(formats)];
      r.type = types[rng_() % std::size(types)];
      r.destination = address();
      command(r);
      break;
    }
    }
  }

  std::mt19937_64 rng_{0x6B706978};
  size_t page_ = 0;
  uint8_t *arena_ = nullptr, *readOnly_ = nullptr, *unmapped_ = nullptr, *pool_ = nullptr;
};

TEST_F(KpixFuzz, PixelEscapesWithHostileRecordsStayInsideWhatTheyMayTouch) {
  start();
  writeRegister(BOARD_REG_DRAW_DEPTH, 0xD1); // the window-relative pixel port of the OpenGL modes
  pool_ = static_cast<uint8_t *>(EngAllocMem(0, 4096, 0x7A7A7A7A));
  ASSERT_NE(pool_, nullptr);
  std::memset(pool_, 0x5C, 4096);
  // Pixels around the window, which no escape of ours may draw.
  const uint32_t outside[][2] = {{kWinX - 1, kWinY + 3}, {uint32_t(kWinX + kWinW), kWinY + 3},
                                 {kWinX + 5, kWinY - 1}, {kWinX + 5, uint32_t(kWinY + kWinH)}};
  for (const auto &p : outside)
    board_setPixel(board_, BOARD_PLANE_COLOR0, p[0], p[1], 0x00C0FFEE);
  const ULONG violations = eng_secureViolations();
  for (int i = 0; i < 1500; ++i) {
    if (i % 50 == 0)
      scatter();
    oneEscape();
  }
  for (int k = 0; k < 4096; ++k)
    ASSERT_EQ(pool_[k], 0x5C) << "pool byte " << k;
  for (const auto &p : outside)
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, p[0], p[1]), 0x00C0FFEEu) << p[0] << "," << p[1];
  EXPECT_EQ(eng_secureViolations(), violations);
  EXPECT_EQ(static_cast<uint8_t *>(readOnly_)[0], 0);
}

} // namespace
