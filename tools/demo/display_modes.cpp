#include "display_modes.h"

#include <algorithm>

#include "drv_board.h"
#include "engine/boot.h"
#include "registry/registry.h"
#include "sheet_configs.h"

namespace {

// Modes whose double-buffered format a setting turns on, as the kernel
// module's pixel-format tables have it: at 1600 pixels wide and 32 bits the
// board's memory holds two colour buffers beside the depth buffer only as
// 4-4-4 colour, offered while ColorRecovery (on unless its text starts with
// 'F'; on when missing) is on.
struct ModeSetting {
  uint32_t width, bits;
  const char *setting, *control, *format;
};
constexpr ModeSetting kModeSettings[] = {
    {1600, 32, "ColorRecovery", "the Options page's \"Color Recovery\"", "4-4-4 colour"},
};

bool sheetApplied = false;

// The configurations that turn the setting on themselves (the sheet applies
// "*Compatibility Mode" before every configuration): "--config "A" or ...".
std::string configsTurningOn(const char *setting) {
  std::string on;
  for (const std::string &config : sheet_configNames()) {
    std::string text;
    if (sheet_configText(config, setting, &text) && !text.empty() && text[0] != 'F')
      on += (on.empty() ? "" : " or ") + std::string("--config \"") + config + "\"";
  }
  return on;
}

// How a run gets the setting on. After the sheet: a configuration that
// turns it on, or --no-sheet, which leaves the registry file's own
// DriverConfig in force. Without the sheet: a registry file whose own
// DriverConfig has it on, or the sheet with such a configuration.
std::string wayToSetting(const char *setting) {
  const std::string on = configsTurningOn(setting);
  if (!sheetApplied) {
    const std::string file = "run with a registry file whose DriverConfig has it on or holds no \"" +
                             std::string(setting) + "\"";
    return on.empty() ? file + " (no configuration of the registry turns it on)" : file + ", or without --no-sheet and with " + on;
  }
  const std::string noSheet = "--no-sheet (the registry file's own DriverConfig: on when it holds no \"" +
                              std::string(setting) + "\")";
  if (on.empty())
    return "no configuration of the registry turns it on: run with " + noSheet;
  return "run with " + on + ", or with " + noSheet;
}

// Where the value came from: the configuration the sheet applied, or the
// registry file itself.
std::string settingSource(const char *setting) {
  if (sheetApplied) return sheet_settingSource(setting);
  return " in the registry file " + std::string(reg_file()) + " itself (" + sheet_driverConfigKey(setting) +
         "; --no-sheet keeps its settings as they are)";
}

} // namespace

std::vector<DemoDisplayMode> demo_displayModes() {
  std::vector<DemoDisplayMode> modes;
  const EngDevice *device = eng_device();
  const auto getModes = reinterpret_cast<PFN_DrvGetModes>(eng_driverFunction(INDEX_DrvGetModes));
  if (!device || !getModes) return modes;
  // The size asked for counts one row per mode; the driver writes one per
  // refresh rate, at most six a mode.
  const ULONG bytes = getModes(device->miniportHandle, 0, nullptr);
  std::vector<DEVMODEW> list(bytes / sizeof(DEVMODEW) * 6);
  if (list.empty()) return modes;
  const ULONG written = getModes(device->miniportHandle, ULONG(list.size() * sizeof(DEVMODEW)), list.data());
  list.resize(written / sizeof(DEVMODEW));
  for (const DEVMODEW &m : list) { // one row per refresh rate
    const DemoDisplayMode mode{m.dmPelsWidth, m.dmPelsHeight, m.dmBitsPerPel};
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
  }
  return modes;
}

std::string demo_describeModes(const std::vector<DemoDisplayMode> &modes) {
  std::string text;
  for (const DemoDisplayMode &m : modes)
    text += (text.empty() ? "" : ", ") + std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
            std::to_string(m.bits);
  return text.empty() ? "none" : text;
}

std::string demo_doubleBufferSettingNote() {
  const EngDevice *device = eng_device();
  const DrvPdev *pdev = device ? reinterpret_cast<const DrvPdev *>(device->dhpdev) : nullptr;
  if (!pdev) return "";
  const uint32_t bits = device->gdiInfo.cBitsPixel;
  for (const ModeSetting &m : kModeSettings) {
    std::string text;
    if (pdev->width != m.width || bits != m.bits || !sheet_driverConfigText(m.setting, &text) || text.empty() ||
        text[0] != 'F')
      continue;
    return "; at " + std::to_string(pdev->width) + "x" + std::to_string(pdev->height) + "x" + std::to_string(bits) +
           " the double-buffered format is " + m.format + ", offered only with the setting \"" + m.setting +
           "\" on (" + m.control + "), which DriverConfig has \"" + text + "\"" + settingSource(m.setting) +
           "; " + wayToSetting(m.setting);
  }
  return "";
}

void demo_noteSheetApplied(bool applied) { sheetApplied = applied; }
