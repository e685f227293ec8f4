// The stack booted on the board's eight-bit desktop with colour-index
// acceleration on, in the parameter's mode with or without the texture chip,
// and a double-buffered window of 8 index bits (with depthBits of depth,
// none for 0) at (100, 80) current: its viewport set, dithering off, pixels
// read back packed by bytes. What a colour-index fixture's SetUp builds on.
#pragma once

#include <vector>

#include "e2e_stack.h"
#include "stack_config.h"

class IndexWindowStack : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  IndexWindowStack(int width, int height, int depthBits) : width_(width), height_(height), depthBits_(depthBits) {}
  void prepareRegistry() override;
  void SetUp() override;
  void TearDown() override;
  GlWindow window_;

private:
  int width_, height_, depthBits_;
};

// The configurations such a window is drawn in: both modes, with and
// without the texture chip, at 8 bits.
std::vector<StackConfig> indexWindowConfigs();
