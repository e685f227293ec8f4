// The Development Only page: one button that has the display driver reload
// the kernel-level module.
#include "pages.h"

#include "escape_wrappers.h"

BEGIN_MESSAGE_MAP(CDevelopment, CPropertyPage)
ON_BN_CLICKED(IDC_RELOAD_KERNEL_DRIVER, OnReloadKernelDriver)
END_MESSAGE_MAP()

CDevelopment::CDevelopment() : CPropertyPage(IDD_DEVELOPMENT_PAGE) {}

void CDevelopment::DoDataExchange(CDataExchange *exchange) { CPropertyPage::DoDataExchange(exchange); }

void CDevelopment::OnReloadKernelDriver() { ReloadKernelDriver(); }
