// The pixel engine on its own: the calling thread's environment pointed at
// a GL pixel state of the test's own (default modes, identity transfer,
// one-entry maps), in an RGBA context.
#pragma once

#include "pixel_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pixel_test {

class PixelEngine : public ::testing::Test {
protected:
  void SetUp() override {
    pack = unpack = OglPixelStoreModes{0, 0, 0, 0, 0, 4, 0, 0};
    transfer = OglPixelModeAttrib{};
    transfer.redScale = transfer.greenScale = transfer.blueScale = transfer.alphaScale = 1.0f;
    transfer.depthScale = transfer.zoomX = transfer.zoomY = 1.0f;
    for (int i = 0; i < OGL_PIXEL_MAPS; ++i) {
      mapData[i].assign(1, 0);
      maps[i] = OglPixelMap{1, mapData[i].data()};
    }
    DsmPixelEnv &e = env();
    e = DsmPixelEnv{};
    e.pack = &pack;
    e.unpack = &unpack;
    e.transfer = &transfer;
    e.maps = maps;
    e.rgbaMode = 1;
    for (float &v : e.channelInverse) v = 1.0f / 255.0f;
    e.depthScale = e.depthInverse = 1.0f;
    e.storeHigh = UINTPTR_MAX;
  }
  static DsmPixelEnv &env() { return *vtCorvanDSM_pixelEnv(); }

  // A float map of the given entries.
  void setFloatMap(int map, std::vector<float> values) {
    mapData[map].resize(values.size());
    std::memcpy(mapData[map].data(), values.data(), values.size() * 4);
    maps[map] = OglPixelMap{uint32_t(values.size()), mapData[map].data()};
  }
  void setIndexMap(int map, std::vector<int32_t> values) {
    mapData[map].assign(values.begin(), values.end());
    maps[map] = OglPixelMap{uint32_t(values.size()), mapData[map].data()};
  }

  OglPixelStoreModes pack{}, unpack{};
  OglPixelModeAttrib transfer{};
  OglPixelMap maps[OGL_PIXEL_MAPS]{};
  std::vector<int32_t> mapData[OGL_PIXEL_MAPS];
};

// A byte buffer with canaries on both sides: writes outside the span the
// test names show up as a changed guard.
class Guarded {
public:
  static constexpr uint8_t kCanary = 0xA5;
  static constexpr size_t kGuard = 64;
  explicit Guarded(size_t bytes, uint8_t fill = 0) : bytes_(bytes), storage_(bytes + 2 * kGuard, kCanary) {
    std::memset(data(), fill, bytes);
  }
  uint8_t *data() { return storage_.data() + kGuard; }
  size_t size() const { return bytes_; }
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (storage_[i] != kCanary || storage_[kGuard + bytes_ + i] != kCanary) return false;
    return true;
  }

private:
  size_t bytes_;
  std::vector<uint8_t> storage_;
};

} // namespace pixel_test
