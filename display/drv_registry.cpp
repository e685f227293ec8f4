// The miniport calls of the display driver: registry values by name and the
// mapping of aperture ranges.
#include <cstring>

#include "drv_internal.h"

namespace {
// A registry request: the head, the name widened by zero extension (NUL
// included), then for a write the data. Allocated per call, freed after it.
DrvRegValueRequest *buildRequest(const char *valueName, const void *data, uint32_t length, uint32_t *bytes) {
  // Without data the length is zero too, so the copy at the end never reads from null.
  if (!data)
    length = 0;
  size_t nameLength = std::strlen(valueName) + 1;
  // The sum is made in 64 bits so that a large length cannot wrap to a small allocation. The name
  // "Mode" counts 5 characters with its NUL, so with 4 bytes of data the request is the head plus
  // 10 plus 4 bytes.
  uint64_t total = sizeof(DrvRegValueRequest) + uint64_t(nameLength) * sizeof(char16_t) + length;
  if (total > 0xFFFFFFFFu)
    return nullptr;
  auto *request = static_cast<DrvRegValueRequest *>(EngAllocMem(0, static_cast<ULONG>(total), DRV_POOL_TAG));
  if (!request)
    return nullptr;
  request->nameLength = static_cast<uint32_t>(nameLength);
  request->dataLength = length;
  auto *name = reinterpret_cast<uint8_t *>(request + 1);
  for (size_t i = 0; i < nameLength; ++i) {
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would widen
    // to 0xFFE9.
    char16_t wide = static_cast<unsigned char>(valueName[i]);
    std::memcpy(name + i * sizeof(char16_t), &wide, sizeof(wide));
  }
  // The data follows the name's NUL without padding, so it may start at an unaligned address.
  if (length)
    std::memcpy(name + nameLength * sizeof(char16_t), data, length);
  *bytes = static_cast<uint32_t>(total);
  // The caller owns the request and frees it with EngFreeMem.
  return request;
}
} // namespace

bool vtDrv_ioControl(HANDLE miniport, uint32_t code, void *input, uint32_t inputSize, void *output,
                     uint32_t outputSize, uint32_t *bytesReturned) {
  DWORD returned = 0;
  DWORD result = EngDeviceIoControl(miniport, code, input, inputSize, output, outputSize, &returned);
  // The count is capped at the buffer's size, so callers may use it as a length: an answer of 12
  // for an 8-byte buffer is reported as 8.
  if (bytesReturned)
    *bytesReturned = returned > outputSize ? outputSize : returned;
  return result == 0;
}

uint32_t vtDrv_readRegistryValue(HANDLE miniport, const char *valueName, void *buffer, uint32_t size) {
  uint32_t bytes = 0;
  DrvRegValueRequest *request = buildRequest(valueName, nullptr, 0, &bytes);
  if (!request)
    return 0;
  uint32_t delivered = 0;
  bool ok = vtDrv_ioControl(miniport, IOCTL_DRV_READ_REGISTRY, request, bytes, buffer, size, &delivered);
  EngFreeMem(request);
  // Zero stands for a failed call as well as for a value with no bytes.
  return ok ? delivered : 0;
}

uint32_t vtDrv_writeRegistryValue(HANDLE miniport, const char *valueName, const void *data, uint32_t length) {
  uint32_t bytes = 0;
  DrvRegValueRequest *request = buildRequest(valueName, data, length, &bytes);
  if (!request)
    return 0;
  bool ok = vtDrv_ioControl(miniport, IOCTL_DRV_WRITE_REGISTRY, request, bytes, nullptr, 0, nullptr);
  EngFreeMem(request);
  return ok ? length : 0;
}

int32_t vtDrv_mapRanges(HANDLE miniport, uint32_t count, DrvApertureRange *ranges) {
  uint32_t bytes = count * static_cast<uint32_t>(sizeof(DrvApertureRange));
  // The same array is input and output, so the miniport's answer replaces the caller's ranges in
  // place.
  if (vtDrv_ioControl(miniport, IOCTL_DRV_MAP_RANGES, ranges, bytes, ranges, bytes, nullptr))
    return 0;
  // After a failed map the same array is handed back for unmapping, in case some ranges were
  // already mapped; the caller gets -1 whatever this call answers.
  vtDrv_ioControl(miniport, IOCTL_DRV_UNMAP_RANGES, ranges, bytes, ranges, bytes, nullptr);
  return -1;
}

int32_t vtDrv_unmapRanges(HANDLE miniport, uint32_t count, DrvApertureRange *ranges) {
  uint32_t bytes = count * static_cast<uint32_t>(sizeof(DrvApertureRange));
  return vtDrv_ioControl(miniport, IOCTL_DRV_UNMAP_RANGES, ranges, bytes, ranges, bytes, nullptr) ? 0 : -1;
}
