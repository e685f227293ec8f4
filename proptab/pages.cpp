// The pages' shared behaviour: built on their dialogs, changes accepted on
// apply, activation passed to the base.
#include "pages.h"

#include "escape_wrappers.h"
#include "resource_ids.h"

IMPLEMENT_DYNCREATE(COptionsPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CGammaPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CReleaseNotes, CPropertyPage)
IMPLEMENT_DYNCREATE(CAdminPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CDevelopment, CPropertyPage)
IMPLEMENT_DYNAMIC(CStereoTimingDlg, CDialog)

COptionsPage::COptionsPage() : CPropertyPage(IDD_OPTIONS_PAGE) {}
void COptionsPage::WinHelp(DWORD data, UINT command) { CPropertyPage::WinHelp(data, command); }
void COptionsPage::DoDataExchange(CDataExchange *exchange) { CPropertyPage::DoDataExchange(exchange); }
BOOL COptionsPage::OnApply() { return TRUE; }
BOOL COptionsPage::OnSetActive() { return CPropertyPage::OnSetActive(); }

CGammaPage::CGammaPage() : CPropertyPage(IDD_GAMMA_PAGE) {}
void CGammaPage::DoDataExchange(CDataExchange *exchange) { CPropertyPage::DoDataExchange(exchange); }
BOOL CGammaPage::OnApply() { return TRUE; }
BOOL CGammaPage::OnSetActive() { return CPropertyPage::OnSetActive(); }

CReleaseNotes::CReleaseNotes() : CPropertyPage(IDD_RELEASE_NOTES_PAGE) {}
BOOL CReleaseNotes::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, CWnd *parent,
                           UINT id) {
  return CPropertyPage::Create(className, windowName, style, rect, parent, id);
}
void CReleaseNotes::DoDataExchange(CDataExchange *exchange) { CPropertyPage::DoDataExchange(exchange); }
BOOL CReleaseNotes::OnSetActive() { return CPropertyPage::OnSetActive(); }

CAdminPage::CAdminPage() : CPropertyPage(IDD_ADMIN_PAGE) {}
void CAdminPage::DoDataExchange(CDataExchange *exchange) { CPropertyPage::DoDataExchange(exchange); }
BOOL CAdminPage::OnApply() { return TRUE; }
BOOL CAdminPage::OnSetActive() { return CPropertyPage::OnSetActive(); }

CDevelopment::CDevelopment() : CPropertyPage(IDD_DEVELOPMENT_PAGE) {}
void CDevelopment::DoDataExchange(CDataExchange *exchange) { CPropertyPage::DoDataExchange(exchange); }
void CDevelopment::OnReloadKernelDriver() { ReloadKernelDriver(); }

void CStereoTimingDlg::DoDataExchange(CDataExchange *exchange) { CDialog::DoDataExchange(exchange); }

int ApplyStereoAndWarn(CWnd *parent) {
  const int result = ApplyStereoSettings();
  if (StereoSyncRefused(result)) {
    CStereoTimingDlg dialog(parent);
    dialog.DoModal();
  }
  return result;
}
