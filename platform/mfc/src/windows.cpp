// Windows: message dispatch through the message maps, the window
// operations on the headless state, control binding and the making of a
// dialog's window from its template.
#include "mfc/afxcmn.h"
#include "mfc/window_state.h"

#include <algorithm>
#include <cstring>

// Gives CWnd objects their behaviour on top of the window states. A message is looked up in the
// chained message maps and its handler called with arguments unpacked according to the entry's
// signature, while the window operations work on the state found through m_hWnd. createWindow
// registers a state, binds it to the object and sends WM_CREATE; AfxCreateDialogWindow adds a
// state for each template control and ends with OnInitDialog. Controls start without an object:
// DDX_Control binds a member to one, and FromHandle supplies a temporary CWnd where nothing is
// bound.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const AFX_MSGMAP *CWnd::GetThisMessageMap() {
  // The zeroed entry ends the table, and the null base pointer below ends the chain that findEntry
  // walks.
  static const AFX_MSGMAP_ENTRY entries[] = {{}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP *CWnd::GetMessageMap() const { return GetThisMessageMap(); }

namespace {
// Searches from the most derived map towards the base, so a derived entry hides a base one for the
// same message. Code and id count only for WM_COMMAND.
const AFX_MSGMAP_ENTRY *findEntry(const AFX_MSGMAP *map, UINT message, UINT code, UINT id) {
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_MSGMAP_ENTRY *e = map->lpEntries; e->nMessage; ++e)
      if (e->nMessage == message && (message != WM_COMMAND || (e->nCode == code && e->nID == id)))
        return e;
  return nullptr;
}
} // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const AFX_MSGMAP_ENTRY *entry = findEntry(GetMessageMap(), message, HIWORD(wParam), LOWORD(wParam));
  if (!entry)
    return FALSE;
  // Handlers without a result leave this 0, while the TRUE returned below still marks the message
  // as handled.
  LRESULT answer = 0;
  switch (entry->nSig) {
  case AfxSig_vv:
    (this->*entry->pfn)();
    break;
  case AfxSig_is:
    answer = (this->*entry->pfnCreate)(reinterpret_cast<LPCREATESTRUCT>(lParam));
    break;
  case AfxSig_vwwW:
    (this->*entry->pfnScroll)(LOWORD(wParam), HIWORD(wParam),
                              reinterpret_cast<CScrollBar *>(FromHandle(reinterpret_cast<HWND>(lParam))));
    break;
  case AfxSig_bHELP:
    answer = (this->*entry->pfnHelp)(reinterpret_cast<HELPINFO *>(lParam));
    break;
  case AfxSig_vbw:
    (this->*entry->pfnShow)(BOOL(wParam), UINT(lParam));
    break;
  }
  if (result)
    *result = answer;
  return TRUE;
}

// An unhandled message gives 0, which looks the same as a handler answering 0; call OnWndMsg to
// tell them apart.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  OnWndMsg(message, wParam, lParam, &result);
  return result;
}

int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
void CWnd::OnPaint() {
  CPaintDC paint(this); // validates the window: nothing of its own to draw
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO *) { return BOOL(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }

void CWnd::WinHelp(DWORD data, UINT command) {
  CWinApp *app = AfxGetApp();
  WinHelpA(m_hWnd, app ? app->m_pszHelpFilePath : nullptr, command, data);
}

namespace {
std::unique_ptr<AfxWindowState> newState(HWND handle, CWnd *parent, int id, const char *className, DWORD style,
                                         const RECT &rect) {
  auto state = std::make_unique<AfxWindowState>();
  state->handle = handle;
  state->parent = parent ? parent->m_hWnd : nullptr;
  state->id = id;
  state->className = className ? className : "";
  state->style = style;
  // Visibility and enabling are read from the style once. ShowWindow and EnableWindow later change
  // these flags and leave the style bits as they were.
  state->visible = (style & WS_VISIBLE) != 0;
  state->enabled = (style & WS_DISABLED) == 0;
  state->rect = rect;
  return state;
}
} // namespace

namespace {
// Registers the window under handle for object and lets its message map see
// WM_CREATE; FALSE (and no window) when the handler answers -1.
BOOL createWindow(CWnd *object, HWND handle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect,
                  CWnd *parent, UINT id) {
  AfxWindowState *state = AfxRegisterWindow(newState(handle, parent, int(id), className, style, rect));
  // Text, binding and handle are set before WM_CREATE, so the handler can already use the object
  // as a working window.
  state->text = windowName ? windowName : "";
  state->bound = object;
  object->m_hWnd = handle;
  CREATESTRUCTA create{nullptr, state->parent, int(rect.bottom - rect.top), int(rect.right - rect.left),
                       int(rect.top), int(rect.left), LONG(style), windowName};
  if (object->SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // Because the state is bound by now, this also resets object->m_hWnd.
    AfxUnregisterWindow(handle);
    return FALSE;
  }
  return TRUE;
}
} // namespace

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return createWindow(this, AfxNewWindowHandle(), className, windowName, style, rect, parent, id);
}

void CWnd::DoDataExchange(CDataExchange *) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd)
    return FALSE;
  AfxUnregisterWindow(m_hWnd);
  m_hWnd = nullptr;
  return TRUE;
}

AfxWindowState *CWnd::State() const { return AfxFindWindowState(m_hWnd); }

// A bound object comes first. Otherwise one temporary CWnd is made on the first call and reused;
// the state owns it, so the pointer must not be kept beyond the window's life.
CWnd *CWnd::FromHandle(HWND window) {
  AfxWindowState *state = AfxFindWindowState(window);
  if (!state)
    return nullptr;
  if (state->bound)
    return state->bound;
  if (!state->temporary) {
    state->temporary = std::make_unique<CWnd>();
    state->temporary->m_hWnd = window;
  }
  return state->temporary.get();
}

CWnd *CWnd::GetDlgItem(int id) const {
  AfxWindowState *state = AfxFindControlState(m_hWnd, id);
  return state ? FromHandle(state->handle) : nullptr;
}

CWnd *CWnd::GetParent() const {
  AfxWindowState *state = State();
  return state ? FromHandle(state->parent) : nullptr;
}

int CWnd::GetDlgCtrlID() const {
  AfxWindowState *state = State();
  return state ? state->id : 0;
}

BOOL CWnd::ShowWindow(int command) {
  AfxWindowState *state = State();
  if (!state)
    return FALSE;
  // The result is the earlier visibility, not success, so FALSE can mean hidden before or no
  // window at all.
  const BOOL was = state->visible;
  state->visible = command != SW_HIDE;
  return was;
}

BOOL CWnd::IsWindowVisible() const {
  AfxWindowState *state = State();
  return state && state->visible;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  AfxWindowState *state = State();
  if (!state)
    return FALSE;
  // Answers whether the window was disabled before the call, so enabling a disabled window returns
  // TRUE.
  const BOOL wasDisabled = !state->enabled;
  state->enabled = enable != FALSE;
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  AfxWindowState *state = State();
  return state && state->enabled;
}

void CWnd::SetWindowText(LPCSTR text) {
  AfxWindowState *state = State();
  if (!state)
    return;
  // The text is stored before EN_CHANGE goes out, so the parent's handler reads the new one. The
  // notification is sent even when the text is unchanged, so a handler that sets the same edit
  // again would recurse.
  state->text = text ? text : "";
  if (state->isEdit()) {
    state->selStart = state->selEnd = 0;
    if (CWnd *parent = GetParent())
      parent->SendMessage(WM_COMMAND, MAKEWPARAM(state->id, EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
  }
}

int CWnd::GetWindowText(LPSTR buffer, int size) const {
  AfxWindowState *state = State();
  if (!buffer || size <= 0)
    return 0;
  const std::string text = state ? state->text : "";
  // One byte is kept for the terminator: "Hello" with size 4 copies "Hel" and returns 3.
  const int n = std::min(int(text.size()), size - 1);
  std::memcpy(buffer, text.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  if (AfxWindowState *state = State())
    state->rect = {x, y, x + width, y + height};
}

void CWnd::GetWindowRect(RECT *rect) const {
  AfxWindowState *state = State();
  *rect = state ? state->rect : RECT{};
}

void CWnd::GetClientRect(RECT *rect) const {
  AfxWindowState *state = State();
  *rect = state ? RECT{0, 0, state->rect.right - state->rect.left, state->rect.bottom - state->rect.top} : RECT{};
}

namespace {
// value * numerator / denominator, rounded to the nearest (halves away from 0).
LONG mulDiv(LONG value, LONG numerator, LONG denominator) {
  // The product is taken in 64 bits so it cannot overflow LONG. Negative values are rounded by
  // magnitude: 7 * 6 / 4 is 10.5 and gives (42 + 2) / 4 = 11, and -7 gives -11.
  const long long product = (long long)value * numerator;
  return LONG(product >= 0 ? (product + denominator / 2) / denominator : -((-product + denominator / 2) / denominator));
}
} // namespace

// Horizontal units are quarters of the base width and vertical ones eighths of the base height.
// Each edge is rounded by itself, so equal widths at different positions can differ by a pixel.
void CWnd::MapDialogRect(RECT *rect) const {
  rect->left = mulDiv(rect->left, AFX_DIALOG_BASE_X, 4);
  rect->right = mulDiv(rect->right, AFX_DIALOG_BASE_X, 4);
  rect->top = mulDiv(rect->top, AFX_DIALOG_BASE_Y, 8);
  rect->bottom = mulDiv(rect->bottom, AFX_DIALOG_BASE_Y, 8);
}

DWORD CWnd::GetStyle() const {
  AfxWindowState *state = State();
  return state ? state->style : 0;
}

// The caller owns the context and must hand it to ReleaseDC, or AfxLiveDCCount stays raised.
CDC *CWnd::GetDC() { return new CDC(m_hWnd); }

int CWnd::ReleaseDC(CDC *dc) {
  delete dc;
  return 1;
}

void DDX_Control(CDataExchange *exchange, int id, CWnd &member) {
  AfxWindowState *state = AfxFindControlState(exchange->m_pDlgWnd->m_hWnd, id);
  // Exchanges run repeatedly, so a member already bound to this control is left as it is.
  if (!state || state->bound == &member)
    return;
  state->bound = &member;
  member.m_hWnd = state->handle;
}

// Uses the handle passed in instead of making one. FALSE can mean no template, a refused WM_CREATE
// or an OnInitDialog that returned FALSE.
BOOL AfxCreateDialogWindow(CDialog *dialog, HWND window) {
  const AfxDialogTemplate *dialogTemplate =
      AfxFindDialog(AfxGetResourceHandle(), MAKEINTRESOURCEA(dialog->m_nIDHelp));
  if (!dialogTemplate)
    return FALSE;
  RECT size{0, 0, dialogTemplate->cx, dialogTemplate->cy};
  dialog->MapDialogRect(&size);
  if (!createWindow(dialog, window, "#32770", dialogTemplate->caption, WS_VISIBLE, size, nullptr, 0))
    return FALSE;
  // The dialog is registered by now, so each control links to it. Template order becomes child
  // order, and with duplicate ids AfxFindControlState returns the earlier control. Controls get no
  // WM_CREATE.
  for (size_t i = 0; i < dialogTemplate->controlCount; ++i) {
    const AfxDialogControl &c = dialogTemplate->controls[i];
    RECT rect{c.x, c.y, c.x + c.cx, c.y + c.cy};
    dialog->MapDialogRect(&rect);
    auto control = std::make_unique<AfxWindowState>();
    control->handle = AfxNewWindowHandle();
    control->parent = window;
    control->id = c.id;
    control->className = c.className;
    control->text = c.text ? c.text : "";
    control->style = c.style;
    control->visible = (c.style & WS_VISIBLE) != 0;
    control->enabled = (c.style & WS_DISABLED) == 0;
    control->rect = rect;
    control->helpId = c.helpId;
    control->imageId = c.imageId;
    AfxRegisterWindow(std::move(control));
  }
  // Runs last so that the handler finds the controls in place.
  return dialog->OnInitDialog();
}

CWnd::~CWnd() {
  // The window itself stays registered; dropping the binding keeps FromHandle from returning a
  // dead object.
  AfxWindowState *state = State();
  if (state && state->bound == this)
    state->bound = nullptr;
}
