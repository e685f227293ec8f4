// Resources of a module (dialog templates, icons, bitmaps) as tables the
// module registers under its instance handle when it is attached.
#pragma once

#include "com/com.h"

#define MFC_API extern "C" __attribute__((visibility("default")))

// Context-help ids of controls without an id of their own.
#define HELPID_NO_CONTROL_ID 0x8082FFFFu

struct AfxDialogControl {
  int id; // -1 for a control without an id
  const char *className;
  const char *text;
  short x, y, cx, cy; // dialog units
  DWORD helpId;       // context-help id, 0 for none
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
