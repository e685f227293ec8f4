/*
 * Builds and takes down the surroundings of one device-module test: a window with its device
 * context, zeroed records wired to each other, and doubles for the runtime, the kernel and the
 * allocator. SetUp wires the records and makes them current. create() then calls the info entry,
 * which fills the slot table and answers the private context's size, and goes on through the
 * create slot. initState() uses the same table and so needs create() first. TearDown may be
 * followed by another SetUp within one test.
 */
#include "dsm/dsm_world.h"
#include "support/client_window.h"

#include "doubles/icd/context_block.h"
#include "doubles/icd/runtime_double.h"
#include "dsm_module_entry.h"
#include "glob_process.h"

#include <cstdlib>
#include <cstring>

namespace dsm_test {
namespace {

// The install callback is a plain function without a context argument, so it finds the running
// fixture's list here. It is null between tests, and calls are then dropped.
std::vector<const OcmProc *> *installed = nullptr;

void recordInstall(const OcmProc *entries) {
  if (installed) installed->push_back(entries);
}

} // namespace

SumPixelFormat rgbaFormat(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t depth,
                          uint32_t stencil, uint32_t accum, bool doubleBuffer) {
  SumPixelFormat f{};
  f.rgba = 1;
  f.doubleBuffer = doubleBuffer;
  f.colorBits = red + green + blue;
  f.redBits = red;
  f.greenBits = green;
  f.blueBits = blue;
  f.alphaBits = alpha;
  f.accumRedBits = f.accumGreenBits = f.accumBlueBits = f.accumAlphaBits = accum;
  f.depthBits = depth;
  f.stencilBits = stencil;
  return f;
}

SumPixelFormat indexFormat(uint32_t bits, uint32_t depth, uint32_t stencil, bool doubleBuffer) {
  // The rgba member stays 0, which is what makes this a colour index format.
  SumPixelFormat f{};
  f.doubleBuffer = doubleBuffer;
  f.colorBits = bits;
  f.depthBits = depth;
  f.stencilBits = stencil;
  return f;
}

void DsmWorld::SetUp() {
  gl = std::make_unique<OglContext>();
  record = GlobContextRecord{};
  glob = GlobContext{};
  sum = SumContext{};
  di = DiPublicContext{};
  dsm = DsmPublicContext{};
  priv = nullptr;
  installedTables.clear();
  installed = &installedTables;
  install();
  resetAllocations();
  for (int row = 0; row < OGL_ENV_ROW_COUNT; ++row) {
    // Rows are saved and nulled so that the surrounding environment cannot change a result;
    // TearDown puts them back.
    savedEnv_[row] = vtOgl_envTable[row].value;
    vtOgl_envTable[row].value = nullptr;
  }
  window = lark_test::createClientWindow("dsm", 10, 20, 640, 480);
  dc = GetDC(window);

  wireContextBlock(record, {.ogl = gl.get(), .glob = &glob, .sum = &sum, .di = &di, .dsm = &dsm});
  sum.drawableWidth = 640;
  sum.drawableHeight = 480;
  di.hdc = dc;
  di.window = window;
  di.allocServices = allocServices();
  di.contextServices.installDeviceVertexEntries = recordInstall;
  vtGlob_pfn.getCurrentValue = runtime_double::getCurrentValue;
  vtGlob_pfn.setCurrentValue = runtime_double::setCurrentValue;
  vtOgl_singleThreaded = 0;
  vtDsm_privateContext = nullptr;
  vtDsm_publicContext = nullptr;
  runtime_double::setCurrentValue(&record);
}

void DsmWorld::TearDown() {
  runtime_double::setCurrentValue(nullptr);
  vtGlob_pfn = GlobCallbacks{};
  vtDsm_privateContext = nullptr;
  vtDsm_publicContext = nullptr;
  vtOgl_singleThreaded = 1;
  remove();
  if (window) DestroyWindow(window);
  for (int row = 0; row < OGL_ENV_ROW_COUNT; ++row) vtOgl_envTable[row].value = savedEnv_[row];
  releaseAllocations();
  std::free(privateBlock_);
  privateBlock_ = nullptr;
  for (uint32_t *&buffer : kernelBuffers_) {
    std::free(buffer);
    buffer = nullptr;
  }
  window = nullptr;
  installed = nullptr;
}

int32_t DsmWorld::create() {
  const uint32_t size = vtCorvanDSM_info();
  EXPECT_EQ(size, sizeof(DsmPrivateContext));
  // aligned_alloc wants a multiple of the alignment, so the size is rounded up to 32: 100 would
  // become 128.
  const size_t rounded = (size + 31) & ~size_t(31);
  privateBlock_ = std::aligned_alloc(32, rounded);
  std::memset(privateBlock_, 0, rounded);
  priv = static_cast<DsmPrivateContext *>(privateBlock_);
  // The module finds its private context through the record, so this link has to stand before the
  // create slot runs. Call create() once per SetUp, as TearDown frees the one block held in
  // privateBlock_.
  record.dsmPrivateContext = priv;
  return dsm.createDeviceContext();
}

void DsmWorld::initState(const SumPixelFormat &pixelFormat) {
  format = pixelFormat;
  EXPECT_EQ(dsm.initContextState(&format, 0), 0);
}

void DsmWorld::createAndInit(const SumPixelFormat &pixelFormat) {
  ASSERT_EQ(create(), 0);
  initState(pixelFormat);
}

void DsmWorld::setEnv(OglEnvRow row, const char *value) { vtOgl_envTable[row].value = value; }

void DsmWorld::kernelSuppliesBuffers() {
  for (int i = 0; i < 2; ++i) {
    kernelBuffers_[i] = static_cast<uint32_t *>(std::aligned_alloc(4096, 65536));
    // A filling other than zero keeps unwritten words apart from the 0 words a stream may hold.
    std::memset(kernelBuffers_[i], 0xCD, 65536);
    k().commandBuffers[i] = kernelBuffers_[i];
  }
}

} // namespace dsm_test
