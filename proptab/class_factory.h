// The class factory of the extension object.
#pragma once

#include "com/com.h"

class CShellExtClassFactory final : public IClassFactory {
public:
  CShellExtClassFactory();
  ~CShellExtClassFactory();
  HRESULT QueryInterface(REFIID iid, void **out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown *outer, REFIID iid, void **out) override;
  HRESULT LockServer(BOOL lock) override;

private:
  // Starts at 0, so whoever creates the factory must take a reference, through QueryInterface or
  // AddRef, before anything calls Release.
  ULONG m_cRef = 0;
};
