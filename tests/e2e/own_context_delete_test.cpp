// A process deleting its own current context through the escape, behind its
// driver's back, beside a victim process, on the whole stack. The kernel
// takes back the context's client-mapped command buffers while the
// attacker's driver still writes into them: those writes must land in dead
// memory of the attacker's own, never in memory another process is given
// since. The attacker's driver then finds its submissions refused and
// treats the context as lost: its drawing, reads, swaps and the deletion of
// its GL context do nothing harmful and take no time worth noting, and the
// victim's picture stays exact throughout.
#include <GL/gl.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsm_private_context.h"
#include "e2e_stack.h"
#include "glob_context.h"
#include "ogl_escape.h"
#include "oglrt/oglrt.h"
#include "sim_process.h"
#include "stack_config.h"

namespace own_context_delete {

constexpr uint32_t kVictimColour = 0xFF0000, kVictimQuad = 0x0000FF, kAttackerColour = 0x00FF00;
constexpr int kWidth = 96, kHeight = 64;
// The victim's window overlaps the attacker's lower right part.
constexpr int kAttackerX = 40, kAttackerY = 60, kVictimX = 100, kVictimY = 90;
constexpr int kQuadX0 = 20, kQuadY0 = 16, kQuadX1 = 70, kQuadY1 = 50;
constexpr double kStallSeconds = 1.0;
constexpr uint8_t kUnwritten = 0x2A;

void setColour(uint32_t c) { glColor3ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c)); }

void windowCoordinates() {
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void fillRect(int x0, int y0, int x1, int y1) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2i(x0, y0);
  glTexCoord2f(1, 0), glVertex2i(x1, y0);
  glTexCoord2f(1, 1), glVertex2i(x1, y1);
  glTexCoord2f(0, 1), glVertex2i(x0, y1);
  glEnd();
}

uint32_t victimPicture(int x, int y) {
  return x >= kQuadX0 && x < kQuadX1 && y >= kQuadY0 && y < kQuadY1 ? kVictimQuad : kVictimColour;
}

void drawVictimPicture() {
  windowCoordinates();
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  setColour(kVictimQuad);
  fillRect(kQuadX0, kQuadY0, kQuadX1, kQuadY1);
  glFinish();
}

// Pixels of the victim's read (back buffer, whole window) that are not its
// picture.
int victimPixelsWrong() {
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t *p = rgba.data() + (size_t(y) * kWidth + x) * 4;
      wrong += (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) != victimPicture(x, y);
    }
  return wrong;
}

DsmPrivateContext &deviceContext(const GlWindow &gl) {
  auto *record = static_cast<GlobContextRecord *>(oglrt_driverContext(gl.context));
  return *record->dsmPrivateContext;
}

// Both command buffers of a context's pair, as the kernel lent them.
struct Pair {
  uintptr_t buffer[2] = {};
  uint32_t bytes = 0;
  bool overlaps(const Pair &other) const {
    for (uintptr_t a : buffer)
      for (uintptr_t b : other.buffer)
        if (a < b + other.bytes && b < a + bytes)
          return true;
    return false;
  }
};

Pair pairOf(const GlWindow &gl) {
  const DsmPrivateContext &c = deviceContext(gl);
  return Pair{{reinterpret_cast<uintptr_t>(c.cmdBuffers[0]), reinterpret_cast<uintptr_t>(c.cmdBuffers[1])},
              c.cmdBufferSize};
}

// True while some mapping still covers the whole of [address, address +
// bytes): no new mapping may be placed over any of it.
bool reserved(uintptr_t address, uint32_t bytes) {
  void *probe = mmap(reinterpret_cast<void *>(address), bytes, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (probe == MAP_FAILED)
    return true;
  munmap(probe, bytes);
  return false;
}

class OwnContextDelete : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    before_ = counts();
    attacker_ = std::make_unique<SimProcess>(732);
    victim_ = std::make_unique<SimProcess>(731);
    open(*attacker_, kAttackerX, kAttackerY);
    open(*victim_, kVictimX, kVictimY);
  }
  void TearDown() override {
    endSimProcesses({&attacker_, &victim_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  void open(SimProcess &process, int x, int y) {
    process.call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, x, y, kWidth, kHeight, &error)) << error;
      windowCoordinates();
    });
  }
  // One attacker step, timed; the victim draws before it and checks its
  // picture after it.
  void attackerStep(const char *what, const std::function<void(GlWindow &)> &step) {
    SCOPED_TRACE(what);
    victim_->call([](GlWindow &) { drawVictimPicture(); });
    double seconds = 0;
    attacker_->call([&](GlWindow &gl) {
      const auto start = std::chrono::steady_clock::now();
      step(gl);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (GLenum e = glGetError(); e != GL_NO_ERROR && errors_.size() < 16; e = glGetError())
        errors_.push_back(e);
    });
    EXPECT_LT(seconds, kStallSeconds);
    victim_->call([&](GlWindow &gl) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(victimPixelsWrong(), 0);
      drawVictimPicture();
      SwapBuffers(gl.dc);
      glFinish();
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kStallSeconds);
    });
  }
  StackCounts before_;
  std::unique_ptr<SimProcess> attacker_, victim_;
  std::vector<GLenum> errors_; // the attacker's GL errors, in order
};

TEST_P(OwnContextDelete, DeletingItsOwnCurrentContextHurtsOnlyItself) {
  const bool textured = GetParam().textureChip;
  Pair dead;
  int answer = -1;
  attackerStep("the attacker deletes its current context with work queued", [&](GlWindow &gl) {
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    setColour(kAttackerColour);
    fillRect(0, 0, kWidth, kHeight);
    dead = pairOf(gl);
    OglCmdHeader header{};
    header.subCommand = OGLCMD_DELETE_CONTEXT;
    header.contextHandle = deviceContext(gl).kernelContext;
    answer = ExtEscape(gl.dc, OPENGL_CMD, sizeof header, reinterpret_cast<LPCSTR>(&header), 0, nullptr);
  });
  EXPECT_EQ(answer, 1);
  ASSERT_NE(dead.buffer[0], 0u) << "the kernel lent the pair";
  EXPECT_TRUE(reserved(dead.buffer[0], dead.bytes) && reserved(dead.buffer[1], dead.bytes))
      << "the pages taken back stay the attacker's";

  // More than a command buffer's worth of drawing, so every path of the
  // stream (the page rule, the switch to the other buffer) writes into the
  // taken-back pages.
  attackerStep("draws", [&](GlWindow &) {
    if (textured) {
      const uint32_t texels[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
      glBindTexture(GL_TEXTURE_2D, 1);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      glEnable(GL_TEXTURE_2D);
    }
    for (int i = 0; i < 3000; ++i) {
      setColour(kAttackerColour + uint32_t(i % 7));
      fillRect(i % kWidth, 0, kWidth, kHeight);
    }
    glDisable(GL_TEXTURE_2D);
    glFinish();
  });
  attackerStep("reads", [&](GlWindow &) {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4, kUnwritten);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    size_t victims = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      const uint32_t c = uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
      victims += c == kVictimColour || c == kVictimQuad;
    }
    EXPECT_EQ(victims, 0u) << "the attacker's read gets nothing of the victim's";
    std::vector<uint8_t> source(16 * 16 * 4, 0xFF);
    glRasterPos2i(4, 4);
    glDrawPixels(16, 16, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    glCopyPixels(0, 0, 16, 16, GL_COLOR);
    glFinish();
  });
  attackerStep("clears and swaps", [&](GlWindow &gl) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SwapBuffers(gl.dc);
    glFinish();
  });
  EXPECT_EQ(errors_, std::vector<GLenum>{GL_OUT_OF_MEMORY}) << "the lost context is told once";

  // A context the victim makes now gets buffers of its own, elsewhere.
  GlWindow second;
  victim_->call([&](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(openGlWindow(&second, kVictimX + 10, kVictimY + 10, kWidth, kHeight, &error)) << error;
    EXPECT_FALSE(pairOf(second).overlaps(dead));
    closeGlWindow(&second);
    wglMakeCurrent(gl.dc, gl.context);
  });

  attackerStep("deletes its GL context", [&](GlWindow &gl) {
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_TRUE(wglDeleteContext(gl.context));
    gl.context = nullptr;
  });
  endSimProcesses({&attacker_}, [](GlWindow &gl) { closeGlWindow(&gl); });
  EXPECT_TRUE(reserved(dead.buffer[0], dead.bytes) && reserved(dead.buffer[1], dead.bytes))
      << "the attacker's end keeps its dead pages for a thread of it still running";
  victim_->call([](GlWindow &) {
    drawVictimPicture();
    EXPECT_EQ(victimPixelsWrong(), 0);
  });
  endSimProcesses({&victim_}, [](GlWindow &gl) { closeGlWindow(&gl); });
  EXPECT_EQ(counts(), before_);
  forcePipeline(false); // while the client driver is still loaded
  eng_shutdown();
  EXPECT_FALSE(reserved(dead.buffer[0], dead.bytes) || reserved(dead.buffer[1], dead.bytes))
      << "the shutdown after the attacker's end gives its dead pages back";
}

INSTANTIATE_TEST_SUITE_P(Configs, OwnContextDelete,
                         ::testing::Values(StackConfig{false, true, 32}, StackConfig{true, true, 32},
                                           StackConfig{false, false, 32}, StackConfig{true, false, 32}),
                         stackConfigName);

} // namespace own_context_delete
