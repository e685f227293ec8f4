// Headless stand-in for the class library: objects with run-time class
// information, windows with data exchange, dialogs with a scripted modal
// runner, property pages driven through their page procedure, and the
// application object of a library module.
#pragma once

#include "mfc/resources.h"

#include <string>

#define MFC_CLASS __attribute__((visibility("default")))

class CObject;
class CWnd;

struct MFC_CLASS CRuntimeClass {
  const char *m_lpszClassName;
  int m_nObjectSize;
  CObject *(*m_pfnCreateObject)();
  const CRuntimeClass *m_pBaseClass;
  CObject *CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass *base) const;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)
#define DECLARE_DYNAMIC(cls)                                                                                    \
public:                                                                                                         \
  static const CRuntimeClass class##cls;                                                                        \
  const CRuntimeClass *GetRuntimeClass() const override;
#define DECLARE_DYNCREATE(cls)                                                                                  \
  DECLARE_DYNAMIC(cls)                                                                                          \
  static CObject *CreateObject();
#define IMPLEMENT_DYNAMIC(cls, base)                                                                            \
  const CRuntimeClass cls::class##cls = {#cls, int(sizeof(cls)), nullptr, RUNTIME_CLASS(base)};                \
  const CRuntimeClass *cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }
#define IMPLEMENT_DYNCREATE(cls, base)                                                                          \
  CObject *cls::CreateObject() { return new cls; }                                                              \
  const CRuntimeClass cls::class##cls = {#cls, int(sizeof(cls)), cls::CreateObject, RUNTIME_CLASS(base)};      \
  const CRuntimeClass *cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }

class MFC_CLASS CObject {
public:
  virtual ~CObject();
  virtual const CRuntimeClass *GetRuntimeClass() const;
  bool IsKindOf(const CRuntimeClass *cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
  static const CRuntimeClass classCObject;
};

class MFC_CLASS CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
};

// Control binding: one exchange per UpdateData, in one direction.
class MFC_CLASS CDataExchange {
public:
  CDataExchange(CWnd *dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd *m_pDlgWnd;
};

#define HELP_CONTEXT 0x0001u
#define HELP_CONTEXTPOPUP 0x0008u

class MFC_CLASS CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
public:
  HWND m_hWnd = nullptr;
  // Asks the help system for the application's help file.
  virtual void WinHelp(DWORD data, UINT command = HELP_CONTEXT);
  virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  virtual void DoDataExchange(CDataExchange *exchange);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
};

#ifndef IDCANCEL
#define IDCANCEL 2
#endif

class MFC_CLASS CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
public:
  explicit CDialog(UINT templateId, CWnd *parent = nullptr) : m_nIDHelp(templateId), m_pParentWnd(parent) {}
  // Runs the dialog headless: initialises it, lets the modal script act on
  // it and answer a command (IDCANCEL without a script), then ends it with
  // OnOK or OnCancel. Returns the code given to EndDialog.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result) { m_nModalResult = result; }
  UINT m_nIDHelp; // the dialog template's id
  CWnd *m_pParentWnd;
  int m_nModalResult = -1;
};

// The test or program that drives modal dialogs: called with the running
// dialog, answers IDOK or IDCANCEL. NULL removes it.
typedef int (*AfxModalScript)(CDialog *dialog, void *context);
MFC_API void AfxSetModalScript(AfxModalScript script, void *context);
// Modal dialogs run so far, and the template id of the last one.
MFC_API int AfxModalCount(void);
MFC_API UINT AfxLastModalTemplate(void);

// The application object of a module: one per module, attached when the
// module is loaded.
class MFC_CLASS CWinApp : public CWnd {
  DECLARE_DYNAMIC(CWinApp)
public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;
  virtual BOOL InitInstance();
  virtual int ExitInstance();
  HINSTANCE m_hInstance = nullptr;
  LPCSTR m_pszAppName;
  // The module's own path with its extension replaced by ".HLP".
  LPCSTR m_pszHelpFilePath = nullptr;
  std::string m_helpFilePath; // holds the text m_pszHelpFilePath points at
};

MFC_CLASS CWinApp *AfxGetApp();
MFC_CLASS HINSTANCE AfxGetResourceHandle();
// Called by a module when it is loaded: sets the application's instance
// handle (the module's base address) and help file, registers its resources
// and calls InitInstance. addressInModule is any address inside the module.
MFC_CLASS BOOL AfxAttachModule(CWinApp *app, const void *addressInModule, const AfxResourceTable *resources);
MFC_CLASS void AfxDetachModule(CWinApp *app);

// What the help system was last asked for.
MFC_API BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, uintptr_t data);
MFC_API int AfxHelpRequestCount(void);
MFC_API const char *AfxLastHelpFile(void);
MFC_API UINT AfxLastHelpCommand(void);
MFC_API uintptr_t AfxLastHelpData(void);
