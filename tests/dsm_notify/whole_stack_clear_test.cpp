// glClear through the whole stack: the client driver and the device module
// loaded as the runtime loads them, on the booted kernel side (graphics
// engine, display driver, kernel module, board service, board model). The
// board carries out the fills; the test reads the window's pixels back.
#include "api/ocm_api.h"
#include "doubles/icd/runtime_double.h"
#include "icd_interface.h"
#include "kctx/kctx_fixture.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstring>
#include <string_view>

namespace {

constexpr int kX = 100, kY = 100, kWidth = 64, kHeight = 32;

class WholeStackClear : public KctxBoot {
 protected:
  void SetUp() override {
    KctxBoot::SetUp();
    boot();
    openWindow(kX, kY, kWidth, kHeight, 1); // RGBA 8-8-8, double-buffered
    larkgl_ = dlopen(LARKGL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(larkgl_, nullptr) << dlerror();
    auto validate = fn<DrvValidateVersionFn>("DrvValidateVersion");
    auto setCallbacks = fn<DrvSetCallbackProcsFn>("DrvSetCallbackProcs");
    auto createContext = fn<DrvCreateContextFn>("DrvCreateContext");
    auto setContext = fn<DrvSetContextFn>("DrvSetContext");
    ASSERT_TRUE(validate && setCallbacks && createContext && setContext);
    validate(1);
    setCallbacks(3, runtime_double::callbacks());
    runtime_double::setCurrentValue(nullptr);
    context_ = createContext(dc_);
    ASSERT_NE(context_, nullptr);
    table_ = setContext(dc_, context_, runtime_double::publish);
    ASSERT_NE(table_, nullptr);
  }

  void TearDown() override {
    if (context_) {
      EXPECT_TRUE(fn<DrvReleaseContextFn>("DrvReleaseContext")(context_));
      EXPECT_TRUE(fn<DrvDeleteContextFn>("DrvDeleteContext")(context_));
    }
    runtime_double::setCurrentValue(nullptr);
    KctxBoot::TearDown();
  }

  template <typename Fn> Fn fn(const char *name) { return reinterpret_cast<Fn>(dlsym(larkgl_, name)); }

  // The entry the current dispatch table holds for a GL call.
  template <typename Fn> Fn gl(std::string_view name) {
    for (const OcmApiInfo &row : kOcmApiInfo)
      if (name == row.name) return reinterpret_cast<Fn>(table_->slot[row.slot]);
    ADD_FAILURE() << name;
    return nullptr;
  }
  void clearColor(float r, float g, float b) {
    gl<void (*)(GLclampf, GLclampf, GLclampf, GLclampf)>("glClearColor")(r, g, b, 0.0f);
  }
  void clear(GLbitfield mask) { gl<void (*)(GLbitfield)>("glClear")(mask); }

  // A window pixel of a colour buffer; y from the window's bottom.
  uint32_t windowPixel(BoardPlane plane, int x, int y) {
    return board_pixel(board_, plane, uint32_t(kX + x), uint32_t(kY + kHeight - 1 - y)) & 0xFFFFFF;
  }
  // The window's pixels that do not hold value.
  int pixelsOtherThan(BoardPlane plane, uint32_t value) {
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) count += windowPixel(plane, x, y) != value;
    return count;
  }

  void *larkgl_ = nullptr;
  DHGLRC context_ = nullptr;
  const OcmProcTable *table_ = nullptr;
};

TEST_F(WholeStackClear, ClearFillsTheDrawBufferOfTheWindowOnly) {
  const uint32_t outside = board_pixel(board_, BOARD_PLANE_COLOR1, kX - 1, kY) & 0xFFFFFF;
  clearColor(1.0f, 0.5f, 0.25f);
  clear(GL_COLOR_BUFFER_BIT);
  // Back buffer by default: 255, 128 and 64 in 8-8-8 (rounded to the
  // nearest level).
  EXPECT_EQ(pixelsOtherThan(BOARD_PLANE_COLOR1, 0xFF8040), 0);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR1, kX - 1, kY) & 0xFFFFFF, outside);
  EXPECT_NE(pixelsOtherThan(BOARD_PLANE_COLOR0, 0xFF8040), 0) << "the front buffer is not drawn";

  gl<void (*)(GLenum)>("glDrawBuffer")(GL_FRONT);
  clearColor(0.0f, 1.0f, 0.0f);
  clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixelsOtherThan(BOARD_PLANE_COLOR0, 0x00FF00), 0);
  EXPECT_EQ(pixelsOtherThan(BOARD_PLANE_COLOR1, 0xFF8040), 0);
}

TEST_F(WholeStackClear, ScissorBoxAndWriteMaskReachTheKernel) {
  clearColor(0.0f, 0.0f, 1.0f);
  clear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(pixelsOtherThan(BOARD_PLANE_COLOR1, 0x0000FF), 0);

  gl<void (*)(GLint, GLint, GLsizei, GLsizei)>("glScissor")(8, 4, 16, 8);
  gl<void (*)(GLenum)>("glEnable")(GL_SCISSOR_TEST);
  gl<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask")(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  clearColor(1.0f, 1.0f, 0.0f);
  clear(GL_COLOR_BUFFER_BIT);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
      // Inside the box red is written, green is masked, blue cleared to 0.
      ASSERT_EQ(windowPixel(BOARD_PLANE_COLOR1, x, y), inside ? 0xFF0000u : 0x0000FFu) << x << ", " << y;
    }
  }
}

} // namespace
