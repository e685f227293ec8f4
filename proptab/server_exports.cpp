// The server's two exports.
#include "class_factory.h"
#include "server.h"

#include <string>

// Answers COM's two questions: which factory serves a class id, and whether the module may go,
// judged by the count that CShellExt's constructor raises and its destructor lowers.
#define TOLVATAB_EXPORT extern "C" __attribute__((visibility("default")))

ULONG g_dllRefCount = 0;

void Trace(const char *text) { OutputDebugStringA((std::string(text) + "\r\n").c_str()); }

TOLVATAB_EXPORT HRESULT DllCanUnloadNow() {
  Trace("In DLLCanUnloadNow");
  // S_FALSE keeps the module loaded while at least one extension object lives.
  return g_dllRefCount == 0 ? S_OK : S_FALSE;
}

TOLVATAB_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **out) {
  Trace("In DllGetClassObject");
  *out = nullptr;
  if (!IsEqualGUID(clsid, CLSID_DisplayExt))
    return CLASS_E_CLASSNOTAVAILABLE;
  CShellExtClassFactory *factory = new (std::nothrow) CShellExtClassFactory;
  if (!factory)
    return E_OUTOFMEMORY;
  const HRESULT result = factory->QueryInterface(iid, out);
  if (FAILED(result))
    delete factory; // nobody holds it
  return result;
}
