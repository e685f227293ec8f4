// Board records, the twenty sub-driver values, the board service, and the
// OpenGL and DirectDraw sub-drivers loaded by registry name.
#include <cstring>
#include <string>

#include "boardsvc/boardsvc.h"
#include "display_fixture.h"
#include "fake_opengl_image.h"

namespace {

// Board services running, asked of the board-service image itself.
uint32_t liveServices() {
  // Loads the image just long enough to ask it, and unloads it again so that the query leaves no
  // extra reference behind. The counts mean something only if this load reaches the same image
  // instance the driver started its service in. A missing export gives 0xFFFFFFFF, before and
  // after alike, so a check for servicesBefore + 1 compares it with 0 and fails instead of passing
  // by accident.
  std::u16string name(u"" BOARDSVC_IMAGE_NAME);
  HANDLE image = EngLoadImage(reinterpret_cast<LPWSTR>(name.data()));
  auto count = reinterpret_cast<uint32_t (*)(void)>(EngFindImageProcAddress(image, "vtUtils_liveServices"));
  uint32_t live = count ? count() : 0xFFFFFFFFu;
  EngUnloadImage(image);
  return live;
}

// Fixture that holds its own load of the fake OpenGL image for the whole test. The record fake_
// points to belongs to that image, so its counters can still be read after the driver has unloaded
// or reloaded the image on its side.
class SubDriverTest : public DisplayCoreTest {
protected:
  void SetUp() override {
    DisplayCoreTest::SetUp();
    std::u16string name(u"" FAKE_OGL_IMAGE);
    image_ = EngLoadImage(reinterpret_cast<LPWSTR>(name.data()));
    ASSERT_NE(image_, nullptr);
    auto recordFn = reinterpret_cast<FakeOglRecordFn>(EngFindImageProcAddress(image_, "fakeOgl_record"));
    ASSERT_NE(recordFn, nullptr);
    // The record is cleared here because its counters would otherwise carry over from an earlier
    // test and upset exact checks such as initCalls == 1.
    fake_ = recordFn();
    *fake_ = {};
  }
  // The base goes first: it disables the devices and releases the boards while the fake image is
  // still loaded. Only then is this fixture's own reference dropped, after which fake_ must not be
  // read.
  void TearDown() override {
    DisplayCoreTest::TearDown();
    EngUnloadImage(image_);
  }
  // Changes only the registry of board 0. The driver sees the new names once enablePdev or
  // vtDrv_readSubDriverConfig runs after it.
  void useOpenGL(const char *image, const char *entry) {
    setDeviceText(0, "OpenGL.DriverName", image);
    setDeviceText(0, "OpenGL.EntryPoint", entry);
  }
  // Sends an escape with a surface that carries nothing but the device handle. The input is always
  // the one ULONG in query, while inputSize is passed on as given, so a test can claim a shorter
  // input, such as 3 bytes; a size above sizeof(ULONG) would describe memory past query.
  ULONG escape(DrvPdev *device, ULONG code, ULONG query = 0, ULONG inputSize = sizeof(ULONG)) {
    SURFOBJ surface = {};
    surface.dhpdev = vtDrv_dhpdev(device);
    return DrvEscape(&surface, code, inputSize, &query, 0, nullptr);
  }
  HANDLE image_ = nullptr;
  FakeOglRecord *fake_ = nullptr;
};

// Overlong values are cut, not refused: of 20 characters the driver name keeps 15, and of 40 the
// entry point keeps 31, each followed by its terminator. A deleted value, as for Direct3D, reads
// as an empty string.
TEST_F(DisplayCoreTest, SubDriverValuesAreReadAndNarrowed) {
  setDeviceText(0, "DirectDraw.DriverName", "abcdefghijklmnopqrst");                      // 20 characters
  setDeviceText(0, "DirectDraw.EntryPoint", "0123456789012345678901234567890123456789"); // 40
  setDeviceText(0, "Direct3D.DriverName", nullptr);
  board_.open(0);
  DrvPdev *device = enablePdev(board_, nullptr);
  ASSERT_NE(device, nullptr);
  const DrvSubDriverConfig *config = device->boardRecord->subDriverConfig;
  ASSERT_NE(config, nullptr);
  EXPECT_STREQ(config[DRV_SUB_DIRECTDRAW].DriverName, "abcdefghijklmno");
  EXPECT_STREQ(config[DRV_SUB_DIRECTDRAW].EntryPoint, "0123456789012345678901234567890");
  EXPECT_STREQ(config[DRV_SUB_OPENGL].DriverName, "tolvakrn");
  EXPECT_STREQ(config[DRV_SUB_OPENGL].EntryPoint, "kq14_init");
  EXPECT_STREQ(config[DRV_SUB_VTUTILS].DriverName, "vtutils");
  EXPECT_STREQ(config[DRV_SUB_DIRECT3D].DriverName, "");
  EXPECT_STREQ(config[DRV_SUB_DISPLAY].DriverName, ""); // read and dropped
  // A lower bound is enough, since other registry reads made while the device is enabled go out
  // under the same control code.
  uint32_t registryReads = 0;
  for (uint32_t code : board_.codes)
    registryReads += code == IOCTL_DRV_READ_REGISTRY;
  EXPECT_GE(registryReads, 20u);
}

TEST_F(DisplayCoreTest, BoardRecordIsCreatedOnceAndStartsItsServiceOnce) {
  board_.open(0);
  uint32_t servicesBefore = liveServices();
  DrvPdev *first = enablePdev(board_, nullptr);
  ASSERT_NE(first, nullptr);
  DrvBoardRecord *record = first->boardRecord;
  EXPECT_EQ(EngPoolTag(record), DRV_POOL_TAG);
  // The block points into the record that contains it, so a record cannot be copied or moved
  // without mending this pointer.
  EXPECT_EQ(record->block.modulePrivate, &record->modulePrivateStorage);
  EXPECT_NE(record->block.utilsShutdown, nullptr);
  EXPECT_EQ(liveServices(), servicesBefore + 1);
  EXPECT_NE(first->hwBlock.contextId, 0u);

  // Both devices are alive at once here. They share one record and one service, so the two counts
  // rise to 2 while liveServices() stays at one more than before, and each device gets a context
  // identifier of its own.
  DrvPdev *second = enablePdev(board_, nullptr); // a mode change: the new device first
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->boardRecord, record);
  EXPECT_EQ(liveServices(), servicesBefore + 1);
  EXPECT_EQ(record->block.deviceCount, 2u);
  EXPECT_EQ(record->block.modulePrivate->attachCount, 2u);
  EXPECT_NE(second->hwBlock.contextId, first->hwBlock.contextId);
  EXPECT_EQ(miniport_mappedRangeCount(board_.device), 4u); // the earlier mapping was given back

  disablePdev(first);
  disablePdev(second);
  // The record outlives its devices, with its board service.
  EXPECT_EQ(g_drv.boards[0], record);
  EXPECT_EQ(record->block.deviceCount, 0u);
  EXPECT_EQ(liveServices(), servicesBefore + 1);
  // Disabling the last device does not end the service; releasing the boards does. TearDown makes
  // this call again, so it has to cope with a table that holds no records.
  vtDrv_releaseBoards();
  EXPECT_EQ(liveServices(), servicesBefore);
}

TEST_F(DisplayCoreTest, FailedBoardOpenReleasesANewRecord) {
  board_.open(0);
  // The two codes fail one at a time. After either, the board slot must be null again and no range
  // may stay mapped, or the next pass would start from a half-open board.
  const uint32_t failingCodes[] = {IOCTL_DRV_BOARD_INFO, IOCTL_DRV_MAP_RANGES};
  for (uint32_t code : failingCodes) {
    miniport_failCode(board_.device, code, true);
    EXPECT_EQ(enablePdev(board_, nullptr), nullptr);
    miniport_failCode(board_.device, code, false);
    EXPECT_EQ(g_drv.boards[0], nullptr);
    EXPECT_EQ(miniport_mappedRangeCount(board_.device), 0u);
  }
  // A board whose identifier is not the driver's fails the probe.
  BoardOptions options;
  // Apart from the fields set below, the second board keeps the default options, so the identifier
  // is what makes the probe refuse it.
  board_defaultOptions(&options);
  options.pciBus = 2;
  options.pciIdentifier = 0x12345678;
  options.bar0 = 0xD0000000;
  options.bar2 = 0xD2000000;
  TestBoard other;
  other.open(1, &options);
  EXPECT_EQ(enablePdev(other, nullptr), nullptr);
  EXPECT_EQ(g_drv.boards[1], nullptr);
  other.close();
  // A failure of an existing record that a device uses leaves it as it was.
  DrvPdev *device = enablePdev(board_, nullptr);
  ASSERT_NE(device, nullptr);
  // The record now has a live device, so a failed second open must not release it or leave its
  // register window null: the first device still depends on both.
  miniport_failCode(board_.device, IOCTL_DRV_MAP_RANGES, true);
  EXPECT_EQ(enablePdev(board_, nullptr), nullptr);
  miniport_failCode(board_.device, IOCTL_DRV_MAP_RANGES, false);
  EXPECT_EQ(g_drv.boards[0], device->boardRecord);
  EXPECT_NE(device->boardRecord->block.registerWindow, nullptr);
}

// The board service is optional. When its entry cannot be found the device is still enabled, and a
// contextId of 0 together with null service pointers marks its absence.
TEST_F(DisplayCoreTest, MissingBoardServiceLeavesTheBoardOpen) {
  setDeviceText(0, "VtUtils.EntryPoint", "noSuchEntry");
  board_.open(0);
  DrvPdev *device = enablePdev(board_, nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->boardRecord->block.utilsShutdown, nullptr);
  EXPECT_EQ(device->hwBlock.contextId, 0u);
  EXPECT_EQ(device->boardRecord->block.modulePrivate->service.serviceObject, nullptr);
}

TEST_F(SubDriverTest, FailingOpenGLSubDriversUnloadCleanly) {
  const struct {
    const char *image, *entry;
    uint32_t refusals;
  } cases[] = {
      {"no_such_image", "fakeOgl_init", 0}, // image missing
      {"fake_ogl", "noSuchEntry", 0},       // entry missing
  };
  board_.open(0);
  for (const auto &c : cases) {
    useOpenGL(c.image, c.entry);
    DrvPdev *device = enablePdev(board_, nullptr);
    ASSERT_NE(device, nullptr);
    // Counted after the device is enabled, so an image loaded for the board service is already
    // included and only what the OpenGL attempt leaves behind can change the number.
    ULONG images = eng_liveObjects(ENG_OBJ_IMAGE);
    EXPECT_EQ(DrvDescribePixelFormat(vtDrv_dhpdev(device), 1, 0, nullptr), 0);
    EXPECT_EQ(escape(device, 4352), 0u);
    EXPECT_EQ(device->boardRecord->openGLImage, nullptr) << c.image;
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_IMAGE), images);
    EXPECT_EQ(fake_->initCalls, 0u);
    disablePdev(device);
  }
  // An entry that refuses keeps its image; the table stays empty.
  useOpenGL("fake_ogl", "fakeOgl_refuse");
  // Here the entry is found and runs but reports failure. The kept image marks the attempt as
  // made: the second escape returns 0 without calling the entry again, so refuseCalls stays at 1.
  DrvPdev *device = enablePdev(board_, nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(escape(device, 4352), 0u);
  EXPECT_EQ(fake_->refuseCalls, 1u);
  EXPECT_NE(device->boardRecord->openGLImage, nullptr);
  EXPECT_EQ(g_drv.oglTable.escape, nullptr);
  EXPECT_EQ(escape(device, 4352), 0u);
  EXPECT_EQ(fake_->refuseCalls, 1u); // loaded once
}

TEST_F(SubDriverTest, EscapesReachTheOpenGLSubDriver) {
  useOpenGL("fake_ogl", "fakeOgl_init");
  board_.open(0);
  DrvPdev *device = enablePdev(board_, nullptr);
  ASSERT_NE(device, nullptr);
  // Nothing has called for OpenGL before this escape, so it both loads the sub-driver and is
  // passed on to it.
  EXPECT_EQ(escape(device, 4352), FAKE_OGL_ESCAPE_ANSWER);
  EXPECT_EQ(fake_->initCalls, 1u);
  EXPECT_EQ(fake_->lastBoard, device->boardRecord);
  EXPECT_TRUE(fake_->readRegistry);
  EXPECT_EQ(fake_->lastEscape, 4352u);

  // QUERYESCSUPPORT for the reload: answered here with a whole code, passed on otherwise.
  EXPECT_EQ(escape(device, ENG_QUERYESCSUPPORT, ESC_RELOAD_OPENGL, 4), 1u);
  // Still 1, because the driver answered the query itself. With 3 bytes the input is too short to
  // hold a code, so the next query goes to the sub-driver, as does one for 4352.
  EXPECT_EQ(fake_->escapeCalls, 1u);
  EXPECT_EQ(escape(device, ENG_QUERYESCSUPPORT, ESC_RELOAD_OPENGL, 3), FAKE_OGL_ESCAPE_ANSWER);
  EXPECT_EQ(fake_->lastEscapeInputSize, 3u);
  EXPECT_EQ(escape(device, ENG_QUERYESCSUPPORT, 4352, 4), FAKE_OGL_ESCAPE_ANSWER);

  EXPECT_EQ(DrvDescribePixelFormat(vtDrv_dhpdev(device), 3, 40, nullptr), 1003);
  // The surface has no device handle. Both calls still arrive, because the escapes above have
  // already loaded the sub-driver and filled the table.
  SURFOBJ surface = {};
  EXPECT_TRUE(DrvSetPixelFormat(&surface, 1, nullptr));
  EXPECT_TRUE(DrvSwapBuffers(&surface, nullptr));
  EXPECT_EQ(fake_->setFormatCalls, 1u);
  EXPECT_EQ(fake_->swapCalls, 1u);
}

TEST_F(SubDriverTest, ReloadReplacesTheImageUnlessItIsInUse) {
  useOpenGL("fake_ogl", "fakeOgl_init");
  board_.open(0);
  DrvPdev *device = enablePdev(board_, nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(escape(device, ESC_RELOAD_OPENGL), 1u);
  EXPECT_EQ(fake_->initCalls, 2u); // loaded for the escape, then again for the reload

  // The counts are set by hand to stand for open windows and contexts. Each is put back to 0
  // before the other is tried, which shows that either alone blocks the reload; initCalls staying
  // at 2 shows that no reload was started.
  DrvModulePrivate &mp = *device->boardRecord->block.modulePrivate;
  mp.windowCount = 1;
  EXPECT_EQ(escape(device, ESC_RELOAD_OPENGL), 0u);
  mp.windowCount = 0;
  mp.kernelContextCount = 2;
  EXPECT_EQ(escape(device, ESC_RELOAD_OPENGL), 0u);
  mp.kernelContextCount = 0;
  EXPECT_EQ(fake_->initCalls, 2u);

  // A reload whose new image cannot start leaves nothing to call.
  useOpenGL("no_such_image", "fakeOgl_init");
  // The record keeps the names from its last read, so without this call the reload would load
  // fake_ogl again. The escape then returns 1 even though no image could be loaded: the answer
  // does not promise a working sub-driver.
  vtDrv_readSubDriverConfig(device->boardRecord, board_.handle);
  EXPECT_EQ(escape(device, ESC_RELOAD_OPENGL), 1u);
  EXPECT_EQ(device->boardRecord->openGLImage, nullptr);
  EXPECT_EQ(g_drv.oglTable.escape, nullptr);
  EXPECT_EQ(escape(device, 4352), 0u);
}

TEST_F(SubDriverTest, EachBoardStartsTheSubDriverWithItsOwnRecord) {
  useOpenGL("fake_ogl", "fakeOgl_init");
  board_.open(0);
  BoardOptions options;
  board_defaultOptions(&options);
  options.pciBus = 3;
  options.bar0 = 0xC0000000;
  options.bar2 = 0xC2000000;
  setDeviceText(1, "OpenGL.DriverName", "fake_ogl");
  setDeviceText(1, "OpenGL.EntryPoint", "fakeOgl_init");
  TestBoard second;
  second.open(1, &options);
  DrvPdev *first = enablePdev(board_, nullptr);
  DrvPdev *other = enablePdev(second, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(first->boardRecord, other->boardRecord);

  // Each board's first escape runs the init entry with that board's record, taking initCalls from
  // 1 to 2. Going back to the first board adds no third call, and lastDevice shows that the device
  // handle passed with the call tells the boards apart.
  EXPECT_EQ(escape(first, 4352), FAKE_OGL_ESCAPE_ANSWER);
  EXPECT_EQ(fake_->lastBoard, first->boardRecord);
  EXPECT_EQ(escape(other, 4352), FAKE_OGL_ESCAPE_ANSWER);
  EXPECT_EQ(fake_->initCalls, 2u);
  EXPECT_EQ(fake_->lastBoard, other->boardRecord);
  EXPECT_EQ(escape(first, 4352), FAKE_OGL_ESCAPE_ANSWER); // the same table serves the first board
  EXPECT_EQ(fake_->initCalls, 2u);
  EXPECT_EQ(fake_->lastDevice, vtDrv_dhpdev(first));

  // The record is fetched while the device still exists, since it is needed after disablePdev. The
  // board is closed before second.close() because TearDown closes only board_, and the mapped
  // ranges can be counted only while the miniport device is open.
  DrvBoardRecord *otherRecord = other->boardRecord;
  disablePdev(other);
  vtDrv_closeBoard(otherRecord);
  EXPECT_EQ(g_drv.boards[1], nullptr);
  EXPECT_EQ(miniport_mappedRangeCount(second.device), 0u);
  second.close();
}

TEST_F(DisplayCoreTest, DirectDrawLoadsByNameAndGivesUpTheImageWhenDisabled) {
  board_.open(0);
  DrvPdev *device = enablePdev(board_, nullptr);
  ASSERT_NE(device, nullptr);
  ULONG images = eng_liveObjects(ENG_OBJ_IMAGE);
  DWORD heaps = 0, fourCCs = 0;
  // Asking for the information already loads the image, one more than before; enabling then sets
  // bit 0 of directDrawActive, and disabling clears the bit and drops the image.
  EXPECT_TRUE(DrvGetDirectDrawInfo(vtDrv_dhpdev(device), nullptr, &heaps, nullptr, &fourCCs, nullptr));
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_IMAGE), images + 1);
  EXPECT_TRUE(DrvEnableDirectDraw(vtDrv_dhpdev(device), nullptr, nullptr, nullptr));
  EXPECT_EQ(device->boardRecord->directDrawActive & 1, 1u);
  DrvDisableDirectDraw(vtDrv_dhpdev(device));
  EXPECT_EQ(device->boardRecord->directDrawActive & 1, 0u);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_IMAGE), images);

  setDeviceText(0, "DirectDraw.EntryPoint", "noSuchEntry");
  vtDrv_readSubDriverConfig(device->boardRecord, board_.handle);
  // The image itself loads this time but the entry is missing, so the call fails and the count
  // must return to its earlier value.
  EXPECT_FALSE(DrvGetDirectDrawInfo(vtDrv_dhpdev(device), nullptr, &heaps, nullptr, &fourCCs, nullptr));
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_IMAGE), images);
}

} // namespace
