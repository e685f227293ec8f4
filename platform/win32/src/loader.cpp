// The loader: Win32 module names mapped onto the shared objects of the
// library directory, and decorated export names onto plain symbols.
#include "win32/win32.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#ifndef LARK_DEFAULT_LIB_DIR
#error "the build names the default library directory"
#endif

namespace {

std::mutex loaderLock;
bool libraryDirectorySet = false;
std::string libraryDirectory; // the explicit setting, or the last answer

// Modules handed out and how often each was loaded, so that a stale or
// foreign handle is refused instead of reaching dlsym or dlclose.
std::unordered_map<void *, int> loadedModules;

bool endsWithNoCase(const std::string &text, const char *suffix) {
  size_t n = std::strlen(suffix);
  if (text.size() < n)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
      return false;
  return true;
}

BOOL copyOut(const std::string &text, char *out, size_t size) {
  if (!out || text.size() + 1 > size)
    return FALSE;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return TRUE;
}

std::string currentLibraryDirectory() {
  if (libraryDirectorySet)
    return libraryDirectory;
  const char *env = std::getenv("LARK_LIB_DIR");
  return env && *env ? env : LARK_DEFAULT_LIB_DIR;
}

void debugOutput(const std::string &text) { OutputDebugStringA((text + "\n").c_str()); }

} // namespace

WIN32_API void win32_setLibraryDirectory(const char *dir) {
  std::lock_guard<std::mutex> guard(loaderLock);
  libraryDirectorySet = dir != nullptr;
  libraryDirectory = dir ? dir : "";
}

// Valid until the next call of this function or of win32_setLibraryDirectory.
WIN32_API const char *win32_libraryDirectory(void) {
  std::lock_guard<std::mutex> guard(loaderLock);
  std::string dir = currentLibraryDirectory();
  static std::string answer;
  answer = dir;
  return answer.c_str();
}

// "name.dll", "NAME.SYS" or "name" become "<dir>/name.so"; an absolute path
// to a shared object is taken as it is. Anything else that names a directory
// is refused, so a name read from the registry cannot reach outside the
// library directory.
static BOOL mapLibraryName(const char *fileName, const std::string &dir, char *out, size_t size) {
  if (!fileName || !*fileName)
    return FALSE;
  std::string name = fileName;
  if (name[0] == '/')
    return endsWithNoCase(name, ".so") ? copyOut(name, out, size) : FALSE;
  if (name.find_first_of("/\\:") != std::string::npos)
    return FALSE;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    if (!endsWithNoCase(name, ".dll") && !endsWithNoCase(name, ".sys") && !endsWithNoCase(name, ".so"))
      return FALSE;
    name.erase(dot);
  }
  if (name.empty())
    return FALSE;
  for (char &c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return copyOut(dir + "/" + name + ".so", out, size);
}

WIN32_API BOOL win32_mapLibraryName(const char *fileName, char *out, size_t size) {
  std::string dir;
  {
    std::lock_guard<std::mutex> guard(loaderLock);
    dir = currentLibraryDirectory();
  }
  return mapLibraryName(fileName, dir, out, size);
}

// One leading underscore and an "@N" suffix (N decimal digits) go.
WIN32_API BOOL win32_undecorateName(const char *name, char *out, size_t size) {
  if (!name)
    return FALSE;
  std::string plain = name;
  if (!plain.empty() && plain[0] == '_')
    plain.erase(0, 1);
  size_t at = plain.rfind('@');
  if (at != std::string::npos && at + 1 < plain.size() &&
      plain.find_first_not_of("0123456789", at + 1) == std::string::npos)
    plain.erase(at);
  if (plain.empty())
    return FALSE;
  return copyOut(plain, out, size);
}

WIN32_API HMODULE LoadLibraryA(LPCSTR fileName) {
  char path[4096];
  if (!win32_mapLibraryName(fileName, path, sizeof path)) {
    debugOutput(std::string("LoadLibraryA: cannot map \"") + (fileName ? fileName : "(null)") + "\"");
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(loaderLock);
  void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char *error = dlerror();
    debugOutput(std::string("LoadLibraryA: ") + (error ? error : path));
    return nullptr;
  }
  ++loadedModules[module];
  return static_cast<HMODULE>(module);
}

WIN32_API BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> guard(loaderLock);
  auto it = loadedModules.find(module);
  if (it == loadedModules.end())
    return FALSE;
  if (--it->second == 0)
    loadedModules.erase(it);
  return dlclose(module) == 0 ? TRUE : FALSE;
}

WIN32_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  // Ordinals (values below 0x10000 in place of a name) are not supported.
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000)
    return nullptr;
  char symbol[512];
  if (!win32_undecorateName(procName, symbol, sizeof symbol))
    return nullptr;
  std::lock_guard<std::mutex> guard(loaderLock);
  if (loadedModules.find(module) == loadedModules.end())
    return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, symbol));
}
