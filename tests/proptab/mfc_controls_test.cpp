// The class library's headless controls as the pages use them: list box
// searches, edits that report their changes, sliders held to their range,
// and modal dialogs whose disabled OK cannot be pressed.
#include <gtest/gtest.h>

#include "display_ext_app.h"
#include "pages.h"

#include "mfc/user_input.h"
#include "mfc/window_state.h"

// A parent window that counts the edit changes it hears of.
class ParentDouble : public CWnd {
public:
  void OnChange() { ++changes; }
  int changes = 0;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ParentDouble, CWnd)
ON_EN_CHANGE(7, OnChange)
END_MESSAGE_MAP()

class Controls : public ::testing::Test {
protected:
  void SetUp() override {
    windowsBefore_ = AfxLiveWindowCount();
    ASSERT_TRUE(parent_.Create(nullptr, "parent", WS_VISIBLE, RECT{}, nullptr, 0));
  }
  void TearDown() override {
    parent_.DestroyWindow();
    EXPECT_EQ(AfxLiveWindowCount(), windowsBefore_);
  }
  template <typename T> void make(T &control, const char *className, DWORD style, int id = 7) {
    ASSERT_TRUE(control.Create(className, "", WS_VISIBLE | style, RECT{}, &parent_, UINT(id)));
  }
  ParentDouble parent_;
  int windowsBefore_ = 0;
};

TEST_F(Controls, SortedListSearchesByPrefixOrWholeNameWithoutRegardToCase) {
  CListBox list;
  make(list, "ListBox", LBS_SORT);
  for (const char *name : {"faster", "*Custom", "Fast", "Zed"})
    list.AddString(name);
  EXPECT_EQ(list.GetCount(), 4);
  char text[8];
  const std::vector<std::string> order = {"*Custom", "Fast", "faster", "Zed"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_GT(list.GetText(i, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), order[size_t(i)]);
  }
  const struct {
    int startAfter;
    const char *text;
    int prefix, exact;
  } cases[] = {
      {-1, "FAST", 1, 1},  // from the top
      {0, "fast", 1, 1},   // after the first entry
      {1, "fast", 2, 1},   // after "Fast": the prefix finds "faster", the whole name wraps round
      {2, "*", 0, LB_ERR}, // wraps round to the first entry
      {-1, "Fasted", LB_ERR, LB_ERR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.startAfter) + " " + c.text);
    EXPECT_EQ(list.FindString(c.startAfter, c.text), c.prefix);
    EXPECT_EQ(list.FindStringExact(c.startAfter, c.text), c.exact);
  }
  // Texts are cut to the buffer; bad indexes are refused.
  EXPECT_EQ(list.GetText(1, text, 3), 2);
  EXPECT_STREQ(text, "Fa");
  EXPECT_EQ(list.GetText(4, text, sizeof text), LB_ERR);
  EXPECT_EQ(list.SetCurSel(9), LB_ERR);
  EXPECT_EQ(list.GetCurSel(), -1);
}

TEST_F(Controls, EditsReplaceTheirSelectionAndReportEachChange) {
  CEdit edit;
  make(edit, "Edit", ES_MULTILINE);
  edit.ReplaceSel("one\r\n");
  edit.ReplaceSel("two\r\n");
  EXPECT_EQ(edit.State()->text, "one\r\ntwo\r\n");
  edit.SetSel(0, -1);
  edit.ReplaceSel("1.00");
  EXPECT_EQ(edit.State()->text, "1.00");
  edit.SetWindowText("x");
  EXPECT_EQ(parent_.changes, 4);
  // A read-only edit takes no typing.
  CEdit fixed;
  make(fixed, "Edit", ES_READONLY, 8);
  EXPECT_FALSE(AfxUserType(parent_.m_hWnd, 8, "typed"));
  EXPECT_TRUE(AfxUserType(parent_.m_hWnd, 7, "typed"));
  EXPECT_EQ(edit.State()->text, "typed");
}

TEST_F(Controls, SlidersHoldTheirPositionInTheRange) {
  CSliderCtrl slider;
  make(slider, "msctls_trackbar32", TBS_VERT);
  slider.SetPos(50);
  slider.SetRange(100, 500);
  EXPECT_EQ(slider.GetPos(), 100); // the new range moves the thumb
  const struct {
    int asked, held;
  } cases[] = {{99, 100}, {250, 250}, {501, 500}, {-7, 100}};
  for (const auto &c : cases) {
    slider.SetPos(c.asked);
    EXPECT_EQ(slider.GetPos(), c.held) << c.asked;
  }
}

TEST(ModalDialogs, ADisabledOkCannotBePressedAndTheWindowGoesAfterwards) {
  const int before = AfxLiveWindowCount();
  AfxSetModalScript([](CDialog *, void *) { return IDOK; }, nullptr);
  CSaveConfigDlg empty; // OK stays disabled without a name
  EXPECT_EQ(empty.DoModal(), IDCANCEL);
  AfxSetModalScript(
      [](CDialog *dialog, void *) {
        AfxUserType(dialog->m_hWnd, 1029, "Named");
        return IDOK;
      },
      nullptr);
  CSaveConfigDlg named;
  EXPECT_EQ(named.DoModal(), IDOK);
  EXPECT_STREQ(named.m_szName, "Named");
  AfxSetModalScript(nullptr, nullptr);
  EXPECT_EQ(AfxLiveWindowCount(), before);
  EXPECT_EQ(named.m_hWnd, nullptr);
}
