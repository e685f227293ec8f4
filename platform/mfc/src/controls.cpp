// The control classes: views of their window's state.
#include "mfc/afxcmn.h"
#include "mfc/window_state.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Implements the controls without data of their own: a method fetches the window's state through
// State() and reads or changes it there, so tests and other objects for the same window see the
// same values. Without a window, setters do nothing and getters answer 0, null or LB_ERR. Changes
// made here are silent except for replacing an edit's selection, which notifies the parent.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

int CButton::GetCheck() const {
  AfxWindowState *state = State();
  return state ? state->check : 0;
}

void CButton::SetCheck(int check) {
  if (AfxWindowState *state = State())
    state->check = check;
}

void CListBox::ResetContent() {
  if (AfxWindowState *state = State()) {
    state->items.clear();
    // The old index would point into a list that is now empty.
    state->selection = -1;
  }
}

int CListBox::AddString(LPCSTR text) {
  AfxWindowState *state = State();
  if (!state || !text)
    return LB_ERR;
  auto at = state->items.end();
  // A sorted list takes the text after entries that compare equal without regard to case, so
  // duplicates keep their order of arrival. Other lists append.
  if (state->style & LBS_SORT)
    at = std::upper_bound(state->items.begin(), state->items.end(), std::string(text),
                          [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  // Taken before the insertion, which invalidates the iterator.
  const int index = int(at - state->items.begin());
  state->items.insert(at, text);
  // Keeps the same entry selected: with entry 1 selected, an insertion at 0 moves the selection to
  // 2. No selection (-1) is below any index and stays.
  if (state->selection >= index)
    ++state->selection;
  return index;
}

int CListBox::GetCount() const {
  AfxWindowState *state = State();
  return state ? int(state->items.size()) : 0;
}

namespace {
template <typename Match> int search(const AfxWindowState *state, int startAfter, Match match) {
  if (!state || state->items.empty())
    return LB_ERR;
  const int count = int(state->items.size());
  // The search starts after startAfter and wraps round, trying that entry last: with 3 entries and
  // startAfter 1, the order is 2, 0, 1. A negative or too large startAfter begins at entry 0. For
  // the last entry, first equals count and the remainder below brings it back to 0.
  const int first = startAfter < 0 || startAfter >= count ? 0 : startAfter + 1;
  for (int k = 0; k < count; ++k) {
    const int i = (first + k) % count;
    if (match(state->items[size_t(i)]))
      return i;
  }
  return LB_ERR;
}
} // namespace

int CListBox::FindString(int startAfter, LPCSTR prefix) const {
  const size_t n = prefix ? std::strlen(prefix) : 0;
  // Compares only the first n characters, so an empty prefix matches the first entry visited.
  return search(State(), startAfter,
                [&](const std::string &item) { return item.size() >= n && strncasecmp(item.c_str(), prefix, n) == 0; });
}

int CListBox::FindStringExact(int startAfter, LPCSTR text) const {
  return search(State(), startAfter,
                [&](const std::string &item) { return text && strcasecmp(item.c_str(), text) == 0; });
}

int CListBox::SetCurSel(int index) {
  AfxWindowState *state = State();
  if (!state)
    return LB_ERR;
  // Any index out of range clears the selection, but only -1 counts as a request to do so and
  // answers 0; others answer LB_ERR.
  if (index < 0 || index >= int(state->items.size())) {
    state->selection = -1;
    return index == -1 ? 0 : LB_ERR;
  }
  state->selection = index;
  return index;
}

int CListBox::GetCurSel() const {
  AfxWindowState *state = State();
  return state ? state->selection : LB_ERR;
}

int CListBox::GetTextLen(int index) const {
  AfxWindowState *state = State();
  if (!state || index < 0 || index >= int(state->items.size()))
    return LB_ERR;
  return int(state->items[size_t(index)].size());
}

int CListBox::GetText(int index, LPSTR buffer, int size) const {
  AfxWindowState *state = State();
  if (!state || index < 0 || index >= int(state->items.size()) || !buffer || size <= 0)
    return LB_ERR;
  const std::string &item = state->items[size_t(index)];
  // Leaves room for the terminator: "Alpha" with size 4 stores "Alp" and answers 3, the count
  // without the terminator.
  const int n = std::min(int(item.size()), size - 1);
  std::memcpy(buffer, item.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

void CListBox::SetHorizontalExtent(int width) {
  if (AfxWindowState *state = State())
    state->horizontalExtent = width;
}

int CListBox::GetHorizontalExtent() const {
  AfxWindowState *state = State();
  return state ? state->horizontalExtent : 0;
}

void CEdit::SetSel(int start, int end, BOOL) {
  AfxWindowState *state = State();
  if (!state)
    return;
  const int length = int(state->text.size());
  // Negative or too large positions mean the end of the text. The ends are then put in order: in a
  // text of 5 characters, (4, 2) selects [2, 4) and (-1, -1) puts the caret at 5.
  auto hold = [&](int v) { return v < 0 || v > length ? length : v; };
  state->selStart = std::min(hold(start), hold(end));
  state->selEnd = std::max(hold(start), hold(end));
  if (start == 0 && end == -1)
    state->selStart = 0, state->selEnd = length;
}

void CEdit::GetSel(int &start, int &end) const {
  AfxWindowState *state = State();
  start = state ? state->selStart : 0;
  end = state ? state->selEnd : 0;
}

void CEdit::ReplaceSel(LPCSTR text, BOOL) {
  AfxWindowState *state = State();
  if (!state)
    return;
  const std::string inserted = text ? text : "";
  const int length = int(state->text.size());
  // The text may have become shorter since the selection was set, so both ends are held to its
  // present length. Otherwise replace could throw for a start past the end.
  const int start = std::min(state->selStart, length), end = std::min(state->selEnd, length);
  state->text.replace(size_t(start), size_t(end - start), inserted);
  // Collapses the selection to a caret after the insertion: "abcdef" with [2, 4) replaced by "X"
  // gives "abXef" and a caret at 3.
  state->selStart = state->selEnd = start + int(inserted.size());
  // Sent after text and caret are updated, so a handler that reads the edit sees the result.
  if (CWnd *parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(state->id, EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  AfxWindowState *state = State();
  if (!state)
    return nullptr;
  // Must be read before imageId is overwritten, as the old handle is derived from it.
  const HBITMAP previous = GetBitmap();
  const AfxImage *image = AfxBitmapImage(bitmap);
  // Image id 0 stands for no picture, so a handle without an image clears the control.
  state->imageId = image ? image->id : 0;
  return previous;
}

HBITMAP CStatic::GetBitmap() const {
  AfxWindowState *state = State();
  if (!state || !state->imageId)
    return nullptr;
  CBitmap bitmap;
  // The state holds just the image id, so the handle is obtained by loading the bitmap again.
  bitmap.LoadBitmap(state->imageId);
  return bitmap.m_hObject;
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL) {
  AfxWindowState *state = State();
  if (!state)
    return;
  state->rangeMin = minimum;
  state->rangeMax = maximum;
  // std::clamp requires its lower bound not to exceed the upper one. For a reversed range such as
  // (10, 5) the upper bound becomes 10 and the position lands on 10, while the stored limits stay
  // as given.
  state->position = std::clamp(state->position, minimum, std::max(minimum, maximum));
}

int CSliderCtrl::GetRangeMin() const {
  AfxWindowState *state = State();
  return state ? state->rangeMin : 0;
}

int CSliderCtrl::GetRangeMax() const {
  AfxWindowState *state = State();
  return state ? state->rangeMax : 0;
}

void CSliderCtrl::SetPos(int position) {
  if (AfxWindowState *state = State())
    state->position = std::clamp(position, state->rangeMin, std::max(state->rangeMin, state->rangeMax));
}

int CSliderCtrl::GetPos() const {
  AfxWindowState *state = State();
  return state ? state->position : 0;
}
