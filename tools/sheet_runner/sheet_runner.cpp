// tolva_sheet_runner: plays a script against the display-properties
// extension as the Display control panel would use it, on the booted
// workstation and a private copy of the registry, and prints the tabs it
// offers, the registry changes and the escapes of every command.
#include "registry_changes.h"
#include "sheet_script.h"

#include "com/com.h"
#include "engine/boot.h"
#include "mfc/afxwin.h"
#include "mfc/user_input.h"
#include "mfc/window_state.h"
#include "ogl_escape.h"
#include "registry/registry.h"
#include "win32/win32.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// {6A1C7B52-3E0D-4F8A-9C21-5B7D0E4A9F13}: the extension's class id, as the
// installation registers it.
constexpr CLSID kDisplayExtClsid = {0x6A1C7B52, 0x3E0D, 0x4F8A, {0x9C, 0x21, 0x5B, 0x7D, 0x0E, 0x4A, 0x9F, 0x13}};
constexpr const char *kUserDriverConfig = "Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig";
constexpr const char *kMachineDriverConfig = "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\DriverConfig";

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Escapes pass through to the engine's route and are printed as they go.
Win32KernelRoute engineRoute{};

int loggingEscape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output) {
  const int result = engineRoute.escape ? engineRoute.escape(dc, escape, inputSize, input, outputSize, output) : 0;
  std::string line = "escape " + std::to_string(escape);
  if (escape == OPENGL_CMD && inputSize >= int(sizeof(OglCmdHeader))) {
    const uint32_t sub = static_cast<const OglCmdHeader *>(input)->subCommand;
    const OglCmdInfo *info = oglCmdInfo(sub);
    line = std::string("escape OPENGL_CMD ") + (info && info->name ? info->name : "?") + " (" +
           std::to_string(sub) + ")";
  } else if (escape == ESC_READ_REGISTER) {
    line = "escape ESC_READ_REGISTER";
  } else if (escape == ESC_RELOAD_OPENGL) {
    line = "escape ESC_RELOAD_OPENGL";
  }
  std::printf("  %s -> %d\n", line.c_str(), result);
  return result;
}

struct SheetPage {
  HPROPSHEETPAGE handle;
  const PROPSHEETPAGEA *record;
  std::string tab;
  HWND window = nullptr;
};

class Runner {
public:
  bool run(const SheetCommand &c) {
    std::printf("> %s", c.verb.c_str());
    for (const std::string &a : c.args)
      std::printf(" %s", a.c_str());
    std::printf("\n");
    const std::string before = readFile(reg_file());
    const bool ok = step(c);
    for (const std::string &line : registryChanges(before, readFile(reg_file())))
      std::printf("  %s\n", line.c_str());
    return ok;
  }
  void finish() {
    if (sheet_)
      close();
  }

private:
  bool fail(const std::string &message) {
    std::printf("  error: %s\n", message.c_str());
    return false;
  }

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
      return apply();
    close();
    return true;
  }

  bool setSwitch(HKEY root, const char *path, const std::string &name, const std::string &text) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
      status = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                              DWORD(text.size() + 1));
      RegCloseKey(key);
    }
    return status == ERROR_SUCCESS || fail("cannot write " + name + " (status " + std::to_string(status) + ")");
  }

  static BOOL addPage(HPROPSHEETPAGE handle, LPARAM value) {
    Runner &self = *reinterpret_cast<Runner *>(value);
    const PROPSHEETPAGEA *record = com_pageRecord(handle);
    const AfxDialogTemplate *dialog = record ? AfxFindDialog(record->hInstance, record->pszTemplate) : nullptr;
    self.pages_.push_back({handle, record, dialog ? dialog->caption : "?"});
    return TRUE;
  }

  bool open() {
    if (sheet_)
      return fail("a sheet is already open");
    HMODULE module = LoadLibraryA("tolvatab.dll");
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
    sheet_->AddPages(&Runner::addPage, reinterpret_cast<LPARAM>(this));
    std::string tabs;
    for (const SheetPage &page : pages_)
      tabs += (tabs.empty() ? "" : ", ") + page.tab;
    std::printf("  tabs: %s\n", pages_.empty() ? "(none)" : tabs.c_str());
    return true;
  }

  SheetPage *find(const std::string &tab) {
    for (size_t i = 0; i < pages_.size(); ++i)
      if (pages_[i].tab == tab || std::to_string(i + 1) == tab)
        return &pages_[i];
    return nullptr;
  }

  bool select(const std::string &tab) {
    SheetPage *page = find(tab);
    if (!page)
      return fail("no tab '" + tab + "'");
    if (active_ && active_ != page) {
      NMHDR leave{active_->window, 0, PSN_KILLACTIVE};
      active_->record->pfnDlgProc(active_->window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leave));
    }
    if (!page->window) { // the page's window is made on its first selection
      page->window = reinterpret_cast<HWND>(uintptr_t(0x5000 + 0x10 * (page - pages_.data())));
      page->record->pfnDlgProc(page->window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(page->record));
    }
    NMHDR enter{page->window, 0, PSN_SETACTIVE};
    const INT_PTR answer = page->record->pfnDlgProc(page->window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&enter));
    active_ = page;
    std::printf("  selected %s%s\n", page->tab.c_str(), answer == 0 ? "" : " (refused)");
    return true;
  }

  // A control of the active page's template, or an error.
  const AfxDialogControl *templateControl(const SheetCommand &c) {
    const AfxDialogTemplate *dialog = AfxFindDialog(active_->record->hInstance, active_->record->pszTemplate);
    const int id = std::atoi(c.args[0].c_str());
    for (size_t i = 0; dialog && id > 0 && i < dialog->controlCount; ++i)
      if (dialog->controls[i].id == id)
        return &dialog->controls[i];
    return nullptr;
  }

  bool control(const SheetCommand &c) {
    if (!active_)
      return fail("no page is selected");
    const AfxDialogControl *found = templateControl(c);
    if (!found)
      return fail("page " + active_->tab + " has no control " + c.args[0]);
    const int id = found->id;
    const HWND page = active_->window;
    bool done = false;
    if (c.verb == "show") {
      std::printf("  %s\n", describe(page, id).c_str());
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
      done = state && ((state->check != 0) == want || AfxUserClick(page, id));
    }
    if (!done)
      return fail("control " + c.args[0] + " of " + active_->tab + " does not take '" + c.verb + "'");
    std::printf("  %s\n", describe(page, id).c_str());
    return true;
  }

  // One control's state: its text, list, position, check and visibility.
  static std::string describe(HWND window, int id) {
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
    Runner &self = *static_cast<Runner *>(context);
    const AfxDialogTemplate *shape = AfxFindDialog(AfxGetResourceHandle(), MAKEINTRESOURCEA(dialog->m_nIDHelp));
    std::printf("  dialog %u \"%s\"\n", dialog->m_nIDHelp, shape ? shape->caption : "?");
    while (!self.answers_.empty()) {
      std::istringstream action(self.answers_.front());
      self.answers_.pop_front();
      std::string verb, rest;
      int id = 0;
      action >> verb;
      if (verb == "ok" || verb == "cancel") {
        std::printf("    %s\n", verb.c_str());
        return verb == "ok" ? IDOK : IDCANCEL;
      }
      action >> id;
      std::getline(action >> std::ws, rest);
      const bool done = verb == "click" ? AfxUserClick(dialog->m_hWnd, id)
                        : verb == "type" ? AfxUserType(dialog->m_hWnd, id, rest.c_str())
                                         : false;
      std::printf("    %s %d%s%s: %s\n", verb.c_str(), id, rest.empty() ? "" : " ", rest.c_str(),
                  done ? describe(dialog->m_hWnd, id).c_str() : "not taken");
    }
    std::printf("    (no answer: cancel)\n");
    return IDCANCEL;
  }

private:
  bool apply() {
    for (SheetPage &page : pages_) {
      if (!page.window)
        continue;
      NMHDR header{page.window, 0, PSN_APPLY};
      const INT_PTR answer = page.record->pfnDlgProc(page.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
      std::printf("  applied %s: %s\n", page.tab.c_str(), answer == PSNRET_NOERROR ? "accepted" : "refused");
    }
    return true;
  }

  void close() {
    for (SheetPage &page : pages_) {
      if (page.window)
        page.record->pfnDlgProc(page.window, WM_DESTROY, 0, 0);
      DestroyPropertySheetPage(page.handle);
    }
    pages_.clear();
    active_ = nullptr;
    sheet_->Release();
    sheet_ = nullptr;
    std::printf("  sheet closed\n");
  }

  IShellPropSheetExt *sheet_ = nullptr;
  std::vector<SheetPage> pages_;
  SheetPage *active_ = nullptr;
  std::deque<std::string> answers_;
};

int usage() {
  std::fprintf(stderr,
               "usage: tolva_sheet_runner [--registry FILE] [--save FILE] [--apply-config NAME]\n"
               "                          [--gamma G | --gamma R,G,B] [SCRIPT...]\n"
               "  plays each script against the display-properties extension on the booted workstation,\n"
               "  on a private copy of the registry (the default one, or FILE); --save writes the registry\n"
               "  as the scripts left it to FILE. --apply-config applies a configuration on the Options page,\n"
               "  --gamma sets and applies the gamma of all channels or of each (1.00 to 5.00) on the\n"
               "  Gamma Correction page\n");
  return 2;
}

// The commands that apply a configuration, as a user would on the Options
// page.
void applyConfigCommands(const std::string &name, std::vector<SheetCommand> &commands) {
  for (const SheetCommand &c : std::vector<SheetCommand>{{0, "open", {}},
                                                         {0, "select", {"Options"}},
                                                         {0, "choose", {"1003", name}},
                                                         {0, "apply", {}},
                                                         {0, "close", {}}})
    commands.push_back(c);
}

// "G" or "R,G,B" as slider positions (gamma x 100); false when a value is
// not a gamma from 1.00 to 5.00.
bool parseGamma(const std::string &text, int (&positions)[3]) {
  std::vector<double> values;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    char *end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    if (part.empty() || *end || !(value >= 1.0 && value <= 5.0))
      return false;
    values.push_back(value);
  }
  if (values.size() != 1 && values.size() != 3)
    return false;
  for (int i = 0; i < 3; ++i)
    positions[i] = int(std::lround(values[values.size() == 1 ? 0 : size_t(i)] * 100.0));
  return true;
}

// The commands that set the three sliders, unlocked, and apply them.
void gammaCommands(const int (&positions)[3], std::vector<SheetCommand> &commands) {
  commands.push_back({0, "open", {}});
  commands.push_back({0, "select", {"Gamma Correction"}});
  commands.push_back({0, "check", {"1007", "off"}});
  const char *sliders[3] = {"1022", "1021", "1023"}; // red, green, blue
  for (int i = 0; i < 3; ++i)
    commands.push_back({0, "slide", {sliders[i], std::to_string(positions[i])}});
  commands.push_back({0, "apply", {}});
  commands.push_back({0, "close", {}});
}

} // namespace

int main(int argc, char **argv) {
  std::string source = reg_defaultFile(), save;
  std::vector<std::string> scripts;
  std::vector<SheetCommand> commands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--registry" && hasValue) {
      source = argv[++i];
    } else if (arg == "--save" && hasValue) {
      save = argv[++i];
    } else if (arg == "--apply-config" && hasValue) {
      applyConfigCommands(argv[++i], commands);
    } else if (arg == "--gamma" && hasValue) {
      int positions[3];
      if (!parseGamma(argv[++i], positions)) {
        std::fprintf(stderr, "tolva_sheet_runner: --gamma takes G or R,G,B from 1.00 to 5.00, not '%s'\n", argv[i]);
        return 2;
      }
      gammaCommands(positions, commands);
    } else if (arg == "--help" || arg == "-h" || (arg.size() > 1 && arg[0] == '-')) {
      return usage();
    } else {
      scripts.push_back(arg);
    }
  }
  if (scripts.empty() && commands.empty())
    return usage();
  for (const std::string &path : scripts) {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "tolva_sheet_runner: cannot read %s\n", path.c_str());
      return 1;
    }
    std::string error;
    if (!parseSheetScript(readFile(path), commands, error)) {
      std::fprintf(stderr, "tolva_sheet_runner: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }

  // A private copy of the registry: the runner's changes stay out of it.
  const char *tmp = std::getenv("TMPDIR");
  std::string directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolva-sheet-XXXXXX";
  if (!mkdtemp(directory.data())) {
    std::fprintf(stderr, "tolva_sheet_runner: cannot make a temporary directory\n");
    return 1;
  }
  const std::string copy = directory + "/registry.reg";
  std::ofstream(copy, std::ios::binary) << readFile(source);
  int status = 0;
  if (!reg_setFile(copy.c_str())) {
    std::fprintf(stderr, "tolva_sheet_runner: cannot read the registry %s\n", source.c_str());
    status = 1;
  } else if (!eng_boot(nullptr)) {
    std::fprintf(stderr, "tolva_sheet_runner: the workstation does not boot\n");
    status = 1;
  } else {
    Win32KernelRoute logging{};
    engineRoute = win32_setKernelRoute(&logging);
    logging = engineRoute;
    logging.escape = loggingEscape;
    win32_setKernelRoute(&logging);
    Runner runner;
    AfxSetModalScript(&Runner::answerDialog, &runner);
    for (const SheetCommand &c : commands)
      if (!runner.run(c)) {
        status = 1;
        break;
      }
    runner.finish();
    AfxSetModalScript(nullptr, nullptr);
    win32_setKernelRoute(&engineRoute);
    eng_shutdown();
  }
  reg_setFile(nullptr);
  if (status == 0 && !save.empty() && !(std::ofstream(save, std::ios::binary) << readFile(copy))) {
    std::fprintf(stderr, "tolva_sheet_runner: cannot write %s\n", save.c_str());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return status;
}
