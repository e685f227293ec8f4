// The device module on the booted kernel side (engine, display driver,
// kernel module, board service, board): a device context created on a real
// kernel context, command buffers that reach the board, the GL current state
// pushed into the geometry processor and read back through the kernel's state
// snapshot, and a clean destruction.
#include "../kctx/kctx_fixture.h"

#include "boardsvc/boardsvc.h"
#include "di_public_context.h"
#include "doubles/dsm/alloc_double.h"
#include "doubles/icd/context_block.h"
#include "doubles/icd/runtime_double.h"
#include "dsm_command_page.h"
#include "dsm_immediate_table.h"
#include "dsm_module_entry.h"
#include "dsm_public_context.h"
#include "glob_context.h"
#include "glob_process.h"
#include "ogl_context.h"
#include "ogl_env.h"
#include "sum_context.h"

#include <cstdlib>

namespace {

// Fixture that boots the kernel side, opens a 320 by 240 window and runs the device module against
// the resulting board. SetUp wires the context records together and installs the record as the
// runtime double's current value. A test then calls createContext, issues GL or state calls,
// flushes the command page so that they reach the board, and destroys the device context itself.
// Tests compare the live buffer count with the one taken in SetUp to see that destruction gives
// everything back.
class DsmRealKernel : public KctxBoot {
 protected:
  void SetUp() override {
    boot();
    openWindow(20, 30, 320, 240);
    dsm_test::resetAllocations();
    // The environment table is global, so its values are saved here for TearDown to put back.
    // Nulling each row keeps settings from outside the test from steering the module.
    for (int row = 0; row < OGL_ENV_ROW_COUNT; ++row) {
      savedEnv_[row] = vtOgl_envTable[row].value;
      vtOgl_envTable[row].value = nullptr;
    }
    wireContextBlock(record, {.ogl = gl.get(), .glob = &glob, .sum = &sum, .di = &di, .dsm = &dsm});
    sum.drawableWidth = 320;
    sum.drawableHeight = 240;
    di.hdc = dc_;
    di.window = window_;
    di.allocServices = dsm_test::allocServices();
    vtGlob_pfn.getCurrentValue = runtime_double::getCurrentValue;
    vtGlob_pfn.setCurrentValue = runtime_double::setCurrentValue;
    vtOgl_singleThreaded = 0;
    runtime_double::setCurrentValue(&record);
    // Taken after the boot and before any device context exists, so a later difference belongs to
    // the context alone.
    buffersBefore = vtUtils_liveBuffers();
  }
  // Undoes SetUp's changes to global state before the base class shuts down. The private block is
  // freed here and not by destroyDeviceContext; free accepts null if no context was created.
  void TearDown() override {
    runtime_double::setCurrentValue(nullptr);
    vtGlob_pfn = GlobCallbacks{};
    vtOgl_singleThreaded = 1;
    for (int row = 0; row < OGL_ENV_ROW_COUNT; ++row) vtOgl_envTable[row].value = savedEnv_[row];
    dsm_test::releaseAllocations();
    std::free(privateBlock);
    KctxBoot::TearDown();
  }

  // The info entry, a zeroed private context of the size it answers, the
  // create slot, state initialisation for RGBA 8-8-8-8 (or 8-bit colour
  // index) with depth 24 and make-current.
  void createContext(bool colourIndex = false) {
    const uint32_t size = vtCorvanDSM_info();
    // Lets a test create contexts one after another: the previous block is released first, so its
    // context must already be destroyed.
    std::free(privateBlock);
    // The size is rounded up to a multiple of the 32-byte alignment, as aligned_alloc expects: 100
    // would become 131 & ~31 = 128.
    privateBlock = std::aligned_alloc(32, (size + 31) & ~uint32_t(31));
    std::memset(privateBlock, 0, size);
    priv = static_cast<DsmPrivateContext *>(privateBlock);
    record.dsmPrivateContext = priv;
    ASSERT_EQ(dsm.createDeviceContext(), 0);
    ASSERT_NE(priv->kernelContext, 0u);
    // Starts from an empty format, so a colour index context doesn't inherit the component sizes
    // of an earlier RGBA one.
    format = SumPixelFormat{};
    format.rgba = !colourIndex;
    format.doubleBuffer = 1;
    format.colorBits = colourIndex ? 8 : 24;
    if (!colourIndex) format.redBits = format.greenBits = format.blueBits = format.alphaBits = 8;
    format.depthBits = 24;
    ASSERT_EQ(dsm.initContextState(&format, 0), 0);
    dsm.makeCurrent();
  }

  // Sizes the buffer by the board's count, then trims it to the number of vertices the copy
  // returned.
  std::vector<BoardVertex> trace() {
    std::vector<BoardVertex> out(size_t(board_vertexCount(board_)));
    out.resize(board_vertexCopy(board_, 0, out.data(), out.size()));
    return out;
  }

  std::unique_ptr<OglContext> gl = std::make_unique<OglContext>();
  GlobContextRecord record{};
  GlobContext glob{};
  SumContext sum{};
  DiPublicContext di{};
  DsmPublicContext dsm{};
  SumPixelFormat format{};
  DsmPrivateContext *priv = nullptr;
  void *privateBlock = nullptr;
  uint32_t buffersBefore = 0;

 private:
  const char *savedEnv_[OGL_ENV_ROW_COUNT] = {};
};

TEST_F(DsmRealKernel, ACommandBufferReachesTheBoardUnderTheContextsOwner) {
  createContext();
  EXPECT_EQ(vtUtils_liveBuffers(), buffersBefore + 2) << "the kernel context's command-buffer pair";
  // Sends whatever context creation left in the page and clears the trace, so that the counts
  // below cover the triangle only.
  dsm.flushCommandPage();
  board_vertexClear(board_);
  const uint32_t streamsBefore = uint32_t(board_streamCount(board_));
  vtCorvanDSM_glBegin(GL_TRIANGLES);
  vtCorvanDSM_glColor4ub(255, 128, 0, 255);
  for (int i = 0; i < 3; ++i) vtCorvanDSM_glVertex3f(float(i), float(2 * i), 0.5f);
  vtCorvanDSM_glEnd();
  EXPECT_EQ(board_vertexCount(board_), 0u) << "nothing reaches the board before the flush";
  dsm.flushCommandPage();
  const std::vector<BoardVertex> vertices = trace();
  ASSERT_EQ(vertices.size(), 3u);
  // Also guarantees at least one stream, so the count minus one below is a valid index.
  ASSERT_GT(board_streamCount(board_), streamsBefore);
  BoardStreamRecord last{};
  ASSERT_TRUE(board_streamRecord(board_, board_streamCount(board_) - 1, &last));
  EXPECT_NE(last.owner, 0u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vertices[i].mode, uint32_t(GL_TRIANGLES));
    EXPECT_EQ(vertices[i].owner, last.owner);
    // The y values 0, 2 and 4 differ per vertex, so a lost or reordered vertex shows up.
    EXPECT_EQ(vertices[i].position[1], float(2 * i));
    EXPECT_EQ(vertices[i].colour[1], 128 / 255.0f);
  }
  dsm.destroyDeviceContext(0, nullptr);
  EXPECT_EQ(vtUtils_liveBuffers(), buffersBefore) << "destruction returns the pair";
  EXPECT_EQ(module().kernelContextCount, 0u);
}

// RGBA keeps the colour on the board and the index in the shadow; colour
// index sends the index (unmasked) as the colour's blue and keeps the colour
// in the shadow. Either way the GL values come back.
TEST_F(DsmRealKernel, PushedCurrentStateComesBackThroughTheKernelsSnapshot) {
  for (const bool colourIndex : {false, true}) {
    SCOPED_TRACE(colourIndex ? "colour index" : "RGBA");
    createContext(colourIndex);
    OglCurrentAttrib &current = gl->current;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 0.125f}, normal[3] = {0.6f, -0.8f, 0}, texture[4] = {1, 2, 3, 4};
    std::memcpy(current.currentColor, colour, sizeof colour);
    std::memcpy(current.currentNormal, normal, sizeof normal);
    std::memcpy(current.currentTextureCoords, texture, sizeof texture);
    // Too large for eight bits: an index masked with 255 would come back as 44.
    current.currentIndex = 300;
    current.edgeFlag = 0;
    OglMaterial &front = gl->lighting.materials[0];
    OglMaterial &back = gl->lighting.materials[1];
    const OglMaterial frontSet{{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 0.15f, 0.25f, 0.35f},
                               {0.45f, 0.55f, 0.65f, 0.75f}, 12.0f, {1, 2, 3}};
    // The back material differs from the front in shininess, diffuse alpha and one colour index,
    // so swapped faces are noticed.
    OglMaterial backSet = frontSet;
    backSet.shininess = 20.5f;
    backSet.diffuse[3] = 0.0625f;
    backSet.colorIndexes[2] = 9;
    front = frontSet;
    back = backSet;
    // A copy, because current refers to the live GL state that is overwritten below.
    const OglCurrentAttrib pushed = current;

    dsm.pushCurrentState(DSM_PUSH_CURRENT_ATTRIBUTES | DSM_PUSH_MATERIALS);
    // The pushed state has to leave the command page before the fetch can read it from the board.
    dsm.flushCommandPage();
    // Clobber the GL state, then read the board's back.
    current = OglCurrentAttrib{};
    front = back = OglMaterial{};
    dsm.fetchCurrentState();

    EXPECT_EQ(std::memcmp(current.currentColor, pushed.currentColor, sizeof colour), 0);
    EXPECT_EQ(std::memcmp(current.currentNormal, pushed.currentNormal, sizeof normal), 0);
    EXPECT_EQ(std::memcmp(current.currentTextureCoords, pushed.currentTextureCoords, sizeof texture), 0);
    EXPECT_EQ(current.currentIndex, 300);
    EXPECT_EQ(current.edgeFlag, 0);
    const std::pair<const OglMaterial *, const OglMaterial *> faces[] = {{&front, &frontSet}, {&back, &backSet}};
    for (const auto &[got, want] : faces) {
      SCOPED_TRACE(got == &front ? "front" : "back");
      // Compared bit for bit: 16 bytes are four floats, and the 12 below are three colour indexes.
      EXPECT_EQ(std::memcmp(got->ambient, want->ambient, 16), 0);
      EXPECT_EQ(std::memcmp(got->diffuse, want->diffuse, 16), 0);
      EXPECT_EQ(std::memcmp(got->specular, want->specular, 16), 0);
      EXPECT_EQ(std::memcmp(got->emission, want->emission, 16), 0);
      EXPECT_EQ(got->shininess, want->shininess);
      EXPECT_EQ(std::memcmp(got->colorIndexes, want->colorIndexes, 12), 0);
    }
    // Ends this pass's context before the next createContext frees its private block.
    dsm.destroyDeviceContext(0, nullptr);
    EXPECT_EQ(vtUtils_liveBuffers(), buffersBefore);
  }
}

} // namespace
