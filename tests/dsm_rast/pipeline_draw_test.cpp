// Pipeline-mode drawing end to end: with the geometry accelerator disabled
// the client driver's own vertex pipeline transforms the vertices and hands
// each run to the device module's primitive slots, whose device-coordinate
// rasterizer sends window-coordinate vertices to the board. The board model
// does not rasterize; the vertices are read back from its access log.
#include "api/ocm_api.h"
#include "dsm/loaded_client_driver.h"
#include "glob_context.h"
#include "icd_interface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace dsm_test {
namespace {

// A vertex as the board received it: the colour and position registers
// written since the previous position.
struct BoardVertex {
  std::array<float, 4> colour;
  std::array<float, 3> position;
  uint32_t cls; // the class register's value for the run
};

class DsmRastPipeline : public LoadedClientDriver {
 protected:
  void SetUp() override {
    // Read once per process, at the first version check.
    setenv("VTOGLINT_DSM_DISABLE_ACCELERATION", "1", 1);
    LoadedClientDriver::SetUp();
    if (HasFatalFailure()) return;
    context = createContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(setContext(dc, context, runtime_double::publish), nullptr);
    record = static_cast<GlobContextRecord *>(context);
  }
  void TearDown() override {
    if (context) {
      releaseContext(context);
      deleteContext(context);
    }
    LoadedClientDriver::TearDown();
  }
  // The live dispatch slots of the context.
  OcmProc *slots() { return record->globContext->procTable.slot; }

  // The vertices the board received since the log was cleared.
  std::vector<BoardVertex> boardVertices() {
    Board *board = kernel().board;
    std::vector<BoardAccess> log(board_logSize(board));
    log.resize(board_logCopy(board, 0, log.data(), log.size()));
    std::vector<BoardVertex> vertices;
    BoardVertex current{};
    for (const BoardAccess &a : log) {
      if (a.kind != BOARD_ACCESS_WRITE) continue;
      float value;
      std::memcpy(&value, &a.value, sizeof value);
      if (a.address == 0xCB0020) current.cls = a.value;
      if (a.address >= 0xCA3100 && a.address < 0xCA3110) current.colour[(a.address - 0xCA3100) / 4] = value;
      if (a.address >= 0xCA2200 && a.address < 0xCA220C) {
        current.position[(a.address - 0xCA2200) / 4] = value;
        if (a.address == 0xCA2208) vertices.push_back(current);
      }
    }
    return vertices;
  }

  DHGLRC context = nullptr;
  GlobContextRecord *record = nullptr;
};

TEST_F(DsmRastPipeline, PrimitivesReachTheBoardInWindowCoordinates) {
  OCM_SLOT_ENTRY(slots(), glViewport)(0, 0, 320, 240);
  OCM_SLOT_ENTRY(slots(), glFinish)();
  board_logClear(kernel().board);

  OCM_SLOT_ENTRY(slots(), glBegin)(GL_TRIANGLES);
  OCM_SLOT_ENTRY(slots(), glColor3f)(1.0f, 0.0f, 0.0f);
  OCM_SLOT_ENTRY(slots(), glVertex3f)(-1.0f, -1.0f, 0.0f);
  OCM_SLOT_ENTRY(slots(), glColor3f)(0.0f, 1.0f, 0.0f);
  OCM_SLOT_ENTRY(slots(), glVertex3f)(1.0f, -1.0f, 0.5f);
  OCM_SLOT_ENTRY(slots(), glColor3f)(0.0f, 0.0f, 1.0f);
  OCM_SLOT_ENTRY(slots(), glVertex3f)(0.0f, 1.0f, -0.5f);
  OCM_SLOT_ENTRY(slots(), glEnd)();
  OCM_SLOT_ENTRY(slots(), glBegin)(GL_LINES);
  OCM_SLOT_ENTRY(slots(), glVertex2f)(-0.5f, 0.0f);
  OCM_SLOT_ENTRY(slots(), glVertex2f)(0.5f, 0.5f);
  OCM_SLOT_ENTRY(slots(), glEnd)();
  OCM_SLOT_ENTRY(slots(), glFinish)();

  // x = (ndc.x + 1) 160 - 0.5; y = -((ndc.y + 1) 120) + 0.5, the board's
  // window y growing downwards from 0.5; z = (ndc.z + 1) / 2 of the 24-bit
  // depth range.
  const float depth = float(0xFFFFFF) * 0.5f;
  const std::vector<BoardVertex> vertices = boardVertices();
  ASSERT_EQ(vertices.size(), 5u);
  const struct {
    std::array<float, 3> position;
    std::array<float, 4> colour;
    uint32_t cls;
  } expected[] = {
      {{-0.5f, 0.5f, depth}, {1, 0, 0, 1}, GL_TRIANGLES},
      {{319.5f, 0.5f, depth * 1.5f}, {0, 1, 0, 1}, GL_TRIANGLES},
      {{159.5f, -239.5f, depth * 0.5f}, {0, 0, 1, 1}, GL_TRIANGLES},
      {{79.5f, -119.5f, depth}, {0, 0, 1, 1}, GL_LINES},
      {{239.5f, -179.5f, depth}, {0, 0, 1, 1}, GL_LINES},
  };
  for (size_t i = 0; i < vertices.size(); ++i) {
    SCOPED_TRACE(i);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(vertices[i].position[k], expected[i].position[k]) << k;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(vertices[i].colour[k], expected[i].colour[k]) << k;
    EXPECT_EQ(vertices[i].cls, expected[i].cls);
  }
}

} // namespace
} // namespace dsm_test
