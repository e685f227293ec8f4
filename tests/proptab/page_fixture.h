// The pages linked into the test program, each opened in a window of its
// own as a sheet opens it (page record, WM_INITDIALOG, PSN_SETACTIVE), on a
// private registry and a recording escape route. Modal dialogs take their
// answers from a queue of steps.
#pragma once

#include "display_ext_app.h"
#include "escape_route.h"
#include "pages.h"
#include "store_fixture.h"

#include "mfc/user_input.h"
#include "mfc/window_state.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Answers modal dialogs in turn; a dialog with no step left is cancelled.
class ModalAnswers {
public:
  using Step = std::function<int(CDialog *)>;
  ModalAnswers() { AfxSetModalScript(&ModalAnswers::run, this); }
  ~ModalAnswers() { AfxSetModalScript(nullptr, nullptr); }
  ModalAnswers(const ModalAnswers &) = delete;
  ModalAnswers &operator=(const ModalAnswers &) = delete;
  void then(Step step) { steps_.push_back(std::move(step)); }
  void thenAnswer(int command) {
    then([command](CDialog *) { return command; });
  }
  std::vector<UINT> shown; // template ids of the dialogs run

private:
  static int run(CDialog *dialog, void *context) {
    ModalAnswers &self = *static_cast<ModalAnswers *>(context);
    self.shown.push_back(dialog->m_nIDHelp);
    if (self.steps_.empty())
      return IDCANCEL;
    Step step = std::move(self.steps_.front());
    self.steps_.pop_front();
    return step(dialog);
  }
  std::deque<Step> steps_;
};

class PageTest : public StoreTest {
protected:
  void TearDown() override {
    close();
    EXPECT_EQ(AfxLiveDCCount(), 0) << "a device context was left";
    EXPECT_EQ(AfxLiveBrushCount(), 0) << "a brush was left";
    StoreTest::TearDown();
  }

  // Opens the page's window and activates it.
  void open(CPropertyPage *page) {
    close();
    page_ = page;
    handle_ = CreatePropertySheetPageA(&page->m_psp);
    ASSERT_NE(handle_, nullptr);
    record_ = com_pageRecord(handle_);
    window_ = AfxNewWindowHandle();
    ASSERT_TRUE(record_->pfnDlgProc(window_, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(record_)));
    activate();
  }
  void activate() { notify(PSN_SETACTIVE); }
  // PSN_APPLY; true when the page accepted.
  bool apply() { return notify(PSN_APPLY) == PSNRET_NOERROR; }
  void close() {
    if (!handle_)
      return;
    record_->pfnDlgProc(window_, WM_DESTROY, 0, 0);
    DestroyPropertySheetPage(handle_);
    handle_ = nullptr;
    EXPECT_EQ(page_->m_hWnd, nullptr);
  }
  INT_PTR notify(UINT code) {
    NMHDR header{window_, 0, code};
    return record_->pfnDlgProc(window_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }

  AfxWindowState &control(int id) {
    AfxWindowState *state = AfxFindControlState(window_, id);
    EXPECT_NE(state, nullptr) << "no control " << id;
    static AfxWindowState none;
    return state ? *state : none;
  }
  bool checked(int id) { return control(id).check != 0; }
  std::string selected(int list) {
    const AfxWindowState &state = control(list);
    return state.selection < 0 ? "(none)" : state.items[size_t(state.selection)];
  }

  // Raw text of a REG_SZ value, "(missing)" when absent.
  static std::string text(HKEY root, const std::string &path, const char *name) {
    const Raw raw = get(root, path, name);
    if (!raw.found)
      return "(missing)";
    std::string out(raw.data.begin(), raw.data.end());
    if (!out.empty() && out.back() == 0)
      out.pop_back();
    return out;
  }
  // The value names of a key in the order the registry keeps them.
  static std::vector<std::string> valueNames(HKEY root, const std::string &path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return names;
    for (DWORD i = 0;; ++i) {
      char name[256];
      DWORD size = sizeof name;
      if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
  }

  EscapeRoute route_;
  CPropertyPage *page_ = nullptr;
  HPROPSHEETPAGE handle_ = nullptr;
  const PROPSHEETPAGEA *record_ = nullptr;
  HWND window_ = nullptr;
};
