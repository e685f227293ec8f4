// One run of the HEIDI host on the booted workstation: a window, the
// varnhd plug-in loaded through HD_Device, the device bound to the window,
// a scene played through its actions, and what reached the device and the
// board collected for the summary.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "heidi/heidi_standard.h"
#include "heidi_scene.h"

struct HeidiSessionOptions {
  std::string sceneText;
  std::string pngPath; // the window's visible area after the scene; "" for none
  std::string pngWriting; // where the image is written (a temporary file beside pngPath); "": pngPath
  int x = 64, y = 48;
  bool pipeline = false; // the client driver transforms and clips in software
  uint32_t displayBits = 0; // the display's bits per pixel at the registry's size; 0: the registry's
  // Played after sceneText in turn, each once the window's client area has
  // been resized to that scene's window line and the device bound again
  // (as a host does when its window changes size).
  std::vector<std::string> resizedScenes;
};

struct HeidiSessionResult {
  bool deviceMade = false;
  HeidiPlayCounts played;
  int messageBoxes = 0;
  std::vector<HeidiStandardCall> standardCalls;
  size_t submissions = 0, packets = 0;
  std::map<std::string, size_t> packetsByRegister;
  std::vector<BoardVertex> vertices; // emitted while the scene played
  int width = 0, height = 0; // of the last scene played
  // The window's visible area as the monitor shows it after the scene,
  // 0x00RRGGBB rows from the top.
  std::vector<uint32_t> pixels;
  uint32_t pixelsWidth = 0, pixelsHeight = 0;
  bool pngWritten = false, pngFailed = false; // failed: the run went well, the image did not
};

// False with a one-line reason in error when a step fails.
bool heidi_runSession(const HeidiSessionOptions &options, HeidiSessionResult *result, std::string *error);
void heidi_printSummary(const HeidiSessionResult &result, FILE *out);
