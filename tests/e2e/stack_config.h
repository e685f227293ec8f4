// The configurations of the whole stack a test runs in where the drawing
// path changes: device-direct or pipeline mode, with or without the texture
// chip, at 32 or 8 bits, and the 4-4-4 colour of a 1600 x 1200 desktop at
// 32 bits. A fixture of this parameter boots the stack so configured and
// opens one RGBA window.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_stack.h"

struct StackConfig {
  bool pipeline;
  bool textureChip;
  int bitsPerPixel;
  // 1600x1200 at 32 bits: the double-buffered format keeps 4-4-4.
  bool fourBitChannels = false;
};

inline void PrintTo(const StackConfig &c, std::ostream *out) {
  *out << (c.pipeline ? "pipeline" : "device-direct") << ", " << c.bitsPerPixel << " bits"
       << (c.fourBitChannels ? " (4-4-4)" : "") << (c.textureChip ? "" : ", no texture chip");
}

// "Pipeline_TextureChip_32Bits", "DeviceDirect_NoTextureChip_8Bits", ...
inline std::string stackConfigName(const ::testing::TestParamInfo<StackConfig> &info) {
  return std::string(info.param.pipeline ? "Pipeline" : "DeviceDirect") +
         (info.param.textureChip ? "_TextureChip_" : "_NoTextureChip_") + std::to_string(info.param.bitsPerPixel) +
         "Bits" + (info.param.fourBitChannels ? "_444" : "");
}

// Both modes, with and without the texture chip, at 32 and at 8 bits.
inline std::vector<StackConfig> everyStackConfig() {
  std::vector<StackConfig> out;
  for (int bits : {32, 8})
    for (bool chip : {true, false})
      for (bool pipeline : {false, true}) out.push_back({pipeline, chip, bits});
  return out;
}

// Both modes at 32 and at 8 bits, with the texture chip: where the path
// does not change without it.
inline std::vector<StackConfig> bothModesAt32And8Bits() {
  std::vector<StackConfig> out;
  for (int bits : {32, 8})
    for (bool pipeline : {false, true}) out.push_back({pipeline, true, bits});
  return out;
}

// A configuration and a row of a test's own table (a record with a name):
// the parameter of a test run over every pair.
template <typename Row> struct ConfigAndRow {
  StackConfig config;
  Row row;
};

template <typename Row> void PrintTo(const ConfigAndRow<Row> &c, std::ostream *out) {
  PrintTo(c.config, out);
  *out << ", " << c.row.name;
}

// "Pipeline_TextureChip_32Bits_<row name>".
template <typename Row> std::string configAndRowName(const ::testing::TestParamInfo<ConfigAndRow<Row>> &info) {
  return stackConfigName(::testing::TestParamInfo<StackConfig>(info.param.config, info.index)) + "_" +
         info.param.row.name;
}

template <typename Row, size_t N>
std::vector<ConfigAndRow<Row>> everyConfigAndRow(const std::vector<StackConfig> &configs, const Row (&rows)[N]) {
  std::vector<ConfigAndRow<Row>> out;
  for (const StackConfig &config : configs)
    for (const Row &row : rows)
      out.push_back({config, row});
  return out;
}

// Those eight and the 4-4-4 format in both modes, with or without the
// texture chip.
inline std::vector<StackConfig> everyStackConfigAndFourBits(bool textureChip) {
  std::vector<StackConfig> out = everyStackConfig();
  for (bool pipeline : {false, true}) out.push_back({pipeline, textureChip, 32, true});
  return out;
}

// The stack booted in the parameter's configuration, with a window of
// width x height at (100, 80) current and its viewport set: what a derived
// fixture's SetUp builds on.
class ConfiguredStack : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  ConfiguredStack(int width, int height) : width_(width), height_(height) {}
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel, GetParam().fourBitChannels));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bitsPerPixel));
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, width_, height_, &error)) << error;
    glViewport(0, 0, width_, height_);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;

private:
  int width_, height_;
};
