// The deferred saves of the server attribute stack: a setter about to change
// a group that a glPushAttrib left pending has the group copied into the
// highest stack entry still waiting for it. Each clears the group's bit of
// attribPendingMask; the setters call them only while that bit is set.
#pragma once

#include <cstdint>

// Group bits of attribPendingMask beyond the GL_*_BIT values: the parts of
// the lighting group.
inline constexpr uint32_t OGL_ATTRIB_LIGHT_MODEL_PART = 0x200000;
inline constexpr uint32_t OGL_ATTRIB_LIGHT0_PART = 0x400000; // << light index

void vtOgl_saveTransformGroup(void);
void vtOgl_saveViewportGroup(void);
void vtOgl_saveHintGroup(void);
void vtOgl_saveFogGroup(void);
void vtOgl_saveLightModelGroup(void);
void vtOgl_saveLightGroup(uint32_t bit, uint32_t light);

// True when the current context's stack waits to save the group of bit.
bool vtOgl_savePending(uint32_t bit);

// Saves every group of the GL_*_BIT mask groups (the lighting group in its
// parts) that ogl's stack waits for, whether or not ogl is current: what
// changes a record other than through its setters (a context copy) calls it
// first.
struct OglContext;
void vtOgl_savePendingGroups(OglContext *ogl, uint32_t groups);
