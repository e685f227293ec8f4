// The four colour buffers of a double-buffered stereo format on the whole
// stack, in both modes, with and without the texture chip: each keeps a
// colour of its own through clears, fragments, images and bitmaps, reads
// back as written, copies go between the eyes and into textures, a swap
// exchanges both eyes' buffers, the buffer group names reach both eyes, and
// a window of another process over the stereo window keeps its picture.
#include <array>
#include <memory>
#include <ostream>
#include <vector>

#include "mode_fixture.h"
#include "monitor_probe.h"
#include "sim_process.h"
#include "stack_config.h"
#include "stereo_window.h"

// Its own namespace: the programs build as one unit.
namespace stereo_buffers {
namespace {

constexpr int kWidth = 64, kHeight = 48;
// The four buffers in the order of the readings.
constexpr GLenum kBuffers[4] = {GL_FRONT_LEFT, GL_FRONT_RIGHT, GL_BACK_LEFT, GL_BACK_RIGHT};
enum : unsigned { FL = 1, FR = 2, BL = 4, BR = 8 };

// Colours a 4-4-4 buffer holds exactly.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kCyan = 0x00FFFF;

std::array<uint32_t, 4> readAll(int x, int y) {
  std::array<uint32_t, 4> out{};
  for (int i = 0; i < 4; ++i) out[size_t(i)] = readColour(kBuffers[i], x, y);
  return out;
}

// The readings expected when the buffers of mask hold colour and the others
// hold black.
std::array<uint32_t, 4> only(unsigned mask, uint32_t colour) {
  std::array<uint32_t, 4> out{};
  for (int i = 0; i < 4; ++i) out[size_t(i)] = (mask >> i) & 1u ? colour : 0u;
  return out;
}

void setColour(uint32_t rgb) {
  glColor3ub(GLubyte(rgb >> 16), GLubyte(rgb >> 8), GLubyte(rgb));
}

// Ways of putting colour over window pixels [10, 30) x [10, 30) of the
// buffers the draw buffer names.
struct DrawPath {
  const char *name;
  void (*draw)(uint32_t colour);
};
const DrawPath kPaths[] = {
    {"glClear under the scissor",
     [](uint32_t colour) {
       glEnable(GL_SCISSOR_TEST);
       glScissor(10, 10, 20, 20);
       GLint buffer = 0;
       glGetIntegerv(GL_DRAW_BUFFER, &buffer);
       clearColourBuffers(GLenum(buffer), colour);
       glDisable(GL_SCISSOR_TEST);
     }},
    {"a quad",
     [](uint32_t colour) {
       setColour(colour);
       glRecti(10, 10, 30, 30);
     }},
    {"a blended quad",
     [](uint32_t colour) {
       glEnable(GL_BLEND);
       glBlendFunc(GL_ONE, GL_ONE); // over black: the colour itself
       setColour(colour);
       glRecti(10, 10, 30, 30);
       glDisable(GL_BLEND);
     }},
    {"glDrawPixels",
     [](uint32_t colour) {
       std::vector<GLubyte> image;
       for (int i = 0; i < 20 * 20; ++i) image.insert(image.end(), {GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour)});
       glRasterPos2i(10, 10);
       glDrawPixels(20, 20, GL_RGB, GL_UNSIGNED_BYTE, image.data());
     }},
    {"glBitmap",
     [](uint32_t colour) {
       const std::vector<GLubyte> ones(4 * 20, 0xFF);
       setColour(colour);
       glRasterPos2i(10, 10);
       glBitmap(20, 20, 0, 0, 0, 0, ones.data());
     }},
};

struct Target {
  GLenum name;
  unsigned buffers;
};
const Target kTargets[] = {
    {GL_FRONT_LEFT, FL}, {GL_FRONT_RIGHT, FR},  {GL_BACK_LEFT, BL},         {GL_BACK_RIGHT, BR},
    {GL_FRONT, FL | FR}, {GL_BACK, BL | BR},    {GL_LEFT, FL | BL},         {GL_RIGHT, FR | BR},
    {GL_FRONT_AND_BACK, FL | FR | BL | BR},
};

// The "Stereo" configuration in both modes, with and without the texture
// chip (copies into textures take another path without it).
class StereoBuffers : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, 32));
    ASSERT_TRUE(registry_->setDriverSetting("StereoSyncEnabled", "TRUE"));
  }
  void SetUp() override {
    E2eStack::SetUp();
    ASSERT_EQ(module().stereoEnabled, 1u);
    ASSERT_EQ(pdev()->bitsPerPixel, 32u);
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openStereoWindow(&stereo_, 100, 80, kWidth, kHeight, &error)) << error;
    usePixelWindow(kWidth, kHeight);
  }
  void TearDown() override {
    closeGlWindow(&stereo_);
    E2eStack::TearDown();
  }
  GlWindow stereo_;
};

TEST_P(StereoBuffers, EachBufferKeepsItsOwnColourAndASwapExchangesBothEyes) {
  const uint32_t colours[4] = {kRed, kGreen, kBlue, kYellow};
  for (int i = 0; i < 4; ++i) clearColourBuffers(kBuffers[i], colours[i]);
  const std::array<uint32_t, 4> cleared = {kRed, kGreen, kBlue, kYellow};
  for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}, std::pair{kWidth / 2, 7}}) {
    SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
    EXPECT_EQ(readAll(x, y), cleared);
    EXPECT_EQ(monitorAt(board_, stereo_.window, x, y), kRed) << "the monitor shows the front-left buffer";
  }
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));

  // The swap exchanges the front and back buffers of both eyes.
  ASSERT_TRUE(SwapBuffers(stereo_.dc));
  EXPECT_EQ(readAll(5, 5), (std::array<uint32_t, 4>{kBlue, kYellow, kRed, kGreen}));
  EXPECT_EQ(monitorAt(board_, stereo_.window, 5, 5), kBlue);
  ASSERT_TRUE(SwapBuffers(stereo_.dc));
  EXPECT_EQ(readAll(5, 5), cleared);
  EXPECT_EQ(monitorAt(board_, stereo_.window, 5, 5), kRed);
}

TEST_P(StereoBuffers, EveryDrawingPathReachesTheBuffersTheDrawBufferNames) {
  for (const DrawPath &path : kPaths)
    for (const Target &target : kTargets) {
      SCOPED_TRACE(testing::Message() << path.name << ", draw buffer 0x" << std::hex << target.name);
      clearColourBuffers(GL_FRONT_AND_BACK, 0);
      glDrawBuffer(target.name);
      path.draw(kCyan);
      EXPECT_EQ(readAll(20, 20), only(target.buffers, kCyan));
      EXPECT_EQ(readAll(29, 10), only(target.buffers, kCyan));
      EXPECT_EQ(readAll(30, 20), only(0, kCyan)) << "beside the rectangle";
      EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    }
}

TEST_P(StereoBuffers, CopiesGoBetweenTheEyes) {
  struct Copy {
    GLenum from, to;
    unsigned toBuffer;
  };
  const Copy copies[] = {{GL_FRONT_RIGHT, GL_BACK_LEFT, BL}, {GL_BACK_LEFT, GL_BACK_RIGHT, BR},
                         {GL_BACK_RIGHT, GL_FRONT_RIGHT, FR}, {GL_FRONT_LEFT, GL_RIGHT, FR | BR}};
  for (const Copy &c : copies) {
    SCOPED_TRACE(testing::Message() << std::hex << "from 0x" << c.from << " to 0x" << c.to);
    clearColourBuffers(GL_FRONT_AND_BACK, 0);
    glDrawBuffer(c.from);
    setColour(kYellow);
    glRecti(0, 0, 8, 8);
    glReadBuffer(c.from);
    glDrawBuffer(c.to);
    glRasterPos2i(20, 20);
    glCopyPixels(0, 0, 8, 8, GL_COLOR);
    unsigned fromBuffer = 0;
    for (int i = 0; i < 4; ++i)
      if (kBuffers[i] == c.from) fromBuffer = 1u << i;
    EXPECT_EQ(readAll(24, 24), only(c.toBuffer, kYellow));
    EXPECT_EQ(readAll(4, 4), only(fromBuffer, kYellow)) << "the source";
    // A texture copied from the frame buffer takes the eye the read buffer
    // names too.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glReadBuffer(c.from);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 8, 8, 0);
    std::vector<GLubyte> texels(8 * 8 * 3);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(uint32_t(texels[0]) << 16 | uint32_t(texels[1]) << 8 | texels[2], kYellow) << "the copied texture";
    glDeleteTextures(1, &texture);
  }
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// A window of another process lies over part of the stereo window: all the
// stereo window's drawing into either eye leaves it as its process drew it.
TEST_P(StereoBuffers, AWindowOverTheStereoWindowKeepsItsPicture) {
  constexpr uint32_t kMono = 0x12A4C8; // channels whose low nibbles are not the top ones
  constexpr int kMonoX = 140, kMonoY = 100, kMonoWidth = 60, kMonoHeight = 40;
  auto other = std::make_unique<SimProcess>(731);
  other->call([&](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(openGlWindow(&gl, kMonoX, kMonoY, kMonoWidth, kMonoHeight, &error)) << error;
    clearColourBuffers(GL_BACK, kMono);
    ASSERT_TRUE(SwapBuffers(gl.dc));
    glFinish();
  });
  ASSERT_FALSE(HasFatalFailure());
  HWND monoWindow = other->gl().window;
  const auto picture = [&] {
    std::vector<uint32_t> out;
    for (int y = 0; y < kMonoHeight; y += 3)
      for (int x = 0; x < kMonoWidth; x += 3) out.push_back(monitorAt(board_, monoWindow, x, y));
    return out;
  };
  const std::vector<uint32_t> before = picture();
  ASSERT_EQ(before.front(), kMono);

  // The stereo window draws into every buffer over its whole area, both
  // ways, and swaps.
  for (const Target &target : kTargets) {
    clearColourBuffers(target.name, kYellow);
    glDrawBuffer(target.name);
    setColour(kCyan);
    glRecti(0, 0, kWidth, kHeight);
  }
  ASSERT_TRUE(SwapBuffers(stereo_.dc));
  glFinish();
  EXPECT_EQ(readColour(GL_FRONT_RIGHT, 0, kHeight - 1), kCyan) << "the stereo window's own drawing";
  EXPECT_EQ(picture(), before);
  other->call([&](GlWindow &) {
    EXPECT_EQ(readColour(GL_FRONT, 0, 0), kMono);
    EXPECT_EQ(readColour(GL_FRONT, kMonoWidth - 1, kMonoHeight - 1), kMono);
  });
  endSimProcesses({&other}, [](GlWindow &gl) { closeGlWindow(&gl); });
}

INSTANTIATE_TEST_SUITE_P(Configs, StereoBuffers,
                         ::testing::Values(StackConfig{false, true, 32}, StackConfig{true, true, 32},
                                           StackConfig{false, false, 32}, StackConfig{true, false, 32}),
                         stackConfigName);

} // namespace
} // namespace stereo_buffers
