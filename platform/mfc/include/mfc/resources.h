// Resources of a module (dialog templates, icons, bitmaps) as tables the
// module registers under its instance handle when it is attached.
#pragma once

#include "com/com.h"

#define MFC_API extern "C" __attribute__((visibility("default")))

// Context-help ids of controls without an id of their own.
#define HELPID_NO_CONTROL_ID 0x8082FFFFu

// Window styles the templates use.
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_BORDER 0x00800000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define BS_PUSHBUTTON 0x0u
#define BS_AUTOCHECKBOX 0x3u
#define BS_GROUPBOX 0x7u
#define LBS_NOTIFY 0x1u
#define LBS_SORT 0x2u
#define LBS_NOINTEGRALHEIGHT 0x100u
#define ES_MULTILINE 0x4u
#define ES_AUTOHSCROLL 0x80u
#define ES_READONLY 0x800u
#define SS_LEFT 0x0u
#define SS_CENTER 0x1u
#define SS_BITMAP 0xEu
#define SS_SUNKEN 0x1000u
#define TBS_VERT 0x2u
#define TBS_BOTH 0x8u
#define TBS_NOTICKS 0x10u

struct AfxDialogControl {
  int id; // -1 for a control without an id
  const char *className; // "Button", "ListBox", "Edit", "Static", "msctls_trackbar32"
  const char *text;
  short x, y, cx, cy; // dialog units
  DWORD helpId;       // context-help id, 0 for none
  DWORD style = WS_VISIBLE;
  UINT imageId = 0; // the bitmap of a picture control
};

struct AfxDialogTemplate {
  UINT id;
  const char *caption;
  short cx, cy; // dialog units
  const char *font;
  WORD pointSize;
  const AfxDialogControl *controls;
  size_t controlCount;
};

// A picture of width x height pixels, one palette index per byte.
struct AfxImage {
  UINT id;
  int width, height;
  int colours;
  const BYTE *pixels;
};

struct AfxResourceTable {
  const AfxDialogTemplate *dialogs;
  size_t dialogCount;
  const AfxImage *icons;
  size_t iconCount;
  const AfxImage *bitmaps;
  size_t bitmapCount;
};

MFC_API void AfxRegisterResources(HINSTANCE module, const AfxResourceTable *table);
MFC_API void AfxUnregisterResources(HINSTANCE module);
// NULL when the module has no such resource. Ids are MAKEINTRESOURCEA values.
MFC_API HICON LoadIconA(HINSTANCE module, LPCSTR id);
MFC_API const AfxImage *AfxIconImage(HICON icon);
MFC_API const AfxImage *AfxFindBitmap(HINSTANCE module, LPCSTR id);
MFC_API const AfxDialogTemplate *AfxFindDialog(HINSTANCE module, LPCSTR id);
