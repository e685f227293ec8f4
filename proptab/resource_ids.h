// Resource ids of the extension module.
#pragma once

#define IDD_OPTIONS_PAGE 129
#define IDD_GAMMA_PAGE 130
#define IDD_RELEASE_NOTES_PAGE 143
#define IDD_ADMIN_PAGE 147
#define IDD_DEVELOPMENT_PAGE 150
#define IDB_MAKER_LOGO 134
#define IDI_PAGE_TAB 135
#define IDC_MAKER_LOGO (-1)

// Context-help id of control `control` of dialog `dialog` (Options and Gamma
// Correction carry them).
constexpr DWORD ContextHelpId(unsigned dialog, unsigned control) {
  return 0x80000000u | (dialog << 16) | (control & 0xFFFFu);
}
