// Run classification: which runs of primitives the clipping stages accept or
// reject whole, and when they stop to cut one.
#include "clip_fixture.h"

namespace {

using Triangle = std::array<Vec4, 3>;

const Triangle kInside = {{{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}}};
const Triangle kCrossing = {{{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 0.5f, 0, 1}}};
const Triangle kBeyondRight = {{{2, 0, 0, 1}, {3, 0, 0, 1}, {2, 1, 0, 1}}};
const Triangle kBeyondTop = {{{0, 2, 0, 1}, {1, 2, 0, 1}, {0, 3, 0, 1}}};
// Inside the view volume, on the negative side of user plane 0 (x >= -0.5).
const Triangle kBeyondUser = {{{-0.8f, 0, 0, 1}, {-0.9f, 0.1f, 0, 1}, {-0.7f, 0.2f, 0, 1}}};
// Every w at or below the bound: nothing of it can be divided by.
const Triangle kBehindEye = {{{0, 0, 0, 0}, {0, 0, 0, -1}, {0.25f, 0, 0, 0}}};

class ClipClassifyTest : public ClipTest {
 protected:
  // Drives a stage over the triangles the way the runner does: each call
  // starts at the first primitive not yet settled. Returns every result.
  std::vector<int32_t> walk(PcmStageFn stage, const std::vector<Triangle> &triangles) {
    std::vector<Vec4> points;
    for (const Triangle &t : triangles) points.insert(points.end(), t.begin(), t.end());
    place(points);
    const uint32_t n = assemble(GL_TRIANGLES, uint32_t(points.size()));
    std::vector<int32_t> results;
    for (uint32_t k = 0; k < n;) {
      const int32_t r = clip(stage, k, n - k);
      results.push_back(r);
      k += r == 0 ? 1 : uint32_t(r < 0 ? -r : r);
      vtPcm_resetScratch();
    }
    return results;
  }
};

TEST_F(ClipClassifyTest, RunsAreAcceptedOrRejectedWholeAndCrossingsCutAlone) {
  const struct {
    const char *what;
    std::vector<Triangle> triangles;
    std::vector<int32_t> results;
  } cases[] = {
      {"all inside", {kInside, kInside, kInside, kInside}, {4}},
      {"inside, crossing, inside", {kInside, kCrossing, kInside}, {1, 0, 1}},
      {"one beyond the right", {kBeyondRight}, {-1}},
      {"two beyond the right", {kBeyondRight, kBeyondRight}, {-2}},
      {"beyond right, then beyond top", {kBeyondRight, kBeyondTop}, {-1, -1}},
      {"inside run, then rejected run", {kInside, kInside, kBeyondRight, kBeyondRight, kInside}, {2, -2, 1}},
      {"crossing first", {kCrossing, kCrossing, kInside}, {0, 0, 1}},
      {"behind the eye", {kBehindEye, kBehindEye}, {-2}},
  };
  for (PcmStageFn stage : {&vtPcm_clipViewProjective, &vtPcm_clipViewAffine}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(walk(stage, c.triangles), c.results);
    }
  }
}

TEST_F(ClipClassifyTest, AcceptedAndRejectedRunsTakeNoScratch) {
  userPlane(0, {1, 0, 0, 0.5f});
  place({kInside[0], kInside[1], kInside[2], kBeyondRight[0], kBeyondRight[1], kBeyondRight[2], kBeyondUser[0],
         kBeyondUser[1], kBeyondUser[2]});
  assemble(GL_TRIANGLES, 9);
  uint8_t *const start = pcm().scratchNext;
  EXPECT_EQ(clip(&vtPcm_clipUserProjective, 0, 3), 1);
  EXPECT_EQ(clip(&vtPcm_clipUserProjective, 1, 2), -1);
  EXPECT_EQ(clip(&vtPcm_clipUserProjective, 2, 1), -1);
  EXPECT_EQ(pcm().scratchNext, start);
  EXPECT_EQ(header(0).numVertices, 3u) << "an accepted header keeps its list";
  EXPECT_EQ(header(0).mode, uint32_t(GL_TRIANGLES));
}

TEST_F(ClipClassifyTest, UserPlanesRejectWithoutACutAndJoinTheRunWords) {
  userPlane(0, {1, 0, 0, 0.5f});
  const struct {
    const char *what;
    std::vector<Triangle> triangles;
    std::vector<int32_t> results;
  } cases[] = {
      {"beyond user plane 0 only", {kBeyondUser}, {-1}},
      {"beyond the user plane, then beyond the right", {kBeyondUser, kBeyondRight}, {-1, -1}},
      {"inside both", {kInside, kInside}, {2}},
      {"inside, then beyond the user plane", {kInside, kBeyondUser, kBeyondUser}, {1, -2}},
  };
  for (PcmStageFn stage : {&vtPcm_clipUserProjective, &vtPcm_clipUserAffine}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(walk(stage, c.triangles), c.results);
    }
  }
  // The view-only stages do not look at the user codes.
  EXPECT_EQ(walk(&vtPcm_clipViewProjective, {kBeyondUser}), std::vector<int32_t>{1});
}

} // namespace
