// The Options page: the configuration list, the seven switches kept in
// configurations, the "*Custom" scratch configuration, Apply, Save As and
// Delete.
#include "pages.h"

#include "config_store.h"
#include "escape_wrappers.h"

#include <cstring>

namespace {

#define CUSTOM_CONFIG "*Custom"
#define COMPATIBILITY_CONFIG "*Compatibility Mode"

struct OptionSwitch {
  int id;
  const char *value;
};
// The check boxes and the values they stand for; m_switches follows this
// order.
const OptionSwitch kOptionSwitches[7] = {
    {IDC_STEREO_SYNC, "StereoSyncEnabled"},
    {IDC_NOOP_TEXTURE, "IgnoreTexture"},
    {IDC_NO_TEARING, "NoTearing"},
    {IDC_FAST_BUFFER_SWAPS, "FastBufferSwaps"},
    {IDC_COLOR_RECOVERY, "ColorRecovery"},
    {IDC_MULTI_BUFFER_GDI, "DrawAllGdiBuffers"},
    {IDC_QUAD_TO_TRI_STRIPS, "QUAD_STRIP_AS_TRI_STRIP"},
};
// The order "*Custom" is written in (ApplyConfig copies values in the
// order the registry keeps them).
const int kStoreOrder[7] = {3, 0, 1, 2, 5, 6, 4};

// The name `Config` holds (256 bytes at most); empty when it cannot be read.
typedef char CurrentConfigName[CONFIG_DATA_BYTES + 1];
void ReadCurrentConfigName(CurrentConfigName &name) {
  DWORD type = REG_NONE, size = CONFIG_DATA_BYTES;
  if (ReadDriverConfig("Config", &type, name, &size, FALSE) != ERROR_SUCCESS)
    size = 0;
  name[size] = 0; // the stored text need not end in a NUL
}

} // namespace

BEGIN_MESSAGE_MAP(COptionsPage, CPropertyPage)
ON_BN_CLICKED(IDC_FAST_BUFFER_SWAPS, OnOptionChanged)
ON_BN_CLICKED(IDC_STEREO_SYNC, OnOptionChanged)
ON_BN_CLICKED(IDC_NOOP_TEXTURE, OnOptionChanged)
ON_BN_CLICKED(IDC_NO_TEARING, OnOptionChanged)
ON_BN_CLICKED(IDC_COLOR_RECOVERY, OnOptionChanged)
ON_BN_CLICKED(IDC_QUAD_TO_TRI_STRIPS, OnOptionChanged)
ON_BN_CLICKED(IDC_MULTI_BUFFER_GDI, OnOptionChanged)
ON_LBN_SELCHANGE(IDC_CONFIG_LIST, OnSelchangeConfigList)
ON_BN_CLICKED(IDC_SAVE_AS, OnSaveAs)
ON_BN_CLICKED(IDC_DELETE, OnDelete)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

COptionsPage::COptionsPage() : CPropertyPage(IDD_OPTIONS_PAGE) {}

void COptionsPage::WinHelp(DWORD data, UINT command) { CPropertyPage::WinHelp(data, command); }

void COptionsPage::DoDataExchange(CDataExchange *exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_CONFIG_LIST, m_configList);
  DDX_Control(exchange, IDC_SETTINGS_GROUP, m_settingsGroup);
  for (int i = 0; i < 7; ++i)
    DDX_Control(exchange, kOptionSwitches[i].id, m_switches[i]);
  DDX_Control(exchange, IDC_SAVE_AS, m_saveAs);
  DDX_Control(exchange, IDC_DELETE, m_delete);
}

BOOL COptionsPage::SelectedName(char (&name)[256]) const {
  name[0] = 0;
  const int index = m_configList.GetCurSel();
  return index != LB_ERR && m_configList.GetText(index, name, sizeof name) != LB_ERR;
}

// Names are matched whole, without regard to case: a name never selects
// another that merely starts with it.
void COptionsPage::SelectExact(const char *name) { m_configList.SetCurSel(m_configList.FindStringExact(0, name)); }

BOOL COptionsPage::OnSetActive() {
  m_configList.ResetContent();
  ConfigName *names = nullptr;
  DWORD count = 0;
  EnumConfigNames(&names, &count);
  int widest = 0;
  CDC *dc = GetDC();
  for (DWORD i = 0; i < count; ++i) {
    if (m_configList.FindStringExact(-1, names[i]) == LB_ERR)
      m_configList.AddString(names[i]);
    const CSize extent = dc->GetTextExtent(names[i], int(std::strlen(names[i])));
    if (extent.cx > widest)
      widest = extent.cx;
  }
  ReleaseDC(dc);
  FreeConfigNames(names);
  if (m_configList.FindStringExact(-1, CUSTOM_CONFIG) == LB_ERR)
    m_configList.AddString(CUSTOM_CONFIG);
  m_configList.SetHorizontalExtent(widest);

  CurrentConfigName current;
  ReadCurrentConfigName(current);
  SelectExact(current);
  OnSelchangeConfigList();
  SetModified(FALSE);
  if (ReadDriverConfigBool("AllowUserConfigs", FALSE)) {
    m_saveAs.ShowWindow(SW_SHOW);
    m_delete.ShowWindow(SW_SHOW);
  }
  ShowOptionControls();
  return CPropertyPage::OnSetActive();
}

void COptionsPage::OnSelchangeConfigList() {
  char name[256];
  if (SelectedName(name)) {
    const bool systems = name[0] == '*';
    m_saveAs.EnableWindow(systems);
    m_delete.EnableWindow(!systems);
    for (int i = 0; i < 7; ++i)
      m_switches[i].SetCheck(ReadConfigBool(name, kOptionSwitches[i].value));
  } else {
    // Nothing to show or delete; the switches can still be saved.
    m_saveAs.EnableWindow(TRUE);
    m_delete.EnableWindow(FALSE);
    for (CButton &box : m_switches)
      box.SetCheck(0);
  }
  SetModified(TRUE);
}

void COptionsPage::StoreCustomConfig() {
  SelectExact(CUSTOM_CONFIG);
  for (int i : kStoreOrder)
    WriteConfigBool(CUSTOM_CONFIG, kOptionSwitches[i].value, m_switches[i].GetCheck() != 0);
  m_saveAs.EnableWindow(TRUE);
  m_delete.EnableWindow(FALSE);
}

void COptionsPage::OnOptionChanged() {
  StoreCustomConfig();
  SetModified(TRUE);
  ShowOptionControls();
}

void COptionsPage::ShowOptionControls() {
  m_settingsGroup.ShowWindow(SW_SHOW);
  for (CButton &box : m_switches)
    box.ShowWindow(SW_SHOW);
}

BOOL COptionsPage::OnApply() {
  char name[256];
  if (!SelectedName(name))
    return TRUE; // nothing chosen: nothing to apply
  BOOL unreadable = FALSE;
  ApplyConfigOver(COMPATIBILITY_CONFIG, name, &unreadable);
  if (unreadable) {
    // Nothing was applied: the page shows the configuration still in force.
    CurrentConfigName current;
    ReadCurrentConfigName(current);
    SelectExact(current);
    OnSelchangeConfigList();
    return FALSE;
  }
  ApplyColorSettings();
  if (StereoSyncRefused(ApplyStereoAndWarn(this)))
    m_switches[0].SetCheck(0); // the box only: the stored switch stays as applied
  return TRUE;
}

void COptionsPage::OnSaveAs() {
  CSaveConfigDlg save(this);
  if (save.DoModal() != IDOK)
    return;
  if (ConfigExists(save.m_szName)) {
    COverwriteConfigDlg overwrite(this);
    if (overwrite.DoModal() != IDOK)
      return;
  }
  SaveCustomConfigAs(save.m_szName, save.m_bAllUsers);
  m_configList.ResetContent();
  OnSetActive();
  SelectExact(save.m_szName);
  OnSelchangeConfigList();
}

void COptionsPage::OnDelete() {
  char name[256];
  if (!SelectedName(name))
    return; // nothing chosen: nothing to delete
  if (!ConfigExists(name)) {
    CDeleteDeniedDlg denied(this);
    denied.DoModal();
    return;
  }
  CDeleteConfigDlg confirm(this);
  if (confirm.DoModal() != IDOK)
    return;
  DeleteConfig(name);
  CurrentConfigName current;
  ReadCurrentConfigName(current);
  if (std::strcmp(current, name) == 0) {
    StoreCustomConfig();
    WriteDriverConfig("Config", REG_SZ, CUSTOM_CONFIG, sizeof CUSTOM_CONFIG, FALSE);
  }
  OnSetActive();
}

BOOL COptionsPage::OnHelpInfo(HELPINFO *info) {
  static const int kHelped[] = {IDC_MULTI_BUFFER_GDI, IDC_QUAD_TO_TRI_STRIPS, IDC_CONFIG_LIST,
                                IDC_SAVE_AS,          IDC_DELETE,             IDC_NO_TEARING,
                                IDC_FAST_BUFFER_SWAPS, IDC_COLOR_RECOVERY,    IDC_STEREO_SYNC,
                                IDC_NOOP_TEXTURE};
  for (int id : kHelped)
    if (info->dwContextId == ContextHelpId(IDD_OPTIONS_PAGE, unsigned(id))) {
      WinHelp(DWORD(info->dwContextId), HELP_CONTEXTPOPUP);
      break;
    }
  return CPropertyPage::OnHelpInfo(info);
}
