#include "display_ext_app.h"

#include "pages.h"
#include "resource_ids.h"

CDisplayExtApp theApp;

BOOL CDisplayExtApp::InitInstance() {
  m_pOptionsPage = new COptionsPage;
  m_pGammaPage = new CGammaPage;
  m_pReleaseNotesPage = new CReleaseNotes;
  m_pAdminPage = new CAdminPage;
  m_pDevelopmentPage = new CDevelopment;
  for (CPropertyPage *page :
       {m_pOptionsPage, m_pGammaPage, m_pReleaseNotesPage, m_pAdminPage, m_pDevelopmentPage}) {
    page->m_psp.dwFlags |= PSP_USEHICON;
    page->m_psp.hIcon = LoadIconA(m_hInstance, MAKEINTRESOURCEA(IDI_PAGE_TAB));
  }
  return CWinApp::InitInstance();
}

namespace {
// Attaching the module when it is loaded: after theApp, which is defined
// above in this file and so constructed first.
struct ModuleAttachment {
  ModuleAttachment() { AfxAttachModule(&theApp, &theApp, &kDisplayExtResources); }
  ~ModuleAttachment() { AfxDetachModule(&theApp); }
} attachment;
} // namespace
