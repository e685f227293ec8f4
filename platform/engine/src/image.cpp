// Kernel image loading: "name.sys" / "name.dll" / "name" map to name.so in
// the library directory (the user side's loader rules), loaded RTLD_LOCAL so
// that images exporting the same names never share them.
#include <dlfcn.h>

#include <string>

#include "engine_internal.h"
#include "win32/win32_system.h"

namespace {

struct Image {
  void *module;
};

eng::HandleTable<Image> &images() {
  static eng::HandleTable<Image> table;
  return table;
}

// The wide name as bytes; false for characters beyond 8 bits.
bool narrow(LPCWSTR wide, std::string &out) {
  if (!wide)
    return false;
  for (size_t i = 0; wide[i]; ++i) {
    if (wide[i] > 0xFF || i > 1024)
      return false;
    out.push_back(static_cast<char>(wide[i]));
  }
  return !out.empty();
}

} // namespace

namespace eng {
ULONG imageCount() { return static_cast<ULONG>(images().size()); }
} // namespace eng

ENG_API HANDLE EngLoadImage(LPWSTR pwszDriver) {
  if (eng::failHere(ENG_FAIL_LOAD_IMAGE))
    return nullptr;
  std::string name;
  if (!narrow(pwszDriver, name))
    return nullptr;
  // A directory part ("\SystemRoot\System32\x.sys") names where the image
  // would live on the real system: only the file name counts here.
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos)
    name.erase(0, slash + 1);
  char path[4096];
  if (!win32_mapLibraryName(name.c_str(), path, sizeof path))
    return nullptr;
  void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module)
    return nullptr;
  eng::addImageMemory(module);
  // The image's version resource travels with it, as in a file on disk.
  win32_publishImageVersion(static_cast<const Win32ImageVersion *>(dlsym(module, WIN32_IMAGE_VERSION_SYMBOL)));
  return eng::makeHandle<HANDLE>(images().add(new Image{module}));
}

ENG_API PVOID EngFindImageProcAddress(HANDLE hModule, const char *lpProcName) {
  Image *image = images().find(eng::handleValue(hModule));
  if (!image || !lpProcName)
    return nullptr;
  char symbol[512];
  if (!win32_undecorateName(lpProcName, symbol, sizeof symbol))
    return nullptr;
  return dlsym(image->module, symbol);
}

ENG_API void EngUnloadImage(HANDLE hModule) {
  Image *image = images().remove(eng::handleValue(hModule));
  if (!image) {
    if (hModule)
      eng::countBadFree();
    return;
  }
  eng::removeImageMemory(image->module);
  dlclose(image->module);
  delete image;
}

ENG_API void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                    ULONG *BytesInUnicodeString, const CHAR *MultiByteString,
                                    ULONG BytesInMultiByteString) {
  ULONG count = 0;
  if (UnicodeString && MultiByteString) {
    ULONG room = MaxBytesInUnicodeString / sizeof(WCHAR);
    count = BytesInMultiByteString < room ? BytesInMultiByteString : room;
    for (ULONG i = 0; i < count; ++i)
      UnicodeString[i] = static_cast<WCHAR>(static_cast<unsigned char>(MultiByteString[i]));
  }
  if (BytesInUnicodeString)
    *BytesInUnicodeString = count * sizeof(WCHAR);
}
