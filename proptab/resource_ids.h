// Resource ids of the extension module: dialogs, pictures, the tab icon and
// the controls of each dialog.
#pragma once

#include "win32/win32.h"

#define IDD_OPTIONS_PAGE 129
#define IDD_GAMMA_PAGE 130
#define IDD_RELEASE_NOTES_PAGE 143
#define IDD_ADMIN_PAGE 147
#define IDD_DEVELOPMENT_PAGE 150
#define IDD_SAVE_CONFIG 139
#define IDD_OVERWRITE_CONFIG 148
#define IDD_DELETE_CONFIG 144
#define IDD_DELETE_DENIED 145
#define IDD_STEREO_TIMING 154

#define IDB_MAKER_LOGO 134
#define IDI_PAGE_TAB 135
#define IDB_RED_STRIPES 136
#define IDB_SIX_CHIP_MODEL 137
#define IDB_GREEN_STRIPES 138
#define IDB_BLUE_STRIPES 139
#define IDB_FOUR_CHIP_MODEL 140
#define IDC_MAKER_LOGO (-1)
#define IDC_STATIC (-1)

// Options page (dialog 129): the list, the settings frame, the seven
// switches and the two configuration buttons.
#define IDC_CONFIG_LIST 1003
#define IDC_SETTINGS_GROUP 1001
#define IDC_NO_TEARING 1007
#define IDC_FAST_BUFFER_SWAPS 1013
#define IDC_MULTI_BUFFER_GDI 1000
#define IDC_QUAD_TO_TRI_STRIPS 1002
#define IDC_COLOR_RECOVERY 1014
#define IDC_STEREO_SYNC 3011
#define IDC_NOOP_TEXTURE 3012
#define IDC_SAVE_AS 1005
#define IDC_DELETE 1006

// Save Configuration (dialog 139).
#define IDC_CONFIG_NAME 1029
#define IDC_ALL_USERS 1007

// Gamma Correction page (dialog 130).
#define IDC_RED_STRIPES 1026
#define IDC_GREEN_STRIPES 1025
#define IDC_BLUE_STRIPES 1024
#define IDC_RED_SLIDER 1022
#define IDC_GREEN_SLIDER 1021
#define IDC_BLUE_SLIDER 1023
#define IDC_RED_TEXT 1028
#define IDC_GREEN_TEXT 1029
#define IDC_BLUE_TEXT 1030
#define IDC_LOCK_SLIDERS 1007
#define IDC_SWATCH 10000

// About page (dialog 143).
#define IDC_MODEL_PICTURE 1010
#define IDC_DRIVER_VERSION 1009
#define IDC_VIDEO_MEMORY 1006
#define IDC_TEXTURE_HARDWARE 1002
#define IDC_TEXTURE_MEMORY 1007
#define IDC_RELEASE_NOTES 1017

// Administrator page (dialog 147).
#define IDC_ALLOW_GAMMA_PAGE 1007
#define IDC_ALLOW_OPTIONS_PAGE 1008
#define IDC_ALLOW_USER_CONFIGS 1009

// Development Only page (dialog 150).
#define IDC_RELOAD_KERNEL_DRIVER 1008

// Context-help id of control `control` of dialog `dialog` (Options and Gamma
// Correction carry them).
constexpr DWORD ContextHelpId(unsigned dialog, unsigned control) {
  return 0x80000000u | (dialog << 16) | (control & 0xFFFFu);
}
