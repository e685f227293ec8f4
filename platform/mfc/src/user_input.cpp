// A user's actions on headless controls, reported to the parent as the
// controls would.
#include "mfc/user_input.h"
#include "mfc/afxcmn.h"
#include "mfc/window_state.h"

#include <strings.h>

namespace {
// The control when a user can reach it.
AfxWindowState *reachable(HWND dialog, int id) {
  // A hidden or disabled control answers like a missing one, so callers need a single null check.
  AfxWindowState *state = AfxFindControlState(dialog, id);
  return state && state->visible && state->enabled ? state : nullptr;
}

void notify(HWND dialog, AfxWindowState *control, UINT code) {
  // Without a parent window object the message is dropped, but the change already made to the
  // control stays.
  if (CWnd *parent = CWnd::FromHandle(dialog))
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control->handle));
}
} // namespace

MFC_API BOOL AfxUserClick(HWND dialog, int id) {
  AfxWindowState *control = reachable(dialog, id);
  if (!control || !control->isButton())
    return FALSE;
  // The check flips before BN_CLICKED goes out, so the parent's handler already reads the new
  // value.
  if (control->isAutoCheckBox())
    control->check = control->check ? 0 : 1;
  notify(dialog, control, BN_CLICKED);
  return TRUE;
}

MFC_API BOOL AfxUserType(HWND dialog, int id, const char *text) {
  AfxWindowState *control = reachable(dialog, id);
  if (!control || !control->isEdit() || (control->style & ES_READONLY))
    return FALSE;
  // An unbound control gets a temporary CWnd from FromHandle, so there is an object to call either
  // way.
  CWnd::FromHandle(control->handle)->SetWindowText(text); // EN_CHANGE goes to the parent
  return TRUE;
}

MFC_API BOOL AfxUserSelectItem(HWND dialog, int id, const char *text) {
  AfxWindowState *control = reachable(dialog, id);
  if (!control || !control->isList() || !text)
    return FALSE;
  // Case is ignored and the first match wins. Choosing the item already selected still notifies
  // under LBS_NOTIFY.
  for (size_t i = 0; i < control->items.size(); ++i)
    if (strcasecmp(control->items[i].c_str(), text) == 0) {
      control->selection = int(i);
      if (control->style & LBS_NOTIFY)
        notify(dialog, control, LBN_SELCHANGE);
      return TRUE;
    }
  return FALSE;
}

MFC_API BOOL AfxUserSlide(HWND dialog, int id, int position) {
  AfxWindowState *control = reachable(dialog, id);
  if (!control || !control->isTrackbar())
    return FALSE;
  static_cast<CSliderCtrl *>(CWnd::FromHandle(control->handle))->SetPos(position);
  // The message carries the position held in the state after SetPos, not the argument.
  if (CWnd *parent = CWnd::FromHandle(dialog))
    parent->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, control->position),
                        reinterpret_cast<LPARAM>(control->handle));
  return TRUE;
}

MFC_API BOOL AfxUserHelp(HWND dialog, int id) {
  // Goes round reachable on purpose of the lookup: help is answered for hidden and disabled
  // controls too.
  AfxWindowState *control = AfxFindControlState(dialog, id);
  CWnd *parent = CWnd::FromHandle(dialog);
  if (!control || !parent)
    return FALSE;
  HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, control->id, control->handle, control->helpId, {0, 0}};
  parent->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  return TRUE;
}

MFC_API void AfxRepaint(HWND window) {
  if (CWnd *target = CWnd::FromHandle(window))
    target->SendMessage(WM_PAINT);
}
