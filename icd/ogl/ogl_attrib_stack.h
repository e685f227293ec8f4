// glPushAttrib, glPopAttrib and the client attribute stack. The server
// stack is copy-on-write: a push copies the enable words, the list base,
// the current values and the materials, and leaves every other group pending
// until a setter is about to change it (ogl_deferred_save.h).
#pragma once

#include "ogl_context.h"

#include <GL/gl.h>
#include <cstdint>

void vtOcm_glPushAttrib(GLbitfield mask);
void vtOcm_glPopAttrib(void);
void vtOcm_glPushClientAttrib(GLbitfield mask);
void vtOcm_glPopClientAttrib(void);

// The restore worker of glPopAttrib: the enable flags of the groups pushed,
// then the values of the groups saved, through the unvalidated setters.
void vtOgl_restoreGroups(const OglAttribStackEntry *entry, uint32_t saved, uint32_t pushed);
