// The escape wrappers' records and result tables, on a recording route.
#include <gtest/gtest.h>

#include "escape_route.h"
#include "escape_wrappers.h"
#include "ogl_escape.h"

namespace {

// Calls each escape wrapper while an EscapeRoute stands in for the kernel, then checks both what
// was sent and what the wrapper made of the answer. The route is scripted first (result,
// writeOutput, outputWord), the wrapper is called, and the recorded escape is examined. Helpers
// decode the command header and check that exactly one escape went out on a released desktop
// context. A route is in force only while its object lives, so most cases build a fresh one.
OglCmdHeader headerOf(const RecordedEscape &e) {
  OglCmdHeader header{};
  EXPECT_EQ(e.input.size(), sizeof header);
  std::memcpy(&header, e.input.data(), std::min(e.input.size(), sizeof header));
  return header;
}

// Each wrapper sends one escape on a desktop window's context that is gone
// again when it returns.
void expectOneDesktopEscape(const EscapeRoute &route) {
  // Stops before escapes[0] is read if nothing was sent. ASSERT leaves only the function it stands
  // in, which has to return void.
  ASSERT_EQ(route.escapes.size(), 1u);
  EXPECT_EQ(route.escapes[0].window, GetDesktopWindow());
  EXPECT_FALSE(win32_isValidDC(route.escapes[0].dc)) << "the device context was not released";
}

} // namespace

TEST(EscapeWrappers, HeaderOnlyCommandsCarryTheSubCommandAndZeros) {
  const struct {
    // A plain function pointer, so the wrapper with an unsigned result is adapted by a lambda that
    // captures nothing and casts to int.
    int (*send)();
    uint32_t subCommand;
    int outputSize;
  } cases[] = {
      {ApplyColorSettings, 31, 0},
      {ApplyStereoSettings, 35, 0},
      {[] { return int(QueryTextureMemory()); }, 62, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.subCommand);
    EscapeRoute route;
    c.send();
    expectOneDesktopEscape(route);
    EXPECT_EQ(route.escapes[0].escape, 4352);
    EXPECT_EQ(route.escapes[0].outputSize, c.outputSize);
    const OglCmdHeader header = headerOf(route.escapes[0]);
    EXPECT_EQ(header.subCommand, c.subCommand);
    EXPECT_EQ(header.flags, 0u);
    EXPECT_EQ(header.windowObject, 0u);
    EXPECT_EQ(header.reserved, 0u);
    EXPECT_EQ(header.contextHandle, 0u);
  }
}

TEST(EscapeWrappers, ApplyWrappersReturnTheEscapesResultUnchanged) {
  for (int answer : {1, 0, -1, OGL_ESCAPE_BUSY}) {
    EscapeRoute route;
    route.result = answer;
    EXPECT_EQ(ApplyColorSettings(), answer);
    EXPECT_EQ(ApplyStereoSettings(), answer);
  }
}

TEST(EscapeWrappers, TextureMemoryIsTheBankCountOnlyWhenTheEscapeSucceeds) {
  // The fourth row is the telling one: the route writes 2 but reports 0, and the wrapper must
  // still return 0. The busy and -1 rows write nothing, so any other result would come from an
  // unset output word.
  const struct {
    int result;
    bool writes;
    uint32_t word;
    uint32_t expected;
  } cases[] = {
      {1, true, 2, 2}, {1, true, 1, 1}, {1, true, 0, 0},
      {0, true, 2, 0},                  // failed: the word is not looked at
      {OGL_ESCAPE_BUSY, false, 0, 0},   // busy: nothing written, the preset 0
      {-1, false, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.result);
    EscapeRoute route;
    route.result = c.result;
    route.writeOutput = c.writes;
    route.outputWord = c.word;
    EXPECT_EQ(QueryTextureMemory(), c.expected);
  }
}

TEST(EscapeWrappers, FourChipBoardReadsTheModelWordAtOffsetZero) {
  // Needs both a successful result and one exact word: the same word with result 0 gives FALSE,
  // and so does a different word with result 1.
  const struct {
    int result;
    bool writes;
    uint32_t word;
    BOOL expected;
  } cases[] = {
      {1, true, 0x49443D4Du, TRUE},
      {1, true, 0x49443D36u, FALSE},
      {0, true, 0x49443D4Du, FALSE},
      {OGL_ESCAPE_BUSY, false, 0, FALSE},
      {-1, false, 0, FALSE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    EscapeRoute route;
    route.result = c.result;
    route.writeOutput = c.writes;
    route.outputWord = c.word;
    EXPECT_EQ(IsFourChipBoard(), c.expected);
    expectOneDesktopEscape(route);
    EXPECT_EQ(route.escapes[0].escape, 17001);
    EXPECT_EQ(route.escapes[0].input, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(route.escapes[0].outputSize, 4);
  }
}

TEST(EscapeWrappers, ReloadSendsItsEscapeWithoutRecords) {
  EscapeRoute route;
  EXPECT_EQ(ReloadKernelDriver(), 1);
  expectOneDesktopEscape(route);
  EXPECT_EQ(route.escapes[0].escape, 17010);
  EXPECT_TRUE(route.escapes[0].input.empty());
  EXPECT_EQ(route.escapes[0].outputSize, 0);
}

TEST(EscapeWrappers, WithoutAKernelRouteEverythingFailsQuietly) {
  // A route whose function pointers are all null. Setting it returns the route that was in force,
  // which is kept so that it can be put back.
  const Win32KernelRoute none{};
  const Win32KernelRoute previous = win32_setKernelRoute(&none);
  EXPECT_EQ(ApplyColorSettings(), 0);
  EXPECT_EQ(QueryTextureMemory(), 0u);
  EXPECT_FALSE(IsFourChipBoard());
  // Restored by hand, as no EscapeRoute does it here. The checks above are EXPECT and not ASSERT,
  // so a failure still reaches this call and later tests keep their route.
  win32_setKernelRoute(&previous);
}

TEST(EscapeWrappers, OnlyARefusalAnswerCountsAsStereoRefused) {
  // The test is for exactly 1, not for any non-zero or positive answer: 2 and -1 do not count.
  EXPECT_TRUE(StereoSyncRefused(1));
  for (int answer : {0, -1, 2, OGL_ESCAPE_BUSY})
    EXPECT_FALSE(StereoSyncRefused(answer)) << answer;
}
