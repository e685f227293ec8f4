// The registry stand-in: a persistent store of keys and typed values shared
// by the user side and the kernel side, kept in one REGEDIT4-format text file
// and written atomically (temporary file and rename) after every change.
// Key and value names compare without regard to case.
#pragma once

#include "win32/win32.h"

typedef struct HKEY__ *HKEY;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_REGISTRY_IO_FAILED 1016L // the change could not be saved; nothing changed
#define ERROR_KEY_DELETED 1018L        // the open key has been deleted

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// A key handle belongs to the simulated process that opened it
// (GetCurrentProcessId): in another process's calls its value is
// ERROR_INVALID_HANDLE and changes nothing. A key handle allows what it was
// opened for: queries and value enumeration
// need KEY_QUERY_VALUE, setting and deleting values KEY_SET_VALUE, creating
// subkeys KEY_CREATE_SUB_KEY, enumerating them KEY_ENUMERATE_SUB_KEYS. The
// two roots allow everything. A plain user cannot open a machine key with
// any write right, nor create, change or delete anything under it. A key
// that has subkeys cannot be deleted. Names may not hold line breaks.
// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ are text: narrow data is UTF-8,
// wide data UTF-16, each string ending in a NUL (a multi-string list ends in
// an empty string); the sizes include the terminators.

// Narrow view.
WIN32_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY *result);
WIN32_API LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR cls, DWORD options,
                                  REGSAM access, void *security, HKEY *result, DWORD *disposition);
WIN32_API LSTATUS RegCloseKey(HKEY key);
WIN32_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD *reserved, DWORD *type, BYTE *data,
                                   DWORD *dataSize);
WIN32_API LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data,
                                 DWORD dataSize);
WIN32_API LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
WIN32_API LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
WIN32_API LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD *nameSize, DWORD *reserved,
                                LPSTR cls, DWORD *clsSize, void *lastWrite);
WIN32_API LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD *nameSize, DWORD *reserved,
                                DWORD *type, BYTE *data, DWORD *dataSize);

// Wide view of the same text (UTF-16 names and REG_SZ / REG_MULTI_SZ data).
WIN32_API LSTATUS RegOpenKeyExW(HKEY key, const WCHAR *subKey, DWORD options, REGSAM access, HKEY *result);
WIN32_API LSTATUS RegQueryValueExW(HKEY key, const WCHAR *valueName, DWORD *reserved, DWORD *type, BYTE *data,
                                   DWORD *dataSize);
WIN32_API LSTATUS RegSetValueExW(HKEY key, const WCHAR *valueName, DWORD reserved, DWORD type, const BYTE *data,
                                 DWORD dataSize);
// The number of values and subkeys and the longest names (in characters,
// without the NUL) and data (in bytes); other outputs are not written.
WIN32_API LSTATUS RegQueryInfoKeyW(HKEY key, WCHAR *cls, DWORD *clsSize, DWORD *reserved, DWORD *subKeys,
                                   DWORD *maxSubKeyLength, DWORD *maxClassLength, DWORD *values,
                                   DWORD *maxValueNameLength, DWORD *maxValueLength, DWORD *security,
                                   void *lastWrite);

// The store's file: reg_setFile names it (and loads it), else the environment
// variable LARK_REGISTRY_FILE, else the default file the build installs.
// NULL returns to the environment or the default. A missing file is an empty
// store; FALSE when the file exists but cannot be read.
WIN32_API BOOL reg_setFile(const char *path);
WIN32_API const char *reg_file(void);
// The default file the build assembles from the modules' fragments.
WIN32_API const char *reg_defaultFile(void);
// Re-reads the file, dropping what is in memory (open keys stay valid handles
// of their paths).
WIN32_API BOOL reg_reload(void);
// Plain users may not write below HKEY_LOCAL_MACHINE (ERROR_ACCESS_DENIED).
// The default is administrator.
WIN32_API void reg_setAdministrator(BOOL administrator);
// Open key handles of every process, for leak checks.
WIN32_API int reg_openKeyCount(void);
// A simulated process's end: closes every key it opened (its handles then
// name nothing); returns how many. A thread of an ended process instance
// (win32_callerProcessEnded) is refused every call (ERROR_INVALID_HANDLE,
// even on the two roots), so it opens nothing no end would close and
// reaches no key of a process served its id since.
WIN32_API int reg_closeProcessKeys(DWORD pid);
