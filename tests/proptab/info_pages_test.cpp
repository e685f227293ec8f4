// The About, Administrator and Development Only pages.
#include "page_fixture.h"

#include "win32/win32_system.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace std::string_literals;

namespace {
// The display driver where the module search looks: beside the program,
// then in the system directory.
const char *const kDriverBeside = "tolvadrv.dll";
const char *const kDriverInSystem = "C:\\WINNT\\System32\\tolvadrv.dll";
// The template spells "Version" with a capital V while a line built from a driver says "Driver
// version:", so comparing the whole text also tells which of the two is shown.
const char *const kTemplateVersion = "Driver Version:  QL.00.00.00";
} // namespace

// Gives each test its own windir for the release notes and leaves no driver version behind.
// Version resources and the environment belong to the whole process, so whatever a test sets there
// must be undone in TearDown().
class AboutPage : public PageTest {
protected:
  void SetUp() override {
    PageTest::SetUp();
    windir_ = ::testing::TempDir() + "about_page_windir";
    std::filesystem::create_directories(windir_ + "/system32");
    // The directory has a fixed name and outlives the test, so notes left by an earlier test would
    // otherwise be found here. Removing a path that does not exist is no error.
    std::filesystem::remove(notesPath());
    setenv("windir", windir_.c_str(), 1);
  }
  void TearDown() override {
    // The base closes the page first, while the environment and version resources it was opened
    // with are still in place.
    PageTest::TearDown();
    win32_setVersionResource(kDriverBeside, nullptr, 0, nullptr);
    win32_setVersionResource(kDriverInSystem, nullptr, 0, nullptr);
    unsetenv("windir");
  }
  std::string notesPath() const { return windir_ + "/system32/tolvarel.txt"; }
  // Binary mode keeps line ends and NULs exactly as given. The temporary stream closes at the end
  // of the statement, so the text is in the file before the page looks for it.
  void writeNotes(const std::string &text) { std::ofstream(notesPath(), std::ios::binary) << text; }
  void openAbout() { open(theApp.m_pReleaseNotesPage); }
  std::string windir_;
};

// Each bank counts for 16 megabytes, so 2 banks give 32. No banks and a failed escape read the
// same, even when the failed one left a 2 in the output word.
TEST_F(AboutPage, TextureLinesFollowTheBanks) {
  const struct {
    uint32_t banks;
    int result;
    const char *hardware, *memory;
  } cases[] = {
      {2, 1, "Hardware Texture Mapping : Installed", "Texture Memory : 32 Megabytes"},
      {1, 1, "Hardware Texture Mapping : Installed", "Texture Memory : 16 Megabytes"},
      {0, 1, "Hardware Texture Mapping : Not Installed", "Texture Memory : None"},
      {2, 0, "Hardware Texture Mapping : Not Installed", "Texture Memory : None"}, // the escape failed
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.banks);
    route_.outputWord = c.banks;
    route_.result = c.result;
    openAbout();
    EXPECT_EQ(control(1002).text, c.hardware);
    EXPECT_EQ(control(1007).text, c.memory);
    // The video memory line does not depend on the answer: it says 18 megabytes in every row, the
    // failed escape included.
    EXPECT_EQ(control(1006).text, "Video Memory : 18 Megabytes");
  }
}

TEST_F(AboutPage, TheVersionLineComesFromTheFirstDriverTheSearchFinds) {
  // A translation is a language and a code page. Written as hexadecimal digits they form the start
  // of the string's path, so 0x0409 and 0x04B0 go with "040904B0".
  const WORD us[] = {0x0409, 0x04B0}, german[] = {0x0407, 0x04B0};
  struct Copy {
    const WORD *translation;
    const char *strings; // nullptr: no copy there
  };
  const Copy none{nullptr, nullptr}, systemCopy{us, "040904B0\\ProductVersion=QL.00.01.08"};
  const struct {
    const char *what;
    Copy beside, system;
    const char *line;
  } cases[] = {
      {"no copy", none, none, kTemplateVersion},
      {"in the system directory", none, systemCopy, "Driver version:  QL.00.01.08"},
      {"beside the program first", {us, "040904B0\\ProductVersion=QL.00.01.09"}, systemCopy,
       "Driver version:  QL.00.01.09"},
      // The copy found first is the driver even when its version cannot be read.
      {"first copy names only its company", {us, "040904B0\\CompanyName=Vantrel"}, systemCopy, kTemplateVersion},
      {"first copy in another language", {german, "040704B0\\ProductVersion=QL.00.01.09"}, systemCopy,
       kTemplateVersion},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Both places are set in every row, so no row inherits a copy from the one before. A null
    // strings pointer passes a count of 0, which stands for no copy.
    win32_setVersionResource(kDriverBeside, c.beside.translation, c.beside.strings ? 1 : 0, c.beside.strings);
    win32_setVersionResource(kDriverInSystem, c.system.translation, c.system.strings ? 1 : 0, c.system.strings);
    openAbout();
    EXPECT_EQ(control(1009).text, c.line);
  }
}

// One window goes through three states: no driver, a readable version, then a driver without a
// version. The last must leave the line alone and not bring the template's text back.
TEST_F(AboutPage, TheVersionLineIsRenewedAtEveryActivation) {
  openAbout();
  EXPECT_EQ(control(1009).text, kTemplateVersion); // unreadable: the template's
  const WORD us[] = {0x0409, 0x04B0};
  win32_setVersionResource(kDriverInSystem, us, 1, "040904B0\\ProductVersion=QL.00.01.08");
  activate();
  EXPECT_EQ(control(1009).text, "Driver version:  QL.00.01.08");
  win32_setVersionResource(kDriverInSystem, us, 1, "040904B0\\CompanyName=Vantrel");
  activate();
  EXPECT_EQ(control(1009).text, "Driver version:  QL.00.01.08"); // kept
}

TEST_F(AboutPage, ReleaseNotesAreReadOncePerWindow) {
  enum Notes { Missing, File, Directory };
  // The s suffix makes strings that know their length, so text after a NUL reaches the file. A
  // plain literal would end at its first NUL and the NUL rows would test nothing.
  const struct {
    const char *what;
    Notes notes;
    std::string file, shown;
  } cases[] = {
      {"missing", Missing, "", "Release notes file could not be found."},
      {"a directory", Directory, "", "Release notes file could not be found."},
      {"empty", File, "", ""},
      {"lines", File, "First line\nSecond\n\nLast without end", "First line\r\nSecond\r\n\r\nLast without end\r\n"},
      // Every line keeps its line end; the edit takes a line up to its NUL.
      {"NULs in lines", File, "line one\n ab\0cd\n line three\n \0hidden\n last\n"s,
       "line one\r\n ab\r\n line three\r\n \r\n last\r\n"},
      {"a NUL first, CR LF ends", File, "\0hidden\r\nafter\r\n"s, "\r\nafter\r\n"},
      {"CR LF ends", File, "One\r\nTwo\r\n", "One\r\nTwo\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // This clears a file as well as the empty directory made by the second row, so each row starts
    // with nothing under that name.
    std::filesystem::remove(notesPath());
    if (c.notes == File)
      writeNotes(c.file);
    if (c.notes == Directory)
      std::filesystem::create_directory(notesPath());
    openAbout();
    EXPECT_EQ(control(1017).text, c.shown);
  }
  // The window of the last row is still open, and activate() only sends PSN_SETACTIVE to it. The
  // edit therefore keeps that row's text although the file has changed.
  writeNotes("Changed\n");
  activate();
  EXPECT_EQ(control(1017).text, "One\r\nTwo\r\n");
}

TEST_F(AboutPage, ThePictureNamesTheModelAtEveryActivation) {
  route_.outputWord = 0x49443D4D;
  openAbout();
  EXPECT_EQ(control(1010).imageId, 140u);
  route_.outputWord = 0x12345678;
  activate();
  EXPECT_EQ(control(1010).imageId, 137u);
  // The word goes back to the one that gave picture 140, so a page that ignored the failed result
  // would show 140 here.
  route_.outputWord = 0x49443D4D;
  route_.result = 0; // a failed escape: the six-chip picture
  activate();
  EXPECT_EQ(control(1010).imageId, 137u);
}

class AdminPage : public PageTest {};

// The boxes 1007, 1008 and 1009 stand for AllowGammaPage, AllowOptionsPage and AllowUserConfigs. A
// value missing from the machine's key shows as unchecked.
TEST_F(AdminPage, ShowsTheMachineSwitchesAndWritesThemInOrder) {
  putText(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "AllowOptionsPage", "TRUE");
  putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "AllowGammaPage", "TRUE"); // the user's do not count
  open(theApp.m_pAdminPage);
  EXPECT_FALSE(checked(1007));
  EXPECT_TRUE(checked(1008));
  EXPECT_FALSE(checked(1009));
  EXPECT_EQ(control(1007).text, "Allow users acces to \"Gamma\" page.");

  // Clearing the flag first makes the next check depend on the click alone.
  theApp.m_pAdminPage->SetModified(FALSE);
  ASSERT_TRUE(AfxUserClick(window_, 1009));
  EXPECT_TRUE(theApp.m_pAdminPage->IsModified());
  ASSERT_TRUE(AfxUserClick(window_, 1008));
  // Leaving and coming back shows the stored switches again.
  activate();
  EXPECT_TRUE(checked(1008));
  EXPECT_FALSE(checked(1009));
  // The activation dropped the earlier clicks, so this single click turns the box on and the Apply
  // below writes TRUE for it.
  ASSERT_TRUE(AfxUserClick(window_, 1009));
  EXPECT_TRUE(apply());
  EXPECT_EQ(text(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "AllowGammaPage"), "FALSE");
  EXPECT_EQ(text(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "AllowOptionsPage"), "TRUE");
  EXPECT_EQ(text(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "AllowUserConfigs"), "TRUE");
  // AllowOptionsPage was there before and keeps its place when rewritten. The other two are new
  // and follow in the order the page writes them.
  EXPECT_EQ(valueNames(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY),
            (std::vector<std::string>{"AllowOptionsPage", "AllowGammaPage", "AllowUserConfigs"}));
}

TEST_F(PageTest, TheDevelopmentPageAsksForTheReload) {
  open(theApp.m_pDevelopmentPage);
  // Forgets what opening the page may have sent, so the count of one belongs to the click.
  route_.escapes.clear();
  ASSERT_TRUE(AfxUserClick(window_, 1008));
  ASSERT_EQ(route_.escapes.size(), 1u);
  EXPECT_EQ(route_.escapes[0].escape, 17010);
  EXPECT_TRUE(route_.escapes[0].input.empty());
  EXPECT_EQ(route_.escapes[0].outputSize, 0);
  EXPECT_EQ(route_.escapes[0].window, GetDesktopWindow());
}
