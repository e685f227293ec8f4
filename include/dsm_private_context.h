// The device module's per-context record (DsmPrivateContext). The client
// driver allocates it (32-byte aligned, zero-filled) with the size the
// device module's info entry returns; the kernel module secures a copy of it
// while it carries out an escape of the context, reads parts of it and
// writes the register-window base words and the window words. Its layout is
// therefore a contract between the two deliverables: the areas keep their
// order, words that hold addresses are pointer-sized.
#pragma once

#include "api/ocm_api.h"
#include "dsm_pixel_chain.h"
#include "ogl_attrib.h"
#include "ogl_context.h"
#include "dsm_texture_unit.h"
#include "pcm_services.h"
#include "win32/win32.h"

#include <cstddef>
#include <cstdint>

struct DsmTextureHandleNode;

// deviceFlags bits.
enum : uint32_t {
  DSM_DEVICE_GEOMETRY_ACCELERATOR = 0x1, // bits 0-1 together while it is enabled
  DSM_DEVICE_GEOMETRY_BITS = 0x3,
  DSM_DEVICE_BASE_FLAGS = 0x7C,
  DSM_DEVICE_TEXTURE_CHIP = 0x80,
};

// optionWord bits.
enum : uint32_t {
  DSM_OPTION_GA_DISABLED = 0x1,
  DSM_OPTION_TEXTURE_NO_SEPARATE_SPECULAR = 0x2,
  DSM_OPTION_SHOW_DC_PRIMS = 0x4,
  DSM_OPTION_SHOW_SPAN_PRIMS = 0x8,
  DSM_OPTION_SOFT_IMAGE_OVERLAY = 0x10,
  DSM_OPTION_FASTER_DOWNLOAD = 0x80,
  DSM_OPTION_NO_TEXTURE_READBACK = 0x100,
  DSM_OPTION_FORCE_BILINEAR = 0x200,
};

// colourMode values.
enum : uint32_t { DSM_COLOUR_RGBA = 1, DSM_COLOUR_INDEX = 3 };

// The text of one configuration value, its terminator included.
enum : uint32_t { DSM_CONFIG_VALUE_BYTES = 256 };

enum : int {
  DSM_BEGIN_MODES = 10,     // GL_POINTS .. GL_POLYGON
  DSM_RASTERIZER_ROWS = 26,
  DSM_SELECTION_CLASSES = 11,
  DSM_FORMAT_CACHE_ENTRIES = 8,
  DSM_FORMAT_BLOCKS = 8,
  // Vertex 3 sizes, colour 2, index 1, normal 1 and texture coordinates 4,
  // each for eight client-array types.
  DSM_ARRAY_ELEMENT_ENTRIES = (3 + 2 + 1 + 1 + 4) * 8,
};

// One row of the context's rasterizer table: the static row's class mask,
// each flag word's must-be-one set and its mask (one | zero), the handler,
// the rasterizer's name and its bid.
struct DsmRasterizerRow {
  uint32_t classMask;
  uint32_t remfOne, remfMask;
  uint32_t rmmfOne, rmmfMask;
  uint32_t vdfOne, vdfMask;
  uint32_t bfdOne, bfdMask;
  PcmStageFn handler;
  const char *name;
  uint32_t bid;
};

// The union of the masks of every row serving one class.
struct DsmClassSelectionMasks {
  uint32_t remf, rmmf, vdf, bfd;
};

// One loaded vertex format of the geometry processor.
struct DsmFormatCacheEntry {
  uint32_t inUse;
  uint32_t format; // bit 31: the processor program cannot run it
  uint32_t packetWords;
  uint32_t vertsPerPacket;
  uint32_t firstBlock;
  uint32_t blockCount;
};

// The colour, depth and stencil buffers the software fragment operations
// write, as the device module core addresses them.
struct DsmFragmentTarget {
  uint32_t writerClass;    // frame-buffer layout code (DSM_FB_*)
  uint32_t bytesPerPixel;  // 1, 2 or 4; the colour buffer's x stride
  int32_t rowBytes;        // y stride
  uint32_t channelShift[4]; // red, green, blue, alpha; 33: no alpha channel
  uint32_t channelMax[4];
  uint32_t colorWriteMask; // the colour mask as pixel bits
  uintptr_t colorBufferBases[4];
  uint32_t colorBufferCount;
  uintptr_t readBufferBase;
  uintptr_t depthBase;
  int32_t depthStrideX, depthStrideY;
  uintptr_t stencilBase;
  int32_t stencilStrideX, stencilStrideY;
  float depthScale;        // window depth 0..1 to the depth word
};

// The software fragment and span state that the pixel paths and the
// software rasterizers read.
struct DsmFragmentState {
  uint32_t spanStep;        // 16
  uint32_t spanCounters[4];
  float depthRange;         // depthMax x 256
  float depthRangeHalf;
  float depthRangeInverse;
  uint32_t unitWord;        // 1
  void *scratch;            // the module's static fragment scratch area
  int32_t boundsMin[2];     // empty bounding box: 2147483647, 2147483647
  int32_t boundsMax[2];     // and 0, 0
  uint8_t ditherMatrix[16]; // 4 by 4 ordered dither, row order
  // The client driver's GL state records the pixel paths read.
  OglCurrentAttrib *currentValues;
  OglPixelModeAttrib *pixelTransfer;
  OglPixelStoreModes *pixelPack;
  OglPixelMap *pixelMaps;
  float colourMax[4];       // red, green, blue, alpha
  float colourInverse[4];
  uint32_t modeWord;        // bit 23: colour mode set up
  uint32_t spanModeWord;    // bit 1: colour mode set up
  void *spanBuffers[2];     // the module's static span buffers
  uint32_t spanWidth;       // 1600
  uint32_t stencilMax;      // (2^stencil bits) - 1
  uint32_t alphaChannelMask;
  uint32_t pixelPathFlags;
  // Shadows the deferred validation writes from the GL state.
  int32_t viewportX, viewportY;
  float viewportXCentre, viewportYCentre; // x + sx, y + sy
  int32_t windowWidth, windowHeight;
  float viewportHalfWidth, viewportHalfHeight; // sx, sy
  float zScale, zOffset; // in 1/256 depth units
  float lineWidth;
  float pointSize;
  int32_t lineStippleRepeat;
  uint32_t lineStipplePattern;
  float polygonOffsetFactor;
  float polygonOffsetUnits; // units x 256, or 0 without a depth buffer
  const uint32_t *polygonStipple;
  uint32_t alphaFunc;
  float alphaRef; // GL reference x alphaChannelMask + 0.5
  uint32_t blendSrc, blendDst;
  uint32_t logicOp;
  uint32_t depthFunc;
  uint32_t stencilWriteMask, stencilValueMask, stencilRef, stencilFunc;
  uint32_t stencilFail, stencilDepthFail, stencilDepthPass;
  uint32_t fogMode;
  float fogColour[3]; // red, green, blue; the fog index in [0] in colour-index mode
  uint32_t colourWriteMask;
  float constantColour[4];
  float constantIndex;
  // The clip rectangle of the software rasterizers, 16.16 fixed point.
  int32_t clipXMin, clipYMin, clipXMax, clipYMax;
  DsmFragmentTarget target;
  uint8_t occlusionHit;
  uint32_t stencilReplaceRef; // the reference within the stencil bits, not the value mask: GL_REPLACE writes it
};

// Elements of a span's fragment attributes.
enum : int {
  DSM_ATTR_DEPTH = 0,
  DSM_ATTR_FOG = 5,
  DSM_ATTR_SECONDARY = 6, // red, green, blue in 6-8
  DSM_ATTR_COVERAGE = 9,
  DSM_ATTR_COUNT = 10,
};

// Span flags.
enum : uint32_t {
  DSM_SPAN_MASKED = 0x4,
  DSM_SPAN_MASK_BUILT = 0x8,
  DSM_SPAN_STENCIL_PASS = 0x10,
  DSM_SPAN_DEPTH_PASS = 0x20,
  DSM_SPAN_ALPHA_PASS = 0x40,
  DSM_SPAN_STIPPLE_PASS = 0x80,
  DSM_SPAN_SET_UP_BITS = 0xFC, // cleared by the span set-up
  DSM_SPAN_POLYGON_OFFSET = 0x100000,
};

// The span record of the software fragment paths: the pixel engine's cursor
// over an image (pixel_storage/pixel_engine.h) and the fragment being drawn.
struct DsmSpanContext {
  float depthSlope; // the larger depth gradient of the polygon being drawn
  int32_t x, y;
  // The fragment's attributes (DSM_ATTR_*); a double holds every 32-bit
  // depth exactly.
  double attributes[DSM_ATTR_COUNT];
  float color[4];       // red, green, blue, alpha in channel units; or the index in [0]
  int32_t bitIndex;
  void *texels;
  uint8_t *source;
  int32_t count, rows;
  int32_t bitReset;
  int32_t xStep;
  int32_t sourceRowBytes;
  int32_t sourceComponents;
  float sourceComponentBytes;
  uint32_t flags;
  // The fragment's buffer addresses: the whole colour address with
  // RMMF_FB_SIMPLE_WRITE, else a buffer base and colorOffset.
  uintptr_t colorAddress;
  int32_t colorOffset;
  uint32_t *depthAddress;
  uint8_t *stencilAddress; // the most significant byte of the stencil word
  int32_t colorInt[4];     // after rounding or dithering; the index in [0]
  float fogTerm[3];        // (1 - f) x fog colour x channel maximum
  float fogFactor;
};

// The work record of the software textured rasterizers (dsm/dsm_tex_*.cpp).
enum : int {
  DSM_TEX_SPAN_PIXELS = 2048, // the widest span: the board's plane width
  DSM_TEX_EDGE_WORDS = 16,
  DSM_TEX_SPAN_WORDS = 10,
  DSM_TEX_COORD_WORDS = 19,
};
struct DsmTexEdge {
  float *values; // the edge attribute vector at the current row
  float *steps;  // its change per row
  int32_t startRow;
  int32_t rowCount;
};
struct DsmTexSpan {
  int32_t x, y, count;
  uint32_t flags;           // DSM_TEX_SPAN_* (dsm/dsm_tex_raster.h)
  int32_t bitIndex;         // the current pixel's bit in pixelMask
  uint32_t attributeCount;  // live elements of attributes
  uint32_t clipCodes;       // 0: no clipping in software
  float depthSlope;
  float *attributes;        // 0 depth, 1-4 colour (1 the index), 5 fog, 6-8 secondary, 9 coverage
  float *rasterAttributes;  // their change per pixel
  float *texCoords;         // s, t, r, q: value, x step, y step from element 3; 15-18 line steps
  uint32_t *pixelMask;      // first pixel in the most significant bit
  float *texels;            // four floats a pixel: the current pixel's texel
  float color[4];           // in units of the colour scale
  int32_t colorInt[4];
  uintptr_t colorAddress;
  uintptr_t colorOffset;
  float fogFactor;
};
struct DsmTexRasterWork {
  float rasterAttributeValues[DSM_TEX_SPAN_WORDS];
  float rasterAttributeSteps[DSM_TEX_SPAN_WORDS];
  float edgeValues[3][DSM_TEX_EDGE_WORDS];
  float edgeSteps[3][DSM_TEX_EDGE_WORDS];
  uint32_t edgeWordCount;
  DsmTexSpan span;
  DsmTexEdge cachedEdge;
  float cachedEdgeValues[DSM_TEX_EDGE_WORDS];
  float cachedEdgeSteps[DSM_TEX_EDGE_WORDS];
  uint32_t edgeCacheValid;
  uint32_t edgeCacheEnable;
  float rasterTexCoords[DSM_TEX_COORD_WORDS];
  uint32_t runOpen;       // a pixel run is open: the next pixel continues it
  uint32_t pointSizeTaken; // a span header wrote the point size registers
  uint32_t alphaTestTaken; // the pixels' alpha test is made here, the board's is off
  int32_t lineStippleBit; // the pattern bit of the next line pixel
  int32_t lineStippleCount;
  const void *sampler;    // the call's DsmSamplerState, null without texturing
  uint32_t spanMaskBuffer[DSM_TEX_SPAN_PIXELS / 32];
  float texelBuffer[DSM_TEX_SPAN_PIXELS * 4];
};

struct DsmPrivateContext {
  // 1. Precomputed packet headers and the begin and end sequences (words 0-37).
  uint32_t vertexHeader;         // 0: 3 words to 0xCA2200
  uint32_t normalHeader;         // 1
  uint32_t colour3Header;        // 2
  uint32_t packedRgbHeader;      // 3
  uint32_t packedRgbaHeader;     // 4
  uint32_t colour4Header;        // 5
  uint32_t texCoord2Header;      // 6: set by the vertex-format cache reset
  uint32_t texCoord4Header;      // 7
  uint32_t vertex4Header;        // 8
  uint32_t edgeFlagReset[2];     // 9, 10
  uint32_t word11;
  uint32_t beginWords[2 * DSM_BEGIN_MODES]; // 12-31: {header, mode} per GL mode
  uint32_t endSequence[6];       // 32-37

  // 2. The command stream.
  uint32_t *cmdWritePtr;
  uint32_t *cmdStart;
  uint32_t cmdBufferSize;

  // 3. Register-window bases, written by the kernel module when it creates
  // the kernel context (kernel tokens; never dereferenced here).
  uintptr_t auxWindowBase;
  uintptr_t registerBase;
  uintptr_t framebufferBase;

  // 4. Device description and kernel channel.
  uint32_t deviceBuffers;
  uint32_t deviceFlags;
  uint32_t optionWord;
  uint32_t dirtyGroups;
  HDC hdc;
  uint32_t kernelContext;
  uint32_t *cmdBuffers[2];
  uint32_t maxDrawableWidth;
  uint32_t maxDrawableHeight;
  uint32_t stateOptions;
  uint32_t spanLimit;
  // Written by the kernel's window copy at every lock of a drawing command.
  int32_t windowX, windowY, windowWidth, windowHeight;
  // The window's clip rectangles; 0 while the window shows nothing. The
  // device module starts it at 1 (the board clips to the rectangles).
  uint32_t clipRectCount;
  int32_t spanWindowWidth, spanWindowHeight;
  // Deferred-validation dirty words.
  uint32_t geometryDirtyA, geometryDirtyB;
  uint32_t rasterDirtyKinds, fragmentDirtyKinds, pixelDirtyKinds, bufferDirtyKinds;
  uint32_t textureDirtyWord;

  // 5. Register shadows, access mode, buffer words, selection words.
  uint32_t rasterControl;     // 0xCB0008
  uint32_t dcRasterControl;   // 0xCB0008 for device-coordinate primitives
  uint32_t pipelineControl;   // 0xCB0010
  uint32_t rasterModeWord;    // 0xCB0038
  uint32_t primitiveControl;  // 0xE0040C
  uint32_t fragmentControl;   // 0xE00404
  uint32_t fogControl;        // 0xE00408
  uint32_t gpPolygonControl;  // 0xEE231C
  uint32_t alphaControl;      // 0xD21128
  uint32_t blendControl;      // 0xD21110
  uint32_t depthControl;      // 0xD21120
  uint32_t stencilControl;    // 0xD21124
  uint32_t writeEnableWord;   // 0xA00858
  uint32_t writeLaneSelect;   // 0xA4303C
  uint32_t readLaneSelect;    // 0xAA0408
  uint32_t drawBufferWord;    // bits 12-15 buffer select, 16-21 buffer format code
  uint32_t readBufferWord;
  uint32_t drawBufferEnable;  // 0 while the draw buffer is GL_NONE
  int32_t accessMode;         // -1 unknown
  uint32_t accessModeWorkingWord;
  // The vertex-format select packet: register word, its two data words and
  // the trailing word.
  uint32_t formatSelectRegister;
  uint32_t formatSelectData;
  uint32_t formatSelectSecond;
  uint32_t formatSelectTrailer;
  // The material components the colour material tracks per face (1 ambient,
  // 2 diffuse, 4 specular, 8 emission; 3 ambient and diffuse).
  uint32_t frontColorMaterialBits;
  uint32_t backColorMaterialBits;
  uint32_t overlayPlaneMask;
  uint32_t overlayIndexMask;
  uint32_t overlayFrontSelect;
  uint32_t clearColourWord, clearIndexWord, clearDepthWord, clearStencilWord;
  int32_t register800068Word; // -2 - bits 16-23 of the register read at initialisation
  uint32_t stateMarkers[2];   // 0xAAAAAAAA, 0x33333333
  uint32_t blendAlphaActive;
  uint32_t destAlphaMask;
  uint32_t lineModeClasses;
  // The raster notifications' shadows: 0xD01200, and the line width and
  // point size the board draws (kept while smoothing sends smaller ones).
  uint32_t lineStippleControl;
  float lineWidthValue;
  float pointSizeValue;
  uint32_t vpcWords[3];        // 0xEE23C0-0xEE23C8, untextured primitives
  uint32_t textureVpcWords[3]; // the same for textured primitives
  uint32_t planeKind;          // 1 main plane, 2 overlay
  uint32_t remf, rmmf, vdf, bfdFront, bfdBack;
  uint32_t remfChanged, rmmfChanged, vdfChanged, bfdFrontChanged, bfdBackChanged;
  uint32_t rasterizerInvalidation;
  uint32_t currentClass;

  // 6. The pixel-format copy and the colour-mode words.
  uint8_t doubleBuffer;
  uint8_t stereo;
  uint32_t colourBits;
  uint32_t redBits, greenBits, blueBits, alphaBits;
  uint32_t accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
  uint32_t depthBits;
  uint32_t stencilBits;
  uint32_t auxBuffers;
  uint32_t colourMode;
  uint32_t depthMax;
  uint32_t colourMask;
  uint32_t fbFormatCode;       // register 0xCC1000
  uint32_t fbPixelFormatIndex;
  uint32_t colourFormatWord;
  float accumMax[4];           // alpha, red, green, blue

  // 7. Software fragment and span state, texture-handle cache, rasterizers.
  DsmFragmentState fragment;
  DsmSpanContext span;
  uint32_t softwareTexturing; // bit 0: the bound texture is applied in software
  DsmTextureUnit textureUnit;
  DsmTextureShadows textureShadows;
  void *pixelSpanBuffers[2];   // the pixel paths' own, class 2
  PixelStageChain pixelChains[DSM_PIXEL_CLASSES]; // read, copy, draw, bitmap
  // The byte sizes of the two pixelSpanBuffers (they only grow), the raster
  // colour index of the running operation and the frame-buffer side's
  // format/type mask.
  uint32_t stageBufferSize[2];
  int32_t pixelRasterIndex;
  uint32_t fbFormatMask;
  DsmTextureHandleNode *cachedTextureNode;
  DsmTextureHandleNode *secondTextureNode;
  DsmRasterizerRow rasterizerTable[DSM_RASTERIZER_ROWS];
  DsmClassSelectionMasks classSelectionMasks[DSM_SELECTION_CLASSES];
  DsmTexRasterWork texRaster;

  // 8. Occlusion result, current-attribute shadow, vertex-format cache.
  uint32_t occlusionResult;
  float shadowColour[4];
  float shadowIndex;
  float shadowFrontIndexes[3];   // ambient, diffuse, specular colour indexes
  float shadowBackIndexes[3];
  float shadowMaterialAlpha[6]; // front/back ambient, front/back specular, front/back emission
  uint32_t loadedFormat;
  uint32_t packetWords;
  uint32_t dataAddress;
  uint32_t vertsPerPacket;
  DsmFormatCacheEntry formatCache[DSM_FORMAT_CACHE_ENTRIES];
  uint32_t blockOwner[DSM_FORMAT_BLOCKS];
  uint32_t nextBlock;
  void (*packedCopy)(GLuint format, GLuint vertexCount, GLuint wordsPerVertex, const GLuint *data);
  // The array-element table: the pointer-taking entries of the table copy
  // by attribute, size and client-array type (see dsm_vertex_arrays.h).
  OcmProc arrayElementTable[DSM_ARRAY_ELEMENT_ENTRIES];

  // 9. The context's copy of the per-vertex table.
  OcmProc immediateTable[OCM_VERTEX_ENTRIES];

  // 10. The text of the context's last configuration lookup
  // (vtCorvanDSM_lookupConfigValue): one per context, since contexts of
  // other threads and processes look values up at the same time.
  char configValue[DSM_CONFIG_VALUE_BYTES];

  // 11. Set once the kernel refused a submission and no longer knows the
  // context (deleted behind the driver's back): its work is dropped.
  uint32_t kernelContextLost;
};

static_assert(offsetof(DsmPrivateContext, beginWords) == 12 * 4);
static_assert(offsetof(DsmPrivateContext, endSequence) == 32 * 4);
static_assert(offsetof(DsmPrivateContext, cmdWritePtr) >= 38 * 4);
static_assert(sizeof(DsmFragmentState::ditherMatrix) == 16);
