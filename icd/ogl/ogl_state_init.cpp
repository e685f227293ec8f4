// The initial state of a new context: the OpenGL 1.1 initial values, the
// values that depend on the pixel format, and the OcmContext maxima and
// buffer sets. The record arrives zero-filled, so fields whose initial value
// is 0 are not written.
#include "ogl/ogl_state.h"

#include <GL/gl.h>

namespace {

constexpr uint32_t kTexturePostSpecular = 0x8168;

// Writes four floats in a row. It also serves values that are not colours: initLighting uses it
// for a light's position, with w as the fourth value.
void setColor(float *to, float r, float g, float b, float a) {
  to[0] = r;
  to[1] = g;
  to[2] = b;
  to[3] = a;
}

// Writes the components that differ from 0. The normal becomes (0, 0, 1), and the texture
// coordinates and the raster position become (0, 0, 0, 1).
void initCurrent(OglCurrentAttrib &current) {
  current.currentNormal[2] = 1.0f;
  setColor(current.currentColor, 1, 1, 1, 1);
  current.currentIndex = 1;
  current.currentTextureCoords[3] = 1.0f;
  // The raster position starts valid, so a raster command issued before any glRasterPos draws at
  // (0, 0, 0, 1) in window coordinates and is not dropped.
  current.currentRasterPositionValid = 1;
  current.currentRasterPosition[3] = 1.0f;
  setColor(current.currentRasterColor, 1, 1, 1, 1);
  current.currentRasterIndex = 1;
  current.currentRasterTextureCoords[3] = 1.0f;
  current.edgeFlag = 1;
}

// Each depth counts the entries in use, the top included, so a fresh stack has depth 1. The top
// pointers point into arrays inside the context itself, so a bytewise copy of the context would
// still point into the old one.
void initMatrixStacks(OglContext *ogl) {
  ogl->transform.matrixMode = GL_MODELVIEW;
  ogl->modelviewStackDepth = 1;
  ogl->modelviewTop = &ogl->modelviewStack[0];
  vtOgl_loadIdentityMatrix(&ogl->modelviewTop->matrix);
  // Kept beside the matrix: an identity matrix scales by 1.
  ogl->modelviewTop->uniformScale = 1.0f;
  ogl->projectionStackDepth = 1;
  ogl->projectionTop = &ogl->projectionStack[0];
  vtOgl_loadIdentityMatrix(ogl->projectionTop);
  ogl->textureStackDepth = 1;
  ogl->textureTop = &ogl->textureStack[0];
  vtOgl_loadIdentityMatrix(ogl->textureTop);
}

// readBuffer holds the OpenGL name, which may cover several buffers, and resolvedReadBuffer the
// single buffer it stands for: GL_BACK goes with GL_BACK_LEFT. The two must change together.
void initPixelMode(OglPixelModeAttrib &mode, bool doubleBuffer) {
  mode.resolvedReadBuffer = doubleBuffer ? GL_BACK_LEFT : GL_FRONT_LEFT;
  mode.readBuffer = doubleBuffer ? GL_BACK : GL_FRONT;
  // A scale left at 0 would turn each pixel component into a constant, so the neutral 1 is written
  // out.
  mode.redScale = mode.greenScale = mode.blueScale = mode.alphaScale = mode.depthScale = 1.0f;
  mode.zoomX = mode.zoomY = 1.0f;
}

void initRasterization(OglContext *ogl) {
  ogl->line.lineWidth = 1.0f;
  // With all 16 pattern bits set, a stippled line is drawn solid until the program gives a
  // pattern.
  ogl->line.lineStipplePattern = 0xFFFF;
  ogl->line.lineStippleRepeat = 1;
  ogl->point.pointSize = 1.0f;
  ogl->polygon.cullFaceMode = GL_BACK;
  ogl->polygon.frontFace = GL_CCW;
  ogl->polygon.polygonMode[0] = ogl->polygon.polygonMode[1] = GL_FILL;
  // All 32 bits of each row are set, so enabling the stipple without a pattern masks nothing out.
  for (uint32_t &row : ogl->polygonStipple.polygonStipple) row = 0xFFFFFFFFu;
}

// Has to run before initTextureObjects, which hands the parameters set here to the new texture
// objects.
void initTextureGroup(OglTextureAttrib &texture) {
  for (OglTexGenCoord &coord : texture.texGen) coord.textureGenMode = GL_EYE_LINEAR;
  // The s planes become (1, 0, 0, 0) and the t planes (0, 1, 0, 0). The r and q planes stay all
  // zero, as OpenGL prescribes.
  texture.texGen[0].eyePlane[0] = texture.texGen[0].objectPlane[0] = 1.0f;
  texture.texGen[1].eyePlane[1] = texture.texGen[1].objectPlane[1] = 1.0f;
  for (OglTextureParams &params : texture.textureParams) params = vtOgl_initialTextureParams();
  texture.textureEnvMode = GL_MODULATE;
  texture.textureLightingMode = kTexturePostSpecular;
}

// The default object of each target, bound, and its proxy object.
bool initTextureObjects(OglContext *ogl) {
  // Stops at the first object that can't be made. Objects stored for earlier targets stay in the
  // context, and vtOgl_initState turns the false into -1.
  for (uint32_t target = 0; target < OGL_TEXTURE_TARGETS; ++target) {
    const OglTextureParams *params = &ogl->texture.textureParams[target];
    // The default object carries name 0 and is stored twice, as the target's default and as its
    // current binding, so both pointers name one object.
    ogl->defaultTextures[target] = ogl->boundTextures[target] = vtOgl_newTextureObject(target, 0, params);
    if (!ogl->defaultTextures[target]) return false;
    ogl->proxyTextures[target] = vtOgl_newTextureObject(target, 0, params);
    if (!ogl->proxyTextures[target]) return false;
  }
  return true;
}

void initColorTables(OglContext *ogl) {
  for (OglColorTable &table : ogl->colorTables) {
    // The zero-filled record would read as handle 0, so the -1 has to be written.
    table.deviceHandle = -1;
    setColor(table.scale, 1, 1, 1, 1);
  }
  ogl->colorTables[1].flagBytes[1] = 1;
}

// Sets the material of both faces, the ambient light of the model and the eight lights.
// Attenuation terms, spot exponents and enables keep the 0 they arrived with.
void initLighting(OglLightingAttrib &lighting) {
  lighting.shadeModel = GL_SMOOTH;
  lighting.colorMaterialParameter = GL_AMBIENT_AND_DIFFUSE;
  lighting.colorMaterialFace = GL_FRONT_AND_BACK;
  for (OglMaterial &material : lighting.materials) {
    setColor(material.ambient, 0.2f, 0.2f, 0.2f, 1);
    setColor(material.diffuse, 0.8f, 0.8f, 0.8f, 1);
    setColor(material.specular, 0, 0, 0, 1);
    setColor(material.emission, 0, 0, 0, 1);
    // The ambient, diffuse and specular colour indexes become 0, 1 and 1.
    material.colorIndexes[1] = material.colorIndexes[2] = 1.0f;
  }
  setColor(lighting.lightModelAmbient, 0.2f, 0.2f, 0.2f, 1);
  for (int i = 0; i < 8; ++i) {
    OglLight &light = lighting.lights[i];
    // Light 0 alone starts with white diffuse and specular light. Lights 1 to 7 start black, so
    // enabling one adds nothing until its colours are set.
    const float on = i == 0 ? 1.0f : 0.0f;
    setColor(light.ambient, 0, 0, 0, 1);
    setColor(light.diffuse, on, on, on, 1);
    setColor(light.specular, on, on, on, 1);
    // A w of 0 makes the light directional: it shines from +z towards -z and has no place in the
    // scene.
    setColor(light.position, 0, 0, 1, 0);
    light.constantAttenuation = 1.0f;
    light.spotDirection[2] = -1.0f;
    // A cutoff of 180 degrees means no cone, so the light spreads in all directions and
    // spotDirection has no effect yet.
    light.spotCutoff = 180.0f;
  }
}

// Fills the fog, stencil, depth and colour buffer groups. The stencil masks, the draw buffer and
// the index write mask depend on the pixel format; the rest is fixed.
void initFragmentGroups(OglContext *ogl, const SumPixelFormat &format) {
  ogl->fog.fogMode = GL_EXP;
  ogl->fog.fogDensity = 1.0f;
  ogl->fog.fogEnd = 1.0f;

  const uint32_t stencilMask = vtOgl_bitMask(format.stencilBits);
  OglStencilBufferAttrib &stencil = ogl->stencil;
  stencil.stencilFunc = GL_ALWAYS;
  stencil.stencilValueMask = stencil.stencilWritemask = stencilMask;
  stencil.stencilFail = stencil.stencilPassDepthFail = stencil.stencilPassDepthPass = GL_KEEP;

  ogl->depth.depthFunc = GL_LESS;
  // 1.0 is the far end of the depth range, so after a clear GL_LESS lets any nearer fragment
  // through.
  ogl->depth.depthClearValue = 1.0f;
  ogl->depth.depthWritemask = 1;

  OglColorBufferAttrib &color = ogl->colorBuffer;
  color.resolvedDrawBuffer = format.doubleBuffer ? GL_BACK_LEFT : GL_FRONT_LEFT;
  color.drawBuffer = format.doubleBuffer ? GL_BACK : GL_FRONT;
  color.alphaTestFunc = GL_ALWAYS;
  // GL_ONE with GL_ZERO keeps the source and drops the destination, so enabling blending alone
  // changes no result.
  color.blendSrc = GL_ONE;
  color.blendDst = GL_ZERO;
  color.logicOpMode = GL_COPY;
  for (uint8_t &enabled : color.colorWritemask) enabled = 1;
  // An RGBA format has no index planes to write, so its mask is 0. Otherwise the mask follows the
  // number of colour bits.
  color.indexWritemask = format.rgba ? 0 : vtOgl_bitMask(format.colorBits);
}

void initClientArrays(OglClientVertexArrayAttrib &arrays) {
  arrays.vertexPointer.size = 4;
  arrays.normalPointer.size = 3;
  arrays.colorPointer.size = 4;
  arrays.indexPointer.size = 1;
  arrays.texCoordPointer.size = 4;
  arrays.edgeFlagPointer.size = 1;
  // The edge flag array is left out because glEdgeFlagPointer takes no type; its type field stays
  // 0.
  for (OglClientArray *array : {&arrays.vertexPointer, &arrays.normalPointer, &arrays.colorPointer,
                                &arrays.indexPointer, &arrays.texCoordPointer})
    array->type = GL_FLOAT;
}

void initFramebuffer(OglContext *ogl, const SumPixelFormat &format) {
  ogl->rgbaMode = format.rgba;
  ogl->doubleBuffer = format.doubleBuffer;
  ogl->stereo = format.stereo;
  ogl->auxBuffers = format.auxBuffers;
  ogl->redBits = format.redBits;
  ogl->greenBits = format.greenBits;
  ogl->blueBits = format.blueBits;
  ogl->alphaBits = format.alphaBits;
  ogl->indexBits = format.colorBits;
  ogl->depthBits = format.depthBits;
  ogl->stencilBits = format.stencilBits;
  ogl->accumRedBits = format.accumRedBits;
  ogl->accumGreenBits = format.accumGreenBits;
  ogl->accumBlueBits = format.accumBlueBits;
  ogl->accumAlphaBits = format.accumAlphaBits;
}

// Derives each channel's maximum from its bit count, then collects the buffers the format asks for
// and the glClear bits that apply to it.
void initCommandLayerSets(OcmContext *ocm, const SumPixelFormat &format) {
  ocm->redMax = vtOgl_bitMask(format.redBits);
  ocm->greenMax = vtOgl_bitMask(format.greenBits);
  ocm->blueMax = vtOgl_bitMask(format.blueBits);
  ocm->alphaMax = vtOgl_bitMask(format.alphaBits);
  ocm->indexMax = vtOgl_bitMask(format.colorBits);
  ocm->depthMax = vtOgl_bitMask(format.depthBits);
  ocm->stencilMax = vtOgl_bitMask(format.stencilBits);
  ocm->accumRedMax = vtOgl_bitMask(format.accumRedBits);
  ocm->accumGreenMax = vtOgl_bitMask(format.accumGreenBits);
  ocm->accumBlueMax = vtOgl_bitMask(format.accumBlueBits);
  ocm->accumAlphaMax = vtOgl_bitMask(format.accumAlphaBits);

  // The front left buffer is always asked for. A double-buffered mono format with 24 depth and 8
  // stencil bits adds back left, depth and stencil, and its clearable bits are colour, depth and
  // stencil.
  uint32_t requested = SUM_BUFFER_FRONT_LEFT;
  uint32_t clearable = GL_COLOR_BUFFER_BIT;
  if (format.doubleBuffer) requested |= SUM_BUFFER_BACK_LEFT;
  if (format.stereo) requested |= SUM_BUFFER_FRONT_RIGHT;
  if (format.doubleBuffer && format.stereo) requested |= SUM_BUFFER_BACK_RIGHT;
  if (format.depthBits > 0) {
    requested |= SUM_BUFFER_DEPTH;
    clearable |= GL_DEPTH_BUFFER_BIT;
  }
  if (format.stencilBits > 0) {
    requested |= SUM_BUFFER_STENCIL;
    clearable |= GL_STENCIL_BUFFER_BIT;
  }
  if (format.accumRedBits > 0) {
    requested |= SUM_BUFFER_ACCUM;
    clearable |= GL_ACCUM_BUFFER_BIT;
  }
  ocm->requestedBuffers = requested;
  ocm->clearableBits = clearable;
  ocm->pendingBuffers = 0;
}

} // namespace

// Returns 0, or -1 when the evaluators, a pixel map, the namespace, the list of display-list
// textures or a texture object can't be set up. A -1 leaves the context partly filled and ocm
// untouched, since ocm is written last.
int32_t vtOgl_initState(OglContext *ogl, OcmContext *ocm, const SumPixelFormat *format) {
  // 1. Markers, enables, hints, list base, call depth, current values.
  ogl->stateHeadMarker = ogl->stateTailMarker = 1.0f;
  // Dithering is the one fragment enable that starts on in OpenGL; the assignment clears the other
  // bits of this word.
  ogl->enableWords[OGL_ENABLE_WORD_FRAGMENT] = OGL_ENABLE_DITHER;
  for (uint32_t *hint : {&ogl->hint.perspectiveCorrectionHint, &ogl->hint.pointSmoothHint, &ogl->hint.lineSmoothHint,
                         &ogl->hint.polygonSmoothHint, &ogl->hint.fogHint, &ogl->hint.generateMipmapHint,
                         &ogl->hint.reservedHint})
    *hint = GL_DONT_CARE;
  ogl->listBase = 0;
  ogl->callDepth = 0;
  initCurrent(ogl->current);

  // 2. Evaluators.
  if (vtOgl_initEvaluators(ogl)) return -1;

  // 3. Transform, matrix stacks, viewport, pixel mode, pixel store.
  initMatrixStacks(ogl);
  ogl->viewport.depthRange[1] = 1.0f;
  initPixelMode(ogl->pixelMode, format->doubleBuffer != 0);
  ogl->pixelStore.pack.alignment = 4;
  // Copies the whole pack record, so it has to follow the alignment above: both directions then
  // start at 4.
  ogl->pixelStore.unpack = ogl->pixelStore.pack;

  // 4. Pixel maps.
  for (int map = 0; map < OGL_PIXEL_MAPS; ++map)
    if (vtOgl_initPixelMap(ogl, map)) return -1;

  // 5. Line, point, polygon, stipple; texture generation, parameters,
  // environment.
  initRasterization(ogl);
  initTextureGroup(ogl->texture);

  // 6. The namespace and the list of display-list textures.
  ogl->textureNamespace = vtOgl_newTextureNamespace();
  if (!ogl->textureNamespace) return -1;
  ogl->listTextures = vtOgl_newListTextureList();
  if (!ogl->listTextures) return -1;

  // 7. Default and proxy objects.
  if (!initTextureObjects(ogl)) return -1;

  // 8. Current texture and colour table, colour-table records.
  ogl->currentTexture = nullptr;
  ogl->currentColorTable = nullptr;
  initColorTables(ogl);

  // 9. The remaining groups, modes, stacks, framebuffer and command layer.
  initLighting(ogl->lighting);
  initFragmentGroups(ogl, *format);
  ogl->feedbackBufferType = GL_2D;
  ogl->renderMode = GL_RENDER;
  ogl->pendingError = 0;
  initClientArrays(ogl->vertexArrays);
  ogl->attribStackDepth = 0;
  ogl->clientAttribStackDepth = 0;
  initFramebuffer(ogl, *format);
  initCommandLayerSets(ocm, *format);
  return 0;
}
