// What a user does to a headless dialog or page, as the controls would
// report it to their parent: clicks, typing, list selections, slider moves
// and help requests. Each answers FALSE, doing nothing, when the control is
// missing, hidden or disabled (or, for typing, read-only), as a user could
// not reach it either.
#pragma once

#include "mfc/afxwin.h"

// A button: an automatic check box toggles first; BN_CLICKED follows.
MFC_API BOOL AfxUserClick(HWND dialog, int id);
// An edit's whole text replaced by text (EN_CHANGE follows).
MFC_API BOOL AfxUserType(HWND dialog, int id, const char *text);
// The list box entry whose text is text (without regard to case) selected;
// LBN_SELCHANGE follows for a notifying list.
MFC_API BOOL AfxUserSelectItem(HWND dialog, int id, const char *text);
// A trackbar's thumb dragged to position (held to the range), then the
// scroll message to the parent.
MFC_API BOOL AfxUserSlide(HWND dialog, int id, int position);
// F1 over the control: WM_HELP with the control's context-help id.
MFC_API BOOL AfxUserHelp(HWND dialog, int id);
// The system asks the window to paint itself.
MFC_API void AfxRepaint(HWND window);
