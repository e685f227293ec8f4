// The Gamma Correction page: a slider per channel (gamma x 100, 100 to
// 500), a swatch beside each channel's stripes painted at the gamma's
// mid-grey level, the gammas as text, and Lock Sliders moving the three
// together.
#include "pages.h"

#include "config_store.h"
#include "escape_wrappers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Lets the user set a gamma for each colour channel and keeps it in the driver configuration. The
// slider positions are the working copy: OnSetActive loads them once per window, scrolling and
// locking change them, the swatches and texts are derived from them, and OnApply stores them.
// Painting and loading need the controls bound by DoDataExchange and the swatch windows made by
// OnCreate.
#define GAMMA_MIN 100
#define GAMMA_MAX 500
#define GAMMA_DEFAULT 100

BEGIN_MESSAGE_MAP(CGammaPage, CPropertyPage)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_VSCROLL()
ON_BN_CLICKED(IDC_LOCK_SLIDERS, OnLockSliders)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

int GammaSwatchLevel(float gamma) {
  // Half black, half full-colour stripes average to the 0.5 used here. Gamma 1.0 gives 127.5, cut
  // to 127; gamma 5.0 gives 255 x 0.5^0.2 = 221.99, cut to 221. Gamma must not be zero.
  const float exponent = 1.0f / gamma;
  return int(255.0 * std::pow(0.5, double(exponent)));
}

CGammaPage::CGammaPage() : CPropertyPage(IDD_GAMMA_PAGE) {}

void CGammaPage::DoDataExchange(CDataExchange *exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_RED_SLIDER, m_redSlider);
  DDX_Control(exchange, IDC_GREEN_SLIDER, m_greenSlider);
  DDX_Control(exchange, IDC_BLUE_SLIDER, m_blueSlider);
  DDX_Control(exchange, IDC_RED_TEXT, m_redText);
  DDX_Control(exchange, IDC_GREEN_TEXT, m_greenText);
  DDX_Control(exchange, IDC_BLUE_TEXT, m_blueText);
  DDX_Control(exchange, IDC_LOCK_SLIDERS, m_lockSliders);
}

int CGammaPage::OnCreate(LPCREATESTRUCT create) {
  if (CPropertyPage::OnCreate(create) == -1)
    return -1;
  // The page object outlives its window, so a window created again has to load the stored values
  // afresh.
  m_bActivated = false;
  const RECT empty{};
  // The swatches start without any area; OnPaint gives them their place and size.
  for (CWnd *swatch : {&m_redSwatch, &m_greenSwatch, &m_blueSwatch})
    swatch->Create(nullptr, "", WS_VISIBLE, empty, this, IDC_SWATCH);
  return 0;
}

namespace {
void paintSwatch(CWnd &swatch, COLORREF colour) {
  CBrush brush;
  brush.CreateSolidBrush(colour);
  CDC *dc = swatch.GetDC();
  RECT client;
  swatch.GetClientRect(&client);
  dc->FillRect(&client, &brush);
  swatch.ReleaseDC(dc);
  brush.DeleteObject();
}

float gammaOf(const CSliderCtrl &slider) { return float(slider.GetPos()) / 100.0f; }
} // namespace

void CGammaPage::PaintRedSwatch(float gamma) { paintSwatch(m_redSwatch, RGB(GammaSwatchLevel(gamma), 0, 0)); }
void CGammaPage::PaintGreenSwatch(float gamma) { paintSwatch(m_greenSwatch, RGB(0, GammaSwatchLevel(gamma), 0)); }
void CGammaPage::PaintBlueSwatch(float gamma) { paintSwatch(m_blueSwatch, RGB(0, 0, GammaSwatchLevel(gamma))); }

void CGammaPage::OnPaint() {
  // Constructing the CPaintDC validates the update region; without it Windows would keep sending
  // WM_PAINT.
  CPaintDC paint(this); // nothing is drawn on the page itself
  // Each swatch lies right of its channel's stripes and has their size.
  RECT red{50, 12, 82, 42};
  MapDialogRect(&red);
  const int width = red.right - red.left, height = red.bottom - red.top;
  m_redSwatch.MoveWindow(red.left, red.top, width, height);
  // Only left and top of these two are used; the size comes from the red one. Left is the stripes'
  // x plus width: 94 + 32 = 126 and 171 + 32 = 203.
  RECT green{126, 12, 126, 12}, blue{203, 12, 203, 12};
  MapDialogRect(&green);
  MapDialogRect(&blue);
  m_greenSwatch.MoveWindow(green.left, green.top, width, height);
  m_blueSwatch.MoveWindow(blue.left, blue.top, width, height);
  PaintRedSwatch(gammaOf(m_redSlider));
  PaintGreenSwatch(gammaOf(m_greenSlider));
  PaintBlueSwatch(gammaOf(m_blueSlider));
  UpdateGammaText();
}

void CGammaPage::UpdateGammaText() {
  const struct {
    CEdit *text;
    CSliderCtrl *slider;
  } rows[] = {{&m_redText, &m_redSlider}, {&m_greenText, &m_greenSlider}, {&m_blueText, &m_blueSlider}};
  for (const auto &row : rows) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.2f", double(row.slider->GetPos()) / 100.0);
    row.text->SetSel(0, -1);
    row.text->ReplaceSel(text);
  }
}

void CGammaPage::OnVScroll(UINT code, UINT position, CScrollBar *scrollBar) {
  SetModified(TRUE);
  typedef void (CGammaPage::*Paint)(float);
  const struct {
    CSliderCtrl *slider;
    Paint paint;
  } channels[] = {{&m_redSlider, &CGammaPage::PaintRedSwatch},
                  {&m_greenSlider, &CGammaPage::PaintGreenSwatch},
                  {&m_blueSlider, &CGammaPage::PaintBlueSwatch}};
  CWnd *sender = reinterpret_cast<CWnd *>(scrollBar);
  for (const auto &moved : channels) {
    if (sender != moved.slider)
      continue;
    (this->*moved.paint)(gammaOf(*moved.slider));
    if (m_lockSliders.GetCheck())
      for (const auto &other : channels)
        if (other.slider != moved.slider) {
          // SetPos sends no scroll message, so the followers' swatches have to be repainted here.
          other.slider->SetPos(moved.slider->GetPos());
          (this->*other.paint)(gammaOf(*other.slider));
        }
  }
  UpdateGammaText();
  CPropertyPage::OnVScroll(code, position, scrollBar);
}

void CGammaPage::OnLockSliders() {
  SetModified(TRUE);
  // Red is the reference: 180, 100 and 250 all become 180.
  m_greenSlider.SetPos(m_redSlider.GetPos());
  m_blueSlider.SetPos(m_redSlider.GetPos());
  OnPaint();
}

namespace {
// A stored gamma is a 4-byte REG_DWORD; anything else, or nothing, is the
// default. Values outside the range go to the nearer end.
int readGamma(const char *value) {
  DWORD type = REG_NONE, data = 0, size = sizeof data;
  if (ReadDriverConfig(value, &type, &data, &size, FALSE) != ERROR_SUCCESS || type != REG_DWORD ||
      size != sizeof data)
    return GAMMA_DEFAULT;
  // The comparison is unsigned: 0 becomes 100, 700 becomes 500, and 0xFFFFFFFF becomes 500 too.
  return data < GAMMA_MIN ? GAMMA_MIN : data > GAMMA_MAX ? GAMMA_MAX : int(data);
}

// Missing or unreadable ticks the box; only the exact text "TRUE" keeps it.
BOOL readLockSliders() {
  char data[8] = {};
  // One byte less than the zeroed buffer, so strcmp finds a NUL even when the stored text has
  // none.
  DWORD type = REG_NONE, size = 7;
  if (ReadDriverConfig("LockSliders", &type, data, &size, FALSE) != ERROR_SUCCESS)
    return TRUE;
  // Length 4 is the text without its NUL, 5 the text with it.
  return type == REG_SZ && std::strcmp(data, "TRUE") == 0 && (size == 4 || size == 5);
}
} // namespace

BOOL CGammaPage::OnSetActive() {
  // Later activations load nothing, so unsaved positions survive a switch between tabs.
  if (m_bActivated)
    return TRUE;
  m_bActivated = true;
  // The range goes first: a trackbar clamps SetPos to its range, initially 0 to 100, which would
  // cut a stored 250 to 100.
  for (CSliderCtrl *slider : {&m_redSlider, &m_greenSlider, &m_blueSlider})
    slider->SetRange(GAMMA_MIN, GAMMA_MAX, FALSE);
  m_redSlider.SetPos(readGamma("GammaRed"));
  m_greenSlider.SetPos(readGamma("GammaGreen"));
  m_blueSlider.SetPos(readGamma("GammaBlue"));
  m_lockSliders.SetCheck(readLockSliders());
  return CPropertyPage::OnSetActive();
}

BOOL CGammaPage::OnApply() {
  WriteDriverConfigBool("LockSliders", m_lockSliders.GetCheck() != 0, FALSE);
  const struct {
    const char *value;
    CSliderCtrl *slider;
  } gammas[] = {{"GammaRed", &m_redSlider}, {"GammaGreen", &m_greenSlider}, {"GammaBlue", &m_blueSlider}};
  for (const auto &gamma : gammas) {
    const DWORD position = DWORD(gamma.slider->GetPos());
    WriteDriverConfig(gamma.value, REG_DWORD, &position, sizeof position, FALSE);
  }
  // This follows the writes, so the new values are stored before the driver is asked to re-apply
  // them.
  ApplyColorSettings();
  return TRUE;
}

BOOL CGammaPage::OnHelpInfo(HELPINFO *info) {
  static const int kHelped[] = {IDC_LOCK_SLIDERS, IDC_GREEN_SLIDER, IDC_RED_SLIDER, IDC_BLUE_SLIDER,
                                IDC_RED_TEXT,     IDC_GREEN_TEXT,   IDC_BLUE_TEXT};
  for (int id : kHelped)
    if (info->dwContextId == ContextHelpId(IDD_GAMMA_PAGE, unsigned(id))) {
      WinHelp(DWORD(info->dwContextId), HELP_CONTEXTPOPUP);
      break;
    }
  return CPropertyPage::OnHelpInfo(info);
}
