// The attribute groups of the GL state, in the order they follow one another
// in OglContext. Together they form OglAttribState, the block the attribute
// stack saves and context copying copies group by group. Every group is
// pointer-free and keeps its exact size.
#pragma once

#include "ogl_texture.h"

#include <cstdint>

// enableWords: the word of each family, and the bits of every flag.
enum : int {
  OGL_ENABLE_WORD_CLIENT = 0,  // the six client-array flags
  OGL_ENABLE_WORD_LIGHTS = 1,  // GL_LIGHT0 .. GL_LIGHT7
  OGL_ENABLE_WORD_MAPS = 2,    // scissor test, evaluator maps, auto normal
  OGL_ENABLE_WORD_TRANSFORM = 3,
  OGL_ENABLE_WORD_FRAGMENT = 4,
  OGL_ENABLE_WORDS = 5,
};
// Word 0.
inline constexpr uint32_t OGL_ENABLE_VERTEX_ARRAY = 0x01;
inline constexpr uint32_t OGL_ENABLE_NORMAL_ARRAY = 0x02;
inline constexpr uint32_t OGL_ENABLE_COLOR_ARRAY = 0x04;
inline constexpr uint32_t OGL_ENABLE_INDEX_ARRAY = 0x08;
inline constexpr uint32_t OGL_ENABLE_TEXTURE_COORD_ARRAY = 0x10;
inline constexpr uint32_t OGL_ENABLE_EDGE_FLAG_ARRAY = 0x20;
// Word 2: GL_MAP1_* at bits 1-9, GL_MAP2_* at bits 10-18.
inline constexpr uint32_t OGL_ENABLE_SCISSOR_TEST = 0x1;
inline constexpr uint32_t OGL_ENABLE_MAP1_FIRST = 0x2;
inline constexpr uint32_t OGL_ENABLE_MAP2_FIRST = 0x400;
inline constexpr uint32_t OGL_ENABLE_AUTO_NORMAL = 0x80000;
// Word 3: GL_CLIP_PLANE0-5 at bits 2-7.
inline constexpr uint32_t OGL_ENABLE_NORMALIZE = 0x1;
inline constexpr uint32_t OGL_ENABLE_RESCALE_NORMAL = 0x2;
inline constexpr uint32_t OGL_ENABLE_CLIP_PLANE0 = 0x4;
inline constexpr uint32_t OGL_ENABLE_FOG = 0x100;
inline constexpr uint32_t OGL_ENABLE_COLOR_MATERIAL = 0x200;
inline constexpr uint32_t OGL_ENABLE_LIGHTING = 0x400;
inline constexpr uint32_t OGL_ENABLE_CULL_FACE = 0x800;
inline constexpr uint32_t OGL_ENABLE_TEXTURE_1D = 0x1000;
inline constexpr uint32_t OGL_ENABLE_TEXTURE_2D = 0x2000;
inline constexpr uint32_t OGL_ENABLE_TEXTURE_3D = 0x4000;
inline constexpr uint32_t OGL_ENABLE_TEXTURE_GEN_S = 0x8000;
inline constexpr uint32_t OGL_ENABLE_TEXTURE_GEN_T = 0x10000;
inline constexpr uint32_t OGL_ENABLE_TEXTURE_GEN_R = 0x20000;
inline constexpr uint32_t OGL_ENABLE_TEXTURE_GEN_Q = 0x40000;
// Word 4.
inline constexpr uint32_t OGL_ENABLE_POINT_SMOOTH = 0x1;
inline constexpr uint32_t OGL_ENABLE_LINE_SMOOTH = 0x2;
inline constexpr uint32_t OGL_ENABLE_LINE_STIPPLE = 0x4;
inline constexpr uint32_t OGL_ENABLE_POLYGON_SMOOTH = 0x8;
inline constexpr uint32_t OGL_ENABLE_POLYGON_STIPPLE = 0x10;
inline constexpr uint32_t OGL_ENABLE_POLYGON_OFFSET_POINT = 0x20;
inline constexpr uint32_t OGL_ENABLE_POLYGON_OFFSET_LINE = 0x40;
inline constexpr uint32_t OGL_ENABLE_POLYGON_OFFSET_FILL = 0x80;
inline constexpr uint32_t OGL_ENABLE_ALPHA_TEST = 0x100;
inline constexpr uint32_t OGL_ENABLE_BLEND = 0x200;
inline constexpr uint32_t OGL_ENABLE_INDEX_LOGIC_OP = 0x400;
inline constexpr uint32_t OGL_ENABLE_COLOR_LOGIC_OP = 0x800;
inline constexpr uint32_t OGL_ENABLE_DITHER = 0x1000;
inline constexpr uint32_t OGL_ENABLE_DEPTH_TEST = 0x2000;
inline constexpr uint32_t OGL_ENABLE_STENCIL_TEST = 0x4000;
inline constexpr uint32_t OGL_ENABLE_OCCLUSION_TEST = 0x8000;

// GL_HINT_BIT.
struct OglHintAttrib {
  uint32_t perspectiveCorrectionHint;
  uint32_t pointSmoothHint;
  uint32_t lineSmoothHint;
  uint32_t polygonSmoothHint;
  uint32_t fogHint;
  uint32_t generateMipmapHint;
  uint32_t reservedHint;
};
static_assert(sizeof(OglHintAttrib) == 7 * 4);

// GL_CURRENT_BIT, with the raster position.
struct OglCurrentAttrib {
  float currentNormal[3];
  float currentColor[4];
  float currentIndex; // kept as given: rounded where it is drawn
  float currentTextureCoords[4];
  uint8_t currentRasterPositionValid;
  float currentRasterPosition[4]; // window x, y, z and clip w
  float currentRasterDistance;
  float currentRasterColor[4];
  float currentRasterIndex;
  float currentRasterTextureCoords[4];
  uint8_t edgeFlag;
};
static_assert(sizeof(OglCurrentAttrib) == 28 * 4);

// GL_EVAL_BIT: the evaluator grids.
struct OglGridAxis {
  float start, end;
  int32_t segments;
};
struct OglEvalAttrib {
  OglGridAxis map1Grid;
  OglGridAxis map2GridU;
  OglGridAxis map2GridV;
};
static_assert(sizeof(OglEvalAttrib) == 9 * 4);

// GL_TRANSFORM_BIT.
struct OglTransformAttrib {
  uint32_t matrixMode;
  float clipPlanes[6][4];
};
static_assert(sizeof(OglTransformAttrib) == 25 * 4);

// GL_VIEWPORT_BIT.
struct OglViewportAttrib {
  int32_t viewport[4]; // x, y, width, height
  float depthRange[2]; // near, far
};
static_assert(sizeof(OglViewportAttrib) == 6 * 4);

// GL_PIXEL_MODE_BIT: read buffer, pixel transfer and zoom.
struct OglPixelModeAttrib {
  uint32_t resolvedReadBuffer;
  uint32_t readBuffer;
  uint8_t mapColor;
  uint8_t mapStencil;
  int32_t indexShift;
  int32_t indexOffset;
  float redScale, redBias;
  float greenScale, greenBias;
  float blueScale, blueBias;
  float alphaScale, alphaBias;
  float depthScale, depthBias;
  float zoomX, zoomY;
  uint32_t pixelTransferActive; // one bit per transfer operation that is not the identity
  uint32_t pixelZoomActive;     // bit 0: a zoom factor differs from 1
};
static_assert(sizeof(OglPixelModeAttrib) == 19 * 4);

// GL_LINE_BIT.
struct OglLineAttrib {
  float lineWidth;
  uint16_t lineStipplePattern;
  int32_t lineStippleRepeat;
};
static_assert(sizeof(OglLineAttrib) == 3 * 4);

// GL_POINT_BIT.
struct OglPointAttrib {
  float pointSize;
};
static_assert(sizeof(OglPointAttrib) == 4);

// GL_POLYGON_BIT.
struct OglPolygonAttrib {
  uint32_t cullFaceMode;
  uint32_t frontFace;
  uint32_t polygonMode[2]; // front, back
  float polygonOffsetFactor;
  float polygonOffsetUnits;
};
static_assert(sizeof(OglPolygonAttrib) == 6 * 4);

// GL_POLYGON_STIPPLE_BIT: 32 rows of 32 bits, row 0 first.
struct OglPolygonStippleAttrib {
  uint32_t polygonStipple[32];
};
static_assert(sizeof(OglPolygonStippleAttrib) == 32 * 4);

// GL_TEXTURE_BIT.
struct OglTexGenCoord {
  uint32_t textureGenMode;
  float eyePlane[4];
  float objectPlane[4];
};
struct OglTextureAttrib {
  OglTexGenCoord texGen[4]; // S, T, R, Q
  OglTextureParams textureParams[OGL_TEXTURE_TARGETS];
  uint32_t textureEnvMode;
  float textureEnvColor[4];
  uint32_t textureLightingMode;
};
static_assert(sizeof(OglTextureAttrib) == 81 * 4);

// GL_LIGHTING_BIT.
struct OglMaterial {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float emission[4];
  float shininess;
  float colorIndexes[3]; // ambient, diffuse, specular
};
struct OglLight {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float position[4];
  float constantAttenuation;
  float linearAttenuation;
  float quadraticAttenuation;
  float spotDirection[3];
  float spotExponent;
  float spotCutoff;
};
struct OglLightingAttrib {
  uint32_t shadeModel;
  uint32_t colorMaterialParameter;
  uint32_t colorMaterialFace;
  OglMaterial materials[2]; // front, back
  float lightModelAmbient[4];
  uint8_t lightModelLocalViewer;
  uint8_t lightModelTwoSide;
  OglLight lights[8];
};
static_assert(sizeof(OglMaterial) == 20 * 4);
static_assert(sizeof(OglLight) == 24 * 4);
static_assert(sizeof(OglLightingAttrib) == 240 * 4);

// GL_FOG_BIT.
struct OglFogAttrib {
  uint32_t fogMode;
  float fogColor[4];
  float fogIndex;
  float fogDensity;
  float fogStart;
  float fogEnd;
};
static_assert(sizeof(OglFogAttrib) == 9 * 4);

// GL_SCISSOR_BIT.
struct OglScissorAttrib {
  int32_t scissorBox[4];
};
static_assert(sizeof(OglScissorAttrib) == 4 * 4);

// GL_STENCIL_BUFFER_BIT.
struct OglStencilBufferAttrib {
  uint32_t stencilFunc;
  uint32_t stencilValueMask;
  int32_t stencilRef;
  uint32_t stencilFail;
  uint32_t stencilPassDepthFail;
  uint32_t stencilPassDepthPass;
  uint32_t stencilClearValue;
  uint32_t stencilWritemask;
};
static_assert(sizeof(OglStencilBufferAttrib) == 8 * 4);

// GL_DEPTH_BUFFER_BIT.
struct OglDepthBufferAttrib {
  uint32_t depthFunc;
  float depthClearValue;
  uint8_t depthWritemask; // in a 32-bit slot
};
static_assert(sizeof(OglDepthBufferAttrib) == 3 * 4);

// GL_COLOR_BUFFER_BIT.
struct OglColorBufferAttrib {
  uint32_t resolvedDrawBuffer;
  uint32_t drawBuffer;
  uint32_t alphaTestFunc;
  float alphaTestRef;
  uint32_t blendSrc;
  uint32_t blendDst;
  uint32_t logicOpMode;
  float colorClearValue[4];
  uint8_t colorWritemask[4]; // red, blue, green, alpha: readers take the bytes by position
  uint32_t indexClearValue;
  uint32_t indexWritemask;
};
static_assert(sizeof(OglColorBufferAttrib) == 14 * 4);

// GL_ACCUM_BUFFER_BIT.
struct OglAccumBufferAttrib {
  float accumClearValue[4];
};
static_assert(sizeof(OglAccumBufferAttrib) == 4 * 4);

// The members of the attribute block, in record order. OglContext holds them
// at its start (after the head marker) and OglAttribState, the copy an
// attribute-stack entry keeps, holds the same members alone.
#define OGL_ATTRIB_STATE_MEMBERS           \
  uint32_t enableWords[OGL_ENABLE_WORDS];  \
  OglHintAttrib hint;                      \
  uint32_t listBase;                       \
  OglCurrentAttrib current;                \
  OglEvalAttrib eval;                      \
  OglTransformAttrib transform;            \
  OglViewportAttrib viewport;              \
  OglPixelModeAttrib pixelMode;            \
  OglLineAttrib line;                      \
  OglPointAttrib point;                    \
  OglPolygonAttrib polygon;                \
  OglPolygonStippleAttrib polygonStipple;  \
  OglTextureAttrib texture;                \
  OglLightingAttrib lighting;              \
  OglFogAttrib fog;                        \
  OglScissorAttrib scissor;                \
  OglStencilBufferAttrib stencil;          \
  OglDepthBufferAttrib depth;              \
  OglColorBufferAttrib colorBuffer;        \
  OglAccumBufferAttrib accum;

struct OglAttribState {
  OGL_ATTRIB_STATE_MEMBERS
};
static_assert(sizeof(OglAttribState) == 505 * 4);
