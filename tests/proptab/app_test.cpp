// The application object and its pages, linked into the test program: the
// module attaches when the program starts, as the extension does when the
// shell loads it.
#include <gtest/gtest.h>

#include "display_ext_app.h"
#include "escape_route.h"
#include "ogl_escape.h"
#include "pages.h"
#include "resource_ids.h"
#include "support/temp_registry.h"

#include <string>

namespace {

struct PageRow {
  CPropertyPage *CDisplayExtApp::*member;
  const CRuntimeClass *cls;
  UINT dialog;
  const char *tab;
};

const PageRow kPages[] = {
    {&CDisplayExtApp::m_pOptionsPage, RUNTIME_CLASS(COptionsPage), 129, "Options"},
    {&CDisplayExtApp::m_pGammaPage, RUNTIME_CLASS(CGammaPage), 130, "Gamma Correction"},
    {&CDisplayExtApp::m_pReleaseNotesPage, RUNTIME_CLASS(CReleaseNotes), 143, "About"},
    {&CDisplayExtApp::m_pAdminPage, RUNTIME_CLASS(CAdminPage), 147, "Administrator"},
    {&CDisplayExtApp::m_pDevelopmentPage, RUNTIME_CLASS(CDevelopment), 150, "Development Only"},
};

} // namespace

TEST(DisplayExtApp, CreatesTheFivePagesWithTheTabIcon) {
  ASSERT_EQ(AfxGetApp(), &theApp);
  ASSERT_NE(theApp.m_hInstance, nullptr);
  for (const PageRow &row : kPages) {
    SCOPED_TRACE(row.tab);
    CPropertyPage *page = theApp.*row.member;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetRuntimeClass(), row.cls);
    const PROPSHEETPAGEA &psp = page->m_psp;
    EXPECT_EQ(psp.dwSize, sizeof(PROPSHEETPAGEA));
    EXPECT_EQ(psp.dwFlags & PSP_USEHICON, PSP_USEHICON);
    EXPECT_EQ(psp.hInstance, theApp.m_hInstance);
    EXPECT_EQ(uintptr_t(psp.pszTemplate), row.dialog);
    EXPECT_EQ(psp.lParam, reinterpret_cast<LPARAM>(page));
    ASSERT_NE(psp.hIcon, nullptr);
    EXPECT_EQ(psp.hIcon, LoadIconA(theApp.m_hInstance, MAKEINTRESOURCEA(135)));
    const AfxImage *icon = AfxIconImage(psp.hIcon);
    EXPECT_EQ(icon->id, 135u);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    EXPECT_EQ(icon->colours, 16);

    const AfxDialogTemplate *dialog = AfxFindDialog(psp.hInstance, psp.pszTemplate);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, row.tab);
    EXPECT_EQ(dialog->cx, 254);
    EXPECT_EQ(dialog->cy, 228);
    EXPECT_STREQ(dialog->font, "MS Sans Serif");
    EXPECT_EQ(dialog->pointSize, 8);
  }
  const AfxImage *logo = AfxFindBitmap(theApp.m_hInstance, MAKEINTRESOURCEA(134));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->width, 92);
  EXPECT_EQ(logo->height, 23);
}

// The tab icon shows the suite's mark, a board from above: a card in one
// colour, a chip on it, and a row of connector fingers along the lower edge
// with gaps between them.
TEST(DisplayExtApp, TheTabIconIsABoardWithItsConnector) {
  const AfxImage *icon = AfxIconImage(LoadIconA(theApp.m_hInstance, MAKEINTRESOURCEA(135)));
  ASSERT_NE(icon, nullptr);
  const auto at = [&](int x, int y) { return icon->pixels[y * icon->width + x]; };
  const BYTE ground = at(0, 0), card = at(4, 5), chip = at(16, 12), finger = at(5, 25);
  EXPECT_NE(card, ground);
  EXPECT_NE(chip, card);
  EXPECT_NE(finger, card);
  EXPECT_NE(finger, ground);
  for (int x : {3, 28}) EXPECT_EQ(at(x, 20), card) << x;
  // Fingers and gaps alternate along the connector, below the card.
  int fingers = 0, gaps = 0;
  for (int x = 5; x <= 27; ++x) (at(x, 25) == finger ? fingers : gaps) += 1;
  EXPECT_GE(fingers, 10);
  EXPECT_GE(gaps, 5);
  EXPECT_EQ(at(5, 29), ground) << "the fingers end at the card's edge connector";
}

TEST(DisplayExtApp, PagesCreateDynamicallyAsTheirOwnClass) {
  for (const PageRow &row : kPages) {
    CObject *made = row.cls->CreateObject();
    ASSERT_NE(made, nullptr) << row.tab;
    EXPECT_EQ(made->GetRuntimeClass(), row.cls);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CPropertyPage)));
    delete made;
  }
}

TEST(DisplayExtApp, HelpIdsAndTheHelpFile) {
  EXPECT_EQ(ContextHelpId(129, 0x3EB), 0x808103EBu); // the Options list box
  EXPECT_EQ(ContextHelpId(130, 0x3EF), 0x808203EFu); // Lock Sliders
  // Controls without an id in dialogs 129 and 130; the others carry none.
  for (UINT id : {129u, 130u, 143u, 147u, 150u}) {
    const AfxDialogTemplate *dialog = AfxFindDialog(theApp.m_hInstance, MAKEINTRESOURCEA(id));
    ASSERT_NE(dialog, nullptr);
    ASSERT_GE(dialog->controlCount, 1u);
    EXPECT_EQ(dialog->controls[0].helpId, id == 129 || id == 130 ? 0x8082FFFFu : 0u) << id;
  }

  // The module's own path with its extension replaced.
  const std::string help = theApp.m_pszHelpFilePath;
  ASSERT_GE(help.size(), 4u);
  EXPECT_EQ(help.substr(help.size() - 4), ".HLP");
  EXPECT_EQ(help.find(".HLP"), help.size() - 4);
  const int before = AfxHelpRequestCount();
  theApp.m_pOptionsPage->WinHelp(ContextHelpId(129, 0x3EB), HELP_CONTEXTPOPUP);
  EXPECT_EQ(AfxHelpRequestCount(), before + 1);
  EXPECT_EQ(std::string(AfxLastHelpFile()), help);
  EXPECT_EQ(AfxLastHelpCommand(), HELP_CONTEXTPOPUP);
  EXPECT_EQ(AfxLastHelpData(), 0x808103EBu);
}

TEST(DisplayExtApp, PagesAnswerTheSheetThroughTheirProcedure) {
  lark_test::TempRegistry registry; // applying the page writes its switches
  // A sheet's copy of the page record, and a window handle it made.
  HPROPSHEETPAGE handle = CreatePropertySheetPageA(&theApp.m_pAdminPage->m_psp);
  ASSERT_NE(handle, nullptr);
  const PROPSHEETPAGEA *record = com_pageRecord(handle);
  HWND window = reinterpret_cast<HWND>(uintptr_t(0x7000));
  EXPECT_TRUE(record->pfnDlgProc(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(record)));
  EXPECT_EQ(theApp.m_pAdminPage->m_hWnd, window);
  NMHDR activate{window, 0, PSN_SETACTIVE};
  EXPECT_EQ(record->pfnDlgProc(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&activate)), 0);
  NMHDR apply{window, 0, PSN_APPLY};
  EXPECT_EQ(record->pfnDlgProc(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply)), PSNRET_NOERROR);
  record->pfnDlgProc(window, WM_DESTROY, 0, 0);
  EXPECT_EQ(theApp.m_pAdminPage->m_hWnd, nullptr);
  EXPECT_TRUE(DestroyPropertySheetPage(handle));
}

TEST(DisplayExtApp, TheStereoDialogAppearsOnlyForARefusal) {
  const struct {
    int answer;
    bool dialog;
  } cases[] = {{1, true}, {0, false}, {-1, false}, {OGL_ESCAPE_BUSY, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    EscapeRoute route;
    route.result = c.answer;
    const int before = AfxModalCount();
    EXPECT_EQ(ApplyStereoAndWarn(theApp.m_pOptionsPage), c.answer);
    EXPECT_EQ(AfxModalCount(), before + (c.dialog ? 1 : 0));
    if (c.dialog) {
      EXPECT_EQ(AfxLastModalTemplate(), UINT(IDD_STEREO_TIMING));
    }
  }
}
