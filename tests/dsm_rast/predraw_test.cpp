// validateBeforeDraw: the VDF rule, the slot invalidation it triggers, the
// device-coordinate registers it writes with the geometry accelerator, and
// the pending draw-state work it and a device-direct glBegin settle.
#include "dsm_rast/rast_world.h"

#include "dsm_immediate_table.h"
#include "dsm_packets.h"
#include "dsm_predraw.h"
#include "dsm_rasterizer_table.h"
#include "dsm_selection_flags.h"

namespace dsm_test {
namespace {

int32_t sentinel(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return 0; }

class DsmRastPredraw : public RastWorld {
 protected:
  void fillSlotsWithSentinels() {
    for (PcmStageFn &slot : dsm.drawFrontPrimitives) slot = sentinel;
    for (PcmStageFn &slot : dsm.drawBackPrimitives) slot = sentinel;
  }
  // The classes whose front (or back) slot holds the binder again.
  std::vector<int> rebound(bool front) {
    std::vector<int> classes;
    if (front) {
      for (int i = 0; i < DSM_FRONT_DRAW_SLOTS; ++i)
        if (dsm.drawFrontPrimitives[i] == vtCorvanDSM_bindFrontRasterizer) classes.push_back(i);
    } else {
      for (int i = 0; i < DSM_BACK_DRAW_SLOTS; ++i)
        if (dsm.drawBackPrimitives[i] == vtCorvanDSM_bindBackRasterizer) classes.push_back(i);
    }
    return classes;
  }
  void settle() {
    uint32_t vdf = priv->vdf;
    vtCorvanDSM_validateBeforeDraw(GL_POINTS, &vdf);
  }
};

TEST_F(DsmRastPredraw, TheVdfWordInvalidatesOnlyWhenItChanges) {
  makeContext(indexFormat(8, 24));
  settle();
  fillSlotsWithSentinels();
  priv->vdfChanged = 0x80; // left alone when the word is the same
  uint32_t vdf = priv->vdf;
  vtCorvanDSM_validateBeforeDraw(GL_POLYGON, &vdf);
  EXPECT_EQ(priv->vdfChanged, 0x80u);
  EXPECT_TRUE(rebound(true).empty());

  // Only the GL_POLYGON rows test a VDF bit (the edge flags).
  vdf = priv->vdf ^ (VDF_EDGE_FLAG_PER_VERTEX | VDF_INDEX_PER_VERTEX);
  vtCorvanDSM_validateBeforeDraw(GL_POLYGON, &vdf);
  EXPECT_EQ(priv->vdf, vdf);
  EXPECT_EQ(priv->vdfChanged, 0u) << "consumed by the invalidation";
  EXPECT_EQ(rebound(true), std::vector<int>{9});
  EXPECT_EQ(rebound(false), std::vector<int>{9});
  EXPECT_EQ(priv->rasterizerInvalidation, 0u);
  EXPECT_EQ(priv->currentClass, uint32_t(GL_POLYGON));

  // A change of bits no row tests rebinds nothing.
  fillSlotsWithSentinels();
  vdf ^= VDF_TEXTURE_PER_VERTEX;
  vtCorvanDSM_validateBeforeDraw(GL_TRIANGLES, &vdf);
  EXPECT_TRUE(rebound(true).empty());
  EXPECT_TRUE(rebound(false).empty());
}

TEST_F(DsmRastPredraw, PolygonModesRebindOnlyPolygonSlotsOfTheirFace) {
  makeContext(indexFormat(8, 24));
  settle();
  // Only the back face's mode bits changed.
  fillSlotsWithSentinels();
  priv->bfdBackChanged = BFD_POLYGON_MODE_LINE;
  vtCorvanDSM_invalidateRasterizerSlots(priv, 0x20);
  EXPECT_TRUE(rebound(true).empty());
  EXPECT_EQ(rebound(false), (std::vector<int>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(priv->bfdBackChanged, 0u);

  // The polygon-mode kind writes both face words: the slots of classes 4-9
  // of both faces, and none of the point and line classes.
  fillSlotsWithSentinels();
  gl->polygon.polygonMode[1] = GL_LINE;
  priv->dirtyGroups |= 0x4;
  priv->rasterDirtyKinds |= 1u << 7;
  settle();
  EXPECT_EQ(rebound(true), (std::vector<int>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(rebound(false), (std::vector<int>{4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(priv->bfdBack & BFD_POLYGON_MODE_LINE);
}

TEST_F(DsmRastPredraw, WithTheAcceleratorTheDeviceCoordinateRegistersAreWritten) {
  struct Case {
    const char *name;
    SumPixelFormat format;
    std::initializer_list<const char *> options;
    bool e;       // the colour mode keeps more of the control bits
    bool offsets; // the flat-shading and polygon offset bits of the format select stay
  };
  const Case cases[] = {
      {"colour index", indexFormat(8, 24), {}, false, true},
      {"RGBA with separate specular", rgbaFormat(8, 8, 8, 0, 24), {"VTOGL_LMQX_SEPARATE_SPECULAR_GA"}, false, false},
      {"RGBA, accelerator asked off", rgbaFormat(8, 8, 8, 0, 24), {"VTOGLINT_DISABLE_GA"}, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    makeContext(c.format, c.options);
    ASSERT_TRUE(priv->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR);
    if (priv->colourMode == DSM_COLOUR_RGBA) {
      ASSERT_EQ(bool(priv->optionWord & 0x3), c.e);
    }
    priv->rasterControl = 0xFFFFFFFF;
    priv->pipelineControl = 0xF0000013;
    priv->fragmentControl = 0x00400404;
    priv->formatSelectData = 0x1F7F00FF;
    di.flags = 0;
    uint32_t vdf = priv->vdf;
    const auto packets = packetsOf([&] { vtCorvanDSM_validateBeforeDraw(GL_LINES, &vdf); });
    std::vector<Packet> expected = {
        // A run without per-vertex edge flags sets the board's flag on.
        {0xCA0400, {1u}},
        {0xCB0010, {c.e ? 0xF0000002u : 0x80000002u}},
        // Flat shading and the offsets with e and in colour-index mode.
        {priv->formatSelectRegister, {c.offsets ? 0x170000u : 0u, 0}},
    };
    if (!c.e) expected.push_back({0xE00404, {0x404}});
    EXPECT_EQ(packets, expected);
    EXPECT_EQ(priv->dcRasterControl, c.e ? 0x170351Fu : 0x100051Cu);
    EXPECT_TRUE(di.flags & DSM_PENDING_DC_RESTORE);
    EXPECT_EQ(priv->currentClass, uint32_t(GL_LINES));
    // So does the next one: the device-direct entries may have set the flag
    // off meanwhile without a glBegin that restores the registers.
    const auto again = packetsOf([&] { vtCorvanDSM_validateBeforeDraw(GL_LINE_STRIP, &vdf); });
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), (Packet{0xCA0400, {1u}}));
  }
}

TEST_F(DsmRastPredraw, WithoutTheAcceleratorNothingIsWrittenForTheRun) {
  setEnv(OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION, "1");
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  di.flags = 0;
  uint32_t vdf = priv->vdf;
  EXPECT_TRUE(written([&] { vtCorvanDSM_validateBeforeDraw(GL_TRIANGLE_FAN, &vdf); }).empty());
  EXPECT_FALSE(di.flags & DSM_PENDING_DC_RESTORE);
  EXPECT_EQ(priv->currentClass, uint32_t(GL_TRIANGLE_FAN));
}

TEST_F(DsmRastPredraw, ThePendingAccessModeIsSetUpBeforeTheRun) {
  setEnv(OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION, "1");
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  di.flags = 0x1F00;
  uint32_t vdf = priv->vdf;
  const auto packets = packetsOf([&] { vtCorvanDSM_validateBeforeDraw(GL_POINTS, &vdf); });
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.front().address, 0xA00808u);
  EXPECT_EQ(di.flags & 0x1F00, 0x1E00u);
}

TEST_F(DsmRastPredraw, TheNextDeviceDirectBeginRestoresTheRegisters) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  uint32_t vdf = priv->vdf;
  vtCorvanDSM_validateBeforeDraw(GL_TRIANGLES, &vdf);
  ASSERT_TRUE(di.flags & DSM_PENDING_DC_RESTORE);
  const uint32_t raster = priv->rasterControl, pipeline = priv->pipelineControl, fragment = priv->fragmentControl;
  const Words words = written([] { vtCorvanDSM_glBegin(GL_TRIANGLES); });
  const Words restore = {0x08CB0008,
                         raster,
                         0x08CB0010,
                         pipeline,
                         0x08E00404,
                         fragment,
                         dsmPacketHeader(2, priv->formatSelectRegister),
                         priv->formatSelectData,
                         0,
                         0,
                         0x08EE2380,
                         0,
                         0x08EE2384,
                         0,
                         0x08EE2388,
                         0,
                         0x08EE238C,
                         0};
  ASSERT_GE(words.size(), restore.size() + 2);
  EXPECT_EQ(Words(words.begin(), words.begin() + long(restore.size())), restore);
  EXPECT_EQ(Words(words.end() - 2, words.end()), (Words{0x08CB0020, GL_TRIANGLES}));
  EXPECT_FALSE(di.flags & DSM_PENDING_DC_RESTORE);
  vtCorvanDSM_glEnd();

  // Nothing pending: glBegin writes its pair alone.
  EXPECT_EQ(written([] { vtCorvanDSM_glBegin(GL_POINTS); }), (Words{0x08CB0020, GL_POINTS}));
  vtCorvanDSM_glEnd();
}

TEST_F(DsmRastPredraw, PendingDrawStateAtEveryBegin) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  di.flags = DSM_PENDING_LINE_STIPPLE;
  priv->primitiveControl = 0x300006;
  const struct {
    uint32_t mode;
    uint32_t control;
  } stipple[] = {{GL_LINES, 0x302006}, {GL_LINE_STRIP, 0x300006}, {GL_LINES, 0x302006}};
  for (const auto &c : stipple) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(split(written([&] { vtCorvanDSM_glBegin(c.mode); })),
              (std::vector<Packet>{{0xE0040C, {c.control}}, {0xE00120, {2}}, {0xCB0020, {c.mode}}}));
    vtCorvanDSM_glEnd();
    EXPECT_TRUE(di.flags & DSM_PENDING_LINE_STIPPLE) << "the work repeats while the stipple is on";
  }

  // Alpha or blending changed: in the colour modes that arise bit 0x100 and
  // bit 0x20 are cleared; the flag goes.
  di.flags = DSM_PENDING_ALPHA_BLEND;
  priv->rasterControl = 0x920;
  priv->rasterModeWord = 0x31;
  priv->blendAlphaActive = 0x3;
  EXPECT_EQ(split(written([] { vtCorvanDSM_glBegin(GL_QUADS); })),
            (std::vector<Packet>{{0xCB0008, {0x820}}, {0xCB0038, {0x11}}, {0xCB0020, {GL_QUADS}}}));
  vtCorvanDSM_glEnd();
  EXPECT_FALSE(di.flags & DSM_PENDING_ALPHA_BLEND);
  // With destination alpha active the raster-mode bit follows bit 0x20 of
  // the raster control.
  di.flags = DSM_PENDING_ALPHA_BLEND;
  priv->destAlphaMask = 0x13;
  priv->blendAlphaActive = 0x1;
  priv->rasterControl = 0x20;
  priv->rasterModeWord = 0;
  vtCorvanDSM_applyPendingDrawState(priv, &di, DSM_PENDING_AT_BEGIN, GL_QUADS);
  EXPECT_EQ(priv->rasterControl, 0x120u);
  EXPECT_EQ(priv->rasterModeWord, 0x20u);
}

TEST_F(DsmRastPredraw, LineModePolygonsClearTheGeometryBitForPolygonsOnly) {
  setEnv(OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION, "1");
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  priv->lineModeClasses = 0x200;
  priv->gpPolygonControl = 0x1;
  const struct {
    uint32_t cls, control;
  } cases[] = {{GL_POLYGON, 0x1}, {GL_TRIANGLES, 0x5}, {GL_POLYGON, 0x1}, {100, 0x5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cls);
    di.flags = DSM_PENDING_LINE_MODE;
    uint32_t vdf = priv->vdf;
    EXPECT_EQ(packetsOf([&] { vtCorvanDSM_validateBeforeDraw(c.cls, &vdf); }),
              (std::vector<Packet>{{0xEE231C, {c.control}}}));
    EXPECT_TRUE(di.flags & DSM_PENDING_LINE_MODE);
  }
}

} // namespace
} // namespace dsm_test
