// The geometry-processor register groups written from the validation's two
// dirty words.
#include "dsm/dsm_world.h"
#include "dsm_geometry_state.h"

#include <bit>
#include <functional>

namespace dsm_test {
namespace {

using Words = std::vector<uint32_t>;

// The packets of a stream as {header, data...} groups, skipping 0 words.
std::vector<Words> packets(const Words &words) {
  // The top five bits of a header count its data words and the low 24 bits are the address:
  // 0x20C803C8 has 4 data words for 0xC803C8.
  std::vector<Words> out;
  for (size_t i = 0; i < words.size();) {
    if (!words[i]) {
      ++i;
      continue;
    }
    const size_t n = words[i] >> 27;
    // The end is clamped, so a stream that stops inside a packet gives a short last group and no
    // read past the end.
    out.emplace_back(words.begin() + long(i), words.begin() + long(std::min(words.size(), i + 1 + n)));
    i += 1 + n;
  }
  return out;
}

std::vector<uint32_t> addresses(const std::vector<Words> &list) {
  std::vector<uint32_t> out;
  for (const Words &p : list) out.push_back(p[0] & 0xFFFFFF);
  return out;
}

class DsmGeometry : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    createAndInit(rgbaFormat(8, 8, 8, 8, 24));
    // Each matrix gets one value of its own (2, 3 and 5), so a packet shows which matrix it was
    // filled from. The pointers below refer to fixture members, which outlive every call.
    eyeRecord.matrix.m[0] = 2;
    eyeNormal.m[4] = 3;
    gl->geometryDerived.eyeMatrixRecord = &eyeRecord;
    gl->geometryDerived.eyeNormalMatrix = &eyeNormal;
    gl->deviceModelviewProjection.m[15] = 5;
  }
  std::vector<Words> sent(uint32_t a, uint32_t b) {
    // Takes the write pointer before the call and reads up to where it stands afterwards. This
    // needs the call to stay in the same command buffer, without a flush in between.
    const uint32_t *start = priv->cmdWritePtr;
    vtCorvanDSM_geometryStateChanged(a, b);
    return packets(Words(start, static_cast<const uint32_t *>(priv->cmdWritePtr)));
  }
  OglModelviewMatrix eyeRecord{};
  OglMatrix eyeNormal{};
};

TEST_F(DsmGeometry, MatrixShortcutsSendOnlyWhatTheyChange) {
  gl->geometryDerived.geometryFlags = PCM_GEOMETRY_PROJECTIVE;
  const auto p403 = sent(0x403, 0);
  EXPECT_EQ(addresses(p403), (std::vector<uint32_t>{0xC80340, 0xC802C0, 0xCB0008}));
  // Index 0 of a group is its header, so data word 16 is matrix element 15.
  EXPECT_EQ(p403[0][16], w(5));
  EXPECT_EQ(p403[1][1], w(2));
  EXPECT_EQ(p403[2][1] & 0x1, 0x1u);
  EXPECT_EQ(priv->dirtyGroups & 0x1, 0x1u);
  EXPECT_EQ(priv->geometryDirtyA, 0x403u);
  // Adding bit 0x4 also sends the normal matrix, nine words (0x48 >> 27), and one more control
  // register.
  const auto p407 = sent(0x407, 0);
  EXPECT_EQ(addresses(p407), (std::vector<uint32_t>{0xC80340, 0xC802C0, 0xC80380, 0xCB0008, 0xCB0010}));
  EXPECT_EQ(p407[2][0], 0x48C80380u);
  EXPECT_EQ(p407[2][2], w(3)); // element 4 second
  // With b set, the rest of the call runs after the shortcut.
  EXPECT_EQ(addresses(sent(0x403, 0x10)).back(), 0xDC21C8u);
}

TEST_F(DsmGeometry, LightingShortcuts) {
  // Lighting alone costs a single control packet; the rest is left pending in the flags for the
  // next draw.
  gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] = OGL_ENABLE_LIGHTING;
  const auto lighting = sent(0, 1);
  EXPECT_EQ(addresses(lighting), std::vector<uint32_t>{0xCB0008});
  EXPECT_EQ(lighting[0][1] & 0x20, 0x20u);
  EXPECT_EQ(di.flags & DSM_FLAG_DRAW_STATE_PENDING, DSM_FLAG_DRAW_STATE_PENDING);
  // 0x5 enables lights 0 and 2, and the same mask has to appear in the low byte of the last
  // packet.
  gl->lightingDerived.enabledLights = 0x5;
  const auto enables = sent(0, 2);
  EXPECT_EQ(addresses(enables), (std::vector<uint32_t>{0xEE2338, 0xDC21C8}));
  EXPECT_EQ(enables[1][1] & 0xFF, 0x5u);
}

TEST_F(DsmGeometry, ViewportDepthRangeAndClipPlanes) {
  gl->viewport.viewport[0] = -100;
  gl->viewport.viewport[2] = 4000;
  gl->viewport.viewport[3] = 300;
  // The range is reversed, yet it goes out with the smaller end first: 0, then 1 scaled to 24
  // bits, 16777215.
  gl->viewport.depthRange[0] = 1;
  gl->viewport.depthRange[1] = 0;
  // 0x12 enables planes 1 and 4. They go out packed to neighbouring addresses 0x10 apart, not by
  // plane number, and the top three bits of formatSelectData hold their count, 2.
  gl->geometryDerived.enabledClipPlanes = 0x12;
  gl->geometryDerived.deviceClipPlanes[1][0] = 11;
  gl->geometryDerived.deviceClipPlanes[4][0] = 44;
  const auto list = sent(0x8 | 0x200 | 0x80, 0);
  EXPECT_EQ(addresses(list), (std::vector<uint32_t>{0xC803C8, 0xC803C0, 0xC80B90, 0xC80BA0, 0xCB0008, 0xCB0010,
                                                     0xDC21C8}));
  EXPECT_EQ(list[0], (Words{0x20C803C8, w(-10), w(3000), w(-299.5f), w(0.5f)}));
  EXPECT_EQ(list[1], (Words{0x10C803C0, w(0), w(16777215.0f)}));
  EXPECT_EQ(list[2][1], w(11));
  EXPECT_EQ(list[3][1], w(44));
  EXPECT_EQ(priv->formatSelectData >> 29, 2u);
  EXPECT_EQ(list[6][1], priv->formatSelectData);
}

TEST_F(DsmGeometry, LightColoursAndSpotExponents) {
  PcmLightingDerived &l = gl->lightingDerived;
  l.colorChangedLights = 0x3;
  l.spotLights = 0x3;
  l.lights[0].spotCosCutoff = 0.5f;
  l.lights[1].spotCosCutoff = 0.25f;
  // A whole exponent such as 2.0 is sent as a float, as the integer 2 and with the cutoff in a
  // packet of its own. A fractional one such as 2.5 goes out with its cutoff in a single packet of
  // two words.
  gl->lighting.lights[0].spotExponent = 2.0f;
  gl->lighting.lights[1].spotExponent = 2.5f;
  gl->lighting.lights[1].diffuse[0] = 0.75f;
  const auto six = sent(0, 0x40);
  EXPECT_EQ(addresses(six), (std::vector<uint32_t>{0xC95060, 0xC901E0, 0xC90280, 0xC90200, 0xC95064, 0xC911E4,
                                                    0xCB0008, 0xCB0010, 0xDC21C8}));
  EXPECT_EQ(six[0].size(), 7u);
  EXPECT_EQ(six[1][1], w(2.0f));
  EXPECT_EQ(six[2][1], 2u);
  EXPECT_EQ(six[3][1], w(0.5f));
  EXPECT_EQ(six[4][1], w(0.75f));
  EXPECT_EQ(six[5], (Words{0x10C911E4, w(2.5f), w(0.25f)}));
  EXPECT_EQ(priv->pipelineControl >> 16 & 0xFF, 0x3u);
  // Once a light has an ambient part, its colour packet grows from six data words to nine and
  // moves to another address.
  l.lightsWithAmbient = 0x1;
  l.spotLights = 0;
  const auto nine = sent(0, 0x40);
  EXPECT_EQ(nine[0][0], 0x48C98000u);
  EXPECT_EQ(priv->pipelineControl & 0x1, 0x1u);
}

TEST_F(DsmGeometry, LightPositionsWithHalfVectorsForDirectionalLights) {
  PcmLightingDerived &l = gl->lightingDerived;
  // 0x6 is lights 1 and 2. Light 2 is positional, so light 1 is the directional one and the half
  // vector sent is its own.
  l.geometryChangedLights = 0x6;
  l.positionalLights = 0x4;
  l.attenuatedLights = 0x4;
  l.lights[1].halfVector[2] = 1;
  l.lights[2].spotDirection[0] = 1;
  l.spotLights = 0x4;
  const auto list = sent(0, 0x20);
  EXPECT_EQ(addresses(list), (std::vector<uint32_t>{0xC92124, 0xC92EA4, 0xC92128, 0xC92188, 0xC92228, 0xCB0008,
                                                     0xCB0010, 0xDC21C8}));
  EXPECT_EQ(list[1][3], w(1));
  // The spot direction is sent negated: 1 becomes -1.
  EXPECT_EQ(list[3][1], w(-1));
  EXPECT_EQ(priv->formatSelectData >> 8 & 0xFF, 0x4u);
}

TEST_F(DsmGeometry, ColourMaterialBits) {
  gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] = OGL_ENABLE_COLOR_MATERIAL;
  gl->lighting.colorMaterialFace = GL_FRONT;
  gl->lighting.colorMaterialParameter = GL_AMBIENT_AND_DIFFUSE;
  const auto list = sent(0, 0x100);
  EXPECT_EQ(priv->frontColorMaterialBits, 3u);
  EXPECT_EQ(priv->backColorMaterialBits, 0u);
  // Bit 26 stands for the front face and bit 25 for the back, so GL_FRONT sets just the first and
  // GL_FRONT_AND_BACK below sets both. The lower bits name the material parts that follow the
  // colour.
  EXPECT_EQ(priv->formatSelectData & 0x7E00000, 0x4000000u | 0x1000000u | 0x800000u);
  EXPECT_EQ(addresses(list), (std::vector<uint32_t>{0xCB0008, 0xCB0010, 0xDC21C8, 0xEE2380, 0xEE2384, 0xEE2388,
                                                     0xEE238C}));
  gl->lighting.colorMaterialFace = GL_FRONT_AND_BACK;
  gl->lighting.colorMaterialParameter = GL_EMISSION;
  sent(0, 0x100);
  EXPECT_EQ(priv->frontColorMaterialBits, 8u);
  EXPECT_EQ(priv->backColorMaterialBits, 8u);
  EXPECT_EQ(priv->formatSelectData & 0x7E00000, 0x6000000u | 0x200000u);
  gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] = 0;
  sent(0, 0x100);
  EXPECT_EQ(priv->frontColorMaterialBits | priv->backColorMaterialBits, 0u);
  // Once disabled, both face bits have to be clear; the part bits below them are not looked at.
  EXPECT_EQ(priv->formatSelectData & 0x6000000, 0u);
}

TEST_F(DsmGeometry, CullingFrontFaceShadingAndNormals) {
  gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] = OGL_ENABLE_CULL_FACE;
  gl->polygon.cullFaceMode = GL_BACK;
  gl->polygon.frontFace = GL_CW;
  gl->lighting.shadeModel = GL_FLAT;
  gl->geometryDerived.geometryFlags = PCM_GEOMETRY_RESCALE;
  gl->geometryDerived.rescaleFactor = 0.5f;
  const auto list = sent(0x10 | 0x40, 0x10 | 0x80);
  // The mask covers bits 25 to 27, so bit 25 has to be clear while the other two are set.
  EXPECT_EQ(priv->rasterControl & 0xE000000, 0x4000000u | 0x8000000u);
  EXPECT_EQ(priv->formatSelectData & 0x100000, 0x100000u);
  EXPECT_EQ(priv->pipelineControl & 0x60, 0x60u);
  // The rescale factor is a packet of one data word and goes out before the others.
  EXPECT_EQ(list[0], (Words{0x08C8077C, w(0.5f)}));
}

} // namespace
} // namespace dsm_test
