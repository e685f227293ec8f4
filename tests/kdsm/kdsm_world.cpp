/*
 * Builds and releases the stack the kernel module runs on: a temporary registry file, then board,
 * miniport, engine handle, board record and board service, each made from the one before.
 * openRegistry comes before anything that reads or stores settings, attach before init, and detach
 * undoes attach in reverse order. The kdsmSet functions write to the registry file through the
 * ordinary registry calls, so they need no KdsmWorld of their own.
 */
#include "kdsm_world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "boardsvc/boardsvc.h"
#include "engine/boot.h"
#include "miniport/miniport.h"
#include "registry/registry.h"

namespace {

const char *const kDriverConfig = "Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig";

DWORD miniportCall(PVOID context, DWORD code, const void *in, DWORD inSize, PVOID out, DWORD outSize,
                   DWORD *bytesReturned) {
  // The count goes through a local because the caller may pass a null bytesReturned.
  uint32_t returned = 0;
  const uint32_t result = miniport_ioControl(static_cast<MiniportDevice *>(context), code, in, inSize, out, outSize,
                                             &returned);
  if (bytesReturned)
    *bytesReturned = returned;
  return result;
}

HKEY openConfig() {
  HKEY key = nullptr;
  // Creates the key if it is missing, since a fresh registry file holds nothing but its header.
  RegCreateKeyExA(HKEY_CURRENT_USER, kDriverConfig, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

bool fail(std::string *error, const char *what) {
  if (error)
    *error = what;
  return false;
}

} // namespace

bool KdsmWorld::openRegistry(std::string *error) {
  char path[] = "/tmp/kdsm_registry_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return fail(error, "no temporary registry file");
  const char text[] = "REGEDIT4\n\n";
  // mkstemp has replaced the X characters in path with the real name. The size less one leaves the
  // string's terminating zero out of the file.
  const bool written = write(fd, text, sizeof text - 1) == ssize_t(sizeof text - 1);
  close(fd);
  // Recorded before the result is checked, so closeRegistry still removes the file when loading it
  // fails.
  registryFile = path;
  if (!written || !reg_setFile(path))
    return fail(error, "registry file not loaded");
  return true;
}

void KdsmWorld::closeRegistry() {
  if (!registryFile.empty())
    std::remove(registryFile.c_str());
  registryFile.clear();
}

bool KdsmWorld::attach(uint16_t width, uint16_t height, uint8_t bitsPerPixel, std::string *error) {
  BoardOptions options;
  board_defaultOptions(&options);
  // Each object goes into its member as soon as it exists, so after a failure at a later step
  // detach can release just what was made.
  board = board_create(&options);
  if (!board)
    return fail(error, "board_create");
  MiniportOptions miniportOptions{0, board};
  miniport = miniport_open(&miniportOptions);
  if (!miniport)
    return fail(error, "miniport_open");
  EngMiniport route{miniportCall, miniport};
  miniportHandle = eng_openMiniport(&route);
  if (!miniportHandle)
    return fail(error, "eng_openMiniport");

  record = new DrvBoardRecord{};
  DrvBoardBlock &block = record->block;
  block.modulePrivate = &record->modulePrivateStorage;
  block.registerWindow = board_space(board) + 0x400000;
  block.frameAperture = board_frameAperture(board);
  block.miniportHandle = miniportHandle;
  block.mode.screenWidth = width;
  block.mode.screenHeight = height;
  block.mode.bitsPerPixel = bitsPerPixel;
  DrvModulePrivate &m = *block.modulePrivate;
  m.ranges[2].mappedAddress = board_space(board);
  const char16_t name[] = u"tolvadrv";
  std::copy(std::begin(name), std::end(name), m.deviceName);
  // A size in bytes, not characters: eight letters and the terminator at two bytes each give 18.
  m.deviceNameBytes = sizeof name;

  // The board service is linked in (loaded once for the process): it leaves
  // a hook with the board model that must not outlive its code.
  DrvUtilsInitArgs args{&block, 0};
  if (vtUtils_init(&args, &serviceShutdown) != 0)
    return fail(error, "board-service entry");

  pdev.boardRecord = record;
  surface.dhpdev = reinterpret_cast<DHPDEV>(&pdev);
  g_kdsmBoard = record;
  return true;
}

void KdsmWorld::detach() {
  // The gamma table hangs off the record, so it must be freed before the record is deleted;
  // clearing the pointer keeps the service shutdown from seeing a stale one.
  if (record && record->block.modulePrivate->gammaTable) {
    EngFreeMem(record->block.modulePrivate->gammaTable);
    record->block.modulePrivate->gammaTable = nullptr;
  }
  // The service goes first, while the block, miniport and board it was started with still exist.
  if (serviceShutdown) {
    DrvBoardBlock *block = &record->block;
    serviceShutdown(&block);
  }
  if (miniportHandle)
    eng_closeMiniport(miniportHandle);
  if (miniport)
    miniport_close(miniport);
  if (board)
    board_destroy(board);
  delete record;
  g_kdsmBoard = nullptr;
  // Clearing the members makes a second detach harmless and lets attach run again, as the
  // fixture's restart does between modes.
  board = nullptr;
  miniport = nullptr;
  miniportHandle = nullptr;
  serviceShutdown = nullptr;
  record = nullptr;
  table = {};
}

uint32_t KdsmWorld::init() {
  DrvOglInitArgs args{record, nullptr, nullptr};
  return kq14_init(&args, &table);
}

void KdsmWorld::setServiceWaitLimit(uint32_t polls) { vtUtils_setWaitLimit(polls); }

void kdsmSetText(const char *name, const char *text) {
  HKEY key = openConfig();
  // The stored length includes the terminating zero, so "TRUE" takes 5 bytes.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), DWORD(strlen(text) + 1));
  RegCloseKey(key);
}

void kdsmSetNumber(const char *name, uint32_t value) {
  HKEY key = openConfig();
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
  RegCloseKey(key);
}

void kdsmRemoveSetting(const char *name) {
  HKEY key = openConfig();
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}
