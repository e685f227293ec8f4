// What the isolation tests fill a window's buffers with and draw it with:
// a colour, depth and stencil value each, cleared into the current
// window's buffers, and a quad over the whole window textured with the
// bound texture.
#pragma once

#include <GL/gl.h>

#include <cstdint>

struct WindowFill {
  uint32_t colour; // 0x00RRGGBB
  double depth;
  int stencil;
};

// Clears colour, depth and stencil of the current window (width x height,
// dithering off) to fill.
inline void clearWindowTo(const WindowFill &fill, int width, int height) {
  glViewport(0, 0, width, height);
  glDisable(GL_DITHER);
  glClearColor(float(fill.colour >> 16) / 255.0f, float(fill.colour >> 8 & 0xFF) / 255.0f,
               float(fill.colour & 0xFF) / 255.0f, 1.0f);
  glClearDepth(fill.depth);
  glClearStencil(fill.stencil);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// A full-window quad textured with the bound texture, replacing the colour.
inline void texturedQuad() {
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  glTexCoord2f(1, 0), glVertex2f(1, -1);
  glTexCoord2f(1, 1), glVertex2f(1, 1);
  glTexCoord2f(0, 1), glVertex2f(-1, 1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glFinish();
}
