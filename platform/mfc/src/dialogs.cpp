// Dialogs run headless: DoModal makes the dialog's window from its
// template, hands it to the modal script, and presses the button the
// script answers.
#include "mfc/user_input.h"
#include "mfc/window_state.h"

#include <mutex>

namespace {
std::mutex lock;
AfxModalScript modalScript = nullptr;
void *modalContext = nullptr;
int modalCount = 0;
UINT lastTemplate = 0;
} // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

MFC_API void AfxSetModalScript(AfxModalScript script, void *context) {
  std::lock_guard<std::mutex> guard(lock);
  modalScript = script;
  modalContext = context;
}

MFC_API int AfxModalCount(void) {
  std::lock_guard<std::mutex> guard(lock);
  return modalCount;
}

MFC_API UINT AfxLastModalTemplate(void) {
  std::lock_guard<std::mutex> guard(lock);
  return lastTemplate;
}

INT_PTR CDialog::DoModal() {
  AfxModalScript script;
  void *context;
  {
    std::lock_guard<std::mutex> guard(lock);
    ++modalCount;
    lastTemplate = m_nIDHelp;
    script = modalScript;
    context = modalContext;
  }
  m_nModalResult = -1;
  const HWND window = AfxNewWindowHandle();
  if (!AfxCreateDialogWindow(this, window)) {
    // No template to make a window from: the dialog runs on its own.
    OnInitDialog();
    const int command = script ? script(this, context) : IDCANCEL;
    if (command == IDOK)
      OnOK();
    else
      OnCancel();
    return m_nModalResult;
  }
  SendMessage(WM_SHOWWINDOW, TRUE, 0);
  const int command = script ? script(this, context) : IDCANCEL;
  // A button the user cannot press leaves the dialog to be cancelled.
  if (m_nModalResult == -1 && !AfxUserClick(m_hWnd, command))
    OnCancel();
  if (m_nModalResult == -1)
    OnCancel();
  DestroyWindow();
  return m_nModalResult;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  if (CWnd::OnWndMsg(message, wParam, lParam, result))
    return TRUE;
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
    return FALSE;
  if (LOWORD(wParam) == IDOK)
    OnOK();
  else if (LOWORD(wParam) == IDCANCEL)
    OnCancel();
  else
    return FALSE;
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE))
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
