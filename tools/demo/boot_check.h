// What the demo checks on the boot path so that a broken set-up is reported
// where it breaks (the registry line, the value naming a module that does not
// load, a display mode the driver does not offer), not at the first window.
#pragma once

#include <string>

#include "demo_options.h"

// From now on, keeps what the platform reports through OutputDebugStringA
// (the registry's unreadable lines, libraries the loader could not open).
void demo_listenForDiagnostics();

// Before the boot: the registry file exists and every line of it reads.
bool demo_checkRegistryFile(std::string *error);

// Before the boot: the library directory holds the modules, and the
// display drivers the engine loads (InstalledDisplayDrivers) are named and
// every one's image exists there.
bool demo_checkDisplayDrivers(std::string *error);
// Before the boot: every module the run loads after it is in the library
// directory (the device module the client driver loads, the HEIDI plug-in
// with a HEIDI window, the properties extension with the sheet), the
// missing file named.
bool demo_checkRunModules(const DemoOptions &options, std::string *error);
// '<key> "InstalledDisplayDrivers" is "<names>"', for a boot that failed.
std::string demo_displayDriversSay();

// After the boot, in the order the stack comes up: the display mode, the
// modules the registry names for the display and DirectDraw slots (their
// images exist), the board service, the OpenGL kernel module (loaded here by a pixel-format
// request on the desktop) and the client driver the runtime finds. False
// with the first failure, naming the registry value at fault.
bool demo_checkBootPath(const DemoOptions &options, std::string *error);
