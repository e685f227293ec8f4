// Doubles for the shell's side of the server: a data object that renders
// CF_HDROP or refuses, a sheet that collects (or refuses) the pages it is
// offered, and a listener of the debug output.
#pragma once

#include "com/com.h"
#include "mfc/resources.h"

#include <functional>
#include <string>
#include <vector>

// Deletes itself when its last reference goes, like a shell object.
class DataObjectDouble final : public IDataObject {
public:
  explicit DataObjectDouble(bool renders) : renders_(renders) {}
  HRESULT QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDataObject))
      return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) {
      if (onDelete)
        onDelete();
      delete this;
    }
    return left;
  }
  HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override {
    ++getDataCalls;
    lastFormat = *format;
    if (!renders_)
      return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = GlobalAlloc(0, 64);
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  ULONG refs = 1; // the creator's
  int getDataCalls = 0;
  FORMATETC lastFormat{};
  std::function<void()> onDelete;

private:
  bool renders_;
};

class SheetDouble {
public:
  ~SheetDouble() {
    for (HPROPSHEETPAGE page : pages)
      DestroyPropertySheetPage(page);
  }
  static BOOL add(HPROPSHEETPAGE page, LPARAM value) {
    SheetDouble &sheet = *reinterpret_cast<SheetDouble *>(value);
    const std::string title = titleOf(page);
    sheet.offered.push_back(title);
    if (sheet.refuse && sheet.refuse(title))
      return FALSE;
    sheet.pages.push_back(page);
    return TRUE;
  }
  LPARAM value() { return reinterpret_cast<LPARAM>(this); }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (HPROPSHEETPAGE page : pages)
      out.push_back(titleOf(page));
    return out;
  }
  // The tab text: the caption of the page's dialog resource.
  static std::string titleOf(HPROPSHEETPAGE page) {
    const PROPSHEETPAGEA *record = com_pageRecord(page);
    if (!record)
      return "<no record>";
    const AfxDialogTemplate *dialog = AfxFindDialog(record->hInstance, record->pszTemplate);
    return dialog ? dialog->caption : "<no dialog>";
  }

  std::vector<HPROPSHEETPAGE> pages;
  std::vector<std::string> offered;
  std::function<bool(const std::string &)> refuse;
};

// Collects every debug string while it lives.
class TraceListener {
public:
  TraceListener() {
    lines().clear();
    win32_setDebugOutputHook([](const char *text) { lines().push_back(text); });
  }
  ~TraceListener() { win32_setDebugOutputHook(nullptr); }
  static std::vector<std::string> &lines() {
    static std::vector<std::string> collected;
    return collected;
  }
};
