// The five property pages and the dialogs they open. Each page is built on
// its dialog resource and binds its controls in DoDataExchange.
#pragma once

#include "mfc/afxcmn.h"
#include "mfc/afxdlgs.h"

#include "resource_ids.h"

class COptionsPage : public CPropertyPage {
  DECLARE_DYNCREATE(COptionsPage)
public:
  COptionsPage();
  void WinHelp(DWORD data, UINT command) override;
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;

  void OnOptionChanged();
  void OnSelchangeConfigList();
  void OnSaveAs();
  void OnDelete();
  BOOL OnHelpInfo(HELPINFO *info);
  // Shows the seven switches and their frame.
  void ShowOptionControls();
  // Selects "*Custom" and writes the seven switches into it.
  void StoreCustomConfig();

  CListBox m_configList;
  CButton m_settingsGroup;
  CButton m_switches[7]; // in the order of kOptionSwitches (options_page.cpp)
  CButton m_saveAs;
  CButton m_delete;

private:
  // The selected entry's text; FALSE when no entry is selected.
  BOOL SelectedName(char (&name)[256]) const;
  void SelectExact(const char *name);
  DECLARE_MESSAGE_MAP()
};

class CGammaPage : public CPropertyPage {
  DECLARE_DYNCREATE(CGammaPage)
public:
  CGammaPage();
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;

  int OnCreate(LPCREATESTRUCT create);
  void OnPaint();
  void OnVScroll(UINT code, UINT position, CScrollBar *scrollBar);
  void OnLockSliders();
  BOOL OnHelpInfo(HELPINFO *info);
  void PaintRedSwatch(float gamma);
  void PaintGreenSwatch(float gamma);
  void PaintBlueSwatch(float gamma);
  void UpdateGammaText();

  CSliderCtrl m_redSlider, m_greenSlider, m_blueSlider;
  CEdit m_redText, m_greenText, m_blueText;
  CButton m_lockSliders;
  CWnd m_redSwatch, m_greenSwatch, m_blueSwatch;

private:
  bool m_bActivated = false; // the first activation of this window is done
  DECLARE_MESSAGE_MAP()
};

// The swatch level for a gamma: 255 x 0.5^(1/gamma), truncated.
int GammaSwatchLevel(float gamma);

class CReleaseNotes : public CPropertyPage {
  DECLARE_DYNCREATE(CReleaseNotes)
public:
  CReleaseNotes();
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, CWnd *parent, UINT id) override;
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnSetActive() override;
  int OnCreate(LPCREATESTRUCT create);

  CStatic m_modelPicture;
  CStatic m_driverVersion;
  CStatic m_textureHardware;
  CStatic m_textureMemory;
  CEdit m_releaseNotes;

private:
  void ReadReleaseNotes();
  void ShowDriverVersion();
  bool m_bActivated = false; // the first activation of this window is done
  DECLARE_MESSAGE_MAP()
};

class CAdminPage : public CPropertyPage {
  DECLARE_DYNCREATE(CAdminPage)
public:
  CAdminPage();
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  void OnAllowGammaPage();
  void OnAllowOptionsPage();
  void OnAllowUserConfigs();

  CButton m_allowGammaPage, m_allowOptionsPage, m_allowUserConfigs;

  DECLARE_MESSAGE_MAP()
};

class CDevelopment : public CPropertyPage {
  DECLARE_DYNCREATE(CDevelopment)
public:
  CDevelopment();
  void DoDataExchange(CDataExchange *exchange) override;
  // Asks the display driver to reload the kernel-level module, which then
  // re-reads all of its settings.
  void OnReloadKernelDriver();

  DECLARE_MESSAGE_MAP()
};

// Asks for the name of a new configuration, and (administrators only)
// whether it is for all users.
class CSaveConfigDlg : public CDialog {
  DECLARE_DYNAMIC(CSaveConfigDlg)
public:
  explicit CSaveConfigDlg(CWnd *parent = nullptr) : CDialog(IDD_SAVE_CONFIG, parent) {}
  void DoDataExchange(CDataExchange *exchange) override;
  void OnOK() override;
  void OnCancel() override;
  void OnChangeName();
  void OnShowWindow(BOOL show, UINT status);

  char m_szName[256] = {};
  int m_bAllUsers = 0;
  CEdit m_nameEdit;
  CButton m_allUsers;

  DECLARE_MESSAGE_MAP()
};

// The four question and warning dialogs: OK or Cancel, nothing bound.
#define DECLARE_PLAIN_DIALOG(cls, id)                                                                           \
  class cls : public CDialog {                                                                                  \
    DECLARE_DYNAMIC(cls)                                                                                        \
  public:                                                                                                       \
    explicit cls(CWnd *parent = nullptr) : CDialog(id, parent) {}                                               \
    void DoDataExchange(CDataExchange *exchange) override;                                                      \
  };
DECLARE_PLAIN_DIALOG(COverwriteConfigDlg, IDD_OVERWRITE_CONFIG)
DECLARE_PLAIN_DIALOG(CDeleteConfigDlg, IDD_DELETE_CONFIG)
DECLARE_PLAIN_DIALOG(CDeleteDeniedDlg, IDD_DELETE_DENIED)
DECLARE_PLAIN_DIALOG(CStereoTimingDlg, IDD_STEREO_TIMING)
#undef DECLARE_PLAIN_DIALOG

// Re-applies the stereo setting and shows the timing dialog only when the
// kernel refused it. Returns the escape's answer.
int ApplyStereoAndWarn(CWnd *parent);
