// The records of one rendering context as the client driver wires them, the
// device module's private context, a window with its device context, the
// scripted kernel double and the recording allocator: what the device
// module's entries need to run without the client driver.
#pragma once

#include "di_public_context.h"
#include "doubles/dsm/alloc_double.h"
#include "doubles/dsm/kernel_double.h"
#include "dsm_private_context.h"
#include "dsm_public_context.h"
#include "glob_context.h"
#include "ogl_context.h"
#include "ogl_env.h"
#include "sum_context.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

namespace dsm_test {

// A float's bits, as the packets carry it.
inline uint32_t w(float value) { return std::bit_cast<uint32_t>(value); }

// Pixel formats: RGBA with the channel sizes given, or colour index.
SumPixelFormat rgbaFormat(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t depth,
                          uint32_t stencil = 0, uint32_t accum = 0, bool doubleBuffer = true);
SumPixelFormat indexFormat(uint32_t bits, uint32_t depth, uint32_t stencil = 0, bool doubleBuffer = true);

class DsmWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The info entry, the private context of the size it answers (zeroed,
  // 32-byte aligned) and the create slot; its result.
  int32_t create();
  // The state-initialisation slot with format (kept in this->format).
  void initState(const SumPixelFormat &pixelFormat);
  // create() and initState(), both expected to succeed.
  void createAndInit(const SumPixelFormat &pixelFormat);
  // An environment-table row for the length of the test.
  void setEnv(OglEnvRow row, const char *value);
  // Two page-aligned buffers of 64 KB that the double hands out as the
  // kernel's command buffers.
  void kernelSuppliesBuffers();

  KernelDouble &k() { return kernel(); }

  std::unique_ptr<OglContext> gl = std::make_unique<OglContext>();
  GlobContextRecord record{};
  GlobContext glob{};
  SumContext sum{};
  DiPublicContext di{};
  DsmPublicContext dsm{};
  DsmPrivateContext *priv = nullptr;
  SumPixelFormat format{};
  HWND window = nullptr;
  HDC dc = nullptr;
  std::vector<const OcmProc *> installedTables; // what installDeviceVertexEntries received

 private:
  void *privateBlock_ = nullptr;
  const char *savedEnv_[OGL_ENV_ROW_COUNT] = {};
  uint32_t *kernelBuffers_[2] = {nullptr, nullptr};
};

} // namespace dsm_test
