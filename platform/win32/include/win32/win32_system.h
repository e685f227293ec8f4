// System information, GDI device capabilities, system message texts and
// file version resources of the Win32 stand-in. Files on this system carry
// no version resources of their own: a program or test registers one for a
// path with win32_setVersionResource.
#pragma once

#include "win32/win32.h"

// Last error of the calling thread.
WIN32_API DWORD GetLastError(void);
WIN32_API void SetLastError(DWORD code);

#define ERROR_FILE_NOT_FOUND_W32 2u
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813u
#define ERROR_INVALID_PIXEL_FORMAT 2000u

// The system this stand-in reports: Windows NT 4.0.
#define VER_PLATFORM_WIN32_NT 2u
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
// Fails (ERROR_INVALID_PARAMETER) unless the size field is set.
WIN32_API BOOL GetVersionExW(OSVERSIONINFOW *info);
// A test may report another version (platform 0 restores the default).
WIN32_API void win32_setReportedVersion(DWORD platform, DWORD major, DWORD minor);

// "C:\WINNT" and "C:\WINNT\System32" (win32_setWindowsDirectory changes
// both). Return the length written without the NUL, or the size needed
// (with the NUL) when size is too small.
WIN32_API UINT GetWindowsDirectoryW(WCHAR *buffer, UINT size);
WIN32_API UINT GetSystemDirectoryW(WCHAR *buffer, UINT size);
WIN32_API void win32_setWindowsDirectory(const char *directory);

// Device capabilities of a device context: its window's size for a window,
// the desktop's for the desktop.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
WIN32_API int GetDeviceCaps(HDC dc, int index);
// GDI batches nothing here: returns TRUE.
WIN32_API BOOL GdiFlush(void);

// System message texts. Only FORMAT_MESSAGE_FROM_SYSTEM with
// FORMAT_MESSAGE_ALLOCATE_BUFFER is served: *(char **)buffer receives a
// block that LocalFree releases. Returns the text's length, 0 on failure.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define MB_ICONINFORMATION 0x40u
WIN32_API DWORD FormatMessageA(DWORD flags, const void *source, DWORD messageId, DWORD languageId, LPSTR buffer,
                               DWORD size, void *arguments);
WIN32_API void *LocalFree(void *block);

// Version resources. A resource is a list of (language, code page)
// translations and string values under "\StringFileInfo\LLLLCCCC\Name".
// The block GetFileVersionInfoW fills is self-contained; VerQueryValueW
// answers "\VarFileInfo\Translation" (pairs of WORDs) and the string paths
// (length in characters with the NUL).
WIN32_API DWORD GetFileVersionInfoSizeW(const WCHAR *path, DWORD *handle);
WIN32_API BOOL GetFileVersionInfoW(const WCHAR *path, DWORD handle, DWORD size, void *block);
WIN32_API BOOL VerQueryValueW(const void *block, const WCHAR *subBlock, void **value, UINT *length);
// Registers the resource of path (UTF-8): translations as count pairs of
// words, strings as "LLLLCCCC\\Name=value" lines ("" for none). NULL
// strings and 0 translations remove it.
WIN32_API void win32_setVersionResource(const char *path, const WORD *translations, int count,
                                        const char *strings);
// The fixed part of a version resource, answered by VerQueryValueW for "\\".
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FF_PRERELEASE 0x2u
#define VS_FF_PRIVATEBUILD 0x8u
#define VOS_NT_WINDOWS32 0x40004u
#define VFT_DRV 3u
#define VFT2_DRV_DISPLAY 4u
typedef struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
// Gives path's registered resource a fixed part (NULL removes it); nothing
// when path has no resource.
WIN32_API void win32_setFixedFileInfo(const char *path, const VS_FIXEDFILEINFO *fixed);

// The version resource an image carries, as the data it exports under
// WIN32_IMAGE_VERSION_SYMBOL. A loader that loads such an image publishes
// it with win32_publishImageVersion: under the file name (a module found
// beside the program) and under that name in the system directory.
typedef struct Win32ImageVersion {
  const char *fileName; // "name.dll"
  const WORD *translations;
  int count;
  const char *strings; // as win32_setVersionResource takes them
  const VS_FIXEDFILEINFO *fixed; // or NULL
} Win32ImageVersion;
#define WIN32_IMAGE_VERSION_SYMBOL "win32_imageVersion"
WIN32_API void win32_publishImageVersion(const Win32ImageVersion *version);
