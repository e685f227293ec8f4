// The state of the library's headless windows: pages, dialogs and their
// controls. Control classes change it through their members; tests and the
// sheet runner read it here.
#pragma once

#include "mfc/afxwin.h"

#include <memory>
#include <string>
#include <vector>

struct AfxWindowState {
  HWND handle = nullptr;
  HWND parent = nullptr;
  int id = 0;
  std::string className; // "Button", "ListBox", "Edit", "Static", "msctls_trackbar32", or the page's own
  std::string text;
  DWORD style = 0;
  bool visible = false;
  bool enabled = true;
  RECT rect{};      // pixels, in the parent's client coordinates
  DWORD helpId = 0; // the template's context-help id
  std::vector<HWND> children;
  CWnd *bound = nullptr;           // the object that stands for the window
  std::unique_ptr<CWnd> temporary; // the library's own object when none is bound
  // buttons
  int check = 0;
  // list boxes
  std::vector<std::string> items;
  int selection = -1;
  int horizontalExtent = 0;
  // edits: the selection [selStart, selEnd)
  int selStart = 0, selEnd = 0;
  // trackbars
  int rangeMin = 0, rangeMax = 100, position = 0;
  // pictures
  UINT imageId = 0;
  // drawing through device contexts: fills and paints
  int fillCount = 0;
  COLORREF lastFillColour = 0;
  RECT lastFillRect{};
  int paintCount = 0;
  // what the control is, by class and style
  bool isButton() const { return className == "Button"; }
  bool isAutoCheckBox() const { return isButton() && (style & 0xFu) == BS_AUTOCHECKBOX; }
  bool isList() const { return className == "ListBox"; }
  bool isEdit() const { return className == "Edit"; }
  bool isTrackbar() const { return className == "msctls_trackbar32"; }
};

// NULL for a handle that names no window of the library.
MFC_CLASS AfxWindowState *AfxFindWindowState(HWND window);
// The state of control id of the dialog window, NULL when it has none.
MFC_CLASS AfxWindowState *AfxFindControlState(HWND dialog, int id);
// Windows of the library alive now (leak checks).
MFC_API int AfxLiveWindowCount(void);
// A handle for a window the library makes itself (controls, swatches,
// modal dialogs).
MFC_API HWND AfxNewWindowHandle(void);
// Registers state for a window; the parent (when given) lists it as a
// child. Returns the registered state.
MFC_CLASS AfxWindowState *AfxRegisterWindow(std::unique_ptr<AfxWindowState> state);
// Removes the window and its children; bound objects let go of them.
MFC_API void AfxUnregisterWindow(HWND window);

// Dialog units to pixels in the dialog font: base units 6 x 13 pixels.
#define AFX_DIALOG_BASE_X 6
#define AFX_DIALOG_BASE_Y 13
// Width in pixels of text in the dialogs' font (a proportional face: narrow,
// ordinary, capital and wide letters).
MFC_API int AfxTextWidth(const char *text, int count);
#define AFX_TEXT_HEIGHT 13
