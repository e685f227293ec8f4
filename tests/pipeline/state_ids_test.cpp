// State ids and dirty tracking: what every id sets, the arming of the
// validating glBegin, make-current and the pipeline demand of the device.
#include "pipeline_fixture.h"

#include "dlm_compile.h"
#include "glob_dispatch.h"

namespace {

// A copy of the dirty words of PcmContext, compared as a whole so that a stray bit in an
// unexpected word fails too. read() and the columns of kRows fill it by position, and the members
// share one type, so a change of their order compiles silently and must be made in all three
// places.
struct DirtyWords {
  uint32_t enable, attribute, texture, matrix, lightModel, transform, composite, lightGeometry, lightColor,
      clipPlane, clientArray;
  bool operator==(const DirtyWords &) const = default;
};

DirtyWords read(const PcmContext &p) {
  return {p.enableDirty,       p.attributeDirty, p.textureDirty,       p.matrixDirty,
          p.lightModelDirty,   p.transformDirty, p.compositeDirty,     p.lightGeometryDirty,
          p.lightColorDirty,   p.clipPlaneDirty, p.clientArrayDirty};
}

// Lets googletest print a mismatch as named hex words; without it the two sides would appear as
// raw bytes.
std::ostream &operator<<(std::ostream &out, const DirtyWords &w) {
  return out << std::hex << "{en " << w.enable << " attr " << w.attribute << " tex " << w.texture << " mat "
             << w.matrix << " lm " << w.lightModel << " tr " << w.transform << " comp " << w.composite << " lg "
             << w.lightGeometry << " lc " << w.lightColor << " clip " << w.clipPlane << " arrays " << w.clientArray
             << "}";
}

// Starting from a non-zero word tells setting a bit from replacing the word: id 74 gives 0x80 |
// 0x2 = 0x82, while id 79 leaves 0x10000 with the 0x80 gone.
constexpr uint32_t kArraysBefore = 0x80; // a client-array word the rows OR into (79 replaces it)

// What a run of neighbouring ids sets. Id 40 lies in the row 38 to 45 with familyWord 1, so it
// expects lightModel 0x20, transform 0x20001 and, as its own bit, 1 << (40 - 38) = 0x4 in
// lightGeometry.
struct Row {
  uint32_t first, last; // ids of the row
  DirtyWords words;     // with lighting forced into eye space
  uint32_t spaceTransform; // extra transformDirty bits (and all light geometry) when it is not
  uint32_t familyWord;  // 1 lightGeometry, 2 lightColor, 3 clipPlane, 4 clientArray: bit id - first
};

// clang-format off
const Row kRows[] = {
  {0, 0,   {0x2, 0, 0, 0, 0, 0x3, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {1, 2,   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {3, 3,   {0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {4, 4,   {0x8, 0, 0, 0, 0, 0x1, 0, 0, 0, 0, kArraysBefore}, 0x2190000, 0},
  {5, 12,  {0, 0, 0, 0, 0x21, 0x20001, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {13, 13, {0x1, 0, 0, 0, 0, 0x1000001, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {14, 15, {0x10, 0, 0, 0, 0, 0x1000000, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {16, 18, {0x500, 0, 0x1, 0, 0x80, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {19, 19, {0x300, 0, 0x304, 0, 0, 0x1, 0, 0, 0, 0, kArraysBefore}, 0x2190000, 0},
  {20, 20, {0x300, 0, 0x308, 0, 0, 0x1, 0, 0, 0, 0, kArraysBefore}, 0x2190000, 0},
  {21, 21, {0x300, 0, 0x210, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {22, 22, {0x300, 0, 0x220, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {23, 28, {0, 0, 0, 0, 0, 0x3, 0, 0, 0, 0, kArraysBefore}, 0, 3},
  {29, 29, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {30, 30, {0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {31, 31, {0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {32, 32, {0, 0, 0, 0xF, 0, 0x202, 0, 0, 0, 0x3F, kArraysBefore}, 0, 0},
  {33, 33, {0, 0x8, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {34, 34, {0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {35, 35, {0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {36, 36, {0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {37, 37, {0, 0x1, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {38, 45, {0, 0, 0, 0, 0x20, 0x20001, 0, 0, 0, 0, kArraysBefore}, 0, 1},
  {46, 53, {0, 0, 0, 0, 0x21, 0, 0, 0, 0, 0, kArraysBefore}, 0, 2},
  {54, 54, {0, 0, 0, 0, 0x8, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {55, 55, {0, 0, 0, 0, 0x2, 0x60001, 0, 0xFF, 0, 0, kArraysBefore}, 0, 0},
  {56, 56, {0x40, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {57, 57, {0, 0, 0x200, 0x24, 0, 0xE8, 0x1, 0, 0, 0, kArraysBefore}, 0x2190100, 0},
  {58, 58, {0, 0, 0, 0x25, 0, 0x206, 0x1, 0, 0, 0x3F, kArraysBefore}, 0, 0},
  {59, 59, {0, 0, 0x2, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {60, 60, {0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {61, 61, {0, 0x2, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {62, 62, {0, 0, 0x1, 0, 0x80, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {63, 63, {0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {64, 64, {0, 0, 0x33C, 0, 0, 0x1, 0, 0, 0, 0, kArraysBefore}, 0x2190000, 0},
  {65, 67, {0, 0, 0x1, 0, 0x80, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {68, 68, {0, 0, 0x1, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {69, 69, {0, 0, 0, 0x17, 0, 0x202, 0, 0, 0, 0x3F, kArraysBefore}, 0, 0},
  {70, 70, {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {71, 71, {0, 0, 0x400, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
  {72, 72, {0, 0x100, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore | 0x40000}, 0, 0},
  {73, 78, {0, 0x100, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 4},
  {79, 79, {0, 0x100, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000}, 0, 0},
  {80, 80, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kArraysBefore}, 0, 0},
};
// clang-format on

class PcmStateIdTest : public PipelineTest {
 protected:
  // Clean dirty words, validation already armed so only the row acts.
  void clear(bool lightingInEye) {
    PcmContext &p = pcm();
    p.enableDirty = p.attributeDirty = p.textureDirty = p.matrixDirty = p.lightModelDirty = 0;
    p.transformDirty = p.compositeDirty = p.lightGeometryDirty = p.lightColorDirty = p.clipPlaneDirty = 0;
    p.clientArrayDirty = kArraysBefore;
    p.validatePending = 1;
    if (lightingInEye) p.modeFlags |= PCM_MODE_LIGHT_IN_EYE;
    else p.modeFlags &= ~PCM_MODE_LIGHT_IN_EYE;
  }
};

TEST_F(PcmStateIdTest, EveryIdSetsExactlyItsDirtyBits) {
  // Counts the ids tried. The rows run from 0 to 80 without a gap, 81 ids, so a new state id that
  // gets no row fails the comparison at the end.
  uint32_t covered = 0;
  for (const Row &row : kRows) {
    for (uint32_t id = row.first; id <= row.last; ++id, ++covered) {
      for (bool inEye : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "id " << id << (inEye ? " EC" : " not EC"));
        clear(inEye);
        DirtyWords expected = row.words;
        const uint32_t bit = 1u << (id - row.first);
        if (row.familyWord == 1) expected.lightGeometry |= bit;
        if (row.familyWord == 2) expected.lightColor |= bit;
        if (row.familyWord == 3) expected.clipPlane |= bit;
        if (row.familyWord == 4) expected.clientArray |= bit;
        // With lighting outside eye space, id 4 expects transform 0x1 | 0x2190000 = 0x2190001 and
        // light geometry 0xFF. Assigning 0xFF loses no family bit, because the rows with a
        // spaceTransform have familyWord 0.
        if (!inEye && row.spaceTransform) {
          expected.transform |= row.spaceTransform;
          expected.lightGeometry = 0xFF;
        }
        vtPcm_stateChanged(id);
        EXPECT_EQ(read(pcm()), expected);
        EXPECT_EQ(publishes(), 0) << "validation was armed already";
      }
    }
  }
  EXPECT_EQ(covered, PCM_STATE_ID_COUNT);
}

TEST_F(PcmStateIdTest, LightSwitchesCopyTheGlEnableIntoEnabledLights) {
  uint32_t &enabled = ogl().lightingDerived.enabledLights;
  ogl().enableWords[OGL_ENABLE_WORD_LIGHTS] = 0x84; // lights 2 and 7
  // One notice carries over one light, so it takes eight to bring the whole of 0x84 across. Later
  // only light 2 is reported, and light 7 stays on from this round.
  for (uint32_t light = 0; light < 8; ++light) vtPcm_stateChanged(PCM_STATE_LIGHT0_ENABLE + light);
  EXPECT_EQ(enabled, 0x84u);
  ogl().enableWords[OGL_ENABLE_WORD_LIGHTS] = 0x80;
  vtPcm_stateChanged(PCM_STATE_LIGHT0_ENABLE + 2);
  EXPECT_EQ(enabled, 0x80u);
}

// State that arrived past its setters (a context copy): the rebuild at
// make-current takes every value the notices keep from the state itself.
TEST_F(PcmStateIdTest, RebuildTakesTheNoticeKeptValuesFromTheState) {
  OglContext &gl = ogl();
  OglTextureObject object{};
  // object lives no longer than this test, so the old binding is kept and put back at the end; the
  // context would otherwise hold a dangling pointer when it is released.
  OglTextureObject *const bound = gl.boundTextures[1];
  gl.boundTextures[1] = &object;
  gl.enableWords[OGL_ENABLE_WORD_LIGHTS] = 0x41;
  // The stale 0x2 shares no bit with 0x41, so a rebuild that kept the old value or merged into it,
  // giving 0x43, would fail.
  gl.lightingDerived.enabledLights = 0x2;
  gl.enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_TEXTURE_2D;
  gl.currentTexture = nullptr;
  vtPcm_rebuildDerivedState();
  EXPECT_EQ(gl.lightingDerived.enabledLights, 0x41u);
  EXPECT_EQ(gl.currentTexture, &object);
  // With the 2D enable off, the texture is still bound but no longer current, so the rebuild has
  // to write null and not leave the earlier pointer.
  gl.enableWords[OGL_ENABLE_WORD_TRANSFORM] &= ~OGL_ENABLE_TEXTURE_2D;
  vtPcm_rebuildDerivedState();
  EXPECT_EQ(gl.currentTexture, nullptr);
  gl.boundTextures[1] = bound;
}

// While GL_RESCALE_NORMAL_EXT is on, a modelview change also asks for the
// rescale factor again (the modelview's scale), in either lighting space.
TEST_F(PcmStateIdTest, ModelviewChangeRecomputesTheRescaleFactorWhileRescaling) {
  constexpr uint32_t kRescaleFactor = 0x1000000;
  for (bool rescale : {false, true})
    for (bool inEye : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (rescale ? "rescaling" : "not rescaling") << (inEye ? " EC" : " not EC"));
      clear(inEye);
      uint32_t &word = ogl().enableWords[OGL_ENABLE_WORD_TRANSFORM];
      word = rescale ? word | OGL_ENABLE_RESCALE_NORMAL : word & ~OGL_ENABLE_RESCALE_NORMAL;
      vtPcm_stateChanged(PCM_STATE_MODELVIEW_MATRIX);
      // The bit has to stay clear while rescaling is off, in both lighting spaces; this shows that
      // the enable adds it and not the modelview notice by itself.
      EXPECT_EQ((pcm().transformDirty & kRescaleFactor) != 0, rescale);
    }
}

TEST_F(PcmStateIdTest, FirstReportArmsTheValidatingBeginOnceAndPublishes) {
  // Precondition: arming happens when validatePending goes from 0 to 1. The second report finds it
  // at 1, so it records its dirty bit but publishes nothing, and the count stays at 1.
  ASSERT_EQ(pcm().validatePending, 0u);
  const OcmProc validating = reinterpret_cast<OcmProc>(&vtPcm_glBegin);
  vtPcm_stateChanged(PCM_STATE_FOG_COLOR);
  vtPcm_stateChanged(PCM_STATE_SHADE_MODEL);
  EXPECT_EQ(publishes(), 1);
  EXPECT_EQ(pcm().validatePending, 1u);
  // The validating entry has to be in three places: the live table, the immediate table that the
  // live one is restored from, and the table last published.
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), validating);
  EXPECT_EQ(glob.immediateTable->entry[OCM_IDX_glBegin], validating);
  EXPECT_EQ(runtime_double::publishes().last.slot[OCM_SLOT_glBegin], validating);
  // 0x10 and 0x2, one from each report: a report that comes after arming is still recorded.
  EXPECT_EQ(pcm().attributeDirty, 0x12u);

  // Ids of 80 and above only arm.
  pcm().validatePending = 0;
  pcm().attributeDirty = 0;
  vtPcm_stateChanged(200);
  EXPECT_EQ(pcm().validatePending, 1u);
  EXPECT_EQ(pcm().attributeDirty, 0u);
  EXPECT_EQ(publishes(), 2);
}

TEST_F(PcmStateIdTest, WhileCompilingTheCompileEntryStaysLive) {
  vtGlob_setCompileMode(1);
  const OcmProc compileBegin = vtDlm_compileTable.entry[OCM_IDX_glBegin];
  ASSERT_EQ(liveSlot(OCM_IDX_glBegin), compileBegin);
  // Switching to compile mode is not what is counted here, so the count starts again after it.
  runtime_double::resetPublishes();
  vtPcm_stateChanged(PCM_STATE_FRONT_FACE);
  // While a list is compiled, the report changes the immediate table alone, so recording goes on
  // undisturbed and nothing is published. The validating entry becomes live once compile mode
  // ends.
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), compileBegin);
  EXPECT_EQ(glob.immediateTable->entry[OCM_IDX_glBegin], reinterpret_cast<OcmProc>(&vtPcm_glBegin));
  EXPECT_EQ(publishes(), 0);
  vtGlob_setCompileMode(0);
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), reinterpret_cast<OcmProc>(&vtPcm_glBegin));
}

TEST_F(PcmStateIdTest, TheValidatingBeginSettlesAndOpensThePrimitive) {
  vtPcm_stateChanged(PCM_STATE_CULL_FACE_MODE);
  // Called through the live slot, as an application's call would be. The validating entry settles
  // the state, puts vtPcm_begin in its own place for later primitives and still opens this one.
  OCM_SLOT_ENTRY(glob.procTable.slot, glBegin)(GL_TRIANGLES);
  EXPECT_EQ(pcm().validatePending, 0u);
  EXPECT_EQ(liveSlot(OCM_IDX_glBegin), reinterpret_cast<OcmProc>(&vtPcm_begin));
  EXPECT_TRUE(di.flags & DI_FLAG_INSIDE_BEGIN);
  EXPECT_EQ(buffer().primMode, uint32_t(GL_TRIANGLES));
}

TEST_F(PcmStateIdTest, MakeCurrentMarksEveryGroupDirty) {
  for (bool interleaved : {true, false}) {
    ogl().vertexArrays.interleavedActive = interleaved;
    vtPcm_markAllDirty();
    EXPECT_EQ(pcm().validatePending, 1u);
    // The last word depends on the arrays: 0x40000 | 0x10000 = 0x50000 while interleaved, else
    // 0x40000 | 0x3F = 0x4003F with one bit for each of the ids 73 to 78.
    const DirtyWords expected{0x7FF, 0x1FF, 0x3FF, 0x3F, 0xBF, 0x31F03EF, 1, 0xFF, 0xFF, 0x3F,
                              interleaved ? 0x50000u : 0x4003Fu};
    EXPECT_EQ(read(pcm()), expected);
    EXPECT_EQ(pcm().transformDeferred, 0u);
  }
}

TEST_F(PcmStateIdTest, OnlyOneDemandsThePipeline) {
  vtPcm_requirePipeline(1);
  EXPECT_TRUE(pcm().modeFlags & PCM_MODE_REQUIRE_PIPELINE);
  EXPECT_EQ(pcm().validatePending, 1u);
  // The argument is compared with 1 and not taken as a truth value: 2 is non-zero, yet it clears
  // the flag.
  vtPcm_requirePipeline(2);
  EXPECT_FALSE(pcm().modeFlags & PCM_MODE_REQUIRE_PIPELINE);
}

TEST_F(PcmStateIdTest, BeginRefusesNestingBeforeBadModes) {
  // 10 is one past GL_POLYGON, the last mode. Outside a primitive it is an invalid enum and opens
  // nothing; inside one the same call breaks both rules, and the invalid operation reported shows
  // that nesting is checked first.
  vtPcm_begin(10);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_EQ(buffer().primMode, PCM_NO_PRIMITIVE);
  vtPcm_begin(GL_LINES);
  vtPcm_begin(10);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(buffer().primMode, uint32_t(GL_LINES));
  vtPcm_glEnd();
  EXPECT_FALSE(di.flags & DI_FLAG_INSIDE_BEGIN);
  // A vertex outside any primitive may change the buffer, so the count is read after it. The glEnd
  // without a glBegin must then report its error and leave that count as it was.
  vtPcm_glVertex2f(1, 2);
  const uint32_t count = buffer().vertexCount;
  vtPcm_glEnd();
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(buffer().vertexCount, count);
}

} // namespace
