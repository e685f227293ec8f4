// Before the boot: the registry values the boot reads, checked for type,
// presence and range against one table, and the library directory the
// loader takes the modules from. A value the boot would read as missing
// (a wrong type), or one it would refuse deep inside (a board setting out of
// range), is one line naming the value, the type it must have and the file.
#pragma once

#include <string>
#include <vector>

// Every value of the table in the store (read from the file shown, as the
// error names it). False with the first fault.
bool diagnostics_checkBootValues(const std::string &shown, std::string *error);

// The library directory (LARK_LIB_DIR, else the build's) holds the modules:
// it exists and holds the engine's miniport image, which every boot loads
// from it. False with what is wrong with it, naming LARK_LIB_DIR when that
// chose it.
bool diagnostics_checkLibraryDirectory(std::string *error);

// A module image a run loads after the boot (the device module, the HEIDI
// plug-in, the properties extension), by the name the loader gets
// ("tolvadsm.dll") and what loads it.
struct DiagnosticsModule {
  std::string image, role;
};
// Every one of them is in the library directory and loads: false with the
// first missing file named ("... holds no DIR/tolvadsm.so, the device
// module the client driver loads") or the first that does not load named
// with the loader's reason ("DIR/varnhd.so, the HEIDI plug-in ..., does not
// load: ... invalid ELF header"), so a run stops before it starts, not
// where the module would first be needed.
bool diagnostics_checkModules(const std::vector<DiagnosticsModule> &modules, std::string *error);
