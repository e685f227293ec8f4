// The five property pages and the dialogs they open. Each page is built on
// its dialog resource; its contents are filled in page by page.
#pragma once

#include "mfc/afxdlgs.h"

class COptionsPage : public CPropertyPage {
  DECLARE_DYNCREATE(COptionsPage)
public:
  COptionsPage();
  void WinHelp(DWORD data, UINT command) override;
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
};

class CGammaPage : public CPropertyPage {
  DECLARE_DYNCREATE(CGammaPage)
public:
  CGammaPage();
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
};

class CReleaseNotes : public CPropertyPage {
  DECLARE_DYNCREATE(CReleaseNotes)
public:
  CReleaseNotes();
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, CWnd *parent, UINT id) override;
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnSetActive() override;
};

class CAdminPage : public CPropertyPage {
  DECLARE_DYNCREATE(CAdminPage)
public:
  CAdminPage();
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
};

class CDevelopment : public CPropertyPage {
  DECLARE_DYNCREATE(CDevelopment)
public:
  CDevelopment();
  void DoDataExchange(CDataExchange *exchange) override;
  // Asks the display driver to reload the kernel-level module, which then
  // re-reads all of its settings.
  void OnReloadKernelDriver();
};

#define IDD_STEREO_TIMING 154

// Shown when the kernel refused stereo sync for the screen's width.
class CStereoTimingDlg : public CDialog {
  DECLARE_DYNAMIC(CStereoTimingDlg)
public:
  explicit CStereoTimingDlg(CWnd *parent = nullptr) : CDialog(IDD_STEREO_TIMING, parent) {}
  void DoDataExchange(CDataExchange *exchange) override;
};

// Re-applies the stereo setting and shows the timing dialog only when the
// kernel refused it. Returns the escape's answer.
int ApplyStereoAndWarn(CWnd *parent);
