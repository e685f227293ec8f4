// RegQueryInfoKeyW over the public calls: the value count and the longest
// value name and data in the wide view.
#include "registry/registry.h"
#include "utf.h"

#include <algorithm>
#include <string>

// Values are counted from the narrow side but measured as wide text. The results are written only
// after both loops, so a failure among the values leaves the caller's variables untouched, and a
// null pointer skips that result.
WIN32_API LSTATUS RegQueryInfoKeyW(HKEY key, WCHAR *, DWORD *, DWORD *, DWORD *subKeys, DWORD *maxSubKeyLength,
                                   DWORD *, DWORD *values, DWORD *maxValueNameLength, DWORD *maxValueLength,
                                   DWORD *, void *) {
  DWORD count = 0, longestName = 0, longestData = 0, keys = 0, longestKey = 0;
  // The index passed to the enumeration is also the count: when index 3 answers
  // ERROR_NO_MORE_ITEMS, values 0 to 2 were seen and count is 3.
  for (;; ++count) {
    char name[16384];
    // The call overwrites the size with the name's length, so it is set afresh for each value.
    DWORD nameSize = sizeof name;
    LSTATUS status = RegEnumValueA(key, count, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS)
      break;
    if (status != ERROR_SUCCESS)
      return status;
    std::u16string wide = reg_detail::utf8ToUtf16(name);
    DWORD size = 0;
    // With no buffer given, the call reports only the size in bytes.
    status = RegQueryValueExW(key, wide.c_str(), nullptr, nullptr, nullptr, &size);
    if (status != ERROR_SUCCESS)
      return status;
    // Counted in UTF-16 units without the ending NUL, unlike the data size, which is in bytes.
    longestName = std::max(longestName, DWORD(wide.size()));
    longestData = std::max(longestData, size);
  }
  for (;; ++keys) {
    char name[16384];
    DWORD nameSize = sizeof name;
    LSTATUS status = RegEnumKeyExA(key, keys, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS)
      break;
    if (status != ERROR_SUCCESS)
      break; // a key opened without the right to enumerate reports no subkeys
    longestKey = std::max(longestKey, DWORD(reg_detail::utf8ToUtf16(name).size()));
  }
  if (subKeys)
    *subKeys = keys;
  if (maxSubKeyLength)
    *maxSubKeyLength = longestKey;
  if (values)
    *values = count;
  if (maxValueNameLength)
    *maxValueNameLength = longestName;
  if (maxValueLength)
    *maxValueLength = longestData;
  return ERROR_SUCCESS;
}
