// Run-time class information and the window base with data exchange.
#include "mfc/afxwin.h"

const CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), nullptr, nullptr};
CObject::~CObject() = default;
const CRuntimeClass *CObject::GetRuntimeClass() const { return &classCObject; }

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass *base) const {
  for (const CRuntimeClass *c = this; c; c = c->m_pBaseClass)
    if (c == base)
      return true;
  return false;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

void CWnd::WinHelp(DWORD data, UINT command) {
  CWinApp *app = AfxGetApp();
  WinHelpA(m_hWnd, app ? app->m_pszHelpFilePath : nullptr, command, data);
}

BOOL CWnd::Create(LPCSTR, LPCSTR, DWORD, const RECT &, CWnd *, UINT) { return FALSE; }

void CWnd::DoDataExchange(CDataExchange *) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}
