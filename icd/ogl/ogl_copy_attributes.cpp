// Context copy: the attribute groups of a GL_*_BIT mask copied field for
// field from one record into another, each with the enable flags it owns.
// Nothing is notified here: a destination that is not current rebuilds
// what the change notices keep, re-sends all device state and marks all
// pipeline state dirty at its next bind, and a copy into the calling
// thread's current context does the same at once (vtGlob_copyContext).
#include "glob_process.h"
#include "ogl/ogl_attrib_groups.h"
#include "ogl/ogl_deferred_save.h"
#include "ogl/ogl_state.h"
#include "pcm_services.h"

#include <GL/gl.h>

namespace {

using GroupEnables = OglGroupEnables;

void copyEnables(const OglContext *source, OglContext *destination, const GroupEnables &enables) {
  for (int word = 0; word < OGL_ENABLE_WORDS; ++word) {
    const uint32_t bits = enables.words[word];
    destination->enableWords[word] = (destination->enableWords[word] & ~bits) | (source->enableWords[word] & bits);
  }
}

// The bound texture objects of the destination stay as they are and take
// the source's parameters, each under its own name.
void copyTextureGroup(const OglContext *s, OglContext *d) {
  d->texture = s->texture;
  for (int target = 0; target < OGL_TEXTURE_TARGETS; ++target) {
    OglTextureObject *object = d->boundTextures[target];
    OglTextureParams &live = d->texture.textureParams[target];
    if (!object) continue;
    live.name = object->params.name;
    object->params = live;
  }
}

// One row per group, in copy order: the group's bit, its fields and flags.
struct GroupCopy {
  uint32_t bit;
  void (*copyValues)(const OglContext *source, OglContext *destination);
  GroupEnables enables;
};

constexpr uint32_t kAll = 0xFFFFFFFFu;
const GroupCopy kGroups[] = {
    {GL_ENABLE_BIT, [](const OglContext *, OglContext *) {}, {GL_ENABLE_BIT, {kAll, kAll, kAll, kAll, kAll}}},
    {GL_HINT_BIT, [](const OglContext *s, OglContext *d) { d->hint = s->hint; }, {}},
    {GL_LIST_BIT, [](const OglContext *s, OglContext *d) { d->listBase = s->listBase; }, {}},
    {GL_CURRENT_BIT, [](const OglContext *s, OglContext *d) { d->current = s->current; }, {}},
    {GL_EVAL_BIT, [](const OglContext *s, OglContext *d) { d->eval = s->eval; }, kOglEvalEnables},
    {GL_TRANSFORM_BIT, [](const OglContext *s, OglContext *d) { d->transform = s->transform; }, kOglTransformEnables},
    {GL_VIEWPORT_BIT, [](const OglContext *s, OglContext *d) { d->viewport = s->viewport; }, {}},
    {GL_PIXEL_MODE_BIT, [](const OglContext *s, OglContext *d) { d->pixelMode = s->pixelMode; }, {}},
    {GL_POINT_BIT, [](const OglContext *s, OglContext *d) { d->point = s->point; }, kOglPointEnables},
    {GL_LINE_BIT, [](const OglContext *s, OglContext *d) { d->line = s->line; }, kOglLineEnables},
    {GL_POLYGON_BIT, [](const OglContext *s, OglContext *d) { d->polygon = s->polygon; }, kOglPolygonEnables},
    {GL_POLYGON_STIPPLE_BIT, [](const OglContext *s, OglContext *d) { d->polygonStipple = s->polygonStipple; }, {}},
    {GL_TEXTURE_BIT, copyTextureGroup, kOglTextureEnables},
    {GL_LIGHTING_BIT, [](const OglContext *s, OglContext *d) { d->lighting = s->lighting; },
     {GL_LIGHTING_BIT, {0, kAll, 0, 0x600, 0}}},
    {GL_FOG_BIT, [](const OglContext *s, OglContext *d) { d->fog = s->fog; }, kOglFogEnables},
    {GL_SCISSOR_BIT, [](const OglContext *s, OglContext *d) { d->scissor = s->scissor; }, kOglScissorEnables},
    {GL_COLOR_BUFFER_BIT, [](const OglContext *s, OglContext *d) { d->colorBuffer = s->colorBuffer; }, kOglColorBufferEnables},
    {GL_ACCUM_BUFFER_BIT, [](const OglContext *s, OglContext *d) { d->accum = s->accum; }, {}},
    {GL_DEPTH_BUFFER_BIT, [](const OglContext *s, OglContext *d) { d->depth = s->depth; }, kOglDepthEnables},
    {GL_STENCIL_BUFFER_BIT, [](const OglContext *s, OglContext *d) { d->stencil = s->stencil; }, kOglStencilEnables},
};

} // namespace

void vtOgl_copyAttributes(OglContext *source, OglContext *destination, uint32_t mask) {
  GlobContextRecord *current = vtGlob_currentRecord();
  bool synced = !(current && current->oglContext == source);
  for (const GroupCopy &group : kGroups) {
    if (!(mask & group.bit)) continue;
    if (!synced && (group.bit == GL_CURRENT_BIT || group.bit == GL_LIGHTING_BIT)) {
      vtPcm_syncCurrentValues();
      synced = true;
    }
    // What the destination's glPushAttrib left pending keeps its values of
    // before the copy, for the glPopAttrib to bring back.
    vtOgl_savePendingGroups(destination, group.bit);
    group.copyValues(source, destination);
    copyEnables(source, destination, group.enables);
  }
}
