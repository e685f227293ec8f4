// The About page: the board model's picture, the display driver's version,
// the texture hardware and memory, and the release notes.
#include "pages.h"

#include "escape_wrappers.h"
#include "win32/win32_system.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

BEGIN_MESSAGE_MAP(CReleaseNotes, CPropertyPage)
ON_WM_CREATE()
END_MESSAGE_MAP()

CReleaseNotes::CReleaseNotes() : CPropertyPage(IDD_RELEASE_NOTES_PAGE) {}

BOOL CReleaseNotes::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, CWnd *parent,
                           UINT id) {
  return CPropertyPage::Create(className, windowName, style, rect, parent, id);
}

int CReleaseNotes::OnCreate(LPCREATESTRUCT create) {
  m_bActivated = false; // a new window fills its notes again
  return CPropertyPage::OnCreate(create);
}

void CReleaseNotes::DoDataExchange(CDataExchange *exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_MODEL_PICTURE, m_modelPicture);
  DDX_Control(exchange, IDC_DRIVER_VERSION, m_driverVersion);
  DDX_Control(exchange, IDC_TEXTURE_HARDWARE, m_textureHardware);
  DDX_Control(exchange, IDC_TEXTURE_MEMORY, m_textureMemory);
  DDX_Control(exchange, IDC_RELEASE_NOTES, m_releaseNotes);
}

#define WINDOWS_DIRECTORY_CHARS 1000
#define RELEASE_NOTES_FILE "/system32/tolvarel.txt"
#define DISPLAY_DRIVER_FILE u"tolvadrv.dll"
#define TEXTURE_BANK_MEGABYTES 16

void CReleaseNotes::ReadReleaseNotes() {
  char windir[WINDOWS_DIRECTORY_CHARS] = "";
  const DWORD length = GetEnvironmentVariableA("windir", windir, sizeof windir);
  if (length == 0 || length >= sizeof windir)
    windir[0] = 0; // missing, or too long for the buffer (which is then left alone)
  const std::string path = std::string(windir) + RELEASE_NOTES_FILE;
  // A directory of that name opens as a stream here but holds no notes.
  std::error_code notAFile;
  std::ifstream notes;
  if (std::filesystem::is_regular_file(path, notAFile))
    notes.open(path);
  if (!notes.is_open() || !notes) {
    m_releaseNotes.SetWindowText("Release notes file could not be found.");
    return;
  }
  std::string line;
  while (std::getline(notes, line)) {
    if (!line.empty() && line.back() == '\r') // a file written with CR LF line ends
      line.pop_back();
    // The edit's text ends at a NUL: the line is cut there, and its line end
    // still follows.
    if (const size_t nul = line.find('\0'); nul != std::string::npos)
      line.resize(nul);
    m_releaseNotes.ReplaceSel((line + "\r\n").c_str());
  }
}

// The ProductVersion of the display driver's version resource, found as a
// module of that name is: beside the program, then in the system directory.
// The first copy found is the driver: when its version cannot be read, the
// line keeps its text rather than show another copy's.
void CReleaseNotes::ShowDriverVersion() {
  WCHAR systemDirectory[260];
  const UINT n = GetSystemDirectoryW(systemDirectory, 260);
  std::vector<std::u16string> paths = {DISPLAY_DRIVER_FILE};
  if (n > 0 && n < 260)
    paths.push_back(std::u16string(systemDirectory, n) + u"\\" + DISPLAY_DRIVER_FILE);
  for (const std::u16string &path : paths) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0 && GetLastError() == ERROR_FILE_NOT_FOUND_W32)
      continue; // no copy here: the search goes on
    std::vector<BYTE> block(size);
    void *value = nullptr;
    UINT chars = 0;
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), handle, size, block.data()) ||
        !VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\ProductVersion", &value, &chars))
      return;
    std::string version;
    for (const WCHAR *c = static_cast<const WCHAR *>(value); *c && version.size() < chars; ++c)
      version.push_back(*c < 0x80 ? char(*c) : '?');
    m_driverVersion.SetWindowText(("Driver version:  " + version).c_str());
    return;
  }
}

BOOL CReleaseNotes::OnSetActive() {
  if (!m_bActivated) {
    m_bActivated = true;
    ReadReleaseNotes();
    const uint32_t banks = QueryTextureMemory();
    if (banks != 0) {
      char memory[64];
      std::snprintf(memory, sizeof memory, "Texture Memory : %d Megabytes", int(banks * TEXTURE_BANK_MEGABYTES));
      m_textureHardware.SetWindowText("Hardware Texture Mapping : Installed");
      m_textureMemory.SetWindowText(memory);
    } else {
      m_textureHardware.SetWindowText("Hardware Texture Mapping : Not Installed");
      m_textureMemory.SetWindowText("Texture Memory : None");
    }
  }
  CBitmap model;
  model.LoadBitmap(IsFourChipBoard() ? IDB_FOUR_CHIP_MODEL : IDB_SIX_CHIP_MODEL);
  m_modelPicture.SetBitmap(model);
  ShowDriverVersion();
  return CPropertyPage::OnSetActive();
}
