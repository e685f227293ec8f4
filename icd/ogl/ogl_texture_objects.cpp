// Texture objects as context creation and teardown need them: new objects,
// the freeing of their storage, the shared namespace and the list of hidden
// display-list textures. All of it is process-wide memory (class 3), shared
// by the contexts that share display lists.
#include "alloc_tracker.h"
#include "ogl/ogl_state.h"

#include <GL/gl.h>

namespace {
constexpr uint32_t kCompareLequalR = 0x819C; // GL_TEXTURE_LEQUAL_R_SGIX
// Zero is not used for "none" here, so new objects need this value written over their cleared
// memory.
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
} // namespace

// Frees the object whatever its refCount and without unlinking it, so the caller must have taken
// it out of its bucket or be tearing down the whole bucket chain. The device texture is not
// deleted here: its id is appended to handles for the caller, and left out when there is no array
// or it is full.
void vtOgl_freeTextureObject(OglTextureObject *object, uint32_t *count, uint32_t capacity, uint32_t *handles) {
  // A borrower's device texture is the hidden object's, collected with it.
  if (object->deviceTexture != -1 && !(object->flags & TEXF_BORROWED_STORAGE) && count && handles &&
      *count < capacity)
    handles[(*count)++] = uint32_t(object->deviceTexture);
  vtOgl_freeTextureLevels(object);
  vtGlob_free(object, ALLOC_CLASS_PROCESS);
}

OglTextureParams vtOgl_initialTextureParams(void) {
  OglTextureParams params{};
  params.texturePriority = 1.0f;
  params.name = 0;
  params.textureWrapS = params.textureWrapT = params.textureWrapR = GL_REPEAT;
  params.textureMinFilter = GL_NEAREST_MIPMAP_LINEAR;
  params.textureMagFilter = GL_LINEAR;
  params.textureCompareOperator = kCompareLequalR;
  return params;
}

// The single reference a new object starts with is the namespace's; each binding adds its own. The
// object is not in any bucket yet, and a null result raises no GL error, which is left to the
// caller.
OglTextureObject *vtOgl_newTextureObject(uint32_t target, uint32_t name, const OglTextureParams *params) {
  auto *object = static_cast<OglTextureObject *>(vtGlob_calloc(1, sizeof(OglTextureObject), ALLOC_CLASS_PROCESS));
  if (!object) return nullptr;
  object->refCount = 1;
  object->target = target;
  object->deviceTexture = -1;
  object->borrowedName = kNoHandle;
  object->sharedMemoryHandle = kNoHandle;
  object->params = *params;
  // Must follow the struct copy, which brings along whatever name the source parameters carried.
  object->params.name = name;
  for (OglTextureLevel &level : object->levels) level.internalFormat = 1;
  return object;
}

// Shared memory is left alone here; only a block from the process-wide allocator is freed.
void vtOgl_freeTextureBlock(uint8_t sharedMemory, uint32_t, void *data) {
  if (!sharedMemory && data) vtGlob_free(data, ALLOC_CLASS_PROCESS);
}

// Pointers and ownership bits are cleared along the way, so a second call on the same object finds
// nothing left to free. A borrower returns at once because its storage belongs to the hidden
// object.
void vtOgl_freeTextureLevels(OglTextureObject *object) {
  if (object->flags & TEXF_BORROWED_STORAGE) return;
  for (OglListTexImage *image = object->pendingImages; image;) {
    OglListTexImage *next = image->next;
    vtGlob_free(image->pixels, ALLOC_CLASS_PROCESS);
    vtGlob_free(image, ALLOC_CLASS_PROCESS);
    image = next;
  }
  object->pendingImages = nullptr;
  // Level 0 is handled after the loop because it alone may lie in shared memory, which the
  // object's flags tell rather than the level's layout.
  for (int i = 1; i < OGL_TEXTURE_LEVELS; ++i) {
    OglTextureLevel &level = object->levels[i];
    // Own buffers are process-wide like their objects, which outlive the
    // context that made them.
    if (level.layout & OGL_LEVEL_OWNS_BUFFER) vtGlob_free(level.data, ALLOC_CLASS_PROCESS);
    level.data = nullptr;
    level.layout &= ~OGL_LEVEL_OWNS_BUFFER;
  }
  vtOgl_freeTextureBlock(object->flags & TEXF_SHARED_MEMORY ? 1 : 0, object->sharedMemoryHandle,
                         object->levels[0].data);
  object->levels[0].data = nullptr;
}

// The bucket array and the ranges start out null; the first insertion allocates the buckets, and
// the first name handed out or reserved makes a range.
OglTextureNamespace *vtOgl_newTextureNamespace(void) {
  auto *ns = static_cast<OglTextureNamespace *>(vtGlob_calloc(1, sizeof(OglTextureNamespace), ALLOC_CLASS_PROCESS));
  if (ns) ns->refCount = 1;
  return ns;
}

OglListTextureList *vtOgl_newListTextureList(void) {
  auto *list = static_cast<OglListTextureList *>(vtGlob_calloc(1, sizeof(OglListTextureList), ALLOC_CLASS_PROCESS));
  if (list) list->refCount = 1;
  return list;
}

namespace {

// Frees every object of a namespace, its bucket array and its name ranges.
void freeNamespaceContents(OglTextureNamespace *ns, uint32_t *count, uint32_t capacity, uint32_t *handles) {
  if (ns->buckets) {
    for (int bucket = 0; bucket < OGL_TEXTURE_BUCKETS; ++bucket) {
      for (OglTextureObject *object = ns->buckets[bucket]; object;) {
        OglTextureObject *next = object->next;
        // References are not looked at, so no context may still use these objects; next was read
        // beforehand because the object is gone after this call.
        vtOgl_freeTextureObject(object, count, capacity, handles);
        object = next;
      }
    }
    vtGlob_free(ns->buckets, ALLOC_CLASS_PROCESS);
  }
  for (OglTextureNameRange *range = ns->nameRanges; range;) {
    OglTextureNameRange *next = range->next;
    vtGlob_free(range, ALLOC_CLASS_PROCESS);
    range = next;
  }
  ns->buckets = nullptr;
  ns->nameRanges = nullptr;
}

} // namespace

// Each sharing context gives up one reference, and only the last one frees the contents and fills
// handles. A null namespace is accepted.
void vtOgl_releaseTextureNamespace(OglTextureNamespace *ns, uint32_t *count, uint32_t capacity, uint32_t *handles) {
  if (!ns || --ns->refCount != 0) return;
  freeNamespaceContents(ns, count, capacity, handles);
  vtGlob_free(ns, ALLOC_CLASS_PROCESS);
}

void vtOgl_releaseListTextureList(OglListTextureList *list, uint32_t *count, uint32_t capacity, uint32_t *handles) {
  if (!list || --list->refCount != 0) return;
  for (OglListTextureNode *node = list->head; node;) {
    OglListTextureNode *next = node->next;
    vtGlob_free(node, ALLOC_CLASS_PROCESS);
    node = next;
  }
  // The hidden namespace is embedded in the list and not counted by itself, so only its contents
  // are freed here; its own memory goes with the list.
  freeNamespaceContents(&list->hidden, count, capacity, handles);
  vtGlob_free(list, ALLOC_CLASS_PROCESS);
}
