// The colour-index window fixture of the whole-stack tests.
#include "index_window.h"

#include <GL/gl.h>

#include <string>

namespace {

// Colour-index windows are offered on the eight-bit desktop only (names
// kept apart from the test files' own in a unity build).
constexpr int kIndexWindowDesktopBits = 8, kIndexWindowIndexBits = 8;

} // namespace

void IndexWindowStack::prepareRegistry() {
  ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, kIndexWindowDesktopBits));
  ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
}

void IndexWindowStack::SetUp() {
  E2eStack::SetUp();
  if (HasFatalFailure()) return;
  forcePipeline(GetParam().pipeline);
  std::string error;
  ASSERT_TRUE(openIndexWindow(&window_, 100, 80, width_, height_, kIndexWindowIndexBits, depthBits_, &error)) << error;
  glViewport(0, 0, width_, height_);
  glDisable(GL_DITHER);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

void IndexWindowStack::TearDown() {
  closeGlWindow(&window_);
  E2eStack::TearDown();
}

std::vector<StackConfig> indexWindowConfigs() {
  std::vector<StackConfig> out;
  for (bool chip : {true, false})
    for (bool pipeline : {false, true}) out.push_back({pipeline, chip, kIndexWindowDesktopBits});
  return out;
}
