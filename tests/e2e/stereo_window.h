// Windows of the stereo configuration (StereoSyncEnabled on at 1280 x 1024 x
// 32, which offers the double-buffered stereo 4-4-4 format), and reading one
// pixel of a colour buffer as 0x00RRGGBB.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

#include "e2e_stack.h"
#include "workstation.h"

// A window with the double-buffered stereo RGBA format, its context current
// and its viewport the whole window; false with a message in error.
inline bool openStereoWindow(GlWindow *gl, int x, int y, int width, int height, std::string *error) {
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_STEREO;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 32;
  want.cDepthBits = 24;
  if (!workstation_openFormatWindow("e2e stereo", x, y, width, height, want, &gl->window, &gl->dc, &gl->context,
                                    error))
    return false;
  GLboolean stereo = GL_FALSE;
  glGetBooleanv(GL_STEREO, &stereo);
  if (stereo != GL_TRUE) {
    *error = "the context is not stereo";
    return false;
  }
  glViewport(0, 0, width, height);
  return true;
}

// Clears the colour buffers buffer names to 0x00RRGGBB.
inline void clearColourBuffers(GLenum buffer, uint32_t rgb) {
  glDrawBuffer(buffer);
  glClearColor(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
               1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Window pixel (x, y) of the colour buffer buffer names, as 0x00RRGGBB.
inline uint32_t readColour(GLenum buffer, int x, int y) {
  glReadBuffer(buffer);
  GLubyte rgb[3] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}
