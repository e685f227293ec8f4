// Two simulated processes with textures of their own in the kernel's
// texture memory, through the whole stack: each sees (residency, the table
// dump) only its own textures, what one changes or deletes leaves the
// other's texels and objects alone, and a process that ends without
// deleting anything gives its textures back; once both have ended every
// group and page is free and the pool is back where it started. Colour
// tables are kept the same way.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "board/texture_memory.h"
#include "dsm_public_context.h"
#include "e2e_stack.h"
#include "glob_context.h"
#include "ogl_context.h"
#include "ogl_escape.h"
#include "oglrt/oglrt.h"
#include "sim_process.h"
#include "texture_tables.h"

namespace {

constexpr int kSide = 8;
constexpr uint32_t kGroups = kDumpGroups, kPages = kDumpPages;

// Texture `first` on the left half of the window, `second` on the right;
// the colours read back at the two halves' centres.
std::pair<uint32_t, uint32_t> drawBoth(GLuint first, GLuint second) {
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (int half = 0; half < 2; ++half) {
    glBindTexture(GL_TEXTURE_2D, half ? second : first);
    const float x0 = half ? 0.0f : -1.0f, x1 = x0 + 1.0f;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(x0, -1);
    glTexCoord2f(1, 0), glVertex2f(x1, -1);
    glTexCoord2f(1, 1), glVertex2f(x1, 1);
    glTexCoord2f(0, 1), glVertex2f(x0, 1);
    glEnd();
  }
  glFinish();
  uint8_t left[4] = {}, right[4] = {};
  glReadPixels(60, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
  glReadPixels(180, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
  auto rgb = [](const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; };
  return {rgb(left), rgb(right)};
}

class TextureProcesses : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  void open(SimProcess &process, int index) {
    process.call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, 40 + 300 * index, 60, 240, 120, &error)) << error;
      glViewport(0, 0, 240, 120);
      glClearColor(0, 0, 0, 0);
    });
  }
  // The texel the board holds at (x, y) of level 0 of a dumped texture.
  uint32_t boardTexel(const DumpObject &o, uint32_t x, uint32_t y) {
    const BoardTexelKey k{uint32_t(o.slot) >> 4, uint32_t(o.slot) & 0xFu, o.dimension, o.log2Size, o.log2Size,
                          o.bytesPerTexel, 0, x, y, 0};
    bool found = false;
    const uint32_t texel = boardTextureTexelRead(board_, 0, &k, &found);
    EXPECT_TRUE(found) << "slot " << o.slot;
    return texel;
  }
};

TEST_P(TextureProcesses, NeitherSeesChangesNorKeepsTheOthersTextures) {
  forcePipeline(GetParam());
  const StackCounts start = counts();
  const uint32_t colours[2][2] = {{0x20C040, 0xC02040}, {0x4040E0, 0xE0E020}};
  SimProcess a(421), b(422);
  SimProcess *both[2] = {&a, &b};
  open(a, 0);
  open(b, 1);

  // Each process makes textures 1 and 2, draws with them and has them placed.
  std::vector<DumpObject> shown[2];
  for (int p = 0; p < 2; ++p)
    both[p]->call([&](GlWindow &gl) {
      solidTexture(1, colours[p][0]);
      solidTexture(2, colours[p][1]);
      EXPECT_EQ(drawBoth(1, 2), std::make_pair(colours[p][0], colours[p][1]));
      const GLuint names[2] = {1, 2};
      GLboolean resident[2] = {GL_FALSE, GL_FALSE};
      EXPECT_EQ(glAreTexturesResident(2, names, resident), GLboolean(GL_TRUE));
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      shown[p] = dumpTables(gl.dc).shown();
    });
  // The dump shows a process its own two textures, placed, and nothing else.
  // Device handles are numbered by each process on its own: the kernel keys
  // an object by process and handle.
  std::set<std::pair<uint32_t, uint32_t>> handles;
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(shown[p].size(), 2u) << "process " << p;
    for (const DumpObject &o : shown[p]) {
      EXPECT_EQ(o.processId, both[p]->pid());
      EXPECT_NE(o.slot, -1);
      EXPECT_EQ(o.width, kSide);
      handles.insert({o.processId, o.handle});
    }
  }
  EXPECT_EQ(handles.size(), 4u);
  // Texture memory holds each process's colours (0xAARRGGBB).
  for (int p = 0; p < 2; ++p)
    for (const DumpObject &o : shown[p]) {
      const uint32_t t = boardTexel(o, 3, 5);
      EXPECT_TRUE(t == (0xFF000000u | colours[p][0]) || t == (0xFF000000u | colours[p][1])) << std::hex << t;
    }

  // B changes its first texture and deletes its second.
  b.call([&](GlWindow &gl) {
    const std::vector<uint32_t> red(kSide * kSide, 0xFF0000FFu);
    glBindTexture(GL_TEXTURE_2D, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    const GLuint second = 2;
    glDeleteTextures(1, &second);
    EXPECT_EQ(drawBoth(1, 1), std::make_pair(0xFF0000u, 0xFF0000u));
    EXPECT_EQ(dumpTables(gl.dc).shown().size(), 1u);
  });
  // A still has both, with its own texels, on the board and on screen.
  a.call([&](GlWindow &gl) {
    const std::vector<DumpObject> now = dumpTables(gl.dc).shown();
    ASSERT_EQ(now.size(), 2u);
    for (const DumpObject &o : now) {
      EXPECT_EQ(o.processId, a.pid());
      const uint32_t t = boardTexel(o, 0, 0);
      EXPECT_TRUE(t == (0xFF000000u | colours[0][0]) || t == (0xFF000000u | colours[0][1])) << std::hex << t;
    }
    EXPECT_EQ(drawBoth(1, 2), std::make_pair(colours[0][0], colours[0][1]));
  });

  // B ends without deleting its first texture: the kernel frees it, and
  // A's stay.
  b.call([](GlWindow &gl) { closeGlWindow(&gl); });
  b.stop();
  eng_endProcess(b.pid());
  a.call([&](GlWindow &gl) {
    const std::vector<DumpObject> now = dumpTables(gl.dc).shown();
    ASSERT_EQ(now.size(), 2u);
    std::set<uint32_t> groups;
    for (const DumpObject &o : now) groups.insert(uint32_t(o.slot) >> 4);
    // Only A's groups hold members or pages now.
    const Dump all = dumpTables(gl.dc);
    for (uint32_t g = 0; g < kGroups; ++g)
      EXPECT_EQ(all.occupancy(g) != 0, groups.count(g) == 1) << "group " << g;
    uint32_t pages = 0;
    for (int32_t owner : all.pageOwner)
      if (owner != -1) {
        ++pages;
        EXPECT_EQ(groups.count(uint32_t(owner) >> 4), 1u) << "a page of group " << (owner >> 4);
      }
    EXPECT_GT(pages, 0u);
    EXPECT_EQ(drawBoth(1, 2), std::make_pair(colours[0][0], colours[0][1]));
  });

  // A ends too: nothing is left.
  a.call([](GlWindow &gl) { closeGlWindow(&gl); });
  a.stop();
  eng_endProcess(a.pid());
  EXPECT_EQ(counts(), start);
  GlWindow probe;
  std::string error;
  ASSERT_TRUE(openGlWindow(&probe, 40, 300, 64, 64, &error)) << error;
  const Dump after = dumpTables(probe.dc);
  closeGlWindow(&probe);
  EXPECT_TRUE(after.shown().empty());
  for (uint32_t g = 0; g < kGroups; ++g) EXPECT_EQ(after.occupancy(g), 0u) << "group " << g;
  EXPECT_EQ(std::count(after.pageOwner.begin(), after.pageOwner.end(), -1), int(kPages));
}

// A colour table reaches the kernel as a recorded object of the process
// (one pool block) through the device module's two slots, and goes with
// the delete or with the process.
TEST_P(TextureProcesses, AColourTableIsKeptUntilDeletedOrItsProcessEnds) {
  forcePipeline(GetParam());
  const StackCounts start = counts();
  SimProcess c(431);
  open(c, 0);
  c.call([&](GlWindow &gl) {
    auto *record = static_cast<GlobContextRecord *>(oglrt_driverContext(gl.context));
    ASSERT_NE(record, nullptr);
    DsmPublicContext *dsm = record->dsmPublicContext;
    ASSERT_NE(dsm, nullptr);
    OglColorTable table{};
    table.deviceHandle = 0x42;
    table.entryCount = 4;
    table.formatWords[0] = 6; // 8-bit luminance
    table.formatWords[1] = 1;
    const ULONG blocks = counts().poolBlocks;
    EXPECT_EQ(dsm->downloadColorTable(&table), 0u);
    EXPECT_EQ(counts().poolBlocks, blocks + 1);
    dsm->deleteColorTable(&table);
    EXPECT_EQ(counts().poolBlocks, blocks);
    EXPECT_EQ(dsm->downloadColorTable(&table), 0u);
    EXPECT_TRUE(dumpTables(gl.dc).shown().empty()) << "a colour table is never placed";
    closeGlWindow(&gl);
  });
  c.stop();
  eng_endProcess(c.pid());
  EXPECT_EQ(counts(), start);
}

INSTANTIATE_TEST_SUITE_P(Modes, TextureProcesses, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Pipeline" : "DeviceDirect");
                         });

} // namespace
