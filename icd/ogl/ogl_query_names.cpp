// glGetBooleanv, glGetIntegerv, glGetFloatv and glGetDoublev: one table of
// every state name with its value class, count and source, and the one
// fetch that all four entries share.
#include "ogl/ogl_queries.h"

#include "dlm_compile.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_query_values.h"
#include "pcm_services.h"

#include <GL/glext.h>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

// Raw values of a name computed rather than read from one field; at most 16.
using Fetch = void (*)(const GlobContextRecord *record, void *values);

// One row per state name. The values come from one of three sources, tried in this order by
// vtOgl_getValues: the constant, the fetch function, then the field at offset. A row that sets
// none of them would read the start of OglContext, so rows are built through the macros below.
struct QueryName {
  GLenum pname;
  // Sets both the conversion and the width of the raw values: a boolean is one byte, the other
  // classes take four bytes per value.
  OglValueClass valueClass;
  // How many values are copied and converted. Sixteen four-byte values are the limit, as they fill
  // the buffer in vtOgl_getValues.
  uint8_t count;
  bool sync;            // the vertex pipeline's buffered values first
  size_t offset;        // the field in OglContext, when fetch and constant are unused
  Fetch fetch;          // else the values come from here
  int32_t constant[2];  // an implementation limit (fetch null, isConstant set)
  bool isConstant;
};

constexpr OglValueClass B = OGL_VALUE_BOOLEAN, I = OGL_VALUE_INTEGER, F = OGL_VALUE_FLOAT,
                        N = OGL_VALUE_NORMALIZED;

// The member must match the class: one byte each for B, four bytes each for the rest, with all
// count values next to each other. Nothing checks this at compile time, because only the offset is
// kept.
#define FIELD(pname, cls, count, member) {pname, cls, count, false, offsetof(OglContext, member), nullptr, {}, false}
// For current values that the vertex pipeline may still hold in its own buffers. Reading such a
// name costs a sync first.
#define SYNCED(pname, cls, count, member) {pname, cls, count, true, offsetof(OglContext, member), nullptr, {}, false}
// For values that are computed, reached through a pointer, or not laid out in the order the query
// answers in.
#define FETCH(pname, cls, count, fn) {pname, cls, count, false, 0, fn, {}, false}
// Limits are of the integer class. The second slot is filled with 0 and not read, since the count
// is 1.
#define LIMIT(pname, value) {pname, I, 1, false, 0, nullptr, {value, 0}, true}
#define LIMIT2(pname, a, b) {pname, I, 2, false, 0, nullptr, {a, b}, true}

// The number of integers listed must equal the count of the row that uses the fetch; with fewer,
// the rest of the answer would be the zeros of the caller's buffer.
void putInts(void *values, std::initializer_list<int32_t> ints) {
  std::memcpy(values, ints.begin(), ints.size() * 4);
}
void putFloats(void *values, std::initializer_list<float> floats) {
  std::memcpy(values, floats.begin(), floats.size() * 4);
}
// Without a device context a value-initialised static is returned, so the limit fetches below can
// read their fields without a null test.
const DsmPublicContext &device(const GlobContextRecord *record) {
  static const DsmPublicContext none{};
  return record->dsmPublicContext ? *record->dsmPublicContext : none;
}

// Writes a single byte, the width of the boolean class, and answers the opposite of GL_RGBA_MODE.
void indexMode(const GlobContextRecord *r, void *v) { *static_cast<uint8_t *>(v) = !r->oglContext->rgbaMode; }
// The record keeps red, blue, green, alpha; the query answers in RGBA order.
void colorWritemask(const GlobContextRecord *r, void *v) {
  const uint8_t *m = r->oglContext->colorBuffer.colorWritemask;
  // Entries 1 and 2 change places. A mask stored as {1, 0, 1, 0}, with red and green on, is
  // answered as {1, 1, 0, 0}.
  const uint8_t rgba[4] = {m[0], m[2], m[1], m[3]};
  std::memcpy(v, rgba, 4);
}
void stipplePattern(const GlobContextRecord *r, void *v) {
  // Converted to a full 32-bit integer, the width in which the integer class is read back.
  putInts(v, {int32_t(r->oglContext->line.lineStipplePattern)});
}
// The clear index is unsigned: widened as such before the float rules.
void indexClearValue(const GlobContextRecord *r, void *v) {
  putFloats(v, {float(double(r->oglContext->colorBuffer.indexClearValue))});
}
void listState(const GlobContextRecord *, void *v, bool wantMode) {
  uint32_t name = 0;
  GLenum mode = 0;
  // Any nonzero result sets both values to 0, so GL_LIST_MODE and GL_LIST_INDEX answer 0 whatever
  // the call may have left in them.
  if (vtDlm_getCompileState(&name, &mode) != 0) name = mode = 0;
  putInts(v, {int32_t(wantMode ? mode : name)});
}
void listMode(const GlobContextRecord *r, void *v) { listState(r, v, true); }
void listIndex(const GlobContextRecord *r, void *v) { listState(r, v, false); }
// The parameter is the slot in boundTextures: 0 for GL_TEXTURE_BINDING_1D and 1 for
// GL_TEXTURE_BINDING_2D. An empty slot answers texture name 0.
template <int target> void textureBinding(const GlobContextRecord *r, void *v) {
  const OglTextureObject *bound = r->oglContext->boundTextures[target];
  putInts(v, {int32_t(bound ? bound->params.name : 0)});
}
// Reading the result resets the device's.
void occlusionResult(const GlobContextRecord *r, void *v) {
  // Starts at 0 so that the query answers false if the device writes nothing.
  uint8_t result = 0;
  // Because of that reset the call must be made once per query. This holds as only the fetch of
  // the matching row runs.
  vtOgl_callDevice(r, &DsmPublicContext::getOcclusionResult, &result);
  *static_cast<uint8_t *>(v) = result;
}
// The lower end is fixed at 1.0; only the upper end comes from the device.
void pointSizeRange(const GlobContextRecord *r, void *v) { putFloats(v, {1.0f, float(device(r).pointSizeMax)}); }
void pointSizeGranularity(const GlobContextRecord *r, void *v) {
  putFloats(v, {float(device(r).pointSizeGranularity)});
}
// Built like the point size range: from 1.0 up to the device's maximum.
void lineWidthRange(const GlobContextRecord *r, void *v) { putFloats(v, {1.0f, float(device(r).lineWidthMax)}); }
void lineWidthGranularity(const GlobContextRecord *r, void *v) {
  putFloats(v, {float(device(r).lineWidthGranularity)});
}
void maxTextureSize(const GlobContextRecord *r, void *v) { putInts(v, {int32_t(device(r).maxTextureSize)}); }
// The matrix is reached through a pointer to the top of its stack, so no fixed offset in
// OglContext could name it. The 64 bytes are 16 floats and fill the caller's buffer completely.
// The matrix sits one member deeper here than in the two stacks below.
void modelviewMatrix(const GlobContextRecord *r, void *v) { std::memcpy(v, r->oglContext->modelviewTop->matrix.m, 64); }
void projectionMatrix(const GlobContextRecord *r, void *v) { std::memcpy(v, r->oglContext->projectionTop->m, 64); }
void textureMatrix(const GlobContextRecord *r, void *v) { std::memcpy(v, r->oglContext->textureTop->m, 64); }

// Relies on GL numbering the ten size names in the order of the maps, so that name and array index
// grow together: i = 2 pairs the third name with pixelMaps[2].
#define PIXEL_MAP_SIZE(i) FIELD(GL_PIXEL_MAP_I_TO_I_SIZE + i, I, 1, pixelMaps[i].size)
// Expands to three rows: type, stride and count. The prefix is pasted into the first two names,
// while the name of the count is passed in whole. Arrays that have a size get it from a row of
// their own, and the edge flag array, which has no type row, is written out by hand.
#define ARRAY_STATE(prefix, member, countName)                                   \
  FIELD(GL_##prefix##_ARRAY_TYPE, I, 1, vertexArrays.member.type),               \
      FIELD(GL_##prefix##_ARRAY_STRIDE, I, 1, vertexArrays.member.stride),       \
      FIELD(countName, I, 1, vertexArrays.member.count)

// The class column decides how a row is read, not the heading above it: the two colour index
// values stand among the integers but are of the float class. A search takes the first match, so a
// second row for the same name would never be reached. Names that glIsEnabled knows are answered
// before this table is searched.
const QueryName kNames[] = {
    // Boolean class.
    FIELD(GL_CURRENT_RASTER_POSITION_VALID, B, 1, current.currentRasterPositionValid),
    SYNCED(GL_EDGE_FLAG, B, 1, current.edgeFlag),
    FIELD(GL_LIGHT_MODEL_LOCAL_VIEWER, B, 1, lighting.lightModelLocalViewer),
    FIELD(GL_LIGHT_MODEL_TWO_SIDE, B, 1, lighting.lightModelTwoSide),
    FIELD(GL_DEPTH_WRITEMASK, B, 1, depth.depthWritemask),
    FETCH(GL_COLOR_WRITEMASK, B, 4, colorWritemask),
    FIELD(GL_RGBA_MODE, B, 1, rgbaMode),
    FETCH(GL_INDEX_MODE, B, 1, indexMode),
    FIELD(GL_DOUBLEBUFFER, B, 1, doubleBuffer),
    FIELD(GL_STEREO, B, 1, stereo),
    FIELD(GL_UNPACK_SWAP_BYTES, B, 1, pixelStore.unpack.swapBytes),
    FIELD(GL_UNPACK_LSB_FIRST, B, 1, pixelStore.unpack.lsbFirst),
    FIELD(GL_PACK_SWAP_BYTES, B, 1, pixelStore.pack.swapBytes),
    FIELD(GL_PACK_LSB_FIRST, B, 1, pixelStore.pack.lsbFirst),
    FIELD(GL_MAP_COLOR, B, 1, pixelMode.mapColor),
    FIELD(GL_MAP_STENCIL, B, 1, pixelMode.mapStencil),
    FETCH(0x8166, B, 1, occlusionResult),
    FETCH(0x816F, B, 1, occlusionResult),

    // Integer class.
    SYNCED(GL_CURRENT_INDEX, F, 1, current.currentIndex),
    FIELD(GL_CURRENT_RASTER_INDEX, F, 1, current.currentRasterIndex),
    FETCH(GL_LINE_STIPPLE_PATTERN, I, 1, stipplePattern),
    FIELD(GL_LINE_STIPPLE_REPEAT, I, 1, line.lineStippleRepeat),
    FIELD(GL_LIST_BASE, I, 1, listBase),
    FETCH(GL_LIST_MODE, I, 1, listMode),
    FETCH(GL_LIST_INDEX, I, 1, listIndex),
    FIELD(GL_POLYGON_MODE, I, 2, polygon.polygonMode),
    FIELD(GL_CULL_FACE_MODE, I, 1, polygon.cullFaceMode),
    FIELD(GL_FRONT_FACE, I, 1, polygon.frontFace),
    FIELD(GL_SHADE_MODEL, I, 1, lighting.shadeModel),
    FIELD(GL_COLOR_MATERIAL_FACE, I, 1, lighting.colorMaterialFace),
    FIELD(GL_COLOR_MATERIAL_PARAMETER, I, 1, lighting.colorMaterialParameter),
    FIELD(GL_FOG_MODE, I, 1, fog.fogMode),
    FIELD(GL_DEPTH_FUNC, I, 1, depth.depthFunc),
    FIELD(GL_STENCIL_CLEAR_VALUE, I, 1, stencil.stencilClearValue),
    FIELD(GL_STENCIL_FUNC, I, 1, stencil.stencilFunc),
    FIELD(GL_STENCIL_VALUE_MASK, I, 1, stencil.stencilValueMask),
    FIELD(GL_STENCIL_FAIL, I, 1, stencil.stencilFail),
    FIELD(GL_STENCIL_PASS_DEPTH_FAIL, I, 1, stencil.stencilPassDepthFail),
    FIELD(GL_STENCIL_PASS_DEPTH_PASS, I, 1, stencil.stencilPassDepthPass),
    FIELD(GL_STENCIL_REF, I, 1, stencil.stencilRef),
    FIELD(GL_STENCIL_WRITEMASK, I, 1, stencil.stencilWritemask),
    FIELD(GL_MATRIX_MODE, I, 1, transform.matrixMode),
    FIELD(GL_VIEWPORT, I, 4, viewport.viewport),
    FIELD(GL_MODELVIEW_STACK_DEPTH, I, 1, modelviewStackDepth),
    FIELD(GL_PROJECTION_STACK_DEPTH, I, 1, projectionStackDepth),
    FIELD(GL_TEXTURE_STACK_DEPTH, I, 1, textureStackDepth),
    FIELD(GL_ATTRIB_STACK_DEPTH, I, 1, attribStackDepth),
    FIELD(GL_CLIENT_ATTRIB_STACK_DEPTH, I, 1, clientAttribStackDepth),
    FIELD(GL_ALPHA_TEST_FUNC, I, 1, colorBuffer.alphaTestFunc),
    FIELD(GL_BLEND_SRC, I, 1, colorBuffer.blendSrc),
    FIELD(GL_BLEND_DST, I, 1, colorBuffer.blendDst),
    FIELD(GL_LOGIC_OP_MODE, I, 1, colorBuffer.logicOpMode),
    FIELD(GL_AUX_BUFFERS, I, 1, auxBuffers),
    FIELD(GL_DRAW_BUFFER, I, 1, colorBuffer.drawBuffer),
    FIELD(GL_READ_BUFFER, I, 1, pixelMode.readBuffer),
    FIELD(GL_SCISSOR_BOX, I, 4, scissor.scissorBox),
    FIELD(GL_INDEX_WRITEMASK, I, 1, colorBuffer.indexWritemask),
    FIELD(GL_RENDER_MODE, I, 1, renderMode),
    FIELD(GL_PERSPECTIVE_CORRECTION_HINT, I, 1, hint.perspectiveCorrectionHint),
    FIELD(GL_POINT_SMOOTH_HINT, I, 1, hint.pointSmoothHint),
    FIELD(GL_LINE_SMOOTH_HINT, I, 1, hint.lineSmoothHint),
    FIELD(GL_POLYGON_SMOOTH_HINT, I, 1, hint.polygonSmoothHint),
    FIELD(GL_FOG_HINT, I, 1, hint.fogHint),
    FIELD(OGL_GENERATE_MIPMAP_HINT, I, 1, hint.generateMipmapHint),
    PIXEL_MAP_SIZE(0), PIXEL_MAP_SIZE(1), PIXEL_MAP_SIZE(2), PIXEL_MAP_SIZE(3), PIXEL_MAP_SIZE(4),
    PIXEL_MAP_SIZE(5), PIXEL_MAP_SIZE(6), PIXEL_MAP_SIZE(7), PIXEL_MAP_SIZE(8), PIXEL_MAP_SIZE(9),
    FIELD(GL_UNPACK_ROW_LENGTH, I, 1, pixelStore.unpack.rowLength),
    FIELD(GL_UNPACK_SKIP_ROWS, I, 1, pixelStore.unpack.skipRows),
    FIELD(GL_UNPACK_SKIP_PIXELS, I, 1, pixelStore.unpack.skipPixels),
    FIELD(GL_UNPACK_ALIGNMENT, I, 1, pixelStore.unpack.alignment),
    FIELD(GL_PACK_ROW_LENGTH, I, 1, pixelStore.pack.rowLength),
    FIELD(GL_PACK_SKIP_ROWS, I, 1, pixelStore.pack.skipRows),
    FIELD(GL_PACK_SKIP_PIXELS, I, 1, pixelStore.pack.skipPixels),
    FIELD(GL_PACK_ALIGNMENT, I, 1, pixelStore.pack.alignment),
    FIELD(0x806B, I, 1, pixelStore.pack.skipImages),
    FIELD(0x806C, I, 1, pixelStore.pack.imageHeight),
    FIELD(0x806D, I, 1, pixelStore.unpack.skipImages),
    FIELD(0x806E, I, 1, pixelStore.unpack.imageHeight),
    FIELD(GL_INDEX_SHIFT, I, 1, pixelMode.indexShift),
    FIELD(GL_INDEX_OFFSET, I, 1, pixelMode.indexOffset),
    FIELD(GL_RED_BITS, I, 1, redBits),
    FIELD(GL_GREEN_BITS, I, 1, greenBits),
    FIELD(GL_BLUE_BITS, I, 1, blueBits),
    FIELD(GL_ALPHA_BITS, I, 1, alphaBits),
    FIELD(GL_INDEX_BITS, I, 1, indexBits),
    FIELD(GL_DEPTH_BITS, I, 1, depthBits),
    FIELD(GL_STENCIL_BITS, I, 1, stencilBits),
    FIELD(GL_ACCUM_RED_BITS, I, 1, accumRedBits),
    FIELD(GL_ACCUM_GREEN_BITS, I, 1, accumGreenBits),
    FIELD(GL_ACCUM_BLUE_BITS, I, 1, accumBlueBits),
    FIELD(GL_ACCUM_ALPHA_BITS, I, 1, accumAlphaBits),
    FIELD(GL_NAME_STACK_DEPTH, I, 1, nameStackDepth),
    FIELD(GL_MAP1_GRID_SEGMENTS, I, 1, eval.map1Grid.segments),
    FETCH(GL_MAP2_GRID_SEGMENTS, I, 2,
          [](const GlobContextRecord *r, void *v) {
            // The two segment counts live in separate structures, so one offset with a count of 2
            // could not cover them.
            const OglEvalAttrib &e = r->oglContext->eval;
            putInts(v, {e.map2GridU.segments, e.map2GridV.segments});
          }),
    FIELD(GL_FEEDBACK_BUFFER_SIZE, I, 1, feedbackBufferSize),
    FIELD(GL_FEEDBACK_BUFFER_TYPE, I, 1, feedbackBufferType),
    FIELD(GL_SELECTION_BUFFER_SIZE, I, 1, selectionBufferSize),
    FIELD(GL_VERTEX_ARRAY_SIZE, I, 1, vertexArrays.vertexPointer.size),
    ARRAY_STATE(VERTEX, vertexPointer, 0x807D),
    ARRAY_STATE(NORMAL, normalPointer, 0x8080),
    FIELD(GL_COLOR_ARRAY_SIZE, I, 1, vertexArrays.colorPointer.size),
    ARRAY_STATE(COLOR, colorPointer, 0x8084),
    ARRAY_STATE(INDEX, indexPointer, 0x8087),
    FIELD(GL_TEXTURE_COORD_ARRAY_SIZE, I, 1, vertexArrays.texCoordPointer.size),
    ARRAY_STATE(TEXTURE_COORD, texCoordPointer, 0x808B),
    FIELD(GL_EDGE_FLAG_ARRAY_STRIDE, I, 1, vertexArrays.edgeFlagPointer.stride),
    FIELD(0x808D, I, 1, vertexArrays.edgeFlagPointer.count),
    FETCH(GL_TEXTURE_BINDING_1D, I, 1, textureBinding<0>),
    FETCH(GL_TEXTURE_BINDING_2D, I, 1, textureBinding<1>),
    FETCH(0x806A, I, 1, textureBinding<2>),
    FETCH(GL_MAX_TEXTURE_SIZE, I, 1, maxTextureSize),

    // Float class.
    SYNCED(GL_CURRENT_TEXTURE_COORDS, F, 4, current.currentTextureCoords),
    FIELD(GL_CURRENT_RASTER_TEXTURE_COORDS, F, 4, current.currentRasterTextureCoords),
    FIELD(GL_CURRENT_RASTER_POSITION, F, 4, current.currentRasterPosition),
    FIELD(GL_CURRENT_RASTER_DISTANCE, F, 1, current.currentRasterDistance),
    FIELD(GL_POINT_SIZE, F, 1, point.pointSize),
    FIELD(GL_LINE_WIDTH, F, 1, line.lineWidth),
    FIELD(GL_FOG_INDEX, F, 1, fog.fogIndex),
    FIELD(GL_FOG_DENSITY, F, 1, fog.fogDensity),
    FIELD(GL_FOG_START, F, 1, fog.fogStart),
    FIELD(GL_FOG_END, F, 1, fog.fogEnd),
    FIELD(GL_RED_SCALE, F, 1, pixelMode.redScale),
    FIELD(GL_RED_BIAS, F, 1, pixelMode.redBias),
    FIELD(GL_GREEN_SCALE, F, 1, pixelMode.greenScale),
    FIELD(GL_GREEN_BIAS, F, 1, pixelMode.greenBias),
    FIELD(GL_BLUE_SCALE, F, 1, pixelMode.blueScale),
    FIELD(GL_BLUE_BIAS, F, 1, pixelMode.blueBias),
    FIELD(GL_ALPHA_SCALE, F, 1, pixelMode.alphaScale),
    FIELD(GL_ALPHA_BIAS, F, 1, pixelMode.alphaBias),
    FIELD(GL_DEPTH_SCALE, F, 1, pixelMode.depthScale),
    FIELD(GL_DEPTH_BIAS, F, 1, pixelMode.depthBias),
    FIELD(GL_ZOOM_X, F, 1, pixelMode.zoomX),
    FIELD(GL_ZOOM_Y, F, 1, pixelMode.zoomY),
    FIELD(GL_MAP1_GRID_DOMAIN, F, 2, eval.map1Grid.start),
    FETCH(GL_MAP2_GRID_DOMAIN, F, 4,
          [](const GlobContextRecord *r, void *v) {
            // The answer is ordered u start, u end, v start, v end. The one-dimensional grid needs
            // no fetch: its row reads two floats beginning at start, so the end must directly
            // follow start in that structure.
            const OglEvalAttrib &e = r->oglContext->eval;
            putFloats(v, {e.map2GridU.start, e.map2GridU.end, e.map2GridV.start, e.map2GridV.end});
          }),
    FIELD(GL_POLYGON_OFFSET_FACTOR, F, 1, polygon.polygonOffsetFactor),
    FIELD(GL_POLYGON_OFFSET_UNITS, F, 1, polygon.polygonOffsetUnits),
    FETCH(GL_INDEX_CLEAR_VALUE, F, 1, indexClearValue),
    FETCH(GL_MODELVIEW_MATRIX, F, 16, modelviewMatrix),
    FETCH(GL_PROJECTION_MATRIX, F, 16, projectionMatrix),
    FETCH(GL_TEXTURE_MATRIX, F, 16, textureMatrix),
    FETCH(GL_POINT_SIZE_RANGE, F, 2, pointSizeRange),
    FETCH(GL_POINT_SIZE_GRANULARITY, F, 1, pointSizeGranularity),
    FETCH(GL_LINE_WIDTH_RANGE, F, 2, lineWidthRange),
    FETCH(GL_LINE_WIDTH_GRANULARITY, F, 1, lineWidthGranularity),

    // Normalised class.
    SYNCED(GL_CURRENT_COLOR, N, 4, current.currentColor),
    SYNCED(GL_CURRENT_NORMAL, N, 3, current.currentNormal),
    FIELD(GL_CURRENT_RASTER_COLOR, N, 4, current.currentRasterColor),
    FIELD(GL_LIGHT_MODEL_AMBIENT, N, 4, lighting.lightModelAmbient),
    FIELD(GL_FOG_COLOR, N, 4, fog.fogColor),
    FIELD(GL_DEPTH_RANGE, N, 2, viewport.depthRange),
    FIELD(GL_DEPTH_CLEAR_VALUE, N, 1, depth.depthClearValue),
    FIELD(GL_ACCUM_CLEAR_VALUE, N, 4, accum.accumClearValue),
    FIELD(GL_COLOR_CLEAR_VALUE, N, 4, colorBuffer.colorClearValue),
    FIELD(GL_ALPHA_TEST_REF, N, 1, colorBuffer.alphaTestRef), // an alpha value, mapped as colours are

    // Implementation limits.
    LIMIT(GL_MAX_LIST_NESTING, 64),
    LIMIT(GL_MAX_EVAL_ORDER, 30),
    LIMIT(GL_MAX_LIGHTS, 8),
    LIMIT(GL_MAX_CLIP_PLANES, 6),
    LIMIT(GL_MAX_PIXEL_MAP_TABLE, 65536),
    LIMIT(GL_MAX_ATTRIB_STACK_DEPTH, OGL_ATTRIB_STACK),
    LIMIT(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, OGL_CLIENT_ATTRIB_STACK),
    LIMIT(GL_MAX_MODELVIEW_STACK_DEPTH, OGL_MODELVIEW_STACK),
    LIMIT(GL_MAX_PROJECTION_STACK_DEPTH, OGL_PROJECTION_STACK),
    LIMIT(GL_MAX_TEXTURE_STACK_DEPTH, OGL_TEXTURE_STACK),
    LIMIT(GL_MAX_NAME_STACK_DEPTH, OGL_NAME_STACK),
    LIMIT2(GL_MAX_VIEWPORT_DIMS, 2048, 2048),
    LIMIT(GL_SUBPIXEL_BITS, 4),
    LIMIT(0x8073, 32768), // the 3-D texture extension's maximum size: a constant
};

// A plain scan from the top, whose cost grows with the position of the row. Null means an unknown
// name, which the caller reports as GL_INVALID_ENUM.
const QueryName *findName(GLenum pname) {
  for (const QueryName &row : kNames)
    if (row.pname == pname) return &row;
  return nullptr;
}

} // namespace

void vtOgl_getValues(GLenum pname, void *out, OglQueryType type) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  // A null destination ends the query without an error and before any fetch runs, so it can't use
  // up an occlusion result.
  if (!record || !out) return;
  // Every capability of glIsEnabled is a boolean name of its own.
  if (const OglCapability *cap = vtOgl_findCapability(pname)) {
    // Each capability is one bit in an array of words. With bit 5 and a word of 0x60, the shift
    // gives 3 and the mask leaves 1. The result is kept in one byte, as the boolean class expects.
    const uint8_t flag = (record->oglContext->enableWords[cap->word] >> cap->bit) & 1;
    return vtOgl_convertValues(OGL_VALUE_BOOLEAN, &flag, type, out, 1);
  }
  const QueryName *row = findName(pname);
  // An unknown name leaves the destination untouched.
  if (!row) return vtOgl_setError(GL_INVALID_ENUM);
  // This must happen before the copy below; otherwise the answer could be older than the last
  // glColor or glNormal call.
  if (row->sync) vtPcm_syncCurrentValues();
  // 64 bytes hold the largest answer, a matrix of 16 floats. The alignment allows the raw bytes to
  // be read as integers or floats, and the zeros cover values a fetch does not write.
  alignas(4) unsigned char values[64] = {};
  // The flag is tested first because a limit row has a null fetch and offset 0, just like a field
  // at the very start of OglContext. Its count can be at most 2, the size of the constant array.
  if (row->isConstant)
    std::memcpy(values, row->constant, 4 * row->count);
  else if (row->fetch)
    row->fetch(record, values);
  else
    std::memcpy(values, reinterpret_cast<const unsigned char *>(record->oglContext) + row->offset,
                row->valueClass == OGL_VALUE_BOOLEAN ? row->count : 4 * row->count);
  // All three sources end here, so the rules for turning a class into the caller's type are the
  // same whatever the origin of the values.
  vtOgl_convertValues(row->valueClass, values, type, out, row->count);
}

// The four entries differ only in the type tag, which must match the pointer passed with it: the
// pointer travels as void, and the tag alone tells the conversion how wide each written value is.
void vtOcm_glGetBooleanv(GLenum pname, GLboolean *params) { vtOgl_getValues(pname, params, OGL_QUERY_BOOLEAN); }
void vtOcm_glGetIntegerv(GLenum pname, GLint *params) { vtOgl_getValues(pname, params, OGL_QUERY_INTEGER); }
void vtOcm_glGetFloatv(GLenum pname, GLfloat *params) { vtOgl_getValues(pname, params, OGL_QUERY_FLOAT); }
void vtOcm_glGetDoublev(GLenum pname, GLdouble *params) { vtOgl_getValues(pname, params, OGL_QUERY_DOUBLE); }
