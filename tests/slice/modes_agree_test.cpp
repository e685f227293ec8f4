// The same scene in device-direct mode and in pipeline mode agrees on the
// board: the vertices the geometry processor received in device-direct mode
// (object coordinates), taken through the device matrix the device module
// wrote (0xC80340, column-major) and divided by w, land where the pipeline's
// rasterizers put them in device coordinates.
#include <GL/gl.h>

#include <cmath>

#include "demo_scene.h"
#include "slice_fixture.h"

namespace {

struct Position {
  float x, y, z;
};

bool near(const Position &a, const Position &b) {
  auto close = [](float p, float q, float slack) { return std::fabs(p - q) <= slack * std::fmax(1.0f, std::fabs(q)); };
  return close(a.x, b.x, 1e-4f) && close(a.y, b.y, 1e-4f) && close(a.z, b.z, 1e-5f);
}

class ModesAgree : public Slice, public ::testing::WithParamInterface<const char *> {
protected:
  // Draws frame 0 of the scene in a fresh window and answers the emitted
  // vertices; the window is closed again.
  std::vector<BoardVertex> drawOnce(const DemoScene &scene, bool pipeline, float deviceMatrix[16]) {
    workstation_forcePipeline(pipeline);
    openWindow(120, 90, 200, 160);
    scene.setUp(200, 160);
    glFinish();
    board_vertexClear(ws.board);
    scene.draw(0);
    glFinish();
    std::vector<BoardVertex> vertices = emittedVertices();
    for (uint32_t i = 0; deviceMatrix && i < 16; ++i) {
      const uint32_t bits = board_peek(ws.board, 0xC80340u + 4 * i);
      __builtin_memcpy(&deviceMatrix[i], &bits, sizeof bits);
    }
    workstation_closeWindow(&ws);
    return vertices;
  }
};

TEST_P(ModesAgree, DeviceDirectVerticesThroughTheDeviceMatrixLandWherePipelineModePutsThem) {
  const DemoScene *scene = demo_findScene(GetParam());
  ASSERT_NE(scene, nullptr);
  float m[16];
  const std::vector<BoardVertex> direct = drawOnce(*scene, false, m);
  const std::vector<BoardVertex> pipeline = drawOnce(*scene, true, nullptr);
  ASSERT_FALSE(direct.empty());
  ASSERT_FALSE(pipeline.empty());

  std::vector<Position> mapped;
  for (const BoardVertex &v : direct) {
    const float *p = v.position;
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
    ASSERT_GT(out[3], 0.0f) << "a vertex behind the eye: the scene should need no clipping";
    mapped.push_back({out[0] / out[3], out[1] / out[3], out[2] / out[3]});
  }
  // The pipeline may cut primitives differently (a fan into triangles), so
  // every position of one mode must appear among the other's, with the
  // colour it carries there.
  // Pipeline positions are device coordinates, sent homogeneous {x w, y w,
  // z w, w} under the perspective projection.
  auto device = [](const BoardVertex &v) {
    const float w = v.position[3] != 0.0f ? v.position[3] : 1.0f;
    return Position{v.position[0] / w, v.position[1] / w, v.position[2] / w};
  };
  for (const BoardVertex &v : pipeline) {
    const Position p = device(v);
    bool found = false;
    for (size_t i = 0; i < mapped.size() && !found; ++i)
      found = near(p, mapped[i]) && std::fabs(v.colour[0] - direct[i].colour[0]) < 1e-5f &&
              std::fabs(v.colour[1] - direct[i].colour[1]) < 1e-5f &&
              std::fabs(v.colour[2] - direct[i].colour[2]) < 1e-5f;
    EXPECT_TRUE(found) << "pipeline vertex (" << p.x << ", " << p.y << ", " << p.z << ") has no device-direct match";
  }
  for (const Position &d : mapped) {
    bool found = false;
    for (const BoardVertex &v : pipeline) found = found || near(device(v), d);
    EXPECT_TRUE(found) << "device-direct vertex (" << d.x << ", " << d.y << ", " << d.z << ") is missing in pipeline mode";
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ModesAgree, ::testing::Values("triangles", "fan", "cube"));

} // namespace
