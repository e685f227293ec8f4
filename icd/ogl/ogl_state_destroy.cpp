// Teardown of the GL state: what the record owns outside the context's
// lifetime classes (the texture objects, the shared namespace and list, the
// colour-table storage), with the device texture handles of dropped
// textures collected for the device module.
#include "alloc_tracker.h"
#include "ogl/ogl_state.h"
#include "ogl/ogl_textures.h"

int32_t vtOgl_destroyState(OglContext *ogl, uint32_t *count, uint32_t *handles) {
  const uint32_t capacity = count ? *count : 0;
  uint32_t written = 0;
  uint32_t *collect = count && handles ? &written : nullptr;

  vtOgl_releaseBoundTextures(ogl, collect, capacity, handles);
  for (int target = 0; target < OGL_TEXTURE_TARGETS; ++target) {
    if (OglTextureObject *object = ogl->defaultTextures[target]) {
      // A default object that borrows gives the hidden object back while a
      // sharing context may still use it.
      if (ogl->listTextures) vtOgl_stopBorrowing(ogl->listTextures, object);
      vtOgl_freeTextureObject(object, collect, capacity, handles);
    }
    if (OglTextureObject *proxy = ogl->proxyTextures[target]) vtOgl_freeTextureObject(proxy, nullptr, 0, nullptr);
    ogl->defaultTextures[target] = ogl->boundTextures[target] = ogl->proxyTextures[target] = nullptr;
  }
  ogl->currentTexture = nullptr;

  vtOgl_releaseTextureNamespace(ogl->textureNamespace, collect, capacity, handles);
  ogl->textureNamespace = nullptr;
  vtOgl_releaseListTextureList(ogl->listTextures, collect, capacity, handles);
  ogl->listTextures = nullptr;

  for (int table = 0; table < 2; ++table) {
    vtGlob_free(ogl->colorTables[table].storage, ALLOC_CLASS_PROCESS);
    ogl->colorTables[table].storage = nullptr;
  }

  if (count) *count = written;
  return 0;
}
