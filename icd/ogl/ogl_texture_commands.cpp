// The texture-object commands: names, binding, deletion, priorities and
// residency.
#include "ogl/ogl_fragment.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_textures.h"

#include <algorithm>

// A count of 0 or a context without a namespace returns with no error and leaves the array
// unwritten.
void vtOcm_glGenTextures(GLsizei n, GLuint *textures) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  if (n < 0) return vtOgl_setError(GL_INVALID_VALUE);
  if (n == 0 || !record->oglContext->textureNamespace) return;
  vtOgl_allocTextureNamesIn(record->oglContext->textureNamespace, n, textures);
}

void vtOcm_glBindTexture(GLenum target, GLuint texture) {
  if (!vtOgl_recordOutsideBegin()) return;
  const int32_t t = vtOgl_textureTargetIndex(target);
  if (t < 0) return vtOgl_setError(GL_INVALID_ENUM);
  // The bindings belong to the texture group.
  vtOgl_saveTextureGroup();
  // The cast is sound because a negative index has already returned.
  vtOgl_bindTexture(uint32_t(t), texture);
}

// Gathers consecutive names into runs, so each run is given back by one call. The names 5, 6, 7, 9
// are freed as (5, 3) and (9, 1).
void vtOcm_glDeleteTextures(GLsizei n, const GLuint *textures) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  if (n < 0) return vtOgl_setError(GL_INVALID_VALUE);
  OglContext *ogl = record->oglContext;
  vtOgl_saveTextureGroup(); // a deleted bound object leaves its binding
  uint32_t runFirst = 0, runCount = 0;
  for (GLsizei i = 0; i < n; ++i) {
    const GLuint name = textures[i];
    // Name 0 is skipped without ending the run: 5, 0, 6 is still freed as (5, 2).
    if (name == 0) continue;
    vtOgl_deleteTextureName(name);
    for (uint32_t t = 0; t < OGL_TEXTURE_TARGETS; ++t)
      if (ogl->boundTextures[t] && ogl->boundTextures[t]->params.name == name) vtOgl_bindTexture(t, 0);
    // The sum is taken in 64 bits, so a run that ends at 0xFFFFFFFF does not wrap to 0.
    if (runCount != 0 && uint64_t(runFirst) + runCount == name) {
      ++runCount;
      continue;
    }
    if (runCount != 0) vtOgl_freeTextureNames(runFirst, runCount);
    runFirst = name;
    runCount = 1;
  }
  // The loop frees a run only when the next one starts, so the last run is still pending here.
  if (runCount != 0) vtOgl_freeTextureNames(runFirst, runCount);
}

void vtOcm_glPrioritizeTextures(GLsizei n, const GLuint *textures, const GLclampf *priorities) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  if (n < 0) return vtOgl_setError(GL_INVALID_VALUE);
  OglContext *ogl = record->oglContext;
  for (GLsizei i = 0; i < n; ++i) {
    // Name 0 and names without an object are passed over with no error.
    OglTextureObject *object = textures[i] ? vtOgl_lookupTexture(textures[i]) : nullptr;
    if (!object) continue;
    const float priority = vtOgl_clampUnit(priorities[i]);
    object->params.texturePriority = priority;
    // The texture group holds its own copy of the bound object's parameters, so the new priority
    // goes to both.
    if (ogl->boundTextures[object->target] == object)
      ogl->texture.textureParams[object->target].texturePriority = priority;
    vtOgl_callDevice(record, &DsmPublicContext::setTexturePriority, object, priority);
  }
}

GLboolean vtOcm_glAreTexturesResident(GLsizei n, const GLuint *textures, GLboolean *residences) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return GL_FALSE;
  if (n < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return GL_FALSE;
  }
  if (n == 0) return GL_FALSE;
  // The residences are written only for an answer of GL_FALSE: the entries
  // before the first texture not resident are then GL_TRUE.
  GLboolean all = GL_TRUE;
  // Nothing is written while each texture so far is resident. At the first that isn't, the earlier
  // entries are filled in and later ones are written one by one: resident, resident, absent,
  // resident gives TRUE, TRUE, FALSE, TRUE and the answer GL_FALSE.
  for (GLsizei i = 0; i < n; ++i) {
    OglTextureObject *object = textures[i] ? vtOgl_lookupTexture(textures[i]) : nullptr;
    if (!object) {
      residences[i] = GL_FALSE;
      vtOgl_setError(GL_INVALID_VALUE);
      return GL_FALSE;
    }
    const bool resident = vtOgl_askDevice(record, &DsmPublicContext::isTextureResident, int32_t(1), object) != 0;
    if (!resident && all) {
      std::fill(residences, residences + i, GLboolean(GL_TRUE));
      all = GL_FALSE;
    }
    if (!all) residences[i] = resident ? GL_TRUE : GL_FALSE;
  }
  return all;
}
