// The display modes the booted display driver offers (DrvGetModes), for
// refusing a mode it would otherwise silently replace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DemoDisplayMode {
  uint32_t width, height, bits;
  bool operator==(const DemoDisplayMode &) const = default;
};

// Each width, height and depth once, in the driver's order; empty when the
// driver answers none.
std::vector<DemoDisplayMode> demo_displayModes();
// "640x480x8, 800x600x8, ..."
std::string demo_describeModes(const std::vector<DemoDisplayMode> &modes);

// Why the booted mode offers OpenGL no double-buffered format when a setting
// of the registry's DriverConfig would add one: "; at WxHxB ..." naming the
// setting, its value and where the value came from (the configuration the
// sheet applied, or, when no sheet applied one in this process, the
// registry file's own key); "" when no setting would help.
std::string demo_doubleBufferSettingNote();
// Whether the properties sheet applied a configuration in this process
// (demo_applySheet says so), which decides where a setting came from.
void demo_noteSheetApplied(bool applied);
