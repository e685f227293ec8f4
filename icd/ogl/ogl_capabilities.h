// The capability switches (glEnable, glDisable, glIsEnabled) through one
// table, the client-array switches, the hints and the list base.
#pragma once

#include <GL/gl.h>
#include <cstdint>

// The device occlusion test answers to two values.
inline constexpr GLenum OGL_CAP_OCCLUSION_TEST = 0x8165;
inline constexpr GLenum OGL_CAP_OCCLUSION_TEST_ALIAS = 0x816E;
// The hint target of automatic mipmap generation.
inline constexpr GLenum OGL_GENERATE_MIPMAP_HINT = 0x8192;

// Who hears of a change of a capability's flag.
enum class OglCapReceiver : uint8_t {
  ClientArray,   // passed on to glEnableClientState / glDisableClientState
  Pipeline,      // vtPcm_stateChanged(arg)
  Texture,       // vtOgl_updateCurrentTexture, then vtPcm_stateChanged(arg)
  ColorMaterial, // vtPcm_colorMaterialChanged(arg)
  Raster,        // rasterStateChanged(arg)
  Fragment,      // fragmentStateChanged(arg)
  DepthBuffer,   // creates a pending buffer when enabled, then fragmentStateChanged(arg)
  StencilBuffer, //   when the framebuffer has such bits
  Unnotified,    // evaluator switches: set without test or notification
};

struct OglCapability {
  GLenum cap;
  uint8_t word; // index into enableWords
  uint8_t bit;  // mask 1 << bit
  OglCapReceiver receiver;
  uint32_t arg; // PcmStateId or device kind
};

// Every capability, the occlusion test's second value included.
extern const OglCapability *const vtOgl_capabilities;
extern const uint32_t vtOgl_capabilityCount;
// The row of cap, or null.
const OglCapability *vtOgl_findCapability(GLenum cap);

void vtOcm_glEnable(GLenum cap);
void vtOcm_glDisable(GLenum cap);
GLboolean vtOcm_glIsEnabled(GLenum cap);
void vtOcm_glEnableClientState(GLenum array);
void vtOcm_glDisableClientState(GLenum array);
void vtOcm_glHint(GLenum target, GLenum mode);
void vtOcm_glListBase(GLuint base);

// Without the glBegin test: what the attribute stack restores through.
void vtOgl_enable(GLenum cap);
void vtOgl_disable(GLenum cap);
void vtOgl_setHint(GLenum target, GLenum mode); // any other target is ignored
void vtOgl_setListBase(GLuint base);

// currentTexture becomes the object bound to the highest enabled texture
// target (3-D, then 2-D, then 1-D), or none.
void vtOgl_updateCurrentTexture(void);
