// The stage-list builder: which slots each state chooses, in which group,
// the vertex content the state makes every vertex carry, and rebuilding
// only when the key changed.
#include "pipeline_fixture.h"

#include <utility>

namespace {

// A distinct function per stage slot, so that a list reads back as slots.
template <int Slot> int32_t stage(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return Slot; }

template <int... I> void fill(PcmStageTable &table, std::integer_sequence<int, I...>) {
  ((table.slot[I] = &stage<I>), ...);
}

using Groups = std::vector<std::vector<uint32_t>>;

class PcmStageListTest : public PipelineTest {
 protected:
  void SetUp() override {
    recordBatches = false; // a fresh context: no list built yet
    PipelineTest::SetUp();
    fill(pcm().stageTable, std::make_integer_sequence<int, PCM_STAGE_COUNT>{});
  }
  // The active list as slot numbers per group A, B, C, D.
  Groups groups() {
    Groups out(4);
    const PcmStageFn *entry = pcm().activeStages;
    for (int g = 0; g < 4; ++g)
      for (uint32_t k = 0; k < pcm().groupCount[g]; ++k, ++entry) out[g].push_back(uint32_t((*entry)(0, 0, 0, 0)));
    return out;
  }
  void state(uint32_t mode, uint32_t enables, uint32_t attributes, uint32_t texture, uint32_t matrix,
             uint32_t lightModel) {
    PcmContext &p = pcm();
    p.modeFlags = mode;
    p.enableFlags = enables;
    p.attributeFlags = attributes;
    p.textureFlags = texture;
    p.matrixFlags = matrix;
    p.lightModelFlags = lightModel;
  }
};

struct StageCase {
  const char *what;
  uint32_t mode, enables, attributes, texture, matrix, lightModel, capabilities;
  Groups expected;
  uint32_t content;
};

// Enables: 0x1 view clip, 0x2 user planes, 0x10 fog, 0x20 lighting, 0x40 normalize, 0x400 texturing,
// 0x800 texture generation, 0x1000 texture target.
const StageCase kCases[] = {
    {"rgba, eye lighting, normalize, linear fog", 0x1, 0x71, 0x8, 0, 0, 0x1, 0,
     {{0}, {27, 13, 28, 17, 25}, {22}, {20}}, VDF_FOG_FACTOR_PER_VERTEX | VDF_RGBA_PER_VERTEX},
    {"rgba, object lighting, normalize", 0x1, 0x61, 0, 0, 0, 0, 0,
     {{0}, {27, 19, 4, 17, 25}, {22}, {20}}, VDF_RGBA_PER_VERTEX},
    {"colour-index lighting in eye space", 0x2, 0x21, 0, 0, 0, 0x1, 0,
     {{0}, {27, 11, 18, 25}, {22}, {20}}, VDF_INDEX_PER_VERTEX},
    {"sphere map and user planes, projective", 0x1, 0x1C03, 0, 0x24C, 0x6, 0, 0,
     {{3}, {26, 12, 31, 33, 25}, {23}, {20}}, VDF_TEXTURE_PER_VERTEX | VDF_W_RECIPROCAL_PER_VERTEX},
    {"same, device takes undivided coordinates", 0x1, 0x1C03, 0, 0x24C, 0x6, 0, 0x40,
     {{3}, {26, 12, 31, 32, 25}, {23}, {20}}, VDF_TEXTURE_PER_VERTEX | VDF_W_RECIPROCAL_PER_VERTEX},
    // 1 / w for the device's perspective-correct colours, textured or not.
    {"nothing enabled, projective", 0x1, 0x1, 0, 0, 0x2, 0, 0, {{1}, {26, 25}, {21}, {20}},
     VDF_W_RECIPROCAL_PER_VERTEX},
    {"nothing enabled", 0x1, 0, 0, 0, 0, 0, 0, {{0}, {27, 25}, {}, {20}}, 0},
};

TEST_F(PcmStageListTest, StatesChooseTheirStagesAndVertexContent) {
  for (const StageCase &c : kCases) {
    SCOPED_TRACE(c.what);
    device.slots.capabilities = c.capabilities;
    state(c.mode, c.enables, c.attributes, c.texture, c.matrix, c.lightModel);
    pcm().stageListKey[1] = ~c.enables; // the capability word is not part of the key
    vtPcm_buildStageList();
    EXPECT_EQ(groups(), c.expected);
    EXPECT_EQ(pcm().vertexContentBase, c.content);
    EXPECT_TRUE(pcm().modeFlags & 0x20);
  }
}

TEST_F(PcmStageListTest, TheDumpFollowsEveryStage) {
  state(0x1 | PCM_MODE_DUMP_STAGES, 0x71, 0x8, 0, 0, 0x1);
  vtPcm_buildStageList();
  EXPECT_EQ(groups(), (Groups{{0, 34}, {27, 34, 13, 34, 28, 34, 17, 34, 25, 34}, {22, 34}, {20, 34}}));
}

TEST_F(PcmStageListTest, AnUnchangedKeyKeepsTheList) {
  state(0x1, 0x71, 0x8, 0, 0, 0x1);
  vtPcm_buildStageList();
  const Groups built = groups();
  PcmStageFn &first = pcm().activeStages[0];
  first = &stage<99>; // a rebuild would overwrite it
  pcm().modeFlags &= ~0x20;
  vtPcm_buildStageList(); // e.g. after a fog colour change
  EXPECT_EQ(first, &stage<99>);
  EXPECT_TRUE(pcm().modeFlags & 0x20);
  pcm().enableFlags &= ~0x10; // fog off
  vtPcm_buildStageList();
  EXPECT_EQ(groups(), (Groups{{0}, {27, 13, 17, 25}, {22}, {20}}));
  EXPECT_NE(groups(), built);
}

TEST_F(PcmStageListTest, AFreshContextBuildsItsFirstListEvenWithAZeroKey) {
  state(0, 0, 0, 0, 0, 0);
  vtPcm_buildStageList();
  EXPECT_EQ(groups(), (Groups{{0}, {27, 25}, {}, {20}}));
}

} // namespace
