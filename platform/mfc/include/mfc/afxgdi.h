// Device contexts that record what is drawn into the window's state, brushes
// and bitmaps from the module's resources.
#pragma once

#include "mfc/afxwin.h"

typedef struct HBITMAP__ *HBITMAP;

class MFC_CLASS CBrush : public CObject {
public:
  ~CBrush() override;
  BOOL CreateSolidBrush(COLORREF colour);
  BOOL DeleteObject();
  COLORREF m_colour = 0;
  bool m_bMade = false;
};

class MFC_CLASS CBitmap : public CObject {
public:
  // From the application's resources; FALSE when it has no such bitmap.
  BOOL LoadBitmap(UINT id);
  operator HBITMAP() const { return m_hObject; }
  HBITMAP m_hObject = nullptr;
};
// The picture a bitmap handle stands for.
MFC_API const AfxImage *AfxBitmapImage(HBITMAP bitmap);

class MFC_CLASS CDC : public CObject {
public:
  explicit CDC(HWND window);
  ~CDC() override;
  CSize GetTextExtent(LPCSTR text, int count) const;
  // Records the fill (colour and rectangle) in the window's state.
  void FillRect(const RECT *rect, CBrush *brush);
  HWND m_hWnd;
};

// The client area's context for the life of the object.
class MFC_CLASS CClientDC : public CDC {
public:
  explicit CClientDC(CWnd *window) : CDC(window ? window->m_hWnd : nullptr) {}
};

// Painting in answer to WM_PAINT: counted in the window's state.
class MFC_CLASS CPaintDC : public CDC {
public:
  explicit CPaintDC(CWnd *window);
};

// Device contexts and brushes alive now (leak checks).
MFC_API int AfxLiveDCCount(void);
MFC_API int AfxLiveBrushCount(void);
