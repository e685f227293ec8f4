// The GL state record's life: initial state, teardown, the hooks of binding
// and release, context copy, and the parts of the texture, pixel-map and
// evaluator state that creation needs.
#pragma once

#include "ocm_context.h"
#include "ogl_context.h"
#include "sum_context.h"

#include <cstdint>

// The largest value of an n-bit component: n one-bits, all 32 for n >= 32.
constexpr uint32_t vtOgl_bitMask(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// Fills a zero-filled record with the initial state of the pixel format and
// sets the OcmContext maxima and buffer sets. -1 when an allocation fails,
// with the record partly filled for the caller's teardown.
int32_t vtOgl_initState(OglContext *ogl, OcmContext *ocm, const SumPixelFormat *format);
// Frees what the record owns outside the context's classes. Device texture
// handles of dropped textures go to handles, up to *count (in: capacity,
// out: written); count and handles may be null. Always 0.
int32_t vtOgl_destroyState(OglContext *ogl, uint32_t *count, uint32_t *handles);

// Hooks on the calling thread's current context.
// Window bind: the buffers still to create; the software colour buffers are
// made at once. -1 when they cannot be.
int32_t vtOgl_resolveAncillaryBuffers(void);
// First bind: viewport and scissor box from the window, each size at most
// 2048.
int32_t vtOgl_firstBindDefaults(void);
// Release: no buffered vertex data or device-direct entry survives.
int32_t vtOgl_releaseHook(void);
// Every bind: every device state group again, all pipeline state dirty.
int32_t vtOgl_resendDeviceState(void);

// Copies the attribute groups of mask from source into destination.
void vtOgl_copyAttributes(OglContext *source, OglContext *destination, uint32_t mask);

// Parts of the evaluator, pixel-map and texture state that creation and
// teardown need.
// Sets the nine maps of each dimension and the grids to their initial values;
// true on failure.
bool vtOgl_initEvaluators(OglContext *ogl);
// Map index 0-9 with size 1 and the one entry 0; true on failure (size 0).
bool vtOgl_initPixelMap(OglContext *ogl, int index);
// The initial parameter record of a texture target.
OglTextureParams vtOgl_initialTextureParams(void);
// A new object (class 3) with the parameters copied and the name written;
// not inserted. Null when the allocation fails.
OglTextureObject *vtOgl_newTextureObject(uint32_t target, uint32_t name, const OglTextureParams *params);
// Frees an object and its storage; its device texture handle goes to
// handles while *count < capacity (count or handles null: nowhere).
void vtOgl_freeTextureObject(OglTextureObject *object, uint32_t *count, uint32_t capacity, uint32_t *handles);
// Frees the storage of an object (not the object).
void vtOgl_freeTextureLevels(OglTextureObject *object);
void vtOgl_freeTextureBlock(uint8_t sharedMemory, uint32_t handle, void *data);
// A new empty namespace and list of display-list textures, referenced once
// (class 3); null when the allocation fails.
OglTextureNamespace *vtOgl_newTextureNamespace(void);
OglListTextureList *vtOgl_newListTextureList(void);
// Drop one reference; the last frees everything in it. Device texture
// handles of freed objects go to handles while *count < capacity.
void vtOgl_releaseTextureNamespace(OglTextureNamespace *ns, uint32_t *count, uint32_t capacity, uint32_t *handles);
void vtOgl_releaseListTextureList(OglListTextureList *list, uint32_t *count = nullptr, uint32_t capacity = 0,
                                  uint32_t *handles = nullptr);
// Drops the references the record's bindings hold (teardown), freeing objects
// whose last reference goes, with their handles collected as above.
void vtOgl_releaseBoundTextures(OglContext *ogl, uint32_t *count, uint32_t capacity, uint32_t *handles);
// DiContextServices: the texture services the device module calls back.
void vtOgl_layoutGeneratedMipmaps(OglTextureObject *object, uint8_t inTextureMemory);
void vtOgl_dropDeviceTexture(OglTextureObject *object);
