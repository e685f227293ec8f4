// Finding a device context's client driver: the OPENGL_GETINFO escape names
// it, a registry value under that name gives the library, the loader loads it
// once per process. Everything the escape and the registry answer is checked
// before use.
#include "registry/registry.h"
#include "runtime_state.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace oglrt {
namespace {

// The interface version the escape's first word must carry.
constexpr uint32_t kGetInfoVersion = 2;
constexpr size_t kGetInfoNameOffset = 8;
// The longest library name read from the registry, in characters.
constexpr DWORD kMaxLibraryChars = 260;

struct Drivers {
  std::mutex lock; // serialises lookups, so each driver loads once
  std::vector<std::unique_ptr<Driver>> loaded;
};

Drivers &drivers() {
  static Drivers *all = new Drivers; // never destroyed: drivers stay loaded
  return *all;
}

struct GetInfoAnswer {
  std::u16string name;
  DWORD driverVersion;
};

// Sends OPENGL_GETINFO and reads the answer: u32 version, u32 driver version,
// then a NUL-terminated wide name that must end inside the output.
bool askDriverName(HDC dc, GetInfoAnswer &answer) {
  const uint32_t query = 0;
  unsigned char out[OPENGL_GETINFO_OUTPUT_BYTES] = {};
  int result = ExtEscape(dc, OPENGL_GETINFO, sizeof query, reinterpret_cast<LPCSTR>(&query), sizeof out,
                         reinterpret_cast<LPSTR>(out));
  if (result <= 0)
    return false;
  uint32_t words[2];
  std::memcpy(words, out, sizeof words);
  if (words[0] != kGetInfoVersion)
    return false;
  answer.driverVersion = words[1];
  answer.name.clear();
  for (size_t at = kGetInfoNameOffset; at + sizeof(char16_t) <= sizeof out; at += sizeof(char16_t)) {
    char16_t c;
    std::memcpy(&c, out + at, sizeof c);
    if (c == 0)
      return !answer.name.empty();
    answer.name += c;
  }
  return false; // no terminating NUL inside the output
}

// The REG_SZ value named after the driver, as the file name LoadLibraryA gets
// (".dll" appended when the name has no extension).
bool readLibraryName(const std::u16string &driverName, std::string &library) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ICD_REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char16_t data[kMaxLibraryChars + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof data - sizeof(char16_t); // the last character stays a NUL
  LSTATUS status = RegQueryValueExW(key, driverName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ)
    return false;
  std::u16string wide(data, std::min<size_t>(size / sizeof(char16_t), kMaxLibraryChars));
  wide = wide.substr(0, wide.find(u'\0'));
  if (wide.empty() || !toUtf8(wide, library))
    return false;
  size_t base = library.find_last_of("/\\");
  base = base == std::string::npos ? 0 : base + 1;
  if (library.find('.', base) == std::string::npos)
    library += ".dll";
  return true;
}

Driver *findLoaded(const std::vector<std::unique_ptr<Driver>> &loaded, const std::u16string &name, HMODULE module) {
  for (const auto &driver : loaded)
    if ((module && driver->module == module) || (!module && driver->registeredName == name))
      return driver.get();
  return nullptr;
}

Driver *load(const GetInfoAnswer &answer, const std::string &library, std::vector<std::unique_ptr<Driver>> &loaded) {
  auto driver = std::make_unique<Driver>();
  driver->registeredName = answer.name;
  driver->library = library;
  driver->driverVersion = answer.driverVersion;
  if (!toUtf8(answer.name, driver->name))
    return nullptr;
  driver->module = LoadLibraryA(library.c_str());
  if (!driver->module)
    return nullptr;
  if (Driver *same = findLoaded(loaded, {}, driver->module)) {
    FreeLibrary(driver->module); // another registered name for a loaded library
    return same;
  }
#define OGLRT_RESOLVE(name) \
  driver->procs.name = reinterpret_cast<name##Fn>(GetProcAddress(driver->module, #name));
  OGLRT_DRV_ENTRIES(OGLRT_RESOLVE)
#undef OGLRT_RESOLVE
  if (!driver->procs.DrvValidateVersion || !driver->procs.DrvValidateVersion(answer.driverVersion)) {
    FreeLibrary(driver->module);
    return nullptr;
  }
  if (driver->procs.DrvSetCallbackProcs) {
    void *callbacks[3];
    oglrt_callbackProcs(callbacks);
    driver->procs.DrvSetCallbackProcs(3, callbacks);
  }
  loaded.push_back(std::move(driver));
  return loaded.back().get();
}

} // namespace

Driver *driverForDC(HDC dc) {
  GetInfoAnswer answer;
  if (!dc || !askDriverName(dc, answer))
    return nullptr;
  Drivers &all = drivers();
  std::lock_guard<std::mutex> hold(all.lock);
  if (Driver *known = findLoaded(all.loaded, answer.name, nullptr))
    return known;
  std::string library;
  if (!readLibraryName(answer.name, library))
    return nullptr;
  return load(answer, library, all.loaded);
}

} // namespace oglrt

LARK_EXPORT_C BOOL oglrt_findDriver(HDC dc, OglrtDriverInfo *info) {
  oglrt::Driver *driver = oglrt::driverForDC(dc);
  if (!driver || !info)
    return driver != nullptr;
  info->module = driver->module;
  info->name = driver->name.c_str();
  info->library = driver->library.c_str();
  info->driverVersion = driver->driverVersion;
  info->procs = driver->procs;
  return TRUE;
}
