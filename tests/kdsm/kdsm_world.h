// A board bound to the kernel module without the display driver: the board
// model, its miniport, the board service and a board record built
// here, as the display driver would build them; settings live in a private
// registry file. Shared by the tests and the escape fuzzer.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "kdsm.h"

struct MiniportDevice;

struct KdsmWorld {
  // A private registry file for the settings (removed by closeRegistry).
  bool openRegistry(std::string *error);
  void closeRegistry();
  // Builds the board record for a mode and points the module at it;
  // kq14_init is not called.
  bool attach(uint16_t width, uint16_t height, uint8_t bitsPerPixel, std::string *error);
  // Releases everything attach made (the gamma table included).
  void detach();
  uint32_t init();

  ULONG escape(ULONG code, const void *input, ULONG inputSize, void *output, ULONG outputSize) {
    return vtKdsm_escape(&surface, code, inputSize, const_cast<void *>(input), outputSize, output);
  }
  void setServiceWaitLimit(uint32_t polls);

  Board *board = nullptr;
  MiniportDevice *miniport = nullptr;
  HANDLE miniportHandle = nullptr;
  DrvUtilsShutdownFn serviceShutdown = nullptr;
  DrvBoardRecord *record = nullptr;
  DrvPdev pdev{};
  SURFOBJ surface{};
  DrvOglTable table{};
  std::string registryFile;
};

// Settings under the per-user DriverConfig key the module reads first.
void kdsmSetText(const char *name, const char *text);
void kdsmSetNumber(const char *name, uint32_t value);
void kdsmRemoveSetting(const char *name);
