// The texture in use: the object bound to the highest enabled target.
#include "ogl/ogl_call.h"
#include "ogl/ogl_capabilities.h"

void vtOgl_updateCurrentTexture(void) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  const uint32_t enables = ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM];
  OglTextureObject *current = nullptr;
  if (enables & OGL_ENABLE_TEXTURE_3D) current = ogl->boundTextures[2];
  else if (enables & OGL_ENABLE_TEXTURE_2D) current = ogl->boundTextures[1];
  else if (enables & OGL_ENABLE_TEXTURE_1D) current = ogl->boundTextures[0];
  ogl->currentTexture = current;
}
