// A board set up as the device module leaves it for device-direct drawing of
// a 100 x 100 viewport at the window's corner, with a recording raster table:
// object x, y in [-1, 1] reach device x 50 x + 49.5 and y -50 y - 49.5 (the
// device's y runs downward from 0.5), z in [-1, 1] the depth (z + 1) / 2.
#pragma once

#include <GL/gl.h>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "board/board.h"
#include "board_fixture.h"
#include "doubles/board/recording_raster.h"

namespace gp {

enum : uint32_t {
  kRasterControl = 0xCB0008,
  kPipelineControl = 0xCB0010,
  kBegin = 0xCB0020,
  kEnd = 0xCA0800,
  kStart = 0xE00120,
  kSelect = 0xDC21C8,
  kDeviceMatrix = 0xC80340,
  kEyeMatrix = 0xC802C0,
  kNormalMatrix = 0xC80380,
  kViewport = 0xC803C8,
  kDepthRange = 0xC803C0,
  kDepthMax = 0xD0120C,
  kClipPlanes = 0xC80B90,
  kVertex3 = 0xCA2200,
  kVertex4 = 0xCA3200,
  kColour4 = 0xCA3100,
  kNormal = 0xCA2080,
  kTexture = 0xCA3040,
  kEdgeFlag = 0xCA0400,
  kDcFog = 0xC8042C,
  kDcSpecular = 0xC80420,
  kMaterialState = 0xEE2000,
  kColourState = 0xEE220C,
  kFrontMaterial = 0xC80C00,
  kBackMaterial = 0xC80D00,
  // Control words.
  kTransform = 0x808,   // the device module's raster control at start
  kLighting = 0x20,
  kRgbaPipeline = 0x10, // pipeline control of an RGBA context
  kSelectFlat = 0x100000,
  kDepthMaxValue = 0xFFFFFF,
};

constexpr float kDepth = float(kDepthMaxValue);

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class GpBoard : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    recorder = std::make_unique<RecordingRaster>(board);
    write(kDepthMax, kDepthMaxValue << 8);
    write(kRasterControl, kTransform);
    write(kPipelineControl, kRgbaPipeline);
    const float m[16] = {50, 0, 0, 0, 0, -50, 0, 0, 0, 0, kDepth / 2, 0, 49.5f, -49.5f, kDepth / 2, 1};
    matrix(kDeviceMatrix, m);
    floats(kViewport, {-0.5f, 99.5f, -99.5f, 0.5f});
    floats(kDepthRange, {0.0f, kDepth});
  }
  void TearDown() override {
    recorder.reset();
    BoardTest::TearDown();
  }

  void floats(uint32_t address, std::initializer_list<float> values) {
    for (float v : values) {
      write(address, bits(v));
      address += 4;
    }
  }
  void matrix(uint32_t address, const float m[16]) {
    for (int i = 0; i < 16; ++i) write(address + 4 * i, bits(m[i]));
  }
  void begin(uint32_t mode) { write(kBegin, mode); }
  void end() { write(kEnd, 0); }
  void colour(float r, float g, float b, float a = 1.0f) { floats(kColour4, {r, g, b, a}); }
  // A vertex whose texture s names it, so that tests can follow it.
  void vertex(float x, float y, float z, float tag) {
    floats(kTexture, {tag, 0.0f, 0.0f, 1.0f});
    floats(kVertex3, {x, y, z});
  }
  void vertex4(float x, float y, float z, float w, float tag) {
    floats(kTexture, {tag, 0.0f, 0.0f, 1.0f});
    floats(kVertex4, {x, y, z, w});
  }
  // The device position of an object point.
  static float deviceX(float x) { return 50.0f * x + 49.5f; }
  static float deviceY(float y) { return -50.0f * y - 49.5f; }

  std::unique_ptr<RecordingRaster> recorder;
};

// The tags (texture s) of a call's vertices.
inline std::vector<int> tags(const RasterCall &c) {
  std::vector<int> out;
  for (const BoardRasterVertex &v : c.v) out.push_back(int(v.texture[0] + 0.5f));
  return out;
}

// Every field the same, to the bit where floats are equal.
inline bool identical(const BoardRasterVertex &a, const BoardRasterVertex &c) {
  bool same = a.x == c.x && a.y == c.y && a.z == c.z && a.oneOverW == c.oneOverW && a.fog == c.fog && a.edge == c.edge;
  for (int f = 0; f < 2; ++f) {
    same = same && a.index[f] == c.index[f];
    for (int i = 0; i < 4; ++i) same = same && a.colour[f][i] == c.colour[f][i];
  }
  for (int i = 0; i < 4; ++i) same = same && a.texture[i] == c.texture[i];
  return same;
}

} // namespace gp
