// Headless stand-in for the class library: objects with run-time class
// information, windows with data exchange, dialogs with a scripted modal
// runner, property pages driven through their page procedure, and the
// application object of a library module.
#pragma once

#include "mfc/resources.h"

#include <iterator>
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

// Messages and notifications the pages handle.
#define WM_CREATE 0x0001u
#define WM_PAINT 0x000Fu
#define WM_SHOWWINDOW 0x0018u
#define WM_VSCROLL 0x0115u
#define BN_CLICKED 0u
#define LBN_SELCHANGE 1u
#define EN_CHANGE 0x0300u
#define SB_THUMBPOSITION 4u
typedef uintptr_t DWORD_PTR;
#define MAKEWPARAM(low, high) ((WPARAM)(((DWORD)(low) & 0xFFFFu) | (((DWORD)(high) & 0xFFFFu) << 16)))
#define LOWORD(v) ((WORD)((DWORD_PTR)(v) & 0xFFFFu))
#define HIWORD(v) ((WORD)(((DWORD_PTR)(v) >> 16) & 0xFFFFu))
typedef DWORD COLORREF;
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

struct CREATESTRUCTA {
  HINSTANCE hInstance;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCSTR lpszName;
};
typedef CREATESTRUCTA *LPCREATESTRUCT;

#define HELPINFO_WINDOW 0x0001
struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};

struct CSize {
  LONG cx = 0, cy = 0;
};

class CWnd;
class CDC;
class CScrollBar;

// Message maps: each class's table of the messages it handles, chained to
// its base's. A handler is a member of the class, kept in the field of the
// shape (`nSig`) it is called with.
typedef void (CCmdTarget::*AFX_PMSG)();
enum AfxSig {
  AfxSig_vv,    // void ()                         : commands, WM_PAINT (pfn)
  AfxSig_is,    // int (LPCREATESTRUCT)            : WM_CREATE (pfnCreate)
  AfxSig_vwwW,  // void (UINT, UINT, CScrollBar *) : WM_VSCROLL (pfnScroll)
  AfxSig_bHELP, // BOOL (HELPINFO *)               : WM_HELP (pfnHelp)
  AfxSig_vbw,   // void (BOOL, UINT)               : WM_SHOWWINDOW (pfnShow)
};
struct AFX_MSGMAP_ENTRY {
  UINT nMessage = 0; // 0 ends the table
  UINT nCode = 0;    // notification code of a WM_COMMAND
  UINT nID = 0;      // control id of a WM_COMMAND, 0 otherwise
  AfxSig nSig = AfxSig_vv;
  AFX_PMSG pfn = nullptr;
  int (CWnd::*pfnCreate)(LPCREATESTRUCT) = nullptr;
  void (CWnd::*pfnScroll)(UINT, UINT, CScrollBar *) = nullptr;
  BOOL (CWnd::*pfnHelp)(HELPINFO *) = nullptr;
  void (CWnd::*pfnShow)(BOOL, UINT) = nullptr;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP *(*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY *lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                                                                   \
public:                                                                                                         \
  static const AFX_MSGMAP *GetThisMessageMap();                                                                 \
  const AFX_MSGMAP *GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                  \
  const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); }                             \
  const AFX_MSGMAP *theClass::GetThisMessageMap() {                                                             \
    typedef theClass ThisClass;                                                                                 \
    typedef baseClass TheBaseClass;                                                                             \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                                                       \
  {}                                                                                                            \
  }                                                                                                             \
  ;                                                                                                             \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                                    \
  return &map;                                                                                                  \
  }

#define AFX_PLAIN_HANDLER(fn) static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(&ThisClass::fn))
#define AFX_COMMAND_ENTRY(code, id, fn)                                                                         \
  {.nMessage = WM_COMMAND, .nCode = UINT(code), .nID = UINT(id), .nSig = AfxSig_vv, .pfn = AFX_PLAIN_HANDLER(fn)},
#define ON_BN_CLICKED(id, fn) AFX_COMMAND_ENTRY(BN_CLICKED, id, fn)
#define ON_LBN_SELCHANGE(id, fn) AFX_COMMAND_ENTRY(LBN_SELCHANGE, id, fn)
#define ON_EN_CHANGE(id, fn) AFX_COMMAND_ENTRY(EN_CHANGE, id, fn)
#define ON_WM_PAINT() {.nMessage = WM_PAINT, .nSig = AfxSig_vv, .pfn = AFX_PLAIN_HANDLER(OnPaint)},
#define ON_WM_CREATE()                                                                                          \
  {.nMessage = WM_CREATE,                                                                                       \
   .nSig = AfxSig_is,                                                                                           \
   .pfnCreate = static_cast<int (CWnd::*)(LPCREATESTRUCT)>(&ThisClass::OnCreate)},
#define ON_WM_VSCROLL()                                                                                         \
  {.nMessage = WM_VSCROLL,                                                                                      \
   .nSig = AfxSig_vwwW,                                                                                         \
   .pfnScroll = static_cast<void (CWnd::*)(UINT, UINT, CScrollBar *)>(&ThisClass::OnVScroll)},
#define ON_WM_HELPINFO()                                                                                        \
  {.nMessage = WM_HELP, .nSig = AfxSig_bHELP, .pfnHelp = static_cast<BOOL (CWnd::*)(HELPINFO *)>(&ThisClass::OnHelpInfo)},
#define ON_WM_SHOWWINDOW()                                                                                      \
  {.nMessage = WM_SHOWWINDOW,                                                                                   \
   .nSig = AfxSig_vbw,                                                                                          \
   .pfnShow = static_cast<void (CWnd::*)(BOOL, UINT)>(&ThisClass::OnShowWindow)},

// The state of one headless window (mfc/window_state.h): what the control
// classes read and change, and what tests and the sheet runner look at.
struct AfxWindowState;

class MFC_CLASS CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
public:
  ~CWnd() override; // lets go of its window, which stays
  HWND m_hWnd = nullptr;
  // Asks the help system for the application's help file.
  virtual void WinHelp(DWORD data, UINT command = HELP_CONTEXT);
  // Makes a child window of parent; WM_CREATE reaches the message map.
  // FALSE when the creation handler answers -1.
  virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  virtual void DoDataExchange(CDataExchange *exchange);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  // Ends the window and its children.
  BOOL DestroyWindow();

  // Messages go through the message map; unhandled ones answer 0.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  LRESULT Default() { return 0; }
  static const AFX_MSGMAP *GetThisMessageMap();
  virtual const AFX_MSGMAP *GetMessageMap() const;

  // The object bound to a window (a control member after DDX_Control), or
  // one the library keeps for it; NULL for no window.
  static CWnd *FromHandle(HWND window);
  CWnd *GetDlgItem(int id) const;
  CWnd *GetParent() const;
  int GetDlgCtrlID() const;
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  // An edit's text change notifies its parent (EN_CHANGE).
  void SetWindowText(LPCSTR text);
  int GetWindowText(LPSTR buffer, int size) const; // at most size - 1 characters
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void GetWindowRect(RECT *rect) const; // in the parent's client coordinates
  void GetClientRect(RECT *rect) const;
  // Dialog units to pixels in the dialog font.
  void MapDialogRect(RECT *rect) const;
  DWORD GetStyle() const;
  // A recording device context of the client area (mfc/afxgdi.h).
  CDC *GetDC();
  int ReleaseDC(CDC *dc);
  AfxWindowState *State() const;

protected:
  // Default handling of the messages the pages take.
  int OnCreate(LPCREATESTRUCT create);
  void OnPaint();
  void OnVScroll(UINT code, UINT position, CScrollBar *scrollBar);
  BOOL OnHelpInfo(HELPINFO *info);
  void OnShowWindow(BOOL show, UINT status);
};

// Binds member to the dialog's control id; values are not exchanged.
MFC_CLASS void DDX_Control(CDataExchange *exchange, int id, CWnd &member);

#ifndef IDCANCEL
#define IDCANCEL 2
#endif

class MFC_CLASS CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
public:
  explicit CDialog(UINT templateId, CWnd *parent = nullptr) : m_nIDHelp(templateId), m_pParentWnd(parent) {}
  // Runs the dialog headless: makes its window and controls from its
  // template, initialises and shows it, lets the modal script act on it
  // and answer a command (IDCANCEL without a script), presses that button
  // (a disabled OK cannot be pressed: the dialog is cancelled), and
  // destroys the window. Returns the code given to EndDialog.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // The OK and Cancel buttons end the dialog when the map does not take them.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  void EndDialog(int result) { m_nModalResult = result; }
  UINT m_nIDHelp; // the dialog template's id
  CWnd *m_pParentWnd;
  int m_nModalResult = -1;
};

// Makes the window of a dialog or page under the handle window from its
// template (looked up in the application's resources): WM_CREATE, the
// template's controls, then OnInitDialog. FALSE when the template is
// missing or the creation handler refuses.
MFC_CLASS BOOL AfxCreateDialogWindow(CDialog *dialog, HWND window);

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
