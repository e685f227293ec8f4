// Playing sheet commands against the display-properties extension as the
// Display control panel uses it: the shell's steps, pages, controls, modal
// dialogs and OK/Apply, on the booted workstation. Every command's registry
// changes and the escapes the extension sends are kept, and may be echoed
// as the runner prints them.
#include "sheet_player.h"

#include "registry_changes.h"
#include "text_quote.h"

#include "com/com.h"
#include "mfc/afxwin.h"
#include "mfc/user_input.h"
#include "mfc/window_state.h"
#include "ogl_escape.h"
#include "registry/registry.h"
#include "win32/win32.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

namespace {

// {6A1C7B52-3E0D-4F8A-9C21-5B7D0E4A9F13}: the extension's class id, as the
// installation registers it.
constexpr CLSID kDisplayExtClsid = {0x6A1C7B52, 0x3E0D, 0x4F8A, {0x9C, 0x21, 0x5B, 0x7D, 0x0E, 0x4A, 0x9F, 0x13}};
// The keys that "set" and "set-machine" write to, under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// in that order.
constexpr const char *kUserDriverConfig = "Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig";
constexpr const char *kMachineDriverConfig = "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\DriverConfig";

// A file that cannot be opened reads as empty text, which compares as a registry without keys.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One page the extension added. The window stays null until the page is first selected, and apply
// and close use that to pass over pages that were never initialized.
struct SheetPage {
  HPROPSHEETPAGE handle;
  const PROPSHEETPAGEA *record;
  std::string tab;
  HWND window = nullptr;
};

// Runs one command at a time against a single sheet. open fills sheet_ and pages_, select sets
// active_, control works on the active page, and close resets all three. Answers for modal dialogs
// wait in answers_, which outlives a sheet. The first failure text lands in the report through
// fail.
class SheetPlayer {
public:
  SheetPlayer(FILE *echo, SheetReport *report) : echo_(echo), report_(report) {}

  // Formats onto the echo when there is one.
  void say(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    if (!echo_)
      return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(echo_, format, arguments);
    va_end(arguments);
  }
  SheetReport &report() { return *report_; }

  // Snapshots the registry file around the step, so the changes are those that reached the file by
  // the time the step returned. They are recorded for a failing command too.
  bool run(const SheetCommand &c) {
    say("> %s", c.verb.c_str());
    for (const std::string &a : c.args)
      say(" %s", a.c_str());
    say("\n");
    const std::string before = readFile(reg_file());
    where_ = (c.script.empty() ? "" : c.script + ": ") + (c.line ? "line " + std::to_string(c.line) + ": " : "");
    const bool ok = step(c);
    for (const std::string &line : registryChanges(before, readFile(reg_file()))) {
      say("  %s\n", line.c_str());
      report_->registryChanges.push_back(line);
    }
    return ok;
  }
  // Closes a sheet the commands left open, for instance after a failure. This does not go through
  // run, so registry changes made here are not recorded.
  void finish() {
    if (sheet_)
      close();
  }

private:
  // The failure goes to the report, for the caller to show where it shows
  // errors; the transcript stops at the failing command.
  bool fail(const std::string &message) {
    report_->failure = where_ + message;
    return false;
  }

  // Dispatches on the verb. Verbs that work without a sheet come first, then the check for an open
  // sheet, then those that need one. Arguments are indexed without a count check, so whoever
  // builds the commands must supply as many as the verb takes.
  bool step(const SheetCommand &c) {
    if (c.verb == "administrator" || c.verb == "user") {
      reg_setAdministrator(c.verb == "administrator");
      return true;
    }
    if (c.verb == "set" || c.verb == "set-machine")
      return setSwitch(c.verb == "set" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                       c.verb == "set" ? kUserDriverConfig : kMachineDriverConfig, c.args[0], c.args[1]);
    if (c.verb == "open")
      return open();
    if (c.verb == "dialog") {
      // Only queued here; the dialog appears during a later command, so its answers must come
      // before the command that raises it.
      answers_.push_back(c.args[0]);
      return true;
    }
    if (!sheet_)
      return fail("no sheet is open");
    if (c.verb == "select")
      return select(c.args[0]);
    if (c.verb == "click" || c.verb == "type" || c.verb == "choose" || c.verb == "slide" || c.verb == "check" ||
        c.verb == "help" || c.verb == "show")
      return control(c);
    if (c.verb == "apply")
      return apply(c.line == 0);
    // Every verb not matched above ends here and closes the sheet.
    close();
    return true;
  }

  bool setSwitch(HKEY root, const char *path, const std::string &name, const std::string &text) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
      // REG_SZ data is stored with its terminating null, hence the extra byte: "on" is written as
      // 3 bytes.
      status = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                              DWORD(text.size() + 1));
      RegCloseKey(key);
    }
    return status == ERROR_SUCCESS || fail("cannot write " + name + " (status " + std::to_string(status) + ")");
  }

  // Callback that AddPages calls once per page, with the player passed through the LPARAM.
  // Returning TRUE accepts the page, and close later destroys its handle. The template's caption
  // serves as the tab name, "?" when no template is found.
  static BOOL addPage(HPROPSHEETPAGE handle, LPARAM value) {
    SheetPlayer &self = *reinterpret_cast<SheetPlayer *>(value);
    const PROPSHEETPAGEA *record = com_pageRecord(handle);
    const AfxDialogTemplate *dialog = record ? AfxFindDialog(record->hInstance, record->pszTemplate) : nullptr;
    self.pages_.push_back({handle, record, dialog ? dialog->caption : "?"});
    return TRUE;
  }

  // Follows the shell's COM steps: class factory, extension object through IShellExtInit,
  // Initialize, then the property-sheet interface, which adds the pages. Each interface is
  // released once the next one is held, and only the last is kept, in sheet_.
  bool open() {
    if (sheet_)
      return fail("a sheet is already open");
    HMODULE module = LoadLibraryA(kSheetExtensionImage);
    auto getClassObject =
        module ? reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
    if (!getClassObject)
      return fail("tolvatab does not load");
    void *out = nullptr;
    if (FAILED(getClassObject(kDisplayExtClsid, IID_IClassFactory, &out)))
      return fail("no class factory");
    IClassFactory *factory = static_cast<IClassFactory *>(out);
    const HRESULT made = factory->CreateInstance(nullptr, IID_IShellExtInit, &out);
    factory->Release();
    if (FAILED(made))
      return fail("no extension object");
    IShellExtInit *init = static_cast<IShellExtInit *>(out);
    init->Initialize(nullptr, nullptr, nullptr);
    if (FAILED(init->QueryInterface(IID_IShellPropSheetExt, &out))) {
      init->Release();
      return fail("no property-sheet interface");
    }
    init->Release();
    sheet_ = static_cast<IShellPropSheetExt *>(out);
    // AddPages calls addPage, so pages_ is filled by the time the tabs are listed. An extension
    // that adds none still counts as opened, and a later select then fails.
    sheet_->AddPages(&SheetPlayer::addPage, reinterpret_cast<LPARAM>(this));
    std::string tabs;
    for (const SheetPage &page : pages_)
      tabs += (tabs.empty() ? "" : ", ") + page.tab;
    say("  tabs: %s\n", pages_.empty() ? "(none)" : tabs.c_str());
    return true;
  }

  // Accepts a tab's caption or its position counted from 1, so "2" finds the second page unless
  // the first one's caption is "2". The result points into pages_ and is good only until close
  // clears it.
  SheetPage *find(const std::string &tab) {
    for (size_t i = 0; i < pages_.size(); ++i)
      if (pages_[i].tab == tab || std::to_string(i + 1) == tab)
        return &pages_[i];
    return nullptr;
  }

  bool select(const std::string &tab) {
    SheetPage *page = find(tab);
    if (!page)
      return fail("no tab '" + text_quote(tab) + "'");
    // The page being left hears of it before the new one is activated; its answer is not looked
    // at. Selecting the active page again skips this notice but repeats PSN_SETACTIVE.
    if (active_ && active_ != page) {
      NMHDR leave{active_->window, 0, PSN_KILLACTIVE};
      active_->record->pfnDlgProc(active_->window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leave));
    }
    if (!page->window) { // the page's window is made on its first selection
      // The handle is a made-up number unique to the page within the sheet: the third page gets
      // 0x5000 + 0x10 * 2 = 0x5020. It must be set before WM_INITDIALOG, which is sent with it.
      page->window = reinterpret_cast<HWND>(uintptr_t(0x5000 + 0x10 * (page - pages_.data())));
      page->record->pfnDlgProc(page->window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(page->record));
    }
    NMHDR enter{page->window, 0, PSN_SETACTIVE};
    const INT_PTR answer = page->record->pfnDlgProc(page->window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&enter));
    // A nonzero answer is only echoed as refused; the page becomes the active one either way and
    // the command succeeds.
    active_ = page;
    say("  selected %s%s\n", page->tab.c_str(), answer == 0 ? "" : " (refused)");
    return true;
  }

  // A control of the active page's template, or an error.
  const AfxDialogControl *templateControl(const SheetCommand &c) {
    const AfxDialogTemplate *dialog = AfxFindDialog(active_->record->hInstance, active_->record->pszTemplate);
    // atoi gives 0 for text that is no number, and the id > 0 test below turns that into "no such
    // control".
    const int id = std::atoi(c.args[0].c_str());
    for (size_t i = 0; dialog && id > 0 && i < dialog->controlCount; ++i)
      if (dialog->controls[i].id == id)
        return &dialog->controls[i];
    return nullptr;
  }

  // Looks the control up in the page's template first, so an unknown id and a control that does
  // not take the action give different errors. After a successful action the control's new state
  // is echoed.
  bool control(const SheetCommand &c) {
    if (!active_)
      return fail("no page is selected");
    const AfxDialogControl *found = templateControl(c);
    if (!found)
      return fail("page " + active_->tab + " has no control " + text_quote(c.args[0]));
    const int id = found->id;
    const HWND page = active_->window;
    bool done = false;
    // Needs no action: a control without a window is described as such and is not a failure.
    if (c.verb == "show") {
      say("  %s\n", describe(page, id).c_str());
      return true;
    }
    if (c.verb == "click") {
      done = AfxUserClick(page, id);
    } else if (c.verb == "type") {
      done = AfxUserType(page, id, c.args[1].c_str());
    } else if (c.verb == "choose") {
      done = AfxUserSelectItem(page, id, c.args[1].c_str());
    } else if (c.verb == "slide") {
      done = AfxUserSlide(page, id, std::atoi(c.args[1].c_str()));
    } else if (c.verb == "help") {
      done = AfxUserHelp(page, id);
    } else if (c.verb == "check") {
      const AfxWindowState *state = AfxFindControlState(page, id);
      const bool want = c.args[1] == "on";
      // A click toggles the box, so it is sent only when the state differs from the one wanted.
      // With "on" and a box already checked, nothing is clicked and the command still succeeds.
      // Any argument other than "on" means off.
      done = state && ((state->check != 0) == want || AfxUserClick(page, id));
    }
    if (!done)
      return fail("control " + text_quote(c.args[0]) + " of " + active_->tab + " does not take '" + c.verb + "'");
    say("  %s\n", describe(page, id).c_str());
    return true;
  }

  // One control's state: its text, list, position, check and visibility.
  static std::string describe(HWND window, int id) {
    // Also used for the controls of modal dialogs, hence static and given the window.
    const AfxWindowState *state = AfxFindControlState(window, id);
    if (!state)
      return "control " + std::to_string(id) + ": no window";
    std::string line = "control " + std::to_string(id) + ":";
    if (!state->visible)
      line += " hidden";
    if (!state->enabled)
      line += " disabled";
    if (state->isAutoCheckBox())
      line += state->check ? " checked" : " cleared";
    if (state->isTrackbar())
      line += " position " + std::to_string(state->position);
    // A list shows its items instead of its text, for example: control 1003: [A, B (selected)].
    if (state->isList()) {
      line += " [";
      for (size_t i = 0; i < state->items.size(); ++i)
        line += (i ? ", " : "") + state->items[i] + (int(i) == state->selection ? " (selected)" : "");
      line += "]";
    } else if (!state->text.empty()) {
      line += " \"" + state->text + "\"";
    }
    return line;
  }

public:
  // Modal dialogs take the queued answers: actions up to an ok or cancel.
  static int answerDialog(CDialog *dialog, void *context) {
    SheetPlayer &self = *static_cast<SheetPlayer *>(context);
    const AfxDialogTemplate *shape = AfxFindDialog(AfxGetResourceHandle(), MAKEINTRESOURCEA(dialog->m_nIDHelp));
    self.say("  dialog %u \"%s\"\n", dialog->m_nIDHelp, shape ? shape->caption : "?");
    while (!self.answers_.empty()) {
      std::istringstream action(self.answers_.front());
      self.answers_.pop_front();
      std::string verb, rest;
      int id = 0;
      action >> verb;
      if (verb == "ok" || verb == "cancel") {
        self.say("    %s\n", verb.c_str());
        return verb == "ok" ? IDOK : IDCANCEL;
      }
      // The remainder is read as one piece, so text may hold spaces: "type 7 my name" gives id 7
      // and rest "my name".
      action >> id;
      std::getline(action >> std::ws, rest);
      // Only click and type are known here; another verb is echoed as not taken and the next
      // answer is tried.
      const bool done = verb == "click" ? AfxUserClick(dialog->m_hWnd, id)
                        : verb == "type" ? AfxUserType(dialog->m_hWnd, id, rest.c_str())
                                         : false;
      self.say("    %s %d%s%s: %s\n", verb.c_str(), id, rest.empty() ? "" : " ", rest.c_str(),
                  done ? describe(dialog->m_hWnd, id).c_str() : "not taken");
    }
    // With the queue empty the dialog is cancelled, so a script that gave no answer does not leave
    // it waiting.
    self.say("    (no answer: cancel)\n");
    return IDCANCEL;
  }

private:
  // A page that refuses is a failure of the player's own apply (--apply-config,
  // --gamma); a script's apply shows it and goes on.
  bool apply(bool own) {
    std::string refused;
    // Pages never selected have no window and are not asked. A refusal does not stop the loop: the
    // remaining pages are still notified, and the first to refuse is the one named.
    for (SheetPage &page : pages_) {
      if (!page.window)
        continue;
      NMHDR header{page.window, 0, PSN_APPLY};
      const INT_PTR answer = page.record->pfnDlgProc(page.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
      say("  applied %s: %s\n", page.tab.c_str(), answer == PSNRET_NOERROR ? "accepted" : "refused");
      if (answer != PSNRET_NOERROR && refused.empty())
        refused = page.tab;
    }
    return !own || refused.empty() ||
           fail("the " + refused + " page refused to apply its settings (nothing of them was applied)");
  }

  // Needs an open sheet, as sheet_ is used without a check; step and finish both test it first.
  void close() {
    for (SheetPage &page : pages_) {
      // WM_DESTROY pairs with the WM_INITDIALOG sent on first selection, and goes out while the
      // page's handle still exists.
      if (page.window)
        page.record->pfnDlgProc(page.window, WM_DESTROY, 0, 0);
      DestroyPropertySheetPage(page.handle);
    }
    pages_.clear();
    // It points into pages_, just cleared, so it must not outlive it.
    active_ = nullptr;
    sheet_->Release();
    sheet_ = nullptr;
    say("  sheet closed\n");
  }

  // Holds one reference while a sheet is open and is null otherwise; the other methods take it as
  // the "sheet is open" flag.
  IShellPropSheetExt *sheet_ = nullptr;
  std::vector<SheetPage> pages_;
  // Stays valid because pages_ grows only during open, before any page can be selected.
  SheetPage *active_ = nullptr;
  std::deque<std::string> answers_;
  FILE *echo_;
  SheetReport *report_;
  std::string where_; // "script: line N: " of the command running, empty for the program's own
};


// Escapes pass through to the route that was in front of the engine before
// the play began, and are kept (and echoed) as they go.
Win32KernelRoute g_nextRoute{};
// The escape route takes a plain function, which reaches the player through this pointer. It is
// set only during sheet_play, so two plays must not overlap.
SheetPlayer *g_player = nullptr;

// Forwards the escape first and records it with its result afterwards; without a next route the
// result is 0. The return value is passed on unchanged, so the caller sees no difference.
int recordingEscape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output) {
  const int result = g_nextRoute.escape ? g_nextRoute.escape(dc, escape, inputSize, input, outputSize, output) : 0;
  std::string name = "escape " + std::to_string(escape), line = name;
  // The subcommand is read only when the input is large enough to hold the header; a shorter
  // OPENGL_CMD is recorded by its number.
  if (escape == OPENGL_CMD && inputSize >= int(sizeof(OglCmdHeader))) {
    const uint32_t sub = static_cast<const OglCmdHeader *>(input)->subCommand;
    const OglCmdInfo *info = oglCmdInfo(sub);
    name = std::string(info && info->name ? info->name : "?");
    line = "escape OPENGL_CMD " + name + " (" + std::to_string(sub) + ")";
  } else if (escape == ESC_READ_REGISTER) {
    // The inner assignment sets the bare name for the report while the echo line gets it with
    // "escape " in front.
    line = "escape " + (name = "ESC_READ_REGISTER");
  } else if (escape == ESC_RELOAD_OPENGL) {
    line = "escape " + (name = "ESC_RELOAD_OPENGL");
  }
  if (g_player) {
    g_player->say("  %s -> %d\n", line.c_str(), result);
    g_player->report().escapes.push_back({name, result});
  }
  return result;
}

} // namespace

// A command of the program's own (no script's line).
static SheetCommand ownCommand(const char *verb, std::vector<std::string> args = {}) {
  return {0, verb, std::move(args), ""};
}

// The commands that apply a configuration, as a user would on the Options
// page.
void sheet_applyConfigCommands(const std::string &name, std::vector<SheetCommand> &commands) {
  // The temporary vector lives until the loop ends, so its elements can be moved out.
  for (SheetCommand &c : std::vector<SheetCommand>{ownCommand("open"), ownCommand("select", {"Options"}),
                                                   ownCommand("choose", {"1003", name}), ownCommand("apply"),
                                                   ownCommand("close")})
    commands.push_back(std::move(c));
}

// "G" or "R,G,B" as slider positions (gamma x 100); false when a value is
// not a plain decimal gamma from 1.00 to 5.00 (digits, then at most two
// after a point: the sliders move in hundredths), or a part is empty.
bool sheet_parseGamma(const std::string &text, int (&positions)[3]) {
  // Splits at commas and checks each part as text before doing arithmetic in whole hundredths, so
  // no rounding occurs: "2.2" gives 2 * 100 + 20 = 220 and "1.05" gives 105. positions is written
  // only after every part has passed, so a refusal leaves it as it was.
  std::vector<int> values;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const size_t point = part.find('.');
    const std::string whole = part.substr(0, point), fraction = point == std::string::npos ? "" : part.substr(point + 1);
    const auto digits = [](const std::string &s) {
      return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A trailing comma leaves an empty last part, which is refused here, as are ".5" and "2.".
    if (whole.empty() || !digits(whole) || !digits(fraction) || fraction.size() > 2 ||
        (point != std::string::npos && fraction.empty()))
      return false;
    // Leading zeros are skipped, so "02" counts as 2. An all-zero part finds no other digit, and
    // min turns that into its full length, giving 0 units. Refusing more than one remaining digit
    // keeps long input out of the arithmetic.
    const size_t first = std::min(whole.find_first_not_of('0'), whole.size());
    if (whole.size() - first > 1)
      return false; // 10 or more
    const int units = first < whole.size() ? whole[first] - '0' : 0;
    const int position = units * 100 + (fraction.empty() ? 0 : (fraction[0] - '0') * 10) +
                         (fraction.size() == 2 ? fraction[1] - '0' : 0);
    if (position < 100 || position > 500)
      return false;
    values.push_back(position);
    if (comma == std::string::npos)
      break;
    from = comma + 1;
  }
  // One value or three: "1.5,2" is refused, while "1.5" alone sets all three positions to 150.
  if (values.size() != 1 && values.size() != 3)
    return false;
  for (int i = 0; i < 3; ++i)
    positions[i] = values[values.size() == 1 ? 0 : size_t(i)];
  return true;
}

// The commands that set the three sliders, unlocked, and apply them.
void sheet_gammaCommands(const int (&positions)[3], std::vector<SheetCommand> &commands) {
  commands.push_back(ownCommand("open"));
  commands.push_back(ownCommand("select", {"Gamma Correction"}));
  // The box is cleared before the sliders move, so that they are already unlocked when each gets
  // its own position.
  commands.push_back(ownCommand("check", {"1007", "off"}));
  // Listed in the order of positions; the ids themselves do not run in that order.
  const char *sliders[3] = {"1022", "1021", "1023"}; // red, green, blue
  for (int i = 0; i < 3; ++i)
    commands.push_back(ownCommand("slide", {sliders[i], std::to_string(positions[i])}));
  commands.push_back(ownCommand("apply"));
  commands.push_back(ownCommand("close"));
}


// Installs the player's hooks, runs the commands up to the first failure, and puts the earlier
// kernel route back. The hooks rest on globals, so a play must not be started from within another.
bool sheet_play(const std::vector<SheetCommand> &commands, FILE *echo, SheetReport *report) {
  SheetPlayer player(echo, report);
  // Taking the current route out returns it. The copy keeps its other entries, and only escape is
  // replaced. g_nextRoute is filled before the recording route goes in, because recordingEscape
  // forwards through it.
  Win32KernelRoute recording = win32_setKernelRoute(nullptr);
  g_nextRoute = recording;
  recording.escape = recordingEscape;
  win32_setKernelRoute(&recording);
  g_player = &player;
  AfxSetModalScript(&SheetPlayer::answerDialog, &player);
  bool ok = true;
  for (const SheetCommand &c : commands)
    if (!player.run(c)) {
      ok = false;
      break;
    }
  // Comes before the hooks are removed, so escapes and dialogs raised while the sheet closes are
  // still recorded and answered.
  player.finish();
  AfxSetModalScript(nullptr, nullptr);
  g_player = nullptr;
  // The route found at the start goes back in before g_nextRoute is cleared, as it is the only
  // unmodified copy.
  win32_setKernelRoute(&g_nextRoute);
  g_nextRoute = Win32KernelRoute{};
  return ok;
}
