// The recording device module (recdsm.so): a real shared library that the
// client driver binds through the name escape, "%.8s.dll" and "_%sDSM_info"
// as it binds the board's module. Its info entry fills every slot of the
// context's DsmPublicContext with a recorder (or none, on request) and
// answers a private-context size; its initContextState writes the data
// words the client driver reads. Like the board's module it imports a few GL
// entry points and the callback table from larkgl.
//
// Tests reach its log and settings through recdsm_control(), looked up in
// the loaded library.
#pragma once

#include "dsm_public_context.h"
#include "glob_context.h"

#include <bit>
#include <cstdint>
#include <type_traits>

// One argument as a word of the log: integers sign- or zero-extended,
// floats by their bits, pointers by their address.
template <typename T> uint64_t recdsmWord(T value) {
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(value);
  else if constexpr (std::is_same_v<T, float>) return std::bit_cast<uint32_t>(value);
  else if constexpr (std::is_signed_v<T>) return uint64_t(int64_t(value));
  else return uint64_t(value);
}

enum : int { RECDSM_MAX_ARGS = 10, RECDSM_MAX_CALLS = 4096, RECDSM_MAX_HANDLES = 16, RECDSM_SURFACES = 8 };

struct RecDsmCall {
  int32_t slot;
  uint32_t thread;            // GetCurrentThreadId of the caller
  GlobContextRecord *current; // the caller's current context
  uint32_t argCount;
  uint64_t args[RECDSM_MAX_ARGS];
};

// The context as the module found it during one of its calls: the current
// record's words 6-8 and the exported pointers of the shortcut.
struct RecDsmView {
  GlobContextRecord *current;
  DiPublicContext *recordDi;
  DsmPublicContext *recordPublic;
  DsmPrivateContext *recordPrivate;
  DiPublicContext *exportedDi;
  DsmPublicContext *exportedPublic;
  DsmPrivateContext *exportedPrivate;
  uint8_t singleThreaded;
};

struct RecDsmSettings {
  uint8_t fillSlots;                 // 0: the info entry fills nothing
  uint32_t privateSize;              // the info entry's answer
  int32_t createDeviceContextResult;
  int32_t initContextStateResult;
  // Data words initContextState writes.
  uint32_t capabilities;
  uint32_t deviceBuffers;
  float depthScale, xOffset, yOffset, yScale;
  uint32_t lowerDepthBitsTo;         // nonzero: the pixel format's depth bits become this
};

struct RecDsmControl {
  RecDsmSettings settings;
  // The log.
  uint32_t infoCalls;
  uint32_t callCount;
  RecDsmCall calls[RECDSM_MAX_CALLS];
  RecDsmView atInfo, atCreateDeviceContext, atDestroyDeviceContext;
  uint32_t destroyedHandleCount;
  uint32_t destroyedHandles[RECDSM_MAX_HANDLES];
  unsigned char surfaces[RECDSM_SURFACES][16]; // what createSurface hands out, in turn
  uint32_t surfacesMade;
  // Where the module's imports landed.
  void *importedGlFlush;
  void *importedGlGetError;
  void *importedCallbacks;
};

// The settings a test starts from: every slot filled, a private size of
// 21712, success everywhere, a device that provides front and back colour
// buffers and nothing else.
inline RecDsmSettings recdsmDefaultSettings(void) {
  RecDsmSettings s{};
  s.fillSlots = 1;
  s.privateSize = 21712;
  s.capabilities = DSM_CAP_BOARD_MODULE;
  s.deviceBuffers = 0x1 | 0x2; // front left, back left
  s.depthScale = 16777215.0f;
  s.xOffset = -0.5f;
  s.yOffset = 0.5f;
  s.yScale = -1.0f;
  return s;
}

extern "C" {
typedef RecDsmControl *(*RecDsmControlFn)(void);
// Clears the log and applies the settings.
typedef void (*RecDsmResetFn)(const RecDsmSettings *settings);
}
