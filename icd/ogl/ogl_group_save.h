// The deferred save of one attribute group by its setters: when a
// glPushAttrib left the group pending, the group's bytes go into the highest
// stack entry still waiting for it before the setter changes anything
// (ogl_deferred_save.cpp).
#pragma once

#include "ogl_context.h"

#include <cstddef>
#include <cstdint>

// Saves [contextOffset, contextOffset + size) of the current context's
// record for the group bit when that bit is pending; nothing otherwise.
void vtOgl_saveGroupIfPending(uint32_t bit, size_t contextOffset, size_t size);

#define OGL_SAVE_GROUP(bit, member) \
  vtOgl_saveGroupIfPending(bit, offsetof(OglContext, member), sizeof(OglContext::member))
