/*
 * Creates the shell extension objects for COM and manages its own lifetime by reference count.
 * CreateInstance builds an extension and lets the extension's QueryInterface choose the interface
 * to hand out. Construction and destruction move the server-wide g_dllRefCount, while AddRef and
 * Release move only this object's count.
 */
#include "class_factory.h"

#include "server.h"
#include "shell_ext.h"

// A factory counts towards the server's objects as an extension does: while
// the shell holds one, the server must stay loaded.
CShellExtClassFactory::CShellExtClassFactory() {
  Trace("CShellExtClassFactory::CShellExtClassFactory()");
  ++g_dllRefCount;
}

CShellExtClassFactory::~CShellExtClassFactory() { --g_dllRefCount; }

HRESULT CShellExtClassFactory::QueryInterface(REFIID iid, void **out) {
  Trace("CShellExtClassFactory::QueryInterface()");
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory))
    return E_NOINTERFACE;
  *out = static_cast<IClassFactory *>(this);
  AddRef();
  return S_OK;
}

ULONG CShellExtClassFactory::AddRef() { return ++m_cRef; }

ULONG CShellExtClassFactory::Release() {
  if (--m_cRef == 0) {
    delete this;
    return 0;
  }
  return m_cRef;
}

HRESULT CShellExtClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **out) {
  Trace("CShellExtClassFactory::CreateInstance()");
  *out = nullptr;
  if (outer)
    return CLASS_E_NOAGGREGATION;
  // The nothrow form turns a failed allocation into a null pointer, so no exception crosses the
  // COM boundary.
  CShellExt *extension = new (std::nothrow) CShellExt;
  if (!extension)
    return E_OUTOFMEMORY;
  const HRESULT result = extension->QueryInterface(iid, out);
  if (FAILED(result))
    delete extension; // nobody holds it
  return result;
}

HRESULT CShellExtClassFactory::LockServer(BOOL) { return S_OK; }
