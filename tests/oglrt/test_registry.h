// The registry the runtime's tests start from: the fake drivers under their
// registered names, plus the broken entries the lookup must refuse.
#pragma once

#include "support/temp_registry.h"

#include <string>

namespace oglrt_test {

// The longest registered name whose NUL still fits the OPENGL_GETINFO output.
inline std::u16string longestName() {
  return std::u16string((OPENGL_GETINFO_OUTPUT_BYTES - 8) / 2 - 1, u'n');
}

// What a reader that ignored the missing NUL would take for the name when the
// answer fills the whole output with 'a'.
inline std::string unterminatedName() { return std::string((OPENGL_GETINFO_OUTPUT_BYTES - 8) / 2, 'a'); }

inline std::string driverRegistryText() {
  const std::u16string longest = longestName();
  return "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenGLDrivers]\n"
         "\"fakedrv\"=\"fakeicd\"\n"
         "\"fakealias\"=\"fakeicd.dll\"\n"
         "\"baredrv\"=\"fakeicd_bare\"\n"
         "\"lostdrv\"=\"nosuchicd\"\n"
         "\"dworddrv\"=dword:00000001\n"
         "\"emptydrv\"=\"\"\n"
         "\"" +
         std::string(longest.begin(), longest.end()) + "\"=\"fakeicd\"\n" + "\"" + unterminatedName() +
         "\"=\"fakeicd\"\n";
}

} // namespace oglrt_test
