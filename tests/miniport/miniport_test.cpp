// The miniport's control codes over a board and a registry of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drv_board.h"
#include "miniport/miniport.h"
#include "support/temp_registry.h"

namespace {

// Sends control codes to a simulated miniport device and checks status, returned bytes and board
// state. The fixture installs this registry text before it opens device 0, because the device
// builds its board from the values under Device0. Requests then pass through call() into
// miniport_ioControl, with small helpers packing the registry and OpenGL setting requests. Device
// and board live for one test and are closed after it, which frees device number 0 for the next.
const char kRegistry[] = R"(REGEDIT4

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\VtLumoraQL\Device0]
"OpenGL.DriverName"="tolvakrn.sys"
"OpenGL.EntryPoint"="kq14_init_and_a_name_forty_chars_long_xy"
"Display.ConfigFlags.DI"=hex:01,02,03
"Count"=dword:00000010
"Board.IdWord"=dword:49443d36
"Board.PciIdentifier"=dword:12345678
"Board.PciBus"=dword:00000003

[HKEY_CURRENT_USER\Software\Vantrel\VtLumoraQL\OpenGL\DriverConfig]
"ColorRecovery"="FALSE"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\VtLumoraQL\OpenGL\DriverConfig]
"ColorRecovery"="TRUE"
"GammaRed"=dword:000000c8
)";

class MiniportTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Board number 0 and no board supplied, so miniport_open creates one from the registry.
    MiniportOptions o{0, nullptr};
    device = miniport_open(&o);
    // A fatal failure here makes gtest skip the test body, so the tests use device and board
    // without checking them.
    ASSERT_NE(device, nullptr);
    board = miniport_board(device);
  }
  void TearDown() override { miniport_close(device); }

  uint32_t call(uint32_t code, const void *in, uint32_t inSize, void *out, uint32_t outSize, uint32_t *returned = nullptr) {
    return miniport_ioControl(device, code, in, inSize, out, outSize, returned);
  }
  // A DrvRegValueRequest for name, followed by data for a write.
  static std::vector<uint8_t> request(const std::string &name, const std::vector<uint8_t> &data = {}) {
    // The name length counts characters including the NUL, the data length counts bytes: "Count"
    // with four data bytes gives 6 and 4.
    DrvRegValueRequest head{uint32_t(name.size() + 1), uint32_t(data.size())};
    // The vector starts zeroed, which supplies the terminating NUL and the high byte of each
    // character. For "Count" the name takes 2 * 6 = 12 bytes.
    std::vector<uint8_t> bytes(sizeof(head) + 2 * head.nameLength + data.size());
    std::memcpy(bytes.data(), &head, sizeof(head));
    // Widens to little-endian UTF-16 by writing the low bytes only, so names must be plain ASCII.
    for (size_t i = 0; i < name.size(); i++) bytes[sizeof(head) + 2 * i] = uint8_t(name[i]);
    if (!data.empty()) std::memcpy(bytes.data() + sizeof(head) + 2 * head.nameLength, data.data(), data.size());
    return bytes;
  }
  uint32_t readValue(const std::string &name, void *out, uint32_t size, uint32_t *returned) {
    std::vector<uint8_t> in = request(name);
    return call(IOCTL_DRV_READ_REGISTRY, in.data(), uint32_t(in.size()), out, size, returned);
  }
  // The destination travels as a pointer inside the request, so the control call itself gets no
  // output buffer.
  uint32_t readSetting(const char *subkey, const char *name, void *buffer, uint32_t size) {
    DrvOglSettingRequest in{subkey, name, buffer, size};
    return call(IOCTL_DRV_READ_OPENGL_SETTING, &in, sizeof(in), nullptr, 0);
  }

  // As a member it is constructed before SetUp opens the device and destroyed after TearDown has
  // closed it, so the keys exist for the device's whole life.
  lark_test::TempRegistry registry{kRegistry};
  MiniportDevice *device = nullptr;
  Board *board = nullptr;
};

// Copies instead of casting because the byte buffers need not be aligned for char16_t. An odd last
// byte is dropped: a count of 5 gives two characters from four bytes.
std::u16string wide(const void *bytes, size_t count) {
  std::u16string s(count / 2, u'\0');
  std::memcpy(s.data(), bytes, count & ~size_t(1));
  return s;
}

TEST_F(MiniportTest, BoardComesFromTheRegistryAndAnswersItsInformation) {
  DrvBoardInfo info;
  uint32_t returned = 0;
  ASSERT_EQ(call(IOCTL_DRV_BOARD_INFO, nullptr, 0, &info, sizeof(info), &returned), MINIPORT_OK);
  EXPECT_EQ(returned, sizeof(info));
  EXPECT_EQ(info.boardNumber, 0);
  EXPECT_EQ(info.pciBus, 3);
  EXPECT_EQ(info.pciDevice, 0);
  // The information word is the value of Board.PciIdentifier.
  EXPECT_EQ(info.infoWord, 0x12345678u);
  EXPECT_EQ(call(IOCTL_DRV_BOARD_INFO, nullptr, 0, &info, sizeof(info) - 1), MINIPORT_ERROR_INSUFFICIENT_BUFFER);
  // The board behind it: model word and PCI identifier from the registry.
  EXPECT_EQ(board_peek(board, 0), BOARD_ID_WORD_SIX_CHIP);
  // PCI configuration address: bit 31 enables the cycle and the bus number starts at bit 16, so
  // bus 3, device 0, register 0 is 0x80030000. It must be written before the data port 0xCFC is
  // read, as it selects what that read returns.
  WRITE_PORT_ULONG(0xCF8, 0x80000000u | 3u << 16);
  EXPECT_EQ(READ_PORT_ULONG(0xCFC), 0x12345678u);
}

TEST_F(MiniportTest, DeviceNumbersAreSingleAndBounded) {
  // Number 0 is held by the fixture's device, and DRV_MAX_BOARDS is already out of range. Both
  // opens must return null and leave the first device registered.
  MiniportOptions again{0, nullptr}, beyond{DRV_MAX_BOARDS, nullptr};
  EXPECT_EQ(miniport_open(&again), nullptr);
  EXPECT_EQ(miniport_open(&beyond), nullptr);
  EXPECT_EQ(miniport_byBoardNumber(0), device);
  // A device over a board it was given leaves the board alone on close.
  BoardOptions o;
  board_defaultOptions(&o);
  // A bus other than the fixture board's 3, so that the lookup by location below can only mean
  // this board.
  o.pciBus = 9;
  o.bar0 = 0x80000000;
  o.bar2 = 0x82000000;
  Board *own = board_create(&o);
  ASSERT_NE(own, nullptr);
  MiniportOptions given{1, own};
  MiniportDevice *second = miniport_open(&given);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(miniport_board(second), own);
  miniport_close(second);
  EXPECT_EQ(board_byPciLocation(9, 0), own);
  // The test created this board and still owns it after the device is closed.
  board_destroy(own);
}

TEST_F(MiniportTest, ModeCountAndWholeRowsOfTheModeList) {
  MiniportModeCount count{};
  ASSERT_EQ(call(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &count, sizeof(count)), MINIPORT_OK);
  EXPECT_EQ(count.modeCount, 10u);
  // The caller sizes its buffer from this reply: modeCount rows of modeEntryBytes each.
  EXPECT_EQ(count.modeEntryBytes, sizeof(DrvModeEntry));
  std::vector<DrvModeEntry> modes(count.modeCount);
  uint32_t bytes = uint32_t(modes.size() * sizeof(DrvModeEntry)), returned = 0;
  // One byte short of ten rows fails the whole call; the list is not cut to the nine rows that
  // would fit.
  EXPECT_EQ(call(IOCTL_DRV_MODE_LIST, nullptr, 0, modes.data(), bytes - 1), MINIPORT_ERROR_INSUFFICIENT_BUFFER);
  ASSERT_EQ(call(IOCTL_DRV_MODE_LIST, nullptr, 0, modes.data(), bytes, &returned), MINIPORT_OK);
  EXPECT_EQ(returned, bytes);
  EXPECT_EQ(modes[2].screenWidth, 1024);
  EXPECT_EQ(modes[2].refreshRates[1], 85);
  EXPECT_EQ(modes[9].bitsPerPixel, 32);
  EXPECT_EQ(modes[9].refreshRates[2], 0);
  EXPECT_EQ(modes[9].timingIndex[1], 13);
  for (const DrvModeEntry &m : modes) EXPECT_EQ(m.modeFlags & 1, 1);
}

TEST_F(MiniportTest, MapsTheFourRangesIntoBoardMemoryAndUnmapsThem) {
  BoardOptions o;
  board_options(board, &o);
  DrvApertureRange ranges[4] = {};
  // The first three ranges tile 32 MB from bar0 without a gap: 0 to 0x400000, on to 0x1000000,
  // then to 0x2000000. The fourth is the 32 MB frame aperture at bar2.
  const uint32_t bases[4] = {o.bar0 + 0x1000000, o.bar0 + 0x400000, o.bar0, o.bar2};
  const uint32_t lengths[4] = {0x1000000, 0xC00000, 0x400000, 0x2000000};
  for (int i = 0; i < 4; i++) ranges[i].physicalBase = bases[i], ranges[i].length = lengths[i];
  // One buffer for input and output, as the display driver passes it.
  ASSERT_EQ(call(IOCTL_DRV_MAP_RANGES, ranges, sizeof(ranges), ranges, sizeof(ranges)), MINIPORT_OK);
  // Range 1 starts 0x400000 into bar0, and its address must land on the register window of the
  // board's memory.
  EXPECT_EQ(ranges[1].mappedAddress, board_space(board) + BOARD_REGISTER_WINDOW);
  EXPECT_EQ(ranges[3].mappedAddress, board_frameAperture(board));
  EXPECT_EQ(miniport_mappedRangeCount(device), 4u);
  // The array goes back with the addresses that mapping stored in it; unmapping clears them.
  ASSERT_EQ(call(IOCTL_DRV_UNMAP_RANGES, ranges, sizeof(ranges), ranges, sizeof(ranges)), MINIPORT_OK);
  EXPECT_EQ(ranges[1].mappedAddress, nullptr);
  EXPECT_EQ(miniport_mappedRangeCount(device), 0u);
}

TEST_F(MiniportTest, RangesOutsideTheBoardFailAndBadArraysAreRefused) {
  BoardOptions o;
  board_options(board, &o);
  DrvApertureRange ranges[2] = {};
  ranges[0].physicalBase = o.bar0;
  ranges[0].length = 0x1000;
  // Ends at 0x1FFF000 + 0x2000 = 0x2001000, which is 0x1000 beyond the 0x2000000 bytes of the
  // aperture.
  ranges[1].physicalBase = o.bar2 + 0x1FFF000;
  ranges[1].length = 0x2000; // past the aperture
  EXPECT_NE(call(IOCTL_DRV_MAP_RANGES, ranges, sizeof(ranges), ranges, sizeof(ranges)), MINIPORT_OK);
  EXPECT_EQ(ranges[1].mappedAddress, nullptr);
  // A failing call does not roll back: the first range was mapped before the second failed, so the
  // caller still has to unmap the array.
  EXPECT_EQ(miniport_mappedRangeCount(device), 1u);
  call(IOCTL_DRV_UNMAP_RANGES, ranges, sizeof(ranges), ranges, sizeof(ranges));
  EXPECT_EQ(miniport_mappedRangeCount(device), 0u);

  DrvApertureRange many[17] = {};
  // Each row breaks one rule: a size that is no whole number of entries, an output smaller than
  // the input, an empty array, a null input, and 17 entries.
  struct Case {
    const void *in;
    uint32_t inSize;
    void *out;
    uint32_t outSize;
  } bad[] = {
      {ranges, sizeof(ranges) - 1, ranges, sizeof(ranges)},
      {ranges, sizeof(ranges), ranges, sizeof(ranges) - 1},
      {ranges, 0, ranges, 0},
      {nullptr, sizeof(ranges), ranges, sizeof(ranges)},
      {many, sizeof(many), many, sizeof(many)},
  };
  for (const Case &c : bad) {
    EXPECT_EQ(call(IOCTL_DRV_MAP_RANGES, c.in, c.inSize, c.out, c.outSize), MINIPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(call(IOCTL_DRV_UNMAP_RANGES, c.in, c.inSize, c.out, c.outSize), MINIPORT_ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(miniport_mappedRangeCount(device), 0u);
}

TEST_F(MiniportTest, RegistryReadsDeliverRawBytesCutToTheBuffer) {
  uint8_t buffer[64];
  uint32_t returned = 0;
  ASSERT_EQ(readValue("OpenGL.DriverName", buffer, sizeof(buffer), &returned), MINIPORT_OK);
  // Twelve characters and the NUL, two bytes each: 26 bytes.
  EXPECT_EQ(returned, 2u * 13);
  // The explicit length keeps the NUL in the comparison; without it the string would end before
  // it.
  EXPECT_EQ(wide(buffer, returned), std::u16string(u"tolvakrn.sys\0", 13));
  // 40 characters do not fit 64 bytes: the first 32 arrive.
  ASSERT_EQ(readValue("OpenGL.EntryPoint", buffer, sizeof(buffer), &returned), MINIPORT_OK);
  // The full value is 82 bytes with its NUL. The read still succeeds, reports the bytes delivered
  // rather than the bytes needed, and leaves the text without a terminator.
  EXPECT_EQ(returned, 64u);
  EXPECT_EQ(wide(buffer, 64), u"kq14_init_and_a_name_forty_chars");
  ASSERT_EQ(readValue("Display.ConfigFlags.DI", buffer, 16, &returned), MINIPORT_OK);
  EXPECT_EQ(returned, 3u);
  EXPECT_EQ(buffer[2], 3);
  ASSERT_EQ(readValue("count", buffer, 16, &returned), MINIPORT_OK); // names without regard to case
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(buffer[0], 0x10);
  EXPECT_EQ(readValue("Missing", buffer, 16, &returned), MINIPORT_ERROR_NOT_FOUND);
  // A failed read sets the count to 0 instead of leaving the 4 from the read before.
  EXPECT_EQ(returned, 0u);
}

TEST_F(MiniportTest, MalformedRegistryRequestsAreRefused) {
  std::vector<uint8_t> good = request("Count");
  std::vector<uint8_t> unterminated = good;
  // Index 5 is the character after the five letters of "Count".
  unterminated[sizeof(DrvRegValueRequest) + 2 * 5] = 'x'; // the NUL replaced
  std::vector<uint8_t> zeroLength = good;
  // The first four bytes are the name length. Zero is refused because even an empty name needs its
  // NUL.
  std::memset(zeroLength.data(), 0, 4);
  std::vector<uint8_t> longName = good;
  // Doubled in 32 bits this wraps to 2, so a byte length computed that way would seem to fit the
  // input.
  uint32_t huge = 0x80000001;
  std::memcpy(longName.data(), &huge, 4);
  uint8_t out[8];
  struct Case {
    const std::vector<uint8_t> *in;
    // Kept apart from the vector's size so that intact bytes can be passed with a short length.
    uint32_t inSize;
  } cases[] = {
      {&good, uint32_t(good.size()) - 1}, // name runs past the input
      {&good, 4},
      {&unterminated, uint32_t(unterminated.size())},
      {&zeroLength, uint32_t(zeroLength.size())},
      {&longName, uint32_t(longName.size())},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(call(IOCTL_DRV_READ_REGISTRY, c.in->data(), c.inSize, out, sizeof(out)), MINIPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(call(IOCTL_DRV_WRITE_REGISTRY, c.in->data(), c.inSize, nullptr, 0), MINIPORT_ERROR_INVALID_PARAMETER);
  }
  // The name is whole here; the header promises four data bytes and the call passes three.
  std::vector<uint8_t> shortData = request("Count", {1, 2, 3, 4});
  EXPECT_EQ(call(IOCTL_DRV_WRITE_REGISTRY, shortData.data(), uint32_t(shortData.size()) - 1, nullptr, 0),
            MINIPORT_ERROR_INVALID_PARAMETER);
}

TEST_F(MiniportTest, RegistryWritesRoundTripAndKeepTheValueType) {
  // No such value exists yet, so the write has to create it.
  std::vector<uint8_t> fresh = request("Fresh", {9, 8, 7});
  ASSERT_EQ(call(IOCTL_DRV_WRITE_REGISTRY, fresh.data(), uint32_t(fresh.size()), nullptr, 0), MINIPORT_OK);
  std::vector<uint8_t> count = request("Count", {0x20, 0, 0, 0});
  ASSERT_EQ(call(IOCTL_DRV_WRITE_REGISTRY, count.data(), uint32_t(count.size()), nullptr, 0), MINIPORT_OK);
  uint8_t buffer[8];
  uint32_t returned = 0;
  ASSERT_EQ(readValue("Fresh", buffer, sizeof(buffer), &returned), MINIPORT_OK);
  EXPECT_EQ(returned, 3u);
  EXPECT_EQ(buffer[0], 9);
  HKEY key;
  // Reads through the registry API because the control code returns only bytes, not the type. The
  // write request names no type, so REG_DWORD must come from the existing value.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0, value = 0, size = sizeof(value);
  ASSERT_EQ(RegQueryValueExA(key, "Count", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 0x20u);
}

TEST_F(MiniportTest, OpenGlSettingsComeFromTheUserBeforeTheMachine) {
  char16_t text[8] = {};
  // Both hives hold ColorRecovery; the user's "FALSE" wins over the machine's "TRUE".
  ASSERT_EQ(readSetting("OpenGL", "ColorRecovery", text, sizeof(text)), MINIPORT_OK);
  EXPECT_EQ(std::u16string(text), u"FALSE");
  uint32_t gamma = 0;
  // Only the machine hive has GammaRed, so the lookup falls through to it: 0xc8 is 200. The subkey
  // matches without regard to case.
  ASSERT_EQ(readSetting("opengl", "GammaRed", &gamma, sizeof(gamma)), MINIPORT_OK);
  EXPECT_EQ(gamma, 200u);
  EXPECT_EQ(readSetting("OpenGL", "NoTearing", text, sizeof(text)), MINIPORT_ERROR_NOT_FOUND);
  EXPECT_EQ(readSetting("Display", "ColorRecovery", text, sizeof(text)), MINIPORT_ERROR_NOT_FOUND);
  EXPECT_EQ(readSetting("OpenGL", nullptr, text, sizeof(text)), MINIPORT_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(readSetting("OpenGL", "ColorRecovery", nullptr, 8), MINIPORT_ERROR_INVALID_PARAMETER);
  DrvOglSettingRequest shortInput{"OpenGL", "GammaRed", &gamma, 4};
  EXPECT_EQ(call(IOCTL_DRV_READ_OPENGL_SETTING, &shortInput, sizeof(shortInput) - 1, nullptr, 0),
            MINIPORT_ERROR_INVALID_PARAMETER);
}

TEST_F(MiniportTest, CutTextSettingsStayTerminated) {
  // "FALSE" is 12 bytes; a 5-byte buffer gets "F" and a terminator.
  uint8_t buffer[6];
  // The fill pattern tells bytes the call wrote from bytes it left alone. The odd fifth byte must
  // be zeroed too, although no whole character fits there.
  std::memset(buffer, 0x55, sizeof(buffer));
  ASSERT_EQ(readSetting("OpenGL", "ColorRecovery", buffer, 5), MINIPORT_OK);
  EXPECT_EQ(buffer[0], 'F');
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[3], 0);
  EXPECT_EQ(buffer[4], 0);
  EXPECT_EQ(buffer[5], 0x55); // nothing past the buffer
}

TEST_F(MiniportTest, ResetPutsTheBoardInItsStartState) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(board_space(board) + 0x800104), 0x81);
  ASSERT_EQ(call(IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0), MINIPORT_OK);
  EXPECT_EQ(board_peek(board, 0x800104), 0u);
  // Exactly one, so opening the device does not count as a reset.
  EXPECT_EQ(miniport_resetCount(device), 1u);
}

TEST_F(MiniportTest, UnknownAndFailingCodesAnswerFailure) {
  EXPECT_EQ(call(0x232018, nullptr, 0, nullptr, 0), MINIPORT_ERROR_INVALID_FUNCTION);
  MiniportModeCount count{};
  // The forced failure applies to this code until it is switched off again.
  miniport_failCode(device, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, true);
  EXPECT_NE(call(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &count, sizeof(count)), MINIPORT_OK);
  miniport_failCode(device, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, false);
  EXPECT_EQ(call(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &count, sizeof(count)), MINIPORT_OK);
  EXPECT_NE(miniport_ioControl(nullptr, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0, nullptr), MINIPORT_OK);
}

} // namespace
