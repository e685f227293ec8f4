// The info entry and the device side of a rendering context.
#include "dsm/dsm_world.h"

#include "di/di_services.h"
#include "dsm_command_page.h"
#include "dsm_command_stream.h"
#include "dsm_context_state.h"
#include "dsm_current.h"
#include "dsm_device_context.h"
#include "dsm_geometry_state.h"
#include "dsm_immediate_table.h"
#include "dsm_texture_registers.h"
#include "dsm_texmem_client.h"
#include "dsm_vertex_formats.h"
#include "dsm_module_entry.h"
#include "dsm_notify.h"
#include "dsm_pixel_ops.h"
#include "dsm_predraw.h"
#include "dsm_rasterizer_table.h"
#include "dsm_surfaces.h"
#include "texel_formats.h"
#include "dsm_texture_handle_table.h"
#include "dsm_texture_images.h"
#include "doubles/icd/runtime_double.h"

#include <bit>
#include <cstring>
#include <map>

namespace dsm_test {
namespace {

using DsmDeviceContext = DsmWorld;

// The procedure slots as words, for comparing whole tables.
std::vector<uintptr_t> slotWords(const DsmPublicContext &dsm) {
  // Index i of the result is slot DSM_FIRST_PROCEDURE_SLOT + i. This holds only while
  // createDeviceContext is the first procedure slot and the other procedure members follow it
  // without gaps, each as wide as a uintptr_t.
  std::vector<uintptr_t> words(DSM_SLOT_COUNT - DSM_FIRST_PROCEDURE_SLOT);
  std::memcpy(words.data(), &dsm.createDeviceContext, words.size() * sizeof(uintptr_t));
  return words;
}

// The procedures have different signatures, so they are compared as integers, which lets one map
// hold them all.
template <typename Fn> uintptr_t word(Fn fn) { return reinterpret_cast<uintptr_t>(fn); }

TEST_F(DsmDeviceContext, TheInfoEntryFillsItsSlotsAndKeepsThePresets) {
  DsmPublicContext preset{};
  vtDsm_presetSlots(&preset);
  // Keyed by slot number, so the entries may stand in any order. The draw slots are left out
  // because the loop below checks them by position.
  const std::map<int, uintptr_t> filled = {
      {98, word(vtCorvanDSM_createDeviceContext)},   {99, word(vtCorvanDSM_installImmediateTable)},
      {100, word(vtCorvanDSM_fetchCurrentState)},    {101, word(vtCorvanDSM_releaseCurrentState)},
      {102, word(vtCorvanDSM_destroyDeviceContext)}, {135, word(vtCorvanDSM_createSurface)},
      {136, word(vtCorvanDSM_saveSurface)},          {137, word(vtCorvanDSM_restoreSurface)},
      {138, word(vtCorvanDSM_freeSurface)},          {139, word(vtCorvanDSM_addSwapHintRect)},
      {140, word(vtCorvanDSM_getOcclusionResult)},   {145, word(vtCorvanDSM_initContextState)},
      {146, word(vtCorvanDSM_reserved146)},          {147, word(vtCorvanDSM_makeCurrent)},
      {148, word(vtCorvanDSM_flushCommandPage)},     {149, word(vtCorvanDSM_finish)},
      {150, word(vtCorvanDSM_setWindowRectangles)},  {163, word(vtCorvanDSM_reserved163)},
      {165, word(vtCorvanDSM_debugQuery)},           {151, word(vtCorvanDSM_glBegin)},
      {153, word(vtCorvanDSM_geometryStateChanged)}, {161, word(vtCorvanDSM_pushCurrentState)},
      {162, word(vtCorvanDSM_resetVertexFormats)},   {152, word(vtCorvanDSM_validateBeforeDraw)},
      {104, word(vtCorvanDSM_accum)},                {154, word(vtCorvanDSM_rasterStateChanged)},
      {155, word(vtCorvanDSM_fragmentStateChanged)}, {156, word(vtCorvanDSM_pixelStateChanged)},
      {157, word(vtCorvanDSM_bufferSelectChanged)},  {158, word(vtCorvanDSM_clearValuesChanged)},
      {164, word(vtCorvanDSM_clear)},                {159, word(vtCorvanDSM_validateTextureUnit)},
      // The texture-image callbacks.
      {109, word(vtCorvanDSM_texSubImage1D)},        {111, word(vtCorvanDSM_texSubImage2D)},
      {115, word(vtCorvanDSM_stubReturnZero)},       {120, word(vtCorvanDSM_textureImageDefined)},
      {121, word(vtCorvanDSM_texSubImage3D)},        {123, word(vtCorvanDSM_getTexImage1D)},
      {124, word(vtCorvanDSM_getTexImage2D)},        {125, word(vtCorvanDSM_getTexImage3D)},
      {126, word(vtCorvanDSM_chooseTexelFormat)},    {131, word(vtCorvanDSM_colorTableNop)},
      {127, word(vtCorvanDSM_storeColorTable)},      {128, word(vtCorvanDSM_getColorTable)},
      {132, word(vtCorvanDSM_textureFitsProxy)},     {133, word(vtCorvanDSM_storePolygonStipple)},
      {134, word(vtCorvanDSM_getPolygonStipple)},
      {110, word(vtCorvanDSM_copyTexSubImage1D)},    {112, word(vtCorvanDSM_copyTexSubImage2D)},
      {122, word(vtCorvanDSM_copyTexSubImage3D)},
      // The raster position and the pixel operations.
      {103, word(vtCorvanDSM_setRasterPos)},         {105, word(vtCorvanDSM_bitmap)},
      {106, word(vtCorvanDSM_copyPixels)},           {107, word(vtCorvanDSM_drawPixels)},
      {108, word(vtCorvanDSM_readPixels)},
      // The texture-memory client.
      {113, word(vtCorvanDSM_setTexturePriority)},   {116, word(vtCorvanDSM_deleteHwTexture)},
      {117, word(vtCorvanDSM_hwTextureImageChanged)}, {118, word(vtCorvanDSM_isTextureResident)},
      {119, word(vtCorvanDSM_defineHwTexture)},
      {129, word(vtCorvanDSM_downloadColorTable)},   {130, word(vtCorvanDSM_deleteColorTable)},
  };
  using InfoFn = uint32_t (*)(void);
  // The three info entries have to leave the same table and answer the same size, so each goes
  // through the whole check.
  for (InfoFn info : {vtCorvanDSM_info, tolvadsmDSM_info, brasqdsmDSM_info}) {
    // Each entry starts from the presets again. Otherwise a slot filled by the first entry would
    // still look right after a later entry that left it out.
    dsm = preset;
    EXPECT_EQ(info(), sizeof(DsmPrivateContext));
    const auto after = slotWords(dsm);
    const auto before = slotWords(preset);
    for (int slot = DSM_FIRST_PROCEDURE_SLOT; slot < DSM_SLOT_COUNT; ++slot) {
      const size_t i = size_t(slot - DSM_FIRST_PROCEDURE_SLOT);
      SCOPED_TRACE(slot);
      // The first DSM_FRONT_DRAW_SLOTS draw slots hold the front binder and the rest, up to
      // DSM_SLOT_COUNT, the back one. Each holds a binder, not a drawing procedure, when the info
      // entry returns.
      if (slot >= DSM_FIRST_DRAW_SLOT) {
        const bool front = slot < DSM_FIRST_DRAW_SLOT + DSM_FRONT_DRAW_SLOTS;
        EXPECT_EQ(after[i], front ? word(vtCorvanDSM_bindFrontRasterizer) : word(vtCorvanDSM_bindBackRasterizer));
      } else if (filled.count(slot)) {
        EXPECT_EQ(after[i], filled.at(slot));
      } else {
        EXPECT_EQ(after[i], before[i]) << "a slot this module does not fill keeps its preset";
      }
    }
  }
}

// The buffers are offered before create() because the create slot asks the kernel for them. The
// order of the escapes is part of the check: probe, context, buffers, setting.
TEST_F(DsmDeviceContext, CreationProbesCreatesAndSetsUpTheBufferPair) {
  kernelSuppliesBuffers();
  ASSERT_EQ(create(), 0);
  std::vector<std::pair<int, uint32_t>> sent;
  for (const LoggedEscape &e : k().log) sent.push_back({e.escape, e.subCommand});
  const std::vector<std::pair<int, uint32_t>> expected = {{ESC_READ_REGISTER, 0},
                                                          {OPENGL_CMD, OGLCMD_CREATE_CONTEXT},
                                                          {OPENGL_CMD, OGLCMD_GET_COMMAND_BUFFERS},
                                                          {OPENGL_CMD, OGLCMD_READ_SETTING}};
  EXPECT_EQ(sent, expected);
  for (const LoggedEscape &e : k().log) EXPECT_EQ(e.dc, dc);
  // The logged input is raw bytes, so the register number is copied out of it. It is the register
  // whose bits the next test varies.
  uint32_t probed = 0;
  std::memcpy(&probed, k().log[0].input.data(), sizeof probed);
  EXPECT_EQ(probed, 0x922008u);
  // The kernel gets the records' addresses as integers, so they have to be the fixture's own
  // objects and not copies.
  const auto create = recordOf<OglCmdCreateContext>(k().log[1]);
  EXPECT_EQ(create.diPublicContext, reinterpret_cast<uintptr_t>(&di));
  EXPECT_EQ(create.dsmPrivateContext, reinterpret_cast<uintptr_t>(priv));
  EXPECT_EQ(create.dsmPublicContext, reinterpret_cast<uintptr_t>(&dsm));
  EXPECT_EQ(create.oglContext, reinterpret_cast<uintptr_t>(gl.get()));
  EXPECT_EQ(k().log[3].settingName, "CdBufferSize");

  EXPECT_EQ(priv->kernelContext, k().contextHandle);
  EXPECT_EQ(priv->hdc, dc);
  EXPECT_EQ(priv->cmdBuffers[0], k().commandBuffers[0]);
  EXPECT_EQ(priv->cmdBuffers[1], k().commandBuffers[1]);
  // Start and write pointer both stand at the beginning of buffer 0, so creation leaves no unsent
  // packet behind.
  EXPECT_EQ(priv->cmdStart, priv->cmdBuffers[0]);
  EXPECT_EQ(priv->cmdWritePtr, priv->cmdBuffers[0]);
  EXPECT_EQ(priv->cmdBufferSize, 65536u);
  EXPECT_EQ(priv->spanLimit, 8192u);
  EXPECT_EQ(priv->maxDrawableWidth, 1600u);
  EXPECT_EQ(priv->maxDrawableHeight, 1200u);
  EXPECT_EQ(priv->stateOptions, 0u);
  EXPECT_TRUE(allocations().allocations.empty()) << "the kernel's buffers were used";
}

// Compared with the first case, disabling acceleration drops bits 0 and 1 of the flags (0xFF to
// 0xFC) and bits 4 and 5 of the buffers (0x3F to 0x0F). A clear bit 19 or a refused probe drops
// flag bit 7 (0xFF to 0x7F) and leaves the buffers alone. The last case has bit 19 without bit 20
// and still gets 0xFF, so bit 20 plays no part in these results.
TEST_F(DsmDeviceContext, DeviceDescriptionFromTheProbeAndTheEnvironment) {
  const struct {
    const char *name;
    bool disableAcceleration;
    uint32_t boardStatus; // register 0x922008
    int probeRefusals, probeBusy;
    uint32_t deviceFlags, deviceBuffers;
  } cases[] = {
      {"accelerator and texture chip", false, 0x180000, 0, 0, 0xFF, 0x3F},
      {"acceleration disabled", true, 0x180000, 0, 0, 0xFC, 0x0F},
      {"bit 19 clear", false, 0x100000, 0, 0, 0x7F, 0x3F},
      {"probe refused", false, 0x180000, 1, 0, 0x7F, 0x3F},
      {"probe busy three times", false, 0x080000, 0, 3, 0xFF, 0x3F},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture has already run SetUp once for this test, so every case first takes that world
    // down and then builds its own.
    TearDown();
    SetUp();
    // Set after SetUp, which nulls every environment row, and before create(), whose results
    // depend on it.
    if (c.disableAcceleration) setEnv(OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION, "1");
    k().registers[0x922008] = c.boardStatus;
    k().refusals[ESC_READ_REGISTER] = c.probeRefusals;
    k().busyAnswers[ESC_READ_REGISTER] = c.probeBusy;
    ASSERT_EQ(create(), 0);
    EXPECT_EQ(priv->deviceFlags, c.deviceFlags);
    EXPECT_EQ(priv->deviceBuffers, c.deviceBuffers);
    // Busy answers are retried and a refusal is final: three busy answers give 3 + 1 = 4 probes,
    // one refusal gives 0 + 1 = 1.
    size_t probes = 0;
    for (const LoggedEscape &e : k().log) probes += e.escape == ESC_READ_REGISTER;
    EXPECT_EQ(probes, size_t(c.probeBusy + 1)) << "a refused probe is not retried";
    initState(rgbaFormat(8, 8, 8, 0, 24));
    EXPECT_EQ(dsm.deviceBuffers, c.deviceBuffers) << "published as data word 2";
  }
}

// Three ways through creation when the kernel gives less than it is asked for. The first two
// return -1 and leave kernelContext at 0; the third falls back on the allocator and succeeds.
TEST_F(DsmDeviceContext, CreationFailsWhenTheContextCannotReachTheBoard) {
  // No kernel context: nothing more is asked.
  k().contextHandle = 0;
  EXPECT_EQ(create(), -1);
  EXPECT_EQ(k().subCommands().back(), uint32_t(OGLCMD_CREATE_CONTEXT));
  EXPECT_EQ(priv->kernelContext, 0u);

  // No buffers from the kernel and none from the allocator: the kernel
  // context is deleted again.
  TearDown();
  SetUp();
  // Makes the allocator fail from its first call on. The double offers no command buffers unless
  // kernelSuppliesBuffers() ran, so neither source has one.
  allocations().failFrom = 0;
  EXPECT_EQ(create(), -1);
  // The setting is still read before creation gives up, and the delete comes last. The register
  // probe does not appear because subCommands() lists just the OPENGL_CMD escapes.
  const std::vector<uint32_t> expected = {OGLCMD_CREATE_CONTEXT, OGLCMD_GET_COMMAND_BUFFERS, OGLCMD_READ_SETTING,
                                          OGLCMD_DELETE_CONTEXT};
  EXPECT_EQ(k().subCommands(), expected);
  EXPECT_EQ(priv->kernelContext, 0u);

  // The allocator's buffers are enough.
  TearDown();
  SetUp();
  EXPECT_EQ(create(), 0);
  // One allocation for each of the two command buffers.
  EXPECT_EQ(allocations().allocations.size(), 2u);
}

TEST_F(DsmDeviceContext, DestroyDeletesTexturesOnlyWithTheTextureChip) {
  for (bool textureChip : {true, false}) {
    SCOPED_TRACE(textureChip);
    TearDown();
    SetUp();
    // 0x80000 is bit 19, the bit that decides flag bit 7 in the device description test.
    k().registers[0x922008] = textureChip ? 0x80000 : 0;
    ASSERT_EQ(create(), 0);
    // Handles are kept per process, so the entries are made as process 9, and the destroy call
    // runs as process 9 too.
    win32_setCurrentProcessId(9);
    vtCorvanDSM_initTextureHandleTable(priv);
    vtCorvanDSM_findOrAddTextureHandle(5)->slot = 33;
    vtCorvanDSM_findOrAddTextureHandle(11)->slot = 34;
    // The 2 passed here has to come back with the pointer when the buffer is freed, which the
    // check on the last free below compares.
    void *span = di.allocServices.allocService(64, 2);
    priv->pixelSpanBuffers[1] = span;
    // Leaves a packet in the command buffer. Destroying has to drop it, because submitting it
    // would name a kernel context that is about to go.
    vtCorvanDSM_writeRegister(priv, 0xA00800, 1); // unsent work of the context
    k().log.clear();

    // 0xFFFFFFFF stands between two real handles: the list of three gives two delete requests, and
    // the entry after the gap is still reached.
    const uint32_t handles[] = {5, 0xFFFFFFFF, 11};
    dsm.destroyDeviceContext(3, handles);

    // The kernel context goes first and the texture requests follow it, so those requests do not
    // depend on the context being alive.
    std::vector<uint32_t> expected = {OGLCMD_DELETE_CONTEXT};
    if (textureChip) expected.insert(expected.end(), {OGLCMD_TEXTURE_DELETE, OGLCMD_TEXTURE_DELETE});
    EXPECT_EQ(k().subCommands(), expected) << "nothing is submitted for a deleted context";
    const auto deletes = k().of(OGLCMD_TEXTURE_DELETE);
    for (size_t i = 0; i < deletes.size(); ++i) {
      // The whole request is compared byte for byte, so the fields not set here have to be zero in
      // what was sent.
      TextureRequest want{};
      want.magic = 0x42420000;
      want.command = 6;
      want.processId = 9;
      want.handle = i == 0 ? 5 : 11;
      EXPECT_EQ(std::memcmp(&deletes[i].textureRequest, &want, sizeof want), 0) << "request " << i;
    }
    // The handles are process 9's: its table is the one to look in.
    EXPECT_EQ(vtCorvanDSM_findTextureHandle(5) == nullptr, textureChip);
    // With the chip both entries are gone from the table; without it both stay, as no texture was
    // deleted.
    EXPECT_EQ(vtCorvanDSM_findTextureHandle(11) == nullptr, textureChip);
    win32_setCurrentProcessId(1);
    ASSERT_FALSE(allocations().frees.empty());
    EXPECT_EQ(allocations().frees.back(), std::make_pair(span, 2));
    // The private block belongs to the fixture and lives until TearDown, so it can still be read
    // after the destroy call. The null pointer keeps the span from being freed a second time.
    EXPECT_EQ(priv->pixelSpanBuffers[1], nullptr);
  }
}

// Binding forgets the old access mode (1 becomes -1) and sets bits 8 to 12 of the flags while
// keeping the rest: 0x1 becomes 0x1F01.
TEST_F(DsmDeviceContext, MakeCurrentRebindsTheWindow) {
  ASSERT_EQ(create(), 0);
  priv->accessMode = 1;
  di.flags = 0x1;
  HDC other = GetDC(window);
  // The module reads the device context from the public record, so changing it there is all a
  // rebind needs. The one escape sent has to go through the new one.
  di.hdc = other;
  k().log.clear();
  dsm.makeCurrent();
  EXPECT_EQ(priv->accessMode, -1);
  EXPECT_EQ(di.flags, 0x1F01u);
  EXPECT_EQ(priv->hdc, other);
  ASSERT_EQ(k().log.size(), 1u);
  EXPECT_EQ(k().log[0].subCommand, uint32_t(OGLCMD_ATTACH_WINDOW));
  EXPECT_EQ(k().log[0].dc, other);
  EXPECT_EQ(recordOf<OglCmdHeader>(k().log[0]).flags, 1u);
  ReleaseDC(window, other);
}

// The table reaches the client driver through installDeviceVertexEntries, which the fixture points
// at a recorder. The pointer itself is compared, so the private context's own table has to be
// handed over and not a copy.
TEST_F(DsmDeviceContext, TheImmediateTableIsHandedToTheClientDriver) {
  createAndInit(rgbaFormat(8, 8, 8, 0, 24));
  dsm.installImmediateTable();
  ASSERT_EQ(installedTables.size(), 1u);
  EXPECT_EQ(installedTables[0], priv->immediateTable);
}

// A snapshot whose words are distinct floats; word 5 and the shininess
// words as the cases need them.
KdsmStateSnapshot snapshotOf(uint32_t flags0, uint32_t flags1, uint32_t flags2) {
  KdsmStateSnapshot s{};
  // Word i holds i + 0.5, for example 7.5 in word 7, so a value found in the wrong place tells
  // which word it came from. Words 0 to 2 are the flags.
  for (int i = 3; i < 43; ++i) s.words[i] = std::bit_cast<uint32_t>(float(i) + 0.5f);
  s.words[0] = flags0;
  s.words[1] = flags1;
  s.words[2] = flags2;
  // The second byte is set as well, so code that took the whole word would get 257 instead of 1.
  s.words[14] = 0x101; // edge flag in the low byte
  return s;
}

// Each case checks which GL fields come from the snapshot and which from the shadow values in the
// private context. Bit 1 of flags0 marks the alpha as valid; bit 1 of flags1 and of flags2 marks
// the front and the back shininess as an integer.
TEST_F(DsmDeviceContext, FetchCurrentStateMapsTheSnapshotToTheGlState) {
  const auto f = [](int word) { return float(word) + 0.5f; };
  const struct {
    const char *name;
    SumPixelFormat format;
    bool softOverlay;
    uint32_t flags0, flags1, flags2;
  } cases[] = {
      {"RGBA, alpha valid, float shininess", rgbaFormat(8, 8, 8, 0, 24), false, 0x2, 0, 0},
      {"RGBA, alpha not valid, integer shininess", rgbaFormat(8, 8, 8, 0, 24), false, 0, 0x2, 0x2},
      {"colour index", indexFormat(8, 24), false, 0x2, 0, 0},
      {"colour index, soft overlay", indexFormat(8, 24), true, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.softOverlay) k().settings["SoftImageOverlay"] = "TRUE";
    createAndInit(c.format);
    k().snapshot = snapshotOf(c.flags0, c.flags1, c.flags2);
    // Word 5 is the blue channel in RGBA mode and the index in colour index mode. The overlay case
    // gets -31.75, which rounds to -32, whose low four bits are 0. Cutting off the fraction would
    // give -31 and so 1, which the check would catch.
    k().snapshot.words[5] = std::bit_cast<uint32_t>(-21.75f + (c.softOverlay ? -10.0f : 0.0f));
    // An integer shininess is stored as a plain 17, not as the bits of 17.0f, so it has to be
    // converted and not just copied.
    k().snapshot.words[28] = (c.flags1 & 2) ? 17u : std::bit_cast<uint32_t>(17.25f);
    k().snapshot.words[42] = (c.flags2 & 2) ? 90u : std::bit_cast<uint32_t>(90.5f);
    const float shadowColour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(priv->shadowColour, shadowColour, sizeof shadowColour);
    priv->shadowIndex = 6.9f;
    // The alphas alternate between front and back: 0.61, 0.63 and 0.65 go to the front material,
    // 0.62, 0.64 and 0.66 to the back.
    const float alphas[6] = {0.61f, 0.62f, 0.63f, 0.64f, 0.65f, 0.66f};
    std::memcpy(priv->shadowMaterialAlpha, alphas, sizeof alphas);
    const float front[3] = {1, 2, 3}, back[3] = {4, 5, 6};
    std::memcpy(priv->shadowFrontIndexes, front, sizeof front);
    std::memcpy(priv->shadowBackIndexes, back, sizeof back);

    dsm.fetchCurrentState();

    const OglCurrentAttrib &cur = gl->current;
    if (c.format.rgba) {
      EXPECT_EQ(cur.currentColor[0], f(3));
      EXPECT_EQ(cur.currentColor[1], f(4));
      EXPECT_EQ(cur.currentColor[2], -21.75f);
      // Without the valid bit, word 6 is ignored and alpha becomes 1.
      EXPECT_EQ(cur.currentColor[3], (c.flags0 & 2) ? f(6) : 1.0f);
      EXPECT_EQ(cur.currentIndex, 6.9f) << "the index comes from the shadow, as given";
    } else {
      // The overlay's index is the nearest whole index's 4 bits.
      EXPECT_EQ(cur.currentIndex, c.softOverlay ? float(-32 & 0xF) : -21.75f) << "kept as latched";
      for (int i = 0; i < 4; ++i) EXPECT_EQ(cur.currentColor[i], shadowColour[i]);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cur.currentNormal[i], f(7 + i));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cur.currentTextureCoords[i], f(10 + i));
    EXPECT_EQ(cur.edgeFlag, 1);

    const OglMaterial &fm = gl->lighting.materials[0];
    const OglMaterial &bm = gl->lighting.materials[1];
    // Twenty floats for each material: four groups of four, the shininess and three indexes. The
    // second group takes its fourth value from the snapshot (word 21 in front, 35 behind); the
    // other three groups take theirs from the shadow alphas.
    const float expectFront[] = {f(15), f(16), f(17), 0.61f, f(18), f(19), f(20), f(21), f(22), f(23), f(24), 0.63f,
                                 f(25), f(26), f(27), 0.65f, (c.flags1 & 2) ? 17.0f : 17.25f, 1, 2, 3};
    const float expectBack[] = {f(29), f(30), f(31), 0.62f, f(32), f(33), f(34), f(35), f(36), f(37), f(38), 0.64f,
                                f(39), f(40), f(41), 0.66f, (c.flags2 & 2) ? 90.0f : 90.5f, 4, 5, 6};
    float gotFront[20], gotBack[20];
    // Copying the material as one run of floats relies on its first twenty members lying in this
    // order without gaps.
    std::memcpy(gotFront, &fm, sizeof gotFront);
    std::memcpy(gotBack, &bm, sizeof gotBack);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(gotFront[i], expectFront[i]) << "front word " << i;
      EXPECT_EQ(gotBack[i], expectBack[i]) << "back word " << i;
    }
  }
}

TEST_F(DsmDeviceContext, OcclusionResultIsReadOnceAndCleared) {
  createAndInit(rgbaFormat(8, 8, 8, 0, 24));
  // Neither 0 nor 1, so an entry that never writes the result is noticed.
  uint8_t passed = 0xEE;
  gl->enableWords[OGL_ENABLE_WORD_FRAGMENT] |= OGL_ENABLE_OCCLUSION_TEST;
  // Any count above zero has to be reported as exactly 1, hence 3 and not 1 here.
  k().occlusion = 3;
  k().log.clear();
  dsm.getOcclusionResult(&passed);
  EXPECT_EQ(passed, 1);
  ASSERT_EQ(k().of(OGLCMD_QUERY_OCCLUSION).size(), 1u);
  EXPECT_EQ(recordOf<OglCmdWord>(k().of(OGLCMD_QUERY_OCCLUSION)[0]).value, 2u) << "chips to poll";
  EXPECT_EQ(priv->occlusionResult, 0u);

  // Disabled: the last refreshed result, then 0; the board is not asked.
  gl->enableWords[OGL_ENABLE_WORD_FRAGMENT] &= ~OGL_ENABLE_OCCLUSION_TEST;
  priv->occlusionResult = 1;
  k().log.clear();
  dsm.getOcclusionResult(&passed);
  EXPECT_EQ(passed, 1);
  dsm.getOcclusionResult(&passed);
  EXPECT_EQ(passed, 0);
  EXPECT_TRUE(k().log.empty());
}

// The answer is three words, so it is given for type 2 with room for at least 12 bytes. A size of
// 64 still writes just those three, which matters here because out holds 16 bytes.
TEST_F(DsmDeviceContext, DebugQueryReadsTheStateRecordWithinItsSize) {
  createAndInit(rgbaFormat(8, 8, 8, 0, 24));
  // The bits of 1.0f are 0x3F800000, the value expected in the first answer word.
  gl->stateHeadMarker = 1.0f;
  const struct {
    uint32_t type, size;
    bool writes;
  } cases[] = {{2, 12, true}, {2, 64, true}, {2, 8, false}, {1, 12, false}, {3, 12, false}};
  const auto *bytes = reinterpret_cast<const unsigned char *>(gl.get());
  const size_t words = sizeof(OglContext) / 4;
  uint32_t sum = 0, at3950 = 0;
  // Adds up the words before word 3950, wrapping at 32 bits. Both this loop and the read below
  // stay inside the record should it be shorter, in which case the single word counts as 0.
  for (size_t i = 0; i < words && i < 3950; ++i) {
    uint32_t w;
    std::memcpy(&w, bytes + 4 * i, 4);
    sum += w;
  }
  if (words > 3950) std::memcpy(&at3950, bytes + 4 * 3950, 4);
  for (const auto &c : cases) {
    uint32_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    dsm.debugQuery(c.type, c.size, out);
    if (c.writes) {
      EXPECT_EQ(out[0], 0x3F800000u);
      EXPECT_EQ(out[1], at3950);
      EXPECT_EQ(out[2], sum);
      // The word past the answer keeps its filling.
      EXPECT_EQ(out[3], 0xAAu);
    } else {
      for (uint32_t w : out) EXPECT_EQ(w, 0xAAu) << c.type << "/" << c.size;
    }
  }
}

// With vtOgl_singleThreaded set, the global pointer is returned directly. Otherwise the lookup
// goes through the runtime's current value to the record and from there to its private context,
// and having no current record gives null.
TEST_F(DsmDeviceContext, TheSingleThreadedShortcutNamesThePrivateContext) {
  ASSERT_EQ(create(), 0);
  DsmPrivateContext other{};
  vtDsm_privateContext = &other;
  vtOgl_singleThreaded = 1;
  EXPECT_EQ(vtCorvanDSM_current(), &other);
  vtOgl_singleThreaded = 0;
  EXPECT_EQ(vtCorvanDSM_current(), priv);
  runtime_double::setCurrentValue(nullptr);
  EXPECT_EQ(vtCorvanDSM_current(), nullptr);
}

} // namespace
} // namespace dsm_test
