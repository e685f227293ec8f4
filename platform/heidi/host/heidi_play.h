// A HEIDI device on a window of the booted workstation, as a host drives
// it: varnhd loaded and its device made through HD_Device (which probes the
// board on the desktop's device context), bound to the window at the
// scene's size and buffer depth, the scene played through its draw actions
// and the last frame swapped to the front. Both the host program and the
// main program play their scenes through here.
#pragma once

#include <string>

#include "heidi_scene.h"
#include "win32/win32.h"

// The plug-in's image, as the host asks the loader for it.
inline constexpr const char *kHeidiPluginImage = "varnhd.dll";

// Loads varnhd and makes a device; nullptr with the reason in error.
HT_Device_Data *heidi_makeDevice(std::string *error);

// Binds the device to window (drawn through dc) at the scene's size and
// buffer depth and plays the scene. When the scene does not end with a
// swap, the device flushes and swaps once more so that the front buffer
// shows everything it drew.
HeidiPlayCounts heidi_playInWindow(HT_Device_Data *device, HWND window, HDC dc, const HeidiScene &scene);

// Deletes the device (slot 0: its render thread stops and its contexts go).
void heidi_deleteDevice(HT_Device_Data *device);
