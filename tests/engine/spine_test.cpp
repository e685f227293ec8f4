// The kernel side booted the default way (display driver, miniport, board
// service and kernel module by their registry names), reached from the user
// side only through the window system's escape.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/boot.h"
#include "support/temp_registry.h"

namespace {

// Boots the engine with no explicit configuration over a temporary registry, then checks it from
// the user side through a screen DC and escapes. The registry member is constructed before SetUp
// and destroyed after TearDown, so it outlasts the boot and the shutdown. Locked surfaces are
// compared with a count taken before booting, whereas window and driver objects must drop to zero.
class EngineSpine : public ::testing::Test {
protected:
  void SetUp() override {
    baseline = eng_liveObjects(ENG_OBJ_LOCKED_SURFACE);
    ASSERT_TRUE(eng_boot(nullptr));
    dc = GetDC(nullptr);
  }
  void TearDown() override {
    ReleaseDC(nullptr, dc);
    eng_shutdown();
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_LOCKED_SURFACE), baseline);
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_WNDOBJ), 0u);
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_DRIVEROBJ), 0u);
  }
  int queryEscape(ULONG escape) {
    // QUERYESCSUPPORT takes the number of the escape in question as its input data; the result is
    // the driver's answer.
    return ExtEscape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), 0, nullptr);
  }
  lark_test::TempRegistry registry;
  ULONG baseline = 0;
  HDC dc = nullptr;
};

TEST_F(EngineSpine, BootsAtTheRegistrysModeOnTheDisplayDriversSurface) {
  const EngDevice *device = eng_device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->gdiInfo.ulHorzRes, 1024u);
  EXPECT_EQ(device->gdiInfo.ulVertRes, 768u);
  EXPECT_EQ(device->gdiInfo.cBitsPixel, 32u);
  ASSERT_NE(device->surface, nullptr);
  EXPECT_EQ(device->surface->iType, STYPE_DEVICE);
  EXPECT_EQ(device->surface->dhpdev, device->dhpdev);
  EXPECT_EQ(device->surface->sizlBitmap.cx, 1024);
  RECT desktop;
  ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &desktop));
  EXPECT_EQ(desktop.right, 1024);
  EXPECT_EQ(desktop.bottom, 768);
}

TEST_F(EngineSpine, EscapesReachTheKernelModuleThroughTheDisplayDriver) {
  struct Case {
    ULONG escape;
    // 17005 has to be answered 0 between supported neighbours, so a driver that says yes to
    // everything fails.
    int answer;
  } cases[] = {{4352, 1}, {4353, 1}, {4354, 1}, {17001, 1}, {17004, 1}, {17005, 0}, {17010, 1}};
  for (const Case &c : cases)
    EXPECT_EQ(queryEscape(c.escape), c.answer) << c.escape;
  // The runtime's question: which client driver? The display driver's name.
  ULONG query = 0;
  // Filled with 0xCC so that bytes the driver leaves unwritten cannot pass for zeros.
  std::vector<unsigned char> out(532, 0xCC);
  ASSERT_EQ(ExtEscape(dc, 4353, sizeof query, reinterpret_cast<LPCSTR>(&query), static_cast<int>(out.size()),
                      reinterpret_cast<LPSTR>(out.data())),
            1);
  ULONG head[2];
  std::memcpy(head, out.data(), sizeof head);
  EXPECT_EQ(head[0], 2u);
  EXPECT_EQ(head[1], 1u);
  std::u16string name(8, u'\0');
  // The name follows the two ULONGs at offset 8: eight UTF-16 units, 16 bytes.
  std::memcpy(name.data(), out.data() + 8, 16);
  EXPECT_EQ(name, u"tolvadrv");
}

TEST_F(EngineSpine, AModeChangeAndARebootBringTheDeviceBack) {
  DEVMODEW dm;
  eng_makeDevmode(&dm, 1280, 1024, 8, 60);
  ASSERT_TRUE(eng_setMode(&dm));
  // The device is fetched anew after each change instead of keeping a pointer across it.
  EXPECT_EQ(eng_device()->gdiInfo.ulHorzRes, 1280u);
  EXPECT_EQ(eng_device()->gdiInfo.cBitsPixel, 8u);
  EXPECT_EQ(queryEscape(4353), 1);
  eng_shutdown();
  ASSERT_TRUE(eng_boot(nullptr));
  // Back to 1024, not 1280: the mode set above does not survive the reboot. TearDown then shuts
  // down this second boot.
  EXPECT_EQ(eng_device()->gdiInfo.ulHorzRes, 1024u);
  EXPECT_EQ(queryEscape(4353), 1);
}

} // namespace
