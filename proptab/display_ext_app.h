// The extension's application object: it creates the five pages once, when
// the module is loaded, and they live for the rest of the process.
#pragma once

#include "mfc/afxdlgs.h"

class CDisplayExtApp : public CWinApp {
public:
  CDisplayExtApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override;
  CPropertyPage *m_pOptionsPage = nullptr;
  CPropertyPage *m_pGammaPage = nullptr;
  CPropertyPage *m_pReleaseNotesPage = nullptr;
  CPropertyPage *m_pAdminPage = nullptr;
  CPropertyPage *m_pDevelopmentPage = nullptr;
};

extern CDisplayExtApp theApp;
extern const AfxResourceTable kDisplayExtResources;
