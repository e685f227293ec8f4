#include "boot_values.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/boot.h"
#include "registry/registry.h"
#include "text_quote.h"
#include "win32/win32.h"

namespace {

// When a value must be there.
enum Presence : uint8_t {
  OPTIONAL,
  REQUIRED,
  WITH_MODE, // one of the boot mode's values: all of them or none (the driver's own mode)
};

struct BootValue {
  const char *name;
  DWORD type;           // REG_SZ, REG_DWORD or REG_MULTI_SZ
  Presence presence;
  uint32_t low, high;   // a dword's range, when high is not 0; text: the characters kept (high)
  const char *what;     // what the boot takes it for
};

// The values under the display device's key (Device0, also board 0's
// miniport key) that the boot reads: the engine, the display driver's
// sub-driver slots (their names and entry points cut at 15 and 31
// characters) and the board behind the miniport. The sub-drivers'
// ConfigFlags and the switches keep their defaults whatever they hold.
const BootValue kBootValues[] = {
    {ENG_DISPLAY_DRIVERS_VALUE, REG_MULTI_SZ, REQUIRED, 0, 0, "the display drivers the engine loads"},
    {"Display.DriverName", REG_SZ, REQUIRED, 0, 15, "the display driver's own image"},
    {"Display.EntryPoint", REG_SZ, OPTIONAL, 0, 31, "the display driver's entry"},
    {"DirectDraw.DriverName", REG_SZ, REQUIRED, 0, 15, "the DirectDraw module, loaded at DirectDraw's first use"},
    {"DirectDraw.EntryPoint", REG_SZ, REQUIRED, 0, 31, "the DirectDraw module's entry"},
    {"Direct3D.DriverName", REG_SZ, OPTIONAL, 0, 15, "the Direct3D module"},
    {"Direct3D.EntryPoint", REG_SZ, OPTIONAL, 0, 31, "the Direct3D module's entry"},
    {"OpenGL.DriverName", REG_SZ, REQUIRED, 0, 15, "the OpenGL kernel module"},
    {"OpenGL.EntryPoint", REG_SZ, REQUIRED, 0, 31, "the OpenGL kernel module's entry"},
    {"VtUtils.DriverName", REG_SZ, REQUIRED, 0, 15, "the board service"},
    {"VtUtils.EntryPoint", REG_SZ, REQUIRED, 0, 31, "the board service's entry"},
    {ENG_MODE_VALUE_WIDTH, REG_DWORD, WITH_MODE, 0, 0, "the boot mode's width"},
    {ENG_MODE_VALUE_HEIGHT, REG_DWORD, WITH_MODE, 0, 0, "the boot mode's height"},
    {ENG_MODE_VALUE_BITS, REG_DWORD, WITH_MODE, 0, 0, "the boot mode's bits per pixel"},
    {ENG_MODE_VALUE_REFRESH, REG_DWORD, OPTIONAL, 0, 0, "the boot mode's refresh rate"},
    {"Board.PciBus", REG_DWORD, OPTIONAL, 0, 255, "the board's PCI bus"},
    {"Board.PciDevice", REG_DWORD, OPTIONAL, 0, 31, "the board's PCI device"},
    {"Board.PciIdentifier", REG_DWORD, OPTIONAL, 0, 0, "the board's PCI identifier"},
    {"Board.Bar0", REG_DWORD, OPTIONAL, 0, 0, "the board's register space"},
    {"Board.Bar2", REG_DWORD, OPTIONAL, 0, 0, "the board's frame-buffer aperture"},
    {"Board.IdWord", REG_DWORD, OPTIONAL, 0, 0, "the board's identification word"},
    {"Board.TextureBanks", REG_DWORD, OPTIONAL, 0, 2, "the board's texture banks"},
    {"Board.SinkStreams", REG_DWORD, OPTIONAL, 0, 1, "whether the board only records its command streams"},
};

// A type as a registry file writes it.
std::string typeSays(DWORD type) {
  switch (type) {
  case REG_SZ: return "text (\"...\")";
  case REG_DWORD: return "a dword (dword:NNNNNNNN)";
  case REG_MULTI_SZ: return "a list of names (hex(7):...)";
  case REG_BINARY: return "binary data (hex:...)";
  default: return "data of type " + std::to_string(type) + " (hex(" + std::to_string(type) + "):...)";
  }
}

struct Found {
  bool present = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

Found readValue(HKEY key, const char *name) {
  Found found;
  DWORD size = 0;
  if (!key || RegQueryValueExA(key, name, nullptr, &found.type, nullptr, &size) != ERROR_SUCCESS) return found;
  found.present = true;
  found.data.resize(size + 1);
  if (RegQueryValueExA(key, name, nullptr, &found.type, found.data.data(), &size) != ERROR_SUCCESS) size = 0;
  found.data.resize(size);
  return found;
}

std::string_view text(const Found &found) {
  std::string_view t(reinterpret_cast<const char *>(found.data.data()), found.data.size());
  return t.substr(0, t.find('\0'));
}

uint32_t dword(const Found &found) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && i < found.data.size(); ++i) value |= uint32_t(found.data[i]) << (8 * i);
  return value;
}

// What the value holds, briefly.
std::string holds(const Found &found) {
  char number[32];
  switch (found.type) {
  case REG_SZ: return "text (\"" + text_quote(text(found)) + "\")";
  case REG_DWORD:
    std::snprintf(number, sizeof number, "dword:%08x (%u)", dword(found), dword(found));
    return number;
  default: return typeSays(found.type);
  }
}

// The fault of one value, empty when it has none.
std::string fault(const BootValue &v, const Found &found, bool modeGiven) {
  const std::string named = std::string("\"") + v.name + "\"";
  if (!found.present) {
    if (v.presence == OPTIONAL || (v.presence == WITH_MODE && !modeGiven)) return "";
    return "has no " + named + ", " + typeSays(v.type) + " (" + v.what + ")";
  }
  const bool dwordSized = found.type == REG_DWORD && found.data.size() == 4;
  if (found.type != v.type || (v.type == REG_DWORD && !dwordSized))
    return named + " is " + holds(found) + ", not " + typeSays(v.type) + " (" + v.what + ")";
  if (v.type == REG_DWORD && v.high && (dword(found) < v.low || dword(found) > v.high))
    return named + " is " + holds(found) + ", not a dword from " + std::to_string(v.low) + " to " +
           std::to_string(v.high) + " (" + v.what + ")";
  if (v.type == REG_SZ && v.high && text(found).size() > v.high)
    return named + " is \"" + text_quote(text(found)) + "\" (" + std::to_string(text(found).size()) +
           " characters), not text of at most " + std::to_string(v.high) + " characters (" + v.what + ")";
  return "";
}

// The client drivers the OpenGL runtime loads, one text value a display
// driver: a value of another type is named, whatever display driver it is for.
constexpr const char *kClientDriversKey = "SOFTWARE\\OpenGLDrivers";

std::string clientDriverFault() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClientDriversKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "";
  std::string first;
  for (DWORD index = 0; first.empty(); ++index) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const BootValue v{name, REG_SZ, OPTIONAL, 0, 0, "the client driver the OpenGL runtime loads for that display driver"};
    first = fault(v, readValue(key, name), false);
  }
  RegCloseKey(key);
  return first;
}

bool isDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool diagnostics_checkBootValues(const std::string &shown, std::string *error) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ENG_DISPLAY_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) key = nullptr;
  bool modeGiven = false;
  for (const char *name : {ENG_MODE_VALUE_WIDTH, ENG_MODE_VALUE_HEIGHT, ENG_MODE_VALUE_BITS})
    modeGiven = modeGiven || readValue(key, name).present;
  std::string first;
  for (const BootValue &v : kBootValues) {
    first = fault(v, readValue(key, v.name), modeGiven);
    if (!first.empty()) break;
  }
  if (key) RegCloseKey(key);
  if (!first.empty()) {
    *error = shown + ": HKEY_LOCAL_MACHINE\\" + ENG_DISPLAY_KEY + " " + first;
    return false;
  }
  first = clientDriverFault();
  if (first.empty()) return true;
  *error = shown + ": HKEY_LOCAL_MACHINE\\" + kClientDriversKey + " " + first;
  return false;
}

namespace {

// The library directory as an error names it.
std::string libraryDirectorySaid(const std::string &directory) {
  const char *variable = std::getenv("LARK_LIB_DIR");
  return variable && directory == variable ? "LARK_LIB_DIR names " + directory : "the library directory " + directory;
}

} // namespace

bool diagnostics_checkLibraryDirectory(std::string *error) {
  const std::string directory = win32_libraryDirectory();
  const std::string chosen = libraryDirectorySaid(directory);
  if (!isDirectory(directory)) {
    *error = chosen + ", which is not a directory";
    return false;
  }
  char image[1024];
  struct stat st;
  if (win32_mapLibraryName(ENG_DEFAULT_MINIPORT_IMAGE, image, sizeof image) && stat(image, &st) != 0) {
    *error = chosen + ", which holds no " + image + ": not the directory of the built modules";
    return false;
  }
  return true;
}

namespace {

// Why image, an ELF file, cannot be mapped whole: a header, program header
// or segment that reaches past its end (a cut file, which the loader would
// map past its end and die of a bus error on), or no ELF header at all;
// empty when it can, and for what the loader itself then judges.
std::string cutShort(const char *image) {
  const int fd = open(image, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  Elf64_Ehdr header;
  std::string why;
  if (fstat(fd, &st) != 0 || pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    close(fd);
    return ""; // the loader names what it is not
  }
  const uint64_t size = uint64_t(st.st_size);
  const auto past = [&](uint64_t offset, uint64_t bytes) { return offset > size || bytes > size - offset; };
  if (header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
    if (past(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr))) {
      why = "its program headers";
    } else {
      for (uint16_t i = 0; i < header.e_phnum && why.empty(); ++i) {
        Elf64_Phdr segment;
        if (pread(fd, &segment, sizeof segment, off_t(header.e_phoff + i * sizeof segment)) != ssize_t(sizeof segment))
          why = "its program headers";
        else if (segment.p_type == PT_LOAD && past(segment.p_offset, segment.p_filesz))
          why = "a segment it loads";
      }
    }
  }
  close(fd);
  return why.empty() ? "" : "the file is cut short: it holds " + std::to_string(size) + " bytes, and " + why +
                                " would lie past its end";
}

} // namespace

bool diagnostics_checkModules(const std::vector<DiagnosticsModule> &modules, std::string *error) {
  for (const DiagnosticsModule &module : modules) {
    char image[1024];
    struct stat st;
    if (!win32_mapLibraryName(module.image.c_str(), image, sizeof image)) continue;
    if (stat(image, &st) != 0) {
      *error = libraryDirectorySaid(win32_libraryDirectory()) + ", which holds no " + image + ", " + module.role;
      return false;
    }
    // Loaded now, so that a file that is there but no module (cut,
    // overwritten) is named with the loader's reason, not met half-way
    // through the run. Kept mapped when let go: the run's own load then
    // finds it loaded, so its initialisers run once and what they made
    // stays reachable.
    if (const std::string cut = cutShort(image); !cut.empty()) {
      *error = std::string(image) + ", " + module.role + ", does not load: " + cut;
      return false;
    }
    void *loaded = dlopen(image, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!loaded) {
      const char *why = dlerror();
      *error = std::string(image) + ", " + module.role + ", does not load: " + (why ? why : "the loader refused it");
      return false;
    }
    dlclose(loaded);
  }
  return true;
}
