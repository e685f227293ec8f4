// The demo's scenes drawn through the whole stack in device-direct mode and
// in pipeline mode leave the same picture on the board: both window images,
// read back from the monitor, agree pixel by pixel within 2/255 per channel,
// except on primitive edges, where the two modes may cover a pixel
// differently. A differing pixel counts as an edge pixel only when its 3x3
// neighbourhood is not uniform in both images.
#include <GL/gl.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "slice_fixture.h"
#include "window_image.h"

namespace {

struct ImageCase {
  const char *scene;
  int width, height;
};
void PrintTo(const ImageCase &c, std::ostream *out) { *out << c.scene << " " << c.width << "x" << c.height; }

using Image = WindowImage;

class ImageModes : public Slice, public ::testing::WithParamInterface<ImageCase> {
protected:
  // Runs frame 0 of the scene in a fresh window and answers the window's
  // image as the monitor shows it; the window is closed again.
  Image draw(bool pipeline) {
    DemoOptions options;
    options.frames = 1;
    options.windowWidth = GetParam().width;
    options.windowHeight = GetParam().height;
    options.pipeline = pipeline;
    DemoResult result;
    std::string error;
    Image image;
    const DemoScene *scene = demo_findScene(GetParam().scene);
    EXPECT_NE(scene, nullptr);
    if (!scene) return image;
    EXPECT_TRUE(demo_run(&ws, options, *scene, &result, &error)) << error;
    EXPECT_GT(result.board.fragmentsDrawn, 0u) << (pipeline ? "pipeline" : "device-direct") << ": no fragments";
    image.pixels = demo_windowPixels(ws, &image.width, &image.height);
    workstation_closeWindow(&ws);
    return image;
  }
};

TEST_P(ImageModes, DeviceDirectAndPipelineImagesAgreeExceptOnEdges) {
  const Image direct = draw(false);
  const Image pipeline = draw(true);
  ASSERT_EQ(direct.width, uint32_t(GetParam().width));
  ASSERT_EQ(direct.height, uint32_t(GetParam().height));
  ASSERT_EQ(pipeline.width, direct.width);
  ASSERT_EQ(pipeline.height, direct.height);

  // Frame 0 clears to (0.1, 0.15, 0.35).
  const uint32_t clear = (26u << 16) | (38u << 8) | 89u;
  int drawnDirect = 0, drawnPipeline = 0, differing = 0, edgeDiffering = 0, wrong = 0, largest = 0;
  std::ostringstream firstWrong;
  for (uint32_t y = 0; y < direct.height; ++y)
    for (uint32_t x = 0; x < direct.width; ++x) {
      const uint32_t a = direct.at(x, y), b = pipeline.at(x, y);
      drawnDirect += !imageClose(a, clear, 2);
      drawnPipeline += !imageClose(b, clear, 2);
      if (imageClose(a, b, 2)) continue;
      ++differing;
      for (int shift : {0, 8, 16}) largest = std::max(largest, std::abs(imageChannel(a, shift) - imageChannel(b, shift)));
      if (imageOnEdge(direct, x, y) && imageOnEdge(pipeline, x, y)) {
        ++edgeDiffering;
        continue;
      }
      if (wrong++ < 5)
        firstWrong << " (" << x << ", " << y << ") direct 0x" << std::hex << a << " pipeline 0x" << b << std::dec;
    }
  const int pixels = int(direct.width * direct.height);
  std::ostringstream figures;
  figures << GetParam().scene << " " << GetParam().width << "x" << GetParam().height << ": " << pixels
          << " pixels, drawn (not clear) device-direct " << drawnDirect << " pipeline " << drawnPipeline
          << ", differing " << differing << " of which on edges " << edgeDiffering << ", off edges " << wrong
          << ", largest channel difference " << largest << ";" << firstWrong.str();
  RecordProperty("figures", figures.str());
  std::printf("%s\n", figures.str().c_str());
  // The scene drew: over 1% of the window (the thin ring of "lists" covers
  // about 2%) is not the clear colour.
  EXPECT_GT(drawnDirect, pixels / 100) << figures.str();
  EXPECT_GT(drawnPipeline, pixels / 100) << figures.str();
  EXPECT_EQ(wrong, 0) << figures.str();
}

INSTANTIATE_TEST_SUITE_P(Scenes, ImageModes,
                         ::testing::Values(ImageCase{"lit", 200, 160}, ImageCase{"lit", 320, 240},
                                           ImageCase{"arrays", 200, 160}, ImageCase{"arrays", 320, 240},
                                           ImageCase{"lists", 200, 160}, ImageCase{"lists", 320, 240},
                                           ImageCase{"complete", 200, 160}, ImageCase{"complete", 320, 240},
                                           ImageCase{"cube", 200, 160}, ImageCase{"cube", 320, 240},
                                           ImageCase{"textures", 200, 160}, ImageCase{"textures", 320, 240},
                                           ImageCase{"pixels", 200, 160}, ImageCase{"eval", 200, 160},
                                           ImageCase{"eval", 320, 240}, ImageCase{"pick", 200, 160}),
                         [](const ::testing::TestParamInfo<ImageCase> &info) {
                           return std::string(info.param.scene) + "_" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

} // namespace
