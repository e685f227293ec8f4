// The stack in device-direct or pipeline mode at 32 or 8 bits, with one
// window of window coordinates (glOrtho(0, width, 0, height, -1, 1)),
// dithering off, cleared: RGBA, or colour index (8 index bits, offered on
// the eight-bit desktop with colour-index acceleration on), its contexts
// lighting in the space VTOGL_LIGHTING_SPACE names.
#pragma once

#include <GL/gl.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver_environment.h"
#include "e2e_stack.h"
#include "mode_fixture.h"

struct ColourModeConfig {
  bool pipeline;
  int bitsPerPixel;
  bool index;
  const char *lightingSpace; // "OC", "EC" or null
};

inline void PrintTo(const ColourModeConfig &c, std::ostream *out) {
  *out << (c.pipeline ? "pipeline" : "device-direct") << ", " << c.bitsPerPixel << " bits, "
       << (c.index ? "colour index" : "RGBA") << ", lighting space " << (c.lightingSpace ? c.lightingSpace : "default");
}

inline std::string colourModeConfigName(const ::testing::TestParamInfo<ColourModeConfig> &info) {
  const ColourModeConfig &c = info.param;
  return std::string(c.pipeline ? "Pipeline_" : "DeviceDirect_") + std::to_string(c.bitsPerPixel) + "Bits_" +
         (c.index ? "Index_" : "Rgba_") + (c.lightingSpace ? c.lightingSpace : "DefaultSpace");
}

// RGBA in both modes at 32 and 8 bits, colour index in both modes; each
// in every lighting space when spaces is set, else in the default one.
inline std::vector<ColourModeConfig> colourModeConfigs(bool spaces) {
  std::vector<ColourModeConfig> out;
  std::vector<const char *> names = {nullptr};
  if (spaces) names = {nullptr, "OC", "EC"};
  for (const char *space : names)
    for (bool pipeline : {false, true}) {
      for (int bits : {32, 8}) out.push_back({pipeline, bits, false, space});
      out.push_back({pipeline, 8, true, space});
    }
  return out;
}

class ColourModeStack : public E2eStack, public ::testing::WithParamInterface<ColourModeConfig> {
protected:
  ColourModeStack(int width, int height) : width_(width), height_(height) {}
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(true, GetParam().bitsPerPixel));
    if (GetParam().index) {
      ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
    }
  }
  void SetUp() override {
    E2eStack::SetUp();
    if (HasFatalFailure()) return;
    forcePipeline(GetParam().pipeline);
    setLightingSpace(GetParam().lightingSpace);
    std::string error;
    const bool opened = GetParam().index ? openIndexWindow(&window_, 100, 80, width_, height_, 8, 24, &error)
                                         : openGlWindow(&window_, 100, 80, width_, height_, &error);
    ASSERT_TRUE(opened) << error;
    glViewport(0, 0, width_, height_);
    useWindowCoordinates(width_, height_);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0, 0, 0, 0);
    glClearIndex(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    setLightingSpace(nullptr);
    E2eStack::TearDown();
  }
  bool index() const { return GetParam().index; }
  // The red byte of an RGBA window's pixel, or a colour-index window's index.
  static int value(int x, int y, bool index) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, index ? GL_COLOR_INDEX : GL_RED, GL_UNSIGNED_BYTE, p);
    return p[0];
  }
  int value(int x, int y) const { return value(x, y, index()); }
  GlWindow window_;

private:
  int width_, height_;
};
