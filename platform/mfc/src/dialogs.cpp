// Dialogs run headless: DoModal hands the initialised dialog to the modal
// script, which answers the command that ends it.
#include "mfc/afxwin.h"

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
  OnInitDialog();
  const int command = script ? script(this, context) : IDCANCEL;
  if (command == IDOK)
    OnOK();
  else
    OnCancel();
  return m_nModalResult;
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
