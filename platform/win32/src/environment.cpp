// Environment variables and the diagnostic channels.
#include "win32/win32.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Reads variables from the host environment and turns message boxes and debug text into stderr
// output. The message box functions share a count and the last text under messageLock, while the
// debug hook is one atomic pointer that needs no lock.
WIN32_API DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char *value = name ? std::getenv(name) : nullptr;
  if (!value)
    return 0;
  size_t length = std::strlen(value);
  // For the value "abc", size 3 returns 4 and writes nothing; size 4 copies the text and returns
  // 3.
  if (!buffer || length >= size)
    return static_cast<DWORD>(length + 1); // the size needed, terminator included
  std::memcpy(buffer, value, length + 1);
  return static_cast<DWORD>(length);
}

namespace {
std::mutex messageLock;
int messageCount = 0;
std::string lastMessage;
} // namespace

WIN32_API int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  std::lock_guard<std::mutex> guard(messageLock);
  ++messageCount;
  lastMessage = text ? text : "";
  std::fprintf(stderr, "[message box] %s: %s\n", caption ? caption : "Error", lastMessage.c_str());
  return IDOK;
}

WIN32_API int win32_messageBoxCount(void) {
  std::lock_guard<std::mutex> guard(messageLock);
  return messageCount;
}

// Valid until the next message box.
WIN32_API const char *win32_lastMessageBoxText(void) {
  std::lock_guard<std::mutex> guard(messageLock);
  return lastMessage.c_str();
}

namespace {
std::atomic<Win32DebugOutputHook> debugOutputHook{nullptr};
} // namespace

WIN32_API void win32_setDebugOutputHook(Win32DebugOutputHook hook) { debugOutputHook = hook; }

WIN32_API void OutputDebugStringA(LPCSTR text) {
  if (!text)
    return;
  // Read once into a local, so the pointer tested is the one called even if another thread changes
  // the hook in between.
  if (const Win32DebugOutputHook hook = debugOutputHook)
    hook(text);
  if (std::getenv("LARK_DEBUG_OUTPUT"))
    std::fputs(text, stderr);
}
