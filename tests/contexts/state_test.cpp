// The GL state of a new context: the initial values of every group laid
// out, the values that follow the pixel format, the command layer's maxima
// and buffer sets, and the teardown of the texture state that sharing
// contexts have in common.
#include "alloc_tracker.h"
#include "contexts/contexts_fixture.h"
#include "doubles/icd/test_heap.h"
#include "glob_entry_points.h"
#include "ocm_context.h"
#include "ogl/ogl_state.h"
#include "ogl_context.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <cstddef>
#include <functional>
#include <vector>

namespace contexts_test {
namespace {

// The pixel-format summary keeps its layout.
static_assert(sizeof(SumPixelFormat) == 56);
// The size alone would not notice two fields changing places, so offsets from the start to the end
// of the structure are pinned too.
static_assert(offsetof(SumPixelFormat, colorBits) == 4 && offsetof(SumPixelFormat, accumRedBits) == 24 &&
              offsetof(SumPixelFormat, depthBits) == 40 && offsetof(SumPixelFormat, layerPlane) == 52);

using Values = std::vector<double>;
// Everything is widened to double, which holds every float and 32-bit integer exactly, so rows of
// mixed types can be compared with plain equality. The caller must make sure that count elements
// really follow one another; the hints row starts at one field and reads seven.
template <typename T> Values values(const T *array, size_t count) { return Values(array, array + count); }

struct InitialValue {
  const char *what;
  std::function<Values(const OglContext &)> read;
  Values expected;
};

// Default state, for a double-buffered RGBA format with 8 stencil bits on a
// 640 x 480 window after the first bind.
const std::vector<InitialValue> &initialValues() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. Facts that are not numbers, such as a pointer being null or two pointers being equal,
  // are read as 1 or 0.
  static const std::vector<InitialValue> rows = {
      {"markers", [](const OglContext &o) { return Values{o.stateHeadMarker, o.stateTailMarker}; }, {1, 1}},
      {"enable words", [](const OglContext &o) { return values(o.enableWords, 5); }, {0, 0, 0, 0, 0x1000}},
      {"hints", [](const OglContext &o) { return values(&o.hint.perspectiveCorrectionHint, 7); },
       Values(7, GL_DONT_CARE)},
      {"list base, call depth", [](const OglContext &o) { return Values{double(o.listBase), double(o.callDepth)}; },
       {0, 0}},
      {"current normal, colour, index",
       [](const OglContext &o) {
         // Three normal components, four colour components and the index make the eight expected
         // numbers: normal (0, 0, 1), opaque white, index 1.
         Values v = values(o.current.currentNormal, 3);
         for (float c : o.current.currentColor) v.push_back(c);
         v.push_back(o.current.currentIndex);
         return v;
       },
       {0, 0, 1, 1, 1, 1, 1, 1}},
      {"current texture coords", [](const OglContext &o) { return values(o.current.currentTextureCoords, 4); },
       {0, 0, 0, 1}},
      {"raster position, valid, distance",
       [](const OglContext &o) {
         Values v = values(o.current.currentRasterPosition, 4);
         v.push_back(o.current.currentRasterPositionValid);
         v.push_back(o.current.currentRasterDistance);
         return v;
       },
       {0, 0, 0, 1, 1, 0}},
      {"raster colour, index, texture coords, edge flag",
       [](const OglContext &o) {
         // Four colour components, the index, four texture coordinates and the edge flag, ten
         // numbers in all. The fifth 1 is the index and the last one the edge flag.
         Values v = values(o.current.currentRasterColor, 4);
         v.push_back(o.current.currentRasterIndex);
         for (float t : o.current.currentRasterTextureCoords) v.push_back(t);
         v.push_back(o.current.edgeFlag);
         return v;
       },
       {1, 1, 1, 1, 1, 0, 0, 0, 1, 1}},
      {"evaluator grids", [](const OglContext &o) {
         return Values{o.eval.map1Grid.start, o.eval.map1Grid.end, double(o.eval.map1Grid.segments),
                       o.eval.map2GridU.start, o.eval.map2GridU.end, double(o.eval.map2GridU.segments),
                       o.eval.map2GridV.start, o.eval.map2GridV.end, double(o.eval.map2GridV.segments)};
       }, {0, 1, 1, 0, 1, 1, 0, 1, 1}},
      {"map1 vertex 4: components, order, domain, point",
       [](const OglContext &o) {
         // The maps are in the order of GL's target constants, counted from GL_MAP1_COLOR_4, so
         // GL_MAP1_VERTEX_4 is 8. Order 1 means a single control point, here the four floats 0, 0,
         // 0, 1.
         const OglMap1 &m = o.map1[8];
         Values v{double(m.components), double(m.order), m.uStart, m.uEnd};
         for (int i = 0; i < 4; ++i) v.push_back(m.points[i]);
         return v;
       },
       {4, 1, 0, 1, 0, 0, 0, 1}},
      {"map2 normal: components, orders, domains, point",
       [](const OglContext &o) {
         // Counted in the same way from GL_MAP2_COLOR_4, the normal map is 2. Its single control
         // point is the default normal (0, 0, 1).
         const OglMap2 &m = o.map2[2];
         return Values{double(m.components), double(m.uOrder), double(m.vOrder), m.uStart, m.uEnd, m.vStart,
                       m.vEnd, m.points[0], m.points[1], m.points[2]};
       },
       {3, 1, 1, 0, 1, 0, 1, 0, 0, 1}},
      {"matrix mode, clip plane 5", [](const OglContext &o) {
         Values v{double(o.transform.matrixMode)};
         for (float c : o.transform.clipPlanes[5]) v.push_back(c);
         return v;
       }, {GL_MODELVIEW, 0, 0, 0, 0}},
      {"matrix stacks: depths, tops at element 0",
       [](const OglContext &o) {
         // A depth of 1 goes with a top at element 0: these depths count the matrices in use,
         // while the attribute stacks further down start at 0 because they hold nothing yet.
         return Values{double(o.modelviewStackDepth), double(o.projectionStackDepth), double(o.textureStackDepth),
                       double(o.modelviewTop == &o.modelviewStack[0]), double(o.projectionTop == &o.projectionStack[0]),
                       double(o.textureTop == &o.textureStack[0])};
       },
       {1, 1, 1, 1, 1, 1}},
      {"modelview top: kind, m[0], m[5], m[12], uniform scale",
       [](const OglContext &o) {
         // In GL's column order m[0] and m[5] lie on the diagonal and m[12] is the x translation,
         // so 1, 1, 0 samples an identity matrix.
         const OglModelviewMatrix &t = *o.modelviewTop;
         return Values{double(t.matrix.kind), t.matrix.m[0], t.matrix.m[5], t.matrix.m[12], t.uniformScale};
       },
       {0x34, 1, 1, 0, 1}},
      {"viewport and depth range after the first bind",
       [](const OglContext &o) {
         // The width and height come from the window and are filled in at the first bind. Before
         // it all four numbers are 0, as the colour-index test checks.
         Values v = values(o.viewport.viewport, 4);
         v.push_back(o.viewport.depthRange[0]);
         v.push_back(o.viewport.depthRange[1]);
         return v;
       },
       {0, 0, 640, 480, 0, 1}},
      {"read buffer, resolved (double-buffered)",
       [](const OglContext &o) { return Values{double(o.pixelMode.readBuffer), double(o.pixelMode.resolvedReadBuffer)}; },
       {GL_BACK, GL_BACK_LEFT}},
      {"pixel transfer scales, biases, zoom, derived words",
       [](const OglContext &o) {
         // The two derived words at the end are 0 because the default scales, biases and zoom
         // change nothing; they have to agree with the plain values before them.
         const OglPixelModeAttrib &p = o.pixelMode;
         return Values{double(p.mapColor), double(p.mapStencil), double(p.indexShift), double(p.indexOffset),
                       p.redScale, p.redBias, p.alphaScale, p.depthScale, p.depthBias, p.zoomX, p.zoomY,
                       double(p.pixelTransferActive), double(p.pixelZoomActive)};
       },
       {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0}},
      {"line, point", [](const OglContext &o) {
         return Values{o.line.lineWidth, double(o.line.lineStipplePattern), double(o.line.lineStippleRepeat),
                       o.point.pointSize};
       }, {1, 0xFFFF, 1, 1}},
      {"polygon", [](const OglContext &o) {
         const OglPolygonAttrib &p = o.polygon;
         return Values{double(p.cullFaceMode), double(p.frontFace), double(p.polygonMode[0]), double(p.polygonMode[1]),
                       p.polygonOffsetFactor, p.polygonOffsetUnits};
       }, {GL_BACK, GL_CCW, GL_FILL, GL_FILL, 0, 0}},
      {"stipple rows 0 and 31", [](const OglContext &o) {
         return Values{double(o.polygonStipple.polygonStipple[0]), double(o.polygonStipple.polygonStipple[31])};
       }, {0xFFFFFFFFu, 0xFFFFFFFFu}},
      {"texture generation S eye plane, T object plane, R mode",
       [](const OglContext &o) {
         // The generators are in the order S, T, R, Q. S starts with the plane (1, 0, 0, 0) and T
         // with (0, 1, 0, 0), and the last number read is the fourth component of Q's eye plane,
         // which is 0.
         Values v = values(o.texture.texGen[0].eyePlane, 4);
         for (float c : o.texture.texGen[1].objectPlane) v.push_back(c);
         v.push_back(o.texture.texGen[2].textureGenMode);
         v.push_back(o.texture.texGen[3].eyePlane[3]);
         return v;
       },
       {1, 0, 0, 0, 0, 1, 0, 0, GL_EYE_LINEAR, 0}},
      {"3-D texture parameters",
       [](const OglContext &o) {
         const OglTextureParams &p = o.texture.textureParams[2];
         return Values{p.texturePriority, double(p.name), double(p.textureWrapS), double(p.textureWrapR),
                       double(p.textureMinFilter), double(p.textureMagFilter), p.textureBorderColor[3],
                       double(p.generateMipmap), double(p.textureCompare), double(p.textureCompareOperator)};
       },
       {1, 0, GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 0, 0, 0, 0x819C}},
      {"texture environment, lighting mode", [](const OglContext &o) {
         return Values{double(o.texture.textureEnvMode), o.texture.textureEnvColor[0],
                       double(o.texture.textureLightingMode)};
       }, {GL_MODULATE, 0, 0x8168}},
      {"shade model, colour material", [](const OglContext &o) {
         return Values{double(o.lighting.shadeModel), double(o.lighting.colorMaterialParameter),
                       double(o.lighting.colorMaterialFace)};
       }, {GL_SMOOTH, GL_AMBIENT_AND_DIFFUSE, GL_FRONT_AND_BACK}},
      {"back material", [](const OglContext &o) {
         // Index 1 is the back face. The samples take in the alpha components, which are 1 even
         // where the colour is black, as for specular and emission.
         const OglMaterial &m = o.lighting.materials[1];
         return Values{m.ambient[0], m.ambient[3], m.diffuse[1], m.specular[0], m.specular[3], m.emission[3],
                       m.shininess, m.colorIndexes[0], m.colorIndexes[1], m.colorIndexes[2]};
       }, {0.2f, 1, 0.8f, 0, 1, 1, 0, 0, 1, 1}},
      {"light model", [](const OglContext &o) {
         Values v = values(o.lighting.lightModelAmbient, 4);
         v.push_back(o.lighting.lightModelLocalViewer);
         v.push_back(o.lighting.lightModelTwoSide);
         return v;
       }, {0.2f, 0.2f, 0.2f, 1, 0, 0}},
      {"light 0 and light 7", [](const OglContext &o) {
         // Light 0 differs from the others in GL: its diffuse and specular colours are white,
         // theirs black. Light 7, the last one, stands for the rest. Its position has w = 0, a
         // directional light along z, and a cutoff of 180 means no cone.
         const OglLight &l0 = o.lighting.lights[0], &l7 = o.lighting.lights[7];
         return Values{l0.diffuse[0], l0.specular[1], l7.diffuse[0], l7.diffuse[3], l7.ambient[3], l7.position[2],
                       l7.position[3], l7.constantAttenuation, l7.linearAttenuation, l7.spotDirection[2],
                       l7.spotExponent, l7.spotCutoff};
       }, {1, 1, 0, 1, 1, 1, 0, 1, 0, -1, 0, 180}},
      {"fog", [](const OglContext &o) {
         const OglFogAttrib &f = o.fog;
         return Values{double(f.fogMode), f.fogColor[0], f.fogIndex, f.fogDensity, f.fogStart, f.fogEnd};
       }, {GL_EXP, 0, 0, 1, 0, 1}},
      {"scissor box after the first bind", [](const OglContext &o) { return values(o.scissor.scissorBox, 4); },
       {0, 0, 640, 480}},
      {"stencil (8 bits)", [](const OglContext &o) {
         // Both masks follow the format's stencil depth: 8 bits give 0xFF, while the 4-bit format
         // in the next test gives 0xF.
         const OglStencilBufferAttrib &s = o.stencil;
         return Values{double(s.stencilFunc), double(s.stencilValueMask), double(s.stencilRef), double(s.stencilFail),
                       double(s.stencilPassDepthFail), double(s.stencilPassDepthPass), double(s.stencilClearValue),
                       double(s.stencilWritemask)};
       }, {GL_ALWAYS, 0xFF, 0, GL_KEEP, GL_KEEP, GL_KEEP, 0, 0xFF}},
      {"depth", [](const OglContext &o) {
         return Values{double(o.depth.depthFunc), o.depth.depthClearValue, double(o.depth.depthWritemask)};
       }, {GL_LESS, 1, 1}},
      {"draw buffer, resolved (double-buffered)", [](const OglContext &o) {
         // The resolved value names the one buffer meant: in a format without stereo GL_BACK comes
         // down to the left back buffer.
         return Values{double(o.colorBuffer.drawBuffer), double(o.colorBuffer.resolvedDrawBuffer)};
       }, {GL_BACK, GL_BACK_LEFT}},
      {"colour buffer", [](const OglContext &o) {
         const OglColorBufferAttrib &c = o.colorBuffer;
         Values v{double(c.alphaTestFunc), c.alphaTestRef, double(c.blendSrc), double(c.blendDst),
                  double(c.logicOpMode), c.colorClearValue[3], double(c.indexClearValue)};
         for (uint8_t m : c.colorWritemask) v.push_back(m);
         return v;
       }, {GL_ALWAYS, 0, GL_ONE, GL_ZERO, GL_COPY, 0, 0, 1, 1, 1, 1}},
      {"index write mask (RGBA)", [](const OglContext &o) { return Values{double(o.colorBuffer.indexWritemask)}; },
       {0}},
      {"accumulation clear", [](const OglContext &o) { return values(o.accum.accumClearValue, 4); }, {0, 0, 0, 0}},
      {"render mode, pending error", [](const OglContext &o) {
         return Values{double(o.renderMode), double(o.pendingError)};
       }, {GL_RENDER, 0}},
      {"framebuffer description", [](const OglContext &o) {
         return Values{double(o.rgbaMode), double(o.doubleBuffer), double(o.stereo), double(o.redBits),
                       double(o.alphaBits), double(o.indexBits), double(o.depthBits), double(o.stencilBits),
                       double(o.accumRedBits)};
       }, {1, 1, 0, 8, 8, 32, 24, 8, 0}},
      {"feedback and selection", [](const OglContext &o) {
         return Values{double(o.feedbackBufferType), double(o.feedbackBufferSize), double(o.nameStackDepth),
                       double(o.selectionBufferSize), double(o.feedbackBufferPointer == nullptr)};
       }, {GL_2D, 0, 0, 0, 1}},
      {"client arrays: sizes and types", [](const OglContext &o) {
         // The last number is 0 because GL's edge flag array takes no type argument, unlike the
         // other arrays.
         const OglClientVertexArrayAttrib &a = o.vertexArrays;
         return Values{double(a.interleavedActive), double(a.vertexPointer.size), double(a.vertexPointer.type),
                       double(a.normalPointer.size), double(a.colorPointer.size), double(a.indexPointer.type),
                       double(a.texCoordPointer.size), double(a.edgeFlagPointer.size), double(a.edgeFlagPointer.type)};
       }, {0, 4, GL_FLOAT, 3, 4, GL_FLOAT, 4, 1, 0}},
      {"pixel store", [](const OglContext &o) {
         return Values{double(o.pixelStore.pack.alignment), double(o.pixelStore.unpack.alignment),
                       double(o.pixelStore.unpack.rowLength), double(o.pixelStore.unpack.imageHeight)};
       }, {4, 4, 0, 0}},
      {"pixel maps I_TO_I and A_TO_A", [](const OglContext &o) {
         // The entries pointer is untyped and the cast has to suit the map: the index map holds
         // integers, the colour map floats. Each starts with one entry of 0.
         return Values{double(o.pixelMaps[0].size), double(*static_cast<int32_t *>(o.pixelMaps[0].entries)),
                       double(o.pixelMaps[9].size), double(*static_cast<float *>(o.pixelMaps[9].entries))};
       }, {1, 0, 1, 0}},
      {"texture objects: defaults bound, proxies apart", [](const OglContext &o) {
         // Default objects exist from the start but have no device texture yet, which is the -1.
         // An internal format of 1 is GL's default for an image level.
         return Values{double(o.boundTextures[1] == o.defaultTextures[1]), double(o.proxyTextures[1] != o.defaultTextures[1]),
                       double(o.defaultTextures[2]->target), double(o.defaultTextures[2]->deviceTexture),
                       double(o.defaultTextures[2]->levels[0].internalFormat), double(o.currentTexture == nullptr)};
       }, {1, 1, 2, -1, 1, 1}},
      {"namespace and list of display-list textures", [](const OglContext &o) {
         // The bucket table is not allocated until it is needed. Sharing relies on this, since a
         // table that is present makes a context count as having texture objects.
         return Values{double(o.textureNamespace->refCount), double(o.textureNamespace->buckets == nullptr),
                       double(o.listTextures->refCount)};
       }, {1, 1, 1}},
      {"colour tables", [](const OglContext &o) {
         return Values{double(o.colorTables[0].deviceHandle), o.colorTables[0].scale[3], double(o.colorTables[1].flagBytes[1]),
                       double(o.colorTables[2].flagBytes[1]), double(o.currentColorTable == nullptr)};
       }, {-1, 1, 1, 0, 1}},
      {"attribute stacks", [](const OglContext &o) {
         return Values{double(o.attribStackDepth), double(o.clientAttribStackDepth)};
       }, {0, 0}},
  };
  return rows;
}

using IcdInitialState = ContextsTest;

// The context has to be bound first, because the viewport and scissor rows expect the window's
// size. EXPECT lets the loop go on after a mismatch, so one run reports every wrong row; a row of
// the wrong length fails too.
TEST_F(IcdInitialState, EveryGroupStartsWithItsInitialValues) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  const OglContext &ogl = *record->oglContext;
  for (const InitialValue &row : initialValues()) EXPECT_EQ(row.read(ogl), row.expected) << row.what;
}

// The context is created but not bound, so these values come from creation and the pixel format
// alone.
TEST_F(IcdInitialState, SingleBufferedColourIndexFormats) {
  // The arguments are colour, depth, stencil and accumulation bits, then double-buffered, stereo
  // and colour-index. The format is set before the creation, which reads it.
  kernel().format = pixelFormat(8, 0, 4, 0, false, false, true);
  GlobContextRecord *record = create(dc);
  const OglContext &ogl = *record->oglContext;
  EXPECT_EQ(ogl.colorBuffer.drawBuffer, GLenum(GL_FRONT));
  EXPECT_EQ(ogl.colorBuffer.resolvedDrawBuffer, GLenum(GL_FRONT_LEFT));
  EXPECT_EQ(ogl.pixelMode.readBuffer, GLenum(GL_FRONT));
  EXPECT_EQ(ogl.pixelMode.resolvedReadBuffer, GLenum(GL_FRONT_LEFT));
  // Eight index bits give a write mask of 0xFF. In the RGBA format of the table above the same
  // field is 0.
  EXPECT_EQ(ogl.colorBuffer.indexWritemask, 0xFFu);
  EXPECT_EQ(ogl.stencil.stencilValueMask, 0xFu);
  EXPECT_EQ(ogl.stencil.stencilWritemask, 0xFu);
  EXPECT_EQ(ogl.rgbaMode, 0);
  // Until the first bind viewport and scissor box are empty.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ogl.viewport.viewport[i], 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ogl.scissor.scissorBox[i], 0);
}

// Each maximum is two to the number of bits less one, and 0 when the format has none: 24 depth
// bits give 0xFFFFFF, 5 red bits of a 16-bit colour give 0x1F. The 32-bit rows matter because
// there a plain 32-bit shift by the full width would be undefined.
TEST_F(IcdInitialState, CommandLayerMaximaAndBufferSetsFollowThePixelFormat) {
  struct Case {
    const char *what;
    PIXELFORMATDESCRIPTOR format;
    // In requested, every row has 0x1; double buffering adds 0x2, stereo 0x4, depth 0x10 and
    // stencil 0x20, so double-buffered with depth is 0x13. The clearable column uses GL's clear
    // bits: colour 0x4000 with depth 0x100 is 0x4100.
    uint32_t requested, clearable, redMax, indexMax, depthMax, stencilMax, accumRedMax;
  } cases[] = {
      {"single-buffered, nothing else", pixelFormat(24, 0, 0, 0, false), 0x1, 0x4000, 0xFF, 0xFFFFFF, 0, 0, 0},
      {"double-buffered stereo with everything", pixelFormat(32, 24, 8, 64, true, true), 0x7F, 0x4700, 0xFF,
       0xFFFFFFFF, 0xFFFFFF, 0xFF, 0xFFFF},
      {"double-buffered, 32-bit depth", pixelFormat(16, 32, 0, 0, true), 0x13, 0x4100, 0x1F, 0xFFFF, 0xFFFFFFFF, 0,
       0},
      {"stereo, single-buffered", pixelFormat(32, 0, 1, 0, false, true), 0x25, 0x4400, 0xFF, 0xFFFFFFFF, 0, 0x1, 0},
      {"colour index", pixelFormat(8, 16, 0, 0, false, false, true), 0x11, 0x4100, 0, 0xFF, 0xFFFF, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kernel().format = c.format;
    GlobContextRecord *record = create(dc);
    // A failed creation ends the whole test here, since everything after it dereferences the
    // record.
    ASSERT_NE(record, nullptr);
    const OcmContext &ocm = *record->ocmContext;
    EXPECT_EQ(ocm.requestedBuffers, c.requested);
    EXPECT_EQ(ocm.clearableBits, c.clearable);
    EXPECT_EQ(ocm.redMax, c.redMax);
    EXPECT_EQ(ocm.indexMax, c.indexMax);
    EXPECT_EQ(ocm.depthMax, c.depthMax);
    EXPECT_EQ(ocm.stencilMax, c.stencilMax);
    EXPECT_EQ(ocm.accumRedMax, c.accumRedMax);
    // The format decides which buffers are requested, but a new context has none pending yet,
    // whatever the format.
    EXPECT_EQ(ocm.pendingBuffers, 0u);
    EXPECT_TRUE(DrvDeleteContext(record));
    forget(record);
  }
}

// Objects with device textures in a namespace: inserted by hand, as the
// texture commands would.
void addObjects(OglTextureNamespace *ns, std::initializer_list<int32_t> deviceTextures) {
  // A new context's namespace has no table, so the first insertion makes one. It uses the
  // library's own allocator and the process class, because the namespace's teardown will free it.
  if (!ns->buckets)
    ns->buckets = static_cast<OglTextureObject **>(
        vtGlob_calloc(OGL_TEXTURE_BUCKETS, sizeof(OglTextureObject *), ALLOC_CLASS_PROCESS));
  // Numbering starts at 1, as 0 is the name of the default textures in GL. It starts again at each
  // call, so a namespace should be filled only once.
  uint32_t name = 1;
  for (int32_t handle : deviceTextures) {
    const OglTextureParams params = vtOgl_initialTextureParams();
    OglTextureObject *object = vtOgl_newTextureObject(OGL_TARGET_2D, name++, &params);
    object->deviceTexture = handle;
    // The low nine bits of the name choose the bucket: names 1 to 4 go to buckets 1 to 4, and 513
    // would fall into bucket 1 again.
    OglTextureObject **bucket = &ns->buckets[object->params.name & 0x1FF];
    object->next = *bucket;
    // The object remembers the address of the pointer that leads to it, here the bucket's own
    // slot.
    object->link = bucket;
    *bucket = object;
  }
}

// Follows the reference count from 2 down to nothing. The first deletion may destroy only what
// belongs to that context alone; the second has to destroy the shared objects and give back all
// memory.
TEST_F(IcdInitialState, SharedTextureStateDiesWithItsLastContext) {
  // Declared before the contexts are created, so their own allocations are tracked too and the
  // check for live blocks at the end covers them.
  TestHeap heap;
  GlobContextRecord *first = create(dc);
  GlobContextRecord *second = create(dc);
  ASSERT_TRUE(DrvShareLists(first, second));
  OglTextureNamespace *ns = first->oglContext->textureNamespace;
  ASSERT_EQ(second->oglContext->textureNamespace, ns);
  EXPECT_EQ(ns->refCount, 2u);
  // The objects get the names 1 to 4. The third has -1, no device texture, and must not be handed
  // to the device module later.
  addObjects(ns, {101, 102, -1, 103});
  // A default object belongs to its context and not to the shared namespace, so this handle has to
  // go with the first context.
  first->oglContext->defaultTextures[1]->deviceTexture = 7;

  EXPECT_TRUE(DrvDeleteContext(first));
  forget(first);
  EXPECT_EQ(recdsm()->destroyedHandleCount, 1u) << "only the first context's own default object";
  EXPECT_EQ(recdsm()->destroyedHandles[0], 7u);
  EXPECT_EQ(ns->refCount, 1u);
  // Name 1 lives in bucket 1, so an entry there shows that the shared objects outlived the first
  // context.
  EXPECT_NE(ns->buckets[1], nullptr);

  EXPECT_TRUE(DrvDeleteContext(second));
  forget(second);
  // The count is for the latest deletion, not a running total: three shared handles, without the 7
  // from before and without the object that had -1. ASSERT is used because the next line reads
  // three entries.
  ASSERT_EQ(recdsm()->destroyedHandleCount, 3u);
  std::vector<uint32_t> handles(recdsm()->destroyedHandles, recdsm()->destroyedHandles + 3);
  // Sorted first, so that the test does not depend on the order in which the teardown walks the
  // objects.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(handles, (std::vector<uint32_t>{101, 102, 103}));
  EXPECT_TRUE(heap.live.empty());
}

// Calls the teardown directly, with less room than there are handles, and then a second time on
// the same state.
TEST_F(IcdInitialState, TeardownReportsHandlesUpToTheCapacityGiven) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  addObjects(record->oglContext->textureNamespace, {11, 12, 13});
  uint32_t handles[2] = {0, 0};
  // The count works both ways: it goes in as the room in the array and comes back as the number of
  // handles written. With three objects and room for two it comes back as 2, and nothing may be
  // written past the end.
  uint32_t count = 2;
  EXPECT_EQ(vtOgl_destroyState(record->oglContext, &count, handles), 0);
  EXPECT_EQ(count, 2u);
  // The pointer is cleared as well as released, so the second call below does not touch the freed
  // namespace.
  EXPECT_EQ(record->oglContext->textureNamespace, nullptr);
  count = 5;
  // The count must be set to 0 even though 5 went in; a caller that trusted the old value would
  // read handles that were never written. With nothing to report, the null array is not used.
  EXPECT_EQ(vtOgl_destroyState(record->oglContext, &count, nullptr), 0) << "nothing is left to tear down";
  EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace contexts_test
