// The two interface records: the presets of every device slot, a device
// module that fills none of them, and the services the DiPublicContext
// offers the device module.
#include "alloc_tracker.h"
#include "contexts/contexts_fixture.h"
#include "di/di_services.h"
#include "glob_dispatch.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ogl/ogl_state.h"
#include "ogl_error.h"
#include "pcm_services.h"
#include "sum/sum_window.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <map>
#include <memory>
#include <type_traits>

namespace contexts_test {
namespace {

// Calls a slot with zero and null arguments; its result as a word (0 for
// none).
template <typename R, typename... A> uint64_t callWithDefaults(R (*slot)(A...)) {
  if constexpr (std::is_void_v<R>) {
    slot(A{}...);
    return 0;
  } else {
    return uint64_t(slot(A{}...));
  }
}

TEST(IcdDevicePresets, EverySlotIsPresetAndTheReadResultsAreSafe) {
  auto dsm = std::make_unique<DsmPublicContext>();
  vtDsm_presetSlots(dsm.get());
  // Slots whose results the client driver reads answer safely: success for
  // the device context and its state, nothing went to texture memory,
  // resident, fits.
  const std::map<int, uint64_t> answers = {{98, 0},  {109, 0}, {110, 0}, {111, 0}, {112, 0}, {115, 0},
                                           {118, 1}, {120, 0}, {121, 0}, {132, 1}, {135, 0}, {145, 0}};
#define CHECK_PRESET(slot, name, ret, params, preset)                                 \
  {                                                                                   \
    ASSERT_NE(dsm->name, nullptr) << #name;                                           \
    const uint64_t result = callWithDefaults(dsm->name);                              \
    EXPECT_EQ(result, answers.count(slot) ? answers.at(slot) : 0u) << #name;          \
  }
  DSM_PROCEDURE_SLOTS(CHECK_PRESET)
#undef CHECK_PRESET
  for (PcmStageFn draw : dsm->drawFrontPrimitives) EXPECT_EQ(draw(0, nullptr, 0, nullptr), 0);
  for (PcmStageFn draw : dsm->drawBackPrimitives) EXPECT_EQ(draw(0, nullptr, 0, nullptr), 0);

  // Out-parameters get safe values.
  uint32_t texelFormat = 9, bytesPerTexel = 9, sizes[4] = {9, 9, 9, 9};
  dsm->chooseTexelFormat(GL_RGBA, GL_UNSIGNED_BYTE, &texelFormat, &bytesPerTexel, sizes);
  EXPECT_EQ(texelFormat, 9u) << "left as it was";
  EXPECT_EQ(bytesPerTexel, 0u);
  for (uint32_t size : sizes) EXPECT_EQ(size, 0u);
  void *surface = &texelFormat;
  EXPECT_EQ(dsm->createSurface(8, 8, 1, &surface, 0), 0);
  EXPECT_EQ(surface, nullptr);
  uint8_t occluded = 7;
  dsm->getOcclusionResult(&occluded);
  EXPECT_EQ(occluded, 0);
}

using IcdDeviceInterface = ContextsTest;

TEST_F(IcdDeviceInterface, AModuleThatFillsNoSlotStillCreatesBindsAndDeletes) {
  RecDsmSettings settings = recdsmDefaultSettings();
  settings.fillSlots = 0;
  resetRecdsm(settings);
  GlobContextRecord *record = create(dc);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(bind(record, dc), nullptr);
  EXPECT_EQ(recdsm()->callCount, 0u) << "every call reached a preset";
  EXPECT_EQ(record->globContext->deviceStateInitialised, 1);
  // The device wrote no data word, so every requested colour buffer is made
  // in software.
  EXPECT_NE(record->sumContext->colorBufferRecord, nullptr);
  EXPECT_TRUE(DrvReleaseContext(record));
}

TEST_F(IcdDeviceInterface, ThePublicContextOffersTheServiceTables) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(record, nullptr);
  const DiPublicContext &di = *record->diPublicContext;
  EXPECT_EQ(di.oglContext, record->oglContext);
  EXPECT_EQ(di.hdc, dc);
  EXPECT_EQ(di.allocServices.callocService, &vtGlob_calloc);
  EXPECT_EQ(di.allocServices.allocService, &vtGlob_alloc);
  EXPECT_EQ(di.allocServices.reallocService, &vtGlob_realloc);
  EXPECT_EQ(di.allocServices.freeService, &vtGlob_free);
  EXPECT_EQ(di.allocServices.freeClassService, &vtGlob_freeClass);
  EXPECT_EQ(di.allocServices.setErrorService, &vtOgl_setError);
  EXPECT_EQ(di.contextServices.installDeviceVertexEntries, &vtDi_installDeviceVertexEntries);
  EXPECT_EQ(di.contextServices.resizeWindow, &vtSum_resizeWindow);
  EXPECT_EQ(di.contextServices.rasterPosFogValue, &vtPcm_rasterPosFogValue);
  EXPECT_EQ(di.contextServices.requirePipeline, &vtPcm_requirePipeline);
  EXPECT_EQ(di.contextServices.layoutGeneratedMipmaps, &vtOgl_layoutGeneratedMipmaps);
  EXPECT_EQ(di.contextServices.dropDeviceTexture, &vtOgl_dropDeviceTexture);
  EXPECT_EQ(di.placeholders[0], &vtDi_doNothing);
  EXPECT_EQ(di.placeholders[1], &vtDi_doNothing);
  EXPECT_EQ(di.contextServices.reservedServiceB1(0xC0FFEE), 0xC0FFEEu);
  EXPECT_EQ(di.flags, 0u);
  // The module's imports of the callbacks bound into this program's client
  // driver, the one that made the context.
  EXPECT_EQ(recdsm()->importedCallbacks, &vtGlob_pfn);
}

TEST_F(IcdDeviceInterface, TheDeviceInstallsItsVertexEntriesThroughItsService) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  OcmProc device[OCM_VERTEX_ENTRIES];
  for (int i = 0; i < OCM_VERTEX_ENTRIES; ++i) device[i] = reinterpret_cast<OcmProc>(uintptr_t(0x4000 + 16 * i));
  const int publishes = runtime_double::publishes().count;
  record->diPublicContext->contextServices.installDeviceVertexEntries(device);
  for (int i = 0; i < OCM_VERTEX_ENTRIES; ++i)
    EXPECT_EQ(record->globContext->procTable.slot[vtOcm_slotOfIndex(i)], device[i]) << kOcmApiInfo[i].name;
  EXPECT_EQ(runtime_double::publishes().count, publishes + 1);
  // Until the next bind, which starts from the template again.
  DrvReleaseContext(record);
  ASSERT_NE(bind(record, dc), nullptr);
  EXPECT_EQ(record->globContext->procTable.slot[vtOcm_slotOfIndex(0)], vtOcm_apiTemplate.entry[0]);
}

TEST_F(IcdDeviceInterface, RequirePipelineSetsTheModeBitAndArmsValidation) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  PcmContext *pcm = record->pcmContext;
  for (uint32_t on : {1u, 0u, 1u, 7u}) {
    pcm->validatePending = 0;
    record->diPublicContext->contextServices.requirePipeline(on);
    EXPECT_EQ((pcm->modeFlags & PCM_MODE_REQUIRE_PIPELINE) != 0, on == 1) << on;
    EXPECT_EQ(pcm->validatePending & 1, 1u);
  }
}

} // namespace
} // namespace contexts_test
