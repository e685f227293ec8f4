// The lighting state in lighting space (PcmLightingDerived), kept inside the
// GL state record: validation fills it, the state-change tracking keeps its
// enabledLights, the lighting stages and the device module's light
// registers read it. Also the specular power table of the lighting stages.
#pragma once

#include <cstdint>

// One light in lighting space.
struct PcmLightDerived {
  float position[4];      // positional: w brought to 1; directional: unit direction
  float spotDirection[3]; // spot lights only
  float halfVector[3];    // directional lights with an infinite viewer only
  float attenuation[3];   // constant, linear, quadratic
  float spotCosCutoff;    // spot lights only
};
static_assert(sizeof(PcmLightDerived) == 14 * 4);

struct PcmLightingDerived {
  float viewer[4];
  uint32_t enabledLights; // bit i: GL_LIGHTi enabled
  uint32_t attenuatedLights;
  uint32_t spotLights;
  uint32_t positionalLights;
  uint32_t lightsWithAmbient;
  uint32_t geometryChangedLights;
  uint32_t colorChangedLights;
  PcmLightDerived lights[8];
};
static_assert(sizeof(PcmLightingDerived) == (4 + 7 + 8 * 14) * 4);

// The piecewise-linear specular power of one material side.
struct PcmSpecularTable {
  float cachedShininess;
  float cutoff;
  float scale;
  float offset;
  float slope[32];
  float intercept[32];
};
static_assert(sizeof(PcmSpecularTable) == 68 * 4);
