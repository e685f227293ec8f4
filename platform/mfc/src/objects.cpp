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
