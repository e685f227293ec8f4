// What the system records about one display adapter's video driver: the
// adapter's description, chip, DAC and memory from the miniport's device
// key, the miniport file and each installed display driver file with the
// strings of their version resources. Every string is UTF-16, allocated
// here and released with freeVideoDriverInfo.
#pragma once

#include <cstdint>

#include "registry/registry.h"

enum : int { kVarnVersionStringCount = 8, kVarnPathChars = 260, kVarnRegistryBytes = 520 };

// The version strings, in record order.
extern const char16_t *const kVarnVersionStringNames[kVarnVersionStringCount];

struct VarnDisplayDriverInfo {
  char16_t *fileName;
  char16_t *path;
  char16_t *versionStrings[kVarnVersionStringCount];
};

struct VarnVideoDriverInfo {
  char16_t *deviceDescription;
  char16_t *adapterString;
  char16_t *chipType;
  char16_t *dacType;
  uint32_t memorySize;
  char16_t *miniportFile;
  char16_t *miniportPath;
  char16_t *miniportVersion[kVarnVersionStringCount];
  int displayDriverCount;
  VarnDisplayDriverInfo *displayDrivers;
};

// Error codes of the module's own.
enum : DWORD {
  kVarnNoMemory = 14,
  kVarnPathTooLong = 206,       // a name or path does not fit its 260 characters
  kVarnNotWindowsNt4 = 1150,
  kVarnNameNotFound = 1814,
  kVarnNoUsEnglish = 1815,
};

// 0 or an error code; the record holds what was read until the error.
DWORD getVideoDriverInfo(int device, VarnVideoDriverInfo *info);
// Frees every string and array of the record and zeroes it.
void freeVideoDriverInfo(VarnVideoDriverInfo *info);

// The first occurrence of pattern in text (case-sensitive), or null. When
// the search table of a long pattern cannot be allocated, null with
// *error = 14 (error may be null).
const char16_t *findSubstringW(const char16_t *text, const char16_t *pattern, DWORD *error = nullptr);
DWORD getVersionStrings(const char16_t *path, const char16_t *const *names, char16_t **out, int count);
// "040904B0" for the US English Unicode pair among count words.
DWORD chooseTranslation(const uint16_t *words, int count, char16_t out[9]);
// Splits "\REGISTRY\Machine\...\Services\name\subkey" into the key path
// below the machine root up to the service name, the name and the subkey
// (each of at most 260 characters with the NUL).
DWORD splitServiceKey(const char16_t *path, char16_t *serviceKey, char16_t *serviceName, char16_t *deviceSubkey);
DWORD readAdapterInfo(HKEY deviceKey, VarnVideoDriverInfo *info);
DWORD readInstalledDisplayDrivers(const char16_t *value, int chars, VarnDisplayDriverInfo **out, int *count);
