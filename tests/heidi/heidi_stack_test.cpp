// The host program's session through the real stack: varnhd loaded through
// HD_Device, bound to a window of the booted workstation, a scene played
// through the runtime, the client driver, the device module and the kernel
// module to the board.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "heidi_session.h"
#include "support/program_run.h"
#include "support/temp_registry.h"

namespace {

TEST(HeidiStack, SceneReachesTheBoardInOrder) {
  lark_test::TempRegistry registry;
  HeidiSessionOptions options;
  options.sceneText = "window 160 120\n"
                      "color 808080\n"
                      "polytriangle 10,10,100 150,10,100 10,40,100 150,40,100\n"
                      "gouraud_polytriangle 80,50,40:FF0000 120,50,40:00FF00 80,90,40:0000FF\n"
                      "color 0000FF\n"
                      "polyline 10,100,0 150,100,20\n"
                      "line_pattern 9\n"
                      "polyline 10,110,5 150,110,5\n"
                      "color 000000\n"
                      "dot 140,60,1\n"
                      "swap\n";
  HeidiSessionResult result;
  std::string error;
  ASSERT_TRUE(heidi_runSession(options, &result, &error)) << error;
  EXPECT_TRUE(result.deviceMade);
  EXPECT_EQ(result.messageBoxes, 0);
  ASSERT_EQ(result.standardCalls.size(), 1u);
  EXPECT_EQ(result.standardCalls[0].routine, "Polyline");
  EXPECT_EQ(result.standardCalls[0].line_pattern, 9);

  struct Expected {
    unsigned mode;
    float x, y, z, r, g, b;
  } expected[] = {{GL_TRIANGLE_STRIP, 10, 10, 100, 128 / 255.f, 128 / 255.f, 128 / 255.f},
                  {GL_TRIANGLE_STRIP, 150, 10, 100, 128 / 255.f, 128 / 255.f, 128 / 255.f},
                  {GL_TRIANGLE_STRIP, 10, 40, 100, 128 / 255.f, 128 / 255.f, 128 / 255.f},
                  {GL_TRIANGLE_STRIP, 150, 40, 100, 128 / 255.f, 128 / 255.f, 128 / 255.f},
                  {GL_TRIANGLE_STRIP, 80, 50, 40, 1, 0, 0},
                  {GL_TRIANGLE_STRIP, 120, 50, 40, 0, 1, 0},
                  {GL_TRIANGLE_STRIP, 80, 90, 40, 0, 0, 1},
                  // a line vertex at depth 0 stays at 0
                  {GL_LINE_STRIP, 10, 100, 0, 0, 0, 1},
                  {GL_LINE_STRIP, 150, 100, 20, 0, 0, 1},
                  {GL_POINTS, 140, 60, 1, 0, 0, 0}};
  ASSERT_EQ(result.vertices.size(), std::size(expected));
  for (size_t k = 0; k < std::size(expected); ++k) {
    const BoardVertex &v = result.vertices[k];
    const Expected &e = expected[k];
    EXPECT_EQ(v.mode, e.mode) << k;
    EXPECT_FLOAT_EQ(v.position[0], e.x) << k;
    EXPECT_FLOAT_EQ(v.position[1], e.y) << k;
    EXPECT_FLOAT_EQ(v.position[2], e.z) << k;
    EXPECT_NEAR(v.colour[0], e.r, 1e-3) << k;
    EXPECT_NEAR(v.colour[1], e.g, 1e-3) << k;
    EXPECT_NEAR(v.colour[2], e.b, 1e-3) << k;
  }
  EXPECT_EQ(result.packetsByRegister["BEGIN"], 4u);
  EXPECT_EQ(result.packetsByRegister["END"], 4u);
  EXPECT_GE(result.submissions, 1u);
}

TEST(HeidiStack, WritesTheWindowImage) {
  lark_test::TempRegistry registry;
  HeidiSessionOptions options;
  options.sceneText = "window 64 32\ncolor FF0000\npolytriangle 0,0,1 63,0,1 0,31,1 63,31,1\n";
  options.pngPath = testing::TempDir() + "heidi_window.png";
  HeidiSessionResult result;
  std::string error;
  ASSERT_TRUE(heidi_runSession(options, &result, &error)) << error;
  EXPECT_TRUE(result.pngWritten);
  FILE *f = std::fopen(options.pngPath.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char head[8] = {};
  EXPECT_EQ(std::fread(head, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ(result.played.swaps, 0);
  EXPECT_EQ(result.vertices.size(), 4u) << "the closing swap draws the batch";
}

// An action with no points adds a primitive of length 0, which draws
// nothing; a colorized one set to a single colour has no first colour to
// take.
TEST(HeidiStack, ColorizedActionsWithoutPointsDrawNothing) {
  lark_test::TempRegistry registry;
  HeidiSessionOptions options;
  options.sceneText = "window 64 48\n"
                      "colorized_polyline single\n"
                      "colorized_polyline each\n"
                      "colorized_polytriangle single\n"
                      "color 00FF00\n"
                      "polyline 4,4,1 60,4,1\n"
                      "colorized_polyline single\n"
                      "swap\n";
  HeidiSessionResult result;
  std::string error;
  ASSERT_TRUE(heidi_runSession(options, &result, &error)) << error;
  EXPECT_EQ(result.played.actions, 5);
  ASSERT_EQ(result.vertices.size(), 2u) << "only the polyline reaches the board";
  EXPECT_NEAR(result.vertices[0].colour[1], 1.0f, 1e-3);
}

// The host program refuses a window it cannot hold in one line, before it
// draws, and exits with 1.
TEST(HeidiStack, TheHostRefusesWindowsItCannotHold) {
  lark_test::TempRegistry registry;
  const struct {
    const char *window, *says;
  } cases[] = {
      {"window 100000 100000", "window 100000 x 100000 is larger than the 1024 x 768 screen"},
      {"window 0 0", "line 1: window 0 x 0 has no pixels"},
      {"window 64 0", "line 1: window 64 x 0 has no pixels"},
  };
  const std::string path = registry.directory() + "/refused.scene";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.window);
    std::ofstream(path) << c.window << "\ncolor FF0000\ndot 1,1,1\n";
    const lark_test::ProgramRun run = lark_test::runProgram("LARK_REGISTRY_FILE=" + registry.path() + " " HEIDI_HOST_PROGRAM,
                                                            path + " --png " + registry.directory() + "/refused.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lark_test::lineCount(run.out), 1u) << run.out;
    EXPECT_EQ(run.out, "heidi_host: " + path + ": " + c.says + "\n");
  }
}

// A scene path that is no readable regular file (a directory, a device, a
// file that is not there) is refused in one line, not played as an empty
// scene.
TEST(HeidiStack, TheHostRefusesAScenePathThatIsNoReadableFile) {
  lark_test::TempRegistry registry;
  const struct {
    std::string path, why;
  } cases[] = {
      {registry.directory(), "Is a directory"},
      {"/dev/null", "not a regular file"},
      {registry.directory() + "/none.scene", "No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    const lark_test::ProgramRun run =
        lark_test::runProgram("LARK_REGISTRY_FILE=" + registry.path() + " " HEIDI_HOST_PROGRAM, c.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "heidi_host: cannot read " + c.path + ": " + c.why + "\n");
  }
}

TEST(HeidiStack, SceneErrorsNameTheLine) {
  HeidiScene scene;
  std::string error;
  EXPECT_FALSE(heidi_parseScene("color 123456\npolyline 1,2\n", &scene, &error));
  EXPECT_EQ(error, "line 2: bad point \"1,2\"");
  EXPECT_FALSE(heidi_parseScene("wobble\n", &scene, &error));
  EXPECT_EQ(error, "line 1: unknown statement \"wobble\"");
}

// Textured strips and the rectangle through the whole stack: the texture
// coordinates reach the board beside their vertices, and the rectangle is
// drawn twice (outlined, then filled) just in front of the far end.
TEST(HeidiStack, TexturedStripsAndTheRectangleReachTheBoard) {
  lark_test::TempRegistry registry;
  HeidiSessionOptions options;
  options.sceneText = "window 160 120\n"
                      "texture 2 2 3 0 FF0000 00FF00 0000FF FFFFFF\n"
                      "textured_polytriangle 10,10,50:FFFFFF@0,0 50,10,50:FFFFFF@1,0 10,50,50:FFFFFF@0,1\n"
                      "textured_polytriangle 60,10,50:FFFFFF@0,0 90,10,50:FFFFFF@1,0 60,50,50:FFFFFF@0,1\n"
                      "color 00FF00\n"
                      "rectangle 100 140 60 100\n";
  HeidiSessionResult result;
  std::string error;
  ASSERT_TRUE(heidi_runSession(options, &result, &error)) << error;
  ASSERT_TRUE(result.deviceMade);
  // The stand-in's board answers the hardware-buffer query with texture
  // hardware, so no strip goes to the host.
  EXPECT_TRUE(result.standardCalls.empty());
  ASSERT_GE(result.vertices.size(), 6u);
  const float st[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}};
  for (size_t k = 0; k < 6; ++k) {
    const BoardVertex &v = result.vertices[k];
    EXPECT_EQ(v.mode, unsigned(GL_TRIANGLE_STRIP)) << k;
    EXPECT_FLOAT_EQ(v.texture[0], st[k][0]) << k;
    EXPECT_FLOAT_EQ(v.texture[1], st[k][1]) << k;
    EXPECT_FLOAT_EQ(v.position[2], 50) << k;
  }
  // The rectangle's six corners, twice, at depth 2^24 - 6.
  std::vector<BoardVertex> corners(result.vertices.begin() + 6, result.vertices.end());
  ASSERT_EQ(corners.size(), 12u);
  const float xy[6][2] = {{100, 60}, {100, 100}, {140, 100}, {100, 60}, {140, 100}, {140, 60}};
  for (size_t k = 0; k < corners.size(); ++k) {
    EXPECT_EQ(corners[k].mode, unsigned(GL_TRIANGLES)) << k;
    EXPECT_FLOAT_EQ(corners[k].position[0], xy[k % 6][0]) << k;
    EXPECT_FLOAT_EQ(corners[k].position[1], xy[k % 6][1]) << k;
    EXPECT_FLOAT_EQ(corners[k].position[2], float((1 << 24) - 6)) << k;
    EXPECT_NEAR(corners[k].colour[1], 1.0f, 1e-3) << k;
    EXPECT_NEAR(corners[k].colour[0], 0.0f, 1e-3) << k;
  }
}

TEST(HeidiStack, SceneTexturesAndRectanglesAreChecked) {
  HeidiScene scene;
  std::string error;
  EXPECT_FALSE(heidi_parseScene("texture 2 2 3 3 FF0000\n", &scene, &error));
  EXPECT_EQ(error, "line 1: texture needs width x height texels");
  EXPECT_FALSE(heidi_parseScene("textured_polytriangle 1,2,3@0,0 4,5,6\n", &scene, &error));
  EXPECT_EQ(error, "line 1: texture coordinates for every point or none");
  EXPECT_FALSE(heidi_parseScene("rectangle 1 2 3\n", &scene, &error));
  EXPECT_EQ(error, "line 1: rectangle needs x1 x2 y1 y2");
}

} // namespace

namespace {

std::string sampleScene() {
  std::ifstream file(std::string(LARK_SOURCE_DIR) + "/platform/heidi/host/scenes/sample.scene");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace

// The host's sample scene as the monitor shows it: every action's colour
// lands in the window. The device switches the depth test on for "Buffer
// Depth" 24, so this holds only while its Init clears the depth buffer as
// well as both colour buffers; a depth buffer left as the board had it
// hides every primitive but the rectangles (drawn with GL_ALWAYS).
TEST(HeidiStack, TheSampleSceneShowsItsColours) {
  lark_test::TempRegistry registry;
  HeidiSessionOptions options;
  options.sceneText = sampleScene();
  HeidiSessionResult result;
  std::string error;
  ASSERT_TRUE(heidi_runSession(options, &result, &error)) << error;
  ASSERT_EQ(result.pixelsWidth, 200u);
  ASSERT_EQ(result.pixelsHeight, 150u);
  // Device coordinates: pixels with the origin at the window's lower left.
  const auto at = [&](int x, int y) { return result.pixels[size_t(149 - y) * 200 + size_t(x)] & 0xFFFFFF; };
  EXPECT_EQ(at(50, 25), 0x808080u) << "the grey floor strip";
  EXPECT_EQ(at(24, 55), 0xFF0000u) << "the first per-triangle colour";
  EXPECT_EQ(at(56, 85), 0x00FF00u) << "the second per-triangle colour";
  const uint32_t shaded = at(100, 70);
  EXPECT_NE(shaded, 0xFFFFFFu) << "the Gouraud square";
  EXPECT_NE((shaded >> 16) & 0xFF, 0u);
  EXPECT_NE(shaded & 0xFF, 0u);
  EXPECT_EQ(at(140, 60), 0u) << "a dot";
  EXPECT_EQ(at(100, 100), 0x0000FFu) << "the blue outline";
  EXPECT_EQ(at(5, 5), 0xFFFFFFu) << "the cleared window";
  // Drawn after the scene's swap and shown by the host's closing one: the
  // checker (a texel every 15 pixels across) and the hatched rectangle.
  EXPECT_NE(at(137, 17), at(152, 17));
  EXPECT_EQ(at(137, 17), at(167, 17));
  for (int x : {137, 152}) EXPECT_TRUE(at(x, 17) == 0u || at(x, 17) == 0xFFFFFFu) << at(x, 17);
  size_t green = 0;
  for (int y = 101; y < 140; ++y)
    for (int x = 151; x < 190; ++x) green += at(x, y) == 0x008000u;
  EXPECT_GT(green, 100u);
  EXPECT_LT(green, 39u * 39u) << "the face pattern leaves gaps";
}

// In pipeline mode the client driver keeps the depth buffer in software, so
// the board cannot serve the device and the plug-in refuses it.
TEST(HeidiStack, PipelineModeHasNoHardwareBufferForTheDevice) {
  lark_test::TempRegistry registry;
  HeidiSessionOptions options;
  options.sceneText = sampleScene();
  options.pipeline = true;
  HeidiSessionResult result;
  std::string error;
  EXPECT_FALSE(heidi_runSession(options, &result, &error));
  EXPECT_FALSE(result.deviceMade);
  EXPECT_EQ(error, "HD_Device refused the device (no hardware buffer)");
}
