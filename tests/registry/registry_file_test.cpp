/*
 * Checks how the registry calls meet the file behind them: which text parses, when the file is
 * replaced, what a failed save leaves behind and which path is chosen. The first group puts a
 * TempRegistry in place, acts through the Reg calls, then compares query results, the raw text or
 * the inode. The second group checks the default file against the registry.reg fragments of the
 * source tree and runs the CMake script that joins them. Reloading or setting the file makes the
 * store read from disk, so tests do that before checking what was really saved.
 */
#include "registry_test_util.h"
#include "support/temp_registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

using namespace reg_test;
using lark_test::TempRegistry;
namespace fs = std::filesystem;

namespace {

// Tells a replaced file from one rewritten in place, even when the bytes are equal. Gives 0 when
// stat fails.
ino_t inodeOf(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Bare names in whatever order the iterator gives; the caller expects a single name, so nothing is
// sorted.
std::vector<std::string> filesIn(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(RegistryFile, ReadsTheFamiliarFormat) {
  // One input mixes the accepted variations: a byte order mark, CRLF and LF endings, a lower-case
  // root, a continued hex line and spaces around the equals sign. Malformed lines among them must
  // not fail the load.
  TempRegistry reg("\xEF\xBB\xBFREGEDIT4\r\n"
                   "; a comment\r\n"
                   "\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenGLDrivers]\r\n"
                   "\"VtLumoraQL\"=\"larkgl\"\r\n"
                   "@=\"default \\\"quoted\\\" \\\\ text\"\r\n"
                   "[hkey_current_user\\Software\\Mixed]\n"
                   "\"Long\"=hex:01,02,\\\n"
                   "  03,04\n"
                   "\"Path\"=hex(2):25,00,41,00,00,00\n"
                   "\"Spaced\" = dword:000000FF\n"
                   "not a value line\n"
                   "\"Broken\"=dword:123456789\n"
                   "[HKEY_CLASSES_ROOT\\Elsewhere]\n"
                   "\"Ignored\"=\"x\"\n");
  HKEY drivers = nullptr, mixed = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\OpenGLDrivers", 0, KEY_READ, &drivers), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Mixed", 0, KEY_READ, &mixed), ERROR_SUCCESS);
  DWORD type = 0;
  // The explicit length 7 keeps the NUL after the six letters; without it std::string would stop
  // there and the comparison would miss the terminator.
  EXPECT_EQ(queryA(drivers, "VtLumoraQL", &type), narrow(std::string("larkgl\0", 7)));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(queryA(drivers, nullptr), narrow(std::string("default \"quoted\" \\ text\0", 24)));
  EXPECT_EQ(queryA(mixed, "Long"), (Bytes{1, 2, 3, 4}));
  // hex(2) holds UTF-16LE: 25,00 is '%', 41,00 is 'A' and 00,00 the terminator, so the narrow view
  // has 3 bytes.
  EXPECT_EQ(queryA(mixed, "Path", &type), narrow(std::string("%A\0", 3)));
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(queryA(mixed, "Spaced"), (Bytes{0xff, 0, 0, 0}));
  // Nine hex digits do not fit a 32-bit dword, so the line yields no value instead of a truncated
  // one.
  EXPECT_EQ(RegQueryValueExA(mixed, "Broken", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(drivers);
  RegCloseKey(mixed);
}

TEST(RegistryFile, ReadsNeverWriteTheFile) {
  TempRegistry reg("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\R]\n\"V\"=dword:00000001\n");
  std::string text = reg.text();
  ino_t inode = inodeOf(reg.path());
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\R", 0, KEY_READ, &key), ERROR_SUCCESS);
  queryA(key, "V");
  char name[8];
  DWORD size = sizeof name;
  RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
  HKEY same = create(HKEY_CURRENT_USER, "Software\\R"); // opens the existing key
  EXPECT_EQ(RegDeleteValueA(same, "Absent"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(same);
  RegCloseKey(key);
  // A save would change the inode even if it wrote identical text, which the text comparison alone
  // could not show.
  EXPECT_EQ(inodeOf(reg.path()), inode);
  EXPECT_EQ(reg.text(), text);
}

TEST(RegistryFile, EveryWriteReplacesTheWholeFile) {
  TempRegistry reg("");
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Atomic");
  for (DWORD i = 0; i < 5; ++i) {
    // Taken afresh in each round, because the previous write already gave the path a new inode.
    ino_t inode = inodeOf(reg.path());
    std::string name = numbered(i);
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE *>(&i), 4), ERROR_SUCCESS);
    EXPECT_NE(inodeOf(reg.path()), inode) << "written in place";
    EXPECT_EQ(filesIn(reg.directory()), std::vector<std::string>{"registry.reg"}) << "a temporary file was left";
    // What is on disk now holds everything written so far.
    ASSERT_TRUE(reg_reload());
    // Checks V0 up to the newest: at i = 2 that is three values, read through a handle that must
    // stay usable across the reload.
    for (DWORD j = 0; j <= i; ++j)
      EXPECT_EQ(queryA(key, numbered(j).c_str()), bytesOf(&j, 4));
  }
  RegCloseKey(key);
}

TEST(RegistryFile, AReaderNeverSeesAHalfWrittenFile) {
  TempRegistry reg("");
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Watched");
  std::string big(2000, 'x'); // makes every save several writes long
  // Written before the reader starts, so every version it can see must hold the complete Big line.
  RegSetValueExA(key, "Big", 0, REG_SZ, reinterpret_cast<const BYTE *>(big.c_str()),
                 static_cast<DWORD>(big.size() + 1));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      std::string text = TempRegistry::readFile(reg.path());
      ++reads;
      // rfind with position 0 matches only at the very start. The closing quote and newline after
      // Big reveal a text cut off inside that value.
      if (text.rfind("REGEDIT4\n", 0) != 0 || !contains(text, "\"Big\"=\"" + big + "\"\n"))
        ++torn;
    }
  });
  for (DWORD i = 0; i < 40; ++i)
    RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<BYTE *>(&i), 4);
  done = true;
  reader.join();
  // A torn count of zero means something only if the reader got at least one look.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  RegCloseKey(key);
}

TEST(RegistryFile, AFailedSaveChangesNothing) {
  TempRegistry reg("");
  // The parent directory does not exist, so loading finds an empty store while any save has
  // nowhere to go.
  std::string unwritable = reg.directory() + "/absent-dir/registry.reg";
  ASSERT_TRUE(reg_setFile(unwritable.c_str())) << "a missing file is an empty store";
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(key, nullptr);
  // Null data with size 0 is a valid empty value, so the error here comes from the save and not
  // from the arguments.
  EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_BINARY, nullptr, 0), ERROR_REGISTRY_IO_FAILED);
  // The key and value must be gone from memory too: a change whose save failed is not visible to
  // later calls.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "V", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(reg.directory() + "/absent-dir"));
}

TEST(RegistryFile, FileComesFromTheSettingThenTheEnvironmentThenTheBuild) {
  TempRegistry reg("REGEDIT4\n\n[HKEY_CURRENT_USER\\FromSetting]\n");
  EXPECT_EQ(reg_file(), reg.path());
  std::string envFile = reg.directory() + "/env.reg";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // registry reads it.
  std::ofstream(envFile) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\FromEnvironment]\n";
  setenv("LARK_REGISTRY_FILE", envFile.c_str(), 1);
  // Passing null drops the explicit setting and chooses again, so the environment variable has to
  // be set or cleared before this call.
  ASSERT_TRUE(reg_setFile(nullptr));
  EXPECT_EQ(reg_file(), envFile);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "FromEnvironment", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  unsetenv("LARK_REGISTRY_FILE");
  ASSERT_TRUE(reg_setFile(nullptr));
  EXPECT_STREQ(reg_file(), reg_defaultFile());
  EXPECT_FALSE(reg_setFile(reg.directory().c_str())) << "a directory cannot be read";
}

// ---- the default file assembled from the modules' fragments ----

std::vector<fs::path> fragments() {
  std::vector<fs::path> found;
  fs::path source = LARK_TEST_SOURCE_DIR;
  for (const fs::path &parent : {source, source / "platform"})
    for (const auto &entry : fs::directory_iterator(parent))
      if (fs::exists(entry.path() / "registry.reg"))
        found.push_back(entry.path() / "registry.reg");
  // Directory iteration has no fixed order; sorting full paths gives the order the default file is
  // expected to follow.
  std::sort(found.begin(), found.end());
  return found;
}

TEST(DefaultRegistry, HoldsEveryFragmentInPathOrder) {
  std::string expected = "REGEDIT4\n";
  for (const fs::path &f : fragments()) {
    std::string body = TempRegistry::readFile(f.string());
    expected += "\n; " + fs::relative(f, LARK_TEST_SOURCE_DIR).string() + "\n" + body;
    // The empty test comes first because back() needs a character. An empty fragment also gets a
    // newline.
    if (body.empty() || body.back() != '\n')
      expected += "\n";
  }
  EXPECT_EQ(TempRegistry::readFile(reg_defaultFile()), expected);
}

TEST(DefaultRegistry, EveryFragmentKeyOpens) {
  TempRegistry reg; // a copy of the default file
  for (const fs::path &f : fragments()) {
    std::istringstream lines(TempRegistry::readFile(f.string()));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] != '[')
        continue;
      // The bracket's index less one is the length between the brackets: in "[AB]" it is at 3,
      // giving 2 characters from position 1.
      std::string path = line.substr(1, line.rfind(']') - 1);
      size_t slash = path.find('\\');
      HKEY root = path.substr(0, slash) == "HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
      HKEY key = nullptr;
      EXPECT_EQ(RegOpenKeyExA(root, path.substr(slash + 1).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
          << line << " of " << f;
      RegCloseKey(key);
    }
  }
}

TEST(DefaultRegistry, AssemblyJoinsFragmentsAfterTheHeader) {
  TempRegistry scratch("");
  std::string dir = scratch.directory();
  std::ofstream(dir + "/a.reg") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"V\"=dword:00000001\n";
  // The missing newline makes the script add one, or a following fragment would run into this last
  // line.
  std::ofstream(dir + "/b.reg") << "[HKEY_CURRENT_USER\\Software\\B]\n\"S\"=\"text\""; // no final newline
  std::string out = dir + "/etc/registry.reg";
  // The quotes around FRAGMENTS keep the shell from taking the '|' separator as a pipe. The etc
  // directory in OUTPUT does not exist yet, so the script must create it.
  std::string command = std::string("\"") + LARK_TEST_CMAKE + "\" -DOUTPUT=" + out + " \"-DFRAGMENTS=" + dir +
                        "/a.reg|" + dir + "/b.reg\" -DSOURCE_DIR=" + dir + " -P \"" + LARK_TEST_ASSEMBLE_SCRIPT + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(TempRegistry::readFile(out), "REGEDIT4\n"
                                         "\n; a.reg\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"V\"=dword:00000001\n"
                                         "\n; b.reg\n[HKEY_CURRENT_USER\\Software\\B]\n\"S\"=\"text\"\n");
  ASSERT_TRUE(reg_setFile(out.c_str()));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\B", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(queryA(key, "S"), narrow(std::string("text\0", 5)));
  RegCloseKey(key);
}

} // namespace
