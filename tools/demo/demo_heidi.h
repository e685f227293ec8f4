// The HEIDI window of the demo: a scene file played through varnhd, as a
// HEIDI host plays it, in a window of its own beside the OpenGL windows, as
// one more simulated process on the same booted workstation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "demo_options.h"
#include "heidi_scene.h"
#include "workstation.h"

struct DemoHeidiResult {
  bool played = false;   // a scene was given to the session
  bool pipeline = false; // the OpenGL processes ran in pipeline mode
  uint32_t pid = 0;
  RECT window{};
  bool deviceMade = false;
  HeidiPlayCounts counts;
  size_t fallbacks = 0;  // actions the device handed to the host's standard routines
  ProcessEscapes escapes;
  uint64_t boardWrites = 0, vertices = 0; // under its hardware ids
  bool ended = false;
  std::string error;     // empty when the scene was played
};

// Reads and parses the scene file; false with "FILE: ..." in error, or
// "cannot read the HEIDI scene FILE: why" when it is not a readable
// regular file.
bool demo_loadHeidiScene(const std::string &path, HeidiScene *scene, std::string *error);

// The window's pixels live on the board's screen: empty when the scene's
// window fits the screen, else "window W x H is larger than the SW x SH
// screen".
std::string demo_heidiWindowProblem(const HeidiScene &scene, uint32_t screenWidth, uint32_t screenHeight);

// The summary line. In pipeline mode the client driver keeps the depth
// buffer in software, so the board has no hardware buffer for the device
// and the plug-in refuses it, though its message box speaks of the
// resolution: the line says that pipeline mode is why.
void demo_printHeidi(FILE *out, const DemoHeidiResult &heidi);
// That reason in a few words, empty when pipeline mode is not why.
std::string demo_heidiRefusalReason(const DemoHeidiResult &heidi);
