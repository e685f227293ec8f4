// System information, device capabilities, message texts and registered
// version resources.
#include "win32/win32_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Each thread has its own code, so SetLastError on one thread is not seen by GetLastError on
// another, and reading or writing it needs no lock.
thread_local DWORD lastError = 0;

// Guards the reported version, the Windows directory and the resource map. It is not recursive: a
// function that holds it must release it before calling another one here that takes it.
std::mutex lock;
DWORD reportedPlatform = VER_PLATFORM_WIN32_NT, reportedMajor = 4, reportedMinor = 0;
std::string windowsDirectory = "C:\\WINNT";

std::u16string widen(const std::string &s) {
  std::u16string out;
  // Reading through unsigned char keeps a byte above 127 from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (unsigned char c : s)
    out.push_back(char16_t(c)); // the stand-in's paths and texts are ASCII
  return out;
}

// The result has two meanings. On success it is the length without the NUL; when the buffer is
// null or too small nothing is written and it is the size needed, NUL included. For "C:\WINNT", a
// size of 9 returns 8 and a size of 8 returns 9.
UINT copyOut(const std::u16string &text, WCHAR *buffer, UINT size) {
  if (!buffer || size < text.size() + 1)
    return UINT(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return UINT(text.size());
}

// A resource as GetFileVersionInfoW lays it out: a header of counts, the
// translation words, NUL-terminated (path, value) pairs of UTF-16 ended by
// an empty path, then a word saying whether a fixed part follows and, from
// the next 4-byte boundary of the block, that part.
struct Resource {
  std::vector<WORD> translations;
  std::vector<std::pair<std::u16string, std::u16string>> strings; // path below \StringFileInfo\, value
  bool hasFixed = false;
  VS_FIXEDFILEINFO fixed{};
};
// Keys are matched exactly, case included, so a lookup must spell the path as it was registered.
std::map<std::u16string, Resource> resources;

// Builds the block that VerQueryValueW walks, so a change of layout here must be made there too.
// One translation pair and no strings give a count, two words, an empty path and the flag: 5
// words. With a fixed part, one padding word follows and the part starts at word 6, byte 12.
std::vector<char16_t> serialise(const Resource &r) {
  std::vector<char16_t> out;
  out.push_back(char16_t(r.translations.size() / 2)); // pairs
  out.insert(out.end(), r.translations.begin(), r.translations.end());
  for (auto &[path, value] : r.strings) {
    out.insert(out.end(), path.begin(), path.end());
    out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
  }
  out.push_back(0); // an empty path ends the list
  out.push_back(r.hasFixed ? 1 : 0);
  if (r.hasFixed) {
    // Two words make 4 bytes, so an odd word count is one word short of the boundary.
    if (out.size() % 2)
      out.push_back(0);
    const size_t at = out.size();
    out.resize(at + sizeof r.fixed / sizeof(char16_t));
    std::memcpy(out.data() + at, &r.fixed, sizeof r.fixed);
  }
  return out;
}

// Folds only the ASCII letters; other characters must match exactly.
bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char16_t x = a[k], y = b[k];
    if (x >= 'a' && x <= 'z')
      x = char16_t(x - 32);
    if (y >= 'a' && y <= 'z')
      y = char16_t(y - 32);
    if (x != y)
      return false;
  }
  return true;
}

size_t length16(const WCHAR *s) {
  size_t n = 0;
  while (s[n])
    ++n;
  return n;
}

} // namespace

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

BOOL GetVersionExW(OSVERSIONINFOW *info) {
  // The caller must fill in the size before the call; any other size is refused before a byte of
  // the structure is written.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(87);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(lock);
  std::memset(info, 0, sizeof *info);
  // The memset also cleared the caller's size field, so it is put back.
  info->dwOSVersionInfoSize = sizeof *info;
  info->dwPlatformId = reportedPlatform;
  info->dwMajorVersion = reportedMajor;
  info->dwMinorVersion = reportedMinor;
  info->dwBuildNumber = 1381;
  return TRUE;
}

// Platform 0 restores the default version and ignores major and minor, so 0 itself can never be
// reported.
void win32_setReportedVersion(DWORD platform, DWORD major, DWORD minor) {
  std::lock_guard<std::mutex> guard(lock);
  if (platform == 0)
    reportedPlatform = VER_PLATFORM_WIN32_NT, reportedMajor = 4, reportedMinor = 0;
  else
    reportedPlatform = platform, reportedMajor = major, reportedMinor = minor;
}

UINT GetWindowsDirectoryW(WCHAR *buffer, UINT size) {
  std::lock_guard<std::mutex> guard(lock);
  return copyOut(widen(windowsDirectory), buffer, size);
}

UINT GetSystemDirectoryW(WCHAR *buffer, UINT size) {
  std::lock_guard<std::mutex> guard(lock);
  return copyOut(widen(windowsDirectory + "\\System32"), buffer, size);
}

// Null or empty restores the default. The text is kept as given and "\System32" is appended to it
// elsewhere, so it should not end in a backslash.
void win32_setWindowsDirectory(const char *directory) {
  std::lock_guard<std::mutex> guard(lock);
  windowsDirectory = directory && *directory ? directory : "C:\\WINNT";
}

int GetDeviceCaps(HDC dc, int index) {
  if (!win32_isValidDC(dc))
    return 0;
  RECT rect{};
  // A windowless context yields a null window here, and its size is then taken from the desktop.
  HWND window = WindowFromDC(dc);
  if (!GetClientRect(window ? window : GetDesktopWindow(), &rect))
    return 0;
  switch (index) {
  case HORZRES:
    return rect.right - rect.left;
  case VERTRES:
    return rect.bottom - rect.top;
  case BITSPIXEL:
    return 32;
  default:
    return 0;
  }
}

BOOL GdiFlush(void) { return TRUE; }

// Only system messages in an allocated buffer are served. With that flag, buffer is really the
// address of a pointer, which receives the new block; the caller owns it and frees it with
// LocalFree. The result leaves out the NUL: code 5 has 17 characters plus CR LF, so 19.
DWORD FormatMessageA(DWORD flags, const void *, DWORD messageId, DWORD, LPSTR buffer, DWORD, void *) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !buffer)
    return 0;
  static const std::map<DWORD, const char *> texts = {
      {2, "The system cannot find the file specified."},
      {5, "Access is denied."},
      {14, "Not enough storage is available to complete this operation."},
      {87, "The parameter is incorrect."},
      {1150, "The specified program requires a newer version of Windows."},
      {1813, "The specified resource type cannot be found in the image file."},
      {1814, "The specified resource name cannot be found in the image file."},
      {1815, "The specified resource language ID cannot be found in the image file."},
  };
  auto it = texts.find(messageId);
  if (it == texts.end()) {
    SetLastError(317); // no text for this code
    return 0;
  }
  std::string text = std::string(it->second) + "\r\n";
  char *block = static_cast<char *>(std::malloc(text.size() + 1));
  if (!block)
    return 0;
  std::memcpy(block, text.c_str(), text.size() + 1);
  *reinterpret_cast<char **>(buffer) = block;
  return DWORD(text.size());
}

// Must stay paired with the malloc in FormatMessageA.
void *LocalFree(void *block) {
  std::free(block);
  return nullptr;
}

// Replaces whatever the path had, including its fixed part, so win32_setFixedFileInfo has to come
// afterwards. No strings together with a count of 0 removes the entry. translations must hold two
// words for each count.
void win32_setVersionResource(const char *path, const WORD *translations, int count, const char *strings) {
  std::lock_guard<std::mutex> guard(lock);
  std::u16string key = widen(path ? path : "");
  if (!strings && count == 0) {
    resources.erase(key);
    return;
  }
  Resource r;
  for (int k = 0; k < 2 * count; ++k)
    r.translations.push_back(translations[k]);
  std::string all = strings ? strings : "";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The first '=' splits the line, so a value may itself contain '='; a line without one is
    // dropped.
    size_t eq = line.find('=');
    if (eq != std::string::npos)
      r.strings.emplace_back(widen(line.substr(0, eq)), widen(line.substr(eq + 1)));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  resources[key] = r;
}

// Changes only a path that is already registered; a null fixed takes the fixed part away again.
void win32_setFixedFileInfo(const char *path, const VS_FIXEDFILEINFO *fixed) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = resources.find(widen(path ? path : ""));
  if (it == resources.end())
    return;
  it->second.hasFixed = fixed != nullptr;
  it->second.fixed = fixed ? *fixed : VS_FIXEDFILEINFO{};
}

// Registers the image under its bare name and under its System32 path, since lookups compare the
// whole path. The second key uses the directory set at this moment; a later change of directory
// does not move it.
void win32_publishImageVersion(const Win32ImageVersion *version) {
  if (!version || !version->fileName || !*version->fileName)
    return;
  win32_setVersionResource(version->fileName, version->translations, version->count, version->strings);
  std::string system;
  {
    // Held only while the directory is read, because the setters called below take the same lock.
    std::lock_guard<std::mutex> guard(lock);
    system = windowsDirectory + "\\System32\\";
  }
  win32_setVersionResource((system + version->fileName).c_str(), version->translations, version->count,
                           version->strings);
  win32_setFixedFileInfo(version->fileName, version->fixed);
  win32_setFixedFileInfo((system + version->fileName).c_str(), version->fixed);
}

DWORD GetFileVersionInfoSizeW(const WCHAR *path, DWORD *handle) {
  if (handle)
    *handle = 0;
  std::lock_guard<std::mutex> guard(lock);
  auto it = path ? resources.find(std::u16string(path, length16(path))) : resources.end();
  if (it == resources.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND_W32);
    return 0;
  }
  // The size is in bytes and comes from the same serialisation GetFileVersionInfoW copies, so the
  // two agree as long as the resource is unchanged between the calls.
  return DWORD(serialise(it->second).size() * sizeof(char16_t));
}

BOOL GetFileVersionInfoW(const WCHAR *path, DWORD, DWORD size, void *block) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = path ? resources.find(std::u16string(path, length16(path))) : resources.end();
  if (it == resources.end() || !block) {
    SetLastError(ERROR_FILE_NOT_FOUND_W32);
    return FALSE;
  }
  std::vector<char16_t> data = serialise(it->second);
  // Checked again here because the resource may have been replaced since the caller asked for its
  // size.
  if (size < data.size() * sizeof(char16_t)) {
    SetLastError(122); // the buffer is too small
    return FALSE;
  }
  std::memcpy(block, data.data(), data.size() * sizeof(char16_t));
  return TRUE;
}

// The results point into the block, so they last only as long as it does. The unit of length
// depends on the query: bytes for the translations and the fixed part, characters with the NUL for
// a string, so "1.0" gives 4.
BOOL VerQueryValueW(const void *block, const WCHAR *subBlock, void **value, UINT *length) {
  if (!block || !subBlock || !value || !length)
    return FALSE;
  const char16_t *words = static_cast<const char16_t *>(block);
  std::u16string_view wanted(subBlock, length16(subBlock));
  size_t pairs = words[0];
  if (equalNoCase(wanted, u"\\VarFileInfo\\Translation")) {
    *value = const_cast<char16_t *>(words + 1);
    *length = UINT(pairs * 2 * sizeof(WORD));
    return TRUE;
  }
  const char16_t *p = words + 1 + 2 * pairs;
  if (wanted == u"\\") {
    while (*p) // past the strings
      p += length16(p) + 1, p += length16(p) + 1;
    // p stands on the empty path that ends the list; the next word is the flag for the fixed part.
    if (!*++p)
      return FALSE;
    ++p;
    // Repeats the padding rule of serialise, counting from the start of the block and not from the
    // address in memory.
    if ((p - words) % 2)
      ++p;
    *value = const_cast<char16_t *>(p);
    *length = UINT(sizeof(VS_FIXEDFILEINFO));
    return TRUE;
  }
  const std::u16string_view prefix = u"\\StringFileInfo\\";
  if (wanted.size() <= prefix.size() || !equalNoCase(wanted.substr(0, prefix.size()), prefix))
    return FALSE;
  wanted.remove_prefix(prefix.size());
  while (*p) {
    size_t pathLength = length16(p);
    const char16_t *text = p + pathLength + 1;
    size_t textLength = length16(text);
    if (equalNoCase(std::u16string_view(p, pathLength), wanted)) {
      *value = const_cast<char16_t *>(text);
      *length = UINT(textLength + 1);
      return TRUE;
    }
    // Paths and values alternate, so stepping over both lands on the next path or on the empty one
    // that ends the loop.
    p = text + textLength + 1;
  }
  return FALSE;
}
