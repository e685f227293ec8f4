// Property pages and the page procedure a sheet drives them through.
#include "mfc/afxdlgs.h"
#include "mfc/window_state.h"

#include <map>
#include <mutex>

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage(UINT templateId, UINT) : CDialog(templateId) {
  m_psp = PROPSHEETPAGEA{};
  m_psp.dwSize = sizeof m_psp;
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = MAKEINTRESOURCEA(templateId);
  m_psp.pfnDlgProc = AfxPropertyPageProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

namespace {
std::mutex lock;
std::map<HWND, CPropertyPage *> pagesByWindow;

CPropertyPage *pageOf(HWND window) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = pagesByWindow.find(window);
  return it == pagesByWindow.end() ? nullptr : it->second;
}
} // namespace

// WM_INITDIALOG carries the sheet's copy of the page record, whose lParam is
// the page. Answers follow the sheet's conventions: PSN_SETACTIVE 0 to
// accept, PSN_APPLY PSNRET_NOERROR or 1 (invalid).
MFC_API INT_PTR AfxPropertyPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const PROPSHEETPAGEA *record = reinterpret_cast<const PROPSHEETPAGEA *>(lParam);
    CPropertyPage *page = record ? reinterpret_cast<CPropertyPage *>(record->lParam) : nullptr;
    if (!page)
      return FALSE;
    {
      std::lock_guard<std::mutex> guard(lock);
      pagesByWindow[window] = page;
    }
    if (AfxCreateDialogWindow(page, window))
      return TRUE;
    page->m_hWnd = window; // no template: the page runs without controls
    return page->OnInitDialog();
  }
  CPropertyPage *page = pageOf(window);
  if (!page)
    return FALSE;
  switch (message) {
  case WM_NOTIFY: {
    const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
    switch (header->code) {
    case PSN_SETACTIVE:
      return page->OnSetActive() ? 0 : -1;
    case PSN_KILLACTIVE:
      return page->OnKillActive() ? FALSE : TRUE;
    case PSN_APPLY:
      return page->OnApply() ? PSNRET_NOERROR : 1;
    case PSN_RESET:
      page->OnReset();
      return 0;
    }
    return FALSE;
  }
  case WM_DESTROY: {
    {
      std::lock_guard<std::mutex> guard(lock);
      pagesByWindow.erase(window);
    }
    if (!page->DestroyWindow())
      page->m_hWnd = nullptr;
    return TRUE;
  }
  }
  // Commands, help requests, scrolling and painting go to the message map.
  return INT_PTR(page->SendMessage(message, wParam, lParam));
}
