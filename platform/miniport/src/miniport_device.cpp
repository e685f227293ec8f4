// Opening the miniport device of a board and its control codes other than
// the registry ones.
#include <cstdio>
#include <cstring>
#include <vector>

#include "miniport_internal.h"

namespace {

// Opens at most one miniport device per board number and answers the control codes sent to it.
// miniport_open takes the given board or creates one from defaults overlaid with registry values,
// then enters the device in the table; miniport_close removes it and destroys the board only if
// the device created it. miniport_ioControl passes most codes to a helper that checks its buffers
// and reports the bytes written. tableLock covers the table alone, while each device's lock covers
// its control calls, counters and failing codes, so calls to different boards do not wait for each
// other.
std::mutex tableLock;
MiniportDevice *devices[DRV_MAX_BOARDS];

// Board settings under the device key, each optional.
struct BoardSetting {
  const char *name;
  uint32_t BoardOptions::*field;
};
const BoardSetting kBoardSettings[] = {
    {"Board.PciBus", &BoardOptions::pciBus},           {"Board.PciDevice", &BoardOptions::pciDevice},
    {"Board.PciIdentifier", &BoardOptions::pciIdentifier}, {"Board.Bar0", &BoardOptions::bar0},
    {"Board.Bar2", &BoardOptions::bar2},               {"Board.IdWord", &BoardOptions::idWord},
    {"Board.TextureBanks", &BoardOptions::textureBanks},
    {"Board.SinkStreams", &BoardOptions::sinkStreams}, // benchmarks: streams recorded, not carried out
};

void readBoardOptions(uint32_t number, BoardOptions *options) {
  // Defaults come first, so a missing key or value still leaves a complete set of options.
  board_defaultOptions(options);
  options->pciBus = 1 + number; // boards of a default registry sit on distinct buses
  // Moves each board's two ranges up by twice the space size per number: board 2 sits 4 *
  // BOARD_SPACE_SIZE above the defaults. A registry value read below replaces the result and gets
  // no such offset.
  options->bar0 += number * 2 * BOARD_SPACE_SIZE;
  options->bar2 += number * 2 * BOARD_SPACE_SIZE;
  char path[128];
  miniportDeviceKey(number, path, sizeof(path));
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (const BoardSetting &s : kBoardSettings) {
    // The size is set anew for each value because the query overwrites it. Anything but a
    // four-byte REG_DWORD is ignored and the earlier option kept.
    DWORD type = 0, value = 0, size = sizeof(value);
    if (RegQueryValueExA(key, s.name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(value))
      options->*s.field = value;
  }
  RegCloseKey(key);
}

uint32_t boardInfo(MiniportDevice *d, void *out, uint32_t outSize, uint32_t *returned) {
  // Checked before any write, so a short buffer stays untouched and the byte count remains 0.
  if (!out || outSize < sizeof(DrvBoardInfo)) return MINIPORT_ERROR_INSUFFICIENT_BUFFER;
  BoardOptions o;
  board_options(d->board, &o);
  DrvBoardInfo info{};
  info.boardNumber = uint8_t(d->number);
  // Only the low byte of the bus, device and bank options fits the record; a bus of 257 would be
  // reported as 1.
  info.pciBus = uint8_t(o.pciBus);
  info.pciDevice = uint8_t(o.pciDevice);
  info.infoByte = uint8_t(o.textureBanks);
  info.infoWord = o.pciIdentifier;
  std::memcpy(out, &info, sizeof(info));
  *returned = sizeof(info);
  return MINIPORT_OK;
}

uint32_t modeCount(void *out, uint32_t outSize, uint32_t *returned) {
  if (!out || outSize < sizeof(MiniportModeCount)) return MINIPORT_ERROR_INSUFFICIENT_BUFFER;
  // Multiplying the two fields gives exactly the buffer size that modeList demands.
  MiniportModeCount count{kMiniportModeCount, sizeof(DrvModeEntry)};
  std::memcpy(out, &count, sizeof(count));
  *returned = sizeof(count);
  return MINIPORT_OK;
}

uint32_t modeList(void *out, uint32_t outSize, uint32_t *returned) {
  // The list is delivered whole or not at all; a buffer with room for some entries is refused.
  uint32_t bytes = kMiniportModeCount * sizeof(DrvModeEntry);
  if (!out || outSize < bytes) return MINIPORT_ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(out, kMiniportModes, bytes);
  *returned = bytes;
  return MINIPORT_OK;
}

// The range array is read whole before anything is written, so input and
// output may be one buffer.
bool readRanges(const void *in, uint32_t inSize, const void *out, uint32_t outSize, std::vector<DrvApertureRange> *ranges) {
  const uint32_t kMaxRanges = 16;
  // The input must be a whole number of records, 1 to 16, and the output must hold as many, since
  // the full array is written back.
  if (!in || !out || inSize == 0 || inSize % sizeof(DrvApertureRange) != 0 || outSize < inSize ||
      inSize / sizeof(DrvApertureRange) > kMaxRanges)
    return false;
  ranges->resize(inSize / sizeof(DrvApertureRange));
  std::memcpy(ranges->data(), in, inSize);
  return true;
}

uint32_t mapRanges(MiniportDevice *d, const void *in, uint32_t inSize, void *out, uint32_t outSize, uint32_t *returned) {
  std::vector<DrvApertureRange> ranges;
  if (!readRanges(in, inSize, out, outSize, &ranges)) return MINIPORT_ERROR_INVALID_PARAMETER;
  uint32_t result = MINIPORT_OK;
  for (DrvApertureRange &r : ranges) {
    // A range that arrives with an address is passed back as it is and not counted, so sending the
    // same array twice does not count it twice.
    if (r.mappedAddress) continue; // already mapped
    // One failure does not stop the loop. With three ranges and the second failing, the first and
    // third stay mapped and counted, the array is still returned and the result is
    // MINIPORT_ERROR_NOT_MAPPED, so the caller must look at each address.
    r.mappedAddress = static_cast<uint8_t *>(board_mapPhysical(d->board, r.physicalBase, r.length));
    if (r.mappedAddress)
      d->mappedRanges++;
    else
      result = MINIPORT_ERROR_NOT_MAPPED;
  }
  std::memcpy(out, ranges.data(), inSize);
  *returned = inSize;
  return result;
}

uint32_t unmapRanges(MiniportDevice *d, const void *in, uint32_t inSize, void *out, uint32_t outSize, uint32_t *returned) {
  std::vector<DrvApertureRange> ranges;
  if (!readRanges(in, inSize, out, outSize, &ranges)) return MINIPORT_ERROR_INVALID_PARAMETER;
  for (DrvApertureRange &r : ranges) {
    if (!r.mappedAddress) continue;
    // Only addresses this device handed out count.
    if (board_mapPhysical(d->board, r.physicalBase, r.length) == r.mappedAddress && d->mappedRanges) d->mappedRanges--;
    // Cleared even when the range was not counted, so a second unmap of the returned array skips
    // it.
    r.mappedAddress = nullptr;
  }
  std::memcpy(out, ranges.data(), inSize);
  *returned = inSize;
  return MINIPORT_OK;
}

} // namespace

void miniportDeviceKey(uint32_t number, char *out, size_t size) {
  std::snprintf(out, size, "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device%u", number);
}

MiniportDevice *miniport_open(const MiniportOptions *options) {
  // The number is checked before it is used as an index into devices.
  if (!options || options->boardNumber >= DRV_MAX_BOARDS) return nullptr;
  std::lock_guard<std::mutex> guard(tableLock);
  // The lock is held from this test until the slot is filled, so two openers cannot both take one
  // number.
  if (devices[options->boardNumber]) return nullptr;
  Board *board = options->board;
  if (!board) {
    BoardOptions o;
    readBoardOptions(options->boardNumber, &o);
    board = board_create(&o);
    if (!board) return nullptr;
  }
  MiniportDevice *d = new MiniportDevice;
  d->number = options->boardNumber;
  d->board = board;
  d->ownsBoard = options->board == nullptr;
  d->mappedRanges = 0;
  d->resets = 0;
  devices[d->number] = d;
  return d;
}

void miniport_close(MiniportDevice *device) {
  if (!device) return;
  {
    std::lock_guard<std::mutex> guard(tableLock);
    if (devices[device->number] == device) devices[device->number] = nullptr;
  }
  // The device has left the table by now, so no new lookup by number can reach it while its board
  // goes away. A device opened on a given board leaves that board to its owner.
  if (device->ownsBoard) board_destroy(device->board);
  delete device;
}

Board *miniport_board(MiniportDevice *device) { return device ? device->board : nullptr; }

MiniportDevice *miniport_byBoardNumber(uint32_t boardNumber) {
  std::lock_guard<std::mutex> guard(tableLock);
  return boardNumber < DRV_MAX_BOARDS ? devices[boardNumber] : nullptr;
}

uint32_t miniport_ioControl(MiniportDevice *d, uint32_t code, const void *in, uint32_t inSize, void *out,
                            uint32_t outSize, uint32_t *bytesReturned) {
  uint32_t returned = 0;
  if (bytesReturned) *bytesReturned = 0;
  if (!d) return MINIPORT_ERROR_INVALID_PARAMETER;
  // Held for the whole call, so the helpers must not call functions that take d->lock again, such
  // as miniport_mappedRangeCount.
  std::lock_guard<std::mutex> guard(d->lock);
  // Code 0 in the set fails every call, and it does so before any helper runs.
  if (d->failingCodes.count(code) || d->failingCodes.count(0)) return MINIPORT_ERROR_INVALID_FUNCTION;
  uint32_t result;
  switch (code) {
  case IOCTL_DRV_BOARD_INFO: result = boardInfo(d, out, outSize, &returned); break;
  case IOCTL_DRV_MODE_LIST: result = modeList(out, outSize, &returned); break;
  case IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES: result = modeCount(out, outSize, &returned); break;
  case IOCTL_DRV_MAP_RANGES: result = mapRanges(d, in, inSize, out, outSize, &returned); break;
  case IOCTL_DRV_UNMAP_RANGES: result = unmapRanges(d, in, inSize, out, outSize, &returned); break;
  case IOCTL_DRV_READ_REGISTRY: result = miniportReadRegistry(d, in, inSize, out, outSize, &returned); break;
  case IOCTL_DRV_WRITE_REGISTRY: result = miniportWriteRegistry(d, in, inSize); break;
  // Gets neither output buffer nor byte count, so *bytesReturned stays 0 for this code.
  case IOCTL_DRV_READ_OPENGL_SETTING: result = miniportReadSetting(d, in, inSize); break;
  case IOCTL_VIDEO_RESET_DEVICE:
    board_reset(d->board);
    // Counts resets only; mappedRanges keeps its value here.
    d->resets++;
    result = MINIPORT_OK;
    break;
  default: result = MINIPORT_ERROR_INVALID_FUNCTION; break;
  }
  // Set on failure too: a partly failed mapping still reports the full array size.
  if (bytesReturned) *bytesReturned = returned;
  return result;
}

uint32_t miniport_mappedRangeCount(MiniportDevice *device) {
  std::lock_guard<std::mutex> guard(device->lock);
  return device->mappedRanges;
}

uint32_t miniport_resetCount(MiniportDevice *device) {
  std::lock_guard<std::mutex> guard(device->lock);
  return device->resets;
}

void miniport_failCode(MiniportDevice *device, uint32_t code, bool fail) {
  // Waits for a control call in progress, so the change applies from the next call on.
  std::lock_guard<std::mutex> guard(device->lock);
  if (fail)
    device->failingCodes.insert(code);
  else
    device->failingCodes.erase(code);
}
