// The device-coordinate rasterizers word for word: window positions with
// their snapping, the colour-index and RGBA vertex packets, the w-reciprocal
// rule, the start, control, class and end packets around every run, the
// fill, line and point wrappers and the outline handlers.
#include "dsm_rast/rast_world.h"

#include "dsm_emitters.h"
#include "dsm_selection_flags.h"

#include <bit>

namespace dsm_test {
namespace {

// Drives the device-coordinate emit handlers directly and compares the command words they write
// with literal packet lists. A test builds a context, sets the viewport terms, adds vertices and
// picks the per-vertex data through priv->vdf; draw() then wraps the vertices in one primitive
// header and calls the handler, while written() and split() turn the output into packets. The
// class must be in priv->currentClass before draw(), which copies it into the header. The outline
// fixture goes one step further and reduces packets to runs of vertex numbers, so its tables show
// which edges are drawn.
class DsmRastEmitters : public RastWorld {
 protected:
  // Viewport origin (10, 20), 100 x 50; depth terms giving z = 8 ndc.z + 8.
  void useViewport() {
    // Window x is ndc.x * 50 + 60 - 0.5 and y is -(ndc.y * 25 + 45) + 0.5, while z is divided by
    // 256. The vertex (0.5, -0.5, 0.25) used below therefore lands on (84.5, -32, 10).
    DsmFragmentState &f = priv->fragment;
    f.viewportHalfWidth = 50.0f;
    f.viewportXCentre = 60.0f;
    f.viewportHalfHeight = 25.0f;
    f.viewportYCentre = 45.0f;
    f.zScale = 8.0f * 256.0f;
    f.zOffset = 8.0f * 256.0f;
    priv->dcRasterControl = 0x400;
  }
  // The list and header are members, so the pointers handed to the handler stay valid for the
  // whole call. The header takes its class from priv->currentClass at this moment, and the same
  // entry count goes into the header and the first argument.
  int32_t draw(PcmStageFn handler, uint32_t flags) {
    list_ = entries();
    header_ = PcmPrimHeader{list_.data(), uint32_t(list_.size()), priv->currentClass, flags, 1};
    PcmPrimHeader *cursor = &header_;
    return handler(uint32_t(list_.size()), list_.data(), 1, &cursor);
  }
  std::vector<PcmVertexPtrBlock> list_;
  PcmPrimHeader header_{};
};

TEST_F(DsmRastEmitters, WindowPositionsSnapToNearbyPixels) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  DsmFragmentState &f = priv->fragment;
  // x = ndc.x and y = -ndc.y.
  f.viewportHalfWidth = f.viewportHalfHeight = 1.0f;
  // The half-pixel centre cancels the half-pixel shift of the window transform, which leaves the
  // ndc values themselves to be snapped.
  f.viewportXCentre = f.viewportYCentre = 0.5f;
  f.zScale = 256.0f;
  f.zOffset = 0.0f;
  // Snapping compares a coordinate with one truncated candidate, x + 0.5 or y - 0.5. For x =
  // -2.999996 the sum -2.499996 truncates to -2, too far away to snap; y = -3.000004 gives
  // -3.500004, which truncates to -3 and snaps.
  const struct {
    float ndcX, ndcY, x, y;
  } cases[] = {
      {3.000004f, 0.5f, 3.0f, -0.5f},              // x within 1e-5 of x + 0.5 truncated
      {3.00002f, 0.0f, 3.00002f, 0.0f},            // too far
      {-2.999996f, 3.000004f, -2.999996f, -3.0f},  // truncation toward zero misses x; y snaps
      {0.0f, -2.999996f, 0.0f, 2.999996f},         // y - 0.5 truncates to 2: no snap
      {7.5f, -7.25f, 7.5f, 7.25f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ndcX);
    PcmVertex v{};
    v.nDCoord[0] = c.ndcX;
    v.nDCoord[1] = c.ndcY;
    v.nDCoord[2] = 0.5f;
    float out[3];
    vtCorvanDSM_dcWindowPosition(priv, &v, out);
    EXPECT_EQ(out[0], c.x);
    EXPECT_EQ(out[1], c.y);
    EXPECT_EQ(out[2], 0.5f);
  }
}

TEST_F(DsmRastEmitters, ColourIndexRunsWordForWord) {
  makeContext(indexFormat(8, 24));
  useViewport();
  priv->currentClass = GL_TRIANGLES;
  PcmVertex &a = vertex(0.5f, -0.5f, 0.25f);
  a.colorIndex = 5.0f;
  PcmVertex &b = vertex(-1.0f, 1.0f, -1.0f);
  b.colorIndex = 9.0f;
  b.edgeFlag = 0;
  priv->vdf = VDF_INDEX_PER_VERTEX | VDF_EDGE_FLAG_PER_VERTEX;
  // No w is sent per vertex, so positions go out as three unscaled words. Each vertex writes its
  // index, then its edge flag, then its position.
  const Words words = written([&] { EXPECT_EQ(draw(vtCorvanDSM_indexLightFogEmit, 0), 0); });
  EXPECT_EQ(split(words), (std::vector<Packet>{
                              {0xE00120, {2}},
                              {0xCB0008, {0x400}},
                              {0xCB0020, {GL_TRIANGLES}},
                              {0xCA2100, {0, 0, fw(5.0f)}},
                              {0xCA0400, {1}},
                              {0xCA2200, {fw(84.5f), fw(-32.0f), fw(10.0f)}},
                              {0xCA2100, {0, 0, fw(9.0f)}},
                              {0xCA0400, {0}},
                              {0xCA2200, {fw(9.5f), fw(-69.5f), fw(0.0f)}},
                              {0xCA0800, {0}},
                          }));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(priv->cmdWritePtr) % 8, 0u) << "the run is padded";
}

// Linear fog adds (1 - factor) times the fog index: 5 + 0.75 * 10 = 12.5. A factor of -1 counts as
// 0, giving 250 + 10 = 260, above the 8-bit maximum of 255. In both exponential modes a factor of
// 1 still adds 5, half the fog index, where the linear rule would add nothing. The overlay's 51 is
// 0x33, the current index 0x23 with bit 0x10 set, and not the vertex's 5 or the constant 3.
TEST_F(DsmRastEmitters, TheColourIndexComesFromTheVertexTheConstantTheFogOrTheOverlay) {
  struct Case {
    const char *name;
    uint32_t vdf;
    uint32_t fogMode;
    float index, fog;
    bool overlay;
    float sent;
  };
  const Case cases[] = {
      {"constant index", 0, 0, 5.0f, 0.0f, false, 3.0f},
      {"linear fog", VDF_INDEX_PER_VERTEX | VDF_FOG_FACTOR_PER_VERTEX, GL_LINEAR, 5.0f, 0.25f, false, 12.5f},
      {"exponential fog", VDF_INDEX_PER_VERTEX | VDF_FOG_FACTOR_PER_VERTEX, GL_EXP, 5.0f, 1.0f, false, 10.0f},
      {"squared exponential fog", VDF_INDEX_PER_VERTEX | VDF_FOG_FACTOR_PER_VERTEX, GL_EXP2, 5.0f, 1.0f, false,
       10.0f},
      {"fog beyond the largest index is not capped", VDF_INDEX_PER_VERTEX | VDF_FOG_FACTOR_PER_VERTEX, GL_LINEAR,
       250.0f, -1.0f, false, 260.0f},
      {"overlay", VDF_INDEX_PER_VERTEX, 0, 5.0f, 0.0f, true, 51.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The pixel format and options are fixed when the context is made, so each case rebuilds the
    // fixture by hand. The vertex list is emptied too, or earlier vertices would join the run and
    // break the count of six packets.
    TearDown();
    SetUp();
    vertices_.clear();
    if (c.overlay) makeContext(indexFormat(8, 24), {"SoftImageOverlay"});
    else makeContext(indexFormat(8, 24));
    useViewport();
    gl->current.currentIndex = 0x23;
    priv->fragment.constantIndex = 3.0f;
    priv->fragment.fogMode = c.fogMode;
    priv->fragment.fogColour[0] = 10.0f;
    priv->vdf = c.vdf;
    PcmVertex &v = vertex(0, 0, 0);
    v.colorIndex = c.index;
    v.fogInterpolant = c.fog;
    const auto packets = split(written([&] { draw(vtCorvanDSM_indexLightFogEmit, 0); }));
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[3], (Packet{0xCA2100, {0, 0, fw(c.sent)}}));
  }
}

TEST_F(DsmRastEmitters, RgbaRunsWordForWord) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  useViewport();
  priv->currentClass = GL_LINES;
  PcmVertex &a = vertex(0.5f, -0.5f, 0.25f);
  const float specular[4] = {0.1f, 0.2f, 0.3f, 0.4f}, colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  const float tex[4] = {1, 2, 3, 4};
  std::copy(specular, specular + 4, a.specularColor);
  std::copy(colour, colour + 4, a.color);
  std::copy(tex, tex + 4, a.texCoord);
  a.fogInterpolant = 0.7f;
  a.wReciprocal = 2.0f;
  // Each of these bits adds a packet or changes one. The w bit switches the position to the
  // four-word form scaled by q = 1 / 2, so (84.5, -32, 10) becomes (42.25, -16, 5, 0.5); the
  // texture coordinates are sent unscaled.
  priv->vdf = VDF_SPECULAR_RGB_PER_VERTEX | VDF_FOG_FACTOR_PER_VERTEX | VDF_RGBA_PER_VERTEX | VDF_TEXTURE_PER_VERTEX |
              VDF_EDGE_FLAG_PER_VERTEX | VDF_W_RECIPROCAL_PER_VERTEX;
  EXPECT_EQ(split(written([&] { draw(vtCorvanDSM_dcRgbaEmit, 0); })),
            (std::vector<Packet>{
                {0xE00120, {2}},
                {0xCB0008, {0x400}},
                {0xCB0020, {GL_LINES}},
                {0xC80420, {fw(0.1f), fw(0.2f), fw(0.3f)}},
                {0xC8042C, {fw(0.7f)}},
                {0xCA3100, {fw(0.25f), fw(0.5f), fw(0.75f), fw(1.0f)}},
                {0xCA3040, {fw(1), fw(2), fw(3), fw(4)}},
                {0xCA0400, {1}},
                {0xCA3200, {fw(42.25f), fw(-16.0f), fw(5.0f), fw(0.5f)}},
                {0xCA0800, {0}},
            }));

  // The constant colour when colour is not per vertex, marked red when the
  // device-coordinate primitives are shown.
  priv->vdf = 0;
  const float constant[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  std::copy(constant, constant + 4, priv->fragment.constantColour);
  auto packets = split(written([&] { draw(vtCorvanDSM_dcRgbaEmit, 0); }));
  ASSERT_EQ(packets.size(), 6u);
  EXPECT_EQ(packets[3], (Packet{0xCA3100, {fw(0.2f), fw(0.4f), fw(0.6f), fw(0.8f)}}));
  EXPECT_EQ(packets[4], (Packet{0xCA2200, {fw(84.5f), fw(-32.0f), fw(10.0f)}}));
  // Marking sets red to 1 and halves green and blue, 0.4 to 0.2 and 0.6 to 0.3, while alpha stays
  // at 0.8.
  priv->optionWord |= DSM_OPTION_SHOW_DC_PRIMS;
  packets = split(written([&] { draw(vtCorvanDSM_dcRgbaEmit, 0); }));
  EXPECT_EQ(packets[3], (Packet{0xCA3100, {fw(1.0f), fw(0.2f), fw(0.3f), fw(0.8f)}}));
}

TEST_F(DsmRastEmitters, OnlyAPositiveWIsInverted) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  useViewport();
  priv->vdf = VDF_W_RECIPROCAL_PER_VERTEX;
  PcmVertex &v = vertex(0.5f, -0.5f, 0.25f); // window (84.5, -32, 10)
  const float minusZero = std::bit_cast<float>(0x80000000u);
  // Zero and negative w are used as q unchanged: w = -2 sends (-169, 64, -20, -2). Packets hold
  // raw words, so the minus zero case also checks the sign of each zero.
  const struct {
    float w, q;
  } cases[] = {{2.0f, 0.5f}, {-2.0f, -2.0f}, {0.0f, 0.0f}, {minusZero, minusZero}, {0.25f, 4.0f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.w);
    v.wReciprocal = c.w;
    const auto packets = split(written([&] { draw(vtCorvanDSM_dcRgbaEmit, 0); }));
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[4], (Packet{0xCA3200, {fw(84.5f * c.q), fw(-32.0f * c.q), fw(10.0f * c.q), fw(c.q)}}));
  }
}

TEST_F(DsmRastEmitters, EmptyAndContinuedRunsKeepTheirFrame) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  useViewport();
  // The last call below passes no header and still expects this class, so the class packet has to
  // come from priv->currentClass.
  priv->currentClass = GL_LINE_STRIP;
  const std::vector<Packet> frame = {{0xCB0008, {0x400}}, {0xCB0020, {GL_LINE_STRIP}}, {0xCA0800, {0}}};
  std::vector<Packet> started = frame;
  started.insert(started.begin(), {0xE00120, {2}});
  EXPECT_EQ(split(written([&] { draw(vtCorvanDSM_dcRgbaEmit, 0); })), started);
  EXPECT_EQ(split(written([&] { draw(vtCorvanDSM_indexLightFogEmit, PCM_PRIM_CONTINUED); })), frame);
  // No header at all counts as no flags.
  EXPECT_EQ(split(written([&] { vtCorvanDSM_dcRgbaEmit(0, nullptr, 0, nullptr); })), started);
}

TEST_F(DsmRastEmitters, WrappersSetThePolygonMode) {
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  useViewport();
  const struct {
    PcmStageFn handler;
    uint32_t mode;
  } cases[] = {
      {vtCorvanDSM_dcRgbaFill, 0},         {vtCorvanDSM_dcRgbaLine, 1},         {vtCorvanDSM_dcRgbaPoint, 2},
      {vtCorvanDSM_indexLightFogFill, 0}, {vtCorvanDSM_indexLightFogLine, 1}, {vtCorvanDSM_indexLightFogPoint, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    // Both top bits start set, which shows that a wrapper replaces the two-bit mode instead of
    // only adding to it: line mode must give 0x40000123. The handlers leave their mode behind, so
    // the value is reset for each case.
    priv->dcRasterControl = 0xC0000123;
    const auto packets = split(written([&] { draw(c.handler, 0); }));
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[1], (Packet{0xCB0008, {0x123 | c.mode << 30}}));
    EXPECT_EQ(priv->dcRasterControl, 0x123 | c.mode << 30) << "left set";
  }
}

// One drawn run: whether it started a primitive, its class and the red
// components (vertex numbers) of its vertices.
struct DrawnRun {
  bool start;
  uint32_t cls;
  std::vector<int> vertices;
  // Lets the tests compare whole vectors of runs with one EXPECT_EQ.
  bool operator==(const DrawnRun &) const = default;
};
std::ostream &operator<<(std::ostream &out, const DrawnRun &run) {
  out << (run.start ? "start " : "") << run.cls << ":";
  for (int v : run.vertices) out << " " << v;
  return out;
}

// Collects state until an end packet closes the run, so a run without one is not reported.
// Vertices are recognised by their colour packet, which means the red component must hold the
// vertex number and colour must be per vertex.
std::vector<DrawnRun> runsOf(const std::vector<Packet> &packets) {
  std::vector<DrawnRun> runs;
  DrawnRun run{};
  for (const Packet &p : packets) {
    if (p.address == 0xE00120) run.start = true;
    if (p.address == 0xCB0020) run.cls = p.data[0];
    if (p.address == 0xCA3100) run.vertices.push_back(int(std::bit_cast<float>(p.data[0])));
    if (p.address == 0xCA0800) {
      runs.push_back(run);
      // Clears the start mark, so a following run counts as started only if it has its own start
      // packet.
      run = DrawnRun{};
    }
  }
  return runs;
}

class DsmRastOutlines : public DsmRastEmitters {
 protected:
  void SetUp() override {
    DsmRastEmitters::SetUp();
    makeContext(rgbaFormat(8, 8, 8, 0, 24));
    useViewport();
    priv->vdf = VDF_RGBA_PER_VERTEX | VDF_EDGE_FLAG_PER_VERTEX;
    // Red carries the vertex number that runsOf() reads back.
    for (int i = 0; i < 4; ++i) vertex(0.1f * float(i), 0, 0).color[0] = float(i);
  }
  // Handlers may draw with a substitute class such as GL_LINE_STRIP, hence the check that the
  // caller's class is restored. The raster control is reset first because the previous call may
  // have left a polygon mode in it.
  std::vector<DrawnRun> outline(PcmStageFn handler, uint32_t cls, uint32_t flags) {
    priv->currentClass = cls;
    priv->dcRasterControl = 0x400;
    const auto runs = runsOf(split(written([&] { draw(handler, flags); })));
    EXPECT_EQ(priv->currentClass, cls) << "the class comes back";
    return runs;
  }
};

TEST_F(DsmRastOutlines, LineLoopsAndPolygonOutlinesAcrossRuns) {
  // In a continued run entry 0 is left out of the strip and serves only the closing edge, drawn as
  // a separate strip {3, 0}. When the loop goes on later that closing edge is omitted, so with
  // both flags entry 0 is not drawn at all.
  const struct {
    const char *name;
    uint32_t flags;
    std::vector<DrawnRun> runs;
  } cases[] = {
      {"whole", 0, {{true, GL_LINE_LOOP, {0, 1, 2, 3}}}},
      {"continued", PCM_PRIM_CONTINUED, {{false, GL_LINE_STRIP, {1, 2, 3}}, {false, GL_LINE_STRIP, {3, 0}}}},
      {"goes on later", PCM_PRIM_LOOP_SAVED, {{true, GL_LINE_STRIP, {0, 1, 2, 3}}}},
      {"continued and goes on", PCM_PRIM_CONTINUED | PCM_PRIM_LOOP_SAVED, {{false, GL_LINE_STRIP, {1, 2, 3}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outline(vtCorvanDSM_dcRgbaOutline, GL_LINE_LOOP, c.flags), c.runs);
  }
  // Whole polygons are drawn in line mode with their own class.
  EXPECT_EQ(outline(vtCorvanDSM_dcRgbaOutline, GL_POLYGON, 0), (std::vector<DrawnRun>{{true, GL_POLYGON, {0, 1, 2, 3}}}));
  EXPECT_EQ(priv->dcRasterControl >> 30, 1u);
}

TEST_F(DsmRastOutlines, EdgeFlagsSplitTheOutline) {
  // Flag i governs the edge from entry i to the next, and the last flag governs the closing edge.
  // With {1, 1, 0, 1} continued, 1-2 is drawn, 2-3 is hidden, entry 3 opens a strip of its own and
  // 3-0 closes the outline. Only the first run emitted carries the start packet, even when it
  // begins at a later entry.
  const struct {
    const char *name;
    std::vector<uint32_t> edges;
    uint32_t flags;
    std::vector<DrawnRun> runs;
  } cases[] = {
      {"whole: the flags travel in the packets", {1, 0, 1, 1}, 0, {{true, GL_POLYGON, {0, 1, 2, 3}}}},
      // The first entry's edge to the second is the section's diagonal.
      {"continued", {1, 0, 1, 1}, PCM_PRIM_CONTINUED, {{false, GL_LINE_STRIP, {2, 3}}, {false, GL_LINE_STRIP, {3, 0}}}},
      {"continued, the second entry's edge shown",
       {1, 1, 0, 1},
       PCM_PRIM_CONTINUED,
       {{false, GL_LINE_STRIP, {1, 2}}, {false, GL_LINE_STRIP, {3}}, {false, GL_LINE_STRIP, {3, 0}}}},
      {"goes on later", {1, 1, 0, 1}, PCM_PRIM_LOOP_SAVED,
       {{true, GL_LINE_STRIP, {0, 1, 2}}, {false, GL_LINE_STRIP, {3}}}},
      {"first edge hidden", {0, 1, 1, 1}, PCM_PRIM_LOOP_SAVED, {{true, GL_LINE_STRIP, {1, 2, 3}}}},
      {"every edge hidden: nothing, not even the closing edge", {0, 0, 0, 0}, PCM_PRIM_CONTINUED, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < 4; ++i) vertices_[i].edgeFlag = c.edges[i];
    EXPECT_EQ(outline(vtCorvanDSM_dcRgbaOutlineEdges, GL_POLYGON, c.flags), c.runs);
  }
  // An empty stream for the last case: not even the class.
  for (PcmVertex &v : vertices_) v.edgeFlag = 0;
  // Looks at the raw words because runsOf() would also return nothing for stray control or class
  // packets without an end packet.
  EXPECT_TRUE(written([&] { draw(vtCorvanDSM_indexLightFogOutlineEdges, PCM_PRIM_CONTINUED); }).empty());
}

} // namespace
} // namespace dsm_test
