// What the fake OpenGL sub-driver image (fake_ogl.so) records; reach it with
// EngFindImageProcAddress(image, "fakeOgl_record").
#pragma once

#include <cstdint>

#include "drv_board.h"

#define FAKE_OGL_IMAGE "fake_ogl.dll"
#define FAKE_OGL_ESCAPE_ANSWER 0x5A5Au

struct FakeOglRecord {
  uint32_t initCalls;
  uint32_t refuseCalls;
  uint32_t describeCalls;
  uint32_t setFormatCalls;
  uint32_t swapCalls;
  uint32_t escapeCalls;
  uint32_t modeChangedCalls;
  ULONG lastEscape;
  ULONG lastEscapeInputSize;
  DHPDEV lastDevice;
  DrvBoardRecord *lastBoard;
  bool readRegistry;
};
typedef FakeOglRecord *(*FakeOglRecordFn)(void);
