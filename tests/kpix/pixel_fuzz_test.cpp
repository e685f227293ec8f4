// A seeded fuzz run of the pixel escapes on the booted kernel side: records
// whose addresses point at the end of a guard-paged arena, a read-only page,
// an unmapped page or nowhere, with sizes, positions, formats and pack
// modes drawn from the edges. No escape may fault, reach outside what it
// secured (the engine counts every refused access), write the read-only
// page, or draw outside the caller's window.
#include <random>
#include <vector>

#include <GL/gl.h>

#include "dsm_selection_flags.h"
#include "dsm_surface.h"
#include "engine/boot.h"
#include "kpix_fixture.h"

namespace {

class KpixFuzz : public KpixBoot {
protected:
  // The arena, the read-only page and the unmapped page lie in one large
  // reservation whose other pages cannot be touched, so that every range a
  // record reaches from them ends there and never in the test process's
  // other memory (which, being the client's own, the kernel may write).
  static constexpr size_t kReservation = size_t(256) << 20;
  void SetUp() override {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    reserved_ = static_cast<uint8_t *>(mmap(nullptr, kReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    arena_ = reserved_;
    mprotect(arena_, 4 * page_, PROT_READ | PROT_WRITE);
    readOnly_ = reserved_ + kReservation / 2;
    mprotect(readOnly_, page_, PROT_READ);
    unmapped_ = reserved_ + kReservation / 4;
  }
  void TearDown() override {
    KpixBoot::TearDown();
    munmap(reserved_, kReservation);
  }

  uint32_t pick(std::initializer_list<uint32_t> values) { return *(values.begin() + rng_() % values.size()); }
  int32_t edge() {
    return int32_t(pick({0, 1, 2, 3, 7, 31, 64, 1600, 1601, 2048, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFF, uint32_t(rng_() % 70)}));
  }
  // A size no larger than the screen, for records whose sizes reach client
  // memory: a larger one could only reach further into the test process's
  // own mappings.
  int32_t size() { return int32_t(pick({0, 1, 2, 3, 7, 31, 64, 1600, 1601, 2048, uint32_t(rng_() % 70)})); }
  // A row length or skip: small, or negative. (Large ones would move a
  // destination from the arena into whatever else the test process has
  // mapped, which is the client's own memory to write and proves nothing.)
  int32_t packField() { return rng_() % 3 ? 0 : rng_() % 5 ? int32_t(rng_() % 70) : -int32_t(rng_() % 3) - 1; }
  // An address: inside the arena (often just before its guard page), the
  // read-only or unmapped page, or null.
  uintptr_t address() {
    switch (rng_() % 8) {
    case 0: return 0;
    case 1: return reinterpret_cast<uintptr_t>(readOnly_);
    case 2: return reinterpret_cast<uintptr_t>(unmapped_);
    case 3: return reinterpret_cast<uintptr_t>(arena_ + 4 * page_ - 1 - rng_() % 64);
    default: return reinterpret_cast<uintptr_t>(arena_ + rng_() % (4 * page_));
    }
  }
  // Fills the arena with values that are also plausible addresses and sizes.
  void scatter() {
    for (size_t k = 0; k + 8 <= 4 * page_; k += 8) {
      const uint64_t v = rng_() % 3 == 0 ? uint64_t(address()) : uint64_t(uint32_t(size()));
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
      // Planes kept in texture memory: the plane pointers are taken as
      // texture handle nodes.
      if (rng_() % 3 == 0)
        priv_->deviceFlags |= DSM_DEVICE_TEXTURE_CHIP;
      else
        priv_->deviceFlags &= ~DSM_DEVICE_TEXTURE_CHIP;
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
      ogl_->pixelStore.unpack.rowLength = packField();
      ogl_->pixelStore.unpack.alignment = int32_t(pick({1, 2, 4, 8, 0, 3}));
      ogl_->pixelStore.unpack.skipRows = packField();
      ogl_->pixelStore.unpack.skipPixels = packField();
      priv_->fragment.pixelPathFlags = uint32_t(rng_());
      priv_->rmmf = rng_() % 2 ? 0x800000 : 0;
      // Texturing in software from a bound texture record anywhere, and fog.
      priv_->bfdFront = rng_() % 2 ? uint32_t(BFD_NO_HW_TEXTURE) : 0u;
      priv_->remf = uint32_t(pick({0, REMF_TEXTURE_1D, REMF_TEXTURE_2D, REMF_TEXTURE_3D, REMF_FOG,
                                   REMF_FOG | REMF_TEXTURE_2D}));
      for (int t = 0; t < OGL_TEXTURE_TARGETS; ++t)
        ogl_->boundTextures[t] = reinterpret_cast<OglTextureObject *>(address());
      ogl_->currentColorTable = reinterpret_cast<OglColorTable *>(address());
      for (float &c : ogl_->current.currentRasterTextureCoords)
        c = float(edge()) / float(pick({1, 3, 64}));
      priv_->fragment.fogMode = pick({GL_LINEAR, GL_EXP, GL_EXP2, 0});
      priv_->span.attributes[DSM_ATTR_FOG] = double(edge()) / 7.0;
      command(r);
      break;
    }
    default: {
      auto r = header<OglCmdReadPixelsPacked>(OGLCMD_READ_PIXELS_PACKED);
      r.pack.alignment = int32_t(pick({1, 2, 4, 8, 0, 3}));
      r.pack.rowLength = packField();
      r.pack.skipRows = packField();
      r.pack.skipPixels = packField();
      r.pack.swapBytes = uint8_t(rng_() % 2);
      r.pack.lsbFirst = uint8_t(rng_() % 2);
      r.transfer.transferTerms = rng_() % 2;
      r.transfer.mapColor = uint8_t(rng_() % 2);
      r.transfer.mapStencil = uint8_t(rng_() % 2);
      r.transfer.indexShift = edge();
      for (OglPixelMapWire &m : r.maps)
        m = OglPixelMapWire{uint32_t(size()), address()};
      r.accessMode = pick({0, 4, 5, 7, 20, 21, 6});
      r.x = edge() % 80 - 8, r.y = edge() % 40 - 8, r.width = uint32_t(size()), r.height = uint32_t(size());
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
  uint8_t *reserved_ = nullptr, *arena_ = nullptr, *readOnly_ = nullptr, *unmapped_ = nullptr;
};

TEST_F(KpixFuzz, PixelEscapesWithHostileRecordsStayInsideWhatTheyMayTouch) {
  start();
  writeRegister(BOARD_REG_DRAW_DEPTH, 0xD1); // the window-relative pixel port of the OpenGL modes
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
  for (const auto &p : outside)
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, p[0], p[1]), 0x00C0FFEEu) << p[0] << "," << p[1];
  EXPECT_EQ(eng_secureViolations(), violations);
  EXPECT_EQ(static_cast<uint8_t *>(readOnly_)[0], 0);
}

} // namespace
