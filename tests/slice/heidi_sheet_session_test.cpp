// The main program's whole run with the properties sheet applied before the
// windows open and the HEIDI window beside the OpenGL ones, on the booted
// workstation and a private copy of the registry: the sheet's registry
// values and escapes take effect, the monitor shows the windows through
// the gamma ramp, the HEIDI scene's colours land in its window, and every
// count, texture objects by process included, comes back.
#include <cmath>
#include <functional>

#include "demo_session.h"
#include "demo_sheet.h"
#include "slice_fixture.h"

namespace {

constexpr const char *kDriverConfig = "Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig";

// A driver setting as the sheet left it: text, or a DWORD as decimal text.
std::string driverSetting(const char *name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDriverConfig, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  BYTE data[256] = {};
  DWORD type = 0, size = sizeof data - 1;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "(missing)";
  if (type == REG_DWORD) {
    DWORD value = 0;
    std::memcpy(&value, data, sizeof value);
    return std::to_string(value);
  }
  return reinterpret_cast<const char *>(data);
}

// A channel through the kernel module's true-colour ramp for a gamma.
uint32_t throughRamp(uint32_t channel, double gamma) {
  return uint32_t(255.0 * std::pow(channel / 255.0, 1.0 / gamma));
}

size_t countOf(const SheetReport &report, const std::string &escape, int result) {
  size_t n = 0;
  for (const SheetEscape &e : report.escapes) n += e.name == escape && e.result == result;
  return n;
}

class HeidiSheetSession : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(workstation_boot(&ws, &error)) << error;
    workstation_forcePipeline(false);
    ASSERT_TRUE(demo_loadHeidiScene(demo_heidiScenePath(DemoOptions{}), &heidi, &error)) << error;
    options.frames = 2;
    options.windowWidth = 96;
    options.windowHeight = 72;
  }
  void TearDown() override {
    workstation_shutdown(&ws);
    workstation_forcePipeline(false);
  }
  // The session with the HEIDI window; the screen as the monitor shows it
  // while every window is open.
  void run() {
    std::string error;
    const auto look = [&](const std::vector<HWND> &) {
      screen = demo_screenPixels(ws);
      if (whileShown)
        whileShown();
    };
    ASSERT_TRUE(demo_runSession(&ws, options, *demo_findScene("complete"), &session, look, &error, &heidi)) << error;
  }
  // A pixel of the HEIDI window in its device coordinates (origin at the
  // window's lower left).
  uint32_t heidiPixel(int x, int y) const {
    const RECT &w = session.heidi.window;
    return screen[size_t(w.bottom - 1 - y) * ws.screenWidth + size_t(w.left + x)] & 0xFFFFFF;
  }

  lark_test::TempRegistry registry; // before the boot: the sheet writes here
  Workstation ws;
  DemoOptions options;
  HeidiScene heidi;
  DemoSession session;
  std::vector<uint32_t> screen;
  // Runs with the screen, while the windows still show (a window that is
  // gone leaves nothing in any buffer).
  std::function<void()> whileShown;
};

TEST_F(HeidiSheetSession, TheHeidiWindowShowsItsSceneBesideTheOpenGLWindowAndEveryCountComesBack) {
  run();
  const DemoHeidiResult &h = session.heidi;
  ASSERT_TRUE(h.deviceMade) << h.error;
  EXPECT_EQ(h.pid, kDemoFirstPid + 1);
  EXPECT_EQ(h.counts.actions, 12);
  EXPECT_EQ(h.counts.swaps, 1);
  EXPECT_EQ(h.fallbacks, 0u);
  EXPECT_GT(h.vertices, 0u);
  EXPECT_TRUE(h.ended);
  EXPECT_EQ(h.escapes.contextsCreated, 2u) << "the probe's on the desktop and the window's";
  EXPECT_EQ(h.escapes.contextsDeleted, 2u);
  const RECT gl = session.processes[0].window;
  EXPECT_TRUE(h.window.left >= gl.right || h.window.top >= gl.bottom) << "beside the OpenGL window";
  EXPECT_EQ(h.window.right - h.window.left, 200);
  EXPECT_EQ(h.window.bottom - h.window.top, 150);
  ASSERT_LE(h.window.right, LONG(ws.screenWidth));
  ASSERT_LE(h.window.bottom, LONG(ws.screenHeight));

  // Identity ramp: the scene's own colours.
  EXPECT_EQ(heidiPixel(5, 5), 0xE8E4D8u) << "the background rectangle";
  EXPECT_EQ(heidiPixel(50, 25), 0x808080u) << "the grey floor strip";
  EXPECT_EQ(heidiPixel(24, 55), 0xFF0000u);
  EXPECT_EQ(heidiPixel(56, 85), 0x00FF00u);
  EXPECT_EQ(heidiPixel(150, 60), 0u) << "a dot";
  EXPECT_NE(heidiPixel(137, 17), heidiPixel(152, 17)) << "the checker texture";
  // The OpenGL window still shows its scene's clear colour at a corner.
  EXPECT_NE(screen[size_t(gl.top + 1) * ws.screenWidth + size_t(gl.left + 1)] & 0xFFFFFF, heidiPixel(5, 5));

  // The HEIDI process's windows and context are in the drawing column (the
  // desktop its probe drew on stays tracked until the process ends), its
  // texture object under its own process id, and all of it goes again.
  EXPECT_EQ(session.drawing.windowObjects, session.before.windowObjects + 3);
  EXPECT_EQ(session.drawing.windowIds, session.before.windowIds + 3);
  EXPECT_EQ(session.drawing.kernelContexts, session.before.kernelContexts + 2);
  ASSERT_EQ(session.drawing.texturesByProcess.count(h.pid), 1u);
  EXPECT_EQ(session.drawing.texturesByProcess.at(h.pid), 1u);
  // The complete scene's textured cube holds one more, under the OpenGL
  // process's id.
  uint64_t perProcess = 0;
  for (const auto &[pid, count] : session.drawing.texturesByProcess) perProcess += count;
  EXPECT_EQ(session.drawing.textureObjects, perProcess);
  EXPECT_EQ(session.drawing.texturesByProcess.size(), 2u);
  EXPECT_TRUE(session.before.texturesByProcess.empty());
  EXPECT_EQ(session.after, session.before);
}

TEST_F(HeidiSheetSession, TheSheetsSettingsAndEscapesTakeEffectAndTheRampChangesTheScreen) {
  options.config = "Fast Swaps";
  options.gamma = "1.8,2,2.25";
  DemoSheetResult sheet;
  std::string error;
  ASSERT_TRUE(demo_applySheet(options, &sheet, &error)) << error;

  // The registry values, read back.
  EXPECT_EQ(driverSetting("Config"), "Fast Swaps");
  EXPECT_EQ(driverSetting("FastBufferSwaps"), "TRUE");
  EXPECT_EQ(driverSetting("QUAD_STRIP_AS_TRI_STRIP"), "TRUE");
  EXPECT_EQ(driverSetting("GammaRed"), "180");
  EXPECT_EQ(driverSetting("GammaGreen"), "200");
  EXPECT_EQ(driverSetting("GammaBlue"), "225");
  EXPECT_EQ(driverSetting("LockSliders"), "FALSE");
  EXPECT_GE(demo_valuesWritten(sheet.config.report), 3u);
  EXPECT_EQ(demo_valuesWritten(sheet.gamma.report), 4u);
  // The escapes, answered by the kernel module.
  EXPECT_GE(countOf(sheet.config.report, "OGLCMD_APPLY_COLOR_SETTINGS", 1), 1u);
  EXPECT_EQ(countOf(sheet.config.report, "OGLCMD_APPLY_STEREO_SETTINGS", 0), 1u);
  EXPECT_GE(countOf(sheet.gamma.report, "OGLCMD_APPLY_COLOR_SETTINGS", 1), 1u);

  // The monitor shows the HEIDI window's grey through the loaded ramp, a
  // gamma per channel, while the colour buffer keeps the scene's grey.
  uint32_t stored[2] = {};
  whileShown = [&] {
    const RECT &w = session.heidi.window;
    for (int b = 0; b < 2; ++b)
      stored[b] = board_pixel(ws.board, b ? BOARD_PLANE_COLOR1 : BOARD_PLANE_COLOR0, w.left + 50, w.bottom - 1 - 25);
  };
  run();
  ASSERT_TRUE(session.heidi.deviceMade) << session.heidi.error;
  const uint32_t grey = heidiPixel(50, 25);
  EXPECT_EQ(grey >> 16, throughRamp(0x80, 1.8));
  EXPECT_EQ((grey >> 8) & 0xFF, throughRamp(0x80, 2.0));
  EXPECT_EQ(grey & 0xFF, throughRamp(0x80, 2.25));
  EXPECT_EQ(heidiPixel(24, 55), 0xFF0000u) << "full red stays full";
  EXPECT_EQ(heidiPixel(150, 60), 0u) << "black stays black";
  const uint32_t front = stored[0] == 0x808080u ? stored[0] : stored[1];
  EXPECT_EQ(front & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(session.after, session.before);
}

TEST_F(HeidiSheetSession, AConfigurationTheSheetDoesNotOfferIsReported) {
  options.config = "Nowhere";
  const std::string gammaBefore = driverSetting("GammaRed"), configBefore = driverSetting("Config");
  DemoSheetResult sheet;
  std::string error;
  EXPECT_FALSE(demo_applySheet(options, &sheet, &error));
  EXPECT_EQ(error, "the registry holds no configuration \"Nowhere\"; its configurations: \"*Compatibility Mode\", "
                   "\"Fast Swaps\", \"Stereo\"");
  // Refused before the sheet opens: neither step is played, so the gamma
  // is not written either.
  EXPECT_FALSE(sheet.config.played);
  EXPECT_FALSE(sheet.gamma.played);
  EXPECT_EQ(driverSetting("GammaRed"), gammaBefore);
  EXPECT_EQ(driverSetting("Config"), configBefore);
}

} // namespace
