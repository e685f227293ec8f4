// The texture state a context keeps: the texture unit's register shadows
// (the kernel module's mipmap generator restores the base and sizes from
// them), the texturing flags, and the shadows the software texture sampler
// reads. The texture-environment word shares register 0xE00408 with the fog
// mode, and the texture enable bit shares 0xE00404 with the fragment tests,
// so those two live in fogControl and fragmentControl.
#pragma once

#include "ogl_texture.h"

#include <cstdint>

struct OglTextureAttrib;
struct OglTextureParams;
struct OglColorTable;

struct DsmTextureUnit {
  uint32_t texUnitBase;     // 0xCE1200: slot group << 8 | member
  uint32_t texUnitControl;  // 0xCE1204
  uint32_t texUnitLevels;   // 0xCE1208: level count << 24
  uint32_t texBorderColor;  // 0xCE120C: the border colour as a texel
  uint32_t texUnitSizes;    // 0xCE1214: log2 of level 0's width, height, depth, twice
  uint32_t texEnvColorWord; // 0xD21144: A << 24 | R << 16 | G << 8 | B
  uint32_t texturingEnabled;
  uint32_t pipelineRequest; // bit 0: texturing needs the client driver's pipeline
};

// Per-level coordinate limits of the software sampler, for S, T and R.
struct DsmClampLimits {
  float minimum[3][OGL_TEXTURE_LEVELS];
  float maximum[3][OGL_TEXTURE_LEVELS];
};

struct DsmTextureShadows {
  const OglTextureObject *texture;      // the bound texture, null when none
  const OglTextureAttrib *parameterBase; // the GL state's texture group
  const OglTextureParams *parameters;   // the record of the texture's dimension
  const OglColorTable *colorTable;
  float colorTableScale;
  uint16_t highestLevel; // 0 unless the minification filter uses mipmaps
  DsmClampLimits clamp;
  uint32_t envMode;
  float envColor[4];
};
