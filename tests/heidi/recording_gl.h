// A recording GL layer for varnhd's unit tests: the GL and WGL calls the
// plug-in makes, each noted with its arguments and calling thread, in
// place of the OpenGL runtime. glDrawArrays also notes the vertices and
// colours the enabled client arrays hold for its range. The vendor
// surface functions answer as the test sets them. A pixel-format route
// stands in for the kernel side.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "win32/win32.h"

struct GlDrawn {
  GLenum mode;
  int first, count;
  int vertexSize;                      // 2 or 3
  std::vector<float> xyz;              // count x 3 (z 0 for two-coordinate arrays)
  std::vector<unsigned> colors;        // count 0x00RRGGBB, empty without a colour array
  unsigned currentColor;               // glColor4ub's last 0xAARRGGBB
  std::vector<float> st;               // count x 2, empty without a texture-coordinate array
};

struct GlCall {
  std::string name;
  std::vector<double> args;
  DWORD thread;
  int drawn = -1; // index into recordingGl().draws for glDrawArrays
};

// A saved rectangle of a vendor surface.
struct RecordedSurface {
  unsigned planes = 0;
  int x = 0, bottom = 0, width = 0, height = 0;
  std::vector<unsigned> colors;
  std::vector<unsigned short> depths;
};

struct RecordingGl {
  // Answers.
  GLuint hardwareAnswer = 1;
  bool vendorFunctions = true; // wglGetProcAddress finds the five
  bool makeCurrentFails = false;
  int colorBits = 32;          // of every pixel format the route describes
  // Records.
  std::vector<GlCall> calls;
  std::vector<GlDrawn> draws;
  std::vector<std::string> procNames;     // wglGetProcAddress in order
  std::vector<float> lastMatrix;          // glLoadMatrixf
  std::vector<void *> freedSurfaces;
  std::vector<HGLRC> contexts, deletedContexts;
  int swaps = 0;
  int chosenFormat = 0;                   // the route's last SetPixelFormat
  bool colorArray = false, vertexArray = false, texCoordArray = false;
  // The frame buffer, sized by glViewport (cleared when the size changes):
  // 0xAARRGGBB colours and 16-bit depths, row 0 at the bottom.
  int fbWidth = 0, fbHeight = 0;
  std::vector<unsigned> fbColor;
  std::vector<unsigned short> fbDepth;
  // Textures: the last image glTexImage2D took (RGBA bytes, GL's row order);
  // sizes that are not powers of two are refused with GL_INVALID_VALUE.
  std::vector<unsigned char> texImage;
  int texWidth = 0, texHeight = 0;
  GLenum pendingError = GL_NO_ERROR;
  std::vector<std::unique_ptr<RecordedSurface>> surfaces;
  bool surfacesRefused = false; // glCreateSurfaceVTEXT hands out null
};

RecordingGl &recordingGl();
// Clears the records and answers, and installs the pixel-format route: two
// RGBA OpenGL formats with 24 depth bits, 1 single-buffered, 2 double-buffered.
void recordingGl_reset();
// A frame-buffer pixel (x, y from the lower left).
unsigned &recordingGl_pixel(int x, int y);
unsigned short &recordingGl_depth(int x, int y);
// Calls of a name, in order.
std::vector<GlCall> recordingGl_callsOf(const std::string &name);
