// Simulated processes sharing the board: each has its own thread, window and
// rendering context and draws through the runtime at the same time as the
// other, while GDI draws on the desktop. The kernel module switches the board's owner to a context's
// hardware id before that context's packets run, so no packet of one process
// may reach the board under the other's id. Deleting every context and
// ending every process gives back every context, hardware id, window ID,
// pool block and registry key taken.
#include <GL/gl.h>

#include "e2e_stack.h"
#include "oglrt/oglrt.h"
#include "sim_process.h"

namespace {

// Process p tags its vertices with red kProcessRed[p]; green names the batch
// and blue the vertex. The values survive both paths to the board exactly.
constexpr float kProcessRed[2] = {0.25f, 0.75f};
constexpr uint32_t kVerticesPerBatch = 6;
constexpr float kBatchStep = 1.0f / 64.0f;

int processOf(const BoardVertex &v) {
  return v.colour[0] == kProcessRed[0] ? 0 : v.colour[0] == kProcessRed[1] ? 1 : -1;
}

// Two triangles inside the window whose colours name the process, the batch
// and the vertex.
void drawTaggedBatch(int process, uint32_t batch) {
  glBegin(GL_TRIANGLES);
  for (uint32_t v = 0; v < kVerticesPerBatch; ++v) {
    glColor3f(kProcessRed[process], kBatchStep * float(batch), 0.125f * float(v));
    glVertex3f(-0.75f + 0.25f * float(v), v % 3 == 2 ? 0.5f : -0.5f, 0.0f);
  }
  glEnd();
}

class Processes : public E2eStack {
protected:
  // Opens the process's window (x by its index) and binds its context.
  void open(SimProcess &process, int index) {
    process.call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, 40 + 300 * index, 60, 240, 180, &error)) << error;
      glViewport(0, 0, 240, 180);
      glClearColor(0.25f * float(index + 1), 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glFinish();
    });
  }
};

// The owner each process's vertices reached the geometry processor under;
// checks that each process drew under one id of its own, never GDI's, and
// counts vertices and runs of one process's vertices.
std::vector<uint32_t> ownersOfTaggedVertices(const std::vector<BoardVertex> &vertices, uint32_t gdiOwner,
                                             std::vector<uint32_t> *perProcess, std::vector<int> *processRuns) {
  std::vector<uint32_t> owners(2, 0);
  perProcess->assign(2, 0);
  processRuns->clear();
  for (const BoardVertex &v : vertices) {
    const int p = processOf(v);
    EXPECT_GE(p, 0) << "a vertex nobody drew: red " << v.colour[0];
    if (p < 0)
      continue;
    EXPECT_NE(v.owner, 0u) << "a vertex of process " << p << " ran without an owner";
    EXPECT_NE(v.owner, gdiOwner) << "a vertex of process " << p << " ran under GDI's id";
    if (!owners[p])
      owners[p] = v.owner;
    EXPECT_EQ(v.owner, owners[p]) << "a vertex of process " << p << " ran under another owner";
    EXPECT_EQ(v.mode, uint32_t(GL_TRIANGLES));
    ++(*perProcess)[p];
    if (processRuns->empty() || processRuns->back() != p)
      processRuns->push_back(p);
  }
  return owners;
}

// Device-direct mode (the device module's packets) or pipeline mode (the
// client driver's pipeline and the device module's rasterizers).
class TwoProcesses : public Processes, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoProcesses, DrawingAtOnceNeverRunsUnderTheOthersOwner) {
  constexpr uint32_t kTurns = 8, kFreeBatches = 40, kGdiFills = 20;
  forcePipeline(GetParam());
  SimProcess a(201), b(202);
  SimProcess *both[2] = {&a, &b};
  open(a, 0);
  open(b, 1);
  clearBoardRecords();

  // Taking turns: each turn one process draws a batch and flushes, so the
  // board changes hands every turn.
  for (uint32_t turn = 0; turn < kTurns; ++turn) {
    const int p = int(turn % 2);
    both[p]->call([&](GlWindow &) {
      drawTaggedBatch(p, turn);
      glFlush();
    });
  }
  std::vector<uint32_t> perProcess;
  std::vector<int> runs;
  const std::vector<uint32_t> owners = ownersOfTaggedVertices(emittedVertices(), gdiOwner(), &perProcess, &runs);
  EXPECT_EQ(perProcess, (std::vector<uint32_t>{kTurns / 2 * kVerticesPerBatch, kTurns / 2 * kVerticesPerBatch}));
  EXPECT_EQ(runs.size(), size_t(kTurns)) << "every turn's vertices ran together, after the previous turn's";
  ASSERT_NE(owners[0], 0u);
  ASSERT_NE(owners[1], 0u);
  EXPECT_NE(owners[0], owners[1]) << "the processes' contexts share a hardware id";
  // The board changed hands at least once a turn, and only to the two
  // contexts (GDI draws nothing here); every DMA write ran under one of them.
  uint32_t switches = 0;
  for (const BoardAccess &e : boardLog()) {
    if (e.kind == BOARD_ACCESS_OWNER) {
      EXPECT_TRUE(e.value == owners[0] || e.value == owners[1]) << "owner " << e.value;
      ++switches;
    }
    if (e.kind == BOARD_ACCESS_WRITE && e.source == BOARD_SOURCE_DMA) {
      EXPECT_TRUE(e.owner == owners[0] || e.owner == owners[1]) << "a DMA write under owner " << e.owner;
    }
  }
  EXPECT_GE(switches, kTurns - 1);

  // At once: both processes draw and flush as fast as they can while GDI
  // fills a rectangle of the desktop again and again.
  board_logClear(board_);
  board_vertexClear(board_);
  for (int p = 0; p < 2; ++p)
    both[p]->start([p](GlWindow &) {
      for (uint32_t batch = 0; batch < kFreeBatches; ++batch) {
        drawTaggedBatch(p, batch);
        glFlush();
      }
      glFinish();
    });
  const RECTL desktop{700, 400, 760, 440};
  for (uint32_t fill = 0; fill < kGdiFills; ++fill)
    EXPECT_TRUE(gdiFill(desktop, 0x010203u * (fill + 1)));
  a.join();
  b.join();
  const std::vector<BoardVertex> vertices = emittedVertices();
  EXPECT_EQ(ownersOfTaggedVertices(vertices, gdiOwner(), &perProcess, &runs), owners);
  // Every GDI fill started under GDI's id (the kernel module's clears start
  // theirs from a DMA stream), and the last one is on the desktop.
  uint32_t gdiStarts = 0;
  for (const BoardAccess &e : boardLog())
    if (e.kind == BOARD_ACCESS_WRITE && e.address == BOARD_REG_FILL_SIZE && e.source == BOARD_SOURCE_CPU) {
      EXPECT_EQ(e.owner, gdiOwner());
      ++gdiStarts;
    }
  EXPECT_EQ(gdiStarts, kGdiFills);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 730, 420) & 0xFFFFFF, 0x010203u * kGdiFills);
  EXPECT_EQ(perProcess, (std::vector<uint32_t>{kFreeBatches * kVerticesPerBatch, kFreeBatches * kVerticesPerBatch}));
  // Each process's batches reached the board whole and in order.
  std::vector<std::vector<const BoardVertex *>> drawn(2);
  for (const BoardVertex &v : vertices)
    if (processOf(v) >= 0)
      drawn[size_t(processOf(v))].push_back(&v);
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(drawn[p].size(), size_t(kFreeBatches * kVerticesPerBatch)) << "process " << p;
    for (size_t i = 0; i < drawn[p].size(); ++i) {
      ASSERT_EQ(drawn[p][i]->colour[1], kBatchStep * float(i / kVerticesPerBatch)) << "process " << p << " vertex " << i;
      ASSERT_EQ(drawn[p][i]->colour[2], 0.125f * float(i % kVerticesPerBatch)) << "process " << p << " vertex " << i;
    }
  }

  for (SimProcess *process : both)
    process->call([](GlWindow &gl) { closeGlWindow(&gl); });
  eng_endProcess(a.pid());
  eng_endProcess(b.pid());
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoProcesses, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Pipeline" : "DeviceDirect");
                         });

// How a process ends: what it does itself before the kernel side's clean-up
// of its id, and what is left for after.
enum class Ending {
  ReleaseThenDelete,  // wglMakeCurrent(NULL), wglDeleteContext, DestroyWindow
  DeleteWhileCurrent, // wglDeleteContext of the current context, DestroyWindow
  WindowFirst,        // DestroyWindow under the current context, then wglDeleteContext
  KernelFirst,        // the process's kernel objects cleaned up, then its user side lets go
};

struct EndingCase {
  Ending ending;
  const char *name;
};
void PrintTo(const EndingCase &c, std::ostream *out) { *out << c.name; }

class ProcessEndings : public Processes, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ProcessEndings, DeletingEveryContextAndEndingEveryProcessGivesEverythingBack) {
  const Ending ending = GetParam().ending;
  const StackCounts start = counts();
  SimProcess a(301), b(302);
  SimProcess *both[2] = {&a, &b};
  open(a, 0);
  open(b, 1);
  const HGLRC handles[2] = {a.gl().context, b.gl().context};
  ASSERT_TRUE(handles[0] && handles[1]);
  // A frame each, with a display list, swapped.
  for (int p = 0; p < 2; ++p)
    both[p]->start([p](GlWindow &gl) {
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      drawTaggedBatch(p, 0);
      glEndList();
      glClear(GL_COLOR_BUFFER_BIT);
      glCallList(list);
      drawTaggedBatch(p, 1);
      EXPECT_TRUE(SwapBuffers(gl.dc));
      glFinish();
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    });
  a.join();
  b.join();
  const StackCounts drawing = counts();
  EXPECT_EQ(drawing.kernelContexts, start.kernelContexts + 2);
  EXPECT_EQ(drawing.freeHardwareIds, start.freeHardwareIds - 2);
  EXPECT_EQ(drawing.windowIdsInUse, start.windowIdsInUse + 2);
  EXPECT_EQ(drawing.windowObjects, start.windowObjects + 2);

  for (SimProcess *process : both) {
    if (ending == Ending::KernelFirst)
      eng_endProcess(process->pid());
    process->call([&](GlWindow &gl) {
      // Its context went with the process: the handle is refused and the
      // thread lets its binding go.
      if (ending == Ending::KernelFirst) {
        forgetEndedGlWindow(&gl);
        return;
      }
      switch (ending) {
      case Ending::ReleaseThenDelete:
        EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
        break;
      case Ending::WindowFirst:
        EXPECT_TRUE(DestroyWindow(gl.window));
        gl.dc = nullptr;
        gl.window = nullptr;
        break;
      default: break;
      }
      EXPECT_TRUE(wglDeleteContext(gl.context));
      gl.context = nullptr;
      EXPECT_EQ(wglGetCurrentContext(), nullptr);
      closeGlWindow(&gl);
    });
    eng_endProcess(process->pid());
  }
  for (HGLRC handle : handles)
    EXPECT_EQ(oglrt_driverContext(handle), nullptr) << "the runtime still knows a deleted context";
  EXPECT_EQ(counts(), start);
}

INSTANTIATE_TEST_SUITE_P(Endings, ProcessEndings,
                         ::testing::Values(EndingCase{Ending::ReleaseThenDelete, "ReleaseDeleteDestroy"},
                                           EndingCase{Ending::DeleteWhileCurrent, "DeleteWhileCurrent"},
                                           EndingCase{Ending::WindowFirst, "WindowDestroyedFirst"},
                                           EndingCase{Ending::KernelFirst, "KernelCleanUpFirst"}),
                         [](const ::testing::TestParamInfo<EndingCase> &info) { return info.param.name; });

} // namespace
