// wglCopyContext into the calling thread's current context, on the whole
// stack: the copied state takes effect at once, so the next clear and
// drawing use the clear colour, scissor box, enables and current colour the
// copy brought, as glGet reports them, with no bind between. A destination
// current on another thread, or in the middle of a primitive here, is
// refused and keeps its state. Both modes, at 32 and 8 bits.
#include <GL/gl.h>

#include <thread>
#include <vector>

#include "mode_fixture.h"
#include "stack_config.h"

namespace current_copy {
namespace {

constexpr int kWidth = 48, kHeight = 32;
constexpr GLint kBox[4] = {8, 6, 20, 12};
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class CurrentCopy : public ConfiguredStack {
protected:
  CurrentCopy() : ConfiguredStack(kWidth, kHeight) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    // The source: green clears and blue drawing inside the scissor box.
    source_ = wglCreateContext(window_.dc);
    ASSERT_NE(source_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window_.dc, source_));
    glClearColor(0, 1, 0, 1);
    glScissor(kBox[0], kBox[1], kBox[2], kBox[3]);
    glEnable(GL_SCISSOR_TEST);
    glColor3f(0, 0, 1);
    glShadeModel(GL_FLAT);
    ASSERT_TRUE(wglMakeCurrent(window_.dc, window_.context));
    useWindowCoordinates(kWidth, kHeight);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
  }
  void TearDown() override {
    if (source_) {
      wglMakeCurrent(window_.dc, window_.context);
      EXPECT_TRUE(wglDeleteContext(source_));
    }
    ConfiguredStack::TearDown();
  }
  // Window pixels that are not inside colour inside the box and outside
  // elsewhere.
  static int wrongPixels(uint32_t inside, uint32_t outside) {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t *p = rgb.data() + (size_t(y) * kWidth + x) * 3;
        const bool in = x >= kBox[0] && x < kBox[0] + kBox[2] && y >= kBox[1] && y < kBox[1] + kBox[3];
        wrong += (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) != (in ? inside : outside);
      }
    return wrong;
  }
  HGLRC source_ = nullptr;
};

TEST_P(CurrentCopy, ACopyIntoTheCurrentContextDrawsAtOnce) {
  ASSERT_TRUE(wglCopyContext(source_, window_.context, GL_ALL_ATTRIB_BITS));
  GLfloat clear[4] = {};
  GLint box[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(clear[1], 1.0f);
  EXPECT_EQ(box[2], kBox[2]);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(wrongPixels(kGreen, kRed), 0) << "the clear took the copied clear colour and scissor box";
  glRecti(0, 0, kWidth, kHeight);
  EXPECT_EQ(wrongPixels(kBlue, kRed), 0) << "the drawing took the copied colour and scissor box";
}

// What the destination pushed before a copy comes back at its pop, whether
// the copy found it current or not.
TEST_P(CurrentCopy, APopAfterACopyBringsBackWhatWasPushed) {
  for (bool current : {true, false}) {
    SCOPED_TRACE(current ? "destination current" : "destination not current");
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_LIGHTING_BIT);
    if (!current) {
      ASSERT_TRUE(wglMakeCurrent(window_.dc, source_));
    }
    ASSERT_TRUE(wglCopyContext(source_, window_.context, GL_ALL_ATTRIB_BITS));
    ASSERT_TRUE(wglMakeCurrent(window_.dc, window_.context));
    glPopAttrib();
    GLfloat clear[4] = {};
    GLint box[4] = {}, shade = 0;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(clear[0], 1.0f);
    EXPECT_EQ(clear[1], 0.0f);
    EXPECT_EQ(box[2], kWidth);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(wrongPixels(kRed, kRed), 0);
  }
}

TEST_P(CurrentCopy, ACopyIntoABusyDestinationIsRefused) {
  // In the middle of a primitive on this thread.
  glBegin(GL_POINTS);
  EXPECT_FALSE(wglCopyContext(source_, window_.context, GL_ALL_ATTRIB_BITS));
  glEnd();
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(wrongPixels(kRed, kRed), 0);

  // Current on another thread.
  bool copied = true;
  GLfloat clear[4] = {};
  std::thread other([&] {
    ASSERT_TRUE(wglMakeCurrent(window_.dc, source_));
    std::thread copier([&] { copied = wglCopyContext(window_.context, source_, GL_COLOR_BUFFER_BIT); });
    copier.join();
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    wglMakeCurrent(nullptr, nullptr);
  });
  other.join();
  EXPECT_FALSE(copied);
  EXPECT_EQ(clear[0], 0.0f);
  EXPECT_EQ(clear[1], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Configs, CurrentCopy, ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace current_copy
