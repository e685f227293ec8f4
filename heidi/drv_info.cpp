// Video driver information from the registry's device map, the miniport's
// service key and the version resources of the driver files. Copies are
// bounded by their buffers, every key opened here is closed, and failures
// come back as error codes.
#include "drv_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/win32_system.h"

// Follows a video device number through the registry to its miniport and display drivers, and
// gathers their names, paths, adapter details and version strings. getVideoDriverInfo leads: the
// device map gives a registry path, splitServiceKey cuts it into a service key and a device
// subkey, the service's ImagePath gives the miniport file, and readAdapterInfo reads the subkey.
// Text in the result is allocated with malloc and belongs to the caller, who releases it with
// freeVideoDriverInfo, also after an error, since fields filled earlier stay set. Version strings
// are stored in the order of the names below.
const char16_t *const kVarnVersionStringNames[kVarnVersionStringCount] = {
    u"CompanyName",      u"FileDescription",  u"FileVersion", u"InternalName",
    u"LegalCopyright",   u"OriginalFilename", u"ProductName", u"ProductVersion"};

namespace {

size_t length16(const char16_t *s) {
  size_t n = 0;
  while (s[n])
    ++n;
  return n;
}

// A NUL-terminated copy of the first n characters; null when out of memory.
char16_t *duplicate(const char16_t *s, size_t n) {
  auto *copy = static_cast<char16_t *>(std::malloc((n + 1) * sizeof(char16_t)));
  if (!copy)
    return nullptr;
  std::memcpy(copy, s, n * sizeof(char16_t));
  copy[n] = 0;
  return copy;
}
char16_t *duplicate(const char16_t *s) { return duplicate(s, length16(s)); }

// Registry text of size bytes, which need not end in a NUL: the characters
// before the first NUL.
size_t textChars(const BYTE *data, DWORD size) {
  const auto *s = reinterpret_cast<const char16_t *>(data);
  // The division drops an odd last byte, so no half character is read.
  size_t n = 0, limit = size / sizeof(char16_t);
  while (n < limit && s[n])
    ++n;
  return n;
}

// Joins a and b with a backslash into out (260 characters with the NUL).
bool joinPath(const char16_t *a, const char16_t *b, char16_t out[kVarnPathChars]) {
  size_t na = length16(a), nb = length16(b);
  // Counts the backslash and the NUL; when they do not fit, out is left untouched.
  if (na + 1 + nb + 1 > size_t(kVarnPathChars))
    return false;
  std::memcpy(out, a, na * sizeof(char16_t));
  out[na] = u'\\';
  std::memcpy(out + na + 1, b, nb * sizeof(char16_t));
  out[na + 1 + nb] = 0;
  return true;
}

// name, with ending appended when name does not contain it.
bool withEnding(const char16_t *name, size_t n, const char16_t *ending, char16_t out[kVarnPathChars]) {
  std::u16string s(name, n);
  // The search is case-sensitive and accepts the ending anywhere in the name.
  if (s.find(ending) == std::u16string::npos)
    s += ending;
  if (s.size() + 1 > size_t(kVarnPathChars))
    return false;
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(char16_t));
  return true;
}

// Reads a text value into a 520-byte buffer.
LSTATUS readText(HKEY key, const char16_t *name, char16_t out[kVarnRegistryBytes / 2]) {
  BYTE data[kVarnRegistryBytes];
  DWORD size = sizeof data;
  // A value of more than 520 bytes fails with the registry's own status instead of being cut
  // short. The value's type is not looked at.
  LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, data, &size);
  if (status != ERROR_SUCCESS)
    return status;
  size_t n = textChars(data, size);
  // Text that fills the whole buffer without a NUL gives 260 characters; the last is given up so
  // that the terminator fits.
  if (n >= size_t(kVarnRegistryBytes / 2))
    n = kVarnRegistryBytes / 2 - 1;
  std::memcpy(out, data, n * sizeof(char16_t));
  out[n] = 0;
  return ERROR_SUCCESS;
}

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

} // namespace

// Knuth-Morris-Pratt search, returning a pointer into text. Null means either no match or no
// memory; error is written only in the second case, so a caller that needs to tell them apart sets
// it to 0 first. An empty pattern matches at the start.
const char16_t *findSubstringW(const char16_t *text, const char16_t *pattern, DWORD *error) {
  size_t m = length16(pattern);
  if (m == 0)
    return text;
  // Patterns of up to 256 characters need no allocation and so cannot fail for lack of memory.
  int local[256];
  int *fail = local;
  if (m > 256) {
    fail = static_cast<int *>(std::malloc(m * sizeof(int)));
    if (!fail) {
      if (error)
        *error = kVarnNoMemory;
      return nullptr;
    }
  }
  // fail[i]: length of the longest proper border of pattern[0..i].
  fail[0] = 0;
  // For the pattern "abab" the table becomes 0, 0, 1, 2.
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && pattern[i] != pattern[k])
      k = size_t(fail[k - 1]);
    if (pattern[i] == pattern[k])
      ++k;
    fail[i] = int(k);
  }
  const char16_t *found = nullptr;
  for (size_t i = 0, k = 0; text[i]; ++i) {
    // On a mismatch the match shrinks to its longest border, so i never moves back. After "aba" a
    // mismatch goes on comparing with k = 1.
    while (k > 0 && text[i] != pattern[k])
      k = size_t(fail[k - 1]);
    if (text[i] == pattern[k])
      ++k;
    if (k == m) {
      // i is at the last matched character, so the match began m - 1 characters earlier.
      found = text + i + 1 - m;
      break;
    }
  }
  if (fail != local)
    std::free(fail);
  return found;
}

// The words are pairs of language and code page. Only the pair 0x0409, 0x04B0 is accepted, which
// gives "040904B0"; a lone word at the end is ignored, and out is left unset on failure.
DWORD chooseTranslation(const uint16_t *words, int count, char16_t out[9]) {
  if (count < 2)
    return kVarnNoUsEnglish;
  for (int k = 0; k + 1 < count; k += 2)
    if (words[k] == 0x0409 && words[k + 1] == 0x04B0) {
      char text[9];
      std::snprintf(text, sizeof text, "%04hX%04hX", words[k], words[k + 1]);
      // Nine characters, so the terminating NUL is widened too.
      for (int c = 0; c < 9; ++c)
        out[c] = char16_t(text[c]);
      return 0;
    }
  return kVarnNoUsEnglish;
}

// Fills out with malloc copies that the caller frees. A string the file lacks, or an empty one,
// stays null without making the call fail; the returned code covers the version block and its
// translation.
DWORD getVersionStrings(const char16_t *path, const char16_t *const *names, char16_t **out, int count) {
  // Cleared before anything can fail, so the caller can free all of out after any return.
  for (int k = 0; k < count; ++k)
    out[k] = nullptr;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0)
    return GetLastError();
  void *block = std::malloc(size);
  if (!block)
    return kVarnNoMemory;
  DWORD result = 0;
  void *value = nullptr;
  UINT length = 0;
  char16_t translation[9];
  if (!GetFileVersionInfoW(path, handle, size, block)) {
    result = GetLastError();
  } else if (!VerQueryValueW(block, u"\\VarFileInfo\\Translation", &value, &length) || length == 0) {
    result = kVarnNameNotFound;
  } else if ((result = chooseTranslation(static_cast<const uint16_t *>(value), int(length / 2), translation)) ==
             0) {
    for (int k = 0; k < count; ++k) {
      // Such a query reads \StringFileInfo\040904B0\CompanyName.
      std::u16string query = u"\\StringFileInfo\\" + std::u16string(translation) + u"\\" + names[k];
      if (VerQueryValueW(block, query.c_str(), &value, &length) && length > 0) {
        const auto *text = static_cast<const char16_t *>(value);
        size_t n = 0;
        // Bounded by length as well as by the NUL, so text without a terminator is not overrun.
        while (n < length && text[n])
          ++n;
        if (n > 0)
          out[k] = duplicate(text, n);
      }
    }
  }
  // value points into block, so the block is freed only after the strings have been copied.
  std::free(block);
  return result;
}

// Splits \REGISTRY\Machine\System\ControlSet001\Services\foo\Device0 into the key
// System\ControlSet001\Services\foo, the name foo and the subkey Device0. The key is relative to
// HKEY_LOCAL_MACHINE, which is how it is opened later. Each output needs room for kVarnPathChars
// characters.
DWORD splitServiceKey(const char16_t *path, char16_t *serviceKey, char16_t *serviceName, char16_t *deviceSubkey) {
  static const char16_t kPrefix[] = u"\\REGISTRY\\Machine\\";
  DWORD error = 0;
  const char16_t *start = findSubstringW(path, kPrefix, &error);
  // A null result with error still 0 means that the prefix is absent.
  if (!start)
    return error ? error : kVarnNameNotFound;
  start += length16(kPrefix);
  std::u16string_view rest(start);
  // The last component that is exactly "Services", walking from the end.
  size_t end = rest.size();
  for (;;) {
    // Looks for the backslash before end. The test for end == 0 keeps end - 1 from wrapping round
    // to a search of the whole string.
    size_t slash = end == 0 ? std::u16string_view::npos : rest.rfind(u'\\', end - 1);
    size_t begin = slash == std::u16string_view::npos ? 0 : slash + 1;
    if (rest.substr(begin, end - begin) == u"Services") {
      size_t nameStart = end + 1;
      // Services as the last component has no service name after it; below, a name with no subkey
      // after it is refused as well.
      if (end >= rest.size())
        return kVarnNameNotFound;
      size_t nameEnd = rest.find(u'\\', nameStart);
      if (nameEnd == std::u16string_view::npos)
        return kVarnNameNotFound;
      std::u16string_view key = rest.substr(0, nameEnd), name = rest.substr(nameStart, nameEnd - nameStart),
                           sub = rest.substr(nameEnd + 1);
      // The name needs no check of its own, being part of the key.
      if (key.size() >= size_t(kVarnPathChars) || sub.size() >= size_t(kVarnPathChars))
        return kVarnPathTooLong;
      std::memcpy(serviceKey, key.data(), key.size() * sizeof(char16_t));
      serviceKey[key.size()] = 0;
      std::memcpy(serviceName, name.data(), name.size() * sizeof(char16_t));
      serviceName[name.size()] = 0;
      std::memcpy(deviceSubkey, sub.data(), sub.size() * sizeof(char16_t));
      deviceSubkey[sub.size()] = 0;
      return 0;
    }
    if (begin == 0)
      return kVarnNameNotFound;
    // Steps back onto the backslash, which becomes the end of the component before it.
    end = begin - 1;
  }
}

// Makes one entry for each name in the list, so "foo" becomes foo.dll in the system directory. On
// an error partway through, the entries made so far are still handed over in out and count, and
// the caller has to free them.
DWORD readInstalledDisplayDrivers(const char16_t *value, int chars, VarnDisplayDriverInfo **out, int *count) {
  *out = nullptr;
  *count = 0;
  char16_t system[kVarnPathChars];
  UINT n = GetSystemDirectoryW(system, kVarnPathChars);
  if (n == 0 || n >= UINT(kVarnPathChars))
    return n == 0 ? GetLastError() : kVarnPathTooLong;
  // Names: runs of characters between NULs and white space.
  struct Span {
    int start, length;
  };
  std::basic_string<Span> names;
  for (int k = 0; k < chars;) {
    if (value[k] == 0 || isSpace(value[k])) {
      ++k;
      continue;
    }
    int start = k;
    while (k < chars && value[k] != 0 && !isSpace(value[k]))
      ++k;
    names.push_back({start, k - start});
  }
  // An empty list is a success with a null array and a count of 0.
  if (names.empty())
    return 0;
  // Zeroed memory matters here: an entry abandoned halfway has null pointers, which free accepts.
  auto *drivers = static_cast<VarnDisplayDriverInfo *>(std::calloc(names.size(), sizeof(VarnDisplayDriverInfo)));
  if (!drivers)
    return kVarnNoMemory;
  DWORD result = 0;
  int made = 0;
  for (const Span &s : names) {
    char16_t file[kVarnPathChars], path[kVarnPathChars];
    if (!withEnding(value + s.start, size_t(s.length), u".dll", file) || !joinPath(system, file, path)) {
      result = kVarnPathTooLong;
      break;
    }
    // Counted before its strings are copied, so a half-filled entry is also released by
    // freeVideoDriverInfo.
    VarnDisplayDriverInfo &d = drivers[made++];
    d.fileName = duplicate(file);
    d.path = duplicate(path);
    if (!d.fileName || !d.path) {
      result = kVarnNoMemory;
      break;
    }
    // The result is ignored: a driver file that is absent or has no version block stays in the
    // list with null strings.
    getVersionStrings(path, kVarnVersionStringNames, d.versionStrings, kVarnVersionStringCount);
  }
  *out = drivers;
  *count = made;
  return result;
}

// Uses a single buffer, sized for the longest value under the key, for all the text values. A
// missing value leaves its field as it was, so the call fails only when the key cannot be queried
// or the buffer cannot be allocated.
DWORD readAdapterInfo(HKEY deviceKey, VarnVideoDriverInfo *info) {
  DWORD longest = 0;
  if (RegQueryInfoKeyW(deviceKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return kVarnNoMemory;
  // The extra character keeps the size above zero when the key has no data.
  BYTE *buffer = static_cast<BYTE *>(std::malloc(longest + sizeof(char16_t)));
  if (!buffer)
    return kVarnNoMemory;
  auto read = [&](const char16_t *name, DWORD *size) {
    *size = longest;
    return RegQueryValueExW(deviceKey, name, nullptr, nullptr, buffer, size) == ERROR_SUCCESS;
  };
  auto copyText = [&](const char16_t *name, char16_t **field) {
    // The buffer is reused, so each value has to be copied out before the next read.
    DWORD size = 0;
    if (read(name, &size))
      *field = duplicate(reinterpret_cast<const char16_t *>(buffer), textChars(buffer, size));
  };
  copyText(u"HardwareInformation.AdapterString", &info->adapterString);
  copyText(u"HardwareInformation.ChipType", &info->chipType);
  copyText(u"HardwareInformation.DacType", &info->dacType);
  DWORD size = 0;
  if (read(u"InstalledDisplayDrivers", &size))
    readInstalledDisplayDrivers(reinterpret_cast<const char16_t *>(buffer), int(size / sizeof(char16_t)),
                                &info->displayDrivers, &info->displayDriverCount);
  copyText(u"Device Description", &info->deviceDescription);
  std::free(buffer);
  DWORD memory = 0, memorySize = sizeof memory;
  // A stored value wider than four bytes makes the query fail, and memorySize then keeps its
  // earlier value.
  if (RegQueryValueExW(deviceKey, u"HardwareInformation.MemorySize", nullptr, nullptr,
                       reinterpret_cast<BYTE *>(&memory), &memorySize) == ERROR_SUCCESS)
    info->memorySize = memory;
  return 0;
}

DWORD getVideoDriverInfo(int device, VarnVideoDriverInfo *info) {
  // Zeroed first, so whatever step fails, the caller can pass info to freeVideoDriverInfo.
  std::memset(info, 0, sizeof *info);
  OSVERSIONINFOW version;
  std::memset(&version, 0, sizeof version);
  // GetVersionExW requires the structure's size to be set before the call.
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version))
    return GetLastError();
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 4)
    return kVarnNotWindowsNt4;
  char16_t windows[kVarnPathChars];
  UINT n = GetWindowsDirectoryW(windows, kVarnPathChars);
  if (n == 0 || n >= UINT(kVarnPathChars))
    return n == 0 ? GetLastError() : kVarnPathTooLong;

  HKEY map = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\VIDEO", 0, KEY_READ, &map);
  if (status != ERROR_SUCCESS)
    return DWORD(status);
  char valueName[32];
  // Device 0 is looked up as \Device\Video0, a value name in the map rather than a subkey.
  std::snprintf(valueName, sizeof valueName, "\\Device\\Video%d", device);
  std::u16string wideName(valueName, valueName + std::strlen(valueName));
  char16_t devicePath[kVarnRegistryBytes / 2];
  status = readText(map, wideName.c_str(), devicePath);
  // Closed before the status is tested, so both outcomes release the key.
  RegCloseKey(map);
  if (status != ERROR_SUCCESS)
    return DWORD(status);

  char16_t serviceKeyPath[kVarnPathChars], serviceName[kVarnPathChars], deviceSubkey[kVarnPathChars];
  if (DWORD error = splitServiceKey(devicePath, serviceKeyPath, serviceName, deviceSubkey))
    return error;
  HKEY service = nullptr;
  status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, serviceKeyPath, 0, KEY_READ, &service);
  if (status != ERROR_SUCCESS)
    return DWORD(status);
  char16_t imagePath[kVarnRegistryBytes / 2];
  status = readText(service, u"ImagePath", imagePath);
  if (status != ERROR_SUCCESS) {
    RegCloseKey(service);
    return DWORD(status);
  }
  char16_t path[kVarnPathChars], file[kVarnPathChars];
  // Ends up after the last backslash, or at the start when there is none, which leaves the bare
  // file name.
  const char16_t *slash = imagePath;
  for (const char16_t *p = imagePath; *p; ++p)
    if (*p == u'\\')
      slash = p + 1;
  // ImagePath is taken as relative to the Windows directory. The .sys ending is added to the file
  // name alone; the path keeps what the registry says.
  if (!joinPath(windows, imagePath, path) || !withEnding(slash, length16(slash), u".sys", file)) {
    RegCloseKey(service);
    return kVarnPathTooLong;
  }
  info->miniportFile = duplicate(file);
  info->miniportPath = duplicate(path);
  // The result is ignored, so a miniport without version strings does not stop the adapter from
  // being read.
  getVersionStrings(path, kVarnVersionStringNames, info->miniportVersion, kVarnVersionStringCount);

  HKEY deviceKey = nullptr;
  status = RegOpenKeyExW(service, deviceSubkey, 0, KEY_READ, &deviceKey);
  // The subkey has its own handle, so the service key can be closed here whether or not the open
  // succeeded.
  RegCloseKey(service);
  if (status != ERROR_SUCCESS)
    return DWORD(status);
  DWORD result = readAdapterInfo(deviceKey, info);
  RegCloseKey(deviceKey);
  return result;
}

// Works on any info that getVideoDriverInfo has started on, complete or not, since free accepts
// null. The final clearing sets the count to 0 and the pointers to null, so a second call frees
// nothing again.
void freeVideoDriverInfo(VarnVideoDriverInfo *info) {
  for (char16_t **field : {&info->deviceDescription, &info->adapterString, &info->chipType, &info->dacType,
                           &info->miniportFile, &info->miniportPath})
    std::free(*field);
  for (char16_t *s : info->miniportVersion)
    std::free(s);
  for (int k = 0; k < info->displayDriverCount; ++k) {
    VarnDisplayDriverInfo &d = info->displayDrivers[k];
    std::free(d.fileName);
    std::free(d.path);
    for (char16_t *s : d.versionStrings)
      std::free(s);
  }
  std::free(info->displayDrivers);
  std::memset(info, 0, sizeof *info);
}
