// The device-coordinate run writers against a writer of one packet at a
// time: every vertex-content combination, both colour modes, with vertices
// whose window positions snap, turn negative zero, lie beyond 2^23 or are
// not numbers, and runs started at every word of a page's end, so that the
// page's packet limit falls before each packet of a vertex. The raw words,
// the zero fill of each page included, must match.
#include "dsm_rast/rast_world.h"

#include "dsm_command_stream.h"
#include "dsm_emitters.h"
#include "dsm_rasterizers_support.h"
#include "dsm_selection_flags.h"
#include "ogl_colour_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace dsm_test {
namespace {

uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

// The window position as one call per vertex computes it, with the library's
// truncation.
void referencePosition(const DsmPrivateContext *c, const PcmVertex *v, float out[3]) {
  const DsmFragmentState &f = c->fragment;
  const float snapTolerance = std::bit_cast<float>(0x3727C5ACu);
  const auto snap = [&](float exact, float candidate) {
    return std::fabs(candidate - exact) < snapTolerance ? candidate : exact;
  };
  const float x = v->nDCoord[0] * f.viewportHalfWidth + (f.viewportXCentre - 0.5f);
  const float y = v->nDCoord[1] * -f.viewportHalfHeight + (-f.viewportYCentre + 0.5f);
  out[0] = snap(x, std::trunc(x + 0.5f));
  out[1] = snap(y, std::trunc(y - 0.5f));
  out[2] = v->nDCoord[2] * (f.zScale / 256.0f) + f.zOffset / 256.0f;
}

// The position, with 1 / w per vertex as {x q, y q, z q, q} (both colour
// modes).
void referencePositionPacket(DsmPrivateContext *c, const PcmVertex *v) {
  float p[3];
  referencePosition(c, v, p);
  if (c->vdf & VDF_W_RECIPROCAL_PER_VERTEX) {
    const float w = v->wReciprocal;
    const float q = std::bit_cast<int32_t>(w) > 0 ? 1.0f / w : w;
    const uint32_t position[4] = {bits(p[0] * q), bits(p[1] * q), bits(p[2] * q), bits(q)};
    vtCorvanDSM_writePacket(c, DSM_DC_POSITION4, position, 4);
  } else {
    const uint32_t position[3] = {bits(p[0]), bits(p[1]), bits(p[2])};
    vtCorvanDSM_writePacket(c, DSM_DC_POSITION3, position, 3);
  }
}

void referenceRgbaVertex(DsmPrivateContext *c, const PcmVertex *v) {
  const uint32_t vdf = c->vdf;
  if (vdf & VDF_SPECULAR_RGB_PER_VERTEX) {
    const uint32_t specular[3] = {bits(v->specularColor[0]), bits(v->specularColor[1]), bits(v->specularColor[2])};
    vtCorvanDSM_writePacket(c, DSM_DC_SPECULAR, specular, 3);
  }
  float colour[4];
  if (vdf & VDF_RGBA_PER_VERTEX) std::copy(v->color, v->color + 4, colour);
  else vtCorvanDSM_getConstantColor(c, colour);
  if (vdf & VDF_FOG_FACTOR_PER_VERTEX) vtCorvanDSM_writeRegister(c, DSM_DC_FOG, bits(v->fogInterpolant));
  if (c->optionWord & DSM_OPTION_SHOW_DC_PRIMS) {
    colour[0] = 1.0f;
    colour[1] *= 0.5f;
    colour[2] *= 0.5f;
  }
  const uint32_t colourWords[4] = {bits(colour[0]), bits(colour[1]), bits(colour[2]), bits(colour[3])};
  vtCorvanDSM_writePacket(c, DSM_DC_COLOUR, colourWords, 4);
  if (vdf & VDF_TEXTURE_PER_VERTEX) {
    const uint32_t tex[4] = {bits(v->texCoord[0]), bits(v->texCoord[1]), bits(v->texCoord[2]), bits(v->texCoord[3])};
    vtCorvanDSM_writePacket(c, DSM_DC_TEXTURE, tex, 4);
  }
  if (vdf & VDF_EDGE_FLAG_PER_VERTEX) vtCorvanDSM_writeRegister(c, DSM_DC_EDGE_FLAG, v->edgeFlag);
  referencePositionPacket(c, v);
}

void referenceIndexVertex(DsmPrivateContext *c, const OglContext *gl, const PcmVertex *v) {
  const DsmFragmentState &f = c->fragment;
  float index = (c->vdf & VDF_INDEX_PER_VERTEX) ? v->colorIndex : f.constantIndex;
  if (c->vdf & VDF_FOG_FACTOR_PER_VERTEX) {
    float factor = v->fogInterpolant;
    if (f.fogMode == GL_EXP) factor = std::exp2(-std::fabs(factor));
    if (!(factor >= 0.0f)) factor = 0.0f;
    if (factor > 1.0f) factor = 1.0f;
    const float fogged = index + f.fogColour[0] * (1.0f - factor);
    index = fogged > f.colourMax[0] ? f.colourMax[0] : fogged;
  }
  if (c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) index = float(17 * (oglNearestIndex(gl->current.currentIndex) & 0xF));
  const uint32_t colour[3] = {0, 0, bits(index)};
  vtCorvanDSM_writePacket(c, DSM_DC_INDEX, colour, 3);
  if (c->vdf & VDF_EDGE_FLAG_PER_VERTEX) vtCorvanDSM_writeRegister(c, DSM_DC_EDGE_FLAG, v->edgeFlag);
  referencePositionPacket(c, v);
}

class DsmRastRuns : public RastWorld {
 protected:
  void SetUp() override {
    RastWorld::SetUp();
    makeContext(rgbaFormat(8, 8, 8, 0, 24));
    DsmFragmentState &f = priv->fragment;
    // A 640 x 512 viewport at (3, 0.5); z = 0.5 ndc.z + 0.5.
    f.viewportHalfWidth = 320.0f;
    f.viewportXCentre = 323.0f;
    f.viewportHalfHeight = 256.0f;
    f.viewportYCentre = 256.5f;
    f.zScale = 128.0f;
    f.zOffset = 128.0f;
    f.fogMode = GL_EXP;
    f.fogColour[0] = 7.0f;
    f.colourMax[0] = 255.0f;
    f.constantIndex = 4.0f;
    const float constant[4] = {1.5f, -0.25f, 0.5f, std::bit_cast<float>(0x80000000u)};
    std::memcpy(f.constantColour, constant, sizeof constant);
    gl->current.currentIndex = 0x2B;
    priv->currentClass = GL_TRIANGLES;
    priv->dcRasterControl = 0x400;
    makeVertices();
  }

  // Window x = 320 ndc.x + 322.5 and y = -256 ndc.y - 256: the cases are
  // chosen through those.
  void makeVertices() {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float cases[][3] = {
        {0.25f, -0.5f, 0.1f},
        {(100.000004f - 322.5f) / 320.0f, (50.000004f + 256.0f) / -256.0f, -1.0f}, // both snap
        {-1.0f, -1.0f, 1.0f},                                                      // y is 0: snaps to -0
        {1e7f, -1e7f, 0.5f},                                                       // beyond 2^23
        {-322.5f / 320.0f + 1e-7f, 1e-3f, 0.0f},                                   // x near 0
        {nan, 0.75f, nan},
        {inf, -inf, 0.25f},
        {-8388608.0f / 320.0f, 8388607.0f / 256.0f, 0.3f},
        {0.3f, 0.3f, 1.00001f}, // z near 1 is not snapped
    };
    int n = 0;
    for (const auto &p : cases) {
      PcmVertex &v = vertex(p[0], p[1], p[2]);
      for (int i = 0; i < 4; ++i) {
        v.color[i] = 0.125f * float(n + i);
        v.specularColor[i] = 0.0625f * float(n - i);
        v.texCoord[i] = float(n * 4 + i);
      }
      v.colorIndex = float(n * 3);
      v.fogInterpolant = 0.2f * float(n - 2);
      v.edgeFlag = uint32_t(n & 1);
      const float w[] = {2.0f, -0.5f, 0.0f, std::bit_cast<float>(0x80000000u), 0.25f, nan, 3.0f, 1e-30f, 1.0f};
      v.wReciprocal = w[n];
      ++n;
    }
  }

  // The words a run writes from word offset `at` of the buffer's first page,
  // through handler or, when reference, one packet at a time; the buffer is
  // filled with a marker first so that zero fill shows.
  Words run(uint32_t at, PcmStageFn handler, bool rgba, bool reference) {
    uint32_t *start = priv->cmdStart + at;
    std::fill(priv->cmdStart, priv->cmdStart + 2 * DSM_PAGE_BYTES / 4, 0xA5A5A5A5u);
    priv->cmdWritePtr = start;
    std::vector<PcmVertexPtrBlock> list = entries();
    list.insert(list.begin() + 3, PcmVertexPtrBlock{nullptr, 99}); // an entry without a vertex
    if (reference) {
      vtCorvanDSM_writeRegister(priv, DSM_DC_START, 2);
      vtCorvanDSM_writeRegister(priv, DSM_DC_CONTROL, priv->dcRasterControl);
      vtCorvanDSM_writeRegister(priv, DSM_DC_CLASS, priv->currentClass);
      for (const PcmVertexPtrBlock &entry : list) {
        if (!entry.vertex) continue;
        if (rgba) referenceRgbaVertex(priv, entry.vertex);
        else referenceIndexVertex(priv, gl.get(), entry.vertex);
      }
      vtCorvanDSM_writeRegister(priv, DSM_DC_END, 0);
      vtCorvanDSM_padCommandStream(priv);
    } else {
      PcmPrimHeader header{list.data(), uint32_t(list.size()), GL_TRIANGLES, 0, 1};
      PcmPrimHeader *cursor = &header;
      EXPECT_EQ(handler(uint32_t(list.size()), list.data(), 1, &cursor), 0);
    }
    EXPECT_EQ(priv->cmdStart, priv->cmdBuffers[0]) << "nothing was submitted";
    return Words(static_cast<const uint32_t *>(start), static_cast<const uint32_t *>(priv->cmdWritePtr));
  }

  void expectSameWords(PcmStageFn handler, bool rgba) {
    const uint32_t firstOffset = DSM_PAGE_PACKET_LIMIT / 4 - 2 * 23;
    for (uint32_t vdf = 0; vdf < 0x80; ++vdf) {
      priv->vdf = vdf;
      for (uint32_t at = firstOffset; at <= DSM_PAGE_PACKET_LIMIT / 4 + 1; ++at) {
        const Words expected = run(at, handler, rgba, true);
        const Words actual = run(at, handler, rgba, false);
        ASSERT_EQ(actual, expected) << "vdf 0x" << std::hex << vdf << std::dec << ", from word " << at;
      }
    }
  }
};

TEST_F(DsmRastRuns, RgbaRunsMatchOnePacketAtATime) {
  expectSameWords(vtCorvanDSM_dcRgbaEmit, true);
  priv->optionWord |= DSM_OPTION_SHOW_DC_PRIMS;
  expectSameWords(vtCorvanDSM_dcRgbaEmit, true);
}

TEST_F(DsmRastRuns, ColourIndexRunsMatchOnePacketAtATime) {
  expectSameWords(vtCorvanDSM_indexLightFogEmit, false);
  priv->optionWord |= DSM_OPTION_SOFT_IMAGE_OVERLAY;
  expectSameWords(vtCorvanDSM_indexLightFogEmit, false);
}

} // namespace
} // namespace dsm_test
