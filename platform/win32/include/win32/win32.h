// User-side stand-ins for the Win32 services the drivers call: our own small
// type definitions and functions with the familiar names, implemented on
// Linux in pf_win32.so. Only what the suite calls is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <mutex>

#define WIN32_API extern "C" __attribute__((visibility("default")))

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef char16_t WCHAR;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef void *LPVOID;
typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
typedef intptr_t LRESULT;
typedef void *HANDLE;
typedef struct HWND__ *HWND;
typedef struct HDC__ *HDC;
typedef struct HMODULE__ *HMODULE;
typedef HMODULE HINSTANCE;
typedef struct HGLRC__ *HGLRC;
typedef void (*FARPROC)(void);

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};

// Critical section: a recursive mutex constructed in place, so a record that
// holds one can live in zero-filled memory until it is initialised.
struct CRITICAL_SECTION {
  alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
};
WIN32_API void InitializeCriticalSection(CRITICAL_SECTION *cs);
WIN32_API void DeleteCriticalSection(CRITICAL_SECTION *cs);
WIN32_API void EnterCriticalSection(CRITICAL_SECTION *cs);
WIN32_API BOOL TryEnterCriticalSection(CRITICAL_SECTION *cs);
WIN32_API void LeaveCriticalSection(CRITICAL_SECTION *cs);

// Handles: events and threads. CloseHandle releases either.
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);
WIN32_API HANDLE CreateEventA(void *attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
WIN32_API BOOL SetEvent(HANDLE event);
WIN32_API BOOL ResetEvent(HANDLE event);
WIN32_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
WIN32_API HANDLE CreateThread(void *attributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                              LPVOID parameter, DWORD flags, DWORD *threadId);
WIN32_API BOOL GetExitCodeThread(HANDLE thread, DWORD *exitCode);
// GetExitCodeThread's answer while the thread runs.
#define STILL_ACTIVE 259u
WIN32_API BOOL CloseHandle(HANDLE handle);
WIN32_API void Sleep(DWORD milliseconds);

// Thread and process ids. Process ids are simulated: a thread runs on behalf
// of the process id set for it (default 1); threads started with CreateThread
// inherit their creator's.
WIN32_API DWORD GetCurrentThreadId(void);
WIN32_API DWORD GetCurrentProcessId(void);
WIN32_API void win32_setCurrentProcessId(DWORD pid);
// The calling thread's process as one run of it: the id, and above it how
// often the id had ended when the thread took it. A process served an
// ended one's id is another instance; the ended one's threads keep theirs.
// What the user side keeps once per process is kept by instance.
WIN32_API uint64_t win32_currentProcessInstance(void);

// Environment.
WIN32_API DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

// Loader: "name.dll" (any case of the ending) maps to "name.so" in the
// library directory (win32_setLibraryDirectory, or the environment variable
// LARK_LIB_DIR, or the directory the build put the libraries in), loaded
// RTLD_LOCAL. GetProcAddress strips a leading underscore and an "@N" suffix
// before looking the symbol up.
WIN32_API HMODULE LoadLibraryA(LPCSTR fileName);
WIN32_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
WIN32_API BOOL FreeLibrary(HMODULE module);
WIN32_API void win32_setLibraryDirectory(const char *dir);
WIN32_API const char *win32_libraryDirectory(void);
// Maps a Win32 module file name to the path dlopen gets; false when the name
// cannot be mapped into out (size bytes).
WIN32_API BOOL win32_mapLibraryName(const char *fileName, char *out, size_t size);
// Strips the decoration of an exported name ("_glBegin@4" -> "glBegin").
WIN32_API BOOL win32_undecorateName(const char *name, char *out, size_t size);

// Diagnostics: message boxes are recorded and printed to standard error.
#define MB_OK 0x0u
#define MB_ICONERROR 0x10u
#define IDOK 1
WIN32_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
WIN32_API void OutputDebugStringA(LPCSTR text);
// A program's own listener of OutputDebugStringA (the registry's unreadable
// lines, the loader's failures), called with every text besides the
// LARK_DEBUG_OUTPUT print; NULL removes it.
typedef void (*Win32DebugOutputHook)(const char *text);
WIN32_API void win32_setDebugOutputHook(Win32DebugOutputHook hook);
// The number of message boxes shown and the text of the last one, for tests.
WIN32_API int win32_messageBoxCount(void);
WIN32_API const char *win32_lastMessageBoxText(void);

// Pixel formats (the 40-byte descriptor and the 32-byte layer-plane one).
struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
  BYTE cAlphaBits, cAlphaShift;
  BYTE cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
  BYTE cDepthBits, cStencilBits, cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask, dwVisibleMask, dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

struct LAYERPLANEDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
  BYTE cAlphaBits, cAlphaShift;
  BYTE cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
  BYTE cDepthBits, cStencilBits, cAuxBuffers;
  BYTE iLayerPlane;
  BYTE bReserved;
  DWORD crTransparent;
};
static_assert(sizeof(LAYERPLANEDESCRIPTOR) == 32);

#define PFD_DOUBLEBUFFER 0x00000001u
#define PFD_STEREO 0x00000002u
#define PFD_DRAW_TO_WINDOW 0x00000004u
#define PFD_DRAW_TO_BITMAP 0x00000008u
#define PFD_SUPPORT_GDI 0x00000010u
#define PFD_SUPPORT_OPENGL 0x00000020u
#define PFD_GENERIC_FORMAT 0x00000040u
#define PFD_NEED_PALETTE 0x00000080u
#define PFD_NEED_SYSTEM_PALETTE 0x00000100u
#define PFD_SWAP_EXCHANGE 0x00000200u
#define PFD_SWAP_COPY 0x00000400u
#define PFD_SWAP_LAYER_BUFFERS 0x00000800u
#define PFD_GENERIC_ACCELERATED 0x00001000u
// ChoosePixelFormat: the request leaves double buffering, stereo or the
// depth size open.
#define PFD_DEPTH_DONTCARE 0x20000000u
#define PFD_DOUBLEBUFFER_DONTCARE 0x40000000u
#define PFD_STEREO_DONTCARE 0x80000000u
#define PFD_TYPE_RGBA 0
#define PFD_TYPE_COLORINDEX 1
#define PFD_MAIN_PLANE 0

// Windows and device contexts: a desktop window of the current mode's size
// and top-level windows with a window rectangle (in desktop coordinates),
// visibility and stacking order. A device context names a window (or the
// desktop) and remembers its pixel format.
// Every top-level window is an overlapped window: a border of
// WIN32_FRAME_BORDER pixels round it and a title bar of WIN32_TITLE_HEIGHT
// below the top border, the client area inside (empty when the window is
// smaller than its frame). win32_createWindow and MoveWindow take the window
// rectangle, frame included; AdjustWindowRect turns a client rectangle into
// it. The desktop window has no frame. New windows go on top of the stacking
// order. Negative sizes are refused.
// A window made with WS_EX_TOPMOST stays above every window without it:
// new and raised ordinary windows go below the topmost ones, so they cover
// no part of them. The foreground window is the topmost visible window
// without WS_EX_TOPMOST, else the topmost visible one (NULL when none is
// visible).
#define WIN32_FRAME_BORDER 4
#define WIN32_TITLE_HEIGHT 22
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define WS_POPUP 0x80000000u
#define WS_EX_TOPMOST 0x00000008u
WIN32_API HWND win32_createWindow(const char *title, int x, int y, int width, int height, BOOL visible);
// The same with styles: WS_POPUP makes a window without a frame (its client
// area is its whole rectangle), any other style an overlapped window;
// exStyle WS_EX_TOPMOST keeps it above the ordinary windows. Other bits are
// not looked at.
WIN32_API HWND win32_createWindowEx(DWORD exStyle, DWORD style, const char *title, int x, int y, int width,
                                    int height, BOOL visible);
WIN32_API BOOL DestroyWindow(HWND window);
WIN32_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// The window rectangle whose client area is *rect: the frame of an
// overlapped window, none for WS_POPUP. No window here has a menu: menu is
// not looked at.
WIN32_API BOOL AdjustWindowRect(RECT *rect, DWORD style, BOOL menu);
#define SW_HIDE 0
#define SW_SHOW 5
// SW_HIDE hides, every other command shows; the stacking order is kept.
// Returns whether the window was visible before (FALSE for a bad window).
WIN32_API BOOL ShowWindow(HWND window, int command);
WIN32_API BOOL IsWindowVisible(HWND window);
WIN32_API BOOL IsWindow(HWND window);
// A window belongs to the simulated process (and thread) that created it:
// answers the creating thread's id (0 for a bad window, and for the
// desktop, which belongs to no process) and stores the process id
// (0 likewise) when processId is not NULL.
WIN32_API DWORD GetWindowThreadProcessId(HWND window, DWORD *processId);
WIN32_API HWND GetDesktopWindow(void);
WIN32_API HWND GetForegroundWindow(void);
WIN32_API BOOL SetForegroundWindow(HWND window); // also raises it to the top of its kind
WIN32_API BOOL GetClientRect(HWND window, RECT *rect);  // {0, 0, client width, client height}
WIN32_API BOOL GetWindowRect(HWND window, RECT *rect);  // frame included, desktop coordinates
// A point in window's client coordinates to desktop coordinates.
WIN32_API BOOL ClientToScreen(HWND window, POINT *point);
WIN32_API void win32_setDesktopSize(int width, int height);
WIN32_API HDC GetDC(HWND window); // NULL window: the desktop
// The context of the whole window, frame included (what paints the frame
// clips to win32_getVisibleWindowRegion); escapes through it name the
// window as GetDC's do.
WIN32_API HDC GetWindowDC(HWND window);
// 1 when dc was the window's (NULL window: any window's) and is released.
WIN32_API int ReleaseDC(HWND window, HDC dc);
WIN32_API HWND WindowFromDC(HDC dc);
// A device context without a window (a memory or printer context).
WIN32_API HDC win32_createWindowlessDC(void);
WIN32_API BOOL DeleteDC(HDC dc);
WIN32_API BOOL win32_isValidDC(HDC dc);

// A window holds one pixel format (every device context of the window sees
// it); a windowless context holds its own. SetPixelFormat asks the route
// before recording; once set, the same format may be set again and any other
// is refused. ChoosePixelFormat needs the requested pixel type and the
// double-buffer, stereo, draw-to-window, draw-to-bitmap, GDI and OpenGL
// flags, then takes the closest colour, alpha, depth, stencil and
// accumulation sizes (in that order of importance; a size that meets the
// request beats one that falls short) and the lowest index among equals.
WIN32_API int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR *pfd);
WIN32_API int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd);
WIN32_API BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR *pfd);
WIN32_API int GetPixelFormat(HDC dc);
// The kernel side that described and accepted the formats is gone (its
// shutdown calls this): every window, the desktop included, and every
// windowless context holds none again, so that the next kernel side hears of
// each format a window takes.
WIN32_API void win32_forgetPixelFormats(void);

// Escapes: the one road to the kernel side. ExtEscape returns -1 without
// calling the route for a bad device context, a negative size or a null
// buffer with a nonzero size; 0 when no route takes it.
#define QUERYESCSUPPORT 8
WIN32_API int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);
WIN32_API BOOL SwapBuffers(HDC dc);

// Where escapes, pixel-format calls and swaps go. Until the kernel side is
// loaded a test installs its own route; the engine installs the real one.
// Every member may be null: the call then fails (returns 0).
struct Win32KernelRoute {
  int (*escape)(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output);
  int (*describePixelFormat)(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd);
  BOOL (*setPixelFormat)(HDC dc, int format);
  BOOL (*swapBuffers)(HDC dc);
};
// Installs route (copied); NULL removes it. Returns the previous route.
WIN32_API Win32KernelRoute win32_setKernelRoute(const Win32KernelRoute *route);

// The OpenGL runtime takes part in SwapBuffers: when a swap hook is set,
// SwapBuffers asks it first; a hook that returns TRUE has done the swap and
// stored its result, otherwise the swap goes to the route. NULL removes the
// hook. Returns the previous hook.
typedef BOOL (*Win32SwapHook)(HDC dc, BOOL *result);
WIN32_API Win32SwapHook win32_setSwapHook(Win32SwapHook hook);

// Window tracking for the kernel side. The observer is called on the thread
// that made the change, after the change and with no window-system lock held
// (it may call back into the window system): on creation, a move or resize
// (also of the desktop by win32_setDesktopSize), showing, hiding, raising to
// the top, and destruction (the handle is already invalid then). A change of
// one window may change the visible region of every window below it. One
// observer at a time; NULL removes it.
enum : int {
  WIN32_WINDOW_CREATED = 1,
  WIN32_WINDOW_MOVED = 2,
  WIN32_WINDOW_SHOWN = 3,
  WIN32_WINDOW_HIDDEN = 4,
  WIN32_WINDOW_RAISED = 5,
  WIN32_WINDOW_DESTROYED = 6,
};
typedef void (*Win32WindowObserver)(HWND window, int event, void *context);
WIN32_API void win32_setWindowObserver(Win32WindowObserver observer, void *context);
// The part of a window's client area that shows on the desktop, in desktop
// coordinates: its client rectangle clipped to the desktop, less the whole
// window rectangles (frames included) of the visible windows above it (the
// desktop window lies below every window). The rectangles do not overlap and
// come in bands, top to bottom and left to right, each band as tall as
// possible. Writes up to capacity rectangles and returns how many there are
// (0 for a hidden window), -1 for a bad window.
WIN32_API int win32_getVisibleRegion(HWND window, RECT *rects, int capacity);
// The same for the whole window, frame included.
WIN32_API int win32_getVisibleWindowRegion(HWND window, RECT *rects, int capacity);
