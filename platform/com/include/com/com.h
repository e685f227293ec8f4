// Headless stand-in for the component-object and shell interfaces a
// property-sheet extension uses: IUnknown, the class factory, the shell's
// initialisation and property-sheet interfaces, a minimal data object and
// property-sheet page handles. Our own small definitions, implemented in
// pf_com.so.
#pragma once

#include "win32/win32.h"

#include <cstring>

#define COM_API extern "C" __attribute__((visibility("default")))

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef intptr_t INT_PTR;
typedef struct HKEY__ *HKEY;
typedef struct HICON__ *HICON;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define DV_E_FORMATETC ((HRESULT)0x80040064u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID &REFIID;
typedef const GUID &REFCLSID;
inline bool IsEqualGUID(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator==(const GUID &a, const GUID &b) { return IsEqualGUID(a, b); }

// The interface ids the extension meets.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellPropSheetExt = {0x000214E9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void **out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown *outer, REFIID iid, void **out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// ---- Data objects ----------------------------------------------------------

#define CF_HDROP 15
#define DVASPECT_CONTENT 1u
#define TYMED_NULL 0u
#define TYMED_HGLOBAL 1u

struct FORMATETC {
  uint16_t cfFormat;
  void *ptd; // target device, null for none
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};

struct STGMEDIUM {
  DWORD tymed;
  HANDLE hGlobal;
  IUnknown *pUnkForRelease;
};

// Only the slot the extension calls; a data object answers the formats it
// can render.
struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) = 0;
};

// Global memory (plain heap blocks here).
COM_API HANDLE GlobalAlloc(UINT flags, size_t bytes);
COM_API HANDLE GlobalFree(HANDLE block);
// Frees the medium's content: its releasing object when it names one,
// otherwise its global block. Live global blocks are counted for tests.
COM_API void ReleaseStgMedium(STGMEDIUM *medium);
COM_API int com_liveGlobalBlocks(void);

// ---- Property-sheet pages --------------------------------------------------

#define MAKEINTRESOURCEA(id) ((LPCSTR)(uintptr_t)(uint16_t)(id))
#define IS_INTRESOURCE(p) (((uintptr_t)(p) >> 16) == 0)

#define PSP_DEFAULT 0x0000u
#define PSP_USEHICON 0x0002u
#define PSP_USETITLE 0x0008u
#define PSP_HASHELP 0x0020u

typedef INT_PTR (*DLGPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
struct PROPSHEETPAGEA;
typedef UINT (*LPFNPSPCALLBACKA)(HWND window, UINT message, PROPSHEETPAGEA *page);

struct PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate; // dialog resource id (MAKEINTRESOURCEA) or name
  HICON hIcon;        // with PSP_USEHICON
  LPCSTR pszTitle;    // with PSP_USETITLE
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT *pcRefParent;
};
typedef struct HPROPSHEETPAGE__ *HPROPSHEETPAGE;
typedef BOOL (*LPFNADDPROPSHEETPAGE)(HPROPSHEETPAGE page, LPARAM value);

// A page handle holds a copy of the record. NULL for a record whose size is
// short, or while a test makes creations fail.
COM_API HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA *record);
COM_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// The record a page handle was made from (what a sheet reads), NULL for an
// unknown handle.
COM_API const PROPSHEETPAGEA *com_pageRecord(HPROPSHEETPAGE page);
// Page handles created and not destroyed.
COM_API int com_livePageCount(void);
// The next `count` creations fail (0 lets them succeed again).
COM_API void com_failPageCreations(int count);

// Dialog messages a sheet sends to a page's procedure.
#define WM_DESTROY 0x0002u
#define WM_NOTIFY 0x004Eu
#define WM_HELP 0x0053u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u

struct NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom;
  UINT code;
};
#define PSN_SETACTIVE ((UINT)(0u - 200u - 0u))
#define PSN_KILLACTIVE ((UINT)(0u - 200u - 1u))
#define PSN_APPLY ((UINT)(0u - 200u - 2u))
#define PSN_RESET ((UINT)(0u - 200u - 3u))
#define PSNRET_NOERROR 0

// ---- Shell extension interfaces -------------------------------------------

struct IShellExtInit : IUnknown {
  virtual HRESULT Initialize(const void *folder, IDataObject *data, HKEY programKey) = 0;
};

struct IShellPropSheetExt : IUnknown {
  virtual HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM value) = 0;
  virtual HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replace, LPARAM value) = 0;
};

// The exports of an in-process server.
typedef HRESULT (*DllGetClassObjectProc)(REFCLSID clsid, REFIID iid, void **out);
typedef HRESULT (*DllCanUnloadNowProc)(void);
