// Texture objects in the namespace that sharing contexts have in common:
// insertion, lookup, references, binding and the deletion of a name.
#include "alloc_tracker.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_state.h"
#include "ogl/ogl_textures.h"
#include "pcm_services.h"
#include "win32/win32.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

int32_t vtOgl_textureTargetIndex(GLenum target) {
  switch (target) {
  case GL_TEXTURE_1D: return OGL_TARGET_1D;
  case GL_TEXTURE_2D: return OGL_TARGET_2D;
  case OGL_TEXTURE_3D: return OGL_TARGET_3D;
  default: return -1;
  }
}

namespace {
// A type of this file only, so that the map's code stays inside the library.
struct LastDeviceTexture {
  uint32_t id = 0;
};
} // namespace

int32_t vtOgl_newDeviceTextureId(void) {
  // One count per simulated process, as each real process has its own copy
  // of the module's data: a process's ids do not depend on what other
  // processes defined meanwhile.
  static std::mutex lock;
  static std::map<uint64_t, LastDeviceTexture> lastOf;
  std::lock_guard<std::mutex> guard(lock);
  // Ids run 1 .. 2^31 - 1 and wrap; -1 (no texture) is never one of them.
  uint32_t id = lastOf[win32_currentProcessInstance()].id++ % 0x7FFFFFFFu;
  return int32_t(id + 1);
}

bool vtOgl_insertTextureIn(OglTextureNamespace *ns, OglTextureObject *object) {
  if (!ns->buckets) {
    ns->buckets = static_cast<OglTextureObject **>(
        vtGlob_calloc(OGL_TEXTURE_BUCKETS, sizeof(OglTextureObject *), ALLOC_CLASS_PROCESS));
    if (!ns->buckets) return false;
  }
  OglTextureObject **head = &ns->buckets[object->params.name & (OGL_TEXTURE_BUCKETS - 1)];
  object->next = *head;
  if (*head) (*head)->link = &object->next;
  object->link = head;
  *head = object;
  return true;
}

OglTextureObject *vtOgl_lookupTextureIn(const OglTextureNamespace *ns, uint32_t name) {
  if (!ns || !ns->buckets) return nullptr;
  for (OglTextureObject *object = ns->buckets[name & (OGL_TEXTURE_BUCKETS - 1)]; object; object = object->next)
    if (object->params.name == name) return object;
  return nullptr;
}

void vtOgl_unlinkTexture(OglTextureObject *object) {
  if (!object->link) return;
  *object->link = object->next;
  if (object->next) object->next->link = object->link;
  object->next = nullptr;
  object->link = nullptr;
}

bool vtOgl_insertTexture(OglTextureObject *object) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || !ogl->textureNamespace) return false;
  if (vtOgl_insertTextureIn(ogl->textureNamespace, object)) return true;
  vtOgl_setError(GL_OUT_OF_MEMORY);
  return false;
}

OglTextureObject *vtOgl_lookupTexture(uint32_t name) {
  OglContext *ogl = vtOgl_currentState();
  return ogl ? vtOgl_lookupTextureIn(ogl->textureNamespace, name) : nullptr;
}

OglTextureObject *vtOgl_createTexture(uint32_t target, uint32_t name) {
  const OglTextureParams initial = vtOgl_initialTextureParams();
  OglTextureObject *object = vtOgl_newTextureObject(target, name, &initial);
  if (!object) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!vtOgl_insertTexture(object)) {
    vtGlob_free(object, ALLOC_CLASS_PROCESS);
    return nullptr;
  }
  // A name glGenTextures never handed out is in use from now on as well.
  OglContext *ogl = vtOgl_currentState();
  if (!vtOgl_reserveTextureNameIn(ogl->textureNamespace, name)) {
    vtOgl_unlinkTexture(object);
    vtGlob_free(object, ALLOC_CLASS_PROCESS);
    return nullptr;
  }
  return object;
}

void vtOgl_retainTexture(OglTextureObject *object) { ++object->refCount; }

void vtOgl_releaseTexture(OglTextureObject *object) {
  if (!object || object->params.name == 0) return;
  if (--object->refCount != 0) return;
  GlobContextRecord *record = vtOgl_currentRecord();
  // Deleting the name may already have unlinked it.
  vtOgl_unlinkTexture(object);
  if (object->flags & TEXF_BORROWED_STORAGE) {
    if (record) vtOgl_stopBorrowing(record->oglContext->listTextures, object);
  } else {
    vtOgl_freeTextureLevels(object);
  }
  if (record) vtOgl_callDevice(record, &DsmPublicContext::deleteHwTexture, object);
  vtGlob_free(object, ALLOC_CLASS_PROCESS);
}

void vtOgl_bindTexture(uint32_t target, uint32_t name) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglTextureObject *old = ogl->boundTextures[target];
  if (old && old->params.name == name) return;
  OglTextureObject *object;
  if (name == 0) {
    object = ogl->defaultTextures[target];
  } else if ((object = vtOgl_lookupTexture(name))) {
    if (object->target != target) return vtOgl_setError(GL_INVALID_OPERATION);
  } else if (!(object = vtOgl_createTexture(target, name))) {
    return;
  }
  vtOgl_retainTexture(object);
  // The parameters belong to the object, which every sharing context sees:
  // the setters write it at once, so the unbind copies nothing back.
  if (old) vtOgl_releaseTexture(old);
  ogl->boundTextures[target] = object;
  ogl->texture.textureParams[target] = object->params;
  OglTextureObject *const before = ogl->currentTexture;
  vtOgl_updateCurrentTexture();
  if (ogl->currentTexture != before) vtPcm_stateChanged(PCM_STATE_TEXTURE_BINDING);
}

void vtOgl_deleteTextureName(uint32_t name) {
  OglTextureObject *object = vtOgl_lookupTexture(name);
  if (!object) return;
  // The name leaves the namespace now, so a second delete cannot find the
  // object and drop the namespace's reference again; bindings keep it alive.
  vtOgl_unlinkTexture(object);
  vtOgl_releaseTexture(object);
}

void vtOgl_releaseBoundTextures(OglContext *ogl, uint32_t *count, uint32_t capacity, uint32_t *handles) {
  for (int target = 0; target < OGL_TEXTURE_TARGETS; ++target) {
    OglTextureObject *object = ogl->boundTextures[target];
    ogl->boundTextures[target] = ogl->defaultTextures[target];
    if (!object || object == ogl->defaultTextures[target] || --object->refCount != 0) continue;
    vtOgl_unlinkTexture(object);
    if (ogl->listTextures) vtOgl_stopBorrowing(ogl->listTextures, object);
    vtOgl_freeTextureObject(object, count, capacity, handles);
  }
}

bool vtOgl_refreshBoundTextureParams(OglContext *ogl) {
  bool changed = false;
  for (int target = 0; target < OGL_TEXTURE_TARGETS; ++target) {
    const OglTextureObject *object = ogl->boundTextures[target];
    OglTextureParams &live = ogl->texture.textureParams[target];
    if (!object || std::memcmp(&live, &object->params, sizeof live) == 0) continue;
    live = object->params;
    changed = true;
  }
  return changed;
}

void vtOgl_refreshCurrentTextureParams(void) {
  OglContext *ogl = vtOgl_currentState();
  if (ogl && vtOgl_refreshBoundTextureParams(ogl)) vtPcm_stateChanged(PCM_STATE_TEXTURE_PARAMETER);
}
