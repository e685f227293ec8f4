// The Save Configuration dialog: a name that starts with a blank or '*', or
// holds a backslash anywhere, is cleared as it is typed, OK waits for a name,
// and administrators may save for all users.
#include "pages.h"

#include "config_store.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CSaveConfigDlg, CDialog)
ON_EN_CHANGE(IDC_CONFIG_NAME, OnChangeName)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

void CSaveConfigDlg::DoDataExchange(CDataExchange *exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_CONFIG_NAME, m_nameEdit);
  DDX_Control(exchange, IDC_ALL_USERS, m_allUsers);
}

void CSaveConfigDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (IsAdministrator())
    m_allUsers.ShowWindow(SW_SHOW);
}

namespace {
// '*' names are the system's own; a backslash would make the name a path
// of nested configuration keys.
bool refusedName(const char *text) { return text[0] == ' ' || text[0] == '*' || std::strchr(text, '\\'); }
} // namespace

void CSaveConfigDlg::OnChangeName() {
  char text[256];
  m_nameEdit.GetWindowText(text, sizeof text);
  if (refusedName(text)) {
    // The emptied edit reports another change, which disables OK.
    m_nameEdit.SetSel(0, -1);
    m_nameEdit.ReplaceSel("");
    return;
  }
  if (CWnd *ok = GetDlgItem(IDOK))
    ok->EnableWindow(text[0] != 0);
}

void CSaveConfigDlg::OnOK() {
  m_nameEdit.GetWindowText(m_szName, sizeof m_szName);
  m_bAllUsers = m_allUsers.GetCheck();
  EndDialog(IDOK);
}

void CSaveConfigDlg::OnCancel() { CDialog::OnCancel(); }
