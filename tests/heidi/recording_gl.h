// A recording GL layer for varnhd's unit tests: the GL and WGL calls the
// plug-in makes, each noted with its arguments and calling thread, in
// place of the OpenGL runtime. glDrawArrays also notes the vertices and
// colours the enabled client arrays hold for its range. The vendor
// surface functions answer as the test sets them. A pixel-format route
// stands in for the kernel side.
#pragma once

#include <GL/gl.h>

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
};

struct GlCall {
  std::string name;
  std::vector<double> args;
  DWORD thread;
  int drawn = -1; // index into recordingGl().draws for glDrawArrays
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
  bool colorArray = false, vertexArray = false;
};

RecordingGl &recordingGl();
// Clears the records and answers, and installs the pixel-format route: two
// RGBA OpenGL formats with 24 depth bits, 1 single-buffered, 2 double-buffered.
void recordingGl_reset();
// Calls of a name, in order.
std::vector<GlCall> recordingGl_callsOf(const std::string &name);
