// Context handles belong to the simulated process that made them, on the
// whole stack: another process gets FALSE from every context call with
// such a handle (sharing either way, copying either way, binding,
// deletion), sees none of the owner's lists or state, and the owner's
// context keeps drawing as before. Both modes, at 32 and 8 bits.
#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "sim_process.h"
#include "stack_config.h"

namespace foreign_context {
namespace {

constexpr int kWidth = 40, kHeight = 30;
constexpr DWORD kOwnerPid = 741, kOtherPid = 742;

// The colour of the middle pixel of the current context's back buffer.
uint32_t middlePixel() {
  uint8_t rgb[3] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

class ForeignContext : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    owner_ = std::make_unique<SimProcess>(kOwnerPid);
    other_ = std::make_unique<SimProcess>(kOtherPid);
    openProcessWindow(*owner_, 100, 80, kWidth, kHeight);
    openProcessWindow(*other_, 200, 80, kWidth, kHeight);
  }
  void TearDown() override {
    endSimProcesses({&owner_, &other_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  std::unique_ptr<SimProcess> owner_, other_;
};

TEST_P(ForeignContext, AnotherProcesssContextHandleFailsEveryCallAndChangesNothing) {
  // The owner: a blue clear colour and list 1 drawing green over the
  // window.
  uint32_t ownerPicture = 0;
  owner_->call([&](GlWindow &) {
    glClearColor(0, 0, 1, 1);
    glNewList(1, GL_COMPILE);
    glColor3f(0, 1, 0);
    glRectf(-1, -1, 1, 1);
    glEndList();
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    ownerPicture = middlePixel();
  });
  const HGLRC owned = owner_->gl().context;

  other_->call([&](GlWindow &gl) {
    glClearColor(1, 0, 0, 1);
    EXPECT_FALSE(wglShareLists(owned, gl.context));
    EXPECT_FALSE(wglShareLists(gl.context, owned));
    EXPECT_FALSE(wglCopyContext(owned, gl.context, GL_ALL_ATTRIB_BITS));
    EXPECT_FALSE(wglCopyContext(gl.context, owned, GL_ALL_ATTRIB_BITS));
    EXPECT_FALSE(wglDeleteContext(owned));
    EXPECT_FALSE(wglMakeCurrent(gl.dc, owned));
    EXPECT_EQ(wglGetCurrentContext(), gl.context) << "the refusal changed the thread's binding";
    EXPECT_FALSE(glIsList(1)) << "the owner's list is seen";
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f) << "the owner's clear colour was copied in";
    // Its own contexts still share and copy among themselves.
    HGLRC second = wglCreateContext(gl.dc);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(wglShareLists(gl.context, second));
    EXPECT_TRUE(wglCopyContext(gl.context, second, GL_COLOR_BUFFER_BIT));
    EXPECT_TRUE(wglDeleteContext(second));
  });

  // The owner's context is as it was: its clear colour, its list, its
  // drawing.
  owner_->call([&](GlWindow &) {
    EXPECT_EQ(wglGetCurrentContext(), owned);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[2], 1.0f);
    EXPECT_TRUE(glIsList(1));
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_EQ(middlePixel(), ownerPicture);
    glCallList(1);
    glFinish();
    EXPECT_EQ(middlePixel(), 0x00FF00u);
  });
}

INSTANTIATE_TEST_SUITE_P(Configs, ForeignContext, ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace foreign_context
