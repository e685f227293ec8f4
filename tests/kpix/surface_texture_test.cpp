// Surfaces kept in texture memory, through the booted kernel side: a save
// copies each colour or depth plane from the frame buffer into the texture
// that holds it (the texture unit pointed at the texture's slot, the tiles
// of its level 0 started on the first save only), a restore copies back
// from where the rectangle lies, and the board puts the saved pixels back;
// records naming a texture the caller does not own, or copies reaching
// outside the texture, move nothing.
#include <string>
#include <utility>
#include <vector>

#include "dsm_surface.h"
#include "texel_formats.h"
#include "dsm_texture_handles.h"
#include "engine/eng.h"
#include "kpix_fixture.h"
#include "win32/win32.h"

namespace {

// A texture the device module defined and placed, and its handle node.
struct PlacedTexture {
  std::vector<uint8_t> storage;
  DsmTextureHandleNode node{};
  uint32_t width = 0, height = 0;
};

class KpixSurfaceTexture : public KpixBoot {
protected:
  void SetUp() override {
    KpixBoot::SetUp();
    start(32, 7, 200, 100);
    priv_->deviceFlags |= DSM_DEVICE_TEXTURE_CHIP;
    priv_->drawBufferWord = priv_->readBufferWord = 7u << 16 | 0x8000;
    surface_ = std::make_unique<DsmSurface>();
    surface_->callerFlags = 1; // planes in texture memory
    surface_->pixelsPerWord = 1;
  }
  // The manager keeps textures until their process deletes them.
  void TearDown() override {
    const uint32_t self = EngGetCurrentProcessId();
    for (const auto &[pid, handle] : placed_) {
      win32_setCurrentProcessId(pid);
      TextureRequest r{};
      r.magic = TEXTURE_REQUEST_MAGIC;
      r.command = 6;
      r.processId = pid;
      r.handle = handle;
      request(OGLCMD_TEXTURE_DELETE, r);
    }
    win32_setCurrentProcessId(self);
    KpixBoot::TearDown();
  }
  // Defines and places a w x h RGBA texture of handle for the process pid.
  void place(PlacedTexture &t, uint32_t handle, uint32_t w, uint32_t h, uint32_t pid) {
    const uint32_t self = EngGetCurrentProcessId();
    win32_setCurrentProcessId(pid);
    t.width = w, t.height = h;
    t.storage.assign(size_t(w + 2) * (h + 2) * 4, 0x5A);
    TextureRequest r{};
    r.magic = TEXTURE_REQUEST_MAGIC;
    r.flags = 1; // framed
    r.processId = pid;
    r.handle = handle;
    r.slot = -1;
    r.level0Data = reinterpret_cast<uintptr_t>(t.storage.data());
    r.levels = 1;
    r.dimension = 2;
    r.width = uint16_t(w), r.height = uint16_t(h);
    r.hwTexelFormat = DSM_HW_RGBA32;
    r.command = 3;
    EXPECT_EQ(request(OGLCMD_TEXTURE_DEFINE, r), 0u);
    r.command = 4;
    request(OGLCMD_TEXTURE_GET_SLOT, r);
    win32_setCurrentProcessId(self);
    placed_.push_back({pid, handle});
    ASSERT_GE(r.slot, 0) << "the board holds no texture memory";
    t.node = DsmTextureHandleNode{handle, 0, r.slot, nullptr};
  }
  uint32_t request(OglCmdNumber sub, TextureRequest &r) {
    OglCmdTextureRequest record{};
    record.header.subCommand = sub;
    record.request = reinterpret_cast<uintptr_t>(&r);
    OglResultWord out{};
    command(record, &out, int(sizeof out));
    return out.value;
  }
  int rect(uint32_t sub, int x, int y, uint32_t w, uint32_t h, uint32_t planes) {
    auto r = header<OglCmdRect>(sub);
    r.x = x, r.y = y, r.width = w, r.height = h, r.planes = planes;
    r.surfaceBytes = sizeof(DsmSurface);
    r.surface = reinterpret_cast<uintptr_t>(surface_.get());
    return command(r);
  }
  // The window's top-left pixel on the screen.
  static uint32_t screen(int x, int y) { return uint32_t(kWinX + x) << 16 | uint32_t(kWinY + y); }
  static uint32_t unitBase(int32_t slot) { return (uint32_t(slot) & 0xFF0u) >> 4 << 8; }

  std::unique_ptr<DsmSurface> surface_;
  std::vector<std::pair<uint32_t, uint32_t>> placed_; // process id, handle
};

TEST_F(KpixSurfaceTexture, SaveAndRestoreCopyEachPlaneThroughItsTexturesSlot) {
  PlacedTexture back, depth;
  place(back, 11, 512, 256, EngGetCurrentProcessId());
  place(depth, 12, 64, 64, EngGetCurrentProcessId());
  surface_->backPlane = reinterpret_cast<uint32_t *>(&back.node);
  surface_->depthPlane = reinterpret_cast<uint32_t *>(&depth.node);
  writeRegister(BOARD_REG_COPY_TEX_BASE, 0x1234);
  writeRegister(BOARD_REG_COPY_TEX_SIZES, 0x5678);

  clearLog();
  ASSERT_EQ(rect(OGLCMD_READ_RECT, 10, 20, 50, 30, OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_DEPTH), 1);
  // Back (512 x 256: log2 9 and 8), then depth (64 x 64: log2 6).
  const int32_t b = back.node.slot, d = depth.node.slot;
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_TEX_BASE), (std::vector<uint32_t>{unitBase(b), 0x1234, unitBase(d), 0x1234}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_TEX_SIZES),
            (std::vector<uint32_t>{9u << 20 | 8u << 16 | 9u << 8 | 8u << 4, 0x5678, 6u << 20 | 6u << 16 | 6u << 8 | 6u << 4,
                                   0x5678}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_TEX_DESCRIPTOR),
            (std::vector<uint32_t>{((uint32_t(b) & 15u) | 0x10u) << 24 | 9u << 20 | 9u << 16, 0,
                                   ((uint32_t(d) & 15u) | 0x10u) << 24 | 6u << 20 | 6u << 16, 0}));
  // The first save starts every 256 x 256 tile of each texture.
  EXPECT_EQ(cpuValuesAt(BOARD_REG_HOST_ROW_START), (std::vector<uint32_t>{0, 256, 0}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_SOURCE), (std::vector<uint32_t>{screen(10, 20), screen(10, 20)}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_READ_SIZE), (std::vector<uint32_t>{50u << 16 | 30, 50u << 16 | 30}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_START), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_SCREEN_MAX).front(), 0x3FFF3FFFu);
  EXPECT_EQ(surface_->callerFlags & 2u, 2u);

  // A later save leaves the tiles alone.
  clearLog();
  ASSERT_EQ(rect(OGLCMD_READ_RECT, 10, 20, 50, 30, OGL_RECT_PLANE_BACK), 1);
  EXPECT_TRUE(cpuValuesAt(BOARD_REG_HOST_ROW_START).empty());
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_START).size(), 1u);

  // A restore of part of the rectangle reads the texture from the saved corner.
  surface_->savedX = 10, surface_->savedY = 20;
  clearLog();
  ASSERT_EQ(rect(OGLCMD_WRITE_RECT, 14, 25, 20, 10, OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_DEPTH), 1);
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_SOURCE), (std::vector<uint32_t>{4u << 16 | 5u, 4u << 16 | 5u}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_START), (std::vector<uint32_t>{screen(14, 25), screen(14, 25)}));
  EXPECT_TRUE(cpuValuesAt(BOARD_REG_HOST_ROW_START).empty());
  // The copies place from the screen's corner; the window's origin (its
  // bottom-left pixel) comes back.
  EXPECT_EQ(cpuValuesAt(BOARD_REG_WINDOW_ORIGIN).front(), 0u);
  EXPECT_EQ(reg(BOARD_REG_WINDOW_ORIGIN), uint32_t(kWinY + kWinH - 1) << 16 | kWinX);
  // The read mode names texture memory in place of the buffer format.
  const uint32_t textureRead = ((7u << 16 | 0x8000u) & 0xFFE0FFFFu) | 0x200000u;
  EXPECT_EQ(cpuValuesAt(BOARD_REG_SRC_MODE), (std::vector<uint32_t>{textureRead, textureRead}));
}

// The same in a window that swaps by copy (the default) and in one that
// swaps by exchange (FastBufferSwaps "TRUE").
class KpixSurfaceTextureSwaps : public KpixSurfaceTexture, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    useOwnRegistry();
    setSetting("FastBufferSwaps", GetParam());
    KpixSurfaceTexture::SetUp();
  }
};

// The board carries out both copies: a window's back and depth planes saved
// into their textures, scribbled over, and restored whole and in part come
// back pixel for pixel, the front buffer and the pixels around untouched,
// whichever way the window swaps.
TEST_P(KpixSurfaceTextureSwaps, SavedPlanesComeBackFromTextureMemory) {
  PlacedTexture back, depth;
  place(back, 31, 64, 64, EngGetCurrentProcessId());
  place(depth, 32, 64, 64, EngGetCurrentProcessId());
  surface_->backPlane = reinterpret_cast<uint32_t *>(&back.node);
  surface_->depthPlane = reinterpret_cast<uint32_t *>(&depth.node);
  constexpr int kX = 10, kY = 20, kW = 40, kH = 30, kAround = 2;
  // Window pixel (x, y), rows from the window's top; the back buffer is
  // colour buffer 1.
  const auto at = [&](BoardPlane plane, int x, int y) {
    return board_pixel(board_, plane, uint32_t(kWinX + x), uint32_t(kWinY + y));
  };
  const auto put = [&](BoardPlane plane, int x, int y, uint32_t v) {
    board_setPixel(board_, plane, uint32_t(kWinX + x), uint32_t(kWinY + y), v);
  };
  const auto colour = [](int x, int y) { return uint32_t(x * 0x010305 + y * 0x0B0100) & 0xFFFFFF; };
  const auto depthWord = [](int x, int y) { return 0xC0000000u | uint32_t(x * 977 + y * 31) << 8; };
  const auto front = [](int x, int y) { return uint32_t(x + y) & 0xFF; };
  const auto paint = [&] {
    for (int y = kY - kAround; y < kY + kH + kAround; ++y)
      for (int x = kX - kAround; x < kX + kW + kAround; ++x) {
        put(BOARD_PLANE_COLOR1, x, y, colour(x, y));
        put(BOARD_PLANE_DEPTH, x, y, depthWord(x, y));
        put(BOARD_PLANE_COLOR0, x, y, front(x, y));
      }
  };
  const auto scribble = [&] {
    for (int y = kY; y < kY + kH; ++y)
      for (int x = kX; x < kX + kW; ++x) {
        put(BOARD_PLANE_COLOR1, x, y, 0x00FF00FF);
        put(BOARD_PLANE_DEPTH, x, y, 0x12345600);
      }
  };
  // Pixels in and around the rectangle unlike the painted ones, except
  // those restored(x, y) leaves scribbled.
  const auto wrong = [&](auto scribbled) {
    int n = 0;
    for (int y = kY - kAround; y < kY + kH + kAround; ++y)
      for (int x = kX - kAround; x < kX + kW + kAround; ++x) {
        const bool left = scribbled(x, y);
        n += at(BOARD_PLANE_COLOR1, x, y) != (left ? 0x00FF00FFu : colour(x, y));
        n += at(BOARD_PLANE_DEPTH, x, y) != (left ? 0x12345600u : depthWord(x, y));
        n += at(BOARD_PLANE_COLOR0, x, y) != front(x, y);
      }
    return n;
  };

  paint();
  ASSERT_EQ(rect(OGLCMD_READ_RECT, kX, kY, kW, kH, OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_DEPTH), 1);
  scribble();
  surface_->savedX = kX, surface_->savedY = kY;
  ASSERT_EQ(rect(OGLCMD_WRITE_RECT, kX, kY, kW, kH, OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_DEPTH), 1);
  EXPECT_EQ(wrong([](int, int) { return false; }), 0) << "the whole rectangle";

  // Part of it: only that part comes back.
  scribble();
  ASSERT_EQ(rect(OGLCMD_WRITE_RECT, kX + 5, kY + 7, 12, 9, OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_DEPTH), 1);
  EXPECT_EQ(wrong([&](int x, int y) {
              const bool inRect = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
              const bool part = x >= kX + 5 && x < kX + 17 && y >= kY + 7 && y < kY + 16;
              return inRect && !part;
            }),
            0)
      << "a part";
}

INSTANTIATE_TEST_SUITE_P(FastBufferSwaps, KpixSurfaceTextureSwaps, ::testing::Values("FALSE", "TRUE"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param[0] == 'T' ? "Exchange" : "Copy");
                         });

// Records no device module sends: nothing is copied, and no texture unit
// register is left pointing elsewhere.
TEST_F(KpixSurfaceTexture, HostileRecordsCopyNothing) {
  PlacedTexture own, other;
  place(own, 21, 64, 64, EngGetCurrentProcessId());
  place(other, 22, 64, 64, EngGetCurrentProcessId() + 1);
  GuardedBuffer shortNode(sizeof(DsmTextureHandleNode) - 4);
  DsmTextureHandleNode staleHandle{99, 0, own.node.slot, nullptr};
  DsmTextureHandleNode noSlot{21, 0, -1, nullptr};
  DsmTextureHandleNode farSlot{21, 0, 0x7FFFFFF0, nullptr};
  const struct {
    const char *name;
    const void *node;
    uint32_t sub;
    int x, y;
    uint32_t w, h;
    int32_t savedX, savedY;
  } cases[] = {
      {"another process's texture", &other.node, OGLCMD_READ_RECT, 0, 0, 8, 8, 0, 0},
      {"a slot that holds another handle", &staleHandle, OGLCMD_READ_RECT, 0, 0, 8, 8, 0, 0},
      {"no slot", &noSlot, OGLCMD_READ_RECT, 0, 0, 8, 8, 0, 0},
      {"a slot beyond the tables", &farSlot, OGLCMD_READ_RECT, 0, 0, 8, 8, 0, 0},
      {"a node cut by a guard page", shortNode.data(), OGLCMD_READ_RECT, 0, 0, 8, 8, 0, 0},
      {"no node", nullptr, OGLCMD_READ_RECT, 0, 0, 8, 8, 0, 0},
      {"a save wider than the texture", &own.node, OGLCMD_READ_RECT, 0, 0, 65, 8, 0, 0},
      {"a save taller than the texture", &own.node, OGLCMD_READ_RECT, 0, 0, 8, 65, 0, 0},
      {"a restore before the saved corner", &own.node, OGLCMD_WRITE_RECT, 5, 5, 8, 8, 6, 0},
      {"a restore past the texture's edge", &own.node, OGLCMD_WRITE_RECT, 60, 0, 8, 8, 0, 0},
      {"a restore past the texture's bottom", &own.node, OGLCMD_WRITE_RECT, 0, 60, 8, 8, 0, 0},
  };
  for (const auto &c : cases) {
    surface_->callerFlags = 1;
    surface_->backPlane = surface_->frontPlane = surface_->depthPlane =
        static_cast<uint32_t *>(const_cast<void *>(c.node));
    surface_->savedX = c.savedX, surface_->savedY = c.savedY;
    clearLog();
    ASSERT_EQ(rect(c.sub, c.x, c.y, c.w, c.h, OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_FRONT | OGL_RECT_PLANE_DEPTH), 1)
        << c.name;
    EXPECT_TRUE(cpuValuesAt(BOARD_REG_COPY_START).empty()) << c.name;
    EXPECT_TRUE(cpuValuesAt(BOARD_REG_COPY_TEX_DESCRIPTOR).empty()) << c.name;
  }
  // The same records naming the caller's own texture inside it do copy.
  surface_->backPlane = surface_->frontPlane = surface_->depthPlane = reinterpret_cast<uint32_t *>(&own.node);
  surface_->savedX = surface_->savedY = 0;
  clearLog();
  ASSERT_EQ(rect(OGLCMD_WRITE_RECT, 56, 56, 8, 8, OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_FRONT | OGL_RECT_PLANE_DEPTH), 1);
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_START).size(), 3u);
}

} // namespace
