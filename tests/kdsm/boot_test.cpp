// The kernel module on the booted kernel side: escapes from the user side
// through the engine and the display driver, which loads the module by its
// registry names; the start-up and mode-change programming on the board;
// the module's exports and their binding.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "board_registers.h"
#include "drv_board.h"
#include "engine/boot.h"
#include "ogl_escape.h"
#include "win32/win32.h"

namespace {

class KdsmBoot : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(eng_boot(nullptr));
    dc_ = GetDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    ReleaseDC(nullptr, dc_);
    eng_shutdown();
  }

  int escape(int code, const void *input, int inputSize, void *output = nullptr, int outputSize = 0) {
    return ExtEscape(dc_, code, inputSize, static_cast<LPCSTR>(input), outputSize, static_cast<LPSTR>(output));
  }
  // The register escape reads only a context of the caller's (and the
  // board's model word and status without one); the desktop here has none,
  // so what start-up programmed is read on the board itself.
  uint32_t readRegister(uint32_t offset) {
    const uint32_t code = OPENGL_CMD; // the first escape loads the module
    EXPECT_EQ(escape(QUERYESCSUPPORT, &code, 4), 1);
    const DrvPdev *device = reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev);
    Board *board = board_fromAddress(device->boardRecord->block.registerWindow, 4);
    EXPECT_NE(board, nullptr);
    return board ? board_read(board, offset, BOARD_SOURCE_CPU) : 0xDEADBEEF;
  }

  HDC dc_ = nullptr;
};

TEST_F(KdsmBoot, EscapesReachTheModuleThroughTheDisplayDriver) {
  for (uint32_t code : {4352u, 4353u, 4354u, 17001u, 17004u, 17010u})
    EXPECT_EQ(escape(QUERYESCSUPPORT, &code, 4), 1) << code;
  const uint32_t unknown = 17005;
  EXPECT_EQ(escape(QUERYESCSUPPORT, &unknown, 4), 0);

  const uint32_t query = 0;
  OglGetInfoOutput info{};
  ASSERT_EQ(escape(OPENGL_GETINFO, &query, 4, &info, sizeof info), 1);
  EXPECT_EQ(info.infoVersion, 2u);
  EXPECT_EQ(info.driverVersion, 1u);
  EXPECT_EQ(std::u16string(info.driverName), u"tolvadrv");

  OglCmdHeader header{};
  header.subCommand = OGLCMD_GET_DSM_NAME;
  char name[256] = {};
  ASSERT_EQ(escape(OPENGL_CMD, &header, sizeof header, name, sizeof name), 1);
  EXPECT_STREQ(name, "tolvadsm");

  // The board's model word answers a caller without a context.
  uint32_t offset = 0, word = 0;
  EXPECT_EQ(escape(ESC_READ_REGISTER, &offset, 4, &word, 4), 1);
  EXPECT_EQ(word, 0x49443D4Du); // the registry's board: four chips
  // A register of a context does not.
  offset = 0xAC1024;
  word = 0xDEADBEEF;
  EXPECT_EQ(escape(ESC_READ_REGISTER, &offset, 4, &word, 4), 0);
  EXPECT_EQ(word, 0xDEADBEEFu);
}

TEST_F(KdsmBoot, StartUpAndModeChangeProgramTheBoard) {
  // The registry's mode: 1024 by 768 at 32 bits per pixel.
  const uint32_t shared32[] = {0x170, 0x170, 0x254, 0x254, 0x174};
  for (uint32_t k = 1; k <= 5; ++k)
    EXPECT_EQ(readRegister(0x921200 + 4 * k), shared32[k - 1]) << k;
  EXPECT_EQ(readRegister(0xEE233C), 4u);
  EXPECT_EQ(readRegister(0x800104), 0x71u);

  DEVMODEW mode;
  eng_makeDevmode(&mode, 1280, 1024, 8, 60);
  ASSERT_TRUE(eng_setMode(&mode));
  const uint32_t shared8[] = {0, 0x100, 0x100, 0x108, 0x108};
  for (uint32_t k = 1; k <= 5; ++k)
    EXPECT_EQ(readRegister(0x921200 + 4 * k), shared8[k - 1]) << k;
  EXPECT_EQ(readRegister(0x800104), 0x81u);
}

TEST_F(KdsmBoot, KernelOwnedRegistersAreRefusedOnTheWholeRoute) {
  const EscWriteRegister owned{0x921204, 0x1234};
  EXPECT_EQ(escape(ESC_WRITE_REGISTER, &owned, sizeof owned), 0);
  EXPECT_EQ(readRegister(0x921204), 0x170u);
  // Registers the table gives no client though no list of the kernel's
  // named them before (the plane control, the board reset), an address in
  // no row, and the slot base, whose value the escape does not check.
  for (uint32_t address : {BOARD_REG_PLANE_CONTROL, BOARD_REG_RESET, 0xD21100u, BOARD_REG_TEX_UNIT_BASE}) {
    const uint32_t was = readRegister(address);
    const EscWriteRegister write{address, ~was & ~0x100u};
    EXPECT_EQ(escape(ESC_WRITE_REGISTER, &write, sizeof write), 0) << std::hex << address;
    EXPECT_EQ(readRegister(address), was) << std::hex << address;
  }
  // A register clients may write is refused too while the caller has no
  // context for it to land in.
  const EscWriteRegister allowed{0xAC1024, 0x10001000};
  const uint32_t was = readRegister(0xAC1024);
  EXPECT_EQ(escape(ESC_WRITE_REGISTER, &allowed, sizeof allowed), 0);
  EXPECT_EQ(readRegister(0xAC1024), was);
}

TEST_F(KdsmBoot, ModuleExportsOnlyItsEntryAndContextWords) {
  const uint32_t code = OPENGL_CMD; // the first escape loads the module
  ASSERT_EQ(escape(QUERYESCSUPPORT, &code, 4), 1);
  const std::string path = std::string(win32_libraryDirectory()) + "/tolvakrn.so";
  void *image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_NE(image, nullptr) << "the display driver loaded the module";
  for (const char *name : {"kq14_init", "vtOgl_context", "vtDsm_privateContext", "vtDi_publicContext"})
    EXPECT_NE(dlsym(image, name), nullptr) << name;
  for (const char *name : {"vtKdsm_escape", "vtKdsm_readReg", "g_kdsmBoard", "vtKdsm_allocWindowId"})
    EXPECT_EQ(dlsym(image, name), nullptr) << name;
  // Loaded locally: its names are not in the process's global scope.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "kq14_init"), nullptr);
#ifdef KDSM_HAVE_CLIENT_DRIVER
  // The client driver exports the same context word; each keeps its own.
  HMODULE client = LoadLibraryA("larkgl.dll");
  ASSERT_NE(client, nullptr);
  void *clientWord = reinterpret_cast<void *>(GetProcAddress(client, "_vtOgl_context"));
  EXPECT_NE(clientWord, nullptr);
  EXPECT_NE(clientWord, dlsym(image, "vtOgl_context"));
  FreeLibrary(client);
#endif
  dlclose(image);
}

} // namespace
