#include "display_modes.h"

#include <algorithm>

#include "engine/boot.h"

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
