// Primitive assembly over every mode, and the runner with scripted stages:
// facing runs with culling, the fan-centre substitution and clip runs.
#include "pipeline_fixture.h"

#include <deque>

namespace {

// What one scripted stage call saw.
struct Call {
  std::string stage;
  uint32_t numVertices;
  uint32_t firstIndex; // input slot of the list's first entry
  PcmVertex *firstVertex;
  uint32_t numPrims;
  uint32_t header; // cursor position in primHeaders
};

// The fixture is also the memory of the scripted stages, which are plain functions and reach it
// through self. A test fills facing and clipResults with one entry for each expected stage call;
// the stages pop them unchecked, so a script that is too short reads an empty deque.
class PcmRunnerTest : public PipelineTest {
 public:
  static PcmRunnerTest *self;
  std::vector<Call> calls;
  std::vector<PcmPrimHeader> assembled;
  uint32_t assembledVertices = 0;
  std::deque<int32_t> facing;          // results the facing stage answers in turn
  std::deque<int32_t> clipResults;     // clip results the clip stage writes in turn
  PcmVertexPtrBlock clippedList[4];
  float centreColourSeen = 0;

  PcmContext &context() { return pcm(); }
  PcmVertexBuffer &input() { return buffer(); }
  // The cursor is stored as an index into primHeaders, so expectations can name a header by
  // number.
  void record(const char *stage, uint32_t n, PcmVertexPtrBlock *list, uint32_t k, PcmPrimHeader **cursor) {
    calls.push_back({stage, n, list ? list[0].index : 0, list ? list[0].vertex : nullptr, k,
                     uint32_t(*cursor - pcm().primHeaders)});
  }

 protected:
  void SetUp() override {
    recordBatches = false;
    PipelineTest::SetUp();
    self = this;
    pcm().modeFlags |= 0x100; // render mode
  }
  void TearDown() override {
    self = nullptr;
    PipelineTest::TearDown();
  }
  // The active list: A, then B (facing first), C and D.
  void stages(std::vector<PcmStageFn> a, std::vector<PcmStageFn> b, std::vector<PcmStageFn> c,
              std::vector<PcmStageFn> d) {
    // The four groups lie back to back in activeStages with no separator; groupCount alone tells
    // where each one ends.
    PcmStageFn *w = pcm().activeStages;
    uint32_t g = 0;
    for (auto *group : {&a, &b, &c, &d}) {
      pcm().groupCount[g++] = uint32_t(group->size());
      for (PcmStageFn f : *group) *w++ = f;
    }
  }
  void batch(GLenum mode, uint32_t count) {
    buffer().primMode = mode;
    buffer().vertexCount = count;
    // Position only, so no colour, edge flag or w from the batch adds to the vertex content.
    buffer().anyBits = PCM_ATTR_XY;
    vtPcm_assemblePrimitives(&buffer());
  }
  std::vector<uint32_t> drawSlots() {
    std::vector<uint32_t> out;
    for (const auto &d : device.draws) out.push_back(d.slot);
    return out;
  }
};
PcmRunnerTest *PcmRunnerTest::self = nullptr;

#define STAGE_ARGS uint32_t n, PcmVertexPtrBlock *list, uint32_t k, PcmPrimHeader **cursor

// Group A stand-ins: keep what assembly built, then answer.
template <int32_t Result> int32_t groupA(STAGE_ARGS) {
  PcmRunnerTest &t = *PcmRunnerTest::self;
  // Copied rather than pointed to, because the next batch builds its headers in the same context.
  t.assembled.assign(*cursor, *cursor + k);
  t.assembledVertices = n;
  t.record("A", n, list, k, cursor);
  // In these tests 2 ends the batch before group B, 1 lets the facing runs go ahead, and 3 is used
  // where the clip stage has to run.
  return Result;
}
int32_t facingStage(STAGE_ARGS) {
  PcmRunnerTest &t = *PcmRunnerTest::self;
  t.record("facing", n, list, k, cursor);
  // A positive answer is a front-facing run of that many primitives, a negative one a back-facing
  // run.
  const int32_t r = t.facing.front();
  t.facing.pop_front();
  return r;
}
int32_t groupB(STAGE_ARGS) {
  PcmRunnerTest &t = *PcmRunnerTest::self;
  t.record("B", n, list, k, cursor);
  // Reads the colour through the slot of the list's first entry, which is how the fan test sees
  // whose attributes lie there during the run.
  t.centreColourSeen = t.input().color[list[0].index][0];
  return 0;
}
int32_t clipStage(STAGE_ARGS) {
  PcmRunnerTest &t = *PcmRunnerTest::self;
  t.record("C", n, list, k, cursor);
  // A positive result accepts that many primitives, a negative one rejects that many, and 0 means
  // the single primitive at the cursor was cut and replaced.
  const int32_t r = t.clipResults.front();
  t.clipResults.pop_front();
  PcmPrimHeader &h = **cursor;
  h.clipResult = r;
  if (r == 0) { // cut: a new list, drawn as a polygon
    // Slots 200 to 203 lie far beyond the 15 vertices of the clip test, so a list starting at 200
    // can only be this one.
    for (uint32_t i = 0; i < 4; ++i) t.clippedList[i] = {&t.context().vertices[200 + i], 200 + i};
    h.vertices = t.clippedList;
    h.numVertices = 4;
    h.mode = GL_POLYGON;
    // Changes the shared mask on purpose: the clip test checks that the runner puts it back for
    // the next run.
    t.context().vertexContentMask |= VDF_EDGE_FLAG_PER_VERTEX;
  }
  return 0;
}
int32_t groupD(STAGE_ARGS) {
  PcmRunnerTest::self->record("D", n, list, k, cursor);
  return 0;
}

TEST_F(PcmRunnerTest, AssemblyOverEveryModeAndCount) {
  // The facing queue is left empty because a 2 from group A must keep facingStage from being
  // called at all.
  stages({groupA<2>}, {facingStage}, {}, {});
  const uint32_t counts[] = {0, 1, 2, 3, 4, 5, 7, 256};
  // Per mode: {vertices kept, headers} for each count; {0, 0}: nothing drawn.
  const struct {
    GLenum mode;
    uint32_t flags;
    std::pair<uint32_t, uint32_t> expected[8];
  } table[] = {
      {GL_POINTS, 0x1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 1}, {256, 1}}},
      {GL_LINES, 0x2, {{0, 0}, {0, 0}, {2, 1}, {2, 1}, {4, 1}, {4, 1}, {6, 1}, {256, 1}}},
      {GL_LINE_LOOP, 0x8, {{0, 0}, {0, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 1}, {256, 1}}},
      {GL_LINE_STRIP, 0x4, {{0, 0}, {0, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 1}, {256, 1}}},
      {GL_TRIANGLES, 0x10, {{0, 0}, {0, 0}, {0, 0}, {3, 1}, {3, 1}, {3, 1}, {6, 2}, {255, 85}}},
      {GL_TRIANGLE_STRIP, 0x100, {{0, 0}, {0, 0}, {0, 0}, {3, 1}, {4, 2}, {5, 3}, {7, 5}, {256, 254}}},
      {GL_TRIANGLE_FAN, 0xA00, {{0, 0}, {0, 0}, {0, 0}, {3, 1}, {4, 2}, {5, 3}, {7, 5}, {256, 254}}},
      {GL_QUADS, 0x20, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 1}, {4, 1}, {4, 1}, {256, 64}}},
      {GL_QUAD_STRIP, 0x80, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 1}, {4, 1}, {6, 2}, {256, 127}}},
      {GL_POLYGON, 0x40, {{0, 0}, {0, 0}, {0, 0}, {3, 1}, {4, 1}, {5, 1}, {7, 1}, {256, 1}}},
  };
  const uint32_t sizes[] = {1, 2, 0, 0, 3, 3, 3, 4, 4, 0}; // per-primitive lists; 0: the whole batch
  for (const auto &row : table) {
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(::testing::Message() << "mode " << row.mode << ", " << counts[i] << " vertices");
      calls.clear();
      assembled.clear();
      batch(row.mode, counts[i]);
      const auto [kept, headers] = row.expected[i];
      ASSERT_EQ(assembled.size(), headers);
      if (!headers) {
        EXPECT_TRUE(calls.empty()) << "the runner is not called";
        continue;
      }
      EXPECT_EQ(assembledVertices, kept);
      for (uint32_t h = 0; h < headers; ++h) {
        const PcmPrimHeader &p = assembled[h];
        uint32_t flags = row.flags;
        // Every second primitive of a strip carries 0x800 as well, so triangle 1 of a strip has
        // 0x900. Fan triangles have the bit in each header, as part of 0xA00.
        if ((row.mode == GL_TRIANGLE_STRIP || row.mode == GL_QUAD_STRIP) && (h & 1)) flags |= 0x800;
        EXPECT_EQ(p.flags, flags) << h;
        EXPECT_EQ(p.mode, row.mode);
        EXPECT_EQ(p.clipResult, 0);
        // Points and lines are the exception to the sizes table: one header covers the whole
        // batch. Five GL_LINES vertices keep 4 and give one header of 4, not two of 2.
        const uint32_t size = sizes[row.mode] == 0 ? kept : row.mode == GL_LINES ? kept : sizes[row.mode];
        EXPECT_EQ(p.numVertices, row.mode == GL_POINTS ? kept : size) << h;
      }
      const PcmPrimHeader &last = assembled.back();
      const uint32_t k = headers - 1;
      // The last header's list proves the stride between primitives. Seven GL_TRIANGLES vertices
      // give k = 1 and sequentialBlocks + 3; a GL_QUAD_STRIP of 6 gives k = 1 and quadStripBlocks
      // + 2.
      PcmVertexPtrBlock *expectedList = row.mode == GL_TRIANGLE_FAN    ? pcm().fanBlocks + 2 * k
                                        : row.mode == GL_QUAD_STRIP    ? pcm().quadStripBlocks + 2 * k
                                        : row.mode == GL_TRIANGLES     ? pcm().sequentialBlocks + 3 * k
                                        : row.mode == GL_QUADS         ? pcm().sequentialBlocks + 4 * k
                                        : row.mode == GL_TRIANGLE_STRIP ? pcm().sequentialBlocks + k
                                                                        : pcm().sequentialBlocks;
      EXPECT_EQ(last.vertices, expectedList);
    }
  }
  // The fan's last triangle reads (v[255], v[0], v[256 - 1]) through the table's tail.
  batch(GL_TRIANGLE_FAN, 256);
  // Here k is 253, so the list starts at fanBlocks + 506 and holds slots 254, 0 and 255, with the
  // centre in the middle.
  EXPECT_EQ(assembled.back().vertices[0].index, 254u);
  EXPECT_EQ(assembled.back().vertices[1].index, 0u);
  EXPECT_EQ(assembled.back().vertices[2].index, 255u);
  // Continued strips and polygons, and a saved loop vertex.
  buffer().continued = 1;
  // Both marks stay set for all three modes. The strip must get 0x3004, the polygon 0x3040 and the
  // loop 0x1008, without 0x2000.
  buffer().loopVertexSaved = 1;
  for (GLenum mode : {GL_LINE_STRIP, GL_POLYGON, GL_LINE_LOOP}) {
    batch(mode, 5);
    const uint32_t type = mode == GL_LINE_STRIP ? 0x4 : mode == GL_POLYGON ? 0x40 : 0x8;
    EXPECT_EQ(assembled[0].flags, type | 0x1000 | (mode == GL_LINE_LOOP ? 0 : 0x2000)) << mode;
  }
}

TEST_F(PcmRunnerTest, VertexContentFromTheBatch) {
  stages({groupA<2>}, {facingStage}, {}, {});
  // The base bit is 0x1, so it stands in every expected mask whatever the batch brings.
  pcm().vertexContentBase = VDF_TEXTURE_PER_VERTEX;
  pcm().enableFlags = PCM_EF_TEXTURING;
  const struct {
    GLenum mode;
    uint32_t any;
    uint32_t rgba;
    uint32_t mask;
  } cases[] = {
      {GL_TRIANGLES, PCM_ATTR_RGB | PCM_ATTR_EDGE | PCM_ATTR_W, 1, 0x1 | 0x10 | 0x40 | 0x4},
      {GL_LINES, PCM_ATTR_RGB | PCM_ATTR_EDGE, 1, 0x1 | 0x10},
      {GL_TRIANGLE_STRIP, PCM_ATTR_RGB | PCM_ATTR_EDGE, 1, 0x1 | 0x10}, // no edge flags on strips
      {GL_TRIANGLES, PCM_ATTR_INDEX | PCM_ATTR_RGB, 0, 0x1 | 0x20},
      {GL_TRIANGLES, PCM_ATTR_INDEX, 1, 0x1},
  };
  for (const auto &c : cases) {
    // The two low mode bits choose between RGBA (1) and colour index (2). Colours of the other
    // kind must add nothing: the last case sends indices in RGBA mode and keeps only the base bit.
    pcm().modeFlags = (pcm().modeFlags & ~0x3u) | (c.rgba ? 0x1 : 0x2);
    buffer().primMode = c.mode;
    buffer().vertexCount = 3;
    buffer().anyBits = PCM_ATTR_XY | c.any;
    vtPcm_assemblePrimitives(&buffer());
    EXPECT_EQ(pcm().vertexContentMask, c.mask) << c.any;
    // Only what the batch added to the base: the first case has mask 0x55 and added 0x54.
    EXPECT_EQ(pcm().vertexContentAdded, c.mask & ~0x1u);
  }
  // The edge flag set before glBegin is each vertex's flag of independent
  // triangles, quads and polygons.
  ogl().current.edgeFlag = 0;
  for (const GLenum mode : {GL_TRIANGLES, GL_TRIANGLE_FAN}) {
    buffer().primMode = mode;
    // The batch carries no edge flags of its own, so the bit can come only from the current edge
    // flag being 0. The fan must not get it.
    buffer().anyBits = PCM_ATTR_XY;
    vtPcm_assemblePrimitives(&buffer());
    EXPECT_EQ(pcm().vertexContentMask & VDF_EDGE_FLAG_PER_VERTEX, mode == GL_TRIANGLES ? 0x40u : 0u) << mode;
  }
  ogl().current.edgeFlag = 1;
  // A vertex given with w: 1 / w per vertex untextured too.
  pcm().vertexContentBase = 0;
  pcm().enableFlags = 0;
  pcm().modeFlags = (pcm().modeFlags & ~0x3u) | 0x1;
  buffer().primMode = GL_LINES;
  buffer().vertexCount = 2;
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_W;
  vtPcm_assemblePrimitives(&buffer());
  // An exact match, so the texture bit of the earlier base must be gone too.
  EXPECT_EQ(pcm().vertexContentMask, uint32_t(VDF_W_RECIPROCAL_PER_VERTEX));
}

TEST_F(PcmRunnerTest, AlternatingFacingWithCulling) {
  stages({groupA<1>}, {facingStage, groupB}, {}, {groupD});
  pcm().enableFlags = PCM_EF_FACING | PCM_EF_CULL_BACK;
  // The runs 2, 1, 3 and 1 add up to the seven triangles, so the queue is empty when the batch
  // ends.
  facing = {2, -1, 3, -1};
  batch(GL_TRIANGLE_STRIP, 9); // seven triangles
  // Back-facing runs skip groups B to D; the list still advances by the span rule.
  std::vector<std::string> seq;
  for (const Call &c : calls) seq.push_back(c.stage + ":" + std::to_string(c.firstIndex) + "/" +
                                            std::to_string(c.numVertices) + "/" + std::to_string(c.numPrims) +
                                            "@" + std::to_string(c.header));
  // A run of r strip triangles spans r + 2 vertices but moves the list on by r. The first run
  // takes 4 vertices for 2 triangles, and the next starts at slot 2 with 9 - 2 = 7 vertices, 5
  // triangles and header 2.
  EXPECT_EQ(seq, (std::vector<std::string>{"A:0/9/7@0", "facing:0/9/7@0", "B:0/4/2@0", "D:0/4/2@0",
                                            "facing:2/7/5@2", "facing:3/6/4@3", "B:3/5/3@3", "D:3/5/3@3",
                                            "facing:6/3/1@6"}));
  // Front-facing runs are drawn through slot 168 + mode and back-facing ones through 178 + mode;
  // for a triangle strip, mode 5, these are 173 and 183.
  EXPECT_EQ(drawSlots(), (std::vector<uint32_t>{168 + GL_TRIANGLE_STRIP, 168 + GL_TRIANGLE_STRIP}));
  ASSERT_EQ(device.draws.size(), 2u);
  EXPECT_EQ(device.draws[1].primitives.size(), 3u);
  // Two front and one back-facing triangle came before, so the second drawn run begins at slot 3.
  EXPECT_EQ(device.draws[1].primitives[0].list[0].index, 3u);
  // Culling the front instead: the back-facing runs go to the back slots.
  calls.clear();
  device.draws.clear();
  pcm().enableFlags = PCM_EF_FACING | PCM_EF_CULL_FRONT;
  // The first batch used the queue up, so it is filled again. This time the two runs of -1 are the
  // ones drawn.
  facing = {2, -1, 3, -1};
  batch(GL_TRIANGLE_STRIP, 9);
  EXPECT_EQ(drawSlots(), (std::vector<uint32_t>{178 + GL_TRIANGLE_STRIP, 178 + GL_TRIANGLE_STRIP}));
  EXPECT_FALSE(pcm().modeFlags & 0x4) << "the last run was back-facing";
}

TEST_F(PcmRunnerTest, FanCentreSubstitutionLeavesTheTablesAsTheyWere) {
  stages({groupA<1>}, {facingStage, groupB}, {}, {});
  pcm().enableFlags = PCM_EF_FACING;
  // Each slot's colour is its own number, so a colour read later tells which vertex it came from.
  for (uint32_t s = 0; s < 7; ++s) buffer().color[s][0] = float(s);
  buffer().primMode = GL_TRIANGLE_FAN;
  // Seven fan vertices make five triangles, split into two front-facing and three back-facing.
  facing = {2, -3};
  batch(GL_TRIANGLE_FAN, 7);
  std::vector<Call> b;
  for (const Call &c : calls)
    if (c.stage == "B") b.push_back(c);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].firstVertex, &pcm().vertices[0]);
  // The second run starts at triangle (0, 3, 4). Slot 2 is no longer needed by it, so the entry
  // before vertex 3 can stand in for the centre while keeping its index 2.
  EXPECT_EQ(b[1].firstIndex, 2u);
  EXPECT_EQ(b[1].firstVertex, &pcm().vertices[0]) << "the second run's first block shows the centre";
  // Slot 2 held 2.0 before the batch; reading 0.0 through it shows that the centre's colour was
  // copied in before group B ran.
  EXPECT_EQ(centreColourSeen, 0.0f) << "with the centre's attributes in its slot";
  EXPECT_EQ(drawSlots(), (std::vector<uint32_t>{168 + GL_TRIANGLE_FAN, 178 + GL_TRIANGLE_FAN}));
  // Later batches share this table, so a substituted pointer left behind would make them draw the
  // fan's centre in place of their own vertex.
  for (uint32_t i = 0; i < PCM_STORE_VERTICES; ++i) {
    EXPECT_EQ(pcm().sequentialBlocks[i].vertex, &pcm().vertices[i]);
    EXPECT_EQ(pcm().sequentialBlocks[i].index, i);
  }
  EXPECT_EQ(buffer().color[6][0], 6.0f) << "no copy after the last run";
}

TEST_F(PcmRunnerTest, AcceptedRejectedAndCutClipSequences) {
  stages({groupA<3>}, {facingStage, groupB}, {clipStage}, {groupD});
  pcm().vertexContentMask = 0;
  // Two accepted, one rejected, one cut, one accepted: 2 + 1 + 1 + 1 covers the five triangles.
  clipResults = {2, -1, 0, 1};
  batch(GL_TRIANGLES, 15);
  std::vector<std::string> seq;
  for (const Call &c : calls)
    if (c.stage != "A" && c.stage != "facing")
      seq.push_back(c.stage + ":" + std::to_string(c.firstIndex) + "/" + std::to_string(c.numVertices) + "/" +
                    std::to_string(c.numPrims) + "@" + std::to_string(c.header));
  // Group B runs once over the whole batch, while C is called again after each result with what is
  // left. The rejected triangle moves C from slot 6 to 9 with no D between, and the cut one
  // reaches D as the new list of 4 vertices at slot 200.
  EXPECT_EQ(seq, (std::vector<std::string>{"B:0/15/5@0", "C:0/15/5@0", "D:0/6/2@0", "C:6/9/3@2", "C:9/6/2@3",
                                            "D:200/4/1@3", "C:12/3/1@4", "D:12/3/1@4"}));
  // Three draws for four clip results, since the rejected run draws nothing. The cut triangle goes
  // through the polygon slot, 168 + 9 = 177.
  EXPECT_EQ(drawSlots(), (std::vector<uint32_t>{168 + GL_TRIANGLES, 168 + GL_POLYGON, 168 + GL_TRIANGLES}));
  ASSERT_EQ(device.validations.size(), 3u);
  // Each drawn run is validated on its own, so the device sees the class change to polygon for the
  // cut one.
  EXPECT_EQ(device.validations[1].primitiveClass, uint32_t(GL_POLYGON));
  EXPECT_EQ(device.validations[1].vertexContent, uint32_t(VDF_EDGE_FLAG_PER_VERTEX));
  EXPECT_EQ(device.validations[2].vertexContent, 0u) << "restored after the clip run";
}

TEST_F(PcmRunnerTest, NothingDrawnMarksARasterPositionInvalid) {
  stages({groupA<2>, groupA<1>}, {facingStage, groupB}, {}, {});
  pcm().modeFlags |= 0x40 | 0x80;
  // Starts as valid, so the 0 below can only come from the batch.
  ogl().current.currentRasterPositionValid = 1;
  batch(GL_POINTS, 1);
  EXPECT_EQ(calls.size(), 1u) << "the later group A stage is skipped";
  EXPECT_EQ(ogl().current.currentRasterPositionValid, 0);
  EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "releaseCurrentState"), 1);
  EXPECT_FALSE(pcm().modeFlags & 0x80);
}

} // namespace
