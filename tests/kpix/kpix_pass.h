// The software draw-pixels pass on the booted kernel side: a context in
// RGBA mode with zoom 1 and no transfer, an RGB source image drawn at a
// raster position into the pixel port, and the port stores it made.
#pragma once

#include <GL/gl.h>

#include <cmath>
#include <map>
#include <vector>

#include "kpix_fixture.h"

constexpr uint32_t kPortBase = 0x1000000; // the pixel port's board addresses

class KpixPass : public KpixBoot {
protected:
  // The drawing registers a pass runs with, written straight to the board
  // (a GDI call in between, such as the window system's erase, changes them).
  void passRegisters() {
    writeRegister(BOARD_REG_DRAW_DEPTH, 0xD1);
    writeRegister(BOARD_REG_DST_MODE, 7u << 16 | 0x4000);
  }
  void startPass() {
    start();
    passRegisters();
    priv_->rmmf = 0x800000;
    for (float &m : priv_->fragment.colourMax)
      m = 255.0f;
    priv_->fragment.pixelPathFlags = 0x2;
    ogl_->pixelMode.zoomX = ogl_->pixelMode.zoomY = 1.0f;
    for (float *scale : {&ogl_->pixelMode.redScale, &ogl_->pixelMode.greenScale, &ogl_->pixelMode.blueScale,
                         &ogl_->pixelMode.alphaScale, &ogl_->pixelMode.depthScale})
      *scale = 1.0f;
    ogl_->pixelStore.unpack.alignment = 1;
  }
  // Draws w x h bytes-per-pixel-3 RGB pixels at the raster position.
  int pass(std::vector<uint8_t> &image, int w, int h, float rx, float ry) {
    ogl_->current.currentRasterPosition[0] = rx;
    ogl_->current.currentRasterPosition[1] = ry;
    source_ = DsmPixelBuffer{image.data(), w, h, GL_RGB, GL_UNSIGNED_BYTE, 3, 0, 0, 0};
    const int x = int(std::ceil(rx + 0.5f)) - 1, y = int(std::ceil(ry + 0.5f)) - 1;
    destination_ = DsmPixelBuffer{reinterpret_cast<void *>(priv_->framebufferBase + 4 * x + 8192 * y), w, h, GL_RGB,
                                  GL_UNSIGNED_BYTE, 4, 8192, 0, 0};
    auto r = header<OglCmdDrawPixels>(OGLCMD_DRAW_PIXELS);
    r.header.flags = 0;
    r.source = reinterpret_cast<uintptr_t>(&source_);
    r.destination = reinterpret_cast<uintptr_t>(&destination_);
    return command(r);
  }
  static std::vector<uint8_t> image(int w, int h) {
    std::vector<uint8_t> out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        out.insert(out.end(), {uint8_t(16 * i + 1), uint8_t(16 * j + 2), uint8_t(0x80 + i + j)});
    return out;
  }
  static uint32_t colour(int i, int j) {
    return uint32_t(uint8_t(16 * i + 1)) << 16 | uint32_t(uint8_t(16 * j + 2)) << 8 | uint32_t(uint8_t(0x80 + i + j));
  }
  // Pixel-port stores of the last command, counted by address.
  std::map<uint32_t, int> portStores() {
    std::map<uint32_t, int> stores;
    for (const RegWrite &w : writes())
      if (w.address >= kPortBase && w.address < 2 * kPortBase)
        ++stores[w.address - kPortBase];
    return stores;
  }
  DsmPixelBuffer source_{}, destination_{};
};
