// Validation: the mode choice and the device calls of each switch, the
// validating glBegin, and the bit-pattern edges of the derived state.
#include "pipeline_fixture.h"

#include "glob_dispatch.h"

#include <algorithm>

namespace {

// Runs each test with batch recording off and gives the tests a filtered view of the device's call
// log. Most tests write inputs straight into the context, run one validation function and read the
// derived fields back, so they depend on the reset done by the fixture's SetUp and on the dirty
// bits they pass or set themselves.
class PcmValidationTest : public PipelineTest {
 protected:
  void SetUp() override {
    // Assigned before the base SetUp runs, so the fixture already has the value while it sets
    // itself up.
    recordBatches = false;
    PipelineTest::SetUp();
  }
  // The device calls of a mode switch, in order.
  std::vector<std::string> switchCalls() {
    std::vector<std::string> out;
    // Only the five calls tied to a mode switch are kept, in log order. The clear below empties
    // the whole log, unrelated calls included, so the next use sees only what happened since this
    // one.
    for (const std::string &c : device.calls)
      if (c == "installImmediateTable" || c == "pushCurrentState" || c == "fetchCurrentState" ||
          c == "releaseCurrentState" || c == "geometryStateChanged")
        out.push_back(c);
    device.calls.clear();
    return out;
  }
  uint32_t &transformEnables() { return ogl().enableWords[OGL_ENABLE_WORD_TRANSFORM]; }
};

// Feeds vtPcm_chooseMode directly, without a validation pass. Index mode (mode 0x2) needs an extra
// capability for each feature: 0x1 for lighting (enable 0x20) and 0x2 for fog (enable 0x10). With
// caps1 at 0x1, fog still goes to the pipeline. RGBA mode (0x1) needs neither.
TEST_F(PcmValidationTest, ModeChoiceTable) {
  const struct {
    const char *what;
    // The rows are positional, so the order of these fields matters; the last one, a, is the
    // argument of vtPcm_chooseMode, not stored state.
    uint32_t caps, caps1, mode, enables, attributes, texture, a;
    uint32_t expected;
  } cases[] = {
      {"no geometry accelerator", 0x2, 0, 0x1, 0, 0, 0, 0, PCM_PIPELINE},
      {"plain RGBA", 0x1, 0, 0x1, 0, 0, 0, 0, PCM_DEVICE_DIRECT},
      {"a raster position alone changes nothing", 0x1, 0, 0x1, 0, 0, 0, 1, PCM_DEVICE_DIRECT},
      {"selection", 0x1, 0, 0x1, 0, 0x1000, 0, 0, PCM_PIPELINE},
      {"feedback", 0x1, 0, 0x1, 0, 0x2000, 0, 0, PCM_PIPELINE},
      {"device demands the pipeline", 0x3, 0, 0x1, 0, 0, 0, 2, PCM_PIPELINE},
      {"usable texture, no texture hardware", 0x1, 0, 0x1, 0x1000, 0, 0x1, 0, PCM_PIPELINE},
      {"usable texture, texture hardware", 0x3, 0, 0x1, 0x1000, 0, 0x1, 0, PCM_DEVICE_DIRECT},
      {"unusable texture", 0x1, 0, 0x1, 0x1000, 0, 0, 0, PCM_DEVICE_DIRECT},
      {"usable texture, target off", 0x1, 0, 0x1, 0, 0, 0x1, 0, PCM_DEVICE_DIRECT},
      {"index lighting, device cannot", 0x1, 0, 0x2, 0x20, 0, 0, 0, PCM_PIPELINE},
      {"index lighting, device can", 0x1, 0x1, 0x2, 0x20, 0, 0, 0, PCM_DEVICE_DIRECT},
      {"index fog, device cannot", 0x1, 0x1, 0x2, 0x10, 0, 0, 0, PCM_PIPELINE},
      {"index fog, device can", 0x1, 0x2, 0x2, 0x10, 0, 0, 0, PCM_DEVICE_DIRECT},
      {"RGBA lighting and fog", 0x1, 0, 0x1, 0x30, 0, 0, 0, PCM_DEVICE_DIRECT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Every stored input is rewritten for each row, so no row inherits a flag from the one before.
    device.slots.capabilities = c.caps;
    device.slots.capabilitiesExtra = c.caps1;
    pcm().modeFlags = c.mode;
    pcm().enableFlags = c.enables;
    pcm().attributeFlags = c.attributes;
    pcm().textureFlags = c.texture;
    EXPECT_EQ(vtPcm_chooseMode(c.a), c.expected);
  }
}

TEST_F(PcmValidationTest, SwitchesCallTheDeviceInOrder) {
  device.slots.capabilities = 0x1;
  ogl().renderMode = GL_RENDER;
  vtPcm_markAllDirty();
  vtPcm_validate();
  EXPECT_EQ(pcm().pcmMode, PCM_DEVICE_DIRECT);
  // With everything marked dirty, the geometry report comes first, then the table, then the
  // current values. A change of this order in the validation fails here.
  EXPECT_EQ(switchCalls(), (std::vector<std::string>{"geometryStateChanged", "installImmediateTable",
                                                      "pushCurrentState"}));
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), reinterpret_cast<OcmProc>(device.slots.begin));
  // Selection forces the pipeline: the device's values come back once.
  ogl().renderMode = GL_SELECT;
  // Reporting the change switches nothing yet: it only puts the validating begin back in the live
  // slot. The mode itself changes in vtPcm_validate.
  vtPcm_stateChanged(PCM_STATE_RENDER_MODE);
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), reinterpret_cast<OcmProc>(&vtPcm_glBegin));
  vtPcm_validate();
  EXPECT_EQ(pcm().pcmMode, PCM_PIPELINE);
  // Values are fetched before the device is told to release them. No geometryStateChanged appears
  // because only the render mode was reported this time.
  EXPECT_EQ(switchCalls(), (std::vector<std::string>{"fetchCurrentState", "releaseCurrentState"}));
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), reinterpret_cast<OcmProc>(&vtPcm_begin));
  EXPECT_EQ(pcm().activeStages[0], &vtPcm_toClipAffine) << "the stage list was built";
  // Back to GL_RENDER: device-direct again.
  ogl().renderMode = GL_RENDER;
  vtPcm_stateChanged(PCM_STATE_RENDER_MODE);
  vtPcm_validate();
  EXPECT_EQ(switchCalls(), (std::vector<std::string>{"installImmediateTable", "pushCurrentState"}));
  // No switch, no device call.
  vtPcm_stateChanged(PCM_STATE_RENDER_MODE);
  // The report arms a validation, but the chosen mode equals the current one, so the pass must
  // leave the device's table and values alone.
  vtPcm_validate();
  EXPECT_TRUE(switchCalls().empty());
}

TEST_F(PcmValidationTest, TheValidatingBeginCallsTheChosenBeginOnce) {
  device.slots.capabilities = 0x1;
  vtPcm_markAllDirty();
  // No explicit vtPcm_validate here: the first glBegin validates and then forwards the call
  // itself. The count of exactly one catches both a dropped begin and a doubled one.
  vtPcm_glBegin(GL_TRIANGLES);
  EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "begin"), 1);
  EXPECT_FALSE(di.flags & DI_FLAG_INSIDE_BEGIN) << "the pipeline's begin did not run";
  device.slots.capabilities = 0;
  device.calls.clear();
  // Writing the capabilities does not arm anything by itself; this report makes the next glBegin
  // validate and choose again.
  vtPcm_stateChanged(PCM_STATE_RENDER_MODE);
  vtPcm_glBegin(GL_TRIANGLES);
  EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "begin"), 0);
  EXPECT_TRUE(di.flags & DI_FLAG_INSIDE_BEGIN);
  EXPECT_EQ(buffer().primMode, uint32_t(GL_TRIANGLES));
}

// Installed as the device's geometryStateChanged, so the demand for the pipeline arrives while
// vtPcm_validate is still running.
void demandPipeline(uint32_t, uint32_t) { vtPcm_requirePipeline(1); }

TEST_F(PcmValidationTest, AReportDuringValidationIsNotLost) {
  device.slots.capabilities = 0x1;
  device.slots.geometryStateChanged = &demandPipeline;
  vtPcm_markAllDirty();
  vtPcm_validate();
  // The pending mark must survive the end of the pass that was running when the demand came in.
  // Clearing it unconditionally at the end would leave the device-direct choice in place.
  EXPECT_EQ(pcm().validatePending, 1u);
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), reinterpret_cast<OcmProc>(&vtPcm_glBegin)) << "still armed";
  vtPcm_validate();
  EXPECT_EQ(pcm().pcmMode, PCM_PIPELINE);
  EXPECT_EQ(pcm().validatePending, 0u);
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), reinterpret_cast<OcmProc>(&vtPcm_begin));
}

// Elements 3, 11 and 15 are compared with 0, 0 and 1 by their bits, not by value or within a
// tolerance. -0.0f equals 0.0f in a float comparison but has its sign bit set, so it counts as
// projective, as does 1.0000001f, the next float above 1.
TEST_F(PcmValidationTest, ProjectiveOnTheBitPattern) {
  const struct {
    const char *what;
    int element;
    float value;
    uint32_t flags;
  } cases[] = {
      {"identity", 15, 1.0f, 0},
      {"element 15 of 1.0000001", 15, 1.0000001f, 0x6},
      {"element 3 of -0.0", 3, -0.0f, 0x6},
      {"element 11 of 1e-30", 11, 1e-30f, 0x6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    vtOgl_loadIdentityMatrix(&ogl().modelviewTop->matrix);
    ogl().modelviewTop->matrix.m[c.element] = c.value;
    vtPcm_validateMatrices(0x20);
    EXPECT_EQ(pcm().matrixFlags & 0x6, c.flags);
    // The comparison with 1u relies on PCM_GEOMETRY_PROJECTIVE being bit 0.
    EXPECT_EQ(ogl().geometryDerived.geometryFlags & PCM_GEOMETRY_PROJECTIVE, c.flags ? 1u : 0u);
  }
  // An affine modelview with a projective projection: the clip transform only.
  vtOgl_loadIdentityMatrix(&ogl().modelviewTop->matrix);
  ogl().projectionTop->m[11] = -1;
  vtPcm_validateMatrices(0x20);
  // 0x2 follows the clip transform and 0x4 the modelview. A projective modelview sets both, giving
  // 0x6, while a projective projection over an identity modelview sets 0x2 alone.
  EXPECT_EQ(pcm().matrixFlags & 0x6, 0x2u);
  EXPECT_EQ(pcm().deviceGeometryDirty[0] & 0x400, 0x400u);
}

// Linear fog scales by 1 / (end - start): 1 / (11 - 1) = 0.1. Equal start and end give 0 instead
// of a division by zero. The exponential modes multiply the density by a constant, so density 2 in
// GL_EXP gives 2 * 1.442695.
TEST_F(PcmValidationTest, FogScales) {
  const struct {
    uint32_t mode;
    float density, start, end;
    float scale;
    uint32_t bit;
  } cases[] = {{GL_LINEAR, 1, 1, 11, 0.1f, 0x8},
               {GL_LINEAR, 1, 5, 5, 0.0f, 0x8},
               {GL_EXP, 2, 0, 1, 2 * 1.442695f, 0x10},
               {GL_EXP2, 1, 0, 1, 1.2011224f, 0x20}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    ogl().fog.fogMode = c.mode;
    ogl().fog.fogDensity = c.density, ogl().fog.fogStart = c.start, ogl().fog.fogEnd = c.end;
    vtPcm_validateAttributes(0x8);
    // An exact float comparison: reordering the arithmetic so that the last bit changes is enough
    // to fail it.
    EXPECT_EQ(ogl().geometryDerived.fogScale, c.scale);
    // The mask covers all three fog bits, and the rows share one context, so this also checks that
    // the previous mode's bit is cleared.
    EXPECT_EQ(pcm().attributeFlags & 0x38, c.bit);
  }
}

TEST_F(PcmValidationTest, SpotCutOffEdges) {
  ogl().lightingDerived.enabledLights = 0xF;
  // 90 is still a spot light and the next float above it is not; -0.0f counts as a cutoff of zero.
  // Lights 0 and 3 are therefore spots, which gives the mask 0x9.
  const float cutoffs[4] = {90.0f, 90.00001f, 180.0f, -0.0f};
  for (int i = 0; i < 4; ++i) {
    ogl().lighting.lights[i].position[3] = 1;
    ogl().lighting.lights[i].spotCutoff = cutoffs[i];
  }
  pcm().lightGeometryDirty = 0xFF;
  vtPcm_validateLightModel(0x20);
  EXPECT_EQ(ogl().lightingDerived.spotLights, 0x9u);
  EXPECT_EQ(ogl().lightingDerived.positionalLights, 0xFu);
  // A directional light is neither.
  ogl().lighting.lights[0].position[3] = -0.0f;
  vtPcm_validateLightModel(0x20);
  EXPECT_EQ(ogl().lightingDerived.spotLights, 0x8u);
  EXPECT_EQ(ogl().lightingDerived.positionalLights, 0xEu);
}

TEST_F(PcmValidationTest, AttenuationEdgesAndLightingSpace) {
  PcmLightingDerived &ld = ogl().lightingDerived;
  ld.enabledLights = ld.positionalLights = 0x3;
  // Attenuation is judged with a tolerance, not on exact bits: 1e-8 in the linear term is ignored
  // and 1e-6 is not, so only bit 1 ends up in attenuatedLights.
  const float terms[2][3] = {{1.0000001f, 1e-8f, 0}, {1, 1e-6f, 0}};
  for (int i = 0; i < 2; ++i) {
    OglLight &l = ogl().lighting.lights[i];
    l.position[3] = 1;
    l.constantAttenuation = terms[i][0], l.linearAttenuation = terms[i][1], l.quadraticAttenuation = terms[i][2];
  }
  pcm().enableFlags = PCM_EF_LIGHTING;
  // Lighting space by batch depth and scale.
  const struct {
    const char *what;
    uint32_t depth;
    float scaleY;
    uint32_t envMode;
    bool eye;
  } cases[] = {{"immediate mode", 0, 1, 0, true},
               {"inside a list, uniform scale", 1, 1, 0, false},
               {"inside a list, non-uniform scale", 1, 3, 0, true},
               {"forced to eye coordinates", 1, 1, PCM_MODE_LIGHT_IN_EYE, true},
               {"forced to object coordinates", 0, 1, PCM_MODE_LIGHT_IN_OBJECT, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ogl().callDepth = c.depth;
    vtOgl_loadIdentityMatrix(&ogl().modelviewTop->matrix);
    ogl().modelviewTop->matrix.m[5] = c.scaleY;
    ogl().modelviewTop->uniformScale = 1; // as the matrix commands leave it
    // The matrix is written by hand, so its kind must be set by hand too. The uniform and
    // non-uniform rows at depth 1 have the same uniformScale and differ only in element 5 and this
    // kind.
    if (c.scaleY != 1) ogl().modelviewTop->matrix.kind = MK_SCALE;
    // Clears the forced space left by the previous row; otherwise the eye-coordinate choice would
    // still be set when the object-coordinate row runs.
    pcm().modeFlags = (pcm().modeFlags & ~0x18u) | c.envMode;
    pcm().lightGeometryDirty = 0xFF;
    pcm().transformDeferred = 0;
    vtPcm_validateTransforms(0x10000 | 0x100 | 0x20000);
    EXPECT_EQ((pcm().lightModelFlags & 0x1) != 0, c.eye);
    EXPECT_EQ((ogl().geometryDerived.geometryFlags & PCM_GEOMETRY_LIGHT_IN_EYE) != 0, c.eye);
    EXPECT_EQ(ld.attenuatedLights, 0x2u) << "(1.0000001, 1e-8, 0) is plain, (1, 1e-6, 0) attenuates";
    // 0xFF marked more lights than are enabled; only the two enabled ones may be reported as
    // changed.
    EXPECT_EQ(ld.geometryChangedLights, 0x3u);
  }
}

TEST_F(PcmValidationTest, TextureUsability) {
  device.slots.capabilities = 0x3;
  OglTextureObject object{};
  ogl().currentTexture = &object;
  static uint8_t texels[16];
  const struct {
    const char *what;
    // levelData is the number of levels, from level 0 up, that get texels. compare does two jobs:
    // its low bit is the compare switch, and the value 9 also gives level 1 a buffer of its own.
    uint32_t target, width, height, format, minFilter, levelData, compare;
    bool usable;
  } cases[] = {
      {"complete 2D", OGL_TARGET_2D, 4, 4, 1, GL_LINEAR, 1, 0, true},
      {"zero height", OGL_TARGET_2D, 4, 0, 1, GL_LINEAR, 1, 0, false},
      {"1D ignores the height", OGL_TARGET_1D, 4, 0, 1, GL_LINEAR, 1, 0, true},
      {"depth texels", OGL_TARGET_2D, 4, 4, 11, GL_LINEAR, 1, 0, false},
      {"depth texels compared", OGL_TARGET_2D, 4, 4, 12, GL_LINEAR, 1, 1, true},
      {"mipmapped, a level missing", OGL_TARGET_2D, 4, 4, 1, GL_LINEAR_MIPMAP_LINEAR, 1, 0, false},
      {"mipmapped, complete", OGL_TARGET_2D, 4, 4, 1, GL_NEAREST_MIPMAP_NEAREST, 3, 0, true},
      {"mipmapped, a level in a buffer of its own", OGL_TARGET_2D, 4, 4, 1, GL_NEAREST_MIPMAP_NEAREST, 3, 9, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    object = OglTextureObject{};
    // Value-initialisation leaves 0 here, so -1 is set explicitly as the starting state without a
    // device texture.
    object.deviceTexture = -1;
    object.target = c.target;
    // A 4x4 texture has three levels: 4, 2 and 1. With a mipmapping filter all three need data, so
    // levelData 1 fails and 3 passes; GL_LINEAR needs only level 0.
    object.levelCount = 3;
    object.levels[0].width = uint16_t(c.width), object.levels[0].height = uint16_t(c.height);
    object.levels[0].texelFormat = c.format;
    for (uint32_t l = 0; l < c.levelData; ++l) object.levels[l].data = texels;
    ogl().texture.textureParams[c.target].textureMinFilter = c.minFilter;
    ogl().texture.textureParams[c.target].textureCompare = uint8_t(c.compare & 1);
    if (c.compare == 9) object.levels[1].layout = OGL_LEVEL_OWNS_BUFFER;
    device.calls.clear();
    vtPcm_validateTexture(0x1);
    EXPECT_EQ((pcm().textureFlags & PCM_TF_USABLE) != 0, c.usable);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "defineHwTexture"), c.usable ? 1 : 0);
    // A usable texture is given a device texture id, never its address.
    EXPECT_EQ(object.deviceTexture > 0, c.usable);
    // The unit is validated last even when the texture is unusable and no device texture was
    // defined.
    EXPECT_EQ(device.calls.back(), "validateTextureUnit");
  }
  // Covers the case with no texture bound and also drops the pointer to a local object before it
  // goes out of scope.
  ogl().currentTexture = nullptr;
  vtPcm_validateTexture(0x1);
  EXPECT_EQ(pcm().textureFlags & PCM_TF_USABLE, 0u) << "no texture object";
}

// A borrower of a hidden display-list texture shares the hidden object's
// device texture id; a pixel-transfer change marks every hidden texture for
// reloading at its next bind.
TEST_F(PcmValidationTest, DisplayListTexturesShareTheirDeviceTextureAndReloadAfterPixelTransfer) {
  device.slots.capabilities = 0x3;
  static uint8_t texels[16];
  OglTextureObject hidden{}, borrower{};
  hidden.params.name = 5;
  hidden.deviceTexture = -1;
  OglTextureObject *buckets[OGL_TEXTURE_BUCKETS] = {};
  buckets[5] = &hidden;
  // The hidden object can be reached both through this node chain and through bucket 5 of the
  // table, which matches its name.
  OglListTextureNode node{&hidden, nullptr};
  OglListTextureList list{1, &node, {1, buckets, nullptr}};
  ogl().listTextures = &list;
  borrower.target = OGL_TARGET_2D;
  borrower.flags = TEXF_BORROWED_STORAGE;
  borrower.borrowedName = 5;
  borrower.deviceTexture = -1;
  borrower.levels[0].width = borrower.levels[0].height = 2;
  borrower.levels[0].texelFormat = 1;
  borrower.levels[0].data = texels;
  ogl().texture.textureParams[OGL_TARGET_2D].textureMinFilter = GL_LINEAR;
  ogl().currentTexture = &borrower;
  vtPcm_validateTexture(0x1);
  // Only the borrower is bound, yet the id is allocated on the hidden object and then copied to
  // the borrower.
  EXPECT_GT(hidden.deviceTexture, 0);
  EXPECT_EQ(borrower.deviceTexture, hidden.deviceTexture);
  // Without its hidden object the borrower gets an id of its own.
  borrower.deviceTexture = -1;
  // No hidden object has the name 6, so the lookup fails and the borrower has to fall back to its
  // own id.
  borrower.borrowedName = 6;
  vtPcm_validateTexture(0x1);
  EXPECT_GT(borrower.deviceTexture, 0);
  EXPECT_NE(borrower.deviceTexture, hidden.deviceTexture);
  EXPECT_EQ(hidden.imagesPending, 0u);
  // The hidden object is marked although it is not the bound texture; the earlier passes with 0x1
  // left its mark at 0.
  vtPcm_validateTexture(0x400);
  EXPECT_EQ(hidden.imagesPending, 1u);
  // Both pointers refer to locals of this test, so they are cleared before the fixture is torn
  // down.
  ogl().currentTexture = nullptr;
  ogl().listTextures = nullptr;
}

} // namespace
