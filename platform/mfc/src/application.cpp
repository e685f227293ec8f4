// The module's application object, its attachment and the help system.
#include "mfc/afxwin.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

// Keeps one current application object, whose instance handle serves resource lookups, and records
// the latest help request. Attaching turns an address inside a module into its load base and path,
// fills in the object from them, and runs its start-up hook last. The help record is shared state
// guarded by its own mutex.
IMPLEMENT_DYNAMIC(CWinApp, CWnd)

namespace {
CWinApp *currentApp = nullptr;

std::mutex helpLock;
int helpRequests = 0;
std::string lastHelpFile;
UINT lastHelpCommand = 0;
uintptr_t lastHelpData = 0;

// The path with its extension (after the last dot of the file name)
// replaced by ".HLP".
std::string helpFileOf(const std::string &modulePath) {
  const size_t slash = modulePath.find_last_of('/');
  const size_t dot = modulePath.find_last_of('.');
  // A dot before the last slash belongs to a directory name: "/opt/v1.2/plug" becomes
  // "/opt/v1.2/plug.HLP", while "/opt/plug.so" becomes "/opt/plug.HLP".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? modulePath.substr(0, dot) : modulePath) + ".HLP";
}
} // namespace

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) { currentApp = this; }

CWinApp::~CWinApp() {
  // An object constructed or attached later may have taken over; it must stay current when this
  // one goes.
  if (currentApp == this)
    currentApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

CWinApp *AfxGetApp() { return currentApp; }
HINSTANCE AfxGetResourceHandle() { return currentApp ? currentApp->m_hInstance : nullptr; }

BOOL AfxAttachModule(CWinApp *app, const void *addressInModule, const AfxResourceTable *resources) {
  Dl_info info{};
  if (!dladdr(addressInModule, &info) || !info.dli_fbase)
    return FALSE;
  currentApp = app;
  app->m_hInstance = static_cast<HINSTANCE>(info.dli_fbase);
  app->m_helpFilePath = helpFileOf(info.dli_fname ? info.dli_fname : "");
  // Borrows the string's buffer, so changing m_helpFilePath later requires setting this pointer
  // again.
  app->m_pszHelpFilePath = app->m_helpFilePath.c_str();
  if (resources)
    AfxRegisterResources(app->m_hInstance, resources);
  // Runs last so that an override can already use the handle, the help path and the registered
  // resources.
  return app->InitInstance();
}

void AfxDetachModule(CWinApp *app) {
  // Comes before unregistering, so an override still finds its resources.
  app->ExitInstance();
  AfxUnregisterResources(app->m_hInstance);
}

MFC_API BOOL WinHelpA(HWND, LPCSTR helpFile, UINT command, uintptr_t data) {
  std::lock_guard<std::mutex> guard(helpLock);
  ++helpRequests;
  lastHelpFile = helpFile ? helpFile : "";
  lastHelpCommand = command;
  lastHelpData = data;
  return TRUE;
}

MFC_API int AfxHelpRequestCount(void) {
  std::lock_guard<std::mutex> guard(helpLock);
  return helpRequests;
}
MFC_API const char *AfxLastHelpFile(void) {
  std::lock_guard<std::mutex> guard(helpLock);
  return lastHelpFile.c_str();
}
MFC_API UINT AfxLastHelpCommand(void) {
  std::lock_guard<std::mutex> guard(helpLock);
  return lastHelpCommand;
}
MFC_API uintptr_t AfxLastHelpData(void) {
  std::lock_guard<std::mutex> guard(helpLock);
  return lastHelpData;
}
