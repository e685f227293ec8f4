// The registry control codes: the device's own values and the kernel
// module's "OpenGL" settings. Requests are checked before they are read.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "miniport_internal.h"

namespace {

// Serves three requests: reading and writing a value under the device's own key, and reading a
// setting from the user's key or else the machine's. Device requests pass through parseRequest,
// which bounds the name and data by the input size; setting requests carry pointers and are
// checked in their own function. All three look values up with queryValue, and reads cut the
// result to the caller's buffer.
const uint32_t kMaxNameChars = 256;
const char kUserSettingsKey[] = "Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig";
const char kMachineSettingsKey[] = "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\DriverConfig";

// The value name of a DrvRegValueRequest and, for a write, its data.
bool parseRequest(const void *in, uint32_t inSize, bool withData, std::u16string *name, const uint8_t **data,
                  uint32_t *dataLength) {
  if (!in || inSize < sizeof(DrvRegValueRequest)) return false;
  DrvRegValueRequest head;
  std::memcpy(&head, in, sizeof(head));
  if (head.nameLength == 0 || head.nameLength > kMaxNameChars) return false;
  // Summed in 64 bits, because a dataLength near 4 GB would wrap a 32-bit sum and pass the size
  // check.
  uint64_t need = sizeof(head) + uint64_t(head.nameLength) * 2 + (withData ? uint64_t(head.dataLength) : 0);
  if (need > inSize) return false;
  const uint8_t *bytes = static_cast<const uint8_t *>(in) + sizeof(head);
  std::u16string text(head.nameLength, u'\0');
  std::memcpy(text.data(), bytes, size_t(head.nameLength) * 2);
  if (text.back() != u'\0') return false;
  // The name ends at its first NUL, but the data starts after all nameLength characters: a
  // nameLength of 4 holding "AB" and two NULs gives the name "AB" and data 8 bytes past the
  // header.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  if (text.empty()) return false;
  *name = text;
  *data = bytes + size_t(head.nameLength) * 2;
  *dataLength = withData ? head.dataLength : 0;
  return true;
}

// The whole value, wide text as UTF-16 bytes.
bool queryValue(HKEY root, const char *path, const std::u16string &name, DWORD *type, std::vector<uint8_t> *data) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  bool found = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size) == ERROR_SUCCESS;
  if (found) {
    data->resize(size);
    found = RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size) == ERROR_SUCCESS;
    data->resize(size);
  }
  RegCloseKey(key);
  return found;
}

bool isText(DWORD type) { return type == REG_SZ || type == REG_MULTI_SZ; }

} // namespace

// A value longer than outSize is cut without an error, and *returned holds the bytes copied. On
// failure *returned is left untouched.
uint32_t miniportReadRegistry(MiniportDevice *d, const void *in, uint32_t inSize, void *out, uint32_t outSize,
                              uint32_t *returned) {
  std::u16string name;
  const uint8_t *unusedData;
  uint32_t unusedLength;
  if (!parseRequest(in, inSize, false, &name, &unusedData, &unusedLength)) return MINIPORT_ERROR_INVALID_PARAMETER;
  if (outSize && !out) return MINIPORT_ERROR_INVALID_PARAMETER;
  char path[128];
  miniportDeviceKey(d->number, path, sizeof(path));
  DWORD type = 0;
  std::vector<uint8_t> value;
  if (!queryValue(HKEY_LOCAL_MACHINE, path, name, &type, &value)) return MINIPORT_ERROR_NOT_FOUND;
  uint32_t n = std::min<uint32_t>(outSize, uint32_t(value.size()));
  if (n) std::memcpy(out, value.data(), n);
  *returned = n;
  return MINIPORT_OK;
}

uint32_t miniportWriteRegistry(MiniportDevice *d, const void *in, uint32_t inSize) {
  std::u16string name;
  const uint8_t *data;
  uint32_t length;
  if (!parseRequest(in, inSize, true, &name, &data, &length)) return MINIPORT_ERROR_INVALID_PARAMETER;
  char path[128];
  miniportDeviceKey(d->number, path, sizeof(path));
  // Keep the type a value already has when the data fits it.
  DWORD type = REG_BINARY, oldType = REG_NONE;
  std::vector<uint8_t> old;
  if (queryValue(HKEY_LOCAL_MACHINE, path, name, &oldType, &old)) {
    bool terminatedText = length >= 2 && length % 2 == 0 && data[length - 1] == 0 && data[length - 2] == 0;
    // A 4-byte write over a REG_DWORD stays a REG_DWORD, and text must be whole UTF-16 units
    // ending in a NUL. Anything else, including a new value, is stored as REG_BINARY.
    if ((oldType == REG_DWORD && length == 4) || (isText(oldType) && terminatedText)) type = oldType;
  }
  HKEY key;
  // Creates the key when it does not exist yet, so a first write needs no earlier setup.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return MINIPORT_ERROR_NOT_FOUND;
  LSTATUS status = RegSetValueExW(key, name.c_str(), 0, type, data, length);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? MINIPORT_OK : MINIPORT_ERROR_INVALID_PARAMETER;
}

uint32_t miniportReadSetting(MiniportDevice *d, const void *in, uint32_t inSize) {
  if (!in || inSize < sizeof(DrvOglSettingRequest)) return MINIPORT_ERROR_INVALID_PARAMETER;
  DrvOglSettingRequest request;
  std::memcpy(&request, in, sizeof(request));
  if (!request.subkey || !request.valueName || (request.bufferSize && !request.buffer))
    return MINIPORT_ERROR_INVALID_PARAMETER;
  // The bounded length check runs first, so strcasecmp only sees a string that ends within 16
  // bytes.
  if (strnlen(request.subkey, 16) == 16 || strcasecmp(request.subkey, "OpenGL") != 0) return MINIPORT_ERROR_NOT_FOUND;
  size_t nameLength = strnlen(request.valueName, kMaxNameChars);
  if (nameLength == 0 || nameLength == kMaxNameChars) return MINIPORT_ERROR_INVALID_PARAMETER;
  // Widens byte by byte, so an ASCII name becomes the same name in UTF-16.
  std::u16string name(request.valueName, request.valueName + nameLength);

  DWORD type = 0;
  std::vector<uint8_t> value;
  // The user's value wins; the machine's is consulted only when the first lookup fails.
  if (!queryValue(HKEY_CURRENT_USER, kUserSettingsKey, name, &type, &value) &&
      !queryValue(HKEY_LOCAL_MACHINE, kMachineSettingsKey, name, &type, &value))
    return MINIPORT_ERROR_NOT_FOUND;
  uint8_t *buffer = static_cast<uint8_t *>(request.buffer);
  uint32_t size = request.bufferSize;
  uint32_t n = std::min<uint32_t>(size, uint32_t(value.size()));
  if (n) std::memcpy(buffer, value.data(), n);
  // Cut text stays terminated.
  if (isText(type) && value.size() > size && size >= 2) {
    // Rounds down to a whole UTF-16 unit: with size 7, end is 6, bytes 4 and 5 become the NUL, and
    // the odd byte 6 is cleared too.
    uint32_t end = size & ~1u;
    buffer[end - 1] = buffer[end - 2] = 0;
    if (size & 1u) buffer[size - 1] = 0;
  }
  return MINIPORT_OK;
}
