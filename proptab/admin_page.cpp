// The Administrator page: the three machine-wide switches that open pages
// and configuration changes to users who are not administrators.
#include "pages.h"

#include "config_store.h"

// A click only marks the page as modified; the registry keeps its old values until OnApply writes
// them.
BEGIN_MESSAGE_MAP(CAdminPage, CPropertyPage)
ON_BN_CLICKED(IDC_ALLOW_GAMMA_PAGE, OnAllowGammaPage)
ON_BN_CLICKED(IDC_ALLOW_OPTIONS_PAGE, OnAllowOptionsPage)
ON_BN_CLICKED(IDC_ALLOW_USER_CONFIGS, OnAllowUserConfigs)
END_MESSAGE_MAP()

CAdminPage::CAdminPage() : CPropertyPage(IDD_ADMIN_PAGE) {}

void CAdminPage::DoDataExchange(CDataExchange *exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_ALLOW_GAMMA_PAGE, m_allowGammaPage);
  DDX_Control(exchange, IDC_ALLOW_OPTIONS_PAGE, m_allowOptionsPage);
  DDX_Control(exchange, IDC_ALLOW_USER_CONFIGS, m_allowUserConfigs);
}

// The boxes are filled again on each activation from the machine's key alone, so ticks not yet
// applied give way to the stored values. A switch that is missing or unreadable shows as
// unchecked, because the read then returns FALSE.
BOOL CAdminPage::OnSetActive() {
  m_allowGammaPage.SetCheck(ReadDriverConfigBool("AllowGammaPage", TRUE));
  m_allowOptionsPage.SetCheck(ReadDriverConfigBool("AllowOptionsPage", TRUE));
  m_allowUserConfigs.SetCheck(ReadDriverConfigBool("AllowUserConfigs", TRUE));
  return CPropertyPage::OnSetActive();
}

// All three switches are written whichever box was clicked, to the same machine key that
// OnSetActive reads.
BOOL CAdminPage::OnApply() {
  WriteDriverConfigBool("AllowGammaPage", m_allowGammaPage.GetCheck() != 0, TRUE);
  WriteDriverConfigBool("AllowOptionsPage", m_allowOptionsPage.GetCheck() != 0, TRUE);
  WriteDriverConfigBool("AllowUserConfigs", m_allowUserConfigs.GetCheck() != 0, TRUE);
  return CPropertyPage::OnApply();
}

void CAdminPage::OnAllowGammaPage() { SetModified(TRUE); }
void CAdminPage::OnAllowOptionsPage() { SetModified(TRUE); }
void CAdminPage::OnAllowUserConfigs() { SetModified(TRUE); }
