// Texture images compiled into display lists. A compiled glTexImage waits in
// the compilation's chain; a chain that forms a mipmap pyramid becomes a
// hidden object, loaded once at the first replay of its BindDLTexture record
// and lent to the application's bound object without copying. The hidden
// objects live in a namespace of their own, out of the application's reach.
#include "alloc_tracker.h"
#include "dlm_compile.h"
#include "dlm_services.h"
#include "ogl/ogl_pixel_state.h"
#include "ogl/ogl_state.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_textures.h"
#include "pcm/pcm_pipeline.h"
#include "pcm_services.h"

#include <cstring>

namespace {

DlmContext *currentDlm(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  return record ? record->dlmContext : nullptr;
}

OglListTextureList *currentList(void) {
  OglContext *ogl = vtOgl_currentState();
  return ogl ? ogl->listTextures : nullptr;
}

void freeImage(OglListTexImage *image) {
  vtGlob_free(image->pixels, ALLOC_CLASS_PROCESS);
  vtGlob_free(image, ALLOC_CLASS_PROCESS);
}

void freeChain(OglListTexImage *image) {
  while (image) {
    OglListTexImage *next = image->next;
    freeImage(image);
    image = next;
  }
}

// A chain starting at level 0: one image, or images at levels 1, 2, ... of
// one target, format and border halving down to 1 x 1 after the first. A
// chain of other levels adds to whatever the bound texture holds, so it
// stays plain images.
bool isPyramid(const OglListTexImage *first) {
  if (first->level != 0) return false;
  if (!first->next) return true;
  if (first->target != GL_TEXTURE_1D && first->target != GL_TEXTURE_2D) return false;
  const bool twoD = first->target == GL_TEXTURE_2D;
  int32_t width = (first->width + 1) / 2, height = (first->height + 1) / 2;
  int32_t level = 1;
  for (const OglListTexImage *image = first->next; image; image = image->next, ++level) {
    if (image->target != first->target || image->level != level || image->internalFormat != first->internalFormat ||
        image->border != first->border || image->width != width || (twoD && image->height != height))
      return false;
    width = (width + 1) / 2;
    height = (height + 1) / 2;
  }
  return width == 1 && (!twoD || height == 1);
}

void resetLevels(OglTextureObject *object) {
  for (OglTextureLevel &level : object->levels) {
    level = OglTextureLevel{};
    level.internalFormat = 1;
  }
  object->levelCount = 0;
}

// Frees a hidden object whose last reference went.
void freeHidden(OglListTextureList *list, OglTextureObject *object) {
  vtOgl_unlinkTexture(object);
  vtOgl_freeTextureNamesIn(&list->hidden, object->params.name, 1);
  vtOgl_freeTextureLevels(object);
  if (GlobContextRecord *record = vtOgl_currentRecord())
    vtOgl_callDevice(record, &DsmPublicContext::deleteHwTexture, object);
  vtGlob_free(object, ALLOC_CLASS_PROCESS);
}

// A hidden object for a settled pyramid, with its node in the list; false
// (nothing kept, the chain untouched) when the object cannot be made.
bool makeHidden(OglListTextureList *list, OglListTexImage *chain, GLuint *name) {
  if (!vtOgl_allocTextureNamesIn(&list->hidden, 1, name) || *name == 0) return false;
  const OglTextureParams initial = vtOgl_initialTextureParams();
  const uint32_t t = chain->target == GL_TEXTURE_1D ? OGL_TARGET_1D : OGL_TARGET_2D;
  OglTextureObject *object = vtOgl_newTextureObject(t, *name, &initial);
  if (!object || !vtOgl_insertTextureIn(&list->hidden, object)) {
    vtGlob_free(object, ALLOC_CLASS_PROCESS);
    vtOgl_freeTextureNamesIn(&list->hidden, *name, 1);
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return false;
  }
  object->pendingImages = chain;
  object->imagesPending = 1;
  object->deviceTexture = -1;
  auto *node = static_cast<OglListTextureNode *>(vtGlob_alloc(sizeof(OglListTextureNode), ALLOC_CLASS_PROCESS));
  if (!node) {
    // The list records nothing for these images; the object takes the
    // chain with it.
    vtOgl_setError(GL_OUT_OF_MEMORY);
    freeHidden(list, object);
    return true;
  }
  node->object = object;
  if (!list->head) {
    node->next = nullptr;
    list->head = node;
  } else {
    node->next = list->head->next;
    list->head->next = node;
  }
  vtDlm_recordBindDLTexture(chain->target, *name);
  return true;
}

} // namespace

OglTextureObject *vtOgl_lookupHiddenTexture(const OglListTextureList *list, uint32_t name) {
  return list ? vtOgl_lookupTextureIn(&list->hidden, name) : nullptr;
}

void vtOgl_releaseHiddenTexture(OglListTextureList *list, uint32_t name) {
  OglTextureObject *object = vtOgl_lookupHiddenTexture(list, name);
  if (object && --object->refCount == 0) freeHidden(list, object);
}

void vtOgl_stopBorrowing(OglListTextureList *list, OglTextureObject *object) {
  if (!(object->flags & TEXF_BORROWED_STORAGE)) return;
  const uint32_t hiddenName = object->borrowedName;
  resetLevels(object);
  object->flags &= ~(TEXF_BORROWED_STORAGE | TEXF_IMAGE_IN_TEXTURE_MEMORY);
  object->deviceTexture = -1;
  object->borrowedName = 0xFFFFFFFFu;
  vtOgl_releaseHiddenTexture(list, hiddenName);
}

void vtOgl_recordListTexImage(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                              GLsizei depth, GLint border, GLenum format, GLenum type, void *pixels) {
  OglContext *ogl = vtOgl_currentState();
  DlmContext *dlm = currentDlm();
  if (!ogl || !dlm) return vtGlob_free(pixels, ALLOC_CLASS_PROCESS);
  // 1. The checks' errors belong to the list, not to the compiling context.
  const uint32_t saved = ogl->pendingError;
  ogl->pendingError = 0;
  const bool passed =
      vtOgl_checkListTexImage(target, level, internalFormat, width, height, depth, border, format, type);
  const uint32_t error = ogl->pendingError;
  ogl->pendingError = saved;
  if (!passed) {
    // 2.
    vtGlob_free(pixels, ALLOC_CLASS_PROCESS);
    if (error != 0) vtDlm_recordError(error);
    return;
  }
  // 3.
  auto *image = static_cast<OglListTexImage *>(vtGlob_alloc(sizeof(OglListTexImage), ALLOC_CLASS_PROCESS));
  if (!image) {
    vtGlob_free(pixels, ALLOC_CLASS_PROCESS);
    return vtOgl_setError(GL_OUT_OF_MEMORY);
  }
  *image = {target,  level, uint32_t(internalFormat), width, target == GL_TEXTURE_1D ? 1 : height, depth, border,
            format,  type,  pixels,                     nullptr};
  OglListTexImage **tail = &dlm->textureChain;
  while (*tail) tail = &(*tail)->next;
  *tail = image;
}

void vtOgl_emitListTexImages(void) {
  DlmContext *dlm = currentDlm();
  if (!dlm) return;
  for (OglListTexImage *image = dlm->textureChain; image; image = image->next) {
    void *pixels = image->pixels;
    image->pixels = nullptr;
    if (image->target == GL_TEXTURE_1D)
      vtDlm_recordRealTexImage1D(image->target, image->level, GLint(image->internalFormat), image->width,
                                 image->border, image->format, image->type, pixels);
    else
      vtDlm_recordRealTexImage2D(image->target, image->level, GLint(image->internalFormat), image->width,
                                 image->height, image->border, image->format, image->type, pixels);
  }
}

void vtOgl_discardListTexImages(void) {
  DlmContext *dlm = currentDlm();
  if (!dlm) return;
  freeChain(dlm->textureChain);
  dlm->textureChain = nullptr;
}

void vtOgl_finishListTextures(void) {
  DlmContext *dlm = currentDlm();
  OglListTextureList *list = currentList();
  if (!dlm || !dlm->textureChain) return;
  OglListTexImage *chain = dlm->textureChain;
  GLuint name = 0;
  if (list && isPyramid(chain) && makeHidden(list, chain, &name)) {
    dlm->textureChain = nullptr;
    return;
  }
  vtOgl_emitListTexImages();
  vtOgl_discardListTexImages();
}

namespace {

// Whether object has a level with texels that none of the hidden object's
// images defines.
bool keepsOtherLevels(const OglTextureObject *object, const OglTextureObject *hidden) {
  for (int level = 0; level < OGL_TEXTURE_LEVELS; ++level) {
    if (object->levels[level].width == 0) continue;
    bool replaced = false;
    for (const OglListTexImage *image = hidden->pendingImages; image && !replaced; image = image->next)
      replaced = image->level == level;
    if (!replaced) return true;
  }
  return false;
}

// The hidden object's images stored into the bound object as glTexImage
// would, with tight unpacking.
void storeListImages(OglContext *ogl, const OglTextureObject *hidden) {
  const OglPixelStoreModes saved = ogl->pixelStore.unpack;
  const OglPixelStoreModes tight = {0, 0, 0, 0, 0, 1, 0, 0};
  vtOgl_setUnpackState(&tight);
  for (const OglListTexImage *image = hidden->pendingImages; image; image = image->next)
    vtOgl_storeTexImage(image->target, image->level, GLint(image->internalFormat), image->width, image->height,
                        image->border, image->format, image->type, image->pixels);
  vtOgl_setUnpackState(&saved);
  vtPcm_stateChanged(PCM_STATE_TEXTURE_BINDING);
}

} // namespace

void vtOgl_BindDLTexture(GLenum target, GLuint texelID) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record || (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D)) return;
  OglContext *ogl = record->oglContext;
  const uint32_t t = target == GL_TEXTURE_1D ? OGL_TARGET_1D : OGL_TARGET_2D;
  // 1.
  vtPcm_validateIfPixelDirty();
  // 2. A hidden object that is gone (its list was deleted meanwhile) binds
  // nothing.
  OglTextureObject *hidden = vtOgl_lookupHiddenTexture(ogl->listTextures, texelID);
  if (!hidden) return;
  OglTextureObject *borrower = ogl->boundTextures[t];
  // The list's images replace their own levels only: when the bound object
  // has a level they leave alone, they are stored into it as images.
  if (keepsOtherLevels(borrower, hidden)) return storeListImages(ogl, hidden);
  vtOgl_retainTexture(hidden);
  // 3.
  if (borrower->flags & TEXF_BORROWED_STORAGE) {
    vtOgl_stopBorrowing(ogl->listTextures, borrower);
  } else if (borrower->levels[0].data || borrower->deviceTexture != -1) {
    vtOgl_freeTextureLevels(borrower);
    vtOgl_callDevice(record, &DsmPublicContext::deleteHwTexture, borrower);
    borrower->deviceTexture = -1;
  }
  // 4. Objects that borrow the images loaded earlier keep them: images the
  // list gives under another pixel state go into this object alone.
  if (hidden->imagesPending && hidden->refCount > 2) {
    vtOgl_releaseHiddenTexture(ogl->listTextures, texelID);
    return storeListImages(ogl, hidden);
  }
  if (hidden->imagesPending) {
    if (hidden->deviceTexture != -1) {
      vtOgl_callDevice(record, &DsmPublicContext::deleteHwTexture, hidden);
      hidden->deviceTexture = -1;
    }
    const OglPixelStoreModes saved = ogl->pixelStore.unpack;
    const OglPixelStoreModes tight = {0, 0, 0, 0, 0, 1, 0, 0};
    vtOgl_setUnpackState(&tight);
    ogl->boundTextures[t] = hidden;
    for (const OglListTexImage *image = hidden->pendingImages; image; image = image->next)
      vtOgl_storeTexImage(image->target, image->level, GLint(image->internalFormat), image->width, image->height,
                          image->border, image->format, image->type, image->pixels);
    vtOgl_setUnpackState(&saved);
    ogl->boundTextures[t] = borrower;
    hidden->imagesPending = 0;
  }
  // 5.
  borrower->flags = hidden->flags | TEXF_BORROWED_STORAGE;
  borrower->imagesPending = hidden->imagesPending;
  borrower->deviceTexture = hidden->deviceTexture;
  borrower->sharedMemoryHandle = hidden->sharedMemoryHandle;
  borrower->levelCount = hidden->levelCount;
  borrower->pendingImages = nullptr;
  borrower->borrowedName = texelID;
  std::memcpy(borrower->levels, hidden->levels, sizeof borrower->levels);
  // 6.
  vtPcm_stateChanged(PCM_STATE_TEXTURE_BINDING);
}

void vtOgl_deleteListTexture(GLenum, GLuint texelID) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  OglListTextureList *list = ogl->listTextures;
  OglTextureObject *hidden = vtOgl_lookupHiddenTexture(list, texelID);
  if (!hidden) return;
  for (OglListTextureNode **link = &list->head; *link; link = &(*link)->next) {
    if ((*link)->object != hidden) continue;
    OglListTextureNode *node = *link;
    *link = node->next;
    vtGlob_free(node, ALLOC_CLASS_PROCESS);
    break;
  }
  // The device texture goes with the storage, when the last borrower lets
  // it go: until then the borrowers draw from it, in every context.
  vtOgl_releaseHiddenTexture(list, texelID);
}

int32_t vtOgl_mapComponents(GLenum target) {
  switch (target) {
  case GL_MAP1_COLOR_4: case GL_MAP2_COLOR_4:
  case GL_MAP1_TEXTURE_COORD_4: case GL_MAP2_TEXTURE_COORD_4:
  case GL_MAP1_VERTEX_4: case GL_MAP2_VERTEX_4: return 4;
  case GL_MAP1_NORMAL: case GL_MAP2_NORMAL:
  case GL_MAP1_TEXTURE_COORD_3: case GL_MAP2_TEXTURE_COORD_3:
  case GL_MAP1_VERTEX_3: case GL_MAP2_VERTEX_3: return 3;
  case GL_MAP1_TEXTURE_COORD_2: case GL_MAP2_TEXTURE_COORD_2: return 2;
  case GL_MAP1_INDEX: case GL_MAP2_INDEX:
  case GL_MAP1_TEXTURE_COORD_1: case GL_MAP2_TEXTURE_COORD_1: return 1;
  default: return -1;
  }
}
