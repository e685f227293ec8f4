// The property-sheet extension object: the shell initialises it with the
// data object of the Display sheet and asks it for pages.
#pragma once

#include "com/com.h"

class CShellExt final : public IShellExtInit, public IShellPropSheetExt {
public:
  CShellExt();
  ~CShellExt();
  HRESULT QueryInterface(REFIID iid, void **out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Initialize(const void *folder, IDataObject *data, HKEY programKey) override;
  HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM value) override;
  HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replace, LPARAM value) override;

private:
  ULONG m_cRef = 0;
  IDataObject *m_pDataObj = nullptr;
};
