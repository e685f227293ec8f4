// What the pages and dialogs share: their run-time classes, and the stereo
// warning after a stereo re-apply.
#include "pages.h"

#include "escape_wrappers.h"

// Supplies the MFC run-time classes that pages.h declares, with creation by class for the pages
// and type information alone for the dialogs. It also holds the shared step that re-applies the
// stereo settings and warns on a refusal.
IMPLEMENT_DYNCREATE(COptionsPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CGammaPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CReleaseNotes, CPropertyPage)
IMPLEMENT_DYNCREATE(CAdminPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CDevelopment, CPropertyPage)
IMPLEMENT_DYNAMIC(CSaveConfigDlg, CDialog)
IMPLEMENT_DYNAMIC(COverwriteConfigDlg, CDialog)
IMPLEMENT_DYNAMIC(CDeleteConfigDlg, CDialog)
IMPLEMENT_DYNAMIC(CDeleteDeniedDlg, CDialog)
IMPLEMENT_DYNAMIC(CStereoTimingDlg, CDialog)

void COverwriteConfigDlg::DoDataExchange(CDataExchange *exchange) { CDialog::DoDataExchange(exchange); }
void CDeleteConfigDlg::DoDataExchange(CDataExchange *exchange) { CDialog::DoDataExchange(exchange); }
void CDeleteDeniedDlg::DoDataExchange(CDataExchange *exchange) { CDialog::DoDataExchange(exchange); }
void CStereoTimingDlg::DoDataExchange(CDataExchange *exchange) { CDialog::DoDataExchange(exchange); }

// The dialog is modal, so the caller gets the answer after it closes; the Options page then
// unticks its Stereo Sync box.
int ApplyStereoAndWarn(CWnd *parent) {
  const int result = ApplyStereoSettings();
  if (StereoSyncRefused(result)) {
    CStereoTimingDlg dialog(parent);
    dialog.DoModal();
  }
  return result;
}
