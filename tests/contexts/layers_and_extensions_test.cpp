// The layer-plane and swap entry points as escape senders, DrvGetProcAddress
// and the extension functions it hands out.
#include "contexts/contexts_fixture.h"
#include "glob_entry_points.h"
#include "ocm_exports.h"
#include "ogl_context.h"
#include "ogl_escape.h"
#include "ogl_extensions.h"
#include "sum_context.h"

#include <gtest/gtest.h>

#include <cstring>

// The plain exported entry point of the call (the client driver's own).
extern "C" void glTexImage3DEXT(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                const void *);

namespace contexts_test {
namespace {

using IcdLayerPlanes = ContextsTest;

// A record of the wrong size fails the test, yet the copy stays within the bytes that were sent
// and the remaining fields read as zero. Copying also avoids reading the byte vector through a
// pointer of another type.
template <typename Record> Record sentRecord(const SentEscape &sent) {
  Record record{};
  EXPECT_EQ(sent.input.size(), sizeof(Record));
  std::memcpy(&record, sent.input.data(), std::min(sent.input.size(), sizeof record));
  return record;
}

// The three fields expected to be zero are the same for all the layer calls; just the sub-command
// and the flags vary.
void expectHeader(const OglCmdHeader &header, uint32_t subCommand, uint32_t flags) {
  EXPECT_EQ(header.subCommand, subCommand);
  EXPECT_EQ(header.flags, flags);
  EXPECT_EQ(header.windowObject, 0u);
  EXPECT_EQ(header.reserved, 0u);
  EXPECT_EQ(header.contextHandle, 0u);
}

TEST_F(IcdLayerPlanes, EachCallSendsItsRecordAndPassesTheAnswerBack) {
  LAYERPLANEDESCRIPTOR descriptor{};
  COLORREF entries[4] = {};
  // The answers include failure, an arbitrary value and the busy code, to show that the result
  // comes back unchanged. Exactly five escapes for five calls also means that a busy answer is not
  // retried here.
  for (int answer : {1, 0, 7, int(OGL_ESCAPE_BUSY)}) {
    SCOPED_TRACE(answer);
    // The list is emptied on each pass, so indexes 0 to 4 follow the order of the five calls
    // below.
    kernel().escapes.clear();
    kernel().commandResult = answer;
    EXPECT_EQ(DrvDescribeLayerPlane(dc, 3, 1, sizeof descriptor, &descriptor), answer);
    EXPECT_EQ(DrvSetLayerPaletteEntries(dc, 1, 2, 4, entries), answer);
    EXPECT_EQ(DrvGetLayerPaletteEntries(dc, 1, 5, 3, entries), answer);
    EXPECT_EQ(DrvRealizeLayerPalette(dc, 1, TRUE), answer);
    EXPECT_EQ(DrvSwapLayerBuffers(dc, 0x6), answer);
    ASSERT_EQ(kernel().escapes.size(), 5u);
    for (const SentEscape &sent : kernel().escapes) {
      EXPECT_EQ(sent.dc, dc);
      EXPECT_EQ(sent.escape, OPENGL_CMD);
      EXPECT_EQ(sent.outputSize, 4);
    }
    const auto describe = sentRecord<OglCmdDescribeLayerPlane>(kernel().escapes[0]);
    expectHeader(describe.header, 19, 0);
    EXPECT_EQ(describe.pixelFormat, 3);
    EXPECT_EQ(describe.layerPlane, 1);
    // This is the size of a LAYERPLANEDESCRIPTOR, passed on from the caller's argument.
    EXPECT_EQ(describe.bytes, 32u);
    // The record carries the address of the caller's descriptor, not its contents; the palette
    // entries travel the same way.
    EXPECT_EQ(describe.descriptor, reinterpret_cast<uintptr_t>(&descriptor));
    const auto set = sentRecord<OglCmdLayerPalette>(kernel().escapes[1]);
    expectHeader(set.header, 20, 1);
    EXPECT_EQ(set.layerPlane, 1);
    EXPECT_EQ(set.first, 2);
    EXPECT_EQ(set.count, 4);
    EXPECT_EQ(set.entries, reinterpret_cast<uintptr_t>(entries));
    // Setting and getting a palette share one record layout, so the sub-command, 20 or 21, is what
    // tells them apart.
    const auto get = sentRecord<OglCmdLayerPalette>(kernel().escapes[2]);
    expectHeader(get.header, 21, 1);
    EXPECT_EQ(get.first, 5);
    EXPECT_EQ(get.count, 3);
    const auto realize = sentRecord<OglCmdRealizeLayerPalette>(kernel().escapes[3]);
    expectHeader(realize.header, 22, 1);
    EXPECT_EQ(realize.layerPlane, 1);
    EXPECT_EQ(realize.realize, 1u);
    const auto swap = sentRecord<OglCmdSwapLayerBuffers>(kernel().escapes[4]);
    expectHeader(swap.header, 23, 1);
    EXPECT_EQ(swap.planes, 0x6u);
  }
}

TEST_F(IcdLayerPlanes, RealizeTellsWhetherTheWindowIsInTheForeground) {
  HDC background = dc;
  HDC foreground = windowDc(100, 100); // new windows go on top
  // A DC without a window has nothing that could be in the foreground, so it must report 0 like
  // the window behind.
  HDC memory = win32_createWindowlessDC();
  for (auto [on, expected] : {std::pair{foreground, 1u}, std::pair{background, 0u}, std::pair{memory, 0u}}) {
    kernel().escapes.clear();
    DrvRealizeLayerPalette(on, 1, FALSE);
    ASSERT_EQ(kernel().escapes.size(), 1u);
    const auto realize = sentRecord<OglCmdRealizeLayerPalette>(kernel().escapes[0]);
    EXPECT_EQ(realize.foreground, expected);
    // The foreground field is filled in even when the caller passes FALSE, so the two fields are
    // independent.
    EXPECT_EQ(realize.realize, 0u);
  }
  DeleteDC(memory);
}

TEST_F(IcdLayerPlanes, AMainPlaneSwapOfTheCurrentWindowSubmitsQueuedCommandsFirst) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  HDC otherWindow = windowDc(50, 50);
  struct Case {
    HDC on;
    UINT planes;
    bool flushes;
  } cases[] = {{dc, 1, true}, {GetDC(WindowFromDC(dc)), 3, true}, {dc, 2, false}, {otherWindow, 1, false}};
  for (const Case &c : cases) {
    const uint32_t mark = recdsm()->callCount;
    kernel().escapes.clear();
    EXPECT_EQ(DrvSwapLayerBuffers(c.on, c.planes), 1);
    EXPECT_EQ(loggedCallsOf(148, mark).size(), c.flushes ? 1u : 0u) << c.planes;
    // The swap is sent whether or not a flush came before it.
    EXPECT_EQ(kernel().escapes.size(), 1u);
  }
}

using IcdExtensions = ContextsTest;

TEST_F(IcdExtensions, GetProcAddressMatchesItsThirteenNamesExactly) {
  struct Case {
    const char *name;
    void *proc;
  } cases[] = {
      {"glTexImage3DEXT", reinterpret_cast<void *>(&vtOcm_glTexImage3DEXT_onionskin)},
      {"glTexSubImage3DEXT", reinterpret_cast<void *>(&vtOcm_glTexSubImage3DEXT_onionskin)},
      {"glGetHardwareBufferVTEXT", reinterpret_cast<void *>(&glGetHardwareBufferVTEXT)},
      {"glCreateSurfaceVTEXT", reinterpret_cast<void *>(&glCreateSurfaceVTEXT)},
      {"glSaveSurfaceVTEXT", reinterpret_cast<void *>(&glSaveSurfaceVTEXT)},
      {"glRestoreSurfaceVTEXT", reinterpret_cast<void *>(&glRestoreSurfaceVTEXT)},
      {"glFreeSurfaceVTEXT", reinterpret_cast<void *>(&glFreeSurfaceVTEXT)},
      {"glNewBufferRegion", reinterpret_cast<void *>(&glNewBufferRegion)},
      {"glReadBufferRegion", reinterpret_cast<void *>(&glReadBufferRegion)},
      {"glDrawBufferRegion", reinterpret_cast<void *>(&glDrawBufferRegion)},
      {"glDeleteBufferRegion", reinterpret_cast<void *>(&glDeleteBufferRegion)},
      {"glBufferRegionEnabled", reinterpret_cast<void *>(&glBufferRegionEnabled)},
      {"glAddSwapHintRectWIN", reinterpret_cast<void *>(&glAddSwapHintRectWIN)},
      // Not the plain exported entry point, another case, a prefix or more.
      {"gltexImage3DEXT", nullptr},
      {"GLTEXIMAGE3DEXT", nullptr},
      {"glTexImage3D", nullptr},
      {"glTexImage3DEXT ", nullptr},
      {"glAddSwapHintRect", nullptr},
      {"glCopyTexSubImage3DEXT", nullptr},
      {"glBegin", nullptr},
      {"", nullptr},
  };
  for (const Case &c : cases) EXPECT_EQ(reinterpret_cast<void *>(DrvGetProcAddress(c.name)), c.proc) << c.name;
  EXPECT_EQ(DrvGetProcAddress(nullptr), nullptr);
  // The name looked up and the exported function are spelled alike but are different entry points,
  // so returning the export would be wrong.
  EXPECT_NE(reinterpret_cast<void *>(DrvGetProcAddress("glTexImage3DEXT")),
            reinterpret_cast<void *>(&glTexImage3DEXT));
}

TEST_F(IcdExtensions, HardwareBufferQueryReadsTheDeviceBuffersAndCapabilities) {
  struct Case {
    uint32_t buffers, capabilities;
    GLuint answer;
  } cases[] = {{0x12, 0x4, 1}, {0x12, 0x6, 3}, {0x02, 0x6, 0}, {0x10, 0x6, 0}, {0x7F, 0x0, 1}};
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  for (const Case &c : cases) {
    // The values are written into the bound context's device record, so one context serves all the
    // cases and the query has to read them afresh on each call.
    record->dsmPublicContext->deviceBuffers = c.buffers;
    record->dsmPublicContext->capabilities = c.capabilities;
    EXPECT_EQ(glGetHardwareBufferVTEXT(), c.answer) << std::hex << c.buffers << " " << c.capabilities;
  }
  DrvReleaseContext(record);
  EXPECT_EQ(glGetHardwareBufferVTEXT(), 0u) << "no current context";
}

TEST_F(IcdExtensions, SurfaceFunctionsPassToTheDevice) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  uint32_t mark = recdsm()->callCount;
  void *surface = nullptr;
  EXPECT_EQ(glCreateSurfaceVTEXT(&surface, 0x5), 1u);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(glSaveSurfaceVTEXT(surface, 1, 2, 3, 4, 0x5), 1u);
  EXPECT_EQ(glRestoreSurfaceVTEXT(surface, 5, 6, 7, 8, 0x1), 1u);
  EXPECT_EQ(glFreeSurfaceVTEXT(surface), 1u);
  const std::vector<RecDsmCall> calls = loggedCalls(mark);
  ASSERT_EQ(calls.size(), 4u);
  const uint64_t s = recdsmWord(surface);
  EXPECT_EQ(calls[0].slot, 135);
  // The caller gives no size, so the device gets the viewport's 640 x 480. It also gets the
  // address of the caller's variable and stores the new surface there.
  EXPECT_EQ(std::vector<uint64_t>(calls[0].args, calls[0].args + 5),
            (std::vector<uint64_t>{640, 480, 5, recdsmWord(&surface), 0})) << "the viewport's size";
  // The surface comes first in the extension call but last in the device call, after the rectangle
  // and the mask.
  EXPECT_EQ(std::vector<uint64_t>(calls[1].args, calls[1].args + 6), (std::vector<uint64_t>{1, 2, 3, 4, 5, s}));
  EXPECT_EQ(calls[2].slot, 137);
  EXPECT_EQ(std::vector<uint64_t>(calls[2].args, calls[2].args + 6), (std::vector<uint64_t>{5, 6, 7, 8, 1, s}));
  EXPECT_EQ(calls[3].slot, 138);
  EXPECT_EQ(calls[3].args[0], s);

  // A null surface, and no current context, reach nothing.
  mark = recdsm()->callCount;
  EXPECT_EQ(glCreateSurfaceVTEXT(nullptr, 1), 0u);
  EXPECT_EQ(glSaveSurfaceVTEXT(nullptr, 0, 0, 1, 1, 1), 0u);
  EXPECT_EQ(glRestoreSurfaceVTEXT(nullptr, 0, 0, 1, 1, 1), 0u);
  EXPECT_EQ(glFreeSurfaceVTEXT(nullptr), 0u);
  DrvReleaseContext(record);
  // The mark is taken again after the release, so device calls made by the release itself are not
  // counted.
  mark = recdsm()->callCount;
  EXPECT_EQ(glCreateSurfaceVTEXT(&surface, 1), 0u);
  EXPECT_EQ(glFreeSurfaceVTEXT(surface), 0u);
  glAddSwapHintRectWIN(1, 1, 1, 1);
  EXPECT_EQ(glNewBufferRegion(0), nullptr);
  // This query answers 1 even without a current context, unlike the calls around it, which do
  // nothing or return null or 0.
  EXPECT_EQ(glBufferRegionEnabled(), 1u);
  EXPECT_EQ(recdsm()->callCount, mark);
}

TEST_F(IcdExtensions, BufferRegionsReadDrawAndDelete) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  auto *region = static_cast<OglBufferRegion *>(glNewBufferRegion(2));
  ASSERT_NE(region, nullptr);
  // The type passed in, 2, becomes the plane mask 4 that the device calls below receive. No
  // surface is made yet; that waits for the first read.
  EXPECT_EQ(region->planes, 4u);
  EXPECT_EQ(region->surface, nullptr);

  // Width 0 changes nothing.
  uint32_t mark = recdsm()->callCount;
  glReadBufferRegion(region, 0, 0, 0, 10);
  EXPECT_EQ(recdsm()->callCount, mark);

  // Regions pass OpenGL's window rows on, as every caller of the surfaces
  // does (the device turns them over), and save the rectangle asked for.
  auto row = [](int32_t y) { return recdsmWord(GLint(y)); };
  glReadBufferRegion(region, 10, 20, 30, 40);
  void *first = region->surface;
  ASSERT_NE(first, nullptr);
  std::vector<RecDsmCall> calls = loggedCalls(mark);
  // A read makes two device calls in order: create a surface of the rectangle's size, then save
  // the rectangle into it. The create gets the address of the region's own surface field, which is
  // how the region comes to own the surface.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(std::vector<uint64_t>(calls[0].args, calls[0].args + 5),
            (std::vector<uint64_t>{30, 40, 4, recdsmWord(&region->surface), 0}));
  EXPECT_EQ(std::vector<uint64_t>(calls[1].args, calls[1].args + 6),
            (std::vector<uint64_t>{10, row(20), 30, 40, 4, recdsmWord(first)}))
      << "saved as asked, not over the reserved width";
  EXPECT_EQ(region->width, 30);

  // A second read frees the first surface before making another.
  mark = recdsm()->callCount;
  glReadBufferRegion(region, 0, 0, 8, 8);
  calls = loggedCalls(mark);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].slot, 138);
  // The first surface's address was kept before this read, because the region's field has been
  // overwritten by now.
  EXPECT_EQ(calls[0].args[0], recdsmWord(first));
  EXPECT_EQ(calls[1].slot, 135);

  // Without swap-copy the restore covers the last read too; with it, only
  // the rectangle asked for. The destination arguments are not used.
  for (uint8_t swapCopy : {0, 1}) {
    record->sumContext->swapCopy = swapCopy;
    // A draw can change the remembered rectangle, so both passes start from the same 8 x 8 one.
    region->x = 0, region->y = 0, region->width = 8, region->height = 8;
    mark = recdsm()->callCount;
    glDrawBufferRegion(region, 20, 4, 10, 2, 99, 99);
    calls = loggedCallsOf(137, mark);
    ASSERT_EQ(calls.size(), 1u);
    // Without swap-copy the restore covers both rectangles. The remembered one spans 0 to 8 both
    // ways, and the requested one 20 to 30 across and 4 to 6 in rows, so the union starts at 0, 0
    // and is 30 wide and 8 high. With swap-copy the request goes through as 20, 4, 10, 2.
    const std::vector<uint64_t> expected =
        swapCopy ? std::vector<uint64_t>{20, row(4), 10, 2} : std::vector<uint64_t>{0, row(0), 30, 8};
    EXPECT_EQ(std::vector<uint64_t>(calls[0].args, calls[0].args + 4), expected) << int(swapCopy);
    // Without swap-copy the region now holds the requested width, 10, and not the 30 of the union.
    // With it, the region keeps its 8.
    EXPECT_EQ(region->width, swapCopy ? 8 : 10) << "the requested rectangle is remembered";
  }

  // The surface is noted before the delete, since the region must not be read afterwards. The
  // single device call expected is the one that frees this surface.
  void *last = region->surface;
  mark = recdsm()->callCount;
  glDeleteBufferRegion(region);
  calls = loggedCalls(mark);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0], recdsmWord(last));

  // A region never read has no surface: drawing and deleting it reach
  // nothing; a null region is ignored.
  auto *unread = static_cast<OglBufferRegion *>(glNewBufferRegion(0));
  mark = recdsm()->callCount;
  glDrawBufferRegion(unread, 0, 0, 4, 4, 0, 0);
  glDeleteBufferRegion(unread);
  glReadBufferRegion(nullptr, 0, 0, 4, 4);
  glDrawBufferRegion(nullptr, 0, 0, 4, 4, 0, 0);
  glDeleteBufferRegion(nullptr);
  EXPECT_EQ(recdsm()->callCount, mark);
}

TEST_F(IcdExtensions, SwapHintsClampANegativeOriginAndKeepTheSize) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  struct Case {
    GLint x, y;
    GLsizei width, height;
    uint64_t sent[4];
  } cases[] = {{-5, -7, 10, 10, {0, 0, 10, 10}}, {3, -1, 4, 5, {3, 0, 4, 5}}, {8, 9, -2, 0, {8, 9, uint64_t(-2), 0}}};
  for (const Case &c : cases) {
    const uint32_t mark = recdsm()->callCount;
    glAddSwapHintRectWIN(c.x, c.y, c.width, c.height);
    const std::vector<RecDsmCall> calls = loggedCallsOf(139, mark);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::vector<uint64_t>(calls[0].args, calls[0].args + 4), std::vector<uint64_t>(c.sent, c.sent + 4));
  }
}

} // namespace
} // namespace contexts_test
