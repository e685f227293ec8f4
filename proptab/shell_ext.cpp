#include "shell_ext.h"

#include "config_store.h"
#include "display_ext_app.h"
#include "escape_wrappers.h"
#include "server.h"

#include <vector>

namespace {
// Extension objects that handed pages to a sheet: each keeps the one
// reference it took, for the rest of the process. The list itself is never
// destroyed, so they stay reachable to the very end.
std::vector<CShellExt *> &pageServers() {
  static auto *servers = new std::vector<CShellExt *>;
  return *servers;
}
} // namespace

CShellExt::CShellExt() {
  Trace("CShellExt::CShellExt()");
  ++g_dllRefCount;
}

CShellExt::~CShellExt() {
  if (m_pDataObj)
    m_pDataObj->Release();
  --g_dllRefCount;
}

HRESULT CShellExt::QueryInterface(REFIID iid, void **out) {
  *out = nullptr;
  if (IsEqualGUID(iid, IID_IShellExtInit) || IsEqualGUID(iid, IID_IUnknown)) {
    Trace("CShellExt::QueryInterface()==>IID_IShellExtInit");
    *out = static_cast<IShellExtInit *>(this);
  } else if (IsEqualGUID(iid, IID_IShellPropSheetExt)) {
    Trace("CShellExt::QueryInterface()==>IShellPropSheetExt");
    *out = static_cast<IShellPropSheetExt *>(this);
  } else {
    Trace("CShellExt::QueryInterface()==>Unknown Interface!");
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CShellExt::AddRef() {
  Trace("CShellExt::AddRef()");
  return ++m_cRef;
}

ULONG CShellExt::Release() {
  Trace("CShellExt::Release()");
  if (--m_cRef == 0) {
    delete this;
    return 0;
  }
  return m_cRef;
}

HRESULT CShellExt::Initialize(const void *, IDataObject *data, HKEY) {
  Trace("CShellExt::Initialize()");
  // The new object is referenced first, so handing in the one already held
  // never lets it go.
  if (data)
    data->AddRef();
  if (m_pDataObj)
    m_pDataObj->Release();
  m_pDataObj = data;
  return S_OK;
}

namespace {
struct PageOffer {
  CPropertyPage *CDisplayExtApp::*page;
  bool (*offered)();
};

bool administratorOr(const char *switchName) {
  return IsAdministrator() || ReadDriverConfigBool(switchName, FALSE);
}

// The pages in the sheet's order, each with the rule that lets it in.
const PageOffer kPageOffers[] = {
    {&CDisplayExtApp::m_pOptionsPage, [] { return administratorOr("AllowOptionsPage"); }},
    {&CDisplayExtApp::m_pGammaPage, [] { return administratorOr("AllowGammaPage"); }},
    {&CDisplayExtApp::m_pDevelopmentPage, [] { return ReadDriverConfigBool("ShowDevPages", FALSE) != FALSE; }},
    {&CDisplayExtApp::m_pReleaseNotesPage, [] { return true; }},
    {&CDisplayExtApp::m_pAdminPage, [] { return IsAdministrator() != FALSE; }},
};
} // namespace

HRESULT CShellExt::AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM value) {
  Trace("CShellExt::AddPages()");
  if (m_pDataObj) {
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(m_pDataObj->GetData(&format, &medium)))
      return S_OK;
    ReleaseStgMedium(&medium);
  }
  // Without the board's kernel module behind the display there is nothing
  // to configure; with it, this re-applies the stored colour settings.
  if (ApplyColorSettings() <= 0)
    return S_OK;
  int added = 0;
  for (const PageOffer &offer : kPageOffers) {
    CPropertyPage *page = theApp.*offer.page;
    if (!page || !offer.offered())
      continue;
    HPROPSHEETPAGE handle = CreatePropertySheetPageA(&page->m_psp);
    if (!handle)
      continue;
    if (!addPage(handle, value)) {
      DestroyPropertySheetPage(handle);
      continue;
    }
    ++added;
  }
  // The pages' code lives here: once the sheet holds one of them the object
  // keeps one reference, so the server is never unloaded under them.
  if (added > 0) {
    AddRef();
    pageServers().push_back(this);
  }
  return S_OK;
}

HRESULT CShellExt::ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) { return E_FAIL; }
