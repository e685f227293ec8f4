// Texturing and fog of the kernel's software draw-pixels pass. Both are
// worked out once, at the raster position: the texel there (the texture
// sampler built into the module, reading the kernel's own copy of the
// level) and the fog factor of the raster position's fog value; each source
// pixel's finished colour then goes through the texture environment and,
// for colour-index drawing the device module asks to fog, through fog.
//
// What the routines read is copied into kernel memory first (the texture
// object and parameters, the colour table, the fog state); level 0's
// texels are read in place for the one look-up, from the manager's copy or
// from client storage secured for it. Nothing is read from the client
// while the pass runs.
#pragma once

#include <cstdint>

#include "dsm_private_context.h"
#include "sampler.h"
#include "kdsm_objects.h"

// Largest side and level-0 storage the pass copies to sample a texture.
inline constexpr uint32_t KDSM_PASS_TEXTURE_MAX_SIDE = 32768;
inline constexpr uint64_t KDSM_PASS_TEXTURE_MAX_BYTES = uint64_t(64) << 20;
// Entries of a colour table the pass copies.
inline constexpr uint32_t KDSM_PASS_COLOR_TABLE_MAX = 65536;
// Fog values beyond this many exponent units fog completely in every mode;
// bounding them keeps the factor's integer steps defined.
inline constexpr double KDSM_PASS_FOG_LIMIT = 64.0;

// What the handler already read of the client's private context.
struct KdsmFragmentInput {
  uint32_t remf, rmmf, bfdFront, pathFlags;
  uint32_t sourceFormat;  // of the source image
  float colourMax[4];     // red, green, blue, alpha maxima
  uintptr_t oglContext;   // the client's OglContext
};

struct KdsmPixelFragment {
  bool texturing;  // each pixel goes through the texture environment
  bool fog;        // each pixel is fogged (colour index, asked by the device module)
  DsmSamplerState sampler;
  TexelRgba texel; // of the raster position
  float fogFactor, fogTerm[3];
  // Kernel copies the sampler and the fog routine read.
  OglTextureObject *object;
  void *tableEntries;
  OglColorTable table;
  OglTextureParams params;
  DsmPrivateContext *fogContext;
};

// Reads what texturing and fog need from the client's records (through the
// secured private context and secured reads of the OglContext) and works
// out the texel and fog factor. A texture whose records cannot be read or
// describe no sampleable level is not applied; so is fog whose state
// cannot be read. Always leaves `f` ready for release.
void vtKdsm_preparePixelFragment(const KdsmClientContext &client, const KdsmFragmentInput &in,
                                 KdsmPixelFragment &f);
// The texture environment and fog on one finished source pixel.
void vtKdsm_applyPixelFragment(KdsmPixelFragment &f, DsmSpanContext &span);
void vtKdsm_releasePixelFragment(KdsmPixelFragment &f);

// Level 0's texels of the texture a client object describes, readable for
// one look-up: the texture-memory manager's own copy when it holds the
// calling process's texture of that handle with the same level 0 (the
// texture tables stay locked until the end), else the client's level-0
// storage, secured over the extent the level's geometry gives (`bytes`,
// the framed size). Null when neither can be read.
struct KdsmLevelZero {
  const void *texels;
  bool tablesLocked;
  HANDLE secured;
};
KdsmLevelZero vtKdsm_beginLevelZero(const OglTextureObject &object, uint32_t target, uint64_t bytes);
void vtKdsm_endLevelZero(KdsmLevelZero &level);
