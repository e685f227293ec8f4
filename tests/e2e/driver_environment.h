// The loaded client driver's environment table, reached as the runtime
// finds the driver: rows a whole-stack test sets for the length of a case.
#pragma once

#include <gtest/gtest.h>

#include "ogl_env.h"
#include "oglrt/oglrt.h"

// The environment table of the client driver the runtime loads for the
// desktop; null when none is loaded.
inline OglEnvEntry *driverEnvironmentTable() {
  HDC desktop = GetDC(nullptr);
  OglrtDriverInfo info{};
  const bool loaded = desktop && oglrt_findDriver(desktop, &info);
  ReleaseDC(nullptr, desktop);
  return loaded ? reinterpret_cast<OglEnvEntry *>(GetProcAddress(info.module, "vtOgl_envTable")) : nullptr;
}

// The row that lets an enabled 3-D texture set the device module's 3-D
// selection bit; without it only the board's texture unit textures with a
// 3-D texture.
inline void allowThreeDimensionalSelection(bool allow) {
  OglEnvEntry *table = driverEnvironmentTable();
  ASSERT_NE(table, nullptr);
  table[OGL_ENV_VTOGLTEMP_TEXTURE3D].value = allow ? "1" : nullptr;
}

// The lighting space contexts created from now on choose ("OC", "EC", or
// null for the driver's own choice).
inline void setLightingSpace(const char *space) {
  OglEnvEntry *table = driverEnvironmentTable();
  ASSERT_NE(table, nullptr);
  table[OGL_ENV_VTOGL_LIGHTING_SPACE].value = space;
}
