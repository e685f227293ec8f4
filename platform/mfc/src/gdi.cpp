// Recording device contexts, brushes and resource bitmaps.
#include "mfc/afxgdi.h"
#include "mfc/window_state.h"

#include <atomic>

namespace {
// Records drawing instead of doing it: filling through a device context leaves a count, a colour
// and a rectangle in the state of its window, and opening a paint context raises that window's
// paint count. Two atomic counters follow the device contexts alive and the brushes made but not
// yet deleted. A bitmap handle is simply the address of the resource image, so loading one copies
// nothing.
std::atomic<int> liveDCs{0};
std::atomic<int> liveBrushes{0};
} // namespace

CBrush::~CBrush() { DeleteObject(); }

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
  if (m_bMade)
    return FALSE;
  m_colour = colour;
  m_bMade = true;
  ++liveBrushes;
  return TRUE;
}

BOOL CBrush::DeleteObject() {
  if (!m_bMade)
    return FALSE;
  m_bMade = false;
  --liveBrushes;
  return TRUE;
}

BOOL CBitmap::LoadBitmap(UINT id) {
  const AfxImage *image = AfxFindBitmap(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
  m_hObject = reinterpret_cast<HBITMAP>(const_cast<AfxImage *>(image));
  return image != nullptr;
}

MFC_API const AfxImage *AfxBitmapImage(HBITMAP bitmap) { return reinterpret_cast<const AfxImage *>(bitmap); }

CDC::CDC(HWND window) : m_hWnd(window) { ++liveDCs; }
CDC::~CDC() { --liveDCs; }

CSize CDC::GetTextExtent(LPCSTR text, int count) const { return {AfxTextWidth(text, count), AFX_TEXT_HEIGHT}; }

// Only the newest fill keeps its details: two fills raise fillCount by 2 but leave just the second
// colour and rectangle.
void CDC::FillRect(const RECT *rect, CBrush *brush) {
  AfxWindowState *state = AfxFindWindowState(m_hWnd);
  if (!state || !rect || !brush || !brush->m_bMade)
    return;
  ++state->fillCount;
  state->lastFillColour = brush->m_colour;
  state->lastFillRect = *rect;
}

CPaintDC::CPaintDC(CWnd *window) : CDC(window ? window->m_hWnd : nullptr) {
  if (AfxWindowState *state = AfxFindWindowState(m_hWnd))
    ++state->paintCount;
}

MFC_API int AfxLiveDCCount(void) { return liveDCs; }
MFC_API int AfxLiveBrushCount(void) { return liveBrushes; }
