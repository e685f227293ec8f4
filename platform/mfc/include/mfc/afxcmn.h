// The controls the pages bind: buttons and check boxes, list boxes, edits,
// pictures and trackbars. Each is a view of its window's state.
#pragma once

#include "mfc/afxgdi.h"
#include "mfc/afxwin.h"

#define LB_ERR (-1)

class MFC_CLASS CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
public:
  int GetCheck() const;
  void SetCheck(int check);
};

class MFC_CLASS CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
public:
  void ResetContent();
  // A sorted list places the text by order without regard to case.
  int AddString(LPCSTR text);
  int GetCount() const;
  // The first entry starting with prefix (FindString) or equal to text
  // (FindStringExact), without regard to case, searching from the entry
  // after startAfter to the end and then from the top; -1 starts at the
  // top. LB_ERR when none matches.
  int FindString(int startAfter, LPCSTR prefix) const;
  int FindStringExact(int startAfter, LPCSTR text) const;
  int SetCurSel(int index); // -1 clears the selection; LB_ERR for a bad index
  int GetCurSel() const;
  int GetTextLen(int index) const;
  // Copies at most size - 1 characters of the entry; LB_ERR for a bad index.
  int GetText(int index, LPSTR buffer, int size) const;
  void SetHorizontalExtent(int width);
  int GetHorizontalExtent() const;
};

class MFC_CLASS CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
public:
  // end -1 selects to the end of the text.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int &start, int &end) const;
  // Replaces the selection; the caret follows the new text.
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE);
};

class MFC_CLASS CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
public:
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
};

class MFC_CLASS CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
};

class MFC_CLASS CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)
public:
  // The position is held inside the range.
  void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetPos(int position);
  int GetPos() const;
};
