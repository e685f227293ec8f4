// The booted kernel side with one window and a kernel context whose three
// client records are separate blocks, helpers that send the pixel
// escapes, and client buffers that end at a guard page.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "kctx/kctx_fixture.h"
#include "support/guarded_buffer.h"
#include "dsm_pixel_buffer.h"
#include "ogl_context.h"

class KpixBoot : public KctxBoot {
protected:
  static constexpr int kWinX = 100, kWinY = 100;
  int kWinW = 64, kWinH = 32;

  // A 32-bit (or 8-bit) screen, the window, and a context whose register
  // words name colour buffer 0 of format code `formatCode`.
  void start(uint32_t bits = 32, uint32_t formatCode = 7, int width = 64, int height = 32) {
    if (bits == 8)
      boot(1280, 1024, 8);
    else
      boot();
    kWinW = width, kWinH = height;
    openWindow(kWinX, kWinY, kWinW, kWinH);
    priv_ = std::make_unique<DsmPrivateContext>();
    ogl_ = std::make_unique<OglContext>();
    priv_->writeEnableWord = 0xD1;
    priv_->drawBufferWord = priv_->readBufferWord = formatCode << 16 | 0x4000;
    priv_->colourMask = 0xFFFFFFFF;
    priv_->drawBufferEnable = 0xFFFFFFFF;
    OglCmdCreateContext create{};
    create.header.subCommand = OGLCMD_CREATE_CONTEXT;
    create.dsmPrivateContext = reinterpret_cast<uintptr_t>(priv_.get());
    create.diPublicContext = create.dsmPublicContext = reinterpret_cast<uintptr_t>(priv_.get());
    create.oglContext = reinterpret_cast<uintptr_t>(ogl_.get());
    OglContextHandleOut out{};
    ASSERT_EQ(command(create, &out, sizeof out), 1);
    handle_ = out.handle;
    ASSERT_NE(handle_, 0u);
    ASSERT_EQ(simple(OGLCMD_ATTACH_WINDOW, handle_), 1);
    writeRegister(BOARD_REG_WRITE_MASK, 0xFFFFFFFF);
    // The read configuration the device module's colour access mode loads.
    writeRegister(BOARD_REG_SRC_MODE, formatCode << 16 | 0x4000);
  }
  // Shuts the workstation down so that the next start boots afresh.
  void restart() {
    TearDown();
    window_ = nullptr;
    dc_ = nullptr;
  }
  void writeRegister(uint32_t address, uint32_t value) { board_write(board_, address, value, BOARD_SOURCE_CPU); }
  template <typename T> T header(uint32_t sub, T record = {}) {
    record.header.subCommand = sub;
    record.header.contextHandle = handle_;
    record.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
    return record;
  }
  // Window pixel (x, y) of colour buffer 0, y counted from the window's bottom.
  uint32_t pixel(int x, int y, BoardPlane plane = BOARD_PLANE_COLOR0) {
    return board_pixel(board_, plane, uint32_t(kWinX + x), uint32_t(kWinY + kWinH - 1 - y));
  }
  void setPixel(int x, int y, uint32_t v, BoardPlane plane = BOARD_PLANE_COLOR0) {
    board_setPixel(board_, plane, uint32_t(kWinX + x), uint32_t(kWinY + kWinH - 1 - y), v);
  }

  std::unique_ptr<DsmPrivateContext> priv_;
  std::unique_ptr<OglContext> ogl_;
  uint32_t handle_ = 0;
};
