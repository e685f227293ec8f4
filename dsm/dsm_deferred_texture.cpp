// The texture group's deferred worker. Built so far: the face words' bits
// that choose between the device-coordinate rasterizers and the software
// textured ones.
#include "dsm_deferred_validation.h"

#include "dsm_deferred_flags.h"
#include "dsm_selection_flags.h"

void vtCorvanDSM_applyTextureState(DsmPrivateContext *c, const OglContext *, uint32_t) {
  // Texturing must be done in software when a texture is enabled and the
  // unit that would apply it (the texture chip when there is one, else the
  // geometry accelerator) cannot.
  const bool textured = c->remf & (REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D);
  const bool applier = (c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) ? (c->softwareTexturing & 1)
                                                                  : (c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR);
  dsmWriteFaceFlag(c, BFD_NO_HW_TEXTURE, textured && applier);
  // Without the geometry accelerator, asked off or absent, the
  // device-coordinate RGBA rasterizers draw.
  const bool noAccelerator =
      (c->optionWord & DSM_OPTION_GA_DISABLED) || !(c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR);
  dsmWriteFaceFlag(c, BFD_GA_DISABLED, noAccelerator);
}
