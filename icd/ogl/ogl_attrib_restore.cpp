// The restore worker of glPopAttrib: enable flags first, then each saved
// group in a fixed order through the setters the commands use, so that a
// restored value is compared, stored and notified as the same change by the
// application would be.
#include "ogl/ogl_attrib_stack.h"

#include "ogl/ogl_attrib_groups.h"
#include "ogl/ogl_buffer_select.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_deferred_save.h"
#include "ogl/ogl_evaluators.h"
#include "ogl/ogl_fragment.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_pixel_state.h"
#include "ogl/ogl_raster_state.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_textures.h"
#include "ogl/ogl_transform.h"
#include "pcm_services.h"

#include <cstring>

namespace {

// Bit 20, the first above the twenty GL attribute bits. The push sets it in savedGroups whenever
// it copies the materials, using a constant of its own with the same value, so the two definitions
// have to stay equal.
constexpr uint32_t kMaterialsPart = 0x100000;

// Restores each flag of the group from the copy made at push, in word and
// bit order, every capability value of a flag in table order.
void restoreEnables(const OglAttribState &saved, const OglGroupEnables &group) {
  // The flag is located by position: the fog group, for example, has 0x100 in word 3, so only word
  // 3, bit 8 passes the test below. Flags the group does not own are left as they are, even though
  // the saved image holds all the words.
  for (int word = 0; word < OGL_ENABLE_WORDS; ++word)
    for (int bit = 0; bit < 32; ++bit) {
      if (!(group.words[word] >> bit & 1)) continue;
      // Meaningful only when the push copied the enable words, which it does for a mask with a bit
      // of OGL_GROUPS_WITH_ENABLES. That constant covers every group in the two order tables
      // below, so a new group with flags must be added to it as well.
      const bool on = saved.enableWords[word] >> bit & 1;
      // The scan goes on after a match, because more than one capability value may name the same
      // flag.
      for (uint32_t i = 0; i < vtOgl_capabilityCount; ++i) {
        const OglCapability &cap = vtOgl_capabilities[i];
        if (cap.word != word || cap.bit != bit) continue;
        if (on) vtOgl_enable(cap.cap);
        else vtOgl_disable(cap.cap);
      }
    }
}

// Used when GL_ENABLE_BIT was pushed. It lists the same twelve groups as kEnablePushedOrder; only
// lighting moves, here to the front and there to after polygon. A group added to one table belongs
// in the other too.
const OglGroupEnables *const kEnableAllOrder[] = {
    &kOglLightingEnables, &kOglScissorEnables, &kOglEvalEnables,        &kOglTransformEnables,
    &kOglFogEnables,      &kOglTextureEnables, &kOglPointEnables,       &kOglLineEnables,
    &kOglPolygonEnables,  &kOglColorBufferEnables, &kOglDepthEnables,   &kOglStencilEnables,
};
// Used without GL_ENABLE_BIT, when only the flags of the groups actually pushed are put back.
const OglGroupEnables *const kEnablePushedOrder[] = {
    &kOglScissorEnables, &kOglEvalEnables,    &kOglTransformEnables, &kOglFogEnables,
    &kOglTextureEnables, &kOglPointEnables,   &kOglLineEnables,      &kOglPolygonEnables,
    &kOglLightingEnables, &kOglColorBufferEnables, &kOglDepthEnables, &kOglStencilEnables,
};

void restoreHint(const OglAttribState &s) {
  const OglHintAttrib &h = s.hint;
  vtOgl_setHint(GL_PERSPECTIVE_CORRECTION_HINT, h.perspectiveCorrectionHint);
  vtOgl_setHint(GL_POINT_SMOOTH_HINT, h.pointSmoothHint);
  vtOgl_setHint(GL_LINE_SMOOTH_HINT, h.lineSmoothHint);
  vtOgl_setHint(GL_POLYGON_SMOOTH_HINT, h.polygonSmoothHint);
  vtOgl_setHint(GL_FOG_HINT, h.fogHint);
  vtOgl_setHint(OGL_GENERATE_MIPMAP_HINT, h.generateMipmapHint);
}
void restoreList(const OglAttribState &s) { vtOgl_setListBase(s.listBase); }
// Segments, start and end are handed over together for each grid direction, so the setter never
// sees a half-restored grid.
void restoreEval(const OglAttribState &s) {
  const OglEvalAttrib &e = s.eval;
  vtOgl_setMap1Grid(e.map1Grid.segments, e.map1Grid.start, e.map1Grid.end);
  vtOgl_setMap2Grid(e.map2GridU.segments, e.map2GridU.start, e.map2GridU.end, e.map2GridV.segments,
                    e.map2GridV.start, e.map2GridV.end);
}
void restoreTransform(const OglAttribState &s) {
  vtOgl_setMatrixMode(s.transform.matrixMode);
  for (uint32_t i = 0; i < 6; ++i) vtOgl_setClipPlane(i, s.transform.clipPlanes[i]);
}
void restoreViewport(const OglAttribState &s) {
  const OglViewportAttrib &v = s.viewport;
  vtOgl_setViewport(v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3]);
  vtOgl_setDepthRange(v.depthRange[0], v.depthRange[1]);
}
// Current values are the exception to the setters: the whole struct is assigned at once, and the
// vertex pipeline is told afterwards. The call has to follow the assignment, since it announces
// values that must already be in the record.
void restoreCurrent(const OglAttribState &s) {
  if (OglContext *ogl = vtOgl_currentState()) ogl->current = s.current;
  vtPcm_currentValuesRestored();
}
void restorePixelMode(const OglAttribState &s) {
  const OglPixelModeAttrib &p = s.pixelMode;
  // Both stored forms go back as a pair, the resolved buffer and the value kept beside it, so
  // nothing is resolved again here.
  vtOgl_setReadBuffer(p.resolvedReadBuffer, p.readBuffer);
  // The setter takes one float per parameter, so integer fields are converted. The rows are
  // applied from top to bottom.
  const struct {
    GLenum pname;
    float value;
  } transfers[] = {
      {GL_MAP_COLOR, float(p.mapColor)},     {GL_MAP_STENCIL, float(p.mapStencil)},
      {GL_INDEX_SHIFT, float(p.indexShift)}, {GL_INDEX_OFFSET, float(p.indexOffset)},
      {GL_RED_SCALE, p.redScale},            {GL_RED_BIAS, p.redBias},
      {GL_GREEN_SCALE, p.greenScale},        {GL_GREEN_BIAS, p.greenBias},
      {GL_BLUE_SCALE, p.blueScale},          {GL_BLUE_BIAS, p.blueBias},
      {GL_ALPHA_SCALE, p.alphaScale},        {GL_ALPHA_BIAS, p.alphaBias},
      {GL_DEPTH_SCALE, p.depthScale},        {GL_DEPTH_BIAS, p.depthBias},
  };
  for (const auto &t : transfers) vtOgl_setPixelTransfer(t.pname, t.value);
  vtOgl_setPixelZoom(p.zoomX, p.zoomY);
}
void restoreLine(const OglAttribState &s) {
  vtOgl_setLineWidth(s.line.lineWidth);
  vtOgl_setLineStipple(s.line.lineStippleRepeat, s.line.lineStipplePattern);
}
void restorePoint(const OglAttribState &s) { vtOgl_setPointSize(s.point.pointSize); }
void restorePolygon(const OglAttribState &s) {
  const OglPolygonAttrib &p = s.polygon;
  vtOgl_setCullFace(p.cullFaceMode);
  vtOgl_setFrontFace(p.frontFace);
  // Index 0 of the saved pair is the front face and index 1 the back. Each is set separately,
  // because the two modes may differ.
  vtOgl_setPolygonMode(GL_FRONT, p.polygonMode[0]);
  vtOgl_setPolygonMode(GL_BACK, p.polygonMode[1]);
  vtOgl_setPolygonOffset(p.polygonOffsetFactor, p.polygonOffsetUnits);
}
void restorePolygonStipple(const OglAttribState &s) { vtOgl_setPolygonStipple(s.polygonStipple.polygonStipple); }
void restoreTexture(const OglAttribState &s) {
  const OglTextureAttrib &t = s.texture;
  // GL_S, GL_T, GL_R and GL_Q are consecutive values, so GL_S + c names the coordinate of
  // texGen[c]. The mode travels as a float, which holds such small enum values exactly:
  // GL_EYE_LINEAR, 0x2400, becomes 9216.0.
  for (int c = 0; c < 4; ++c) {
    const float mode = float(t.texGen[c].textureGenMode);
    vtOgl_applyTexGen(GL_S + c, GL_TEXTURE_GEN_MODE, &mode);
    vtOgl_applyTexGen(GL_S + c, GL_EYE_PLANE, t.texGen[c].eyePlane);
    vtOgl_applyTexGen(GL_S + c, GL_OBJECT_PLANE, t.texGen[c].objectPlane);
  }
  const float envMode = float(t.textureEnvMode), lightingMode = float(t.textureLightingMode);
  vtOgl_applyTexEnv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  vtOgl_applyTexEnv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, t.textureEnvColor);
  vtOgl_applyTexEnv(GL_TEXTURE_ENV, OGL_TEXTURE_LIGHTING_MODE, &lightingMode);
  // The order must match the target index used for textureParams and vtOgl_bindTexture: 0 is 1-D,
  // 1 is 2-D, 2 is 3-D.
  const GLenum targets[OGL_TEXTURE_TARGETS] = {GL_TEXTURE_1D, GL_TEXTURE_2D, 0x806F /* 3-D */};
  for (int i = 0; i < OGL_TEXTURE_TARGETS; ++i) {
    // The object bound at the push, unless it was deleted since: then the
    // default object, whose parameters the push did not hold.
    const OglTextureParams &p = t.textureParams[i];
    // Name 0 is the default object, which cannot be deleted, so it is never looked up and always
    // gets its parameters back.
    const bool gone = p.name != 0 && !vtOgl_lookupTexture(p.name);
    // Binding comes before the parameters, because the parameter setter is given only a target and
    // so reaches the object through its binding. The binding made here is also the restored one,
    // so it stays in place.
    vtOgl_bindTexture(uint32_t(i), gone ? 0 : p.name);
    if (gone) continue;
    // Row k belongs to pnames[k], and both arrays have ten rows; an insertion in one needs the
    // same position in the other. Single values fill only the first float and the rest are zero.
    // The border colour uses all four.
    const float values[][4] = {
        {p.texturePriority},         {float(p.textureWrapS)},     {float(p.textureWrapT)},
        {float(p.textureWrapR)},     {float(p.textureMinFilter)}, {float(p.textureMagFilter)},
        {p.textureBorderColor[0], p.textureBorderColor[1], p.textureBorderColor[2], p.textureBorderColor[3]},
        {float(p.generateMipmap)},   {float(p.textureCompare)},   {float(p.textureCompareOperator)},
    };
    const GLenum pnames[] = {GL_TEXTURE_PRIORITY,   GL_TEXTURE_WRAP_S,     GL_TEXTURE_WRAP_T, 0x8072,
                             GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_BORDER_COLOR,
                             0x8191,                0x819A,                0x819B};
    for (size_t k = 0; k < sizeof pnames / sizeof pnames[0]; ++k)
      vtOgl_applyTexParameter(targets[i], pnames[k], values[k]);
  }
}
void restoreMaterials(const OglAttribState &s) {
  // The face and parameter of colour tracking are set first, so that the tracking step further
  // down already works with the restored choice.
  vtOgl_setColorMaterial(s.lighting.colorMaterialFace, s.lighting.colorMaterialParameter);
  // The current colour as the device holds it, before the restored
  // materials take the place of the ones it hands back.
  vtPcm_syncCurrentValues();
  if (OglContext *ogl = vtOgl_currentState())
    std::memcpy(ogl->lighting.materials, s.lighting.materials, sizeof ogl->lighting.materials);
  // The copy above replaced every material, including components that follow the current colour,
  // so tracking is applied again on top of it. restoreCurrent stands earlier in kBeforeLights, so
  // if that group was pushed too, the colour used is already the restored one.
  vtPcm_trackCurrentColour();
  vtPcm_materialsRestored();
}
void restoreLightModel(const OglAttribState &s) {
  const OglLightingAttrib &l = s.lighting;
  vtOgl_setShadeModel(l.shadeModel);
  vtOgl_setLightModel(GL_LIGHT_MODEL_AMBIENT, l.lightModelAmbient);
  // The setter reads its value through a float pointer, so the two stored flags need float
  // variables whose address can be passed.
  const float localViewer = l.lightModelLocalViewer, twoSide = l.lightModelTwoSide;
  vtOgl_setLightModel(GL_LIGHT_MODEL_LOCAL_VIEWER, &localViewer);
  vtOgl_setLightModel(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
}
// Restores one light as a whole. Each light has its own part bit, so lights that were not saved
// since the push cost nothing here.
void restoreLight(const OglAttribState &s, uint32_t i) {
  const OglLight &l = s.lighting.lights[i];
  vtOgl_setLight(i, GL_AMBIENT, l.ambient);
  vtOgl_setLight(i, GL_DIFFUSE, l.diffuse);
  vtOgl_setLight(i, GL_SPECULAR, l.specular);
  vtOgl_setLight(i, GL_POSITION, l.position);
  vtOgl_setLight(i, GL_CONSTANT_ATTENUATION, &l.constantAttenuation);
  vtOgl_setLight(i, GL_LINEAR_ATTENUATION, &l.linearAttenuation);
  vtOgl_setLight(i, GL_QUADRATIC_ATTENUATION, &l.quadraticAttenuation);
  vtOgl_setLight(i, GL_SPOT_DIRECTION, l.spotDirection);
  vtOgl_setLight(i, GL_SPOT_EXPONENT, &l.spotExponent);
  vtOgl_setLight(i, GL_SPOT_CUTOFF, &l.spotCutoff);
}
void restoreFog(const OglAttribState &s) {
  const OglFogAttrib &f = s.fog;
  const float mode = float(f.fogMode);
  vtOgl_setFog(GL_FOG_MODE, &mode);
  vtOgl_setFog(GL_FOG_COLOR, f.fogColor);
  vtOgl_setFog(GL_FOG_INDEX, &f.fogIndex);
  vtOgl_setFog(GL_FOG_DENSITY, &f.fogDensity);
  vtOgl_setFog(GL_FOG_START, &f.fogStart);
  vtOgl_setFog(GL_FOG_END, &f.fogEnd);
}
void restoreScissor(const OglAttribState &s) {
  const int32_t *b = s.scissor.scissorBox;
  vtOgl_setScissor(b[0], b[1], b[2], b[3]);
}
void restoreStencil(const OglAttribState &s) {
  const OglStencilBufferAttrib &st = s.stencil;
  vtOgl_setStencilFunc(st.stencilFunc, st.stencilRef, st.stencilValueMask);
  vtOgl_setStencilOp(st.stencilFail, st.stencilPassDepthFail, st.stencilPassDepthPass);
  vtOgl_setClearStencil(st.stencilClearValue);
  vtOgl_setStencilMask(st.stencilWritemask);
}
void restoreDepth(const OglAttribState &s) {
  vtOgl_setDepthFunc(s.depth.depthFunc);
  vtOgl_setClearDepth(s.depth.depthClearValue);
  vtOgl_setDepthMask(s.depth.depthWritemask);
}
void restoreColorBuffer(const OglAttribState &s) {
  const OglColorBufferAttrib &c = s.colorBuffer;
  // As with the read buffer, the resolved value and the one kept beside it are restored together.
  vtOgl_setDrawBuffer(c.resolvedDrawBuffer, c.drawBuffer);
  vtOgl_setAlphaFunc(c.alphaTestFunc, c.alphaTestRef);
  vtOgl_setBlendFunc(c.blendSrc, c.blendDst);
  vtOgl_setLogicOp(c.logicOpMode);
  vtOgl_setClearColor(c.colorClearValue[0], c.colorClearValue[1], c.colorClearValue[2], c.colorClearValue[3]);
  const uint8_t *m = c.colorWritemask; // red, blue, green, alpha in the record
  // Indices 1 and 2 are swapped to give the setter red, green, blue, alpha. A record of {1, 0, 1,
  // 0} has red and green writable and arrives as (1, 1, 0, 0).
  vtOgl_setColorMask(m[0], m[2], m[1], m[3]);
  vtOgl_setClearIndex(c.indexClearValue);
  vtOgl_setIndexMask(c.indexWritemask);
}
void restoreAccum(const OglAttribState &s) {
  const float *a = s.accum.accumClearValue;
  vtOgl_setClearAccum(a[0], a[1], a[2], a[3]);
}

// The saved groups in restore order.
struct GroupRestore {
  // Tested against the groups saved in the entry, not against the mask the application pushed.
  uint32_t bit;
  void (*restore)(const OglAttribState &saved);
};
// GL_LIGHTING_BIT has no row: its values are split into materials, light model and eight lights,
// each with its own bit. The current values must stay ahead of the materials, which depend on the
// current colour.
const GroupRestore kBeforeLights[] = {
    {GL_HINT_BIT, restoreHint},           {GL_LIST_BIT, restoreList},
    {GL_EVAL_BIT, restoreEval},           {GL_TRANSFORM_BIT, restoreTransform},
    {GL_VIEWPORT_BIT, restoreViewport},   {GL_CURRENT_BIT, restoreCurrent},
    {GL_PIXEL_MODE_BIT, restorePixelMode}, {GL_LINE_BIT, restoreLine},
    {GL_POINT_BIT, restorePoint},         {GL_POLYGON_BIT, restorePolygon},
    {GL_POLYGON_STIPPLE_BIT, restorePolygonStipple}, {GL_TEXTURE_BIT, restoreTexture},
    {kMaterialsPart, restoreMaterials},   {OGL_ATTRIB_LIGHT_MODEL_PART, restoreLightModel},
};
const GroupRestore kAfterLights[] = {
    {GL_FOG_BIT, restoreFog},           {GL_SCISSOR_BIT, restoreScissor},
    {GL_STENCIL_BUFFER_BIT, restoreStencil}, {GL_DEPTH_BUFFER_BIT, restoreDepth},
    {GL_COLOR_BUFFER_BIT, restoreColorBuffer}, {GL_ACCUM_BUFFER_BIT, restoreAccum},
};

} // namespace

// saved names the groups whose values are in the image; pushed names every group of the push. A
// group that was pushed but not saved has no valid values in the image, so only its enable flags,
// copied at the push, can be restored. After a push of GL_FOG_BIT with no fog value saved since,
// saved lacks 0x80 and restoreFog is skipped, while the fog flag is still put back.
void vtOgl_restoreGroups(const OglAttribStackEntry *entry, uint32_t saved, uint32_t pushed) {
  const OglAttribState &image = entry->image;
  // GL_ENABLE_BIT covers the flags of all twelve groups, so the flags of other pushed groups need
  // no second pass.
  if (saved & GL_ENABLE_BIT) {
    for (const OglGroupEnables *group : kEnableAllOrder) restoreEnables(image, *group);
  } else {
    for (const OglGroupEnables *group : kEnablePushedOrder)
      if (pushed & group->group) restoreEnables(image, *group);
  }
  for (const GroupRestore &group : kBeforeLights)
    if (saved & group.bit) group.restore(image);
  // The lights run between the two tables, in ascending order, with the part bit of light i being
  // the first light's bit shifted left by i.
  for (uint32_t i = 0; i < 8; ++i)
    if (saved & (OGL_ATTRIB_LIGHT0_PART << i)) restoreLight(image, i);
  for (const GroupRestore &group : kAfterLights)
    if (saved & group.bit) group.restore(image);
}
