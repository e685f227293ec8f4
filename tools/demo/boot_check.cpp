/*
 * Tests the demo's set-up stage by stage and turns the first failure into one message naming the
 * registry value or image behind it. Small readers fetch registry values and give empty results on
 * failure, and text helpers join a value with the path of its missing image. The checks before the
 * boot look only at files and the registry, while demo_checkBootPath reads the booted display
 * device and so must come after it. Listening for diagnostics has to start earlier still, since
 * later messages quote what was kept.
 */
#include "boot_check.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "boot_values.h"
#include "display_modes.h"
#include "drv_board.h"
#include "engine/boot.h"
#include "heidi_play.h"
#include "ogl_escape.h"
#include "oglrt/oglrt.h"
#include "platform_diagnostics.h"
#include "registry/registry.h"
#include "sheet_player.h"

namespace {

// The full key path is for messages only; lookups pass the root and ENG_DISPLAY_KEY separately.
const std::string kDeviceKey = std::string("HKEY_LOCAL_MACHINE\\") + ENG_DISPLAY_KEY;
constexpr const char *kDriversKey = "SOFTWARE\\OpenGLDrivers";

// A REG_SZ value of a machine key, empty when it is missing or not text.
std::string machineText(const char *key, const char *name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return "";
  char text[512] = {};
  // One byte is held back so that the zero-filled buffer still ends the text when the value is
  // stored without a terminator. A value over 511 bytes fails the query and reads as empty.
  DWORD type = 0, size = sizeof text - 1;
  const bool read = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE *>(text), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_SZ;
  RegCloseKey(handle);
  return read ? text : "";
}

// '<key> "<value>" is "<text>"' or '<key> has no "<value>"'.
std::string valueSays(const std::string &key, const char *value, const std::string &text) {
  return text.empty() ? key + " has no \"" + value + "\"" : key + " \"" + value + "\" is \"" + text + "\"";
}

// ", and there is no <lib dir>/<name>.so" when the image the name maps to is missing.
std::string missingImage(const std::string &name) {
  char path[1024];
  struct stat st;
  // Empty also for an empty name or one that maps to no path, so callers take an empty result as
  // nothing to report.
  if (name.empty() || !win32_mapLibraryName(name.c_str(), path, sizeof path) || stat(path, &st) == 0) return "";
  return std::string(", and there is no ") + path;
}

bool checkMode(const DemoOptions &options, std::string *error) {
  DEVMODEW registry{};
  eng_registryDevmode(&registry);
  DemoDisplayMode wanted{options.displayWidth, options.displayHeight, options.displayBits};
  std::string from = "--display";
  // A zero width means no mode was given on the command line, so the registry's default is tested
  // instead, and the message then names that source.
  if (!wanted.width) {
    if (!registry.dmPelsWidth && !registry.dmPelsHeight) return true; // none given: the driver's own
    wanted = {registry.dmPelsWidth, registry.dmPelsHeight, registry.dmBitsPerPel};
    from = kDeviceKey + " \"DefaultSettings.*\"";
  }
  // A depth left out is taken from the registry, and if that is 0 too, any depth matches. So
  // 1024x768 with a registry depth of 16 needs a 1024x768x16 mode, while with 0 any 1024x768 mode
  // will do.
  if (!wanted.bits) wanted.bits = registry.dmBitsPerPel;
  const std::vector<DemoDisplayMode> modes = demo_displayModes();
  for (const DemoDisplayMode &m : modes)
    if (m.width == wanted.width && m.height == wanted.height && (m.bits == wanted.bits || !wanted.bits)) return true;
  *error = "the display driver does not offer " + std::to_string(wanted.width) + "x" + std::to_string(wanted.height) +
           (wanted.bits ? "x" + std::to_string(wanted.bits) : "") + " (from " + from +
           "); its modes: " + demo_describeModes(modes);
  return false;
}

std::string subDriverSays(const DrvSubDriverConfig &config, const char *slot) {
  // The names sit in fixed arrays that may be full with no terminator, so the length is bounded by
  // the array.
  const std::string name(config.DriverName, strnlen(config.DriverName, sizeof config.DriverName));
  const std::string entry(config.EntryPoint, strnlen(config.EntryPoint, sizeof config.EntryPoint));
  return valueSays(kDeviceKey, (std::string(slot) + ".DriverName").c_str(), name) + missingImage(name) + "; " +
         (std::string("\"") + slot + ".EntryPoint\" is \"" + entry + "\"");
}

// The name the kernel module gives the runtime, empty when it answers none.
std::string driverName(HDC dc) {
  const uint32_t zero = 0;
  OglGetInfoOutput info{};
  if (ExtEscape(dc, OPENGL_GETINFO, sizeof zero, reinterpret_cast<LPCSTR>(&zero), sizeof info,
                reinterpret_cast<LPSTR>(&info)) <= 0)
    return "";
  std::string name;
  // The loop stops at the terminator or the array's end, whichever comes first, and characters
  // outside ASCII become '?' to keep the message plain.
  for (char16_t c : info.driverName) {
    if (!c) break;
    name += c < 0x80 ? char(c) : '?';
  }
  return name;
}

// The display drivers the engine loads: InstalledDisplayDrivers, a list of
// image names. present: the value exists (of any type).
std::vector<std::string> displayDrivers(bool *present = nullptr) {
  std::vector<std::string> names;
  if (present) *present = false;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ENG_DISPLAY_KEY, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return names;
  char list[1024] = {};
  // Two bytes are held back so that the list ends in an empty string even if stored without its
  // terminators; the walk below stops there.
  DWORD type = 0, size = sizeof list - 2;
  const LSTATUS status =
      RegQueryValueExA(handle, ENG_DISPLAY_DRIVERS_VALUE, nullptr, &type, reinterpret_cast<BYTE *>(list), &size);
  RegCloseKey(handle);
  // ERROR_MORE_DATA means the value exists but outgrew the buffer: it counts as present although
  // no names are returned.
  if (present) *present = status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
  if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) return names;
  for (const char *name = list; *name; name += std::strlen(name) + 1) names.emplace_back(name);
  return names;
}

std::string describeList(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The sub-driver modules the boot does not load itself: the display driver
// reads its own name and drops it, and DirectDraw is loaded at its first
// use. A name that maps to no image stops the run here rather than later.
bool checkNamedModules(std::string *error) {
  for (const char *value : {"Display.DriverName", "DirectDraw.DriverName"}) {
    // A value that is not set gives an empty name and passes, since only a named image can be
    // missing.
    const std::string name = machineText(ENG_DISPLAY_KEY, value), missing = missingImage(name);
    if (missing.empty()) continue;
    *error = "the registry names a module that does not exist: " + valueSays(kDeviceKey, value, name) + missing;
    return false;
  }
  return true;
}

} // namespace

void demo_listenForDiagnostics() { diagnostics_listen(); }

bool demo_checkDisplayDrivers(std::string *error) {
  // A library directory without the modules would make every name look wrong.
  if (!diagnostics_checkLibraryDirectory(error)) return false;
  // Tells a value of the wrong form from one that is not there, as both leave the list empty.
  bool present = false;
  const std::vector<std::string> names = displayDrivers(&present);
  const std::string value = std::string("\"") + ENG_DISPLAY_DRIVERS_VALUE + "\"";
  if (names.empty()) {
    *error = "the registry names no display driver: " + kDeviceKey +
             (present ? " " + value + " is not a list of image names (hex(7))" : " has no " + value);
    return false;
  }
  for (const std::string &name : names) {
    const std::string missing = missingImage(name);
    if (missing.empty()) continue;
    *error = "the registry names a module that does not exist: " + kDeviceKey + " " + value + " is \"" +
             describeList(names) + "\"" + missing;
    return false;
  }
  return true;
}

bool demo_checkRunModules(const DemoOptions &options, std::string *error) {
  // The device module is required of every run, the other two only when the options ask for the
  // window or sheet that uses them.
  std::vector<DiagnosticsModule> modules = {
      {std::string(OGL_DSM_NAME) + ".dll", "the device module the client driver loads for every OpenGL window"}};
  if (options.heidi) modules.push_back({kHeidiPluginImage, "the HEIDI plug-in the HEIDI window plays through (--no-heidi leaves it out)"});
  if (options.sheet)
    modules.push_back({kSheetExtensionImage, "the display-properties extension the sheet opens (--no-sheet leaves it out)"});
  return diagnostics_checkModules(modules, error);
}

std::string demo_displayDriversSay() {
  const std::vector<std::string> names = displayDrivers();
  return kDeviceKey + " \"" + ENG_DISPLAY_DRIVERS_VALUE + "\" is \"" + describeList(names) + "\"";
}

bool demo_checkRegistryFile(std::string *error) { return diagnostics_checkRegistryFile(reg_file(), error); }

bool demo_checkBootPath(const DemoOptions &options, std::string *error) {
  // The mode and the named modules come first because they need nothing from the driver's records
  // read below.
  if (!checkMode(options, error) || !checkNamedModules(error)) return false;
  const DrvPdev *pdev = reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev);
  const DrvBoardRecord *record = pdev->boardRecord;
  // A missing shutdown entry is taken as the sign that the board service did not start.
  if (!record->block.utilsShutdown) {
    *error = "the display driver could not start the board service: " +
             subDriverSays(record->subDriverConfig[DRV_SUB_VTUTILS], "VtUtils");
    return false;
  }
  HDC dc = GetDC(nullptr);
  // This call must come before openGLImage is read, since it triggers the load. A null image then
  // means the load failed, and an image with no formats means the module loaded but did not start.
  const int formats = DescribePixelFormat(dc, 1, 0, nullptr); // loads the kernel module
  if (!record->openGLImage || formats <= 0) {
    ReleaseDC(nullptr, dc);
    *error = std::string(record->openGLImage ? "the OpenGL kernel module did not start: "
                                             : "the display driver could not load the OpenGL kernel module: ") +
             subDriverSays(record->subDriverConfig[DRV_SUB_OPENGL], "OpenGL");
    return false;
  }
  OglrtDriverInfo info{};
  const bool found = oglrt_findDriver(dc, &info);
  // Asked only on failure, and before the DC is released because the escape goes through it.
  const std::string name = found ? "" : driverName(dc);
  ReleaseDC(nullptr, dc);
  if (!found) {
    // The driver name the kernel module answers is itself the value name under the drivers key,
    // and that value's text is the client library to look for.
    const std::string library = machineText(kDriversKey, name.c_str());
    *error = "the OpenGL runtime found no client driver: " +
             valueSays(std::string("HKEY_LOCAL_MACHINE\\") + kDriversKey, name.c_str(), library) +
             missingImage(library);
    // Adds the loader's own reason when one was kept, which covers a library that exists but would
    // not load.
    const std::string loader = diagnostics_first("LoadLibraryA");
    if (!loader.empty()) *error += " (" + loader + ")";
    return false;
  }
  return true;
}
