// The GL state record of one rendering context (OglContext): one contiguous
// record inside the context block, read in place by the device module and,
// secured, by the kernel module, so its order is an interface. The attribute
// block (ogl_attrib.h) comes first, then the state the attribute stack does
// not save.
#pragma once

#include "ogl_attrib.h"
#include "ogl_matrix.h"
#include "ogl_texture.h"
#include "pcm_geometry.h"
#include "pcm_lighting.h"

#include <cstddef>
#include <cstdint>

// One client vertex array.
struct OglClientArray {
  const void *pointer;
  int32_t size;
  uint32_t type;
  int32_t byteStride; // the stride passed, or the packed element size when it was 0
  int32_t count;      // never set
  int32_t stride;     // the stride as passed
};

// The client vertex-array group.
struct OglClientVertexArrayAttrib {
  uint8_t interleavedActive;
  uint32_t interleavedFormat;
  int32_t interleavedElementSize;
  int32_t interleavedSkip;
  const void *interleavedPointer;
  OglClientArray vertexPointer;
  OglClientArray normalPointer;
  OglClientArray colorPointer;
  OglClientArray indexPointer;
  OglClientArray texCoordPointer;
  OglClientArray edgeFlagPointer;
};

// The pixel-store modes of one direction.
struct OglPixelStoreModes {
  uint8_t swapBytes;
  uint8_t lsbFirst;
  int32_t rowLength;
  int32_t skipRows;
  int32_t skipPixels;
  int32_t alignment;
  int32_t skipImages;
  int32_t imageHeight;
};
static_assert(sizeof(OglPixelStoreModes) == 7 * 4);

// GL_CLIENT_PIXEL_STORE_BIT: pack modes, then unpack modes.
struct OglPixelStoreAttrib {
  OglPixelStoreModes pack;
  OglPixelStoreModes unpack;
};
static_assert(sizeof(OglPixelStoreAttrib) == 14 * 4);

enum : int { OGL_PIXEL_MAPS = 10, OGL_EVAL_TARGETS = 9 };

// One pixel map: maps 0 and 1 hold 32-bit integers, maps 2-9 floats
// (class-2 arrays of the context).
struct OglPixelMap {
  uint32_t size;
  void *entries;
};

// One evaluator map of each dimension; the control points are class-2
// arrays of the context.
struct OglMap1 {
  int32_t components;
  int32_t order;
  float uStart, uEnd;
  float *points;
};
struct OglMap2 {
  int32_t components;
  int32_t uOrder, vOrder;
  float uStart, uEnd;
  float vStart, vEnd;
  float *points;
};

// A colour-table record; no command defines one, they keep their initial
// values.
struct OglColorTable {
  void *storage;
  int32_t deviceHandle; // -1: none
  float scale[4];
  float bias[4];
  uint32_t entryCount;
  uint16_t formatWords[2]; // the entries' device texel code (1-10), bytes per entry
  uint8_t flagBytes[2];    // the table applies; it is looked up before filtering
};

enum : int {
  OGL_MODELVIEW_STACK = 32,
  OGL_PROJECTION_STACK = 2,
  OGL_TEXTURE_STACK = 2,
  OGL_ATTRIB_STACK = 16,
  OGL_CLIENT_ATTRIB_STACK = 16,
  OGL_NAME_STACK = 64,
};

// One server attribute-stack level.
struct OglAttribStackEntry {
  uint32_t pendingGroups; // groups of this push not saved yet
  uint32_t savedGroups;   // groups of this push whose values are in image
  OglAttribState image;
};

// One client attribute-stack level.
struct OglClientAttribStackEntry {
  uint32_t mask;
  OglPixelStoreAttrib pixelStore;
  OglClientVertexArrayAttrib vertexArrays;
  uint32_t arrayEnables; // the client-array flags of enableWords[0]
};

struct OglContext {
  float stateHeadMarker; // always 1.0

  // The attribute block (OglAttribState).
  OGL_ATTRIB_STATE_MEMBERS

  uint32_t renderMode;   // GL_RENDER, GL_FEEDBACK or GL_SELECT
  uint32_t pendingError; // first GL error not yet read by glGetError, 0 when none

  // The framebuffer description, from the pixel format at creation.
  uint8_t rgbaMode;
  uint8_t doubleBuffer;
  uint8_t stereo;
  uint32_t auxBuffers;
  uint32_t redBits, greenBits, blueBits, alphaBits;
  uint32_t indexBits; // the pixel format's colour bits
  uint32_t depthBits;
  uint32_t stencilBits;
  uint32_t accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;

  // Feedback.
  uint32_t feedbackBufferType;
  int32_t feedbackBufferSize;
  uint8_t feedbackOverflow;
  float *feedbackBufferPointer;
  float *feedbackWritePointer;

  // Selection.
  uint32_t nameStack[OGL_NAME_STACK];
  int32_t nameStackDepth;
  uint8_t hitRecordOpen;
  uint32_t selectionHitCount;
  int32_t selectionBufferSize;
  uint8_t selectionOverflow;
  uint32_t *selectionBufferPointer;
  uint32_t *selectionWritePointer;
  uint32_t *hitRecordDepths;

  OglClientVertexArrayAttrib vertexArrays;
  OglPixelStoreAttrib pixelStore;
  OglPixelMap pixelMaps[OGL_PIXEL_MAPS]; // GL_PIXEL_MAP_I_TO_I .. GL_PIXEL_MAP_A_TO_A
  OglMap1 map1[OGL_EVAL_TARGETS];
  OglMap2 map2[OGL_EVAL_TARGETS];

  // Texture objects.
  OglTextureObject *defaultTextures[OGL_TEXTURE_TARGETS];
  OglTextureObject *boundTextures[OGL_TEXTURE_TARGETS];
  OglTextureObject *proxyTextures[OGL_TEXTURE_TARGETS];
  OglTextureObject *currentTexture;
  OglColorTable *currentColorTable;
  OglTextureNamespace *textureNamespace;

  OglColorTable colorTables[3];

  // Matrix stacks.
  int32_t modelviewStackDepth;
  OglModelviewMatrix *modelviewTop;
  int32_t projectionStackDepth;
  OglMatrix *projectionTop;
  int32_t textureStackDepth;
  OglMatrix *textureTop;
  OglModelviewMatrix modelviewStack[OGL_MODELVIEW_STACK];
  OglMatrix projectionStack[OGL_PROJECTION_STACK];
  OglMatrix textureStack[OGL_TEXTURE_STACK];

  // Attribute stacks.
  uint32_t attribStackDepth;
  uint32_t attribPendingMask;
  OglAttribStackEntry *attribStack[OGL_ATTRIB_STACK];
  uint32_t clientAttribStackDepth;
  OglClientAttribStackEntry clientAttribStack[OGL_CLIENT_ATTRIB_STACK];

  uint32_t callDepth; // glCallList, glDrawArrays, glDrawElements in progress

  // Derived state, written by the vertex pipeline's validation. The
  // pipeline's derived lighting, fog and transform terms follow the
  // matrices.
  OglMatrix modelviewProjection;
  OglMatrix projectionInverse;
  OglMatrix deviceProjection;
  OglMatrix deviceProjectionInverse;
  OglMatrix deviceTransform;
  OglMatrix windowTransform;
  OglMatrix deviceModelviewProjection;
  PcmLightingDerived lightingDerived; // the pipeline's lighting state in lighting space
  PcmGeometryDerived geometryDerived; // the pipeline's other derived geometry terms

  OglListTextureList *listTextures;
  float stateTailMarker; // always 1.0
};

// The attribute block lies in OglContext exactly as in OglAttribState.
static_assert(offsetof(OglContext, accum) - offsetof(OglContext, enableWords) == offsetof(OglAttribState, accum));
static_assert(offsetof(OglContext, renderMode) - offsetof(OglContext, enableWords) >= sizeof(OglAttribState));
