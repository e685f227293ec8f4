// Rasterizer selection: the choice table, the face words' texture and
// accelerator bits, lazy binding, the error when no row qualifies, the
// debug check of the table, and the helpers of the software rasterizers.
#include "dsm_rast/rast_world.h"

#include "dsm_deferred_validation.h"
#include "dsm_device_context.h"
#include "dsm_emitters.h"
#include "dsm_predraw.h"
#include "dsm_rasterizer_table.h"
#include "dsm_rasterizers_support.h"
#include "dsm_selection_flags.h"

#include <bit>
#include <string>

namespace dsm_test {
namespace {

class DsmRastSelection : public RastWorld {};

TEST_F(DsmRastSelection, TheBestQualifyingRowIsChosen) {
  makeContext(indexFormat(8, 24));
  constexpr uint32_t kLine = BFD_POLYGON_MODE_LINE, kPoint = BFD_POLYGON_MODE_POINT, kGa = BFD_GA_DISABLED;
  constexpr uint32_t kTex = BFD_NO_HW_TEXTURE, kEdges = VDF_EDGE_FLAG_PER_VERTEX, kRgba = RMMF_COLOR_RGBA;
  struct Case {
    const char *name;
    uint32_t rmmf, vdf, bfd, cls;
    int32_t row;
  };
  // Each case gives the three selection words, the class and the index of the row expected to win.
  // Without the accelerator, RGBA lines and quads still get rows 7 and 8, the same as with it,
  // while line mode moves a strip to row 9. The last two classes lie past GL_POLYGON (9); 40 is
  // also wider than a 32-bit mask, where a shift by the class would be undefined, so -1 must not
  // depend on one.
  const Case cases[] = {
      {"index points", 0, 0, 0, GL_POINTS, 0},
      {"index line loop", 0, 0, 0, GL_LINE_LOOP, 6},
      {"index triangles filled", 0, 0, 0, GL_TRIANGLES, 1},
      {"index triangles in line mode", 0, 0, kLine, GL_TRIANGLES, 2},
      {"index triangles in point mode", 0, 0, kPoint, GL_TRIANGLES, 3},
      {"index polygon in line mode", 0, 0, kLine, GL_POLYGON, 4},
      {"index polygon in line mode with edge flags", 0, kEdges, kLine, GL_POLYGON, 5},
      {"index polygon in point mode", 0, kEdges, kPoint, GL_POLYGON, 3},
      {"RGBA with the accelerator", kRgba, 0, 0, GL_TRIANGLES, 8},
      {"RGBA with the accelerator, lines", kRgba, 0, 0, GL_LINES, 7},
      {"RGBA without the accelerator, lines", kRgba, 0, kGa, GL_LINE_STRIP, 7},
      {"RGBA without the accelerator, quads", kRgba, 0, kGa, GL_QUADS, 8},
      {"RGBA without the accelerator, strip in line mode", kRgba, 0, kGa | kLine, GL_TRIANGLE_STRIP, 9},
      {"RGBA without the accelerator, fan in point mode", kRgba, 0, kGa | kPoint, GL_TRIANGLE_FAN, 10},
      {"RGBA without the accelerator, polygon outline", kRgba, 0, kGa | kLine, GL_POLYGON, 11},
      {"RGBA without the accelerator, polygon edges", kRgba, kEdges, kGa | kLine, GL_POLYGON, 12},
      {"RGBA without the accelerator, line loop", kRgba, 0, kGa, GL_LINE_LOOP, 13},
      {"software texture: line loop", kRgba, 0, kTex, GL_LINE_LOOP, 14},
      {"software texture: quads in line mode", kRgba, 0, kTex | kLine, GL_QUADS, 15},
      {"software texture: line strip", kRgba, 0, kTex | kGa, GL_LINE_STRIP, 16},
      {"software texture: lines", kRgba, 0, kTex, GL_LINES, 17},
      {"software texture: points", 0, 0, kTex, GL_POINTS, 18},
      {"software texture: triangles in point mode", kRgba, 0, kTex, GL_TRIANGLES, 25},
      {"software texture: quad strip in point mode", kRgba, 0, kTex | kPoint, GL_QUAD_STRIP, 19},
      {"software texture: polygon", 0, 0, kTex, GL_POLYGON, 20},
      {"software texture: quads", kRgba, 0, kTex, GL_QUADS, 21},
      {"software texture: quad strip", kRgba, 0, kTex, GL_QUAD_STRIP, 22},
      {"software texture: triangle strip", kRgba, 0, kTex, GL_TRIANGLE_STRIP, 23},
      {"software texture: triangle fan", kRgba, 0, kTex, GL_TRIANGLE_FAN, 24},
      {"class 10 has no rows", 0, 0, 0, 10, -1},
      {"a class beyond every mask", 0, 0, 0, 40, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The words are written by hand and no validation runs, so the chooser sees exactly the
    // combination of the case. The REMF word stays zero throughout, which is why software
    // texturing is asked for through the face word alone.
    priv->rmmf = c.rmmf;
    priv->vdf = c.vdf;
    priv->remf = 0;
    EXPECT_EQ(vtCorvanDSM_chooseRasterizer(priv, c.cls, c.bfd), c.row);
  }
}

TEST_F(DsmRastSelection, TheFaceWordsStartFromTheDevice) {
  struct Case {
    const char *name;
    bool disableAcceleration;
    std::initializer_list<const char *> options;
    bool gaDisabled;
  };
  const Case cases[] = {
      {"accelerator", false, {}, false},
      {"accelerator asked off", false, {"VTOGLINT_DISABLE_GA"}, true},
      {"no accelerator", true, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The face words get their starting value while a context is made, so each case needs a new
    // one. The fixture has already been set up once by the test framework, hence the teardown
    // first; the last case's context is left for the framework's own teardown.
    TearDown();
    SetUp();
    // Set between SetUp and makeContext, so that it is already in force while the context is
    // created.
    if (c.disableAcceleration) setEnv(OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION, "1");
    makeContext(rgbaFormat(8, 8, 8, 0, 24), c.options);
    EXPECT_EQ(bool(priv->bfdFront & BFD_GA_DISABLED), c.gaDisabled);
    EXPECT_EQ(bool(priv->bfdBack & BFD_GA_DISABLED), c.gaDisabled);
    EXPECT_FALSE((priv->bfdFront | priv->bfdBack) & BFD_NO_HW_TEXTURE);
    // Runs handed over while the accelerator is on are drawn all the same.
    EXPECT_EQ(vtCorvanDSM_chooseRasterizer(priv, GL_TRIANGLES, priv->bfdFront), 8);
  }
}

TEST_F(DsmRastSelection, TexturingInSoftwareSelectsTheTexturedRows) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  struct Case {
    const char *name;
    uint32_t remf, deviceFlags, softwareTexturing;
    bool noHwTexture;
  };
  const uint32_t ga = DSM_DEVICE_GEOMETRY_BITS, chip = DSM_DEVICE_TEXTURE_CHIP;
  const Case cases[] = {
      {"2D texture, no chip, accelerator", REMF_TEXTURE_2D, ga, 0, true},
      {"1D texture, no chip, no accelerator", REMF_TEXTURE_1D, 0, 0, true},
      {"3D texture, chip applying it", REMF_TEXTURE_3D, ga | chip, 0, false},
      {"2D texture, chip, texture in software", REMF_TEXTURE_2D, chip, 1, true},
      {"no texture", 0, ga, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    priv->remf = c.remf;
    priv->deviceFlags = c.deviceFlags;
    priv->softwareTexturing = c.softwareTexturing;
    // Cleared before each validation, or bits left by the case before could satisfy the checks on
    // the change and invalidation words below.
    priv->bfdFrontChanged = priv->bfdBackChanged = priv->rasterizerInvalidation = 0;
    // A plain assignment, not an OR: this is the one group marked, so the new face words have to
    // come from validating it.
    priv->dirtyGroups = 0x40;
    vtCorvanDSM_validateDeferredState(priv);
    EXPECT_EQ(bool(priv->bfdFront & BFD_NO_HW_TEXTURE), c.noHwTexture);
    EXPECT_EQ(bool(priv->bfdBack & BFD_NO_HW_TEXTURE), c.noHwTexture);
    // The expected accelerator bit follows bit 0 of the device flags alone. With flags of 0 the
    // expression is true, and with the geometry bits it has to be false.
    EXPECT_EQ(bool(priv->bfdFront & BFD_GA_DISABLED), !(c.deviceFlags & 1));
    // Both bits are expected in every case. The second case leaves the texture bit set just as the
    // first did, and the word must name it all the same, so it lists the bits that validation
    // decided, not those that flipped.
    EXPECT_EQ(priv->bfdFrontChanged, uint32_t(BFD_NO_HW_TEXTURE | BFD_GA_DISABLED));
    // Masked before comparing: both bits of 0x30 must be set, while other invalidation bits are
    // free to be set as well.
    EXPECT_EQ(priv->rasterizerInvalidation & 0x30, 0x30u);
  }
}

// A 3-D texture the device leaves unapplied (without VTOGLTEMP_TEXTURE3D)
// that the pipeline hands over, as it does without the chip and with a chip
// the texture did not fit, is drawn by the device-coordinate rows
// (untextured); with the variable the software rows texture it.
TEST_F(DsmRastSelection, AnUnappliedVolumeTextureTakesTheDeviceCoordinateRows) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  OglTextureObject object{};
  object.target = OGL_TARGET_3D;
  gl->currentTexture = &object;
  gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_TEXTURE_3D;
  struct Case {
    const char *name;
    uint32_t deviceFlags, softwareTexturing;
    const char *texture3D;
    int32_t row;
  };
  const uint32_t ga = DSM_DEVICE_GEOMETRY_BITS, chip = DSM_DEVICE_TEXTURE_CHIP;
  constexpr int32_t kFill = 8, kSoftwareTriangles = 25;
  const Case cases[] = {
      {"no chip", ga, 0, nullptr, kFill},
      {"no chip, 3-D sampled in software", ga, 0, "1", kSoftwareTriangles},
      {"chip, the texture did not fit", ga | chip, 1, nullptr, kFill},
      {"chip, the texture did not fit, 3-D sampled in software", ga | chip, 1, "1", kSoftwareTriangles},
      {"no accelerator, chip, the texture did not fit", chip, 1, nullptr, kFill},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The context is made once, ahead of all the cases, so the variable has to take effect at
    // validation. A value remembered from creation would fail the cases that alternate between 8
    // and 25.
    setEnv(OGL_ENV_VTOGLTEMP_TEXTURE3D, c.texture3D);
    priv->deviceFlags = c.deviceFlags;
    priv->softwareTexturing = c.softwareTexturing;
    priv->textureDirtyWord = 0x200; // texturing enabled
    priv->dirtyGroups = 0x40;
    vtCorvanDSM_validateDeferredState(priv);
    // The expected face bit is derived from the expected row, so the table needs no column for it:
    // row 25 goes with the bit set, row 8 with it clear, even where the texture is enabled and the
    // board does not apply it.
    EXPECT_EQ(bool(priv->bfdBack & BFD_NO_HW_TEXTURE), c.row == kSoftwareTriangles);
    EXPECT_EQ(vtCorvanDSM_chooseRasterizer(priv, GL_TRIANGLES, priv->bfdFront), c.row);
    EXPECT_EQ(vtCorvanDSM_chooseRasterizer(priv, GL_TRIANGLES, priv->bfdBack), c.row);
  }
  setEnv(OGL_ENV_VTOGLTEMP_TEXTURE3D, nullptr);
  // The object lives on this test's stack, so the context must stop pointing at it before the
  // fixture takes the context down.
  gl->currentTexture = nullptr;
}

// Every state validation can give the selection words finds a row for every
// class and both faces: RGBA or colour index; with or without the
// accelerator (absent or asked off) and the texture chip; the bound texture
// applied on the board or in software; no texture, or a 1-D, 2-D or 3-D one
// enabled (3-D with and without VTOGLTEMP_TEXTURE3D); every pair of polygon
// modes; with and without per-vertex edge flags.
TEST_F(DsmRastSelection, EveryStateValidationGivesFindsARasterizer) {
  struct Texture {
    uint32_t target;
    uint32_t enable; // 0: texturing off
    const char *texture3D;
  };
  const Texture textures[] = {{OGL_TARGET_2D, 0, nullptr},
                              {OGL_TARGET_1D, OGL_ENABLE_TEXTURE_1D, nullptr},
                              {OGL_TARGET_2D, OGL_ENABLE_TEXTURE_2D, nullptr},
                              {OGL_TARGET_3D, OGL_ENABLE_TEXTURE_3D, nullptr},
                              {OGL_TARGET_3D, OGL_ENABLE_TEXTURE_3D, "1"}};
  const GLenum modes[] = {GL_FILL, GL_LINE, GL_POINT};
  const uint32_t chip = DSM_DEVICE_TEXTURE_CHIP, ga = DSM_DEVICE_GEOMETRY_BITS;
  // Counts the checks made, so that a loop that silently ran too few times shows up in the
  // comparison at the end.
  size_t states = 0;
  for (const bool rgba : {true, false}) {
    // Colour index or RGBA is a property of the pixel format, which is fixed when a context is
    // made, so each half of the walk starts on a fresh one. Everything inside the inner loops is
    // changed on that same context.
    TearDown();
    SetUp();
    makeContext(rgba ? rgbaFormat(8, 8, 8, 0, 24) : indexFormat(8, 24));
    OglTextureObject object{};
    gl->currentTexture = &object;
    for (const uint32_t device : {ga | chip, ga, chip, 0u})
      for (const bool gaAskedOff : {false, true})
        for (const uint32_t software : {0u, 1u})
          for (const Texture &t : textures)
            for (const GLenum front : modes)
              for (const GLenum back : modes)
                for (const uint32_t edges : {0u, uint32_t(VDF_EDGE_FLAG_PER_VERTEX)}) {
                  setEnv(OGL_ENV_VTOGLTEMP_TEXTURE3D, t.texture3D);
                  object.target = t.target;
                  uint32_t &enables = gl->enableWords[OGL_ENABLE_WORD_TRANSFORM];
                  // All three texture enables are cleared before the wanted one is set. Otherwise
                  // a 1-D enable from an earlier step would still be on when the 2-D case runs.
                  // The other enables in this word are kept.
                  enables = (enables & ~(OGL_ENABLE_TEXTURE_1D | OGL_ENABLE_TEXTURE_2D | OGL_ENABLE_TEXTURE_3D)) |
                            t.enable;
                  priv->deviceFlags = device;
                  priv->optionWord = gaAskedOff ? priv->optionWord | DSM_OPTION_GA_DISABLED
                                                : priv->optionWord & ~uint32_t(DSM_OPTION_GA_DISABLED);
                  priv->softwareTexturing = software;
                  priv->textureDirtyWord = t.enable ? 0x200 : 0x400;
                  gl->polygon.polygonMode[0] = front;
                  gl->polygon.polygonMode[1] = back;
                  // The polygon modes above are stored straight into the GL state, so nothing has
                  // told the module about them and the marks are raised by hand. They are ORed in,
                  // which keeps marks still pending from the context's creation.
                  priv->rasterDirtyKinds |= 1u << 7;
                  priv->dirtyGroups |= 0x40 | 0x4;
                  for (uint32_t cls = 0; cls < DSM_BEGIN_MODES; ++cls) {
                    // Validation takes this word through a non-const pointer, so each class starts
                    // from a fresh copy and cannot inherit what the call for the class before left
                    // in it.
                    uint32_t vdf = VDF_RGBA_PER_VERTEX | edges;
                    vtCorvanDSM_validateBeforeDraw(cls, &vdf);
                    ++states;
                    const int32_t frontRow = vtCorvanDSM_chooseRasterizer(priv, cls, priv->bfdFront);
                    const int32_t backRow = vtCorvanDSM_chooseRasterizer(priv, cls, priv->bfdBack);
                    if (frontRow >= 0 && backRow >= 0) continue;
                    // A non-fatal failure lets the walk go on, so one run lists every combination
                    // without a row. The message gives both the inputs and the resulting selection
                    // words, since the row is chosen from the latter.
                    ADD_FAILURE() << "no row: " << (rgba ? "RGBA" : "index") << ", device flags " << device
                                  << (gaAskedOff ? ", accelerator asked off" : "") << ", software texturing "
                                  << software << ", texture enable " << t.enable << " target " << t.target
                                  << (t.texture3D ? " (3-D sampled)" : "") << ", modes " << front << "/" << back
                                  << ", edge flags " << edges << ", class " << cls << ", REMF " << priv->remf
                                  << " RMMF " << priv->rmmf << " VDF " << priv->vdf << " BFD " << priv->bfdFront
                                  << "/" << priv->bfdBack;
                  }
                }
    // The object goes out of scope at the end of this pass, while its context lives on until the
    // next TearDown, so the pointer has to be dropped here.
    gl->currentTexture = nullptr;
  }
  setEnv(OGL_ENV_VTOGLTEMP_TEXTURE3D, nullptr);
  // The factors follow the loops from the outside in: colour mode, device flags, accelerator asked
  // off, software texturing, texture, front mode, back mode, edge flags. That is 2880
  // combinations, each tried with every begin mode.
  EXPECT_EQ(states, size_t(2 * 4 * 2 * 2 * 5 * 3 * 3 * 2 * DSM_BEGIN_MODES));
}

TEST_F(DsmRastSelection, TheBinderChoosesOnceAndDraws) {
  makeContext(indexFormat(8, 24));
  uint32_t vdf = 0;
  vtCorvanDSM_validateBeforeDraw(GL_TRIANGLES, &vdf);
  vertex(0, 0, 0);
  vertex(0.5f, 0, 0);
  vertex(0, 0.5f, 0);
  auto list = entries();
  PcmPrimHeader header{list.data(), 3, GL_TRIANGLES, PCM_PRIM_TRIANGLE, 1};
  PcmPrimHeader *cursor = &header;
  const auto packets =
      packetsOf([&] { EXPECT_EQ(dsm.drawFrontPrimitives[GL_TRIANGLES](3, list.data(), 1, &cursor), 0); });
  // Drawing through the slot has replaced the binder with the chosen rasterizer. The back slot was
  // not drawn through and still holds its binder, so each face is bound on its own first use.
  EXPECT_EQ(dsm.drawFrontPrimitives[GL_TRIANGLES], vtCorvanDSM_indexLightFogFill);
  EXPECT_EQ(dsm.drawBackPrimitives[GL_TRIANGLES], vtCorvanDSM_bindBackRasterizer);
  // Ten packets: three up to and including the one that carries GL_TRIANGLES, two for each of the
  // three vertices, and a closing one. The assertion is fatal because the next lines index into
  // the list.
  ASSERT_EQ(packets.size(), 3u + 2 * 3 + 1);
  EXPECT_EQ(packets[2], (Packet{0xCB0020, {GL_TRIANGLES}}));
  EXPECT_EQ(packets.back(), (Packet{0xCA0800, {0}}));

  // The back slot chooses with the back face word.
  gl->polygon.polygonMode[1] = GL_POINT;
  // The mode was stored directly into the GL state. Without these marks validation would have no
  // notice of it, and the back slot could be bound with the old fill mode.
  priv->dirtyGroups |= 0x4;
  priv->rasterDirtyKinds |= 1u << 7;
  vtCorvanDSM_validateBeforeDraw(GL_TRIANGLES, &vdf);
  dsm.drawBackPrimitives[GL_TRIANGLES](3, list.data(), 1, &cursor);
  EXPECT_EQ(dsm.drawBackPrimitives[GL_TRIANGLES], vtCorvanDSM_indexLightFogPoint);
}

// Only rows disabled by name leave a class without a row: the run is not
// drawn, the application gets GL_INVALID_OPERATION, and nothing is printed.
TEST_F(DsmRastSelection, WithoutAQualifyingRowNothingIsDrawnAndAnErrorIsRecorded) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  uint32_t vdf = VDF_RGBA_PER_VERTEX;
  vtCorvanDSM_validateBeforeDraw(GL_LINES, &vdf);
  // As if every row serving GL_LINES had been disabled.
  for (DsmRasterizerRow &row : priv->rasterizerTable) row.classMask &= ~(1u << GL_LINES);
  vertex(0, 0, 0);
  vertex(1, 1, 0);
  auto list = entries();
  PcmPrimHeader header{list.data(), 2, GL_LINES, PCM_PRIM_LINES, 1};
  PcmPrimHeader *cursor = &header;
  // Errors recorded during set-up are dropped, so the list compared below holds only what this
  // draw reported.
  allocations().errors.clear();
  testing::internal::CaptureStdout();
  const Words words = written([&] { dsm.drawFrontPrimitives[GL_LINES](2, list.data(), 1, &cursor); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(allocations().errors, std::vector<uint32_t>{GL_INVALID_OPERATION});
  EXPECT_TRUE(words.empty());
  EXPECT_EQ(dsm.drawFrontPrimitives[GL_LINES], vtCorvanDSM_bindFrontRasterizer) << "tried again next time";
}

TEST_F(DsmRastSelection, TheDebugCheckReportsStatesWithoutARasterizer) {
  makeContext(indexFormat(8, 24));
  testing::internal::CaptureStdout();
  vtCorvanDSM_debugQuery(1, 0, nullptr);
  const std::string report = testing::internal::GetCapturedStdout();
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test: the heading must come before any warning.
  EXPECT_EQ(report.rfind("Verifying the integrity of the rasterizer selection state\n", 0), 0u);
  // The check walks combinations no polygon mode gives as well: both mode
  // bits at once have no row; every state a run can have has one.
  EXPECT_NE(report.find("WARNING: The following state results in no rasterizer being selected:\n"
                        "    Class      : GL_TRIANGLES\n"
                        "    BFD_POLYGON_MODE_POINT\n"
                        "    BFD_POLYGON_MODE_LINE\n"),
            std::string::npos);
  EXPECT_EQ(report.find("    Class      : GL_LINES\n"), std::string::npos);
  EXPECT_EQ(report.find("    Class      : GL_POINTS\n"), std::string::npos) << "classes 1-9 only";
  EXPECT_EQ(report.find("CONGRATULATIONS"), std::string::npos);

  // A row serving every class in every state completes the table.
  DsmRasterizerRow &row = priv->rasterizerTable[14];
  // The mask 0x3FF has bits 0 to 9 set, one for each class from GL_POINTS (0) to GL_POLYGON (9),
  // and the zeros after it put no condition on the state. Whatever row 14 served before is served
  // by its replacement too.
  row = DsmRasterizerRow{0x3FF, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, "catch-all", BID_SLOW};
  testing::internal::CaptureStdout();
  vtCorvanDSM_verifyRasterizerSelection(priv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Verifying the integrity of the rasterizer selection state\n"
            "CONGRATULATIONS: A rasterizer will be choosen for all possible states.\n");
}

TEST_F(DsmRastSelection, FlagPrintersNameTheSetBits) {
  // A set bit without a name is passed over silently: 0x41 with bit 9 added has bits 0, 6 and 9
  // set but gives two lines. A word of zero prints nothing at all, not even an empty line.
  const struct {
    void (*print)(uint32_t);
    uint32_t bits;
    const char *text;
  } cases[] = {
      {vtCorvanDSM_printBfdFlags, 0x3F,
       "    BFD_POLYGON_MODE_POINT\n    BFD_POLYGON_MODE_LINE\n    BFD_DO_NOT_BID\n    BFD_NO_HW_TEXTURE\n"
       "    BFD_ALWAYS_THE_LAST_ENTRY\n"},
      {vtCorvanDSM_printRemfFlags, 1u | 1u << 28 | 1u << 31, "    REMF_ALPHA_TEST\n    REMF_ALWAYS_THE_LAST_ENTRY\n"},
      {vtCorvanDSM_printRmmfFlags, 1u << 23 | 1u << 5, "    RMMF_INDEX_MASK\n    RMMF_COLOR_RGBA\n"},
      {vtCorvanDSM_printVdfFlags, 0x41u | 1u << 9, "    VDF_TEXTURE_PER_VERTEX\n    VDF_EDGE_FLAG_PER_VERTEX\n"},
      {vtCorvanDSM_printVdfFlags, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStdout();
    c.print(c.bits);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
}

TEST(DsmRastSupport, TheProvokingVertexOfEachPrimitive) {
  PcmVertex v[4]{};
  PcmVertexPtrBlock list[4] = {{&v[0], 0}, {&v[1], 1}, {&v[2], 2}, {&v[3], 3}};
  PcmPrimHeader header{list, 4, 0, 0, 1};
  // The expected entry is a position in the list. Reversal matters only for some kinds: a quad
  // strip's quad moves from entry 2 to entry 3, while a reversed fan triangle stays at entry 2.
  const struct {
    uint32_t flags;
    int entry;
  } cases[] = {
      {PCM_PRIM_TRIANGLE, 2},
      {PCM_PRIM_STRIP_TRIANGLE, 2},
      {PCM_PRIM_FAN_TRIANGLE | PCM_PRIM_REVERSED, 2},
      {PCM_PRIM_QUAD, 3},
      {PCM_PRIM_QUAD_STRIP_QUAD, 2},
      {PCM_PRIM_QUAD_STRIP_QUAD | PCM_PRIM_REVERSED, 3},
      {PCM_PRIM_LINES, 1},
      {PCM_PRIM_LINE_STRIP | PCM_PRIM_CONTINUED, 1},
      {PCM_PRIM_LINE_LOOP, 1},
      {PCM_PRIM_POLYGON, 0},
      {PCM_PRIM_POINTS, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    // The header's own flags are zero, so the answer has to come from the flags passed as the
    // argument.
    EXPECT_EQ(vtCorvanDSM_selectVertexColor(&header, c.flags), &v[c.entry]);
  }
  EXPECT_EQ(vtCorvanDSM_polygonOutcode(), 0u);
}

TEST(DsmRastSupport, TheConstantColourIsClampedOnItsBits) {
  static DsmPrivateContext context{};
  const float minusZero = std::bit_cast<float>(0x80000000u);
  const float colour[4] = {-0.25f, 1.5f, 0.5f, minusZero};
  std::copy(colour, colour + 4, context.fragment.constantColour);
  context.fragment.constantIndex = 17.5f;
  float out[4];
  vtCorvanDSM_getConstantColor(&context, out);
  // Compared as bits because 0.0 and -0.0 are equal as floats. The clamped -0.25 must become plus
  // zero exactly, while the stored minus zero has to keep its sign bit.
  EXPECT_EQ(std::bit_cast<uint32_t>(out[0]), 0u);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 0.5f);
  EXPECT_EQ(std::bit_cast<uint32_t>(out[3]), 0x80000000u) << "-0.0 passes through";
  float index = 0;
  vtCorvanDSM_getConstantIndex(&context, &index);
  // The index comes back as stored: 17.5 is far above 1 and is not clamped as the colour
  // components are.
  EXPECT_EQ(index, 17.5f);
}

} // namespace
} // namespace dsm_test
