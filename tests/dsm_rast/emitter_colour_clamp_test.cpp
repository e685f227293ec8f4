// The RGBA device-coordinate emitter hands the board the constant colour
// clamped to [0, 1], as every other path that draws it does, when a run
// carries no per-vertex colour.
#include "dsm_rast/rast_world.h"

#include "dsm_emitters.h"
#include "dsm_selection_flags.h"

#include <array>
#include <bit>

namespace dsm_test {
namespace {

// Runs the RGBA emitter on a single point and inspects the colour packet it writes. colourWords()
// plants a constant colour, emits the vertices queued by the test and picks the packet out of the
// command stream, so a test must first make the context and set the class, vdf and vertex.
// Comparing raw words rather than floats tells 0.0 from -0.0.
class DsmRastConstantColour : public RastWorld {
 protected:
  // The four colour words of the one vertex's colour packet.
  std::vector<uint32_t> colourWords(const std::array<float, 4> &constant) {
    std::copy(constant.begin(), constant.end(), priv->fragment.constantColour);
    std::vector<PcmVertexPtrBlock> list = entries();
    PcmPrimHeader header{list.data(), uint32_t(list.size()), priv->currentClass, 0, 1};
    PcmPrimHeader *cursor = &header;
    for (const Packet &p : split(written([&] { vtCorvanDSM_dcRgbaEmit(uint32_t(list.size()), list.data(), 1, &cursor); })))
      if (p.address == 0xCA3100) return p.data;
    // Reached only if no packet has the colour address. The empty result then fails the callers'
    // size check before they index into it.
    ADD_FAILURE() << "no colour packet";
    return {};
  }
};

TEST_F(DsmRastConstantColour, ComponentsOutsideTheUnitRangeAreClamped) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  priv->currentClass = GL_POINTS;
  // No per-vertex content, so the emitter must fall back on the constant colour.
  priv->vdf = 0;
  vertex(0.0f, 0.0f, 0.0f);
  struct Case {
    const char *name;
    std::array<float, 4> constant;
    std::array<float, 4> sent;
  };
  const Case cases[] = {
      {"inside the range", {0.0f, 0.25f, 1.0f, 0.5f}, {0.0f, 0.25f, 1.0f, 0.5f}},
      {"below and above", {-0.5f, 1.5f, -3.0f, 2.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
      {"just beyond the ends", {std::bit_cast<float>(0x80000001u), std::bit_cast<float>(0x3F800001u), 1.0f, 0.0f},
       {0.0f, 1.0f, 1.0f, 0.0f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> got = colourWords(c.constant);
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[size_t(i)], std::bit_cast<uint32_t>(c.sent[size_t(i)])) << "component " << i;
  }
}

TEST_F(DsmRastConstantColour, APerVertexColourIsSentAsTheVertexHoldsIt) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  priv->currentClass = GL_POINTS;
  priv->vdf = VDF_RGBA_PER_VERTEX;
  PcmVertex &v = vertex(0.0f, 0.0f, 0.0f);
  const float colour[4] = {0.125f, 0.5f, 0.75f, 1.0f};
  std::copy(colour, colour + 4, v.color);
  // The constant is out of range in every component and would clamp to 0, 1, 0, 1, so using it
  // instead of the vertex colour would be noticed.
  const std::vector<uint32_t> got = colourWords({-1.0f, 2.0f, -1.0f, 2.0f});
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[size_t(i)], std::bit_cast<uint32_t>(colour[i])) << "component " << i;
}

} // namespace
} // namespace dsm_test
