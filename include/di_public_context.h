// The device-independent public context (DiPublicContext): what the client
// driver offers the device module per context: the GL state, the window,
// the drawable's software buffers and two tables of client-driver services.
// The device module reads it at fixed positions and the kernel module
// secures a copy, so the order is an interface.
#pragma once

#include "api/ocm_api.h"
#include "sum_context.h"
#include "win32/win32.h"

#include <cstddef>
#include <cstdint>

struct OglContext;
struct OglTextureObject;

// The tracked allocator and the error recorder, each with a lifetime class.
struct DiAllocServices {
  void *(*callocService)(size_t count, size_t size, int32_t cls);
  void *(*allocService)(size_t size, int32_t cls);
  void *(*reallocService)(void *block, size_t size, int32_t cls);
  void (*freeService)(void *block, int32_t cls);
  void (*freeClassService)(int32_t cls);
  void (*setErrorService)(uint32_t code);
};

// Context services the device module calls back.
struct DiContextServices {
  void (*installDeviceVertexEntries)(const OcmProc *entries); // 120 per-vertex entries
  uint32_t (*reservedServiceB1)(uint32_t value);               // returns value
  void (*reservedServiceB2)(void);
  void (*resizeWindow)(void);
  float (*rasterPosFogValue)(void);
  void (*requirePipeline)(uint32_t on);
  void (*layoutGeneratedMipmaps)(OglTextureObject *object, uint8_t inTextureMemory);
  void (*dropDeviceTexture)(OglTextureObject *object);
};

// flags bit 0: between glBegin and glEnd; the other bits are the device
// module's.
inline constexpr uint32_t DI_FLAG_INSIDE_BEGIN = 0x1;

struct DiPublicContext {
  OglContext *oglContext;
  HDC hdc;               // of the creation, then of every bind
  uint8_t reserved0[2];
  uint32_t reserved1;
  uint32_t reserved2;    // 0 at every window bind
  HWND window;           // of the latest window bind
  uint32_t reserved3;    // 0 at every window bind
  uint32_t reserved4;
  SumColorBufferRecord colorDescription;   // copy of the drawable's colour-buffer record
  SumAncillaryRecord ancillaryDescription; // copy of the drawable's ancillary record
  uint32_t reserved5[3];
  DiAllocServices allocServices;
  uint32_t reserved6[2];
  DiContextServices contextServices;
  void (*placeholders[2])(void);
  uint32_t flags;
};
