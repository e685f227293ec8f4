// Property pages: a dialog carrying the page record a sheet makes its page
// handle from. The sheet drives the page through the record's procedure
// (WM_INITDIALOG with the record, WM_NOTIFY with PSN_SETACTIVE / PSN_APPLY,
// WM_DESTROY).
#pragma once

#include "mfc/afxwin.h"

class MFC_CLASS CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();
  virtual void OnReset();
  void SetModified(BOOL changed = TRUE) { m_bModified = changed; }
  BOOL IsModified() const { return m_bModified; }
  PROPSHEETPAGEA m_psp;

private:
  BOOL m_bModified = FALSE;
};

// The page procedure every page's record names.
MFC_API INT_PTR AfxPropertyPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
