// The board's geometry processor through the whole stack: each scene of the
// main program drawn in device-direct mode (the board transforms, lights and
// clips) and in pipeline mode (the client driver does, and the device
// module's rasterizers send device coordinates) hands the raster table the
// same primitives, positions within a small tolerance and colours within
// one unit of 8-bit colour.
#include <GL/gl.h>

#include <cmath>
#include <sstream>

#include "demo_scene.h"
#include "doubles/board/recording_raster.h"
#include "slice_fixture.h"

namespace {

constexpr float kColourTolerance = 1.0f / 255.0f;

std::string describe(const BoardRasterVertex &v) {
  std::ostringstream out;
  out << "(" << v.x << ", " << v.y << ", " << v.z << ") colour " << v.colour[0][0] << " " << v.colour[0][1] << " "
      << v.colour[0][2] << " " << v.colour[0][3];
  return out.str();
}

bool samePosition(const BoardRasterVertex &a, const BoardRasterVertex &c) {
  return std::fabs(a.x - c.x) <= 2e-3f && std::fabs(a.y - c.y) <= 2e-3f && std::fabs(a.z - c.z) <= 1e-5f;
}

class GpModes : public Slice, public ::testing::WithParamInterface<const char *> {
protected:
  // Frame 0 of the scene in a fresh window, as the raster table received it.
  std::vector<RasterCall> drawOnce(const DemoScene &scene, bool pipeline, int width, int height) {
    workstation_forcePipeline(pipeline);
    openWindow(120, 90, width, height);
    scene.setUp(width, height);
    glFinish();
    std::vector<RasterCall> calls;
    {
      RecordingRaster recorder(ws.board);
      scene.draw(0);
      glFinish();
      calls = recorder.primitives();
    }
    workstation_closeWindow(&ws);
    return calls;
  }

  void compare(int width, int height) {
    const DemoScene *scene = demo_findScene(GetParam());
    ASSERT_NE(scene, nullptr);
    const std::vector<RasterCall> direct = drawOnce(*scene, false, width, height);
    const std::vector<RasterCall> pipeline = drawOnce(*scene, true, width, height);
    ASSERT_FALSE(direct.empty());
    ASSERT_EQ(direct.size(), pipeline.size());
    for (size_t i = 0; i < direct.size(); ++i) {
      const RasterCall &d = direct[i], &p = pipeline[i];
      ASSERT_EQ(d.kind, p.kind) << "primitive " << i;
      ASSERT_EQ(d.v.size(), p.v.size()) << "primitive " << i;
      for (size_t k = 0; k < d.v.size(); ++k) {
        const BoardRasterVertex &a = d.v[k], &c = p.v[k];
        EXPECT_TRUE(samePosition(a, c)) << "primitive " << i << " vertex " << k << ": device-direct " << describe(a)
                                        << ", pipeline " << describe(c);
        for (int j = 0; j < 4; ++j)
          EXPECT_NEAR(a.colour[0][j], c.colour[0][j], kColourTolerance)
              << "primitive " << i << " vertex " << k << ": device-direct " << describe(a) << ", pipeline "
              << describe(c);
        EXPECT_EQ(a.edge, c.edge) << "primitive " << i << " vertex " << k;
      }
    }
  }
};

TEST_P(GpModes, BothModesHandOverTheSamePrimitives) { compare(200, 160); }
TEST_P(GpModes, BothModesHandOverTheSamePrimitivesInAWideWindow) { compare(320, 120); }

INSTANTIATE_TEST_SUITE_P(Scenes, GpModes,
                         ::testing::Values("lit", "arrays", "lists", "complete", "triangles", "cube", "fan"));

} // namespace
